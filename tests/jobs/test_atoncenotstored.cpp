// A change a store was asked to write at once (flushcount 0, nothing else held) that is answered
// not stored is never written later: the order, jobs, tray and trace stores each change row A and
// are answered not stored, as a lab meets it: the line down (the server out of reach), A held by
// another workstation (a lock wait), the write not run (a procedure left a unit open), and its COMMIT
// cut before the server with the server away after (answered not known whether stored). Then the
// line or the lock is back (the program ends the procedure's unit) and the store is flushed, or
// another row is changed and written: A's change is not on the server. Made again by the program,
// it is stored. The full account, and one with only SELECT, INSERT, UPDATE, DELETE, EXECUTE.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "jobs/qzrtray.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/rawsql.h"

namespace atoncenotstored {

// One store as the table drives it: its rows A and B on the server and its list read; a change of
// a row's value written at once, and its answer; a flush; the row's value on the server.
struct Store {
  const char* name;
  std::function<void()> open;
  std::function<bool(const std::string& key, const std::string& value)> change;
  std::function<bool()> flush;
  std::function<std::string(const std::string& key)> server;
  const char* hold;  // a second workstation's lock on A
};

class AtOnceNotStored : public orderstoretest::OrderStoreFaults {
 protected:
  void SetUp() override {
    OrderStoreFaults::SetUp();
    conn.Execute("CREATE TABLE proclog (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
    testsupport::runcompound(conn, "CREATE PROCEDURE labopen() BEGIN START TRANSACTION; "
                                   "INSERT INTO proclog VALUES (); END");
  }
  std::string id(const std::string& key) { return upperfixedid("ACC", key); }

  std::vector<Store> stores() {
    return {
        {"the order store",
         [this] {
           conn.Execute("DELETE FROM orders");
           addrow(1, "ACC", "A", 1, "250101120000");
           addrow(2, "ACC", "B", 1, "250101120000");
           o().flushcount = 0;
           ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << o().perrmess;
         },
         [this](const std::string& key, const std::string& value) {
           if (!o().findrecord(id(key))) return false;
           o().readrecord();
           o().orderrec.JobTray = value;
           o().updaterecord();
           return o().pp;
         },
         [this] { return o().flush(); },
         [this](const std::string& key) {
           return one("SELECT JobTray FROM orders WHERE OrderID = " + q(id(key)));
         },
         "SELECT * FROM orders WHERE AutoJobnum = 1 FOR UPDATE"},
        {"the jobs store",
         [this] {
           conn.Execute("DELETE FROM jobs");
           conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData, TrackData) VALUES "
                        "(1, 'A', 'a', ''), (2, 'B', 'b', '')");
           dm->DBJobs->flushcount = 0;
           ASSERT_GE(dm->DBJobs->runsql("select * from jobs"), 0) << dm->DBJobs->pperrmess;
         },
         [this](const std::string& key, const std::string& value) {
           TDBJobs& j = *dm->DBJobs;
           if (!j.findrecord(key)) return false;
           j.readrecord();
           j.jobsrec.JobData = value;
           j.updaterecord();
           return j.pp;
         },
         [this] { return dm->DBJobs->flush(); },
         [this](const std::string& key) { return one("SELECT JobData FROM jobs WHERE OrderId = " + q(key)); },
         "SELECT * FROM jobs WHERE OrderId = 'A' FOR UPDATE"},
        {"the tray store",
         [this] {
           conn.Execute("DELETE FROM tray");
           conn.Execute("INSERT INTO tray (TrayId, orderid) VALUES ('A', 'a'), ('B', 'b')");
           dm->DBTray->flushcount = 0;
           ASSERT_TRUE(dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray`").empty());
         },
         [this](const std::string& key, const std::string& value) {
           TDBTray& t = *dm->DBTray;
           t.findexactrecord(key);
           t.readrecord();
           if (!t.pp || t.trayrec.TrayID != key) return false;
           t.trayrec.OrderId = value;
           StringList errors;
           t.updaterecord(errors);
           return t.pp;
         },
         [this] { return dm->DBTray->flush(); },
         [this](const std::string& key) { return one("SELECT orderid FROM tray WHERE TrayId = " + q(key)); },
         "SELECT * FROM tray WHERE TrayId = 'A' FOR UPDATE"},
        {"the trace store",
         [this] {
           conn.Execute("DELETE FROM trace");
           conn.Execute("INSERT INTO trace (OrderId, Jobnum, Updated, Tracedata) VALUES "
                        "('A', 1, '250101', 'a'), ('B', 2, '250101', 'b')");
           TDBTrace& t = *dm->DBTrace;
           t.flushcount = 0;
           t.clearerror();
           ASSERT_GE(t.readtraces(0, 999999, 0), 0) << said();
         },
         [this](const std::string& key, const std::string& value) {
           TDBTrace& t = *dm->DBTrace;
           if (!t.findexactrecord(key)) return false;
           t.readrecord();
           t.tracerec.Tracedata = value;
           t.updaterecord();
           return t.pp;
         },
         [this] { return dm->DBTrace->flush(); },
         [this](const std::string& key) { return one("SELECT Tracedata FROM trace WHERE OrderId = " + q(key)); },
         "SELECT * FROM trace WHERE OrderId = 'A' FOR UPDATE"},
    };
  }

  void cross(std::size_t si);
};

enum class Way { Down, Lock, NotRun, CommitLost };

void AtOnceNotStored::cross(std::size_t si) {
  const struct {
    Way way;
    const char* name;
  } ways[] = {{Way::Down, "the server out of reach"}, {Way::Lock, "a lock wait"}, {Way::NotRun, "not run after a procedure left a unit open"},
                {Way::CommitLost, "its COMMIT cut before the server and the server away (not known)"}};
  int n = 0;
  for (const bool lab : {false, true}) {
    const auto [user, password] = useaccount(lab ? dbtest::LabAccountRights : nullptr);
    usedatabase(viaproxy(user, password));
    const Store s = stores()[si];
    for (const auto& w : ways) {
      // Then the store flushed, or another row changed and written (each way meets both).
      const bool other = ++n % 2 == 0;
      SCOPED_TRACE(std::string(s.name) + ", " + w.name + (lab ? ", a lab account" : ", the full account") +
                   (other ? ", then another row changed" : ", then the store flushed"));
      if (!c().Connected()) db->reconnect();
      s.open();
      if (HasFatalFailure()) return;
      clearlogs();
      switch (w.way) {
        case Way::Down:
          // The program's read meets the line down: the session is gone, and the change meets a
          // server it cannot reach (a statement cut while it ran is not known whether stored,
          // which the store settles at its next write).
          proxy->Down();
          EXPECT_THROW(c().Execute("SELECT 1"), platform::SqlError);
          break;
        case Way::Lock:
          c().Execute("SET SESSION innodb_lock_wait_timeout = 1");
          second().Execute("START TRANSACTION");
          (void)second().Query(s.hold);
          break;
        case Way::NotRun:
          c().Execute("CALL labopen()");
          break;
        case Way::CommitLost:
          proxy->Arm(sqltest::CutProxy::Cut::BeforeCommit);
          proxy->AwayAfterCut(60000);
          break;
      }
      EXPECT_FALSE(s.change("A", "X")) << "answered stored";
      EXPECT_FALSE(said().empty()) << "not stored without a reason";
      switch (w.way) {
        case Way::Down:
        case Way::CommitLost:
          proxy->Up();
          break;
        case Way::Lock:
          second().Execute("ROLLBACK");
          break;
        case Way::NotRun:
          c().Execute("ROLLBACK");
          break;
      }
      clearlogs();
      if (other) {
        EXPECT_TRUE(s.change("B", "Y")) << said();
        EXPECT_EQ(s.server("B"), "Y");
      } else {
        EXPECT_TRUE(s.flush()) << said();
      }
      EXPECT_NE(s.server("A"), "X") << "a change answered not stored was written later";
      // Made again by the program, it is stored.
      EXPECT_TRUE(s.change("A", "X")) << said();
      EXPECT_EQ(s.server("A"), "X");
    }
  }
}

TEST_F(AtOnceNotStored, TheOrderStoreNeverWritesItLater) { cross(0); }
TEST_F(AtOnceNotStored, TheJobsStoreNeverWritesItLater) { cross(1); }
TEST_F(AtOnceNotStored, TheTrayStoreNeverWritesItLater) { cross(2); }
TEST_F(AtOnceNotStored, TheTraceStoreNeverWritesItLater) { cross(3); }

}  // namespace atoncenotstored
