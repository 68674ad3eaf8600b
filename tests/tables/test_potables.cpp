// The purchase-order tables on the real server: creation and the upgrade of older layouts,
// the padded keys, the first expected date, the enciphered supplier password (and a row whose
// password does not decipher), the supplier FTP section and the line forms with ":" inside
// values.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "base/qzrcipher.h"
#include "platform/inifile.h"
#include "tables/zypo.h"
#include "tests/tables/apptablestest.h"

namespace {

// Fixture for the purchase-order tables. Each open helper makes a new table object, has it create
// its table if need be, opens it on the primary key and keeps it in a member, so calling a helper
// again inside one test is a reopening by a new object.
class POTablesTest : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    db = makedatabase();
  }
  void TearDown() override {
    // Members of a derived fixture otherwise live until the fixture is destroyed, which is after
    // the base TearDown; the resets end the table objects first.
    h.reset();
    i.reset();
    s.reset();
    apptablestest::AppTablesTest::TearDown();
  }
  // The object made by an earlier call is destroyed here, so a reference returned by that call
  // must not be used again.
  tzypoheader& openheader() {
    h = std::make_unique<tzypoheader>();
    EXPECT_TRUE(h->createpoheadertable(*db));
    h->openprimary(dbname);
    EXPECT_TRUE(h->TableOpen) << globaljarerror->errormess;
    return *h;
  }
  tzypoitem& openitem() {
    i = std::make_unique<tzypoitem>();
    EXPECT_TRUE(i->createpoitemtable(*db));
    EXPECT_TRUE(i->openprimary(dbname)) << globaljarerror->errormess;
    return *i;
  }
  tzyposupplier& opensupplier() {
    s = std::make_unique<tzyposupplier>();
    EXPECT_TRUE(s->createposuppliertable(*db));
    EXPECT_TRUE(s->openprimary(dbname)) << globaljarerror->errormess;
    return *s;
  }
  // Needs openheader() first, because h is dereferenced. A failed ASSERT_TRUE leaves only this
  // helper; the calling test carries on.
  void addheader(const std::string& ponum, char16_t status) {
    h->cleardata();
    h->d.ponum = ponum;
    h->d.postatus = status;
    h->d.posupplier = "SUP";
    ASSERT_TRUE(h->adddata()) << ponum;
  }
  std::unique_ptr<tzypoheader> h;
  std::unique_ptr<tzypoitem> i;
  std::unique_ptr<tzyposupplier> s;
};

TEST_F(POTablesTest, HeaderCreatedSmallAndUpgradedOnce) {
  tzypoheader made;
  ASSERT_TRUE(made.createpoheadertable(*db));
  // Creation makes four columns and opening brings them to thirteen, so the upgrade belongs to the
  // open and not to the create call.
  EXPECT_EQ(columncount("po_header"), 4);
  openheader();
  EXPECT_EQ(columncount("po_header"), 13);
  // Kept whole, so that a second open which altered anything again would show up as a different
  // text.
  const std::string l = layout("po_header");
  EXPECT_NE(l.find("Approveddate varchar(6);"), std::string::npos) << l;
  h->close();
  openheader();
  EXPECT_EQ(layout("po_header"), l);
}

TEST_F(POTablesTest, HeaderKeysCountsAndAggregates) {
  openheader();
  addheader("1001", u'A');
  addheader("1002", u'B');
  addheader("1003", u'X');
  // Added last but expected first: as unpadded text "998" would sort after "1003", while twelve
  // digits with leading zeros sort in number order.
  addheader("998", u'T');
  EXPECT_EQ(one("SELECT PONum FROM po_header WHERE POSupplier='SUP' ORDER BY PONum LIMIT 1"),
            "000000000998");
  h->cleardata();
  ASSERT_TRUE(h->readpoheader(1001));
  EXPECT_EQ(h->d.ponum, "000000001001");
  EXPECT_EQ(h->d.postatus, u'A');
  EXPECT_FALSE(h->readpoheader(5));
  // The four rows differ only in number and status, and one of them does not count as current.
  EXPECT_EQ(h->loadcurrentpos(), 3);
  ASSERT_TRUE(h->loadall());
  EXPECT_EQ(h->maxvalue(), 1003);
  EXPECT_EQ(h->minvalue(), 998);
  // Blanks around the number are trimmed and zeros fill it to twelve digits. A number of thirteen
  // digits is already too long to pad and is returned uncut.
  EXPECT_EQ(tzypoheader::makeponum(" 42 "), "000000000042");
  EXPECT_EQ(tzypoheader::makeponum("1234567890123"), "1234567890123");
}

TEST_F(POTablesTest, ItemOldLayoutUpgradedAndKeyed) {
  // Fifteen columns, without ExpectDate and OrigExpectDate. Opening has to add seven to reach the
  // 22 checked below, and must keep the row inserted here.
  conn.Execute(
      "CREATE TABLE po_item (`Key1` CHAR(16), `PONum` CHAR(12) NULL, `Lineno` INTEGER(5) NULL, "
      "`ItemOPC` VARCHAR(20) NULL, `ItemProdcode` VARCHAR(40) NULL, `ItemDescrip` VARCHAR(60) "
      "NULL, `ItemQtyOrdered` INTEGER NULL, `ItemQtyDelivered` INTEGER NULL, "
      "`ItemDeliveryReference` VARCHAR(30) NULL, `ItemDeliveryDate` CHAR(12) NULL, `ItemStatus` "
      "CHAR(1) NULL, `ItemLineReference` VARCHAR(30) NULL, `InventoryUpdate` CHAR(1) NULL, "
      "`SubLineRefer` VARCHAR(3) NULL, `ItemComment` VARCHAR(255) NULL, PRIMARY KEY (`Key1`))");
  // The key is the order number in twelve digits followed by the line in four: 700 and 1 give
  // 000000000700 and 0001.
  conn.Execute("INSERT INTO po_item (Key1, PONum, Lineno, ItemProdcode) VALUES "
               "('0000000007000001', '000000000700', 1, 'L-OLD')");
  openitem();
  EXPECT_EQ(columncount("po_item"), 22);
  i->cleardata();
  i->d.ponum = 700;
  i->d.lineno = 1;
  ASSERT_TRUE(i->getself());
  i->readdata();
  EXPECT_TRUE(i->d.item_updateinventory);  // NULL reads as True
  EXPECT_EQ(i->d.item_prodcode, "L-OLD");

  i->cleardata();
  i->d.ponum = 1001;
  i->d.lineno = 3;
  i->d.item_prodcode = "L-ABC";
  i->d.ExpectDate = "260110";
  i->d.item_cost = 12.5;
  ASSERT_TRUE(i->adddata());
  // The test never sets OrigExpectDate; adding the row copies it from ExpectDate. The flag left by
  // cleardata is stored as "0".
  EXPECT_EQ(one("SELECT CONCAT(Key1,'|',PONum,'|',OrigExpectDate,'|',InventoryUpdate) FROM "
                "po_item WHERE ItemProdcode='L-ABC'"),
            "0000000010010003|000000001001|260110|0");
  ASSERT_TRUE(i->getself());
  i->readdata();
  // Only the expected date moves on an update. The first date, 260110, has to survive it.
  i->d.ExpectDate = "260120";
  ASSERT_TRUE(i->updatedata());
  EXPECT_EQ(one("SELECT CONCAT(ExpectDate,'|',OrigExpectDate) FROM po_item WHERE "
                "ItemProdcode='L-ABC'"),
            "260120|260110");
  // An empty flag must read as true, just as the NULL of the old row did.
  conn.Execute("UPDATE po_item SET InventoryUpdate='' WHERE ItemProdcode='L-ABC'");
  ASSERT_TRUE(i->getpoitems(1001));
  i->readdata();
  EXPECT_TRUE(i->d.item_updateinventory);
  EXPECT_EQ(i->d.keyval, "0000000010010003");
  EXPECT_DOUBLE_EQ(i->d.item_cost, 12.5);
  EXPECT_TRUE(i->getpoitem(1001, "L-ABC"));
  // "L-AB" is the beginning of a product on the order, so a search by prefix would wrongly find
  // it.
  EXPECT_FALSE(i->getpoitem(1001, "L-AB"));
  EXPECT_FALSE(i->getpoitems(1002));
}

TEST_F(POTablesTest, SupplierShortLayoutPasswordAndFlags) {
  tzyposupplier made;
  ASSERT_TRUE(made.createposuppliertable(*db));
  // Makes a layout that is one column short, which the next open has to complete.
  conn.Execute("ALTER TABLE po_supplier DROP COLUMN POCreatefromSO");
  EXPECT_EQ(columncount("po_supplier"), 26);
  opensupplier();
  EXPECT_EQ(columncount("po_supplier"), 27);
  s->cleardata();
  s->d.posupp_code = "ABC";
  s->d.posupp_name = "Alpha Lenses";
  s->d.posupp_Password = "s3cret:pw";
  s->d.poSupp_CurrentPONum = 1004;
  ASSERT_TRUE(s->adddata());
  const std::string stored = one("SELECT Password FROM po_supplier WHERE Code='ABC'");
  // Comparing with a fresh encipherment works only while the cipher gives the same text for the
  // same input each time.
  EXPECT_EQ(stored, scramblesetting("s3cret:pw"));
  EXPECT_EQ(one("SELECT POCreatefromSO FROM po_supplier WHERE Code='ABC'"), "0");
  // Here an empty flag reads as false, the opposite of InventoryUpdate in the item table.
  conn.Execute("UPDATE po_supplier SET POCreatefromSO='' WHERE Code='ABC'");
  conn.Execute("INSERT INTO po_supplier (Code, Name, Password) VALUES ('BAD', 'Beta', 'not hex!')");
  s->close();
  opensupplier();
  EXPECT_TRUE(s->supplierexists("abc"));
  EXPECT_EQ(s->d.posupp_Password, "s3cret:pw");
  EXPECT_EQ(s->d.poSupp_CurrentPONum, 1004);
  EXPECT_FALSE(s->d.posupp_CreateFromSO);
  EXPECT_TRUE(s->supplierexists("BAD"));  // the row is read; its password is not
  EXPECT_EQ(s->d.posupp_name, "Beta");
  EXPECT_EQ(s->d.posupp_Password, "");
  EXPECT_FALSE(s->supplierexists("ABD"));
}

TEST_F(POTablesTest, SupplierFtpSectionEnciphered) {
  const std::string ini = layer->temp.path() + "supplierftp.ini";
  tzyposupplier a;
  a.ftp = {"ftp.example.com", "lab", "pa:ss", "/in", true};
  ASSERT_TRUE(a.savesupplierFTPDetails(ini));
  struct stat st {};
  ASSERT_EQ(::stat(ini.c_str(), &st), 0);
  // The mask drops the file type bits. What remains must be read and write for the owner alone,
  // since the file holds a login.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(readfile(ini).find("pa:ss"), std::string::npos);
  tzyposupplier b;
  b.getsupplierFTPdetails(ini);
  EXPECT_EQ(b.ftp.host, "ftp.example.com");
  EXPECT_EQ(b.ftp.password, "pa:ss");
  EXPECT_EQ(b.ftp.folder, "/in");
  EXPECT_TRUE(b.ftp.passive);
  // A file written before the password was enciphered.
  std::ofstream(ini, std::ios::trunc) << "[FTP]\r\nHOST=h\r\nPASSWORD=oldplain\r\n";
  // A password that is not enciphered is taken as it stands, unlike in the supplier table, where
  // it reads as empty. The missing passive setting must turn off the true left by the first read.
  b.getsupplierFTPdetails(ini);
  EXPECT_EQ(b.ftp.password, "oldplain");
  EXPECT_FALSE(b.ftp.passive);
}

TEST(POLines, HeaderAndItemForms) {
  poheaderdefn hd;
  hd.ponum = "1001";
  hd.postatus = u'B';
  hd.pocomment = "rush: today";
  hd.poApprovedDate = "260101";
  const std::string line = hd.poheaderencode();
  // Empty fields keep their places between the colons, and the comment is quoted because it holds
  // the separator.
  EXPECT_EQ(line, "1001:::B:::\"rush: today\"::::::260101");
  poheaderdefn back;
  back.poheaderdecode(line);
  EXPECT_EQ(back.poheaderencode(), line);
  EXPECT_EQ(back.pocomment, "rush: today");
  // A short line must empty the fields it does not reach; status B and the date 260101 are still
  // held from the decode before.
  back.poheaderdecode("7:x");
  EXPECT_EQ(back.ponum, "7");
  EXPECT_EQ(back.postatus, 0);
  EXPECT_EQ(back.poApprovedDate, "");

  poitemdefn it;
  it.ponum = 1001;
  it.lineno = 3;
  it.item_prodcode = "L-ABC";
  it.item_descrip = "CR39 1.5: clear";
  it.item_qtyordered = 5;
  it.item_status = u'A';
  it.item_updateinventory = true;
  it.item_cost = 2.5;
  it.sub_linerefer = "L";
  const std::string l = it.poitemencode();
  // The flag is written as 1 and the cost with two decimals. The "L" of sub_linerefer appears
  // nowhere in the line.
  EXPECT_EQ(l, "1001:3::L-ABC:\"CR39 1.5: clear\":5:0:::A::1::::::2.50:");
  poitemdefn got;
  // Set beforehand to prove that decoding leaves this field alone.
  got.sub_linerefer = "R";
  got.poitemdecode(l);
  EXPECT_EQ(got.item_descrip, "CR39 1.5: clear");
  EXPECT_EQ(got.item_qtyordered, 5);
  EXPECT_TRUE(got.item_updateinventory);
  EXPECT_DOUBLE_EQ(got.item_cost, 2.5);
  EXPECT_EQ(got.sub_linerefer, "R");  // not in the line
  EXPECT_EQ(got.makekey(), "0000000010010003");
}

}  // namespace
