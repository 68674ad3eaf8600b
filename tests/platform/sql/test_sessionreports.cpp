// The session is what the server says it is: autocommit, the quoting mode and the settings the
// program made, in every spelling, are known from the server's answers (read back where it
// reports nothing) and are in force again on a session made after a loss.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/sqlconnection.h"
#include "platform/sqloutcome.h"
#include "platform/sqlhelpers.h"
#include "tests/platform/sql/sqltestserver.h"
#include "tests/support/endsession.h"
#include "tests/support/rawsql.h"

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
// back at its end): the library knows the caller's.
TEST_F(SessionReports, AProceduresModeEndsWithIt) {
  conn.Execute("CREATE PROCEDURE p() SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'");
  conn.Execute("CALL p()");
  EXPECT_EQ(one("SELECT @@sql_mode"), "NO_ENGINE_SUBSTITUTION");
  EXPECT_FALSE(conn.NoBackslashEscapes());
  const std::string path = "C:\\jobs\\new";
  conn.Execute("UPDATE t SET v = " + sql::str(conn, path) + " WHERE id = 1");
  EXPECT_EQ(one("SELECT v FROM t WHERE id = 1"), path);
}

// A setting made inside a procedure, after the procedure returned rows (its last answer reports
// it), is known and given back after a loss; autocommit is the one a procedure's assignment never
// makes the program's: the session made again has it as the program set it.
TEST_F(SessionReports, ASettingAProcedureMadeAfterItsRowsIsGivenBack) {
  const struct {
    const char* set;
    const char* check;
    const char* shows;
    const char* givenback;  // after the loss
  } settings[] = {
      {"SET SESSION autocommit = 0", "SELECT @@autocommit", "0", "1"},
      {"SET SESSION time_zone = '+03:00'", "SELECT @@time_zone", "+03:00", "+03:00"},
      {"SET SESSION TRANSACTION ISOLATION LEVEL SERIALIZABLE", "SELECT @@tx_isolation", "SERIALIZABLE",
       "SERIALIZABLE"},
      {"SET SESSION div_precision_increment = 9", "SELECT @@div_precision_increment", "9", "9"},
      {"SET @@lc_time_names = 'fr_FR'", "SELECT @@lc_time_names", "fr_FR", "fr_FR"},
  };
  for (const auto& k : settings) {
    SCOPED_TRACE(k.set);
    conn.Connect(otherparams());
    conn.Execute("DROP PROCEDURE IF EXISTS sets");
    testsupport::runcompound(conn, std::string("CREATE PROCEDURE sets() BEGIN SELECT 1; ") + k.set + "; END");
    conn.Execute("CALL sets()");
    EXPECT_EQ(one(k.check), k.shows);
    if (std::string(k.set).find("autocommit") != std::string::npos) {
      EXPECT_FALSE(conn.Autocommit());
    }
    lose();
    EXPECT_EQ(one(k.check), k.givenback);
  }
}

// What a session holds that a new one cannot be given is known also when a procedure or an
// EXECUTE made it: the first statement after a loss is refused naming it. What the session
// no longer holds (dropped, released, a lock not taken, a variable only read) refuses nothing.
TEST_F(SessionReports, WhatTheSessionHoldsIsRefusedAfterALossAndNothingElse) {
  conn.Execute("CREATE PROCEDURE makesvariable() SET @made = 1");
  conn.Execute("CREATE PROCEDURE setsout(OUT v INT) SET v = 4");
  testsupport::runcompound(conn, "CREATE PROCEDURE shadows() BEGIN SELECT 1; CREATE TEMPORARY TABLE t (id INT); END");
  testsupport::runcompound(conn, "CREATE PROCEDURE scratch() BEGIN CREATE TEMPORARY TABLE s (id INT); "
               "DROP TEMPORARY TABLE s; END");
  conn.Execute("CREATE PROCEDURE dropss() DROP TEMPORARY TABLE s");
  conn.Execute("CREATE PROCEDURE dropsmissing() DROP TEMPORARY TABLE IF EXISTS missing");
  conn.Execute("CREATE PROCEDURE readsonly() SELECT COUNT(*) FROM t");
  const struct {
    std::vector<const char*> statements;
    bool refused;
  } cases[] = {
      {{"CALL makesvariable()"}, true},
      {{"CALL setsout(@out)"}, true},
      {{"CALL shadows()"}, true},
      {{"EXECUTE IMMEDIATE 'SET @made = 1'"}, true},
      {{"EXECUTE IMMEDIATE 'CREATE TEMPORARY TABLE t (id INT)'"}, true},
      {{"SELECT @a := 1"}, true},
      {{"SELECT 1 INTO @b"}, true},
      {{"SELECT GET_LOCK('mine', 0)"}, true},
      {{"EXECUTE IMMEDIATE 'DO GET_LOCK(''mine'', 0)'"}, true},
      {{"PREPARE s FROM 'DO GET_LOCK(''mine'', 0)'", "EXECUTE s", "DEALLOCATE PREPARE s"}, true},
      // The server counts a drop of a table that is not there: the table the procedure made is
      // still held.
      {{"DROP TEMPORARY TABLE IF EXISTS nothere", "CALL shadows()"}, true},
      // The server counts the procedure's drop of a table that was not there: the table the
      // program made (hiding the real one) is still held.
      {{"CREATE TEMPORARY TABLE t (id INT, v VARCHAR(40))", "CALL dropsmissing()"}, true},
      {{"CALL scratch()"}, false},
      {{"CALL readsonly()"}, false},
      {{"CREATE TEMPORARY TABLE s (id INT)", "CALL dropss()"}, false},
      {{"EXECUTE IMMEDIATE 'CREATE TEMPORARY TABLE s (id INT)'", "DROP TEMPORARY TABLE s"}, false},
      {{"SELECT @never", "SELECT @@autocommit"}, false},
      {{"SELECT GET_LOCK('mine', 0)", "SELECT RELEASE_LOCK('mine')"}, false},
      {{"SELECT GET_LOCK('other', 0)"}, false},  // held by another session: answered 0
      {{"EXECUTE IMMEDIATE 'DO GET_LOCK(''other'', 0)'"}, false},
      {{"PREPARE s FROM 'DO GET_LOCK(''mine'', 0)'", "DEALLOCATE PREPARE s"}, false},
      {{"PREPARE s FROM 'SELECT 1'", "PREPARE s FROM 'SELECT 2'", "DEALLOCATE PREPARE s",
        "CALL scratch()"},
       false},
      {{"CREATE TEMPORARY TABLE IF NOT EXISTS y (id INT)",
        "CREATE TEMPORARY TABLE IF NOT EXISTS y (id INT)", "DROP TEMPORARY TABLE y", "CALL scratch()"},
       false},
  };
  ASSERT_EQ(killer.Query("SELECT GET_LOCK('other', 0)").Text(0, 0), "1");
  for (const auto& c : cases) {
    std::string trace;
    for (const char* s : c.statements) trace += std::string(s) + "; ";
    SCOPED_TRACE(trace);
    conn.Connect(otherparams());
    conn.Execute("UPDATE t SET v = CHAR(id + 96)");
    for (const char* s : c.statements) conn.Execute(s);
    lose();
    if (c.refused) {
      try {
        conn.Execute("UPDATE t SET v = 'z' WHERE id = 3");
        ADD_FAILURE() << "not refused";
      } catch (const platform::SqlError& e) {
        EXPECT_EQ(e.Code(), platform::SqlErrSessionStateLost) << e.what();
      }
      // Refused once: the statement after it runs, and reaches the real table.
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM t WHERE v <> 'z'"), "3");
  }
}

// A setting the new session refuses (one a procedure made with its definer's rights) is named;
// every other setting, autocommit among them, is given back all the same.
TEST_F(SessionReports, ASettingTheNewSessionRefusesLeavesTheOthersGivenBack) {
  SqlConnection root;
  root.Connect(sqltest::asroot(sqltest::serverparams()));
  root.SelectDatabase(dbname);
  testsupport::runcompound(root, "CREATE PROCEDURE quiet() BEGIN SELECT 1; "
                                 "SET SESSION binlog_format = 'ROW'; END");
  conn.Connect(otherparams());
  conn.Execute("SET autocommit = 0");
  conn.Execute("SET time_zone = '+02:00'");
  conn.Execute("CALL quiet()");
  ASSERT_EQ(one("SELECT @@binlog_format"), "ROW");
  conn.Execute("COMMIT");
  lose();
  try {
    conn.Execute("UPDATE t SET v = 'z' WHERE id = 1");
    ADD_FAILURE() << "not refused";
  } catch (const platform::SqlError& e) {
    EXPECT_EQ(e.Code(), platform::SqlErrSessionStateLost) << e.what();
    const std::string m = e.what();
    EXPECT_NE(m.find("binlog_format"), std::string::npos) << m;
    EXPECT_EQ(m.find("autocommit"), std::string::npos) << m;
  }
  EXPECT_EQ(one("SELECT @@autocommit"), "0");
  EXPECT_EQ(one("SELECT @@time_zone"), "+02:00");
  conn.Execute("UPDATE t SET v = 'z' WHERE id = 1");
  conn.Execute("ROLLBACK");
  EXPECT_EQ(one("SELECT v FROM t WHERE id = 1"), "a");
  conn.Execute("ROLLBACK");  // the read's unit: the table is let go
}

}  // namespace
