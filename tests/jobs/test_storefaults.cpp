// The jobs and order stores under the faults a lab meets on a bad day, each made for real on the
// private server: a relay that cuts before a chosen request or loses a COMMIT's answer, the
// server away for a moment after the cut, a job row held by a second workstation, a deadlock
// forced from a second connection, an idle session killed and a session killed at the write.
// Every change is stored once, or kept pending with the flush false until it is; an order is
// stored once under one job number and the next one goes in. Whatever ends a caller's
// transaction (a COMMIT or ROLLBACK inside a procedure, an EXECUTE IMMEDIATE, a prepared one,
// one in a batch, a COMMIT whose answer was lost), the store holds what the server holds once
// it looks again, and nothing of a transaction that did not commit is written later.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/sessionhook.h"
#include "db/writeunit.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "jobs/qzrtray.h"
#include "platform/scopedprovider.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/platform/sql/cutproxy.h"
#include "tests/support/lockcrossing.h"
#include "tests/support/rawsql.h"
#include "tests/support/endsession.h"

using orderstoretest::OrderStoreTest;
using sqltest::CutProxy;

namespace {

// Waits (in real time) until the relay lets the client through again.
template <class F>
bool untiltrue(F f) {
  for (int i = 0; i < 100; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// One fault of a table of cases: arranged before the write, with hooks into the attempt.
struct Fault {
  const char* name;
  std::function<void()> arrange;
  bool known = true;  // false: the outcome cannot be known until the server is back
};

// ---- The jobs store --------------------------------------------------------------------------

class JobsStoreFaults : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    auto s = sqltest::serverstate();
    proxy = std::make_unique<CutProxy>(static_cast<unsigned>(std::stoul(s["port"])));
    pdb = std::make_unique<tMysqlJardatabase>(dbname);
    pdb->configure(dbname, s["user"], s["password"], platform::SqlLoopbackHost,
                   static_cast<int>(proxy->Port()));
    pdb->open();
  }
  void TearDown() override {
    jobs.reset();
    jobscds.Close();
    holder.reset();
    pdb.reset();
    proxy.reset();
    dbtest::DbTest::TearDown();
  }
  platform::SqlConnection& c() { return *pdb->connectioninuse(); }

  // Two job rows on the server; both changed and a third added, waiting in the store.
  TDBJobs& pending() {
    jobs.reset();
    jobscds.Close();
    conn.Execute("DELETE FROM jobs");
    // Each case starts on a live session, whatever the case before left.
    (void)untiltrue([&] {
      if (c().Connected()) return true;
      try {
        pdb->reconnect();
      } catch (const std::exception&) {
      }
      return c().Connected();
    });
    for (const char* id : {"A", "B"})
      conn.Execute(std::string("INSERT INTO jobs (AutoJobnum, OrderId, JobData) VALUES (") +
                   (id[0] == 'A' ? "1" : "2") + ", '" + id + "', 'old')");
    query = std::make_unique<QZRQuery>(&c());
    jobsds.ASQL = query.get();
    jobscds.SetConnection(&c());
    jobsds.setsql("select * from jobs");
    EXPECT_TRUE(jobsds.opencds(jobscds)) << jobsds.opencdserror;
    jobs = std::make_unique<TDBJobs>();
    jobs->setclientdataset(jobscds, jobsds);
    jobs->flushcount = 5;
    for (const char* id : {"A", "B"}) {
      EXPECT_TRUE(jobs->readloadedjobdata(id));
      jobs->jobsrec.JobData = "new";
      jobs->updaterecord();
    }
    jobs->cleardbjobs();
    jobs->jobsrec.OrderId = "C";
    jobs->jobsrec.JobData = "new";
    jobs->addrecord(3);
    EXPECT_EQ(jobscds.ChangeCount(), 3);
    jobs->flushcount = 0;
    return *jobs;
  }
  void expectstoredonce() {
    EXPECT_EQ(count("jobs"), 3);
    EXPECT_EQ(count("jobs", "JobData = 'new'"), 3);
    EXPECT_EQ(count("jobs", "OrderId = 'C'"), 1);
    EXPECT_EQ(jobscds.ChangeCount(), 0);
  }
  platform::SqlConnection& second() {
    if (!holder) {
      holder = std::make_unique<platform::SqlConnection>();
      holder->Connect(sqltest::serverparams(true));
      holder->SelectDatabase(dbname);
    }
    return *holder;
  }
  // From the account the store uses (over TCP): the socket's account may not end its sessions.
  void killsession() {
    platform::SqlConnection killer;
    killer.Connect(otherparams(true));
    testsupport::endsession(killer, c().ThreadId());
  }

  std::unique_ptr<CutProxy> proxy;
  std::unique_ptr<tMysqlJardatabase> pdb;
  std::unique_ptr<platform::SqlConnection> holder;
  std::unique_ptr<QZRQuery> query;
  QZRDatasetdefn jobsds;
  platform::SqlDataSet jobscds;
  std::unique_ptr<TDBJobs> jobs;
};

TEST_F(JobsStoreFaults, NoPendingJobChangeIsDroppedOnAPassingFault) {
  int writes = 0;
  std::function<void(int)> atwrite;  // called before each change the apply writes
  std::function<void()> beforeredo;  // called at the pause before a redo
  platform::scopedprovider<jarsleepfunction> pause{jarsleeperslot(), [&](int) {
                                                     if (beforeredo) beforeredo();
                                                   }};
  std::thread crossing;
  const Fault faults[] = {
      {"good day", [] {}},
      {"cut before the COMMIT", [&] { proxy->Arm(CutProxy::Cut::BeforeCommit); }},
      {"the COMMIT's answer lost", [&] { proxy->Arm(CutProxy::Cut::AfterCommit); }},
      {"the COMMIT's answer lost and the server away",
       [&] {
         proxy->Arm(CutProxy::Cut::AfterCommit);
         proxy->AwayAfterCut(1500);
       },
       false},
      {"cut before the apply's second request",
       [&] { proxy->ArmRequest(CutProxy::Cut::BeforeCommit, 2); }},
      {"the session killed while idle", [&] { killsession(); }},
      {"the session killed at the write",
       [&] {
         atwrite = [&](int n) {
           if (n == 2) killsession();
         };
       }},
      {"a job row held by another workstation",
       [&] {
         c().Execute("SET SESSION innodb_lock_wait_timeout = 1");
         second().Execute("START TRANSACTION");
         (void)second().Query("SELECT * FROM jobs WHERE OrderId = 'B' FOR UPDATE");
         beforeredo = [&] {
           if (second().InTransaction()) second().Execute("COMMIT");
         };
       }},
      {"a deadlock with another workstation",
       [&] {
         // The other has written more, so the server picks the store's apply as its victim.
         second().Execute("START TRANSACTION");
         for (int i = 0; i < 50; ++i)
           second().Execute("INSERT INTO jobs (AutoJobnum, OrderId) VALUES (" +
                            std::to_string(100 + i) + ", 'O" + std::to_string(i) + "')");
         second().Execute("UPDATE jobs SET TrackData = 'other' WHERE OrderId = 'B'");
         atwrite = [&](int n) {
           if (n != 2) return;
           // The apply holds row A; the other asks for it and waits, then the apply asks for B.
           std::atomic<bool> started{false};
           crossing = std::thread([&] {
             started = true;
             second().Execute("UPDATE jobs SET TrackData = 'other' WHERE OrderId = 'A'");
             second().Execute("COMMIT");
           });
           while (!started) std::this_thread::yield();
           std::this_thread::sleep_for(std::chrono::milliseconds(300));
         };
       }},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    TDBJobs& j = pending();
    writes = 0;
    atwrite = nullptr;
    beforeredo = nullptr;
    jobscds.BeforeUpdateRecord = [&](platform::SqlDataSet&, platform::SqlUpdateKind, bool&) {
      if (atwrite) atwrite(++writes);
    };
    f.arrange();
    const bool first = j.flush();
    if (crossing.joinable()) crossing.join();
    atwrite = nullptr;
    if (!f.known) {
      // Said, and every change kept with what settles it: never a flush true with nothing
      // written, never a change written twice.
      EXPECT_FALSE(first);
      EXPECT_NE(j.pperrmess.find(db::WriteNotKnown), std::string::npos) << j.pperrmess;
      EXPECT_EQ(jobscds.ChangeCount(), 3);
      EXPECT_TRUE(untiltrue([&] { return j.flush(); })) << j.pperrmess;
    } else {
      EXPECT_TRUE(first) << j.pperrmess;
    }
    if (holder && holder->InTransaction()) holder->Execute("ROLLBACK");
    conn.Execute("DELETE FROM jobs WHERE OrderId LIKE 'O%'");
    expectstoredonce();
    EXPECT_TRUE(c().Connected());
    EXPECT_FALSE(c().InTransaction());
  }
}

// A row held for good: the flush fails with the number and keeps every change; it is false
// again while the row is held, and writes everything once it is free.
TEST_F(JobsStoreFaults, FlushIsFalseWhileAnythingIsPending) {
  TDBJobs& j = pending();
  c().Execute("SET SESSION innodb_lock_wait_timeout = 1");
  second().Execute("START TRANSACTION");
  (void)second().Query("SELECT * FROM jobs WHERE OrderId = 'A' FOR UPDATE");
  EXPECT_FALSE(j.flush());
  EXPECT_NE(j.pperrmess.find("1205"), std::string::npos) << j.pperrmess;
  EXPECT_EQ(jobscds.ChangeCount(), 3);
  j.flushcount = 5;  // waiting changes that failed are applied whatever the count
  EXPECT_FALSE(j.flush());
  EXPECT_EQ(jobscds.ChangeCount(), 3);
  EXPECT_EQ(count("jobs", "JobData = 'new'"), 0);
  second().Execute("COMMIT");
  EXPECT_TRUE(j.flush()) << j.pperrmess;
  expectstoredonce();
}

// Inside a caller's transaction (START, an INSERT of the caller's, then the store's changes):
// what the store held from before is written as its START goes out, in a unit of its own, and
// inside the transaction nothing is held. A deadlock at a change ends the caller's transaction
// for the client too (the change is cancelled, the next one and the caller's COMMIT are
// refused, nothing autocommitted); a row held at the third change fails that change alone, with
// the reason, while the two written before stay in the caller's transaction, which commits them.
TEST_F(JobsStoreFaults, FlushInsideACallersTransaction) {
  {
    SCOPED_TRACE("deadlock");
    TDBJobs& j = pending();
    c().Execute("START TRANSACTION");
    expectstoredonce();
    c().Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData) VALUES (9, 'Z', 'caller')");
    c().Execute("UPDATE jobs SET TrackData = 'caller' WHERE OrderId = 'A'");
    conn.Execute("CREATE TABLE scratch (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
    testsupport::LockCrossing x(second(), "INSERT INTO scratch VALUES (NULL)");
    x.holdfirst("UPDATE jobs SET TrackData = 'other' WHERE OrderId = 'C'");
    x.wait("UPDATE jobs SET TrackData = 'other' WHERE OrderId = 'A'");
    EXPECT_TRUE(j.readloadedjobdata("C"));
    j.jobsrec.JobData = "newer";
    j.updaterecord();
    x.finish();
    EXPECT_FALSE(j.pp);
    EXPECT_NE(j.pperrmess.find("1213"), std::string::npos) << j.pperrmess;
    EXPECT_TRUE(c().TransactionLost());
    EXPECT_EQ(jobscds.ChangeCount(), 0);
    // The caller's unit goes on: refused, never autocommitted.
    j.cleardbjobs();
    j.jobsrec.OrderId = "D";
    j.addrecord(4);
    EXPECT_FALSE(j.pp);
    EXPECT_EQ(jobscds.ChangeCount(), 0);
    EXPECT_THROW(c().Execute("COMMIT"), platform::SqlError);
    EXPECT_TRUE(j.flush()) << j.pperrmess;
    EXPECT_EQ(count("jobs", "OrderId IN ('Z', 'D')"), 0);
    expectstoredonce();
  }
  {
    SCOPED_TRACE("lock wait at the third change");
    TDBJobs& j = pending();
    jobscds.CancelUpdates();
    c().Execute("SET SESSION innodb_lock_wait_timeout = 1");
    second().Execute("START TRANSACTION");
    (void)second().Query("SELECT * FROM jobs WHERE OrderId = 'B' FOR UPDATE");
    c().Execute("START TRANSACTION");
    c().Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData) VALUES (9, 'Z', 'caller')");
    j.flushcount = 5;
    for (const char* id : {"C", "D"}) {
      j.cleardbjobs();
      j.jobsrec.OrderId = id;
      j.jobsrec.JobData = "new";
      j.addrecord(id[0] == 'C' ? 3 : 4);
      EXPECT_TRUE(j.pp) << j.pperrmess;
    }
    EXPECT_EQ(jobscds.ChangeCount(), 0);
    EXPECT_EQ(c().Query("SELECT COUNT(*) FROM jobs WHERE OrderId IN ('C', 'D')").Text(0, 0), "2");
    EXPECT_TRUE(j.readloadedjobdata("B"));
    j.jobsrec.JobData = "new";
    j.updaterecord();
    EXPECT_FALSE(j.pp);
    EXPECT_NE(j.pperrmess.find("1205"), std::string::npos) << j.pperrmess;
    EXPECT_EQ(jobscds.ChangeCount(), 0);
    ASSERT_TRUE(c().InTransaction());
    second().Execute("COMMIT");
    EXPECT_TRUE(j.flush()) << j.pperrmess;
    c().Execute("COMMIT");
    j.flushcount = 0;
    EXPECT_EQ(count("jobs", "OrderId = 'C'"), 1);
    EXPECT_EQ(count("jobs", "OrderId = 'D'"), 1);
    EXPECT_EQ(count("jobs", "OrderId = 'B' AND JobData = 'new'"), 0);
    EXPECT_EQ(count("jobs", "OrderId = 'Z'"), 1);
  }
}

// ---- The order store -------------------------------------------------------------------------

using orderstoretest::OrderStoreFaults;

TEST_F(OrderStoreFaults, AnOrderIsStoredOnceUnderOneNumberAndTheNextGoesIn) {
  std::function<void()> atwrite;
  std::function<void()> beforeredo;
  platform::scopedprovider<jarsleepfunction> pause{jarsleeperslot(), [&](int) {
                                                     if (beforeredo) beforeredo();
                                                   }};
  const Fault faults[] = {
      {"good day", [] {}},
      {"cut before the COMMIT", [&] { proxy->Arm(CutProxy::Cut::BeforeCommit); }},
      {"the COMMIT's answer lost", [&] { proxy->Arm(CutProxy::Cut::AfterCommit); }},
      {"the COMMIT's answer lost and the server away",
       [&] {
         proxy->Arm(CutProxy::Cut::AfterCommit);
         proxy->AwayAfterCut(1500);
       },
       false},
      {"cut before the counter's step", [&] { proxy->ArmRequest(CutProxy::Cut::BeforeCommit, 2); }},
      {"the counter step's answer lost",
       [&] { proxy->ArmRequest(CutProxy::Cut::AfterCommit, 2); }},
      {"the session killed while idle", [&] { killsession(); }},
      {"the session killed at the write",
       [&] {
         atwrite = [&] {
           atwrite = nullptr;
           killsession();
         };
       }},
      {"the counter row held by another workstation",
       [&] {
         c().Execute("SET SESSION innodb_lock_wait_timeout = 1");
         second().Execute("START TRANSACTION");
         (void)second().Query("SELECT * FROM settings WHERE IDField = 'NextNum' FOR UPDATE");
         beforeredo = [&] {
           if (second().InTransaction()) second().Execute("COMMIT");
         };
       }},
  };
  o().flushcount = 0;
  int n = 0;
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    ++n;
    setcounter("100");
    conn.Execute("DELETE FROM orders");
    o().runsql("select * from orders");  // the store holds what the server holds
    atwrite = nullptr;
    beforeredo = nullptr;
    dm->cdsVantorra.BeforeUpdateRecord = [&](platform::SqlDataSet&, platform::SqlUpdateKind, bool&) {
      if (atwrite) atwrite();
    };
    neworder("F" + std::to_string(n), "FIRST");
    const std::string id = o().orderrec.OrderId;
    f.arrange();
    o().loglist.Clear();
    dm->sqlerrorlist.Clear();
    o().addrecord();
    if (!f.known) {
      EXPECT_FALSE(o().pp);
      EXPECT_NE(o().perrmess.find(db::WriteNotKnown), std::string::npos) << o().perrmess;
      // The next flush settles it once the server answers.
      EXPECT_TRUE(untiltrue([&] { return o().flush(); })) << o().perrmess;
      EXPECT_TRUE(logged("is stored; the answer to its COMMIT was lost"));
    } else {
      EXPECT_TRUE(o().pp) << o().perrmess;
      EXPECT_EQ(o().orderrec.AutoJobnum, 101) << o().loglist.Text() << dm->sqlerrorlist.Text();
    }
    EXPECT_EQ(count("orders", "OrderID = " + q(id)), 1);
    EXPECT_EQ(one("SELECT AutoJobnum FROM orders WHERE OrderID = " + q(id)), "101");
    EXPECT_TRUE(c().Connected());
    EXPECT_FALSE(c().InTransaction());
    if (holder && holder->InTransaction()) holder->Execute("ROLLBACK");
    // The next order on the same store goes in under the next number.
    neworder("F" + std::to_string(n), "NEXT");
    o().addrecord();
    EXPECT_TRUE(o().pp) << o().perrmess;
    EXPECT_EQ(count("orders"), 2);
    EXPECT_EQ(one("SELECT COUNT(DISTINCT AutoJobnum) FROM orders"), "2");
    EXPECT_EQ(counter(), "102");
  }
}

// An order inside a caller's transaction, the deadlock at its counter step: not stored, and
// the caller's transaction is gone for the client too: the next order is refused (never
// autocommitted under a number of its own), the caller's COMMIT fails, its INSERT is not
// stored; after the caller's ROLLBACK the next order goes in under the next number.
TEST_F(OrderStoreFaults, AnOrderInsideACallersTransactionThatTheServerUndid) {
  o().flushcount = 0;
  setcounter("100");
  conn.Execute("INSERT INTO settings (IDField, Setting) VALUES ('HOLDME', '0')");
  conn.Execute("CREATE TABLE scratch (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
  c().Execute("START TRANSACTION");
  c().Execute("INSERT INTO settings (IDField, Setting) VALUES ('CALLER', '1')");
  c().Execute("UPDATE settings SET Setting = 'caller' WHERE IDField = 'HOLDME'");
  {
    testsupport::LockCrossing x(second(), "INSERT INTO scratch VALUES (NULL)");
    x.holdfirst("SELECT * FROM settings WHERE IDField = 'NextNum' FOR UPDATE");
    x.wait("UPDATE settings SET Setting = 'other' WHERE IDField = 'HOLDME'");
    neworder("D1", "FIRST");
    o().addrecord();
    x.finish();
    EXPECT_FALSE(o().pp);
  }
  EXPECT_TRUE(c().TransactionLost());
  neworder("D1", "SECOND");
  o().addrecord();
  EXPECT_FALSE(o().pp);
  EXPECT_THROW(c().Execute("COMMIT"), platform::SqlError);
  EXPECT_EQ(count("orders"), 0);
  EXPECT_EQ(count("settings", "IDField = 'CALLER'"), 0);
  EXPECT_EQ(counter(), "100");
  neworder("D1", "THIRD");
  o().addrecord();
  EXPECT_TRUE(o().pp) << o().perrmess;
  EXPECT_EQ(count("orders"), 1);
  EXPECT_EQ(counter(), "101");
}

// An order the server refuses (a trigger's SIGNAL on its row), once or for good, inside a
// caller's transaction and outside one (flushcount 0): the insert answers "not stored" naming
// the order, leaves nothing pending and nothing of itself on the server (its counter step
// undone with it); the next order goes in under the next number and answers true, the refused
// one never stored with it, neither then nor at a later flush; the caller's transaction stands
// and its COMMIT stores the caller's row.
TEST_F(OrderStoreFaults, ARefusedOrderIsCancelledOnceAndNamed) {
  conn.Execute("CREATE TABLE refusing (OrderID VARCHAR(60) NOT NULL PRIMARY KEY) ENGINE=InnoDB");
  conn.Execute("CREATE TABLE callers (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
               " tag VARCHAR(20)) ENGINE=InnoDB");
  testsupport::runcompound(
      conn, "CREATE TRIGGER refuseorder BEFORE INSERT ON orders FOR EACH ROW "
            "IF (SELECT COUNT(*) FROM refusing WHERE OrderID = NEW.OrderID) > 0 THEN "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'order refused'; END IF");
  const struct Case {
    const char* name;
    bool callers;
    bool once;  // the server takes the same order again after the first refusal
  } cases[] = {
      {"refused for good", false, false},
      {"refused once", false, true},
      {"refused for good, caller's transaction", true, false},
      {"refused once, caller's transaction", true, true},
  };
  o().flushcount = 0;
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string account = "R" + std::to_string(++n);
    setcounter("100");
    conn.Execute("DELETE FROM orders");
    conn.Execute("DELETE FROM refusing");
    o().runsql("select * from orders");
    neworder(account, "FIRST");
    const std::string first = o().orderrec.OrderId;
    conn.Execute("INSERT INTO refusing VALUES (" + q(first) + ")");
    if (k.callers) {
      c().Execute("START TRANSACTION");
      c().Execute("INSERT INTO callers (tag) VALUES ('" + account + "')");
    }
    o().addrecord();
    EXPECT_FALSE(o().pp);
    EXPECT_NE(o().perrmess.find("Not stored: " + platform::trimmed(first)), std::string::npos)
        << o().perrmess;
    EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0);
    EXPECT_EQ(c().InTransaction(), k.callers);
    EXPECT_FALSE(c().TransactionLost());
    // (The caller's own statement: its transaction holds the rows its trigger read.)
    if (k.once) c().Execute("DELETE FROM refusing");
    neworder(account, "SECOND");
    const std::string second = o().orderrec.OrderId;
    o().addrecord();
    EXPECT_TRUE(o().pp) << o().perrmess;
    EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0);
    if (k.callers) {
      ASSERT_TRUE(c().InTransaction());
      c().Execute("COMMIT");
      EXPECT_EQ(count("callers", "tag = '" + account + "'"), 1);
    }
    EXPECT_FALSE(c().InTransaction());
    EXPECT_TRUE(o().flush()) << o().perrmess;
    EXPECT_EQ(count("orders", "OrderID = " + q(first)), 0);
    EXPECT_EQ(one("SELECT AutoJobnum FROM orders WHERE OrderID = " + q(second)), "101");
    EXPECT_EQ(count("orders"), 1);
    EXPECT_EQ(counter(), "101");
  }
}

// The flushes of the order, jobs, tray and trace stores (changes waiting in the cache, applied
// later) inside a caller's transaction, where nothing is held.
class StoreFlushInCallersTransaction : public OrderStoreFaults {
 protected:
  struct Store {
    const char* name;
    const char* table;
    const char* key;    // the key column
    const char* field;  // the column changed
    platform::SqlDataSet* ds;
    std::function<bool()> flush;
    std::function<std::string()> error;
  };
  std::vector<Store> stores() {
    return {
        {"orders", "orders", "OrderID", "JobTray", &dm->cdsVantorra, [this] { return o().flush(); },
         [this] { return o().perrmess; }},
        {"jobs", "jobs", "OrderId", "JobData", &dm->cdsJobs, [this] { return dm->DBJobs->flush(); },
         [this] { return dm->DBJobs->pperrmess; }},
        {"trays", "tray", "TrayId", "OrderId", &dm->cdsTray, [this] { return dm->DBTray->flush(); },
         [this] { return last(dm->DBTray->loglist); }},
        {"traces", "trace", "OrderId", "Tracedata", &dm->cdsTrace,
         [this] { return dm->DBTrace->flush(); },
         [this] { return dm->DBTrace->loglist ? last(*dm->DBTrace->loglist) : std::string(); }},
    };
  }
  static std::string last(const StringList& l) { return l.Count() > 0 ? l[l.Count() - 1] : ""; }
  // Rows A and B of the store's table on the server, read into its cache, nothing pending.
  void rows(const Store& s) {
    conn.Execute(std::string("DELETE FROM ") + s.table);
    if (std::string(s.table) == "orders") {
      addrow(1, "A", "A", 0, "250101120000", "", "old");
      addrow(2, "B", "B", 0, "250101120000", "", "old");
      o().runsql("select * from orders");
    } else if (std::string(s.table) == "jobs") {
      conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData) VALUES (1, " + q(id(s, "A")) +
                   ", 'old'), (2, " + q(id(s, "B")) + ", 'old')");
      dm->QZRJobsds.setsql("select * from jobs");
      ASSERT_TRUE(dm->QZRJobsds.opencds(dm->cdsJobs)) << dm->QZRJobsds.opencdserror;
    } else if (std::string(s.table) == "tray") {
      conn.Execute("INSERT INTO tray (TrayId, OrderId) VALUES ('A', 'old'), ('B', 'old')");
      dm->QZRTrayds.setsql("select * from tray");
      ASSERT_TRUE(dm->QZRTrayds.opencds(dm->cdsTray)) << dm->QZRTrayds.opencdserror;
    } else {
      conn.Execute("INSERT INTO trace (OrderId, Jobnum, Updated, Tracedata) VALUES "
                   "('A', 1, '250101', 'old'), ('B', 2, '250101', 'old')");
      dm->QZRTraceds.setsql("select * from trace");
      ASSERT_TRUE(dm->QZRTraceds.opencds(dm->cdsTrace)) << dm->QZRTraceds.opencdserror;
    }
    ASSERT_EQ(s.ds->ChangeCount(), 0);
  }
  std::string id(const Store& s, const std::string& row) {
    return std::string(s.table) == "orders" ? upperfixedid(row, row) : row;
  }
  // The row's field changed in the cache (pending until a flush).
  void change(const Store& s, const std::string& row, const std::string& value) {
    platform::SqlDataSet& ds = *s.ds;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      if (platform::trimmed(ds.AsText(s.key)) != platform::trimmed(id(s, row))) continue;
      ds.Edit();
      ds.SetText(s.field, value);
      ds.Post();
      return;
    }
    ADD_FAILURE() << "no row " << row << " in " << s.name;
  }
  std::string stored(const Store& s, const std::string& row) {
    return one(std::string("SELECT ") + s.field + " FROM " + s.table + " WHERE " + s.key + " = " +
               q(id(s, row)));
  }
};

// A change of the order, jobs, tray or trace store that meets a row held inside a caller's
// transaction is not held there: the flush answers false with the reason and cancels it, so
// whatever ends the transaction (ROLLBACK, COMMIT, the server undoing it) no later flush
// writes it, and the store's next change goes in as ever.
TEST_F(StoreFlushInCallersTransaction, AChangeNotWrittenIntoTheCallersTransactionIsCancelled) {
  conn.Execute("CREATE TABLE callers (n INT NOT NULL PRIMARY KEY, tag VARCHAR(20)) ENGINE=InnoDB");
  conn.Execute("CREATE TABLE scratch (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
  enum class Ending { rollback, commit, undone };
  const struct {
    const char* name;
    Ending ending;
  } endings[] = {{"ROLLBACK", Ending::rollback},
                 {"COMMIT", Ending::commit},
                 {"undone by the server", Ending::undone}};
  for (const Store& s : stores()) {
    for (const auto& e : endings) {
      SCOPED_TRACE(std::string(s.name) + ", " + e.name);
      rows(s);
      conn.Execute("DELETE FROM callers");
      conn.Execute("INSERT INTO callers VALUES (1, 'one'), (2, 'two')");
      platform::SqlConnection& sc = *s.ds->Connection();
      sc.Execute("SET SESSION innodb_lock_wait_timeout = 1");
      second().Execute("START TRANSACTION");
      (void)second().Query(std::string("SELECT * FROM ") + s.table + " WHERE " + s.key + " = " +
                           q(id(s, "A")) + " FOR UPDATE");
      sc.Execute("START TRANSACTION");
      sc.Execute("UPDATE callers SET tag = 'caller' WHERE n = 1");
      change(s, "A", "new");
      EXPECT_FALSE(s.flush());
      EXPECT_NE(s.error().find("1205"), std::string::npos) << s.error();
      EXPECT_EQ(s.ds->ChangeCount(), 0);
      ASSERT_TRUE(sc.InTransaction());
      second().Execute("COMMIT");
      switch (e.ending) {
        case Ending::rollback:
          sc.Execute("ROLLBACK");
          break;
        case Ending::commit:
          sc.Execute("COMMIT");
          break;
        case Ending::undone: {
          testsupport::LockCrossing x(second(), "INSERT INTO scratch VALUES (NULL)");
          x.holdfirst("UPDATE callers SET tag = 'other' WHERE n = 2");
          x.wait("UPDATE callers SET tag = 'other' WHERE n = 1");
          EXPECT_THROW(sc.Execute("UPDATE callers SET tag = 'caller' WHERE n = 2"),
                       platform::SqlError);
          x.finish();
          EXPECT_TRUE(sc.TransactionLost());
          sc.Execute("ROLLBACK");
          break;
        }
      }
      ASSERT_FALSE(sc.InTransaction());
      EXPECT_EQ(s.ds->ChangeCount(), 0);
      EXPECT_EQ(stored(s, "A"), "old");
      EXPECT_TRUE(s.flush()) << s.error();
      EXPECT_EQ(stored(s, "A"), "old");
      EXPECT_EQ(count("callers", "tag = 'caller'"), e.ending == Ending::commit ? 1 : 0);
      // A change of the store's own goes in as ever.
      change(s, "B", "later");
      EXPECT_TRUE(s.flush()) << s.error();
      EXPECT_EQ(stored(s, "B"), "later");
      EXPECT_EQ(stored(s, "A"), "old");
    }
  }
}

// A change the server refuses (a trigger's SIGNAL), once or for good, at a flush of the order,
// jobs, tray or trace store, inside a caller's transaction and outside one: the flush answers
// false naming it, cancels it alone (the other change of the flush is written), and no later
// flush sends it again or answers false for it, even when the server would take it now.
TEST_F(StoreFlushInCallersTransaction, ARefusedChangeIsCancelledOnceAndNamed) {
  conn.Execute("CREATE TABLE refusing (id VARCHAR(60) NOT NULL PRIMARY KEY) ENGINE=InnoDB");
  conn.Execute("CREATE TABLE callers (n INT NOT NULL PRIMARY KEY, tag VARCHAR(20)) ENGINE=InnoDB");
  for (const char* t : {"orders", "jobs", "tray", "trace"}) {
    const std::string key = std::string(t) == "orders" ? "OrderID"
                            : std::string(t) == "tray" ? "TrayId"
                                                       : "OrderId";
    testsupport::runcompound(
        conn, std::string("CREATE TRIGGER refuse") + t + " BEFORE UPDATE ON " + t +
                  " FOR EACH ROW IF (SELECT COUNT(*) FROM refusing WHERE id = NEW." + key +
                  ") > 0 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'change refused'; END IF");
  }
  const struct {
    const char* name;
    bool callers;
    bool once;
  } cases[] = {
      {"refused for good", false, false},
      {"refused once", false, true},
      {"refused for good, caller's transaction", true, false},
      {"refused once, caller's transaction", true, true},
  };
  for (const Store& s : stores()) {
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(s.name) + ", " + k.name);
      rows(s);
      conn.Execute("DELETE FROM callers");
      conn.Execute("DELETE FROM refusing");
      conn.Execute("INSERT INTO refusing VALUES (" + q(id(s, "A")) + ")");
      platform::SqlConnection& sc = *s.ds->Connection();
      if (k.callers) {
        sc.Execute("START TRANSACTION");
        sc.Execute("INSERT INTO callers VALUES (1, 'caller')");
      }
      change(s, "A", "new");
      change(s, "B", "new");
      EXPECT_FALSE(s.flush());
      EXPECT_NE(s.error().find(platform::trimmed(id(s, "A"))), std::string::npos) << s.error();
      EXPECT_EQ(s.ds->ChangeCount(), 0);
      EXPECT_EQ(sc.InTransaction(), k.callers);
      EXPECT_FALSE(sc.TransactionLost());
      // The other change is written (inside the caller's transaction, seen from it).
      EXPECT_EQ(sc.Query(std::string("SELECT ") + s.field + " FROM " + s.table + " WHERE " +
                         s.key + " = " + q(id(s, "B")))
                    .Text(0, 0),
                "new");
      if (k.once) sc.Execute("DELETE FROM refusing");
      EXPECT_TRUE(s.flush()) << s.error();
      change(s, "B", "later");
      EXPECT_TRUE(s.flush()) << s.error();
      if (k.callers) {
        ASSERT_TRUE(sc.InTransaction());
        sc.Execute("COMMIT");
        EXPECT_EQ(count("callers"), 1);
      }
      EXPECT_TRUE(s.flush()) << s.error();
      EXPECT_EQ(s.ds->ChangeCount(), 0);
      EXPECT_EQ(stored(s, "A"), "old");
      EXPECT_EQ(stored(s, "B"), "later");
    }
  }
}

// The counter's recovery (its row missing) inside a caller's transaction whose snapshot was
// taken before another workstation stored job 1000: the highest job number is read with a
// lock, so the counter never goes below a number stored; the order goes in as 1001.
TEST_F(OrderStoreFaults, CounterRecoveryInsideACallersTransactionSeesEveryStoredJob) {
  o().flushcount = 0;
  setcounter("100");
  conn.Execute("CREATE TABLE callers (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
               " tag VARCHAR(20)) ENGINE=InnoDB");
  o().runsql("select * from orders");
  c().Execute("START TRANSACTION WITH CONSISTENT SNAPSHOT");
  c().Execute("INSERT INTO callers (tag) VALUES ('caller')");
  addrow(1000, "OTHER", "STORED", 0, "250101120000");
  conn.Execute("DELETE FROM settings WHERE IDField = 'NextNum'");
  neworder("C1", "RECOVERED");
  const std::string id = o().orderrec.OrderId;
  o().addrecord();
  EXPECT_TRUE(o().pp) << o().perrmess;
  ASSERT_TRUE(c().InTransaction());
  c().Execute("COMMIT");
  EXPECT_EQ(one("SELECT AutoJobnum FROM orders WHERE OrderID = " + q(id)), "1001");
  EXPECT_EQ(counter(), "1001");
  EXPECT_EQ(count("callers"), 1);
}

// Orders inserted inside a caller's transaction that ends without a commit leave the store's
// rows with it: the lab's next orders get distinct numbers above the counter's, none refused,
// and the counter never goes back, whatever order is the highest stored.
TEST_F(OrderStoreFaults, OrdersOfARolledBackTransactionLeaveTheStore) {
  conn.Execute("CREATE PROCEDURE undoall() ROLLBACK");
  conn.Execute("CREATE TABLE scratch (n INT AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
  struct Case {
    std::string name, ending;
    long long higheststored;  // 0: none stored
  };
  const std::vector<Case> cases = {
      {"rolled back, order 500 stored", "ROLLBACK", 500},
      {"rolled back, none stored", "ROLLBACK", 0},
      {"rolled back, order 1000 stored", "ROLLBACK", 1000},
      {"rolled back in a procedure", "CALL undoall()", 1000},
      {"undone by a deadlock", "", 500},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    conn.Execute("DELETE FROM orders");
    setcounter("1000");
    if (k.higheststored > 0) addrow(k.higheststored, "OTHER", "STORED", 0, "250101120000");
    o().flushcount = 0;
    o().runsql("select * from orders");
    c().Execute("START TRANSACTION");
    for (const char* ref : {"GONE1", "GONE2"}) {
      neworder("C1", ref);
      o().addrecord();
      EXPECT_TRUE(o().pp) << o().perrmess;
    }
    ASSERT_TRUE(c().InTransaction());
    if (k.ending.empty()) {
      testsupport::LockCrossing x(second(), "INSERT INTO scratch VALUES ()");
      x.holdfirst("UPDATE orders SET Reference = 'b' WHERE AutoJobnum = " + std::to_string(k.higheststored));
      c().Execute("UPDATE settings SET Setting = Setting WHERE IDField = 'NextNum'");
      x.wait("UPDATE settings SET Setting = Setting WHERE IDField = 'NextNum'");
      EXPECT_THROW(c().Execute("UPDATE orders SET Reference = 'c' WHERE AutoJobnum = " +
                               std::to_string(k.higheststored)),
                   platform::SqlError);
      ASSERT_TRUE(c().TransactionUndone());
      c().Execute("ROLLBACK");
    } else {
      c().Execute(k.ending);
      // The procedure rolled the unit back: a unit the server undid, refused until the
      // program's ROLLBACK, which agrees (answered ok).
      if (k.ending.rfind("CALL", 0) == 0) {
        EXPECT_TRUE(c().TransactionUndone());
        EXPECT_NO_THROW(c().Execute("ROLLBACK"));
      }
    }
    EXPECT_EQ(count("orders", "Reference LIKE 'GONE%'"), 0);
    // The lab's own orders after it.
    std::set<std::string> jobs;
    for (int i = 1; i <= 3; ++i) {
      neworder("C2", "LAB" + std::to_string(i));
      o().addrecord();
      EXPECT_TRUE(o().pp) << o().perrmess;
      jobs.insert(one("SELECT AutoJobnum FROM orders WHERE Reference = 'LAB" + std::to_string(i) + "'"));
    }
    EXPECT_EQ(jobs.size(), 3u);
    for (const std::string& j : jobs) EXPECT_GT(std::stoll(j), 1000) << j;
    EXPECT_GE(std::stoll(counter()), 1003);
    EXPECT_EQ(count("orders", "Reference LIKE 'LAB%'"), 3);
  }
}

// The store on its own (autocommit, flushcount 0): an order whose COMMIT answer the network
// lost is answered stored once the server says so, and the store's own lookup finds it.
TEST_F(OrderStoreFaults, AnOrderWhoseCommitAnswerWasLostIsFoundByItsStore) {
  o().flushcount = 0;
  setcounter("1000");
  o().runsql("select * from orders");
  neworder("ACC", "LOST");
  const std::string id = o().orderrec.OrderId;
  proxy->Arm(CutProxy::Cut::AfterCommit);
  o().addrecord();
  EXPECT_TRUE(o().pp) << o().perrmess;
  EXPECT_EQ(count("orders", "OrderID = " + q(id)), 1);
  EXPECT_TRUE(o().findrecord(id));
  o().readrecord();
  EXPECT_EQ(o().orderrec.AutoJobnum, 1001);
}

// Orders made inside a caller's transaction are written into it as they are made, whatever the
// store's count, and leave with it when it rolls back: another workstation's order takes the
// number the rollback gave back, no flush writes either rolled-back order, and each job number
// belongs to one order. The order list holds neither once the unit is rolled back, nor when it is
// read again.
TEST_F(OrderStoreFaults, OrdersOfARolledBackTransactionAtACountLeaveWithIt) {
  setcounter("1000");
  o().flushcount = 2;
  o().runsql("select * from orders");
  c().Execute("START TRANSACTION");
  std::vector<std::string> rolledback;
  for (const char* ref : {"RB1", "RB2"}) {
    neworder("A", ref);
    rolledback.push_back(o().orderrec.OrderId);
    o().addrecord();
    EXPECT_TRUE(o().pp) << o().perrmess;
  }
  EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0);
  c().Execute("ROLLBACK");
  EXPECT_EQ(counter(), "1000");
  // The other workstation draws the number given back.
  conn.Execute("UPDATE settings SET Setting = '1001' WHERE IDField = 'NextNum'");
  addrow(1001, "B", "B1", 0, "250101120000");
  EXPECT_TRUE(o().forceflush()) << o().perrmess;
  EXPECT_EQ(count("orders", "Reference LIKE 'RB%'"), 0);
  EXPECT_EQ(count("orders", "AutoJobnum = 1001"), 1);
  for (const std::string& id : rolledback) EXPECT_FALSE(o().findrecord(id)) << "still held: " << id;
  ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
  for (const std::string& id : rolledback) EXPECT_FALSE(o().findrecord(id)) << id;
  // The store's next order takes the next number.
  neworder("A", "A3");
  o().addrecord();
  EXPECT_TRUE(o().pp) << o().perrmess;
  EXPECT_EQ(one("SELECT AutoJobnum FROM orders WHERE Reference = 'A3'"), "1002");
  EXPECT_EQ(one("SELECT COUNT(DISTINCT AutoJobnum) FROM orders"), "2");
}

// ---- The job import --------------------------------------------------------------------------

// A job row the server refuses for good (a trigger's SIGNAL) at an import: its order is not
// stored either, and the import names the order and the reason.
TEST_F(OrderStoreTest, ImportStoresAnOrderWithItsJobRowOrNeither) {
  ASSERT_TRUE(dm->DBJobs);
  StringList list;
  for (const char* line : {"<NEWJOB>", "78", "", "ACC1", "R78", "5", "250101120000", "", "T1",
                           "SPH=1.00", "-)(-", "A 250101", "-)(-", "", "-)(-", "", "-)(-", "3",
                           "", "", "", "SUP", "2", "sf", "TRUE", "FALSE", "", "", "", "", "", ""})
    list.Add(line);
  o().orderrec.Accountno = "ACC1";
  o().orderrec.Reference = "R78";
  const std::string id = o().makeorderid();
  list.Put(2, id);
  const std::string file = layer->temp.path() + "import.txt";
  list.SaveToFile(file);
  conn.Execute("CREATE TRIGGER refusejobs BEFORE INSERT ON jobs FOR EACH ROW "
               "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no job rows today'");
  const int errors = dm->sqlerrorlist.Count();
  dm->ReadfromImportfile(file, false);
  EXPECT_EQ(count("jobs", "AutoJobnum = 78"), 0);
  EXPECT_EQ(count("orders", "AutoJobnum = 78"), 0);
  bool named = false;
  for (int i = errors; i < dm->sqlerrorlist.Count(); ++i)
    if (dm->sqlerrorlist[i].find(platform::trimmed(id)) != std::string::npos &&
        dm->sqlerrorlist[i].find("no job rows today") != std::string::npos)
      named = true;
  EXPECT_TRUE(named) << dm->sqlerrorlist.Text();
  EXPECT_EQ(dm->cdsJobs.ChangeCount(), 0);
  EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0);
  // Without the trigger the same file goes in whole.
  conn.Execute("DROP TRIGGER refusejobs");
  dm->ReadfromImportfile(file, false);
  EXPECT_EQ(count("jobs", "AutoJobnum = 78"), 1);
  EXPECT_EQ(count("orders", "AutoJobnum = 78"), 1);
}

// A session killed at the jobs INSERT of an import: the job row goes in on a new session, with
// its order; nothing is left half written and no error hides.
TEST_F(OrderStoreTest, ImportKilledAtTheJobsInsertStoresOrderAndJob) {
  ASSERT_TRUE(dm->DBJobs);
  platform::SqlConnection& c = *dm->cdsJobs.Connection();
  bool kill = true;
  dm->cdsJobs.BeforeUpdateRecord = [&](platform::SqlDataSet&, platform::SqlUpdateKind, bool&) {
    if (!kill) return;
    kill = false;
    platform::SqlConnection killer;
    killer.Connect(otherparams(true));
    killer.Execute("KILL " + std::to_string(c.ThreadId()));
  };
  StringList list;
  for (const char* line : {"<NEWJOB>", "77", "", "ACC1", "R77", "5", "250101120000", "", "T1",
                           "SPH=1.00", "-)(-", "A 250101", "-)(-", "", "-)(-", "", "-)(-", "3",
                           "", "", "", "SUP", "2", "sf", "TRUE", "FALSE", "", "", "", "", "", ""})
    list.Add(line);
  o().orderrec.Accountno = "ACC1";
  o().orderrec.Reference = "R77";
  const std::string id = o().makeorderid();
  list.Put(2, id);
  const std::string file = layer->temp.path() + "import.txt";
  list.SaveToFile(file);
  const int errors = dm->sqlerrorlist.Count();
  std::string sessionlog;
  setsessionloghook([&](const std::string& line) { sessionlog += line + "\n"; });
  dm->ReadfromImportfile(file, false);
  setsessionloghook(nullptr);
  EXPECT_FALSE(kill);  // the session was killed at the write
  EXPECT_EQ(count("orders", "AutoJobnum = 77"), 1);
  EXPECT_EQ(count("jobs", "AutoJobnum = 77 AND OrderId = " + q(id)), 1)
      << one("SELECT GROUP_CONCAT(CONCAT(AutoJobnum, '/', OrderId)) FROM jobs") << "\n"
      << dm->sqlerrorlist.Text();
  for (int i = errors; i < dm->sqlerrorlist.Count(); ++i)
    EXPECT_EQ(dm->sqlerrorlist[i].find("not written"), std::string::npos) << dm->sqlerrorlist[i];
  // The import was redone whole: no change of it is said to be cancelled.
  EXPECT_EQ(sessionlog.find("not written into the open transaction"), std::string::npos)
      << sessionlog;
  EXPECT_EQ(dm->cdsJobs.ChangeCount(), 0);
}

}  // namespace
