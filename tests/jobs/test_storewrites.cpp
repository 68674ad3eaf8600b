// What a store writes of a row: only what the program changed since the store last read or wrote
// the row, compared as the column holds it, so no value read before goes back over another
// workstation's or a procedure's; a value set back after a save is written; and a unit the
// server rolled back whole can be entered again at once, through each store and a table of the
// table layer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/mysqljartable.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "jobs/qzrtray.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/lockcrossing.h"
#include "tests/support/rawsql.h"

namespace storewrites {

using orderstoretest::OrderStoreTest;

class StoreWrites : public OrderStoreTest {
 protected:
  void SetUp() override {
    OrderStoreTest::SetUp();
    other.Connect(sqltest::serverparams(true));
    other.SelectDatabase(dbname);
    conn.Execute("CREATE TABLE stock (id VARCHAR(4) NOT NULL PRIMARY KEY, bin VARCHAR(8), "
                 "cost FLOAT NULL, flag CHAR(1) NULL) ENGINE=InnoDB");
    testsupport::runcompound(conn, "CREATE PROCEDURE priceorder(IN j INT) UPDATE orders SET TotalNett = 12.25 WHERE AutoJobnum = j");
    testsupport::runcompound(conn, "CREATE PROCEDURE pricestock(IN i VARCHAR(4)) UPDATE stock SET cost = 3.75 WHERE id = i");
    testsupport::runcompound(conn, "CREATE PROCEDURE trackjob(IN o VARCHAR(40)) BEGIN "
                                   "UPDATE jobs SET TrackData = 'tp' WHERE OrderId = o; "
                                   "UPDATE trace SET Jobnum = 7 WHERE OrderId = o; END");
    testsupport::runcompound(conn, "CREATE PROCEDURE undoline() BEGIN ROLLBACK TO SAVEPOINT line; COMMIT; END");
    conn.Execute("CREATE TABLE lockrow (id INT NOT NULL PRIMARY KEY) ENGINE=InnoDB");
    conn.Execute("INSERT INTO lockrow VALUES (1)");
    conn.Execute("CREATE TABLE busywork (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
  }
  void TearDown() override {
    tables.clear();
    other.Close();
    OrderStoreTest::TearDown();
    account.reset();
  }
  // The stores (and the table object) connect as the lab account: SELECT, INSERT, UPDATE,
  // DELETE and EXECUTE on the test's database only.
  void aslabaccount() {
    tables.clear();
    account = std::make_unique<dbtest::TestAccount>(dbname, dbtest::LabAccountRights);
    usedatabaseas(*account);
  }
  std::string said() {
    return dm->sqlerrorlist.Text() + o().loglist.Text() + o().perrmess + dm->DBTray->loglist.Text() +
           dm->DBJobs->pperrmess + (dm->DBTrace->loglist ? dm->DBTrace->loglist->Text() : std::string()) +
           (globaljarerror ? globaljarerror->errormess : std::string());
  }
  std::string id(const std::string& ref) { return upperfixedid("ACC", ref); }

  // Order 1 (status 20, totals 10.50, frame 'F', reference "ref"), tray A of order "a", the job
  // row and the trace of order "a", and stock S1.
  void rows(int fc) {
    conn.Execute("DELETE FROM orders");
    conn.Execute("DELETE FROM tray");
    conn.Execute("DELETE FROM stock");
    conn.Execute("DELETE FROM jobs");
    conn.Execute("DELETE FROM trace");
    conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData, TrackData) VALUES (1, 'a', 'ja', 'ta')");
    conn.Execute("INSERT INTO trace (OrderId, Jobnum, Tracedata) VALUES ('a', 1, 'ra')");
    dm->DBJobs->flushcount = fc;
    dm->DBTrace->flushcount = fc;
    addrow(1, "ACC", "ref", 20, "250101120000", "", "T1");
    conn.Execute("UPDATE orders SET TotalNett = 10.5, TotalList = 10.5, FrameStatus = 'F', "
                 "Attributes = 'A' WHERE AutoJobnum = 1");
    conn.Execute("INSERT INTO tray (TrayId, orderid) VALUES ('A', 'a')");
    conn.Execute("INSERT INTO stock VALUES ('S1', 'B1', 2.5, 'F')");
    o().flushcount = fc;
    dm->DBTray->flushcount = fc;
  }
  void openlists() {
    ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << said();
    ASSERT_TRUE(dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray`").empty());
    ASSERT_GE(dm->DBJobs->runsql("select * from jobs"), 0) << said();
    dm->QZRTraceds.setsql("select * from trace");
    ASSERT_TRUE(dm->QZRTraceds.opencds(dm->cdsTrace)) << dm->QZRTraceds.opencdserror;
    tables.clear();
    tmysqljartable& t = opentable("stock");
    t.refreshonfind = false;
    ASSERT_TRUE(t.runsql("SELECT * FROM `stock`")) << t.lasterrmess();
  }
  bool flushall() {
    TDBTray& t = *dm->DBTray;
    TDBTrace& r = *dm->DBTrace;
    const int keep = t.flushcount, keeptrace = r.flushcount;
    t.flushcount = r.flushcount = 0;
    const bool tray = t.flush();
    const bool trace = r.flush();
    t.flushcount = keep;
    r.flushcount = keeptrace;
    const bool jobs = dm->DBJobs->forceflush();
    return o().forceflush() && tray && trace && jobs;
  }
  // The jobs store: the job data of order "a" (read first, or as the program keeps the record).
  bool jobs(const std::string& v, bool read = true) {
    TDBJobs& j = *dm->DBJobs;
    if (read) {
      if (!j.findrecord("a")) return false;
      j.readrecord();
    }
    j.jobsrec.JobData = v;
    j.updaterecord();
    return j.pp;
  }
  // The trace store: the trace of order "a".
  bool trace(const std::string& v, bool read = true) {
    TDBTrace& t = *dm->DBTrace;
    if (read) {
      if (!t.findexactrecord("a")) return false;
      t.readrecord();
    }
    t.tracerec.Tracedata = v;
    t.updaterecord();
    return t.pp;
  }
  // The order store: status, and with it the tray.
  bool order(int status, const std::string& tray = "") {
    if (!o().findrecord(id("ref"))) return false;
    o().readrecord();
    o().orderrec.OrderStatus = status;
    if (!tray.empty()) o().orderrec.JobTray = tray;
    o().updaterecord();
    return o().pp;
  }
  // The order store without reading the order again: the record as the program keeps it.
  bool orderkept(int status, const std::string& attributes) {
    o().orderrec.OrderStatus = status;
    o().orderrec.Attributes = attributes;
    o().updaterecord();
    return o().pp;
  }
  bool tray(const std::string& v, bool read = true) {
    TDBTray& t = *dm->DBTray;
    if (read) {
      t.findexactrecord("A");
      t.readrecord();
      if (!t.pp || t.trayrec.TrayID != "A") return false;
    }
    t.trayrec.OrderId = v;
    StringList errors;
    t.updaterecord(errors);
    return t.pp && errors.Count() == 0;
  }
  // The table object: the bin changed, the cost put back with two decimals as read.
  bool stock(const std::string& bin) {
    tmysqljartable& t = *tables.back();
    if (!t.cds->Locate("id", {"S1"}, false, false) || !t.readrecord()) return false;
    const std::string cost = t.getfield(2);
    if (!t.setupdatemode(true)) return false;
    t.putfield(1, bin);
    char two[32];
    std::snprintf(two, sizeof two, "%.2f", std::atof(cost.c_str()));
    t.putfield(2, two);
    return t.writerecord() && t.forceflush();
  }

  platform::SqlConnection other;
  std::unique_ptr<dbtest::TestAccount> account;
};

// Each store and the table object × what happened since the read × the change: what the program
// changed is stored, every other column holds what the server held before the write.
TEST_F(StoreWrites, OnlyWhatTheProgramChangedIsWritten) {
  struct Since {
    const char* name;
    std::function<void()> run;
    bool inunit;  // needs the program's unit (a procedure of the program's)
  };
  const std::vector<Since> sinces = {
      {"nothing", [] {}, false},
      {"another workstation changed a FLOAT column",
       [this] {
         other.Execute("UPDATE orders SET TotalNett = 12.25 WHERE AutoJobnum = 1");
         other.Execute("UPDATE stock SET cost = 3.75 WHERE id = 'S1'");
       }, false},
      {"another workstation changed a flag",
       [this] {
         other.Execute("UPDATE orders SET FrameStatus = 'T' WHERE AutoJobnum = 1");
         other.Execute("UPDATE stock SET flag = 'Y' WHERE id = 'S1'");
       }, false},
      {"another workstation changed the case of a text",
       [this] {
         other.Execute("UPDATE orders SET Reference = 'REF' WHERE AutoJobnum = 1");
         other.Execute("UPDATE jobs SET TrackData = 'TA' WHERE OrderId = 'a'");
       }, false},
      {"another workstation changed another column",
       [this] {
         other.Execute("UPDATE jobs SET TrackData = 'tb' WHERE OrderId = 'a'");
         other.Execute("UPDATE trace SET Jobnum = 9 WHERE OrderId = 'a'");
       }, false},
      {"a procedure in the unit changed a FLOAT column",
       [this] {
         db->connectioninuse()->Execute("CALL priceorder(1)");
         db->connectioninuse()->Execute("CALL pricestock('S1')");
         db->connectioninuse()->Execute("CALL trackjob('a')");
       }, true},
  };
  for (const bool lab : {false, true}) {
  if (lab) aslabaccount();
  for (const bool unit : {false, true}) {
    for (const int fc : {0, 2}) {
      for (const Since& s : sinces) {
        if (s.inunit && !unit) continue;
        // The lab account: a case in a unit and one without, each store and the table object.
        if (lab && !(fc == 2 && (s.inunit || &s == &sinces[1]))) continue;
        SCOPED_TRACE(std::string(s.name) + (unit ? ", in a unit" : ", no unit") + ", flushcount " +
                     std::to_string(fc) + (lab ? ", the lab account" : ""));
        rows(fc);
        platform::SqlConnection& c = *db->connectioninuse();
        if (unit) c.Execute("START TRANSACTION");
        openlists();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(o().findrecord(id("ref")));
        o().readrecord();
        ASSERT_TRUE(tables.back()->cds->Locate("id", {"S1"}, false, false));
        s.run();
        if (s.inunit) {
          // The row may have changed behind the list: the change is answered not stored, naming
          // it, and the procedure's value stays.
          EXPECT_FALSE(orderkept(30, "Ah"));
          EXPECT_NE(said().find("changed since it was read"), std::string::npos) << said();
          EXPECT_FALSE(stock("B2"));
          EXPECT_FALSE(jobs("jb") && dm->DBJobs->forceflush());
          EXPECT_FALSE(trace("rb") && flushall());
          c.Execute("COMMIT");
          EXPECT_EQ(one("SELECT CONCAT(OrderStatus, '/', TotalNett) FROM orders WHERE AutoJobnum = 1"), "20/12.25");
          EXPECT_EQ(one("SELECT CONCAT(bin, '/', cost) FROM stock WHERE id = 'S1'"), "B1/3.75");
          EXPECT_EQ(one("SELECT CONCAT(JobData, '/', TrackData) FROM jobs WHERE OrderId = 'a'"), "ja/tp");
          EXPECT_EQ(one("SELECT CONCAT(Tracedata, '/', Jobnum) FROM trace WHERE OrderId = 'a'"), "ra/7");
          if (HasFailure()) return;
          continue;
        }
        const std::string orders = one("SELECT CONCAT_WS('|', TotalNett, FrameStatus, BINARY Reference) FROM orders WHERE AutoJobnum = 1");
        const std::string stockheld = one("SELECT CONCAT_WS('|', cost, flag) FROM stock WHERE id = 'S1'");
        const std::string jobheld = one("SELECT BINARY TrackData FROM jobs WHERE OrderId = 'a'");
        const std::string traceheld = one("SELECT Jobnum FROM trace WHERE OrderId = 'a'");
        // A new value, then set back to the first one after a save, without reading again.
        EXPECT_TRUE(orderkept(30, "Ah")) << said();
        EXPECT_TRUE(o().forceflush()) << said();
        EXPECT_TRUE(orderkept(20, "A")) << said();
        EXPECT_TRUE(tray("T7")) << said();
        EXPECT_TRUE(tray("a", false)) << said();
        EXPECT_TRUE(stock("B2")) << tables.back()->lasterrmess();
        EXPECT_TRUE(jobs("jb")) << said();
        EXPECT_TRUE(dm->DBJobs->forceflush()) << said();
        EXPECT_TRUE(jobs("ja", false)) << said();
        EXPECT_TRUE(trace("rb")) << said();
        EXPECT_TRUE(flushall()) << said();
        EXPECT_TRUE(trace("ra", false)) << said();
        EXPECT_TRUE(flushall()) << said();
        if (unit) c.Execute("COMMIT");
        EXPECT_EQ(one("SELECT CONCAT(OrderStatus, '/', Attributes) FROM orders WHERE AutoJobnum = 1"), "20/A")
            << "a change set back is not stored; " << said();
        EXPECT_EQ(one("SELECT orderid FROM tray WHERE TrayId = 'A'"), "a") << "a tray freed stays given";
        EXPECT_EQ(one("SELECT bin FROM stock WHERE id = 'S1'"), "B2");
        EXPECT_EQ(one("SELECT JobData FROM jobs WHERE OrderId = 'a'"), "ja") << "a job change set back is not stored";
        EXPECT_EQ(one("SELECT Tracedata FROM trace WHERE OrderId = 'a'"), "ra") << "a trace change set back is not stored";
        EXPECT_EQ(one("SELECT BINARY TrackData FROM jobs WHERE OrderId = 'a'"), jobheld)
            << "the jobs store wrote a column the program did not change";
        EXPECT_EQ(one("SELECT Jobnum FROM trace WHERE OrderId = 'a'"), traceheld)
            << "the trace store wrote a column the program did not change";
        EXPECT_EQ(one("SELECT CONCAT_WS('|', TotalNett, FrameStatus, BINARY Reference) FROM orders WHERE AutoJobnum = 1"), orders)
            << "a column the program did not change was written";
        EXPECT_EQ(one("SELECT CONCAT_WS('|', cost, flag) FROM stock WHERE id = 'S1'"), stockheld)
            << "the table object put back a value it read before";
        if (HasFailure()) return;
      }
    }
  }
  }
}

// A unit the server rolled back whole (the program's ROLLBACK, or a deadlock the server chose the
// unit for, told gone and ended by the program), entered again at once (find, read, the same
// change, COMMIT), through the order store and the tray store, in both ways of working and
// holding back by 0, 2 and 10: stored. After an undo to a savepoint instead, the change made again is stored
// or answered not stored naming the row, never answered stored while the server keeps the old.
TEST_F(StoreWrites, AUnitRolledBackWholeCanBeEnteredAgainAtOnce) {
  enum class Undo { Rollback, Deadlock, Savepoint };
  for (const Undo undo : {Undo::Rollback, Undo::Deadlock, Undo::Savepoint}) {
    for (const bool autocommit : {true, false}) {
      for (const int fc : {0, 2, 10}) {
        SCOPED_TRACE(std::string(undo == Undo::Rollback   ? "ROLLBACK"
                                 : undo == Undo::Deadlock ? "a deadlock told gone"
                                                          : "an undo to a savepoint") +
                     (autocommit ? ", START TRANSACTION" : ", autocommit off") + ", flushcount " +
                     std::to_string(fc));
        rows(fc);
        platform::SqlConnection& c = *db->connectioninuse();
        c.Execute(autocommit ? "START TRANSACTION" : "SET autocommit = 0");
        openlists();
        if (HasFatalFailure()) return;
        if (undo == Undo::Savepoint) c.Execute("SAVEPOINT line");
        ASSERT_TRUE(order(5, "T5")) << said();
        ASSERT_TRUE(tray("T5")) << said();
        if (undo == Undo::Deadlock) {
          // Another workstation that has done more holds a row, then waits for order 1, which
          // the unit wrote; the unit asks for the other's row and the server undoes all of it.
          platform::SqlConnection locker;
          locker.Connect(sqltest::serverparams());
          locker.SelectDatabase(dbname);
          testsupport::LockCrossing crossing(locker, "INSERT INTO busywork VALUES (NULL)");
          crossing.holdfirst("SELECT * FROM lockrow WHERE id = 1 FOR UPDATE");
          crossing.wait("SELECT * FROM orders WHERE AutoJobnum = 1 FOR UPDATE");
          bool gone = false;
          try {
            c.Execute("SELECT * FROM lockrow WHERE id = 1 FOR UPDATE");
          } catch (const platform::SqlError&) {
            gone = c.TransactionLost();
          }
          crossing.finish();
          ASSERT_TRUE(gone) << "the unit is told gone";
          EXPECT_EQ(crossing.failure(), "");
          c.Execute("ROLLBACK");
        } else {
          c.Execute(undo == Undo::Rollback ? "ROLLBACK" : "ROLLBACK TO SAVEPOINT line");
        }
        if (undo != Undo::Savepoint && autocommit) c.Execute("START TRANSACTION");
        ASSERT_EQ(one("SELECT CONCAT(OrderStatus, '/', JobTray) FROM orders WHERE AutoJobnum = 1"), "20/T1");
        // Entered again at once.
        const bool ordered = order(5, "T5") && o().forceflush();
        const bool trayed = tray("T5") && flushall();
        c.Execute("COMMIT");
        if (!autocommit) c.Execute("SET autocommit = 1");
        if (undo != Undo::Savepoint) {
          EXPECT_TRUE(ordered) << said();
          EXPECT_TRUE(trayed) << said();
        }
        const std::string held = one("SELECT CONCAT(OrderStatus, '/', JobTray) FROM orders WHERE AutoJobnum = 1");
        if (ordered) {
          EXPECT_EQ(held, "5/T5") << "answered stored; " << said();
        } else {
          EXPECT_EQ(held, "20/T1");
          EXPECT_NE(said().find("changed since it was read"), std::string::npos) << said();
        }
        const std::string given = one("SELECT orderid FROM tray WHERE TrayId = 'A'");
        if (trayed) {
          EXPECT_EQ(given, "T5") << "answered stored; " << said();
        } else {
          EXPECT_EQ(given, "a");
        }
        if (HasFailure()) return;
      }
    }
  }
}

// A held change of order 1 that another workstation removed since the read is refused when a
// flush writes it for another call: the store's answer to the program for that call (a find that
// reads the list again) is a failure naming order 1; a read of the list the program asks answers failure
// itself, and a unit the program begins is refused, naming it; after either the store's next
// change (of order 2) answers it as a failure too and is not made (a failure answer never stands
// for a change stored); the change after it is made. Nothing of order 1 comes back.
TEST_F(StoreWrites, AHeldChangeAFlushForAnotherCallRefusedIsAFailureAnswerNamingIt) {
  struct Trigger {
    const char* name;
    // Runs the call; answers whether the program was told a failure naming order 1 by the answer
    // it reads (the store's pp and words, or the failed read or statement), and what it was told.
    std::function<bool(std::string&)> run;
    const char* order2;  // the status order 2 holds afterwards: a change answered failed is not made
  };
  const auto names1 = [](const std::string& told) {
    return told.find("Not stored: ACC") != std::string::npos && told.find("REF (job 1), its change: OrderStatus") != std::string::npos;
  };
  const auto change2 = [this](std::string& told) {
    if (!o().findrecord(id("ref2"))) return false;
    o().readrecord();
    o().orderrec.OrderStatus = 35;
    o().updaterecord();
    told += o().perrmess;
    return !o().pp;
  };
  const std::vector<Trigger> triggers = {
      {"a find that reads the list again",
       [this](std::string& told) {
         o().refreshonfind = true;
         const bool found = o().findrecord(id("ref2"));
         o().refreshonfind = false;
         told = o().perrmess;
         return found && !o().pp;
       }, "20"},
      {"the program reads the list again, then changes order 2",
       [this, change2](std::string& told) {
         const int rows = o().runsql("select * from orders where AccountNo = 'ACC'");
         told = o().perrmess + " | ";
         return (rows < 0 || !o().pp) && change2(told);
       }, "20"},
      {"the program begins a unit, then changes order 2",
       [this, change2](std::string& told) {
         bool refused = false;
         try {
           db->connectioninuse()->Execute("START TRANSACTION");
         } catch (const std::exception& e) {
           refused = true;
           told = std::string(e.what()) + " | ";
         }
         const bool failed = change2(told);
         if (db->connectioninuse()->InTransaction()) db->connectioninuse()->Execute("COMMIT");
         return refused && failed && o().perrmess.find("order " + id("ref2") + ": its change is not made") != std::string::npos;
       }, "20"},
  };
  for (const Trigger& t : triggers) {
    SCOPED_TRACE(t.name);
    rows(2);
    addrow(2, "ACC", "ref2", 20, "250101120000");
    openlists();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(order(30)) << said();
    ASSERT_EQ(o().cds->ChangeCount(), 1) << "held by the count";
    other.Execute("DELETE FROM orders WHERE AutoJobnum = 1");
    std::string told;
    EXPECT_TRUE(t.run(told)) << "told: " << told;
    EXPECT_TRUE(names1(told)) << "told: " << told;
    EXPECT_TRUE(o().forceflush()) << said();
    EXPECT_EQ(one("SELECT COUNT(*) FROM orders WHERE AutoJobnum = 1"), "0");
    EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 2"), t.order2);
    // Told once: the store's next change answers for itself.
    std::string next;
    o().cds->First();
    EXPECT_FALSE(change2(next)) << next;
    EXPECT_TRUE(o().forceflush()) << said();
    EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 2"), "35");
    if (HasFailure()) return;
  }
}

// An undo to a savepoint and an end in one statement (a procedure whose body holds both, the two
// sent as one batch, the procedure called through a prepared statement) after the order store
// wrote a status under the savepoint: the same status set again afterwards is stored, or
// answered not stored naming the order and the status; never answered stored while the server
// keeps the old.
TEST_F(StoreWrites, AnUndoAndAnEndInOneStatementAreBothSeen) {
  struct Statement {
    const char* name;
    std::function<void(platform::SqlConnection&)> run;
  };
  const std::vector<Statement> statements = {
      {"a procedure: ROLLBACK TO SAVEPOINT line; COMMIT", [](platform::SqlConnection& c) { c.Execute("CALL undoline()"); }},
      {"a batch: ROLLBACK TO SAVEPOINT line; COMMIT",
       [](platform::SqlConnection& c) { c.ExecuteBatch("ROLLBACK TO SAVEPOINT line; COMMIT"); }},
      {"a prepared CALL of the procedure", [](platform::SqlConnection& c) { c.Prepare("CALL undoline()")->Execute({}); }},
      {"the undo, then COMMIT",
       [](platform::SqlConnection& c) {
         c.Execute("ROLLBACK TO SAVEPOINT line");
         c.Execute("COMMIT");
       }},
  };
  for (const Statement& st : statements) {
    for (const bool autocommit : {true, false}) {
      for (const int fc : {0, 2}) {
        SCOPED_TRACE(std::string(st.name) + (autocommit ? ", START TRANSACTION" : ", autocommit off") +
                     ", flushcount " + std::to_string(fc));
        rows(fc);
        platform::SqlConnection& c = *db->connectioninuse();
        c.Execute(autocommit ? "START TRANSACTION" : "SET autocommit = 0");
        openlists();
        if (HasFatalFailure()) return;
        c.Execute("SAVEPOINT line");
        ASSERT_TRUE(order(30)) << said();
        st.run(c);
        ASSERT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1"), "20") << "undone and committed";
        // The same status set again.
        const bool answered = order(30);
        const bool flushed = o().forceflush();
        c.Execute("COMMIT");
        if (!autocommit) c.Execute("SET autocommit = 1");
        const std::string held = one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1");
        if (answered && flushed) {
          EXPECT_EQ(held, "30") << "answered stored; " << said();
        } else {
          EXPECT_EQ(held, "20");
          EXPECT_NE(said().find("changed since it was read"), std::string::npos) << said();
          // The status the program holds is named, as the server held it and as the program did.
          EXPECT_NE(said().find("its change: OrderStatus '20' to '30'"), std::string::npos) << said();
        }
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace storewrites
