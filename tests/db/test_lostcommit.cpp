// A table whose connection is cut at the COMMIT of a write: the write is reported stored
// exactly when the server has it once, and nothing stays pending. A session lost in the middle
// of a run of writes is made again, its statements prepared again, and the run goes on.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/mysqljartable.h"
#include "platform/sqloutcome.h"
#include "tests/db/dbtest.h"
#include "tests/platform/sql/cutproxy.h"
#include "tests/support/endsession.h"

using sqltest::CutProxy;

namespace {

class LostCommitTableTest : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    conn.Execute("CREATE TABLE keyed (id INT NOT NULL PRIMARY KEY, name VARCHAR(20))");
    conn.Execute("CREATE TABLE autos (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20))");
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
    tables.clear();
    db.reset();
    proxy.reset();
    dbtest::DbTest::TearDown();
  }
  std::unique_ptr<CutProxy> proxy;
};

TEST_F(LostCommitTableTest, WrittenOnceWhereverTheCut) {
  struct Case {
    const char* table;
    CutProxy::Cut cut;
  } cases[] = {
      {"keyed", CutProxy::Cut::AfterCommit},
      {"autos", CutProxy::Cut::AfterCommit},
      {"keyed", CutProxy::Cut::BeforeCommit},
      {"autos", CutProxy::Cut::BeforeCommit},
  };
  for (const Case& c : cases) {
    const std::string table = c.table;
    SCOPED_TRACE(table + (c.cut == CutProxy::Cut::AfterCommit ? " after" : " before"));
    conn.Execute("DELETE FROM " + table);
    tmysqljartable& t = opentable(table);
    ASSERT_TRUE(t.setupdatemode(false));
    if (table == "keyed") t.putfield(0, "7");
    t.putfield(1, "one");
    proxy->Arm(c.cut);
    layer->mark();
    EXPECT_TRUE(t.writerecord()) << globaljarerror->errormess;
    EXPECT_TRUE(proxy->Cutdone());
    EXPECT_TRUE(layer->logged("reconnected to apply updates"));
    EXPECT_FALSE(t.UpdatesPending());
    EXPECT_EQ(count(table), 1);
    // The held row carries the server's key, so a change to it reaches that row.
    ASSERT_TRUE(t.gotofirst());
    ASSERT_TRUE(t.readrecord());
    EXPECT_EQ(t.getfield(0), one("SELECT id FROM " + table));
    ASSERT_TRUE(t.setupdatemode(true));
    t.putfield(1, "two");
    EXPECT_TRUE(t.writerecord()) << globaljarerror->errormess;
    EXPECT_EQ(one("SELECT name FROM " + table), "two");
    EXPECT_EQ(count(table), 1);
    t.close();
  }
}

TEST_F(LostCommitTableTest, ASessionLostMidwayIsPreparedAgain) {
  tmysqljartable& t = opentable("keyed");
  platform::SqlConnection& c = *db->connection;
  const platform::SqlTraffic before = c.Traffic();
  layer->mark();
  for (int id = 1; id <= 6; ++id) {
    SCOPED_TRACE(id);
    if (id == 4) {
      platform::SqlConnection killer;
      killer.Connect(otherparams(true));  // the account the database object uses
      testsupport::endsession(killer, c);
    }
    ASSERT_TRUE(t.setupdatemode(false));
    t.putfield(0, std::to_string(id));
    t.putfield(1, "n");
    EXPECT_TRUE(t.writerecord()) << globaljarerror->errormess;
  }
  // The session the server ended is seen before the write is sent: it goes on a new one.
  EXPECT_FALSE(layer->logged("reconnected to apply updates"));
  EXPECT_FALSE(t.UpdatesPending());
  EXPECT_EQ(count("keyed"), 6);
  EXPECT_EQ(one("SELECT COUNT(DISTINCT id) FROM keyed"), "6");
  EXPECT_EQ(c.Traffic().Prepares - before.Prepares, 2u);  // once in each session
  t.close();
}

// A write inside a transaction its caller opened belongs to that transaction: when the
// session is lost under it, the layer reports the failure with the server's number and keeps
// nothing queued, and neither writes it on a new session of its own nor gives the caller a
// new session behind its back (its later statements would run outside the transaction).
class CallersTransactionTest : public dbtest::DbTest {};

TEST_F(CallersTransactionTest, AWriteOfALostTransactionIsNeverAppliedOnItsOwn) {
  conn.Execute("CREATE TABLE keyed (id INT NOT NULL PRIMARY KEY, name VARCHAR(20))");
  tmysqljartable& t = opentable("keyed");
  platform::SqlConnection& c = *db->connection;
  c.Execute("START TRANSACTION");
  {
    platform::SqlConnection killer;
    killer.Connect(otherparams(true));  // the account the database object uses
    testsupport::endsession(killer, c.ThreadId());
  }
  layer->mark();
  ASSERT_TRUE(t.setupdatemode(false));
  t.putfield(0, "7");
  t.putfield(1, "one");
  EXPECT_FALSE(t.writerecord());
  EXPECT_TRUE(platform::sqlfailureof(t.applyerrno) == platform::SqlFailure::SessionLost) << t.applyerrno << " " << t.applyerrmess;
  EXPECT_EQ(globaljarerror->sqlerrno, t.applyerrno);
  EXPECT_FALSE(t.UpdatesPending());
  EXPECT_FALSE(layer->logged("reconnected to apply updates"));
  EXPECT_EQ(count("keyed"), 0);
  EXPECT_THROW(c.Execute("INSERT INTO keyed VALUES (8, 'after')"), platform::SqlError);
  EXPECT_EQ(count("keyed"), 0);

  // Nothing runs until the caller ends its lost transaction; then the table opens on a new
  // session, and a write on it is written.
  EXPECT_FALSE(t.runsql("select * from keyed where id > 0"));
  c.Execute("ROLLBACK");
  EXPECT_TRUE(t.closeandreopen());
  globaljarerror->clearerror();
  ASSERT_TRUE(t.setupdatemode(false));
  t.putfield(0, "9");
  t.putfield(1, "two");
  EXPECT_TRUE(t.writerecord()) << globaljarerror->errormess;
  EXPECT_EQ(one("SELECT GROUP_CONCAT(id) FROM keyed"), "9");
  t.close();
}

}  // namespace
