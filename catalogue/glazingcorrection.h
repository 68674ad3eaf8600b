// Glazing corrections: per identifier (a one-letter identifier kind and an identifier) one
// correction in hundredths of a millimetre for each of four frame kinds, kept in the text file
// "Glazing_corrections.txt" with ten numbered backups.
//
// A correction line is the key (the kind, or "*" for none, followed by the identifier) and the
// four corrections with two decimals, joined with ":". The file's first line is a header.
#pragma once

#include <string>

#include "base/qzrtypes.h"
#include "catalogue/hashedlist.h"

struct Glazingcorrectionline {
  std::string idtype;  // one character naming the kind of identifier
  std::string id;
  int plastic = 0, metal = 0, rimless = 0, supra = 0;

  void clear();
  std::string key() const;
  std::string encode() const;
  void decode(const std::string& s);
  // The correction for an OMA frame type (1 plastic, 2 metal, 3 rimless when the edge type is
  // 2, else supra); 0 for any other frame type.
  int findcorrection(const std::string& ftypstr, const std::string& etypstr) const;
};

class tGlazingcorrection {
 public:
  Glazingcorrectionline d;  // the line last read
  StringList gdatalist;     // the file's lines, header first
  thashedlist ghashlist;    // key=line number of each correction line
  int readnum = -1;         // line number of the last read, -1 when not found

  // The header line a new file starts with.
  static const char* const headerline;

  // "Glazing_corrections.txt" in the data folder (in the local folder under a debugger).
  static std::string glazingcorrectionfilename();
  // Reads the file (a missing file gives an empty list) and indexes its lines. Of a key that
  // stands on several lines of a hand-edited file the first line counts.
  void load(const std::string& filename);
  // Looks the key up: true with d and readnum set, or false with d cleared and readnum -1.
  bool read(const std::string& aidtype, const std::string& aid, std::string& res);
  // Replaces the line of g's key, or appends it (after a header line when the list is empty).
  void update(const Glazingcorrectionline& g);
  // Moves the backups up one number (backup 10 dropped), copies the current file to backup 1
  // and writes the lines through a temporary file. False when the file could not be written.
  [[nodiscard]] bool save(const std::string& filename);
};
