// Small text operations shared by the whole library: safe character access, case, padding to
// fixed widths, case-blind search and replace, percent-encoding, MySQL literal escaping,
// hexadecimal text, byte conversions, file-name cleaning and Code 128 barcode text.
//
// Text is UTF-8. Operations whose results are defined on 16-bit characters or on single bytes
// (character access, percent-encoding, the byte and hex conversions, Code 128) work on UTF-16
// code units internally; byte strings coming in are read one character per byte (Latin-1).
// Widths in the padding functions count characters (code points), not bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/qzrtypes.h"

// Character access and words.

// The first / last UTF-16 unit of the text; 0 when the text is empty.
char16_t firstchar(std::string_view text);
char16_t lastchar(std::string_view text);
// The UTF-16 unit at the 1-based index; 0 when the index is below 1 or beyond the length.
char16_t charat(std::string_view text, int index);
// The trimmed text up to its first blank; the whole trimmed text when it has none.
std::string firstword(std::string_view text);
// The characters after the last blank, ":" or ";"; the whole text when none occurs.
std::string lastword(std::string_view text);

// Case and comparison.

// Upper case over the whole of Unicode, independent of the process locale.
std::string uppertext(std::string_view text);
// The trimmed text with the first letter of each blank-separated word upper-cased and all
// other letters lower-cased; only A-Z and a-z change.
std::string propercase(std::string_view text);
// 1-based position (in characters) of sub in text, both upper-cased; 0 when absent or when sub
// is empty.
int posnocase(std::string_view sub, std::string_view text);
// True when the shorter text is the start of the longer, ignoring the case of A-Z; two empty
// texts match, exactly one empty text does not.
bool samestart(std::string_view a, std::string_view b);
// Every occurrence of old replaced by new, ignoring case; nothing happens when old is empty.
void replaceall(std::string& text, std::string_view oldtext, std::string_view newtext);
std::string replacedtext(std::string_view text, std::string_view oldtext,
                         std::string_view newtext);

// Padding. No function cuts a longer text except upperfixed.

std::string zeropad(std::string_view text, int width);   // trimmed, left-padded with "0"
std::string zerofill(std::string_view text, int width);  // not trimmed, left-padded with "0"
// A leading "+" or "-" is kept in front: +5 to 3 gives +05; 7 to 3 gives 007.
std::string zeropadsigned(std::string_view text, int width);
std::string padleftwith(std::string_view text, int width, char pad);   // trimmed
std::string padrightwith(std::string_view text, int width, char pad);  // trimmed
std::string padright(std::string_view text, int width);                // not trimmed, blanks
// uppertext of the text, right-padded with pad and cut to exactly width characters.
std::string upperfixed(std::string_view text, int width, char pad);
// count copies of c; empty for a count of 0 or less.
std::string repeatchar(char c, int count);
// Leading "0" characters removed while the text is longer than minlength characters.
std::string stripleadingzeros(std::string_view text, int minlength);
// For a text holding the decimal separator of qzrformatsettings: trailing "0" characters and
// then one trailing separator removed (1.500 gives 1.5, 2.00 gives 2). Other texts unchanged.
std::string striptrailingzeros(std::string_view text);

// Web text.

// Percent-encoding of 16-bit characters: letters, digits and the blank are kept (with
// keepreserved also !#$&'()*+,/:;=?@[]); a kept blank is "+" with spaceasplus, else "%20";
// any other character below 256 is "%XX", a larger one "%HH%LL" (its high byte, then its low
// byte). No UTF-8 encoding is applied.
std::string urlencode(std::string_view text, bool spaceasplus = false, bool keepreserved = false);
// Each "%" followed by two characters becomes the character whose code is those two read with
// hextoint64, one character per byte; "+" stays "+". A "%" without two characters after it is
// kept as it is. A text holding a line feed or a double quote is returned unchanged.
std::string urldecode(std::string_view text);
// The text upper-cased, one trailing "H" removed, read as hexadecimal (wrapping at 64 bits);
// 0 when any character other than 0-9 and A-F occurs.
std::int64_t hextoint64(std::string_view text);

// SQL text.
//
// These helpers are for texts that are written into SQL scripts or compared with stored
// escaped text. Values never reach the database through them alone: the database layer binds
// parameters or uses the connector's own escaping.

// Escapes for a MySQL string literal: code 0, backspace, tab, line feed, carriage return and
// code 26 as \0 \b \t \n \r \Z; the double quote and "'" preceded by a backslash; a backslash
// doubled. Every call escapes exactly once, so escaping an escaped text escapes it again;
// noprepass is accepted for existing callers and changes nothing. "%" and "_" are kept: use
// sqlescapelike for LIKE patterns.
std::string sqlescape(std::string_view text, bool noprepass = false);
// sqlescape that also escapes "%" and "_", for the pattern of a LIKE comparison.
std::string sqlescapelike(std::string_view text);
// Undoes the escapes: \0 \b \n \r \t \Z and \\ give their characters, a backslash before any
// other character gives that character; a backslash at the end stays.
std::string sqlunescape(std::string_view text);
// Every "'" doubled, for literals written in single quotes.
std::string escapequotes(std::string_view text);

// Hexadecimal text and bytes (stored settings).

// One byte per 16-bit character; a character of code 256 or more raises std::range_error.
std::vector<std::uint8_t> texttobytes(std::string_view text);
// One character per byte, the character's code being the byte.
std::string bytestotext(const std::vector<std::uint8_t>& bytes);
// Two upper-case hex digits per 16-bit character ("A" gives 41); a character of code 256 or
// more raises std::range_error.
std::string texttohex(std::string_view text);
// One character per pair of hex digits (either case; any other character counts as 0); an odd
// last digit is ignored.
std::string hextotext(std::string_view hex);

// Single-byte strings and names.

// Raw bytes: each 16-bit character below 256 one byte of that code, a larger one two bytes,
// its high byte then its low byte.
std::string texttoansi(std::string_view text);
// One character per byte of the byte string, of the byte's code (0-255).
std::string ansitotext(std::string_view bytes);
// The same for the characters of a short string (its length is the view's size).
std::string shortstringtotext(std::string_view shortstring);
// With keepmost: each of ! # $ & ' + / : < = > ? @ \ { } " ` | replaced by "_", all other
// characters kept. Without: every character other than 0-9, A-Z and a-z replaced by "_".
std::string safename(std::string_view text, bool keepmost);
// A text usable as a file or INI section name: characters below code 32 and each of
// * / : < > ? \ " | replaced by "_".
std::string cleanfilename(std::string_view text);
// The file name of the path without folder and extension. A name starting with "." and
// holding no other "." has no extension.
std::string filenamenoext(std::string_view path);
// Text for a Code 128 barcode font, code set B: start character, the text, the check
// character and the stop character. Empty for an empty text or when any character lies
// outside blank to "}".
std::string code128text(std::string_view text);
