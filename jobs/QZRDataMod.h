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

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/qzrtypes.h"
#include "db/dbsetting.h"
#include "db/qzrdataset.h"
#include "platform/sqldataset.h"

class TDBorder;
class TDBTray;
class TDBJobs;
class TDBTrace;
class tMysqlJardatabase;

class TQZRDataModule {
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
  bool dbconnected = false;  // plain flag: the orders and settings chains are open
  std::string Databasename;
  StringList sqlerrorlist;  // the last 2,000 lines given to reporterror
  StringList TableNameslist;
  bool UseTrayTable = false, UseJobsTable = false, UseTraceTable = false;
  bool JobDetailsread = false, JobHeadersread = false;
  std::string JobheadersAccount;
  std::string Orderstablename = "`orders`";
  std::string RestoreSQL;
  int NextNuminc = 0;
  TDateTime Lastorderreloadtime = 0;
  bool LastWins = false;
  bool RunSQLSuccess = true;
  // The database whose connection the chains use, and on which key tables are made when the
  // program has no data application object.
  tMysqlJardatabase* database = nullptr;

  // Binds the chains over an open database: the table names, the orders selection (no rows),
  // the settings and tray tables, then Setcdsetc. True when the orders and settings chains
  // opened. The database must outlive the module (its table objects flush when freed).
  [[nodiscard]] bool opendatabase(tMysqlJardatabase& db, StringList* loglist = nullptr);
  void Setcdsetc(StringList* loglist);
  void reporterror(const std::string& S);
  bool SQLConnected() const;
  // The database key tables go on: the data application's, else this module's.
  tMysqlJardatabase* tempdatabase() const;

  std::string MakeSQLStr(bool fullmode) const;
  // Loads the orders not completed, not cancelled and entered in the last 365 days.
  std::string ReadCurrentOrders();
  // Opens the statement as the orders selection; elapsed seconds.
  double RunSQLRequest(const std::string& SQL);
  // Runs the ";"-separated statements without rows; elapsed seconds.
  double ExecSQLRequest(const std::string& SQL, bool RestoreSQLAfterwards);

  // The next job number (see the head of this file); recomputed from the highest job number
  // in use when the counter row is missing or forcemaximum is set.
  std::int64_t findnextautonum(const std::string& puserAccount, const std::string& pJobReference,
                               bool forcemaximum);
  bool Updatenextautonum(std::int64_t x);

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
  // Flushes and closes the table objects and chains, then the connection.
  void closesql();
  // closesql; true when the connection is closed afterwards.
  bool DropConnection();
  // True when the connection is open. (Bringing a closed one back needs the start-up.)
  bool RestoreConnection();
  bool Getdbconnected() const { return dbconnected; }

  // Events of the jobs client data set.
  platform::SqlReconcileAction cdsJobsReconcileError(platform::SqlDataSet& ds, platform::SqlUpdateError& e);

  // Events of the orders client data set.
  void cdsVantorraPostError(platform::SqlDataSet& ds, const platform::SqlError& e,
                            platform::SqlDataAction& action);
  platform::SqlReconcileAction cdsVantorraReconcileError(platform::SqlDataSet& ds,
                                                         platform::SqlUpdateError& e);
  // Column detection when the orders selection opens.
  void VantorradbAfterOpen(platform::SqlDataSet& ds);

 private:
  void flushpending();
  bool counterstep(bool forcemaximum, std::int64_t& result);
  // The common pattern of the order reads: closes, sets and reports the selection and opens it.
  bool readorders(const std::string& sql, const std::string& prefix, const std::string& context,
                  const std::string& openerror, const std::string& exceptionending);
  void bindjobchains(platform::SqlConnection* c);
  void setjobtables(StringList* loglist);
  std::string lasterrorjob_, lasterrororder_;
  bool haveerrorjob_ = false;
};

// The program's one data module (null until the program makes it).
extern TQZRDataModule* QZRDataModule;
