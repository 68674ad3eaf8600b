// Running statements on a table: the repeat guard on the test's clock, ORDER BY for ordered
// databases, failures and what is put back, statements without rows, script files, the built
// finds, and recovery from a connection killed on the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <unistd.h>

#include "db/mysqljartable.h"
#include "db/sqlexport.h"
#include "platform/sqloutcome.h"
#include "platform/sqlhelpers.h"
#include "platform/system.h"
#include "tests/db/dbtest.h"
#include "tests/support/endsession.h"

namespace sql = platform::sql;

namespace {

class RunSqlTest : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    conn.Execute("INSERT INTO tray VALUES (\"T1\", \"ord1\"), (\"T2\", \"ord%2\")");
  }
  // Statements the database object sends, as the server receives them.
  void trace() {
    sent.clear();
    db->connection->SetTracer([this](const std::string& s) { sent.push_back(s); });
  }
  int sentcount(const std::string& part) const {
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const std::string& s) {
      return s.find(part) != std::string::npos;
    }));
  }
  std::string script(const std::string& name, const std::string& text) {
    return layer->temp.write(name, text);
  }
  std::vector<std::string> sent;
};

TEST_F(RunSqlTest, SameStatementWithinAMinuteIsNotRunAgain) {
  tmysqljartable& t = opentable("tray");
  const std::string s = "select * from tray";
  ASSERT_TRUE(t.runsql(s));
  EXPECT_EQ(t.numberofrecords(), 2);
  conn.Execute("INSERT INTO tray VALUES (\"T3\", NULL)");
  layer->advance(59);
  EXPECT_TRUE(t.runsql(s));
  EXPECT_EQ(t.numberofrecords(), 2);  // skipped
  EXPECT_TRUE(t.withinlastsqltime());
  t.clearlastsql();
  EXPECT_TRUE(t.runsql(s));
  EXPECT_EQ(t.numberofrecords(), 3);
  EXPECT_FALSE(t.repeatlastsql);  // one shot
  conn.Execute("INSERT INTO tray VALUES (\"T4\", NULL)");
  layer->advance(30);
  EXPECT_TRUE(t.runsql(s));
  EXPECT_EQ(t.numberofrecords(), 3);
  layer->advance(31);  // 61 s after the last run
  EXPECT_FALSE(t.withinlastsqltime());
  EXPECT_TRUE(t.runsql(s));
  EXPECT_EQ(t.numberofrecords(), 4);
  // rerun repeats the current statement only when asked.
  conn.Execute("INSERT INTO tray VALUES (\"T5\", NULL)");
  EXPECT_TRUE(t.rerun());
  EXPECT_EQ(t.numberofrecords(), 4);
  t.clearlastsql();
  EXPECT_TRUE(t.rerun());
  EXPECT_EQ(t.numberofrecords(), 5);
}

TEST_F(RunSqlTest, OrderedDatabasesOrderByTheIndexColumn) {
  db->wantordered1 = true;
  tmysqljartable& t = opentable("tray", 1);
  EXPECT_EQ(t.opensql, "SELECT * FROM `tray` ORDER BY 2 ASC LIMIT 5000");
  ASSERT_TRUE(t.runsql("select * from tray"));
  EXPECT_EQ(t.lastsql(), "select * from tray ORDER BY 2");
  ASSERT_TRUE(t.runsql("select * from tray order by TrayId desc"));
  EXPECT_EQ(t.lastsql(), "select * from tray order by TrayId desc");
  t.gotofirst();
  t.readrecord();
  EXPECT_EQ(t.getfield(1), "ord%2");  // the client index is on column 1 ("%" sorts before "1")

  // The clause goes before a LIMIT and a final ";", and only into SELECT statements.
  struct Case {
    std::string run, sent;
    int rows;
  } cases[] = {
      {"select * from tray limit 1", "select * from tray ORDER BY 2 limit 1", 1},
      {"select * from tray;", "select * from tray ORDER BY 2;", 2},
      {"SELECT * FROM tray WHERE OrderId <> 'order by' LIMIT 5;",
       "SELECT * FROM tray WHERE OrderId <> 'order by' ORDER BY 2 LIMIT 5;", 2},
      {"show columns from tray", "show columns from tray", 2},
      {"SHOW INDEX FROM tray", "SHOW INDEX FROM tray", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    t.clearlastsql();
    EXPECT_TRUE(t.runsql(c.run)) << globaljarerror->errormess;
    EXPECT_EQ(t.lastsql(), c.sent);
    EXPECT_EQ(t.numberofrecords(), c.rows);
  }
  // The same statement again within the minute is still recognised.
  trace();
  ASSERT_TRUE(t.runsql("select * from tray where TrayId = 'T1'"));
  ASSERT_TRUE(t.runsql("select * from tray where TrayId = 'T1'"));
  EXPECT_EQ(sentcount("TrayId = 'T1'"), 1);
}

TEST_F(RunSqlTest, AFailedStatementPutsThePreviousOneBack) {
  tmysqljartable& t = opentable("tray");
  ASSERT_TRUE(t.runsql("select * from tray where TrayId = \"T1\""));
  t.setkeys("T1");
  layer->mark();
  EXPECT_FALSE(t.runsql("select nosuch from tray"));
  EXPECT_EQ(globaljarerror->errorcode, 17);
  EXPECT_EQ(globaljarerror->errormess.rfind("tray SQL Error Unknown column 'nosuch'", 0), 0u)
      << globaljarerror->errormess;
  EXPECT_EQ(t.lastsql(), "select * from tray where TrayId = \"T1\"");
  EXPECT_EQ(t.numberofrecords(), 1);
  EXPECT_EQ(t.keylist.Count(), 0);
  // An ordinary failure climbs no ladder.
  EXPECT_TRUE(layer->sleeps.empty());
  EXPECT_FALSE(layer->logged("Retry"));
  EXPECT_FALSE(layer->logged("Reconnected"));
  EXPECT_TRUE(layer->logged("tray SQL Error Unknown column"));
}

TEST_F(RunSqlTest, AStatementWithoutRowsOpenedAsAQueryLeavesTheLastMessage) {
  tmysqljartable& t = opentable("tray");
  globaljarerror->seterror(8, "before");
  EXPECT_FALSE(t.runsql("update tray set orderid = \"x\" where 1 = 0"));
  EXPECT_EQ(globaljarerror->errorcode, 8);
  EXPECT_EQ(globaljarerror->lasterrormess, "before");
  globaljarerror->clearerror();
  EXPECT_FALSE(t.runsql("update tray set orderid = \"y\" where 1 = 0"));
  EXPECT_EQ(globaljarerror->errorcode, 17);
  EXPECT_EQ(globaljarerror->errormess, "tray SQL Error Cursor not returned from query");
  EXPECT_EQ(globaljarerror->lasterrormess, "");
  EXPECT_EQ(t.numberofrecords(), 2);  // the previous rows are back
}

TEST_F(RunSqlTest, ExecSqlKeepsItsStatementAndTheRows) {
  tmysqljartable& t = opentable("tray");
  const std::string s = "select * from tray";
  ASSERT_TRUE(t.runsql(s));
  const std::string insert = "insert into tray values (\"T9\", NULL)";
  EXPECT_TRUE(t.ExecSQL(insert, false));
  EXPECT_EQ(t.lastsql(), insert);
  EXPECT_EQ(t.numberofrecords(), 2);
  EXPECT_EQ(count("tray"), 3);
  EXPECT_TRUE(t.runsql(s));  // not the current statement any more: it runs
  EXPECT_EQ(t.numberofrecords(), 3);

  EXPECT_FALSE(t.ExecSQL("insert into nosuch values (1)", true));
  EXPECT_EQ(globaljarerror->errorcode, 17);
  EXPECT_EQ(globaljarerror->errormess.rfind("SQL Error Table", 0), 0u) << globaljarerror->errormess;
  EXPECT_EQ(t.lastsql(), s);
  EXPECT_TRUE(t.TableActive());
  EXPECT_EQ(t.numberofrecords(), 3);
}

TEST_F(RunSqlTest, ScriptFileCutsLongReplacesAtEveryHundredthLine) {
  conn.Execute("CREATE TABLE q (id INT PRIMARY KEY, name VARCHAR(60))");
  std::string text = "REPLACE INTO 'q' ('id','name') VALUES\r\n";
  for (int i = 1; i <= 5000; ++i) {
    std::string line = "(" + std::to_string(i) + ",\"";
    line += std::string(60 - line.size() - 3, 'v') + "\")";
    line += i == 5000 ? ";" : ",";
    ASSERT_EQ(line.size(), 60u);
    text += line + "\r\n";
  }
  const std::string file = script("replace.sql", text);
  tmysqljartable& t = opentable("tray");
  struct Case {
    int debugger;
    int statements;
  };
  for (const Case& c : {Case{0, 3}, Case{1, 51}}) {
    SCOPED_TRACE(c.debugger ? "under a debugger" : "alone");
    platform::setdebuggeranswer(c.debugger);
    conn.Execute("DELETE FROM q");
    trace();
    EXPECT_TRUE(t.runsqlfromfile(file, false));
    EXPECT_EQ(sentcount("REPLACE INTO `q` (`id`,`name`) VALUES"), c.statements);
    for (const auto& s : sent) {
      if (s.find("REPLACE") == std::string::npos) continue;
      EXPECT_EQ(s.back(), ';');
    }
    EXPECT_EQ(count("q"), 5000);
  }
  platform::setdebuggeranswer(-1);
  db->connection->SetTracer(nullptr);
}

TEST_F(RunSqlTest, ScriptFileReportsAFailedStatementAndRunsTheRest) {
  conn.Execute("CREATE TABLE q (id INT PRIMARY KEY, name VARCHAR(60))");
  const std::string file = script("mixed.sql",
                                  "insert into q values (1, 'O''Brien');\n"
                                  "insert into nosuch\n values (2);\n"
                                  "insert into q\n values (3, 'c');\n");
  tmysqljartable& t = opentable("tray");
  EXPECT_FALSE(t.runsqlfromfile(file, false));
  EXPECT_EQ(globaljarerror->errorcode, 17);
  EXPECT_EQ(one("SELECT GROUP_CONCAT(name ORDER BY id) FROM q"), "O'Brien,c");
  globaljarerror->clearerror();
  EXPECT_FALSE(t.runsqlfromfile(layer->temp.path() + "missing.sql", false));
  EXPECT_EQ(globaljarerror->errorcode, 17);
}

TEST_F(RunSqlTest, ScriptsRunAsTheClientWouldOverTheOpenConnection) {
  const std::string file = script("client.sql",
                                  "create table r (a INT, b VARCHAR(5));\n"
                                  "insert into r values (1, 'x'), (2, NULL); -- two rows\n"
                                  "# comment; not a statement\n"
                                  "select a, b from r order by a; /* one; */ select 'semi;colon' as s;\n");
  tmysqljartable& t = opentable("tray");
  const std::string output = layer->temp.path() + "out.txt";
  EXPECT_TRUE(t.runsqlfromcommand2("mysql", file, output));
  EXPECT_EQ(testsupport::TempDir::read(output), "a\tb\n1\tx\n2\tNULL\ns\nsemi;colon\n");

  const std::string failing = script("failing.sql", "insert into r values (3, 'y'); select nosuch; insert into r values (4, 'z');");
  EXPECT_FALSE(t.runsqlfromcommand(failing));
  EXPECT_EQ(globaljarerror->errorcode, 17);
  EXPECT_EQ(count("r"), 3);  // stops at the failure
}

// A script is split as the server of the connection reads it: a versioned comment for a later
// server is skipped whole with the quote inside it, so the rest of its line is a comment. (The
// command-line client reads the quote as one and sends the DELETE: runsqlfromcommand runs the
// script as the client does.)
TEST_F(RunSqlTest, ScriptsSplitAsTheServerReadsThem) {
  conn.Execute("CREATE TABLE v (id INT PRIMARY KEY)");
  conn.Execute("INSERT INTO v VALUES (7), (8)");
  const std::string file =
      script("versioned.sql", "/*!40101 INSERT INTO v VALUES (2) */;\n"
                              "INSERT INTO v VALUES (1) /*!120000 ' */ # ' ; DELETE FROM v;\n");
  tmysqljartable& t = opentable("tray");
  EXPECT_TRUE(t.runsqlfromcommand(file)) << globaljarerror->errormess;
  EXPECT_EQ(one("SELECT COUNT(*) FROM v"), "0");
  conn.Execute("INSERT INTO v VALUES (7), (8)");
  EXPECT_TRUE(ImportSQL(t, file));
  EXPECT_EQ(one("SELECT GROUP_CONCAT(id ORDER BY id) FROM v"), "1,2,7,8");
}

// A script file runs in the command-line client, in a session of its own: the account's
// password (quotes, backslash and "#" in it) reaches the client through an option file that
// is gone afterwards, the script's SET NAMES, sql_mode and USE never reach the table's
// connection, and a failure carries the client's own message.
TEST_F(RunSqlTest, CommandScriptsRunInTheClientsOwnSession) {
  const std::string account = "runner" + std::to_string(::getpid());
  const std::string password = "p\"w\\#x ' y";
  // The server's administrator (root over the socket) makes the account.
  platform::SqlConnectParams adminparams = sqltest::serverparams();
  adminparams.User = "root";
  adminparams.Password.clear();
  platform::SqlConnection admin;
  admin.Connect(adminparams);
  // CREATE USER takes a password only as a plain quoted text: one holding quotes is given by
  // its hash.
  const std::string hash = admin.Query("SELECT PASSWORD(" + sql::str(admin, password) + ")").Text(0, 0);
  admin.Execute("CREATE USER " + sql::str(admin, account) + "@'%' IDENTIFIED BY PASSWORD " +
                sql::str(admin, hash));
  admin.Execute("GRANT ALL ON " + sql::ident(dbname) + ".* TO " + sql::str(admin, account) +
                "@'%'");
  tables.clear();
  db.reset();
  db = std::make_unique<tMysqlJardatabase>(dbname);
  auto state = sqltest::serverstate();
  db->configure(dbname, account, password, platform::SqlLoopbackHost, std::stoi(state["port"]));
  db->open();
  tmysqljartable& t = opentable("tray");
  platform::SqlConnection& shared = *db->connectioninuse();
  const std::string file = script("session.sql",
                                  "SET NAMES utf8mb4;\nSET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES';\n"
                                  "INSERT INTO tray VALUES ('T9', 'ü\\');\nUSE information_schema;\n");
  struct dropuser {
    platform::SqlConnection& admin;
    std::string account;
    ~dropuser() { admin.Execute("DROP USER " + sql::str(admin, account) + "@'%'"); }
  } drop{admin, account};
  ASSERT_TRUE(t.runsqlfromcommand(file)) << globaljarerror->errormess;
  EXPECT_EQ(one("SELECT orderid FROM tray WHERE TrayId = 'T9'"), "ü\\");
  EXPECT_EQ(shared.Query("SELECT CONCAT_WS(',', @@character_set_client, @@sql_mode, DATABASE())")
                .Text(0, 0),
            "latin1,NO_ENGINE_SUBSTITUTION," + dbname);
  // The option file and the client's other scratch files are gone.
  const std::string folder = platform::privatetempfolder();
  const std::string mine = "__TMPclient-" + std::to_string(::getpid()) + "-";
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_NE(entry.path().filename().string().rfind(mine, 0), 0u) << entry.path();

  globaljarerror->clearerror();
  EXPECT_FALSE(t.runsqlfromcommand(script("fails.sql", "SELECT 1;\nSELECT nosuch;\n")));
  EXPECT_EQ(globaljarerror->errorcode, 17);
  EXPECT_EQ(globaljarerror->sqlerrno, 1054) << globaljarerror->errormess;
  EXPECT_NE(globaljarerror->errormess.find("ERROR 1054 (42S22) at line 2: Unknown column 'nosuch'"),
            std::string::npos)
      << globaljarerror->errormess;
}

TEST_F(RunSqlTest, BuiltFindsQuoteNamesAndKeys) {
  conn.Execute("INSERT INTO tray VALUES (\"x\\\" OR 1 #\", \"hostile\")");
  tmysqljartable& t = opentable("tray");
  struct Case {
    std::string key;
    int column;
    std::string sql;
    int rows;
  };
  const std::vector<Case> cases = {
      {"T1", 0, "Select * from `tray` where `TrayId` = 'T1'", 1},
      {"ord%", 1, "Select * from `tray` where `orderid` like 'ord%'", 2},
      {"x\" OR 1 #", 0, "Select * from `tray` where `TrayId` = _latin1 X'7822204F5220312023'", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(t.runfindsql(c.column, c.key));
    EXPECT_EQ(t.lastsql(), c.sql);
    EXPECT_EQ(t.numberofrecords(), c.rows);
  }
  // A key the connection's character set cannot carry is refused, not sent.
  EXPECT_FALSE(t.runfindsql(0, "\u03a9"));
  EXPECT_EQ(globaljarerror->errorcode, 17);
  EXPECT_NE(globaljarerror->errormess.find("U+03A9"), std::string::npos);
  ASSERT_TRUE(t.runfindsql2(0, 1, "T1", "ord1"));
  EXPECT_EQ(t.lastsql(), "Select * from `tray` where `TrayId` = 'T1' and `orderid` = 'ord1'");
  EXPECT_EQ(t.numberofrecords(), 1);
  conn.Execute("UPDATE tray SET orderid = \"gone\" WHERE TrayId = \"T1\"");
  t.clearlastsql();
  EXPECT_TRUE(t.runfindsql2(0, 1, "T1", "ord1"));  // same text within a minute: not run
  EXPECT_EQ(t.numberofrecords(), 1);
  EXPECT_TRUE(t.runfindsql3(0, 1, 1, "T2", "ord%2", "ord%2"));
  EXPECT_EQ(t.numberofrecords(), 1);
  EXPECT_TRUE(t.runfindsqlor(0, 1, "T1", "ord%"));
  EXPECT_EQ(t.lastsql(), "Select * from `tray` where `TrayId` like 'T1' or `orderid` like 'ord%'");
  EXPECT_EQ(t.numberofrecords(), 2);
}

TEST_F(RunSqlTest, MaximaEmptyingAndClearing) {
  conn.Execute("CREATE TABLE n (code VARCHAR(10))");
  conn.Execute("INSERT INTO n VALUES (\"12\"), (\"42\"), (\"zz\")");
  tmysqljartable& t = opentable("n");
  ASSERT_TRUE(t.loadmax("code"));
  t.readrecord();
  EXPECT_EQ(t.getfield(0), "zz");
  ASSERT_TRUE(t.loadmaxint("code"));
  t.readrecord();
  EXPECT_EQ(t.getfield(0), "42");
  conn.Execute("DELETE FROM n");
  EXPECT_FALSE(t.loadmax("code"));

  tmysqljartable& tray = opentable("tray");
  ASSERT_TRUE(tray.clearcds());
  EXPECT_EQ(tray.numberofrecords(), 0);
  EXPECT_EQ(tray.numberoffields(), 2);
  ASSERT_TRUE(tray.runsql("select * from tray"));
  EXPECT_TRUE(tray.Emptytable());
  EXPECT_EQ(count("tray"), 0);
  EXPECT_EQ(tray.numberofrecords(), 0);
  EXPECT_EQ(tray.lastsql(), "select * from tray");
  conn.Execute("INSERT INTO tray VALUES (\"T7\", NULL)");
  EXPECT_TRUE(tray.reload());
  EXPECT_EQ(tray.numberofrecords(), 1);
}

// A lost connection is known by the error number, not by words in a message: a failure that
// names a column Connector, or a table Closed_, runs no reconnection and leaves the session as
// it was; the error keeps the server's number.
TEST_F(RunSqlTest, AMessageThatMentionsConnectingIsNoLostConnection) {
  tmysqljartable& t = opentable("tray");
  const unsigned long session = db->connection->ThreadId();
  for (const char* statement : {"select Connector from tray", "select * from `Closed_ tray`"}) {
    SCOPED_TRACE(statement);
    globaljarerror->clearerror();
    layer->mark();
    layer->sleeps.clear();
    EXPECT_FALSE(t.runsql(statement));
    EXPECT_FALSE(layer->logged("Retry"));
    EXPECT_FALSE(layer->logged("Reconnected"));
    EXPECT_TRUE(layer->sleeps.empty());
    EXPECT_EQ(db->connection->ThreadId(), session);
    EXPECT_NE(globaljarerror->sqlerrno, 0);
    EXPECT_NE(platform::sqlfailureof(globaljarerror->sqlerrno), platform::SqlFailure::SessionLost);
  }
  EXPECT_EQ(globaljarerror->sqlerrno, 1146);
  globaljarerror->clearerror();
  (void)t.runsql("select Connector from tray");
  EXPECT_EQ(globaljarerror->sqlerrno, 1054) << globaljarerror->errormess;
}

TEST_F(RunSqlTest, KilledConnectionIsRecoveredAndNoWriteIsLostOrDoubled) {
  conn.Execute("CREATE TABLE k (id INT PRIMARY KEY, v VARCHAR(10))");
  conn.Execute("INSERT INTO k VALUES (1, \"a\")");
  tmysqljartable& writer = opentable("k");
  tmysqljartable& reader = opentable("k");
  writer.flushcount = 5;
  auto killsession = [&] {
    platform::SqlConnection killer;
    killer.Connect(otherparams(true));  // the account the database object uses
    testsupport::endsession(killer, db->connection->ThreadId());
  };
  auto add = [&](const std::string& id) {
    ASSERT_TRUE(writer.setupdatemode(false));
    writer.fieldvalues.Put(0, id);
    writer.fieldvalues.Put(1, "new");
    ASSERT_TRUE(writer.writerecord());
  };

  // Killed between two statements: the next one runs on a session made again, without the
  // ladder.
  add("2");
  EXPECT_TRUE(writer.UpdatesPending());
  const unsigned long killed = db->connection->ThreadId();
  killsession();
  layer->mark();
  EXPECT_TRUE(reader.runsql("select * from k where id > 0"));
  EXPECT_NE(db->connection->ThreadId(), killed);
  EXPECT_FALSE(layer->logged("Reconnected"));
  EXPECT_TRUE(reader.TableOpen);
  EXPECT_EQ(reader.numberofrecords(), 1);
  EXPECT_TRUE(writer.runsql("select * from k where id > 0"));
  EXPECT_FALSE(writer.UpdatesPending());
  EXPECT_EQ(writer.numberofrecords(), 2);

  // Killed while a write waits: the write reaches the server once.
  add("3");
  killsession();
  EXPECT_TRUE(writer.runsql("select * from k where id > 1"));
  EXPECT_FALSE(writer.UpdatesPending());
  EXPECT_EQ(writer.numberofrecords(), 2);
  EXPECT_EQ(one("SELECT GROUP_CONCAT(id ORDER BY id) FROM k"), "1,2,3");
}

}  // namespace
