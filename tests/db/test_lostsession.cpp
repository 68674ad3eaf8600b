// A table that meets a lost session is never closed by it. Whatever the loss (a session killed
// or the network cut inside a transaction of the caller's, the network down in autocommit, the
// server restarted), a statement of the table fails with the reason while the caller's lost
// transaction refuses everything or the server cannot be reached, and the table stays open and
// says it cannot be used now; once the caller ended the lost transaction, or the server answers
// again, its next use of any kind makes the session again, reads its rows again and works, and
// so does the caller's own next transaction on the same connection. Nothing of the lost
// transaction is stored.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "db/mysqljartable.h"
#include "tests/db/dbtest.h"
#include "tests/db/sessionloss.h"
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

// A use of the table after the loss: true when it worked; a use that writes stores row id.
struct TableUse {
  const char* name;
  std::function<bool(tmysqljartable&, platform::SqlConnection&, int id)> run;
  bool writes;
};

bool addrow(tmysqljartable& t, int id) {
  if (!t.setupdatemode(false)) return false;
  t.putfield(0, std::to_string(id));
  t.putfield(1, "after");
  return t.writerecord();
}

TEST_F(LostSessionTableTest, TheNextUseAfterALostSessionWorks) {
  const TableUse uses[] = {
      {"a statement",
       [](tmysqljartable& t, platform::SqlConnection&, int id) {
         return t.runsql("select * from k where id <= " + std::to_string(id)) &&
                t.numberofrecords() > 0;
       },
       false},
      {"a search that reads the server again",
       [](tmysqljartable& t, platform::SqlConnection&, int id) {
         t.refreshonfind = true;
         return t.findkey(std::to_string(id - 1));
       },
       false},
      {"a move over the rows",
       [](tmysqljartable& t, platform::SqlConnection&, int) { return t.gotofirst(); }, false},
      {"a write", [](tmysqljartable& t, platform::SqlConnection&, int id) { return addrow(t, id); },
       true},
      {"a statement without rows",
       [](tmysqljartable& t, platform::SqlConnection&, int id) {
         return t.ExecSQL("INSERT INTO k VALUES (" + std::to_string(id) + ", 'after')", false);
       },
       true},
      {"a write in the caller's new transaction",
       [](tmysqljartable& t, platform::SqlConnection& c, int id) {
         // The caller's own START works once the table has its session again.
         if (!t.usable()) return false;
         c.Execute("START TRANSACTION");
         const bool written = addrow(t, id);
         c.Execute("COMMIT");
         return written;
       },
       true},
      {"opened again",
       [](tmysqljartable& t, platform::SqlConnection&, int) { return t.closeandreopen(); },
       false},
      {"the caller's own transaction before any use of the table",
       [](tmysqljartable& t, platform::SqlConnection& c, int id) {
         c.Execute("START TRANSACTION");
         c.Execute("INSERT INTO k VALUES (" + std::to_string(id) + ", 'after')");
         c.Execute("COMMIT");
         return t.runsql("select * from k where id = " + std::to_string(id)) &&
                t.numberofrecords() == 1;
       },
       true},
  };
  int id = 0;
  for (const dbtest::sessionloss& loss : dbtest::sessionlosses()) {
    for (const TableUse& use : uses) {
      SCOPED_TRACE(std::string(loss.name) + ", then " + use.name);
      id += 10;
      const std::string tag = "m" + std::to_string(id);
      conn.Execute("INSERT INTO k VALUES (" + std::to_string(id - 1) + ", 'before')");
      tmysqljartable& t = opentable("k");
      ASSERT_TRUE(t.TableOpen);
      if (loss.callers) {
        c().Execute("START TRANSACTION");
        c().Execute("INSERT INTO marks VALUES ('" + tag + "')");
      }
      dbtest::makeloss(loss, *proxy, killer, c().ThreadId(), dbname, conn.ThreadId());
      globaljarerror->clearerror();
      EXPECT_FALSE(t.runsql("select * from k where id < " + std::to_string(id)));
      EXPECT_NE(globaljarerror->errorcode, 0);
      // Left open, not usable now.
      EXPECT_TRUE(t.TableOpen);
      EXPECT_FALSE(t.usable());
      if (loss.callers) {
        c().Execute("ROLLBACK");
        EXPECT_FALSE(c().TransactionLost());
      }
      if (loss.away) {
        EXPECT_FALSE(t.usable());
        proxy->Up();
      }
      globaljarerror->clearerror();
      EXPECT_TRUE(use.run(t, c(), id)) << globaljarerror->errormess;
      EXPECT_TRUE(t.TableOpen);
      EXPECT_TRUE(t.usable()) << globaljarerror->errormess;
      EXPECT_EQ(count("k", "id = " + std::to_string(id)), use.writes ? 1 : 0);
      EXPECT_EQ(count("marks", "tag = '" + tag + "'"), 0);
      // The connection serves the caller's next transaction.
      c().Execute("START TRANSACTION");
      c().Execute("INSERT INTO marks VALUES ('" + tag + "-next')");
      c().Execute("COMMIT");
      EXPECT_EQ(count("marks", "tag = '" + tag + "-next'"), 1);
      t.close();
    }
  }
}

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
