// The data application object on the real server: opening once, the settings it reads at
// opening, closing (and staying open when locked), the courier settings, the settings source
// of the mail objects and the dashboard's date window.
#include <gtest/gtest.h>

#include "base/mail/settingssource.h"
#include "tables/settingsmailsource.h"
#include "tables/zydataapp.h"
#include "tests/tables/tablestest.h"
#include "platform/scopedprovider.h"

namespace {

// Tests the life of the one global data application object: opening it from a configuration,
// reading settings while it opens, and closing it. Each test writes settings rows or a
// configuration first, calls openzydataapp, and then looks at the object through the global
// pointer or the accessor functions. Since an open object is handed back unchanged, tests that
// need a fresh one call closezydataapp in between. Settings are reached through a main object that
// keeps its loaded rows and a courier object that reads the server again. The date window test at
// the end needs neither the fixture nor the global object.
class DataAppTest : public tablestest::TablesTest {
 protected:
  void SetUp() override {
    tablestest::TablesTest::SetUp();
    db.reset();  // the object under test opens its own
    writeconfig(layer->datafolder, labconfig());
  }
  void TearDown() override {
    // The settings source is global, so one set by a test would otherwise carry over into the
    // next.
    setsettingssource(nullptr);
    tablestest::TablesTest::TearDown();
  }
  // Writes through the separate connection. Values that are read during opening have to be in
  // place before openzydataapp is called.
  void settingrows(std::initializer_list<std::pair<std::string, std::string>> r) {
    for (const auto& [id, value] : r)
      conn.Execute("INSERT INTO settings (IDField, Setting) VALUES (" + platform::sql::str(conn, id) +
                   ", " + platform::sql::str(conn, value) + ")");
  }
};

TEST_F(DataAppTest, OpensOnceAndHandsOutTheSettings) {
  settingrows({{"LABNAME", "North Lab"}});
  // Before any opening the accessors answer with false, null or an empty name, so callers can ask
  // without opening first.
  EXPECT_FALSE(zydataappassigned());
  EXPECT_EQ(getsettingsobj(), nullptr);
  EXPECT_EQ(getzydatabasename(), "");

  ASSERT_TRUE(openzydataapp()) << globalzydataapp->Openlog.Text();
  zydataapp* first = globalzydataapp;
  EXPECT_TRUE(zydataappassigned());
  EXPECT_TRUE(first->databaseopened);
  EXPECT_EQ(getzydatabasename(), dbname);
  ASSERT_NE(getsettingsobj(), nullptr);
  EXPECT_TRUE(getsettingsobj()->TableOpen);
  EXPECT_FALSE(getsettingsobj()->refreshonfind);
  // The stored id is LABNAME; ids are found without regard to case.
  EXPECT_EQ(getsettingsobj()->findid("LabName", ""), "North Lab");
  const StringList& log = first->Openlog;
  EXPECT_EQ(log[0], "Opening");
  EXPECT_EQ(log[1], "Files folder=" + layer->datafolder);
  EXPECT_EQ(log[2], "");  // no configuration in the program's folder
  EXPECT_GE(log.IndexOf("Open success"), 0);

  // An unchanged number of log lines shows that the second call did not go through the opening
  // again.
  const int lines = log.Count();
  ASSERT_TRUE(openzydataapp());
  EXPECT_EQ(globalzydataapp, first);
  EXPECT_EQ(first->Openlog.Count(), lines);
}

TEST_F(DataAppTest, AFailedOpeningLeavesNoTables) {
  writeconfig(layer->datafolder, labconfig({{"DATABASENAME", "t_missing_database"}}));
  EXPECT_FALSE(openzydataapp());
  // The second call fails in the same way. The object remains after a failure, without tables but
  // with its log, so the reason can still be read until it is closed.
  EXPECT_FALSE(openzydataapp());
  ASSERT_TRUE(zydataappassigned());
  EXPECT_FALSE(globalzydataapp->databaseopened);
  EXPECT_EQ(getsettingsobj(), nullptr);
  // rfind with position 0 tries only the start of the line, so this asks whether a line begins
  // with the text.
  EXPECT_TRUE(std::any_of(globalzydataapp->Openlog.begin(), globalzydataapp->Openlog.end(),
                          [](const std::string& l) { return l.rfind("Open failed:", 0) == 0; }));
  closezydataapp();
  EXPECT_FALSE(zydataappassigned());
}

TEST_F(DataAppTest, AnOpeningThatFailedIsTriedAgain) {
  writeconfig(layer->datafolder, labconfig({{"DATABASENAME", "t_missing_database"}}));
  EXPECT_FALSE(openzydataapp());
  // The configuration mended: the next call opens without the caller closing first.
  writeconfig(layer->datafolder, labconfig());
  ASSERT_TRUE(openzydataapp()) << globalzydataapp->Openlog.Text();
  EXPECT_TRUE(globalzydataapp->databaseopened);
  EXPECT_NE(getsettingsobj(), nullptr);
  zydataapp* opened = globalzydataapp;
  EXPECT_TRUE(openzydataapp());
  EXPECT_EQ(globalzydataapp, opened);  // an open object stays the same
  closezydataapp();
}

TEST_F(DataAppTest, StatisticsOnlyNeedsADatabaseWithoutCustomers) {
  struct Case {
    std::string setting;
    bool customertable, statisticsonly;
  };
  // The mode needs both a setting of 1 and no customer table. A blank before the 1 does not
  // matter, and an empty setting here stands for no row at all.
  for (const Case& c : {Case{"1", false, true}, Case{"1", true, false}, Case{"0", false, false},
                        Case{"", false, false}, Case{" 1", false, true}}) {
    SCOPED_TRACE(c.setting + (c.customertable ? " with customers" : " without customers"));
    // The database is shared by all the cases, so settings and customer table are put into the
    // wanted state each time.
    conn.Execute("DELETE FROM settings");
    if (!c.setting.empty()) settingrows({{"STATISTICSONLY", c.setting}});
    if (c.customertable)
      conn.Execute("CREATE TABLE IF NOT EXISTS customer (Account VARCHAR(10) PRIMARY KEY)");
    else
      conn.Execute("DROP TABLE IF EXISTS customer");
    ASSERT_TRUE(openzydataapp());
    EXPECT_EQ(globalzydataapp->statisticsonly, c.statisticsonly);
    // The mode is worked out while opening, so the next case needs a new object.
    closezydataapp();
  }
}

TEST_F(DataAppTest, SettingsReadAtOpening) {
  settingrows({{"GLAZINGPRICING", "1"}, {"CREDITFLOATSTATUSCODES", "HS"}, {"EDIMAPPINGS", "1"},
               {"RECORDMAPPINGS", "1"}, {"TINTUVMAPPING", "0"}});
  ASSERT_TRUE(openzydataapp());
  // The whole list is compared, order included. A switch of 1 becomes TRUE and the status code
  // text is passed on as it is, while CustomerMySQLAdd is there without a row of its own above.
  EXPECT_EQ(globalzydataapp->dbobj->sharedopeninfolist.Lines(),
            (std::vector<std::string>{"GlazingPricing=TRUE", "CreditFloatStatuscode=HS",
                                      "CustomerMySQLAdd=TRUE"}));
  EXPECT_TRUE(globalzydataapp->EDIMappingconfigured);
  // The RECORDMAPPINGS row of 1 does not by itself turn this on.
  EXPECT_FALSE(globalzydataapp->mappingconfigured);
  EXPECT_FALSE(globalzydataapp->TintUVMappingConfigured);
}

TEST_F(DataAppTest, OptionsOfTheCaller) {
  const std::string site = layer->temp.mkdir("site");
  writeconfig(site, labconfig({{"SESSIONID", "S2"}}));
  // With no configuration left in the data folder, session S2 can only have come from the site
  // folder.
  std::filesystem::remove(layer->datafolder + "Tesmaraconfig.data");
  // Allocated for the global pointer, which closezydataapp sets back to null. The options
  // therefore hold until that close and must be set again for another opening.
  zydataappoptions = new zydataappoptionsdefn{false, site, true, true, true};
  ASSERT_TRUE(openzydataapp());
  EXPECT_EQ(globalzydataapp->Configpath, site);
  EXPECT_EQ(globalzydataapp->dbobj->connectionnum, "S2");
  EXPECT_TRUE(globalzydataapp->InventoryConfigured);
  EXPECT_TRUE(globalzydataapp->InventoryAllocationused);
  EXPECT_EQ(getsettingsobj(), nullptr);  // database only
  // The answer follows the caller's options: false while they are set, and true again once closing
  // has cleared them.
  EXPECT_FALSE(zydataapp::pricetableswanted());
  closezydataapp();
  EXPECT_EQ(zydataappoptions, nullptr);
  EXPECT_TRUE(zydataapp::pricetableswanted());

  // A configuration in the program's folder is the one opened.
  writeconfig(exefolder, labconfig({{"SESSIONID", "EXE"}}), "TESMARACONFIG.DATA");
  ASSERT_TRUE(openzydataapp());
  EXPECT_EQ(globalzydataapp->Configpath, exefolder);
  EXPECT_EQ(globalzydataapp->dbobj->connectionnum, "EXE");
}

TEST_F(DataAppTest, ClosingWritesPendingChangesBeforeTheDatabaseGoes) {
  ASSERT_TRUE(openzydataapp());
  tzysettings* settings = getsettingsobj();
  globalzydataapp->OpenCouriersettings("ann");
  tzysettings* courier = globalzydataapp->CourierSettingsobj.get();
  ASSERT_NE(courier, nullptr);
  EXPECT_TRUE(courier->TableOpen);
  for (tzysettings* s : {settings, courier}) {
    // One added row stays below the count of 10, so adddata succeeds while the table on the server
    // is still empty.
    s->flushcount = 10;  // held back until the table closes
    // Each object writes its own id, so the two pending rows do not collide and both can be
    // counted after closing.
    s->d = {s == settings ? "MAINPENDING" : "COURIERPENDING", "1"};
    ASSERT_TRUE(s->adddata());
  }
  EXPECT_EQ(count("settings"), 0);
  // Kept only as a value to look up in the session. The object behind it is gone after closing, so
  // the pointer must not be followed.
  tMysqlJardatabase* database = globalzydataapp->dbobj.get();
  closezydataapp();
  EXPECT_FALSE(zydataappassigned());
  EXPECT_EQ(count("settings"), 2);
  EXPECT_FALSE(globaljarsession->isregistered(database));
  closezydataapp();  // nothing left to close
}

TEST_F(DataAppTest, ALockedObjectStaysOpen) {
  ASSERT_TRUE(openzydataapp());
  zydataappoptions = new zydataappoptionsdefn{};
  // While locked, closing does nothing: the object, the caller's options, the settings table and
  // the connection all stay.
  globalzydataapp->setlocked();
  closezydataapp();
  ASSERT_TRUE(zydataappassigned());
  EXPECT_NE(zydataappoptions, nullptr);
  ASSERT_NE(getsettingsobj(), nullptr);
  EXPECT_TRUE(getsettingsobj()->TableOpen);
  EXPECT_TRUE(globalzydataapp->dbobj->opened());
}

TEST_F(DataAppTest, CourierSettingsAreASecondObjectOnTheSettings) {
  settingrows({{"COURIER_DPD_ACCOUNT", "123"}});
  ASSERT_TRUE(openzydataapp());
  globalzydataapp->OpenCouriersettings("ann");
  tzysettings* courier = globalzydataapp->CourierSettingsobj.get();
  globalzydataapp->OpenCouriersettings("ann");
  EXPECT_EQ(globalzydataapp->CourierSettingsobj.get(), courier);
  EXPECT_NE(courier, getsettingsobj());
  EXPECT_EQ(courier->findid("Courier_DPD_Account", ""), "123");
  // The main object keeps the rows it loaded; the courier object reads the server again.
  ASSERT_TRUE(getsettingsobj()->setid("COURIER_DPD_ACCOUNT", "456"));
  EXPECT_EQ(courier->findid("COURIER_DPD_ACCOUNT", ""), "456");
  ASSERT_TRUE(courier->setid("COURIER_DPD_ACCOUNT", "789"));
  // 456 is the value this object wrote itself. It answers from its own rows and does not see the
  // 789 written by the courier object.
  EXPECT_EQ(getsettingsobj()->findid("COURIER_DPD_ACCOUNT", ""), "456");
}

TEST_F(DataAppTest, TheMailSettingsSourceFollowsTheOpenSettings) {
  settingrows({{"SMTPSERVER", "mail.lab"}, {"SMTPPORT", "587"}, {"SMTPTLS", " 1"}});
  // The source can be set before anything is open because it looks for the open settings at each
  // call. It gives the defaults now, the stored values after opening, and the defaults again after
  // closing.
  setsettingssource(&zysettingssource());
  // Starts as true so that the false below must have been written by the call.
  bool exists = true;
  EXPECT_EQ(settingssource().findid2("SMTPServer", "none", exists), "none");
  EXPECT_FALSE(exists);

  ASSERT_TRUE(openzydataapp());
  EXPECT_EQ(settingssource().findid2("SMTPServer", "none", exists), "mail.lab");
  EXPECT_TRUE(exists);
  EXPECT_EQ(settingssource().findid("smtpport", "25"), "587");
  // The stored value has a blank before the 1 and still counts as true. SMTPSSL has no row, so its
  // default is returned.
  EXPECT_TRUE(settingssource().findbool("SMTPTLS", false));
  EXPECT_TRUE(settingssource().findbool("SMTPSSL", true));
  EXPECT_EQ(settingssource().findid2("SMTPUser", "", exists), "");
  // The returned text is empty either way; only this flag tells a missing row from an empty
  // setting.
  EXPECT_FALSE(exists);

  closezydataapp();
  EXPECT_EQ(settingssource().findid("SMTPServer", "none"), "none");
}

TEST(DashWindow, BoundsComeFromTheParsedDate) {
  platform::SqlConnection c;
  c.Connect(sqltest::serverparams());
  // The clock is fixed so that an empty date gives a known day, 250301.
  platform::scopedprovider testclock(platform::clockslot(),
                                     platform::fixedlocalclock(platform::encodedatetime(2025, 3, 1, 9, 0, 0)));
  struct Case {
    std::string adate, from, to;
  };
  // The window starts 62 days before its last day: 250301 goes back to 241229, and 240101 to
  // 231031. Text that is not a date, such as 991399 with month 13, falls back to today's window,
  // so the caller's text itself never reaches the statement.
  for (const Case& k : {Case{"250301", "241229", "250301"}, Case{"", "241229", "250301"},
                        Case{"240101", "231031", "240101"},
                        Case{"250301\" or 1=1 --", "241229", "250301"},
                        Case{"991399", "241229", "250301"}}) {
    SCOPED_TRACE(k.adate);
    EXPECT_EQ(dashwindowsql(c, "dash", k.adate),
              "select * from `dash` where `date` >= '" + k.from + "' and `date` <= '" + k.to + "'");
  }
  testclock.set(nullptr);  // the system clock for the rest of the test
}

}  // namespace
