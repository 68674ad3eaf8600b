// The measure and tracker tables on the real server, opened through the data application
// object: their keys, readings of the same second, one job's readings, arrivals at machines
// and the selections (through the temporary key table for a list of jobs).
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "tables/zymeasure.h"
#include "tests/tables/hoteltest.h"

namespace {

// Runs the measure and tracker tables against a real server through two fixtures, each opening its
// table through app before a test body and giving up if that fails. Rows get their time from the
// clock held by layer, which stands still until a test advances it, so expected keys can be
// written out in full. The measure tests go from building a key to adding and reading back. The
// tracker tests add an arrival through the table object, then insert rows by hand to check what
// each selection picks.
class MeasureTable : public hoteltest::AppTest {
 protected:
  void SetUp() override {
    hoteltest::AppTest::SetUp();
    ASSERT_TRUE(app->CheckMeasureOpen("ann"));
  }
  tzyMeasure& measure() { return *app->measureobj; }
};

TEST_F(MeasureTable, KeyIsJobTimeAndType) {
  EXPECT_EQ(layout("measure"),
            "Key varchar(24);Jobnum int(10);Added varchar(12);Dtype varchar(1);"
            "Measuredata varchar(255);");
  struct Case {
    int job;
    std::string added;
    char16_t type;
    std::string key;
  };
  // The key is the job padded with zeros to 10 digits, the time in upper case padded with blanks
  // to 12, then the type as given: "2501011200" gains two blanks before the l.
  for (const Case& c : {Case{42, "250101120000", u'R', "0000000042250101120000R"},
                        Case{1234567890, "2501011200", u'l', "12345678902501011200  l"},
                        Case{7, "abc", 0, "0000000007ABC         "}}) {
    measuredefn m;
    m.Jobnum = c.job;
    m.Added = c.added;
    m.Dtype = c.type;
    EXPECT_EQ(m.makekey(), c.key);
  }
}

TEST_F(MeasureTable, ReadingsOfOneJob) {
  ASSERT_TRUE(measure().addmeasure(42, u'R', "R=1.25"));
  EXPECT_EQ(one("SELECT CONCAT_WS('|', `Key`, Jobnum, Added, Dtype, Measuredata) FROM measure"),
            "0000000042250101120000R|42|250101120000|R|R=1.25");
  // A second reading of the job and type in the same second is refused; another type is not.
  EXPECT_FALSE(measure().addmeasure(42, u'R', "R=1.50"));
  EXPECT_TRUE(measure().addmeasure(42, u'L', "L=2.00"));
  // The time is part of the key, so one second later job 42 can store type R again.
  layer->advance(1);
  EXPECT_TRUE(measure().addmeasure(42, u'R', "R=1.50"));
  // Jobs 420 and 4 share digits with 42; the padded job number must keep them out of the read
  // below.
  EXPECT_TRUE(measure().addmeasure(420, u'R', "other job"));
  EXPECT_TRUE(measure().addmeasure(4, u'R', "short job"));
  // 3000000000 is above 2147483647, the largest 32-bit int, and is answered with an exception
  // rather than false.
  EXPECT_THROW((void)measure().addmeasure(3000000000LL, u'R', "too big"), std::out_of_range);

  StringList readings;
  readings.Add("old");
  EXPECT_EQ(measure().readmeasurementsforajob(42, readings), 3);
  // Rows come in key order, so L precedes R within one second, and "old" is gone because the list
  // is replaced.
  EXPECT_EQ(readings.Lines(), (std::vector<std::string>{"250101120000=L=2.00", "250101120000=R=1.25",
                                                         "250101120001=R=1.50"}));
  EXPECT_EQ(measure().readmeasurementsforajob(9, readings), 0);
  EXPECT_EQ(readings.Count(), 0);

  tzyMeasure closed;
  EXPECT_FALSE(closed.addmeasure(1, u'R', "x"));
}

class TrackerTable : public hoteltest::AppTest {
 protected:
  void SetUp() override {
    hoteltest::AppTest::SetUp();
    ASSERT_TRUE(app->CheckTrackerOpen("ann"));
  }
  tzytracker& tracker() { return *app->trackerobj; }
  std::vector<std::string> loadedjobs() {
    std::vector<std::string> jobs;
    // Fields count from 0 in table order, so 2 is Jobnum and 3 is Machine; a new column before
    // them would shift both.
    tracker().WhileNotEOF([&] { jobs.push_back(tracker().getfield(2) + "@" + tracker().getfield(3)); });
    return jobs;
  }
};

TEST_F(TrackerTable, ArrivalsAreKeyedByJobAndTime) {
  EXPECT_EQ(layout("tracker"),
            "Inkey varchar(24);MachineKey varchar(32);Jobnum int(12);Machine varchar(20);"
            "Area varchar(20);User varchar(12);Notes varchar(50);Attime varchar(12);"
            "Lefttime varchar(12);ToMachine varchar(20);ToArea varchar(20);");
  EXPECT_EQ(indexes("tracker"),
            "Inkey:Inkey;Machine:MachineKey;JobIndex:Jobnum;AttimeIndex:Attime;"
            "LeftTimeIndex:Lefttime;");

  ASSERT_TRUE(tracker().addtracker(42, 5, "GEN1", "SURF", "ann", "first pass"));
  // Inkey is the job in 12 digits plus the time; MachineKey is the job in 20 digits plus the time.
  EXPECT_EQ(one("SELECT CONCAT_WS('|', Inkey, MachineKey, Jobnum, Machine, Area, User, Notes, "
                "Attime, IFNULL(Lefttime, '-')) FROM tracker"),
            "000000000042250101120000|00000000000000000042250101120000|42|GEN1|SURF|ann|"
            "first pass|250101120000|-");
  EXPECT_EQ(tracker().d.InKey, "000000000042250101120000");
  // Another machine does not help: Inkey holds only job and time, so this is a duplicate.
  EXPECT_FALSE(tracker().addtracker(42, 6, "GEN2", "SURF", "ann", "same second"));
  EXPECT_EQ(count("tracker"), 1);
  EXPECT_FALSE(tracker().exittracker(42, "GEN1", "SURF", "ann"));
  EXPECT_EQ(count("tracker", "Lefttime IS NULL OR Lefttime = ''"), 1);

  tracker().cleardata();
  tracker().d.jobnum = 42;
  tracker().d.Attime = "250101120000";
  ASSERT_TRUE(tracker().loadall());
  ASSERT_TRUE(tracker().getself());
  tracker().readdata();
  EXPECT_EQ(tracker().d.Notes, "first pass");
  EXPECT_EQ(tracker().d.jobnum, 42);
  EXPECT_EQ(tracker().d.MachineKey, "00000000000000000042250101120000");

  tzytracker closed;
  EXPECT_FALSE(closed.addtracker(1, 0, "M", "A", "U", "N"));
}

TEST_F(TrackerTable, SelectionsByMachineTimeAndJobs) {
  conn.Execute("INSERT INTO tracker (Inkey, Jobnum, Machine, Attime, Lefttime) VALUES "
               "('a', 41, 'GEN1', '241231235959', '250101080000'),"
               "('b', 42, 'GEN1', '250101090000', NULL),"
               "('c', 43, 'GEN1', '250101230000', ''),"
               "('d', 44, 'GEN2', '250101100000', '250102000000'),"
               "('e', 45, 'GEN1', '250102000000', NULL),"
               "('f', 42, 'GEN2', '250101080000', '250101090000')");
  // Rows b, c and e have a null or empty Lefttime and count as still there; row a has left.
  EXPECT_EQ(tracker().getjobsatmachine("GEN1", "ann"), 3);
  EXPECT_EQ(tracker().getjobsatmachine("gen2", "ann"), 0);
  EXPECT_EQ(tracker().getjobsatmachine("\" or \"\"=\"", "ann"), 0);
  // Times compare as text: "250102000000" sorts after the shorter "250102", so row e falls outside
  // and b and c remain.
  EXPECT_EQ(tracker().getmatchinein("250101", "250102", "GEN1", "ann"), 2);
  EXPECT_EQ(tracker().getmatchinein("25010109", "25010110", "GEN1", "ann"), 1);
  EXPECT_EQ(tracker().getmatchineout("250101", "250102", "GEN1", "ann"), 1);
  EXPECT_EQ(tracker().getmatchineout("250101", "250103", "GEN2", "ann"), 2);

  StringList jobs;
  // Job 42 is listed twice but counts once, 44 has left and 99 has no row, which leaves b and c.
  for (const char* j : {"42", "43", "44", "99", "42"}) jobs.Add(j);
  EXPECT_EQ(tracker().readcurrentjobs(jobs, "ann"), 2);
  std::vector<std::string> current = loadedjobs();
  std::sort(current.begin(), current.end());
  EXPECT_EQ(current, (std::vector<std::string>{"42@GEN1", "43@GEN1"}));
  EXPECT_EQ(tracker().readcurrentjobs(StringList(), "ann"), 0);
}

}  // namespace
