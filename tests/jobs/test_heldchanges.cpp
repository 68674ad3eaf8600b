// Changes a store holds back by its count, or applies inside a caller's transaction, follow
// exactly the transaction they were made in, whatever statement ends it: a plain COMMIT or
// ROLLBACK, one inside a procedure (chained too), an EXECUTE IMMEDIATE, a prepared one, one
// under SET STATEMENT, one in a batch, a COMMIT whose answer the relay cut, a session lost
// while an ending CALL ran. Committed: what the transaction left held is written by the next
// flush. Not committed: everything it did leaves, and what was held from before it is held again
// as it was. The stores: the order store, the job import (an order and its job row) and a table
// of the table layer; the accounts: the server's own, a lab account with SELECT, INSERT, UPDATE,
// DELETE and EXECUTE, and one without DELETE on the tables the stores write.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/mysqljartable.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "platform/sqlhelpers.h"
#include "tests/jobs/orderstoretest.h"

namespace heldchanges {

using sqltest::CutProxy;
using End = platform::SqlConnection::TransactionEnd;

// One way to end the caller's transaction.
struct Ending {
  const char* name;
  std::function<void()> run;
  bool commits;
  bool lost = false;  // the store's session is gone after it, until the store makes it again
};

// The rights of the account the stores connect as.
struct Account {
  const char* name;
  const char* rights;  // nullptr: the test server's own account
  bool deletes;        // may delete rows of the tables the stores write
};

const Account accounts[] = {
    {"the server's account", nullptr, true},
    {"SELECT, INSERT, UPDATE, DELETE, EXECUTE", dbtest::LabAccountRights, true},
    {"no DELETE on the written tables", "SELECT, INSERT, UPDATE, EXECUTE", false},
};

// The tables the stores write.
const char* const writtentables[] = {"orders", "jobs", "held"};

using sqltest::endname;

// A transfer block of the import file for one order and its job row (job data "jobdata").
std::vector<std::string> importblock(long long job, const std::string& orderid,
                                     const std::string& account, const std::string& ref,
                                     const std::string& jobdata) {
  return {"<NEWJOB>", std::to_string(job), orderid, account, ref, "5", "250101120000", "", "T1",
          jobdata, "-)(-", "A 250101", "-)(-", "", "-)(-", "", "-)(-", "3", "", "", "", "SUP",
          "2", "sf", "TRUE", "FALSE", "", "", "", "", "", ""};
}

class HeldChanges : public orderstoretest::OrderStoreFaults {
 protected:
  void SetUp() override {
    orderstoretest::OrderStoreFaults::SetUp();
    conn.Execute("CREATE PROCEDURE labcommit() COMMIT");
    conn.Execute("CREATE PROCEDURE labrollback() ROLLBACK");
    conn.Execute("CREATE PROCEDURE labcommitchain() COMMIT AND CHAIN");
    conn.Execute("CREATE PROCEDURE labrollbackchain() ROLLBACK AND CHAIN");
    conn.Execute("CREATE TABLE held (id INT NOT NULL PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    storeas(accounts[0], false);
  }
  void TearDown() override {
    tables.clear();
    orderstoretest::OrderStoreFaults::TearDown();
  }

  // Puts the module (and the table layer) on a new database object connected as an account
  // with the given rights, over the relay (which can cut the session) or straight to the
  // server (the relay passes a batch's packets one by one, at a cost the cases do not need).
  void storeas(const Account& a, bool relay) {
    tables.clear();
    dm.reset();
    db.reset();
    auto s = sqltest::serverstate();
    const auto [user, password] = useaccount(a.rights);
    if (a.rights && !a.deletes) {
      // DELETE on every other table (the markers' table among them), GRANT by GRANT.
      platform::SqlConnection admin;
      admin.Connect(sqltest::asroot(sqltest::serverparams()));
      for (const std::string& t : conn.TableNames()) {
        if (std::find(std::begin(writtentables), std::end(writtentables), t) != std::end(writtentables))
          continue;
        admin.Execute("GRANT DELETE ON " + platform::sql::ident(dbname) + "." + platform::sql::ident(t) +
                      " TO '" + user + "'@'%'");
      }
    }
    if (relay) {
      usedatabase(viaproxy(user, password));
    } else {
      auto d = std::make_unique<tMysqlJardatabase>(dbname);
      d->configure(dbname, user, password, platform::SqlLoopbackHost, std::stoi(s["port"]));
      d->open();
      usedatabase(std::move(d));
    }
  }

  // Every end of the caller's transaction the library must read right.
  std::vector<Ending> endings() {
    return {
        {"COMMIT", [this] { c().Execute("COMMIT"); }, true},
        {"ROLLBACK", [this] { c().Execute("ROLLBACK"); }, false},
        {"COMMIT inside a procedure", [this] { c().Execute("CALL labcommit()"); }, true},
        {"ROLLBACK inside a procedure", [this] { c().Execute("CALL labrollback()"); }, false},
        {"COMMIT AND CHAIN inside a procedure", [this] { c().Execute("CALL labcommitchain()"); }, true},
        {"ROLLBACK AND CHAIN inside a procedure", [this] { c().Execute("CALL labrollbackchain()"); },
         false},
        {"EXECUTE IMMEDIATE 'COMMIT'", [this] { c().Execute("EXECUTE IMMEDIATE 'COMMIT'"); }, true},
        {"a prepared COMMIT",
         [this] {
           c().Execute("PREPARE labend FROM 'COMMIT'");
           c().Execute("EXECUTE labend");
           c().Execute("DEALLOCATE PREPARE labend");
         },
         true},
        {"SET STATEMENT ... FOR COMMIT",
         [this] { c().Execute("SET STATEMENT max_statement_time=100 FOR COMMIT"); }, true},
        {"COMMIT second in a batch", [this] { c().ExecuteBatch("DO 0; COMMIT"); }, true},
        {"COMMIT with its answer cut",
         [this] {
           proxy->Arm(CutProxy::Cut::AfterCommit);
           EXPECT_THROW(c().Execute("COMMIT"), platform::SqlError);
         },
         true, true},
        {"session lost while CALL labcommit() ran, then the caller's ROLLBACK",
         [this] {
           proxy->Arm(CutProxy::Cut::AfterCommit, "CALL labcommit");
           EXPECT_THROW(c().Execute("CALL labcommit()"), platform::SqlError);
           EXPECT_NO_THROW(c().Execute("ROLLBACK"));
         },
         true, true},
    };
  }

  // A step of a store's case: a failure is said, and the case goes on with what it has.
  static bool step(bool ok, const std::string& what) {
    if (!ok) ADD_FAILURE() << what;
    return ok;
  }
  // The orders a walk through the order store reads: "OrderID|AutoJobnum[|OrderStatus]".
  std::vector<std::string> walkorders(bool status) {
    std::vector<std::string> r;
    o().firstrecord();
    for (int i = 0; i < o().numberofrecords(); ++i, o().nextrecord()) {
      o().readrecord();
      r.push_back(platform::trimmed(o().orderrec.OrderId) + "|" + std::to_string(o().orderrec.AutoJobnum) +
                  (status ? "|" + std::to_string(o().orderrec.OrderStatus) : std::string()));
    }
    std::sort(r.begin(), r.end());
    return r;
  }
  // The rows (id 1 to 3) a table of the table layer finds, as "id|v" lines.
  static std::vector<std::string> heldrows(tmysqljartable& t) {
    std::vector<std::string> r;
    for (const char* k : {"1", "2", "3"})
      if (t.findkey(k) && t.readrecord()) r.push_back(t.getfield(0) + "|" + t.getfield(1));
    return r;
  }
  std::vector<std::string> serverrows(const std::string& query) {
    const auto r = conn.Query(query);
    std::vector<std::string> out;
    for (int i = 0; i < r.RowCount(); ++i) {
      std::string line;
      for (int f = 0; f < r.FieldCount(); ++f) line += (f ? "|" : "") + platform::trimmed(r.Text(i, f));
      out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // An order's key, and that key as a row line shows it.
  std::string id(const std::string& ref) { return upperfixedid("ACC", ref); }
  std::string rid(const std::string& ref) { return platform::trimmed(id(ref)); }
  std::string importfile(const std::vector<std::vector<std::string>>& blocks) {
    StringList list;
    for (const auto& b : blocks)
      for (const std::string& line : b) list.Add(line);
    const std::string file = layer->temp.path() + "import.txt";
    list.SaveToFile(file);
    return file;
  }
  // The job numbers stored run from 1001 to the counter without a gap.
  void expectnohole() {
    const int stored = count("orders");
    EXPECT_EQ(one("SELECT COUNT(DISTINCT AutoJobnum) FROM orders"), std::to_string(stored));
    if (stored > 0) {
      EXPECT_EQ(one("SELECT MIN(AutoJobnum) FROM orders"), "1001");
      EXPECT_EQ(one("SELECT MAX(AutoJobnum) FROM orders"), counter());
    }
  }

  // A store as the table of ends sees it.
  struct Store {
    const char* name;
    // Rows on the server and the store opened on them, holding back by fc.
    std::function<void(int fc)> arrange;
    // The first transaction's changes.
    std::function<void()> first;
    // A later transaction's changes to rows the store holds; deletes: the account may delete;
    // committed: the first transaction committed (so its rows are held).
    std::function<void(bool deletes, bool committed)> later;
    std::function<bool()> flush;
    // What the server holds, and what the store holds once it has looked its rows up.
    std::function<std::vector<std::string>()> server, held;
    std::function<std::vector<std::string>(bool committed)> expected;
    std::function<std::string()> error;
    // The store's selection is the whole table; otherwise it holds the rows it read last, and
    // the rows of the first transaction's key (touched) are held exactly as the server has them.
    bool whole = true;
    std::string touched = {};
    // What a walk through the store's rows (first, next, as many as it counts) reads.
    std::function<std::vector<std::string>()> walk = {};
  };
  // The store holds only rows as the server holds them: every row (or, for a selection of
  // some, the rows it holds, and the first transaction's rows exactly).
  void expectheldasserver(const Store& s) { expectasserver(s, s.held()); }
  void expectasserver(const Store& s, const std::vector<std::string>& held) {
    const std::vector<std::string> server = s.server();
    if (s.whole) {
      EXPECT_EQ(held, server);
      return;
    }
    EXPECT_TRUE(std::includes(server.begin(), server.end(), held.begin(), held.end()))
        << ::testing::PrintToString(held) << " not all on the server: " << ::testing::PrintToString(server);
    auto of = [&](const std::vector<std::string>& rows) {
      std::vector<std::string> out;
      for (const std::string& r : rows)
        if (r.find(s.touched) != std::string::npos) out.push_back(r);
      return out;
    };
    EXPECT_EQ(of(held), of(server));
  }

  std::vector<Store> stores() {
    std::vector<Store> out;
    // The order store: a new order and status 5 for a stored one. The later transaction sets
    // that order's status to 7 and deletes the new order (or, when it is not held, another).
    // What the store holds: what its lookups find.
    out.push_back(Store{
        "the order store",
        [this](int fc) {
          conn.Execute("DELETE FROM orders");
          setcounter("1000");
          addrow(1, "ACC", "OLD", 1, "250101120000");
          addrow(2, "ACC", "OTHER", 1, "250101120000");
          o().flushcount = fc;
          o().runsql("select * from orders");
        },
        [this] {
          neworder("ACC", "NEW", 1);
          o().addrecord();
          if (!step(o().pp, o().perrmess)) return;
          if (!step(o().findrecord(id("OLD")), "order OLD not found")) return;
          o().readrecord();
          o().orderrec.OrderStatus = 5;
          o().updaterecord();
          (void)step(o().pp, o().perrmess);
        },
        [this](bool deletes, bool committed) {
          if (!step(o().findrecord(id("OLD")), "order OLD not found")) return;
          o().readrecord();
          o().orderrec.OrderStatus = 7;
          o().updaterecord();
          if (!step(o().pp, o().perrmess)) return;
          if (!deletes) return;
          const char* gone = committed ? "NEW" : "OTHER";
          if (!step(o().findrecord(id(gone)), std::string("order ") + gone + " not found")) return;
          o().deleterecord();
          (void)step(o().pp, o().perrmess);
        },
        [this] { return o().forceflush(); },
        [this] { return serverrows("SELECT OrderID, AutoJobnum, OrderStatus FROM orders"); },
        [this] {
          std::vector<std::string> r;
          for (const char* ref : {"NEW", "OLD", "OTHER"}) {
            if (!o().findrecord(id(ref))) continue;
            o().readrecord();
            r.push_back(platform::trimmed(o().orderrec.OrderId) + "|" +
                        std::to_string(o().orderrec.AutoJobnum) + "|" +
                        std::to_string(o().orderrec.OrderStatus));
          }
          std::sort(r.begin(), r.end());
          return r;
        },
        [this](bool committed) {
          std::vector<std::string> r = {rid("OTHER") + "|2|1"};
          r.push_back(rid("OLD") + (committed ? "|1|5" : "|1|1"));
          if (committed) r.push_back(rid("NEW") + "|1001|1");
          std::sort(r.begin(), r.end());
          return r;
        },
        [this] { return o().perrmess; }, true, {}, [this] { return walkorders(true); }});
    // The job import: order P and its job row stored; the import file holds P (left as it is)
    // and X, a new order with its job row. The later transaction changes the job rows held.
    out.push_back(Store{
        "the job import",
        [this](int fc) {
          conn.Execute("DELETE FROM orders");
          conn.Execute("DELETE FROM jobs");
          setcounter("1000");
          addrow(77, "ACC", "P", 5, "250101120000");
          conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData) VALUES (77, " + q(id("P")) +
                       ", 'SPH=2.00')");
          dm->DBOrder->flushcount = fc;
          dm->DBJobs->flushcount = fc;
          // The store holds none of the rows yet (the import reads them).
          EXPECT_TRUE(o().clearcds());
          EXPECT_TRUE(dm->DBJobs->clearcds());
        },
        [this] {
          dm->ReadfromImportfile(importfile({importblock(77, id("P"), "ACC", "P", "SPH=2.00"),
                                             importblock(78, id("X"), "ACC", "X", "SPH=1.00")}),
                                 false);
        },
        [this](bool, bool) {
          for (const char* ref : {"P", "X"}) {
            if (!dm->DBJobs->findrecord(id(ref))) continue;
            dm->DBJobs->readrecord();
            dm->DBJobs->jobsrec.JobData = "later";
            dm->DBJobs->updaterecord();
            EXPECT_TRUE(dm->DBJobs->pp) << dm->DBJobs->pperrmess;
          }
        },
        [this] {
          const bool jobs = dm->DBJobs->forceflush();
          const bool orders = o().forceflush();
          return jobs && orders;
        },
        [this] {
          std::vector<std::string> r = serverrows("SELECT 'order', OrderID, AutoJobnum FROM orders");
          for (const std::string& l : serverrows("SELECT 'job', OrderId, AutoJobnum, JobData FROM jobs"))
            r.push_back(l);
          std::sort(r.begin(), r.end());
          return r;
        },
        [this] {
          std::vector<std::string> r;
          for (const char* ref : {"P", "X"}) {
            if (o().findrecord(id(ref))) {
              o().readrecord();
              r.push_back("order|" + platform::trimmed(o().orderrec.OrderId) + "|" +
                          std::to_string(o().orderrec.AutoJobnum));
            }
            if (dm->DBJobs->findrecord(id(ref))) {
              dm->DBJobs->readrecord();
              const tdbjobsrec& j = dm->DBJobs->jobsrec;
              r.push_back("job|" + platform::trimmed(j.OrderId) + "|" + std::to_string(j.AutoJobnum) +
                          "|" + platform::trimmed(j.JobData));
            }
          }
          std::sort(r.begin(), r.end());
          return r;
        },
        [this](bool committed) {
          std::vector<std::string> r = {"order|" + rid("P") + "|77", "job|" + rid("P") + "|77|SPH=2.00"};
          if (committed) {
            r.push_back("order|" + rid("X") + "|78");
            r.push_back("job|" + rid("X") + "|78|SPH=1.00");
          }
          std::sort(r.begin(), r.end());
          return r;
        },
        [this] { return dm->DBJobs->pperrmess + " / " + o().perrmess; },
        false, rid("X") + "|",
        [this] {
          std::vector<std::string> r;
          for (const std::string& l : walkorders(false)) r.push_back("order|" + l);
          TDBJobs& j = *dm->DBJobs;
          j.firstrecord();
          for (int i = 0; i < j.numberofrecords(); ++i, j.nextrecord()) {
            j.readrecord();
            r.push_back("job|" + platform::trimmed(j.jobsrec.OrderId) + "|" +
                        std::to_string(j.jobsrec.AutoJobnum) + "|" + platform::trimmed(j.jobsrec.JobData));
          }
          std::sort(r.begin(), r.end());
          return r;
        }});
    // A table of the table layer (searched in its rows, not on the server): row 3 added and
    // row 1 changed; the later transaction changes row 1 again and deletes row 3 (or, when it
    // is not held, row 2).
    out.push_back(Store{
        "a table of the table layer",
        [this](int fc) {
          tables.clear();
          conn.Execute("DELETE FROM held");
          conn.Execute("INSERT INTO held VALUES (1, 0), (2, 0)");
          tmysqljartable& t = opentable("held");
          t.refreshonfind = false;
          t.flushcount = fc;
        },
        [this] {
          tmysqljartable& t = *tables.back();
          if (!step(t.setupdatemode(false), "no row can be added")) return;
          t.putfield(0, "3");
          t.putfield(1, "3");
          if (const bool ok = t.writerecord(); !step(ok, globaljarerror->errormess)) return;
          if (!step(t.findkey("1") && t.readrecord(), "row 1 not found")) return;
          if (!step(t.setupdatemode(true), "row 1 cannot be edited")) return;
          t.putfield(1, "10");
          const bool ok = t.writerecord();
          (void)step(ok, globaljarerror->errormess);
        },
        [this](bool deletes, bool committed) {
          tmysqljartable& t = *tables.back();
          if (!step(t.findkey("1") && t.readrecord(), "row 1 not found")) return;
          if (!step(t.setupdatemode(true), "row 1 cannot be edited")) return;
          t.putfield(1, "99");
          if (const bool ok = t.writerecord(); !step(ok, globaljarerror->errormess)) return;
          if (!deletes) return;
          const char* gone = committed ? "3" : "2";
          if (!step(t.findkey(gone), std::string("row ") + gone + " not found")) return;
          const bool ok = t.deleterecord();
          (void)step(ok, globaljarerror->errormess);
        },
        [this] { return tables.back()->forceflush(); },
        [this] { return serverrows("SELECT id, v FROM held"); },
        [this] { return heldrows(*tables.back()); },
        [](bool committed) {
          return committed ? std::vector<std::string>{"1|10", "2|0", "3|3"}
                           : std::vector<std::string>{"1|0", "2|0"};
        },
        [] { return std::string(globaljarerror->errormess); }, true, {},
        [this] {
          tmysqljartable& t = *tables.back();
          std::vector<std::string> r;
          (void)t.gotofirst();
          for (int i = 0; i < t.numberofrecords(); ++i, (void)t.gotonext())
            if (t.readrecord()) r.push_back(t.getfield(0) + "|" + t.getfield(1));
          std::sort(r.begin(), r.end());
          return r;
        }});
    return out;
  }
};

// The table of ends: each store, holding back by 0 and 2, on each account. After the end a
// later transaction changes rows the store holds and rolls back (a chained end's next
// transaction is that later one); the flush after it leaves the server holding exactly what
// the first transaction committed, the store holding what the server holds, nothing pending,
// and the first transaction's outcome read from the server (a lost session's end read on a
// session made again for it). The ends that lose the session run over the relay.
TEST_F(HeldChanges, AfterAnyEndTheStoreHoldsWhatTheServerHolds) {
  struct Run {
    const Account* account;
    bool relay;
  };
  std::vector<Run> runs;
  for (const Account& a : accounts)
    for (const bool relay : {false, true}) runs.push_back({&a, relay});
  for (const Run& run : runs) {
    const Account& a = *run.account;
    storeas(a, run.relay);
    for (const Store& s : stores()) {
      for (const int fc : {0, 2}) {
        for (const Ending& e : endings()) {
          if (e.lost != run.relay) continue;
          SCOPED_TRACE(std::string(a.name) + "; " + s.name + ", flushcount " + std::to_string(fc) +
                       "; " + e.name);
          s.arrange(fc);
          c().Execute("START TRANSACTION");
          const std::shared_ptr<platform::SqlTransactionTicket> serial = c().Transaction();
          s.first();
          EXPECT_TRUE(c().InTransaction());
          e.run();
          if (e.lost) {
            EXPECT_FALSE(c().Connected());
            // Asked, the end is read on a session made again for it.
            EXPECT_EQ(endname(c().TransactionOutcome(*serial)),
                      std::string(e.commits ? "Committed" : "RolledBack"));
            EXPECT_FALSE(c().MarkPending(*serial));
            ASSERT_TRUE(c().Connected());
            EXPECT_TRUE(s.flush()) << s.error();
          }
          // The later transaction: a chained end has opened it already.
          if (!c().InTransaction()) c().Execute("START TRANSACTION");
          const std::shared_ptr<platform::SqlTransactionTicket> later = c().Transaction();
          s.later(a.deletes, e.commits);
          c().Execute("ROLLBACK");
          EXPECT_TRUE(s.flush()) << s.error();
          EXPECT_EQ(s.server(), s.expected(e.commits));
          expectheldasserver(s);
          EXPECT_EQ(dm->cdsVantorra.ChangeCount() + dm->cdsJobs.ChangeCount(), 0);
          if (!tables.empty()) {
            EXPECT_FALSE(tables.back()->UpdatesPending());
          }
          EXPECT_EQ(endname(c().TransactionOutcome(*serial)),
                    std::string(e.commits ? "Committed" : "RolledBack"));
          EXPECT_EQ(endname(c().TransactionOutcome(*later)), std::string("RolledBack"));
        }
      }
    }
  }
}

// Order A held back (flushcount 2) from autocommit or from a committed transaction; the next
// transaction adds B and C (their count applies A, B and C inside it) and sets A's status to
// 5. When that transaction rolls back, A is held again as it was and stored under its number
// with its status, D takes the next number and the counter agrees: no number is a hole. When
// it commits, A (status 5), B and C are stored and D follows them.
TEST_F(HeldChanges, ARolledBackTransactionTakesBackOnlyItsOwnChanges) {
  const struct {
    const char* name;
    bool inside;  // A is added inside START TRANSACTION ... COMMIT
  } befores[] = {{"A in autocommit", false}, {"A inside START TRANSACTION ... COMMIT", true}};
  const struct {
    const char* ending;
    bool commits;
  } seconds[] = {{"ROLLBACK", false},
                 {"CALL labrollback()", false},
                 {"COMMIT", true},
                 {"CALL labcommit()", true}};
  for (const auto& b : befores) {
    for (const auto& k : seconds) {
      SCOPED_TRACE(std::string(b.name) + ", the next transaction ended by " + k.ending);
      conn.Execute("DELETE FROM orders");
      setcounter("1000");
      o().flushcount = 2;
      o().runsql("select * from orders");
      if (b.inside) c().Execute("START TRANSACTION");
      neworder("ACC", "A", 1);
      o().addrecord();
      ASSERT_TRUE(o().pp) << o().perrmess;
      EXPECT_EQ(o().orderrec.AutoJobnum, 1001);
      if (b.inside) c().Execute("COMMIT");
      EXPECT_EQ(count("orders"), 0);  // held back
      EXPECT_EQ(counter(), "1001");

      c().Execute("START TRANSACTION");
      const std::shared_ptr<platform::SqlTransactionTicket> serial = c().Transaction();
      for (const char* ref : {"B", "C"}) {
        neworder("ACC", ref, 1);
        o().addrecord();
        ASSERT_TRUE(o().pp) << o().perrmess;
      }
      ASSERT_TRUE(o().findrecord(id("A")));
      o().readrecord();
      o().orderrec.OrderStatus = 5;
      o().updaterecord();
      ASSERT_TRUE(o().pp) << o().perrmess;
      c().Execute(k.ending);
      ASSERT_FALSE(c().InTransaction());

      neworder("ACC", "D", 1);
      o().addrecord();
      EXPECT_TRUE(o().pp) << o().perrmess;
      EXPECT_TRUE(o().forceflush()) << o().perrmess;

      const std::vector<std::string> expected =
          k.commits ? std::vector<std::string>{rid("A") + "|1001|5", rid("B") + "|1002|1",
                                               rid("C") + "|1003|1", rid("D") + "|1004|1"}
                    : std::vector<std::string>{rid("A") + "|1001|1", rid("D") + "|1002|1"};
      std::vector<std::string> sorted = expected;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(serverrows("SELECT OrderID, AutoJobnum, OrderStatus FROM orders"), sorted);
      EXPECT_EQ(counter(), k.commits ? "1004" : "1002");
      expectnohole();
      // The store's lookups find what the server holds.
      for (const char* ref : {"A", "B", "C", "D"}) {
        const bool there = k.commits || ref[0] == 'A' || ref[0] == 'D';
        EXPECT_EQ(o().findrecord(id(ref)), there) << ref;
      }
      ASSERT_TRUE(o().findrecord(id("A")));
      o().readrecord();
      EXPECT_EQ(o().orderrec.OrderStatus, k.commits ? 5 : 1);
      EXPECT_EQ(o().orderrec.AutoJobnum, 1001);
      EXPECT_EQ(walkorders(true), sorted);
      EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0);
      EXPECT_EQ(endname(c().TransactionOutcome(*serial)),
                std::string(k.commits ? "Committed" : "RolledBack"));
    }
  }
}

// Two orders held back (flushcount 2, 5 and 10) in a transaction committed by a statement
// whose words name no commit: the flush after it stores both under the numbers they were
// given, the counter agrees and the next order takes the next number. The job import with the
// jobs store holding back (flushcount 5): the order is stored with its job row.
TEST_F(HeldChanges, HeldChangesOfATransactionCommittedInAnySpellingAreStored) {
  // Every end that commits while the session stays (a cut COMMIT answer has a test of its own).
  std::vector<Ending> commits;
  for (const Ending& e : endings())
    if (e.commits && !e.lost) commits.push_back(e);
  // A chained end leaves the next transaction open: the flush runs in it and the caller
  // commits it.
  auto flushed = [this](const std::function<bool()>& flush, const std::function<std::string()>& why) {
    const bool chained = c().InTransaction();
    EXPECT_TRUE(flush()) << why();
    if (chained) c().Execute("COMMIT");
  };
  for (const int fc : {2, 5, 10}) {
    for (const auto& k : commits) {
      SCOPED_TRACE("the order store, flushcount " + std::to_string(fc) + ", " + k.name);
      conn.Execute("DELETE FROM orders");
      setcounter("1000");
      o().flushcount = fc;
      o().runsql("select * from orders");
      c().Execute("START TRANSACTION");
      const std::shared_ptr<platform::SqlTransactionTicket> serial = c().Transaction();
      for (const char* ref : {"N1", "N2"}) {
        neworder("ACC", ref, 1);
        o().addrecord();
        ASSERT_TRUE(o().pp) << o().perrmess;
      }
      EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 2);
      k.run();
      flushed([this] { return o().forceflush(); }, [this] { return o().perrmess; });
      EXPECT_EQ(serverrows("SELECT OrderID, AutoJobnum FROM orders"),
                (std::vector<std::string>{rid("N1") + "|1001", rid("N2") + "|1002"}));
      EXPECT_EQ(counter(), "1002");
      EXPECT_EQ(endname(c().TransactionOutcome(*serial)), std::string("Committed"));
      neworder("ACC", "N3", 1);
      o().addrecord();
      EXPECT_TRUE(o().pp) << o().perrmess;
      EXPECT_EQ(one("SELECT AutoJobnum FROM orders WHERE OrderID = " + q(id("N3"))), "1003");
      EXPECT_EQ(counter(), "1003");
      expectnohole();
    }
  }
  for (const auto& k : commits) {
    SCOPED_TRACE(std::string("the job import, the jobs store at flushcount 5, ") + k.name);
    conn.Execute("DELETE FROM orders");
    conn.Execute("DELETE FROM jobs");
    dm->DBOrder->flushcount = 0;
    dm->DBJobs->flushcount = 5;
    EXPECT_TRUE(o().clearcds());
    EXPECT_TRUE(dm->DBJobs->clearcds());
    c().Execute("START TRANSACTION");
    const std::shared_ptr<platform::SqlTransactionTicket> serial = c().Transaction();
    dm->ReadfromImportfile(importfile({importblock(78, id("X"), "ACC", "X", "SPH=1.00")}), false);
    EXPECT_EQ(dm->cdsJobs.ChangeCount(), 1);  // the job row held back
    k.run();
    flushed([this] { return dm->DBJobs->forceflush(); }, [this] { return dm->DBJobs->pperrmess; });
    EXPECT_EQ(serverrows("SELECT OrderID, AutoJobnum FROM orders"),
              (std::vector<std::string>{rid("X") + "|78"}));
    EXPECT_EQ(serverrows("SELECT OrderId, AutoJobnum, JobData FROM jobs"),
              (std::vector<std::string>{rid("X") + "|78|SPH=1.00"}));
    EXPECT_EQ(dm->cdsJobs.ChangeCount(), 0);
    EXPECT_EQ(endname(c().TransactionOutcome(*serial)), std::string("Committed"));
  }
}

// Orders held back (flushcount 2) in a transaction whose COMMIT answer the relay cut: the
// server committed. Once the session is back (at once, or after the server was away for a
// while, the flushes meanwhile answering false and keeping both) they are written once, under
// the numbers the counter gave; the next order takes the next number.
TEST_F(HeldChanges, OrdersHeldInATransactionWhoseCommitAnswerWasCutAreStored) {
  storeas(accounts[0], true);
  for (const int away : {0, 1500}) {
    SCOPED_TRACE(away ? "the server away after the cut" : "the server there at once");
    conn.Execute("DELETE FROM orders");
    setcounter("1000");
    if (!c().Connected()) db->reconnect();
    o().flushcount = 2;
    o().runsql("select * from orders");
    c().Execute("START TRANSACTION");
    const std::shared_ptr<platform::SqlTransactionTicket> serial = c().Transaction();
    for (const char* ref : {"N1", "N2"}) {
      neworder("ACC", ref, 1);
      o().addrecord();
      ASSERT_TRUE(o().pp) << o().perrmess;
    }
    proxy->Arm(CutProxy::Cut::AfterCommit);
    if (away) proxy->AwayAfterCut(away);
    EXPECT_THROW(c().Execute("COMMIT"), platform::SqlError);
    EXPECT_FALSE(c().Connected());
    EXPECT_EQ(count("orders"), 0);
    EXPECT_EQ(counter(), "1002");
    if (away) {
      EXPECT_FALSE(o().forceflush());
      EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 2);
      EXPECT_EQ(count("orders"), 0);
    }
    bool flushed = false;
    for (int i = 0; i < 40 && !flushed; ++i) {
      flushed = o().forceflush();
      if (!flushed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(flushed) << o().perrmess;
    EXPECT_EQ(serverrows("SELECT OrderID, AutoJobnum FROM orders"),
              (std::vector<std::string>{rid("N1") + "|1001", rid("N2") + "|1002"}));
    EXPECT_EQ(endname(c().TransactionOutcome(*serial)), std::string("Committed"));
    neworder("ACC", "N3", 1);
    o().addrecord();
    EXPECT_TRUE(o().pp) << o().perrmess;
    EXPECT_EQ(one("SELECT AutoJobnum FROM orders WHERE OrderID = " + q(id("N3"))), "1003");
    EXPECT_EQ(counter(), "1003");
    expectnohole();
  }
}

// A change held back in a transaction that ROLLBACK AND CHAIN inside a procedure ended, on an
// account without DELETE on the written table and on a session in safe-updates mode: it
// leaves; neither the flush in the chained transaction nor one after it stores it.
TEST_F(HeldChanges, AChangeHeldInATransactionRolledBackAndChainedLeavesWithoutDelete) {
  const struct {
    const char* name;
    const Account& account;
    bool safeupdates;
  } restrictions[] = {
      {"no DELETE on the written table", accounts[2], false},
      {"sql_safe_updates=1", accounts[0], true},
  };
  for (const auto& r : restrictions) {
    storeas(r.account, false);
    for (const Store& s : stores()) {
      SCOPED_TRACE(std::string(r.name) + "; " + s.name);
      s.arrange(2);
      if (r.safeupdates) c().Execute("SET SESSION sql_safe_updates = 1");
      const std::vector<std::string> before = s.server();
      c().Execute("START TRANSACTION");
      const std::shared_ptr<platform::SqlTransactionTicket> serial = c().Transaction();
      s.first();
      c().Execute("CALL labrollbackchain()");
      EXPECT_TRUE(c().InTransaction());
      EXPECT_TRUE(s.flush()) << s.error();
      c().Execute("COMMIT");
      EXPECT_TRUE(s.flush()) << s.error();
      EXPECT_EQ(s.server(), before);
      expectheldasserver(s);
      EXPECT_EQ(endname(c().TransactionOutcome(*serial)), std::string("RolledBack"));
      if (std::string(s.name) == "the order store") {
        EXPECT_EQ(counter(), "1000");
        neworder("ACC", "NEXT", 1);
        o().addrecord();
        EXPECT_TRUE(o().pp) << o().perrmess;
        EXPECT_EQ(one("SELECT AutoJobnum FROM orders WHERE OrderID = " + q(id("NEXT"))), "1001");
      }
    }
  }
}

// The session lost while CALL labcommit() ran (the relay cut its answer after the server ran
// it), then the caller's ROLLBACK, answered ok: the outcome stays to be read while the server
// cannot be reached, and once the store has made a session again it is Committed; the store
// holds what the server holds: order A under its number, B's status 5.
TEST_F(HeldChanges, ASessionLostWhileAnEndingCallRanLeavesTheStoreAsTheServer) {
  storeas(accounts[0], true);
  for (const int fc : {0, 2}) {
    SCOPED_TRACE("flushcount " + std::to_string(fc));
    conn.Execute("DELETE FROM orders");
    setcounter("1000");
    if (!c().Connected()) db->reconnect();
    addrow(1, "ACC", "B", 0, "250101120000");
    o().flushcount = fc;
    o().runsql("select * from orders");
    c().Execute("START TRANSACTION");
    const std::shared_ptr<platform::SqlTransactionTicket> serial = c().Transaction();
    neworder("ACC", "A", 1);
    o().addrecord();
    ASSERT_TRUE(o().pp) << o().perrmess;
    ASSERT_TRUE(o().findrecord(id("B")));
    o().readrecord();
    o().orderrec.OrderStatus = 5;
    o().updaterecord();
    ASSERT_TRUE(o().pp) << o().perrmess;
    proxy->Arm(CutProxy::Cut::AfterCommit, "CALL labcommit");
    EXPECT_THROW(c().Execute("CALL labcommit()"), platform::SqlError);
    EXPECT_NO_THROW(c().Execute("ROLLBACK"));
    EXPECT_FALSE(c().Connected());
    // While the server cannot be reached the end cannot be read: it stays to be read, and the
    // store keeps what it holds.
    proxy->Down();
    EXPECT_THROW((void)c().TransactionOutcome(*serial), platform::SqlError);
    EXPECT_TRUE(c().MarkPending(*serial));
    EXPECT_FALSE(o().forceflush());
    proxy->Up();
    // Once the server answers, the store makes its session again on its flush, reads the end
    // and writes what it holds.
    EXPECT_TRUE(o().forceflush()) << o().perrmess;
    ASSERT_TRUE(c().Connected());
    EXPECT_EQ(endname(c().TransactionOutcome(*serial)), std::string("Committed"));
    EXPECT_FALSE(c().MarkPending(*serial));
    const std::vector<std::string> server = {rid("A") + "|1001|1", rid("B") + "|1|5"};
    EXPECT_EQ(serverrows("SELECT OrderID, AutoJobnum, OrderStatus FROM orders"), server);
    EXPECT_EQ(counter(), "1001");
    ASSERT_TRUE(o().findrecord(id("A")));
    ASSERT_TRUE(o().findrecord(id("B")));
    o().readrecord();
    EXPECT_EQ(o().orderrec.OrderStatus, 5);
    EXPECT_EQ(walkorders(true), server);
    EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0);
  }
}

// An end inside a procedure that opens the next transaction at once (COMMIT AND CHAIN,
// ROLLBACK AND CHAIN), on a fresh session and on one whose two earlier transactions held
// changes back and committed (so their marker rows are removed with the next marker): the end
// is seen. A flush in the chained transaction writes what the first one held back; the caller
// then rolls the chained one back after a commit, or commits it after a rollback. Committed:
// the held changes are stored in the end (the chained rollback takes back only its own);
// rolled back: nothing of them is stored.
TEST_F(HeldChanges, AChainedEndInsideAProcedureIsSeenWhateverCameBefore) {
  const struct {
    const char* ending;
    bool commits;
    const char* then;  // the caller's end of the chained transaction
  } ends[] = {{"CALL labcommitchain()", true, "ROLLBACK"},
              {"CALL labrollbackchain()", false, "COMMIT"}};
  for (const int earlier : {0, 2}) {
    for (const auto& k : ends) {
      storeas(accounts[0], false);  // a fresh session
      for (const Store& s : stores()) {
        SCOPED_TRACE(std::string(s.name) + ", " + std::to_string(earlier) +
                     " earlier committed transactions, " + k.ending + " then " + k.then);
        for (int i = 0; i < earlier; ++i) {
          s.arrange(2);
          c().Execute("START TRANSACTION");
          s.first();
          c().Execute("COMMIT");
          EXPECT_TRUE(s.flush()) << s.error();
          EXPECT_EQ(s.server(), s.expected(true));
        }
        s.arrange(2);
        c().Execute("START TRANSACTION");
        const std::shared_ptr<platform::SqlTransactionTicket> serial = c().Transaction();
        s.first();
        c().Execute(k.ending);
        EXPECT_TRUE(c().InTransaction());
        EXPECT_NE(c().TransactionSerial(), serial->Serial()) << "the end inside the procedure was not seen";
        EXPECT_TRUE(s.flush()) << s.error();
        c().Execute(k.then);
        EXPECT_TRUE(s.flush()) << s.error();
        EXPECT_EQ(s.server(), s.expected(k.commits));
        expectheldasserver(s);
        EXPECT_EQ(endname(c().TransactionOutcome(*serial)),
                  std::string(k.commits ? "Committed" : "RolledBack"));
      }
    }
  }
}

// Straight after a transaction that did not commit (ROLLBACK, ROLLBACK inside a procedure,
// ROLLBACK AND CHAIN inside one), before any flush: a walk through each store's rows, its
// count and its lookups show the rows as the server holds them (the rows the transaction
// added, changed or removed as they were before it), and nothing of it is pending. The stores
// write at once or hold back by 2; the table of the table layer is searched in its rows.
TEST_F(HeldChanges, AfterATransactionThatDidNotCommitEveryStoreShowsTheServersRows) {
  for (const Store& s : stores()) {
    for (const int fc : {0, 2}) {
      for (const char* ending : {"ROLLBACK", "CALL labrollback()", "CALL labrollbackchain()"}) {
        SCOPED_TRACE(std::string(s.name) + ", flushcount " + std::to_string(fc) + ", " + ending);
        s.arrange(fc);
        const std::vector<std::string> before = s.server();
        c().Execute("START TRANSACTION");
        s.first();
        c().Execute(ending);
        EXPECT_EQ(s.server(), before);
        expectasserver(s, s.walk());
        expectheldasserver(s);
        EXPECT_EQ(dm->cdsVantorra.ChangeCount() + dm->cdsJobs.ChangeCount(), 0);
        if (!tables.empty()) {
          EXPECT_FALSE(tables.back()->UpdatesPending());
        }
        if (c().InTransaction()) c().Execute("ROLLBACK");
        EXPECT_TRUE(s.flush()) << s.error();
        EXPECT_EQ(s.server(), before);
      }
    }
  }
}

}  // namespace heldchanges

namespace heldchanges {

// The end of a transaction committed by a statement whose words name no end (CALL labcommit())
// is read from its marker row at the store's next use. That read's answer lost (the relay cuts
// it after the server ran it, or before it reached the server; or the session is killed as it
// goes), asked outside a transaction or inside the caller's next unit: the read is asked again
// once a session is back, with the same answer, and the store writes what the transaction held
// once. The transaction is never said rolled back, the store holds what the server holds, and
// it goes on working.
TEST_F(HeldChanges, ALostAnswerToTheReadOfAnEndIsAskedAgainWithTheSameAnswer) {
  enum class Fault { CutAfter, CutBefore, Killed };
  const struct {
    const char* name;
    Fault fault;
  } faults[] = {{"the read's answer cut", Fault::CutAfter},
                {"the read cut before the server", Fault::CutBefore},
                {"the session killed as the read goes", Fault::Killed}};
  storeas(accounts[1], true);
  // The read of an end, however it is spelled: the statement that looks up a marker's token.
  const std::string read = "`jarapplymarks` WHERE Token";
  bool armed = false;
  auto killer = std::make_shared<platform::SqlConnection>();
  killer->Connect(otherparams(true));
  for (const Store& s : stores()) {
    for (const int fc : {0, 2}) {
      for (const auto& f : faults) {
        for (const bool inside : {false, true}) {
          SCOPED_TRACE(std::string(s.name) + ", flushcount " + std::to_string(fc) + ", " + f.name +
                       (inside ? ", asked inside the next unit" : ", asked outside a transaction"));
          if (!c().Connected()) db->reconnect();
          s.arrange(fc);
          // The fault is made as the read goes out: its own request is cut, or the session is
          // killed from another.
          c().SetTracer([&, killer](const std::string& text) {
            if (!armed || text.find(read) == std::string::npos) return;
            armed = false;
            if (f.fault == Fault::Killed)
              killer->Execute("KILL " + std::to_string(c().ThreadId()));
            else
              proxy->ArmRequest(f.fault == Fault::CutAfter ? CutProxy::Cut::AfterCommit
                                                           : CutProxy::Cut::BeforeCommit,
                                1);
          });
          c().Execute("START TRANSACTION");
          const std::shared_ptr<platform::SqlTransactionTicket> t = c().Transaction();
          s.first();
          c().Execute("CALL labcommit()");
          ASSERT_FALSE(c().InTransaction());
          armed = true;
          if (inside) c().Execute("START TRANSACTION");
          bool flushed = s.flush();
          EXPECT_TRUE(!armed && (f.fault == Fault::Killed || proxy->Cutdone())) << "no fault was made";
          // The caller's next unit went with the session: the caller's ROLLBACK ends it.
          if (c().TransactionLost()) c().Execute("ROLLBACK");
          EXPECT_NE(endname(c().TransactionOutcome(*t)), "RolledBack");
          for (int i = 0; i < 3 && !flushed; ++i) flushed = s.flush();
          EXPECT_TRUE(flushed) << s.error();
          if (c().InTransaction()) c().Execute("COMMIT");
          EXPECT_EQ(endname(c().TransactionOutcome(*t)), "Committed");
          EXPECT_EQ(s.server(), s.expected(true));
          expectheldasserver(s);
          EXPECT_EQ(dm->cdsVantorra.ChangeCount() + dm->cdsJobs.ChangeCount(), 0);
          c().SetTracer(nullptr);
          armed = false;
          // The store goes on: a later unit that commits is written as well.
          c().Execute("START TRANSACTION");
          s.later(false, true);
          c().Execute("COMMIT");
          EXPECT_TRUE(s.flush()) << s.error();
          expectheldasserver(s);
        }
      }
    }
  }
}

}  // namespace heldchanges

namespace heldchanges {

// A lab database set up before the markers' table was among the lab tables. An account that
// may create tables has it made as the database opens; a lab account that may only SELECT,
// INSERT, UPDATE, DELETE and EXECUTE cannot, which is said once, naming the table and the lab
// tables script; its changes made inside a transaction of the program's own are then written
// into that transaction at once, so the server's end of it decides them. Either way nothing
// answered stored in a transaction that committed is lost, nothing of one that rolled back is
// stored, a level equals its movements, and an end no words name is never counted as a commit
// it may not have been.
TEST_F(HeldChanges, ALabDatabaseWithoutTheMarkersTableLosesNothing) {
  conn.Execute("CREATE TABLE stock (code VARCHAR(10) NOT NULL PRIMARY KEY, level INT NOT NULL) ENGINE=InnoDB");
  conn.Execute("CREATE TABLE moves (id INT NOT NULL PRIMARY KEY, code VARCHAR(10) NOT NULL, qty INT NOT NULL) ENGINE=InnoDB");
  for (const Account& a : accounts) {
    const bool makes = a.rights == nullptr;  // the server's account may create the table
    SCOPED_TRACE(a.name);
    conn.Execute("DROP TABLE IF EXISTS jarapplymarks");
    layer->mark();
    storeas(a, false);
    EXPECT_EQ(conn.TableExists("jarapplymarks"), makes);
    int said = 0;
    for (const std::string& line : layer->newlog())
      if (line.find("jarapplymarks") != std::string::npos &&
          line.find("scripts/labtables.sql") != std::string::npos)
        ++said;
    EXPECT_EQ(said, makes ? 0 : 1);
    // Committed, rolled back and not known are the three answers; a commit only when it is one.
    auto outcome = [&](const std::shared_ptr<platform::SqlTransactionTicket>& t, bool commits) {
      const std::string how = endname(c().TransactionOutcome(*t));
      if (makes)
        EXPECT_EQ(how, commits ? "Committed" : "RolledBack");
      else
        EXPECT_EQ(how, "Unknown");
    };

    // Two orders held back (flushcount 2) in a unit ended inside a procedure.
    {
      SCOPED_TRACE("two orders held back, CALL labcommit()");
      conn.Execute("DELETE FROM orders");
      setcounter("1000");
      o().flushcount = 2;
      o().runsql("select * from orders");
      c().Execute("START TRANSACTION");
      const auto t = c().Transaction();
      for (const char* ref : {"A", "B"}) {
        neworder("ACC", ref, 1);
        o().addrecord();
        EXPECT_TRUE(o().pp) << o().perrmess;
      }
      c().Execute("CALL labcommit()");
      EXPECT_TRUE(o().forceflush()) << o().perrmess;
      EXPECT_EQ(serverrows("SELECT OrderID, AutoJobnum FROM orders"),
                (std::vector<std::string>{rid("A") + "|1001", rid("B") + "|1002"}));
      EXPECT_EQ(counter(), "1002");
      outcome(t, true);
      neworder("ACC", "C", 1);
      o().addrecord();
      EXPECT_TRUE(o().pp) << o().perrmess;
      EXPECT_EQ(one("SELECT AutoJobnum FROM orders WHERE OrderID = " + q(id("C"))), "1003");
    }
    // A table change held back (flushcount 3) in a unit rolled back and chained inside a
    // procedure or through EXECUTE IMMEDIATE, another change, COMMIT.
    for (const char* chain : {"CALL labrollbackchain()", "EXECUTE IMMEDIATE 'ROLLBACK AND CHAIN'"}) {
      SCOPED_TRACE(std::string("a table change held back, ") + chain + ", another change, COMMIT");
      tables.clear();
      conn.Execute("DELETE FROM held");
      conn.Execute("INSERT INTO held VALUES (1, 0), (2, 0)");
      tmysqljartable& h = opentable("held");
      h.refreshonfind = false;
      h.flushcount = 3;
      auto change = [&](const char* key, const char* v) {
        ASSERT_TRUE(h.findkey(key) && h.readrecord());
        ASSERT_TRUE(h.setupdatemode(true));
        h.putfield(1, v);
        EXPECT_TRUE(h.writerecord()) << globaljarerror->errormess;
      };
      c().Execute("START TRANSACTION");
      const auto t = c().Transaction();
      change("1", "10");
      c().Execute(chain);
      ASSERT_TRUE(c().InTransaction());
      change("2", "20");
      c().Execute("COMMIT");
      EXPECT_TRUE(h.forceflush()) << globaljarerror->errormess;
      EXPECT_EQ(serverrows("SELECT id, v FROM held"), (std::vector<std::string>{"1|0", "2|20"}));
      EXPECT_EQ(heldrows(h), (std::vector<std::string>{"1|0", "2|20"}));
      outcome(t, false);
    }
    // A stock level written at once and its movement rows held back (flushcount 2), the unit
    // ended inside a procedure.
    {
      SCOPED_TRACE("a level written at once, its movements held back, CALL labcommit()");
      tables.clear();
      conn.Execute("DELETE FROM stock");
      conn.Execute("DELETE FROM moves");
      conn.Execute("INSERT INTO stock VALUES ('L1', 100)");
      tmysqljartable& m = opentable("moves");
      m.refreshonfind = false;
      m.flushcount = 2;
      c().Execute("START TRANSACTION");
      const auto t = c().Transaction();
      int id = 0;
      for (const int qty : {3, 7}) {
        c().Execute("UPDATE stock SET level = level - " + std::to_string(qty) + " WHERE code = 'L1'");
        ASSERT_TRUE(m.setupdatemode(false));
        m.putfield(0, std::to_string(++id));
        m.putfield(1, "L1");
        m.putfield(2, std::to_string(qty));
        EXPECT_TRUE(m.writerecord()) << globaljarerror->errormess;
      }
      c().Execute("CALL labcommit()");
      EXPECT_TRUE(m.forceflush()) << globaljarerror->errormess;
      EXPECT_EQ(one("SELECT level FROM stock WHERE code = 'L1'"), "90");
      EXPECT_EQ(one("SELECT SUM(qty) FROM moves WHERE code = 'L1'"), "10");
      outcome(t, true);
    }
  }
}

}  // namespace heldchanges
