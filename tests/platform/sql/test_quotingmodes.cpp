// What the library quotes reads the same under every sql_mode: a statement made while the
// session read text one way and sent when it reads text another (the program switched its
// sql_mode, or the SET that switched it was lost in flight and the session made again with it)
// stores each text byte for byte, finds it as a text, matches it as a LIKE prefix, and never
// runs any of it as SQL.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sqlconnection.h"
#include "platform/sqlhelpers.h"
#include "tests/platform/sql/cutproxy.h"
#include "tests/platform/sql/sqltestserver.h"

using platform::SqlConnection;
using platform::SqlError;
namespace sql = platform::sql;

namespace {

const std::vector<std::string> quotingmodes = {"NO_ENGINE_SUBSTITUTION", "NO_BACKSLASH_ESCAPES",
                                               "ANSI_QUOTES", "ANSI_QUOTES,NO_BACKSLASH_ESCAPES"};

std::string hexof(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string upperascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

struct quotedtext {
  std::string text;
  bool latin1;  // latin1 can hold it (otherwise only a utf8mb4 session quotes it)
};

// No text is the beginning of another, whatever the case of its letters.
const std::vector<quotedtext>& quotedtexts() {
  static const std::vector<quotedtext> all = {
      {"C:\\jobs\\new\\", true},               // a path ending in a backslash
      {"it's", true},                          // a single quote
      {"say \"hi\"", true},                    // double quotes
      {"`tick`", true},                        // backquotes
      {"ctl\x01 and\nnewline\ttab", true},     // control characters
      {std::string("nul\0byte", 8), true},     // a NUL byte
      {"M\xC3\xBCller \xC3\xA9", true},        // UTF-8 that latin1 holds: "Müller é"
      {"\\'", true},                           // a backslash before a quote
      {"x', (SELECT 42)) -- ", true},          // a value that would end its text early
      {"y\", (SELECT 42)) -- ", true},         // the same with a double quote
      {"50% off_now!", true},                  // the pattern characters and the escape character
      {"\xC5\x81\xC3\xB3\x64\xC5\xBA \xCE\xA9\\", false},  // outside latin1: "Łódź Ω\"
  };
  return all;
}

// The note every row carries after its text: the text before it ends in a backslash for some.
const std::string hostilenote = "x', (SELECT 42)) -- ";

class QuotingModes : public sqltest::SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    conn.Execute(
        "CREATE TABLE q (id INT PRIMARY KEY, l VARCHAR(60) CHARSET latin1, "
        "u VARCHAR(60) CHARSET utf8mb4, note VARCHAR(60) CHARSET latin1, KEY l (l), KEY u (u))");
    proxy = std::make_unique<sqltest::CutProxy>(sqltest::serverparams(true).Port);
    platform::SqlConnectParams p = otherparams(true);
    p.Port = proxy->Port();
    program.Connect(p);
    program.SetRestoreLostSession(true);
  }
  void TearDown() override {
    program.Close();
    proxy.reset();
    SqlTest::TearDown();
  }
  std::vector<std::string> rows(SqlConnection& c, const std::string& query) {
    return sqltest::rowlines(c, query);
  }

  std::unique_ptr<sqltest::CutProxy> proxy;
  SqlConnection program;
};

// Quoted under one mode, sent under another: every pair of modes, in a latin1 and in a utf8mb4
// session, with the mode switched by the program in between or its SET lost in flight (before
// the server took it, or after) and given back on the session made again.
TEST_F(QuotingModes, ATextReadsTheSameWhateverModeItIsSentIn) {
  enum class between { switched, setnottaken, setanswerlost };
  for (const between how : {between::switched, between::setnottaken, between::setanswerlost}) {
    for (const std::string charset : {"latin1", "utf8mb4"}) {
      for (const std::string& from : quotingmodes) {
        for (const std::string& to : quotingmodes) {
          SCOPED_TRACE(from + " -> " + to + " in " + charset + " session, " +
                       (how == between::switched      ? "switched"
                        : how == between::setnottaken ? "SET lost before the server"
                                                      : "SET's answer lost"));
          program.Execute("DELETE FROM q");
          program.Execute("SET NAMES " + charset);
          program.Execute("SET SESSION sql_mode = '" + from + "'");
          // The statements, quoted while the session reads text as from says.
          struct made {
            int id;
            const quotedtext* t;
            std::string insert, equal, like, anycase;
          };
          std::vector<made> statements;
          int id = 0;
          for (const quotedtext& t : quotedtexts()) {
            ++id;
            if (!t.latin1 && charset == "latin1") continue;
            const std::string lit = sql::str(program, t.text);
            const std::string upper = sql::str(program, upperascii(t.text));
            made m{id, &t, {}, {}, {}, {}};
            m.insert = "INSERT INTO q (id, l, u, note) VALUES (" + sql::num(id) + ", " +
                       (t.latin1 ? lit : std::string("NULL")) + ", " + lit + ", " +
                       sql::str(program, hostilenote) + ")";
            m.equal = "SELECT id FROM q WHERE u = " + lit + (t.latin1 ? " AND l = " + lit : "");
            m.like = "SELECT id FROM q WHERE u LIKE " + sql::likeprefix(program, t.text) +
                     (t.latin1 ? " AND l LIKE " + sql::likeprefix(program, t.text) : "");
            m.anycase = "SELECT id FROM q WHERE u = " + upper + (t.latin1 ? " AND l = " + upper : "");
            statements.push_back(m);
          }
          // The session comes to read text as to says.
          const std::string set = "SET SESSION sql_mode = '" + to + "'";
          if (how == between::switched) {
            program.Execute(set);
          } else {
            proxy->Arm(how == between::setnottaken ? sqltest::CutProxy::Cut::BeforeCommit
                                                   : sqltest::CutProxy::Cut::AfterCommit,
                       "SET SESSION sql_mode");
            EXPECT_THROW(program.Execute(set), SqlError);
            proxy->Arm(sqltest::CutProxy::Cut::None);
          }
          ASSERT_EQ(rows(program, "SELECT @@sql_mode, @@character_set_client"),
                    (std::vector<std::string>{to + "|" + charset}));
          for (const made& m : statements) {
            SCOPED_TRACE(hexof(m.t->text));
            const std::vector<std::string> found{std::to_string(m.id)};
            try {
              EXPECT_EQ(program.Execute(m.insert), 1u);
              // Stored byte for byte, and the note too: nothing of either ran as SQL.
              const std::string utf8 = hexof(m.t->text);
              const std::string latin1 =
                  m.t->latin1 ? hexof(SqlConnection::ToBytes(m.t->text)) : std::string("~");
              EXPECT_EQ(rows(conn, "SELECT CONCAT_WS('|', IFNULL(HEX(l), '~'), HEX(u), HEX(note)) "
                                   "FROM q WHERE id = " + sql::num(m.id)),
                        (std::vector<std::string>{latin1 + "|" + utf8 + "|" +
                                                  hexof(hostilenote)}));
              // Compared and matched as a text, in the columns' own collations.
              EXPECT_EQ(rows(program, m.equal), found);
              EXPECT_EQ(rows(program, m.like), found);
              EXPECT_EQ(rows(program, m.anycase), found);
            } catch (const SqlError& e) {
              ADD_FAILURE() << e.what();
            }
          }
          EXPECT_EQ(rows(conn, "SELECT COUNT(*) FROM q"),
                    (std::vector<std::string>{std::to_string(statements.size())}));
        }
      }
    }
  }
}

// A benign text is the plain single-quoted text it always was; any other is a hexadecimal text
// in the character set the session's statements are sent in, which the server takes as it
// takes the quoted text: the same character set, collation and coercibility, and the index of
// the column it is compared with. None of it depends on the mode.
TEST_F(QuotingModes, BenignTextsStayPlainAndOthersAreTextsOfTheSessionsCharacterSet) {
  const struct {
    std::string value;
    std::string latin1;   // str() in a latin1 session
    std::string utf8mb4;  // and in a utf8mb4 session
  } cases[] = {
      {"AB1", "'AB1'", "'AB1'"},
      {"50% off_now", "'50% off_now'", "'50% off_now'"},
      {"M\xC3\xBCller \xE2\x82\xAC", "'M\xC3\xBCller \xE2\x82\xAC'", "'M\xC3\xBCller \xE2\x82\xAC'"},
      {"", "''", "''"},
      {"a\\b", "_latin1 X'615C62'", "_utf8mb4 X'615C62'"},
      {"it's", "_latin1 X'69742773'", "_utf8mb4 X'69742773'"},
      {"\"q\"", "_latin1 X'227122'", "_utf8mb4 X'227122'"},
      {"`n`", "_latin1 X'606E60'", "_utf8mb4 X'606E60'"},
      {"a\nb", "_latin1 X'610A62'", "_utf8mb4 X'610A62'"},
      {"\xC3\xA9\x01", "_latin1 X'E901'", "_utf8mb4 X'C3A901'"},
  };
  for (const std::string charset : {"latin1", "utf8mb4"}) {
    for (const std::string& mode : quotingmodes) {
      SCOPED_TRACE(charset + " " + mode);
      program.Execute("SET NAMES " + charset);
      program.Execute("SET SESSION sql_mode = '" + mode + "'");
      for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        const std::string lit = sql::str(program, k.value);
        EXPECT_EQ(lit, charset == "latin1" ? k.latin1 : k.utf8mb4);
        EXPECT_EQ(rows(program, "SELECT CONCAT_WS('|', HEX(CONVERT(" + lit + " USING utf8mb4)), "
                                "COLLATION(" + lit + "), COERCIBILITY(" + lit + "))"),
                  rows(program, "SELECT CONCAT_WS('|', '" + hexof(k.value) +
                                "', COLLATION('x'), COERCIBILITY('x'))"));
      }
      EXPECT_EQ(sql::likeprefix(program, "ab"), "'ab%' ESCAPE '!'");
      EXPECT_EQ(sql::likecontains(program, "5!_%"), "'%5!!!_!%%' ESCAPE '!'");
      EXPECT_EQ(sql::likeprefix(program, "a\\"), charset == "latin1"
                                                     ? "_latin1 X'615C25' ESCAPE '!'"
                                                     : "_utf8mb4 X'615C25' ESCAPE '!'");
    }
  }
  // A hexadecimal text compared with an indexed column: the column's collation (case does not
  // count) and its index.
  program.Execute("SET NAMES latin1");
  program.Execute("INSERT INTO q (id, l, u) VALUES (1, 'It''s', 'It''s')");
  for (const char* column : {"l", "u"}) {
    SCOPED_TRACE(column);
    const std::string where = std::string(" FROM q WHERE ") + column + " = " + sql::str(program, "IT'S");
    EXPECT_EQ(rows(program, "SELECT id" + where), (std::vector<std::string>{"1"}));
    const platform::SqlResult plan = program.Query("EXPLAIN SELECT id" + where);
    ASSERT_EQ(plan.RowCount(), 1);
    EXPECT_EQ(plan.Text(0, plan.FieldIndex("key")), column);
  }
}

}  // namespace
