// After a unit of the program that did not commit, a store keeps the rows it read and wrote until
// the program reads again, whichever way the program takes first: reading the current row again,
// next, prior, a record number, a find, a locate, the record count, a walk to the end. Inside the
// unit the program changed a row it had found (written into the unit as it was made) and, in half
// the cases, entered a new row, which the cursor then stands on. The table crosses
//   the store: orders, jobs, trays, traces, a table of the table layer (every way for the orders,
//     four for the others);
//   how the unit ended: ROLLBACK; a procedure that rolls back; a deadlock with another
//     workstation, then ROLLBACK; the session killed, then ROLLBACK; COMMIT as the control;
//   autocommit with START TRANSACTION, and autocommit off;
//   the store's flushcount: 0 and 2;
//   a new row entered inside the unit or not.
// After the first way to a row: what the store shows is what it kept, and where the unit did not
// commit, as the server holds it again (the row the unit changed read again, the row it made gone,
// and where the store stood on that row, no row until the program moves); the program's next
// change, made on what it read, is written into that row alone and changes nothing else it did not
// change (on no row it is answered not stored). Nothing of the unit is stored. Once the program
// reads again, the store shows what the server holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "db/mysqljartable.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "jobs/qzrtray.h"
#include "platform/textcodec.h"
#include "platform/sqlhelpers.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/unitends.h"

namespace rowsafterend {

enum class Way { Current, Next, Prior, RecNo, Find, Locate, Count, Walk };
const struct {
  Way way;
  const char* name;
} ways[] = {
    {Way::Current, "reading the current row"}, {Way::Next, "next"},       {Way::Prior, "prior"},
    {Way::RecNo, "a record number"},           {Way::Find, "a find"},     {Way::Locate, "a locate"},
    {Way::Count, "the record count"},          {Way::Walk, "a walk to the end"},
};

// One store as the table drives it. Its rows are keyed "A", "B", "C" on the server; the unit
// changes A's value V to "u" and may enter the new row "N"; after the end the program changes
// the column W of the row it read to "w".
struct Store {
  const char* name;
  bool everyway;  // crossed with every way to a row (else the current row, next, count, find)
  std::function<void(int fc)> open;  // the rows on the server, the store's selection read
  std::function<bool()> change;      // inside the unit: A found, read, V set to "u", written
  std::function<bool()> enter;       // inside the unit: the row N entered
  std::function<std::string()> read;  // the store's record read from the current row: key:V:W, "" for none
  std::function<bool(const std::string& key)> find;
  std::function<bool()> next;         // the program's change of W on what it read; its answer
  std::function<bool()> flush;        // everything it holds written
  std::function<platform::SqlDataSet&()> ds;
  const char* keyfield;                                // the data set's field of the key
  std::function<std::string(const std::string& key)> server;  // key:V:W on the server, "" for none
  std::function<std::vector<std::string>()> keys;      // the keys of the selection on the server
  std::function<void()> reread;                        // the program reads the store's rows again
};

struct Ending {
  const char* name;
  std::function<void()> run;
  bool commits;
};

class RowsAfterEnd : public orderstoretest::OrderStoreTest {
 protected:
  void SetUp() override {
    OrderStoreTest::SetUp();
    conn.Execute("CREATE PROCEDURE labrollback() ROLLBACK");
    conn.Execute("CREATE TABLE crossing (id INT NOT NULL PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    conn.Execute("INSERT INTO crossing VALUES (1, 0), (2, 0)");
    conn.Execute("CREATE TABLE scratch (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE held (id VARCHAR(4) NOT NULL PRIMARY KEY, v VARCHAR(8) NOT NULL, "
                 "w VARCHAR(8) NOT NULL DEFAULT '') ENGINE=InnoDB");
    other.Connect(otherparams(true));
    o().flushcount = 0;
  }
  void TearDown() override {
    tables.clear();
    OrderStoreTest::TearDown();
  }

  platform::SqlConnection& c() { return *db->connectioninuse(); }
  std::string id(const std::string& key) { return upperfixedid("ACC", key); }
  std::string row(const std::string& sql) {
    const platform::SqlResult r = conn.Query(sql);
    if (r.RowCount() == 0) return "";
    std::string s;
    for (int f = 0; f < static_cast<int>(r.Fields.size()); ++f) s += (f ? ":" : "") + r.Text(0, f);
    return s;
  }
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> out;
    const platform::SqlResult r = conn.Query(sql);
    for (int i = 0; i < r.RowCount(); ++i) out.push_back(r.Text(i, 0));
    return out;
  }
  tmysqljartable& table() { return *tables.back(); }

  std::vector<Store> stores() {
    std::vector<Store> out;
    out.push_back(Store{
        "the order store", true,
        [this](int fc) {
          conn.Execute("DELETE FROM orders");
          setcounter("1000");
          for (int i = 0; i < 3; ++i) addrow(i + 1, "ACC", std::string(1, char('A' + i)), 1, "250101120000");
          o().flushcount = fc;
          ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << o().perrmess;
        },
        [this] {
          if (!o().findrecord(id("A"))) return false;
          o().readrecord();
          o().orderrec.OrderStatus = 5;
          o().updaterecord();
          return o().pp;
        },
        [this] {
          neworder("ACC", "N", 1);
          o().addrecord();
          return o().pp;
        },
        [this]() -> std::string {
          o().readrecord();
          const tdborderrec& r = o().orderrec;
          if (r.OrderId.empty()) return "";
          return r.Reference + ":" + std::to_string(r.OrderStatus) + ":" + r.JobTray;
        },
        [this](const std::string& key) { return o().findrecord(id(key)); },
        [this] {
          o().orderrec.JobTray = "w";
          o().updaterecord();
          return o().pp;
        },
        [this] { return o().forceflush(); },
        [this]() -> platform::SqlDataSet& { return dm->cdsVantorra; }, "OrderID",
        [this](const std::string& key) {
          return row("SELECT Reference, OrderStatus, JobTray FROM orders WHERE OrderID = " + q(id(key)));
        },
        [this] { return column("SELECT Reference FROM orders WHERE AccountNo = 'ACC' ORDER BY 1"); },
        [this] { ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << o().perrmess; }});

    out.push_back(Store{
        "the jobs store", false,
        [this](int fc) {
          conn.Execute("DELETE FROM jobs");
          conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData, TrackData) VALUES "
                       "(1, 'A', 'a', ''), (2, 'B', 'b', ''), (3, 'C', 'c', '')");
          dm->DBJobs->flushcount = fc;
          ASSERT_GE(dm->DBJobs->runsql("select * from jobs"), 0) << dm->DBJobs->pperrmess;
        },
        [this] {
          TDBJobs& j = *dm->DBJobs;
          if (!j.findrecord("A")) return false;
          j.readrecord();
          j.jobsrec.JobData = "u";
          j.updaterecord();
          return j.pp;
        },
        [this] {
          TDBJobs& j = *dm->DBJobs;
          j.cleardbjobs();
          j.jobsrec.OrderId = "N";
          j.jobsrec.JobData = "n";
          j.addrecord(1001);
          return j.pp;
        },
        [this]() -> std::string {
          TDBJobs& j = *dm->DBJobs;
          j.readrecord();
          if (j.jobsrec.OrderId.empty()) return "";
          return j.jobsrec.OrderId + ":" + j.jobsrec.JobData + ":" + j.jobsrec.TrackData;
        },
        [this](const std::string& key) { return dm->DBJobs->findrecord(key); },
        [this] {
          dm->DBJobs->jobsrec.TrackData = "w";
          dm->DBJobs->updaterecord();
          return dm->DBJobs->pp;
        },
        [this] { return dm->DBJobs->forceflush(); },
        [this]() -> platform::SqlDataSet& { return dm->cdsJobs; }, "OrderId",
        [this](const std::string& key) {
          return row("SELECT OrderId, JobData, TrackData FROM jobs WHERE OrderId = " + q(key));
        },
        [this] { return column("SELECT OrderId FROM jobs ORDER BY 1"); },
        [this] { ASSERT_GE(dm->DBJobs->runsql("select * from jobs"), 0) << dm->DBJobs->pperrmess; }});

    out.push_back(Store{
        "the tray store", false,
        [this](int fc) {
          conn.Execute("DELETE FROM tray");
          conn.Execute("INSERT INTO tray (TrayId, orderid) VALUES ('A', 'a'), ('B', 'b'), ('C', 'c')");
          dm->DBTray->flushcount = fc;
          ASSERT_TRUE(dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray`").empty());
        },
        [this] {
          TDBTray& t = *dm->DBTray;
          t.findexactrecord("A");
          t.readrecord();
          if (!t.pp || t.trayrec.TrayID != "A") return false;
          t.trayrec.OrderId = "u";
          StringList errors;
          t.updaterecord(errors);
          return t.pp;
        },
        [this] {
          TDBTray& t = *dm->DBTray;
          t.cleardbtray();
          t.trayrec.TrayID = "N";
          t.trayrec.OrderId = "n";
          StringList errors;
          t.addrecord(errors);
          return t.pp;
        },
        [this]() -> std::string {
          TDBTray& t = *dm->DBTray;
          t.readrecord();
          if (t.trayrec.TrayID.empty()) return "";
          return t.trayrec.TrayID + ":" + t.trayrec.OrderId;
        },
        [this](const std::string& key) {
          dm->DBTray->findexactrecord(key);
          return dm->DBTray->pp;
        },
        [this] {
          TDBTray& t = *dm->DBTray;
          t.trayrec.OrderId = "w";
          StringList errors;
          t.updaterecord(errors);
          return t.pp;
        },
        [this] {
          TDBTray& t = *dm->DBTray;
          const int keep = t.flushcount;
          t.flushcount = 0;
          const bool written = t.flush();
          t.flushcount = keep;
          return written;
        },
        [this]() -> platform::SqlDataSet& { return dm->cdsTray; }, "TrayId",
        [this](const std::string& key) { return row("SELECT TrayId, orderid FROM tray WHERE TrayId = " + q(key)); },
        [this] { return column("SELECT TrayId FROM tray ORDER BY 1"); },
        [this] { ASSERT_TRUE(dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray`").empty()); }});

    out.push_back(Store{
        "the trace store", false,
        [this](int fc) {
          conn.Execute("DELETE FROM trace");
          conn.Execute("INSERT INTO trace (OrderId, Jobnum, Updated, Tracedata) VALUES "
                       "('A', 1, '250101', 'a'), ('B', 2, '250101', 'b'), ('C', 3, '250101', 'c')");
          TDBTrace& t = *dm->DBTrace;
          t.flushcount = fc;
          t.clearerror();
          ASSERT_GE(t.readtraces(0, 999999, 0), 0) << said();
          ASSERT_TRUE(t.pp) << said();
        },
        [this] {
          TDBTrace& t = *dm->DBTrace;
          if (!t.findexactrecord("A")) return false;
          t.readrecord();
          t.tracerec.Tracedata = "u";
          t.updaterecord();
          return t.pp;
        },
        [this] {
          TDBTrace& t = *dm->DBTrace;
          t.cleardbtrace();
          t.tracerec.OrderId = "N";
          t.tracerec.Jobnum = 1001;
          t.tracerec.Added = "250101";
          t.tracerec.Tracedata = "n";
          StringList errors;
          t.addrecord(errors);
          return t.pp;
        },
        [this]() -> std::string {
          TDBTrace& t = *dm->DBTrace;
          t.readrecord();
          if (t.tracerec.OrderId.empty()) return "";
          return t.tracerec.OrderId + ":" + t.tracerec.Tracedata;
        },
        [this](const std::string& key) { return dm->DBTrace->findexactrecord(key); },
        [this] {
          TDBTrace& t = *dm->DBTrace;
          t.tracerec.Tracedata = "w";
          t.updaterecord();
          return t.pp;
        },
        [this] {
          TDBTrace& t = *dm->DBTrace;
          const int keep = t.flushcount;
          t.flushcount = 0;
          const bool written = t.flush();
          t.flushcount = keep;
          return written;
        },
        [this]() -> platform::SqlDataSet& { return dm->cdsTrace; }, "OrderId",
        [this](const std::string& key) { return row("SELECT OrderId, Tracedata FROM trace WHERE OrderId = " + q(key)); },
        [this] { return column("SELECT OrderId FROM trace ORDER BY 1"); },
        [this] { ASSERT_GE(dm->DBTrace->readtraces(0, 999999, 0), 0) << said(); }});

    out.push_back(Store{
        "a table of the table layer", false,
        [this](int fc) {
          conn.Execute("DELETE FROM held");
          conn.Execute("INSERT INTO held (id, v) VALUES ('A', 'a'), ('B', 'b'), ('C', 'c')");
          tables.clear();
          tmysqljartable& t = opentable("held");
          t.refreshonfind = false;
          t.flushcount = fc;
          ASSERT_TRUE(t.runsql("SELECT * FROM `held`")) << t.lasterrmess();
        },
        [this] {
          tmysqljartable& t = table();
          if (!t.cds->Locate("id", {"A"}, false, false) || !t.readrecord()) return false;
          if (!t.setupdatemode(true)) return false;
          t.putfield(1, "u");
          return t.writerecord();
        },
        [this] {
          tmysqljartable& t = table();
          if (!t.setupdatemode(false)) return false;
          t.putfield(0, "N");
          t.putfield(1, "n");
          return t.writerecord();
        },
        [this]() -> std::string {
          tmysqljartable& t = table();
          if (!t.readrecord() || t.getfield(0).empty()) return "";
          return t.getfield(0) + ":" + t.getfield(1) + ":" + t.getfield(2);
        },
        [this](const std::string& key) { return table().cds->Locate("id", {key}, false, false); },
        [this] {
          tmysqljartable& t = table();
          if (!t.setupdatemode(true)) return false;
          t.putfield(2, "w");
          return t.writerecord();
        },
        [this] { return table().forceflush(); },
        [this]() -> platform::SqlDataSet& { return *table().cds; }, "id",
        [this](const std::string& key) { return row("SELECT id, v, w FROM held WHERE id = " + q(key)); },
        [this] { return column("SELECT id FROM held ORDER BY 1"); },
        [this] { ASSERT_TRUE(table().refresh()) << table().lasterrmess(); }});
    return out;
  }

  std::vector<Ending> endings() {
    return {
        {"ROLLBACK", [this] { c().Execute("ROLLBACK"); }, false},
        {"CALL labrollback(), then ROLLBACK",
         [this] {
           c().Execute("CALL labrollback()");
           // The procedure rolled the unit back: a unit the server undid, ended by the ROLLBACK.
           EXPECT_TRUE(c().TransactionUndone());
           testsupport::endunit(c());
         },
         false},
        {"a deadlock, then ROLLBACK", [this] { deadlock(); }, false},
        {"the session killed, then ROLLBACK", [this] { killed(); }, false},
        {"COMMIT", [this] { c().Execute("COMMIT"); }, true},
    };
  }
  void deadlock() { testsupport::deadlockunit(c(), other); }
  void killed() { testsupport::killunit(c(), otherparams(true)); }

  // Every row the store holds, as it reads each (key:V:W), sorted; the cursor stays where it was.
  std::vector<std::string> rowsheld(const Store& s) {
    platform::SqlDataSet& d = s.ds();
    const int at = d.RecNo();
    std::vector<std::string> out;
    for (d.First(); !d.Eof(); d.Next()) out.push_back(s.read());
    std::sort(out.begin(), out.end());
    if (at > 0) d.SetRecNo(at);
    return out;
  }
  // What the server holds of the store's selection, sorted.
  std::vector<std::string> rowsonserver(const Store& s) {
    std::vector<std::string> out;
    for (const std::string& k : s.keys()) out.push_back(s.server(k));
    std::sort(out.begin(), out.end());
    return out;
  }
  // Rows as read and as the server holds them, in one case (the order store reads a tray in
  // capitals).
  static std::vector<std::string> upper(std::vector<std::string> rows) {
    for (std::string& r : rows)
      for (char& ch : r) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return rows;
  }
  // The program reaches a row the given way, first after the end; what it read then (the
  // record read). kept: the rows the store held before the end.
  std::string reach(const Store& s, Way way, const std::vector<std::string>& kept) {
    platform::SqlDataSet& d = s.ds();
    switch (way) {
      case Way::Current:
        break;
      case Way::Next:
        d.Next();
        break;
      case Way::Prior:
        d.Prior();
        break;
      case Way::RecNo:
        d.SetRecNo(1);
        break;
      case Way::Find:
        EXPECT_TRUE(s.find("A")) << "A is on the server";
        break;
      case Way::Locate:
        EXPECT_TRUE(d.Locate(s.keyfield, {std::string(s.keyfield) == "OrderID" ? id("A") : "A"}, false, false));
        break;
      case Way::Count:
        EXPECT_EQ(d.RecordCount(), static_cast<int>(kept.size())) << "the count is not the store's";
        break;
      case Way::Walk: {
        std::vector<std::string> seen;
        for (d.First(); !d.Eof(); d.Next()) seen.push_back(s.read());
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, kept) << "the walk does not show the rows the store kept";
        d.First();
        break;
      }
    }
    return s.read();
  }

  void cross(std::size_t store);
  void undo(std::size_t store);

  platform::SqlConnection other;
};

// A part of the program's unit undone to a savepoint (every spelling, and through what a
// statement runs), the unit going on: the store shows the rows the undo left at once; the change
// or the row made again, inside the unit or after its COMMIT, is stored, a row entered again once.
void RowsAfterEnd::undo(std::size_t si) {
  const std::vector<Store> all = stores();
  const Store& s = all[si];
  const char* undos[] = {"ROLLBACK TO SAVEPOINT s", "ROLLBACK WORK TO s",
                         "EXECUTE IMMEDIATE 'ROLLBACK TO SAVEPOINT s'"};
  for (const bool autocommitoff : {false, true}) {
    for (const int fc : {0, 2}) {
      for (const bool newrow : {false, true}) {
        for (const char* u : undos) {
          for (const bool inside : {true, false}) {
            SCOPED_TRACE(std::string(s.name) + (autocommitoff ? ", autocommit off" : ", autocommit") +
                         ", flushcount " + std::to_string(fc) + ", the savepoint before " +
                         (newrow ? "a new row" : "a change") + ", undone by " + u +
                         ", made again " + (inside ? "inside the unit" : "after its COMMIT"));
            if (!c().Connected()) db->reconnect();
            s.open(fc);
            if (HasFatalFailure()) return;
            clearlogs();
            const std::string was = s.server("A");
            if (autocommitoff) {
              c().Execute("SET autocommit = 0");
              c().Execute("COMMIT");
            } else {
              c().Execute("START TRANSACTION");
            }
            c().Execute("UPDATE crossing SET v = v + 1 WHERE id = 1");  // the rest of the batch
            c().Execute("SAVEPOINT s");
            ASSERT_TRUE(newrow ? s.enter() : s.change()) << said();
            c().Execute(u);
            ASSERT_TRUE(c().InTransaction());
            // The store shows what the undo left.
            EXPECT_EQ(upper(rowsheld(s)), upper(rowsonserver(s))) << "the store shows what the undo took";
            if (!inside) c().Execute("COMMIT");
            clearlogs();
            // The line scanned again.
            const bool again = newrow ? s.enter() : s.change();
            if (inside) c().Execute("COMMIT");
            const bool stored = again && s.flush();
            EXPECT_TRUE(stored) << said();
            if (autocommitoff) c().Execute("COMMIT");
            EXPECT_EQ(one("SELECT v FROM crossing WHERE id = 1"), "1") << "the rest of the unit";
            conn.Execute("UPDATE crossing SET v = 0");
            if (stored) {
              if (newrow) {
                EXPECT_NE(s.server("N"), "") << "answered stored; " << said();
              } else {
                EXPECT_NE(s.server("A"), was) << "answered stored; " << said();
              }
            } else {
              EXPECT_EQ(s.server(newrow ? "N" : "A"), newrow ? "" : was) << said();
              EXPECT_FALSE(said().empty()) << "not stored without a reason";
              // Read again, the line scanned once more is stored.
              clearlogs();
              s.reread();
              EXPECT_EQ(upper(rowsheld(s)), upper(rowsonserver(s)));
              EXPECT_TRUE(newrow ? s.enter() : s.change()) << said();
              EXPECT_TRUE(s.flush()) << said();
              if (autocommitoff) c().Execute("COMMIT");
            }
            if (newrow) {
              EXPECT_NE(s.server("N"), "") << "the row entered again is not stored";
              EXPECT_EQ(s.keys().size(), 4u);
            } else {
              EXPECT_NE(s.server("A"), was) << "the change made again is not stored";
            }
            if (autocommitoff) c().Execute("SET autocommit = 1");
          }
        }
      }
    }
  }
}

TEST_F(RowsAfterEnd, AChangeMadeAgainAfterAnUndoToASavepointIsStoredInTheOrderStore) { undo(0); }
TEST_F(RowsAfterEnd, AChangeMadeAgainAfterAnUndoToASavepointIsStoredInTheJobsStore) { undo(1); }
TEST_F(RowsAfterEnd, AChangeMadeAgainAfterAnUndoToASavepointIsStoredInTheTrayStore) { undo(2); }
TEST_F(RowsAfterEnd, AChangeMadeAgainAfterAnUndoToASavepointIsStoredInTheTraceStore) { undo(3); }
TEST_F(RowsAfterEnd, AChangeMadeAgainAfterAnUndoToASavepointIsStoredInATableOfTheTableLayer) {
  undo(4);
}

// The table for one store (the stores run as tests of their own, side by side).
void RowsAfterEnd::cross(std::size_t si) {
  const std::vector<Store> all = stores();
  {
    for (const bool autocommitoff : {false, true}) {
      for (const int fc : {0, 2}) {
        for (const bool entered : {false, true}) {
          for (const Ending& e : endings()) {
            for (const auto& w : ways) {
              const Store& s = all[si];
              if (!s.everyway && w.way != Way::Current && w.way != Way::Next && w.way != Way::Count &&
                  w.way != Way::Find)
                continue;
              SCOPED_TRACE(std::string(s.name) + (autocommitoff ? ", autocommit off" : ", autocommit") +
                           ", flushcount " + std::to_string(fc) +
                           (entered ? ", a row entered inside" : "") + ", ended by " + e.name +
                           ", first after it: " + w.name);
              if (!c().Connected()) db->reconnect();
              s.open(fc);
              if (HasFatalFailure()) return;
              clearlogs();
              const std::vector<std::string> shown = rowsheld(s);
              if (autocommitoff) {
                c().Execute("SET autocommit = 0");
                c().Execute("COMMIT");
              } else {
                c().Execute("START TRANSACTION");
              }
              ASSERT_TRUE(s.change()) << said();
              if (entered) {
                ASSERT_TRUE(s.enter()) << said();
              }
              std::vector<std::string> kept = rowsheld(s);
              e.run();
              ASSERT_FALSE(c().InTransaction());
              // Every end here that does not commit rolls the unit back whole: the rows are as
              // the server holds them again (a row it changed as it was before the unit wrote it,
              // a row it entered gone).
              if (!e.commits) kept = shown;

              const std::string read = reach(s, w.way, kept);
              const std::string key = read.substr(0, read.find(':'));
              // What the store shows is a row it kept; where it stood on the row the unit entered
              // and the unit did not commit, no row until the program moves.
              if (entered && !e.commits && (w.way == Way::Current || w.way == Way::Prior || w.way == Way::Count)) {
                EXPECT_EQ(read, "") << "the store stands on a row after the row it stood on left the list";
              } else {
                EXPECT_NE(std::find(kept.begin(), kept.end(), read), kept.end())
                    << "the store shows a row it did not keep: " << read;
              }
              if (!e.commits) {
                EXPECT_EQ(s.server("N"), "") << "a row of the unit is stored";
                EXPECT_TRUE(s.server("A").find(":u") == std::string::npos) << "the unit's change is stored";
              }
              // The next change, made on what was read.
              std::vector<std::string> before;
              for (const std::string& k : s.keys()) before.push_back(k + "=" + s.server(k));
              std::string was;
              for (const std::string& b : before)
                if (b.rfind(key + "=", 0) == 0) was = b.substr(key.size() + 1);
              clearlogs();
              const bool answered = s.next() && s.flush();
              if (autocommitoff) c().Execute("COMMIT");
              if (read.empty()) {
                EXPECT_FALSE(answered) << "a change of a row the server does not hold as read is answered stored";
                EXPECT_FALSE(said().empty()) << "not stored without a reason";
                if (!key.empty()) {
                  EXPECT_EQ(s.server(key), was) << "a change answered not stored is stored";
                }
              } else {
                // It lands alone in the row read.
                EXPECT_TRUE(answered) << said();
                EXPECT_EQ(s.server(key), was.substr(0, was.rfind(':')) + ":w")
                    << "the change did not land alone in the row read (" << was << ")";
              }
              for (const std::string& b : before) {
                const std::string k = b.substr(0, b.find('='));
                if (k != key) {
                  EXPECT_EQ(k + "=" + s.server(k), b) << "another row was changed";
                }
              }
              if (!e.commits) {
                EXPECT_EQ(s.server("N"), "") << "a row of the unit is stored later";
              }
              if (si == 0) {
                EXPECT_EQ(counter(), e.commits && entered ? "1001" : "1000");
                EXPECT_EQ(one("SELECT COUNT(DISTINCT AutoJobnum) = COUNT(*) FROM orders"), "1");
              }
              // Read again, the store shows what the server holds.
              s.reread();
              EXPECT_EQ(upper(rowsheld(s)), upper(rowsonserver(s)))
                  << "read again, the store does not show the server's rows";
              if (autocommitoff) {
                c().Execute("COMMIT");
                c().Execute("SET autocommit = 1");
              }
            }
          }
        }
      }
    }
  }
}

TEST_F(RowsAfterEnd, TheOrderStoreShowsWhatTheServerHoldsEveryWay) { cross(0); }
TEST_F(RowsAfterEnd, TheJobsStoreShowsWhatTheServerHolds) { cross(1); }
TEST_F(RowsAfterEnd, TheTrayStoreShowsWhatTheServerHolds) { cross(2); }
TEST_F(RowsAfterEnd, TheTraceStoreShowsWhatTheServerHolds) { cross(3); }
TEST_F(RowsAfterEnd, ATableOfTheTableLayerShowsWhatTheServerHolds) { cross(4); }

// A store whose list holds no row, or whose only row was made by a unit that was rolled back (the
// row gone with it): a change of its current row is answered not stored and writes no row (a data
// set takes an edit with no row as a new row).
TEST_F(RowsAfterEnd, AChangeOfNoRowIsAnsweredNotStoredAndWritesNoRow) {
  const std::vector<Store> all = stores();
  for (std::size_t si = 0; si < all.size(); ++si) {
    const Store& s = all[si];
    if (std::string(s.name) == "a table of the table layer") continue;  // no store record
    for (const bool unit : {false, true}) {
      SCOPED_TRACE(std::string(s.name) + (unit ? ": the unit's row was its only row" : ": an empty list"));
      s.open(0);
      platform::SqlDataSet& d = s.ds();
      // A selection of nothing on the store's own data set.
      const std::string nothing = "SELECT * FROM " + d.UpdateTableSql() + " WHERE 1 = 0";
      d.Close();
      d.Open(nothing);
      ASSERT_EQ(d.RecordCount(), 0);
      if (unit) {
        c().Execute("START TRANSACTION");
        ASSERT_TRUE(s.enter()) << said();
        c().Execute("ROLLBACK");
      }
      const std::vector<std::string> before = s.keys();
      EXPECT_EQ(s.read(), "") << "a row is shown";
      clearlogs();
      const bool answered = s.next() && s.flush();
      EXPECT_FALSE(answered) << "a change of no row is answered stored";
      EXPECT_EQ(s.keys(), before) << "a row was written";
      if (si == 0) {
        EXPECT_EQ(count("orders", "AutoJobnum = 0 OR OrderID = ''"), 0);
      }
    }
  }
}

// The line is down after the end: the store shows the rows it read and wrote but the order the
// unit entered (gone with the rollback, which needs no read to know), and stands on no row where
// it stood on that order; a change is answered not stored while the server cannot be reached, and
// is never written later. Once the line is back and the program reads its list again, it shows the
// server's rows, nothing of the unit is stored, and the change made again is.
class RowsAfterEndUnreadable : public orderstoretest::OrderStoreFaults {};

TEST_F(RowsAfterEndUnreadable, WhileTheServerCannotBeReachedNoChangeIsAnsweredStored) {
  for (const bool entered : {false, true}) {
    SCOPED_TRACE(entered ? "a new order entered inside the unit" : "a status changed inside the unit");
    if (!c().Connected()) db->reconnect();
    conn.Execute("DELETE FROM orders");
    setcounter("1000");
    addrow(1, "ACC", "A", 1, "250101120000");
    addrow(2, "ACC", "B", 1, "250101120000");
    o().flushcount = 0;
    ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << o().perrmess;
    c().Execute("START TRANSACTION");
    ASSERT_TRUE(o().findrecord(upperfixedid("ACC", "A")));
    o().readrecord();
    o().orderrec.OrderStatus = 5;
    o().updaterecord();
    ASSERT_TRUE(o().pp) << o().perrmess;
    if (entered) {
      neworder("ACC", "N", 1);
      o().addrecord();
      ASSERT_TRUE(o().pp) << o().perrmess;
    }
    proxy->Down();
    EXPECT_THROW(c().Execute("UPDATE orders SET OrderStatus = OrderStatus WHERE 1 = 0"), platform::SqlError);
    c().Execute("ROLLBACK");

    // Rolled back whole, and its rows cannot be read again: the store's read fails with the reason,
    // and shows nothing of the unit.
    o().readrecord();
    EXPECT_FALSE(o().pp);
    EXPECT_NE(o().perrmess.find("could not be read again"), std::string::npos) << o().perrmess;
    EXPECT_EQ(platform::trimmed(o().orderrec.OrderId), "") << "a row of the unit shown";
    o().orderrec.JobTray = "w";
    o().updaterecord();
    EXPECT_FALSE(o().pp) << "a change is answered stored while the server cannot be reached";

    proxy->Up();
    // The change answered not stored went with its answer: the list is read again as the server
    // holds it, and nothing of the unit, nor that change, is stored.
    ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << o().perrmess;
    ASSERT_TRUE(o().findrecord(upperfixedid("ACC", "A"))) << o().Lasterror;
    o().readrecord();
    EXPECT_EQ(o().orderrec.OrderStatus, 1);
    EXPECT_EQ(dm->cdsVantorra.RecordCount(), 2);
    EXPECT_EQ(one("SELECT COUNT(*) FROM orders WHERE OrderStatus <> 1"), "0");
    EXPECT_EQ(one("SELECT COUNT(*) FROM orders WHERE JobTray = 'w'"), "0") << "a change answered not stored, stored";
    // Made again by the program, it is stored once.
    o().orderrec.JobTray = "w";
    o().updaterecord();
    EXPECT_TRUE(o().pp) << o().perrmess;
    EXPECT_EQ(one("SELECT COUNT(*) FROM orders WHERE JobTray = 'w'"), "1");
    EXPECT_EQ(counter(), "1000");
  }
}

}  // namespace rowsafterend
