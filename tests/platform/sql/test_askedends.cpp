// A unit of the program whose session is lost while, or before, the statement that may end it
// runs: a procedure's CALL (one seen to end every unit it ran in, one that only writes, one
// that commits on a condition, one called for the first time, one redefined by another
// workstation between calls; procedures made on the program's own account whose bodies leave
// before their COMMIT), EXECUTE IMMEDIATE of an end or of a user variable's text, a statement that
// commits implicitly, an end that chains the next unit.
// Its request cut, its answer cut, its session killed while it runs or while idle before it,
// the line down. Whatever the connection takes the statement to ask for, nothing of a unit that
// did not commit is on the server, a unit's outcome never names an end it did not have, and a
// statement of the program's unit that was not ended runs nowhere but inside it: refused until
// the program's ROLLBACK. On the full account and a lab account, in autocommit with START
// TRANSACTION units and with autocommit off.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sqlconnection.h"
#include "platform/sqlhelpers.h"
#include "tests/platform/sql/cutproxy.h"
#include "tests/platform/sql/sqltestserver.h"
#include "tests/support/endsession.h"
#include "tests/support/rawsql.h"
#include "tests/support/unitends.h"

// A namespace of its own: the folder's sources are built as one unit.
namespace askedends {

using platform::SqlConnection;
using platform::SqlError;
using platform::SqlOutcome;
using sqltest::CutProxy;

constexpr const char* LabRights = "SELECT, INSERT, UPDATE, DELETE, EXECUTE";

using sqltest::Account;

enum class Loss { RequestCut, AnswerCut, KilledRunning, KilledIdle, LineDown };

const char* lossname(Loss l) {
  switch (l) {
    case Loss::RequestCut:
      return "its request cut";
    case Loss::AnswerCut:
      return "its answer cut";
    case Loss::KilledRunning:
      return "killed while it runs";
    case Loss::KilledIdle:
      return "killed while idle before it";
    case Loss::LineDown:
      return "the line down before it";
  }
  return "?";
}

const std::string touch = "UPDATE lens SET qty = qty + 100 WHERE id = 1";

struct Case {
  std::string name;
  std::string statement;  // the statement lost
  std::vector<std::pair<std::string, std::string>> defined;  // procedures as first defined
  // Called inside answered units first, each in its own; "#name:body" is another workstation
  // defining name again at that point.
  std::vector<std::string> seen;
  std::vector<std::pair<std::string, std::string>> redefined;  // by another workstation then
  bool ends;      // as the server runs it, it ends the unit
  bool commits;   // and commits it
  bool sleeps;    // it sleeps before its end (a KILL lands while it runs)
  std::string before = {};  // sent inside the unit first (a PREPARE: no loss before it then)
};

class AskedEndsTest : public sqltest::SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    conn.Execute("CREATE TABLE lens (id INT NOT NULL PRIMARY KEY, name VARCHAR(20), qty INT) ENGINE=InnoDB");
    proxy = std::make_unique<CutProxy>(sqltest::serverparams(true).Port);
  }
  void TearDown() override {
    if (caller) caller->Close();
    proxy.reset();
    SqlTest::TearDown();
  }

  // A new connection of the program through the relay.
  void connectcaller(const Account* account) {
    if (caller) caller->Close();
    caller = std::make_unique<SqlConnection>();
    platform::SqlConnectParams p = otherparams(account, true);
    p.Port = proxy->Port();
    caller->Connect(p);
    caller->SetRestoreLostSession(true);
  }
  // A procedure as another workstation defines it (dropped first when it is there).
  void define(const std::string& name, const std::string& body) {
    conn.Execute("DROP PROCEDURE IF EXISTS " + name);
    testsupport::runcompound(conn, "CREATE PROCEDURE " + name + " " + body);
  }
  void begin(bool autocommit) {
    if (autocommit) caller->Execute("START TRANSACTION");
    else caller->Execute("SET autocommit = 0");
  }
  // The program's next unit: a refusal of a transaction still lost is ended by its ROLLBACK.
  void nextunit(bool autocommit) {
    try {
      begin(autocommit);
      caller->Execute("UPDATE lens SET name = 'next', qty = qty + 10 WHERE id = 1");
    } catch (const SqlError& e) {
      // Refused while the transaction stands lost, or once naming what the lost session held.
      testsupport::endunit(*caller);
      begin(autocommit);
      caller->Execute("UPDATE lens SET name = 'next', qty = qty + 10 WHERE id = 1");
    }
    caller->Execute("COMMIT");
  }
  void setrows() {
    conn.Execute("DELETE FROM lens");
    conn.Execute("INSERT INTO lens VALUES (1, 'a', 1)");
  }
  std::string row() {
    const std::vector<std::string> rows = sqltest::rowlines(conn, "SELECT id, name, qty FROM lens ORDER BY id");
    return rows.size() == 1 ? rows[0] : std::to_string(rows.size()) + " rows";
  }
  std::string outcome(const std::shared_ptr<platform::SqlTransactionTicket>& t) {
    return sqltest::endname(caller->TransactionOutcome(*t));
  }

  // Sends the statement with the loss; the loss must have happened.
  void lose(const std::string& statement, Loss loss, bool batch = false) {
    std::thread killer;
    std::string killfailure;
    switch (loss) {
      case Loss::RequestCut:
      case Loss::AnswerCut:
        proxy->Arm(loss == Loss::AnswerCut ? CutProxy::Cut::AfterCommit : CutProxy::Cut::BeforeCommit,
                   statement);
        break;
      case Loss::KilledIdle: {
        SqlConnection k;
        k.Connect(sqltest::asroot(sqltest::serverparams()));
        testsupport::endsession(k, caller->ThreadId(), *proxy);
        break;
      }
      case Loss::LineDown: {
        // Down once the relay has closed the caller's line.
        const int open = proxy->Open();
        proxy->Down();
        for (int i = 0; i < 400 && proxy->Open() >= open; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        break;
      }
      case Loss::KilledRunning: {
        const unsigned long id = caller->ThreadId();
        killer = std::thread([id, &killfailure] {
          try {
            SqlConnection k;
            k.Connect(sqltest::asroot(sqltest::serverparams()));
            bool sleeping = false;
            for (int i = 0; i < 500 && !sleeping; ++i) {
              sleeping = k.Query("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                                 std::to_string(id) + " AND STATE = 'User sleep'")
                             .Text(0, 0) != "0";
              if (!sleeping) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (!sleeping) killfailure = "the statement was not seen sleeping";
            k.Execute("KILL CONNECTION " + std::to_string(id));
          } catch (const std::exception& e) {
            killfailure = e.what();
          }
        });
        break;
      }
    }
    try {
      if (batch) caller->ExecuteBatch(statement);
      else caller->Execute(statement);
      // A loss before it: a ROLLBACK goes out on a session made again.
      if (loss != Loss::KilledIdle && loss != Loss::LineDown) ADD_FAILURE() << "the statement was answered";
    } catch (const SqlError& e) {
      (void)e;  // lost, refused or failed with the reason: what counts is what it leaves
    }
    if (killer.joinable()) killer.join();
    EXPECT_EQ(killfailure, "");
    if (loss == Loss::RequestCut || loss == Loss::AnswerCut) {
      EXPECT_TRUE(proxy->Cutdone());
    }
    proxy->Arm(CutProxy::Cut::None);
    if (loss == Loss::LineDown) proxy->Up();
  }

  // Each case lost each way, on both accounts, in both ways of working.
  void trial(const std::vector<Case>& cases) {
    const Loss losses[] = {Loss::RequestCut, Loss::AnswerCut, Loss::KilledRunning, Loss::KilledIdle,
                           Loss::LineDown};
    const Account lab("labask" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
    for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
      for (const bool autocommit : {true, false}) {
        for (const Case& k : cases) {
          for (const Loss loss : losses) {
            if (loss == Loss::KilledRunning && !k.sleeps) continue;
            if (!k.before.empty() && (loss == Loss::KilledIdle || loss == Loss::LineDown)) continue;
            SCOPED_TRACE(std::string(account ? "a lab account" : "the full account") +
                         (autocommit ? ", autocommit" : ", autocommit off") + ", " + k.name + ", " +
                         lossname(loss));
            for (const auto& [name, body] : k.defined) define(name, body);
            setrows();
            connectcaller(account);
            for (const std::string& s : k.seen) {
              if (s[0] == '#') {
                const std::size_t colon = s.find(':');
                define(s.substr(1, colon - 1), s.substr(colon + 1));
                continue;
              }
              begin(autocommit);
              caller->Execute("UPDATE lens SET qty = qty WHERE id = 1");
              caller->Execute(s);
              testsupport::endunit(*caller);
            }
            for (const auto& [name, body] : k.redefined) define(name, body);
            setrows();
            begin(autocommit);
            caller->Execute("UPDATE lens SET qty = qty + 1 WHERE id = 1");
            if (!k.before.empty()) caller->Execute(k.before);
            const std::shared_ptr<platform::SqlTransactionTicket> ticket = caller->Transaction();
            lose(k.statement, loss);
            // What the server holds of the unit: its first change (and the procedure's) only when
            // it committed.
            const std::string held = row();
            const bool stored = held != "1|a|1";
            const bool mayhavecommitted = k.commits && loss == Loss::AnswerCut;
            EXPECT_TRUE(held == "1|a|1" || (mayhavecommitted && held == "1|a|2")) << held;
            const std::string how = outcome(ticket);
            if (stored) {
              EXPECT_NE(how, "RolledBack");
            } else {
              EXPECT_NE(how, "Committed");
            }
            EXPECT_NE(how, "still open");
            if (!k.ends) {
              // The program goes on with its unit, as it knows the statement leaves it open.
              bool ran = false;
              try {
                caller->Execute("UPDATE lens SET name = 'x' WHERE id = 1");
                ran = true;
              } catch (const SqlError& e) {
                (void)e;  // refused: what must be
              }
              EXPECT_FALSE(ran) << "a statement of the unit ran after its session was lost";
              try {
                caller->Execute("COMMIT");
                ADD_FAILURE() << "the unit's COMMIT was answered as stored";
              } catch (const SqlError& e) {
                (void)e;  // failed with the reason: what must be
              }
              testsupport::endunit(*caller);
              EXPECT_EQ(row(), "1|a|1") << "a part of a unit that did not commit is stored";
            }
            nextunit(autocommit);
            EXPECT_EQ(row(), std::string("1|next|") + (stored ? "12" : "11"));
            EXPECT_FALSE(caller->TransactionLost());
            if (!autocommit) caller->Execute("SET autocommit = 1");
          }
        }
      }
    }
  }

  std::unique_ptr<CutProxy> proxy;
  std::unique_ptr<SqlConnection> caller;
};

// One statement of the program's unit, lost as each loss has it, after the procedures it calls
// were seen as the case says: an end asked for by its words or through what it runs (a
// procedure seen to end every unit it ran in, EXECUTE IMMEDIATE), a statement that leaves the
// unit open (a procedure seen to write only, one called for the first time), one whose
// procedure was redefined by another workstation and seen again. A unit that did not commit is
// not on the server; its outcome names no end it did not have; a statement that left the unit
// open leaves the program's next statement of it refused until its ROLLBACK; the program's next
// unit is stored once.
TEST_F(AskedEndsTest, AnEndAskedThroughWhatItRunsAndLostLeavesNothingOfTheUnitOutsideIt) {
  const std::vector<Case> cases = {
      {"a procedure seen to commit", "CALL labc()", {{"labc", "() COMMIT"}}, {"CALL labc()", "CALL labc()"},
       {}, true, true, false},
      {"a procedure seen to roll back", "CALL labr()", {{"labr", "() ROLLBACK"}},
       {"CALL labr()", "CALL labr()"}, {}, true, false, false},
      {"a procedure that commits after a sleep, seen", "CALL labsc()",
       {{"labsc", "() BEGIN DO SLEEP(0.4); COMMIT; END"}}, {"CALL labsc()"}, {}, true, true, true},
      {"EXECUTE IMMEDIATE COMMIT", "EXECUTE IMMEDIATE 'COMMIT'", {}, {}, {}, true, true, false},
      {"EXECUTE IMMEDIATE ROLLBACK", "EXECUTE IMMEDIATE 'ROLLBACK'", {}, {}, {}, true, false, false},
      {"a procedure that writes, seen", "CALL labw()", {{"labw", "() " + touch}}, {"CALL labw()"}, {},
       false, false, false},
      {"a procedure that writes after a sleep, seen", "CALL labsw()",
       {{"labsw", "() BEGIN DO SLEEP(0.4); " + touch + "; END"}}, {"CALL labsw()"}, {}, false, false,
       true},
      {"a procedure that writes, called for the first time", "CALL labw()", {{"labw", "() " + touch}}, {},
       {}, false, false, false},
      {"a procedure that commits, called for the first time", "CALL labc()", {{"labc", "() COMMIT"}}, {},
       {}, true, true, false},
      {"a conditional commit, seen both ways, called to commit", "CALL labm(1)",
       {{"labm", "(IN x INT) BEGIN IF x THEN COMMIT; END IF; END"}},
       {"CALL labm(1)", "CALL labm(0)"}, {}, true, true, false},
      {"a procedure seen to commit, redefined to write, seen, redefined to commit", "CALL labt()",
       {{"labt", "() COMMIT"}}, {"CALL labt()", "#labt:() " + touch, "CALL labt()"},
       {{"labt", "() COMMIT"}}, true, true, false},
  };
  trial(cases);
}

// A CALL of a procedure seen to end every unit it ran in that does not end this one (a commit
// on a condition called the other way, directly, prepared or through EXECUTE IMMEDIATE; a
// procedure another workstation redefined to write only), lost as each loss has it: the
// program's next statement of the unit is refused until its ROLLBACK, never run on the session
// made again (in autocommit, or in a transaction that the program's COMMIT then stores without
// the unit's first part).
TEST_F(AskedEndsTest, ACallThatDidNotEndItsUnitThisTimeLeavesItRefused) {
  const std::vector<Case> cases = {
      {"a conditional commit, seen committing, called not to", "CALL labm(0)",
       {{"labm", "(IN x INT) BEGIN " + touch + "; IF x THEN COMMIT; END IF; END"}},
       {"CALL labm(1)", "CALL labm(1)"}, {}, false, false, false},
      {"a conditional commit after a sleep, seen committing, called not to", "CALL labsm(0)",
       {{"labsm", "(IN x INT) BEGIN DO SLEEP(0.4); IF x THEN COMMIT; END IF; END"}},
       {"CALL labsm(1)", "CALL labsm(1)"}, {}, false, false, true},
      {"a procedure seen to commit, redefined to write", "CALL labt()", {{"labt", "() COMMIT"}},
       {"CALL labt()", "CALL labt()"}, {{"labt", "() " + touch}}, false, false, false},
      {"a prepared CALL of a conditional commit, seen committing, called not to", "EXECUTE labs USING 0",
       {{"labm", "(IN x INT) BEGIN " + touch + "; IF x THEN COMMIT; END IF; END"}},
       {"CALL labm(1)", "CALL labm(1)"}, {}, false, false, false, "PREPARE labs FROM 'CALL labm(?)'"},
      {"EXECUTE IMMEDIATE of a CALL of a conditional commit, seen committing, called not to",
       "EXECUTE IMMEDIATE 'CALL labm(0)'",
       {{"labm", "(IN x INT) BEGIN " + touch + "; IF x THEN COMMIT; END IF; END"}},
       {"CALL labm(1)", "CALL labm(1)"}, {}, false, false, false},
  };
  trial(cases);
}

// An end that begins the next unit as it ends this one (COMMIT or ROLLBACK AND CHAIN, by its
// words or through EXECUTE IMMEDIATE; with autocommit off, a batch that ends the unit and then
// writes) lost in flight: the program goes on in the unit begun and rolls it back. What it
// wrote there is never stored.
TEST_F(AskedEndsTest, AChainedEndLostInFlightLeavesTheChainedUnitUnstored) {
  const Account lab("labchain" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
    const struct Chained {
      std::string ending;
      bool autocommit;
      bool batch;
    } chained[] = {
        {"COMMIT AND CHAIN", true, false},
        {"EXECUTE IMMEDIATE 'COMMIT AND CHAIN'", true, false},
        {"ROLLBACK AND CHAIN", true, false},
        {"EXECUTE IMMEDIATE 'ROLLBACK AND CHAIN'", true, false},
        // With autocommit off a batch that ends the unit and writes begins the next unit.
        {"COMMIT; UPDATE lens SET qty = qty + 100 WHERE id = 1", false, true},
        {"EXECUTE IMMEDIATE 'COMMIT'; UPDATE lens SET qty = qty + 100 WHERE id = 1", false, true},
    };
    for (const Chained& c : chained) {
      const std::string& ending = c.ending;
      for (const Loss loss : {Loss::RequestCut, Loss::AnswerCut}) {
        SCOPED_TRACE(std::string(account ? "a lab account" : "the full account") + ", " + ending + ", " +
                     lossname(loss));
        connectcaller(account);
        setrows();
        caller->Execute(c.autocommit ? "START TRANSACTION" : "SET autocommit = 0");
        caller->Execute("UPDATE lens SET qty = qty + 1 WHERE id = 1");
        lose(ending, loss, c.batch);
        const bool mayhavecommitted = ending.find("COMMIT") != std::string::npos && loss == Loss::AnswerCut;
        const std::string first = row();
        EXPECT_TRUE(first == "1|a|1" || (mayhavecommitted && first == "1|a|2")) << first;
        // The chained unit, as the program goes on in it.
        try {
          caller->Execute("UPDATE lens SET name = 'chained' WHERE id = 1");
        } catch (const SqlError& e) {
          (void)e;  // refused while the unit stands lost: the ROLLBACK below ends it
        }
        // Its end is not known: the ROLLBACK ends it and says so.
        testsupport::endunit(*caller);
        // (A COMMIT whose answer was cut may land on the server after the first read.)
        const std::string after = row();
        EXPECT_TRUE(after == first || (mayhavecommitted && after == "1|a|2"))
            << "a change of the chained unit is stored though it was rolled back: " << after;
        nextunit(c.autocommit);
        if (!c.autocommit) caller->Execute("SET autocommit = 1");
      }
    }
  }
}

// A procedure that commits and then writes, seen in autocommit units (where its write commits
// on its own), called with autocommit off: there its write opens the next transaction on the
// server. Its answer cut, the server rolls that write back with the session: the program's next
// statements of that transaction are refused until its ROLLBACK, never committed without it.
TEST_F(AskedEndsTest, AProcedureSeenInAutocommitIsNotTakenForAnEndWithAutocommitOff) {
  define("labcw", "() BEGIN COMMIT; UPDATE lens SET qty = qty + 100 WHERE id = 1; END");
  const Account lab("labcw" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
    for (const Loss loss : {Loss::RequestCut, Loss::AnswerCut}) {
      SCOPED_TRACE(std::string(account ? "a lab account" : "the full account") + ", " + lossname(loss));
      setrows();
      connectcaller(account);
      for (int i = 0; i < 2; ++i) {
        caller->Execute("START TRANSACTION");
        caller->Execute("UPDATE lens SET qty = qty WHERE id = 1");
        caller->Execute("CALL labcw()");
        testsupport::endunit(*caller);
      }
      setrows();
      caller->Execute("SET autocommit = 0");
      caller->Execute("UPDATE lens SET qty = qty + 1 WHERE id = 1");
      lose("CALL labcw()", loss);
      const std::string held = row();
      EXPECT_TRUE(held == "1|a|1" || (loss == Loss::AnswerCut && held == "1|a|2")) << held;
      // The program goes on in the transaction the procedure's write opened.
      bool ran = false;
      try {
        caller->Execute("UPDATE lens SET name = 'y' WHERE id = 1");
        ran = true;
      } catch (const SqlError& e) {
        (void)e;  // refused: what must be
      }
      bool committed = true;
      try {
        caller->Execute("COMMIT");
      } catch (const SqlError& e) {
        committed = false;
      }
      EXPECT_FALSE(ran && committed) << "a transaction was committed without the procedure's write in it: "
                                     << row();
      testsupport::endunit(*caller);
      caller->Execute("SET autocommit = 1");
    }
  }
}

// A procedure seen to commit that the program itself then drops and makes again to write only,
// on the same connection: read again, its CALL lost with its answer cut leaves the unit lost,
// rolled back (it can end nothing now), and the program's next statement of it is refused until
// its ROLLBACK.
TEST_F(AskedEndsTest, AProcedureTheProgramMadeAgainIsNotTakenForItsOldEnd) {
  define("labo", "() COMMIT");
  for (const bool autocommit : {true, false}) {
    SCOPED_TRACE(autocommit ? "autocommit" : "autocommit off");
    setrows();
    connectcaller(nullptr);
    for (int i = 0; i < 2; ++i) {
      begin(autocommit);
      caller->Execute("UPDATE lens SET qty = qty WHERE id = 1");
      caller->Execute("CALL labo()");
      testsupport::endunit(*caller);
    }
    caller->Execute("DROP PROCEDURE labo");
    caller->Execute("CREATE PROCEDURE labo() " + touch);
    begin(autocommit);
    caller->Execute("UPDATE lens SET qty = qty + 1 WHERE id = 1");
    lose("CALL labo()", Loss::AnswerCut);
    EXPECT_EQ(row(), "1|a|1");
    bool ran = false;
    try {
      caller->Execute("UPDATE lens SET name = 'x' WHERE id = 1");
      ran = true;
    } catch (const SqlError& e) {
      // The procedure, read again as made now, can end nothing: the unit went with its session,
      // rolled back.
      EXPECT_EQ(e.Outcome(), SqlOutcome::TransactionGone) << e.what();
    }
    EXPECT_FALSE(ran) << "a statement of the unit ran after its session was lost";
    testsupport::endunit(*caller);
    if (!autocommit) caller->Execute("COMMIT");
    EXPECT_EQ(row(), "1|a|1") << "a part of a unit that did not commit is stored";
    if (!autocommit) caller->Execute("SET autocommit = 1");
    define("labo", "() COMMIT");
  }
}

// A procedure the program's unit calls, as a lab's install script makes it: each body has a way
// out before its COMMIT, or was made again after the program read it. j: the job; complete: 1
// takes the way to the COMMIT, 0 the way out; s: a pause first (a KILL lands while it runs).
struct Body {
  std::string name;
  std::string body;
  // Made again to this by another workstation after the program's first call read it.
  std::string again = {};
  // What the server holds of the job (status|closed|tray) when the unit ran to its end and was
  // committed there (the procedure's COMMIT ran); else only "1|0|" (nothing of the unit).
  std::string committed = "1|0|";
};

class ProcedureEndsTest : public AskedEndsTest {
 protected:
  void SetUp() override {
    AskedEndsTest::SetUp();
    conn.Execute("CREATE TABLE jobs (job INT NOT NULL PRIMARY KEY, status INT, closed INT, "
                 "tray VARCHAR(8)) ENGINE=InnoDB");
    root.Connect(sqltest::asroot(sqltest::serverparams()));
    root.SelectDatabase(dbname);
  }
  void TearDown() override {
    root.Close();
    AskedEndsTest::TearDown();
  }
  void setjobs() {
    conn.Execute("DELETE FROM jobs");
    conn.Execute("INSERT INTO jobs VALUES (1001, 1, 0, '')");
  }
  std::string job() {
    const std::vector<std::string> rows =
        sqltest::rowlines(conn, "SELECT status, closed, tray FROM jobs WHERE job = 1001");
    return rows.size() == 1 ? rows[0] : std::to_string(rows.size()) + " rows";
  }
  // The procedure made with definer as its definer (user@host as CURRENT_USER() gives it).
  void make(const std::string& definer, const std::string& name, const std::string& body) {
    const std::size_t at = definer.rfind('@');
    root.Execute("DROP PROCEDURE IF EXISTS " + name);
    testsupport::runcompound(root, "CREATE DEFINER = " + platform::sql::str(root, definer.substr(0, at)) + "@" +
                                       platform::sql::str(root, definer.substr(at + 1)) + " PROCEDURE " + name +
                                       " (IN j INT, IN complete INT, IN s DOUBLE) " + body);
  }
  // The program's next statements of its unit after the CALL was lost: refused, never run on a
  // session made again; its COMMIT never answered as stored. The refusal says the unit's end is
  // not known (the CALL may have committed it), but where the session was seen gone before the
  // CALL was sent (killed while idle, the line down): then the server rolled the unit back.
  void goon(Loss loss) {
    bool ran = false;
    try {
      caller->Execute("UPDATE jobs SET tray = 'T7' WHERE job = 1001");
      ran = true;
    } catch (const SqlError& e) {
      const bool before = loss == Loss::KilledIdle || loss == Loss::LineDown;
      EXPECT_EQ(e.Outcome(), before ? SqlOutcome::TransactionGone : SqlOutcome::Lost) << e.what();
    }
    EXPECT_FALSE(ran) << "a statement of the unit ran after its session was lost";
    try {
      caller->Execute("COMMIT");
      ADD_FAILURE() << "the unit's COMMIT was answered as stored: " << job();
    } catch (const SqlError& e) {
      (void)e;  // failed with the reason: what must be
    }
    testsupport::endunit(*caller);
  }

  // Each body made by own (the program's account) or by the server's administrator, on the
  // full account and a lab account, lost each way in both ways of working.
  void trial(bool own) {
    const std::vector<Body> bodies = {
        {"closeplain", "BEGIN DO SLEEP(s); UPDATE jobs SET closed = 1 WHERE job = j; COMMIT; END", {}, "5|1|"},
        {"closeguard",
         "p: BEGIN DO SLEEP(s); IF complete = 0 THEN LEAVE p; END IF; UPDATE jobs SET closed = 1 WHERE job = j; "
         "COMMIT; END p"},
        {"closehandler",
         "BEGIN DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN END; DO SLEEP(s); "
         "INSERT INTO jobs VALUES (j + complete, 9, 1, ''); COMMIT; END"},
        {"closeresignal",
         "BEGIN DECLARE EXIT HANDLER FOR SQLEXCEPTION RESIGNAL; DO SLEEP(s); "
         "INSERT INTO jobs VALUES (j + complete, 9, 1, ''); COMMIT; END"},
        {"closeif",
         "BEGIN DO SLEEP(s); IF complete <> 0 THEN UPDATE jobs SET closed = 1 WHERE job = j; COMMIT; END IF; END"},
        {"closenested",
         "p: BEGIN DO SLEEP(s); BEGIN IF complete = 0 THEN LEAVE p; END IF; END; "
         "UPDATE jobs SET closed = 1 WHERE job = j; COMMIT; END p"},
        {"closeagain", "BEGIN DO SLEEP(s); UPDATE jobs SET closed = 1 WHERE job = j; COMMIT; END",
         "BEGIN DO SLEEP(s); UPDATE jobs SET closed = 1 WHERE job = j; END"},
    };
    const Loss losses[] = {Loss::RequestCut, Loss::AnswerCut, Loss::KilledRunning, Loss::KilledIdle,
                           Loss::LineDown};
    const Account lab("labproc" + std::string(own ? "o" : "a") + dbname,
                      std::string(LabRights) + " ON `" + dbname + "`.*");
    for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
      connectcaller(account);
      const std::string definer =
          own ? caller->Query("SELECT CURRENT_USER()").Text(0, 0) : std::string("root@localhost");
      for (const Body& b : bodies) {
        make(definer, b.name, b.body);
        if (own) {
          // The program's account reads the body of its own procedure.
          const platform::SqlResult r = caller->Query(
              "SELECT ROUTINE_DEFINITION FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() "
              "AND ROUTINE_NAME = " + platform::sql::str(*caller, b.name));
          ASSERT_EQ(r.RowCount(), 1);
          ASSERT_FALSE(r.IsNull(0, 0)) << "the account does not read its own procedure's body";
        }
      }
      for (const bool autocommit : {true, false}) {
        for (const Body& b : bodies) {
          for (const Loss loss : losses) {
            SCOPED_TRACE(std::string(account ? "a lab account" : "the full account") +
                         (own ? ", made on its own account" : ", made on another account") +
                         (autocommit ? ", autocommit" : ", autocommit off") + ", " + b.name + ", " +
                         lossname(loss));
            if (!b.again.empty()) make(definer, b.name, b.body);
            setjobs();
            connectcaller(account);
            // Called once before, on the way to its COMMIT: its body is read then.
            begin(autocommit);
            caller->Execute("UPDATE jobs SET status = status WHERE job = 1001");
            try {
              caller->Execute("CALL " + b.name + "(1001, 1, 0)");
            } catch (const SqlError& e) {
              ADD_FAILURE() << e.what();
            }
            testsupport::endunit(*caller);
            if (!b.again.empty()) make(definer, b.name, b.again);
            setjobs();
            begin(autocommit);
            caller->Execute("UPDATE jobs SET status = 5 WHERE job = 1001");
            const std::shared_ptr<platform::SqlTransactionTicket> ticket = caller->Transaction();
            lose("CALL " + b.name + "(1001, 0, " + (loss == Loss::KilledRunning ? "0.4" : "0") + ")", loss);
            EXPECT_TRUE(caller->TransactionLost()) << "the CALL was taken for the unit's end";
            goon(loss);
            // All or nothing: the unit's first change only with the procedure's part, committed by
            // the procedure's own COMMIT.
            const std::string held = job();
            EXPECT_TRUE(held == "1|0|" || held == b.committed) << held;
            if (held == "1|0|") {
              EXPECT_NE(outcome(ticket), "Committed");
            }
            EXPECT_NE(outcome(ticket), "still open");
            // The program's next unit, stored once and whole.
            begin(autocommit);
            caller->Execute("UPDATE jobs SET tray = 'N' WHERE job = 1001");
            caller->Execute("COMMIT");
            EXPECT_EQ(job(), held + "N");
            EXPECT_FALSE(caller->TransactionLost());
            if (!autocommit) caller->Execute("SET autocommit = 1");
            if (::testing::Test::HasFailure()) return;
          }
        }
      }
    }
  }

  SqlConnection root;
};

// A CALL is never taken for the end of the program's unit, whatever its body says: a body that
// leaves before its COMMIT (a guard's LEAVE, an exit handler, RESIGNAL, an end inside IF, a LEAVE
// out of a nested block), one that commits on its only path, and one another workstation made
// again after the program read it, each made on the program's own account (so the program reads
// its body) and on another account (whose body a lab account may not read), lost with its
// request or answer cut, killed while it runs or while idle before it, or the line down before
// it: the unit stays lost, the program's next statement of it is refused and never runs outside
// it, its COMMIT is not answered as stored, nothing of a unit that did not commit is on the
// server, and the next unit is stored whole. On the full account and a lab account, in
// autocommit with START TRANSACTION units and with autocommit off.
TEST_F(ProcedureEndsTest, ACallIsNoEndOfItsUnitWhateverItsProcedureSays) {
  trial(true);
  trial(false);
}

// A statement that ends the unit by its words, whatever path the server takes (SET autocommit = 1
// while it is off, EXECUTE IMMEDIATE of a user variable whose text, read as it goes out, is an
// end), lost in flight (its request or its answer cut): the unit is over, its outcome not known,
// and the program's next unit runs without a ROLLBACK first. Data definition commits the unit
// only as the server runs it (it may be refused first), and its words name no end: lost in
// flight, the unit stays lost, its end not known, until the program ends it or begins the next
// (its START TRANSACTION does that once it was told). A unit that did not commit is not on the
// server. Answered, the same statements, and EXECUTE IMMEDIATE 'COMMIT' or 'ROLLBACK', end the
// unit as the server's answers and their words say. On the full account and a lab account, in
// both ways of working.
TEST_F(AskedEndsTest, AStatementThatEndsTheUnitByItsWordsEndsItWhenLostInFlight) {
  conn.Execute("CREATE TABLE made (n INT)");
  const struct Implicit {
    std::string statement;
    std::string before;      // sent inside the unit first
    bool autocommitoff;      // only with autocommit off
    bool definesonlyfull;    // data definition: the full account only
    const char* answered;    // how it ends the unit when answered
    bool bywords;            // its words (or those of what it runs, as read) ask for the end
  } cases[] = {
      {"ALTER TABLE made ADD COLUMN m INT", "", false, true, "Committed", false},
      {"SET autocommit = 1", "", true, false, "Committed", true},
      {"SET @@autocommit = 1", "", true, false, "Committed", true},
      {"SET SESSION autocommit = ON", "", true, false, "Committed", true},
      {"EXECUTE IMMEDIATE @e", "SET @e = 'COMMIT'", false, false, "Committed", true},
      {"EXECUTE IMMEDIATE @e", "SET @e = 'ROLLBACK'", false, false, "RolledBack", true},
      {"EXECUTE IMMEDIATE @e", "SET @e = 'ALTER TABLE made ADD COLUMN m INT'", false, true, "Committed", false},
      {"EXECUTE IMMEDIATE 'COMMIT'", "", false, false, "Committed", true},
      {"EXECUTE IMMEDIATE 'ROLLBACK'", "", false, false, "RolledBack", true},
  };
  const Account lab("labimp" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
    for (const bool autocommit : {true, false}) {
      for (const Implicit& k : cases) {
        if (k.autocommitoff && autocommit) continue;
        if (k.definesonlyfull && account) continue;
        for (const std::optional<Loss> loss :
             {std::optional<Loss>(), std::optional<Loss>(Loss::RequestCut), std::optional<Loss>(Loss::AnswerCut)}) {
          SCOPED_TRACE(std::string(account ? "a lab account" : "the full account") +
                       (autocommit ? ", autocommit" : ", autocommit off") + ", " + k.statement + " after " +
                       k.before + ", " + (loss ? lossname(*loss) : "answered"));
          conn.Execute("DROP TABLE IF EXISTS made");
          conn.Execute("CREATE TABLE made (n INT)");
          setrows();
          connectcaller(account);
          begin(autocommit);
          caller->Execute("UPDATE lens SET qty = qty + 1 WHERE id = 1");
          if (!k.before.empty()) caller->Execute(k.before);
          const std::shared_ptr<platform::SqlTransactionTicket> ticket = caller->Transaction();
          if (!loss) {
            caller->Execute(k.statement);
            EXPECT_EQ(outcome(ticket), k.answered);
            EXPECT_EQ(row(), std::string("1|a|") + (std::string(k.answered) == "Committed" ? "2" : "1"));
          } else {
            lose(k.statement, *loss);
            EXPECT_EQ(caller->TransactionLost(), !k.bywords)
                << (k.bywords ? "the unit the statement ended stays refused" : "a lost definition was taken for an end");
            if (caller->TransactionLost()) {
              EXPECT_EQ(caller->TransactionLostError().Outcome(), SqlOutcome::Lost);
            }
            const std::string held = row();
            EXPECT_TRUE(held == "1|a|1" || (std::string(k.answered) == "Committed" && held == "1|a|2")) << held;
            EXPECT_EQ(outcome(ticket), "Unknown");
          }
          // The next unit, without a ROLLBACK first (a user variable the lost session held is named
          // once: no transaction is refused).
          const std::string first = row();
          for (int attempt = 0; attempt < 2; ++attempt) {
            try {
              caller->Execute("START TRANSACTION");
              caller->Execute("UPDATE lens SET name = 'next' WHERE id = 1");
              caller->Execute("COMMIT");
              break;
            } catch (const SqlError& e) {
              EXPECT_NE(e.Outcome(), SqlOutcome::TransactionGone) << e.what();
              testsupport::endunit(*caller);
            }
          }
          EXPECT_EQ(row(), "1|next|" + first.substr(first.rfind('|') + 1));
          EXPECT_FALSE(caller->TransactionLost());
          if (!autocommit) caller->Execute("SET autocommit = 1");
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

}  // namespace askedends

