// The lab data module's order store inside a unit of the program (a new order and a status
// change written into it, the store holding back nothing or up to ten changes), ended by a
// statement whose session is lost as it goes (its request or its answer cut): a procedure seen
// to commit or roll back every unit it ran in, EXECUTE IMMEDIATE 'COMMIT', and a procedure that
// commits on a condition, seen committing, called so that it does not. Nothing of a unit that
// did not commit is stored, an order of a unit that committed is stored once, no job number is
// handed out twice, the counter stands at the highest, and a statement the program sends for
// a unit that was not ended is refused until its ROLLBACK. The module closed and brought back
// (RestoreConnection, or opendatabase) then takes an order, a status change and a stock
// movement. In autocommit with START
// TRANSACTION units and with autocommit off, on a full account and a lab account.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/db/dbtest.h"
#include "tests/inventory/moduletest.h"
#include "tests/support/rawsql.h"
#include "tests/support/unitends.h"

namespace askedendsmodule {
namespace {

using inventorytest::code;
using inventorytest::ModuleTest;

constexpr int StartLevel = 50;

struct End {
  const char* statement;
  bool ends;     // as the server runs it, it ends the unit
  bool commits;  // and commits it
};

class AskedEndsModule : public ModuleTest {
 protected:
  // A status change of the stored order 1 through the store; whether it was answered done.
  bool setstatus(int status) { return ModuleTest::setstatus("LAB1      OLD", status); }
  // No job number twice, and the counter at the highest stored.
  void numbersheld() {
    EXPECT_EQ(count("orders"), std::stoi(one("SELECT COUNT(DISTINCT AutoJobnum) FROM orders")));
    const long long highest = std::stoll(one("SELECT MAX(AutoJobnum) FROM orders"));
    EXPECT_GE(std::stoll(one("SELECT Setting FROM settings WHERE IDField = 'NextNum'")), highest);
  }

  // Each end lost each way, with the store holding back nothing or ten changes, on both
  // accounts, in both ways of working.
  void trial(const std::vector<End>& ends) {
    dbtest::TestAccount lab(dbname, dbtest::LabAccountRights);
    const login full = fullaccount(), labaccount{lab.name, lab.password};
    conn.Execute("CREATE PROCEDURE labcommit() COMMIT");
    conn.Execute("CREATE PROCEDURE labrollback() ROLLBACK");
    testsupport::runcompound(conn, "CREATE PROCEDURE labmaybe(IN x INT) BEGIN IF x THEN COMMIT; END IF; END");
    const struct Loss {
      const char* name;
      sqltest::CutProxy::Cut cut;
    } losses[] = {{"the request cut", sqltest::CutProxy::Cut::BeforeCommit},
                  {"the answer cut", sqltest::CutProxy::Cut::AfterCommit}};
    int round = 0;
    for (const auto* account : {&full, &labaccount}) {
      for (const bool autocommit : {true, false}) {
        openas(account->first, account->second);
        if (::testing::Test::HasFatalFailure()) return;
        mine().Execute(autocommit ? "SET autocommit = 1" : "SET autocommit = 0");
        // The program's units have ended through these before, each answered.
        for (const char* seen : {"CALL labcommit()", "CALL labrollback()", "CALL labmaybe(1)", "CALL labmaybe(1)"}) {
          if (autocommit) mine().Execute("START TRANSACTION");
          mine().Execute("UPDATE orders SET OrderStatus = OrderStatus WHERE AutoJobnum = 1");
          mine().Execute(seen);
          testsupport::endunit(mine());
        }
        for (const int flushcount : {0, 10}) {
          for (const End& e : ends) {
            for (const Loss& l : losses) {
              ++round;
              const std::string tag = std::to_string(round);
              SCOPED_TRACE(std::string(account == &full ? "full account" : "lab account") +
                           (autocommit ? ", autocommit" : ", autocommit off") + ", flushcount " +
                           std::to_string(flushcount) + ", " + e.statement + ", " + l.name);
              conn.Execute("DELETE FROM orders");
              conn.Execute("DELETE FROM inv_tx");
              conn.Execute("DELETE FROM inv_header");
              conn.Execute("REPLACE INTO settings (IDField, Setting) VALUES ('NextNum', '1000')");
              conn.Execute("INSERT INTO orders (AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, "
                           "EnteredDate) VALUES (1, 'LAB1      OLD', 'LAB1', 'OLD', 1, '250101120000')");
              addrow(code, StartLevel);
              stock().forceinvheaderreload();
              o().flushcount = flushcount;
              ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
              // The unit: a new order and a status change, written into it as they are made.
              if (autocommit) mine().Execute("START TRANSACTION");
              neworder("U" + tag);
              EXPECT_TRUE(o().pp) << o().perrmess;
              const std::string unitorder = o().orderrec.OrderId;
              EXPECT_TRUE(setstatus(3)) << o().perrmess;
              const std::shared_ptr<platform::SqlTransactionTicket> ticket = mine().Transaction();
              proxy->Arm(l.cut, e.statement);
              EXPECT_THROW(mine().Execute(e.statement), platform::SqlError);
              EXPECT_TRUE(proxy->Cutdone());
              proxy->Arm(sqltest::CutProxy::Cut::None);
              const bool committed = e.commits && l.cut == sqltest::CutProxy::Cut::AfterCommit;
              // All of the unit or nothing of it.
              EXPECT_EQ(count("orders", "OrderID = " + q(unitorder)), committed ? 1 : 0);
              EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1"), committed ? "3" : "1");
              const std::string how = sqltest::endname(mine().TransactionOutcome(*ticket));
              EXPECT_NE(how, committed ? "RolledBack" : "Committed");
              if (!e.ends) {
                // The program goes on with its unit: a status change through the store, then its
                // COMMIT. Neither is done outside the unit.
                EXPECT_FALSE(setstatus(4)) << "a status change ran after the unit's session was lost";
                bool committedagain = true;
                try {
                  mine().Execute("COMMIT");
                } catch (const platform::SqlError&) {
                  committedagain = false;
                }
                EXPECT_FALSE(committedagain) << "the unit's COMMIT was answered as stored";
                EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1"), "1")
                    << "a part of a unit that did not commit is stored";
              }
              testsupport::endunit(mine());
              // The module closed and back; the next unit: an order, a status change, a
              // stock movement.
              dm->closesql();
              dm->sqlerrorlist.Clear();
              // Brought back by RestoreConnection, or opened again over the database.
              EXPECT_TRUE(flushcount == 0 ? dm->RestoreConnection() : dm->opendatabase(*app->dbobj))
                  << dm->sqlerrorlist.Text();
              o().flushcount = 0;
              ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
              if (autocommit) mine().Execute("START TRANSACTION");
              neworder("N" + tag);
              EXPECT_TRUE(o().pp) << o().perrmess;
              const std::string nextorder = o().orderrec.OrderId;
              EXPECT_TRUE(setstatus(7)) << o().perrmess;
              stock().Txerrlog->Clear();
              std::int64_t n = 0;
              EXPECT_TRUE(stock().Setstockissue(n, code, 1, "M" + tag, "SUP", "")) << stock().Txerrlog->Text();
              EXPECT_NO_THROW(mine().Execute("COMMIT"));
              EXPECT_EQ(count("orders", "OrderID = " + q(nextorder)), 1);
              EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1"), "7");
              EXPECT_EQ(count("inv_tx", "Reference = " + q("M" + tag)), 1);
              EXPECT_EQ(level(code), StartLevel - 1);
              numbersheld();
              if (::testing::Test::HasFatalFailure()) return;
            }
          }
        }
        mine().Execute("SET autocommit = 1");
      }
    }
    closeall();
  }
};

// An end asked for by a procedure seen to commit or roll back every unit it ran in, or by
// EXECUTE IMMEDIATE 'COMMIT': all of the unit is stored or none of it, and the module brought
// back takes the next unit.
TEST_F(AskedEndsModule, AUnitEndedThroughWhatItRunsAndLostLeavesNothingPartialAndAModuleThatWorks) {
  trial({{"CALL labcommit()", true, true},
         {"CALL labrollback()", true, false},
         {"EXECUTE IMMEDIATE 'COMMIT'", true, true}});
}

// A procedure that commits on a condition, seen committing, called so that it does not: the
// store's status change and the program's COMMIT that follow are refused until its ROLLBACK.
TEST_F(AskedEndsModule, ACallThatDidNotEndItsUnitLeavesTheStoresRefusedUntilTheRollback) {
  trial({{"CALL labmaybe(0)", false, false}});
}

}  // namespace
}  // namespace askedendsmodule
