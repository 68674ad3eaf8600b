// The stores inside the program's unit as the server undoes a part of it, and as a lab walks
// their lists with a procedure called per row: the order, jobs, tray and trace stores and a table
// of the table layer write a change into the unit under a savepoint; it is undone (by words,
// through a procedure, EXECUTE IMMEDIATE, a prepared undo), and then comes the unit's COMMIT at
// once, a read and then the COMMIT, or the same change made again inside. On the full account
// and a lab account with only SELECT, INSERT, UPDATE, DELETE and EXECUTE, in autocommit with START
// TRANSACTION units and with autocommit off, holding back by 0 and 2: the store shows what the
// undo left (at once where the undo is the statement's words, from the unit's end where it ran
// inside a procedure) and the change made again is stored (inside the unit after a procedure's
// undo, answered as the server holds the row: stored, or not stored naming it); once the program
// reads again it shows what the server holds and the change made then is stored; an order the undo took, entered again, is stored once. A walk
// through the order list with a procedure called per row visits each order once, and a change
// after the procedure is answered as the server holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/mysqljartable.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "jobs/qzrtray.h"
#include "platform/sqldataset.h"
#include "platform/textcodec.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/rawsql.h"

namespace undostores {

using orderstoretest::OrderStoreFaults;

class UndoStores : public OrderStoreFaults {
 protected:
  void SetUp() override {
    OrderStoreFaults::SetUp();
    conn.Execute("CREATE TABLE held (id VARCHAR(4) NOT NULL PRIMARY KEY, v VARCHAR(8) NOT NULL) ENGINE=InnoDB");
    root.Connect(sqltest::asroot(sqltest::serverparams()));
    root.SelectDatabase(dbname);
    testsupport::runcompound(root, "CREATE PROCEDURE rootundo() ROLLBACK TO SAVEPOINT line");
    testsupport::runcompound(root, "CREATE PROCEDURE dispatch(IN j INT) UPDATE orders SET OrderStatus = 60 WHERE AutoJobnum = j");
  }
  void TearDown() override {
    tables.clear();
    root.Close();
    OrderStoreFaults::TearDown();
  }
  void as(bool lab) {
    tables.clear();
    const auto [user, password] = useaccount(lab ? dbtest::LabAccountRights : nullptr);
    usedatabase(viaproxy(user, password));
  }
  std::string id(const std::string& ref) { return upperfixedid("ACC", ref); }
  std::string said() {
    return dm->sqlerrorlist.Text() + o().loglist.Text() + o().perrmess + dm->DBJobs->pperrmess +
           dm->DBTray->loglist.Text() + dm->DBTrace->loglist->Text() + globaljarerror->errormess;
  }

  struct Store {
    const char* name;
    std::function<void(int fc)> open;
    std::function<bool(const std::string&)> change;  // the value of A set and written
    std::function<std::string()> read;               // the value of A as the store reads it
    std::function<bool()> flush;
    std::function<std::string()> server;  // the value of A on the server
    std::function<void()> reread;         // the program reads the store's rows again
  };
  std::vector<Store> stores() {
    return {
        {"the order store",
         [this](int fc) {
           conn.Execute("DELETE FROM orders");
           setcounter("1000");
           addrow(1, "ACC", "A", 1, "250101120000", "", "a");
           addrow(2, "ACC", "B", 1, "250101120001", "", "b");
           o().flushcount = fc;
           ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << said();
         },
         [this](const std::string& v) {
           if (!o().findrecord(id("A"))) return false;
           o().readrecord();
           o().orderrec.JobTray = v;
           o().updaterecord();
           return o().pp;
         },
         [this] {
           if (!o().findrecord(id("A"))) return std::string("none");
           o().readrecord();
           return platform::asciilower(o().orderrec.JobTray);
         },
         [this] { return o().forceflush(); },
         [this] { return one("SELECT LOWER(JobTray) FROM orders WHERE AutoJobnum = 1"); },
         [this] { ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << said(); }},
        {"the jobs store",
         [this](int fc) {
           conn.Execute("DELETE FROM jobs");
           conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData, TrackData) VALUES "
                        "(1, 'A', 'a', ''), (2, 'B', 'b', '')");
           dm->DBJobs->flushcount = fc;
           ASSERT_GE(dm->DBJobs->runsql("select * from jobs"), 0) << dm->DBJobs->pperrmess;
         },
         [this](const std::string& v) {
           TDBJobs& j = *dm->DBJobs;
           if (!j.findrecord("A")) return false;
           j.readrecord();
           j.jobsrec.JobData = v;
           j.updaterecord();
           return j.pp;
         },
         [this] {
           TDBJobs& j = *dm->DBJobs;
           if (!j.findrecord("A")) return std::string("none");
           j.readrecord();
           return j.jobsrec.JobData;
         },
         [this] { return dm->DBJobs->forceflush(); },
         [this] { return one("SELECT JobData FROM jobs WHERE OrderId = 'A'"); },
         [this] { ASSERT_GE(dm->DBJobs->runsql("select * from jobs"), 0) << said(); }},
        {"the tray store",
         [this](int fc) {
           conn.Execute("DELETE FROM tray");
           conn.Execute("INSERT INTO tray (TrayId, orderid) VALUES ('A', 'a'), ('B', 'b')");
           dm->DBTray->flushcount = fc;
           ASSERT_TRUE(dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray`").empty());
         },
         [this](const std::string& v) {
           TDBTray& t = *dm->DBTray;
           t.findexactrecord("A");
           t.readrecord();
           if (!t.pp || t.trayrec.TrayID != "A") return false;
           t.trayrec.OrderId = v;
           StringList errors;
           t.updaterecord(errors);
           return t.pp;
         },
         [this] {
           TDBTray& t = *dm->DBTray;
           t.findexactrecord("A");
           t.readrecord();
           return t.trayrec.TrayID == "A" ? t.trayrec.OrderId : std::string("none");
         },
         [this] {
           TDBTray& t = *dm->DBTray;
           const int keep = t.flushcount;
           t.flushcount = 0;
           const bool written = t.flush();
           t.flushcount = keep;
           return written;
         },
         [this] { return one("SELECT orderid FROM tray WHERE TrayId = 'A'"); },
         [this] { ASSERT_TRUE(dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray`").empty()); }},
        {"the trace store",
         [this](int fc) {
           conn.Execute("DELETE FROM trace");
           conn.Execute("INSERT INTO trace (OrderId, Jobnum, Tracedata) VALUES ('A', 1, 'a'), ('B', 2, 'b')");
           dm->QZRTraceds.setsql("select * from trace");
           ASSERT_TRUE(dm->QZRTraceds.opencds(dm->cdsTrace)) << dm->QZRTraceds.opencdserror;
           dm->DBTrace->flushcount = fc;
         },
         [this](const std::string& v) {
           TDBTrace& t = *dm->DBTrace;
           t.updatetrace("A", 1, v);
           return t.pp;
         },
         [this] { return dm->DBTrace->readtracedata("A"); },
         [this] {
           TDBTrace& t = *dm->DBTrace;
           const int keep = t.flushcount;
           t.flushcount = 0;
           const bool written = t.flush();
           t.flushcount = keep;
           return written;
         },
         [this] { return one("SELECT Tracedata FROM trace WHERE OrderId = 'A'"); },
         [this] {
           dm->QZRTraceds.closecds(dm->cdsTrace);
           ASSERT_TRUE(dm->QZRTraceds.opencds(dm->cdsTrace)) << dm->QZRTraceds.opencdserror;
         }},
        {"a table of the table layer",
         [this](int fc) {
           conn.Execute("DELETE FROM held");
           conn.Execute("INSERT INTO held VALUES ('A', 'a'), ('B', 'b')");
           tables.clear();
           tmysqljartable& t = opentable("held");
           t.refreshonfind = false;
           t.flushcount = fc;
           ASSERT_TRUE(t.runsql("SELECT * FROM `held`")) << t.lasterrmess();
         },
         [this](const std::string& v) {
           tmysqljartable& t = *tables.back();
           if (!t.cds->Locate("id", {"A"}, false, false) || !t.readrecord()) return false;
           if (!t.setupdatemode(true)) return false;
           t.putfield(1, v);
           return t.writerecord();
         },
         [this] {
           tmysqljartable& t = *tables.back();
           if (!t.cds->Locate("id", {"A"}, false, false) || !t.readrecord()) return std::string("none");
           return t.getfield(1);
         },
         [this] { return tables.back()->forceflush(); },
         [this] { return one("SELECT v FROM held WHERE id = 'A'"); },
         [this] { ASSERT_TRUE(tables.back()->refresh()) << tables.back()->lasterrmess(); }},
    };
  }

  void undothenend(std::size_t store);

  platform::SqlConnection root;
};

// Each undo × what comes next, on both accounts, in both ways of working, holding back by 0
// and 2, for the store at this place of stores() (see above).
void UndoStores::undothenend(std::size_t store) {
  const struct Undo {
    const char* name;
    std::function<void(platform::SqlConnection&)> run;
    bool bywords;  // the undo is the statement's own words (else inside a procedure)
  } undos[] = {
      {"by words", [](platform::SqlConnection& c) { c.Execute("ROLLBACK TO SAVEPOINT line"); }, true},
      {"through a procedure", [](platform::SqlConnection& c) { c.Execute("CALL rootundo()"); }, false},
      {"EXECUTE IMMEDIATE", [](platform::SqlConnection& c) { c.Execute("EXECUTE IMMEDIATE 'ROLLBACK TO SAVEPOINT line'"); }, true},
      {"a prepared undo", [](platform::SqlConnection& c) { (void)c.Prepare("ROLLBACK TO SAVEPOINT line")->Execute({}); }, true},
  };
  enum class Next { CommitAtOnce, ReadThenCommit, AgainInside };
  const struct {
    const char* name;
    Next next;
  } nexts[] = {{"the COMMIT at once", Next::CommitAtOnce},
               {"a read, then the COMMIT", Next::ReadThenCommit},
               {"the change made again inside", Next::AgainInside}};
  for (const bool lab : {false, true}) {
    as(lab);
    const Store st = stores()[store];
    {
      for (const Undo& u : undos) {
        for (const auto& n : nexts) {
          for (const bool autocommit : {true, false}) {
            for (const int fc : {0, 2}) {
             for (const std::string again : {"u", "w"}) {
              SCOPED_TRACE(std::string(lab ? "lab account, " : "full account, ") + st.name + ", undone " + u.name +
                           ", " + n.name + (autocommit ? ", autocommit" : ", autocommit off") + ", flushcount " +
                           std::to_string(fc) + ", made again: " + again);
              if (!c().Connected()) db->reconnect();
              st.open(fc);
              if (HasFatalFailure()) return;
              c().Execute(autocommit ? "START TRANSACTION" : "SET autocommit = 0");
              c().Execute("SAVEPOINT line");
              ASSERT_TRUE(st.change("u")) << said();
              u.run(c());
              ASSERT_TRUE(c().InTransaction());
              ASSERT_EQ(st.server(), "a") << "the undo did not undo";
              // The store shows what the undo left: at once where the undo is the statement's words,
              // from the unit's end where it ran inside a procedure. The change made again is
              // stored, or (inside the unit, after a procedure's undo) answered as the server holds
              // the row.
              bool told = false;
              switch (n.next) {
                case Next::CommitAtOnce:
                  c().Execute("COMMIT");
                  EXPECT_EQ(st.read(), "a") << "after the COMMIT the store shows a change the undo took";
                  told = st.change(again);
                  break;
                case Next::ReadThenCommit:
                  if (u.bywords) {
                    EXPECT_EQ(st.read(), "a") << "the store shows a change the undo took";
                  } else {
                    (void)st.read();
                  }
                  c().Execute("COMMIT");
                  told = st.change(again);
                  break;
                case Next::AgainInside:
                  told = st.change(again);
                  c().Execute("COMMIT");
                  break;
              }
              const bool flushed = st.flush();
              if (!autocommit) {
                c().Execute("COMMIT");
                c().Execute("SET autocommit = 1");
              }
              if (n.next != Next::AgainInside || u.bywords) {
                EXPECT_TRUE(told && flushed) << said();
              }
              if (told && flushed) {
                EXPECT_EQ(st.server(), again) << "answered stored; " << said();
              } else {
                EXPECT_EQ(st.server(), "a") << said();
                EXPECT_NE(said().find("changed since it was read"), std::string::npos)
                    << "not stored without naming the row: " << said();
              }
              // Read again, the store shows what the server holds, and the change made then is
              // stored.
              st.reread();
              EXPECT_EQ(st.read(), st.server());
              EXPECT_TRUE(st.change("u")) << said();
              EXPECT_TRUE(st.flush()) << said();
              EXPECT_EQ(st.server(), "u") << "the change made after reading again is not stored";
              EXPECT_EQ(st.read(), "u");
              if (HasFailure()) return;
             }
            }
          }
        }
      }
    }
  }
}

TEST_F(UndoStores, AnUndoThenTheEndLeavesTheOrderStoreAsTheServerHoldsIt) { undothenend(0); }
TEST_F(UndoStores, AnUndoThenTheEndLeavesTheJobsStoreAsTheServerHoldsIt) { undothenend(1); }
TEST_F(UndoStores, AnUndoThenTheEndLeavesTheTrayStoreAsTheServerHoldsIt) { undothenend(2); }
TEST_F(UndoStores, AnUndoThenTheEndLeavesTheTraceStoreAsTheServerHoldsIt) { undothenend(3); }
TEST_F(UndoStores, AnUndoThenTheEndLeavesATableOfTheTableLayerAsTheServerHoldsIt) { undothenend(4); }

// A unit that wrote the row ends with its answer lost: the end is not known, so the server
// holds the row as written (the COMMIT went through) or as before the unit (a procedure that
// rolls back, cut on its way). At the store's first use after it the row is read again from the
// server, also with another workstation's change since: the store's next change, a new value made
// on that read, in autocommit, holding back by 0 and 2, is stored either way.
TEST_F(UndoStores, AfterAnEndNotKnownTheStoresNextChangeIsStoredWhereTheServerHoldsTheRowAsKnown) {
  testsupport::runcompound(root, "CREATE PROCEDURE rootrollback() ROLLBACK");
  const char* const others[] = {"UPDATE orders SET JobTray = 'z' WHERE AutoJobnum = 1",
                                "UPDATE jobs SET JobData = 'z' WHERE OrderId = 'A'",
                                "UPDATE tray SET orderid = 'z' WHERE TrayId = 'A'",
                                "UPDATE trace SET Tracedata = 'z' WHERE OrderId = 'A'",
                                "UPDATE held SET v = 'z' WHERE id = 'A'"};
  const struct {
    const char* name;
    const char* end;
    sqltest::CutProxy::Cut cut;
    const char* server;  // what the server holds after the end
  } ends[] = {{"the COMMIT's answer lost", "COMMIT", sqltest::CutProxy::Cut::AfterCommit, "u"},
              {"a rolling back procedure cut on its way", "CALL rootrollback()",
               sqltest::CutProxy::Cut::BeforeCommit, "a"}};
  for (const bool lab : {false, true}) {
    as(lab);
    for (std::size_t k = 0; k < stores().size(); ++k) {
      const Store st = stores()[k];
      for (const auto& e : ends) {
        for (const bool other : {false, true}) {
          for (const int fc : {0, 2}) {
            SCOPED_TRACE(std::string(lab ? "lab account, " : "full account, ") + st.name + ", " + e.name +
                         (other ? ", changed by another since" : "") + ", flushcount " + std::to_string(fc));
            if (!c().Connected()) db->reconnect();
            st.open(fc);
            if (HasFatalFailure()) return;
            c().Execute("START TRANSACTION");
            ASSERT_TRUE(st.change("u")) << said();
            ASSERT_TRUE(st.flush()) << said();
            proxy->Arm(e.cut, e.end);
            EXPECT_THROW(c().Execute(e.end), platform::SqlError);
            ASSERT_EQ(st.server(), e.server);
            // Told its end failed, the program sends ROLLBACK (told again there where the end is
            // not known).
            try {
              c().Execute("ROLLBACK");
            } catch (const platform::SqlError&) {
            }
            if (other) second().Execute(others[k]);
            EXPECT_EQ(st.read(), other ? "z" : e.server) << "the row is not read again from the server";
            const bool told = st.change("w");
            const bool flushed = st.flush();
            EXPECT_TRUE(told && flushed) << said();
            EXPECT_EQ(st.server(), "w") << said();
            EXPECT_EQ(st.read(), "w");
            if (HasFailure()) return;
          }
        }
      }
    }
  }
}

// A new order entered under a savepoint and undone, the unit committed at once, and the order
// entered again: answered as the server holds it; once the program reads its list again, the
// order entered again is stored once, under one number.
TEST_F(UndoStores, AnOrderTheUndoTookEnteredAgainAfterTheCommitIsStoredOnce) {
  int n = 0;
  for (const bool lab : {false, true}) {
    as(lab);
    for (const bool autocommit : {true, false}) {
      for (const int fc : {0, 2}) {
        SCOPED_TRACE(std::string(lab ? "lab account, " : "full account, ") +
                     (autocommit ? "autocommit" : "autocommit off") + ", flushcount " + std::to_string(fc));
        stores()[0].open(fc);
        const std::string ref = "N" + std::to_string(++n);
        c().Execute(autocommit ? "START TRANSACTION" : "SET autocommit = 0");
        c().Execute("SAVEPOINT line");
        neworder("ACC", ref, 1);
        o().addrecord();
        ASSERT_TRUE(o().pp) << said();
        c().Execute("CALL rootundo()");
        c().Execute("COMMIT");
        EXPECT_EQ(count("orders", "OrderID = " + q(id(ref))), 0);
        // Entered again on the list as it was kept (it holds the order the undo took).
        neworder("ACC", ref, 1);
        o().addrecord();
        if (o().pp && o().forceflush()) {
          // With autocommit off it is written into the program's next unit, stored at its COMMIT.
          if (autocommit) {
            EXPECT_EQ(count("orders", "OrderID = " + q(id(ref))), 1) << "answered stored; " << said();
          }
        } else {
          EXPECT_EQ(count("orders", "OrderID = " + q(id(ref))), 0) << said();
          EXPECT_FALSE(o().perrmess.empty());
          // Read again, the list takes it.
          stores()[0].reread();
          neworder("ACC", ref, 1);
          o().addrecord();
          EXPECT_TRUE(o().pp) << said();
          EXPECT_TRUE(o().forceflush()) << said();
        }
        if (!autocommit) {
          c().Execute("COMMIT");
          c().Execute("SET autocommit = 1");
        }
        EXPECT_EQ(count("orders", "OrderID = " + q(id(ref))), 1) << "the order entered again is not stored once";
        EXPECT_TRUE(o().findrecord(id(ref)));
        if (HasFailure()) return;
      }
    }
  }
}

// A walk through the order list inside the program's unit, a procedure that dispatches each
// order called per row (it holds no undo), the list filtered and ordered by the status it
// changes: each order is visited once, and its account is read as stored. The procedure changed
// the row behind the list: a change of it is answered as the server holds it (not stored, naming
// the order); read again, the change is stored.
TEST_F(UndoStores, AWalkThroughTheOrderListWithAProcedurePerRowVisitsEachOrderOnce) {
  for (const bool lab : {false, true}) {
    as(lab);
    for (const bool autocommit : {true, false}) {
      SCOPED_TRACE(std::string(lab ? "lab account, " : "full account, ") + (autocommit ? "autocommit" : "autocommit off"));
      conn.Execute("DELETE FROM orders");
      for (int i = 1; i <= 6; ++i) addrow(900 + i, "ACC", "W" + std::to_string(i), 10, "250101120000");
      c().Execute(autocommit ? "START TRANSACTION" : "SET autocommit = 0");
      dm->RunSQLRequest("SELECT * FROM orders WHERE OrderStatus < 60 ORDER BY OrderStatus, AutoJobnum");
      ASSERT_TRUE(dm->RunSQLSuccess) << dm->sqlerrorlist.Text();
      std::vector<jobnumber> visits;
      int told = 0;
      o().firstrecord();
      for (int guard = 0; o().pp && guard < 20; ++guard) {
        o().readrecord();
        visits.push_back(o().orderrec.AutoJobnum);
        EXPECT_EQ(o().orderrec.Accountno, "ACC") << "an order read empty";
        c().Execute("CALL dispatch(" + std::to_string(o().orderrec.AutoJobnum) + ")");
        // The order the procedure moved out of the list is still the store's current row; the
        // procedure changed it behind the list: a change of it is not stored, naming it.
        o().orderrec.JobTray = "D" + std::to_string(visits.size());
        o().updaterecord();
        if (o().pp) {
          ++told;
        } else {
          EXPECT_NE(o().perrmess.find("(job " + std::to_string(visits.back()) + ")"), std::string::npos)
              << said();
        }
        o().nextrecord();
      }
      c().Execute("COMMIT");
      if (!autocommit) c().Execute("SET autocommit = 1");
      EXPECT_EQ(visits, (std::vector<jobnumber>{901, 902, 903, 904, 905, 906})) << "an order visited twice or skipped";
      EXPECT_EQ(count("orders", "OrderStatus = 60"), 6);
      EXPECT_EQ(count("orders", "JobTray LIKE 'D%'"), told) << "an order answered stored is not";
      // Read again, each change is stored.
      ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC' order by AutoJobnum"), 0) << said();
      o().firstrecord();
      for (int n = 1; o().pp && n <= 6; ++n) {
        o().readrecord();
        o().orderrec.JobTray = "D" + std::to_string(n);
        o().updaterecord();
        EXPECT_TRUE(o().pp) << said();
        o().nextrecord();
      }
      EXPECT_EQ(count("orders", "JobTray LIKE 'D%'"), 6) << "a change after reading again was not stored";
      if (HasFailure()) return;
    }
  }
}

// A batch with autocommit off ends with SET autocommit = 1, its request or answer cut: the session
// made again works in autocommit as the program asked, so the next order is committed as it is
// answered stored, and its job number is never handed out again.
TEST_F(UndoStores, AfterALostSetAutocommitTheNextOrderIsCommittedUnderItsOwnNumber) {
  int n = 0;
  for (const bool lab : {false, true}) {
    for (const char* set : {"SET autocommit = 1", "SET @@autocommit = 1", "SET SESSION autocommit = ON"}) {
      for (const auto cut : {sqltest::CutProxy::Cut::BeforeCommit, sqltest::CutProxy::Cut::AfterCommit}) {
        SCOPED_TRACE(std::string(lab ? "lab account, " : "full account, ") + set +
                     (cut == sqltest::CutProxy::Cut::AfterCommit ? ", its answer cut" : ", its request cut"));
        as(lab);
        stores()[0].open(0);
        c().Execute("SET autocommit = 0");
        const std::string batch = "B" + std::to_string(++n);
        neworder("ACC", batch, 1);
        o().addrecord();
        ASSERT_TRUE(o().pp) << said();
        proxy->Arm(cut, set);
        EXPECT_THROW(c().Execute(set), platform::SqlError);
        EXPECT_TRUE(proxy->Cutdone());
        EXPECT_FALSE(c().TransactionLost()) << "an end by the program's words left the unit lost";
        const std::string ref = "N" + std::to_string(n);
        neworder("ACC", ref, 1);
        o().addrecord();
        ASSERT_TRUE(o().pp) << said();
        // Committed as answered: another workstation sees it at once.
        EXPECT_EQ(count("orders", "OrderID = " + q(id(ref))), 1) << "an order answered stored is not committed";
        const std::string job = one("SELECT AutoJobnum FROM orders WHERE OrderID = " + q(id(ref)));
        EXPECT_GE(std::stoll(counter()), std::stoll(job)) << "the counter is below a number handed out";
        // The next order from another workstation takes another number.
        EXPECT_EQ(count("orders", "AutoJobnum = " + job), 1);
        if (HasFailure()) return;
      }
    }
  }
}

// An undo to a savepoint right before the unit's end: order A's tray changed through the order
// store before SAVEPOINT line, then order B's tray (the store) and row B of a data set written
// after it; the undo and the COMMIT in one batch, as two statements, through EXECUTE IMMEDIATE or
// inside a procedure. After the end the store's record and the data set's rows are what the
// server holds, and B's changes made again in a unit of their own are stored.
TEST_F(UndoStores, AnUndoThenTheCommitLeavesTheStoreAndADataSetAsTheServerHoldsThem) {
  const struct {
    const char* name;
    std::function<void(platform::SqlConnection&)> end;
  } ends[] = {
      {"one batch", [](platform::SqlConnection& c) { (void)c.ExecuteBatch("ROLLBACK TO SAVEPOINT line; COMMIT"); }},
      {"two statements",
       [](platform::SqlConnection& c) {
         c.Execute("ROLLBACK TO SAVEPOINT line");
         c.Execute("COMMIT");
       }},
      {"EXECUTE IMMEDIATE, then COMMIT",
       [](platform::SqlConnection& c) {
         c.Execute("EXECUTE IMMEDIATE 'ROLLBACK TO SAVEPOINT line'");
         c.Execute("COMMIT");
       }},
      {"a procedure, then COMMIT",
       [](platform::SqlConnection& c) {
         c.Execute("CALL rootundo()");
         c.Execute("COMMIT");
       }},
  };
  auto tray = [this](const char* ref) {
    if (!o().findrecord(id(ref))) return std::string("none");
    o().readrecord();
    return o().pp ? platform::asciilower(o().orderrec.JobTray) : "read failed: " + said();
  };
  auto settray = [this](const char* ref, const char* v) {
    if (!o().findrecord(id(ref))) return false;
    o().readrecord();
    o().orderrec.JobTray = v;
    o().updaterecord();
    return o().pp;
  };
  auto setheld = [](platform::SqlDataSet& ds, const char* v) {
    if (!ds.Locate("id", {"B"}, false, false)) return false;
    ds.Edit();
    ds.SetText("v", v);
    ds.Post();
    return ds.ApplyUpdates(-1) == 0;
  };
  auto shown = [](platform::SqlDataSet& ds) {
    try {
      return ds.Locate("id", {"B"}, false, false) ? ds.AsText("v") : std::string("none");
    } catch (const std::exception& e) {
      return std::string("raised: ") + e.what();
    }
  };
  for (const bool lab : {false, true}) {
    as(lab);
    for (const auto& e : ends) {
      for (const bool autocommit : {true, false}) {
        SCOPED_TRACE(std::string(lab ? "lab account, " : "full account, ") + e.name +
                     (autocommit ? ", START TRANSACTION" : ", autocommit off"));
        if (!c().Connected()) db->reconnect();
        conn.Execute("DELETE FROM orders");
        conn.Execute("DELETE FROM held");
        conn.Execute("INSERT INTO held VALUES ('A', 'a'), ('B', 'b')");
        setcounter("1000");
        addrow(1, "ACC", "A", 1, "250101120000", "", "a");
        addrow(2, "ACC", "B", 1, "250101120001", "", "b");
        o().flushcount = 0;
        ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << said();
        platform::SqlDataSet ds(&c());
        ds.Open("SELECT id, v FROM held");
        c().Execute(autocommit ? "START TRANSACTION" : "SET autocommit = 0");
        EXPECT_TRUE(settray("A", "t1")) << said();
        c().Execute("SAVEPOINT line");
        EXPECT_TRUE(settray("B", "t2")) << said();
        EXPECT_TRUE(setheld(ds, "w"));
        e.end(c());
        ASSERT_EQ(one("SELECT LOWER(JobTray) FROM orders WHERE AutoJobnum = 1"), "t1");
        ASSERT_EQ(one("SELECT LOWER(JobTray) FROM orders WHERE AutoJobnum = 2"), "b") << "the undo did not undo";
        ASSERT_EQ(one("SELECT v FROM held WHERE id = 'B'"), "b");
        // After the end: the server's rows.
        EXPECT_EQ(tray("B"), "b") << "the store shows a change the undo took";
        EXPECT_EQ(tray("A"), "t1");
        EXPECT_EQ(shown(ds), "b") << "the data set shows a change the undo took";
        if (!autocommit) c().Execute("COMMIT");
        // B's changes made again, in a unit of their own.
        if (autocommit) c().Execute("START TRANSACTION");
        EXPECT_TRUE(settray("B", "t2")) << said();
        EXPECT_TRUE(setheld(ds, "w"));
        c().Execute("COMMIT");
        if (!autocommit) c().Execute("SET autocommit = 1");
        EXPECT_EQ(one("SELECT LOWER(JobTray) FROM orders WHERE AutoJobnum = 2"), "t2") << "made again: " << said();
        EXPECT_EQ(one("SELECT v FROM held WHERE id = 'B'"), "w") << "made again, the data set's change";
        EXPECT_EQ(tray("B"), "t2");
        EXPECT_EQ(shown(ds), "w");
        if (HasFailure()) return;
      }
    }
  }
}

// An apply that fails inside the program's unit undoes to the savepoint it made, which keeps
// nothing it wrote: after the unit's COMMIT the data set's rows are not read again.
TEST_F(UndoStores, AnApplysOwnUndoLeavesTheRowsAsWrittenAfterTheCommit) {
  for (const bool autocommit : {true, false}) {
    SCOPED_TRACE(autocommit ? "START TRANSACTION" : "autocommit off");
    conn.Execute("DELETE FROM held");
    conn.Execute("INSERT INTO held VALUES ('A', 'a'), ('B', 'b')");
    platform::SqlDataSet ds(&c());
    ds.Open("SELECT id, v FROM held");
    c().Execute(autocommit ? "START TRANSACTION" : "SET autocommit = 0");
    ASSERT_TRUE(ds.Locate("id", {"A"}, false, false));
    ds.Edit();
    ds.SetText("v", "x");
    ds.Post();
    ASSERT_EQ(ds.ApplyUpdates(-1), 0);
    // A change of A and a new row under a key another workstation took since: refused, the
    // apply's own savepoint undone (A's change with it).
    conn.Execute("INSERT INTO held VALUES ('C', 'c')");
    ASSERT_TRUE(ds.Locate("id", {"A"}, false, false));
    ds.Edit();
    ds.SetText("v", "x2");
    ds.Post();
    ds.Append();
    ds.SetText("id", "C");
    ds.SetText("v", "y");
    ds.Post();
    int refused = 0;
    try {
      refused = ds.ApplyUpdates(-1);
    } catch (const std::exception&) {
      refused = 1;
    }
    ASSERT_GT(refused, 0) << "the duplicate key was written";
    ds.CancelUpdates();
    ASSERT_TRUE(c().InTransaction());
    c().Execute("COMMIT");
    if (!autocommit) c().Execute("SET autocommit = 1");
    ASSERT_EQ(one("SELECT v FROM held WHERE id = 'A'"), "x") << "the apply's undo did not undo";
    const std::uint64_t before = c().Traffic().Statements;
    ASSERT_TRUE(ds.Locate("id", {"A"}, false, false));
    EXPECT_EQ(ds.AsText("v"), "x");
    ds.First();
    EXPECT_EQ(c().Traffic().Statements, before) << "the rows were read again";
    EXPECT_EQ(ds.RecordCount(), 2);
  }
}

}  // namespace undostores
