/*
 * Keeps lines in a vector and, while the sorted flag is on, relies on that vector staying in
 * CompareStrings order. Find is the binary search behind sorted adding and IndexOf, so a change to
 * the comparison has to be followed by a new sort. The duplicates rule is applied only in sorted
 * mode, as lines enter through Add or SetText. Text, delimited and name=value forms are all parsed
 * from or built out of the same plain lines. Loading and saving pass whole files through the two
 * POSIX helpers at the end, which report failure by return value; the list turns that into
 * StringListError.
 */
#include "stringlist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "inifile.h"
#include "textcodec.h"

namespace platform {

// The new list is unsorted, so the lines keep the given order and repeated ones stay.
StringList::StringList(std::initializer_list<std::string> lines) : items_(lines) {}

// Callers run this before casting the index to an unsigned type, where a negative value would turn
// into a huge one.
void StringList::checkindex(int index) const {
  if (index < 0 || index >= Count())
    throw StringListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& StringList::Strings(int index) const {
  checkindex(index);
  return items_[static_cast<std::size_t>(index)];
}

void StringList::Put(int index, const std::string& s) {
  checkindex(index);
  if (sorted_) {
    // Replacing in place would break the order: take the line out and add it again.
    items_.erase(items_.begin() + index);
    Add(s);
    return;
  }
  items_[static_cast<std::size_t>(index)] = s;
}

int StringList::Add(std::string&& s) {
  // In sorted mode the place has to be searched for, so the work goes to the copying overload;
  // only the unsorted path moves the text.
  if (sorted_) return Add(static_cast<const std::string&>(s));
  items_.push_back(std::move(s));
  return Count() - 1;
}

int StringList::Add(const std::string& s) {
  if (!sorted_) {
    items_.push_back(s);
    return Count() - 1;
  }
  int index;
  // On a miss, index is already the insertion point. On a hit it is the first equal line, and the
  // duplicates rule decides what follows.
  if (Find(s, index)) {
    // The line already stored keeps its own spelling, and the caller gets its index although
    // nothing was added.
    if (duplicates_ == Duplicates::Ignore) return index;
    if (duplicates_ == Duplicates::Error)
      throw StringListError("String list does not allow duplicates");
    // Accept: after the equal lines already there.
    while (index < Count() && CompareStrings(items_[static_cast<std::size_t>(index)], s) == 0)
      ++index;
  }
  items_.insert(items_.begin() + index, s);
  return index;
}

void StringList::Insert(int index, const std::string& s) {
  if (sorted_) throw StringListError("Operation not allowed on sorted list");
  // An index equal to Count() is allowed and appends.
  if (index < 0 || index > Count())
    throw StringListError("List index out of bounds (" + std::to_string(index) + ")");
  items_.insert(items_.begin() + index, s);
}

void StringList::Delete(int index) {
  checkindex(index);
  items_.erase(items_.begin() + index);
}

void StringList::Exchange(int a, int b) {
  checkindex(a);
  checkindex(b);
  std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
}

// The target counts positions after the line has been taken out, so the line ends up exactly at
// that index: moving 0 to 2 in a, b, c, d gives b, c, a, d.
void StringList::Move(int from, int to) {
  if (from == to) return;
  checkindex(from);
  checkindex(to);
  std::string s = std::move(items_[static_cast<std::size_t>(from)]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(s));
}

void StringList::AddStrings(const StringList& other) {
  if (&other == this) {
    // Adding a list to itself would grow the vector while the loop iterates over it, so a copy is
    // walked instead.
    const StringList copy = other;
    AddStrings(copy);
    return;
  }
  for (const auto& s : other.items_) Add(s);
}

void StringList::Assign(const StringList& other) {
  if (&other == this) return;
  *this = other;
}

int StringList::CompareStrings(std::string_view a, std::string_view b) const {
  if (casesensitive_) {
    // The result is reduced to -1, 0 or 1, because compare promises only a sign.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return comparetext(a, b);
}

// Requires the lines to be in CompareStrings order. In a, c, c, e a search for c narrows to index
// 1, the first of the equal lines, and returns true; a search for d ends at 3, before e, and
// returns false.
bool StringList::Find(std::string_view s, int& index) const {
  // First line not ordered before s.
  int lo = 0;
  int hi = Count();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (CompareStrings(items_[static_cast<std::size_t>(mid)], s) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  index = lo;
  return lo < Count() && CompareStrings(items_[static_cast<std::size_t>(lo)], s) == 0;
}

int StringList::IndexOf(std::string_view s) const {
  if (sorted_) {
    int index;
    return Find(s, index) ? index : -1;
  }
  // Without an order every line is compared, and the first match wins.
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(items_[static_cast<std::size_t>(i)], s) == 0) return i;
  return -1;
}

std::string StringList::Names(int index) const {
  const std::string& s = Strings(index);
  // The first separator splits the line, so a=b=c has the name a and the value b=c.
  const auto p = s.find(NameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string StringList::ValueFromIndex(int index) const {
  const std::string& s = Strings(index);
  const auto p = s.find(NameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

// Scans from the start even on a sorted list, since the order covers whole lines and not names
// alone. Lines without a separator are passed over.
int StringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& s = items_[static_cast<std::size_t>(i)];
    const auto p = s.find(NameValueSeparator);
    if (p != std::string::npos && CompareStrings(std::string_view(s).substr(0, p), name) == 0)
      return i;
  }
  return -1;
}

// An empty result can mean a missing name as well as a line with nothing after its separator.
std::string StringList::Values(std::string_view name) const {
  const int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void StringList::SetValue(std::string_view name, std::string_view value) {
  const int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  // The whole line is rebuilt, so an existing name takes the spelling passed in.
  std::string line(name);
  line += NameValueSeparator;
  line += value;
  if (i >= 0)
    Put(i, line);
  else
    Add(line);
}

std::string StringList::Text() const {
  std::string out;
  for (const auto& s : items_) {
    out += s;
    out += LineBreak;
  }
  return out;
}

// Splits into a local vector first, then replaces the old lines. For "a", CR LF, LF, "b" the
// result is a, an empty line and b. A break at the very end adds no empty line, so what Text
// writes with the default LineBreak reads back with the same number of lines.
void StringList::SetText(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      // CR LF counts as one break; without this step the LF would produce an extra empty line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
    ++i;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));

  items_.clear();
  if (!sorted_) {
    items_ = std::move(lines);
    return;
  }
  // Sorting once and applying the duplicates rule afterwards keeps large loads fast.
  std::stable_sort(lines.begin(), lines.end(), [this](const std::string& a, const std::string& b) {
    return CompareStrings(a, b) < 0;
  });
  for (auto& s : lines) {
    // After sorting, equal lines are neighbours, so comparing with the last kept line finds every
    // duplicate. The stable sort makes the kept one the earliest in the text.
    if (!items_.empty() && CompareStrings(items_.back(), s) == 0) {
      if (duplicates_ == Duplicates::Ignore) continue;
      if (duplicates_ == Duplicates::Error) {
        // A refused load leaves the list empty, not partly filled.
        items_.clear();
        throw StringListError("String list does not allow duplicates");
      }
    }
    items_.push_back(std::move(s));
  }
}

std::string StringList::DelimitedText() const {
  // A lone empty line would otherwise give the same empty result as a list without lines.
  // SetDelimitedText reads the two quotes back as one empty field.
  if (items_.size() == 1 && items_[0].empty()) return std::string(2, QuoteChar);
  std::string out;
  bool first = true;
  for (const auto& s : items_) {
    if (!first) out += Delimiter;
    first = false;
    bool needquote = false;
    for (char c : s) {
      if (c == QuoteChar || c == Delimiter ||
          (!StrictDelimiter && static_cast<unsigned char>(c) <= ' ')) {
        needquote = true;
        break;
      }
    }
    if (!needquote) {
      out += s;
      continue;
    }
    out += QuoteChar;
    for (char c : s) {
      if (c == QuoteChar) out += QuoteChar;
      out += c;
    }
    out += QuoteChar;
  }
  return out;
}

// Each round reads one field, then the blanks after it and at most one delimiter. Fields go
// through Add, so a sorted list places them and applies its duplicates rule. With default
// settings, "a b"c,d gives the lines a bc and d.
void StringList::SetDelimitedText(std::string_view text) {
  Clear();
  const auto isblank = [this](char c) {
    return !StrictDelimiter && c != '\0' && static_cast<unsigned char>(c) <= ' ';
  };
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && isblank(text[i])) ++i;
  while (i < n) {
    std::string field;
    if (text[i] == QuoteChar) {
      ++i;
      while (i < n) {
        if (text[i] == QuoteChar) {
          // A doubled quote stands for one quote character inside the field; a single one ends the
          // quoted part. If no closing quote comes, the field runs to the end of the text.
          if (i + 1 < n && text[i + 1] == QuoteChar) {
            field += QuoteChar;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      // Text after the closing quote up to the next separator belongs to the field.
      while (i < n && text[i] != Delimiter && !isblank(text[i])) field += text[i++];
    } else {
      while (i < n && text[i] != Delimiter && !isblank(text[i])) field += text[i++];
    }
    Add(field);
    while (i < n && isblank(text[i])) ++i;
    if (i < n && text[i] == Delimiter) {
      ++i;
      // A delimiter as the last character means one more, empty field, which the outer loop would
      // not reach.
      if (i == n) Add(std::string());
      while (i < n && isblank(text[i])) ++i;
    }
  }
}

std::string StringList::CommaText() const {
  // Works on a separate list because this method is const and the settings must change. The copy
  // is unsorted, and the lines are assigned directly, so their order is kept.
  StringList copy;
  copy.items_ = items_;
  copy.Delimiter = ',';
  copy.QuoteChar = '"';
  copy.StrictDelimiter = false;
  return copy.DelimitedText();
}

void StringList::SetCommaText(std::string_view text) {
  // SetDelimitedText reads these members, so they are switched for the call and put back
  // afterwards.
  const char d = Delimiter;
  const char q = QuoteChar;
  const bool strict = StrictDelimiter;
  Delimiter = ',';
  QuoteChar = '"';
  StrictDelimiter = false;
  SetDelimitedText(text);
  Delimiter = d;
  QuoteChar = q;
  StrictDelimiter = strict;
}

void StringList::LoadFromFile(const std::string& path) {
  std::string bytes;
  std::string error;
  // The file is read completely before the lines are touched, so a failed read leaves the list as
  // it was.
  if (!readfilebytes(path, bytes, &error)) throw StringListError(error);
  SetText(decodefiletext(bytes));
}

void StringList::SaveToFile(const std::string& path) const {
  std::string error;
  if (!writefileatomic(path, Text(), &error)) throw StringListError(error);
}

// Equal lines keep their relative order. Neither the sorted flag nor the duplicates rule is
// involved, so repeated lines remain.
void StringList::Sort() {
  std::stable_sort(items_.begin(), items_.end(), [this](const std::string& a, const std::string& b) {
    return CompareStrings(a, b) < 0;
  });
}

// Does nothing on a sorted list, whose order must stay that of CompareStrings. The callback gets
// positions, which stay valid because no line moves until sorting is finished.
void StringList::CustomSort(const std::function<int(const StringList&, int, int)>& compare) {
  if (sorted_ || items_.size() < 2) return;
  // Sort an index vector with the caller's comparison over the current positions, then apply.
  std::vector<int> order(items_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<std::string> sortedlines;
  sortedlines.reserve(items_.size());
  for (int i : order) sortedlines.push_back(std::move(items_[static_cast<std::size_t>(i)]));
  items_ = std::move(sortedlines);
}

void StringList::SetSorted(bool on) {
  // Sorting comes before the flag is set, as Find depends on the order. Duplicates already present
  // are kept, and switching off leaves the lines where they are.
  if (on && !sorted_) Sort();
  sorted_ = on;
}

void StringList::SetCaseSensitive(bool on) {
  // The flag has to change first, because Sort compares with it; a sorted list left in the old
  // order would mislead the binary search.
  casesensitive_ = on;
  if (sorted_) Sort();
}

bool readfilebytes(const std::string& path, std::string& bytes, std::string* error) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = "Cannot open file \"" + path + "\". " + std::strerror(errno);
    return false;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal interrupted the call before any data arrived, so the read is simply repeated.
      if (errno == EINTR) continue;
      if (error) *error = "Cannot read file \"" + path + "\". " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

bool writefileatomic(const std::string& linkpath, std::string_view bytes, std::string* error) {
  // A name that is a symbolic link is written through to its target; the link stays.
  const std::string path = resolvesymlinks(linkpath);
  const auto fail = [&](const std::string& what) {
    if (error) *error = what + " \"" + path + "\". " + std::strerror(errno);
    return false;
  };
  static std::mt19937 rng{std::random_device{}()};
  // The temporary name extends the target's path, which keeps both in one directory, where rename
  // can replace the target in a single step.
  const std::string tmp =
      path + ".~" + std::to_string(::getpid()) + "-" + std::to_string(rng() % 1000000) + ".tmp";
  // O_EXCL makes the call fail if the name already exists, so no other file is overwritten.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fail("Cannot create file");
  struct stat st {};
  // The rename puts a new file in place of the old one, so the old permission bits are copied over
  // first. With no old file, the mode stays 0666 less the umask.
  if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Closing and unlinking can change errno, which fail turns into the message, so it is saved
      // and restored around them.
      const int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      errno = e;
      return fail("Cannot write file");
    }
    // A write may accept fewer bytes than asked; the loop goes on from where it stopped.
    done += static_cast<std::size_t>(n);
  }
  // The data is flushed before the rename, so the target's name does not switch to contents that
  // have not reached storage. Close can report a late write error, so it counts as well.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return fail("Cannot write file");
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return fail("Cannot replace file");
  }
  return true;
}

}  // namespace platform
