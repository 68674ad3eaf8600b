// The lab data module started from a lab configuration: the keys, the start-up's steps, the
// first selection, the optional tables, the next job number, and the connection's upkeep
// (the reconnection budget, restore, a simulated failure, the orderly close).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/qzrcipher.h"
#include "base/qzrdates.h"
#include "db/mysqljardatabase.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtray.h"
#include "order/labconfig.h"
#include "platform/inifile.h"
#include "platform/sqlhelpers.h"
#include "tests/db/dbtest.h"

#include "tests/support/testhelpers.h"
#include "tests/support/endsession.h"

namespace {

bool hasline(const StringList& list, const std::string& part) {
  for (int i = 0; i < list.Count(); ++i)
    if (list[i].find(part) != std::string::npos) return true;
  return false;
}

using testsupport::countlines;

class DataModStart : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    files = layer->temp.mkdir("labfiles");
    dm = std::make_unique<TQZRDataModule>();
    QZRDataModule = dm.get();
  }
  void TearDown() override {
    dm.reset();
    dbtest::DbTest::TearDown();
  }
  // The DATABASE section reaching the test's database, then the extra lines.
  std::string config(const std::string& extra = "", const std::string& password = "") {
    auto s = sqltest::serverstate();
    return "[DATABASE]\r\nDATABASENAME=" + dbname + "\r\nHOSTNAME=127.0.0.1\r\nMYSQLPORT=" + s["port"] +
           "\r\nUSERNAME=" + s["user"] + "\r\nUSERPASSWORD=" +
           scramblesetting(password.empty() ? s["password"] : password) + "\r\n" + extra;
  }
  void writeconfig(const std::string& text, const std::string& name = "Labconfig.data") {
    layer->temp.write("labfiles/" + name, text);
  }
  void start(const std::string& account = "") {
    log.Clear();
    dm->initialisesql(files, account, &log);
  }
  std::string q(const std::string& v) { return platform::sql::str(conn, v); }

  std::string files;
  std::unique_ptr<TQZRDataModule> dm;
  StringList log;
};

TEST_F(DataModStart, StartsFromTheConfiguration) {
  conn.Execute("INSERT INTO orders (AutoJobnum, OrderID, AccountNo, OrderStatus) VALUES "
               "(41, 'A1', 'A', 0), (99999999, 'A2', 'A', 0)");
  writeconfig(config());
  start();
  EXPECT_TRUE(dm->sqlinitialised) << dm->sqlerrorlist.Text();
  EXPECT_TRUE(dm->fDBConnected);
  EXPECT_EQ(dm->dbconnecttries, 0);  // the job number read worked
  EXPECT_EQ(dm->NextNuminc, 1);
  for (const char* step : {"QZRDataMod:SQL Init: FALSE", "QZRDataMod:User=", "QZRDataMod:2", "QZRDataMod:5",
                           "QZRDataMod:20", "QZRDataMod:24", "QZRDataMod:26", "Set cds", "portnum="})
    EXPECT_TRUE(hasline(log, step)) << step << "\n" << log.Text();
  EXPECT_EQ(dm->InitialCommandtext,
            "SELECT `AutoJobnum`, `OrderID`, `AccountNo`, `Reference`, `OrderStatus`, `EnteredDate`, "
            "`ReceivedDate`, `JobTray` FROM `orders` where 1>1");
  // The next job number: the highest below 99999999, plus one; the selection is back.
  EXPECT_EQ(dm->DBOrder->Nextjobno, 42);
  EXPECT_EQ(dm->QZROrderds.currentsql(), dm->InitialCommandtext);
  ASSERT_TRUE(dm->DBJobs && dm->DBTray && dm->DBTrace);
  EXPECT_TRUE(dm->cdsTray.Active());
  EXPECT_TRUE(dm->DBOrder->jobtrayinsql);
  EXPECT_EQ(dm->Databaselogname, files + "logs/db" + todaydd() + ".log");
  // A second call changes nothing.
  const int lines = dm->sqlerrorlist.Count();
  start();
  EXPECT_EQ(log.Count(), 1);
  EXPECT_NE(log[0].find("SQL Init: TRUE"), std::string::npos);
  EXPECT_EQ(dm->sqlerrorlist.Count(), lines);
}

TEST_F(DataModStart, FirstSelectionOfAnAccountWithALimit) {
  writeconfig(config("Limit=50\r\n"));
  start("AB1");
  ASSERT_TRUE(dm->fDBConnected) << dm->sqlerrorlist.Text();
  EXPECT_NE(dm->InitialCommandtext.find(" WHERE `OrderID` LIKE 'AB1       %' ESCAPE '!' LIMIT 50"), std::string::npos)
      << dm->InitialCommandtext;
  EXPECT_TRUE(dm->JobHeadersread);
  EXPECT_EQ(dm->JobheadersAccount, "AB1");
  // Pattern characters and quotes of an account are only text.
  dm->closesql();
  start("x%'_");
  EXPECT_NE(dm->InitialCommandtext.find("LIKE _latin1 X'78212527215F20202020202025' ESCAPE '!' LIMIT 50"),
            std::string::npos)
      << dm->InitialCommandtext;
  EXPECT_TRUE(dm->fDBConnected);
}

TEST_F(DataModStart, Keys) {
  struct Case {
    std::string lines;
    bool zeos, lastwins, sqlitememory, utf, entered;
    std::string library;
  };
  const std::vector<Case> cases = {
      {"", false, false, false, false, false, "dbxmys.dll"},
      {"ZEOS=1\r\nLASTWINS=1\r\nSQLITEMEMORY=1\r\n", true, true, true, false, false, "dbxmys.dll"},
      {"ZEOS=yes\r\nLASTWINS=true\r\nSQLITEMEMORY=TRUE\r\n", false, false, false, false, false, "dbxmys.dll"},
      {"LIBRARYNAME=C:\\drivers\\DBXMYS30.DLL\r\n", false, false, false, false, false, "C:\\drivers\\dbxmys.dll"},
      {"[orders]\r\nUseEntered=2\r\n", false, false, false, true, true, "dbxmys.dll"},
  };
  for (const Case& c : cases) {
    dm = std::make_unique<TQZRDataModule>();
    QZRDataModule = dm.get();
    writeconfig(config(c.lines));
    start();
    EXPECT_TRUE(dm->fDBConnected) << c.lines << dm->sqlerrorlist.Text();
    EXPECT_EQ(dm->UsingZeos, c.zeos) << c.lines;
    EXPECT_EQ(dm->LastWins, c.lastwins) << c.lines;
    EXPECT_EQ(dm->SQLiteMemory, c.sqlitememory) << c.lines;
    EXPECT_EQ(dm->UsingUTF, c.utf) << c.lines;
    EXPECT_EQ(dm->OrderIdBasedonentereddate, c.entered) << c.lines;
    EXPECT_EQ(dm->Libraryname, c.library) << c.lines;
    EXPECT_EQ(dm->DBOrder->UseEnteredasOrderid, c.entered) << c.lines;
  }
}

TEST_F(DataModStart, PortRuleAndHost) {
  // 3306, 0 and a text give no port parameter (the connection then fails on the default port).
  for (const char* port : {"3306", "0", "abc"}) {
    dm = std::make_unique<TQZRDataModule>();
    QZRDataModule = dm.get();
    std::string text = config();
    const auto at = text.find("MYSQLPORT=");
    text.replace(at, text.find("\r\n", at) - at, std::string("MYSQLPORT=") + port);
    writeconfig(text);
    start();
    ASSERT_TRUE(dm->database);
    EXPECT_FALSE(hasline(dm->database->params, "port=")) << port;
  }
  // The host from a DATABASENAME "\\server\name" when HOSTNAME is empty.
  dm = std::make_unique<TQZRDataModule>();
  QZRDataModule = dm.get();
  std::string text = config();
  const auto at = text.find("HOSTNAME=127.0.0.1\r\n");
  text.erase(at, 20);
  const auto dbat = text.find("DATABASENAME=");
  text.replace(dbat, 13 + dbname.size(), "DATABASENAME=\\\\127.0.0.1\\" + dbname);
  writeconfig(text);
  start();
  EXPECT_EQ(dm->DBHost, "127.0.0.1");
  EXPECT_EQ(dm->Databasename, "\\\\127.0.0.1\\" + dbname);
  EXPECT_TRUE(dm->fDBConnected) << dm->sqlerrorlist.Text();
  // A DATABASENAME without a folder: the local machine.
  dm = std::make_unique<TQZRDataModule>();
  QZRDataModule = dm.get();
  text = config();
  text.erase(text.find("HOSTNAME=127.0.0.1\r\n"), 20);
  writeconfig(text);
  start();
  EXPECT_EQ(dm->DBHost, platform::SqlLoopbackHost);
  EXPECT_TRUE(dm->fDBConnected) << dm->sqlerrorlist.Text();
}

TEST_F(DataModStart, ForceValuesAndConnectionLines) {
  auto s = sqltest::serverstate();
  writeconfig(config("[Connection]\r\nuser_name=nobody\r\nlocalecode=0000\r\n", "wrong password"));
  dm->ForceUserName = s["user"];
  dm->ForceUserPassword = s["password"];
  start();
  // The Connection section's user line comes after the forced one and wins: no connection.
  EXPECT_FALSE(dm->fDBConnected);
  EXPECT_TRUE(hasline(dm->sqlerrorlist, "Connection parameter ignored:localecode"));
  EXPECT_TRUE(hasline(dm->sqlerrorlist, "password:(set)"));
  EXPECT_FALSE(hasline(dm->sqlerrorlist, scramblesetting(s["password"])));
  EXPECT_FALSE(hasline(dm->sqlerrorlist, s["password"]));
  EXPECT_TRUE(hasline(log, "Not Connected"));
  EXPECT_FALSE(dm->sqlinitialised);
  // Without the Connection section the forced account is used.
  dm = std::make_unique<TQZRDataModule>();
  QZRDataModule = dm.get();
  writeconfig(config("", "wrong password"));
  dm->ForceUserName = s["user"];
  dm->ForceUserPassword = s["password"];
  start();
  EXPECT_TRUE(dm->fDBConnected) << dm->sqlerrorlist.Text();
}

TEST_F(DataModStart, NoConfigurationNoDatabaseAndLocalFile) {
  start();
  EXPECT_TRUE(hasline(log, "Missing " + files + "Labconfig.data"));
  EXPECT_TRUE(hasline(log, "A database is not configured"));
  EXPECT_FALSE(dm->sqlinitialised);
  EXPECT_FALSE(dm->fDBConnected);
  EXPECT_EQ(dm->NextNuminc, 1);
  // A configuration without a database.
  writeconfig("[DATABASE]\r\nHOSTNAME=127.0.0.1\r\n");
  start();
  EXPECT_TRUE(dm->NoDatabase);
  EXPECT_TRUE(hasline(log, "There is no Database"));
  EXPECT_FALSE(dm->sqlinitialised);
  // A local database file cannot be opened: a clear message, not connected.
  layer->temp.write("labfiles/local/" + dbname, "");
  writeconfig(config("ZEOS=1\r\nDATABASEPATH=" + files + "local/\r\n"));
  start();
  EXPECT_FALSE(dm->fDBConnected);
  EXPECT_TRUE(hasline(log, "cannot be opened: only a database server is supported")) << log.Text();
  // The file missing there: the server is used with the bare name.
  writeconfig(config("ZEOS=1\r\nDATABASEPATH=" + files + "elsewhere/\r\n"));
  start();
  EXPECT_TRUE(dm->fDBConnected) << dm->sqlerrorlist.Text();
  EXPECT_TRUE(dm->DBPath.empty());
}

TEST_F(DataModStart, ConfigurationChoice) {
  writeconfig(config(), "Tesmaraconfig.data");
  writeconfig("[DATABASE]\r\n");
  start();
  EXPECT_TRUE(dm->fDBConnected);
  EXPECT_EQ(dm->Configfilename, files + "Tesmaraconfig.data");
  dm->closesql();
  dm->Programname = "zudidi-orders";
  start();
  EXPECT_EQ(dm->Configfilename, files + "Labconfig.data");
  EXPECT_TRUE(dm->NoDatabase);
  dm->Programname.clear();
  dm->ForceIniname = files + "Tesmaraconfig.data";
  start();
  EXPECT_TRUE(dm->fDBConnected);
}

TEST_F(DataModStart, WithoutTrayTable) {
  conn.Execute("DROP TABLE tray");
  conn.Execute("ALTER TABLE orders DROP COLUMN TotalPost");
  writeconfig(config());
  start();
  ASSERT_TRUE(dm->fDBConnected) << dm->sqlerrorlist.Text();
  EXPECT_FALSE(dm->DBTray);
  EXPECT_FALSE(dm->cdsTray.Active());
  EXPECT_FALSE(dm->UseTrayTable);
  EXPECT_TRUE(dm->UseJobsTable);
  EXPECT_FALSE(dm->DBOrder->totalpostinsql);
  EXPECT_TRUE(dm->DBOrder->Receiveddateinsql);
}

TEST_F(DataModStart, ReconnectionBudget) {
  writeconfig(config());
  // After a start-up whose table open failed the budget is spent: reads do not reconnect.
  dm->Simulatefailure = true;
  start();
  EXPECT_GE(dm->dbconnecttries, 99);
  platform::SqlConnection& c = *dm->database->connectioninuse();
  const unsigned long first = c.ThreadId();
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(dm->dbconnected);
  EXPECT_EQ(c.ThreadId(), first);
  start();
  ASSERT_TRUE(dm->fDBConnected);
  // A successful read renews it: after a KILL, four reads answer that the connection can be
  // used (it makes its session again at the next statement; the module never closes or remakes
  // it) and the fifth does not.
  platform::SqlConnection& c2 = *dm->database->connectioninuse();
  dm->dbconnected = true;
  const unsigned long killed = c2.ThreadId();
  {
    platform::SqlConnection killer;
    killer.Connect(otherparams(true));  // the account the module uses
    testsupport::endsession(killer, killed);
  }
  dm->dbconnected = false;
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(dm->dbconnected) << i;
  EXPECT_FALSE(dm->dbconnected);
  EXPECT_FALSE(dm->canconnect());
  // Guarded reads do nothing now; a query that works stores the flag again, on the session the
  // connection made again.
  dm->ReadCurrentOrders();
  EXPECT_FALSE(dm->fDBConnected);
  (void)dm->RunSQLRequest("select * from orders");
  EXPECT_TRUE(dm->fDBConnected);
  EXPECT_EQ(dm->dbconnecttries, 0);
  EXPECT_NE(c2.ThreadId(), killed);
}

TEST_F(DataModStart, RestoreAfterDrop) {
  writeconfig(config());
  start();
  ASSERT_TRUE(dm->fDBConnected);
  EXPECT_TRUE(dm->RestoreConnection());  // connected: nothing to do
  EXPECT_FALSE(hasline(dm->sqlerrorlist, "Restore"));
  EXPECT_TRUE(dm->DropConnection());
  EXPECT_FALSE(dm->sqlinitialised);
  EXPECT_FALSE(dm->DBOrder);
  EXPECT_TRUE(dm->RestoreConnection());
  EXPECT_EQ(countlines(dm->sqlerrorlist, "Restore"), 1);
  EXPECT_FALSE(hasline(dm->sqlerrorlist, "Restore try2"));
  EXPECT_TRUE(dm->DBOrder);
  EXPECT_TRUE(dm->sqlinitialised);
}

TEST_F(DataModStart, RestoreWhileInitialisedTakesThreeRounds) {
  writeconfig(config());
  start();
  ASSERT_TRUE(dm->fDBConnected);
  dm->database->connectioninuse()->Close();
  dm->dbconnecttries = 99;
  dm->Setdbconnected(false);
  layer->sleeps.clear();
  EXPECT_FALSE(dm->RestoreConnection());
  EXPECT_TRUE(hasline(dm->sqlerrorlist, "Restore try2"));
  EXPECT_TRUE(hasline(dm->sqlerrorlist, "Restore try3"));
  EXPECT_EQ(layer->sleeps.size(), 2u);
}

TEST_F(DataModStart, SimulatedFailure) {
  writeconfig(config());
  dm->Simulatefailure = true;
  start();
  EXPECT_FALSE(dm->fDBConnected);
  EXPECT_FALSE(dm->sqlinitialised);
  EXPECT_TRUE(hasline(log, "Error Connection failure connecting to the database")) << log.Text();
  EXPECT_FALSE(dm->Simulatefailure);
  start();
  EXPECT_TRUE(dm->fDBConnected) << dm->sqlerrorlist.Text();
}

TEST_F(DataModStart, CloseAndDestroy) {
  writeconfig(config());
  start();
  ASSERT_TRUE(dm->fDBConnected);
  dm->DBOrder->logging = false;
  dm->closesql();
  EXPECT_FALSE(dm->sqlinitialised);
  EXPECT_FALSE(dm->SQLConnected());
  EXPECT_FALSE(dm->DBOrder || dm->DBSetting || dm->DBJobs || dm->DBTray || dm->DBTrace);
  start();
  ASSERT_TRUE(dm->fDBConnected);
  dm->DataModuleDestroy();
  EXPECT_TRUE(dm->closingdown);
  EXPECT_FALSE(dm->DBOrder);
  EXPECT_FALSE(dm->dbconnected);  // frozen: no retry while closing down
  dm->DataModuleDestroy();         // the second call does nothing
  EXPECT_EQ(dm->sqlerrorlist.Count(), 0);
}

TEST_F(DataModStart, LabConfigurationHandsOverTheDatabaseKeys) {
  ASSERT_TRUE(labdatabasekeyshook);
  tlabdatabasekeys k;
  k.connection = "Lab";
  k.drivername = "MYSQL";
  k.libraryname = "dbxmys.dll";
  k.port = 3307;
  labdatabasekeyshook(k);
  EXPECT_EQ(dm->DatabaseConnection, "Lab");
  EXPECT_EQ(dm->Portnum, 3307);
  dm.reset();
  EXPECT_FALSE(labdatabasekeyshook);
}

}  // namespace

namespace {

TEST_F(DataModStart, ExecScripts) {
  writeconfig(config());
  start();
  ASSERT_TRUE(dm->fDBConnected);
  const std::string before = dm->QZROrderds.currentsql();
  // A failing first statement is reported and the rest still run; ";" inside a literal, a
  // backquoted name or a comment does not end a statement.
  (void)dm->ExecSQLRequest(
      "INSERT INTO nosuchtable VALUES (1);\r\n"
      "INSERT INTO orders (AutoJobnum, OrderID, AccountNo, Reference) VALUES (7, 'K;1', \"A;\", 'it''s;');\n"
      "-- a comment; with a semicolon\n"
      "UPDATE orders SET `Reference` = CONCAT(`Reference`, '/*;*/') WHERE AutoJobnum = 7;\n"
      "-- nothing after this\n",
      true);
  EXPECT_TRUE(hasline(dm->sqlerrorlist, "trying to run INSERT INTO nosuchtable VALUES (1)"));
  EXPECT_EQ(countlines(dm->sqlerrorlist, "trying to run"), 1);  // a piece of comments is not run
  EXPECT_EQ(one("SELECT CONCAT(OrderID, '|', AccountNo, '|', Reference) FROM orders WHERE AutoJobnum = 7"),
            "K;1|A;|it's;/*;*/");
  EXPECT_EQ(dm->QZROrderds.currentsql(), before);
  EXPECT_TRUE(dm->cdsVantorra.Active());
}

// The text is split as its server reads it: a versioned comment for a later server is skipped
// whole with the quote inside it, so the rest of its line is a comment and nothing is deleted.
TEST_F(DataModStart, ExecScriptsSplitAsTheServerReadsThem) {
  writeconfig(config());
  start();
  ASSERT_TRUE(dm->fDBConnected);
  (void)dm->ExecSQLRequest(
      "INSERT INTO orders (AutoJobnum, OrderID, AccountNo) VALUES (8, 'V1', 'A') "
      "/*!120000 ' */ # ' ; DELETE FROM orders;\n",
      true);
  EXPECT_EQ(countlines(dm->sqlerrorlist, "trying to run"), 0);
  EXPECT_EQ(one("SELECT OrderID FROM orders WHERE AutoJobnum = 8"), "V1");
}

}  // namespace

namespace {

// Two programs started from the same configuration take turns adding orders: each number is
// handed out once, and an order given a number the other program stored meanwhile gets the next.
TEST_F(DataModStart, TwoProgramsShareTheJobNumbers) {
  writeconfig(config());
  conn.Execute("REPLACE INTO settings (IDField, Setting) VALUES ('NextNum', '100')");
  start();
  ASSERT_TRUE(dm->fDBConnected);
  auto other = std::make_unique<TQZRDataModule>();
  StringList otherlog;
  other->initialisesql(files, "", &otherlog);
  ASSERT_TRUE(other->fDBConnected) << other->sqlerrorlist.Text();
  auto add = [&](TQZRDataModule& m, const std::string& ref, long long keep) {
    QZRDataModule = &m;
    TDBorder& o = *m.DBOrder;
    o.cleardborder();
    o.orderrec.Accountno = "A1";
    o.orderrec.Reference = ref;
    o.orderrec.EnteredDate = "250101120000";
    o.orderrec.OrderId = o.makeorderid();
    if (keep > 0) {
      o.orderrec.AutoJobnum = keep;
      o.KeepJobNo = true;
    }
    StringList errs;
    o.addrecord(errs);
    EXPECT_TRUE(o.pp) << ref << " " << o.perrmess;
  };
  add(*dm, "first", 0);
  add(*other, "second", 0);
  add(*dm, "third", 0);
  // The other program stores 104 by hand; the next number drawn here is taken and skipped.
  add(*other, "kept", 104);
  add(*dm, "fourth", 0);
  EXPECT_EQ(one("SELECT GROUP_CONCAT(AutoJobnum ORDER BY AutoJobnum) FROM orders"), "101,102,103,104,105");
  EXPECT_EQ(one("SELECT AutoJobnum FROM orders WHERE Reference = 'fourth'"), "105");
  QZRDataModule = dm.get();
  other.reset();
}

}  // namespace
