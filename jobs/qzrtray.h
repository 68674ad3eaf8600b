// The tray table: which order occupies which numbered tray (one row per tray id with the
// order key of the job in it). TDBTray keeps the current row as trayrec over the client data
// set the lab data module attaches, and writes of it only what the program changed since the
// object last read or wrote the row (jobs/storeapply.h, storeedit).
//
// Errors (pperr): 3 read, 4 insert, 5 update, 6 not found, 7 first row / past the last row,
// 8 before the first row, 9 delete, 10 no data set, 11 flush, 12 reopening the table. Messages
// go to the log (the last 500 lines).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/qzrtypes.h"
#include "db/writeunit.h"
#include "jobs/storeapply.h"
#include "platform/sqldataset.h"

class QZRDatasetdefn;

struct tdbtrayrec {
  std::string TrayID;
  std::string OrderId;
};

class TDBTray {
 public:
  TDBTray();
  ~TDBTray();  // close; what could not be written goes to the session log
  TDBTray(const TDBTray&) = delete;
  TDBTray& operator=(const TDBTray&) = delete;

  bool pp = true;
  int pperr = 0;
  platform::SqlDataSet* cds = nullptr;
  QZRDatasetdefn* pds = nullptr;
  tdbtrayrec trayrec;
  bool logging = true;
  StringList loglist;
  bool refreshonfind = false;
  int flushcount = 0;
  TDateTime lasttrayreloadtime = 0;

  void setclientdataset(platform::SqlDataSet& pcds, QZRDatasetdefn& pSQLDs);
  void cleardbtray() { trayrec = tdbtrayrec(); }
  // Reads the current row into trayrec; the record as read is kept.
  void readrecord();
  void addrecord();
  void addrecord(StringList& errlist);
  // Writes what the program changed in trayrec since the store handed it or took it into the row
  // of its tray, wherever the list stands (jobs/storeapply.h, storebase::rowof), and nothing
  // else; where the server holds no row of that tray, answered not stored.
  void updaterecord(StringList& errlist);
  // Deletes the row of trayrec's tray, found as updaterecord finds it; none found, nothing is
  // deleted (error 9). After a find, with trayrec not read, added or written since, the row it
  // found goes instead, or none where it found none (storebase::rowof).
  void deleterecord();
  void findrecord(const std::string& keyval);
  void findexactrecord(const std::string& keyval);
  void firstrecord();
  void nextrecord();
  void prevrecord();
  void seterror(int x) {
    pperr = x;
    pp = x == 0;
  }
  void clearerror() { seterror(0); }
  // Applies the pending changes; a rejected or failed apply gives error 11 and false. A change
  // refused for good is cancelled and named in the session log; a passing failure keeps the
  // changes pending (inside a caller's transaction, only while it stands), but a change made at
  // once (atonce: flushcount 0, nothing else held), which is cancelled.
  bool flush(bool atonce = false);
  // Applies every pending change (flushcount 0). False when some could not be written; the
  // changes not written and the reason then go to the session log as well as the log.
  [[nodiscard]] bool close();
  void log(const std::string& s);
  void reporterror(const std::string& s) { log(s); }

  void updatetray(const std::string& traykey, const std::string& orderid, StringList& errlist);
  std::string readtraydata(const std::string& reqkey);
  void cleartray(const std::string& traykey);
  void Emptytable();
  void ReloadActiveTrays();
  void Altertable();
  // Rebuilds the table from the orders in progress (the data module's objects).
  void Recreate();

 private:
  // A move of the list's rows; where it raises (its rows owed a read again, say), the error
  // failure, the reason in the log.
  void moved(int failure, const std::function<void()>& move);
  // The session log line of n changes that are not written (and the reason).
  // Names the changes not written: those given, else every change since the last flush.
  void lognotwritten(int n, const std::vector<std::string>* which = nullptr);
  // The changes made since the last flush that left nothing pending, for the session log.
  StringList unflushed_;
  // What the object last handed or took of its trays.
  storebase base_{[this](const std::string& s) { reporterror(s); }};
};
