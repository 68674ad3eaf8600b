// A statement the table layer runs for a caller runs once per session it could have run on.
// Each first use of a table object after a loss is tried after each loss made for real:
// - the server's idle limit, a KILL of the idle session, a server restart while idle: nothing
//   was sent to the old session, so the statement runs once on a new one and is answered true;
// - the answer cut after the server ran the statement: it is stored, never run again, and
//   answered false with a reason that says the server may have run it;
// - a lock wait timeout without a loss: nothing is stored, and the answer is false;
// - the server away after the idle session ended: nothing is stored, the answer is false, and a
//   script stops at its first statement.
// The first uses: ExecSQL of an INSERT into a table with an AUTO_INCREMENT key, of a relative
// UPDATE, of an UPDATE that appends, of a DELETE; runsql of a SELECT; runsqlfromfile of a
// script of two statements, which runs whole or stops at the statement that met the loss and
// names it and the reason. Every case runs on the server's full account and on a lab account
// with only SELECT, INSERT, UPDATE, DELETE and EXECUTE on the database. The losses of a group
// are made at once where they can be (one wait for the idle limit, one restart).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/mysqljardatabase.h"
#include "db/mysqljartable.h"
#include "tests/db/dbtest.h"
#include "tests/db/privatelab.h"
#include "tests/db/runonceloss.h"
#include "tests/platform/sql/cutproxy.h"
#include "tests/support/endsession.h"
#include "tests/support/lockholder.h"

namespace runoncetest {
namespace {

using runonce::loss;
using sqltest::CutProxy;

const char* const casetables[] = {
    "CREATE TABLE notes (id INT AUTO_INCREMENT PRIMARY KEY, v VARCHAR(40)) ENGINE=InnoDB",
    "CREATE TABLE k (id INT PRIMARY KEY, qty INT, v VARCHAR(40)) ENGINE=InnoDB",
    "CREATE TABLE pricelist (list VARCHAR(10), item VARCHAR(10), price INT, "
    "PRIMARY KEY (list, item)) ENGINE=InnoDB",
};

// The rows of case n: row n of k holds 10 and 'a', price list Ln holds X=1 and Y=1.
void seed(platform::SqlConnection& c, int n) {
  const std::string id = std::to_string(n);
  c.Execute("INSERT INTO k VALUES (" + id + ", 10, 'a')");
  c.Execute("INSERT INTO pricelist VALUES ('L" + id + "', 'X', 1), ('L" + id + "', 'Y', 1)");
}

// A first use of a table object after its session was lost, for case n.
struct FirstUse {
  enum kind { exec, read, script };
  const char* name;
  kind how;
  const char* table;                               // the table the object is opened on
  std::function<std::string(int n)> text;          // the statement, or the script
  std::function<std::string(int n)> cutprefix;     // its (first) statement as the server gets it
  std::function<std::string(int n)> lock;          // another session's read that makes it wait
  std::function<std::string(int n)> held;          // what the server holds of the case
  std::string before;                              // held when nothing ran
  std::string once;                                // held when every statement ran once
  std::string stopped;                             // a script stopped after its first statement
};

std::string num(int n) { return std::to_string(n); }

const std::vector<FirstUse>& firstuses() {
  static const std::vector<FirstUse> all = {
      {"ExecSQL of an INSERT with an AUTO_INCREMENT key", FirstUse::exec, "notes",
       [](int n) { return "INSERT INTO notes (v) VALUES ('n" + num(n) + "')"; },
       [](int) { return std::string("INSERT INTO notes"); },
       // The whole key range and the gap after it: an INSERT at the end waits.
       [](int) { return std::string("SELECT * FROM notes WHERE id >= 0 FOR UPDATE"); },
       [](int n) { return "SELECT COUNT(*) FROM notes WHERE v = 'n" + num(n) + "'"; }, "0", "1", ""},
      {"ExecSQL of a relative UPDATE", FirstUse::exec, "k",
       [](int n) { return "UPDATE k SET qty = qty - 2 WHERE id = " + num(n); },
       [](int) { return std::string("UPDATE k SET qty"); },
       [](int n) { return "SELECT * FROM k WHERE id = " + num(n) + " FOR UPDATE"; },
       [](int n) { return "SELECT qty FROM k WHERE id = " + num(n); }, "10", "8", ""},
      {"ExecSQL of an UPDATE that appends", FirstUse::exec, "k",
       [](int n) { return "UPDATE k SET v = CONCAT(v, 'x') WHERE id = " + num(n); },
       [](int) { return std::string("UPDATE k SET v"); },
       [](int n) { return "SELECT * FROM k WHERE id = " + num(n) + " FOR UPDATE"; },
       [](int n) { return "SELECT v FROM k WHERE id = " + num(n); }, "a", "ax", ""},
      {"ExecSQL of a DELETE", FirstUse::exec, "k",
       [](int n) { return "DELETE FROM k WHERE id = " + num(n); },
       [](int) { return std::string("DELETE FROM k"); },
       [](int n) { return "SELECT * FROM k WHERE id = " + num(n) + " FOR UPDATE"; },
       [](int n) { return "SELECT COUNT(*) FROM k WHERE id = " + num(n); }, "1", "0", ""},
      {"runsql of a SELECT", FirstUse::read, "k",
       [](int n) { return "SELECT * FROM k WHERE id = " + num(n); },
       [](int) { return std::string("SELECT * FROM k WHERE"); },
       [](int n) { return "SELECT * FROM k WHERE id = " + num(n) + " FOR UPDATE"; },
       [](int n) { return "SELECT CONCAT(qty, v) FROM k WHERE id = " + num(n); }, "10a", "10a", ""},
      {"runsqlfromfile of two statements", FirstUse::script, "pricelist",
       [](int n) {
         return "DELETE FROM pricelist WHERE list = 'L" + num(n) +
                "';\nINSERT INTO pricelist VALUES ('L" + num(n) + "', 'X', 2), ('L" + num(n) +
                "', 'Y', 3);\n";
       },
       // The script runner sends each statement as the lines it read, each after a blank.
       [](int) { return std::string(" DELETE FROM pricelist"); },
       [](int n) { return "SELECT * FROM pricelist WHERE list = 'L" + num(n) + "' FOR UPDATE"; },
       [](int n) {
         return "SELECT IFNULL(GROUP_CONCAT(item, '=', price ORDER BY item), '') FROM pricelist "
                "WHERE list = 'L" + num(n) + "'";
       },
       "X=1,Y=1", "X=2,Y=3", ""},
  };
  return all;
}

struct Account {
  std::string name, user, password;
};

// Where a group of cases runs: the database, a session of the test's that reads what the
// server holds, how a table's database object reaches the server as an account, and how a
// session of that account reaches it directly.
struct Stage {
  std::string database;
  platform::SqlConnection* checker = nullptr;
  std::function<std::unique_ptr<tMysqlJardatabase>(const Account&)> open;
  std::function<platform::SqlConnectParams(const Account&)> direct;
};

// A table object of one case, on a database object of its own.
struct Victim {
  const FirstUse* use = nullptr;
  const Account* account = nullptr;
  int n = 0;
  std::string file;
  std::unique_ptr<tMysqlJardatabase> db;
  std::unique_ptr<tmysqljartable> table;  // goes before its database
  platform::SqlConnection& c() { return *db->connectioninuse(); }
};

class RunOnceTest : public dbtest::DbTest, public ::testing::WithParamInterface<loss> {
 protected:
  void TearDown() override {
    proxy.reset();
    dbtest::DbTest::TearDown();
  }

  // The victims of every case on every account, made before the loss.
  std::vector<Victim> victims(const Stage& stage, const std::vector<Account>& accounts) {
    std::vector<Victim> out;
    int n = 0;
    for (const Account& a : accounts)
      for (const FirstUse& u : firstuses()) {
        Victim v;
        v.use = &u;
        v.account = &a;
        v.n = ++n;
        seed(*stage.checker, v.n);
        if (u.how == FirstUse::script)
          v.file = layer->temp.write("script" + std::to_string(v.n) + ".sql", u.text(v.n));
        // A table opens on the database object of its name registered last: this one.
        v.db = stage.open(a);
        v.table = std::make_unique<tmysqljartable>();
        EXPECT_TRUE(v.table->open(stage.database, u.table, 0))
            << a.name << " " << u.name << ": " << globaljarerror->errormess;
        out.push_back(std::move(v));
      }
    return out;
  }

  // Makes the loss for each case in turn, runs the first use and checks what it did. restart
  // makes a restart of the server for the whole group.
  void runcases(loss how, const Stage& stage, const std::vector<Account>& accounts,
                const std::function<void()>& restart = {}) {
    std::vector<Victim> all = victims(stage, accounts);
    ASSERT_FALSE(HasFailure());
    if (how == loss::idlelimit) {
      for (Victim& v : all) v.c().Execute("SET SESSION wait_timeout = 1");
      std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    }
    if (how == loss::restarted) restart();
    std::unique_ptr<testsupport::LockHolder> holder;
    if (how == loss::lockwait) {
      holder = std::make_unique<testsupport::LockHolder>(stage.direct(accounts.front()),
                                                         sqltest::asroot(sqltest::serverparams()));
    }
    for (Victim& v : all) {
      const FirstUse& u = *v.use;
      SCOPED_TRACE(v.account->name + ", " + u.name);
      switch (how) {
        case loss::killed: {
          platform::SqlConnection killer;
          killer.Connect(stage.direct(*v.account));
          testsupport::endsession(killer, v.c().ThreadId(), *proxy);
          break;
        }
        case loss::cutafter:
          proxy->Arm(CutProxy::Cut::AfterCommit, u.cutprefix(v.n));
          break;
        case loss::lockwait:
          v.c().Execute("SET SESSION innodb_lock_wait_timeout = 1");
          holder->hold(u.lock(v.n), v.c().ThreadId());
          break;
        case loss::away:
          runonce::takedown(*proxy);
          break;
        case loss::idlelimit:
        case loss::restarted:
          break;
      }
      globaljarerror->clearerror();
      layer->mark();
      bool answer = false;
      switch (u.how) {
        case FirstUse::exec:
          answer = v.table->ExecSQL(u.text(v.n), false);
          break;
        case FirstUse::read:
          answer = v.table->runsql(u.text(v.n)) && v.table->numberofrecords() == 1;
          break;
        case FirstUse::script:
          answer = v.table->runsqlfromfile(v.file, false);
          break;
      }
      if (how == loss::lockwait) holder->end();
      if (how == loss::away) proxy->Up();
      if (how == loss::cutafter) {
        EXPECT_TRUE(proxy->Cutdone());
      }
      const std::string error = globaljarerror->lasterrormess;

      // A loss before the statement was sent: it runs once, on the new session.
      const bool idle = runonce::beforesending(how);
      const bool reads = u.how == FirstUse::read;
      const bool away = how == loss::away;
      EXPECT_EQ(answer, idle || (reads && !away)) << error;
      std::string held = u.once;
      if (how == loss::lockwait || away) held = u.before;
      if (how == loss::cutafter && u.how == FirstUse::script) held = u.stopped;
      EXPECT_EQ(dbtest::onevalue(*stage.checker, u.held(v.n)), held);
      if (idle) {
        // The loss was seen before anything was sent.
        EXPECT_TRUE(layer->logged("ended the session while it was idle"));
        EXPECT_EQ(globaljarerror->errorcode, 0) << globaljarerror->errormess;
        continue;
      }
      if (away) {
        // Nothing reached the server: said so, and a script goes no further.
        EXPECT_NE(globaljarerror->errorcode, 0);
        if (u.how == FirstUse::script) {
          EXPECT_NE(error.find("stopped at statement 1"), std::string::npos) << error;
          EXPECT_NE(error.find("were not run"), std::string::npos) << error;
        }
        continue;
      }
      if (reads) {
        // A read is opened again after its answer was lost (the ladder), and waits for no lock.
        EXPECT_EQ(layer->logged("Reconnected"), how == loss::cutafter);
        continue;
      }
      if (how == loss::cutafter) {
        // Said lost while it ran, the server may have run it; a script names the statement.
        EXPECT_NE(error.find("the server may have run it"), std::string::npos) << error;
        if (u.how == FirstUse::script) {
          const std::string statement = "DELETE FROM pricelist WHERE list = 'L" + num(v.n) + "'";
          EXPECT_NE(error.find("stopped at statement 1"), std::string::npos) << error;
          EXPECT_NE(error.find(statement), std::string::npos) << error;
          EXPECT_NE(error.find("were not run"), std::string::npos) << error;
          EXPECT_TRUE(layer->logged("stopped at statement 1"));
        }
      } else {
        // Failed on its own, and not sent again once the rows were free: reported, and a
        // script goes on with its next statement, which fails on its own too (it waits for the
        // same rows, or finds the rows the first one did not remove).
        EXPECT_NE(globaljarerror->errormess.find("Lock wait timeout"), std::string::npos)
            << globaljarerror->errormess;
        int failures = 0;
        for (const std::string& line : layer->newlog())
          if (line.find("Lock wait timeout") != std::string::npos ||
              line.find("Duplicate entry") != std::string::npos)
            ++failures;
        EXPECT_EQ(failures, u.how == FirstUse::script ? 2 : 1);
        EXPECT_FALSE(layer->logged("stopped at statement"));
      }
    }
  }

  // The stage on the test's database, each database object reaching it through the relay.
  Stage sharedstage() {
    auto s = sqltest::serverstate();
    proxy = std::make_unique<CutProxy>(static_cast<unsigned>(std::stoul(s["port"])));
    for (const char* t : casetables) conn.Execute(t);
    Stage stage;
    stage.database = dbname;
    stage.checker = &conn;
    stage.open = [this](const Account& a) {
      auto d = std::make_unique<tMysqlJardatabase>(dbname);
      d->configure(dbname, a.user, a.password, platform::SqlLoopbackHost,
                   static_cast<int>(proxy->Port()));
      d->open();
      return d;
    };
    stage.direct = [this](const Account& a) {
      platform::SqlConnectParams p = otherparams(true);
      p.User = a.user;
      p.Password = a.password;
      return p;
    };
    return stage;
  }

  std::unique_ptr<CutProxy> proxy;
};

class RunOnceTablesTest : public dbtest::DbTest {};

TEST_P(RunOnceTest, EachStatementRunsOncePerSessionItCouldHaveRunOn) {
  const loss how = GetParam();
  if (how == loss::restarted) {
    // A private server of this test, stopped and started while every case is idle.
    dbtest::PrivateLab lab(layer->temp.path(), "t_runonce");
    ASSERT_TRUE(lab.start());
    platform::SqlConnection checker;
    checker.Connect(lab.params());
    for (const char* t : casetables) checker.Execute(t);
    Stage stage;
    stage.database = lab.database;
    stage.checker = &checker;
    stage.open = [&](const Account& a) { return lab.open(a.user, a.password); };
    stage.direct = [&](const Account& a) {
      platform::SqlConnectParams p = lab.params();
      p.User = a.user;
      p.Password = a.password;
      return p;
    };
    const platform::SqlConnectParams full = lab.params();
    const std::vector<Account> accounts = {{"full account", full.User, full.Password},
                                           {"lab account", lab.labuser, lab.labpassword}};
    runcases(how, stage, accounts, [&] {
      lab.restart();
      checker.Connect(lab.params());
    });
    return;
  }
  const Stage stage = sharedstage();
  const dbtest::TestAccount lab(dbname, dbtest::LabAccountRights);
  auto s = sqltest::serverstate();
  runcases(how, stage, {{"full account", s["user"], s["password"]},
                        {"lab account", lab.name, lab.password}});
}

INSTANTIATE_TEST_SUITE_P(Losses, RunOnceTest, runonce::losses(), runonce::lossname);

// A statement without rows that a table ran stays its statement until the next one, but the
// table never runs it again to read its rows: not after a read that fails, not for rerun, not
// when Emptytable reads the rows again, not when the table is opened again.
TEST_F(RunOnceTablesTest, AStatementWithoutRowsIsNeverRunAgainForTheRows) {
  for (const char* t : casetables) conn.Execute(t);
  seed(conn, 1);
  struct Case {
    const char* name;
    bool byrunsql;  // the INSERT was given to runsql (which answers false: no rows)
    std::function<bool(tmysqljartable&)> then;
    bool answer;
  };
  const Case cases[] = {
      {"a read that fails", false,
       [](tmysqljartable& t) { return t.runsql("SELECT nosuch FROM k"); }, false},
      {"rerun", false,
       [](tmysqljartable& t) {
         t.clearlastsql();  // past the repeat guard
         return t.rerun() && t.numberofrecords() == 1;
       },
       true},
      {"Emptytable", false, [](tmysqljartable& t) { return t.Emptytable(); }, true},
      {"opened again", true, [](tmysqljartable& t) { return t.closeandreopen(); }, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = "again" + std::to_string(++n);
    const std::string insert = "INSERT INTO notes (v) VALUES ('" + tag + "')";
    tmysqljartable& t = opentable("k");
    if (c.byrunsql)
      EXPECT_FALSE(t.runsql(insert));
    else
      EXPECT_TRUE(t.ExecSQL(insert, false));
    EXPECT_EQ(c.then(t), c.answer) << globaljarerror->errormess;
    EXPECT_EQ(count("notes", "v = '" + tag + "'"), 1);
    t.close();
  }
}

}  // namespace
}  // namespace runoncetest
