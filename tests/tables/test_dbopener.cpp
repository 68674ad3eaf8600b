// The database opener against the real server: where the lab configuration is looked for,
// its DATABASE and CONNECTION keys, the folders it sets and the database log it writes.
#include <gtest/gtest.h>

#include <utime.h>

#include <chrono>
#include <filesystem>

#include "base/qzrfolders.h"
#include "platform/scopedprovider.h"
#include "tables/dbopener.h"
#include "tests/tables/tablestest.h"

namespace {

namespace fs = std::filesystem;

// Opens databases from configuration files that the tests write into temporary folders, then
// checks the database object, the global folder settings and the log. openwith() passes the opener
// the fixture's pointer, which must be empty: the opener fills it even when the open fails, so the
// log can still be examined, and does nothing when it is already set. That is why `opened` is
// reset before a further attempt. Log lines are read in two places, the object's fulllog through
// logged() and the day's file through dblog(). The last two tests check plain rules without the
// fixture.
class OpenerTest : public tablestest::TablesTest {
 protected:
  void TearDown() override {
    opened.reset();
    tablestest::TablesTest::TearDown();
  }
  bool openwith(const std::string& configpath = "") {
    return opendatabasefromconfig(opened, configpath, nullptr);
  }
  // The day's database log in the logs folder of the data folder (1 January: "db01.log").
  std::string dblog() const { return readfile(layer->datafolder + "logs/db01.log"); }
  // The null check makes a missing object a failed expectation instead of a crash.
  bool logged(const std::string& line) const {
    return opened && opened->fulllog.IndexOf(line) >= 0;
  }
  // Sets both the access and the modification time, converting the given local time first, so that
  // a file can be made to look old.
  void settime(const std::string& path, platform::TDateTime when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(platform::localtotimepoint(when));
    const ::utimbuf times{t, t};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
  }

  std::unique_ptr<tMysqlJardatabase> opened;
};

TEST_F(OpenerTest, OpensTheDatabaseOfTheDataFoldersConfiguration) {
  const auto server = sqltest::serverstate();
  // The Extra line goes in as raw text after the keys and comes out again among the connection
  // parameters.
  writeconfig(layer->datafolder, labconfig({}, "Extra=1\r\n"));
  ASSERT_TRUE(openwith()) << dblog();
  ASSERT_TRUE(opened->opened());
  EXPECT_EQ(opened->databasename, dbname);
  // The session must know the database by name, and as this same object rather than a second one.
  EXPECT_EQ(globaljarsession->finddatabase(dbname), opened.get());
  EXPECT_EQ(opened->ahostname, "127.0.0.1");
  EXPECT_EQ(opened->aport, server.at("port"));
  EXPECT_GE(opened->params.IndexOf("port=" + server.at("port")), 0);
  EXPECT_GE(opened->params.IndexOf("Extra=1"), 0);
  EXPECT_EQ(opened->connectionnum, "A");
  EXPECT_TRUE(opened->retainserverorder);  // a server of major version 10

  EXPECT_EQ(zyfilesfolder, layer->datafolder);
  EXPECT_EQ(masterdatafolder, layer->datafolder + "masterdata/");
  EXPECT_TRUE(platform::folderexists(layer->datafolder + "logs"));
  EXPECT_EQ(opened->logname, layer->datafolder + "logs/db01.log");
  EXPECT_EQ(opened->exename, exefolder + "drenmor");
  EXPECT_EQ(opened->gotip, "10.1.2.3");

  StringList block;
  block.SetText(dblog());
  // Guards the fixed positions read below: time, program with address, files folder. The remaining
  // lines are looked for at any position.
  ASSERT_GT(block.Count(), 3);
  EXPECT_EQ(block[0], platform::datetimetostr(layer->clock, platform::appformatsettings()));
  EXPECT_EQ(block[1], exefolder + "drenmor 10.1.2.3");
  EXPECT_EQ(block[2], "zyfilesfolder=" + layer->datafolder);
  // Each line has to be in the file and in the object's own log. The password line shows eight
  // stars, and "Connection params" is joined to its value without a separator.
  for (const std::string& line : std::vector<std::string>{
           "exepath=" + exefolder, "Datafolder=" + layer->datafolder,
        layer->datafolder + "Tesmaraconfig.data", "DATABASE DATABASENAME " + dbname,
        "DATABASE HOSTNAME 127.0.0.1", "DATABASE MYSQLPORT " + server.at("port"),
        "DATABASE DRIVERNAME MYSQL", "DATABASE USERPASSWORD ********", "Zydatadefn:" + dbname,
           "Connection paramsExtra=1", "Open success", "DBProductName = MySQL",
           "Version = " + opened->dbproductversion}) {
    EXPECT_GE(block.IndexOf(line), 0) << line;
    EXPECT_TRUE(logged(line)) << line;
  }
  // Neither the password nor its enciphered text reaches the log.
  const std::string all = dblog() + opened->fulllog.Text();
  EXPECT_EQ(all.find(server.at("password")), std::string::npos);
  EXPECT_EQ(all.find(scramblesetting(server.at("password"))), std::string::npos);
}

TEST_F(OpenerTest, KeysOfTheConfiguration) {
  struct Case {
    std::map<std::string, std::string> keys;
    std::function<void(tMysqlJardatabase&)> check;
  };
  // With HOSTNAME blank the host comes out of the database name. ORDERBY is switched on by "1" but
  // not by "TRUE", and SESSIONID has no effect when no configuration path is given.
  const std::vector<Case> cases = {
      {{{"DATABASENAME", "\\\\127.0.0.1\\" + dbname}, {"HOSTNAME", ""}},
       [&](tMysqlJardatabase& d) {
         EXPECT_EQ(d.ahostname, "127.0.0.1");
         EXPECT_EQ(d.databasename, dbname);
         EXPECT_TRUE(d.opened());
       }},
      {{{"ORDERBY", "1"}, {"Working", "/work/here/"}, {"COLLATION", "latin1_bin"}},
       [](tMysqlJardatabase& d) {
         EXPECT_TRUE(d.wantordered1);
         EXPECT_EQ(d.workingfolder, "/work/here/");
         EXPECT_EQ(d.collationtouse, "latin1_bin");
       }},
      {{{"ORDERBY", "TRUE"}}, [](tMysqlJardatabase& d) { EXPECT_FALSE(d.wantordered1); }},
      {{{"SESSIONID", "S7"}}, [](tMysqlJardatabase& d) { EXPECT_EQ(d.connectionnum, "A"); }},
  };
  for (const Case& c : cases) {
    // The map is sorted, so the trace names the first key in that order, COLLATION for the second
    // case. Every case needs at least one key, as an empty map has no first element to read.
    SCOPED_TRACE(c.keys.begin()->first);
    writeconfig(layer->datafolder, labconfig(c.keys));
    opened.reset();
    // Reading the log in the failure message is possible because the opener leaves an object
    // behind even when it fails.
    ASSERT_TRUE(openwith()) << opened->fulllog.Text();
    c.check(*opened);
  }
  // With a configuration path the session id is the connection tag ("A" without one).
  const std::string file = writeconfig(layer->temp.mkdir("cfg"), labconfig({{"SESSIONID", "S7"}}));
  opened.reset();
  ASSERT_TRUE(openwith(file));
  EXPECT_EQ(opened->connectionnum, "S7");
  EXPECT_TRUE(logged(file));
  writeconfig(layer->temp.path() + "cfg/", labconfig());
  // The file at the same path has been rewritten without SESSIONID, so a tag of S7 here would mean
  // that the earlier value had survived.
  opened.reset();
  ASSERT_TRUE(openwith(file));
  EXPECT_EQ(opened->connectionnum, "A");
}

TEST_F(OpenerTest, DriverFilesAreLoggedWithTheDriversFolder) {
  struct Case {
    std::string library, vendor, driverpath, client;
  };
  // The driver path is the folder of LIBRARYNAME without its last separator, whichever kind of
  // slash it uses. VENDORLIB, when given, is the client library as it stands; otherwise
  // libmysql.dll is put in the driver's folder, or named alone when there is no folder.
  for (const Case& c : {Case{"/opt/drv/dbxmys.dll", "", "/opt/drv", "/opt/drv/libmysql.dll"},
                        Case{"C:\\drv\\dbxmys.dll", "", "C:\\drv", "C:\\drv\\libmysql.dll"},
                        Case{"/opt/drv/dbxmys.dll", "/usr/lib/libmariadb.so", "/opt/drv",
                             "/usr/lib/libmariadb.so"},
                        Case{"", "", "", "libmysql.dll"}}) {
    SCOPED_TRACE(c.library);
    writeconfig(layer->datafolder, labconfig({{"LIBRARYNAME", c.library}, {"VENDORLIB", c.vendor}}));
    opened.reset();
    ASSERT_TRUE(openwith());
    EXPECT_TRUE(logged("driverpath=" + c.driverpath));
    EXPECT_TRUE(logged(c.client));
  }
}

TEST_F(OpenerTest, TheConfigurationIsLookedForInTheProgramsFoldersOnly) {
  // Files planted in the current folder and along PATH are never read.
  const std::string planted = layer->temp.mkdir("planted");
  writeconfig(planted, labconfig({{"DATABASENAME", "planted"}}));
  // The current folder and PATH belong to the whole process, so both are saved here and put back
  // before anything is checked; the outcome waits in a variable meanwhile.
  const fs::path savedcwd = fs::current_path();
  const std::string savedpath = platform::getenvironment("PATH");
  fs::current_path(planted);
  platform::setenvironment("PATH", planted + ":" + savedpath);
  const bool fromplanted = openwith();
  fs::current_path(savedcwd);
  platform::setenvironment("PATH", savedpath);
  EXPECT_FALSE(fromplanted);
  // An empty name shows that no configuration was read at all, not merely that the open failed.
  EXPECT_EQ(opened->databasename, "");
  EXPECT_TRUE(logged("Missing " + layer->datafolder + "Tesmaraconfig.data"));
  EXPECT_TRUE(logged("Check " + exefolder + "Tesmaraconfig.data"));
  EXPECT_TRUE(logged("Check " + layer->localfolderpath + "Tesmaraconfig.data"));
  for (const std::string& line : opened->fulllog)
    EXPECT_EQ(line.find("planted/Tesmaraconfig"), std::string::npos) << line;
  EXPECT_TRUE(std::any_of(opened->fulllog.begin(), opened->fulllog.end(),
                          [](const std::string& l) { return l.rfind("Open failed:", 0) == 0; }));

  // One in the local folder is found; its folder becomes the files folder.
  writeconfig(layer->localfolderpath, labconfig(), "tesmaraconfig.DATA");
  opened.reset();
  ASSERT_TRUE(openwith());
  // The line gives the name looked for and then the name found. They differ in letter case, so the
  // search has to ignore case even on a file system that does not.
  EXPECT_TRUE(logged("Found " + layer->localfolderpath + "Tesmaraconfig.data   " +
                     layer->localfolderpath + "tesmaraconfig.DATA"));
  EXPECT_TRUE(logged("Files folder reset " + layer->localfolderpath + " via " + layer->localfolderpath));
  EXPECT_EQ(zyfilesfolder, layer->localfolderpath);
  EXPECT_EQ(datafolder(), layer->localfolderpath);
  EXPECT_TRUE(platform::folderexists(layer->localfolderpath + "logs"));
}

TEST_F(OpenerTest, AConfigurationPathNamingAFolder) {
  const std::string folder = layer->temp.mkdir("site");
  writeconfig(folder, labconfig(), "labconfig.data");
  // The folder is passed without its closing slash and holds only labconfig.data. The usual name
  // is looked for there and in two other folders first, and the open still succeeds, so the
  // differently named file is taken in the end.
  ASSERT_TRUE(openwith(removeslash(folder)));
  EXPECT_TRUE(logged("Datafolder=" + removeslash(folder)));
  EXPECT_TRUE(logged("Missing " + folder + "Tesmaraconfig.data"));
  EXPECT_TRUE(logged("Check " + exefolder + "Tesmaraconfig.data"));
  EXPECT_TRUE(logged("Check " + layer->datafolder + "Tesmaraconfig.data"));
  EXPECT_EQ(opened->databasename, dbname);
  // The program's own folder, when it holds one, is read first.
  writeconfig(exefolder, labconfig({{"SESSIONID", "EXE"}}));
  opened.reset();
  ASSERT_TRUE(openwith(folder));
  // The tag EXE can only come from the file in the program's folder, as labconfig.data sets no
  // session id.
  EXPECT_EQ(opened->connectionnum, "EXE");
}

TEST_F(OpenerTest, TheFilesKeyMovesTheDataFolders) {
  const std::string files = layer->temp.mkdir("labfiles");
  writeconfig(layer->datafolder, labconfig({{"Files", files}}));
  ASSERT_TRUE(openwith());
  EXPECT_TRUE(logged("Zyfilesfolder changed from " + layer->datafolder + " to " + files));
  EXPECT_EQ(zyfilesfolder, files);
  EXPECT_EQ(datafolder(), files);
  EXPECT_EQ(masterdatafolder, files + "masterdata/");
  EXPECT_EQ(opened->logname, files + "logs/db01.log");
  EXPECT_FALSE(readfile(files + "logs/db01.log").empty());

  // The first opening moved the cached data folder to labfiles. It is set back by hand so that the
  // next opening looks where the new configuration is written.
  datafoldercache = layer->datafolder;
  // This folder is never created, and a Files key naming a folder that does not exist leaves the
  // data folders where they were.
  writeconfig(layer->datafolder, labconfig({{"Files", layer->temp.path() + "nowhere/"}}));
  opened.reset();
  ASSERT_TRUE(openwith());
  EXPECT_EQ(zyfilesfolder, layer->datafolder);
  EXPECT_EQ(datafolder(), layer->datafolder);
}

TEST_F(OpenerTest, OldDatabaseLogsAreClearedOneOpeningInTwentyFive) {
  const std::string logs = layer->temp.mkdir("data/logs");
  writeconfig(layer->datafolder, labconfig());
  auto plant = [&] {
    for (const std::string name : {"db05.log", "db31.log", "other.log"}) {
      std::ofstream(logs + name) << "x";
    }
    // Each file tests one condition: db05.log is an old database log, db31.log a recent one, and
    // other.log is as old as the first but not named like a database log. Only db05.log may go.
    settime(logs + "db05.log", platform::encodedatetime(2024, 11, 1, 12, 0, 0));
    settime(logs + "other.log", platform::encodedatetime(2024, 11, 1, 12, 0, 0));
    settime(logs + "db31.log", platform::encodedatetime(2024, 12, 20, 12, 0, 0));
  };
  plant();
  // The random numbers, given back as they were when the test ends.
  platform::scopedprovider<jarrandomfunction> random{jarrandomslot(),
                                                     [](int below) { return below == 25 ? 1 : 0; }};
  // The draw below 25 gives 1 here, so nothing is cleared. Any other limit would draw 0, which
  // ties the test to one opening in twenty-five.
  ASSERT_TRUE(openwith());
  EXPECT_TRUE(platform::fileexists(logs + "db05.log"));

  // A draw of 0 is the one that clears; the files planted before the first opening are still there
  // for it.
  random.set([](int) { return 0; });
  opened.reset();
  ASSERT_TRUE(openwith());
  EXPECT_FALSE(platform::fileexists(logs + "db05.log"));
  EXPECT_TRUE(platform::fileexists(logs + "db31.log"));
  EXPECT_TRUE(platform::fileexists(logs + "other.log"));
}

TEST_F(OpenerTest, FailuresAndASetDatabase) {
  // No configuration anywhere: every default, the open fails, the block is still written.
  EXPECT_FALSE(openwith());
  ASSERT_NE(opened, nullptr);
  EXPECT_FALSE(opened->opened());
  EXPECT_NE(dblog().find("Open failed:"), std::string::npos);
  // An absent password is logged as blank, not as stars, so the log tells a missing password from
  // a hidden one.
  EXPECT_NE(dblog().find("DATABASE USERPASSWORD \r\n"), std::string::npos);

  // A database already set: nothing done, nothing logged.
  const std::string before = dblog();
  // Only the address is kept, to show that the refused call did not replace the object.
  tMysqlJardatabase* kept = opened.get();
  writeconfig(layer->datafolder, labconfig());
  EXPECT_FALSE(openwith());
  EXPECT_EQ(opened.get(), kept);
  EXPECT_EQ(dblog(), before);

  // A wrong password is refused by the server.
  opened.reset();
  writeconfig(layer->datafolder, labconfig({{"USERPASSWORD", scramblesetting("wrong")}}));
  EXPECT_FALSE(openwith());
  EXPECT_EQ(dblog().find(scramblesetting("wrong")), std::string::npos);
}

TEST(OpenerRules, HostFromTheDatabaseName) {
  struct Case {
    std::string name, host, database;
  };
  // A name with two leading slashes of either kind is split at its last separator, so
  // \\srv\sub\labdb gives the host srv\sub and the database labdb. A name without them is all
  // database, on 127.0.0.1.
  for (const Case& c : {Case{"\\\\labserver\\labdb", "labserver", "labdb"},
                        Case{"labdb", "127.0.0.1", "labdb"},
                        Case{"\\\\labserver\\", "labserver", ""},
                        Case{"//labserver/labdb", "labserver", "labdb"},
                        Case{"\\\\srv\\sub\\labdb", "srv\\sub", "labdb"},
                        Case{"", "127.0.0.1", ""}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hostfromdatabasename(c.name), c.host);
    EXPECT_EQ(databasefromdatabasename(c.name), c.database);
  }
}

TEST(OpenerRules, ServerOrderByProductAndVersion) {
  struct Case {
    std::string product;
    int ver1, ver2;
    bool configured, result;
  };
  // For MySQL, in any letter case, version 5.0 follows the configured value, later versions are
  // always true and 4.1 is false even when configured. The major number decides first, or 8.0
  // would fall below 5.1. Other products follow the configured value.
  for (const Case& c : {Case{"MySQL", 5, 0, false, false}, Case{"MySQL", 5, 0, true, true},
                        Case{"mysql", 5, 1, false, true}, Case{"MySQL", 8, 0, false, true},
                        Case{"MySQL", 10, 11, false, true}, Case{"MySQL", 4, 1, true, false},
                        Case{"Other", 9, 0, true, true}, Case{"Other", 9, 0, false, false}}) {
    SCOPED_TRACE(c.product + " " + std::to_string(c.ver1) + "." + std::to_string(c.ver2));
    EXPECT_EQ(retainserverorderfor(c.product, c.ver1, c.ver2, c.configured), c.result);
  }
}

}  // namespace
