// A database the program chose with a USE of its own on the database object's connection stays
// the session's database across a lost session: whether the program makes the session again
// with reconnect() or its next statement makes it again by itself, the statements after it run
// in the database the program chose, not in the one the object was opened on. The session is
// ended by KILL CONNECTION from another session, while it is idle or while a statement of the
// program runs on it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/sqlhelpers.h"
#include "tests/db/dbtest.h"
#include "tests/support/endsession.h"

namespace reconnectkeepsuse {
namespace {

using platform::SqlConnection;

class ReconnectKeepsUse : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    other = dbname + "other";
    conn.Execute("CREATE DATABASE " + platform::sql::ident(other));
    conn.Execute("CREATE TABLE " + platform::sql::ident(other) + ".archived (n INT)");
  }
  void TearDown() override {
    tables.clear();
    db.reset();
    try {
      SqlConnection admin;
      admin.Connect(sqltest::serverparams());
      admin.Execute("DROP DATABASE IF EXISTS " + platform::sql::ident(other));
    } catch (const std::exception& e) {
      ADD_FAILURE() << "dropping " << other << ": " << e.what();
    }
    dbtest::DbTest::TearDown();
  }

  // Ends the program's session while a statement of the program runs on it: the statement
  // fails and the connection knows its session is gone.
  void killwhilerunning(SqlConnection& program) {
    const std::string victim = std::to_string(program.ThreadId());
    const platform::SqlConnectParams killerparams = otherparams(true);
    std::thread killer([&] {
      try {
        SqlConnection k;
        k.Connect(killerparams);
        for (int i = 0; i < 2000; ++i) {
          if (dbtest::onevalue(
                  k, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + victim +
                         " AND INFO LIKE 'SELECT SLEEP%'") == "1")
            break;
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        k.Execute("KILL CONNECTION " + victim);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "ending the session: " << e.what();
      }
    });
    EXPECT_THROW((void)program.Query("SELECT SLEEP(30)"), platform::SqlError);
    killer.join();
  }

  std::string other;  // the database the program chooses with USE
};

TEST_F(ReconnectKeepsUse, TheDatabaseChosenWithUseIsTheSessionsAgainAfterTheLoss) {
  struct Case {
    const char* name;
    bool whilerunning;   // killed while a statement ran (else while idle)
    bool callreconnect;  // the program calls reconnect() (else its next statement goes on)
  };
  const std::vector<Case> cases = {
      {"killed while idle, the next statement makes the session again", false, false},
      {"killed while idle, then reconnect()", false, true},
      {"killed while a statement ran, the next statement makes the session again", true, false},
      {"killed while a statement ran, then reconnect()", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tables.clear();
    db = makedatabase();
    SqlConnection& program = *db->connectioninuse();
    program.Execute("USE " + platform::sql::ident(other));
    ASSERT_EQ(dbtest::onevalue(program, "SELECT DATABASE()"), other);

    if (c.whilerunning) {
      killwhilerunning(program);
      EXPECT_FALSE(program.Connected());
    } else {
      SqlConnection killer;
      killer.Connect(otherparams(true));  // the account the database object uses
      testsupport::endsession(killer, program.ThreadId());
    }
    if (c.callreconnect) {
      try {
        db->reconnect();
      } catch (const std::exception& e) {
        ADD_FAILURE() << "reconnect(): " << e.what();
        continue;
      }
    }

    // The program's next statements: a read of its chosen database and a write there.
    std::string database;
    try {
      database = dbtest::onevalue(program, "SELECT DATABASE()");
      program.Execute("INSERT INTO archived VALUES (1)");
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the statement after the loss: " << e.what();
    }
    EXPECT_EQ(database, other);
    EXPECT_EQ(program.CurrentDatabase(), other);
    EXPECT_EQ(
        dbtest::onevalue(conn, "SELECT COUNT(*) FROM " + platform::sql::ident(other) + ".archived"),
        "1");
    conn.Execute("DELETE FROM " + platform::sql::ident(other) + ".archived");
  }
}

}  // namespace
}  // namespace reconnectkeepsuse
