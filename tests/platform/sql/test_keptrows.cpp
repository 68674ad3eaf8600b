// A data set keeps the rows it read until the program reads again, and the server vouches for
// every write of a row that may have changed since:
// - walks: a list (keyed, a join whose key repeats, no key) walked with something happening per
//   row (nothing, a procedure that undoes its own work, an undo of the row by words or by a
//   procedure, a unit per row rolled back) the program's way (Next alone, a find per row, an
//   edit and post per row): each row is walked once, each edit is posted, and the list is never
//   read during the walk but by its own statement after each unit rolled back that wrote a row of
//   it;
// - checked writes: what happened since the read (nothing, an undo by words, a procedure's undo,
//   a failed procedure's savepoint undone later, a ROLLBACK, a handler's rollback inside a
//   procedure, another workstation's committed change, the key drawn again by another
//   workstation) and the change (a new value, the value shown, a delete): stored where the server
//   holds the row as read, otherwise answered not stored naming it; never written into another
//   row; never 0 errors for a change not stored.
// On the full account and on a lab account with only SELECT, INSERT, UPDATE, DELETE and EXECUTE
// (procedures made by another account, whose bodies it cannot read).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sqlconnection.h"
#include "platform/sqldataset.h"
#include "tests/platform/sql/sqltestserver.h"
#include "tests/support/rawsql.h"

namespace keptrows {

using platform::SqlConnection;
using platform::SqlDataSet;
using platform::SqlError;
using sqltest::Account;

constexpr const char* LabRights = "SELECT, INSERT, UPDATE, DELETE, EXECUTE";

class KeptRowsTest : public sqltest::SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    conn.Execute("CREATE TABLE jobs (id INT NOT NULL PRIMARY KEY, account VARCHAR(10), status INT, "
                 "tray VARCHAR(6), stamp TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP "
                 "ON UPDATE CURRENT_TIMESTAMP) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE lenslines (job INT NOT NULL, side CHAR(1) NOT NULL, lens VARCHAR(10), "
                 "PRIMARY KEY (job, side)) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE plain (a INT, b VARCHAR(10)) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE joblog (job INT NOT NULL PRIMARY KEY) ENGINE=InnoDB");
    root_.Connect(sqltest::asroot(sqltest::serverparams()));
    root_.SelectDatabase(dbname);
    // The lab's procedures, made by the administrator.
    testsupport::runcompound(root_, "CREATE PROCEDURE selfundo(IN j INT) BEGIN SAVEPOINT own; "
                                    "UPDATE jobs SET status = status + 100 WHERE id = j; "
                                    "ROLLBACK TO SAVEPOINT own; END");
    testsupport::runcompound(root_, "CREATE PROCEDURE undoline() ROLLBACK TO SAVEPOINT line");
    testsupport::runcompound(root_, "CREATE PROCEDURE beginline(IN j INT) BEGIN SAVEPOINT line; "
                                    "UPDATE jobs SET status = 5 WHERE id = j; "
                                    "INSERT INTO joblog VALUES (j); END");
    testsupport::runcompound(root_, "CREATE PROCEDURE closejob(IN j INT) BEGIN "
                                    "DECLARE EXIT HANDLER FOR SQLEXCEPTION ROLLBACK; "
                                    "INSERT INTO joblog VALUES (j); END");
  }
  void TearDown() override {
    caller.reset();
    root_.Close();
    SqlTest::TearDown();
  }
  void connectcaller(const Account* account) {
    caller = std::make_unique<SqlConnection>();
    platform::SqlConnectParams p = otherparams(account);
    caller->Connect(p);
  }
  void setrows(int jobs) {
    conn.Execute("DELETE FROM jobs");
    conn.Execute("DELETE FROM lenslines");
    conn.Execute("DELETE FROM plain");
    conn.Execute("DELETE FROM joblog");
    for (int i = 1; i <= jobs; ++i) {
      const std::string n = std::to_string(i);
      conn.Execute("INSERT INTO jobs (id, account, status, tray) VALUES (" + n + ", 'A" + n + "', 1, 'T" + n + "')");
      conn.Execute("INSERT INTO lenslines VALUES (" + n + ", 'L', 'LL" + n + "'), (" + n + ", 'R', 'RR" + n + "')");
      conn.Execute("INSERT INTO plain VALUES (" + n + ", 'B" + n + "')");
    }
  }
  std::vector<std::string> server(const std::string& query = "SELECT id, account, status, tray FROM jobs ORDER BY id") {
    return sqltest::rowlines(conn, query);
  }

  std::unique_ptr<SqlConnection> caller;
  SqlConnection root_;
};

// ---- Walks ----

struct List {
  const char* name;
  const char* sql;
  const char* keys;      // the fields a find names a row by
  const char* editfield;  // the field an edit per row sets
};

const List Lists[] = {
    {"a keyed list", "SELECT id, account, status FROM jobs ORDER BY id", "id", "status"},
    {"a join whose key repeats",
     "SELECT j.id, j.status, l.side, l.lens FROM jobs j JOIN lenslines l ON l.job = j.id ORDER BY j.id, l.side",
     "id;side", "status"},
    {"a list without a key", "SELECT a, b FROM plain ORDER BY a", "a", "b"},
};

enum class Event { Nothing, SelfUndo, UndoByWords, UndoByProcedure, UnitRolledBack };
const struct {
  const char* name;
  Event event;
} Events[] = {{"nothing", Event::Nothing},
              {"a procedure that undoes its own work", Event::SelfUndo},
              {"an undo of the row by words", Event::UndoByWords},
              {"an undo of the row by a procedure", Event::UndoByProcedure},
              {"a unit per row rolled back", Event::UnitRolledBack}};

enum class Way { NextAlone, FindPerRow, EditPerRow };
const struct {
  const char* name;
  Way way;
} Ways[] = {{"Next alone", Way::NextAlone}, {"a find per row", Way::FindPerRow}, {"an edit and post per row", Way::EditPerRow}};

// The current row as a line of its values.
std::string line(SqlDataSet& ds) {
  std::string out;
  for (int f = 0; f < ds.FieldCount(); ++f) out += (f ? "|" : "") + ds.AsText(f);
  return out;
}

TEST_F(KeptRowsTest, EachRowIsWalkedOnceWhateverHappensToTheUnit) {
  const Account lab("labwalk" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  constexpr int Jobs = 4;
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
    connectcaller(account);
    int listreads = 0;
    std::string listsql;
    caller->SetTracer([&](const std::string& text) {
      if (!listsql.empty() && text == listsql) ++listreads;
    });
    for (const List& list : Lists) {
      for (const auto& e : Events) {
        for (const auto& w : Ways) {
          SCOPED_TRACE(std::string(account ? "lab account, " : "full account, ") + list.name + ", " + e.name +
                       ", " + w.name);
          setrows(Jobs);
          const bool unitperrow = e.event == Event::UnitRolledBack;
          if (!unitperrow) caller->Execute("START TRANSACTION");
          SqlDataSet ds(caller.get());
          ds.Open(list.sql);
          // The rows as read: what the walk must visit, each once, in this order.
          std::vector<std::string> read;
          for (ds.First(); !ds.Eof(); ds.Next()) read.push_back(line(ds));
          listsql = list.sql;
          listreads = 0;
          std::vector<std::string> walked;
          const int editfield = ds.FieldIndex(list.editfield);
          const std::vector<std::string> keys = [&] {
            std::vector<std::string> k;
            std::string all = list.keys;
            for (std::size_t at = 0; at != std::string::npos;) {
              const std::size_t semi = all.find(';', at);
              k.push_back(all.substr(at, semi == std::string::npos ? std::string::npos : semi - at));
              at = semi == std::string::npos ? semi : semi + 1;
            }
            return k;
          }();
          for (ds.First(); !ds.Eof() && walked.size() <= read.size(); ds.Next()) {
            walked.push_back(line(ds));
            const std::string id = ds.AsText(0);
            if (unitperrow) caller->Execute("START TRANSACTION");
            if (e.event == Event::UndoByWords || e.event == Event::UndoByProcedure) caller->Execute("SAVEPOINT line");
            if (w.way == Way::FindPerRow) {
              std::vector<std::string> values;
              for (const std::string& k : keys) values.push_back(ds.AsText(k));
              ASSERT_TRUE(ds.Locate(list.keys, values, false, false));
              EXPECT_EQ(line(ds), walked.back()) << "the find took another row";
            }
            if (w.way == Way::EditPerRow) {
              ds.Edit();
              ds.SetText(editfield, ds.AsText(editfield) + "7");
              EXPECT_NO_THROW(ds.Post()) << "the edit was refused";
              std::vector<std::string> refused;
              ds.OnUpdateError = [&](SqlDataSet&, const platform::SqlUpdateError& u) { refused.push_back(u.Message); };
              ds.OnReconcileError = [](SqlDataSet&, platform::SqlUpdateError&) {
                return platform::SqlReconcileAction::Cancel;
              };
              (void)ds.ApplyUpdates(-1);
              // A line of a job another line of it changed is refused by name, never stored over it.
              for (const std::string& r : refused)
                EXPECT_NE(r.find("changed since it was read"), std::string::npos) << r;
              EXPECT_EQ(ds.ChangeCount(), 0);
            }
            switch (e.event) {
              case Event::Nothing:
                break;
              case Event::SelfUndo:
                caller->Execute("CALL selfundo(" + id + ")");
                break;
              case Event::UndoByWords:
                caller->Execute("ROLLBACK TO SAVEPOINT line");
                break;
              case Event::UndoByProcedure:
                caller->Execute("CALL undoline()");
                break;
              case Event::UnitRolledBack:
                caller->Execute("CALL selfundo(" + id + ")");
                caller->Execute("ROLLBACK");
                break;
            }
          }
          EXPECT_EQ(walked, read) << "a row walked twice, or one skipped";
          // The list is read again by its own statement after each unit rolled back, or each undo
          // the words named, that took a row it wrote, never else during the walk.
          const bool readagain = (unitperrow || e.event == Event::UndoByWords) && w.way == Way::EditPerRow;
          EXPECT_EQ(listreads, readagain ? static_cast<int>(read.size()) : 0) << "the list was read during the walk";
          listsql.clear();
          if (caller->InTransaction()) caller->Execute("ROLLBACK");
          if (HasFailure()) return;
        }
      }
    }
  }
}

// ---- Checked writes ----

enum class Change { NewValue, ValueShown, Delete };
const struct {
  const char* name;
  Change change;
} Changes[] = {{"a new value", Change::NewValue}, {"the value shown", Change::ValueShown}, {"a delete", Change::Delete}};

struct Since {
  const char* name;
  // What happens between the read (inside the unit, after the unit wrote row 1's tray) and the
  // change of row 1; the unit is open after it.
  std::function<void(SqlConnection& c, SqlConnection& other)> run;
  bool stored;  // the server still holds row 1 as the data set read it
  // What row 1 is on the server after a change that is not stored.
  const char* row1;
  // What happens in the unit before the read, if anything.
  std::function<void(SqlConnection& c)> beforeread = nullptr;
};

TEST_F(KeptRowsTest, ARowThatMayHaveChangedIsWrittenOnlyWhereTheServerHoldsItAsRead) {
  const Account lab("labcheck" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  const std::vector<Since> sinces = {
      {"nothing", [](SqlConnection&, SqlConnection&) {}, true, nullptr},
      {"an undo by words of another row's change",
       [](SqlConnection& c, SqlConnection&) {
         c.Execute("SAVEPOINT line");
         c.Execute("UPDATE jobs SET status = 9 WHERE id = 2");
         c.Execute("ROLLBACK TO SAVEPOINT line");
       },
       true, nullptr},
      {"a procedure that undoes its own work",
       [](SqlConnection& c, SqlConnection&) { c.Execute("CALL selfundo(1)"); }, true, nullptr},
      {"an undo by words of the row's change",
       [](SqlConnection& c, SqlConnection&) { c.Execute("ROLLBACK TO SAVEPOINT fromread"); }, false, "1|A1|1|T1"},
      {"a procedure's undo of the row's change",
       [](SqlConnection& c, SqlConnection&) {
         c.Execute("SAVEPOINT line");
         c.Execute("UPDATE jobs SET tray = 'T8' WHERE id = 1");
         c.Execute("CALL undoline()");
       },
       true, nullptr},
      {"a ROLLBACK",
       [](SqlConnection& c, SqlConnection&) {
         c.Execute("ROLLBACK");
         c.Execute("START TRANSACTION");
       },
       false, "1|A1|1|T1"},
      {"a handler's rollback inside a procedure",
       [](SqlConnection& c, SqlConnection&) {
         c.Execute("INSERT INTO joblog VALUES (1)");
         c.Execute("CALL closejob(1)");
         // The handler rolled the unit back: a unit the server undid, and the program's ROLLBACK
         // agrees, answered ok.
         EXPECT_TRUE(c.TransactionUndone());
         EXPECT_NO_THROW(c.Execute("ROLLBACK"));
         if (!c.InTransaction()) c.Execute("START TRANSACTION");
       },
       false, "1|A1|1|T1"},
      {"a failed procedure's savepoint, undone after the read",
       [](SqlConnection& c, SqlConnection&) { c.Execute("CALL undoline()"); }, false, "1|A1|1|T5",
       [](SqlConnection& c) {
         c.Execute("INSERT INTO joblog VALUES (1)");
         EXPECT_THROW(c.Execute("CALL beginline(1)"), SqlError);
       }},
      {"another workstation's change of the same column, after a ROLLBACK",
       [](SqlConnection& c, SqlConnection& other) {
         c.Execute("ROLLBACK");
         other.Execute("UPDATE jobs SET status = 2 WHERE id = 1");
         c.Execute("START TRANSACTION");
       },
       false, "1|A1|2|T1"},
      {"another workstation's change of another column, after a ROLLBACK",
       [](SqlConnection& c, SqlConnection& other) {
         c.Execute("ROLLBACK");
         other.Execute("UPDATE jobs SET account = 'X1', tray = 'T0' WHERE id = 1");
         c.Execute("START TRANSACTION");
       },
       false, "1|X1|1|T0"},
  };
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
    connectcaller(account);
    SqlConnection other;
    other.Connect(otherparams());
    for (const Since& since : sinces) {
      for (const auto& ch : Changes) {
        SCOPED_TRACE(std::string(account ? "lab account, " : "full account, ") + since.name + ", " + ch.name);
        setrows(2);
        caller->Execute("START TRANSACTION");
        caller->Execute("SAVEPOINT fromread");
        caller->Execute("UPDATE jobs SET tray = 'T5' WHERE id = 1");
        if (since.beforeread) since.beforeread(*caller);
        SqlDataSet ds(caller.get());
        ds.Open("SELECT id, account, status, tray, stamp FROM jobs ORDER BY id");
        // The server's own stamp of each change is no value the row is named by.
        ASSERT_TRUE(ds.Field(ds.FieldIndex("stamp")).OnUpdateNow);
        since.run(*caller, other);
        ASSERT_TRUE(ds.Locate("id", {"1"}, false, false));
        EXPECT_EQ(ds.AsText("tray"), "T5") << "the rows were read again";
        std::vector<std::string> refused;
        ds.OnUpdateError = [&](SqlDataSet&, const platform::SqlUpdateError& u) { refused.push_back(u.Message); };
        ds.OnReconcileError = [](SqlDataSet&, platform::SqlUpdateError&) { return platform::SqlReconcileAction::Skip; };
        std::string want;  // row 1 as the change leaves it
        if (ch.change == Change::Delete) {
          ds.Delete();
        } else {
          ds.Edit();
          ds.SetText("status", ch.change == Change::NewValue ? "3" : ds.AsText("status"));
          ds.Post();
          want = std::string("1|A1|") + (ch.change == Change::NewValue ? "3" : ds.AsText("status")) + "|T5";
        }
        const int errors = ds.ApplyUpdates(-1);
        caller->Execute("COMMIT");
        const std::vector<std::string> now = server();
        EXPECT_EQ(now.back(), "2|A2|1|T2") << "written into another row";
        if (since.stored) {
          EXPECT_EQ(errors, 0);
          EXPECT_EQ(ds.ChangeCount(), 0);
          EXPECT_EQ(now.size(), ch.change == Change::Delete ? 1u : 2u);
          if (ch.change != Change::Delete) {
            EXPECT_EQ(now.front(), want);
          }
        } else {
          EXPECT_EQ(errors, 1) << "a change not stored answered stored";
          EXPECT_EQ(refused, std::vector<std::string>{"The row of table jobs with id '1' changed since it was read; it is not stored"});
          EXPECT_EQ(now.front(), since.row1);
          // The change stays held until it is written or cancelled.
          EXPECT_EQ(ds.ChangeCount(), 1);
          ds.CancelUpdates();
        }
        if (HasFailure()) return;
      }
    }
  }
}

// A key drawn again by another workstation after the unit that entered it was rolled back: the
// change or deletion of the row entered there never reaches the other workstation's row (a unit
// rolled back whole took the row out of the list; one undone in part is read again at the data
// set's first use after its end, so the list shows the other workstation's row as the server
// holds it, never the row entered).
TEST_F(KeptRowsTest, ARowEnteredInAUnitThatWentNeverReachesAnotherWorkstationsRowOfItsKey) {
  const Account lab("labkey" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
    connectcaller(account);
    for (const auto& ch : Changes) {
      for (const char* end : {"ROLLBACK", "undo then COMMIT"}) {
        SCOPED_TRACE(std::string(account ? "lab account, " : "full account, ") + end + ", " + ch.name);
        setrows(1);
        SqlDataSet ds(caller.get());
        ds.Open("SELECT id, account, status, tray FROM jobs ORDER BY id");
        caller->Execute("START TRANSACTION");
        caller->Execute("SAVEPOINT entry");
        ds.Append();
        ds.SetText("id", "7");
        ds.SetText("account", "MINE");
        ds.SetText("status", "1");
        ds.Post();
        ASSERT_EQ(ds.ApplyUpdates(-1), 0);
        if (std::string(end) == "ROLLBACK") {
          caller->Execute("ROLLBACK");
        } else {
          caller->Execute("ROLLBACK TO SAVEPOINT entry");
          caller->Execute("COMMIT");
        }
        conn.Execute("INSERT INTO jobs (id, account, status, tray) VALUES (7, 'THEIRS', 1, 'T7')");
        if (std::string(end) == "ROLLBACK") {
          EXPECT_FALSE(ds.Locate("id", {"7"}, false, false)) << "the row of a unit rolled back is still held";
          EXPECT_EQ(ds.RecordCount(), 1);
          continue;
        }
        ASSERT_TRUE(ds.Locate("id", {"7"}, false, false));
        EXPECT_EQ(ds.AsText("account"), "THEIRS") << "the row entered is still held";
        EXPECT_EQ(ds.AsText("tray"), "T7");
        EXPECT_EQ(ds.RecordCount(), 2);
        EXPECT_EQ(server(), (std::vector<std::string>{"1|A1|1|T1", "7|THEIRS|1|T7"}));
        if (HasFailure()) return;
      }
    }
  }
}

// A row entered under a savepoint that was then undone is still shown, but its key is the
// server's to judge: entered again after the unit committed, it is stored, not refused as a
// duplicate of the row the undo took.
TEST_F(KeptRowsTest, AKeyAnUndoTookIsTheServersToJudge) {
  connectcaller(nullptr);
  setrows(1);
  SqlDataSet ds(caller.get());
  ds.Open("SELECT id, account, status, tray FROM jobs ORDER BY id");
  caller->Execute("START TRANSACTION");
  caller->Execute("SAVEPOINT entry");
  auto enter = [&](const char* account) {
    ds.Append();
    ds.SetText("id", "7");
    ds.SetText("account", account);
    ds.SetText("status", "1");
    ds.Post();
    return ds.ApplyUpdates(-1);
  };
  ASSERT_EQ(enter("FIRST"), 0);
  caller->Execute("ROLLBACK TO SAVEPOINT entry");
  caller->Execute("COMMIT");
  EXPECT_NO_THROW(EXPECT_EQ(enter("AGAIN"), 0)) << "refused as a duplicate of a row the undo took";
  EXPECT_EQ(server(), (std::vector<std::string>{"1|A1|1|T1", "7|AGAIN|1|~"}));
}

// Another workstation's committed change of another column of a row read outside any unit: the
// row is the server's to vouch for, so the change goes by key and writes only what the program
// changed; both changes stand.
TEST_F(KeptRowsTest, AChangeOfARowNothingDisturbedWritesOnlyWhatTheProgramChanged) {
  connectcaller(nullptr);
  setrows(1);
  SqlDataSet ds(caller.get());
  ds.Open("SELECT id, account, status, tray FROM jobs ORDER BY id");
  conn.Execute("UPDATE jobs SET tray = NULL WHERE id = 1");
  EXPECT_FALSE(ds.MayHaveChanged());
  ds.Edit();
  ds.SetText("status", "30");
  ds.Post();
  EXPECT_EQ(ds.ApplyUpdates(-1), 0);
  EXPECT_EQ(server(), std::vector<std::string>{"1|A1|30|~"});
}

}  // namespace keptrows
