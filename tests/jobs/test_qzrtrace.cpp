// The trace table object against the real server.
#include <gtest/gtest.h>

#include <functional>

#include "jobs/QZRDataMod.h"
#include "platform/datetime.h"
#include "tests/jobs/jobsdbtest.h"
#include "traces/omafile.h"

namespace {

class TraceTable : public jobstest::JobsDbTest {
 protected:
  void SetUp() override {
    JobsDbTest::SetUp();
    layer->setclock(platform::encodedatetime(2025, 3, 4, 9, 8, 7));
  }
  void addtrace(const std::string& id, long long job, const std::string& updated, const std::string& data = "QQ==") {
    conn.Execute("INSERT INTO trace (OrderId, Jobnum, Updated, Tracedata) VALUES (" + platform::sql::str(conn, id) +
                 ", " + std::to_string(job) + ", " + platform::sql::str(conn, updated) + ", " +
                 platform::sql::str(conn, data) + ")");
  }
  std::string row(const std::string& id) {
    return one("SELECT CONCAT_WS('|', Jobnum, Updated, Tracedata) FROM trace WHERE OrderId = " +
               platform::sql::str(conn, id));
  }
};

TEST_F(TraceTable, WriteTraceAmendsOrInserts) {
  TDBTrace& t = opentrace("select * from trace where 1>1");
  tomafileobj oma;
  oma.omastr = "JOB=1\r\n";  // base64: Sk9CPTENCg==
  EXPECT_EQ(t.writetrace(true, "ACC1      R1", 5, oma), "");
  EXPECT_EQ(row("ACC1      R1"), "5|2503040908|Sk9CPTENCg==");
  layer->advance(60);
  oma.omastr = "JOB=2\r\n";
  EXPECT_EQ(t.writetrace(true, "ACC1      R1", 9, oma), "");
  EXPECT_EQ(row("ACC1      R1"), "5|2503040909|Sk9CPTINCg==");  // the row's job number stays
  EXPECT_EQ(t.writetrace(false, "ACC2      R2", 3, oma), "");
  EXPECT_EQ(row("ACC2      R2"), "3|2503040909|Sk9CPTINCg==");
  // A row the server refuses: the rejected apply is error 11, and the step tells.
  conn.Execute("CREATE TRIGGER refuse BEFORE INSERT ON trace FOR EACH ROW "
               "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
  TDBTrace& fresh = opentrace("select * from trace where 1>1");
  const std::string r = fresh.writetrace(false, "ACC1      R1", 4, oma);
  EXPECT_EQ(r.rfind("Error U", 0), 0u) << r;
  EXPECT_EQ(fresh.pperr, 11);
  tracecds.CancelUpdates();
  conn.Execute("DROP TRIGGER refuse");
  EXPECT_EQ(count("trace"), 2);
  // A key with quotes is only a key.
  TDBTrace& t2 = opentrace("select * from trace where 1>1");
  EXPECT_EQ(t2.writetrace(true, "x\" OR \"1\"=\"1", 1, oma), "");
  EXPECT_EQ(count("trace"), 3);
  EXPECT_EQ(t2.gettrace(" ACC1      R1 "), "Sk9CPTINCg==");
  EXPECT_EQ(t2.gettrace("x\" OR \"1\"=\"1"), "Sk9CPTINCg==");
  EXPECT_EQ(t2.gettrace("nothing"), "");
}

// Without amend mode every trace of an order is kept; whoever asks for the order's trace gets
// the newest, and amending changes only the newest.
TEST_F(TraceTable, SeveralTracesOfOneOrderTheNewestReadBack) {
  const std::string id = "ACC2      R2";
  tomafileobj oma;
  TDBTrace& t = opentrace("select * from trace where 1>1");
  oma.omastr = "JOB=1\r\n";
  EXPECT_EQ(t.writetrace(false, id, 3, oma), "");
  layer->advance(60);
  oma.omastr = "JOB=2\r\n";
  EXPECT_EQ(t.writetrace(false, id, 4, oma), "");
  EXPECT_EQ(t.pperr, 0);
  // Another workstation's object, which has loaded neither row, adds a third.
  TDBTrace& other = opentrace("select * from trace where 1>1");
  layer->advance(60);
  oma.omastr = "JOB=3\r\n";
  EXPECT_EQ(other.writetrace(false, id, 5, oma), "");
  EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT_WS('|', Jobnum, Updated, Tracedata) ORDER BY TraceId) FROM trace"),
            "3|2503040908|Sk9CPTENCg==,4|2503040909|Sk9CPTINCg==,5|2503040910|Sk9CPTMNCg==");

  TDBTrace& reader = opentrace("select * from trace where 1>1");
  EXPECT_EQ(reader.gettrace(id), "Sk9CPTMNCg==");
  TDBTrace& loaded = opentrace("select * from trace order by TraceId desc");
  EXPECT_EQ(loaded.readtracedata(id), "Sk9CPTMNCg==");
  EXPECT_EQ(loaded.tracerec.Jobnum, 5);
  // Amending and updating change the newest row only.
  layer->advance(60);
  oma.omastr = "JOB=4\r\n";
  TDBTrace& amender = opentrace("select * from trace where 1>1");
  EXPECT_EQ(amender.writetrace(true, id, 9, oma), "");
  EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT_WS('|', Jobnum, Tracedata) ORDER BY TraceId) FROM trace"),
            "3|Sk9CPTENCg==,4|Sk9CPTINCg==,5|Sk9CPTQNCg==");
  TDBTrace& updater = opentrace();
  updater.updatetrace(id, 6, "QQ==");
  EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT_WS('|', Jobnum, Tracedata) ORDER BY TraceId) FROM trace"),
            "3|Sk9CPTENCg==,4|Sk9CPTINCg==,6|QQ==");
  // Clearing the order's trace clears all of them, so no older one takes its place.
  updater.cleartrace(id);
  EXPECT_EQ(count("trace"), 0);
}

// A trace table keyed by the order key (one trace per order) is upgraded in place, its rows
// kept, by the lab tables script and by the lab data module when it binds the trace chain.
TEST_F(TraceTable, OldKeyUpgradedInPlace) {
  const struct {
    const char* how;
    std::function<void()> upgrade;
  } cases[] = {
      {"the lab tables script", [&] { sqltest::runscript(conn, sqltest::labtablesfile()); }},
      {"the lab data module", [&] {
         TQZRDataModule dm;
         ASSERT_TRUE(dm.opendatabase(*db)) << dm.sqlerrorlist.Text();
         ASSERT_TRUE(dm.DBTrace);
       }},
      {"the key upgrade", [&] {
         std::string error;
         EXPECT_TRUE(upgradetracekey(conn, "trace", error)) << error;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    conn.Execute("DROP TABLE trace");
    conn.Execute("CREATE TABLE trace (`OrderId` VARCHAR(40) NOT NULL, `Jobnum` BIGINT NULL DEFAULT NULL, "
                 "`Updated` VARCHAR(12) NULL DEFAULT NULL, `Tracedata` LONGTEXT NULL DEFAULT NULL, "
                 "PRIMARY KEY (`OrderId`), KEY `Jobnum` (`Jobnum`), KEY `Updated` (`Updated`))");
    addtrace("A1", 1, "2503040000", "QQ==");
    addtrace("A2", 2, "2503041200", "Qg==");
    c.upgrade();
    EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT_WS('|', TraceId, OrderId, Jobnum, Updated, Tracedata) ORDER BY TraceId) "
                  "FROM trace"),
              "1|A1|1|2503040000|QQ==,2|A2|2|2503041200|Qg==");
    EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT(column_name, ' ', column_key) ORDER BY ordinal_position) FROM "
                  "information_schema.columns WHERE table_schema = DATABASE() AND table_name = 'trace'"),
              "OrderId MUL,Jobnum MUL,Updated MUL,Tracedata ,TraceId PRI");
    // Once upgraded, nothing more happens, and a second trace of an order is kept.
    std::string error;
    EXPECT_TRUE(upgradetracekey(conn, "trace", error)) << error;
    tomafileobj oma;
    oma.omastr = "JOB=2\r\n";
    TDBTrace& t = opentrace("select * from trace where 1>1");
    EXPECT_EQ(t.writetrace(false, "A1", 7, oma), "");
    EXPECT_EQ(count("trace"), 3);
    EXPECT_EQ(t.gettrace("A1"), "Sk9CPTINCg==");
  }
  std::string error;
  EXPECT_FALSE(upgradetracekey(conn, "no_such_table", error));
  EXPECT_FALSE(error.empty());
}

TEST_F(TraceTable, UpdateTraceWritesOnlyChanges) {
  addtrace("A1", 5, "2501011200", "QQ==");
  TDBTrace& t = opentrace();
  t.updatetrace("A1", 5, "QQ==");
  EXPECT_EQ(tracecds.ChangeCount(), 0);
  EXPECT_EQ(row("A1"), "5|2501011200|QQ==");
  t.updatetrace("A1", 6, "QQ==");
  EXPECT_EQ(row("A1"), "6|250304|QQ==");
  t.updatetrace("B2", 7, "Qg==");
  EXPECT_EQ(row("B2"), "7|250304|Qg==");
  EXPECT_EQ(t.readtracedata("B2"), "Qg==");
  EXPECT_EQ(t.readtracedata("B"), "");
  t.cleartrace(" B2 ");
  EXPECT_EQ(count("trace"), 1);
}

TEST_F(TraceTable, RangesAndDays) {
  addtrace("A1", 1, "2503040000");
  addtrace("A2", 2, "2503041200");
  addtrace("A3", 3, "250304");
  addtrace("A4", 4, "2503031200");
  addtrace("A5", 5000000000LL, "2503051200");
  TDBTrace& t = opentrace();
  EXPECT_EQ(t.readtraces(1, 5000000000LL, 0), 5);
  EXPECT_EQ(traceds.Lastsql,
            "SELECT * FROM `trace` WHERE (`Jobnum` >= 1) AND (`JobNum` <= 5000000000) ORDER BY `jobnum` ASC");
  EXPECT_EQ(t.readtraces(2, 4, 2), 2);
  EXPECT_EQ(traceds.Lastsql.substr(traceds.Lastsql.size() - 8), " LIMIT 2");
  std::string sql;
  EXPECT_EQ(t.readtracessince("250304", 0, 0, sql), 3);  // A1, A2 and A5; not the day-only stamp
  EXPECT_EQ(sql, "select * from trace where `Updated` >= '2503040000'");
  EXPECT_EQ(t.readtracessince("250304", 1, 1, sql), 1);
  EXPECT_EQ(sql, "select * from trace where `Updated` >= '2503040000' AND `Jobnum` > 1 LIMIT 1");
  EXPECT_EQ(t.readtracessince("9\" OR \"1\"=\"1", 0, 0, sql), 0);
}

TEST_F(TraceTable, ListSelections) {
  addtrace("A1", 1, "2503040000");
  addtrace("A2", 2, "2503041200");
  TDBTrace& t = opentrace();
  StringList none;
  t.readtraceorderidsfromalist(none, "u");
  EXPECT_EQ(traceds.Lastsql, "select * from trace where `orderid` ='1'");
  EXPECT_EQ(t.numberofrecords(), 0);
  t.readtracesromalist(none, "u");
  EXPECT_EQ(traceds.Lastsql, "select * from trace where `jobnum` ='0'");
  StringList ids{"A1", "x\" OR \"1\"=\"1"};
  t.readtraceorderidsfromalist(ids, "u");
  EXPECT_NE(traceds.Lastsql.find("JOIN"), std::string::npos);
  EXPECT_EQ(t.numberofrecords(), 1);
  StringList nums{"2"};
  t.readtracesromalist(nums, "u");
  EXPECT_EQ(t.numberofrecords(), 1);
  std::string s = "\"A1\",\"A2\"";
  t.readtraceorderidsfromastr(s, "u");
  EXPECT_EQ(t.numberofrecords(), 2);
  s = "\"A1\") OR (1=1";
  t.readtraceorderidsfromastr(s, "u");
  EXPECT_EQ(traceds.Lastsql, "select * from trace where 1>1");
  s.clear();
  t.readtraceorderidsfromastr(s, "u");
  EXPECT_EQ(t.numberofrecords(), 0);
}

// Clearing an order's trace after a selection that loaded only some of its traces (the newest
// one, or none) leaves no trace of the order on the server; other orders keep theirs.
TEST_F(TraceTable, ClearTraceAfterAPartialSelection) {
  const std::string id = "ACC3      R3";
  for (const char* selection : {"select * from trace order by TraceId desc limit 1",
                                "select * from trace where 1>1", "select * from trace where Jobnum = 2"}) {
    SCOPED_TRACE(selection);
    conn.Execute("DELETE FROM trace");
    addtrace(id, 1, "250301");
    addtrace("ACC4      R4", 7, "250301");
    addtrace(id, 2, "250302");
    addtrace(id, 3, "250303");
    TDBTrace& t = opentrace(selection);
    t.cleartrace(" " + id + " ");
    EXPECT_TRUE(t.pp);
    EXPECT_EQ(count("trace", "OrderId = " + platform::sql::str(conn, id)), 0);
    EXPECT_EQ(count("trace"), 1);
    EXPECT_EQ(t.gettrace(id), "");
  }
}

TEST_F(TraceTable, WithoutDataSet) {
  TDBTrace t;
  EXPECT_EQ(t.numberofrecords(), -1);
  EXPECT_FALSE(t.findrecord("A"));
  EXPECT_EQ(t.pperr, 10);
  t.addrecord();
  EXPECT_EQ(t.pperr, 10);
}

}  // namespace
