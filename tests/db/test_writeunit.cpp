// The write unit under the faults a lab meets on a bad day, each made for real on the private
// server: a relay that cuts before or after a chosen request (a COMMIT answer lost among
// them), the server away for a moment after the cut, a row held by a second workstation, a
// deadlock forced from a second connection, an idle session killed. A unit is stored once,
// or fails with nothing stored and says so, or says that its outcome is not known; inside a
// caller's transaction it never reconnects, never rolls back the caller's writes (its own it
// takes back to its savepoint), and the caller's COMMIT is refused once the unit lost its
// session.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "db/mysqljartable.h"
#include "db/writeunit.h"
#include "platform/sqloutcome.h"
#include "tests/db/dbtest.h"
#include "tests/platform/sql/cutproxy.h"
#include "tests/support/lockcrossing.h"
#include "tests/support/privateserver.h"
#include "tests/support/rawsql.h"
#include "tests/support/endsession.h"
#include "tests/support/unitends.h"

using sqltest::CutProxy;

namespace {

class WriteUnitTest : public dbtest::DbTest {
 public:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    conn.Execute("CREATE TABLE units (id INT NOT NULL PRIMARY KEY, v INT NOT NULL,"
                 " name VARCHAR(20)) ENGINE=InnoDB");
    conn.Execute("INSERT INTO units VALUES (1, 0, 'one'), (2, 0, 'two')");
    conn.Execute("CREATE TABLE marks (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
                 " tag VARCHAR(20)) ENGINE=InnoDB");
    auto s = sqltest::serverstate();
    proxy = std::make_unique<CutProxy>(static_cast<unsigned>(std::stoul(s["port"])));
    db.reset();
    db = std::make_unique<tMysqlJardatabase>(dbname);
    db->configure(dbname, s["user"], s["password"], platform::SqlLoopbackHost,
                  static_cast<int>(proxy->Port()));
    db->open();
  }
  void TearDown() override {
    if (holder) holder.reset();
    tables.clear();
    db.reset();
    proxy.reset();
    dbtest::DbTest::TearDown();
  }

  platform::SqlConnection& c() { return *db->connectioninuse(); }

  // The unit of the cases: a counter stepped and a mark written, in one transaction.
  db::writeunit unitfor(const std::string& tag) {
    db::writeunit u;
    u.name = "units";
    u.attempts = 3;
    u.retrypausems = 0;
    u.reconnect = [this](std::string& why) {
      try {
        db->reconnect();
        return true;
      } catch (const std::exception& e) {
        why = e.what();
        return false;
      }
    };
    u.stored = [tag](platform::SqlConnection& s) -> std::optional<bool> {
      return s.Query("SELECT COUNT(*) FROM marks WHERE tag = '" + tag + "'").Text(0, 0) != "0";
    };
    u.body = [this, tag](db::writeattempt& a) {
      if (beforebody) beforebody(a);
      a.begin("UPDATE units SET v = v + 1 WHERE id = 1");
      if (middle) middle(a);
      a.conn.Execute("INSERT INTO marks (tag) VALUES ('" + tag + "')");
      a.commit();
    };
    return u;
  }

  int v(int id = 1) { return std::stoi(one("SELECT v FROM units WHERE id = " + std::to_string(id))); }
  int marks(const std::string& tag) { return count("marks", "tag = '" + tag + "'"); }

  // A second workstation: a session of its own (direct, not through the relay).
  platform::SqlConnection& second() {
    if (!holder) {
      holder = std::make_unique<platform::SqlConnection>();
      holder->Connect(sqltest::serverparams(true));
      holder->SelectDatabase(dbname);
    }
    return *holder;
  }
  // A deadlock with a second workstation that has done more: the server undoes the
  // transaction open on the unit's session.
  void deadlockcaller() {
    testsupport::LockCrossing x(second(), "INSERT INTO marks (tag) VALUES ('other')");
    x.holdfirst("UPDATE units SET name = 'b' WHERE id = 2");
    c().Execute("UPDATE units SET name = 'a' WHERE id = 1");
    x.wait("UPDATE units SET name = 'x' WHERE id = 1");
    EXPECT_THROW(c().Execute("UPDATE units SET name = 'c' WHERE id = 2"), platform::SqlError);
  }
  // The table's second row (id 2) read and open for an edit.
  static ::testing::AssertionResult editsecondrow(tmysqljartable& t) {
    if (!t.gotofirst() || !t.gotonext() || !t.readrecord())
      return ::testing::AssertionFailure() << "the second row cannot be read";
    if (t.getfield(0) != "2") return ::testing::AssertionFailure() << "the second row is id " << t.getfield(0);
    if (!t.setupdatemode(true)) return ::testing::AssertionFailure() << "the second row cannot be edited";
    return ::testing::AssertionSuccess();
  }
  void killunitsession() {
    const unsigned long id = c().ThreadId();
    ASSERT_NE(id, 0u);
    // The account of the unit's session (over TCP): an account ends its own sessions only. The
    // end reaches the unit's session once the relay it goes through has let it go too.
    platform::SqlConnection killer;
    killer.Connect(otherparams(true));
    testsupport::endsession(killer, id, *proxy);
  }

  std::unique_ptr<CutProxy> proxy;
  std::unique_ptr<platform::SqlConnection> holder;
  std::function<void(db::writeattempt&)> beforebody;
  std::function<void(db::writeattempt&)> middle;
};

// A unit of its own under each fault: stored exactly once, or its outcome said to be unknown
// while the server holds it once.
TEST_F(WriteUnitTest, OwnUnitIsStoredOnceWhateverTheFault) {
  struct Case {
    const char* name;
    std::function<void(WriteUnitTest&)> arrange;
    db::writestate state;
    int redone;  // attempts beyond the first
  } cases[] = {
      {"good day", [](WriteUnitTest&) {}, db::writestate::stored, 0},
      {"cut before the COMMIT",
       [](WriteUnitTest& t) { t.proxy->Arm(CutProxy::Cut::BeforeCommit); },
       db::writestate::stored, 1},
      {"the COMMIT's answer lost",
       [](WriteUnitTest& t) { t.proxy->Arm(CutProxy::Cut::AfterCommit); },
       db::writestate::stored, 0},
      {"the COMMIT's answer lost and the server away",
       [](WriteUnitTest& t) {
         t.proxy->Arm(CutProxy::Cut::AfterCommit);
         t.proxy->AwayAfterCut(1500);
       },
       db::writestate::unknown, 0},
      {"cut before the second statement",
       [](WriteUnitTest& t) { t.proxy->Arm(CutProxy::Cut::BeforeCommit, "INSERT INTO marks"); },
       db::writestate::stored, 1},
      {"the first request's answer lost",
       [](WriteUnitTest& t) { t.proxy->Arm(CutProxy::Cut::AfterCommit, "START TRANSACTION"); },
       db::writestate::stored, 1},
      // Seen ended before anything is sent: the unit's first statement runs on a new session.
      {"the session killed while idle", [](WriteUnitTest& t) { t.killunitsession(); },
       db::writestate::stored, 0},
      {"the session killed at the write",
       [](WriteUnitTest& t) {
         t.middle = [&t](db::writeattempt& a) {
           if (a.attempt() == 0) t.killunitsession();
         };
       },
       db::writestate::stored, 1},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string tag = "case" + std::to_string(++n);
    conn.Execute("UPDATE units SET v = 0");
    middle = nullptr;
    // Each case starts on a good session.
    if (!c().Connected()) db->reconnect();
    (void)c().Query("SELECT 1");
    k.arrange(*this);
    const db::writeresult r = db::runwriteunit(c(), unitfor(tag));
    EXPECT_EQ(static_cast<int>(r.state), static_cast<int>(k.state)) << r.message;
    EXPECT_EQ(r.attempts - 1, k.redone) << r.message;
    if (k.state == db::writestate::unknown) {
      EXPECT_NE(r.message.find("not known whether stored"), std::string::npos) << r.message;
      EXPECT_NE(r.sqlerrno, 0);
    } else {
      EXPECT_EQ(r.sqlerrno, 0);
    }
    EXPECT_EQ(v(), 1);
    EXPECT_EQ(marks(tag), 1);
    // Whatever happened, the server is reached again and nothing was left open.
    for (int i = 0; i < 300 && !c().Connected(); ++i) {
      try {
        db->reconnect();
      } catch (const std::exception&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    ASSERT_TRUE(c().Connected());
    EXPECT_FALSE(c().InTransaction());
  }
}

// A row held by another workstation: the unit waits its lock wait out and tries again, and goes
// in once the row is free; held for good, it fails with the number and nothing stored.
TEST_F(WriteUnitTest, HeldRowIsWaitedForAndNeverHalfWritten) {
  c().Execute("SET SESSION innodb_lock_wait_timeout = 1");
  second().Execute("START TRANSACTION");
  (void)second().Query("SELECT * FROM units WHERE id = 1 FOR UPDATE");
  db::writeunit u = unitfor("held");
  db::writeresult r = db::runwriteunit(c(), u);
  EXPECT_EQ(r.state, db::writestate::failed);
  EXPECT_EQ(r.sqlerrno, platform::SqlErrLockWaitTimeout);
  EXPECT_FALSE(r.refused());
  EXPECT_EQ(r.attempts, 2);
  EXPECT_EQ(marks("held"), 0);
  EXPECT_FALSE(c().InTransaction());

  // Freed while the unit waits: it goes in on a later attempt.
  std::thread release([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    second().Execute("COMMIT");
  });
  u.attempts = 5;
  u.lockwaitattempts = 5;
  r = db::runwriteunit(c(), u);
  release.join();
  EXPECT_EQ(r.state, db::writestate::stored) << r.message;
  EXPECT_GT(r.attempts, 1);
  EXPECT_EQ(v(), 1);
  EXPECT_EQ(marks("held"), 1);
}

// A deadlock with another workstation: the server undoes the unit, which is redone whole.
TEST_F(WriteUnitTest, DeadlockVictimIsRedoneWhole) {
  platform::SqlConnection& other = second();
  // The other transaction has written more, so the server picks the unit as its victim.
  other.Execute("START TRANSACTION");
  for (int i = 0; i < 50; ++i)
    other.Execute("INSERT INTO marks (tag) VALUES ('other')");
  other.Execute("UPDATE units SET name = 'b' WHERE id = 2");
  std::thread crossing;
  std::atomic<bool> started{false};
  middle = [&](db::writeattempt& a) {
    if (a.attempt() != 0) return;
    // The unit holds row 1; the other asks for it and waits, then the unit asks for row 2.
    crossing = std::thread([&] {
      started = true;
      other.Execute("UPDATE units SET name = 'a' WHERE id = 1");
      other.Execute("COMMIT");
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    a.conn.Execute("UPDATE units SET name = 'c' WHERE id = 2");
  };
  const db::writeresult r = db::runwriteunit(c(), unitfor("dead"));
  if (crossing.joinable()) crossing.join();
  EXPECT_EQ(r.state, db::writestate::stored) << r.message;
  EXPECT_EQ(r.attempts, 2);
  EXPECT_EQ(v(), 1);
  EXPECT_EQ(marks("dead"), 1);
  EXPECT_EQ(count("marks", "tag = 'other'"), 50);
}

// Inside a caller's transaction the unit never reconnects and never rolls back the caller's
// writes: a lock wait fails the unit and leaves the caller's earlier write to the caller; a
// lost session fails it, and the caller's COMMIT is refused with the reason, nothing of its
// unit stored.
TEST_F(WriteUnitTest, CallersTransactionIsTheCallers) {
  {
    SCOPED_TRACE("lock wait");
    c().Execute("SET SESSION innodb_lock_wait_timeout = 1");
    second().Execute("START TRANSACTION");
    (void)second().Query("SELECT * FROM units WHERE id = 1 FOR UPDATE");
    c().Execute("START TRANSACTION");
    c().Execute("INSERT INTO marks (tag) VALUES ('early')");
    const db::writeresult r = db::runwriteunit(c(), unitfor("late"));
    EXPECT_EQ(r.state, db::writestate::failed);
    EXPECT_EQ(r.sqlerrno, platform::SqlErrLockWaitTimeout);
    EXPECT_EQ(r.attempts, 1);
    ASSERT_TRUE(c().InTransaction());  // not rolled back
    c().Execute("COMMIT");
    second().Execute("COMMIT");
    EXPECT_EQ(marks("early"), 1);
    EXPECT_EQ(marks("late"), 0);
    EXPECT_EQ(v(), 0);
  }
  {
    SCOPED_TRACE("lost session");
    c().Execute("START TRANSACTION");
    c().Execute("INSERT INTO marks (tag) VALUES ('first')");
    killunitsession();
    const db::writeresult r = db::runwriteunit(c(), unitfor("second"));
    EXPECT_EQ(r.state, db::writestate::failed);
    EXPECT_TRUE(r.lost);
    EXPECT_TRUE(platform::sqlfailureof(r.sqlerrno) == platform::SqlFailure::SessionLost) << r.sqlerrno;
    EXPECT_EQ(r.attempts, 1);
    EXPECT_FALSE(c().Connected());
    EXPECT_TRUE(c().TransactionLost());
    // A later statement of the caller's unit is refused, on a new session too.
    db->reconnect();
    EXPECT_THROW(c().Execute("INSERT INTO marks (tag) VALUES ('third')"), platform::SqlError);
    try {
      c().Execute("COMMIT");
      ADD_FAILURE() << "the caller's COMMIT succeeded";
    } catch (const platform::SqlError& e) {
      EXPECT_STREQ(e.what(), "The transaction was lost with its session");
    }
    EXPECT_FALSE(c().TransactionLost());
    EXPECT_EQ(marks("first") + marks("second") + marks("third"), 0);
    EXPECT_EQ(v(), 0);
    // The connection is usable again.
    const db::writeresult next = db::runwriteunit(c(), unitfor("after"));
    EXPECT_EQ(next.state, db::writestate::stored) << next.message;
    EXPECT_EQ(marks("after"), 1);
  }
}

// Inside a caller's transaction a unit that fails for good leaves nothing of itself: what it
// wrote is rolled back to the savepoint it set in the request of its first statement (no
// request added for it), the caller's transaction stands with the caller's own row, and the
// caller's COMMIT stores that row alone. A unit that succeeds there costs what it sends.
TEST_F(WriteUnitTest, FailedUnitLeavesNothingInTheCallersTransaction) {
  struct Case {
    const char* name;
    std::function<void(db::writeattempt&)> second;  // the unit's second statement, failing
    int sqlerrno;
    std::uint64_t requests;  // the unit's: first statement and savepoint, second, rollback
  } cases[] = {
      {"duplicate key",
       [](db::writeattempt& a) { a.conn.Execute("INSERT INTO units VALUES (2, 0, 'dup')"); },
       platform::SqlErrDuplicateKey, 3},
      {"a refusal of the body's",
       [](db::writeattempt&) { throw db::writerefusal("no such row"); }, 0, 2},
      // The server is asked whether the transaction stands: one request more.
      {"a failure the server is asked about",
       [](db::writeattempt& a) { a.conn.Execute("ROLLBACK TO SAVEPOINT nosuch"); }, 1305, 4},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string tag = "caller" + std::to_string(++n);
    c().Execute("START TRANSACTION");
    c().Execute("INSERT INTO marks (tag) VALUES ('" + tag + "')");
    middle = k.second;
    const std::uint64_t before = c().Traffic().RoundTrips;
    const db::writeresult r = db::runwriteunit(c(), unitfor(tag + "-unit"));
    const std::uint64_t sent = c().Traffic().RoundTrips - before;
    middle = nullptr;
    EXPECT_EQ(r.state, db::writestate::failed);
    EXPECT_TRUE(r.refused());
    EXPECT_FALSE(r.transactiongone());
    EXPECT_FALSE(r.lost);
    EXPECT_EQ(r.sqlerrno, k.sqlerrno);
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(r.attempts, 1);
    EXPECT_EQ(sent, k.requests);
    // The caller's transaction stands, its own row in it, the unit's first statement undone.
    ASSERT_TRUE(c().InTransaction());
    EXPECT_FALSE(c().TransactionLost());
    EXPECT_EQ(c().Query("SELECT v FROM units WHERE id = 1").Text(0, 0), "0");
    EXPECT_EQ(c().Query("SELECT COUNT(*) FROM marks WHERE tag = '" + tag + "'").Text(0, 0), "1");
    c().Execute("COMMIT");
    EXPECT_EQ(marks(tag), 1);
    EXPECT_EQ(marks(tag + "-unit"), 0);
    EXPECT_EQ(v(), 0);
    EXPECT_EQ(count("units", "name = 'dup'"), 0);
  }
  {
    SCOPED_TRACE("stored");
    c().Execute("START TRANSACTION");
    c().Execute("INSERT INTO marks (tag) VALUES ('callerkept')");
    const std::uint64_t before = c().Traffic().RoundTrips;
    const db::writeresult r = db::runwriteunit(c(), unitfor("unitkept"));
    // The savepoint travels with the first statement: two statements, two requests.
    EXPECT_EQ(c().Traffic().RoundTrips - before, 2u);
    EXPECT_EQ(r.state, db::writestate::stored) << r.message;
    c().Execute("COMMIT");
    EXPECT_EQ(marks("callerkept"), 1);
    EXPECT_EQ(marks("unitkept"), 1);
    EXPECT_EQ(v(), 1);
  }
}

// The session as the server has it: known lost at once, and a ROLLBACK ends a lost transaction.
TEST_F(WriteUnitTest, TheConnectionKnowsItsSession) {
  c().Execute("START TRANSACTION");
  c().Execute("INSERT INTO marks (tag) VALUES ('x')");
  EXPECT_TRUE(c().InTransaction());
  killunitsession();
  EXPECT_THROW(c().Execute("INSERT INTO marks (tag) VALUES ('y')"), platform::SqlError);
  EXPECT_FALSE(c().Connected());
  EXPECT_FALSE(c().InTransaction());
  EXPECT_TRUE(c().TransactionLost());
  EXPECT_THROW((void)c().Query("SELECT 1"), platform::SqlError);
  EXPECT_EQ(c().Execute("ROLLBACK"), 0u);
  EXPECT_FALSE(c().TransactionLost());
  db->reconnect();
  EXPECT_EQ(c().Query("SELECT 1").Text(0, 0), "1");
  EXPECT_EQ(count("marks"), 0);
  // Lost outside a transaction: nothing to end; the next statement runs on a session made
  // again.
  const unsigned long killed = c().ThreadId();
  killunitsession();
  EXPECT_EQ(c().Query("SELECT 1").Text(0, 0), "1");
  EXPECT_TRUE(c().Connected());
  EXPECT_NE(c().ThreadId(), killed);
  EXPECT_FALSE(c().TransactionLost());
}

// What a failed statement did to the caller's transaction is what the server did: a deadlock
// ends it (every later statement and the COMMIT refused until the caller's ROLLBACK, nothing
// autocommitted meanwhile); a lock wait ends it only when the server rolls back on timeout; a
// failure that undoes its statement alone leaves it. One request asks the server where the
// failure does not tell; none is added otherwise.
TEST_F(WriteUnitTest, TheCallersTransactionIsWhatTheServerHolds) {
  const bool rollsback = one("SELECT @@innodb_rollback_on_timeout") != "0";
  c().Execute("SET SESSION innodb_lock_wait_timeout = 1");
  struct Case {
    const char* name;
    std::function<void(WriteUnitTest&)> fail;  // a statement of the caller's that fails
    int sqlerrno;
    bool undone;
    std::uint64_t requests;  // sent for the failed statement, the server's answer included
    bool rollback;           // the caller ends with ROLLBACK, else COMMIT
  } cases[] = {
      {"deadlock, then COMMIT",
       [](WriteUnitTest& t) {
         testsupport::LockCrossing x(t.second(), "INSERT INTO marks (tag) VALUES ('other')");
         x.holdfirst("UPDATE units SET name = 'b' WHERE id = 2");
         t.c().Execute("UPDATE units SET name = 'a' WHERE id = 1");
         x.wait("UPDATE units SET name = 'x' WHERE id = 1");
         t.c().Execute("UPDATE units SET name = 'c' WHERE id = 2");
       },
       platform::SqlErrDeadlock, true, 1, false},
      {"deadlock, then ROLLBACK",
       [](WriteUnitTest& t) {
         testsupport::LockCrossing x(t.second(), "INSERT INTO marks (tag) VALUES ('other')");
         x.holdfirst("UPDATE units SET name = 'b' WHERE id = 2");
         t.c().Execute("UPDATE units SET name = 'a' WHERE id = 1");
         x.wait("UPDATE units SET name = 'x' WHERE id = 1");
         t.c().Execute("UPDATE units SET name = 'c' WHERE id = 2");
       },
       platform::SqlErrDeadlock, true, 1, true},
      {"lock wait",
       [](WriteUnitTest& t) {
         t.second().Execute("START TRANSACTION");
         (void)t.second().Query("SELECT * FROM units WHERE id = 2 FOR UPDATE");
         struct Free {
           WriteUnitTest& t;
           ~Free() { t.second().Execute("COMMIT"); }
         } free{t};
         t.c().Execute("UPDATE units SET name = 'c' WHERE id = 2");
       },
       platform::SqlErrLockWaitTimeout, rollsback, 2, false},
      {"duplicate key",
       [](WriteUnitTest& t) { t.c().Execute("INSERT INTO units VALUES (1, 0, 'dup')"); },
       platform::SqlErrDuplicateKey, false, 1, false},
      {"a failure the server is asked about",
       [](WriteUnitTest& t) { t.c().Execute("ROLLBACK TO SAVEPOINT nosuch"); }, 1305, false, 2,
       false},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string tag = "mine" + std::to_string(++n);
    c().Execute("START TRANSACTION");
    c().Execute("INSERT INTO marks (tag) VALUES ('" + tag + "')");
    // The lock wait case reads the server's setting on its failure, once per session.
    const std::uint64_t before = c().Traffic().RoundTrips;
    int code = 0;
    try {
      k.fail(*this);
      ADD_FAILURE() << "the statement did not fail";
    } catch (const platform::SqlError& e) {
      code = e.Code();
    }
    EXPECT_EQ(code, k.sqlerrno);
    // The crossing's statement of the caller's is one request more than the failing one.
    const std::uint64_t sent = c().Traffic().RoundTrips - before;
    EXPECT_EQ(sent - (k.sqlerrno == platform::SqlErrDeadlock ? 1 : 0), k.requests);
    EXPECT_TRUE(c().Connected());
    EXPECT_EQ(c().TransactionLost(), k.undone);
    EXPECT_EQ(c().TransactionUndone(), k.undone);
    EXPECT_EQ(c().InTransaction(), !k.undone);
    if (k.undone) {
      // Every later statement of the caller's is refused with the reason, a writer's too.
      try {
        c().Execute("INSERT INTO marks (tag) VALUES ('" + tag + "-later')");
        ADD_FAILURE() << "a statement after the undone transaction ran";
      } catch (const platform::SqlError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("The transaction was undone by the server: ", 0), 0u)
            << e.what();
        EXPECT_EQ(e.Code(), k.sqlerrno);
      }
      EXPECT_THROW((void)c().Query("SELECT 1"), platform::SqlError);
      const db::writeresult w = db::runwriteunit(c(), unitfor(tag + "-unit"));
      EXPECT_EQ(w.state, db::writestate::failed);
      EXPECT_TRUE(w.transactiongone());
      EXPECT_FALSE(w.lost);
      EXPECT_EQ(w.sqlerrno, k.sqlerrno);
      EXPECT_EQ(marks(tag + "-later") + marks(tag + "-unit"), 0);
      if (k.rollback) {
        EXPECT_EQ(c().Execute("ROLLBACK"), 0u);
      } else {
        try {
          c().Execute("COMMIT");
          ADD_FAILURE() << "the caller's COMMIT succeeded";
        } catch (const platform::SqlError& e) {
          EXPECT_EQ(std::string(e.what()).rfind("The transaction was undone by the server: ", 0),
                    0u)
              << e.what();
        }
      }
      EXPECT_FALSE(c().TransactionLost());
      EXPECT_FALSE(c().InTransaction());
      EXPECT_EQ(marks(tag), 0);
    } else {
      c().Execute("COMMIT");
      EXPECT_EQ(marks(tag), 1);
    }
    EXPECT_EQ(marks(tag + "-later"), 0);
    // The connection serves the next unit of its own.
    const db::writeresult next = db::runwriteunit(c(), unitfor(tag + "-after"));
    EXPECT_EQ(next.state, db::writestate::stored) << next.message;
    EXPECT_EQ(marks(tag + "-after"), 1);
    EXPECT_FALSE(c().InTransaction());
  }
}

// The caller's ending statements after the server undid its transaction, read as the server
// reads them (every spelling of its grammar, comments, executable comments, lower case): a
// rollback to a savepoint is refused like any other statement and the state stays; a whole
// ROLLBACK ends it; AND CHAIN opens the new transaction on the server, so the caller's next
// statement is inside it and its ROLLBACK takes it back; a COMMIT fails with the reason.
TEST_F(WriteUnitTest, EndingStatementsAfterAnUndoneTransaction) {
  enum class Ends { refused, rolledback, chained, commitfails };
  const struct Case {
    const char* statement;
    Ends ends;
  } cases[] = {
      {"ROLLBACK TO SAVEPOINT s", Ends::refused},
      {"ROLLBACK WORK TO SAVEPOINT s", Ends::refused},
      {"rollback work to s", Ends::refused},
      {"ROLLBACK /* whole? */ TO s", Ends::refused},
      {"ROLLBACK /*!WORK TO SAVEPOINT*/ s", Ends::refused},
      {"ROLLBACK", Ends::rolledback},
      {"rollback work", Ends::rolledback},
      {"ROLLBACK AND NO CHAIN NO RELEASE", Ends::rolledback},
      {"/* end */ ROLLBACK -- all of it", Ends::rolledback},
      {"ROLLBACK AND CHAIN", Ends::chained},
      {"rollback work and chain", Ends::chained},
      {"ROLLBACK /*!AND CHAIN */", Ends::chained},
      {"ROLLBACK WORK # and\n AND CHAIN NO RELEASE", Ends::chained},
      {"COMMIT", Ends::commitfails},
      {"commit work", Ends::commitfails},
      {"COMMIT AND CHAIN", Ends::commitfails},
      {"COMMIT WORK AND NO CHAIN NO RELEASE", Ends::commitfails},
      {"/*!COMMIT*/", Ends::commitfails},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.statement);
    const std::string statement = k.statement;
    const std::string tag = "end" + std::to_string(++n);
    c().Execute("START TRANSACTION");
    c().Execute("INSERT INTO marks (tag) VALUES ('" + tag + "')");
    deadlockcaller();
    ASSERT_TRUE(c().TransactionUndone());
    auto refusedundone = [](const platform::SqlError& e) {
      return std::string(e.what()).rfind("The transaction was undone by the server: ", 0) == 0;
    };
    switch (k.ends) {
      case Ends::refused:
        try {
          c().Execute(statement);
          ADD_FAILURE() << "a rollback to a savepoint answered ok";
        } catch (const platform::SqlError& e) {
          EXPECT_TRUE(refusedundone(e)) << e.what();
        }
        EXPECT_TRUE(c().TransactionUndone());
        // Nothing runs on its own meanwhile.
        EXPECT_THROW(c().Execute("INSERT INTO marks (tag) VALUES ('" + tag + "-later')"),
                     platform::SqlError);
        EXPECT_EQ(c().Execute("ROLLBACK"), 0u);
        break;
      case Ends::rolledback: {
        const std::uint64_t before = c().Traffic().RoundTrips;
        EXPECT_EQ(c().Execute(statement), 0u);
        EXPECT_EQ(c().Traffic().RoundTrips, before);  // nothing left to undo: nothing sent
        break;
      }
      case Ends::chained:
        EXPECT_NO_THROW(c().Execute(statement));
        EXPECT_FALSE(c().TransactionLost());
        ASSERT_TRUE(c().InTransaction());
        EXPECT_EQ(c().Query("SELECT @@in_transaction").Text(0, 0), "1");
        // The next statement is inside the chained transaction: its ROLLBACK takes it back.
        c().Execute("INSERT INTO marks (tag) VALUES ('" + tag + "-later')");
        c().Execute("ROLLBACK");
        break;
      case Ends::commitfails:
        try {
          c().Execute(statement);
          ADD_FAILURE() << "the caller's COMMIT succeeded";
        } catch (const platform::SqlError& e) {
          EXPECT_TRUE(refusedundone(e)) << e.what();
        }
        break;
    }
    EXPECT_FALSE(c().TransactionLost());
    EXPECT_FALSE(c().InTransaction());
    EXPECT_EQ(marks(tag), 0);
    EXPECT_EQ(marks(tag + "-later"), 0);
    // The next statement of the connection is a statement of its own again.
    c().Execute("INSERT INTO marks (tag) VALUES ('" + tag + "-after')");
    EXPECT_EQ(marks(tag + "-after"), 1);
  }
}

// A caller's savepoint of its own is the caller's: an apply inside its transaction sets one of
// its own name, so the caller's ROLLBACK TO SAVEPOINT takes back what followed its savepoint.
TEST_F(WriteUnitTest, CallersSavepointIsNotMovedByTheApply) {
  tmysqljartable& t = opentable("units");
  for (const char* name : {"jarapply", "jarunit"}) {
    SCOPED_TRACE(name);
    const std::string id = name == std::string("jarapply") ? "20" : "21";
    c().Execute("START TRANSACTION");
    c().Execute(std::string("SAVEPOINT ") + name);
    c().Execute("INSERT INTO marks (tag) VALUES ('after-" + std::string(name) + "')");
    ASSERT_TRUE(t.setupdatemode(false));
    t.putfield(0, id);
    t.putfield(1, "1");
    ASSERT_TRUE(t.writerecord()) << globaljarerror->errormess;
    c().Execute(std::string("ROLLBACK TO SAVEPOINT ") + name);
    c().Execute("COMMIT");
    EXPECT_EQ(marks("after-" + std::string(name)), 0);
    EXPECT_EQ(count("units", "id = " + id), 0);
  }
}

// The table layer's writes go through the unit: a held row keeps the change pending with the
// server's number, and the next flush writes it once; a write after a lost idle session
// reconnects and goes in; a refusal for good names the change and cancels it alone.
TEST_F(WriteUnitTest, TableWritesKeepWhatATransientFailureLeaves) {
  tmysqljartable& t = opentable("units");
  c().Execute("SET SESSION innodb_lock_wait_timeout = 1");
  second().Execute("START TRANSACTION");
  (void)second().Query("SELECT * FROM units WHERE id = 1 FOR UPDATE");
  ASSERT_TRUE(t.gotofirst());
  ASSERT_TRUE(t.readrecord());
  ASSERT_EQ(t.getfield(0), "1");
  ASSERT_TRUE(t.setupdatemode(true));
  t.putfield(1, "5");
  EXPECT_FALSE(t.writerecord());
  EXPECT_EQ(t.applyerrno, platform::SqlErrLockWaitTimeout);
  EXPECT_EQ(globaljarerror->lastsqlerrno, platform::SqlErrLockWaitTimeout);
  EXPECT_TRUE(t.UpdatesPending());
  // Still pending: a second flush is no success while the row is held.
  EXPECT_FALSE(t.flush());
  EXPECT_TRUE(t.UpdatesPending());
  second().Execute("COMMIT");
  globaljarerror->clearerror();
  EXPECT_TRUE(t.flush()) << globaljarerror->errormess;
  EXPECT_FALSE(t.UpdatesPending());
  EXPECT_EQ(v(), 5);
  EXPECT_EQ(globaljarerror->lasterror(), "");

  // An idle session killed at night: the next write reconnects (its key read included).
  killunitsession();
  ASSERT_TRUE(t.setupdatemode(false));
  t.putfield(0, "3");
  t.putfield(1, "7");
  EXPECT_TRUE(t.writerecord()) << globaljarerror->errormess;
  EXPECT_EQ(count("units", "id = 3 AND v = 7"), 1);

  // A duplicate key cancels that row alone, with the number.
  ASSERT_TRUE(t.setupdatemode(false));
  t.putfield(0, "2");
  t.putfield(1, "9");
  EXPECT_FALSE(t.writerecord());
  EXPECT_EQ(t.applyerrno, platform::SqlErrDuplicateKey);
  EXPECT_FALSE(t.UpdatesPending());
  EXPECT_EQ(v(2), 0);
}

// A change of the table layer the server refuses (a trigger's SIGNAL), once or for good, in
// a caller's transaction and outside one: writerecord or deleterecord answers false with the
// server's number and reason, the change leaves the cache at once, and the next write answers
// for its own change alone: true, stored, the refused change never stored with it, nothing
// pending after it; the caller's transaction stands and its COMMIT stores the caller's rows.
TEST_F(WriteUnitTest, RefusedTableChangeIsCancelledOnce) {
  conn.Execute("CREATE TABLE refusing (id INT NOT NULL PRIMARY KEY) ENGINE=InnoDB");
  for (const char* when : {"INSERT", "UPDATE", "DELETE"}) {
    const std::string row = std::string(when) == "DELETE" ? "OLD" : "NEW";
    testsupport::runcompound(
        conn, "CREATE TRIGGER refuse" + std::string(when) + " BEFORE " + when +
                  " ON units FOR EACH ROW IF (SELECT COUNT(*) FROM refusing WHERE id = " + row +
                  ".id) > 0 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'row " +
                  std::string(when) + " refused'; END IF");
  }
  tmysqljartable& t = opentable("units");
  auto gotoid = [&](const std::string& id) {
    if (!t.gotofirst()) return false;
    do {
      if (t.readrecord() && t.getfield(0) == id) return true;
    } while (t.gotonext());
    return false;
  };
  enum class Change { insert, update, remove };
  const struct Case {
    const char* name;
    Change change;
    bool callers;
    bool once;  // the server takes the same change again after the first refusal
  } cases[] = {
      {"insert refused for good", Change::insert, false, false},
      {"insert refused once", Change::insert, false, true},
      {"update refused for good", Change::update, false, false},
      {"update refused once", Change::update, false, true},
      {"delete refused for good", Change::remove, false, false},
      {"delete refused once", Change::remove, false, true},
      {"insert refused for good, caller's transaction", Change::insert, true, false},
      {"insert refused once, caller's transaction", Change::insert, true, true},
      {"update refused for good, caller's transaction", Change::update, true, false},
      {"update refused once, caller's transaction", Change::update, true, true},
      {"delete refused for good, caller's transaction", Change::remove, true, false},
      {"delete refused once, caller's transaction", Change::remove, true, true},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string tag = "refused" + std::to_string(++n);
    conn.Execute("DELETE FROM units WHERE id >= 100");
    conn.Execute("INSERT INTO units VALUES (100, 0, 'kept')");
    conn.Execute("DELETE FROM refusing");
    conn.Execute(std::string("INSERT INTO refusing VALUES (") +
                 (k.change == Change::insert ? "101" : "100") + ")");
    ASSERT_TRUE(t.refresh());
    if (k.callers) {
      c().Execute("START TRANSACTION");
      c().Execute("INSERT INTO marks (tag) VALUES ('" + tag + "')");
    }
    globaljarerror->clearerror();
    bool answer = true;
    if (k.change == Change::insert) {
      ASSERT_TRUE(t.setupdatemode(false));
      t.putfield(0, "101");
      t.putfield(1, "1");
      answer = t.writerecord();
    } else {
      ASSERT_TRUE(gotoid("100"));
      if (k.change == Change::update) {
        ASSERT_TRUE(t.setupdatemode(true));
        t.putfield(1, "5");
        answer = t.writerecord();
      } else {
        answer = t.deleterecord();
      }
    }
    EXPECT_FALSE(answer);
    EXPECT_EQ(t.applyerrno, 1644);
    EXPECT_NE(std::string(globaljarerror->errormess).find("refused"), std::string::npos)
        << globaljarerror->errormess;
    EXPECT_FALSE(t.UpdatesPending());
    EXPECT_EQ(c().InTransaction(), k.callers);
    // (The caller's own statement: its transaction holds the rows its trigger read.)
    if (k.once) c().Execute("DELETE FROM refusing");
    // The next write answers for its own change.
    globaljarerror->clearerror();
    ASSERT_TRUE(t.setupdatemode(false));
    t.putfield(0, "102");
    t.putfield(1, "2");
    EXPECT_TRUE(t.writerecord()) << globaljarerror->errormess;
    EXPECT_FALSE(t.UpdatesPending());
    EXPECT_TRUE(t.flush()) << globaljarerror->errormess;
    if (k.callers) {
      ASSERT_TRUE(c().InTransaction());
      c().Execute("COMMIT");
      EXPECT_EQ(marks(tag), 1);
    }
    EXPECT_FALSE(c().InTransaction());
    EXPECT_EQ(count("units", "id = 102 AND v = 2"), 1);
    EXPECT_EQ(count("units", "id = 101"), 0);
    EXPECT_EQ(count("units", "id = 100 AND v = 0"), 1);
    // A flush later writes nothing of it either.
    conn.Execute("DELETE FROM refusing");
    EXPECT_TRUE(t.forceflush()) << globaljarerror->errormess;
    EXPECT_EQ(count("units", "id = 101"), 0);
    EXPECT_EQ(count("units", "id = 100 AND v = 0"), 1);
  }
}

// A change the table layer could not write inside a caller's transaction (a row held) is not
// held there: it is cancelled with the reason at once, and whatever ends the caller's
// transaction (its ROLLBACK, its COMMIT, a ROLLBACK that chains a new one), no flush writes it
// later; the next write goes in alone.
TEST_F(WriteUnitTest, AChangeNotWrittenIntoACallersTransactionIsCancelledAtOnce) {
  tmysqljartable& t = opentable("units");
  c().Execute("SET SESSION innodb_lock_wait_timeout = 1");
  int n = 0;
  for (const char* ending : {"ROLLBACK", "COMMIT", "rollback work and chain"}) {
    SCOPED_TRACE(ending);
    const std::string id = std::to_string(40 + ++n);
    second().Execute("START TRANSACTION");
    (void)second().Query("SELECT * FROM units WHERE id = 2 FOR UPDATE");
    ASSERT_TRUE(t.refresh());
    c().Execute("START TRANSACTION");
    c().Execute("INSERT INTO marks (tag) VALUES ('ending" + id + "')");
    ASSERT_TRUE(editsecondrow(t));
    t.putfield(1, "7");
    EXPECT_FALSE(t.writerecord());
    EXPECT_EQ(t.applyerrno, platform::SqlErrLockWaitTimeout);
    EXPECT_FALSE(t.UpdatesPending());
    ASSERT_TRUE(c().InTransaction());
    second().Execute("COMMIT");
    c().Execute(ending);
    if (c().InTransaction()) c().Execute("ROLLBACK");
    globaljarerror->clearerror();
    EXPECT_TRUE(t.flush()) << globaljarerror->errormess;
    EXPECT_FALSE(t.UpdatesPending());
    EXPECT_EQ(v(2), 0);
    ASSERT_TRUE(t.setupdatemode(false));
    t.putfield(0, id);
    t.putfield(1, "1");
    EXPECT_TRUE(t.writerecord()) << globaljarerror->errormess;
    EXPECT_TRUE(t.forceflush());
    EXPECT_EQ(v(2), 0);
    EXPECT_EQ(count("units", "id = " + id), 1);
    EXPECT_EQ(marks("ending" + id), std::string(ending) == "COMMIT" ? 1 : 0);
  }
}

// The table layer inside a caller's transaction (START, an INSERT of the caller's, then the
// writes): a deadlock at writerecord ends the caller's transaction for the client too, so the
// next write is refused, nothing of it autocommitted, and the caller's COMMIT fails. Inside the
// caller's transaction nothing is held, whatever the table's flushcount: each change is written
// into it as it is made, and a row held at the third change cancels that change alone, with
// the reason, while the first two stay written in the caller's transaction.
TEST_F(WriteUnitTest, TableWritesInsideACallersTransaction) {
  tmysqljartable& t = opentable("units");
  {
    SCOPED_TRACE("deadlock");
    c().Execute("START TRANSACTION");
    c().Execute("INSERT INTO marks (tag) VALUES ('caller')");
    c().Execute("UPDATE units SET name = 'a' WHERE id = 1");
    testsupport::LockCrossing x(second(), "INSERT INTO marks (tag) VALUES ('other')");
    x.holdfirst("UPDATE units SET name = 'b' WHERE id = 2");
    x.wait("UPDATE units SET name = 'x' WHERE id = 1");
    ASSERT_TRUE(editsecondrow(t));
    t.putfield(1, "5");
    EXPECT_FALSE(t.writerecord());
    x.finish();
    EXPECT_EQ(t.applyerrno, platform::SqlErrDeadlock);
    EXPECT_TRUE(c().TransactionLost());
    // Its change went with the caller's transaction: never written later on its own.
    EXPECT_FALSE(t.UpdatesPending());
    // The next write of the caller's unit is refused, not autocommitted.
    globaljarerror->clearerror();
    ASSERT_TRUE(t.setupdatemode(false));
    t.putfield(0, "4");
    t.putfield(1, "4");
    EXPECT_FALSE(t.writerecord());
    EXPECT_NE(std::string(globaljarerror->errormess).find("The transaction was undone by the server"),
              std::string::npos)
        << globaljarerror->errormess;
    EXPECT_FALSE(t.UpdatesPending());
    EXPECT_THROW(c().Execute("COMMIT"), platform::SqlError);
    EXPECT_EQ(marks("caller"), 0);
    EXPECT_EQ(count("units", "id = 4"), 0);
    EXPECT_EQ(v(2), 0);
    EXPECT_TRUE(t.flush());
    EXPECT_EQ(count("units", "id = 4"), 0);
  }
  {
    SCOPED_TRACE("lock wait at the third change");
    c().Execute("SET SESSION innodb_lock_wait_timeout = 1");
    second().Execute("START TRANSACTION");
    (void)second().Query("SELECT * FROM units WHERE id = 2 FOR UPDATE");
    ASSERT_TRUE(t.refresh());
    c().Execute("START TRANSACTION");
    c().Execute("INSERT INTO marks (tag) VALUES ('caller2')");
    t.flushcount = 5;
    for (const char* id : {"10", "11"}) {
      ASSERT_TRUE(t.setupdatemode(false));
      t.putfield(0, id);
      t.putfield(1, "1");
      t.putfield(2, "new");
      ASSERT_TRUE(t.writerecord());
    }
    EXPECT_FALSE(t.UpdatesPending());
    ASSERT_TRUE(editsecondrow(t));
    t.putfield(1, "7");
    EXPECT_FALSE(t.writerecord());
    EXPECT_EQ(t.applyerrno, platform::SqlErrLockWaitTimeout);
    EXPECT_FALSE(t.UpdatesPending());
    ASSERT_TRUE(c().InTransaction());
    // The changes written before stay in the caller's transaction.
    EXPECT_EQ(c().Query("SELECT COUNT(*) FROM units WHERE id IN (10, 11)").Text(0, 0), "2");
    second().Execute("COMMIT");
    globaljarerror->clearerror();
    EXPECT_TRUE(t.forceflush()) << globaljarerror->errormess;
    EXPECT_FALSE(t.UpdatesPending());
    c().Execute("COMMIT");
    EXPECT_EQ(count("units", "id = 10"), 1);
    EXPECT_EQ(count("units", "id = 11"), 1);
    EXPECT_EQ(v(2), 0);
    EXPECT_EQ(marks("caller2"), 1);
  }
}

}  // namespace

namespace {

// A server that rolls a transaction back on a row-lock wait timeout (a startup option of the
// server, so a private one of this test's), a session that has met such a wait once already,
// and a table held by LOCK TABLES from a second workstation: the table-lock wait gives the same
// number and leaves the transaction standing, and the connection asks the server every time.
// In a caller's transaction the unit fails, the caller's transaction stands with its row, and
// its COMMIT stores that row alone; in a unit's own, the unit is undone whole, never half
// stored, and goes in once the table is free.
TEST(WriteUnitRollbackOnTimeout, TableLockWaitLeavesTheTransactionStanding) {
  dbtest::LayerControl layer;
  testsupport::PrivateServer server(layer.temp.path(), false,
                                    {"--innodb-rollback-on-timeout=1"});
  server.start();
  ASSERT_FALSE(::testing::Test::HasFailure());
  auto params = server.params();
  {
    platform::SqlConnection admin;
    admin.Connect(params);
    admin.Execute("CREATE DATABASE t_rollbackontimeout");
  }
  params.Database = "t_rollbackontimeout";
  platform::SqlConnection c, other;
  c.Connect(params);
  other.Connect(params);
  ASSERT_EQ(c.Query("SELECT @@innodb_rollback_on_timeout").Text(0, 0), "1");
  c.Execute("CREATE TABLE units (id INT NOT NULL PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
  c.Execute("INSERT INTO units VALUES (1, 0), (2, 0)");
  c.Execute("CREATE TABLE marks (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
            " tag VARCHAR(20)) ENGINE=InnoDB");
  c.Execute("SET SESSION innodb_lock_wait_timeout = 1, lock_wait_timeout = 1");
  auto count = [&](const std::string& tag) {
    return std::stoi(other.Query("SELECT COUNT(*) FROM marks WHERE tag = '" + tag + "'").Text(0, 0));
  };
  auto v = [&] { return std::stoi(other.Query("SELECT v FROM units WHERE id = 1").Text(0, 0)); };
  auto unitfor = [&](const std::string& tag) {
    db::writeunit u;
    u.name = "units";
    u.attempts = 3;
    u.retrypausems = 0;
    u.body = [tag](db::writeattempt& a) {
      a.begin("UPDATE units SET v = v + 1 WHERE id = 1");
      a.conn.Execute("INSERT INTO marks (tag) VALUES ('" + tag + "')");
      a.commit();
    };
    return u;
  };

  // A row-lock wait first: the server undoes the transaction, and the connection knows.
  other.Execute("START TRANSACTION");
  (void)other.Query("SELECT * FROM units WHERE id = 2 FOR UPDATE");
  c.Execute("START TRANSACTION");
  c.Execute("INSERT INTO marks (tag) VALUES ('rowwait')");
  EXPECT_THROW(c.Execute("UPDATE units SET v = 9 WHERE id = 2"), platform::SqlError);
  EXPECT_TRUE(c.TransactionUndone());
  EXPECT_EQ(c.Execute("ROLLBACK"), 0u);
  other.Execute("COMMIT");
  EXPECT_EQ(count("rowwait"), 0);

  // A statement meets the row-lock wait and the server holds no transaction after it. An
  // inert one (a write of rows, also under SET STATEMENT) was rolled back with it, and so was a
  // procedure whose counts of ends show no commit inside it (told gone). One that may end a
  // transaction itself was rolled back on the timeout too
  // (ANALYZE of an UPDATE), or committed it before it ran (a definition that then waited on the
  // table's lock): which is not known, never told
  // committed nor a passing failure of a transaction that stands, and nothing more runs in the
  // unit until the program ends it. A procedure that commits the unit and then writes in
  // autocommit waits with its own statement only: the unit is told committed, by the failure,
  // whose outcome is the lock wait's (the session stayed).
  testsupport::runcompound(c, "CREATE PROCEDURE waits() UPDATE units SET v = 9 WHERE id = 2");
  testsupport::runcompound(c, "CREATE PROCEDURE commitswaits() BEGIN COMMIT; "
                              "UPDATE units SET v = 9 WHERE id = 2; END");
  struct Waiter {
    const char* name;
    const char* statement;  // waits, and fails on the timeout
    platform::SqlOutcome told;
    platform::SqlTransactionEnd end;
    bool endfails;  // the program's ROLLBACK fails saying the end is not known
    int stored;     // the unit's row stored after all
    bool lost = true;  // refused until the program ends it (else told once by the failure)
  };
  const Waiter waiters[] = {
      Waiter{"inert, rolled back",
             "SET STATEMENT innodb_lock_wait_timeout = 1 FOR UPDATE units SET v = 9 WHERE id = 2",
             platform::SqlOutcome::TransactionGone, platform::SqlTransactionEnd::RolledBack, false, 0},
      Waiter{"not inert, rolled back", "ANALYZE UPDATE units SET v = 9 WHERE id = 2",
             platform::SqlOutcome::Lost, platform::SqlTransactionEnd::Unknown, true, 0},
      Waiter{"a procedure, rolled back", "CALL waits()",
             platform::SqlOutcome::TransactionGone, platform::SqlTransactionEnd::RolledBack, false, 0},
      Waiter{"a procedure, committed first", "CALL commitswaits()",
             platform::SqlOutcome::Passing, platform::SqlTransactionEnd::Committed, false, 1, false},
      Waiter{"not inert, committed first", "ALTER TABLE units ADD COLUMN w INT",
             platform::SqlOutcome::Lost, platform::SqlTransactionEnd::Unknown, true, 1},
  };
  for (const Waiter& w : waiters) {
    SCOPED_TRACE(w.name);
    other.Execute("START TRANSACTION");
    (void)other.Query("SELECT * FROM units WHERE id = 2 FOR UPDATE");
    c.Execute("START TRANSACTION");
    const std::string tag = "wait" + std::to_string(&w - &waiters[0]);
    c.Execute("INSERT INTO marks (tag) VALUES ('" + tag + "')");
    const auto ticket = c.Transaction();
    try {
      c.Execute(w.statement);
      ADD_FAILURE() << "the statement did not wait";
    } catch (const platform::SqlError& e) {
      EXPECT_EQ(e.Code(), platform::SqlErrLockWaitTimeout) << e.what();
      EXPECT_EQ(e.Outcome(), w.told) << e.what();
    }
    const auto how = c.TransactionOutcome(*ticket);
    ASSERT_TRUE(how.has_value());
    EXPECT_EQ(*how, w.end);
    EXPECT_EQ(c.TransactionLost(), w.lost);
    EXPECT_FALSE(c.TransactionEndedUnseen());
    if (w.lost) {
      EXPECT_THROW(c.Execute("INSERT INTO marks (tag) VALUES ('after')"), platform::SqlError);
      if (w.endfails) {
        EXPECT_THROW(c.Execute("ROLLBACK"), platform::SqlError);
      } else {
        EXPECT_NO_THROW(c.Execute("ROLLBACK"));
      }
    }
    EXPECT_FALSE(c.TransactionLost());
    EXPECT_FALSE(c.InTransaction());
    other.Execute("COMMIT");
    EXPECT_EQ(count(tag), w.stored);
    EXPECT_EQ(count("after"), 0);
    c.Execute("INSERT INTO marks (tag) VALUES ('next')");
    EXPECT_EQ(count("next"), 1);
    c.Execute("DELETE FROM marks WHERE tag = 'next'");
  }

  {
    SCOPED_TRACE("in a caller's transaction");
    c.Execute("START TRANSACTION");
    c.Execute("INSERT INTO marks (tag) VALUES ('early')");
    other.Execute("LOCK TABLES units WRITE");
    const std::uint64_t before = c.Traffic().RoundTrips;
    const db::writeresult r = db::runwriteunit(c, unitfor("late"));
    EXPECT_EQ(r.state, db::writestate::failed);
    EXPECT_EQ(r.sqlerrno, platform::SqlErrLockWaitTimeout);
    EXPECT_FALSE(r.transactiongone()) << r.message;
    // The savepoint with the first statement, the server asked, the rollback to the savepoint.
    EXPECT_EQ(c.Traffic().RoundTrips - before, 3u);
    EXPECT_FALSE(c.TransactionLost());
    ASSERT_TRUE(c.InTransaction());
    other.Execute("UNLOCK TABLES");
    c.Execute("COMMIT");
    EXPECT_FALSE(c.InTransaction());
    EXPECT_EQ(count("early"), 1);
    EXPECT_EQ(count("late"), 0);
    EXPECT_EQ(v(), 0);
  }
  {
    SCOPED_TRACE("in the unit's own transaction");
    other.Execute("LOCK TABLES marks WRITE");
    const db::writeresult r = db::runwriteunit(c, unitfor("own"));
    EXPECT_EQ(r.state, db::writestate::failed);
    EXPECT_EQ(r.sqlerrno, platform::SqlErrLockWaitTimeout);
    EXPECT_EQ(r.attempts, 2);
    EXPECT_FALSE(c.InTransaction());
    EXPECT_FALSE(c.TransactionLost());
    other.Execute("UNLOCK TABLES");
    EXPECT_EQ(v(), 0);
    EXPECT_EQ(count("own"), 0);
    const db::writeresult again = db::runwriteunit(c, unitfor("own"));
    EXPECT_EQ(again.state, db::writestate::stored) << again.message;
    EXPECT_EQ(v(), 1);
    EXPECT_EQ(count("own"), 1);
  }
}


// A change that met a row-lock wait in a caller's transaction is cancelled there and then, so
// whatever statement ends the transaction (an end inside a procedure, its handler's too, which
// refused until the program ends the unit with its ROLLBACK, before it goes on in a new unit; an EXECUTE
// IMMEDIATE, a prepared end, a SET STATEMENT; or a text the server refuses, which ends nothing)
// nothing of it is written later, also when the transaction held nothing yet, and on an account
// that may not make temporary tables as on one that may; how it ended is never said to be a
// commit.
TEST_F(WriteUnitTest, AChangeNotWrittenIntoACallersTransactionIsNeverWrittenLater) {
  conn.Execute("CREATE PROCEDURE p() ROLLBACK AND CHAIN");
  ASSERT_EQ(testsupport::rawtext(conn, "CREATE PROCEDURE restart() BEGIN DECLARE EXIT HANDLER FOR "
                                      "SQLEXCEPTION BEGIN ROLLBACK; START TRANSACTION; END; "
                                      "SIGNAL SQLSTATE '45000'; END")
                .error,
            0u);
  struct Case {
    std::string name, ending;
    bool callerwrote;  // the caller's transaction holds a write of its own before the change
    bool ends;         // the statement ends the transaction
    std::string before = {};  // sent first (a PREPARE)
  };
  const std::vector<Case> cases = {
      {"procedure", "CALL p()", false, true},
      {"procedure after a write", "CALL p()", true, true},
      {"a handler's end in a procedure", "CALL restart()", false, true},
      {"execute immediate", "EXECUTE IMMEDIATE 'ROLLBACK AND CHAIN'", false, true},
      {"set statement", "SET STATEMENT max_statement_time = 100 FOR ROLLBACK AND CHAIN", false, true},
      {"prepared", "EXECUTE chained", false, true, "PREPARE chained FROM 'ROLLBACK AND CHAIN'"},
      {"commit and chain", "COMMIT AND CHAIN", false, true},
      {"refused: two statements", ";COMMIT;", true, false},
      {"refused: a comment", "ROLLBACK --x", false, false},
      {"refused: a word too many", "ROLLBACK WORK WORK", false, false},
      {"refused: a letter", "ROLLBACK\xC3\xA9", false, false},
      {"refused: an open comment", "ROLLBACK /* AND CHAIN", false, false},
      {"refused: half a chain", "COMMIT AND", false, false},
  };
  dbtest::TestAccount lab(dbname, dbtest::LabAccountRights);
  int n = 0;
  for (const bool restricted : {false, true}) {
    SCOPED_TRACE(restricted ? "an account without temporary tables" : "an account with every right");
    if (restricted) {
      tables.clear();
      db.reset();
      db = std::make_unique<tMysqlJardatabase>(dbname);
      db->configure(dbname, lab.name, lab.password, platform::SqlLoopbackHost,
                    static_cast<int>(proxy->Port()));
      db->open();
    }
    tmysqljartable& t = opentable("units");
    c().Execute("SET SESSION innodb_lock_wait_timeout = 1");
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      const std::string tag = "hidden" + std::to_string(++n);
      conn.Execute("UPDATE units SET v = 0 WHERE id = 2");
      second().Execute("START TRANSACTION");
      (void)second().Query("SELECT * FROM units WHERE id = 2 FOR UPDATE");
      ASSERT_TRUE(t.refresh());
      c().Execute("START TRANSACTION");
      const std::shared_ptr<platform::SqlTransactionTicket> serial = c().Transaction();
      if (k.callerwrote) c().Execute("INSERT INTO marks (tag) VALUES ('" + tag + "-before')");
      ASSERT_TRUE(editsecondrow(t));
      t.putfield(1, "7");
      EXPECT_FALSE(t.writerecord());
      EXPECT_EQ(t.applyerrno, platform::SqlErrLockWaitTimeout);
      // Not held inside the caller's transaction: cancelled at once.
      EXPECT_FALSE(t.UpdatesPending());
      second().Execute("COMMIT");
      if (!k.before.empty()) c().Execute(k.before);
      if (k.ends) {
        c().Execute(k.ending);
      } else {
        EXPECT_THROW(c().Execute(k.ending), platform::SqlError);
      }
      // A procedure rolled the unit back: the unit is one the server undid, refused until the
      // program's ROLLBACK (answered ok, or failing where the end is not known: a handler that
      // began a unit after its rollback counts a commit); the program goes on in a new unit.
      EXPECT_EQ(c().TransactionUndone(), k.ending.rfind("CALL", 0) == 0);
      if (c().TransactionUndone()) {
        EXPECT_THROW(c().Execute("INSERT INTO marks (tag) VALUES ('" + tag + "-refused')"), platform::SqlError);
        testsupport::endunit(c());
        c().Execute("START TRANSACTION");
      }
      ASSERT_TRUE(c().InTransaction());
      c().Execute("INSERT INTO marks (tag) VALUES ('" + tag + "-after')");
      globaljarerror->clearerror();
      EXPECT_TRUE(t.forceflush()) << globaljarerror->errormess;
      if (k.ends) {
        // Never said to be committed when it was not (a chained end of a transaction that
        // wrote nothing may show in no answer at all).
        const auto how = c().TransactionOutcome(*serial);
        if (how && k.ending.rfind("COMMIT", 0) != 0) {
          EXPECT_NE(*how, platform::SqlConnection::TransactionEnd::Committed);
        }
      }
      EXPECT_FALSE(t.UpdatesPending());
      c().Execute("COMMIT");
      if (!k.before.empty()) c().Execute("DEALLOCATE PREPARE chained");
      EXPECT_EQ(v(2), 0);
      EXPECT_EQ(marks(tag + "-after"), 1);
      EXPECT_EQ(marks(tag + "-before"), k.callerwrote && !k.ends ? 1 : 0);
    }
  }
}

// A statement that commits implicitly commits the caller's transaction before it runs; when it
// then fails, the caller's rows are stored and its COMMIT answers ok: a caller that redoes its
// unit only on a failure never doubles it. Table and metadata lock waits run out after a
// second; the second cases hold the table open from another session. A lock wait does not say
// which end the server made (it may roll back on it): the end is not known, the COMMIT fails
// saying so, and a caller that redoes its unit only on a rolled-back end never doubles it
// either.
TEST_F(WriteUnitTest, AStatementThatCommitsImplicitlyAndFailsLeavesTheTransactionCommitted) {
  conn.Execute("CREATE TABLE callers (tag VARCHAR(20)) ENGINE=InnoDB");
  conn.Execute("CREATE TABLE held (id INT PRIMARY KEY) ENGINE=InnoDB");
  conn.Execute("CREATE INDEX bytag ON callers (tag)");
  c().Execute("SET SESSION lock_wait_timeout = 1");
  conn.Execute("CREATE TABLE dups (k INT) ENGINE=InnoDB");
  conn.Execute("INSERT INTO dups VALUES (1), (1)");
  conn.Execute("CREATE TABLE child (p INT, KEY (p)) ENGINE=InnoDB");
  conn.Execute("INSERT INTO child VALUES (5)");
  struct Case {
    std::string statement;
    bool holdtable;  // a second session holds `held` open
    int error = 0;   // the failure's number, when it is one to check
  };
  const std::vector<Case> cases = {
      {"CREATE TABLE callers (tag VARCHAR(20))", false},
      {"DROP TABLE nosuch", false},
      {"CREATE INDEX bytag ON callers (tag)", false},
      {"RENAME TABLE held TO callers", false},
      {"FLUSH TABLES", false},
      {"ALTER TABLE held ADD COLUMN more INT", true},
      {"LOCK TABLES held WRITE", true},
      {"TRUNCATE TABLE held", true},
      {"ALTER TABLE nosuch ADD COLUMN x INT", false, 1146},
      {"TRUNCATE TABLE nosuch", false, 1146},
      {"RENAME TABLE nosuch TO elsewhere", false, 1146},
      {"CREATE INDEX i ON nosuch (a)", false, 1146},
      {"ALTER TABLE held CHANGE nosuch y INT", false, 1054},
      {"ALTER TABLE dups ADD UNIQUE KEY (k)", false, 1062},
      {"ALTER TABLE child ADD FOREIGN KEY (p) REFERENCES held (id)", false, 1452},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.statement);
    const std::string tag = "unit" + std::to_string(++n);
    if (k.holdtable) {
      second().Execute("START TRANSACTION");
      (void)second().Query("SELECT * FROM held");
    }
    // The caller's unit: redone only when it fails.
    for (int attempt = 1; attempt <= 2; ++attempt) {
      bool failed = false;
      try {
        c().Execute("START TRANSACTION");
        const std::shared_ptr<platform::SqlTransactionTicket> serial = c().Transaction();
        c().Execute("INSERT INTO callers VALUES ('" + tag + "')");
        try {
          c().Execute(k.statement);
          ADD_FAILURE() << "the statement went through";
        } catch (const platform::SqlError& e) {
          // A lock wait may as well be the server rolling the transaction back: the end is not
          // known, and the unit is refused until the program ends it.
          EXPECT_EQ(c().TransactionLost(), k.holdtable) << e.what();
          if (k.holdtable) {
            EXPECT_EQ(e.Code(), platform::SqlErrLockWaitTimeout) << e.what();
            EXPECT_EQ(e.Outcome(), platform::SqlOutcome::Lost) << e.what();
          }
          if (k.error != 0) {
            EXPECT_EQ(e.Code(), k.error) << e.what();
          }
        }
        // The server committed the caller's row before the statement failed.
        EXPECT_FALSE(c().InTransaction());
        if (k.holdtable) {
          EXPECT_EQ(c().TransactionOutcome(*serial), platform::SqlConnection::TransactionEnd::Unknown);
          EXPECT_THROW(c().Execute("COMMIT"), platform::SqlError);
          EXPECT_FALSE(c().TransactionLost());
        } else {
          EXPECT_EQ(c().TransactionOutcome(*serial), platform::SqlConnection::TransactionEnd::Committed);
          c().Execute("COMMIT");
        }
      } catch (const platform::SqlError& e) {
        ADD_FAILURE() << "the unit failed: " << e.what();
        failed = true;
        testsupport::endunit(c());
      }
      if (!failed) break;
    }
    if (k.holdtable) second().Execute("COMMIT");
    c().Execute("UNLOCK TABLES");
    EXPECT_EQ(count("callers", "tag = '" + tag + "'"), 1);
    EXPECT_FALSE(c().InTransaction());
  }
}

// Every spelling of a releasing COMMIT or ROLLBACK is sent and ends the session, also after the
// server undid the transaction (the COMMIT still fails with the reason).
TEST_F(WriteUnitTest, AReleasingEndReleasesTheSession) {
  const std::vector<std::string> spellings = {
      "ROLLBACK RELEASE", "ROLLBACK AND NO CHAIN RELEASE", "rollback work and no chain release",
      "ROLLBACK /* all */ AND NO CHAIN /*!RELEASE*/", "COMMIT RELEASE", "COMMIT AND NO CHAIN RELEASE"};
  for (const bool undone : {false, true}) {
    for (const std::string& spelling : spellings) {
      SCOPED_TRACE(spelling + (undone ? " (undone)" : ""));
      c().Execute("START TRANSACTION");
      c().Execute("INSERT INTO marks (tag) VALUES ('release')");
      if (undone) {
        deadlockcaller();
        ASSERT_TRUE(c().TransactionUndone());
      }
      const bool commit = spelling.find("OMMIT") != std::string::npos;
      if (undone && commit) {
        EXPECT_THROW(c().Execute(spelling), platform::SqlError);
      } else {
        EXPECT_NO_THROW(c().Execute(spelling));
      }
      // The session is gone: the next statement is never autocommitted on it.
      EXPECT_THROW(c().Execute("INSERT INTO marks (tag) VALUES ('after-release')"), platform::SqlError);
      EXPECT_EQ(marks("after-release"), 0);
      EXPECT_EQ(marks("release"), commit && !undone ? 1 : 0);
      conn.Execute("DELETE FROM marks");
      db->reconnect();
    }
  }
}

}  // namespace
