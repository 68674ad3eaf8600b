// A database of the test's own with the lab tables, and the jobs and trace table objects
// attached to their client data sets and query objects as the lab data module attaches them.
#pragma once

#include <memory>
#include <string>

#include "jobs/qzrjobs.h"
#include "jobs/qzrtrace.h"
#include "platform/userprompt.h"
#include "tests/db/dbtest.h"

namespace jobstest {

class JobsDbTest : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    qc.Connect(otherparams(true));
    jobsquery = std::make_unique<QZRQuery>(&qc);
    tracequery = std::make_unique<QZRQuery>(&qc);
    jobsds.ASQL = jobsquery.get();
    traceds.ASQL = tracequery.get();
    platform::setuserprompt(&prompt);
  }
  void TearDown() override {
    platform::setuserprompt(nullptr);
    jobs.reset();
    trace.reset();
    qc.Close();
    dbtest::DbTest::TearDown();
  }

  // The jobs object on "select * from jobs" (or the given statement).
  TDBJobs& openjobs(const std::string& sql = "select * from jobs") {
    jobs = std::make_unique<TDBJobs>();
    jobs->keytabledb = db.get();
    jobsds.setsql(sql);
    EXPECT_TRUE(jobsds.opencds(jobscds)) << jobsds.opencdserror;
    jobs->setclientdataset(jobscds, jobsds);
    return *jobs;
  }
  TDBTrace& opentrace(const std::string& sql = "select * from trace") {
    trace = std::make_unique<TDBTrace>();
    trace->keytabledb = db.get();
    traceds.setsql(sql);
    EXPECT_TRUE(traceds.opencds(tracecds)) << traceds.opencdserror;
    trace->setclientdataset(tracecds, traceds);
    return *trace;
  }
  void addjob(std::int64_t num, const std::string& orderid, const std::string& comments = "") {
    conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData, CommentData) VALUES (" + platform::sql::num(num) +
                 ", " + platform::sql::str(conn, orderid) + ", \"Lens=ABC;ABC\", " + platform::sql::str(conn, comments) + ")");
  }

  platform::SqlConnection qc;
  std::unique_ptr<QZRQuery> jobsquery, tracequery;
  QZRDatasetdefn jobsds, traceds;
  platform::SqlDataSet jobscds, tracecds;
  std::unique_ptr<TDBJobs> jobs;
  std::unique_ptr<TDBTrace> trace;
  platform::ScriptedPrompt prompt;
};

}  // namespace jobstest
