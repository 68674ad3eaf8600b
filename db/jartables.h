// The table layer of the library: one process-wide session that knows every open database and
// keeps the layer's log, one error object through which every table operation reports failure,
// and the base database and table objects under the MySQL classes (mysqljardatabase.h,
// mysqljartable.h).
//
// RULE FOR EVERY STATEMENT THIS LAYER BUILDS AS TEXT: no value reaches SQL text except through
// the helpers of platform/sqlhelpers.h or a bound parameter. Table, column and index names go
// through platform::sql::ident (also when they come from class constants), texts through
// sql::str, LIKE prefixes through sql::likeprefix and whole numbers through sql::num; the data
// set engine binds every value it writes. Only program constants and the SQL text a caller
// passes in as a statement (runsql, ExecSQL, script files) reach the server as they are. For a
// benign value sql::str gives the double-quoted text plain concatenation would give, so the
// statement log and the repeat guard of runsql see the usual texts.
//
// Failures are never raised to the caller (except where an operation says so): they are kept
// in globaljarerror and the operation returns false or an empty value. Callers clear the error
// before an operation whose outcome they test and then ask jarok.
//
// Ownership: databases and tables belong to whoever created them. A database registers itself
// in the session while it lives; a table registers itself in its database while it is open.
// Closing the session closes what is still registered but frees nothing it does not own.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/qzrfiles.h"
#include "base/qzrtypes.h"

class tjardatabase;
class tjartable;
class tjarsession;
class tdb_sharedconnection;

// Error codes of the layer.
constexpr int jarerrTableNotActive = 7;
constexpr int jarerrRead = 8;
constexpr int jarerrPutField = 9;
constexpr int jarerrWrite = 10;
constexpr int jarerrApply = 11;
constexpr int jarerrDelete = 12;
constexpr int jarerrNoIndex = 13;
constexpr int jarerrSql = 17;
constexpr int jarerrSetActive = 18;
constexpr int jarerrFinalization = -1001;

// The error of the last failed table operation: the first code and message since the last
// clearerror are kept; lasterrormess always holds the newest message, except one saying
// "Cursor not returned from query" (a statement without rows opened as a query).
// Beside the layer's own codes the error keeps the server's or client library's error number
// of a failure (1062 a duplicate key, 1213 a deadlock, 2006 or 2013 a lost connection, see
// platform/sqloutcome.h; 0 when the failure had none): sqlerrno goes with the kept first
// error, lastsqlerrno with the newest one. A caller that decides what to do next on the
// failure it just met clears the error before the operation, or reads the newest number.
class tjarerror {
 public:
  int errorcode = 0;
  std::string lasterrormess;
  std::string errormess;
  int sqlerrno = 0;
  int lastsqlerrno = 0;

  bool pp() const { return errorcode == 0; }
  std::string lasterror() const { return lasterrormess; }
  void clearerror();
  // Records the error and writes "<kept code> <message>" to the session log; asqlerrno is the
  // server's number of the failure (0 for none).
  void seterror(int aerrorcode, const std::string& aerrormess, int asqlerrno = 0);
};

struct tjardatabaseentry {
  std::string name;
  tjardatabase* database = nullptr;
};

struct tjartableentry {
  std::string name;
  tjartable* table = nullptr;
};

// The session: the layer's in-memory log, the registry of databases and the error object.
class tjarsession {
 public:
  tjarsession();
  ~tjarsession();
  tjarsession(const tjarsession&) = delete;
  tjarsession& operator=(const tjarsession&) = delete;

  bool bdeactive = false;   // legacy file-database session started
  bool mysqlactive = false;
  std::unique_ptr<tjardatabase> paradoxjardatabase;
  std::string netstateonpath;
  std::string pdoxusername = "Default";
  std::string pdoxlockpath = "c:\\";
  std::unique_ptr<tjarerror> jarerror;
  bool writetolog = false;  // also write log lines to logfile (nothing opens it)
  StringList loglist;       // every log line of the session
  TextFile logfile;
  std::vector<tjardatabaseentry> jardatabaselist;

  void log(const std::string& s);
  void openlogfile() {}
  void closelogfile();
  void adddatabase(tjardatabase* db, char dbtype);
  // Closes the MySQL database when it is connected and removes its entry.
  void removedatabase(tjardatabase* db);
  // The last registered database of exactly that name; nullptr when none.
  tjardatabase* finddatabase(const std::string& pdatabasename) const;
  // The database is still registered (it has not been destroyed).
  bool isregistered(const tjardatabase* db) const;
  // Closes every registered MySQL database that is connected (its temporary tables dropped,
  // its tables closed, its connection ended) and empties the registry.
  void closeactivedatabases();
  // The legacy file-database session (nothing in the system uses it).
  void createbdesession();
  void closebdesession();
};

extern tjarsession* globaljarsession;
extern tjarerror* globaljarerror;

// True when no error is pending (or there is no error object).
bool jarok();

// The layer's one rule for a statement of a table call that failed: a call that meets the
// refusal of the first statement on a session made again without what the program held on the
// lost one (user variables, temporary tables, named locks, ...) answers failed, naming what
// went. It is not tried again and not answered from rows read before: the refusal is spent by
// then, and a second try would run and hide it. For that failure the error object keeps
// aerrorcode, the message followed by the reason and the failure's number, and the answer is
// true. For any other failure nothing is kept and the answer is false: the call goes on its own
// way (tries again on the connection, which makes a lost session again; answers from the rows
// it loaded; or keeps the failure itself).
[[nodiscard]] bool jarcallfails(int aerrorcode, const std::string& aerrormess,
                                const std::exception& e);

// Appends lines (each ended by CR LF) to one of the layer's log files. A new file is created
// readable and writable by its owner only (mode 0600): the logs hold statements with personal
// data. False when the file cannot be opened or written.
[[nodiscard]] bool appendlogfile(const std::string& path, const StringList& lines);

// Start-up and shut-down of the layer: creates globaljarsession (and globaljarerror) once;
// the shut-down closes every database still connected, records a failure as error -1001
// "Finalization error" and frees the session. Database and table objects start the layer
// themselves when it is not running yet.
void drsjarinitialization();
void drsjarfinalization();

// Holds the layer for the life of a program's main: start-up on construction, shut-down on
// destruction.
class tdrsjarruntime {
 public:
  tdrsjarruntime() { drsjarinitialization(); }
  ~tdrsjarruntime() { drsjarfinalization(); }
  tdrsjarruntime(const tdrsjarruntime&) = delete;
  tdrsjarruntime& operator=(const tdrsjarruntime&) = delete;
};

// The layer's waits and random numbers (reconnection pauses, file retries, temporary names).
// Tests replace them so that nothing waits; an empty function restores the real one.
using jarsleepfunction = std::function<void(int milliseconds)>;
using jarrandomfunction = std::function<int(int below)>;  // 0 <= result < below
void setjarsleeper(jarsleepfunction sleeper);
void setjarrandom(jarrandomfunction random);
// Their slots, for a replacement that lasts one scope (platform::scopedprovider).
jarsleepfunction& jarsleeperslot();
jarrandomfunction& jarrandomslot();
void jarsleep(int milliseconds);
int jarrandom(int below);

// A named database with the list of its open tables.
class tjardatabase {
 public:
  explicit tjardatabase(const std::string& pdatabasename = "",
                        tdb_sharedconnection* passconnection = nullptr,
                        const std::string& portno = "");
  virtual ~tjardatabase();
  tjardatabase(const tjardatabase&) = delete;
  tjardatabase& operator=(const tjardatabase&) = delete;

  std::string databasename;
  std::string databasefolder;
  std::vector<tjartableentry> jartableslist;

  virtual void open() {}
  virtual void close() {}
  virtual bool opened() const { return true; }
  void tableadd(tjartable* t);
  void tablefree(tjartable* t);
};

// A table seen as a current record of text fields, with key and index lists and typed
// accessors. Field numbers are 0-based column positions.
class tjartable {
 public:
  tjartable();
  virtual ~tjartable();
  tjartable(const tjartable&) = delete;
  tjartable& operator=(const tjartable&) = delete;

  std::string databasename;
  std::string tablename;
  StringList fieldnames;      // column names in column order
  StringList fieldvalues;     // the current record as text, one entry per column
  StringList indexnames;      // index field lists (compound ones joined by ";")
  StringList indexvalues;     // key values read from the current record
  StringList indexvaluelist;  // the key values of the current index, one per key field
  StringList keylist;         // search keys set by setkeys
  bool exclusivemode = false;
  bool inuse = false;
  bool paradoxtable = false;
  int recfields = 0;
  int indexnum = 0;

  // The six lists are emptied together ("created" and "freed" in the record's own words).
  void createlists();
  void freelists();

  bool open(const std::string& adatabasename, const std::string& atablename);
  virtual void close();
  // True when open; otherwise error 7 "Table is not active".
  bool checkopen();

  std::string getfield(int num);
  std::string getfieldasansi(int num);  // single-byte text, one byte per character
  char16_t getfieldaschar(int num);     // first character, 0 for an empty text
  char getfieldasansichar(int num);
  bool getfieldasbool(int num);     // true unless the text begins with "0" (empty: true)
  bool getfieldassetbool(int num);  // false for an empty text, else as getfieldasbool
  int getfieldasint(int num);
  std::int64_t getfieldasint64(int num);  // 0 for a text that is not a whole number
  double getfieldasreal(int num);
  // -32768 for an empty text; raises std::out_of_range outside the 16-bit range.
  std::int16_t getfieldasshort(int num);

  // Replaces value num, or appends it when num is the number of values; otherwise false and
  // error 9 "Error in Put field <num> <value>".
  bool putfield(int num, const std::string& pvalue);
  bool putfieldasansi(int num, const std::string& pvalue);  // each byte one character
  bool putfieldaschar(int num, char16_t pvalue);
  bool putfieldasansichar(int num, char pvalue);
  bool putfieldasbool(int num, bool pvalue);  // "1" or "0"
  bool putfieldasint(int num, int pvalue);
  bool putfieldasshort(int num, std::int16_t pvalue);
  bool putfieldasint64(int num, std::int64_t pvalue);
  bool putfieldasreal(int num, double pvalue);  // two decimals

  void setkeys(const std::string& k1);
  void setkeys(const std::string& k1, const std::string& k2);
  void setkeys(const std::string& k1, const std::string& k2, const std::string& k3);
  void setkeys(const std::string& k1, const std::string& k2, const std::string& k3,
               const std::string& k4);
  void setkeys(const std::string& k1, const std::string& k2, const std::string& k3,
               const std::string& k4, const std::string& k5);
  // The base table holds no rows: true when open with at most eight keys.
  virtual bool searchkey(int indexno);
};

// A table of the legacy file database; nothing in the system opens one, its navigation is
// kept as stubs for old callers.
class tdrsjartable : public tjartable {
 public:
  tdrsjartable();
  ~tdrsjartable() override;

  bool paradoxformat = true;
  StringList primaryindexlist;
  StringList secondaryindexlist;

  bool open(const std::string& adatabasename, const std::string& atablename, int indexno);
  void close() override;
  bool gotofirst();
  bool gotolast();
  bool gotonext();
  bool gotoprev();
  bool readrecord();
  bool addrecord() { return true; }
  bool updaterecord() { return true; }
  bool deleterecord() { return true; }
  bool refresh() { return false; }
  std::string makekey() { return {}; }
  int numberofrecords() { return 0; }
  bool searchkey() { return inuse; }
  bool searchkey(int) override { return inuse; }
};
