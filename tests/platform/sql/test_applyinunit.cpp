// A change written through a data set inside the program's unit: the usual row goes as the kept
// prepared statement alone where the server keeps it to one row, and a change that reached more
// rows than the row it names is never committed, whatever key named it and however another
// workstation changed the table's definition during the day.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/sqldataset.h"
#include "platform/sqlhelpers.h"
#include "tests/platform/sql/sqltestserver.h"

using platform::SqlConnection;
using platform::SqlDataSet;
using platform::SqlUpdateError;
using platform::SqlUpdateKind;

namespace {

// A lab's tables, six rows each (ids 1 to 6, price 10): frames with a unique barcode that may be
// NULL (rows 1 and 2 hold none), lens lines whose job, side and price are no key (rows 1 and 2
// alike), and a price grid with a unique code that is never NULL.
void makeunittable(SqlConnection& c, const std::string& table) {
  c.Execute("DROP TABLE IF EXISTS " + table);
  if (table == "frames") {
    c.Execute("CREATE TABLE frames (id INT NOT NULL PRIMARY KEY, barcode VARCHAR(12) NULL, price INT NOT NULL, "
              "UNIQUE KEY barcode (barcode)) ENGINE=InnoDB");
    c.Execute("INSERT INTO frames VALUES (1, NULL, 10), (2, NULL, 10), (3, 'X3', 10), (4, 'X4', 10), (5, 'X5', 10), "
              "(6, 'X6', 10)");
  } else if (table == "lenses") {
    c.Execute("CREATE TABLE lenses (id INT NOT NULL PRIMARY KEY, job INT NOT NULL, side CHAR(1) NOT NULL, "
              "price INT NOT NULL) ENGINE=InnoDB");
    c.Execute("INSERT INTO lenses VALUES (1, 7, 'R', 10), (2, 7, 'R', 10), (3, 8, 'L', 10), (4, 9, 'R', 10), "
              "(5, 9, 'L', 10), (6, 10, 'R', 10)");
  } else {
    c.Execute("CREATE TABLE grid (id INT NOT NULL PRIMARY KEY, code VARCHAR(12) NOT NULL, price INT NOT NULL, "
              "UNIQUE KEY code (code)) ENGINE=InnoDB");
    c.Execute("INSERT INTO grid VALUES (1, 'C1', 10), (2, 'C2', 10), (3, 'C3', 10), (4, 'C4', 10), (5, 'C5', 10), "
              "(6, 'C6', 10)");
  }
}

// One change named by a row of a list, inside the program's unit.
struct UnitChangeCase {
  UnitChangeCase(const char* name, const char* table, const char* list, int row, bool reaches,
                 std::vector<std::string> between = {}, bool reopen = false)
      : name(name), table(table), list(list), row(row), reaches(reaches), between(std::move(between)),
        reopen(reopen) {}
  const char* name;
  const char* table;
  const char* list;   // ordered by id: the record number is the id
  int row;            // the row the change names
  bool reaches;       // ... which reaches another row too
  std::vector<std::string> between;  // another workstation's statements between the units
  bool reopen = false;               // the list read again after them
  std::vector<std::string> inside;   // another workstation's statements inside the unit ...
  bool waits = false;                // ... which wait for the unit (NOWAIT: refused at once)
  const char* undo = nullptr;        // the program's undo to its savepoint (made as the unit began)
  std::vector<std::string> program;  // the program's own statements inside the unit
  // Alone in its apply, the change went as the kept statement where the server no longer keeps
  // it to one row: nothing can undo it alone, the unit is refused with it.
  bool refusesunit = false;
};

// A unit of the program before (rows 6 and 5 priced 11 in an apply each: the data set takes the
// table's key, and reads the table's keys as the unit holds it), another
// workstation's statements between, then the unit: two changes of other rows in an apply each
// (rows 5 and 6 priced 13: the unit holds the table), what the case runs inside, then the change
// of the case's row (priced 12 or deleted; with several, after row 4 priced 14 in the same apply)
// and the program's COMMIT. A change that reached another row is never committed: said undone, it
// is undone and the unit commits without it; said refused with the unit (only where the case
// says so), the COMMIT fails naming it and the ROLLBACK goes through. Every change answered
// stored is on the server after the COMMIT.
void rununitchange(const UnitChangeCase& c, const platform::SqlConnectParams& callerparams, SqlConnection& admin,
                   SqlConnection& other, bool acoff, bool several, SqlUpdateKind kind) {
  makeunittable(admin, c.table);
  SqlConnection caller;
  caller.Connect(callerparams);
  SqlDataSet ds(&caller);
  ds.Open(c.list);
  ASSERT_EQ(ds.RecordCount(), 6);
  auto price = [&](int row, const char* value) {
    ds.SetRecNo(row);
    ds.Edit();
    ds.SetText("price", value);
    ds.Post();
  };
  std::vector<std::string> seen;
  ds.OnUpdateError = [&](SqlDataSet&, const SqlUpdateError& e) { seen.push_back(e.Message); };
  if (acoff) caller.Execute("SET autocommit = 0");
  caller.Execute(acoff ? "COMMIT" : "START TRANSACTION");
  for (const int row : {6, 5}) {
    price(row, "11");
    ASSERT_EQ(ds.ApplyUpdates(-1), 0);
  }
  caller.Execute("COMMIT");
  for (const std::string& s : c.between) other.Execute(s);
  if (c.reopen) ds.Open(c.list);
  const std::string lines = std::string("SELECT CONCAT(id, ':', price) FROM ") + c.table + " ORDER BY id, price";

  caller.Execute(acoff ? "COMMIT" : "START TRANSACTION");
  if (c.undo) caller.Execute("SAVEPOINT top");
  for (const int row : {5, 6}) {
    price(row, "13");
    ASSERT_EQ(ds.ApplyUpdates(-1), 0) << (seen.empty() ? "" : seen.back());
  }
  if (c.undo) caller.Execute(c.undo);
  for (const std::string& s : c.inside) {
    if (c.waits)
      EXPECT_THROW(other.Execute(s), platform::SqlError) << s << ": the definition changed under the unit";
    else
      other.Execute(s);
  }
  // What the server held before the unit, and what another workstation stored since.
  const std::vector<std::string> before = sqltest::rowlines(admin, lines);
  for (const std::string& s : c.program) caller.Execute(s);
  if (several) price(4, "14");
  ds.SetRecNo(c.row);
  if (kind == SqlUpdateKind::Delete) {
    ds.Delete();
  } else {
    ds.Edit();
    ds.SetText("price", "12");
    ds.Post();
  }
  const int failed = ds.ApplyUpdates(-1);
  std::string commitfailure;
  try {
    caller.Execute("COMMIT");
  } catch (const platform::SqlError& e) {
    commitfailure = e.what();
    EXPECT_NO_THROW(caller.Execute("ROLLBACK"));
  }
  if (acoff) caller.Execute("SET autocommit = 1");

  std::vector<std::string> want = before;
  auto set = [&](int id, const char* value) {
    for (std::string& line : want)
      if (line.rfind(std::to_string(id) + ":", 0) == 0) line = std::to_string(id) + ":" + value;
  };
  const std::string reached = std::string(kind == SqlUpdateKind::Delete ? "The deletion" : "The update") +
                              " of one row reached 2 rows of table " + c.table;
  if (c.reaches) {
    EXPECT_EQ(failed, 1);
    ASSERT_EQ(seen.size(), 1u);
    if (c.refusesunit && !several) {
      EXPECT_EQ(seen[0], reached + "; it is refused, and the transaction with it until it is rolled back");
      EXPECT_NE(commitfailure.find(reached), std::string::npos) << "the COMMIT answered: " << commitfailure;
    } else {
      EXPECT_EQ(seen[0], reached + "; it is undone and refused");
      EXPECT_EQ(commitfailure, "") << "a unit whose change was said undone could not be committed";
    }
  } else {
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(seen.empty()) << seen.front();
    EXPECT_EQ(commitfailure, "");
    if (several) set(4, "14");
    if (kind == SqlUpdateKind::Delete)
      std::erase_if(want, [&](const std::string& line) { return line.rfind(std::to_string(c.row) + ":", 0) == 0; });
    else
      set(c.row, "12");
  }
  if (!c.undo) {
    set(5, "13");
    set(6, "13");
  }
  if (!commitfailure.empty()) want = before;
  EXPECT_EQ(sqltest::rowlines(admin, lines), want) << "a change that reached another row is on the server, or one "
                                                      "answered stored is not";
}

class UnitChangeTest : public sqltest::SqlTest {
 protected:
  // Every case on both accounts, with START TRANSACTION and with autocommit off, one change and
  // several in one apply, an update and a deletion. The program's own statements need the full
  // account.
  void runall(const std::vector<UnitChangeCase>& cases) {
    const sqltest::Account lab("labunit" + dbname, "SELECT, INSERT, UPDATE, DELETE, EXECUTE ON `" + dbname + "`.*");
    SqlConnection other;
    other.Connect(otherparams());
    for (const sqltest::Account* account : {static_cast<const sqltest::Account*>(nullptr), &lab})
      for (const UnitChangeCase& c : cases) {
        if (account && !c.program.empty()) continue;
        for (const bool acoff : {false, true})
          for (const bool several : {false, true})
            for (const SqlUpdateKind kind : {SqlUpdateKind::Modify, SqlUpdateKind::Delete}) {
              SCOPED_TRACE(std::string(c.name) + (account ? ", lab account" : ", full account") +
                           (acoff ? ", autocommit off" : ", START TRANSACTION") +
                           (several ? ", several changes in one apply" : ", one change") +
                           (kind == SqlUpdateKind::Delete ? ", a deletion" : ", a new price"));
              rununitchange(c, otherparams(account), conn, other, acoff, several, kind);
              if (HasFailure()) return;
            }
      }
  }
};

// By each kind of key as the lab's table stands: a barcode that holds NULL and one that holds
// none (through a list without the frame's id), a list without any key, the primary key, a unique
// code that is never NULL.
TEST_F(UnitChangeTest, AChangeByEachKindOfKeyIsStoredOrNeverCommitted) {
  const char* const byid = "SELECT id, barcode, price FROM frames ORDER BY id";
  const char* const bybarcode = "SELECT barcode, price FROM frames ORDER BY id";
  const char* const bycode = "SELECT code, price FROM grid ORDER BY id";
  const char* const keyless = "SELECT job, side, price FROM lenses ORDER BY id";
  runall({
      {"a barcode that holds NULL", "frames", bybarcode, 1, true},
      {"a barcode", "frames", bybarcode, 3, false},
      {"a list without its key, a row like another", "lenses", keyless, 1, true},
      {"a list without its key, a row of its own", "lenses", keyless, 3, false},
      {"the primary key", "frames", byid, 3, false},
      {"a unique code that is never NULL", "grid", bycode, 3, false},
  });
}

// A key whose definition another workstation changed during the day: between two units (the
// data set keeps the key it took before), or inside the unit, where it waits for the unit's end,
// unless the program let the table go by an undo to a savepoint made before the unit's first
// change (by words, or inside a procedure); and a table the program shadowed inside the unit by a
// temporary table of its name.
TEST_F(UnitChangeTest, AKeyChangedByAnotherWorkstationsDefinitionNeverCommitsAChangeThatReachedMoreRows) {
  conn.Execute("CREATE PROCEDURE undotop() ROLLBACK TO SAVEPOINT top");
  const char* const byid = "SELECT id, barcode, price FROM frames ORDER BY id";
  const char* const bycode = "SELECT code, price FROM grid ORDER BY id";
  const std::vector<std::string> dropid = {"ALTER TABLE frames DROP PRIMARY KEY", "INSERT INTO frames VALUES (3, NULL, 10)"};
  UnitChangeCase waited{"the primary key dropped inside the unit", "frames", byid, 3, false};
  waited.inside = {"ALTER TABLE frames NOWAIT DROP PRIMARY KEY"};
  waited.waits = true;
  UnitChangeCase nullable{"the unique code made NULL-able inside the unit", "grid", bycode, 3, false};
  nullable.inside = {"ALTER TABLE grid NOWAIT MODIFY code VARCHAR(12) NULL"};
  nullable.waits = true;
  UnitChangeCase letgo{"the primary key dropped inside the unit after the program's undo to its savepoint",
                       "frames", byid, 3, true};
  letgo.undo = "ROLLBACK TO SAVEPOINT top";
  letgo.inside = dropid;
  UnitChangeCase letgocall = letgo;
  letgocall.name = "the primary key dropped inside the unit after an undo to the program's savepoint in a procedure";
  letgocall.undo = "CALL undotop()";
  UnitChangeCase shadowed{"the primary key of a temporary table the program made of the table's name", "frames",
                          byid, 3, true};
  shadowed.program = {"CREATE TEMPORARY TABLE frames (id INT NOT NULL, barcode VARCHAR(12) NULL, price INT NOT NULL)",
                      "INSERT INTO frames VALUES (3, 'X3', 10), (3, 'X3', 10), (4, 'X4', 10)"};
  shadowed.refusesunit = true;
  runall({
      {"the primary key dropped between units, an id repeated", "frames", byid, 3, true, dropid},
      {"the unique code's index dropped between units, a code repeated", "grid", bycode, 3, true,
       {"ALTER TABLE grid DROP INDEX code", "INSERT INTO grid VALUES (7, 'C3', 10)"}},
      {"the unique code made NULL-able between units, the list read again", "grid", bycode, 1, true,
       {"ALTER TABLE grid MODIFY code VARCHAR(12) NULL", "UPDATE grid SET code = NULL WHERE id IN (1, 2)"}, true},
      waited,
      nullable,
      letgo,
      letgocall,
      shadowed,
  });
}

// A walk that writes each row in an apply of its own inside one unit of the program: what each
// apply sends, row after row ("savepoint": the change as text with the apply's savepoint in one
// request; "keys": the table's keys read from the server; "kept": the kept prepared statement
// alone). The unit's first change takes the table under its savepoint; the second reads the
// table's keys; from then on a change by a key the server keeps unique and never NULL, and any
// insert, goes as the kept statement alone, also with a procedure called per row; every other
// change, and every change of a unit where a savepoint of the program's stood before its first
// change (made by words, through EXECUTE IMMEDIATE, an SQL or the connection's prepared statement,
// or a procedure), keeps the savepoint. Both accounts.
TEST_F(UnitChangeTest, EachRowOfAWalkInOneUnitGoesAsTheKeptStatementWhereTheServerKeepsItToOneRow) {
  const sqltest::Account lab("labwalk" + dbname, "SELECT, INSERT, UPDATE, DELETE, EXECUTE ON `" + dbname + "`.*");
  conn.Execute("CREATE PROCEDURE touchframe(IN p INT) UPDATE frames SET barcode = barcode WHERE id = p");
  conn.Execute("CREATE PROCEDURE markmine() SAVEPOINT mine");
  struct Case {
    Case(const char* name, const char* table, const char* list, std::vector<std::string> shapes,
         const char* call = nullptr, std::vector<std::string> first = {}, bool add = false)
        : name(name), table(table), list(list), shapes(std::move(shapes)), call(call), first(std::move(first)),
          add(add) {}
    const char* name;
    const char* table;
    const char* list;
    std::vector<std::string> shapes;  // of the applies of rows 3 to 6 (or of four new rows)
    const char* call;                 // a procedure called after each row's apply, with its id
    // The program's statements as the unit begins ("prepared:" through the connection's Prepare).
    std::vector<std::string> first;
    bool add;                         // four new rows instead
  };
  const std::vector<std::string> kept = {"savepoint", "keys + kept", "kept", "kept"};
  const std::vector<std::string> guarded = {"savepoint", "keys + savepoint", "savepoint", "savepoint"};
  const std::vector<std::string> guardedall = {"savepoint", "savepoint", "savepoint", "savepoint"};
  const char* const byid = "SELECT id, barcode, price FROM frames ORDER BY id";
  const Case cases[] = {
      {"the primary key", "frames", byid, kept},
      {"a unique code that is never NULL", "grid", "SELECT code, price FROM grid ORDER BY id", kept},
      {"the primary key, a procedure called per row", "frames", byid, kept, "touchframe"},
      {"new rows", "frames", byid, {"kept", "kept", "kept", "kept"}, nullptr, {}, true},
      {"a barcode that may be NULL", "frames", "SELECT barcode, price FROM frames ORDER BY id", guarded},
      {"a list without its key", "lenses", "SELECT job, side, price FROM lenses ORDER BY id", guarded},
      {"the primary key, in a unit the program began with a savepoint", "frames", byid, guardedall, nullptr,
       {"SAVEPOINT mine"}},
      {"the primary key, in a unit begun with a savepoint through EXECUTE IMMEDIATE", "frames", byid, guardedall,
       nullptr, {"EXECUTE IMMEDIATE 'SAVEPOINT mine'"}},
      {"the primary key, in a unit begun with a savepoint of an SQL prepared statement", "frames", byid, guardedall,
       nullptr, {"PREPARE mark FROM 'SAVEPOINT mine'", "EXECUTE mark"}},
      {"the primary key, in a unit begun with a savepoint of the connection's prepared statement", "frames", byid,
       guardedall, nullptr, {"prepared:SAVEPOINT mine"}},
      {"the primary key, in a unit begun with a procedure that makes a savepoint", "frames", byid, guardedall,
       nullptr, {"CALL markmine()"}},
  };
  for (const sqltest::Account* account : {static_cast<const sqltest::Account*>(nullptr), &lab})
    for (const bool acoff : {false, true})
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (account ? ", lab account" : ", full account") +
                     (acoff ? ", autocommit off" : ", START TRANSACTION"));
        makeunittable(conn, c.table);
        SqlConnection caller;
        caller.Connect(otherparams(account));
        SqlDataSet ds(&caller);
        ds.Open(c.list);
        std::vector<std::string> traced;
        caller.SetTracer([&](const std::string& text) { traced.push_back(text); });
        if (acoff) caller.Execute("SET autocommit = 0");
        caller.Execute(acoff ? "COMMIT" : "START TRANSACTION");
        for (const std::string& s : c.first) {
          if (s.rfind("prepared:", 0) == 0)
            caller.Prepare(s.substr(9))->Execute({});
          else
            caller.Execute(s);
        }
        std::vector<std::string> shapes;
        for (int row = 3; row <= 6; ++row) {
          if (c.add) {
            ds.Append();
            ds.SetText("id", std::to_string(row + 4));
          } else {
            ds.SetRecNo(row);
            ds.Edit();
          }
          ds.SetText("price", "12");
          ds.Post();
          traced.clear();
          ASSERT_EQ(ds.ApplyUpdates(-1), 0);
          std::string shape;
          for (const std::string& text : traced)
            shape += (shape.empty() ? "" : " + ") +
                     (text.rfind(std::string("SAVEPOINT ") + platform::SqlApplySavepoint + ";", 0) == 0 ? std::string("savepoint")
                      : text.rfind("SHOW INDEX", 0) == 0                                               ? std::string("keys")
                      : text.rfind("UPDATE ", 0) == 0 || text.rfind("INSERT ", 0) == 0                 ? std::string("kept")
                                                                                                       : text);
          shapes.push_back(shape);
          if (c.call) caller.Execute(std::string("CALL ") + c.call + "(" + std::to_string(c.add ? row + 4 : row) + ")");
        }
        caller.Execute("COMMIT");
        if (acoff) caller.Execute("SET autocommit = 1");
        EXPECT_EQ(shapes, c.shapes);
        EXPECT_EQ(sqltest::rowlines(conn, std::string("SELECT COUNT(*) FROM ") + c.table + " WHERE price = 12"),
                  std::vector<std::string>{"4"});
        if (HasFailure()) return;
      }
}

}  // namespace
