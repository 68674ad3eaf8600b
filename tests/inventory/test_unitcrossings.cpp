// Nothing a store holds crosses a unit of the program. One workstation (the data application
// object with its stock engine, the lab data module over the same database object, and a table
// of the table layer on it), connected as a lab account with only SELECT, INSERT, UPDATE, DELETE
// and EXECUTE. For each store:
//   the order store, the jobs store, the tray store, the trace store and the settings store of
//   the data module; a table of the table layer; the stock engine;
// the table of cases crosses
//   what is done inside the unit: nothing; a read of the store's own data set (its reload or
//     lookup); another selection of that data set (a copy table of the same shape, or other rows
//     for the traces and the stock rows); the data module's order reads (Readjob, ReadCurrentOrders,
//     ReadRecentOrders); RunSQLRequest of a SELECT;
//   how the unit ends: COMMIT; ROLLBACK; an implicit commit (a START TRANSACTION sent inside the
//     open unit, then COMMIT of the new one); a deadlock with another workstation, then the
//     program's ROLLBACK; the session killed from another, then the program's ROLLBACK; CALL of a
//     procedure that commits; CALL of one that rolls back;
//   how the program works: autocommit with START TRANSACTION units, or autocommit off (the unit
//     opens with the first statement after an end);
//   the store's flushcount: 0, 2 and 10.
// The deadlock and the killed session cost most (the deadlock waits for the other workstation),
// so they are crossed with every read and both ways of working, with one flushcount each (the
// three taken in turn); every other end is crossed with everything.
//
// Each case: the store's rows on the server; a change B before the unit (with autocommit, held
// back at a flushcount above 0 and written as the unit begins; with autocommit off, made in the
// unit before, which the program commits); inside the unit a statement of the program's own and a
// change U (an added row and a changed one), written into the unit as it is made, so nothing is
// held; the read; the end; the store's flush (with autocommit off, then COMMIT). Then on the
// server: B once, U once when the unit committed and not at all otherwise, the program's own row
// likewise, nothing in the table another selection read, and for the orders distinct job numbers
// with the counter at the highest, for the stock each level the start plus its stored movements
// under distinct numbers. Where the read left the store its own rows, the store shows them after
// the end as it read and wrote them in the unit, whatever the end, until the program reads them
// again (the stock engine's lookup of its header rows reads them again after a unit that did not
// commit, and shows what the server holds); once its own selection is read again it shows what the
// server holds. Its next change is stored once.
//
// Also: what the stores hold at the program's end (the data module's close, each store's end, and
// the data application closed before the module), with autocommit and with autocommit off; and an
// order whose supplier columns were NULL when the store read it, set by another workstation
// before this one changes the order's status.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/qzrcipher.h"
#include "db/dbsetting.h"
#include "db/mysqljartable.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "jobs/qzrtray.h"
#include "order/qzrdatadefn.h"
#include "platform/sqlhelpers.h"
#include "tests/db/dbtest.h"
#include "tests/inventory/inventorytest.h"
#include "tests/support/endsession.h"
#include "tests/support/lockcrossing.h"
#include "tests/support/unitends.h"

namespace unitcrossings {

using inventorytest::code;

// The stock code no case moves (the other rows a selection of the stock rows reads).
const std::string othercode = "L-XYZ65+01.00+00.50";
constexpr int StartLevel = 100;

// What the program does inside its unit.
enum class Inside { Nothing, SameRead, OtherSelection, ModuleReads, RunSQLSelect };
const struct {
  Inside inside;
  const char* name;
} insides[] = {
    {Inside::Nothing, "nothing read inside"},
    {Inside::SameRead, "the store's own data set read again inside"},
    {Inside::OtherSelection, "another selection of the store's data set inside"},
    {Inside::ModuleReads, "Readjob, ReadCurrentOrders and ReadRecentOrders inside"},
    {Inside::RunSQLSelect, "RunSQLRequest of a SELECT inside"},
};

// A store as the table of cases drives it.
struct Store {
  const char* name;
  bool holds;  // holds changes back by its flushcount (the stock engine writes each at once)
  bool orderlist;  // its data set is the module's order list, which the module's reads replace
  // Its rows stay as it read and wrote them until the program reads them again (every store of
  // the module and the table); the stock engine reads its header rows again after a unit that
  // did not commit.
  bool keeps;
  // Its own selection read, holding back by fc.
  std::function<void(int fc)> open;
  // The change of the tag ('B' before the unit, 'U' inside it, 'N' after it); true when every
  // part of it was answered stored or held.
  std::function<bool(char tag)> change;
  // How often the change is on the server as the connection sees it: 'U' is 1 when its added
  // and its changed row are both there, 0 when neither, -1 when only one is.
  std::function<int(platform::SqlConnection&, char tag)> stored;
  // A read of its own data set (reload or lookup), another selection of it, and its own
  // selection read again; true when answered success.
  std::function<bool()> read, other, own;
  // Writes everything held; true when it did.
  std::function<bool()> flush;
  // Changes its data sets hold.
  std::function<int()> held;
  // What its lookups show of the rows the cases change, and what the server holds of them.
  std::function<std::string()> seen, truth;
  // What must hold on the server beyond the changes (numbers, levels, untouched copies).
  std::function<void()> invariants;
};

// How the program's unit ends.
struct End {
  const char* name;
  std::function<void()> run;
  bool commits;
  bool costly;  // crossed with fewer flushcounts
};

class UnitCrossings : public inventorytest::InventoryTest {
 protected:
  void SetUp() override {
    InventoryTest::SetUp();
    // The program's session log, where what the library could not write is named.
    createglobalqzrdata();
    conn.Execute("CREATE PROCEDURE labcommit() COMMIT");
    conn.Execute("CREATE PROCEDURE labrollback() ROLLBACK");
    for (const char* t : {"callers (n INT NOT NULL PRIMARY KEY)",
                          "crossing (id INT NOT NULL PRIMARY KEY, v INT NOT NULL)",
                          "scratch (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY)",
                          "held (id INT NOT NULL PRIMARY KEY, v INT NOT NULL)",
                          "heldcopy (id INT NOT NULL PRIMARY KEY, v INT NOT NULL)"})
      conn.Execute(std::string("CREATE TABLE ") + t + " ENGINE=InnoDB");
    for (const char* t : {"ordcopy LIKE orders", "jobcopy LIKE jobs", "traycopy LIKE tray",
                          "setcopy LIKE settings"})
      conn.Execute(std::string("CREATE TABLE ") + t);
    // The server's account makes the stock tables as the data application opens; the lab's
    // account may not, and works on them from then on.
    (void)engine();
    closezydataapp();
    app = nullptr;
    account = std::make_unique<dbtest::TestAccount>(dbname, dbtest::LabAccountRights);
    writeconfig(layer->datafolder, labconfig({{"USERNAME", account->name},
                                              {"USERPASSWORD", scramblesetting(account->password)}}));
    open();
    other.Connect(otherparams(true));
  }
  void TearDown() override {
    tables.clear();
    QZRDataModule = nullptr;
    dm.reset();
    InventoryTest::TearDown();
    freeglobalqzrdata();
    account.reset();
  }

  // The workstation: the data application object and its engine, the module over its database
  // and the table of the table layer.
  void open() {
    eng = &engine();
    dm = std::make_unique<TQZRDataModule>();
    QZRDataModule = dm.get();
    ASSERT_TRUE(dm->opendatabase(*app->dbobj)) << dm->sqlerrorlist.Text();
    dm->DBOrder->logging = true;
    tmysqljartable& t = opentable("held");
    t.refreshonfind = false;
    ASSERT_EQ(t.mysqldb, app->dbobj.get()) << "the table is not on the workstation's connection";
  }

  platform::SqlConnection& c() { return *app->dbobj->connection; }
  TDBorder& o() { return *dm->DBOrder; }
  tmysqljartable& table() { return *tables.back(); }
  // The account the stores use, over TCP: an account may end its own sessions.
  platform::SqlConnectParams labparams() {
    platform::SqlConnectParams p = otherparams(true);
    p.User = account->name;
    p.Password = account->password;
    return p;
  }

  static std::string orderid(const std::string& account, const std::string& ref) {
    TDBorder k;
    k.orderrec.Accountno = account;
    k.orderrec.Reference = ref;
    return k.makeorderid();
  }
  std::string id(const std::string& ref) { return orderid("ACC", ref); }
  int countby(platform::SqlConnection& on, const std::string& table, const std::string& where) {
    return std::stoi(dbtest::onevalue(on, "SELECT COUNT(*) FROM " + table + " WHERE " + where));
  }
  std::string counter(const char* name) {
    return one("SELECT Setting FROM settings WHERE IDField = " + q(name));
  }
  // 'U' as one: both its rows there, neither, or only one.
  static int both(int added, bool changed) {
    if (added == 1 && changed) return 1;
    if (added == 0 && !changed) return 0;
    return -1;
  }

  void clearlogs() {
    dm->sqlerrorlist.Clear();
    o().loglist.Clear();
    o().perrmess.clear();
    dm->DBJobs->pperrmess.clear();
    dm->DBJobs->ppreporterror.clear();
    dm->DBTray->loglist.Clear();
    if (dm->DBTrace->loglist) dm->DBTrace->loglist->Clear();
    dm->DBSetting->errmess.clear();
    eng->Txerrlog->Clear();
    globaljarerror->clearerror();
    layer->mark();
    sessionmark_ = globalqzrdata->QZRLoglist ? globalqzrdata->QZRLoglist->Count() : 0;
  }
  // The program's session log since clearlogs.
  std::string sessionlog() const {
    std::string s;
    const StringList* l = globalqzrdata->QZRLoglist.get();
    for (int i = sessionmark_; l && i < l->Count(); ++i) s += (*l)[i] + "\n";
    return s;
  }
  // What the stores, the module, the engine and the session log said since clearlogs.
  std::string said() {
    std::string s = dm->sqlerrorlist.Text() + o().loglist.Text() + o().perrmess +
                    dm->DBJobs->pperrmess + dm->DBJobs->ppreporterror + dm->DBTray->loglist.Text() +
                    (dm->DBTrace->loglist ? dm->DBTrace->loglist->Text() : std::string()) +
                    dm->DBSetting->errmess + eng->Txerrlog->Text() + globaljarerror->errormess;
    for (const std::string& l : layer->newlog()) s += l + "\n";
    return s + sessionlog();
  }
  bool reportednoerror() { return said().find("rror") == std::string::npos; }

  // A flush of everything a store holds, its count as it was afterwards.
  template <typename S>
  static auto flushed(S& store, int& flushcount) {
    const int keep = flushcount;
    flushcount = 0;
    auto r = store.flush();
    flushcount = keep;
    return r;
  }

  // The trace store's selection of the jobs from first to last; true when it opened without an
  // error said (a lookup before it may have left its flag down).
  bool readtraces(jobnumber first, jobnumber last) {
    TDBTrace& t = *dm->DBTrace;
    t.clearerror();
    if (t.loglist) t.loglist->Clear();
    const bool opened = t.readtraces(first, last, 0) >= 0 && t.pp && dm->cdsTrace.Active();
    return opened && (!t.loglist || t.loglist->Text().find("Error") == std::string::npos);
  }

  // ---- The stores -----------------------------------------------------------------------

  std::vector<Store> stores() {
    std::vector<Store> out;

    // The order store on the orders of account ACC: B and N new orders, U a new order and the
    // status of order OLD. ordcopy is a table of the same shape.
    out.push_back(Store{
        "the order store", true, true, true,
        [this](int fc) {
          conn.ExecuteBatch(
              "START TRANSACTION; DELETE FROM orders; DELETE FROM ordcopy; "
              "REPLACE INTO settings (IDField, Setting) VALUES ('NextNum', '1000'); "
              "INSERT INTO orders (AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, "
              "EnteredDate) VALUES "
              "(1, " + q(id("OLD")) + ", 'ACC', 'OLD', 1, '250101120000'), "
              "(2, " + q(orderid("OTH", "OTHER")) + ", 'OTH', 'OTHER', 1, '250101120000'); "
              "INSERT INTO ordcopy (AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, "
              "EnteredDate) VALUES "
              "(9, " + q(id("COPY")) + ", 'ACC', 'COPY', 1, '250101120000'); COMMIT");
          o().flushcount = fc;
          ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << o().perrmess;
        },
        [this](char tag) {
          o().cleardborder();
          o().orderrec.Accountno = "ACC";
          o().orderrec.Reference = std::string("N") + tag;
          o().orderrec.OrderStatus = 1;
          o().orderrec.EnteredDate = "250101120000";
          o().orderrec.OrderId = o().makeorderid();
          o().addrecord();
          if (!o().pp) return false;
          if (tag != 'U') return true;
          if (!o().findrecord(id("OLD"))) return false;
          o().readrecord();
          o().orderrec.OrderStatus = 7;
          o().updaterecord();
          return o().pp;
        },
        [this](platform::SqlConnection& on, char tag) {
          const int added = countby(on, "orders", "OrderID = " + q(id(std::string("N") + tag)));
          if (tag != 'U') return added;
          return both(added, dbtest::onevalue(on, "SELECT OrderStatus FROM orders WHERE OrderID = " +
                                                      q(id("OLD"))) == "7");
        },
        [this] {
          o().RerunSQL();
          return reportednoerror() && dm->cdsVantorra.Active();
        },
        [this] { return o().runsql("select * from ordcopy") >= 0; },
        [this] { return o().runsql("select * from orders where AccountNo = 'ACC'") >= 0; },
        [this] { return flushed(o(), o().flushcount); },
        [this] { return dm->cdsVantorra.ChangeCount(); },
        [this] {
          std::string s;
          for (const char* ref : {"OLD", "NB", "NU", "NN"}) {
            if (!o().findrecord(id(ref))) continue;
            o().readrecord();
            s += std::string(ref) + ":" + std::to_string(o().orderrec.AutoJobnum) + ":" +
                 std::to_string(o().orderrec.OrderStatus) + " ";
          }
          return s;
        },
        [this] {
          std::string s;
          for (const char* ref : {"OLD", "NB", "NU", "NN"}) {
            const auto r =
                conn.Query("SELECT AutoJobnum, OrderStatus FROM orders WHERE OrderID = " + q(id(ref)));
            if (r.RowCount()) s += std::string(ref) + ":" + r.Text(0, 0) + ":" + r.Text(0, 1) + " ";
          }
          return s;
        },
        [this] {
          EXPECT_EQ(one("SELECT COUNT(DISTINCT AutoJobnum) FROM orders"), std::to_string(count("orders")))
              << "a job number stored twice";
          EXPECT_EQ(one("SELECT MAX(AutoJobnum) FROM orders"), counter("NextNum"))
              << "the counter is not at the highest job number stored";
          EXPECT_EQ(count("ordcopy"), 1);
          EXPECT_EQ(count("ordcopy", "AutoJobnum = 9 AND OrderStatus = 1"), 1);
        }});

    // The jobs store on every job row: B and N new rows, U a new row and the job data of A.
    out.push_back(Store{
        "the jobs store", true, false, true,
        [this](int fc) {
          conn.ExecuteBatch(
              "START TRANSACTION; DELETE FROM jobs; DELETE FROM jobcopy; "
              "INSERT INTO jobs (AutoJobnum, OrderId, JobData) VALUES (1, 'A', 'a'), (2, 'B', 'b'); "
              "INSERT INTO jobcopy (AutoJobnum, OrderId, JobData) VALUES (9, 'C', 'c'); COMMIT");
          dm->DBJobs->flushcount = fc;
          ASSERT_GE(dm->DBJobs->runsql("select * from jobs"), 0) << dm->DBJobs->pperrmess;
        },
        [this](char tag) {
          TDBJobs& j = *dm->DBJobs;
          j.cleardbjobs();
          j.jobsrec.OrderId = std::string("J") + tag;
          j.jobsrec.JobData = std::string(1, tag);
          j.addrecord(tag == 'B' ? 11 : tag == 'U' ? 12 : 13);
          if (!j.pp) return false;
          if (tag != 'U') return true;
          if (!j.findrecord("A")) return false;
          j.readrecord();
          j.jobsrec.JobData = "u";
          j.updaterecord();
          return j.pp;
        },
        [this](platform::SqlConnection& on, char tag) {
          const int added = countby(on, "jobs", std::string("OrderId = 'J") + tag + "'");
          if (tag != 'U') return added;
          return both(added, countby(on, "jobs", "OrderId = 'A' AND JobData = 'u'") == 1);
        },
        [this] { return dm->DBJobs->runsql("select * from jobs") >= 0; },
        [this] { return dm->DBJobs->runsql("select * from jobcopy") >= 0; },
        [this] { return dm->DBJobs->runsql("select * from jobs") >= 0; },
        [this] { return flushed(*dm->DBJobs, dm->DBJobs->flushcount); },
        [this] { return dm->cdsJobs.ChangeCount(); },
        [this] {
          std::string s;
          for (const char* k : {"A", "B", "JB", "JU", "JN"}) {
            if (!dm->DBJobs->findrecord(k)) continue;
            dm->DBJobs->readrecord();
            s += std::string(k) + ":" + std::to_string(dm->DBJobs->jobsrec.AutoJobnum) + ":" +
                 dm->DBJobs->jobsrec.JobData + " ";
          }
          return s;
        },
        [this] {
          std::string s;
          for (const char* k : {"A", "B", "JB", "JU", "JN"}) {
            const auto r = conn.Query(
                std::string("SELECT AutoJobnum, JobData FROM jobs WHERE OrderId = '") + k + "'");
            if (r.RowCount()) s += std::string(k) + ":" + r.Text(0, 0) + ":" + r.Text(0, 1) + " ";
          }
          return s;
        },
        [this] { EXPECT_EQ(count("jobcopy"), 1); }});

    // The tray store on every tray: B and N new trays, U a new tray and the order of tray A.
    out.push_back(Store{
        "the tray store", true, false, true,
        [this](int fc) {
          conn.ExecuteBatch(
              "START TRANSACTION; DELETE FROM tray; DELETE FROM traycopy; "
              "INSERT INTO tray (TrayId, orderid) VALUES ('A', 'a'), ('B', 'b'); "
              "INSERT INTO traycopy (TrayId, orderid) VALUES ('C', 'c'); COMMIT");
          dm->DBTray->flushcount = fc;
          ASSERT_TRUE(dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray`").empty());
        },
        [this](char tag) {
          StringList errors;
          dm->DBTray->updatetray(std::string("T") + tag, std::string("o") + tag, errors);
          if (!dm->DBTray->pp) return false;
          if (tag != 'U') return true;
          dm->DBTray->updatetray("A", "u", errors);
          return dm->DBTray->pp;
        },
        [this](platform::SqlConnection& on, char tag) {
          const int added = countby(on, "tray", std::string("TrayId = 'T") + tag + "'");
          if (tag != 'U') return added;
          return both(added, countby(on, "tray", "TrayId = 'A' AND orderid = 'u'") == 1);
        },
        [this] {
          dm->DBTray->ReloadActiveTrays();
          return dm->DBTray->pp;
        },
        [this] { return dm->QZRTrayds.RunSQLstr(dm->cdsTray, "select * from traycopy").empty(); },
        [this] { return dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray`").empty(); },
        [this] { return flushed(*dm->DBTray, dm->DBTray->flushcount); },
        [this] { return dm->cdsTray.ChangeCount(); },
        [this] {
          std::string s;
          for (const char* k : {"A", "B", "TB", "TU", "TN"}) {
            dm->DBTray->findexactrecord(k);
            if (!dm->DBTray->pp) continue;
            dm->DBTray->readrecord();
            s += std::string(k) + ":" + dm->DBTray->trayrec.OrderId + " ";
          }
          return s;
        },
        [this] {
          std::string s;
          for (const char* k : {"A", "B", "TB", "TU", "TN"}) {
            const auto r = conn.Query(std::string("SELECT orderid FROM tray WHERE TrayId = '") + k + "'");
            if (r.RowCount()) s += std::string(k) + ":" + r.Text(0, 0) + " ";
          }
          return s;
        },
        [this] { EXPECT_EQ(count("traycopy"), 1); }});

    // The trace store on the traces of jobs 1 to 100: B and N new traces, U a new trace and the
    // trace of T1. Job 500's trace is other rows of the same table.
    out.push_back(Store{
        "the trace store", true, false, true,
        [this](int fc) {
          conn.ExecuteBatch(
              "START TRANSACTION; DELETE FROM trace; "
              "INSERT INTO trace (OrderId, Jobnum, Updated, Tracedata) VALUES "
              "('T1', 1, '250101', 'one'), ('T9', 500, '250101', 'far'); COMMIT");
          dm->DBTrace->flushcount = fc;
          ASSERT_TRUE(readtraces(1, 100)) << said();
        },
        [this](char tag) {
          TDBTrace& t = *dm->DBTrace;
          t.updatetrace(std::string("T") + tag, tag == 'B' ? 11 : tag == 'U' ? 12 : 13, std::string(1, tag));
          if (!t.pp) return false;
          if (tag != 'U') return true;
          t.updatetrace("T1", 1, "u");
          return t.pp;
        },
        [this](platform::SqlConnection& on, char tag) {
          const int added = countby(on, "trace", std::string("OrderId = 'T") + tag + "'");
          if (tag != 'U') return added;
          return both(added, countby(on, "trace", "OrderId = 'T1' AND Tracedata = 'u'") == 1);
        },
        [this] { return readtraces(1, 100); },
        [this] { return readtraces(400, 600); },
        [this] { return readtraces(1, 100); },
        [this] { return flushed(*dm->DBTrace, dm->DBTrace->flushcount); },
        [this] { return dm->cdsTrace.ChangeCount(); },
        [this] {
          std::string s;
          for (const char* k : {"T1", "TB", "TU", "TN"}) {
            if (!dm->DBTrace->findexactrecord(k)) continue;
            s += std::string(k) + ":" + dm->DBTrace->readtracedata(k) + " ";
          }
          return s;
        },
        [this] {
          std::string s;
          for (const char* k : {"T1", "TB", "TU", "TN"}) {
            const auto r = conn.Query(std::string("SELECT Tracedata FROM trace WHERE OrderId = '") + k +
                                      "' ORDER BY TraceId DESC");
            if (r.RowCount()) s += std::string(k) + ":" + r.Text(0, 0) + " ";
          }
          return s;
        },
        [this] { EXPECT_EQ(count("trace", "OrderId = 'T9' AND Tracedata = 'far'"), 1); }});

    // The settings store on every setting: B and N new settings, U a new one and Alpha.
    out.push_back(Store{
        "the settings store", true, false, true,
        [this](int fc) {
          conn.ExecuteBatch(
              "START TRANSACTION; "
              "DELETE FROM settings WHERE IDField IN ('Alpha', 'Beta', 'SetB', 'SetU', 'SetN'); "
              "DELETE FROM setcopy; "
              "INSERT INTO settings (IDField, Setting) VALUES ('Alpha', '1'), ('Beta', '2'); "
              "INSERT INTO setcopy (IDField, Setting) VALUES ('Gamma', '3'); COMMIT");
          dm->DBSetting->flushcount = fc;
          ASSERT_TRUE(dm->DBSetting->Runsql("SELECT * FROM `settings`")) << dm->DBSetting->errmess;
        },
        [this](char tag) {
          TDBSetting& s = *dm->DBSetting;
          s.cleardbSetting();
          s.Settingrec = {std::string("Set") + tag, std::string(1, tag), ""};
          s.addrecord();
          if (!s.pp) return false;
          // The owner's flush after a change, which holds back by the count.
          s.flush();
          if (!s.pp) return false;
          if (tag != 'U') return true;
          s.findrecord("Alpha");
          if (!s.pp) return false;
          s.readrecord();
          s.Settingrec.Setting = "u";
          s.updaterecord();
          if (!s.pp) return false;
          s.flush();
          return s.pp;
        },
        [this](platform::SqlConnection& on, char tag) {
          const int added = countby(on, "settings", std::string("IDField = 'Set") + tag + "'");
          if (tag != 'U') return added;
          return both(added, countby(on, "settings", "IDField = 'Alpha' AND Setting = 'u'") == 1);
        },
        [this] {
          dm->DBSetting->refresh();
          return dm->DBSetting->pp;
        },
        [this] { return dm->DBSetting->Runsql("SELECT * FROM `setcopy`"); },
        [this] { return dm->DBSetting->Runsql("SELECT * FROM `settings`"); },
        [this] {
          TDBSetting& s = *dm->DBSetting;
          const int keep = s.flushcount;
          s.flushcount = 0;
          s.clearerror();
          s.flush();
          s.flushcount = keep;
          return s.pp;
        },
        [this] { return dm->cdsSettings.ChangeCount(); },
        [this] {
          std::string s;
          for (const char* k : {"Alpha", "Beta", "SetB", "SetU", "SetN"}) {
            dm->DBSetting->findrecord(k);
            if (!dm->DBSetting->pp) continue;
            dm->DBSetting->readrecord();
            s += std::string(k) + ":" + dm->DBSetting->Settingrec.Setting + " ";
          }
          return s;
        },
        [this] {
          std::string s;
          for (const char* k : {"Alpha", "Beta", "SetB", "SetU", "SetN"}) {
            const auto r =
                conn.Query(std::string("SELECT Setting FROM settings WHERE IDField = '") + k + "'");
            if (r.RowCount()) s += std::string(k) + ":" + r.Text(0, 0) + " ";
          }
          return s;
        },
        [this] { EXPECT_EQ(count("setcopy"), 1); }});

    // A table of the table layer (searched in its rows, not on the server): B and N new rows,
    // U a new row and row 1 changed. heldcopy is a table of the same shape.
    out.push_back(Store{
        "a table of the table layer", true, false, true,
        [this](int fc) {
          conn.ExecuteBatch(
              "START TRANSACTION; DELETE FROM held; DELETE FROM heldcopy; "
              "INSERT INTO held VALUES (1, 10), (2, 20); INSERT INTO heldcopy VALUES (7, 70); COMMIT");
          table().flushcount = fc;
          table().clearlastsql();
          ASSERT_TRUE(table().runsql("SELECT * FROM `held`")) << table().lasterrmess();
        },
        [this](char tag) {
          tmysqljartable& t = table();
          const std::string key = tag == 'B' ? "3" : tag == 'U' ? "4" : "5";
          if (!t.setupdatemode(false)) return false;
          t.putfield(0, key);
          t.putfield(1, key + "0");
          if (!t.writerecord()) return false;
          if (tag != 'U') return true;
          if (!t.findkey("1") || !t.readrecord() || !t.setupdatemode(true)) return false;
          t.putfield(1, "11");
          return t.writerecord();
        },
        [this](platform::SqlConnection& on, char tag) {
          const std::string key = tag == 'B' ? "3" : tag == 'U' ? "4" : "5";
          const int added = countby(on, "held", "id = " + key + " AND v = " + key + "0");
          if (tag != 'U') return added;
          return both(added, countby(on, "held", "id = 1 AND v = 11") == 1);
        },
        [this] { return table().reload(); },
        [this] { return table().runsql("SELECT * FROM `heldcopy`"); },
        // The same text within a minute is skipped unless asked to be read again.
        [this] {
          table().clearlastsql();
          return table().runsql("SELECT * FROM `held`");
        },
        [this] { return table().forceflush(); },
        [this] { return table().cds ? table().cds->ChangeCount() : 0; },
        [this] {
          std::string s;
          for (const char* k : {"1", "2", "3", "4", "5"})
            if (table().findkey(k) && table().readrecord())
              s += table().getfield(0) + ":" + table().getfield(1) + " ";
          return s;
        },
        [this] {
          std::string s;
          const auto r = conn.Query("SELECT id, v FROM held WHERE id <= 5 ORDER BY id");
          for (int i = 0; i < r.RowCount(); ++i) s += r.Text(i, 0) + ":" + r.Text(i, 1) + " ";
          return s;
        },
        [this] { EXPECT_EQ(count("heldcopy"), 1); }});

    // The stock engine on one code: B and U issues, N a receipt. The stock rows of another code
    // are other rows of the same selection. Its movements are never held back.
    out.push_back(Store{
        "the stock engine", false, false, false,
        [this](int fc) {
          conn.ExecuteBatch(
              "START TRANSACTION; DELETE FROM inv_tx; DELETE FROM inv_header; "
              "REPLACE INTO settings (IDField, Setting) VALUES ('NextInvennum', '0'); COMMIT");
          addrow(code, StartLevel);
          addrow(othercode, StartLevel);
          eng->txobj()->flushcount = fc;
          eng->headerobj()->flushcount = fc;
          eng->forceinvheaderreload();
          ASSERT_TRUE(eng->readinvenheader("", "", code, "", 5)) << said();
        },
        [this](char tag) {
          std::int64_t n = 0;
          const std::string ref = std::string("M") + tag;
          return tag == 'N' ? eng->Setstockreceipt(n, code, 4, ref, "SUP")
                            : eng->Setstockissue(n, code, tag == 'B' ? 1 : 2, ref, "SUP", "");
        },
        [this](platform::SqlConnection& on, char tag) {
          return countby(on, "inv_tx", std::string("Reference = 'M") + tag + "'");
        },
        [this] {
          eng->forceinvheaderreload();
          return eng->readinvenheader("", "", code, "", 5);
        },
        [this] {
          return eng->headerobj()->runsql("SELECT * FROM `inv_header` WHERE `Code` = " + q(othercode));
        },
        [this] {
          eng->forceinvheaderreload();
          return eng->readinvenheader("", "", code, "", 5);
        },
        [this] { return eng->flush(); },
        [this] {
          int n = 0;
          for (tmysqljartable* t : {static_cast<tmysqljartable*>(eng->txobj()),
                                    static_cast<tmysqljartable*>(eng->headerobj())})
            if (t && t->cds) n += t->cds->ChangeCount();
          return n;
        },
        [this] {
          if (!eng->readinvenheader("", "", code, "", 5)) return std::string("no row");
          return std::to_string(eng->headerobj()->d.currlevel);
        },
        [this] { return std::to_string(level(code)); },
        [this] {
          const std::string moved = one(
              "SELECT COALESCE(SUM(CASE TxType WHEN 'R' THEN Quantity WHEN 'I' THEN -Quantity "
              "ELSE 0 END), 0) "
              "FROM inv_tx WHERE Code LIKE " + platform::sql::likeprefix(conn, code));
          EXPECT_EQ(level(code), StartLevel + std::stoi(moved)) << "the level is not its stored movements";
          EXPECT_EQ(level(othercode), StartLevel);
          EXPECT_EQ(one("SELECT COUNT(DISTINCT TxNum) FROM inv_tx"), std::to_string(count("inv_tx")))
              << "a movement number stored twice";
          if (count("inv_tx") > 0) {
            EXPECT_GE(std::stoll(counter("NextInvennum")), std::stoll(one("SELECT MAX(TxNum) FROM inv_tx")));
          }
        }});
    return out;
  }

  // ---- The ends --------------------------------------------------------------------------

  std::vector<End> ends() {
    return {
        {"COMMIT", [this] { c().Execute("COMMIT"); }, true, false},
        {"ROLLBACK", [this] { c().Execute("ROLLBACK"); }, false, false},
        {"START TRANSACTION inside the unit (an implicit commit), then COMMIT",
         [this] {
           c().Execute("START TRANSACTION");
           c().Execute("COMMIT");
         },
         true, false},
        // Committed inside the procedure: the program's ROLLBACK ends the unit, failing so.
        {"CALL labcommit(), then the program's ROLLBACK",
         [this] {
           c().Execute("CALL labcommit()");
           EXPECT_TRUE(c().TransactionEndedUnseen());
           testsupport::endunit(c());
         },
         true, false},
        // Rolled back there: a unit the server undid, refused until the program's ROLLBACK.
        {"CALL labrollback(), then the program's ROLLBACK",
         [this] {
           c().Execute("CALL labrollback()");
           EXPECT_TRUE(c().TransactionUndone());
           testsupport::endunit(c());
         },
         false, false},
        {"a deadlock, then the program's ROLLBACK", [this] { deadlock(); }, false, true},
        {"the session killed, then the program's ROLLBACK", [this] { killed(); }, false, true},
    };
  }
  // The server picks the unit as the victim of a deadlock with another workstation.
  void deadlock() { testsupport::deadlockunit(c(), other); }
  // The unit's session is ended from another; the program's next statement finds it gone. The
  // session made again answers the autocommit the program set before anything is sent on it.
  void killed() {
    const bool autocommit = c().Autocommit();
    platform::SqlConnection killer;
    killer.Connect(labparams());
    testsupport::endsession(killer, c().ThreadId());
    EXPECT_THROW(c().Execute("UPDATE crossing SET v = v + 1 WHERE id = 2"), platform::SqlError);
    EXPECT_TRUE(c().TransactionLost());
    c().Execute("ROLLBACK");
    c().RestoreSession();
    EXPECT_EQ(c().Autocommit(), autocommit);
  }

  bool inside(Inside what, const Store& s) {
    switch (what) {
      case Inside::Nothing:
        return true;
      case Inside::SameRead:
        return s.read();
      case Inside::OtherSelection:
        return s.other();
      case Inside::ModuleReads: {
        const bool found = dm->Readjob(orderid("OTH", "OTHER"), "test");
        (void)dm->ReadCurrentOrders();
        dm->ReadRecentOrders(30);
        return found && reportednoerror() && dm->cdsVantorra.Active();
      }
      case Inside::RunSQLSelect:
        (void)dm->RunSQLRequest("select * from orders where AccountNo = 'OTH'");
        return dm->RunSQLSuccess && dm->cdsVantorra.Active();
    }
    return false;
  }

  // The program's session as each case starts: autocommit, nothing open.
  void settle() {
    testsupport::endunit(c());
    if (!c().Autocommit()) c().Execute("SET autocommit = 1");
  }

  // One case of the table.
  void runcase(const Store& s, Inside what, const End& e, bool acoff, int fc) {
    settle();
    (void)s.flush();
    s.open(fc);
    if (::testing::Test::HasFatalFailure()) return;
    conn.ExecuteBatch("START TRANSACTION; DELETE FROM callers; DELETE FROM crossing; "
                      "INSERT INTO crossing VALUES (1, 0), (2, 0); COMMIT");
    clearlogs();

    // B, before the unit.
    if (!acoff) {
      ASSERT_TRUE(s.change('B')) << said();
      if (s.holds && fc > 0) {
        EXPECT_EQ(s.held(), 1) << "the change is not held back";
        EXPECT_EQ(s.stored(conn, 'B'), 0);
      } else {
        EXPECT_EQ(s.stored(conn, 'B'), 1) << "not written at once";
      }
      c().Execute("START TRANSACTION");
      EXPECT_EQ(s.stored(conn, 'B'), 1) << "not written as the unit began";
    } else {
      c().Execute("SET autocommit = 0");
      ASSERT_TRUE(s.change('B')) << said();
      EXPECT_EQ(s.held(), 0) << "held with autocommit off";
      EXPECT_EQ(s.stored(conn, 'B'), 0) << "not written into the program's unit";
      c().Execute("COMMIT");
      EXPECT_EQ(s.stored(conn, 'B'), 1);
    }
    EXPECT_EQ(s.held(), 0);

    // What the store shows before the unit: the store shows so again once the server has rolled
    // the unit back whole.
    const std::string beforeunit = s.keeps ? s.seen() : std::string();

    // The unit: a statement of the program's own, U, the read, the end.
    c().Execute("INSERT INTO callers VALUES (1)");
    ASSERT_TRUE(s.change('U')) << said();
    EXPECT_EQ(s.held(), 0) << "held inside the unit";
    EXPECT_EQ(s.stored(c(), 'U'), 1) << "not written into the unit as it was made";
    EXPECT_EQ(s.stored(conn, 'U'), 0) << "written outside the unit";
    EXPECT_TRUE(inside(what, s)) << said();
    EXPECT_EQ(s.held(), 0);
    // Where the read left the store its own rows: what it shows of them in the unit.
    const bool ownrows = what == Inside::Nothing || what == Inside::SameRead ||
                         (!s.orderlist && what != Inside::OtherSelection);
    const std::string inunit = ownrows && s.keeps ? s.seen() : std::string();
    // Rolled back whole, the rows are as the server holds them again, also where the store read
    // them again inside: those the unit changed as they were before it wrote them, a row it added
    // gone.
    const std::string afterend = e.commits ? inunit : beforeunit;
    e.run();
    ASSERT_FALSE(c().InTransaction());
    ASSERT_FALSE(c().TransactionLost());
    EXPECT_EQ(c().Autocommit(), !acoff) << "autocommit is not what the program set";

    // The store shows its rows as it read and wrote them in the unit until the program reads
    // them again; the stock engine's lookup shows what the server holds.
    clearlogs();
    if (ownrows) {
      if (s.keeps) {
        EXPECT_EQ(s.seen(), afterend) << "the store read its rows again on its own";
      } else {
        EXPECT_EQ(s.seen(), s.truth()) << "the lookup shows rows of the unit as they were in it";
      }
      if (acoff) c().Execute("COMMIT");
    }
    EXPECT_TRUE(s.flush()) << said();
    if (acoff) c().Execute("COMMIT");

    EXPECT_EQ(s.stored(conn, 'B'), 1);
    EXPECT_EQ(s.stored(conn, 'U'), e.commits ? 1 : 0);
    EXPECT_EQ(count("callers"), e.commits ? 1 : 0);
    EXPECT_EQ(s.held(), 0);
    s.invariants();

    // The store goes on: its own rows read again show what the server holds; its next change.
    clearlogs();
    EXPECT_TRUE(s.own()) << said();
    EXPECT_EQ(s.seen(), s.truth()) << "the rows read again are not the server's";
    EXPECT_TRUE(s.change('N')) << said();
    if (acoff) c().Execute("COMMIT");
    EXPECT_TRUE(s.flush()) << said();
    if (acoff) c().Execute("COMMIT");
    EXPECT_EQ(s.stored(conn, 'N'), 1);
    EXPECT_EQ(s.stored(conn, 'B'), 1);
    EXPECT_EQ(s.stored(conn, 'U'), e.commits ? 1 : 0);
    EXPECT_EQ(s.seen(), s.truth());
    s.invariants();
    if (acoff) {
      EXPECT_EQ(dbtest::onevalue(c(), "SELECT @@autocommit"), "0");
      c().Execute("SET autocommit = 1");
    }
  }

  // The table of cases of one store.
  void crossings(const char* name) {
    const std::vector<Store> all = stores();
    const Store* s = nullptr;
    for (const Store& st : all)
      if (std::string(st.name) == name) s = &st;
    ASSERT_NE(s, nullptr);
    const int fcs[] = {0, 2, 10};
    int turn = 0;
    for (const bool acoff : {false, true}) {
      for (const auto& in : insides) {
        for (const End& e : ends()) {
          for (const int fc : fcs) {
            // The costly ends take one flushcount each, the three in turn.
            if (e.costly && fc != fcs[turn % 3]) continue;
            SCOPED_TRACE(std::string(s->name) + (acoff ? ", autocommit off" : ", autocommit") +
                         ", flushcount " + std::to_string(fc) + ", " + in.name + ", ended by " + e.name);
            runcase(*s, in.inside, e, acoff, fc);
          }
          if (e.costly) ++turn;
        }
      }
    }
    settle();
  }

  tInvenObj* eng = nullptr;
  std::unique_ptr<TQZRDataModule> dm;
  std::unique_ptr<dbtest::TestAccount> account;
  platform::SqlConnection other;
  int sessionmark_ = 0;
};

TEST_F(UnitCrossings, TheOrderStore) { crossings("the order store"); }
TEST_F(UnitCrossings, TheJobsStore) { crossings("the jobs store"); }
TEST_F(UnitCrossings, TheTrayStore) { crossings("the tray store"); }
TEST_F(UnitCrossings, TheTraceStore) { crossings("the trace store"); }
TEST_F(UnitCrossings, TheSettingsStore) { crossings("the settings store"); }
TEST_F(UnitCrossings, ATableOfTheTableLayer) { crossings("a table of the table layer"); }
TEST_F(UnitCrossings, TheStockEngine) { crossings("the stock engine"); }

// The program's end with the stores holding back by 10: every store of the module and the table
// holds a change B. With autocommit off the program's SET wrote them first (a unit of the
// library's own), and each store then wrote a change U into the program's unit, still open.
// - The module's close, then the table's and the data application's: what is held is written
//   once, nothing is said not written, and the program's unit stands (its ROLLBACK takes U back).
// - Each store's end first (the order, jobs, tray and trace stores and the table; the settings
//   are the module's to close), then the module's close: the same, and the program's COMMIT
//   stores U once.
// - The data application closed before the module (the table closed first): the connection goes
//   with it; what the module's stores held then is named and never written, and the module's
//   close and end afterwards do nothing else. With autocommit off U goes with the connection.
TEST_F(UnitCrossings, WhatTheStoresHoldAtTheProgramsEndIsWrittenInAUnitOfItsOwnOrNamed) {
  enum class Order { ModuleFirst, StoresFirst, AppFirst };
  const struct {
    Order order;
    const char* name;
  } orders[] = {{Order::ModuleFirst, "the module's close, then the table's and the data application's"},
                {Order::StoresFirst, "each store's end, then the module's close"},
                {Order::AppFirst, "the data application closed before the module"}};
  const std::map<std::string, const char*> kinds = {{"the order store", "Order"},
                                                    {"the jobs store", "Job"},
                                                    {"the tray store", "Tray"},
                                                    {"the trace store", "Trace"},
                                                    {"the settings store", "Setting"}};
  for (const bool acoff : {true, false}) {
    for (const auto& k : orders) {
      SCOPED_TRACE(std::string(acoff ? "autocommit off, " : "autocommit, ") + k.name);
      if (!dm) {
        open();
        if (::testing::Test::HasFatalFailure()) return;
      }
      std::vector<Store> held;
      for (const Store& s : stores())
        if (s.holds) held.push_back(s);
      settle();
      for (const Store& s : held) {
        SCOPED_TRACE(s.name);
        (void)s.flush();
        s.open(10);
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(s.change('B')) << said();
        EXPECT_EQ(s.held(), 1) << "the change is not held back";
        EXPECT_EQ(s.stored(conn, 'B'), 0);
      }
      if (acoff) {
        c().Execute("SET autocommit = 0");
        for (const Store& s : held) {
          SCOPED_TRACE(s.name);
          EXPECT_EQ(s.stored(conn, 'B'), 1) << "not written before the program's SET";
          EXPECT_EQ(s.held(), 0);
          ASSERT_TRUE(s.change('U')) << said();
          EXPECT_EQ(s.held(), 0) << "held with autocommit off";
          EXPECT_EQ(s.stored(c(), 'U'), 1) << "not written into the program's unit";
          EXPECT_EQ(s.stored(conn, 'U'), 0);
        }
      }
      clearlogs();
      std::string text;
      auto collect = [&] {
        text += dm->sqlerrorlist.Text() + sessionlog();
      };
      switch (k.order) {
        case Order::ModuleFirst:
          dm->closesql();
          table().close();
          collect();
          if (acoff) {
            EXPECT_TRUE(c().InTransaction()) << "the program's unit did not stand the close";
            c().Execute("ROLLBACK");
          }
          break;
        case Order::StoresFirst:
          dm->DBOrder.reset();
          dm->DBJobs.reset();
          dm->DBTray.reset();
          dm->DBTrace.reset();
          table().close();
          dm->closesql();
          collect();
          if (acoff) {
            EXPECT_TRUE(c().InTransaction()) << "the program's unit did not stand the stores' ends";
            c().Execute("COMMIT");
          }
          break;
        case Order::AppFirst:
          table().close();
          tables.clear();
          closezydataapp();
          app = nullptr;
          dm->closesql();
          collect();
          break;
      }
      QZRDataModule = nullptr;
      dm.reset();
      tables.clear();
      if (app) closezydataapp();
      app = nullptr;

      const bool written = acoff || k.order != Order::AppFirst;
      for (const Store& s : held) {
        SCOPED_TRACE(s.name);
        const bool table = std::string(s.name) == "a table of the table layer";
        EXPECT_EQ(s.stored(conn, 'B'), written || table ? 1 : 0);
        if (acoff) {
          EXPECT_EQ(s.stored(conn, 'U'), k.order == Order::StoresFirst ? 1 : 0);
        }
        if (!written && !table) {
          // A line of the module's log or the session log names the store's changes.
          const std::string kind = kinds.at(s.name);
          bool named = false;
          std::size_t from = 0;
          while (from < text.size() && !named) {
            std::size_t end = text.find('\n', from);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(from, end - from);
            named = line.find(kind) != std::string::npos && line.find("not written") != std::string::npos;
            from = end + 1;
          }
          EXPECT_TRUE(named) << "what the store held is not named:\n" << text;
        }
      }
      if (written) {
        EXPECT_EQ(text.find("not written"), std::string::npos) << text;
      }
    }
  }
}

// An older order whose supplier columns (and its target days and attributes) are NULL: this
// workstation's order store reads it so; another workstation then sets the supplier code SUPX and
// the supplier status 3; this workstation changes the order's status, writing at once or holding
// back by 2, with autocommit or with autocommit off (then its COMMIT). The server then holds SUPX,
// 3 and the new status, and the columns nobody set are still NULL.
TEST_F(UnitCrossings, AChangeOfAnOrderReadWithNullsKeepsWhatAnotherWorkstationSet) {
  const Store orderstore = stores()[0];
  ASSERT_EQ(std::string(orderstore.name), "the order store");
  const std::string old = q(id("OLD"));
  for (const bool acoff : {false, true}) {
    for (const int fc : {0, 2}) {
      SCOPED_TRACE(std::string(acoff ? "autocommit off" : "autocommit") + ", flushcount " +
                   std::to_string(fc));
      settle();
      orderstore.open(fc);
      if (::testing::Test::HasFatalFailure()) return;
      conn.Execute("UPDATE orders SET SupplierCode = 'OLDS', SupplierStatus = 1, TargetDays = 4, "
                   "Attributes = 'A' WHERE OrderID = " + old);
      conn.Execute("UPDATE orders SET SupplierCode = NULL, SupplierStatus = NULL, TargetDays = NULL, "
                   "Attributes = NULL WHERE OrderID = " + old);
      ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << o().perrmess;
      ASSERT_TRUE(o().findrecord(id("OLD")));
      o().readrecord();
      EXPECT_EQ(o().orderrec.Suppliercode, "");
      EXPECT_EQ(o().orderrec.SupplierStatus, 0);

      other.Execute("UPDATE orders SET SupplierCode = 'SUPX', SupplierStatus = 3 WHERE OrderID = " + old);

      if (acoff) c().Execute("SET autocommit = 0");
      ASSERT_TRUE(o().findrecord(id("OLD")));
      o().readrecord();
      o().orderrec.OrderStatus = 9;
      o().updaterecord();
      EXPECT_TRUE(o().pp) << o().perrmess;
      EXPECT_EQ(dm->cdsVantorra.ChangeCount(), fc > 0 && !acoff ? 1 : 0);
      if (acoff) c().Execute("COMMIT");
      EXPECT_TRUE(flushed(o(), o().flushcount)) << o().perrmess;
      if (acoff) {
        c().Execute("COMMIT");
        c().Execute("SET autocommit = 1");
      }

      const auto r = conn.Query("SELECT SupplierCode, SupplierStatus, OrderStatus, TargetDays IS NULL, "
                                "Attributes IS NULL FROM orders WHERE OrderID = " + old);
      ASSERT_EQ(r.RowCount(), 1);
      EXPECT_EQ(r.Text(0, 0), "SUPX");
      EXPECT_EQ(r.Text(0, 1), "3");
      EXPECT_EQ(r.Text(0, 2), "9");
      EXPECT_EQ(r.Text(0, 3), "1") << "a NULL nobody set was written";
      EXPECT_EQ(r.Text(0, 4), "1") << "a NULL nobody set was written";
      // The store reads the row as the server holds it.
      ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << o().perrmess;
      ASSERT_TRUE(o().findrecord(id("OLD")));
      o().readrecord();
      EXPECT_EQ(o().orderrec.Suppliercode, "SUPX");
      EXPECT_EQ(o().orderrec.SupplierStatus, 3);
      EXPECT_EQ(o().orderrec.OrderStatus, 9);
    }
  }
  settle();
}

}  // namespace unitcrossings
