#include "inifile.h"

#include <sys/stat.h>

#include "numparse.h"
#include "textcodec.h"

namespace platform {

IniFile::IniFile(std::string filename, bool autoflush)
    : filename_(std::move(filename)), autoflush_(autoflush) {
  Reload();
}

void IniFile::Reload() {
  preamble_.clear();
  sections_.clear();
  dirty_ = false;
  std::string bytes;
  if (!readfilebytes(filename_, bytes)) return;  // a missing file reads as empty
  StringList lines;
  lines.SetText(decodefiletext(bytes));
  for (const auto& raw : lines) {
    const std::string t = trimmed(raw);
    if (t.size() >= 2 && t.front() == '[') {
      const auto close = t.find(']');
      if (close != std::string::npos) {
        sections_.push_back(Section{trimmed(std::string_view(t).substr(1, close - 1)), raw, {}});
        continue;
      }
    }
    Line line{raw, {}, {}};
    if (!t.empty() && t[0] != ';' && t[0] != '#') {
      const auto eq = t.find('=');
      if (eq != std::string::npos && eq > 0) {
        line.key = trimmed(std::string_view(t).substr(0, eq));
        line.value = trimmed(std::string_view(t).substr(eq + 1));
      }
    }
    (sections_.empty() ? preamble_ : sections_.back().lines).push_back(std::move(line));
  }
}

IniFile::Section* IniFile::findsection(std::string_view name) {
  for (auto& s : sections_)
    if (sametext(s.name, name)) return &s;
  return nullptr;
}

const IniFile::Section* IniFile::findsection(std::string_view name) const {
  for (const auto& s : sections_)
    if (sametext(s.name, name)) return &s;
  return nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  if (const Section* s = findsection(section))
    for (const auto& l : s->lines)
      if (!l.key.empty() && sametext(l.key, key)) return l.value;
  return std::string(def);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  const std::string v = ReadString(section, key, "");
  std::int32_t n;
  return tryparseint32(v, n) ? n : def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::changed() {
  dirty_ = true;
  return autoflush_ ? UpdateFile() : true;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // One name or value never opens another line or section.
  if (section.find_first_of("\r\n[]") != std::string_view::npos || value.find_first_of("\r\n") != std::string_view::npos) {
    lasterror_ = "A section name holding a line break or bracket, or a value holding a line break, is not stored";
    return false;
  }
  Section* s = findsection(section);
  if (!s) {
    sections_.push_back(Section{std::string(section), "[" + std::string(section) + "]", {}});
    s = &sections_.back();
  }
  std::string text = std::string(key) + "=" + std::string(value);
  for (auto& l : s->lines) {
    if (!l.key.empty() && sametext(l.key, key)) {
      if (l.value == value) return true;
      l.text = std::string(l.key) + "=" + std::string(value);
      l.value = std::string(value);
      return changed();
    }
  }
  // New keys go after the section's last key, before trailing blank lines.
  auto at = s->lines.end();
  while (at != s->lines.begin() && trimmed(std::prev(at)->text).empty()) --at;
  s->lines.insert(at, Line{std::move(text), std::string(key), std::string(value)});
  return changed();
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

void IniFile::ReadSections(StringList& list) const {
  list.Clear();
  for (const auto& s : sections_) list.Add(s.name);
}

void IniFile::ReadSection(std::string_view section, StringList& list) const {
  list.Clear();
  if (const Section* s = findsection(section))
    for (const auto& l : s->lines)
      if (!l.key.empty()) list.Add(l.key);
}

void IniFile::ReadSectionValues(std::string_view section, StringList& list) const {
  list.Clear();
  if (const Section* s = findsection(section))
    for (const auto& l : s->lines)
      if (!l.key.empty()) list.Add(l.key + "=" + l.value);
}

bool IniFile::SectionExists(std::string_view section) const { return findsection(section) != nullptr; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  if (const Section* s = findsection(section))
    for (const auto& l : s->lines)
      if (!l.key.empty() && sametext(l.key, key)) return true;
  return false;
}

bool IniFile::EraseSection(std::string_view section) {
  bool found = false;
  for (auto it = sections_.begin(); it != sections_.end();) {
    if (sametext(it->name, section)) {
      it = sections_.erase(it);
      found = true;
    } else {
      ++it;
    }
  }
  return found ? changed() : true;
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
  Section* s = findsection(section);
  if (!s) return true;
  for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
    if (!it->key.empty() && sametext(it->key, key)) {
      s->lines.erase(it);
      return changed();
    }
  }
  return true;
}

bool IniFile::UpdateFile() {
  if (!dirty_) return true;
  std::string out;
  for (const auto& l : preamble_) out += l.text + "\r\n";
  for (const auto& s : sections_) {
    out += s.header + "\r\n";
    for (const auto& l : s.lines) out += l.text + "\r\n";
  }
  if (!writefileatomic(filename_, out, &lasterror_)) return false;
  lasterror_.clear();
  dirty_ = false;
  return true;
}

}  // namespace platform
