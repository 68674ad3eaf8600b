// The promotion object through the data application object on the real server: price-list
// codes and the scheme's lens price, trail comments within one minute and the next, two
// objects writing in the same minute, a stamp beyond 32 bits, memberships new and changed, the
// basket and the usage totals.
#include <gtest/gtest.h>

#include <string>

#include "platform/datetime.h"
#include "services/zyadvobj.h"
#include "tests/tables/apptablestest.h"

namespace {

using platform::encodedatetime;

class AdvObj : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    openapp();
  }
  // The application object owns the promotion object, so the reference is good only until
  // CloseAdvtables.
  tAdvObj& open() {
    EXPECT_TRUE(app->CheckAdvopen("ann"));
    EXPECT_NE(app->Advobj.get(), nullptr);
    return *app->Advobj;
  }
  // Joins the whole trail into one string of key|comment parts, ordered by stamp and line number,
  // so a single comparison checks the number of lines, their order and their text.
  std::string trail() {
    return one("SELECT GROUP_CONCAT(CONCAT(Trailkey, \"|\", Comment) ORDER BY Jobnum, Linenum "
               "SEPARATOR \";\") FROM adv_trail");
  }
};

TEST_F(AdvObj, PriceListCodesAndLookups) {
  // A number is padded to four digits or cut to its last four: 7 gives P0007 and 12345 gives
  // P2345. A code already starting with P is kept, and any other, like X1, only gains the P.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"7", "P0007"}, {"12345", "P2345"}, {"P12", "P12"}, {"X1", "PX1"}};
  for (const auto& k : cases) EXPECT_EQ(tAdvObj::promopricecode(k.in), k.out) << k.in;
  tAdvObj& a = open();
  EXPECT_TRUE(a.Advopened && app->Advopened);
  EXPECT_EQ(a.getproducttype("Never looked up"), 'L');
  // Starts non-empty to show that a failed look-up clears it.
  std::string s = "x";
  a.getproductcode("Never looked up", s);
  EXPECT_EQ(s, "");
}

TEST_F(AdvObj, SchemeLensPrice) {
  tAdvObj& a = open();
  tzyadvname& names = *app->advnameobj;
  names.d = advnamedefn{};
  names.d.name = "WINTER";
  // Price list "7" becomes P0007, the customer id under which the price rows below are stored.
  names.d.pricelist = "7";
  ASSERT_TRUE(names.adddata());
  tzyprices& prices = *getpricesobj();
  // The answer is LSV15's 12.50: TAR1 is cheaper but not taken, and neither is LSV0 with its zero
  // price. SUMMER has no scheme row and gives 0.
  for (const auto& [product, price] :
       {std::pair{"TAR1", "5.00"}, {"LSV0", "0.00"}, {"LSV15", "12.50"}, {"LSV16", "14.00"}}) {
    prices.cleardata();
    prices.d.customerid = "P0007";
    prices.d.productid = product;
    prices.d.prices = price;
    ASSERT_TRUE(prices.adddata()) << globaljarerror->errormess;
  }
  EXPECT_DOUBLE_EQ(a.getpriceforpromo("WINTER"), 12.50);
  EXPECT_DOUBLE_EQ(a.getpriceforpromo("SUMMER"), 0);
}

TEST_F(AdvObj, TrailLinesPerMinute) {
  layer->setclock(encodedatetime(2025, 1, 1, 12, 0, 10));
  tAdvObj& a = open();
  // The stamp is year, month, day, hour and minute in two digits each; the clock's ten seconds are
  // left out.
  EXPECT_EQ(tAdvObj::trailstamp(), 2501011200LL);  // beyond 32 bits
  ASSERT_TRUE(a.Addtrailcomment("WINTER", "one", "A1"));
  ASSERT_TRUE(a.Addtrailcomment("WINTER", "two", "A1"));
  // Another workstation in the same minute continues after the stored lines, and this one
  // skips the number it took.
  tAdvObj other;
  other.OpenAdv("bob");
  ASSERT_TRUE(other.Addtrailcomment("WINTER", "three", "A1"));
  ASSERT_TRUE(a.Addtrailcomment("WINTER", "four", "A1"));
  // Moves the clock to 12:01:10. The new minute gives stamp 2501011201, and its line numbers start
  // again at 1.
  layer->advance(60);
  ASSERT_TRUE(a.Addtrailcomment("WINTER", "five", "A1"));
  ASSERT_TRUE(app->Advobj->flush());
  EXPECT_EQ(trail(),
            "C2501011200-1|[ann]one;C2501011200-2|[ann]two;C2501011200-3|[bob]three;"
            "C2501011200-4|[ann]four;C2501011201-1|[ann]five");
  EXPECT_EQ(one("SELECT MIN(Jobnum) FROM adv_trail"), "2501011200");
}

TEST_F(AdvObj, Memberships) {
  layer->setclock(encodedatetime(2025, 1, 1, 12, 0, 0));
  tAdvObj& a = open();
  advcustomerdefn c;
  c.name = "WINTER";
  c.customer = "A1";
  c.productcode = "LSV15";
  c.startdate = "250101";
  c.enddate = "250331";
  c.allowed = 3;
  c.sourceid = "S1";
  // A new membership writes a C line each for customer, product and allowance, then an M line
  // whose comment is the source id and whose Entered and Sent hold the start and end dates.
  ASSERT_TRUE(a.updatecustomer(c, "new", true));
  EXPECT_EQ(trail(),
            "C2501011200-1|[ann]Add Customer:A1;C2501011200-2|[ann]Add Product:LSV15;"
            "C2501011200-3|[ann]Add Set:3;M2501011200-4|S1");
  EXPECT_EQ(one("SELECT CONCAT(Entered, Sent) FROM adv_trail WHERE Trailid = \"M\""),
            "250101250331");
  // The table is now empty, yet the next line is number 5: within a minute the numbering goes on
  // from what was already given out.
  conn.Execute("DELETE FROM adv_trail");
  c.allowed = 5;
  // Only the allowance differs from the stored row, so a single line records the old and new
  // value, followed by the reason.
  ASSERT_TRUE(a.updatecustomer(c, "top up", true));
  EXPECT_EQ(trail(), "C2501011200-5|[ann]Set 3 > 5 top up");
  EXPECT_EQ(one("SELECT Allowed FROM adv_customer"), "5");
  c.used = 2;
  // The end date is stored as 250430 but appears in the trail comment as 04/30/25.
  c.enddate = "250430";
  ASSERT_TRUE(a.updatecustomer(c, "r", false));  // the used count is written without a line
  EXPECT_EQ(one("SELECT CONCAT(Used, End) FROM adv_customer"), "2250430");
  EXPECT_EQ(one("SELECT Comment FROM adv_trail WHERE Linenum = 6"), "[ann]End > 04/30/25 r");
}

TEST_F(AdvObj, BasketAndUsage) {
  tAdvObj& a = open();
  ASSERT_TRUE(a.updatebasket("WINTER", "LSV15"));
  // Adding the same scheme and product again succeeds and leaves one row, keyed WINTER-LSV15.
  ASSERT_TRUE(a.updatebasket("WINTER", "LSV15"));
  EXPECT_EQ(one("SELECT GROUP_CONCAT(Namekey) FROM adv_basket"), "WINTER-LSV15");
  tzyadvtrail& t = *app->advtrailobj;
  const struct {
    char kind;
    long long job;
    const char* customer;
    const char* scheme;
    int qty;
  } rows[] = {{'J', 100, "A1", "WINTER", 2}, {'J', 101, "A1", "WINTER", 3},
              {'J', 102, "B2", "WINTER", 1}, {'M', 103, "A1", "WINTER", 9}};
  // Usage adds up the quantities of J rows by customer and scheme: A1 gets 2 + 3 = 5. The M row's
  // 9 must stay out, or A1 would show 14.
  for (const auto& r : rows) {
    t.cleardata();
    t.d.trailid = static_cast<char16_t>(r.kind);
    t.d.jobnum = r.job;
    t.d.linenum = 1;
    t.d.customer = r.customer;
    t.d.name = r.scheme;
    t.d.qty = r.qty;
    ASSERT_TRUE(t.adddata());
  }
  a.generateusage();
  EXPECT_EQ(a.usagenv.getvalue("A1:WINTER"), "5");
  EXPECT_EQ(a.usagenv.getvalue("B2:WINTER"), "1");
  // Closing frees the promotion object, so the reference a must not be used after this.
  app->CloseAdvtables();
  EXPECT_FALSE(app->Advopened);
  EXPECT_EQ(app->Advobj.get(), nullptr);
  EXPECT_EQ(getadvtrailobj(), nullptr);
}

}  // namespace
