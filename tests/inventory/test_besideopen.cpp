// The data module closed and opened again while a transaction of the program's is lost with its
// session (a KILL while idle, the answer to a statement of the unit cut, the line down for a
// moment), on a full account and on an account with only SELECT, INSERT, UPDATE, DELETE and
// EXECUTE, with autocommit on (START TRANSACTION) and off, through closesql and then
// RestoreConnection or opendatabase, with the order store holding back nothing or ten changes
// (made before the unit began, or inside it). The open answers true and says the program's
// transaction stays refused; until the program ends it every store call is refused with the
// reason and nothing is stored; the program's ROLLBACK (or its COMMIT, which fails with the
// reason) ends it, what the program set comes back, the user variable it had is named once as
// gone, and the next order, status change and movement are each stored once. A change held
// before the unit is stored once or named as not written; nothing of the lost unit is stored.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/sqloutcome.h"
#include "tests/db/dbtest.h"
#include "tests/inventory/moduletest.h"
#include "tests/support/endsession.h"
#include "tests/support/unitends.h"

namespace besideopen {
namespace {

using inventorytest::code;
using inventorytest::ModuleTest;

constexpr int StartLevel = 50;

enum class loss { kill, answercut, linedown };
enum class held { none, beforeunit, insideunit };

class BesideOpen : public ModuleTest {
 protected:
  void openas(const std::string& user, const std::string& password) {
    ModuleTest::openas(user, password);
    if (dm) dm->Closewaitseconds = 0;
  }

  // Two stored orders (jobs 1 and 2, status 1), the counter at 1000 and one stock code.
  void startrows() {
    conn.Execute("DELETE FROM orders");
    conn.Execute("DELETE FROM inv_tx");
    conn.Execute("DELETE FROM inv_header");
    conn.Execute("REPLACE INTO settings (IDField, Setting) VALUES ('NextNum', '1000')");
    conn.Execute("INSERT INTO orders (AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, "
                 "EnteredDate) VALUES (1, 'LAB1      OLD', 'LAB1', 'OLD', 1, '250101120000'), "
                 "(2, 'LAB1      TWO', 'LAB1', 'TWO', 1, '250101120000')");
    addrow(code, StartLevel);
    stock().forceinvheaderreload();
  }
  // The program's transaction lost with its session, the way asked.
  void lose(loss l) {
    const std::string statement = "UPDATE orders SET OrderStatus = 5 WHERE AutoJobnum = 1";
    switch (l) {
      case loss::kill: {
        platform::SqlConnectParams root = sqltest::serverparams();
        root.User = "root";
        root.Password.clear();
        platform::SqlConnection killer;
        killer.Connect(root);
        testsupport::endsession(killer, mine().ThreadId(), *proxy);
        EXPECT_THROW(mine().Execute(statement), platform::SqlError);
        break;
      }
      case loss::answercut:
        proxy->Arm(sqltest::CutProxy::Cut::AfterCommit, statement);
        EXPECT_THROW(mine().Execute(statement), platform::SqlError);
        EXPECT_TRUE(proxy->Cutdone());
        proxy->Arm(sqltest::CutProxy::Cut::None);
        break;
      case loss::linedown:
        proxy->Down();
        EXPECT_THROW(mine().Execute(statement), platform::SqlError);
        proxy->Up();
        break;
    }
  }
  // No job number twice, and the counter at the highest stored.
  void numbersheld() {
    EXPECT_EQ(count("orders", "1=1"), std::stoi(one("SELECT COUNT(DISTINCT AutoJobnum) FROM orders")));
    const long long highest = std::stoll(one("SELECT MAX(AutoJobnum) FROM orders"));
    EXPECT_GE(std::stoll(one("SELECT Setting FROM settings WHERE IDField = 'NextNum'")), highest);
  }
  // Every stock level equals its start plus its stored movements.
  void levelheld() {
    // Each movement here is an issue of one.
    EXPECT_EQ(level(code), StartLevel - count("inv_tx", "1=1"));
  }

  // The program's ROLLBACK after its transaction was lost: the state ends, the user variable
  // it had is named once as gone, what it set is back, and the next order, status change and
  // movement are each stored once.
  // named: the times the program was told so already.
  void endandwork(const std::string& tag, bool autocommit, int named = 0) {
    auto program = [&](const std::string& sql) {
      try {
        mine().Execute(sql);
        return true;
      } catch (const platform::SqlError& x) {
        if (x.Code() != platform::SqlErrSessionStateLost ||
            std::string(x.what()).find("user variables") == std::string::npos) {
          ADD_FAILURE() << sql << ": " << x.what();
          return true;
        }
        ++named;
        return false;
      }
    };
    if (program("ROLLBACK")) {
      for (int i = 0; i < 3 && !program("DO 1"); ++i) {
      }
    }
    EXPECT_FALSE(mine().TransactionLost());
    EXPECT_EQ(named, 1) << "the user variable the program had is not named once as gone";
    EXPECT_EQ(mine().Query("SELECT @@autocommit").Text(0, 0), autocommit ? "1" : "0");
    EXPECT_NE(mine().Query("SELECT @@sql_mode").Text(0, 0).find("NO_BACKSLASH_ESCAPES"), std::string::npos);
    EXPECT_EQ(mine().Query("SELECT @@div_precision_increment").Text(0, 0), "7");
    EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1"), "1");
    EXPECT_EQ(count("inv_tx", "1=1"), 0);
    o().flushcount = 0;
    ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess << "\n" << dm->sqlerrorlist.Text();
    neworder("N" + tag);
    EXPECT_TRUE(o().pp) << o().perrmess;
    const std::string id = o().orderrec.OrderId;
    EXPECT_TRUE(setstatus("LAB1      OLD", 7)) << o().perrmess;
    stock().Txerrlog->Clear();
    std::int64_t n = 0;
    EXPECT_TRUE(stock().Setstockissue(n, code, 1, "M" + tag, "SUP", "")) << stock().Txerrlog->Text();
    if (!autocommit) {
      EXPECT_NO_THROW(mine().Execute("COMMIT"));
    }
    EXPECT_EQ(count("orders", "OrderID = " + q(id)), 1);
    EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1"), "7");
    EXPECT_EQ(count("inv_tx", "Reference = " + q("M" + tag)), 1);
    numbersheld();
    levelheld();
  }
  // What the program sets and holds on its session, then its unit with one change.
  void beginunit(bool autocommit) {
    testsupport::endunit(mine());
    mine().Execute(autocommit ? "SET autocommit = 1" : "SET autocommit = 0");
    mine().Execute("SET SESSION sql_mode = 'STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES'");
    mine().Execute("SET SESSION div_precision_increment = 7");
    mine().Execute("SET @labheld = 5");
    if (autocommit) mine().Execute("START TRANSACTION");
    mine().Execute("UPDATE orders SET OrderStatus = 3 WHERE AutoJobnum = 1");
  }
};

TEST_F(BesideOpen, AProgramsLostTransactionIsLeftToItAcrossTheModulesReopen) {
  dbtest::TestAccount lab(dbname, dbtest::LabAccountRights);
  const login full = fullaccount(), labaccount{lab.name, lab.password};
  const struct Case {
    int flushcount;
    held h;
  } cases[] = {{0, held::none}, {10, held::beforeunit}, {10, held::insideunit}};
  const loss losses[] = {loss::kill, loss::answercut, loss::linedown};
  const char* lossname[] = {"a KILL while idle", "an answer cut", "the line down"};
  const char* heldname[] = {"nothing held", "held before the unit", "held inside the unit"};
  int round = 0;
  openas(full.first, full.second);
  if (::testing::Test::HasFatalFailure()) return;
  for (const login* account : {&full, &labaccount}) {
    if (account != &full) {
      openas(account->first, account->second);
      if (::testing::Test::HasFatalFailure()) return;
    }
    for (const bool autocommit : {true, false}) {
      for (const Case& c : cases) {
        for (const loss l : losses) {
          for (const bool restore : {true, false}) {
            for (const bool commitend : {false, true}) {
              ++round;
              const std::string tag = std::to_string(round);
              SCOPED_TRACE(std::string(account == &full ? "full account" : "lab account") +
                           (autocommit ? ", autocommit" : ", autocommit off") + ", flushcount " +
                           std::to_string(c.flushcount) + ", " + heldname[static_cast<int>(c.h)] +
                           ", " + lossname[static_cast<int>(l)] +
                           (restore ? ", RestoreConnection" : ", opendatabase") +
                           (commitend ? ", the program's COMMIT" : ", the program's ROLLBACK"));
              startrows();
              testsupport::endunit(mine());
              // What the program sets and holds on its session.
              mine().Execute(autocommit ? "SET autocommit = 1" : "SET autocommit = 0");
              mine().Execute("SET SESSION sql_mode = 'STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES'");
              mine().Execute("SET SESSION div_precision_increment = 7");
              mine().Execute("SET @labheld = 5");
              o().flushcount = c.flushcount;
              ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
              std::string heldorder;
              if (c.h == held::beforeunit) {
                neworder("HB" + tag);
                EXPECT_TRUE(o().pp) << o().perrmess;
                heldorder = o().orderrec.OrderId;
                EXPECT_TRUE(setstatus("LAB1      TWO", 8)) << o().perrmess;
              }
              if (autocommit) mine().Execute("START TRANSACTION");
              mine().Execute("UPDATE orders SET OrderStatus = 3 WHERE AutoJobnum = 1");
              std::string unitorder;
              if (c.h == held::insideunit) {
                neworder("HI" + tag);
                EXPECT_TRUE(o().pp) << o().perrmess;
                unitorder = o().orderrec.OrderId;
                EXPECT_TRUE(setstatus("LAB1      TWO", 9)) << o().perrmess;
              }
              lose(l);
              ASSERT_TRUE(mine().TransactionLost()) << "the loss did not leave the program's transaction lost";
              dm->sqlerrorlist.Clear();
              dm->closesql();
              const std::string closed = dm->sqlerrorlist.Text();
              const bool open = restore ? dm->RestoreConnection() : dm->opendatabase(*app->dbobj);
              EXPECT_TRUE(open) << dm->sqlerrorlist.Text();
              EXPECT_NE(dm->sqlerrorlist.Text().find("stays refused until the program ends it"), std::string::npos)
                  << dm->sqlerrorlist.Text();
              EXPECT_TRUE(mine().TransactionLost());
              if (!open || !dm->DBOrder) return;
              // Until the program ends its transaction, each store call is refused with the reason.
              const int orders = count("orders", "1=1");
              o().flushcount = c.flushcount;
              neworder("R" + tag);
              if (c.flushcount == 0) {
                EXPECT_FALSE(o().pp) << "a new order was answered stored inside a lost transaction";
              }
              if (!o().pp) {
                EXPECT_FALSE(o().perrmess.empty());
              }
              const bool added = o().pp;
              const bool changed = setstatus("LAB1      OLD", 6);
              if (c.flushcount == 0) {
                EXPECT_FALSE(changed) << "a status change was answered stored inside a lost transaction";
              } else if (added || changed) {
                EXPECT_FALSE(o().flush()) << "a flush of held changes inside a lost transaction was answered done";
              }
              stock().Txerrlog->Clear();
              std::int64_t n = 0;
              EXPECT_FALSE(stock().Setstockissue(n, code, 1, "L" + tag, "SUP", ""));
              EXPECT_GT(stock().Txerrlog->Count(), 0) << "the refused movement names no reason";
              dm->sqlerrorlist.Clear();
              EXPECT_FALSE(dm->Readjob("LAB1      OLD", "")) << "Readjob answered inside a lost transaction";
              (void)dm->RunSQLRequest("select * from orders");
              EXPECT_FALSE(dm->RunSQLSuccess) << "RunSQLRequest answered inside a lost transaction";
              EXPECT_GT(dm->sqlerrorlist.Count(), 0) << "the refused reads name no reason";
              EXPECT_THROW(mine().Execute("UPDATE orders SET OrderStatus = 6 WHERE AutoJobnum = 1"), platform::SqlError);
              EXPECT_EQ(count("orders", "1=1"), orders);
              EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1"), "1");
              EXPECT_EQ(count("inv_tx", "1=1"), 0);
              EXPECT_EQ(level(code), StartLevel);
              // The program ends its transaction.
              int named = 0;
              auto program = [&](const std::string& sql) {
                try {
                  mine().Execute(sql);
                  return true;
                } catch (const platform::SqlError& x) {
                  if (x.Code() == platform::SqlErrSessionStateLost &&
                      std::string(x.what()).find("user variables") != std::string::npos)
                    ++named;
                  else
                    throw;
                  return false;
                }
              };
              if (commitend) {
                EXPECT_THROW(mine().Execute("COMMIT"), platform::SqlError);
              } else {
                EXPECT_NO_THROW((void)program("ROLLBACK"));
              }
              EXPECT_FALSE(mine().TransactionLost());
              for (int i = 0; i < 3; ++i) {
                try {
                  if (program("DO 1")) break;
                } catch (const platform::SqlError& x) {
                  ADD_FAILURE() << "the program's statement after its end: " << x.what();
                  break;
                }
              }
              EXPECT_EQ(named, 1) << "the user variable the program had is not named once as gone";
              // What the program set is back.
              EXPECT_EQ(mine().Query("SELECT @@autocommit").Text(0, 0), autocommit ? "1" : "0");
              EXPECT_NE(mine().Query("SELECT @@sql_mode").Text(0, 0).find("NO_BACKSLASH_ESCAPES"), std::string::npos);
              EXPECT_EQ(mine().Query("SELECT @@div_precision_increment").Text(0, 0), "7");
              // A change held before the unit: stored once, or named as not written.
              if (c.h == held::beforeunit && !autocommit) {
                // With autocommit off the store's own read opened the program's unit: what it
                // held went into that unit and is lost with it.
                EXPECT_EQ(count("orders", "OrderID = " + q(heldorder)), 0);
                EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 2"), "1");
              } else if (c.h == held::beforeunit) {
                const int stored = count("orders", "OrderID = " + q(heldorder));
                const bool named = closed.find("not written") != std::string::npos ||
                                   closed.find("let go") != std::string::npos;
                EXPECT_TRUE(stored == 1 || (stored == 0 && named)) << stored << "\n" << closed;
                const std::string two = one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 2");
                EXPECT_TRUE(two == "8" || (two == "1" && named)) << two << "\n" << closed;
              }
              // Nothing of the lost unit.
              if (!unitorder.empty()) {
                EXPECT_EQ(count("orders", "OrderID = " + q(unitorder)), 0);
              }
              if (c.h == held::insideunit) {
                EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 2"), "1");
              }
              {
                // A change made after the loss and held may be written once the program ended it.
                const std::string one1 = one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1");
                EXPECT_TRUE(one1 == "1" || (one1 == "6" && c.flushcount > 0)) << one1;
              }
              EXPECT_LE(count("orders", "Reference = " + q("R" + tag)), c.flushcount == 0 ? 0 : 1);
              EXPECT_EQ(count("inv_tx", "1=1"), 0);
              // The next order, status change and movement are stored once.
              o().flushcount = 0;
              ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess << "\n" << dm->sqlerrorlist.Text();
              neworder("N" + tag);
              EXPECT_TRUE(o().pp) << o().perrmess;
              const std::string id = o().orderrec.OrderId;
              EXPECT_TRUE(setstatus("LAB1      OLD", 7)) << o().perrmess;
              stock().Txerrlog->Clear();
              EXPECT_TRUE(stock().Setstockissue(n, code, 1, "M" + tag, "SUP", "")) << stock().Txerrlog->Text();
              if (!autocommit) {
                EXPECT_NO_THROW(mine().Execute("COMMIT"));
              }
              EXPECT_EQ(count("orders", "OrderID = " + q(id)), 1);
              EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1"), "7");
              EXPECT_EQ(count("inv_tx", "Reference = " + q("M" + tag)), 1);
              numbersheld();
              levelheld();
              if (::testing::Test::HasFailure()) return;
            }
          }
        }
      }
    }
  }
}

// A second loss while the module reads beside the program's lost transaction: each request of
// the open cut in turn (before the server sees it, or its answer after it ran), until an open
// runs through. The open answers true with the program's transaction still refused, or false
// with the reason; either way the program's statements stay refused until it ends its
// transaction, and after its ROLLBACK what it set is back and the module works.
TEST_F(BesideOpen, ASecondLossDuringTheOpenBesideLeavesTheProgramsTransactionToIt) {
  dbtest::TestAccount lab(dbname, dbtest::LabAccountRights);
  const login full = fullaccount(), labaccount{lab.name, lab.password};
  const struct Cut {
    const char* name;
    sqltest::CutProxy::Cut cut;
  } cuts[] = {{"the request cut", sqltest::CutProxy::Cut::BeforeCommit},
              {"the answer cut", sqltest::CutProxy::Cut::AfterCommit}};
  int round = 0;
  openas(full.first, full.second);
  if (::testing::Test::HasFatalFailure()) return;
  for (const login* account : {&full, &labaccount}) {
    if (account != &full) {
      openas(account->first, account->second);
      if (::testing::Test::HasFatalFailure()) return;
    }
    for (const bool autocommit : {true, false}) {
      for (const bool restore : {true, false}) {
        for (const Cut& cut : cuts) {
          for (int step = 1; step < 60; ++step) {
            ++round;
            const std::string tag = std::to_string(round);
            SCOPED_TRACE(std::string(account == &full ? "full account" : "lab account") +
                         (autocommit ? ", autocommit" : ", autocommit off") +
                         (restore ? ", RestoreConnection, " : ", opendatabase, ") + cut.name +
                         " at request " + std::to_string(step));
            startrows();
            beginunit(autocommit);
            lose(loss::kill);
            ASSERT_TRUE(mine().TransactionLost());
            dm->closesql();
            dm->sqlerrorlist.Clear();
            proxy->ArmRequest(cut.cut, step);
            const bool open = restore ? dm->RestoreConnection() : dm->opendatabase(*app->dbobj);
            const bool cutdone = proxy->Cutdone();
            proxy->Arm(sqltest::CutProxy::Cut::None);
            EXPECT_TRUE(mine().TransactionLost()) << "the open ended the program's transaction";
            if (open) {
              EXPECT_NE(dm->sqlerrorlist.Text().find("stays refused until the program ends it"), std::string::npos)
                  << dm->sqlerrorlist.Text();
            } else {
              EXPECT_GT(dm->sqlerrorlist.Count(), 0) << "the open failed without a reason";
            }
            EXPECT_THROW(mine().Execute("UPDATE orders SET OrderStatus = 6 WHERE AutoJobnum = 1"), platform::SqlError);
            EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1"), "1");
            if (!open) {
              // The module is brought back once the program has ended its transaction.
              if (mine().TransactionLost()) {
                int refusals = 0;
                try {
                  mine().Execute("ROLLBACK");
                } catch (const platform::SqlError& x) {
                  ++refusals;
                  EXPECT_EQ(x.Code(), platform::SqlErrSessionStateLost) << x.what();
                }
                EXPECT_LE(refusals, 1);
              }
              dm->sqlerrorlist.Clear();
              EXPECT_TRUE(dm->RestoreConnection()) << dm->sqlerrorlist.Text();
              // The refusal naming what the lost session held, if still due, comes first.
              try {
                mine().Execute("DO 1");
              } catch (const platform::SqlError& x) {
                EXPECT_EQ(x.Code(), platform::SqlErrSessionStateLost) << x.what();
              }
              // Set again for the checks of the work that follows.
              mine().Execute("SET SESSION sql_mode = 'STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES'");
              mine().Execute("SET SESSION div_precision_increment = 7");
              mine().Execute("SET @labheld = 5");
              mine().Execute(autocommit ? "SET autocommit = 1" : "SET autocommit = 0");
              if (autocommit) mine().Execute("START TRANSACTION");
              mine().Execute("UPDATE orders SET OrderStatus = 3 WHERE AutoJobnum = 1");
              lose(loss::kill);
            }
            endandwork(tag, autocommit);
            if (::testing::Test::HasFailure()) return;
            if (!cutdone) break;
          }
        }
      }
    }
  }
}

// The line down through the open: the module cannot read beside the program's lost transaction
// and answers false with the reason, the transaction stays the program's; with the line back an
// open beside it answers true, and after the program's ROLLBACK the module works.
TEST_F(BesideOpen, AnOpenWithTheLineDownAnswersFailedAndTheNextOpenBesideWorks) {
  dbtest::TestAccount lab(dbname, dbtest::LabAccountRights);
  const login full = fullaccount(), labaccount{lab.name, lab.password};
  int round = 0;
  openas(full.first, full.second);
  if (::testing::Test::HasFatalFailure()) return;
  for (const login* account : {&full, &labaccount}) {
    if (account != &full) {
      openas(account->first, account->second);
      if (::testing::Test::HasFatalFailure()) return;
    }
    for (const bool autocommit : {true, false}) {
      for (const bool restore : {true, false}) {
        ++round;
        const std::string tag = std::to_string(round);
        SCOPED_TRACE(std::string(account == &full ? "full account" : "lab account") +
                     (autocommit ? ", autocommit" : ", autocommit off") +
                     (restore ? ", RestoreConnection" : ", opendatabase"));
        startrows();
        beginunit(autocommit);
        proxy->Down();
        EXPECT_THROW(mine().Execute("UPDATE orders SET OrderStatus = 5 WHERE AutoJobnum = 1"), platform::SqlError);
        ASSERT_TRUE(mine().TransactionLost());
        dm->closesql();
        dm->sqlerrorlist.Clear();
        const bool down = restore ? dm->RestoreConnection() : dm->opendatabase(*app->dbobj);
        EXPECT_FALSE(down) << "the module answered open with the line down";
        EXPECT_GT(dm->sqlerrorlist.Count(), 0) << "the open failed without a reason";
        EXPECT_TRUE(mine().TransactionLost());
        EXPECT_THROW(mine().Execute("UPDATE orders SET OrderStatus = 6 WHERE AutoJobnum = 1"), platform::SqlError);
        proxy->Up();
        EXPECT_TRUE(mine().TransactionLost());
        dm->sqlerrorlist.Clear();
        const bool open = restore ? dm->RestoreConnection() : dm->opendatabase(*app->dbobj);
        EXPECT_TRUE(open) << dm->sqlerrorlist.Text();
        EXPECT_NE(dm->sqlerrorlist.Text().find("stays refused until the program ends it"), std::string::npos)
            << dm->sqlerrorlist.Text();
        EXPECT_TRUE(mine().TransactionLost());
        EXPECT_THROW(mine().Execute("UPDATE orders SET OrderStatus = 6 WHERE AutoJobnum = 1"), platform::SqlError);
        EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1"), "1");
        endandwork(tag, autocommit);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// The session the open made again beside the program's lost transaction is itself ended while
// idle (a KILL, or the line down for a moment), then the module is closed and opened beside once
// more, or the program ends its transaction at once: the program's transaction stays refused
// until it ends it, the user variable it had is named once, what it set is back, and the module
// works.
TEST_F(BesideOpen, TheSessionMadeAgainBesideLostInTurnLeavesTheProgramsTransactionToIt) {
  dbtest::TestAccount lab(dbname, dbtest::LabAccountRights);
  const login full = fullaccount(), labaccount{lab.name, lab.password};
  int round = 0;
  openas(full.first, full.second);
  if (::testing::Test::HasFatalFailure()) return;
  for (const login* account : {&full, &labaccount}) {
    if (account != &full) {
      openas(account->first, account->second);
      if (::testing::Test::HasFatalFailure()) return;
    }
    for (const bool autocommit : {true, false}) {
      for (const bool bykill : {true, false}) {
        for (const bool reopen : {true, false}) {
          ++round;
          const std::string tag = std::to_string(round);
          SCOPED_TRACE(std::string(account == &full ? "full account" : "lab account") +
                       (autocommit ? ", autocommit" : ", autocommit off") +
                       (bykill ? ", a KILL" : ", the line down") +
                       (reopen ? ", opened beside again" : ", the program's end at once"));
          startrows();
          beginunit(autocommit);
          lose(loss::kill);
          ASSERT_TRUE(mine().TransactionLost());
          dm->closesql();
          dm->sqlerrorlist.Clear();
          EXPECT_TRUE(dm->RestoreConnection()) << dm->sqlerrorlist.Text();
          ASSERT_TRUE(mine().TransactionLost());
          if (bykill) {
            platform::SqlConnectParams root = sqltest::serverparams();
            root.User = "root";
            root.Password.clear();
            platform::SqlConnection killer;
            killer.Connect(root);
            testsupport::endsession(killer, mine().ThreadId(), *proxy);
          } else {
            proxy->CutAll();
            for (int i = 0; i < 400 && proxy->Open() > 0; ++i)
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          if (reopen) {
            dm->closesql();
            dm->sqlerrorlist.Clear();
            EXPECT_TRUE(dm->RestoreConnection()) << dm->sqlerrorlist.Text();
            EXPECT_NE(dm->sqlerrorlist.Text().find("stays refused until the program ends it"), std::string::npos)
                << dm->sqlerrorlist.Text();
          }
          EXPECT_TRUE(mine().TransactionLost());
          int named = 0;
          try {
            mine().Execute("UPDATE orders SET OrderStatus = 6 WHERE AutoJobnum = 1");
            ADD_FAILURE() << "the program's statement ran inside its lost transaction";
          } catch (const platform::SqlError& x) {
            // The refusal may be the one that names what the lost session held.
            if (std::string(x.what()).find("user variables") != std::string::npos) ++named;
          }
          EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1"), "1");
          endandwork(tag, autocommit, named);
        }
      }
    }
  }
}

}  // namespace
}  // namespace besideopen
