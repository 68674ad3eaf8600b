// The prices and products tables on the real server: the price key, reading and writing rows,
// the finds, the batch deletes, discounts, the change log, the external change file and the
// data application object's three price objects.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/qzrconvert.h"
#include "tables/zydataapp.h"
#include "tables/zyprices.h"
#include "tests/tables/tablestest.h"

namespace {

// The string constructor takes an unsigned count, so a negative n would turn into a huge length.
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Fixture for the price table. A tracer copies each statement of the connection into sent, and the
// tests clear that list before a step to count what the step alone sends.
class PricesTest : public tablestest::TablesTest {
 protected:
  void SetUp() override {
    tablestest::TablesTest::SetUp();
    // The tracer holds a pointer to this fixture, so TearDown has to take it off again before the
    // fixture goes.
    db->connection->SetTracer([this](const std::string& s) { sent.push_back(s); });
  }
  void TearDown() override {
    prices.reset();
    // A test may have given up the connection itself, as the one for the data application object
    // does.
    if (db) db->connection->SetTracer(nullptr);
    tablestest::TablesTest::TearDown();
  }
  // Replaces the object of an earlier call, whose reference is then dead. The find refresh is
  // switched off after opening, which is also how the data application object is expected to hand
  // out its price objects.
  tzyprices& open() {
    prices = std::make_unique<tzyprices>();
    EXPECT_TRUE(prices->openprimary(dbname)) << globaljarerror->errormess;
    prices->refreshonfind = false;
    return *prices;
  }
  // Needs open() first. The row added stays in prices->d, and the change log test relies on that
  // to find it again through its key.
  void add(const std::string& customer, const std::string& product, const std::string& size = "",
           const std::string& dateid = "0", const std::string& discount = "") {
    prices->cleardata();
    prices->d.customerid = customer;
    prices->d.productid = product;
    prices->d.productsize = size;
    prices->d.dateid = dateid;
    prices->d.discounts = discount;
    prices->d.prices = "10.00";
    ASSERT_TRUE(prices->adddata()) << globaljarerror->errormess;
  }
  // The rows' customer/product pairs, in key order.
  std::vector<std::string> rows(const std::string& where = "1") {
    // The condition goes into the SQL as written; the default "1" is true for every row.
    const auto r = conn.Query("SELECT customerid, productid FROM prices WHERE " + where +
                              " ORDER BY priceindex");
    std::vector<std::string> out;
    for (int i = 0; i < r.RowCount(); ++i) out.push_back(r.Text(i, 0) + "/" + r.Text(i, 1));
    return out;
  }
  int statements(const std::string& start) const {
    int n = 0;
    // rfind with position 0 looks only at the start of the text, and the comparison adds 1 or 0.
    // Case matters, so "delete from" does not count a statement beginning with "DELETE FROM".
    for (const std::string& s : sent) n += s.rfind(start, 0) == 0;
    return n;
  }
  // The result set's customer/product pairs.
  std::vector<std::string> resultset() {
    std::vector<std::string> out;
    // The fields are taken by position, so a change in the order of the selected columns would
    // break this helper.
    prices->WhileNotEOF([&] { out.push_back(prices->getfield(1) + "/" + prices->getfield(2)); });
    return out;
  }
  // Only the end of a line is compared, so a test need not know what the log puts in front of it.
  bool logged(const std::string& ending) const {
    if (!prices->changeloglist) return false;
    for (const std::string& l : *prices->changeloglist)
      if (l.size() >= ending.size() && l.compare(l.size() - ending.size(), ending.size(), ending) == 0)
        return true;
    return false;
  }

  std::unique_ptr<tzyprices> prices;
  std::vector<std::string> sent;
};

TEST(PriceKey, LayoutOfTheKey) {
  pricesdefn p;
  p.customerid = "abc";
  p.productid = "abcde";
  p.productsize = "65";
  p.dateid = "3";
  const std::string key = p.makekey(20);
  // Customer in twelve places, product in the given width, size in six and date in two: 12 + 20 +
  // 6 + 2 makes the 40 characters checked next.
  EXPECT_EQ(key, "ABC" + blanks(9) + "ABCDE" + blanks(15) + "65" + blanks(4) + "03");
  EXPECT_EQ(key.size(), 40u);
  struct Case {
    std::string customer, product, size, dateid;
    int width;
    std::string key;
  };
  // Too long parts are cut: the customer to twelve characters, "longproduct" to LONG at width 4,
  // the size to 123456. The date keeps its last two digits, so "123" gives 23, and "x", which is
  // no number, gives 00.
  for (const Case& k : {Case{"CUSTOMER12345", "P", "", "0", 4, "CUSTOMER1234P" + blanks(9) + "00"},
                        Case{"a", "longproduct", "123456789", "123", 4, "A" + blanks(11) + "LONG123456" "23"},
                        Case{"", "", "", "x", 2, blanks(20) + "00"}}) {
    SCOPED_TRACE(k.key);
    pricesdefn q;
    q.customerid = k.customer;
    q.productid = k.product;
    q.productsize = k.size;
    q.dateid = k.dateid;
    EXPECT_EQ(q.makekey(k.width), k.key);
  }
  // The part key stops after the product: two letters and ten blanks, then "X" filled up to the
  // width of three.
  EXPECT_EQ(pricesdefn::makepricespartkey("ab", "x", 3), "AB" + blanks(10) + "X  ");
  pricesdefn cleared;
  cleared.dateid = "9";
  cleared.clear();
  // The cleared date is "0" and not an empty text.
  EXPECT_EQ(cleared.dateid, "0");
}

TEST(PriceKey, TextFormRoundTrip) {
  pricesdefn p;
  p.customerid = "ABC";
  p.productid = "P1";
  p.productsize = "65";
  p.dateid = "2";
  p.daterange = "2401-2412";
  p.pricegrid = "G";
  p.prices = "1.00|2.00";
  p.discounts = "NETT";
  p.minpower = -600;
  p.maxpower = 400;
  p.maxcyl = 200;
  p.minadd = 75;
  p.maxadd = 350;
  p.prism = 125;
  p.extrasprefix = "EX";
  p.pricedescrip = "Single, vision";
  const std::string line = p.dataencode();
  // Powers are held as whole hundredths and written with two decimals, so -600 becomes -6.00 and
  // 75 becomes 0.75. The description is quoted because it holds the separating comma.
  EXPECT_EQ(line, "ABC,P1,65,2,2401-2412,G,1.00|2.00,NETT,-6.00,4.00,2.00,0.75,3.50,1.25,EX,"
                  "\"Single, vision\"");
  pricesdefn back;
  back.datadecode(line);
  EXPECT_EQ(back.customerid, "ABC");
  EXPECT_EQ(back.minpower, -600);
  EXPECT_EQ(back.prism, 125);
  EXPECT_EQ(back.pricedescrip, "Single, vision");
  // The key is not part of the line, so decoding leaves it empty and it has to be made from the
  // fields.
  EXPECT_EQ(back.keyval, "");
}

TEST_F(PricesTest, OpeningIndexesTheProductAndTakesItsWidth) {
  tzyprices& p = open();
  EXPECT_EQ(one("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = "
                "DATABASE() AND TABLE_NAME = 'prices' AND INDEX_NAME = 'Index2' AND "
                "COLUMN_NAME = 'productid'"),
            "1");
  // The width comes from the productid column of the open table; the narrowed column below changes
  // it.
  EXPECT_EQ(p.productfieldlen, 20);
  EXPECT_TRUE(p.logging);
  // Drops the statements of the first open, so that only the second one is judged.
  sent.clear();
  open();
  EXPECT_EQ(statements("ALTER"), 0);  // indexed already

  conn.Execute("ALTER TABLE prices MODIFY productid VARCHAR(15)");
  tzyprices& narrow = open();
  EXPECT_EQ(narrow.productfieldlen, 15);
  narrow.d.customerid = "C";
  narrow.d.productid = "P";
  // With a product column of 15 the key is 12 + 15 + 6 + 2 characters. A fixed width of 20 would
  // give 40 and no longer fit the product part to the column.
  EXPECT_EQ(narrow.makekey().size(), 35u);

  tzyprices byproduct;
  EXPECT_TRUE(byproduct.opensecondary(dbname));
  EXPECT_EQ(byproduct.productfieldlen, 15);
  EXPECT_EQ(byproduct.indexnum, 2);
  // False means there was nothing to alter.
  EXPECT_FALSE(byproduct.altertable());  // PriceDescrip is there
}

TEST_F(PricesTest, ReadingDropsTheCurrencySignAndNamesNettPrices) {
  // str returns the value with its quotes, which is why it is joined into the statement below
  // without any.
  const std::string pound = platform::sql::str(conn, "\u00a312.50");
  const std::string euro = platform::sql::str(conn, "\u20ac9.00|");
  // The short keys K1 to K4 do not follow from the fields. They make the rows easy to find now,
  // and show later that writing a row makes its key anew.
  conn.Execute(
      "INSERT INTO prices (priceindex, customerid, productid, prices, discounts, maxcyl, prism) "
      "VALUES ('K1', 'C1', 'p1', " + pound + ", '-1', 0, 0), ('K2', 'C2', 'P2', " + euro +
      ", '5', 300, 0), ('K3', 'C3', 'P3', '$5', '', 0, 0), ('K4', 'C4', 'P4', '7.00', 'NETT', 0, 0)");
  tzyprices& p = open();
  // With defaults on, a stored zero is replaced on reading: K1 gets 400 and 200, while the 300 in
  // K2 stays.
  p.usepowerrangedefaults = true;
  p.defaultmaxcyl = 400;
  p.defaultmaxprism = 200;
  struct Case {
    std::string key, prices, discount, product;
    int maxcyl, prism;
  };
  // A discount of "-1" reads as NETT, a lower-case product is raised, and the bar after the euro
  // price is kept although its sign goes.
  for (const Case& k : {Case{"K1", "12.50", "NETT", "P1", 400, 200},
                        Case{"K2", "9.00|", "5", "P2", 300, 0}, Case{"K3", "5", "", "P3", 400, 200},
                        Case{"K4", "7.00", "NETT", "P4", 400, 200}}) {
    SCOPED_TRACE(k.key);
    p.setkeys(k.key);
    ASSERT_TRUE(p.findkey());
    p.readdata();
    EXPECT_EQ(p.d.prices, k.prices);
    EXPECT_EQ(p.d.discounts, k.discount);
    EXPECT_EQ(p.d.productid, k.product);
    EXPECT_EQ(p.d.maxcyl, k.maxcyl);
    EXPECT_EQ(p.d.prism, k.prism);
  }
  // Written back, the key is made from the row and "NETT" stays "NETT".
  p.setkeys("K1");
  // The loop left K4 in the object, so K1 has to be found and read again before it is written.
  ASSERT_TRUE(p.findkey());
  p.readdata();
  ASSERT_TRUE(p.updatedata()) << globaljarerror->errormess;
  EXPECT_EQ(one("SELECT discounts FROM prices WHERE customerid = 'C1'"), "NETT");
  // The key K1 has given way to customer, product, blank size and date 00.
  EXPECT_EQ(one("SELECT priceindex FROM prices WHERE customerid = 'C1'"),
            "C1" + blanks(10) + "P1" + blanks(18 + 6) + "00");
  EXPECT_EQ(one("SELECT prices FROM prices WHERE customerid = 'C1'"), "12.50");
}

TEST_F(PricesTest, FindsUseTheKeyParts) {
  open();
  add("ABC", "AB", "65", "1");
  add("ABC", "ABC", "65", "1");
  add("ABC", "X1");
  add("ABD", "AB");
  add("L", "P1");
  tzyprices& p = *prices;
  struct Case {
    const char* what;
    std::function<bool()> find;
    std::vector<std::string> rows;
  };
  // The cases pair a search with the rows it must give. An empty product prefix leaves the
  // customer as the only condition, and an empty product list means all products of that customer.
  const std::vector<Case> cases = {
      {"customer and product prefix", [&] { return p.findpricesforcustomerproduct("abc", "AB"); },
       {"ABC/AB", "ABC/ABC"}},
      {"one-letter price list", [&] { return p.findpricesforcustomerproduct("l", ""); }, {"L/P1"}},
      {"product prefix", [&] { return p.findpricesforproduct("AB"); }, {"ABC/AB", "ABC/ABC", "ABD/AB"}},
      {"discount id", [&] { return p.finddiscounts("abd"); }, {"ABD/AB"}},
      {"price lists", [&] { return p.findpricesforpricelists(StringList{"l", "abd"}); },
       {"ABD/AB", "L/P1"}},
      {"exact products", [&] { return p.findpricesforcustomerproductlist("abc", StringList{"AB", "X1"}); },
       {"ABC/AB", "ABC/X1"}},
      {"every product of the customer",
       [&] { return p.findpricesforcustomerproductlist("ABC", StringList{}); },
       {"ABC/AB", "ABC/ABC", "ABC/X1"}},
      {"a percent sign is a character", [&] { return p.findpricesforproduct("%"); }, {}},
      {"quotes are characters", [&] { return p.findpricesforproduct("\" or \"\"=\""); }, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    p.repeatlastsql = true;
    // Also expected for the cases with no rows, so true tells that the search ran and not that it
    // found something.
    EXPECT_TRUE(k.find());
    std::vector<std::string> found = resultset();
    // The pairs are sorted because the searches are not held to an order.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, k.rows);
  }
  // An empty set of price lists is refused, where an empty product list was not.
  EXPECT_FALSE(p.findpricesforpricelists(StringList{}));
}

TEST_F(PricesTest, BatchDeletesTouchOnlyTheRowsMeant) {
  open();
  add("ABC", "AB", "65", "1");
  add("ABC", "AB", "70", "1");
  add("ABC", "ABC", "65", "1");
  add("ABCD", "AB");
  add("XYZ", "AB");
  tzyprices& p = *prices;
  // For a delete, an empty list must not mean every product as it does for the find: the call
  // returns false and all five rows stay.
  EXPECT_FALSE(p.deletepricesforcustomerproductlist("ABC", StringList{}));
  EXPECT_EQ(rows().size(), 5u);

  sent.clear();
  ASSERT_TRUE(p.deletepricesforcustomerproductlist("abc", StringList{"AB"}));
  // Both sizes of ABC/AB are gone. Product ABC and customer ABCD, which merely begin with the same
  // letters, remain.
  EXPECT_EQ(rows(), (std::vector<std::string>{"ABC/ABC", "ABCD/AB", "XYZ/AB"}));
  EXPECT_EQ(statements("delete from"), 1);

  // 251 products: two statements.
  StringList many;
  for (int i = 0; i < 250; ++i) many.Add("N" + inttotext(i));
  // The one product that exists comes last and so falls in the second statement; its row
  // disappears only if the short rest of the list is sent too.
  many.Add("ABC");
  sent.clear();
  ASSERT_TRUE(p.deletepricesforcustomerproductlist("ABC", many));
  EXPECT_EQ(statements("delete from"), 2);
  EXPECT_EQ(rows(), (std::vector<std::string>{"ABCD/AB", "XYZ/AB"}));

  // Keys: 75 to a statement, a pause after every fifth statement.
  struct Case {
    int keys, statements, pauses;
  };
  // 160 keys make 75 + 75 + 10, three statements. 376 keys make five full ones and one key more,
  // so the pause after the fifth occurs once. No keys means no statement, but still success.
  for (const Case& k : {Case{160, 3, 0}, Case{376, 6, 1}, Case{0, 0, 0}}) {
    SCOPED_TRACE(k.keys);
    StringList keys;
    for (int i = 0; i < k.keys; ++i) keys.Add("NOKEY" + inttotext(i));
    sent.clear();
    layer->sleeps.clear();
    EXPECT_TRUE(p.deletepricesforkeylist(keys));
    EXPECT_EQ(statements("delete from"), k.statements);
    EXPECT_EQ(std::count(layer->sleeps.begin(), layer->sleeps.end(), 500), k.pauses);
  }
  pricesdefn xyz;
  xyz.customerid = "XYZ";
  xyz.productid = "AB";
  // The second key matches no row and must be compared as plain text. If its quote ended the
  // string, 1=1 would delete ABCD/AB as well.
  ASSERT_TRUE(p.deletepricesforkeylist(StringList{xyz.makekey(20), "\") or (1=1"}));
  EXPECT_EQ(rows(), (std::vector<std::string>{"ABCD/AB"}));
}

TEST_F(PricesTest, Discounts) {
  tzyprices& p = open();
  add("ABC", "P1", "", "0", "5");
  // Blanks and case of the customer and the product do not matter, and on a row that exists the
  // percent sign is dropped.
  p.setdiscount(" abc ", "p1", "12.5%");
  EXPECT_EQ(one("SELECT discounts FROM prices WHERE customerid = 'ABC'"), "12.5");
  EXPECT_EQ(p.getdiscount("ABC", "P1", true), "12.5");
  EXPECT_EQ(p.getdiscount("ABC ", "p1", false), "12.5");
  EXPECT_EQ(p.getdiscount("abc", "P1", false), "");  // the customer compared exactly
  EXPECT_EQ(p.getdiscount("ABC", "P2", true), "");

  p.setdiscount("NEW", "P9", "7%");
  // There was no such price, so a row was added, and it holds the discount as it was given.
  EXPECT_EQ(one("SELECT discounts FROM prices WHERE customerid = 'NEW'"), "7%");
  EXPECT_EQ(one("SELECT priceindex FROM prices WHERE customerid = 'NEW'"),
            "NEW" + blanks(9) + "P9" + blanks(18 + 6) + "00");

  // The two texts set here are put in front of the entries that follow in the change log.
  p.setloggingdata("ann", "discounts");
  // An empty discount removes the price row itself, not just the discount.
  p.setdiscount("ABC", "P1", "");
  EXPECT_EQ(one("SELECT COUNT(*) FROM prices WHERE customerid = 'ABC'"), "0");
  EXPECT_TRUE(logged("ann discounts Set discount delete ABC P1 ABC P1  " " # 10.00 # "));
  // Clearing a discount that is not there must not create a row for it.
  p.setdiscount("NONE", "P1", "");
  EXPECT_EQ(one("SELECT COUNT(*) FROM prices WHERE customerid = 'NONE'"), "0");
  EXPECT_FALSE(p.discarderrors);
}

TEST_F(PricesTest, ChangesAreLoggedAndSentToTheExternalFile) {
  tzyprices& p = open();
  const std::string file = layer->temp.path() + "Price_change.txt";
  // The 3 is the number of lines gathered before the file is written.
  p.set_external(file, 3);
  p.setloggingdata("ann", "editor");
  add("C1", "LENS1", "65");
  // The entry lists customer, product, size and grid, then prices and discount after number signs.
  // The empty grid causes the two blanks after 65.
  EXPECT_TRUE(logged("ann editor Added C1 LENS1 65  # 10.00 # "));
  EXPECT_FALSE(std::filesystem::exists(file));  // two lines wait for the third

  struct Case {
    std::string grid, prices, discount, logged;
  };
  // The third case changes "11.00|" to "11.00". A bar at the end makes no other price, so no entry
  // is expected for it.
  for (const Case& k :
       {Case{"G2", "10.00", "", "grid from  to G2"},
        Case{"G2", "11.00|", "", "prices from 10.00 to 11.00|"},
        Case{"G2", "11.00", "", ""},
        Case{"G2", "11.00", "3", "discount from  to 3"}}) {
    SCOPED_TRACE(k.prices);
    // Emptied on each turn, so that the count below belongs to this one update.
    p.changeloglist->Clear();
    p.setkeys(p.d.keyval);
    ASSERT_TRUE(p.findkey());
    p.readdata();
    p.d.pricegrid = k.grid;
    p.d.prices = k.prices;
    p.d.discounts = k.discount;
    ASSERT_TRUE(p.updatedata()) << globaljarerror->errormess;
    EXPECT_EQ(p.changeloglist->Count(), k.logged.empty() ? 0 : 1);
    if (!k.logged.empty()) {
      EXPECT_TRUE(logged("ann editor " + k.logged + " C1 LENS1 65 " + k.grid + " # " + k.prices +
                         " # " + k.discount));
    }
  }
  // Ten lines at a flush count of three leave a rest, which only closing writes out.
  p.closeexternal();
  StringList lines;
  lines.LoadFromFile(file);
  std::vector<std::string> expected;
  // One add and four updates give five pairs, so the update that was not logged is sent as well.
  // In the second line of a pair the first letter of the product is replaced by X.
  for (int i = 0; i < 5; ++i) {
    expected.push_back("LENS1,65");
    expected.push_back("XENS1,65");
  }
  EXPECT_EQ(lines.Lines(), expected);
  EXPECT_FALSE(p.writeexternal);
}

TEST_F(PricesTest, TheDataApplicationObjectOpensThreePriceObjects) {
  const std::string axis = layer->temp.mkdir("axis");
  // The application object makes its own connection from the configuration written next, so the
  // one of the fixture is given up. TearDown allows for that.
  db.reset();
  writeconfig(layer->datafolder, labconfig());
  struct Case {
    std::string pricing, maxcyl, maxprism, axisout;
    bool defaults;
    int cyl, prism;
  };
  // Defaults need the setting "1" and at least one maximum that is not zero. The maxima are turned
  // into hundredths: "2.00" becomes 200 and "1.5" becomes 150.
  for (const Case& k : {Case{"1", "2.00", "", axis, true, 200, 0},
                        Case{"1", "0", "", "", false, 0, 0},
                        Case{"0", "2.00", "1.5", "", false, 0, 0},
                        Case{"1", "", "1.5", "", true, 0, 150}}) {
    SCOPED_TRACE(k.pricing + " " + k.maxcyl + " " + k.maxprism);
    // The settings are replaced before the application object opens, since its price objects take
    // their values from them at that point.
    conn.Execute("DELETE FROM settings");
    conn.Execute("INSERT INTO settings (IDField, Setting) VALUES ('PRICINGDEFAULTS', " +
                 platform::sql::str(conn, k.pricing) + "), ('PRICINGDEFAULTSMAXCYL', " +
                 platform::sql::str(conn, k.maxcyl) + "), ('PRICINGDEFAULTSMAXPRISM', " +
                 platform::sql::str(conn, k.maxprism) + "), ('AXISOUTFOLDER', " +
                 platform::sql::str(conn, k.axisout) + ")");
    ASSERT_TRUE(openzydataapp()) << globalzydataapp->Openlog.Text();
    zydataapp& app = *globalzydataapp;
    ASSERT_TRUE(app.pricesobj && app.productpricesobj && app.discountsobj);
    EXPECT_EQ(getpricesobj(), app.pricesobj.get());
    for (tzyprices* p : {app.pricesobj.get(), app.productpricesobj.get(), app.discountsobj.get()}) {
      EXPECT_TRUE(p->TableOpen);
      EXPECT_FALSE(p->refreshonfind);
    }
    EXPECT_EQ(app.productpricesobj->indexnum, 2);
    EXPECT_EQ(app.inddiscountsobj, nullptr);
    // The discounts object is left out here; it is checked on its own below and must not write
    // external changes even when a folder is set.
    for (tzyprices* p : {app.pricesobj.get(), app.productpricesobj.get()}) {
      EXPECT_EQ(p->usepowerrangedefaults, k.defaults);
      if (k.defaults) {
        EXPECT_EQ(p->defaultmaxcyl, k.cyl);
        EXPECT_EQ(p->defaultmaxprism, k.prism);
      }
      EXPECT_EQ(p->writeexternal, !k.axisout.empty());
      if (!k.axisout.empty()) {
        EXPECT_EQ(p->externalname, axis + "Price_change.txt");
        EXPECT_EQ(p->externalflushcount, 10);
      }
    }
    EXPECT_FALSE(app.discountsobj->writeexternal);
    // Closed on every turn, so that the next one opens new objects under its own settings.
    closezydataapp();
  }

  // A caller that does not want the price tables.
  zydataappoptions = new zydataappoptionsdefn{};
  // The option has to be set before opening. The customer object must still be there without the
  // price tables.
  zydataappoptions->openprices = false;
  ASSERT_TRUE(openzydataapp());
  EXPECT_EQ(getpricesobj(), nullptr);
  EXPECT_NE(getcustomerobj(), nullptr);
}

TEST_F(PricesTest, Products) {
  tzyproducts products;
  ASSERT_TRUE(products.createproductstable(*db));
  // Cleared between the two calls: the second finds the table in place and must send no CREATE.
  sent.clear();
  ASSERT_TRUE(products.createproductstable(*db));
  EXPECT_EQ(statements("CREATE"), 0);
  conn.Execute("INSERT INTO products (ProductCode, Description) VALUES ('SV15', 'Single vision'), "
               "('PR', 'Progressive')");
  ASSERT_TRUE(products.openprimary(dbname));
  EXPECT_EQ(products.Findproductname("SV15"), "Single vision");
  EXPECT_EQ(products.Findproductname("sv15"), "Single vision");
  // An unknown code is given back as its own name.
  EXPECT_EQ(products.Findproductname("NONE"), "NONE");
  EXPECT_EQ(products.d.productcode, "");  // d is not changed by the search
  products.d.productcode = "X";
  products.d.description = "Held";
  // X is not in the table. The answer comes from the record held in d, which is therefore looked
  // at before the table.
  EXPECT_EQ(products.Findproductname("X"), "Held");
  // The values are matched to the fields by position, so a field inserted in the record would
  // shift those after it.
  products.d = {"NEW1", "New lens", "CR39", "", "", "", "", "", "1.5", "Acme"};
  EXPECT_TRUE(products.adddata());
  EXPECT_EQ(one("SELECT Supplier FROM products WHERE ProductCode = 'NEW1'"), "Acme");
  EXPECT_TRUE(products.loadall());
  // Two rows inserted and NEW1; the held record X was never saved.
  EXPECT_EQ(products.numberofrecords(), 3);
}

}  // namespace
