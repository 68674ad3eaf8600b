/*
 * Holds "name=value" lines in order together with a map from each name, in ASCII upper case, to
 * the first line that bears it, and builds row indexes over delimited catalogue lines. Lines enter
 * through the two Add methods, which keep list and map in step; SetValue replaces a line under the
 * same name. buildhashedindex stores the row numbers of each key as a joined value, and rowsof and
 * rowsforkey turn that value back into rows. Row numbers are positions in the list that was
 * indexed, so the index must be rebuilt when its rows move.
 */
#include "catalogue/hashedlist.h"

#include <charconv>

#include "platform/textcodec.h"

namespace {

// Strips blanks and control characters. The cast matters: where char is signed, the bytes of
// accented letters would be negative and would be cut off as well.
std::string_view trimview(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Splits bytes into lines at CR LF, LF or a lone CR; a last line without a break counts.
template <typename F>
void eachline(std::string_view text, F&& f) {
  std::size_t pos = 0;
  const std::size_t n = text.size();
  while (pos < n) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      f(text.substr(pos));
      return;
    }
    f(text.substr(pos, end - pos));
    pos = end + 1;
    // Takes CR LF as one break; otherwise an empty line would appear between any two lines.
    if (text[end] == '\r' && pos < n && text[pos] == '\n') ++pos;
  }
}

// The name with its ASCII letters in upper case: the form lookups compare.
std::string foldedkey(std::string_view name) {
  // Only a to z are changed, so accented letters have to match exactly.
  std::string k(name);
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return k;
}

}  // namespace

std::string thashedlist::foldkey(std::string_view name) { return foldedkey(name); }

void thashedlist::Clear() {
  lines_.clear();
  where_.clear();
}

void thashedlist::Add(std::string line) {
  const auto p = line.find('=');
  std::string key = foldkey(p == std::string::npos ? std::string_view(line)
                                                    : std::string_view(line).substr(0, p));
  // try_emplace leaves an existing name alone, so lookups find the first line of a repeated name,
  // though later ones stay in the list. The key is a copy of its own, because the line is moved
  // away next.
  where_.try_emplace(std::move(key), static_cast<int>(lines_.size()));
  lines_.push_back(std::move(line));
}

// The name should hold no "=", because Names and ValueFromIndex cut the line at the first one.
void thashedlist::Add(std::string_view name, std::string_view value) {
  std::string line;
  line.reserve(name.size() + value.size() + 1);
  line.append(name).append("=").append(value);
  where_.try_emplace(foldkey(name), static_cast<int>(lines_.size()));
  lines_.push_back(std::move(line));
}

void thashedlist::SetValue(std::string_view name, std::string_view value) {
  const int at = IndexOfName(name);
  if (at < 0) {
    Add(name, value);
    return;
  }
  std::string& line = lines_[static_cast<std::size_t>(at)];
  // The position and the folded name stay the same, so the map needs no change; the line takes on
  // the new spelling of the name.
  line = std::string(name) + "=" + std::string(value);
}

int thashedlist::IndexOfName(std::string_view name) const {
  const auto it = where_.find(foldkey(name));
  return it == where_.end() ? -1 : it->second;
}

std::string thashedlist::Names(int index) const {
  const std::string& s = Strings(index);
  const auto p = s.find('=');
  return p == std::string::npos ? s : s.substr(0, p);
}

std::string thashedlist::ValueFromIndex(int index) const {
  const std::string& s = Strings(index);
  const auto p = s.find('=');
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

// Gives an empty text for an unknown name as well as for an empty value; IndexOfName tells the two
// apart.
std::string thashedlist::Values(std::string_view name) const {
  const int at = IndexOfName(name);
  return at < 0 ? std::string() : ValueFromIndex(at);
}

// A value "3:7;12" gives 3, 7 and 12. Pieces that aren't a whole number from 0 up, such as "7x",
// "-1" or one too large for int, are passed over.
std::vector<int> thashedlist::rowsof(std::string_view key) const {
  std::vector<int> rows;
  const int at = IndexOfName(key);
  if (at < 0) return rows;
  const std::string& s = lines_[static_cast<std::size_t>(at)];
  const auto p = s.find('=');
  if (p == std::string::npos) return rows;
  std::string_view v = std::string_view(s).substr(p + 1);
  while (!v.empty()) {
    const auto q = v.find_first_of(":;");
    const std::string_view piece = trimview(v.substr(0, q));
    int row = 0;
    const auto r = std::from_chars(piece.data(), piece.data() + piece.size(), row);
    if (!piece.empty() && r.ec == std::errc() && r.ptr == piece.data() + piece.size() && row >= 0)
      rows.push_back(row);
    // Must stop here: npos + 1 wraps to 0, so nothing would be removed and the loop would never
    // end.
    if (q == std::string_view::npos) break;
    v.remove_prefix(q + 1);
  }
  return rows;
}

bool thashedlist::LoadFromFile(const std::string& path, std::string* error) {
  // Cleared before reading, so a file that can't be read leaves an empty list.
  Clear();
  std::string bytes;
  if (!platform::readfilebytes(path, bytes, error)) return false;
  // Decided once for the whole file: if any byte sequence isn't valid UTF-8, each line is
  // converted from Windows-1252.
  const bool utf8 = platform::isvalidutf8(bytes);
  std::string_view text = bytes;
  // Left in place, the byte order mark would become part of the first name, and lookups would miss
  // it.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  eachline(text, [&](std::string_view line) {
    // Empty lines are dropped, so an index in this list can differ from the line number in the
    // file.
    if (line.empty()) return;
    Add(utf8 ? std::string(line) : platform::cp1252to8(line));
  });
  return true;
}

bool thashedlist::SaveToFile(const std::string& path, std::string* error) const {
  std::string bytes;
  std::size_t total = 0;
  for (const std::string& s : lines_) total += s.size() + 2;
  bytes.reserve(total);
  for (const std::string& s : lines_) bytes.append(s).append("\r\n");
  return platform::writefileatomic(path, bytes, error);
}

void thashedlist::AssignTo(StringList& list) const {
  list.Clear();
  for (const std::string& s : lines_) list.Add(s);
}

void thashedlist::AssignFrom(const StringList& list) {
  Clear();
  for (const std::string& s : list) Add(s);
}

// The fields are views into line and are valid only as long as its text. With "," the line
// x,"a,b", gives x and a,b: the quoted delimiter doesn't split, and the empty field at the end is
// dropped.
void splitfieldviews(std::string_view line, char delimiter, std::vector<std::string_view>& fields,
                     std::size_t maxfields) {
  fields.clear();
  const std::size_t n = line.size();
  std::size_t start = 0;
  bool inside = false;
  const auto add = [&](std::size_t end) {
    std::string_view f = line.substr(start, end - start);
    // A lone quote is both first and last character; without the size check, size - 2 would wrap
    // round.
    if (!f.empty() && f.front() == '"' && f.back() == '"') f = f.size() == 1 ? std::string_view() : f.substr(1, f.size() - 2);
    fields.push_back(f);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const char c = line[i];
    if (c == delimiter && !inside) {
      add(i);
      start = i + 1;
      // Stops once enough fields are found; the rest of the line is not read.
      if (fields.size() >= maxfields) return;
      continue;
    }
    // A quote opens a quoted field only at its start; any later quote closes it.
    if (c == '"') inside = i == start;
  }
  if (start < n) add(n);
}

// Copies out one column, counted from 0, without splitting the whole line. A column past the end
// gives an empty text.
std::string catalogfield(std::string_view line, char delimiter, int column) {
  int col = 0;
  std::size_t i = 0;
  const std::size_t n = line.size();
  // i may equal n, so that the empty field after a delimiter at the end is still visited.
  while (i <= n) {
    // One field: a leading quote runs to the next quote, then on to the delimiter.
    std::size_t start = i;
    std::size_t end;
    if (i < n && line[i] == '"') {
      const auto close = line.find('"', i + 1);
      // Without a closing quote the field runs to the end of the line.
      const auto from = close == std::string_view::npos ? n : close + 1;
      end = line.find(delimiter, from);
    } else {
      end = line.find(delimiter, i);
    }
    if (end == std::string_view::npos) end = n;
    if (col == column) {
      std::string_view f = line.substr(start, end - start);
      if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
      return std::string(f);
    }
    if (end == n) break;
    ++col;
    i = end + 1;
  }
  return {};
}

void buildhashedindex(const StringList& lines, thashedlist& index, int column, char delimiter,
                      char joiner) {
  // Row 0 is skipped as the heading. If column 0 holds "AB", "cd" and "ab" in rows 1 to 3, the
  // joiner ":" gives "AB=1:3" and "cd=2". The joiner must be ":" or ";" for rowsof to separate the
  // rows.
  index.Clear();
  if (column < 0) return;
  std::vector<std::string> keys;
  std::vector<std::string> rows;
  std::unordered_map<std::string, std::size_t> position;
  const auto& all = lines.Lines();
  for (std::size_t row = 1; row < all.size(); ++row) {
    std::string key = catalogfield(all[row], delimiter, column);
    std::string_view t = trimview(key);
    if (t.empty()) continue;
    key = std::string(t);
    // Lookups ignore letter case, so spellings of one code share its line (named as first met).
    const auto [it, isnew] = position.try_emplace(foldedkey(key), keys.size());
    if (isnew) {
      keys.push_back(std::move(key));
      rows.push_back(std::to_string(row));
    } else {
      std::string& joined = rows[it->second];
      joined += joiner;
      joined += std::to_string(row);
    }
  }
  // Added only now, when each key's rows are complete, in the order the keys were first met.
  for (std::size_t i = 0; i < keys.size(); ++i) index.Add(keys[i], rows[i]);
}

void rowsforkey(const thashedlist& index, const StringList& rows, std::string_view key,
                char delimiter, StringList& result) {
  result.Clear();
  // Row numbers beyond the end are left out, so a list shorter than the one indexed gives fewer
  // rows instead of a bad access.
  for (const int row : index.rowsof(key))
    if (row < rows.Count()) result.Add(rows.Strings(row));
}
