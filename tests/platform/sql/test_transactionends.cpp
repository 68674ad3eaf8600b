// How a unit of the program ended, as the connection knows it from the answers, and what a data
// set that read or wrote rows inside the unit does with it, on the real server: every spelling
// of an end (words, a procedure, EXECUTE IMMEDIATE, a prepared end, SET STATEMENT ... FOR, a
// batch, an answer cut by the relay, a session lost or killed while an ending CALL ran), on a
// full account and on accounts that may only read and write rows. After an end that did not
// commit (or whose end no words name) the rows are read again and nothing of the unit is
// written later; a key deleted and entered again is held once; old markers of the library's
// own applies leave without waiting for another workstation; a unit costs the data set no
// request when it commits and one read when it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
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
#include "tests/support/endsession.h"
#include "tests/support/rawsql.h"
#include "tests/support/unitends.h"

// A namespace of its own: the folder's sources are built as one unit.
namespace transactionends {

using platform::SqlConnection;
using platform::SqlDataSet;
using platform::SqlError;
using platform::SqlOutcome;
using sqltest::CutProxy;
using End = platform::SqlConnection::TransactionEnd;

// The rights a lab's account often has on the lab database, and no more.
constexpr const char* LabRights = "SELECT, INSERT, UPDATE, DELETE, EXECUTE";

// An account of the test's own with the rights given (each "<rights> ON <what>"), made and
// dropped through the server's root account.
using sqltest::Account;

using sqltest::endname;

// How an end reaches the server.
enum class Way {
  Plain,      // sent and answered
  Batch,      // sent as a batch
  CutAfter,   // the relay passes it and drops the answer
  CutBefore,  // the relay drops it and the connection
  Killed,     // the session is killed while the procedure runs on after its end
};

struct EndCase {
  std::string name;
  std::string ending;
  End expected;  // how the server ended it
  Way way = Way::Plain;
  std::string before = {};  // sent first, inside the transaction (a PREPARE)
  std::string after = {};   // sent once the case is over (a DEALLOCATE)
};

// Ends that are answered: every spelling the server takes.
std::vector<EndCase> answeredends() {
  return {
      {"COMMIT", "COMMIT", End::Committed},
      {"ROLLBACK", "ROLLBACK", End::RolledBack},
      {"COMMIT in a procedure", "CALL labcommit()", End::Committed},
      {"ROLLBACK in a procedure", "CALL labrollback()", End::RolledBack},
      {"COMMIT AND CHAIN in a procedure", "CALL labcommitchain()", End::Committed},
      {"ROLLBACK AND CHAIN in a procedure", "CALL labrollbackchain()", End::RolledBack},
      {"EXECUTE IMMEDIATE COMMIT", "EXECUTE IMMEDIATE 'COMMIT'", End::Committed},
      {"EXECUTE IMMEDIATE ROLLBACK", "EXECUTE IMMEDIATE 'ROLLBACK'", End::RolledBack},
      {"a prepared COMMIT", "EXECUTE labend", End::Committed, Way::Plain,
       "PREPARE labend FROM 'COMMIT'", "DEALLOCATE PREPARE labend"},
      {"a prepared ROLLBACK", "EXECUTE labend", End::RolledBack, Way::Plain,
       "PREPARE labend FROM 'ROLLBACK'", "DEALLOCATE PREPARE labend"},
      {"SET STATEMENT ... FOR COMMIT", "SET STATEMENT max_statement_time=100 FOR COMMIT", End::Committed},
      {"SET STATEMENT ... FOR ROLLBACK", "SET STATEMENT max_statement_time=100 FOR ROLLBACK",
       End::RolledBack},
      {"a batch ending in COMMIT", "DO 0; COMMIT", End::Committed, Way::Batch},
      {"a batch ending in ROLLBACK", "DO 0; ROLLBACK", End::RolledBack, Way::Batch},
  };
}

// Ends whose answer never comes back.
std::vector<EndCase> lostends() {
  return {
      {"COMMIT with its answer cut", "COMMIT", End::Committed, Way::CutAfter},
      {"COMMIT cut before the server", "COMMIT", End::RolledBack, Way::CutBefore},
      {"COMMIT in a procedure, answer cut", "CALL labcommit()", End::Committed, Way::CutAfter},
      {"ROLLBACK in a procedure, answer cut", "CALL labrollback()", End::RolledBack, Way::CutAfter},
      {"EXECUTE IMMEDIATE COMMIT, answer cut", "EXECUTE IMMEDIATE 'COMMIT'", End::Committed,
       Way::CutAfter},
      {"killed after a COMMIT in a procedure", "CALL labcommitsleep()", End::Committed, Way::Killed},
      {"killed after a ROLLBACK in a procedure", "CALL labrollbacksleep()", End::RolledBack,
       Way::Killed},
  };
}

class TransactionEndsTest : public sqltest::SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    sqltest::runscript(conn, sqltest::labtablesfile());
    conn.Execute("CREATE TABLE lens (id INT NOT NULL PRIMARY KEY, name VARCHAR(20), qty INT) ENGINE=InnoDB");
    conn.Execute("CREATE PROCEDURE labcommit() COMMIT");
    conn.Execute("CREATE PROCEDURE labrollback() ROLLBACK");
    conn.Execute("CREATE PROCEDURE labcommitchain() COMMIT AND CHAIN");
    conn.Execute("CREATE PROCEDURE labrollbackchain() ROLLBACK AND CHAIN");
    testsupport::runcompound(conn, "CREATE PROCEDURE labcommitsleep() BEGIN COMMIT; DO SLEEP(3); END");
    testsupport::runcompound(conn, "CREATE PROCEDURE labrollbacksleep() BEGIN ROLLBACK; DO SLEEP(3); END");
    proxy = std::make_unique<CutProxy>(sqltest::serverparams(true).Port);
    caller.SetLogger([this](const std::string& line) { callerlog.push_back(line); });
  }
  void TearDown() override {
    caller.Close();
    proxy.reset();
    SqlTest::TearDown();
  }

  // The caller's connection through the relay; safeupdates: in safe-updates mode.
  void connectcaller(const Account* account, bool safeupdates = false) {
    platform::SqlConnectParams p = otherparams(account, true);
    p.Port = proxy->Port();
    safeupdates_ = safeupdates;
    caller.Connect(p);
    if (safeupdates_) caller.Execute("SET SESSION sql_safe_updates = 1");
  }
  void reconnect() {
    caller.Reconnect();
    if (safeupdates_) caller.Execute("SET SESSION sql_safe_updates = 1");
  }
  std::string outcome(const std::shared_ptr<platform::SqlTransactionTicket>& t) {
    return endname(caller.TransactionOutcome(*t));
  }

  void setrows(const std::string& values) {
    conn.Execute("DELETE FROM lens");
    conn.Execute("INSERT INTO lens VALUES " + values);
  }
  std::vector<std::string> serverrows() {
    return sqltest::rowlines(conn, "SELECT id, name, qty FROM lens ORDER BY id");
  }
  // The rows the data set holds, in key order.
  static std::vector<std::string> heldrows(SqlDataSet& ds) {
    std::vector<std::string> out;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      std::string line;
      for (int f = 0; f < ds.FieldCount(); ++f)
        line += (f ? "|" : "") + (ds.IsNull(f) ? std::string("~") : ds.AsText(f));
      out.push_back(line);
      if (ds.RecNo() == ds.RecordCount()) break;
    }
    return out;
  }
  void open(SqlDataSet& ds) {
    ds.Open("SELECT * FROM lens");
    ds.SetIndexFieldNames("id");
  }
  static void editrow(SqlDataSet& ds, const std::string& id, const std::string& name,
                      const std::string& qty) {
    EXPECT_TRUE(ds.Locate("id", {id}, false, false)) << "row " << id;
    ds.Edit();
    ds.SetText("name", name);
    ds.SetText("qty", qty);
    ds.Post();
  }
  static void appendrow(SqlDataSet& ds, const std::string& id, const std::string& name,
                        const std::string& qty) {
    ds.Append();
    ds.SetText("id", id);
    ds.SetText("name", name);
    ds.SetText("qty", qty);
    ds.Post();
  }
  int markers() { return std::stoi(conn.Query("SELECT COUNT(*) FROM jarapplymarks").Text(0, 0)); }
  // Sends the end as the case has it; false when the session was lost with it.
  bool sendend(const EndCase& k) {
    switch (k.way) {
      case Way::Plain:
        caller.Execute(k.ending);
        return true;
      case Way::Batch:
        caller.ExecuteBatch(k.ending);
        return true;
      case Way::CutAfter:
      case Way::CutBefore:
        proxy->Arm(k.way == Way::CutAfter ? CutProxy::Cut::AfterCommit : CutProxy::Cut::BeforeCommit,
                   k.ending);
        break;
      case Way::Killed:
        break;
    }
    std::thread killer;
    std::string killfailure;
    if (k.way == Way::Killed) {
      const unsigned long id = caller.ThreadId();
      killer = std::thread([id, &killfailure] {
        try {
          // The server's root account sees and ends the session of any account.
          platform::SqlConnectParams p = sqltest::serverparams();
          p.User = "root";
          p.Password.clear();
          SqlConnection k;
          k.Connect(p);
          // Until the procedure sleeps after its end (bounded).
          bool sleeping = false;
          for (int i = 0; i < 500 && !sleeping; ++i) {
            sleeping = k.Query("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                               std::to_string(id) + " AND STATE = 'User sleep'")
                           .Text(0, 0) != "0";
            if (!sleeping) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          if (!sleeping) killfailure = "the procedure was not seen sleeping";
          k.Execute("KILL CONNECTION " + std::to_string(id));
        } catch (const std::exception& e) {
          killfailure = e.what();
        }
      });
    }
    try {
      caller.Execute(k.ending);
      ADD_FAILURE() << "the session was not lost";
    } catch (const SqlError& e) {
      EXPECT_TRUE(e.Outcome() == SqlOutcome::Lost || e.Outcome() == SqlOutcome::NotRun || e.Outcome() == SqlOutcome::TransactionGone) << e.what();
    }
    if (killer.joinable()) killer.join();
    EXPECT_EQ(killfailure, "");
    if (k.way != Way::Killed) {
      EXPECT_TRUE(proxy->Cutdone());
    }
    return false;
  }

  // One unit that changes row 1 (written into it as it is made) and posts a new row 2 it never
  // writes, ended as the case says; then the data set at its next use against the server.
  // How many applies of the data set's own (each marked) it made afterwards.
  int runend(const EndCase& k) {
    SCOPED_TRACE(k.name);
    setrows("(1, 'a', 1)");
    const std::vector<std::string> before = {"1|a|1"};
    const bool commits = k.expected == End::Committed;
    SqlDataSet ds(&caller);
    open(ds);
    caller.Execute("START TRANSACTION");
    const std::shared_ptr<platform::SqlTransactionTicket> serial = caller.Transaction();
    editrow(ds, "1", "b", "2");
    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    appendrow(ds, "2", "n", "5");
    EXPECT_EQ(ds.ChangeCount(), 1);
    if (!k.before.empty()) caller.Execute(k.before);
    // Known when answered, alone or in a batch: named by its words or by those of what it runs as
    // the library read them (an EXECUTE IMMEDIATE's text, a prepared end, a SET STATEMENT's
    // statement), or inside a procedure as the server's counts of ends around it say.
    bool named = k.way == Way::Plain || k.way == Way::Batch;
    if (sendend(k)) {
      // The answer shows the end (a chained end opens the next transaction at once).
      EXPECT_NE(caller.TransactionSerial(), serial->Serial()) << "the end was not seen";
      // An end inside a procedure is told where it changes what the program asks: its COMMIT
      // after a commit there answers ok (committing what the server holds since, a chained
      // transaction's nothing); after a rollback there the unit is one the server undid, and
      // the COMMIT fails, saying so, and ends it.
      const bool procedure = k.ending.rfind("CALL", 0) == 0;
      EXPECT_EQ(caller.TransactionEndedUnseen(), procedure && commits);
      EXPECT_EQ(caller.TransactionUndone(), procedure && !commits);
      if (procedure) {
        try {
          caller.Execute("COMMIT");
          EXPECT_TRUE(commits) << "the COMMIT of a unit a procedure rolled back answered ok";
        } catch (const SqlError& e) {
          EXPECT_FALSE(commits) << e.what();
          EXPECT_NE(std::string(e.what()).find("rolled back inside"), std::string::npos) << e.what();
          EXPECT_EQ(e.Outcome(), SqlOutcome::TransactionGone) << e.what();
        }
        EXPECT_FALSE(caller.TransactionLost());
      }
    } else {
      named = false;
      EXPECT_FALSE(caller.Connected());
      // A statement that may end the transaction was in flight: the caller's ROLLBACK ends it,
      // without a session, and is answered that its end is not known.
      if (caller.TransactionLost()) {
        try {
          caller.Execute("ROLLBACK");
          ADD_FAILURE() << "a ROLLBACK of a unit whose end is not known answered ok";
        } catch (const SqlError& e) {
          EXPECT_EQ(e.Outcome(), SqlOutcome::Lost) << e.what();
        }
      }
      EXPECT_FALSE(caller.TransactionLost());
      // Without a session the rows cannot be read again: nothing moves, nothing is written.
      EXPECT_THROW((void)ds.ApplyUpdates(-1), SqlError);
      EXPECT_EQ(serverrows(), commits ? std::vector<std::string>{"1|b|2"} : before);
      reconnect();
    }
    EXPECT_EQ(outcome(serial), named ? endname(k.expected) : std::string("Unknown"));
    // The change posted after the write took no part in the unit: whatever its end, it leaves
    // the data set only by being written (or cancelled). The rows stay as the data set read and
    // wrote them after a COMMIT, and after any other end are read again as the server holds them.
    int own = caller.InTransaction() ? 0 : 1;
    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    // A chained end opened the next transaction: what the apply wrote there is committed.
    if (caller.InTransaction()) caller.Execute("COMMIT");
    EXPECT_EQ(ds.ChangeCount(), 0);
    std::vector<std::string> expected = commits ? std::vector<std::string>{"1|b|2"} : before;
    expected.push_back("2|n|5");
    EXPECT_EQ(serverrows(), expected);
    EXPECT_EQ(heldrows(ds), (std::vector<std::string>{commits ? "1|b|2" : "1|a|1", "2|n|5"}));
    // A change of the row written into the unit reaches the server where it holds the row as the
    // data set shows it, read again after an end that is not a COMMIT known: stored whichever way
    // the unit ended, as nobody else changed the row; after a rollback of the whole unit at once
    // (the unit can be entered again).
    editrow(ds, "1", "c", "3");
    if (!caller.InTransaction()) ++own;
    std::vector<std::string> errors;
    ds.OnReconcileError = [&](SqlDataSet&, platform::SqlUpdateError& e) {
      errors.push_back(e.Message);
      return platform::SqlReconcileAction::Cancel;
    };
    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    if (caller.InTransaction()) caller.Execute("COMMIT");
    EXPECT_EQ(errors, std::vector<std::string>{});
    expected[0] = "1|c|3";
    EXPECT_EQ(serverrows(), expected);
    if (!k.after.empty()) caller.Execute(k.after);
    EXPECT_FALSE(caller.InTransaction());
    EXPECT_FALSE(caller.TransactionLost());
    return own;
  }

  std::unique_ptr<CutProxy> proxy;
  SqlConnection caller;
  std::vector<std::string> callerlog;
  bool safeupdates_ = false;
};

// Every end of a unit in which a data set wrote a row and posted another leaves the data set
// as the server holds the rows at its next use: kept after a commit its words name (or the
// words of what it runs: EXECUTE IMMEDIATE 'COMMIT', a prepared COMMIT) or that the server's
// counts of ends show inside a procedure, read again after any other end; the posted row, which
// took no part in the unit, is written by the next apply whatever the end. An end whose answer is lost, or whose session went while an ending CALL
// ran, moves nothing while there is no session. The same on accounts that may only read and write rows, in safe-updates
// mode, and on accounts without DELETE. No marker is written for the program's unit.
TEST_F(TransactionEndsTest, EveryEndOfAUnitLeavesTheDataSetAsTheServerHasIt) {
  std::vector<EndCase> cases = answeredends();
  for (EndCase& k : lostends()) cases.push_back(std::move(k));
  const std::string db = "`" + dbname + "`";
  struct Variant {
    std::string name;
    std::vector<std::string> grants;  // none: the test's own account
    bool safeupdates = false;
  };
  const std::vector<Variant> variants = {
      {"an account with every right", {}},
      {"a lab account", {std::string(LabRights) + " ON " + db + ".*"}},
      {"a lab account in safe-updates mode", {std::string(LabRights) + " ON " + db + ".*"}, true},
      {"an account without DELETE", {"SELECT, INSERT, UPDATE, EXECUTE ON " + db + ".*"}},
  };
  int n = 0;
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    std::unique_ptr<Account> account;
    if (!v.grants.empty()) account = std::make_unique<Account>("lab" + std::to_string(++n) + dbname, v.grants);
    connectcaller(account.get(), v.safeupdates);
    conn.Execute("DELETE FROM jarapplymarks");
    int own = 0;
    for (const EndCase& k : cases) own += runend(k);
    // The data set's own applies are marked once each; the program's units only by their own
    // markers (before a statement whose work is not seen), told apart by their first letter.
    EXPECT_EQ(std::stoi(conn.Query("SELECT COUNT(*) FROM jarapplymarks WHERE Token NOT LIKE 'u%'").Text(0, 0)), own);
    caller.Close();
    callerlog.clear();
  }
}

// A row deleted and its key entered again in one unit: whichever way the unit ends (one the
// answers do not name included), the data set holds one row per key as the server holds it (as
// it wrote them where the unit committed, as they were where it rolled back), and an edit of that
// row is written.
TEST_F(TransactionEndsTest, AKeyDeletedAndEnteredAgainIsHeldOnce) {
  connectcaller(nullptr);
  struct Mode {
    std::string name;
    bool each;  // each change applied as it is made, else both together
  };
  const std::vector<Mode> modes = {{"each change applied", true}, {"both applied together", false}};
  struct Ending {
    std::string statement;
    bool commits;
  };
  const std::vector<Ending> endings = {
      {"CALL labcommit()", true}, {"CALL labrollback()", false}, {"COMMIT", true}, {"ROLLBACK", false}};
  for (const Mode& m : modes) {
    for (const Ending& end : endings) {
      SCOPED_TRACE(m.name + ", " + end.statement);
      setrows("(1, 'a', 1), (2, 'b', 2)");
      SqlDataSet ds(&caller);
      open(ds);
      caller.Execute("START TRANSACTION");
      ASSERT_TRUE(ds.Locate("id", {"2"}, false, false));
      ds.Delete();
      if (m.each) {
        EXPECT_EQ(ds.ApplyUpdates(-1), 0);
      }
      appendrow(ds, "2", "again", "7");
      EXPECT_EQ(ds.ApplyUpdates(-1), 0);
      caller.Execute(end.statement);
      // The procedure ended the unit: the program's COMMIT answers ok where it committed there,
      // and fails (ending the unit) where it rolled back there.
      if (end.statement.rfind("CALL", 0) == 0) {
        if (end.commits) {
          EXPECT_NO_THROW(caller.Execute("COMMIT"));
        } else {
          EXPECT_THROW(caller.Execute("COMMIT"), SqlError);
        }
      }
      EXPECT_EQ(ds.ApplyUpdates(-1), 0);
      EXPECT_EQ(ds.ChangeCount(), 0);
      const std::vector<std::string> expected =
          end.commits ? std::vector<std::string>{"1|a|1", "2|again|7"}
                      : std::vector<std::string>{"1|a|1", "2|b|2"};
      EXPECT_EQ(serverrows(), expected);
      EXPECT_EQ(heldrows(ds), expected);
      editrow(ds, "2", "edited", "9");
      EXPECT_EQ(ds.ApplyUpdates(-1), 0);
      EXPECT_EQ(serverrows(), (std::vector<std::string>{"1|a|1", "2|edited|9"}));
    }
  }
}

// Markers older than seven days leave as a session makes the markers' table ready, read without
// a lock and removed by their keys: another workstation whose transaction is open on a fresh
// marker (the only row past the old ones, where a removal by age would wait for its lock) makes
// nobody wait, and its marker stays. A lab account that may delete rows removes them; one that
// may not keeps them, and the library's own applies go on marking.
TEST_F(TransactionEndsTest, OldMarkersAreRemovedWithoutWaitingForAnotherWorkstation) {
  const std::string db = "`" + dbname + "`";
  const struct {
    const char* name;
    std::vector<std::string> grants;
    bool removes;
  } accounts[] = {
      {"a lab account", {std::string(LabRights) + " ON " + db + ".*"}, true},
      {"an account without DELETE on the markers",
       {"SELECT, INSERT, UPDATE, EXECUTE ON " + db + ".*"}, false},
  };
  int n = 0;
  for (const auto& a : accounts) {
    SCOPED_TRACE(a.name);
    conn.Execute("DELETE FROM jarapplymarks");
    for (int i = 0; i < 5; ++i)
      conn.Execute("INSERT INTO jarapplymarks VALUES ('old" + std::to_string(i) +
                   "', NOW() - INTERVAL 8 DAY)");
    // Another workstation's open transaction holds a fresh marker.
    SqlConnection other;
    other.Connect(otherparams(nullptr, true));
    other.Execute("START TRANSACTION");
    other.Execute("INSERT INTO jarapplymarks VALUES ('fresh', NOW())");
    Account account("lab" + std::to_string(++n) + dbname, a.grants);
    connectcaller(&account);
    caller.Execute("SET SESSION innodb_lock_wait_timeout = 2");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(caller.PrepareMarkers());
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(waited, 1.5) << "the removal waited for the other workstation";
    other.Execute("COMMIT");
    EXPECT_EQ(markers(), a.removes ? 1 : 6);
    EXPECT_EQ(conn.Query("SELECT COUNT(*) FROM jarapplymarks WHERE Token = 'fresh'").Text(0, 0), "1");
    // An apply of the data set's own marks its transaction either way.
    setrows("(1, 'a', 1)");
    SqlDataSet ds(&caller);
    open(ds);
    editrow(ds, "1", "b", "2");
    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    EXPECT_EQ(serverrows(), std::vector<std::string>{"1|b|2"});
    EXPECT_EQ(markers(), a.removes ? 2 : 7);
    for (const std::string& line : callerlog) {
      EXPECT_EQ(line.find("cannot be marked"), std::string::npos) << line;
    }
    caller.Close();
    callerlog.clear();
  }
}

// What the end of a unit costs a data set that read its rows and wrote a change inside it: no
// request after a COMMIT, the rows staying as the data set wrote them; after a rollback, or a
// procedure whose body this account does not read (it may have undone to a savepoint), one
// request, at the data set's next use, that reads the row it wrote again as the server holds it.
TEST_F(TransactionEndsTest, AnEndOfAUnitCostsTheDataSetOneReadWhereItDidNotCommit) {
  setrows("(1, 'a', 0)");
  connectcaller(nullptr);
  SqlDataSet ds(&caller);
  int round = 0;
  int stored = 0;
  for (const char* end : {"COMMIT", "ROLLBACK", "CALL labcommit()", "CALL labrollback()"}) {
    SCOPED_TRACE(end);
    ++round;
    caller.Execute("START TRANSACTION");
    open(ds);
    editrow(ds, "1", "a", std::to_string(round));
    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    caller.Execute(end);
    // The procedure ended the unit: the program's COMMIT fails (and ends it) where it rolled
    // back there, and answers ok where it committed there.
    if (std::string(end).rfind("CALL", 0) == 0) {
      if (std::string(end) == "CALL labrollback()") {
        EXPECT_THROW(caller.Execute("COMMIT"), SqlError);
      } else {
        EXPECT_NO_THROW(caller.Execute("COMMIT"));
      }
    }
    const bool commits = std::string(end).find("commit") != std::string::npos || std::string(end) == "COMMIT";
    if (commits) stored = round;
    const platform::SqlTraffic before = caller.Traffic();
    EXPECT_EQ(heldrows(ds), std::vector<std::string>{"1|a|" + std::to_string(stored)});
    const bool called = std::string(end).rfind("CALL", 0) == 0;
    EXPECT_EQ(caller.Traffic().RoundTrips - before.RoundTrips, commits && !called ? 0u : 1u);
  }
}

// An end the program asks for through what it runs (EXECUTE IMMEDIATE, SET STATEMENT ... FOR, an
// SQL prepared end), met by the loss of its session (its request or its answer cut, the session
// ended before it went out): the unit is over, as after a COMMIT or ROLLBACK that met the same,
// and the program's next unit runs without a ROLLBACK of its own first. A statement that may
// leave a transaction open (a CALL, whatever its body says and whoever may read it: one whose
// body ends with a COMMIT or ROLLBACK, one that only writes, one that commits on a condition;
// a chained end) leaves it lost, refused until the program ends it, so nothing the
// program sends for that unit runs outside it. On the full account and a lab account, in
// autocommit and with it off.
TEST_F(TransactionEndsTest, AnEndAskedThroughWhatItRunsEndsTheUnitWhenItsSessionGoes) {
  enum class Loss { RequestCut, AnswerCut, EndedBefore };
  const struct Ending {
    const char* ending;
    bool ends;        // the program's unit is over with it, whatever the account
    bool commits;     // run through, it commits
    bool cutonly;     // met only by a cut (a prepared statement goes with its session; a chained
                      // end sent after a loss ends that state as its words say)
  } endings[] = {
      {"COMMIT", true, true, false},
      {"ROLLBACK", true, false, false},
      {"CALL labdone()", false, true, false},  // the full account may read its body
      {"CALL labundone()", false, false, false},
      {"EXECUTE IMMEDIATE 'COMMIT'", true, true, false},
      {"EXECUTE IMMEDIATE 'ROLLBACK'", true, false, false},
      {"SET STATEMENT max_statement_time=100 FOR COMMIT", true, true, false},
      {"EXECUTE labend", true, true, true},
      {"CALL labcommit()", false, true, false},  // another account's: its body is not shown
      {"CALL labtouch()", false, false, false},
      {"CALL labmaybe(1)", false, true, false},
      {"COMMIT AND CHAIN", false, true, true},
      {"EXECUTE IMMEDIATE 'ROLLBACK AND CHAIN'", false, false, true},
  };
  const struct {
    const char* name;
    Loss loss;
  } losses[] = {{"its request cut", Loss::RequestCut},
                {"its answer cut", Loss::AnswerCut},
                {"the session ended before it", Loss::EndedBefore}};
  const Account lab("labend" + dbname, {std::string(LabRights) + " ON `" + dbname + "`.*"});
  platform::SqlConnectParams root = sqltest::serverparams();
  root.User = "root";
  root.Password.clear();
  SqlConnection killer;
  killer.Connect(root);
  // The full account's own procedures: the lab account may not read their bodies.
  SqlConnection definer;
  definer.Connect(otherparams(nullptr, true));
  testsupport::runcompound(definer, "CREATE PROCEDURE labdone() BEGIN DO 0; COMMIT; END");
  testsupport::runcompound(definer, "CREATE PROCEDURE labundone() BEGIN UPDATE lens SET name = 'u' WHERE id = 1; ROLLBACK; END");
  testsupport::runcompound(definer, "CREATE PROCEDURE labtouch() UPDATE lens SET name = 't' WHERE id = 1");
  testsupport::runcompound(definer, "CREATE PROCEDURE labmaybe(IN x INT) BEGIN IF x THEN COMMIT; END IF; END");
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
    for (const bool autocommit : {true, false}) {
      SCOPED_TRACE(std::string(account ? "a lab account" : "the full account") +
                   (autocommit ? ", autocommit" : ", autocommit off"));
      connectcaller(account);
      caller.SetRestoreLostSession(true);
      auto begin = [&] {
        if (autocommit) caller.Execute("START TRANSACTION");
        else caller.Execute("SET autocommit = 0");
        caller.Execute("UPDATE lens SET qty = qty + 1 WHERE id = 1");
      };
      for (const Ending& e : endings) {
        for (const auto& l : losses) {
          if (e.cutonly && l.loss == Loss::EndedBefore) continue;
          SCOPED_TRACE(std::string(e.ending) + ", " + l.name);
          // A CALL is no end, whatever its body says and whoever may read it.
          const bool ends = e.ends;
          setrows("(1, 'a', 1)");
          begin();
          const std::shared_ptr<platform::SqlTransactionTicket> ticket = caller.Transaction();
          const bool prepared = std::string(e.ending) == "EXECUTE labend";
          if (prepared) caller.Execute("PREPARE labend FROM 'COMMIT'");
          if (l.loss == Loss::EndedBefore) {
            testsupport::endsession(killer, caller.ThreadId(), *proxy);
          } else {
            proxy->Arm(l.loss == Loss::AnswerCut ? CutProxy::Cut::AfterCommit : CutProxy::Cut::BeforeCommit,
                       e.ending);
          }
          try {
            caller.Execute(e.ending);
          } catch (const SqlError&) {
            // Refused or lost: what counts is the state it leaves.
          }
          proxy->Arm(CutProxy::Cut::None);
          const bool committed = e.commits && l.loss == Loss::AnswerCut;
          EXPECT_EQ(serverrows(), (std::vector<std::string>{committed ? "1|a|2" : "1|a|1"}));
          EXPECT_EQ(caller.TransactionLost(), !ends);
          if (!ends) {
            try {
              caller.Execute("UPDATE lens SET name = 'x' WHERE id = 1");
              ADD_FAILURE() << "a statement ran after the transaction was lost";
            } catch (const SqlError& x) {
              // Rolled back where nothing that could end it was in flight (also a CALL of a body
              // the account read whole that can end nothing); else its end is not known (the
              // CALL or the chained end may have committed it).
              const bool inert = l.loss == Loss::EndedBefore || (!account && std::string(e.ending) == "CALL labtouch()");
              EXPECT_EQ(x.Outcome(), inert ? SqlOutcome::TransactionGone : SqlOutcome::Lost) << x.what();
            }
            testsupport::endunit(caller);
          }
          EXPECT_NE(outcome(ticket), "none") << "the unit's end was not counted";
          // What the lost session held (the prepared end) is named to the program once.
          if (prepared) {
            EXPECT_THROW(caller.Execute("DO 0"), SqlError);
          }
          // The next unit, as the program sends it.
          begin();
          caller.Execute("UPDATE lens SET name = 'next' WHERE id = 1");
          caller.Execute("COMMIT");
          EXPECT_EQ(serverrows(), (std::vector<std::string>{committed ? "1|next|3" : "1|next|2"}));
          if (::testing::Test::HasFailure()) return;
        }
      }
      if (!autocommit) caller.Execute("SET autocommit = 1");
      caller.Close();
      callerlog.clear();
    }
  }
}

}  // namespace transactionends
