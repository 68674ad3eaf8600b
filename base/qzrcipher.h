// The byte cipher behind stored settings, and the two text routines every stored password
// goes through.
//
// This is obfuscation, not encryption: the key is a setting whose default is built into the
// program, so anyone holding the program can read the stored values back. It keeps passwords
// out of plain sight in settings rows and configuration files; protect those files by their
// permissions.
//
// THBox is a substitution cipher over a 256 x 256 Latin square built from a key. Each byte is
// replaced through the matrix column chosen by its neighbour, in a forward and a backward
// pass, so every cipher byte depends on every plain byte.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

class THBox {
 public:
  THBox();

  std::vector<std::uint8_t> Key;       // the working key
  std::uint8_t KeyCS = 0;              // sum of the key's bytes modulo 256
  std::vector<std::uint8_t> Matrix;    // M, 65536 bytes: row r, column c at r * 256 + c
  std::vector<std::uint8_t> Matrix_1;  // inverse per column: Matrix_1[M[r][c]][c] = r
  bool Active = false;                 // Init or InitFromFile has run

  // Builds the key (stretched to KeySize, at least 16) and the matrix. MakeRandom draws the
  // first column at random instead of from the key. With Check, false when a row or column
  // of the matrix does not hold every byte value once. Raises std::invalid_argument for an
  // empty key and std::runtime_error for a key whose walk cannot place every byte value.
  bool Init(bool MakeRandom, bool Check, const std::vector<std::uint8_t>& InitKey, int KeySize);

  // Src ciphered into Dst (resized to Src's length); an empty Src leaves Dst unchanged.
  void Encrypt(const std::vector<std::uint8_t>& Src, std::vector<std::uint8_t>& Dst) const;
  void Decrypt(const std::vector<std::uint8_t>& Src, std::vector<std::uint8_t>& Dst) const;

  // Size bytes in blocks of 1024, each ciphered on its own; the number of bytes read.
  int EncryptStream(std::istream& InStream, std::ostream& OutStream, int Size) const;
  int DecryptStream(std::istream& InStream, std::ostream& OutStream, int Size) const;

  // The matrix as 65536 bytes, row by row. Raises std::runtime_error on a file error.
  void SaveMatrix(const std::string& FileName) const;
  // Reads a matrix saved by SaveMatrix and takes InitKey as the key; no check is made.
  // Raises std::runtime_error on a file error.
  void InitFromFile(const std::string& FileName, const std::vector<std::uint8_t>& InitKey);

 private:
  int Stream(std::istream& in, std::ostream& out, int size, bool encrypt) const;
};

// The key of stored settings. Its default is the text the program has always used, so values
// already stored read back. A site may set another through the environment variable
// VANTORRA_SETTINGS_KEY or setsettingskey (before any setting is read) and must then store its
// passwords again. A few texts cannot key the matrix: setsettingskey refuses them (false,
// the key unchanged) and such an environment value is replaced by the default.
extern const char* const defaultsettingskey;
std::string settingskey();
bool setsettingskey(const std::string& key);  // an empty key returns to the default

// The text (characters below 256) enciphered as upper-case hex, two digits per byte. Empty
// gives empty; any failure gives "@~@~@#".
std::string scramblesetting(const std::string& text);
// The reverse: hex text (a non-hex digit counts as 0, an odd last digit is ignored) back to
// text. Empty gives empty. Errors are raised to the caller.
std::string unscramblesetting(const std::string& hex);
