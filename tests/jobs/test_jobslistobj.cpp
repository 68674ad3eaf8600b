// The job list as the order-and-session object makes and frees it.
#include <gtest/gtest.h>

#include "jobs/jobslistobj.h"
#include "order/qzrdatadefn.h"

namespace {

TEST(JobList, NewList) {
  TJobslistobj jobs;
  EXPECT_EQ(jobs.ActDaystodelete, 62);
  EXPECT_FALSE(jobs.UseEntereddateMode);
  EXPECT_FALSE(jobs.ForceDelimMode);
  EXPECT_EQ(jobs.deletebeforejobnum, 0);
  EXPECT_EQ(jobs.minjobnum, 0);
  ASSERT_TRUE(jobs.jobslist && jobs.DisplayList && jobs.oldjobslist && jobs.lenscodeslist);
  EXPECT_TRUE(jobs.jobslist->Empty());
  EXPECT_TRUE(jobs.lenscodeslist->Sorted());
}

TEST(JobList, TheOrderObjectOwnsOne) {
  installjobslisthooks();
  int freed = 0;
  auto done = qzrlaterobjects().donejobslist;
  qzrlaterobjects().donejobslist = [&](TJobslistobj* list) {
    ++freed;
    done(list);
  };
  {
    tQZRDatadefn data;
    ASSERT_NE(data.JobsEnteredlist, nullptr);
    EXPECT_EQ(data.JobsEnteredlist->ActDaystodelete, 62);
    EXPECT_EQ(data.DisplayJobsList, nullptr);
    data.init();
    EXPECT_EQ(freed, 0);
  }
  EXPECT_EQ(freed, 1);
  qzrlaterobjects() = {};
}

}  // namespace
