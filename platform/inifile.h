// INI files with Windows INI semantics: section and key names compared without case,
// sections and keys kept in file order, values stored as the raw text given, comments and
// blank lines kept. Reads CR LF or LF and a byte-order mark; writes CR LF lines in the form the
// file was read in: a file with a UTF-8 mark keeps it (a UTF-16 one stays UTF-16), any other
// file is written in UTF-8 (one read as Windows-1252 too). A file read as UTF-8 (with a mark,
// or without one when it holds UTF-8 characters) reads its bytes that are not UTF-8 as
// Windows-1252 characters on every read, names them in Notice(), and a write changes only the
// lines it writes: every other line keeps its bytes.
//
// The file stays the master copy, as a profile file is: a read first looks whether the file
// changed on disk (another program or a hand edit) and reads it again when it did, and a
// write reads the current file, changes only the keys it names and replaces the file
// through a temporary file and a rename. Keys and sections added to the file by someone
// else are kept. A file name that is a symbolic link is written through to its target.
//
// A key held twice in a section reads as its first copy, and a write changes that copy.
//
// With autoflush (the default) every change is written at once; without it changes stay
// pending in memory (reads see them) until UpdateFile, which applies them to the current file.
//
// Names and values are single lines: a value holding CR or LF, a key that is empty or holds
// "=", CR or LF, and a section name that is empty or holds CR or LF are refused (the writer
// returns false), so one value can never add keys or sections. A name or value that is not
// UTF-8 is refused too, so what is written reads back as written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stringlist.h"
#include "textcodec.h"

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

  // Writers return false when the change was refused or could not be written to the file
  // (LastError tells why), and a write returns true only when the value then reads back from
  // the file (from memory without autoflush) as written, blanks around it aside. A change that was not refused stays pending in memory when the
  // file could not be written, and goes with the next write that succeeds. A section name
  // that is empty or holds CR or LF, a bad key and a value holding CR or LF are refused
  // (false, nothing changed). A section name may hold "]" (folder paths do).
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

  // Applies the pending changes to the current file and writes it; true when nothing is pending.
  bool UpdateFile();
  // Reads the file again, dropping changes not yet written.
  void Reload();

  const std::string& LastError() const { return lasterror_; }
  // What the last read of the file found in its bytes that the program's reader should name:
  // bytes that are not UTF-8 in a file read as UTF-8, or a whole file read as Windows-1252;
  // empty otherwise.
  const std::string& Notice() const { return notice_; }

 private:
  struct Line {
    std::string text;  // the raw line, as read (in UTF-8) or as built
    std::string key;   // empty for comments, blank lines and section headers
    std::string value;
    // The line's bytes in the file, kept while the line is unchanged in a file read as UTF-8:
    // they are written back as they were.
    std::string bytes;
    bool kept = false;
  };
  struct Section {
    std::string name;
    Line header;  // raw header line
    std::vector<Line> lines;
  };
  struct Content {
    std::vector<Line> preamble;  // lines before the first section
    std::vector<Section> sections;
    Section* findsection(std::string_view name);
    const Section* findsection(std::string_view name) const;
  };
  struct Change {
    enum class Kind { Write, EraseSection, DeleteKey } kind;
    std::string section, key, value;
  };
  // What identifies one version of the file on disk.
  struct Stamp {
    bool exists = false;
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, mtimesec = 0, mtimensec = 0, ctimesec = 0, ctimensec = 0;
    bool operator==(const Stamp&) const = default;
  };

  const Content& current() const;
  bool record(Change change);
  static void apply(Content& content, const Change& change);
  // Lines of the file's text; bytes, when given, are the file's own lines (as many), kept with
  // them.
  static void parse(const std::string& text, const std::vector<std::string>* bytes, Content& content);
  static const Line* findkey(const Content& content, std::string_view section, std::string_view key);
  // The file's content and stamp; false (error set) when the file exists but cannot be read.
  bool readdisk(Content& content, Stamp& stamp, std::string& error, filetextform& form) const;
  bool stampof(Stamp& stamp) const;

  std::string filename_;
  bool autoflush_;
  std::vector<Change> pending_;
  mutable Content content_;
  mutable Stamp stamp_;
  std::string lasterror_;
  mutable std::string notice_;
};

// The file a path finally names, following symbolic links (the path itself when it is none).
std::string resolvesymlinks(const std::string& path);

}  // namespace platform
