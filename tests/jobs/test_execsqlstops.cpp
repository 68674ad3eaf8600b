// Where a script of the lab data module (ExecSQLRequest) stops. The script replaces price
// list A:
//   DELETE FROM pricelist WHERE list = 'A';
//   SET @changed = NOW();
//   INSERT INTO pricelist VALUES ('A','SV150',1250,@changed), ('A','SV160',1400,@changed);
// The price list has no key, so a DELETE that did not take effect followed by the INSERT leaves
// the old rows beside the new ones. Each failed statement is reported; the script goes on after
// one refused for good (an unknown column, a syntax error) or given up for a passing reason (a
// lock wait timeout, a statement time limit, KILL QUERY), and stops at one not run (the
// one-time refusal of a session made again after an earlier script had set a user variable)
// or undone by a deadlock: the module then reports the stop with the statement and the reason,
// and list A keeps its old rows. The order list is open again afterwards either way.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/jobs/orderstoretest.h"
#include "tests/support/endsession.h"
#include "tests/support/pricelistblocker.h"

namespace execsqlstops {
namespace {

using platform::SqlConnection;
using platform::SqlConnectParams;

const char* const listA =
    "SELECT IFNULL(GROUP_CONCAT(item, '=', price ORDER BY item, price), '') FROM pricelist "
    "WHERE list = 'A'";
const std::string untouched = "SV150=1000,SV160=1100";
const std::string replaced = "SV150=1250,SV160=1400";
const std::string bothlists = "SV150=1000,SV150=1250,SV160=1100,SV160=1400";

const std::string deletestatement = "DELETE FROM pricelist WHERE list = 'A'";

// The script; extra goes between the SET and the INSERT.
std::string pricescript(const std::string& extra = "") {
  return deletestatement + ";\nSET @changed = NOW();\n" + (extra.empty() ? "" : extra + "\n") +
         "INSERT INTO pricelist VALUES ('A','SV150',1250,@changed), ('A','SV160',1400,@changed);\n";
}

using testsupport::Blocker;

using fault = testsupport::pricefault;

class ExecSqlStops : public orderstoretest::OrderStoreTest {
 protected:
  void SetUp() override {
    OrderStoreTest::SetUp();
    conn.Execute("CREATE TABLE pricelist (list VARCHAR(4), item VARCHAR(10), price INT, "
                 "changed DATETIME) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE pricework (n INT) ENGINE=InnoDB");
    conn.Execute("INSERT INTO pricework VALUES (0)");
    killer.Connect(otherparams(true));  // the account the module uses
  }
  // What the module reports while it runs text.
  std::string run(const std::string& text) {
    const int from = dm->sqlerrorlist.Count();
    (void)dm->ExecSQLRequest(text, true);
    std::string reported;
    for (int i = from; i < dm->sqlerrorlist.Count(); ++i) reported += dm->sqlerrorlist[i] + "\n";
    return reported;
  }
  // The DELETE waits for the row of SV150, or (for the deadlock) for the row of SV160 after it
  // took the row of SV150.
  void arm(fault how, Blocker& blocker) {
    testsupport::armpricefault(how, *db->connectioninuse(), blocker, killer,
                               [&] { EXPECT_EQ(run("SET @lastjob = 1001;"), ""); });
  }

  SqlConnection killer;
};

TEST_F(ExecSqlStops, TheScriptGoesOnOrStopsByWhatTheStatementMet) {
  struct Case {
    const char* name;
    fault how;
    std::string script;
    bool stops;         // at statement 1, the DELETE
    std::string lista;  // what list A holds afterwards
    std::string says;   // the reason reported with the DELETE or the statement refused
  };
  const std::vector<Case> cases = {
      {"not run on the session made again", fault::notrun, pricescript(), true, untouched,
       "the statement was not run"},
      {"an unknown column", fault::none,
       pricescript("UPDATE pricelist SET discount = 5 WHERE list = 'A';"), false, replaced,
       "Unknown column 'discount' in 'SET' trying to run UPDATE pricelist SET discount"},
      {"a syntax error", fault::none, pricescript("UPDATE pricelist SETT price = 0;"), false,
       replaced, "trying to run UPDATE pricelist SETT price = 0"},
      {"a lock wait timeout", fault::lockwait, pricescript(), false, bothlists,
       "Lock wait timeout exceeded; try restarting transaction trying to run " + deletestatement},
      {"a statement time limit", fault::timelimit, pricescript(), false, bothlists,
       "(max_statement_time exceeded) trying to run " + deletestatement},
      {"KILL QUERY", fault::killquery, pricescript(), false, bothlists,
       "Query execution was interrupted trying to run " + deletestatement},
      {"a deadlock", fault::deadlock, pricescript(), true, untouched,
       "Deadlock found when trying to get lock; try restarting transaction"},
  };
  const SqlConnectParams root = sqltest::asroot(sqltest::serverparams());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    conn.Execute("DELETE FROM pricelist");
    conn.Execute("INSERT INTO pricelist VALUES ('A', 'SV150', 1000, NULL), "
                 "('A', 'SV160', 1100, NULL), ('B', 'SV150', 900, NULL)");
    usedatabase(makedatabase());
    Blocker blocker(otherparams(true), root);
    arm(k.how, blocker);
    const std::string reported = run(k.script);
    blocker.end();
    EXPECT_EQ(one(listA), k.lista) << reported;
    EXPECT_EQ(one("SELECT GROUP_CONCAT(item, '=', price) FROM pricelist WHERE list = 'B'"),
              "SV150=900");
    EXPECT_NE(reported.find(k.says), std::string::npos) << reported;
    const std::string stop = "The script stopped at statement 1 (" + deletestatement + ")";
    EXPECT_EQ(reported.find(stop) != std::string::npos, k.stops) << reported;
    if (k.stops) {
      EXPECT_NE(reported.find(k.says + "; the statements after it were not run"), std::string::npos)
          << reported;
      EXPECT_EQ(reported.find("trying to run SET"), std::string::npos) << reported;
      EXPECT_EQ(reported.find("trying to run INSERT"), std::string::npos) << reported;
    } else {
      EXPECT_EQ(reported.find("stopped"), std::string::npos) << reported;
    }
    EXPECT_TRUE(dm->cdsVantorra.Active()) << reported;
    if (k.how == fault::notrun) {
      // The refusal comes once: the script runs whole on the session made again.
      EXPECT_EQ(run(k.script), "");
      EXPECT_EQ(one(listA), replaced);
    }
  }
}

}  // namespace
}  // namespace execsqlstops
