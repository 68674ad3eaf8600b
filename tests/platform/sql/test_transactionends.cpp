// How a caller's transaction ended, as the connection reads it from the transaction's marker
// row, and what a data set that holds changes with their transaction does with it, on the real
// server: every spelling of an end (words, a procedure, EXECUTE IMMEDIATE, a prepared end, SET
// STATEMENT ... FOR, a batch, an answer cut by the relay, a session lost or killed while an
// ending CALL ran), on a full account and on accounts that may only read and write rows. A
// change held back from before a transaction outlives that transaction's rollback; a key
// deleted and entered again is held once; markers do not pile up; a rollback to a savepoint
// keeps the marker; and the marker costs one write and one read.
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
#include "tests/support/rawsql.h"

// A namespace of its own: the folder's sources are built as one unit.
namespace transactionends {

using platform::SqlConnection;
using platform::SqlDataSet;
using platform::SqlError;
using sqltest::CutProxy;
using End = platform::SqlConnection::TransactionEnd;

// The rights a lab's account often has on the lab database, and no more.
constexpr const char* LabRights = "SELECT, INSERT, UPDATE, DELETE, EXECUTE";

// An account of the test's own with the rights given (each "<rights> ON <what>"), made and
// dropped through the server's root account.
class Account {
 public:
  Account(const std::string& name, const std::vector<std::string>& grants)
      : name(name), password("pw" + name) {
    platform::SqlConnectParams p = sqltest::serverparams();
    p.User = "root";
    p.Password.clear();
    admin_.Connect(p);
    admin_.Execute("CREATE USER '" + name + "'@'%' IDENTIFIED BY '" + password + "'");
    for (const std::string& g : grants) admin_.Execute("GRANT " + g + " TO '" + name + "'@'%'");
  }
  ~Account() {
    try {
      admin_.Execute("DROP USER '" + name + "'@'%'");
    } catch (const std::exception& e) {
      ADD_FAILURE() << "dropping the account " << name << ": " << e.what();
    }
  }
  Account(const Account&) = delete;
  Account& operator=(const Account&) = delete;

  const std::string name;
  const std::string password;

 private:
  SqlConnection admin_;
};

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
  End expected;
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
    conn.Execute("CREATE TABLE notes (n INT) ENGINE=InnoDB");
    conn.Execute("CREATE PROCEDURE labcommit() COMMIT");
    conn.Execute("CREATE PROCEDURE labrollback() ROLLBACK");
    conn.Execute("CREATE PROCEDURE labcommitchain() COMMIT AND CHAIN");
    conn.Execute("CREATE PROCEDURE labrollbackchain() ROLLBACK AND CHAIN");
    conn.Execute("CREATE PROCEDURE labtosavepoint() ROLLBACK TO SAVEPOINT mine");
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

  // The parameters of an account (the test's own without one), straight to the server.
  platform::SqlConnectParams accountparams(const Account* account) {
    platform::SqlConnectParams p = otherparams(true);
    if (account) {
      p.User = account->name;
      p.Password = account->password;
    }
    return p;
  }
  // The caller's connection through the relay; safeupdates: in safe-updates mode.
  void connectcaller(const Account* account, bool safeupdates = false) {
    platform::SqlConnectParams p = accountparams(account);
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
  void open(SqlDataSet& ds, bool follows = true) {
    ds.PendingFollowsTransaction = follows;
    ds.Open("SELECT * FROM lens");
    ds.SetIndexFieldNames("id");
  }
  static void editrow(SqlDataSet& ds, const std::string& id, const std::string& name,
                      const std::string& qty) {
    ASSERT_TRUE(ds.Locate("id", {id}, false, false)) << "row " << id;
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
      EXPECT_TRUE(e.LostConnection()) << e.what();
    }
    if (killer.joinable()) killer.join();
    EXPECT_EQ(killfailure, "");
    if (k.way != Way::Killed) {
      EXPECT_TRUE(proxy->Cutdone());
    }
    return false;
  }

  // One marked transaction that changes row 1 and adds row 2, ended as the case says; then the
  // outcome, and the data set's next apply, checked against the server. applied: the edit of
  // row 1 is applied inside the transaction, only row 2 is held back.
  void runend(const EndCase& k, bool applied) {
    SCOPED_TRACE(k.name + (applied ? " (one change applied inside)" : " (changes held back)"));
    setrows("(1, 'a', 1)");
    const std::vector<std::string> before = {"1|a|1"}, kept = {"1|b|2", "2|n|5"};
    const bool commits = k.expected == End::Committed;
    SqlDataSet ds(&caller);
    open(ds);
    caller.Execute("START TRANSACTION");
    const std::shared_ptr<platform::SqlTransactionTicket> serial = caller.Transaction();
    editrow(ds, "1", "b", "2");
    if (applied) {
      EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    }
    appendrow(ds, "2", "n", "5");
    const int held = applied ? 1 : 2;
    ASSERT_EQ(ds.ChangeCount(), held);
    if (!k.before.empty()) caller.Execute(k.before);
    if (sendend(k)) {
      // The answer shows the end (a chained end opens the next transaction at once).
      EXPECT_NE(caller.TransactionSerial(), serial->Serial()) << "the end was not seen";
    } else {
      EXPECT_FALSE(caller.Connected());
      // A statement that may end the transaction was in flight: the caller's ROLLBACK ends it
      // and answers ok, without a session.
      const bool wasacall = k.ending.rfind("COMMIT", 0) != 0;
      EXPECT_EQ(caller.TransactionLost(), wasacall);
      if (caller.TransactionLost()) {
        EXPECT_NO_THROW(caller.Execute("ROLLBACK"));
      }
      EXPECT_FALSE(caller.TransactionLost());
      // Without a session the marker cannot be read: not known, and still to be read.
      EXPECT_EQ(outcome(serial), "Unknown");
      EXPECT_TRUE(caller.MarkPending(*serial));
      EXPECT_THROW((void)ds.ApplyUpdates(-1), SqlError);
      EXPECT_EQ(ds.ChangeCount(), held);
      EXPECT_EQ(serverrows(), applied && commits ? std::vector<std::string>{"1|b|2"} : before);
      reconnect();
    }
    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    // A chained end opened the next transaction: what the apply wrote there is committed.
    if (caller.InTransaction()) caller.Execute("COMMIT");
    EXPECT_EQ(outcome(serial), endname(k.expected));
    EXPECT_FALSE(caller.MarkPending(*serial));
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(serverrows(), commits ? kept : before);
    EXPECT_EQ(heldrows(ds), serverrows());
    if (!k.after.empty()) caller.Execute(k.after);
    EXPECT_FALSE(caller.InTransaction());
    EXPECT_FALSE(caller.TransactionLost());
  }

  std::unique_ptr<CutProxy> proxy;
  SqlConnection caller;
  std::vector<std::string> callerlog;
  bool safeupdates_ = false;
};

// Every end of a transaction in which a data set holds changes back (alone, or after a change
// it applied inside the transaction) is seen and reads as the server has it, and the held
// changes follow it: written by the next apply when it committed, taken back with what was
// applied when it rolled back. An end whose answer is lost, or whose session went while an ending CALL
// ran, is not known while there is no session (never a rollback on a guess) and is read once
// the session is back. The same on accounts that may only read and write rows, in safe-updates
// mode and on an account that may not delete rows of the table it writes.
TEST_F(TransactionEndsTest, EveryEndOfAMarkedTransactionIsReadAndTheHeldChangesFollowIt) {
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
      {"an account without DELETE on the written table",
       {"SELECT, INSERT, UPDATE, EXECUTE ON " + db + ".*", "DELETE ON " + db + ".`jarapplymarks`"}},
      {"an account without DELETE", {"SELECT, INSERT, UPDATE, EXECUTE ON " + db + ".*"}},
  };
  int n = 0;
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    std::unique_ptr<Account> account;
    if (!v.grants.empty()) account = std::make_unique<Account>("lab" + std::to_string(++n) + dbname, v.grants);
    connectcaller(account.get(), v.safeupdates);
    for (const EndCase& k : cases)
      for (const bool applied : {false, true}) runend(k, applied);
    for (const std::string& line : callerlog)
      EXPECT_EQ(line.find("cannot be marked"), std::string::npos) << line;
    caller.Close();
    callerlog.clear();
  }
}

// A change held back from autocommit or from an earlier committed transaction stays held as it
// was when a later transaction that edited it, wrote it or deleted it rolls back (in words or
// inside a procedure): the next apply writes it with its values from before. When the later
// transaction commits, its values stay.
TEST_F(TransactionEndsTest, AChangeHeldBeforeATransactionOutlivesItsRollback) {
  connectcaller(nullptr);
  struct Earlier {
    std::string name, start, end;  // no start: autocommit
  };
  const std::vector<Earlier> earlier = {
      {"held in autocommit", "", ""},
      {"held in a committed transaction", "START TRANSACTION", "COMMIT"},
      {"held in a transaction committed in a procedure", "START TRANSACTION", "CALL labcommit()"},
  };
  enum class Later { Edited, EditedAndApplied, Deleted };
  const std::vector<std::pair<std::string, Later>> later = {
      {"edited", Later::Edited},
      {"edited and applied", Later::EditedAndApplied},
      {"deleted", Later::Deleted},
  };
  struct Ending {
    std::string statement;
    bool commits;
  };
  const std::vector<Ending> endings = {
      {"ROLLBACK", false}, {"CALL labrollback()", false}, {"COMMIT", true}, {"CALL labcommit()", true}};
  for (const Earlier& e : earlier) {
    for (const auto& [latername, l] : later) {
      for (const Ending& end : endings) {
        SCOPED_TRACE(e.name + ", then " + latername + ", then " + end.statement);
        conn.Execute("DELETE FROM lens");
        SqlDataSet ds(&caller);
        open(ds);
        if (!e.start.empty()) caller.Execute(e.start);
        appendrow(ds, "1", "a", "1");
        if (!e.end.empty()) caller.Execute(e.end);
        ASSERT_FALSE(caller.InTransaction());
        caller.Execute("START TRANSACTION");
        const std::shared_ptr<platform::SqlTransactionTicket> serial = caller.Transaction();
        if (l == Later::Deleted) {
          ASSERT_TRUE(ds.Locate("id", {"1"}, false, false));
          ds.Delete();
        } else {
          editrow(ds, "1", "b", "2");
        }
        appendrow(ds, "2", "c", "3");
        if (l == Later::EditedAndApplied) {
          EXPECT_EQ(ds.ApplyUpdates(-1), 0);
          EXPECT_EQ(ds.ChangeCount(), 0);
        }
        caller.Execute(end.statement);
        EXPECT_EQ(ds.ApplyUpdates(-1), 0);
        EXPECT_EQ(outcome(serial), end.commits ? "Committed" : "RolledBack");
        EXPECT_EQ(ds.ChangeCount(), 0);
        std::vector<std::string> expected = {"1|a|1"};
        if (end.commits)
          expected = l == Later::Deleted ? std::vector<std::string>{"2|c|3"}
                                         : std::vector<std::string>{"1|b|2", "2|c|3"};
        EXPECT_EQ(serverrows(), expected);
        EXPECT_EQ(heldrows(ds), serverrows());
      }
    }
  }
}

// A change held in a committed transaction waits for its data set's next use however many
// transactions the connection runs meanwhile (a store idle for a day, a stocktake at the same
// workstation): its end is still known then, and the change is written. The later
// transactions keep nothing, or each holds a change of another data set that its rollback
// takes back (so each keeps its own end, more of them than any fixed number of ends a
// connection might keep).
TEST_F(TransactionEndsTest, AHeldChangeOutlivesManyLaterTransactions) {
  // Straight to the server over its socket: the relay is not needed here, and many requests
  // go out.
  platform::SqlConnectParams p = sqltest::serverparams();
  p.Database = dbname;
  caller.Connect(p);
  struct Later {
    const char* name;
    int count;
    bool keeps;  // each later transaction holds a change of another data set
    std::vector<std::string> endings;
  };
  const Later laters[] = {
      {"transactions that keep nothing", 1500, false, {"COMMIT", "CALL labcommit()"}},
      {"transactions that each keep their end", 65600, true, {"CALL labcommit()"}}};
  for (const Later& l : laters) {
    for (const std::string& ending : l.endings) {
      SCOPED_TRACE(std::string(l.name) + ", " + ending);
      setrows("(1, 'a', 1), (9, 'other', 0)");
      SqlDataSet ds(&caller), other(&caller);
      open(ds);
      open(other);
      caller.Execute("START TRANSACTION");
      editrow(ds, "1", "b", "2");
      caller.Execute(ending);
      // Other work of the program on the same connection, each in a transaction of its own.
      for (int i = 0; i < l.count; ++i) {
        caller.Execute("START TRANSACTION");
        if (l.keeps) editrow(other, "9", "other", std::to_string(i + 1));
        caller.Execute(l.keeps ? "ROLLBACK" : "COMMIT");
      }
      EXPECT_EQ(ds.ApplyUpdates(-1), 0);
      EXPECT_EQ(ds.ChangeCount(), 0);
      EXPECT_EQ(other.ApplyUpdates(-1), 0);
      EXPECT_EQ(other.ChangeCount(), 0);
      EXPECT_EQ(serverrows(), (std::vector<std::string>{"1|b|2", "9|other|0"}));
    }
  }
}

// A row deleted and its key entered again in one transaction: whichever way the transaction
// ends (one the answers do not name included), the data set holds exactly the rows the server
// holds, one per key, and an edit of that row is then written.
TEST_F(TransactionEndsTest, AKeyDeletedAndEnteredAgainIsHeldOnce) {
  connectcaller(nullptr);
  enum class Apply { EachChange, BothTogether, Held };
  struct Mode {
    std::string name;
    Apply apply;
    bool follows;  // PendingFollowsTransaction
  };
  const std::vector<Mode> modes = {
      {"each change applied", Apply::EachChange, true},
      {"both applied together", Apply::BothTogether, true},
      {"both held back", Apply::Held, true},
      {"each change applied, changes not held with the transaction", Apply::EachChange, false},
      {"both applied together, changes not held with the transaction", Apply::BothTogether, false},
  };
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
      open(ds, m.follows);
      caller.Execute("START TRANSACTION");
      ASSERT_TRUE(ds.Locate("id", {"2"}, false, false));
      ds.Delete();
      if (m.apply == Apply::EachChange) {
        EXPECT_EQ(ds.ApplyUpdates(-1), 0);
      }
      appendrow(ds, "2", "again", "7");
      if (m.apply != Apply::Held) {
        EXPECT_EQ(ds.ApplyUpdates(-1), 0);
      }
      caller.Execute(end.statement);
      EXPECT_EQ(ds.ApplyUpdates(-1), 0);
      EXPECT_EQ(ds.ChangeCount(), 0);
      const std::vector<std::string> expected =
          end.commits ? std::vector<std::string>{"1|a|1", "2|again|7"}
                      : std::vector<std::string>{"1|a|1", "2|b|2"};
      EXPECT_EQ(serverrows(), expected);
      EXPECT_EQ(heldrows(ds), serverrows());
      // The row held for the key is the server's: an edit of it reaches it.
      editrow(ds, "2", "edited", "9");
      EXPECT_EQ(ds.ApplyUpdates(-1), 0);
      EXPECT_EQ(serverrows(), (std::vector<std::string>{"1|a|1", "2|edited|9"}));
      EXPECT_EQ(heldrows(ds), serverrows());
    }
  }
}

// Many marked transactions one after the other on an account that may only read and write rows
// (no CREATE, no temporary tables), however each ended: after each end the data set holds the
// row as the last transaction that committed left it, and that is what is finally written. A
// marker row is written once per transaction and only read after its end; it stays until it is
// old (OldMarkersAreRemovedWithoutWaitingForAnotherWorkstation).
TEST_F(TransactionEndsTest, ManyMarkedTransactionsEachEndAsTheServerHasIt) {
  const std::vector<EndCase> all = answeredends();
  auto only = [&](const std::string& name) {
    std::vector<EndCase> out;
    for (const EndCase& k : all)
      if (k.name == name) out.push_back(k);
    return out;
  };
  struct Sequence {
    std::string name;
    std::vector<EndCase> ends;
    int rounds;  // times over the ends
  };
  const std::vector<Sequence> sequences = {
      {"every kind of end", all, 3},
      {"plain COMMITs", only("COMMIT"), 30},
      {"COMMITs in a procedure", only("COMMIT in a procedure"), 30},
      {"COMMIT AND CHAINs in a procedure", only("COMMIT AND CHAIN in a procedure"), 30},
      {"plain ROLLBACKs", only("ROLLBACK"), 30},
  };
  const std::string db = "`" + dbname + "`";
  Account lab("lab" + dbname, {std::string(LabRights) + " ON " + db + ".*"});
  for (const Sequence& s : sequences) {
    SCOPED_TRACE(s.name);
    conn.Execute("DELETE FROM jarapplymarks");
    setrows("(1, 'a', 0)");
    connectcaller(&lab);
    SqlDataSet ds(&caller);
    open(ds);
    int round = 0, committed = 0, marked = 0;
    for (int r = 0; r < s.rounds; ++r) {
      for (const EndCase& k : s.ends) {
        SCOPED_TRACE(k.name + " in round " + std::to_string(++round));
        caller.Execute("START TRANSACTION");
        // What an earlier committed transaction held back is written in this one.
        EXPECT_EQ(ds.ApplyUpdates(-1), 0);
        editrow(ds, "1", "a", std::to_string(round));
        if (!k.before.empty()) caller.Execute(k.before);
        if (k.way == Way::Batch)
          caller.ExecuteBatch(k.ending);
        else
          caller.Execute(k.ending);
        if (caller.InTransaction()) caller.Execute("COMMIT");
        if (!k.after.empty()) caller.Execute(k.after);
        (void)ds.SettleCallersTransaction();
        if (k.expected == End::Committed) committed = round;
        // The row as the last committed transaction left it (written or still held).
        EXPECT_EQ(heldrows(ds), std::vector<std::string>{"1|a|" + std::to_string(committed)});
        if (k.expected == End::Committed) ++marked;
        // One marker for each transaction that committed: no other is written, none is taken.
        EXPECT_EQ(markers(), marked);
      }
    }
    caller.Execute("START TRANSACTION");
    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    caller.Execute("COMMIT");
    EXPECT_EQ(serverrows(), std::vector<std::string>{"1|a|" + std::to_string(committed)});
    for (const std::string& line : callerlog) {
      EXPECT_EQ(line.find("cannot be marked"), std::string::npos) << line;
      EXPECT_EQ(line.find("cannot be read"), std::string::npos) << line;
    }
    caller.Close();
    callerlog.clear();
  }
}

// Markers older than seven days leave as a session makes the markers' table ready, read without
// a lock and removed by their keys: another workstation whose transaction is open on a fresh
// marker (the only row past the old ones, where a removal by age would wait for its lock) makes
// nobody wait, and its marker stays. A lab account that may delete rows removes them; one that
// may not keeps them and marks on.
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
    other.Connect(accountparams(nullptr));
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
    // Marking goes on either way.
    setrows("(1, 'a', 1)");
    SqlDataSet ds(&caller);
    open(ds);
    caller.Execute("START TRANSACTION");
    const std::shared_ptr<platform::SqlTransactionTicket> t = caller.Transaction();
    editrow(ds, "1", "b", "2");
    caller.Execute("CALL labcommit()");
    EXPECT_EQ(outcome(t), "Committed");
    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    EXPECT_EQ(serverrows(), std::vector<std::string>{"1|b|2"});
    for (const std::string& line : callerlog) {
      EXPECT_EQ(line.find("cannot be marked"), std::string::npos) << line;
    }
    caller.Close();
    callerlog.clear();
  }
}

// A rollback to a savepoint set before the transaction's first held change (the caller's own,
// or one set as a write unit sets it, with its first statement) keeps the marker, however the
// rollback is spelled or run: a COMMIT inside a procedure afterwards still reads as a commit,
// and the held change is written.
TEST_F(TransactionEndsTest, ARollbackToASavepointKeepsTheMarker) {
  struct Case {
    std::string name, set, back;
    bool batchset = false;
    std::string before = {}, after = {};
  };
  const std::vector<Case> cases = {
      {"the caller's savepoint", "SAVEPOINT mine", "ROLLBACK TO SAVEPOINT mine"},
      {"spelled otherwise", "SAVEPOINT mine", "rollback work to /* back */ mine"},
      {"a write unit's savepoint", "SAVEPOINT `jarlib$unit`; INSERT INTO notes VALUES (1)",
       "ROLLBACK TO SAVEPOINT `jarlib$unit`", true},
      {"in a batch", "SAVEPOINT mine", "ROLLBACK TO SAVEPOINT mine; DO 0"},
      {"inside a procedure", "SAVEPOINT mine", "CALL labtosavepoint()"},
      {"EXECUTE IMMEDIATE", "SAVEPOINT mine", "EXECUTE IMMEDIATE 'ROLLBACK TO SAVEPOINT mine'"},
      {"prepared", "SAVEPOINT mine", "EXECUTE labback", false,
       "PREPARE labback FROM 'ROLLBACK TO SAVEPOINT mine'", "DEALLOCATE PREPARE labback"},
  };
  const std::string db = "`" + dbname + "`";
  Account lab("lab" + dbname, {std::string(LabRights) + " ON " + db + ".*"});
  connectcaller(&lab);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    setrows("(1, 'a', 1)");
    SqlDataSet ds(&caller);
    open(ds);
    caller.Execute("START TRANSACTION");
    const std::shared_ptr<platform::SqlTransactionTicket> serial = caller.Transaction();
    if (!k.before.empty()) caller.Execute(k.before);
    if (k.batchset)
      caller.ExecuteBatch(k.set);
    else
      caller.Execute(k.set);
    editrow(ds, "1", "b", "2");  // the marker goes after the savepoint
    if (k.back.find("; ") != std::string::npos)
      caller.ExecuteBatch(k.back);
    else
      caller.Execute(k.back);
    ASSERT_TRUE(caller.InTransaction());
    EXPECT_EQ(serial->Serial(), caller.TransactionSerial());
    caller.Execute("CALL labcommit()");
    EXPECT_EQ(outcome(serial), "Committed");
    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    EXPECT_EQ(serverrows(), std::vector<std::string>{"1|b|2"});
    EXPECT_EQ(heldrows(ds), serverrows());
    if (!k.after.empty()) caller.Execute(k.after);
  }
}

// What knowing the end costs: a caller's transaction (START, one held change, CALL labcommit())
// settled by the data set asks the server twice more than the caller does: the marker's write
// and one read of it.
TEST_F(TransactionEndsTest, AnEndInsideAProcedureCostsTheMarkerAndOneRead) {
  setrows("(1, 'a', 0)");
  connectcaller(nullptr);
  SqlDataSet ds(&caller);
  open(ds);
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    const platform::SqlTraffic before = caller.Traffic();
    caller.Execute("START TRANSACTION");
    const std::shared_ptr<platform::SqlTransactionTicket> serial = caller.Transaction();
    editrow(ds, "1", "a", std::to_string(round));
    caller.Execute("CALL labcommit()");
    (void)ds.SettleCallersTransaction();
    EXPECT_EQ(outcome(serial), "Committed");
    const std::uint64_t trips = caller.Traffic().RoundTrips - before.RoundTrips;
    // The first round also reads what the data set needs once (the table's keys).
    if (round > 1) {
      // START, the marker, the CALL, what the CALL left on the session, the read
      EXPECT_LE(trips, 5u);
    }
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    EXPECT_EQ(serverrows(), std::vector<std::string>{"1|a|" + std::to_string(round)});
  }
}

}  // namespace transactionends
