// The customer table's searches, price-list texts, courier check, CSV export, record
// comparison, definition-file variants and box log, on the real server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/langfile.h"
#include "base/qzrlines.h"
#include "platform/formatsettings.h"
#include "tables/zylangmess.h"
#include "tests/tables/customertest.h"

namespace {

using customertest::CustomerTest;

// Gives its tests an open customer table before their first line runs: SetUp prepares the base
// fixture first and then calls open(). The tests share the customers object, whose d is the record
// currently held, so a search that moves d shows up in a later check of d.account. Tests of static
// text functions, or of a tzycustomer without a database, use plain TEST instead.
class CustomerSearchTest : public CustomerTest {
 protected:
  void SetUp() override {
    CustomerTest::SetUp();
    open();
  }
  // The ASSERT in here leaves only this helper, so after a failed insert the calling test carries
  // on with a row missing.
  void addfull(const std::string& account, const std::string& chain, const std::string& buying,
               const std::string& area, const std::string& salesperson) {
    customers->cleardata();
    customers->d.account = account;
    customers->d.name = "Customer " + account;
    customers->d.chain = chain;
    customers->d.buyinggroup = buying;
    customers->d.BusinessArea = area;
    customers->d.salespersoncode = salesperson;
    ASSERT_TRUE(customers->adddata()) << globaljarerror->errormess;
  }
};

TEST_F(CustomerSearchTest, ByNameEmailAndAlternateCode) {
  addcustomer("10", "Ten O'Hara", "Ten@Example.com", "A'B%");
  addcustomer("11", "Eleven", "eleven@example.com", "A'BXY");
  addcustomer("12", "Twelve", "", "AXC");
  tzycustomer& c = *customers;

  // Holds customer 11, so the lookups that follow can show that they leave d alone.
  ASSERT_TRUE(c.CustomerExists("11"));
  EXPECT_EQ(c.Findcustomername("10"), "Ten O'Hara");  // unescaped, d not changed
  EXPECT_EQ(c.d.account, "11");
  EXPECT_EQ(c.Findcustomername("11"), "Eleven");
  // An unknown account comes back as its own name, whereas the e-mail search below returns an
  // empty string when nothing matches.
  EXPECT_EQ(c.Findcustomername("99"), "99");

  EXPECT_EQ(c.findcustomerfromemail("ten@EXAMPLE.com"), "10");
  EXPECT_EQ(c.findcustomerfromemail("nobody@example.com"), "");

  // Counted before the searches, so a filter left behind by one of them would show as a smaller
  // number.
  const int rows = c.numberofrecords();
  // Here account is the expected result: the customer found, or the code itself when none matches.
  // "A'B" begins two stored codes but is neither of them, so it comes back unchanged; "A_C" would
  // find AXC if "_" were a wildcard.
  struct Case {
    std::string code, account;
  };
  // The code is compared whole: "%" and "_" are no wildcards, quotes are plain characters.
  for (const Case& k : {Case{"A'B%", "10"}, Case{"a'bxy", "11"}, Case{"A'B", "A'B"},
                        Case{"axc", "12"}, Case{"A_C", "A_C"}, Case{"%", "%"},
                        Case{"\" OR 1=1 --", "\" OR 1=1 --"}}) {
    SCOPED_TRACE(k.code);
    EXPECT_EQ(c.FindCustomerFromAlt(k.code), k.account);
    EXPECT_EQ(c.numberofrecords(), rows);  // the whole table again
  }
  EXPECT_TRUE(c.CustomerExists("12"));
}

TEST_F(CustomerSearchTest, InvoiceAccountAndHeadOffice) {
  // Only 100 is stored; 200 and 300 are never added, so they exist just as values in d.
  addcustomer("100", "Head Office");
  tzycustomer& c = *customers;
  struct Case {
    std::string account, invoice;
    bool headoffice;
  };
  // An invoice account counts as a head office only in the first case; empty, the customer's own
  // account, "0" and the non-numeric "ABC" do not. In the first case getinvoiceaccount moves d
  // from 200 to 100, in the others d stays at 200.
  for (const Case& k : {Case{"200", "100", true}, Case{"200", "", false}, Case{"200", "200", false},
                        Case{"200", "0", false}, Case{"200", "ABC", false}}) {
    SCOPED_TRACE(k.invoice);
    c.cleardata();
    c.d.account = k.account;
    c.d.invoice = k.invoice;
    EXPECT_EQ(c.invoiceheadoffice(), k.headoffice);
    EXPECT_EQ(c.getinvoiceaccount(), k.headoffice);
    EXPECT_EQ(c.d.account, k.headoffice ? "100" : k.account);
  }
  c.cleardata();
  c.d.account = "200";
  c.d.invoice = "300";  // not a customer
  // invoiceheadoffice does not need the invoice account to exist, but getinvoiceaccount has to
  // find its record, so for 300 the two answers differ.
  EXPECT_TRUE(c.invoiceheadoffice());
  EXPECT_FALSE(c.getinvoiceaccount());
}

TEST_F(CustomerSearchTest, CustomersByCodesAndByLists) {
  addfull("1", "CH", "BG1", "N", "SP1");
  addfull("2", "CH", "BG2", "S", "SP1");
  addfull("3", "XX", "BG1", "N", "SP2");
  // Differs from customer 1 only in the case of its chain, which separates the exact search from
  // the list search below.
  addfull("4", "ch", "BG1", "N", "SP1");
  tzycustomer& c = *customers;
  ASSERT_TRUE(c.CustomerExists("3"));
  StringList found;
  struct Case {
    std::string salesperson, chain, buying, area;
    std::vector<std::string> accounts;
  };
  // An empty criterion does not restrict, and the others must all match. The chain is compared
  // with case here, so "CH" finds 1 and 2 but not 4. The last case also shows that found is
  // emptied, as it still holds four accounts from the case before.
  for (const Case& k : {Case{"", "CH", "", "", {"1", "2"}}, Case{"SP1", "", "BG1", "", {"1", "4"}},
                        Case{"", "", "", "N", {"1", "3", "4"}}, Case{"", "", "", "", {"1", "2", "3", "4"}},
                        Case{"SP9", "", "", "", {}}}) {
    c.findcustomers(found, k.salesperson, k.chain, k.buying, k.area);
    EXPECT_EQ(found.Lines(), k.accounts);
    EXPECT_EQ(c.d.account, "3");  // the customer held before
  }
  // Within one list any value may match, but each non-empty list must match, and case is ignored.
  // Chains "ch" and "xx" fit all four customers; "sp1" then drops 3, which has SP2.
  c.findcustomersinlist(found, StringList{"sp1"}, StringList{"ch", "xx"}, StringList{}, StringList{});
  EXPECT_EQ(found.Lines(), (std::vector<std::string>{"1", "2", "4"}));
  c.findcustomersinlist(found, StringList{}, StringList{}, StringList{"BG2"}, StringList{"S", "N"});
  EXPECT_EQ(found.Lines(), (std::vector<std::string>{"2"}));
  EXPECT_EQ(c.d.account, "3");
}

TEST_F(CustomerSearchTest, CountryNameAndSalesperson) {
  tzycustomer& c = *customers;
  c.d.countrycode = "";
  EXPECT_EQ(c.findcountryname(), "");
  c.d.countrycode = "FR";
  EXPECT_EQ(c.findcountryname(), "France");
  c.d.countrycode = "QQ";
  EXPECT_EQ(c.findcountryname(), "QQ");

  c.d.salespersoncode = "SP1";
  c.getsalesperson();
  EXPECT_TRUE(c.salesperson.posupp_code.empty());  // the database holds no supplier table
  EXPECT_EQ(c.salespersonsupplier(), nullptr);

  tzyposupplier made;
  ASSERT_TRUE(made.createposuppliertable(*db));
  conn.Execute("INSERT INTO po_supplier (Code, Name, Email) VALUES "
               "('SP1', 'Sam Price', 'sam@lab.test')");
  // The first getsalesperson ran without a supplier table. Clearing this flag lets the next call
  // look for the table again; without it the new table could go unnoticed.
  c.salespersontablechecked = false;
  c.getsalesperson();
  EXPECT_EQ(c.salesperson.posupp_code, "SP1");
  EXPECT_EQ(c.salesperson.posupp_name, "Sam Price");
  EXPECT_EQ(c.salesperson.posupp_email, "sam@lab.test");
  ASSERT_NE(c.ownsalespersonobj, nullptr);
  // Changes the row behind the object's back, so a second read would show up as a different name.
  conn.Execute("UPDATE po_supplier SET Name='Changed'");
  c.getsalesperson();
  EXPECT_EQ(c.salesperson.posupp_name, "Sam Price");  // the same salesperson is kept
  // Another code forces a new lookup, and since SP2 has no row, the details of SP1 must not
  // remain.
  c.d.salespersoncode = "SP2";
  c.getsalesperson();
  EXPECT_EQ(c.salesperson.posupp_code, "");
}

TEST(CustomerPriceLists, Texts) {
  struct Update {
    std::string list, item, result;
  };
  // Items are added one by one if they are numeric, not "0" and not yet in the list. The
  // comparison is by text: "15" is dropped as a duplicate and "0" is skipped, yet "0000" is kept,
  // and "005" is added next to "5".
  for (const Update& k : {Update{"12:15", "15:0:0000:7", "12:15:0000:7"}, Update{"", "5", "5"},
                          Update{"5", "x: :005", "5:005"}, Update{"5", "0", "5"}}) {
    std::string list = k.list;
    tzycustomer::updatepricelist(list, k.item);
    EXPECT_EQ(list, k.result);
  }
  std::string list = "3:12:3:4";
  // Both entries "3" go, the first and the one in the middle, and no stray colon is left.
  tzycustomer::removepricelist(list, "3");
  EXPECT_EQ(list, "12:4");
  EXPECT_EQ(tzycustomer::pricelistexportform("12:3"), "P0012:P0003");
  EXPECT_EQ(tzycustomer::pricelistexportform(""), "");
  StringList t;
  tzycustomer::pricelistaslist("1:22", &t);
  EXPECT_EQ(t.Lines(), (std::vector<std::string>{"1", "22"}));
  // A null list is accepted here, and in listaspricelist below it empties the text instead of
  // keeping "old".
  tzycustomer::pricelistaslist("1", nullptr);
  std::string joined = "old";
  tzycustomer::listaspricelist(nullptr, joined);
  EXPECT_EQ(joined, "");
  tzycustomer::listaspricelist(&t, joined);
  EXPECT_EQ(joined, "1:22");
}

TEST(CustomerCourier, MissingAddressItems) {
  tzycustomer c;
  c.d.account = "77";
  c.d.name = "Shop";
  c.d.town = "Leeds";
  c.d.address1 = "1 Road";
  c.d.countrycode = "GB";
  EXPECT_EQ(c.validateRecordForCourier(), "77 Shop\r\n\r\nPost code: Not set\r\n");
  c.d.postcode = "LS1";
  EXPECT_EQ(c.validateRecordForCourier(), "");
  // The required items depend on the country: for IE the county is reported and the empty postcode
  // is not, while GB was the other way round. A town of one space counts as not set.
  c.d.countrycode = "IE";
  c.d.postcode = "";
  c.d.town = " ";
  EXPECT_EQ(c.validateRecordForCourier(), "77 Shop\r\n\r\nTown: Not set\r\nCounty: Not set\r\n");
}

TEST_F(CustomerSearchTest, CourierTextsFromTheLanguageFile) {
  const std::string folder = layer->temp.mkdir("texts");
  std::filesystem::create_directories(folder + "lang_files");
  // The file starts with a UTF-8 byte order mark, which must not become part of the first key, and
  // it translates only two messages so that the fallback to English can be checked.
  std::ofstream(folder + "lang_files/FR_zylang.lang", std::ios::binary)
      << "\xEF\xBB\xBFmessage_Not_set=manquant\r\nmessage_Post_code=Code postal\r\n";
  zyfilesfolder = folder;
  const std::string savedlang = currentlangcode;
  currentlangcode = "FR";
  zylangs = zylangmessdefn{};  // read on the first check
  tzycustomer c;
  c.d.account = "1";
  c.d.name = "N";
  c.d.town = "T";
  c.d.address1 = "A";
  c.d.countrycode = "UK";
  EXPECT_EQ(c.validateRecordForCourier(), "1 N\r\n\r\nCode postal: manquant\r\n");
  EXPECT_EQ(zylangs.gCustomerTownmess, "Town");  // no translation: the English text
  // Both are globals that outlive this test, so they are put back to keep the French texts out of
  // later ones.
  currentlangcode = savedlang;
  zylangs = zylangmessdefn{};
}

TEST(CustomerExport, TitleAndLineHaveTheColumnsOfTheLayout) {
  tzycustomer c;
  c.d.account = "1001";
  c.d.name = "Shop";
  c.d.address1 = "A1";
  c.d.address2 = "A2";
  c.d.town = "Town";
  c.d.county = "County";
  c.d.uncutrxpricelists = "12:3";
  // Held in hundredths: 250 is exported as 2.50, while the credit limit 12.5 is only padded to
  // 12.50.
  c.d.settlementdiscount = 250;
  c.d.vantorrapassword = "secret";
  c.d.wishemailinvoice = true;
  c.d.creditlimit = 12.5;
  c.d.PrefDesigner = 7;
  c.d.telephone = "0113";
  const char tab = '\t';
  // Splits on each tab and leaves quotes in place, so the checks see the raw text. It starts with
  // one empty field, so a line ending in a tab yields an empty last field.
  auto fields = [&](const std::string& line) {
    std::vector<std::string> out(1);
    for (char ch : line) {
      if (ch == tab)
        out.emplace_back();
      else
        out.back() += ch;
    }
    return out;
  };
  const auto title = fields(c.makecsvdatatitle(tab, false));
  const auto line = fields(c.makecsvlinefromdata(tab, false));
  // The sizes are asserted because the checks below index up to 99, which would run past the end
  // of a shorter vector.
  ASSERT_EQ(title.size(), 100u);
  ASSERT_EQ(line.size(), 100u);
  EXPECT_EQ(title[0], "Account");
  EXPECT_EQ(title[57], "VantorraPassword");
  EXPECT_EQ(title[66], "Connected");
  EXPECT_EQ(title[98], "Lock Reason");
  EXPECT_EQ(title[99], "");
  EXPECT_EQ(line[0], "\"1001\"");
  EXPECT_EQ(line[9], "\"0113\"");
  EXPECT_EQ(line[10], "");  // an empty quoted value stays empty
  EXPECT_EQ(line[15], "P0012:P0003");
  EXPECT_EQ(line[22], "2.50");
  EXPECT_EQ(line[51], "TRUE");
  EXPECT_EQ(line[53], "12.50");
  EXPECT_EQ(line[57], "");  // never the password
  // The last column carries PrefDesigner although its title is empty.
  EXPECT_EQ(line[99], "7");

  const auto labtitle = fields(c.makecsvdatatitle(tab, true));
  const auto labline = fields(c.makecsvlinefromdata(tab, true));
  ASSERT_EQ(labtitle.size(), 97u);
  ASSERT_EQ(labline.size(), 97u);
  EXPECT_EQ(labtitle[3], "Address (separate with |)");
  // In this layout the address lines and the town share one column, joined with "|"; the county is
  // not among them.
  EXPECT_EQ(labline[3], "A1|A2|Town");
  EXPECT_EQ(labtitle[4], "Postal Code");

  // A value holding the delimiter is quoted.
  c.d.name = "Shop, Ltd";
  EXPECT_EQ(fields(c.makecsvlinefromdata(tab, false))[2], "Shop, Ltd");
  StringList parts;
  // With a comma as delimiter the name must be quoted, or it would be cut after "Shop" and every
  // later column would shift. splitline takes the quotes off again.
  splitline(c.makecsvlinefromdata(',', false), parts, ',');
  EXPECT_EQ(parts[2], "Shop, Ltd");
}

TEST(CustomerExport, ComparingTwoRecords) {
  // Values are compared by position and named from the third argument; equal ones are left out.
  EXPECT_EQ(tzycustomer::comparerecords("1,a,b", "1,a,c", "No,X,Y"), "Y: b => c\r\n");
  EXPECT_EQ(tzycustomer::comparerecords("1,a", "1,a", "No,X"), "");
  // The second record has only one value, so its missing X and Y are compared as empty and
  // reported as changes.
  EXPECT_EQ(tzycustomer::comparerecords("1,a,b", "2", "No,X,Y"),
            "No: 1 => 2\r\nX: a => \r\nY: b => \r\n");
}

TEST_F(CustomerSearchTest, DefinitionFileVariants) {
  const std::string folder = layer->temp.mkdir("layouts");
  std::ofstream(folder + "layout.txt") << "x";
  std::ofstream(folder + "layout_FR.txt") << "x";
  tzycustomer& c = *customers;
  c.d.account = "5";
  c.d.name = "Private Person";
  struct Case {
    std::string language, defn, result;
  };
  // The language goes before the extension, and the new name is used only if that file exists: FR
  // gives layout_FR.txt, DE falls back to layout.txt. A quoted "defn=" form keeps its prefix and
  // quotes. Codes holding a slash leave the name unchanged.
  for (const Case& k :
       {Case{"FR", folder + "layout.txt", folder + "layout_FR.txt"},
        Case{"DE", folder + "layout.txt", folder + "layout.txt"},
        Case{"", folder + "layout.txt", folder + "layout.txt"},
        Case{"FR", "\"defn=" + folder + "layout.txt\"", "\"defn=" + folder + "layout_FR.txt\""},
        Case{"DE", "\"defn=" + folder + "layout.txt\"", "\"defn=" + folder + "layout.txt\""},
        Case{"../FR", folder + "x/layout.txt", folder + "x/layout.txt"},
        Case{"F/R", folder + "layout.txt", folder + "layout.txt"}}) {
    SCOPED_TRACE(k.language + " " + k.defn);
    // Emptied for each case, so that entry 0 is the first line of this call.
    c.cusloglist.Clear();
    c.d.languagecode = k.language;
    std::string defn = k.defn;
    c.CheckDefnfile(defn);
    EXPECT_EQ(defn, k.result);
    EXPECT_EQ(c.cusloglist[0], "CheckDefn 5; " + k.language + "; " + k.defn);
    EXPECT_EQ(c.cusloglist[c.cusloglist.Count() - 1], "CheckDefn End");
  }
  c.cusloglist.Clear();
  c.d.languagecode = "DE";
  std::string quoted = "\"defn=" + folder + "layout.txt\"";
  c.CheckDefnfile(quoted);
  EXPECT_GE(c.cusloglist.IndexOf("Use:" + folder + "layout_DE.txt"), 0);
  EXPECT_GE(c.cusloglist.IndexOf("is Missing"), 0);
  for (const std::string& line : c.cusloglist)
    EXPECT_EQ(line.find("Private Person"), std::string::npos);  // no names in the log
}

TEST_F(CustomerSearchTest, BoxLog) {
  tzycustomer& c = *customers;
  c.d.account = "9";
  c.d.match = "NINE";
  c.d.Deliverybox = "B7";
  // No log file is set yet, so this text is dropped; the count of two lines below confirms it.
  c.boxlog("nothing written");
  const std::string name = layer->temp.path() + "box.log";
  c.setboxlog(name);
  c.boxlog("J100");
  c.boxlog("J101");
  StringList lines;
  lines.LoadFromFile(name);
  ASSERT_EQ(lines.Count(), 2);
  const platform::FormatSettings& fs = platform::appformatsettings();
  // Built from the layer's clock and the application's date and time formats, so the expected
  // stamp does not depend on the real time or on fixed format text.
  const std::string stamp = platform::formatdatetime(fs.shortdateformat, layer->clock, fs) + " " +
                            platform::formatdatetime(fs.longtimeformat, layer->clock, fs);
  EXPECT_EQ(lines[0], stamp + ",9,NINE,B7,J100");
  EXPECT_EQ(lines[1], stamp + ",9,NINE,B7,J101");
}

}  // namespace
