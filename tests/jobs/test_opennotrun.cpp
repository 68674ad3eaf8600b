// The lab data module opened as the first use after a session made again: the refusal of that
// session's first statement is said, and the module still opens every store its tables have.
#include <gtest/gtest.h>

#include <string>

#include "jobs/QZRDataMod.h"
#include "tests/jobs/jobsdbtest.h"
#include "tests/support/endsession.h"

namespace {

class OpenAfterRefusal : public jobstest::JobsDbTest {};

TEST_F(OpenAfterRefusal, TheStoresOpenAndTheRefusalIsSaid) {
  sqltest::runscript(conn, sqltest::labtablesfile());
  platform::SqlConnection& c = *db->connectioninuse();
  c.SetRestoreLostSession(true);
  for (const char* held : {"SET @operator = 'anna'", "SELECT GET_LOCK('lab-nightly-import', 0)"}) {
    SCOPED_TRACE(held);
    if (std::string(held).rfind("SET", 0) == 0)
      c.Execute(held);
    else
      (void)c.Query(held);
    platform::SqlConnection killer;
    killer.Connect(otherparams(true));  // the account the database object uses
    testsupport::endsession(killer, c.ThreadId());
    TQZRDataModule dm;
    ASSERT_TRUE(dm.opendatabase(*db)) << dm.sqlerrorlist.Text();
    EXPECT_TRUE(dm.DBJobs && dm.DBTray && dm.DBTrace) << dm.sqlerrorlist.Text();
    EXPECT_NE(dm.sqlerrorlist.Text().find("the statement was not run"), std::string::npos)
        << dm.sqlerrorlist.Text();
    // The open told the module; the program's own next statement is still refused, once.
    try {
      (void)c.Query("SELECT 1");
      ADD_FAILURE() << "the program's own statement was not told what went";
    } catch (const platform::SqlError& e) {
      EXPECT_EQ(e.Code(), platform::SqlErrSessionStateLost) << e.what();
    }
    EXPECT_NO_THROW((void)c.Query("SELECT 1"));
  }
}

}  // namespace
