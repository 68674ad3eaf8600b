// The loads of the jobs table object: their statements for ordinary values, the short and long
// key lists, and values that try to change the statement.
#include <gtest/gtest.h>

#include <functional>

#include "base/qzrconvert.h"
#include "tests/jobs/jobsdbtest.h"

namespace {

// Runs the loads of the jobs table object against four stored jobs and compares the statement
// sent, the log and the rows that arrive. One account holds a percent sign, so that pattern
// characters in a value can be told from wildcards. Key lists reach the table in two ways, written
// into the statement or through a key table, and the length of the list decides which. The last
// test needs no database and checks the parsers of textual key lists alone.
class JobsQueries : public jobstest::JobsDbTest {
 protected:
  void SetUp() override {
    JobsDbTest::SetUp();
    addjob(1, "ACC1      REF1");
    addjob(2, "ACC1      REF2");
    addjob(3, "ACC2      REF3");
    addjob(4, "A%C       REF4");
  }
};

TEST_F(JobsQueries, StatementsForOrdinaryValues) {
  TDBJobs& j = openjobs();
  struct Case {
    std::function<void()> run;
    std::string sql;
    int rows;
  };
  const Case cases[] = {
      {[&] { EXPECT_EQ(j.readjobs(1, 3, 0), 3); },
       "SELECT * FROM `jobs` WHERE (`AutoJobnum` >= 1) AND (`AutoJobNum` <= 3) ORDER BY `autojobnum` ASC", 3},
      {[&] { j.readjobs(1, 3, 2); },
       "SELECT * FROM `jobs` WHERE (`AutoJobnum` >= 1) AND (`AutoJobNum` <= 3) ORDER BY `autojobnum` ASC LIMIT 2", 2},
      {[&] { EXPECT_TRUE(j.readjobsforcustomer("ACC1", 0, 0, false)); },
       "SELECT * FROM `jobs` WHERE (`orderid` LIKE 'ACC1%' ESCAPE '!') ORDER BY `autojobnum` ASC", 2},
      {[&] { j.readjobsforcustomer("ACC", 2, 3, true); },
       "SELECT * FROM `jobs` WHERE (`orderid` LIKE 'ACC%' ESCAPE '!') AND (`AutoJobnum` >= 2) AND (`AutoJobNum` <= 3)"
       " ORDER BY `orderid` ASC",
       2},
      {[&] { j.readjobsforcustomer("", 2, 3, false); },
       "SELECT * FROM `jobs` WHERE(`AutoJobnum` >= 2) AND (`AutoJobNum` <= 3) ORDER BY `autojobnum` ASC", 2},
      {[&] { j.readjobsforcustomer("", 2, 0, false); },
       "SELECT * FROM `jobs` WHERE (`orderid` LIKE '%' ESCAPE '!') ORDER BY `autojobnum` ASC", 4},
      {[&] { j.readjobsforcustomer("ACC2", 2, 0, false); },
       "SELECT * FROM `jobs` WHERE (`orderid` LIKE 'ACC2%' ESCAPE '!') ORDER BY `autojobnum` ASC", 1},
      {[&] { EXPECT_TRUE(j.readjobdataviaSQL(" ACC1      REF2 ")); },
       "SELECT * FROM `jobs` WHERE `OrderId` = 'ACC1      REF2'", 1},
      {[&] { EXPECT_TRUE(j.readjobnumviaSQL(3)); }, "SELECT * FROM `jobs` WHERE `AutoJobnum` = '3'", 1},
      {[&] {
         // Numbers may come bare or in double quotes; both end up in single quotes in the
         // statement.
         std::string s = "1,\"2\"";
         j.readjobnumsfromastr(s, "u");
       },
       "select * from jobs where `autojobnum` in ('1','2')", 2},
      {[&] {
         std::string s = "\"ACC2      REF3\"";
         j.readjoborderidsfromastr(s, "u");
       },
       "select * from jobs where `orderid` in ('ACC2      REF3')", 1},
      {[&] { EXPECT_TRUE(j.clearcds()); }, "select * from jobs where 1>1", 0},
      {[&] { EXPECT_EQ(j.runsql("select * from jobs where AutoJobnum < 3"), 2); },
       "select * from jobs where AutoJobnum < 3", 2},
  };
  for (const Case& c : cases) {
    // Lastsql keeps just the latest statement, so each load is run and checked before the next
    // one.
    c.run();
    EXPECT_EQ(jobsds.Lastsql, c.sql);
    bool logged = false;
    // A log line carries other text in front, so the statement is looked for at its end.
    for (const std::string& line : jobsds.loglist) logged = logged || line.ends_with(" " + c.sql);
    EXPECT_TRUE(logged) << c.sql;
    EXPECT_EQ(j.numberofrecords(), c.rows) << c.sql;
  }
  // rerunsql repeats the last statement of the table, AutoJobnum < 3, and so finds jobs 1 and 2
  // again.
  j.rerunsql();
  EXPECT_EQ(j.numberofrecords(), 2);
  EXPECT_TRUE(j.readjobnumviaSQL(2));
  // A successful read also fills jobsrec from the row it found.
  EXPECT_EQ(j.jobsrec.OrderId, "ACC1      REF2");
  EXPECT_FALSE(j.readjobnumviaSQL(99));
  // A statement that fails gives -1, which keeps it apart from one that finds 0 rows.
  EXPECT_EQ(j.runsql("select * from nosuchtable"), -1);
}

TEST_F(JobsQueries, ReadAllModeLooksAmongTheLoadedRows) {
  TDBJobs& j = openjobs();
  j.ReadAllmode = true;
  // The statement is remembered, because in this mode a lookup must be answered from the loaded
  // rows without sending a new one.
  const std::string before = jobsds.Lastsql;
  EXPECT_TRUE(j.readjobsforcustomer("ACC1", 0, 0, false));
  EXPECT_TRUE(j.readjobdataviaSQL("ACC2      REF3"));
  EXPECT_EQ(j.jobsrec.AutoJobnum, 3);
  EXPECT_EQ(jobsds.Lastsql, before);
}

TEST_F(JobsQueries, HostileValuesChangeNothing) {
  TDBJobs& j = openjobs();
  // The account's pattern characters are literal.
  EXPECT_TRUE(j.readjobsforcustomer("A%", 0, 0, false));
  // As a wildcard, A% would match all four jobs; taken literally it matches just the key that
  // begins with A%C.
  EXPECT_EQ(j.numberofrecords(), 1);
  // Here the underscore would match ACC1 and ACC2 if it stood for one character; literally it
  // matches nothing.
  EXPECT_TRUE(j.readjobsforcustomer("A_C", 0, 0, false));
  EXPECT_EQ(j.numberofrecords(), 0);
  EXPECT_TRUE(j.readjobsforcustomer("\") OR (1=1) OR (\"", 0, 0, false));
  EXPECT_EQ(j.numberofrecords(), 0);
  EXPECT_FALSE(j.readjobdataviaSQL("x\" OR \"1\"=\"1"));
  EXPECT_EQ(j.numberofrecords(), 0);
  std::string s = "1) OR (1=1";
  j.readjobnumsfromastr(s, "u");
  // A text that does not parse as a list is refused whole and replaced by a selection without
  // rows.
  EXPECT_EQ(jobsds.Lastsql, "select * from jobs where 1>1");
  s = "\"a\") OR (1=1 -- ";
  j.readjoborderidsfromastr(s, "u");
  EXPECT_EQ(jobsds.Lastsql, "select * from jobs where 1>1");
  // In a StringList each entry is a value of its own, so the odd key matches nothing and REF1 is
  // still found.
  StringList keys{"\"; DROP TABLE jobs; --", "ACC1      REF1"};
  j.readjoborderidsfromalist(keys, "u");
  EXPECT_EQ(j.numberofrecords(), 1);
  StringList nums{"1 OR 1=1", "2"};
  // An entry that is no number does not spoil the rest: job 2 is still read.
  j.readjobsfromalist(nums, "u");
  EXPECT_EQ(j.numberofrecords(), 1);
  EXPECT_EQ(count("jobs"), 4);
}

TEST_F(JobsQueries, KeyListsShortAndLong) {
  TDBJobs& j = openjobs();
  struct Case {
    int n;
    bool keytable;
  };
  // The boundary lies between 399 keys, written into the statement, and 400, which go through the
  // key table.
  for (const Case c : {Case{0, false}, Case{399, false}, Case{400, true}}) {
    StringList nums, ids;
    for (int i = 1; i <= c.n; ++i) {
      nums.Add(inttotext(i));
      // The first three keys are those of jobs 1 to 3 and the rest match nothing. This gives 3
      // rows by key, while the numbers from 1 up cover all 4 jobs.
      ids.Add(i <= 3 ? "ACC" + std::string(i == 3 ? "2      REF3" : "1      REF" + inttotext(i)) : "X" + inttotext(i));
    }
    j.readjobsfromalist(nums, "u1");
    const bool viatable = jobsds.Lastsql.find("LookID") != std::string::npos;
    EXPECT_EQ(viatable, c.keytable) << c.n << " " << jobsds.Lastsql.substr(0, 80);
    EXPECT_EQ(j.numberofrecords(), c.n ? 4 : 0) << c.n;
    if (!c.n) {
      EXPECT_EQ(jobsds.Lastsql, "select * from jobs where 1>1");
    }
    j.readjoborderidsfromalist(ids, "u2");
    EXPECT_EQ(jobsds.Lastsql.find("LookID") != std::string::npos, c.keytable) << c.n;
    EXPECT_EQ(j.numberofrecords(), c.n ? 3 : 0) << c.n;
  }
}

TEST(JobsKeyLists, Parsing) {
  std::vector<std::int64_t> nums;
  // Blanks, quotes and a trailing comma are accepted, and the values may exceed 32 bits.
  EXPECT_TRUE(parsejobnumlist("1, \"22\",5000000000,", nums));
  EXPECT_EQ(nums, (std::vector<std::int64_t>{1, 22, 5000000000LL}));
  EXPECT_FALSE(parsejobnumlist("1,2x", nums));
  EXPECT_FALSE(parsejobnumlist("1,9223372036854775808", nums));  // beyond 64 bits: refused
  std::vector<std::string> keys;
  // A backslash keeps a quote inside the key, and a comma between quotes does not separate.
  EXPECT_TRUE(parsequotedlist("\"a\\\"b\", \"c,d\"", keys));
  EXPECT_EQ(keys, (std::vector<std::string>{"a\"b", "c,d"}));
  // Text after a closing quote makes the whole list fail, as does a quote that is never closed.
  EXPECT_FALSE(parsequotedlist("\"a\" OR 1", keys));
  EXPECT_FALSE(parsequotedlist("\"open", keys));
}

}  // namespace
