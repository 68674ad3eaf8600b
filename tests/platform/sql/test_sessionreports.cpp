// The session is what the server says it is: autocommit, the quoting mode and the settings the
// program made, in every spelling, are known from the server's answers (read back where it
// reports nothing) and are in force again on a session made after a loss.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/sqlconnection.h"
#include "platform/sqlhelpers.h"
#include "tests/platform/sql/sqltestserver.h"
#include "tests/support/endsession.h"

using platform::SqlConnection;
namespace sql = platform::sql;

namespace {

class SessionReports : public sqltest::SqlTest {
 protected:
  void SetUp() override {
    sqltest::SqlTest::SetUp();
    killer.Connect(otherparams());
    conn.Execute("CREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(40)) ENGINE=InnoDB");
    conn.Execute("INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')");
  }
  std::string one(const std::string& query) {
    const auto r = conn.Query(query);
    return r.RowCount() ? r.Text(0, 0) : std::string("<no row>");
  }
  // Ends conn's session while it is idle; the next statement makes it again.
  void lose() {
    conn.SetRestoreLostSession(true);
    testsupport::endsession(killer, conn.ThreadId());
  }
  SqlConnection killer;
};

// Each spelling of a setting, and whether it must still hold after the session is made again.
TEST_F(SessionReports, AutocommitOffInEverySpellingIsKnownAndGivenBack) {
  for (const char* spelling :
       {"SET autocommit = 0", "SET SESSION autocommit = 0", "SET @@autocommit = 0",
        "SET @@session.autocommit = 0", "SET @@SESSION.AUTOCOMMIT = OFF"}) {
    SCOPED_TRACE(spelling);
    conn.Execute("SET autocommit = 1");
    conn.Execute(spelling);
    EXPECT_FALSE(conn.Autocommit());
    EXPECT_TRUE(conn.ProgramOwnsTransaction());
    lose();
    EXPECT_EQ(one("SELECT @@autocommit"), "0");
    EXPECT_FALSE(conn.Autocommit());
    conn.Execute("ROLLBACK");
  }
}

TEST_F(SessionReports, TheQuotingModeIsTheSessionsInEverySpelling) {
  const std::string path = "C:\\jobs\\new";
  const std::string crafted = "x\\";
  for (const char* spelling :
       {"SET sql_mode = 'NO_BACKSLASH_ESCAPES'", "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'",
        "SET @@sql_mode = 'NO_BACKSLASH_ESCAPES'", "SET @@session.sql_mode = 'NO_BACKSLASH_ESCAPES'"}) {
    for (const bool loss : {false, true}) {
      SCOPED_TRACE(std::string(spelling) + (loss ? " and a loss" : ""));
      conn.Execute("SET sql_mode = 'NO_ENGINE_SUBSTITUTION'");
      conn.Execute("UPDATE t SET v = CHAR(id + 96)");
      conn.Execute(spelling);
      if (loss) lose();
      EXPECT_TRUE(conn.NoBackslashEscapes());
      conn.Execute("UPDATE t SET v = " + sql::str(conn, path) + " WHERE id = 1");
      EXPECT_EQ(one("SELECT v FROM t WHERE id = 1"), path);
      // Two values the library quoted reach one row, whatever they hold.
      EXPECT_EQ(conn.Execute("UPDATE t SET v = " + sql::str(conn, crafted) + " WHERE v = " +
                             sql::str(conn, " OR id > 0 -- ")),
                0u);
      EXPECT_EQ(one("SELECT COUNT(*) FROM t WHERE v = " + sql::str(conn, crafted)), "0");
    }
  }
}

// Settings beyond the usual ones, set in each spelling, are in force again on a session made
// after a loss.
TEST_F(SessionReports, EverySettingIsGivenBackOnASessionMadeAgain) {
  const struct {
    const char* name;
    const char* value;  // as SET takes it
    const char* check;  // a query that shows it
    const char* shows;
  } settings[] = {
      {"collation_connection", "'latin1_bin'", "SELECT 'a' = 'A'", "0"},
      {"div_precision_increment", "8", "SELECT @@div_precision_increment", "8"},
      {"lc_time_names", "'de_DE'", "SELECT @@lc_time_names", "de_DE"},
      {"sql_safe_updates", "1", "SELECT @@sql_safe_updates", "1"},
  };
  for (const auto& k : settings) {
    for (const char* form : {"SET %s = %s", "SET SESSION %s = %s", "SET @@%s = %s"}) {
      char text[160];
      std::snprintf(text, sizeof text, form, k.name, k.value);
      SCOPED_TRACE(text);
      conn.Connect(otherparams());
      conn.Execute(text);
      EXPECT_EQ(one(k.check), k.shows);
      lose();
      EXPECT_EQ(one(k.check), k.shows);
    }
  }
  // A session made read only stays read only.
  conn.Connect(otherparams());
  conn.Execute("SET SESSION TRANSACTION READ ONLY");
  lose();
  EXPECT_THROW(conn.Execute("UPDATE t SET v = 'z' WHERE id = 1"), platform::SqlError);
  EXPECT_EQ(one("SELECT v FROM t WHERE id = 1"), "a");
}

// A procedure that sets the mode inside itself leaves the caller's mode (the server puts it
// back at its end): the library quotes for the caller's.
TEST_F(SessionReports, AProceduresModeEndsWithIt) {
  conn.Execute("CREATE PROCEDURE p() SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'");
  conn.Execute("CALL p()");
  EXPECT_EQ(one("SELECT @@sql_mode"), "NO_ENGINE_SUBSTITUTION");
  EXPECT_FALSE(conn.NoBackslashEscapes());
  const std::string path = "C:\\jobs\\new";
  conn.Execute("UPDATE t SET v = " + sql::str(conn, path) + " WHERE id = 1");
  EXPECT_EQ(one("SELECT v FROM t WHERE id = 1"), path);
}

}  // namespace
