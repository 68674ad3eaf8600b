// The order, jobs, trace and tray stores write what the program changed, never a value read
// before over another's. A store reads a record; another workstation or a procedure changes
// another column of its row; the store's list is read again (its find reads the rows again); the
// store writes its record with one column changed, or back as read: both changes stand. A scanner
// that reads an order inside its unit, whose tray another workstation then frees, and that rolls
// its unit back and marks the order on hold never writes the freed tray back (the order, jobs and
// trace stores alike); nor does a lab that, per order, reads the record, calls a procedure that
// sets the tray under a savepoint of its own, and sets the status. The answer is true to the
// server: stored, or not stored naming the order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "jobs/qzrtray.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/rawsql.h"

namespace storechanges {

using orderstoretest::OrderStoreFaults;

// What another workstation runs, and the procedure runs, to change the other column of each
// store's row.
const char* const OtherChanges[] = {
    "UPDATE orders SET JobTray = 'T7' WHERE AutoJobnum = 1",
    "UPDATE jobs SET TrackData = 'theirs' WHERE OrderId = 'A'",
    "UPDATE trace SET Tracedata = 'theirs' WHERE OrderId = 'A'",
    "UPDATE tray SET orderid = 'THEIRS' WHERE TrayId = 'T5'",
};

class StoreChanges : public OrderStoreFaults {
 protected:
  void SetUp() override {
    OrderStoreFaults::SetUp();
    std::string body = "CREATE PROCEDURE changeothers() BEGIN ";
    for (const char* s : OtherChanges) body += std::string(s) + "; ";
    testsupport::runcompound(conn, body + "END");
  }
  std::string id(const std::string& ref) { return upperfixedid("ACC", ref); }
  std::string said() {
    return dm->sqlerrorlist.Text() + o().loglist.Text() + o().perrmess + dm->DBJobs->pperrmess +
           dm->DBJobs->ppreporterror + dm->DBTray->loglist.Text() + dm->DBTrace->loglist->Text();
  }

  // A store over row A: its column (the one the program changes) and the other column (the one
  // another workstation changes).
  struct Store {
    const char* name;
    std::function<void(int fc)> open;   // the rows, and the store's list read (inside a unit when
                                        // one is open)
    std::function<bool()> find;         // finds row A (reading the list again where the store's
                                        // find does)
    std::function<void()> read;         // reads the record of the current row
    std::function<void()> change;       // changes the store's column in the record
    std::function<bool()> update;       // writes the record into the current row
    std::function<bool()> flush;        // writes everything held
    std::function<std::string()> server;  // "store's column|other column" on the server
    std::string changed;   // the store's column once changed
    std::string asread;    // the store's column as read
    std::string theirs;    // the other column once another workstation changed it
    std::string freed;     // the other column once another workstation freed it
    std::string freeing;   // the statement that frees it
  };
  std::vector<Store> stores() {
    return {
        {"the order store",
         [this](int fc) {
           conn.Execute("DELETE FROM orders");
           setcounter("1000");
           addrow(1, "ACC", "A", 1, "250101120000", "", "T5");
           addrow(2, "ACC", "B", 1, "250101120001", "", "T6");
           o().flushcount = fc;
           o().refreshonfind = true;
           ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC' order by AutoJobnum"), 0) << said();
         },
         [this] { return o().findrecord(id("A")); },
         [this] { o().readrecord(); },
         [this] { o().orderrec.OrderStatus = 30; },
         [this] {
           o().updaterecord();
           return o().pp;
         },
         [this] { return o().forceflush(); },
         [this] { return one("SELECT CONCAT_WS('|', OrderStatus, JobTray) FROM orders WHERE AutoJobnum = 1"); },
         "30", "1", "T7", "", "UPDATE orders SET JobTray = '' WHERE AutoJobnum = 1"},
        {"the jobs store",
         [this](int fc) {
           conn.Execute("DELETE FROM jobs");
           conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData, TrackData) VALUES "
                        "(1, 'A', 'mine', 'T5'), (2, 'B', 'b', 'T6')");
           TDBJobs& j = *dm->DBJobs;
           j.flushcount = fc;
           j.refreshonfind = true;
           ASSERT_GE(j.runsql("select * from jobs"), 0) << said();
         },
         [this] { return dm->DBJobs->findrecord("A"); },
         [this] { dm->DBJobs->readrecord(); },
         [this] { dm->DBJobs->jobsrec.JobData = "on hold"; },
         [this] {
           dm->DBJobs->updaterecord();
           return dm->DBJobs->pp;
         },
         [this] { return dm->DBJobs->forceflush(); },
         [this] { return one("SELECT CONCAT_WS('|', JobData, TrackData) FROM jobs WHERE OrderId = 'A'"); },
         "on hold", "mine", "theirs", "", "UPDATE jobs SET TrackData = '' WHERE OrderId = 'A'"},
        {"the trace store",
         [this](int fc) {
           conn.Execute("DELETE FROM trace");
           conn.Execute("INSERT INTO trace (OrderId, Jobnum, Updated, Tracedata) VALUES "
                        "('A', 1, '2501010000', 'T5'), ('B', 2, '2501010000', 'T6')");
           TDBTrace& t = *dm->DBTrace;
           t.flushcount = fc;
           t.refreshonfind = true;
           dm->QZRTraceds.closecds(dm->cdsTrace);
           dm->QZRTraceds.setsql("select * from trace");
           ASSERT_TRUE(dm->QZRTraceds.opencds(dm->cdsTrace)) << dm->QZRTraceds.opencdserror;
         },
         [this] { return dm->DBTrace->findexactrecord("A"); },
         [this] { dm->DBTrace->readrecord(); },
         [this] { dm->DBTrace->tracerec.Added = "2502020000"; },
         [this] {
           dm->DBTrace->updaterecord();
           return dm->DBTrace->pp;
         },
         [this] {
           TDBTrace& t = *dm->DBTrace;
           const int keep = t.flushcount;
           t.flushcount = 0;
           const bool written = t.flush();
           t.flushcount = keep;
           return written;
         },
         [this] { return one("SELECT CONCAT_WS('|', Updated, Tracedata) FROM trace WHERE OrderId = 'A'"); },
         "2502020000", "2501010000", "theirs", "", "UPDATE trace SET Tracedata = '' WHERE OrderId = 'A'"},
        {"the tray store",
         [this](int fc) {
           conn.Execute("DELETE FROM tray");
           conn.Execute("INSERT INTO tray (TrayId, orderid) VALUES ('T5', 'ORDA'), ('T6', 'ORDB')");
           TDBTray& t = *dm->DBTray;
           t.flushcount = fc;
           t.refreshonfind = true;
           ASSERT_TRUE(dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray`").empty());
         },
         [this] {
           dm->DBTray->findexactrecord("T5");
           return dm->DBTray->pp;
         },
         [this] { dm->DBTray->readrecord(); },
         [] {},
         [this] {
           StringList errors;
           dm->DBTray->updaterecord(errors);
           return dm->DBTray->pp;
         },
         [this] {
           TDBTray& t = *dm->DBTray;
           const int keep = t.flushcount;
           t.flushcount = 0;
           const bool written = t.flush();
           t.flushcount = keep;
           return written;
         },
         [this] { return one("SELECT CONCAT_WS('|', TrayId, orderid) FROM tray WHERE TrayId = 'T5'"); },
         "T5", "T5", "THEIRS", "", ""},
    };
  }
};

// Each store's record changed in one column (or written back as read), another column changed
// between the read and the write by another workstation or by a procedure, the store's list read
// again by its find before the write: both changes stand.
TEST_F(StoreChanges, AChangeOfOneColumnLeavesAnotherWorkstationsChangeOfAnother) {
  const struct {
    const char* name;
    std::function<void(std::size_t)> run;
  } others[] = {
      {"another workstation", [this](std::size_t store) { second().Execute(OtherChanges[store]); }},
      {"a procedure", [this](std::size_t) { c().Execute("CALL changeothers()"); }},
  };
  const std::vector<Store> list = stores();
  for (std::size_t n = 0; n < list.size(); ++n) {
    const Store& st = list[n];
    for (const bool change : {true, false}) {
      // The tray's record has one column besides its key: it is written back as read.
      if (change && st.changed == st.asread) continue;
      for (const auto& other : others) {
        for (const int fc : {0, 2}) {
          SCOPED_TRACE(std::string(st.name) + (change ? ", one column changed" : ", written back as read") +
                       ", the other changed by " + other.name + ", flushcount " + std::to_string(fc));
          st.open(fc);
          if (HasFatalFailure()) return;
          ASSERT_TRUE(st.find()) << said();
          st.read();
          other.run(n);
          if (change) st.change();
          ASSERT_TRUE(st.find()) << said();
          EXPECT_TRUE(st.update()) << said();
          EXPECT_TRUE(st.flush()) << said();
          EXPECT_EQ(st.server(), (change ? st.changed : st.asread) + "|" + st.theirs) << said();
        }
      }
    }
  }
}

// A scanner reads an order through its list inside its unit and reads its record; the tray
// station frees the tray (committed on another connection); the scanner's next step is refused
// and it rolls its unit back, then marks the order on hold through the store. The freed tray is
// never written back, and the answer is what the server holds: stored, or not stored naming the
// order. In both ways of working, holding back by 0 and 2.
TEST_F(StoreChanges, AScannerThatRolledBackNeverWritesTheFreedTrayBack) {
  const std::vector<Store> list = stores();
  for (const Store& st : list) {
    if (st.freeing.empty()) continue;
    for (const bool autocommit : {true, false}) {
      for (const int fc : {0, 2}) {
        SCOPED_TRACE(std::string(st.name) + (autocommit ? ", autocommit" : ", autocommit off") +
                     ", flushcount " + std::to_string(fc));
        c().Execute(autocommit ? "START TRANSACTION" : "SET autocommit = 0");
        st.open(fc);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(st.find()) << said();
        st.read();
        second().Execute(st.freeing);
        // The next step is refused (a setting without its name).
        EXPECT_ANY_THROW(c().Execute("INSERT INTO settings (IDField) VALUES (NULL)"));
        c().Execute("ROLLBACK");
        st.change();
        const bool told = st.update();
        const bool flushed = st.flush();
        if (!autocommit) {
          c().Execute("COMMIT");
          c().Execute("SET autocommit = 1");
        }
        if (told && flushed) {
          EXPECT_EQ(st.server(), st.changed + "|" + st.freed) << "answered stored; " << said();
        } else {
          EXPECT_EQ(st.server(), st.asread + "|" + st.freed) << said();
          EXPECT_NE(said().find("(job 1)"), std::string::npos) << "not stored without naming the order: " << said();
        }
      }
    }
  }
}

// Per order of the list: the record read, a procedure that sets the order's tray (and checks it
// under a savepoint of its own), the status set on hold. The tray stays as the procedure set it,
// and each order is answered as the server holds it: on hold, or not stored naming the order.
// Inside the program's unit and outside one, holding back by 0 and 2.
TEST_F(StoreChanges, AStatusSetAfterAProcedureSetTheTrayLeavesTheProceduresTray) {
  const std::string body =
      "(IN j INT) BEGIN UPDATE orders SET JobTray = CONCAT('P', j) WHERE AutoJobnum = j; "
      "IF @@in_transaction THEN SAVEPOINT trycheck; "
      "INSERT INTO tray (TrayId, orderid) VALUES (CONCAT('P', j), 'check'); "
      "ROLLBACK TO SAVEPOINT trycheck; END IF; END";
  // One made on the program's own account (its body readable), one on another's.
  testsupport::runcompound(conn, "CREATE PROCEDURE assigntray" + body);
  platform::SqlConnection root;
  root.Connect(sqltest::asroot(sqltest::serverparams()));
  root.SelectDatabase(dbname);
  testsupport::runcompound(root, "CREATE PROCEDURE assignrootstray" + body);
  root.Close();
  const struct {
    const char* name;
    const char* call;
  } procedures[] = {{"the account's own procedure", "CALL assigntray("},
                    {"another account's procedure", "CALL assignrootstray("}};
  const struct {
    const char* name;
    const char* begin;
    const char* end;
  } units[] = {
      {"inside a START TRANSACTION unit", "START TRANSACTION", "COMMIT"},
      {"with autocommit off", "SET autocommit = 0", "COMMIT"},
      {"outside a unit", "", ""},
  };
  for (const auto& p : procedures) {
  for (const auto& u : units) {
    for (const int fc : {0, 2}) {
      SCOPED_TRACE(std::string(p.name) + ", " + u.name + ", flushcount " + std::to_string(fc));
      if (*u.begin) c().Execute(u.begin);
      stores()[0].open(fc);
      if (HasFatalFailure()) return;
      o().refreshonfind = false;
      std::vector<bool> told;
      o().firstrecord();
      for (int guard = 0; o().pp && guard < 4; ++guard) {
        o().readrecord();
        ASSERT_TRUE(o().pp) << said();
        c().Execute(p.call + o().orderrec.getjobnum() + ")");
        o().orderrec.OrderStatus = 30;
        o().updaterecord();
        told.push_back(o().pp);
        o().nextrecord();
      }
      ASSERT_EQ(told.size(), 2u);
      const bool flushed = o().forceflush();
      if (*u.end) c().Execute(u.end);
      if (std::string(u.begin) == "SET autocommit = 0") c().Execute("SET autocommit = 1");
      for (int job = 1; job <= 2; ++job) {
        SCOPED_TRACE("job " + std::to_string(job));
        const std::string held =
            one("SELECT CONCAT_WS('|', OrderStatus, JobTray) FROM orders WHERE AutoJobnum = " + std::to_string(job));
        const std::string tray = "P" + std::to_string(job);
        if (told[static_cast<std::size_t>(job - 1)] && flushed) {
          EXPECT_EQ(held, "30|" + tray) << "answered stored; " << said();
        } else {
          EXPECT_EQ(held, "1|" + tray) << said();
          EXPECT_NE(said().find("(job " + std::to_string(job) + ")"), std::string::npos)
              << "not stored without naming the order: " << said();
        }
      }
    }
  }
  }
}

}  // namespace storechanges
