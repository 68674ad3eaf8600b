// What the program is told of a statement of its unit lost in flight (its request cut, its
// answer cut, its session killed while it runs, the line down before it): a CALL of a procedure
// that commits (made on the program's own account and on another's), EXECUTE IMMEDIATE of that
// CALL, a prepared CALL, COMMIT, ROLLBACK, SET autocommit = 1 in three spellings, data
// definition, DROP PREPARE, ANALYZE and a plain write; on the full account and a lab account, in
// autocommit with START TRANSACTION units and with autocommit off. The failure and the unit's
// ticket say the same; "its transaction is gone" only where the server rolled the unit back, so
// a program that enters its unit again on it never stores the unit twice; the program's next
// statement never runs outside the unit it believes open; after a lost SET autocommit = 1 every
// write is committed as it is answered. And the program's own ends of a lost unit, a statement
// lost with no unit of the program's open (which refuses nothing after it), and a kept statement
// that runs while the library lets the kept statements go.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sqlconnection.h"
#include "platform/sqldataset.h"
#include "platform/sqlhelpers.h"
#include "tests/platform/sql/cutproxy.h"
#include "tests/platform/sql/sqltestserver.h"
#include "tests/support/endsession.h"
#include "tests/support/rawsql.h"
#include "tests/support/unitends.h"

// A namespace of its own: the folder's sources are built as one unit.
namespace losstold {

using platform::SqlConnection;
using platform::SqlError;
using platform::SqlOutcome;
using sqltest::CutProxy;

constexpr const char* LabRights = "SELECT, INSERT, UPDATE, DELETE, EXECUTE";

using sqltest::Account;

enum class Loss { RequestCut, AnswerCut, KilledRunning, LineDown };

const char* lossname(Loss l) {
  switch (l) {
    case Loss::RequestCut: return "its request cut";
    case Loss::AnswerCut: return "its answer cut";
    case Loss::KilledRunning: return "killed while it runs";
    case Loss::LineDown: return "the line down before it";
  }
  return "?";
}

class LossToldTest : public sqltest::SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    conn.Execute("CREATE TABLE moves (ref VARCHAR(20)) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE closes (job INT) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE made (n INT) ENGINE=InnoDB");
    root_.Connect(sqltest::asroot(sqltest::serverparams()));
    root_.SelectDatabase(dbname);
    // The lab's closing procedure: it writes the close and commits the unit (after a pause when
    // asked, so that a KILL lands while it runs).
    const std::string body = "(IN j INT, IN s DOUBLE) BEGIN DO SLEEP(s); INSERT INTO closes VALUES (j); COMMIT; END";
    testsupport::runcompound(root_, "CREATE PROCEDURE rootclose" + body);
    testsupport::runcompound(conn, "CREATE PROCEDURE ownclose" + body);
    proxy = std::make_unique<CutProxy>(sqltest::serverparams(true).Port);
  }
  void TearDown() override {
    caller.reset();
    proxy.reset();
    root_.Close();
    SqlTest::TearDown();
  }
  void connectcaller(const Account* account) {
    caller = std::make_unique<SqlConnection>();
    platform::SqlConnectParams p = otherparams(account, true);
    p.Port = proxy->Port();
    caller->Connect(p);
    caller->SetRestoreLostSession(true);
  }
  int count(const std::string& table, const std::string& where = "1") {
    return std::stoi(sqltest::rowlines(conn, "SELECT COUNT(*) FROM " + table + " WHERE " + where)[0]);
  }
  // Sends the statement (run) with the loss: the outcome of its failure, none when answered.
  std::optional<SqlOutcome> lose(const std::function<void()>& run, const std::string& prefix, Loss loss) {
    std::thread killer;
    switch (loss) {
      case Loss::RequestCut:
      case Loss::AnswerCut:
        if (prefix.empty())
          proxy->ArmExecute(loss == Loss::AnswerCut ? CutProxy::Cut::AfterCommit : CutProxy::Cut::BeforeCommit);
        else
          proxy->Arm(loss == Loss::AnswerCut ? CutProxy::Cut::AfterCommit : CutProxy::Cut::BeforeCommit, prefix);
        break;
      case Loss::LineDown: {
        const int open = proxy->Open();
        proxy->Down();
        for (int i = 0; i < 400 && proxy->Open() >= open; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        break;
      }
      case Loss::KilledRunning: {
        const unsigned long id = caller->ThreadId();
        killer = std::thread([id] {
          SqlConnection k;
          k.Connect(sqltest::asroot(sqltest::serverparams()));
          for (int i = 0; i < 500; ++i) {
            if (k.Query("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(id) +
                        " AND STATE = 'User sleep'")
                    .Text(0, 0) != "0")
              break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          k.Execute("KILL CONNECTION " + std::to_string(id));
        });
        break;
      }
    }
    std::optional<SqlOutcome> out;
    try {
      run();
    } catch (const SqlError& e) {
      out = e.Outcome();
    }
    if (killer.joinable()) killer.join();
    proxy->Arm(CutProxy::Cut::None);
    if (loss == Loss::LineDown) proxy->Up();
    return out;
  }

  std::unique_ptr<CutProxy> proxy;
  std::unique_ptr<SqlConnection> caller;
  SqlConnection root_;
};

// Each statement lost each way, on both accounts, in both ways of working (see above).
TEST_F(LossToldTest, ALossIsToldAsNotKnownAndEveryRefusalAndTheTicketSayTheSame) {
  const Account lab("labtold" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  struct Case {
    const char* name;
    std::string text;     // sent as text; empty: a prepared CALL
    bool sleeps = false;  // a KILL can land while it runs
    bool endsbywords = false;  // the unit is over with it, whatever became of it
    bool autocommitoff = false;  // only with autocommit off
    bool full = false;           // the lab account may not run it (its refusal commits first)
    bool own = false;            // the full account's own procedure
  };
  const std::vector<Case> cases = {
      {"a CALL of a committing procedure of the program's own account", "CALL ownclose(5, 0)", false, false, false, true, true},
      {"a CALL of a committing procedure, slow", "CALL rootclose(5, 0.4)", true},
      {"a CALL of another account's committing procedure", "CALL rootclose(5, 0)"},
      {"EXECUTE IMMEDIATE of that CALL", "EXECUTE IMMEDIATE 'CALL rootclose(5, 0)'"},
      {"a prepared CALL", ""},
      {"COMMIT", "COMMIT", false, true},
      {"ROLLBACK", "ROLLBACK", false, true},
      {"SET autocommit = 1", "SET autocommit = 1", false, true, true},
      {"SET @@autocommit = 1", "SET @@autocommit = 1", false, true, true},
      {"SET SESSION autocommit = ON", "SET SESSION autocommit = ON", false, true, true},
      {"data definition", "ALTER TABLE made ADD COLUMN m INT", false, false, false, true},
      {"DROP PREPARE", "DROP PREPARE gone"},
      {"ANALYZE of a query", "ANALYZE SELECT COUNT(*) FROM moves"},
      {"a plain write", "INSERT INTO moves VALUES ('plain')"},
  };
  int n = 0;
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
    for (const bool autocommit : {true, false}) {
      for (const Case& k : cases) {
        if ((k.own || k.full) && account) continue;
        if (k.autocommitoff && autocommit) continue;
        for (const Loss loss : {Loss::RequestCut, Loss::AnswerCut, Loss::KilledRunning, Loss::LineDown}) {
          if (loss == Loss::KilledRunning && !k.sleeps) continue;
          SCOPED_TRACE(std::string(account ? "lab account, " : "full account, ") +
                       (autocommit ? "autocommit, " : "autocommit off, ") + k.name + ", " + lossname(loss));
          conn.Execute("DELETE FROM moves");
          conn.Execute("DELETE FROM closes");
          conn.Execute("DROP TABLE IF EXISTS made");
          conn.Execute("CREATE TABLE made (n INT) ENGINE=InnoDB");
          connectcaller(account);
          std::unique_ptr<platform::SqlStatement> prepared;
          if (k.text.empty()) {
            prepared = caller->Prepare("CALL rootclose(5, 0)");
            // Called once, outside a unit: its body is learned.
            (void)prepared->Execute({});
            conn.Execute("DELETE FROM closes");
          }
          const std::string ref = "U" + std::to_string(++n);
          auto unit = [&] {
            caller->Execute(autocommit ? "START TRANSACTION" : "SET autocommit = 0");
            caller->Execute("INSERT INTO moves VALUES ('" + ref + "')");
          };
          unit();
          const std::shared_ptr<platform::SqlTransactionTicket> ticket = caller->Transaction();
          const std::optional<SqlOutcome> told = lose(
              [&] {
                if (prepared)
                  (void)prepared->Execute({});
                else
                  caller->Execute(k.text);
              },
              k.text.empty() ? std::string() : k.text, loss);
          const std::string how = sqltest::endname(caller->TransactionOutcome(*ticket));
          const bool stored = count("moves", "ref = '" + ref + "'") == 1;
          if (!told) {
            // Only a ROLLBACK of a unit the server rolled back before it was sent is answered ok.
            EXPECT_TRUE(k.text == "ROLLBACK" && loss == Loss::LineDown) << "the statement was answered";
            EXPECT_EQ(how, "RolledBack");
            EXPECT_FALSE(stored);
            if (!caller->Autocommit()) caller->Execute("SET autocommit = 1");
            continue;
          }
          // The failure and the ticket say the same.
          if (*told == SqlOutcome::TransactionGone) {
            EXPECT_EQ(how, "RolledBack");
            EXPECT_FALSE(stored) << "told its transaction is gone, yet the unit is stored";
          }
          if (*told == SqlOutcome::Lost) {
            EXPECT_EQ(how, "Unknown");
          }
          if (how == "RolledBack") {
            EXPECT_FALSE(stored);
          }
          EXPECT_NE(how, "still open");
          EXPECT_TRUE(*told == SqlOutcome::Lost || *told == SqlOutcome::TransactionGone ||
                      *told == SqlOutcome::NotRun)
              << static_cast<int>(*told);
          // A statement that may have committed the unit is never told "gone".
          if (k.text != "INSERT INTO moves VALUES ('plain')" && loss != Loss::LineDown) {
            EXPECT_EQ(*told, SqlOutcome::Lost);
          }
          // The line down, the statement never went (an end by the program's words still ends the
          // unit, failing with the reason).
          const bool sent = loss != Loss::LineDown;
          if (!k.endsbywords) {
            // The unit stays lost until the program ends it: its next statement runs nowhere.
            EXPECT_TRUE(caller->TransactionLost());
            bool ran = false;
            try {
              caller->Execute("INSERT INTO moves VALUES ('" + ref + "-next')");
              ran = true;
            } catch (const SqlError& e) {
              EXPECT_EQ(e.Outcome(), *told == SqlOutcome::Lost ? SqlOutcome::Lost : SqlOutcome::TransactionGone)
                  << e.what();
            }
            EXPECT_FALSE(ran) << "the next statement ran outside the unit the program believes open";
          } else {
            EXPECT_FALSE(caller->TransactionLost()) << "an end by the program's words left the unit lost";
          }
          // A program that enters its unit again on "gone" stores it once; on "not known" it
          // does not enter again.
          if (*told == SqlOutcome::TransactionGone) {
            testsupport::endunit(*caller);
            unit();
            caller->Execute("COMMIT");
          } else {
            testsupport::endunit(*caller);
          }
          EXPECT_LE(count("moves", "ref = '" + ref + "'"), 1) << "the unit is stored twice";
          EXPECT_LE(count("closes"), 1);
          // After a lost SET autocommit = 1 every write is committed as it is answered: another
          // workstation sees it at once.
          if (k.autocommitoff && sent) {
            EXPECT_TRUE(caller->Autocommit());
            try {
              caller->Execute("INSERT INTO moves VALUES ('" + ref + "-after')");
            } catch (const SqlError& e) {
              // Refused once, naming what the lost session held: then it runs.
              EXPECT_EQ(e.Code(), platform::SqlErrSessionStateLost) << e.what();
              caller->Execute("INSERT INTO moves VALUES ('" + ref + "-after')");
            }
            EXPECT_EQ(count("moves", "ref = '" + ref + "-after'"), 1) << "a write answered ok is not committed";
          }
          if (!caller->Autocommit()) caller->Execute("SET autocommit = 1");
          if (HasFailure()) return;
        }
      }
    }
  }
}

// With autocommit off the program's unit begins with its first statement after an end: that
// statement lost in flight leaves the unit lost as any other, so the program's next statement
// never runs in another unit on the session made again.
TEST_F(LossToldTest, WithAutocommitOffAUnitsFirstStatementLostLeavesTheUnitLost) {
  for (const Loss loss : {Loss::RequestCut, Loss::AnswerCut}) {
    SCOPED_TRACE(lossname(loss));
    conn.Execute("DELETE FROM moves");
    connectcaller(nullptr);
    caller->Execute("SET autocommit = 0");
    caller->Execute("COMMIT");
    const std::optional<SqlOutcome> told =
        lose([&] { caller->Execute("INSERT INTO moves VALUES ('first')"); }, "INSERT INTO moves", loss);
    ASSERT_TRUE(told.has_value());
    // A write can end no unit: the server rolled it back with its session.
    EXPECT_EQ(*told, SqlOutcome::TransactionGone);
    EXPECT_TRUE(caller->TransactionLost());
    EXPECT_THROW(caller->Execute("INSERT INTO moves VALUES ('second')"), SqlError);
    testsupport::endunit(*caller);
    caller->Execute("INSERT INTO moves VALUES ('third')");
    caller->Execute("COMMIT");
    EXPECT_EQ(sqltest::rowlines(conn, "SELECT ref FROM moves"), std::vector<std::string>{"third"});
    caller->Execute("SET autocommit = 1");
  }
}

// A unit lost while the program was idle (its session killed): its next START TRANSACTION or
// BEGIN is refused, telling the program its unit went (never answered ok on a session made again
// as if nothing was open); the one after begins the next unit.
TEST_F(LossToldTest, AStartAfterAUnitWasLostWhileIdleIsRefusedOnce) {
  for (const bool autocommit : {true, false}) {
    for (const char* start : {"START TRANSACTION", "BEGIN"}) {
      SCOPED_TRACE(std::string(autocommit ? "autocommit, " : "autocommit off, ") + start);
      conn.Execute("DELETE FROM moves");
      connectcaller(nullptr);
      caller->Execute(autocommit ? "START TRANSACTION" : "SET autocommit = 0");
      caller->Execute("INSERT INTO moves VALUES ('lost')");
      {
        SqlConnection k;
        k.Connect(sqltest::asroot(sqltest::serverparams()));
        testsupport::endsession(k, caller->ThreadId(), *proxy);
      }
      try {
        caller->Execute(start);
        ADD_FAILURE() << "the START after the loss was answered ok";
      } catch (const SqlError& e) {
        EXPECT_EQ(e.Outcome(), SqlOutcome::TransactionGone) << e.what();
      }
      EXPECT_NO_THROW(caller->Execute(start));
      caller->Execute("INSERT INTO moves VALUES ('next')");
      caller->Execute("COMMIT");
      EXPECT_EQ(sqltest::rowlines(conn, "SELECT ref FROM moves"), std::vector<std::string>{"next"});
      if (!autocommit) caller->Execute("SET autocommit = 1");
    }
  }
}

// A START TRANSACTION or BEGIN lost in flight, with nothing open before it: the program goes on in
// the unit it believes begun, so that unit is lost (rolled back: nothing could commit) and its next
// statement never runs in autocommit on the session made again.
TEST_F(LossToldTest, AStartLostInFlightLeavesTheUnitItBeganLost) {
  for (const bool autocommit : {true, false}) {
    for (const char* start : {"START TRANSACTION", "BEGIN", "BEGIN WORK"}) {
      for (const Loss loss : {Loss::RequestCut, Loss::AnswerCut}) {
        SCOPED_TRACE(std::string(autocommit ? "autocommit, " : "autocommit off, ") + start + ", " + lossname(loss));
        conn.Execute("DELETE FROM moves");
        connectcaller(nullptr);
        if (!autocommit) {
          caller->Execute("SET autocommit = 0");
          caller->Execute("COMMIT");
        }
        const std::optional<SqlOutcome> told = lose([&] { caller->Execute(start); }, start, loss);
        ASSERT_TRUE(told.has_value());
        EXPECT_EQ(*told, SqlOutcome::TransactionGone);
        EXPECT_TRUE(caller->TransactionLost());
        EXPECT_THROW(caller->Execute("INSERT INTO moves VALUES ('in the unit')"), SqlError);
        testsupport::endunit(*caller);
        EXPECT_EQ(count("moves"), 0) << "a statement of the unit ran outside it";
        if (!autocommit) caller->Execute("SET autocommit = 1");
      }
    }
  }
}

// With autocommit on and no unit of the program's open, a statement lost in flight (a CALL, one
// of a procedure that begins a transaction of its own, an EXECUTE of a text the library did not
// read, a write; its request cut, its answer cut, its session killed while it runs) is told
// failed with its work not known, once: what it may have begun went with the session, and the
// program's next CALL, its next write and a data set's apply run. On both accounts. A prepare
// lost with its session ran nothing.
TEST_F(LossToldTest, AStatementLostWithNoUnitOpenRefusesNothingAfterIt) {
  conn.Execute("CREATE TABLE lens (id INT NOT NULL PRIMARY KEY, name VARCHAR(10)) ENGINE=InnoDB");
  testsupport::runcompound(root_, "CREATE PROCEDURE rootstart() BEGIN DO SLEEP(0.4); START TRANSACTION; "
                                  "INSERT INTO moves VALUES ('begun'); END");
  const Account lab("lablone" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  const struct {
    const char* name;
    std::string text;
    bool sleeps;  // a KILL can land while it runs
  } statements[] = {
      {"a CALL", "CALL rootclose(5, 0.4)", true},
      {"a CALL of a procedure that begins a transaction", "CALL rootstart()", true},
      {"an EXECUTE of a text not read", "EXECUTE IMMEDIATE CONCAT('INSERT INTO moves ', 'VALUES (''exec'')')", false},
      {"a write", "INSERT INTO moves VALUES ('write')", false},
  };
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
    for (const auto& k : statements) {
      for (const Loss loss : {Loss::RequestCut, Loss::AnswerCut, Loss::KilledRunning}) {
        if (loss == Loss::KilledRunning && !k.sleeps) continue;
        SCOPED_TRACE(std::string(account ? "lab account, " : "full account, ") + k.name + ", " + lossname(loss));
        conn.Execute("DELETE FROM moves");
        conn.Execute("DELETE FROM closes");
        conn.Execute("DELETE FROM lens");
        conn.Execute("INSERT INTO lens VALUES (1, 'a')");
        connectcaller(account);
        const std::optional<SqlOutcome> told = lose([&] { caller->Execute(k.text); }, k.text, loss);
        ASSERT_TRUE(told.has_value()) << "the statement was answered";
        EXPECT_EQ(*told, SqlOutcome::Lost);
        EXPECT_FALSE(caller->TransactionLost());
        // What comes next runs, told nothing more (the session made again held nothing to name).
        EXPECT_NO_THROW(caller->Execute("CALL rootclose(6, 0)"));
        EXPECT_NO_THROW(caller->Execute("INSERT INTO moves VALUES ('after')"));
        platform::SqlDataSet ds(caller.get());
        ds.Open("SELECT id, name FROM lens");
        ds.Edit();
        ds.SetText("name", "b");
        ds.Post();
        EXPECT_EQ(ds.ApplyUpdates(-1), 0);
        EXPECT_EQ(count("closes", "job = 6"), 1);
        EXPECT_EQ(count("moves", "ref = 'after'"), 1);
        EXPECT_EQ(sqltest::rowlines(conn, "SELECT name FROM lens"), std::vector<std::string>{"b"});
        // Whatever the lost statement began went with its session.
        EXPECT_EQ(count("moves", "ref = 'begun'"), 0);
        EXPECT_FALSE(caller->InTransaction());
        if (HasFailure()) return;
      }
    }
  }
  connectcaller(nullptr);
  proxy->ArmRequest(CutProxy::Cut::BeforeCommit, 1);
  try {
    (void)caller->Prepared("START TRANSACTION");
    ADD_FAILURE() << "the prepare went through";
  } catch (const SqlError& e) {
    EXPECT_EQ(e.Outcome(), SqlOutcome::NotRun) << e.what();
  }
  proxy->Arm(CutProxy::Cut::None);
}

// A setting lost in flight comes back as the program asked for it, whatever its spelling: the
// isolation level, the read-only mode, sql_mode and the time zone.
TEST_F(LossToldTest, ASettingLostInFlightIsGivenBackAsAsked) {
  const struct {
    const char* set;
    const char* read;
    const char* value;
  } cases[] = {
      {"SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED", "@@tx_isolation", "READ-COMMITTED"},
      {"SET SESSION TRANSACTION READ ONLY", "@@tx_read_only", "1"},
      {"SET @@session.sql_mode = 'ANSI_QUOTES'", "@@sql_mode", "ANSI_QUOTES"},
      {"SET time_zone = '+03:00'", "@@time_zone", "+03:00"},
  };
  for (const auto& k : cases) {
    for (const Loss loss : {Loss::RequestCut, Loss::AnswerCut}) {
      SCOPED_TRACE(std::string(k.set) + ", " + lossname(loss));
      connectcaller(nullptr);
      ASSERT_TRUE(lose([&] { caller->Execute(k.set); }, k.set, loss).has_value());
      // Nothing went that the program is told of: the setting is given back.
      EXPECT_EQ(caller->Query(std::string("SELECT ") + k.read).Text(0, 0), k.value);
    }
  }
}

// After the refusal of a lost unit the program ends it with START TRANSACTION, BEGIN, COMMIT or
// ROLLBACK: it is told once (its start and begin then run, its COMMIT and ROLLBACK end the unit
// saying its end is not known), and the next unit works.
TEST_F(LossToldTest, EachEndOfTheProgramEndsALostUnitAndTheNextUnitWorks) {
  for (const char* end : {"START TRANSACTION", "BEGIN", "COMMIT", "ROLLBACK"}) {
    SCOPED_TRACE(end);
    conn.Execute("DELETE FROM moves");
    connectcaller(nullptr);
    caller->Execute("START TRANSACTION");
    caller->Execute("INSERT INTO moves VALUES ('lost')");
    proxy->Arm(CutProxy::Cut::AfterCommit, "CALL rootclose");
    EXPECT_THROW(caller->Execute("CALL rootclose(5, 0)"), SqlError);
    // Refused: told.
    try {
      caller->Execute("INSERT INTO moves VALUES ('refused')");
      ADD_FAILURE() << "a statement of the lost unit ran";
    } catch (const SqlError& e) {
      EXPECT_EQ(e.Outcome(), SqlOutcome::Lost) << e.what();
    }
    bool raised = false;
    try {
      caller->Execute(end);
    } catch (const SqlError& e) {
      raised = true;
      EXPECT_EQ(e.Outcome(), SqlOutcome::Lost) << e.what();
    }
    const bool begins = std::string(end) == "START TRANSACTION" || std::string(end) == "BEGIN";
    EXPECT_EQ(raised, !begins) << "a START after the refusal was refused again, or an end answered as done";
    EXPECT_FALSE(caller->TransactionLost());
    if (!begins) caller->Execute("START TRANSACTION");
    caller->Execute("INSERT INTO moves VALUES ('next')");
    caller->Execute("COMMIT");
    EXPECT_EQ(count("moves", "ref = 'next'"), 1);
    EXPECT_EQ(count("moves", "ref = 'refused'"), 0);
  }
}

// The connection keeps up to 64 statements. The program's kept CALL runs while a data set holds
// a change it writes before the program's unit begins (its write prepares a statement not kept
// yet, and with the markers' table missing it makes it: a definition): the kept statements are
// let go, the running one among them, which still runs to its end.
TEST_F(LossToldTest, AKeptStatementRunsWhileTheKeptStatementsAreLetGo) {
  conn.Execute("CREATE TABLE lens (id INT NOT NULL PRIMARY KEY, name VARCHAR(10)) ENGINE=InnoDB");
  for (const bool full : {true, false}) {
    for (const bool markers : {true, false}) {
      SCOPED_TRACE(std::string(full ? "the kept statements full" : "a few kept") +
                   (markers ? "" : ", the markers' table missing"));
      conn.Execute("DELETE FROM lens");
      conn.Execute("INSERT INTO lens VALUES (1, 'a')");
      conn.Execute("DELETE FROM closes");
      if (!markers) conn.Execute("DROP TABLE IF EXISTS jarapplymarks");
      SqlConnection c;
      c.Connect(otherparams());
      platform::SqlDataSet ds(&c);
      ds.WriteHeld = [](platform::SqlDataSet& d) {
        return d.ApplyUpdates(-1) == 0 ? std::string() : std::string("refused");
      };
      ds.Open("SELECT id, name FROM lens");
      ds.Edit();
      ds.SetText("name", "b");
      ds.Post();
      ASSERT_EQ(ds.ChangeCount(), 1);
      if (full)
        for (int i = 0; c.PreparedCount() < 63; ++i) (void)c.Prepared("SELECT " + std::to_string(i)).Query({});
      platform::SqlStatement& call = c.Prepared("CALL rootclose(7, 0)");
      EXPECT_NO_THROW((void)call.Execute({}));
      EXPECT_EQ(count("closes", "job = 7"), 1) << "the kept CALL did not run";
      EXPECT_EQ(sqltest::rowlines(conn, "SELECT name FROM lens"), std::vector<std::string>{"b"});
      EXPECT_EQ(ds.ChangeCount(), 0);
    }
  }
}

}  // namespace losstold
