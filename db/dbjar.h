// The library's reader of configuration files: the keys of an INI file (source type "A") or
// the lines of a text file (source type "B"). The lab configuration's DATABASE and CONNECTION
// sections are read through it, as are the INI and line files of the catalogue, order and
// supplier formats.
//
// INI files: section and key names without regard to case, file order kept, text written as
// UTF-8 and read as UTF-8 or, failing that, as Windows-1252 (platform/inifile.h). Text files:
// one line per readdata, CR LF or LF, read the same way (base/qzrfiles.h).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "base/qzrfiles.h"
#include "base/qzrtypes.h"
#include "platform/inifile.h"

// A change to an INI file could not be written.
class EIniFileException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class tdbjar {
 public:
  tdbjar();
  ~tdbjar();
  tdbjar(const tdbjar&) = delete;
  tdbjar& operator=(const tdbjar&) = delete;

  char jarsourcetype() const { return fjarsourcetype; }  // '-' nothing, 'A' INI, 'B' text
  void Setjarsourcetype(char value) { fjarsourcetype = value; }
  const std::string& jarfilename() const { return fJarfilename; }

  std::unique_ptr<StringList> keylist;  // line 0 the INI section, line 1 the key
  std::unique_ptr<platform::IniFile> jarini;
  TextFile jartext;
  int jariostatus = 0;  // IO result of the last type "B" read or rewind

  void open(char Ajartype, const std::string& fname);
  void close();
  void indexclear();
  void indexadd(const std::string& s);
  void indexset(const std::string& s);
  // Type "A": the value of key line 1 in section line 0 (defvalue when missing or with fewer
  // than two key lines). Type "B": the current line, then the next. Never raises.
  std::string readdata(const std::string& defvalue);
  // Type "A": one name=value line per key of the section, in file order.
  void readsection(const std::string& keyval, StringList& alist);
  // Type "A" with two key lines: writes the value. Raises EIniFileException when the file
  // cannot be written.
  void writedata(const std::string& avalue);
  void deletesection(const std::string& keyval);
  // Type "B": rewinds to the first line (true). Raises FileOpenError when the file cannot be
  // read. False for other types.
  bool movefirst();
  // Type "B": at the end of the file. Raises FileOpenError when the file was not opened.
  bool endoffile();
  bool movenext() { return fjarsourcetype == 'B'; }

 private:
  char fjarsourcetype = '-';
  std::string fJarfilename;
};
