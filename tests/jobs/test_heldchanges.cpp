// The program's unit and what a store holds, for the scenarios the table of crossings
// (tests/inventory/test_unitcrossings.cpp) does not take: the ends no plain COMMIT, ROLLBACK or
// CALL makes (a chained end inside a procedure, EXECUTE IMMEDIATE, a prepared COMMIT, SET
// STATEMENT ... FOR, a COMMIT second in a batch, a COMMIT whose answer was cut, a session lost
// while an ending CALL ran), the job import, accounts with fewer rights, a walk through a
// store's rows, the job numbers of several orders around a unit, and a server away after a
// lost end.
//
// What a store holds back by its count when the program's unit begins is written before it, in
// a unit of the library's own; inside the unit nothing is held: each change is written into it
// as it is made and goes with its end. An end that did not commit leaves nothing of the unit on
// the server; the store keeps the rows as it read and wrote them until the program reads again,
// and a change of a row the unit wrote is answered not stored, naming it; nothing is put back or
// written later. How the unit ended is answered as its words, or the words of what it runs as
// the library read them, name it (COMMIT, ROLLBACK, a batch's COMMIT, EXECUTE IMMEDIATE, a
// prepared end, SET STATEMENT ... FOR), an end inside a procedure as the server's counts of ends
// show it (the program is told, and ends the unit), and Unknown for any other end (a COMMIT
// whose answer was lost), which never turns into another.
//
// Kept from the earlier scenarios: after any end, once the program reads again, the store holds
// what the server holds (the stores: the order store, the job import, a table of the table layer; the accounts: the
// server's own, a lab account with SELECT, INSERT, UPDATE, DELETE and EXECUTE, and one without
// DELETE on the tables the stores write); a unit that rolls back takes back only its own
// changes; changes of a unit committed in any spelling are stored once; orders of a unit whose
// COMMIT answer was cut; a chained rollback without DELETE or under sql_safe_updates; a session
// lost while an ending CALL ran; the rows kept after a unit that did not commit. Dropped, with the
// marker rows they read: the read of a unit's end asked again after a lost answer, the chained
// end seen after earlier markers were removed, and a lab database without the markers' table
// (tests/jobs/test_nomarkers.cpp has that database).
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
#include "platform/textcodec.h"
#include "platform/sqlhelpers.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/unitends.h"

namespace heldchanges {

using sqltest::CutProxy;
using sqltest::endname;

// One way to end the program's unit.
struct Ending {
  const char* name;
  std::function<void()> run;
  bool commits;          // the server committed the unit
  const char* outcome;   // how TransactionOutcome answers it
  bool lost = false;     // the store's session is gone after it, until the store makes it again
  bool chained = false;  // the end opened the next transaction at once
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
    conn.Execute("CREATE PROCEDURE labbegin() START TRANSACTION");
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
      // DELETE on every other table, GRANT by GRANT.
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

  // The ends of the program's unit the table of crossings does not take.
  std::vector<Ending> endings() {
    return {
        // Told that the procedure ended the unit: the program's ROLLBACK ends it (and the
        // transaction the chain opened), failing so.
        {"COMMIT AND CHAIN inside a procedure, then the program's ROLLBACK",
         [this] {
           c().Execute("CALL labcommitchain()");
           EXPECT_TRUE(c().TransactionEndedUnseen());
           testsupport::endunit(c());
         },
         true, "Committed"},
        {"ROLLBACK AND CHAIN inside a procedure, then the program's ROLLBACK",
         [this] {
           c().Execute("CALL labrollbackchain()");
           EXPECT_TRUE(c().TransactionUndone());
           testsupport::endunit(c());
         },
         false, "RolledBack"},
        {"EXECUTE IMMEDIATE 'COMMIT'", [this] { c().Execute("EXECUTE IMMEDIATE 'COMMIT'"); }, true,
         "Committed"},
        {"EXECUTE IMMEDIATE 'ROLLBACK'", [this] { c().Execute("EXECUTE IMMEDIATE 'ROLLBACK'"); }, false,
         "RolledBack"},
        {"a prepared COMMIT",
         [this] {
           c().Execute("PREPARE labend FROM 'COMMIT'");
           c().Execute("EXECUTE labend");
           c().Execute("DEALLOCATE PREPARE labend");
         },
         true, "Committed"},
        {"SET STATEMENT ... FOR COMMIT",
         [this] { c().Execute("SET STATEMENT max_statement_time=100 FOR COMMIT"); }, true, "Committed"},
        {"COMMIT second in a batch", [this] { c().ExecuteBatch("DO 0; COMMIT"); }, true, "Committed"},
        {"COMMIT with its answer cut",
         [this] {
           proxy->Arm(CutProxy::Cut::AfterCommit);
           EXPECT_THROW(c().Execute("COMMIT"), platform::SqlError);
         },
         true, "Unknown", true},
        {"session lost while CALL labcommit() ran, then the program's ROLLBACK",
         [this] {
           proxy->Arm(CutProxy::Cut::AfterCommit, "CALL labcommit");
           EXPECT_THROW(c().Execute("CALL labcommit()"), platform::SqlError);
           // Its end is not known: the ROLLBACK ends the unit and says so.
           testsupport::endunit(c());
         },
         true, "Unknown", true},
    };
  }

  // The changes the stores' data sets hold.
  int pending() {
    int n = dm->cdsVantorra.ChangeCount() + dm->cdsJobs.ChangeCount();
    if (!tables.empty() && tables.back()->cds) n += tables.back()->cds->ChangeCount();
    return n;
  }
  std::string outcome(platform::SqlTransactionTicket& t) { return endname(c().TransactionOutcome(t)); }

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
    // committed: the first transaction committed (so its rows are held); undone: the server
    // rolled it back whole, known so (the rows it changed are as the server holds them again).
    // Otherwise a change of a row it wrote is answered not stored, naming the row.
    std::function<void(bool deletes, bool committed, bool undone)> later;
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
    // The program reads the store's rows again.
    std::function<void()> reread = {};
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
        [this](bool deletes, bool committed, bool undone) {
          if (!step(o().findrecord(id("OLD")), "order OLD not found")) return;
          o().readrecord();
          o().orderrec.OrderStatus = 7;
          o().updaterecord();
          if (!committed && !undone) {
            // OLD as the first unit wrote it is not the server's.
            EXPECT_FALSE(o().pp) << "a change of a row the server no longer holds as read is answered stored";
            EXPECT_NE(o().perrmess.find("(job 1)"), std::string::npos) << o().perrmess;
          } else if (!step(o().pp, o().perrmess)) {
            return;
          }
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
        [this] { return o().perrmess; }, true, {}, [this] { return walkorders(true); },
        [this] { ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess; }});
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
        [this](bool, bool committed, bool) {
          for (const char* ref : {"P", "X"}) {
            if (!dm->DBJobs->findrecord(id(ref))) continue;
            dm->DBJobs->readrecord();
            dm->DBJobs->jobsrec.JobData = "later";
            dm->DBJobs->updaterecord();
            // X as the first unit wrote it is not on the server when that unit did not commit.
            EXPECT_EQ(dm->DBJobs->pp, committed || ref[0] == 'P') << ref << ": " << dm->DBJobs->pperrmess;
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
        },
        [this] {
          o().RerunSQL();
          dm->DBJobs->rerunsql();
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
        [this](bool deletes, bool committed, bool undone) {
          tmysqljartable& t = *tables.back();
          if (!step(t.findkey("1") && t.readrecord(), "row 1 not found")) return;
          if (!step(t.setupdatemode(true), "row 1 cannot be edited")) return;
          t.putfield(1, "99");
          if (!committed && !undone) {
            // Row 1 as the first unit wrote it is not the server's.
            EXPECT_FALSE(t.writerecord() && t.flush()) << "a change of a row the server no longer holds as read is answered stored";
          } else if (const bool ok = t.writerecord(); !step(ok, globaljarerror->errormess)) {
            return;
          }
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
        },
        [this] { ASSERT_TRUE(tables.back()->refresh()) << tables.back()->lasterrmess(); }});
    return out;
  }
};

// The table of ends: each store, holding back by 0 and 2, on each account. The unit's changes
// are written into it as they are made (nothing is held inside); after the end a later unit
// changes rows the store holds and rolls back (a chained end's next transaction is that later
// one); the flush after it leaves the server holding exactly what the first unit committed, the
// store holding what the server holds and nothing pending. The ends are answered as their words
// name them; a lost end stays Unknown once the store has made its session again. The ends that
// lose the session run over the relay.
TEST_F(HeldChanges, AfterAnyEndTheStoreReadAgainHoldsWhatTheServerHolds) {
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
          EXPECT_EQ(pending(), 0) << "held inside the unit";
          e.run();
          if (e.chained) {
            EXPECT_TRUE(c().InTransaction());
            EXPECT_NE(c().TransactionSerial(), serial->Serial())
                << "the end inside the procedure was not seen";
          }
          if (e.lost) {
            // The store holds nothing: its flush has nothing to write, and the later unit's
            // START makes the session again.
            EXPECT_FALSE(c().Connected());
            EXPECT_TRUE(s.flush()) << s.error();
          }
          EXPECT_EQ(outcome(*serial), e.outcome);
          // The later unit: a chained end has opened it already.
          if (!c().InTransaction()) c().Execute("START TRANSACTION");
          const std::shared_ptr<platform::SqlTransactionTicket> later = c().Transaction();
          s.later(a.deletes, e.commits, outcome(*serial) == "RolledBack");
          EXPECT_EQ(pending(), 0) << "held inside the later unit";
          c().Execute("ROLLBACK");
          EXPECT_TRUE(s.flush()) << s.error();
          EXPECT_EQ(s.server(), s.expected(e.commits));
          // Read again, the store holds what the server holds.
          s.reread();
          expectheldasserver(s);
          EXPECT_EQ(pending(), 0);
          if (!tables.empty()) {
            EXPECT_FALSE(tables.back()->UpdatesPending());
          }
          EXPECT_EQ(outcome(*serial), e.outcome) << "an end not named turned into another";
          EXPECT_EQ(outcome(*later), "RolledBack");
        }
      }
    }
  }
}

// Order A held back (flushcount 2) in autocommit, or written into a unit that committed; the
// next unit's START writes what is held first, in a unit of the library's own. That unit adds B
// and C and sets A's status to 5, each written into it as it is made. When it rolls back
// (ROLLBACK, or inside a procedure), A is stored under its number with status 1, D (entered once
// the program has read its list again: the list keeps B and C as the unit wrote them until then)
// takes the next number and the counter agrees: no number is a hole. When it commits, A (status
// 5), B and C are stored and D follows them.
TEST_F(HeldChanges, ARolledBackTransactionTakesBackOnlyItsOwnChanges) {
  const struct {
    const char* name;
    bool inside;  // A is added inside START TRANSACTION ... COMMIT
  } befores[] = {{"A in autocommit", false}, {"A inside START TRANSACTION ... COMMIT", true}};
  const struct {
    const char* ending;
    bool commits;
    const char* outcome;
  } seconds[] = {{"ROLLBACK", false, "RolledBack"},
                 {"CALL labrollback()", false, "RolledBack"},
                 {"COMMIT", true, "Committed"},
                 {"CALL labcommit()", true, "Committed"}};
  for (const auto& b : befores) {
    for (const auto& k : seconds) {
      SCOPED_TRACE(std::string(b.name) + ", the next unit ended by " + k.ending);
      conn.Execute("DELETE FROM orders");
      setcounter("1000");
      o().flushcount = 2;
      ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
      if (b.inside) c().Execute("START TRANSACTION");
      neworder("ACC", "A", 1);
      o().addrecord();
      ASSERT_TRUE(o().pp) << o().perrmess;
      EXPECT_EQ(o().orderrec.AutoJobnum, 1001);
      if (b.inside) c().Execute("COMMIT");
      EXPECT_EQ(count("orders"), b.inside ? 1 : 0);  // held back in autocommit
      EXPECT_EQ(dm->cdsVantorra.ChangeCount(), b.inside ? 0 : 1);
      EXPECT_EQ(counter(), "1001");

      c().Execute("START TRANSACTION");
      EXPECT_EQ(serverrows("SELECT OrderID, AutoJobnum, OrderStatus FROM orders"),
                (std::vector<std::string>{rid("A") + "|1001|1"}))
          << "A is not written before the unit";
      EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0);
      const std::shared_ptr<platform::SqlTransactionTicket> serial = c().Transaction();
      for (const char* ref : {"B", "C"}) {
        neworder("ACC", ref, 1);
        o().addrecord();
        ASSERT_TRUE(o().pp) << o().perrmess;
        EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0) << "held inside the unit";
      }
      ASSERT_TRUE(o().findrecord(id("A")));
      o().readrecord();
      o().orderrec.OrderStatus = 5;
      o().updaterecord();
      ASSERT_TRUE(o().pp) << o().perrmess;
      EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0) << "held inside the unit";
      EXPECT_EQ(count("orders"), 1) << "the unit's changes were written outside it";
      c().Execute(k.ending);
      // Told where a procedure ended it: the program's ROLLBACK ends it, failing so.
      testsupport::endunit(c());
      ASSERT_FALSE(c().InTransaction());
      EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0) << "a change of the unit was put back";
      // The list holds what the server holds: B and C where the unit committed, neither where it
      // was rolled back.
      EXPECT_EQ(o().findrecord(id("B")) && o().findrecord(id("C")), k.commits) << "the list does not hold what the server holds";
      ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;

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
      EXPECT_EQ(outcome(*serial), k.outcome);
    }
  }
}

// An order held back in autocommit (flushcount 2, 5 and 10) is written as the unit begins; two
// orders of the unit are written into it as they are made; the unit is committed by a statement
// whose own words name no commit (a chained end inside a procedure, what an EXECUTE or a SET
// STATEMENT runs, or a batch's COMMIT). All three are stored once under the
// numbers they were given, the counter agrees and the next order takes the next number. The job
// import with the jobs store holding back (flushcount 5) inside a unit: its job row is written
// into the unit with its order, and both are stored when the unit commits.
TEST_F(HeldChanges, ChangesOfAUnitCommittedInAnySpellingAreStoredOnce) {
  // Every end that commits while the session stays (a cut COMMIT answer has a test of its own).
  std::vector<Ending> commits;
  for (const Ending& e : endings())
    if (e.commits && !e.lost) commits.push_back(e);
  // A chained end leaves the next transaction open: the flush runs in it and the program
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
      ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
      neworder("ACC", "N0", 1);
      o().addrecord();
      ASSERT_TRUE(o().pp) << o().perrmess;
      EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 1);
      c().Execute("START TRANSACTION");
      EXPECT_EQ(count("orders"), 1) << "the held order is not written before the unit";
      const std::shared_ptr<platform::SqlTransactionTicket> serial = c().Transaction();
      for (const char* ref : {"N1", "N2"}) {
        neworder("ACC", ref, 1);
        o().addrecord();
        ASSERT_TRUE(o().pp) << o().perrmess;
      }
      EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0) << "held inside the unit";
      k.run();
      EXPECT_EQ(count("orders"), 3);
      flushed([this] { return o().forceflush(); }, [this] { return o().perrmess; });
      EXPECT_EQ(serverrows("SELECT OrderID, AutoJobnum FROM orders"),
                (std::vector<std::string>{rid("N0") + "|1001", rid("N1") + "|1002", rid("N2") + "|1003"}));
      EXPECT_EQ(counter(), "1003");
      EXPECT_EQ(outcome(*serial), k.outcome);
      neworder("ACC", "N3", 1);
      o().addrecord();
      EXPECT_TRUE(o().pp) << o().perrmess;
      EXPECT_EQ(one("SELECT AutoJobnum FROM orders WHERE OrderID = " + q(id("N3"))), "1004");
      EXPECT_EQ(counter(), "1004");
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
    EXPECT_EQ(dm->cdsJobs.ChangeCount(), 0) << "the job row is held inside the unit";
    EXPECT_EQ(count("jobs"), 0) << "written outside the unit";
    k.run();
    flushed([this] { return dm->DBJobs->forceflush(); }, [this] { return dm->DBJobs->pperrmess; });
    EXPECT_EQ(serverrows("SELECT OrderID, AutoJobnum FROM orders"),
              (std::vector<std::string>{rid("X") + "|78"}));
    EXPECT_EQ(serverrows("SELECT OrderId, AutoJobnum, JobData FROM jobs"),
              (std::vector<std::string>{rid("X") + "|78|SPH=1.00"}));
    EXPECT_EQ(dm->cdsJobs.ChangeCount(), 0);
    EXPECT_EQ(outcome(*serial), k.outcome);
  }
}

// Orders written into a unit (the store holding back by 2) whose COMMIT answer the relay cut:
// the server committed them. They are stored once, under the numbers the counter gave, and the
// store never writes them again: at once, or after the server was away for a while (the store's
// flushes meanwhile write nothing). The end stays Unknown; the next order takes the next number.
TEST_F(HeldChanges, OrdersOfAUnitWhoseCommitAnswerWasCutAreStoredOnce) {
  storeas(accounts[0], true);
  for (const int away : {0, 1500}) {
    SCOPED_TRACE(away ? "the server away after the cut" : "the server there at once");
    conn.Execute("DELETE FROM orders");
    setcounter("1000");
    if (!c().Connected()) db->reconnect();
    o().flushcount = 2;
    ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
    c().Execute("START TRANSACTION");
    const std::shared_ptr<platform::SqlTransactionTicket> serial = c().Transaction();
    for (const char* ref : {"N1", "N2"}) {
      neworder("ACC", ref, 1);
      o().addrecord();
      ASSERT_TRUE(o().pp) << o().perrmess;
    }
    EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0) << "held inside the unit";
    proxy->Arm(CutProxy::Cut::AfterCommit);
    if (away) proxy->AwayAfterCut(away);
    EXPECT_THROW(c().Execute("COMMIT"), platform::SqlError);
    EXPECT_FALSE(c().Connected());
    const std::vector<std::string> stored = {rid("N1") + "|1001", rid("N2") + "|1002"};
    EXPECT_EQ(serverrows("SELECT OrderID, AutoJobnum FROM orders"), stored);
    EXPECT_EQ(counter(), "1002");
    if (away) {
      (void)o().forceflush();
      EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0);
      EXPECT_EQ(serverrows("SELECT OrderID, AutoJobnum FROM orders"), stored);
    }
    // Once the server answers, the store's own rows are read again on a session made again.
    bool back = false;
    for (int i = 0; i < 40 && !back; ++i) {
      back = o().runsql("select * from orders") >= 0 && c().Connected();
      if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(back) << o().perrmess;
    EXPECT_TRUE(o().forceflush()) << o().perrmess;
    EXPECT_EQ(serverrows("SELECT OrderID, AutoJobnum FROM orders"), stored);
    EXPECT_EQ(outcome(*serial), "Unknown");
    for (const char* ref : {"N1", "N2"}) EXPECT_TRUE(o().findrecord(id(ref))) << ref;
    neworder("ACC", "N3", 1);
    o().addrecord();
    EXPECT_TRUE(o().pp) << o().perrmess;
    EXPECT_TRUE(o().forceflush()) << o().perrmess;
    EXPECT_EQ(one("SELECT AutoJobnum FROM orders WHERE OrderID = " + q(id("N3"))), "1003");
    EXPECT_EQ(counter(), "1003");
    expectnohole();
  }
}

// A unit rolled back and chained inside a procedure (ROLLBACK AND CHAIN), on an account without
// DELETE on the written table and on a session in safe-updates mode: its changes, written into
// it as they were made, leave with it; told so, the program ends it and goes on in a unit of its
// own, and neither the flush in that unit nor one after it stores anything; the store's rows read
// again, the next order takes the first number.
TEST_F(HeldChanges, AChangeOfAUnitRolledBackAndChainedLeavesWithoutDelete) {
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
      EXPECT_EQ(pending(), 0) << "held inside the unit";
      c().Execute("CALL labrollbackchain()");
      // The procedure rolled it back: a unit the server undid, which the program ends before it
      // goes on in a unit of its own.
      EXPECT_TRUE(c().TransactionUndone());
      testsupport::endunit(c());
      c().Execute("START TRANSACTION");
      EXPECT_TRUE(s.flush()) << s.error();
      c().Execute("COMMIT");
      EXPECT_TRUE(s.flush()) << s.error();
      EXPECT_EQ(s.server(), before);
      s.reread();
      expectheldasserver(s);
      EXPECT_EQ(outcome(*serial), "RolledBack");
      if (std::string(s.name) == "the order store") {
        EXPECT_EQ(counter(), "1000");
        neworder("ACC", "NEXT", 1);
        o().addrecord();
        EXPECT_TRUE(o().pp) << o().perrmess;
        EXPECT_TRUE(o().forceflush()) << o().perrmess;
        EXPECT_EQ(one("SELECT AutoJobnum FROM orders WHERE OrderID = " + q(id("NEXT"))), "1001");
      }
    }
  }
}

// The session lost while CALL labcommit() ran (the relay cut its answer after the server ran
// it), then the program's ROLLBACK, answered that the unit's end is not known. The store wrote its changes into the unit as
// they were made and holds nothing: while the server cannot be reached nothing is written and
// the end stays Unknown; once the store has made a session again it reads its rows again and
// holds what the server holds: order A under its number, B's status 5. The end stays Unknown.
TEST_F(HeldChanges, ASessionLostWhileAnEndingCallRanLeavesTheStoreAsTheServer) {
  storeas(accounts[0], true);
  for (const int fc : {0, 2}) {
    SCOPED_TRACE("flushcount " + std::to_string(fc));
    conn.Execute("DELETE FROM orders");
    setcounter("1000");
    if (!c().Connected()) db->reconnect();
    addrow(1, "ACC", "B", 0, "250101120000");
    o().flushcount = fc;
    ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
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
    EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0) << "held inside the unit";
    proxy->Arm(CutProxy::Cut::AfterCommit, "CALL labcommit");
    EXPECT_THROW(c().Execute("CALL labcommit()"), platform::SqlError);
    testsupport::endunit(c());
    EXPECT_FALSE(c().Connected());
    const std::vector<std::string> server = {rid("A") + "|1001|1", rid("B") + "|1|5"};
    proxy->Down();
    EXPECT_EQ(outcome(*serial), "Unknown");
    (void)o().forceflush();
    EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0);
    EXPECT_EQ(serverrows("SELECT OrderID, AutoJobnum, OrderStatus FROM orders"), server);
    proxy->Up();
    // The store's own rows read again on a session made again.
    ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
    EXPECT_TRUE(o().forceflush()) << o().perrmess;
    ASSERT_TRUE(c().Connected());
    EXPECT_EQ(outcome(*serial), "Unknown");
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

// A lab program in autocommit that opens no unit of its own: a CALL per job, new orders through
// the order store. The line drops while a CALL is out (its request or its answer cut): that CALL
// is told failed, its work not known, and nothing after it is refused: the next CALL runs, and a
// new order is stored once (written at once, or held back by 2 and flushed). On the server's
// account and a lab account.
TEST_F(HeldChanges, ACallLostWithNoUnitOpenStopsNothingAfterIt) {
  for (const Account* a : {&accounts[0], &accounts[1]}) {
    storeas(*a, true);
    for (const int fc : {0, 2}) {
      for (const CutProxy::Cut cut : {CutProxy::Cut::BeforeCommit, CutProxy::Cut::AfterCommit}) {
        SCOPED_TRACE(std::string(a->name) + ", flushcount " + std::to_string(fc) +
                     (cut == CutProxy::Cut::BeforeCommit ? ", the request cut" : ", the answer cut"));
        conn.Execute("DELETE FROM orders");
        setcounter("1000");
        if (!c().Connected()) db->reconnect();
        o().flushcount = fc;
        ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
        ASSERT_TRUE(c().Autocommit());
        ASSERT_FALSE(c().InTransaction());
        proxy->Arm(cut, "CALL labcommit");
        try {
          c().Execute("CALL labcommit()");
          ADD_FAILURE() << "the cut CALL answered ok";
        } catch (const platform::SqlError& e) {
          EXPECT_EQ(e.Outcome(), platform::SqlOutcome::Lost) << e.what();
        }
        EXPECT_FALSE(c().TransactionLost());
        EXPECT_NO_THROW(c().Execute("CALL labcommit()"));
        neworder("ACC", "A", 1);
        o().addrecord();
        ASSERT_TRUE(o().pp) << o().perrmess;
        EXPECT_TRUE(o().forceflush()) << o().perrmess;
        EXPECT_EQ(serverrows("SELECT OrderID, AutoJobnum FROM orders"), std::vector<std::string>{rid("A") + "|1001"});
        if (HasFailure()) return;
      }
    }
  }
}

// A status change written into the program's unit and undone there (ROLLBACK TO SAVEPOINT), the
// unit committed, then the same status set again after it: stored, or answered not stored,
// never answered stored while the server keeps the status from before the unit.
TEST_F(HeldChanges, AChangeMadeAgainAfterAnUndoIsStoredOrNamed) {
  conn.Execute("CREATE PROCEDURE labnoop() DO 0");
  for (int variant = 0; variant < 48; ++variant) {
    if (variant == 0) storeas(accounts[0], false);
    if (variant == 16) storeas(accounts[1], true);
    const int fc = variant >= 32 ? 10 : variant & 1 ? 2 : 0;
    const bool procedure = (variant & 2) != 0;
    const bool prepared = (variant & 4) != 0;
    const bool reload = (variant & 8) != 0;
    {
      SCOPED_TRACE("flushcount " + std::to_string(fc) + (procedure ? ", after a unit a procedure began" : "") +
                   (prepared ? ", a prepared CALL in it" : "") + (reload ? ", the list read in it" : ""));
      if (!c().Connected()) db->reconnect();
      conn.Execute("DELETE FROM orders");
      setcounter("1000");
      addrow(1, "ACC", "B", 1, "250101120000");
      for (int k = 2; k <= 6; ++k) addrow(k, "ACC", "W" + std::to_string(k), 1, "250101120000");
      o().flushcount = fc;
      ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
      if (procedure) {
        // A unit the procedure began that the program did not ask for: a write is refused naming
        // it, and the program's START ends it.
        c().Execute("CALL labbegin()");
        try {
          c().Execute("UPDATE orders SET OrderStatus = OrderStatus WHERE AutoJobnum = 1");
          ADD_FAILURE() << "a write went into the unit the procedure began";
        } catch (const platform::SqlError& e) {
          EXPECT_NE(std::string(e.what()).find("labbegin"), std::string::npos) << e.what();
        }
      }
      c().Execute("START TRANSACTION");
      // The last five orders walked, each moved on a step, a CALL beside each.
      ASSERT_GE(o().runsql("select * from orders order by AutoJobnum desc limit 5"), 0) << o().perrmess;
      o().firstrecord();
      for (int guard = 0; guard < 5 && !o().cds->Eof(); ++guard) {
        o().readrecord();
        c().Execute("CALL labnoop()");
        o().orderrec.OrderStatus += 1;
        o().updaterecord();
        ASSERT_TRUE(o().pp) << o().perrmess;
        o().nextrecord();
        if (o().pperr == 7) break;
      }
      if (prepared) c().Prepare("CALL labnoop()")->Execute({});
      c().Execute("SAVEPOINT s");
      if (reload || !o().findrecord(id("B"))) {
        ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
      }
      ASSERT_TRUE(o().findrecord(id("B")));
      o().readrecord();
      o().orderrec.OrderStatus = 26;
      o().updaterecord();
      ASSERT_TRUE(o().pp) << o().perrmess;
      c().Execute("ROLLBACK TO SAVEPOINT s");
      c().Execute(prepared ? "EXECUTE IMMEDIATE 'COMMIT'" : "COMMIT");
      ASSERT_TRUE(o().findrecord(id("B")));
      o().readrecord();
      o().orderrec.OrderStatus = 26;
      o().perrmess.clear();
      o().updaterecord();
      const bool answered = o().pp;
      // Held: the next read of a job writes it first (a flush for another call), and the
      // program's next change of another order answers what that flush refused.
      std::string told = o().perrmess;
      if (fc > 0) {
        (void)dm->Readjob(id("W2"), "desk");
        if (!o().findrecord(id("W3"))) {
          ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
        }
        ASSERT_TRUE(o().findrecord(id("W3")));
        o().readrecord();
        o().orderrec.OrderStatus = 9;
        o().updaterecord();
        told += " | " + o().perrmess;
      }
      const bool flushed = o().forceflush();
      told += " | " + o().perrmess;
      const std::string status = serverrows("SELECT OrderStatus FROM orders WHERE OrderID = '" + rid("B") + "'")[0];
      const bool named = told.find("Not stored: ACC") != std::string::npos && told.find(rid("B").substr(3)) != std::string::npos;
      EXPECT_TRUE(status == "26" || !answered || named || (fc == 0 && !flushed))
          << "answered stored, the server holds " << status << "; told: " << told;
    }
  }
}

// Straight after a unit that did not commit (ROLLBACK, ROLLBACK inside a procedure, ROLLBACK AND
// CHAIN inside one), before any flush: a walk through each store's rows shows them as the server
// holds them again (the end is not read on its own account: the rows the unit added, changed or
// removed are as they were before it), and nothing of it is pending or written later; once the
// program reads again, the walk, the count and the lookups show the rows as the server holds
// them. The stores write at once or hold back by 2; the table of the table layer is searched in
// its rows.
TEST_F(HeldChanges, AfterATransactionThatDidNotCommitEveryStoreShowsItsRowsAsTheServerHoldsThem) {
  for (const Store& s : stores()) {
    for (const int fc : {0, 2}) {
      for (const char* ending : {"ROLLBACK", "CALL labrollback()", "CALL labrollbackchain()"}) {
        SCOPED_TRACE(std::string(s.name) + ", flushcount " + std::to_string(fc) + ", " + ending);
        s.arrange(fc);
        const std::vector<std::string> before = s.server();
        const std::vector<std::string> shown = s.walk();
        c().Execute("START TRANSACTION");
        s.first();
        EXPECT_EQ(pending(), 0) << "held inside the unit";
        EXPECT_NE(s.walk(), shown) << "the unit wrote nothing";
        c().Execute(ending);
        // Told where a procedure ended it: the program's ROLLBACK ends it, failing so.
        testsupport::endunit(c());
        EXPECT_EQ(s.server(), before);
        {
          SCOPED_TRACE("straight after the end");
          expectasserver(s, s.walk());
        }
        EXPECT_EQ(pending(), 0);
        if (!tables.empty()) {
          EXPECT_FALSE(tables.back()->UpdatesPending());
        }
        if (c().InTransaction()) c().Execute("ROLLBACK");
        EXPECT_TRUE(s.flush()) << s.error();
        EXPECT_EQ(s.server(), before);
        s.reread();
        expectasserver(s, s.walk());
        expectheldasserver(s);
      }
    }
  }
}

}  // namespace heldchanges
