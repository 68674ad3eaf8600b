// The order store around the ends a caller gives its transaction: a COMMIT or ROLLBACK in any
// form the server takes (inside a procedure, an EXECUTE IMMEDIATE, a prepared one, in a batch)
// and a COMMIT whose answer the network lost. Whatever the answers name, the store holds what
// the server holds once it looks again, and nothing of a transaction that did not commit is
// written later.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jobs/QZRDataMod.h"
#include "jobs/qzrorder.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/platform/sql/cutproxy.h"

namespace {

class OrderStoreEnds : public orderstoretest::OrderStoreTest {
 protected:
  void SetUp() override {
    orderstoretest::OrderStoreTest::SetUp();
    auto s = sqltest::serverstate();
    proxy = std::make_unique<sqltest::CutProxy>(static_cast<unsigned>(std::stoul(s["port"])));
    // The module goes before the database it uses.
    dm.reset();
    db = std::make_unique<tMysqlJardatabase>(dbname);
    db->configure(dbname, s["user"], s["password"], platform::SqlLoopbackHost,
                  static_cast<int>(proxy->Port()));
    db->open();
    openmodule();
  }
  void TearDown() override {
    dm.reset();
    db.reset();
    proxy.reset();
    orderstoretest::OrderStoreTest::TearDown();
  }
  platform::SqlConnection& c() { return *db->connectioninuse(); }

  std::unique_ptr<sqltest::CutProxy> proxy;
};

// A new order, status 5 for a stored order and the deletion of another, written inside a
// caller's transaction at once (flushcount 0) or held back (flushcount 2). After the end, the
// server holds the three changes when the transaction was committed; held-back changes only
// when a COMMIT names the end (they are written after it; an end the answers do not name
// drops them, as a rollback does). The store's next lookups find exactly what the server holds.
TEST_F(OrderStoreEnds, AfterAnyEndTheStoreHoldsWhatTheServerHolds) {
  conn.Execute("CREATE PROCEDURE labcommit() COMMIT");
  conn.Execute("CREATE PROCEDURE labrollback() ROLLBACK");
  struct End {
    const char* name;
    std::function<void()> run;
    bool commits;
    bool named;  // the answers name the end
  };
  const std::vector<End> ends = {
      {"COMMIT", [&] { c().Execute("COMMIT"); }, true, true},
      {"ROLLBACK", [&] { c().Execute("ROLLBACK"); }, false, true},
      {"COMMIT inside a procedure", [&] { c().Execute("CALL labcommit()"); }, true, false},
      {"ROLLBACK inside a procedure", [&] { c().Execute("CALL labrollback()"); }, false, false},
      {"EXECUTE IMMEDIATE 'COMMIT'", [&] { c().Execute("EXECUTE IMMEDIATE 'COMMIT'"); }, true, false},
      {"a prepared COMMIT",
       [&] {
         c().Execute("PREPARE labend FROM 'COMMIT'");
         c().Execute("EXECUTE labend");
         c().Execute("DEALLOCATE PREPARE labend");
       },
       true, false},
      {"COMMIT second in a batch", [&] { c().ExecuteBatch("DO 0; COMMIT"); }, true, true},
      {"COMMIT with its answer lost",
       [&] {
         proxy->Arm(sqltest::CutProxy::Cut::AfterCommit);
         EXPECT_THROW(c().Execute("COMMIT"), platform::SqlError);
         db->reconnect();
       },
       true, false},
  };
  const std::string oldid = upperfixedid("ACC", "OLD"), goneid = upperfixedid("ACC", "GONE");
  for (const int flushcount : {0, 2}) {
    for (const End& e : ends) {
      SCOPED_TRACE(std::string(e.name) + ", flushcount " + std::to_string(flushcount));
      conn.Execute("DELETE FROM orders");
      setcounter("1000");
      addrow(1, "ACC", "OLD", 1, "250101120000");
      addrow(2, "ACC", "GONE", 1, "250101120000");
      o().flushcount = flushcount;
      o().runsql("select * from orders");
      c().Execute("START TRANSACTION");
      neworder("ACC", "NEW", 1);
      const std::string newid = o().orderrec.OrderId;
      o().addrecord();
      ASSERT_TRUE(o().pp) << o().perrmess;
      ASSERT_TRUE(o().findrecord(oldid));
      o().readrecord();
      o().orderrec.OrderStatus = 5;
      o().updaterecord();
      ASSERT_TRUE(o().pp) << o().perrmess;
      ASSERT_TRUE(o().findrecord(goneid));
      o().deleterecord();
      ASSERT_TRUE(o().pp) << o().perrmess;
      ASSERT_TRUE(c().InTransaction());
      e.run();
      EXPECT_FALSE(c().InTransaction());
      if (flushcount > 0) {
        EXPECT_TRUE(o().forceflush()) << o().perrmess;
      }
      const bool stored = e.commits && (flushcount == 0 || e.named);
      // The server ...
      EXPECT_EQ(count("orders", "OrderID = " + q(newid)), stored ? 1 : 0);
      EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE OrderID = " + q(oldid)), stored ? "5" : "1");
      EXPECT_EQ(count("orders", "OrderID = " + q(goneid)), stored ? 0 : 1);
      // ... and the store at its next lookups.
      EXPECT_EQ(o().findrecord(newid), stored);
      ASSERT_TRUE(o().findrecord(oldid));
      o().readrecord();
      EXPECT_EQ(o().orderrec.OrderStatus, stored ? 5 : 1);
      EXPECT_EQ(o().findrecord(goneid), !stored);
      EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0);
    }
  }
}

// The store on its own (autocommit, flushcount 0): an order whose COMMIT answer the network
// lost is answered stored once the server says so, and the store's own lookup finds it.
TEST_F(OrderStoreEnds, AnOrderWhoseCommitAnswerWasLostIsFoundByItsStore) {
  o().flushcount = 0;
  setcounter("1000");
  o().runsql("select * from orders");
  neworder("ACC", "LOST");
  const std::string id = o().orderrec.OrderId;
  proxy->Arm(sqltest::CutProxy::Cut::AfterCommit);
  o().addrecord();
  EXPECT_TRUE(o().pp) << o().perrmess;
  EXPECT_EQ(count("orders", "OrderID = " + q(id)), 1);
  EXPECT_TRUE(o().findrecord(id));
  o().readrecord();
  EXPECT_EQ(o().orderrec.AutoJobnum, 1001);
}

// Orders a store holds back by its count inside a caller's transaction leave with it when it
// rolls back: another workstation's order takes the number the rollback gave back, the next
// flush writes neither rolled-back order, and each job number belongs to one order.
TEST_F(OrderStoreEnds, OrdersHeldBackInARolledBackTransactionLeaveWithIt) {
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
  EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 2);
  c().Execute("ROLLBACK");
  EXPECT_EQ(counter(), "1000");
  // The other workstation draws the number given back.
  conn.Execute("UPDATE settings SET Setting = '1001' WHERE IDField = 'NextNum'");
  addrow(1001, "B", "B1", 0, "250101120000");
  EXPECT_TRUE(o().forceflush()) << o().perrmess;
  EXPECT_EQ(count("orders", "Reference LIKE 'RB%'"), 0);
  EXPECT_EQ(count("orders", "AutoJobnum = 1001"), 1);
  for (const std::string& id : rolledback) EXPECT_FALSE(o().findrecord(id)) << id;
  // The store's next order takes the next number.
  neworder("A", "A3");
  o().addrecord();
  EXPECT_TRUE(o().pp) << o().perrmess;
  EXPECT_EQ(one("SELECT AutoJobnum FROM orders WHERE Reference = 'A3'"), "1002");
  EXPECT_EQ(one("SELECT COUNT(DISTINCT AutoJobnum) FROM orders"), "2");
}

}  // namespace
