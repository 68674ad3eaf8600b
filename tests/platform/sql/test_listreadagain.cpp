// After a unit that did not commit, a data set reads its list again by the list's own statement,
// as it was opened, and takes from the answer the rows the unit wrote; where that read cannot run
// it stays owed, and every use that shows a row fails with the reason until it has run.
// - Lists as labs write them (a text ending in ";", in a "--" or "#" comment, SQL_CALC_FOUND_ROWS
//   with LIMIT, SQL_NO_CACHE, HIGH_PRIORITY, a join that repeats a column name, parameters set
//   again after the open, ORDER BY with LIMIT, a list without a key) x how the unit ends (ROLLBACK,
//   a deadlock told gone, a procedure's rollback, a COMMIT cut that the server rolled back) x a
//   unit that changes, deletes and adds rows through the data set: a find and a read then show
//   the server's rows, a walk made again (it reads first and acts only where the work is not done)
//   sees every row as the server holds it, and what it does is stored as answered.
// - Owed: the first use before the program's ROLLBACK (refused: a deadlock, a procedure's handler
//   that rolled back, autocommit off), with the line down, on a session made again that owes the
//   program a refusal: a use that shows a row fails with the reason, one that needs no row's
//   values goes on, and once the read has run the rows are the server's.
// - A statement without rows run through the data set in the unit is never run again by the read.
// On the full account and on a lab account with only SELECT, INSERT, UPDATE, DELETE and EXECUTE.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sqlconnection.h"
#include "platform/sqldataset.h"
#include "tests/platform/sql/cutproxy.h"
#include "tests/platform/sql/sqltestserver.h"
#include "tests/support/lockcrossing.h"
#include "tests/support/rawsql.h"
#include "tests/support/unitends.h"

namespace listreadagain {

using platform::SqlConnection;
using platform::SqlDataSet;
using platform::SqlError;
using sqltest::Account;
using sqltest::CutProxy;

constexpr const char* LabRights = "SELECT, INSERT, UPDATE, DELETE, EXECUTE";
constexpr const char* Owed = "the rows of the transaction that did not commit could not be read again: ";

struct List {
  const char* name;
  const char* sql;
  const char* key;  // the column the rows are named by
  const char* param = nullptr;  // :acc is placed as 'A' for the open, then set to 'B'
};

const List Lists[] = {
    {"a text ending in ';'", "select * from held where acc = 'A';", "id"},
    {"a text ending in a '--' comment", "select * from held where acc = 'A' -- open jobs", "id"},
    {"a text ending in a '#' comment", "select * from held where acc = 'A' # the lab's note", "id"},
    {"SQL_CALC_FOUND_ROWS with LIMIT",
     "SELECT SQL_CALC_FOUND_ROWS id, acc, status, tray FROM held WHERE acc = 'A' ORDER BY id LIMIT 50", "id"},
    {"SQL_NO_CACHE", "SELECT SQL_NO_CACHE id, acc, status, tray FROM held WHERE acc = 'A'", "id"},
    {"HIGH_PRIORITY", "SELECT HIGH_PRIORITY * FROM held WHERE acc = 'A';", "id"},
    {"a join that repeats a column name",
     "SELECT held.*, other.* FROM held JOIN other ON other.id = held.id WHERE held.acc = 'A'", "id"},
    {"parameters", "SELECT id, acc, status, tray FROM held WHERE acc = :acc ORDER BY id", "id", "acc"},
    {"ORDER BY and LIMIT", "SELECT id, acc, status, tray FROM held WHERE acc = 'A' ORDER BY id LIMIT 10", "id"},
    {"a list without a key", "SELECT a AS id, acc, status FROM plainheld WHERE acc = 'A';", "id"},
};

class ListReadAgain : public sqltest::SqlTest {
 public:
  void SetUp() override {
    SqlTest::SetUp();
    conn.Execute("CREATE TABLE held (id INT NOT NULL PRIMARY KEY, acc VARCHAR(8) NOT NULL, status INT NOT NULL, "
                 "tray VARCHAR(6)) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE other (id INT NOT NULL PRIMARY KEY, tray VARCHAR(6)) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE plainheld (a INT NOT NULL, acc VARCHAR(8) NOT NULL, status INT NOT NULL) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE crossing (id INT NOT NULL PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    conn.Execute("INSERT INTO crossing VALUES (1, 0), (2, 0)");
    conn.Execute("CREATE TABLE scratch (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE joblog (job INT NOT NULL PRIMARY KEY) ENGINE=InnoDB");
    conn.Execute("CREATE PROCEDURE labrollback() ROLLBACK");
    // The lab's closing procedure: its handler rolls the unit back and the CALL answers ok.
    testsupport::runcompound(conn, "CREATE PROCEDURE closejob(IN j INT) BEGIN "
                                   "DECLARE EXIT HANDLER FOR SQLEXCEPTION ROLLBACK; "
                                   "INSERT INTO joblog VALUES (j); END");
    proxy = std::make_unique<CutProxy>(sqltest::serverparams(true).Port);
    other.Connect(otherparams());
  }
  void TearDown() override {
    if (caller) caller->Close();
    proxy.reset();
    SqlTest::TearDown();
  }
  // The program's connection, through the relay.
  void connectcaller(const Account* account) {
    if (caller) caller->Close();
    caller = std::make_unique<SqlConnection>();
    platform::SqlConnectParams p = otherparams(account, true);
    p.Port = proxy->Port();
    caller->Connect(p);
    caller->SetRestoreLostSession(true);
  }
  // Rows 1 to 3 and 11 to 30 of account A (the unit writes a few rows of a longer list), row 4 of
  // account B.
  void setrows() {
    conn.Execute("DELETE FROM held");
    conn.Execute("DELETE FROM other");
    conn.Execute("DELETE FROM plainheld");
    conn.Execute("DELETE FROM joblog");
    std::string held, other, plain;
    for (int id : {1, 2, 3, 4, 9}) other += std::string(other.empty() ? "" : ", ") + "(" + std::to_string(id) + ", 'O')";
    for (int id = 1; id <= 30; ++id) {
      if (id > 4 && id < 11) continue;
      const std::string n = std::to_string(id), acc = id == 4 ? "'B'" : "'A'";
      held += (held.empty() ? "" : ", ") + ("(" + n + ", " + acc + ", 1, 'T" + n + "')");
      plain += (plain.empty() ? "" : ", ") + ("(" + n + ", " + acc + ", 1)");
      if (id > 10) other += ", (" + n + ", 'O')";
    }
    conn.Execute("INSERT INTO held VALUES " + held);
    conn.Execute("INSERT INTO other VALUES " + other);
    conn.Execute("INSERT INTO plainheld VALUES " + plain);
  }
  // The rows as read, once the unit's work is stored: row 1 moved on, row 2 gone, row 9 added.
  static std::vector<std::string> done(std::vector<std::string> rows) {
    std::erase(rows, "2:1");
    for (std::string& r : rows)
      if (r == "1:1") r = "1:30";
    rows.push_back("9:30");
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  void open(SqlDataSet& ds, const List& list) {
    ds.SetCommandText(list.sql);
    if (list.param) ds.SetParam(list.param, "A");
    ds.Open();
    // The next selection's value: the rows are read again as they were opened, not with it.
    if (list.param) ds.SetParam(list.param, "B");
  }
  // The rows of a selection on the server, or as the data set shows them, "id:status", sorted.
  std::vector<std::string> server(const char* sql) {
    std::string text = sql;
    if (const std::size_t at = text.find(":acc"); at != std::string::npos) text.replace(at, 4, "'A'");
    const platform::SqlResult r = conn.Query(text);
    std::vector<std::string> out;
    for (int i = 0; i < r.RowCount(); ++i) out.push_back(r.Text(i, 0) + ":" + r.Text(i, r.FieldIndex("status")));
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<std::string> walked(SqlDataSet& ds) {
    std::vector<std::string> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.AsText(0) + ":" + ds.AsText("status"));
    std::sort(out.begin(), out.end());
    return out;
  }
  // The unit's work through the data set, each change applied as it is made: row 1 moved on, row
  // 2 deleted, row 9 added. Where it reads first, only what is not done yet.
  static void work(SqlDataSet& ds, const char* key) {
    if (ds.Locate(key, {"1"}, false, false) && ds.AsText("status") != "30") {
      ds.Edit();
      ds.SetText("status", "30");
      ds.Post();
      ASSERT_EQ(ds.ApplyUpdates(-1), 0);
    }
    if (ds.Locate(key, {"2"}, false, false)) {
      ds.Delete();
      ASSERT_EQ(ds.ApplyUpdates(-1), 0);
    }
    if (!ds.Locate(key, {"9"}, false, false)) {
      ds.Append();
      ds.SetText(key, "9");
      ds.SetText("acc", "A");
      ds.SetText("status", "30");
      ds.Post();
      ASSERT_EQ(ds.ApplyUpdates(-1), 0);
    }
  }
  void begin(bool acoff) { caller->Execute(acoff ? "SET autocommit = 0" : "START TRANSACTION"); }

  std::unique_ptr<CutProxy> proxy;
  std::unique_ptr<SqlConnection> caller;
  SqlConnection other;
};

struct Ending {
  const char* name;
  std::function<void(SqlConnection& c, SqlConnection& other, CutProxy& proxy)> run;
};

const Ending Endings[] = {
    {"ROLLBACK", [](SqlConnection& c, SqlConnection&, CutProxy&) { c.Execute("ROLLBACK"); }},
    {"a deadlock told gone, then ROLLBACK",
     [](SqlConnection& c, SqlConnection& other, CutProxy&) { testsupport::deadlockunit(c, other); }},
    {"a procedure's rollback, then ROLLBACK",
     [](SqlConnection& c, SqlConnection&, CutProxy&) {
       c.Execute("CALL labrollback()");
       testsupport::endunit(c);
     }},
    {"a COMMIT cut that the server rolled back",
     [](SqlConnection& c, SqlConnection&, CutProxy& proxy) {
       proxy.Arm(CutProxy::Cut::BeforeCommit);
       EXPECT_THROW(c.Execute("COMMIT"), SqlError);
       testsupport::endunit(c);
     }},
};

TEST_F(ListReadAgain, EveryListALabWritesShowsTheServersRowsAfterAUnitThatDidNotCommit) {
  const Account lab("labread" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  int n = 0;
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
    connectcaller(account);
    for (const List& list : Lists) {
      for (const Ending& e : Endings) {
        // Autocommit with START TRANSACTION and autocommit off, in turns.
        const bool acoff = n++ % 2 == 1;
        SCOPED_TRACE(std::string(account ? "lab account, " : "full account, ") + list.name + ", ended by " + e.name +
                     (acoff ? ", autocommit off" : ", START TRANSACTION"));
        setrows();
        SqlDataSet ds(caller.get());
        ASSERT_NO_THROW(open(ds, list));
        const std::vector<std::string> before = walked(ds);
        ASSERT_EQ(before, server(list.sql));
        begin(acoff);
        work(ds, list.key);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(ds.Locate(list.key, {"9"}, false, false));
        e.run(*caller, other, *proxy);
        if (HasFatalFailure()) return;
        // A find and a read: the server's row; the row deleted is back, the row added gone.
        ASSERT_NO_THROW({
          EXPECT_TRUE(ds.Locate(list.key, {"1"}, false, false));
          EXPECT_EQ(ds.AsText("status"), "1") << "the failed unit's value shown";
          EXPECT_TRUE(ds.Locate(list.key, {"2"}, false, false)) << "the row deleted is not back";
          EXPECT_FALSE(ds.Locate(list.key, {"9"}, false, false)) << "the row added is still shown";
          EXPECT_EQ(walked(ds), before);
        });
        // The walk made again, as a retry makes it: it reads first and acts where the work is not done.
        begin(acoff);
        work(ds, list.key);
        if (HasFatalFailure()) return;
        caller->Execute("COMMIT");
        if (acoff) caller->Execute("SET autocommit = 1");
        EXPECT_EQ(server(list.sql), done(before)) << "not stored as answered";
        EXPECT_EQ(walked(ds), server(list.sql));
        if (HasFailure()) return;
      }
    }
  }
}

// What an owed read leaves a data set: the uses that show the rows fail with the reason (all =
// false: the first of them only), the others go on; nothing of the unit is shown.
void expectowed(SqlDataSet& ds, const std::string& why, bool all) {
  auto fails = [&](const char* use, const std::function<void()>& f) {
    try {
      f();
      ADD_FAILURE() << use << " went on while the rows are owed";
    } catch (const SqlError& e) {
      const std::string m = e.what();
      EXPECT_EQ(m.rfind(Owed, 0), 0u) << use << ": " << m;
      EXPECT_NE(m.find(why), std::string::npos) << use << ": " << m;
    }
  };
  // What needs no row goes on.
  EXPECT_NO_THROW(ds.CancelUpdates());
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(ds.ChangeCount(), 0);
  fails("a value", [&] { (void)ds.AsText("status"); });
  if (!all) return;
  fails("a locate", [&] { (void)ds.Locate("id", {"1"}, false, false); });
  fails("the next row", [&] { ds.Next(); });
  fails("the first row", [&] { ds.First(); });
  fails("the count", [&] { (void)ds.RecordCount(); });
  fails("the end of the walk", [&] { (void)ds.Eof(); });
  fails("an edit", [&] { ds.Edit(); });
  if (ds.State() != platform::SqlDataSetState::Browse) ds.Cancel();
  fails("an apply", [&] { (void)ds.ApplyUpdates(-1); });
}

TEST_F(ListReadAgain, AReadThatCannotRunStaysOwedAndEveryUseThatShowsARowFailsWithTheReason) {
  const Account lab("labowed" + dbname, std::string(LabRights) + " ON `" + dbname + "`.*");
  struct Fault {
    const char* name;
    // After the unit's work: the fault; what the reason names.
    std::function<std::string(ListReadAgain& t)> run;
    // What lets the read run (the program's end of the unit, the line back), if anything.
    std::function<void(ListReadAgain& t)> after;
    bool acoff;
    bool persists;  // every use fails until after; else the read runs at the next use
  };
  const std::vector<Fault> faults = {
      {"a deadlock, touched before the program's ROLLBACK",
       [](ListReadAgain& t) {
         testsupport::LockCrossing x(t.other, "INSERT INTO scratch VALUES (NULL)");
         x.holdfirst("UPDATE crossing SET v = v + 1 WHERE id = 1");
         t.caller->Execute("UPDATE crossing SET v = v + 1 WHERE id = 2");
         x.wait("UPDATE crossing SET v = v + 1 WHERE id = 2");
         EXPECT_THROW(t.caller->Execute("UPDATE crossing SET v = v + 1 WHERE id = 1"), SqlError);
         x.finish();
         EXPECT_TRUE(t.caller->TransactionUndone());
         return std::string();
       },
       [](ListReadAgain& t) { t.caller->Execute("ROLLBACK"); }, true, true},
      {"the closing procedure's handler rolled back, touched before the program's ROLLBACK",
       [](ListReadAgain& t) {
         t.caller->Execute("INSERT INTO joblog VALUES (1)");
         t.caller->Execute("CALL closejob(1)");
         EXPECT_TRUE(t.caller->TransactionUndone());
         return std::string();
       },
       [](ListReadAgain& t) { testsupport::endunit(*t.caller); }, true, true},
      {"the line down",
       [](ListReadAgain& t) {
         t.proxy->Down();
         EXPECT_THROW(t.caller->Execute("UPDATE crossing SET v = v + 1 WHERE id = 2"), SqlError);
         t.caller->Execute("ROLLBACK");
         return std::string();
       },
       [](ListReadAgain& t) { t.proxy->Up(); }, false, true},
      {"a session made again that owes the program a refusal",
       [](ListReadAgain& t) {
         t.caller->Execute("SET @mark = 1");
         t.proxy->CutAll();
         EXPECT_THROW(t.caller->Execute("UPDATE crossing SET v = v + 1 WHERE id = 2"), SqlError);
         t.caller->Execute("ROLLBACK");
         return std::string("user variables");
       },
       [](ListReadAgain&) {}, false, false},
  };
  for (const Account* account : {static_cast<const Account*>(nullptr), &lab}) {
    for (const Fault& f : faults) {
      SCOPED_TRACE(std::string(account ? "lab account, " : "full account, ") + f.name);
      connectcaller(account);
      setrows();
      SqlDataSet ds(caller.get());
      ds.Open("SELECT id, acc, status, tray FROM held WHERE acc = 'A' ORDER BY id;");
      const std::vector<std::string> before = walked(ds);
      begin(f.acoff);
      work(ds, "id");
      if (HasFatalFailure()) return;
      const std::string why = f.run(*this);
      expectowed(ds, why, f.persists);
      // Owed still: tried again at the next use, and failing again.
      if (f.persists) expectowed(ds, why, true);
      f.after(*this);
      // Once the read has run, the rows are the server's.
      ASSERT_NO_THROW({
        EXPECT_EQ(walked(ds), before);
        EXPECT_TRUE(ds.Locate("id", {"1"}, false, false));
        EXPECT_EQ(ds.AsText("status"), "1");
      });
      // The program's own next statement is still told what the session made again lost, once.
      if (!why.empty()) {
        try {
          caller->Execute("START TRANSACTION");
          ADD_FAILURE() << "the program's statement was not told what went with the session";
        } catch (const SqlError& e) {
          EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
        }
      }
      // The walk made again is stored.
      caller->Execute("START TRANSACTION");
      work(ds, "id");
      if (HasFatalFailure()) return;
      caller->Execute("COMMIT");
      if (f.acoff) caller->Execute("SET autocommit = 1");
      EXPECT_EQ(server("SELECT id, status FROM held WHERE acc = 'A'"), done(before));
      if (HasFailure()) return;
    }
  }
}

// A statement without rows the program ran through the data set inside the unit (ExecSQL, which
// makes it the data set's statement) is no list: the rows are read again by the statement the list
// was opened with, and the program's statement is never run again.
TEST_F(ListReadAgain, AStatementRunThroughTheDataSetIsNeverRunAgainByTheRead) {
  connectcaller(nullptr);
  setrows();
  SqlDataSet ds(caller.get());
  ds.Open("SELECT id, acc, status, tray FROM held WHERE acc = 'A' AND id <= 3 ORDER BY id");
  const std::vector<std::string> before = walked(ds);
  caller->Execute("START TRANSACTION");
  work(ds, "id");
  if (HasFatalFailure()) return;
  EXPECT_EQ(ds.ExecSQL("UPDATE held SET status = status + 5 WHERE id = 3"), 1u);
  caller->Execute("ROLLBACK");
  ASSERT_NO_THROW(EXPECT_EQ(walked(ds), before));
  EXPECT_EQ(server("SELECT id, status FROM held WHERE acc = 'A' AND id <= 3"), before) << "a statement of the unit ran again";
}

}  // namespace listreadagain
