// A table first opened inside the program's unit (a START TRANSACTION of its own, or autocommit
// off with a transaction open) never has its definition changed there: the server would commit
// the unit before the change. The program writes a row in its unit, the library opens an older
// table, the program rolls back: the row is gone. The trace table's key upgrade, which the
// traces work without, happens at the next open outside a unit; the invoice table's new columns,
// which its record needs, fail the open saying why (the table named, the program's transaction
// to end first) and are added at the next open outside a unit; its unique number index, which
// it works without, waits like the trace's key.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "jobs/QZRDataMod.h"
#include "tables/zyinvoice.h"
#include "tests/jobs/jobsdbtest.h"

namespace definitioninunit {
namespace {

struct Unit {
  const char* name;
  std::vector<std::string> begin;  // the program's statements that open its unit
  std::vector<std::string> after;  // what the program sets back once the unit ended
};

const std::vector<Unit>& units() {
  static const std::vector<Unit> all = {
      {"START TRANSACTION", {"START TRANSACTION"}, {}},
      {"autocommit off", {"SET SESSION autocommit = 0"}, {"SET SESSION autocommit = 1"}},
  };
  return all;
}

class DefinitionInUnit : public jobstest::JobsDbTest {
 protected:
  void SetUp() override {
    JobsDbTest::SetUp();
    conn.Execute("CREATE TABLE unitrows (n INT) ENGINE=InnoDB");
  }
  platform::SqlConnection& program() { return *db->connectioninuse(); }
  // The program opens its unit and writes a row in it.
  void beginunit(const Unit& unit) {
    for (const std::string& s : unit.begin) program().Execute(s);
    program().Execute("INSERT INTO unitrows VALUES (1)");
    ASSERT_TRUE(program().TransactionStands());
  }
  // The program rolls its unit back: nothing of it may be stored.
  void rollback(const Unit& unit) {
    program().Execute("ROLLBACK");
    for (const std::string& s : unit.after) program().Execute(s);
    EXPECT_EQ(count("unitrows"), 0) << "the program's unit was committed";
  }
  std::string columns(const std::string& table) {
    return one("SELECT GROUP_CONCAT(column_name ORDER BY ordinal_position) FROM "
               "information_schema.columns WHERE table_schema = DATABASE() AND table_name = '" +
               table + "'");
  }
  std::string uniqueinvoiceindex() {
    return one("SELECT COUNT(*) FROM information_schema.statistics WHERE table_schema = DATABASE()"
               " AND table_name = 'invoice' AND column_name = 'Invoice' AND non_unique = 0");
  }
};

TEST_F(DefinitionInUnit, TheTraceKeyIsUpgradedAtALaterOpenOutsideTheUnit) {
  for (const Unit& unit : units()) {
    SCOPED_TRACE(unit.name);
    conn.Execute("DROP TABLE trace");
    conn.Execute("CREATE TABLE trace (`OrderId` VARCHAR(40) NOT NULL, `Jobnum` BIGINT NULL DEFAULT NULL, "
                 "`Updated` VARCHAR(12) NULL DEFAULT NULL, `Tracedata` LONGTEXT NULL DEFAULT NULL, "
                 "PRIMARY KEY (`OrderId`), KEY `Jobnum` (`Jobnum`), KEY `Updated` (`Updated`))");
    conn.Execute("INSERT INTO trace (OrderId, Jobnum, Tracedata) VALUES ('A1', 1, 'QQ==')");
    beginunit(unit);
    if (HasFatalFailure()) return;
    {
      TQZRDataModule dm;
      ASSERT_TRUE(dm.opendatabase(*db)) << dm.sqlerrorlist.Text();
      const std::string said = dm.sqlerrorlist.Text();
      EXPECT_NE(said.find("Trace table not upgraded: table trace"), std::string::npos) << said;
      EXPECT_NE(said.find("the program's open transaction must end first"), std::string::npos)
          << said;
      // The traces are read without the upgrade.
      ASSERT_TRUE(dm.DBTrace);
      EXPECT_EQ(dm.DBTrace->gettrace("A1"), "QQ==");
      EXPECT_TRUE(program().TransactionStands());
    }
    rollback(unit);
    EXPECT_EQ(columns("trace"), "OrderId,Jobnum,Updated,Tracedata");
    // The next open outside a unit upgrades, the rows kept.
    TQZRDataModule later;
    ASSERT_TRUE(later.opendatabase(*db)) << later.sqlerrorlist.Text();
    EXPECT_EQ(columns("trace"), "OrderId,Jobnum,Updated,Tracedata,TraceId");
    EXPECT_EQ(one("SELECT CONCAT_WS('|', TraceId, OrderId, Tracedata) FROM trace"), "1|A1|QQ==");
  }
}

TEST_F(DefinitionInUnit, TheInvoiceTableNeedsItsColumnsAndWaitsForItsIndex) {
  const struct {
    const char* name;
    const char* older;  // the older layout, from the current one
    bool opens;         // the table works as it is inside the unit
  } olders[] = {
      {"a column missing", "ALTER TABLE invoice DROP COLUMN Dueby", false},
      {"the unique number index missing", "ALTER TABLE invoice DROP INDEX InvoiceIndex", true},
  };
  for (const Unit& unit : units()) {
    for (const auto& older : olders) {
      SCOPED_TRACE(std::string(unit.name) + ", " + older.name);
      conn.Execute("DROP TABLE IF EXISTS invoice");
      {
        // The current layout, made and opened once outside a unit.
        tzyinvoice maker;
        ASSERT_TRUE(maker.createinvoicetable(*db)) << maker.lasterrmess();
        ASSERT_TRUE(maker.openprimary(dbname)) << maker.lasterrmess();
        maker.close();
      }
      ASSERT_EQ(uniqueinvoiceindex(), "1");
      conn.Execute(older.older);
      const std::string before = columns("invoice"), beforeindex = uniqueinvoiceindex();
      beginunit(unit);
      if (HasFatalFailure()) return;
      {
        tzyinvoice t;
        globaljarerror->clearerror();
        EXPECT_EQ(t.openprimary(dbname), older.opens) << t.lasterrmess();
        if (!older.opens) {
          const std::string why = t.lasterrmess();
          EXPECT_NE(why.find("Table invoice"), std::string::npos) << why;
          EXPECT_NE(why.find("the program's open transaction must end first"), std::string::npos)
              << why;
        }
        EXPECT_TRUE(program().TransactionStands());
        t.close();
      }
      rollback(unit);
      EXPECT_EQ(columns("invoice"), before);
      EXPECT_EQ(uniqueinvoiceindex(), beforeindex);
      // The next open outside a unit brings the table up to date.
      tzyinvoice later;
      EXPECT_TRUE(later.openprimary(dbname)) << later.lasterrmess();
      later.close();
      EXPECT_NE(columns("invoice").find("Dueby"), std::string::npos) << columns("invoice");
      EXPECT_EQ(uniqueinvoiceindex(), "1");
    }
  }
}

}  // namespace
}  // namespace definitioninunit
