// The orders table: one row per job (job number, order key, account, reference, status, time
// stamps, job data, tracking text, totals, supplier fields, attribute letters). TDBorder keeps
// the current row as orderrec and copies it from and to the current row of the client data set
// the lab data module attaches. Every column after the first six is optional: the object reads
// the columns the order list holds (the column flags, set by the data module each time the
// orders selection opens). A new order writes every column the list holds; a change writes only
// the columns whose value the program changed since the object last read or wrote the row
// (jobs/storeapply.h, storeedit), so a value read before never goes over another's.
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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/jobnumber.h"
#include "base/qzrtypes.h"
#include "db/writeunit.h"
#include "jobs/storeapply.h"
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
  // An order whose write was answered "not known whether stored", or whose unit ended so, and
  // is not settled yet (the server could not be asked since): what the store's close must name
  // when it goes. Null where there is none.
  [[nodiscard]] const tdborderrec* notknownorder() const;

  // ---- Lifecycle and state ----
  // Attaches the client data set and the dataset object (owned by the caller).
  void setclientdataset(platform::SqlDataSet& pcds, QZRDatasetdefn& pds);
  // Attaches the client data set and a query: the query becomes the first-route query of the
  // attached dataset object, or, when none is attached yet, of one this object makes and owns
  // (localsqldscreate).
  void setclientdataset(platform::SqlDataSet& pcds, QZRQuery& pds);
  void PauseConnection() {}
  void ResumeConnection() {}
  // Sets the error of the call. Held changes a flush refused during the call are named first and
  // make the answer a failure (error 11 when the call's own error is 0); the names carried from
  // a flush made outside the store's calls go first otherwise.
  void seterror(int x, const std::string& errmess);
  // At the start of a call: no error of its own, but the names of held changes a flush made
  // outside the store's calls (the program's read of the list, a unit of the program beginning)
  // refused and cancelled are said, until a change of the program's (an add, an update, a
  // delete) has answered them as a failure.
  void clearerror() {
    carried_ = untold_;
    seterror(0, carried_);
  }
  // At the start of a change of the program's: its answer tells the names carried.
  void clearerrorforchange() {
    clearerror();
    untold_.clear();
  }
  // Whether the call's own work went through, whatever a refused held change makes the answer.
  [[nodiscard]] bool ownpp() const { return ownerr_ == 0; }
  void reporterror(const std::string& s);
  void log(const std::string& s);
  // Sets the column flags from the field names of the attached selection, which the order list
  // has just read.
  void setcolumnflags(const std::vector<std::string>& fieldnames);

  // ---- The row record ----
  void cleardborder();
  // Reads the order list's current row into orderrec as a whole row of the orders reads: through
  // a list of some of the orders' columns, the columns it lacks come from the server's row of the
  // order (one request), error 3 naming why when that row cannot be read. The record as read is
  // kept: a change is what the program changed since (updaterecord).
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
  int numberofrecords();  // 0 with error 3 where the rows cannot be read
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
  // A new order goes through the order list when the list holds whole rows of the orders and
  // every column the order is given a value in; otherwise through the orders' own selection
  // (the program's selection is given back afterwards, on the row it stood on).
  void addrecord();
  void addrecord(StringList& errlist);
  // Writes what the program changed in orderrec since the store last handed it or took it
  // (readrecord, addrecord, an earlier updaterecord; jobs/storeapply.h, storebase) into the row of
  // its job number and order id, wherever the list stands (storebase::rowof: the list's row, else the
  // server's), and nothing else: a column it did not change is not written, so a value read before
  // never goes over another workstation's or a procedure's, and a value set back after a save is
  // written. Where the row may have changed behind the order list since it was read, the change
  // (even one that sets nothing) is stored only where the server still holds the row as the list
  // shows it, else answered not stored naming the order; so is a change where the server holds no
  // row of that order. A change of a column the order list does not hold is answered not stored
  // naming it.
  void updaterecord();
  void loadfields(int& debugcode);
  // Deletes the row of orderrec's job number and order id, found as updaterecord finds it; none
  // found, nothing is deleted and the answer says so (error 9). After a find, with orderrec not
  // read, added or written since, the row it found goes instead, or none where it found none
  // (storebase::rowof).
  void deleterecord();
  // atonce: the change just made at flushcount 0, nothing else held (never kept when not stored).
  bool flush(bool atonce = false);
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
  // A move or count of the list's rows; where it raises (its rows owed a read again, say), the
  // error failure with the reason.
  void moved(int failure, const std::function<void()>& move);
  // Read: the record as read, mapped to its columns without the store's rules.
  enum class Writer { Insert, Load, Update, Read };
  // Fills the list's row being appended (Insert) or edited (Load) with the record.
  void writerecord(Writer w, StringList* errlist);
  // The record as the columns of the orders that writer w writes, for the rows has says hold them
  // (without has: every column but a cancellation column the list does not hold; a column they
  // do not hold is left out; where they hold no cancellation column, a cancelled
  // order's date goes into the received date). Except for Read, the store's rules are applied to
  // r: a status's attribute letter, the frame taken off, the status of an order received, the
  // completion date, the activity stamp on a change of status or supplier status (against read,
  // the record as read), and for a new order the postage folded into the totals where the rows
  // hold no postage column (errlist is told of job data the rows cannot hold).
  [[nodiscard]] storecolumns columnsof(Writer w, tdborderrec& r, const tdborderrec* read,
                                       const std::function<bool(const char*)>& has,
                                       StringList* errlist) const;
  bool setautojobnum(StringList& errlist);
  void duplicaterecovery(StringList& errlist, bool& posted);
  void insertrow(StringList& errlist);
  bool applyinsert();
  bool passingfault(const std::exception& e) const;
  void raisepassingdraw() const;
  static std::optional<bool> storedonserver(platform::SqlConnection& c, jobnumber job,
                                            const std::string& orderid);
  // Settles what the store's last writes left not known (the owed change, the order added):
  // false while the server cannot tell; stored: whether the order added is on the server.
  bool settleunknown(bool* stored = nullptr);
  // The order as a change or an add took it from the program, what a later change counts from.
  void takenorder(const tdborderrec& written);
  // Inside the write unit of an insert applied at once.
  bool inunit_ = false;
  // The last apply failed for a passing cause: the next flush applies whatever the count.
  bool unapplied_ = false;
  // A flush made for another call (the data set writes what it holds before the list is read
  // again or closed): the changes it refused by name are carried in the answers of the store's
  // calls (carried_) until a change of the program's has answered them (untold_).
  bool forother_ = false;
  std::string untold_;
  std::string carried_;
  // One answer of the store to the program: a find, an add, an update or a delete (nested calls
  // make one answer). What a flush refused during it is named in its answer, which is then a
  // failure (notice_); a change after held changes a flush made outside the store's calls refused
  // is not made, and its answer fails naming them (refused()).
  class answer {
   public:
    answer(TDBorder& o, std::string change = {});
    ~answer();
    answer(const answer&) = delete;
    answer& operator=(const answer&) = delete;
    // The change is not made: its answer fails for held changes refused before it.
    [[nodiscard]] bool refused() const { return refused_; }

   private:
    TDBorder& o_;
    std::string change_;  // "order <id>": the change of the program's this answer is for
    bool refused_ = false;
  };
  int answers_ = 0;
  std::string notice_;
  int ownerr_ = 0;
  // The row of the insert's write unit was applied in its transaction: when the unit undoes the
  // attempt, the list is read again.
  bool appliedinunit_ = false;
  // An order whose COMMIT answer was lost while the server could not be asked; with unit, an
  // order added into the program's unit, known only once that unit ends: committed or rolled
  // back it goes, its end not known (the answer to the program's COMMIT lost) it is settled as
  // one of the store's own.
  std::optional<tdborderrec> unknownorder_;
  std::shared_ptr<platform::SqlTransactionTicket> unknownunit_;
  // A change of that order taken since: what the store took of it then counts, not the add.
  bool unknownchanged_ = false;
  // Opens a new row for the order; empty, or the reason it cannot (a passing fault inside the
  // insert's write unit is raised to the unit).
  std::string startrow();
  // The row the order list stood on, by its order id (the orders' key), and its place.
  struct listplace {
    std::string id;
    int recno = 0;
  };
  // A new order (record, against empty: the record an empty order writes) goes through the
  // order list when the list holds the orders' own rows with every column the order is given a
  // value in; otherwise the list is given an empty selection of the orders for it (kept: the
  // row the program stood on). Empty, or the reason the orders cannot be opened.
  [[nodiscard]] std::string ordersfornew(listplace& kept, const storecolumns& record,
                                         const storecolumns& empty);
  void putbackselection(const std::string& keptsql, const listplace& kept);
  // What the order list holds: rows of the orders table of the session's database with the
  // columns that name an order (job number, order id, account, reference, status, entered),
  // each of its columns a column of the orders read under its own name (own), or other columns
  // besides (a join, a computed column, a column read twice or under another name: mixed); or
  // other rows (fewer columns, another table). A change or a deletion of an order goes to its
  // row of the orders, never to another table's row. why: what the list holds, when not own.
  // No request.
  enum class orderrows { own, mixed, other };
  [[nodiscard]] orderrows orderlist(std::string& why) const;
  // What the store last handed the program of its orders or took from it.
  storebase base_{[this](const std::string& s) { reporterror(s); }};
  // Reads the current row of the order list into a record as a whole row of the orders reads:
  // the columns the list lacks (when it holds some of the orders' columns) come from the
  // server's row of that order, one request; none when the list holds every column the record
  // reads. A failure of the list's row raises; a failure of the server's row is answered (why
  // it could not be read), the record then holding what the list holds.
  [[nodiscard]] std::string readrow(tdborderrec& into, bool& listnull);
  class rowview;
  void recordof(const rowview& row, tdborderrec& r, bool& listnull) const;
  // The server's row of the order on the order list's current row, when the list holds rows of
  // the orders without every column the record reads; raises when it cannot be read or the order
  // is not on the server.
  [[nodiscard]] std::optional<platform::SqlResult> serverrow();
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
