// The orders table: one row per job (job number, order key, account, reference, status, time
// stamps, job data, tracking text, totals, supplier fields, attribute letters). TDBorder keeps
// the current row as orderrec and copies it from and to the current row of the client data set
// the lab data module attaches. Every column after the first six is optional: the object reads
// and writes only the columns the table has (the column flags, set by the data module each
// time the orders selection opens).
//
// Errors never raise: pp / pperr / perrmess. 3 read, 4 insert, 5 update, 6 not found,
// 7 no rows or past the last row, 8 before the first row, 9 delete, 10 no data set attached,
// 11 flush, 13 nearest-key search.
//
// Job numbers are 64-bit throughout. A job number that does not fit the table's column fails
// the insert with error 4; it is never stored cut or as 0.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/jobnumber.h"
#include "base/qzrtypes.h"
#include "db/writeunit.h"
#include "platform/sqldataset.h"
#include "tables/tabledesc.h"

class QZRDatasetdefn;
class QZRQuery;
class TDBorder;

// One orders row in memory.
struct tdborderrec {
  jobnumber AutoJobnum = 0;
  std::string OrderId;
  std::string Accountno;
  std::string Reference;
  int OrderStatus = 0;
  std::string EnteredDate;
  std::string ReceivedDate;
  std::string Job_Data;
  std::string Track_Data;
  std::string JobTray;
  int TargetDays = 0;
  double Totallist = 0;
  double TotalNett = 0;
  double Totalcost = 0;
  double Totalpost = 0;
  std::string Suppliercode;
  int SupplierStatus = 0;
  bool FrameStatus = false;
  bool StockPicked = false;
  std::string SupplierDelivery;
  std::string Attributes;
  std::string Cancelleddate;
  std::string Version;
  std::string CompletedDate;
  std::string LastActivity;
  std::string ScrapDate;

  // Status 13, or both a cancellation and a scrap date.
  bool cancelledorder() const;
  std::string getjobnum() const;
  jobnumber jobnumasint64() const { return AutoJobnum; }
  void setjobnum(const std::string& s);
};

// The columns of `orders`, in order. The zyoptional ones are those the upgrade script adds to
// an older table (MakeNewfieldSQL).
const zytablelayout& ordercolumns();
// The columns after the first six, each with the flag that says whether the open table holds
// it (the record reads and writes it only then).
struct tordercolumn {
  const char* name;
  bool TDBorder::*flag;
};
const std::vector<tordercolumn>& ordercolumnflags();

class TDBorder {
 public:
  TDBorder();   // init
  // done: applies what is pending, then closes the attached client data set and frees the
  // dataset object this object made.
  ~TDBorder();
  TDBorder(const TDBorder&) = delete;
  TDBorder& operator=(const TDBorder&) = delete;

  bool pp = true;
  int pperr = 0;
  std::string perrmess;
  platform::SqlDataSet* cds = nullptr;
  QZRDatasetdefn* sqlds = nullptr;
  bool localsqldscreate = false;
  tdborderrec orderrec;
  jobnumber Nextjobno = -1000;
  bool logging = true;
  StringList loglist;
  int duplicatecount = 0;
  bool duplicatefound = false;
  bool duplicateprimary = false;
  bool refreshonfind = false;
  bool KeepJobNo = false;
  bool Paused = false;
  int flushcount = 0;
  bool Jobnum64 = false, Receiveddateinsql = false, TrackDatainSQL = false, JobDatainSQL = false,
       jobtrayinsql = false, targetdaysinsql = false, totalnettinsql = false,
       totallistinsql = false, totalcostinsql = false, totalpostinsql = false,
       suppliercodeinsql = false, supplierstatusinsql = false, FrameStatusinsql = false,
       StockPickedinSql = false, SupplierDeliveryinSQL = false, AttributesinSQL = false,
       CancelledinSQL = false, LastActivityinSQL = false, VersioninSQL = false,
       CompletedinSQL = false, UTFTable = false, ListisNull = false;
  std::string databasename;
  bool UseEnteredasOrderid = false;
  bool AutoJobnumisunique = false;
  StringList lastloadedorderidlist, lastloadedjobnumlist;
  std::string LastIndex;
  bool CheckReceived = false;
  bool fgoneaway = false;
  std::string Lasterror;
  // Tracking line.
  bool TRkLabmanmode = false;
  std::string HerewithframeMessage, SupplyFrameMessage, RightMessage, LeftMessage, SentMessage,
      CancelledMessage, OnOrderMessage, InProductionMessage, PreProductionMessage,
      CustomerServicesMessage, FramepickedMessage, LensesReceivedMessage,
      WaitingForFrameMessage, FrameWaitmessage, Coatingmessage, Tintingmessage, QCmessage,
      JobFailedmessage, EndProductionmessage;

  bool goneaway() const;
  void setgoneaway(bool b) { fgoneaway = b; }
  // An order whose write was answered "not known whether stored" and is not settled yet (the
  // server could not be asked since): what the store's close must name when it goes.
  [[nodiscard]] const std::optional<tdborderrec>& notknownorder() const { return unknownorder_; }

  // ---- Lifecycle and state ----
  // Attaches the client data set and the dataset object (owned by the caller).
  void setclientdataset(platform::SqlDataSet& pcds, QZRDatasetdefn& pds);
  // Attaches the client data set and a query: the query becomes the first-route query of the
  // attached dataset object, or, when none is attached yet, of one this object makes and owns
  // (localsqldscreate).
  void setclientdataset(platform::SqlDataSet& pcds, QZRQuery& pds);
  void PauseConnection() {}
  void ResumeConnection() {}
  void seterror(int x, const std::string& errmess);
  void clearerror() { seterror(0, ""); }
  void reporterror(const std::string& s);
  void log(const std::string& s);
  // Sets the column flags from the field names of the attached selection, which the order list
  // has just read: what was learnt of the orders table's columns is asked again (another
  // workstation may have added columns since).
  void setcolumnflags(const std::vector<std::string>& fieldnames);

  // ---- The row record ----
  void cleardborder();
  // Reads the order list's current row into orderrec as a whole row of the orders reads: through
  // a list of some of the orders' columns, the columns it lacks come from the server's row of the
  // order (one request), error 3 naming why when that row cannot be read.
  void readrecord();
  bool livejob() const;
  std::string makeorderid() const;
  std::string makecustomerid(const std::string& acusno) const;
  bool matchingorderid(const std::string& reqkey);
  std::string getorderid();
  // Writes the upgrade script for the missing optional columns and runs it through the data
  // module. The file name is set when empty.
  void MakeNewfieldSQL(const std::string& folder, std::string& filename);
  void AddAttribute(char ach);
  void RemoveAttribute(char ach);
  void RemoveAttributes(const std::string& astr);
  void SetAttribute(char ach, bool useflush);
  void SetAttribute(const std::string& astr);
  void SetAttributes(int OTInt, int Frametypecode);
  bool getAttribute(char ach) const;
  bool getWholesaleattribute() const;
  std::string getordertypefromattribute() const;

  // ---- Rows and lookups ----
  void firstrecord();
  void lastrecord();
  void nextrecord();
  void prevrecord();
  int numberofrecords() const;
  void x_refresh();
  int readvalueint(const std::string& fieldname) const;
  std::int64_t readvalueint64(const std::string& fieldname) const;
  std::string readvaluestring(const std::string& fieldname) const;
  bool findrecord(const std::string& keyval);
  bool findrecordbykey(const std::string& keyval);
  void findnearest(const std::string& keyval);
  bool findjobnum(jobnumber jobnum);
  bool findjobnumbykey(jobnumber jobnum);

  // ---- Indexes and aggregates ----
  static std::string MakeIndexname(const std::string& afieldname) { return afieldname + "__Idx"; }
  bool AddIndex(const std::string& afieldname);
  bool SetIndex(const std::string& afieldname);
  void ClearIndex();
  void MakeAggregates();
  void SetAggregates(bool b);
  std::int64_t maxvalue() const;
  std::int64_t minvalue() const;

  // ---- Writing ----
  void addrecord();
  void addrecord(StringList& errlist);
  void updaterecord();
  void loadfields(int& debugcode);
  void deleterecord();
  bool flush();
  bool forceflush();
  // The step of the job-number counter after duplicatecount duplicates in one insert: 1, and
  // 2, 4, ... 256 above 10, 20, ... 80.
  static int duplicatestep(int duplicatecount);

  // ---- Queries (the rows of the attached selection) ----
  void selectordersfromalist(const StringList& jobnumlist, const std::string& userid,
                             const std::string& additionalstr);
  void selectordersfromatraylist(const StringList& traylist, const std::string& userid,
                                 const std::string& additionalstr);
  void selectorderidsfromalist(const StringList& orderidlist, const std::string& userid);
  // orderstr: order keys each already a quoted SQL literal (from the SQL helpers), joined
  // by ",".
  void selectorderidsfromastr(const std::string& orderstr, const std::string& userid);
  void selectordersforcustomers(const StringList& customerlist, const std::string& userid);
  bool ReadWIP(const std::string& ayymmdd, const std::string& UserAccount,
               const std::string& Userstr, const StringList& cusnolist,
               const std::string& attributes, const std::string& lastactivity);
  bool readOrderdataviaSQL(const std::string& Reqkey);
  int runsql(const std::string& sqlstr);
  bool clearcds();
  void RerunSQL();
  // wherestr: a complete SQL condition, a program constant.
  std::int64_t countrecords(const std::string& wherestr);
  jobnumber minjobnumber(const std::string& wherestr);
  jobnumber maxjobnumber(const std::string& wherestr);
  std::int64_t findjobnumberrange(const std::string& wherestr, jobnumber& minnum,
                                  jobnumber& maxnum);
  void findmissingjobnumbers(StringList& alist, int daysback);
  void findlistofjobsforaccount(const std::string& account, StringList& joblist);
  void findlistofreferencesforaccount(const std::string& account, StringList& joblist);

  // ---- Tracking line ----
  void readtrackmessages();
  void trackstatus(char& letter, std::string& text) const;
  std::string maketrkstr(const std::string& forceref, const std::string& forceest) const;

 private:
  enum class Writer { Insert, Load, Update };
  void writerecord(Writer w, StringList* errlist);
  bool setautojobnum(StringList& errlist);
  void duplicaterecovery(StringList& errlist, bool& posted);
  void insertrow(StringList& errlist);
  bool applyinsert();
  bool passingfault(const std::exception& e) const;
  void raisepassingdraw() const;
  static std::optional<bool> storedonserver(platform::SqlConnection& c, jobnumber job,
                                            const std::string& orderid);
  bool settleunknown();
  bool flushchanges(bool atonce);
  // Inside the write unit of an insert applied at once.
  bool inunit_ = false;
  // The last apply failed for a passing cause: the next flush applies whatever the count.
  bool unapplied_ = false;
  // The unit's row was applied in its transaction (it leaves the data set when undone).
  bool appliedinunit_ = false;
  // An order whose COMMIT answer was lost while the server could not be asked.
  std::optional<tdborderrec> unknownorder_;
  // Opens a new row for the order; empty, or the reason it cannot (a passing fault inside the
  // insert's write unit is raised to the unit).
  std::string startrow();
  // The order list holds whole rows of the orders for a new order; empty, or why it cannot.
  // The row the order list stood on, by its key and its place.
  struct listplace {
    std::optional<std::string> key;
    int recno = 0;
  };
  [[nodiscard]] std::string ordersfornew(listplace& kept);
  void putbackselection(const std::string& keptsql, const listplace& kept);
  // What the order list holds: the orders' own rows (every column of the orders table of the
  // session's database as the server lists it, each read under its own name, and nothing else),
  // some of their columns (those that name an order among them: job number, order id, account,
  // reference, status, entered), or other rows (fewer columns, another table).
  // A new order goes among the orders' own rows only; a change or a deletion of an order goes
  // to its row of the orders. why: what the list holds, when not the orders' own rows. Only
  // with whole are the table's columns asked of the server (once for each read of the list and
  // set of columns held; raises SqlError when they cannot be read): without, the orders' rows
  // answer some.
  enum class orderrows { whole, some, other };
  [[nodiscard]] orderrows orderlist(std::string& why, bool whole) const;
  // The record as readrecord last read it from its row, or as addrecord stored it: what a change
  // of it through a list of some of the orders' columns is compared with.
  struct readorder {
    tdborderrec rec;
    // Why the server's row of the order (the columns the list lacks) could not be read: a
    // change of the record through such a list is refused then.
    std::string unread;
    // Stored by addrecord: the list stands on the row the program stood on, not on this order.
    bool added = false;
  };
  std::optional<readorder> readrec_;
  // Reads the current row of the order list into a record as a whole row of the orders reads:
  // the columns the list lacks (when it holds some of the orders' columns) come from the
  // server's row of that order, one request; none when the list holds every column the record
  // reads. A failure of the list's row raises; a failure of the server's row is answered (why
  // it could not be read), the record then holding what the list holds.
  [[nodiscard]] std::string readrow(tdborderrec& into, bool& listnull);
  class rowview;
  void recordof(const rowview& row, tdborderrec& r, bool& listnull) const;
  // The server's row of the order on the order list's current row, when the list holds some of
  // the orders' columns (each under its own name) and not every one; raises when it cannot be
  // read or the order is not on the server.
  [[nodiscard]] std::optional<platform::SqlResult> serverrow();
  // The columns of the orders a change of the record sets (against the record as read from its
  // row) that the order list does not hold. One request (the orders' columns); raises when the
  // record's row could not be read.
  [[nodiscard]] std::vector<std::string> changesnotheld();
  void setflags(const std::vector<std::string>& fieldnames);
  // The columns the order list holds (in lower case, sorted) and their key (the database, the
  // table and the columns), when each is a column of the orders read under its own name, once;
  // nullopt otherwise.
  struct heldcolumns {
    std::string key;
    std::vector<std::string> names;
  };
  [[nodiscard]] std::optional<heldcolumns> columnsheld() const;
  // Takes the orders table's columns as the server listed them for the columns held.
  void learncolumns(const heldcolumns& held, std::vector<std::string> columns) const;
  // The last set of columns held compared with the orders table's (its database, name and the
  // columns), how many the table has and whether they were all of them. Forgotten each time the
  // order list reads its rows.
  mutable std::string columnskey_;
  mutable std::size_t columnsoftable_ = 0;
  mutable bool columnswhole_ = false;
  static std::string orderstable();
  // Attaches the client data set and puts this object's flush in front of its rows' close.
  void holdon(platform::SqlDataSet& pcds);
  bool openselection(const std::string& sql, const std::string& suffix);
  void listselection(const StringList& values, bool numeric, const std::string& inlist,
                     const std::string& joinsql, const std::string& additionalstr,
                     const std::string& userid, const std::string& suffix);
  bool hasfield(const char* name) const;
  bool locate(const std::string& field, const std::string& value, bool partial);
  bool lookupstart();
  std::int64_t scalarquery(const std::string& sql, const std::string& field);
  std::unique_ptr<QZRDatasetdefn> ownsqlds_;
};
