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

// Another workstation whose transaction holds one row of list A (read committed: that row and
// no other, no gaps), and what it does once the module's statement waits for the row: nothing
// (the wait runs out), a KILL QUERY of the module's statement, or a request for the row the
// module's statement took before it began to wait (a deadlock; the workstation has done more
// work, so the server undoes the module's statement).
class Blocker {
 public:
  enum class then { nothing, killquery, cross };
  Blocker(const SqlConnectParams& params, const SqlConnectParams& root) {
    other_.Connect(params);
    watch_.Connect(root);
  }
  ~Blocker() { end(); }
  Blocker(const Blocker&) = delete;
  Blocker& operator=(const Blocker&) = delete;

  void hold(const std::string& item, then act, unsigned long victim) {
    other_.Execute("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED");
    other_.Execute("START TRANSACTION");
    open_ = true;
    if (act == then::cross)
      for (int i = 0; i < 50; ++i) other_.Execute("UPDATE pricework SET n = n + 1");
    (void)other_.Query(lockrow(item));
    if (act != then::nothing) watcher_ = std::thread([this, act, victim] { watch(act, victim); });
  }
  void end() {
    if (watcher_.joinable()) watcher_.join();
    if (open_) other_.Execute("ROLLBACK");
    open_ = false;
    EXPECT_EQ(error_, "");
  }

 private:
  static std::string lockrow(const std::string& item) {
    return "SELECT * FROM pricelist WHERE list = 'A' AND item = '" + item + "' FOR UPDATE";
  }
  void watch(then act, unsigned long victim) {
    const std::string waits =
        "SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_state = 'LOCK WAIT' AND "
        "trx_mysql_thread_id = " + std::to_string(victim);
    try {
      // The server renews its table of transactions when it was last read over 100 ms before.
      for (int i = 0; i < 150; ++i) {
        if (watch_.Query(waits).Text(0, 0) != "0") {
          if (act == then::killquery)
            watch_.Execute("KILL QUERY " + std::to_string(victim));
          else
            (void)other_.Query(lockrow("SV150"));  // waits until the server undoes the victim
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
      }
      error_ = "the module's statement never waited for the held row";
    } catch (const std::exception& e) {
      error_ = e.what();
    }
  }

  SqlConnection other_, watch_;
  std::thread watcher_;
  bool open_ = false;
  std::string error_;
};

enum class fault { none, notrun, lockwait, timelimit, killquery, deadlock };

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
    SqlConnection& c = *db->connectioninuse();
    switch (how) {
      case fault::none:
        break;
      case fault::notrun:
        EXPECT_EQ(run("SET @lastjob = 1001;"), "");
        testsupport::endsession(killer, c.ThreadId());
        break;
      case fault::lockwait:
        c.Execute("SET SESSION innodb_lock_wait_timeout = 1");
        blocker.hold("SV150", Blocker::then::nothing, c.ThreadId());
        break;
      case fault::timelimit:
        c.Execute("SET SESSION innodb_lock_wait_timeout = 30, max_statement_time = 0.5");
        blocker.hold("SV150", Blocker::then::nothing, c.ThreadId());
        break;
      case fault::killquery:
        c.Execute("SET SESSION innodb_lock_wait_timeout = 30");
        blocker.hold("SV150", Blocker::then::killquery, c.ThreadId());
        break;
      case fault::deadlock:
        c.Execute("SET SESSION innodb_lock_wait_timeout = 30");
        blocker.hold("SV160", Blocker::then::cross, c.ThreadId());
        break;
    }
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
