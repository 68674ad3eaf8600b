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
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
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

}  // namespace enteredagain
