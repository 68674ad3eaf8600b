// Sales lines: totals per code, first-time-only updates, the last row, deletion marks,
// navigation and the warning of a line whose totals are missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/userprompt.h"
#include "services/Salesobj.h"

namespace {

// Feeds one line through both update forms. update2 takes one amount more, the type cost, which
// stands before the cost: 5 goes to atypecost, and 10 joins the earlier 10 in acost.
TEST(SalesLine, Totals) {
  tsalesobj s;
  // A different price list beforehand shows that an update replaces the value, while quantities
  // and amounts are added up.
  s.apricelist = 4;
  s.update(2, 1, 3, "SV15", 1.5, 10, 40, 50);
  s.update2(1, 1, 3, "SV15", 0.5, 5, 10, 60, 70);
  EXPECT_EQ(s.aqty, 3);
  EXPECT_EQ(s.ajobs, 2);
  EXPECT_EQ(s.apricelist, 3);
  EXPECT_EQ(s.acode, "SV15");
  EXPECT_DOUBLE_EQ(s.alist, 120);
  EXPECT_DOUBLE_EQ(s.anett, 100);
  EXPECT_DOUBLE_EQ(s.acost, 20);
  EXPECT_DOUBLE_EQ(s.atypecost, 5);
  EXPECT_DOUBLE_EQ(s.apost, 2);
  // 100 nett less 20 cost and 5 type cost gives 75; the 2 in apost is not taken off. With a nett
  // of exactly 100, an amount and a percentage of nett would look the same here.
  EXPECT_DOUBLE_EQ(s.margin(), 75);

  // Adding whole lines sums the figures but leaves the code empty, since a total may cover lines
  // of different codes.
  tsalesobj t;
  t.add(s);
  t.add(s);
  EXPECT_EQ(t.aqty, 6);
  EXPECT_DOUBLE_EQ(t.atypecost, 10);
  EXPECT_TRUE(t.acode.empty());

  s.setfoc();
  s.setattr(3, 7);
  // Clearing also drops the foc mark, the attributes and the code, so the object can serve for
  // another line; only the price list survives.
  s.clear();
  EXPECT_FALSE(s.foc);
  EXPECT_EQ(s.attr[3], 0);
  EXPECT_EQ(s.aqty, 0);
  EXPECT_DOUBLE_EQ(s.atypecost, 0);
  EXPECT_TRUE(s.acode.empty());
  EXPECT_EQ(s.apricelist, 3);  // kept
}

// Attribute numbers 1 to 10 have their own slots, and the tested numbers outside that range, 11, 0
// and -2, fall back to slot 1.
TEST(SalesLine, Attributes) {
  const struct {
    int attnum, slot;
  } cases[] = {{1, 1}, {5, 5}, {10, 10}, {11, 1}, {0, 1}, {-2, 1}};
  for (const auto& c : cases) {
    tsalesobj s;
    s.setattr(c.attnum, 9);
    EXPECT_EQ(s.attr[static_cast<std::size_t>(c.slot)], 9) << c.attnum;
    // Counting the non-zero entries shows that the value went into one slot and nowhere else.
    int set = 0;
    for (int v : s.attr) set += v != 0;
    EXPECT_EQ(set, 1) << c.attnum;
  }
}

// Two structures work together: sales holds the totals in order of arrival, and codelist is sorted
// by code and maps each one to its index and description. "A=1|Ay" therefore means that the totals
// of A are in sales[1].
TEST(SalesList, CodesInOrderTotalsByIndex) {
  tsalelistobj list;
  EXPECT_EQ(list.lastrow, -1);
  list.update("B", "Bee", 1, 1, 2, 0, 5, 10, 12);
  list.update("A", "Ay", 1, 1, 1, 0, 1, 2, 3);
  list.update("B", "ignored", 1, 1, 3, 0, 5, 10, 12);
  EXPECT_EQ(list.count(), 2);
  // findit returns the index into sales and also loads salesdescrip. That is still "Bee", because
  // the description of a later update is not taken over.
  EXPECT_EQ(list.findit("B"), 0);
  EXPECT_EQ(list.salesdescrip, "Bee");
  EXPECT_EQ(list.findit("A"), 1);
  EXPECT_EQ(list.findit("C"), -1);
  EXPECT_EQ(list.sales[0]->aqty, 5);
  EXPECT_DOUBLE_EQ(list.sales[0]->anett, 20);
  EXPECT_EQ(list.codelist.Text(), "A=1|Ay\r\nB=0|Bee\r\n");

  std::string code, descrip;
  tsalesobj* line = nullptr;
  // Navigation follows the sorted codes, so A comes first although B was added before it. The line
  // handed back is the list's own object, not a copy.
  ASSERT_TRUE(list.gotofirst());
  ASSERT_TRUE(list.readcurrent(code, descrip, line));
  EXPECT_EQ(code, "A");
  EXPECT_EQ(descrip, "Ay");
  EXPECT_EQ(line, list.sales[1].get());
}

TEST(SalesList, FirstTimeOnly) {
  tsalelistobj list;
  list.firsttimeonly = true;
  list.update("A", "Ay", 1, 1, 1, 0, 1, 2, 3);
  list.update("B", "Bee", 1, 1, 1, 0, 1, 2, 3);
  EXPECT_EQ(list.lastrow, 1);
  // A already has totals, so in this mode the quantity of 5 is dropped and the first value of 1
  // stands.
  list.update2("A", "Ay", 1, 1, 5, 0, 1, 1, 2, 3);
  EXPECT_EQ(list.sales[0]->aqty, 1);
  EXPECT_EQ(list.lastrow, 1);  // kept: nothing was updated
}

// lastrow works once: marking the row or setting an attribute uses it up and puts it back to -1.
// Later calls do nothing until another update sets it, so a mark cannot land on an older line by
// mistake.
TEST(SalesList, LastRowOnce) {
  tsalelistobj list;
  list.update("A", "Ay", 1, 1, 1, 0, 1, 2, 3);
  list.setlastrowasfoc();
  EXPECT_TRUE(list.sales[0]->foc);
  EXPECT_EQ(list.lastrow, -1);
  list.update("B", "Bee", 1, 1, 1, 0, 1, 2, 3);
  list.setlastrowattribute(4, 8);
  list.setlastrowattribute(5, 9);  // no last row any more
  list.setlastrowasfoc();
  EXPECT_EQ(list.sales[1]->attr[4], 8);
  EXPECT_EQ(list.sales[1]->attr[5], 0);
  EXPECT_FALSE(list.sales[1]->foc);
}

// The code is matched without regard to case. Its entry is renamed after its index in sales
// instead of being removed, because removing the totals would shift the indexes that other codes
// refer to.
TEST(SalesList, ClearMarksTheLineDeleted) {
  tsalelistobj list;
  list.update("A", "Ay", 1, 1, 1, 0, 1, 2, 3);
  list.clear("a");
  EXPECT_EQ(list.codelist.Text(), "_delete0=\r\n");
  EXPECT_TRUE(list.deleted(0));
  EXPECT_EQ(list.count(), 1);  // the totals keep their place, zeroed
  EXPECT_EQ(list.sales[0]->aqty, 0);
  // Only a deleted line is left, so there is nothing to stand on, although count() still gives 1.
  EXPECT_FALSE(list.gotofirst());
  EXPECT_FALSE(list.gotolast());
  list.clear("missing");
  EXPECT_EQ(list.codelist.Count(), 1);
}

// C arrives first and is cleared, so its marker sits among the live codes and both directions have
// to step over it. The arrival order C, A, D, B also shows that the walk is sorted.
TEST(SalesList, Navigation) {
  tsalelistobj list;
  for (const char* code : {"C", "A", "D", "B"}) list.update(code, code, 1, 1, 1, 0, 0, 0, 0);
  list.clear("C");
  std::vector<std::string> forward;
  std::string code, descrip;
  tsalesobj* line = nullptr;
  for (bool ok = list.gotofirst(); ok; ok = list.gotonext()) {
    ASSERT_TRUE(list.readcurrent(code, descrip, line));
    forward.push_back(code);
  }
  EXPECT_EQ(forward, (std::vector<std::string>{"A", "B", "D"}));
  EXPECT_EQ(list.currptr, 0);  // past the end: back to the first line

  std::vector<std::string> backward;
  for (bool ok = list.gotolast(); ok; ok = list.gotoprev()) {
    ASSERT_TRUE(list.readcurrent(code, descrip, line));
    backward.push_back(code);
  }
  EXPECT_EQ(backward, (std::vector<std::string>{"D", "B", "A"}));
  EXPECT_EQ(list.currptr, list.codelist.Count() - 1);  // below the first: the last line

  // A pointer outside the list gives false and empties all three outputs, which still held line A
  // from the walk above.
  list.currptr = 99;
  EXPECT_FALSE(list.readcurrent(code, descrip, line));
  EXPECT_TRUE(code.empty() && descrip.empty() && line == nullptr);
}

// Breaks the link between the two structures in both ways: the totals of A carry a different code,
// and the index of B points past the end of sales. Each must give false and one warning.
TEST(SalesList, AMissingRecordIsReported) {
  platform::ScriptedPrompt prompt;
  platform::setuserprompt(&prompt);
  tsalelistobj list;
  list.update("A", "Ay", 1, 1, 1, 0, 1, 2, 3);
  list.update("B", "Bee", 1, 1, 1, 0, 1, 2, 3);
  list.sales[0]->acode = "Z";  // the totals carry another code
  list.sales.pop_back();       // B's totals gone
  std::string code, descrip;
  tsalesobj* line = nullptr;
  ASSERT_TRUE(list.gotofirst());
  EXPECT_FALSE(list.readcurrent(code, descrip, line));
  // Moving depends only on the code list, so it succeeds even where the totals are gone; reading
  // is what finds the gap.
  ASSERT_TRUE(list.gotonext());
  EXPECT_FALSE(list.readcurrent(code, descrip, line));
  EXPECT_EQ(line, nullptr);
  // The prompt is a local object held through a global pointer, so it is taken out before the test
  // can end.
  platform::setuserprompt(nullptr);
  ASSERT_EQ(prompt.calls.size(), 2u);
  EXPECT_EQ(prompt.calls[0].kind, platform::MessageKind::Warning);
  EXPECT_EQ(prompt.calls[0].text, "Error - cannot find record for A");
  EXPECT_EQ(prompt.calls[1].text, "Error - cannot find record for B");
}

// Both structures must be emptied together. The next line then starts at index 0 again, with no
// old code pointing at it.
TEST(SalesList, Reset) {
  tsalelistobj list;
  list.update("A", "Ay", 1, 1, 1, 0, 1, 2, 3);
  EXPECT_TRUE(list.reset());
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.codelist.Count(), 0);
  list.update("B", "Bee", 1, 1, 1, 0, 1, 2, 3);
  EXPECT_EQ(list.findit("B"), 0);
}

TEST(SalesList, LineValues) {
  tsalelistobj list;
  list.salesptr = 12;
  list.salesdescrip = "Lens | frame";
  std::string text;
  // The description contains the separator itself, so it is quoted; otherwise decoding would end
  // it at "Lens ".
  list.encodeline(text);
  EXPECT_EQ(text, "12|\"Lens | frame\"");
  // A pointer that is not a number becomes 0 and does not keep the earlier 12.
  list.decodeline("x|y");
  EXPECT_EQ(list.salesptr, 0);
  EXPECT_EQ(list.salesdescrip, "y");
  list.decodeline(text);
  EXPECT_EQ(list.salesptr, 12);
  EXPECT_EQ(list.salesdescrip, "Lens | frame");
}

}  // namespace
