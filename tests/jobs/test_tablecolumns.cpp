// The jobs and trace tables as their column lists describe them and as the lab tables script
// makes them.
#include <gtest/gtest.h>

#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "tests/jobs/jobsdbtest.h"

namespace {

class TableColumns : public jobstest::JobsDbTest {
 protected:
  // Gives one string per table, name, type, nullability and key of each column in ordinal order,
  // so a single comparison also catches columns that changed places. Names are lower-cased, so
  // their case does not count.
  std::string layout(const std::string& table) {
    const auto r = conn.Query(
        "SELECT GROUP_CONCAT(CONCAT(LOWER(column_name), ' ', column_type, ' ', is_nullable, ' ', column_key)"
        " ORDER BY ordinal_position SEPARATOR ', ') FROM information_schema.columns"
        " WHERE table_schema = DATABASE() AND table_name = " + platform::sql::str(conn, table));
    return r.Text(0, 0);
  }
};

TEST_F(TableColumns, ListsMakeTheScriptsTables) {
  conn.Execute(jobscolumns().createtext("jobs_made"));
  conn.Execute(tracecolumns().createtext("trace_made"));
  EXPECT_EQ(layout("jobs_made"), layout("jobs"));
  EXPECT_EQ(layout("trace_made"), layout("trace"));
  // The comparisons above would still pass if list and script changed together, so this literal
  // pins the jobs table itself. A column without a key ends in a blank, hence "YES ,".
  EXPECT_EQ(layout("jobs"),
            "autojobnum bigint(20) NO MUL, orderid varchar(40) NO PRI, jobdata longtext YES , trackdata longtext YES , "
            "pricedata longtext YES , commentdata longtext YES , sfdata longtext YES ");
  EXPECT_EQ(jobscolumns().addcolumntext(jobscolumns().columns().back()), "ALTER TABLE `jobs` ADD `SFData` LONGTEXT NULL;");
}

TEST_F(TableColumns, OrdersListMakesTheScriptsTable) {
  conn.Execute(ordercolumns().createtext("orders_made"));
  EXPECT_EQ(layout("orders_made"), layout("orders"));
  // The index counts from zero, so a column put in before TargetDays shifts this expectation.
  EXPECT_EQ(ordercolumns().addcolumntext(ordercolumns().columns()[10]),
            "ALTER TABLE `orders` ADD `TargetDays` SMALLINT(5) UNSIGNED NULL;");
}

}  // namespace
