// Where a script of the table layer stops. The script replaces price list A:
//   DELETE FROM pricelist WHERE list = 'A';
//   SET @changed = NOW();
//   INSERT INTO pricelist VALUES ('A','SV150',1250,@changed), ('A','SV160',1400,@changed);
// The price list has no key, so a DELETE that did not take effect followed by the INSERT leaves
// the old rows beside the new ones. Both runners (a script file and a scratch script) go on
// after a statement refused for good (an unknown column, a syntax error) and after one given up
// for a passing reason (a lock wait timeout, a statement time limit, KILL QUERY): the INSERT
// runs. They stop at a statement not run (the one-time refusal of a session made again after
// the program had set a user variable) and at a deadlock, naming the statement and the reason:
// list A keeps its old rows. Either way the runner answers false.
// A data set's change whose first request meets that refusal (the post reads the table's keys,
// or the apply writes) fails with it and writes nothing; done again it is written by the key.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/mysqljartable.h"
#include "platform/sqldataset.h"
#include "platform/sqloutcome.h"
#include "platform/stringlist.h"
#include "tests/db/dbtest.h"
#include "tests/support/endsession.h"
#include "tests/support/pricelistblocker.h"

namespace scriptstops {
namespace {

using platform::SqlConnection;
using platform::SqlConnectParams;
using platform::SqlError;

const char* const listA =
    "SELECT IFNULL(GROUP_CONCAT(item, '=', price ORDER BY item, price), '') FROM pricelist "
    "WHERE list = 'A'";
const std::string untouched = "SV150=1000,SV160=1100";
const std::string replaced = "SV150=1250,SV160=1400";
const std::string bothlists = "SV150=1000,SV150=1250,SV160=1100,SV160=1400";

const std::string deletestatement = "DELETE FROM pricelist WHERE list = 'A'";

// The script, one statement a line; extra goes between the SET and the INSERT.
std::vector<std::string> pricescript(const std::string& extra = "") {
  std::vector<std::string> lines = {deletestatement + ";", "SET @changed = NOW();"};
  if (!extra.empty()) lines.push_back(extra);
  lines.push_back(
      "INSERT INTO pricelist VALUES ('A','SV150',1250,@changed), ('A','SV160',1400,@changed);");
  return lines;
}

using testsupport::Blocker;

using fault = testsupport::pricefault;

struct Case {
  const char* name;
  fault how;
  std::vector<std::string> script;
  bool stops;         // at statement 1, the DELETE
  std::string lista;  // what list A holds afterwards
  std::string says;   // part of the reason reported
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"not run on the session made again", fault::notrun, pricescript(), true, untouched,
       "the statement was not run"},
      {"an unknown column", fault::none,
       pricescript("UPDATE pricelist SET discount = 5 WHERE list = 'A';"), false, replaced,
       "Unknown column 'discount'"},
      {"a syntax error", fault::none, pricescript("UPDATE pricelist SETT price = 0;"), false,
       replaced, "error in your SQL syntax"},
      {"a lock wait timeout", fault::lockwait, pricescript(), false, bothlists,
       "Lock wait timeout exceeded"},
      {"a statement time limit", fault::timelimit, pricescript(), false, bothlists,
       "max_statement_time"},
      {"KILL QUERY", fault::killquery, pricescript(), false, bothlists,
       "Query execution was interrupted"},
      {"a deadlock", fault::deadlock, pricescript(), true, untouched, "Deadlock found"},
  };
  return all;
}

struct Runner {
  const char* name;
  std::function<bool(tmysqljartable&, const std::vector<std::string>&)> run;
};

class ScriptStops : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    conn.Execute("CREATE TABLE pricelist (list VARCHAR(4), item VARCHAR(10), price INT, "
                 "changed DATETIME) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE pricework (n INT) ENGINE=InnoDB");
    conn.Execute("INSERT INTO pricework VALUES (0)");
    killer.Connect(otherparams(true));  // the account the database object uses
  }
  // The program's connection of a new database object.
  SqlConnection& freshprogram() {
    tables.clear();
    db = makedatabase();
    return *db->connectioninuse();
  }
  // The DELETE waits for the row of SV150, or (for the deadlock) for the row of SV160 after it
  // took the row of SV150.
  void arm(fault how, SqlConnection& program, Blocker& blocker) {
    testsupport::armpricefault(how, program, blocker, killer,
                               [&] { program.Execute("SET @lastjob = 1001"); });
  }

  SqlConnection killer;
};

TEST_F(ScriptStops, TableRunnersGoOnOrStopByWhatTheStatementMet) {
  const std::vector<Runner> runners = {
      {"runsqlfromfile",
       [this](tmysqljartable& t, const std::vector<std::string>& lines) {
         std::string text;
         for (const std::string& l : lines) text += l + "\n";
         return t.runsqlfromfile(layer->temp.write("prices.sql", text), false);
       }},
      {"runscratchscript",
       [](tmysqljartable& t, const std::vector<std::string>& lines) {
         StringList script;
         for (const std::string& l : lines) script.Add(l);
         return t.runscratchscript(script, "__TMPprices");
       }},
  };
  const SqlConnectParams root = sqltest::asroot(sqltest::serverparams());
  for (const Runner& r : runners) {
    for (const Case& k : cases()) {
      SCOPED_TRACE(std::string(r.name) + ": " + k.name);
      conn.Execute("DELETE FROM pricelist");
      conn.Execute("INSERT INTO pricelist VALUES ('A', 'SV150', 1000, NULL), "
                   "('A', 'SV160', 1100, NULL), ('B', 'SV150', 900, NULL)");
      SqlConnection& program = freshprogram();
      tmysqljartable& t = opentable("pricelist");
      Blocker blocker(otherparams(true), root);
      arm(k.how, program, blocker);
      globaljarerror->clearerror();
      layer->mark();
      EXPECT_FALSE(r.run(t, k.script));
      blocker.end();
      std::string reported;
      for (const std::string& l : layer->newlog()) reported += l + "\n";
      EXPECT_EQ(dbtest::onevalue(conn, listA), k.lista) << reported;
      EXPECT_EQ(one("SELECT GROUP_CONCAT(item, '=', price) FROM pricelist WHERE list = 'B'"),
                "SV150=900");
      EXPECT_NE(reported.find(k.says), std::string::npos) << reported;
      const bool stopped = reported.find("stopped at statement 1 (ending on line 1: " +
                                         deletestatement) != std::string::npos;
      EXPECT_EQ(stopped, k.stops) << reported;
      if (k.stops) {
        EXPECT_NE(reported.find("the statements after it were not run"), std::string::npos)
            << reported;
      }
      if (k.how == fault::notrun) {
        EXPECT_EQ(globaljarerror->lastsqlerrno, platform::SqlErrSessionStateLost) << reported;
        // The refusal comes once: the script runs whole on the session made again.
        EXPECT_TRUE(r.run(t, k.script)) << globaljarerror->errormess;
        EXPECT_EQ(dbtest::onevalue(conn, listA), replaced);
      }
    }
  }
}

// A data set of a keyed price table on the program's connection. The program has set a user
// variable and the server ended its idle session; meanwhile another workstation stamped the row
// the change is for (a column the change leaves alone). The first request after the loss is the
// post's read of the table's keys, or the apply; it fails with the refusal and writes nothing,
// and done again the change is written by the key: the stamp stays, one row changes.
TEST_F(ScriptStops, ADataSetChangeMeetsTheRefusalAndIsWrittenByKeyAfter) {
  conn.Execute("CREATE TABLE listprice (list VARCHAR(4), item VARCHAR(10), price INT, "
               "changed DATETIME, PRIMARY KEY (list, item)) ENGINE=InnoDB");
  struct DataCase {
    const char* name;
    int before;            // steps done before the loss (edit, post, apply)
    const char* refused;   // the step that meets the refusal
  };
  const DataCase datacases[] = {
      {"edit, post and apply after the loss", 0, "post"},
      {"edited before the loss", 1, "post"},
      {"posted before the loss", 2, "apply"},
  };
  for (const DataCase& k : datacases) {
    SCOPED_TRACE(k.name);
    conn.Execute("DELETE FROM listprice");
    conn.Execute("INSERT INTO listprice VALUES ('A', 'SV150', 1000, '2025-01-01 00:00:00'), "
                 "('A', 'SV160', 1100, '2025-01-01 00:00:00')");
    SqlConnection& program = freshprogram();
    {
      platform::SqlDataSet ds(&program);
      ds.SetCommandText("SELECT * FROM listprice ORDER BY item");
      ds.Open();
      ds.First();
      int failed = -1;
      struct Step {
        const char* name;
        std::function<void()> run;
      };
      const std::vector<Step> steps = {
          {"edit",
           [&] {
             ds.Edit();
             ds.SetText("price", "1250");
           }},
          {"post", [&] { ds.Post(); }},
          {"apply", [&] { failed = ds.ApplyUpdates(); }},
      };
      for (int i = 0; i < k.before; ++i) steps[i].run();
      program.Execute("SET @lastjob = 1001");
      testsupport::endsession(killer, program.ThreadId());
      conn.Execute("UPDATE listprice SET changed = '2025-02-01 00:00:00' WHERE item = 'SV150'");

      std::string refusedat;
      for (std::size_t i = static_cast<std::size_t>(k.before); i < steps.size(); ++i) {
        try {
          steps[i].run();
        } catch (const SqlError& e) {
          EXPECT_EQ(refusedat, "") << "a second refusal at " << steps[i].name << ": " << e.what();
          refusedat = steps[i].name;
          EXPECT_EQ(e.Code(), platform::SqlErrSessionStateLost) << e.what();
          EXPECT_EQ(e.Outcome(), platform::SqlOutcome::NotRun) << e.what();
          EXPECT_NE(std::string(e.what()).find("was not run"), std::string::npos) << e.what();
          EXPECT_EQ(one("SELECT price FROM listprice WHERE item = 'SV150'"), "1000");
          // A change posted before the refusal stays held.
          EXPECT_EQ(ds.ChangeCount(), refusedat == "apply" ? 1 : 0);
          try {
            steps[i].run();  // the same step again, on the session as it is now
          } catch (const std::exception& again) {
            ADD_FAILURE() << steps[i].name << " failed again: " << again.what();
          }
        }
      }
      EXPECT_EQ(refusedat, k.refused);
      EXPECT_EQ(failed, 0);
      EXPECT_EQ(ds.ChangeCount(), 0);
    }
    EXPECT_EQ(
        one("SELECT GROUP_CONCAT(item, '=', price, ' ', changed ORDER BY item) FROM listprice"),
        "SV150=1250 2025-02-01 00:00:00,SV160=1100 2025-01-01 00:00:00");
  }
}

}  // namespace
}  // namespace scriptstops
