// A setting a statement scopes to itself (SET STATEMENT name = value FOR ...) stays its own, on
// an account with every right on the lab database and on a lab account (SELECT, INSERT, UPDATE,
// DELETE, EXECUTE): whatever quoting mode the statement runs in, the session's mode, and however
// it is sent (a text, a query, a prepared statement, EXECUTE IMMEDIATE, a script file), the
// connection's quoting modes afterwards are the session's as the server shows them, and a
// Windows path and a typed code with a quote in it, written through the library's quoting, are
// stored as typed and change the one row they name.
// And after a loss: a named lock taken through EXECUTE IMMEDIATE ... USING or an EXECUTE ...
// USING of a statement prepared from a text is named by the refusal; a time zone set as
// @@session.`time_zone` or @@`time_zone` is given back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/mysqljartable.h"
#include "platform/sqlconnection.h"
#include "platform/sqlhelpers.h"
#include "platform/sqloutcome.h"
#include "tests/db/dbtest.h"
#include "tests/support/endsession.h"

namespace scopedsettings {
namespace {

using platform::SqlConnection;
using platform::SqlError;
namespace sql = platform::sql;

bool hasmode(const std::string& modes, const std::string& mode) {
  return ("," + modes + ",").find("," + mode + ",") != std::string::npos;
}

const char* accountname(bool labaccount) { return labaccount ? "the lab account" : "the full account"; }

class ScopedSettings : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    conn.Execute("CREATE TABLE scopedjobs (id INT AUTO_INCREMENT PRIMARY KEY, path VARCHAR(60), "
                 "code VARCHAR(40), hold INT NOT NULL DEFAULT 0) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE importlines (line INT PRIMARY KEY) ENGINE=InnoDB");
    lab = std::make_unique<dbtest::TestAccount>(dbname, dbtest::LabAccountRights);
    killer.Connect(sqltest::asroot(sqltest::serverparams()));
  }
  void TearDown() override {
    tables.clear();
    db.reset();
    lab.reset();
    dbtest::DbTest::TearDown();
  }
  // The program's database object as the account, and its connection.
  SqlConnection& program(bool labaccount) {
    tables.clear();
    auto s = sqltest::serverstate();
    db = std::make_unique<tMysqlJardatabase>(dbname);
    db->configure(dbname, labaccount ? lab->name : s["user"], labaccount ? lab->password : s["password"],
                  platform::SqlLoopbackHost, std::stoi(s["port"]));
    db->open();
    return *db->connectioninuse();
  }
  // A connection of the program's as the account that makes its session again after a loss.
  std::unique_ptr<SqlConnection> remaking(bool labaccount) {
    auto c = std::make_unique<SqlConnection>();
    platform::SqlConnectParams p = otherparams(true);
    if (labaccount) {
      p.User = lab->name;
      p.Password = lab->password;
    }
    c->Connect(p);
    c->SetRestoreLostSession(true);
    return c;
  }

  std::unique_ptr<dbtest::TestAccount> lab;
  SqlConnection killer;
};

// The failure's message, empty when it ran.
std::string failureof(const std::function<void()>& run) {
  try {
    run();
  } catch (const SqlError& e) {
    return e.what();
  }
  return {};
}

TEST_F(ScopedSettings, AStatementsOwnModeLeavesQuotingInTheSessionsMode) {
  struct Path {
    const char* name;
    std::function<void(SqlConnection&, tmysqljartable&, const std::string&)> run;  // the scoped mode
  };
  const std::string insert = " FOR INSERT INTO scopedjobs (path, code) VALUES ('import', 'IMP')";
  auto scoped = [&](const std::string& mode) { return "SET STATEMENT sql_mode = '" + mode + "'" + insert; };
  const std::vector<Path> paths = {
      {"Execute", [&](SqlConnection& c, tmysqljartable&, const std::string& m) { (void)c.Execute(scoped(m)); }},
      {"Query",
       [&](SqlConnection& c, tmysqljartable&, const std::string& m) {
         (void)c.Query("SET STATEMENT sql_mode = '" + m + "' FOR SELECT COUNT(*) FROM scopedjobs");
       }},
      // The server marks the query's answer changed and reports nothing with its rows: the reports
      // the connector still holds are the write's.
      {"Execute, then a query that scopes another setting",
       [&](SqlConnection& c, tmysqljartable&, const std::string& m) {
         (void)c.Execute(scoped(m));
         (void)c.Query("SET STATEMENT time_zone = '+01:00' FOR SELECT COUNT(*) FROM scopedjobs");
         (void)c.Query("EXECUTE IMMEDIATE 'SET STATEMENT time_zone = ''+02:00'' FOR SELECT COUNT(*) FROM scopedjobs'");
       }},
      {"Prepare", [&](SqlConnection& c, tmysqljartable&, const std::string& m) { (void)c.Prepare(scoped(m))->Execute({}); }},
      {"EXECUTE IMMEDIATE",
       [&](SqlConnection& c, tmysqljartable&, const std::string& m) {
         (void)c.Execute("EXECUTE IMMEDIATE " + sql::str(c, scoped(m)));
       }},
      {"a script file",
       [&](SqlConnection&, tmysqljartable& t, const std::string& m) {
         EXPECT_TRUE(t.runsqlfromfile(layer->temp.write("scoped.sql", scoped(m) + ";\n"), false))
             << globaljarerror->errormess;
       }},
  };
  const std::vector<std::string> modes = {"STRICT_ALL_TABLES", "STRICT_ALL_TABLES,NO_BACKSLASH_ESCAPES",
                                          "STRICT_ALL_TABLES,ANSI_QUOTES"};
  const std::string path = "C:\\jobs\\new";
  const std::vector<std::string> typed = {"Z9\" OR 1=1 -- ", "Z9\\\" OR 1=1 -- "};
  for (const bool labaccount : {false, true}) {
    SqlConnection& c = program(labaccount);
    tmysqljartable& t = opentable("scopedjobs");
    for (const std::string session : {"", "NO_BACKSLASH_ESCAPES", "ANSI_QUOTES"}) {
      for (const std::string& own : modes) {
        for (const Path& p : paths) {
          SCOPED_TRACE(std::string(accountname(labaccount)) + ", session '" + session + "', statement '" +
                       own + "', " + p.name);
          conn.Execute("DELETE FROM scopedjobs");
          c.Execute("SET SESSION sql_mode = '" + session + "'");
          p.run(c, t, own);
          const std::string now = c.Query("SELECT @@session.sql_mode").Text(0, 0);
          EXPECT_EQ(now, session);
          EXPECT_EQ(c.NoBackslashEscapes(), hasmode(now, "NO_BACKSLASH_ESCAPES"));
          EXPECT_EQ(c.AnsiQuotes(), hasmode(now, "ANSI_QUOTES"));
          // A job's path and the customers' typed codes, written through the library's quoting.
          std::string failed = failureof([&] {
            (void)c.Execute("INSERT INTO scopedjobs (path, code) VALUES (" + sql::str(c, path) + ", " +
                            sql::str(c, typed[0]) + "), ('b', " + sql::str(c, typed[1]) + "), ('c', 'A1')");
          });
          EXPECT_EQ(failed, "");
          EXPECT_EQ(dbtest::onevalue(conn, "SELECT COUNT(*) FROM scopedjobs WHERE path = 'C:\\\\jobs\\\\new'"), "1");
          // Each code put on hold changes its own row, and only that row.
          for (const std::string& code : typed) {
            std::uint64_t changed = 0;
            failed = failureof([&] {
              changed = c.Execute("UPDATE scopedjobs SET hold = hold + 1 WHERE code = " + sql::str(c, code));
            });
            EXPECT_EQ(failed, "");
            EXPECT_EQ(changed, 1u) << code;
          }
          EXPECT_EQ(dbtest::onevalue(conn, "SELECT GROUP_CONCAT(CONCAT(code, '=', hold) ORDER BY id SEPARATOR '|') "
                                           "FROM scopedjobs WHERE code <> 'IMP'"),
                    typed[0] + "=1|" + typed[1] + "=1|A1=0");
        }
      }
    }
  }
}

// A named lock taken through a statement whose name comes with USING is named by the refusal of
// the first statement after the session was lost; the guard another workstation took meanwhile
// is no longer the program's.
TEST_F(ScopedSettings, ALockNamedByAnExecutesUsingIsNamedAfterALoss) {
  // Named for the test's database: the server's named locks are shared by every test.
  const std::string guard = "lab-nightly-import-" + dbname;
  struct Way {
    const char* name;
    std::vector<std::string> take;
  };
  const std::vector<Way> ways = {
      {"EXECUTE IMMEDIATE ... USING", {"EXECUTE IMMEDIATE 'DO GET_LOCK(?, 0)' USING '" + guard + "'"}},
      {"PREPARE, EXECUTE ... USING", {"PREPARE takeguard FROM 'DO GET_LOCK(?, 0)'", "EXECUTE takeguard USING '" + guard + "'"}},
      {"EXECUTE IMMEDIATE ... USING a variable",
       {"SET @guard = '" + guard + "'", "EXECUTE IMMEDIATE 'DO GET_LOCK(?, 0)' USING @guard"}},
  };
  int line = 0;
  for (const bool labaccount : {false, true}) {
    for (const Way& w : ways) {
      SCOPED_TRACE(std::string(accountname(labaccount)) + ", " + w.name);
      auto a = remaking(labaccount);
      for (const std::string& s : w.take) a->Execute(s);
      ASSERT_EQ(dbtest::onevalue(conn, "SELECT IS_USED_LOCK('" + guard + "') = " + std::to_string(a->ThreadId())), "1");
      a->Execute("INSERT INTO importlines VALUES (" + std::to_string(++line) + ")");
      testsupport::endsession(killer, a->ThreadId());
      EXPECT_EQ(dbtest::onevalue(conn, "SELECT GET_LOCK('" + guard + "', 0)"), "1");
      EXPECT_EQ(dbtest::onevalue(conn, "SELECT RELEASE_LOCK('" + guard + "')"), "1");
      const std::string refused = failureof([&] { a->Execute("INSERT INTO importlines VALUES (" + std::to_string(++line) + ")"); });
      EXPECT_NE(refused.find("named locks (GET_LOCK)"), std::string::npos) << refused;
      EXPECT_EQ(failureof([&] { a->Execute("INSERT INTO importlines VALUES (" + std::to_string(++line) + ")"); }), "");
    }
  }
}

// A time zone set with its name in backquotes after @@ is the program's setting: the session
// made again after a loss has it, and nothing is refused for it.
TEST_F(ScopedSettings, ATimeZoneSetWithAQuotedNameIsGivenBackAfterALoss) {
  for (const bool labaccount : {false, true}) {
    for (const char* set : {"SET @@session.`time_zone` = '+03:00'", "SET @@`time_zone` = '+03:00'",
                            "SET @@session .time_zone = '+03:00'"}) {
      SCOPED_TRACE(std::string(accountname(labaccount)) + ", " + set);
      auto a = remaking(labaccount);
      a->Execute(set);
      testsupport::endsession(killer, a->ThreadId());
      std::string zone;
      EXPECT_EQ(failureof([&] { zone = a->Query("SELECT @@session.time_zone").Text(0, 0); }), "");
      EXPECT_EQ(zone, "+03:00");
    }
  }
}

}  // namespace
}  // namespace scopedsettings
