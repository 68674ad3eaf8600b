// Whether a unit stands and whether autocommit is on are what the server's last answer shows, as
// a lab meets it: a procedure that begins a unit and leaves it (also called by another
// procedure), that sets autocommit off and leaves it (with its work open, or committed), that
// sets it on at its end; called by a program in autocommit with a lone CALL, inside its START
// TRANSACTION unit, or with autocommit off; then what the program does next (SET autocommit = 1
// in its spellings, SET autocommit = 0, a write, the order store's change at flushcount 0 and 2,
// COMMIT, ROLLBACK, START TRANSACTION, its Reconnect, the data module's close and open, an idle
// end, a KILL); then its orders, the store's change and a data set's change, acting on the words
// it is told. The CALL goes as text, prepared, through EXECUTE IMMEDIATE and in a batch. The
// procedures are made by the full account, so a lab account (SELECT, INSERT, UPDATE, DELETE,
// EXECUTE only) may not read their bodies. At the end of each case the session ends, and the
// server must hold exactly what the program was answered: nothing answered stored that the
// server does not hold, no COMMIT answered ok for work the server no longer holds, no ROLLBACK
// answered ok that leaves the unit's writes stored, nothing refused where the server's state is
// what the program set, and a change answered not stored never on the server unless the program
// wrote it again.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "jobs/QZRDataMod.h"
#include "jobs/qzrorder.h"
#include "platform/sqldataset.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/endsession.h"
#include "tests/support/rawsql.h"

namespace lastanswer {

using platform::SqlError;
using platform::SqlOutcome;

enum class Kind { Open, Nested, AcOff, AcOffCommit, AcOn };
enum class Mode { Lone, Start, Off };
enum class Next { SetOn, SetOff, Write, Store0, Store2, Commit, Rollback, Start, Reconnect, CloseOpen, Idle, Kill };

// What the server holds after each step, as the rules of the connection read it: the case's
// expectation of which writes are refused.
struct serverstate {
  bool unit = false;      // a unit stands
  bool programs = false;  // ... the program's
  bool on = true;         // autocommit as the server has it
  bool set = true;        // ... as the program set it
  bool lost = false;      // a unit went with its session: refused until the program ends it
  [[nodiscard]] bool refuses() const { return lost || (unit && !programs) || ((!unit || !programs) && on != set); }
};

// What the program was answered, by write ("done:a", "R4=123", "nett=123"): where each write
// answered ok must be at the end, and which were never answered ok.
struct ledger {
  std::vector<std::string> unit;  // answered ok inside the program's unit, not ended yet
  std::map<std::string, int> fate;  // 1 stored, 0 not stored, -1 either (an end that failed)
  bool inunit = false;
  void ok(const std::string& w) {
    if (inunit)
      unit.push_back(w);
    else
      fate[w] = 1;
  }
  void failed(const std::string& w) {
    if (!fate.count(w)) fate[w] = 0;
  }
  void end(bool commit, bool answered) {
    for (const std::string& w : unit) fate[w] = answered ? (commit ? 1 : 0) : -1;
    unit.clear();
  }
};

class LastAnswer : public orderstoretest::OrderStoreTest {
 protected:
  void SetUp() override {
    OrderStoreTest::SetUp();
    conn.Execute("CREATE TABLE done (tag VARCHAR(20) NOT NULL) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE labprices (code VARCHAR(8) NOT NULL PRIMARY KEY, nett INT) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE proclog (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, j INT) ENGINE=InnoDB");
    const std::string log = "INSERT INTO proclog (j) VALUES (j); ";
    for (const std::string& p :
         {"labopen(IN j INT) p: BEGIN START TRANSACTION; " + log + "IF j > 0 THEN LEAVE p; END IF; COMMIT; END p",
          std::string("labnested(IN j INT) BEGIN CALL labopen(j); END"),
          "labacoff(IN j INT) BEGIN SET autocommit = 0; " + log + "END",
          "labacoffcommit(IN j INT) BEGIN SET autocommit = 0; " + log + "COMMIT; END",
          "labacon(IN j INT) BEGIN " + log + "COMMIT; SET autocommit = 1; END"})
      testsupport::runcompound(conn, "CREATE PROCEDURE " + p);
  }
  void TearDown() override {
    dm.reset();
    db.reset();
    OrderStoreTest::TearDown();
    account.reset();
  }
  platform::SqlConnection& c() { return *db->connectioninuse(); }
  // A workstation's module, freshly opened over the account (the full one: nullptr).
  void workstation(bool lab) {
    dm.reset();
    if (lab) {
      if (!account) account = std::make_unique<dbtest::TestAccount>(dbname, dbtest::LabAccountRights);
      usedatabaseas(*account);
    } else {
      usedatabase(makedatabase());
    }
  }
  std::optional<SqlError> run(const std::string& sql) {
    try {
      c().Execute(sql);
      return std::nullopt;
    } catch (const SqlError& e) {
      return e;
    }
  }
  // The lab's procedure called as the case says: as text, prepared, through EXECUTE IMMEDIATE, or
  // in a batch with a read after it.
  std::optional<SqlError> call(const std::string& procedure, int way) {
    try {
      switch (way % 4) {
        case 0: c().Execute("CALL " + procedure + "(1)"); break;
        case 1: {
          const std::string one = "1";
          c().Prepare("CALL " + procedure + "(?)")->Execute({platform::SqlParam{one}});
          break;
        }
        case 2: c().Execute("EXECUTE IMMEDIATE 'CALL " + procedure + "(1)'"); break;
        default: c().ExecuteBatch("CALL " + procedure + "(1); SELECT 1"); break;
      }
      return std::nullopt;
    } catch (const SqlError& e) {
      return e;
    }
  }
  // The order store's change of an order's status, answered stored (or held) or not.
  bool status(const std::string& ref, int value) {
    if (!o().findrecord(upperfixedid("ACC", ref))) return false;
    o().readrecord();
    o().orderrec.OrderStatus = value;
    o().updaterecord();
    return o().pp;
  }
  // A data set's change of the price, answered stored or not.
  bool price(int value) { return !orderstoretest::changeprice(c(), value); }
  // Whether the server holds what a write wrote.
  bool held(const std::string& w) {
    const std::size_t eq = w.find('=');
    if (w.rfind("done:", 0) == 0) {
      const int n = std::stoi(one("SELECT COUNT(*) FROM done WHERE tag = " + q(w.substr(5))));
      EXPECT_LE(n, 1) << w << " stored twice";
      return n > 0;
    }
    if (w.rfind("nett", 0) == 0) return one("SELECT nett FROM labprices") == w.substr(eq + 1);
    return one("SELECT OrderStatus FROM orders WHERE OrderID = " + q(upperfixedid("ACC", w.substr(0, eq)))) ==
           w.substr(eq + 1);
  }

  std::unique_ptr<dbtest::TestAccount> account;
};

TEST_F(LastAnswer, WhatTheProgramIsAnsweredIsWhatTheServerHolds) {
  const struct {
    Kind kind;
    const char* procedure;
    const char* name;
  } kinds[] = {{Kind::Open, "labopen", "begins a unit and leaves it"},
               {Kind::Nested, "labnested", "calls one that begins a unit and leaves it"},
               {Kind::AcOff, "labacoff", "sets autocommit off and leaves its work open"},
               {Kind::AcOffCommit, "labacoffcommit", "sets autocommit off and commits its work"},
               {Kind::AcOn, "labacon", "commits and sets autocommit on at its end"}};
  const struct {
    Next next;
    const char* name;
  } nexts[] = {{Next::SetOn, "SET autocommit = 1"}, {Next::SetOff, "SET autocommit = 0"},
               {Next::Write, "a write"},           {Next::Store0, "the store's change at flushcount 0"},
               {Next::Store2, "the store's changes at flushcount 2"},
               {Next::Commit, "COMMIT"},            {Next::Rollback, "ROLLBACK"},
               {Next::Start, "START TRANSACTION"},  {Next::Reconnect, "a reconnect"},
               {Next::CloseOpen, "the data module's close, a KILL and its open"},
               {Next::Idle, "an idle end"},         {Next::Kill, "a KILL"}};
  const char* seton[] = {"SET autocommit = 1", "SET @@autocommit = 1", "SET SESSION autocommit = ON"};
  platform::SqlConnection root;
  root.Connect(sqltest::asroot(sqltest::serverparams()));
  int n = 0;  // the case's number: its values, how it reaches the server, how the program ends
  for (const bool lab : {false, true})
    for (const auto& k : kinds)
      for (const Mode mode : {Mode::Lone, Mode::Start, Mode::Off})
        for (const auto& x : nexts) {
          // An idle end waits for the server's limit: tried where a lone CALL left something.
          if (x.next == Next::Idle && (mode != Mode::Lone || (k.kind != Kind::Open && k.kind != Kind::AcOff))) continue;
          ++n;
          const bool commitend = n % 2 == 0;  // the program's ends: COMMIT, else ROLLBACK
          SCOPED_TRACE(std::string("a procedure that ") + k.name + ", " +
                       (mode == Mode::Lone ? "a lone CALL" : mode == Mode::Start ? "inside START TRANSACTION" : "autocommit off") +
                       ", then " + x.name + (lab ? ", a lab account" : ", the full account") + ", case " +
                       std::to_string(n));
          conn.Execute("DELETE FROM done");
          conn.Execute("DELETE FROM orders");
          for (int r = 1; r <= 5; ++r) addrow(r, "ACC", "R" + std::to_string(r), 1, "250101120000");
          conn.Execute("REPLACE INTO labprices VALUES ('SV', 100)");
          workstation(lab);
          o().flushcount = x.next == Next::Store2 ? 2 : 0;
          ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
          const int v = 1000 + n * 10;  // the values this case writes
          serverstate s;
          ledger l;
          bool started = mode == Mode::Start;  // the program holds the unit its START began
          // A write answered stored waits for the end of the program's unit, as the program works
          // (its START, or autocommit off as it set it); else it is stored.
          auto answered = [&](const std::string& w, bool ok) {
            l.inunit = started || !s.set;
            if (ok)
              l.ok(w);
            else
              l.failed(w);
            // A write that ran with autocommit off and no unit standing opened the program's.
            if (ok && !s.unit && !s.on) s.unit = s.programs = true;
            return ok;
          };
          auto write = [&](const std::string& tag) {
            const std::optional<SqlError> e = run("INSERT INTO done VALUES (" + q(tag) + ")");
            (void)answered("done:" + tag, !e);
            return e;
          };
          auto storechange = [&](const std::string& ref, int value) {
            return answered(ref + "=" + std::to_string(value), status(ref, value));
          };
          auto end = [&](bool commit) {
            const std::optional<SqlError> e = run(commit ? "COMMIT" : "ROLLBACK");
            l.end(commit, !e);
            s.unit = s.lost = started = false;
            return e;
          };
          if (x.next == Next::Idle) c().Execute("SET SESSION wait_timeout = 1");
          if (mode == Mode::Start) {
            c().Execute("START TRANSACTION");
            s.unit = s.programs = true;
          }
          if (mode == Mode::Off) {
            c().Execute("SET autocommit = 0");
            s.on = s.set = false;
          }
          if (mode != Mode::Lone) {
            ASSERT_FALSE(write("u"));
          }
          // The CALL, and the server's state after it.
          const std::optional<SqlError> called = call(k.procedure, n);
          ASSERT_FALSE(called) << called->what();
          // What the server committed inside the procedure is stored, whatever the program believes.
          if (k.kind == Kind::Open || k.kind == Kind::Nested) {
            // Its START commits the program's unit and opens one of its own: the program's only
            // where autocommit off is its way of working.
            l.end(true, true);
            s.unit = true;
            s.programs = mode == Mode::Off;
          } else if (k.kind == Kind::AcOff) {
            // Its work after the SET opens a unit where none stood.
            if (!s.unit) {
              s.unit = true;
              s.programs = false;
            }
            s.on = false;
          } else {
            // Its COMMIT ends what stood.
            l.end(true, true);
            s.unit = false;
            s.on = k.kind == Kind::AcOn;
          }
          // What the program does next.
          switch (x.next) {
            case Next::SetOn:
              (void)run(seton[n % 3]);
              // Turning it on where it was off commits what stood.
              if (!s.on) {
                if (s.unit && s.programs) l.end(true, true);
                s.unit = false;
              }
              s.on = s.set = true;
              break;
            case Next::SetOff:
              EXPECT_FALSE(run("SET autocommit = 0"));
              s.on = s.set = false;
              break;
            case Next::Write:
              EXPECT_EQ(write("w").has_value(), s.refuses());
              break;
            case Next::Store0:
              EXPECT_EQ(!storechange("R1", v + 1), s.refuses());
              break;
            case Next::Store2: {
              // Held until the third outside a unit of the program's (the third writes the three);
              // where the program owns what stands (a unit, autocommit off, a loss) nothing is held.
              const bool refuses = s.refuses();
              for (int r = 1; r <= 3; ++r) {
                const bool ok = storechange("R" + std::to_string(r), v + r);
                EXPECT_EQ(!ok, refuses) << o().perrmess;
              }
              o().flushcount = 0;
              break;
            }
            case Next::Commit:
            case Next::Rollback:
              (void)end(x.next == Next::Commit);
              break;
            case Next::Start:
              EXPECT_FALSE(run("START TRANSACTION"));
              l.end(true, true);
              s.unit = s.programs = started = true;
              break;
            case Next::Reconnect:
            case Next::CloseOpen:
            case Next::Idle:
            case Next::Kill:
              if (x.next == Next::Reconnect) {
                c().Reconnect();
              } else if (x.next == Next::CloseOpen) {
                // Closed (the session the program lent it stays), the session ended meanwhile (a
                // line held down overnight), opened again: the module makes the session again.
                dm->closesql();
                testsupport::endsession(root, c());
                EXPECT_TRUE(dm->RestoreConnection()) << dm->sqlerrorlist.Text();
                o().flushcount = 0;
                // The store's list, read where no unit went with the session (else after its end).
                if (!s.unit) {
                  ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
                }
              } else if (x.next == Next::Idle) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1600));
              } else {
                testsupport::endsession(root, c());
              }
              // What stood went with the session, whoever began it; a session made again gets
              // what the program set.
              if (s.unit) {
                l.end(false, true);
                s.lost = true;
                s.unit = false;
              }
              s.on = s.set;
              break;
          }
          // The program's next order, the store's change and a data set's change.
          const bool refuses = s.refuses();
          const std::optional<SqlError> a = write("a");
          EXPECT_EQ(a.has_value(), refuses) << (a ? a->what() : "answered stored");
          EXPECT_EQ(!storechange("R4", v + 4), refuses) << o().perrmess;
          const std::string nett = "nett=" + std::to_string(v + 5);
          EXPECT_EQ(!answered(nett, price(v + 5)), refuses);
          if (a) {
            const std::string why = a->what();
            if (s.lost) {
              EXPECT_NE(a->Outcome(), SqlOutcome::NotRun) << why;
            } else {
              EXPECT_EQ(a->Outcome(), SqlOutcome::NotRun) << why;
              EXPECT_NE(why.find(k.procedure), std::string::npos) << why;
            }
            // The program acts on the words: it ends a lost unit (ROLLBACK) or one it did not begin
            // (COMMIT or ROLLBACK, as the words allow), and sets autocommit as it works.
            if (s.lost || why.find("end it") != std::string::npos) (void)end(!s.lost && commitend);
            for (const char* set : {"SET autocommit = 1", "SET autocommit = 0"})
              if (why.find(set) != std::string::npos) {
                EXPECT_FALSE(run(set));
                s.on = s.set = std::string(set).back() == '1';
              }
            // Told, it sends its order and the price again; the store's change it leaves (the
            // store's next change must not carry it).
            EXPECT_FALSE(write("a")) << "refused after the words were followed";
            l.fate.erase(nett);
            EXPECT_TRUE(answered(nett, price(v + 5)));
          }
          // The store's list (read again where the module was opened again) and its next change.
          if (x.next == Next::CloseOpen && a) {
            ASSERT_GE(o().runsql("select * from orders"), 0) << o().perrmess;
          }
          EXPECT_TRUE(storechange("R5", v + 6)) << o().perrmess;
          // The program's end of its unit, where it believes it holds one.
          if (started || !s.set) (void)end(commitend);
          // The session ends (the workstation goes): the server holds what it holds.
          dm.reset();
          db.reset();
          for (const auto& [w, fate] : l.fate) {
            if (fate < 0) {
              (void)held(w);
              continue;
            }
            EXPECT_EQ(held(w), fate == 1) << w << (fate ? " answered stored, not on the server"
                                                         : " answered not stored (or rolled back), on the server");
          }
          for (const std::string& w : l.unit) EXPECT_FALSE(held(w)) << w << " of a unit never ended, on the server";
          if (HasFailure()) return;
        }
}

}  // namespace lastanswer
