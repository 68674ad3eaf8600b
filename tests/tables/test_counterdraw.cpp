// A draw from a counter row of the settings table under faults made for real: the relay cuts
// a chosen request or the answer to the COMMIT (the server away for a while after it), a
// second connection holds the row, and the draw runs within a transaction its caller opened.
// Every draw is stored once and handed out, or fails with nothing stored and says so, or says
// that its outcome is not known and hands nothing out; a caller's transaction is never rolled
// back, and its COMMIT is refused once the draw lost the session.
#include <gtest/gtest.h>

#include <memory>

#include "platform/sqloutcome.h"
#include "platform/sqlhelpers.h"
#include "tables/zysqltext.h"
#include "tests/db/dbtest.h"
#include "tests/platform/sql/cutproxy.h"

namespace {

using sqltest::CutProxy;

class CounterDrawTest : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    conn.Execute("CREATE TABLE callerrows (n INT) ENGINE=InnoDB");
    conn.Execute("INSERT INTO settings (IDField, Setting) VALUES ('NEXTTEST', '41')");
    auto s = sqltest::serverstate();
    proxy = std::make_unique<CutProxy>(static_cast<unsigned>(std::stoul(s["port"])));
    // The layer's database reaches the server through the relay.
    db.reset();
    db = std::make_unique<tMysqlJardatabase>(dbname);
    db->configure(dbname, s["user"], s["password"], platform::SqlLoopbackHost,
                  static_cast<int>(proxy->Port()));
    db->open();
  }
  void TearDown() override {
    db.reset();
    proxy.reset();
    dbtest::DbTest::TearDown();
  }
  // One draw of the next number; nexts counts how often the number was worked out.
  zycounterdraw draw(int& nexts) {
    return zydrawcounter(
        *db->connection, "settings", "NEXTTEST",
        [&](platform::SqlConnection&, const std::string& stored) {
          ++nexts;
          return std::to_string(std::stoi(stored) + 1);
        },
        [this](std::string& why) {
          try {
            db->reconnect();
            return true;
          } catch (const std::exception& e) {
            why = e.what();
            return false;
          }
        });
  }
  std::string counter() { return one("SELECT Setting FROM settings WHERE IDField = 'NEXTTEST'"); }
  std::unique_ptr<CutProxy> proxy;
};

TEST_F(CounterDrawTest, OwnDrawStoredOnceOrSaidNotKnown) {
  struct Case {
    const char* name;
    CutProxy::Cut cut;
    const char* prefix;  // the statement cut; empty: none
    int awayms;          // the server away after the cut
    db::writestate state;
  };
  const Case cases[] = {
      {"a good day", CutProxy::Cut::None, "", 0, db::writestate::stored},
      {"cut before the locking read", CutProxy::Cut::BeforeCommit, "SELECT `Setting`", 0,
       db::writestate::stored},
      {"cut before the update", CutProxy::Cut::BeforeCommit, "UPDATE", 0, db::writestate::stored},
      {"cut after the update", CutProxy::Cut::AfterCommit, "UPDATE", 0, db::writestate::stored},
      {"cut before the commit", CutProxy::Cut::BeforeCommit, "COMMIT", 0, db::writestate::stored},
      {"the commit's answer lost", CutProxy::Cut::AfterCommit, "COMMIT", 0, db::writestate::stored},
      {"the commit's answer lost, the server away 1.5 s", CutProxy::Cut::AfterCommit, "COMMIT",
       1500, db::writestate::unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = std::stoi(counter());
    if (c.cut != CutProxy::Cut::None) proxy->Arm(c.cut, c.prefix);
    proxy->AwayAfterCut(c.awayms);
    int nexts = 0;
    const zycounterdraw d = draw(nexts);
    proxy->AwayAfterCut(0);
    proxy->Up();  // the server back
    EXPECT_EQ(d.result.state, c.state) << d.result.message;
    if (c.state == db::writestate::stored) {
      // Handed out once, and the counter moved on by one.
      EXPECT_EQ(d.value, std::to_string(before + 1));
      EXPECT_EQ(counter(), std::to_string(before + 1));
    } else {
      EXPECT_TRUE(d.value.empty());
      EXPECT_NE(d.result.message.find(db::WriteNotKnown), std::string::npos) << d.result.message;
    }
    EXPECT_FALSE(db->connection->TransactionLost());
    // The next draw goes on from what the server holds.
    const int now = std::stoi(counter());
    const zycounterdraw after = draw(nexts);
    EXPECT_TRUE(after.stored()) << after.result.message;
    EXPECT_EQ(after.value, std::to_string(now + 1));
  }
}

// Another workstation holds the counter row: a lock wait redoes the draw in its own
// transaction; within a caller's transaction it fails with the caller's transaction left
// open and whole.
TEST_F(CounterDrawTest, HeldRowAndCallersTransaction) {
  platform::SqlConnection& mine = *db->connection;
  mine.Execute("SET SESSION innodb_lock_wait_timeout = 1");
  struct Case {
    const char* name;
    bool callers;  // the draw runs within a transaction its caller opened
    bool held;     // a second connection holds the row until the draw's first lock wait
    const char* cut;  // the statement of the draw the relay cuts before; empty: none
  };
  const Case cases[] = {
      {"own, the row held once", false, true, ""},
      {"the caller's, the row held", true, true, ""},
      {"the caller's, cut at the update", true, false, "UPDATE"},
      {"the caller's, a good day", true, false, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = std::stoi(counter());
    platform::SqlConnection holder;
    if (c.held) {
      holder.Connect(otherparams(true));
      holder.Execute("START TRANSACTION");
      holder.Query("SELECT Setting FROM settings WHERE IDField = 'NEXTTEST' FOR UPDATE");
    }
    int locks = 0;
    mine.SetTracer([&](const std::string& text) {
      // The holder lets go once the draw has waited for the row once.
      if (c.held && !c.callers && text.rfind("SELECT `Setting`", 0) == 0 && ++locks == 2)
        holder.Execute("ROLLBACK");
    });
    if (c.callers) {
      mine.Execute("START TRANSACTION");
      mine.Execute("INSERT INTO callerrows VALUES (" + std::to_string(++n) + ")");
    }
    if (c.cut[0]) proxy->Arm(CutProxy::Cut::BeforeCommit, c.cut);
    int nexts = 0;
    const zycounterdraw d = draw(nexts);
    mine.SetTracer(nullptr);
    if (!c.callers) {
      EXPECT_TRUE(d.stored()) << d.result.message;
      EXPECT_EQ(d.value, std::to_string(before + 1));
      EXPECT_EQ(counter(), std::to_string(before + 1));
      EXPECT_GE(d.result.attempts, 2);
      continue;
    }
    if (c.held) {
      EXPECT_EQ(d.result.state, db::writestate::failed);
      EXPECT_EQ(d.result.sqlerrno, platform::SqlErrLockWaitTimeout) << d.result.message;
      EXPECT_EQ(d.result.attempts, 1);
      holder.Execute("ROLLBACK");
      // Nothing of the caller's was rolled back: its transaction goes on and commits.
      EXPECT_TRUE(mine.InTransaction());
      mine.Execute("COMMIT");
      EXPECT_EQ(count("callerrows", "n = " + std::to_string(n)), 1);
      EXPECT_EQ(counter(), std::to_string(before));
    } else if (c.cut[0]) {
      EXPECT_EQ(d.result.state, db::writestate::failed);
      EXPECT_TRUE(d.result.lost);
      EXPECT_TRUE(d.value.empty());
      EXPECT_TRUE(mine.TransactionLost());
      EXPECT_THROW(mine.Execute("COMMIT"), platform::SqlError);
      EXPECT_EQ(count("callerrows", "n = " + std::to_string(n)), 0);
      EXPECT_EQ(counter(), std::to_string(before));
      db->reconnect();
      mine.Execute("SET SESSION innodb_lock_wait_timeout = 1");
    } else {
      // Part of the caller's transaction: stored with it.
      EXPECT_TRUE(d.stored()) << d.result.message;
      EXPECT_EQ(d.value, std::to_string(before + 1));
      EXPECT_TRUE(mine.InTransaction());
      mine.Execute("COMMIT");
      EXPECT_EQ(counter(), std::to_string(before + 1));
    }
  }
}

}  // namespace
