// The MySQL database object on the real server: parameter lines, connecting and the version,
// table lists, drops, the stale temporary-table rule, one-off statements, the lab
// configuration, borrowed connections and the session's shut-down.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>

#include "base/qzrcipher.h"
#include "db/dbsharedconnection.h"
#include "db/mysqljardatabase.h"
#include "db/mysqljartable.h"
#include "platform/sqlhelpers.h"
#include "tests/db/dbtest.h"

namespace sql = platform::sql;

namespace {

// Adds a view from the server's side: the tests note a connection's thread number and then ask,
// over a separate connection, whether that thread still exists. That shows a close reached the
// server and did not merely change a flag in the object.
class MysqlDatabaseTest : public dbtest::DbTest {
 protected:
  // Over TCP, as the database objects connect: the same account sees its own sessions.
  bool serverhasthread(unsigned long id) {
    // A connection is made for each question, so the answer never depends on the database object
    // under test, which may be closed by then.
    platform::SqlConnection tcp;
    tcp.Connect(otherparams(true));
    const auto r = tcp.Query("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                             sql::num(static_cast<std::int64_t>(id)));
    // COUNT(*) gives one row even when nothing matches, so cell 0,0 can be read without a row
    // check and "0" means the thread has gone.
    return r.Text(0, 0) != "0";
  }
  // The server ends a closed connection's thread on its own time: wait for it, up to 10 s.
  bool serverthreadgone(unsigned long id) {
    // 200 rounds of 50 ms make the 10 s, with the time of the queries on top. A thread that stays
    // gives false, so the test fails instead of hanging.
    for (int i = 0; i < 200; ++i) {
      if (!serverhasthread(id)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

TEST(MysqlDatabaseParams, ConfigureReplacesLinesAndAddsPortOnlyWhenNotStandard) {
  dbtest::LayerControl layer;
  struct Case {
    int port;
    std::string portline;
    std::string aport;
  };
  // Port 0 leaves the line at port=3306 while aport still keeps "0" as given; 3310 replaces the
  // line. So the line and aport may differ, and both are checked.
  for (const Case& c : {Case{3306, "port=3306", "3306"}, Case{0, "port=3306", "0"},
                        Case{3310, "port=3310", "3310"}}) {
    SCOPED_TRACE(c.port);
    tMysqlJardatabase d("labs/main-db");
    // The part before the slash is left out and the hyphen becomes an underscore. The number is 1
    // in each pass, since the object of the pass before is already destroyed.
    EXPECT_EQ(d.connectionname, "main_db_SQLConnection1");
    EXPECT_EQ(d.params.Lines(),
              (std::vector<std::string>{"drivername=MYSQL", "blobsize=-1);", "localecode=0000",
                                        "compressed=false", "encrypted=false", "port=3306"}));
    // A first call with other values: if the second call added lines instead of replacing them,
    // u1, p1, h1 and their keys would show up twice in the list below.
    d.configure("labs/main-db", "u1", "p1", "h1", 3306);
    d.configure("labs/main-db", "u2", "p2", "h2", c.port);
    // The six lines from the constructor keep their places and the four of the account follow.
    // Only the last part of the name goes into database=, while databasename keeps the whole
    // "labs/main-db".
    EXPECT_EQ(d.params.Lines(),
              (std::vector<std::string>{"drivername=MYSQL", "blobsize=-1", "localecode=0000",
                                        "compressed=False", "encrypted=False", c.portline,
                                        "database=main-db", "user_Name=u2", "Password=p2",
                                        "hostName=h2"}));
    EXPECT_EQ(d.aport, c.aport);
    EXPECT_EQ(d.ausername, "u2");
    EXPECT_EQ(d.databasename, "labs/main-db");
  }
}

TEST(MysqlDatabaseParams, VersionTextGivesTheFirstTwoNumbers) {
  struct Case {
    std::string text;
    int v1, v2;
  };
  // Text after the second number is ignored, a number that is not there counts as 0, and a text
  // without numbers gives 0 and 0.
  for (const Case& c : {Case{"8.0.36", 8, 0}, Case{"10.6.12-MariaDB", 10, 6},
                        Case{"10.11.19-MariaDB-0+deb12u1", 10, 11}, Case{"5", 5, 0},
                        Case{"", 0, 0}, Case{"x.y", 0, 0}}) {
    // Starting from -1 proves that both results are written even for an empty text, so a caller
    // needs no defaults of its own.
    int v1 = -1, v2 = -1;
    splitversion(c.text, v1, v2);
    EXPECT_EQ(v1, c.v1) << c.text;
    EXPECT_EQ(v2, c.v2) << c.text;
  }
}

TEST_F(MysqlDatabaseTest, OpenReadsTheServerVersion) {
  EXPECT_TRUE(db->opened());
  EXPECT_EQ(db->dbproductname, "MySQL");
  // Ties the test to a server of major version 10; on another major version this and the next
  // check fail.
  EXPECT_EQ(db->ver1, 10);
  EXPECT_EQ(db->dbproductversion.rfind("10.", 0), 0u);
  // The session finds the object under its database name, which is how a table's open gets from a
  // name to a connection.
  EXPECT_EQ(globaljarsession->finddatabase(dbname), db.get());
  // Opening again needs no second configure: the parameters outlive a close.
  db->close();
  EXPECT_FALSE(db->opened());
  db->open();
  EXPECT_TRUE(db->opened());
}

TEST_F(MysqlDatabaseTest, OpenFailsWithTheConnectorsMessage) {
  // Relies on nothing listening on port 1 of the local machine, so the refusal comes at once and
  // from the connector.
  tMysqlJardatabase d("nowhere");
  d.configure("nowhere", "u", "p", platform::SqlLoopbackHost, 1);
  try {
    d.open();
    FAIL() << "connected to port 1";
  } catch (const platform::SqlError& e) {
    // Only the word "connect" is looked for, because the rest of the wording belongs to the
    // connector library.
    EXPECT_NE(std::string(e.what()).find("connect"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(d.opened());
}

TEST_F(MysqlDatabaseTest, TableListAndCaseInsensitiveExistence) {
  StringList names;
  ASSERT_TRUE(db->gettablenamelist(names));
  EXPECT_GE(names.IndexOf("customer"), 0);
  // The list holds "customer", so the lookup has to compare names without regard to case.
  EXPECT_TRUE(db->tableexistsindatabase("CUSTOMER"));
  EXPECT_FALSE(db->tableexistsindatabase("nosuchtable"));
  db->close();
  // The table does exist on the server: a false here cannot tell an absent table from a closed
  // connection, and a caller must not take it as leave to create one.
  EXPECT_FALSE(db->tableexistsindatabase("customer"));  // failures give false
  EXPECT_FALSE(db->gettablenamelist(names));
}

TEST_F(MysqlDatabaseTest, DropTable) {
  std::vector<std::string> sent;
  // The tracer sees what the database object sends, not what the fixture's own conn executes. It
  // refers to the local list, so it has to be taken off before the list ends.
  db->connection->SetTracer([&](const std::string& s) { sent.push_back(s); });
  // Missing: true, and no DROP is sent.
  EXPECT_TRUE(db->Droptable("nosuchtable"));
  for (const auto& s : sent) EXPECT_EQ(s.find("DROP"), std::string::npos) << s;
  // Present: dropped and forgotten as a temporary table.
  conn.Execute("CREATE TABLE `__TMPx` (a INT)");
  // The table was made through conn, so the object does not know of it; the entry is added by hand
  // to show that a drop removes it again.
  db->temptablelist.Add("__TMPx");
  EXPECT_TRUE(db->Droptable("__TMPx"));
  EXPECT_FALSE(db->tableexistsindatabase("__TMPx"));
  EXPECT_EQ(db->temptablelist.Count(), 0);
  // A drop the server refuses is a failure.
  conn.Execute("CREATE TABLE parent (id INT PRIMARY KEY) ENGINE=InnoDB");
  // InnoDB enforces the foreign key, so the server refuses to drop parent while child refers to
  // it.
  conn.Execute("CREATE TABLE child (pid INT, FOREIGN KEY (pid) REFERENCES parent (id)) ENGINE=InnoDB");
  // Clears earlier errors, so that the code 17 checked below can only come from the refused drop.
  globaljarerror->clearerror();
  EXPECT_FALSE(db->Droptable("parent"));
  EXPECT_EQ(globaljarerror->errorcode, 17);
  EXPECT_EQ(globaljarerror->errormess.rfind("SQL Error ", 0), 0u) << globaljarerror->errormess;
  EXPECT_TRUE(db->tableexistsindatabase("parent"));
  db->connection->SetTracer(nullptr);
}

TEST_F(MysqlDatabaseTest, StaleTemporaryTablesAreDroppedAfterFiveMinutes) {
  struct Case {
    std::string table;
    std::string matchid;
    int hour, minute, second;
    bool dropped;
  };
  // The stamp 250101120000 reads as 1 January 2025, 12:00:00. At 12:05:00 the table is 300 seconds
  // old and goes; at 12:04:59 it is 299 and stays. A given id also takes in tables whose names
  // lack the temporary prefix.
  const std::vector<Case> cases = {
      {"__TMP250101120000anna", "", 12, 5, 0, true},    // exactly five minutes old
      {"__TMP250101120000anna", "", 12, 4, 59, false},  // not yet
      {"__TMPcustomer_lookup", "", 23, 0, 0, false},    // no stamp anywhere
      {"__TMPabc", "", 12, 0, 1, true},                 // empty day part counts as a number
      {"scratch_1", "scratch", 12, 0, 1, true},          // a match of the caller's id
      {"scratch_1", "", 12, 0, 1, false},                // not temporary, no id
      {"customer2", "scratch", 12, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table + " at " + std::to_string(c.minute) + ":" + std::to_string(c.second));
    conn.Execute("CREATE TABLE " + sql::ident(c.table) + " (a INT)");
    layer->setclock(platform::encodedatetime(2025, 1, 1, c.hour, c.minute, c.second));
    // An object checks at most once in five minutes, so reusing one would skip the later cases.
    // The clock is set first because the object works by it.
    auto d = makedatabase();  // a new object checks at once
    d->cleartemporarytables(c.matchid);
    EXPECT_EQ(!d->tableexistsindatabase(c.table), c.dropped);
    // Cases that keep their table need this: the next case may create the same name again.
    conn.Execute("DROP TABLE IF EXISTS " + sql::ident(c.table));
  }
}

TEST_F(MysqlDatabaseTest, StaleTableCheckRunsAtMostOnceInFiveMinutes) {
  auto d = makedatabase();
  // Uses up the first check while there is nothing to drop. A name without a stamp, such as
  // __TMPold, would otherwise go at once, so only the interval can hold it back below.
  d->cleartemporarytables("");
  conn.Execute("CREATE TABLE `__TMPold` (a INT)");
  // 299 seconds after the first check the call does nothing; one more second makes 300 and the
  // check runs.
  layer->advance(299);
  d->cleartemporarytables("");
  EXPECT_TRUE(d->tableexistsindatabase("__TMPold"));
  layer->advance(1);
  d->cleartemporarytables("");
  EXPECT_FALSE(d->tableexistsindatabase("__TMPold"));
}

TEST_F(MysqlDatabaseTest, OneoffStatementsOfTheCaller) {
  StringList out;
  out.Add("kept");
  EXPECT_TRUE(db->OneoffQuery("SELECT 1 FROM DUAL WHERE 1 = 0", out));  // no rows: list unchanged
  EXPECT_EQ(out.Lines(), std::vector<std::string>{"kept"});
  // Only the first column is taken, and the rows replace what the list held: "kept", "x" and "y"
  // are all absent.
  EXPECT_TRUE(db->OneoffQuery("SELECT 'a', 'x' UNION ALL SELECT 'b', 'y'", out));
  EXPECT_EQ(out.Lines(), (std::vector<std::string>{"a", "b"}));

  // The first two columns are joined as name=value, one line for each row.
  EXPECT_TRUE(db->ShowVariables("SELECT 'a', '1' UNION ALL SELECT 'b', '2' UNION ALL SELECT 'c', '3'", out));
  EXPECT_EQ(out.Lines(), (std::vector<std::string>{"a=1", "b=2", "c=3"}));
  // An empty text is not an error but lists the server's variables. The bound is loose because
  // their number depends on the server.
  EXPECT_TRUE(db->ShowVariables("", out));
  EXPECT_GT(out.Count(), 100);

  // The value holding the delimiter is put in double quotes, and NULL leaves nothing after the
  // second delimiter. The result for this single row is 1.
  EXPECT_EQ(db->RowsAsDelimitedList("SELECT 'plain', 'semi;colon', NULL", out, ';'), 1);
  EXPECT_EQ(out[0], "plain;\"semi;colon\";");

  // A statement the server refuses throws here, while Droptable reports a refusal by returning
  // false.
  EXPECT_THROW(db->OneoffQuery("SELECT nosuchcolumn", out), platform::SqlError);
}

TEST_F(MysqlDatabaseTest, SetVariableTakesANameAndAValueButNoStatement) {
  StringList out;
  EXPECT_TRUE(db->SetVariable("wait_timeout", "1234"));
  // The value has to be read through the same object: a session variable belongs to its
  // connection, and conn would show its own.
  db->OneoffQuery("SELECT @@SESSION.wait_timeout", out);
  EXPECT_EQ(out[0], "1234");
  EXPECT_TRUE(db->SetVariable("sql_mode", "NO_ENGINE_SUBSTITUTION,ONLY_FULL_GROUP_BY"));
  db->OneoffQuery("SELECT @@SESSION.sql_mode", out);
  // The server gives the modes back in its own order, so the expected text differs from the one
  // that was set.
  EXPECT_EQ(out[0], "ONLY_FULL_GROUP_BY,NO_ENGINE_SUBSTITUTION");
  EXPECT_TRUE(db->SetVariable("autocommit", "on"));

  conn.Execute("CREATE TABLE victim (a INT)");
  // A name with a second statement in it, a leading @@, a leading digit and an empty name are
  // refused by an exception, not by a false result.
  for (const std::string name : {"wait_timeout=1; DROP TABLE victim", "@@x", "1abc", ""})
    EXPECT_THROW((void)db->SetVariable(name, "1"), platform::SqlError) << name;
  // The value tries to end its quotes and start a statement. The table victim, still there below,
  // shows that no such statement ran.
  EXPECT_THROW((void)db->SetVariable("sql_mode", "\"; DROP TABLE victim; -- "),
               platform::SqlError);
  EXPECT_TRUE(db->tableexistsindatabase("victim"));
}

TEST_F(MysqlDatabaseTest, OpenCurrentDatabaseReadsTheLabConfiguration) {
  auto s = sqltest::serverstate();
  const std::string file = layer->datafolder + "labconfig.data";
  layer->temp.write("data/labconfig.data", "[DATABASE]\r\nUSERNAME=" + s["user"] +
                                               "\r\nUSERPASSWORD=" + scramblesetting(s["password"]) +
                                               "\r\nDATABASENAME=" + dbname + "\r\nPORT=" + s["port"] +
                                               "\r\nLIBRARYNAME=/opt/drivers/dbxmys.dll\r\n");
  ::chmod(file.c_str(), 0644);
  tMysqlJardatabase d(dbname);
  d.opencurrentdatabase();
  EXPECT_TRUE(d.opened());
  EXPECT_EQ(d.ahostname, "127.0.0.1");
  EXPECT_EQ(d.aport, s["port"]);
  EXPECT_TRUE(d.tableexistsindatabase("customer"));
  // The readable configuration is noted; the password appears in no log.
  bool noted = false;
  // The file mode 0644 lets others read the file, which must leave a note in the log. The same
  // pass makes sure that no line shows the password.
  for (const auto& line : d.fulllog) {
    if (line.find("other users") != std::string::npos) noted = true;
    EXPECT_EQ(line.find(s["password"]), std::string::npos) << line;
  }
  EXPECT_TRUE(noted);
  for (const auto& line : globaljarsession->loglist)
    EXPECT_EQ(line.find(s["password"]), std::string::npos) << line;
}

TEST_F(MysqlDatabaseTest, BorrowedConnectionIsUsedButNeverClosed) {
  platform::SqlConnection shared;
  auto p = sqltest::serverparams(true);
  p.Database = dbname;
  shared.Connect(p);
  // One shared connection serves both passes, so the second could not work if the first had closed
  // it.
  for (bool zeos : {false, true}) {
    SCOPED_TRACE(zeos ? "second route" : "first route");
    // Declared outside the inner block, so the holder outlives the database object that was given
    // its address.
    tdb_sharedconnection holder;
    (zeos ? holder.ZConnect : holder.sqlconnect) = &shared;
    {
      tMysqlJardatabase d("borrowed", &holder);
      EXPECT_TRUE(d.useexternalconnection);
      EXPECT_EQ(d.UsingZeos, zeos);
      EXPECT_EQ(d.connectioninuse(), &shared);
      // These values would reach no server. They are ignored: with a borrowed connection no
      // parameter lines are kept, and open uses the connection as it is.
      d.configure("borrowed", "someone", "else", "elsewhere", 1);
      EXPECT_EQ(d.params.Count(), 0);
      d.open();
      EXPECT_EQ(d.ver1, 10);
      tmysqljartable t;
      // "borrowed" is only the name the object is registered under; the customer table comes from
      // the database the shared connection is in.
      ASSERT_TRUE(t.open("borrowed", "customer", 0));
      // The second route reads the index list with SHOW INDEX: key names beside the columns.
      if (zeos) {
        EXPECT_EQ(t.indexnames.Lines(), (std::vector<std::string>{"Account", "MatchCode", "Account"}));
        EXPECT_EQ(t.indexvalues.Lines(), (std::vector<std::string>{"PRIMARY", "MatchCode", ""}));
      } else {
        EXPECT_EQ(t.indexnames.Lines(), (std::vector<std::string>{"Account", "MatchCode"}));
      }
      t.close();
      d.close();
    }
    EXPECT_TRUE(shared.Connected());
  }
  // A holder with neither pointer set reports that there is no connection to borrow.
  EXPECT_FALSE(tdb_sharedconnection().UsingSQLConnection());
}

TEST_F(MysqlDatabaseTest, SessionShutDownClosesEveryConnectedDatabase) {
  auto a = makedatabase();
  auto b = makedatabase();
  // Registered but never opened: the shut-down has to get past it as well.
  tMysqlJardatabase idle("idle");
  // The thread numbers are taken now, while the connections are open, since the server is asked
  // about them after the close.
  const auto ida = a->connection->ThreadId(), idb = b->connection->ThreadId();
  tmysqljartable t;
  ASSERT_TRUE(t.open(dbname, "customer", 0));  // the last registered of that name: b
  EXPECT_EQ(t.mysqldb, b.get());
  ASSERT_TRUE(serverhasthread(ida));
  ASSERT_TRUE(serverhasthread(idb));
  drsjarfinalization();
  EXPECT_EQ(globaljarsession, nullptr);
  EXPECT_EQ(globaljarerror, nullptr);
  // With the error object gone, jarok has nothing to report and answers true instead of failing on
  // the null pointer.
  EXPECT_TRUE(jarok());
  EXPECT_FALSE(a->opened());
  EXPECT_FALSE(b->opened());
  EXPECT_FALSE(db->opened());
  EXPECT_FALSE(t.TableOpen);
  EXPECT_TRUE(serverthreadgone(ida));
  EXPECT_TRUE(serverthreadgone(idb));
  // The globals are set up again before the local objects and the fixture are destroyed and before
  // another test uses them.
  drsjarinitialization();
}

TEST_F(MysqlDatabaseTest, DestroyingDropsTheTemporaryTablesItMade) {
  {
    auto d = makedatabase();
    conn.Execute("CREATE TABLE `__TMPmine` (a INT)");
    // conn made the table, so it is listed by hand as one of this object's own; the destructor
    // drops what is on the list.
    d->temptablelist.Add("__TMPmine");
    tmysqljartable t;
    ASSERT_TRUE(t.open(dbname, "customer", 0));
    // The database object goes while a table still uses it. The table object lives on, and must
    // answer as closed with 0 records instead of reaching for the destroyed database.
    d.reset();  // the table is closed with it
    EXPECT_FALSE(t.TableOpen);
    EXPECT_EQ(t.numberofrecords(), 0);
  }
  EXPECT_FALSE(db->tableexistsindatabase("__TMPmine"));
}

TEST_F(MysqlDatabaseTest, ChangeLogFolderIsMadeUnderTheDataFolder) {
  db->setlogchangesfolder();
  // The path ends with a slash, so a log's file name can be added to it directly.
  EXPECT_EQ(db->logchangesfolder, layer->datafolder + "logs/");
  EXPECT_TRUE(platform::folderexists(db->logchangesfolder));
}

}  // namespace
