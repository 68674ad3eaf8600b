// The jobs table object against the real server: rows, finds, cached writes, the upgrade
// script.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/jobs/jobsdbtest.h"

namespace {

class JobsTable : public jobstest::JobsDbTest {};

TEST_F(JobsTable, UtfTextRoundTrips) {
  TDBJobs& j = openjobs();
  j.UTFTable = true;
  const std::string text = "caf\xC3\xA9 \xE2\x82\xAC 5 \xE2\x9C\x93";  // é, €, and a check mark
  // The account is padded with blanks to ten characters before the reference, and those inner
  // blanks must survive the round trip.
  j.jobsrec.OrderId = "ACC1      REF";
  j.jobsrec.JobData = text;
  j.jobsrec.CommentData = text;
  j.addrecord(7);
  ASSERT_TRUE(j.pp) << j.pperrmess;
  // Looks at the stored bytes themselves, since a wrong encoding on write and the same mistake on
  // read would cancel out in the comparison below.
  EXPECT_EQ(one("SELECT HEX(JobData) FROM jobs"), "636166C3A920E282AC203520E29C93");
  TDBJobs& again = openjobs();
  // The flag belongs to the object, so a newly opened one needs it before its first read.
  again.UTFTable = true;
  ASSERT_TRUE(again.readloadedjobnum(7));
  EXPECT_EQ(again.jobsrec.JobData, text);
  EXPECT_EQ(again.jobsrec.CommentData, text);
  EXPECT_EQ(again.jobsrec.OrderId, "ACC1      REF");
}

TEST_F(JobsTable, FlushWaitsForMoreThanFlushcount) {
  addjob(1, "A1");
  addjob(2, "A2");
  addjob(3, "A3");
  TDBJobs& j = openjobs();
  // Three pending changes do not exceed 5, so flush() below reports success while the server still
  // has no changed row. Only forceflush() sends them regardless of the count.
  j.flushcount = 5;
  for (const char* key : {"A1", "A2", "A3"}) {
    ASSERT_TRUE(j.readloadedjobdata(key));
    j.jobsrec.TrackData = "T";
    j.updaterecord();
    ASSERT_TRUE(j.pp);
  }
  EXPECT_TRUE(j.flush());
  EXPECT_EQ(count("jobs", "TrackData = \"T\""), 0);
  EXPECT_TRUE(j.forceflush());
  EXPECT_EQ(count("jobs", "TrackData = \"T\""), 3);
}

TEST_F(JobsTable, FailedUpdateKeepsOtherPendingChanges) {
  addjob(1, "A1");
  addjob(2, "A2");
  TDBJobs& j = openjobs();
  j.flushcount = 5;
  ASSERT_TRUE(j.readloadedjobdata("A1"));
  j.jobsrec.TrackData = "kept";
  j.updaterecord();
  ASSERT_TRUE(j.pp);
  // A character latin1 cannot hold fails while the fields are set: step 4.
  ASSERT_TRUE(j.readloadedjobdata("A2"));
  // The table object is not in UTF mode here, so the check mark cannot be converted.
  j.jobsrec.TrackData = "\xE2\x9C\x93";
  j.updaterecord();
  EXPECT_EQ(j.pperr, 5);
  EXPECT_EQ(j.pperrmess, "Update error");
  // The report names the step that failed and the order key.
  EXPECT_NE(j.ppreporterror.find("  4 A2"), std::string::npos) << j.ppreporterror;
  // The failed change to A2 must not take the waiting change to A1 with it: A1 is written now and
  // A2 stays null.
  EXPECT_TRUE(j.forceflush());
  EXPECT_EQ(one("SELECT TrackData FROM jobs WHERE OrderId = \"A1\""), "kept");
  EXPECT_EQ(one("SELECT COALESCE(TrackData, 'null') FROM jobs WHERE OrderId = \"A2\""), "null");
  // A list closed under the store (as a read that failed leaves it): the change is not made, as
  // the row it was for went with the list, and the next find reads the list again.
  jobscds.Close();
  j.updaterecord();
  EXPECT_EQ(j.pperr, 5);
  EXPECT_NE(j.ppreporterror.find("found again"), std::string::npos) << j.ppreporterror;
  EXPECT_TRUE(j.readloadedjobdata("A2"));
  EXPECT_TRUE(jobscds.Active());
}

TEST_F(JobsTable, UpgradeScriptAddsSFDataOnlyWhenMissing) {
  struct Case {
    bool drop;
    int lines;
  };
  // The order of the cases matters. The first drops the column and has the script add it again;
  // the second relies on it being there and expects only the USE line.
  for (const Case c : {Case{true, 2}, Case{false, 1}}) {
    if (c.drop) conn.Execute("ALTER TABLE jobs DROP COLUMN SFData");
    // Opening has to come after the drop, because SFdatainsql tells whether the column existed
    // when the table was opened.
    TDBJobs& j = openjobs();
    EXPECT_EQ(j.SFdatainsql, !c.drop);
    j.databasename = dbname;
    // Forgets the prompts of the previous case, so that exactly one is counted below.
    prompt.calls.clear();
    j.MakeNewfieldsql(layer->temp.path(), "");
    const std::string file = layer->temp.path() + "jobs_Newfields.SQL";
    StringList script;
    script.LoadFromFile(file);
    ASSERT_EQ(script.Count(), c.lines) << script.Text();
    EXPECT_EQ(script[0], "USE `" + dbname + "`;");
    if (c.drop) {
      EXPECT_EQ(script[1], "ALTER TABLE `jobs` ADD `SFData` LONGTEXT NULL;");
    }
    ASSERT_EQ(prompt.calls.size(), 1u);
    EXPECT_EQ(prompt.calls[0].text, file);
    // Nothing in the test runs the script, so finding the column here shows that MakeNewfieldsql
    // has executed it as well as written it.
    EXPECT_EQ(one("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = DATABASE()"
                  " AND table_name = 'jobs' AND column_name = 'SFData'"),
              "1");
  }
}

TEST_F(JobsTable, WithoutSFDataTheColumnIsNeitherReadNorWritten) {
  conn.Execute("ALTER TABLE jobs DROP COLUMN SFData");
  TDBJobs& j = openjobs();
  j.jobsrec.OrderId = "B1";
  // A value for the missing column must not make the insert fail; the row is added without it.
  j.jobsrec.SFData = "lost";
  j.addrecord(4);
  EXPECT_TRUE(j.pp) << j.pperrmess;
  EXPECT_EQ(count("jobs"), 1);
}

// A job is found by every spelling of its order key the server's WHERE OrderId = ... finds.
TEST_F(JobsTable, FindRecordFindsWhatTheServerFinds) {
  // The literal is split because a hex escape takes in every hex digit that follows, and the f
  // would become part of it. The same goes for the digits and the F further down.
  addjob(1, "ACC1 R\xC3\xA9" "f");
  addjob(2, "ACC2 Plain");
  addjob(3, "L-Caf\xC3\xA9" "1");
  addjob(4, "L-Caf\xC3\xA9" "2");
  addjob(5, "L-Caf\xC3\xA9" "3");
  TDBJobs& j = openjobs("select * from jobs order by AutoJobnum");
  j.refreshonfind = false;
  for (const std::string key :
       {"ACC1 R\xC3\x89" "F", "ACC1 REF", "acc1 r\xC3\xA8" "f", "ACC1 R\xC3\xA9" "f  ", "ACC1 RAF",
        "ACC1 R\xC3\x89" "G", "ACC2 PLAIN", "L-CAF\xC3\x89" "2", "L-CAFE3", "l-caf\xC3\xA9" "1",
        "L-Caf\xC3\xA9" "4"}) {
    SCOPED_TRACE(key);
    // The server's own answer is the expected value, so the test follows the collation of the
    // table instead of a fixed list of matches.
    const auto r = conn.Query("SELECT AutoJobnum FROM jobs WHERE OrderId = " + platform::sql::str(conn, key));
    const bool server = r.RowCount() == 1;
    EXPECT_EQ(j.findrecord(key), server);
    if (server) {
      // Finding some row is not enough; it has to be the one the server picked.
      EXPECT_EQ(j.cds->AsText("AutoJobnum"), r.Text(0, 0));
    }
  }
}

TEST_F(JobsTable, FindsAndNavigation) {
  addjob(1, "ABCDEF");
  addjob(2, "XYZ");
  // Too large for 32 bits, so a job number cut short anywhere on the way would show.
  addjob(5000000000LL, "BIG");
  TDBJobs& j = openjobs("select * from jobs order by AutoJobnum");
  EXPECT_FALSE(j.findrecord(""));
  // An empty key finds nothing but does not count as an error, unlike the unknown key Q below,
  // which sets error 6.
  EXPECT_TRUE(j.pp);
  // The start of a key is enough and case is ignored: abc finds ABCDEF.
  EXPECT_TRUE(j.findrecord("abc"));
  j.readrecord();
  EXPECT_EQ(j.jobsrec.OrderId, "ABCDEF");
  EXPECT_FALSE(j.findrecord("Q"));
  EXPECT_EQ(j.pperr, 6);
  EXPECT_TRUE(j.findjobnum(5000000000LL));
  j.readrecord();
  EXPECT_EQ(j.jobsrec.AutoJobnum, 5000000000LL);
  // The cursor is on the last row, as the list is ordered by job number. Stepping past the end
  // sets error 7 and wraps to the first row; stepping back from there sets error 8 and wraps to
  // the last.
  j.nextrecord();
  EXPECT_EQ(j.pperr, 7);
  j.readrecord();
  EXPECT_EQ(j.jobsrec.AutoJobnum, 1);  // wrapped to the first row
  j.prevrecord();
  EXPECT_EQ(j.pperr, 8);
  j.readrecord();
  EXPECT_EQ(j.jobsrec.AutoJobnum, 5000000000LL);
  // The walk: first, then read and next while pp.
  int seen = 0;
  // Because nextrecord wraps around, pp turning false at the end is the only thing that stops this
  // loop.
  for (j.firstrecord(); j.pp; j.nextrecord()) ++seen;
  EXPECT_EQ(seen, 3);
  EXPECT_TRUE(j.matchingorderid("abcdef"));
  EXPECT_TRUE(j.SetOrderIdIndex());
  EXPECT_EQ(j.Indexfieldused, "OrderId");
  EXPECT_TRUE(j.readloadedjobdata("XYZ"));
  EXPECT_EQ(j.jobsrec.AutoJobnum, 2);
  EXPECT_TRUE(j.SetJobnumIndex());
  EXPECT_TRUE(j.readloadedjobnum(5000000000LL));
  EXPECT_FALSE(j.readloadedjobnum(3));
  j.ClearIndex();
  EXPECT_EQ(j.Indexfieldused, "");
}

TEST_F(JobsTable, WithoutDataSetEveryOperationSaysSo) {
  TDBJobs j;
  EXPECT_FALSE(j.findrecord("A"));
  EXPECT_EQ(j.pperr, 10);
  j.addrecord(1);
  EXPECT_EQ(j.pperrmess, "Connection not set");
  j.updaterecord();
  EXPECT_EQ(j.pperrmess, "Connection not set error");
  j.deleterecord();
  EXPECT_EQ(j.pperr, 10);
}

TEST_F(JobsTable, DeleteWritesThrough) {
  addjob(1, "A1");
  TDBJobs& j = openjobs();
  // deleterecord works on the current row, so the find must come first.
  ASSERT_TRUE(j.findrecord("A1"));
  j.readrecord();
  j.deleterecord();
  EXPECT_TRUE(j.pp);
  // A plain flush() is enough for the delete to reach the server; no forceflush() is needed.
  EXPECT_TRUE(j.flush());
  EXPECT_EQ(count("jobs"), 0);
}

}  // namespace
