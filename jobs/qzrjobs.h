// The jobs table object: one row per job, keyed by the job number, holding the texts that
// belong to an order besides its header row (job data, tracking, prices, comments and the SF
// text). It keeps one current row in memory, finds rows among those loaded into its client data
// set, writes what the program changed in the current row as cached changes applied in batches
// (only the columns whose value differs from what the object last read or wrote in that row:
// jobs/storeapply.h, storeedit), loads chosen sets of rows, and keeps each job's comment history.
//
// The object never raises: each operation leaves pp/pperr/pperrmess and writes log lines to its
// query object's log. Error numbers: 3 read, 4 insert, 5 update, 6 not found, 7 past the last
// row, 8 before the first row, 9 delete, 10 no data set, 11 flush.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/jobnumber.h"
#include "base/qzrtypes.h"
#include "db/labconfigrec.h"
#include "db/qzrdataset.h"
#include "db/writeunit.h"
#include "jobs/storeapply.h"
#include "platform/sqldataset.h"
#include "tables/tabledesc.h"

class tnamevaluelist;
struct extractdefn;
class tMysqlJardatabase;

// One jobs row in memory.
struct tdbjobsrec {
  jobnumber AutoJobnum = 0;
  std::string OrderId, JobData, TrackData, PriceData, CommentData, SFData;
  void clear() { *this = tdbjobsrec{}; }
};

// The columns of `jobs`, in order. SFData is optional (the upgrade script adds it).
const zytablelayout& jobscolumns();
// The text member of tdbjobsrec that a text column fills; null for AutoJobnum and OrderId.
std::string* jobstextfield(tdbjobsrec& rec, const std::string& column);

class TDBJobs {
 public:
  // Keys from this many on are joined through a temporary key table instead of an IN list.
  static constexpr int Keytablelimit = 400;

  TDBJobs();   // init
  ~TDBJobs();  // done
  TDBJobs(const TDBJobs&) = delete;
  TDBJobs& operator=(const TDBJobs&) = delete;

  bool pp = true;
  int pperr = 0;
  std::string pperrmess;
  std::string ppreporterror;
  platform::SqlDataSet* cds = nullptr;  // attached, not owned
  QZRDatasetdefn* SQLds = nullptr;      // attached, not owned
  tdbjobsrec jobsrec;
  tlabconfigrec labconfigrec;
  bool logging = true;
  std::unique_ptr<StringList> loglist;
  std::string logname;
  bool refreshonfind = false;
  bool ReadAllmode = false;
  int flushcount = 0;
  // The last apply failed for a passing cause: the next flush applies whatever the count.
  bool unapplied = false;
  bool UTFTable = false;
  bool SFdatainsql = true;
  std::string databasename;
  std::unique_ptr<StringList> printdatalist;
  std::string Indexfieldused;
  std::string LastIndex;
  bool goneaway = false;

  // Runs a script of statements separated by ";" (the data module's SQL request). Without it
  // the statements run one by one on the query object.
  std::function<void(const std::string&)> ExecSQLRequest;
  // The database the temporary key tables are made on; without it the data application's.
  tMysqlJardatabase* keytabledb = nullptr;
  // The key of a send-out extract; without it the extract's own send-out code.
  std::function<std::string(const extractdefn&)> keypointkey;

  // ---- Life cycle and state ----
  void setclientdataset(platform::SqlDataSet& pcds, QZRDatasetdefn& pSQLDs);
  void done();
  void cleardbjobs() { jobsrec.clear(); }
  void seterror(int x, const std::string& errmess);
  void clearerror();
  void reporterror(const std::string& s);
  void log(const std::string& s);

  // ---- Locating and reading ----
  bool findrecord(const std::string& keyval);
  bool findrecordbykey(const std::string& keyval);
  bool findjobnum(jobnumber ajobnum);
  bool findjobnumbykey(jobnumber jobnum);
  bool readloadedjobdata(const std::string& reqkey);
  bool readloadedjobnum(jobnumber reqkey);
  // Reads the current row into jobsrec (readcommentrecord: its job number, order and comments
  // only). The record as read is kept: a change is what the program changed since.
  void readrecord();
  void readcommentrecord();
  bool matchingorderid(const std::string& reqkey) const;
  int numberofrecords();  // 0 with error 3 where the rows cannot be read
  void firstrecord();
  void nextrecord();
  void prevrecord();

  // ---- Indexes ----
  static std::string MakeIndexname(const std::string& afieldname) { return afieldname + "__Idx"; }
  bool AddIndex(const std::string& afieldname);
  bool SetIndex(const std::string& afieldname);
  bool SetJobnumIndex() { return SetIndex("AutoJobnum"); }
  bool SetOrderIdIndex() { return SetIndex("OrderId"); }
  void ClearIndex();

  // ---- Writing ----
  void addrecord(jobnumber jobnum);
  void addrecord(StringList& errlist, jobnumber jobnum);
  void loadfields();
  // Writes what the program changed in jobsrec since the store handed it or took it into the row
  // of its order, wherever the list stands (jobs/storeapply.h, storebase::rowof), and nothing
  // else; a change of a column the data set does not hold is answered not stored naming it, and
  // so is a change where the server holds no row of that order.
  void updaterecord();
  // Deletes the row of jobsrec's order, found as updaterecord finds it; none found, nothing is
  // deleted and the answer says so (error 9). After a find, with jobsrec not read, added or written
  // since, the row it found goes instead, or none where it found none (storebase::rowof).
  void deleterecord();
  // atonce: the change just made at flushcount 0, nothing else held (never kept when not stored).
  bool flush(bool atonce = false);
  bool forceflush();
  void MakeNewfieldsql(const std::string& folder, std::string filename);

  // ---- Loads ----
  int readjobs(jobnumber startno, jobnumber endno, int limit);
  bool readjobsforcustomer(const std::string& cusno, jobnumber startno, jobnumber endno,
                           bool ByReference);
  bool readjobdataviaSQL(const std::string& Reqkey);
  bool readjobnumviaSQL(jobnumber Reqkey);
  // orderstr: job numbers separated by ","; each may be in double quotes. A text that is not
  // such a list loads the empty set.
  void readjobnumsfromastr(std::string& orderstr, const std::string& userid);
  // orderstr: string literals in double quotes separated by ",", as the SQL helpers write
  // them. A text that is not such a list loads the empty set.
  void readjoborderidsfromastr(std::string& orderstr, const std::string& userid);
  void readjobsfromalist(StringList& orderlist, const std::string& userid);
  void readjoborderidsfromalist(StringList& orderlist, const std::string& userid);
  int runsql(const std::string& sqlstr);
  bool clearcds();
  void rerunsql();

  // ---- Comments ----
  void AddComment(const std::string& User, const std::string& Comment);
  void AddCommentTime(const std::string& User, const std::string& Comment, const std::string& Timeyymmddhhmmss);
  void AddtoCommentStr(const std::string& User, const std::string& Comment);
  void AddOnceperdayComment(const std::string& User, const std::string& Comment);
  bool AddAutoComment(const std::string& Comment);
  bool AddAutoComment(const std::string& Comment, const std::string& pCommentTime, const std::string& pUser);
  void createkeypoints(tnamevaluelist& keypointsnv, StringList& jobnumlist);
  void findwant_rejectdates(std::string& awant, std::string& areject, std::string& areason);

 private:
  void gettextfield(const std::string& name, std::string& value);
  // Reads the current row into a record (its job number, order and comments only with
  // commentonly).
  void readrow(tdbjobsrec& into, bool commentonly);
  // The record as the columns of the jobs (the job number with withjobnum).
  [[nodiscard]] storecolumns columnsof(const tdbjobsrec& r, bool withjobnum) const;
  // What the object last handed or took of its jobs.
  storebase base_{[this](const std::string& s) { reporterror(s); }};
  // Closes, sets the statement, reports it and opens; the open's result.
  bool openwith(const std::string& sql);
  [[nodiscard]] platform::SqlConnection* connection() const;
  tMysqlJardatabase* tempdb() const;
  void emptyset();
};

// A comma-separated list of job numbers (each may be in double quotes) rebuilt as decimal
// numbers; false when an item is not a whole number.
[[nodiscard]] bool parsejobnumlist(const std::string& text, std::vector<jobnumber>& out);
// A comma-separated list of double-quoted string literals (backslash escapes) taken apart;
// false when the text is not such a list.
[[nodiscard]] bool parsequotedlist(const std::string& text, std::vector<std::string>& out);
// A value as an item of such a list: in double quotes, with a backslash, a double quote, a line
// break, a carriage return, a NUL and Ctrl-Z escaped by a backslash.
[[nodiscard]] std::string quotedlistitem(const std::string& value);
