// A lab that ends each unit with its own closing procedure, whose body ends with COMMIT, and
// changes its orders through the order store: the store's flush after the CALL (held changes,
// flushcount 2) is never refused for the procedure's end, and every change answered stored is
// stored once; the program's own COMMIT after the CALL, and the next unit's START TRANSACTION,
// answer ok. Both ways of working, a full account and a lab account. A procedure that ends the
// program's unit and leaves one of its own open: the store's write into it is refused naming
// that unit, and the module closed meanwhile is brought back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "jobs/QZRDataMod.h"
#include "jobs/qzrorder.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/rawsql.h"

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
    usedatabaseas(*account);
  }
  platform::SqlConnection& c() { return *db->connectioninuse(); }
  std::string id(const std::string& ref) { return upperfixedid("ACC", ref); }
  // A status through the store, written at once or held and then written: answered stored.
  bool status(const std::string& ref, int value) {
    if (!o().findrecord(id(ref))) return false;
    o().readrecord();
    o().orderrec.OrderStatus = value;
    o().updaterecord();
    return o().pp && o().forceflush();
  }

  // Each case of a procedure that commits the program's unit and a unit left open after it: a full
  // and a lab account, flushcount 0 and 2, the outcome asked or not; the orders R1..R3 and their
  // list read, and the program's unit begun with R1's status answered stored. body gets whether
  // the outcome is asked and gives the orders' statuses and totals the server must hold once the
  // change of R2 is made again after it.
  void eachcase(const std::function<std::string(bool ask)>& body) {
    for (const bool lab : {false, true})
      for (const int fc : {0, 2})
        for (const bool ask : {false, true}) {
          SCOPED_TRACE(std::string(lab ? "a lab account" : "the full account") + ", flushcount " +
                       std::to_string(fc) + (ask ? ", the outcome asked" : ""));
          conn.Execute("DELETE FROM orders");
          for (int j = 1; j <= 3; ++j) addrow(j, "ACC", "R" + std::to_string(j), 1, "250101120000");
          storeas(lab);
          o().flushcount = fc;
          ASSERT_GE(o().runsql("select * from orders"), 0);
          c().Execute("START TRANSACTION");
          EXPECT_TRUE(status("R1", 5)) << o().perrmess;
          const std::string want = body(ask);
          o().flushcount = fc;
          ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
          EXPECT_TRUE(status("R2", 6)) << o().perrmess;
          EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT(OrderStatus, '/', IFNULL(TotalNett, 0) + 0) ORDER BY AutoJobnum) "
                        "FROM orders"),
                    want);
          if (HasFailure()) return;
        }
  }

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

// The procedure commits the program's unit by beginning its own, writes, and leaves it open: the
// unit it leaves is not the program's, whether the program asked the outcome (told committed,
// which changes nothing) or not. The store's change is answered not stored, naming the open
// unit, and nothing of it stays; the module closed and brought back meanwhile leaves it standing.
// The program ends that unit as the words say (its COMMIT stores the procedure's work; its
// ROLLBACK undoes it and fails, as its own unit was committed inside); then the change made
// again is stored once.
TEST_F(ClosingProcedure, AUnitAProcedureOpenedAfterCommittingTheProgramsIsNotTheProgramsUnit) {
  testsupport::runcompound(conn, "CREATE PROCEDURE labstart() BEGIN START TRANSACTION; "
                                 "UPDATE orders SET TotalNett = 1 WHERE AutoJobnum = 3; END");
  eachcase([this](bool ask) -> std::string {
    const auto unit = c().Transaction();
    c().Execute("CALL labstart()");
    if (ask) {
      EXPECT_EQ(sqltest::endname(c().TransactionOutcome(*unit)), "Committed");
    }
    EXPECT_FALSE(status("R2", 6)) << "answered stored into the unit the procedure left open";
    EXPECT_NE(o().perrmess.find("labstart"), std::string::npos) << o().perrmess;
    EXPECT_NE(o().perrmess.find("open"), std::string::npos) << o().perrmess;
    if (ask) {
      dm->sqlerrorlist.Clear();
      dm->closesql();
      EXPECT_TRUE(dm->RestoreConnection()) << dm->sqlerrorlist.Text();
      // The unit stands on the session the program lent the module. The program's ROLLBACK
      // ends it, and says that its own unit was committed inside the procedure.
      try {
        c().Execute("ROLLBACK");
        ADD_FAILURE() << "ROLLBACK answered ok after the program's unit was committed inside";
      } catch (const platform::SqlError& e) {
        EXPECT_NE(std::string(e.what()).find("committed inside"), std::string::npos) << e.what();
      }
    } else {
      EXPECT_NO_THROW(c().Execute("COMMIT"));
    }
    return ask ? "5/0,6/0,1/0" : "5/0,6/0,1/1";
  });
}

// The program's unit committed inside the closing procedure; later, in autocommit, a lone CALL of
// another procedure begins a unit of its own and leaves it open. The program is told to end that
// unit, and its ROLLBACK does: the procedure's write is not stored, and the next change is. The
// ROLLBACK is the program's own end of the unit the closing procedure committed, which it was not
// told of: it fails, naming that procedure (R1 stays stored).
TEST_F(ClosingProcedure, AUnitLeftOpenLaterIsEndedByTheProgramsRollback) {
  testsupport::runcompound(conn, "CREATE PROCEDURE labopen() BEGIN START TRANSACTION; "
                                 "UPDATE orders SET TotalNett = 1 WHERE AutoJobnum = 3; END");
  eachcase([this](bool ask) -> std::string {
    const auto unit = c().Transaction();
    c().Execute("CALL labcommit()");
    if (ask) {
      EXPECT_EQ(sqltest::endname(c().TransactionOutcome(*unit)), "Committed");
    }
    c().Execute("CALL labopen()");
    EXPECT_FALSE(status("R2", 6)) << "answered stored into the unit the procedure left open";
    EXPECT_NE(o().perrmess.find("labopen"), std::string::npos) << o().perrmess;
    try {
      c().Execute("ROLLBACK");
      ADD_FAILURE() << "ROLLBACK answered ok after the program's unit was committed inside labcommit";
    } catch (const platform::SqlError& e) {
      EXPECT_NE(std::string(e.what()).find("labcommit"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(c().InTransaction()) << "the unit labopen left open stands after the ROLLBACK";
    return "5/0,6/0,1/0";
  });
}

}  // namespace closingprocedure
