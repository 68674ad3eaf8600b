// Levels, bins and counts on the test's database: reorder levels, bin changes, the pick and
// overstock parts, transfers and the clearing of uncounted items.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "base/sessionhook.h"
#include "tests/inventory/inventorytest.h"

namespace {

using inventorytest::InventoryTest;
using inventorytest::code;

TEST_F(InventoryTest, ReorderLevelsTakeNumbersOnly) {
  tInvenObj& e = engine();
  addrow(code, 5);
  e.Settriggerlevel(code, "4");
  EXPECT_EQ(header(code, "TriggerLevel"), "4");
  // 1e3 is here because a lenient number parser would take it as 1000; it has to be refused like
  // the empty text and the letter.
  for (const char* bad : {"", "x", "1e3"}) {
    e.Settriggerlevel(code, bad);
    e.Setmaxlevel(code, bad);
  }
  EXPECT_EQ(header(code, "TriggerLevel"), "4");
  e.Setmaxlevel(code, "20");
  EXPECT_EQ(header(code, "MaxLevel"), "20");
  e.Settriggerlevels(code, 2, 9);
  EXPECT_EQ(header(code, "TriggerLevel") + "/" + header(code, "MaxLevel"), "2/9");
  // Reorder levels are settings of the item, not stock, so none of the calls above may leave a
  // movement.
  EXPECT_EQ(count("inv_tx"), 0);
  closezydataapp();
}

TEST_F(InventoryTest, BinChangesAreMovements) {
  tInvenObj& e = engine();
  // The total level is 5, of which 2 are overstock, leaving 3 in the pick bin.
  addrow(code, 5, 2, "PK1", "OS1");
  std::int64_t n = 0;
  EXPECT_TRUE(e.Setbin(code, "PK2", n, "MOVE"));
  EXPECT_EQ(header(code, "Bin"), "PK2");
  auto m = moves(code);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].at("type"), "B");
  // For a bin change the supplier column carries the old and the new bin. The quantity is 0 and
  // the level stays 5, because no stock is moved.
  EXPECT_EQ(m[0].at("supplier"), "PK1 > PK2");
  EXPECT_EQ(m[0].at("qty"), "0");
  EXPECT_EQ(m[0].at("level"), "5");
  // The same overstock bin writes nothing; another one is a W movement.
  n = 0;
  // True means that the bin is as asked, not that something was written, so the movements have to
  // be counted as well.
  EXPECT_TRUE(e.Setoverstockbin(code, "OS1", n, "MOVE"));
  EXPECT_EQ(moves(code).size(), 1u);
  EXPECT_TRUE(e.Setoverstockbin(code, "OS2", n, "MOVE"));
  EXPECT_EQ(moves(code).back().at("type"), "W");
  EXPECT_EQ(moves(code).back().at("supplier"), "OS1 > OS2");
  EXPECT_EQ(header(code, "OverstockBin"), "OS2");
  // A pick bin equal to the overstock bin leaves the item without an overstock bin.
  n = 0;
  EXPECT_TRUE(e.Setbin(code, "OS2", n, "MOVE"));
  // COALESCE lets the check accept a bin stored as NULL as well as an empty one.
  EXPECT_EQ(one("SELECT COALESCE(OverstockBin, '') FROM inv_header WHERE Code = " + q(code)), "");
  // The overstock part of 2 goes to 0 together with the bin that held it.
  EXPECT_EQ(header(code, "OverstockLevel"), "0");

  // An empty bin clears only the item just read.
  const std::string other = "L-ABC65+00.00+00.00";
  addrow(other, 1, 0, "X9");
  n = 0;
  // The clear is ignored but still answers true, so only the stored bin shows that nothing
  // happened.
  EXPECT_TRUE(e.Setbin(other, "", n, "CLEAR"));
  EXPECT_EQ(header(other, "Bin"), "X9");
  // Reading the header makes this the item just read, which is what lets the same call clear the
  // bin now.
  ASSERT_TRUE(e.readinvenheader("", "", other, "", 5));
  EXPECT_TRUE(e.Setbin(other, "", n, "CLEAR"));
  EXPECT_EQ(one("SELECT COALESCE(Bin, '') FROM inv_header WHERE Code = " + q(other)), "");
  EXPECT_EQ(moves(other).back().at("supplier"), "X9 > ");
  closezydataapp();
}

TEST_F(InventoryTest, PickAndOverstockPartsAreRecordedAsCounts) {
  tInvenObj& e = engine();
  addrow(code, 5, 2, "PK1", "OS1");  // pick 3, overstock 2
  std::int64_t n = 0;
  // Sets the pick part, not the total: 4 in pick and the untouched 2 in overstock make a level of
  // 6. The movement is a count of that whole level, and its supplier text gives the old total and
  // then the old and new pick part.
  e.Setpicklevel(n, code, 4, "REF", "", 5);
  EXPECT_EQ(level(code), 6);
  EXPECT_EQ(header(code, "OverstockLevel"), "2");
  auto m = moves(code);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].at("type"), "C");
  EXPECT_EQ(m[0].at("supplier"), "5[PK 3>4]");
  EXPECT_EQ(m[0].at("qty"), "6");
  // The same pick part changes nothing, unless the supplier text begins with "@".
  n = 0;
  e.Setpicklevel(n, code, 4, "REF", "", 5);
  EXPECT_EQ(moves(code).size(), 1u);
  // The forced count is stored although pick goes from 4 to 4; the total in front of the bracket
  // is now 6.
  e.Setpicklevel(n, code, 4, "REF", "@", 5);
  EXPECT_EQ(moves(code).size(), 2u);
  EXPECT_EQ(moves(code).back().at("supplier"), "6[PK 4>4]");

  // This update goes past the engine, so the reload below is needed to keep it from working with
  // the header it read before.
  conn.Execute("UPDATE inv_header SET Level = 5, OverstockLevel = 2 WHERE Code = " + q(code));
  e.forceinvheaderreload();
  n = 0;
  // Emptying the overstock part takes its 2 off the total of 5 and leaves the pick part of 3.
  e.Setoverstocklevel(n, code, 0, "REF", "", 5);
  EXPECT_EQ(level(code), 3);
  EXPECT_EQ(header(code, "OverstockLevel"), "0");
  EXPECT_EQ(moves(code).back().at("supplier"), "5[OS 2>0]");
  closezydataapp();
}

// One transfer and its expected result. The item's total level is pick plus over, and a moved of 0
// means that no movement may be stored.
struct transfercase {
  const char* name;
  bool topick;
  std::string qty;
  int pick, over;           // before
  int moved;                // recorded and moved
  int overafter;
};

TEST_F(InventoryTest, TransfersMoveWhatIsThereAndRecordIt) {
  // A transfer is limited to what the giving part holds. In "over limited" 5 are asked, pick has
  // 3, so 3 move and overstock becomes 1 + 3 = 4. In "pick rounded" 2.6 becomes 3, and overstock
  // keeps 4 - 3 = 1.
  const std::vector<transfercase> cases = {
      {"over all", false, "2", 3, 1, 2, 3},
      {"over limited", false, "5", 3, 1, 3, 4},
      {"pick rounded", true, "2.6", 1, 4, 3, 1},
      {"pick limited", true, "9", 1, 4, 4, 0},
      {"nothing to move", true, "2", 3, 0, 0, 0},
      {"not a number", false, "x", 3, 1, 0, 1},
  };
  tInvenObj& e = engine();
  for (const transfercase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both tables are emptied for each case, so that a movement found afterwards belongs to this
    // case, and the engine is then told to forget the header it held.
    conn.Execute("DELETE FROM inv_header");
    conn.Execute("DELETE FROM inv_tx");
    addrow(code, c.pick + c.over, c.over, "PK1", "OS1");
    e.forceinvheaderreload();
    std::int64_t n = 0;
    const bool done = c.topick ? e.TransfertoPick(code, c.qty, n, "XFER", "SUP")
                               : e.TransfertoOverstock(code, c.qty, n, "XFER", "SUP");
    // Nothing to move is no failure; a quantity that is no number is refused.
    EXPECT_EQ(done, c.qty != "x");
    // A transfer only shifts the split between the two parts; the total stays the same.
    EXPECT_EQ(level(code), c.pick + c.over);
    EXPECT_EQ(header(code, "OverstockLevel"), std::to_string(c.overafter));
    const auto m = moves(code);
    if (c.moved == 0) {
      EXPECT_TRUE(m.empty());
      continue;
    }
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].at("type"), c.topick ? "Q" : "V");
    EXPECT_EQ(m[0].at("qty"), std::to_string(c.moved));
    // The supplier column holds the level the receiving part had before the transfer, not the SUP
    // that was passed in: for "over all" that is the overstock of 1.
    EXPECT_EQ(m[0].at("supplier"), std::to_string(c.topick ? c.pick : c.over));
  }

  // By bin name: the pick bin of an item with an overstock bin moves stock to the pick bin.
  conn.Execute("DELETE FROM inv_header");
  conn.Execute("DELETE FROM inv_tx");
  addrow(code, 5, 3, "PK1", "OS1");
  e.forceinvheaderreload();
  std::int64_t n = 0;
  // The bin name matches in either case. Overstock goes from 3 to 1 here, and naming the overstock
  // bin below sends 1 the other way, back to 2.
  EXPECT_TRUE(e.TransferfromBin(code, "2", "pk1", n, "XFER", ""));
  EXPECT_EQ(header(code, "OverstockLevel"), "1");
  EXPECT_TRUE(e.TransferfromBin(code, "1", "os1", n, "XFER", ""));
  EXPECT_EQ(header(code, "OverstockLevel"), "2");
  const std::string nobin = "L-ABC65+00.00+00.00";
  addrow(nobin, 5, 0, "PK1");
  // Without an overstock bin there is nowhere to move from, which counts as done and not as a
  // failure.
  EXPECT_TRUE(e.TransferfromBin(nobin, "2", "PK1", n, "XFER", ""));
  EXPECT_TRUE(moves(nobin).empty());
  closezydataapp();
}

TEST_F(InventoryTest, ClearUncountedReportsAndWithUpdateZeroes) {
  tInvenObj& e = engine();
  addrow("L-ABC65+00.00+00.00", 4, 0, "", "", 2.5, "Counted");
  addrow("L-ABC65+01.00+00.00", 3, 0, "", "", 2.5, "Adjusted");
  addrow("L-ABC65+02.00+00.00", 2, 0, "", "", 1.25, "Missed");
  addrow("L-ABC65+03.00+00.00", 0, 0, "", "", 1.0, "Empty");
  addrow("S-SF170+04.00+02.00B", 6, 0, "", "", 1.0, "Blank");
  std::int64_t n = 0;
  // A count and an adjustment both make an item counted, so the first two items must stay out of
  // the report and keep their levels.
  ASSERT_TRUE(e.Setstockcount(n, "L-ABC65+00.00+00.00", 5, "CNT", "", 5));
  n = 0;
  ASSERT_TRUE(e.Setstockadjust(n, "L-ABC65+01.00+00.00", 1, "ADJ", ""));
  std::vector<std::string> asked;
  // Records each switch that is asked for and answers no, so this first run may only report.
  e.switchlookup = [&](const std::string& s) {
    asked.push_back(s);
    return false;
  };
  EXPECT_TRUE(e.ClearUncounted("250304", "L-"));
  EXPECT_EQ(asked, std::vector<std::string>{"UPDATE"});
  std::stringstream report;
  report << std::ifstream(files + "clearuncounted.csv").rdbuf();
  std::string text = report.str();
  // Dropping the carriage returns makes the comparison hold for either line ending.
  std::erase(text, '\r');
  // The last column is level times cost, 2 x 1.25 = 2.50. The item with level 0 is left out, and
  // the S- item does not match the prefix.
  EXPECT_EQ(text, "L-ABC65+02.00+00.00,Missed,2,2.50\n");
  EXPECT_EQ(level("L-ABC65+02.00+00.00"), 2);

  e.switchlookup = [](const std::string& s) { return s == "UPDATE"; };
  // With UPDATE on, the levels are set to 0, and the empty prefix takes in the S- item too.
  EXPECT_TRUE(e.ClearUncounted("250304", ""));
  EXPECT_EQ(level("L-ABC65+02.00+00.00"), 0);
  EXPECT_EQ(level("S-SF170+04.00+02.00B"), 0);
  EXPECT_EQ(level("L-ABC65+00.00+00.00"), 5);
  const auto a = moves("L-ABC65+02.00+00.00"), b = moves("S-SF170+04.00+02.00B");
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  // All items cleared in one run share one movement number.
  EXPECT_EQ(a[0].at("num"), b[0].at("num"));
  EXPECT_EQ(a[0].at("ref"), "Clear Uncounted");
  closezydataapp();
}

// Bin changes, transfers and numbered actions whose movement the server refuses say so: each
// gives false, leaves the levels and bins as they were and has its line in the error log.
TEST_F(InventoryTest, RefusedBinChangesAndTransfersReportFailure) {
  tInvenObj& e = engine();
  addrow(code, 5, 2, "PK1", "OS1");
  e.forceinvheaderreload();
  // Only the insert of a movement is refused; the header could still be written. A level or bin
  // changed without its movement would therefore show up in the checks below.
  conn.Execute("CREATE TRIGGER refuse BEFORE INSERT ON inv_tx FOR EACH ROW "
               "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
  std::int64_t n = 0;
  struct refusedcase {
    const char* name;
    std::function<bool()> run;
  };
  const std::vector<refusedcase> cases = {
      {"pick bin", [&] { return e.Setbin(code, "PK9", n, "MOVE"); }},
      {"overstock bin", [&] { return e.Setoverstockbin(code, "OS9", n, "MOVE"); }},
      {"to overstock", [&] { return e.TransfertoOverstock(code, "1", n, "XFER", "SUP"); }},
      {"to pick", [&] { return e.TransfertoPick(code, "1", n, "XFER", "SUP"); }},
      {"from the pick bin", [&] { return e.TransferfromBin(code, "1", "PK1", n, "XFER", ""); }},
      {"numbered receipt", [&] { return e.AddTxcode(n, code, "", "3", "PO1", "SUP", 8, "", ""); }},
      {"numbered bin", [&] { return e.AddTxcode(n, code, "", "PK8", "MOVE", "", 12, "", ""); }},
  };
  for (const refusedcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The error log may not exist until the first error, so a missing one counts as empty.
    const int logged = e.Txerrlog ? e.Txerrlog->Count() : 0;
    n = 0;
    EXPECT_FALSE(c.run());
    EXPECT_EQ(level(code), 5);
    EXPECT_EQ(header(code, "OverstockLevel"), "2");
    EXPECT_EQ(header(code, "Bin"), "PK1");
    EXPECT_EQ(header(code, "OverstockBin"), "OS1");
    ASSERT_TRUE(e.Txerrlog);
    // Exactly one line per refusal: neither silent nor reported twice.
    EXPECT_EQ(e.Txerrlog->Count(), logged + 1);
  }
  EXPECT_EQ(count("inv_tx"), 0);
  conn.Execute("DROP TRIGGER refuse");
  n = 0;
  // The same transfer works once the trigger is gone, 2 + 1 = 3, so the refusals left nothing
  // behind in the engine that blocks later work.
  EXPECT_TRUE(e.TransfertoOverstock(code, "1", n, "XFER", "SUP"));
  EXPECT_EQ(header(code, "OverstockLevel"), "3");
  closezydataapp();
}

TEST_F(InventoryTest, ClearUncountedChangesNoLevelWhenItFails) {
  tInvenObj& e = engine();
  addrow("L-ABC65+02.00+00.00", 2, 0, "", "", 1.25, "Missed");
  e.switchlookup = [](const std::string& s) { return s == "UPDATE"; };
  std::vector<std::string> logged;
  // Other parts log to the session as well, so only lines with this prefix are kept.
  setsessionloghook([&](const std::string& line) {
    if (line.rfind("Clear uncounted ", 0) == 0) logged.push_back(line);
  });
  const std::string report = files + "clearuncounted.csv";
  // Each case breaks a different stage: writing the report, reading the items, storing the count.
  // spoil sets the fault up, mend removes it, and logged is how the first log line must begin.
  const struct {
    const char* name;
    std::function<void()> spoil, mend;
    const char* logged;
  } cases[] = {
      {"report name taken by a folder",
       [&] { std::filesystem::create_directories(report + "/kept"); },
       [&] { std::filesystem::remove_all(report); }, "Clear uncounted report "},
      {"items table missing", [&] { conn.Execute("RENAME TABLE inv_header TO inv_header_away"); },
       [&] { conn.Execute("RENAME TABLE inv_header_away TO inv_header"); },
       "Clear uncounted items not read: "},
      {"count refused by the server",
       [&] {
         conn.Execute("CREATE TRIGGER count_refused BEFORE INSERT ON inv_tx FOR EACH ROW "
                      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stock-take closed'");
       },
       [&] { conn.Execute("DROP TRIGGER count_refused"); },
       "Clear uncounted count of L-ABC65+02.00+00.00 to 0 not written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logged.clear();
    c.spoil();
    EXPECT_FALSE(e.ClearUncounted("250304", "L-"));
    // Has to come before the checks, since in the second case the table they read is renamed away.
    c.mend();
    EXPECT_EQ(level("L-ABC65+02.00+00.00"), 2);
    EXPECT_TRUE(moves("L-ABC65+02.00+00.00").empty());
    ASSERT_FALSE(logged.empty());
    // rfind from position 0 tests for a beginning, so text of the server's after it does not
    // matter.
    EXPECT_EQ(logged[0].rfind(c.logged, 0), 0u) << logged[0];
  }
  // The hook refers to the local logged, so it must be taken off before the test returns.
  setsessionloghook(nullptr);
  closezydataapp();
}

}  // namespace
