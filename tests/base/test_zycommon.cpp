/*
 * Tests the global record zycommondata and the helpers around it: its start values, the objects it
 * owns, the order they are made and freed in, and when email counts as configured. Tests that need
 * the record use a fixture that builds it with initcommon over settings held in memory and takes
 * it down with shutdowncommon. The record, the makers, the message pump and the settings source
 * are all global, so whatever a test installs there must be gone before the next one starts.
 * Optional objects are stood in for by fake pointers whose deleters only note a name.
 */
#include <gtest/gtest.h>

#include "platform/scopedprovider.h"

#include "base/mail/settingssource.h"
#include "base/qzrcipher.h"
#include "base/zycommon.h"

#include <string>
#include <vector>

namespace {

class CommonRecord : public ::testing::Test {
 protected:
  // The settings source is installed first, so that settings is already in place for whatever
  // start-up reads.
  void SetUp() override {
    setsettingssource(&settings);
    initcommon();
  }
  // The record is shut down while the settings source still exists. The source must then be unset,
  // because settings dies with the fixture and the global pointer would outlive it.
  void TearDown() override {
    shutdowncommon();
    commonmakers = commonmakersdefn{};
    setsettingssource(nullptr);
    commonmessagepump = nullptr;
  }
  MemorySettings settings;
};

TEST_F(CommonRecord, StartValues) {
  const zycommondatadefn& c = zycommondata;
  EXPECT_EQ(c.Maxtraylength, 12);
  EXPECT_EQ(c.Mintraylength, 0);
  EXPECT_EQ(c.MaxQty, 999);
  EXPECT_EQ(c.MaxPrice, 999);
  EXPECT_DOUBLE_EQ(c.rxstep, 0.12);
  EXPECT_TRUE(c.WH_Lenses && c.WH_Treat && c.WH_Extra && c.WH_Frame && c.WH_Other);
  EXPECT_FALSE(c.WH_ContactLens || c.WH_Consumable);
  EXPECT_TRUE(c.UseEdiFileLocking);
  EXPECT_TRUE(c.newdatadeployed && c.IgnorePDsinTracedata && c.FinishedInventoryheld &&
              c.PrefPriceas65);
  // The list holds addresses, so the loop reads the record's own strings and not copies.
  for (const std::string* folder :
       {&c.Previoustray.hotelvcafolder, &c.Previoustray.externalvcafolder,
        &c.Previoustray.surfacefolder, &c.Previoustray.vcafolder, &c.Previoustray.fileext})
    EXPECT_EQ(*folder, "!*&");
  EXPECT_FALSE(c.Financelink.active());
  EXPECT_TRUE(c.BriotJTSFolder.empty() && c.QCMachineID.empty() && c.DVIQFolder.empty());
}

// Changes a number, a string in a nested record and an owned list, then runs init on the record
// already in use. All three must be back at their start, so init can't rely on a fresh record.
TEST_F(CommonRecord, InitAgainStartsFromTheStartValues) {
  zycommondata.MaxQty = 5;
  zycommondata.Previoustray.vcafolder = "/lab/vca/";
  zycommondata.Testcustomerlist->Add("X1");
  zycommondata.init();
  EXPECT_EQ(zycommondata.MaxQty, 999);
  EXPECT_EQ(zycommondata.Previoustray.vcafolder, "!*&");
  EXPECT_EQ(zycommondata.Testcustomerlist->Count(), 0);
}

TEST_F(CommonRecord, InitCreatesTheOwnedObjects) {
  zycommondatadefn& c = zycommondata;
  ASSERT_TRUE(c.EmailData);
  ASSERT_TRUE(c.EmailObj);
  EXPECT_TRUE(c.DiscountGroups && c.Sourceruleshashlist && c.shippingcodelist &&
              c.lensOEMesslist && c.FrameCompletePriceslist && c.Couriercodelist);
  // Lists left for their loaders to make.
  EXPECT_FALSE(c.paymenttermscodelist || c.paymenttermsdescriplist || c.OPClenslist);
  EXPECT_FALSE(c.Framelock || c.Shapelock);

  // The list sorts without regard to case and drops duplicates: the second SV15 disappears and
  // "ac" comes before "BF", although plain byte order would put lower case last. Text ends every
  // entry with CR LF, the last one too.
  for (const char* code : {"SV15", "BF", "SV15", "ac"}) c.Certainlenseslist->Add(code);
  EXPECT_EQ(c.Certainlenseslist->Text(), "ac\r\nBF\r\nSV15\r\n");
}

// Nothing is passed to FindEmailSettings, so the values can only arrive if the mail object was
// tied to this record when init made it. The stored WSAddress ends up in WSName of EmailData.
TEST_F(CommonRecord, MailObjectWorksOnTheRecordsSettings) {
  settings.setid("SMTPServer", "mail.lab.test");
  settings.setid("WSAddress", "http://ws.lab.test/soap");
  zycommondata.EmailObj->FindEmailSettings();
  EXPECT_EQ(zycommondata.Emailsettings.smtpserver, "mail.lab.test");
  EXPECT_EQ(zycommondata.EmailData->WSName, "http://ws.lab.test/soap");
}

TEST_F(CommonRecord, DoneRunsTheMessagePumpFirstAndFreesWhatIsPresent) {
  bool objectsthere = false;
  // Notes whether the mail object still exists when the pump runs. The flag starts false, so a
  // pump that is never called fails the test as well.
  platform::scopedprovider pump(commonmessagepump, [&] { objectsthere = zycommondata.EmailObj != nullptr; });
  // init leaves this list empty, so it is filled here to show that done also frees a list made
  // later.
  zycommondata.OPClenslist = std::make_unique<StringList>();
  zycommondata.done();
  EXPECT_TRUE(objectsthere);
  EXPECT_FALSE(zycommondata.EmailObj || zycommondata.EmailData || zycommondata.OPClenslist ||
               zycommondata.DiscountGroups || zycommondata.lensOEMesslist);
  zycommondata.done();  // nothing left: a second call finds nothing to free
}

TEST(CurrencySymbol, Codes) {
  const struct {
    const char* code;
    // Codes match in either case but only as a whole: "US" gets no symbol, and neither does an
    // unknown or empty code.
    const char* symbol;
  } cases[] = {{"USD", "$"}, {"usd", "$"}, {"GBP", "£"}, {"Eur", "€"}, {"CHF", ""}, {"", ""},
               {"US", ""}};
  for (const auto& c : cases) EXPECT_EQ(currencysymbol(c.code), c.symbol) << c.code;
}

TEST(FinanceLink, ActivePackages) {
  const struct {
    const char* set;
    bool active;
    bool poactive;
  } cases[] = {{"visma", false, false},     {"FinancePO", false, true}, {"calidore", true, false},
               {"quickbooks", true, false}, {"xero", true, false},      {"QBInd", true, false}};
  // Each row names one package, so exactly one of the six flags is true in a pass. With
  // "FinancePO" only poactive turns true, while "visma" turns on neither of the two.
  for (const auto& c : cases) {
    financelinkdefn link;
    link.clear();
    const std::string set = c.set;
    link.visma = set == "visma";
    link.FinancePO = set == "FinancePO";
    link.calidore = set == "calidore";
    link.quickbooks = set == "quickbooks";
    link.xero = set == "xero";
    link.QBInd = set == "QBInd";
    EXPECT_EQ(link.active(), c.active) << set;
    EXPECT_EQ(link.poactive(), c.poactive) << set;
  }
}

// Each field gets a value other than its cleared one first, so that a clear that skips it shows.
// The two mail addresses survive the clear, and of the postal address the name goes while the
// street and postcode stay.
TEST(SubRecords, ClearKeepsWhatItShould) {
  emailsettingsdefn mail;
  mail.smtpserver = "smtp";
  mail.smtpport = "25";
  mail.smtpuser = "u";
  mail.smtppassword = "p";
  mail.tlscode = 2;
  mail.tlsversion = 1;
  mail.emailviaws = mail.emailviamapi = true;
  mail.labccemail = "cc@lab.test";
  mail.senderemail = "from@lab.test";
  mail.clear();
  EXPECT_TRUE(mail.smtpserver.empty() && mail.smtpport.empty() && mail.smtpuser.empty() &&
              mail.smtppassword.empty());
  EXPECT_EQ(mail.tlscode, 0);
  EXPECT_EQ(mail.tlsversion, 0);
  EXPECT_FALSE(mail.emailviaws || mail.emailviamapi);
  EXPECT_EQ(mail.labccemail, "cc@lab.test");
  EXPECT_EQ(mail.senderemail, "from@lab.test");

  Onbehalfofaddress address{"Sightcare", "1 High St", "Leeds", "Yorks", "LS1"};
  address.clear();
  EXPECT_TRUE(address.Name.empty());
  EXPECT_EQ(address.Address1, "1 High St");
  EXPECT_EQ(address.Postcode, "LS1");
}

// emailconfigured reads the settings first; a setting not stored keeps the record's value.
TEST_F(CommonRecord, EmailConfigured) {
  const struct {
    const char* what;
    bool ws, mapi;
    const char* smtpserver;
    const char* wsaddress;
    const char* wsuser;
    const char* wspassword;
    // With the web service on, only its own account counts: the row without a password has an SMTP
    // server and the row without an address has MAPI on, yet both give false. With it off, either
    // MAPI or an SMTP server is enough.
    bool configured;
  } cases[] = {
      {"nothing set", false, false, "", "", "", "", false},
      {"MAPI, no SMTP server", false, true, "", "", "", "", true},
      {"MAPI with SMTP server", false, true, "smtp.lab.test", "", "", "", true},
      {"SMTP server only", false, false, "smtp.lab.test", "", "", "", true},
      {"web service, complete account", true, false, "", "http://ws.test", "lab", "pw", true},
      {"web service, no password", true, false, "smtp.lab.test", "http://ws.test", "lab", "",
       false},
      {"web service, no address", true, true, "", "", "lab", "pw", false},
  };
  for (const auto& c : cases) {
    // Both the store and the record are emptied, because a value left in the record by the row
    // before would count wherever a setting is not stored.
    settings.clear();
    zycommondata.Emailsettings.clear();
    settings.setid("InvEmailviaWS", c.ws ? "1" : "0");
    // The blanks around the 1 are deliberate: the MAPI row without an SMTP server can only give
    // true if they are ignored.
    settings.setid("InvEmailviaMAPI", c.mapi ? " 1 " : "0");
    settings.setid("SMTPServer", c.smtpserver);
    settings.setid("WSAddress", c.wsaddress);
    settings.setid("WSUser", c.wsuser);
    // The password is stored in scrambled form, which is how emailconfigured expects to read it.
    // An empty one takes the same path and must still count as missing.
    settings.setid("WSPassword", scramblesetting(c.wspassword));
    EXPECT_EQ(zycommondata.emailconfigured(), c.configured) << c.what;
  }
}

// Nothing is stored here, so the flag set in the record decides the answer both times.
TEST_F(CommonRecord, EmailConfiguredKeepsFieldsThatAreNotStored) {
  zycommondata.Emailsettings.emailviamapi = true;
  EXPECT_TRUE(zycommondata.emailconfigured());
  zycommondata.Emailsettings.emailviamapi = false;
  EXPECT_FALSE(zycommondata.emailconfigured());
}

}  // namespace

// ---- The objects of later folders ---------------------------------------------------------------

namespace heldobjects {

// Names in the order their deleters ran. It lives at namespace scope so that the deleters reach it
// without a capture, and it outlasts each test, so a test clears it before use.
std::vector<std::string> freed;
char dummy[8];

// Gives a pointer that is not null but has no object behind it. It may only be tested for null and
// handed to a deleter that leaves it alone; reading through it or deleting it would be undefined.
template <class T>
T* fake() {
  return reinterpret_cast<T*>(dummy);
}

// Every optional object of the record present, each recording its own freeing.
void setall(zycommondatadefn& c) {
  // The objects are set in another order than done frees them, so the order check can't pass just
  // by following the assignments.
  c.Kittingsdata = heldobject<tzykittingobj>(fake<tzykittingobj>(),
                                             [](tzykittingobj*) { freed.push_back("Kittingsdata"); });
  c.GlazingCells = heldobject<glazingcellarray>(
      fake<glazingcellarray>(), [](glazingcellarray*) { freed.push_back("GlazingCells"); });
  c.Featuredisc = heldobject<zyfeaturediscobj>(
      fake<zyfeaturediscobj>(), [](zyfeaturediscobj*) { freed.push_back("Featuredisc"); });
  c.Engravingcodes = heldobject<zyengraveobj>(
      fake<zyengraveobj>(), [](zyengraveobj*) { freed.push_back("Engravingcodes"); });
  c.commontokens = heldobject<commontokensdefn>(
      fake<commontokensdefn>(), [](commontokensdefn*) { freed.push_back("commontokens"); });
  c.DVIObj = heldobject<tQZRDVIObj>(fake<tQZRDVIObj>(), [](tQZRDVIObj*) { freed.push_back("DVIObj"); });
}

}  // namespace heldobjects

TEST_F(CommonRecord, DoneFreesEveryHeldObjectInItsOrder) {
  heldobjects::freed.clear();
  heldobjects::setall(zycommondata);
  zycommondata.done();
  // Comparing the whole list checks the order and also that each deleter ran exactly once. DVIObj
  // was set last and must go first.
  EXPECT_EQ(heldobjects::freed,
            (std::vector<std::string>{"DVIObj", "Kittingsdata", "commontokens", "GlazingCells",
                                      "Featuredisc", "Engravingcodes"}));
  EXPECT_FALSE(zycommondata.Kittingsdata || zycommondata.GlazingCells || zycommondata.Featuredisc ||
               zycommondata.Engravingcodes || zycommondata.commontokens || zycommondata.DVIObj);
}

// Without makers the optional holders stay empty, and done must pass over them and still free the
// mail object.
TEST_F(CommonRecord, DoneWithNoneOfTheOptionalObjects) {
  EXPECT_FALSE(zycommondata.Kittingsdata || zycommondata.GlazingCells || zycommondata.Featuredisc ||
               zycommondata.Engravingcodes || zycommondata.DVIObj);
  zycommondata.done();
  EXPECT_FALSE(zycommondata.EmailObj);
}

TEST_F(CommonRecord, InitSetsTheOptionalObjectsToNone) {
  heldobjects::freed.clear();
  heldobjects::setall(zycommondata);
  // init runs on a record that still holds six objects. Each must go through its deleter before
  // its holder is emptied, hence six names; their order is not checked here.
  zycommondata.init();
  EXPECT_EQ(heldobjects::freed.size(), 6u);  // nothing held is lost
  EXPECT_FALSE(zycommondata.Kittingsdata || zycommondata.GlazingCells || zycommondata.Featuredisc ||
               zycommondata.Engravingcodes || zycommondata.DVIObj);
}

TEST_F(CommonRecord, InitMakesTheTokenCacheAfterTheListsAndStartupTheLocalSettings) {
  // The fixture has already built the record without makers, so it is taken down first and built
  // again with them.
  shutdowncommon();
  std::vector<std::string> made;
  // The makers note what already exists at the moment they are called, which turns the order of
  // start-up into text that can be compared. They hold a reference to made, so they must not stay
  // installed after this test.
  commonmakers.commontokens = [&] {
    // The product lists, made just before, are there; the cache comes after them.
    made.push_back(zycommondata.lensOEMesslist && zycommondata.EmailObj ? "commontokens after lists"
                                                                        : "commontokens too early");
    return heldobject<commontokensdefn>(heldobjects::fake<commontokensdefn>(),
                                        [](commontokensdefn*) {});
  };
  commonmakers.localconfig = [&] {
    made.push_back(zycommondata.commontokens ? "localconfig after the record" : "localconfig early");
    return heldobject<zylocalconfigdefn>(heldobjects::fake<zylocalconfigdefn>(),
                                         [](zylocalconfigdefn*) {});
  };
  initcommon();
  EXPECT_EQ(made, (std::vector<std::string>{"commontokens after lists", "localconfig after the record"}));
  EXPECT_TRUE(zycommondata.commontokens && zylocalconfig);
  shutdowncommon();
  EXPECT_FALSE(zycommondata.commontokens || zylocalconfig);
  // Removes the makers before the last start-up, which must then leave both objects empty.
  commonmakers = commonmakersdefn{};
  initcommon();
  EXPECT_FALSE(zycommondata.commontokens || zylocalconfig);  // no maker installed: nothing made
}
