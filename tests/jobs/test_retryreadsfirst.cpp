// A lab's retry reads first and acts only where the work is not done: after a unit that did not
// commit, the order store's find and read show what the server holds, or fail with the reason,
// so the retry does the work again and its COMMIT stores it.
// - The order list read by the lab's own statement (ending in ";", in a "--" or "#" comment,
//   SQL_CALC_FOUND_ROWS with LIMIT, and a plain one), the order moved on in a unit (status 20 to
//   30, tray T5 to T9, updaterecord) that then fails (the program's ROLLBACK, a deadlock told
//   gone); the retry finds and reads the order (findjobnum, readrecord): 20 and T5, moves it on
//   and commits: the server holds 30 and T9.
// - The same unit lost with a dropped line: while the line is down every attempt fails (at its
//   START, or its find and read fail with the reason, never showing the unit's values); once it is
//   back the attempt reads 20 and T1 and stores the move. Also where the line only blips while the
//   program holds a user variable, a temporary table, a named lock or a prepared statement.
// - While the rows of the lost unit cannot be read again, the order store's find, read, change and
//   deletion and a table's read and walk fail with the reason (no exception leaves them); once the
//   line is back they work on the server's rows.
// Both accounts, START TRANSACTION and autocommit off, the store holding back by 0 and 2.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/mysqljartable.h"
#include "jobs/qzrorder.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/unitends.h"

namespace retryreadsfirst {

class RetryReadsFirst : public orderstoretest::OrderStoreFaults {
 protected:
  void SetUp() override {
    OrderStoreFaults::SetUp();
    conn.Execute("CREATE TABLE crossing (id INT NOT NULL PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    conn.Execute("INSERT INTO crossing VALUES (1, 0), (2, 0)");
    conn.Execute("CREATE TABLE scratch (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
  }
  void TearDown() override {
    tables.clear();
    OrderStoreFaults::TearDown();
  }
  // Order 1 and seven others of the account: the unit writes one row of a longer list.
  void orders(const std::string& tray) {
    conn.Execute("DELETE FROM orders");
    setcounter("1000");
    addrow(1, "ACC", "X", 20, "250101120000", "", tray);
    for (int job = 2; job <= 8; ++job)
      addrow(job, "ACC", "Y" + std::to_string(job), 20, "250101120000", "", "T" + std::to_string(job));
  }
  std::string stored() { return one("SELECT CONCAT(OrderStatus, '/', JobTray) FROM orders WHERE AutoJobnum = 1"); }
  void begin(bool acoff) { c().Execute(acoff ? "SET autocommit = 0" : "START TRANSACTION"); }
  // The lab's step: the order found, read, and moved on where it is not yet; what the read showed
  // ("status/tray"), or "" where a step failed (why says why).
  std::string step(std::string& why) {
    if (!o().findjobnum(1)) {
      why = "find: " + o().perrmess + o().Lasterror;
      return "";
    }
    o().readrecord();
    if (!o().pp) {
      why = "read: " + o().perrmess;
      return "";
    }
    const std::string read = std::to_string(o().orderrec.OrderStatus) + "/" + o().orderrec.JobTray;
    reads.push_back(read);
    if (o().orderrec.OrderStatus != 30) {
      o().orderrec.OrderStatus = 30;
      o().orderrec.JobTray = "T9";
      o().updaterecord();
      if (!o().pp) {
        why = "change: " + o().perrmess;
        return "";
      }
    }
    return read;
  }
  std::vector<std::string> reads;  // what each read of the order showed
};

TEST_F(RetryReadsFirst, OverTheLabsOwnListTheRetryReadsTheServersOrderAndStoresItsMove) {
  const char* lists[] = {
      "select * from orders where AccountNo = 'ACC'",
      "select * from orders where AccountNo = 'ACC';",
      "select * from orders where AccountNo = 'ACC' -- open orders",
      "select * from orders where AccountNo = 'ACC' # note",
      "SELECT SQL_CALC_FOUND_ROWS * FROM orders WHERE AccountNo = 'ACC' ORDER BY AutoJobnum LIMIT 50",
  };
  int n = 0;
  for (const bool lab : {false, true}) {
    const auto [user, password] = useaccount(lab ? dbtest::LabAccountRights : nullptr);
    usedatabase(viaproxy(user, password));
    for (const char* list : lists) {
      for (const bool deadlock : {false, true}) {
        const bool acoff = n % 2 == 1;
        const int fc = (n++ / 2) % 2 == 0 ? 0 : 2;
        SCOPED_TRACE(std::string(lab ? "lab account, " : "full account, ") + list +
                     (deadlock ? ", a deadlock told gone" : ", ROLLBACK") +
                     (acoff ? ", autocommit off" : ", START TRANSACTION") + ", flushcount " + std::to_string(fc));
        if (!c().Connected()) db->reconnect();
        orders("T5");
        o().flushcount = fc;
        ASSERT_GE(o().runsql(list), 0) << said();
        clearlogs();
        begin(acoff);
        std::string why;
        ASSERT_EQ(step(why), "20/T5") << why;
        if (deadlock)
          testsupport::deadlockunit(c(), second());
        else
          c().Execute("ROLLBACK");
        ASSERT_EQ(stored(), "20/T5");
        // The retry.
        begin(acoff);
        EXPECT_EQ(step(why), "20/T5") << "the failed unit's order shown; " << why;
        EXPECT_NO_THROW(c().Execute("COMMIT"));
        if (acoff) c().Execute("SET autocommit = 1");
        EXPECT_TRUE(o().forceflush()) << said();
        EXPECT_EQ(stored(), "30/T9") << "the retry's move is not stored";
        if (HasFailure()) return;
      }
    }
  }
}

TEST_F(RetryReadsFirst, AcrossADroppedLineTheRetryStoresTheMoveOnceTheLineIsBack) {
  struct Loss {
    const char* name;
    const char* holds;  // what the program holds on the session first (none: the line stays down a while)
  };
  const Loss losses[] = {
      {"the line down", nullptr},
      {"a blip with a user variable held", "SET @lab = 1"},
      {"a blip with a temporary table held", "CREATE TEMPORARY TABLE labtemp (i INT)"},
      {"a blip with a named lock held", "SELECT GET_LOCK('labstep', 0)"},
      {"a blip with a prepared statement held", "PREPARE labnext FROM 'SELECT 1'"},
  };
  int n = 0;
  for (const bool lab : {false, true}) {
    const auto [user, password] = useaccount(lab ? dbtest::LabAccountRights : nullptr);
    usedatabase(viaproxy(user, password));
    for (const Loss& loss : losses) {
      // The lab account may not make temporary tables.
      if (lab && loss.holds && std::string(loss.holds).find("TEMPORARY") != std::string::npos) continue;
      const bool acoff = n % 2 == 1;
      const int fc = (n++ / 2) % 2 == 0 ? 0 : 2;
      SCOPED_TRACE(std::string(lab ? "lab account, " : "full account, ") + loss.name +
                   (acoff ? ", autocommit off" : ", START TRANSACTION") + ", flushcount " + std::to_string(fc));
      if (!c().Connected()) db->reconnect();
      orders("T1");
      o().flushcount = fc;
      ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC';"), 0) << said();
      if (loss.holds) c().Execute(loss.holds);
      clearlogs();
      begin(acoff);
      std::string why;
      ASSERT_EQ(step(why), "20/T1") << why;
      // The line goes: the unit is lost with it.
      if (loss.holds)
        proxy->CutAll();
      else
        proxy->Down();
      EXPECT_THROW(c().Execute("UPDATE crossing SET v = v + 1 WHERE id = 1"), platform::SqlError);
      // The program's retry loop: each attempt ends what the last left, begins, reads first and
      // acts where the work is not done; the line comes back after the first attempt.
      bool done = false;
      reads.clear();
      for (int attempt = 1; attempt <= 5 && !done; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        if (attempt == 2) proxy->Up();
        try {
          if (c().InTransaction() || c().TransactionLost()) c().Execute("ROLLBACK");
        } catch (const platform::SqlError& e) {
          why = std::string("ROLLBACK: ") + e.what();  // told, and over: the attempt goes on
        }
        try {
          begin(acoff);
        } catch (const platform::SqlError& e) {
          EXPECT_TRUE(attempt == 1 || loss.holds) << "an attempt with the line back failed at its begin: " << e.what();
          continue;
        }
        if (step(why).empty()) continue;
        try {
          c().Execute("COMMIT");
          done = true;
        } catch (const platform::SqlError& e) {
          why = e.what();
        }
      }
      if (acoff) c().Execute("SET autocommit = 1");
      EXPECT_TRUE(done) << why << "; " << said();
      EXPECT_FALSE(reads.empty());
      for (const std::string& r : reads) EXPECT_EQ(r, "20/T1") << "an attempt read the lost unit's order";
      EXPECT_TRUE(o().forceflush()) << said();
      EXPECT_EQ(stored(), "30/T9") << "the retry's move is not stored";
      proxy->Up();
      if (HasFailure()) return;
    }
  }
}

TEST_F(RetryReadsFirst, WhileTheRowsAreOwedTheStoresFindReadAndChangeFailWithTheReason) {
  conn.Execute("CREATE TABLE held (id VARCHAR(4) NOT NULL PRIMARY KEY, v VARCHAR(8) NOT NULL) ENGINE=InnoDB");
  conn.Execute("INSERT INTO held VALUES ('A', 'a'), ('B', 'b'), ('C', 'c'), ('D', 'd'), ('E', 'e')");
  orders("T1");
  o().flushcount = 0;
  ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC' -- open orders"), 0) << said();
  tmysqljartable& t = opentable("held");
  t.refreshonfind = false;
  t.flushcount = 0;
  ASSERT_TRUE(t.runsql("SELECT * FROM `held`;")) << t.lasterrmess();
  c().Execute("START TRANSACTION");
  std::string why;
  ASSERT_EQ(step(why), "20/T1") << why;
  ASSERT_TRUE(t.cds->Locate("id", {"A"}, false, false) && t.readrecord() && t.setupdatemode(true)) << t.lasterrmess();
  t.putfield(1, "u");
  ASSERT_TRUE(t.writerecord()) << t.lasterrmess();
  proxy->Down();
  EXPECT_THROW(c().Execute("UPDATE crossing SET v = v + 1 WHERE id = 1"), platform::SqlError);
  c().Execute("ROLLBACK");
  auto owed = [](const std::string& said) { return said.find("could not be read again") != std::string::npos; };
  clearlogs();
  EXPECT_NO_THROW({
    EXPECT_FALSE(o().findjobnum(1));
    EXPECT_TRUE(owed(o().perrmess)) << "find: " << said();
    o().readrecord();
    EXPECT_FALSE(o().pp);
    EXPECT_TRUE(owed(o().perrmess)) << "read: " << said();
    EXPECT_NE(o().orderrec.OrderStatus, 30) << "the lost unit's order shown";
    o().orderrec.OrderStatus = 40;
    o().updaterecord();
    EXPECT_FALSE(o().pp);
    EXPECT_TRUE(owed(o().perrmess)) << "change: " << said();
    o().deleterecord();
    EXPECT_FALSE(o().pp);
    EXPECT_TRUE(owed(o().perrmess)) << "deletion: " << said();
    EXPECT_FALSE(t.readrecord());
    EXPECT_TRUE(owed(t.lasterrmess())) << "the table's read: " << t.lasterrmess();
    EXPECT_FALSE(t.gotonext());
    EXPECT_TRUE(owed(t.lasterrmess())) << "the table's walk: " << t.lasterrmess();
  });
  proxy->Up();
  // The line back: the rows are the server's, and nothing of the unit nor of the refused changes
  // is stored.
  EXPECT_TRUE(o().findjobnum(1)) << said();
  o().readrecord();
  EXPECT_EQ(std::to_string(o().orderrec.OrderStatus) + "/" + o().orderrec.JobTray, "20/T1") << said();
  EXPECT_TRUE(t.cds->Locate("id", {"A"}, false, false));
  EXPECT_TRUE(t.readrecord()) << t.lasterrmess();
  EXPECT_EQ(t.getfield(1), "a");
  EXPECT_EQ(stored(), "20/T1");
  EXPECT_EQ(one("SELECT v FROM held WHERE id = 'A'"), "a");
}

}  // namespace retryreadsfirst
