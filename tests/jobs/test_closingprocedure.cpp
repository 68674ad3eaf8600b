// A lab that ends each unit with its own closing procedure, whose body ends with COMMIT, and
// changes its orders through the order store: the store's flush after the CALL (held changes,
// flushcount 2) is never refused for the procedure's end, and every change answered stored is
// stored once; the program's own COMMIT after the CALL, and the next unit's START TRANSACTION,
// answer ok. Both ways of working, a full account and a lab account.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "jobs/QZRDataMod.h"
#include "jobs/qzrorder.h"
#include "tests/jobs/orderstoretest.h"

namespace closingprocedure {

class ClosingProcedure : public orderstoretest::OrderStoreTest {
 protected:
  void SetUp() override {
    OrderStoreTest::SetUp();
    conn.Execute("CREATE PROCEDURE labcommit() COMMIT");
  }
  void TearDown() override {
    tables.clear();
    OrderStoreTest::TearDown();
    account.reset();
  }
  // The module on a database object of a lab account (only SELECT, INSERT, UPDATE, DELETE,
  // EXECUTE), or of the full account.
  void storeas(bool lab) {
    if (!lab) return;
    tables.clear();
    if (!account) account = std::make_unique<dbtest::TestAccount>(dbname, dbtest::LabAccountRights);
    auto s = sqltest::serverstate();
    auto d = std::make_unique<tMysqlJardatabase>(dbname);
    d->configure(dbname, account->name, account->password, platform::SqlLoopbackHost, std::stoi(s["port"]));
    d->open();
    usedatabase(std::move(d));
  }
  platform::SqlConnection& c() { return *db->connectioninuse(); }
  std::string id(const std::string& ref) { return upperfixedid("ACC", ref); }

  std::unique_ptr<dbtest::TestAccount> account;
};

TEST_F(ClosingProcedure, TheStoresFlushAfterACommittingProcedureIsNeverRefused) {
  for (const bool lab : {false, true})
    for (const bool autocommit : {true, false})
      for (const bool owncommit : {false, true}) {
        SCOPED_TRACE(std::string(lab ? "a lab account" : "the full account") +
                     (autocommit ? ", START TRANSACTION" : ", autocommit off") +
                     (owncommit ? ", the program's COMMIT after the CALL" : ""));
        conn.Execute("DELETE FROM orders");
        for (int j = 1; j <= 4; ++j) addrow(j, "ACC", "R" + std::to_string(j), 1, "250101120000");
        storeas(lab);
        o().flushcount = 2;
        ASSERT_GE(o().runsql("select * from orders"), 0);
        if (!autocommit) c().Execute("SET autocommit = 0");
        for (int j = 1; j <= 4; ++j) {
          SCOPED_TRACE("job " + std::to_string(j));
          if (autocommit) c().Execute("START TRANSACTION");
          ASSERT_TRUE(o().findrecord(id("R" + std::to_string(j))));
          o().readrecord();
          o().orderrec.OrderStatus = 5;
          o().updaterecord();
          EXPECT_TRUE(o().pp) << o().perrmess;
          EXPECT_NO_THROW(c().Execute("CALL labcommit()"));
          if (owncommit) {
            EXPECT_NO_THROW(c().Execute("COMMIT"));
          }
          // The store's flush of what it holds runs in a unit of its own.
          EXPECT_TRUE(o().flush()) << o().perrmess;
        }
        if (!autocommit) {
          c().Execute("COMMIT");
          c().Execute("SET autocommit = 1");
        }
        EXPECT_EQ(one("SELECT CONCAT(COUNT(*), '|', MIN(OrderStatus), '|', MAX(OrderStatus)) FROM orders"), "4|5|5");
        if (HasFailure()) return;
      }
}

}  // namespace closingprocedure
