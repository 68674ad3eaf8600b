// A key index over the lines of a catalogue file: one name=value line per key, the value being
// the row numbers of the key's lines joined with ":" or ";", with a hash table on the names so
// a code is found at once. Names are matched ignoring (ASCII) letter case; the first line of a
// name wins. The lines are kept in the order they were added, so the index can be written
// out as the catalogue's hash side file and read back.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/qzrtypes.h"

class thashedlist {
 public:
  void Clear();
  int Count() const { return static_cast<int>(lines_.size()); }
  bool Empty() const { return lines_.empty(); }
  const std::string& Strings(int index) const { return lines_.at(static_cast<std::size_t>(index)); }
  const std::vector<std::string>& Lines() const { return lines_; }

  // Appends a name=value line (a line without "=" is all name).
  void Add(std::string line);
  void Add(std::string_view name, std::string_view value);
  // Sets the value of the named line, adding the line when the name is new.
  void SetValue(std::string_view name, std::string_view value);

  int IndexOfName(std::string_view name) const;  // -1 when absent
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  std::string Values(std::string_view name) const;  // empty when absent

  // The row numbers the index holds for the key, in the order written; numbers are split on
  // ":" and ";" alike, anything that is not a number is skipped.
  std::vector<int> rowsof(std::string_view key) const;

  // Reads a side file (CR LF or LF, UTF-8 or Windows-1252); false, with the index empty and the
  // reason in error, when it cannot be read. A missing file reads as an error too.
  [[nodiscard]] bool LoadFromFile(const std::string& path, std::string* error = nullptr);
  // Writes the lines, UTF-8 with CR LF, through a temporary file that replaces the target only
  // when complete. False with the reason in error.
  [[nodiscard]] bool SaveToFile(const std::string& path, std::string* error = nullptr) const;

  // The same lines as a plain string list (for code written against string lists).
  void AssignTo(StringList& list) const;
  void AssignFrom(const StringList& list);

 private:
  static std::string foldkey(std::string_view name);
  std::vector<std::string> lines_;
  std::unordered_map<std::string, int> where_;
};

// Fills the index with one line per distinct trimmed value of the column (0-based) over the
// data rows (row 0 is the header and is never indexed): key=rows, the rows joined with joiner.
// Values that differ only in ASCII letter case are one key, as lookups find them.
// Rows whose key column is empty are left out. The delimiter splits the lines as splitline
// does (quoted fields keep their delimiters).
void buildhashedindex(const StringList& lines, thashedlist& index, int column, char delimiter,
                      char joiner);

// Clears the result and adds the lines the index names for the key (rows outside the list are
// skipped).
void rowsforkey(const thashedlist& index, const StringList& rows, std::string_view key,
                char delimiter, StringList& result);

// The fields of a delimited line as views into it, split exactly as splitline splits: a field
// that starts with a double quote runs to the next one, one pair of surrounding quotes is
// removed, a trailing empty field is dropped.
// At most maxfields fields are split off (the rest of the line is then left unread).
void splitfieldviews(std::string_view line, char delimiter, std::vector<std::string_view>& fields,
                     std::size_t maxfields = static_cast<std::size_t>(-1));

// Field number column of a delimited line, split as splitline does (a field that starts with a
// double quote runs to the next one and loses its quotes); empty when the line is shorter.
std::string catalogfield(std::string_view line, char delimiter, int column);
