// An end the server made inside a procedure the program called, told where it changes what the
// program asks and nowhere else: committed inside (only a ROLLBACK fails), rolled back inside
// (the first statement but a ROLLBACK refused once), not known (the same, and a ROLLBACK fails
// too), nothing (all runs); a deadlock or a lock wait a procedure's handler caught, never
// answered committed, while a caught duplicate key leaves the unit going on; a batch with a
// CALL told as the same statements sent one by one; a unit a procedure left open told before
// the program writes into it; and what a CALL inside a unit costs. Procedures made by the full
// account (their definer), called by it and by a lab account with only SELECT, INSERT, UPDATE,
// DELETE and EXECUTE; START TRANSACTION units and autocommit off.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sqlconnection.h"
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
      {"openown", "BEGIN START TRANSACTION; INSERT INTO joblog (msg) VALUES ('own'); END"},
      {"committhenwrite", "BEGIN " + close + "COMMIT; INSERT INTO joblog (msg) VALUES ('after'); END"},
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

// How the unit ended inside the procedure × the program's next statement, both ways of working,
// both accounts: refused or failed exactly where the end changes what the statement asks; the
// library's own write (a store's flush) never refused, the end staying owed to the program.
TEST_F(EndsInsideTest, AnEndInsideIsToldWhereItChangesWhatTheProgramAsks) {
  enum class Next { Write, Commit, Rollback, Start, Outcome, Flush };
  const struct Kind {
    const char* name;
    const char* procedure;
    std::optional<End> ended;
    bool markers;  // the lab database keeps the markers' table
  } kinds[] = {
      {"committed inside", "closejob", End::Committed, true},
      {"committed inside, no markers' table", "closejob", End::Committed, false},
      {"rolled back inside", "closerb", End::RolledBack, true},
      {"a part committed, the rest rolled back, no markers' table", "closepart", End::Unknown, false},
      {"nothing ended", "closeplain", std::nullopt, true},
  };
  const struct {
    Next next;
    const char* name;
  } nexts[] = {{Next::Write, "a write"},         {Next::Commit, "COMMIT"},
               {Next::Rollback, "ROLLBACK"},     {Next::Start, "START TRANSACTION"},
               {Next::Outcome, "the outcome"},   {Next::Flush, "the library's flush"}};
  const Account lab("labends" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  for (const Kind& k : kinds) {
    if (k.markers)
      conn.Execute(MarkersTable);
    else
      conn.Execute("DROP TABLE IF EXISTS jarapplymarks");
    for (const auto& n : nexts)
      for (const Account* account : {static_cast<const Account*>(nullptr), &lab})
        for (const bool autocommit : {true, false}) {
          SCOPED_TRACE(std::string(k.name) + ", then " + n.name + (account ? ", a lab account" : ", the definer") +
                       (autocommit ? ", START TRANSACTION" : ", autocommit off"));
          setrows();
          connectcaller(account);
          begin(autocommit);
          caller->Execute("UPDATE jobs SET status = 5 WHERE job = 1");
          const std::shared_ptr<platform::SqlTransactionTicket> ticket = caller->Transaction();
          ASSERT_TRUE(ticket);
          ASSERT_FALSE(run(std::string("CALL ") + k.procedure + "(1)"));
          const bool undone = k.ended && *k.ended != End::Committed;
          // The job as the procedure left it on the server: the part it committed (in a START
          // TRANSACTION unit what it wrote after its COMMIT ran in autocommit).
          const std::string left = k.ended == End::RolledBack                ? "1|0"
                                   : k.ended == End::Unknown && autocommit ? "9|1"
                                                                            : "5|1";
          // A refusal or failure names the procedure and how the unit ended there.
          auto named = [&](const std::optional<SqlError>& e, SqlOutcome outcome) {
            ASSERT_TRUE(e) << "answered ok";
            EXPECT_NE(std::string(e->what()).find(k.procedure), std::string::npos) << e->what();
            EXPECT_EQ(e->Outcome(), outcome) << e->what();
          };
          switch (n.next) {
            case Next::Write: {
              const std::optional<SqlError> e = run("UPDATE jobs SET status = 6 WHERE job = 1");
              if (undone) {
                named(e, SqlOutcome::NotRun);
                EXPECT_FALSE(run("UPDATE jobs SET status = 6 WHERE job = 1")) << "refused twice";
              } else {
                EXPECT_FALSE(e) << e->what();
              }
              EXPECT_FALSE(run("COMMIT"));
              EXPECT_EQ(job(1), k.ended == End::RolledBack ? "6|0" : "6|1");
              break;
            }
            case Next::Commit: {
              const std::optional<SqlError> e = run("COMMIT");
              if (undone) {
                named(e, SqlOutcome::NotRun);
                // Rolled back: its ROLLBACK agrees; not known: it fails saying so.
                EXPECT_EQ(run("ROLLBACK").has_value(), *k.ended == End::Unknown);
              } else {
                EXPECT_FALSE(e) << e->what();
              }
              EXPECT_EQ(job(1), left);
              break;
            }
            case Next::Rollback: {
              const std::optional<SqlError> e = run("ROLLBACK");
              if (k.ended == End::Committed)
                named(e, SqlOutcome::Refused);
              else if (k.ended == End::Unknown)
                named(e, SqlOutcome::Lost);
              else
                EXPECT_FALSE(e) << e->what();
              EXPECT_EQ(job(1), k.ended ? left : "1|0");
              break;
            }
            case Next::Start: {
              const std::optional<SqlError> e = run("START TRANSACTION");
              if (undone)
                named(e, SqlOutcome::NotRun);
              else
                EXPECT_FALSE(e) << e->what();
              (void)run("ROLLBACK");
              break;
            }
            case Next::Outcome:
              EXPECT_EQ(sqltest::endname(caller->TransactionOutcome(*ticket)),
                        k.ended ? sqltest::endname(*k.ended) : "still open");
              EXPECT_FALSE(run("UPDATE jobs SET status = 6 WHERE job = 1")) << "refused after the outcome was asked";
              EXPECT_FALSE(run("COMMIT"));
              break;
            case Next::Flush: {
              {
                SqlConnection::ForItself own(*caller);
                EXPECT_NO_THROW(caller->Library().Execute("UPDATE jobs SET status = 7 WHERE job = 2"));
              }
              EXPECT_EQ(caller->TransactionEndedUnseen(), k.ended.has_value()) << "the end is still the program's";
              const std::optional<SqlError> e = run("UPDATE jobs SET status = 6 WHERE job = 1");
              if (undone)
                named(e, SqlOutcome::NotRun);
              else
                EXPECT_FALSE(e) << e->what();
              EXPECT_FALSE(run("COMMIT"));
              EXPECT_EQ(job(2), "7|0");
              break;
            }
          }
          if (k.ended) {
            EXPECT_EQ(sqltest::endname(ticket->End()), sqltest::endname(*k.ended));
          }
          if (!autocommit) caller->Execute("SET autocommit = 1");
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
        setrows();
        connectcaller(account);
        begin(autocommit);
        caller->Execute("UPDATE jobs SET status = 5 WHERE job = 1");
        const std::shared_ptr<platform::SqlTransactionTicket> ticket = caller->Transaction();
        std::optional<SqlError> failed;
        if (k.deadlock) {
          // The other workstation, with more work done, crosses the program's rows: the server
          // picks the program's unit as the victim inside the procedure.
          testsupport::LockCrossing x(other, "INSERT INTO scratch VALUES (NULL)");
          x.holdfirst("UPDATE crossing SET v = v + 1 WHERE id = 1");
          caller->Execute("UPDATE crossing SET v = v + 1 WHERE id = 2");
          x.wait("UPDATE crossing SET v = v + 1 WHERE id = 2");
          failed = run(std::string("CALL ") + k.procedure + "(1)");
          x.finish();
          ASSERT_EQ(x.failure(), "") << "the other workstation was the victim";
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

// A procedure that ends the program's unit and leaves one of its own open (its own START
// TRANSACTION; with autocommit off, a COMMIT then a write): the program, asking the outcome or
// not, then writing as if in autocommit, is told of the open unit before its write runs, and
// nothing answered ok is lost.
TEST_F(EndsInsideTest, AUnitAProcedureLeftOpenIsToldBeforeTheProgramWritesInIt) {
  const Account lab("labopen" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  for (const char* procedure : {"openown", "committhenwrite"})
    for (const Account* account : {static_cast<const Account*>(nullptr), &lab})
      for (const bool autocommit : {true, false})
        for (const bool asks : {false, true}) {
          if (std::string(procedure) == "committhenwrite" && autocommit) continue;
          SCOPED_TRACE(std::string(procedure) + (account ? ", a lab account" : ", the definer") +
                       (autocommit ? ", START TRANSACTION" : ", autocommit off") + (asks ? ", the outcome asked" : ""));
          setrows();
          connectcaller(account);
          begin(autocommit);
          caller->Execute("UPDATE jobs SET status = 5 WHERE job = 1");
          const std::shared_ptr<platform::SqlTransactionTicket> ticket = caller->Transaction();
          ASSERT_FALSE(run(std::string("CALL ") + procedure + "(1)"));
          if (asks) {
            EXPECT_EQ(sqltest::endname(caller->TransactionOutcome(*ticket)), "Committed");
          }
          // The program goes on as if in autocommit, one row a job: its first write is refused,
          // naming the open unit, and in autocommit every write after it until it ends that
          // unit (a read runs); then it writes again.
          const std::optional<SqlError> e = run("INSERT INTO jobs VALUES (3, 1, 0)");
          ASSERT_TRUE(e) << "the write went into the unit the procedure left open, untold";
          EXPECT_EQ(e->Outcome(), SqlOutcome::NotRun) << e->what();
          EXPECT_NE(std::string(e->what()).find("open"), std::string::npos) << e->what();
          EXPECT_NE(std::string(e->what()).find(procedure), std::string::npos) << e->what();
          EXPECT_FALSE(run("SELECT COUNT(*) FROM jobs"));
          EXPECT_EQ(run("INSERT INTO jobs VALUES (4, 1, 0)").has_value(), autocommit) << "a write ran into the open unit";
          EXPECT_FALSE(run("COMMIT"));
          EXPECT_FALSE(run("INSERT INTO jobs VALUES (3, 1, 0)"));
          if (!autocommit) {
            EXPECT_FALSE(run("COMMIT"));
          }
          caller.reset();  // the session ends: what was answered ok is stored
          EXPECT_EQ(job(1), "5|" + std::string(std::string(procedure) == "openown" ? "0" : "1"));
          EXPECT_EQ(job(3), "1|0");
          EXPECT_EQ(one("SELECT COUNT(*) FROM jobs WHERE job = 4"), autocommit ? "0" : "1");
          EXPECT_EQ(one("SELECT COUNT(*) FROM joblog"), "1");
          if (HasFailure()) return;
        }
  // The program's ROLLBACK first: it fails saying the commit, ends the open unit and says so,
  // no longer asking the program to end it.
  for (const char* procedure : {"openown", "committhenwrite"}) {
    SCOPED_TRACE(std::string(procedure) + ", ROLLBACK first");
    const bool autocommit = std::string(procedure) == "openown";
    setrows();
    connectcaller(nullptr);
    begin(autocommit);
    ASSERT_FALSE(run(std::string("CALL ") + procedure + "(1)"));
    const std::optional<SqlError> e = run("ROLLBACK");
    ASSERT_TRUE(e);
    EXPECT_NE(std::string(e->what()).find("committed inside"), std::string::npos) << e->what();
    EXPECT_NE(std::string(e->what()).find("the ROLLBACK ended the unit"), std::string::npos) << e->what();
    EXPECT_EQ(std::string(e->what()).find("is to end"), std::string::npos) << e->what();
    EXPECT_FALSE(run("INSERT INTO jobs VALUES (3, 1, 0)"));
    if (!autocommit) {
      EXPECT_FALSE(run("COMMIT"));
    }
    caller.reset();
    EXPECT_EQ(one("SELECT COUNT(*) FROM joblog"), "0");
    EXPECT_EQ(job(3), "1|0");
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
