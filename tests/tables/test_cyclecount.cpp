// Cycle counts and consignment stock on the real server: the count keys and their ranges, the
// active lines, the accuracy of a line at its edges, the highest and lowest count number, the
// consignment key split, the cached load and the deletion of one consignment.
#include <gtest/gtest.h>

#include "tables/zycyclecount.h"
#include "tests/tables/apptablestest.h"

namespace {

// Runs the cycle count and consignment tables against a real database, after one fixture-free test
// of the accuracy arithmetic. The fixture makes the database; opencounts() or openconsign() then
// creates and opens one table, and addcount() or addconsign() writes rows through it. An opener
// must therefore be called first, or the helpers go through a null pointer. Some rows go in by
// direct SQL instead, to get past the key building or the loaded rows.
class CycleCountTest : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    db = makedatabase();
  }
  void TearDown() override {
    // Members live until the fixture object is destroyed, which is after TearDown(), so without
    // these resets the tables would outlast the base class's cleanup.
    c.reset();
    k.reset();
    apptablestest::AppTablesTest::TearDown();
  }
  tzycyclecount& opencounts() {
    c = std::make_unique<tzycyclecount>();
    // The checks here are EXPECTs because an ASSERT can't be used in a function that returns a
    // value.
    EXPECT_TRUE(c->createcyclecounttable(*db));
    EXPECT_TRUE(c->openprimary(dbname)) << globaljarerror->errormess;
    return *c;
  }
  tzyconsignment& openconsign() {
    k = std::make_unique<tzyconsignment>();
    EXPECT_TRUE(k->createconsignmenttable(*db));
    EXPECT_TRUE(k->openprimary(dbname)) << globaljarerror->errormess;
    return *k;
  }
  void addcount(int count, int line, int status) {
    c->cleardata();
    c->d.countnum = count;
    c->d.linenum = line;
    c->d.Status = status;
    ASSERT_TRUE(c->adddata()) << count << " " << line;
  }
  void addconsign(const std::string& cons, const std::string& code, int level) {
    k->cleardata();
    k->d.consignment = cons;
    k->d.invencode = code;
    k->d.level = level;
    ASSERT_TRUE(k->adddata()) << cons << "*" << code;
  }
  std::unique_ptr<tzycyclecount> c;
  std::unique_ptr<tzyconsignment> k;
};

TEST(CycleCountAccuracy, Edges) {
  struct Case {
    int counted, expected, result;
  };
  // The result is the smaller quantity over the larger, scaled to 10000 and rounded: 2 of 3 gives
  // 6667, and 5 of 80000 is 0.625 and gives 1. Two zeros agree fully, a single zero gives 0, and
  // the values near two billion would overflow a 32-bit product.
  for (const Case& x : {Case{95, 100, 9500}, Case{100, 95, 9500}, Case{0, 0, 10000},
                        Case{0, 5, 0}, Case{5, 0, 0}, Case{2, 3, 6667}, Case{7, 7, 10000},
                        Case{1, 80000, 0}, Case{1, 160000, 0}, Case{3, 80000, 0},
                        Case{1, 16, 625}, Case{5, 80000, 1}, Case{3, 32, 938},
                        Case{1999999999, 2000000000, 10000}, Case{250000, 500000, 5000}}) {
    CycleCountdefn r;
    r.Counted = x.counted;
    r.ExpLevel = x.expected;
    EXPECT_EQ(r.accuracy(), x.result) << x.counted << " " << x.expected;
  }
}

TEST_F(CycleCountTest, KeysRangesAndActiveLines) {
  opencounts();
  EXPECT_EQ(columncount("cyclecount"), 18);
  CycleCountdefn r;
  r.countnum = 42;
  r.linenum = 7;
  // Nine digits of count number, then three of line number: 000000042 and 007.
  EXPECT_EQ(r.makekeystr(), "000000042007");
  addcount(4, 999, 0);
  addcount(5, 0, 1);
  addcount(5, 3, 2);
  addcount(6, 999, 3);
  addcount(7, 0, 0);
  addcount(42, 7, 1);
  EXPECT_EQ(c->readcounts(5, 6), 3);
  EXPECT_EQ(c->readcounts(-3, 4), 1);
  // A range whose ends are reversed finds nothing; the ends are not swapped.
  EXPECT_EQ(c->readcounts(7, 5), 0);
  EXPECT_EQ(c->readcount(5), 2);
  EXPECT_EQ(c->readcount(42), 1);
  ASSERT_TRUE(c->gotofirst());
  c->readdata();
  EXPECT_EQ(c->d.keyval, "000000042007");
  EXPECT_EQ(c->d.Status, 1);
  // Replaces the single row left by readcount(42); four of the six lines count as active.
  EXPECT_EQ(c->loadactive(), 4);
}

TEST_F(CycleCountTest, HighestAndLowestCount) {
  opencounts();
  EXPECT_EQ(c->maxvalue(), -1);
  addcount(12, 1, 0);
  addcount(3, 1, 0);
  addcount(40, 2, 0);
  ASSERT_EQ(c->readcounts(0, 100), 3);
  EXPECT_EQ(c->maxvalue(), -1);  // no aggregates yet
  c->MakeAggregates();
  EXPECT_EQ(c->minvalue(), -1);  // not switched on
  c->SetAggregates(true);
  EXPECT_EQ(c->maxvalue(), 40);
  EXPECT_EQ(c->minvalue(), 3);
  // The aggregates cover the loaded rows, so an empty selection gives -1 although the table still
  // holds three counts.
  ASSERT_EQ(c->readcounts(50, 60), 0);
  EXPECT_EQ(c->maxvalue(), -1);
}

TEST_F(CycleCountTest, ConsignmentKeysLoadAndDelete) {
  openconsign();
  addconsign("C1", "L-ABC", 4);
  addconsign("C1", "L-X*Y", 2);
  addconsign("C10", "L-ABC", 9);
  addconsign("C%", "L-ABC", 1);
  addconsign("", "L-ABC", 3);
  // Written by SQL because adddata() puts a star in the key even when the consignment is empty.
  conn.Execute("INSERT INTO consignment (Keyval, Level) VALUES ('L-NOSTAR', 5)");
  struct Case {
    const char* key;
    const char* cons;
    const char* code;
  };
  // The key is split at its first star, so a later star stays in the item code.
  for (const Case& x : {Case{"C1*L-ABC", "C1", "L-ABC"}, Case{"C1*L-X*Y", "C1", "L-X*Y"},
                        Case{"L-NOSTAR", "", "L-NOSTAR"}}) {
    SCOPED_TRACE(x.key);
    ASSERT_TRUE(k->findkey(x.key));
    k->readdata();
    EXPECT_EQ(k->d.consignment, x.cons);
    EXPECT_EQ(k->d.invencode, x.code);
  }
  // As a wildcard the percent sign would also have matched C1 and C10.
  EXPECT_EQ(k->readconsignment("C%"), 1);
  ASSERT_TRUE(k->loadconsignmentdata("C1"));
  EXPECT_EQ(k->numberofrecords(), 2);
  conn.Execute("INSERT INTO consignment (Keyval, Level) VALUES ('C1*L-NEW', 1)");
  ASSERT_TRUE(k->loadconsignmentdata("C1"));  // the loaded rows, not asked again
  EXPECT_EQ(k->numberofrecords(), 2);
  EXPECT_FALSE(k->loadconsignmentdata("C2"));
  ASSERT_TRUE(k->deleteconsignment("C1"));
  EXPECT_EQ(k->consignloaded, "C1");
  EXPECT_EQ(k->numberofrecords(), 0);
  // L-NEW is gone although it was never loaded, so the deletion works on the server's rows, and
  // C10 shows that it does not match on the bare prefix C1.
  EXPECT_EQ(one("SELECT GROUP_CONCAT(Keyval ORDER BY Keyval SEPARATOR ' ') FROM consignment"),
            "*L-ABC C%*L-ABC C10*L-ABC L-NOSTAR");
}

}  // namespace
