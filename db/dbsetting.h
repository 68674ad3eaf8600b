// Record-at-a-time access to the lab's settings table: rows of an identifier, a setting value
// and an optional comment. The object works on a client data set and a query wrapper that
// its owner creates and opens; the lab data module owns one for its running numbers and the
// lab configuration record, the inventory and purchase-order objects use it for theirs.
//
// Every operation reports its outcome in pp, pperr and errmess instead of raising:
//   0 success; 1 addrecord: the key exists ("Key violation. detected"); 3 readrecord;
//   4 addrecord, other errors ("-1 " + message); 5 updaterecord; 6 findrecord, findnearest:
//   not found or the search failed (no message); 7 nextrecord: "End of file"; 8 prevrecord:
//   "Start of file"; 9 deleterecord; 10 no client data set ("Not connected" from refresh,
//   deleterecord and findrecord, "Not Connected" from addrecord, no message from updaterecord
//   and findnearest); 11 flush; 12 refresh.
//
// The owner's order of calls: setclientdataset, checkfields, set UTFTable; then for one
// setting: refresh, findrecord with the identifier; when pp, readrecord (and, to change it,
// set Settingrec and updaterecord); otherwise fill Settingrec and addrecord; then flush.
//
// findrecord looks an identifier up whole (without regard to case): a missing "VATZero" is
// not answered by the row "VATZeroPost". No user of the settings table wants a prefix there;
// the prefix search by design belongs to the orders table (job lists by account).
#pragma once

#include <string>

#include "platform/sqldataset.h"

class QZRDatasetdefn;

// One settings row.
struct tdbSettingrec {
  std::string ID;
  std::string Setting;
  std::string Comment;
};

// The key column: the name of the first field of the client data set last attached to any
// settings object (all of them share it).
const std::string& settingskeycolumn();

class TDBSetting {
 public:
  TDBSetting();   // init
  ~TDBSetting();  // done: owns nothing
  TDBSetting(const TDBSetting&) = delete;
  TDBSetting& operator=(const TDBSetting&) = delete;

  bool pp = true;                       // the last operation succeeded (pperr = 0)
  int pperr = 0;                        // its error code
  platform::SqlDataSet* cds = nullptr;  // the owner's client data set over the table
  QZRDatasetdefn* sqlds = nullptr;      // the owner's query wrapper of that data set
  tdbSettingrec Settingrec;             // the current row as read, or the row to write
  std::string errmess;                  // message of the last error
  std::string LastIndex;                // the index name before the last SetIndex
  bool paused = false;                  // nothing sets it
  bool CommentinSQL = false;            // the table has a Comment column (checkfields)
  bool UTFTable = false;                // text columns hold UTF-8 bytes; set by the owner
  int flushcount = 0;                   // pending changes tolerated before flush writes

  // Attaches both; the first field becomes the key column, marked as the key for writing.
  void setclientdataset(platform::SqlDataSet& pcds, QZRDatasetdefn& pds);
  void checkfields();
  void seterror(int x, const std::string& mess);
  // Success, and any unposted edit or insert of the client data set is dropped.
  void clearerror();
  void cleardbSetting();

  void readrecord();
  // Inserts Settingrec; on an existing key the existing row is updated with it instead.
  // Nothing reaches the server until flush, but inside a unit of the program (a transaction
  // open, or autocommit off), where nothing is held: there each change is written as it is made.
  void addrecord();
  void updaterecord();
  void deleterecord();
  // An empty key moves to the first row. Otherwise the row whose identifier is keyval
  // (without regard to case) becomes current; error 6 when there is none.
  void findrecord(const std::string& keyval);
  // The row nearest to keyval in the current index.
  void findnearest(const std::string& keyval);
  void firstrecord();
  void lastrecord();
  // Past the last row: error 7 "End of file" and back to the first row.
  void nextrecord();
  // Before the first row: error 8 "Start of file" and on to the last row.
  void prevrecord();
  int numberofrecords() const;
  void refresh();
  void flush();
  // Replaces the selection through the query wrapper; true when it opened.
  bool Runsql(const std::string& sqlstr);
  static std::string MakeIndexname(const std::string& afieldname) { return afieldname + "__Idx"; }
  bool SetIndex(const std::string& afieldname);
  bool AddIndex(const std::string& afieldname);
  void pauseconnection() {}
  void resumeconnection() {}

 private:
  void writerow();
  bool locateid(const std::string& id);
  // Inside a unit of the program: the change just made is written now.
  void writenowinunit();
};
