// An ordered list of text lines with the behaviour the library's code is written against:
// optionally sorted, with a duplicates rule, case-insensitive by default, name=value lines,
// delimited and comma text with quoting, and loading and saving as a text file.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Raised for an index outside the list and for a refused duplicate.
class StringListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Duplicates { Ignore, Accept, Error };

class StringList {
 public:
  StringList() = default;
  StringList(std::initializer_list<std::string> lines);

  // Lines.
  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  const std::string& Strings(int index) const;  // raises StringListError out of range
  const std::string& operator[](int index) const { return Strings(index); }
  void Put(int index, const std::string& s);  // replaces a line (unsorted lists)
  int Add(const std::string& s);              // index of the line (sorted: its place)
  int Add(std::string&& s);                   // the same, taking the text over
  void Insert(int index, const std::string& s);
  void Delete(int index);
  void Clear() { items_.clear(); }
  void Reserve(int count) { items_.reserve(static_cast<std::size_t>(count > 0 ? count : 0)); }
  void Exchange(int a, int b);
  void Move(int from, int to);
  void AddStrings(const StringList& other);
  void Assign(const StringList& other);  // copies lines and settings
  const std::vector<std::string>& Lines() const { return items_; }
  std::vector<std::string>::const_iterator begin() const { return items_.begin(); }
  std::vector<std::string>::const_iterator end() const { return items_.end(); }

  // Search. IndexOf uses binary search on sorted lists.
  int IndexOf(std::string_view s) const;
  // Sorted lists: true and the index of the equal line, or false and the insertion point.
  bool Find(std::string_view s, int& index) const;

  // name=value lines.
  std::string Names(int index) const;           // text before the separator; empty without one
  std::string ValueFromIndex(int index) const;  // text after the separator
  int IndexOfName(std::string_view name) const;
  std::string Values(std::string_view name) const;
  // Sets the value of the named line, adding it when absent; an empty value deletes the line.
  void SetValue(std::string_view name, std::string_view value);

  // Whole text: lines joined with LineBreak (each followed by it); reading splits at CR, LF
  // and CR LF.
  std::string Text() const;
  void SetText(std::string_view text);

  // Delimited text. Reading: fields separated by Delimiter, double-quoted fields with doubled
  // quotes inside; unless StrictDelimiter, blanks and control characters also separate.
  // Writing: a field holding the quote character, the delimiter or (not strict) a character
  // up to blank is quoted, with inner quotes doubled.
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view text);
  std::string CommaText() const;  // DelimitedText with ',' and '"', not strict
  void SetCommaText(std::string_view text);

  // Files. Loading accepts CR LF or LF, a UTF-8 or UTF-16 byte-order mark, and reads other
  // bytes as UTF-8 or, when they are not valid UTF-8, as Windows-1252. Saving writes UTF-8
  // with LineBreak through a temporary file that replaces the target only when complete.
  // Both raise StringListError with the system's message on failure.
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path) const;

  // Order.
  void Sort();
  void CustomSort(const std::function<int(const StringList&, int, int)>& compare);
  int CompareStrings(std::string_view a, std::string_view b) const;

  // Settings.
  bool Sorted() const { return sorted_; }
  void SetSorted(bool on);
  Duplicates DuplicatesRule() const { return duplicates_; }
  void SetDuplicates(Duplicates d) { duplicates_ = d; }
  bool CaseSensitive() const { return casesensitive_; }
  void SetCaseSensitive(bool on);
  char Delimiter = ',';
  char QuoteChar = '"';
  bool StrictDelimiter = false;
  char NameValueSeparator = '=';
  std::string LineBreak = "\r\n";

 private:
  void checkindex(int index) const;
  std::vector<std::string> items_;
  bool sorted_ = false;
  bool casesensitive_ = false;
  Duplicates duplicates_ = Duplicates::Ignore;
};

// Writes bytes to a file through a temporary file in the same folder and a rename, so a
// failed write never leaves a half-written file in place of the old one. A name that is a
// symbolic link is written through to its target (the link stays). Returns false and sets
// error on failure.
bool writefileatomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// Reads a whole file as bytes; false with error when it cannot be read.
bool readfilebytes(const std::string& path, std::string& bytes, std::string* error = nullptr);

}  // namespace platform
