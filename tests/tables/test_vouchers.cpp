// The voucher tables on the real server: layouts and upgrades, the lookup through the
// four-character prefix, credits kept as reals, the three record tests, and the voucher group
// of the data application object.
#include <gtest/gtest.h>

#include "tables/zydataapp.h"
#include "tables/zyvouchers.h"
#include "tests/tables/tablestest.h"

namespace {

// Checks the voucher tables on a real MySQL server, from their layout and column upgrades to
// lookups, rounding and row updates. Tests create a table, put rows in through a separate
// connection and then open the table object, because opening is what loads rows and adds a missing
// column. getvoucherdata searches the loaded rows first and otherwise loads the vouchers sharing
// the code's prefix, so its result depends on earlier lookups. The group tests at the end give up
// the fixture's connection and let openzydataapp build its own from a written configuration.
class VoucherTest : public tablestest::TablesTest {
 protected:
  void SetUp() override {
    tablestest::TablesTest::SetUp();
    db->connection->SetTracer([this](const std::string& s) { sent.push_back(s); });
  }
  void TearDown() override {
    // The group fixture resets db in its SetUp, so there may be no connection left to take the
    // tracer from.
    if (db) db->connection->SetTracer(nullptr);
    tablestest::TablesTest::TearDown();
  }
  int columns(const std::string& table) {
    // Asks the server's catalogue, not an open object, so the number is right even when an object
    // still holds an older column list. A missing table gives 0.
    return std::stoi(one("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = '" +
                         dbname + "' AND table_name = '" + table + "'"));
  }
  tzyvoucher& openvouchers(std::initializer_list<const char*> codes) {
    vouchers = std::make_unique<tzyvoucher>();
    EXPECT_TRUE(vouchers->createvouchertable(*db));
    // Each account is the code with A- in front, so a test can tell which row was read: SPRING02
    // gives A-SPRING02. An empty list leaves the table empty.
    for (const char* code : codes)
      conn.Execute("INSERT INTO vouchers (Voucher, Account) VALUES (" +
                   platform::sql::str(conn, code) + ", " +
                   platform::sql::str(conn, std::string("A-") + code) + ")");
    EXPECT_TRUE(vouchers->openprimary(dbname));
    return *vouchers;
  }

  std::unique_ptr<tzyvoucher> vouchers;
  std::vector<std::string> sent;
};

TEST_F(VoucherTest, TheVoucherLayoutAndItsExtrasUpgrade) {
  tzyvoucher v;
  ASSERT_TRUE(v.createvouchertable(*db));
  const auto r = conn.Query("SHOW COLUMNS FROM vouchers");
  std::string names;
  for (int i = 0; i < r.RowCount(); ++i) names += r.Text(i, 0) + " ";
  // Every name is followed by a space, hence the one at the end. The order of the columns is part
  // of the check.
  EXPECT_EQ(names,
            "Voucher Actiontype Supplier Products1 Products2 Offerpc Offervalue Pricelist Start "
            "End Account Order1 Order2 Value1 Value2 Vouchervalue EarlierOrder Credit1 Credit2 "
            "SalesCode Extras ");
  EXPECT_EQ(one("SELECT CONCAT(column_key, '/', is_nullable, '/', data_type) FROM "
                "information_schema.columns WHERE table_schema = '" +
                dbname + "' AND table_name = 'vouchers' AND column_name = 'Voucher'"),
            "PRI/NO/char");

  // An older table without Extras gets it at opening.
  conn.Execute("ALTER TABLE vouchers DROP COLUMN Extras");
  ASSERT_TRUE(v.openprimary(dbname));
  // The object's own count and the server's count are both 21, so the added column is usable
  // straight after this open. The products table further down behaves differently.
  EXPECT_EQ(v.numberoffields(), 21);
  EXPECT_EQ(columns("vouchers"), 21);
}

TEST_F(VoucherTest, CreditsAndValuesAreRealsWithTwoDecimals) {
  tzyvoucher& v = openvouchers({});
  v.d = {};
  v.d.code = "Spring25";
  v.d.Actiontype = "D";
  v.d.Offerpc = 15;
  v.d.Offervalue = 10.5;
  v.d.Order1 = -1;
  v.d.Earlierorder = u'Y';
  v.d.Credit1 = 2.5;
  // Three decimals go in to show the rounding: 1.256 is stored as 1.26 and 20.004 as 20, while 2.5
  // stays as it is.
  v.d.Credit2 = 1.256;
  v.d.Vouchervalue = 20.004;
  v.d.Extras = "ABC";
  ASSERT_TRUE(v.adddata());
  EXPECT_EQ(one("SELECT CONCAT_WS('|', Voucher, Credit1, Credit2, Vouchervalue, Order1, "
                "EarlierOrder) FROM vouchers"),
            "Spring25|2.5|1.26|20|-1|Y");

  // A credit with a fraction written by another program reads whole.
  conn.Execute("UPDATE vouchers SET Credit1 = 7.75 WHERE Voucher = 'Spring25'");
  // Closing and opening again makes the object load the row anew, so it sees the 7.75 written
  // through the other connection.
  v.close();
  ASSERT_TRUE(v.openprimary(dbname));
  v.cleardata();
  EXPECT_EQ(v.d.code, "");
  ASSERT_TRUE(v.getvoucherdata("Spring25"));
  EXPECT_DOUBLE_EQ(v.d.Credit1, 7.75);
  EXPECT_DOUBLE_EQ(v.d.Credit2, 1.26);
  EXPECT_DOUBLE_EQ(v.d.Offervalue, 10.5);
  EXPECT_EQ(v.d.Offerpc, 15);
  EXPECT_EQ(v.d.Earlierorder, u'Y');
  // True because Order1 was stored as -1.
  EXPECT_TRUE(v.d.repeatablevoucher());
}

TEST_F(VoucherTest, ACodeOutsideTheResultSetIsFoundThroughItsPrefix) {
  tzyvoucher& v = openvouchers({"SPRING01", "SPRING02", "SPRX9", "SUMM1", "ABC", "ABCD1", "S%MM"});
  // Empties the result set, so the first lookup below has to go to the server.
  ASSERT_TRUE(v.clearcds());  // nothing loaded
  struct Case {
    std::string code;
    bool found;
    int rows;  // the result set afterwards
    std::string account;
  };
  // The cases run in order, each on the result set the one before left behind. SPRING02 loads the
  // vouchers starting with SPRI, which are SPRING01 and SPRING02 but not SPRX9, so 2 rows. ABC
  // loads ABC and ABCD1. As wildcards, the prefix S%MM would also bring in SUMM1, and S_MM would
  // match both S%MM and SUMM1; the expected 1 and 0 rows show that the characters are taken
  // literally.
  for (const Case& c : {
           Case{"SPRING02", true, 2, "A-SPRING02"},  // through the prefix SPRI
           Case{"SPRING01", true, 2, "A-SPRING01"},  // already in the result set
           Case{"spring01", true, 2, "A-SPRING01"},  // found without regard to case
           Case{"SPRING03", false, 2, ""},           // the prefix's vouchers stay loaded
           Case{"ABC", true, 2, "A-ABC"},            // three characters: the whole code
           Case{"S%MM", true, 1, "A-S%MM"},          // "%" matches only itself
           Case{"S_MM1", false, 0, ""},              // "_" matches only itself
           Case{"\"x\" OR 1", false, 0, ""},
       }) {
    SCOPED_TRACE(c.code);
    globaljarerror->clearerror();
    // Emptied so that an account left by the previous case cannot pass for this one's. After a
    // failed lookup it must still be empty.
    v.d.Account.clear();
    EXPECT_EQ(v.getvoucherdata(c.code), c.found);
    EXPECT_EQ(v.numberofrecords(), c.rows);
    if (!c.found) {
      // A failed lookup leaves the code that was asked for in the record.
      EXPECT_EQ(v.d.code, c.code);
    }
    EXPECT_EQ(v.d.Account, c.account);
  }
}

TEST(VoucherRecord, TheThreeTests) {
  struct Case {
    std::string products1;
    int order1;
    std::string extras;
    char16_t extra;
    bool allorder, repeatable, permitted;
  };
  // Only the exact text *ORDER gives an all-order voucher, not lower case and not a trailing
  // space. Of the Order1 values -2, -1, 0 and 1, just -1 is repeatable. Empty Extras permit z;
  // otherwise the letter must be listed, in either case, so C is found in bc.
  for (const Case& c : {
           Case{"*ORDER", -1, "ABC", u'a', true, true, true},
           Case{"*order", 0, "BC", u'a', false, false, false},
           Case{"*ORDER ", 1, "", u'z', false, false, true},
           Case{"LENS", -2, "bc", u'C', false, false, true},
           Case{"", -1, "A", u'\u00e9', false, true, false},
       }) {
    SCOPED_TRACE(c.products1 + "/" + c.extras);
    vouchdefn d;
    d.Products1 = c.products1;
    d.Order1 = c.order1;
    d.Extras = c.extras;
    EXPECT_EQ(d.allordervoucher(), c.allorder);
    EXPECT_EQ(d.repeatablevoucher(), c.repeatable);
    EXPECT_EQ(d.extrapermitted(c.extra), c.permitted);
    d.clear();
    // The joined text is empty only if both fields are.
    EXPECT_EQ(d.Products1 + d.Extras, "");
    EXPECT_EQ(d.Order1, 0);
  }
}

TEST_F(VoucherTest, ProductsShareAnApplicabilityCodeAndGainTreatmentOnTheNextOpen) {
  tzyvouchproducts p;
  ASSERT_TRUE(p.createvouchproductstable(*db));
  // The list holds a single index and its non_unique value is 1, so the table has no primary key
  // and an applicability code may repeat.
  EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT(index_name, '/', non_unique)) FROM "
                "information_schema.statistics WHERE table_schema = '" +
                dbname + "' AND table_name = 'voucher_products'"),
            "Applicable/1");
  ASSERT_TRUE(p.opentable(dbname));
  for (const char* product : {"SV1", "SV2"}) {
    p.d = {"LENSES", product, std::string("ALT-") + product, "HC"};
    ASSERT_TRUE(p.adddata());
  }
  EXPECT_EQ(count("voucher_products", "Applicable = 'LENSES'"), 2);
  p.cleardata();
  p.d.Applicablecode = "LENSES";
  // Two rows carry this code and either may be found. Both have HC, so the checks below hold for
  // each of them.
  ASSERT_TRUE(p.getself());
  p.readdata();
  EXPECT_EQ(p.d.Applicablecode, "LENSES");
  EXPECT_EQ(p.d.Treatment, "HC");
  p.d.Applicablecode = "lenses";  // the code as it is, found without regard to case
  EXPECT_TRUE(p.getself());
  p.close();

  // An older table of three columns.
  conn.Execute("ALTER TABLE voucher_products DROP COLUMN Treatment");
  tzyvouchproducts old;
  ASSERT_TRUE(old.opentable(dbname));
  EXPECT_EQ(columns("voucher_products"), 4);
  // The open has added Treatment on the server, but this object still works with the three columns
  // it started with. It has to be closed and opened again before Treatment can be used.
  EXPECT_EQ(old.numberoffields(), 3);  // until the next open
  old.close();
  ASSERT_TRUE(old.opentable(dbname));
  EXPECT_EQ(old.numberoffields(), 4);
}

TEST_F(VoucherTest, AProductRowIsChangedAloneThoughTheTableHasNoKey) {
  tzyvouchproducts p;
  ASSERT_TRUE(p.createvouchproductstable(*db));
  // The row to change shares its code with the first row, so an update that matched on Applicable
  // alone would change SV15 as well.
  conn.Execute("INSERT INTO voucher_products VALUES (\"LENSES\", \"SV15\", \"A1\", \"HC\"), "
               "(\"LENSES\", \"SV16\", \"A2\", \"HC\"), (\"FRAMES\", \"SV15\", \"A3\", \"\")");
  ASSERT_TRUE(p.opentable(dbname));
  p.refreshonfind = false;
  ASSERT_TRUE(p.gotofirst());
  bool changed = false;
  // gotofirst already stands on a row, so the body has to run before the first gotonext.
  do {
    p.readdata();
    if (p.d.Applicablecode == "LENSES" && p.d.Productcode == "SV16") {
      p.d.Altcode = "B2";
      p.d.Treatment = "AR";
      ASSERT_TRUE(p.updatedata()) << globaljarerror->errormess;
      changed = true;
      break;
    }
  } while (p.gotonext());
  ASSERT_TRUE(changed);
  // Sends any change still held back, since the query below goes through another connection.
  ASSERT_TRUE(p.forceflush()) << globaljarerror->errormess;
  // CONCAT_WS keeps an empty string and skips only NULL, which is why the FRAMES row ends in a
  // colon.
  EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT_WS(':', Applicable, Product, Altcode, Treatment) "
                "ORDER BY Applicable, Product SEPARATOR ';') FROM voucher_products"),
            "FRAMES:SV15:A3:;LENSES:SV15:A1:HC;LENSES:SV16:B2:AR");
}

// ---- The voucher group of the data application object -----------------------------------------

class VoucherGroupTest : public VoucherTest {
 protected:
  void SetUp() override {
    VoucherTest::SetUp();
    // The application object opens its own connection from the configuration written on the next
    // line.
    db.reset();
    writeconfig(layer->datafolder, labconfig());
  }
};

TEST_F(VoucherGroupTest, OpensChecksAndClosesOnAFreshAndAnUpgradedDatabase) {
  // The database stays between the rounds: the first creates the tables and the second finds them
  // there.
  for (const char* round : {"fresh", "upgraded"}) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(openzydataapp());
    zydataapp& app = *globalzydataapp;
    // The two tables as the voucher object opens them.
    EXPECT_TRUE(app.opengrouptable(app.vouchertableobj, &tzyvoucher::createvouchertable,
                                   &tzyvoucher::openprimary));
    EXPECT_TRUE(app.opengrouptable(app.vouchprodobj, &tzyvouchproducts::createvouchproductstable,
                                   &tzyvouchproducts::opentable));
    ASSERT_NE(getvouchertableobj(), nullptr);
    ASSERT_NE(getvouchprodobj(), nullptr);
    EXPECT_TRUE(getvouchertableobj()->TableOpen);
    EXPECT_TRUE(getvouchprodobj()->TableOpen);
    EXPECT_FALSE(getvouchprodobj()->refreshonfind);
    EXPECT_EQ(columns("vouchers"), 21);
    EXPECT_EQ(columns("voucher_products"), 4);
    app.CloseVouchertables();
    EXPECT_FALSE(app.Voucheropened);
    // Closing the group destroys both objects, so pointers taken from these functions earlier must
    // not be used afterwards.
    EXPECT_EQ(getvouchertableobj(), nullptr);
    EXPECT_EQ(getvouchprodobj(), nullptr);

    // The voucher table alone.
    EXPECT_TRUE(app.CheckVoucherRecordOpen("ann"));
    ASSERT_NE(getvouchertableobj(), nullptr);
    EXPECT_FALSE(getvouchertableobj()->refreshonfind);
    EXPECT_EQ(getvouchprodobj(), nullptr);
    // Kept for comparison: opening the record again must return the same object and not replace
    // it.
    tzyvoucher* record = getvouchertableobj();
    app.OpenVoucherRecord();
    EXPECT_EQ(getvouchertableobj(), record);
    // Without this the next round would be handed the object that is already open.
    closezydataapp();
  }
}

}  // namespace
