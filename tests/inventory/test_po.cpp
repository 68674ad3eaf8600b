// The purchase-order object on the real server (and the real SMTP server of the tests for the
// approval mail): numbering under the counter's lock, one current order per supplier, headers
// with and without approval, approval, lines and the on-order totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/mail/qzremaildata.h"
#include "base/mail/zyemaildata.h"
#include "base/qzrdates.h"
#include "base/zycommon.h"
#include "inventory/purchasing/zyPO.h"
#include "platform/system.h"
#include "tests/support/smtpserver.h"
#include "tests/tables/apptablestest.h"

namespace {

// Drives the purchase-order object against real tables and checks the stored rows with direct SQL.
// SetUp saves the shared values in zycommondata before the application is opened, and TearDown
// puts them back after closing the order object. A test sets options, approval and mail first and
// then calls openpo(), which makes a fresh tPOObj for user "ann". Helpers such as headers() and
// counter() go straight to the tables, so a test can build states that the object itself would not
// leave behind. The status texts are tested without a database.
class POObjTest : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    savedapproval_ = zycommondata.POApproval;
    savedoptions_ = zycommondata.Optionsstr;
    // Moving the pointer out leaves EmailObj empty, so a test has no mail object until it calls
    // mailvia().
    savedmail_ = std::move(zycommondata.EmailObj);
    savedsettings_ = zycommondata.Emailsettings;
    openapp();
  }
  void TearDown() override {
    // Some tests never open an order object, so po may be null here.
    if (po) po->ClosePO();
    po.reset();
    setpoobjectmaker(nullptr);
    // Putting the old mail object back destroys the one from the test while ws_ and mailuser_,
    // which were passed to it, still exist.
    zycommondata.EmailObj = std::move(savedmail_);
    zycommondata.Emailsettings = savedsettings_;
    zycommondata.POApproval = savedapproval_;
    zycommondata.Optionsstr = savedoptions_;
    apptablestest::AppTablesTest::TearDown();
  }
  tPOObj& openpo() {
    po = std::make_unique<tPOObj>();
    po->OpenPO("ann");
    // ASSERT macros cannot be used in a function that returns a value, so a failed open is
    // recorded here and the test goes on.
    EXPECT_TRUE(po->POOpened);
    EXPECT_TRUE(po->POSupplier);
    return *po;
  }
  // The approval mail goes through this server (a port nobody listens on once it stopped).
  void mailvia(const testsupport::SmtpServer& server) {
    // Clearing first means that nothing but this host and port is left from earlier settings.
    zycommondata.Emailsettings.clear();
    zycommondata.Emailsettings.smtpserver = server.host();
    zycommondata.Emailsettings.smtpport = std::to_string(server.port());
    zycommondata.EmailObj = std::make_unique<tzyEmailData>(zycommondata.Emailsettings, ws_, mailuser_);
    zycommondata.EmailObj->EmailSettingsfound = true;
  }
  std::string counter() { return one("SELECT Setting FROM settings WHERE IDField='NEXTPONUM'"); }
  // Inserts one open order per number from MariaDB's sequence table, padded to twelve digits:
  // headers(1000, 1002) adds 000000001000 to 000000001002. The number counter is not touched.
  void headers(int from, int to) {
    conn.Execute("INSERT INTO po_header (PONum, POSupplier, POStatus) SELECT LPAD(seq, 12, '0'), "
                 "'ZZZ', 'A' FROM seq_" + std::to_string(from) + "_to_" + std::to_string(to));
  }
  int currentpo(const std::string& code) {
    return std::stoi(one("SELECT CurrentPONum FROM po_supplier WHERE Code='" + code + "'"));
  }

  std::unique_ptr<tPOObj> po;

 private:
  bool savedapproval_ = false;
  std::string savedoptions_;
  std::unique_ptr<tzyEmailData> savedmail_;
  emailsettingsdefn savedsettings_;
  QZREmaildatadefn ws_;
  const std::string mailuser_ = "ann";  // the mail object reads it when it makes a mail
};

TEST_F(POObjTest, NumbersWithoutACounterRow) {
  tPOObj& p = openpo();
  // With neither counter nor headers, numbering starts at 1000 and the counter is stored one
  // higher.
  EXPECT_EQ(p.FindNextPONum(1), 1000);
  EXPECT_EQ(counter(), "1001");
  headers(1000, 1000);
  // Header 1000 exists now, so the next number is the stored 1001 + 1. From here on the counter
  // holds the number just given out.
  EXPECT_EQ(p.FindNextPONum(1), 1002);
  EXPECT_EQ(counter(), "1002");
  conn.Execute("DELETE FROM po_header");
  conn.Execute("DELETE FROM settings WHERE IDField='NEXTPONUM'");
  EXPECT_EQ(p.FindNextPONum(1), 1000);
  EXPECT_EQ(p.FindNextPONum(1), 1004);  // no header yet: stored + 1 + 2
  EXPECT_EQ(counter(), "1004");
}

// Checks that the result lies above both the stored counter and the headers. With the counter at
// 2000 and headers up to 2500 the next number is 2501; with the counter at 3000 and headers up to
// 1010 it is 3001. In these cases the counter ends up equal to the number returned.
TEST_F(POObjTest, NumbersFromTheStoredHeaders) {
  struct Case {
    const char* name;
    int from, to;
    const char* stored;  // nullptr: no counter row
    int next;
    const char* after;
  };
  for (const Case& k : {Case{"no row, filled", 1000, 1500, nullptr, 1501, "1501"},
                        Case{"counter behind", 1000, 2500, "2000", 2501, "2501"},
                        Case{"skip in use", 900, 1003, nullptr, 1004, "1004"},
                        Case{"counter ahead", 1000, 1010, "3000", 3001, "3001"}}) {
    SCOPED_TRACE(k.name);
    // The table is dropped to get rid of the previous case's headers; openpo() creates it again,
    // so headers() has to come after it.
    conn.Execute("DROP TABLE IF EXISTS po_header");
    conn.Execute("DELETE FROM settings WHERE IDField='NEXTPONUM'");
    if (po) po->ClosePO();
    tPOObj& p = openpo();
    headers(k.from, k.to);
    if (k.stored)
      conn.Execute(std::string("INSERT INTO settings (IDField, Setting) VALUES ('NEXTPONUM', '") +
                   k.stored + "')");
    EXPECT_EQ(p.FindNextPONum(1), k.next);
    EXPECT_EQ(counter(), k.after);
  }
}

TEST_F(POObjTest, TwoWorkstationsNeverShareANumber) {
  // Opening once creates the tables that the threads need; after that they work without the order
  // object.
  openpo();
  po->ClosePO();
  std::vector<int> numbers[2];
  std::string errors[2];
  std::vector<std::thread> stations;
  for (int s = 0; s < 2; ++s)
    stations.emplace_back([&, s] {
      // An exception leaving a thread would end the whole test program, so it is stored as text
      // and checked after the join.
      try {
        // A connection of its own makes each thread act like a separate workstation to the server.
        platform::SqlConnection c;
        c.Connect(otherparams());
        for (int i = 0; i < 200; ++i) {
          std::string error;
          // Each thread writes to its own slot of numbers and errors, so no lock is needed in the
          // test.
          numbers[s].push_back(allocateponum(c, "settings", 1, error));
          if (!error.empty()) errors[s] = error;
        }
      } catch (const std::exception& e) {
        errors[s] = e.what();
      }
    });
  for (auto& t : stations) t.join();
  EXPECT_EQ(errors[0], "");
  EXPECT_EQ(errors[1], "");
  std::set<int> all(numbers[0].begin(), numbers[0].end());
  all.insert(numbers[1].begin(), numbers[1].end());
  // Two times 200 numbers without a duplicate leave 400 in the set.
  EXPECT_EQ(all.size(), 400u);
  // 0 must not be handed out as an order number.
  EXPECT_EQ(all.count(0), 0u);
}

TEST_F(POObjTest, CurrentOrderPerSupplier) {
  tPOObj& p = openpo();
  p.MakePOSupplierentry("ABC", "Alpha Lenses", "P1");
  p.MakePOSupplierentry("XYZ", "Xylo", "");
  p.MakePOSupplierentry("abc", "Duplicate", "");  // the code exists already
  EXPECT_EQ(count("po_supplier"), 2);
  std::string name;
  // An unknown supplier gives -1, and the name falls back to the code that was asked for.
  EXPECT_EQ(p.findcurrentponum("NOPE", name), -1);
  EXPECT_EQ(name, "NOPE");
  // The first request allocates a number and stores it with the supplier before any header exists.
  EXPECT_EQ(p.findcurrentponum("ABC", name), 1000);
  EXPECT_EQ(name, "Alpha Lenses");
  EXPECT_EQ(currentpo("ABC"), 1000);
  EXPECT_EQ(p.findcurrentponum("ABC", name), -1);  // its header is not written yet
  EXPECT_EQ(name, "Alpha Lenses");
  ASSERT_TRUE(p.AddPOHeader(1000, "ABC", nullptr, "buyer@lab.test", 'F'));
  EXPECT_EQ(p.findcurrentponum("ABC", name), 1000);  // reused while "A"
  // Once the current order is waiting for approval or printed it takes no more lines, so a new
  // number must be allocated and stored. The header added at the end of the pass gives the next
  // status an order to act on.
  for (const char* status : {"B", "C"}) {
    SCOPED_TRACE(status);
    const int current = currentpo("ABC");
    conn.Execute(std::string("UPDATE po_header SET POStatus='") + status + "'");
    const int next = p.findcurrentponum("ABC", name);
    EXPECT_GT(next, current);
    EXPECT_EQ(currentpo("ABC"), next);
    ASSERT_TRUE(p.AddPOHeader(next, "ABC", nullptr, "", 'S'));
  }
  conn.Execute("UPDATE po_supplier SET CurrentPONum=1000 WHERE Code='XYZ'");
  EXPECT_EQ(p.findcurrentponum("XYZ", name), -1);  // another supplier's order
  EXPECT_EQ(p.findLastPOforSupplier("ABC"), currentpo("ABC"));
  // Lookups by code and by name ignore case, and an unknown code comes back as its own name.
  EXPECT_EQ(p.FindSuppliername("abc"), "Alpha Lenses");
  EXPECT_EQ(p.FindSuppliername("QQ"), "QQ");
  EXPECT_EQ(p.FindSuppliercode("xylo"), "XYZ");
}

TEST_F(POObjTest, HeaderFieldsFromTheList) {
  tPOObj& p = openpo();
  StringList l;
  l.Add("deliver=A100");
  l.Add("Date=260115");
  // Date is stored as the wanted date when Want is TRUE; with FALSE the column stays NULL.
  l.Add("Want=FALSE");
  l.Add("Comment=urgent: please");
  l.Add("Refer=R1");
  l.Add("Sales=12345");
  l.Add("Deliverref=D9");
  ASSERT_TRUE(p.AddPOHeader(1001, "ABC", &l, "", 'S'));
  l.SetValue("Want", "TRUE");
  ASSERT_TRUE(p.AddPOHeader(1002, "ABC", &l, "", 'S'));
  // CONCAT_WS skips NULL values, so without IFNULL the empty Wanted field would vanish from the
  // text instead of showing as "||".
  EXPECT_EQ(one("SELECT CONCAT_WS('|', PONum, POStatus, Delivery, IFNULL(Wanted,''), Comment, "
                "Reference, Sales, Deliveryref) FROM po_header ORDER BY PONum LIMIT 1"),
            "000000001001|A|A100||urgent: please|R1|12345|D9");
  EXPECT_EQ(one("SELECT Wanted FROM po_header WHERE PONum='000000001002'"), "260115");
  EXPECT_EQ(one("SELECT LEFT(PODate, 6) FROM po_header LIMIT 1"), todayyymmdd());
  EXPECT_FALSE(p.AddPOHeader(1001, "ABC", nullptr, "", 'S'));  // the number is taken
  // Reading by number tells an existing header from a missing one, here 1002 from 1003.
  EXPECT_TRUE(p.ReadHeaderPONum(1002));
  EXPECT_FALSE(p.ReadHeaderPONum(1003));
  EXPECT_EQ(p.findfirstpo(3), "000000001001");
  // The log of the object, in the data folder while no catalogue names a log folder.
  const std::string log = layer->datafolder + todaydd() + "_" +
                          std::to_string(platform::processid()) + ".POlog";
  EXPECT_NE(readfile(log).find("Add PO 1002 ABC A"), std::string::npos) << readfile(log);
}

TEST_F(POObjTest, ApprovalMailAndApproval) {
  // Approval and user options are set before openpo(), and the new object shows them as
  // UsingApproval and ManagerUser.
  zycommondata.POApproval = true;
  zycommondata.Optionsstr = "INV.";
  testsupport::SmtpServer server;
  mailvia(server);
  ASSERT_TRUE(getsettingsobj()->setid("POApprovalEmail", "boss@lab.test"));
  ASSERT_TRUE(getsettingsobj()->setid("LabEmail", "lab@lab.test"));
  tPOObj& p = openpo();
  EXPECT_TRUE(p.UsingApproval);
  EXPECT_FALSE(p.ManagerUser);
  p.MakePOSupplierentry("ABC", "Alpha Lenses", "");

  ASSERT_TRUE(p.AddPOHeader(1000, "ABC", nullptr, "buyer@lab.test", 'F'));
  EXPECT_FALSE(p.ApprovedEmailSendError);
  // Waiting for the mail to arrive keeps the later count from depending on timing.
  ASSERT_TRUE(server.waitformessages(1));
  ASSERT_TRUE(p.AddPOHeader(1001, "ABC", nullptr, "buyer@lab.test", 'S'));  // not from a sale
  const auto mails = server.messages();
  // Still one mail after the second header: 'F' asks for approval and 'S' does not. The stored
  // statuses "B,A" below show the same difference.
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].header("Subject"), "For Approval 1000");
  EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"boss@lab.test"});
  EXPECT_NE(mails[0].data.find("Alpha Lenses"), std::string::npos);
  EXPECT_EQ(one("SELECT GROUP_CONCAT(POStatus ORDER BY PONum) FROM po_header"), "B,A");

  EXPECT_FALSE(p.ApprovePO(1000));  // the user may not manage orders
  EXPECT_EQ(one("SELECT POStatus FROM po_header WHERE PONum='000000001000'"), "B");
  zycommondata.Optionsstr = "inv.po.";
  // The old object goes first, and a new one is opened so that the changed option string takes
  // effect. The "po." part is what makes ann a manager, and its case does not matter.
  po.reset();
  tPOObj& manager = openpo();
  EXPECT_TRUE(manager.ManagerUser);
  EXPECT_FALSE(manager.ApprovePO(1001));  // not waiting for approval
  // No header has this number, so there is nothing to approve.
  EXPECT_FALSE(manager.ApprovePO(1999));
  ASSERT_TRUE(manager.ApprovePO(1000));
  EXPECT_EQ(one("SELECT CONCAT_WS('|', POStatus, Approvedby, Approveddate) FROM po_header WHERE "
                "PONum='000000001000'"),
            "A|ann|" + todayyymmdd());
}

TEST_F(POObjTest, StoppedMailServerIsReported) {
  zycommondata.POApproval = true;
  {
    testsupport::SmtpServer server;
    // The server is gone at the end of this block, while the mail settings still point to its
    // port.
    mailvia(server);
  }
  ASSERT_TRUE(getsettingsobj()->setid("POApprovalEmail", "boss@lab.test"));
  tPOObj& p = openpo();
  // A failed mail does not fail the header: the call returns true and the problem shows only in
  // ApprovedEmailSendError.
  ASSERT_TRUE(p.AddPOHeader(1000, "ABC", nullptr, "buyer@lab.test", 'F'));
  EXPECT_TRUE(p.ApprovedEmailSendError);
  ASSERT_TRUE(p.AddPOHeader(1001, "ABC", nullptr, "", 'F'));  // no sender address at all
  EXPECT_TRUE(p.ApprovedEmailSendError);
  EXPECT_EQ(count("po_header"), 2);  // the headers stay
}

TEST_F(POObjTest, LinesAddedUpdatedAndDeleted) {
  tPOObj& p = openpo();
  ASSERT_TRUE(p.Additem(1000, 1, "OPC1", "L-ABC", 5, "lens", "T1", "R", true, 2.5, "B1", ""));
  ASSERT_TRUE(p.Additem(1000, 2, "OPC1", "L-ABC", 3, "lens", "T1", "L", true, 2.5, "", "TRAY7"));
  EXPECT_FALSE(p.Additem(1000, 2, "", "L-X", 1, "", "", "", true, 0, "", ""));
  // Puts the line into a partly delivered state, to show what an update resets and what it keeps.
  conn.Execute("UPDATE po_item SET ItemQtyDelivered=2, ItemStatus='T' WHERE Lineno=1");
  ASSERT_TRUE(p.Updateitem(1000, 1, "OPC2", "L-ABD", 6, "lens 2", "T2", "R", false, 0, ""));
  // The update sets the status back to A but keeps the delivered quantity of 2. A cost of 0 and an
  // empty bin leave the old 2.5 and B1 in place.
  EXPECT_EQ(one("SELECT CONCAT_WS('|', ItemOPC, ItemProdcode, ItemQtyOrdered, ItemQtyDelivered, "
                "ItemStatus, ItemLineReference, InventoryUpdate, Itemcost, Bin) FROM po_item "
                "WHERE Lineno=1"),
            "OPC2|L-ABD|6|2|A|T2|0|2.5|B1");
  // The tray passed as the last argument is stored as the line reference instead of "T1".
  EXPECT_EQ(one("SELECT ItemLineReference FROM po_item WHERE Lineno=2"), "TRAY7");
  EXPECT_FALSE(p.Updateitem(1000, 9, "", "", 1, "", "", "", true, 0, ""));
  int ponum = 0, next = 0, right = 0, left = 0;
  std::string name;
  p.MakePOSupplierentry("ABC", "Alpha", "");
  // The lookup below goes through the supplier's current order, so that number and its header have
  // to exist first.
  conn.Execute("UPDATE po_supplier SET CurrentPONum=1000");
  ASSERT_TRUE(p.AddPOHeader(1000, "ABC", nullptr, "", 'S'));
  EXPECT_EQ(p.FindCurrentPONumforSupplier("ABC", ponum, next, right, left, name, "TRAY7", ""),
            1000);
  EXPECT_EQ(next, 2);
  EXPECT_EQ(left, 2);
  EXPECT_EQ(right, -1);
  EXPECT_TRUE(p.Deleteitem(1000, 2));
  // The line is already gone, so a second delete reports failure.
  EXPECT_FALSE(p.Deleteitem(1000, 2));
  EXPECT_EQ(count("po_item"), 1);
}

TEST_F(POObjTest, OutstandingQuantitiesPerProduct) {
  tPOObj& p = openpo();
  ASSERT_TRUE(p.AddPOHeader(1000, "ABC", nullptr, "", 'S'));
  ASSERT_TRUE(p.AddPOHeader(1001, "ABC", nullptr, "", 'S'));
  ASSERT_TRUE(p.Additem(1000, 1, "", "L-ABC", 5, "", "J1", "", true, 0, "", ""));
  ASSERT_TRUE(p.Additem(1000, 2, "", "L-ABC", 3, "", "", "", true, 0, "", ""));
  ASSERT_TRUE(p.Additem(1000, 3, "", "L-ABC", 9, "", "", "", false, 0, "", ""));  // no stock
  ASSERT_TRUE(p.Additem(1000, 4, "", "L-ABD", 2, "", "J2", "", true, 0, "", ""));
  ASSERT_TRUE(p.Additem(1000, 5, "", "L-ABD", 7, "", "", "", true, 0, "", ""));
  ASSERT_TRUE(p.Additem(1001, 1, "", "L-ABC", 4, "", "", "", true, 0, "", ""));
  ASSERT_TRUE(p.Additem(1001, 2, "", "L-A%", 4, "", "", "", true, 0, "", ""));
  // Key1 is the twelve-digit order number followed by a four-digit line number: 000000001000 and
  // 0001.
  conn.Execute("UPDATE po_item SET ItemQtyDelivered=2 WHERE Key1='0000000010000001'");
  // More was delivered than the 3 ordered, and the surplus must not be taken off other lines.
  conn.Execute("UPDATE po_item SET ItemQtyDelivered=4 WHERE Key1='0000000010000002'");
  conn.Execute("UPDATE po_item SET ItemStatus='X' WHERE Key1='0000000010000005'");
  conn.Execute("UPDATE po_header SET POStatus='X' WHERE PONum='000000001001'");
  StringList totals, bylines;
  p.readpoforitem("L-AB", "", totals, bylines);
  EXPECT_EQ(totals.Lines(), (std::vector<std::string>{"L-ABC=3", "L-ABD=2"}));
  // The second list is keyed by product, "!" and line reference.
  EXPECT_EQ(bylines.Values("L-ABC!J1"), "3");
  EXPECT_EQ(bylines.Values("L-ABD!J2"), "2");
  // Naming an order limits the search to it. Order 1001 is closed, so the totals of the previous
  // call are replaced by an empty list.
  p.readpoforitem("L-ABC", "000000001001", totals, bylines);
  EXPECT_EQ(totals.Count(), 0);
  p.readpoforitem("L-A%", "", totals, bylines);
  EXPECT_EQ(totals.Count(), 0);  // "%" is no wildcard, and its order is closed
  EXPECT_EQ(p.findonorder("L-ABC", ""), 0);
}

// The two functions are inverses for the known statuses. For anything else the code becomes its
// own text, and a text gives its first letter or, when empty, 0. The text is compared without
// regard to case.
TEST(POStatus, TextsAndCodes) {
  struct Case {
    char16_t code;
    const char* text;
  };
  for (const Case& k : {Case{u'A', "Open"}, Case{u'B', "For Approval"}, Case{u'C', "Printed"},
                        Case{u'E', "Ordered"}, Case{u'T', "Part."}, Case{u'X', "Closed"}}) {
    EXPECT_EQ(tPOObj::FindPOStatus(k.code), k.text);
    EXPECT_EQ(tPOObj::FindPOStatuscode(k.text), k.code);
  }
  EXPECT_EQ(tPOObj::FindPOStatus(u'Z'), "Z");
  EXPECT_EQ(tPOObj::FindPOStatuscode("part."), u'T');
  EXPECT_EQ(tPOObj::FindPOStatuscode("Zebra"), u'Z');
  EXPECT_EQ(tPOObj::FindPOStatuscode(""), 0);
}

TEST_F(POObjTest, OpenedThroughTheDataApplicationObject) {
  // Has to come before CheckPOOpen, which opens the order tables through the application object;
  // TearDown clears the object maker again.
  installpurchaseorders();
  zydataapp& a = *globalzydataapp;
  EXPECT_TRUE(a.CheckPOOpen("ann"));
  EXPECT_NE(getpoheaderobj(), nullptr);
  EXPECT_FALSE(getpoheaderobj()->refreshonfind);
  // The column counts pin the table layouts, so a column added or removed must be changed here
  // too.
  EXPECT_EQ(columncount("po_header"), 13);
  EXPECT_EQ(columncount("po_item"), 22);
  EXPECT_EQ(columncount("po_supplier"), 27);
  a.ClosePOtables();
  // Closing drops the table objects, so a pointer fetched earlier must not be kept. The second
  // CheckPOOpen shows that they can be opened again.
  EXPECT_EQ(getpoheaderobj(), nullptr);
  EXPECT_EQ(getposupplierobj(), nullptr);
  EXPECT_TRUE(a.CheckPOOpen("ann"));
  EXPECT_NE(getpoitemobj(), nullptr);
}

}  // namespace
