// What a lost session held is told to a stock movement that comes first on the session made
// again, and still to the program's own next statement. The program holds a guard lock, a user
// variable or a prepared statement on the engine's connection; the idle session ends (its idle
// limit, or a KILL). When a movement comes first it fails with what went in its failure line,
// and the next movement is written once; the program's own next statement is refused once,
// naming what went, whichever came first.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/sqloutcome.h"
#include "tests/inventory/inventorytest.h"

namespace {

using inventorytest::code;
using inventorytest::RelayedStockTest;

TEST_F(RelayedStockTest, WhatWentIsToldToAMovementThatComesFirstAndToTheProgramOnce) {
  tInvenObj& e = engine();
  addrow(code, 10);
  std::int64_t n = 0;
  ASSERT_TRUE(e.Setstockreceipt(n, code, 1, "FIRST", "SUP")) << e.Txerrlog->Text();
  platform::SqlConnection& c = *app->dbobj->connection;
  struct Held {
    const char* take;
    const char* went;
    bool rows;  // the statement returns rows
  };
  const Held helds[] = {{"SELECT GET_LOCK('lab-stocktake', 0)", "named locks", true},
                        {"SET @counted = 7", "user variables", false},
                        {"PREPARE countline FROM 'SELECT 1'", "prepared statements", false}};
  int expected = 11;
  int index = 0;
  for (const Held& held : helds) {
    for (const bool idle : {false, true}) {
      for (const bool movementfirst : {true, false}) {
        SCOPED_TRACE(std::string(held.went) + (idle ? ", the idle limit" : ", a KILL") +
                     (movementfirst ? ", a movement first" : ", the program's statement first"));
        if (held.rows)
          (void)c.Query(held.take);
        else
          c.Execute(held.take);
        if (idle) {
          const int open = proxy->Open();
          c.Execute("SET SESSION wait_timeout = 1");
          for (int i = 0; i < 100 && proxy->Open() >= open; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          ASSERT_LT(proxy->Open(), open) << "the idle session was not ended";
        } else {
          killsession();
        }
        auto refused = [&] {
          try {
            (void)c.Query("SELECT 1");
            ADD_FAILURE() << "the program's statement ran";
          } catch (const platform::SqlError& x) {
            EXPECT_EQ(x.Code(), platform::SqlErrSessionStateLost) << x.what();
            EXPECT_NE(std::string(x.what()).find(held.went), std::string::npos) << x.what();
          }
        };
        const std::string ref = "R" + std::to_string(++index);
        if (movementfirst) {
          e.Txerrlog->Clear();
          std::int64_t m = 0;
          EXPECT_FALSE(e.Setstockreceipt(m, code, 2, ref + "a", "SUP"));
          EXPECT_NE(e.Txerrlog->Text().find(held.went), std::string::npos) << e.Txerrlog->Text();
          EXPECT_TRUE(e.Setstockreceipt(m, code, 2, ref + "b", "SUP")) << e.Txerrlog->Text();
          expected += 2;
          refused();
        } else {
          refused();
          std::int64_t m = 0;
          EXPECT_TRUE(e.Setstockreceipt(m, code, 2, ref + "b", "SUP")) << e.Txerrlog->Text();
          expected += 2;
        }
        EXPECT_EQ(c.Query("SELECT 1").Text(0, 0), "1");
        EXPECT_EQ(count("inv_tx", "Reference = " + q(ref + "a")), 0);
        EXPECT_EQ(count("inv_tx", "Reference = " + q(ref + "b")), 1);
        EXPECT_EQ(level(code), expected);
        // The idle limit given back to the new session is the program's no more.
        c.Execute("SET SESSION wait_timeout = 28800");
      }
    }
  }
}

}  // namespace
