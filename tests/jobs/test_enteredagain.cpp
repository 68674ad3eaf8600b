// A unit rolled back whole and entered again at once, as a lab's retry does: in one unit the
// program deletes a row (an order it cancels), enters a new one, changes another (moves a counter
// on from the value it reads) and enters a row it then deletes again; the unit is rolled back
// whole (the program's ROLLBACK after a later step failed, or a deadlock the server undid it for,
// told gone) and entered again at once with the same steps, then committed. Through the order
// store (its list the orders' own rows, or the module's list of eight columns, holding back by 0
// and 2) and through a data set (each change applied as it is made, or all before the end), with
// START TRANSACTION and with autocommit off, on both accounts: each unit is stored once, the
// deleted row is gone, the new row is on the server once and in the list once, the counter moved
// on once, and a walk visits each row once.
// Across every end a unit meets that does not commit (the program's ROLLBACK, a deadlock told gone,
// a procedure's rollback, a COMMIT whose answer was cut, the server having rolled back or
// committed), through the order, jobs, tray and trace stores and a data set: the unit changes a row
// and reads it back, deletes a row, reads its list again (the same statement, other columns,
// another selection) and adds a row, which the program stays on; entered again at once with the
// records the program holds, every save answered stored is on the server, each unit is stored
// once, no row but the one the record names is written, and the list shows what the server holds
// for its own statement, each row once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "jobs/qzrorder.h"
#include "platform/sqldataset.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/unitends.h"

namespace enteredagain {

using orderstoretest::OrderStoreTest;

class EnteredAgain : public OrderStoreTest {
 protected:
  void SetUp() override {
    OrderStoreTest::SetUp();
    conn.Execute("CREATE TABLE crossing (id INT NOT NULL PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    conn.Execute("INSERT INTO crossing VALUES (1, 0), (2, 0)");
    conn.Execute("CREATE TABLE scratch (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE lab (id INT NOT NULL PRIMARY KEY, name VARCHAR(8) NOT NULL, "
                 "status INT NOT NULL) ENGINE=InnoDB");
  }
  void TearDown() override {
    other.reset();
    OrderStoreTest::TearDown();
    account.reset();
  }
  platform::SqlConnection& c() { return *db->connectioninuse(); }
  std::string id(const std::string& ref) { return upperfixedid("ACC", ref); }
  std::string said() { return dm->sqlerrorlist.Text() + o().loglist.Text() + o().perrmess; }

  // Both accounts: the server's own, then the lab account.
  void onaccounts(const std::function<void(const std::string&)>& body) {
    for (const bool lab : {false, true}) {
      if (lab) {
        account = std::make_unique<dbtest::TestAccount>(dbname, dbtest::LabAccountRights);
        usedatabaseas(*account);
      }
      other = std::make_unique<platform::SqlConnection>();
      other->Connect(otherparams(true));
      body(lab ? "lab account" : "full account");
      if (::testing::Test::HasFailure()) return;
    }
  }
  // The end of an attempt: the first fails (the program's ROLLBACK, or a deadlock that undid the
  // unit, told gone, then the program's ROLLBACK), the one entered again commits.
  void end(int attempt, bool deadlock) {
    if (attempt > 1)
      c().Execute("COMMIT");
    else if (deadlock)
      testsupport::deadlockunit(c(), *other);
    else
      c().Execute("ROLLBACK");
    ASSERT_FALSE(c().InTransaction());
  }
  // The unit's begin in either way of working (with autocommit off its first statement begins it).
  void begin(bool acoff) {
    if (!acoff) c().Execute("START TRANSACTION");
  }
  // A walk through the list: how often each value of the field was visited.
  static std::map<std::string, int> walk(platform::SqlDataSet& ds, const std::string& field) {
    std::map<std::string, int> seen;
    for (ds.First(); !ds.Eof(); ds.Next()) ++seen[ds.AsText(field)];
    return seen;
  }

  std::unique_ptr<platform::SqlConnection> other;
  std::unique_ptr<dbtest::TestAccount> account;
};

// Through the order store: order C cancelled, order N entered, order K's status moved on from the
// value read, order M entered and cancelled again.
TEST_F(EnteredAgain, ThroughTheOrderStoreEachUnitIsStoredOnce) {
  onaccounts([this](const std::string& who) {
    for (const bool eight : {false, true}) {
      for (const bool deadlock : {false, true}) {
        for (const bool acoff : {false, true}) {
          for (const int fc : {0, 2}) {
            SCOPED_TRACE(who + (eight ? ", the module's list of eight columns" : ", the orders' own rows") +
                         (deadlock ? ", a deadlock told gone" : ", ROLLBACK") +
                         (acoff ? ", autocommit off" : ", START TRANSACTION") + ", flushcount " + std::to_string(fc));
            conn.Execute("DELETE FROM orders");
            setcounter("1000");
            addrow(1, "ACC", "C", 1, "250101120000");
            addrow(2, "ACC", "K", 1, "250101120000");
            o().flushcount = fc;
            const std::string list =
                (eight ? dm->MakeSQLStr(false) : std::string("select * from orders")) + " where AccountNo = 'ACC'";
            ASSERT_GE(o().runsql(list), 0) << said();
            if (acoff) c().Execute("SET autocommit = 0");
            for (const int attempt : {1, 2}) {
              SCOPED_TRACE("attempt " + std::to_string(attempt));
              begin(acoff);
              ASSERT_TRUE(o().findrecord(id("C"))) << "the cancelled order is not found; " << said();
              o().readrecord();
              o().deleterecord();
              ASSERT_TRUE(o().pp) << said();
              neworder("ACC", "N", 1);
              o().addrecord();
              ASSERT_TRUE(o().pp) << said();
              ASSERT_TRUE(o().findrecord(id("K"))) << said();
              o().readrecord();
              EXPECT_EQ(o().orderrec.OrderStatus, 1) << "read as the unit left it";
              o().orderrec.OrderStatus += 1;
              o().updaterecord();
              ASSERT_TRUE(o().pp) << said();
              neworder("ACC", "M", 1);
              o().addrecord();
              ASSERT_TRUE(o().pp) << said();
              ASSERT_TRUE(o().findrecord(id("M"))) << said();
              o().readrecord();
              o().deleterecord();
              ASSERT_TRUE(o().pp) << said();
              end(attempt, deadlock);
              if (HasFatalFailure()) return;
            }
            if (acoff) c().Execute("SET autocommit = 1");
            EXPECT_TRUE(o().forceflush()) << said();
            EXPECT_EQ(count("orders", "OrderID = " + q(id("C"))), 0) << "the cancelled order stays";
            EXPECT_EQ(count("orders", "OrderID = " + q(id("N"))), 1);
            EXPECT_EQ(count("orders", "OrderID = " + q(id("M"))), 0);
            EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 2"), "2") << "moved on twice";
            EXPECT_EQ(one("SELECT COUNT(DISTINCT AutoJobnum) = COUNT(*) FROM orders"), "1");
            const std::map<std::string, int> seen = walk(dm->cdsVantorra, "OrderID");
            EXPECT_EQ(seen, (std::map<std::string, int>{{id("K"), 1}, {id("N"), 1}}))
                << "the list does not hold each order once";
            if (HasFailure()) return;
          }
        }
      }
    }
  });
}

// Through a data set: row 1 deleted, row 4 entered, row 2's status moved on from the value read,
// row 5 entered and deleted again; each change applied as it is made, or all before the end; the
// rows in the order they were read, or in an index's (by name, descending).
TEST_F(EnteredAgain, ThroughADataSetEachUnitIsStoredOnce) {
  onaccounts([this](const std::string& who) {
    for (const bool deadlock : {false, true}) {
      for (const bool acoff : {false, true}) {
        for (const bool each : {true, false}) {
          for (const bool indexed : {false, true}) {
            SCOPED_TRACE(who + (deadlock ? ", a deadlock told gone" : ", ROLLBACK") +
                         (acoff ? ", autocommit off" : ", START TRANSACTION") +
                         (each ? ", each change applied" : ", applied before the end") +
                         (indexed ? ", by name descending" : ""));
            conn.Execute("DELETE FROM lab");
            conn.Execute("INSERT INTO lab VALUES (1, 'C', 1), (2, 'K', 1), (3, 'Z', 1)");
            platform::SqlDataSet ds(&c());
            if (indexed) {
              ds.AddIndex("byname", "name", false, true);
              ds.SetIndexName("byname");
            }
            ds.Open("SELECT id, name, status FROM lab ORDER BY id");
            if (acoff) c().Execute("SET autocommit = 0");
            auto apply = [&](bool now) {
              if (now) {
                EXPECT_EQ(ds.ApplyUpdates(-1), 0);
              }
            };
            auto enter = [&](const char* key, const char* name) {
              ds.Append();
              ds.SetText("id", key);
              ds.SetText("name", name);
              ds.SetText("status", "1");
              ds.Post();
            };
            for (const int attempt : {1, 2}) {
              SCOPED_TRACE("attempt " + std::to_string(attempt));
              begin(acoff);
              ASSERT_TRUE(ds.Locate("id", {"1"}, false, false)) << "the deleted row is not found";
              ds.Delete();
              apply(each);
              enter("4", "N");
              apply(each);
              ASSERT_TRUE(ds.Locate("id", {"2"}, false, false));
              EXPECT_EQ(ds.AsText("status"), "1") << "read as the unit left it";
              ds.Edit();
              ds.SetText("status", std::to_string(std::stoi(ds.AsText("status")) + 1));
              ds.Post();
              apply(each);
              enter("5", "M");
              apply(each);
              ASSERT_TRUE(ds.Locate("id", {"5"}, false, false));
              ds.Delete();
              apply(true);
              EXPECT_EQ(ds.ChangeCount(), 0);
              end(attempt, deadlock);
              if (HasFatalFailure()) return;
            }
            if (acoff) c().Execute("SET autocommit = 1");
            EXPECT_EQ(one("SELECT GROUP_CONCAT(id, ':', name, ':', status ORDER BY id) FROM lab"), "2:K:2,3:Z:1,4:N:1");
            EXPECT_EQ(walk(ds, "id"), (std::map<std::string, int>{{"2", 1}, {"3", 1}, {"4", 1}}))
                << "a walk does not visit each row once";
            std::string order;
            for (ds.First(); !ds.Eof(); ds.Next()) order += ds.AsText("name");
            EXPECT_EQ(order, indexed ? "ZNK" : "KZN");
            if (HasFailure()) return;
          }
        }
      }
    }
  });
}

// ---- Entered again across the ends of a unit that did not commit ----

// One store as the table drives it: rows keyed "A", "B" and "C" with the values "a", "b" and "c".
struct Store {
  const char* name;
  std::function<void(int fc)> open;  // the rows on the server, the store's list read
  // The list read again inside the unit: the same statement, other columns, another selection.
  std::vector<std::function<bool()>> rereads;
  std::function<bool(const std::string& key)> find;  // the store's find, no read
  std::function<bool()> readback;                    // A found and read (its record kept as held)
  std::function<bool()> change;                      // A's value set to "u" and written
  std::function<bool()> remove;                      // the row found deleted
  std::function<bool()> add;                         // N added with the value "n" (kept as held)
  // The program's record held (A's, or N's with its value set to "n2") written where the store
  // stands, with no find and no read; its answer.
  std::function<bool(bool n)> save;
  // The program's record filled for row Z (value "z") from N's, written with no find and no read.
  std::function<bool()> savez;
  std::function<bool()> flush;  // everything held written
  std::function<platform::SqlDataSet&()> ds;
  const char* key;    // the fields of the key and of the value in the store's list
  const char* value;
  const char* table;  // and in the table
  std::function<std::string(const std::string& key)> keyof;  // the key as the table holds it
};

class EnteredAgainAcrossEnds : public orderstoretest::OrderStoreFaults {
 protected:
  void SetUp() override {
    OrderStoreFaults::SetUp();
    conn.Execute("CREATE TABLE crossing (id INT NOT NULL PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    conn.Execute("INSERT INTO crossing VALUES (1, 0), (2, 0)");
    conn.Execute("CREATE TABLE scratch (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE held (id VARCHAR(4) NOT NULL PRIMARY KEY, v VARCHAR(8) NOT NULL, "
                 "w VARCHAR(8) NOT NULL DEFAULT '') ENGINE=InnoDB");
    conn.Execute("CREATE PROCEDURE labrollback() ROLLBACK");
  }
  void TearDown() override {
    plain.reset();
    OrderStoreFaults::TearDown();
  }
  std::string id(const std::string& ref) { return upperfixedid("ACC", ref); }
  bool flushedall(int& flushcount, const std::function<bool()>& flush) {
    const int keep = flushcount;
    flushcount = 0;
    const bool written = flush();
    flushcount = keep;
    return written;
  }

  std::vector<Store> stores() {
    std::vector<Store> out;
    out.push_back(Store{
        "the order store",
        [this](int fc) {
          conn.Execute("DELETE FROM orders");
          setcounter("1000");
          for (int i = 0; i < 3; ++i)
            addrow(i + 1, "ACC", std::string(1, char('A' + i)), 1, "250101120000", "", std::string(1, char('a' + i)));
          o().flushcount = fc;
          ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << said();
        },
        {[this] { return o().runsql("select * from orders where AccountNo = 'ACC'") >= 0; },
         [this] {
           return o().runsql("select AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, EnteredDate, "
                             "ReceivedDate, JobTray from orders where AccountNo = 'ACC'") >= 0;
         },
         [this] { return o().runsql("select * from orders where OrderID like 'ACC%' order by AutoJobnum desc") >= 0; }},
        [this](const std::string& k) { return o().findrecord(id(k)); },
        [this] {
          // Read back as a job ticket is printed: the module reads the job, the store its record.
          if (!dm->Readjob(id("A"), "ticket") || !o().findrecord(id("A"))) return false;
          o().readrecord();
          heldorder = o().orderrec;
          return o().pp;
        },
        [this] {
          if (!o().findrecord(id("A"))) return false;
          o().readrecord();
          o().orderrec.JobTray = "u";
          o().updaterecord();
          return o().pp;
        },
        [this] {
          o().deleterecord();
          return o().pp;
        },
        [this] {
          neworder("ACC", "N", 1);
          o().orderrec.JobTray = "n";
          o().addrecord();
          addedorder = o().orderrec;
          return o().pp;
        },
        [this](bool n) {
          o().orderrec = n ? addedorder : heldorder;
          if (n) o().orderrec.JobTray = "n2";
          o().updaterecord();
          return o().pp;
        },
        [this] {
          o().orderrec = addedorder;
          o().orderrec.Reference = "Z";
          o().orderrec.OrderId = o().makeorderid();
          o().orderrec.JobTray = "z";
          o().updaterecord();
          return o().pp;
        },
        [this] { return o().forceflush(); },
        [this]() -> platform::SqlDataSet& { return dm->cdsVantorra; }, "OrderID", "JobTray", "orders",
        [this](const std::string& k) { return id(k); }});

    out.push_back(Store{
        "the jobs store",
        [this](int fc) {
          conn.Execute("DELETE FROM jobs");
          conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData, TrackData) VALUES "
                       "(1, 'A', 'a', ''), (2, 'B', 'b', ''), (3, 'C', 'c', '')");
          dm->DBJobs->flushcount = fc;
          dm->DBJobs->refreshonfind = false;
          ASSERT_GE(dm->DBJobs->runsql("select * from jobs"), 0) << said();
        },
        {[this] { return dm->DBJobs->runsql("select * from jobs") >= 0; },
         [this] { return dm->DBJobs->runsql("select AutoJobnum, OrderId, JobData from jobs") >= 0; },
         [this] { return dm->DBJobs->readjobs(1, 2000, 10) >= 0; }},
        [this](const std::string& k) { return dm->DBJobs->findrecord(k); },
        [this] {
          TDBJobs& j = *dm->DBJobs;
          if (!j.findrecord("A")) return false;
          j.readrecord();
          heldjob = j.jobsrec;
          return j.pp;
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
          dm->DBJobs->deleterecord();
          return dm->DBJobs->pp;
        },
        [this] {
          TDBJobs& j = *dm->DBJobs;
          j.cleardbjobs();
          j.jobsrec.OrderId = "N";
          j.jobsrec.JobData = "n";
          j.addrecord(1001);
          addedjob = j.jobsrec;
          return j.pp;
        },
        [this](bool n) {
          TDBJobs& j = *dm->DBJobs;
          j.jobsrec = n ? addedjob : heldjob;
          if (n) j.jobsrec.JobData = "n2";
          j.updaterecord();
          return j.pp;
        },
        [this] {
          TDBJobs& j = *dm->DBJobs;
          j.jobsrec = addedjob;
          j.jobsrec.OrderId = "Z";
          j.jobsrec.JobData = "z";
          j.updaterecord();
          return j.pp;
        },
        [this] { return dm->DBJobs->forceflush(); },
        [this]() -> platform::SqlDataSet& { return dm->cdsJobs; }, "OrderId", "JobData", "jobs",
        [](const std::string& k) { return k; }});

    out.push_back(Store{
        "the tray store",
        [this](int fc) {
          conn.Execute("DELETE FROM tray");
          conn.Execute("INSERT INTO tray (TrayId, orderid) VALUES ('A', 'a'), ('B', 'b'), ('C', 'c')");
          dm->DBTray->flushcount = fc;
          dm->DBTray->refreshonfind = false;
          ASSERT_TRUE(dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray`").empty());
        },
        {[this] { return dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray`").empty(); },
         [this] { return dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT orderid, TrayId FROM `tray`").empty(); },
         [this] {
           return dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray` WHERE TrayId < 'Z' ORDER BY TrayId DESC")
               .empty();
         }},
        [this](const std::string& k) {
          dm->DBTray->findexactrecord(k);
          return dm->DBTray->pp;
        },
        [this] {
          TDBTray& t = *dm->DBTray;
          t.findexactrecord("A");
          if (!t.pp) return false;
          t.readrecord();
          heldtray = t.trayrec;
          return t.pp;
        },
        [this] {
          TDBTray& t = *dm->DBTray;
          t.findexactrecord("A");
          if (!t.pp) return false;
          t.readrecord();
          t.trayrec.OrderId = "u";
          StringList errors;
          t.updaterecord(errors);
          return t.pp;
        },
        [this] {
          dm->DBTray->deleterecord();
          return dm->DBTray->pp;
        },
        [this] {
          TDBTray& t = *dm->DBTray;
          t.cleardbtray();
          t.trayrec.TrayID = "N";
          t.trayrec.OrderId = "n";
          StringList errors;
          t.addrecord(errors);
          addedtray = t.trayrec;
          return t.pp;
        },
        [this](bool n) {
          TDBTray& t = *dm->DBTray;
          t.trayrec = n ? addedtray : heldtray;
          if (n) t.trayrec.OrderId = "n2";
          StringList errors;
          t.updaterecord(errors);
          return t.pp;
        },
        [this] {
          TDBTray& t = *dm->DBTray;
          t.trayrec = tdbtrayrec{"Z", "z"};
          StringList errors;
          t.updaterecord(errors);
          return t.pp;
        },
        [this] { return flushedall(dm->DBTray->flushcount, [this] { return dm->DBTray->flush(); }); },
        [this]() -> platform::SqlDataSet& { return dm->cdsTray; }, "TrayId", "orderid", "tray",
        [](const std::string& k) { return k; }});

    out.push_back(Store{
        "the trace store",
        [this](int fc) {
          conn.Execute("DELETE FROM trace");
          conn.Execute("INSERT INTO trace (OrderId, Jobnum, Updated, Tracedata) VALUES "
                       "('A', 1, '250101', 'a'), ('B', 2, '250101', 'b'), ('C', 3, '250101', 'c')");
          TDBTrace& t = *dm->DBTrace;
          t.flushcount = fc;
          t.refreshonfind = false;
          t.clearerror();
          ASSERT_GE(t.readtraces(0, 999999, 0), 0) << said();
        },
        {[this] { return dm->DBTrace->readtraces(0, 999999, 0) >= 0; },
         [this] {
           dm->QZRTraceds.closecds(dm->cdsTrace);
           dm->QZRTraceds.setsql("select TraceId, OrderId, Jobnum, Updated, Tracedata from trace");
           return dm->QZRTraceds.opencds(dm->cdsTrace);
         },
         [this] { return dm->DBTrace->readtraces(0, 999999, 10) >= 0; }},
        [this](const std::string& k) { return dm->DBTrace->findexactrecord(k); },
        [this] {
          TDBTrace& t = *dm->DBTrace;
          if (!t.findexactrecord("A")) return false;
          t.readrecord();
          heldtrace = t.tracerec;
          return t.pp;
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
          dm->DBTrace->deleterecord();
          return dm->DBTrace->pp;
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
          addedtrace = t.tracerec;
          return t.pp;
        },
        [this](bool n) {
          TDBTrace& t = *dm->DBTrace;
          t.tracerec = n ? addedtrace : heldtrace;
          if (n) t.tracerec.Tracedata = "n2";
          t.updaterecord();
          return t.pp;
        },
        [this] {
          TDBTrace& t = *dm->DBTrace;
          t.tracerec = addedtrace;
          t.tracerec.OrderId = "Z";
          t.tracerec.Tracedata = "z";
          t.updaterecord();
          return t.pp;
        },
        [this] { return flushedall(dm->DBTrace->flushcount, [this] { return dm->DBTrace->flush(); }); },
        [this]() -> platform::SqlDataSet& { return dm->cdsTrace; }, "OrderId", "Tracedata", "trace",
        [](const std::string& k) { return k; }});

    // A data set: each change applied as it is made (flushcount 0) or before the end (2).
    out.push_back(Store{
        "a data set",
        [this](int fc) {
          conn.Execute("DELETE FROM held");
          conn.Execute("INSERT INTO held (id, v) VALUES ('A', 'a'), ('B', 'b'), ('C', 'c')");
          plain = std::make_unique<platform::SqlDataSet>(&c());
          plainfc = fc;
          plain->Open("SELECT * FROM held");
        },
        {[this] { return plain->Open("SELECT * FROM held"), true; },
         [this] { return plain->Open("SELECT v, id FROM held"), true; },
         [this] { return plain->Open("SELECT * FROM held WHERE id < 'Z' ORDER BY id DESC"), true; }},
        [this](const std::string& k) { return plain->Locate("id", {k}, false, false); },
        [this] {
          if (!plain->Locate("id", {"A"}, false, false)) return false;
          heldvalue = plain->AsText("v");
          return true;
        },
        [this] {
          if (!plain->Locate("id", {"A"}, false, false)) return false;
          plain->Edit();
          plain->SetText("v", "u");
          plain->Post();
          return plainfc > 0 || plain->ApplyUpdates(-1) == 0;
        },
        [this] {
          plain->Delete();
          return plainfc > 0 || plain->ApplyUpdates(-1) == 0;
        },
        [this] {
          plain->Append();
          plain->SetText("id", "N");
          plain->SetText("v", "n");
          plain->Post();
          return plainfc > 0 || plain->ApplyUpdates(-1) == 0;
        },
        [this](bool n) {
          try {
            plain->Edit();
            plain->SetText("v", n ? "n2" : heldvalue);
            plain->Post();
            return plain->ApplyUpdates(-1) == 0;
          } catch (const platform::SqlError&) {
            plain->Cancel();
            return false;
          }
        },
        nullptr,
        [this] { return plain->ApplyUpdates(-1) == 0; },
        [this]() -> platform::SqlDataSet& { return *plain; }, "id", "v", "held",
        [](const std::string& k) { return k; }});
    return out;
  }

  struct Ending {
    const char* name;
    std::function<void()> run;
    bool commits;  // the server in fact committed the unit
  };
  std::vector<Ending> endings() {
    auto cut = [this](sqltest::CutProxy::Cut how) {
      proxy->Arm(how);
      EXPECT_THROW(c().Execute("COMMIT"), platform::SqlError);
      // Told its end is not known, the program ends the unit with its ROLLBACK.
      try {
        c().Execute("ROLLBACK");
      } catch (const platform::SqlError& e) {
        EXPECT_EQ(e.Outcome(), platform::SqlOutcome::Lost) << e.what();
      }
    };
    return {
        {"ROLLBACK", [this] { c().Execute("ROLLBACK"); }, false},
        {"a deadlock told gone, then ROLLBACK", [this] { testsupport::deadlockunit(c(), second()); }, false},
        {"a procedure's rollback, then ROLLBACK",
         [this] {
           c().Execute("CALL labrollback()");
           testsupport::endunit(c());
         },
         false},
        {"a COMMIT cut that the server rolled back", [cut] { cut(sqltest::CutProxy::Cut::BeforeCommit); }, false},
        {"a COMMIT cut that the server committed", [cut] { cut(sqltest::CutProxy::Cut::AfterCommit); }, true},
    };
  }

  // The rows the server holds for the list's own statement and the list shows, key:value (the
  // order store writes a tray in capitals), each list row once.
  std::vector<std::string> onserver(const Store& s) {
    std::vector<std::string> out;
    const platform::SqlResult r = conn.Query(s.ds().PreparedText());
    for (int i = 0; i < r.RowCount(); ++i)
      out.push_back(platform::asciilower(platform::trimmed(r.Text(i, r.FieldIndex(s.key))) + ":" +
                                         r.Text(i, r.FieldIndex(s.value))));
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> walked(const Store& s) {
    platform::SqlDataSet& d = s.ds();
    std::vector<std::string> out;
    for (d.First(); !d.Eof(); d.Next())
      out.push_back(platform::asciilower(platform::trimmed(d.AsText(s.key)) + ":" + d.AsText(s.value)));
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string valueon(const Store& s, const std::string& k) {
    const platform::SqlResult r = conn.Query(std::string("SELECT `") + s.value + "` FROM `" + s.table + "` WHERE `" +
                                             s.key + "` = " + q(s.keyof(k)));
    return r.RowCount() == 0 ? "-" : r.RowCount() > 1 ? "twice" : platform::asciilower(r.Text(0, 0));
  }

  void cross(std::size_t store);
  // The store's record read from the row its list stands on (a deletion goes to the record's row).
  void readhere(std::size_t si) {
    if (si == 0) o().readrecord();
    if (si == 1) dm->DBJobs->readrecord();
    if (si == 2) dm->DBTray->readrecord();
    if (si == 3) dm->DBTrace->readrecord();
  }

  tdborderrec heldorder, addedorder;
  tdbjobsrec heldjob, addedjob;
  tdbtrayrec heldtray, addedtray;
  tdbtracerec heldtrace, addedtrace;
  std::string heldvalue;
  std::unique_ptr<platform::SqlDataSet> plain;
  int plainfc = 0;
};

void EnteredAgainAcrossEnds::cross(std::size_t si) {
  int n = 0;
  for (const bool lab : {false, true}) {
    const auto [user, password] = useaccount(lab ? dbtest::LabAccountRights : nullptr);
    plain.reset();
    usedatabase(viaproxy(user, password));
    const std::vector<Store> all = stores();
    const Store& s = all[si];
    for (const Ending& e : endings()) {
      for (const bool acoff : {false, true}) {
        for (const int fc : {0, 2}) {
          const std::size_t variant = static_cast<std::size_t>(n++) % s.rereads.size();
          SCOPED_TRACE(std::string(s.name) + (lab ? ", lab account" : ", full account") + ", ended by " + e.name +
                       (acoff ? ", autocommit off" : ", START TRANSACTION") + ", flushcount " + std::to_string(fc) +
                       ", the list read again by its variant " + std::to_string(variant));
          if (!c().Connected()) db->reconnect();
          s.open(fc);
          if (HasFatalFailure()) return;
          clearlogs();
          if (acoff) {
            c().Execute("SET autocommit = 0");
            c().Execute("COMMIT");
          } else {
            c().Execute("START TRANSACTION");
          }
          // The unit: A changed and read back, B deleted, the list read again, N added and stood on.
          ASSERT_TRUE(s.change()) << said();
          ASSERT_TRUE(s.find("B")) << said();
          readhere(si);
          ASSERT_TRUE(s.remove()) << said();
          ASSERT_TRUE(s.readback()) << said();
          ASSERT_TRUE(s.rereads[variant]()) << said();
          ASSERT_TRUE(s.add()) << said();
          ASSERT_TRUE(s.flush()) << said();
          e.run();
          ASSERT_FALSE(c().InTransaction());
          const std::string a = e.commits ? "u" : "a";
          EXPECT_EQ(valueon(s, "A"), a);
          EXPECT_EQ(valueon(s, "B"), e.commits ? "-" : "b");
          EXPECT_EQ(valueon(s, "N"), e.commits ? "n" : "-");

          // Entered again at once. Still on the row it added, the program saves it, and a store
          // deletes it: written where the server holds it, else answered not stored and no row
          // written.
          clearlogs();
          const bool savedn = s.save(true) && s.flush();
          const bool removedn = !e.commits && si < 4 && s.remove() && s.flush();
          if (acoff) c().Execute("COMMIT");
          if (!e.commits) {
            EXPECT_FALSE(savedn) << "a row the unit added and the server does not hold is saved";
            EXPECT_FALSE(removedn) << "a row the unit added and the server does not hold is deleted";
          }
          for (const auto& [k, v] : {std::pair<const char*, std::string>{"A", a}, {"B", e.commits ? "-" : "b"}, {"C", "c"}})
            EXPECT_EQ(valueon(s, k), v) << "another row written by the save or deletion of the row added";
          EXPECT_EQ(valueon(s, "N"), e.commits ? (savedn ? "n2" : "n") : "-");
          if (!savedn && si != 4) {
            EXPECT_FALSE(said().empty()) << "not stored without a reason";
          }
          // The unit again with the records the program holds: A's as read back inside the unit;
          // B deleted and N added where the list (as the server holds it) shows them not done.
          if (!acoff) c().Execute("START TRANSACTION");
          clearlogs();
          const bool saveda = s.find("A") && s.save(false);
          const bool removed = !s.find("B") || (readhere(si), s.remove());
          const bool added = s.find("N") || s.add();
          const bool flushed = s.flush();
          c().Execute("COMMIT");
          if (acoff) c().Execute("SET autocommit = 1");
          EXPECT_TRUE(saveda && flushed) << "the save made again is not answered stored; " << said();
          EXPECT_TRUE(removed && added && flushed) << said();
          EXPECT_EQ(valueon(s, "A"), "u") << "the save made again is not on the server; " << said();
          EXPECT_EQ(valueon(s, "B"), "-");
          EXPECT_EQ(valueon(s, "C"), "c") << "another row written";
          EXPECT_EQ(valueon(s, "N"), savedn ? "n2" : "n") << "the row added is not on the server once";
          if (si == 0) {
            EXPECT_EQ(one("SELECT COUNT(DISTINCT AutoJobnum) = COUNT(*) FROM orders"), "1");
            EXPECT_EQ(one("SELECT MAX(AutoJobnum) <= " + counter() + " FROM orders"), "1") << "a number handed out twice";
          }
          // The list shows what the server holds for its statement, and a walk each row once.
          EXPECT_EQ(walked(s), onserver(s)) << "the list does not show what the server holds";
          if (HasFailure()) return;
        }
      }
    }
  }
}

// After a find that found none, a store's change or deletion writes no row: where the program fills
// its record for the row it looked for and saves it, or deletes, it is answered not stored, naming
// the record, and the row the list still stands on (the one the store added) stays as it is.
TEST_F(EnteredAgainAcrossEnds, AfterAFindThatFoundNoneAStoresChangeWritesNoRow) {
  const std::vector<Store> all = stores();
  for (std::size_t si = 0; si < 4; ++si) {
    for (const int fc : {0, 2}) {
      const Store& s = all[si];
      SCOPED_TRACE(std::string(s.name) + ", flushcount " + std::to_string(fc));
      s.open(fc);
      if (HasFatalFailure()) return;
      ASSERT_TRUE(s.add() && s.flush()) << said();
      clearlogs();
      EXPECT_FALSE(s.find("Z"));
      EXPECT_FALSE(s.savez() && s.flush()) << "a change after a find that found none is answered stored";
      EXPECT_FALSE(said().empty()) << "not stored without a reason";
      EXPECT_FALSE(s.find("Z"));
      EXPECT_FALSE(s.remove() && s.flush()) << "a deletion after a find that found none is answered stored";
      EXPECT_EQ(valueon(s, "Z"), "-") << "a row written as the one looked for";
      EXPECT_EQ(valueon(s, "N"), "n") << "the row the list stands on was written";
      for (const char* k : {"A", "B", "C"}) EXPECT_EQ(valueon(s, k), std::string(1, static_cast<char>(*k + 32)));
      if (HasFailure()) return;
    }
  }
}

// A record read in part (a job's comment only, a trace without its data), its change written into a
// unit that rolls back, then saved again as the program holds it: the change is stored, and the
// columns the read did not fill keep what the server holds.
TEST_F(EnteredAgainAcrossEnds, ARecordReadInPartAndSavedAgainAfterARollbackWritesOnlyWhatItSet) {
  const std::vector<Store> all = stores();
  for (const int fc : {0, 2}) {
    SCOPED_TRACE("flushcount " + std::to_string(fc));
    all[1].open(fc);
    TDBJobs& j = *dm->DBJobs;
    ASSERT_TRUE(j.findrecord("A"));
    j.readcommentrecord();
    c().Execute("START TRANSACTION");
    j.AddComment("LAB", "first");
    ASSERT_TRUE(j.pp) << said();
    c().Execute("ROLLBACK");
    j.AddComment("LAB", "again");
    EXPECT_TRUE(j.pp && j.forceflush()) << said();
    EXPECT_EQ(one("SELECT JobData FROM jobs WHERE OrderId = 'A'"), "a") << "a column the read did not fill was written";
    EXPECT_NE(one("SELECT CommentData FROM jobs WHERE OrderId = 'A'").find("=again"), std::string::npos);

    all[3].open(fc);
    TDBTrace& t = *dm->DBTrace;
    ASSERT_TRUE(t.findexactrecord("A"));
    t.simplereadrecord();
    c().Execute("START TRANSACTION");
    t.tracerec.Jobnum = 8;
    t.updaterecord();
    ASSERT_TRUE(t.pp && flushedall(t.flushcount, [&] { return t.flush(); })) << said();
    c().Execute("ROLLBACK");
    t.tracerec.Jobnum = 9;
    t.updaterecord();
    EXPECT_TRUE(t.pp && flushedall(t.flushcount, [&] { return t.flush(); })) << said();
    EXPECT_EQ(one("SELECT CONCAT(Jobnum, ':', Tracedata) FROM trace WHERE OrderId = 'A'"), "9:a")
        << "the trace the read did not fill was written";
    if (HasFailure()) return;
  }
}

TEST_F(EnteredAgainAcrossEnds, TheOrderStoreStoresEachSaveOnce) { cross(0); }
TEST_F(EnteredAgainAcrossEnds, TheJobsStoreStoresEachSaveOnce) { cross(1); }
TEST_F(EnteredAgainAcrossEnds, TheTrayStoreStoresEachSaveOnce) { cross(2); }
TEST_F(EnteredAgainAcrossEnds, TheTraceStoreStoresEachSaveOnce) { cross(3); }
TEST_F(EnteredAgainAcrossEnds, ADataSetStoresEachSaveOnce) { cross(4); }

}  // namespace enteredagain
