// The session is the program's: what the program set on it is in force on every session the
// connection makes again, before the program's next statement runs there, and what a new session
// cannot be given is never dropped silently.
// - Settings (autocommit, the isolation level, time_zone, sql_mode, the character sets) set on
//   a session that the server then ended (its idle limit, a KILL while idle, a restart) are in
//   force on the new session for the program's very next statement: a statement quoted for the
//   lost session's backslash mode is read in that mode, a character only the session's
//   character set carries is sent, a unit begun with autocommit off stays a unit.
// - What cannot be given back (user variables, temporary tables, named locks, table locks,
//   prepared statements) makes the first statement on the new session fail with
//   SqlErrSessionStateLost, naming what went, without running it; the next statement runs, with
//   the settings given back. What was let go before the loss (a lock released, a temporary
//   table dropped) and what only looks like it (an at sign inside a text) refuses nothing.
// - Closing or making the connection again under an open transaction loses the transaction
//   with its session: refused until the program ends it, a COMMIT fails, a ROLLBACK ends it.
// - Reconnect gives back, Connect is a fresh connection that carries nothing.
// The losses of a group are made at once (one wait for the idle limit, one restart).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/mysqljardatabase.h"
#include "db/mysqljartable.h"
#include "platform/sqloutcome.h"
#include "platform/sqlhelpers.h"
#include "tests/db/dbtest.h"
#include "tests/db/privatelab.h"
#include "tests/support/endsession.h"
#include "tests/support/rawsql.h"

namespace sessiongiveback {
namespace {

namespace sql = platform::sql;
using platform::SqlConnection;
using platform::SqlError;

enum class loss { idlelimit, killed, restarted };

std::string lossname(const ::testing::TestParamInfo<loss>& info) {
  switch (info.param) {
    case loss::idlelimit: return "IdleLimit";
    case loss::killed: return "KilledWhileIdle";
    case loss::restarted: return "ServerRestarted";
  }
  return "Unknown";
}

const char* const stagetables[] = {
    "CREATE TABLE k (id INT PRIMARY KEY, v VARCHAR(60), qty INT) CHARSET latin1 ENGINE=InnoDB",
    "CREATE TABLE u (id INT PRIMARY KEY, s VARCHAR(20)) CHARSET utf8mb4 ENGINE=InnoDB",
    "CREATE TABLE crafted (id INT PRIMARY KEY, v VARCHAR(60)) CHARSET latin1 ENGINE=InnoDB",
    "CREATE TABLE marks (tag VARCHAR(40)) ENGINE=InnoDB",
    "CREATE TABLE lockme (n INT) ENGINE=InnoDB",
    "INSERT INTO crafted VALUES (1, 'a'), (2, 'a'), (3, 'a')",
    // Procedures of the lab's that set or make something inside themselves.
    "CREATE PROCEDURE setslc() SET @@lc_time_names = 'de_DE'",
    "CREATE PROCEDURE setsdiscount() SET @discount = 5",
};

// Procedures whose body holds statements of its own (sent as one text).
const char* const stageprocedures[] = {
    "CREATE PROCEDURE rowsthenzone() BEGIN SELECT 1; SET @@time_zone = '+09:00'; END",
    "CREATE PROCEDURE rowsthenautocommit() BEGIN SELECT 1; SET SESSION autocommit = 0; END",
    "CREATE PROCEDURE scratch() BEGIN CREATE TEMPORARY TABLE scratchpad (n INT); "
    "DROP TEMPORARY TABLE scratchpad; END",
};

void stagetablesandprocedures(SqlConnection& c) {
  for (const char* t : stagetables) c.Execute(t);
  for (const char* t : stageprocedures) testsupport::runcompound(c, t);
}

// Where a group runs: a session of the test's that reads what the server holds, and how the
// program's database object and another session of its account reach the server.
struct Stage {
  SqlConnection* checker = nullptr;
  std::function<std::unique_ptr<tMysqlJardatabase>()> open;
  std::function<platform::SqlConnectParams()> direct;
};

// The program's connection of one case.
struct Victim {
  int n = 0;
  std::unique_ptr<tMysqlJardatabase> db;
  unsigned long thread = 0;
  SqlConnection& c() { return *db->connectioninuse(); }
};

std::string num(int n) { return std::to_string(n); }

// What the session holds that a new one cannot be given, as a refusal names it.
const char* const holdingnames[] = {"user variables", "temporary tables", "named locks",
                                    "table locks", "prepared statements"};

struct Case {
  const char* name;
  // Run on the program's session before the loss (case number n).
  std::function<std::vector<std::string>(int n)> before;
  // The program's first statement after the loss and what it shows (read on the program's
  // session or by the checker).
  std::function<std::string(Victim&, SqlConnection& checker)> first;
  std::string shows;
  // A query of what the case set, as the statement after the first, and its value ("" when the
  // case sets nothing).
  std::string check;
  std::string checkvalue;
  // What went with the session (the first statement is refused naming these); empty: nothing.
  std::vector<std::string> gone;
};

std::string value(SqlConnection& c, const std::string& query) { return dbtest::onevalue(c, query); }

// The first statement of a case that keeps a mark: the count of its marks afterwards.
std::function<std::string(Victim&, SqlConnection&)> mark() {
  return [](Victim& v, SqlConnection& checker) {
    const std::string tag = "case" + num(v.n);
    v.c().Execute("INSERT INTO marks (tag) VALUES ('" + tag + "')");
    return value(checker, "SELECT COUNT(*) FROM marks WHERE tag = '" + tag + "'");
  };
}

std::function<std::string(Victim&, SqlConnection&)> query(const std::string& q) {
  return [q](Victim& v, SqlConnection&) { return value(v.c(), q); };
}

std::function<std::vector<std::string>(int)> these(std::vector<std::string> statements) {
  return [statements](int) { return statements; };
}

const std::string backslashpath = "C:\\jobs\\new";

// Named locks are the server's, shared by every test program that runs at the same time.
std::string lockname(int n) {
  static const std::string run = sqltest::randomname();
  return "'" + run + "_" + num(n) + "'";
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      // ---- Settings: in force for the program's next statement.
      {"autocommit off", these({"SET autocommit = 0"}), query("SELECT @@autocommit"), "0",
       "SELECT @@autocommit", "0", {}},
      {"isolation serializable", these({"SET SESSION TRANSACTION ISOLATION LEVEL SERIALIZABLE"}),
       query("SELECT @@tx_isolation"), "SERIALIZABLE", "SELECT @@tx_isolation", "SERIALIZABLE", {}},
      {"time zone", these({"SET time_zone = '+09:00'"}),
       query("SELECT CONCAT(@@time_zone, ' ', TIMESTAMPDIFF(MINUTE, UTC_TIMESTAMP(), NOW()))"),
       "+09:00 540", "SELECT @@time_zone", "+09:00", {}},
      // Quoted by the library before the loss is known: it reads the same in the mode given back.
      {"no backslash escapes: a path", these({"SET sql_mode = 'NO_BACKSLASH_ESCAPES'"}),
       [](Victim& v, SqlConnection& checker) {
         const std::string id = num(v.n);
         v.c().Execute("UPDATE k SET v = " + sql::str(v.c(), backslashpath) + " WHERE id = " + id);
         return value(checker, "SELECT v FROM k WHERE id = " + id);
       },
       backslashpath, "SELECT @@sql_mode", "NO_BACKSLASH_ESCAPES", {}},
      // Read in backslash mode as quoted for the other, the first text would swallow the WHERE
      // and the second the rest: every row would change. One row changes.
      {"no backslash escapes: a crafted value", these({"SET sql_mode = 'NO_BACKSLASH_ESCAPES'"}),
       [](Victim& v, SqlConnection& checker) {
         SqlConnection& c = v.c();
         c.Execute("UPDATE crafted SET v = " + sql::str(c, "x\\") + " WHERE id = 2 AND v <> " +
                   sql::str(c, " OR id > 0 -- "));
         return value(checker, "SELECT GROUP_CONCAT(id, '=', v ORDER BY id) FROM crafted");
       },
       "1=a,2=x\\,3=a", "SELECT @@sql_mode", "NO_BACKSLASH_ESCAPES", {}},
      // A double-quoted word names a column.
      {"ansi quotes", these({"SET sql_mode = 'ANSI_QUOTES'"}),
       [](Victim& v, SqlConnection&) {
         return value(v.c(), "SELECT \"v\" FROM k WHERE id = " + num(v.n));
       },
       "a", "SELECT @@sql_mode", "ANSI_QUOTES", {}},
      // A text in a number column is refused, not zeroed.
      {"strict tables", these({"SET sql_mode = 'STRICT_ALL_TABLES'"}),
       [](Victim& v, SqlConnection& checker) {
         std::string out;
         try {
           v.c().Execute("UPDATE k SET qty = 'many' WHERE id = " + num(v.n));
           out = "stored";
         } catch (const SqlError&) {
           out = "refused";
         }
         return out + " " + value(checker, "SELECT qty FROM k WHERE id = " + num(v.n));
       },
       "refused 10", "SELECT @@sql_mode", "STRICT_ALL_TABLES", {}},
      // A character latin1 cannot carry goes out in the session's character set.
      {"names utf8mb4", these({"SET NAMES utf8mb4"}),
       [](Victim& v, SqlConnection& checker) {
         v.c().Execute("INSERT INTO u VALUES (" + num(v.n) + ", '\xCE\xA9')");
         return value(checker, "SELECT HEX(s) FROM u WHERE id = " + num(v.n)) + " " +
                v.c().SessionCharacterSet();
       },
       "CEA9 utf8mb4",
       "SELECT CONCAT_WS(',', @@character_set_client, @@character_set_connection, "
       "@@character_set_results)",
       "utf8mb4,utf8mb4,utf8mb4", {}},
      // The collation SET NAMES chose, and no character set for results: the server reports
      // neither.
      {"names with a collation", these({"SET NAMES utf8 COLLATE utf8_bin"}),
       query("SELECT CONCAT_WS(',', @@collation_connection, 'a' = 'A')"), "utf8mb3_bin,0",
       "SELECT @@collation_connection", "utf8mb3_bin", {}},
      {"results in no character set", these({"SET @@character_set_results = NULL"}),
       query("SELECT IFNULL(@@character_set_results, 'none')"), "none",
       "SELECT IFNULL(@@character_set_results, 'none')", "none", {}},
      {"all of them at once",
       these({"SET autocommit = 0", "SET SESSION TRANSACTION ISOLATION LEVEL SERIALIZABLE",
              "SET time_zone = '+09:00'", "SET sql_mode = 'ANSI_QUOTES,NO_BACKSLASH_ESCAPES'",
              "SET NAMES utf8mb4"}),
       query("SELECT CONCAT_WS('|', IF(@@autocommit, 'on', 'off'), @@tx_isolation, @@time_zone, @@sql_mode, "
             "@@character_set_results)"),
       "off|SERIALIZABLE|+09:00|ANSI_QUOTES,NO_BACKSLASH_ESCAPES|utf8mb4", "SELECT @@autocommit",
       "0", {}},
      // Set for one statement only: the lost session no longer had it, nor may the new one (its
      // NOW() would be five hours off, its texts read without backslash escapes).
      {"a time zone and sql_mode for one statement",
       these({"SET STATEMENT time_zone = '+05:00', sql_mode = 'NO_BACKSLASH_ESCAPES' FOR "
              "INSERT INTO marks VALUES ('one statement')"}),
       query("SELECT CONCAT(@@time_zone = @@global.time_zone, ' ', @@sql_mode)"),
       "1 NO_ENGINE_SUBSTITUTION", "", "", {}},
      // Set inside a procedure, where the server reports nothing (a SET of @@name, a SET after
      // the procedure returned rows).
      {"a setting a procedure made", these({"CALL setslc()"}), query("SELECT @@lc_time_names"),
       "de_DE", "SELECT @@lc_time_names", "de_DE", {}},
      {"a time zone a procedure set after its rows", these({"CALL rowsthenzone()"}),
       query("SELECT @@time_zone"), "+09:00", "SELECT @@time_zone", "+09:00", {}},
      // Autocommit a procedure set is never the program's: the new session has it as the program
      // set it, and nothing is given back for it.
      {"autocommit a procedure put off after its rows", these({"CALL rowsthenautocommit()"}),
       query("SELECT @@autocommit"), "1", "", "", {}},
      // ---- Let go before the loss, or only looking like a holding: nothing refused.
      {"a temporary table a procedure made and dropped", these({"CALL scratch()"}), mark(), "1",
       "", "", {}},
      {"a user variable only read", these({"SELECT @discount IS NULL"}), mark(), "1", "", "", {}},
      {"a named lock taken and released",
       [](int n) {
         const std::string lock = lockname(n);
         return std::vector<std::string>{"SELECT GET_LOCK(" + lock + ", 0)",
                                         "SELECT RELEASE_LOCK(" + lock + ")"};
       },
       mark(), "1", "", "", {}},
      {"a temporary table made and dropped",
       these({"CREATE TEMPORARY TABLE scratchpad (n INT)", "DROP TEMPORARY TABLE scratchpad"}),
       mark(), "1", "", "", {}},
      {"an at sign in a text", these({"SELECT 'orders@lab.example', @@autocommit"}), mark(), "1",
       "", "", {}},
      // ---- Held on the session: the first statement is refused and not run.
      {"a user variable",
       these({"SET time_zone = '+09:00'", "SET @discount = 5"}), mark(), "1",
       "SELECT @@time_zone", "+09:00", {"user variables"}},
      {"a user variable assigned in a query",
       these({"SET time_zone = '+09:00'", "SELECT @lastjob := 1001"}), mark(), "1",
       "SELECT @@time_zone", "+09:00", {"user variables"}},
      // The temporary table hides the lab's table of its name: without the refusal the
      // program's next write would go into the lab's table.
      {"a temporary table",
       these({"SET time_zone = '+09:00'", "CREATE TEMPORARY TABLE marks (tag VARCHAR(40))"}),
       mark(), "1", "SELECT @@time_zone", "+09:00", {"temporary tables"}},
      {"a temporary table made or replaced",
       these({"SET time_zone = '+09:00'",
              "CREATE OR REPLACE TEMPORARY TABLE marks (tag VARCHAR(40))"}),
       mark(), "1", "SELECT @@time_zone", "+09:00", {"temporary tables"}},
      {"a named lock",
       [](int n) {
         return std::vector<std::string>{"SET time_zone = '+09:00'",
                                         "SELECT GET_LOCK(" + lockname(n) + ", 0)"};
       },
       mark(), "1", "SELECT @@time_zone", "+09:00", {"named locks"}},
      {"a user variable a procedure made", these({"SET time_zone = '+09:00'", "CALL setsdiscount()"}),
       mark(), "1", "SELECT @@time_zone", "+09:00", {"user variables"}},
      {"a temporary table EXECUTE IMMEDIATE made",
       these({"SET time_zone = '+09:00'",
              "EXECUTE IMMEDIATE 'CREATE TEMPORARY TABLE marks (tag VARCHAR(40))'"}),
       mark(), "1", "SELECT @@time_zone", "+09:00", {"temporary tables"}},
      {"a table lock", these({"SET time_zone = '+09:00'", "LOCK TABLES lockme READ"}), mark(), "1",
       "SELECT @@time_zone", "+09:00", {"table locks"}},
      {"a prepared statement",
       these({"SET time_zone = '+09:00'", "PREPARE nextjob FROM 'SELECT 1'"}), mark(), "1",
       "SELECT @@time_zone", "+09:00", {"prepared statements"}},
      {"several at once",
       [](int n) {
         return std::vector<std::string>{"SET @discount = 5",
                                         "CREATE TEMPORARY TABLE picklist (n INT)",
                                         "SELECT GET_LOCK(" + lockname(n) + ", 0)"};
       },
       mark(), "1", "", "", {"user variables", "temporary tables", "named locks"}},
  };
  return all;
}

class SessionGiveBack : public dbtest::DbTest, public ::testing::WithParamInterface<loss> {
 protected:
  // Makes a program's connection for each case, sets what the case sets, makes the loss for all
  // of them at once, and checks each case's first statements on the session made again.
  void runcases(loss how, const Stage& stage, const std::function<void()>& restart) {
    std::vector<Victim> victims;
    int n = 0;
    for (const Case& k : cases()) {
      SCOPED_TRACE(k.name);
      Victim v;
      v.n = ++n;
      stage.checker->Execute("INSERT INTO k VALUES (" + num(v.n) + ", 'a', 10)");
      v.db = stage.open();
      for (const std::string& s : k.before(v.n)) v.c().Execute(s);
      v.thread = v.c().ThreadId();
      victims.push_back(std::move(v));
    }
    ASSERT_FALSE(HasFailure());
    switch (how) {
      case loss::idlelimit:
        for (Victim& v : victims) v.c().Execute("SET SESSION wait_timeout = 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(2200));
        break;
      case loss::killed: {
        SqlConnection killer;
        killer.Connect(stage.direct());
        for (Victim& v : victims) testsupport::endsession(killer, v.thread);
        break;
      }
      case loss::restarted:
        restart();
        break;
    }
    ASSERT_FALSE(HasFailure());
    for (std::size_t i = 0; i < victims.size(); ++i) {
      const Case& k = cases()[i];
      Victim& v = victims[i];
      SCOPED_TRACE(k.name);
      SqlConnection& c = v.c();
      const std::uint64_t trips = c.Traffic().RoundTrips;
      if (!k.gone.empty()) {
        try {
          const std::string shown = k.first(v, *stage.checker);
          ADD_FAILURE() << "the first statement on the new session ran (it shows " << shown << ")";
        } catch (const SqlError& e) {
          const std::string m = e.what();
          EXPECT_EQ(e.Code(), platform::SqlErrSessionStateLost) << m;
          EXPECT_NE(m.find("the statement was not run"), std::string::npos) << m;
          for (const char* what : holdingnames) {
            bool named = false;
            for (const std::string& g : k.gone) named = named || g == what;
            EXPECT_EQ(m.find(what) != std::string::npos, named) << what << ": " << m;
          }
        }
        EXPECT_TRUE(c.Connected());
        // Refused, not run.
        EXPECT_EQ(value(*stage.checker, "SELECT COUNT(*) FROM marks WHERE tag = 'case" + num(v.n) + "'"),
                  "0");
      }
      try {
        EXPECT_EQ(k.first(v, *stage.checker), k.shows);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "the program's statement on the new session failed: " << e.what();
      }
      EXPECT_NE(c.ThreadId(), v.thread) << "the session was not made again";
      if (k.gone.empty()) {
        // The settings went back in one request before the statement; none when nothing was set.
        EXPECT_EQ(c.Traffic().RoundTrips - trips, k.check.empty() ? 1u : 2u);
      }
      if (!k.check.empty()) {
        EXPECT_EQ(value(c, k.check), k.checkvalue);
      }
    }
  }

  // The test's database on the fixture's server.
  Stage sharedstage() {
    stagetablesandprocedures(conn);
    Stage stage;
    stage.checker = &conn;
    stage.open = [this] { return makedatabase(); };
    stage.direct = [this] { return otherparams(true); };
    return stage;
  }
};

TEST_P(SessionGiveBack, WhatTheProgramSetIsInForceForItsNextStatement) {
  const loss how = GetParam();
  if (how == loss::restarted) {
    dbtest::PrivateLab lab(layer->temp.path(), "t_giveback");
    ASSERT_TRUE(lab.start());
    SqlConnection checker;
    checker.Connect(lab.params());
    stagetablesandprocedures(checker);
    Stage stage;
    stage.checker = &checker;
    const platform::SqlConnectParams full = lab.params();
    stage.open = [&] { return lab.open(full.User, full.Password); };
    stage.direct = [&] { return lab.params(); };
    runcases(how, stage, [&] {
      lab.restart();
      checker.Connect(lab.params());
    });
    return;
  }
  runcases(how, sharedstage(), {});
}

INSTANTIATE_TEST_SUITE_P(Losses, SessionGiveBack,
                         ::testing::Values(loss::idlelimit, loss::killed, loss::restarted), lossname);

class SessionOwnership : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    conn.Execute("CREATE TABLE stocklevel (item VARCHAR(10) PRIMARY KEY, qty INT) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE stockmove (id INT PRIMARY KEY, item VARCHAR(10), qty INT) "
                 "ENGINE=InnoDB");
    conn.Execute("CREATE TABLE marks (tag VARCHAR(40)) ENGINE=InnoDB");
    killer.Connect(otherparams(true));  // the account the database object uses
  }
  std::string marks() {
    return one("SELECT IFNULL(GROUP_CONCAT(tag ORDER BY tag), '') FROM marks");
  }
  SqlConnection killer;
};

// The program works with autocommit off: its first unit is committed, the server ends the idle
// session, and its second unit fails at its second statement and is rolled back. The second
// unit's first statement ran on the session made again, with autocommit off as the program had
// it: the rollback takes it back, so the level is what the first unit left.
TEST_F(SessionOwnership, AUnitAfterTheIdleSessionEndedIsStillAUnit) {
  struct Route {
    const char* name;
    // Runs one statement of the program; false when it failed.
    std::function<bool(const std::string&)> run;
  };
  tmysqljartable& t = opentable("stocklevel");
  SqlConnection& c = *db->connectioninuse();
  const std::vector<Route> routes = {
      {"the program's connection",
       [&](const std::string& s) {
         try {
           c.Execute(s);
           return true;
         } catch (const SqlError&) {
           return false;
         }
       }},
      {"a table object's ExecSQL", [&](const std::string& s) { return t.ExecSQL(s, false); }},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.name);
    conn.Execute("DELETE FROM stockmove");
    conn.Execute("REPLACE INTO stocklevel VALUES ('LENS', 10)");
    ASSERT_TRUE(r.run("SET autocommit = 0"));
    ASSERT_TRUE(r.run("UPDATE stocklevel SET qty = qty - 1 WHERE item = 'LENS'"));
    ASSERT_TRUE(r.run("INSERT INTO stockmove VALUES (1, 'LENS', -1)"));
    ASSERT_TRUE(r.run("COMMIT"));
    const unsigned long before = c.ThreadId();
    testsupport::endsession(killer, before);

    EXPECT_TRUE(r.run("UPDATE stocklevel SET qty = qty - 5 WHERE item = 'LENS'"))
        << globaljarerror->errormess;
    EXPECT_NE(c.ThreadId(), before);
    EXPECT_FALSE(r.run("INSERT INTO stockmove VALUES (1, 'LENS', -5)"));  // the key is taken
    EXPECT_TRUE(r.run("ROLLBACK")) << globaljarerror->errormess;
    EXPECT_EQ(one("SELECT qty FROM stocklevel WHERE item = 'LENS'"), "9");
    EXPECT_EQ(one("SELECT COUNT(*) FROM stockmove"), "1");
    ASSERT_TRUE(r.run("SET autocommit = 1"));
  }
}

// A transaction open on a connection that is closed, made again or connected anew goes with its
// session: the program's next statement is refused, its COMMIT fails with the reason, a
// ROLLBACK ends it; nothing of the transaction is stored, and the statement after the end runs.
TEST_F(SessionOwnership, ClosingOrRemakingUnderAnOpenTransactionLosesIt) {
  struct Case {
    const char* name;
    std::function<void(SqlConnection&)> event;
    const char* ending;
    bool endfails;
  };
  const platform::SqlConnectParams params = otherparams(true);
  const std::vector<Case> cases = {
      {"closed, then a COMMIT", [](SqlConnection& c) { c.Close(); }, "COMMIT", true},
      {"closed, then a ROLLBACK", [](SqlConnection& c) { c.Close(); }, "ROLLBACK", false},
      {"closed and made again, then a COMMIT",
       [](SqlConnection& c) {
         c.Close();
         c.Reconnect();
       },
       "COMMIT", true},
      {"made again, then a COMMIT", [](SqlConnection& c) { c.Reconnect(); }, "COMMIT", true},
      {"made again, then a ROLLBACK", [](SqlConnection& c) { c.Reconnect(); }, "ROLLBACK", false},
      {"connected anew, then a COMMIT", [&](SqlConnection& c) { c.Connect(params); }, "COMMIT",
       true},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string tag = "t" + num(++n);
    SqlConnection c;
    c.Connect(params);
    c.Execute("START TRANSACTION");
    c.Execute("INSERT INTO marks VALUES ('" + tag + "-in')");
    k.event(c);
    EXPECT_TRUE(c.TransactionLost());
    try {
      c.Execute("INSERT INTO marks VALUES ('" + tag + "-refused')");
      ADD_FAILURE() << "a statement of the lost transaction ran";
    } catch (const SqlError& e) {
      EXPECT_NE(std::string(e.what()).find("The transaction was lost with its session"),
                std::string::npos)
          << e.what();
    }
    if (k.endfails) {
      try {
        c.Execute(k.ending);
        ADD_FAILURE() << "the COMMIT of the lost transaction answered ok";
      } catch (const SqlError& e) {
        EXPECT_NE(std::string(e.what()).find("The transaction was lost with its session"),
                  std::string::npos)
            << e.what();
      }
    } else {
      EXPECT_NO_THROW(c.Execute(k.ending));
    }
    EXPECT_FALSE(c.TransactionLost());
    if (!c.Connected()) c.Reconnect();
    c.Execute("INSERT INTO marks VALUES ('" + tag + "-after')");
    EXPECT_EQ(one("SELECT GROUP_CONCAT(tag) FROM marks WHERE tag LIKE '" + tag + "-%'"),
              tag + "-after");
  }
}

// Reconnect makes the session again and gives back what the program set (and refuses the next
// statement for what went); RestoreSession does so only when the session is gone; Connect is a
// new connection that carries nothing of the session before.
TEST_F(SessionOwnership, ReconnectGivesBackAndConnectCarriesNothing) {
  const platform::SqlConnectParams params = otherparams(true);
  auto prepare = [&](SqlConnection& c) {
    c.Connect(params);
    c.Execute("SET time_zone = '+09:00'");
    c.Execute("SET sql_mode = 'NO_BACKSLASH_ESCAPES'");
    c.Execute("SET @discount = 5");
  };
  const std::string settings = "SELECT CONCAT(@@time_zone, '|', @@sql_mode)";
  {
    SCOPED_TRACE("Reconnect of a live session");
    SqlConnection c;
    prepare(c);
    const unsigned long before = c.ThreadId();
    c.Reconnect();
    EXPECT_NE(c.ThreadId(), before);
    try {
      c.Execute("INSERT INTO marks VALUES ('reconnect')");
      ADD_FAILURE() << "the first statement after Reconnect ran";
    } catch (const SqlError& e) {
      EXPECT_EQ(e.Code(), platform::SqlErrSessionStateLost) << e.what();
      EXPECT_NE(std::string(e.what()).find("user variables"), std::string::npos) << e.what();
    }
    EXPECT_EQ(marks(), "");
    EXPECT_EQ(dbtest::onevalue(c, settings), "+09:00|NO_BACKSLASH_ESCAPES");
    EXPECT_EQ(dbtest::onevalue(c, "SELECT IFNULL(@discount, 'none')"), "none");
  }
  {
    SCOPED_TRACE("RestoreSession of a live session");
    SqlConnection c;
    prepare(c);
    const unsigned long before = c.ThreadId();
    c.RestoreSession();
    EXPECT_EQ(c.ThreadId(), before);
    EXPECT_EQ(dbtest::onevalue(c, "SELECT @discount"), "5");
  }
  {
    SCOPED_TRACE("RestoreSession of a killed session");
    SqlConnection c;
    prepare(c);
    const unsigned long before = c.ThreadId();
    testsupport::endsession(killer, before);
    EXPECT_THROW(c.Execute("INSERT INTO marks VALUES ('lost')"), SqlError);  // not made again by itself
    c.RestoreSession();
    EXPECT_NE(c.ThreadId(), before);
    EXPECT_THROW(c.Execute("INSERT INTO marks VALUES ('refused')"), SqlError);
    EXPECT_EQ(dbtest::onevalue(c, settings), "+09:00|NO_BACKSLASH_ESCAPES");
    EXPECT_EQ(marks(), "");
  }
  {
    SCOPED_TRACE("Connect");
    SqlConnection c;
    prepare(c);
    c.Connect(params);
    c.Execute("INSERT INTO marks VALUES ('connect')");  // nothing refused
    EXPECT_EQ(dbtest::onevalue(c, settings),
              dbtest::onevalue(conn, "SELECT CONCAT(@@GLOBAL.time_zone, '|', 'NO_ENGINE_SUBSTITUTION')"));
    EXPECT_EQ(marks(), "connect");
  }
}

}  // namespace
}  // namespace sessiongiveback
