// Catalogue data files on disk: finding the current numbered version of a kind in one folder,
// the hash side file names, and reading a data file's lines in one pass.
//
// A kind's files are those named B or starting with "B." (letter case ignored): a numeric
// extension is a version (B alone is version 0), and the highest number is the current file;
// a folder keeps its ten highest versions, older ones are deleted during the search. Without
// a numbered version the other form (B with the kind's extension, such as "CSV") is used, and
// without that the kind's base file, which is created holding only the header where creating
// is allowed.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/qzrtypes.h"

struct tcatalogkind {
  std::string base;       // B, e.g. "Lenses"
  std::string otherext;   // extension of the other form without the dot ("CSV"), or empty
  std::string basefile;   // base file name ("Lenses.data"), or empty when the kind has none
  std::function<std::string()> header;  // the header line written into a new base file
  std::string hashmask;   // mask of the kind's hash side files ("Lenseshash.*"), or empty
};

// The full path of the current file of the kind in the folder, or empty. allowcreate lets a
// missing base file be created (with the header line only); a base file that cannot be written
// still becomes the result. For kinds with a hash mask, hashname receives the side file name of
// the result, and the folder's side files of other versions are deleted.
std::string findcurrentinfolder(const std::string& folder, const tcatalogkind& kind,
                                bool allowcreate, std::string* hashname = nullptr);

// The data file name with "hash" inserted before its last "." (the folder part is kept); a
// name without "." is returned unchanged.
std::string FindHashFilename(const std::string& aDataFilename);

// The file's last write time as a date-time (local time), 0 when it does not exist.
double catalogfiledate(const std::string& path);
// Two names equal ignoring the case of ASCII letters (catalogue codes and file names; cheaper
// than the Unicode comparison on the lookup path).
bool sameascii(std::string_view a, std::string_view b);
// True when the file exists and its last write time is strictly earlier than the other's.
bool fileolderthan(const std::string& path, const std::string& other);
bool catalogfileexists(const std::string& path);

// Reads the file's lines into the list (cleared first): UTF-8, or Windows-1252 for a file that
// is not valid UTF-8; CR LF, LF or CR; a UTF-8 byte-order mark is dropped. dropempty leaves
// out empty lines. False, with the list empty, when the file cannot be read (also when it is
// missing).
[[nodiscard]] bool readcataloglines(const std::string& path, StringList& list, bool dropempty);

// The delimiter an index build over the lines uses: from the header line, "," when the
// locale list separator is found there, else its first tab, "," or ";".
char indexdelimiter(const StringList& lines);
