// The data module works on the program's session and never takes it from under the program:
// - After an order read failed (a selection the server refuses, or the server away a moment),
//   the module's next reads work on the same session: a unit of the program's around them (its
//   own write, the reads, a job number drawn, its COMMIT) is stored once, or its COMMIT fails
//   with the reason; it never answers ok with nothing stored, and a job number drawn in it is
//   not drawn again after it. Dropping the module's connection leaves the program's lent one
//   open, with its unit.
// - A script that chooses another database and sets sql_mode, through each script runner,
//   ends with them: the next order goes into the lab database under the lab's counter, the
//   session's database and sql_mode are what they were; also when the idle session is ended
//   after the script and made again, and when the session is lost at a statement of the script
//   after its USE and SET ran (the script stops; the session made again is the program's, not
//   the script's).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "db/mysqljartable.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrorder.h"
#include "platform/sqlhelpers.h"
#include "tests/jobs/orderstoretest.h"

namespace sessionowner {
namespace {

using platform::SqlError;

std::string num(long long n) { return std::to_string(n); }

class SessionOwner : public orderstoretest::OrderStoreFaults {
 protected:
  void SetUp() override {
    OrderStoreFaults::SetUp();
    conn.Execute("CREATE TABLE stockmove (id INT PRIMARY KEY, item VARCHAR(10), qty INT) "
                 "ENGINE=InnoDB");
    conn.Execute("CREATE TABLE notes (id INT AUTO_INCREMENT PRIMARY KEY, v VARCHAR(40)) "
                 "ENGINE=InnoDB");
  }
  // The server away: the relay ends every connection and takes none until Up; waits until the
  // relay has closed its clients' ends.
  void takedown() {
    proxy->Down();
    for (int i = 0; i < 400 && proxy->Open() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::string said(int from) {
    std::string out;
    for (int i = from; i < dm->sqlerrorlist.Count(); ++i) out += dm->sqlerrorlist[i] + "\n";
    return out;
  }
};

// An order read that fails, and the program's unit around the module's next reads.
TEST_F(SessionOwner, AReadAfterAFailedReadLeavesTheProgramsUnitWhole) {
  enum failing { badcolumn, serveraway };
  enum reading { readjob, readcurrent };
  struct Case {
    const char* name;
    failing fail;
    bool inside;  // the failing read comes inside the program's unit
    reading read;
    bool commits;  // the program's COMMIT stores the unit (else it fails with the reason)
  };
  const std::vector<Case> cases = {
      {"a refused selection before the unit, Readjob", badcolumn, false, readjob, true},
      {"a refused selection before the unit, ReadCurrentOrders", badcolumn, false, readcurrent, true},
      {"a refused selection inside the unit, Readjob", badcolumn, true, readjob, true},
      {"a refused selection inside the unit, ReadCurrentOrders", badcolumn, true, readcurrent, true},
      {"the server away before the unit, Readjob", serveraway, false, readjob, true},
      {"the server away before the unit, ReadCurrentOrders", serveraway, false, readcurrent, true},
      // The unit's session went with the server: its COMMIT cannot store it.
      {"the server away inside the unit, Readjob", serveraway, true, readjob, false},
  };
  tmysqljartable& t = opentable("stockmove");
  const std::string id = upperfixedid("A1", "open");
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ++n;
    conn.Execute("DELETE FROM orders");
    addrow(1, "A1", "open", 5, "2412201000");
    setcounter("1000");
    // A read that works renews the module's budget of reconnections.
    dm->ReadCurrentOrders();
    ASSERT_TRUE(dm->cdsVantorra.Active()) << dm->sqlerrorlist.Text();

    auto failread = [&] {
      if (k.fail == serveraway) takedown();
      dm->RunSQLRequest(k.fail == badcolumn ? "SELECT nosuch FROM orders" : "SELECT * FROM orders");
      EXPECT_FALSE(dm->RunSQLSuccess);
      if (k.fail == serveraway) proxy->Up();
    };
    if (!k.inside) failread();
    c().Execute("START TRANSACTION");
    EXPECT_TRUE(t.ExecSQL("INSERT INTO stockmove VALUES (" + num(n) + ", 'LENS', -1)", false))
        << globaljarerror->errormess;
    if (k.inside) failread();
    bool read = false;
    if (k.read == readjob) {
      read = dm->Readjob(id, "unit");
      read = read && dm->cdsVantorra.RecordCount() == 1;
    } else {
      dm->ReadCurrentOrders();
      read = dm->cdsVantorra.Active() && dm->cdsVantorra.RecordCount() == 1;
    }
    const jobnumber drawn = dm->findnextautonum("ACC", "UNIT", false);
    const bool wasdrawn = dm->Autonumdrawn;
    std::string commitfailure;
    try {
      c().Execute("COMMIT");
    } catch (const SqlError& e) {
      commitfailure = e.what();
    }
    const int stored = count("stockmove", "id = " + num(n));
    // Never ok with nothing stored.
    EXPECT_EQ(stored, commitfailure.empty() ? 1 : 0) << commitfailure;
    if (k.commits) {
      EXPECT_EQ(commitfailure, "");
      EXPECT_TRUE(read) << dm->sqlerrorlist.Text();
      EXPECT_TRUE(wasdrawn);
      EXPECT_EQ(drawn, 1001);
      // The number drawn in the unit is stored with it: the next draw gives the next one.
      EXPECT_EQ(dm->findnextautonum("ACC", "AFTER", false), 1002);
    } else {
      EXPECT_NE(commitfailure.find("lost"), std::string::npos) << commitfailure;
      // The lab works on after the program ended its unit.
      EXPECT_TRUE(dm->Readjob(id, "after"));
      const jobnumber next = dm->findnextautonum("ACC", "AFTER", false);
      EXPECT_TRUE(dm->Autonumdrawn);
      EXPECT_EQ(next, 1001);
    }
    EXPECT_TRUE(c().Connected());
    EXPECT_FALSE(c().InTransaction());
  }
}

// The program lent its database to the module: dropping the module's connection leaves the
// program's connection open, with the unit open on it.
TEST_F(SessionOwner, DroppingTheModulesConnectionLeavesTheProgramsOpen) {
  tmysqljartable& t = opentable("stockmove");
  c().Execute("START TRANSACTION");
  EXPECT_TRUE(t.ExecSQL("INSERT INTO stockmove VALUES (1, 'LENS', -1)", false));
  const unsigned long session = c().ThreadId();
  EXPECT_FALSE(dm->DropConnection());
  EXPECT_TRUE(c().Connected());
  EXPECT_EQ(c().ThreadId(), session);
  EXPECT_TRUE(c().InTransaction());
  c().Execute("COMMIT");
  EXPECT_EQ(count("stockmove"), 1);
}

// A second database of the lab's ("archive"), with the lab tables of its own: its counter at 1.
class SessionOwnerScripts : public SessionOwner {
 protected:
  void SetUp() override {
    SessionOwner::SetUp();
    archive = dbname + "_archive";
    conn.Execute("CREATE DATABASE " + platform::sql::ident(archive));
    archiveconn.Connect(sqltest::serverparams());
    archiveconn.SelectDatabase(archive);
    sqltest::runscript(archiveconn, sqltest::labtablesfile());
    archiveconn.Execute("CREATE TABLE daylog (id INT AUTO_INCREMENT PRIMARY KEY, v VARCHAR(40))");
  }
  void TearDown() override {
    SessionOwner::TearDown();
    if (archive.empty() || !archiveconn.Connected()) return;
    try {
      archiveconn.Execute("DROP DATABASE IF EXISTS " + platform::sql::ident(archive));
    } catch (const std::exception& e) {
      ADD_FAILURE() << "dropping " << archive << ": " << e.what();
    }
  }
  std::string inarchive(const std::string& query) { return dbtest::onevalue(archiveconn, query); }

  struct Runner {
    const char* name;
    // Runs the script's statements; false when the runner reports a failure.
    std::function<bool(const std::vector<std::string>&)> run;
    // How the runner's INSERT begins as the server gets it.
    const char* insert;
  };
  // Each script runner: the data module's ExecSQLRequest (with and without the list opened
  // again), and the table's file runners. What the module reported of its last script goes to
  // reported.
  std::vector<Runner> everyrunner(tmysqljartable& t) {
    auto joined = [](const std::vector<std::string>& lines, const char* between) {
      std::string out;
      for (const std::string& l : lines) out += l + between;
      return out;
    };
    auto module = [this, joined](bool restore) {
      return [this, joined, restore](const std::vector<std::string>& lines) {
        const int from = dm->sqlerrorlist.Count();
        dm->ExecSQLRequest(joined(lines, " "), restore);
        reported = said(from);
        return reported.find("Error") == std::string::npos;
      };
    };
    return {
        {"ExecSQLRequest", module(false), "INSERT INTO "},
        {"ExecSQLRequest, the list opened again", module(true), "INSERT INTO "},
        // The file runners send each statement as the lines they read, each after a blank.
        {"runsqlfromfile",
         [this, &t, joined](const std::vector<std::string>& lines) {
           const std::string file =
               layer->temp.write("script" + num(++files) + ".sql", joined(lines, "\n"));
           return t.runsqlfromfile(file, false);
         },
         " INSERT INTO "},
        {"runscratchscript",
         [&t](const std::vector<std::string>& lines) {
           StringList script;
           for (const std::string& l : lines) script.Add(l);
           return t.runscratchscript(script, "__tmpsessionowner");
         },
         " INSERT INTO "},
    };
  }

  std::string archive;
  platform::SqlConnection archiveconn;
  std::string reported;  // what the module reported of its last script
  int files = 0;
};

TEST_F(SessionOwnerScripts, WhatAScriptChoosesEndsWithItForEveryRunner) {
  tmysqljartable& t = opentable("notes");
  const std::vector<Runner> runners = everyrunner(t);
  enum after { atonce, idleend, lostinscript };
  const std::string mode = dbtest::onevalue(c(), "SELECT @@sql_mode");
  o().flushcount = 0;
  int n = 0;
  for (const Runner& r : runners) {
    for (const after how : {atonce, idleend, lostinscript}) {
      SCOPED_TRACE(std::string(r.name) + (how == idleend        ? ", then the idle session ended"
                                          : how == lostinscript ? ", the session lost at its INSERT"
                                                                : ""));
      ++n;
      conn.Execute("DELETE FROM orders");
      setcounter("1000");
      archiveconn.Execute("DELETE FROM orders");
      archiveconn.Execute("REPLACE INTO settings (IDField, Setting) VALUES ('NextNum', '1')");
      o().runsql("select * from orders");
      const std::string tag = "day" + num(n);
      const std::string into = "INSERT INTO " + platform::sql::ident(archive) + ".daylog";
      const std::vector<std::string> script = {
          "USE " + platform::sql::ident(archive) + ";",
          "SET sql_mode = 'NO_AUTO_VALUE_ON_ZERO';",
          into + " (v) VALUES ('" + tag + "');",
      };
      const unsigned long session = c().ThreadId();
      // Cut instead of passed on: the script stops there, after its USE and SET ran.
      if (how == lostinscript)
        proxy->Arm(sqltest::CutProxy::Cut::BeforeCommit,
                   std::string(r.insert) + platform::sql::ident(archive));
      globaljarerror->clearerror();
      reported.clear();
      EXPECT_EQ(r.run(script), how != lostinscript) << globaljarerror->errormess << reported;
      EXPECT_EQ(inarchive("SELECT COUNT(*) FROM daylog WHERE v = '" + tag + "'"),
                how == lostinscript ? "0" : "1");
      if (how == lostinscript) {
        EXPECT_TRUE(proxy->Cutdone());
      }
      if (how == idleend) killsession();

      // The program's next order: in the lab database, under the lab's counter.
      neworder("ACC", "S" + num(n));
      o().addrecord();
      EXPECT_TRUE(o().pp) << o().perrmess;
      EXPECT_EQ(one("SELECT IFNULL(MAX(AutoJobnum), 0) FROM orders WHERE Reference = 'S" + num(n) + "'"),
                "1001");
      EXPECT_EQ(counter(), "1001");
      EXPECT_EQ(inarchive("SELECT COUNT(*) FROM orders"), "0");
      EXPECT_EQ(inarchive("SELECT Setting FROM settings WHERE IDField = 'NextNum'"), "1");
      EXPECT_EQ(c().ThreadId() != session, how != atonce);
      // The session as it was before the script.
      EXPECT_EQ(dbtest::onevalue(c(), "SELECT DATABASE()"), dbname);
      EXPECT_EQ(dbtest::onevalue(c(), "SELECT @@sql_mode"), mode);
      try {
        c().Execute("INSERT INTO notes (id, v) VALUES (0, 'after" + num(n) + "')");
        EXPECT_NE(one("SELECT id FROM notes WHERE v = 'after" + num(n) + "'"), "0");
      } catch (const SqlError& e) {
        ADD_FAILURE() << "the program's next write failed: " << e.what();
      }
      // The next case starts from the lab's session whatever this one left (a session made
      // again drops the statements kept on the one before).
      if (HasFailure()) {
        c().SelectDatabase(dbname);
        c().Execute("SET sql_mode = " + platform::sql::str(c(), mode));
        c().Reconnect();
        conn.Execute("DELETE FROM notes WHERE id = 0");
      }
    }
  }
}

// A script that reads the id of the row it inserted with @@IDENTITY runs whole through every
// runner and is answered so: each run stores its two rows once.
TEST_F(SessionOwnerScripts, AScriptThatReadsTheLastIdIsAnsweredAsItRan) {
  tmysqljartable& t = opentable("notes");
  int n = 0;
  for (const Runner& r : everyrunner(t)) {
    SCOPED_TRACE(r.name);
    const std::string tag = "id" + num(++n);
    const std::vector<std::string> script = {
        "INSERT INTO notes (v) VALUES ('" + tag + "');",
        "SET @newid = @@IDENTITY;",
        "INSERT INTO notes (v) VALUES (CONCAT('" + tag + "-after-', @newid));",
    };
    globaljarerror->clearerror();
    reported.clear();
    EXPECT_TRUE(r.run(script)) << globaljarerror->errormess << reported;
    EXPECT_EQ(one("SELECT COUNT(*) FROM notes WHERE v LIKE '" + tag + "%'"), "2");
    EXPECT_EQ(one("SELECT COUNT(*) FROM notes WHERE v = CONCAT('" + tag + "-after-', "
                  "(SELECT id FROM notes WHERE v = '" + tag + "'))"),
              "1");
  }
}

// The clock and the next insert's id a script sets end with the script through every runner,
// also where the program had set its own on the session before (and let it go again).
TEST_F(SessionOwnerScripts, AScriptsClockAndNextIdEndWithIt) {
  tmysqljartable& t = opentable("notes");
  c().Execute("SET timestamp = UNIX_TIMESTAMP('2026-01-01 08:00:00')");
  c().Execute("SET timestamp = DEFAULT");
  c().Execute("SET insert_id = 800000");
  c().Execute("INSERT INTO notes (v) VALUES ('program')");
  int n = 0;
  for (const Runner& r : everyrunner(t)) {
    SCOPED_TRACE(r.name);
    const std::string tag = "clock" + num(++n);
    const std::vector<std::string> script = {
        "SET timestamp = 1700000000;",
        "INSERT INTO notes (v) VALUES ('" + tag + "');",
        "SET insert_id = 900000;",
    };
    globaljarerror->clearerror();
    reported.clear();
    EXPECT_TRUE(r.run(script)) << globaljarerror->errormess << reported;
    EXPECT_EQ(dbtest::onevalue(c(), "SELECT NOW() > '2026-01-01'"), "1");
    c().Execute("INSERT INTO notes (v) VALUES ('" + tag + "-after')");
    EXPECT_NE(c().LastInsertId(), 900000u);
    conn.Execute("DELETE FROM notes WHERE id = 900000");
  }
}

// The program's unit is lost with its session (the server ended the idle session), a read meets
// the loss first or none does, and then a script runs through any runner: the script answers
// false, the program's next write is refused, and its COMMIT fails; nothing of the unit is stored.
// The unit's end stays the program's whatever ran between.
TEST_F(SessionOwnerScripts, AScriptInsideALostUnitLeavesTheUnitLostUntilTheProgramEndsIt) {
  tmysqljartable& t = opentable("stockmove");
  enum reading { none, plainselect, currentorders };
  int n = 0;
  o().flushcount = 0;
  for (const Runner& r : everyrunner(t)) {
    for (const reading read : {none, plainselect, currentorders}) {
      SCOPED_TRACE(std::string(r.name) + (read == none          ? ", no read before it"
                                          : read == plainselect ? ", a SELECT 1 before it"
                                                                : ", the order list read before it"));
      ++n;
      conn.Execute("DELETE FROM orders");
      setcounter("1000");
      o().runsql("select * from orders");
      c().Execute("START TRANSACTION");
      neworder("ACC", "L" + num(n));
      o().addrecord();
      EXPECT_TRUE(o().pp) << o().perrmess;
      killsession();
      if (read == plainselect) {
        EXPECT_THROW((void)c().Query("SELECT 1"), SqlError);
      }
      if (read == currentorders) dm->ReadCurrentOrders();
      globaljarerror->clearerror();
      reported.clear();
      EXPECT_FALSE(r.run({"INSERT INTO notes (v) VALUES ('script" + num(n) + "');"}));
      // The unit is still the program's, and still lost.
      EXPECT_TRUE(c().TransactionLost());
      EXPECT_FALSE(t.ExecSQL("INSERT INTO stockmove VALUES (" + num(n) + ", 'LENS', -1)", false));
      std::string commitfailure;
      try {
        c().Execute("COMMIT");
      } catch (const SqlError& e) {
        commitfailure = e.what();
      }
      EXPECT_NE(commitfailure.find("lost"), std::string::npos) << commitfailure;
      EXPECT_EQ(count("stockmove", "id = " + num(n)), 0);
      EXPECT_EQ(one("SELECT COUNT(*) FROM orders WHERE Reference = 'L" + num(n) + "'"), "0");
      EXPECT_EQ(one("SELECT COUNT(*) FROM notes WHERE v = 'script" + num(n) + "'"), "0");
      // The lab works on after the program ended its unit.
      EXPECT_TRUE(t.ExecSQL("INSERT INTO stockmove VALUES (" + num(n + 100) + ", 'LENS', -1)", false))
          << globaljarerror->errormess;
      EXPECT_EQ(count("stockmove", "id = " + num(n + 100)), 1);
    }
  }
}

}  // namespace
}  // namespace sessionowner
