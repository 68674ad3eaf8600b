// What the order store answers for a new order, a change and a deletion written at once
// (flushcount 0), against each outcome of its write and after each kind of selection the order
// list may hold: the answer (pp and the error) is what the server holds.
// - Its own selection: stored, or not stored with the reason, or "not known whether stored"
//   while the server holds it; a session lost before the COMMIT is made again and the write
//   stored once.
// - A lookup of some columns of the orders, or another table's rows (what the data module's
//   RunSQLRequest leaves in the order list): a new order is stored once among the orders (never
//   in the other table) or not stored with the reason, and the program's selection is given
//   back; a change or a deletion of the current row is not an order's and is answered not
//   stored, touching neither table.
// A new order that is not stored leaves the record's job number as the program had it.
// Run on the full account and on one with only SELECT, INSERT, UPDATE, DELETE and EXECUTE.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "db/writeunit.h"
#include "jobs/qzrorder.h"
#include "platform/sqloutcome.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/rawsql.h"

namespace orderanswers {

using orderstoretest::OrderStoreFaults;
using sqltest::CutProxy;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class OrderAnswers : public OrderStoreFaults {
 protected:
  enum class Op { add, update, remove };
  enum class Then { stored, notstored, notknown };
  struct Selection {
    const char* name;
    const char* sql;
    bool orders;  // whole rows of the orders
  };
  struct Outcome {
    const char* name;
    std::function<void()> arm;
    Then then;
    std::string reason;  // a part of the error when not stored
  };

  void SetUp() override {
    OrderStoreFaults::SetUp();
    conn.Execute("CREATE TABLE ordcopy LIKE orders");
    conn.Execute("CREATE TABLE refusing (n INT NOT NULL PRIMARY KEY) ENGINE=InnoDB");
    for (const char* event : {"INSERT", "UPDATE", "DELETE"})
      testsupport::runcompound(
          conn, std::string("CREATE TRIGGER refuse") + event + " BEFORE " + event +
                    " ON orders FOR EACH ROW IF (SELECT COUNT(*) FROM refusing) > 0 THEN "
                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'order refused'; END IF");
  }

  std::string id(const std::string& ref) { return upperfixedid("ACC", ref); }

  // Ends the store's session from a session of the store's account.
  void endstoresession() {
    platform::SqlConnectParams p = otherparams(true);
    p.User = account_.first;
    p.Password = account_.second;
    platform::SqlConnection killer;
    killer.Connect(p);
    testsupport::endsession(killer, c().ThreadId(), *proxy);
  }
  // Once the server is back after an outage of the relay's.
  void waitback() {
    platform::SqlConnectParams p = otherparams(true);
    p.Port = proxy->Port();
    for (int i = 0; i < 100; ++i) {
      try {
        platform::SqlConnection probe;
        probe.Connect(p);
        return;
      } catch (const platform::SqlError&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    FAIL() << "the server is not back";
  }

  // The same rows on the server for every case, and a fresh module over the relay as account.
  void fresh() {
    proxy->Arm(CutProxy::Cut::None);
    proxy->AwayAfterCut(0);
    waitback();
    dm.reset();
    for (const char* t : {"orders", "ordcopy", "refusing"})
      conn.Execute(std::string("DELETE FROM ") + t);
    setcounter("1000");
    addrow(1, "ACC", "OLDA", 1, "250101120000", "", "old");
    addrow(2, "ACC", "OLDB", 1, "250101120000", "", "old");
    conn.Execute("INSERT INTO ordcopy SELECT * FROM orders");
    usedatabase(viaproxy(account_.first, account_.second));
    o().flushcount = 0;
  }

  // The server holds what op wrote, among the orders.
  bool stored(Op op) {
    switch (op) {
      case Op::add:
        return count("orders", "OrderID = " + q(id("FRESH7")) + " AND JobTray = 'new'") == 1;
      case Op::update:
        return count("orders", "OrderID = " + q(id("OLDB")) + " AND JobTray = 'new'") == 1;
      case Op::remove:
        return count("orders", "OrderID = " + q(id("OLDB"))) == 0;
    }
    return false;
  }

  std::vector<Outcome> outcomes() {
    // A failure met at the store's write of the row, before the statement is sent.
    auto atwrite = [this](platform::SqlOutcome outcome, int code, const char* text) {
      return [this, outcome, code, text] {
        dm->cdsVantorra.BeforeUpdateRecord = [=](platform::SqlDataSet&, platform::SqlUpdateKind,
                                                 bool&) {
          throw platform::SqlError(text, outcome, code, "HY000");
        };
      };
    };
    return {
        {"stored", [] {}, Then::stored, ""},
        {"refused by name", [this] { conn.Execute("INSERT INTO refusing VALUES (1)"); },
         Then::notstored, "order refused"},
        {"refused unnamed", atwrite(platform::SqlOutcome::Refused, 1644, "refused unnamed"),
         Then::notstored, "refused unnamed"},
        {"passing", atwrite(platform::SqlOutcome::Passing, 1205, "Lock wait timeout exceeded"),
         Then::notstored, "Lock wait timeout"},
        {"not run",
         [this] {
           c().Execute("SET @operator = 'anna'");
           endstoresession();
         },
         Then::notstored, "not run"},
        {"lost before the COMMIT", [this] { proxy->Arm(CutProxy::Cut::BeforeCommit); },
         Then::stored, ""},
        {"not known",
         [this] {
           proxy->Arm(CutProxy::Cut::AfterCommit);
           proxy->AwayAfterCut(1500);
         },
         Then::notknown, db::WriteNotKnown},
    };
  }

  void run(const std::pair<std::string, std::string>& account) {
    account_ = account;
    const Selection selections[] = {
        {"its own selection", "select * from orders", true},
        {"a lookup of other columns of the orders",
         "select AccountNo, OrderID from orders where AccountNo = 'ACC'", false},
        {"another table's rows", "select * from ordcopy", false},
    };
    const struct {
      const char* name;
      Op op;
    } ops[] = {{"a new order", Op::add}, {"a change", Op::update}, {"a deletion", Op::remove}};
    for (const Selection& sel : selections) {
      for (const auto& op : ops) {
        for (const Outcome& out : outcomes()) {
          // A change of a row that is not an order's is never written, whatever would meet it.
          const bool written = sel.orders || op.op == Op::add;
          if (!written && out.then != Then::stored) continue;
          SCOPED_TRACE(std::string(op.name) + " after " + sel.name + ": " + out.name);
          fresh();
          dm->RunSQLRequest(sel.sql);
          ASSERT_TRUE(dm->RunSQLSuccess) << dm->sqlerrorlist.Text();
          if (op.op == Op::add) {
            neworder("ACC", "FRESH7", 1);
            o().orderrec.JobTray = "new";
            o().orderrec.AutoJobnum = 0;
          } else {
            ASSERT_TRUE(o().findrecord(id("OLDB")));
          }
          out.arm();
          o().perrmess.clear();
          switch (op.op) {
            case Op::add:
              o().addrecord();
              break;
            case Op::update:
              o().readrecord();
              o().orderrec.JobTray = "new";
              o().updaterecord();
              break;
            case Op::remove:
              o().readrecord();
              o().deleterecord();
              break;
          }
          const bool answer = o().pp;
          const std::string error = o().perrmess;
          dm->cdsVantorra.BeforeUpdateRecord = nullptr;
          conn.Execute("DELETE FROM refusing");
          const Then then = written ? out.then : Then::notstored;
          const std::string reason = written ? out.reason : "no whole rows of the orders";
          switch (then) {
            case Then::stored:
              EXPECT_TRUE(answer) << error;
              EXPECT_TRUE(stored(op.op)) << "answered stored, not on the server";
              break;
            case Then::notstored:
              EXPECT_FALSE(answer) << "answered stored";
              EXPECT_TRUE(contains(error, reason)) << error;
              EXPECT_FALSE(stored(op.op)) << "answered not stored, yet on the server";
              break;
            case Then::notknown:
              EXPECT_FALSE(answer);
              EXPECT_TRUE(contains(error, reason)) << error;
              EXPECT_TRUE(stored(op.op));
              break;
          }
          EXPECT_EQ(count("orders", "OrderID = " + q(id("FRESH7"))),
                    op.op == Op::add && then != Then::notstored ? 1 : 0)
              << "the new order is not stored once";
          EXPECT_EQ(count("ordcopy"), 2) << "a row went into another table";
          EXPECT_EQ(count("ordcopy", "JobTray = 'new'"), 0) << "a row of another table changed";
          if (op.op == Op::add) {
            if (!answer) {
              EXPECT_EQ(o().orderrec.AutoJobnum, 0) << "the record took a number";
            }
            // The program's selection is the order list's again.
            EXPECT_EQ(dm->QZROrderds.Lastsql, sel.sql);
          }
        }
      }
    }
  }

  std::pair<std::string, std::string> account_;
};

// At a count, a new order entered while the order list holds a lookup is held among the orders
// and written when the program's lookup is given back (what is held is written before the list
// takes another selection): stored once, among the orders alone.
TEST_F(OrderAnswers, AnOrderHeldByTheCountAfterALookupIsStoredOnceAmongTheOrders) {
  account_ = useaccount(nullptr);
  for (const char* lookup : {"select AccountNo, OrderID from orders where AccountNo = 'ACC'",
                             "select * from ordcopy"}) {
    SCOPED_TRACE(lookup);
    fresh();
    o().flushcount = 2;
    dm->RunSQLRequest(lookup);
    neworder("ACC", "FRESH7", 1);
    o().orderrec.JobTray = "new";
    EXPECT_NO_THROW(o().addrecord());
    EXPECT_TRUE(o().pp) << o().perrmess;
    EXPECT_EQ(dm->QZROrderds.Lastsql, lookup);
    EXPECT_TRUE(stored(Op::add));
    EXPECT_EQ(count("ordcopy"), 2);
    EXPECT_FALSE(dm->cdsVantorra.Holds());
  }
}

TEST_F(OrderAnswers, TheAnswerIsWhatTheServerHoldsOnTheFullAccount) { run(useaccount(nullptr)); }

TEST_F(OrderAnswers, TheAnswerIsWhatTheServerHoldsOnTheLabAccount) {
  run(useaccount("SELECT, INSERT, UPDATE, DELETE, EXECUTE"));
}

}  // namespace orderanswers
