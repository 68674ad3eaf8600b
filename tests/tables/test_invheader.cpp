// The stock level table on the real server: creation and the upgrade of an older layout, the
// pick and overstock parts derived on reading, the bin rule on writing, the level setters, the
// bin choice and the log of new codes.
#include <gtest/gtest.h>

#include <filesystem>

#include "tables/zyinvheader.h"
#include "tests/tables/apptablestest.h"

namespace {

// Each test has its own database and, after open(), one table object in h. Rows go in through
// add() or by SQL, and are read back through readcode() or by SQL, so that what is derived in
// memory can be told from what is stored. add() uses h and therefore needs open() first.
class InvHeaderTest : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    db = makedatabase();
  }
  void TearDown() override {
    h.reset();
    apptablestest::AppTablesTest::TearDown();
  }
  // The same create call makes a missing table and upgrades an old one, so a second open() in a
  // test repeats the upgrade check on the finished layout.
  tzyinvheader& open() {
    h = std::make_unique<tzyinvheader>();
    EXPECT_TRUE(h->createinvheadertable(*db));
    EXPECT_TRUE(h->openprimary(dbname)) << globaljarerror->errormess;
    return *h;
  }
  // Only the total and the overstock are given; the pick level is left out because reading works
  // it out from the two.
  void add(const std::string& code, int level, int over, const std::string& bin,
           const std::string& overbin) {
    h->cleardata();
    h->d.code = code;
    h->d.currlevel = level;
    h->d.Overstocklevel = over;
    h->d.Bin = bin;
    h->d.Overstockbin = overbin;
    ASSERT_TRUE(h->adddata()) << globaljarerror->errormess;
  }
  std::unique_ptr<tzyinvheader> h;
};

TEST_F(InvHeaderTest, CreatedFreshAndSecondOpenChangesNothing) {
  open();
  EXPECT_EQ(columncount("inv_header"), 38);
  EXPECT_EQ(h->codefieldlen, 40);
  const std::string before = layout("inv_header");
  EXPECT_NE(before.find("MaxLevel int(10);"), std::string::npos);
  // A default of -1 shows that columns carry their own default and not a general 0.
  EXPECT_EQ(one("SELECT COLUMN_DEFAULT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=" +
                q(dbname) + " AND TABLE_NAME='inv_header' AND COLUMN_NAME='Prodstatus'"),
            "-1");
  h->close();
  open();
  EXPECT_EQ(layout("inv_header"), before);
}

TEST_F(InvHeaderTest, OldLayoutWidenedAndCompletedWithItsOwnDefaults) {
  // The old table has the code, 20 text columns and two extra ones, 23 in all, with a code of 30
  // characters where 40 is wanted.
  std::string cols = "`Code` VARCHAR(30) NOT NULL";
  for (const char* c : {"Description", "Category", "PackSize", "PackUnit", "Level", "Available",
                        "ReorderMethod", "SafetyLevel", "TriggerLevel", "MinOrderQty",
                        "Supplier1", "Supplier1LeadTime", "Supplier1Cost", "Supplier1LastCost",
                        "Supplier2", "Supplier2LeadTime", "Supplier2Cost", "Supplier2LastCost",
                        "Bin", "Calc_AverageCost"})
    cols += std::string(", `") + c + "` VARCHAR(20) NULL";
  conn.Execute("CREATE TABLE inv_header (" + cols +
               ", `Extra1` INT NULL, `Extra2` INT NULL, PRIMARY KEY (`Code`))");
  conn.Execute("INSERT INTO inv_header (Code, Level) VALUES ('L-OLD', '4')");
  EXPECT_EQ(columncount("inv_header"), 23);
  open();
  EXPECT_EQ(h->codefieldlen, 40);
  EXPECT_EQ(columncount("inv_header"), 23 + 16);
  const std::string l = layout("inv_header");
  EXPECT_NE(l.find("OverstockBin varchar(12);"), std::string::npos) << l;
  EXPECT_EQ(one("SELECT COLUMN_DEFAULT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=" +
                q(dbname) + " AND TABLE_NAME='inv_header' AND COLUMN_NAME='MaxLevel'"),
            "0");
  // The lower-case code finds L-OLD, and the level kept as the text '4' is read as a number.
  EXPECT_TRUE(h->readcode("l-old"));
  EXPECT_EQ(h->d.currlevel, 4);
  h->close();
  open();
  EXPECT_EQ(layout("inv_header"), l);
}

TEST_F(InvHeaderTest, PickAndOverstockDerivedOnRead) {
  open();
  add("A1", 5, 8, "B1", "O1");
  add("A2", 5, 8, "B1", "");
  add("A3", 9, 2, "B1", "O1");
  struct Case {
    const char* code;
    int pick, over;
    const char* from;
  };
  // A1 has 8 overstock against a total of 5, so overstock is cut to 5, pick is 0 and goods come
  // from O1. A2 has no overstock bin, so 8 stays and pick is 5-8=-3. A3 is the plain case, 9-2=7,
  // picked from B1.
  for (const Case& c : {Case{"A1", 0, 5, "O1"}, Case{"A2", -3, 8, "B1"}, Case{"A3", 7, 2, "B1"}}) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(h->readcode(c.code));
    EXPECT_EQ(h->d.Picklevel, c.pick);
    EXPECT_EQ(h->d.Overstocklevel, c.over);
    EXPECT_EQ(h->d.Pickfrombin, c.from);
  }
}

TEST_F(InvHeaderTest, WrittenUpperCasedAndBinRule) {
  open();
  h->cleardata();
  h->d.code = "abc";
  h->d.Bin = "B1";
  // An overstock bin equal to the pick bin counts as none: it is stored as null and its level of 4
  // as 0.
  h->d.Overstockbin = "B1";
  h->d.Overstocklevel = 4;
  h->d.currlevel = 6;
  h->d.ZeroCounted = true;
  ASSERT_TRUE(h->adddata());
  // CONCAT_WS skips nulls, so without IFNULL the missing bin would vanish from the text instead of
  // showing as '-'.
  EXPECT_EQ(one("SELECT CONCAT_WS('|', Code, IFNULL(OverstockBin,'-'), OverstockLevel, "
                "ZeroCounted, Created) FROM inv_header"),
            "ABC|-|0|1|2501011200");
  ASSERT_TRUE(h->readcode("abc"));
  EXPECT_EQ(h->d.code, "ABC");
  EXPECT_TRUE(h->d.ZeroCounted);
  // A stored 'T' must read as false, where the 1 written above read as true.
  conn.Execute("UPDATE inv_header SET ZeroCounted='T'");
  ASSERT_TRUE(h->readcode("ABC"));
  EXPECT_FALSE(h->d.ZeroCounted);
  h->d.description = "new";
  EXPECT_TRUE(h->updatedata());
  EXPECT_EQ(one("SELECT Description FROM inv_header"), "new");
  // A second row of the same code is refused, and said so.
  h->cleardata();
  h->d.code = "ABC";
  h->discarderrors = true;
  EXPECT_FALSE(h->adddata());
}

TEST_F(InvHeaderTest, LevelSettersKeepTheTotal) {
  // This object is never opened: the setters work on the record in memory alone.
  tzyinvheader t;
  auto set = [&](int pick, int over, int total) {
    t.d.Picklevel = pick;
    t.d.Overstocklevel = over;
    t.d.currlevel = total;
  };
  set(3, 2, 5);
  // Pick stops at 0 instead of going negative, and the total becomes 0+2=2.
  t.setpicklevel(-4);
  EXPECT_EQ(t.d.currlevel, 2);
  EXPECT_EQ(t.d.Picklevel, 0);
  EXPECT_EQ(t.d.Overstocklevel, 2);
  set(0, 5, 5);
  t.setpicklevel(1);
  EXPECT_EQ(t.d.currlevel, 6);
  EXPECT_EQ(t.d.Picklevel, 1);
  EXPECT_EQ(t.d.Overstocklevel, 5);
  set(3, 2, 5);
  // The argument replaces the level and is not added to it: overstock goes from 2 to 6, not 8, and
  // the total is 3+6=9.
  t.setoverstocklevel(6);
  EXPECT_EQ(t.d.Overstocklevel, 6);
  EXPECT_EQ(t.d.currlevel, 9);
  EXPECT_EQ(t.d.Picklevel, 3);
}

TEST_F(InvHeaderTest, BinChoice) {
  invheaderdefn r;
  r.Bin = "P1";
  r.Overstockbin = "O1";
  r.Picklevel = 3;
  r.Overstocklevel = 6;
  struct Case {
    int qty;
    const char* bin;
  };
  // Pick holds 3 and overstock 6. The sign of the quantity is ignored: 3 and -3 fit the pick bin,
  // 4 and -5 need the overstock bin. 7 fits neither and goes to the fuller one, O1; with pick at
  // 8, a quantity of 9 goes to P1 for the same reason.
  for (const Case& c : {Case{4, "O1"}, Case{-5, "O1"}, Case{-3, "P1"}, Case{3, "P1"},
                        Case{7, "O1"}}) {
    SCOPED_TRACE(c.qty);
    EXPECT_EQ(r.pickfrombin2(c.qty), c.bin);
  }
  r.Picklevel = 8;
  EXPECT_EQ(r.pickfrombin2(9), "P1");
  // Case is ignored in the comparison, but the answer has the stored spelling; an unknown bin
  // gives an empty text.
  EXPECT_EQ(r.otherbin("p1"), "O1");
  EXPECT_EQ(r.otherbin("o1"), "P1");
  EXPECT_EQ(r.otherbin("X"), "");
  r.Overstockbin.clear();
  // Without an overstock bin the pick bin is the answer even for more than it holds.
  EXPECT_EQ(r.pickfrombin2(99), "P1");
}

TEST_F(InvHeaderTest, NewRecordLogWrittenPastTheFlushCount) {
  open();
  const std::string log = layer->temp.path() + "Invhead.txt";
  h->setlognewrecords(log, 10);
  h->lognewrecords = true;
  // Ten codes only reach the count of 10, so no file exists yet; the eleventh passes it and the
  // waiting codes are written in the order added.
  for (int i = 1; i <= 10; ++i) add("C" + std::to_string(i), 0, 0, "", "");
  EXPECT_FALSE(std::filesystem::exists(log));
  add("C11", 0, 0, "", "");
  EXPECT_EQ(readfile(log).substr(0, 8), "C1\r\nC2\r\n") << readfile(log);
  add("C12", 0, 0, "", "");
  // C12 came after that write, so closing has to write what is still waiting; it also turns
  // logging off.
  h->closenewlog();
  EXPECT_NE(readfile(log).find("C12"), std::string::npos);
  EXPECT_FALSE(h->lognewrecords);
}

TEST_F(InvHeaderTest, PrefixQueriesTakePercentLiterally) {
  open();
  add("L-AB%1", 1, 0, "", "");
  add("L-ABX1", 1, 0, "", "");
  add("L-AB%2", 1, 0, "", "");
  ASSERT_TRUE(h->loadrecords("L-AB%"));
  EXPECT_EQ(h->numberofrecords(), 2);
  // No code starts with the whole text, yet the two L-AB% codes are loaded, and L-ABX1 is not.
  ASSERT_TRUE(h->loadit("L-AB%zzz"));
  EXPECT_EQ(h->numberofrecords(), 2);
  // The quote must stay part of the value and not end the SQL string. Finding no rows still
  // returns true here.
  ASSERT_TRUE(h->loadrecords("L-\"x"));
  EXPECT_EQ(h->numberofrecords(), 0);
}

}  // namespace
