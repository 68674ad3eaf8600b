// The invoice table on the real server, opened through the data application object: invoice
// number allocation (after the highest, a free gap, an empty table, two workstations), the
// unique number index, totals, the upgrade of an older layout and the selections.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/tables/apptablestest.h"

namespace {

// The invoice object belongs to the application object and is reached through invoices();
// setnumbers() and numberof() go round it with plain SQL to set up and check the stored numbers.
class InvoiceTest : public apptablestest::AppTablesTest {
 protected:
  // Opens the application and then the invoice table. The reference is good only while the
  // application stays open, so a test that closes it has to call this again.
  tzyinvoice& invoices() {
    openapp();
    EXPECT_TRUE(app->CheckInvoiceOpen("ann"));
    return *app->invoiceobj;
  }
  // Replaces all rows. The order id is made from the number, so a number listed twice would clash
  // on the primary key; a stored duplicate has to be inserted separately.
  void setnumbers(const std::vector<int>& numbers) {
    conn.Execute("DELETE FROM invoice");
    for (int n : numbers)
      conn.Execute("INSERT INTO invoice (OrderId, Invoice) VALUES (" +
                   q("OLD" + std::to_string(n)) + ", " + std::to_string(n) + ")");
  }
  std::string numberof(const std::string& order) {
    return one("SELECT Invoice FROM invoice WHERE OrderId = " + q(order));
  }
};

TEST_F(InvoiceTest, CreatedWithAUniqueNumberIndex) {
  invoices();
  EXPECT_EQ(columncount("invoice"), 22);
  const std::string l = layout("invoice");
  // Only the columns before BeforeVAT are compared.
  EXPECT_EQ(l.substr(0, l.find("BeforeVAT")),
            "Jobnum int(10);DelAcount varchar(10);InvAccount varchar(10);OrderId varchar(40);"
            "InvoiceDate varchar(6);Invoice int(10);Source char(1);");
  // The last figure of each entry is 0 for a unique index and 1 for a plain one.
  EXPECT_EQ(indexes("invoice"), "PRIMARY:OrderId:0;InvoiceIndex:Invoice:0;");
}

TEST_F(InvoiceTest, AllocatesTheNextNumber) {
  std::vector<int> upto250;
  for (int i = 1; i <= 250; ++i) upto250.push_back(i);
  struct Case {
    std::string name;
    std::vector<int> stored;
    std::int64_t currno, expected;
  };
  // The number after the caller's is tried first, and if taken the highest plus one is used. From
  // 100 with 1 to 250 stored, 101 is taken, giving 251. With 101 free it is used although 250
  // exists. From 99 with 100 taken the answer is 104+1=105, and the gap at 103 is passed over.
  const std::vector<Case> cases = {
      {"an empty table", {}, 0, 1},
      {"the highest plus one when the next is taken", upto250, 100, 251},
      {"a free number is used even below the highest", {99, 100, 102, 103, 250}, 100, 101},
      {"a later gap is not searched for", {100, 101, 102, 104}, 99, 105},
      {"the caller's number need not be stored", {}, 41, 42},
  };
  tzyinvoice& t = invoices();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This also removes the ACC1/NEW row of the previous case, which would otherwise make the
    // allocation fail on its order id.
    setnumbers(c.stored);
    EXPECT_EQ(t.allocatenextnumber(c.currno, "ACC1/NEW"), c.expected);
    EXPECT_EQ(numberof("ACC1/NEW"), std::to_string(c.expected));
    EXPECT_EQ(count("invoice"), static_cast<int>(c.stored.size()) + 1);
  }
  // Only the order id and the number are set in the reserved row.
  EXPECT_EQ(one("SELECT CONCAT_WS(\"|\", Jobnum, IFNULL(InvAccount, \"-\"), InvoiceValue) FROM "
                "invoice WHERE OrderId = \"ACC1/NEW\""),
            "0|-|0");
  // A second number for the same order is refused, and nothing is left pending.
  EXPECT_EQ(t.allocatenextnumber(42, "ACC1/NEW"), 0);
  EXPECT_EQ(count("invoice"), 1);
  EXPECT_FALSE(t.UpdatesPending());
  // An empty order id gets 0, the same answer as a refused one.
  EXPECT_EQ(t.allocatenextnumber(42, ""), 0);
}

TEST_F(InvoiceTest, TwoWorkstationsAllocatingGetDifferentNumbers) {
  tzyinvoice& first = invoices();
  setnumbers({1, 2, 3});
  // Kept in a variable so that the second workstation lasts for the whole test.
  auto other = station();
  tzyinvoice second;
  ASSERT_TRUE(second.openprimary(dbname));
  second.refreshonfind = false;
  // The two must not share a connection: the tracer below is set on the first one's and the second
  // allocates from inside it.
  ASSERT_NE(second.mysqldb, first.mysqldb);

  // Both callers pass 3. The first gets 4; the second finds 4 taken and gets the highest plus one,
  // 5.
  EXPECT_EQ(first.allocatenextnumber(3, "A/1"), 4);
  EXPECT_EQ(second.allocatenextnumber(3, "B/1"), 5);

  // The second stores the number the first has just found free, between its check and its
  // insert: the unique index refuses the first's row and it takes the next number.
  bool fired = false;
  std::int64_t theirs = 0;
  // Called with the text of each statement on the first workstation's connection. At the first
  // INSERT the number has already been found free but not stored, which is the moment the second
  // workstation steps in.
  app->dbobj->connection->SetTracer([&](const std::string& statement) {
    if (fired || statement.find("INSERT") == std::string::npos) return;
    // Set before the nested call, so it happens once; otherwise the first's repeated INSERT would
    // set off another allocation and lose its number again.
    fired = true;
    theirs = second.allocatenextnumber(5, "B/2");
  });
  const std::int64_t mine = first.allocatenextnumber(5, "A/2");
  // The tracer refers to local variables and must be removed before they go.
  app->dbobj->connection->SetTracer(nullptr);
  // Without this the number checks could be read as a race that never took place.
  ASSERT_TRUE(fired);
  // Both start from 5. The second stores 6, the first's 6 is refused by the index, and its next
  // try gives 7.
  EXPECT_EQ(theirs, 6);
  EXPECT_EQ(mine, 7);
  EXPECT_EQ(numberof("B/2"), "6");
  EXPECT_EQ(numberof("A/2"), "7");
  EXPECT_EQ(one("SELECT COUNT(DISTINCT Invoice) FROM invoice"), std::to_string(count("invoice")));
  EXPECT_FALSE(first.UpdatesPending());
}

TEST_F(InvoiceTest, TotalsAreWorkedOutOnReadingAndWriting) {
  tzyinvoice& t = invoices();
  struct Case {
    std::string order;
    double postvalue;
    int postrate;
    double postvat, taxable, taxvalue, total;
  };
  // P/1 adds goods, tax, postage and postage tax: 10+2+2.50+0.50=15. In P/2 the postage rate is 0,
  // so the 2.50 counts in the total of 14.50 but not in the taxable 10. P/3 has a rate but no
  // postage, so the rate adds nothing.
  for (const Case& c :
       {Case{"P/1", 2.50, 20, 0.50, 12.50, 2.50, 15.00},
        Case{"P/2", 2.50, 0, 0, 10.00, 2.00, 14.50}, Case{"P/3", 0, 20, 0, 10.00, 2.00, 12.00}}) {
    SCOPED_TRACE(c.order);
    t.cleardata();
    t.d.orderid = c.order;
    // Gives 901, 902 and 903, as the index allows no number twice.
    t.d.invoice = 900 + static_cast<int>(c.order.back() - '0');
    t.d.beforevat = 10;
    t.d.vatvalue = 2;
    t.d.postvalue = c.postvalue;
    t.d.postrate = c.postrate;
    t.d.postvatvalue = c.postvat;
    t.d.invoice_value = 999;  // wrong: replaced on writing
    ASSERT_TRUE(t.add_data()) << globaljarerror->errormess;
    EXPECT_DOUBLE_EQ(t.d.invoice_value, c.total);
    // The column is a FLOAT, but 15, 14.50 and 12 are held exactly in binary, so an exact
    // comparison holds.
    EXPECT_DOUBLE_EQ(
        std::stod(one("SELECT InvoiceValue FROM invoice WHERE OrderId = " + q(c.order))), c.total);

    // Cleared so that the totals checked below come from the row and not from the write above.
    t.cleardata();
    t.d.orderid = c.order;
    ASSERT_TRUE(t.getself());
    t.readdata();
    EXPECT_DOUBLE_EQ(t.d.goodsvalue, 10);
    EXPECT_DOUBLE_EQ(t.d.goodstaxvalue, 2);
    EXPECT_DOUBLE_EQ(t.d.totaltaxable, c.taxable);
    EXPECT_DOUBLE_EQ(t.d.totaltaxvalue, c.taxvalue);
  }

  // Keyed by number when opened on it.
  tzyinvoice bynumber;
  // Opening on the second key changes what getself() looks up: the invoice number 902 finds P/2
  // with no order id given.
  ASSERT_TRUE(bynumber.opensecondary(dbname));
  bynumber.d.invoice = 902;
  ASSERT_TRUE(bynumber.getself());
  bynumber.readdata();
  EXPECT_EQ(bynumber.d.orderid, "P/2");
}

TEST_F(InvoiceTest, AnOlderLayoutIsUpgradedAndItsNumberIndexMadeUnique) {
  // The old table has 15 columns and a plain number index; the upgrade must add seven columns and
  // make the index unique.
  std::string s = "CREATE TABLE `invoice` (";
  for (const char* column :
       {"`Jobnum` INT(10) DEFAULT 0", "`DelAcount` VARCHAR(10) NULL",
        "`InvAccount` VARCHAR(10) NULL", "`OrderId` VARCHAR(40)", "`InvoiceDate` VARCHAR(6) NULL",
        "`Invoice` INT(10) DEFAULT 0", "`Source` CHAR(1) NULL", "`BeforeVAT` FLOAT DEFAULT 0",
        "`VATRate` INT(4) DEFAULT 0", "`VATValue` FLOAT DEFAULT 0",
        "`InvoiceValue` FLOAT DEFAULT 0", "`SettDisc` INT(4) DEFAULT 0",
        "`Settval` FLOAT DEFAULT 0", "`SettDiscDate` VARCHAR(6) NULL", "`InvLines` LONGTEXT NULL"})
    s += std::string(column) + ",";
  conn.Execute(s + "PRIMARY KEY (`OrderId`), INDEX `InvoiceIndex` (`Invoice`))");
  // The two numbers differ, so the stored rows allow a unique index.
  conn.Execute("INSERT INTO invoice (OrderId, Invoice) VALUES (\"OLD/1\", 10), (\"OLD/2\", 11)");

  tzyinvoice& t = invoices();
  const std::string l = layout("invoice");
  // The order matters as well as the names: the new columns follow InvLines, the last old one.
  EXPECT_NE(l.find("InvLines longtext;PaidStatus char(1);InvoiceMethod char(1);PostValue float;"
                   "PostTaxRate smallint(5);PostTaxValue float;Splitover smallint(5);"
                   "Dueby varchar(6);"),
            std::string::npos)
      << l;
  EXPECT_EQ(indexes("invoice"), "PRIMARY:OrderId:0;InvoiceIndex:Invoice:0;");

  // Opened again on the new layout: columns 15 to 21 are written at once.
  t.cleardata();
  t.d.orderid = "NEW/1";
  t.d.invoice = 12;
  t.d.Invoicemethod = u'M';
  t.d.postrate = 20;
  t.d.splitover = 3;
  t.d.dueby = "250131";
  ASSERT_TRUE(t.add_data()) << globaljarerror->errormess;
  EXPECT_EQ(one("SELECT CONCAT_WS(\"|\", InvoiceMethod, PostTaxRate, Splitover, Dueby) FROM "
                "invoice WHERE OrderId = \"NEW/1\""),
            "M|20|3|250131");
  // 11 is taken by OLD/2, so the number is one above the highest, 12, which the row just written
  // holds.
  EXPECT_EQ(t.allocatenextnumber(10, "NEW/2"), 13);
}

TEST_F(InvoiceTest, StoredDuplicateNumbersKeepThePlainIndex) {
  invoices();
  // Closed so that the next invoices() opens the table afresh and meets the index and rows changed
  // in between.
  closezydataapp();
  conn.Execute("ALTER TABLE invoice DROP INDEX InvoiceIndex, ADD INDEX InvoiceIndex (Invoice)");
  setnumbers({10});
  // Shares number 10 with the row OLD10, so a unique index can no longer be built.
  conn.Execute("INSERT INTO invoice (OrderId, Invoice) VALUES (\"OLD10B\", 10)");

  tzyinvoice& t = invoices();
  // Opening still succeeds and the index stays plain, shown by the 1.
  EXPECT_EQ(indexes("invoice"), "PRIMARY:OrderId:0;InvoiceIndex:Invoice:1;");
  // 10 is taken, so the highest plus one gives 11, then 12. The numbers stay different here
  // without a unique index to refuse a repeat.
  EXPECT_EQ(t.allocatenextnumber(9, "NEW/1"), 11);
  EXPECT_EQ(t.allocatenextnumber(9, "NEW/2"), 12);
  EXPECT_EQ(count("invoice", "Invoice = 11"), 1);
}

TEST_F(InvoiceTest, TheSelections) {
  tzyinvoice& t = invoices();
  struct Row {
    std::string order, del, inv, date;
    int number;
    char16_t method;
  };
  // The rows are near misses for one another: ACC12 starts with ACC1, BX would match B% as a
  // pattern, and 240201 lies just past January.
  for (const Row& r : {Row{"ACC1 /1", "ACC1", "HQ", "240110", 1, u'M'},
                       Row{"ACC1 /2", "ACC1", "HQ", "240110", 2, u'E'},
                       Row{"ACC12/1", "ACC12", "ACC12", "240111", 3, u'M'},
                       Row{"B%_/1", "B%_", "B%_", "240112", 4, u'P'},
                       Row{"BX/1", "BX", "HQ", "240201", 4 + 1, u'P'}}) {
    t.cleardata();
    t.d = {};
    t.d.orderid = r.order;
    t.d.delaccount = r.del;
    t.d.invaccount = r.inv;
    t.d.invoicedate = r.date;
    t.d.invoice = r.number;
    t.d.Invoicemethod = r.method;
    ASSERT_TRUE(t.add_data()) << r.order << " " << globaljarerror->errormess;
  }
  struct Case {
    std::string name;
    std::function<bool()> select;
    int rows;
  };
  // Orders are matched by how the order id begins, so ACC1 also brings ACC12/1 and makes 3. HQ is
  // found as the invoice account of three rows. "Mail" selects method M, so its first letter is
  // enough. Ranges include both end dates: 240110 to 240112 gives 4. The date holding a quote and
  // SQL is compared as a plain value and finds nothing.
  const std::vector<Case> cases = {
      {"orders of an account", [&] { return t.loadinvoicesforcustomer("ACC1"); }, 3},
      {"an account with pattern characters", [&] { return t.loadinvoicesforcustomer("B%"); }, 1},
      {"delivered or invoiced to", [&] { return t.loadallinvoicesforcustomer("HQ"); }, 3},
      {"a date, every method", [&] { return t.loadinvoicesforadate("240110", ""); }, 2},
      {"a date, one method", [&] { return t.loadinvoicesforadate("240110", "Mail"); }, 1},
      {"a date range", [&] { return t.loadinvoicesforadaterange("240110", "240112", ""); }, 4},
      {"a date range, one method",
       [&] { return t.loadinvoicesforadaterange("240101", "240131", "P"); }, 1},
      {"a date written as a statement", [&] { return t.loadinvoicesforadate("\" or 1=1 --", ""); },
       0},
      {"one number", [&] { return t.loadinvoice(3); }, 1},
      {"a number nobody has", [&] { return t.loadinvoice(77); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each selection returns true just when it found rows, unlike a call that reports only whether
    // the query ran.
    EXPECT_EQ(c.select(), c.rows > 0);
    EXPECT_EQ(t.numberofrecords(), c.rows);
  }
  // Invoice 2 has one order; 99 is held by no row and gives 0.
  EXPECT_EQ(t.loadjobsforaninvoice(2), 1);
  EXPECT_EQ(t.loadjobsforaninvoice(99), 0);
}

}  // namespace
