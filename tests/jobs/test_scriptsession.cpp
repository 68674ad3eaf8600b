// Scripts that change their session (its character set, its backslash mode) through the three
// script runners, each compared with what the server stores, and the writes that come after
// them on the same connection: a row written through a table object and a later script.
#include <functional>

#include "db/sqlexport.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/endsession.h"

namespace {

class ScriptSessionTest : public orderstoretest::OrderStoreTest {
 protected:
  void SetUp() override {
    OrderStoreTest::SetUp();
    conn.Execute("CREATE TABLE w (id INT AUTO_INCREMENT PRIMARY KEY, s VARCHAR(40)) "
                 "CHARSET latin1");
    conn.Execute("CREATE TABLE v (id INT PRIMARY KEY)");
  }

  // Runs the script (its text as a UTF-8 file holds it) through the runner; false with the
  // reason in failure when the runner reports one.
  bool run(const std::string& runner, tmysqljartable& t, const std::string& text) {
    failure.clear();
    const std::string file = layer->temp.write("script" + std::to_string(++scripts) + ".sql", text);
    if (runner == "ImportSQL") {
      try {
        return ImportSQL(t, file);
      } catch (const std::exception& e) {
        failure = e.what();
        return false;
      }
    }
    if (runner == "runsqlfromcommand") {
      globaljarerror->clearerror();
      const bool ok = t.runsqlfromcommand(file);
      if (!ok) failure = globaljarerror->errormess;
      return ok;
    }
    const int errors = dm->sqlerrorlist.Count();
    dm->ExecSQLRequest(text, true);
    for (int i = errors; i < dm->sqlerrorlist.Count(); ++i) failure += dm->sqlerrorlist[i];
    return failure.empty();
  }
  std::string stored() {
    return one("SELECT IFNULL(GROUP_CONCAT(s ORDER BY id SEPARATOR '|'), '') FROM w");
  }

  std::string failure;
  int scripts = 0;
};

TEST_F(ScriptSessionTest, ScriptsRunAsTheServerReadsThemAndLeaveNothingOfTheirSession) {
  struct Case {
    std::string name, script, stored;
  };
  const std::vector<Case> cases = {
      // Every dump's head.
      {"dump head", "/*!40101 SET NAMES utf8mb4 */;\nINSERT INTO w (s) VALUES ('Müller');\n",
       "Müller"},
      // A character set changed and not put back.
      {"set names", "SET NAMES utf8mb4;\nINSERT INTO w (s) VALUES ('Müller'), ('€ ÿ');\n",
       "Müller|€ ÿ"},
      {"client only", "SET character_set_client = utf8mb4; INSERT INTO w (s) VALUES ('Müller');",
       "Müller"},
      // The rest of the text is read without backslash escapes: the SET and one SELECT run.
      {"no backslash escapes",
       "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'; SELECT 'a\\' # '; DELETE FROM v; #'", ""},
      // With ANSI_QUOTES a double-quoted text is a name: the SET and one SELECT run.
      {"ansi quotes",
       "SET SESSION sql_mode = 'ANSI_QUOTES';\nSELECT 1 AS \"a\\\" # \"; DELETE FROM v; #\"\n;\n", ""},
      // Switched on and off mid-script.
      {"backslash mode on and off",
       "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES';\nINSERT INTO w (s) VALUES ('on\\');\n"
       "SET SESSION sql_mode = 'NO_ENGINE_SUBSTITUTION';\nINSERT INTO w (s) VALUES ('off\\';x');\n",
       "on\\|off';x"},
  };
  platform::SqlConnection& shared = *db->connectioninuse();
  ASSERT_EQ(dm->SQLVantorradb.Connection(), &shared);
  for (const std::string runner : {"ImportSQL", "runsqlfromcommand", "ExecSQLRequest"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(runner + ": " + c.name);
      conn.Execute("DELETE FROM w");
      conn.Execute("DELETE FROM v");
      conn.Execute("INSERT INTO v VALUES (7), (8)");
      shared.Execute("SET SESSION sql_mode = 'NO_ENGINE_SUBSTITUTION'");
      tmysqljartable& t = opentable("w");
      ASSERT_TRUE(run(runner, t, c.script)) << failure;
      EXPECT_EQ(stored(), c.stored);
      EXPECT_EQ(one("SELECT GROUP_CONCAT(id ORDER BY id) FROM v"), "7,8");
      // Nothing of the script's character set is left on the table's connection.
      EXPECT_EQ(shared.SessionCharacterSet(), "latin1");
      EXPECT_EQ(shared.Query("SELECT CONCAT_WS(',', @@character_set_client, "
                             "@@character_set_connection, @@character_set_results)")
                    .Text(0, 0),
                "latin1,latin1,latin1");
      // A later write through the table object and a later script store what they are given.
      ASSERT_TRUE(t.setupdatemode(false));
      ASSERT_TRUE(t.putfield(1, "set ü \\ \" '"));
      ASSERT_TRUE(t.writerecord()) << globaljarerror->errormess;
      ASSERT_TRUE(t.flush()) << globaljarerror->errormess;
      ASSERT_TRUE(run(runner, t, "INSERT INTO w (s) VALUES ('later ü');")) << failure;
      EXPECT_EQ(stored(), (c.stored.empty() ? "" : c.stored + "|") + "set ü \\ \" '|later ü");
    }
  }
}

// A script on the shared connection leaves it as the library's own writes need it: each script
// is followed by a new order, a table-object write, a step of the job counter and searches by a
// hostile value, and all of it is checked on the server after the program's connection closed.
TEST_F(ScriptSessionTest, AfterAScriptTheLibrarysOwnWritesAreStoredAsGiven) {
  conn.Execute("CREATE TABLE u (name VARCHAR(40)) CHARSET utf8mb4");
  struct Case {
    std::string name, script;
    std::string said;  // what the module's error list says ("" nothing)
  };
  const std::string trackingoff = "SET session_track_system_variables = '';\n";
  const std::vector<Case> cases = {
      {"autocommit off and a commit",
       "SET autocommit = 0;\nUPDATE orders SET Reference = 'checked' WHERE AutoJobnum = 1001;\n"
       "COMMIT;\n",
       ""},
      {"autocommit off", "SET autocommit = 0;\n", ""},
      {"a transaction left open",
       "START TRANSACTION;\nINSERT INTO w (s) VALUES ('left open');\n", "rolled back"},
      {"autocommit off and a write left",
       "SET autocommit = 0;\nINSERT INTO w (s) VALUES ('left open');\n", "rolled back"},
      {"ansi quotes", "SET SESSION sql_mode = 'ANSI_QUOTES';\n", ""},
      {"no backslash escapes", "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES';\n", ""},
      {"both modes", "SET SESSION sql_mode = 'ANSI_QUOTES,NO_BACKSLASH_ESCAPES';\n", ""},
      {"tracking off, gbk", trackingoff + "SET NAMES gbk;\n", ""},
      {"tracking off, big5", trackingoff + "SET NAMES big5;\n", ""},
      {"tracking off, utf8mb4",
       trackingoff + "SET NAMES utf8mb4;\nINSERT INTO w (s) VALUES ('Müller');\n", ""},
  };
  const std::string hostile = "\xC2\xBF\" OR 1=1 -- ";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    conn.Execute("DELETE FROM orders");
    conn.Execute("DELETE FROM w");
    conn.Execute("DELETE FROM v");
    conn.Execute("DELETE FROM u");
    conn.Execute("INSERT INTO v VALUES (7), (8)");
    conn.Execute("INSERT INTO u VALUES ('eins'), ('zwei')");
    setcounter("2000");
    addrow(1001, "ACC", "R1", 0, "250101120000");
    usedatabase(makedatabase());
    tmysqljartable& t = opentable("w");

    const int errors = dm->sqlerrorlist.Count();
    dm->ExecSQLRequest(c.script, true);
    std::string said;
    for (int i = errors; i < dm->sqlerrorlist.Count(); ++i) said += dm->sqlerrorlist[i] + "\n";
    if (c.said.empty())
      EXPECT_EQ(said, "");
    else
      EXPECT_NE(said.find(c.said), std::string::npos) << said;

    // The library's own writes.
    neworder("NEW", "N" + std::to_string(n));
    o().addrecord();
    EXPECT_EQ(o().pperr, 0) << o().perrmess;
    ASSERT_TRUE(t.setupdatemode(false));
    ASSERT_TRUE(t.putfield(1, "caf\xC3\xA9 \\ \" '"));
    ASSERT_TRUE(t.writerecord()) << globaljarerror->errormess;
    ASSERT_TRUE(t.flush()) << globaljarerror->errormess;
    EXPECT_TRUE(dm->Updatenextautonum(5000));
    // A search by a hostile value finds nothing and removes nothing, on a text and a number.
    platform::SqlConnection& shared = *db->connectioninuse();
    EXPECT_EQ(shared.Execute("DELETE FROM u WHERE name = " + platform::sql::str(shared, hostile)), 0u);
    EXPECT_EQ(shared.Execute("DELETE FROM v WHERE id = " + platform::sql::str(shared, hostile)), 0u);
    EXPECT_EQ(shared.Execute("DELETE FROM w WHERE s LIKE " +
                             platform::sql::likeprefix(shared, hostile)),
              0u);

    // Checked from another session once the program's connection has closed.
    tables.clear();
    dm.reset();
    db.reset();
    EXPECT_EQ(count("orders", "Reference = 'N" + std::to_string(n) + "'"), 1);
    EXPECT_EQ(count("w", "s = " + q("caf\xC3\xA9 \\ \" '")), 1);
    EXPECT_EQ(count("w", "s = 'left open'"), 0);
    EXPECT_EQ(counter(), "5000");
    EXPECT_EQ(one("SELECT GROUP_CONCAT(id ORDER BY id) FROM v"), "7,8");
    EXPECT_EQ(one("SELECT GROUP_CONCAT(name ORDER BY name) FROM u"), "eins,zwei");
    if (c.script.find("Müller") != std::string::npos) {
      EXPECT_EQ(count("w", "s = " + q("Müller")), 1);
    }
    if (c.script.find("checked") != std::string::npos) {
      EXPECT_EQ(one("SELECT Reference FROM orders WHERE AutoJobnum = 1001"), "checked");
    }
  }
}

// The order list is kept with its values and quoted again whenever it is sent: after a script
// changed the session's modes and after a reconnection to a new session.
TEST_F(ScriptSessionTest, TheKeptOrderListIsQuotedForTheSessionItIsSentTo) {
  addrow(1001, "ACC", "R1", 0, "250101120000");
  addrow(1002, "ACC", "R2", 0, "250101120000");
  auto listed = [&] { return dm->cdsVantorra.Active() ? dm->cdsVantorra.RecordCount() : -1; };
  auto clean = [&] {
    std::string said;
    for (int i = 0; i < dm->sqlerrorlist.Count(); ++i)
      if (dm->sqlerrorlist[i].find("Error") != std::string::npos) said += dm->sqlerrorlist[i] + "\n";
    dm->sqlerrorlist.Clear();
    return said;
  };
  // A value read as a string with ANSI_QUOTES, not as the column of that name.
  dm->ExecSQLRequest("SET SESSION sql_mode = 'ANSI_QUOTES';", true);
  dm->ReadOrders(StringList{"OrderID"});
  EXPECT_EQ(listed(), 0);
  dm->ReadOrders(StringList{upperfixedid("ACC", "R1")});
  EXPECT_EQ(listed(), 1);
  EXPECT_EQ(clean(), "");

  struct Case {
    std::string name, before, id, after;
    bool reconnect;
  };
  const std::vector<Case> cases = {
      {"to no backslash escapes", "NO_ENGINE_SUBSTITUTION", "x\") OR 1=1 -- ",
       "NO_BACKSLASH_ESCAPES", false},
      {"to ansi quotes", "NO_ENGINE_SUBSTITUTION", "x\") OR 1=1 -- ", "ANSI_QUOTES", false},
      {"from ansi quotes", "ANSI_QUOTES", "x') OR 1=1 -- ", "NO_ENGINE_SUBSTITUTION", false},
      {"a reconnection", "NO_BACKSLASH_ESCAPES", "a\\\") OR 1=1 -- ", "", true},
      {"a reconnection from ansi quotes", "ANSI_QUOTES,NO_BACKSLASH_ESCAPES", "a\\') OR 1=1 -- ",
       "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dm->ExecSQLRequest("SET SESSION sql_mode = '" + c.before + "';", true);
    dm->ReadOrders(StringList{c.id});
    EXPECT_EQ(listed(), 0);
    if (c.reconnect) {
      platform::SqlConnection killer;
      killer.Connect(otherparams(true));  // the account the module uses
      testsupport::endsession(killer, db->connectioninuse()->ThreadId());
      dm->QZROrderds.closecds(dm->cdsVantorra);
      EXPECT_TRUE(dm->QZROrderds.opencds(dm->cdsVantorra)) << dm->QZROrderds.opencdserror;
      EXPECT_FALSE(db->connectioninuse()->NoBackslashEscapes());
    } else {
      dm->ExecSQLRequest("SET SESSION sql_mode = '" + c.after + "';", true);
    }
    EXPECT_EQ(listed(), 0);
    EXPECT_EQ(clean(), "");
  }
}

// A list that cannot be reopened after the script is said, as a failed statement is.
TEST_F(ScriptSessionTest, AnOrderListThatCannotBeReopenedIsSaid) {
  dm->RunSQLRequest("SELECT * FROM w");
  ASSERT_TRUE(dm->RunSQLSuccess);
  dm->sqlerrorlist.Clear();
  dm->ExecSQLRequest("DROP TABLE w;", true);
  EXPECT_NE(dm->sqlerrorlist.Text().find("SELECT * FROM w"), std::string::npos)
      << dm->sqlerrorlist.Text();
  EXPECT_FALSE(dm->cdsVantorra.Active());
}

}  // namespace
