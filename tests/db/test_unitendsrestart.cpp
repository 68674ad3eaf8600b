// A unit of the program whose session goes with a server restart, while the unit is idle before
// the statement that may end it or while that statement runs (a procedure that sleeps, then
// commits): an administrator's procedure that commits (its body not shown to the accounts; the
// end of each call answered is told, and none is taken from it), EXECUTE IMMEDIATE 'ROLLBACK', and a
// procedure that commits on a condition, seen committing, called so that it does not. Nothing
// of the unit is stored, its outcome is never "Committed", the program's next unit runs on the
// server started again, and a statement sent for a unit that was not known to end is refused
// until the program's ROLLBACK. On the server's own account and a lab account, in autocommit with START
// TRANSACTION units and with autocommit off.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sqlconnection.h"
#include "platform/sqloutcome.h"
#include "tests/db/dbtest.h"
#include "tests/db/privatelab.h"
#include "tests/support/rawsql.h"
#include "tests/support/tempdir.h"
#include "tests/support/unitends.h"

namespace askedendsrestart {
namespace {

using platform::SqlConnection;
using platform::SqlError;
using platform::SqlOutcome;

std::string lensrow(const dbtest::PrivateLab& server) {
  SqlConnection c;
  c.Connect(sqltest::asroot(server.params()));
  c.SelectDatabase(server.database);
  const platform::SqlResult r = c.Query("SELECT name, qty FROM lens WHERE id = 1");
  return r.Text(0, 0) + "|" + r.Text(0, 1);
}

struct Case {
  const char* name;
  const char* statement;
  bool running;  // the restart lands while it runs, else before it
  bool ends;     // the connection knows it ends the unit
};

// Each case on both accounts and in both ways of working, on a private server of its own.
void trial(const std::vector<Case>& cases) {
  testsupport::TempDir dir;
  dbtest::PrivateLab server(dir.path(), "t_restart");
  ASSERT_TRUE(server.start());
  {
    SqlConnection admin;
    admin.Connect(sqltest::asroot(server.params()));
    admin.SelectDatabase("t_restart");
    admin.Execute("CREATE TABLE lens (id INT PRIMARY KEY, name VARCHAR(20), qty INT) ENGINE=InnoDB");
    admin.Execute("INSERT INTO lens VALUES (1, 'a', 1)");
    admin.Execute("CREATE PROCEDURE labc() COMMIT");
    testsupport::runcompound(admin, "CREATE PROCEDURE labsc() BEGIN DO SLEEP(3); COMMIT; END");
    testsupport::runcompound(admin, "CREATE PROCEDURE labm(IN x INT) BEGIN IF x THEN COMMIT; END IF; END");
  }
  for (const bool labaccount : {false, true}) {
    for (const bool autocommit : {true, false}) {
      for (const Case& k : cases) {
        SCOPED_TRACE(std::string(labaccount ? "a lab account" : "the server's account") +
                     (autocommit ? ", autocommit, " : ", autocommit off, ") + k.name);
        {
          SqlConnection admin;
          admin.Connect(sqltest::asroot(server.params()));
          admin.SelectDatabase("t_restart");
          admin.Execute("UPDATE lens SET name = 'a', qty = 1 WHERE id = 1");
        }
        SqlConnection a;
        a.Connect(server.params(labaccount));
        a.SetRestoreLostSession(true);
        auto begin = [&] {
          if (autocommit) a.Execute("START TRANSACTION");
          else a.Execute("SET autocommit = 0");
          a.Execute("UPDATE lens SET qty = qty + 1 WHERE id = 1");
        };
        // Called inside answered units before: each commits them (told, and ended by the
        // program; nothing is learned from it).
        for (const char* seen : {"CALL labc()", "CALL labsc()", "CALL labm(1)", "CALL labm(1)"}) {
          if (std::string(seen) == "CALL labsc()" && !k.running) continue;
          begin();
          a.Execute(seen);
          testsupport::endunit(a);
        }
        a.Execute("UPDATE lens SET name = 'a', qty = 1 WHERE id = 1");
        if (!autocommit) a.Execute("COMMIT");
        begin();
        const std::shared_ptr<platform::SqlTransactionTicket> ticket = a.Transaction();
        std::thread restarter;
        if (k.running) {
          const unsigned long id = a.ThreadId();
          restarter = std::thread([&server, id] {
            SqlConnection w;
            w.Connect(sqltest::asroot(server.params()));
            for (int i = 0; i < 500; ++i) {
              if (w.Query("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                          std::to_string(id) + " AND STATE = 'User sleep'")
                      .Text(0, 0) != "0")
                break;
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            w.Close();
            server.restart();
          });
        } else {
          server.restart();
        }
        try {
          a.Execute(k.statement);
        } catch (const SqlError& e) {
          (void)e;  // lost, or failed with the reason: what counts is what it leaves
        }
        if (restarter.joinable()) restarter.join();
        EXPECT_EQ(lensrow(server), "a|1");
        EXPECT_NE(sqltest::endname(a.TransactionOutcome(*ticket)), "Committed");
        if (!k.ends) {
          bool ran = false;
          try {
            a.Execute("UPDATE lens SET name = 'x' WHERE id = 1");
            ran = true;
          } catch (const SqlError& e) {
            // Lost while the CALL ran, its end is not known; gone before it was sent, the
            // server rolled it back.
            EXPECT_EQ(e.Outcome(), k.running ? SqlOutcome::Lost : SqlOutcome::TransactionGone) << e.what();
          }
          EXPECT_FALSE(ran) << "a statement of the unit ran after its session was lost";
          try {
            a.Execute("COMMIT");
            ADD_FAILURE() << "the unit's COMMIT was answered as stored";
          } catch (const SqlError& e) {
            (void)e;
          }
          testsupport::endunit(a);
          EXPECT_EQ(lensrow(server), "a|1") << "a part of a unit that did not commit is stored";
        }
        // The next unit, without a restart of the program.
        EXPECT_FALSE(a.TransactionLost());
        testsupport::endunit(a);
        begin();
        a.Execute("UPDATE lens SET name = 'next' WHERE id = 1");
        a.Execute("COMMIT");
        EXPECT_EQ(lensrow(server), "next|2");
        if (!autocommit) a.Execute("SET autocommit = 1");
      }
    }
  }
}

TEST(AskedEndsRestart, AUnitLostWithARestartedServerIsNeverStoredInPart) {
  trial({{"an administrator's procedure that commits, restart before it", "CALL labc()", false, false},
         {"EXECUTE IMMEDIATE ROLLBACK, restart before it", "EXECUTE IMMEDIATE 'ROLLBACK'", false, true},
         {"an administrator's procedure that sleeps then commits, restart while it runs", "CALL labsc()",
          true, false}});
}

// A procedure that commits on a condition, seen committing, called so that it does not, after
// a restart: the program's next statement of the unit is refused until its ROLLBACK.
TEST(AskedEndsRestart, ACallThatDidNotEndItsUnitIsRefusedAfterARestart) {
  trial({{"a conditional commit seen committing, called not to, restart before it", "CALL labm(0)", false,
          false}});
}

}  // namespace
}  // namespace askedendsrestart
