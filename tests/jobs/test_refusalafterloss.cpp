// What a lost session held is told to the program, whoever sends first on the session made
// again. The program takes what a new session cannot be given (its import's guard lock, a user
// variable keying its lines, a temporary table, a prepared statement), writes line 1 and stands
// idle; the session ends (its idle limit, or a KILL); for the guard, a second workstation takes
// it meanwhile and writes lines 1 to 3. Then the first use on the new session is a call through
// the stores, the tables or the data module (the order list's reload, ReadJobnum, Readjob,
// RunSQLRequest, the order store's flush of a held change, a table's open, its index list, a
// settings family read, a code-map read, a location's or the ERP log's store, a checkout number)
// or a statement of the program's own:
// - a library call that comes first answers failed, with what went named in its own error (the
//   store's or table's error text, the module's error list): it is not tried again until it
//   works, nor answered from rows read before; the next such call runs;
// - the program's own next statement is refused once, naming what went, whichever came first:
//   nothing it writes afterwards is doubled or written with a lost value;
// - work done only through the stores is refused at most once.
// On an account with every right and on the lab account (SELECT, INSERT, UPDATE, DELETE,
// EXECUTE: it cannot make temporary tables).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sqloutcome.h"
#include "tables/zyerp.h"
#include "tables/zyhotel.h"
#include "tables/zylocation.h"
#include "tables/zysettings.h"
#include "tests/jobs/orderstoretest.h"

namespace refusalafterloss {
namespace {

using platform::SqlError;

struct Held {
  const char* name;
  const char* went;  // as the refusal names it
  std::vector<std::string> take;  // the program's statements before the loss
  std::string next;               // the program's next line after the loss
  bool guard = false;             // a second workstation takes the guard and writes lines 1-3
  bool full = false;              // only the full account may make it
};

const std::vector<Held>& helds() {
  static const std::vector<Held> all = {
      {"the import's guard lock", "named locks",
       {"SELECT GET_LOCK('lab-import', 0)", "INSERT INTO importlines VALUES (7, 1)"},
       "INSERT INTO importlines VALUES (7, 2)", true},
      {"a user variable keying the lines", "user variables",
       {"SET @head = 7", "INSERT INTO importlines VALUES (@head, 1)"},
       "INSERT INTO importlines VALUES (@head, 2)"},
      {"a temporary table", "temporary tables",
       {"CREATE TEMPORARY TABLE importstage (line INT)", "INSERT INTO importstage VALUES (2)",
        "INSERT INTO importlines VALUES (7, 1)"},
       "INSERT INTO importlines SELECT 7, line FROM importstage", false, true},
      {"a prepared statement", "prepared statements",
       {"PREPARE addline FROM 'INSERT INTO importlines VALUES (7, 2)'",
        "INSERT INTO importlines VALUES (7, 1)"},
       "EXECUTE addline"},
  };
  return all;
}

class RefusalAfterLoss : public orderstoretest::OrderStoreFaults {
 protected:
  void SetUp() override {
    OrderStoreFaults::SetUp();
    conn.Execute("CREATE TABLE importlines (head INT NULL, line INT) ENGINE=InnoDB");
    tzylocation location;
    if (!location.TableExists(*db, tzylocation::zytablename)) location.createlocationtable(*db);
    tzycheckout checkout;
    if (!checkout.TableExists(*db, tzycheckout::zytablename)) checkout.createCheckouttable(*db);
    tzyerplog erplog;
    if (!erplog.TableExists(*db, tzyerplog::zytablename)) erplog.createerplogtable(*db);
  }
  void TearDown() override {
    closetables();
    OrderStoreFaults::TearDown();
  }

  // The tables the program opened on its database object go before it.
  void closetables() {
    if (settings) settings->close();
    if (location) location->close();
    if (checkout) checkout->close();
    if (erplog) erplog->close();
    settings.reset();
    location.reset();
    checkout.reset();
    erplog.reset();
  }

  // A new program on the account: its database object over the relay, the data module, and
  // one order on the list.
  // It opens the settings, location and checkout tables.
  void freshprogram(const char* rights) {
    closetables();
    conn.Execute("DELETE FROM orders");
    conn.Execute("DELETE FROM importlines");
    conn.Execute("DELETE FROM location");
    conn.Execute("DELETE FROM erplog");
    conn.Execute("DELETE FROM settings WHERE IDField LIKE 'IMPMAP\\_%' OR IDField LIKE '\\_SHIP%'");
    conn.Execute("INSERT INTO settings (IDField, Setting) VALUES ('IMPMAP_A', 'Alpha'), "
                 "('_SHIPA', 'Courier')");
    setcounter("2000");
    addrow(1001, "LAB", "L1", 0, "250101120000");
    const auto [user, password] = useaccount(rights);
    usedatabase(viaproxy(user, password));
    ASSERT_GE(o().runsql("select * from orders"), 0) << o().Lasterror;
    settings = std::make_unique<tzysettings>();
    ASSERT_TRUE(settings->openprimary(dbname)) << settings->lasterrmess();
    location = std::make_unique<tzylocation>();
    ASSERT_TRUE(location->openprimary(dbname)) << location->lasterrmess();
    checkout = std::make_unique<tzycheckout>();
    ASSERT_TRUE(checkout->openprimary(dbname)) << checkout->lasterrmess();
    erplog = std::make_unique<tzyerplog>();
    ASSERT_TRUE(erplog->opentable(dbname)) << erplog->lasterrmess();
  }

  // A call of the table layer: empty when it worked, else the error it left.
  static std::string tablecall(const std::function<bool()>& call) {
    if (globaljarerror) globaljarerror->clearerror();
    if (call()) return {};
    return "failed: " + (globaljarerror ? globaljarerror->errormess : std::string());
  }

  std::unique_ptr<tzysettings> settings;
  std::unique_ptr<tzylocation> location;
  std::unique_ptr<tzycheckout> checkout;
  std::unique_ptr<tzyerplog> erplog;

  // The program's idle session ends: by the server's idle limit, or by a KILL.
  void lose(bool idle) {
    if (!idle) {
      // The server's own account may end the sessions of every account.
      platform::SqlConnection killer;
      killer.Connect(sqltest::asroot(sqltest::serverparams()));
      testsupport::endsession(killer, c().ThreadId(), *proxy);
      return;
    }
    const int open = proxy->Open();
    c().Execute("SET SESSION wait_timeout = 1");
    for (int i = 0; i < 100 && proxy->Open() >= open; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_LT(proxy->Open(), open) << "the idle session was not ended";
  }

  // The module's error lines since from.
  std::string said(int from) {
    std::string out;
    for (int i = from; i < dm->sqlerrorlist.Count(); ++i) out += dm->sqlerrorlist[i] + "\n";
    return out;
  }
};

// A call of the program's through the stores or the data module: empty when it worked, else
// what the store or module says.
struct Call {
  const char* name;
  std::function<std::string()> run;
  std::function<void()> arrange;  // before the loss
};

TEST_F(RefusalAfterLoss, WhatWentIsToldToTheCallThatComesFirstAndToTheProgramOnce) {
  const std::string orderid = upperfixedid("LAB", "L1");
  auto modulecall = [this](const std::function<bool()>& call) {
    const int from = dm->sqlerrorlist.Count();
    return call() ? std::string() : "failed: " + said(from);
  };
  const std::vector<Call> calls = {
      {"the order list's reload",
       [this] {
         const int n = o().runsql("select * from orders");
         return n >= 0 ? std::string() : "answered " + std::to_string(n) + ": " + o().Lasterror;
       },
       nullptr},
      {"ReadJobnum", [&] { return modulecall([&] { return dm->ReadJobnum("1001"); }); }, nullptr},
      {"Readjob", [&] { return modulecall([&] { return dm->Readjob(orderid, "test"); }); },
       nullptr},
      {"RunSQLRequest",
       [&] {
         return modulecall([&] {
           (void)dm->RunSQLRequest("select * from orders");
           return dm->RunSQLSuccess;
         });
       },
       nullptr},
      {"the order store's flush of a held change",
       [this] { return o().forceflush() ? std::string() : o().perrmess + " | " + o().Lasterror; },
       [&] {
         o().flushcount = 5;
         ASSERT_TRUE(o().findrecord(orderid));
         o().readrecord();
         o().orderrec.OrderStatus = 5;
         o().updaterecord();
         ASSERT_TRUE(o().pp) << o().perrmess;
         ASSERT_EQ(dm->cdsVantorra.ChangeCount(), 1) << "the change is not held";
       }},
      {"a table's open",
       [this] {
         tzysettings table;
         const std::string told = tablecall([&] { return table.openprimary(dbname); });
         table.close();
         return told;
       },
       nullptr},
      {"its index list",
       [this] {
         try {
           settings->cds->RefreshIndexDefs();
           return std::string();
         } catch (const std::exception& e) {
           return std::string("failed: ") + e.what();
         }
       },
       nullptr},
      {"a settings family read",
       [this] {
         return tablecall([&] {
           StringList codes, values;
           return settings->findmatchingnamevalue("_SHIP", &codes, &values);
         });
       },
       nullptr},
      {"a code-map read",
       [this] {
         return tablecall([&] {
           StringList codes, values;
           return settings->findmatchingid("IMPMAP_", &codes, &values);
         });
       },
       nullptr},
      {"the location's store",
       [this] { return tablecall([&] { return location->addlocation(1001, 5, "M1", "A", "u", ""); }); },
       nullptr},
      {"the ERP log's store",
       [this] {
         return tablecall([&] { return erplog->adderplog("U1", "OR", "request", "200", "ok"); });
       },
       nullptr},
      {"a checkout number",
       [this] { return tablecall([&] { return checkout->Allocatenextnumber() >= 0; }); }, nullptr},
      {"the program's own statement", nullptr, nullptr},
  };
  struct Account {
    const char* name;
    const char* rights;  // nullptr: the full account
  };
  const Account accounts[] = {{"the full account", nullptr},
                              {"the lab account", dbtest::LabAccountRights}};
  for (const Account& account : accounts) {
    for (std::size_t h = 0; h < helds().size(); ++h) {
      const Held& held = helds()[h];
      if (held.full && account.rights) continue;
      for (std::size_t k = 0; k < calls.size(); ++k) {
        const Call& first = calls[k];
        // The idle limit for a part of the table (each costs a second); a KILL for the rest.
        const bool idle = (h + k) % 4 == 0;
        SCOPED_TRACE(std::string(account.name) + ", " + held.name + ", " +
                     (idle ? "the idle limit" : "a KILL") + ", first " + first.name);
        freshprogram(account.rights);
        if (HasFatalFailure()) return;
        if (first.arrange) first.arrange();
        if (HasFatalFailure()) return;
        for (const std::string& s : held.take) c().Execute(s);
        lose(idle);
        if (HasFatalFailure()) return;
        if (held.guard) {
          // The guard is free: the second workstation takes it and imports lines 1 to 3.
          EXPECT_EQ(dbtest::onevalue(second(), "SELECT GET_LOCK('lab-import', 0)"), "1");
          second().Execute("INSERT INTO importlines VALUES (9, 1), (9, 2), (9, 3)");
        }

        auto refusedown = [&](const char* when) {
          try {
            c().Execute(held.next);
            ADD_FAILURE() << "the program's next line ran " << when;
          } catch (const SqlError& e) {
            EXPECT_EQ(e.Code(), platform::SqlErrSessionStateLost) << e.what();
            EXPECT_NE(std::string(e.what()).find(held.went), std::string::npos) << e.what();
          }
        };
        if (first.run) {
          const std::string told = first.run();
          EXPECT_NE(told.find(held.went), std::string::npos)
              << "the first call does not name what went: " << (told.empty() ? "it ran" : told);
          // Told once: the next call through the stores runs, and so does another kind.
          EXPECT_EQ(first.run(), "") << "the next call was refused";
          EXPECT_EQ(calls[(k + 1) % 4].run(), "") << "a later call was refused";
          refusedown("after a call through the stores");
        } else {
          refusedown("first on the new session");
          // Told to the program: the stores' calls run.
          for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(calls[i].run(), "") << calls[i].name;
        }
        // Once: the program's next statement runs.
        EXPECT_EQ(dbtest::onevalue(c(), "SELECT 1"), "1");
        // Nothing the program wrote after the loss is doubled or keyed by a lost value.
        EXPECT_EQ(one("SELECT COUNT(*) FROM importlines WHERE line = 2"), held.guard ? "1" : "0");
        EXPECT_EQ(one("SELECT COUNT(*) FROM importlines WHERE head IS NULL"), "0");
        if (first.arrange) {
          EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1001"), "5");
          EXPECT_EQ(dm->cdsVantorra.ChangeCount(), 0);
        }
        if (held.guard) (void)second().Query("SELECT RELEASE_LOCK('lab-import')");
      }
    }
  }
}

// A read of the data module's order list that fails says what it was reading and why, and
// says it could not connect only when that was the reason: first on the session made again,
// refused for what the lost session held, the line names the read and what went and nothing of
// a connection; with the server out of reach it says so. On the full account.
TEST_F(RefusalAfterLoss, AFailedReadSaysWhatFailedAndClaimsNoConnectionErrorWithoutOne) {
  const std::string orderid = upperfixedid("LAB", "L1");
  const struct {
    const char* what;  // as the error line names the read
    std::function<void()> run;
  } reads[] = {
      {"reading the job", [&] { (void)dm->Readjob(orderid, "test"); }},
      {"reading the current orders", [&] { (void)dm->ReadCurrentOrders(); }},
      {"reading the orders",
       [&] {
         StringList ids;
         ids.Add(orderid);
         dm->ReadOrders(ids);
       }},
      {"reading the job headers", [&] { dm->Readjobheaders("LAB"); }},
      {"reloading the order list", [&] { dm->Reload(); }},
  };
  const Held& held = helds()[1];  // a user variable keying the lines
  for (const auto& read : reads) {
    SCOPED_TRACE(read.what);
    freshprogram(nullptr);
    if (HasFatalFailure()) return;
    for (const std::string& st : held.take) c().Execute(st);
    lose(false);
    if (HasFatalFailure()) return;
    int from = dm->sqlerrorlist.Count();
    read.run();
    std::string told = said(from);
    EXPECT_NE(told.find(std::string("Error ") + read.what + ": "), std::string::npos) << told;
    EXPECT_NE(told.find(held.went), std::string::npos) << told;
    EXPECT_EQ(told.find("connecting"), std::string::npos) << told;

    // The server out of reach: every way of reaching it fails.
    freshprogram(nullptr);
    if (HasFatalFailure()) return;
    proxy->Down();
    from = dm->sqlerrorlist.Count();
    read.run();
    told = said(from);
    proxy->Up();
    EXPECT_NE(told.find(std::string("Error connecting to the database ") + read.what + ": "),
              std::string::npos)
        << told;
  }
}

// A script the program runs is the program's own: first on the new session, its first statement
// is refused naming what went and the script stops there (nothing of it runs); that was the
// program's refusal, so its next statement runs. Through the table layer's script runner and the
// data module's ExecSQLRequest, on both accounts.
TEST_F(RefusalAfterLoss, AScriptFirstOnTheNewSessionSpendsTheProgramsRefusal) {
  const Held& held = helds()[1];  // a user variable keying the lines
  const struct {
    const char* name;
    std::function<bool()> run;
  } scripts[] = {
      {"the table layer's script",
       [this] {
         StringList script;
         script.Add("INSERT INTO importlines VALUES (8, 1);");
         script.Add("INSERT INTO importlines VALUES (8, 2);");
         return location->runscratchscript(script, "__TMPimport");
       }},
      {"ExecSQLRequest",
       [this] {
         dm->ExecSQLRequest("INSERT INTO importlines VALUES (8, 1); INSERT INTO importlines VALUES (8, 2)",
                            true);
         return dm->RunSQLSuccess;
       }},
  };
  for (const char* rights : {static_cast<const char*>(nullptr), dbtest::LabAccountRights}) {
    for (const auto& script : scripts) {
      SCOPED_TRACE(std::string(rights ? "the lab account, " : "the full account, ") + script.name);
      freshprogram(rights);
      if (HasFatalFailure()) return;
      for (const std::string& st : held.take) c().Execute(st);
      lose(false);
      if (HasFatalFailure()) return;
      EXPECT_FALSE(script.run()) << "the script ran after the loss";
      EXPECT_EQ(one("SELECT COUNT(*) FROM importlines WHERE head = 8"), "0");
      // Spent by the script: the program's next statement runs.
      EXPECT_EQ(dbtest::onevalue(c(), "SELECT 1"), "1");
      EXPECT_EQ(one("SELECT COUNT(*) FROM importlines WHERE head IS NULL"), "0");
    }
  }
}

}  // namespace
}  // namespace refusalafterloss
