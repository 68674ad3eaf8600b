/*
 * Takes apart and builds the small text formats kept in string lists: name=value lines, pairs
 * split by ";" and delimited lines. namepart, valuepart and rawvaluepart cut at the global
 * namevaluesep, and splitpair, findlistvalue and swapnamesvalues build on them, so changing that
 * character changes them too. splitline and joinline turn a line into a list and back, while the
 * addfield family grows a line one field at a time. Lookups by position go through listitem, so a
 * missing item reads as an empty text.
 */
#include "base/qzrlines.h"

#include <algorithm>
#include <cstdint>

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"
#include "platform/textcodec.h"

char namevaluesep = '=';

namespace {

bool isquoted(std::string_view s) { return s.size() > 1 && s.front() == '"' && s.back() == '"'; }

std::string inquotes(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  out += s;
  out += '"';
  return out;
}

// The first count characters (code points) of a text.
std::string_view firstchars(std::string_view s, std::size_t count) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the cut falls
    // before a lead byte and no character is split. One character of "éa" gives the two bytes of
    // "é".
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (chars == count) return s.substr(0, i);
    ++chars;
  }
  return s;
}

// An empty line is taken to mean that no field has been added yet. After an empty first field and
// then "b", keepempty gives " ,b"; without it the line stays empty and the result is "b", one
// column fewer.
void appendfield(std::string& line, std::string_view field, char delimiter, bool keepempty) {
  std::string f = field.size() == 1 && field[0] == '\0' ? std::string() : std::string(field);
  if (f.find(delimiter) != std::string::npos) f = inquotes(f);
  if (!line.empty()) {
    line += delimiter;
    line += f;
    return;
  }
  line = f;
  // A blank stands for the empty first field, so the next field still gets its delimiter.
  if (line.empty() && keepempty) line = " ";
}

}  // namespace

// Value parts and pairs.

std::string namepart(std::string_view line) {
  const auto p = line.find(namevaluesep);
  return std::string(p == std::string_view::npos ? line : line.substr(0, p));
}

std::string valuepart(std::string_view line) {
  const auto p = line.find(namevaluesep);
  return platform::trimmed(p == std::string_view::npos ? line : line.substr(p + 1));
}

std::string uppervaluepart(std::string_view line) { return uppertext(valuepart(line)); }

std::string rawvaluepart(std::string_view line) {
  const auto p = line.find(namevaluesep);
  return p == std::string_view::npos ? std::string() : std::string(line.substr(p + 1));
}

// For "R=1.25;~" both results are "1.25". For "R=5;" splitline drops the trailing empty field, so
// second comes back empty through listitem; fields after the second are ignored.
void splitpair(std::string_view line, std::string& first, std::string& second) {
  const std::string value = valuepart(line);
  if (value.find(';') == std::string::npos) {
    first = value;
    second = value;
    return;
  }
  StringList parts;
  splitline(value, parts, ';');
  first = listitem(parts, 0);
  second = listitem(parts, 1);
  if (second == "~") second = first;
}

std::string firstofpair(std::string_view line) {
  std::string first, second;
  splitpair(line, first, second);
  return first;
}

std::string secondofpair(std::string_view line) {
  std::string first, second;
  splitpair(line, first, second);
  return second;
}

std::string makepair(std::string_view name, std::string_view first, std::string_view second) {
  std::string out;
  if (!name.empty()) {
    out += name;
    out += '=';
  }
  out += first;
  out += ';';
  out += second;
  return out;
}

std::string makepairpoint(std::string_view name, std::string_view first,
                          std::string_view second) {
  std::string f(first), s(second);
  std::replace(f.begin(), f.end(), ',', '.');
  std::replace(s.begin(), s.end(), ',', '.');
  return makepair(name, f, s);
}

// Splitting and joining.

void splitline(std::string_view text, StringList* list, char delimiter) {
  if (!list) return;
  // The list is emptied before the text is read, so text must not view a string held by that same
  // list.
  list->Clear();
  std::string field;
  bool inside = false;
  // With "," as delimiter, a,"b,c",d gives the three fields a and b,c and d: the quote starts its
  // field, so the next comma is kept, and the second quote ends the quoting.
  for (const char c : text) {
    if (c == delimiter && !inside) {
      list->Add(stripquotes(field));
      field.clear();
      continue;
    }
    // A quote opens a quoted field only at its start; any later quote closes it.
    if (c == '"') inside = field.empty();
    field += c;
  }
  // Text ending in a delimiter leaves field empty here, so "a,," gives "a" and one empty field,
  // not two.
  if (!field.empty()) list->Add(stripquotes(field));
}

void splitline(std::string_view text, StringList& list, char delimiter) {
  splitline(text, &list, delimiter);
}

void joinline(const StringList& list, std::string& line, char delimiter) {
  line.clear();
  try {
    for (int i = 0; i < list.Count(); ++i) {
      std::string item = list.Strings(i);
      if (item.find(delimiter) != std::string::npos && item.front() != '"')
        item = inquotes(item);
      if (i > 0) {
        line += delimiter;
        line += item;
      } else {
        // Without the quotes a list holding one empty item would give an empty line, which
        // splitline reads back as no fields at all.
        line = item.empty() ? "\"\"" : item;
      }
    }
  } catch (const platform::StringListError& e) {
    // A list error is not passed on: the line then begins with "Exception:" and carries the start
    // of the list's text, so callers must look at the result to notice it.
    line = "Exception:" + std::string(e.what()) + " Data:";
    line += firstchars(list.Text(), 256);
  }
}

void joinquoted(const StringList& list, std::string& line, char delimiter, char quotechar) {
  line.clear();
  bool first = true;
  for (const std::string& item : list) {
    if (item.empty()) continue;
    if (!first) line += delimiter;
    first = false;
    if (item.front() == quotechar) {
      line += item;
    } else {
      line += quotechar;
      line += item;
      line += quotechar;
    }
  }
}

void splitnonempty(std::string_view text, char delimiter, StringList& list) {
  list.Clear();
  std::size_t start = 0;
  // An end at text.size() puts start one past it and ends the loop. "a,,b" gives "a" from position
  // 0 and "b" from 3; the empty piece at 2 is skipped.
  while (start <= text.size()) {
    auto end = text.find(delimiter, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) list.Add(std::string(text.substr(start, end - start)));
    start = end + 1;
  }
}

void splitstrict(char delimiter, std::string_view text, StringList& list) {
  list.Delimiter = delimiter;
  list.StrictDelimiter = true;
  list.SetDelimitedText(text);
}

void detectdelimiter(const StringList& list, char& delimiter) {
  if (list.Empty()) return;
  const auto usual = [](char c) { return c == '\t' || c == ',' || c == ';'; };
  if (!usual(delimiter)) delimiter = localelistsep;
  const std::string& first = list.Strings(0);
  if (first.find(delimiter) != std::string::npos) return;
  // Testing i + 1 leaves out the last character without underflow on an empty line. With ","
  // passed in, "a;b" switches to ";" while "a;" keeps ",".
  for (std::size_t i = 0; i + 1 < first.size(); ++i) {
    if (usual(first[i])) {
      delimiter = first[i];
      return;
    }
  }
}

void guessdelimiter(char& delimiter, std::string_view text) {
  if (text.find(',') != std::string_view::npos)
    delimiter = ',';
  else if (text.find(';') != std::string_view::npos)
    delimiter = ';';
}

void addfield(std::string& line, std::string_view field, char delimiter) {
  appendfield(line, field, delimiter, true);
}

void addfielddefault(std::string& line, std::string_view field) {
  addfield(line, field, defaultdelim);
}

void addfieldws(std::string& line, std::string_view field, char delimiter) {
  appendfield(line, field, delimiter, false);
}

void addwidefield(std::string& line, std::string_view field, char delimiter) {
  appendfield(line, field, delimiter, false);
}

void addquotedfield(std::string& line, std::string_view field, char delimiter) {
  const std::string f = isquoted(field) ? std::string(field) : inquotes(field);
  if (platform::trimmed(line).empty()) {
    line = f;
  } else {
    line += delimiter;
    line += f;
  }
}

std::string quote(std::string_view text) {
  if (text.empty() || isquoted(text)) return std::string(text);
  return inquotes(text);
}

// Trimming comes first so that quotes behind blanks are found; blanks inside the quotes survive. A
// lone quote is returned as it is, where stripquotes gives an empty text.
std::string dequote(std::string_view text) {
  std::string t = platform::trimmed(text);
  if (isquoted(t)) return t.substr(1, t.size() - 2);
  return t;
}

std::string stripquotes(std::string_view text) {
  if (text.empty() || text.front() != '"' || text.back() != '"') return std::string(text);
  if (text.size() == 1) return std::string();
  return std::string(text.substr(1, text.size() - 2));
}

// List lookups.

std::string listitem(const StringList& list, int index) {
  if (index < 0 || index >= list.Count()) return std::string();
  try {
    return list.Strings(index);
  } catch (const platform::StringListError&) {
    return std::string();
  }
}

std::string stringsitem(const StringList& list, int index) { return listitem(list, index); }

// Counts in base 26 with digits 1 to 26: "AB" goes to 1, then 1 * 26 + 2 = 28, and less 1 is 27.
// Empty letters wrap round to -1, which listitem answers with an empty text.
int columnindex(std::string_view letters) {
  // Unsigned arithmetic: unchecked input may be long or hold other characters.
  std::uint64_t n = 0;
  for (const char c : letters) n = n * 26 + static_cast<std::uint64_t>(c - 'A' + 1);
  return static_cast<int>(n - 1);
}

std::string listitembycolumn(const StringList& list, std::string_view letters) {
  return listitem(list, columnindex(letters));
}

int indexoftext(const StringList& list, std::string_view text) {
  for (int i = 0; i < list.Count(); ++i)
    if (platform::sametext(list.Strings(i), text)) return i;
  return -1;
}

// A line without a separator counts as a name with an empty value, so a true result does not mean
// that value holds anything.
bool findlistvalue(const StringList& list, std::string_view name, std::string& value) {
  for (const std::string& line : list) {
    if (platform::sametext(namepart(line), name)) {
      value = rawvaluepart(line);
      return true;
    }
  }
  value.clear();
  return false;
}

int findnameindex(const StringList& list, std::string_view name) {
  if (!list.Sorted()) return list.IndexOfName(name);
  // On a sorted list the lines of this name follow directly where name + separator would go.
  std::string key(name);
  key += list.NameValueSeparator;
  int index = 0;
  list.Find(key, index);
  if (index >= list.Count()) return -1;
  const std::string& line = list.Strings(index);
  if (line.size() < key.size()) return -1;
  // Comparing by the list's own rule keeps the match in step with its sort order. For the lines
  // "A=1", "B=2" and the name "B", the key "B=" lands at 1 and equals the first two characters
  // there.
  return list.CompareStrings(std::string_view(line).substr(0, key.size()), key) == 0 ? index : -1;
}

void removelistname(std::string_view name, StringList& list) {
  const int index = findnameindex(list, name);
  if (index >= 0) list.Delete(index);
}

std::string valueofname(const StringList& list, std::string_view name) {
  return list.Values(name);
}

// The order of the candidates decides which one is found, not that of the list. The upper-casing
// stays in the caller's list whatever the result.
bool firstcommonitem(StringList& list, const StringList& candidates, std::string& found) {
  // Replacing lines of a sorted list would move them while we walk it: upper-case the lines
  // unsorted and sort once afterwards.
  const bool wassorted = list.Sorted();
  if (wassorted) list.SetSorted(false);
  for (int i = 0; i < list.Count(); ++i) list.Put(i, uppertext(list.Strings(i)));
  if (wassorted) list.SetSorted(true);

  for (const std::string& candidate : candidates) {
    std::string upper = uppertext(candidate);
    if (list.IndexOf(upper) >= 0) {
      found = std::move(upper);
      return true;
    }
  }
  found.clear();
  return false;
}

void swapnamesvalues(const StringList* source, StringList* destination) {
  if (!source || !destination) return;
  // The new lines are gathered before the destination is cleared, so source and destination may be
  // the same list. A line without a separator, such as "A", becomes "A=A".
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(source->Count()));
  for (const std::string& line : *source) lines.push_back(valuepart(line) + "=" + namepart(line));
  destination->Clear();
  for (const std::string& line : lines) destination->Add(line);
}

void swapnamesvalues(const StringList& source, StringList& destination) {
  swapnamesvalues(&source, &destination);
}

void sortparallellists(StringList& values, StringList& keys) {
  struct Entry {
    std::string order;  // key=value, the text the entries are sorted by
    std::string key;
    std::string value;
  };
  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(keys.Count()));
  for (int i = 0; i < keys.Count(); ++i) {
    std::string key = keys.Strings(i);
    std::string value = listitem(values, i);
    std::string order = key.find('=') != std::string::npos ? quote(key) : key;
    order += '=';
    order += value;
    entries.push_back({std::move(order), std::move(key), std::move(value)});
  }
  // The entries are carried whole rather than parsed back from the sorted lines, so keys
  // holding "=" or quotes and values with blanks come back exactly as they were.
  const StringList defaultorder;
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    return defaultorder.CompareStrings(a.order, b.order) < 0;
  });
  // Both lists are cleared only once the entries hold copies of their items. Keys b, A with values
  // 2, 1 come back as A, b with 1, 2.
  keys.Clear();
  values.Clear();
  for (const Entry& e : entries) {
    keys.Add(e.key);
    values.Add(e.value);
  }
}
