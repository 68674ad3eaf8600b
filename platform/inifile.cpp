/*
 * Keeps an INI file in memory as a preamble and a list of sections, with each line's raw text, so
 * that comments and order survive a rewrite. Reads go through current(), which compares the file's
 * stamp with the last one and parses again when they differ. Changes go through record(), which
 * applies them in memory and queues them; UpdateFile() reads the disk afresh, replays the queue on
 * that and writes the result. Const reads refresh the cached content, stamp and notice, so threads
 * sharing an object need a lock even for reading.
 */
#include "inifile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "numparse.h"
#include "textcodec.h"

namespace platform {

namespace {

bool hasbreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Lines ended by CR LF, LF or CR; a last line without an end counts.
std::vector<std::string> splitlines(std::string_view text) {
  // "a\r\nb" gives "a" and "b": the CR ends the line and the LF after it is skipped. Text ending
  // in a line break gets no extra empty line, and empty text gives no lines.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// Whether a file of this form keeps the bytes of the lines a write leaves alone: one read as
// UTF-8, with or without its mark.
bool keepsbytes(const filetextform& form) {
  return !form.windows1252 &&
         (form.bom == filetextform::mark::none || form.bom == filetextform::mark::utf8);
}

}  // namespace

std::string resolvesymlinks(const std::string& path) {
  std::string p = path;
  // The limit of 40 steps ends the walk when links form a circle; the path reached by then is
  // returned.
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
    if (n <= 0) return p;
    // readlink reports a length and adds no terminating zero, so the string is cut to that length.
    target.resize(static_cast<std::size_t>(n));
    // A relative target counts from the link's own directory: "/etc/app/a.ini" pointing to "b.ini"
    // becomes "/etc/app/b.ini".
    if (target[0] != '/') {
      const auto slash = p.rfind('/');
      target = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + target;
    }
    p = std::move(target);
  }
  return p;
}

IniFile::Section* IniFile::Content::findsection(std::string_view name) {
  for (auto& s : sections)
    if (sametext(s.name, name)) return &s;
  return nullptr;
}

const IniFile::Section* IniFile::Content::findsection(std::string_view name) const {
  for (const auto& s : sections)
    if (sametext(s.name, name)) return &s;
  return nullptr;
}

IniFile::IniFile(std::string filename, bool autoflush)
    : filename_(std::move(filename)), autoflush_(autoflush) {
  Reload();
}

void IniFile::parse(const std::string& text, const std::vector<std::string>* bytes, Content& content) {
  content.preamble.clear();
  content.sections.clear();
  const std::vector<std::string> lines = splitlines(text);
  // The byte lines are matched to the text lines by position. If the counts differ the pairing
  // would be wrong, so the bytes are dropped and the lines are later written from their text.
  if (bytes && bytes->size() != lines.size()) bytes = nullptr;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& raw = lines[i];
    Line line{raw, {}, {}, bytes ? (*bytes)[i] : std::string(), bytes != nullptr};
    const std::string t = trimmed(raw);
    if (t.size() >= 2 && t.front() == '[') {
      // A header normally ends with "]"; a name may itself hold "]" then.
      std::size_t close = t.back() == ']' ? t.size() - 1 : t.find(']');
      // "[a]b]" ends with "]" and is named "a]b"; "[a] note" does not, so its first "]" closes it
      // and the name is "a". A line with no "]" falls through to the key test.
      if (close != std::string::npos) {
        content.sections.push_back(Section{trimmed(std::string_view(t).substr(1, close - 1)), std::move(line), {}});
        continue;
      }
    }
    if (!t.empty() && t[0] != ';' && t[0] != '#') {
      const auto eq = t.find('=');
      // The first "=" splits the line, so "a=b=c" is key "a" with value "b=c". A line starting
      // with "=" has no name and is kept as plain text with an empty key.
      if (eq != std::string::npos && eq > 0) {
        line.key = trimmed(std::string_view(t).substr(0, eq));
        line.value = trimmed(std::string_view(t).substr(eq + 1));
      }
    }
    (content.sections.empty() ? content.preamble : content.sections.back().lines).push_back(std::move(line));
  }
}

// Looks in the first section of that name and returns its first matching key. The pointer leads
// into content, so it is valid only until that content is changed or replaced.
const IniFile::Line* IniFile::findkey(const Content& content, std::string_view section, std::string_view key) {
  if (const Section* s = content.findsection(section))
    for (const auto& l : s->lines)
      if (!l.key.empty() && sametext(l.key, key)) return &l;
  return nullptr;
}

bool IniFile::stampof(Stamp& stamp) const {
  stamp = Stamp{};
  struct stat st {};
  // A missing file is a valid state with its own stamp, so it counts as success with exists false.
  // Other errors return false, with errno left for readdisk's message.
  if (::stat(filename_.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  stamp.exists = true;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::int64_t>(st.st_size);
  stamp.mtimesec = st.st_mtim.tv_sec;
  stamp.mtimensec = st.st_mtim.tv_nsec;
  // The change time catches an edit that leaves size and modification time as they were.
  stamp.ctimesec = st.st_ctim.tv_sec;
  stamp.ctimensec = st.st_ctim.tv_nsec;
  return true;
}

bool IniFile::readdisk(Content& content, Stamp& stamp, std::string& error, filetextform& form) const {
  // The stamp is taken before the bytes are read. If the file changes in between, the stamp is
  // older than the content, and the next read sees a difference and loads the file again.
  if (!stampof(stamp)) {
    error = "Cannot read file \"" + filename_ + "\". " + std::strerror(errno);
    return false;
  }
  std::string bytes;
  if (stamp.exists && !readfilebytes(filename_, bytes, &error)) {
    if (errno != ENOENT) return false;
    stamp = Stamp{};  // gone between the two looks
  }
  const std::string text = decodefiletext(bytes, form);
  if (keepsbytes(form)) {
    // The three bytes of the UTF-8 mark are skipped so that the first raw line matches the first
    // decoded line.
    const std::vector<std::string> own =
        splitlines(std::string_view(bytes).substr(form.bom == filetextform::mark::utf8 ? 3 : 0));
    parse(text, &own, content);
  } else {
    parse(text, nullptr, content);
  }
  if (form.straybytes > 0)
    notice_ = filename_ + ": " + std::to_string(form.straybytes) +
              (form.straybytes == 1 ? " byte that is" : " bytes that are") + " not UTF-8" +
              (form.bom == filetextform::mark::utf8 ? " after its UTF-8 mark" : " in a UTF-8 file") +
              " (first on line " + std::to_string(form.firststrayline) +
              ") read as Windows-1252; a change rewrites only the lines it changes";
  else if (form.windows1252)
    notice_ = filename_ + ": not UTF-8, read as Windows-1252; a change writes the file in UTF-8";
  else
    notice_.clear();
  return true;
}

void IniFile::Reload() {
  // Pending changes are dropped before the read, so they are gone even if it fails. After a
  // failure the content is empty and the stamp is that of a missing file, so a later read of an
  // existing file tries again.
  pending_.clear();
  content_ = Content{};
  stamp_ = Stamp{};
  std::string error;
  Content fresh;
  Stamp stamp;
  filetextform form;
  if (readdisk(fresh, stamp, error, form)) {
    content_ = std::move(fresh);
    stamp_ = stamp;
  }
}

const IniFile::Content& IniFile::current() const {
  Stamp now;
  // A file that cannot be looked at just now keeps what was read last.
  if (!stampof(now) || now == stamp_) return content_;
  Content fresh;
  std::string error;
  filetextform form;
  if (!readdisk(fresh, now, error, form)) return content_;
  // The new content comes from disk and lacks the unsaved changes, so they are replayed in their
  // original order; otherwise readers would stop seeing them.
  for (const auto& c : pending_) apply(fresh, c);
  content_ = std::move(fresh);
  stamp_ = now;
  return content_;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  if (const Line* l = findkey(current(), section, key)) return l->value;
  return std::string(def);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  // A missing key reads as empty text, which does not parse, so missing, empty, malformed and
  // out-of-range values all end at def.
  const std::string v = ReadString(section, key, "");
  std::int32_t n;
  return tryparseint32(v, n) ? n : def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  // Any number other than 0 is true. Words are not numbers, so "yes" gives def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::apply(Content& content, const Change& c) {
  switch (c.kind) {
    case Change::Kind::Write: {
      Section* s = content.findsection(c.section);
      if (!s) {
        content.sections.push_back(Section{c.section, Line{"[" + c.section + "]", {}, {}, {}, false}, {}});
        s = &content.sections.back();
      }
      for (auto& l : s->lines) {
        if (!l.key.empty() && sametext(l.key, c.key)) {
          // An equal value leaves the line alone, with its original spacing and bytes.
          if (l.value == c.value) return;
          // The key keeps the spelling it has in the file: writing "NAME" over "Name=1" gives
          // "Name=2". The line loses its kept bytes, so it is written from the new text.
          l = Line{l.key + "=" + c.value, l.key, c.value, {}, false};
          return;
        }
      }
      // New keys go after the section's last key, before trailing blank lines.
      auto at = s->lines.end();
      while (at != s->lines.begin() && trimmed(std::prev(at)->text).empty()) --at;
      s->lines.insert(at, Line{c.key + "=" + c.value, c.key, c.value, {}, false});
      return;
    }
    case Change::Kind::EraseSection:
      // Removes every section of this name, not just the first, so no second copy comes into view.
      // erase returns the next valid position, which keeps the loop going.
      for (auto it = content.sections.begin(); it != content.sections.end();)
        it = sametext(it->name, c.section) ? content.sections.erase(it) : std::next(it);
      return;
    case Change::Kind::DeleteKey:
      if (Section* s = content.findsection(c.section))
        for (auto it = s->lines.begin(); it != s->lines.end(); ++it)
          if (!it->key.empty() && sametext(it->key, c.key)) {
            s->lines.erase(it);
            // Returns at once because erase has invalidated the loop's iterator.
            return;
          }
      return;
  }
}

bool IniFile::record(Change change) {
  // Applied first, because the next line moves the change away. A failed write keeps it queued,
  // and UpdateFile tries it again with the next change.
  apply(content_, change);
  pending_.push_back(std::move(change));
  return autoflush_ ? UpdateFile() : true;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const std::string s = trimmed(section);
  const std::string k = trimmed(key);
  if (s.empty() || hasbreak(s)) {
    lasterror_ = "Section name \"" + std::string(section) + "\" is empty or holds a line break";
    return false;
  }
  // These keys would not come back from parse as keys: "[" can start a header, ";" and "#" start a
  // comment, and "=" would cut the name short.
  if (k.empty() || hasbreak(k) || k.find('=') != std::string::npos || k[0] == '[' || k[0] == ';' || k[0] == '#') {
    lasterror_ = "Key name \"" + std::string(key) + "\" cannot be stored in [" + s + "]";
    return false;
  }
  if (hasbreak(value)) {
    lasterror_ = "The value of " + k + " in [" + s + "] holds a line break and is not stored";
    return false;
  }
  if (!isvalidutf8(s) || !isvalidutf8(k) || !isvalidutf8(value)) {
    // Named with the stray bytes shown as Windows-1252 characters, so the reason is UTF-8 itself.
    const auto shown = [](std::string_view x) { return utf32to8(utf8to32(x)); };
    lasterror_ = "The section name, key or value of " + shown(k) + " in [" + shown(s) + "] is not UTF-8 and is not stored";
    return false;
  }
  // Unchanged values cost no write. Readers read the first copy of a key held twice, so that
  // is the copy looked at, and the one a write changes.
  if (const Line* l = findkey(current(), s, k); l && l->value == value && pending_.empty()) return true;
  if (!record(Change{Change::Kind::Write, s, k, std::string(value)})) return false;
  // What a reader gets now: the file itself once written, else the pending content.
  const std::string expected = trimmed(value);
  std::string got;
  bool found = false;
  if (autoflush_) {
    // The read-back uses its own Content, so it tests what is on disk and not the memory copy. A
    // failure here comes after the file was replaced, so false does not mean that the file is
    // unchanged.
    Content written;
    Stamp stamp;
    filetextform form;
    std::string error;
    if (!readdisk(written, stamp, error, form)) {
      lasterror_ = "The value of " + k + " in [" + s + "] cannot be read back: " + error;
      return false;
    }
    if (const Line* l = findkey(written, s, k)) found = true, got = l->value;
  } else if (const Line* l = findkey(content_, s, k)) {
    found = true;
    got = l->value;
  }
  if (!found || got != expected) {
    lasterror_ = "The value of " + k + " in [" + s + "] does not read back as written: it reads " +
                 (found ? "\"" + got + "\"" : std::string("as missing"));
    return false;
  }
  return true;
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

void IniFile::ReadSections(StringList& list) const {
  list.Clear();
  for (const auto& s : current().sections) list.Add(s.name);
}

void IniFile::ReadSection(std::string_view section, StringList& list) const {
  list.Clear();
  if (const Section* s = current().findsection(section))
    for (const auto& l : s->lines)
      if (!l.key.empty()) list.Add(l.key);
}

void IniFile::ReadSectionValues(std::string_view section, StringList& list) const {
  list.Clear();
  if (const Section* s = current().findsection(section))
    for (const auto& l : s->lines)
      if (!l.key.empty()) list.Add(l.key + "=" + l.value);
}

bool IniFile::SectionExists(std::string_view section) const { return current().findsection(section) != nullptr; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  if (const Section* s = current().findsection(section))
    for (const auto& l : s->lines)
      if (!l.key.empty() && sametext(l.key, key)) return true;
  return false;
}

bool IniFile::EraseSection(std::string_view section) {
  // Nothing to erase is a success and leaves the file untouched. The check also refreshes the
  // memory copy before record() changes it.
  if (!SectionExists(section)) return true;
  return record(Change{Change::Kind::EraseSection, std::string(section), {}, {}});
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
  if (!ValueExists(section, key)) return true;
  return record(Change{Change::Kind::DeleteKey, std::string(section), std::string(key), {}});
}

bool IniFile::UpdateFile() {
  if (pending_.empty()) return true;
  // The file as it is now, with the pending changes on top: nothing written by someone else
  // since it was read is lost. A file that exists but cannot be read is not replaced.
  Content fresh;
  Stamp stamp;
  filetextform form;
  if (!readdisk(fresh, stamp, lasterror_, form)) return false;
  for (const auto& c : pending_) apply(fresh, c);
  // A file read as UTF-8 gets its untouched lines back as they were, byte for byte; the lines
  // changed or added are UTF-8.
  const bool keep = keepsbytes(form);
  std::string out;
  const auto put = [&](const Line& l) {
    out += keep && l.kept ? l.bytes : l.text;
    // Each line gets CR LF, kept lines included, so a file with LF endings is converted by its
    // first write. A last line without an end gets one too.
    out += "\r\n";
  };
  for (const auto& l : fresh.preamble) put(l);
  for (const auto& s : fresh.sections) {
    put(s.header);
    for (const auto& l : s.lines) put(l);
  }
  // The mark was skipped when the lines were split, so it has to be put back in front.
  if (keep && form.bom == filetextform::mark::utf8) out.insert(0, "\xEF\xBB\xBF");
  if (!keep) out = encodefiletext(out, form);
  // Stored before the write, so that after a failed write readers see the latest disk content with
  // the queued changes on top.
  content_ = std::move(fresh);
  stamp_ = stamp;
  // Links are resolved first because renaming a file onto a link would replace the link and leave
  // its target as it was.
  if (!writefileatomic(resolvesymlinks(filename_), out, &lasterror_)) return false;
  lasterror_.clear();
  pending_.clear();
  // Takes the stamp of the file just written, so that the next read does not mistake this write
  // for an outside change.
  stampof(stamp_);
  return true;
}

}  // namespace platform
