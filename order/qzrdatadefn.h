// The order-and-session object: the one object through which the library works on an order
// and on the session of the user who enters it. The program has one instance, made by
// createglobalqzrdata and reached through getcurrentdatadefn.
//
// Held so far: the shared message texts of the user's language (UserLangMess), the language
// code of the user, and the session log (an in-memory list of at most 500 lines and a file in
// the logs folder named after the day of the month).
#pragma once

#include <memory>
#include <string>

#include "base/langfile.h"
#include "base/qzrtypes.h"

class tQZRDatadefn {
 public:
  static constexpr int MaxLogLines = 500;

  // Runs init once.
  tQZRDatadefn();
  // Saves the language records in write mode and frees what the object owns.
  ~tQZRDatadefn();
  tQZRDatadefn(const tQZRDatadefn&) = delete;
  tQZRDatadefn& operator=(const tQZRDatadefn&) = delete;

  // Sets the object up; does nothing once construction has run it. Sets langwritemode from
  // the "LANG" switch and reads the "Shared" messages of the default language from the data
  // folder's language files.
  void init();

  bool testingmode = false;
  std::unique_ptr<langmessdefn> UserLangMess;  // messages of the screen "Shared"
  std::string Userlang;                        // the user's language code
  std::string versionstr;
  std::unique_ptr<StringList> QZRLoglist;      // the in-memory session log, oldest first
  bool initrun = false;
  bool reportmode = false;
  // Folder of the session and print logs: the "logs" folder of the data folder, set by
  // createglobalqzrdata.
  std::string logfolder;

  // The translation of s among the shared messages; s itself when there is none. In write
  // mode s is recorded as a text still to be translated.
  std::string getmess(const std::string& s);
  // Stores newmess as the translation of s and saves the language file at once.
  void setmess(const std::string& s, const std::string& newmess);

  // One line with the date, the time and the process id, to the in-memory log and to the
  // day's session log file (a file named after the process when that one cannot be opened).
  void addsessionlog(const std::string& messagestr);
  // The lines, each with the date and time, to the in-memory log and the session log file.
  void addsessionloglist(const StringList& messagelist);
  // The same to the day's print log file.
  void addprintloglist(const StringList& messagelist);
  // The file names of the day, without folder: the day of the month as two digits followed by
  // "VantorraServer.log" or "Printing.log".
  static std::string sessionlogname();
  static std::string printlogname();

 private:
  void addloglist(const StringList& messagelist, const std::string& filename);
  void trimlog();
};

// The program's one order-and-session object; null until createglobalqzrdata runs.
extern tQZRDatadefn* globalqzrdata;
// Makes the program's object (once) and sets its logs folder.
void createglobalqzrdata();
// Frees the program's object at the end of the run.
void freeglobalqzrdata();
// The program's object, or null before createglobalqzrdata.
tQZRDatadefn* getcurrentdatadefn();
// addsessionlog on the program's object; nothing when there is none. Never raises.
void addcurrentsessionlog(const std::string& s);
