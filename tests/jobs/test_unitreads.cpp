// Reads around the program's own unit (its START TRANSACTION ... end on the store's session).
// A change the store held back before the unit is written before the unit begins, in a unit of
// the library's own, and is stored once whatever follows; inside the unit nothing is held: the
// unit's own change is written into it as it is made. That holds whether the read came inside
// the unit or was the first use after it, and whatever ended the unit: ROLLBACK, a ROLLBACK
// inside a procedure, COMMIT, a deadlock the server undid the unit for, the session killed under
// it. Nothing the unit did itself survives an end that is not a commit, and the store's next
// change and next read work. Rows read inside a unit that then rolls back are read again, so a
// status entered again after it is a change the store writes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/mysqljartable.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtray.h"
#include "platform/sqlhelpers.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/unitends.h"

namespace unitreads {

class UnitReads : public orderstoretest::OrderStoreTest {
 protected:
  // A store with a change held back from before the unit, and one change the unit makes.
  struct Store {
    const char* name;
    std::function<void()> arrange;  // its selection open, the change held (autocommit)
    std::function<void()> unit;     // the unit's own change, held
    std::function<int()> stored;    // how often the change held from before is on the server
    std::function<int()> unitstored;
    std::function<bool()> flush;  // everything it holds
    std::function<platform::SqlDataSet&()> ds;
    // After the unit: a new change goes in (and, for the orders, takes the next number).
    std::function<void(bool committed)> next;
  };
  enum { Orders, Jobs, Trays, Table };
  // A read of one store; true when it answered (or reported) success.
  struct Read {
    const char* name;
    int store;
    std::function<bool()> run;
  };
  struct Ending {
    const char* name;
    std::function<void()> run;
    bool commits;
  };

  void SetUp() override {
    OrderStoreTest::SetUp();
    conn.Execute("CREATE PROCEDURE labrollback() ROLLBACK");
    conn.Execute("CREATE TABLE held (id INT NOT NULL PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE callers (n INT NOT NULL PRIMARY KEY) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE crossing (id INT NOT NULL PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE scratch (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
    other.Connect(otherparams(true));
  }
  void TearDown() override {
    tables.clear();
    OrderStoreTest::TearDown();
  }

  platform::SqlConnection& c() { return *db->connectioninuse(); }
  std::string id(const std::string& account, const std::string& ref) { return upperfixedid(account, ref); }
  tmysqljartable& table() { return *tables.back(); }

  // Every case starts from a fresh module and the same rows on the server.
  void fresh() {
    tables.clear();
    if (!c().Connected()) db->reconnect();
    openmodule();
    for (const char* t : {"orders", "jobs", "tray", "held", "callers", "crossing"})
      conn.Execute(std::string("DELETE FROM ") + t);
    setcounter("1000");
    addrow(1, "ACC", "OLD", 1, "250101120000");
    addrow(2, "OTH", "OTHER", 1, "250101120000");
    conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData) VALUES (1, 'A', 'a'), (2, 'B', 'b')");
    conn.Execute("INSERT INTO tray (TrayId, orderid) VALUES ('A', 'a'), ('B', 'b')");
    conn.Execute("INSERT INTO held VALUES (1, 10), (2, 20)");
    conn.Execute("INSERT INTO crossing VALUES (1, 0), (2, 0)");
    clearlogs();
  }
  // What the stores and the module reported since clearlogs.
  bool reportednoerror() { return said().find("Error") == std::string::npos; }

  // The tray store holds back every change until it is told to write them all.
  bool flushtrays() {
    TDBTray& t = *dm->DBTray;
    const int keep = t.flushcount;
    t.flushcount = 0;
    const bool written = t.flush();
    t.flushcount = keep;
    return written;
  }
  // A row added through the table layer.
  bool addheld(const char* key, const char* v) {
    if (!table().setupdatemode(false)) return false;
    table().putfield(0, key);
    table().putfield(1, v);
    return table().writerecord();
  }
  // The job numbers stored are distinct and the counter stands at the highest.
  void expectnumbersasserver() {
    EXPECT_EQ(one("SELECT COUNT(DISTINCT AutoJobnum) FROM orders"), std::to_string(count("orders")));
    EXPECT_EQ(one("SELECT MAX(AutoJobnum) FROM orders"), counter());
  }

  std::vector<Store> stores() {
    return {
        {"the order store",
         [this] {
           ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0);
           o().flushcount = 2;
           neworder("ACC", "NEW", 1);
           o().addrecord();
           ASSERT_TRUE(o().pp) << o().perrmess;
           ASSERT_EQ(o().orderrec.AutoJobnum, 1001);
           ASSERT_EQ(counter(), "1001");
         },
         [this] {
           neworder("ACC", "UNIT", 1);
           o().addrecord();
           EXPECT_TRUE(o().pp) << o().perrmess;
         },
         [this] { return count("orders", "OrderID = " + q(id("ACC", "NEW")) + " AND AutoJobnum = 1001"); },
         [this] { return count("orders", "OrderID = " + q(id("ACC", "UNIT"))); },
         [this] { return o().forceflush(); },
         [this]() -> platform::SqlDataSet& { return dm->cdsVantorra; },
         [this](bool committed) {
           EXPECT_EQ(counter(), committed ? "1002" : "1001");
           expectnumbersasserver();
           neworder("ACC", "NEXT", 1);
           o().addrecord();
           EXPECT_TRUE(o().pp) << o().perrmess;
           EXPECT_TRUE(o().forceflush()) << o().perrmess;
           EXPECT_EQ(one("SELECT AutoJobnum FROM orders WHERE OrderID = " + q(id("ACC", "NEXT"))),
                     committed ? "1003" : "1002");
           expectnumbersasserver();
         }},
        {"the jobs store",
         [this] {
           ASSERT_GE(dm->DBJobs->runsql("select * from jobs where OrderId = 'A'"), 0);
           dm->DBJobs->flushcount = 2;
           dm->DBJobs->cleardbjobs();
           dm->DBJobs->jobsrec.OrderId = "N";
           dm->DBJobs->jobsrec.JobData = "new";
           dm->DBJobs->addrecord(3);
           ASSERT_TRUE(dm->DBJobs->pp) << dm->DBJobs->pperrmess;
         },
         [this] {
           dm->DBJobs->cleardbjobs();
           dm->DBJobs->jobsrec.OrderId = "U";
           dm->DBJobs->addrecord(4);
           EXPECT_TRUE(dm->DBJobs->pp) << dm->DBJobs->pperrmess;
         },
         [this] { return count("jobs", "OrderId = 'N'"); },
         [this] { return count("jobs", "OrderId = 'U'"); },
         [this] { return dm->DBJobs->forceflush(); },
         [this]() -> platform::SqlDataSet& { return dm->cdsJobs; },
         [this](bool) {
           dm->DBJobs->cleardbjobs();
           dm->DBJobs->jobsrec.OrderId = "X";
           dm->DBJobs->addrecord(5);
           EXPECT_TRUE(dm->DBJobs->pp) << dm->DBJobs->pperrmess;
           EXPECT_TRUE(dm->DBJobs->forceflush()) << dm->DBJobs->pperrmess;
           EXPECT_EQ(count("jobs", "OrderId = 'X'"), 1);
         }},
        {"the tray store",
         [this] {
           dm->DBTray->ReloadActiveTrays();
           ASSERT_TRUE(dm->DBTray->pp);
           dm->DBTray->flushcount = 100;
           StringList errors;
           dm->DBTray->updatetray("C", "c", errors);
           ASSERT_TRUE(dm->DBTray->pp) << errors.Text();
         },
         [this] {
           StringList errors;
           dm->DBTray->updatetray("U", "u", errors);
           EXPECT_TRUE(dm->DBTray->pp) << errors.Text();
         },
         [this] { return count("tray", "TrayId = 'C'"); },
         [this] { return count("tray", "TrayId = 'U'"); },
         [this] { return flushtrays(); },
         [this]() -> platform::SqlDataSet& { return dm->cdsTray; },
         [this](bool) {
           StringList errors;
           dm->DBTray->updatetray("X", "x", errors);
           EXPECT_TRUE(dm->DBTray->pp) << errors.Text();
           EXPECT_TRUE(flushtrays()) << said();
           EXPECT_EQ(count("tray", "TrayId = 'X'"), 1);
         }},
        {"a table of the table layer",
         [this] {
           tmysqljartable& h = opentable("held");
           h.flushcount = 2;
           ASSERT_TRUE(h.runsql("SELECT * FROM `held` WHERE id <= 1")) << h.lasterrmess();
           ASSERT_TRUE(addheld("3", "30")) << table().lasterrmess();
         },
         [this] { EXPECT_TRUE(addheld("4", "40")) << table().lasterrmess(); },
         [this] { return count("held", "id = 3 AND v = 30"); },
         [this] { return count("held", "id = 4"); },
         [this] { return table().forceflush(); },
         [this]() -> platform::SqlDataSet& { return *table().cds; },
         [this](bool) {
           EXPECT_TRUE(addheld("5", "50")) << table().lasterrmess();
           EXPECT_TRUE(table().forceflush()) << table().lasterrmess();
           EXPECT_EQ(count("held", "id = 5"), 1);
         }},
    };
  }

  std::vector<Read> reads() {
    auto reported = [this](const char* name, int store, std::function<void()> run) {
      return Read{name, store, [this, run] {
                    run();
                    return reportednoerror();
                  }};
    };
    return {
        {"Readjob of another job", Orders, [this] { return dm->Readjob(id("OTH", "OTHER"), "test"); }},
        reported("ReadRecentOrders", Orders, [this] { dm->ReadRecentOrders(30); }),
        reported("ReadCurrentOrders", Orders, [this] { (void)dm->ReadCurrentOrders(); }),
        {"RunSQLRequest of a SELECT", Orders,
         [this] {
           (void)dm->RunSQLRequest("select * from orders where AccountNo = 'OTH'");
           return dm->RunSQLSuccess;
         }},
        {"the store's selection run again", Orders,
         [this] { return o().runsql("select * from orders where AccountNo = 'ACC'") >= 0; }},
        reported("RerunSQL", Orders, [this] { o().RerunSQL(); }),
        {"readjobdataviaSQL of another job", Jobs, [this] { return dm->DBJobs->readjobdataviaSQL("B"); }},
        {"runsql of another selection", Jobs,
         [this] { return dm->DBJobs->runsql("select * from jobs where OrderId = 'B'") >= 0; }},
        {"ReloadActiveTrays", Trays,
         [this] {
           dm->DBTray->ReloadActiveTrays();
           return dm->DBTray->pp;
         }},
        {"runsql of another selection", Table, [this] { return table().runsql("SELECT * FROM `held` WHERE id >= 2"); }},
        {"reload", Table, [this] { return table().reload(); }},
    };
  }

  std::vector<Ending> endings() {
    return {
        {"ROLLBACK", [this] { c().Execute("ROLLBACK"); }, false},
        {"CALL labrollback(), then the caller's ROLLBACK",
         [this] {
           c().Execute("CALL labrollback()");
           // The procedure rolled the unit back: a unit the server undid, and the ROLLBACK
           // agrees, answered ok.
           EXPECT_TRUE(c().TransactionUndone());
           EXPECT_NO_THROW(c().Execute("ROLLBACK"));
         },
         false},
        {"COMMIT", [this] { c().Execute("COMMIT"); }, true},
        {"a deadlock, then the caller's ROLLBACK", [this] { deadlock(); }, false},
        {"the session killed, then the caller's ROLLBACK", [this] { killed(); }, false},
    };
  }
  void deadlock() { testsupport::deadlockunit(c(), other); }
  void killed() { testsupport::killunit(c(), otherparams(true)); }

  platform::SqlConnection other;
};

// The table of cases: each store and its reads, the read inside the unit or the first use after
// it, each end. The START writes what the store held, before the unit; the unit's change is
// written into the unit as it is made.
TEST_F(UnitReads, AChangeHeldFromBeforeTheUnitIsWrittenBeforeItAndStoredOnce) {
  for (const Read& r : reads()) {
    for (const bool inside : {true, false}) {
      for (const Ending& e : endings()) {
        fresh();
        const Store s = stores()[r.store];
        SCOPED_TRACE(std::string(s.name) + ": " + r.name + (inside ? " inside the unit" : " first after the unit") +
                     ", ended by " + e.name);
        s.arrange();
        ASSERT_EQ(s.ds().ChangeCount(), 1) << "the change is not held back";
        ASSERT_EQ(s.stored(), 0);

        c().Execute("START TRANSACTION");
        EXPECT_EQ(s.stored(), 1) << "not written before the unit";
        EXPECT_EQ(s.ds().ChangeCount(), 0);
        c().Execute("INSERT INTO callers VALUES (1)");
        if (inside) {
          EXPECT_TRUE(r.run()) << said();
        } else {
          EXPECT_TRUE(s.flush()) << said();
        }
        s.unit();
        EXPECT_EQ(s.ds().ChangeCount(), 0) << "held inside the unit";
        EXPECT_EQ(s.unitstored(), 0) << "written outside the unit";
        e.run();
        ASSERT_FALSE(c().InTransaction());
        clearlogs();
        if (!inside) {
          EXPECT_TRUE(r.run()) << said();
        }
        EXPECT_TRUE(s.flush()) << said();

        EXPECT_EQ(s.stored(), 1);
        EXPECT_EQ(s.unitstored(), e.commits ? 1 : 0);
        EXPECT_EQ(count("callers"), e.commits ? 1 : 0);
        EXPECT_EQ(s.ds().ChangeCount(), 0);
        // The store goes on: its next read and its next change.
        clearlogs();
        EXPECT_TRUE(r.run()) << said();
        s.next(e.commits);
        EXPECT_EQ(s.stored(), 1);
        EXPECT_EQ(s.unitstored(), e.commits ? 1 : 0);
      }
    }
  }
}

// Order F1's status set to 21 inside a unit (written at once), the list read again inside it,
// the unit rolled back whole: the list and the store hold F1 as the server holds it, and the
// status entered again is written (in autocommit, or in a unit that commits), whether the program
// reads the order again first or sets it again on the record it holds (the write into the unit
// that did not commit does not count as written).
TEST_F(UnitReads, AStatusEnteredAgainAfterAUnitThatDidNotCommitIsStoredOnce) {
  std::vector<Read> rereads;
  for (const Read& r : reads())
    if (r.store == Orders && (std::string(r.name) == "ReadCurrentOrders" ||
                              std::string(r.name) == "the store's selection run again" ||
                              std::string(r.name) == "RerunSQL"))
      rereads.push_back(r);
  ASSERT_EQ(rereads.size(), 3u);
  const std::string status = "SELECT OrderStatus FROM orders WHERE OrderID = " + q(id("ACC", "F1"));
  for (const Read& r : rereads) {
    for (const Ending& e : endings()) {
      if (e.commits) continue;
      for (const bool unit : {false, true}) {
        for (const bool readfirst : {false, true}) {
          fresh();
          SCOPED_TRACE(std::string(r.name) + " inside the unit, ended by " + e.name +
                       (unit ? ", entered again in a unit that commits" : ", entered again in autocommit") +
                       (readfirst ? ", read again first" : ", on the record held"));
          addrow(3, "ACC", "F1", 1, "250101120000");
          o().flushcount = 0;
          ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0);

          c().Execute("START TRANSACTION");
          ASSERT_TRUE(o().findrecord(id("ACC", "F1")));
          o().readrecord();
          o().orderrec.OrderStatus = 21;
          o().updaterecord();
          EXPECT_TRUE(o().pp) << o().perrmess;
          EXPECT_EQ(c().Query(status).Text(0, 0), "21") << "not written at once";
          EXPECT_TRUE(r.run()) << said();
          e.run();
          ASSERT_FALSE(c().InTransaction());
          EXPECT_EQ(one(status), "1");

          if (unit) c().Execute("START TRANSACTION");
          ASSERT_TRUE(o().findrecord(id("ACC", "F1")));
          EXPECT_EQ(o().readvalueint("OrderStatus"), 1) << "the list holds the row as the unit wrote it";
          if (readfirst) {
            o().readrecord();
            EXPECT_EQ(o().orderrec.OrderStatus, 1) << "the store reads the row as the unit wrote it";
            o().orderrec.OrderStatus = 21;
          }
          o().updaterecord();
          EXPECT_TRUE(o().pp) << o().perrmess;
          if (unit) c().Execute("COMMIT");
          EXPECT_TRUE(o().forceflush()) << o().perrmess;
          EXPECT_EQ(one(status), "21") << said();
          if (HasFailure()) return;
        }
      }
    }
  }
}

}  // namespace unitreads
