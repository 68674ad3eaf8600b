// Text encodings: the library keeps text as UTF-8 in std::string. The few places that must
// count 16-bit characters or write single-byte code pages convert here.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-8 <-> UTF-16 / UTF-32. Invalid UTF-8 bytes are taken as Windows-1252 characters, so no
// input is lost or rejected.
std::u16string utf8to16(std::string_view s);
std::string utf16to8(std::u16string_view s);
std::u32string utf8to32(std::string_view s);
std::string utf32to8(std::u32string_view s);
void appendutf8(std::string& out, char32_t cp);

// True when the bytes are well-formed UTF-8.
bool isvalidutf8(std::string_view s);

// Number of code points.
std::size_t utf8length(std::string_view s);

// Windows-1252 bytes <-> UTF-8. Bytes without a Windows-1252 character (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) map to the C1 control of the same value, so every byte survives a round trip.
std::string cp1252to8(std::string_view bytes);
// UTF-8 to Windows-1252; a character that has no byte becomes '?'.
std::string utf8to1252(std::string_view s);

// Latin-1 (one character per byte, code = byte) <-> UTF-8.
std::string latin1to8(std::string_view bytes);

// Bytes read from a file: a UTF-8 or UTF-16 byte-order mark is honoured and removed. After a
// UTF-8 mark, and without a mark in a file that holds UTF-8 characters, the text is UTF-8 and a
// byte that is not (a file edited by two editors) is read as its Windows-1252 character. A file
// without a mark that holds no UTF-8 character but bytes that are not UTF-8 is read as
// Windows-1252. The result is always UTF-8 and the same bytes always read the same.
std::string decodefiletext(std::string_view bytes);

// How decodefiletext read a file, so that a writer can keep its form.
struct filetextform {
  enum class mark { none, utf8, utf16le, utf16be };
  mark bom = mark::none;
  // No mark, no UTF-8 character and not UTF-8: the whole file was read as Windows-1252.
  bool windows1252 = false;
  // Read as UTF-8 (after a UTF-8 mark, or without a mark): the bytes that are not UTF-8, each
  // read as a Windows-1252 character, and the line (from 1) of the first of them.
  std::size_t straybytes = 0;
  std::size_t firststrayline = 0;
};
std::string decodefiletext(std::string_view bytes, filetextform& form);
// UTF-8 text as the bytes of a file of that form: its byte-order mark, then UTF-8 (UTF-16 after
// a UTF-16 mark). A file read as Windows-1252 is written in UTF-8 without a mark.
std::string encodefiletext(std::string_view text, const filetextform& form);

// Case mapping over the whole of Unicode (locale-independent simple case mapping).
char32_t toupperchar(char32_t c);
char32_t tolowerchar(char32_t c);
std::string toupperutf8(std::string_view s);
std::string tolowerutf8(std::string_view s);

// Case-insensitive comparison of two UTF-8 texts (upper-cased code points); <0, 0, >0.
int comparetext(std::string_view a, std::string_view b);
bool sametext(std::string_view a, std::string_view b);

// ASCII-only helpers.
std::string asciiupper(std::string_view s);
std::string asciilower(std::string_view s);
std::string trimmed(std::string_view s);        // removes characters <= ' ' at both ends
std::string trimmedleft(std::string_view s);
std::string trimmedright(std::string_view s);

}  // namespace platform
