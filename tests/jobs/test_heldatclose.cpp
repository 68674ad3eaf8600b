// What the data module's stores hold back by their count, at the moments that could lose it:
// - an add of a setting whose key the settings already hold gives up only its own row; when
//   the settings held cannot be written first (another workstation holds their rows), they
//   stay held, the add fails with the reason, and the next flush writes them once;
// - the module's close writes every setting held, whatever the count it holds back;
// - a close under the program's own open transaction finds nothing held from before it: the
//   transaction's START wrote it first, in a unit of its own, and it is stored whatever the
//   program's transaction does; a change taken inside goes with the transaction;
// - a close while the server cannot be reached (the line down, or the answer of the close's
//   write cut and the server away) names every order and change it could not write, with its
//   job number, in the module's error list, and answers failed; each is stored once at most,
//   and one named "not stored" is not on the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "db/dbsetting.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtray.h"
#include "base/sessionhook.h"
#include "platform/textcodec.h"
#include "platform/sqlhelpers.h"
#include "tests/jobs/orderstoretest.h"

namespace heldatclose {

// What the server says when a row another session holds is not given within the lock wait.
constexpr const char* LockWaitReason = "Lock wait timeout";
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A setting as the store is given it: changed (the key is on the server) or added (it is not).
struct Held {
  const char* key;
  const char* value;
  bool added;
};

class HeldAtClose : public orderstoretest::OrderStoreTest {
 protected:
  void SetUp() override {
    OrderStoreTest::SetUp();
    conn.Execute("INSERT INTO settings (IDField, Setting) VALUES ('Alpha', '1'), ('Beta', '2')");
    conn.Execute("CREATE TABLE settingwrites (IDField VARCHAR(50), Setting VARCHAR(255)) ENGINE=InnoDB");
    openmodule();
    holder.Connect(otherparams(true));
    // A row another workstation holds fails the store's write after a second.
    c().Execute("SET SESSION innodb_lock_wait_timeout = 1");
  }
  void TearDown() override {
    if (holder.InTransaction()) holder.Execute("ROLLBACK");
    if (db && c().Connected() && c().InTransaction()) c().Execute("ROLLBACK");
    OrderStoreTest::TearDown();
  }

  platform::SqlConnection& c() { return *db->connectioninuse(); }
  // Every value the server takes for a setting from now on, once per write (writes). The
  // job-number counter is left out, and the cases that draw job numbers do without: its step
  // reads the new value back as the statement's insert id, which a trigger's insert clears.
  void countwrites() {
    for (const char* event : {"INSERT", "UPDATE"})
      conn.Execute(std::string("CREATE TRIGGER setting") + event + " AFTER " + event +
                   " ON settings FOR EACH ROW INSERT INTO settingwrites (IDField, Setting) "
                   "SELECT NEW.IDField, NEW.Setting FROM DUAL WHERE NEW.IDField <> 'NextNum'");
  }
  // Every case starts from settings Alpha=1 and Beta=2 on the server, and a fresh module.
  void fresh() {
    if (holder.InTransaction()) holder.Execute("ROLLBACK");
    if (c().InTransaction()) c().Execute("ROLLBACK");
    conn.Execute("DELETE FROM settings WHERE IDField NOT IN ('Alpha', 'Beta', 'NextNum')");
    conn.Execute("UPDATE settings SET Setting = IF(IDField = 'Alpha', '1', '2') "
                 "WHERE IDField IN ('Alpha', 'Beta')");
    conn.Execute("DELETE FROM settingwrites");
    openmodule();
  }
  TDBSetting& s() { return *dm->DBSetting; }

  // The store takes the setting (a change of a stored one, or a new one) and holds it.
  void give(const Held& h) {
    s().cleardbSetting();
    if (h.added) {
      s().Settingrec.ID = h.key;
      s().Settingrec.Setting = h.value;
      s().addrecord();
      ASSERT_TRUE(s().pp) << s().errmess;
      return;
    }
    s().findrecord(h.key);
    ASSERT_TRUE(s().pp) << h.key << " not found";
    s().readrecord();
    s().Settingrec.Setting = h.value;
    s().updaterecord();
    ASSERT_TRUE(s().pp) << s().errmess;
  }
  // Another workstation holds the setting's row (for a key not stored: the place it goes).
  void hold(const std::string& key) {
    holder.Execute("START TRANSACTION");
    holder.Execute("UPDATE settings SET Setting = 'other' WHERE IDField = " +
                   platform::sql::str(holder, key));
  }
  // The store's flush of everything it holds, its count as it was afterwards.
  void flushall() {
    const int keep = s().flushcount;
    s().flushcount = 0;
    s().clearerror();
    s().flush();
    s().flushcount = keep;
  }
  std::string stored(const std::string& key) {
    return one("SELECT Setting FROM settings WHERE IDField = " + q(key));
  }
  // How often the server took the value for the setting.
  int writes(const std::string& key, const std::string& value) {
    return count("settingwrites", "IDField = " + q(key) + " AND Setting = " + q(value));
  }
  std::string original(const std::string& key) {
    return key == std::string("Alpha") ? "1" : key == std::string("Beta") ? "2" : "<no row>";
  }

  platform::SqlConnection holder;
};

// An add of a key the settings already hold. With nothing in the way, what is held is written
// first (once) and the stored row receives the add's values. With the held setting's row held
// by another workstation, the add fails with the reason and gives up only its own row: the held
// setting stays held, and once the row is free the next flush writes it, once.
TEST_F(HeldAtClose, AnAddOfAKeyTheSettingsHoldGivesUpOnlyItsOwnRow) {
  const struct Case {
    const char* name;
    Held held;
    Held add;     // its key is stored already (or held as added)
    bool locked;  // another workstation holds the held setting's row
  } cases[] = {
      {"a changed setting held, its row held; add of another key",
       {"Alpha", "11", false}, {"Beta", "22", true}, true},
      {"an added setting held, its place held; add of another key",
       {"Gamma", "30", true}, {"Beta", "22", true}, true},
      {"an added setting held, its place held; add of that key again",
       {"Gamma", "30", true}, {"Gamma", "31", true}, true},
      {"a changed setting held, nothing in the way; add of another key",
       {"Alpha", "11", false}, {"Beta", "22", true}, false},
      {"an added setting held, nothing in the way; add of that key again",
       {"Gamma", "30", true}, {"Gamma", "31", true}, false},
  };
  countwrites();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fresh();
    s().flushcount = 3;
    give(k.held);
    ASSERT_EQ(dm->cdsSettings.ChangeCount(), 1) << "the setting is not held back";
    if (k.locked) hold(k.held.key);

    s().Settingrec = {k.add.key, k.add.value, ""};
    s().addrecord();
    const bool samekey = std::string(k.add.key) == k.held.key;
    if (k.locked) {
      EXPECT_FALSE(s().pp);
      EXPECT_EQ(s().pperr, 12);
      EXPECT_TRUE(contains(s().errmess, LockWaitReason)) << s().errmess;
      EXPECT_EQ(dm->cdsSettings.ChangeCount(), 1) << "the held setting is given up";
      EXPECT_EQ(writes(k.held.key, k.held.value), 0);
      holder.Execute("ROLLBACK");
    } else {
      EXPECT_TRUE(s().pp) << s().pperr << " " << s().errmess;
      EXPECT_EQ(writes(k.held.key, k.held.value), 1) << "the held setting is not written first";
    }

    flushall();
    EXPECT_TRUE(s().pp) << s().errmess;
    EXPECT_EQ(dm->cdsSettings.ChangeCount(), 0);
    flushall();
    EXPECT_EQ(writes(k.held.key, k.held.value), 1);
    if (k.locked) {
      // The add is given up: its key holds what it held before.
      EXPECT_EQ(stored(k.add.key), samekey ? k.held.value : original(k.add.key));
      EXPECT_EQ(writes(k.add.key, k.add.value), 0);
      if (!samekey) {
        EXPECT_EQ(stored(k.held.key), k.held.value);
      }
    } else {
      EXPECT_EQ(stored(k.add.key), k.add.value);
      EXPECT_EQ(writes(k.add.key, k.add.value), 1);
    }
  }
}

// The module's close writes every setting held, though fewer than its count: once, and with
// nothing said about changes let go.
TEST_F(HeldAtClose, TheCloseWritesEverySettingHeld) {
  const struct Case {
    const char* name;
    Held held;
    bool drop;  // DropConnection, else closesql
  } cases[] = {
      {"a changed setting, closesql", {"Alpha", "11", false}, false},
      {"an added setting, closesql", {"Gamma", "30", true}, false},
      {"a changed setting, DropConnection", {"Alpha", "11", false}, true},
      {"an added setting, DropConnection", {"Gamma", "30", true}, true},
  };
  countwrites();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fresh();
    s().flushcount = 5;
    give(k.held);
    ASSERT_EQ(dm->cdsSettings.ChangeCount(), 1) << "the setting is not held back";
    dm->sqlerrorlist.Clear();
    if (k.drop)
      (void)dm->DropConnection();
    else
      dm->closesql();
    EXPECT_EQ(stored(k.held.key), k.held.value) << dm->sqlerrorlist.Text();
    EXPECT_EQ(writes(k.held.key, k.held.value), 1);
    EXPECT_FALSE(contains(dm->sqlerrorlist.Text(), "not written at close")) << dm->sqlerrorlist.Text();
  }
}

// The program closes the module with its own transaction open on the module's connection.
// What each store held from before that transaction was written as its START went out, in a
// unit of its own, so the close finds nothing held and names nothing as not written; the
// program's ROLLBACK then takes back only the change a store took inside the transaction.
TEST_F(HeldAtClose, AClosingUnderTheProgramsTransactionFindsNothingHeld) {
  const std::string newid = upperfixedid("ACC", "NEW"), oldid = upperfixedid("ACC", "OLD"),
                    otherid = upperfixedid("OTH", "OTHER");
  const struct Case {
    const char* name;
    std::function<void()> before;       // taken in autocommit and held back
    std::function<void()> inside;       // taken inside the program's transaction (or none)
    std::function<bool()> stored;       // the held change is stored
    std::function<bool()> insidegone;   // the change taken inside is not stored
  } cases[] = {
      {"the order store, a new order",
       [&] {
         o().flushcount = 2;
         neworder("ACC", "NEW", 1);
         o().addrecord();
         ASSERT_TRUE(o().pp) << o().perrmess;
         ASSERT_EQ(o().orderrec.AutoJobnum, 1001);
       },
       {},
       [&] { return one("SELECT COUNT(*) FROM orders WHERE AutoJobnum = 1001 AND OrderID = " + q(newid)) == "1"; },
       {}},
      {"the order store, a changed order and one changed inside",
       [&] {
         o().flushcount = 2;
         ASSERT_TRUE(o().findrecord(oldid));
         o().readrecord();
         o().orderrec.OrderStatus = 5;
         o().updaterecord();
         ASSERT_TRUE(o().pp) << o().perrmess;
       },
       [&] {
         ASSERT_TRUE(o().findrecord(otherid));
         o().readrecord();
         o().orderrec.OrderStatus = 6;
         o().updaterecord();
         ASSERT_TRUE(o().pp) << o().perrmess;
       },
       [&] { return one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1") == "5"; },
       [&] { return one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 2") == "1"; }},
      {"the jobs store, a new job row",
       [&] {
         ASSERT_GE(dm->DBJobs->runsql("select * from jobs"), 0);
         dm->DBJobs->flushcount = 2;
         dm->DBJobs->cleardbjobs();
         dm->DBJobs->jobsrec.OrderId = "N";
         dm->DBJobs->jobsrec.JobData = "new";
         dm->DBJobs->addrecord(3);
         ASSERT_TRUE(dm->DBJobs->pp) << dm->DBJobs->pperrmess;
       },
       {},
       [&] { return count("jobs", "OrderId = 'N'") == 1; },
       {}},
      {"the settings store, a changed setting",
       [&] {
         s().flushcount = 5;
         give({"Alpha", "11", false});
       },
       [&] { give({"Beta", "22", false}); },
       [&] { return stored("Alpha") == "11"; },
       [&] { return stored("Beta") == "2"; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (const char* t : {"orders", "jobs"}) conn.Execute(std::string("DELETE FROM ") + t);
    setcounter("1000");
    addrow(1, "ACC", "OLD", 1, "250101120000");
    addrow(2, "OTH", "OTHER", 1, "250101120000");
    fresh();
    ASSERT_GE(o().runsql("select * from orders"), 0);
    k.before();
    if (::testing::Test::HasFatalFailure()) return;
    c().Execute("START TRANSACTION");
    EXPECT_TRUE(k.stored()) << "the held change was not written before the program's transaction";
    if (k.inside) k.inside();
    if (::testing::Test::HasFatalFailure()) return;
    dm->sqlerrorlist.Clear();
    dm->closesql();

    ASSERT_TRUE(c().InTransaction()) << "the program's transaction is gone";
    EXPECT_FALSE(contains(dm->sqlerrorlist.Text(), "not written")) << dm->sqlerrorlist.Text();
    c().Execute("ROLLBACK");
    EXPECT_TRUE(k.stored());
    if (k.insidegone) {
      EXPECT_TRUE(k.insidegone()) << "the change taken inside outlived the rollback";
    }
  }
}

// The order store holds changes as the server goes out of reach and the program closes the
// module. Each change the close could not write is named in the module's error list (the order,
// its job, what changed; "not known whether stored" where the answer of its write was lost) and
// the close answers failed. Once the server is back: each order is on the server once at most,
// and a change named "not stored" is not there.
class HeldAtCloseUnreachable : public orderstoretest::OrderStoreFaults {
 protected:
  std::string listed() { return dm->sqlerrorlist.Text(); }
  // The module's list names the text (case and all).
  bool names(const std::string& part) { return contains(listed(), part); }
};

TEST_F(HeldAtCloseUnreachable, TheCloseNamesEveryOrderAndChangeItCouldNotWrite) {
  using sqltest::CutProxy;
  const std::string oldid = upperfixedid("ACC", "OLD"), newid = upperfixedid("ACC", "NEW");
  enum class Held { neworder, statuschange, notknownorder };
  enum class Away { linedown, cutanswer, comesback };
  const struct Case {
    const char* name;
    Held held;
    Away away;
  } cases[] = {
      {"a new order held at count 10, the line down", Held::neworder, Away::linedown},
      {"a new order held at count 10, the close's answer cut", Held::neworder, Away::cutanswer},
      {"a status change held at count 2, the line down", Held::statuschange, Away::linedown},
      {"a status change held at count 2, the close's answer cut", Held::statuschange, Away::cutanswer},
      {"a new order whose write before a unit was lost, the line down", Held::notknownorder,
       Away::linedown},
      // The line back while the close still tries: everything stored once, nothing named.
      {"a new order held at count 10, the line back during the close", Held::neworder, Away::comesback},
      {"a status change held at count 2, the line back during the close", Held::statuschange,
       Away::comesback},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    proxy->Up();
    conn.Execute("DELETE FROM orders");
    setcounter("1000");
    addrow(1, "ACC", "OLD", 1, "250101120000");
    openmodule();
    ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
    if (k.held == Held::statuschange) {
      o().flushcount = 2;
      ASSERT_TRUE(o().findrecord(oldid));
      o().readrecord();
      o().orderrec.OrderStatus = 5;
      o().updaterecord();
      ASSERT_TRUE(o().pp) << o().perrmess;
    } else {
      o().flushcount = 10;
      neworder("ACC", "NEW", 1);
      o().addrecord();
      ASSERT_TRUE(o().pp) << o().perrmess;
      ASSERT_EQ(o().orderrec.AutoJobnum, 1001);
    }
    ASSERT_EQ(dm->cdsVantorra.ChangeCount(), 1) << "the change is not held";
    if (k.held == Held::notknownorder) {
      // The program's START sends the held order first; the answer of that write is cut and
      // the server stays away: the START is refused, the order not known whether stored.
      proxy->Arm(CutProxy::Cut::AfterCommit);
      proxy->AwayAfterCut(60000);
      EXPECT_THROW(c().Execute("START TRANSACTION"), platform::SqlError);
    } else if (k.away == Away::linedown || k.away == Away::comesback) {
      proxy->Down();
    } else {
      proxy->Arm(CutProxy::Cut::AfterCommit);
      proxy->AwayAfterCut(60000);
    }
    dm->sqlerrorlist.Clear();
    const bool stays = k.away != Away::comesback;
    dm->Closewaitseconds = stays ? 1 : 20;
    std::thread back;
    if (!stays)
      back = std::thread([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        proxy->Up();
      });
    dm->closesql();
    if (back.joinable()) back.join();
    if (!stays) {
      EXPECT_TRUE(dm->Closewritten) << listed();
      if (k.held == Held::statuschange) {
        EXPECT_EQ(one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1"), "5");
      } else {
        EXPECT_EQ(count("orders", "OrderID = " + q(newid)), 1);
      }
      continue;
    }
    const bool named = k.held == Held::statuschange
                           ? names(platform::trimmed(oldid) + " (job 1), its change: OrderStatus '1' to '5'")
                           : names(platform::trimmed(newid) + " (job 1001), new");
    EXPECT_TRUE(named) << "the change let go is not named\n" << listed();
    EXPECT_FALSE(dm->Closewritten) << listed();
    // A write whose answer was lost is never said not stored (the line dropped under a request
    // may leave that too: the client cannot tell whether the server ran it).
    const bool notknown = names("Not known whether stored");
    if (k.held == Held::notknownorder || k.away == Away::cutanswer) {
      EXPECT_TRUE(notknown) << listed();
    }

    proxy->Up();
    if (k.held == Held::statuschange) {
      const std::string status = one("SELECT OrderStatus FROM orders WHERE AutoJobnum = 1");
      if (!notknown) {
        EXPECT_EQ(status, "1") << "a change named not stored is on the server";
      }
    } else {
      const int n = count("orders", "OrderID = " + q(newid));
      EXPECT_LE(n, 1) << "stored twice";
      if (!notknown) {
        EXPECT_EQ(n, 0) << "an order named not stored is on the server";
      }
    }
    // The module opens again and the order store takes an order.
    if (!c().Connected()) db->reconnect();
    ASSERT_TRUE(dm->opendatabase(*db)) << listed();
    ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
    o().flushcount = 0;
    neworder("ACC", "AFTER", 1);
    o().addrecord();
    EXPECT_TRUE(o().pp) << o().perrmess;
    EXPECT_EQ(count("orders", "OrderID = " + q(upperfixedid("ACC", "AFTER"))), 1);
  }
}

// The order store's end on its own (the program frees it) with a change held and the line down:
// the session log names the order, its job and what changed.
TEST_F(HeldAtCloseUnreachable, AStoresEndNamesWhatItLetsGoInTheLog) {
  const std::string oldid = upperfixedid("ACC", "OLD"), newid = upperfixedid("ACC", "NEW");
  const struct Case {
    const char* name;
    bool neworder;  // else a status change held at count 2
    std::string named;
  } cases[] = {
      {"a new order held at count 10", true, platform::trimmed(newid) + " (job 1001), new"},
      {"a status change held at count 2", false,
       platform::trimmed(oldid) + " (job 1), its change: OrderStatus '1' to '5'"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    proxy->Up();
    conn.Execute("DELETE FROM orders");
    setcounter("1000");
    addrow(1, "ACC", "OLD", 1, "250101120000");
    if (!c().Connected()) db->reconnect();
    openmodule();
    ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
    if (k.neworder) {
      o().flushcount = 10;
      neworder("ACC", "NEW", 1);
      o().addrecord();
    } else {
      o().flushcount = 2;
      ASSERT_TRUE(o().findrecord(oldid));
      o().readrecord();
      o().orderrec.OrderStatus = 5;
      o().updaterecord();
    }
    ASSERT_TRUE(o().pp) << o().perrmess;
    ASSERT_EQ(dm->cdsVantorra.ChangeCount(), 1) << "the change is not held";
    proxy->Down();
    std::string sessionlog;
    setsessionloghook([&](const std::string& line) { sessionlog += line + "\n"; });
    dm->DBOrder.reset();
    setsessionloghook(nullptr);
    EXPECT_TRUE(contains(sessionlog, k.named)) << sessionlog;
    proxy->Up();
  }
}

// Two or three stores holding changes and the line down: the close waits once (not once per
// store) and names each change it let go; with the line back during that wait, everything is
// stored once and nothing is named.
TEST_F(HeldAtCloseUnreachable, TheCloseWaitsOnceAndNamesOnlyWhatItLetsGo) {
  const std::string newid = upperfixedid("ACC", "NEW");
  for (const int stores : {2, 3}) {
    for (const bool comesback : {false, true}) {
      SCOPED_TRACE(std::to_string(stores) + " stores holding" +
                   (comesback ? ", the line back during the close" : ", the line down"));
      proxy->Up();
      for (const char* t : {"orders", "jobs", "tray"}) conn.Execute(std::string("DELETE FROM ") + t);
      setcounter("1000");
      conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData, TrackData) VALUES (1, 'J1', 'a', '')");
      conn.Execute("INSERT INTO tray (TrayId, orderid) VALUES ('T1', 'a')");
      if (!c().Connected()) db->reconnect();
      openmodule();
      // A new order held at count 10, a job change and a tray change held at count 2.
      ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
      o().flushcount = 10;
      neworder("ACC", "NEW", 1);
      o().addrecord();
      ASSERT_TRUE(o().pp) << o().perrmess;
      TDBJobs& j = *dm->DBJobs;
      j.flushcount = 2;
      ASSERT_GE(j.runsql("select * from jobs"), 0) << j.pperrmess;
      ASSERT_TRUE(j.findrecord("J1"));
      j.readrecord();
      j.jobsrec.JobData = "changed";
      j.updaterecord();
      ASSERT_TRUE(j.pp) << j.pperrmess;
      if (stores == 3) {
        TDBTray& t = *dm->DBTray;
        t.flushcount = 2;
        ASSERT_TRUE(dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray`").empty());
        t.findexactrecord("T1");
        t.readrecord();
        ASSERT_TRUE(t.pp);
        t.trayrec.OrderId = "changed";
        StringList errors;
        t.updaterecord(errors);
        ASSERT_TRUE(t.pp);
        ASSERT_EQ(dm->cdsTray.ChangeCount(), 1);
      }
      ASSERT_EQ(dm->cdsVantorra.ChangeCount(), 1);
      ASSERT_EQ(dm->cdsJobs.ChangeCount(), 1);
      proxy->Down();
      dm->sqlerrorlist.Clear();
      dm->Closewaitseconds = comesback ? 4 : 2;
      std::thread back;
      if (comesback)
        back = std::thread([this] {
          std::this_thread::sleep_for(std::chrono::milliseconds(1500));
          proxy->Up();
        });
      const auto began = std::chrono::steady_clock::now();
      dm->closesql();
      const double took =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      if (back.joinable()) back.join();
      proxy->Up();
      if (comesback) {
        EXPECT_TRUE(dm->Closewritten) << listed();
        EXPECT_FALSE(names("not written")) << listed();
        EXPECT_EQ(count("orders", "OrderID = " + q(newid)), 1);
        EXPECT_EQ(one("SELECT JobData FROM jobs WHERE OrderId = 'J1'"), "changed");
        if (stores == 3) {
          EXPECT_EQ(one("SELECT orderid FROM tray WHERE TrayId = 'T1'"), "changed");
        }
        continue;
      }
      // One wait of Closewaitseconds for all of them (one per store would be stores times it).
      EXPECT_LT(took, 2.0 * dm->Closewaitseconds - 0.5) << "the close waited " << took << " s";
      EXPECT_FALSE(dm->Closewritten);
      EXPECT_TRUE(names(platform::trimmed(newid) + " (job 1001), new")) << listed();
      EXPECT_TRUE(names("Job ")) << listed();
      if (stores == 3) {
        EXPECT_TRUE(names("Tray ")) << listed();
      }
      EXPECT_EQ(count("orders", "OrderID = " + q(newid)), 0);
      EXPECT_EQ(one("SELECT JobData FROM jobs WHERE OrderId = 'J1'"), "a");
    }
  }
}

}  // namespace heldatclose
