// INI files with Windows INI semantics: section and key names compared without case,
// sections and keys kept in file order, values stored as the raw text given, comments and
// blank lines kept. Reads CR LF or LF and a UTF-8 byte-order mark; writes UTF-8 with CR LF.
//
// With autoflush (the default) every change is written to the file at once, as a profile
// file behaves; without it changes stay in memory until UpdateFile.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "stringlist.h"

namespace platform {

class IniFile {
 public:
  explicit IniFile(std::string filename, bool autoflush = true);

  const std::string& FileName() const { return filename_; }

  // Values are read with surrounding blanks removed; a missing key gives the default.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  // Writers return false when the change could not be written to the file (LastError tells
  // why); the change is kept in memory either way. A section name holding CR, LF, "[" or "]"
  // and a value holding CR or LF are refused (false, nothing changed).
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, int value);
  bool WriteBool(std::string_view section, std::string_view key, bool value);

  void ReadSections(StringList& list) const;                           // section names
  void ReadSection(std::string_view section, StringList& list) const;  // key names
  void ReadSectionValues(std::string_view section, StringList& list) const;  // key=value
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  bool EraseSection(std::string_view section);
  bool DeleteKey(std::string_view section, std::string_view key);

  // Writes the file when anything changed since it was read or last written.
  bool UpdateFile();
  // Reads the file again, dropping changes not yet written.
  void Reload();

  const std::string& LastError() const { return lasterror_; }

 private:
  struct Line {
    std::string text;  // the raw line, as read or as built
    std::string key;   // empty for comments, blank lines and section headers
    std::string value;
  };
  struct Section {
    std::string name;
    std::string header;  // raw header line
    std::vector<Line> lines;
  };

  Section* findsection(std::string_view name);
  const Section* findsection(std::string_view name) const;
  bool changed();

  std::string filename_;
  bool autoflush_;
  bool dirty_ = false;
  std::vector<Line> preamble_;  // lines before the first section
  std::vector<Section> sections_;
  std::string lasterror_;
};

}  // namespace platform
