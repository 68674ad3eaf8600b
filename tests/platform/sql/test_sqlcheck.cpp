// One statement per request, read as the server reads it: the one-statement check of Execute
// and Query, the script splitter, the word reader and the parameter filler against the real
// server, and the batch that turns the server's multi-statement option on for itself only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sqlconnection.h"
#include "platform/sqldataset.h"
#include "platform/sqlhelpers.h"
#include "tests/platform/sql/sqltestserver.h"
#include "tests/support/rawsql.h"

using platform::SqlConnection;
using platform::SqlError;
namespace sql = platform::sql;

namespace {

class SqlCheckTest : public sqltest::SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    conn.Execute("CREATE TABLE victim (a INT)");
    conn.Execute("CREATE TABLE v (id INT AUTO_INCREMENT PRIMARY KEY, s VARCHAR(100))");
  }
  // How the server of this session reads the bytes it gets.
  sql::sqlreading bytesreading() {
    sql::sqlreading how;
    how.latin1 = true;
    how.serverversion =
        mysql_get_server_version(platform::SqlConnectionTestAccess::handle(conn));
    return how;
  }
  std::string one(const std::string& query) {
    const auto r = conn.Query(query);
    return r.RowCount() ? r.Text(0, 0) : std::string("<no row>");
  }
};

// The statements a text holds by the splitter's reading (UTF-8, the server's version).
std::size_t splitcount(const std::string& text, unsigned long version) {
  std::size_t n = 0;
  sql::sqlreading how;
  how.serverversion = version;
  for (const std::string& piece : sql::splitstatements(text, version))
    n += sql::countstatements(piece, how);
  return n;
}

bool hasword(const std::string& text, const std::string& word, const sql::sqlreading& how) {
  for (const sql::sqlword& w : sql::sqlwords(text, how))
    if (w.upper == word) return true;
  return false;
}

// Every text goes through Execute (as "INSERT INTO v (s) SELECT " + value + tail) and through
// Query (as "SELECT " + value + tail), or whole through both. A refused text is never sent;
// a stored one stores what the server reads as the value.
TEST_F(SqlCheckTest, SecondStatementsAreFoundAsTheServerReadsTheText) {
  struct Case {
    const char* name;
    std::string value;  // or the whole text
    std::string tail;
    bool refused;
    std::string stored;
    bool whole = false;
  };
  const std::vector<Case> cases = {
      // "--" makes a comment only before a blank or a control character, latin1's included.
      {"no-break space after --", "'a'", " --\xc2\xa0'\n; DROP TABLE victim; -- '", true, ""},
      {"no-break space byte after --", "'a'", " --\xa0'\n; DROP TABLE victim; -- '", true, ""},
      {"DEL after --", "'a'", " --\x7f'\n; DROP TABLE victim; -- '", true, ""},
      {"control character after --", "'b'", " --\x01; DROP TABLE victim", false, "b"},
      {"blank after --", "'b'", " -- ; DROP TABLE victim", false, "b"},
      {"-- at the end", "'b'", " --", false, "b"},
      {"--- is no comment", "'a'", " ---1; DROP TABLE victim", true, ""},
      {"# runs past a carriage return", "'c'", " # x\r; DROP TABLE victim", false, "c"},
      {"# ends with the line", "'a'", " # x\n; DROP TABLE victim", true, ""},
      {"a line comment ends before a NUL", "'a'", std::string(" -- x\0; DROP TABLE victim", 25), true,
       ""},
      {"block comment", "'d'", " /* ; DROP TABLE victim */", false, "d"},
      {"block comments do not nest", "'a'", " /* /* */ ; DROP TABLE victim */", true, ""},
      // Executable comments hold code the server runs, unless their version is not its own.
      {"executable comment", "'a'", " /*!; DROP TABLE victim */", true, ""},
      {"MariaDB executable comment", "'a'", " /*M!100000 ; DROP TABLE victim */", true, ""},
      {"versioned executable comment", "'a'", " /*!32302 ; DROP TABLE victim */", true, ""},
      {"executable comment of a newer server", "'e'", " /*!999999 ; DROP TABLE victim */", false,
       "e"},
      {"executable comment of MySQL 5.7", "'e'", " /*!50700 ; DROP TABLE victim */", false, "e"},
      {"a skipped comment holds one level of comments", "'e'",
       " /*!50700 /* x */ ; DROP TABLE victim */", false, "e"},
      {"the value in an executable comment", "/*!'f'*/", "", false, "f"},
      {"a quote in an executable comment hides its end", "'a'", " /*! '*/' */; DROP TABLE victim",
       true, ""},
      // Quotes: backslash escapes, doubled quotes; backquoted names.
      {"quoted ;", "'x; DROP TABLE victim'", "", false, "x; DROP TABLE victim"},
      {"backslash-quote", "'it\\'s; DROP TABLE victim; -- '", "", false,
       "it's; DROP TABLE victim; -- "},
      {"doubled quote", "'it''s; DROP TABLE victim; -- '", "", false, "it's; DROP TABLE victim; -- "},
      {"doubled double quote", "\"say \"\"hi\"\"; DROP TABLE victim\"", "", false,
       "say \"hi\"; DROP TABLE victim"},
      {"an escaped backslash ends the quote", "'a\\\\'", "; DROP TABLE victim", true, ""},
      {"backquoted name", "'g'", " AS `x``; DROP TABLE victim; -- `", false, "g"},
      // A final ";" followed by blanks and comments only.
      {"final ; and a comment", "'h'", "; -- done", false, "h"},
      {"final ; and a block comment", "'h'", " ;  /* end */ \n", false, "h"},
      {"final ; and a no-break space", "'h'", ";\xc2\xa0", false, "h"},
      {"final ; and a DEL", "'a'", ";\x7f", true, ""},
      // No first word switches the check off.
      {"BEGIN", "BEGIN; DROP TABLE victim", "", true, "", true},
      {"CREATE TEMPORARY TABLE", "CREATE TEMPORARY TABLE tt (a INT); DROP TABLE victim", "", true,
       "", true},
      {"ALTER TABLE with a comment", "ALTER TABLE v COMMENT 'x'; DROP TABLE victim", "", true, "",
       true},
      {"a trigger body with statements of its own",
       "CREATE TRIGGER vt BEFORE INSERT ON v FOR EACH ROW BEGIN SET NEW.s = 'x'; SET NEW.s = 'y'; "
       "END",
       "", true, "", true},
  };
  const sql::sqlreading how = bytesreading();
  for (const Case& c : cases) {
    for (bool query : {false, true}) {
      const std::string text =
          c.whole ? c.value : (query ? "SELECT " : "INSERT INTO v (s) SELECT ") + c.value + c.tail;
      SCOPED_TRACE(std::string(c.name) + (query ? " (Query)" : " (Execute)"));
      const platform::SqlTraffic before = conn.Traffic();
      try {
        if (query) {
          const auto r = conn.Query(text);
          EXPECT_FALSE(c.refused);
          ASSERT_EQ(r.RowCount(), 1);
          EXPECT_EQ(r.Text(0, 0), c.stored);
        } else {
          EXPECT_EQ(conn.Execute(text), 1u);
          EXPECT_FALSE(c.refused);
          EXPECT_EQ(one("SELECT s FROM v ORDER BY id DESC LIMIT 1"), c.stored);
        }
      } catch (const SqlError& e) {
        EXPECT_TRUE(c.refused) << e.what();
        EXPECT_NE(std::string(e.what()).find("Several statements"), std::string::npos) << e.what();
        EXPECT_EQ(conn.Traffic().RoundTrips, before.RoundTrips) << "sent";
      }
      EXPECT_TRUE(conn.TableExists("victim"));
      // The splitter and the word reader read the same text the same way.
      EXPECT_EQ(splitcount(text, how.serverversion) > 1, c.refused);
      sql::sqlreading utf8 = how;
      utf8.latin1 = false;
      if (text.find("DROP") != std::string::npos) {
        EXPECT_EQ(hasword(text, "DROP", utf8), c.refused);
      }
    }
  }
  // A trigger whose body is one statement is one statement.
  conn.Execute("CREATE TRIGGER vt BEFORE INSERT ON v FOR EACH ROW SET NEW.s = CONCAT(NEW.s, ';')");
  conn.Execute("INSERT INTO v (s) VALUES ('t')");
  EXPECT_EQ(one("SELECT s FROM v ORDER BY id DESC LIMIT 1"), "t;");
}

// For every byte after "--", the reader and the server agree whether a comment starts. The
// server runs the text with several statements allowed: two statements come back when "--"
// and that byte began a comment, one when the quote ran to the end; when the first statement
// is already malformed (the byte is no blank), "--" must not have begun a comment either.
TEST_F(SqlCheckTest, EveryByteAfterTwoDashesIsReadAsTheServerReadsIt) {
  const sql::sqlreading how = bytesreading();
  const std::string head = "SELECT 1 ";
  int comments = 0;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE("byte " + std::to_string(b));
    std::string bytes = head + "--";
    bytes += static_cast<char>(b);
    bytes += "'\n; SELECT 2 -- '";
    const std::string text = SqlConnection::ToText(bytes);
    ASSERT_EQ(SqlConnection::ToBytes(text), bytes);
    bool dashcomment = false;
    for (const sql::sqlpiece& p : sql::readsql(bytes, how))
      if (p.kind == sql::sqlpart::comment && p.at == head.size()) dashcomment = true;
    const testsupport::RawAnswer server = testsupport::rawseveral(conn, text);
    if (server.results == 0) {
      EXPECT_NE(server.error, 0u);
      EXPECT_FALSE(dashcomment);
      continue;
    }
    const std::size_t statements = server.error == 0 && server.results == 2 ? 2 : 1;
    comments += dashcomment ? 1 : 0;
    EXPECT_EQ(sql::countstatements(bytes, how), statements);
    EXPECT_EQ(sql::countstatements(text), statements);
    EXPECT_EQ(sql::splitstatements(text).size(), statements);
  }
  EXPECT_EQ(comments, 34);  // 0x01-0x20, DEL and 0xA0
}

// Executable comments run or are skipped by their version as the server decides.
TEST_F(SqlCheckTest, ExecutableCommentsRunByTheServersVersion) {
  const sql::sqlreading how = bytesreading();
  const std::string server = std::to_string(how.serverversion);
  const std::string above = std::to_string(how.serverversion + 1);
  for (const std::string mark : {"/*!", "/*M!"}) {
    for (const std::string& version :
         {std::string(), std::string("32302"), std::string("50699"), std::string("50700"),
          std::string("99999"), std::string("100000"), server, above, std::string("999999"),
          std::string("1234")}) {
      const std::string text = "SELECT 1 " + mark + version + " ; SELECT 2 */";
      SCOPED_TRACE(text);
      const testsupport::RawAnswer answer = testsupport::rawseveral(conn, text);
      // Run, the comment's ";" ends the first statement and the rest fails on its "*/".
      const bool runs = answer.results >= 2 || answer.error != 0;
      if (!runs) {
        EXPECT_EQ(answer.first, "1");
      }
      EXPECT_EQ(sql::countstatements(text, how), runs ? 2u : 1u);
      EXPECT_EQ(sql::splitstatements(text, how.serverversion).size(), runs ? 2u : 1u);
      if (runs)
        EXPECT_THROW((void)conn.Query(text), SqlError);
      else
        EXPECT_EQ(one(text), "1");
    }
  }
}

// Inside an executable comment the marks open again, as the server reads them: a running one
// goes on as code and the first "*/" ends both, a skipped one holds one level of comments,
// and after a plain comment the code goes on. Every text is one the server runs without an
// error, so the statements it ran are its reading of the text.
TEST_F(SqlCheckTest, CommentsInsideExecutableCommentsAreReadAsTheServerReadsThem) {
  struct Case {
    const char* text;
    std::size_t statements;
  };
  const Case cases[] = {
      {"SELECT 1 /*! /*! 'a */ ' */ ; SELECT 2", 2},
      {"SELECT 1 /*! /*M! 'a */ ' */ ; SELECT 2", 2},
      {"SELECT 1 /*M! /*! 'a */ ' */ ; SELECT 2", 2},
      {"SELECT 1 /*M!100000 /*M!100000 'a */ ' */ ; SELECT 2", 2},
      {"SELECT 1 /*! /*!10000 'a */ ' */ ; SELECT 2", 2},
      {"SELECT 1 /*! /*! /*! 'a */ ' */ ; SELECT 2", 2},
      {"SELECT 1 /*! /*!999999 /* x */ ' */ */ ; SELECT 2", 2},
      {"SELECT 1 /*! /*!50700 /* x */ ' */ */ ; SELECT 2", 2},
      {"SELECT 1 /*! /*M!999999 /* ; */ ' */ */ ; SELECT 2", 2},
      {"SELECT 1 /*! /* x */ , 2 */ ; SELECT 3", 2},
      {"SELECT 1 /*! /* ' */ '; SELECT 2 ' */", 1},
      {"SELECT 1 /*!50700 /*! 'a */ ; SELECT 2 */", 1},
      {"SELECT 1 /*!50700 /*M! ; */ ; SELECT 2 */", 1},
      {"SELECT 1 /*!999999 /*! /* ; */ ; SELECT 2 */", 1},
  };
  const sql::sqlreading how = bytesreading();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const testsupport::RawAnswer server = testsupport::rawseveral(conn, c.text);
    EXPECT_EQ(server.error, 0u);
    EXPECT_EQ(static_cast<std::size_t>(server.results), c.statements);
    EXPECT_EQ(sql::countstatements(c.text, how), c.statements);
    sql::sqlreading utf8 = how;
    utf8.latin1 = false;
    EXPECT_EQ(sql::countstatements(c.text, utf8), c.statements);
    const std::vector<std::string> pieces = sql::splitstatements(c.text, how.serverversion);
    EXPECT_EQ(pieces.size(), c.statements);
    for (const std::string& piece : pieces) {
      EXPECT_EQ(sql::countstatements(piece, how), 1u) << piece;
    }
    if (c.statements > 1) {
      EXPECT_THROW((void)conn.Query(c.text), SqlError);
    } else {
      EXPECT_EQ(one(c.text), "1");
    }
  }
}

// The session refuses a second statement itself; a batch turns the option on for its own
// request and off after it, still in one round trip, and stops at its first failure.
TEST_F(SqlCheckTest, OnlyABatchRunsSeveralStatementsAndStillInOneRequest) {
  const std::string twostatements = "INSERT INTO v (s) VALUES ('raw'); DROP TABLE victim";
  EXPECT_EQ(testsupport::rawtext(conn, twostatements).error, 1064u);

  platform::SqlTraffic before = conn.Traffic();
  EXPECT_EQ(conn.ExecuteBatch("START TRANSACTION; INSERT INTO v (s) VALUES ('b1'); "
                              "INSERT INTO v (s) VALUES ('b2'), ('b3')"),
            2u);
  EXPECT_EQ(conn.Traffic().RoundTrips - before.RoundTrips, 1u);
  EXPECT_EQ(conn.Traffic().Statements - before.Statements, 3u);
  EXPECT_TRUE(conn.InTransaction());
  EXPECT_EQ(conn.LastInsertId(), 2u);  // the first row of the last statement
  EXPECT_EQ(testsupport::rawtext(conn, twostatements).error, 1064u);
  conn.Execute("COMMIT");
  EXPECT_FALSE(conn.InTransaction());

  // A failing batch stops at the failure; the session stays in step and single.
  before = conn.Traffic();
  try {
    (void)conn.ExecuteBatch("INSERT INTO v (id, s) VALUES (1, 'dup'); DROP TABLE victim");
    ADD_FAILURE() << "the duplicate was not refused";
  } catch (const SqlError& e) {
    EXPECT_EQ(e.Code(), 1062) << e.what();
  }
  EXPECT_EQ(conn.Traffic().RoundTrips - before.RoundTrips, 1u);
  EXPECT_TRUE(conn.TableExists("victim"));
  EXPECT_EQ(one("SELECT GROUP_CONCAT(s ORDER BY id) FROM v"), "b1,b2,b3");
  EXPECT_EQ(testsupport::rawtext(conn, twostatements).error, 1064u);
  EXPECT_EQ(one("SELECT COUNT(*) FROM v"), "3");

  // A batch whose statements return rows reads them all.
  EXPECT_EQ(conn.ExecuteBatch("SELECT 1; SELECT s FROM v"), 3u);
  EXPECT_EQ(one("SELECT 7"), "7");
}

// Parameters are filled in the code only: never in a quoted text, a name or a comment as the
// server reads them, but inside an executable comment, whose code the server runs.
TEST_F(SqlCheckTest, ParametersAreFilledInTheCodeTheServerReads) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"SELECT :p -- :p\n", "SELECT 'x' -- :p\n"},
      {"SELECT :p --\xc2\xa0:p\n", "SELECT 'x' --\xc2\xa0:p\n"},
      {"SELECT :p --\x7f:p\n", "SELECT 'x' --\x7f:p\n"},
      {"SELECT :p --:p", "SELECT 'x' --'x'"},
      {"SELECT /*!:p*/ /* :p */", "SELECT /*!'x'*/ /* :p */"},
      {"SELECT /*!50700 :p*/ :p", "SELECT /*!50700 :p*/ 'x'"},
      {"SELECT 'a\\':p', \":p\", 'it'':p', `:p`", "SELECT 'a\\':p', \":p\", 'it'':p', `:p`"},
      {"SELECT :p # :p\n, :p", "SELECT 'x' # :p\n, 'x'"},
      {"SELECT 1 /*! /*! ':p */ ' */, :p", "SELECT 1 /*! /*! ':p */ ' */, 'x'"},
      {"SELECT /*! /*!50700 /* :p */ ':p */ :p */", "SELECT /*! /*!50700 /* :p */ ':p */ 'x' */"},
  };
  platform::SqlDataSet ds(&conn);
  ds.SetParam("p", "x");
  for (const Case& c : cases) {
    ds.SetCommandText(c.in);
    EXPECT_EQ(ds.PreparedText(), c.out) << c.in;
  }
}

// Whether a statement answers with rows, told by its first word as the server reads it, and
// each answer checked with the server itself (a statement without rows fails a query with
// "Cursor not returned from query" after it ran).
TEST_F(SqlCheckTest, WhetherAStatementReturnsRowsIsToldByItsFirstWord) {
  struct Case {
    const char* name;
    std::string text;
    bool rows;
    bool asked = true;  // also asked of the server (a text of one statement)
  };
  const std::vector<Case> cases = {
      {"select", "SELECT 1", true},
      {"lower case after a comment", "/* note */ select s from v", true},
      {"after line comments", "-- note\n# more\n  SELECT 1", true},
      {"in parentheses", "(SELECT 1) UNION (SELECT 2)", true},
      {"common table expression", "WITH x AS (SELECT 1 AS a) SELECT a FROM x", true},
      {"values", "VALUES (1), (2)", true},
      {"show", "SHOW TABLES", true},
      {"desc", "DESC v", true},
      {"describe", "DESCRIBE v", true},
      {"explain", "EXPLAIN SELECT * FROM v", true},
      {"help", "HELP 'contents'", true},
      {"an executable comment that runs", "/*!40101 SELECT 1 */", true},
      {"locking read", "SELECT * FROM v FOR UPDATE", true},
      {"into a variable", "SELECT 1 INTO @a", false},
      {"into a variable after the rows", "SELECT s FROM v LIMIT 1 INTO @a", false},
      {"insert of a select", "INSERT INTO v (s) SELECT 'x'", false},
      {"update", "UPDATE v SET s = s", false},
      {"delete", "DELETE FROM v WHERE id < 0", false},
      {"set", "SET @a = 1", false},
      {"do", "DO 1", false},
      {"select only in a text", "DO 'SELECT 1'", false},
      {"select only in a skipped comment", "/*M!999999 SELECT 1, */ DO 1", false},
      {"select only in a comment", "/* SELECT 1 */ DO 1", false},
      {"empty", "", false, false},
      {"comments only", "-- SELECT 1", false, false},
      {"the first statement counts", "DO 1; SELECT 1", false, false},
  };
  const sql::sqlreading how = sql::scriptreading(conn);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sql::returnsrows(c.text, how), c.rows) << c.text;
    if (!c.asked) continue;
    bool rows = true;
    try {
      (void)conn.Query(c.text);
    } catch (const SqlError& e) {
      ASSERT_STREQ(e.what(), "Cursor not returned from query") << c.text;
      rows = false;
    }
    EXPECT_EQ(rows, c.rows) << c.text;
  }
}

}  // namespace

namespace {

// A script read one statement at a time, each in the backslash mode its session has by then:
// the statements before it switch the mode on and off.
TEST(StatementReaderTest, EachStatementIsReadInTheModeOfItsTime) {
  const std::string text =
      "SET sql_mode = 'NO_BACKSLASH_ESCAPES'; SELECT 'a\\' # '; DELETE FROM v; #'\n;"
      "INSERT INTO w VALUES ('on\\');\nSET sql_mode = '';\nINSERT INTO w VALUES ('off\\';x');";
  sql::statementreader reader(text);
  sql::sqlreading how;
  std::vector<std::string> statements;
  std::string statement;
  while (reader.next(how, statement)) {
    statements.push_back(statement);
    if (statement.find("SET sql_mode") != std::string::npos)
      how.nobackslashescapes = statement.find("NO_BACKSLASH_ESCAPES") != std::string::npos;
  }
  EXPECT_EQ(statements, (std::vector<std::string>{
                            "SET sql_mode = 'NO_BACKSLASH_ESCAPES'",
                            " SELECT 'a\\' # '; DELETE FROM v; #'\n",
                            "INSERT INTO w VALUES ('on\\')",
                            "\nSET sql_mode = ''",
                            "\nINSERT INTO w VALUES ('off\\';x')",
                            "",
                        }));
  // Read whole in one mode, the same text splits otherwise.
  EXPECT_NE(sql::splitstatements(text), statements);
}

}  // namespace
