// A stock movement inside a transaction its caller opened (START, an INSERT of the caller's,
// then the movement) while another workstation holds the item's row: a deadlock ends the
// caller's transaction for the client too, so the next movement is refused rather than
// autocommitted and the caller's COMMIT fails with nothing of its unit stored; a lock wait
// fails the movement alone and leaves the caller's transaction standing. A movement row undone
// by a deadlock is said to be cancelled only inside the program's unit, where it is lost; in the
// engine's own unit the movement is redone.
// The engine's lookup of an item after a movement of it inside the program's unit shows the
// moved level while the unit holds it, and the level the server holds once the program has undone
// the movement (to a savepoint, by words or inside a procedure, or by its ROLLBACK); the next
// movement counts from that level.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/inventory/inventorytest.h"
#include "tests/support/lockcrossing.h"

namespace {

using inventorytest::code;
using inventorytest::InventoryTest;

TEST_F(InventoryTest, AMovementInsideACallersTransactionThatTheServerSaysNoTo) {
  tInvenObj& e = engine();
  addrow(code, 5);
  std::int64_t first = 0;
  ASSERT_TRUE(e.Setstockreceipt(first, code, 1, "PO0", "SUP")) << e.Txerrlog->Text();
  conn.Execute("CREATE TABLE callerrows (n INT) ENGINE=InnoDB");
  conn.Execute("CREATE TABLE holdrows (id INT NOT NULL PRIMARY KEY, n INT) ENGINE=InnoDB");
  conn.Execute("INSERT INTO holdrows VALUES (1, 0)");
  conn.Execute("CREATE TABLE scratch (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
  platform::SqlConnection other;
  other.Connect(sqltest::serverparams(true));
  other.SelectDatabase(dbname);
  platform::SqlConnection& mine = *app->dbobj->connection;
  const std::string item = "SELECT * FROM inv_header WHERE Code = " + q(code) + " FOR UPDATE";
  const std::size_t before = moves(code).size();
  for (const bool deadlock : {true, false}) {
    SCOPED_TRACE(deadlock ? "deadlock" : "lock wait");
    conn.Execute("DELETE FROM callerrows");
    mine.Execute("SET SESSION innodb_lock_wait_timeout = 1");
    mine.Execute("START TRANSACTION");
    mine.Execute("INSERT INTO callerrows VALUES (1)");
    std::int64_t n = 0;
    if (deadlock) {
      mine.Execute("UPDATE holdrows SET n = n + 1 WHERE id = 1");
      testsupport::LockCrossing x(other, "INSERT INTO scratch VALUES (NULL)");
      x.holdfirst(item);
      x.wait("UPDATE holdrows SET n = n + 10 WHERE id = 1");
      EXPECT_FALSE(e.Setstockreceipt(n, code, 3, "PO1", "SUP"));
      x.finish();
      EXPECT_TRUE(mine.TransactionLost());
      // The caller's unit goes on: the next movement is refused, never autocommitted.
      n = 0;
      EXPECT_FALSE(e.Setstockreceipt(n, code, 4, "PO2", "SUP"));
      EXPECT_THROW(mine.Execute("COMMIT"), platform::SqlError);
      EXPECT_EQ(count("callerrows"), 0);
    } else {
      other.Execute("START TRANSACTION");
      other.Execute(item);
      EXPECT_FALSE(e.Setstockreceipt(n, code, 3, "PO1", "SUP"));
      EXPECT_TRUE(mine.InTransaction());
      other.Execute("COMMIT");
      mine.Execute("COMMIT");
      EXPECT_EQ(count("callerrows"), 1);
    }
    EXPECT_FALSE(mine.TransactionLost());
    EXPECT_EQ(level(code), 5 + 1);
    EXPECT_EQ(moves(code).size(), before);
  }
  // Outside a transaction the next movement goes in once.
  std::int64_t after = 0;
  EXPECT_TRUE(e.Setstockreceipt(after, code, 2, "PO3", "SUP")) << e.Txerrlog->Text();
  EXPECT_EQ(level(code), 5 + 1 + 2);
  EXPECT_EQ(moves(code).size(), before + 1);
  closezydataapp();
}

// The other workstation holds every movement row (after more work), the movement waits to add
// its own, and the other asks for the item the movement has locked: the server undoes the
// movement's transaction. In the engine's own unit the movement is redone, stored once and
// answered true, and no line says a change was cancelled; inside the program's unit it fails,
// nothing of it is stored, and its row is said to be cancelled.
TEST_F(InventoryTest, AMovementRowIsSaidCancelledOnlyWhenTheProgramsUnitLosesIt) {
  tInvenObj& e = engine();
  addrow(code, 5);
  std::int64_t first = 0;
  ASSERT_TRUE(e.Setstockreceipt(first, code, 1, "PO0", "SUP")) << e.Txerrlog->Text();
  conn.Execute("CREATE TABLE scratch (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
  platform::SqlConnection other;
  other.Connect(sqltest::serverparams(true));
  other.SelectDatabase(dbname);
  platform::SqlConnection& mine = *app->dbobj->connection;
  const std::string cancelled = "changes not written into the open transaction are cancelled";
  for (const bool inunit : {false, true}) {
    SCOPED_TRACE(inunit ? "inside the program's unit" : "in the engine's own unit");
    const int levelbefore = level(code);
    const std::size_t before = moves(code).size();
    if (inunit) mine.Execute("START TRANSACTION");
    layer->mark();
    bool written = false;
    {
      testsupport::LockCrossing x(other, "INSERT INTO scratch VALUES (NULL)");
      x.holdfirst("SELECT COUNT(*) FROM inv_tx FOR UPDATE");
      std::thread movement([&] {
        std::int64_t n = 0;
        written = e.Setstockreceipt(n, code, 3, "DL", "SUP");
      });
      // The movement has its item and waits for the movement rows.
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      x.wait("UPDATE inv_header SET Level = Level WHERE Code = " + q(code));
      movement.join();
      x.finish();
      EXPECT_EQ(x.failure(), "");
    }
    std::string log;
    for (const std::string& l : layer->newlog()) log += l + "\n";
    if (inunit) {
      EXPECT_TRUE(mine.TransactionLost());
      mine.Execute("ROLLBACK");
    }
    EXPECT_EQ(written, !inunit) << e.Txerrlog->Text();
    EXPECT_EQ(moves(code).size(), before + (inunit ? 0 : 1));
    EXPECT_EQ(level(code), levelbefore + (inunit ? 0 : 3));
    EXPECT_EQ(log.find(cancelled) != std::string::npos, inunit) << log;
  }
  closezydataapp();
}

TEST_F(InventoryTest, TheLookupAfterTheProgramUndidAMovementShowsTheLevelTheServerHolds) {
  tInvenObj& e = engine();
  constexpr int Start = 20;
  addrow(code, Start);
  conn.Execute("CREATE PROCEDURE undomove() ROLLBACK TO SAVEPOINT move");
  platform::SqlConnection& mine = *app->dbobj->connection;
  const struct {
    const char* name;
    const char* undo;  // nullptr: nothing undone
    bool ends;         // the undo ends the unit
  } cases[] = {{"nothing undone", nullptr, false},
               {"an undo to a savepoint by words", "ROLLBACK TO SAVEPOINT move", false},
               {"an undo to a savepoint inside a procedure", "CALL undomove()", false},
               {"a ROLLBACK", "ROLLBACK", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = level(code);
    auto lookup = [&] {
      EXPECT_TRUE(e.readinvenheader("", "", code, "", 5)) << e.Txerrlog->Text();
      return e.headerobj()->d.currlevel;
    };
    EXPECT_EQ(lookup(), before);
    mine.Execute("START TRANSACTION");
    mine.Execute("SAVEPOINT move");
    std::int64_t n = 0;
    ASSERT_TRUE(e.Setstockissue(n, code, 3, "UNDO", "SUP", "")) << e.Txerrlog->Text();
    EXPECT_EQ(lookup(), before - 3);
    if (c.undo) mine.Execute(c.undo);
    const int held = c.undo ? before : before - 3;
    EXPECT_EQ(lookup(), held) << "the lookup shows a level the unit no longer holds";
    if (!c.ends) mine.Execute("COMMIT");
    EXPECT_EQ(level(code), held);
    EXPECT_EQ(lookup(), held);
    ASSERT_TRUE(e.Setstockissue(n, code, 1, "NEXT", "SUP", "")) << e.Txerrlog->Text();
    EXPECT_EQ(level(code), held - 1);
    EXPECT_EQ(lookup(), held - 1);
  }
  EXPECT_EQ(count("inv_tx", "Reference = 'UNDO'"), 1);
  EXPECT_EQ(level(code), Start - 3 - static_cast<int>(std::size(cases)));
  closezydataapp();
}

}  // namespace
