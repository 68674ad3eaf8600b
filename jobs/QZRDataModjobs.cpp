// The lab data module's jobs and trace chains, its order reads for one job, the first jobs and
// the job headers of accounts, and the orderly close of its chains and connection.
#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrstrings.h"
#include "db/mysqljardatabase.h"
#include "jobs/QZRDataMod.h"
#include "jobs/jobslistobj.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "jobs/qzrtray.h"
#include "jobs/storeapply.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"

namespace {

// Connects the job and trace stores to the database, reads orders for one job or for accounts into
// cdsVantorra, and closes it all in a fixed order. bindjobchains opens the job and trace data
// sets, and setjobtables hands them to the table objects. The readers share one list: a read that
// opens replaces the orders loaded before it, and dbconnected then follows whether cdsVantorra is
// open, which decides if later reads may start. Read failures are reported through readfailed and
// not thrown. closesql uses letgo to write or name what each store still holds before the
// connection goes.
const char* truefalse(bool b) { return b ? "TRUE" : "FALSE"; }

// The job list reaches the program's data module through these.
void installjoblistdatabase() {
  // The hooks look up the QZRDataModule global at each call and capture nothing, so they can be
  // installed again at each bind. While there is no module they give false, an error text and a
  // null connection.
  tjoblistdatabase& hooks = joblistdatabase();
  hooks.connected = [] { return QZRDataModule && QZRDataModule->Getdbconnected(); };
  hooks.execsql = [](const std::string& sql) {
    if (!QZRDataModule) return std::string("Error no data module");
    return QZRDataModule->QZROrderds.ExecSQLstr(QZRDataModule->cdsVantorra, sql);
  };
  hooks.connection = []() -> platform::SqlConnection* {
    return QZRDataModule && QZRDataModule->database ? QZRDataModule->database->connectioninuse() : nullptr;
  };
}

}  // namespace

// The connection is set on all four objects before either data set is opened, because opencds
// needs it. A data set that fails to open is reported and does not keep the other from opening.
void TQZRDataModule::bindjobchains(platform::SqlConnection* c) {
  installjoblistdatabase();
  SQLJobsdb.SetConnection(c);
  SQLTracedb.SetConnection(c);
  cdsJobs.SetConnection(c);
  cdsTrace.SetConnection(c);
  if (UseJobsTable) {
    // The condition 1>1 is false for each row, so the open brings the table's columns and no rows.
    // The data set is then active and empty.
    QZRJobsds.setsql("select * from jobs where 1>1");
    if (!QZRJobsds.opencds(cdsJobs)) reporterror("Jobs not connected " + QZRJobsds.opencdserror);
  }
  if (UseTraceTable) {
    // The key is upgraded before the select, so the data set opens on the table as the upgrade
    // leaves it. A failed upgrade is only reported, and the open is still tried.
    upgradetrace(c);
    QZRTraceds.setsql("select * from trace where 1>1");
    if (!QZRTraceds.opencds(cdsTrace)) reporterror("Trace not connected " + QZRTraceds.opencdserror);
  }
}

void TQZRDataModule::upgradetrace(platform::SqlConnection* c) {
  if (!c) return;
  std::string error;
  if (!upgradetracekey(*c, "trace", error)) reporterror("Trace table not upgraded: " + error);
}

// Can be called again: a table object that exists is kept and only given its settings and data set
// anew. The progress messages go to the error report and, when loglist is not null, to that list
// too.
void TQZRDataModule::setjobtables(StringList* loglist) {
  auto message = [&](const std::string& s) {
    reporterror(s);
    if (loglist) loglist->Add(s);
  };
  if (UseJobsTable) {
    message("Jobs");
    if (!DBJobs) DBJobs = std::make_unique<TDBJobs>();
    DBJobs->UTFTable = UsingUTF;
    DBJobs->ReadAllmode = ReadAllmode;
    DBJobs->databasename = Databasename;
    // Only TRUE or FALSE, in upper or lower case, changes refreshonfind. With any other text, the
    // empty one included, the table object keeps the value it has.
    if (uppertext(refreshonfindmode) == "TRUE") DBJobs->refreshonfind = true;
    if (uppertext(refreshonfindmode) == "FALSE") DBJobs->refreshonfind = false;
    DBJobs->setclientdataset(cdsJobs, QZRJobsds);
    DBJobs->keytabledb = tempdatabase();
    DBJobs->ExecSQLRequest = [this](const std::string& script) { (void)ExecSQLRequest(script, true); };
  }
  if (UseTraceTable) {
    message("Trace");
    if (!DBTrace) DBTrace = std::make_unique<TDBTrace>();
    if (uppertext(refreshonfindmode) == "TRUE") DBTrace->refreshonfind = true;
    if (uppertext(refreshonfindmode) == "FALSE") DBTrace->refreshonfind = false;
    DBTrace->setclientdataset(cdsTrace, QZRTraceds);
    DBTrace->keytabledb = tempdatabase();
  }
}

platform::SqlReconcileAction TQZRDataModule::cdsJobsReconcileError(platform::SqlDataSet& ds,
                                                                  platform::SqlUpdateError& e) {
  addcurrentsessionlog("Jobs Reconcile error " + platform::sqlupdatekindname(e.Kind) + " " +
                       inttotext(e.ErrorCode) + " " + e.Message + " " + ds.FileName());
  // The failed change is dropped here; the jobs object's flush drops the rest of the batch.
  return platform::SqlReconcileAction::Cancel;
}

// Gives read failures one wording. For example, what "reading the job" with an empty reason and
// connection false reports "Error reading the job: no reason given".
void TQZRDataModule::readfailed(const std::string& what, const std::string& reason, bool connection) {
  reporterror((connection ? "Error connecting to the database " : "Error ") + what + ": " +
              (reason.empty() ? std::string("no reason given") : reason));
}

// Having no connection in use already counts as a connection error. The null test stands first so
// that islostconnection is asked only about a real connection.
void TQZRDataModule::readfailed(const std::string& what, const std::exception& e) {
  const platform::SqlConnection* c = database ? database->connectioninuse() : nullptr;
  readfailed(what, e.what(), !c || islostconnection(e, c));
}

// Runs one order select through close, set and open, and returns true only when the new list
// opened. The caller sets JobHeadersread or JobDetailsread itself after success. An exception from
// the close skips the rest, so the new statement is neither set nor opened.
bool TQZRDataModule::readorders(const std::string& sql, const std::string& prefix, const std::string& what) {
  bool opened = false;
  try {
    QZROrderds.closecds(cdsVantorra);
    // Cleared only after the close went through, so when the close throws, the flag still
    // describes the list that was loaded before.
    JobDetailsread = false;
    QZROrderds.setsql(sql);
    reporterror(prefix + sql);
    opened = QZROrderds.opencds(cdsVantorra);
    if (opened)
      Lastorderreloadtime = platform::now();
    else
      readfailed(what, QZROrderds.opencdserror, QZROrderds.opencdslost);
  } catch (const std::exception& e) {
    readfailed(what, e);
  }
  // This follows the data set and not the server. After a failed open it is false and the guarded
  // reads return at once; where the close failed and the old list is still open, it stays true.
  dbconnected = cdsVantorra.Active();
  return opened;
}

// The result says that the select opened, not that it found a row. A caller that needs the order
// must still look at the records.
bool TQZRDataModule::Readjob(const std::string& Jobid, const std::string& asource) {
  if (!dbconnected) return false;
  bool result = false;
  try {
    platform::SqlConnection* c = database ? database->connectioninuse() : nullptr;
    if (!c) throw std::runtime_error("no connection");
    QZROrderds.closecds(cdsVantorra);
    // The id is trimmed and then quoted for the connection in use, which is why a missing
    // connection is thrown before the text is built.
    const std::string sql =
        "Select * from " + Orderstablename + " where OrderID = " + platform::sql::str(*c, platform::trimmed(Jobid));
    QZROrderds.setsql(sql);
    reporterror(asource + " Read Job: " + sql);
    if (QZROrderds.opencds(cdsVantorra)) {
      Lastorderreloadtime = platform::now();
      JobDetailsread = true;
      result = true;
    } else {
      readfailed("reading the job", QZROrderds.opencdserror, QZROrderds.opencdslost);
    }
  } catch (const std::exception& e) {
    readfailed("reading the job", e);
  }
  // When the job's read leaves the data set closed, an empty list is opened in its place. Without
  // it dbconnected would turn false below and one failed job read would shut out the reads after
  // it. The result stays false even when this second open works.
  if (!cdsVantorra.Active()) {
    try {
      QZROrderds.setsql("Select * from " + Orderstablename + " where OrderID = 'xx'");
      if (!QZROrderds.opencds(cdsVantorra))
        readfailed("opening the empty order list after the job", QZROrderds.opencdserror,
                   QZROrderds.opencdslost);
    } catch (const std::exception& e) {
      readfailed("opening the empty order list after the job", e);
    }
  }
  dbconnected = cdsVantorra.Active();
  JobHeadersread = false;
  return result;
}

void TQZRDataModule::Readfirstjob(const std::string& useraccount, int alimit) {
  if (!dbconnected) return;
  try {
    platform::SqlConnection* c = database ? database->connectioninuse() : nullptr;
    if (!c) throw std::runtime_error("no connection");
    // The orders held are written first; when they cannot be, the list stays as it was.
    try {
      QZROrderds.closecds(cdsVantorra);
    } catch (const std::exception& e) {
      reporterror(std::string("Error ") + e.what() + " (read first)");
      dbconnected = cdsVantorra.Active();
      return;
    }
    std::string sql = "SELECT * FROM " + Orderstablename;
    if (!useraccount.empty())
      sql += " WHERE `OrderID` LIKE " + platform::sql::likeprefix(*c, padright(useraccount, 10));
    // An alimit of 10 adds LIMIT 10; zero or less adds nothing, so each matching order is read.
    if (alimit > 0) sql += " LIMIT " + platform::sql::num(alimit);
    QZROrderds.setsql(sql);
    reporterror("Read First Job: " + QZROrderds.currentsql());
  } catch (const std::exception& e) {
    readfailed("reading the first job", e);
  }
  // Up to four opens follow one another without a pause, and the first that works ends the loop.
  // Each failure is reported with its attempt number.
  for (int attempt = 1; attempt <= 4; ++attempt) {
    const std::string what = "reading the first job (attempt " + inttotext(attempt) + ")";
    try {
      if (QZROrderds.opencds(cdsVantorra)) {
        JobDetailsread = true;
        Lastorderreloadtime = platform::now();
        break;
      }
      readfailed(what, QZROrderds.opencdserror, QZROrderds.opencdslost);
    } catch (const std::exception& e) {
      readfailed(what, e);
    }
  }
  dbconnected = cdsVantorra.Active();
  reporterror(std::string("Read First completed ") + truefalse(dbconnected));
}

// An empty account adds no condition, and then no connection is needed for quoting. If the text
// cannot be built the method returns before readorders, so the loaded orders and their flags stay
// as they were.
void TQZRDataModule::Readjobheaders(const std::string& useraccount) {
  if (!dbconnected) return;
  std::string sql = MakeSQLStr(true);
  try {
    if (!useraccount.empty()) {
      platform::SqlConnection* c = database ? database->connectioninuse() : nullptr;
      if (!c) throw std::runtime_error("no connection");
      sql += " WHERE `OrderID` LIKE " + platform::sql::likeprefix(*c, padright(useraccount, 10));
    }
  } catch (const std::exception& e) {
    readfailed("reading the job headers", e);
    return;
  }
  if (readorders(sql, "Read Job Headers:", "reading the job headers")) {
    // The flag and the account are set together and only after success, so JobheadersAccount names
    // the account of the last header read that worked.
    JobHeadersread = true;
    JobheadersAccount = useraccount;
  }
}

void TQZRDataModule::Readrecentordersforaccount(const std::string& UserAccount, int days, bool /*selectall*/) {
  if (!dbconnected) return;
  // The cutoff is a day in yymmdd form. With days 7 on 15 March 2024 it is 240308.
  const std::string D = datetoyymmdd(platform::now() - days);
  std::string sql = MakeSQLStr(true);
  try {
    std::string joint = " WHERE";
    if (!UserAccount.empty()) {
      platform::SqlConnection* c = database ? database->connectioninuse() : nullptr;
      if (!c) throw std::runtime_error("no connection");
      sql += " WHERE `OrderID` LIKE " + platform::sql::likeprefix(*c, padright(UserAccount, 10));
      joint = " AND";
    }
    // The three date tests share one outer bracket, so the account condition joined by AND applies
    // to all of them. Orders with an empty ReceivedDate come back however old they are.
    sql += joint + " ((`EnteredDate` >= '" + D + "')" + " or (`ReceivedDate` = '')" +
           " or (`ReceivedDate` >= '" + D + "'))";
  } catch (const std::exception& e) {
    readfailed("reading the recent orders of the account", e);
    return;
  }
  if (readorders(sql, "Read Job Headers(C):", "reading the recent orders of the account")) {
    JobHeadersread = true;
    JobheadersAccount = UserAccount;
  }
}

void TQZRDataModule::ReadjobheadersforAccounts(const StringList& Accountlist) {
  if (!dbconnected) return;
  std::string sql = MakeSQLStr(true);
  try {
    platform::SqlConnection* c = database ? database->connectioninuse() : nullptr;
    if (!c) throw std::runtime_error("no connection");
    // Accounts A1 and B2 give WHERE ( `AccountNo` = 'A1') or ( `AccountNo` = 'B2'). An empty list
    // adds no condition, so the read is not limited to any account.
    for (int i = 0; i < Accountlist.Count(); ++i)
      sql += (i == 0 ? " WHERE ( `AccountNo` = " : " or ( `AccountNo` = ") + platform::sql::str(*c, Accountlist[i]) + ")";
  } catch (const std::exception& e) {
    readfailed("reading the job headers of the accounts", e);
    return;
  }
  if (readorders(sql, "Read Job Headers:", "reading the job headers of the accounts")) {
    JobHeadersread = true;
    // Only the first account of the list is remembered, although the loaded orders may belong to
    // several.
    JobheadersAccount = Accountlist.Count() > 0 ? Accountlist[0] : std::string();
  }
}

void TQZRDataModule::closesql() {
  // Starts as true and is turned false by an order whose write was never answered, or by letgo
  // when a store's changes are not written.
  Closewritten = true;
  // The stores close whenever they stand, connected or not, so nothing they hold goes unnamed
  // and the next open binds fresh ones.
  if (fDBConnected || DBOrder || DBSetting || DBJobs || DBTray || DBTrace) {
    // withlog governs only the opening line and the error line of this block. Changes that were
    // not stored are reported either way.
    const bool withlog = getcurrentdatadefn() && getcurrentdatadefn()->dataobj;
    if (withlog) reporterror("Close SQL");
    // What the stores still hold is written as units of the library's own, never into a unit
    // of the program (in either autocommit mode).
    std::optional<platform::SqlConnection::ForItself> forself;
    // forself stays empty when the order data set has no connection. It lasts to the end of this
    // block, so it spans the writes of all the stores and ends before CloseSQLConnection.
    if (platform::SqlConnection* c = cdsVantorra.Connection()) forself.emplace(*c);
    std::string letter = "A";
    // One wait for the whole close, however many stores hold changes.
    closedeadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(0, Closewaitseconds));
    try {
      letter = "C";
      letgo(cdsVantorra, "Order");
      // Asked after the last write attempt and before DBOrder is released, because the record
      // comes from that store.
      if (const tdborderrec* notknown = DBOrder ? DBOrder->notknownorder() : nullptr) {
        const tdborderrec& r = *notknown;
        Closewritten = false;
        reporterror("Order Not known whether stored (the answer to its write was lost): " +
                    platform::trimmed(r.OrderId) + " (job " + r.getjobnum() + "), new, let go at close");
      }
      if (DBOrder) DBOrder.reset();
      letter = "E";
      QZROrderds.closecds(cdsVantorra);
      letter = "F";
      if (DBSetting) {
        // Every setting held is written at close, whatever the count it holds back.
        DBSetting->flushcount = 0;
        // The settings are flushed before letgo closes their data set and before the store is
        // released.
        DBSetting->flush();
      }
      letter = "H";
      letgo(cdsSettings, "Setting");
      DBSetting.reset();
      letter = "M";
      QZRSettingds.Closedb();
      letter = "N";
      // Changes a table object batches are written before its data set closes (letgo names
      // what it still cannot write).
      if (DBJobs) {
        letter = "P";
        letgo(cdsJobs, "Job");
        // DBJobs was given this data set and chain in setjobtables, so it is released before the
        // chain closes. The tray and trace stores follow the same order.
        DBJobs.reset();
        letter = "S";
        QZRJobsds.Closedb();
      }
      letter = "T";
      if (DBTray) {
        letgo(cdsTray, "Tray");
        DBTray.reset();
        letter = "X";
        QZRTrayds.Closedb();
      }
      letter = "T1";
      if (DBTrace) {
        letgo(cdsTrace, "Trace");
        DBTrace.reset();
        letter = "X1";
        QZRTraceds.Closedb();
      }
      letter = "Y";
      dbconnected = false;
      letter = "Z";
      // All five chains are closed down, whether or not their table objects existed.
      QZROrderds.closedown();
      QZRSettingds.closedown();
      QZRTrayds.closedown();
      QZRJobsds.closedown();
      QZRTraceds.closedown();
    } catch (const std::exception& e) {
      // An exception skips the remaining steps of the block, and letter tells which step had
      // begun. The connection is still closed below.
      if (withlog) reporterror(letter + " Close SQL error:" + e.what());
    }
  }
  sqlinitialised = false;
  dbconnected = false;
  Suppliersused.Clear();
  try {
    if (SQLConnected()) CloseSQLConnection();
  } catch (const std::exception& e) {
    reporterror(std::string("Close SQL error:") + e.what());
  }
}

void TQZRDataModule::letgo(platform::SqlDataSet& cds, const std::string& what) {
  if (cds.Holds()) {
    // What is held is written, tried again while the server cannot be reached for up to
    // Closewaitseconds (a line that drops for a moment, a server restarting), then named.
    std::string why;
    // The first attempt does not look at the deadline, so a store reached after an earlier one
    // used up the shared wait still gets one write.
    for (int attempt = 0; cds.WriteHeld && cds.Holds(); ++attempt) {
      if (attempt > 0) {
        if (std::chrono::steady_clock::now() >= closedeadline_) break;
        jarsleep(250);
      }
      try {
        // Each attempt overwrites why, so a failure followed by a write that returns empty text is
        // not reported.
        why = cds.WriteHeld(cds);
      } catch (const std::exception& e) {
        why = e.what();
      }
    }
    if (!why.empty() && !cds.Holds()) {
      // Refused for good at the close's write: the store named and cancelled each change
      // refused; the close says that not everything it held is stored.
      Closewritten = false;
      reporterror(what + " changes not written at close: " + why);
    }
    if (cds.Holds()) {
      Closewritten = false;
      reporterror(what + " changes not written at close (" + std::to_string(cds.ChangeCount()) +
                  "): they are let go" + (why.empty() ? std::string() : ": " + why));
      // The names must be read before CancelUpdates, which drops the changes they are taken from.
      for (const std::string& line : heldchangenames(cds)) reporterror(what + " " + line + ", let go at close");
      // Cleared first, so that neither the cancel nor the close below can start a write of changes
      // just reported as let go.
      cds.WriteHeld = nullptr;
      cds.CancelUpdates();
    }
  }
  cds.Close();
}

// closesql reports its errors and does not return them, so the answer is taken from the
// connection's own state.
bool TQZRDataModule::DropConnection() {
  closesql();
  return !SQLConnected();
}

