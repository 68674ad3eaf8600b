// An end the server made inside a procedure the program called, told as the server holds it:
// committed inside (only a ROLLBACK fails), rolled back inside or not known (a unit the server
// undid: every statement refused until the program ends it), nothing (all runs); a unit a lone
// CALL left open, or autocommit off, told wherever the program works without a unit of its own;
// a deadlock or a lock wait a procedure's handler caught, never answered committed, while a
// caught duplicate key leaves the unit going on; a batch with a CALL told as the same statements
// sent one by one; the unit's marker, which tells only a rollback no commit followed; bodies
// watched for what their handlers can catch; and what a CALL inside a unit costs. Procedures
// made by the full account (their definer), called by it and by a lab account with only SELECT,
// INSERT, UPDATE, DELETE and EXECUTE; a lone CALL, START TRANSACTION units and autocommit off.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sqlconnection.h"
#include "platform/sqldataset.h"
#include "tests/platform/sql/sqltestserver.h"
#include "tests/support/lockcrossing.h"
#include "tests/support/lockwait.h"
#include "tests/support/privateserver.h"
#include "tests/support/rawsql.h"
#include "tests/support/tempdir.h"

// A namespace of its own: the folder's sources are built as one unit.
namespace procedureends {

using platform::SqlConnection;
using platform::SqlError;
using platform::SqlOutcome;
using sqltest::Account;
using End = platform::SqlTransactionEnd;

constexpr const char* LabRights = "SELECT, INSERT, UPDATE, DELETE, EXECUTE";
constexpr const char* MarkersTable =
    "CREATE TABLE IF NOT EXISTS jarapplymarks (Token CHAR(32) NOT NULL, Made DATETIME NOT NULL, "
    "PRIMARY KEY (Token), KEY (Made)) ENGINE=InnoDB DEFAULT CHARSET=latin1";

// The lab's tables and procedures on a connection of the definer's.
void labtables(SqlConnection& c) {
  c.Execute("CREATE TABLE jobs (job INT NOT NULL PRIMARY KEY, status INT, closes INT) ENGINE=InnoDB");
  c.Execute("CREATE TABLE joblog (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, msg VARCHAR(40)) ENGINE=InnoDB");
  c.Execute("CREATE TABLE crossing (id INT NOT NULL PRIMARY KEY, v INT) ENGINE=InnoDB");
  c.Execute("CREATE TABLE scratch (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
  c.Execute(MarkersTable);
  const std::string close = "UPDATE jobs SET closes = closes + 1 WHERE job = j; ";
  const std::string cross = "UPDATE crossing SET v = v + 1 WHERE id = 1; ";
  const std::string log = "INSERT INTO joblog (msg) VALUES ('failed'); ";
  const std::pair<const char*, std::string> procedures[] = {
      {"closejob", "BEGIN " + close + "COMMIT; END"},
      {"closerb", "BEGIN " + close + "ROLLBACK; END"},
      {"closepart", "BEGIN " + close + "COMMIT; UPDATE jobs SET status = 9 WHERE job = j; ROLLBACK; END"},
      {"closeplain", "BEGIN " + close + "END"},
      {"closelog", "BEGIN DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN " + log + "END; " + cross + close + "END"},
      {"closelogcommit",
       "BEGIN DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN " + log + "COMMIT; END; " + cross + close + "END"},
      {"closelograise",
       "BEGIN DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN " + log +
           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'the close failed'; END; " + cross + close + "END"},
      {"closedup",
       "BEGIN DECLARE CONTINUE HANDLER FOR 1062 BEGIN " + log + "END; INSERT INTO crossing VALUES (2, 0); " + close +
           "END"},
      {"closerblog",
       "BEGIN DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; " + log + "END; " + close +
           "INSERT INTO crossing VALUES (2, 0); END"},
      {"committhenopen", "BEGIN " + close + "COMMIT; START TRANSACTION; INSERT INTO joblog (msg) VALUES ('after'); END"},
      {"committhenread", "BEGIN " + close + "COMMIT; SELECT closes INTO @closed FROM jobs WHERE job = j; END"},
      {"committhenrow", "BEGIN " + close + "COMMIT; SELECT closes FROM jobs WHERE job = j; END"},
      // The lab's closing procedure that begins its own unit, so that it can be called alone: a
      // failure inside leaves that unit open (its handler logs without a ROLLBACK; it leaves
      // before its COMMIT; it has no handler and the CALL is answered refused).
      {"closeown", "BEGIN DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN " + log + "END; START TRANSACTION; " + close +
                       "INSERT INTO crossing VALUES (2, 0); COMMIT; END"},
      {"closeownleave", "p: BEGIN START TRANSACTION; " + close + "IF j > 0 THEN LEAVE p; END IF; COMMIT; END p"},
      {"closeownraise", "BEGIN START TRANSACTION; " + close + "INSERT INTO crossing VALUES (2, 0); COMMIT; END"},
      {"acoffown", "BEGIN SET autocommit = 0; " + close + "END"},
      {"closedupplain", "BEGIN " + close + "INSERT INTO crossing VALUES (2, 0); END"},
      // A stock procedure that does its work again after a deadlock it caught, and commits it.
      {"closeretry", "BEGIN DECLARE tries INT DEFAULT 0; DECLARE CONTINUE HANDLER FOR 1213 SET tries = tries + 1; " +
                         cross + "IF tries > 0 THEN " + cross + "END IF; " + close + "COMMIT; END"},
      // A cursor loop: its handler catches only the end of the rows.
      {"closecursor", "BEGIN DECLARE done INT DEFAULT 0; DECLARE s INT; DECLARE c CURSOR FOR SELECT status FROM jobs "
                          "WHERE job = j; DECLARE CONTINUE HANDLER FOR NOT FOUND SET done = 1; OPEN c; l: LOOP "
                          "FETCH c INTO s; IF done THEN LEAVE l; END IF; " + close + "END LOOP; CLOSE c; END"},
  };
  for (const auto& [name, body] : procedures)
    testsupport::runcompound(c, std::string("CREATE PROCEDURE ") + name + "(IN j INT) " + body);
}

class EndsInsideTest : public sqltest::SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    labtables(conn);
  }
  void TearDown() override {
    caller.reset();
    SqlTest::TearDown();
  }
  void connectcaller(const Account* account) {
    caller = std::make_unique<SqlConnection>();
    platform::SqlConnectParams p = otherparams(account);
    caller->Connect(p);
  }
  void setrows() {
    conn.Execute("DELETE FROM jobs");
    conn.Execute("INSERT INTO jobs VALUES (1, 1, 0), (2, 1, 0)");
    conn.Execute("DELETE FROM joblog");
    conn.Execute("DELETE FROM crossing");
    conn.Execute("INSERT INTO crossing VALUES (1, 0), (2, 0)");
  }
  void begin(bool autocommit) { caller->Execute(autocommit ? "START TRANSACTION" : "SET autocommit = 0"); }
  // The program's CALL, its unit holding a row another workstation (with more work done) waits
  // for while it holds the row the procedure's write wants: the server picks the program's unit
  // as the victim of the deadlock inside the procedure. The CALL's failure, none when it
  // answered ok.
  std::optional<SqlError> callcrossed(SqlConnection& other, const std::string& call) {
    testsupport::LockCrossing x(other, "INSERT INTO scratch VALUES (NULL)");
    x.holdfirst("UPDATE crossing SET v = v + 1 WHERE id = 1");
    caller->Execute("UPDATE crossing SET v = v + 1 WHERE id = 2");
    x.wait("UPDATE crossing SET v = v + 1 WHERE id = 2");
    const std::optional<SqlError> failed = run(call);
    x.finish();
    EXPECT_EQ(x.failure(), "") << "the other workstation was the victim";
    return failed;
  }
  // A program's unit as most cases begin it, on fresh rows: job 1 set to status 5; its ticket.
  std::shared_ptr<platform::SqlTransactionTicket> beginjob(const Account* account, bool autocommit) {
    setrows();
    connectcaller(account);
    begin(autocommit);
    caller->Execute("UPDATE jobs SET status = 5 WHERE job = 1");
    return caller->Transaction();
  }
  std::string one(const std::string& query) { return sqltest::rowlines(conn, query).at(0); }
  std::string job(int j) { return one("SELECT CONCAT(status, '|', closes) FROM jobs WHERE job = " + std::to_string(j)); }
  // The statement's failure, none when it answered ok.
  std::optional<SqlError> run(const std::string& statement) {
    try {
      caller->Execute(statement);
      return std::nullopt;
    } catch (const SqlError& e) {
      return e;
    }
  }

  std::unique_ptr<SqlConnection> caller;
};

// How the unit ended inside the procedure × the program's next statement × how the program works
// (a lone CALL in autocommit, START TRANSACTION, autocommit off) × both accounts, on a program
// that sends a statement answered "not run" again and enters a unit told gone again (without the
// CALL, as a lab's retry of its own entry does). Committed inside: nothing is refused but a
// ROLLBACK. Rolled back inside (by words, by a handler): a unit the server undid, every
// statement refused (gone) until the program ends it, the same statement sent again too. Not
// known: the same, outcome lost, and a ROLLBACK fails too. A unit left open (or autocommit off)
// by a lone CALL, or a unit a procedure opened after committing the program's (autocommit on):
// its writes refused (not run) naming the procedure until the program ends that unit. Asking the
// outcome changes nothing. Whatever the answers, each unit is stored at most once and exactly
// once where its end was answered ok, and nothing answered ok is missing from the server.
TEST_F(EndsInsideTest, WhatTheProgramIsToldFollowsWhatTheServerHolds) {
  enum class Told { Nothing, Committed, Gone, NotKnown, LeftOpen, CommittedLeftOpen };
  enum class Mode { Lone, Start, Off };
  enum class Next { Write, Store, Read, Again, Commit, Rollback, Start, Outcome };
  const struct Kind {
    const char* name;
    const char* procedure;
    Told lone, start, off;  // what the program is told, by how it works
    bool markers = true;    // the lab database keeps the markers' table
  } kinds[] = {
      {"committed", "closejob", Told::Nothing, Told::Committed, Told::Committed},
      {"rolled back by its words", "closerb", Told::Nothing, Told::Gone, Told::Gone},
      {"rolled back by a handler", "closerblog", Told::Nothing, Told::Gone, Told::Gone},
      {"not known (committed, then rolled back, no markers' table)", "closepart", Told::Nothing, Told::NotKnown,
       Told::NotKnown, false},
      {"committed and left a unit of its own open with a write", "committhenopen", Told::LeftOpen,
       Told::CommittedLeftOpen, Told::Committed},
      {"committed, then read the job back into a variable", "committhenread", Told::Nothing, Told::Committed,
       Told::Committed},
      {"committed, then returned the job's row", "committhenrow", Told::Nothing, Told::Committed, Told::Committed},
      {"began its own unit and left it open when a write failed", "closeown", Told::LeftOpen,
       Told::CommittedLeftOpen, Told::Committed},
      {"set autocommit off for its own work and left it", "acoffown", Told::LeftOpen, Told::Nothing, Told::Nothing},
  };
  const struct {
    Next next;
    const char* name;
  } nexts[] = {{Next::Write, "a write"},
               {Next::Store, "a store's write"},
               {Next::Read, "a read"},
               {Next::Again, "a write sent again while answered not run"},
               {Next::Commit, "COMMIT"},
               {Next::Rollback, "ROLLBACK"},
               {Next::Start, "START TRANSACTION"},
               {Next::Outcome, "the outcome asked"}};
  const Account lab("labtold" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  conn.Execute("CREATE TABLE done (tag VARCHAR(20) NOT NULL) ENGINE=InnoDB");
  for (const Kind& k : kinds) {
    conn.Execute(k.markers ? std::string(MarkersTable) : std::string("DROP TABLE IF EXISTS jarapplymarks"));
    for (const Mode mode : {Mode::Lone, Mode::Start, Mode::Off})
      for (const auto& n : nexts)
        for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
          const Told told = mode == Mode::Lone ? k.lone : mode == Mode::Start ? k.start : k.off;
          if (mode == Mode::Lone && n.next == Next::Outcome) continue;  // no unit to ask of
          SCOPED_TRACE(std::string(k.name) + ", " +
                       (mode == Mode::Lone ? "a lone CALL" : mode == Mode::Start ? "START TRANSACTION" : "autocommit off") +
                       ", then " + n.name + (account ? ", a lab account" : ", the definer"));
          setrows();
          conn.Execute("DELETE FROM done");
          connectcaller(account);
          std::vector<std::string> answered;  // the tags answered written
          auto write = [&](const std::string& tag, bool library) {
            const std::string sql = "INSERT INTO done VALUES ('" + tag + "')";
            try {
              if (library)
                caller->Library().Execute(sql);
              else
                caller->Execute(sql);
              answered.push_back(tag);
              return std::optional<SqlError>();
            } catch (const SqlError& e) {
              return std::optional<SqlError>(e);
            }
          };
          if (mode == Mode::Start) caller->Execute("START TRANSACTION");
          if (mode == Mode::Off) caller->Execute("SET autocommit = 0");
          if (mode != Mode::Lone) {
            ASSERT_FALSE(write("u", false));
          }
          const std::shared_ptr<platform::SqlTransactionTicket> ticket = caller->Transaction();
          ASSERT_FALSE(run(std::string("CALL ") + k.procedure + "(1)"));
          // The next statement, and whether it was refused (and how).
          std::optional<SqlError> e;
          std::string outcome;  // the outcome asked
          switch (n.next) {
            case Next::Write: e = write("w", false); break;
            case Next::Store: e = write("s", true); break;
            case Next::Read: e = run("SELECT COUNT(*) FROM done"); break;
            case Next::Again:
              e = write("w", false);
              for (int again = 0; again < 2 && e && e->Outcome() == SqlOutcome::NotRun; ++again) e = write("w", false);
              break;
            case Next::Commit: e = run("COMMIT"); break;
            case Next::Rollback: e = run("ROLLBACK"); break;
            case Next::Start: e = run("START TRANSACTION"); break;
            case Next::Outcome:
              outcome = sqltest::endname(caller->TransactionOutcome(*ticket));
              EXPECT_EQ(outcome, told == Told::Committed || told == Told::CommittedLeftOpen ? "Committed"
                                 : told == Told::Gone     ? "RolledBack"
                                 : told == Told::NotKnown ? "Unknown"
                                                          : "still open");
              break;
          }
          const bool writes = n.next == Next::Write || n.next == Next::Store || n.next == Next::Again;
          const bool refused = n.next != Next::Outcome &&
                               ((told == Told::Gone && n.next != Next::Rollback) || told == Told::NotKnown ||
                                (told == Told::LeftOpen && writes) ||
                                (told == Told::CommittedLeftOpen && (writes || n.next == Next::Rollback)) ||
                                (told == Told::Committed && n.next == Next::Rollback));
          EXPECT_EQ(e.has_value(), refused) << (e ? e->what() : "answered ok");
          if (e) {
            EXPECT_NE(std::string(e->what()).find(k.procedure), std::string::npos) << e->what();
            const SqlOutcome outcome = told == Told::Gone                  ? SqlOutcome::TransactionGone
                                       : told == Told::NotKnown            ? SqlOutcome::Lost
                                       : told == Told::LeftOpen || writes ? SqlOutcome::NotRun
                                                                           : SqlOutcome::Refused;
            EXPECT_EQ(e->Outcome(), outcome) << e->what();
          }
          // The program acts on what it was told: a unit told gone is ended and entered again
          // (its own entry, without the CALL); one whose end is not known, or that it was told it
          // did not begin, is ended; else it ends its unit with COMMIT (a unit it began).
          bool committed = false;
          auto commit = [&] {
            const std::optional<SqlError> c = run("COMMIT");
            committed = !c;
            return c;
          };
          const bool ended = n.next == Next::Commit || n.next == Next::Rollback;  // by the program's words
          // What the program was told: by a failure, or by the outcome it asked.
          const std::optional<SqlOutcome> said = e                         ? std::optional<SqlOutcome>(e->Outcome())
                                                 : outcome == "RolledBack" ? std::optional<SqlOutcome>(SqlOutcome::TransactionGone)
                                                 : outcome == "Unknown"    ? std::optional<SqlOutcome>(SqlOutcome::Lost)
                                                                           : std::nullopt;
          if (n.next == Next::Rollback && !e) {
            // The program rolled its unit back: nothing of it is answered stored.
            answered.clear();
          } else if (said == SqlOutcome::TransactionGone) {
            if (!ended) {
              EXPECT_FALSE(run("ROLLBACK"));
            }
            answered.erase(std::remove(answered.begin(), answered.end(), "u"), answered.end());
            if (mode == Mode::Start) caller->Execute("START TRANSACTION");
            EXPECT_FALSE(write("u", false));
            EXPECT_FALSE(commit());
          } else if (said == SqlOutcome::Lost) {
            // Ended by the COMMIT or ROLLBACK that was refused (asking its outcome ends nothing).
            if (!ended) {
              EXPECT_TRUE(run("ROLLBACK")) << "the ROLLBACK of a unit whose end is not known answered ok";
            }
          } else if ((told == Told::LeftOpen || told == Told::CommittedLeftOpen) && n.next != Next::Commit &&
                     n.next != Next::Rollback && n.next != Next::Start) {
            // Told by the refusal, or not yet (a read): the program ends the unit it did not begin
            // (its ROLLBACK of one a procedure opened after committing the program's is refused:
            // it commits), and sets autocommit on where it was left off.
            EXPECT_FALSE(run(told == Told::CommittedLeftOpen ? "COMMIT" : "ROLLBACK"));
            if (!caller->Autocommit()) {
              EXPECT_FALSE(run("SET autocommit = 1"));
            }
            if (writes) {
              EXPECT_FALSE(write(n.next == Next::Store ? "s" : "w", n.next == Next::Store));
            }
            (void)commit();
          } else if (mode != Mode::Lone || n.next == Next::Start) {
            EXPECT_FALSE(commit());
          }
          if (!caller->Autocommit()) caller->Execute("SET autocommit = 1");
          caller.reset();  // the session ends: what was answered ok and committed is stored
          // Nothing answered written is missing where the program's unit was answered committed
          // (or ran in autocommit), and nothing is stored twice.
          for (const char* tag : {"u", "w", "s"}) {
            const int stored = std::stoi(one(std::string("SELECT COUNT(*) FROM done WHERE tag = '") + tag + "'"));
            const bool ok = std::find(answered.begin(), answered.end(), tag) != answered.end();
            EXPECT_LE(stored, 1) << tag << " stored twice";
            if (!ok) {
              EXPECT_EQ(stored, 0) << tag << " answered not stored, stored";
            } else if (committed || (mode == Mode::Lone && told != Told::LeftOpen)) {
              EXPECT_EQ(stored, 1) << tag << " answered stored, missing";
            }
          }
          if (HasFailure()) return;
        }
  }
}

// A lab program that closes each job with a procedure whose body ends with COMMIT, then begins
// the next job's unit or sends its own COMMIT too, and enters a failed unit again once: nothing
// is refused, and each job is closed once.
TEST_F(EndsInsideTest, AClosingProcedureThatCommitsStopsNothing) {
  const Account lab("labclose" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab})
    for (const bool autocommit : {true, false})
      for (const bool owncommit : {false, true}) {
        SCOPED_TRACE(std::string(account ? "a lab account" : "the definer") +
                     (autocommit ? ", START TRANSACTION" : ", autocommit off") +
                     (owncommit ? ", the program's COMMIT after the CALL" : ", the next job's unit next"));
        conn.Execute("DELETE FROM jobs");
        for (int j = 1; j <= 6; ++j) conn.Execute("INSERT INTO jobs VALUES (" + std::to_string(j) + ", 1, 0)");
        connectcaller(account);
        if (!autocommit) caller->Execute("SET autocommit = 0");
        int failures = 0;
        for (int j = 1; j <= 6; ++j) {
          for (int attempt = 0; attempt < 2; ++attempt) {
            try {
              if (autocommit) caller->Execute("START TRANSACTION");
              caller->Execute("UPDATE jobs SET status = 5 WHERE job = " + std::to_string(j));
              caller->Execute("CALL closejob(" + std::to_string(j) + ")");
              if (owncommit) caller->Execute("COMMIT");
              break;
            } catch (const SqlError& e) {
              ++failures;
              ADD_FAILURE() << "job " << j << ": " << e.what();
              (void)run("ROLLBACK");
            }
          }
        }
        if (!owncommit) (void)run("COMMIT");
        EXPECT_EQ(failures, 0);
        EXPECT_EQ(sqltest::rowlines(conn, "SELECT COUNT(*), SUM(closes), MIN(status) FROM jobs"),
                  std::vector<std::string>{"6|6|5"});
        if (HasFailure()) return;
      }
}

// Deadlocks a procedure's handler caught (it logs and returns, logs and commits its log line, or
// logs and raises its own message), and a duplicate key one caught: the first never answered
// committed (the server rolled the unit back with no count moving), the second going on.
TEST_F(EndsInsideTest, ARollbackTheServerMadeIsNeverAnsweredCommitted) {
  const Account lab("labcaught" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  SqlConnection other;
  other.Connect(otherparams());
  const struct {
    const char* procedure;
    bool deadlock;
    bool raises;
  } cases[] = {{"closelog", true, false},
               {"closelogcommit", true, false},
               {"closelograise", true, true},
               {"closedup", false, false}};
  for (const auto& k : cases)
    for (const Account* account : {static_cast<const Account*>(nullptr), &lab})
      for (const bool autocommit : {true, false}) {
        SCOPED_TRACE(std::string(k.procedure) + (account ? ", a lab account" : ", the definer") +
                     (autocommit ? ", START TRANSACTION" : ", autocommit off"));
        const std::shared_ptr<platform::SqlTransactionTicket> ticket = beginjob(account, autocommit);
        std::optional<SqlError> failed;
        if (k.deadlock) {
          failed = callcrossed(other, std::string("CALL ") + k.procedure + "(1)");
        } else {
          failed = run(std::string("CALL ") + k.procedure + "(1)");
        }
        EXPECT_EQ(failed.has_value(), k.raises) << (failed ? failed->what() : "");
        if (!k.deadlock) {
          // Caught a duplicate key: the unit goes on, and its COMMIT stores it.
          EXPECT_FALSE(caller->TransactionEndedUnseen());
          EXPECT_FALSE(run("COMMIT"));
          EXPECT_EQ(sqltest::endname(caller->TransactionOutcome(*ticket)), "Committed");
          EXPECT_EQ(job(1), "5|1");
        } else {
          // Read without asking (asking would tell the program).
          EXPECT_NE(sqltest::endname(ticket->End()), "Committed");
          EXPECT_NE(sqltest::endname(ticket->End()), "still open");
          // The program's COMMIT never answers ok for what the server undid.
          if (!failed) {
            EXPECT_TRUE(run("COMMIT")) << "COMMIT answered ok";
          }
          (void)run("ROLLBACK");
          EXPECT_EQ(job(1), "1|0");
          EXPECT_EQ(one("SELECT v FROM crossing WHERE id = 2"), "1") << "the other's work";
        }
        if (!autocommit) caller->Execute("SET autocommit = 1");
        if (HasFailure()) return;
      }
}

// A batch that begins the unit and holds a CALL whose procedure ends it, in each way: told as the
// same statements sent one by one.
TEST_F(EndsInsideTest, ABatchWithACallIsToldAsTheStatementsOneByOne) {
  const Account lab("labbatch" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  const struct {
    const char* procedure;
    const char* job;  // after the program's COMMIT (refused once where the unit was rolled back)
    bool refused;
  } cases[] = {{"closejob", "5|1", false}, {"closerb", "1|0", true}, {"closerblog", "1|0", true}};
  for (const auto& k : cases)
    for (const Account* account : {static_cast<const Account*>(nullptr), &lab})
      for (const bool autocommit : {true, false}) {
        SCOPED_TRACE(std::string(k.procedure) + (account ? ", a lab account" : ", the definer") +
                     (autocommit ? ", START TRANSACTION" : ", autocommit off"));
        setrows();
        connectcaller(account);
        caller->ExecuteBatch(std::string(autocommit ? "START TRANSACTION" : "SET autocommit = 0") +
                             "; UPDATE jobs SET status = 5 WHERE job = 1; CALL " + k.procedure + "(1)");
        const std::optional<SqlError> e = run("COMMIT");
        EXPECT_EQ(e.has_value(), k.refused) << (e ? e->what() : "COMMIT answered ok");
        if (e) {
          EXPECT_NE(std::string(e->what()).find(k.procedure), std::string::npos) << e->what();
        }
        (void)run("ROLLBACK");
        EXPECT_EQ(job(1), k.job);
        if (!autocommit) caller->Execute("SET autocommit = 1");
        if (HasFailure()) return;
      }
}

// The lab's closing procedure called alone by a program in autocommit, which begins its own unit
// and leaves it open when something inside fails (its handler logs without a ROLLBACK, it leaves
// before its COMMIT, it meets an error with no handler), or a procedure that sets autocommit off
// for its own work and leaves it: the program's next orders and a data set's change are answered
// not stored, naming the procedure, until the program ends that unit (its reads run); when the
// session ends (the day's end) everything answered stored is on the server. Told, the program
// ends the unit and enters its orders again: each stored once. Both accounts.
TEST_F(EndsInsideTest, AUnitALoneCallLeftOpenLosesNothingAnsweredStored) {
  const Account lab("lablone" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  conn.Execute("CREATE TABLE orders (ref VARCHAR(20) NOT NULL PRIMARY KEY, nett INT) ENGINE=InnoDB");
  conn.Execute("CREATE TABLE prices (code VARCHAR(8) NOT NULL PRIMARY KEY, nett INT) ENGINE=InnoDB");
  const struct {
    const char* procedure;
    bool raises;  // the CALL is answered refused
  } cases[] = {{"closeown", false}, {"closeownleave", false}, {"closeownraise", true}, {"acoffown", false}};
  for (const auto& k : cases)
    for (const Account* account : {static_cast<const Account*>(nullptr), &lab})
      for (const bool endsunit : {false, true}) {
        SCOPED_TRACE(std::string(k.procedure) + (account ? ", a lab account" : ", the definer") +
                     (endsunit ? ", the program ends the unit when told" : ", the day ends"));
        setrows();
        conn.Execute("DELETE FROM orders");
        conn.Execute("DELETE FROM prices");
        conn.Execute("INSERT INTO prices VALUES ('SV', 100)");
        connectcaller(account);
        EXPECT_EQ(run(std::string("CALL ") + k.procedure + "(1)").has_value(), k.raises);
        std::vector<std::string> stored;  // answered stored
        for (int i = 1; i <= 3; ++i) {
          const std::string ref = "O" + std::to_string(i);
          std::optional<SqlError> e = run("INSERT INTO orders VALUES ('" + ref + "', 10)");
          if (e) {
            EXPECT_EQ(e->Outcome(), SqlOutcome::NotRun) << e->what();
            EXPECT_NE(std::string(e->what()).find(k.procedure), std::string::npos) << e->what();
            if (endsunit) {
              EXPECT_FALSE(run("ROLLBACK"));
              if (!caller->Autocommit()) {
                EXPECT_FALSE(run("SET autocommit = 1"));
              }
              e = run("INSERT INTO orders VALUES ('" + ref + "', 10)");
              EXPECT_FALSE(e) << e->what();
            }
          }
          if (!e) stored.push_back(ref);
          EXPECT_FALSE(run("SELECT COUNT(*) FROM orders")) << "a read refused";
        }
        // A data set's change of a price.
        platform::SqlDataSet ds(caller.get());
        ds.SetCommandText("SELECT code, nett FROM prices");
        ds.Open();
        ds.Edit();
        ds.SetText("nett", "120");
        ds.Post();
        int failed = -1;
        try {
          failed = ds.ApplyUpdates(-1);
        } catch (const SqlError& e) {
          EXPECT_NE(std::string(e.what()).find(k.procedure), std::string::npos) << e.what();
        }
        if (failed != 0 && endsunit) {
          // Told: the program ends the unit and writes its change again.
          EXPECT_FALSE(run("ROLLBACK"));
          if (!caller->Autocommit()) {
            EXPECT_FALSE(run("SET autocommit = 1"));
          }
          failed = ds.ApplyUpdates(-1);
        }
        EXPECT_EQ(failed == 0, endsunit) << "the change went into the unit the procedure left open";
        caller.reset();  // the day's end: the session goes
        EXPECT_EQ(one("SELECT COUNT(*) FROM orders"), std::to_string(stored.size()));
        EXPECT_EQ(stored.size(), endsunit ? 3u : 0u);
        EXPECT_EQ(one("SELECT nett FROM prices"), endsunit && failed == 0 ? "120" : "100");
        if (HasFailure()) return;
      }
}

// Crossings of a unit left open or committed in part: autocommit left off stays refused past the
// program's COMMIT until autocommit is on again (else each write would open such a unit again);
// a batch whose CALL ran before a statement of it was refused is never answered "not run" (sent
// again, the CALL would run again); a unit a procedure opened after committing a part of the
// program's refuses the program's write (not run), and lost with its session (the program's
// Reconnect) its end is not known, never gone. Both accounts.
TEST_F(EndsInsideTest, AUnitLeftOpenOrCommittedInPartIsToldAcrossItsEnds) {
  const Account lab("labcross" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  conn.Execute("CREATE TABLE done (tag VARCHAR(20) NOT NULL) ENGINE=InnoDB");
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
    SCOPED_TRACE(account ? "a lab account" : "the definer");
    setrows();
    conn.Execute("DELETE FROM done");
    connectcaller(account);
    ASSERT_FALSE(run("CALL acoffown(1)"));
    EXPECT_TRUE(run("INSERT INTO done VALUES ('a')"));
    EXPECT_FALSE(run("COMMIT"));
    std::optional<SqlError> e = run("INSERT INTO done VALUES ('a')");
    ASSERT_TRUE(e) << "a write went into a unit autocommit off opened unasked";
    EXPECT_NE(std::string(e->what()).find("autocommit"), std::string::npos) << e->what();
    EXPECT_FALSE(run("SET autocommit = 1"));
    EXPECT_FALSE(run("INSERT INTO done VALUES ('a')"));
    // A batch: its CALL runs, the write after it is refused, and the batch is not "not run".
    e = std::nullopt;
    try {
      caller->ExecuteBatch("CALL closeownleave(2); INSERT INTO done VALUES ('b')");
    } catch (const SqlError& x) {
      e = x;
    }
    ASSERT_TRUE(e) << "the batch's write went into the unit its CALL left open";
    EXPECT_NE(e->Outcome(), SqlOutcome::NotRun) << e->what();
    EXPECT_NE(std::string(e->what()).find("closeownleave"), std::string::npos) << e->what();
    EXPECT_FALSE(run("COMMIT"));
    // Committed in part, then lost with the session the program makes again.
    caller->Execute("START TRANSACTION");
    caller->Execute("INSERT INTO done VALUES ('c')");
    ASSERT_FALSE(run("CALL committhenopen(1)"));
    e = run("INSERT INTO done VALUES ('d')");
    ASSERT_TRUE(e) << "a write went into the unit the procedure opened after committing the program's";
    EXPECT_EQ(e->Outcome(), SqlOutcome::NotRun) << e->what();
    caller->Reconnect();
    e = run("COMMIT");
    ASSERT_TRUE(e) << "COMMIT answered ok for a unit lost with its session";
    EXPECT_EQ(e->Outcome(), SqlOutcome::Lost) << e->what();
    caller.reset();
    EXPECT_EQ(sqltest::rowlines(conn, "SELECT tag, COUNT(*) FROM done GROUP BY tag ORDER BY tag"),
              (std::vector<std::string>{"a|1", "c|1"}));
    EXPECT_EQ(job(2), "1|1") << "the batch's CALL ran other than once";
    if (HasFailure()) return;
  }
}

// The unit's marker never takes a commit for a rollback: a savepoint the program made before the
// unit's first watched statement, while a backup held the markers' table (so the marker could not
// go in before it) and while it was free, undone after a watched CALL; then the lab's closing
// procedure commits the unit: told committed, the next job's unit runs, and the job is stored
// once. A procedure that does its work again after a deadlock it caught and commits it: never
// told rolled back (its end is not known), so a program that enters a unit again only when told
// it is gone stores the work once. Both ways of working, both accounts.
TEST_F(EndsInsideTest, TheMarkerTellsOnlyWhatItCan) {
  const Account lab("labmark" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  SqlConnection backup;  // a dump's table locks
  backup.Connect(otherparams());
  for (const bool held : {true, false})
    for (const Account* account : {static_cast<const Account*>(nullptr), &lab})
      for (const bool autocommit : {true, false}) {
        SCOPED_TRACE(std::string(held ? "the markers' table held by a backup" : "the markers' table free") +
                     (account ? ", a lab account" : ", the definer") +
                     (autocommit ? ", START TRANSACTION" : ", autocommit off"));
        const std::shared_ptr<platform::SqlTransactionTicket> ticket = beginjob(account, autocommit);
        if (held) backup.Execute("LOCK TABLES jarapplymarks READ");
        caller->Execute("SAVEPOINT line");
        if (held) backup.Execute("UNLOCK TABLES");
        caller->Execute("CALL closedup(1)");  // watched (a handler), ends nothing
        caller->Execute("ROLLBACK TO SAVEPOINT line");
        ASSERT_FALSE(run("CALL closejob(1)"));
        EXPECT_EQ(sqltest::endname(ticket->End()), "Committed");
        EXPECT_FALSE(caller->TransactionLost());
        EXPECT_FALSE(run("COMMIT"));
        begin(autocommit);
        EXPECT_FALSE(run("UPDATE jobs SET status = 6 WHERE job = 2"));
        EXPECT_FALSE(run("COMMIT"));
        EXPECT_EQ(job(1), "5|1");
        EXPECT_EQ(job(2), "6|0");
        if (!autocommit) caller->Execute("SET autocommit = 1");
        if (HasFailure()) return;
      }
  SqlConnection other;
  other.Connect(otherparams());
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab})
    for (const bool autocommit : {true, false}) {
      SCOPED_TRACE(std::string("a procedure that does its work again after a deadlock") +
                   (account ? ", a lab account" : ", the definer") +
                   (autocommit ? ", START TRANSACTION" : ", autocommit off"));
      setrows();
      connectcaller(account);
      for (int attempt = 1; attempt <= 2; ++attempt) {
        begin(autocommit);
        caller->Execute("UPDATE jobs SET status = 5 WHERE job = 1");
        const std::shared_ptr<platform::SqlTransactionTicket> ticket = caller->Transaction();
        std::optional<SqlError> failed;
        if (attempt == 1) {
          failed = callcrossed(other, "CALL closeretry(1)");
          EXPECT_FALSE(failed) << failed->what();
          EXPECT_EQ(sqltest::endname(ticket->End()), "Unknown");
        } else {
          failed = run("CALL closeretry(1)");
        }
        std::optional<SqlError> e = run("COMMIT");
        if (attempt == 2) {
          EXPECT_FALSE(e) << e->what();
          break;
        }
        ASSERT_TRUE(e) << "COMMIT answered ok for a unit the server rolled back in part";
        EXPECT_EQ(e->Outcome(), SqlOutcome::Lost) << e->what();
        EXPECT_NE(std::string(e->what()).find("not known"), std::string::npos) << e->what();
        // Entered again only when told it is gone: not here.
        if (e->Outcome() != SqlOutcome::TransactionGone) break;
      }
      EXPECT_EQ(one("SELECT closes FROM jobs WHERE job = 1"), "1") << "the work stored twice";
      if (!autocommit) caller->Execute("SET autocommit = 1");
      if (HasFailure()) return;
    }
}

// Bodies read as the server runs them: one made under sql_mode ORACLE whose EXCEPTION block
// catches errors (it logs) holds a handler, so it is watched, and a deadlock it caught is never
// answered committed; a cursor loop's NOT FOUND handler catches no rollback, so the loop can end
// nothing and its CALL costs one round trip in a unit.
TEST_F(EndsInsideTest, ABodyIsWatchedForWhatItsHandlersCanCatch) {
  conn.Execute("SET sql_mode = 'ORACLE'");
  testsupport::runcompound(conn, "CREATE PROCEDURE closeora(j INT) AS BEGIN UPDATE crossing SET v = v + 1 WHERE id = 1; "
                                 "UPDATE jobs SET closes = closes + 1 WHERE job = j; EXCEPTION WHEN OTHERS THEN "
                                 "INSERT INTO joblog (msg) VALUES ('failed'); END;");
  conn.Execute("SET sql_mode = 'NO_ENGINE_SUBSTITUTION'");
  const Account lab("labbody" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  SqlConnection other;
  other.Connect(otherparams());
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab})
    for (const bool autocommit : {true, false}) {
      SCOPED_TRACE(std::string(account ? "a lab account" : "the definer") +
                   (autocommit ? ", START TRANSACTION" : ", autocommit off"));
      (void)beginjob(account, autocommit);
      EXPECT_FALSE(callcrossed(other, "CALL closeora(1)"));
      EXPECT_TRUE(run("COMMIT")) << "COMMIT answered ok for a unit the server rolled back";
      (void)run("ROLLBACK");
      EXPECT_EQ(job(1), "1|0");
      // The cursor loop: one round trip a CALL, inside a unit as outside.
      begin(autocommit);
      caller->Execute("CALL closecursor(1)");
      const std::uint64_t before = caller->Traffic().RoundTrips;
      for (int i = 0; i < 10; ++i) caller->Execute("CALL closecursor(1)");
      EXPECT_EQ(caller->Traffic().RoundTrips - before, 10u);
      EXPECT_FALSE(run("COMMIT"));
      EXPECT_EQ(job(1), "1|11");
      if (!autocommit) caller->Execute("SET autocommit = 1");
      if (HasFailure()) return;
    }
}

// A CALL of a procedure whose body, read by the definer, can end nothing costs one round trip
// inside a unit (after the unit's first, which reads the body again), as outside one.
TEST_F(EndsInsideTest, ACallThatCanEndNothingCostsOneRoundTripInAUnit) {
  for (const bool autocommit : {true, false}) {
    SCOPED_TRACE(autocommit ? "START TRANSACTION" : "autocommit off");
    setrows();
    connectcaller(nullptr);
    begin(autocommit);
    caller->Execute("CALL closeplain(1)");
    const std::uint64_t before = caller->Traffic().RoundTrips;
    for (int i = 0; i < 20; ++i) caller->Execute("CALL closeplain(1)");
    EXPECT_EQ(caller->Traffic().RoundTrips - before, 20u);
    caller->Execute("COMMIT");
    EXPECT_EQ(job(1), "1|21");
    if (!autocommit) caller->Execute("SET autocommit = 1");
  }
  // Outside a unit, a CALL that fails costs its own request too: a body that can end nothing
  // opens no unit, so nothing is asked after its failure (which carries no status).
  connectcaller(nullptr);
  (void)run("CALL closedupplain(1)");
  const std::uint64_t before = caller->Traffic().RoundTrips;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(run("CALL closedupplain(1)"));
  EXPECT_EQ(caller->Traffic().RoundTrips - before, 5u);
}

// A procedure made again by another workstation between two units (one that could end nothing
// now rolls back), read before in a unit or outside any: read again in the next unit and watched
// there. And a body made under NO_BACKSLASH_ESCAPES is read as the server reads it, whatever the
// caller's mode.
TEST_F(EndsInsideTest, AProcedureIsReadAsTheServerRunsItInEachUnit) {
  for (const bool inunit : {true, false}) {
    SCOPED_TRACE(inunit ? "read in a unit before" : "read outside a unit before");
    setrows();
    conn.Execute("DROP PROCEDURE IF EXISTS outer1");
    conn.Execute("DROP PROCEDURE IF EXISTS inner1");
    testsupport::runcompound(conn, "CREATE PROCEDURE outer1(IN j INT) BEGIN CALL inner1(j); END");
    testsupport::runcompound(conn, "CREATE PROCEDURE inner1(IN j INT) BEGIN UPDATE jobs SET closes = closes + 1 WHERE job = j; END");
    connectcaller(nullptr);
    if (inunit) caller->Execute("START TRANSACTION");
    caller->Execute("CALL outer1(1)");
    if (inunit) caller->Execute("COMMIT");
    conn.Execute("DROP PROCEDURE inner1");
    testsupport::runcompound(
        conn, "CREATE PROCEDURE inner1(IN j INT) BEGIN UPDATE jobs SET closes = closes + 1 WHERE job = j; ROLLBACK; END");
    caller->Execute("START TRANSACTION");
    caller->Execute("UPDATE jobs SET status = 5 WHERE job = 1");
    caller->Execute("CALL outer1(1)");
    const std::optional<SqlError> e = run("COMMIT");
    ASSERT_TRUE(e) << "COMMIT answered ok for a unit rolled back inside";
    EXPECT_NE(std::string(e->what()).find("rolled back inside"), std::string::npos) << e->what();
    EXPECT_EQ(job(1), "1|1");
  }
  setrows();
  conn.Execute("SET sql_mode = 'NO_BACKSLASH_ESCAPES'");
  testsupport::runcompound(conn,
                           "CREATE PROCEDURE quoted(IN j INT) BEGIN UPDATE jobs SET closes = closes + 1 WHERE job = j; "
                           "SET @a = 'x\\'; ROLLBACK; SET @b = '\\'; # '\nEND");
  conn.Execute("SET sql_mode = 'NO_ENGINE_SUBSTITUTION'");
  connectcaller(nullptr);
  caller->Execute("START TRANSACTION");
  caller->Execute("UPDATE jobs SET status = 5 WHERE job = 1");
  caller->Execute("CALL quoted(1)");
  EXPECT_TRUE(run("COMMIT")) << "COMMIT answered ok for a unit rolled back inside";
  EXPECT_EQ(job(1), "1|0");
}

// The markers' table held by another session (LOCK TABLES): the unit's marker is not written and
// nothing waits for it; the counts alone tell the end.
TEST_F(EndsInsideTest, AMarkersTableAnotherHoldsMakesNothingWait) {
  setrows();
  SqlConnection other;
  other.Connect(otherparams());
  other.Execute("LOCK TABLES jarapplymarks WRITE");
  connectcaller(nullptr);
  caller->Execute("START TRANSACTION");
  caller->Execute("UPDATE jobs SET status = 5 WHERE job = 1");
  caller->Execute("CALL closerb(1)");
  const std::optional<SqlError> e = run("COMMIT");
  other.Execute("UNLOCK TABLES");
  ASSERT_TRUE(e) << "COMMIT answered ok for a unit rolled back inside";
  EXPECT_NE(std::string(e->what()).find("rolled back inside"), std::string::npos) << e->what();
  EXPECT_EQ(job(1), "1|0");
}

// On a server that rolls a transaction back when a row lock is not granted in time, a lock wait
// inside a procedure whose handler logs and returns (or commits its log line): told rolled back,
// never committed, both ways of working, both accounts.
TEST(EndsInsideRollbackOnTimeout, ALockWaitAHandlerCaughtIsToldRolledBack) {
  testsupport::TempDir temp;
  testsupport::PrivateServer server(temp.path(), false, {"--innodb-rollback-on-timeout=1"});
  server.start();
  ASSERT_FALSE(::testing::Test::HasFailure());
  platform::SqlConnectParams params = server.params();
  SqlConnection root;
  root.Connect(sqltest::asroot(server.params()));
  root.Execute("CREATE DATABASE t_caughtwait");
  params.Database = "t_caughtwait";
  root.SelectDatabase(params.Database);
  labtables(root);
  root.Execute("CREATE USER 'labwait'@'localhost' IDENTIFIED BY 'pwlabwait'");
  root.Execute(std::string("GRANT ") + LabRights + " ON t_caughtwait.* TO 'labwait'@'localhost'");
  root.Execute("CREATE USER 'fullwait'@'localhost' IDENTIFIED BY 'pwfullwait'");
  root.Execute("GRANT ALL PRIVILEGES ON t_caughtwait.* TO 'fullwait'@'localhost'");
  SqlConnection other;
  platform::SqlConnectParams op = params;
  op.User = "fullwait";
  op.Password = "pwfullwait";
  other.Connect(op);
  for (const char* procedure : {"closelog", "closelogcommit"})
    for (const bool lab : {false, true})
      for (const bool autocommit : {true, false}) {
        SCOPED_TRACE(std::string(procedure) + (lab ? ", a lab account" : ", the definer's peer") +
                     (autocommit ? ", START TRANSACTION" : ", autocommit off"));
        root.Execute("DELETE FROM jobs");
        root.Execute("INSERT INTO jobs VALUES (1, 1, 0)");
        root.Execute("DELETE FROM joblog");
        root.Execute("UPDATE crossing SET v = 0");
        root.Execute("INSERT IGNORE INTO crossing VALUES (1, 0), (2, 0)");
        SqlConnection caller;
        platform::SqlConnectParams p = op;
        if (lab) {
          p.User = "labwait";
          p.Password = "pwlabwait";
        }
        caller.Connect(p);
        caller.Execute("SET SESSION innodb_lock_wait_timeout = 1");
        caller.Execute(autocommit ? "START TRANSACTION" : "SET autocommit = 0");
        caller.Execute("UPDATE jobs SET status = 5 WHERE job = 1");
        const std::shared_ptr<platform::SqlTransactionTicket> ticket = caller.Transaction();
        other.Execute("START TRANSACTION");
        other.Execute("UPDATE crossing SET v = v + 1 WHERE id = 1");
        caller.Execute(std::string("CALL ") + procedure + "(1)");
        other.Execute("ROLLBACK");
        EXPECT_NE(sqltest::endname(ticket->End()), "Committed");
        EXPECT_NE(sqltest::endname(ticket->End()), "still open");
        EXPECT_THROW(caller.Execute("COMMIT"), SqlError);
        try {
          caller.Execute("ROLLBACK");
        } catch (const SqlError&) {
        }
        EXPECT_EQ(sqltest::rowlines(root, "SELECT status, closes FROM jobs WHERE job = 1"),
                  std::vector<std::string>{"1|0"});
        if (::testing::Test::HasFailure()) return;
      }
}

}  // namespace procedureends
