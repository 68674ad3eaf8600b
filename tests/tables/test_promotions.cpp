// The promotion tables on the real server: scheme names and their upgrade, basket and
// customer keys, the customer back-fill of AdvPaid, usage updates, the trail rows of jobs and
// promotions with 64-bit job numbers, codes holding LIKE characters and quotes, and the
// promotion and safety groups of the data application object with the groups it does not offer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/qzrdates.h"
#include "tables/zyadv.h"
#include "tables/zydataapp.h"
#include "tests/tables/tablestest.h"

namespace {

// Fixture for the promotion tables. It records the statements sent, so a test can show that a call
// sent none, and it reads column layouts straight from the server instead of through the table
// objects.
class PromotionTest : public tablestest::TablesTest {
 protected:
  void SetUp() override {
    tablestest::TablesTest::SetUp();
    db->connection->SetTracer([this](const std::string& s) { sent.push_back(s); });
  }
  void TearDown() override {
    // The group tests below give up the connection in SetUp, so it may be null here.
    if (db) db->connection->SetTracer(nullptr);
    tablestest::TablesTest::TearDown();
  }
  // Gives "name type;" for each column in table order, so a moved column shows as well as a
  // changed type.
  std::string layout(const std::string& table) {
    const auto r = conn.Query("SHOW COLUMNS FROM " + table);
    std::string s;
    for (int i = 0; i < r.RowCount(); ++i) s += r.Text(i, 0) + " " + r.Text(i, 1) + ";";
    return s;
  }
  int columns(const std::string& table) {
    return std::stoi(one("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = '" +
                         dbname + "' AND table_name = '" + table + "'"));
  }

  std::vector<std::string> sent;
};

// ---- adv_name ---------------------------------------------------------------------------------

TEST_F(PromotionTest, SchemesAreCreatedUpgradedAtFirstOpenAndNamed) {
  tzyadvname names;
  ASSERT_TRUE(names.createadvnametable(*db));
  // Creation gives the older layout of six columns. The other five come with the first open, in
  // the order checked below.
  EXPECT_EQ(layout("adv_name"),
            "Name char(20);Descrip varchar(40);Pricelist char(5);Start char(6);End char(6);"
            "Active char(1);");
  ASSERT_TRUE(names.openprimary(dbname));
  EXPECT_EQ(names.numberoffields(), 11);
  EXPECT_EQ(layout("adv_name"),
            "Name char(20);Descrip varchar(40);Pricelist char(5);Start char(6);End char(6);"
            "Active char(1);Payasyougo char(1);Duration smallint(5);Interval smallint(5);"
            "Quantity smallint(5);TreatPricelist varchar(5);");

  // Filled by position; the order must follow the fields of the record.
  names.d = {"spring", "Spring offer", "SP1", "250301", "250531", true, true, 30, 7, 2, "TR1"};
  ASSERT_TRUE(names.adddata());
  EXPECT_EQ(one("SELECT CONCAT_WS('|', Name, Active, Payasyougo, Duration, TreatPricelist) FROM "
                "adv_name"),
            "spring|1|1|30|TR1");
  names.close();
  ASSERT_TRUE(names.openprimary(dbname));
  // A second open must find nothing left to add.
  EXPECT_EQ(columns("adv_name"), 11);

  struct Case {
    std::string code, name;
  };
  // Case does not matter in the search. A code without a row comes back unchanged, and so does an
  // empty one.
  for (const Case& c : {Case{"spring", "Spring offer"}, Case{"SPRING", "Spring offer"},
                        Case{"autumn", "autumn"}, Case{"", ""}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(names.getname(c.code), c.name);
  }
  // The last two searches found nothing, yet a read must still give the values of the spring
  // scheme.
  names.readdata();
  EXPECT_EQ(names.d.treatpricelist, "TR1");
  EXPECT_EQ(names.d.duration, 30);
  EXPECT_TRUE(names.d.payasyougo);
}

// ---- adv_basket -------------------------------------------------------------------------------

TEST_F(PromotionTest, BasketKeysAreBuiltFromTheFieldsAndTheWholeTableLoads) {
  tzyadvbasket basket;
  ASSERT_TRUE(basket.createadvbaskettable(*db));
  ASSERT_TRUE(basket.openprimary(dbname));
  EXPECT_EQ(basket.limitcount, -1);
  // The key given here is replaced on adding. It is made in capitals from name, a hyphen, product
  // type and product code: SPRING-L followed by SV-150. The fields themselves keep their case.
  basket.d = {"ignored", "spring", "sv-150", u'l'};
  ASSERT_TRUE(basket.adddata());
  basket.d = {"", "Spring", "frame9", u'F'};
  ASSERT_TRUE(basket.adddata());
  EXPECT_EQ(
      one("SELECT GROUP_CONCAT(CONCAT(Namekey, '/', Name, '/', Producttype) ORDER BY Namekey) "
          "FROM adv_basket"),
      "SPRING-FFRAME9/Spring/F,SPRING-LSV-150/spring/l");

  // Leaves a row whose stored key no longer agrees with its fields.
  conn.Execute("UPDATE adv_basket SET Namekey = 'stale' WHERE Productcode = 'frame9'");
  basket.close();
  ASSERT_TRUE(basket.openprimary(dbname));
  basket.cleardata();
  basket.d.name = "SPRING";
  basket.d.producttype = u'L';
  basket.d.productcode = "SV-150";
  // The key is built from the capitals set above, so it matches the row that was written in small
  // letters.
  ASSERT_TRUE(basket.getself());
  basket.readdata();
  EXPECT_EQ(basket.d.productcode, "sv-150");
  EXPECT_EQ(basket.d.producttype, u'l');
  // The key is rebuilt from the row, not read from the stored column ("stale" sorts last).
  ASSERT_TRUE(basket.gotolast());
  basket.readdata();
  EXPECT_EQ(basket.d.namekey, "SPRING-FFRAME9");
}

// ---- adv_customer -----------------------------------------------------------------------------

TEST_F(PromotionTest, CustomerTableCreatedWithEightColumnsGetsThreeAtFirstOpen) {
  tzyadvcustomer customers;
  ASSERT_TRUE(customers.createadvcustomertable(*db));
  EXPECT_EQ(columns("adv_customer"), 8);
  // A row from before the upgrade, with 5 allowed and 2 used. Key is a reserved word in MySQL and
  // needs the backquotes.
  conn.Execute(
      "INSERT INTO adv_customer (`Key`, Name, Customer, Productcode, Allowed, Used) "
      "VALUES ('SPRING-AB1-X', 'spring', 'ab1', 'x', 5, 2)");
  ASSERT_TRUE(customers.openprimary(dbname));
  EXPECT_EQ(customers.numberoffields(), 11);
  // Cuts the layout at SourceID, so only the three columns added by the open are compared.
  EXPECT_EQ(layout("adv_customer").substr(layout("adv_customer").find("SourceID")),
            "SourceID varchar(12);Paidfor char(1);AdvPaid smallint(5);");
  // Paidfor takes its default "1" on the old row, so AdvPaid is what is left.
  EXPECT_EQ(one("SELECT CONCAT_WS('|', Paidfor, AdvPaid) FROM adv_customer"), "1|3");
}

TEST_F(PromotionTest, AdvPaidIsBackFilledOnceFromAllowedLessUsedWherePaidFor) {
  // A layout of ten columns: Paidfor exists, AdvPaid does not.
  conn.Execute(
      "CREATE TABLE adv_customer (`Key` CHAR(62) NULL DEFAULT NULL, Name VARCHAR(20) NULL, "
      "Customer VARCHAR(10) NULL, Productcode VARCHAR(30) NULL, Start CHAR(6) NULL, "
      "End CHAR(6) NULL, Allowed INT(5) DEFAULT 0, Used INT(5) DEFAULT 0, "
      "SourceID VARCHAR(12) DEFAULT '', Paidfor CHAR(1) DEFAULT '1', PRIMARY KEY (`Key`))");
  struct Case {
    std::string customer;
    int allowed, used;
    const char* paidfor;  // nullptr: NULL
    int advpaid;
  };
  // The balance is allowed less used and not below zero: 5 - 2 gives 3, while 2 - 5 gives 0. Only
  // a Paidfor of "0" stops the back-fill, as in C3; NULL and empty count as paid, so C4 gets 3 and
  // C6 gets 6.
  const std::vector<Case> cases = {
      {"C1", 5, 2, "1", 3},     {"C2", 2, 5, "1", 0}, {"C3", 5, 1, "0", 0},
      {"C4", 4, 1, nullptr, 3}, {"C5", 4, 4, "", 0},  {"C6", 6, 0, "", 6},
  };
  for (const Case& c : cases)
    conn.Execute(
        "INSERT INTO adv_customer (`Key`, Name, Customer, Productcode, Allowed, Used, "
        "Paidfor) VALUES ('SPRING-" +
        c.customer + "-X', 'spring', '" + c.customer + "', 'x', " + std::to_string(c.allowed) +
        ", " + std::to_string(c.used) + ", " +
        (c.paidfor ? "'" + std::string(c.paidfor) + "'" : std::string("NULL")) + ")");

  tzyadvcustomer customers;
  ASSERT_TRUE(customers.createadvcustomertable(*db));  // exists: nothing done
  ASSERT_TRUE(customers.openprimary(dbname));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.customer);
    EXPECT_EQ(one("SELECT AdvPaid FROM adv_customer WHERE Customer = '" + c.customer + "'"),
              std::to_string(c.advpaid));
  }

  // An up-to-date table is opened again without touching the balances.
  conn.Execute("UPDATE adv_customer SET AdvPaid = 9 WHERE Customer = 'C1'");
  // C1 would fall back to 3 if the back-fill ran again. It belongs to the adding of the column,
  // not to each open.
  customers.close();
  ASSERT_TRUE(customers.openprimary(dbname));
  EXPECT_EQ(one("SELECT AdvPaid FROM adv_customer WHERE Customer = 'C1'"), "9");
}

TEST_F(PromotionTest, UsageIsRecordedOnlyOnARowThatExists) {
  tzyadvcustomer customers;
  ASSERT_TRUE(customers.createadvcustomertable(*db));
  ASSERT_TRUE(customers.openprimary(dbname));
  auto add = [&](const std::string& customer, int allowed, int used, int advpaid) {
    // The whole record is replaced here, since clear() would leave the source, the paid-for flag
    // and the balance of the row before.
    customers.d = {};
    customers.d.name = "spring";
    customers.d.customer = customer;
    customers.d.productcode = "x";
    customers.d.allowed = allowed;
    customers.d.used = used;
    customers.d.paidfor = true;
    customers.d.advpaid = advpaid;
    ASSERT_TRUE(customers.adddata());
  };
  add("ab1", 5, 3, 2);
  add("ab2", 5, 0, 0);
  EXPECT_EQ(one("SELECT GROUP_CONCAT(`Key` ORDER BY `Key`) FROM adv_customer"),
            "SPRING-AB1-X,SPRING-AB2-X");

  struct Case {
    std::string customer;
    int qty;
    bool result;
    std::string usedandpaid;  // of the row afterwards
  };
  // The rows carry over from case to case. ab1 starts at 3 used and 2 paid, so 3 more give 6 and
  // -1. The next one gives 7 but leaves -1, because the balance is lowered only while it is above
  // zero. For the same reason ab2 stays at 0.
  for (const Case& c :
       {Case{"ab1", 0, false, "3|2"}, Case{"ab1", 3, true, "6|-1"}, Case{"AB1", 1, true, "7|-1"},
        Case{"ab2", 2, true, "2|0"}, Case{"zz9", 4, false, "<no row>"}}) {
    SCOPED_TRACE(c.customer + " " + std::to_string(c.qty));
    sent.clear();
    EXPECT_EQ(customers.updatecustomerdata(c.customer, "spring", "x", c.qty), c.result);
    // A quantity of zero is turned away before the server is asked at all.
    if (c.qty == 0) {
      EXPECT_TRUE(sent.empty());
    }
    EXPECT_EQ(one("SELECT CONCAT_WS('|', Used, AdvPaid) FROM adv_customer WHERE Customer = '" +
                  c.customer + "'"),
              c.usedandpaid);
  }
  // The unknown customer zz9 was refused and not added.
  EXPECT_EQ(count("adv_customer"), 2);

  // clear keeps the source, the paid-for flag and the balance.
  customers.d.sourceid = "WEB";
  customers.d.paidfor = false;
  customers.d.advpaid = 4;
  customers.d.clear();
  EXPECT_EQ(customers.d.name + customers.d.customer + customers.d.productcode, "");
  EXPECT_EQ(customers.d.used, 0);
  EXPECT_EQ(customers.d.sourceid, "WEB");
  EXPECT_FALSE(customers.d.paidfor);
  EXPECT_EQ(customers.d.advpaid, 4);
}

TEST_F(PromotionTest, TheRowsOfOneSchemeEvenWhenItsCodeHoldsPatternCharactersOrQuotes) {
  tzyadvcustomer customers;
  ASSERT_TRUE(customers.createadvcustomertable(*db));
  ASSERT_TRUE(customers.openprimary(dbname));
  // Codes that would catch each other as patterns: "50%OFF" would also match 50XOFF and 50X%OFF,
  // and "A_B" would match AXB. The two with quotes would end an SQL string if they were not
  // escaped.
  for (const char* scheme :
       {"50%OFF", "50XOFF", "50X%OFF", "O'NEIL", "O\"NEIL", "A_B", "AXB", "SPRING"})
    for (const char* customer : {"C1", "C2"}) {
      customers.d = {};
      customers.d.name = scheme;
      customers.d.customer = customer;
      customers.d.productcode = "P";
      ASSERT_TRUE(customers.adddata()) << scheme;
    }
  customers.d = {};
  // Begins with SPRING, so a search by the bare beginning of the key would return three rows for
  // "spring" instead of two.
  customers.d.name = "SPRING2";
  customers.d.customer = "C1";
  ASSERT_TRUE(customers.adddata());

  struct Case {
    std::string promo;
    int rows;
  };
  // Also with the lab configuration's ORDERBY=1.
  for (bool ordered : {false, true}) {
    // Each scheme has two customers, hence the twos. The lone percent sign and the text with OR
    // must be compared literally and find nothing.
    for (const Case& c :
         {Case{"50%OFF", 2}, Case{"O'NEIL", 2}, Case{"O\"NEIL", 2}, Case{"A_B", 2},
          Case{"spring", 2}, Case{"%", 0}, Case{"\" OR \"1\"=\"1", 0}, Case{"NONE", 0}}) {
      SCOPED_TRACE(c.promo + (ordered ? " ordered" : ""));
      db->wantordered1 = ordered;
      customers.repeatlastsql = true;
      // Cleared first, so that jarok() below speaks only of this load; a search without rows must
      // not leave an error either.
      globaljarerror->clearerror();
      EXPECT_EQ(customers.loadforpromo(c.promo), c.rows);
      EXPECT_TRUE(jarok()) << globaljarerror->errormess;
      for (int i = 0; i < customers.numberofrecords(); ++i) {
        // The move to the first row is made inside the loop, so it is not tried on an empty
        // result.
        if (i == 0) customers.gotofirst();
        customers.readdata();
        EXPECT_EQ(uppertext(customers.d.name), uppertext(c.promo));
        customers.gotonext();
      }
    }
  }
  EXPECT_EQ(customers.lastsqlrun.back(), ';');
  EXPECT_TRUE(customers.loadall());
  // Eight schemes with two customers each, and SPRING2.
  EXPECT_EQ(customers.numberofrecords(), 17);
}

// ---- adv_trail --------------------------------------------------------------------------------

class TrailTest : public PromotionTest {
 protected:
  // The trail table must be open. Kind, job and line together make the key, so two calls have to
  // differ in at least one of them.
  void addrow(tzyadvtrail& trail, char16_t kind, std::int64_t job, int line, int used = 0) {
    trail.d = {};
    trail.d.trailid = kind;
    trail.d.jobnum = job;
    trail.d.linenum = line;
    trail.d.name = "SPRING";
    trail.d.customer = "AB1";
    trail.d.qty = 1;
    // This price and the cost below can be held exactly in binary, so the comparison after reading
    // is not upset by rounding, even in a FLOAT column.
    trail.d.price = 12.5;
    trail.d.cost = 3.25;
    trail.d.used = used;
    ASSERT_TRUE(trail.adddata()) << globaljarerror->errormess;
  }
};

TEST_F(TrailTest, JobAndPromotionRowsWithJobNumbersBeyondThirtyTwoBits) {
  tzyadvtrail trail;
  ASSERT_TRUE(trail.createadvtrailtable(*db));
  EXPECT_EQ(columns("adv_trail"), 13);
  EXPECT_EQ(one("SELECT GROUP_CONCAT(index_name ORDER BY index_name) FROM "
                "information_schema.statistics WHERE table_schema = '" +
                dbname + "' AND table_name = 'adv_trail'"),
            "Index 2,PRIMARY");
  ASSERT_TRUE(trail.openprimary(dbname));
  // Thirteen columns after creation and fifteen after opening; the upgrade adds two.
  EXPECT_EQ(trail.numberoffields(), 15);

  const std::int64_t big = 5000000000LL;  // above 2^32
  // The numbers are chosen to share beginnings: J12345 with J123456 and M77 with M770. A search
  // that took only the beginning of the key would mix them.
  addrow(trail, u'J', 12345, 1);
  addrow(trail, u'J', 12345, 2);
  addrow(trail, u'J', 123456, 1);
  addrow(trail, u'J', big, 1);
  addrow(trail, u'M', 77, 0, 4);
  addrow(trail, u'M', 770, 0, 1);
  // Kind, job number, a hyphen and the line. The largest job shows no loss of digits in either the
  // key or the column.
  EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT(Trailkey, '/', Jobnum) ORDER BY Trailkey) FROM "
                "adv_trail"),
            "J12345-1/12345,J12345-2/12345,J123456-1/123456,J5000000000-1/5000000000,"
            "M77-0/77,M770-0/770");

  struct Case {
    std::int64_t job;
    int rows;
  };
  // Number 77 exists only as a promotion, so reading it as a job gives no rows.
  for (const Case& c : {Case{12345, 2}, Case{123456, 1}, Case{big, 1}, Case{77, 0}, Case{1, 0}}) {
    SCOPED_TRACE(c.job);
    EXPECT_EQ(trail.readforjob(c.job), c.rows);
  }
  // The last case of the loop was a job without rows, so the wanted one is loaded again.
  trail.readforjob(big);
  trail.gotofirst();
  trail.readdata();
  EXPECT_EQ(trail.d.jobnum, big);
  EXPECT_EQ(trail.d.trailkey, "J5000000000-1");
  EXPECT_DOUBLE_EQ(trail.d.price, 12.5);
  EXPECT_DOUBLE_EQ(trail.d.cost, 3.25);

  trail.updateused(77, 3);
  trail.updateused(78, 5);  // no such promotion: nothing happens
  // 4 used and 3 more make 7. M770 stays at 1 although its key begins with M77 too.
  EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT(Trailkey, '=', Used) ORDER BY Trailkey) FROM adv_trail "
                "WHERE Trailid = 'M'"),
            "M77-0=7,M770-0=1");
  trail.updateused(77, 2);  // the same statement again within the minute still runs
  EXPECT_EQ(one("SELECT Used FROM adv_trail WHERE Trailkey = 'M77-0'"), "9");

  // Searched on the job number.
  tzyadvtrail byjob;
  // Opened on the second index, this object finds a row by the job number alone, without kind or
  // line.
  ASSERT_TRUE(byjob.opensecondary(dbname));
  byjob.d.jobnum = big;
  ASSERT_TRUE(byjob.getjobnum());
  byjob.readdata();
  EXPECT_EQ(byjob.d.trailkey, "J5000000000-1");
  byjob.d.jobnum = 999;
  // There is no job 999, and the search must say so instead of staying on the row found before.
  EXPECT_FALSE(byjob.getjobnum());
}

TEST_F(TrailTest, ARowNotOfItsPromotionIsLoggedNotUpdated) {
  tzyadvtrail trail;
  ASSERT_TRUE(trail.createadvtrailtable(*db));
  ASSERT_TRUE(trail.openprimary(dbname));
  // A row that contradicts itself: its key begins with M77 and its job number is 77, but its kind
  // is J and not M.
  conn.Execute(
      "INSERT INTO adv_trail (Trailkey, Trailid, Jobnum, Linenum, Used) "
      "VALUES ('M77-9', 'J', 77, 9, 1)");
  // The search by key and job number finds the row, and its kind then stops the update. Used must
  // stay at 1.
  trail.updateused(77, 3);
  EXPECT_EQ(one("SELECT Used FROM adv_trail"), "1");
  const std::string logfile = db->logchangesfolder + todaydd() + "MySQL.log";
  ASSERT_TRUE(std::filesystem::exists(logfile));
  const std::string log = readfile(logfile);
  // The whole condition is compared, so a change in how the search is put together has to be made
  // here as well.
  EXPECT_NE(log.find("adv_trail Update used failed on select * from `adv_trail` where `Trailkey` "
                     "like 'M77%' ESCAPE '!' and `Jobnum` = '77'"),
            std::string::npos)
      << log;
  // The stored key is M77-9. The log shows J77-9, which is the key made from the fields of the
  // row.
  EXPECT_NE(log.find(" J77-9"), std::string::npos) << log;
}

TEST_F(TrailTest, AnOlderLayoutIsWidenedForSixtyFourBitJobs) {
  // Thirteen columns with a 32-bit job number, and neither Used nor Statuscode.
  conn.Execute(
      "CREATE TABLE adv_trail (Trailkey CHAR(16) NULL DEFAULT NULL, Trailid CHAR(1) NULL, "
      "Jobnum INT(10) DEFAULT 0, Linenum INT(5) DEFAULT 0, Name VARCHAR(20) NULL, "
      "Customer VARCHAR(10) NULL, Entered CHAR(6) NULL, Sent CHAR(6) NULL, "
      "Productcode VARCHAR(30) NULL, Qty INT(5) DEFAULT 0, Price FLOAT DEFAULT 0, "
      "Cost FLOAT DEFAULT 0, Comment VARCHAR(30) NULL, PRIMARY KEY (Trailkey), "
      "INDEX `Index 2` (Jobnum))");
  // The largest signed 32-bit number; it has to come through the widening unchanged.
  conn.Execute(
      "INSERT INTO adv_trail (Trailkey, Trailid, Jobnum, Linenum) VALUES "
      "('J2147483647-1', 'J', 2147483647, 1)");
  tzyadvtrail trail;
  // No create call comes before this, so the open alone must do the upgrade.
  ASSERT_TRUE(trail.openprimary(dbname));
  EXPECT_EQ(trail.numberoffields(), 15);
  const std::string l = layout("adv_trail");
  EXPECT_NE(l.find("Jobnum bigint(16);"), std::string::npos) << l;
  // The search text runs across both columns, so it also checks that they stand next to each other
  // in this order.
  EXPECT_NE(l.find("Used smallint(5);Statuscode smallint(5);"), std::string::npos) << l;
  // More than the old column could hold; the row can be stored and found by its number only after
  // the widening.
  addrow(trail, u'J', 9876543210LL, 3);
  EXPECT_EQ(trail.readforjob(9876543210LL), 1);
  EXPECT_EQ(trail.readforjob(2147483647), 1);
  EXPECT_EQ(one("SELECT Jobnum FROM adv_trail WHERE Trailkey = 'J9876543210-3'"), "9876543210");
}

// ---- The promotion group of the data application object ---------------------------------------

class PromotionGroupTest : public PromotionTest {
 protected:
  void SetUp() override {
    PromotionTest::SetUp();
    // The application object opens its own connection from the configuration file, so the one the
    // base fixture made is given up and the file is written in its place.
    db.reset();
    writeconfig(layer->datafolder, labconfig());
  }
};

// The four tables as the promotion object opens them: adv_name first, the others only when it
// opened.
bool openadv(zydataapp& app) {
  // A failure of the first table ends the group, and the other three are then not tried.
  if (!app.opengrouptable(app.advnameobj, &tzyadvname::createadvnametable, &tzyadvname::openprimary))
    return false;
  // The three results are kept in variables before they are joined. Chained directly with &&, a
  // failure here would leave the tables after it unopened.
  const bool basket = app.opengrouptable(app.advbasketobj, &tzyadvbasket::createadvbaskettable,
                                         &tzyadvbasket::openprimary);
  const bool customer = app.opengrouptable(
      app.advcustomerobj, &tzyadvcustomer::createadvcustomertable, &tzyadvcustomer::openprimary);
  const bool trail = app.opengrouptable(app.advtrailobj, &tzyadvtrail::createadvtrailtable,
                                        &tzyadvtrail::openprimary);
  return basket && customer && trail;
}

TEST_F(PromotionGroupTest, OpensChecksAndClosesOnAFreshAndAnUpgradedDatabase) {
  // The tables made in the first round stay in the database, so the second round opens existing
  // ones with new objects.
  for (const char* round : {"fresh", "upgraded"}) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(openzydataapp());
    zydataapp& app = *globalzydataapp;
    EXPECT_FALSE(app.Advopened);
    // Opening the application object does not open the promotion tables; they wait until they are
    // asked for.
    EXPECT_EQ(getadvnameobj(), nullptr);
    EXPECT_TRUE(openadv(app));
    for (tmysqljartable* t : std::initializer_list<tmysqljartable*>{
             getadvnameobj(), getadvbasketobj(), getadvcustomerobj(), getadvtrailobj()}) {
      ASSERT_NE(t, nullptr);
      EXPECT_TRUE(t->TableOpen) << t->tablename;
      EXPECT_FALSE(t->refreshonfind) << t->tablename;
    }
    EXPECT_EQ(columns("adv_name"), 11);
    EXPECT_EQ(columns("adv_basket"), 4);
    EXPECT_EQ(columns("adv_customer"), 11);
    EXPECT_EQ(columns("adv_trail"), 15);
    tzyadvname* name = getadvnameobj();
    EXPECT_TRUE(openadv(app));  // open already: the same objects
    // The second call must keep the object in place, because a new one would leave pointers
    // already handed out without a target.
    EXPECT_EQ(getadvnameobj(), name);

    app.CloseAdvtables();
    EXPECT_FALSE(app.Advopened);
    EXPECT_EQ(getadvnameobj(), nullptr);
    EXPECT_EQ(getadvtrailobj(), nullptr);
    // The group can be opened again after it was closed, within the same application object.
    EXPECT_TRUE(openadv(app));
    closezydataapp();  // closes the group with the rest
    EXPECT_FALSE(zydataappassigned());
  }
}

// The groups this version does not offer, on the same footing. (The safety group opens
// through the lab services' safety object, and is tested with it.)
using OtherGroupTest = PromotionGroupTest;

TEST_F(OtherGroupTest, InventorySideGroupsOpenChecksAndClose) {
  // Invencode has 30 places here and must have 40 once the back-order table has been opened.
  conn.Execute("CREATE TABLE inv_back (`JobnumLineno` VARCHAR(15) NOT NULL, "
               "`Status` INT(5) DEFAULT 0, `Customer` VARCHAR(10), `Entrydate` CHAR(6), "
               "`Productcode` VARCHAR(30), `Descrip` VARCHAR(60), `Subdescrip` VARCHAR(40), "
               "`Invencode` VARCHAR(30), PRIMARY KEY (`JobnumLineno`))");
  for (const char* round : {"fresh and upgraded", "existing"}) {
    SCOPED_TRACE(round);
    // Set again before each opening, with inventory on; the test after this one shows that the
    // checks refuse without it.
    zydataappoptions = new zydataappoptionsdefn{};
    zydataappoptions->inventoryconfigured = true;
    ASSERT_TRUE(openzydataapp());
    zydataapp& app = *globalzydataapp;
    // Each check opens its table on demand and returns whether it can be used.
    EXPECT_TRUE(app.CheckBackOrderOpen("ann"));
    EXPECT_TRUE(app.CheckInvAllocOpen("ann"));
    EXPECT_TRUE(app.CheckInvSnapopen("ann"));
    EXPECT_TRUE(app.CheckCycleCountOpen("ann"));
    EXPECT_TRUE(app.CheckConsignmentOpen("ann"));
    for (tmysqljartable* t : std::initializer_list<tmysqljartable*>{
             getinvbackobj(), getinvallocobj(), getinvsnapobj(), getcyclecountobj(),
             getconsignmentobj()}) {
      ASSERT_NE(t, nullptr);
      EXPECT_TRUE(t->TableOpen) << t->tablename;
      EXPECT_FALSE(t->refreshonfind) << t->tablename;
    }
    // The length is read from the server, so the column itself must have been widened and not just
    // the object's idea of it.
    EXPECT_EQ(one("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE "
                  "TABLE_SCHEMA='" + dbname +
                  "' AND TABLE_NAME='inv_back' AND COLUMN_NAME='Invencode'"),
              "40");
    EXPECT_EQ(columns("inv_alloc"), 6);
    EXPECT_EQ(columns("inv_snap"), 11);
    EXPECT_EQ(columns("cyclecount"), 18);
    EXPECT_EQ(columns("consignment"), 3);
    app.CloseBackOrder();
    app.CloseConsignment();
    EXPECT_FALSE(app.BackOrderOpened);
    EXPECT_EQ(getconsignmentobj(), nullptr);
    // A check after a close has to open the table again instead of reporting the old state.
    EXPECT_TRUE(app.CheckConsignmentOpen("ann"));
    EXPECT_EQ(std::count(app.Openlog.begin(), app.Openlog.end(),
                         "Consignment tables are not available"),
              0);
    closezydataapp();
  }
}

TEST_F(OtherGroupTest, InventoryGroupsStayClosedWithoutInventory) {
  ASSERT_TRUE(openzydataapp());
  zydataapp& app = *globalzydataapp;
  using check = bool (zydataapp::*)(const std::string&);
  // Pointers to members let one loop put the same question to all six checks.
  for (check c : {&zydataapp::CheckInventoryOpen, &zydataapp::CheckBackOrderOpen,
                  &zydataapp::CheckInvAllocOpen, &zydataapp::CheckInvSnapopen,
                  &zydataapp::CheckCycleCountOpen, &zydataapp::CheckConsignmentOpen}) {
    EXPECT_FALSE((app.*c)("ann"));
    // Asked twice because the first refusal must not be remembered as an open group.
    EXPECT_FALSE((app.*c)("ann"));
  }
  // No stock engine is installed in this program: said once, however often it is asked.
  EXPECT_EQ(std::count(app.Openlog.begin(), app.Openlog.end(), "Stock engine is not installed"), 1);
  // Closing is called although nothing of the group was opened, so it has to cope with that.
  app.CloseInventorytables();
  closezydataapp();
}

}  // namespace
