// The purchase-order print file without printing: blocks, paging, dates, the sales job's
// lines and item lines with ":" inside their values.
#include <gtest/gtest.h>

#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrlines.h"
#include "db/labconfigrec.h"
#include "inventory/purchasing/poprintfile.h"
#include "inventory/purchasing/zyPO.h"
#include "tests/support/tempdir.h"

namespace {

// Works without a database: the header is filled by hand and the lab is the only source set. A
// test builds item lines, writes them through make() and looks at the lines read back.
class POPrintFile : public ::testing::Test {
 protected:
  void SetUp() override {
    lab.labname = "Northfield Optical";
    lab.labvat = "GB123";
    poprintsources() = tpoprintsources{};
    poprintsources().lab = &lab;
    // The header keeps the number padded with zeros, while the file is expected to show plain
    // 1234.
    h.ponum = "000000001234";
    h.podate = "260301101500";
    h.posupplier = "ACME";
    h.postatus = u'A';
  }
  void TearDown() override { poprintsources() = tpoprintsources{}; }

  poitemdefn item(int lineno, const std::string& code, int qty, double cost) {
    poitemdefn i;
    i.ponum = 1234;
    i.lineno = lineno;
    i.item_prodcode = code;
    i.item_descrip = "Lens " + code;
    i.item_qtyordered = qty;
    i.item_cost = cost;
    return i;
  }
  // Items are numbered from 1 with quantity and cost 1, so the Lineno values show directly which
  // item landed on which page.
  StringList items(int n) {
    StringList l;
    for (int i = 1; i <= n; ++i) l.Add(makepoitemline(item(i, "C" + std::to_string(i), 1, 1)));
    return l;
  }
  // Fails the test if the file cannot be written, then returns its lines in order, with the page
  // markers among them.
  StringList make(const StringList& lines, int perpage = 30) {
    const std::string name = tmp / "__TMPPO.txt";
    EXPECT_TRUE(MakePrintfile(h, lines, perpage, name));
    StringList out;
    loadlist(out, name);
    return out;
  }
  // The values of a name, one per page.
  static std::vector<std::string> values(const StringList& out, const std::string& name) {
    // The "=" belongs to the prefix, so asking for "Supplier" does not pick up "Suppliercode". The
    // number of values found tells on how many pages the name was written.
    std::vector<std::string> v;
    for (const std::string& line : out)
      if (line.rfind(name + "=", 0) == 0) v.push_back(line.substr(name.size() + 1));
    return v;
  }

  testsupport::TempDir tmp;
  tlabconfigrec lab;
  poheaderdefn h;
};

// The first seven lines are pinned by position and the rest by name. Cost times quantity gives 4 x
// 2.50 = 10.00 and 2 x 1.25 = 2.50, together 12.50 for 6 pieces.
TEST_F(POPrintFile, Blocks) {
  StringList lines;
  lines.Add(makepoitemline(item(1, "L-AB1", 4, 2.5)));
  lines.Add(makepoitemline(item(2, "S-CD2", 2, 1.25)));
  const StringList out = make(lines);
  EXPECT_EQ(out[0], "POnumber=1234");
  EXPECT_EQ(out[1], "Date=260301101500");
  EXPECT_EQ(out[2], "Suppliercode=ACME");
  EXPECT_EQ(out[3], "Status=" + tPOObj::FindPOStatus(u'A'));
  // Delivery and Comment are written even when empty, unlike the wanted date and the supplier and
  // delivery blocks, which the end of this test expects to be left out.
  EXPECT_EQ(out[4], "Delivery=");
  EXPECT_EQ(out[5], "Page=1");
  EXPECT_EQ(out[6], "Comment=");
  EXPECT_EQ(values(out, "Lineprodcode"), std::vector<std::string>{"L-AB1|S-CD2"});
  EXPECT_EQ(values(out, "Lineno"), std::vector<std::string>{"1|2"});
  EXPECT_EQ(values(out, "LineItemCost"), std::vector<std::string>{"10.00|2.50"});
  EXPECT_EQ(values(out, "Linecost"), std::vector<std::string>{"2.50|1.25"});
  EXPECT_EQ(values(out, "Labname"), std::vector<std::string>{"Northfield Optical"});
  EXPECT_EQ(values(out, "Labvat"), std::vector<std::string>{"GB123"});
  EXPECT_EQ(values(out, "Lasttotallines"), std::vector<std::string>{"2"});
  EXPECT_EQ(values(out, "Lasttotalqty"), std::vector<std::string>{"6"});
  EXPECT_EQ(values(out, "Lasttotalcost"), std::vector<std::string>{"12.50"});
  EXPECT_EQ(out[out.Count() - 1], "Filename=" + tmp / "__TMPPO.txt");
  EXPECT_TRUE(values(out, "Wanted").empty());
  EXPECT_TRUE(values(out, "DelName").empty());
  EXPECT_TRUE(values(out, "Supplier").empty());
}

// The first page breaks one item early: with 3 per page, six items fall as two, three and one. So
// 29 items fit on one page of 30, and the thirtieth opens a second. An order without items still
// gets one page.
TEST_F(POPrintFile, Paging) {
  struct Case {
    int items, perpage;
    std::vector<std::string> pages;  // "Lineno=" per page
  } cases[] = {
      {29, 30, {"1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|20|21|22|23|24|25|26|27|28|29"}},
      {30, 30, {"1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|20|21|22|23|24|25|26|27|28|29", "30"}},
      {6, 3, {"1|2", "3|4|5", "6"}},
      {0, 3, {""}},
  };
  for (const Case& c : cases) {
    const StringList out = make(items(c.items), c.perpage);
    EXPECT_EQ(values(out, "Lineno"), c.pages) << c.items;
    EXPECT_EQ(values(out, "Page").size(), c.pages.size());
    EXPECT_EQ(values(out, "POnumber").size(), c.pages.size());
    EXPECT_EQ(values(out, "Labname").size(), c.pages.size());
    // Page, number and lab lines come on every page, but the totals are written once and count the
    // items of the whole order.
    EXPECT_EQ(values(out, "Lasttotallines"), std::vector<std::string>{std::to_string(c.items)});
    EXPECT_EQ(out.IndexOf("<NEWPAGE>") >= 0, c.pages.size() > 1);
  }
  // The total is written as 0.00, not left out, when there is nothing to add up.
  EXPECT_EQ(values(make(StringList{}), "Lasttotalcost"), std::vector<std::string>{"0.00"});
}

TEST_F(POPrintFile, WantedAndColons) {
  // Unlike the order date, which goes to the file as stored, the wanted date is written in its
  // display form.
  h.powanted = "260315";
  StringList lines;
  poitemdefn i = item(1, "F-X1", 1, 3);
  // Item lines are separated by ":", so both texts must come through the making and the splitting
  // of the line unchanged.
  i.item_descrip = "Frame: black";
  i.item_comment = "ring: 2";
  lines.Add(makepoitemline(i));
  const StringList out = make(lines);
  EXPECT_EQ(values(out, "Wanted"), std::vector<std::string>{showdate("260315", true)});
  EXPECT_EQ(values(out, "Lineproddescrip"), std::vector<std::string>{"Frame: black"});
  EXPECT_EQ(values(out, "Linecomment"), std::vector<std::string>{"ring: 2"});
}

TEST_F(POPrintFile, StockDescriptionFields) {
  // The description function has to be set before the item line is made, because makepoitemline
  // already puts its two answers into the last fields, 19 and 20. From "L-ABC" three characters
  // from position 2 give "ABC".
  poprintsources().stockdescription = [](const std::string& code, std::string& d,
                                         std::string& p) {
    d = "Described " + code;
    p = code.substr(2, 3);
  };
  const std::string line = makepoitemline(item(1, "L-ABC", 1, 1));
  StringList f;
  splitline(line, f, ':');
  ASSERT_EQ(f.Count(), 21);
  EXPECT_EQ(f[19], "Described L-ABC");
  EXPECT_EQ(f[20], "ABC");
  const StringList out = make(StringList{line});
  EXPECT_EQ(values(out, "Linesubdescrip"), std::vector<std::string>{"Described L-ABC"});
  EXPECT_EQ(values(out, "LineOrderCode"), std::vector<std::string>{"ABC"});
}

// A line from the job is taken only if the page has no value for that name yet, and an empty value
// counts as none. The job's comment therefore gives way to the order's, while its reference is
// added although "Reference=" was written empty.
TEST_F(POPrintFile, SalesJobLinesOnlyWhereNoValueYet) {
  h.posales = "5501";
  h.poref = "";
  poprintsources().salesjoblines = [](const std::string& job, int, StringList& l) {
    l.Add("Job=" + job);
    l.Add("Reference=from the job");
    l.Add("Comment=job comment");
    l.Add("Customername=Ann");
    // What follows the job's own page marker is dropped, so Secondpage must not appear.
    l.Add("<NEWPAGE>");
    l.Add("Secondpage=1");
  };
  h.pocomment = "po comment";
  // Three items at three per page make two pages. The job's lines come on the first only, which is
  // why its reference stands between the two empty ones.
  const StringList out = make(items(3), 3);
  EXPECT_EQ(values(out, "Job"), std::vector<std::string>{"5501"});
  EXPECT_EQ(values(out, "Comment"), (std::vector<std::string>{"po comment", "po comment"}));
  EXPECT_EQ(values(out, "Reference"), (std::vector<std::string>{"", "from the job", ""}));
  EXPECT_EQ(values(out, "Customername"), std::vector<std::string>{"Ann"});
  EXPECT_TRUE(values(out, "Secondpage").empty());
}

// No description function is set here, so the two stock fields of the item line are empty while
// the bin comes from the item itself.
TEST_F(POPrintFile, EmptyStockFieldsStayEmpty) {
  poitemdefn i = item(1, "X-1", 1, 1);
  i.item_Bin = "B7";
  const StringList out = make(StringList{makepoitemline(i)});
  EXPECT_EQ(values(out, "LineBin"), std::vector<std::string>{"B7"});
  // A single empty value is written as a blank, as every joined list is.
  EXPECT_EQ(values(out, "Linesubdescrip"), std::vector<std::string>{" "});
  EXPECT_EQ(values(out, "LineOrderCode"), std::vector<std::string>{" "});
}

TEST_F(POPrintFile, UnwritableFile) {
  // The folders in the path do not exist; the call has to report this by its result.
  EXPECT_FALSE(MakePrintfile(h, StringList{}, 30, tmp / "missing/folder/po.txt"));
}

}  // namespace
