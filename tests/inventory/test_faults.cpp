// Stock movements and purchase-order numbers across faults made for real on the test's server:
// a session killed in the middle of a movement or while idle, a connection cut by a relay (a
// network blip, an outage with the server away for a while, a COMMIT whose answer is lost), a
// stale error of the table layer before a genuine duplicate time stamp, bins wider than their
// columns and codes with accented letters.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "tests/inventory/inventorytest.h"
#include "tests/platform/sql/cutproxy.h"

namespace {

using inventorytest::code;
using inventorytest::InventoryTest;
using inventorytest::RelayedStockTest;
using sqltest::CutProxy;

// A movement whose INSERT is held by a trigger while its session is killed: nothing of it
// stays on the server, so it is redone whole in a new transaction (number drawn again, item
// locked again). No two movements share a number, and the level counts every movement once.
TEST_F(InventoryTest, AMovementWhoseSessionIsKilledMidwayIsRedoneWhole) {
  tInvenObj& e = engine();
  addrow(code, 5);
  std::int64_t first = 0;
  ASSERT_TRUE(e.Setstockreceipt(first, code, 1, "PO0", "SUP"));  // reads the item, prepares
  // Made by the engine's own account: a session runs a trigger as its maker, and the killer
  // sees (and may end) the sessions of its own account only.
  platform::SqlConnection maker;
  maker.Connect(otherparams(true));
  // The INSERT waits while the table holdtx has a row; the killer empties it right after the
  // kill, so the movement done again does not wait.
  maker.Execute("CREATE TABLE holdtx (x INT)");
  maker.Execute("INSERT INTO holdtx VALUES (1)");
  maker.Execute("CREATE TRIGGER slow BEFORE INSERT ON inv_tx FOR EACH ROW "
                "SET @held = (SELECT SUM(SLEEP(5)) FROM holdtx)");
  const unsigned long session = app->dbobj->connection->ThreadId();
  std::string killerror;
  std::thread killer([&] {
    try {
      platform::SqlConnection k;
      k.Connect(otherparams(true));  // the account of the engine's session, which it may see
      for (int i = 0; i < 500; ++i) {
        const auto r = k.Query("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                               std::to_string(session) + " AND STATE = 'User sleep'");
        if (r.Text(0, 0) != "0") {
          k.Execute("KILL " + std::to_string(session));
          k.Execute("DELETE FROM holdtx");  // waits for the killed INSERT's read lock to go
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      killerror = "the movement never reached its INSERT";
    } catch (const std::exception& x) {
      killerror = x.what();
    }
  });
  std::int64_t killed = 0;
  layer->mark();
  const bool written = e.Setstockreceipt(killed, code, 3, "PO1", "SUP");
  killer.join();
  ASSERT_EQ(killerror, "");
  EXPECT_TRUE(written) << e.Txerrlog->Text();
  // The INSERT was cut off with its session, and the movement was redone whole on a new one:
  // no change of it is said to be cancelled.
  EXPECT_NE(app->dbobj->connection->ThreadId(), session);
  EXPECT_FALSE(layer->logged("changes not written into the open transaction are cancelled"));
  std::int64_t after = 0;
  EXPECT_TRUE(e.Setstockreceipt(after, code, 4, "PO2", "SUP")) << e.Txerrlog->Text();

  EXPECT_EQ(level(code), 5 + 1 + 3 + 4);
  const auto m = moves(code);
  ASSERT_EQ(m.size(), 3u);
  std::set<std::string> numbers;
  for (const auto& row : m) numbers.insert(row.at("num"));
  EXPECT_EQ(numbers, (std::set<std::string>{"1", "2", "3"}));
  EXPECT_EQ(std::to_string(killed), m[1].at("num"));
  EXPECT_EQ(one("SELECT Setting FROM settings WHERE IDField = 'NextInvennum'"), "3");
  EXPECT_EQ(count("inv_tx", "Quantity = 3"), 1);
  closezydataapp();
}

// After a session killed while idle, a network blip that cuts every connection, and an outage
// during which the server cannot be reached at all, the first movement and the first
// purchase-order number are good ones. During the outage a movement is reported failed with
// nothing stored, and no number is handed out.
TEST_F(RelayedStockTest, TheFirstMovementAndNumberAfterALostSessionAreGood) {
  tInvenObj& e = engine();
  tPOObj& p = openpo();
  addrow(code, 5);
  std::int64_t n = 0;
  ASSERT_TRUE(e.Setstockreceipt(n, code, 1, "PO0", "SUP"));
  const int firstpo = p.FindNextPONum(1);
  ASSERT_GT(firstpo, 0);
  struct Case {
    const char* name;
    std::function<void()> fault;
    bool outage;
  };
  const Case cases[] = {
      {"idle session killed", [&] { killsession(); }, false},
      {"every connection cut", [&] { proxy->CutAll(); }, false},
      {"server away for a while", [&] { proxy->Down(); }, true},
  };
  int expected = 6;
  int ponum = firstpo;
  for (const Case& c : cases) {
    for (const bool movement : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (movement ? " movement" : " PO number"));
      c.fault();
      if (c.outage) {
        std::int64_t lost = 0;
        EXPECT_FALSE(e.Setstockreceipt(lost, code, 100, "AWAY", "SUP"));
        EXPECT_EQ(p.FindNextPONum(1), 0);
        proxy->Up();
      }
      if (movement) {
        std::int64_t m = 0;
        EXPECT_TRUE(e.Setstockreceipt(m, code, 2, "BACK", "SUP")) << e.Txerrlog->Text();
        expected += 2;
        EXPECT_EQ(level(code), expected);
      } else {
        const int next = p.FindNextPONum(1);
        EXPECT_GT(next, ponum);
        if (next > ponum) ponum = next;
      }
    }
  }
  EXPECT_EQ(count("inv_tx", "Reference = 'AWAY'"), 0);
  EXPECT_EQ(count("inv_tx", "Reference = 'BACK'"), 3);
  closezydataapp();
}

// The relay passes the movement's COMMIT to the server and cuts the connection instead of
// passing the answer on (or cuts it before the COMMIT gets there): the movement is reported as
// what happened to it, and stored once.
TEST_F(RelayedStockTest, AMovementWhoseCommitAnswerIsLostIsReportedAsStored) {
  tInvenObj& e = engine();
  addrow(code, 6);
  std::int64_t n = 0;
  ASSERT_TRUE(e.Setstockreceipt(n, code, 1, "PO0", "SUP"));
  int expected = 7;
  for (const CutProxy::Cut cut : {CutProxy::Cut::AfterCommit, CutProxy::Cut::BeforeCommit}) {
    SCOPED_TRACE(cut == CutProxy::Cut::AfterCommit ? "answer lost" : "COMMIT lost");
    e.Txerrlog->Clear();
    proxy->Arm(cut);
    std::int64_t m = 0;
    EXPECT_TRUE(e.Setstockreceipt(m, code, 3, "PO1", "SUP")) << e.Txerrlog->Text();
    EXPECT_TRUE(proxy->Cutdone());
    expected += 3;
    EXPECT_EQ(level(code), expected);
    EXPECT_EQ(e.Txerrlog->Count(), 0) << e.Txerrlog->Text();
    EXPECT_EQ(count("inv_tx", "TxNum = " + std::to_string(m)), 1);
    EXPECT_EQ(getinvheaderobj()->d.currlevel, expected);
  }
  EXPECT_EQ(count("inv_tx", "Reference = 'PO1'"), 2);
  closezydataapp();
}

// An old failure still kept by the table layer decides nothing: a movement whose time stamp
// another workstation has taken already is tried a second later and stored, and a movement
// that fails is logged with its own reason.
TEST_F(InventoryTest, AStaleErrorNeitherStopsTheRetryNorNamesTheFailure) {
  tInvenObj& e = engine();
  addrow(code, 5);
  // The clock stands still: the receipt's stamp is known, and another workstation has it.
  clock_.reset();
  clock_.emplace(platform::clockslot(),
                 platform::fixedlocalclock(platform::encodedatetime(2025, 3, 4, 11, 0, 0)));
  conn.Execute("INSERT INTO inv_tx (Code, TxType, TxNum, Quantity, DateTime) VALUES (" +
               q(uppertext(code) + "250304110000") + ", 'R', 99, 1, '250304110000')");
  const std::string stale = "inv_tx SQL Error Lost connection to server during query";
  globaljarerror->seterror(jarerrSql, stale, 2013);
  std::int64_t n = 0;
  EXPECT_TRUE(e.Setstockreceipt(n, code, 3, "PO1", "SUP")) << e.Txerrlog->Text();
  EXPECT_EQ(level(code), 8);
  EXPECT_EQ(count("inv_tx", "Code = " + q(uppertext(code) + "250304110001")), 1);

  conn.Execute("CREATE TRIGGER refuse BEFORE INSERT ON inv_tx FOR EACH ROW "
               "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the lab'");
  globaljarerror->seterror(jarerrSql, stale, 2013);
  e.Txerrlog->Clear();
  n = 0;
  EXPECT_FALSE(e.Setstockreceipt(n, code, 3, "PO2", "SUP"));
  EXPECT_NE(e.Txerrlog->Text().find("refused by the lab"), std::string::npos) << e.Txerrlog->Text();
  EXPECT_EQ(e.Txerrlog->Text().find("Lost connection"), std::string::npos) << e.Txerrlog->Text();
  EXPECT_EQ(level(code), 8);
  conn.Execute("DROP TRIGGER refuse");
  closezydataapp();
}

// A bin wider than its column is refused with the row-set engine's reason; the level and the
// bins stay as they were and no movement is written. A bin that fits is stored whole.
TEST_F(InventoryTest, ABinWiderThanItsColumnIsRefusedNotCut) {
  tInvenObj& e = engine();
  addrow(code, 5, 0, "B1", "OVER1");
  struct Case {
    const char* name;
    std::function<bool(std::int64_t&)> move;
    const char* column;
    std::string stored;  // the column afterwards
    const char* reason;  // empty: written
  };
  const Case cases[] = {
      {"pick bin of 10", [&](std::int64_t& n) { return e.Setbin(code, "SHELF-1234", n, "R"); },
       "Bin", "B1", "Bin: 10 characters do not fit the column's width of 6"},
      {"overstock bin of 11",
       [&](std::int64_t& n) { return e.Setoverstockbin(code, "STORE-A-12B", n, "R"); },
       "OverstockBin", "OVER1", "OverstockBin: 11 characters do not fit the column's width of 10"},
      {"pick bin of 6", [&](std::int64_t& n) { return e.Setbin(code, "SHELF1", n, "R"); }, "Bin",
       "SHELF1", ""},
  };
  int movements = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e.Txerrlog->Clear();
    std::int64_t n = 0;
    const bool written = c.move(n);
    EXPECT_EQ(header(code, c.column), c.stored);
    EXPECT_EQ(level(code), 5);
    if (*c.reason) {
      EXPECT_FALSE(written);
      EXPECT_NE(e.Txerrlog->Text().find(c.reason), std::string::npos) << e.Txerrlog->Text();
    } else {
      EXPECT_TRUE(written) << e.Txerrlog->Text();
      ++movements;
    }
    EXPECT_EQ(static_cast<int>(moves(code).size()), movements);
  }
  closezydataapp();
}

// A code with a lower-case accented letter is found and moved like any other.
TEST_F(InventoryTest, ACodeWithAnAccentedLetterIsMoved) {
  tInvenObj& e = engine();
  const std::string accented = "L-Caf\xC3\xA9" "1";
  addrow(accented, 5);
  std::int64_t n = 0;
  EXPECT_TRUE(e.Setstockreceipt(n, accented, 3, "PO1", "SUP")) << e.Txerrlog->Text();
  EXPECT_EQ(level(accented), 8);
  EXPECT_EQ(moves("L-CAF").size(), 1u);
  EXPECT_TRUE(e.readinvenheader("", "", "L-CAF\xC3\x89" "1", "", 5));
  EXPECT_EQ(getinvheaderobj()->d.currlevel, 8);
  closezydataapp();
}

// Faults met by a movement on a session made anew (after the old one was killed while idle):
// the relay cuts a chosen request before the server gets it or before its answer comes back,
// or the answer to the COMMIT is lost and the server stays away for 1.5 s. A movement is
// stored once, or reported "not known whether stored" when the server could not be asked; the
// next movement settles the level, and no movement is written twice.
TEST_F(RelayedStockTest, AMovementOnANewSessionIsRedoneWholeOrSaidNotKnown) {
  tInvenObj& e = engine();
  addrow(code, 10);
  std::int64_t n = 0;
  ASSERT_TRUE(e.Setstockreceipt(n, code, 1, "PO0", "SUP"));  // reads the item, prepares
  struct Case {
    const char* name;
    CutProxy::Cut cut;
    const char* prefix;
    int awayms;
    bool known;  // false: the outcome is said to be not known
  };
  const Case cases[] = {
      {"cut before the key read of the movement row", CutProxy::Cut::BeforeCommit, "SHOW INDEX",
       0, true},
      {"cut after the key read of the movement row", CutProxy::Cut::AfterCommit, "SHOW INDEX", 0,
       true},
      {"cut before the number is drawn", CutProxy::Cut::BeforeCommit, "START TRANSACTION", 0,
       true},
      {"cut after the number is drawn", CutProxy::Cut::AfterCommit, "START TRANSACTION", 0, true},
      {"COMMIT answer lost, server away", CutProxy::Cut::AfterCommit, "COMMIT", 1500, false},
  };
  int expected = 11;
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ref = "CUT" + std::to_string(++index);
    e.Txerrlog->Clear();
    // The old session is gone, and the next statement is on a new one: so is the movement.
    killsession();
    EXPECT_EQ(app->dbobj->connection->Query("SELECT 1").Text(0, 0), "1");
    proxy->AwayAfterCut(c.awayms);
    proxy->Arm(c.cut, c.prefix);
    std::int64_t m = 0;
    const bool written = e.Setstockreceipt(m, code, 3, ref, "SUP");
    EXPECT_TRUE(proxy->Cutdone());
    proxy->Up();
    expected += 3;
    EXPECT_EQ(count("inv_tx", "Reference = " + q(ref)), 1);
    EXPECT_EQ(level(code), expected);
    if (c.known) {
      EXPECT_TRUE(written) << e.Txerrlog->Text();
      EXPECT_EQ(e.Txerrlog->Count(), 0) << e.Txerrlog->Text();
    } else {
      EXPECT_FALSE(written);
      EXPECT_NE(e.Txerrlog->Text().find("not known whether stored"), std::string::npos)
          << e.Txerrlog->Text();
    }
    // The next movement goes in on the level the server holds.
    std::int64_t next = 0;
    EXPECT_TRUE(e.Setstockreceipt(next, code, 1, ref + "N", "SUP")) << e.Txerrlog->Text();
    expected += 1;
    EXPECT_EQ(level(code), expected);
    EXPECT_EQ(getinvheaderobj()->d.currlevel, expected);
  }
  // Every movement has a number of its own.
  EXPECT_EQ(one("SELECT COUNT(DISTINCT TxNum) = COUNT(*) FROM inv_tx"), "1");
  closezydataapp();
}

// A consignment change whose COMMIT answer is lost: with the server back at once it is asked
// and the change is stored once; with the server away for 1.5 s the outcome is said to be not
// known (in the failed-movement log, the answer false), and the next movement settles it first:
// the server says whether it holds the change and its movement, which is never written twice.
TEST_F(RelayedStockTest, AConsignmentMovementWhoseCommitAnswerIsLostIsNeverWrittenTwice) {
  zydataappoptions = new zydataappoptionsdefn{};
  zydataappoptions->inventoryconfigured = true;
  tInvenObj& e = engine();
  ASSERT_TRUE(globalzydataapp->CheckConsignmentOpen("ann"));
  e.Operatorid = "ann";
  addrow(code, 5);
  conn.Execute("INSERT INTO consignment VALUES ('K1*F-A', 3, 2.0)");
  platform::SqlConnection& c = *app->dbobj->connection;
  // The COMMIT cut is the movement row's: armed when its INSERT goes out.
  std::atomic<bool> armnext{false};
  std::atomic<int> awayms{0};
  std::atomic<CutProxy::Cut> armcut{CutProxy::Cut::None};
  c.SetTracer([&](const std::string& s) {
    if (armnext && s.rfind("INSERT INTO", 0) == 0 && s.find("inv_tx") != std::string::npos) {
      armnext = false;
      proxy->AwayAfterCut(awayms);
      proxy->Arm(armcut);
    }
  });
  // A wait of a second or more outlasts the outage: the server is back after it.
  sleeper_.reset();
  sleeper_.emplace(jarsleeperslot(), [&](int ms) {
    if (ms >= 1000) proxy->Up();
  });
  struct Case {
    const char* name;
    CutProxy::Cut cut;
    int awayms;
    bool known;
    bool stored;  // the server holds the change
  };
  const Case cases[] = {
      {"answer lost, server back at once", CutProxy::Cut::AfterCommit, 0, true, true},
      {"answer lost, server away", CutProxy::Cut::AfterCommit, 1500, false, true},
      {"COMMIT lost, server away", CutProxy::Cut::BeforeCommit, 1500, false, false},
  };
  int level = 3;
  int number = 100;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    e.Txerrlog->Clear();
    awayms = k.awayms;
    armcut = k.cut;
    armnext = true;
    ++number;
    EXPECT_EQ(e.consignmentadd(number, "K1", "F-A", 2, 2.0, "cut"), k.known);
    EXPECT_TRUE(proxy->Cutdone());
    proxy->Up();
    if (k.stored) level += 2;
    EXPECT_EQ(one("SELECT Level FROM consignment WHERE Keyval = 'K1*F-A'"), std::to_string(level));
    EXPECT_EQ(e.lastwritenotknown, !k.known);
    if (k.known) {
      EXPECT_EQ(e.Txerrlog->Count(), 0) << e.Txerrlog->Text();
    } else {
      EXPECT_NE(e.Txerrlog->Text().find("not known whether stored"), std::string::npos)
          << e.Txerrlog->Text();
    }
    // The next movement settles what was left.
    std::int64_t n = 0;
    EXPECT_TRUE(e.Setstockreceipt(n, code, 1, "NEXT", "SUP")) << e.Txerrlog->Text();
    EXPECT_EQ(count("inv_tx", "TxNum = " + std::to_string(number)), k.stored ? 1 : 0);
    if (!k.known) {
      EXPECT_NE(e.Txerrlog->Text().find(k.stored ? "Stored; the answer to its COMMIT was lost"
                                                 : "Not stored; the answer to its COMMIT was lost"),
                std::string::npos)
          << e.Txerrlog->Text();
    }
    EXPECT_EQ(one("SELECT Level FROM consignment WHERE Keyval = 'K1*F-A'"), std::to_string(level));
    EXPECT_FALSE(e.txobj()->UpdatesPending());
  }
  c.SetTracer(nullptr);
  EXPECT_EQ(moves("K1*F-A").size(), 2u);
  closezydataapp();
}

// A movement inside a transaction its caller opened: a lock wait fails it without undoing the
// caller's earlier write; a session lost under it fails it, and the caller's COMMIT is refused
// with the reason, nothing of the caller's unit stored. A movement of its own waits a held row
// out a bounded number of times and fails with nothing stored, its number given back.
TEST_F(RelayedStockTest, AMovementInACallersTransactionLeavesItToTheCaller) {
  tInvenObj& e = engine();
  addrow(code, 5);
  std::int64_t n = 0;
  ASSERT_TRUE(e.Setstockreceipt(n, code, 1, "PO0", "SUP"));
  conn.Execute("CREATE TABLE callers (tag VARCHAR(10))");
  platform::SqlConnection& c = *app->dbobj->connection;
  c.Execute("SET SESSION innodb_lock_wait_timeout = 1");
  platform::SqlConnection holder;
  holder.Connect(otherparams(true));
  {
    SCOPED_TRACE("row held, own transaction");
    holder.Execute("START TRANSACTION");
    (void)holder.Query("SELECT * FROM inv_header WHERE Code = " + q(code) + " FOR UPDATE");
    e.Txerrlog->Clear();
    std::int64_t m = 0;
    EXPECT_FALSE(e.Setstockreceipt(m, code, 3, "HELD", "SUP"));
    EXPECT_NE(e.Txerrlog->Text().find("Lock wait"), std::string::npos) << e.Txerrlog->Text();
    EXPECT_FALSE(c.InTransaction());
    holder.Execute("COMMIT");
    EXPECT_EQ(count("inv_tx", "Reference = 'HELD'"), 0);
    EXPECT_EQ(one("SELECT Setting FROM settings WHERE IDField = 'NextInvennum'"), "1");
    EXPECT_EQ(level(code), 6);
  }
  {
    SCOPED_TRACE("row held, caller's transaction");
    holder.Execute("START TRANSACTION");
    (void)holder.Query("SELECT * FROM inv_header WHERE Code = " + q(code) + " FOR UPDATE");
    c.Execute("START TRANSACTION");
    c.Execute("INSERT INTO callers VALUES ('early')");
    std::int64_t m = 0;
    EXPECT_FALSE(e.Setstockreceipt(m, code, 3, "HELD", "SUP"));
    ASSERT_TRUE(c.InTransaction());  // never rolled back by the movement
    c.Execute("COMMIT");
    holder.Execute("COMMIT");
    EXPECT_EQ(count("callers", "tag = 'early'"), 1);
    EXPECT_EQ(count("inv_tx", "Reference = 'HELD'"), 0);
  }
  {
    SCOPED_TRACE("session lost, caller's transaction");
    c.Execute("START TRANSACTION");
    c.Execute("INSERT INTO callers VALUES ('first')");
    killsession();
    std::int64_t m = 0;
    EXPECT_FALSE(e.Setstockreceipt(m, code, 3, "LOST", "SUP"));
    EXPECT_TRUE(c.TransactionLost());
    EXPECT_THROW(c.Execute("INSERT INTO callers VALUES ('later')"), platform::SqlError);
    try {
      c.Execute("COMMIT");
      ADD_FAILURE() << "the caller's COMMIT succeeded";
    } catch (const platform::SqlError& x) {
      EXPECT_STREQ(x.what(), "The transaction was lost with its session");
    }
    EXPECT_EQ(count("callers", "tag IN ('first', 'later')"), 0);
    EXPECT_EQ(count("inv_tx", "Reference = 'LOST'"), 0);
    // The connection is usable again: the next movement goes in.
    std::int64_t after = 0;
    EXPECT_TRUE(e.Setstockreceipt(after, code, 2, "AFTER", "SUP")) << e.Txerrlog->Text();
    EXPECT_EQ(level(code), 8);
  }
  closezydataapp();
}

// A consignment change whose connection the relay cuts at a chosen request (before the server
// gets it or before its answer comes back), the server away for 1.5 s after the cut: the
// answer is what the server holds (true with the level change and its movement stored, false
// with neither, or "not known whether stored" in the failed-movement log), a change made while
// the server is away stores nothing, nothing of a change answered false is written by a later
// call, and after the next change the level equals what its movement rows add up to. Each case
// works on a consignment row of its own, loaded before the cut.
TEST_F(RelayedStockTest, AConsignmentChangeCutAnywhereIsStoredWholeOrNotAtAll) {
  zydataappoptions = new zydataappoptionsdefn{};
  zydataappoptions->inventoryconfigured = true;
  tInvenObj& e = engine();
  ASSERT_TRUE(globalzydataapp->CheckConsignmentOpen("ann"));
  e.Operatorid = "ann";
  platform::SqlConnection& c = *app->dbobj->connection;
  // The cut is armed when the chosen statement is about to go out.
  enum class Point { Number, Movement, Commit };
  std::atomic<bool> armed{false};
  std::atomic<bool> movementsent{false};
  Point point = Point::Number;
  CutProxy::Cut cut = CutProxy::Cut::None;
  c.SetTracer([&](const std::string& s) {
    if (!armed) return;
    const bool movement = s.rfind("INSERT INTO", 0) == 0 && s.find("inv_tx") != std::string::npos;
    bool hit = false;
    switch (point) {
      case Point::Number: hit = s.find("`settings`") != std::string::npos; break;
      case Point::Movement: hit = movement; break;
      case Point::Commit: hit = movementsent && s == "COMMIT"; break;
    }
    if (movement) movementsent = true;
    if (!hit) return;
    armed = false;
    proxy->AwayAfterCut(1500);
    proxy->ArmRequest(cut, 1);
  });
  struct Case {
    const char* name;
    Point point;
    CutProxy::Cut cut;
  };
  const Case cases[] = {
      {"cut before the movement number is drawn", Point::Number, CutProxy::Cut::BeforeCommit},
      {"cut after the movement number is drawn", Point::Number, CutProxy::Cut::AfterCommit},
      {"cut before the movement row", Point::Movement, CutProxy::Cut::BeforeCommit},
      {"cut after the movement row", Point::Movement, CutProxy::Cut::AfterCommit},
      {"COMMIT lost", Point::Commit, CutProxy::Cut::BeforeCommit},
      {"answer to the COMMIT lost", Point::Commit, CutProxy::Cut::AfterCommit},
  };
  int index = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ++index;
    const std::string consign = "K" + std::to_string(index);
    const std::string key = consign + "*F-A";
    const std::string ref = "CUT" + std::to_string(index);
    auto level = [&] {
      return std::stoi(one("SELECT Level FROM consignment WHERE Keyval = " + q(key)));
    };
    auto moved = [&] {
      return std::stoi(one("SELECT COALESCE(SUM(Quantity), 0) FROM inv_tx WHERE Code LIKE " +
                           platform::sql::likeprefix(conn, key)));
    };
    conn.Execute("INSERT INTO consignment VALUES (" + q(key) + ", 0, 2.0)");
    ASSERT_TRUE(e.consignmentadd(0, consign, "F-A", 2, 2.0, ref + "A")) << e.Txerrlog->Text();
    ASSERT_EQ(level(), 2);
    e.Txerrlog->Clear();
    point = k.point;
    cut = k.cut;
    movementsent = false;
    armed = true;
    const bool answer = e.consignmentadd(0, consign, "F-A", 2, 2.0, ref);
    ASSERT_TRUE(proxy->Cutdone());
    // Another change while the server is still away: nothing of it is stored, now or later.
    EXPECT_FALSE(e.consignmentadd(0, consign, "F-A", 2, 2.0, ref + "W"));
    proxy->Up();
    const int stored = count("inv_tx", "Reference = " + q(ref));
    const bool notknown = e.Txerrlog->Text().find("not known whether stored") != std::string::npos;
    if (notknown) {
      EXPECT_FALSE(answer);
    } else {
      EXPECT_EQ(answer, stored == 1) << e.Txerrlog->Text();
    }
    EXPECT_LE(stored, 1);
    EXPECT_EQ(level(), 2 + 2 * stored);
    // The next change goes in alone; the ones before are written by nobody later.
    EXPECT_TRUE(e.consignmentadd(0, consign, "F-A", 2, 2.0, ref + "N")) << e.Txerrlog->Text();
    EXPECT_EQ(count("inv_tx", "Reference = " + q(ref)), stored);
    EXPECT_EQ(count("inv_tx", "Reference = " + q(ref + "W")), 0);
    EXPECT_EQ(count("inv_tx", "Reference = " + q(ref + "N")), 1);
    EXPECT_EQ(level(), 4 + 2 * stored);
    EXPECT_EQ(level(), moved());
    if (notknown) {
      EXPECT_NE(e.Txerrlog->Text().find(stored ? "Stored; the answer to its COMMIT was lost"
                                               : "Not stored; the answer to its COMMIT was lost"),
                std::string::npos)
          << e.Txerrlog->Text();
    }
    EXPECT_FALSE(e.txobj()->UpdatesPending());
    EXPECT_FALSE(globalzydataapp->consignmentobj->UpdatesPending());
  }
  c.SetTracer(nullptr);
  // Every movement has a number of its own.
  EXPECT_EQ(one("SELECT COUNT(DISTINCT TxNum) = COUNT(*) FROM inv_tx"), "1");
  closezydataapp();
}

// A movement whose COMMIT answer is lost while the server stays away is answered false with
// "not known whether stored"; while the server still cannot be asked the next movement is
// refused with nothing stored, and once it can, the next movement first settles the earlier one
// (the failed-movement log says whether it is stored) and then goes in on the level the server
// holds.
TEST_F(RelayedStockTest, AMovementNotKnownIsSettledBeforeTheNextOne) {
  tInvenObj& e = engine();
  addrow(code, 10);
  std::int64_t n = 0;
  ASSERT_TRUE(e.Setstockreceipt(n, code, 1, "PO0", "SUP"));
  struct Case {
    const char* name;
    CutProxy::Cut cut;
    bool stored;
  };
  const Case cases[] = {
      {"answer lost", CutProxy::Cut::AfterCommit, true},
      {"COMMIT lost", CutProxy::Cut::BeforeCommit, false},
  };
  int expected = 11;
  int index = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string ref = "NK" + std::to_string(++index);
    e.Txerrlog->Clear();
    proxy->AwayAfterCut(60000);
    proxy->Arm(k.cut);
    std::int64_t m = 0;
    EXPECT_FALSE(e.Setstockreceipt(m, code, 3, ref, "SUP"));
    EXPECT_TRUE(proxy->Cutdone());
    EXPECT_TRUE(e.lastwritenotknown);
    EXPECT_NE(e.Txerrlog->Text().find("not known whether stored"), std::string::npos)
        << e.Txerrlog->Text();
    // Still away: nothing goes in, and the earlier movement stays to be settled.
    std::int64_t away = 0;
    EXPECT_FALSE(e.Setstockreceipt(away, code, 5, ref + "A", "SUP"));
    proxy->Up();
    if (k.stored) expected += 3;
    EXPECT_EQ(level(code), expected);
    EXPECT_EQ(count("inv_tx", "Reference = " + q(ref)), k.stored ? 1 : 0);
    e.Txerrlog->Clear();
    std::int64_t next = 0;
    EXPECT_TRUE(e.Setstockreceipt(next, code, 1, ref + "N", "SUP")) << e.Txerrlog->Text();
    expected += 1;
    EXPECT_FALSE(e.lastwritenotknown);
    EXPECT_NE(e.Txerrlog->Text().find(k.stored ? "Stored; the answer to its COMMIT was lost"
                                               : "Not stored; the answer to its COMMIT was lost"),
              std::string::npos)
        << e.Txerrlog->Text();
    EXPECT_NE(e.Txerrlog->Text().find(ref), std::string::npos) << e.Txerrlog->Text();
    EXPECT_EQ(level(code), expected);
    EXPECT_EQ(count("inv_tx", "Reference = " + q(ref + "A")), 0);
    EXPECT_EQ(count("inv_tx", "Reference = " + q(ref)), k.stored ? 1 : 0);
  }
  closezydataapp();
}

// A stock write inside a transaction its caller opened that fails after it has written part of
// itself (a row refused for good, a row held past the lock wait) answers false and leaves
// nothing of itself in the caller's transaction: the caller's COMMIT stores the caller's own
// rows, and neither the movement, nor the level, nor the movement counter moves.
TEST_F(InventoryTest, AStockWriteThatFailsInACallersTransactionLeavesNothingOfItself) {
  zydataappoptions = new zydataappoptionsdefn{};
  zydataappoptions->inventoryconfigured = true;
  tInvenObj& e = engine();
  ASSERT_TRUE(globalzydataapp->CheckConsignmentOpen("ann"));
  e.Operatorid = "ann";
  addrow(code, 5);
  conn.Execute("INSERT INTO consignment VALUES ('K1*F-A', 3, 2.0)");
  std::int64_t n = 0;
  ASSERT_TRUE(e.Setstockreceipt(n, code, 1, "PO0", "SUP"));
  ASSERT_TRUE(e.consignmentadd(0, "K1", "F-A", 1, 2.0, "C0"));
  conn.Execute("CREATE TABLE callers (tag VARCHAR(10))");
  platform::SqlConnection& c = *app->dbobj->connection;
  c.Execute("SET SESSION innodb_lock_wait_timeout = 1");
  platform::SqlConnection holder;
  holder.Connect(otherparams(true));
  struct Case {
    const char* name;
    std::string fault;    // made before the write
    std::string cleared;  // undone after it
    bool hold;            // the holder keeps the row below locked meanwhile
    std::string heldrow;
    bool consignment;
  };
  const std::string refuse = " FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'";
  const Case cases[] = {
      {"receipt, its header change refused", "CREATE TRIGGER refuse BEFORE UPDATE ON inv_header" +
                                                 refuse,
       "DROP TRIGGER refuse", false, "", false},
      {"consignment, its movement refused", "CREATE TRIGGER refuse BEFORE INSERT ON inv_tx" + refuse,
       "DROP TRIGGER refuse", false, "", true},
      {"receipt, its item held", "", "", true,
       "SELECT * FROM inv_header WHERE Code = " + q(code) + " FOR UPDATE", false},
      {"consignment, its row held", "", "", true,
       "SELECT * FROM consignment WHERE Keyval = 'K1*F-A' FOR UPDATE", true},
  };
  int index = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string ref = "T" + std::to_string(++index);
    const std::string counter = one("SELECT Setting FROM settings WHERE IDField = 'NextInvennum'");
    const int header = level(code);
    const std::string consigned = one("SELECT Level FROM consignment WHERE Keyval = 'K1*F-A'");
    if (!k.fault.empty()) conn.Execute(k.fault);
    if (k.hold) {
      holder.Execute("START TRANSACTION");
      (void)holder.Query(k.heldrow);
    }
    c.Execute("START TRANSACTION");
    c.Execute("INSERT INTO callers VALUES (" + q(ref) + ")");
    std::int64_t m = 0;
    const bool answer = k.consignment ? e.consignmentadd(0, "K1", "F-A", 2, 2.0, ref)
                                      : e.Setstockreceipt(m, code, 2, ref, "SUP");
    EXPECT_FALSE(answer);
    c.Execute("COMMIT");
    if (k.hold) holder.Execute("COMMIT");
    if (!k.cleared.empty()) conn.Execute(k.cleared);
    EXPECT_EQ(count("callers", "tag = " + q(ref)), 1);
    EXPECT_EQ(count("inv_tx", "Reference = " + q(ref)), 0);
    EXPECT_EQ(level(code), header);
    EXPECT_EQ(one("SELECT Level FROM consignment WHERE Keyval = 'K1*F-A'"), consigned);
    EXPECT_EQ(one("SELECT Setting FROM settings WHERE IDField = 'NextInvennum'"), counter);
    // The next write, on its own, goes in once.
    const bool next = k.consignment ? e.consignmentadd(0, "K1", "F-A", 2, 2.0, ref + "N")
                                    : e.Setstockreceipt(m, code, 2, ref + "N", "SUP");
    EXPECT_TRUE(next) << e.Txerrlog->Text();
    EXPECT_EQ(count("inv_tx", "Reference = " + q(ref + "N")), 1);
    EXPECT_EQ(count("inv_tx", "Reference = " + q(ref)), 0);
    if (k.consignment) {
      EXPECT_EQ(one("SELECT Level FROM consignment WHERE Keyval = 'K1*F-A'"),
                std::to_string(std::stoi(consigned) + 2));
    } else {
      EXPECT_EQ(level(code), header + 2);
    }
  }
  closezydataapp();
}

}  // namespace
