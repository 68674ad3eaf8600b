// The sales table on the real server: creation, the widening of an old `Product`, lines of a
// job, and the record's text form.
#include <gtest/gtest.h>

#include "tables/zydataapp.h"
#include "tables/zysales.h"
#include "tests/tables/tablestest.h"

namespace {

// Drives the sales table class through creation, upgrade, selection and buffered writing, and
// checks the results with direct SQL. The fixture's tracer copies each statement that goes through
// db's connection into one shared list, so a test can also prove that something was not sent. A
// test opens the table, adds lines through the record and reads the current selection back as
// text. The list is cleared just before the step under test, because setting up also sends
// statements.
class SalesTest : public tablestest::TablesTest {
 protected:
  void SetUp() override {
    tablestest::TablesTest::SetUp();
    db->connection->SetTracer([this](const std::string& s) { sent.push_back(s); });
  }
  // The table object goes while its connection still exists. The tracer is removed next, because
  // it writes into a member of this fixture. The last test resets db itself, hence the check.
  void TearDown() override {
    sales.reset();
    if (db) db->connection->SetTracer(nullptr);
    tablestest::TablesTest::TearDown();
  }
  // Creates the table just when it is missing, so a test may call this on an existing one. The
  // column number picks the order: 0 gives Job, 2 gives Product.
  tzysales& open(int column = 0) {
    sales = std::make_unique<tzysales>();
    if (!sales->TableExists(*db, "sales")) {
      EXPECT_TRUE(sales->createsalestable(*db));
    }
    EXPECT_TRUE(sales->opencolumn(dbname, column)) << globaljarerror->errormess;
    return *sales;
  }
  // Clearing first keeps values of the previous line out of this one. A failed ASSERT leaves only
  // this helper; the calling test runs on.
  void addline(const std::string& job, const std::string& product, int qty) {
    sales->cleardata();
    sales->d.jobno = job;
    sales->d.customer = "C1";
    sales->d.product = product;
    sales->d.qty = qty;
    sales->d.nett = 12.5;
    sales->d.ordertype = u'R';
    ASSERT_TRUE(sales->adddata()) << globaljarerror->errormess;
  }
  std::vector<std::string> products() {
    std::vector<std::string> out;
    sales->WhileNotEOF([&] {
      // Without this step d would keep the same record for each row of the loop.
      sales->mapfields();
      out.push_back(sales->d.jobno + ":" + sales->d.product);
    });
    return out;
  }

  std::unique_ptr<tzysales> sales;
  std::vector<std::string> sent;
};

TEST_F(SalesTest, CreatedWithThreeIndexesAndNoKey) {
  open();
  EXPECT_EQ(one("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                "DATABASE() AND TABLE_NAME = 'sales' AND COLUMN_NAME = 'Product'"),
            "char(32)");
  // STATISTICS has one row for each indexed column, hence DISTINCT. A primary key would show up as
  // PRIMARY in this list, so the exact text also proves there is none.
  EXPECT_EQ(one("SELECT GROUP_CONCAT(DISTINCT INDEX_NAME ORDER BY INDEX_NAME) FROM "
                "information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
                "TABLE_NAME = 'sales'"),
            "Index 1,Index 2,Index 3");
  sent.clear();
  tzysales again;
  EXPECT_TRUE(again.createsalestable(*db));
  // rfind with position 0 matches only at the start, so this fails just for statements that begin
  // with CREATE.
  for (const std::string& statement : sent) EXPECT_NE(statement.rfind("CREATE", 0), 0u);
}

TEST_F(SalesTest, LinesOfAJob) {
  open();
  addline("12", "SV", 2);
  addline("12", "SV", 1);  // a second line of the same job and product
  addline("12", "AR", 2);
  addline("123", "PR", 1);
  tzysales& s = *sales;
  EXPECT_EQ(s.cds->IndexFieldNames(), "Job");

  struct Case {
    std::string job;
    bool ran;
    std::vector<std::string> lines;
  };
  // The job must be a whole number once outer blanks are dropped. "12" must not pick up job 123,
  // "1" runs but finds nothing, and a refused text returns false with no rows.
  for (const Case& k : {Case{"12", true, {"12:SV", "12:SV", "12:AR"}}, Case{"123", true, {"123:PR"}},
                        Case{" 12 ", true, {"12:SV", "12:SV", "12:AR"}}, Case{"1", true, {}},
                        Case{"12 or 1=1", false, {}}, Case{"12abc", false, {}},
                        Case{"", false, {}}}) {
    SCOPED_TRACE(k.job);
    s.repeatlastsql = true;
    EXPECT_EQ(s.loadjobdata(k.job), k.ran);
    EXPECT_EQ(products(), k.lines);
  }

  s.loadall();
  // Only the job number is given for the search. The last row mapped above was 12:AR, so PR has to
  // come from the row found.
  s.d.jobno = "123";
  ASSERT_TRUE(s.getself());
  s.readdata();
  EXPECT_EQ(s.d.product, "PR");
  EXPECT_EQ(s.d.ordertype, u'R');
  EXPECT_EQ(s.d.nett, 12.5);
}

TEST_F(SalesTest, ANarrowProductIsWidenedAndTheTableReopenedWithEveryRow) {
  conn.Execute("CREATE TABLE sales (Job INT(10) NOT NULL, Customer CHAR(10) NULL, Product CHAR(20) "
               "NULL, Entered INT(10) NULL, Sent INT(10) NULL, Qty INT(10) NULL, List FLOAT NULL, "
               "Nett FLOAT NULL, Cost FLOAT NULL, Ordertype CHAR(1) NULL, Target SMALLINT(10) NULL, "
               "Source CHAR(3) NULL, INDEX `Index 1` (Job))");
  conn.Execute("INSERT INTO sales (Job, Product) VALUES (1, 'A'), (2, 'B'), (3, 'C')");
  sales = std::make_unique<tzysales>();
  // Three rows are stored, so a count of 3 below shows that this limit does not cut the reopened
  // table.
  sales->limitcount = 2;
  ASSERT_TRUE(sales->opencolumn(dbname, 0));
  EXPECT_EQ(one("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                "DATABASE() AND TABLE_NAME = 'sales' AND COLUMN_NAME = 'Product'"),
            "varchar(32)");
  EXPECT_EQ(sales->numberofrecords(), 3);
  // Fields count from 0, so this is Product; the size shows that the dataset knows the new width
  // too.
  EXPECT_EQ(sales->cds->Field(2).Size, 32);

  sales->cleardata();
  sales->d.jobno = "4";
  // Exactly fills the new width and would not fit the old 20 characters.
  sales->d.product = std::string(32, 'P');
  ASSERT_TRUE(sales->adddata());
  EXPECT_EQ(one("SELECT Product FROM sales WHERE Job = 4"), std::string(32, 'P'));

  sent.clear();
  tzysales other;
  ASSERT_TRUE(other.opencolumn(dbname, 2));
  for (const std::string& s : sent) EXPECT_NE(s.rfind("ALTER", 0), 0u) << s;
  EXPECT_EQ(other.cds->IndexFieldNames(), "Product");
}

TEST(SalesRecord, TextForm) {
  salesdefn s;
  s.clear();
  EXPECT_EQ(s.ordertype, u' ');
  EXPECT_EQ(s.Target, -1);
  s.jobno = "12";
  s.customer = "C1";
  s.product = "SV";
  s.entered = 250101;
  s.sent = 250103;
  s.qty = 2;
  s.list = 20;
  s.nett = 12.5;
  s.cost = 4.25;
  s.ordertype = u'R';
  s.Target = 3;
  s.Source = "WEB";
  const std::string line = s.encodesalesdata();
  EXPECT_EQ(line, "12,C1,SV,250101,250103,2,20.00,12.50,4.25,R,3,WEB");
  salesdefn back;
  back.decodesalesdata(line);
  EXPECT_EQ(back.encodesalesdata(), line);
  // Adding the same line to itself doubles the amounts: 2 + 2 = 4, 12.5 + 12.5 = 25, 4.25 + 4.25 =
  // 8.5. The product stays as it is.
  EXPECT_TRUE(back.addsalesdata(line));
  EXPECT_EQ(back.qty, 4);
  EXPECT_EQ(back.nett, 25);
  EXPECT_EQ(back.cost, 8.5);
  EXPECT_EQ(back.product, "SV");
}

TEST_F(SalesTest, TheDataApplicationObjectClosesASalesObject) {
  db.reset();
  writeconfig(layer->datafolder, labconfig());
  ASSERT_TRUE(openzydataapp());
  EXPECT_EQ(globalzydataapp->salesobj, nullptr);  // never opened at start-up
  globalzydataapp->salesobj = std::make_unique<tzysales>();
  ASSERT_TRUE(globalzydataapp->salesobj->createsalestable(*globalzydataapp->dbobj));
  ASSERT_TRUE(globalzydataapp->salesobj->opencolumn(getzydatabasename(), 0));
  // One added row stays below this threshold and waits in memory, which is why the count is still
  // 0 before closing.
  globalzydataapp->salesobj->flushcount = 10;
  globalzydataapp->salesobj->d.jobno = "9";
  ASSERT_TRUE(globalzydataapp->salesobj->adddata());
  EXPECT_EQ(count("sales"), 0);
  closezydataapp();
  EXPECT_EQ(count("sales"), 1);  // written when the object was closed
}

}  // namespace
