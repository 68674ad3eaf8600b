#include "jobs/QZRDataMod.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrstrings.h"
#include "db/mysqljardatabase.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "jobs/qzrtray.h"
#include "order/labconfig.h"
#include "order/pairchecks.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "platform/userprompt.h"
#include "tables/zydataapp.h"
#include "base/caughtexception.h"

TQZRDataModule* QZRDataModule = nullptr;

namespace {
const TQZRDataModule* labdatabasekeysowner = nullptr;
// The module whose database the reference check reads.
const TQZRDataModule* referenceowner = nullptr;
}  // namespace

namespace {

using clock_type = std::chrono::steady_clock;

double secondssince(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}


// Text of ASCII characters only: the same bytes in every character set a session may have.
bool isasciitext(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// A piece holding nothing but blanks and comments (the server would call it an empty query).
bool onlycomments(const std::string& text, const platform::sql::sqlreading& how) {
  return platform::sql::countstatements(text, how) == 0;
}

}  // namespace

TQZRDataModule::TQZRDataModule() {
  QZROrderds.init();
  QZRSettingds.init();
  QZRTrayds.init();
  QZROrderds.ASQL = &SQLVantorradb;
  QZRSettingds.ASQL = &SQLSettingsdb;
  QZRTrayds.ASQL = &SQLTraydb;
  QZRJobsds.init();
  QZRTraceds.init();
  QZRJobsds.ASQL = &SQLJobsdb;
  QZRTraceds.ASQL = &SQLTracedb;
  cdsJobs.OnReconcileError = [this](platform::SqlDataSet& ds, platform::SqlUpdateError& e) {
    return cdsJobsReconcileError(ds, e);
  };
  cdsJobs.AfterOpen = [this](platform::SqlDataSet& ds) {
    if (DBJobs && ds.FieldIndex("OrderId") >= 0 && ds.FieldIndex("AutoJobnum") >= 0)
      DBJobs->SFdatainsql = ds.FieldIndex("SFData") >= 0;
  };
  cdsVantorra.OnPostError = [this](platform::SqlDataSet& ds, const platform::SqlError& e,
                                   platform::SqlDataAction& a) { cdsVantorraPostError(ds, e, a); };
  cdsVantorra.OnEditError = [](platform::SqlDataSet&, const platform::SqlError& e,
                               platform::SqlDataAction&) {
    addcurrentsessionlog(std::string("Edit error:") + e.what());
  };
  cdsVantorra.OnDeleteError = [](platform::SqlDataSet&, const platform::SqlError& e,
                                 platform::SqlDataAction&) {
    addcurrentsessionlog(std::string("Delete error:") + e.what());
  };
  cdsVantorra.OnReconcileError = [this](platform::SqlDataSet& ds, platform::SqlUpdateError& e) {
    return cdsVantorraReconcileError(ds, e);
  };
  cdsVantorra.OnUpdateError = [](platform::SqlDataSet& ds, const platform::SqlUpdateError& e) {
    addcurrentsessionlog("Order Update error " + platform::sqlupdatekindname(e.Kind) + " " +
                         inttotext(e.ErrorCode) + " " + e.Message + " " + ds.FileName());
  };
  cdsVantorra.AfterOpen = [this](platform::SqlDataSet& ds) { VantorradbAfterOpen(ds); };
  cdsVantorra.OnNewRecord = [](platform::SqlDataSet&) { addcurrentsessionlog("New Record"); };
  // The lab configuration reader hands its DATABASE keys to the newest module.
  labdatabasekeysowner = this;
  labdatabasekeyshook = [this](const tlabdatabasekeys& k) {
    DatabaseConnection = k.connection;
    Drivername = k.drivername;
    Libraryname = k.libraryname;
    Portnum = k.port;
  };
  // The order-entry check of a reference reads the orders table of the newest module.
  referencehooks().database = [this]() -> tMysqlJardatabase* {
    return fDBConnected && database && database->opened() ? database : nullptr;
  };
  referenceowner = this;
}

TQZRDataModule::~TQZRDataModule() {
  if (labdatabasekeysowner == this) {
    labdatabasekeyshook = nullptr;
    labdatabasekeysowner = nullptr;
  }
  if (referenceowner == this) {
    referencehooks().database = nullptr;
    referenceowner = nullptr;
  }
  DataModuleDestroy();
  watch(nullptr);
  if (QZRDataModule == this) QZRDataModule = nullptr;
}

void TQZRDataModule::reporterror(const std::string& S) {
  addcurrentsessionlog(S);
  sqlerrorlist.Add(S);
  if (sqlerrorlist.Count() > 2000) sqlerrorlist.Delete(0);
}

bool TQZRDataModule::SQLConnected() const {
  return database && database->connectioninuse() && database->connectioninuse()->Connected();
}

tMysqlJardatabase* TQZRDataModule::tempdatabase() const {
  if (globalzydataapp && globalzydataapp->dbobj && globalzydataapp->dbobj->opened())
    return globalzydataapp->dbobj.get();
  return database;
}

// The open's reads are the library's own work (ForItself): with autocommit off the transaction
// they begin holds nothing but them and is committed as the open ends; one lost with its
// session meanwhile is the open's own and the scope ends it, and the open is made once more on a
// session made again. A transaction of the program's lost with its session before the open, or
// undone by the server before it (in autocommit, holding nothing there), holds nothing on the
// server: the open reads beside it (on a session made again where it was lost) and answers true,
// saying that the program's statements stay refused until it ends it. One open as the open began
// and lost since, or one whose undoing left a transaction on the server, is the program's to end:
// the open answers failed with the reason.
bool TQZRDataModule::opendatabase(tMysqlJardatabase& db, StringList* loglist) {
  for (int round = 1;; ++round) {
    bool opened = false;
    bool programs = false;
    bool lostbefore = false;
    std::string lost;
    {
      std::optional<platform::SqlConnection::ForItself> own;
      if (platform::SqlConnection* c = db.connectioninuse()) {
        own.emplace(*c);
        programs = own->ProgramsTransaction();
        lostbefore = c->TransactionLost();
      }
      opened = openchains(db, loglist);
      if (platform::SqlConnection* c = db.connectioninuse(); c && c->TransactionLost())
        lost = c->TransactionLostError().what();
    }
    if (lost.empty()) return opened;
    if (lostbefore && opened) {
      reporterror("The data module is open; the program's transaction stays refused until the "
                  "program ends it: " + lost);
      return true;
    }
    if (programs || round > 1) {
      reporterror("The data module is not open: " + lost +
                  (programs ? " (the program's transaction: the program ends it)" : ""));
      dbconnected = false;
      return false;
    }
    reporterror("The data module's open lost its session (" + lost + "): it is opened again");
  }
}

bool TQZRDataModule::openchains(tMysqlJardatabase& db, StringList* loglist) {
  database = &db;
  lentdatabase_ = &db != owndatabase_.get();
  Databasename = db.adatabasename.empty() ? db.databasename : db.adatabasename;
  platform::SqlConnection* c = db.connectioninuse();
  watch(c);
  SQLVantorradb.SetConnection(c);
  SQLSettingsdb.SetConnection(c);
  SQLTraydb.SetConnection(c);
  cdsVantorra.SetConnection(c);
  cdsSettings.SetConnection(c);
  cdsTray.SetConnection(c);
  if (!DBOrder) DBOrder = std::make_unique<TDBorder>();
  if (!DBSetting) DBSetting = std::make_unique<TDBSetting>();
  NextNuminc = 1;
  dbconnected = false;
  // The stores opened follow the tables there: a list that cannot be read opens nothing. A
  // statement refused once on a session made again (what the program held on the lost one is
  // named) is said, and the list read again.
  bool listed = false;
  for (int attempt = 0; attempt < 2 && !listed && c; ++attempt) {
    try {
      TableNameslist.Clear();
      for (const std::string& t : c->TableNames()) TableNameslist.Add(t);
      listed = true;
    } catch (const std::exception& e) {
      readfailed("reading the table names", e);
      if (platform::sqloutcomeof(e) != platform::SqlOutcome::NotRun || !c->Connected()) break;
    }
  }
  if (!listed) return false;
  auto hastable = [&](const char* name) {
    for (int i = 0; i < TableNameslist.Count(); ++i)
      if (uppertext(TableNameslist[i]) == uppertext(name)) return true;
    return false;
  };
  UseJobsTable = hastable("jobs");
  UseTrayTable = hastable("tray");
  UseTraceTable = hastable("trace");
  InitialCommandtext = MakeSQLStr(true) + " WHERE 1>1";
  QZROrderds.setsql(InitialCommandtext);
  QZRSettingds.setsql("SELECT * FROM `settings`");
  const bool orders = QZROrderds.opencds(cdsVantorra);
  if (!orders) reporterror("Vantorra not connected " + QZROrderds.opencdserror);
  const bool settings = QZRSettingds.opencds(cdsSettings);
  if (!settings) reporterror("Settings not connected " + QZRSettingds.opencdserror);
  bindjobchains(c);
  if (UseTrayTable) {
    QZRTrayds.setsql("SELECT * FROM `tray`");
    if (!QZRTrayds.opencds(cdsTray)) reporterror("Tray not connected " + QZRTrayds.opencdserror);
  }
  if (orders) {
    const auto& f = cdsVantorra.Fields();
    // BIGINT only: an INT UNSIGNED column is held to the 32-bit range.
    constexpr int longlongtype = 8;
    DBOrder->Jobnum64 = !f.empty() && f[0].Name == "AutoJobnum" && f[0].MysqlType == longlongtype;
  }
  dbconnected = orders && settings;
  dbconnecttries = 99;  // no automatic reconnection before a read has worked once
  sqlinitialised = true;
  if (dbconnected)
    Setcdsetc(loglist);
  else
    reporterror("Not Connected");
  return dbconnected;
}

void TQZRDataModule::Setcdsetc(StringList* loglist) {
  auto message = [&](const std::string& s) {
    reporterror(s);
    if (loglist) loglist->Add(s);
  };
  message("Set cds");
  DBOrder->UTFTable = UsingUTF;
  DBOrder->UseEnteredasOrderid = OrderIdBasedonentereddate;
  if (uppertext(refreshonfindmode) == "TRUE") DBOrder->refreshonfind = true;
  if (uppertext(refreshonfindmode) == "FALSE") DBOrder->refreshonfind = false;
  message(std::string("Orderidbasedonentereddate=") + (OrderIdBasedonentereddate ? "TRUE" : "FALSE"));
  message(std::string("UTF=") + (UsingUTF ? "TRUE" : "FALSE"));
  DBOrder->logging = false;
  DBOrder->setclientdataset(cdsVantorra, QZROrderds);
  DBOrder->databasename = Databasename;
  DBOrder->PauseConnection();
  VantorradbAfterOpen(cdsVantorra);
  DBSetting->UTFTable = UsingUTF;
  DBSetting->setclientdataset(cdsSettings, QZRSettingds);
  DBSetting->checkfields();
  LabConfigrec.readsetting(*DBSetting);
  if (UseTrayTable) {
    message("Tray");
    if (!DBTray) DBTray = std::make_unique<TDBTray>();
    if (uppertext(refreshonfindmode) == "TRUE") DBTray->refreshonfind = true;
    if (uppertext(refreshonfindmode) == "FALSE") DBTray->refreshonfind = false;
    DBTray->setclientdataset(cdsTray, QZRTrayds);
  }
  setjobtables(loglist);
  message("Close sttcds");
}

// The column flags follow every orders selection that reads the rows of the table (a count
// or maximum selection leaves them as they are).
void TQZRDataModule::VantorradbAfterOpen(platform::SqlDataSet& ds) {
  if (!DBOrder || ds.FieldIndex("OrderID") < 0 || ds.FieldIndex("AutoJobnum") < 0) return;
  std::vector<std::string> names;
  for (const auto& f : ds.Fields()) names.push_back(f.Name);
  DBOrder->setcolumnflags(names);
  if (ds.FieldCount() > 2) {
    platform::SqlProviderFlags key;
    key.InUpdate = key.InWhere = key.InKey = true;
    ds.SetProviderFlags(ds.Field(1).Name, key);
  }
  try {
    const auto defs = ds.IndexDefs();
    bool unique = false;
    for (const auto& d : defs)
      if (uppertext(d.Fields) == "AUTOJOBNUM" && d.Unique) unique = true;
    DBOrder->AutoJobnumisunique = unique;
  } catch (const std::exception&) {
    DBOrder->AutoJobnumisunique = false;
  }
}

std::string TQZRDataModule::MakeSQLStr(bool fullmode) const {
  if (!RestoreSQL.empty()) return RestoreSQL;
  if (fullmode) return "SELECT * " + std::string(" FROM ") + Orderstablename;
  return "SELECT `AutoJobnum`, `OrderID`, `AccountNo`, `Reference`, `OrderStatus`"
         ", `EnteredDate`, `ReceivedDate`, `JobTray`" " FROM " + Orderstablename;
}

std::string TQZRDataModule::ReadCurrentOrders() {
  if (!dbconnected) return "";
  const std::string D = datetoyymmdd(platform::now() - 365);
  try {
    // The orders held are written first (the list's close does it); when they cannot be, the
    // list stays as it was and the read fails with the reason.
    QZROrderds.closecds(cdsVantorra);
    JobDetailsread = false;
    const std::string sql = MakeSQLStr(true) +
                            " where ((`ReceivedDate` = '') and (`OrderStatus` <> 13)"
                            " and (`EnteredDate` > '" + D + "0000') )";
    QZROrderds.setsql(sql);
    reporterror("Read Current:" + sql);
    if (QZROrderds.opencds(cdsVantorra)) {
      Lastorderreloadtime = platform::now();
      JobHeadersread = false;
    } else {
      readfailed("reading the current orders", QZROrderds.opencdserror, QZROrderds.opencdslost);
    }
  } catch (const std::exception& e) {
    readfailed("reading the current orders", e);
  }
  dbconnected = cdsVantorra.Active();
  return "";
}

double TQZRDataModule::RunSQLRequest(const std::string& SQL) {
  const auto start = clock_type::now();
  RunSQLSuccess = true;
  const std::string sql = platform::trimmed(SQL);
  if (sql.empty()) return 0;
  try {
    // A statement without rows runs once and the list opens with its selection again.
    QZROrderds.closecds(cdsVantorra);
    QZROrderds.setsql(sql);
    if (QZROrderds.opencds(cdsVantorra)) {
      Lastorderreloadtime = platform::now();
    } else {
      reporterror("Open Error trying to run " + QZROrderds.currentsql() + " " +
                  QZROrderds.opencdserror);
      RunSQLSuccess = false;
    }
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " trying to run " + QZROrderds.currentsql());
    RunSQLSuccess = false;
  }
  dbconnected = cdsVantorra.Active();
  return secondssince(start);
}

double TQZRDataModule::ExecSQLRequest(const std::string& SQL, bool RestoreSQLAfterwards) {
  const auto start = clock_type::now();
  std::string text = platform::trimmed(SQL);
  if (text.empty()) return 0;
  // Any statement that fails, a stop, or a session that cannot be put back fails the request.
  RunSQLSuccess = true;
  // The order list is reopened with its own statement: the script's statements run on the
  // connection, once each, and never become what the list opens with.
  const std::string remembered = QZROrderds.currentsql();
  platform::SqlConnection* session = SQLVantorradb.Connection();
  try {
    // The orders held are written first; when they cannot be, nothing of the script runs.
    QZROrderds.closecds(cdsVantorra);
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " trying to run the script " + text);
    RunSQLSuccess = false;
    return secondssince(start);
  }
  // What the session is as the script begins (a transaction the caller holds, its database and
  // settings): what the script sets ends with it.
  const platform::SqlConnection::ScriptStart began =
      session ? session->BeginScript() : platform::SqlConnection::ScriptStart{};
  // Read as the server reads the text, one statement at a time: a versioned comment runs or is
  // skipped by the server's version, and each statement in the backslash mode the session has
  // when it comes (a statement before it may have switched it).
  platform::sql::statementreader reader(text);
  std::string piece;
  auto reading = [this] {
    const platform::SqlConnection* c = SQLVantorradb.Connection();
    return c ? platform::sql::scriptreading(*c) : platform::sql::sqlreading{};
  };
  int number = 0;
  while (reader.next(reading(), piece)) {
    const std::string statement = platform::trimmed(piece);
    if (onlycomments(statement, reading())) continue;
    ++number;
    try {
      if (!session) throw platform::SqlError("Connection Closed - the order list has no connection");
      // A statement of the script may have switched off the session's reports of a changed
      // character set: text other than ASCII goes in the character set the server says.
      if (!isasciitext(statement)) session->AskCharacterSet();
      (void)session->Program().Execute(statement);
    } catch (const std::exception& e) {
      reporterror(std::string("Error ") + e.what() + " trying to run " + statement);
      RunSQLSuccess = false;
      // A statement refused for good, or given up alone for a passing reason, leaves the
      // session and its transaction as they were: the next one runs. One not run, lost with
      // its session or gone with its transaction would leave the rest to run without it (or on
      // another session without what the lost one held): the script stops there.
      if (!platform::sqlscriptgoeson(e)) {
        reporterror("The script stopped at statement " + std::to_string(number) + " (" +
                    statement + "), " + platform::sqloutcomename(platform::sqloutcomeof(e)) +
                    ": " + e.what() + "; the statements after it were not run");
        break;
      }
    }
  }
  // What the script set for its session ends with it: later statements on this connection run
  // in the database, with the settings and the character set the session had before it, with
  // the session's reports of changes, and a transaction the script left open is rolled back, as
  // the client's session end would.
  if (session) {
    try {
      if (session->RestoreSessionAfterScript(began).RolledBack) {
        RunSQLSuccess = false;
        reporterror("The script left a transaction open (no COMMIT): it was rolled back, and "
                    "nothing it wrote in it is stored");
      }
    } catch (const std::exception& e) {
      reporterror(std::string("Error ") + e.what() + " trying to put the session back after the script");
      RunSQLSuccess = false;
    }
  }
  // The order list is opened again with the selection it had.
  if (RestoreSQLAfterwards &&
      platform::sql::returnsrows(remembered, session ? platform::sql::scriptreading(*session)
                                                     : platform::sql::sqlreading{})) {
    try {
      QZROrderds.setsql(remembered);
      if (QZROrderds.opencds(cdsVantorra))
        Lastorderreloadtime = platform::now();
      else
        reporterror("Open Error trying to run " + remembered + " " + QZROrderds.opencdserror);
    } catch (const std::exception& e) {
      reporterror(std::string("Error ") + e.what() + " trying to run " + remembered);
    }
    dbconnected = cdsVantorra.Active();
  }
  return secondssince(start);
}

// One step of the counter as a write unit: read the row "NextNum" with a lock, step it (or
// recompute it from the highest job number in use) and write it, all in one transaction. A lost
// session is made again and the step redone (at worst a number is skipped, never handed out
// twice); inside a caller's transaction (an order's insert) nothing is redone: the caller's
// unit decides.
bool TQZRDataModule::counterstep(bool forcemaximum, jobnumber& result) {
  platform::SqlConnection* c = database ? database->connectioninuse() : nullptr;
  Autonumresult = db::writeresult{};
  if (!c) {
    Autonumresult.message = "No database";
    return false;
  }
  const std::string idcolumn =
      platform::sql::ident(settingskeycolumn().empty() ? "IDField" : settingskeycolumn());
  db::writeunit unit;
  unit.name = "Job number counter";
  unit.attempts = 4;
  unit.reconnect = [this](std::string& why) {
    try {
      database->reconnect();
      return true;
    } catch (const std::exception& e) {
      why = e.what();
      reporterror("Reconnect:" + why);
      return false;
    }
  };
  // A step whose COMMIT went unanswered is taken again: a number skipped at worst.
  unit.stored = [](platform::SqlConnection&) -> std::optional<bool> { return false; };
  unit.body = [&](db::writeattempt& a) {
    platform::SqlConnection& conn = a.conn;
    if (!forcemaximum && NextNuminc > 0) {
      // The usual step in one statement: the row lock of the UPDATE makes read, step and
      // write one atomic change, and LAST_INSERT_ID hands the new value back to this session
      // only. The statement is prepared once per session; the step is bound.
      const std::string step = platform::SqlConnection::ToBytes(inttotext(NextNuminc));
      platform::SqlStatement& stmt = conn.Library().Prepared(
          "UPDATE `settings` SET `Setting` = LAST_INSERT_ID(CAST(`Setting` AS SIGNED) + "
          "CAST(? AS SIGNED)) WHERE " + idcolumn + " = 'NextNum'");
      if (stmt.Execute({platform::SqlParam{step}}) == 1) {
        result = static_cast<jobnumber>(stmt.InsertId());
        return;
      }
    }
    a.begin();
    const auto row = conn.Library().Query("SELECT `Setting` FROM `settings` WHERE " + idcolumn +
                                " = 'NextNum' FOR UPDATE");
    const bool found = row.RowCount() > 0;
    jobnumber value = 0;
    if (found && !forcemaximum) {
      value = texttojobnumber(row.Text(0, 0)) + NextNuminc;
    } else {
      reporterror(found ? "Nextnum - get maximum" : "NextNum not found");
      // A locking read: it sees every order committed by now, where a plain read inside a
      // caller's transaction sees its snapshot (which may hold none of them) and would set
      // the counter below numbers already stored.
      const auto max = conn.Library().Query(
          "SELECT `AutoJobnum` FROM `orders` ORDER BY `AutoJobnum` DESC LIMIT 1 FOR UPDATE");
      jobnumber highest = 0;
      if (max.RowCount() == 0 || max.Text(0, 0).empty())
        reporterror("GetMax not found SELECT `AutoJobNum` FROM `orders` ORDER BY `AutoJobNum` DESC LIMIT 1");
      else
        highest = texttojobnumber(max.Text(0, 0));
      // Never back: not below the counter as stored nor below a number already handed out
      // (one of a transaction that was rolled back is not stored, but may have been used).
      if (found) highest = std::max(highest, texttojobnumber(row.Text(0, 0)));
      highest = std::max(highest, Highesthandedout);
      value = highest > 0 ? highest + NextNuminc : 1;
      reporterror("Set to " + jobnumbertotext(value));
    }
    if (found)
      conn.Library().Execute("UPDATE `settings` SET `Setting` = " + platform::sql::str(conn, jobnumbertotext(value)) +
                   " WHERE " + idcolumn + " = 'NextNum'");
    else
      conn.Library().Execute("INSERT INTO `settings` (" + idcolumn + ", `Setting`) VALUES ('NextNum', " +
                   platform::sql::str(conn, jobnumbertotext(value)) + ")");
    a.commit();
    result = value;
  };
  Autonumresult = db::runwriteunit(*c, unit);
  if (Autonumresult.state == db::writestate::stored) {
    Highesthandedout = std::max(Highesthandedout, result);
    return true;
  }
  reporterror(Autonumresult.message + " setting next num");
  return false;
}

jobnumber TQZRDataModule::findnextautonum(const std::string& puserAccount,
                                          const std::string& pJobReference, bool forcemaximum) {
  reporterror("Order:" + upperfixed(puserAccount, 10, ' ') + upperfixed(pJobReference, 30, ' '));
  jobnumber result = 1;
  Autonumdrawn = counterstep(forcemaximum, result);
  return Autonumdrawn ? result : 1;
}

bool TQZRDataModule::Updatenextautonum(jobnumber x) {
  platform::SqlConnection* c = database ? database->connectioninuse() : nullptr;
  if (!c) return true;
  try {
    const std::string idcol = platform::sql::ident(settingskeycolumn().empty() ? "IDField" : settingskeycolumn());
    c->Library().Execute("INSERT INTO `settings` (" + idcol + ", `Setting`) VALUES ('NextNum', " +
               platform::sql::str(*c, jobnumbertotext(x)) + ") ON DUPLICATE KEY UPDATE `Setting` = " +
               platform::sql::str(*c, jobnumbertotext(x)));
  } catch (const std::exception& e) {
    reporterror(std::string(e.what()) + " setting next num");
  }
  return true;
}

void TQZRDataModule::cdsVantorraPostError(platform::SqlDataSet& ds, const platform::SqlError& e,
                                          platform::SqlDataAction& action) {
  addcurrentsessionlog(std::string("Post error:") + e.what());
  if (std::string(e.what()) != "Key violation." || !DBOrder || !DBOrder->AutoJobnumisunique) return;
  action = platform::SqlDataAction::Fail;
  const std::string job = ds.AsText("AutoJobnum");
  const std::string order = ds.AsText("OrderId");
  if (haveerrorjob_ && job == lasterrorjob_ && order == lasterrororder_) return;
  DBOrder->duplicatefound = true;
  ++DBOrder->duplicatecount;
  haveerrorjob_ = true;
  lasterrorjob_ = job;
  lasterrororder_ = order;
}

platform::SqlReconcileAction TQZRDataModule::cdsVantorraReconcileError(platform::SqlDataSet& ds,
                                                                      platform::SqlUpdateError& e) {
  std::string message = e.Message;
  if (message.find("SQL not supported") != std::string::npos) message = "Duplicate found";
  const std::string kind = platform::sqlupdatekindname(e.Kind);
  addcurrentsessionlog("Reconcile error " + kind + " " + inttotext(e.ErrorCode) + " " + message +
                       " " + ds.FileName());
  if (DBOrder) {
    const tdborderrec& r = DBOrder->orderrec;
    addcurrentsessionlog(r.getjobnum());
    addcurrentsessionlog(r.OrderId);
    addcurrentsessionlog(r.Accountno);
    addcurrentsessionlog(r.Reference);
    addcurrentsessionlog(inttotext(r.OrderStatus) + " " + r.EnteredDate + " " + r.ReceivedDate);
  }
  const bool duplicate = message.find("Duplicate") != std::string::npos;
  const bool primary = message.find("PRIMARY") != std::string::npos ||
                       message.find("Key 1") != std::string::npos;
  if (e.Kind == platform::SqlUpdateKind::Insert && duplicate && DBOrder) {
    DBOrder->duplicatefound = true;
    DBOrder->duplicateprimary = primary;
    ++DBOrder->duplicatecount;
    if (DBOrder->duplicatecount <= 100) return platform::SqlReconcileAction::Cancel;
    return reconciledialog(kind, message);
  }
  if (e.Kind == platform::SqlUpdateKind::Modify) {
    if (duplicate && DBOrder) {
      DBOrder->duplicatefound = true;
      DBOrder->duplicateprimary = primary;
    }
    if (LastWins) return platform::SqlReconcileAction::Correct;
  }
  return reconciledialog(kind, message);
}

// The user decides what becomes of a change the server refused. Without a user (or without an
// answer) it is skipped: the store's flush cancels it and names it, so nothing goes silently.
platform::SqlReconcileAction TQZRDataModule::reconciledialog(const std::string& kind, const std::string& message) {
  std::string answer = "Skip";
  const bool answered = platform::userprompt().inputline(
      "Update error", kind + ": " + message + "\nSkip, Cancel, Correct or Abort?", answer);
  const std::string a = uppertext(platform::trimmed(answer));
  if (answered && a == "CANCEL") return platform::SqlReconcileAction::Cancel;
  if (answered && a == "CORRECT") return platform::SqlReconcileAction::Correct;
  if (answered && a == "ABORT") return platform::SqlReconcileAction::Abort;
  addcurrentsessionlog("Reconcile: the change is skipped (" + kind + ")");
  return platform::SqlReconcileAction::Skip;
}
