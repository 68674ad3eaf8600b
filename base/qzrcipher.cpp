/*
 * Ciphers byte blocks through a 256 by 256 table built from a key, and uses this to keep settings
 * as hex text. Init or InitFromFile has to fill Matrix, its per-column inverse and the key
 * checksum KeyCS before any bytes can be ciphered. Encrypt and Decrypt then pass over a block by
 * table lookups, and the stream methods feed them block by block. The settings functions build a
 * new THBox for each value from one process-wide key guarded by a mutex, so a value reads back
 * only under the key that wrote it.
 */
#include "base/qzrcipher.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>

#include "base/qzrstrings.h"
#include "platform/system.h"
#include "base/caughtexception.h"

namespace {

constexpr int kSide = 256;
constexpr int kCells = kSide * kSide;
// Lies outside 0 to 255, so an unfilled cell cannot be taken for a byte; the work table needs
// 16-bit cells for it.
constexpr std::uint16_t kUnset = 1024;
// Each block is ciphered on its own, so a changed size would make longer streams ciphered earlier
// unreadable.
constexpr int kBlockSize = 1024;
constexpr int kSettingsKeySize = 32;
// Holds characters that are not hex digits, so it cannot be mistaken for a ciphered setting.
const char* const kFailureMarker = "@~@~@#";
constexpr long long kMaxRounds = 1000000;

inline std::size_t cell(int row, int column) { return static_cast<std::size_t>(row * kSide + column); }

}  // namespace

THBox::THBox() = default;

// Without MakeRandom the same key gives the same table on a new object. On a used one the
// stretching mixes in the old matrix, unless the key already has the stretched length.
bool THBox::Init(bool MakeRandom, bool Check, const std::vector<std::uint8_t>& InitKey, int KeySize) {
  if (InitKey.empty()) throw std::invalid_argument("THBox: empty key");
  if (Matrix.size() != static_cast<std::size_t>(kCells)) Matrix.assign(kCells, 0);

  // 1. Key stretching, from the matrix held so far (all zeros in a new component).
  const int length = KeySize > 16 ? KeySize : 16;
  const int n = static_cast<int>(InitKey.size());
  std::vector<std::uint8_t> working(static_cast<std::size_t>(length), 0);
  if (length == n) {
    working = InitKey;
  } else {
    for (int i = 0; i < length; ++i) {
      const int k1 = InitKey[static_cast<std::size_t>(i % n)];
      const int k2 = InitKey[static_cast<std::size_t>(((i + 11) | 31) % n)];
      const int m = Matrix[cell(i % kSide, k1)];
      // With a zero matrix, k1 = 20, k2 = 30 and i = 4 give 604, stored as its low byte 92.
      working[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((m ^ (k1 * k2 + i)) & 0xFF);
    }
  }
  Key.assign(static_cast<std::size_t>(length), 0);
  // A KeySize below 16 still leaves a 16-byte Key: with 8, bytes 8 to 15 stay zero.
  for (int i = 0; i < KeySize && i < length; ++i) Key[static_cast<std::size_t>(i)] = working[static_cast<std::size_t>(i)];

  // 2. Key checksum.
  int sum = 0;
  for (std::uint8_t b : Key) sum += b;
  KeyCS = static_cast<std::uint8_t>(sum & 0xFF);

  // 3. The work table, every cell unset.
  std::vector<std::uint16_t> table(kCells, kUnset);

  // 4. Column 0: the permutation P.
  std::array<int, kSide> perm{};
  std::array<bool, kSide> used{};
  const int keylength = static_cast<int>(Key.size());
  // A random table cannot be rebuilt from the key; reading its output later needs the matrix kept
  // through SaveMatrix.
  if (MakeRandom) {
    std::random_device seed;
    std::mt19937 generator(seed());
    std::uniform_int_distribution<int> byte(0, 255);
    int k = 0;
    while (k < kSide) {
      const int a = byte(generator);
      if (used[static_cast<std::size_t>(a)]) continue;
      used[static_cast<std::size_t>(a)] = true;
      perm[static_cast<std::size_t>(k++)] = a;
    }
  } else {
    int i = 11, a = 0, j = 0, k = 0;
    // Some keys never reach every byte value this way; they are refused rather than looped on.
    long long rounds = 0;
    // Each round folds the key bytes from the end down to j into a. For a 32-byte key the first
    // value is (KeyCS + 32 * 11) % 256, that is KeyCS + 96 modulo 256. A repeated value raises i,
    // which alters the following rounds.
    while (k < kSide) {
      if (++rounds > kMaxRounds) throw std::runtime_error("THBox: the key cannot fill the matrix");
      for (int l = keylength - 1; l >= j; --l) a = (Key[static_cast<std::size_t>(l)] + a + i) % 256;
      j = (j + 1) % keylength;
      if (!used[static_cast<std::size_t>(a)]) {
        used[static_cast<std::size_t>(a)] = true;
        perm[static_cast<std::size_t>(k++)] = a;
      } else {
        ++i;
      }
    }
  }
  for (int r = 0; r < kSide; ++r) table[cell(r, 0)] = static_cast<std::uint16_t>(perm[static_cast<std::size_t>(r)]);

  // 5. The other columns: P rotated by s, in a column chosen at random or by the counter t.
  std::random_device seed;
  std::mt19937 generator(seed());
  std::uniform_int_distribution<int> columnpick(1, 255);
  long long t = 0;
  // The counter walks every column within 255 times the key length; past that the key
  // cannot place the column.
  const long long limit = 255LL * keylength * 4 + 1024;
  for (int s = 1; s < kSide; ++s) {
    int c = 0;
    if (MakeRandom) {
      do c = columnpick(generator);
      while (table[cell(0, c)] != kUnset);
    } else {
      long long tries = 0;
      do {
        ++t;
        if (++tries > limit) throw std::runtime_error("THBox: the key cannot fill the matrix");
        const int keybyte = Key[static_cast<std::size_t>((s + 37 + t) % keylength)];
        // The result is 1 to 255, so column 0, which holds P itself, is never chosen.
        c = static_cast<int>((keybyte + t + KeyCS) % 255) + 1;
      } while (table[cell(0, c)] != kUnset);
    }
    // With s = 3, row 0 gets perm[3] and row 253 gets perm[0]. Each column has its own s, so no
    // value repeats within a row either.
    for (int r = 0; r < kSide; ++r)
      table[cell(r, c)] = static_cast<std::uint16_t>(perm[static_cast<std::size_t>((r + s) % kSide)]);
  }

  // 6. The matrix and its inverse per column.
  Matrix_1.assign(kCells, 0);
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) Matrix[cell(r, c)] = static_cast<std::uint8_t>(table[cell(r, c)]);
  // Every column is a permutation, so value and column together give back exactly one row; Decrypt
  // relies on this.
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) Matrix_1[cell(Matrix[cell(r, c)], c)] = static_cast<std::uint8_t>(r);
  Active = true;

  // 7. Every row and column of a Latin square sums to 0 + 1 + ... + 255.
  if (Check) {
    // The expected sum is 255 * 256 / 2 = 32640. Active is already set by now, so only the return
    // value reports a mismatch.
    for (int a = 0; a < kSide; ++a) {
      int rowsum = 0, columnsum = 0;
      for (int b = 0; b < kSide; ++b) {
        rowsum += Matrix[cell(a, b)];
        columnsum += Matrix[cell(b, a)];
      }
      if (rowsum != 32640 || columnsum != 32640) return false;
    }
  }
  return true;
}

// The forward pass makes each byte depend on those before it, the backward pass on those after it.
// Length is kept, and an empty Src leaves Dst untouched.
void THBox::Encrypt(const std::vector<std::uint8_t>& Src, std::vector<std::uint8_t>& Dst) const {
  if (Src.empty()) return;
  if (!Active) throw std::logic_error("THBox: not initialised");
  // Working on a copy lets Src and Dst be the same vector.
  std::vector<std::uint8_t> x = Src;
  const std::size_t n = x.size();
  const auto M = [this](int row, int column) { return Matrix[cell(row, column)]; };
  x[0] = M(x[0], KeyCS);
  if (n > 1) {
    for (std::size_t i = 1; i < n; ++i) x[i] = M(x[i], x[i - 1]);
    x[n - 1] = M(x[n - 1], KeyCS ^ 0x55);
    // The test lowers p before the body runs, so n = 3 handles 1, then 0, without the unsigned
    // index wrapping.
    for (std::size_t p = n - 1; p-- > 0;) x[p] = M(x[p], x[p + 1]);
  }
  Dst = std::move(x);
}

void THBox::Decrypt(const std::vector<std::uint8_t>& Src, std::vector<std::uint8_t>& Dst) const {
  if (Src.empty()) return;
  if (!Active) throw std::logic_error("THBox: not initialised");
  std::vector<std::uint8_t> x = Src;
  const std::size_t n = x.size();
  const auto M1 = [this](int row, int column) { return Matrix_1[cell(row, column)]; };
  if (n > 1) {
    // Undoes the backward pass from the front, while x[p + 1] still holds the ciphered byte that
    // served as column.
    for (std::size_t p = 0; p + 1 < n; ++p) x[p] = M1(x[p], x[p + 1]);
    x[n - 1] = M1(x[n - 1], KeyCS ^ 0x55);
    // Runs from the end, because x[i - 1] must still have its forward-pass value when x[i] is
    // undone.
    for (std::size_t i = n - 1; i >= 1; --i) x[i] = M1(x[i], x[i - 1]);
  }
  x[0] = M1(x[0], KeyCS);
  Dst = std::move(x);
}

// A size of 2500 is handled as 1024, 1024 and 452 bytes; deciphering must start at the same block
// boundaries. Returns the bytes read, which is less than size when the input ends early.
int THBox::Stream(std::istream& in, std::ostream& out, int size, bool encrypt) const {
  int total = 0;
  int remaining = size;
  std::vector<std::uint8_t> block;
  std::vector<std::uint8_t> ciphered;
  while (remaining > 0) {
    const int want = remaining < kBlockSize ? remaining : kBlockSize;
    block.resize(static_cast<std::size_t>(want));
    in.read(reinterpret_cast<char*>(block.data()), want);
    const int got = static_cast<int>(in.gcount());
    block.resize(static_cast<std::size_t>(got));
    total += got;
    remaining -= want;
    if (got > 0) {
      if (encrypt)
        Encrypt(block, ciphered);
      else
        Decrypt(block, ciphered);
      out.write(reinterpret_cast<const char*>(ciphered.data()), got);
    }
    if (got < want) break;
  }
  return total;
}

int THBox::EncryptStream(std::istream& InStream, std::ostream& OutStream, int Size) const {
  return Stream(InStream, OutStream, Size, true);
}

int THBox::DecryptStream(std::istream& InStream, std::ostream& OutStream, int Size) const {
  return Stream(InStream, OutStream, Size, false);
}

void THBox::SaveMatrix(const std::string& FileName) const {
  std::vector<std::uint8_t> bytes = Matrix;
  // A matrix never filled is written as zeros, so the file has its full 65536 bytes.
  bytes.resize(kCells, 0);
  std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot create file \"" + FileName + "\"");
  out.write(reinterpret_cast<const char*>(bytes.data()), kCells);
  // Closing flushes the buffer, so the check after it also catches late write errors.
  out.close();
  if (!out) throw std::runtime_error("Cannot write file \"" + FileName + "\"");
}

void THBox::InitFromFile(const std::string& FileName, const std::vector<std::uint8_t>& InitKey) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + FileName + "\"");
  std::vector<std::uint8_t> bytes(kCells, 0);
  in.read(reinterpret_cast<char*>(bytes.data()), kCells);
  if (in.gcount() != kCells) throw std::runtime_error("Read beyond end of file \"" + FileName + "\"");
  // Replaced only after a full read, so a short file leaves the object as it was.
  Matrix = std::move(bytes);
  Matrix_1.assign(kCells, 0);
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) Matrix_1[cell(Matrix[cell(r, c)], c)] = static_cast<std::uint8_t>(r);
  // The key is taken as given, without Init's stretching; KeyCS matches the earlier one only if
  // the bytes have the same sum modulo 256.
  Key = InitKey;
  int sum = 0;
  for (std::uint8_t b : Key) sum += b;
  KeyCS = static_cast<std::uint8_t>(sum & 0xFF);
  Active = true;
}

// ---- Stored settings ------------------------------------------------------------------------

const char* const defaultsettingskey = "Pilx Mardo Quevet";

namespace {

std::mutex& keymutex() {
  static std::mutex m;
  return m;
}

// True when the key builds a matrix (a few keys cannot).
bool usablekey(const std::string& key) {
  try {
    THBox box;
    // Uses the same arguments as settingsbox, so a key accepted here also builds there.
    box.Init(false, false, texttobytes(key), kSettingsKeySize);
    return true;
  } catch (...) {
    logcaughtexception("Settings key check");
    return false;
  }
}

// Callers must hold keymutex while they use the reference. The environment is read once, on the
// first call and under that lock, so nothing run here may lock keymutex again.
std::string& keyholder() {
  static std::string key = [] {
    const std::string configured = platform::getenvironment("VANTORRA_SETTINGS_KEY");
    if (configured.empty()) return std::string(defaultsettingskey);
    if (usablekey(configured)) return configured;
    std::fprintf(stderr, "VANTORRA_SETTINGS_KEY cannot be used as a key; the default key is used\n");
    return std::string(defaultsettingskey);
  }();
  return key;
}

// A component keyed for stored settings.
THBox settingsbox() {
  std::string key;
  {
    std::lock_guard<std::mutex> lock(keymutex());
    key = keyholder();
  }
  // The box is new each time because Init mixes in an existing matrix, and it is built after the
  // lock is released.
  THBox box;
  box.Init(false, false, texttobytes(key), kSettingsKeySize);
  return box;
}

}  // namespace

std::string settingskey() {
  std::lock_guard<std::mutex> lock(keymutex());
  return keyholder();
}

// An empty key restores the default; a refused key leaves the current one. Values already stored
// are not ciphered again.
bool setsettingskey(const std::string& key) {
  const std::string wanted = key.empty() ? std::string(defaultsettingskey) : key;
  if (!usablekey(wanted)) return false;
  std::lock_guard<std::mutex> lock(keymutex());
  keyholder() = wanted;
  return true;
}

// Does not pass on ciphering exceptions: the caller gets kFailureMarker and must compare against
// it before storing the result.
std::string scramblesetting(const std::string& text) {
  if (text.empty()) return {};
  try {
    const std::vector<std::uint8_t> plain = texttobytes(text);
    std::vector<std::uint8_t> ciphered;
    settingsbox().Encrypt(plain, ciphered);
    return texttohex(bytestotext(ciphered));
  } catch (...) {
    logcaughtexception("Setting ciphering");
    return kFailureMarker;
  }
}

std::string unscramblesetting(const std::string& hex) {
  if (hex.empty()) return {};
  const std::vector<std::uint8_t> ciphered = texttobytes(hextotext(hex));
  if (ciphered.empty()) return {};
  std::vector<std::uint8_t> plain;
  // Unlike scramblesetting, nothing is caught here, so an exception reaches the caller.
  settingsbox().Decrypt(ciphered, plain);
  return bytestotext(plain);
}
