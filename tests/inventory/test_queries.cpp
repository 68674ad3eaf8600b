// The stock engine's queries on the real server: movement conditions, counted types, item and
// consignment prefixes, date ranges, header reads with their five-minute answer, the movement
// report and the quantity issued since the last order.
#include <gtest/gtest.h>

#include <string>

#include "inventory/zyinventory.h"
#include "tests/inventory/inventorytest.h"

namespace {

// Writes movement rows straight into the table, without the engine's posting, so each test knows
// exactly which rows a query can find.
class QueriesTest : public inventorytest::InventoryTest {
 protected:
  // A movement row as the server keeps it; stamp yymmddhhnnss.
  void tx(const std::string& code, char type, int num, int qty, const std::string& stamp,
          const std::string& ref = "r") {
    // The Code column holds the item code with the stamp behind it, such as L-ABC1250101100000, so
    // an item is found by the start of that column. The new level 7 and the cost 1.5 are the same
    // in all rows.
    conn.Execute("INSERT INTO inv_tx (Code, TxType, TxNum, Quantity, NewLevel, Cost, Reference, "
                 "Supplier, TxId, Operator, DateTime) VALUES (" +
                 q(code + stamp) + "," + q(std::string(1, type)) + "," + std::to_string(num) +
                 "," + std::to_string(qty) + ",7,1.5," + q(ref) + ",'SUP'," +
                 q(code + type + std::to_string(num)) + ",'ann'," + q(stamp) + ")");
  }
  int rows(tInvenObj& e) { return e.txobj()->numberofrecords(); }
  // Seven rows: five in January and two in February, with a single 'O' row between the issues of
  // L-ABC1 and one consignment row under K1. The counts in the tests rest on this mix.
  void seed() {
    tx("L-ABC1", 'I', 1, 3, "250101100000");
    tx("L-ABC1", 'O', 2, 10, "250102100000");
    tx("L-ABC1", 'I', 3, 2, "250103100000");
    tx("L-ABC1", 'J', 4, 1, "250104100000");
    tx("L-ABD", 'R', 5, 4, "250105100000");
    tx("L-ABD", 'C', 6, 9, "250201100000");
    tx("K1*F-ABC", 'I', 7, 1, "250202100000");
  }
};

TEST_F(QueriesTest, ReadTxConditions) {
  tInvenObj& e = engine();
  seed();
  struct readcase {
    char type;
    int num;
    const char* day;
    const char* code;
    const char* from;
    const char* to;
    int count;
  };
  // '+' leaves out the 'O' row, giving 6 of 7, and '5' takes them all. A day may be just its
  // beginning, so "2501" finds the five January rows. The end date covers its whole day: up to
  // 250104 includes the row stamped at ten that morning.
  for (const readcase& c : {readcase{'+', 0, "", "", "", "", 6}, readcase{'5', 0, "", "", "", "", 7},
                            readcase{'O', 0, "", "", "", "", 1}, readcase{' ', 5, "", "", "", "", 1},
                            readcase{'+', 0, "", "L-ABC", "", "", 3},
                            readcase{' ', 0, "2501", "", "", "", 5},
                            readcase{' ', 0, "", "", "250102", "250104", 3},
                            readcase{'I', 0, "", "L-AB", "250101", "250131", 2}}) {
    ASSERT_TRUE(e.readtx(c.type, c.num, c.day, c.code, c.from, c.to));
    EXPECT_EQ(rows(e), c.count) << c.type << c.num << c.day << c.code << c.from;
  }
  // The 'O' row stamped with exactly this time is not among the two rows found.
  EXPECT_TRUE(e.readtxafter("L-ABC", "250102100000"));
  EXPECT_EQ(rows(e), 2);
  EXPECT_FALSE(e.readtxafter("L-ABD", "250301000000"));
  ASSERT_TRUE(e.readtxfortxnum('R', 5));
  EXPECT_EQ(rows(e), 1);
  // The lower case code is matched as F-ABC behind the consignment prefix K1*.
  ASSERT_TRUE(e.readframetxrecords("f-abc", "", "", "", "", "", "K1"));
  EXPECT_EQ(rows(e), 1);
  ASSERT_TRUE(e.readtxrecords("l-ab", "", "", "", "250101", "250105"));
  EXPECT_EQ(rows(e), 5);
  StringList types;
  // An empty list of types gives false, whereas the null pointer used further down sets no
  // condition on the type.
  EXPECT_FALSE(e.readtxbetweendates("L-", "250101", "251231", &types));
  types.Add("R");
  types.Add("C");
  ASSERT_TRUE(e.readtxbetweendates("", "250101", "251231", &types));
  EXPECT_EQ(rows(e), 2);
  // The quote is part of the code looked for, so the query runs and simply finds nothing.
  ASSERT_TRUE(e.readtxbetweendates("L-ABC\"", "", "", nullptr));
  EXPECT_EQ(rows(e), 0);
}

// Counting starts after the last 'O' row: L-ABC1 has issues of 2 and 1 after it, making 3, and the
// earlier 3 is left out. L-ABD has no 'O' row and counts its issue of 5, but not its 'R' and 'C'
// rows.
TEST_F(QueriesTest, IssuesSinceLastOrder) {
  tInvenObj& e = engine();
  seed();
  tx("L-ABD", 'I', 8, 5, "250301100000");
  // The issues are worked out from the rows loaded here, so this read has to come first.
  ASSERT_TRUE(e.readtx(' ', 0, "", "L-AB", "", ""));
  EXPECT_EQ(e.findissues("L-ABC1"), 3);
  EXPECT_EQ(e.findissues("L-ABD"), 5);
  tnamevaluelist totals;
  EXPECT_EQ(e.findissuestolist(totals), 0);
  StringList out;
  // Sorting fixes the order of the exported lines, which are then compared by position.
  totals.sortexport = true;
  totals.exportlist(out);
  ASSERT_EQ(out.Count(), 2);
  EXPECT_EQ(out[0], "L-ABC1=3");
  EXPECT_EQ(out[1], "L-ABD=5");
}

TEST_F(QueriesTest, HeaderReadsAndCache) {
  tInvenObj& e = engine();
  addrow("L-X1", 1);
  conn.Execute("UPDATE inv_header SET Supplier1 = 'S\"Q' WHERE Code = 'L-X1'");
  EXPECT_TRUE(e.readinvheader("L-X1"));
  EXPECT_FALSE(e.readinvheaderforcode("L-Y"));
  addrow("L-Y2", 1);
  EXPECT_FALSE(e.readinvheaderforcode("L-Y"));  // the stored answer within five minutes
  // Dropping the stored answer makes the new row visible. The next read finds L-Y2 from "Y" alone,
  // by the lens prefix and the start of the code.
  e.forceinvheaderreload();
  EXPECT_TRUE(e.readinvheaderforlenscode("Y"));
  StringList codes;
  codes.Add("L-X1");
  // The blank entry is removed from the caller's own list, which is why its count is 2 afterwards.
  codes.Add("  ");
  codes.Add("L-Y2");
  ASSERT_TRUE(e.readinvheaderforcodes(codes, true));
  EXPECT_EQ(codes.Count(), 2);
  EXPECT_EQ(e.headerobj()->numberofrecords(), 2);
  ASSERT_TRUE(e.readinvheaderforsupplier("S\"Q"));
  EXPECT_EQ(e.headerobj()->numberofrecords(), 1);
}

// The second question for L-X1 equals the first, but another query has replaced the loaded rows
// since. A remembered answer without a new load would leave L-Y2 in the header.
TEST_F(QueriesTest, HeaderQueryAfterAnotherLoad) {
  tInvenObj& e = engine();
  addrow("L-X1", 1);
  addrow("L-Y2", 2);
  EXPECT_TRUE(e.readinvheader("L-X1"));
  EXPECT_TRUE(e.readinvenheader("", "", "L-Y2", "", 12));
  EXPECT_TRUE(e.readinvheader("L-X1"));
  tzyinvheader& h = *e.headerobj();
  ASSERT_TRUE(h.gotofirst());
  h.readdata();
  EXPECT_EQ(h.d.code, "L-X1");
}

TEST_F(QueriesTest, ReportLines) {
  tInvenObj& e = engine();
  seed();
  StringList types, out;
  // One entry may hold several type letters, and the comma and blank between them are ignored.
  types.Add("I, J");
  e.reporttx("250101000000", "250131235959", types, out);
  ASSERT_EQ(out.Count(), 3);
  EXPECT_EQ(out[0], "L-ABC1,I,1,3,7,250101100000,1.50,r,SUP,ann,1.50,0");
  types.Clear();
  types.Add("') or 1=1 --");
  // Read as a condition, the text would match all seven rows; instead the one 'O' and the one 'R'
  // row are reported. The two lines also show that the earlier three were cleared.
  e.reporttx("250101000000", "251231235959", types, out);
  EXPECT_EQ(out.Count(), 2);  // only its letters O and R count
  e.reporttx("", "250131235959", StringList{}, out);
  EXPECT_EQ(out.Count(), 1);
}

}  // namespace

namespace {

// Two variants of the same lens share the start of their codes. The name alone finds both, and
// with all the figures only the matching one is left.
TEST_F(QueriesTest, ItemPrefixes) {
  tInvenObj& e = engine();
  std::string sub;
  const std::string one = e.MakeInvencode("ABC", "65", "-1.00", "-0.50", sub);
  const std::string two = e.MakeInvencode("ABC", "70", "+2.00", "0", sub);
  ASSERT_FALSE(one.empty());
  tx(one, 'I', 1, 1, "250101100000");
  tx(two, 'I', 2, 1, "250101110000");
  ASSERT_TRUE(e.readtxrecords("l-abc", "", "", "", "", ""));
  EXPECT_EQ(rows(e), 2);
  ASSERT_TRUE(e.readtxrecords("ABC", "65", "-1.00", "-0.50", "", ""));
  EXPECT_EQ(rows(e), 1);
  // The range starts the day after the row's stamp, so the read still succeeds but holds no rows.
  ASSERT_TRUE(e.readtxrecords("ABC", "65", "-1.00", "-0.50", "250102", "250131"));
  EXPECT_EQ(rows(e), 0);
}

}  // namespace
