/*
 * Reads and writes a configuration source one value at a time, the letter given to open choosing
 * between an INI file and a text file. For an INI file the caller first puts the section and then
 * the key into keylist; for a text file each readdata uses up one line. close gives up keylist as
 * well, and open or indexadd makes it again.
 */
#include "db/dbjar.h"
#include "base/caughtexception.h"

tdbjar::tdbjar() : keylist(std::make_unique<StringList>()) {}

tdbjar::~tdbjar() {
  // A jar closed earlier carries '-' and is not closed twice. An exception must not leave a
  // destructor, so a failing close is only logged.
  if (fjarsourcetype != '-') {
    try {
      close();
    } catch (...) {
      logcaughtexception("Closing data jar");
    }
  }
}

void tdbjar::open(char Ajartype, const std::string& fname) {
  fjarsourcetype = Ajartype;
  fJarfilename = fname;
  if (!keylist) keylist = std::make_unique<StringList>();
  if (Ajartype == 'A') {
    jarini = std::make_unique<platform::IniFile>(fname);
  } else if (Ajartype == 'B') {
    openforread(jartext, fname);
    // open does not test the result of opening the text file; the status is kept here for the
    // caller to look at.
    jariostatus = lastioresult;
  }
}

void tdbjar::close() {
  if (fjarsourcetype == 'A' && jarini) {
    jarini->UpdateFile();
    jarini.reset();
  } else if (fjarsourcetype == 'B') {
    closetextfile(jartext);
  }
  fjarsourcetype = '-';
  keylist.reset();
}

void tdbjar::indexclear() {
  if (keylist) keylist->Clear();
}

void tdbjar::indexadd(const std::string& s) {
  if (!keylist) keylist = std::make_unique<StringList>();
  keylist->Add(s);
}

// Leaves exactly one line, the section. Until indexadd brings the key as a second line, readdata
// answers with its default and writedata does nothing.
void tdbjar::indexset(const std::string& s) {
  indexclear();
  indexadd(s);
}

std::string tdbjar::readdata(const std::string& defvalue) {
  std::string result = defvalue;
  try {
    if (fjarsourcetype == 'A') {
      if (jarini && keylist && keylist->Count() >= 2)
        result = jarini->ReadString((*keylist)[0], (*keylist)[1], defvalue);
    } else if (fjarsourcetype == 'B') {
      std::string line;
      jariostatus = jartext.readln(line);
      // The line is taken only when its read succeeded, so a read that reports a status other than
      // 0 gives defvalue.
      if (jariostatus == 0) result = line;
    }
  } catch (...) {
    result = defvalue;
    logcaughtexception("Reading data jar");
  }
  return result;
}

void tdbjar::readsection(const std::string& keyval, StringList& alist) {
  if (fjarsourcetype != 'A' || !jarini) return;
  alist.Clear();
  jarini->ReadSectionValues(keyval, alist);
}

void tdbjar::writedata(const std::string& avalue) {
  if (fjarsourcetype != 'A' || !jarini || !keylist || keylist->Count() < 2) return;
  if (!jarini->WriteString((*keylist)[0], (*keylist)[1], avalue))
    throw EIniFileException("Unable to write to " + fJarfilename + ": " + jarini->LastError());
}

void tdbjar::deletesection(const std::string& keyval) {
  if (fjarsourcetype != 'A' || !jarini) return;
  // A false result with an empty error text is let pass; only a false result with a message
  // raises.
  if (!jarini->EraseSection(keyval) && !jarini->LastError().empty())
    throw EIniFileException("Unable to write to " + fJarfilename + ": " + jarini->LastError());
}

bool tdbjar::movefirst() {
  if (fjarsourcetype != 'B') return false;
  // The rewind closes the file, assigns the name kept by open and opens it again, so it also works
  // after reading has reached the end.
  jartext.close();
  jartext.assign(fJarfilename);
  jariostatus = jartext.reset();
  if (jariostatus != 0)
    throw FileOpenError("I/O error " + std::to_string(jariostatus) + " reading " + fJarfilename,
                        jariostatus);
  return true;
}

bool tdbjar::endoffile() {
  if (fjarsourcetype != 'B') return false;
  if (!jartext.isopen())
    throw FileOpenError("I/O error " + std::to_string(ioFileNotOpen) + " reading " + fJarfilename,
                        ioFileNotOpen);
  return jartext.eof();
}
