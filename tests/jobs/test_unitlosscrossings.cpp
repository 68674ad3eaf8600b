// A lab's crossings of the program's units with the stores: a unit that writes through the order
// store (a new order and a status change) and calls a procedure made on the program's own
// account that leaves before its COMMIT, its CALL lost; a statement that ends the unit by its
// words, or that only looks as if it did, lost in flight; a part of a unit undone to a savepoint,
// by its words, inside a procedure of the program's own account or through a user variable's
// text, with the order store holding back its changes or not. On the full account and on the lab
// account (SELECT, INSERT, UPDATE, DELETE, EXECUTE), in autocommit with START TRANSACTION units
// and with autocommit off in each spelling.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/jartables.h"
#include "jobs/qzrjobs.h"
#include "platform/sqloutcome.h"
#include "platform/stringlist.h"
#include "tables/zysettings.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/platform/sql/sqltestserver.h"
#include "tests/support/rawsql.h"
#include "tests/support/unitends.h"

namespace unitlosscrossings {
namespace {

using platform::SqlError;
using sqltest::CutProxy;

enum class Loss { RequestCut, AnswerCut, KilledIdle, LineDown };

const char* lossname(Loss l) {
  switch (l) {
    case Loss::RequestCut:
      return "its request cut";
    case Loss::AnswerCut:
      return "its answer cut";
    case Loss::KilledIdle:
      return "killed while idle before it";
    case Loss::LineDown:
      return "the line down before it";
  }
  return "?";
}

struct Account {
  const char* name;
  const char* rights;  // nullptr: the full account
};
const Account accounts[] = {{"the full account", nullptr}, {"the lab account", dbtest::LabAccountRights}};

class UnitLossCrossings : public orderstoretest::OrderStoreFaults {
 protected:
  void SetUp() override {
    OrderStoreFaults::SetUp();
    conn.Execute("CREATE TABLE crossing (id INT NOT NULL PRIMARY KEY, v INT) ENGINE=InnoDB");
    root.Connect(sqltest::asroot(sqltest::serverparams()));
    root.SelectDatabase(dbname);
  }
  void TearDown() override {
    root.Close();
    OrderStoreFaults::TearDown();
  }

  // The program on the account, its module over the relay.
  void program(const Account& a) {
    const auto [user, password] = useaccount(a.rights);
    usedatabase(viaproxy(user, password));
  }
  // A procedure made on the program's own account (its definer the account the program is).
  void makeown(const std::string& name, const std::string& rest) {
    const std::string me = c().Query("SELECT CURRENT_USER()").Text(0, 0);
    const std::size_t at = me.rfind('@');
    root.Execute("DROP PROCEDURE IF EXISTS " + name);
    testsupport::runcompound(root, "CREATE DEFINER = " + platform::sql::str(root, me.substr(0, at)) + "@" +
                                       platform::sql::str(root, me.substr(at + 1)) + " PROCEDURE " + name +
                                       " " + rest);
  }
  std::string id(const char* ref) { return upperfixedid("ACC", ref); }
  // The import's guard, named for the test's database: the server's named locks are shared by
  // every test.
  std::string guard() { return "lab-import-" + dbname; }
  std::string orders() {
    std::string out;
    for (const std::string& r : sqltest::rowlines(conn, "SELECT Reference, OrderStatus, COALESCE(JobTray, '') FROM orders "
                                                         "ORDER BY Reference"))
      out += r + ";";
    return out;
  }
  void setorders(int fc) {
    conn.Execute("DELETE FROM orders");
    setcounter("1000");
    addrow(1, "ACC", "OLD", 1, "250101120000");
    o().flushcount = fc;
    ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
  }
  bool setstatus(const char* ref, int status) {
    if (!o().findrecord(id(ref))) return false;
    o().readrecord();
    o().orderrec.OrderStatus = status;
    o().updaterecord();
    return o().pp;
  }
  bool addorder(const char* ref) {
    neworder("ACC", ref, 1);
    o().addrecord();
    return o().pp;
  }

  // Sends the statement with the loss.
  // A statement prepared through the connection (values bound) is cut at its next request.
  void lose(const std::string& statement, Loss loss, platform::SqlStatement* prepared = nullptr,
            const std::vector<platform::SqlParam>& values = {}) {
    switch (loss) {
      case Loss::RequestCut:
      case Loss::AnswerCut:
        if (prepared)
          proxy->ArmRequest(loss == Loss::AnswerCut ? CutProxy::Cut::AfterCommit : CutProxy::Cut::BeforeCommit, 1);
        else
          proxy->Arm(loss == Loss::AnswerCut ? CutProxy::Cut::AfterCommit : CutProxy::Cut::BeforeCommit, statement);
        break;
      case Loss::KilledIdle:
        testsupport::endsession(root, c().ThreadId(), *proxy);
        break;
      case Loss::LineDown: {
        const int open = proxy->Open();
        proxy->Down();
        for (int i = 0; i < 400 && proxy->Open() >= open; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        break;
      }
    }
    try {
      if (prepared)
        (void)prepared->Execute(values);
      else
        c().Execute(statement);
      ADD_FAILURE() << "the statement was answered";
    } catch (const SqlError& e) {
      (void)e;  // lost, or refused: what counts is what it leaves
    }
    if (loss == Loss::RequestCut || loss == Loss::AnswerCut) {
      EXPECT_TRUE(proxy->Cutdone());
    }
    proxy->Arm(CutProxy::Cut::None);
    if (loss == Loss::LineDown) proxy->Up();
  }

  // The program's next statement, refused at most once for what the lost session held (never
  // for a transaction: no ROLLBACK is sent).
  void runnext(const std::string& statement) {
    try {
      c().Execute(statement);
    } catch (const SqlError& e) {
      ASSERT_EQ(e.Code(), platform::SqlErrSessionStateLost) << e.what();
      c().Execute(statement);
    }
  }

  platform::SqlConnection root;
};

// The unit: a new order and a status change through the order store (written into the unit as
// made, whatever it holds back), then a CALL of a procedure of the program's own account whose
// guard leaves before its COMMIT, lost as each loss has it. The program goes on with its unit:
// its next statement is refused, its COMMIT is not answered as stored, and after its ROLLBACK
// nothing of the unit is on the server, nor written by the store's next flush; a change of a row
// the unit wrote, made on the list as the store kept it, is stored, as the server holds the row
// as it was before the unit wrote it; once the program reads its list again, the next unit is
// stored once.
TEST_F(UnitLossCrossings, ACallLostInAUnitOfTheOrderStoreLeavesItAllOrNothing) {
  const char* begins[] = {"START TRANSACTION", "SET autocommit = 0", "SET @@autocommit = 0"};
  const Loss losses[] = {Loss::RequestCut, Loss::AnswerCut, Loss::KilledIdle, Loss::LineDown};
  for (const Account& a : accounts) {
    program(a);
    makeown("closejob", "(IN j INT, IN complete INT) p: BEGIN IF complete = 0 THEN LEAVE p; END IF; "
                        "UPDATE orders SET OrderStatus = 9 WHERE AutoJobnum = j; COMMIT; END p");
    const char* hows[] = {"CALL closejob(1, 0)", "CALL closejob(?, ?)", "EXECUTE IMMEDIATE 'CALL closejob(1, 0)'"};
    for (const char* begin : begins) {
      const bool off = std::string(begin) != "START TRANSACTION";
      for (const int fc : {0, 2, 10}) {
        for (const Loss loss : losses) {
         for (const std::string how : hows) {
          // Prepared or run through EXECUTE IMMEDIATE: with the order store holding back most.
          if (how != hows[0] && fc != 10) continue;
          SCOPED_TRACE(std::string(a.name) + ", " + begin + ", flushcount " + std::to_string(fc) + ", " + how +
                       " " + lossname(loss));
          setorders(fc);
          if (HasFatalFailure()) return;
          c().Execute(begin);
          ASSERT_TRUE(addorder("NEW")) << o().perrmess;
          ASSERT_TRUE(setstatus("OLD", 5)) << o().perrmess;
          const std::shared_ptr<platform::SqlTransactionTicket> ticket = c().Transaction();
          if (how.find('?') != std::string::npos) {
            const std::unique_ptr<platform::SqlStatement> call = c().Prepare(how);
            lose(how, loss, call.get(), {platform::SqlParam{"1"}, platform::SqlParam{"0"}});
          } else {
            lose(how, loss);
          }
          // The unit goes on through the store: refused, or held for the unit, never written
          // outside it.
          (void)setstatus("OLD", 7);
          (void)addorder("LATE");
          EXPECT_EQ(orders(), "OLD|1|;") << "the store wrote a part of the unit outside it";
          bool ran = false;
          try {
            c().Execute("UPDATE orders SET JobTray = 'T7' WHERE AutoJobnum = 1");
            ran = true;
          } catch (const SqlError& e) {
            (void)e;  // refused: what must be
          }
          EXPECT_FALSE(ran) << "a statement of the unit ran after its session was lost: " << orders();
          try {
            c().Execute("COMMIT");
            ADD_FAILURE() << "the unit's COMMIT was answered as stored: " << orders();
          } catch (const SqlError& e) {
            (void)e;
          }
          EXPECT_NE(sqltest::endname(c().TransactionOutcome(*ticket)), "Committed");
          testsupport::endunit(c());
          EXPECT_EQ(orders(), "OLD|1|;") << "a part of a unit that did not commit is stored";
          (void)o().forceflush();
          EXPECT_EQ(orders(), "OLD|1|;") << "the store wrote a part of the unit after its ROLLBACK";
          // The next unit: on the list as kept, a change of the order the lost unit wrote is
          // stored, where the server is known to have undone the unit whole (the order is as it
          // holds it again) and where its end is not known (the server found holding the order
          // as it was before the unit); read again, the unit is stored.
          runnext(begin);
          EXPECT_TRUE(setstatus("OLD", 6)) << "a unit undone cannot be entered again; " << o().perrmess;
          EXPECT_EQ(orders(), "OLD|1|;");
          ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
          EXPECT_TRUE(addorder("NEXT")) << o().perrmess;
          EXPECT_TRUE(setstatus("OLD", 6)) << o().perrmess;
          c().Execute("COMMIT");
          EXPECT_TRUE(o().forceflush()) << o().perrmess;
          EXPECT_EQ(orders(), "NEXT|1|;OLD|6|;");
          if (off) c().Execute("SET autocommit = 1");
         }
        }
      }
    }
  }
}

// A statement that ends the unit by its words wherever the server runs it (autocommit turned on
// while it is off, in each spelling; EXECUTE IMMEDIATE of a user variable holding an end or such
// a SET), lost in flight: the unit is over, its outcome not known, and the program's next unit
// runs without a ROLLBACK first. One that only may end it (data definition, which the server may
// refuse before it commits; a chained end) or only looks like an end (autocommit turned on while
// it is on, off while off, a temporary table made) leaves the unit lost, its end not known: its
// next statement refused until the program ends it. Nothing of a unit that did not commit is on
// the server.
TEST_F(UnitLossCrossings, AnEndByItsWordsLostInFlightEndsTheUnitAndNothingElseDoes) {
  const struct Case {
    const char* begin;
    const char* before;  // sent inside the unit first, when given
    const char* lost;
    bool ends;
    bool full = false;       // the lab account may not run it
    bool maycommit = false;  // as the server runs it, it commits the unit (not an end by words)
  } cases[] = {
      {"START TRANSACTION", "", "SET autocommit = 1", false},
      {"SET autocommit = 0", "", "SET autocommit = 0", false},
      {"SET @@autocommit = 0", "", "SET autocommit = 1", true},
      {"SET autocommit = 0", "", "SET SESSION autocommit = ON", true},
      {"SET SESSION autocommit = OFF", "", "SET @@autocommit = TRUE", true},
      {"SET autocommit = 0", "", "SET @@session.autocommit = 1", true},
      {"SET autocommit = 0", "SET @e = 'COMMIT'", "EXECUTE IMMEDIATE @e", true},
      {"START TRANSACTION", "SET @e = 'COMMIT'", "EXECUTE IMMEDIATE @e", true},
      {"SET autocommit = 0", "SET @e = 'SET autocommit = 1'", "EXECUTE IMMEDIATE @e", true},
      {"START TRANSACTION", "SET @e = 'SET autocommit = 1'", "EXECUTE IMMEDIATE @e", false},
      {"START TRANSACTION", "SET @e = 'COMMIT AND CHAIN'", "EXECUTE IMMEDIATE @e", false, false, true},
      {"START TRANSACTION", "", "CREATE TABLE madehere (n INT)", false, true, true},
      {"SET autocommit = 0", "", "CREATE TABLE madehere (n INT)", false, true, true},
      {"START TRANSACTION", "", "DROP PREPARE nothing", false},
      {"START TRANSACTION", "", "CREATE TEMPORARY TABLE madehere (n INT)", false, true},
  };
  for (const Account& a : accounts) {
    program(a);
    for (const Case& k : cases) {
      if (k.full && a.rights) continue;
      for (const Loss loss : {Loss::RequestCut, Loss::AnswerCut}) {
        SCOPED_TRACE(std::string(a.name) + ", " + k.begin + ", " + k.lost + ", " + lossname(loss));
        conn.Execute("DROP TABLE IF EXISTS madehere");
        conn.Execute("DELETE FROM crossing");
        conn.Execute("INSERT INTO crossing VALUES (1, 0)");
        c().Execute(k.begin);
        c().Execute("UPDATE crossing SET v = v + 1 WHERE id = 1");
        if (*k.before) c().Execute(k.before);
        const std::shared_ptr<platform::SqlTransactionTicket> ticket = c().Transaction();
        lose(k.lost, loss);
        const std::string v = one("SELECT v FROM crossing WHERE id = 1");
        const std::string how = sqltest::endname(c().TransactionOutcome(*ticket));
        if (k.ends) {
          EXPECT_FALSE(c().TransactionLost()) << "an end lost in flight leaves the unit lost";
          EXPECT_EQ(how, "Unknown");
          EXPECT_TRUE(v == "0" || (loss == Loss::AnswerCut && v == "1")) << v;
          testsupport::endunit(c());
        } else {
          EXPECT_TRUE(c().TransactionLost()) << "a statement that may not end the unit is taken for its end";
          // Whatever it did, its end is not known: never told rolled back.
          EXPECT_EQ(how, "Unknown");
          if (k.maycommit) {
            EXPECT_TRUE(v == "0" || (loss == Loss::AnswerCut && v == "1")) << v;
          } else {
            EXPECT_EQ(v, "0");
          }
          bool ran = false;
          try {
            c().Execute("UPDATE crossing SET v = v + 10 WHERE id = 1");
            ran = true;
          } catch (const SqlError& e) {
            EXPECT_EQ(e.Outcome(), platform::SqlOutcome::Lost) << e.what();
          }
          EXPECT_FALSE(ran) << "a statement of the unit ran after its session was lost";
          testsupport::endunit(c());
          EXPECT_EQ(one("SELECT v FROM crossing WHERE id = 1"), v);
        }
        // The next unit, as the program goes on.
        const std::string before = one("SELECT v FROM crossing WHERE id = 1");
        runnext("START TRANSACTION");
        c().Execute("UPDATE crossing SET v = v + 100 WHERE id = 1");
        c().Execute("COMMIT");
        EXPECT_EQ(one("SELECT v FROM crossing WHERE id = 1"), std::to_string(std::stoi(before) + 100));
        c().Execute("SET autocommit = 1");
      }
    }
  }
}

// A part of the unit undone to a savepoint (by its words, in a batch, inside a procedure of the
// program's own account, through a user variable's text, through an SQL prepared statement;
// once or twice) after a store (the order, jobs or tray store, holding back its changes or not)
// changed a stored row or entered a new one; the same change made again inside the unit, once the
// program has read the store's rows again, is stored with it, once.
TEST_F(UnitLossCrossings, AChangeMadeAgainAfterAnUndoToASavepointIsStored) {
  struct Store {
    const char* name;
    std::function<void(int)> open;
    std::function<bool()> change;  // a stored row's change
    std::function<bool()> enter;   // a new row
    std::function<bool()> flush;
    std::function<std::string()> server;  // what the server holds, with the unit's other change
    std::function<void()> reread;         // the program reads the store's rows again
  };
  const std::vector<Store> stores = {
      {"the order store", [this](int fc) { setorders(fc); }, [this] { return setstatus("OLD", 5); },
       [this] { return addorder("NEW"); }, [this] { return o().forceflush(); }, [this] { return orders(); },
       [this] { ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess; }},
      {"the jobs store",
       [this](int fc) {
         conn.Execute("DELETE FROM jobs");
         conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData, TrackData) VALUES (1, 'A', 'a', '')");
         dm->DBJobs->flushcount = fc;
         ASSERT_GE(dm->DBJobs->runsql("select * from jobs"), 0) << dm->DBJobs->pperrmess;
       },
       [this] {
         TDBJobs& j = *dm->DBJobs;
         if (!j.findrecord("A")) return false;
         j.readrecord();
         j.jobsrec.JobData = "u";
         j.updaterecord();
         return j.pp;
       },
       [this] {
         TDBJobs& j = *dm->DBJobs;
         j.cleardbjobs();
         j.jobsrec.OrderId = "N";
         j.jobsrec.JobData = "n";
         j.addrecord(1001);
         return j.pp;
       },
       [this] { return dm->DBJobs->forceflush(); },
       [this] {
         std::string out;
         for (const std::string& r : sqltest::rowlines(conn, "SELECT OrderId, JobData FROM jobs ORDER BY 1"))
           out += r + ";";
         return out + one("SELECT COALESCE(JobTray, '') FROM orders WHERE AutoJobnum = 1");
       },
       [this] { ASSERT_GE(dm->DBJobs->runsql("select * from jobs"), 0) << dm->DBJobs->pperrmess; }},
      {"the tray store",
       [this](int fc) {
         conn.Execute("DELETE FROM tray");
         conn.Execute("INSERT INTO tray (TrayId, orderid) VALUES ('A', 'a')");
         dm->DBTray->flushcount = fc;
         ASSERT_TRUE(dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray`").empty());
       },
       [this] {
         TDBTray& t = *dm->DBTray;
         t.findexactrecord("A");
         t.readrecord();
         if (!t.pp || t.trayrec.TrayID != "A") return false;
         t.trayrec.OrderId = "u";
         StringList errors;
         t.updaterecord(errors);
         return t.pp;
       },
       [this] {
         TDBTray& t = *dm->DBTray;
         t.cleardbtray();
         t.trayrec.TrayID = "N";
         t.trayrec.OrderId = "n";
         StringList errors;
         t.addrecord(errors);
         return t.pp;
       },
       [this] {
         TDBTray& t = *dm->DBTray;
         const int keep = t.flushcount;
         t.flushcount = 0;
         const bool written = t.flush();
         t.flushcount = keep;
         return written;
       },
       [this] {
         std::string out;
         for (const std::string& r : sqltest::rowlines(conn, "SELECT TrayId, orderid FROM tray ORDER BY 1"))
           out += r + ";";
         return out + one("SELECT COALESCE(JobTray, '') FROM orders WHERE AutoJobnum = 1");
       },
       [this] { ASSERT_TRUE(dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray`").empty()); }},
  };
  const struct Undo {
    const char* text;
    bool batch;
  } undos[] = {{"ROLLBACK TO SAVEPOINT s", false},
               {"/* undo */ rollback work to s; DO 0", true},
               {"CALL undotos()", false},
               {"EXECUTE IMMEDIATE @u", false},
               {"EXECUTE undostmt", false}};
  for (const Account& a : accounts) {
    program(a);
    makeown("undotos", "() ROLLBACK TO SAVEPOINT s");
    for (std::size_t si = 0; si < stores.size(); ++si) {
      const Store& st = stores[si];
      for (const char* begin : {"START TRANSACTION", "SET @@autocommit = 0"}) {
        // Beside the order store: one way of working on each account.
        if (si > 0 && (std::string(begin) == "START TRANSACTION") != (a.rights == nullptr)) continue;
        for (const int fc : {0, 2, 10}) {
          if (si > 0 && fc == 0) continue;
          for (const bool newrow : {false, true}) {
            for (const Undo& undo : undos) {
              const int times = undo.batch || std::string(undo.text) == "EXECUTE undostmt" ? 2 : 1;
              SCOPED_TRACE(std::string(a.name) + ", " + st.name + ", " + begin + ", flushcount " + std::to_string(fc) +
                           ", " + (newrow ? "a new row" : "a change") + ", undone by " + undo.text +
                           (times > 1 ? " twice" : ""));
              conn.Execute("UPDATE orders SET JobTray = '' WHERE AutoJobnum = 1");
              st.open(fc);
              if (HasFatalFailure()) return;
              c().Execute("SET @u = 'ROLLBACK TO SAVEPOINT s'");
              c().Execute("PREPARE undostmt FROM 'ROLLBACK TO SAVEPOINT s'");
              c().Execute(begin);
              c().Execute("UPDATE orders SET JobTray = 'T1' WHERE AutoJobnum = 1");
              c().Execute("SAVEPOINT s");
              for (int t = 0; t < times; ++t) {
                if (t > 0) st.reread();
                ASSERT_TRUE(newrow ? st.enter() : st.change()) << o().perrmess << globaljarerror->errormess;
                if (undo.batch)
                  c().ExecuteBatch(undo.text);
                else
                  c().Execute(undo.text);
                ASSERT_TRUE(c().InTransaction());
              }
              // The store keeps what it wrote until the program reads again.
              st.reread();
              ASSERT_TRUE(newrow ? st.enter() : st.change()) << o().perrmess << globaljarerror->errormess;
              c().Execute("COMMIT");
              EXPECT_TRUE(st.flush()) << o().perrmess << globaljarerror->errormess;
              const std::string now = st.server();
              if (si == 0) {
                EXPECT_EQ(now, newrow ? "NEW|1|;OLD|1|T1;" : "OLD|5|T1;");
              } else {
                EXPECT_EQ(now, newrow ? "A|a;N|n;T1" : "A|u;T1");
              }
              c().Execute("DEALLOCATE PREPARE undostmt");
              if (std::string(begin) != "START TRANSACTION") c().Execute("SET autocommit = 1");
            }
          }
        }
      }
    }
  }
}

// The import's guard or a user variable keying its lines held, and the line down (and back up)
// while the program stands idle; a second workstation takes the free guard and writes lines 1
// to 3. Whatever comes first on the session made again (the order list's reload, a code-map
// read, a table's open, the program's own statement): a library call answers failed naming what
// went, the program's own next statement is refused once, and its next line is not doubled.
TEST_F(UnitLossCrossings, WhatALineDownTookIsToldToTheFirstCallAndToTheProgramOnce) {
  conn.Execute("CREATE TABLE importlines (head INT NULL, line INT) ENGINE=InnoDB");
  conn.Execute("DELETE FROM settings WHERE IDField LIKE 'IMPMAP\\_%'");
  conn.Execute("INSERT INTO settings (IDField, Setting) VALUES ('IMPMAP_A', 'Alpha')");
  const struct Held {
    const char* went;
    std::vector<std::string> take;
    std::string next;
    bool guard;
    bool prepared = false;  // the guard taken by the program's prepared statement, its name bound
  } helds[] = {
      {"named locks", {"INSERT INTO importlines VALUES (7, 1)"}, "INSERT INTO importlines VALUES (7, 2)", true,
       true},
      {"named locks", {"SELECT GET_LOCK(" + q(guard()) + ", 0)", "INSERT INTO importlines VALUES (7, 1)"},
       "INSERT INTO importlines VALUES (7, 2)", true},
      {"user variables", {"SET @head = 7", "INSERT INTO importlines VALUES (@head, 1)"},
       "INSERT INTO importlines VALUES (@head, 2)", false},
  };
  const char* firsts[] = {"the order list's reload", "a code-map read", "a table's open", "the program's statement",
                          "a code-map read after a read tried while the line was down"};
  for (const Account& a : accounts) {
    for (const Held& held : helds) {
      for (const char* first : firsts) {
        SCOPED_TRACE(std::string(a.name) + ", " + held.went + (held.prepared ? " (prepared)" : "") + ", first " +
                     first);
        conn.Execute("DELETE FROM importlines");
        program(a);
        ASSERT_GE(o().runsql("select * from orders"), 0) << o().Lasterror;
        tzysettings settings;
        ASSERT_TRUE(settings.openprimary(dbname)) << settings.lasterrmess();
        if (held.prepared) {
          const std::unique_ptr<platform::SqlStatement> take = c().Prepare("SELECT GET_LOCK(?, 0)");
          EXPECT_EQ(take->Query({platform::SqlParam{guard()}}).Text(0, 0), "1");
        }
        for (const std::string& s : held.take) {
          if (s.rfind("SELECT", 0) == 0)
            (void)c().Query(s);
          else
            c().Execute(s);
        }
        const int open = proxy->Open();
        proxy->Down();
        for (int i = 0; i < 400 && proxy->Open() >= open; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::string f = first;
        const bool tried = f.find("tried") != std::string::npos;
        if (tried) {
          // A read of the stores' while the line is down fails (the server cannot be reached).
          EXPECT_LT(o().runsql("select * from orders"), 0) << "the reload ran with the line down";
        }
        proxy->Up();
        // Another workstation adds to the code map meanwhile.
        conn.Execute("REPLACE INTO settings (IDField, Setting) VALUES ('IMPMAP_B', 'Beta')");
        if (held.guard) {
          EXPECT_EQ(dbtest::onevalue(second(), "SELECT GET_LOCK(" + q(guard()) + ", 5)"), "1");
          second().Execute("INSERT INTO importlines VALUES (9, 1), (9, 2), (9, 3)");
        }
        auto refused = [&] {
          try {
            c().Execute(held.next);
            ADD_FAILURE() << "the program's next line ran";
          } catch (const SqlError& e) {
            EXPECT_EQ(e.Code(), platform::SqlErrSessionStateLost) << e.what();
            EXPECT_NE(std::string(e.what()).find(held.went), std::string::npos) << e.what();
          }
        };
        std::string told;
        if (globaljarerror) globaljarerror->clearerror();
        if (f == "the order list's reload") {
          const int n = o().runsql("select * from orders");
          told = n >= 0 ? "" : o().Lasterror;
          EXPECT_LT(n, 0) << "the reload ran";
        } else if (f.rfind("a code-map read", 0) == 0) {
          StringList codes, values;
          const bool ok = settings.findmatchingid("IMPMAP_", &codes, &values);
          EXPECT_FALSE(ok) << "the code-map read answered " << codes.Count() << " codes";
          told = globaljarerror ? globaljarerror->errormess : std::string();
        } else if (f == "a table's open") {
          tzysettings other;
          const bool ok = other.openprimary(dbname);
          EXPECT_FALSE(ok) << "the open answered";
          told = globaljarerror ? globaljarerror->errormess : std::string();
          other.close();
        }
        if (f != "the program's statement") {
          EXPECT_NE(told.find(held.went), std::string::npos) << "the first call does not name what went: " << told;
        }
        refused();
        EXPECT_EQ(dbtest::onevalue(c(), "SELECT 1"), "1");
        EXPECT_EQ(one("SELECT COUNT(*) FROM importlines WHERE line = 2"), held.guard ? "1" : "0");
        EXPECT_EQ(one("SELECT COUNT(*) FROM importlines WHERE head IS NULL"), "0");
        settings.close();
        conn.Execute("DELETE FROM settings WHERE IDField = 'IMPMAP_B'");
        if (held.guard) (void)second().Query("SELECT RELEASE_LOCK(" + q(guard()) + ")");
      }
    }
  }
}

// What the lost session held and a unit of the program lost with it (its CALL's answer cut, or
// the session killed while idle in the unit): the program's next line is refused, and after its
// ROLLBACK what went is still told before any line of its runs: nothing is written twice.
TEST_F(UnitLossCrossings, WhatALostUnitsSessionHeldIsToldAfterItsRollback) {
  conn.Execute("CREATE TABLE importlines (head INT NULL, line INT) ENGINE=InnoDB");
  const struct Held {
    const char* went;
    std::string take;
    bool guard;
  } helds[] = {{"named locks", "SELECT GET_LOCK(" + q(guard()) + ", 0)", true},
               {"user variables", "SET @head = 7", false}};
  for (const Account& a : accounts) {
    program(a);
    makeown("closejob", "(IN j INT, IN complete INT) p: BEGIN IF complete = 0 THEN LEAVE p; END IF; "
                        "UPDATE orders SET OrderStatus = 9 WHERE AutoJobnum = j; COMMIT; END p");
    for (const Held& held : helds) {
      for (const char* begin : {"START TRANSACTION", "SET autocommit = 0"}) {
        for (const Loss loss : {Loss::AnswerCut, Loss::KilledIdle}) {
          SCOPED_TRACE(std::string(a.name) + ", " + held.went + ", " + begin + ", the CALL " + lossname(loss));
          conn.Execute("DELETE FROM importlines");
          if (held.guard)
            (void)c().Query(held.take);
          else
            c().Execute(held.take);
          c().Execute(begin);
          c().Execute("INSERT INTO importlines VALUES (7, 1)");
          lose("CALL closejob(1, 0)", loss);
          if (held.guard) {
            EXPECT_EQ(dbtest::onevalue(second(), "SELECT GET_LOCK(" + q(guard()) + ", 5)"), "1");
            second().Execute("INSERT INTO importlines VALUES (9, 1), (9, 2), (9, 3)");
          }
          const std::string line = held.guard ? "INSERT INTO importlines VALUES (7, 2)"
                                              : "INSERT INTO importlines VALUES (@head, 2)";
          bool told = false;
          bool ran = false;
          for (int attempt = 0; attempt < 3 && !ran && !told; ++attempt) {
            try {
              c().Execute(line);
              ran = true;
            } catch (const SqlError& e) {
              told = std::string(e.what()).find(held.went) != std::string::npos;
              testsupport::endunit(c());
            }
          }
          EXPECT_TRUE(told) << "what went was never told; the line " << (ran ? "ran" : "was refused");
          EXPECT_EQ(one("SELECT COUNT(*) FROM importlines WHERE line = 2"), held.guard ? "1" : "0");
          EXPECT_EQ(one("SELECT COUNT(*) FROM importlines WHERE head IS NULL"), "0");
          testsupport::endunit(c());
          if (c().InTransaction()) c().Execute("ROLLBACK");
          runnext("SET autocommit = 1");
          if (held.guard) (void)second().Query("SELECT RELEASE_LOCK(" + q(guard()) + ")");
        }
      }
    }
  }
}

// An end asked through what a statement runs, or made by a statement's words, and answered: the
// unit's outcome is the end it asked for, or for a CALL the end the server's counts of ends show
// inside it (the program is told, and ends the unit); one the server refused after its implicit
// commit (data definition the lab account may not run) is never said rolled back.
TEST_F(UnitLossCrossings, AnAnsweredEndIsTheEndItAskedFor) {
  const struct Case {
    const char* begin;
    const char* before;
    const char* end;  // "#" first: prepared through the connection
    const char* outcome;
    const char* account;  // "full", "lab" or "" for both
  } cases[] = {
      {"START TRANSACTION", "", "EXECUTE IMMEDIATE 'COMMIT'", "Committed", ""},
      {"START TRANSACTION", "", "EXECUTE IMMEDIATE 'ROLLBACK'", "RolledBack", ""},
      {"SET autocommit = 0", "SET @e = 'COMMIT'", "EXECUTE IMMEDIATE @e", "Committed", ""},
      {"START TRANSACTION", "SET @e = 'ROLLBACK'", "EXECUTE IMMEDIATE @e", "RolledBack", ""},
      {"START TRANSACTION", "PREPARE pe FROM 'COMMIT'", "EXECUTE pe", "Committed", ""},
      {"SET autocommit = 0", "PREPARE pe FROM 'ROLLBACK'", "EXECUTE pe", "RolledBack", ""},
      {"START TRANSACTION", "", "#COMMIT", "Committed", ""},
      {"SET @@autocommit = 0", "", "#ROLLBACK", "RolledBack", ""},
      {"SET autocommit = 0", "", "SET autocommit = 1", "Committed", ""},
      {"SET autocommit = 0", "SET @e = 'SET autocommit = 1'", "EXECUTE IMMEDIATE @e", "Committed", ""},
      {"START TRANSACTION", "", "CREATE TABLE madehere (n INT)", "Committed", "full"},
      {"START TRANSACTION", "", "CREATE TABLE madehere (n INT)", "", "lab"},
      {"START TRANSACTION", "", "CALL closejob(1, 1)", "Committed", ""},
  };
  for (const Account& a : accounts) {
    program(a);
    makeown("closejob", "(IN j INT, IN complete INT) p: BEGIN IF complete = 0 THEN LEAVE p; END IF; "
                        "UPDATE orders SET OrderStatus = 9 WHERE AutoJobnum = j; COMMIT; END p");
    for (const Case& k : cases) {
      const std::string only = k.account;
      if ((only == "full" && a.rights) || (only == "lab" && !a.rights)) continue;
      SCOPED_TRACE(std::string(a.name) + ", " + k.begin + ", " + k.end);
      conn.Execute("DROP TABLE IF EXISTS madehere");
      conn.Execute("DELETE FROM crossing");
      conn.Execute("INSERT INTO crossing VALUES (1, 0)");
      c().Execute(k.begin);
      c().Execute("UPDATE crossing SET v = v + 1 WHERE id = 1");
      if (*k.before) c().Execute(k.before);
      const std::shared_ptr<platform::SqlTransactionTicket> ticket = c().Transaction();
      bool failed = false;
      try {
        if (k.end[0] == '#')
          (void)c().Prepare(k.end + 1)->Execute({});
        else
          c().Execute(k.end);
      } catch (const SqlError& e) {
        failed = true;
        EXPECT_STREQ(k.outcome, "") << e.what();
      }
      const std::string v = one("SELECT v FROM crossing WHERE id = 1");
      const std::string how = sqltest::endname(c().TransactionOutcome(*ticket));
      if (*k.outcome) {
        EXPECT_FALSE(failed);
        EXPECT_EQ(how, k.outcome);
      }
      if (how == "Committed") {
        EXPECT_EQ(v, "1");
      }
      if (how == "RolledBack") {
        EXPECT_EQ(v, "0") << "a unit the server committed is said rolled back";
      }
      if (failed && c().InTransaction()) c().Execute("ROLLBACK");
      // Told that the procedure ended the unit: the program's ROLLBACK ends it, failing so.
      if (c().TransactionEndedUnseen()) {
        EXPECT_THROW(c().Execute("ROLLBACK"), SqlError);
      }
      EXPECT_EQ(v, one("SELECT v FROM crossing WHERE id = 1"));
      const std::string after = sqltest::endname(c().TransactionOutcome(*ticket));
      if (v == "1") {
        EXPECT_NE(after, "RolledBack") << "a unit the server committed is said rolled back";
      }
      if (c().InTransaction()) c().Execute("ROLLBACK");
      c().Execute("SET autocommit = 1");
      (void)c().Query("SELECT 1");
      if (std::string(k.before).find("PREPARE") != std::string::npos) c().Execute("DEALLOCATE PREPARE pe");
    }
  }
}

}  // namespace
}  // namespace unitlosscrossings
