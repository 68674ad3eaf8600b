// Scripts that change their session (its character set, its backslash mode) through the three
// script runners, each compared with what the server stores, and the writes that come after
// them on the same connection: a row written through a table object and a later script.
#include <functional>

#include "db/sqlexport.h"
#include "tests/jobs/orderstoretest.h"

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

}  // namespace
