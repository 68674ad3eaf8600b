// The data set engine on the real server: loading, cursor, editing with the post-time key
// check, the change log and how it is applied (SQL per where mode and key flags, bound
// values, conflicts with other users, reconcile answers), client indexes, searches and
// aggregates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/sqldataset.h"
#include "platform/sqlhelpers.h"
#include "tests/platform/sql/sqltestserver.h"
#include "tests/support/endsession.h"

using platform::SqlConnection;
using platform::SqlDataSet;
using platform::SqlDataSetState;
using platform::SqlError;
using platform::SqlOutcome;
using platform::SqlProviderFlags;
using platform::SqlReconcileAction;
using platform::SqlUpdateError;
using platform::SqlUpdateKind;
using platform::SqlWhereMode;
namespace sql = platform::sql;

namespace {

// Runs each test against a live server with two sessions: conn, from the base class, carries the
// data set under test, while other plays another user and reads results back. A check made through
// other sees what the server holds, not what the data set remembers. The tracer appends conn's
// statements to traced, so a test can also compare the exact SQL an apply wrote.
class SqlDataSetTest : public sqltest::SqlTest {
 protected:
  // The base SetUp runs first because conn must exist before the tracer is set on it. The tracer
  // captures this and writes to the fixture's own list.
  void SetUp() override {
    SqlTest::SetUp();
    other.Connect(otherparams());
    conn.SetTracer([this](const std::string& s) { traced.push_back(s); });
  }
  // Rows of the table as "a|b|c" lines (NULL as "~"), read by another connection.
  std::vector<std::string> serverrows(const std::string& query) { return sqltest::rowlines(other, query); }
  // Reads one field of every row in the data set's current order, so it shows the effect of an
  // index as well as of edits. It moves the cursor: afterwards it stands on the last row, because
  // the RecNo test leaves the loop before another Next. An empty set is at Eof at once and gives
  // an empty list.
  std::vector<std::string> column(SqlDataSet& ds, int field) {
    std::vector<std::string> out;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      out.push_back(ds.AsText(field));
      if (ds.RecNo() == ds.RecordCount()) break;
    }
    return out;
  }
  // Searches from the newest statement backwards for one that starts with UPDATE, DELETE or
  // INSERT; rfind with position 0 tests the prefix. Statements of other kinds that ran after the
  // write are passed over. The match is case-sensitive, and the result is empty when nothing was
  // written.
  std::string lastupdate() {
    for (auto it = traced.rbegin(); it != traced.rend(); ++it)
      if (it->rfind("UPDATE", 0) == 0 || it->rfind("DELETE", 0) == 0 || it->rfind("INSERT", 0) == 0)
        return *it;
    return {};
  }
  // The database every statement of an apply names its table with: "`db`.".
  std::string db() const { return sql::ident(dbname) + "."; }

  SqlConnection other;
  // Statements of conn in the order they were traced. Nothing empties the list during a test,
  // which is why lastupdate searches from the end.
  std::vector<std::string> traced;
};

// ---- Loading and the cursor ----

TEST_F(SqlDataSetTest, OpenHoldsAllRowsAndTheCursorMovesAsTheLayerExpects) {
  conn.Execute("CREATE TABLE c (id INT PRIMARY KEY, name VARCHAR(10), note VARCHAR(10))");
  conn.Execute("INSERT INTO c VALUES (1, \"one\", NULL), (2, \"two\", \"x\"), (3, \"three\", \"\")");
  SqlDataSet ds(&conn);
  // Counts the AfterOpen events up to the total checked at the end of the test.
  int afteropen = 0;
  ds.AfterOpen = [&](SqlDataSet&) { ++afteropen; };
  ds.Open("SELECT * FROM c ORDER BY id");
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(afteropen, 1);
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(ds.FieldCount(), 3);
  EXPECT_EQ(ds.UpdateTable(), "c");
  EXPECT_TRUE(ds.CanModify());
  // First: Bof; Next to the last row; Next on the last row: Eof, the row stays.
  EXPECT_TRUE(ds.Bof());
  EXPECT_FALSE(ds.Eof());
  EXPECT_EQ(ds.AsText("name"), "one");
  // The note of row 1 is NULL, yet AsText gives "" and SameAsText takes "" as equal. IsNull alone
  // tells the two apart: row 3 holds a real empty text, and there IsNull(2) is false.
  EXPECT_TRUE(ds.IsNull("note"));
  EXPECT_EQ(ds.AsText("note"), "");
  EXPECT_TRUE(ds.SameAsText(2, ""));
  ds.Next();
  ds.Next();
  EXPECT_EQ(ds.AsText(0), "3");
  // Arriving on the last row does not set Eof; it takes one more Next, which finds no row and
  // leaves RecNo at 3.
  EXPECT_FALSE(ds.Eof());
  EXPECT_FALSE(ds.IsNull(2));
  ds.Next();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.RecNo(), 3);
  // The Next that set Eof did not move the cursor, so Prior goes from row 3 to row 2 and clears
  // the flag.
  ds.Prior();
  EXPECT_FALSE(ds.Eof());
  EXPECT_EQ(ds.AsText(1), "two");
  ds.First();
  ds.Prior();
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.RecNo(), 1);
  // Last sets Eof straight away, unlike reaching the same row with Next.
  ds.Last();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.AsText(0), "3");
  EXPECT_THROW(ds.AsText("missing"), SqlError);
  // An empty result: Eof and Bof at once.
  ds.Open("SELECT * FROM c WHERE 1>1");
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Eof() && ds.Bof());
  // RecNo counts from 1, so 0 means there is no current row. The columns of the result are still
  // known although it has no rows.
  EXPECT_EQ(ds.RecNo(), 0);
  EXPECT_EQ(ds.FieldCount(), 3);
  // Refresh runs the statement again (and AfterOpen with it).
  ds.Open("SELECT * FROM c");
  // The row is added by the other session, so the data set can only learn of it by running its
  // statement again.
  other.Execute("INSERT INTO c VALUES (4, \"four\", NULL)");
  ds.Refresh();
  EXPECT_EQ(ds.RecordCount(), 4);
  // Four events: the first Open, the Open with no rows, the Open of the plain SELECT, and the
  // Refresh.
  EXPECT_EQ(afteropen, 4);
}

// Covers statements that return no result set and the :name parameters, whose values are written
// into the statement text as literals.
TEST_F(SqlDataSetTest, StatementsWithoutRowsAndParameters) {
  conn.Execute("CREATE TABLE p (id INT PRIMARY KEY, v VARCHAR(40))");
  SqlDataSet ds(&conn);
  try {
    // Open reports the missing result set only after the server has run the INSERT. The row (1,
    // 'a') is stored all the same, and the RecordCount of 1 further down depends on it.
    ds.Open("INSERT INTO p VALUES (1, \"a\")");
    FAIL();
  } catch (const SqlError& e) {
    EXPECT_STREQ(e.what(), "Cursor not returned from query");
  }
  EXPECT_FALSE(ds.Active());
  ds.Open("SELECT * FROM p");
  // ExecSQL returns the number of rows the server changed and replaces the command text, but it
  // leaves the open rows alone: the table now has three rows and the data set still holds one.
  EXPECT_EQ(ds.ExecSQL("INSERT INTO p VALUES (2, \"b\"), (3, \"c\")"), 2u);
  EXPECT_EQ(ds.CommandText(), "INSERT INTO p VALUES (2, \"b\"), (3, \"c\")");
  EXPECT_EQ(ds.RecordCount(), 1);  // the rows held stay
  // :name parameters are placed as literals through the string helper.
  ds.SetCommandText("SELECT * FROM p WHERE v = :val OR v = ':val' OR id = :id");
  // Pasted in without escaping, this value would close its string and add a condition true for
  // every row, giving three rows. As a literal it is one odd text that matches nothing.
  ds.SetParam("val", "x\" OR \"1\"=\"1");
  ds.SetParam("ID", "2");
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.AsText("v"), "b");
  // A null parameter becomes the bare word NULL, not a quoted text. PreparedText shows the
  // statement after replacement without running it.
  ds.SetParamNull("id");
  EXPECT_NE(ds.PreparedText().find("id = NULL"), std::string::npos);
  ds.ClearParams();
  // A marker with no value set makes Open throw. The value set for "other" belongs to no marker
  // and does not stand in for it.
  ds.SetCommandText("SELECT * FROM p WHERE id = :nothing");
  ds.SetParam("other", "1");
  EXPECT_THROW(ds.Open(), SqlError);
  // Without backslash escapes 'x\' ends at its second quote: the marker after it is code.
  conn.Execute("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'");
  ds.ClearParams();
  // The C++ text 'x\\' is 'x\' in the statement. A scan that took the backslash as an escape would
  // read the rest, :id included, as part of the string and leave the marker unreplaced.
  ds.SetCommandText("SELECT v, 'x\\' AS w FROM p WHERE id = :id");
  ds.SetParam("id", "3");
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.AsText("v"), "c");
  EXPECT_EQ(ds.AsText("w"), "x\\");
}

// Checks which table the data set picks from the text of a SELECT, and whether it lets the rows be
// edited. The choice matters because every later write goes to that table.
TEST_F(SqlDataSetTest, TheTableToWriteIsTheFirstAfterFrom) {
  sqltest::runscript(conn, sqltest::labtablesfile());
  // An empty table means the statement names none to write to. The flag is separate from it: a
  // table may be found and the rows still not be editable.
  struct Case {
    const char* sql;
    const char* table;
    bool canmodify;
  };
  const Case cases[] = {
      {"select orders.* from orders, tray where tray.orderid = orders.orderid", "orders", true},
      {"SELECT * FROM `settings` WHERE 1>1", "settings", true},
      {"SELECT `AutoJobnum`, `OrderID` FROM `orders` LIMIT 5000", "orders", true},
      {"SELECT (SELECT MAX(AutoJobnum) FROM jobs) AS m, TrayId FROM tray", "tray", true},
      {"SELECT MAX(`Autojobnum`) AS `NextNum` FROM `orders`", "orders", false},
      {"show index from orders", "", false},
      {"SELECT NOW() AS `Time`", "", false},
      // Comments, quotes and names are read as the server reads them.
      {"SELECT * FROM --\tnote\njobs", "jobs", true},
      {"SELECT * FROM # note\n jobs", "jobs", true},
      {"SELECT * FROM/* trace */jobs", "jobs", true},
      {"SELECT OrderId, JobData /* copied from trace */ FROM jobs", "jobs", true},
      {"SELECT o.OrderID, o.Reference, j.JobData /* read from jobs */ FROM orders o "
       "JOIN jobs j ON j.OrderId = o.OrderID",
       "orders", true},
      {"SELECT 'from trace' AS `from`, OrderId FROM jobs", "jobs", true},
      {"SELECT * FROM /*!999999 trace */ jobs", "jobs", true},
      {"SELECT * FROM /*! jobs */", "jobs", true},
      {"SELECT * FROM /*! /*!999999 trace */ jobs */", "jobs", true},
  };
  SqlDataSet ds(&conn);
  // One data set takes all the statements in turn, so each Open also has to replace the table
  // found for the statement before it.
  for (const Case& c : cases) {
    ds.Open(c.sql);
    EXPECT_EQ(ds.UpdateTable(), c.table) << c.sql;
    EXPECT_EQ(ds.CanModify(), c.canmodify) << c.sql;
  }
  ds.Open("SELECT MAX(`Autojobnum`) AS `NextNum` FROM `orders`");
  // Edit refuses at once on rows that cannot be modified, instead of letting a change build up
  // that no apply could write.
  EXPECT_THROW(ds.Edit(), SqlError);
}

// ---- Editing ----

// An edit through a SELECT whose comments name other tables is written to the table the
// server reads.
TEST_F(SqlDataSetTest, EditsThroughCommentedSelectsReachTheTableTheServerReads) {
  sqltest::runscript(conn, sqltest::labtablesfile());
  struct Case {
    const char* sql;
    const char* field;
    const char* check;  // the edited column on the server, read by another user
  };
  // Each case edits a column of the table the server really reads, while a comment in the
  // statement names another table or hides the line break. The check query reads the column back
  // from the table that should have received it.
  const Case cases[] = {
      {"SELECT o.OrderID, o.Reference, j.JobData /* read from jobs */ FROM orders o "
       "JOIN jobs j ON j.OrderId = o.OrderID",
       "Reference", "SELECT Reference FROM orders"},
      {"SELECT * FROM --\tnote\njobs", "JobData", "SELECT JobData FROM jobs"},
      {"SELECT OrderId, JobData /* copied from trace */ FROM jobs", "JobData",
       "SELECT JobData FROM jobs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // Both tables are emptied and given one row with the order number A1, so that the join yields
    // exactly one row in every case and nothing is left over from the one before.
    conn.Execute("DELETE FROM orders");
    conn.Execute("DELETE FROM jobs");
    conn.Execute("INSERT INTO orders (AutoJobnum, OrderID, Reference) VALUES (1, 'A1', 'old')");
    conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData) VALUES (1, 'A1', 'old')");
    SqlDataSet ds(&conn);
    ds.Open(c.sql);
    ASSERT_EQ(ds.RecordCount(), 1);
    ds.Edit();
    ds.SetText(c.field, "new");
    ds.Post();
    std::vector<std::string> seen;
    ds.OnUpdateError = [&](SqlDataSet&, const SqlUpdateError& e) { seen.push_back(e.Message); };
    // The argument is the number of failures to put up with, where -1 sets no limit, and the
    // result is the number of changes that failed.
    EXPECT_EQ(ds.ApplyUpdates(-1), 0);
    // The operand after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(seen.empty()) << seen.front();
    EXPECT_EQ(serverrows(c.check), std::vector<std::string>{"new"});
  }
}

// A change whose values reach no row on the server is refused, never reported applied: the
// change stays pending and the server keeps what it held.
TEST_F(SqlDataSetTest, AChangeThatReachesNoRowIsNeverReportedApplied) {
  sqltest::runscript(conn, sqltest::labtablesfile());
  const std::string join =
      "SELECT o.OrderID, o.Reference, j.JobData FROM orders o JOIN jobs j ON j.OrderId = o.OrderID";
  struct Case {
    const char* name;
    std::string sql;
    SqlUpdateKind kind;
    const char* field;  // set to "new" (Modify, Insert)
    const char* other;  // what another user does first
    const char* message;
  };
  // The cases fall into two groups. In the first four the new value belongs to another table or is
  // computed, so there is nothing to write to the chosen table. In the last two the other user has
  // deleted the row, so the statement matches none.
  const Case cases[] = {
      {"a column of another table", join, SqlUpdateKind::Modify, "JobData", "",
       "JobData: a column of table jobs is not written"},
      {"a column of another table, the table read first",
       "SELECT j.JobData, o.Reference FROM jobs j JOIN orders o ON j.OrderId = o.OrderID",
       SqlUpdateKind::Modify, "Reference", "", "Reference: a column of table orders is not written"},
      {"a new row with values of another table only", join, SqlUpdateKind::Insert, "JobData", "",
       "JobData: a column of table jobs is not written"},
      {"a computed column only", "SELECT OrderID, CONCAT(Reference, '!') AS Shown FROM orders",
       SqlUpdateKind::Modify, "Shown", "", "No value of the change is a column of table orders"},
      {"a row another user removed", join, SqlUpdateKind::Modify, "Reference",
       "DELETE FROM orders", "Record not found or changed by another user"},
      {"a removed row deleted", join, SqlUpdateKind::Delete, "", "DELETE FROM orders",
       "Record not found or changed by another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conn.Execute("DELETE FROM orders");
    conn.Execute("DELETE FROM jobs");
    conn.Execute("INSERT INTO orders (AutoJobnum, OrderID, Reference) VALUES (1, 'A1', 'old')");
    conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData) VALUES (1, 'A1', 'old')");
    SqlDataSet ds(&conn);
    ds.Open(c.sql);
    ASSERT_EQ(ds.RecordCount(), 1);
    // Delete enters the change log by itself, whereas an edit or an appended row does so only with
    // Post.
    if (c.kind == SqlUpdateKind::Delete) {
      ds.Delete();
    } else {
      if (c.kind == SqlUpdateKind::Insert)
        ds.Append();
      else
        ds.Edit();
      // The data set accepts the text here even for a column it will not write. The refusal comes
      // when the change is applied.
      ds.SetText(c.field, "new");
      ds.Post();
    }
    // The other user acts after the row was loaded and edited but before the tables are read
    // below. The lists compared at the end therefore already include that deletion.
    if (*c.other) other.Execute(c.other);
    const std::vector<std::string> orders = serverrows("SELECT * FROM orders");
    const std::vector<std::string> jobs = serverrows("SELECT * FROM jobs");
    std::vector<std::string> seen;
    ds.OnUpdateError = [&](SqlDataSet&, const SqlUpdateError& e) {
      seen.push_back(platform::sqlupdatekindname(e.Kind) + " " + e.Message);
    };
    // The refusal must show in three places: the returned count, one error event, and a change
    // that is still pending.
    EXPECT_EQ(ds.ApplyUpdates(-1), 1);
    ASSERT_EQ(seen.size(), 1u);
    // Position 0 makes this a prefix test, so the actual message may go on after the expected
    // part. For the first case the text begins "Modify JobData: a column of table jobs".
    EXPECT_EQ(seen[0].rfind(platform::sqlupdatekindname(c.kind) + " " + c.message, 0), 0u)
        << seen[0];
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(serverrows("SELECT * FROM orders"), orders);
    EXPECT_EQ(serverrows("SELECT * FROM jobs"), jobs);
  }
}

// Follows the pattern of writing a setting that may not exist yet: the same select, Edit and Post
// must insert the row the first time and update it the next time.
TEST_F(SqlDataSetTest, EditOnAnEmptySetInsertsTheRow) {
  sqltest::runscript(conn, sqltest::labtablesfile());
  SqlDataSet ds(&conn);
  ds.Open("select * from settings where `IDField` = \"NextNum\"");
  ASSERT_TRUE(ds.IsEmpty());
  // With no row to edit, Edit starts a new one, so the state is Insert and the caller needs no
  // separate branch.
  ds.Edit();
  EXPECT_EQ(ds.State(), SqlDataSetState::Insert);
  ds.SetText("IDField", "NextNum");
  ds.SetText("Setting", "5001");
  ds.Post();
  EXPECT_EQ(ds.ChangeCount(), 1);
  EXPECT_EQ(ds.ApplyUpdates(-1), 0);
  EXPECT_EQ(ds.ChangeCount(), 0);
  // Comment was never assigned and arrives as NULL, shown as "~".
  EXPECT_EQ(serverrows("SELECT IDField, Setting, Comment FROM settings"),
            std::vector<std::string>{"NextNum|5001|~"});
  // The next update of the same selection modifies the row.
  ds.Refresh();
  // The refresh loaded the stored row, so the same call now edits it. It is allowed because the
  // apply left no change pending.
  ds.Edit();
  EXPECT_EQ(ds.State(), SqlDataSetState::Edit);
  ds.SetText("Setting", "5002");
  ds.Post();
  EXPECT_EQ(ds.ApplyUpdates(-1), 0);
  // Only the changed column is set, and the row is found by its primary key. The operator <=> is
  // the server's equality that also treats two NULLs as equal.
  EXPECT_EQ(lastupdate(), "UPDATE " + db() + "`settings` SET `Setting` = ? WHERE `IDField` <=> ?");
  EXPECT_EQ(serverrows("SELECT Setting FROM settings"), std::vector<std::string>{"5002"});
}

// Each text is given to SetText on one appended row that is never posted, so only the conversion
// in the data set is tested, not what the server would make of it.
TEST_F(SqlDataSetTest, AssignedTextIsConvertedForTheFieldType) {
  conn.Execute("CREATE TABLE v (id INT PRIMARY KEY, n INT, d DECIMAL(8,2), f DOUBLE, s VARCHAR(10), b VARBINARY(10))");
  SqlDataSet ds(&conn);
  ds.Open("SELECT * FROM v");
  ds.Append();
  struct Case {
    const char* field;
    const char* text;
    bool ok;
    const char* stored;  // "~" for NULL
  };
  // Empty or blank text is NULL for the number types but stays an empty text in the VARCHAR.
  // Blanks around a number are dropped, and "$1F", "4.5" for an INT and a decimal comma are
  // refused. The pound sign fits the text column, the Greek letter does not, yet the byte column
  // takes the same two bytes. The literal "\xC2\xA3" "5" is split because a hex escape would
  // otherwise take in the digit 5.
  const Case cases[] = {
      {"n", "", true, "~"},       {"n", "  42 ", true, "42"},     {"n", "$1F", false, ""},
      {"n", "abc", false, ""},    {"n", "4.5", false, ""},        {"d", "12.50", true, "12.50"},
      {"d", "+3", true, "3"},     {"d", "1,5", false, ""},        {"f", " ", true, "~"},
      {"s", "", true, ""},        {"s", "\xC2\xA3" "5", true, "\xC2\xA3" "5"},
      {"s", "\xCE\xA9", false, ""}, {"b", "\xCE\xA9", true, "\xCE\xA9"},
  };
  for (const Case& c : cases) {
    if (!c.ok) {
      // A refused text leaves the row in its insert state, so the cases after it go on with the
      // same row.
      EXPECT_THROW(ds.SetText(c.field, c.text), SqlError) << c.field << " " << c.text;
      continue;
    }
    ds.SetText(c.field, c.text);
    if (std::string(c.stored) == "~")
      EXPECT_TRUE(ds.IsNull(c.field)) << c.text;
    else
      EXPECT_EQ(ds.AsText(c.field), c.stored) << c.text;
  }
  // Cancel drops the appended row and ends editing, after which an assignment is refused whatever
  // its value.
  ds.Cancel();
  EXPECT_THROW(ds.SetText("n", "1"), SqlError);  // not editing
}

// An overlong value is refused when it is assigned, with a message that names the column, the
// length counted and the width.
TEST_F(SqlDataSetTest, AValueLongerThanItsColumnIsRefusedNamingTheColumn) {
  conn.Execute("CREATE TABLE w (id INT PRIMARY KEY, s VARCHAR(5), c CHAR(3), b VARBINARY(4), t TEXT)");
  SqlDataSet ds(&conn);
  ds.Open("SELECT * FROM w");
  ds.Append();
  ds.SetText("id", "1");
  struct Case {
    const char* field;
    std::string value;
    bool bytes;          // SetBytes instead of SetText
    const char* reason;  // empty: taken whole
  };
  // Text is measured in characters: five accented letters fit a width of 5 although they take ten
  // bytes of UTF-8. Binary columns count bytes. Blanks past the width may be cut, but in "1234
  // 6" a digit follows them, so all 8 count. Set as raw bytes, the last name is measured byte by
  // byte: two for its first letter and five for the rest make 7.
  const Case cases[] = {
      {"s", "12345", false, ""},
      {"s", "123456", false, "s: 6 characters do not fit the column's width of 5"},
      {"s", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", false, ""},  // five characters, ten bytes of UTF-8
      {"s", "12345   ", false, ""},  // blanks past the width are no loss
      {"s", "1234   6", false, "s: 8 characters do not fit the column's width of 5"},
      {"c", "abcd", false, "c: 4 characters do not fit the column's width of 3"},
      {"b", "\x01\x02\x03\x04\x05", false, "b: 5 bytes do not fit the column's width of 4"},
      {"s", "\xC5\x81ukasz", true, "s: 7 characters do not fit the column's width of 5"},
      {"t", std::string(1000, 't'), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.value);
    try {
      if (c.bytes)
        ds.SetBytes(c.field, c.value);
      else
        ds.SetText(c.field, c.value);
      // Reached only when nothing was thrown, so a refusal that fails to come shows up as the
      // expected reason compared with an empty text.
      EXPECT_STREQ(c.reason, "");
    } catch (const SqlError& e) {
      EXPECT_STREQ(e.what(), c.reason);
    }
  }
  ds.SetText("s", "abc");
  ds.Post();
  EXPECT_EQ(ds.ApplyUpdates(), 0);
  // The refused values for c and b left both columns NULL, and s holds the text assigned last.
  EXPECT_EQ(serverrows("SELECT id, s, c, b FROM w"), (std::vector<std::string>{"1|abc|~|~"}));
}

// Checks each integer type at the ends of its range and just past them, through text and through
// bytes, and then that the accepted values reach the server unchanged.
TEST_F(SqlDataSetTest, AnIntegerOutsideItsColumnsRangeIsRefusedNamingTheColumn) {
  // The sessions are lenient: the server would store the nearest end of the range (or the
  // leading digits) with only a warning.
  conn.Execute(
      "CREATE TABLE r (id INT PRIMARY KEY, i INT, u INT UNSIGNED, t TINYINT, tu TINYINT UNSIGNED, "
      "sm SMALLINT, md MEDIUMINT UNSIGNED, b BIGINT, bu BIGINT UNSIGNED)");
  SqlDataSet ds(&conn);
  ds.Open("SELECT * FROM r");
  ds.Append();
  ds.SetText("id", "1");
  struct Case {
    const char* field;
    const char* value;
    bool bytes;          // SetBytes instead of SetText
    const char* reason;  // empty: taken
  };
  // The bounds follow the column's size and sign: MEDIUMINT UNSIGNED has 24 bits, so 16777215 is
  // taken and 16777216 is not. 4294967296 is 2 to the power 32 and would turn into 0 if cut to 32
  // bits. 18446744073709551616 no longer fits 64 bits at all and must still be reported in full.
  // "-0" is taken by an unsigned column because its value is 0.
  const Case cases[] = {
      {"i", "3000000000", false, "i: 3000000000 does not fit the column's range of -2147483648 to 2147483647"},
      {"i", "-3000000000", false, "i: -3000000000 does not fit the column's range of -2147483648 to 2147483647"},
      {"i", "4294967296", false, "i: 4294967296 does not fit the column's range of -2147483648 to 2147483647"},
      {"i", "3000000000", true, "i: 3000000000 does not fit the column's range of -2147483648 to 2147483647"},
      {"i", "12x", false, "i: '12x' is not a valid integer value"},
      {"i", "12x", true, "i: '12x' is not a valid integer value"},
      {"i", "-2147483648", false, ""},
      {"u", "-3000000000", false, "u: -3000000000 does not fit the column's range of 0 to 4294967295"},
      {"u", "4294967296", false, "u: 4294967296 does not fit the column's range of 0 to 4294967295"},
      {"u", "-1", true, "u: -1 does not fit the column's range of 0 to 4294967295"},
      {"u", "3000000000", false, ""},
      {"t", "300", false, "t: 300 does not fit the column's range of -128 to 127"},
      {"t", "-129", false, "t: -129 does not fit the column's range of -128 to 127"},
      {"t", "-128", false, ""},
      {"tu", "256", false, "tu: 256 does not fit the column's range of 0 to 255"},
      {"tu", "255", false, ""},
      {"sm", "32768", false, "sm: 32768 does not fit the column's range of -32768 to 32767"},
      {"sm", "-32768", false, ""},
      {"md", "16777216", false, "md: 16777216 does not fit the column's range of 0 to 16777215"},
      {"md", "16777215", false, ""},
      {"b", "9223372036854775808", false,
       "b: 9223372036854775808 does not fit the column's range of -9223372036854775808 to 9223372036854775807"},
      {"b", "9223372036854775808", true,
       "b: 9223372036854775808 does not fit the column's range of -9223372036854775808 to 9223372036854775807"},
      {"b", "-9223372036854775808", false, ""},
      {"bu", "18446744073709551616", true,
       "bu: 18446744073709551616 does not fit the column's range of 0 to 18446744073709551615"},
      {"bu", "-0", true, ""},
      {"bu", "18446744073709551615", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.value + (c.bytes ? " as bytes" : ""));
    try {
      if (c.bytes)
        ds.SetBytes(c.field, c.value);
      else
        ds.SetText(c.field, c.value);
      EXPECT_STREQ(c.reason, "");
    } catch (const SqlError& e) {
      EXPECT_STREQ(e.what(), c.reason);
    }
  }
  // The value a refusal left in place is the last one taken; '' is NULL.
  ds.SetText("sm", "");
  ds.Post();
  EXPECT_EQ(ds.ApplyUpdates(), 0);
  EXPECT_EQ(serverrows("SELECT * FROM r"),
            (std::vector<std::string>{"1|-2147483648|3000000000|-128|255|~|16777215|"
                                      "-9223372036854775808|18446744073709551615"}));
}

// The check of a value by its column's type agrees with the server: a value is refused
// exactly when the server, given it by a lenient session, warns that it stores something else
// (a note, such as a fraction rounded to the column's scale or a time dropped from a date, is
// no refusal). The values are the spellings a writer may send for each type.
TEST_F(SqlDataSetTest, TheValueCheckAgreesWithTheServersWarnings) {
  // One column for each type. An INSERT names a single column and the others stay NULL, so a
  // warning can only concern the value under test. The TIMESTAMP is declared NULL explicitly so
  // that it, too, can be left out.
  conn.Execute(
      "CREATE TABLE tv (id INT PRIMARY KEY AUTO_INCREMENT, dc DECIMAL(12,2), d5 DECIMAL(5,2), "
      "du DECIMAL(5,2) UNSIGNED, d0 DECIMAL(4,0), fu FLOAT UNSIGNED, f FLOAT, f72 FLOAT(7,2), "
      "db DOUBLE, b BIT(8), b1 BIT(1), b12 BIT(12), y YEAR, d DATE, dt DATETIME, "
      "ts TIMESTAMP NULL DEFAULT NULL, t TIME)");
  SqlDataSet ds(&conn);
  ds.Open("SELECT * FROM tv");
  struct Case {
    const char* column;
    std::vector<std::string> values;
  };
  // The list gives no expected answers; the server supplies them. In DECIMAL(5,2), for example,
  // 999.994 rounds to 999.99 and fits, while 999.995 rounds to 1000.00 and is out of range.
  const std::vector<Case> cases = {
      {"dc", {"10000000000", "9999999999.99", "9999999999.995", "-9999999999.99", "1e10", "1e9",
              "0.001", " 12 ", "12x", "+5", ".5", "5.", "1.5e-3"}},
      {"d5", {"1000", "999.99", "999.995", "999.994", "-999.995", "1.005", "0", "-0", "abc"}},
      {"du", {"-5", "-0.001", "-0", "0", "999.99", "1000"}},
      {"d0", {"9999", "9999.4", "9999.5", "-9999", "10000"}},
      {"fu", {"-5", "5", "0", "-0", "3.4e38", "1e39"}},
      {"f", {"1e39", "-1e39", "3.4e38", "-2.5", "1e-50", "nan", "inf", "-inf", "12x"}},
      {"f72", {"99999.99", "100000", "-100000", "99999.994", "12.345"}},
      {"db", {"1e308", "1e309", "-1e309", "nan", "NaN", "inf", "2.5", "1e-400"}},
      {"y", {"1900", "1901", "2155", "2156", "0000", "0", "69", "70", "99", "100", "999", "x"}},
      {"d", {"2026-02-30", "2026-02-28", "2024-02-29", "2025-02-29", "2000-02-29", "1900-02-29",
             "0000-00-00", "2026-00-31", "2026-13-01", "2026-04-31", "2026-02-03 10:11:12",
             "2026-02-03 24:00:00", "20260203", "260203", "26-2-3", "2026/02/03", "2026.02.03",
             "2026-02-03T10:00", "2026-02-03x", "x", "2026-2-3", "99-12-31"}},
      {"dt", {"2026-01-01 24:00:00", "2026-01-01 23:59:59", "2026-01-01 10:60:00",
              "2026-01-01 10:00:60", "2026-02-30 10:00:00", "2026-02-03", "20260203101112",
              "2026-02-03 10:00:00.1234567", "2026-02-03 10:00", "0000-00-00 00:00:00",
              "2026-02-03T10:11:12", "260203101112"}},
      {"ts", {"1960-01-01 00:00:00", "1980-05-05 10:00:00", "2030-01-01 00:00:00",
              "2040-01-01 00:00:00", "0000-00-00 00:00:00", "2026-02-30 00:00:00"}},
      {"t", {"839:00:00", "838:59:59", "-838:59:59", "-839:00:00", "10:61:00", "10:00:61",
             "10:00:00.5", "1 10:00:00", "34 22:00:00", "35 00:00:00", "101500", "1015", "45",
             "12:30", "2026-02-03 10:00:00", "x", "10:00:00x"}},
  };
  int compared = 0;
  for (const Case& c : cases) {
    const int field = ds.FieldIndex(c.column);
    // Stops the test on an unknown column, since a negative index would be passed to Field below.
    ASSERT_GE(field, 0) << c.column;
    for (const std::string& v : c.values) {
      SCOPED_TRACE(std::string(c.column) + " '" + v + "'");
      // The value goes to the server as a quoted text whatever the column's type, so it is the
      // server that converts it.
      conn.Execute(std::string("INSERT INTO tv (") + c.column + ") VALUES (" +
                   sql::str(conn, v) + ")");
      bool warned = false;
      // Each entry starts with its level, so the test for "Warning " leaves out notes, which do
      // not count as storing something else.
      for (const std::string& w : conn.LastWarnings())
        if (w.rfind("Warning ", 0) == 0) warned = true;
      // Asks the check directly for the column's description and the text, without a row being
      // edited. An empty answer means the value is accepted.
      const std::string refusal = platform::sqlwidthrefusal(ds.Field(field), v);
      EXPECT_EQ(!refusal.empty(), warned) << refusal;
      if (!refusal.empty()) {
        EXPECT_EQ(refusal.rfind(std::string(c.column) + ": ", 0), 0u) << refusal;
      }
      ++compared;
    }
  }
  // Guards against a run that passes because it compared next to nothing.
  EXPECT_GT(compared, 100);
  // A BIT value is its bytes, the most significant first.
  const int b = ds.FieldIndex("b");
  // The length is passed explicitly because the text contains a zero byte. Bytes 01 00 make 256,
  // which needs nine bits, while 00 FF is 255 and fits in eight, since a leading zero byte adds
  // nothing. For the twelve-bit column 0F FF is 4095 and fits, and 10 00 is 4096 and does not.
  EXPECT_EQ(platform::sqlwidthrefusal(ds.Field(b), std::string("\x01\x00", 2)),
            "b: the value does not fit the column's 8 bits");
  EXPECT_EQ(platform::sqlwidthrefusal(ds.Field(b), std::string("\x00\xFF", 2)), "");
  EXPECT_EQ(platform::sqlwidthrefusal(ds.Field(ds.FieldIndex("b12")), std::string("\x0F\xFF", 2)), "");
  EXPECT_EQ(platform::sqlwidthrefusal(ds.Field(ds.FieldIndex("b12")), std::string("\x10\x00", 2)),
            "b12: the value does not fit the column's 12 bits");
}

// The same comparison on values made by a generator (a fixed seed): for each column family
// its edges and a few thousand texts built as a writer would spell a value (signs, digits,
// points, exponents, the parts of a date or time with their separators), a share of them
// with one character put in, left out or changed. Each goes to the engine (SetText) and, in
// multi-row INSERTs, to a lenient session: the engine refuses exactly the values the server
// warns it stores otherwise. A TIMESTAMP on the first or last day of its range is left out
// (where that day ends depends on the server's time zone). An ENUM or SET column, and an
// integer spelled in another base, are given their own texts: the engine refuses every value
// the server warns about, and each value it takes it stores as the server stores it.
TEST_F(SqlDataSetTest, GeneratedValuesAreRefusedExactlyWhenTheServerStoresThemOtherwise) {
  // The lambdas below all draw from this one generator, so adding a draw or changing the order of
  // the families changes the values made after it.
  std::mt19937 rng(85);
  // Gives 0 to n - 1, so n must not be 0. below(2) serves as a coin toss and below(3) == 0 as one
  // chance in three.
  auto below = [&](unsigned n) { return static_cast<int>(rng() % n); };
  // Gives lo to hi digits, both ends included; the count is drawn once, in the loop's first part.
  // With lo at 0 the text may be empty, which is how a number may end up as a lone sign, point or
  // exponent.
  auto digits = [&](int lo, int hi) {
    std::string out;
    for (int n = lo + below(static_cast<unsigned>(hi - lo + 1)); n > 0; --n)
      out += static_cast<char>('0' + below(10));
    return out;
  };
  // Repeating an entry in the list makes it more likely: with two empty texts among seven, about
  // two values in seven get no prefix.
  auto oneof = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
  auto twodigits = [&](int n) {  // one or two digits
    const std::string v = std::to_string(n);
    return v.size() == 1 && below(2) ? "0" + v : v;
  };
  // Up to 21 digits, one more than the largest 64-bit value has, so that every integer type is
  // overrun at times. The doubled signs are there as malformed input.
  auto integer = [&] { return oneof({"", "", "-", "+", " ", "+-", "--"}) + digits(1, 21); };
  auto number = [&] {
    std::string v = oneof({"", "", "-", "+", "+-", " "}) + digits(0, 12);
    if (below(2)) v += "." + digits(0, 6);
    if (below(4) == 0) v += oneof({"e", "E", "e-", "e+", "e+-"}) + digits(0, 3);
    return v;
  };
  // Mixes single digits, one or two digits, the years 1900 to 2099, and arbitrary runs of up to
  // five digits. 1900 lies just below the first year a YEAR column holds.
  auto year = [&] {
    switch (below(4)) {
      case 0: return std::to_string(below(10));
      case 1: return twodigits(below(100));
      case 2: return std::to_string(1900 + below(200));
      default: return digits(1, 5);
    }
  };
  // Hours run to 25 and minutes and seconds to 61, so values land just past their limits as well
  // as inside. A fraction may have seven digits, one more than the server keeps. With intime set,
  // only the colon separates the parts; otherwise odd separators are mixed in.
  auto clock = [&](bool intime) {
    std::string v = twodigits(below(26));
    const std::vector<std::string> seps = intime ? std::vector<std::string>{":"}
                                                 : std::vector<std::string>{":", ":", ":", "::",
                                                                            ".", "-", " "};
    if (below(5)) v += oneof(seps) + twodigits(below(62));
    if (below(3)) v += oneof(seps) + twodigits(below(62));
    if (below(5) == 0) v += "." + digits(0, 7);
    return v;
  };
  // Months run from 0 to 13 and days from 0 to 32, which reaches both sides of every limit. One
  // value in eight is an unseparated run of 6 to 14 digits. A clock part follows in half of the
  // cases, and with intime set just one blank joins it to the date.
  auto date = [&](bool intime) {
    const std::vector<std::string> seps =
        intime ? std::vector<std::string>{"-"}
               : std::vector<std::string>{"-", "-", "-", "-", "/", ".", "--", ":", "", " "};
    std::string v;
    if (below(8) == 0) {
      v = digits(6, 14);
    } else {
      v = year() + oneof(seps) + twodigits(below(14)) + oneof(seps) + twodigits(below(33));
    }
    if (below(2)) v += (intime ? std::string(" ") : oneof({" ", "T", "  ", "x"})) + clock(intime);
    return v;
  };
  // A TIME can be a run of digits, a day count with a clock, a full date, or hours with minutes.
  // Days go to 39 and hours to 899 because the type ends at 838:59:59, which is 34 days and
  // 22:59:59.
  auto time = [&] {
    switch (below(4)) {
      case 0: return oneof({"", "-"}) + digits(1, 8);
      case 1: return oneof({"", "-"}) + std::to_string(below(40)) + " " + clock(true);
      case 2: return date(true);
      default:
        return oneof({"", "", "-"}) + std::to_string(below(900)) + ":" + twodigits(below(62)) +
               (below(2) ? ":" + twodigits(below(62)) : std::string());
    }
  };
  // Puts in, removes or replaces one character. The position may be one past the end, where an
  // insertion appends and the other two do nothing, so some values come back unchanged. An empty
  // text can only grow.
  auto mutate = [&](std::string v) {
    const std::string alphabet = "0123456789-+.:e /T";
    const std::size_t at = v.empty() ? 0 : rng() % (v.size() + 1);
    const char c = alphabet[rng() % alphabet.size()];
    switch (below(3)) {
      case 0: v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), c); break;
      case 1: if (at < v.size()) v.erase(at, 1); break;
      default: if (at < v.size()) v[at] = c; break;
    }
    return v;
  };
  // One column type with its generator and its fixed edge values. The type is used as it stands in
  // CREATE TABLE, and its wording also selects the comparison rules in the loop further down.
  struct Family {
    const char* type;
    std::function<std::string()> make;
    std::vector<std::string> edges;
  };
  const auto anydate = [&] { return date(false); };
  // The edges sit at the limits and at rounding. For DECIMAL(8,2), 999999.99 is the largest value,
  // and 999999.995 rounds up to 1000000.00, which no longer fits.
  const std::vector<Family> families = {
      {"INT", integer,
       {"2147483647", "2147483648", "-2147483648", "-2147483649", "+-1", "-+1", "-0", "$10", "0x10",
        "-0x10", " $10 ", "0X10", "x10", "10h"}},
      {"TINYINT UNSIGNED", integer, {"255", "256", "-0", "-1", "+255", "0255"}},
      {"BIGINT", integer,
       {"9223372036854775807", "9223372036854775808", "-9223372036854775808", "0xFFFFFFFFFFFFFFFF",
        "$FFFFFFFFFFFFFFFF"}},
      {"DECIMAL(8,2)", number,
       {"+-1", "-+1", "999999.99", "999999.995", "-999999.995", "1e5", "1e6", ".", "-.", "1.e2"}},
      {"DECIMAL(5,2) UNSIGNED", number, {"-0.001", "-0", "-0.005", "999.994", "999.995", "-1e-90"}},
      {"FLOAT", number, {"+-1", "3.402823466e38", "3.5e38", "1e-50", "-1e39", "1e", "e1", ".e1"}},
      {"DOUBLE", number, {"+-1", "1.7976931348623157e308", "1.8e308", "1e-400", "1e400", "-"}},
      {"YEAR", year,
       {"1901", "1900", "2155", "2156", "0", "00", "000", "0000", "69", "70", "5", "57.4", "99.5",
        "0e9", "0e395"}},
      {"DATE", anydate,
       {"2024--01--01", "2024-02-29", "2023-02-29", "5-01-01", "05-01-01", "0000-00-00",
        "+2024-01-01", "-2024-01-01"}},
      {"DATETIME", anydate,
       {"2024--01--01", "2024-01-01 24:00:00", "5-01-01", "2024-01-01 10::00:00",
        "20240101T101112", "240101T101112", "20240101T1011", "20240101101112.5", "2024-01-01T",
        "2024-01-01.", "+ 2024-01-01", "2024-1-1 1:2:3"}},
      {"TIMESTAMP NULL DEFAULT NULL", anydate,
       {"2024--01--01", "5-01-01", "05-01-01", "69-12-31", "1969-12-31 23:59:59", "2038-01-20"}},
      {"TIME", time,
       {"1 2", "1 02", "1 2:00", "1 2.5", "+-633", "+633", "+ 6:33", "34 22:59:59", "35 00:00:00",
        "838:59:59", "839:00:00"}},
  };
  // Spellings of an integer in another base, and the values of ENUM and SET columns: members,
  // members in another case or with blanks, their numbers and bits, other words; a set's parts
  // joined in any order, some twice or empty.
  const auto hexinteger = [&] {
    std::string v = oneof({"", "", "-", "+", " "}) + oneof({"$", "0x", "0X", "x", "", "0"});
    const std::string hexdigits = "0123456789abcdefABCDEF";
    for (int n = 1 + below(17); n > 0; --n) v += hexdigits[rng() % hexdigits.size()];
    return v + oneof({"", "", "", " ", "h"});
  };
  // Must list the same members, in the same order, as the ENUM type in choicefamilies, where the
  // quote of it's is doubled for SQL. The member "1" is chosen with care for its double meaning:
  // it is the fifth member and also the number of the first.
  const std::vector<std::string> enummembers = {"red", "green", "Blue", "it's", "1"};
  // Draws a member as it is in two cases of six, then a member with its letters in random case, a
  // small number, a near miss, or a member with one character too many. Blanks may be added on
  // either side.
  const auto choiceword = [&](const std::vector<std::string>& members) {
    std::string v;
    switch (below(6)) {
      case 0:
      case 1: v = oneof(members); break;
      case 2: {
        v = oneof(members);
        for (char& c : v) c = static_cast<char>(below(2) ? std::toupper(static_cast<unsigned char>(c))
                                                         : std::tolower(static_cast<unsigned char>(c)));
        break;
      }
      case 3: v = oneof({"", "-", "+"}) + std::to_string(below(9)); break;
      case 4: v = oneof({"blue", "x", "y", "z", "redd", "gree", "it", "s", ""}); break;
      default: v = oneof(members) + oneof({"s", "'", "\\", "x"}); break;
    }
    return oneof({"", "", "", " ", "  "}) + v + oneof({"", "", "", " ", "  "});
  };
  const auto enumvalue = [&] { return choiceword(enummembers); };
  const std::vector<std::string> setmembers = {"x", "y", "z2"};
  // One value in six is a number read as bits: three members give 0 to 7, so 8 and above are out
  // of range. The others join one to four words, with doubled commas or one at the end to make
  // empty parts.
  const auto setvalue = [&] {
    if (below(6) == 0) return oneof({"", "-", " "}) + std::to_string(below(12));
    std::string v = choiceword(setmembers);
    for (int n = below(4); n > 0; --n) v += oneof({",", ",", ", ", ",,"}) + choiceword(setmembers);
    return v + oneof({"", "", "", ","});
  };
  // The three integer types here are still held to the strict comparison. Only ENUM and SET are
  // treated as choices, where the stored texts are compared.
  const std::vector<Family> choicefamilies = {
      {"INT", hexinteger, {}},
      {"BIGINT UNSIGNED", hexinteger, {"0xFFFFFFFFFFFFFFFF", "$FFFFFFFFFFFFFFFF", "18446744073709551615"}},
      {"TINYINT", hexinteger, {"$7F", "0x7F", "127"}},
      {"ENUM('red','green','Blue','it''s','1')", enumvalue,
       {"red", "RED", " red", "red ", " red ", "0", "1", "2", " 2 ", "6", "blue", "it's", "it''s"}},
      {"SET('x','y','z2')", setvalue,
       {"x", "x,y", "y,x", "x,y,x", "x,", ",x", "x,,y", "3", "7", "8", "-1", " 3 ", "X", "x ,y", "x, y",
        "z", "x,z"}},
  };
  std::vector<Family> all = families;
  all.insert(all.end(), choicefamilies.begin(), choicefamilies.end());
  constexpr int Generated = 2500;
  constexpr int Batch = 500;
  // The server keeps only a limited number of warnings per statement. With 500 rows in one INSERT
  // a lower limit could drop some, and the values concerned would wrongly count as stored
  // unchanged.
  conn.Execute("SET SESSION max_error_count = 65535");
  int compared = 0, takenchoices = 0;
  std::vector<std::string> disagreements;
  for (std::size_t k = 0; k < all.size(); ++k) {
    const Family& family = all[k];
    const bool choice = std::string(family.type).rfind("ENUM", 0) == 0 ||
                        std::string(family.type).rfind("SET", 0) == 0;
    // The number keeps the tables of the families apart, and the twin table for the engine's rows
    // adds an "e" to the name.
    const std::string table = "g" + std::to_string(k);
    const bool timestamp = std::string(family.type).rfind("TIMESTAMP", 0) == 0;
    // The extra column w is filled only for the TIMESTAMP family. It holds the same text read as a
    // DATETIME, from which the day is later taken.
    conn.Execute("CREATE TABLE " + table + " (id INT PRIMARY KEY AUTO_INCREMENT, v " +
                 family.type + ", w DATETIME)");
    // The edges come first and unaltered. The mutated list runs parallel to the values, so both
    // must grow together.
    std::vector<std::string> values = family.edges;
    std::vector<bool> mutated(values.size(), false);
    for (int i = 0; i < Generated; ++i) {
      mutated.push_back(below(3) == 0);
      values.push_back(mutated.back() ? mutate(family.make()) : family.make());
    }
    // A TIME spelled past the usual shapes (blanks, points or a sign where a writer puts none)
    // may be refused though the server reads it: such a value must only never be taken when
    // the server stores it otherwise.
    const bool onlytaken = std::string(family.type) == "TIME";
    // The engine's answer for each value; what it stores of each it takes, in a twin table.
    conn.Execute("CREATE TABLE " + table + "e (id INT PRIMARY KEY, v " + family.type + ")");
    SqlDataSet ds(&conn);
    ds.Open("SELECT id, v FROM " + table + "e");
    std::vector<bool> refused;
    for (std::size_t i = 0; i < values.size(); ++i) {
      bool no = false;
      ds.Append();
      // The id is the value's index plus 1. That keeps the keys unique and leads each stored row
      // back to its value.
      ds.SetText(0, std::to_string(i + 1));
      try {
        ds.SetText(1, values[i]);
      } catch (const SqlError&) {
        no = true;
      }
      // Only accepted ENUM and SET values are posted, because only their stored form is compared
      // later. Cancelling the rest leaves their rows out of the apply.
      if (no || !choice)
        ds.Cancel();
      else
        ds.Post();
      refused.push_back(no);
    }
    // Must end without a failure: any value the engine took has to get through to the server, or
    // the comparison of stored texts would have gaps.
    ASSERT_EQ(ds.ApplyUpdates(), 0);
    std::map<std::size_t, std::string> enginestored;
    if (choice) {
      const auto stored = conn.Query("SELECT id, v FROM " + table + "e");
      for (int r = 0; r < stored.RowCount(); ++r)
        enginestored[std::stoul(stored.Text(r, 0)) - 1] = stored.Text(r, 1);
    }
    // The server's, batch by batch: a warning names the column and the row of the statement.
    std::vector<bool> warned(values.size(), false);
    for (std::size_t start = 0; start < values.size(); start += Batch) {
      const std::size_t end = std::min(values.size(), start + Batch);
      std::string insert = "INSERT INTO " + table + " (v, w) VALUES ";
      for (std::size_t i = start; i < end; ++i) {
        const std::string text = sql::str(conn, values[i]);
        insert += (i > start ? ", (" : "(") + text + ", " + (timestamp ? text : "NULL") + ")";
      }
      conn.Execute(insert);
      for (const std::string& w : conn.LastWarnings()) {
        const std::size_t at = w.rfind(" at row ");
        if (w.rfind("Warning ", 0) != 0 || at == std::string::npos) continue;
        // Drops the warnings about column w. The column name is accepted in either kind of quotes.
        if (w.find("`v` at row") == std::string::npos && w.find("'v' at row") == std::string::npos)
          continue;
        // The row number in a warning counts from 1 within its own statement. In the batch that
        // starts at 500, "at row 3" marks value 502; the 8 skips the length of " at row ".
        warned[start + std::stoul(w.substr(at + 8)) - 1] = true;
      }
    }
    // Ordering by the AUTO_INCREMENT id gives back the order of insertion, so row i belongs to
    // value i. The count is asserted first because the loop indexes by it.
    const auto w = conn.Query("SELECT DATE(w), v FROM " + table + " ORDER BY id");
    ASSERT_EQ(w.RowCount(), static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
      // For a text of blanks only, find_last_not_of returns npos and adding 1 wraps to 0, which
      // leaves an empty text and leads to the skip below.
      const std::string trimmedvalue = values[i].substr(0, values[i].find_last_not_of(' ') + 1);
      if (trimmedvalue.find_first_not_of(' ') == std::string::npos) continue;  // the writer's NULL
      // An integer column refuses a fraction or an exponent, which the server rounds.
      if (std::string(family.type).find("INT") != std::string::npos &&
          values[i].find_first_of(".eE") != std::string::npos &&
          values[i].find_first_of("$xX") == std::string::npos)
        continue;
      if (timestamp && (w.Text(static_cast<int>(i), 0) == "1970-01-01" ||
                        w.Text(static_cast<int>(i), 0) == "2038-01-19"))
        continue;
      ++compared;
      // Lets an altered TIME be refused without a warning from the server. A value taken despite a
      // warning still goes on to the comparison and is reported.
      if (onlytaken && mutated[i] && refused[i] && !warned[i]) continue;
      if (choice) {
        // A value the server stores otherwise without a warning the engine may refuse; what it
        // takes it stores as the server does.
        const std::string server = w.Text(static_cast<int>(i), 1);
        if (warned[i] && !refused[i])
          disagreements.push_back(std::string(family.type) + " '" + values[i] + "': taken, the server warns");
        else if (!refused[i] && enginestored[i] != server)
          disagreements.push_back(std::string(family.type) + " '" + values[i] + "': stored '" +
                                  enginestored[i] + "', the server stores '" + server + "'");
        if (!refused[i]) ++takenchoices;
        continue;
      }
      // For the remaining types both directions count: a needless refusal is a disagreement just
      // as a value taken wrongly is.
      if (refused[i] != warned[i])
        disagreements.push_back(std::string(family.type) + " '" + values[i] + "': " +
                                (refused[i] ? "refused, the server stores it"
                                            : "taken, the server warns"));
    }
  }
  // Seventeen families of 2500 generated values make 42500. The floor leaves room for the values
  // skipped above but fails if a skip rule starts to swallow too much.
  EXPECT_GT(compared, 35000);
  EXPECT_GT(takenchoices, 400);  // the members themselves are taken
  EXPECT_TRUE(disagreements.empty())
      << disagreements.size() << " disagreements, the first of each type: " << [&] {
           // Builds the message only on failure and shows at most twelve disagreements per type.
           // The type is the part before the first blank and quote, so one bad type cannot crowd
           // out the others.
           std::string out;
           std::map<std::string, int> shown;
           for (const std::string& d : disagreements)
             if (++shown[d.substr(0, d.find(" '"))] <= 12) out += "\n  " + d;
           return out;
         }();
}

// Post compares the row's key with the rows in the data set, before the server is asked, and
// refuses a duplicate of the primary key or of the unique job number.
TEST_F(SqlDataSetTest, PostRefusesADuplicateKeyAmongTheLoadedRows) {
  sqltest::runscript(conn, sqltest::labtablesfile());
  conn.Execute("INSERT INTO orders (AutoJobnum, OrderID, AccountNo) VALUES (1, \"a1\", \"A\"), (2, \"b2\", \"B\")");
  SqlDataSet ds(&conn);
  ds.Open("SELECT * FROM orders");
  std::vector<std::string> posterrors;
  // The handler receives the action by reference with Fail already set. This one leaves it, so
  // Post goes on to throw.
  ds.OnPostError = [&](SqlDataSet&, const SqlError& e, platform::SqlDataAction& action) {
    posterrors.push_back(e.what());
    EXPECT_EQ(action, platform::SqlDataAction::Fail);
  };
  struct Case {
    const char* what;
    bool append;
    int jobnum;
    const char* orderid;
    bool violation;
  };
  // Keys are compared the way the column compares them: case and trailing blanks do not count, so
  // "A1" clashes with "a1" and "b2  " with "b2". The last case passes because a row is not
  // compared with itself.
  const Case cases[] = {
      {"primary key, other case", true, 3, "A1", true},
      {"unique job number", true, 2, "c3", true},
      {"primary key padded with blanks", true, 4, "b2  ", true},
      {"new row", true, 5, "e5", false},
      {"edit onto another row's key", false, 1, "B2", true},
      {"edit of the key's case on the same row", false, 1, "A1", false},
  };
  for (const Case& c : cases) {
    const int before = ds.ChangeCount();
    if (c.append) {
      ds.Append();
    } else {
      ASSERT_TRUE(ds.Locate("OrderID", {"a1"}, true, false));
      ds.Edit();
    }
    ds.SetText("AutoJobnum", std::to_string(c.jobnum));
    ds.SetText("OrderID", c.orderid);
    if (!c.violation) {
      ds.Post();
      EXPECT_EQ(ds.ChangeCount(), before + 1) << c.what;
      // Takes the accepted change back, so that each case starts again from the two loaded rows.
      ds.CancelUpdates();
      continue;
    }
    try {
      ds.Post();
      FAIL() << c.what;
    } catch (const SqlError& e) {
      EXPECT_STREQ(e.what(), "Key violation.") << c.what;
    }
    // A refused Post leaves the row open with its values, so the user could correct it. Here
    // Cancel has to end the edit before the next case.
    EXPECT_NE(ds.State(), SqlDataSetState::Browse) << c.what;  // the row is not posted
    EXPECT_EQ(ds.ChangeCount(), before) << c.what;
    ds.Cancel();
  }
  // One event for each of the four violations and none for the two posts that went through.
  EXPECT_EQ(posterrors.size(), 4u);
  EXPECT_EQ(ds.ChangeCount(), 0);
  // After a delete the key is free again.
  ASSERT_TRUE(ds.Locate("OrderID", {"b2"}, false, false));
  ds.Delete();
  ds.Append();
  ds.SetText("AutoJobnum", "2");
  ds.SetText("OrderID", "b2");
  ds.Post();
  // The deletion and the new row stay two separate changes. The deletion has to reach the server
  // first, because otherwise the insert would meet the old key.
  EXPECT_EQ(ds.ChangeCount(), 2);
  EXPECT_EQ(ds.ApplyUpdates(-1), 0);
  // AccountNo is NULL in the second row, which shows that it is the new row and not the old one
  // with its "B".
  EXPECT_EQ(serverrows("SELECT AutoJobnum, OrderID, AccountNo FROM orders ORDER BY AutoJobnum"),
            (std::vector<std::string>{"1|a1|A", "2|b2|~"}));
}

// ---- Applying ----

TEST_F(SqlDataSetTest, BoundValuesReachTheServerByteForByte) {
  conn.Execute("CREATE TABLE b (k VARCHAR(40) PRIMARY KEY, v VARCHAR(60), raw VARBINARY(20)) DEFAULT CHARSET=latin1");
  using namespace std::string_literals;
  // The s suffix keeps the length of the literal, so the zero byte and what follows it stay in the
  // string. The same text taken as a plain C string would end there.
  const std::string hostile = "k\" ' \\ ; -- %\0_"s;
  const std::string value = "\xC2\xA3\xC3\xA9\xE2\x82\xAC quote\" back\\ nul\0 end"s;
  const std::string raw = "\xE6\xBC\xA2\x00\xFF"s;
  SqlDataSet ds(&conn);
  ds.Open("SELECT * FROM b");
  ds.Append();
  ds.SetText("k", hostile);
  ds.SetText("v", value);
  ds.SetBytes("raw", raw);
  ds.Post();
  ASSERT_EQ(ds.ApplyUpdates(-1), 0);
  // The statement has only placeholders, so none of the quotes, backslashes or comment marks in
  // the values can become part of the SQL.
  EXPECT_EQ(lastupdate(), "INSERT INTO " + db() + "`b` (`k`, `v`, `raw`) VALUES (?, ?, ?)");
  // Reads the row through the other session and compares whole strings, so a value cut at the zero
  // byte would be noticed. The key and the raw bytes must be the same after each change.
  auto check = [&](const std::string& expect) {
    const auto r = other.Query("SELECT k, v, raw, HEX(v) FROM b");
    ASSERT_EQ(r.RowCount(), 1);
    EXPECT_EQ(r.Text(0, 0), hostile);
    EXPECT_EQ(r.Text(0, 1), expect);
    EXPECT_EQ(r.Bytes(0, 2), raw);
  };
  check(value);
  // Modify and delete find the row by the hostile key.
  ds.Refresh();
  ds.Edit();
  ds.SetText("v", value + "!");
  ds.Post();
  ASSERT_EQ(ds.ApplyUpdates(-1), 0);
  check(value + "!");
  EXPECT_EQ(ds.AsBytes("raw"), raw);
  ds.Delete();
  ASSERT_EQ(ds.ApplyUpdates(-1), 0);
  EXPECT_EQ(lastupdate(), "DELETE FROM " + db() + "`b` WHERE `k` <=> ?");
  EXPECT_TRUE(serverrows("SELECT * FROM b").empty());
}

// Runs the same edit under each mode after another user has touched the row, and compares both the
// UPDATE written and whether it found the row.
TEST_F(SqlDataSetTest, WhereModesDecideWhichConcurrentChangesAConflict) {
  struct Case {
    SqlWhereMode mode;
    const char* otherchange;  // what another user did to the row first
    bool conflict;
    std::string sql;          // the UPDATE written
  };
  const std::string keyonly = "UPDATE " + db() + "`w` SET `a` = ? WHERE `id` <=> ?";
  // The comparison uses <=> because b is loaded as NULL: with a plain = the condition would never
  // hold, and even an untouched row would look changed.
  const std::string all =
      "UPDATE " + db() + "`w` SET `a` = ? WHERE `id` <=> ? AND `a` <=> ? AND `b` <=> ? AND `n` <=> ?";
  const std::string changed = "UPDATE " + db() + "`w` SET `a` = ? WHERE `id` <=> ? AND `a` <=> ?";
  // KeyOnly notices only that the row is gone and overwrites a value the other user put into the
  // same column. All also objects to a change in b, which this edit never touched. Changed objects
  // only when the edited column itself was altered.
  const Case cases[] = {
      {SqlWhereMode::KeyOnly, "", false, keyonly},
      {SqlWhereMode::KeyOnly, "b = \"other\"", false, keyonly},
      {SqlWhereMode::KeyOnly, "a = \"other\"", false, keyonly},
      {SqlWhereMode::KeyOnly, "DELETE", true, keyonly},
      {SqlWhereMode::All, "", false, all},
      {SqlWhereMode::All, "b = \"other\"", true, all},
      {SqlWhereMode::All, "f = 2.5", false, all},  // FLOAT and TEXT are not compared
      {SqlWhereMode::All, "DELETE", true, all},
      {SqlWhereMode::Changed, "b = \"other\"", false, changed},
      {SqlWhereMode::Changed, "a = \"other\"", true, changed},
      {SqlWhereMode::Changed, "DELETE", true, changed},
  };
  for (const Case& c : cases) {
    conn.Execute("DROP TABLE IF EXISTS w");
    conn.Execute("CREATE TABLE w (id INT PRIMARY KEY, a VARCHAR(10), b VARCHAR(10), n INT, f FLOAT, t TEXT)");
    conn.Execute("INSERT INTO w VALUES (1, \"a0\", NULL, 7, 10.1, \"long\")");
    SqlDataSet ds(&conn);
    ds.UpdateMode = c.mode;
    ds.Open("SELECT * FROM w");
    ds.Edit();
    ds.SetText("a", "mine");
    ds.Post();
    // "DELETE" is a marker for removing the row, an empty text means the other user does nothing,
    // and the rest is the SET part of an UPDATE.
    if (std::string(c.otherchange) == "DELETE")
      other.Execute("DELETE FROM w");
    else if (*c.otherchange)
      other.Execute(std::string("UPDATE w SET ") + c.otherchange);
    std::vector<std::string> failures;
    ds.OnReconcileError = [&](SqlDataSet&, SqlUpdateError& e) {
      failures.push_back(e.Message);
      return SqlReconcileAction::Skip;
    };
    const int failed = ds.ApplyUpdates(-1);
    // The statement is the same whether or not there is a conflict. A conflict shows only in that
    // it matches no row.
    EXPECT_EQ(lastupdate(), c.sql) << c.otherchange;
    EXPECT_EQ(failed, c.conflict ? 1 : 0) << c.otherchange;
    if (c.conflict) {
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_EQ(failures[0], "Record not found or changed by another user");
      // Skip leaves the failed change in the log, so it can be applied again later.
      EXPECT_EQ(ds.ChangeCount(), 1);
    } else {
      EXPECT_EQ(serverrows("SELECT a FROM w"), std::vector<std::string>{"mine"}) << c.otherchange;
      EXPECT_EQ(ds.ChangeCount(), 0);
    }
  }
}

// Shows how the WHERE columns are found when the table has no key, then with a key named by flags,
// and last how a key generated by the server comes back.
TEST_F(SqlDataSetTest, KeyFlagsAndMissingKeysChooseTheWhereColumns) {
  conn.Execute("CREATE TABLE nk (code VARCHAR(10), branch VARCHAR(10), qty INT, memo TEXT)");
  // Both rows have code A, so code alone does not identify a row. Code and branch together do.
  conn.Execute("INSERT INTO nk VALUES (\"A\", \"x\", 1, \"m\"), (\"A\", \"y\", 2, \"m\")");
  SqlDataSet ds(&conn);
  ds.Open("SELECT * FROM nk ORDER BY branch");
  // No key on the table: every comparable column finds the row.
  ds.Edit();
  ds.SetText("qty", "5");
  ds.Post();
  ASSERT_EQ(ds.ApplyUpdates(-1), 0);
  // The condition on qty is bound to the loaded value 1, not to the new 5. The TEXT column memo is
  // not compared.
  EXPECT_EQ(lastupdate(),
            "UPDATE " + db() + "`nk` SET `qty` = ? WHERE `code` <=> ? AND `branch` <=> ? AND `qty` <=> ?");
  // Key flags name the key; a field left out of updates is never written.
  ds.SetProviderFlags("code", SqlProviderFlags{true, true, true});
  ds.SetProviderFlags("branch", SqlProviderFlags{true, true, true});
  ds.SetProviderFlags("memo", SqlProviderFlags{false, false, false});
  ds.Refresh();
  ds.Next();
  ds.Edit();
  ds.SetText("qty", "6");
  // The data set accepts the new memo, but the UPDATE does not name the column, and the server
  // keeps "m".
  ds.SetText("memo", "not written");
  ds.Post();
  ASSERT_EQ(ds.ApplyUpdates(-1), 0);
  EXPECT_EQ(lastupdate(), "UPDATE " + db() + "`nk` SET `qty` = ? WHERE `code` <=> ? AND `branch` <=> ?");
  EXPECT_EQ(serverrows("SELECT * FROM nk ORDER BY branch"), (std::vector<std::string>{"A|x|5|m", "A|y|6|m"}));
  // The flags have survived the Refresh, and the field name is matched without regard to case.
  EXPECT_TRUE(ds.ProviderFlags("CODE").InKey);
  // An AUTO_INCREMENT key is read back after the insert.
  conn.Execute("CREATE TABLE ai (id INT AUTO_INCREMENT PRIMARY KEY, v VARCHAR(5))");
  SqlDataSet ai(&conn);
  ai.Open("SELECT * FROM ai");
  ai.Append();
  ai.SetText("v", "x");
  ai.Post();
  ASSERT_EQ(ai.ApplyUpdates(-1), 0);
  // The id was never assigned and nothing was refreshed: the apply itself put the generated number
  // into the row.
  EXPECT_EQ(ai.AsText("id"), "1");
}

// Two edits are applied while the first conflicts with another user's change. The handler's answer
// decides the fate of that change and, with Abort, of the other one too.
TEST_F(SqlDataSetTest, ReconcileAnswersDecideWhatHappensToAFailedChange) {
  struct Case {
    SqlReconcileAction answer;
    int failed;          // returned by ApplyUpdates
    int pending;         // changes left
    const char* server;  // values of a, id 1 and 2, afterwards
    const char* local;   // value of a in the data set, id 1
  };
  // Skip keeps the failed edit pending while row 2 is written. Cancel takes row 1 back to the
  // loaded "a1", not to the other user's value. Abort writes nothing, so both edits stay pending.
  // Correct tries again with the new value and succeeds, which leaves no failure to count.
  const Case cases[] = {
      {SqlReconcileAction::Skip, 1, 1, "theirs|mine2", "mine1"},
      {SqlReconcileAction::Cancel, 1, 0, "theirs|mine2", "a1"},
      {SqlReconcileAction::Abort, 1, 2, "theirs|a2", "mine1"},
      {SqlReconcileAction::Correct, 0, 0, "corrected|mine2", "corrected"},
  };
  for (const Case& c : cases) {
    conn.Execute("DROP TABLE IF EXISTS r");
    conn.Execute("CREATE TABLE r (id INT PRIMARY KEY, a VARCHAR(10), b VARCHAR(10))");
    conn.Execute("INSERT INTO r VALUES (1, \"a1\", \"b1\"), (2, \"a2\", \"b2\")");
    SqlDataSet ds(&conn);
    // With every comparable column in the WHERE, the other user's change to row 1 makes its update
    // match nothing. By key alone there would be no conflict to answer.
    ds.UpdateMode = SqlWhereMode::All;
    ds.Open("SELECT * FROM r ORDER BY id");
    ds.Edit();
    ds.SetText("a", "mine1");
    ds.Post();
    ds.Next();
    ds.Edit();
    ds.SetText("a", "mine2");
    ds.Post();
    other.Execute("UPDATE r SET a = \"theirs\", b = \"b9\" WHERE id = 1");
    std::vector<std::string> seen;
    ds.OnUpdateError = [&](SqlDataSet&, const SqlUpdateError& e) { seen.push_back("provider " + e.Message); };
    ds.OnReconcileError = [&](SqlDataSet&, SqlUpdateError& e) {
      seen.push_back(platform::sqlupdatekindname(e.Kind) + " " + e.OldValue("a") + ">" + e.NewValue("a") +
                     " id " + e.Value("id"));
      if (c.answer == SqlReconcileAction::Correct) e.SetNewValue("a", "corrected");
      return c.answer;
    };
    EXPECT_EQ(ds.ApplyUpdates(-1), c.failed);
    // Each failure is reported twice, first to OnUpdateError and then to OnReconcileError. Exactly
    // two entries also mean that the corrected attempt did not fail again.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "provider Record not found or changed by another user");
    EXPECT_EQ(seen[1], "Modify a1>mine1 id 1");
    EXPECT_EQ(ds.ChangeCount(), c.pending);
    // Folds both rows into one text such as "theirs|mine2", so that a single comparison covers the
    // two of them.
    const auto rows = serverrows("SELECT GROUP_CONCAT(a ORDER BY id SEPARATOR \"|\") FROM r");
    EXPECT_EQ(rows, std::vector<std::string>{c.server});
    ds.First();
    EXPECT_EQ(ds.AsText("a"), c.local);
  }
}

// The key check at post knows only the loaded rows. A clash with a row that was not loaded is
// found by the server and comes back as an error of the change.
TEST_F(SqlDataSetTest, ServerRefusalsOfRowsNotLoadedComeBackAtApply) {
  sqltest::runscript(conn, sqltest::labtablesfile());
  conn.Execute("INSERT INTO orders (AutoJobnum, OrderID) VALUES (10, \"AB1\")");
  SqlDataSet ds(&conn);
  // The condition is false for every row, so the data set gets the columns but no rows, and Post
  // has nothing to compare with.
  ds.Open("SELECT * FROM orders WHERE 1>1");
  ds.Append();
  ds.SetText("AutoJobnum", "11");
  ds.SetText("OrderID", "AB1");  // not loaded, so not a key violation at post
  ds.Post();
  ds.Append();
  ds.SetText("AutoJobnum", "10");
  ds.SetText("OrderID", "CD2");
  ds.Post();
  std::vector<std::string> seen;
  ds.OnReconcileError = [&](SqlDataSet&, SqlUpdateError& e) {
    seen.push_back(platform::sqlupdatekindname(e.Kind) + " " + std::to_string(e.ErrorCode) + " " + e.Message);
    return SqlReconcileAction::Cancel;
  };
  EXPECT_EQ(ds.ApplyUpdates(-1), 2);
  ASSERT_EQ(seen.size(), 2u);
  // The first insert meets the primary key and the second the unique job number. The server's
  // error code and message are passed on to the handler.
  EXPECT_EQ(seen[0].rfind("Insert 1062 Duplicate entry 'AB1' for key 'PRIMARY'", 0), 0u) << seen[0];
  EXPECT_NE(seen[1].find("for key 'AutoJobnum'"), std::string::npos) << seen[1];
  EXPECT_EQ(ds.ChangeCount(), 0);
  // Cancel on a failed insert removes the row from the data set as well as the change from the
  // log.
  EXPECT_TRUE(ds.IsEmpty());
}

// Contrasts a limit of 0 with no limit for the same two edits, of which the second fails because
// its row is gone.
TEST_F(SqlDataSetTest, AnErrorLimitRollsEverythingBack) {
  conn.Execute("CREATE TABLE e (id INT PRIMARY KEY, a VARCHAR(10))");
  conn.Execute("INSERT INTO e VALUES (1, \"a\"), (2, \"b\")");
  SqlDataSet ds(&conn);
  ds.Open("SELECT * FROM e ORDER BY id");
  ds.Edit();
  ds.SetText("a", "x");
  ds.Post();
  ds.Next();
  ds.Edit();
  ds.SetText("a", "y");
  ds.Post();
  other.Execute("DELETE FROM e WHERE id = 2");
  // A limit of 0 allows no failure. The update of row 1 had worked, but it is rolled back with the
  // rest, and both changes remain in the log.
  EXPECT_EQ(ds.ApplyUpdates(0), 1);
  EXPECT_EQ(ds.ChangeCount(), 2);
  EXPECT_EQ(serverrows("SELECT a FROM e"), std::vector<std::string>{"a"});
  // Without a limit the good change is written and the failed one stays.
  EXPECT_EQ(ds.ApplyUpdates(-1), 1);
  EXPECT_EQ(ds.ChangeCount(), 1);
  EXPECT_EQ(serverrows("SELECT a FROM e"), std::vector<std::string>{"x"});
  // Loading again would discard the failed edit, so Refresh throws until it has been applied or
  // cancelled.
  EXPECT_THROW(ds.Refresh(), SqlError);  // pending changes first
}

// When the connection breaks during an apply, the outcome is an exception instead of a count, and
// the log must stay complete so that the apply can be repeated.
TEST_F(SqlDataSetTest, ALostConnectionKeepsTheWholeChangeLog) {
  conn.Execute("CREATE TABLE lc (id INT PRIMARY KEY, a VARCHAR(10))");
  conn.Execute("INSERT INTO lc VALUES (1, \"a\")");
  SqlDataSet ds(&conn);
  ds.Open("SELECT * FROM lc");
  ds.Edit();
  ds.SetText("a", "b");
  ds.Post();
  // Ends conn's session from the other one, so conn learns of the loss only when the apply uses
  // it.
  testsupport::endsession(other, conn.ThreadId());
  try {
    (void)ds.ApplyUpdates(-1);
    FAIL();
  } catch (const SqlError& e) {
    // Which of the three outcomes is reported depends on the point at which the loss is noticed,
    // so the test accepts any of them.
    EXPECT_TRUE(e.Outcome() == SqlOutcome::Lost || e.Outcome() == SqlOutcome::NotRun || e.Outcome() == SqlOutcome::TransactionGone) << e.what();
  }
  EXPECT_EQ(ds.ChangeCount(), 1);
  // Reconnecting is left to the caller. After it the same data set sends its change again.
  conn.Reconnect();
  EXPECT_EQ(ds.ApplyUpdates(-1), 0);
  EXPECT_EQ(serverrows("SELECT a FROM lc"), std::vector<std::string>{"b"});
}

// Undoes a mix of changes in one call, then empties the set and applies that.
TEST_F(SqlDataSetTest, CancelUpdatesAndEmptyDataSet) {
  conn.Execute("CREATE TABLE x (id INT PRIMARY KEY, a VARCHAR(10))");
  conn.Execute("INSERT INTO x VALUES (1, \"a\"), (2, \"b\"), (3, \"c\")");
  SqlDataSet ds(&conn);
  ds.Open("SELECT * FROM x ORDER BY id");
  ds.Edit();
  ds.SetText("a", "changed");
  ds.Post();
  ds.Next();
  ds.Delete();
  ds.Append();
  ds.SetText("id", "4");
  ds.Post();
  ds.Edit();  // an inserted row edited again stays one insert
  ds.SetText("a", "new");
  ds.Post();
  // Three changes for five steps: the edit of row 1, the deletion of row 2, and the insertion of
  // row 4 with its later edit folded in.
  EXPECT_EQ(ds.ChangeCount(), 3);
  ds.CancelUpdates();
  EXPECT_EQ(ds.ChangeCount(), 0);
  // The deleted row is back in its old place between its neighbours, and the inserted one is gone.
  EXPECT_EQ(column(ds, 1), (std::vector<std::string>{"a", "b", "c"}));
  // Emptying logs one delete per row; applying deletes them on the server.
  ds.EmptyDataSet();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_EQ(ds.ChangeCount(), 3);
  EXPECT_EQ(ds.ApplyUpdates(-1), 0);
  EXPECT_TRUE(serverrows("SELECT * FROM x").empty());
  EXPECT_EQ(ds.FileName(), "");
}

// ---- Indexes and searching ----

TEST_F(SqlDataSetTest, FindNearestOnTextNumericAndCompoundIndexes) {
  conn.Execute("CREATE TABLE f (acc VARCHAR(10), branch INT, name VARCHAR(20))");
  conn.Execute(
      "INSERT INTO f VALUES (\"abc\", 10, \"n1\"), (\"ABD\", 2, \"n2\"), (\"b\", 1, \"n3\"), "
      "(\"abc\", 2, \"n4\"), (\"Ab\", 30, \"n5\")");
  SqlDataSet ds(&conn);
  ds.Open("SELECT * FROM f");
  // The search uses the order of the active index, so without one it refuses.
  EXPECT_THROW(ds.FindNearest({"x"}), SqlError);  // no index
  struct Case {
    const char* index;
    std::vector<std::string> keys;
    const char* found;  // name of the row landed on
    bool exact;
  };
  // The row landed on is the first whose key is not less than the one searched for. By acc and
  // branch the order is Ab 30, abc 2, abc 10, ABD 2, b 1, so ("abc", "5") lands on abc 10, which
  // is n1. Branch 2 occurs twice, and the row fetched first, n2, is found.
  const Case cases[] = {
      {"acc", {"abc"}, "n1", true},       // equal keys: fetch order
      {"acc", {"ABC"}, "n1", true},       // case ignored
      {"acc", {"abd"}, "n2", true},
      {"acc", {"ab"}, "n5", true},
      {"acc", {"abca"}, "n2", false},     // next greater
      {"acc", {"a"}, "n5", false},
      {"acc", {"zzz"}, "n3", false},      // beyond the last: the last row
      {"acc", {""}, "n5", false},
      {"branch", {"2"}, "n2", true},      // numbers as numbers: 2 < 10
      {"branch", {"3"}, "n1", false},
      {"branch", {"100"}, "n5", false},
      {"acc;branch", {"abc", "5"}, "n1", false},
      {"acc;branch", {"ABC", "2"}, "n4", true},
      {"acc;branch", {"abc"}, "n4", true},  // partial compound key
  };
  for (const Case& c : cases) {
    ds.SetIndexFieldNames(c.index);
    // The result tells only whether the keys match exactly. The cursor moves to the nearest row
    // even when it is false.
    EXPECT_EQ(ds.FindNearest(c.keys), c.exact) << c.index << " " << c.keys[0];
    EXPECT_EQ(ds.AsText("name"), c.found) << c.index << " " << c.keys[0];
  }
  ds.SetIndexFieldNames("branch");
  // On a numeric index a key that is not a number is an error, not a value that sorts somewhere.
  EXPECT_THROW(ds.FindNearest({"two"}), SqlError);
  EXPECT_EQ(column(ds, 1), (std::vector<std::string>{"1", "2", "2", "10", "30"}));
  ds.SetIndexFieldNames("");
  // An empty index brings back the order in which the rows were fetched.
  EXPECT_EQ(column(ds, 2), (std::vector<std::string>{"n1", "n2", "n3", "n4", "n5"}));
  EXPECT_THROW(ds.SetIndexFieldNames("nope"), SqlError);
}

// Locate returns the first match in the order now in force, so changing the index can change which
// row is found.
TEST_F(SqlDataSetTest, LocateFindsTheFirstMatchInTheCurrentOrder) {
  conn.Execute("CREATE TABLE lo (id INT, code VARCHAR(20))");
  conn.Execute("INSERT INTO lo VALUES (1, \"NextNuminc\"), (2, \"NEXTNUM\"), (3, \"other\"), (4, NULL)");
  SqlDataSet ds(&conn);
  ds.Open("SELECT * FROM lo");
  struct Case {
    const char* index;
    const char* value;
    bool ci, partial;
    const char* found;  // id, "" when none
  };
  // Both rows 1 and 2 begin with "NextNum" when case is ignored. In fetch order row 1 comes first;
  // by code the shorter "NEXTNUM" sorts ahead, so row 2 is found.
  const Case cases[] = {
      {"", "NextNum", true, true, "1"},   // fetch order: the longer one comes first
      {"code", "NextNum", true, true, "2"},
      {"", "NextNum", true, false, "2"},
      {"", "NextNum", false, false, ""},
      {"", "next", false, true, ""},
      {"", "OTH", true, true, "3"},
      {"", "", false, false, "4"},        // empty matches NULL
  };
  for (const Case& c : cases) {
    ds.SetIndexFieldNames(c.index);
    // Starting from the last row shows that the search covers the whole set and not just the rows
    // after the cursor. It also gives a known place to return to when nothing is found.
    ds.Last();
    const std::string before = ds.AsText("id");
    const bool found = ds.Locate("code", {c.value}, c.ci, c.partial);
    EXPECT_EQ(found, *c.found != 0) << c.value;
    EXPECT_EQ(ds.AsText("id"), *c.found ? std::string(c.found) : before) << c.value;
  }
  EXPECT_TRUE(ds.Locate("id", {"3"}, false, false));
  EXPECT_EQ(ds.AsText("code"), "other");
  // Two fields need two values, and one value for both is refused.
  EXPECT_THROW(ds.Locate("id;code", {"3"}, false, false), SqlError);
}

// The server's indexes and those added in the data set share one list and are selected by name in
// the same way.
TEST_F(SqlDataSetTest, IndexDefinitionsOfTheServerAndOfTheClient) {
  sqltest::runscript(conn, sqltest::labtablesfile());
  SqlDataSet ds(&conn);
  ds.Open("SELECT * FROM settings");
  auto defs = ds.IndexDefs();
  ASSERT_EQ(defs.size(), 1u);
  EXPECT_EQ(defs[0].Fields, "IDField");
  EXPECT_TRUE(defs[0].Primary);
  ds.AddIndex("Setting__Idx", "Setting");
  defs = ds.IndexDefs();
  ASSERT_EQ(defs.size(), 2u);
  EXPECT_TRUE(defs[1].Client);
  // The name is found without regard to case and reported in the spelling it was defined with.
  // Selecting by name leaves the field list empty, so only one of the two describes the order.
  ds.SetIndexName("setting__idx");
  EXPECT_EQ(ds.IndexName(), "Setting__Idx");
  EXPECT_EQ(ds.IndexFieldNames(), "");
  ds.SetIndexName("PRIMARY");
  EXPECT_EQ(ds.IndexName(), "PRIMARY");
  EXPECT_THROW(ds.SetIndexName("none"), SqlError);
  EXPECT_THROW(ds.AddIndex("bad", "nofield"), SqlError);
  // The index survives a refresh and a reopen.
  ds.SetIndexFieldNames("Setting");
  ds.Refresh();
  EXPECT_EQ(ds.IndexFieldNames(), "Setting");
}

// Aggregates are computed over the rows as they stand now, with edits that have not been applied
// yet included.
TEST_F(SqlDataSetTest, MaxAndMinFollowTheEdits) {
  conn.Execute("CREATE TABLE ag (Account VARCHAR(10) PRIMARY KEY, num INT)");
  conn.Execute("INSERT INTO ag VALUES (\"9\", 9), (\"10\", 10), (\"200\", NULL)");
  SqlDataSet ds(&conn);
  ds.Open("SELECT * FROM ag");
  ds.AddAggregate("MaxAccount", "Max(Account)");
  ds.AddAggregate("MinAccount", "Min(Account)");
  // The function name is accepted in any case and with blanks around the field. Sum is not
  // supported and is refused when it is added.
  ds.AddAggregate("MaxNum", "MAX( num )");
  EXPECT_THROW(ds.AddAggregate("Sum", "Sum(num)"), SqlError);
  EXPECT_FALSE(ds.AggregateValue("MaxAccount").has_value());  // not active yet
  ds.SetAggregatesActive(true);
  // Account is text, so the order is "10", "200", "9". The largest is "9" although 200 is the
  // larger number.
  EXPECT_EQ(ds.AggregateValue("MaxAccount"), "9");   // texts compare as texts
  EXPECT_EQ(ds.AggregateValue("MinAccount"), "10");
  EXPECT_EQ(ds.AggregateValue(2), "10");            // numbers as numbers, NULL left out
  ds.Append();
  ds.SetText("Account", "99");
  ds.SetText("num", "-5");
  ds.Post();
  EXPECT_EQ(ds.AggregateValue("MaxAccount"), "99");
  ASSERT_TRUE(ds.Locate("Account", {"10"}, false, false));
  ds.Delete();
  // With "10" deleted, "200" is the smallest remaining text, ahead of "9" and "99". The same
  // deletion took the number 10 away, which leaves 9 as the largest of 9 and -5.
  EXPECT_EQ(ds.AggregateValue("MinAccount"), "200");
  EXPECT_EQ(ds.AggregateValue("MaxNum"), "9");
  // Switches off a single aggregate by its position, and it then has no value.
  ds.SetAggregateActive(0, false);
  EXPECT_FALSE(ds.AggregateValue(0).has_value());
  ds.Open("SELECT * FROM ag WHERE 1>1");
  // With no rows there is nothing to compare, so the result is no value, not an empty text.
  EXPECT_FALSE(ds.AggregateValue("MinAccount").has_value());
}

}  // namespace
