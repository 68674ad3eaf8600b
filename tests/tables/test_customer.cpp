// The customer table on the real server: the upgrade of older layouts, a row written and
// read back with every field, the stored forms, the option letters, credit, payment dates,
// countries, postage names, the account aggregates and the data application object's two
// customer objects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/langfile.h"
#include "base/qzrcipher.h"
#include "base/qzrdates.h"
#include "platform/formatsettings.h"
#include "tables/customermailsource.h"
#include "tables/zydataapp.h"
#include "tests/tables/customertest.h"

namespace {

using customertest::CustomerTest;

// The 34 columns the table has before any upgrade, in table order. They take positions 0 to 33, so
// the first added column lands at 34. The order matters, since the tests compare whole column
// lists.
const std::vector<std::string> basecolumns = {
    "Account",         "StatusCode",      "Name",         "Address1",     "Address2",
    "Town",            "County",          "Postcode",     "Telephone",    "Fax",
    "Email",           "MatchCode",       "StatementAccount", "InvoiceAccount", "DeliveryAccount",
    "Chain",           "ChainRef",        "BuyingGroup",  "PriceLists1",  "PriceLists2",
    "PriceLists3",     "PriceLists4",     "ExtraPriceLists", "DiscountId", "CountryCode",
    "CurrencyCode",    "LanguageCode",    "Postage",      "VATCode",      "Contact",
    "Comments",        "Salespersoncode", "RegionCode",   "BankAccount"};

// The 58 columns an upgrade adds, in the order they must end up in: 34 + 58 gives the 92 fields
// the tests expect. Inserting a name in the middle moves the field numbers of those behind it,
// which the upgrade test also checks as plain numbers.
const std::vector<std::string> addedcolumns = {
    "Owner", "Alternate", "PaymentTerms", "Transportcode", "VanCode", "CustomerVAT",
    "SettlementDiscount", "SettlementDays", "InvoiceMethod", "CompletePricelists",
    "ShippingGroup", "Attributes", "OEMessage", "ProductionMessage", "VantorraPassword",
    "EmailInvoice", "WishEmailInvoice", "Servicecode", "Engraving", "CreditLimit", "CreditCheck",
    "CollectionDays", "Packagelist", "DeliveryBox", "SettlementPhrase", "EDIDiscount", "ZPCode",
    "CRM", "Root", "Catalogue", "MonthlyCreditLimit", "CreditReset", "VantorraLensGroup",
    "CreditCheckDate", "WeekendPostage", "BusinessArea", "CreditFloat", "CreditEndDate",
    "EORINum", "EORIArea", "EORIBox", "Nominalcode", "Routingcode", "Paytermscode",
    "Paymethodcode", "PODelay", "FOCPostage", "FOCPostagetypes", "VantorraFrameGroup",
    "DeliveryNotes", "LabTracking", "DefaultPricelist", "Contract", "HoldArea", "Safety",
    "asRequiredCollection", "LockReason", "PrefDesigner"};

// The full layout expected after an upgrade: base columns first, then the added ones. A column
// left over from an older layout makes the comparison fail just as a missing one does.
std::vector<std::string> currentcolumns() {
  std::vector<std::string> all = basecolumns;
  all.insert(all.end(), addedcolumns.begin(), addedcolumns.end());
  return all;
}

// Every field of the record set to a value that fits its column.
customerdefn fullcustomer() {
  // The text values carry quotes, a percent sign, a backslash, a tab and a line break on purpose,
  // so that the round trip covers the escaping. A new field of the record needs a value here, or
  // the round trip compares its default with itself.
  customerdefn c;
  c.account = "1001";
  c.statuscode = u'S';
  c.name = "O'Brien & 50% \"Optics\"";
  c.address1 = "1 Main St\\Back";
  c.address2 = "Unit 2";
  c.town = "Belfast";
  c.county = "County O'Down";
  c.postcode = "BT1 1AA";
  c.telephone = "028 9000 0000";
  c.fax = "028 9000 0001";
  c.email = "shop@example.com";
  c.match = "OBRIEN";
  c.invoice = "1000";
  c.statement = "1002";
  c.delivery = "1003";
  c.chain = "CH1";
  c.chainref = "REF9";
  c.buyinggroup = "BG";
  c.uncutrxpricelists = "12:3";
  c.glazedrxpricelists = "14";
  c.uncutfinpricelists = "15";
  c.glazedfinpricelists = "16";
  c.extrapricelists = "17";
  c.completepricelists = "18:19";
  c.discountid = "D1";
  c.countrycode = "GB";
  c.currencycode = "GBP";
  c.languagecode = "EN";
  c.postageid = u'B';
  c.postagecode = "X12";
  c.vatid = u'S';
  c.contact = "Ann\tLee";
  c.comments = "Line one\nline two";
  c.salespersoncode = "SP1";
  c.regioncode = "NI";
  c.bankaccount = "12345678";
  c.alternateaccount = "ALT1";
  c.paymentterms = "30";
  c.transportcode = "TR";
  c.vancode = "V1";
  c.customervat = "GB123456789";
  c.settlementdiscount = 250;
  c.settlementdays = 14;
  c.invoicemethod = u'E';
  c.owner = "OWN";
  c.shippinggroup = "SG";
  c.OEMessage = "Call before 10";
  c.ProductionMessage = "Use 'hard' coat";
  c.vantorrapassword = "s3cret";
  c.emailinvoice = "accounts@example.com";
  c.wishemailinvoice = true;
  c.servicecode = "SVC";
  c.engraving = "EN1";
  c.creditlimit = -10.5;
  c.creditallowed = false;
  c.AsRequiredCollection = u'R';
  c.collectiondays = "MTWTF";
  c.packagelist = "P1:P2";
  c.Deliverybox = "BOX1";
  c.Settlementphrase = "Net 30";
  c.EDIDiscount = 125;
  c.ZPCode = "ZP1";
  c.CRM = "CRM1";
  c.Root = "ROOT1";
  c.catalogue = "CAT1";
  c.Monthlycredit = 99.99;
  // Equal to the month the tests run in (credityymm is "2501"). An earlier month would make the
  // read start the monthly reset and replace the credit limit of -10.5 by the monthly 99.99.
  c.CreditReset = "2501";
  c.VantorraLensGroup = "LG1";
  c.VantorraFrameGroup = "FG1";
  c.CreditChecked = "241231";
  c.WeekendPostage = "WP";
  c.BusinessArea = "BA";
  c.CreditFloat = 50.25;
  // Later than the test's today, 1 January 2025. A date already past would be emptied when the row
  // is read, and the record read back would differ.
  c.CreditEndDate = "251231";
  // Not a column of the table. The value has to match the "HS" the round-trip test passes to
  // openinformation, because that is where the reading object takes it from.
  c.FloatStatuscodes = "HS";
  c.EORINum = "GB000111";
  c.EORIArea = "EA";
  c.EORIBox = "EB";
  c.Nominalcode = "4000";
  c.Routingcode = "RC";
  c.Paytermscode = "PT";
  c.Paymethodcode = "PM";
  c.PODelay = 3;
  c.FOCPostage = 2;
  c.FOCPostageTypes = "BJ";
  c.DeliveryNotes = "Back door";
  c.LabTracking = u'T';
  c.DefaultPricelist = "12";
  c.Contract = "C-9";
  c.HoldArea = "H1";
  c.Safetycode = "S1";
  c.LockReason = "None";
  c.PrefDesigner = 7;
  // Goes through the table of option letters by member pointer, so an option added to that table
  // is switched on here without a change. Options that exclude each other are therefore on
  // together, and the round-trip test has to allow for the ones that give way.
  for (const customerattributedefn& a : customerattributeletters) c.*a.flag = true;
  return c;
}

// The first open finds the 34 base columns, adds the others and reopens the data set. The second
// open shows that the upgrade does not repeat itself.
TEST_F(CustomerTest, TheBaseTableIsUpgradedToTheCurrentLayoutAndReopened) {
  ASSERT_EQ(columnnames(), basecolumns);
  tzycustomer& c = open();
  EXPECT_EQ(columnnames(), currentcolumns());
  EXPECT_EQ(c.numberoffields(), 92);  // the reopened data set has the new layout
  EXPECT_TRUE(c.fieldschecked);
  EXPECT_EQ(columntype("Attributes"), "varchar(40)");
  EXPECT_EQ(columntype("MonthlyCreditLimit"), "decimal(12,2)");
  // Field numbers count from 0. CreditLimit is the twentieth added column, so 34 + 19 = 53;
  // PrefDesigner is the last of 92, so 91. Numbers kept from before the upgrade would fail here.
  EXPECT_EQ(c.fdcreditlimit, 53);
  EXPECT_EQ(c.fdPrefDesigner, 91);
  EXPECT_EQ(c.fdSafetyCode, 88);

  // Empties the list of recorded statements, so that the count below covers the second open alone
  // and not the ALTERs of the first.
  sent.clear();
  open();
  EXPECT_EQ(statements("ALTER"), 0);  // an up-to-date table is left alone
}

TEST_F(CustomerTest, OlderLayoutsGetTheMissingColumnsInOrder) {
  // A narrow e-mail column or fewer than 89 columns make the table out of date (columns
  // added); otherwise misplaced columns are moved and PackagePricelist dropped.
  struct Case {
    const char* what;
    // How many added columns the older table already has, on top of the 34 base ones: 26 makes 60
    // columns, 58 makes 92.
    int added;
    bool packagepricelist, narrowemail;
  };
  for (const Case& k : {Case{"60 columns", 26, false, false},
                        Case{"92 columns, old widths", 58, false, true},
                        Case{"92 columns and a dropped column left over", 58, true, false}}) {
    SCOPED_TRACE(k.what);
    // Each case rebuilds the table from the script, because the case before it left a fully
    // upgraded one behind.
    conn.Execute("DROP TABLE customer");
    sqltest::runscript(conn, sqltest::labtablesfile());
    olderlayout(k.added);
    if (k.packagepricelist) conn.Execute("ALTER TABLE customer ADD PackagePricelist VARCHAR(20)");
    if (k.narrowemail) conn.Execute("ALTER TABLE customer MODIFY Email VARCHAR(60)");
    // Stored before the upgrade, so that finding it afterwards shows that adding, moving, widening
    // and dropping columns kept the rows.
    conn.Execute("INSERT INTO customer (Account, Name, Email) VALUES ('7', 'Kept', 'k@x.org')");
    // The list belongs to db, which lives through all the cases. It is emptied so that this open
    // does not rely on what was noted about the previous case's table.
    db->sharedopeninfolist.Clear();
    tzycustomer& c = open();
    // This also covers the dropped column: PackagePricelist is not in the expected list, so
    // leaving it in the table would fail the comparison.
    EXPECT_EQ(columnnames(), currentcolumns());
    EXPECT_EQ(columntype("Attributes"), "varchar(40)");
    EXPECT_EQ(columntype("MonthlyCreditLimit"), "decimal(12,2)");
    EXPECT_EQ(columntype("Email"), "varchar(100)");
    EXPECT_EQ(c.numberoffields(), 92);
    ASSERT_TRUE(c.CustomerExists("7"));
    EXPECT_EQ(c.d.name, "Kept");
  }
}

TEST_F(CustomerTest, WithoutPermissionTheLayoutIsNeverChanged) {
  conn.Execute("INSERT INTO customer (Account, Name, Postage) VALUES ('5', 'Base only', 'J')");
  // The first argument is the permission to add columns. It has to be set before open, which takes
  // it over into autoaddfields.
  openinformation(false);
  sent.clear();
  tzycustomer& c = open(false);
  EXPECT_FALSE(c.autoaddfields);
  // Even a direct call that asks for the change returns false and sends no ALTER.
  EXPECT_FALSE(c.AlterTable(true));
  EXPECT_EQ(statements("ALTER"), 0);
  EXPECT_EQ(columnnames(), basecolumns);
  // A field number of -1 marks a column the table does not have. Reads then give the field its
  // default, and the update below still succeeds with the columns that are there.
  EXPECT_EQ(c.fdcreditlimit, -1);
  ASSERT_TRUE(c.CustomerExists("5"));
  EXPECT_EQ(c.d.postageid, u'J');
  EXPECT_TRUE(c.d.creditallowed);  // a missing column reads as true
  EXPECT_EQ(c.d.creditlimit, 0);
  c.d.town = "Newry";
  EXPECT_TRUE(c.updatedata()) << globaljarerror->errormess;
  EXPECT_EQ(stored("Town", "5"), "Newry");
}

TEST_F(CustomerTest, AColumnTheTableLacksReadsAsEmpty) {
  conn.Execute("INSERT INTO customer (Account, Name) VALUES ('5', 'Base only')");
  openinformation(false, false, "HS");
  tzycustomer& c = open(false);
  // The record is filled with values that differ from the defaults first. Without this the test
  // could not tell a field reset by the read from one the read never touched.
  c.d.CRM = "from another row";
  c.d.creditlimit = 12;
  c.d.creditallowed = false;
  ASSERT_TRUE(c.CustomerExists("5"));
  EXPECT_EQ(c.d.CRM, "");
  EXPECT_EQ(c.d.creditlimit, 0);
  // The default for a missing CreditCheck column is true, not false, so a customer in an older
  // table is not refused credit for want of a column.
  EXPECT_TRUE(c.d.creditallowed);
  EXPECT_EQ(c.d.FloatStatuscodes, "HS");  // not a column: kept
}

TEST_F(CustomerTest, ARowWrittenReadsBackWithEveryField) {
  openinformation(true, false, "HS");
  open();
  // Kept as a constant copy, since adddata works on the object's own record and may change it, for
  // instance by filling in the attribute letters.
  const customerdefn written = fullcustomer();
  customers->d = written;
  ASSERT_TRUE(customers->adddata()) << globaljarerror->errormess;

  // The stored forms other programs read.
  EXPECT_EQ(stored("Name", "1001"), "O\\'Brien & 50\\% \\\"Optics\\\"");
  // The backslashes are part of the stored value, not just of the SQL text: the column holds
  // County O\'Down, and loading the row takes them out again. Storing the plain text would change
  // what other readers of the table find.
  EXPECT_EQ(stored("County", "1001"), "County O\\'Down");
  EXPECT_EQ(stored("Address1", "1001"), "1 Main St\\\\Back");
  EXPECT_EQ(stored("Contact", "1001"), "Ann\\tLee");
  EXPECT_EQ(stored("VantorraPassword", "1001"), scramblesetting("s3cret"));
  EXPECT_NE(stored("VantorraPassword", "1001"), "s3cret");
  // One column holds two fields: the postage id B followed by the postage code X12.
  EXPECT_EQ(stored("Postage", "1001"), "BX12");
  EXPECT_EQ(stored("MonthlyCreditLimit", "1001"), "99.99");
  EXPECT_EQ(stored("CreditCheck", "1001"), "0");
  EXPECT_EQ(stored("WishEmailInvoice", "1001"), "1");
  // Every option is on: "7" gives way to "8", "O" to "H" and "6" to "5".
  const std::string letters = stored("Attributes", "1001");
  // The order of the letters is part of the check and is not alphabetical: F comes before E.
  EXPECT_EQ(letters, "1234589ABCDFEGHIJLMNQRSTXYZ<^*=+!@.>:");
  EXPECT_EQ(letters.size(), 37u);

  customerdefn expected = written;
  // The three options that gave way when the letters were written come back as off, so the
  // expected record differs from the written one in these flags and in the letters themselves.
  expected.pref70 = false;
  expected.listonly = false;
  expected.PrismthinYes = false;
  expected.attributes = letters;
  // A second object reads the row through its own open, so the comparison cannot succeed on values
  // still lying in the record that wrote them.
  tzycustomer second;
  ASSERT_TRUE(second.openprimary(dbname));
  ASSERT_TRUE(second.CustomerExists("1001"));
  EXPECT_EQ(second.d, expected);
  EXPECT_EQ(second.d.name, written.name);
  EXPECT_EQ(second.d.vantorrapassword, "s3cret");
}

TEST_F(CustomerTest, GlazingPricingUsesTheFourListColumnsForTheGlazingLists) {
  // The second argument switches glazing pricing on. The columns PriceLists1 to PriceLists4 then
  // hold a different set of lists, with basepricelists in the first and rimlesspricelists in the
  // fourth.
  openinformation(true, true);
  tzycustomer& c = open();
  EXPECT_TRUE(c.glazingpricing);
  c.cleardata();
  c.d.account = "8";
  c.d.basepricelists = "1";
  c.d.rimlesspricelists = "4";
  c.d.uncutrxpricelists = "99";  // not stored with glazing pricing
  ASSERT_TRUE(c.adddata());
  EXPECT_EQ(stored("PriceLists1", "8"), "1");
  EXPECT_EQ(stored("PriceLists4", "8"), "4");
  // Cleared so that the values checked below come from the stored row and not from the assignments
  // above.
  c.cleardata();
  ASSERT_TRUE(c.CustomerExists("8"));
  EXPECT_EQ(c.d.basepricelists, "1");
  EXPECT_EQ(c.d.rimlesspricelists, "4");
  EXPECT_EQ(c.d.uncutrxpricelists, "");
}

TEST_F(CustomerTest, WritesReportFailuresAndPadAccounts) {
  tzycustomer& c = open();
  addcustomer("42", "First");
  c.cleardata();
  c.d.account = "42";
  EXPECT_FALSE(c.adddata());  // the account exists
  EXPECT_FALSE(jarok());

  // Shorter account numbers are filled up with leading zeros to this length when stored: "43"
  // becomes "000043". The invoice account is padded too, while an empty statement account stays
  // empty and does not turn into six zeros.
  c.mincustomerlength = 6;
  c.cleardata();
  c.d.account = "43";
  c.d.invoice = "42";
  c.d.name = "Second";
  ASSERT_TRUE(c.adddata()) << globaljarerror->errormess;
  EXPECT_EQ(c.d.account, "000043");
  EXPECT_EQ(stored("InvoiceAccount", "000043"), "000042");
  EXPECT_EQ(stored("StatementAccount", "000043"), "");

  // An object that was never opened refuses the write by returning false; it does not raise.
  tzycustomer closed;
  closed.d.account = "44";
  EXPECT_FALSE(closed.adddata());
}

TEST_F(CustomerTest, OptionLettersAndTheirExclusions) {
  struct Case {
    std::string letters;
    bool prismno, prismyes, pref70, pref80;
  };
  // Reading and writing treat conflicts differently. Letters 5 and 6 together read as "no" in
  // either order, while 7 and 8 are both taken over. The letters are case-sensitive: "abc" sets
  // none of these options.
  for (const Case& k : {Case{"56", true, false, false, false}, Case{"65", true, false, false, false},
                        Case{"6", false, true, false, false}, Case{"78", false, false, true, true},
                        Case{"7", false, false, true, false}, Case{"abc", false, false, false, false}}) {
    SCOPED_TRACE(k.letters);
    customerdefn c;
    c.attributes = k.letters;
    c.decodeattributes();
    EXPECT_EQ(c.PrismthinNO, k.prismno);
    EXPECT_EQ(c.PrismthinYes, k.prismyes);
    EXPECT_EQ(c.pref70, k.pref70);
    EXPECT_EQ(c.pref80, k.pref80);
  }
  struct Write {
    void (*set)(customerdefn&);
    std::string letters;
  };
  // On writing, one option of a conflicting pair is left out: 8 wins over 7, H over O and 5 over
  // 6. The last row shows that O is written when H is off, so it is the conflict that suppresses
  // it.
  for (const Write& w : {Write{[](customerdefn& c) { c.pref70 = c.pref80 = true; }, "8"},
                         Write{[](customerdefn& c) { c.hideprices = c.listonly = true; }, "H"},
                         Write{[](customerdefn& c) { c.PrismthinNO = c.PrismthinYes = true; }, "5"},
                         Write{[](customerdefn& c) { c.PrismthinYes = true; }, "6"},
                         Write{[](customerdefn& c) { c.listonly = c.PrintDelnote = true; }, "O:"}}) {
    customerdefn c;
    w.set(c);
    c.encodeattributes();
    EXPECT_EQ(c.attributes, w.letters);
  }
  customerdefn c;
  // The setter keeps the two flags exclusive. Y switches the "no" flag off again, and any other
  // letter, here x, clears both and brings back the default.
  c.setprismthin(u'N');
  EXPECT_TRUE(c.PrismthinNO);
  EXPECT_FALSE(c.prismthindefault());
  c.setprismthin(u'Y');
  EXPECT_TRUE(c.PrismthinYes && !c.PrismthinNO);
  c.setprismthin(u'x');
  EXPECT_TRUE(c.prismthindefault());
}

TEST(CustomerRecord, PaymentDates) {
  platform::FormatSettings& fs = platform::appformatsettings();
  // The date format and monthfirst are global to the process. They are saved here and put back at
  // the end, or later tests would run with this test's format.
  const platform::FormatSettings saved = fs;
  const bool savedmonthfirst = monthfirst;
  fs.shortdateformat = "dd/MM/yyyy";
  fs.dateseparator = "/";
  monthfirst = false;
  struct Case {
    std::string terms, invoice, due;
  };
  // A plain number counts days: 15 January + 30 is 14 February. An ordinal is a day of the month
  // after the invoice, cut to that month's length, so 31st for January 2024 gives 29 February.
  // Empty terms and 99 both mean the same day next month, cut the same way, while 98 still counts
  // days. An impossible day such as 45th gives an empty date.
  for (const Case& k : {Case{"30", "240115", "14/02/2024"}, Case{"1", "241231", "01/01/2025"},
                        Case{"98", "240101", "08/04/2024"}, Case{"31st", "240415", "31/05/2024"},
                        Case{"31st", "240115", "29/02/2024"}, Case{"31ST", "250115", "28/02/2025"},
                        Case{"20th", "241215", "20/01/2025"}, Case{"2nd", "240310", "02/04/2024"},
                        Case{"3rd", "240310", "03/04/2024"}, Case{"", "240131", "29/02/2024"},
                        Case{"99", "240105", "05/02/2024"}, Case{"45th", "240115", ""}}) {
    SCOPED_TRACE(k.terms + " " + k.invoice);
    customerdefn c;
    c.paymentterms = k.terms;
    EXPECT_EQ(c.calcpaymentdate(k.invoice), k.due);
  }
  fs = saved;
  monthfirst = savedmonthfirst;
}

TEST(CustomerRecord, CountriesAndPostageNames) {
  struct Country {
    std::string code, postcode, implied, exported;
  };
  // An empty code, UK and GBR all count as GB. For export, GB with a postcode starting with BT, in
  // either case, becomes NI. The postcode matters for GB alone: IE with BT1 stays IE.
  for (const Country& k : {Country{"", "", "GB", "GB"}, Country{"UK", "BT1 1AA", "GB", "NI"},
                           Country{"GB", "BT9", "GB", "NI"}, Country{"GBR", "SW1", "GB", "GB"},
                           Country{"IE", "BT1", "IE", "IE"}, Country{"GB", "bt2", "GB", "NI"}}) {
    SCOPED_TRACE(k.code + " " + k.postcode);
    customerdefn c;
    c.countrycode = k.code;
    c.postcode = k.postcode;
    EXPECT_EQ(c.ImpliedCountry(), k.implied);
    EXPECT_EQ(c.ExportCountry(), k.exported);
  }
  EXPECT_EQ(customerdefn::postageidtostr(u'W'), "Postage Weekly");
  // An id without a name is shown as its own letter. The other direction ignores case and answers
  // a blank for a name it does not know.
  EXPECT_EQ(customerdefn::postageidtostr(u'X'), "X");
  EXPECT_EQ(customerdefn::postagestrtoid("postage PER box"), u'B');
  EXPECT_EQ(customerdefn::postagestrtoid("No Postage"), u'N');
  EXPECT_EQ(customerdefn::postagestrtoid("by pigeon"), u' ');
}

TEST_F(CustomerTest, PostageNamesComeFromTheLanguageFile) {
  const std::string folder = layer->datafolder + "lang_files/";
  std::filesystem::create_directories(folder);
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before open() needs it. The three leading bytes are the UTF-8 byte order mark, which must not
  // become part of the first key.
  std::ofstream(folder + "Default_Customer.lang", std::ios::binary)
      << "\xEF\xBB\xBFmessage_Postage_Weekly=Porto pro Woche\r\n";
  open();
  EXPECT_EQ(customerdefn::postageidtostr(u'W'), "Porto pro Woche");
  // The file names one text; ids it does not mention keep the built-in English name.
  EXPECT_EQ(customerdefn::postageidtostr(u'N'), "No Postage");
  EXPECT_EQ(customerdefn::postagestrtoid("PORTO PRO WOCHE"), u'W');
  // The names are shared by all records and outlive this test. The file is removed and the names
  // are read again so that the English ones are back for the tests that follow.
  std::filesystem::remove(folder + "Default_Customer.lang");
  customerdefn::readlanguages();
  EXPECT_EQ(customerdefn::postageidtostr(u'W'), "Postage Weekly");
}

TEST_F(CustomerTest, CreditStatus) {
  struct Case {
    char16_t status;
    double limit;
    bool external;
    char16_t after;
  };
  // A negative limit turns an empty or '0' status into '$', and a positive one turns '$' back into
  // '0' unless credit is kept externally. 'S' is left alone both times because it is not among the
  // float codes, whereas 'H' is listed there and gives way to '$'.
  for (const Case& k : {Case{u'0', -10, false, u'$'}, Case{0, -10, false, u'$'},
                        Case{u'S', -10, false, u'S'}, Case{u'$', 5, false, u'0'},
                        Case{u'$', 5, true, u'$'}, Case{u'S', 5, false, u'S'},
                        Case{u'H', -1, false, u'$'}}) {
    SCOPED_TRACE(static_cast<int>(k.status));
    tzycustomer c;
    c.d.statuscode = k.status;
    c.d.creditlimit = k.limit;
    c.d.FloatStatuscodes = "H";
    c.d.CreditFloat = 1;
    c.checkcustomercreditstatus(k.external);
    EXPECT_EQ(c.d.statuscode, k.after);
  }

  struct Float {
    double creditfloat;
    std::string enddate;
    bool external, good;
  };
  // For a status among the float codes, one reason is enough: a credit float above zero, an end
  // date not yet past, or external credit. Today is 1 January 2025, so "250101" still counts and
  // "241231" does not.
  for (const Float& k : {Float{10, "", false, true}, Float{0, "250101", false, true},
                         Float{0, "241231", false, false}, Float{0, "", true, true},
                         Float{0, "", false, false}}) {
    SCOPED_TRACE(k.enddate);
    customerdefn c;
    c.statuscode = u'H';
    c.FloatStatuscodes = "HS";
    c.creditallowed = false;
    c.CreditFloat = k.creditfloat;
    c.CreditEndDate = k.enddate;
    EXPECT_EQ(c.hasgoodcredit(k.external), k.good);
    // The answer is also stored in creditallowed. It starts as false, so the good cases show that
    // the call really sets it.
    EXPECT_EQ(c.creditallowed, k.good);
  }
  // A status outside the float codes is refused even with a float of 10 and external credit, which
  // would each be enough for a listed status.
  customerdefn stopped;
  stopped.statuscode = u'X';
  stopped.FloatStatuscodes = "HS";
  stopped.CreditFloat = 10;
  EXPECT_FALSE(stopped.hasgoodcredit(true));

  // A status text is looked up under _STATUS followed by the status letter, so 'S' is found as
  // _STATUSS.
  conn.Execute(
      "INSERT INTO settings (IDField, Setting) VALUES ('_STATUS0', 'OK'), ('_STATUSS', 'Stopped')");
  tzysettings settings;
  ASSERT_TRUE(settings.openprimary(dbname));
  tzycustomer c, fresh;
  struct Status {
    char16_t status;
    bool allowed;
    double limit;
    bool creditmode;
    std::string text;
    char16_t after;
  };
  // Status '0' yields an empty text even though its setting says OK; that text is kept in
  // goodcreditmess. A letter without a setting, such as Q, is returned as it is. A status that has
  // a text keeps it even when credit is exceeded.
  for (const Status& k : {Status{u'0', true, 0, false, "", u'0'},
                          Status{u'S', true, 0, false, "Stopped", u'S'},
                          Status{u'Q', true, 0, false, "Q", u'Q'},
                          Status{u'S', false, -5, false, "Stopped", u'S'},
                          Status{u'$', false, -5, false, "$", u'$'},
                          Status{u'S', true, 0, false, "Stopped", u'S'}}) {
    SCOPED_TRACE(static_cast<int>(k.status));
    c.d.statuscode = k.status;
    c.d.creditallowed = k.allowed;
    c.d.creditlimit = k.limit;
    EXPECT_EQ(c.findcustomerstatus2(&settings, false, k.creditmode), k.text);
    EXPECT_EQ(c.d.statuscode, k.after);
  }
  EXPECT_EQ(c.goodcreditmess, "OK");
  // A status setting that is empty and exceeded credit: the "$" text, or none in credit mode.
  conn.Execute("INSERT INTO settings (IDField, Setting) VALUES ('_STATUSE', '')");
  // A second settings object, opened after the insert, so that the new row is among the settings
  // it reads.
  tzysettings again;
  ASSERT_TRUE(again.openprimary(dbname));
  fresh.d.statuscode = u'E';
  fresh.d.creditallowed = false;
  fresh.d.creditlimit = -1;
  EXPECT_EQ(fresh.findcustomerstatus2(&again, false, false), "Credit limit exceeded");
  EXPECT_EQ(fresh.d.statuscode, u'$');
  // The call before changed the status to '$', so it is set again to start credit mode from the
  // same state.
  fresh.d.statuscode = u'E';
  EXPECT_EQ(fresh.findcustomerstatus2(&again, false, true), "");
}

TEST_F(CustomerTest, CreditEndDateAndTheMonthlyReset) {
  tzycustomer& c = open();
  EXPECT_EQ(c.credityymm, "2501");
  c.cleardata();
  // This row triggers two corrections on reading. The end date 241231 is past, so credit is no
  // longer allowed and the date is emptied. CreditReset "2412" is not the current "2501", so the
  // limit goes from 3.5 to the monthly 500 and the month is marked as done.
  c.d.account = "1";
  c.d.CreditEndDate = "241231";  // yesterday
  c.d.creditallowed = true;
  c.d.Monthlycredit = 500;
  c.d.CreditReset = "2412";
  c.d.creditlimit = 3.5;
  ASSERT_TRUE(c.adddata());

  sent.clear();
  c.cleardata();
  // cleardata keeps CreditReset, so it is emptied by hand; the value found below must come from
  // the read.
  c.d.CreditReset = "";
  ASSERT_TRUE(c.CustomerExists("1"));
  EXPECT_FALSE(c.d.creditallowed);
  EXPECT_EQ(c.d.CreditEndDate, "");
  EXPECT_EQ(c.d.creditlimit, 500);
  EXPECT_EQ(c.d.CreditReset, "2501");
  EXPECT_EQ(statements("UPDATE"), 1);
  EXPECT_EQ(stored("CreditLimit", "1"), "500");
  EXPECT_EQ(stored("CreditReset", "1"), "2501");

  // The month now matches, so reading again sends no second UPDATE. Without that mark, each read
  // would undo what the customer had used of the limit.
  sent.clear();
  c.readdata();
  EXPECT_EQ(statements("UPDATE"), 0);

  // The secondary object never resets credit.
  conn.Execute("UPDATE customer SET CreditReset = '2411', CreditLimit = 1 WHERE Account = '1'");
  // opensecondary leaves credityymm empty, and reads through such an object leave the credit
  // fields alone. The stored "2411" would otherwise start a reset, so an unchanged limit of 1 and
  // no UPDATE prove the point.
  tzycustomer match;
  match.opensecondary(dbname);
  EXPECT_EQ(match.credityymm, "");
  ASSERT_TRUE(match.gotofirst());
  sent.clear();
  match.readdata();
  EXPECT_EQ(match.d.creditlimit, 1);
  EXPECT_EQ(statements("UPDATE"), 0);
}

TEST_F(CustomerTest, TidyingBeforeStoring) {
  customerdefn before;
  // The word "true" is not kept as an engraving and is emptied, while a real code such as E12
  // further down passes unchanged.
  before.engraving = "true";
  // Control characters are removed, not replaced by blanks: A, tab, B and the character 1 become
  // "AB".
  before.name = "A\tB\x01";
  before.owner = "O\rW";
  before.fax = "1\t2";
  tzycustomer c;
  c.d = before;
  c.checkdata();
  EXPECT_EQ(c.d.engraving, "");
  EXPECT_EQ(c.d.name, "AB");
  EXPECT_EQ(c.d.owner, "OW");
  EXPECT_EQ(c.d.fax, "1\t2");  // not one of the tidied fields
  c.d.engraving = "E12";
  c.checkdata();
  EXPECT_EQ(c.d.engraving, "E12");

  c.d.CreditReset = "2412";
  c.d.FloatStatuscodes = "H";
  c.d.creditallowed = false;
  // Clearing is not a full reset: the reset month and the float codes stay, because they do not
  // describe a single customer's row. creditallowed goes back to true, its default, and not to
  // false.
  c.cleardata();
  EXPECT_EQ(c.d.CreditReset, "2412");
  EXPECT_EQ(c.d.FloatStatuscodes, "H");
  EXPECT_TRUE(c.d.creditallowed);
  EXPECT_EQ(c.d.name, "");
}

TEST_F(CustomerTest, AccountAggregatesCompareAsText) {
  tzycustomer& c = open();
  EXPECT_EQ(c.maxvalue(), -1);
  EXPECT_EQ(c.lastmaxvalue, "");
  // Accounts are text, so they compare character by character: "99" is above "250" because 9 is
  // above 2, and "100" is the lowest. Adding "999" then moves the maximum, as it extends "99".
  for (const char* account : {"100", "250", "99"}) addcustomer(account, "N");
  EXPECT_EQ(c.maxvalue(), 99);
  EXPECT_EQ(c.lastmaxvalue, "99");
  EXPECT_EQ(c.minvalue(), 100);
  addcustomer("999", "N");
  EXPECT_EQ(c.maxvalue(), 999);
  // With the aggregates off the answer is -1, the same as for an empty table or an object never
  // opened. A caller cannot tell these cases apart by the number.
  c.SetAggregates(false);
  EXPECT_EQ(c.maxvalue(), -1);

  tzycustomer never;
  EXPECT_EQ(never.maxvalue(), -1);
  EXPECT_EQ(never.minvalue(), -1);
}

TEST_F(CustomerTest, KeyLookupAndTheAddressRead) {
  tzycustomer& c = open();
  addcustomer("10", "Ten");
  addcustomer("12", "Twelve O'Neill");
  c.cleardata();
  EXPECT_TRUE(c.CustomerExists("12"));
  EXPECT_EQ(c.d.name, "Twelve O'Neill");
  EXPECT_FALSE(c.CustomerExists("11"));
  // A failed lookup does not leave the account asked for in the record, where it could be taken
  // for a customer that was found.
  EXPECT_NE(c.d.account, "11");
  c.d.account = "12";
  // getself looks up the account that stands in the record, so the caller sets d.account first.
  EXPECT_TRUE(c.getself());
  c.d.account = "13";
  EXPECT_FALSE(c.getself());

  ASSERT_TRUE(c.CustomerExists("12"));
  // The lookup above placed the data set on the row; emptying the record does not move it.
  // simpleread then fills the record again from that current row.
  c.d = {};
  EXPECT_TRUE(c.simpleread());
  EXPECT_EQ(c.d.account, "12");
  EXPECT_EQ(c.d.name, "Twelve O'Neill");
  EXPECT_EQ(c.d.CRM, "");

  // Inserted past the object, on the test's own connection. The open data set does not see the row
  // until forcereload fetches the rows again.
  conn.Execute("INSERT INTO customer (Account, Name) VALUES ('14', 'Added elsewhere')");
  EXPECT_FALSE(c.CustomerExists("14"));
  EXPECT_TRUE(c.forcereload());
  EXPECT_TRUE(c.CustomerExists("14"));
}

TEST_F(CustomerTest, TheDataApplicationObjectOpensBothCustomerObjects) {
  conn.Execute("INSERT INTO settings (IDField, Setting) VALUES ('MINACCOUNTLENGTH', '5'), "
               "('CREDITFLOATSTATUSCODES', 'H')");
  conn.Execute("INSERT INTO customer (Account, Name, MatchCode) VALUES ('1', 'Zed', 'ZED'), "
               "('2', 'Abbey', 'ABBEY')");
  // The test's own database object goes away first, since the data application object opens its
  // own from the configuration written next.
  db.reset();
  writeconfig(layer->datafolder, labconfig());
  ASSERT_TRUE(openzydataapp()) << globalzydataapp->Openlog.Text();
  tzycustomer* c = getcustomerobj();
  ASSERT_NE(c, nullptr);
  // The data application object owns the customer object and getcustomerobj hands out a plain
  // pointer to it. After closezydataapp that pointer must not be used, which is why the last
  // checks ask again.
  EXPECT_EQ(c, globalzydataapp->customerobj.get());
  EXPECT_TRUE(c->TableOpen);
  EXPECT_FALSE(c->refreshonfind);
  EXPECT_EQ(c->mincustomerlength, 5);
  EXPECT_EQ(c->d.FloatStatuscodes, "H");
  EXPECT_EQ(columnnames(), currentcolumns());  // "CustomerMySQLAdd" defaults to yes

  tzycustomer* match = globalzydataapp->customermatchobj.get();
  ASSERT_NE(match, nullptr);
  EXPECT_EQ(match->mincustomerlength, 5);
  // The first row of the match object is Abbey, account 2, although account 1 was inserted first:
  // ABBEY sorts before ZED.
  ASSERT_TRUE(match->gotofirst());
  match->readdata();
  EXPECT_EQ(match->d.name, "Abbey");  // match-code order

  // The mail object's customer placeholders follow the current record.
  emailcustomerdefn mail;
  ASSERT_TRUE(c->CustomerExists("1"));
  ASSERT_TRUE(zycustomermailsource().currentcustomer(mail));
  EXPECT_EQ(mail.name, "Zed");
  EXPECT_EQ(mail.account, "1");
  // A cleared record counts as no current customer, so the mail source returns false and does not
  // offer empty placeholders.
  c->cleardata();
  EXPECT_FALSE(zycustomermailsource().currentcustomer(mail));

  closezydataapp();
  EXPECT_EQ(getcustomerobj(), nullptr);
  EXPECT_FALSE(zycustomermailsource().currentcustomer(mail));
}

TEST_F(CustomerTest, TheDescriptionKeepsTheStoredForms) {
  tzycustomer& c = open();
  struct Case {
    const char* column;
    std::function<void(customerdefn&)> set;
    // The exact text expected in the column, escapes included.
    std::string stored;
    std::function<void(customerdefn&)> readback;  // what the stored form loses
  };
  // Postage is cut to four characters: W and ABCD give "WABC", so the D is lost. Without an id the
  // code moves up, and "XY" reads back as id X with code Y. An empty password stays empty instead
  // of being scrambled, and a letter outside ASCII is stored as its UTF-8 bytes.
  const Case cases[] = {
      {"Name", [](customerdefn& r) { r.name = "O'Brien 50%"; }, "O\\'Brien 50\\%", nullptr},
      {"Address2", [](customerdefn& r) { r.address2 = "a\\b \"c\""; }, "a\\\\b \\\"c\\\"", nullptr},
      {"OEMessage", [](customerdefn& r) { r.OEMessage = "one\ntwo"; }, "one\\ntwo", nullptr},
      {"EmailInvoice", [](customerdefn& r) { r.emailinvoice = "a'b@x.com"; }, "a\\'b@x.com",
       nullptr},
      {"VantorraPassword", [](customerdefn& r) { r.vantorrapassword = "s3cret"; },
       scramblesetting("s3cret"), nullptr},
      {"VantorraPassword", [](customerdefn&) {}, "", nullptr},
      {"Postage",
       [](customerdefn& r) {
         r.postageid = u'W';
         r.postagecode = "ABCD";
       },
       "WABC", [](customerdefn& r) { r.postagecode = "ABC"; }},
      {"Postage", [](customerdefn& r) { r.postagecode = "XY"; }, "XY",
       [](customerdefn& r) {
         r.postageid = u'X';
         r.postagecode = "Y";
       }},
      {"StatusCode", [](customerdefn&) {}, "", nullptr},
      {"StatusCode", [](customerdefn& r) { r.statuscode = u'$'; }, "$", nullptr},
      {"LabTracking", [](customerdefn& r) { r.LabTracking = u'\u00e9'; }, "\xc3\xa9", nullptr},
      {"asRequiredCollection", [](customerdefn& r) { r.AsRequiredCollection = u'Y'; }, "Y",
       nullptr},
      {"WishEmailInvoice", [](customerdefn& r) { r.wishemailinvoice = true; }, "1", nullptr},
      {"CreditCheck", [](customerdefn& r) { r.creditallowed = false; }, "0", nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.column) + " " + k.stored);
    customerdefn written;
    k.set(written);
    c.fieldvalues.Clear();
    // store fills the values by field position, so there has to be one entry for each field name
    // before it is called.
    for (int i = 0; i < c.fieldnames.Count(); ++i) c.fieldvalues.Add("");
    tzycustomer::description.store(c, written);
    const int at = c.FindFieldnamenumber(k.column);
    // Fatal, because the position is used as an index in the next line.
    ASSERT_GE(at, 0);
    EXPECT_EQ(c.getfield(at), k.stored);

    // Starts as a copy of the written record; readback then changes just the fields that the
    // stored form cannot hold. Comparing whole records also catches a column that spills into
    // another field.
    customerdefn expected = written, back;
    if (k.readback) k.readback(expected);
    tzycustomer::description.load(c, back);
    EXPECT_EQ(back, expected);
  }
}

}  // namespace
