// The trace table object against the real server.
#include <gtest/gtest.h>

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
  // Without amend mode a second row of the same order is refused by the key: the step tells.
  const std::string r = t.writetrace(false, "ACC2      R2", 4, oma);
  EXPECT_EQ(r.rfind("Error U", 0), 0u) << r;
  EXPECT_EQ(t.pperr, 4);
  EXPECT_EQ(count("trace"), 2);
  // A row the data set has not loaded is refused by the server: the rejected apply is error 11.
  TDBTrace& fresh = opentrace("select * from trace where 1>1");
  EXPECT_EQ(fresh.writetrace(false, "ACC1      R1", 4, oma).rfind("Error U", 0), 0u);
  EXPECT_EQ(fresh.pperr, 11);
  tracecds.CancelUpdates();
  // A key with quotes is only a key.
  TDBTrace& t2 = opentrace("select * from trace where 1>1");
  EXPECT_EQ(t2.writetrace(true, "x\" OR \"1\"=\"1", 1, oma), "");
  EXPECT_EQ(count("trace"), 3);
  EXPECT_EQ(t2.gettrace(" ACC1      R1 "), "Sk9CPTINCg==");
  EXPECT_EQ(t2.gettrace("x\" OR \"1\"=\"1"), "Sk9CPTINCg==");
  EXPECT_EQ(t2.gettrace("nothing"), "");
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
  EXPECT_EQ(sql, "select * from trace where `Updated` >= \"2503040000\"");
  EXPECT_EQ(t.readtracessince("250304", 1, 1, sql), 1);
  EXPECT_EQ(sql, "select * from trace where `Updated` >= \"2503040000\" AND `Jobnum` > 1 LIMIT 1");
  EXPECT_EQ(t.readtracessince("9\" OR \"1\"=\"1", 0, 0, sql), 0);
}

TEST_F(TraceTable, ListSelections) {
  addtrace("A1", 1, "2503040000");
  addtrace("A2", 2, "2503041200");
  TDBTrace& t = opentrace();
  StringList none;
  t.readtraceorderidsfromalist(none, "u");
  EXPECT_EQ(traceds.Lastsql, "select * from trace where `orderid` =\"1\"");
  EXPECT_EQ(t.numberofrecords(), 0);
  t.readtracesromalist(none, "u");
  EXPECT_EQ(traceds.Lastsql, "select * from trace where `jobnum` =\"0\"");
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

TEST_F(TraceTable, WithoutDataSet) {
  TDBTrace t;
  EXPECT_EQ(t.numberofrecords(), -1);
  EXPECT_FALSE(t.findrecord("A"));
  EXPECT_EQ(t.pperr, 10);
  t.addrecord();
  EXPECT_EQ(t.pperr, 10);
}

}  // namespace
