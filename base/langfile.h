// Translation of the library's screens and messages through plain text files, one per screen
// and language, in the folder "lang_files".
//
// A language file is named by the language code ("Default" when none is given), "_", the
// screen name and ".lang". It is UTF-8 text written with a byte-order mark, one record per line
// in ascending order ignoring case: the record's name (its kind, "_" and a component name or
// message key), "=" and the text. Names are compared ignoring case. In the texts of memos, list
// boxes, radio-group items and list-view columns a bar "|" stands for a line break.
//
// langfiledefn holds the records of one file; langmessdefn is what the rest of the library
// uses: made for one screen and language, it looks messages up by their own text and, in write
// mode, collects the texts of a screen and the messages without a record, for a translator to
// fill in.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/qzrtypes.h"

// A screen as the language records see it: its components in component order, each with
// the record kinds its class has (rows of langkinds). The window toolkit implements it.
class langscreen {
 public:
  virtual ~langscreen() = default;
  virtual int componentcount() const = 0;
  virtual std::string componentname(int index) const = 0;
  virtual std::vector<std::string> componentkinds(int index) const = 0;
  // The text a record of the kind holds for the component, line breaks written as "|".
  virtual std::string readtext(int index, const std::string& kind) const = 0;
  // Sets the component's text of the kind from a record text ("|" for line breaks).
  virtual void writetext(int index, const std::string& kind, const std::string& text) = 0;
  // List views: their column captions.
  virtual int columncount(int index) const = 0;
  virtual std::string columncaption(int index, int column) const = 0;
  virtual void setcolumncaption(int index, int column, const std::string& caption) = 0;
};

// One kind of record: whether makelangrecords writes it and loadlangrecords applies it.
struct langkind {
  const char* kind;
  bool written;
  bool applied;
};
// label, edit, button, tabs, group, panel, radio, radio-items, radio-button, check, combo,
// memo, listbox, listview, form.
extern const std::vector<langkind> langkinds;
const langkind* findlangkind(const std::string& kind);

class langfiledefn {
 public:
  // The folder is foldername with a trailing separator followed by "lang_files"; it is
  // created (with missing parents) when foldername is not empty.
  explicit langfiledefn(const std::string& foldername);
  ~langfiledefn();
  langfiledefn(const langfiledefn&) = delete;
  langfiledefn& operator=(const langfiledefn&) = delete;

  StringList langrecords;     // sorted, duplicate lines ignored, names compared ignoring case
  std::string langfilename;   // the file last named
  std::string langfoldername;

  // The name of the file of a screen and language.
  std::string filenamefor(const std::string& pscreenname, const std::string& plangcode) const;
  // Names the file and loads its records; a missing file leaves no records. A file that is not
  // UTF-8 is read as Windows-1252 and rewritten in place as UTF-8.
  void readlangfile(const std::string& pscreenname, const std::string& plangcode);
  // True and textstr set to the value of the record componenttype_name; false, textstr
  // untouched, when there is none.
  bool readrecord(const std::string& componenttype, const std::string& name, std::string& textstr) const;
  // Stores the record componenttype_name with textstr, replacing one of that name; an empty
  // text or one beginning with "{" is never stored.
  void writerecord(const std::string& componenttype, const std::string& name, const std::string& textstr);
  // Sorts the records and writes them to langfilename. False when the file could not be
  // written; the reason goes to the session log.
  bool savefile();
  // Write mode: loads the file and adds a record for every text of the screen that has none
  // yet (existing translations are kept), then saves it.
  void makelangrecords(const std::string& pscreenname, const std::string& plangcode, langscreen* c);
  // Read mode: loads the file and sets the screen's texts from its records.
  void loadlangrecords(const std::string& pscreenname, const std::string& plangcode, langscreen* c);
  // Fills t (when given) with the names of the ".lang" files of the folder.
  void findlangfiles(StringList* t, const std::string& foldername);
};

class langmessdefn {
 public:
  // componentname: the name of the component the screen belongs to ("" when none); it is
  // registered in langformnames under the form name the first time it is seen. The language
  // file is not read here: call langrec->readlangfile with the same screen name and language
  // code before the first lookup.
  langmessdefn(const std::string& componentname, const std::string& foldername,
               const std::string& formname, const std::string& langcode, bool writemode);
  // In write mode saves the records.
  ~langmessdefn();
  langmessdefn(const langmessdefn&) = delete;
  langmessdefn& operator=(const langmessdefn&) = delete;

  std::unique_ptr<langfiledefn> langrec;
  std::string aformname;
  std::string alangcode;  // "Default" when none was given
  bool areadmode;

  // The key of a message (its record is "message_" and the key): the text trimmed, without
  // "&", and with every blank, "=", ":", double quote, "'", "\" and "/" made "_".
  static std::string messagekey(const std::string& s);
  // Read mode: s becomes its translation when there is one. Write mode: s stays, and a record
  // holding s is written when there is none.
  void findmessage(std::string& s);
  // s := defmess up to its first "|", translated by findmessage.
  void readmessage(std::string& s, const std::string& defmess);
  // Stores newmessage as the translation of s (saved by the destructor or langrec->savefile).
  void writemessage(const std::string& s, const std::string& newmessage);
  // Read mode: the screen's texts from the records; write mode: the records from the screen.
  void doscreenparse(langscreen* c);
};

// component-name=screen-name pairs, sorted.
extern StringList langformnames;
// The language code most callers pass to langmessdefn; empty means "Default".
extern std::string currentlangcode;
// The write mode callers pass to langmessdefn: set from the "LANG" switch by the order object.
extern bool langwritemode;
