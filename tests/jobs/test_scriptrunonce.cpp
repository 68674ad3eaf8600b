// The lab data module runs each statement once per session it could have run on.
// ExecSQLRequest: price list A holds X=1 and Y=1, and the module's first use after a loss is
// the script "DELETE FROM pricelist WHERE list = 'A'; INSERT INTO pricelist VALUES
// ('A','X',2),('A','Y',3);". After the server's idle limit, a KILL of the idle session or a
// restart while idle both statements run on the new session (A = X=2, Y=3) and nothing is
// reported; with the DELETE's answer cut after the server ran it the INSERT does not run (A is
// empty) and the module reports the DELETE, its reason and the stop; after a lock wait timeout
// of the DELETE (no loss) each statement is reported on its own and nothing is stored; with the
// server away after the idle session ended nothing runs and the script stops at the DELETE. Every
// case runs on the server's full account and on a lab account with only SELECT, INSERT, UPDATE,
// DELETE and EXECUTE on the database.
// RunSQLRequest: a statement without rows that was run through the reading path (and failed
// for want of rows, or lost its answer) is never run again by its reconnection ladder; a read
// whose answer was lost is read again.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tests/db/privatelab.h"
#include "tests/db/runonceloss.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/lockholder.h"

namespace scriptrunoncetest {
namespace {

using runonce::loss;
using sqltest::CutProxy;

const char* const pricelisttable =
    "CREATE TABLE pricelist (list VARCHAR(10), item VARCHAR(10), price INT, "
    "PRIMARY KEY (list, item)) ENGINE=InnoDB";
const char* const script =
    "DELETE FROM pricelist WHERE list = 'A'; "
    "INSERT INTO pricelist VALUES ('A','X',2),('A','Y',3);";
const char* const deletestatement = "DELETE FROM pricelist WHERE list = 'A'";
const char* const listA =
    "SELECT IFNULL(GROUP_CONCAT(item, '=', price ORDER BY item), '') FROM pricelist "
    "WHERE list = 'A'";

void seedlist(platform::SqlConnection& c) {
  c.Execute("DELETE FROM pricelist");
  c.Execute("INSERT INTO pricelist VALUES ('A', 'X', 1), ('A', 'Y', 1)");
}

struct Account {
  const char* name;
  const char* rights;  // nullptr: the server's own account
};

const Account accounts[] = {{"full account", nullptr},
                            {"lab account", dbtest::LabAccountRights}};

class ScriptRunOnceTest : public orderstoretest::OrderStoreFaults,
                          public ::testing::WithParamInterface<loss> {
 protected:
  void SetUp() override {
    OrderStoreFaults::SetUp();
    conn.Execute(pricelisttable);
  }

  // The module over a new database object that reaches the server through the relay as the
  // account.
  void storeas(const Account& a) {
    dm.reset();
    db.reset();
    const auto [user, password] = useaccount(a.rights);
    usedatabase(viaproxy(user, password));
    killer = otherparams(true);
    killer.User = user;
    killer.Password = password;
  }

  // Runs the script as the module's first use after the loss that lose makes, and checks what
  // the server holds (read by checker) and what the module reported.
  void runscript(loss how, platform::SqlConnection& checker, const std::function<void()>& lose) {
    seedlist(checker);
    lose();
    const int from = dm->sqlerrorlist.Count();
    (void)dm->ExecSQLRequest(script, true);
    std::string reported;
    for (int i = from; i < dm->sqlerrorlist.Count(); ++i) reported += dm->sqlerrorlist[i] + "\n";
    const auto says = [&](const std::string& part) {
      return reported.find(part) != std::string::npos;
    };
    const std::string deletefailed = std::string("trying to run ") + deletestatement;
    if (runonce::beforesending(how)) {
      // Both ran, once, on the session made again.
      EXPECT_EQ(dbtest::onevalue(checker, listA), "X=2,Y=3");
      EXPECT_FALSE(says("trying to run")) << reported;
    } else if (how == loss::cutafter) {
      // The DELETE ran; the INSERT was not sent after its session went.
      EXPECT_EQ(dbtest::onevalue(checker, listA), "");
      EXPECT_TRUE(says(deletefailed)) << reported;
      EXPECT_TRUE(says("the server may have run it")) << reported;
      EXPECT_TRUE(says(std::string("The script stopped at statement 1 (") + deletestatement))
          << reported;
      EXPECT_FALSE(says("trying to run INSERT")) << reported;
    } else if (how == loss::away) {
      // Nothing reached the server, and nothing after the first statement was tried.
      EXPECT_EQ(dbtest::onevalue(checker, listA), "X=1,Y=1");
      EXPECT_TRUE(says(deletefailed)) << reported;
      EXPECT_TRUE(says(std::string("The script stopped at statement 1 (") + deletestatement))
          << reported;
      EXPECT_FALSE(says("trying to run INSERT")) << reported;
      return;  // the order list could not be opened again either
    } else {
      // Each failed on its own and was reported; nothing is stored.
      EXPECT_EQ(dbtest::onevalue(checker, listA), "X=1,Y=1");
      EXPECT_TRUE(says("Lock wait timeout exceeded; try restarting transaction " + deletefailed))
          << reported;
      EXPECT_TRUE(says("trying to run INSERT INTO pricelist")) << reported;
      EXPECT_FALSE(says("stopped")) << reported;
    }
    // The order list is back as it was before the script.
    EXPECT_TRUE(dm->cdsVantorra.Active());
  }

  platform::SqlConnectParams killer;
};

TEST_P(ScriptRunOnceTest, AScriptRunsWholeOrStopsAtTheStatementThatMetTheLoss) {
  const loss how = GetParam();
  if (how == loss::restarted) {
    // A private server of this test, stopped and started while the module is idle.
    dbtest::PrivateLab lab(layer->temp.path(), "t_scriptrunonce");
    ASSERT_TRUE(lab.start());
    {
      platform::SqlConnection admin;
      admin.Connect(lab.params());
      sqltest::runscript(admin, sqltest::labtablesfile());
      admin.Execute(pricelisttable);
    }
    for (const Account& a : accounts) {
      SCOPED_TRACE(a.name);
      const platform::SqlConnectParams p = lab.params(a.rights != nullptr);
      usedatabase(lab.open(p.User, p.Password));
      platform::SqlConnection checker;
      checker.Connect(lab.params());
      runscript(how, checker, [&] {
        lab.restart();
        checker.Connect(lab.params());
      });
    }
    dm.reset();
    db.reset();
    return;
  }
  const platform::SqlConnectParams root = sqltest::asroot(sqltest::serverparams());
  for (const Account& a : accounts) {
    SCOPED_TRACE(a.name);
    storeas(a);
    std::unique_ptr<testsupport::LockHolder> holder;
    runscript(how, conn, [&] {
      switch (how) {
        case loss::idlelimit:
          c().Execute("SET SESSION wait_timeout = 1");
          std::this_thread::sleep_for(std::chrono::milliseconds(2200));
          break;
        case loss::killed: {
          platform::SqlConnection k;
          k.Connect(killer);
          testsupport::endsession(k, c().ThreadId(), *proxy);
          break;
        }
        case loss::cutafter:
          proxy->Arm(CutProxy::Cut::AfterCommit, deletestatement);
          break;
        case loss::away:
          runonce::takedown(*proxy);
          break;
        case loss::lockwait:
          c().Execute("SET SESSION innodb_lock_wait_timeout = 1");
          holder = std::make_unique<testsupport::LockHolder>(otherparams(true), root);
          holder->hold("SELECT * FROM pricelist WHERE list = 'A' FOR UPDATE", c().ThreadId());
          break;
        case loss::restarted:
          break;
      }
    });
    if (holder) holder->end();
    if (how == loss::away) proxy->Up();
    if (how == loss::cutafter) {
      EXPECT_TRUE(proxy->Cutdone());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Losses, ScriptRunOnceTest, runonce::losses(), runonce::lossname);

// RunSQLRequest opens the order list with the statement it is given. A statement without rows
// runs once (also when it loses its answer: nothing sends it again) and the list opens with the
// selection it had. A read whose answer was lost is read again on a new session.
class RequestRunOnceTest : public orderstoretest::OrderStoreFaults {};

TEST_F(RequestRunOnceTest, AStatementWithoutRowsRunsOnceAndALostReadIsReadAgain) {
  conn.Execute("CREATE TABLE k (id INT PRIMARY KEY, qty INT) ENGINE=InnoDB");
  struct Case {
    const char* name;
    std::string statement;
    bool cut;           // the answer is cut after the server ran it
    bool read;          // a read: the list holds its row afterwards
    std::string qty;    // what row 1 holds afterwards
    bool script = false;  // then a script that puts the list's statement back
  };
  const Case cases[] = {
      {"an UPDATE", "UPDATE k SET qty = qty - 2 WHERE id = 1", false, false, "8"},
      {"an UPDATE whose answer was lost", "UPDATE k SET qty = qty - 2 WHERE id = 1", true, false,
       "8"},
      {"a read whose answer was lost", "SELECT * FROM k WHERE id = 1", true, true, "10"},
      {"an UPDATE, then a script that puts the list's statement back",
       "UPDATE k SET qty = qty - 2 WHERE id = 1", false, false, "8", true},
  };
  const std::string selection = "SELECT * FROM orders WHERE 1>1";
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    conn.Execute("REPLACE INTO k VALUES (1, 10)");
    (void)dm->RunSQLRequest(selection);
    if (t.cut) proxy->Arm(CutProxy::Cut::AfterCommit, t.statement);
    (void)dm->RunSQLRequest(t.statement);
    if (t.cut) {
      EXPECT_TRUE(proxy->Cutdone());
    }
    // It ran (once); only a lost answer is a failure.
    EXPECT_EQ(dm->RunSQLSuccess, t.read || !t.cut) << dm->sqlerrorlist.Text();
    if (t.script) (void)dm->ExecSQLRequest("DO 1;", true);
    EXPECT_EQ(one("SELECT qty FROM k WHERE id = 1"), t.qty);
    // The list is open: with the read's row, or with the selection it had.
    ASSERT_TRUE(dm->cdsVantorra.Active());
    EXPECT_EQ(dm->cdsVantorra.RecordCount(), t.read ? 1 : 0);
    EXPECT_EQ(dm->QZROrderds.Lastsql, t.read ? t.statement : selection);
    EXPECT_EQ(dm->QZROrderds.currentsql(), t.read ? t.statement : selection);
  }
}

}  // namespace
}  // namespace scriptrunoncetest
