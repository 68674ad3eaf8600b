// Name=value lines, right/left pairs, delimited lines and lookups over string lists.
//
// A name=value line has its name before the first namevaluesep and its value after it; a
// line without the separator is all name (and, for valuepart, all value).
// A pair is name=first;second (or first;second without a name); a second value of "~" means
// the same as the first. Used for right/left values in order and trace records.
// A delimited line has fields separated by one delimiter character; a field may be enclosed in
// double quotes to hold the delimiter. Quotes inside a field are neither doubled nor undoubled
// here.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/qzrtypes.h"

// Separator between name and value in name=value lines.
extern char namevaluesep;

// Value parts and pairs.

std::string namepart(std::string_view line);        // before the first separator, not trimmed
std::string valuepart(std::string_view line);       // after it (or the whole line), trimmed
std::string uppervaluepart(std::string_view line);  // valuepart upper-cased
std::string rawvaluepart(std::string_view line);    // after it, not trimmed; empty without one
// The value part split at ";" into first and second ("~" as second repeats the first);
// without ";" both are the whole value part.
void splitpair(std::string_view line, std::string& first, std::string& second);
std::string firstofpair(std::string_view line);
std::string secondofpair(std::string_view line);
// name=first;second, or first;second when the name is empty.
std::string makepair(std::string_view name, std::string_view first, std::string_view second);
// makepair with every "," of the two values written as ".".
std::string makepairpoint(std::string_view name, std::string_view first, std::string_view second);

// Splitting and joining.

// Clears the list and adds the fields of one delimited line. A field that starts with a double
// quote runs to the next double quote; one pair of surrounding quotes is removed. Empty fields
// keep their place except a trailing one; fields are not trimmed. Nothing happens without a
// list.
void splitline(std::string_view text, StringList* list, char delimiter);
void splitline(std::string_view text, StringList& list, char delimiter);
// The items joined with the delimiter; an item holding the delimiter is wrapped in double
// quotes unless it starts with one. An empty first item is written "" so that it is kept.
void joinline(const StringList& list, std::string& line, char delimiter);
// The non-empty items, each wrapped in quotechar unless it starts with it, joined with the
// delimiter.
void joinquoted(const StringList& list, std::string& line, char delimiter, char quotechar);
// Clears the list and adds the non-empty pieces between delimiters (no quotes, no trimming).
void splitnonempty(std::string_view text, char delimiter, StringList& list);
// Clears the list and fills it with the list's own delimited-text reader, strict delimiting
// and that delimiter; the list keeps these settings.
void splitstrict(char delimiter, std::string_view text, StringList& list);
// Works out the delimiter of a delimited file from its first line: a delimiter other than tab,
// "," or ";" becomes localelistsep; when the first line does not hold it, the first tab, "," or
// ";" of that line (its last character not counted) is taken. An empty list changes nothing.
void detectdelimiter(const StringList& list, char& delimiter);
// "," when the text holds ",", else ";" when it holds ";", else the delimiter is kept.
void guessdelimiter(char& delimiter, std::string_view text);
// Appends a field: a field that is the single character 0 counts as empty, a field holding the
// delimiter is wrapped in double quotes. An empty line becomes the field, or a blank when the
// field is empty, so that the next field is still preceded by a delimiter.
void addfield(std::string& line, std::string_view field, char delimiter);
void addfielddefault(std::string& line, std::string_view field);  // with defaultdelim
// addfield, except that an empty line stays empty when the first field is empty.
void addfieldws(std::string& line, std::string_view field, char delimiter);
void addwidefield(std::string& line, std::string_view field, char delimiter);
// Appends a field in double quotes (unless it begins and ends with one); a line that is empty
// when trimmed becomes the field.
void addquotedfield(std::string& line, std::string_view field, char delimiter);
// The text in double quotes, unless it is empty or already quoted.
std::string quote(std::string_view text);
// The text trimmed and then stripped of one pair of surrounding double quotes.
std::string dequote(std::string_view text);
// The first and last characters removed when both are double quotes; no trimming.
std::string stripquotes(std::string_view text);

// List lookups (indexes from 0).

// The line at the index; empty for an index outside the list. Never raises.
std::string listitem(const StringList& list, int index);
std::string stringsitem(const StringList& list, int index);
template <typename Strings>
  requires requires(const Strings& s, std::size_t i) {
    { s.size() } -> std::convertible_to<std::size_t>;
    std::string(s[i]);
  }
std::string stringsitem(const Strings& strings, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= strings.size()) return std::string();
  return std::string(strings[static_cast<std::size_t>(index)]);
}
// Spreadsheet column letters to a 0-based number: A is 0, Z 25, AA 26, AAA 702. Upper-case
// letters expected; nothing is checked.
int columnindex(std::string_view letters);
std::string listitembycolumn(const StringList& list, std::string_view letters);
// Index of the first line equal to the text ignoring case; -1 when none.
int indexoftext(const StringList& list, std::string_view text);
// True for the first line whose namepart equals the name ignoring case, with its raw value;
// false and an empty value when there is none.
bool findlistvalue(const StringList& list, std::string_view name, std::string& value);
// Index of the line named name (before the list's own NameValueSeparator): binary search on a
// sorted list, the list's name search otherwise; -1 when absent.
int findnameindex(const StringList& list, std::string_view name);
void removelistname(std::string_view name, StringList& list);
std::string valueofname(const StringList& list, std::string_view name);
// Upper-cases every line of the list in place; then true with found the first candidate
// (upper-cased) that the list holds, or false with found empty.
bool firstcommonitem(StringList& list, const StringList& candidates, std::string& found);
// Clears the destination and adds valuepart=namepart for each source line. Nothing happens
// when either list is missing.
void swapnamesvalues(const StringList* source, StringList* destination);
void swapnamesvalues(const StringList& source, StringList& destination);
// Sorts two parallel lists by the keys, in the string list's default order (ignoring case) of
// the lines key=value; a key holding "=" is compared in double quotes. A missing value counts
// as empty; values beyond the keys are dropped. Keys and values themselves are not changed.
void sortparallellists(StringList& values, StringList& keys);
