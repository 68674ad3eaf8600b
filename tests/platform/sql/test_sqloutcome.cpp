// What a failed statement did, as the connection decides it once (SqlError::Outcome) and every
// script runner reads it (ScriptGoesOn): each kind of failure made for real on the server.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/sqlconnection.h"
#include "platform/sqloutcome.h"
#include "tests/platform/sql/sqltestserver.h"
#include "tests/support/endsession.h"

using platform::SqlConnection;
using platform::SqlError;
using platform::SqlOutcome;

namespace {

// Makes real failures on a live MariaDB server and checks how each is classed and whether a script
// may go on after it. The fixture keeps three sessions: conn runs the statement that must fail,
// other holds row locks against it, and killer ends conn's statement or session from outside. One
// table of cases runs in order over the same sessions and the same table t, so the loop around it
// reconnects, rolls back and resets settings between cases. A second test builds errors from bare
// numbers and needs no server.
class SqlOutcomeTest : public sqltest::SqlTest {
 public:
  using sqltest::SqlTest::conn;
  void SetUp() override {
    sqltest::SqlTest::SetUp();
    conn.Execute("CREATE TABLE t (id INT PRIMARY KEY, v INT)");
    // The loop sets v back to 0 but puts no row back, so the cases rely on ids 1 and 2 both
    // staying: the insert of id 1 and the deletes of id 2 must fail without effect.
    conn.Execute("INSERT INTO t VALUES (1, 0), (2, 0)");
    other.Connect(otherparams());
    killer.Connect(otherparams());
  }
  // The failure the statement meets, caught.
  SqlError failure(const std::function<void()>& statement) {
    try {
      statement();
    } catch (const SqlError& e) {
      return e;
    }
    ADD_FAILURE() << "the statement did not fail";
    // ADD_FAILURE does not stop the test, so the case still needs an error to return; the failure
    // is already recorded by then.
    return SqlError("none");
  }
  // Another workstation holds row 1 until released.
  void holdrow() {
    // The transaction stays open on return, and with it the lock on row 1. The ROLLBACK of other
    // in the case loop releases it, so v = 9 is never committed.
    other.Execute("START TRANSACTION");
    other.Execute("UPDATE t SET v = 9 WHERE id = 1");
  }
  // KILL QUERY of conn's statement once it waits.
  std::jthread killquerysoon() {
    // The id is read on the calling thread, before conn blocks in its statement, so the new thread
    // uses killer alone. The 400 ms give the statement time to start waiting, and the jthread
    // joins when it is destroyed, so the KILL cannot outlive the case.
    const unsigned long id = conn.ThreadId();
    return std::jthread([this, id] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      killer.Execute("KILL QUERY " + std::to_string(id));
    });
  }
  SqlConnection other, killer;
};

struct Case {
  const char* name;
  // Provokes the failure and returns the error. The fixture comes in as a parameter, since the
  // table's lambdas capture nothing from the test.
  std::function<SqlError(SqlOutcomeTest&)> make;
  SqlOutcome outcome;
  bool goeson;
};

TEST_F(SqlOutcomeTest, EachFailureHasOneOutcomeAndOneStopRule) {
  const Case cases[] = {
      {"a duplicate key", [](SqlOutcomeTest& t) {
         return t.failure([&] { t.conn.Execute("INSERT INTO t VALUES (1, 5)"); });
       }, SqlOutcome::Refused, true},
      {"the syntax", [](SqlOutcomeTest& t) {
         return t.failure([&] { t.conn.Execute("UPDATE t SET WHERE"); });
       }, SqlOutcome::Refused, true},
      {"a missing table", [](SqlOutcomeTest& t) {
         return t.failure([&] { t.conn.Execute("DELETE FROM nosuchtable"); });
       }, SqlOutcome::Refused, true},
      {"a second statement in one text", [](SqlOutcomeTest& t) {
         return t.failure([&] { t.conn.Execute("SELECT 1; SELECT 2"); });
       }, SqlOutcome::Refused, true},
      {"a lock wait", [](SqlOutcomeTest& t) {
         t.holdrow();
         t.conn.Execute("SET SESSION innodb_lock_wait_timeout = 1");
         return t.failure([&] { t.conn.Execute("UPDATE t SET v = 1 WHERE id = 1"); });
       }, SqlOutcome::Passing, true},
      {"a statement time limit", [](SqlOutcomeTest& t) {
         t.holdrow();
         // Row 1 is locked, so two limits run at once: 10 s for the lock and 0.3 s for the
         // statement. The shorter one ends the wait, and the code check below tells them apart, as
         // both would be Passing.
         t.conn.Execute("SET SESSION innodb_lock_wait_timeout = 10");
         t.conn.Execute("SET SESSION max_statement_time = 0.3");
         const SqlError e = t.failure([&] { t.conn.Execute("UPDATE t SET v = 1 WHERE id = 1"); });
         EXPECT_EQ(e.Code(), platform::SqlErrStatementTimeout) << e.what();
         return e;
       }, SqlOutcome::Passing, true},
      {"KILL QUERY", [](SqlOutcomeTest& t) {
         t.holdrow();
         // A lock wait of 10 s outlasts the 400 ms before the KILL, so the interruption ends the
         // statement and not the lock timeout.
         t.conn.Execute("SET SESSION innodb_lock_wait_timeout = 10");
         std::jthread kill = t.killquerysoon();
         const SqlError e = t.failure([&] { t.conn.Execute("UPDATE t SET v = 1 WHERE id = 1"); });
         kill.join();
         EXPECT_EQ(e.Code(), platform::SqlErrQueryInterrupted) << e.what();
         return e;
       }, SqlOutcome::Passing, true},
      {"the refusal on a session made again", [](SqlOutcomeTest& t) {
         t.conn.SetRestoreLostSession(true);
         // A user variable lives in its session and is gone when that session ends. It gives the
         // session something to lose, which the next statement is refused for.
         t.conn.Execute("SET @operator = 'anna'");
         testsupport::endsession(t.killer, t.conn.ThreadId());
         const SqlError e = t.failure([&] { t.conn.Execute("DELETE FROM t WHERE id = 2"); });
         EXPECT_EQ(e.Code(), platform::SqlErrSessionStateLost) << e.what();
         // Said once: the next statement runs, and the one refused did nothing.
         EXPECT_EQ(t.conn.Query("SELECT COUNT(*) FROM t").Text(0, 0), "2");
         return e;
       }, SqlOutcome::NotRun, false},
      {"a session the server ended while idle", [](SqlOutcomeTest& t) {
         // The loop has turned restoring off, so here the ended session is met without one being
         // made in its place.
         testsupport::endsession(t.killer, t.conn.ThreadId());
         return t.failure([&] { t.conn.Execute("DELETE FROM t WHERE id = 2"); });
       }, SqlOutcome::NotRun, false},
      {"a closed connection", [](SqlOutcomeTest& t) {
         t.conn.Close();
         return t.failure([&] { t.conn.Execute("DELETE FROM t WHERE id = 2"); });
       }, SqlOutcome::NotRun, false},
      {"a session lost while the statement ran", [](SqlOutcomeTest& t) {
         // The KILL lands about 300 ms into a 5 s sleep, when the statement is already running.
         // That is what separates Lost from the NotRun of the idle session above.
         const unsigned long id = t.conn.ThreadId();
         std::jthread kill([&] {
           std::this_thread::sleep_for(std::chrono::milliseconds(300));
           t.killer.Execute("KILL CONNECTION " + std::to_string(id));
         });
         const SqlError e = t.failure([&] { (void)t.conn.Query("SELECT SLEEP(5)"); });
         kill.join();
         return e;
       }, SqlOutcome::Lost, false},
      {"a transaction lost with its session", [](SqlOutcomeTest& t) {
         t.conn.SetRestoreLostSession(true);
         t.conn.Execute("START TRANSACTION");
         t.conn.Execute("UPDATE t SET v = 3 WHERE id = 2");
         testsupport::endsession(t.killer, t.conn.ThreadId());
         const SqlError e = t.failure([&] { t.conn.Execute("UPDATE t SET v = 4 WHERE id = 1"); });
         // Ends the lost transaction on the program's side; until then the connection goes on
         // refusing statements.
         t.conn.Execute("ROLLBACK");
         return e;
       }, SqlOutcome::TransactionGone, false},
      {"a statement of a transaction the server undid", [](SqlOutcomeTest& t) {
         // Each holds one row and asks for the other's: the server undoes the lighter one,
         // conn's (the other workstation has written more).
         t.conn.Execute("SET SESSION innodb_lock_wait_timeout = 10");
         // Both sessions wait up to 10 s, so neither gives up on its lock before the server finds
         // the deadlock.
         t.other.Execute("SET SESSION innodb_lock_wait_timeout = 10");
         t.conn.Execute("START TRANSACTION");
         t.conn.Execute("UPDATE t SET v = 1 WHERE id = 1");
         t.other.Execute("START TRANSACTION");
         t.other.Execute("UPDATE t SET v = 2 WHERE id = 2");
         t.other.Execute("CREATE TEMPORARY TABLE heavy (n INT) ENGINE=InnoDB");
         // Tips the choice of victim: other has now changed 1 + 2000 rows against conn's single
         // one.
         t.other.Execute("INSERT INTO heavy SELECT seq FROM seq_1_to_2000");
         // This update blocks on row 1, which conn holds, so it needs a thread of its own. It goes
         // through once conn is undone. The error is caught inside, because an exception leaving a
         // thread would end the whole program.
         std::jthread crossing([&] {
           try {
             t.other.Execute("UPDATE t SET v = 2 WHERE id = 1");
           } catch (const SqlError& x) {
             ADD_FAILURE() << "the other workstation was undone: " << x.what();
           }
         });
         // Lets other reach its wait first, so that conn's request for row 2 closes the circle.
         std::this_thread::sleep_for(std::chrono::milliseconds(300));
         const SqlError e = t.failure([&] { t.conn.Execute("UPDATE t SET v = 1 WHERE id = 2"); });
         crossing.join();
         t.other.Execute("ROLLBACK");
         t.other.Execute("DROP TEMPORARY TABLE heavy");
         EXPECT_EQ(e.Code(), platform::SqlErrDeadlock) << e.what();
         // Refused from here until the program ends it.
         const SqlError next = t.failure([&] { t.conn.Execute("UPDATE t SET v = 5 WHERE id = 2"); });
         EXPECT_EQ(next.Outcome(), SqlOutcome::TransactionGone) << next.what();
         t.conn.Execute("ROLLBACK");
         return e;
       }, SqlOutcome::TransactionGone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Some cases leave conn without a session. The new one also starts without the session
    // settings of earlier cases.
    if (!conn.Connected()) conn.Connect(otherparams());
    // Restoring may still be on from the case before; a case that needs it turns it on itself.
    conn.SetRestoreLostSession(false);
    const SqlError e = c.make(*this);
    // Compared by name so that a mismatch prints words; the std::string makes it a comparison of
    // contents, not of pointers.
    EXPECT_EQ(platform::sqloutcomename(e.Outcome()), std::string(platform::sqloutcomename(c.outcome)))
        << e.what();
    EXPECT_EQ(e.ScriptGoesOn(), c.goeson) << e.what();
    EXPECT_EQ(platform::sqlscriptgoeson(e), c.goeson);
    // Each case leaves the connections as it found them.
    try {
      // Must come before conn's UPDATE below, which touches row 1 and would otherwise wait for the
      // lock that holdrow took.
      other.Execute("ROLLBACK");
    } catch (const SqlError& x) {
      ADD_FAILURE() << x.what();
    }
    if (conn.Connected()) {
      // Goes ahead of the two statements below, which a lost transaction would have refused.
      if (conn.TransactionLost() || conn.InTransaction()) conn.Execute("ROLLBACK");
      // Zero means no limit. The 0.3 s of the time limit case would otherwise stay on this session
      // for the cases after it.
      conn.Execute("SET SESSION max_statement_time = 0");
      conn.Execute("UPDATE t SET v = 0");
    }
  }
}

// An error made without a statement reads its outcome from its number alone.
TEST(SqlOutcomeOfNumber, ByNumber) {
  const struct {
    int code;
    SqlOutcome outcome;
  } cases[] = {
      {0, SqlOutcome::Refused},
      {1062, SqlOutcome::Refused},
      {1146, SqlOutcome::Refused},
      {1290, SqlOutcome::Passing},
      {1792, SqlOutcome::Passing},
      {platform::SqlErrLockWaitTimeout, SqlOutcome::Passing},
      {platform::SqlErrStatementTimeout, SqlOutcome::Passing},
      {platform::SqlErrQueryInterrupted, SqlOutcome::Passing},
      // A number the list does not know passes: a full disk, out of memory, too many
      // connections, a failure of the client library.
      {1114, SqlOutcome::Passing},
      {1037, SqlOutcome::Passing},
      {1040, SqlOutcome::Passing},
      {2014, SqlOutcome::Passing},
      {4999, SqlOutcome::Passing},
      // A deadlock took the statement's transaction (its own one outside a transaction).
      {platform::SqlErrDeadlock, SqlOutcome::TransactionGone},
      {platform::SqlErrServerLost, SqlOutcome::Lost},
      {platform::SqlErrServerGone, SqlOutcome::Lost},
      {platform::SqlErrConnectionKilled, SqlOutcome::Lost},
      {platform::SqlErrNoHost, SqlOutcome::NotRun},
      {platform::SqlErrSessionStateLost, SqlOutcome::NotRun},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(SqlError("x", c.code, "").Outcome(), c.outcome);
  }
  // A deadlock stops a script wherever it fell; a lock wait does not.
  EXPECT_FALSE(SqlError("x", platform::SqlErrDeadlock).ScriptGoesOn());
  EXPECT_TRUE(SqlError("x", platform::SqlErrLockWaitTimeout).ScriptGoesOn());
  EXPECT_TRUE(SqlError("x", 1114).ScriptGoesOn());
  // An exception that is not an SqlError does not stop a script.
  EXPECT_TRUE(platform::sqlscriptgoeson(std::runtime_error("any other")));
  // Told again, an error keeps what it did.
  const SqlError gone("The transaction was lost with its session", SqlOutcome::TransactionGone,
                      platform::SqlErrServerLost);
  // The number alone would read as Lost, as the table above has it for SqlErrServerLost. The
  // outcome given at construction wins over it and survives the new text.
  EXPECT_EQ(gone.Retold("Import: " + std::string(gone.what())).Outcome(), SqlOutcome::TransactionGone);
}

}  // namespace
