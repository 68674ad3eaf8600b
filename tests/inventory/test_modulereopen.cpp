// The lab data module closed and opened again over the data application object's database while
// the session is lost at one step of the open (the request cut before the server sees it, or its
// answer cut after the server ran it), in autocommit and with autocommit off, through
// opendatabase and through RestoreConnection. An open that answers true leaves a module whose
// order store takes a new order and a status change while the stock engine takes a movement on
// the same connection, each stored once (once the program has ended a transaction of its own
// that the loss took, which the open says); an open that answers false says why in the module's
// error list. Once the line is back, RestoreConnection answers true with the module working.
// On a full account and on an account with only SELECT, INSERT, UPDATE, DELETE and EXECUTE.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/db/dbtest.h"
#include "tests/inventory/moduletest.h"
#include "tests/support/endsession.h"
#include "tests/support/unitends.h"

namespace modulereopen {
namespace {

using inventorytest::code;
using inventorytest::ModuleTest;

constexpr int StartLevel = 50;

class ModuleReopen : public ModuleTest {
 protected:
  // One stored order (job 1, status 1), the counter at 1000 and one stock code.
  void startrows() {
    conn.Execute("DELETE FROM orders");
    conn.Execute("DELETE FROM inv_tx");
    conn.Execute("DELETE FROM inv_header");
    conn.Execute("REPLACE INTO settings (IDField, Setting) VALUES ('NextNum', '1000')");
    conn.Execute("INSERT INTO orders (AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, "
                 "EnteredDate) VALUES (1, 'LAB1      OLD', 'LAB1', 'OLD', 1, '250101120000')");
    addrow(code, StartLevel);
    stock().forceinvheaderreload();
  }
  // The program's work after the open, in a unit of its own when autocommit is off: a new
  // order, a status change of a stored one, a stock issue. Each must be answered done and be
  // stored once.
  void work(const std::string& tag, bool autocommit) {
    ASSERT_TRUE(dm->DBOrder) << "the module has no order store";
    TDBorder& o = *dm->DBOrder;
    o.flushcount = 0;
    ASSERT_GE(o.runsql("select * from orders"), 0) << o.perrmess << "\n" << dm->sqlerrorlist.Text();
    o.cleardborder();
    o.orderrec.Accountno = "LAB1";
    o.orderrec.Reference = "N" + tag;
    o.orderrec.EnteredDate = "250304100000";
    o.orderrec.OrderId = o.makeorderid();
    const std::string id = o.orderrec.OrderId;
    o.addrecord();
    EXPECT_TRUE(o.pp) << "new order refused: " << o.pperr << " '" << o.perrmess << "' job "
                      << o.orderrec.AutoJobnum << "\n" << dm->sqlerrorlist.Text();
    EXPECT_GT(o.orderrec.AutoJobnum, 0);
    EXPECT_TRUE(o.findrecord(std::string("LAB1      OLD")));
    o.readrecord();
    o.orderrec.OrderStatus = 7;
    o.updaterecord();
    EXPECT_TRUE(o.pp) << "status change refused: " << o.perrmess;
    stock().Txerrlog->Clear();
    std::int64_t n = 0;
    EXPECT_TRUE(stock().Setstockissue(n, code, 1, "M" + tag, "SUP", "")) << stock().Txerrlog->Text();
    if (!autocommit) {
      EXPECT_NO_THROW(mine().Execute("COMMIT"));
    }
    EXPECT_EQ(count("orders", "OrderID = " + q(id)), 1);
    EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1"), "7");
    EXPECT_EQ(count("inv_tx", "Reference = " + q("M" + tag)), 1);
  }
};

TEST_F(ModuleReopen, AnOpenAcrossALossAnswersFailedWithTheReasonOrLeavesAModuleThatWorks) {
  dbtest::TestAccount lab(dbname, dbtest::LabAccountRights);
  const login full = fullaccount(), labaccount{lab.name, lab.password};
  // The account with fewer rights takes every way; the full one the way the lab met.
  const struct Way {
    const char* name;
    const std::pair<std::string, std::string>& account;
    bool autocommit;
    bool restore;  // RestoreConnection, else opendatabase
  } ways[] = {
      {"lab account, autocommit, opendatabase", labaccount, true, false},
      {"lab account, autocommit off, opendatabase", labaccount, false, false},
      {"lab account, autocommit off, RestoreConnection", labaccount, false, true},
      {"full account, autocommit off, RestoreConnection", full, false, true},
  };
  const struct Loss {
    const char* name;
    sqltest::CutProxy::Cut cut;
  } losses[] = {{"the request cut", sqltest::CutProxy::Cut::BeforeCommit},
                {"the answer cut", sqltest::CutProxy::Cut::AfterCommit}};
  int round = 0;
  // The full account makes the stock tables; the lab account may not.
  openas(full.first, full.second);
  if (::testing::Test::HasFatalFailure()) return;
  const std::pair<std::string, std::string>* opened = &full;
  for (const Way& w : ways) {
    if (opened != &w.account) {
      openas(w.account.first, w.account.second);
      if (::testing::Test::HasFatalFailure()) return;
      opened = &w.account;
    }
    for (const Loss& l : losses) {
      // Each step of the open in turn, until an open runs through without meeting the cut.
      for (int step = 1; step < 60; ++step) {
        SCOPED_TRACE(std::string(w.name) + ", " + l.name + " at request " + std::to_string(step));
        ++round;
        startrows();
        testsupport::endunit(mine());
        mine().Execute(w.autocommit ? "SET autocommit = 1" : "SET autocommit = 0");
        dm->closesql();
        dm->sqlerrorlist.Clear();
        proxy->ArmRequest(l.cut, step);
        const bool open = w.restore ? dm->RestoreConnection() : dm->opendatabase(*app->dbobj);
        const bool cut = proxy->Cutdone();
        proxy->Arm(sqltest::CutProxy::Cut::None);
        if (!open) {
          EXPECT_GT(dm->sqlerrorlist.Count(), 0) << "the open failed without a reason";
          // The program ends its unit (autocommit off), and the module is brought back.
          testsupport::endunit(mine());
          dm->sqlerrorlist.Clear();
          EXPECT_TRUE(dm->RestoreConnection()) << dm->sqlerrorlist.Text();
        } else if (mine().TransactionLost()) {
          // Opened beside a transaction of the program's that the loss took: said, and the
          // program ends it.
          EXPECT_NE(dm->sqlerrorlist.Text().find("stays refused until the program ends it"),
                    std::string::npos)
              << dm->sqlerrorlist.Text();
          testsupport::endunit(mine());
        }
        work(std::to_string(round), w.autocommit);
        if (::testing::Test::HasFailure()) return;
        if (!cut) break;
      }
    }
  }
  mine().Execute("SET autocommit = 1");
  closeall();
}

// An end the program asks for through a procedure or EXECUTE IMMEDIATE, with autocommit off,
// lost while it ran (its request or its answer cut): the program's unit is over where the end is
// known by the words the library read (EXECUTE IMMEDIATE), so the module closed and opened again
// before any ROLLBACK of the program's answers true, and its stores take an order, a status
// change and a movement. A CALL is no known end, even of a procedure whose body the account may
// read and which ends with a COMMIT or ROLLBACK: the transaction stays lost, the module still
// opens, says so, and works once the program has ended it.
TEST_F(ModuleReopen, AnEndAskedThroughAProcedureAndLostLeavesAModuleThatReopens) {
  dbtest::TestAccount lab(dbname, dbtest::LabAccountRights);
  const login full = fullaccount(), labaccount{lab.name, lab.password};
  {
    // The full account's own, as the data application object connects.
    platform::SqlConnection definer;
    definer.Connect(otherparams(true));
    definer.Execute("CREATE PROCEDURE labcommit() COMMIT");
    definer.Execute("CREATE PROCEDURE labrollback() ROLLBACK");
  }
  const char* const ends[] = {"CALL labcommit()", "CALL labrollback()", "EXECUTE IMMEDIATE 'COMMIT'"};
  const struct Loss {
    const char* name;
    sqltest::CutProxy::Cut cut;
  } losses[] = {{"the request cut", sqltest::CutProxy::Cut::BeforeCommit},
                {"the answer cut", sqltest::CutProxy::Cut::AfterCommit}};
  int round = 0;
  // The full account makes the stock tables; the lab account may not.
  for (const auto* account : {&full, &labaccount}) {
    SCOPED_TRACE(account == &full ? "full account" : "lab account");
    openas(account->first, account->second);
    if (::testing::Test::HasFatalFailure()) return;
    mine().Execute("SET autocommit = 0");
    for (const char* end : ends) {
      for (const Loss& l : losses) {
        SCOPED_TRACE(std::string(end) + ", " + l.name);
        ++round;
        startrows();
        mine().Execute("UPDATE orders SET OrderStatus = 3 WHERE AutoJobnum = 1");
        proxy->Arm(l.cut, end);
        EXPECT_THROW(mine().Execute(end), platform::SqlError);
        EXPECT_TRUE(proxy->Cutdone());
        proxy->Arm(sqltest::CutProxy::Cut::None);
        const bool known = std::string(end).rfind("CALL", 0) != 0;
        EXPECT_EQ(mine().TransactionLost(), !known);
        dm->closesql();
        dm->sqlerrorlist.Clear();
        EXPECT_TRUE(dm->RestoreConnection()) << dm->sqlerrorlist.Text();
        if (!known) {
          EXPECT_NE(dm->sqlerrorlist.Text().find("stays refused until the program ends it"),
                    std::string::npos)
              << dm->sqlerrorlist.Text();
          testsupport::endunit(mine());
        }
        work(std::to_string(round), false);
        if (::testing::Test::HasFailure()) return;
      }
    }
    mine().Execute("SET autocommit = 1");
  }
  closeall();
}

// A transaction of the program's lost with its session before the data module is closed and
// opened again (a procedure never seen before lost while it ran, the session ended while idle),
// with autocommit off: the open reads beside it on a session made again and answers true; the
// stores refuse the program's work with the reason until the program ends its transaction, and
// then take an order, a status change and a movement. On a full account and a lab account.
TEST_F(ModuleReopen, AnOpenBesideAProgramsLostTransactionAnswersTrueAndLeavesItToTheProgram) {
  dbtest::TestAccount lab(dbname, dbtest::LabAccountRights);
  const login full = fullaccount(), labaccount{lab.name, lab.password};
  const struct Loss {
    const char* name;
    bool idle;  // the session ended before the statement, else a CALL's answer cut
  } losses[] = {{"a first CALL's answer cut", false}, {"the session ended while idle", true}};
  int round = 0;
  for (const auto* account : {&full, &labaccount}) {
    SCOPED_TRACE(account == &full ? "full account" : "lab account");
    openas(account->first, account->second);
    if (::testing::Test::HasFatalFailure()) return;
    for (const Loss& l : losses) {
      SCOPED_TRACE(l.name);
      ++round;
      startrows();
      const std::string procedure = "labfirst" + std::to_string(round);
      conn.Execute("CREATE PROCEDURE " + procedure + "() UPDATE orders SET OrderStatus = 4 WHERE AutoJobnum = 1");
      mine().Execute("SET autocommit = 0");
      mine().Execute("UPDATE orders SET OrderStatus = 3 WHERE AutoJobnum = 1");
      if (l.idle) {
        // The server's root account ends the session of any account.
        platform::SqlConnectParams root = sqltest::serverparams();
        root.User = "root";
        root.Password.clear();
        platform::SqlConnection killer;
        killer.Connect(root);
        testsupport::endsession(killer, mine().ThreadId(), *proxy);
        EXPECT_THROW(mine().Execute("UPDATE orders SET OrderStatus = 5 WHERE AutoJobnum = 1"),
                     platform::SqlError);
      } else {
        proxy->Arm(sqltest::CutProxy::Cut::AfterCommit, "CALL " + procedure);
        EXPECT_THROW(mine().Execute("CALL " + procedure + "()"), platform::SqlError);
        EXPECT_TRUE(proxy->Cutdone());
        proxy->Arm(sqltest::CutProxy::Cut::None);
      }
      ASSERT_TRUE(mine().TransactionLost());
      dm->closesql();
      dm->sqlerrorlist.Clear();
      EXPECT_TRUE(dm->RestoreConnection()) << dm->sqlerrorlist.Text();
      EXPECT_NE(dm->sqlerrorlist.Text().find("stays refused until the program ends it"), std::string::npos)
          << dm->sqlerrorlist.Text();
      EXPECT_TRUE(mine().TransactionLost());
      // The program's work is refused with the reason until it ends its transaction.
      TDBorder& o = *dm->DBOrder;
      o.flushcount = 0;
      o.cleardborder();
      o.orderrec.Accountno = "LAB1";
      o.orderrec.Reference = "R" + std::to_string(round);
      o.orderrec.EnteredDate = "250304100000";
      o.orderrec.OrderId = o.makeorderid();
      o.addrecord();
      EXPECT_FALSE(o.pp) << "a new order was answered stored inside a lost transaction";
      EXPECT_EQ(count("orders", "1=1"), 1);
      EXPECT_THROW(mine().Execute("UPDATE orders SET OrderStatus = 6 WHERE AutoJobnum = 1"), platform::SqlError);
      EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1"), "1");
      testsupport::endunit(mine());
      EXPECT_FALSE(mine().TransactionLost());
      EXPECT_EQ(one("SELECT @@autocommit"), "1");  // the test's own session
      work(std::to_string(round), false);
      EXPECT_EQ(mine().Query("SELECT @@autocommit").Text(0, 0), "0");
      mine().Execute("SET autocommit = 1");
      if (::testing::Test::HasFailure()) return;
    }
  }
  closeall();
}

}  // namespace
}  // namespace modulereopen
