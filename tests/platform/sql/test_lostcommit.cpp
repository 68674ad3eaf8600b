// A connection lost while a change set is applied: through a relay that cuts the connection at
// the COMMIT, the data set finds out from the server whether the transaction was stored before
// it writes anything again, so a row is never written twice nor lost. The marker that tells it
// costs no round trip of its own, and a new session prepares the statements again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sqldataset.h"
#include "platform/sqlhelpers.h"
#include "tests/platform/sql/cutproxy.h"
#include "tests/platform/sql/sqltestserver.h"
#include "tests/support/endsession.h"

using platform::SqlConnection;
using platform::SqlDataSet;
using platform::SqlError;
using platform::SqlOutcome;
using sqltest::CutProxy;

namespace {

class LostCommitTest : public sqltest::SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    conn.Execute("CREATE TABLE keyed (id INT NOT NULL PRIMARY KEY, name VARCHAR(20))");
    conn.Execute("CREATE TABLE autos (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20))");
    proxy = std::make_unique<CutProxy>(sqltest::serverparams(true).Port);
    auto p = otherparams(true);
    p.Port = proxy->Port();
    relayed.SetLogger([this](const std::string& line) { relaylog.push_back(line); });
    relayed.Connect(p);
  }
  void TearDown() override {
    relayed.Close();
    proxy.reset();
    SqlTest::TearDown();
  }
  int count(const std::string& table) {
    return std::stoi(conn.Query("SELECT COUNT(*) FROM " + table).Text(0, 0));
  }
  // Appends the row and applies it on the relayed connection; what the apply sent.
  platform::SqlTraffic applyrow(SqlDataSet& ds, int id) {
    ds.Append();
    ds.SetText("id", std::to_string(id));
    ds.SetText("name", "n");
    ds.Post();
    const platform::SqlTraffic before = relayed.Traffic();
    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    platform::SqlTraffic t = relayed.Traffic();
    t.Statements -= before.Statements;
    t.Prepares -= before.Prepares;
    t.RoundTrips -= before.RoundTrips;
    return t;
  }
  std::unique_ptr<CutProxy> proxy;
  SqlConnection relayed;
  std::vector<std::string> relaylog;
};

TEST_F(LostCommitTest, SettledBeforeWritingAgain) {
  struct Case {
    const char* table;
    CutProxy::Cut cut;
    bool stored;  // by the cut apply
  } cases[] = {
      {"keyed", CutProxy::Cut::AfterCommit, true},
      {"autos", CutProxy::Cut::AfterCommit, true},
      {"keyed", CutProxy::Cut::BeforeCommit, false},
      {"autos", CutProxy::Cut::BeforeCommit, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + (c.stored ? " after" : " before"));
    conn.Execute(std::string("DELETE FROM ") + c.table);
    SqlDataSet ds(&relayed);
    ds.Open(std::string("SELECT * FROM ") + c.table);
    ds.Append();
    if (std::string(c.table) == "keyed") ds.SetText("id", "7");
    ds.SetText("name", "one");
    ds.Post();
    proxy->Arm(c.cut);
    try {
      (void)ds.ApplyUpdates(-1);
      ADD_FAILURE() << "the apply was not cut";
    } catch (const SqlError& e) {
      EXPECT_TRUE(e.Outcome() == SqlOutcome::Lost || e.Outcome() == SqlOutcome::NotRun || e.Outcome() == SqlOutcome::TransactionGone) << e.what();
    }
    EXPECT_TRUE(proxy->Cutdone());
    EXPECT_EQ(count(c.table), c.stored ? 1 : 0);
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_TRUE(ds.ApplyUnsettled());
    // Unreachable server: nothing can be settled, and nothing is lost.
    EXPECT_THROW((void)ds.ApplyUpdates(-1), SqlError);
    EXPECT_THROW(ds.Edit(), SqlError);
    EXPECT_EQ(ds.ChangeCount(), 1);

    relayed.Reconnect();
    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_FALSE(ds.ApplyUnsettled());
    EXPECT_EQ(count(c.table), 1);
    const std::string id = conn.Query(std::string("SELECT id FROM ") + c.table).Text(0, 0);
    ds.First();
    EXPECT_EQ(ds.AsText("id"), id);  // the held row has the server's key
    EXPECT_EQ(ds.ApplyUpdates(-1), 0);  // nothing left to write
    EXPECT_EQ(count(c.table), 1);
    // The marker table holds the markers; they are not part of the data.
    EXPECT_GE(std::stoi(conn.Query("SELECT COUNT(*) FROM jarapplymarks").Text(0, 0)), 1);
  }
}

TEST_F(LostCommitTest, EditingSettlesFirst) {
  conn.Execute("INSERT INTO keyed VALUES (1, \"a\")");
  SqlDataSet ds(&relayed);
  ds.Open("SELECT * FROM keyed");
  ds.Edit();
  ds.SetText("name", "b");
  ds.Post();
  proxy->Arm(CutProxy::Cut::AfterCommit);
  EXPECT_THROW((void)ds.ApplyUpdates(-1), SqlError);
  relayed.Reconnect();
  // The next edit finds the first change stored and starts from there.
  ds.Edit();
  ds.SetText("name", "c");
  ds.Post();
  EXPECT_FALSE(ds.ApplyUnsettled());
  EXPECT_EQ(ds.ChangeCount(), 1);
  EXPECT_EQ(ds.ApplyUpdates(-1), 0);
  EXPECT_EQ(conn.Query("SELECT name FROM keyed").Text(0, 0), "c");
}

TEST_F(LostCommitTest, OldMarkersAreRemoved) {
  SqlDataSet ds(&relayed);
  ds.Open("SELECT * FROM keyed");
  ds.Append();
  ds.SetText("id", "1");
  ds.Post();
  ASSERT_EQ(ds.ApplyUpdates(-1), 0);
  conn.Execute("INSERT INTO jarapplymarks VALUES (\"old\", NOW() - INTERVAL 8 DAY)");
  relayed.Reconnect();  // a new session purges once
  ds.Edit();
  ds.SetText("name", "x");
  ds.Post();
  ASSERT_EQ(ds.ApplyUpdates(-1), 0);
  EXPECT_EQ(conn.Query("SELECT COUNT(*) FROM jarapplymarks WHERE Token = \"old\"").Text(0, 0), "0");
  EXPECT_EQ(conn.Query("SELECT COUNT(*) FROM jarapplymarks").Text(0, 0), "2");
}

TEST_F(LostCommitTest, TheMarkerTravelsWithTheStart) {
  SqlDataSet ds(&relayed);
  ds.Open("SELECT * FROM keyed");
  (void)applyrow(ds, 1);  // the session makes its marker table and prepares the INSERT
  const int marks = count("jarapplymarks");
  for (int id = 2; id <= 4; ++id) {
    SCOPED_TRACE(id);
    const platform::SqlTraffic t = applyrow(ds, id);
    EXPECT_EQ(t.Statements, 4u);  // START, the marker, the INSERT, COMMIT
    EXPECT_EQ(t.RoundTrips, 3u);  // START with the marker, the INSERT, COMMIT
    EXPECT_EQ(t.Prepares, 0u);    // the INSERT prepared in the first apply serves again
  }
  EXPECT_EQ(count("jarapplymarks"), marks + 3);  // every transaction still leaves its marker
  EXPECT_EQ(count("keyed"), 4);
}

TEST_F(LostCommitTest, ANewSessionPreparesAgainAndGoesOn) {
  SqlDataSet ds(&relayed);
  ds.Open("SELECT * FROM keyed");
  int lost = 0;
  for (int id = 1; id <= 6; ++id) {
    SCOPED_TRACE(id);
    // The session goes in the middle of the batch, between two applies.
    if (id == 4) {
      SqlConnection killer;
      killer.Connect(otherparams(true));  // the relayed session's account
      testsupport::endsession(killer, relayed.ThreadId());
    }
    ds.Append();
    ds.SetText("id", std::to_string(id));
    ds.Post();
    try {
      EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    } catch (const SqlError& e) {
      EXPECT_TRUE(e.Outcome() == SqlOutcome::Lost || e.Outcome() == SqlOutcome::NotRun || e.Outcome() == SqlOutcome::TransactionGone) << e.what();
      ++lost;
      relayed.Reconnect();
      EXPECT_EQ(relayed.PreparedCount(), 0u);  // the statements of the old session are gone
      EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    }
  }
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(count("keyed"), 6);
  EXPECT_EQ(conn.Query("SELECT COUNT(DISTINCT id) FROM keyed").Text(0, 0), "6");
  EXPECT_EQ(relayed.Traffic().Prepares, 2u);  // once in each session
}

}  // namespace
