// What a session made again after a loss is given, and what its first statement is refused for,
// on an account with every right on the lab database and on a lab account (SELECT, INSERT,
// UPDATE, DELETE, EXECUTE), whichever way the program sent what it set or took:
// - a named lock taken by a text, by a prepared statement with the name bound or written, or by
//   a kept one, is named by the refusal of the first statement after the session was lost (the
//   guard of another workstation may be taken meanwhile); a lock the server did not give, or one
//   released, is not;
// - autocommit set through a prepared statement, in any spelling, is given back;
// - a SET that reads a value with @@ (an id, a count, the clock, the version, a quoted "@@") runs
//   and is answered as the server answered it;
// - the clock and the next insert's id a statement passed for itself are not given back;
// - a setting a procedure assigns (reported or not) is given back, also where the account may
//   not read the procedure's definition (another account made it), and nothing is refused for
//   it; what a procedure's later call makes that its first did not is named after a loss;
// - a global setting an administrator changed is not taken for the program's: the session made
//   again has the new global value, and nothing is refused for it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sqlconnection.h"
#include "platform/sqloutcome.h"
#include "tests/db/dbtest.h"
#include "tests/db/privatelab.h"
#include "tests/support/endsession.h"
#include "tests/support/rawsql.h"
#include "tests/support/tempdir.h"

namespace sessionfaults {
namespace {

using platform::SqlConnection;
using platform::SqlError;
using platform::SqlOutcome;
using platform::SqlParam;

// Runs the statement; "refused" for the refusal that names what went with a lost session, "ran"
// when it ran, else the failure's message.
std::string answer(const std::function<void()>& statement) {
  try {
    statement();
    return "ran";
  } catch (const SqlError& e) {
    return e.Code() == platform::SqlErrSessionStateLost ? "refused" : e.what();
  }
}

// The message the statement failed with; empty when it ran.
std::string failureof(const std::function<void()>& statement) {
  try {
    statement();
  } catch (const SqlError& e) {
    return e.what();
  }
  return {};
}

class SessionFaults : public sqltest::SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    conn.Execute("CREATE TABLE importlines (line INT PRIMARY KEY) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE stamped (id INT AUTO_INCREMENT PRIMARY KEY, at DATETIME) ENGINE=InnoDB");
    killer.Connect(sqltest::asroot(sqltest::serverparams()));
    lab = std::make_unique<dbtest::TestAccount>(dbname, dbtest::LabAccountRights);
  }
  void TearDown() override {
    lab.reset();
    SqlTest::TearDown();
  }
  // The program's connection as the account (lab or the full one), making its session again
  // before the next statement once it is lost.
  std::unique_ptr<SqlConnection> program(bool labaccount) {
    auto c = std::make_unique<SqlConnection>();
    platform::SqlConnectParams p = otherparams(true);
    if (labaccount) {
      p.User = lab->name;
      p.Password = lab->password;
    }
    c->SetLogger([this](const std::string& line) { log.push_back(line); });
    c->Connect(p);
    c->SetRestoreLostSession(true);
    return c;
  }
  std::string one(const std::string& q) { return dbtest::onevalue(conn, q); }

  SqlConnection killer;
  std::unique_ptr<dbtest::TestAccount> lab;
};

const char* accountname(bool labaccount) { return labaccount ? "the lab account" : "the full account"; }

// The guard of a nightly import, taken by any path: after the session ended, the program's next
// row is refused once (the guard went), never written as if the guard still stood.
TEST_F(SessionFaults, ANamedLockTakenByAnyPathIsNamedAfterALoss) {
  // Named for the test's database: the server's named locks are shared by every test.
  const std::string guard = "lab-nightly-import-" + dbname;
  struct Way {
    const char* name;
    std::function<std::string(SqlConnection&)> take;  // the server's answer
    bool held;  // the session holds the lock when it is lost
    bool inbody = false;  // taken inside a procedure: not seen where the account may not read it
  };
  // The name's value, whatever the session's quoting mode when it was taken and when it is asked.
  const std::string slashed = "lab\\nightly";
  auto modes = [](SqlConnection& c, const char* taken, const char* asked,
                  const std::function<std::string()>& take) {
    c.Execute(std::string("SET sql_mode = '") + taken + "'");
    const std::string got = take();
    c.Execute(std::string("SET sql_mode = '") + asked + "'");
    // Another lock taken and released: the session is asked what it still holds.
    (void)c.Query("SELECT GET_LOCK('lab-other', 0), RELEASE_LOCK('lab-other')");
    return got;
  };
  SqlConnection definer;
  definer.Connect(otherparams(true));
  testsupport::runcompound(definer, "CREATE PROCEDURE takeguard() BEGIN DO GET_LOCK('" + guard + "', 0); END");
  const std::vector<Way> ways = {
      {"a text", [&](SqlConnection& c) { return c.Query("SELECT GET_LOCK('" + guard + "', 0)").Text(0, 0); }, true},
      {"prepared, the name bound",
       [&](SqlConnection& c) {
         return c.Prepare("SELECT GET_LOCK(?, 0)")->Query({SqlParam{guard}}).Text(0, 0);
       },
       true},
      {"prepared, the name written",
       [&](SqlConnection& c) { return c.Prepare("SELECT GET_LOCK('" + guard + "', 0)")->Query({}).Text(0, 0); },
       true},
      {"kept, the name bound",
       [&](SqlConnection& c) { return c.Prepared("SELECT GET_LOCK(?, 0)").Query({SqlParam{guard}}).Text(0, 0); },
       true},
      {"prepared, taken and released by bound names",
       [&](SqlConnection& c) {
         const std::string got = c.Prepare("SELECT GET_LOCK(?, 0)")->Query({SqlParam{guard}}).Text(0, 0);
         (void)c.Prepare("SELECT RELEASE_LOCK(?)")->Query({SqlParam{guard}});
         return got;
       },
       false},
      {"a text, the quoting mode changed after",
       [&](SqlConnection& c) {
         return modes(c, "", "NO_BACKSLASH_ESCAPES",
                      [&] { return c.Query("SELECT GET_LOCK('lab\\\\nightly', 0)").Text(0, 0); });
       },
       true},
      {"prepared, the name bound, the quoting mode changed after",
       [&](SqlConnection& c) {
         return modes(c, "NO_BACKSLASH_ESCAPES", "", [&] {
           return c.Prepare("SELECT GET_LOCK(?, 0)")->Query({SqlParam{slashed}}).Text(0, 0);
         });
       },
       true},
      {"written in a procedure's body",
       [&](SqlConnection& c) {
         c.Execute("CALL takeguard()");
         return c.Query("SELECT IS_USED_LOCK('" + guard + "') = CONNECTION_ID()").Text(0, 0);
       },
       true, true},
  };
  int line = 0;
  for (const bool labaccount : {false, true}) {
    for (const Way& w : ways) {
      SCOPED_TRACE(std::string(accountname(labaccount)) + ", " + w.name);
      conn.Execute("DELETE FROM importlines");
      auto a = program(labaccount);
      EXPECT_EQ(w.take(*a), "1");
      a->Execute("INSERT INTO importlines VALUES (" + std::to_string(++line) + ")");
      testsupport::endsession(killer, a->ThreadId());
      // The other workstation takes the guard the server let go.
      EXPECT_EQ(one("SELECT GET_LOCK('" + guard + "', 0)"), "1");
      EXPECT_EQ(one("SELECT RELEASE_LOCK('" + guard + "')"), "1");
      const std::string next = "INSERT INTO importlines VALUES (" + std::to_string(++line) + ")";
      const bool seen = w.held && !(w.inbody && labaccount);
      EXPECT_EQ(answer([&] { a->Execute(next); }), seen ? "refused" : "ran");
      EXPECT_EQ(one("SELECT COUNT(*) FROM importlines"), seen ? "1" : "2");
      // Said once: the statement after it runs.
      EXPECT_EQ(answer([&] { a->Execute("INSERT INTO importlines VALUES (" + std::to_string(++line) + ")"); }),
                "ran");
    }
    // A guard the server did not give (another workstation holds it) is not the session's.
    SCOPED_TRACE(std::string(accountname(labaccount)) + ", a guard not given");
    SqlConnection other;
    other.Connect(otherparams());
    ASSERT_EQ(other.Query("SELECT GET_LOCK('" + guard + "', 0)").Text(0, 0), "1");
    auto a = program(labaccount);
    EXPECT_EQ(a->Prepare("SELECT GET_LOCK(?, 0)")->Query({SqlParam{guard}}).Text(0, 0), "0");
    testsupport::endsession(killer, a->ThreadId());
    EXPECT_EQ(answer([&] { a->Execute("INSERT INTO importlines VALUES (" + std::to_string(++line) + ")"); }),
              "ran");
    // Let go now: a session's close lets its locks go a moment later, after the next account's
    // first ask.
    (void)other.Query("SELECT RELEASE_LOCK('" + guard + "')");
  }
}

// Autocommit set off by a prepared statement, in any spelling, is given back to the session made
// again: the program's unit still needs its COMMIT.
TEST_F(SessionFaults, AutocommitSetByAPreparedStatementIsGivenBack) {
  for (const bool labaccount : {false, true}) {
    for (const char* set : {"SET @@autocommit = 0", "SET @@session.autocommit = 0", "SET autocommit = 0",
                            "SET SESSION autocommit = OFF"}) {
      SCOPED_TRACE(std::string(accountname(labaccount)) + ", " + set);
      auto a = program(labaccount);
      (void)a->Prepare(set)->Execute({});
      EXPECT_FALSE(a->Autocommit());
      testsupport::endsession(killer, a->ThreadId());
      EXPECT_EQ(a->Query("SELECT @@autocommit").Text(0, 0), "0");
      EXPECT_FALSE(a->Autocommit());
      a->Execute("INSERT INTO importlines VALUES (900)");
      EXPECT_EQ(one("SELECT COUNT(*) FROM importlines WHERE line = 900"), "0");  // not committed yet
      a->Execute("ROLLBACK");
    }
  }
}

// A SET that reads a value with @@ runs, and is answered as the server answers it: ok where the
// server ran it, the server's own refusal where it refused it.
TEST_F(SessionFaults, ASetThatReadsAValueIsAnsweredAsTheServerAnsweredIt) {
  const std::vector<std::string> texts = {
      "SET @newid = @@IDENTITY",        "SET @newid = @@last_insert_id", "SET @w = @@warning_count",
      "SET @e = @@error_count",         "SET @t = @@timestamp",          "SET @v = @@version",
      "SET @h = @@hostname",            "SET @p = @@port",               "SET @a = 'mail@@host'",
      "SET @a = 1 /* @@foo */",         "SET @a = @@session.time_zone",  "SET @a = @@global.max_connections",
      "SET @a = @@nosuchsetting",       "SET @@timestamp = 1000000000",  "SET timestamp = DEFAULT",
      "SET @@session.insert_id = 77",   "SET @@insert_id = DEFAULT",
  };
  for (const bool labaccount : {false, true}) {
    auto a = program(labaccount);
    auto raw = program(labaccount);
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::string(accountname(labaccount)) + ", " + text);
      const testsupport::RawAnswer server = testsupport::rawtext(*raw, text);
      int code = 0;
      try {
        a->Execute(text);
      } catch (const SqlError& e) {
        code = e.Code();
      }
      EXPECT_EQ(code, static_cast<int>(server.error));
    }
    // The clock set with @@ is set, and answered so: the program sets it back.
    a->Execute("SET @@timestamp = 1000000000");
    EXPECT_EQ(a->Query("SELECT UNIX_TIMESTAMP()").Text(0, 0), "1000000000");
    a->Execute("SET @@timestamp = DEFAULT");
    EXPECT_NE(a->Query("SELECT UNIX_TIMESTAMP()").Text(0, 0), "1000000000");
  }
}

// The clock an import set, and an id it handed out, are the statement's: the session made again
// after the import set the clock running again takes the time of day and hands out a fresh id.
TEST_F(SessionFaults, TheClockAndTheNextIdAreNotGivenBack) {
  for (const bool labaccount : {false, true}) {
    for (const char* clock : {"SET timestamp = UNIX_TIMESTAMP('2026-01-01 08:00:00')",
                              "SET @@timestamp = UNIX_TIMESTAMP('2026-01-01 08:00:00')",
                              "SET @@session.timestamp = UNIX_TIMESTAMP('2026-01-01 08:00:00')"}) {
      SCOPED_TRACE(std::string(accountname(labaccount)) + ", " + clock);
      conn.Execute("DELETE FROM stamped");
      auto a = program(labaccount);
      a->Execute(clock);
      a->Execute("INSERT INTO stamped (at) VALUES (NOW())");
      a->Execute("SET timestamp = DEFAULT");
      testsupport::endsession(killer, a->ThreadId());
      a->Execute("INSERT INTO stamped (at) VALUES (NOW())");
      EXPECT_EQ(one("SELECT COUNT(*) FROM stamped WHERE at = '2026-01-01 08:00:00'"), "1");
      EXPECT_EQ(one("SELECT COUNT(*) FROM stamped WHERE at > NOW() - INTERVAL 1 HOUR"), "1");
    }
    SCOPED_TRACE(std::string(accountname(labaccount)) + ", SET insert_id");
    conn.Execute("DELETE FROM stamped");
    auto a = program(labaccount);
    a->Execute("SET insert_id = 500");
    a->Execute("INSERT INTO stamped (at) VALUES (NOW())");
    EXPECT_EQ(a->LastInsertId(), 500u);
    a->Execute("DELETE FROM stamped WHERE id = 500");
    testsupport::endsession(killer, a->ThreadId());
    a->Execute("INSERT INTO stamped (at) VALUES (NOW())");
    EXPECT_NE(a->LastInsertId(), 500u);
  }
}

// A setting a procedure assigns is the program's: given back on the session made again, whether
// the server reports it or not, and whether the account may read the procedure or not.
TEST_F(SessionFaults, ASettingAProcedureAssignsIsGivenBack) {
  // Made by the full account as the program reaches the server: its to read, not the lab's.
  SqlConnection definer;
  definer.Connect(otherparams(true));
  definer.Execute("CREATE PROCEDURE zoneat() SET @@time_zone = '+03:00'");
  definer.Execute("CREATE PROCEDURE zonereported() SET time_zone = '+04:00'");
  definer.Execute("CREATE PROCEDURE division() SET @@div_precision_increment = 9");
  definer.Execute("CREATE PROCEDURE readsone() SELECT COUNT(*) FROM importlines");
  testsupport::runcompound(definer, "CREATE PROCEDURE readsbytext() BEGIN "
                                    "EXECUTE IMMEDIATE 'SELECT COUNT(*) FROM importlines'; END");
  testsupport::runcompound(definer, "CREATE PROCEDURE makesdiscount() BEGIN SET @discount = 5; "
                                    "CREATE TEMPORARY TABLE scratch (n INT); DROP TEMPORARY TABLE scratch; END");
  testsupport::runcompound(definer, "CREATE PROCEDURE scratchwhen(IN n INT) BEGIN IF n > 1 THEN "
                                    "CREATE TEMPORARY TABLE IF NOT EXISTS later (n INT); END IF; END");
  const struct {
    const char* call;
    const char* setting;
    const char* value;
    std::uint64_t trips;  // round trips of a later call: one more where the server reports nothing
  } cases[] = {
      {"CALL zoneat()", "time_zone", "+03:00", 2},
      {"CALL zonereported()", "time_zone", "+04:00", 1},
      {"CALL division()", "div_precision_increment", "9", 2},
  };
  for (const bool labaccount : {false, true}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(accountname(labaccount)) + ", " + k.call);
      auto a = program(labaccount);
      // Twice, the program's own setting between: the second call is read as the first taught.
      a->Execute(k.call);
      a->Execute("SET time_zone = '+01:00', div_precision_increment = 2");
      const std::uint64_t before = a->Traffic().RoundTrips;
      a->Execute(k.call);
      EXPECT_EQ(a->Traffic().RoundTrips - before, k.trips);
      a->Execute("CALL readsone()");
      testsupport::endsession(killer, a->ThreadId());
      // Nothing but a setting: nothing refused.
      std::string value;
      EXPECT_EQ(answer([&] { value = a->Query(std::string("SELECT @@session.") + k.setting).Text(0, 0); }),
                "ran");
      EXPECT_EQ(value, k.value);
    }
    // A procedure that only reads (also through a statement it runs from a text) leaves nothing
    // to refuse; one that makes a user variable (and a
    // temporary table it drops again) is named for the user variable.
    SCOPED_TRACE(std::string(accountname(labaccount)) + ", a procedure that reads");
    auto a = program(labaccount);
    a->Execute("CALL readsone()");
    a->Execute("CALL readsone()");
    a->Execute("CALL readsbytext()");
    a->Execute("CALL readsbytext()");
    testsupport::endsession(killer, a->ThreadId());
    EXPECT_EQ(answer([&] { (void)a->Query("SELECT 1"); }), "ran");
    SCOPED_TRACE(std::string(accountname(labaccount)) + ", a procedure that makes a user variable");
    a->Execute("CALL makesdiscount()");
    testsupport::endsession(killer, a->ThreadId());
    const std::string refusal = failureof([&] { (void)a->Query("SELECT 1"); });
    EXPECT_NE(refusal.find("user variables"), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find("temporary tables"), std::string::npos) << refusal;
    // What a later call makes that the first did not (a temporary table made only when asked) is
    // named too, read or not.
    SCOPED_TRACE(std::string(accountname(labaccount)) + ", a later call that makes a table");
    a->Execute("CALL scratchwhen(1)");
    a->Execute("CALL scratchwhen(2)");
    testsupport::endsession(killer, a->ThreadId());
    EXPECT_EQ(answer([&] { (void)a->Query("SELECT 1"); }), "refused");
    EXPECT_EQ(answer([&] { (void)a->Query("SELECT 1"); }), "ran");
  }
}

// A procedure another workstation made again with another body while the program's session
// stands: what the new body does is seen by what the server reports of the call, whether the
// account may read the body or not.
TEST_F(SessionFaults, AProcedureMadeAgainByAnotherWorkstationIsSeenByWhatItDoes) {
  SqlConnection definer;
  definer.Connect(otherparams(true));
  const struct {
    const char* body;
    bool named;  // the refusal after the loss names what the call made; else the setting is back
  } cases[] = {
      {"SET @more = 1", true},
      {"CREATE TEMPORARY TABLE IF NOT EXISTS madeagain (n INT)", true},
      {"SET div_precision_increment = 7", false},
  };
  for (const bool labaccount : {false, true}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(accountname(labaccount)) + ", " + k.body);
      definer.Execute("DROP PROCEDURE IF EXISTS remade");
      definer.Execute("CREATE PROCEDURE remade() SET time_zone = '+01:00'");
      auto a = program(labaccount);
      a->Execute("CALL remade()");
      a->Execute("CALL remade()");
      definer.Execute("DROP PROCEDURE remade");
      definer.Execute(std::string("CREATE PROCEDURE remade() ") + k.body);
      a->Execute("CALL remade()");
      testsupport::endsession(killer, a->ThreadId());
      std::string value;
      auto read = [&] { value = a->Query("SELECT @@div_precision_increment").Text(0, 0); };
      if (k.named) {
        const std::string refusal = failureof(read);
        EXPECT_NE(refusal.find("made on the session"), std::string::npos) << refusal;
        EXPECT_EQ(answer(read), "ran");
      } else {
        // Given back; where the body as read said otherwise, named once as not known.
        if (answer(read) != "ran") {
          EXPECT_EQ(answer(read), "ran");
        }
        EXPECT_EQ(value, "7");
      }
      EXPECT_EQ(a->Query("SELECT @@time_zone").Text(0, 0), "+01:00");
    }
  }
}

// A statement whose text is a user variable's value is read from the variable, in one request:
// EXECUTE IMMEDIATE @text costs one round trip more than the statement, a statement prepared
// from it none at each EXECUTE; what it sets is given back and what it takes (a named lock)
// named after a loss.
TEST_F(SessionFaults, AStatementFromAVariablesTextIsReadFromIt) {
  for (const bool labaccount : {false, true}) {
    SCOPED_TRACE(accountname(labaccount));
    auto a = program(labaccount);
    auto trips = [&](const std::string& statement) {
      const std::uint64_t before = a->Traffic().RoundTrips;
      a->Execute(statement);
      return a->Traffic().RoundTrips - before;
    };
    a->Execute("SET @settext = 'SET div_precision_increment = 11'");
    EXPECT_EQ(trips("EXECUTE IMMEDIATE @settext"), 2u);
    a->Execute("SET @settext = 'SET time_zone = ''+06:00'''");
    EXPECT_EQ(trips("PREPARE zone FROM @settext"), 2u);
    EXPECT_EQ(trips("EXECUTE zone"), 1u);
    EXPECT_EQ(trips("EXECUTE zone"), 1u);
    a->Execute("DEALLOCATE PREPARE zone");
    a->Execute("SET @maketext = \"DO GET_LOCK('fromtext', 0)\"");
    a->Execute("EXECUTE IMMEDIATE @maketext");
    testsupport::endsession(killer, a->ThreadId());
    const std::string refusal = failureof([&] { (void)a->Query("SELECT 1"); });
    EXPECT_NE(refusal.find("named locks"), std::string::npos) << refusal;
    EXPECT_EQ(a->Query("SELECT @@div_precision_increment").Text(0, 0), "11");
    EXPECT_EQ(a->Query("SELECT @@time_zone").Text(0, 0), "+06:00");
  }
}

// An administrator changes global settings while the program's session stands; the program calls
// a procedure and loses its session: the session made again has the new global values, and its
// first statement is not refused for a setting the program never made.
TEST(SessionFaultsPrivate, AnAdministratorsGlobalChangeIsLeftAlone) {
  testsupport::TempDir dir;
  dbtest::PrivateLab server(dir.path(), "t_admin");
  ASSERT_TRUE(server.start());
  SqlConnection admin;
  admin.Connect(sqltest::asroot(server.params()));
  admin.SelectDatabase("t_admin");
  admin.Execute("CREATE TABLE jobs (id INT PRIMARY KEY, v INT) ENGINE=InnoDB");
  admin.Execute("INSERT INTO jobs VALUES (1, 0)");
  admin.Execute("CREATE PROCEDURE touch() UPDATE jobs SET v = v + 1 WHERE id = 1");
  for (const bool labaccount : {false, true}) {
    SCOPED_TRACE(accountname(labaccount));
    admin.Execute("SET GLOBAL time_zone = SYSTEM, binlog_format = 'MIXED', div_precision_increment = 4");
    SqlConnection a;
    a.Connect(server.params(labaccount));
    a.SetRestoreLostSession(true);
    admin.Execute("SET GLOBAL time_zone = '+05:00', binlog_format = 'ROW', div_precision_increment = 7");
    a.Execute("CALL touch()");
    a.Execute("CALL touch()");
    testsupport::endsession(admin, a.ThreadId());
    std::string zone;
    EXPECT_EQ(answer([&] { zone = a.Query("SELECT @@session.time_zone").Text(0, 0); }), "ran");
    EXPECT_EQ(zone, "+05:00");
    EXPECT_EQ(a.Query("SELECT @@session.binlog_format, @@session.div_precision_increment").Text(0, 0), "ROW");
  }
}

}  // namespace
}  // namespace sessionfaults
