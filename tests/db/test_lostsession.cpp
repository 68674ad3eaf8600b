// A table of the layer on a session of the caller's: a table that cannot be opened inside a
// transaction of the caller's leaves that transaction as it stands.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/mysqljartable.h"
#include "tests/db/dbtest.h"
#include "tests/platform/sql/cutproxy.h"

namespace {

using sqltest::CutProxy;

class LostSessionTableTest : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    conn.Execute("CREATE TABLE k (id INT NOT NULL PRIMARY KEY, v VARCHAR(10)) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE marks (tag VARCHAR(20)) ENGINE=InnoDB");
    auto s = sqltest::serverstate();
    proxy = std::make_unique<CutProxy>(static_cast<unsigned>(std::stoul(s["port"])));
    // The layer's database reaches the server through the relay.
    db.reset();
    db = std::make_unique<tMysqlJardatabase>(dbname);
    db->configure(dbname, s["user"], s["password"], platform::SqlLoopbackHost,
                  static_cast<int>(proxy->Port()));
    db->open();
    killer.Connect(otherparams(true));  // the account the database object uses
  }
  void TearDown() override {
    tables.clear();
    db.reset();
    proxy.reset();
    dbtest::DbTest::TearDown();
  }
  platform::SqlConnection& c() { return *db->connection; }

  std::unique_ptr<CutProxy> proxy;
  platform::SqlConnection killer;
};

// A table that cannot be opened inside a transaction of the caller's leaves that transaction
// standing: the caller's COMMIT stores what the caller wrote in it.
TEST_F(LostSessionTableTest, ATableThatCannotOpenLeavesTheCallersTransaction) {
  const unsigned long session = c().ThreadId();
  c().Execute("START TRANSACTION");
  c().Execute("INSERT INTO marks VALUES ('kept')");
  tmysqljartable& t = newtable();
  EXPECT_FALSE(t.open(dbname, "nosuchtable", 0));
  EXPECT_TRUE(c().InTransaction());
  EXPECT_EQ(c().ThreadId(), session);
  c().Execute("COMMIT");
  EXPECT_EQ(count("marks", "tag = 'kept'"), 1);
}

}  // namespace
