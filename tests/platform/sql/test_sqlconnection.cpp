// The connection's decisions (session mode, character set, found rows, product name, loopback
// host, no automatic reconnection), lost connections, server warnings, metadata and the SQL
// helpers against hostile values, all on the real server.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/sqlconnection.h"
#include "platform/sqlhelpers.h"
#include "tests/platform/sql/sqltestserver.h"
#include "tests/support/endsession.h"

using platform::SqlConnection;
using platform::SqlError;
using platform::SqlOutcome;
using platform::SqlFieldType;
namespace sql = platform::sql;

namespace {

class SqlConnectionTest : public sqltest::SqlTest {
 protected:
  std::string one(const std::string& query) {
    const auto r = conn.Query(query);
    return r.RowCount() ? r.Text(0, 0) : std::string("<no row>");
  }
};

bool containsnocase(std::string text, std::string part) {
  for (auto* s : {&text, &part})
    for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find(part) != std::string::npos;
}

TEST_F(SqlConnectionTest, SessionIsSetUpTheSameOnEveryServer) {
  EXPECT_EQ(one("SELECT @@SESSION.sql_mode"), "NO_ENGINE_SUBSTITUTION");
  EXPECT_EQ(one("SELECT @@character_set_client"), "latin1");
  EXPECT_EQ(one("SELECT @@character_set_connection"), "latin1");
  EXPECT_EQ(one("SELECT @@character_set_results"), "latin1");
  // Double quotes delimit strings; backslashes escape.
  EXPECT_EQ(one("SELECT \"a\\\"b\\\\c\""), "a\"b\\c");
  EXPECT_EQ(one("SELECT \"50\\%\""), "50\\%");
  // The server options the library needs.
  EXPECT_EQ(one("SELECT @@lower_case_table_names"), "1");
  EXPECT_EQ(one("SELECT @@local_infile"), "1");
  EXPECT_EQ(conn.ProductName(), "MySQL");
  EXPECT_EQ(conn.ProductVersion().rfind("10.", 0), 0u) << conn.ProductVersion();
}

TEST_F(SqlConnectionTest, UpdateToEqualValuesCountsTheRowFound) {
  conn.Execute("CREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(10))");
  conn.Execute("INSERT INTO t VALUES (1, \"same\")");
  EXPECT_EQ(conn.Execute("UPDATE t SET v = \"same\" WHERE id = 1"), 1u);
  EXPECT_EQ(conn.Execute("UPDATE t SET v = \"same\" WHERE id = 2"), 0u);
}

TEST_F(SqlConnectionTest, LoopbackHostIsTcpAndLocalhostIsTheSocket) {
  EXPECT_STREQ(platform::SqlLoopbackHost, "127.0.0.1");
  SqlConnection tcp;
  tcp.Connect(otherparams(true));
  EXPECT_NE(tcp.HostInfo().find("TCP/IP"), std::string::npos) << tcp.HostInfo();
  EXPECT_NE(conn.HostInfo().find("socket"), std::string::npos) << conn.HostInfo();
}

TEST_F(SqlConnectionTest, ConnectionFailuresReadAsTheCallersExpect) {
  // Refused: the message names the connect, as the retry ladders look for "Connect".
  auto p = otherparams(true);
  p.Port = 1;
  SqlConnection refused;
  try {
    refused.Connect(p);
    FAIL() << "connected to port 1";
  } catch (const SqlError& e) {
    EXPECT_TRUE(containsnocase(e.what(), "connect")) << e.what();
    EXPECT_EQ(e.Code(), 2002);
  }
  EXPECT_FALSE(refused.Connected());
  // Not connected at all: the text holds "Closed ".
  try {
    refused.Execute("SELECT 1");
    FAIL();
  } catch (const SqlError& e) {
    EXPECT_NE(std::string(e.what()).find("Closed "), std::string::npos) << e.what();
  }
  // Wrong password: a clear refusal, not a lost connection.
  p = otherparams();
  p.Password = "wrong";
  try {
    refused.Connect(p);
    FAIL();
  } catch (const SqlError& e) {
    EXPECT_EQ(e.Code(), 1045) << e.what();
    EXPECT_EQ(e.Outcome(), SqlOutcome::Refused);
  }
}

TEST_F(SqlConnectionTest, StatementWithoutRowsOpenedAsQuery) {
  try {
    conn.Query("CREATE TABLE made (a INT)");
    FAIL();
  } catch (const SqlError& e) {
    EXPECT_STREQ(e.what(), "Cursor not returned from query");
  }
  EXPECT_TRUE(conn.TableExists("made"));  // it ran
  EXPECT_EQ(conn.Execute("INSERT INTO made VALUES (1), (2)"), 2u);
  EXPECT_EQ(conn.Execute("SELECT * FROM made"), 2u);  // rows of Execute are read and dropped
}

TEST_F(SqlConnectionTest, KilledIdleSessionIsALostConnectionAndStaysLost) {
  SqlConnection killer;
  killer.Connect(otherparams());
  testsupport::endsession(killer, conn.ThreadId());
  for (int attempt = 0; attempt < 2; ++attempt) {  // no automatic reconnection
    try {
      conn.Query("SELECT 1");
      FAIL() << "the killed session answered";
    } catch (const SqlError& e) {
      EXPECT_TRUE(e.Outcome() == SqlOutcome::Lost || e.Outcome() == SqlOutcome::NotRun) << e.what();
      EXPECT_TRUE(containsnocase(e.what(), "gone away") || containsnocase(e.what(), "lost connection"))
          << e.what();
    }
  }
  conn.Reconnect();
  EXPECT_EQ(one("SELECT 7"), "7");
  EXPECT_EQ(one("SELECT DATABASE()"), dbname);
}

TEST_F(SqlConnectionTest, StatementKilledWhileRunningSurfacesAsLostConnection) {
  const auto id = conn.ThreadId();
  std::string message;
  bool lost = false;
  std::thread victim([&] {
    try {
      conn.Query("SELECT SLEEP(60)");
      message = "finished";
    } catch (const SqlError& e) {
      message = e.what();
      lost = e.Outcome() == SqlOutcome::Lost || e.Outcome() == SqlOutcome::NotRun;
    }
  });
  SqlConnection killer;
  killer.Connect(otherparams());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool running = false;
  while (!running && std::chrono::steady_clock::now() < deadline) {
    const auto r = killer.Query("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                                sql::num(static_cast<std::int64_t>(id)) + " AND INFO LIKE " +
                                sql::likeprefix(killer, "SELECT SLEEP"));
    running = r.Text(0, 0) == "1";
  }
  ASSERT_TRUE(running);
  killer.Execute("KILL " + sql::num(static_cast<std::int64_t>(id)));
  victim.join();
  EXPECT_TRUE(lost) << message;
  EXPECT_TRUE(containsnocase(message, "gone away") || containsnocase(message, "lost connection"))
      << message;
}

TEST_F(SqlConnectionTest, TruncationsAndConversionsOfTheServerAreLogged) {
  conn.Execute("CREATE TABLE w (n INT, s VARCHAR(5))");
  conn.Execute("INSERT INTO w VALUES (\"\", \"toolongtext\")");  // accepted, not strict
  ASSERT_EQ(conn.LastWarnings().size(), 2u);
  EXPECT_NE(conn.LastWarnings()[0].find("Warning 1366"), std::string::npos) << conn.LastWarnings()[0];
  EXPECT_NE(conn.LastWarnings()[1].find("Warning 1265"), std::string::npos) << conn.LastWarnings()[1];
  EXPECT_NE(conn.LastWarnings()[1].find("Data truncated for column 's'"), std::string::npos);
  EXPECT_EQ(log, conn.LastWarnings());
  EXPECT_EQ(one("SELECT CONCAT(n, \"/\", s) FROM w"), "0/toolo");
  conn.Execute("INSERT INTO w VALUES (1, \"ok\")");
  EXPECT_TRUE(conn.LastWarnings().empty());
}

TEST_F(SqlConnectionTest, TextRoundTripsThroughLatin1ColumnsOrFailsClearly) {
  conn.Execute("CREATE TABLE cs (id INT PRIMARY KEY, s VARCHAR(20)) DEFAULT CHARSET=latin1");
  struct Case {
    const char* text;
    const char* hex;  // the bytes stored
  };
  const Case cases[] = {{"\xC2\xA3", "A3"}, {"\xC3\xA9", "E9"}, {"\xE2\x82\xAC", "80"}, {"plain", "706C61696E"}};
  int id = 0;
  for (const Case& c : cases) {
    ++id;
    conn.Execute("INSERT INTO cs VALUES (" + sql::num(id) + ", " + sql::str(conn, c.text) + ")");
    EXPECT_EQ(one("SELECT HEX(s) FROM cs WHERE id = " + sql::num(id)), c.hex) << c.text;
    EXPECT_EQ(one("SELECT s FROM cs WHERE id = " + sql::num(id)), c.text);
    EXPECT_EQ(one("SELECT id FROM cs WHERE s = " + sql::str(conn, c.text)), std::to_string(id));
  }
  // Outside latin1: refused before anything is sent, naming the character.
  try {
    sql::str(conn, "Omega \xCE\xA9");
    FAIL();
  } catch (const SqlError& e) {
    EXPECT_NE(std::string(e.what()).find("U+03A9"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("latin1"), std::string::npos);
  }
  EXPECT_THROW(conn.Execute("SELECT \"\xE6\xBC\xA2\""), SqlError);
  // UTF-8 stored as raw bytes in a latin1 column reads back byte for byte.
  const std::string utf8 = "\xC2\xA3\xC3\xA9\xE6\xBC\xA2";
  conn.Execute("INSERT INTO cs VALUES (99, " + sql::bytes(utf8) + ")");
  const auto r = conn.Query("SELECT s FROM cs WHERE id = 99");
  EXPECT_EQ(r.Bytes(0, 0), utf8);
}

TEST_F(SqlConnectionTest, HelpersKeepHostileValuesOutOfTheStatement) {
  conn.Execute("CREATE TABLE h (id INT PRIMARY KEY, v VARCHAR(200)) DEFAULT CHARSET=latin1");
  const std::string values[] = {
      "\" ' \\ ; -- %",
      "Robert\"); DROP TABLE h; --",
      "it's",
      "back\\slash\\",
      "50% off_now",
      std::string("nul\0byte", 8),
      "line\r\nbreak\x1a",
      "quote\\\"",
      "\xC2\xA3 and \xC3\xA9",
      "`tick`",
  };
  int id = 0;
  for (const std::string& v : values) {
    ++id;
    conn.Execute("INSERT INTO h VALUES (" + sql::num(id) + ", " + sql::str(conn, v) + ")");
    const auto r = conn.Query("SELECT id, v FROM h WHERE v = " + sql::str(conn, v) +
                              " AND id = " + sql::num(id));
    ASSERT_EQ(r.RowCount(), 1) << v;
    EXPECT_EQ(r.Text(0, 1), v);
  }
  EXPECT_EQ(one("SELECT COUNT(*) FROM h"), std::to_string(id));
  // Benign values give the text plain concatenation would.
  EXPECT_EQ(sql::str(conn, "AB1"), "'AB1'");
  EXPECT_EQ(sql::num(-42), "-42");
  EXPECT_EQ(sql::ident("orders"), "`orders`");
  EXPECT_EQ(sql::ident("we`ird"), "`we``ird`");
  conn.Execute("CREATE TABLE " + sql::ident("we`ird") + " (a INT)");
  EXPECT_TRUE(conn.TableExists("we`ird"));
  EXPECT_EQ(sql::bytes("\x01\xff"), "X'01FF'");
}

TEST_F(SqlConnectionTest, LikePrefixMatchesTheLiteralBeginningOnly) {
  conn.Execute("CREATE TABLE l (v VARCHAR(40))");
  for (const char* v : {"50%off", "50xoff", "a_b1", "axb1", "back\\slash", "backslash", "Ab1", "b",
                        "no!way", "no!!way", "noway"})
    conn.Execute("INSERT INTO l VALUES (" + sql::str(conn, v) + ")");
  struct Case {
    const char* prefix;
    const char* expected;  // matching values joined with ","
  };
  const Case cases[] = {
      {"50%", "50%off"},
      {"a_", "a_b1"},
      {"back\\", "back\\slash"},
      {"ab", "Ab1"},
      {"no!", "no!!way,no!way"},  // the escape character stands for itself too
      {"no!!", "no!!way"},
      {"", "50%off,50xoff,Ab1,axb1,a_b1,b,backslash,back\\slash,no!!way,no!way,noway"},  // all
  };
  for (const Case& c : cases) {
    const auto r = conn.Query("SELECT GROUP_CONCAT(v ORDER BY v SEPARATOR \",\") FROM l WHERE v LIKE " +
                              sql::likeprefix(conn, c.prefix));
    EXPECT_EQ(r.Text(0, 0), c.expected) << c.prefix;
  }
  EXPECT_EQ(sql::likeprefixpattern("a\\b%c_d!e"), "a\\b!%c!_d!!e%");
  EXPECT_EQ(sql::likeprefix(conn, "50%"), "'50!%%' ESCAPE '!'");
}

TEST_F(SqlConnectionTest, FieldMetadataGivesTypeClassesAndWidthsInCharacters) {
  conn.Execute(
      "CREATE TABLE m (c6 CHAR(6), v50 VARCHAR(50), tx LONGTEXT, si SMALLINT, su SMALLINT UNSIGNED, "
      "ti TINYINT, i INT, iu INT UNSIGNED, bi BIGINT, db DOUBLE, fl FLOAT, dc DECIMAL(10,2), "
      "dt DATETIME, d DATE, tm TIME, bl BLOB, vb VARBINARY(8))");
  struct Case {
    const char* name;
    SqlFieldType type;
    int size;  // -1: not checked
  };
  const Case cases[] = {
      {"c6", SqlFieldType::FixedChar, 6}, {"v50", SqlFieldType::String, 50},
      {"tx", SqlFieldType::Memo, -1},     {"si", SqlFieldType::SmallInt, -1},
      {"su", SqlFieldType::Word, -1},     {"ti", SqlFieldType::SmallInt, -1},
      {"i", SqlFieldType::Integer, -1},   {"iu", SqlFieldType::LargeInt, -1},
      {"bi", SqlFieldType::LargeInt, -1}, {"db", SqlFieldType::Float, -1},
      {"fl", SqlFieldType::Float, -1},    {"dc", SqlFieldType::BCD, -1},
      {"dt", SqlFieldType::DateTime, -1}, {"d", SqlFieldType::Date, -1},
      {"tm", SqlFieldType::Time, -1},     {"bl", SqlFieldType::Blob, -1},
      {"vb", SqlFieldType::Blob, 8},
  };
  const auto r = conn.Query("SELECT * FROM m");
  ASSERT_EQ(r.FieldCount(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < r.FieldCount(); ++i) {
    const auto& f = r.Fields[i];
    EXPECT_EQ(f.Name, cases[i].name);
    EXPECT_EQ(f.Position, i);
    EXPECT_EQ(f.OrgTable, "m");
    EXPECT_EQ(static_cast<int>(f.Type), static_cast<int>(cases[i].type)) << f.Name;
    if (cases[i].size >= 0) {
      EXPECT_EQ(f.Size, cases[i].size) << f.Name;
    }
  }
  EXPECT_TRUE(r.Fields[10].IsFloat32);
  EXPECT_FALSE(r.Fields[9].IsFloat32);
  EXPECT_EQ(r.Fields[11].Decimals, 2);
  const auto computed = conn.Query("SELECT MAX(i) AS top FROM m");
  EXPECT_EQ(computed.Fields[0].Name, "top");
  EXPECT_TRUE(computed.Fields[0].OrgTable.empty());
}

TEST_F(SqlConnectionTest, LabTablesLoadTwiceAndTheirIndexesAreRead) {
  sqltest::runscript(conn, sqltest::labtablesfile());
  sqltest::runscript(conn, sqltest::labtablesfile());  // only creates what is missing
  for (const char* t : {"settings", "customer", "prices", "tray", "orders", "jobs", "trace"})
    EXPECT_TRUE(conn.TableExists(t)) << t;
  // Nothing to upgrade, nothing said about a column; an older trace table gets its job number.
  const auto columnnotes = [&] {
    return std::count_if(log.begin(), log.end(), [](const std::string& l) {
      return l.find("column") != std::string::npos || l.find("1060") != std::string::npos;
    });
  };
  EXPECT_EQ(columnnotes(), 0);
  conn.Execute("ALTER TABLE trace DROP COLUMN Jobnum");
  sqltest::runscript(conn, sqltest::labtablesfile());
  EXPECT_EQ(conn.Query("SELECT * FROM trace").Fields[1].Name, "Jobnum");
  EXPECT_EQ(columnnotes(), 0);
  EXPECT_TRUE(conn.TableExists("ORDERS"));  // case-insensitive test
  EXPECT_EQ(conn.Query("SELECT * FROM customer").FieldCount(), 34);
  EXPECT_EQ(conn.Query("SELECT * FROM prices").FieldCount(), 17);
  EXPECT_EQ(conn.Query("SELECT Email FROM customer").Fields[0].Size, 100);

  const auto defs = conn.Indexes("orders");
  ASSERT_GE(defs.size(), 3u);
  EXPECT_EQ(defs[0].Name, "PRIMARY");
  EXPECT_EQ(defs[0].Fields, "OrderID");
  EXPECT_TRUE(defs[0].Primary && defs[0].Unique);
  EXPECT_EQ(defs[1].Name, "AutoJobnum");
  EXPECT_TRUE(defs[1].Unique && !defs[1].Primary);
  EXPECT_EQ(defs[2].Fields, "AccountNo");
  EXPECT_FALSE(defs[2].Unique);

  // A name written in capitals is found in lower case, as the lab's servers do it.
  conn.Execute("CREATE TABLE Messages (a INT)");
  EXPECT_TRUE(conn.TableExists("messages"));
  EXPECT_EQ(conn.Execute("SELECT * FROM messages"), 0u);

  // Compound and descending indexes; a DDL statement refreshes what is known.
  conn.Execute("CREATE TABLE ix (a INT, b VARCHAR(5), KEY ab (a, b DESC))");
  auto ix = conn.Indexes("ix");
  ASSERT_EQ(ix.size(), 1u);
  EXPECT_EQ(ix[0].Fields, "a;b");
  EXPECT_TRUE(ix[0].Descending);
  conn.Execute("ALTER TABLE ix ADD UNIQUE INDEX ub (b)");
  EXPECT_EQ(conn.Indexes("ix").size(), 2u);
  EXPECT_TRUE(conn.Indexes("missing").empty());
}

// Several statements travel in one request only through ExecuteBatch, which stops at the first
// failure and leaves the session usable; any other text holding two statements is refused
// before it is sent. A prepared statement reads rows as a text statement does.
TEST_F(SqlConnectionTest, SeveralStatementsOnlyThroughABatch) {
  conn.Execute("CREATE TABLE b (id INT PRIMARY KEY, v VARCHAR(20), f FLOAT)");
  EXPECT_THROW(conn.Execute("INSERT INTO b VALUES (1, 'a', 0); DROP TABLE b"), SqlError);
  EXPECT_THROW((void)conn.Query("SELECT 1; SELECT 2"), SqlError);
  EXPECT_EQ(conn.Execute("INSERT INTO b VALUES (1, ';x', 2.5); -- one statement"), 1u);
  EXPECT_EQ(conn.Execute("INSERT INTO b VALUES (2, \"it\\\"s; DROP\", NULL) # end"), 1u);
  const platform::SqlTraffic before = conn.Traffic();
  EXPECT_EQ(conn.ExecuteBatch("INSERT INTO b VALUES (3, 'c', 1); INSERT INTO b VALUES (4, 'd', 1);"),
            1u);
  EXPECT_EQ(conn.Traffic().RoundTrips - before.RoundTrips, 1u);
  EXPECT_EQ(conn.Traffic().Statements - before.Statements, 2u);
  try {
    (void)conn.ExecuteBatch("INSERT INTO b VALUES (5, 'e', 1); INSERT INTO b VALUES (5, 'e', 1); "
                            "INSERT INTO b VALUES (6, 'f', 1)");
    ADD_FAILURE() << "the duplicate was not refused";
  } catch (const SqlError& e) {
    EXPECT_EQ(e.Code(), 1062) << e.what();
  }
  EXPECT_EQ(conn.Query("SELECT GROUP_CONCAT(id ORDER BY id) FROM b").Text(0, 0), "1,2,3,4,5");

  platform::SqlStatement& read = conn.Prepared("SELECT id, v, f FROM b WHERE id <= ? ORDER BY id");
  EXPECT_EQ(&read, &conn.Prepared("SELECT id, v, f FROM b WHERE id <= ? ORDER BY id"));
  const std::string two = "2";
  const platform::SqlResult r = read.Query({platform::SqlParam{two}});
  ASSERT_EQ(r.RowCount(), 2);
  EXPECT_EQ(r.Text(0, 1), ";x");
  EXPECT_EQ(r.Text(0, 2), "2.5");
  EXPECT_EQ(r.Text(1, 1), "it\"s; DROP");
  EXPECT_TRUE(r.IsNull(1, 2));
  EXPECT_EQ(conn.PreparedCount(), 1u);
  conn.Reconnect();
  EXPECT_EQ(conn.PreparedCount(), 0u);
}

}  // namespace

namespace {

// A statement that changes the session's character set: the connection sends text in the one
// the session expects and reads what the server sends in the one it comes in, with no request
// of its own; RestoreCharacterSet puts latin1 back with one request, and none when nothing
// changed.
TEST_F(SqlConnectionTest, TextFollowsTheSessionsCharacterSet) {
  conn.Execute("CREATE TABLE l (id INT PRIMARY KEY, s VARCHAR(20)) CHARSET latin1");
  conn.Execute("CREATE TABLE u (id INT PRIMARY KEY, s VARCHAR(20)) CHARSET utf8mb4");
  SqlConnection other;
  other.Connect(otherparams());
  struct Case {
    std::string set, charset;
  };
  const std::vector<Case> cases = {
      {"SET NAMES utf8mb4", "utf8mb4"},
      {"/*!40101 SET NAMES utf8 */", "utf8mb3"},
      {"SET character_set_client = utf8mb4", "utf8mb4"},
      {"SET character_set_results = utf8mb4", "latin1"},
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    const platform::SqlTraffic before = other.Traffic();
    other.Execute(c.set);
    EXPECT_EQ(other.SessionCharacterSet(), c.charset);
    ++id;
    other.Execute("INSERT INTO l VALUES (" + sql::num(id) + ", " + sql::str(other, "Müller €") + ")");
    other.Execute("INSERT INTO u VALUES (" + sql::num(id) + ", " + sql::str(other, "Müller €") + ")");
    EXPECT_EQ(other.Traffic().RoundTrips - before.RoundTrips, 3u);  // no request added
    // Bound values too.
    const std::string bytes = SqlConnection::ToBytes("Grüße");
    other.Prepared("INSERT INTO u VALUES (?, ?)").Execute({{sql::num(id + 100)}, {bytes}});
    EXPECT_EQ(one("SELECT HEX(s) FROM l WHERE id = " + sql::num(id)), "4DFC6C6C65722080");
    EXPECT_EQ(one("SELECT s FROM u WHERE id = " + sql::num(id)), "Müller €");
    EXPECT_EQ(one("SELECT HEX(s) FROM u WHERE id = " + sql::num(id + 100)), "4772C3BCC39F65");
    // Read back as the session sends it; a character latin1 cannot hold reads as "?".
    conn.Execute("REPLACE INTO u VALUES (0, CONVERT(X'C5816F647A20C3BC' USING utf8mb4))");
    const auto r = other.Query("SELECT s FROM u WHERE id IN (0, " + sql::num(id) + ") ORDER BY id");
    ASSERT_EQ(r.RowCount(), 2);
    EXPECT_EQ(r.Text(0, 0), "?odz ü");
    EXPECT_EQ(r.Text(1, 0), "Müller €");
    const auto p = other.Prepared("SELECT s FROM u WHERE id = ?").Query({{sql::num(id)}});
    EXPECT_EQ(p.Text(0, 0), "Müller €");
    const platform::SqlTraffic restoring = other.Traffic();
    other.RestoreCharacterSet();
    EXPECT_EQ(other.Traffic().RoundTrips - restoring.RoundTrips, 1u);
    EXPECT_EQ(other.SessionCharacterSet(), "latin1");
    EXPECT_EQ(other.Query("SELECT CONCAT_WS(',', @@character_set_client, "
                          "@@character_set_connection, @@character_set_results)")
                  .Text(0, 0),
              "latin1,latin1,latin1");
    const platform::SqlTraffic again = other.Traffic();
    other.RestoreCharacterSet();
    EXPECT_EQ(other.Traffic().RoundTrips, again.RoundTrips);
  }
  // In a UTF-8 session a character latin1 cannot hold goes to the server as it is.
  other.Execute("SET NAMES utf8mb4");
  other.Execute("INSERT INTO u VALUES (50, 'Łodz')");
  EXPECT_EQ(one("SELECT HEX(s) FROM u WHERE id = 50"), "C5816F647A");
  // A character set the connection does not write: text other than ASCII is refused unsent.
  other.Execute("SET NAMES cp1251");
  EXPECT_THROW(other.Execute("INSERT INTO u VALUES (51, 'é')"), SqlError);
  other.Execute("INSERT INTO u VALUES (52, 'ok')");
  EXPECT_EQ(one("SELECT COUNT(*) FROM u WHERE id IN (51, 52)"), "1");
}

// The backslash mode as the status flag of each answer gives it: the one-statement check
// follows it; the quoted values and the LIKE prefixes read the same in each mode.
TEST_F(SqlConnectionTest, ReadingFollowsTheBackslashModeAndQuotingReadsTheSameInEach) {
  conn.Execute("CREATE TABLE v (id INT PRIMARY KEY)");
  conn.Execute("INSERT INTO v VALUES (7), (8)");
  const std::vector<std::string> values = {"plain", "a'b", "a\"b", "back\\slash", "end\\",
                                           "\\'", "x%_y", "Müller"};
  for (const std::string mode : {"NO_ENGINE_SUBSTITUTION", "NO_BACKSLASH_ESCAPES", "ANSI_QUOTES",
                                 "ANSI_QUOTES,NO_BACKSLASH_ESCAPES"}) {
    SCOPED_TRACE(mode);
    conn.Execute("SET SESSION sql_mode = '" + mode + "'");
    EXPECT_EQ(conn.NoBackslashEscapes(), mode.find("NO_BACKSLASH_ESCAPES") != std::string::npos);
    EXPECT_EQ(conn.AnsiQuotes(), mode.find("ANSI_QUOTES") != std::string::npos);
    for (const std::string& v : values) {
      SCOPED_TRACE(v);
      EXPECT_EQ(conn.Query("SELECT " + sql::str(conn, v)).Text(0, 0), v);
      EXPECT_EQ(one("SELECT " + sql::str(conn, v) + " LIKE " + sql::likeprefix(conn, v)), "1");
      EXPECT_EQ(one("SELECT " + sql::str(conn, v + "more") + " LIKE " + sql::likeprefix(conn, v)),
                "1");
      EXPECT_EQ(one("SELECT " + sql::str(conn, "x" + v) + " LIKE " + sql::likeprefix(conn, v)),
                "0");
    }
  }
  // Without backslash escapes this text is one statement, as the server reads it.
  EXPECT_EQ(conn.Query("SELECT 'a\\' # '; DELETE FROM v; #'").Text(0, 0), "a\\");
  EXPECT_EQ(one("SELECT COUNT(*) FROM v"), "2");
  conn.Execute("SET SESSION sql_mode = 'NO_ENGINE_SUBSTITUTION'");
  EXPECT_THROW(conn.Execute("SELECT 'a\\' # '; DELETE FROM v; #'"), SqlError);
  EXPECT_EQ(one("SELECT COUNT(*) FROM v"), "2");
  // With ANSI_QUOTES a double-quoted text is a name: this is one statement too.
  conn.Execute("SET SESSION sql_mode = 'ANSI_QUOTES'");
  EXPECT_EQ(conn.Query("SELECT 1 AS \"a\\\" # \"; DELETE FROM v; #\"").Fields[0].Name, "a\\");
  EXPECT_EQ(one("SELECT COUNT(*) FROM v"), "2");
}

}  // namespace

namespace {

// A script chose another database, and the session is lost before its end puts the session
// back (the server ended it while idle): the put-back fails with the loss, and the session made
// again is in the database the program had as the script began, never the script's.
TEST_F(SqlConnectionTest, AScriptsPutBackThatMeetsALossLeavesTheProgramsDatabase) {
  const std::string other = dbname + "_other";
  conn.Execute("CREATE DATABASE " + platform::sql::ident(other));
  SqlConnection c;
  c.Connect(otherparams(true));
  SqlConnection killer;
  killer.Connect(otherparams(true));
  const SqlConnection::ScriptStart start = c.BeginScript();
  c.Execute("USE " + platform::sql::ident(other));
  c.Execute("SET SESSION time_zone = '+03:00'");
  killer.Execute("KILL " + std::to_string(c.ThreadId()));
  EXPECT_THROW((void)c.RestoreSessionAfterScript(start), SqlError);
  c.Reconnect();
  EXPECT_EQ(c.CurrentDatabase(), dbname);
  EXPECT_EQ(sqltest::rowlines(c, "SELECT DATABASE(), @@session.time_zone"),
            std::vector<std::string>{dbname + "|" + sqltest::rowlines(conn, "SELECT @@global.time_zone")[0]});
  conn.Execute("DROP DATABASE " + platform::sql::ident(other));
}

}  // namespace
