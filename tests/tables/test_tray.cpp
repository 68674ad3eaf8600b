// The tray and trace-data tables on the real server, opened through the data application
// object: tray allocation over a range (gaps, wrapping, widths, a full range), two
// workstations allocating at once, and the trace data keyed by order.
#include <gtest/gtest.h>

#include <vector>

#include "tests/tables/apptablestest.h"

namespace {

class TrayTest : public apptablestest::AppTablesTest {
 protected:
  tzytray& trays() {
    openapp().Opentraytable("ann");
    EXPECT_TRUE(app->TrayOpened);
    return *app->trayobj;
  }
  void settrays(const std::vector<std::pair<std::string, std::string>>& rows) {
    conn.Execute("DELETE FROM tray");
    for (const auto& [tray, order] : rows)
      conn.Execute("INSERT INTO tray (TrayId, orderid) VALUES (" + q(tray) + ", " + q(order) + ")");
  }
  std::string orderin(const std::string& tray) {
    return one("SELECT orderid FROM tray WHERE TrayId = " + q(tray));
  }
};

TEST_F(TrayTest, AllocatesTheNextFreeTrayOfTheRange) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> stored;
    std::string from, to, lasttray, expected;
  };
  const std::vector<std::pair<std::string, std::string>> fourtrays = {
      {"001", "A1"}, {"002", "A2"}, {"003", "A3"}, {"004", "A4"}};
  std::vector<std::pair<std::string, std::string>> ninetrays;
  for (int i = 1; i <= 9; ++i) ninetrays.push_back({std::to_string(i), "N" + std::to_string(i)});
  const std::vector<Case> cases = {
      {"first gap in the stored trays", fourtrays, "001", "200", "", "005"},
      {"a gap before the end is taken", {{"001", "A1"}, {"003", "A3"}}, "001", "200", "", "002"},
      {"after the last tray given", fourtrays, "001", "200", "002", "005"},
      {"wraps after the end of the range", {}, "001", "200", "200", "001"},
      {"width comes from the range's end", {}, "1", "99", "6", "07"},
      {"taken trays are skipped, wrapping",
       {{"198", "X"}, {"199", "X"}, {"200", "X"}, {"001", "X"}},
       "001",
       "200",
       "197",
       "002"},
      {"a free tray row (no order) is reused", {{"001", ""}}, "001", "200", "", "001"},
      {"a full range gives nothing", ninetrays, "1", "9", "", ""},
      {"the scan beyond the range wraps to a full range", fourtrays, "001", "003", "", ""},
  };
  tzytray& t = trays();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settrays(c.stored);
    const int before = count("tray");
    const std::string got = t.assignnextautotray(c.from, c.to, "NEWORDER", c.lasttray);
    EXPECT_EQ(got, c.expected);
    if (c.expected.empty()) {
      EXPECT_EQ(count("tray"), before);
      EXPECT_EQ(count("tray", "orderid = \"NEWORDER\""), 0);
    } else {
      EXPECT_EQ(orderin(c.expected), "NEWORDER");
      EXPECT_EQ(count("tray", "orderid = \"NEWORDER\""), 1);
    }
  }
}

TEST_F(TrayTest, TwoWorkstationsAllocatingGetDifferentTrays) {
  settrays({{"001", "OLD"}});
  tzytray& first = trays();
  auto other = station();
  tzytray second;
  ASSERT_TRUE(second.openprimary(dbname));
  ASSERT_NE(second.mysqldb, first.mysqldb);
  second.refreshonfind = false;

  // One after the other: the second sees the first one's tray on the server, not in the rows
  // it loaded at opening.
  EXPECT_EQ(first.assignnextautotray("001", "010", "ORDER-A", "001"), "002");
  EXPECT_EQ(second.assignnextautotray("001", "010", "ORDER-B", "001"), "003");

  // At the same moment: the second workstation takes the tray the first has just found free,
  // between its probe and its write. The first's write is refused and it moves on.
  bool fired = false;
  std::string taken;
  app->dbobj->connection->SetTracer([&](const std::string& statement) {
    if (fired || statement.find("INSERT") == std::string::npos) return;
    fired = true;
    taken = second.assignnextautotray("001", "010", "ORDER-D", "003");
  });
  const std::string mine = first.assignnextautotray("001", "010", "ORDER-C", "003");
  app->dbobj->connection->SetTracer(nullptr);
  ASSERT_TRUE(fired);
  EXPECT_EQ(taken, "004");
  EXPECT_EQ(mine, "005");
  EXPECT_EQ(orderin("004"), "ORDER-D");
  EXPECT_EQ(orderin("005"), "ORDER-C");
  EXPECT_EQ(count("tray"), 5);

  // Nothing of the refused write is left to be sent again.
  EXPECT_FALSE(first.UpdatesPending());
  EXPECT_EQ(first.assignnextautotray("001", "010", "ORDER-E", "005"), "006");
  EXPECT_EQ(count("tray"), 6);
}

TEST_F(TrayTest, ReadsUpdatesAndAddsTrays) {
  settrays({{"001", "A1"}, {"002", "A2"}});
  tzytray& t = trays();
  EXPECT_EQ(t.readtray("001"), "A1");
  EXPECT_EQ(t.readtray("009"), "");

  // Another program fills a tray: the loaded rows do not know it, the server does.
  conn.Execute("INSERT INTO tray (TrayId, orderid) VALUES (\"003\", \"B3\")");
  EXPECT_EQ(t.readtray("003"), "");
  EXPECT_EQ(t.readlivetray("003"), "B3");
  EXPECT_EQ(t.numberofrecords(), 1);
  EXPECT_EQ(t.readlivetray("\" or 1=1 -- "), "");

  ASSERT_TRUE(t.loadall());
  EXPECT_TRUE(t.updatetray("002", "C2"));
  EXPECT_TRUE(t.updatetray("007", "C7"));
  EXPECT_EQ(orderin("002"), "C2");
  EXPECT_EQ(orderin("007"), "C7");
  EXPECT_EQ(count("tray"), 4);
}

TEST_F(TrayTest, TraceDataByOrder) {
  openapp().OpenVCAtable("ann");
  ASSERT_TRUE(app->VCAOpened);
  EXPECT_EQ(layout("vca"),
            "OrderId varchar(40);Jobnum int(10);Updated char(10);Tracedata longtext;");
  tzyvca& v = *app->vcaobj;
  EXPECT_EQ(v.limitcount, 10);
  v.d = {"Acc1Ref", 4711, "2501011200", "R=1;2;3\r\nL=4;5;6"};
  ASSERT_TRUE(v.adddata()) << globaljarerror->errormess;

  EXPECT_EQ(v.readvca("ACC1REF"), "4711");
  EXPECT_EQ(v.d.tracedata, "R=1;2;3\r\nL=4;5;6");
  EXPECT_EQ(v.readvca("nobody"), "");
  EXPECT_EQ(v.readvca("\" or \"1\"=\"1"), "");

  app->CloseVCA();
  EXPECT_FALSE(app->VCAOpened);
  EXPECT_EQ(app->vcaobj, nullptr);
  EXPECT_TRUE(app->CheckVCAOpen("ann"));  // the table exists now: opened without creating
}

}  // namespace
