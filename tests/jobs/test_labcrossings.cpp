// The order store as a lab works it, on the full account and on a lab account with only
// SELECT, INSERT, UPDATE, DELETE and EXECUTE: a part of the program's unit undone through what a
// statement runs (a procedure of the program's own account, one that then signals an error, a
// statement prepared from the undo, another account's procedure), and a new order entered after
// a lookup in a unit that commits, rolls back, is lost or whose COMMIT answer is cut.
// Whatever the crossing, what the store answers stored is on the server, what it shows is what
// the server holds, and nothing of a unit that did not commit is stored.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/mysqljartable.h"
#include "jobs/qzrjobs.h"

#include "jobs/qzrorder.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/endsession.h"
#include "tests/support/rawsql.h"

namespace labcrossings {

using orderstoretest::OrderStoreFaults;

class LabCrossings : public OrderStoreFaults {
 protected:
  // The module over the relay as the full account (lab false) or the lab account.
  void as(bool lab) {
    const auto [user, password] = useaccount(lab ? dbtest::LabAccountRights : nullptr);
    usedatabase(viaproxy(user, password));
  }
  void rows() {
    conn.Execute("DELETE FROM orders");
    setcounter("1000");
    addrow(1, "ACC", "A", 1, "250101120000", "", "a");
    addrow(2, "ACC", "B", 1, "250101120001", "", "b");
    addrow(3, "ACC", "C", 1, "250101120002", "", "c");
  }
  std::string id(const std::string& ref) { return upperfixedid("ACC", ref); }
  // The program's session ended by an administrator (the lab account may not end its own).
  void kill() {
    platform::SqlConnection admin;
    admin.Connect(sqltest::asroot(sqltest::serverparams()));
    testsupport::endsession(admin, c().ThreadId(), *proxy);
  }
  std::string said() { return dm->sqlerrorlist.Text() + o().loglist.Text() + o().perrmess; }
};

// A part of the unit undone by what a statement runs: a CALL of a procedure of the program's own
// account (its body readable), the same procedure then signalling an error, and a statement
// prepared from the undo. The order list shows what the undo left at once where the undo is the
// statement's words (a prepared one), else from the unit's end or the program's read; read again,
// it shows what the server holds, and the change made again inside the unit or after
// its COMMIT is stored.
TEST_F(LabCrossings, AChangeMadeAgainAfterAnUndoThroughWhatAStatementRunsIsStored) {
  const struct Undo {
    const char* name;
    const char* run;
    bool fails;
    bool bywords;  // the undo is the statement's own words (else inside a procedure)
  } undos[] = {
      {"a CALL of the account's own procedure", "CALL undoline()", false, false},
      {"a CALL that undoes and then signals", "CALL undothenfail()", true, false},
      {"PREPARE then EXECUTE", "EXECUTE undostep", false, true},
      {"another account's procedure", "CALL rootundo()", false, false},
      {"the connection's Prepare", "", false, true},
  };
  conn.Execute("CREATE PROCEDURE rootundo() ROLLBACK TO SAVEPOINT s");
  for (const bool lab : {false, true}) {
    as(lab);
    if (!lab) {
      // Made on the program's own session: its account owns them and reads their bodies.
      testsupport::runcompound(c(), "CREATE PROCEDURE undoline() BEGIN ROLLBACK TO SAVEPOINT s; END");
      testsupport::runcompound(c(), "CREATE PROCEDURE undothenfail() BEGIN ROLLBACK TO SAVEPOINT s; "
                                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'out of stock'; END");
    }
    for (const Undo& u : undos) {
      for (const bool autocommitoff : {false, true}) {
        for (const int fc : {0, 2}) {
          for (const bool inside : {true, false}) {
            SCOPED_TRACE(std::string(lab ? "lab account, " : "full account, ") + u.name +
                         (autocommitoff ? ", autocommit off" : ", autocommit") + ", flushcount " +
                         std::to_string(fc) + (inside ? ", again inside the unit" : ", again after COMMIT"));
            if (!c().Connected()) db->reconnect();
            rows();
            o().flushcount = fc;
            ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << said();
            if (autocommitoff) {
              c().Execute("SET @@autocommit = 0");
              c().Execute("COMMIT");
            } else {
              c().Execute("START TRANSACTION");
            }
            c().Execute("PREPARE undostep FROM 'ROLLBACK TO SAVEPOINT s'");
            c().Execute("SAVEPOINT s");
            ASSERT_TRUE(o().findrecord(id("A")));
            o().readrecord();
            o().orderrec.OrderStatus = 5;
            o().updaterecord();
            ASSERT_TRUE(o().pp) << said();
            bool failed = false;
            try {
              if (*u.run)
                c().Execute(u.run);
              else
                (void)c().Prepare("ROLLBACK TO SAVEPOINT s")->Execute({});
            } catch (const std::exception& e) {
              failed = true;
              if (!u.fails) ADD_FAILURE() << e.what();
            }
            ASSERT_EQ(failed, u.fails);
            ASSERT_TRUE(c().InTransaction());
            const std::string held =
                c().Query("SELECT OrderStatus FROM orders WHERE OrderID = " + q(id("A"))).Text(0, 0);
            ASSERT_EQ(held, "1") << "the undo did not undo";
            // An undo the words name is read at once; one inside a procedure at the unit's end.
            ASSERT_TRUE(o().findrecord(id("A")));
            o().readrecord();
            if (u.bywords) {
              EXPECT_EQ(o().orderrec.OrderStatus, 1) << "the list shows the change the undo took";
            }
            ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << said();
            ASSERT_TRUE(o().findrecord(id("A")));
            o().readrecord();
            EXPECT_EQ(o().orderrec.OrderStatus, 1) << "read again, the undone change is shown";
            if (!inside) c().Execute("COMMIT");
            o().orderrec.OrderStatus = 5;
            o().updaterecord();
            EXPECT_TRUE(o().pp) << said();
            if (inside) c().Execute("COMMIT");
            EXPECT_TRUE(o().forceflush()) << said();
            if (autocommitoff) {
              c().Execute("COMMIT");
              c().Execute("SET @@autocommit = 1");
            }
            c().Execute("DEALLOCATE PREPARE undostep");
            EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE OrderID = " + q(id("A"))), "5")
                << "the change made again is not stored";
          }
        }
      }
    }
  }
}

// A new order entered after a lookup (the screen's columns) inside the program's unit, the unit
// then rolled back, its session killed, or the answer of its COMMIT cut: what did not commit is
// not stored, what committed is stored whole and once, no job number is handed out twice, the
// counter is not below a stored number, and the next order (the first call after the end) is
// stored whole once or answered not stored.
TEST_F(LabCrossings, ANewOrderAfterALookupInAUnitThatEnds) {
  const std::string lookup =
      "select AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, EnteredDate, ReceivedDate, "
      "JobTray, TargetDays from orders where AccountNo = 'ACC'";
  enum class End { rollback, killed, cutcommit, commit };
  const struct {
    End end;
    const char* name;
  } ends[] = {{End::rollback, "ROLLBACK"},
              {End::killed, "the session killed"},
              {End::cutcommit, "the answer of its COMMIT cut"},
              {End::commit, "COMMIT"}};
  int n = 0;
  for (const bool lab : {false, true}) {
    as(lab);
    for (const bool autocommitoff : {false, true}) {
      for (const auto& e : ends) {
        for (const int fc : {0, 2, 10}) {
          SCOPED_TRACE(std::string(lab ? "lab account, " : "full account, ") +
                       (autocommitoff ? "autocommit off, " : "autocommit, ") + e.name +
                       ", flushcount " + std::to_string(fc));
          if (!c().Connected()) db->reconnect();
          rows();
          o().flushcount = fc;
          dm->RunSQLRequest(lookup);
          ASSERT_TRUE(dm->RunSQLSuccess) << dm->sqlerrorlist.Text();
          c().Execute(autocommitoff ? "SET autocommit = 0" : "START TRANSACTION");
          const std::string ref = "U" + std::to_string(n++);
          neworder("ACC", ref, 1);
          o().orderrec.Job_Data = "R SPH -2.25";
          o().orderrec.JobTray = "T9";
          o().addrecord();
          ASSERT_TRUE(o().pp) << said();
          bool endfailed = false;
          switch (e.end) {
            case End::rollback:
              c().Execute("ROLLBACK");
              break;
            case End::commit:
              c().Execute("COMMIT");
              break;
            case End::killed:
              kill();
              try {
                c().Execute("ROLLBACK");  // the program ends the unit it lost
              } catch (const std::exception&) {
                endfailed = true;
              }
              break;
            case End::cutcommit:
              proxy->Arm(sqltest::CutProxy::Cut::AfterCommit);
              try {
                c().Execute("COMMIT");
              } catch (const std::exception&) {
                endfailed = true;
              }
              EXPECT_TRUE(endfailed) << "a COMMIT whose answer was cut answered ok";
              break;
          }
          if (autocommitoff) {
            try {
              c().Execute("SET autocommit = 1");
            } catch (const std::exception&) {
              db->reconnect();
              c().Execute("SET autocommit = 1");
            }
          }
          (void)o().forceflush();
          const std::string stored =
              one("SELECT CONCAT_WS('|', COUNT(*), IFNULL(MAX(JobData), 'NULL'), "
                  "IFNULL(MAX(JobTray), 'NULL')) FROM orders WHERE OrderID = " + q(id(ref)));
          if (e.end == End::rollback || e.end == End::killed) {
            EXPECT_EQ(stored, "0|NULL|NULL") << "an order of a unit that did not commit";
          } else if (e.end == End::commit) {
            EXPECT_EQ(stored, "1|R SPH -2.25|T9");
          } else {
            EXPECT_TRUE(stored == "1|R SPH -2.25|T9" || stored == "0|NULL|NULL") << stored;
          }
          // The next order, the first call after the end.
          const std::string next = "V" + std::to_string(n++);
          o().perrmess.clear();
          neworder("ACC", next, 1);
          o().orderrec.Job_Data = "R SPH -1.00";
          o().orderrec.JobTray = "T8";
          o().addrecord();
          const bool told = o().pp;
          const bool flushed = o().forceflush();
          if (told && flushed) {
            EXPECT_EQ(one("SELECT CONCAT_WS('|', COUNT(*), MAX(JobData), MAX(JobTray)) FROM orders "
                          "WHERE OrderID = " + q(id(next))),
                      "1|R SPH -1.00|T8")
                << said();
          } else {
            EXPECT_FALSE(o().perrmess.empty());
          }
          EXPECT_EQ(one("SELECT COUNT(*) FROM (SELECT AutoJobnum FROM orders GROUP BY AutoJobnum "
                        "HAVING COUNT(*) > 1) twice"),
                    "0")
              << "a job number twice";
          EXPECT_GE(std::stoll(counter()), std::stoll(one("SELECT MAX(AutoJobnum) FROM orders")));
          // The list is the program's lookup again.
          EXPECT_EQ(dm->QZROrderds.Lastsql, lookup);
        }
      }
    }
  }
}

// The program makes the same change again on the record it holds, without finding the row again
// (the line scanned again on the same screen): the list shows what the undo left, so the change is
// stored in the order's own row; after an undo that removed the new order the program stood on it
// is answered not stored, naming the order, and lands in no other row; once the list is read
// again, the change is stored.
TEST_F(LabCrossings, AChangeMadeAgainOnTheRecordHeldAfterAnUndo) {
  for (const bool lab : {false, true}) {
    as(lab);
    for (const bool newrow : {false, true}) {
      for (const bool autocommitoff : {false, true}) {
        for (const int fc : {0, 2}) {
          SCOPED_TRACE(std::string(lab ? "lab account, " : "full account, ") +
                       (newrow ? "the savepoint before a new row" : "the savepoint before a change") +
                       (autocommitoff ? ", autocommit off" : ", autocommit") + ", flushcount " +
                       std::to_string(fc));
          if (!c().Connected()) db->reconnect();
          rows();
          o().flushcount = fc;
          ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << said();
          c().Execute(autocommitoff ? "SET @@autocommit = 0" : "START TRANSACTION");
          c().Execute("SAVEPOINT s");
          if (newrow) {
            neworder("ACC", "N", 1);
            o().addrecord();
          } else {
            ASSERT_TRUE(o().findrecord(id("A")));
            o().readrecord();
            o().orderrec.OrderStatus = 5;
            o().updaterecord();
          }
          ASSERT_TRUE(o().pp) << said();
          c().Execute("ROLLBACK TO SAVEPOINT s");
          // The same change again (the record still says 5): the list shows what the undo left,
          // so a change is stored in its own row; the new row the undo took is named not stored.
          o().orderrec.OrderStatus = 5;
          o().updaterecord();
          const bool told = o().pp;
          c().Execute("COMMIT");
          const bool flushed = o().forceflush();
          if (autocommitoff) c().Execute("SET @@autocommit = 1");
          EXPECT_EQ(count("orders"), 3);
          if (newrow) {
            EXPECT_FALSE(told && flushed) << "a change of a row the undo took back answered stored";
            EXPECT_NE(said().find("not stored"), std::string::npos) << said();
            EXPECT_EQ(count("orders", "OrderStatus = 5"), 0) << "the change landed in another row";
          } else {
            EXPECT_TRUE(told && flushed) << said();
            EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE OrderID = " + q(id("A"))), "5") << said();
            EXPECT_EQ(count("orders", "OrderStatus = 5"), 1) << "the change landed in another row";
          }
          if (!newrow) {
            // Read again, the change made again is stored.
            ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << said();
            ASSERT_TRUE(o().findrecord(id("A")));
            o().readrecord();
            o().orderrec.OrderStatus = 5;
            o().updaterecord();
            EXPECT_TRUE(o().pp && o().forceflush()) << said();
            EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE OrderID = " + q(id("A"))), "5")
                << "the change made after reading again is not stored";
            EXPECT_EQ(count("orders", "OrderStatus = 5"), 1);
          }
        }
      }
    }
  }
}

// The same for the jobs store and a table of the table layer: a part of the unit undone by a
// procedure that then signals an error, or by a statement prepared from the undo; after the
// prepared undo the store shows what the undo left at once; read again, it shows what the server holds, and
// the same change made again inside the unit is stored.
TEST_F(LabCrossings, AChangeMadeAgainAfterAnUndoThroughWhatAStatementRunsIsStoredInOtherStores) {
  conn.Execute("CREATE TABLE held (id VARCHAR(4) NOT NULL PRIMARY KEY, v VARCHAR(8) NOT NULL) "
               "ENGINE=InnoDB");
  const struct Store {
    const char* name;
    std::function<void(int fc)> open;
    std::function<bool()> change;  // A found, read, its value set to "u", written
    std::function<std::string()> read;  // the value of A as the store reads it
    std::function<bool()> flush;
    std::function<std::string()> server;  // the value of A on the server
    std::function<void()> reread;         // the program reads the store's rows again
  } stores[] = {
      {"the jobs store",
       [this](int fc) {
         conn.Execute("DELETE FROM jobs");
         conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData, TrackData) VALUES "
                      "(1, 'A', 'a', ''), (2, 'B', 'b', '')");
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
         if (!j.findrecord("A")) return std::string("none");
         j.readrecord();
         return j.jobsrec.JobData;
       },
       [this] { return dm->DBJobs->forceflush(); },
       [this] { return one("SELECT JobData FROM jobs WHERE OrderId = 'A'"); },
       [this] { ASSERT_GE(dm->DBJobs->runsql("select * from jobs"), 0) << dm->DBJobs->pperrmess; }},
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
       [this] {
         tmysqljartable& t = *tables.back();
         if (!t.cds->Locate("id", {"A"}, false, false) || !t.readrecord()) return false;
         if (!t.setupdatemode(true)) return false;
         t.putfield(1, "u");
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
  for (const bool lab : {false, true}) {
    tables.clear();
    as(lab);
    if (!lab)
      testsupport::runcompound(c(), "CREATE PROCEDURE undothenfail() BEGIN ROLLBACK TO SAVEPOINT s; "
                                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'out of stock'; END");
    for (const Store& st : stores) {
      for (const bool prepared : {false, true}) {
        for (const bool autocommitoff : {false, true}) {
          for (const int fc : {0, 2}) {
            SCOPED_TRACE(std::string(lab ? "lab account, " : "full account, ") + st.name +
                         (prepared ? ", EXECUTE of the prepared undo" : ", a CALL that undoes and signals") +
                         (autocommitoff ? ", autocommit off" : ", autocommit") + ", flushcount " +
                         std::to_string(fc));
            if (!c().Connected()) db->reconnect();
            st.open(fc);
            c().Execute(autocommitoff ? "SET autocommit = 0" : "START TRANSACTION");
            c().Execute("PREPARE undostep FROM 'ROLLBACK TO SAVEPOINT s'");
            c().Execute("SAVEPOINT s");
            ASSERT_TRUE(st.change()) << said();
            try {
              c().Execute(prepared ? "EXECUTE undostep" : "CALL undothenfail()");
            } catch (const std::exception&) {
            }
            ASSERT_TRUE(c().InTransaction());
            // An undo the words name is read at once; one inside a procedure at the unit's end.
            if (prepared) {
              EXPECT_EQ(st.read(), "a") << "the store shows the change the undo took";
            }
            st.reread();
            EXPECT_EQ(st.read(), "a") << "read again, the undone change is shown";
            EXPECT_TRUE(st.change()) << said();
            c().Execute("COMMIT");
            EXPECT_TRUE(st.flush()) << said();
            c().Execute("DEALLOCATE PREPARE undostep");
            if (autocommitoff) c().Execute("SET autocommit = 1");
            EXPECT_EQ(st.server(), "u") << "the change made again is not stored";
          }
        }
      }
    }
  }
  tables.clear();
}

// The new order is the first call after the program's session was lost (killed while idle,
// outside a unit or inside the program's unit), whatever the order list holds: it is stored
// whole once, or answered not stored with the reason (inside the lost unit it is never stored,
// nor later); the program's next order after it ends the lost unit is stored whole.
TEST_F(LabCrossings, ANewOrderAsTheFirstCallAfterALoss) {
  const struct {
    const char* name;
    const char* sql;
  } selections[] = {
      {"the list's own select *", "select * from orders where AccountNo = 'ACC'"},
      {"the six and three more",
       "select AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, EnteredDate, ReceivedDate, "
       "JobTray, TargetDays from orders where AccountNo = 'ACC'"},
      {"two columns", "select AccountNo, OrderID from orders where AccountNo = 'ACC'"},
  };
  int n = 0;
  for (const bool lab : {false, true}) {
    as(lab);
    for (const auto& sel : selections) {
      for (const bool inunit : {false, true}) {
        for (const int fc : {0, 2, 10}) {
          SCOPED_TRACE(std::string(lab ? "lab account, " : "full account, ") + sel.name +
                       (inunit ? ", inside the program's unit" : ", outside a unit") +
                       ", flushcount " + std::to_string(fc));
          if (!c().Connected()) db->reconnect();
          rows();
          o().flushcount = fc;
          dm->RunSQLRequest(sel.sql);
          ASSERT_TRUE(dm->RunSQLSuccess) << dm->sqlerrorlist.Text();
          if (inunit) c().Execute("START TRANSACTION");
          kill();
          const std::string ref = "K" + std::to_string(n++);
          neworder("ACC", ref, 1);
          o().orderrec.Job_Data = "R SPH -2.25";
          o().orderrec.JobTray = "T9";
          o().perrmess.clear();
          o().addrecord();
          const bool told = o().pp;
          if (!told) {
            EXPECT_FALSE(o().perrmess.empty()) << "answered not stored without a reason";
          }
          if (inunit) {
            EXPECT_FALSE(told) << "a new order inside a lost unit answered stored";
            try {
              c().Execute("ROLLBACK");
            } catch (const std::exception&) {
            }
          }
          const bool flushed = o().forceflush();
          const std::string stored =
              one("SELECT CONCAT_WS('|', COUNT(*), IFNULL(MAX(JobData), 'NULL'), "
                  "IFNULL(MAX(JobTray), 'NULL')) FROM orders WHERE OrderID = " + q(id(ref)));
          if (told && flushed && !inunit) {
            EXPECT_EQ(stored, "1|R SPH -2.25|T9") << said();
          } else if (inunit) {
            EXPECT_EQ(stored, "0|NULL|NULL");
          }
          const std::string next = "L" + std::to_string(n++);
          neworder("ACC", next, 1);
          o().orderrec.Job_Data = "R SPH -1.00";
          o().orderrec.JobTray = "T8";
          o().addrecord();
          EXPECT_TRUE(o().pp) << said();
          EXPECT_TRUE(o().forceflush()) << said();
          EXPECT_EQ(one("SELECT CONCAT_WS('|', COUNT(*), MAX(JobData), MAX(JobTray)) FROM orders "
                        "WHERE OrderID = " + q(id(next))),
                    "1|R SPH -1.00|T8")
              << said();
          EXPECT_EQ(one("SELECT COUNT(*) FROM (SELECT AutoJobnum FROM orders GROUP BY AutoJobnum "
                        "HAVING COUNT(*) > 1) twice"),
                    "0")
              << "a job number twice";
          EXPECT_GE(std::stoll(counter()), std::stoll(one("SELECT MAX(AutoJobnum) FROM orders")));
          EXPECT_EQ(dm->QZROrderds.Lastsql, sel.sql);
        }
      }
    }
  }
}

// A change and a deletion the program makes of an order it found through the order list's
// selection (RunSQLRequest, as an order list screen shows its columns, or a lookup): every
// column it changed is on the server after the flush, or the change is answered not stored with
// the reason and nothing of it is stored; a deletion removes that order from the orders alone,
// or is answered not done with the reason. The program changes the status, the tray and the
// target days.
TEST_F(LabCrossings, AChangeAndADeletionAfterEachSelectionAreStoredWholeOrRefused) {
  const std::string acc = " FROM orders WHERE AccountNo = 'ACC' ORDER BY AutoJobnum";
  const struct {
    const char* name;
    std::string sql;
  } selections[] = {
      {"the list's own select *", "select *" + acc},
      {"every column but one", "select AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, "
                               "EnteredDate, ReceivedDate, JobTray, JobData, TrackData" + acc},
      {"the six key columns", "select AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, EnteredDate" + acc},
      {"the six and three more", "select AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, "
                                 "EnteredDate, ReceivedDate, JobTray, TargetDays" + acc},
      {"two columns", "select AccountNo, OrderID" + acc},
      {"a customer row", "select * from customer order by Account"},
      {"another table of the same shape", "select * from ordcopy order by AutoJobnum"},
      {"a join", "select o.*, c.Name from orders o join customer c on c.Account = o.AccountNo "
                 "order by o.AutoJobnum"},
  };
  auto stored = [this](const std::string& table) {
    // The store reads and writes a tray in capitals.
    return one("SELECT CONCAT_WS('|', OrderStatus, UPPER(IFNULL(JobTray, 'NULL')), "
               "IFNULL(TargetDays, 'NULL')) FROM " + table + " WHERE OrderID = " + q(id("B")));
  };
  for (const bool lab : {false, true}) {
    as(lab);
    for (const auto& sel : selections) {
      for (const int fc : {0, 2}) {
        SCOPED_TRACE(std::string(lab ? "lab account, " : "full account, ") + sel.name +
                     ", flushcount " + std::to_string(fc));
        rows();
        conn.Execute("DELETE FROM customer");
        conn.Execute("INSERT INTO customer (Account, Name) VALUES ('ACC', 'First'), ('BCC', "
                     "'Second'), ('CCC', 'Third')");
        conn.Execute("CREATE TABLE IF NOT EXISTS ordcopy LIKE orders");
        conn.Execute("DELETE FROM ordcopy");
        conn.Execute("INSERT INTO ordcopy SELECT * FROM orders");
        const std::string before = stored("orders");
        o().flushcount = fc;
        dm->RunSQLRequest(sel.sql);
        ASSERT_TRUE(dm->RunSQLSuccess) << dm->sqlerrorlist.Text();
        dm->cdsVantorra.SetRecNo(2);
        o().readrecord();
        o().perrmess.clear();
        o().orderrec.OrderStatus = 5;
        o().orderrec.JobTray = "T9";
        o().orderrec.TargetDays = 7;
        o().updaterecord();
        const bool told = o().pp;
        const bool flushed = o().forceflush();
        if (told && flushed) {
          EXPECT_EQ(stored("orders"), "5|T9|7") << "answered stored; " << said();
        } else {
          EXPECT_FALSE(o().perrmess.empty()) << "answered not stored without a reason";
          EXPECT_EQ(stored("orders"), before) << "a part of a change answered not stored is stored";
        }
        EXPECT_EQ(stored("ordcopy"), "1|B|NULL") << "a change went into another table";
        // A change of the status alone leaves what the list does not hold as it is.
        rows();
        dm->RunSQLRequest(sel.sql);
        dm->cdsVantorra.SetRecNo(2);
        o().readrecord();
        o().orderrec.OrderStatus = 6;
        o().updaterecord();
        if (o().pp && o().forceflush()) {
          EXPECT_EQ(stored("orders"), "6|B|NULL") << said();
        }
        // A deletion of the third row.
        dm->cdsVantorra.SetRecNo(3);
        o().readrecord();
        o().perrmess.clear();
        o().deleterecord();
        const bool deleted = o().pp && o().forceflush();
        if (deleted) {
          EXPECT_EQ(count("orders", "OrderID = " + q(id("C"))), 0) << said();
          EXPECT_EQ(count("orders"), 2);
        } else {
          EXPECT_FALSE(o().perrmess.empty()) << "answered not deleted without a reason";
          EXPECT_EQ(count("orders"), 3);
        }
        EXPECT_EQ(count("ordcopy"), 3) << "a deletion in another table";
        EXPECT_EQ(count("customer"), 3) << "a deletion in another table";
      }
    }
  }
}

}  // namespace labcrossings
