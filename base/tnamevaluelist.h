// The library's keyed text store: names mapped to text values with a few update policies.
// Used wherever a file of name=value lines, a two-column CSV or a set of counters is held in
// memory and looked up by name.
//
// Names are compared exactly (case-sensitive) unless upcasename is set. The map's iteration
// order is its own, not the order of insertion: callers that need an order set sortexport.
//
// The owner creates the list with the constructor (optionally importing a list of name=value
// lines) and frees it by destroying it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "base/qzrtypes.h"

class tnamevaluelist {
 public:
  // Creates the empty list with the defaults below; with alist, importlist of it.
  tnamevaluelist() = default;
  explicit tnamevaluelist(const StringList* alist);
  explicit tnamevaluelist(const StringList& alist) : tnamevaluelist(&alist) {}

  std::unordered_map<std::string, std::string> dict;  // the names and their values
  bool allowupdate = false;  // setnamevalue may change the value of a held name
  bool allowlater = false;   // an update only replaces a value by one that sorts after it
  bool sortexport = true;    // lists produced by the export operations are sorted
  bool saveaslist = false;   // an update appends the new value to the held one as a list
  std::uint8_t updstatus = 0;  // last set/update/add: 0 nothing changed, 1 added, 2 changed
  bool upcasename = false;     // names are upper-cased before they are stored or looked up
  bool upcasevalues = false;   // values read by importlist are upper-cased
  std::string fileloaded;      // the file or address last given to loadfromfile
  char listdelim = '\0';       // delimiter of saveaslist; set to ";" by every update
  std::string Notpresentcode;  // what getvalue gives for a name that is not held

  // The value of the name (trimmed, then upper-cased with upcasename), or Notpresentcode.
  std::string getvalue(const std::string& aname) const;
  // The value split on ";" into alist (cleared first); alist's count.
  int getvaluelist(const std::string& aname, StringList& alist);

  // Adds the name (true, updstatus 1) or, for a held name, applies the update policy and
  // returns false (updstatus 2 when the value changed, else 0).
  bool setnamevalue(const std::string& aname, const std::string& avalue);
  // As setnamevalue, but a held name is updated whether or not allowupdate is set.
  bool updatenamevalue(const std::string& aname, const std::string& avalue);
  // Counters kept as decimal text: a held value (a non-number counts as 0) gets toadd added
  // (false, updstatus 2); a new name starts at toadd (true, updstatus 1). A sum beyond the
  // 32-bit range stops at its nearest limit.
  bool addnamevalue(const std::string& aname, int toadd);
  bool removename(const std::string& aname);  // always true
  bool namepresent(const std::string& aname) const;

  // alist cleared, then one line name=value per entry; sorted when sortexport is set.
  // Nothing happens without a list.
  void exportlist(StringList* alist) const;
  void exportlist(StringList& alist) const { exportlist(&alist); }
  // Replaces the content by the lines' names and values (split at namevaluesep, the value
  // trimmed); the first occurrence of a name wins. fileloaded is kept.
  void importlist(const StringList* alist);
  void importlist(const StringList& alist) { importlist(&alist); }
  // importlist with the separator detected from the list's first line (tab, "," or ";",
  // else the locale's list separator).
  void importcsvlist(const StringList* alist);
  void importcsvlist(const StringList& alist) { importcsvlist(&alist); }
  // Adds the names (or values) to alist, cleared first when aClear is set; then the whole
  // of alist is sorted when sortexport is set.
  void exportnames(StringList& alist, bool aClear) const;
  void exportvalues(StringList& alist, bool aClear) const;

  // exportlist written to the file aname.
  void savetofile(const std::string& aname) const;
  // exportlist written as name, the locale's list separator and value (not quoted).
  void savetocsv(const std::string& aname) const;
  // Reads the file (or downloads an address starting with "http") and imports it; does
  // nothing when aname is the name last loaded. A missing file leaves the list empty.
  void loadfromfile(const std::string& aname);

  void clear();  // empties the map and forgets fileloaded
  int count() const { return static_cast<int>(dict.size()); }

 private:
  std::string normalname(const std::string& aname) const;
  bool update(const std::string& aname, const std::string& avalue, bool mayupdate);
};
