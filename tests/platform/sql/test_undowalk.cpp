// What a data set holds inside the program's unit, as the server undoes (or does not undo) what
// its rows show: an undo to a savepoint (by words, through a procedure of the program's own
// account or of another's, EXECUTE IMMEDIATE, a prepared undo) followed at once by the unit's
// COMMIT, by a read, or by the same change made again; a statement that undid nothing (a
// procedure that holds no undo, EXECUTE IMMEDIATE or SET STATEMENT ... FOR of a write) between
// the reads of a walk and between an edit and its post, with a savepoint standing or none; a
// walk across a real undo or a procedure's COMMIT, over a list filtered and ordered by the
// column the procedure changes; and a change the data set holds across every end of the unit.
// On the full account (whose procedures' bodies it reads) and on a lab account with only SELECT,
// INSERT, UPDATE, DELETE and EXECUTE (which reads no body), in autocommit with START
// TRANSACTION units and with autocommit off.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlconnection.h"
#include "platform/sqldataset.h"
#include "platform/sqlhelpers.h"
#include "tests/platform/sql/cutproxy.h"
#include "tests/platform/sql/sqltestserver.h"
#include "tests/support/rawsql.h"
#include "tests/support/unitends.h"

// A namespace of its own: the folder's sources are built as one unit.
namespace undowalk {

using platform::SqlConnection;
using platform::SqlDataSet;
using platform::SqlError;
using platform::SqlOutcome;

constexpr const char* LabRights = "SELECT, INSERT, UPDATE, DELETE, EXECUTE";

using sqltest::Account;

class UndoWalkTest : public sqltest::SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    conn.Execute("CREATE TABLE jobs (id INT NOT NULL PRIMARY KEY, account VARCHAR(10), status INT) "
                 "ENGINE=InnoDB");
    conn.Execute("CREATE TABLE counter (n INT) ENGINE=InnoDB");
    conn.Execute("INSERT INTO counter VALUES (0)");
    // The administrator's procedures: their bodies are another account's, shown to no caller.
    root_.Connect(sqltest::asroot(sqltest::serverparams()));
    root_.SelectDatabase(dbname);
    testsupport::runcompound(root_, "CREATE PROCEDURE rootstep(IN j INT) UPDATE jobs SET status = status + 1 WHERE id = j");
    testsupport::runcompound(root_, "CREATE PROCEDURE rootundo() ROLLBACK TO SAVEPOINT line");
    testsupport::runcompound(root_, "CREATE PROCEDURE rootsave() SAVEPOINT line");
    testsupport::runcompound(root_, "CREATE PROCEDURE rootclose(IN j INT) BEGIN UPDATE jobs SET status = 9 WHERE id = j; COMMIT; END");
    testsupport::runcompound(root_, "CREATE PROCEDURE roottray(OUT t INT) BEGIN UPDATE counter SET n = n + 1; "
                                    "SELECT n INTO t FROM counter; END");
    // The full account's own, made on its own session: it reads their bodies.
    testsupport::runcompound(conn, "CREATE PROCEDURE ownstep(IN j INT) UPDATE jobs SET status = status + 1 WHERE id = j");
    testsupport::runcompound(conn, "CREATE PROCEDURE ownundo() ROLLBACK TO SAVEPOINT line");
    testsupport::runcompound(conn, "CREATE PROCEDURE ownsave() SAVEPOINT line");
    testsupport::runcompound(conn, "CREATE PROCEDURE owntray(OUT t INT) BEGIN UPDATE counter SET n = n + 1; "
                                   "SELECT n INTO t FROM counter; END");
  }
  void TearDown() override {
    caller.reset();
    root_.Close();
    SqlTest::TearDown();
  }
  // The program's connection, as the full account (none) or the lab account, through a relay
  // when one is given.
  void connectcaller(const Account* account, const sqltest::CutProxy* relay = nullptr) {
    caller = std::make_unique<SqlConnection>();
    platform::SqlConnectParams p = otherparams(account, relay != nullptr);
    if (relay) p.Port = relay->Port();
    caller->Connect(p);
    caller->SetRestoreLostSession(true);
  }
  void setjobs(int n) {
    conn.Execute("DELETE FROM jobs");
    for (int i = 1; i <= n; ++i)
      conn.Execute("INSERT INTO jobs VALUES (" + std::to_string(i) + ", 'A" + std::to_string(i) + "', 0)");
  }
  void begin(bool autocommit) { caller->Execute(autocommit ? "START TRANSACTION" : "SET autocommit = 0"); }
  void end(bool autocommit) {
    caller->Execute("COMMIT");
    if (!autocommit) caller->Execute("SET autocommit = 1");
  }
  std::vector<std::string> server(const std::string& query = "SELECT id, account, status FROM jobs ORDER BY id") {
    return sqltest::rowlines(conn, query);
  }
  static std::vector<std::string> held(SqlDataSet& ds) {
    std::vector<std::string> out;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      std::string line;
      for (int f = 0; f < ds.FieldCount(); ++f) line += (f ? "|" : "") + (ds.IsNull(f) ? std::string("~") : ds.AsText(f));
      out.push_back(line);
    }
    return out;
  }
  // The row with this id made current; false when none.
  static bool go(SqlDataSet& ds, int id) { return ds.Locate("id", {std::to_string(id)}, false, false); }
  // Each change the server refuses is cancelled, its message added to named.
  static void cancelrefused(SqlDataSet& ds, std::vector<std::string>& named) {
    ds.OnUpdateError = [&named](SqlDataSet&, const platform::SqlUpdateError& u) { named.push_back(u.Message); };
    ds.OnReconcileError = [](SqlDataSet&, platform::SqlUpdateError&) { return platform::SqlReconcileAction::Cancel; };
  }
  static void setstatus(SqlDataSet& ds, int id, int status) {
    ASSERT_TRUE(go(ds, id));
    ds.Edit();
    ds.SetText("status", std::to_string(status));
    ds.Post();
    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
  }

  std::unique_ptr<SqlConnection> caller;
  SqlConnection root_;
};

// An undo to a savepoint, by words or through what a statement runs, after the data set wrote a
// change into the unit (the savepoint made by words, through a data set, or by a procedure), then
// the unit's COMMIT at once, a read then the COMMIT, or the same change made again inside the
// unit. The rows the data set wrote are read again: in the unit already where the words named the
// undo, at the unit's end where it ran inside a procedure; the change made again on them is
// stored. Where the data set did not read them again yet (an undo inside a procedure, the unit
// standing), or did not write them (the program's words did), the change made again meets a row
// the server no longer holds as the data set shows it: it is answered not stored, naming the
// row: never 0 errors for a change not stored. The COMMIT after the undo never hides it. Once
// the program reads again, the change is stored.
TEST_F(UndoWalkTest, AnUndoIsNeverForgottenByTheCommitAfterIt) {
  const Account lab("labundo" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  const struct Undo {
    const char* name;
    std::function<void(SqlConnection&)> run;
    bool own;  // a procedure of the program's own account (the full account only)
    bool throughdataset = false;  // the savepoint made through a data set's ExecSQL
    const char* save = "SAVEPOINT line";  // what makes the savepoint
    // The change written by the program's words, then read through the data set (no savepoint
    // of the library's own writes stands).
    bool bywords = false;
  } undos[] = {
      {"by words", [](SqlConnection& c) { c.Execute("ROLLBACK TO SAVEPOINT line"); }, false},
      {"a CALL of the account's own procedure", [](SqlConnection& c) { c.Execute("CALL ownundo()"); }, true},
      {"a CALL of another account's procedure", [](SqlConnection& c) { c.Execute("CALL rootundo()"); }, false},
      {"a CALL of another account's procedure, the savepoint made through a data set",
       [](SqlConnection& c) { c.Execute("CALL rootundo()"); }, false, true},
      {"EXECUTE IMMEDIATE", [](SqlConnection& c) { c.Execute("EXECUTE IMMEDIATE 'ROLLBACK TO SAVEPOINT line'"); }, false},
      {"a prepared undo", [](SqlConnection& c) { (void)c.Prepare("ROLLBACK TO SAVEPOINT line")->Execute({}); }, false},
      {"a CALL of another account's procedure, the savepoint made by another",
       [](SqlConnection& c) { c.Execute("CALL rootundo()"); }, false, false, "CALL rootsave()"},
      {"a CALL of another account's procedure, the savepoint made by another, the change by words",
       [](SqlConnection& c) { c.Execute("CALL rootundo()"); }, false, false, "CALL rootsave()", true},
      {"a CALL of the account's own procedure, the savepoint made by its own, the change by words",
       [](SqlConnection& c) { c.Execute("CALL ownundo()"); }, true, false, "CALL ownsave()", true},
      {"by words, the savepoint made by a procedure",
       [](SqlConnection& c) { c.Execute("ROLLBACK TO SAVEPOINT line"); }, false, false, "CALL rootsave()"},
  };
  enum class Next { CommitAtOnce, ReadThenCommit, AgainInside };
  const struct {
    const char* name;
    Next next;
  } nexts[] = {{"the COMMIT at once", Next::CommitAtOnce},
               {"a read, then the COMMIT", Next::ReadThenCommit},
               {"the change made again inside", Next::AgainInside}};
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
    connectcaller(account);
    for (const Undo& u : undos) {
      if (u.own && account) continue;
      for (const auto& n : nexts) {
        for (const bool autocommit : {true, false}) {
          SCOPED_TRACE(std::string(account ? "lab account, " : "full account, ") + u.name + ", " + n.name +
                       (autocommit ? ", autocommit" : ", autocommit off"));
          setjobs(2);
          SqlDataSet ds(caller.get());
          ds.Open("SELECT id, account, status FROM jobs ORDER BY id");
          begin(autocommit);
          if (u.throughdataset) {
            SqlDataSet other(caller.get());
            (void)other.ExecSQL("SAVEPOINT line");
          } else {
            caller->Execute(u.save);
          }
          if (u.bywords) {
            caller->Execute("UPDATE jobs SET status = 5 WHERE id = 1");
            ds.Close();
            ds.Open("SELECT id, account, status FROM jobs ORDER BY id");
            ASSERT_EQ(held(ds)[0], "1|A1|5");
          } else {
            setstatus(ds, 1, 5);
          }
          u.run(*caller);
          ASSERT_TRUE(caller->InTransaction());
          ASSERT_EQ(server()[0], "1|A1|0") << "the undo did not undo";
          // The change made again meets the row the server holds now. The data set wrote the row
          // (not the program's words); the undo is the statement's words (not in a procedure).
          const bool wrote = !u.bywords;
          const bool named = !std::string_view(u.name).starts_with("a CALL");
          const std::vector<std::string> undone{"1|A1|0", "2|A2|0"}, kept{"1|A1|5", "2|A2|0"};
          bool stores = false;
          auto again = [&] {
            std::vector<std::string> named;
            cancelrefused(ds, named);
            ASSERT_TRUE(go(ds, 1));
            ds.Edit();
            ds.SetText("status", "5");
            ds.Post();
            if (stores) {
              EXPECT_EQ(ds.ApplyUpdates(-1), 0);
              EXPECT_EQ(named, std::vector<std::string>{});
            } else {
              EXPECT_EQ(ds.ApplyUpdates(-1), 1) << "a change not stored answered stored";
              EXPECT_EQ(named, std::vector<std::string>{"The row of table jobs with id '1' changed since it was read; it is not stored"});
            }
            ds.OnUpdateError = nullptr;
            ds.OnReconcileError = nullptr;
          };
          switch (n.next) {
            case Next::CommitAtOnce:
              caller->Execute("COMMIT");
              EXPECT_EQ(held(ds), wrote ? undone : kept);
              stores = wrote;
              again();
              break;
            case Next::ReadThenCommit:
              EXPECT_EQ(held(ds), wrote && named ? undone : kept);
              caller->Execute("COMMIT");
              stores = wrote;
              again();
              break;
            case Next::AgainInside:
              stores = wrote && named;
              again();
              caller->Execute("COMMIT");
              break;
          }
          if (!autocommit) caller->Execute("COMMIT");
          EXPECT_EQ(server(), (std::vector<std::string>{stores ? "1|A1|5" : "1|A1|0", "2|A2|0"}))
              << (stores ? "the change answered stored is not" : "the refused change was stored");
          // Read again by the program, the change is stored.
          ds.Refresh();
          setstatus(ds, 1, 5);
          if (!autocommit) caller->Execute("COMMIT");
          EXPECT_EQ(server(), (std::vector<std::string>{"1|A1|5", "2|A2|0"})) << "the change made again is not stored";
          EXPECT_EQ(held(ds), server());
          if (!autocommit) caller->Execute("SET autocommit = 1");
          if (HasFailure()) return;
        }
      }
    }
  }
}

// A row the data set wrote into the unit, the write undone (by words, through a procedure) and
// the unit committed: at its first use after the end the data set reads the row again, so the
// row's deletion or a change of another column is stored on the row as the server holds it (also
// after another workstation's change since), and the undone value is never written back.
TEST_F(UndoWalkTest, AfterAnUndoTheRowIsWrittenOnlyOnceReadAgain) {
  const Account lab("labdelete" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
    connectcaller(account);
    for (const char* undo : {"ROLLBACK TO SAVEPOINT line", "CALL rootundo()"}) {
      for (const bool autocommit : {true, false}) {
        for (const bool deletion : {false, true}) {
          for (const bool other : {false, true}) {
            SCOPED_TRACE(std::string(account ? "lab account, " : "full account, ") + undo +
                         (autocommit ? ", autocommit" : ", autocommit off") +
                         (deletion ? ", a deletion" : ", a change of another column") +
                         (other ? ", the row changed by another since" : ""));
            setjobs(2);
            SqlDataSet ds(caller.get());
            ds.Open("SELECT id, account, status FROM jobs ORDER BY id");
            begin(autocommit);
            caller->Execute("SAVEPOINT line");
            setstatus(ds, 1, 5);
            caller->Execute(undo);
            end(autocommit);
            if (other) conn.Execute("UPDATE jobs SET account = 'X1' WHERE id = 1");
            const std::string was = other ? "1|X1|0" : "1|A1|0";
            std::vector<std::string> named;
            cancelrefused(ds, named);
            auto change = [&] {
              ASSERT_TRUE(go(ds, 1));
              if (deletion) {
                ds.Delete();
              } else {
                ds.Edit();
                ds.SetText("account", "B1");
                ds.Post();
              }
            };
            EXPECT_EQ(held(ds)[0], was) << "the rows were not read again";
            change();
            EXPECT_EQ(ds.ApplyUpdates(-1), 0);
            if (!autocommit) caller->Execute("COMMIT");
            EXPECT_EQ(named, std::vector<std::string>{});
            const std::vector<std::string> want =
                deletion ? std::vector<std::string>{"2|A2|0"} : std::vector<std::string>{"1|B1|0", "2|A2|0"};
            EXPECT_EQ(server(), want);
            EXPECT_EQ(held(ds), server());
            if (!autocommit) caller->Execute("SET autocommit = 1");
            if (HasFailure()) return;
          }
        }
      }
    }
  }
}

// A statement that undid nothing (a procedure that holds no undo, made on the program's own
// account or on another's; EXECUTE IMMEDIATE of a write; SET STATEMENT ... FOR a write), with a
// savepoint standing or none: between the reads of a walk, each row is visited once with its
// values as read; between Edit and Post, the edit is posted. With no savepoint standing, the
// walk costs one read of the list and the statements, with one request more for each whose work
// is not seen (the server's counts of ends around it), never a read of the list per row.
TEST_F(UndoWalkTest, AStatementThatUndidNothingMovesNoWalkAndRefusesNoEdit) {
  const Account lab("labnone" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  const struct Statement {
    const char* name;
    std::function<std::string(int)> text;  // for the job
    bool own;
    std::uint64_t requests;  // each costs inside the unit
  } statements[] = {
      {"a CALL of the account's own procedure", [](int j) { return "CALL ownstep(" + std::to_string(j) + ")"; }, true,
       2},
      {"a CALL of another account's procedure", [](int j) { return "CALL rootstep(" + std::to_string(j) + ")"; }, false,
       2},
      {"EXECUTE IMMEDIATE of a write",
       [](int j) { return "EXECUTE IMMEDIATE 'UPDATE jobs SET status = status + 1 WHERE id = " + std::to_string(j) + "'"; },
       false, 1},
      {"SET STATEMENT ... FOR a write",
       [](int j) {
         return "SET STATEMENT max_statement_time = 100 FOR UPDATE jobs SET status = status + 1 WHERE id = " +
                std::to_string(j);
       },
       false, 1},
  };
  constexpr int Rows = 12;
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
    connectcaller(account);
    for (const Statement& s : statements) {
      if (s.own && account) continue;
      for (const bool savepoint : {false, true}) {
        for (const bool autocommit : {true, false}) {
          SCOPED_TRACE(std::string(account ? "lab account, " : "full account, ") + s.name +
                       (savepoint ? ", a savepoint standing" : ", no savepoint") +
                       (autocommit ? ", autocommit" : ", autocommit off"));
          setjobs(Rows);
          // Once before, outside the trial (of a job not there): a procedure's first call in a
          // session is learned.
          caller->Execute(s.text(99));
          begin(autocommit);
          if (savepoint) caller->Execute("SAVEPOINT line");
          SqlDataSet ds(caller.get());
          ds.Open("SELECT id, account, status FROM jobs WHERE status < 3 ORDER BY id");
          const std::uint64_t before = caller->Traffic().RoundTrips;
          std::vector<std::string> visits;
          for (ds.First(); !ds.Eof(); ds.Next()) {
            const std::string id = ds.AsText("id");
            caller->Execute(s.text(std::stoi(id)));
            visits.push_back(id + "|" + ds.AsText("account") + "|" + ds.AsText("status"));
            if (visits.size() > 2 * Rows) break;
          }
          const std::uint64_t trips = caller->Traffic().RoundTrips - before;
          std::vector<std::string> expected;
          for (int i = 1; i <= Rows; ++i) expected.push_back(std::to_string(i) + "|A" + std::to_string(i) + "|0");
          EXPECT_EQ(visits, expected) << "the walk moved";
          if (!savepoint) {
            EXPECT_LE(trips, s.requests * Rows + 2) << "more than the statements' requests and a read";
          }
          // The statements changed every row the walk read: read again by the program, an edit
          // across the statement (of another job) is posted and stored.
          ds.Refresh();
          ASSERT_TRUE(go(ds, 2));
          ds.Edit();
          caller->Execute(s.text(3));
          ds.SetText("account", "Z2");
          EXPECT_NO_THROW(ds.Post());
          EXPECT_EQ(ds.ApplyUpdates(-1), 0);
          end(autocommit);
          EXPECT_EQ(server("SELECT account, status FROM jobs WHERE id = 2"), std::vector<std::string>{"Z2|1"});
          if (HasFailure()) return;
        }
      }
    }
  }
}

// A walk over a list ordered by the column the program changes at each row, forward (First,
// Next) and back (Last, Prior), across a real undo that takes the row the walk stands on (rows
// made after the savepoint, undone by words or inside another account's procedure) and across a
// procedure that commits the unit and moves that row out of the list: the rows stay as read, so
// the walk visits every row it read once, in its order.
TEST_F(UndoWalkTest, AWalkAcrossARealUndoVisitsEachRowStillThereOnce) {
  const Account lab("labwalk" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  const struct Event {
    const char* name;
    std::function<std::string(int)> text;  // sent at the row with this id
    bool undo;  // it undoes the rows made after the savepoint; else it commits the unit
  } events[] = {{"an undo by words", [](int) { return std::string("ROLLBACK TO SAVEPOINT line"); }, true},
                {"an undo inside another account's procedure", [](int) { return std::string("CALL rootundo()"); }, true},
                {"a procedure that commits the unit and moves the row out",
                 [](int id) { return "CALL rootclose(" + std::to_string(id) + ")"; }, false}};
  constexpr int Rows = 8, At = 3, Before = 2;
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
    connectcaller(account);
    for (const Event& e : events) {
      for (const bool back : {false, true}) {
        for (const bool autocommit : {true, false}) {
          SCOPED_TRACE(std::string(account ? "lab account, " : "full account, ") + e.name +
                       (back ? ", walked back" : ", walked forward") + (autocommit ? ", autocommit" : ", autocommit off"));
          // An undo takes the rows made after its savepoint: all but the first two.
          setjobs(e.undo ? Before : Rows);
          begin(autocommit);
          caller->Execute("SAVEPOINT line");
          for (int i = Before + 1; e.undo && i <= Rows; ++i)
            caller->Execute("INSERT INTO jobs VALUES (" + std::to_string(i) + ", 'A" + std::to_string(i) + "', 0)");
          SqlDataSet ds(caller.get());
          // A job moved on a step goes behind those not moved; one closed leaves the list.
          ds.Open("SELECT id, account, status FROM jobs WHERE status < 2 ORDER BY status, id");
          std::vector<int> visits;
          if (back)
            ds.Last();
          else
            ds.First();
          while (!(back ? ds.Bof() : ds.Eof()) && visits.size() < 3 * Rows) {
            const int id = std::stoi(ds.AsText("id"));
            visits.push_back(id);
            EXPECT_EQ(ds.AsText("account"), "A" + std::to_string(id)) << "a row read empty";
            caller->Execute("UPDATE jobs SET status = status + 1 WHERE id = " + std::to_string(id));
            if (visits.size() == At) {
              caller->Execute(e.text(id));
              // The procedure committed the unit: the program's COMMIT answers ok, and it walks on.
              if (caller->TransactionEndedUnseen()) {
                EXPECT_NO_THROW(caller->Execute("COMMIT"));
              }
            }
            if (back)
              ds.Prior();
            else
              ds.Next();
          }
          // Every row as read, each once: the event reads nothing again.
          std::vector<int> expected;
          for (int i = 1; i <= Rows; ++i) expected.push_back(back ? Rows + 1 - i : i);
          EXPECT_EQ(visits, expected) << "a row visited twice, or one skipped";
          if (caller->InTransaction()) caller->Execute("ROLLBACK");
          if (!autocommit) caller->Execute("SET autocommit = 1");
          if (HasFailure()) return;
        }
      }
    }
  }
}

// An edit held across a procedure that takes a number (the lab's numbering) is posted on the
// first try, and the number taken is the only one: with a savepoint standing or none, the
// procedure of the program's own account or of another's.
TEST_F(UndoWalkTest, AnEditAcrossANumberingProcedureIsPostedOnce) {
  const Account lab("labtray" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
    connectcaller(account);
    for (const char* proc : {"owntray", "roottray"}) {
      if (account && std::string(proc) == "owntray") continue;
      for (const bool savepoint : {false, true}) {
        SCOPED_TRACE(std::string(account ? "lab account, " : "full account, ") + proc +
                     (savepoint ? ", a savepoint standing" : ", no savepoint"));
        setjobs(2);
        conn.Execute("UPDATE counter SET n = 0");
        caller->Execute("START TRANSACTION");
        if (savepoint) caller->Execute("SAVEPOINT line");
        // The rows read inside the unit.
        SqlDataSet ds(caller.get());
        ds.Open("SELECT id, account, status FROM jobs ORDER BY id");
        ASSERT_TRUE(go(ds, 1));
        ds.Edit();
        caller->Execute(std::string("CALL ") + proc + "(@t)");
        ds.SetText("account", "T" + caller->Query("SELECT @t").Text(0, 0));
        EXPECT_NO_THROW(ds.Post()) << "the edit was refused";
        EXPECT_EQ(ds.ApplyUpdates(-1), 0);
        caller->Execute("COMMIT");
        EXPECT_EQ(server("SELECT account FROM jobs WHERE id = 1"), std::vector<std::string>{"T1"});
        EXPECT_EQ(server("SELECT n FROM counter"), std::vector<std::string>{"1"});
      }
    }
  }
}

// A change the data set holds (posted, not written: a grid with a Save button) leaves only by
// being written or cancelled: across every end of the unit it was made in (COMMIT, ROLLBACK, a
// procedure that commits it, an end whose answer is lost), the next ApplyUpdates writes it or
// answers it failed naming it, never 0 errors for a change not on the server. A change of a row
// the unit made, which a ROLLBACK took, is answered failed.
TEST_F(UndoWalkTest, AHeldChangeIsWrittenOrAnsweredFailedAfterAnyEnd) {
  sqltest::CutProxy proxy(sqltest::serverparams(true).Port);
  const Account lab("labheld" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  enum class End { Commit, Rollback, CommittingCall, CutCommit };
  const struct {
    const char* name;
    End end;
  } ends[] = {{"COMMIT", End::Commit},
              {"ROLLBACK", End::Rollback},
              {"a procedure that commits", End::CommittingCall},
              {"a COMMIT whose answer is cut", End::CutCommit}};
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
    connectcaller(account, &proxy);
    for (const auto& e : ends) {
      for (const bool autocommit : {true, false}) {
        SCOPED_TRACE(std::string(account ? "lab account, " : "full account, ") + e.name +
                     (autocommit ? ", autocommit" : ", autocommit off"));
        setjobs(3);
        SqlDataSet ds(caller.get());
        std::vector<std::string> named;
        ds.OnUpdateError = [&](SqlDataSet&, const platform::SqlUpdateError& u) {
          named.push_back(u.OldValue("id") + ": " + u.Message);
        };
        ds.Open("SELECT id, account, status FROM jobs ORDER BY id");
        begin(autocommit);
        // A row the unit makes and writes, then a change of it and of a row before the unit,
        // held.
        ds.Append();
        ds.SetText("id", "9");
        ds.SetText("account", "N9");
        ds.SetText("status", "0");
        ds.Post();
        EXPECT_EQ(ds.ApplyUpdates(-1), 0);
        for (const int id : {9, 2}) {
          ASSERT_TRUE(go(ds, id));
          ds.Edit();
          ds.SetText("account", "H" + std::to_string(id));
          ds.Post();
        }
        EXPECT_EQ(ds.ChangeCount(), 2);
        bool committed = false;
        switch (e.end) {
          case End::Commit:
            caller->Execute("COMMIT");
            committed = true;
            break;
          case End::Rollback:
            caller->Execute("ROLLBACK");
            break;
          case End::CommittingCall:
            caller->Execute("CALL rootclose(3)");
            // It committed the unit: the program's COMMIT answers ok.
            EXPECT_TRUE(caller->TransactionEndedUnseen());
            EXPECT_NO_THROW(caller->Execute("COMMIT"));
            committed = true;
            break;
          case End::CutCommit:
            proxy.Arm(sqltest::CutProxy::Cut::AfterCommit);
            EXPECT_THROW(caller->Execute("COMMIT"), SqlError);
            committed = true;
            break;
        }
        int errors = -1;
        for (int attempt = 0; attempt < 2 && errors < 0; ++attempt) {
          try {
            errors = ds.ApplyUpdates(-1);
          } catch (const SqlError& x) {
            // Not written now (the session is made again first): answered failed.
            EXPECT_NE(x.Outcome(), SqlOutcome::Refused) << x.what();
          }
        }
        if (!autocommit) caller->Execute("COMMIT");
        const std::vector<std::string> now = server();
        const bool two = std::find(now.begin(), now.end(), "2|H2|0") != now.end();
        const bool nine = std::find(now.begin(), now.end(), "9|H9|0") != now.end();
        EXPECT_EQ(nine, committed);
        if (committed) {
          // Its row is there: both changes are written.
          EXPECT_EQ(errors, 0);
          EXPECT_TRUE(two) << "the held change of a row before the unit was not written";
        } else {
          // The row the unit made went with it: that change is answered failed by name; the
          // other is written, or (inside the program's unit, where an apply leaves nothing of
          // itself when a change fails) still held for the next apply, never dropped.
          EXPECT_GE(errors, 1);
          ASSERT_FALSE(named.empty());
          EXPECT_EQ(named[0].rfind("9: ", 0), 0u) << named[0];
          EXPECT_TRUE(two || ds.ChangeCount() == 2) << "the held change of a row before the unit went";
        }
        if (!autocommit) caller->Execute("SET autocommit = 1");
        if (HasFailure()) return;
      }
    }
  }
}

// An undo to a savepoint while the data set holds a change, then that change written into the
// unit: the rows stay as read (a row the unit made before the savepoint's undo is still shown),
// and the held change, of a row the server still holds as read, is stored with the COMMIT.
TEST_F(UndoWalkTest, AChangeHeldAcrossAnUndoIsWrittenWhereTheServerHoldsTheRowAsRead) {
  connectcaller(nullptr);
  for (const bool autocommit : {true, false}) {
    SCOPED_TRACE(autocommit ? "autocommit" : "autocommit off");
    setjobs(3);
    begin(autocommit);
    caller->Execute("SAVEPOINT line");
    caller->Execute("INSERT INTO jobs VALUES (9, 'N9', 0)");
    SqlDataSet ds(caller.get());
    ds.Open("SELECT id, account, status FROM jobs ORDER BY id");
    ASSERT_TRUE(go(ds, 2));
    ds.Edit();
    ds.SetText("account", "H2");
    ds.Post();
    ASSERT_EQ(ds.ChangeCount(), 1);
    caller->Execute("ROLLBACK TO SAVEPOINT line");
    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    EXPECT_EQ(held(ds), (std::vector<std::string>{"1|A1|0", "2|H2|0", "3|A3|0", "9|N9|0"}));
    end(autocommit);
    EXPECT_EQ(server(), (std::vector<std::string>{"1|A1|0", "2|H2|0", "3|A3|0"}));
  }
}

// The markers' table another workstation drops while the program runs: a change a data set holds
// is still written before the program's unit begins (the table is made again), and the unit
// begins.
TEST_F(UndoWalkTest, AHeldChangeIsWrittenBeforeAUnitAfterTheMarkersTableWent) {
  conn.Execute("CREATE TABLE IF NOT EXISTS jarapplymarks (Token CHAR(32) NOT NULL, Made DATETIME NOT NULL, "
               "PRIMARY KEY (Token), KEY (Made)) ENGINE=InnoDB");
  setjobs(2);
  connectcaller(nullptr);
  SqlDataSet ds(caller.get());
  ds.WriteHeld = [](SqlDataSet& d) { return d.ApplyUpdates(-1) == 0 ? std::string() : std::string("refused"); };
  ds.Open("SELECT id, account, status FROM jobs ORDER BY id");
  setstatus(ds, 1, 3);  // the markers' table made ready for this session
  conn.Execute("DROP TABLE jarapplymarks");
  ASSERT_TRUE(go(ds, 2));
  ds.Edit();
  ds.SetText("account", "H2");
  ds.Post();
  EXPECT_NO_THROW(caller->Execute("START TRANSACTION")) << "the unit could not begin";
  caller->Execute("COMMIT");
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(server(), (std::vector<std::string>{"1|A1|3", "2|H2|0"}));
}

}  // namespace undowalk
