/*
 * Checks the cipher at two levels: the functions that turn a setting into hex text and back, and
 * the THBox class that ciphers bytes and streams. The setting functions share one key for the
 * whole program, so a test that replaces it has to put the built-in key back before the next test
 * runs. The box tests each build their own THBox, which needs Init or InitFromFile before it can
 * cipher, and then compare a round trip or the output of two routes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/qzrcipher.h"
#include "platform/textcodec.h"
#include "tests/support/tempdir.h"

namespace {

// Copies byte for byte without any change of encoding, so values above 127 keep their bit pattern.
std::vector<std::uint8_t> bytesof(const std::string& text) { return {text.begin(), text.end()}; }

// Restores the built-in key when a test changes it.
class KeyScope {
 public:
  // Being a destructor, this also runs when a failed ASSERT leaves the test early, so a changed
  // key cannot spoil later tests.
  ~KeyScope() { setsettingskey(""); }
};

// Supplies the text parameter to the TEST_P below. The plain TESTs of the same name do not derive
// from this class and have no parameter.
class StoredSetting : public ::testing::TestWithParam<std::string> {};

// The length is counted in characters, not in UTF-8 bytes: the accented sample has 5 characters in
// 8 bytes and must give 10 digits. The pattern demands at least one digit, which is why empty text
// has a test of its own.
TEST_P(StoredSetting, RoundTripsAsUpperCaseHexOfTwoDigitsPerCharacter) {
  const std::string& text = GetParam();
  const std::string hex = scramblesetting(text);
  EXPECT_EQ(hex.size(), 2 * platform::utf8length(text));
  EXPECT_TRUE(std::regex_match(hex, std::regex("[0-9A-F]+"))) << hex;
  EXPECT_EQ(unscramblesetting(hex), text);
  EXPECT_EQ(scramblesetting(text), hex) << "stored settings use the fixed, non-random path";
}

INSTANTIATE_TEST_SUITE_P(Texts, StoredSetting,
                         ::testing::Values("a", "secret", "Pilx Mardo Quevet",
                                           "p@ss w0rd;=&%", "\xC3\xA9t\xC3\xA9 \xC3\xBF",  // été ÿ
                                           std::string("\x01\x02\x1F", 3),
                                           std::string(300, 'x')));

TEST(StoredSetting, EmptyStaysEmpty) {
  EXPECT_EQ(scramblesetting(""), "");
  EXPECT_EQ(unscramblesetting(""), "");
}

// One character above U+00FF spoils the whole text; nothing is stored for the part before it. The
// marker contains characters that are not hex digits, so it cannot be confused with a stored
// value.
TEST(StoredSetting, CharacterBeyondSingleByteGivesTheFailureMarker) {
  EXPECT_EQ(scramblesetting("price \xE2\x82\xAC"), "@~@~@#");  // the euro sign is U+20AC
}

// A cipher that only ran from front to back would leave the first seven bytes alike. The
// comparison goes in steps of two digits, one cipher byte at a time.
TEST(StoredSetting, TheLastPlainByteChangesEveryCipherByte) {
  const std::string a = scramblesetting("abcdefgh");
  const std::string b = scramblesetting("abcdefgi");
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); i += 2) EXPECT_NE(a.substr(i, 2), b.substr(i, 2)) << "byte " << i / 2;
}

TEST(StoredSetting, HexIsReadForgivingly) {
  const std::string hex = scramblesetting("key");
  std::string lower = hex;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(unscramblesetting(lower), "key");
  EXPECT_EQ(unscramblesetting(hex + "7"), "key") << "an odd last digit is ignored";
}

TEST(StoredSetting, ValuesStoredWithTheBuiltInKeyStayReadable) {
  // Written with the built-in key; must read back for as long as the default is kept.
  EXPECT_EQ(settingskey(), "Pilx Mardo Quevet");
  // The stored form of "secret": a change of the cipher or its key would make every stored
  // password unreadable.
  const std::string pinned = "C126909C8546";
  EXPECT_EQ(scramblesetting("secret"), pinned);
  EXPECT_EQ(unscramblesetting(pinned), "secret");
  // Declared before the first attempt to change the key, so each later way out of the test
  // restores it.
  KeyScope scope;
  // A refused key must leave the one in force untouched, which the next line confirms.
  EXPECT_FALSE(setsettingskey("another site key")) << "a key that cannot fill the matrix is refused";
  EXPECT_EQ(settingskey(), "Pilx Mardo Quevet");
  // ASSERT stops the test here on failure, as the comparisons that follow mean nothing unless the
  // new key is in use.
  ASSERT_TRUE(setsettingskey("site key 2"));
  EXPECT_NE(scramblesetting("secret"), pinned);
  EXPECT_NE(unscramblesetting(pinned), "secret");
  EXPECT_EQ(unscramblesetting(scramblesetting("secret")), "secret");
  setsettingskey("");
  EXPECT_EQ(unscramblesetting(pinned), "secret");
}

TEST(HBox, MatrixIsALatinSquareWithItsInverse) {
  for (bool random : {false, true}) {
    THBox box;
    EXPECT_FALSE(box.Active);
    // The 17 characters of the key are brought to the requested 32 bytes, and KeyCS is the sum of
    // those 32 bytes modulo 256.
    ASSERT_TRUE(box.Init(random, true, bytesof("Pilx Mardo Quevet"), 32));
    EXPECT_TRUE(box.Active);
    EXPECT_EQ(box.Key.size(), 32u);
    int sum = 0;
    for (std::uint8_t k : box.Key) sum += k;
    EXPECT_EQ(box.KeyCS, sum % 256);
    // Matrix is read at row * 256 + column, and Matrix_1 turns the value found, in the same
    // column, back into the row. If row 3, column 5 (index 773) holds 200, then Matrix_1 at 200 *
    // 256 + 5 = 51205 must hold 3. This can hold for all rows only if no value occurs twice in a
    // column. ASSERT stops at the first mismatch instead of reporting thousands.
    for (int c = 0; c < 256; ++c)
      for (int r = 0; r < 256; ++r)
        ASSERT_EQ(box.Matrix_1[box.Matrix[r * 256 + c] * 256 + c], r);
  }
}

// The same box must do both directions, because its matrix was filled at random. The output
// vectors start empty and get their size from the calls.
TEST(HBox, RandomMatrixStillDeciphers) {
  THBox box;
  ASSERT_TRUE(box.Init(true, true, bytesof("k"), 16));
  std::vector<std::uint8_t> plain = bytesof("random matrix"), cipher, back;
  box.Encrypt(plain, cipher);
  box.Decrypt(cipher, back);
  EXPECT_EQ(back, plain);
}

// With nothing to cipher the destination is not cleared, so a caller that reuses a vector still
// finds its old content there.
TEST(HBox, EmptySourceLeavesDestination) {
  THBox box;
  box.Init(false, false, bytesof("Pilx Mardo Quevet"), 32);
  std::vector<std::uint8_t> dst{1, 2, 3};
  box.Encrypt({}, dst);
  EXPECT_EQ(dst, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(HBox, StreamsCipherEachBlockOfTheSize) {
  THBox box;
  box.Init(false, false, bytesof("stream key"), 32);
  std::string data(2500, '\0');
  // As 7 is odd, i * 7 runs through all 256 byte values before it repeats.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  std::istringstream in(data + "beyond the size");
  std::ostringstream out;
  // The source is longer than the size given, and the surplus must not be ciphered. The result is
  // the number of bytes handled.
  EXPECT_EQ(box.EncryptStream(in, out, 2500), 2500);
  const std::string cipher = out.str();
  ASSERT_EQ(cipher.size(), 2500u);

  // The stream is ciphered in blocks of 1024 bytes, here 1024 + 1024 + 452. The second block
  // ciphered alone must equal its piece of the stream, so nothing is carried over from the block
  // before. Another block size would make existing streams unreadable.
  std::vector<std::uint8_t> block(data.begin() + 1024, data.begin() + 2048), expected;
  box.Encrypt(block, expected);
  EXPECT_EQ(cipher.substr(1024, 1024), std::string(expected.begin(), expected.end()));

  std::istringstream back(cipher);
  std::ostringstream plain;
  EXPECT_EQ(box.DecryptStream(back, plain, 4000), 2500) << "a short stream gives what it has";
  EXPECT_EQ(plain.str(), data);
}

TEST(HBox, SavedMatrixRestoresTheCipher) {
  testsupport::TempDir dir;
  THBox first;
  first.Init(true, false, bytesof("file key"), 32);
  first.SaveMatrix(dir / "matrix.bin");
  // The file holds the 256 * 256 bytes of the matrix and nothing more, so the key has to be handed
  // over separately to InitFromFile.
  EXPECT_EQ(testsupport::TempDir::read(dir / "matrix.bin").size(), 65536u);

  THBox second;
  second.InitFromFile(dir / "matrix.bin", first.Key);
  EXPECT_TRUE(second.Active);
  std::vector<std::uint8_t> a, b;
  first.Encrypt(bytesof("same"), a);
  second.Encrypt(bytesof("same"), b);
  EXPECT_EQ(a, b);

  THBox missing;
  EXPECT_THROW(missing.InitFromFile(dir / "none.bin", first.Key), std::runtime_error);
  EXPECT_THROW(first.SaveMatrix(dir / "no/such/folder/m.bin"), std::runtime_error);
}

}  // namespace
