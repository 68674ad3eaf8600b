// Encodings of the R, A, Z and ZA record values of OMA trace records.
//
// A record value is a byte string (each char one byte, 0-255); nothing here decodes it as
// UTF-8. Modes: '1' ASCII numbers separated by ";", '3' a 16-bit start and signed byte
// differences, '4' a packed stream of 4-, 8- and 16-bit units, 'B' a decimal start, "," and one
// byte per point holding difference + 127.
//
// Values come from outside (files, web callers), so every read is bounds-checked and a trace
// never grows past maxtracepoints.
#pragma once

#include <string>
#include <string_view>

class tradiilist;

// Largest number of points a decoded trace may hold; further values are dropped and the
// trace's errors.invalidnumberofpoints is set.
constexpr int maxtracepoints = 10000;

// The escape byte and the bytes written escaped in binary records.
constexpr unsigned char traceescape = 27;
bool isescapedbyte(unsigned char b);
// Each escaped byte b written as ESC followed by b xor 128.
std::string escapetracebytes(std::string_view bytes);
// Every ESC removed and the top bit of the byte after it cleared. An ESC that is the last byte
// ends the value there; cutoff is then set.
std::string unescapetracebytes(std::string_view bytes, bool& cutoff);

// Decodes one record value into points of t (format is the TRCFMT or ZFMT value in force).
// Points get the angles of an even trace of the format's point count. A mode without a decoder
// sets t.errors.invalidtrcfrmt. False when a value leaves the 16-bit range in modes '3' and
// 'B', which ends the read of the record set.
[[nodiscard]] bool decodetracerecord(tradiilist& t, std::string_view value, const std::string& format);
