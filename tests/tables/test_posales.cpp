// Sales links, deliveries and purchase invoices on the real server: keys, prefix reads, the
// bound IN list, the nearest-row delivery search, the upgrades of older layouts (an invoice
// table without its key, with two invoices whose code and reference run together alike).
#include <gtest/gtest.h>

#include <algorithm>

#include "tables/zyposales.h"
#include "tests/tables/apptablestest.h"

namespace {

// Creates or upgrades the sales link, delivery and purchase invoice tables and checks the keys and
// finds built on them. Most table tests go through made, which runs a class's create method and
// then opens the table, so an old layout set up beforehand is upgraded on the way. The record
// forms are tested without a server. The last two tests reach the same tables, and a purchase
// order object supplied by a maker function, through the data application object, where opening,
// reuse and closing matter.
class POSalesTest : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    db = makedatabase();
  }
  void TearDown() override {
    // The table objects go before the base class takes down what they were opened on.
    sales.reset();
    del.reset();
    inv.reset();
    lines.reset();
    apptablestest::AppTablesTest::TearDown();
  }
  // The create method is passed as a member pointer so that one helper serves all four classes. A
  // second call with the same pointer replaces the object and runs create on the table that is
  // already there.
  template <class T>
  T& made(std::unique_ptr<T>& p, bool (T::*create)(tMysqlJardatabase&)) {
    p = std::make_unique<T>();
    EXPECT_TRUE(((*p).*create)(*db));
    EXPECT_TRUE(p->openprimary(dbname)) << globaljarerror->errormess;
    return *p;
  }
  // Needs del to have been made. cleardata keeps values of the previous delivery out of this one.
  void adddelivery(const std::string& delref, const std::string& line, const std::string& po) {
    del->cleardata();
    del->d.delref = delref;
    del->d.dellineno = line;
    del->d.Ponum = po;
    del->d.delivered = 2;
    ASSERT_TRUE(del->adddata()) << delref << "/" << line;
  }
  static StringList list(std::initializer_list<const char*> items) {
    StringList l;
    for (const char* x : items) l.Add(x);
    return l;
  }
  std::unique_ptr<tzyposales> sales;
  std::unique_ptr<tzypodelivery> del;
  std::unique_ptr<tzypurchaseinvoice> inv;
  std::unique_ptr<tzypurchaseinvoicelines> lines;
};

TEST_F(POSalesTest, SalesLinksKeyedByJobAndLine) {
  made(sales, &tzyposales::createposalestable);
  EXPECT_EQ(columncount("po_sales"), 8);
  for (const char* line : {"1", "2"}) {
    sales->cleardata();
    sales->d.jobnum = "12345";
    sales->d.lineno = line;
    sales->d.qtyordered = "5";
    ASSERT_TRUE(sales->adddata());
  }
  // 123450 begins with the digits of 12345. The key pads the job to 10 digits and the line to 4,
  // so reading job 12345 gives two rows and not three.
  sales->cleardata();
  sales->d.jobnum = "123450";
  sales->d.lineno = "1";
  ASSERT_TRUE(sales->adddata());
  EXPECT_EQ(one("SELECT MIN(`Primary`) FROM po_sales"), "00000123450001");
  EXPECT_EQ(sales->GetRowsforajob("12345"), 2);
  // The percent sign must be matched as a character; as a wildcard it would return all three rows.
  EXPECT_EQ(sales->GetRowsforajob("1%"), 0);
  // The read before this selected nothing, so the rows are loaded again before getself looks for
  // one.
  ASSERT_TRUE(sales->loadall());
  sales->cleardata();
  sales->d.jobnum = "12345";
  sales->d.lineno = "2";
  ASSERT_TRUE(sales->getself());
  sales->readdata();
  // The quantity is kept as text and changed by the signed amount: "5" with -3 becomes "2".
  sales->d.updateqty(-3);
  ASSERT_TRUE(sales->updatedata());
  EXPECT_EQ(one("SELECT QtyOrdered FROM po_sales WHERE `Primary`='00000123450002'"), "2");
  posalesdefn r;
  // An empty quantity counts as 0, and the result may go below zero.
  r.updateqty(-3);
  EXPECT_EQ(r.qtyordered, "-3");
}

TEST_F(POSalesTest, DeliveriesFoundByNumberAndPurchaseOrder) {
  // A delivery table of 20 columns without GLCode; the create method has to add that column behind
  // OPCcode and leave the rest.
  conn.Execute(
      "CREATE TABLE po_delivery (`Primary` VARCHAR(14) NOT NULL, `Delnum` VARCHAR(10), "
      "`DelLineno` VARCHAR(4), `PONum` VARCHAR(10), `POLineno` VARCHAR(4), `Product` "
      "VARCHAR(30), `Delivered` INT(5) DEFAULT 0, `SalesNum` VARCHAR(10), `DelDate` VARCHAR(10), "
      "`Suppliercode` VARCHAR(12), `Applied` CHAR(1), `POcost` FLOAT DEFAULT 0, `Suppliercost` "
      "FLOAT DEFAULT 0, `Supplementary` INT(5) DEFAULT 0, `Damaged` INT(5) DEFAULT 0, "
      "`DeliveryRef` VARCHAR(40), `NewSO` VARCHAR(10), `Comment` VARCHAR(120), `SupplierRef` "
      "VARCHAR(40), `OPCcode` VARCHAR(30), PRIMARY KEY (`Primary`))");
  made(del, &tzypodelivery::createpodeliverytable);
  EXPECT_EQ(columncount("po_delivery"), 21);
  EXPECT_NE(layout("po_delivery").find("OPCcode varchar(30);GLCode varchar(12);"),
            std::string::npos);
  adddelivery("77", "1", "1001");
  adddelivery("77", "2", "1002");
  // The quote in the order number would break a list of values pasted into the statement.
  adddelivery("79", "1", "1\"003");
  ASSERT_TRUE(del->refresh());
  EXPECT_TRUE(del->delrefexists("77"));
  EXPECT_FALSE(del->delrefexists("78"));  // the nearest row is delivery 79
  // 80 lies past the last delivery, so there is no nearest row to compare with.
  EXPECT_FALSE(del->delrefexists("80"));
  EXPECT_EQ(del->readdelivery("77"), 2);
  // The blank entry is passed over, and each of the two order numbers has one delivery line.
  EXPECT_EQ(del->readPOs(list({"1001", "", "1\"003"})), 2);
  // With the blanks dropped nothing is left to ask for, and an empty IN list is not valid SQL, so
  // the answer has to be 0 without one.
  EXPECT_EQ(del->readPOs(list({"", ""})), 0);
  EXPECT_EQ(del->readPOs(StringList()), 0);
  ASSERT_TRUE(del->loadall());
  del->MakeAggregates();
  del->SetAggregates(true);
  // The extremes are taken over the delivery numbers of the loaded rows, hence the loadall after
  // the empty reads.
  EXPECT_EQ(del->maxvalue(), 79);
  EXPECT_EQ(del->minvalue(), 77);
  del->d.dellineno = "2";
  EXPECT_TRUE(del->finddelnum(77));
  EXPECT_TRUE(del->xfinddelref("77"));
}

TEST(POSalesLines, DeliveryAndInvoiceForms) {
  podeliverydefn d;
  d.delref = "77";
  d.dellineno = "1";
  d.invencode = "L-A:B";
  d.delivered = 4;
  d.AppliedCode = u'Y';
  d.POCost = 1.5;
  d.Supplementary = 2;
  d.Damaged = 1;
  d.OPCcode = "OPC1";
  d.GLcode = "GL9";
  const std::string line = d.encode();
  // Fields are separated by colons, so the product code with a colon is quoted. Supplementary is
  // written twice, on both sides of Damaged, which gives 2:1:2. GLcode is not part of the line.
  EXPECT_EQ(line, "77:1:::\"L-A:B\":4::::Y:1.50:0.00:2:1:2:::::OPC1");
  podeliverydefn back;
  back.GLcode = "KEEP";
  back.decode(line);
  EXPECT_EQ(back.encode(), line);
  // As the line carries no GLcode, decoding leaves the value already in the record alone.
  EXPECT_EQ(back.GLcode, "KEEP");
  EXPECT_EQ(back.invencode, "L-A:B");
  back.decode("1:1:::::::::::5:0:6");
  EXPECT_EQ(back.Supplementary, 6);  // the second copy wins
  EXPECT_EQ(d.makeprimary(), "00000000770001");

  purchaseinvoicedefn p;
  p.suppliercode = "AB";
  p.supplierref = "C1";
  p.totdue = 10;
  p.invstatus = u'O';
  EXPECT_EQ(p.encode(), "AB:C1::0.00:0.00:10.00:O");
  // The supplier is padded with blanks to 12 characters before the reference. The call also fills
  // p.combined, which the comparison below uses.
  EXPECT_EQ(p.makecombined(), "AB          C1");
  purchaseinvoicedefn q;
  q.suppliercode = "ABC";
  q.supplierref = "1";
  EXPECT_NE(q.makecombined(), p.combined);

  posalesdefn s;
  s.decode("12345:2:L-X:5:1:1001:A");
  EXPECT_EQ(s.makeprimary(), "00000123450002");
  EXPECT_EQ(s.encode(), "12345:2:L-X:5:1:1001:A");

  purchaseinvoicelinesdefn l;
  l.suppliercode = "abc";
  l.supplierref = "inv1";
  l.Delref = "77";
  l.Delline = "1";
  EXPECT_EQ(l.makeprimary(), "ABC         INV1                00000000770001");
  EXPECT_EQ(l.makeprimary().size(), 46u);
}

TEST_F(POSalesTest, NewInvoiceTablesComplete) {
  made(inv, &tzypurchaseinvoice::createpoinvoicetable);
  EXPECT_EQ(columncount("purchase_invoice"), 10);
  const std::string l = layout("purchase_invoice");
  inv->close();
  // Running create on a complete table must change nothing, since it also runs on tables that
  // already exist.
  made(inv, &tzypurchaseinvoice::createpoinvoicetable);
  EXPECT_EQ(layout("purchase_invoice"), l);
  for (const auto& [code, ref] : {std::pair{"AB", "C1"}, std::pair{"ABC", "1"}}) {
    inv->cleardata();
    inv->d.suppliercode = code;
    inv->d.supplierref = ref;
    inv->d.totdue = 5;
    ASSERT_TRUE(inv->adddata()) << code;
  }
  EXPECT_EQ(count("purchase_invoice"), 2);
  inv->cleardata();
  inv->d.suppliercode = "AB";
  inv->d.supplierref = "C1";
  EXPECT_FALSE(inv->adddata());  // the same invoice twice
  EXPECT_TRUE(inv->readinvoice("ABC", "1"));
  // The reference has to match as a whole: C is only the beginning of C1.
  EXPECT_FALSE(inv->readinvoice("AB", "C"));

  made(lines, &tzypurchaseinvoicelines::createpoinvoicelinestable);
  EXPECT_EQ(columncount("purchase_invoice_lines"), 9);
  lines->cleardata();
  lines->d.suppliercode = "AB";
  lines->d.supplierref = "C1";
  lines->d.Delref = "77";
  lines->d.Delline = "1";
  lines->d.InvQty = 3;
  ASSERT_TRUE(lines->adddata());
  EXPECT_EQ(one("SELECT InvQty FROM purchase_invoice_lines"), "3");
  EXPECT_TRUE(lines->readinvoice("AB", "C1"));
  EXPECT_FALSE(lines->readinvoice("ABC", "1"));
  EXPECT_TRUE(lines->readinvoicebydelivery("77"));
  lines->readdata();
  EXPECT_EQ(lines->d.InvQty, 3);
}

TEST_F(POSalesTest, OldInvoiceTableGainsItsKey) {
  conn.Execute(
      "CREATE TABLE purchase_invoice (`Supplier` VARCHAR(12) NOT NULL, `Reference` VARCHAR(20), "
      "`InvDate` VARCHAR(6), `TotGoods` FLOAT DEFAULT 0, `TotTax` FLOAT DEFAULT 0, `TotDue` FLOAT "
      "DEFAULT 0, `Status` CHAR(1), INDEX (`Supplier`), INDEX `Reference` (`Reference`))");
  // Both would be "ABC1" run together.
  conn.Execute("INSERT INTO purchase_invoice (Supplier, Reference, TotDue) VALUES "
               "('AB', 'C1', 1), ('ABC', '1', 2)");
  conn.Execute(
      "CREATE TABLE purchase_invoice_lines (`Combined` VARCHAR(46) NOT NULL, `Supplier` "
      "VARCHAR(12), `Reference` VARCHAR(20), `Delnum` VARCHAR(10), `Delline` VARCHAR(4), "
      "`InvQty` FLOAT DEFAULT 0, `InvCost` FLOAT DEFAULT 0, `InvDue` FLOAT DEFAULT 0, "
      "PRIMARY KEY (`Combined`))");
  // The two old rows need a Combined value before that column can become the primary key, and the
  // values must differ, which the padding of the supplier ensures.
  made(inv, &tzypurchaseinvoice::createpoinvoicetable);
  EXPECT_EQ(columncount("purchase_invoice"), 10);
  EXPECT_EQ(count("purchase_invoice", "Combined IS NOT NULL"), 2);
  EXPECT_NE(indexes("purchase_invoice").find("PRIMARY:Combined"), std::string::npos);
  ASSERT_TRUE(inv->readinvoice("AB", "C1"));
  inv->readdata();
  // The totals 1 and 2 tell the rows apart, so a read that mixed up the two invoices would show
  // here.
  EXPECT_DOUBLE_EQ(inv->d.totdue, 1);
  ASSERT_TRUE(inv->readinvoice("ABC", "1"));
  inv->readdata();
  EXPECT_DOUBLE_EQ(inv->d.totdue, 2);
  made(lines, &tzypurchaseinvoicelines::createpoinvoicelinestable);
  EXPECT_NE(layout("purchase_invoice_lines").find("InvDue float;InvTax float"), std::string::npos);
}

TEST_F(POSalesTest, RowsOfTheOldKeyFormKeepIt) {
  made(inv, &tzypurchaseinvoice::createpoinvoicetable);
  // This row's key is the supplier and reference run together without padding, so a search by the
  // padded key alone would miss it.
  conn.Execute("INSERT INTO purchase_invoice (Supplier, Reference, TotDue, Combined) VALUES "
               "('XY', 'R9', 4, 'XYR9')");
  ASSERT_TRUE(inv->refresh());
  ASSERT_TRUE(inv->readinvoice("XY", "R9"));
  inv->readdata();
  EXPECT_EQ(inv->d.combined, "XYR9");
  inv->cleardata();
  inv->d.suppliercode = "XY";
  inv->d.supplierref = "R9";
  ASSERT_TRUE(inv->getself());
  inv->readdata();
  inv->d.totdue = 6;
  // The update has to go by the key read from the row. A newly built padded key would miss the row
  // or change its key, and the check below expects XYR9 with the new total.
  ASSERT_TRUE(inv->updatedata());
  EXPECT_EQ(one("SELECT CONCAT(Combined,'=',TotDue) FROM purchase_invoice"), "XYR9=6");
}

class POGroupTest : public apptablestest::AppTablesTest {
 protected:
  void TearDown() override {
    // The maker outlives a single test and may hold references to that test's local variables, so
    // it is removed each time.
    setpoobjectmaker(nullptr);
    apptablestest::AppTablesTest::TearDown();
  }
};

TEST_F(POGroupTest, PurchasingTablesOpenThroughTheDataApplicationObject) {
  zydataapp& a = openapp();
  EXPECT_TRUE(a.CheckPOSalesOpen("ann"));
  EXPECT_TRUE(a.CheckPODeliveryOpen("ann"));
  EXPECT_TRUE(a.CheckPurchaseInvoiceOpen("ann"));
  for (tmysqljartable* t : std::initializer_list<tmysqljartable*>{
           getposalesobj(), getpodeliveryobj(), getpurchaseinvoiceobj(),
           getpurchaseinvoicelinesobj()}) {
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->TableOpen) << t->tablename;
    EXPECT_FALSE(t->refreshonfind) << t->tablename;
    EXPECT_TRUE(t->discarderrors) << t->tablename;
  }
  EXPECT_EQ(columncount("po_sales"), 8);
  EXPECT_EQ(columncount("po_delivery"), 21);
  EXPECT_EQ(columncount("purchase_invoice"), 10);
  EXPECT_EQ(columncount("purchase_invoice_lines"), 9);
  a.ClosePurchaseInvoice();
  EXPECT_FALSE(a.PurchaseInvoiceopened);
  // Closing the invoice group also drops the lines object, and the getter then gives null.
  EXPECT_EQ(getpurchaseinvoicelinesobj(), nullptr);
  EXPECT_TRUE(a.CheckPurchaseInvoiceOpen("ann"));
  for (const std::string& l : a.Openlog)
    EXPECT_EQ(l.find("not available"), std::string::npos) << l;
  closezydataapp();
}

// Stands in for the purchase order object and opens only for ann. The counters are references to
// variables of the test, so they can still be read after the object is destroyed.
struct FakePO : zypoobject {
  explicit FakePO(int& o, int& c) : opens(o), closes(c) {}
  void OpenPO(const std::string& userid) override {
    ++opens;
    opened = userid == "ann";
  }
  void ClosePO() override { ++closes; }
  bool poopened() const override { return opened; }
  int& opens;
  int& closes;
  bool opened = false;
};

TEST_F(POGroupTest, PurchaseOrderObjectMadeThroughTheMaker) {
  zydataapp& a = openapp();
  EXPECT_FALSE(a.CheckPOOpen("ann"));
  EXPECT_FALSE(a.CheckPOOpen("ann"));
  // Two failed checks without a maker leave one message in the log, not two.
  EXPECT_EQ(std::count(a.Openlog.begin(), a.Openlog.end(), "Purchase-order object is not installed"),
            1);
  int opens = 0, closes = 0, made = 0;
  setpoobjectmaker([&]() -> std::unique_ptr<zypoobject> {
    ++made;
    return std::make_unique<FakePO>(opens, closes);
  });
  EXPECT_FALSE(a.CheckPOOpen("bob"));  // the object did not open
  // The object made for bob is kept although it did not open, and is asked again for ann. The
  // third check finds it open and does not call it, so there are two opens and one object.
  EXPECT_TRUE(a.CheckPOOpen("ann"));
  EXPECT_TRUE(a.CheckPOOpen("ann"));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(opens, 2);
  a.ClosePOtables();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(a.poopened);
  EXPECT_EQ(a.POObj, nullptr);
  // Closing destroyed the object, so opening again has to go through the maker a second time.
  a.OpenPOtables("ann");
  EXPECT_EQ(made, 2);
  EXPECT_TRUE(a.poopened);
  // Closing the application also closes the open purchase order object, which brings closes to 2.
  // It has to happen before the counters go out of scope.
  closezydataapp();
  EXPECT_EQ(closes, 2);
}

}  // namespace
