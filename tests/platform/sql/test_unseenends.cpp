// Ends the server made inside a statement whose work the library does not see (a procedure's
// CALL, an EXECUTE of a text it did not read), as the session's counts of ends around the
// statement show them, whether it answered ok or failed: the program is told where the server
// ended its unit and how, its ticket says the same, and a unit nothing ended goes on untouched.
// A unit is told gone only where nothing of it was committed. A statement lost with no unit of
// the program's open refuses nothing after it. Procedures are made by the full account (their
// definer) and called by it and by a lab account with only SELECT, INSERT, UPDATE, DELETE and
// EXECUTE; in autocommit with START TRANSACTION units and with autocommit off.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sqlconnection.h"
#include "platform/sqldataset.h"
#include "platform/sqlhelpers.h"
#include "tests/platform/sql/cutproxy.h"
#include "tests/platform/sql/sqltestserver.h"
#include "tests/support/lockcrossing.h"
#include "tests/support/privateserver.h"
#include "tests/support/rawsql.h"
#include "tests/support/tempdir.h"
#include "tests/support/unitends.h"

// A namespace of its own: the folder's sources are built as one unit.
namespace unseenends {

using platform::SqlConnection;
using platform::SqlError;
using platform::SqlOutcome;
using sqltest::Account;
using sqltest::CutProxy;
using End = platform::SqlTransactionEnd;

constexpr const char* LabRights = "SELECT, INSERT, UPDATE, DELETE, EXECUTE";

// The words a refusal or failure uses for an end.
const char* wordsof(End how) {
  switch (how) {
    case End::Committed:
      return "committed inside";
    case End::RolledBack:
      return "rolled back inside";
    case End::Unknown:
      return "not known";
  }
  return "?";
}


class UnseenEndsTest : public sqltest::SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    conn.Execute("CREATE TABLE jobs (job INT NOT NULL PRIMARY KEY, status INT, closed INT, tray VARCHAR(8)) "
                 "ENGINE=InnoDB");
    conn.Execute("CREATE TABLE joblog (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, msg VARCHAR(30)) ENGINE=InnoDB");
  }
  void TearDown() override {
    caller.reset();
    SqlTest::TearDown();
  }
  // The program's connection, as the full account (none) or a lab account, through the relay
  // when one is given.
  void connectcaller(const Account* account, const CutProxy* relay = nullptr) {
    caller = std::make_unique<SqlConnection>();
    platform::SqlConnectParams p = otherparams(account, relay != nullptr);
    if (relay) p.Port = relay->Port();
    caller->Connect(p);
    caller->SetRestoreLostSession(true);
  }
  // A procedure of the full account's, made again.
  void define(const std::string& name, const std::string& rest) {
    conn.Execute("DROP PROCEDURE IF EXISTS " + name);
    testsupport::runcompound(conn, "CREATE PROCEDURE " + name + rest);
  }
  void setrows() {
    conn.Execute("DELETE FROM jobs");
    conn.Execute("INSERT INTO jobs VALUES (1001, 1, 0, '')");
    conn.Execute("DELETE FROM joblog");
    conn.Execute("INSERT INTO joblog VALUES (1, 'first')");
  }
  void begin(bool autocommit) { caller->Execute(autocommit ? "START TRANSACTION" : "SET autocommit = 0"); }
  std::string job() {
    const std::vector<std::string> rows = sqltest::rowlines(conn, "SELECT status, closed FROM jobs WHERE job = 1001");
    return rows.size() == 1 ? rows[0] : std::to_string(rows.size()) + " rows";
  }
  int logged() { return std::stoi(sqltest::rowlines(conn, "SELECT COUNT(*) FROM joblog")[0]); }
  std::string how(const std::shared_ptr<platform::SqlTransactionTicket>& t) {
    return sqltest::endname(caller->TransactionOutcome(*t));
  }

  std::unique_ptr<SqlConnection> caller;
};

// The program writes its job's status (5) and calls the closing procedure; each procedure
// answered ok or failed (the log of its closing refused, a duplicate key), in both ways of
// working, on both accounts. Where the server committed the unit inside the procedure, only the
// program's ROLLBACK would fail (a failure of the CALL tells it at once); where it rolled the unit
// back there, or its end is not known, the unit is one the server undid: every statement of the
// program's is refused, naming the procedure and how, until the program ends the unit. The
// ticket says the same at once, and the next unit runs. Where nothing ended it, the unit goes on
// untouched and its COMMIT stores it. A CALL costs one request outside a unit, and at most one
// more inside one.
TEST_F(UnseenEndsTest, TheProgramIsToldWhereTheServerEndedItsUnitInsideAProcedure) {
  const std::string tail = "IF f THEN INSERT INTO joblog VALUES (1, 'closed'); END IF;";
  const std::string close = "UPDATE jobs SET closed = 1 WHERE job = j;";
  const struct Case {
    const char* name;
    std::string body;   // of a procedure (IN j INT, IN f INT): f, it fails at its end
    int f;
    std::optional<End> ended;  // how the server ended the unit inside it
    const char* job;    // status|closed after the program's COMMIT
    int log;            // rows of the log then
    // Sent instead of the procedure's CALL ("{call}" stands for it): a text the library does
    // not read, what a SET STATEMENT ... FOR scopes.
    std::string statement = {};
  } cases[] = {
      {"commits", "BEGIN " + close + " COMMIT; " + tail + " END", 0, End::Committed, "5|1", 1},
      {"commits, then its log fails", "BEGIN " + close + " COMMIT; " + tail + " END", 1, End::Committed, "5|1", 1},
      {"rolls back", "BEGIN " + close + " ROLLBACK; " + tail + " END", 0, End::RolledBack, "1|0", 1},
      {"rolls back, then its log fails", "BEGIN " + close + " ROLLBACK; " + tail + " END", 1, End::RolledBack, "1|0", 1},
      {"a handler rolls back and logs",
       "BEGIN DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; INSERT INTO joblog (msg) VALUES ('failed'); "
       "END; " + close + " INSERT INTO joblog VALUES (1, 'closed'); END",
       0, End::RolledBack, "1|0", 2},
      {"a handler rolls back, logs and resignals",
       "BEGIN DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; INSERT INTO joblog (msg) VALUES ('failed'); "
       "RESIGNAL; END; " + close + " INSERT INTO joblog VALUES (1, 'closed'); END",
       0, End::RolledBack, "1|0", 2},
      {"its own START TRANSACTION, then writes", "BEGIN START TRANSACTION; " + close + " " + tail + " END", 0,
       End::Committed, "5|1", 1},
      {"its own START TRANSACTION, then writes and fails", "BEGIN START TRANSACTION; " + close + " " + tail + " END", 1,
       End::Committed, "5|1", 1},
      {"undoes its own savepoint only",
       "BEGIN SAVEPOINT own; " + close + " ROLLBACK TO SAVEPOINT own; " + tail + " END", 0, std::nullopt, "5|0", 1},
      {"undoes its own savepoint only, then fails",
       "BEGIN SAVEPOINT own; " + close + " ROLLBACK TO SAVEPOINT own; " + tail + " END", 1, std::nullopt, "5|0", 1},
      {"ends nothing", "BEGIN " + close + " " + tail + " END", 0, std::nullopt, "5|1", 1},
      {"ends nothing, fails", "BEGIN " + close + " " + tail + " END", 1, std::nullopt, "5|1", 1},
      {"commits, under SET STATEMENT", "BEGIN " + close + " COMMIT; " + tail + " END", 0, End::Committed, "5|1", 1,
       "SET STATEMENT max_statement_time = 100 FOR {call}"},
      {"EXECUTE IMMEDIATE of a text not read, a COMMIT", "BEGIN END", 0, End::Committed, "5|0", 1,
       "EXECUTE IMMEDIATE CONCAT('COM', 'MIT')"},
      {"EXECUTE IMMEDIATE of a text not read, a ROLLBACK", "BEGIN END", 0, End::RolledBack, "1|0", 1,
       "EXECUTE IMMEDIATE CONCAT('ROLL', 'BACK')"},
      {"EXECUTE IMMEDIATE of a text not read, a write", "BEGIN END", 0, std::nullopt, "5|1", 1,
       "EXECUTE IMMEDIATE CONCAT('UPDATE jobs SET closed = 1 ', 'WHERE job = 1001')"},
  };
  const Account lab("labwit" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  int n = 0;
  for (const Case& k : cases) {
    const std::string name = "closejob" + std::to_string(++n);
    define(name, "(IN j INT, IN f INT) " + k.body);
    // The statement for a job (0: none) and whether it fails at its end.
    auto statement = [&](int j, int f) {
      const std::string call = "CALL " + name + "(" + std::to_string(j) + ", " + std::to_string(f) + ")";
      if (const std::size_t at = k.statement.find("{call}"); at != std::string::npos)
        return std::string(k.statement).replace(at, 6, call);
      return k.statement.empty() ? call : k.statement;
    };
    // The words name the procedure, or the EXECUTE.
    const std::string where = k.statement.rfind("EXECUTE", 0) == 0 ? "EXECUTE" : name;
    const bool fails = k.f != 0 || std::string(k.name).find("resignals") != std::string::npos;
    for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
      for (const bool autocommit : {true, false}) {
        for (const int next : {0, 1, 2}) {
          // Where it answered ok after an end, the program's next statement is a write, or its
          // COMMIT, or it asks how its unit ended first.
          const bool commitnext = next == 1, asks = next == 2;
          if (next > 0 && (!k.ended || fails)) continue;
          SCOPED_TRACE(std::string(account ? "a lab account, " : "the full account, ") +
                       (autocommit ? "START TRANSACTION, " : "autocommit off, ") + k.name +
                       (commitnext ? ", the COMMIT next" : asks ? ", the outcome asked" : ""));
          setrows();
          connectcaller(account);
          // What the statement costs outside a unit, answered ok (after its first, which reads or
          // learns a procedure): a CALL, its own request.
          auto outside = [&] {
            try {
              caller->Execute(statement(0, 0));
              return true;
            } catch (const SqlError& e) {
              EXPECT_EQ(e.Outcome(), SqlOutcome::Refused) << e.what();
              return false;
            }
          };
          // (A procedure that begins a transaction of its own leaves a unit of the program's open.)
          const bool answers = outside() && !caller->InTransaction();
          std::uint64_t before = caller->Traffic().RoundTrips;
          std::uint64_t cost = 0;
          if (answers) {
            (void)outside();
            cost = caller->Traffic().RoundTrips - before;
            if (k.statement.empty()) {
              EXPECT_EQ(cost, 1u) << "a request more outside a unit";
            }
          }
          if (caller->InTransaction()) caller->Execute("ROLLBACK");
          setrows();
          begin(autocommit);
          caller->Execute("UPDATE jobs SET status = 5 WHERE job = 1001");
          const std::shared_ptr<platform::SqlTransactionTicket> ticket = caller->Transaction();
          ASSERT_TRUE(ticket);
          before = caller->Traffic().RoundTrips;
          std::optional<SqlError> failed;
          try {
            caller->Execute(statement(1001, k.f));
          } catch (const SqlError& e) {
            failed = e;
          }
          if (answers) {
            EXPECT_LE(caller->Traffic().RoundTrips - before, cost + 1) << "more than one request more inside a unit";
          }
          EXPECT_EQ(failed.has_value(), fails) << (failed ? failed->what() : "answered ok");
          if (!k.ended) {
            // Nothing ended the unit: it goes on, the statement's failure its own.
            if (failed) {
              EXPECT_EQ(failed->Outcome(), SqlOutcome::Refused) << failed->what();
            }
            EXPECT_FALSE(caller->TransactionLost());
            EXPECT_EQ(how(ticket), "still open");
            caller->Execute("UPDATE jobs SET tray = 'T' WHERE job = 1001");
            caller->Execute("COMMIT");
            EXPECT_EQ(how(ticket), "Committed");
            EXPECT_EQ(job(), k.job);
            EXPECT_EQ(sqltest::rowlines(conn, "SELECT tray FROM jobs WHERE job = 1001"), std::vector<std::string>{"T"});
          } else {
            const End end = *k.ended;
            // Where the server ended it, with how; the ticket agrees at once.
            EXPECT_EQ(sqltest::endname(ticket->End()), sqltest::endname(end));
            auto told = [&](const SqlError& e, SqlOutcome outcome) {
              EXPECT_NE(std::string(e.what()).find(wordsof(end)), std::string::npos) << e.what();
              EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
              EXPECT_EQ(e.Outcome(), outcome) << e.what();
            };
            const bool leftopen = caller->InTransaction() && caller->Autocommit();
            if (end != End::Committed) {
              // Rolled back there (or not known): a unit the server undid, told by the failure or
              // by the refusal of every statement of the program's until it ends the unit (the
              // same statement sent again too): its COMMIT fails with the reason, and so does its
              // ROLLBACK where the end is not known.
              const SqlOutcome outcome = end == End::RolledBack ? SqlOutcome::TransactionGone : SqlOutcome::Lost;
              EXPECT_TRUE(caller->TransactionLost());
              EXPECT_FALSE(caller->TransactionEndedUnseen());
              if (failed) told(*failed, outcome);
              if (asks) {
                // Asking its outcome tells it and changes nothing: the unit stays refused.
                EXPECT_EQ(how(ticket), sqltest::endname(end));
                EXPECT_TRUE(caller->TransactionLost());
              }
              for (int again = 0; again < (commitnext || !caller->TransactionLost() ? 0 : 2); ++again) {
                try {
                  caller->Execute("UPDATE jobs SET tray = 'T' WHERE job = 1001");
                  ADD_FAILURE() << "the statement after the end ran";
                } catch (const SqlError& e) {
                  told(e, outcome);
                }
              }
              if (caller->TransactionLost()) {
                try {
                  caller->Execute(commitnext ? "COMMIT" : "ROLLBACK");
                  EXPECT_TRUE(!commitnext && end == End::RolledBack) << "answered ok";
                } catch (const SqlError& e) {
                  EXPECT_FALSE(!commitnext && end == End::RolledBack) << e.what();
                  told(e, outcome);
                }
              }
              EXPECT_FALSE(caller->TransactionLost());
            } else {
              // Committed there: told by a failure of the statement (what it did is known in part
              // only; its outcome the server's error's, the session stayed), or else only its
              // ROLLBACK would fail, until the program ends the unit (asking the outcome tells it
              // and changes nothing). A unit the procedure opened after that commit, in
              // autocommit, is not the program's, whether the statement failed or not: its write is
              // refused until it ends that unit.
              if (failed) told(*failed, platform::sqloutcomeof(failed->Code()));
              EXPECT_EQ(caller->TransactionEndedUnseen(), !failed);
              EXPECT_FALSE(caller->TransactionLost());
              if (asks) {
                EXPECT_EQ(how(ticket), sqltest::endname(end));
                EXPECT_TRUE(caller->TransactionEndedUnseen());
              }
              if (leftopen && !commitnext) {
                try {
                  caller->Execute("UPDATE jobs SET tray = 'T' WHERE job = 1001");
                  ADD_FAILURE() << "a write went into the unit the procedure left open";
                } catch (const SqlError& e) {
                  EXPECT_EQ(e.Outcome(), SqlOutcome::NotRun) << e.what();
                  EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
                }
                caller->Execute("COMMIT");
              }
              if (!commitnext) caller->Execute("UPDATE jobs SET tray = 'T' WHERE job = 1001");
              caller->Execute("COMMIT");
              EXPECT_FALSE(caller->TransactionEndedUnseen());
            }
            EXPECT_FALSE(caller->InTransaction());
            EXPECT_EQ(how(ticket), sqltest::endname(end));
            EXPECT_EQ(job(), k.job);
            // The write ran where it was not refused (the job's tray, as the end left it).
            const std::vector<std::string> tray = sqltest::rowlines(conn, "SELECT tray FROM jobs WHERE job = 1001");
            if (end == End::Committed && !commitnext) {
              EXPECT_EQ(tray, std::vector<std::string>{"T"});
            } else if (end == End::RolledBack) {
              EXPECT_EQ(tray, std::vector<std::string>{""});
            }
            // The next unit runs.
            begin(autocommit);
            caller->Execute("UPDATE jobs SET tray = 'N' WHERE job = 1001");
            caller->Execute("COMMIT");
            EXPECT_EQ(sqltest::rowlines(conn, "SELECT tray FROM jobs WHERE job = 1001"), std::vector<std::string>{"N"});
          }
          // With autocommit off, what the procedure wrote after its rollback went into what the
          // server holds since, which the program's end of the unit it was told undone undoes.
          EXPECT_EQ(logged(), !autocommit && k.ended == End::RolledBack ? 1 : k.log);
          if (!autocommit) caller->Execute("SET autocommit = 1");
          if (HasFailure()) return;
        }
      }
    }
  }
}

// Counts that are no plain end: a maintenance statement inside the procedure (its count moves
// whether or not it committed: CACHE INDEX commits nothing), and a commit inside it followed by a
// lock wait that takes only its statement (the server keeps what was committed, and nothing is
// open after it in autocommit). The first leaves a unit in autocommit going on and one with
// autocommit off not known (refused until the program ends it); the second is told committed by
// the failure, once. Both accounts.
TEST_F(UnseenEndsTest, ACountThatIsNoPlainEndIsReadForWhatItCanSay) {
  define("warmjob", "(IN j INT) BEGIN UPDATE jobs SET closed = 1 WHERE job = j; CACHE INDEX jobs IN DEFAULT; END");
  define("slowclose",
         "(IN j INT) BEGIN UPDATE jobs SET closed = 1 WHERE job = j; COMMIT; "
         "INSERT INTO joblog (msg) VALUES ('after'); UPDATE jobs SET status = 7 WHERE job = 1002; END");
  const Account lab("labmaybe" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  SqlConnection other;
  other.Connect(otherparams());
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
    for (const bool autocommit : {true, false}) {
      for (const bool lockwait : {false, true}) {
        SCOPED_TRACE(std::string(account ? "a lab account, " : "the full account, ") +
                     (autocommit ? "START TRANSACTION, " : "autocommit off, ") +
                     (lockwait ? "a commit then a lock wait" : "a CACHE INDEX"));
        setrows();
        conn.Execute("INSERT INTO jobs VALUES (1002, 1, 0, '')");
        connectcaller(account);
        begin(autocommit);
        caller->Execute("UPDATE jobs SET status = 5 WHERE job = 1001");
        const std::shared_ptr<platform::SqlTransactionTicket> ticket = caller->Transaction();
        ASSERT_TRUE(ticket);
        if (!lockwait) {
          caller->Execute("CALL warmjob(1001)");
          if (autocommit) {
            // It plainly goes on.
            EXPECT_FALSE(caller->TransactionEndedUnseen());
            EXPECT_EQ(how(ticket), "still open");
            caller->Execute("COMMIT");
            EXPECT_EQ(job(), "5|1");
          } else {
            // Its end not known: refused until the program ends it; its COMMIT fails saying so
            // and ends what the server holds (nothing answered stored).
            EXPECT_EQ(sqltest::endname(ticket->End()), "Unknown");
            for (const char* next : {"UPDATE jobs SET tray = 'T' WHERE job = 1001", "COMMIT"}) {
              try {
                caller->Execute(next);
                ADD_FAILURE() << next << " after an end not known answered ok";
              } catch (const SqlError& e) {
                EXPECT_NE(std::string(e.what()).find("not known"), std::string::npos) << e.what();
                EXPECT_EQ(e.Outcome(), SqlOutcome::Lost) << e.what();
              }
            }
            EXPECT_FALSE(caller->TransactionLost());
            EXPECT_EQ(job(), "1|0");
          }
          EXPECT_EQ(how(ticket), autocommit ? "Committed" : "Unknown");
        } else {
          other.Execute("START TRANSACTION");
          (void)other.Query("SELECT job FROM jobs WHERE job = 1002 FOR UPDATE");
          try {
            caller->Execute("SET STATEMENT innodb_lock_wait_timeout = 1 FOR CALL slowclose(1001)");
            ADD_FAILURE() << "the lock wait answered ok";
          } catch (const SqlError& e) {
            EXPECT_NE(std::string(e.what()).find("committed inside"), std::string::npos) << e.what();
            EXPECT_EQ(e.Outcome(), SqlOutcome::Passing) << e.what();  // the lock wait's: the session stayed
          }
          other.Execute("ROLLBACK");
          EXPECT_EQ(how(ticket), "Committed");
          // Told once: the program goes on.
          EXPECT_FALSE(caller->TransactionEndedUnseen());
          EXPECT_FALSE(caller->TransactionLost());
          caller->Execute("UPDATE jobs SET tray = 'T' WHERE job = 1001");
          caller->Execute("COMMIT");
          EXPECT_EQ(job(), "5|1");
          EXPECT_EQ(sqltest::rowlines(conn, "SELECT COUNT(*) FROM joblog WHERE msg = 'after'"),
                    std::vector<std::string>{"1"});
        }
        if (!autocommit) caller->Execute("SET autocommit = 1");
        if (HasFailure()) return;
      }
    }
  }
}

// ---- Told gone only where nothing of the unit was committed ----

// Where a fault meets the program's unit.
enum class Fault {
  DeadlockInside,   // the procedure's last write is the victim of a deadlock with another workstation
  DeadlockNext,     // the unit's next write is
  LockWaitInside,   // the procedure's last write waits past the lock wait limit (rolled back)
  LockWaitNext,     // the unit's next write does
  LineDownNext,     // the line drops while the unit's next write is out
};
// How the program's unit begins: START TRANSACTION, autocommit off, inside the procedure it
// calls with nothing open (autocommit on), or not at all (a lone CALL in autocommit).
enum class Begins { Start, AutocommitOff, ByProcedure, Lone };

struct GoneCase {
  const char* name;
  bool commits;      // the procedure commits what came before it (its own START TRANSACTION), then writes on
  Fault fault;
  Begins begins;
  SqlOutcome told;   // the outcome of the first failure
  const char* ticket;  // how the unit's ticket ends
};

// A program that enters its unit again when told it is gone (and only then), against a lab
// with another workstation: the unit writes its stock movement, calls the closing procedure,
// writes once more and commits; the fault meets it once.
class GoneTrial {
 public:
  GoneTrial(SqlConnection& caller, SqlConnection& other, SqlConnection& admin, CutProxy* relay)
      : caller_(caller), other_(other), admin_(admin), relay_(relay) {}

  // The tables and the procedure the case calls (made by admin, the full account).
  void prepare(const GoneCase& k) {
    admin_.Execute("DROP TABLE IF EXISTS crossing, scratch, moves");
    admin_.Execute("CREATE TABLE crossing (id INT NOT NULL PRIMARY KEY, v INT) ENGINE=InnoDB");
    admin_.Execute("INSERT INTO crossing VALUES (1, 0), (2, 0)");
    admin_.Execute("CREATE TABLE scratch (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
    admin_.Execute("CREATE TABLE moves (ref VARCHAR(20)) ENGINE=InnoDB");
    const bool inside = k.fault == Fault::DeadlockInside || k.fault == Fault::LockWaitInside;
    // The movement is the procedure's where the unit begins inside it (before its START, so in
    // autocommit it is committed as it is written) or where the CALL is alone.
    const bool moves = k.begins == Begins::ByProcedure || k.begins == Begins::Lone;
    std::string body = "BEGIN ";
    if (moves) body += "INSERT INTO moves VALUES (r); START TRANSACTION; ";
    if (k.commits) body += "START TRANSACTION; ";
    body += "UPDATE crossing SET v = v + 1 WHERE id = 2; ";
    if (k.fault == Fault::DeadlockInside) body += "DO SLEEP(0.6); ";
    if (inside) body += "UPDATE crossing SET v = v + 1 WHERE id = 1; ";
    body += "END";
    admin_.Execute("DROP PROCEDURE IF EXISTS closing");
    testsupport::runcompound(admin_, "CREATE PROCEDURE closing(IN r VARCHAR(20)) " + body);
  }

  // The program, as the case has it: its first failure's outcome (none: it stored the unit at
  // once) and how its first unit's ticket ended.
  void run(const GoneCase& k, const std::string& ref) {
    const bool inside = k.fault == Fault::DeadlockInside || k.fault == Fault::LockWaitInside;
    for (int attempt = 1; attempt <= 3; ++attempt) {
      const bool faulty = attempt == 1;
      std::shared_ptr<platform::SqlTransactionTicket> ticket;
      try {
        if (k.begins == Begins::Start) caller_.Execute("START TRANSACTION");
        if (k.begins == Begins::AutocommitOff) caller_.Execute("SET autocommit = 0");
        if (k.begins == Begins::Start || k.begins == Begins::AutocommitOff) {
          caller_.Execute("INSERT INTO moves VALUES ('" + ref + "')");
          ticket = caller_.Transaction();
        }
        if (faulty && inside) arm(k.fault);
        caller_.Execute("CALL closing('" + ref + "')");
        done();
        if (k.begins == Begins::ByProcedure) ticket = caller_.Transaction();
        if (faulty) tickets.push_back(ticket);
        if (k.begins != Begins::Lone) {
          if (faulty && !inside) arm(k.fault);
          caller_.Execute("UPDATE crossing SET v = v + 1 WHERE id = 1");
          done();
          caller_.Execute("COMMIT");
        }
        if (k.begins == Begins::AutocommitOff) caller_.Execute("SET autocommit = 1");
        return;
      } catch (const SqlError& e) {
        if (faulty) {
          told = e.Outcome();
          words = e.what();
          if (tickets.empty()) tickets.push_back(ticket);
        }
        // Ended first: the other workstation may wait for a row the unit holds.
        testsupport::endunit(caller_);
        done();
        if (k.begins == Begins::AutocommitOff) caller_.Execute("SET autocommit = 1");
        // Entered again only when told it is gone.
        if (e.Outcome() != SqlOutcome::TransactionGone) return;
      }
    }
  }

  int stored(const std::string& ref) {
    return std::stoi(admin_.Query("SELECT COUNT(*) FROM moves WHERE ref = '" + ref + "'").Text(0, 0));
  }

  std::optional<SqlOutcome> told;
  std::string words;
  std::vector<std::shared_ptr<platform::SqlTransactionTicket>> tickets;  // of the first unit

 private:
  // The fault, set up before the statement it meets.
  void arm(Fault f) {
    switch (f) {
      case Fault::DeadlockInside:
        // The other holds row 1 and, once the procedure holds row 2, asks for it.
        crossing_ = std::make_unique<testsupport::LockCrossing>(other_, "INSERT INTO scratch VALUES (NULL)");
        crossing_->holdfirst("UPDATE crossing SET v = v + 1 WHERE id = 1");
        // Once the server shows the procedure holding row 2 (in its sleep), however loaded the
        // machine (seen by a session of the caller's account, which sees its own).
        asker_ = std::thread([this, id = caller_.ThreadId(), p = admin_.Params(), a = caller_.Params()]() mutable {
          // Straight to the server (not through the caller's relay), as the caller's account.
          p.User = a.User;
          p.Password = a.Password;
          SqlConnection watcher;
          watcher.Connect(p);
          const std::string ask = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                                  std::to_string(id) + " AND (STATE = 'User sleep' OR INFO LIKE 'DO SLEEP%')";
          for (int i = 0; i < 400 && watcher.Query(ask).Text(0, 0) == "0"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          crossing_->wait("UPDATE crossing SET v = v + 1 WHERE id = 2");
        });
        break;
      case Fault::DeadlockNext:
        crossing_ = std::make_unique<testsupport::LockCrossing>(other_, "INSERT INTO scratch VALUES (NULL)");
        crossing_->holdfirst("UPDATE crossing SET v = v + 1 WHERE id = 1");
        crossing_->wait("UPDATE crossing SET v = v + 1 WHERE id = 2");
        break;
      case Fault::LockWaitInside:
      case Fault::LockWaitNext:
        other_.Execute("START TRANSACTION");
        other_.Execute("UPDATE crossing SET v = v + 1 WHERE id = 1");
        holding_ = true;
        break;
      case Fault::LineDownNext:
        relay_->Arm(CutProxy::Cut::AfterCommit, "UPDATE crossing SET v = v + 1 WHERE id = 1");
        break;
    }
  }
  void done() {
    if (asker_.joinable()) asker_.join();
    if (crossing_) crossing_->finish();
    crossing_.reset();
    if (holding_) other_.Execute("ROLLBACK");
    holding_ = false;
    if (relay_) relay_->Arm(CutProxy::Cut::None);
  }

  SqlConnection& caller_;
  SqlConnection& other_;
  SqlConnection& admin_;
  CutProxy* relay_;
  std::unique_ptr<testsupport::LockCrossing> crossing_;
  std::thread asker_;
  bool holding_ = false;
};

// Checks what the program was told and what the server holds: gone (and the ticket rolled back)
// exactly where the case says; each unit stored once.
void check(GoneTrial& t, const GoneCase& k, const std::string& ref) {
  ASSERT_TRUE(t.told.has_value()) << "the fault met nothing";
  EXPECT_EQ(*t.told, k.told) << t.words;
  ASSERT_FALSE(t.tickets.empty());
  if (t.tickets[0]) {
    EXPECT_EQ(sqltest::endname(t.tickets[0]->End()), k.ticket) << t.words;
  }
  EXPECT_EQ(t.stored(ref), 1) << t.words;
}

class GoneTest : public UnseenEndsTest {};

// A deadlock inside the closing procedure or at the unit's next write, and the line dropping
// while that write is out, after a procedure that committed the unit's first part and after one
// that committed nothing; a unit begun inside the procedure, and a lone CALL in autocommit. Told
// gone (the ticket rolled back) only where nothing was committed, so a program that enters its
// unit again then stores each unit once: after a commit inside the procedure, the loss of what
// the program's unit went on in is not known (with autocommit off); a unit the procedure began
// after committing a START TRANSACTION unit, or a lone CALL began, is not the program's, and its
// next write is refused, naming the procedure. On both accounts.
TEST_F(GoneTest, AUnitIsToldGoneOnlyWhereNothingOfItWasCommitted) {
  const GoneCase cases[] = {
      {"a deadlock inside, after a commit", true, Fault::DeadlockInside, Begins::Start, SqlOutcome::Lost, "Unknown"},
      {"a deadlock inside, nothing committed", false, Fault::DeadlockInside, Begins::Start,
       SqlOutcome::TransactionGone, "RolledBack"},
      {"a deadlock inside, after a commit, autocommit off", true, Fault::DeadlockInside, Begins::AutocommitOff,
       SqlOutcome::Lost, "Unknown"},
      {"a deadlock inside, nothing committed, autocommit off", false, Fault::DeadlockInside, Begins::AutocommitOff,
       SqlOutcome::TransactionGone, "RolledBack"},
      {"a deadlock at the next write, after a commit", true, Fault::DeadlockNext, Begins::Start, SqlOutcome::NotRun,
       "Committed"},
      {"a deadlock at the next write, nothing committed", false, Fault::DeadlockNext, Begins::Start,
       SqlOutcome::TransactionGone, "RolledBack"},
      {"a deadlock at the next write, nothing committed, autocommit off", false, Fault::DeadlockNext,
       Begins::AutocommitOff, SqlOutcome::TransactionGone, "RolledBack"},
      {"the line down at the next write, after a commit", true, Fault::LineDownNext, Begins::Start,
       SqlOutcome::NotRun, "Committed"},
      {"the line down at the next write, nothing committed", false, Fault::LineDownNext, Begins::Start,
       SqlOutcome::TransactionGone, "RolledBack"},
      {"the line down at the next write, nothing committed, autocommit off", false, Fault::LineDownNext,
       Begins::AutocommitOff, SqlOutcome::TransactionGone, "RolledBack"},
      {"a deadlock at the next write of a unit the procedure began", false, Fault::DeadlockNext,
       Begins::ByProcedure, SqlOutcome::NotRun, "RolledBack"},
      {"a lone CALL whose first write committed, a deadlock inside", false, Fault::DeadlockInside, Begins::Lone,
       SqlOutcome::Lost, "still open"},
  };
  CutProxy relay(sqltest::serverparams(true).Port);
  SqlConnection other;
  other.Connect(otherparams());
  const Account lab("labgone" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  int n = 0;
  for (const GoneCase& k : cases) {
    for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
      SCOPED_TRACE(std::string(account ? "a lab account, " : "the full account, ") + k.name);
      connectcaller(account, &relay);
      GoneTrial t(*caller, other, conn, &relay);
      t.prepare(k);
      const std::string ref = "M" + std::to_string(++n);
      t.run(k, ref);
      check(t, k, ref);
      // Nothing stays refused: the next write runs.
      caller->Execute("UPDATE crossing SET v = 0 WHERE id = 2");
      if (HasFailure()) return;
    }
  }
}

// The same on a server that rolls a transaction back when a row lock is not granted in time: a
// lock wait inside the closing procedure after it committed the unit's first part (with
// autocommit off, what it took was begun since: not known; in a START TRANSACTION unit, what it
// took is the procedure's own statement after the unit's commit: committed), or with nothing
// committed (gone), and at the unit's next write (after a commit in a START TRANSACTION unit,
// refused before it goes: the unit the procedure began is not the program's).
TEST(UnseenEndsRollbackOnTimeout, AUnitIsToldGoneOnlyWhereNothingOfItWasCommitted) {
  testsupport::TempDir temp;
  testsupport::PrivateServer server(temp.path(), false, {"--innodb-rollback-on-timeout=1"});
  server.start();
  ASSERT_FALSE(::testing::Test::HasFailure());
  platform::SqlConnectParams params = server.params();
  SqlConnection admin;
  admin.Connect(params);
  admin.Execute("CREATE DATABASE t_rollbackontimeout");
  params.Database = "t_rollbackontimeout";
  admin.SelectDatabase(params.Database);
  ASSERT_EQ(admin.Query("SELECT @@innodb_rollback_on_timeout").Text(0, 0), "1");
  SqlConnection root;
  root.Connect(sqltest::asroot(server.params()));
  root.Execute("CREATE USER 'labwait'@'localhost' IDENTIFIED BY 'pwlabwait'");
  root.Execute(std::string("GRANT ") + LabRights + " ON t_rollbackontimeout.* TO 'labwait'@'localhost'");
  const GoneCase cases[] = {
      {"a lock wait inside, after a commit", true, Fault::LockWaitInside, Begins::Start, SqlOutcome::Passing,
       "Committed"},
      {"a lock wait inside, nothing committed", false, Fault::LockWaitInside, Begins::Start,
       SqlOutcome::TransactionGone, "RolledBack"},
      {"a lock wait inside, after a commit, autocommit off", true, Fault::LockWaitInside, Begins::AutocommitOff,
       SqlOutcome::Lost, "Unknown"},
      {"a lock wait inside, nothing committed, autocommit off", false, Fault::LockWaitInside,
       Begins::AutocommitOff, SqlOutcome::TransactionGone, "RolledBack"},
      {"a lock wait at the next write, after a commit", true, Fault::LockWaitNext, Begins::Start, SqlOutcome::NotRun,
       "Committed"},
      {"a lock wait at the next write, nothing committed", false, Fault::LockWaitNext, Begins::Start,
       SqlOutcome::TransactionGone, "RolledBack"},
  };
  SqlConnection other;
  other.Connect(params);
  int n = 0;
  for (const GoneCase& k : cases) {
    for (const bool lab : {false, true}) {
      SCOPED_TRACE(std::string(lab ? "a lab account, " : "the full account, ") + k.name);
      SqlConnection caller;
      platform::SqlConnectParams p = params;
      if (lab) {
        p.User = "labwait";
        p.Password = "pwlabwait";
      }
      caller.Connect(p);
      caller.Execute("SET SESSION innodb_lock_wait_timeout = 1");
      GoneTrial t(caller, other, admin, nullptr);
      t.prepare(k);
      const std::string ref = "W" + std::to_string(++n);
      t.run(k, ref);
      check(t, k, ref);
      caller.Execute("UPDATE crossing SET v = 0 WHERE id = 2");
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace unseenends
