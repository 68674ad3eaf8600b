// Which row of the server an edit or a deletion of the data set reaches: the row it was read
// from, found by the columns of the table the data set writes as the statement names it (its
// alias and its database), and never more than that one row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sqldataset.h"
#include "platform/sqlhelpers.h"
#include "tests/platform/sql/sqltestserver.h"

using platform::SqlConnection;
using platform::SqlDataSet;
using platform::SqlReconcileAction;
using platform::SqlUpdateError;
using platform::SqlUpdateKind;
namespace sql = platform::sql;

namespace {

// The rows of before with row at replaced by line, or taken out when line is null.
std::vector<std::string> rowsafter(const std::vector<std::string>& before, std::size_t at, const char* line) {
  std::vector<std::string> out = before;
  if (line)
    out[at] = line;
  else
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(at));
  return out;
}

class EditRowTest : public sqltest::SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    otherdb = dbname + "_o";
    conn.Execute("CREATE DATABASE " + sql::ident(otherdb));
    other.Connect(otherparams());
    // A child row under its parent, and a table of the same name in another database.
    conn.Execute("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(10), parent INT)");
    conn.Execute("INSERT INTO t VALUES (1, 'root', NULL), (2, 'child', 1)");
    conn.Execute("CREATE TABLE " + sql::ident(otherdb) +
                 ".t (id INT PRIMARY KEY, name VARCHAR(10), parent INT)");
    conn.Execute("INSERT INTO " + sql::ident(otherdb) + ".t VALUES (1, 'far', NULL), (2, 'far2', 1)");
    // Three rows the primary key tells apart and latin1_swedish_ci does not all: 'box' and
    // 'BOX ' are one text to the server, 'böx' another.
    conn.Execute("CREATE TABLE nk (id INT PRIMARY KEY, name VARCHAR(10), qty INT) "
                 "CHARACTER SET latin1 COLLATE latin1_swedish_ci");
    conn.Execute("INSERT INTO nk VALUES (1, 'box', 5), (2, 'BOX ', 5), (3, 'böx', 5)");
  }
  void TearDown() override {
    try {
      SqlConnection admin;
      admin.Connect(sqltest::serverparams());
      admin.Execute("DROP DATABASE IF EXISTS " + sql::ident(otherdb));
    } catch (const std::exception& e) {
      ADD_FAILURE() << "dropping " << otherdb << ": " << e.what();
    }
    SqlTest::TearDown();
  }
  // Rows as "a|b|c" lines (NULL as "~"), read by another connection.
  std::vector<std::string> serverrows(const std::string& query) { return sqltest::rowlines(other, query); }
  std::vector<std::string> everyrow() {
    std::vector<std::string> out;
    for (const char* q : {"SELECT * FROM t ORDER BY id", "SELECT * FROM nk ORDER BY id"})
      for (const std::string& line : serverrows(q)) out.push_back(line);
    for (const std::string& line :
         serverrows("SELECT * FROM " + sql::ident(otherdb) + ".t ORDER BY id"))
      out.push_back("other " + line);
    return out;
  }

  std::string otherdb;
  SqlConnection other;
};

// Each shape of SELECT edits or deletes the one row it read, or the change is refused and the
// server keeps every row as it was.
TEST_F(EditRowTest, AnEditOrDeletionReachesTheRowItWasReadFromOrNone) {
  const std::string join = "SELECT a.id, a.name, b.id AS pid, b.name AS pname FROM t a "
                           "JOIN t b ON a.parent = b.id";
  const std::string far = "SELECT a.id, b.name FROM " + sql::ident(otherdb) +
                          ".t a JOIN t b ON a.id = b.id WHERE a.id = 1";
  struct Case {
    const char* name;
    std::string sql;
    SqlUpdateKind kind;  // Modify or Delete
    const char* field;   // set to "new" by a Modify
    // What the server holds afterwards: the changed row, or every row as before when empty.
    std::vector<std::string> rows;
    const char* refusal;  // the start of the failure, empty when the change is written
  };
  const std::vector<std::string> before = {"1|root|~", "2|child|1", "1|box|5", "2|BOX |5",
                                           "3|böx|5", "other 1|far|~", "other 2|far2|1"};
  auto with = [&](std::size_t at, const char* line) { return rowsafter(before, at, line); };
  const Case cases[] = {
      // The same table twice: the key is the alias the data set writes (a), not b's id.
      {"the child's name through two aliases", join, SqlUpdateKind::Modify, "name",
       with(1, "2|new|1"), ""},
      {"the child deleted through two aliases", join, SqlUpdateKind::Delete, "", with(1, nullptr),
       ""},
      {"the aliases written with AS",
       "SELECT a.id, a.name, b.id AS pid FROM t AS a JOIN t AS b ON a.parent = b.id",
       SqlUpdateKind::Modify, "name", with(1, "2|new|1"), ""},
      {"the aliases as quoted names",
       "SELECT a.id, a.name, b.id AS pid FROM `t` `a` JOIN `t` `b` ON a.parent = b.id",
       SqlUpdateKind::Modify, "name", with(1, "2|new|1"), ""},
      {"the first reading without an alias",
       "SELECT t.id, t.name, b.id AS pid FROM t JOIN t b ON t.parent = b.id",
       SqlUpdateKind::Modify, "name", with(1, "2|new|1"), ""},
      {"the parent's name through the second alias", join, SqlUpdateKind::Modify, "pname", before,
       "pname: a column of table t as b is not written; the data set writes table t as a"},
      // The same table name in two databases: the one the data set writes is the first.
      {"a column of the table of the same name in the current database", far,
       SqlUpdateKind::Modify, "name", before, "name: a column of table "},
      {"the row of the other database deleted", far, SqlUpdateKind::Delete, "",
       with(5, nullptr), ""},
      {"a column of the other database's table",
       "SELECT a.id, a.name, b.name AS bname FROM " + sql::ident(otherdb) +
           ".t a JOIN t b ON a.id = b.id WHERE a.id = 1",
       SqlUpdateKind::Modify, "name", with(5, "other 1|new|~"), ""},
      // No key among the columns: the other columns find two rows, so nothing is written.
      {"an edit that would reach two rows", "SELECT name, qty FROM nk WHERE id = 1",
       SqlUpdateKind::Modify, "qty", before,
       "The update of one row reached 2 rows of table nk; it is undone and refused"},
      {"a deletion that would reach two rows", "SELECT name, qty FROM nk WHERE id = 1",
       SqlUpdateKind::Delete, "", before,
       "The deletion of one row reached 2 rows of table nk; it is undone and refused"},
      {"an edit of the row the other columns tell apart", "SELECT name, qty FROM nk WHERE id = 3",
       SqlUpdateKind::Modify, "qty", with(4, "3|böx|7"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SqlDataSet ds(&conn);
    ds.Open(c.sql);
    ASSERT_EQ(ds.RecordCount(), 1);
    ASSERT_TRUE(ds.CanModify());
    if (c.kind == SqlUpdateKind::Delete) {
      ds.Delete();
    } else {
      ds.Edit();
      ds.SetText(c.field, std::string(c.field) == "qty" ? "7" : "new");
      ds.Post();
    }
    std::vector<std::string> seen;
    ds.OnUpdateError = [&](SqlDataSet&, const SqlUpdateError& e) { seen.push_back(e.Message); };
    const int failed = ds.ApplyUpdates(-1);
    if (*c.refusal) {
      EXPECT_EQ(failed, 1);
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].rfind(c.refusal, 0), 0u) << seen[0];
      EXPECT_EQ(ds.ChangeCount(), 1);
    } else {
      EXPECT_EQ(failed, 0);
      EXPECT_TRUE(seen.empty()) << seen.front();
      EXPECT_EQ(ds.ChangeCount(), 0);
    }
    EXPECT_EQ(everyrow(), c.rows);
    // Put back what a case wrote.
    conn.Execute("DELETE FROM t");
    conn.Execute("INSERT INTO t VALUES (1, 'root', NULL), (2, 'child', 1)");
    conn.Execute("DELETE FROM " + sql::ident(otherdb) + ".t");
    conn.Execute("INSERT INTO " + sql::ident(otherdb) + ".t VALUES (1, 'far', NULL), (2, 'far2', 1)");
    conn.Execute("DELETE FROM nk");
    conn.Execute("INSERT INTO nk VALUES (1, 'box', 5), (2, 'BOX ', 5), (3, 'böx', 5)");
  }
}

// A table named without its database is one of the session's current database, also after a
// USE statement changed it.
TEST_F(EditRowTest, ATableWithoutItsDatabaseIsOneOfTheCurrentDatabase) {
  conn.Execute("USE " + sql::ident(otherdb));
  SqlDataSet ds(&conn);
  ds.Open("SELECT id, name FROM t WHERE id = 2");
  ASSERT_EQ(ds.RecordCount(), 1);
  ds.Edit();
  ds.SetText("name", "new");
  ds.Post();
  EXPECT_EQ(ds.ApplyUpdates(-1), 0);
  EXPECT_EQ(everyrow(), (std::vector<std::string>{"1|root|~", "2|child|1", "1|box|5", "2|BOX |5",
                                                  "3|böx|5", "other 1|far|~", "other 2|new|1"}));
}

// Every statement of an apply names the table with the database its rows were read from: a
// USE of another database that holds a table of the same name between reading and applying
// moves no change there, whatever statement of the same text was prepared before and where.
TEST_F(EditRowTest, AChangeGoesToTheDatabaseItsRowsWereReadFromAfterAUse) {
  const std::vector<std::string> before = {"1|root|~", "2|child|1", "1|box|5", "2|BOX |5",
                                           "3|böx|5", "other 1|far|~", "other 2|far2|1"};
  struct Case {
    const char* name;
    SqlUpdateKind kind;
    std::vector<std::string> rows;  // what the server holds afterwards
  };
  std::vector<std::string> inserted = before;
  inserted.insert(inserted.begin() + 2, "3|new|~");
  std::vector<std::string> deleted = before;
  deleted.erase(deleted.begin() + 1);
  std::vector<std::string> edited = before;
  edited[1] = "2|new|1";
  const Case cases[] = {
      {"an edit", SqlUpdateKind::Modify, edited},
      {"a deletion", SqlUpdateKind::Delete, deleted},
      {"a new row", SqlUpdateKind::Insert, inserted},
  };
  auto change = [](SqlDataSet& ds, SqlUpdateKind kind) {
    if (kind == SqlUpdateKind::Insert) {
      ds.Append();
      ds.SetText("id", "3");
      ds.SetText("name", "new");
      ds.Post();
      return;
    }
    ASSERT_TRUE(ds.Locate("id", {"2"}, false, false));
    if (kind == SqlUpdateKind::Delete) {
      ds.Delete();
      return;
    }
    ds.Edit();
    ds.SetText("name", "new");
    ds.Post();
  };
  auto putback = [&] {
    conn.Execute("DELETE FROM " + sql::ident(dbname) + ".t");
    conn.Execute("INSERT INTO " + sql::ident(dbname) +
                 ".t VALUES (1, 'root', NULL), (2, 'child', 1)");
    conn.Execute("DELETE FROM " + sql::ident(otherdb) + ".t");
    conn.Execute("INSERT INTO " + sql::ident(otherdb) +
                 ".t VALUES (1, 'far', NULL), (2, 'far2', 1)");
  };
  // Earlier applies of the same change: none, one in this database, one in the other.
  for (const char* earlier : {"", "this", "other"})
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(std::string("the same statement prepared before in: ") + earlier);
    // Every history starts on a session of its own (nothing prepared).
    conn.Connect(sqltest::serverparams());
    conn.SelectDatabase(dbname);
    if (*earlier) {
      conn.SelectDatabase(std::string(earlier) == "this" ? dbname : otherdb);
      SqlDataSet ds(&conn);
      ds.Open("SELECT id, name FROM t");
      change(ds, c.kind);
      ASSERT_EQ(ds.ApplyUpdates(-1), 0);
      putback();
      conn.SelectDatabase(dbname);
    }
    SqlDataSet ds(&conn);
    ds.Open("SELECT id, name FROM t");
    change(ds, c.kind);
    conn.Execute("USE " + sql::ident(otherdb));
    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    EXPECT_EQ(everyrow(), c.rows);
    putback();
  }
}

// A key read through the connection's latin1 with "?" for a character latin1 cannot carry
// ("Łodz" reads as "?odz", as the row "?odz" does) finds another row or none: while a row of
// the table reads as that key and lost characters of it, an edit or deletion of a row read
// with it is refused naming the table and the row, and nothing changes. A key with "?" that
// no such row shares finds its row (one request more), a key without one as before (none).
TEST_F(EditRowTest, AKeyThatLostCharactersOnItsWayFindsNoRow) {
  conn.Execute("CREATE TABLE u (name VARCHAR(10) PRIMARY KEY, n INT) CHARACTER SET utf8mb4");
  conn.Execute("CREATE TABLE uk (name VARCHAR(10), n INT) CHARACTER SET utf8mb4");
  const std::string lodz = "_utf8mb4 X'C5816F647A'";  // "Łodz"
  auto putback = [&] {
    conn.Execute("DELETE FROM u");
    conn.Execute("INSERT INTO u VALUES ('?odz', 1), (" + lodz +
                 ", 1), ('Lodz', 1), (_utf8mb4 X'4DC3BC6C6C65723F', 1)");  // "Müller?"
    conn.Execute("DELETE FROM uk");
    conn.Execute("INSERT INTO uk VALUES ('?odz', 1), (" + lodz + ", 1)");
  };
  auto held = [&] {
    std::vector<std::string> out;
    for (const char* q : {"SELECT HEX(name), n FROM u ORDER BY HEX(name)",
                          "SELECT HEX(name), n FROM uk ORDER BY HEX(name)"})
      for (const std::string& line : serverrows(q)) out.push_back(line);
    return out;
  };
  putback();
  const std::vector<std::string> before = held();
  ASSERT_EQ(before, (std::vector<std::string>{"3F6F647A|1", "4C6F647A|1", "4DC3BC6C6C65723F|1",
                                              "C5816F647A|1", "3F6F647A|1", "C5816F647A|1"}));
  auto with = [&](std::size_t at, const char* line) { return rowsafter(before, at, line); };
  // The rows in the order of their bytes: "?odz", "Lodz", "Müller?", "Łodz" read as "?odz".
  const std::string keyed = "SELECT name, n FROM u ORDER BY HEX(name)";
  const std::string keyless = "SELECT name, n FROM uk ORDER BY HEX(name)";
  struct Case {
    const char* name;
    std::string sql;
    int row;             // 1-based
    SqlUpdateKind kind;  // Modify (n set to 7) or Delete
    std::vector<std::string> rows;
    const char* refusal;  // empty when the change is written
    int checks;           // requests asking whether the key lost characters
  };
  const char* lost = "The row of table u read as name = '?odz' cannot be told from a row whose "
                     "key lost characters on the way to the client; it is left as it is";
  const char* lostkeyless = "The row of table uk read as name = '?odz', n = '1' cannot be told "
                            "from a row whose key lost characters on the way to the client; it is "
                            "left as it is";
  const Case cases[] = {
      {"the edit of the row that is \"Łodz\"", keyed, 4, SqlUpdateKind::Modify, before, lost, 1},
      {"the deletion of the row that is \"Łodz\"", keyed, 4, SqlUpdateKind::Delete, before, lost,
       1},
      {"the edit of the row that is \"?odz\"", keyed, 1, SqlUpdateKind::Modify, before, lost, 1},
      {"the deletion of the row that is \"?odz\"", keyed, 1, SqlUpdateKind::Delete, before, lost,
       1},
      {"a keyless edit of the row that is \"Łodz\"", keyless, 2, SqlUpdateKind::Modify, before,
       lostkeyless, 1},
      {"a keyless deletion of the row that is \"Łodz\"", keyless, 2, SqlUpdateKind::Delete,
       before, lostkeyless, 1},
      {"a keyless edit of the row that is \"?odz\"", keyless, 1, SqlUpdateKind::Modify, before,
       lostkeyless, 1},
      {"a key with \"?\" that lost nothing", keyed, 3, SqlUpdateKind::Modify,
       with(2, "4DC3BC6C6C65723F|7"), "", 1},
      {"a key without \"?\"", keyed, 2, SqlUpdateKind::Modify, with(1, "4C6F647A|7"), "", 0},
      {"a key without \"?\" deleted", keyed, 2, SqlUpdateKind::Delete, with(1, nullptr), "", 0},
  };
  std::vector<std::string> traced;
  conn.SetTracer([&](const std::string& text) { traced.push_back(text); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SqlDataSet ds(&conn);
    ds.Open(c.sql);
    ds.SetRecNo(c.row);
    if (c.kind == SqlUpdateKind::Delete) {
      ds.Delete();
    } else {
      ds.Edit();
      ds.SetText("n", "7");
      ds.Post();
    }
    std::vector<std::string> seen;
    ds.OnUpdateError = [&](SqlDataSet&, const SqlUpdateError& e) { seen.push_back(e.Message); };
    traced.clear();
    const int failed = ds.ApplyUpdates(-1);
    int checks = 0;
    for (const std::string& text : traced) checks += text.rfind("SELECT 1 FROM", 0) == 0 ? 1 : 0;
    EXPECT_EQ(checks, c.checks);
    if (*c.refusal) {
      EXPECT_EQ(failed, 1);
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0], c.refusal);
      EXPECT_EQ(ds.ChangeCount(), 1);
    } else {
      EXPECT_EQ(failed, 0);
      EXPECT_TRUE(seen.empty()) << seen.front();
    }
    EXPECT_EQ(held(), c.rows);
    putback();
  }
}

// Texts of a table in another database compare by that table's own collations, never by those
// of a table of the same name in the current database.
TEST_F(EditRowTest, KeysOfATableInAnotherDatabaseCompareByItsOwnCollations) {
  conn.Execute("CREATE TABLE " + sql::ident(otherdb) +
               ".c (id INT PRIMARY KEY, code VARCHAR(10) COLLATE latin1_bin)");
  conn.Execute("INSERT INTO " + sql::ident(otherdb) + ".c VALUES (1, 'box')");
  conn.Execute("CREATE TABLE c (id INT PRIMARY KEY, code VARCHAR(10) COLLATE latin1_swedish_ci)");
  for (const bool qualified : {true, false}) {
    SCOPED_TRACE(qualified ? "named with its database" : "after USE");
    if (!qualified) conn.Execute("USE " + sql::ident(otherdb));
    SqlDataSet ds(&conn);
    ds.Open(qualified ? "SELECT id, code FROM " + sql::ident(otherdb) + ".c" : "SELECT id, code FROM c");
    ASSERT_EQ(ds.RecordCount(), 1);
    // latin1_bin tells "BOX" from "box", as the server's WHERE does.
    EXPECT_FALSE(ds.Locate("code", {"BOX"}, true, false));
    EXPECT_TRUE(ds.Locate("code", {"box"}, true, false));
  }
}

// A change that reached two rows takes the whole apply back with it: what the apply wrote
// before it is undone and stays pending, and its handler may cancel that change alone.
TEST_F(EditRowTest, AChangeThatReachedTwoRowsUndoesTheApply) {
  struct Case {
    SqlReconcileAction answer;
    int pending;            // changes left
    const char* local;      // qty of the data set's rows, in order
  };
  const Case cases[] = {
      {SqlReconcileAction::Skip, 2, "6|5|7"},
      {SqlReconcileAction::Cancel, 1, "5|5|7"},
      {SqlReconcileAction::Abort, 2, "6|5|7"},
      {SqlReconcileAction::Correct, 2, "6|5|7"},
  };
  // In a transaction of the apply's own, and inside a caller's (under the apply's savepoint).
  for (const bool caller : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    SCOPED_TRACE(caller ? "inside a caller's transaction" : "in the apply's own transaction");
    SqlDataSet ds(&conn);
    ds.Open("SELECT name, qty FROM nk ORDER BY id");
    ASSERT_EQ(ds.RecordCount(), 3);
    ds.Last();
    ds.Edit();
    ds.SetText("qty", "7");  // 'böx': one row
    ds.Post();
    ds.First();
    ds.Edit();
    ds.SetText("qty", "6");  // 'box': 'BOX ' too
    ds.Post();
    std::vector<std::string> seen;
    ds.OnReconcileError = [&](SqlDataSet&, SqlUpdateError& e) {
      seen.push_back(platform::sqlupdatekindname(e.Kind) + " " + e.Message);
      if (c.answer == SqlReconcileAction::Correct) e.SetNewValue("qty", "8");
      return c.answer;
    };
    if (caller) conn.Execute("START TRANSACTION");
    EXPECT_EQ(ds.ApplyUpdates(-1), 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "Modify The update of one row reached 2 rows of table nk; it is undone and refused");
    EXPECT_EQ(conn.InTransaction(), caller);
    if (caller) {
      // The caller's transaction goes on with nothing of the apply in it.
      const auto mine = conn.Query("SELECT qty FROM nk ORDER BY id");
      ASSERT_EQ(mine.RowCount(), 3);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(mine.Text(i, 0), "5");
      conn.Execute("COMMIT");
    }
    EXPECT_EQ(serverrows("SELECT qty FROM nk ORDER BY id"),
              (std::vector<std::string>{"5", "5", "5"}));
    EXPECT_EQ(ds.ChangeCount(), c.pending);
    std::string local;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      local += (local.empty() ? "" : "|") + ds.AsText("qty");
      if (ds.RecNo() == ds.RecordCount()) break;
    }
    EXPECT_EQ(local, c.local);
  }
}

// A lab's own table whose unique barcode may be NULL, read as a price grid without its id: inside
// the program's unit (START TRANSACTION, or autocommit off) one change, or several in one apply, of
// a frame named by a barcode that holds NULL reaches another frame too. It is refused as undone,
// and undone it is: after the program's COMMIT nothing of the apply is on the server. By a
// barcode that holds none, the changes are stored. Both accounts.
TEST_F(EditRowTest, AChangeThatReachedMoreRowsInsideTheProgramsUnitIsUndone) {
  const sqltest::Account lab("labgrid" + dbname, "SELECT, INSERT, UPDATE, DELETE, EXECUTE ON `" + dbname + "`.*");
  conn.Execute("CREATE TABLE frames (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, barcode VARCHAR(12) NULL, "
               "price INT NOT NULL, UNIQUE KEY barcode (barcode)) ENGINE=InnoDB");
  for (const sqltest::Account* account : {static_cast<const sqltest::Account*>(nullptr), &lab}) {
    SqlConnection caller;
    caller.Connect(otherparams(account));
    for (const bool acoff : {false, true}) {
      for (const bool null : {true, false}) {
        for (const bool several : {false, true}) {
          for (const SqlUpdateKind kind : {SqlUpdateKind::Modify, SqlUpdateKind::Delete}) {
            SCOPED_TRACE(std::string(account ? "lab account" : "full account") +
                         (acoff ? ", autocommit off" : ", START TRANSACTION") +
                         (null ? ", by a barcode that holds NULL" : ", by a barcode") +
                         (several ? ", several changes in one apply" : ", one change") +
                         (kind == SqlUpdateKind::Delete ? ", a deletion" : ", a new price"));
            conn.Execute("DELETE FROM frames");
            conn.Execute("INSERT INTO frames VALUES (1, NULL, 10), (2, NULL, 10), (3, 'X3', 10), (4, 'X4', 10)");
            SqlDataSet ds(&caller);
            ds.Open("SELECT barcode, price FROM frames ORDER BY id");
            if (acoff) caller.Execute("SET autocommit = 0");
            caller.Execute(acoff ? "COMMIT" : "START TRANSACTION");
            if (several) {
              ds.SetRecNo(4);  // X4's price, by a barcode
              ds.Edit();
              ds.SetText("price", "14");
              ds.Post();
            }
            ds.SetRecNo(null ? 1 : 3);
            if (kind == SqlUpdateKind::Delete) {
              ds.Delete();
            } else {
              ds.Edit();
              ds.SetText("price", "12");
              ds.Post();
            }
            std::vector<std::string> seen;
            ds.OnUpdateError = [&](SqlDataSet&, const SqlUpdateError& e) { seen.push_back(e.Message); };
            const int failed = ds.ApplyUpdates(-1);
            caller.Execute("COMMIT");
            if (acoff) caller.Execute("SET autocommit = 1");
            const std::vector<std::string> server = serverrows("SELECT CONCAT(id, ':', price) FROM frames ORDER BY id");
            if (null) {
              EXPECT_EQ(failed, 1);
              ASSERT_EQ(seen.size(), 1u);
              EXPECT_EQ(seen[0], std::string(kind == SqlUpdateKind::Delete ? "The deletion" : "The update") +
                                     " of one row reached 2 rows of table frames; it is undone and refused");
              EXPECT_EQ(server, (std::vector<std::string>{"1:10", "2:10", "3:10", "4:10"}))
                  << "a change said undone is on the server";
            } else {
              EXPECT_EQ(failed, 0);
              EXPECT_TRUE(seen.empty()) << seen.front();
              std::vector<std::string> want = {"1:10", "2:10", kind == SqlUpdateKind::Delete ? "" : "3:12",
                                               several ? "4:14" : "4:10"};
              std::erase(want, "");
              EXPECT_EQ(server, want);
            }
            if (HasFailure()) return;
          }
        }
      }
    }
  }
}

}  // namespace
