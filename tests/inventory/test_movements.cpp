// Stock movements on the test's database: the columns of each type, counts and their notes,
// issues with their put-back rules and bins, shared numbers, failed writes, and two engines on
// separate connections moving the same codes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <tuple>

#include "tests/inventory/inventorytest.h"

namespace {

using inventorytest::InventoryTest;
using inventorytest::code;

// One row per movement type. Each case runs on a fresh item at level 5 in bin B1 whose ZeroCounted
// flag is set to 1, and the strings are compared with the stored columns as text.
struct typecase {
  const char* name;
  // Both arguments are references: the number starts at 0 and must come back above it, and the
  // engine is the one whose loaded header row is checked after the call.
  std::function<bool(tInvenObj&, std::int64_t&)> move;
  // newlevel is the level written on the movement row, while level below is the one left on the
  // header; a case fails if the two writes disagree.
  std::string type, qty, newlevel, cost, supplier;
  int level;  // the header's level afterwards (from 5)
  // As the flag starts at 1, "0" shows that the movement cleared it (receipt, adjust, count), and
  // "1" shows that it was left alone.
  std::string zerocounted;
};

TEST_F(InventoryTest, EachTypeWritesItsColumns) {
  // Adjustments share type "C" with counts but keep the signed difference, -2, as quantity. A
  // count stores the counted 9 and puts the earlier level, 5, in the supplier column. An issue
  // stores a positive 2 and a trimmed supplier followed by "^" and the bin.
  const std::vector<typecase> cases = {
      {"receipt", [](tInvenObj& e, std::int64_t& n) { return e.Setstockreceipt(n, code, 3, "PO1", "SUP"); },
       "R", "3", "8", "2.5", "SUP", 8, "0"},
      {"reject", [](tInvenObj& e, std::int64_t& n) { return e.Setstockreject(n, code, 2, "PO1", "SUP"); },
       "J", "2", "3", "2.5", "SUP", 3, "1"},
      {"order", [](tInvenObj& e, std::int64_t& n) { return e.Setstockorder(n, code, 7, "PO1", "SUP"); },
       "O", "7", "5", "2.5", "SUP", 5, "1"},
      {"adjust", [](tInvenObj& e, std::int64_t& n) { return e.Setstockadjust(n, code, -2, "ADJ", "SUP"); },
       "C", "-2", "3", "2.5", "SUP", 3, "0"},
      {"cost", [](tInvenObj& e, std::int64_t& n) { return e.Setstockcost(n, code, 4.75, "C1", "SUP"); },
       "P", "0", "5", "4.75", "SUP", 5, "1"},
      {"average", [](tInvenObj& e, std::int64_t& n) { return e.Setaveragestockcost(n, code, 3.5, "A1", "SUP"); },
       "A", "0", "5", "3.5", "SUP", 5, "1"},
      {"count", [](tInvenObj& e, std::int64_t& n) { return e.Setstockcount(n, code, 9, "CNT", "", 5); },
       "C", "9", "9", "2.5", "5", 9, "0"},
      {"issue", [](tInvenObj& e, std::int64_t& n) { return e.Setstockissue(n, code, 2, "JOB", " SUP ", ""); },
       "I", "2", "3", "2.5", "SUP^B1", 3, "1"},
  };
  tInvenObj& e = engine();
  for (const typecase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both tables are emptied so that the same code can be added again and exactly one movement is
    // found for each case.
    conn.Execute("DELETE FROM inv_header");
    conn.Execute("DELETE FROM inv_tx");
    addrow(code, 5, 0, "B1");
    conn.Execute("UPDATE inv_header SET ZeroCounted = '1' WHERE Code = " + q(code));
    // The header row was just replaced by SQL behind the engine's back, so the engine has to drop
    // what it loaded for the previous case.
    e.forceinvheaderreload();
    std::int64_t txnum = 0;
    EXPECT_TRUE(c.move(e, txnum));
    EXPECT_GT(txnum, 0);
    const auto m = moves(code);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].at("type"), c.type);
    EXPECT_EQ(m[0].at("qty"), c.qty);
    EXPECT_EQ(m[0].at("level"), c.newlevel);
    EXPECT_EQ(m[0].at("cost"), c.cost);
    EXPECT_EQ(m[0].at("supplier"), c.supplier);
    EXPECT_EQ(m[0].at("num"), std::to_string(txnum));
    EXPECT_EQ(m[0].at("operator"), "ann");
    EXPECT_EQ(level(code), c.level);
    EXPECT_EQ(header(code, "ZeroCounted"), c.zerocounted);
    // The row held in memory must follow the stored level, or the next movement would start from a
    // stale figure.
    EXPECT_EQ(getinvheaderobj()->d.currlevel, c.level);
  }
  // The header is added anew in each round, so this reads the row left by the last case, the
  // issue.
  EXPECT_EQ(header(code, "Supplier1Cost"), "2.5");
  closezydataapp();
}

// An issue sends the number draw with the transaction's start, the locked read of the item,
// the movement row, the level and the COMMIT; what it sends every time is prepared once per
// session.
TEST_F(InventoryTest, AnIssueSendsItsStatementsOnly) {
  tInvenObj& e = engine();
  addrow(code, 50);
  // Traffic is read on the engine's own connection, directly before and after the call, so the
  // checks further down do not count towards it.
  platform::SqlConnection& c = *app->dbobj->connection;
  std::vector<std::int64_t> numbers;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    std::int64_t n = 0;
    const platform::SqlTraffic before = c.Traffic();
    ASSERT_TRUE(e.Setstockissue(n, code, 1, "JOB", "", ""));
    const platform::SqlTraffic after = c.Traffic();
    // Stored before the first round is skipped, since the list below expects all four numbers.
    numbers.push_back(n);
    if (i == 0) continue;  // the first one reads the item's group and prepares
    // Six statements in five round trips: the number draw and the transaction's start travel
    // together, then the locked read, the movement row, the level and the COMMIT take a trip each.
    EXPECT_EQ(after.Statements - before.Statements, 6u);
    EXPECT_EQ(after.RoundTrips - before.RoundTrips, 5u);
    EXPECT_EQ(after.Prepares - before.Prepares, 0u);
  }
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(level(code), 46);
  EXPECT_EQ(moves(code).size(), 4u);
  closezydataapp();
}

TEST_F(InventoryTest, CountsAndTheirNotes) {
  tInvenObj& e = engine();
  addrow(code, 5);
  std::int64_t txnum = 0;
  // Counting 5 at level 5 without a note is no movement: the call returns false, writes no row and
  // leaves the number at 0.
  EXPECT_FALSE(e.Setstockcount(txnum, code, 5, "CNT", "", 5));
  EXPECT_FALSE(e.stockchanged);
  EXPECT_EQ(txnum, 0);
  EXPECT_TRUE(moves(code).empty());
  // At the current level only a supplier text beginning with "@" writes a count.
  const std::vector<std::tuple<int, std::string, std::string>> notes = {
      {5, "@", "5[]"}, {5, "@~x", "5[x]"}, {5, "@x", "5[x]"}, {6, "~OS 3>5", "5[OS 3>5]"},
      {6, "~again", ""}, {7, "plain", "6"}};
  // An empty column means that no write is expected. Otherwise it holds the level before the
  // count, with the note in brackets: "@" and a following "~" are stripped, as is a leading "~"
  // when the level changes. Plain text is dropped, so counting 7 from 6 stores just "6".
  for (const auto& [count, supplier, column] : notes) {
    std::int64_t n = 0;
    EXPECT_EQ(e.Setstockcount(n, code, count, "CNT", supplier, 5), !column.empty()) << supplier;
    EXPECT_EQ(e.stockchanged, !column.empty()) << supplier;
    if (!column.empty()) {
      EXPECT_EQ(moves(code).back().at("supplier"), column) << supplier;
    }
  }
  // Five of the six notes write a row; "~again" does not, because the level is already 6.
  EXPECT_EQ(moves(code).size(), 5u);
  EXPECT_EQ(level(code), 7);
  std::int64_t n = 0;
  // A count of zero sets the ZeroCounted flag, and oldstock keeps the level from before it, the 7
  // left by the last note.
  EXPECT_TRUE(e.Setstockcount(n, code, 0, "CNT", "", 5));
  EXPECT_EQ(e.oldstock, 7);
  EXPECT_EQ(header(code, "ZeroCounted"), "1");
  EXPECT_EQ(header(code, "LastCounted"), "250304");
  closezydataapp();
}

TEST_F(InventoryTest, PutBacksOfZeroCountedAndShortPickedItems) {
  tInvenObj& e = engine();
  addrow(code, 3);
  std::int64_t n = 0;
  ASSERT_TRUE(e.Setstockcount(n, code, 0, "CNT", "", 5));
  // The count itself wrote a row, so the refused put-backs are measured against this figure and
  // not against zero.
  const size_t counted = moves(code).size();
  for (const char* ref : {"Short", "JOB7"}) {
    // The number is set back to 0 before each call, so that a movement does not join the number of
    // the one before it.
    n = 0;
    // A negative issue is a put-back. On a zero-counted item it is refused for these references.
    EXPECT_FALSE(e.Setstockissue(n, code, -1, ref, "", "")) << ref;
  }
  EXPECT_EQ(moves(code).size(), counted);
  EXPECT_EQ(level(code), 0);
  n = 0;
  // A reference starting with "Cancel" is let through: it raises the level from 0 to 1 and clears
  // the flag, so a new count of zero is needed before the next case.
  EXPECT_TRUE(e.Setstockissue(n, code, -1, "Cancel 123", "", ""));
  EXPECT_EQ(header(code, "ZeroCounted"), "0");
  EXPECT_EQ(level(code), 1);
  // "C" agrees with "Cancel" over its length.
  n = 0;
  ASSERT_TRUE(e.Setstockcount(n, code, 0, "CNT", "", 5));
  n = 0;
  EXPECT_TRUE(e.Setstockissue(n, code, -2, "C", "", ""));
  EXPECT_EQ(level(code), 2);
  EXPECT_EQ(header(code, "ZeroCounted"), "0");

  // Level 0, not zero-counted, a short pick put back: ignored.
  const std::string other = "L-ABC65+00.00+00.00";
  addrow(other, 0);
  n = 0;
  EXPECT_FALSE(e.Setstockissue(n, other, -1, "short", "", ""));
  EXPECT_TRUE(moves(other).empty());
  n = 0;
  // Same item, level and quantity as the refused call; only the reference differs, so it alone
  // decides.
  EXPECT_TRUE(e.Setstockissue(n, other, -1, "Return", "", ""));
  EXPECT_EQ(level(other), 1);
  closezydataapp();
}

TEST_F(InventoryTest, IssuesPickFromTheOverstockBinWhenThePickBinIsShort) {
  tInvenObj& e = engine();
  addrow(code, 5, 4, "PK1", "OS1");  // pick part 1
  std::int64_t n = 0;
  // The pick bin holds 5 - 4 = 1, too few for 2, so the overstock bin is named and both figures
  // fall by 2: the total to 3, the overstock to 2.
  EXPECT_TRUE(e.Setstockissue(n, code, 2, "JOB1", "SUP", ""));
  EXPECT_EQ(moves(code).back().at("supplier"), "SUP^OS1");
  EXPECT_EQ(level(code), 3);
  EXPECT_EQ(header(code, "OverstockLevel"), "2");
  // Taken from the pick bin: only the total goes down.
  n = 0;
  // The pick part is now 3 - 2 = 1, which just covers this issue.
  EXPECT_TRUE(e.Setstockissue(n, code, 1, "JOB2", "SUP", ""));
  EXPECT_EQ(moves(code).back().at("supplier"), "SUP^PK1");
  EXPECT_EQ(level(code), 2);
  EXPECT_EQ(header(code, "OverstockLevel"), "2");
  closezydataapp();
}

TEST_F(InventoryTest, AnIssueOnAnUnloadedLevelUsesThePassedLevel) {
  tInvenObj& e = engine();
  addrow(code, 0);
  std::int64_t n = 0;
  // The last argument stands in for a loaded level of 0. The movement row shows 7 - 2 = 5, while
  // the header is lowered from its own stored 0 to -2.
  EXPECT_TRUE(e.Setstockissue(n, code, 2, "JOB1", "SUP", "7"));
  EXPECT_EQ(moves(code).back().at("level"), "5");
  EXPECT_EQ(level(code), -2);
  // Read back after another code: the loaded rows give the level the movement left.
  addrow("L-ABC65+00.00+00.00", 1);
  ASSERT_TRUE(e.readinvenheader("", "", "L-ABC65+00.00+00.00", "", 5));
  ASSERT_TRUE(e.readinvenheader("", "", code, "", 5));
  EXPECT_EQ(getinvheaderobj()->d.currlevel, -2);
  closezydataapp();
}

TEST_F(InventoryTest, MovementsGivenNoNumberShareTheFirstOne) {
  tInvenObj& e = engine();
  addrow(code, 10);
  std::int64_t txnum = 0;
  EXPECT_TRUE(e.Setstockissue(txnum, code, 1, "JOB1", "", ""));
  EXPECT_TRUE(e.Setstockissue(txnum, code, 2, "JOB1", "", ""));
  // A separate variable starting at 0 draws a new number; it is an int, so the call with the
  // narrower type is covered too.
  int small = 0;
  EXPECT_TRUE(e.Setstockissue(small, code, 3, "JOB2", "", ""));
  const auto m = moves(code);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].at("num"), m[1].at("num"));
  EXPECT_EQ(m[0].at("line"), "1");
  EXPECT_EQ(m[1].at("line"), "2");
  EXPECT_EQ(m[2].at("num"), std::to_string(small));
  EXPECT_NE(m[2].at("num"), m[0].at("num"));
  EXPECT_EQ(level(code), 4);
  closezydataapp();
}

// Three and five movements of one item within one clock second (a clock that does not move,
// waits that do not move it): every one is stored, in the order made, with its level.
TEST_F(InventoryTest, MovementsWithinOneClockSecondAreAllStoredInOrder) {
  const auto fixed = platform::localtotimepoint(platform::encodedatetime(2025, 3, 4, 10, 0, 0));
  clock_->set([fixed] { return fixed; });
  // With waits doing nothing, the engine cannot get a new stamp by waiting for the clock to reach
  // the next second.
  sleeper_->set([](int) {});
  tInvenObj& e = engine();
  const std::string other = "L-ABC65+00.00+00.00";
  // Each length gets its own item, so the stamps of the second run start from 00 again.
  for (const int n : {3, 5}) {
    SCOPED_TRACE(n);
    const std::string item = n == 3 ? code : other;
    addrow(item, 10);
    e.forceinvheaderreload();
    int levelnow = 10;
    std::vector<std::string> expected;
    // With five movements the levels run 11, 9, 13, 17, 15: receipts add i + 1, issues take 2 and
    // counts land 4 above the current level.
    for (int i = 0; i < n; ++i) {
      std::int64_t txnum = 0;
      // Receipts take the table's stamp; issues and counts stamp the movement themselves.
      if (i % 3 == 0) {
        ASSERT_TRUE(e.Setstockreceipt(txnum, item, i + 1, "PO", "SUP"));
        levelnow += i + 1;
        expected.push_back("R " + std::to_string(levelnow));
      } else if (i % 3 == 1) {
        ASSERT_TRUE(e.Setstockissue(txnum, item, 2, "JOB", "", ""));
        levelnow -= 2;
        expected.push_back("I " + std::to_string(levelnow));
      } else {
        ASSERT_TRUE(e.Setstockcount(txnum, item, levelnow + 4, "CNT", "", 5));
        levelnow += 4;
        expected.push_back("C " + std::to_string(levelnow));
      }
    }
    const auto m = moves(item);
    ASSERT_EQ(m.size(), static_cast<std::size_t>(n));
    std::vector<std::string> got;
    for (const auto& row : m) got.push_back(row.at("type") + " " + row.at("level"));
    EXPECT_EQ(got, expected);
    // The item is matched as a prefix of the stored Code, and sorting by Code must give the order
    // of making. Although the clock stands still, the stamps run on by one: 250304100000,
    // 250304100001 and so on.
    const auto stamps = conn.Query("SELECT DateTime FROM inv_tx WHERE Code LIKE " +
                                   platform::sql::likeprefix(conn, item) + " ORDER BY Code");
    for (int i = 0; i < stamps.RowCount(); ++i)
      EXPECT_EQ(stamps.Text(i, 0), "2503041000" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    EXPECT_EQ(level(item), levelnow);
  }
  EXPECT_EQ(e.Txerrlog->Count(), 0);
  closezydataapp();
}

TEST_F(InventoryTest, AFailedWriteChangesNoLevelAndIsLoggedAtOnce) {
  tInvenObj& e = engine();
  addrow(code, 5);
  // The server now refuses every movement row while header updates stay possible, so an unchanged
  // level shows that the level does not move without its movement.
  conn.Execute("CREATE TRIGGER refuse BEFORE INSERT ON inv_tx FOR EACH ROW "
               "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
  std::int64_t n = 0;
  EXPECT_FALSE(e.Setstockreceipt(n, code, 3, "PO1", "SUP"));
  EXPECT_FALSE(e.Setstockissue(n, code, 1, "JOB1", "SUP", ""));
  EXPECT_EQ(level(code), 5);
  EXPECT_EQ(getinvheaderobj()->d.currlevel, 5);
  EXPECT_EQ(count("inv_tx"), 0);
  ASSERT_TRUE(std::filesystem::exists(e.txerrlogname()));
  std::stringstream log;
  // The log file is read while the engine is still open, so the lines must already be on disk.
  log << std::ifstream(e.txerrlogname()).rdbuf();
  EXPECT_NE(log.str().find(" RC " + code + " R "), std::string::npos) << log.str();
  EXPECT_NE(log.str().find(" IS " + code + " I "), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("10.1.2.3"), std::string::npos) << log.str();
  EXPECT_EQ(e.Txerrlog->Count(), 2);
  conn.Execute("DROP TRIGGER refuse");
  n = 0;
  // The same engine must work again once the cause is gone: 5 + 3 = 8, with nothing left over from
  // the refused calls.
  EXPECT_TRUE(e.Setstockreceipt(n, code, 3, "PO1", "SUP"));
  EXPECT_EQ(level(code), 8);
  closezydataapp();
}

TEST_F(InventoryTest, ATextLongerThanItsColumnIsRefusedNotCut) {
  tInvenObj& e = engine();
  addrow(code, 5);
  struct Case {
    std::string ref, supplier;
    const char* reason;  // empty: stored whole
  };
  // Two texts over their column's width and one pair that fills both columns exactly, 50 and 16
  // characters, to fix the limit from both sides.
  const Case cases[] = {
      {std::string(80, 'R'), "SUP", "Reference: 80 characters do not fit the column's width of 50"},
      {"PO1", std::string(18, 'S'), "Supplier: 18 characters do not fit the column's width of 16"},
      {std::string(50, 'R'), std::string(16, 'S'), ""},
  };
  int expected = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref + " " + c.supplier);
    // Emptied for each case, so that a reason found below belongs to this call.
    e.Txerrlog->Clear();
    globaljarerror->clearerror();  // the layer keeps the first error until it is cleared
    std::int64_t n = 0;
    const bool written = e.Setstockreceipt(n, code, 3, c.ref, c.supplier);
    if (*c.reason) {
      EXPECT_FALSE(written);
      EXPECT_NE(e.Txerrlog->Text().find(c.reason), std::string::npos) << e.Txerrlog->Text();
    } else {
      EXPECT_TRUE(written) << e.Txerrlog->Text();
      // Only a stored receipt raises the expected level, which stays at 5 for the two refused
      // cases and ends at 8.
      expected += 3;
    }
    EXPECT_EQ(level(code), expected);
  }
  const auto m = moves(code);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].at("ref"), std::string(50, 'R'));
  EXPECT_EQ(m[0].at("supplier"), std::string(16, 'S'));
  closezydataapp();
}

TEST_F(InventoryTest, ConsignmentIssuesLowerTheConsignmentOnly) {
  tInvenObj& e = engine();
  addrow(code, 5, 0, "B1");
  conn.Execute("CREATE TABLE IF NOT EXISTS consignment (Keyval VARCHAR(40) NOT NULL PRIMARY KEY, "
               "Level INT(5) NULL DEFAULT 0, Cost FLOAT NULL DEFAULT 0)");
  // Consignment stock is keyed by the consignment code, "*" and the item code; the movement is
  // filed under the same key.
  conn.Execute("INSERT INTO consignment VALUES (" + q("CON1*" + code) + ", 6, 1)");
  e.UsingConsignmentstock = true;
  e.UseConsigncode = "CON1";
  std::int64_t n = 0;
  EXPECT_TRUE(e.Setstockissue(n, code, 2, "JOB1", "SUP", ""));
  // The issue of 2 takes the consignment from 6 to 4 and leaves the item's own level at 5,
  // although the bin on the movement comes from the item's header.
  EXPECT_EQ(one("SELECT Level FROM consignment"), "4");
  EXPECT_EQ(level(code), 5);
  const auto m = moves("CON1*" + code);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].at("level"), "4");
  EXPECT_EQ(m[0].at("supplier"), "SUP^B1");
  closezydataapp();
}

TEST_F(InventoryTest, TwoEnginesOnSeparateConnectionsLoseNoChange) {
  tInvenObj& a = engine();
  const std::vector<std::string> codes = {code, "L-ABC65+00.00+00.00", "L-ABC65+01.00+00.00"};
  for (const std::string& c : codes) addrow(c, 100);
  // The second workstation: its own data application object and connection.
  zydataapp other;
  other.dbobj = station();
  tInvenObj b(&other);
  b.OpenInventory("bob");
  ASSERT_TRUE(b.InventoryOpened);
  std::vector<std::int64_t> numbers;
  for (int round = 0; round < 5; ++round) {
    for (const std::string& c : codes) {
      // Both have read the row before either moves it.
      ASSERT_TRUE(a.readinvenheader("", "", c, "", 5));
      ASSERT_TRUE(b.readinvenheader("", "", c, "", 5));
      std::int64_t na = 0, nb = 0;
      EXPECT_TRUE(a.Setstockissue(na, c, 1, "A", "", ""));
      // Engine b still holds the level it read before a's issue. Writing a level worked out from
      // that copy would undo a's change: 98 in the first round instead of 97.
      EXPECT_TRUE(b.Setstockissue(nb, c, 2, "B", "", ""));
      numbers.push_back(na);
      numbers.push_back(nb);
    }
  }
  // Sorting brings equal numbers together, so adjacent_find reports any number that both engines
  // drew.
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
  for (const std::string& c : codes) {
    // Five rounds take 1 + 2 = 3 each, leaving 85, with two movements a round making 10 rows.
    EXPECT_EQ(level(c), 100 - 5 * 3) << c;
    EXPECT_EQ(moves(c).size(), 10u) << c;
  }
  b.CloseInventory();
  closezydataapp();
}

TEST_F(InventoryTest, TwoWorkstationProcessesIssuingAtOnceLoseNoChange) {
  const std::vector<std::string> codes = {code, "L-ABC65+00.00+00.00", "L-ABC65+01.00+00.00",
                                          "L-ABC65+02.00+00.00"};
  engine();  // the stock tables as the engine makes them
  // Closed before the fork, so that each child works only with the engine it opens itself.
  closezydataapp();
  for (const std::string& c : codes) addrow(c, 1000);
  // A multiple of the four codes, so each station issues every code equally often, 15 times.
  constexpr int perstation = 60;
  // Each workstation a process with its own connection, data application object and engine;
  // every movement gets a stamp of its own so that the rows' keys never clash.
  auto workstation = [&](int station) {
    try {
      zydataapp own;
      own.dbobj = makedatabase();
      tInvenObj e(&own);
      e.OpenInventory("WS" + std::to_string(station));
      if (!e.InventoryOpened) return 3;
      int failed = 0;
      for (int i = 0; i < perstation; ++i) {
        // Stations lie an hour apart: station 0 stamps from 10:00:00 and station 1 from 11:00:00.
        // For station 1 and i = 5, s is 3605 and the stamp 250304110005.
        const int s = station * 3600 + i;
        own.invtxobj->overridetime = "250304" + std::to_string(10 + s / 3600) +
                                     (s / 60 % 60 < 10 ? "0" : "") + std::to_string(s / 60 % 60) +
                                     (s % 60 < 10 ? "0" : "") + std::to_string(s % 60);
        std::int64_t n = 0;
        if (!e.Setstockissue(n, codes[(i + station) % codes.size()], 1, "JOB", "", "")) ++failed;
      }
      e.CloseInventory();
      return failed ? 1 : 0;
    } catch (...) {
      return 4;
    }
  };
  pid_t pids[2];
  for (int p = 0; p < 2; ++p) {
    pids[p] = fork();
    // _exit ends the child here, without running the parent's remaining tests, teardown or exit
    // handlers in a second process.
    if (pids[p] == 0) _exit(workstation(p));
  }
  for (pid_t pid : pids) {
    int status = 0;
    // Both children must have ended before the tables are read, or the totals below would be taken
    // too early.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(count("inv_tx"), 2 * perstation);
  // As many distinct numbers as rows, 120, means that the two processes never drew the same one.
  EXPECT_EQ(one("SELECT COUNT(DISTINCT TxNum) FROM inv_tx"), std::to_string(2 * perstation));
  EXPECT_EQ(one("SELECT SUM(Level) FROM inv_header"), std::to_string(4000 - 2 * perstation));
  // Each code loses 15 from each station, 30 in all, and ends at 970.
  for (const std::string& c : codes) EXPECT_EQ(level(c), 1000 - 2 * perstation / 4) << c;
}

}  // namespace
