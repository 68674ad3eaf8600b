// A job's comment history: the entry format, once-a-day and timed automatic entries, the
// send-out extracts per production cycle, and the wanted and rejection dates.
#include <gtest/gtest.h>

#include "base/qzrlines.h"
#include "base/tnamevaluelist.h"
#include "catalogue/qzrclassdefn.h"
#include "platform/datetime.h"
#include "tests/jobs/jobsdbtest.h"

namespace {

class JobComments : public jobstest::JobsDbTest {
 protected:
  // The base set-up runs first because layer is used right after it. The fixed clock makes the
  // stamp of a new entry 250304090807, in the order year, month, day, hour, minute, second.
  void SetUp() override {
    JobsDbTest::SetUp();
    layer->setclock(platform::encodedatetime(2025, 3, 4, 9, 8, 7));
  }
  // Reads the column from the table, so a test can tell what was written from what is only held in
  // jobsrec.
  std::string stored() { return one("SELECT CommentData FROM jobs WHERE OrderId = \"A1\""); }
  // Puts the row in the table before the jobs are opened and read, so jobsrec starts from the
  // given history.
  TDBJobs& loaded(const std::string& comments) {
    addjob(12, "A1", comments);
    TDBJobs& j = openjobs();
    EXPECT_TRUE(j.readloadedjobdata("A1"));
    return j;
  }
};

TEST_F(JobComments, EntriesAreStampedAndWritten) {
  TDBJobs& j = loaded("");
  j.AddComment("JD", "Called customer");
  EXPECT_EQ(stored(), "250304090807JD=Called customer");
  j.AddCommentTime("JD", "Late", "250305100000");
  EXPECT_EQ(stored(), "250304090807JD=Called customer|250305100000JD=Late");
  j.AddtoCommentStr("JD", "not written");
  EXPECT_EQ(stored(), "250304090807JD=Called customer|250305100000JD=Late");
  // AddtoCommentStr changes only the history in memory. The later AddAutoComment writes the whole
  // string, so this pending entry reaches the table along with "Shipped".
  EXPECT_EQ(j.jobsrec.CommentData, stored() + "|250304090807JD=not written");
  EXPECT_TRUE(j.AddAutoComment("Shipped"));
  EXPECT_EQ(stored(), j.jobsrec.CommentData);
  EXPECT_NE(stored().find("|250304090807--=Shipped"), std::string::npos);
}

// An automatic entry whose row the server refuses is no success, and nothing is stored.
TEST_F(JobComments, ARefusedEntryIsAFailure) {
  TDBJobs& j = loaded("250301100000--=Entered");
  // The trigger makes the server raise an error on an update of the jobs table, so both forms of
  // AddAutoComment meet a failing write.
  conn.Execute("CREATE TRIGGER refusecomment BEFORE UPDATE ON jobs FOR EACH ROW "
               "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
  EXPECT_FALSE(j.AddAutoComment("Shipped"));
  EXPECT_FALSE(j.AddAutoComment("Late", "250302100000", "JD"));
  conn.Execute("DROP TRIGGER refusecomment");
  EXPECT_EQ(stored(), "250301100000--=Entered");
}

TEST_F(JobComments, OncePerDay) {
  TDBJobs& j = loaded("");
  j.AddOnceperdayComment("JD", "Chased");
  j.AddOnceperdayComment("JD", "Chased");
  // The text is compared with case, so "chased" counts as a different comment and is added on the
  // same day.
  j.AddOnceperdayComment("JD", "chased");
  EXPECT_EQ(stored(), "250304090807JD=Chased|250304090807JD=chased");
  // One day later the stamp begins with 250305, so the same text from the same user is accepted
  // again.
  layer->advance(24 * 3600);
  j.AddOnceperdayComment("JD", "Chased");
  EXPECT_EQ(stored(), "250304090807JD=Chased|250304090807JD=chased|250305090807JD=Chased");
}

TEST_F(JobComments, TimedAutomaticEntriesAreSortedOnce) {
  struct Case {
    std::string time, user;
    bool grew;
    std::string history;
  };
  TDBJobs& j = loaded("250301100000--=Entered|250301100000--=Entered|250302100000--=VCA");
  const Case cases[] = {
      {"250302100000", "", false, "250301100000--=Entered|250302100000--=VCA"},
      {"250228080000", "", true, "250228080000--=Early|250301100000--=Entered|250302100000--=VCA"},
      {"250303000000", "JD", true,
       "250228080000--=Early|250301100000--=Entered|250302100000--=VCA|250303000000JD=Early"},
  };
  const char* texts[] = {"VCA", "Early", "Early"};
  for (int i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    // The result tells whether the entry was new, not whether the history got longer. The second
    // call takes three entries to three: "Early" comes in and the doubled "Entered" is reduced to
    // one. The entries are ordered by their stamps, so 250228 lands in front.
    EXPECT_EQ(j.AddAutoComment(texts[i], c.time, c.user), c.grew) << i;
    if (i == 0) {
      // Unchanged history; the row is still written (the duplicate stays until the next rewrite).
      EXPECT_EQ(j.jobsrec.CommentData, "250301100000--=Entered|250301100000--=Entered|250302100000--=VCA");
      continue;
    }
    EXPECT_EQ(j.jobsrec.CommentData, c.history) << i;
    EXPECT_EQ(stored(), c.history) << i;
  }
}

TEST_F(JobComments, KeyPointsPerProductionCycle) {
  TDBJobs j;
  // The key is built by a callback, here from the job number and the two-digit cycle version,
  // giving "77/01".
  j.keypointkey = [](const extractdefn& e) { return e.jobnum + "/" + e.version; };
  j.jobsrec.AutoJobnum = 77;
  // The rejection at 250302110000 closes the first cycle, and what follows belongs to the second.
  // Of the two "Entered" entries the later one counts.
  j.jobsrec.CommentData =
      "250301100000--=Entered|250301110000--=Entered|250301120000--=Sent to Supplier S1|"
      "250302090000--=Lenses Received|250302100000--=VCA|250302110000--=RJCT_Scratched|"
      "250303090000--=Start Production|250303100000--=QC - Pass|250303110000--=Shipped";
  tnamevaluelist nv;
  StringList keys;
  j.createkeypoints(nv, keys);
  ASSERT_EQ(keys.Count(), 2);
  EXPECT_EQ(keys[0], "77/01");
  EXPECT_EQ(keys[1], "77/02");
  // entered:supplier:sentout:sentback:framein:production:qc:sent
  EXPECT_EQ(nv.getvalue("77/01"), "250301110000:S1:250301120000:250302090000::250302100000:250302110000:");
  // The second cycle was not entered or sent out anew: its first field is a single space, the next
  // four are empty, and production, QC and sending have their times.
  EXPECT_EQ(nv.getvalue("77/02"), " :::::250303090000:250303100000:250303110000");
}

TEST_F(JobComments, KeyPointsWithoutRejectionAndSupplierQueue) {
  TDBJobs j;
  j.keypointkey = [](const extractdefn& e) { return e.version; };
  // A supplier queue entry also names the supplier, and with no rejection there is a single cycle,
  // version 01.
  j.jobsrec.CommentData = "250301100000--=Add to Supplier Queue ACME|250301120000--=QC";
  tnamevaluelist nv;
  StringList keys;
  j.createkeypoints(nv, keys);
  ASSERT_EQ(keys.Count(), 1);
  StringList f;
  splitline(nv.getvalue("01"), f, ':');
  ASSERT_GE(f.Count(), 7);
  EXPECT_EQ(f[1], "ACME");
  EXPECT_EQ(f[6], "250301120000");
}

TEST_F(JobComments, WantAndRejectDates) {
  TDBJobs j;
  j.jobsrec.JobData = "Lens=ABC\r\nwant=250310\r\n";
  // With two rejections the later one gives both date and reason, and the "RJCT_:" mark is cut
  // from the reason.
  j.jobsrec.CommentData = "250301100000--=RJCT_:First reason|250302100000JD=RJCT_:Second reason";
  std::string want, reject, reason;
  j.findwant_rejectdates(want, reject, reason);
  EXPECT_EQ(want, "250310");
  EXPECT_EQ(reject, "250302100000");
  EXPECT_EQ(reason, "Second reason");
  // An empty record must blank the three output strings, which still hold the values of the call
  // before.
  j.jobsrec = {};
  j.findwant_rejectdates(want, reject, reason);
  EXPECT_EQ(want + reject + reason, "");
}

}  // namespace
