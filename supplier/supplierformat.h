// What every supplier order format shares: the number and date settings suppliers expect, the
// fixed-column line builder and the writer of files that a peer system reads.
//
// Supplier files are read by other programs, so they never follow the user's locale: numbers
// are written with "." and lists with ",", whatever the application's settings say. Callers
// pass supplierformatsettings() to the conversions that take settings; the application's own
// settings are never swapped.
//
// Peer files are Windows-1252 with CR LF line ends. Their text is built here as bytes of that
// code page: a character without a Windows-1252 byte becomes "?", and control characters in
// field values become blanks, so no value can end a line early or start a record of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/qzrtypes.h"

// "." decimal separator, "," list separator, the library's short date and long time.
const FormatSettings& supplierformatsettings();

// A text value as Windows-1252 bytes with every control character (below 32, and 127) turned
// into a blank.
std::string peerfieldtext(std::string_view utf8);
// The same for text that is already Windows-1252 bytes.
std::string peerfieldbytes(std::string_view bytes);

// One fixed-column line, built left to right. Columns count from 1; a field placed at a column
// beyond the end of the line so far is preceded by blanks. Text fields are cleaned as
// peerfieldtext, left-aligned, padded with blanks and cut to their width. A number that does
// not fit its width is not written: the line records an error naming the field, and ok() turns
// false; later fields are still placed at their columns.
class tfixedline {
 public:
  tfixedline() = default;
  // context (for example a step or record name) goes in front of error messages.
  explicit tfixedline(std::string context) : context_(std::move(context)) {}

  tfixedline& text(int column, int width, std::string_view utf8);
  // As text, for a value that is already Windows-1252 bytes.
  tfixedline& bytes(int column, int width, std::string_view bytes);
  // Right-aligned text, cut to its first width characters.
  tfixedline& righttext(int column, int width, std::string_view utf8);
  // One character; code 0 is written as a blank.
  tfixedline& character(int column, char c);
  // A decimal integer right-aligned in the width, "-" in front of negative values.
  tfixedline& number(int column, int width, long long value, std::string_view fieldname);
  // Bytes appended as they are (no cleaning, no padding).
  tfixedline& raw(std::string_view bytes);
  // Blanks up to and including the column.
  tfixedline& padto(int column);

  [[nodiscard]] bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& line() const { return line_; }
  std::string take() { return std::move(line_); }

 private:
  void place(int column);
  std::string context_;
  std::string line_;
  std::string error_;
};

// The bytes of a file for a peer: lines of Windows-1252 bytes, each followed by CR LF.
class tpeerfile {
 public:
  // A line of Windows-1252 bytes; CR LF is added.
  void addline(std::string_view bytes);
  // A line of UTF-8 text, converted (characters without a byte become "?"); CR LF is added.
  void addtextline(std::string_view utf8);
  // Bytes without a line end.
  void addraw(std::string_view bytes);
  const std::string& bytes() const { return bytes_; }
  void clear() { bytes_.clear(); }

  // Writes the bytes to path through a file in the same folder that takes the name only when
  // complete (linked in under a free name, renamed over a taken one). False, with the reason
  // in error, when it fails; no temporary file is left behind and an existing file of that
  // name is kept.
  [[nodiscard]] bool save(const std::string& path, std::string* error = nullptr) const;
  // As save, and the same bytes to copypath. Both are complete or, on failure, neither was
  // put in place.
  [[nodiscard]] bool savewithcopy(const std::string& path, const std::string& copypath,
                                  std::string* error = nullptr) const;

 private:
  std::string bytes_;
};

// Writes bytes to path, complete or not at all (see tpeerfile::save).
[[nodiscard]] bool writepeerbytes(const std::string& path, std::string_view bytes,
                                  std::string* error = nullptr);

// The lines of a peer file: bytes taken as Windows-1252, or as UTF-8 when the file starts with
// a UTF-8 byte-order mark (then converted to Windows-1252 bytes, so columns count characters
// alike). Lines end at LF; a CR before it is dropped. False when the file cannot be read.
[[nodiscard]] bool readpeerlines(const std::string& path, std::vector<std::string>& lines);
