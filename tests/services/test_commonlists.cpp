// The common record's lists and lookups with the settings of the real server: reason lists,
// manual glazing, frame-complete prices, customer settings, product messages, post-by-value
// codes, the outsource list, tray numbers, the report route, the login day and the clean-up of
// a tray's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/qzrfolders.h"
#include "catalogue/dataobj.h"
#include "order/frametypes.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "services/zycommonlists.h"
#include "services/zysourcerules.h"
#include "tables/zycustomersettings.h"
#include "tests/tables/apptablestest.h"

namespace {

using Lines = std::vector<std::string>;
using platform::encodedatetime;

// Loads the lists and lookups of zycommondatadefn from settings rows and small text files, then
// checks the lines they hold and the answers drawn from them. The fixture opens the application on
// the test database, points zyfilesfolder at its own folder and sets up c, so a test writes its
// inputs and calls the loader. Several loaders keep their first result when called again, which is
// why the reason cases take a new record for each round.
class CommonLists : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    openapp();
    files = layer->temp.mkdir("files");
    zyfilesfolder = files;
    c.init();
  }
  void set(const std::string& id, const std::string& value) {
    ASSERT_TRUE(getsettingsobj()->setid(id, value)) << id;
  }
  std::string files;
  zycommondatadefn c;
};

TEST_F(CommonLists, ReasonLists) {
  const struct {
    const char* redo;
    const char* draft;
    Lines redolist, draftlist;
  } cases[] = {
      {"!Choose\r\nScratched\r\n", "Late\r\n", {"Scratched"}, {"", "Late"}},
      {"Scratched\r\nWrong Rx\r\n", nullptr, {"", "Scratched", "Wrong Rx"}, {}},
  };
  // A first line that starts with ! is dropped and no blank entry leads the list, so !Choose and
  // Scratched give just Scratched. Without such a line the list starts with an empty entry. A
  // missing file, as for the drafts in the second case, leaves its list with no entries, not even
  // the blank one.
  for (const auto& k : cases) {
    zycommondatadefn r;
    r.init();
    std::filesystem::remove(files + "Draft_Reasons.txt");
    layer->temp.write("files/Redo_Reasons.txt", k.redo);
    if (k.draft) layer->temp.write("files/Draft_Reasons.txt", k.draft);
    LoadReasons(r);
    EXPECT_EQ(r.RedoReasons->Lines(), k.redolist) << k.redo;
    EXPECT_EQ(r.DraftReasons->Lines(), k.draftlist) << k.redo;
    layer->temp.write("files/Redo_Reasons.txt", "Other\r\n");
    LoadReasons(r);  // once per run
    EXPECT_EQ(r.RedoReasons->Lines(), k.redolist);
  }
}

TEST_F(CommonLists, GlazingAndFrameCompletePrices) {
  layer->temp.write("files/ManualGlazing.txt", "Zyl\r\nAcme\r\n");
  LoadManualGlazing(c);
  EXPECT_EQ(c.Manualglazinglist->Lines(), (Lines{"Acme", "Zyl"}));
  layer->temp.write("files/Frame_Complete_Pricing.txt", "F1=10.00\r\n");
  LoadFrameCompletePrices(c);
  EXPECT_EQ(c.FrameCompletePriceslist->Lines(), (Lines{"F1=10.00"}));
  c.FrameCompletePriceslist->Add("F2=12.50");
  ASSERT_TRUE(SaveFrameCompletePrices(c));
  EXPECT_EQ(testsupport::TempDir::read(files + "Frame_Complete_Pricing.txt"),
            "F1=10.00\r\nF2=12.50\r\n");
}

TEST_F(CommonLists, CustomerSettings) {
  set("_SHIPN1", "Next day");
  set("_PAYTERMS30", "30 days");
  loadcustomersettings(c);
  EXPECT_TRUE(c.customersettingsloaded);
  EXPECT_EQ(c.shippingcodelist->Lines(), (Lines{"N1=Next day"}));
  EXPECT_EQ(c.shippingdescriplist->Lines(), (Lines{"Next day=N1"}));
  EXPECT_EQ(findcustomersetting("N1", c.shippingcodelist.get()), "Next day");
  EXPECT_EQ(findcustomersetting("30", c.paymenttermscodelist.get()), "30 days");
  // A code with no entry comes back as it was given, and so does a code asked of a null list.
  EXPECT_EQ(findcustomersetting("X9", c.shippingcodelist.get()), "X9");
  EXPECT_EQ(findcustomersetting("X9", nullptr), "X9");
}

TEST_F(CommonLists, ProductMessagesAndPostCodes) {
  c.FrameProdcodelist->Add("F1=Handle with care");
  c.FrameProdmesslist->Add("Handle with care=F1");
  ASSERT_TRUE(SaveFrameProdMess(c));
  // The underscore is escaped because LIKE takes a bare one as any single character.
  EXPECT_EQ(count("settings", "IDField LIKE \"\\_FPC%\""), 1);
  EXPECT_EQ(readframeprodmess("F1", c), "Handle with care");
  EXPECT_EQ(readframeprodmess("F2", c), "F2");
  EXPECT_EQ(readframeprodcode("Handle with care", c), "F1");

  set("PSR-A1", "V");
  set("PSR-B2", "X");
  set("PostprefixWholesale", "W");
  for (const char* id : {"PST-WABC1", "PST-WABD2", "PST-WABC3"}) set(id, "1");
  LoadPostbyValue(c);
  // Of the PSR- rows only the one with the value V is taken, so B2 is absent, and an empty entry
  // closes the list.
  EXPECT_EQ(c.PostbyValuelist->Lines(), (Lines{"A1", ""}));
  // The W from PostprefixWholesale and the last character are cut away: PST-WABC1 and PST-WABC3
  // both give ABC, which is listed once.
  EXPECT_EQ(c.PostWholesalecodelist->Lines(), (Lines{"ABC", "ABD"}));
  set("PSR-C3", "V");
  LoadPostbyValue(c);  // the list is its own flag
  EXPECT_EQ(c.PostbyValuelist->Count(), 2);
}

TEST_F(CommonLists, OutsourceList) {
  set("OutsourceESS", "1");
  set("OutsourceHOY", "0");
  // The test loads nothing beforehand, so the first question has to fill Outsourcelist. A value of
  // 0 counts the same as no row at all.
  EXPECT_TRUE(outsourced("ESS", c));
  EXPECT_FALSE(outsourced("HOY", c));
  EXPECT_FALSE(outsourced("ZEI", c));
  EXPECT_EQ(c.Outsourcelist->Lines(), (Lines{"ESS"}));
}

TEST_F(CommonLists, TrayNumbers) {
  // Twelve characters pass and thirteen do not. Letters beyond ASCII are accepted when the UTF-8
  // is valid, which a lone 0xFF byte is not. The byte escapes stand in their own literals because
  // a hex escape would otherwise swallow the digits 12 after it.
  const struct {
    const char* tray;
    bool good;
  } cases[] = {{"", true},        {"AB12", true},           {"123456789012", true},
               {"1234567890123", false}, {"AB-1", false},  {"\xc3\x9c" "12", true},
               {"\xe6\x97\xa5\xe6\x9c\xac" "12", true}, {"../x", false}, {"A 1", false},
               {"\xff", false}};
  for (const auto& k : cases) EXPECT_EQ(goodtraynumber(k.tray, c), k.good) << k.tray;
  c.Mintraylength = 2;
  EXPECT_FALSE(goodtraynumber("A", c));
  EXPECT_TRUE(goodtraynumber("AB", c));
}

TEST_F(CommonLists, ReportRoute) {
  for (int i = 1; i <= 252; ++i) saveroute("reports", "B" + std::to_string(i), c);
  StringList saved;
  saved.LoadFromFile(localfolder() + "Reportschosen.txt");
  // Of the 252 names saved the oldest two are dropped, so the file runs from B3 to B252.
  EXPECT_EQ(saved.Count(), 250);
  EXPECT_EQ(saved[0], "B3");
  EXPECT_EQ(saved[249], "B252");
  // Another route is kept in the record but not added to the reports file, so the count there
  // stays 250.
  saveroute("Orders", "New", c);
  EXPECT_EQ(c.Routename, "Orders");
  EXPECT_EQ(c.Buttonname, "New");
  saved.LoadFromFile(localfolder() + "Reportschosen.txt");
  EXPECT_EQ(saved.Count(), 250);
}

TEST_F(CommonLists, LoggedInToday) {
  EXPECT_TRUE(Loggedintoday(c));  // no login time
  c.Logintime = "241231220000";
  c.Logindt = encodedatetime(2024, 12, 31, 22, 0, 0);
  // Three hours after the login, past midnight, still counts as the same day; at 05:00, seven
  // hours after it, that is over.
  layer->setclock(encodedatetime(2025, 1, 1, 1, 0, 0));
  EXPECT_TRUE(Loggedintoday(c));
  layer->setclock(encodedatetime(2025, 1, 1, 5, 0, 0));
  EXPECT_FALSE(Loggedintoday(c));
  // Logindt still says 31 December, so the new text in Logintime is what turns the answer.
  c.Logintime = "250101040000";
  EXPECT_TRUE(Loggedintoday(c));
  EXPECT_EQ(thisprocess(c), processidtext());
}

TEST_F(CommonLists, TestWorkfolder) {
  layer->setclock(encodedatetime(2025, 1, 1, 9, 8, 7));
  const std::string f = GetTestWorkfolder(c);
  EXPECT_EQ(f, files + "Testing/250101090807/");
  EXPECT_TRUE(std::filesystem::is_directory(f));
  layer->advance(60);
  EXPECT_EQ(GetTestWorkfolder(c), f);
}

TEST_F(CommonLists, PreviousTrayFiles) {
  set("vcaglazerfolder", "{files}glazer");
  set("VCASurffolder", "{files}surf");
  for (const char* f : {"files/glazer/T123.oma", "files/glazer/T124.oma", "files/surf/T123.oma",
                        "files/T9.oma", "files/glazer/T123.OMA"})
    layer->temp.write(f, "REQ=FIL\r\n");
  // Blank names and names with path parts must delete nothing, neither T9.oma above the glazer
  // folder nor T124.oma inside it.
  for (const char* tray : {"", "  ", "../T9", "T9/..", "glazer/T124"})
    removeprevioustrayfiles(tray, c);
  EXPECT_TRUE(std::filesystem::exists(files + "T9.oma"));
  EXPECT_TRUE(std::filesystem::exists(files + "glazer/T124.oma"));
  // Spaces round the number are trimmed, and the extension is matched by case, so T123.OMA stays.
  removeprevioustrayfiles(" T123 ", c);
  EXPECT_FALSE(std::filesystem::exists(files + "glazer/T123.oma"));
  EXPECT_FALSE(std::filesystem::exists(files + "surf/T123.oma"));
  EXPECT_TRUE(std::filesystem::exists(files + "glazer/T124.oma"));
  EXPECT_TRUE(std::filesystem::exists(files + "glazer/T123.OMA"));
  EXPECT_EQ(c.Previoustray.fileext, ".oma");
  EXPECT_EQ(c.Previoustray.externalvcafolder, "");
}

TEST_F(CommonLists, TestCustomers) {
  tzycustomer& customers = *getcustomerobj();
  for (const auto& [account, test] : {std::pair{"T1", true}, {"T2", false}}) {
    customers.cleardata();
    customers.d.account = account;
    customers.d.name = "Shop";
    customers.d.testcustomer = test;
    ASSERT_TRUE(customers.adddata()) << globaljarerror->errormess;
  }
  ASSERT_TRUE(customers.refresh());
  layer->temp.write("data/testcustomer.txt", "F9\r\n");
  EXPECT_FALSE(testcustomer("F9", c));  // nothing is loaded by the question
  loadtestcustomers(c);
  // F9 comes from the text file and T1 from the customer flagged as a test account; T2 is not
  // flagged.
  EXPECT_EQ(c.Testcustomerlist->Lines(), (Lines{"F9", "T1"}));
  EXPECT_TRUE(testcustomer("T1", c));
  EXPECT_FALSE(testcustomer("T2", c));
  EXPECT_FALSE(testcustomer("t1", c));
}

TEST_F(CommonLists, AdditionalGlazingCodesInUse) {
  set("EXT2PX1", "Glazed");
  set("EXT2PX2", "Other");
  set("EXT2RX1", "G");
  tQZRDatadefn q;
  q.Addframedata->AddPlasticFramecodes.Add("PX1");
  q.Addframedata->AddPlasticFrameDescrips.Add("Plastic extra");
  q.Addframedata->AddPlasticFramecodes.Add("PX2");
  q.Addframedata->AddPlasticFrameDescrips.Add("Plastic other");
  q.Addframedata->AddRimlessFrameCodes.Add("RX1");
  q.Addframedata->AddRimlessFrameDescrips.Add("Rimless extra");
  q.Addframedata->AddMetalFrameCodes.Add("MX1");  // no setting
  q.Addframedata->AddMetalFrameDescrips.Add("Metal extra");
  LoadAdditionalGlazing(q);
  EXPECT_TRUE(q.dataobj->AdditionalGlazecodescreated);
  // PX1 and RX1 have the settings Glazed and G. The value Other and a missing setting leave a code
  // out, and the descriptions keep the same order as the codes.
  EXPECT_EQ(q.dataobj->AdditionalGlazecodeslist->Lines(), (Lines{"PX1", "RX1"}));
  EXPECT_EQ(q.dataobj->AdditionalGlazeDescriplist->Lines(), (Lines{"Plastic extra", "Rimless extra"}));
  EXPECT_EQ(additionalglazecodes, q.dataobj->AdditionalGlazecodeslist.get());
  LoadAdditionalGlazing(q);  // once per catalogue object
  EXPECT_EQ(q.dataobj->AdditionalGlazecodeslist->Count(), 2);
  // These globals point into q's catalogue object, so they are cleared before q goes.
  additionalglazecodes = nullptr;
  additionalglazedescrips = nullptr;
}

}  // namespace
