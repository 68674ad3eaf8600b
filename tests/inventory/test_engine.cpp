// The stock engine on the test's database: the stock family of the data application object,
// header rows, movement numbers, substitute codes and manufacturer suffixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/qzrlines.h"
#include "inventory/purchasing/poprintfile.h"
#include "tests/inventory/inventorytest.h"

namespace {

using inventorytest::InventoryTest;

// Runs the stock engine against a real database and reads the outcome back over the test's own
// connection. The engine works through app->dbobj->connection, so a test can lock or change rows
// from outside as another workstation would. Settings and files the engine depends on are mostly
// put in place before it is opened. The globals such as getinvheaderobj() are null once the family
// is closed, so they may be used only while it is open.
TEST_F(InventoryTest, StockFamilyOpensChecksAndCloses) {
  tInvenObj& e = engine();
  zydataapp& a = *app;
  EXPECT_TRUE(e.InventoryOpened);
  EXPECT_TRUE(e.InvOPC && e.InvOPC2);
  for (tmysqljartable* t : std::initializer_list<tmysqljartable*>{
           getinvheaderobj(), getinvtxobj(), getinvopcobj()}) {
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->TableOpen) << t->tablename;
    EXPECT_FALSE(t->refreshonfind) << t->tablename;
  }
  EXPECT_EQ(e.Operatorid, "ann");
  EXPECT_EQ(std::count(a.Openlog.begin(), a.Openlog.end(), "Stock engine is not installed"), 0);
  EXPECT_TRUE(a.CheckInventoryOpen("ann"));
  a.CloseInventorytables();
  EXPECT_FALSE(a.inventoryopened);
  EXPECT_EQ(getinvenobj(), nullptr);
  EXPECT_EQ(getinvheaderobj(), nullptr);
  EXPECT_EQ(getinvtxobj(), nullptr);
  EXPECT_EQ(getinvopcobj(), nullptr);
  EXPECT_TRUE(a.CheckInventoryOpen("bob"));
  closezydataapp();
  // No failed movement, no failed-movement log.
  EXPECT_FALSE(std::filesystem::exists(layer->datafolder + "logs/04inv_txerr.log"));
}

TEST_F(InventoryTest, HeaderTableThatCannotOpenLeavesTheFamilyClosed) {
  conn.Execute("CREATE TABLE gone (x INT)");
  // The view takes the name inv_header before the application opens, and dropping the table under
  // it leaves a name that exists but cannot be read, so the header table fails to open.
  conn.Execute("CREATE VIEW inv_header AS SELECT x AS Code FROM gone");
  conn.Execute("DROP TABLE gone");
  zydataapp& a = openapp();
  EXPECT_FALSE(a.CheckInventoryOpen("ann"));
  EXPECT_FALSE(a.inventoryopened);
  EXPECT_EQ(getinvtxobj(), nullptr);
  EXPECT_EQ(getinvopcobj(), nullptr);
  // The engine object outlives the failed opening with InventoryOpened false, so code that holds
  // it must look at that flag and not at the pointer alone.
  auto* e = dynamic_cast<tInvenObj*>(a.invenobj.get());
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->InventoryOpened);
  a.CloseInventorytables();
  closezydataapp();
}

TEST_F(InventoryTest, PurchaseOrderItemLinesTakeTheEngineDescription) {
  (void)engine();
  poprintsources() = tpoprintsources{};
  poitemdefn item;
  item.ponum = 7;
  item.lineno = 1;
  item.item_prodcode = "S-SF170+04.00+02.50B";
  StringList f;
  splitline(makepoitemline(item), f, ':');
  // The engine supplies the last two of the 21 fields, the detail text and the product code, both
  // taken from item_prodcode.
  ASSERT_EQ(f.Count(), 21);
  EXPECT_EQ(f[19], "70 +04.00 +02.50 B");
  EXPECT_EQ(f[20], "SF1");
  closezydataapp();
  // No engine held: both fields empty.
  const std::string line = makepoitemline(item);
  EXPECT_EQ(line.substr(line.size() - 2), "::") << line;
}

TEST_F(InventoryTest, NoEngineInstalledLeavesStockClosed) {
  setstockenginemaker(nullptr);
  zydataapp& a = openapp();
  EXPECT_FALSE(a.CheckInventoryOpen("ann"));
  EXPECT_EQ(std::count(a.Openlog.begin(), a.Openlog.end(), "Stock engine is not installed"), 1);
  closezydataapp();
}

TEST_F(InventoryTest, HeaderGroupIsLoadedOnceWithinFiveMinutes) {
  tInvenObj& e = engine();
  addrow("L-ABC65+01.25+00.75", 4);
  int loads = 0;
  // Counts the queries that load a header group; a lookup answered from memory sends none. The
  // tracer refers to the local loads, so it is taken off again before the test ends.
  app->dbobj->connection->SetTracer([&](const std::string& s) {
    if (s.find("from `inv_header` where `Code` like") != std::string::npos) ++loads;
  });
  layer->setclock(platform::encodedatetime(2025, 3, 4, 11, 0, 0));
  EXPECT_TRUE(e.readinvenheader("", "", "L-ABC65+01.25+00.75", "", 5));
  EXPECT_EQ(loads, 1);
  layer->advance(60);
  EXPECT_TRUE(e.readinvenheader("", "", "L-ABC65+01.25+00.75", "", 5));
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(getinvheaderobj()->d.currlevel, 4);
  // The group is now 60 + 301 = 361 seconds old, past the 300 of five minutes, so it is read
  // again. The forced reload below needs no time to pass.
  layer->advance(301);
  EXPECT_TRUE(e.readinvenheader("", "", "L-ABC65+01.25+00.75", "", 5));
  EXPECT_EQ(loads, 2);
  e.forceinvheaderreload();
  EXPECT_TRUE(e.readinvenheader("", "", "L-ABC65+01.25+00.75", "", 5));
  EXPECT_EQ(loads, 3);
  app->dbobj->connection->SetTracer(nullptr);
  closezydataapp();
}

TEST_F(InventoryTest, MissingRowsAreMadeFromTheProductRow) {
  tInvenObj& e = engine();
  // No product code is given, so ABC is taken from the code. A row for ABC is made as well, and
  // the detail row's description is that of ABC followed by the detail text.
  EXPECT_TRUE(e.readinvenheader("", "65 +01.25 +00.75", "L-ABC65+01.25+00.75", "Lens ABC", 5));
  EXPECT_EQ(header("ABC", "Description"), "Lens ABC");
  EXPECT_EQ(header("L-ABC65+01.25+00.75", "Description"), "Lens ABC 65 +01.25 +00.75");
  EXPECT_EQ(header("L-ABC65+01.25+00.75", "Level"), "0");
  for (const char* c : {"SafetyLevel", "TriggerLevel", "MinOrderQty"})
    EXPECT_EQ(header("L-ABC65+01.25+00.75", c), "-1") << c;
  EXPECT_EQ(getinvheaderobj()->d.code, "L-ABC65+01.25+00.75");

  // The template's supplier and bins go to the new row.
  conn.Execute("UPDATE inv_header SET Supplier1 = 'SUPA', Bin = 'A1' WHERE Code = 'ABC'");
  // The UPDATE went round the engine, so the group in memory is out of date. Defaultvalues is
  // emptied too, so that the supplier and bin can only come from the row of ABC.
  e.forceinvheaderreload();
  e.Defaultvalues = invheaderdefn{};
  EXPECT_TRUE(e.readinvenheader("ABC", "65 +02.00 +00.00", "L-ABC65+02.00+00.00", "", 5));
  EXPECT_EQ(header("L-ABC65+02.00+00.00", "Supplier1"), "SUPA");
  EXPECT_EQ(header("L-ABC65+02.00+00.00", "Bin"), "A1");

  // A code that begins neither with the product code nor with its prefix and the product code.
  EXPECT_FALSE(e.readinvenheader("XYZ", "", "L-ABC60+00.00+00.00", "Other", 5));
  EXPECT_EQ(count("inv_header", "Code = 'L-ABC60+00.00+00.00'"), 0);
  EXPECT_EQ(count("inv_header", "Code = 'XYZ'"), 1);
  // Nor is a code whose product code is not known.
  EXPECT_FALSE(e.readinvenheader("", "", "F-X15218-BLK", "", 5));
  EXPECT_EQ(count("inv_header", "Code = '' OR Code IS NULL OR Code LIKE 'F-%'"), 0);
  closezydataapp();
}

TEST_F(InventoryTest, NewRowsAndMovementsCanBeLoggedToFiles) {
  conn.Execute("INSERT INTO settings (IDField, Setting) VALUES ('INVHEADERLOGNEW', '1'), "
               "('INVTXLOG', '1'), ('INVTXLOGFLUSHCOUNT', '50')");
  tInvenObj& e = engine();
  std::int64_t n = 0;
  e.AddTx(n, "ABC", "65", "1", "0", "2", "PO1", "SUP", 8, "Lens ABC");
  EXPECT_EQ(level("L-ABC65+01.00+00.00"), 2);
  // The files are read only after closing: with a flush count of 50 a single movement may still be
  // held in memory before that.
  app->CloseInventorytables();
  const std::string folder = layer->datafolder + "Inv_tx/";
  std::stringstream heads, txs;
  // File names start with the date as yymmdd, 250304 for 4 March 2025. A file that is not there
  // leaves its stream empty, and the check then fails.
  heads << std::ifstream(folder + "250304Invhead.txt").rdbuf();
  txs << std::ifstream(folder + "250304.csv").rdbuf();
  EXPECT_NE(heads.str().find("L-ABC65+01.00+00.00"), std::string::npos) << heads.str();
  EXPECT_NE(txs.str().find("L-ABC65+01.00+00.00"), std::string::npos) << txs.str();
  closezydataapp();
}

TEST_F(InventoryTest, MovementNumbersComeFromTheCounterRow) {
  tInvenObj& e = engine();
  EXPECT_EQ(count("settings", "IDField = 'NextInvennum'"), 0);
  EXPECT_EQ(e.findnexttxnum(), 1);
  // The row holds the last number given out, not the next one, and the first draw creates it.
  EXPECT_EQ(one("SELECT Setting FROM settings WHERE IDField = 'NextInvennum'"), "1");
  EXPECT_EQ(e.findnexttxnum(), 2);
  EXPECT_EQ(e.findnexttxnum(), 3);
  EXPECT_EQ(one("SELECT Setting FROM settings WHERE IDField = 'NextInvennum'"), "3");
  closezydataapp();
}

TEST_F(InventoryTest, ALockedCounterRowGivesNoNumberAndNoMovement) {
  tInvenObj& e = engine();
  addrow("L-ABC65+01.25+00.75", 5);
  conn.Execute("INSERT INTO settings (IDField, Setting) VALUES ('NextInvennum', '41')");
  app->dbobj->connection->Execute("SET SESSION innodb_lock_wait_timeout = 1");
  conn.Execute("START TRANSACTION");
  // FOR UPDATE keeps the row locked only until its transaction ends, hence START TRANSACTION
  // before it and COMMIT before the receipt that must succeed.
  conn.Query("SELECT Setting FROM settings WHERE IDField = 'NextInvennum' FOR UPDATE");
  EXPECT_EQ(e.findnexttxnum(), 0);
  std::int64_t n = 0;
  EXPECT_FALSE(e.Setstockreceipt(n, "L-ABC65+01.25+00.75", 3, "PO1", "SUP"));
  EXPECT_EQ(n, 0);
  conn.Execute("COMMIT");
  EXPECT_EQ(level("L-ABC65+01.25+00.75"), 5);
  EXPECT_EQ(count("inv_tx"), 0);
  EXPECT_EQ(e.Txerrlog->Count(), 1);
  EXPECT_TRUE(e.Setstockreceipt(n, "L-ABC65+01.25+00.75", 3, "PO1", "SUP"));
  // 41 + 1: the failed attempts used up no number.
  EXPECT_EQ(n, 42);
  EXPECT_EQ(level("L-ABC65+01.25+00.75"), 8);
  closezydataapp();
}

// Stock codes are found as the server finds them (the lab tables' collation: case and accents
// aside): three accented codes of one group are each found with another in hand, by every
// spelling the server's WHERE Code = ... matches, and take their receipts.
TEST_F(InventoryTest, AccentedCodesOfOneGroupAreFoundAsTheServerFindsThem) {
  tInvenObj& e = engine();
  // The literals are split because a hex escape takes in every hex digit after it, so the digit 1
  // written straight after A9 would become part of the same character.
  const std::string cafe1 = "L-Caf\xC3\xA9" "1", cafe2 = "L-Caf\xC3\xA9" "2",
                    cafe3 = "L-Caf\xC3\xA9" "3";
  addrow(cafe1, 1);
  addrow(cafe2, 2);
  addrow(cafe3, 3);
  addrow("L-CafZ", 4);
  layer->setclock(platform::encodedatetime(2025, 3, 4, 11, 0, 0));
  ASSERT_TRUE(e.readinvenheader("", "", cafe1, "", 5));
  EXPECT_TRUE(e.readinvenheader("", "", cafe2, "", 5));  // with L-Café1 in hand
  EXPECT_EQ(getinvheaderobj()->d.code, cafe2);
  for (const std::string& key : std::vector<std::string>{cafe3, cafe1, "L-CAF\xC3\x89" "2", "L-CAFE3", "l-caf\xC3\xA8" "1", "L-Caf\xC3\xA9" "4",
        "L-CAFZ", "L-CAF\xC3\x85", "L-Cafe", "L-Caf\xC3\xA9" "2 "}) {
    SCOPED_TRACE(key);
    // The server's own WHERE decides the expected answer for each spelling, so no list of matches
    // is kept here. On a match the engine must show the stored code, not the spelling asked for.
    const auto r = conn.Query("SELECT Code FROM inv_header WHERE Code = " + q(key));
    const bool server = r.RowCount() == 1;
    EXPECT_EQ(e.readinvenheader("", "", key, "", 5), server);
    if (server) {
      EXPECT_EQ(getinvheaderobj()->d.code, r.Text(0, 0));
    }
  }
  std::int64_t n = 0;
  EXPECT_TRUE(e.Setstockreceipt(n, cafe2, 3, "PO1", "SUP"));
  EXPECT_EQ(level(cafe2), 5);
  n = 0;
  EXPECT_TRUE(e.Setstockreceipt(n, "L-CAFE3", 2, "PO2", "SUP"));
  EXPECT_EQ(level(cafe3), 5);
  EXPECT_EQ(level(cafe1), 1);
  closezydataapp();
}

TEST_F(InventoryTest, SubstituteFrameCodes) {
  // Two rows name the same frame code in different case: the first, ALT9, is used, so X1 gives
  // ALT9 + 52 + 18. X2 is not listed and stays as it is.
  std::ofstream(files + "AltInven.csv") << "Type,Code,Use\r\nF,x1,ALT9\r\nF,X1,LATER\r\nL,ABC,DEF\r\n";
  tInvenObj& e = engine();
  EXPECT_TRUE(e.Substcodesused);
  std::string sub;
  EXPECT_EQ(e.MakeInvenFramecode("X1", 52, 18, "blk", sub), "F-ALT95218-BLK");
  EXPECT_EQ(e.MakeInvenFramecode("X2", 52, 18, "blk", sub), "F-X25218-BLK");
  closezydataapp();
}

TEST_F(InventoryTest, SemiFinishedManufacturerSuffixes) {
  conn.Execute("INSERT INTO settings (IDField, Setting) VALUES ('S-FMANUFABC', 'Hoya'), "
               "('S-FMANUFSF2', 'zeiss')");
  tInvenObj& e = engine();
  EXPECT_EQ(e.GetSFManuf("ABC"), "HOYA");
  EXPECT_EQ(e.GetSFManuf("NONE"), "");
  std::string lens = "unchanged";
  // The suffix comes off because it is the one set for ABC, the code left in front of it. QQQ has
  // none, so all of it goes to lens.
  EXPECT_EQ(e.SplitSFintoLensManuf("ABCHOYA", lens), "HOYA");
  EXPECT_EQ(lens, "ABC");
  EXPECT_EQ(e.SplitSFintoLensManuf("QQQ", lens), "");
  EXPECT_EQ(lens, "QQQ");
  EXPECT_EQ(e.InvencodefromSubdescrip("S", "SF2", "70 +04.00 +02.50 R"),
            "S-SF2ZEISS70+04.00+02.50R");
  closezydataapp();
}

TEST_F(InventoryTest, NumberedActionsDispatch) {
  tInvenObj& e = engine();
  std::int64_t txnum = 0;
  // The minus cylinder is transposed to 1.25 - 0.5 = 0.75 before the row is looked up, so the
  // later calls name the row by its plus code.
  e.AddTx(txnum, "ABC", "65", "1.25", "-0.5", "3", "PO1", "SUP", 8, "Lens ABC");
  EXPECT_EQ(level("L-ABC65+00.75+00.50"), 3);
  e.AddTxcode(txnum, "L-ABC65+00.75+00.50", "", "1", "JOB1", "SUP", 33, "", "");
  EXPECT_EQ(level("L-ABC65+00.75+00.50"), 2);
  // Action 33 above took 1 from the level; 11 and 16 write the quantity text into TriggerLevel and
  // MaxLevel instead.
  e.AddTxcode(txnum, "L-ABC65+00.75+00.50", "", "9", "", "", 11, "", "");
  EXPECT_EQ(header("L-ABC65+00.75+00.50", "TriggerLevel"), "9");
  e.AddTxcode(txnum, "L-ABC65+00.75+00.50", "", "12", "", "", 16, "", "");
  EXPECT_EQ(header("L-ABC65+00.75+00.50", "MaxLevel"), "12");
  const int rows = count("inv_tx");
  e.AddTxcode(txnum, "L-ABC65+00.75+00.50", "", "5", "", "", 14, "", "");
  EXPECT_EQ(count("inv_tx"), rows);
  e.AddSFTx(txnum, "SF1", "70", "4", "2", "", "6", "CNT", "", 6, "Blank");
  EXPECT_EQ(level("S-SF170+04.00+02.00B"), 6);
  // A value too wide for its field makes no code and no movement.
  e.AddTx(txnum, "ABC", "65", "100", "0", "3", "PO2", "SUP", 8, "Lens ABC");
  EXPECT_EQ(count("inv_header", "Code LIKE 'L-ABC65+100%'"), 0);
  closezydataapp();
}

}  // namespace
