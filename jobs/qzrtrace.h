// The trace table object: the frame traces of orders as base64 text in the table `trace`,
// found by the order key. An order may hold several traces (each row has its own number,
// `TraceId`); whoever asks for the order's trace gets the newest. It writes the trace of an order (new or amended), reads one order's
// trace, and selects the traces of a job-number range, of those written since a day, or of a
// list of orders or job numbers (lists always through a temporary key table). A change writes
// only the columns the program changed since the object last read or wrote the row
// (jobs/storeapply.h, storeedit).
//
// Never raises: each operation leaves pp/pperr (3 read, 4 insert, 5 update, 6 not found, 7 past
// the last row, 8 before the first row, 9 delete, 10 no data set, 11 flush); messages go to the
// object's log of the last 500 lines. Changes that can no longer be written (at close, or
// discarded after a failed apply) are named with their order keys in the session log.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/jobnumber.h"
#include "base/qzrtypes.h"
#include "db/qzrdataset.h"
#include "db/writeunit.h"
#include "jobs/storeapply.h"
#include "platform/sqldataset.h"
#include "tables/tabledesc.h"

class tomafileobj;
class tMysqlJardatabase;

struct tdbtracerec {
  std::string OrderId;
  jobnumber Jobnum = 0;
  std::string Added;  // column Updated
  std::string Tracedata;
  void clear() { *this = tdbtracerec{}; }
};

// The columns of `trace`, in order.
const zytablelayout& tracecolumns();

// Brings a `trace` table keyed by the order key to the current key (the row number TraceId,
// the order key indexed), keeping its rows; nothing when it has the row number already. False
// with the reason in error when the table is missing or the change was refused, or while a
// transaction of the program's stands on the connection (the change would commit it): then
// nothing is sent, and a later call outside the transaction upgrades.
[[nodiscard]] bool upgradetracekey(platform::SqlConnection& c, const std::string& table, std::string& error);

class TDBTrace {
 public:
  static constexpr int Maxloglines = 500;

  TDBTrace();   // init
  ~TDBTrace();  // done
  TDBTrace(const TDBTrace&) = delete;
  TDBTrace& operator=(const TDBTrace&) = delete;

  bool pp = true;
  int pperr = 0;
  platform::SqlDataSet* cds = nullptr;  // attached, not owned
  QZRDatasetdefn* pds = nullptr;        // attached, not owned
  tdbtracerec tracerec;
  bool logging = true;
  std::unique_ptr<StringList> loglist;
  bool refreshonfind = false;
  int flushcount = 0;
  // The database the temporary key tables are made on; without it the data application's.
  tMysqlJardatabase* keytabledb = nullptr;

  void setclientdataset(platform::SqlDataSet& pcds, QZRDatasetdefn& pSQLDs);
  void done();
  int numberofrecords();  // -1 with error 3 where the rows cannot be read
  void cleardbtrace() { tracerec.clear(); }
  // Read the current row into tracerec (simplereadrecord: without the trace); the record as read
  // is kept.
  void readrecord();
  void simplereadrecord();
  void addrecord();
  void addrecord(StringList& errlist);
  // Writes what the program changed in tracerec since the store handed it or took it into the
  // newest trace of its order, wherever the list stands (jobs/storeapply.h, storebase::rowof),
  // and nothing else; where the server holds no trace of that order, answered not stored.
  void updaterecord();
  // Deletes the newest trace of tracerec's order, found as updaterecord finds it; none found,
  // nothing is deleted (error 9). After a find, with tracerec not read, added or written since,
  // the order it found is the one, or none where it found none (storebase::rowof).
  void deleterecord();
  bool findrecord(const std::string& keyval);
  bool findexactrecord(const std::string& keyval);
  void firstrecord();
  void lastrecord();
  void nextrecord();
  void prevrecord();
  void seterror(int x);
  void clearerror() { seterror(0); }
  // Applies the pending changes when more than flushcount wait; false when some could not be
  // written (the refused orders and the server's reason go to the log). atonce: the change just
  // made at flushcount 0, nothing else held: cancelled when not stored, never written later.
  bool flush(bool atonce = false);
  // Applies every pending change (flushcount 0). False when some could not be written; the
  // changes not written, with their order keys, and the reason then go to the session log as
  // well as the log.
  [[nodiscard]] bool close();
  void log(const std::string& s);
  void reporterror(const std::string& s) { log(s); }

  // Changes the newest trace of the order (in the list, else on the server); adds one only where
  // the server holds none.
  void updatetrace(const std::string& orderid, jobnumber jobnum, const std::string& tracedata);
  std::string readtracedata(const std::string& reqkey);
  // Deletes every trace of the order, the loaded rows and those the server holds besides.
  void cleartrace(const std::string& tracekey);
  std::string gettrace(const std::string& pOrderID);
  // "" when stored, else "Error " + step letter + " " + message + " writetrace".
  std::string writetrace(bool amendmode, const std::string& pOrderID, jobnumber pjobnum, tomafileobj& Oma);
  int readtraces(jobnumber startjobnum, jobnumber endjobnum, std::int64_t limit);
  int readtracessince(const std::string& ayymmdd, int limitval, jobnumber startnum, std::string& ressql);
  void readtraceorderidsfromalist(StringList& orderlist, const std::string& userid);
  void readtracesromalist(StringList& jobnumlist, const std::string& userid);
  // orderstr: string literals in double quotes separated by ","; anything else selects nothing.
  void readtraceorderidsfromastr(std::string& orderstr, const std::string& userid);
  [[nodiscard]] bool Emptytable();
  void Altertable() {}

 private:
  bool locate(const std::string& keyval, bool partial);
  // From the current row on, moves to the newest loaded row whose order key is key (exactly,
  // or without regard to case); false, the cursor unchanged, when there is none.
  bool gotonewest(const std::string& key, bool exactcase);
  // Closes, sets the statement, reports it and opens; the opening error, empty on success.
  std::string reopenwith(const std::string& sql, std::string& step);
  void selectlist(StringList& keys, const std::string& userid, const std::string& column,
                  const std::string& emptysql);
  [[nodiscard]] platform::SqlConnection* connection() const;
  // The session log line of n changes that are not written (and the reason), once.
  // Names the changes not written: those given, else every change since the last flush.
  void lognotwritten(int n, const std::vector<std::string>* which = nullptr);
  // The changes made since the last flush that left nothing pending, for the session log.
  StringList unflushed_;
  // What the object last handed or took of its traces.
  storebase base_{[this](const std::string& s) { reporterror(s); }};
};
