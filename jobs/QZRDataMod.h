// The lab data module: the lab's order database as one object. It holds the chains of the
// orders, settings and tray tables (a query feeding a client data set, and the query wrapper
// of each), the table objects over them (DBOrder, DBSetting, DBTray), the job-number counter
// and the log of what it does. One instance per program, reached through QZRDataModule.
//
// Chains are bound over a database the caller has opened (opendatabase); the orders
// selection's columns set the column flags of DBOrder every time it opens.
//
// Job numbers: the counter row "NextNum" of the settings table is read, stepped and written
// in one transaction with a locking read, so two programs never draw the same number.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "base/jobnumber.h"
#include "base/qzrtypes.h"
#include "db/dbsetting.h"
#include "db/labconfigrec.h"
#include "db/qzrdataset.h"
#include "db/writeunit.h"
#include "platform/sqldataset.h"

class TDBorder;
class TDBTray;
class TDBJobs;
class TDBTrace;
class tMysqlJardatabase;

class TQZRDataModule;

// The property dbconnected: reading it while it is false may open the connection again when it
// has no session (see Getdbconnected); writing true renews the reconnection budget.
class tdbconnectedproperty {
 public:
  explicit tdbconnectedproperty(TQZRDataModule& owner) : owner_(owner) {}
  tdbconnectedproperty(const tdbconnectedproperty&) = delete;
  tdbconnectedproperty& operator=(const tdbconnectedproperty&) = delete;
  operator bool() const;
  tdbconnectedproperty& operator=(bool value);

 private:
  TQZRDataModule& owner_;
};

class TQZRDataModule : private platform::SqlBorrower {
 public:
  TQZRDataModule();   // DataModuleCreate
  ~TQZRDataModule();  // DataModuleDestroy
  TQZRDataModule(const TQZRDataModule&) = delete;
  TQZRDataModule& operator=(const TQZRDataModule&) = delete;

  // The chains.
  QZRQuery SQLVantorradb, SQLSettingsdb, SQLTraydb;
  platform::SqlDataSet cdsVantorra, cdsSettings, cdsTray;
  QZRDatasetdefn QZROrderds, QZRSettingds, QZRTrayds;

  std::unique_ptr<TDBorder> DBOrder;
  std::unique_ptr<TDBSetting> DBSetting;
  std::unique_ptr<TDBTray> DBTray;

  // The jobs and trace chains, bound when the database has the table.
  QZRQuery SQLJobsdb, SQLTracedb;
  platform::SqlDataSet cdsJobs, cdsTrace;
  QZRDatasetdefn QZRJobsds, QZRTraceds;
  std::unique_ptr<TDBJobs> DBJobs;
  std::unique_ptr<TDBTrace> DBTrace;
  bool ReadAllmode = false;  // the jobs object's rows are all loaded
  bool sqlinitialised = false;  // the chains are bound over an open connection

  std::string InitialCommandtext;
  std::string refreshonfindmode;
  bool closingdown = false;
  bool UsingUTF = false;
  bool OrderIdBasedonentereddate = false;
  // The orders and settings chains are open (reading retries a lost connection, within the
  // budget dbconnecttries).
  tdbconnectedproperty dbconnected{*this};
  bool fDBConnected = false;
  int dbconnecttries = 0;
  std::string Databasename;
  StringList sqlerrorlist;  // the last 2,000 lines given to reporterror
  StringList TableNameslist;
  bool UseTrayTable = false, UseJobsTable = false, UseTraceTable = false;
  bool JobDetailsread = false, JobHeadersread = false;
  std::string JobheadersAccount;
  std::string Orderstablename = "`orders`";
  std::string RestoreSQL;
  int NextNuminc = 1;  // never 0, so the counter cannot hand out a number twice
  // The highest job number this module's counter has handed out: a recomputed counter never
  // goes below it (nor below the counter's stored value or the highest stored job).
  jobnumber Highesthandedout = 0;
  // Whether the last findnextautonum drew its number from the counter; false when the counter
  // could not be read or written (the server unreachable) and the 1 it answered is no number.
  bool Autonumdrawn = true;
  // How the last draw from the counter ended (its error number, a lost session).
  db::writeresult Autonumresult;
  TDateTime Lastorderreloadtime = 0;
  bool LastWins = false;
  bool RunSQLSuccess = true;
  // The database whose connection the chains use, and on which key tables are made when the
  // program has no data application object.
  tMysqlJardatabase* database = nullptr;

  // Binds the chains over an open database: the table names, the orders selection (no rows),
  // the settings and tray tables, then Setcdsetc. True when the orders and settings chains
  // opened. The database must outlive the module (its table objects flush when freed). The
  // open's reads are the library's own: a transaction they began (autocommit off) is committed
  // as the open ends, and when the session is lost meanwhile it is ended and the open made once
  // more; a transaction of the program's lost meanwhile fails the open with the reason.
  [[nodiscard]] bool opendatabase(tMysqlJardatabase& db, StringList* loglist = nullptr);
  void Setcdsetc(StringList* loglist);
  void reporterror(const std::string& S);
  // A read of the order list failed: the error line says what was being read and why. It
  // claims a failure to connect only when the reason is one (no session: lost, or not
  // reached); a statement the server refused, or one refused for what a lost session held,
  // is the read's own failure.
  void readfailed(const std::string& what, const std::string& reason, bool connection);
  // The same for a failure caught as an exception: islostconnection on the module's
  // connection decides (no connection at all is one).
  void readfailed(const std::string& what, const std::exception& e);
  bool SQLConnected() const;
  // The database key tables go on: the data application's, else this module's.
  tMysqlJardatabase* tempdatabase() const;

  std::string MakeSQLStr(bool fullmode) const;
  // Loads the orders not completed, not cancelled and entered in the last 365 days.
  std::string ReadCurrentOrders();
  // Opens the statement as the orders selection; elapsed seconds. A statement without rows is
  // run once, and the list opens again with the selection it had.
  double RunSQLRequest(const std::string& SQL);
  // Runs the ";"-separated statements without rows, each once; elapsed seconds. A statement
  // that fails on its own is reported and the next one runs; at a statement that met a lost
  // session (lost while it ran, or the server could not be reached) the script stops, and the
  // statement and the reason are reported. What the script sets for the session (its database,
  // sql_mode, autocommit, character set) ends with it. The statements never become the orders
  // list's: it keeps its selection, which RestoreSQLAfterwards opens again (else the list's
  // next use does).
  double ExecSQLRequest(const std::string& SQL, bool RestoreSQLAfterwards);

  // The next job number (see the head of this file); recomputed from the highest job number
  // in use when the counter row is missing or forcemaximum is set.
  jobnumber findnextautonum(const std::string& puserAccount, const std::string& pJobReference,
                            bool forcemaximum);
  bool Updatenextautonum(jobnumber x);

  // ---- Reads of the order, job, tray and trace tables ----
  // The order whose OrderID is the trimmed Jobid; false when the open failed.
  bool Readjob(const std::string& Jobid, const std::string& asource);
  // Every column of the orders of the account (all accounts for ""), at most alimit rows.
  void Readfirstjob(const std::string& useraccount, int alimit);
  // The orders of the account (every order for "").
  void Readjobheaders(const std::string& useraccount);
  // The orders whose account number is any of the listed accounts.
  void ReadjobheadersforAccounts(const StringList& Accountlist);
  // The account's orders entered in the last days days, not yet received, or received since.
  void Readrecentordersforaccount(const std::string& UserAccount, int days, bool selectall);

  // ---- Connection ----
  // Flushes and closes the table objects and chains, then the module's own connection: never
  // one the program lent it (unless the module opened it again itself), and never one with a
  // transaction open on it. What a store holds that cannot be written (the server cannot be
  // reached within Closewaitseconds) is named change by change in the error list and the log (order and job, the
  // columns changed; "not known whether stored" where a write's answer was lost) and let go, and
  // Closewritten answers false.
  void closesql();
  // The last closesql wrote everything the stores held; false when it named changes let go.
  bool Closewritten = true;
  // How long closesql keeps trying to write what a store holds while the server cannot be
  // reached (a line down for a moment, a server restarting) before it names and lets it go.
  int Closewaitseconds = 20;
  // closesql; true when the connection is closed afterwards.
  bool DropConnection();
  // True when the module is open over a session, or could be opened again: a module bound with
  // opendatabase (or whose connection stayed open through a close) reopens that database's
  // connection when it has none and binds the chains over it again; one started from the lab
  // configuration runs the start-up again. Up to three rounds. An open connection alone is no
  // answer: after a close, or an open that met a loss, the stores are bound again first.
  bool RestoreConnection();
  // The stored flag; while it is false (and the module is not closing down) the 1st to 4th
  // read since the budget was renewed answers whether the connection has (or makes again) a
  // session; the connection is never closed or remade under the program's unit for it: the
  // read opens the module's data sets again.
  bool Getdbconnected();
  void Setdbconnected(bool value);

  // Events of the jobs client data set.
  platform::SqlReconcileAction cdsJobsReconcileError(platform::SqlDataSet& ds, platform::SqlUpdateError& e);

  // Events of the orders client data set.
  void cdsVantorraPostError(platform::SqlDataSet& ds, const platform::SqlError& e,
                            platform::SqlDataAction& action);
  platform::SqlReconcileAction cdsVantorraReconcileError(platform::SqlDataSet& ds,
                                                         platform::SqlUpdateError& e);
  // Column detection when the orders selection opens.
  void VantorradbAfterOpen(platform::SqlDataSet& ds);

  // ---- Start-up from the lab configuration (QZRDataModstart.cpp) ----
  // Reads the lab configuration of the files folder (or ForceIniname), connects and binds the
  // chains; useraccount limits the first orders selection to one account. Nothing when
  // already initialised. Never raises: failures are log lines and leave it uninitialised.
  void initialisesql(const std::string& pFilesfolder, const std::string& useraccount, StringList* loglist);
  [[nodiscard]] bool connectcdsVantorra(StringList* loglist);
  [[nodiscard]] bool connectcdsSettings();
  [[nodiscard]] bool UsingLivedb() const;
  bool AddEnteredIndex() { return false; }
  bool OpenVantorraTables() const { return !fConnectionOnly; }
  void SetOpenVantorraTables(bool value) { fConnectionOnly = !value; }

  // ---- More order reads (QZRDataModreads.cpp) ----
  void ReadCurrentOrdersPastStatus(int JobStatus);
  void ReadCurrentOrderstatus();
  void ReadCurrentOrdersinatray(int Maxlength);
  void ReadRecentOrders(int days);
  // Received (or cancelled) from enddate ("yymmdd") minus xdays to enddate; cusnolist limits the
  // accounts; filterstr is a condition of the program's own.
  void ReadCompletedOrders(bool fullmode, const std::string& enddate, int xdays, const StringList& cusnolist,
                           const std::string& filterstr);
  void ReadCancelledOrders(bool fullmode, const std::string& enddate, int xdays, const StringList& cusnolist);
  // The orders entered on the day ("ddmmyy"), in job-number order; at most alimit when above 0.
  void ReadOrdersenteredonaday(const std::string& addmmyy, int alimit);
  void Readjobsforaccount(const std::string& useraccount);
  void ReadReferences(const std::string& useraccount, const StringList& referencelist);
  void ReadOrders(const StringList& orderidlist);
  void ReadJobnums(const StringList& Jobnumslist);
  void ReadAlljobs(int aLimit);
  void Reload();
  void ReadFirstJob();
  void Readfirstjob(const std::string& useraccount);
  void Readfirstjob(const std::string& useraccount, const std::string& afterdate);
  void Readfirstjobafter(const std::string& useraccount, jobnumber firstjobnum);
  bool ReadJobnum(const std::string& Jobnum);
  void ReadOrdersandJobs(const std::string& sqlstr, const std::string& userstr);
  void Readrelevantorders(const std::string& fromyymmdd, const std::string& toyymmdd, const std::string& UserAccount,
                          const std::string& Userstr);
  void ReadCompletedordersandjobs(const std::string& ayymmdd, const std::string& UserAccount,
                                  const std::string& CurrentOrderId, const std::string& Userstr);
  bool ReadOrdersandJobsfromalist(const StringList& olist, const std::string& userstr);
  bool ReadOrdersandJobsByJobNumFromalist(const StringList& olist, const std::string& userstr);
  // Jobs (or traces) of the loaded orders: keys inline below SmallSearchlimit orders, else as a list.
  void Readjobsforloadedorders(const std::string& userstr, bool usejobnum);
  void Readjobnumbersforloadedorders(const std::string& userstr);
  void Readtracesforloadedorders(const std::string& userstr);
  void Readtracesfortoday(const std::string& userstr);
  void readordersinatray();
  // Suppliersused from the orders; where they cannot be read, empty with Suppliersfound false and
  // the reason reported.
  void findsuppliers();
  // The first and last job numbers of the days; "" or the reason they could not be read.
  std::string FindOrdernumberrange(const std::string& fromddmmyy, const std::string& toddmmyy, jobnumber& startno,
                                   jobnumber& endno);
  // The server's time; raises when it cannot be read.
  TDateTime GetDBTime();

  // ---- Job transfer files (jobtransfer.cpp) ----
  // Appends the transfer block of the current order and job records.
  void Addcurrentjobtojoblist(StringList& joblist);
  // Reads transfer blocks into the current records only (the last block stays in them).
  void ReadImportfile(StringList& joblist);
  // Imports a transfer file: new orders and job rows are added; existing ones are changed
  // only when allowupdate.
  void ReadfromImportfile(const std::string& Importfilename, bool allowupdate);
  // One block of an import file (the line at holds its "<NEWJOB>"), its order and job row
  // stored together or neither; ids are the order ids the import has read.
  void importblock(const StringList& lines, int at, bool allowupdate, StringList& ids,
                   platform::SqlConnection& c);
  // The orders of the listed order ids and their job rows; true when job rows came back.
  bool ReadOrderIDsandJobsfromalist(StringList& olist, const std::string& userstr);

  // ---- Connection upkeep (QZRDataModupkeep.cpp) ----
  [[nodiscard]] bool OpenSQLConnection();
  void CloseSQLConnection();  // raises what the connection raises
  [[nodiscard]] bool canconnect();
  void Checkconnection();
  void ResetSQL();
  [[nodiscard]] bool opencds();
  void closecds();
  // Closes and frees everything; a second call does nothing.
  void DataModuleDestroy();

  // Configuration values (the keys of the lab configuration's DATABASE, Vantorra, orders and
  // Connection sections).
  bool Alljobsmode = false;
  bool Simulatefailure = false;  // the next connectcdsVantorra fails once with "Connection failure"
  std::string Drivername, Libraryname, vendorlib, DatabaseConnection;
  int Portnum = 0;
  bool fConnectionOnly = false;
  bool NoDatabase = false;
  tlabconfigrec LabConfigrec;
  int Recordlimit = 0;
  std::string AdminSql;
  std::string ForceDatabasename, ForceHostName, ForceUserName, ForceUserPassword, ForceIniname;
  std::string ArchiveName, LiveDatabasename, ArchiveHost;
  std::string DBHost, DBUsername, DBUserpassword;
  std::string DBProductversion, DBProductname;
  int ver1 = 0, ver2 = 0;
  std::string ResetSQLFilesfolder, ResetSQLUserAccount;
  bool UsingZeos = false, UsingSQLite = false, SQLiteMemory = false;
  std::string DBPath;
  int SmallSearchlimit = 200;
  TDateTime Lastjobsreloadtime = 0;
  bool Uselogging = true;
  bool Suppliersfound = false;
  StringList Suppliersused;
  std::string ProviderUpdatemode, Refreshmode = "Auto", Resolvetodataset = "Auto", Keepconnection = "Auto";
  std::string Configfilename;  // the configuration file of the last start-up
  std::string Databaselogname; // the day's database log of the last start-up
  StringList Connectionparams; // the connection's parameter lines (as a lab configuration writes them)
  // The program's file name, for the configuration choice ("ZUDIDI" programs read
  // Labconfig.data); the running program's by default.
  std::string Programname;

 private:
  platform::SqlReconcileAction reconciledialog(const std::string& kind, const std::string& message);
  platform::SqlConnection& connectionforsql() const;  // raises without a connection
  bool guardedread(const std::string& where, const std::string& prefix, const std::string& what);
  void completedread(const std::string& where, const StringList& cusnolist);
  // 0 and no ids where the loaded orders cannot be read (the reason reported).
  int walkloadedorders(StringList& ids, StringList& nums, bool quoted, const std::string& onlyday);
  void tracesforloadedorders(const std::string& userstr, const std::string& onlyday);
  void stepline(StringList* loglist, const std::string& s) const;
  void message(StringList* loglist, const std::string& s);
  void readconfiguration(const std::string& inifile, StringList* loglist);
  void configureconnection(StringList* loglist);
  void setconnectionparam(const std::string& name, const std::string& value, StringList* loglist);
  [[nodiscard]] bool connectroutine(StringList* loglist);
  void bindconnection(platform::SqlConnection* c);
  void opentables(StringList* loglist);
  void reconnecttables();
  void waitrandom(int below);  // a wait of jarrandom(below) ms through jarsleep
  std::unique_ptr<tMysqlJardatabase> owndatabase_;
  // The chains were bound with opendatabase over a database the caller owns.
  bool lentdatabase_ = false;
  // The module opened that database's connection again itself (RestoreConnection): its to
  // close again. The program's own connection is never closed by the module.
  bool reopenedlent_ = false;
  bool restorelentdatabase();
  // The steps of opendatabase: the table names, the chains and the stores bound over them.
  [[nodiscard]] bool openchains(tMysqlJardatabase& db, StringList* loglist);
  // Gives up the rows of one of the module's data sets as the module closes: what its store
  // holds is written once more; what still cannot be is named change by change in the error
  // list and the log, and let go (Closewritten false).
  void letgo(platform::SqlDataSet& cds, const std::string& what);
  // Until when the close tries again to write what the stores hold (one wait for all of them).
  std::chrono::steady_clock::time_point closedeadline_{};
  bool counterstep(bool forcemaximum, jobnumber& result);
  // The common pattern of the order reads: closes, sets and reports the selection and opens it;
  // a failure is told by readfailed with what (say, "reading the job headers").
  bool readorders(const std::string& sql, const std::string& prefix, const std::string& what);
  void bindjobchains(platform::SqlConnection* c);
  // Gives an older trace table the key that lets an order hold several traces.
  void upgradetrace(platform::SqlConnection* c);
  void setjobtables(StringList* loglist);
  std::string lasterrorjob_, lasterrororder_;
  bool haveerrorjob_ = false;
  // The connection the chains are bound to, which tells the module when it goes (the program
  // may close its data application, and with it a database it lent the module, first): the
  // module then lets go of that database and binds its chains to none, so its close writes
  // nothing there and names what its stores held.
  platform::SqlConnection* watched_ = nullptr;
  void watch(platform::SqlConnection* c);
  void WriteBeforeUnit() override {}
  void ConnectionGone() override;
};

// The totals of an order from its price data: entries separated by "|", fields by ":"
// (2 quantity, 3 price, 5 nett, 7 kind, 8 cost; kind "P", or empty with "Post" in field 1,
// is postage).
struct tjobtransfertotals {
  double list = 0, nett = 0, cost = 0, post = 0;
};
tjobtransfertotals jobtransfertotals(const std::string& pricedata);

// The program's one data module (null until the program makes it).
extern TQZRDataModule* QZRDataModule;
