// Back orders and allocations on the real server: the job#line and code|job|line keys, the
// widening of an older back-order table, the prefix reads and the reconciliation of a list of
// allocations with one job or with the whole table.
#include <gtest/gtest.h>

#include "tables/zyinvback.h"
#include "tests/tables/apptablestest.h"

namespace {

// Every test works on a database made in SetUp. openback and openalloc create a table in it and
// leave the open object in b or a. The tests then write through those objects and check either
// through them or with plain SQL, which shows what was really stored. b and a are null until
// opened, so addback needs openback first.
class InvBackTest : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    db = makedatabase();
  }
  void TearDown() override {
    // The table objects must go before the base class takes down what they were opened on.
    b.reset();
    a.reset();
    apptablestest::AppTablesTest::TearDown();
  }
  // Calling it again replaces b and runs the create step on a table that already exists; the
  // widening test depends on this. The checks are EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  tzyinvback& openback() {
    b = std::make_unique<tzyinvback>();
    EXPECT_TRUE(b->createinvbacktable(*db));
    EXPECT_TRUE(b->openprimary(dbname)) << globaljarerror->errormess;
    return *b;
  }
  tzyinvalloc& openalloc() {
    a = std::make_unique<tzyinvalloc>();
    EXPECT_TRUE(a->createinvalloctable(*db));
    EXPECT_TRUE(a->openprimary(dbname)) << globaljarerror->errormess;
    return *a;
  }
  // A failed ASSERT here leaves only this helper; the calling test carries on.
  void addback(const std::string& key, int status) {
    b->cleardata();
    b->d.decodeJobnumLineno(key);
    b->d.backstatus = status;
    b->d.invencode = "L-ABC";
    ASSERT_TRUE(b->adddata()) << key;
  }
  // The whole table as one text sorted by key, such as "L-B|7|002=3", so a single comparison shows
  // missing, extra and changed rows.
  std::string allocrows() {
    return one("SELECT GROUP_CONCAT(CONCAT(InvenJobLineno,'=',Quantity) ORDER BY InvenJobLineno "
               "SEPARATOR ' ') FROM inv_alloc");
  }
  static StringList list(std::initializer_list<const char*> items) {
    StringList l;
    for (const char* s : items) l.Add(s);
    return l;
  }
  std::unique_ptr<tzyinvback> b;
  std::unique_ptr<tzyinvalloc> a;
};

TEST(InvKeys, BuiltAndSplit) {
  invbackdefn r;
  // The split is at the first '#', so the line part may hold another one and still join back to
  // the same key.
  r.decodeJobnumLineno("12345#2#B");
  EXPECT_EQ(r.origjobnum, "12345");
  EXPECT_EQ(r.lineno, "2#B");
  EXPECT_EQ(r.makeJobnumLineno(), "12345#2#B");
  // With no '#' the line must become empty, not keep "2#B" from the split above.
  r.decodeJobnumLineno("777");
  EXPECT_EQ(r.origjobnum, "777");
  EXPECT_EQ(r.lineno, "");
  invallocdefn x;
  x.invencode = "L-ABC";
  x.jobnum = "12345";
  // The blank is dropped and the line padded to three digits, " 7" giving 007; a longer one such
  // as 1234 is kept whole.
  x.linenum = " 7";
  EXPECT_EQ(x.makeInvenJobLineno(), "L-ABC|12345|007");
  x.linenum = "1234";
  EXPECT_EQ(x.makeInvenJobLineno(), "L-ABC|12345|1234");
  x.decodekey("L-ABC|12345");
  EXPECT_EQ(x.invencode, "L-ABC");
  EXPECT_EQ(x.jobnum, "12345");
  EXPECT_EQ(x.linenum, "");
}

TEST_F(InvBackTest, BackOrdersWrittenAndRead) {
  openback();
  EXPECT_EQ(columncount("inv_back"), 16);
  addback("100#1", 0);
  addback("100#2", 1);
  addback("1000#1", 0);
  // Read as a pattern, "10%" would match all four rows instead of this one.
  addback("10%#1", 0);
  b->cleardata();
  b->d.decodeJobnumLineno("100#1");
  ASSERT_TRUE(b->getself());
  b->readdata();
  EXPECT_EQ(b->d.origjobnum, "100");
  EXPECT_EQ(b->d.lineno, "1");
  // The closing '#' keeps job 1000 out of the rows of job 100.
  EXPECT_EQ(b->readjobnum("100#"), 2);
  EXPECT_EQ(b->readjobnum("10%"), 1);
  EXPECT_EQ(b->loadactive(), 3);
  b->cleardata();
  b->d.decodeJobnumLineno("100#1");
  EXPECT_FALSE(b->adddata());  // the key is taken
}

TEST_F(InvBackTest, NarrowInventoryCodeWidenedOnce) {
  conn.Execute(
      "CREATE TABLE inv_back (`JobnumLineno` VARCHAR(15) NOT NULL, `Status` INT(5) DEFAULT 0, "
      "`Customer` VARCHAR(10), `Entrydate` CHAR(6), `Productcode` VARCHAR(30), "
      "`Descrip` VARCHAR(60), `Subdescrip` VARCHAR(40), `Invencode` VARCHAR(30), "
      "`Origqty` INT(5) DEFAULT 0, `Backorder` INT(5) DEFAULT 0, `Listprice` FLOAT DEFAULT 0, "
      "`Discount` INT(5) DEFAULT 0, `Category` VARCHAR(3), `Linereference` VARCHAR(20), "
      "`PONum` VARCHAR(12), `Created` VARCHAR(10), PRIMARY KEY (`JobnumLineno`))");
  conn.Execute("INSERT INTO inv_back (JobnumLineno) VALUES ('5#1')");
  openback();
  const std::string l = layout("inv_back");
  EXPECT_NE(l.find("Invencode varchar(40);"), std::string::npos) << l;
  EXPECT_EQ(b->readjobnum("5#"), 1);
  b->close();
  openback();
  EXPECT_EQ(layout("inv_back"), l);
}

TEST_F(InvBackTest, AllocatedCountsOnlyItsOwnCode) {
  openalloc();
  EXPECT_EQ(columncount("inv_alloc"), 6);
  // Entries are code|job|line=quantity. L-AB is the start of L-ABC, and the '_' of L-A_C would
  // match L-ABC in a pattern.
  ASSERT_TRUE(a->loadallocation(
      list({"L-ABC|1|1=2", "L-ABC|2|1=3", "L-ABC|3|2=5", "L-AB|1|2=7", "L-A_C|1|1=11"}), ""));
  struct Case {
    const char* code;
    int total;
  };
  // L-ABC is 2+3+5=10. L-A begins several codes but is none itself, so it totals 0.
  for (const Case& c : {Case{"L-ABC", 10}, Case{"L-AB", 7}, Case{"L-A_C", 11}, Case{"L-A", 0}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(a->getallocated(c.code), c.total);
  }
  EXPECT_EQ(a->readjobnum("1"), 3);
  EXPECT_EQ(a->readallrecords(), 5);
  tzyinvalloc second;
  ASSERT_TRUE(second.opensecondary(dbname));
  second.d.jobnum = "2";
  ASSERT_TRUE(second.getself2());
  second.readdata();
  EXPECT_EQ(second.d.invencode, "L-ABC");
  EXPECT_EQ(second.d.linenum, "1");  // as stored in its own column
}

TEST_F(InvBackTest, ReconcilingOneJobLeavesTheOthers) {
  openalloc();
  ASSERT_TRUE(a->loadallocation(list({"L-A|100|1=1", "L-B|100|2=2", "L-A|1000|1=4"}), ""));
  // Job 100 loses L-A and L-B, which the list lacks. The repeated L-C entry keeps its first
  // quantity, 6, and the unreadable x is stored as 0. Job 1000 is untouched although it starts
  // with 100.
  ASSERT_TRUE(a->loadallocation(list({"L-C|100|3=6", "L-C|100|3=9", "L-D|100|4=x"}), "100"));
  EXPECT_EQ(allocrows(), "L-A|1000|001=4 L-C|100|003=6 L-D|100|004=0");
}

TEST_F(InvBackTest, ReconcilingTheWholeTable) {
  openalloc();
  ASSERT_TRUE(a->loadallocation(list({"L-A|1|001=1", "L-B|2|001=2", "L-C|3|001=3"}), ""));
  // An empty job means the whole table: L-A and L-C go, L-B changes from 2 to 5, L-D and L-Z are
  // added.
  ASSERT_TRUE(a->loadallocation(list({"L-Z|9|001=9", "L-B|2|001=5", "L-D|4|001=4"}), ""));
  EXPECT_EQ(allocrows(), "L-B|2|001=5 L-D|4|001=4 L-Z|9|001=9");
  EXPECT_EQ(one("SELECT COUNT(DISTINCT LastUpdated) FROM inv_alloc"), "1");
  ASSERT_TRUE(a->loadallocation(list({}), ""));
  EXPECT_EQ(allocrows(), "");
}

TEST_F(InvBackTest, FailedAllocationWriteReported) {
  openalloc();
  // Two lines of the list that make one stored key: the second cannot be written.
  EXPECT_FALSE(a->loadallocation(list({"L-A|7|1=1", "L-A|7|001=2", "L-B|7|2=3"}), "7"));
  // The failure does not stop the run: L-B, after the refused line, is still written.
  EXPECT_EQ(allocrows(), "L-A|7|001=1 L-B|7|002=3");
}

}  // namespace
