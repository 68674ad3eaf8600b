// The job list's items in both layouts, its searches and sorting, old jobs and lens counts.
#include <gtest/gtest.h>

#include <optional>

#include "jobs/jobslistobj.h"
#include "jobs/jobstatus.h"
#include "platform/datetime.h"
#include "platform/scopedprovider.h"

namespace {

// Drives TJobslistobj with no database behind it: jobs go in through add, and come back as item
// text, decoded fields, search results, sort order, the old-job list and lens counts. Every test
// runs under a clock fixed at 4 March 2025, 09:00, because both the age of a job and the answer of
// existingjob depend on today. Most checks run in the fixed-column layout, in the delimited one or
// in both, since the same job is stored and numbered by field differently in each.
class JobListItems : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.emplace(platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2025, 3, 4, 9, 0, 0)));
  }
  void TearDown() override { clock_.reset(); }
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;  // the test's clock
  void add(TJobslistobj& l, std::int64_t num, const std::string& ref, const std::string& entered, int status = 5,
           const std::string& labref = "") {
    l.addtolist(num, ref, entered, "", "ACC1", labref, "T9", status, 3, 0, 0, "WX", "", "");
  }
  TJobslistobj list;
};

TEST_F(JobListItems, DelimitedItems) {
  // The layout is chosen before the add, because the item text is built as the job goes in.
  list.ForceDelimMode = true;
  add(list, 1234, "ABC;D", "250304090000");
  ASSERT_EQ(list.Count(), 1);
  // The semicolon inside the reference would split the field, so the reference is quoted here; NEW
  // further down needs no quotes.
  EXPECT_EQ((*list.jobslist)[0], "1234;250304090000;\"ABC;D\";5;;ACC1;T9;;3;WX");
  list.DecodeItem(0);
  EXPECT_EQ(list.anum, "1234");
  EXPECT_EQ(list.aref, "ABC;D");
  EXPECT_EQ(list.atray, "T9");
  EXPECT_EQ(list.atarget, "3");
  EXPECT_EQ(list.asupplierstatus, "WX");
  list.aref = "NEW";
  list.encodeitem(0);
  EXPECT_EQ((*list.jobslist)[0], "1234;250304090000;NEW;5;;ACC1;T9;;3;WX");
  // Index 5 lies past the single item: decoding it empties the fields instead of leaving the
  // previous job's values there.
  list.DecodeItem(5);
  EXPECT_EQ(list.anum, "");
}

TEST_F(JobListItems, FixedColumnItems) {
  add(list, 12, "a reference longer than thirty characters", "250304", 5, "lab");
  add(list, 1234567, "short", "250304");
  const std::string& first = (*list.jobslist)[0];
  // Six columns of number, 30 of reference, 6 of status and 30 more before the lab reference at
  // column 72, which is 30 wide: 102 in all.
  EXPECT_EQ(first.size(), 102u);
  EXPECT_EQ(first.substr(0, 36), "    12A REFERENCE LONGER THAN THIRTY");
  EXPECT_EQ(first.substr(36, 6), "     5");
  EXPECT_EQ(first.substr(72), "LAB" + std::string(27, ' '));
  EXPECT_EQ((*list.jobslist)[1].size(), 73u);  // seven digits: one column longer, no lab reference
  list.DecodeItem(0);
  EXPECT_EQ(list.anum, "    12");
  EXPECT_EQ(list.acusno, "ACC1      ");
  EXPECT_EQ(list.aLabRef, "LAB" + std::string(27, ' '));
  EXPECT_EQ(list.atray, "");
  list.aLabRef = "x";
  list.encodeitem(0);
  // Encoding pads the lab reference to its width but keeps its case, whereas adding the job turned
  // lab into LAB.
  EXPECT_EQ((*list.jobslist)[0].substr(72), "x" + std::string(29, ' '));
  TJobslistobj withtray;
  // With usetray the item also carries a tray six columns wide, and the lab reference must still
  // decode from its shifted place.
  withtray.usetray = true;
  add(withtray, 1, "R", "250304", 5, "L");
  withtray.DecodeItem(0);
  EXPECT_EQ(withtray.atray, "T9    ");
  EXPECT_EQ(withtray.aLabRef.substr(0, 1), "L");
}

TEST_F(JobListItems, ExistingJob) {
  for (bool delim : {false, true}) {
    TJobslistobj l;
    l.ForceDelimMode = delim;
    add(l, 1, "TODAY", "250304101010");
    add(l, 2, "Yesterday", "250303101010");
    // The answer is 2 for a job entered on the clock's day, 1 for one entered earlier and 0 for an
    // unknown reference; case does not matter.
    EXPECT_EQ(l.existingjob("today"), 2) << delim;
    EXPECT_EQ(l.existingjob("YESTERDAY"), 1) << delim;
    EXPECT_EQ(l.existingjob("none"), 0) << delim;
  }
}

TEST_F(JobListItems, FindInFields) {
  for (bool delim : {false, true}) {
    TJobslistobj l;
    l.ForceDelimMode = delim;
    add(l, 1, "xABCx", "250304");
    add(l, 2, "other", "250304");
    l.FindInAllFields("abc");
    EXPECT_EQ(l.DisplayList->Count(), 1) << delim;
    l.FindInFields("abc", 2);
    EXPECT_EQ(l.DisplayList->Count(), delim ? 0 : 1) << delim;  // field 2 is the entry stamp when delimited
    l.FindInFields("abc", 3);
    EXPECT_EQ(l.DisplayList->Count(), delim ? 1 : 0) << delim;
    l.FindInFields("abc", 8);
    EXPECT_EQ(l.DisplayList->Count(), 0) << delim;
    // An empty search text lists every job, even for a field in which the previous search found
    // nothing.
    l.FindInFields("", 8);
    EXPECT_EQ(l.DisplayList->Count(), 2) << delim;
  }
}

TEST_F(JobListItems, SortingIsStableAndWithoutCase) {
  add(list, 3, "beta", "250301");
  add(list, 1, "Alpha", "250302");
  add(list, 2, "BETA", "250303");
  // The sort works on DisplayList, so an empty search fills it with all three jobs first.
  list.FindInAllFields("");
  list.SortJobsListByField(1, true);
  auto nums = [&] {
    std::string out;
    // The number is right-aligned in six columns, so a single digit stands at index 5.
    for (const std::string& s : *list.DisplayList) out += s.substr(5, 1);
    return out;
  };
  // beta and BETA compare as equal and keep the order they were added in: 3 before 2. Sort fields
  // count from 0, while FindInFields counts from 1.
  EXPECT_EQ(nums(), "132");
  list.SortJobsListByField(0, false);
  EXPECT_EQ(nums(), "321");
  list.SortJobsListByField(99, true);  // keeps the last column range
  EXPECT_EQ(nums(), "123");
}

TEST_F(JobListItems, OldJobs) {
  struct Case {
    int days;
    std::string entered;
    int status;
    bool old;
  };
  const Case cases[] = {
      {62, "241231", 0, true},   // 63 days ago
      {62, "250102", 0, false},  // 61 days ago
      {10, "240101", 0, false},  // ten days or fewer: nothing is old
      {62, "240101", -1, false},
      {62, "", 0, false},  // no date: now
  };
  for (const Case& c : cases) {
    TJobslistobj l;
    // The limit must be in place before the adds, since a job's age is judged as it is added.
    l.ActDaystodelete = c.days;
    add(l, 5000000000LL, "R", c.entered, c.status);
    add(l, 7, "S", c.entered, c.status);
    EXPECT_EQ(l.oldjobslist->Count() == 2, c.old) << c.entered;
    // The larger number goes in first and does not fit 32 bits. The limit ends at the highest old
    // job, 5000000000, and the minimum at the lowest, 7.
    EXPECT_EQ(l.deletebeforejobnum, c.old ? 5000000000LL : 0) << c.entered;
    EXPECT_EQ(l.minjobnum, c.old ? 7 : 0) << c.entered;
    if (c.old) {
      EXPECT_EQ((*l.oldjobslist)[0], "ACC1      R" + std::string(29, ' '));
    }
    // Clearing drops the jobs but keeps the old ones already collected.
    l.clearlist();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l.oldjobslist->Count() == 2, c.old);
  }
}

TEST_F(JobListItems, LensCodes) {
  list.addjobdata("USER=JD\r\nLens=;XYZ\r\nLENS=ABC;DEF\r\n");
  list.addjobdata("lens=abc;XYZ");
  list.updateusedlenscodelist("xyz");
  // XYZ stands in the input of all three calls and still ends at 2, so a code is not counted at
  // every appearance. DEF, behind a filled first code, gets no entry.
  EXPECT_EQ(list.lenscodeslist->Values("XYZ"), "2");
  EXPECT_EQ(list.lenscodeslist->Values("ABC"), "1");
  EXPECT_EQ(list.lenscodeslist->IndexOfName("DEF"), -1);
  EXPECT_EQ(list.findstatusmess(5), jobstatustext(5));
  EXPECT_EQ(list.FindStatusNum(jobstatustext(5)), jobstatusnumber(jobstatustext(5)));
}

TEST_F(JobListItems, WithoutDatabaseNothingIsPruned) {
  TJobslistobj l;
  add(l, 1, "R", "240101");
  // With the database slot emptied the pruning answers -1 and keeps its job limit, so the old job
  // is not forgotten.
  joblistdatabase() = {};
  EXPECT_EQ(l.removeoldjobs("ACC1", true, 100), -1);
  EXPECT_EQ(l.deletebeforejobnum, 1);
}

}  // namespace
