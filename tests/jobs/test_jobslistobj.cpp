// The job list as the order-and-session object makes and frees it.
#include <gtest/gtest.h>

#include "jobs/jobslistobj.h"
#include "order/qzrdatadefn.h"
#include "platform/scopedprovider.h"

namespace {

// Checks the state of a fresh job list, and that an order object gets its list from
// providers().jobslist and frees it once.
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

int freedjoblists = 0;

TEST(JobList, TheOrderObjectOwnsOne) {
  installjobslisthooks();
  // The order object frees its list when it goes, through the list's own deleter.
  auto made = providers().jobslist;
  freedjoblists = 0;
  {
    platform::scopedprovider counting(providers().jobslist, std::function<heldobject<TJobslistobj>()>([made] {
                                        heldobject<TJobslistobj> list = made();
                                        // Ownership moves from the original holder to one whose
                                        // deleter counts, so the list is still deleted once.
                                        return heldobject<TJobslistobj>(list.release(), [](TJobslistobj* l) {
                                          ++freedjoblists;
                                          delete l;
                                        });
                                      }));
    {
      tQZRDatadefn data;
      ASSERT_TRUE(data.JobsEnteredlist != nullptr);
      EXPECT_EQ(data.JobsEnteredlist->ActDaystodelete, 62);
      EXPECT_EQ(data.DisplayJobsList, nullptr);
      // init must keep the list made at construction; the count rises only when data leaves its
      // scope.
      data.init();
      EXPECT_EQ(freedjoblists, 0);
    }
    EXPECT_EQ(freedjoblists, 1);
  }
  providers().jobslist = nullptr;
}

}  // namespace
