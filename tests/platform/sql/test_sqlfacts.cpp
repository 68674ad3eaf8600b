// The one reading of a statement (sqlfacts.h) by tables of texts, each checked against what
// the server does with the text: the settings it assigns are those the session's values show
// changed after it ran (never a name only read, one in a quoted text or a comment, a GLOBAL
// one or a user variable); what it leaves on the session (user variables, temporary tables,
// prepared statements, named locks) is what the session then holds; the end it makes of an
// open transaction is what the server made of it. The same text prepared, inside a procedure
// and run by EXECUTE IMMEDIATE gives the same facts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/sqlconnection.h"
#include "platform/sqlfacts.h"
#include "platform/sqlhelpers.h"
#include "tests/platform/sql/sqltestserver.h"
#include "tests/support/rawsql.h"

namespace sqlfactstest {

using platform::SqlConnection;
using platform::sql::readstatement;
using platform::sql::sqlend;
using platform::sql::sqlfacts;

sqlfacts facts(const std::string& text) { return readstatement(text, platform::sql::sqlreading{}); }

std::set<std::string> asset(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

class SqlFactsTest : public sqltest::SqlTest {
 protected:
  // The session variables of a session, by name (lower case).
  static std::map<std::string, std::string> variables(SqlConnection& c) {
    std::map<std::string, std::string> out;
    const auto r = c.Query(
        "SELECT LOWER(VARIABLE_NAME), IFNULL(VARIABLE_VALUE, '<null>') FROM "
        "information_schema.SESSION_VARIABLES");
    for (int i = 0; i < r.RowCount(); ++i) out[r.Text(i, 0)] = r.Text(i, 1);
    return out;
  }
  // What the text changed of a fresh session's variables, the values passed for a statement
  // (the clock, the ids of the last insert, the seeds, the counts) left out.
  std::set<std::string> changedby(const std::string& text) {
    SqlConnection c;
    c.Connect(otherparams());
    const auto before = variables(c);
    c.Execute(text);
    const auto after = variables(c);
    std::set<std::string> out;
    for (const auto& [name, value] : after) {
      const auto it = before.find(name);
      if ((it == before.end() || it->second != value) && !platform::sql::passedsetting(name))
        out.insert(name);
    }
    return out;
  }
};

// Each SET, run on a fresh session: the settings it assigns are exactly those the session shows
// changed, whatever else the text names. Names assigned as @@name without a scope are marked
// unreported (the server's reports leave them out).
TEST_F(SqlFactsTest, TheSettingsASetAssignsAreThoseTheSessionShowsChanged) {
  struct Case {
    std::string text;
    std::set<std::string> assigns;
    std::set<std::string> unreported = {};
  };
  const std::vector<Case> cases = {
      {"SET time_zone = '+02:00'", {"time_zone"}},
      {"SET SESSION time_zone = '+02:00'", {"time_zone"}},
      {"SET LOCAL time_zone = '+02:00'", {"time_zone"}},
      {"set session TIME_ZONE='+02:00'", {"time_zone"}},
      {"SET @@time_zone = '+02:00'", {"time_zone"}, {"time_zone"}},
      {"SET @@session.time_zone = '+02:00'", {"time_zone"}},
      {"SET @@SESSION.time_zone = '+02:00'", {"time_zone"}},
      {"SET @@local.time_zone = '+02:00'", {"time_zone"}},
      {"SET time_zone = '+02:00', div_precision_increment = 7", {"time_zone", "div_precision_increment"}},
      {"SET @x = 1, time_zone = '+02:00'", {"time_zone"}},
      {"/* SET time_zone = '+01:00' */ SET div_precision_increment = 7", {"div_precision_increment"}},
      {"SET div_precision_increment = 7 -- , time_zone = '+01:00'", {"div_precision_increment"}},
      {"SET div_precision_increment = 7 # time_zone", {"div_precision_increment"}},
      {"SET /*!50000 SESSION */ div_precision_increment = 7", {"div_precision_increment"}},
      {"SET @newid = @@IDENTITY", {}},
      {"SET @newid = @@last_insert_id", {}},
      {"SET @w = @@warning_count", {}},
      {"SET @t = @@timestamp", {}},
      {"SET @v = @@version", {}},
      {"SET @h = @@hostname", {}},
      {"SET @p = @@port", {}},
      {"SET @a = 'mail@@host'", {}},
      {"SET @a = 1 /* @@foo */", {}},
      {"SET @a = @@session.time_zone", {}},
      {"SET @a := 1", {}},
      {"SET div_precision_increment = @@global.div_precision_increment + 3", {"div_precision_increment"}},
      {"SET div_precision_increment = @@div_precision_increment + 1", {"div_precision_increment"}},
      {"SET NAMES latin1", {"character_set_client", "character_set_connection",
                            "character_set_results", "collation_connection"}},
      {"SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED", {"tx_isolation", "transaction_isolation"}},
      {"SET TRANSACTION ISOLATION LEVEL READ COMMITTED", {}},
      {"SET STATEMENT time_zone = '+02:00' FOR SELECT 1", {}},
      {"SET STATEMENT sql_mode = '' FOR SET SESSION time_zone = '+02:00'", {"time_zone"}},
      {"SET STATEMENT time_zone = '+05:00' FOR SET SESSION time_zone = '+02:00'", {}},
      {"SET @@session.`time_zone` = '+02:00'", {"time_zone"}},
      {"SET @@`time_zone` = '+02:00'", {"time_zone"}, {"time_zone"}},
      {"SET @@session .time_zone = '+02:00'", {"time_zone"}},
      {"SET @@local. `time_zone` = '+02:00', @@`div_precision_increment` = 7",
       {"time_zone", "div_precision_increment"}, {"div_precision_increment"}},
      {"SET autocommit = 0", {"autocommit"}},
      {"SET @@autocommit = 0", {"autocommit"}, {"autocommit"}},
      {"SET sql_mode = 'ANSI_QUOTES'", {"sql_mode"}},
      {"SET @@sql_mode = 'NO_BACKSLASH_ESCAPES'", {"sql_mode"}, {"sql_mode"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    const sqlfacts f = facts(k.text);
    EXPECT_EQ(asset(f.assigns), k.assigns);
    EXPECT_EQ(asset(f.unreported), k.unreported);
    // What the server changed: the settings the reading names (two names of one setting,
    // tx_isolation and transaction_isolation, show as the server has them).
    std::set<std::string> changed = changedby(k.text);
    std::set<std::string> named = k.assigns;
    for (auto* s : {&changed, &named}) {
      s->erase("transaction_isolation");
      s->erase("tx_isolation");
      s->erase("transaction_read_only");
      s->erase("tx_read_only");
    }
    if (k.text.find("NAMES") != std::string::npos) continue;  // latin1 is the connection's own
    EXPECT_EQ(changed, named);
  }
}

// What a statement leaves on the session, read by names as written; a user variable only read
// is not made.
TEST_F(SqlFactsTest, WhatAStatementLeavesIsReadByName) {
  struct Case {
    std::string text;
    bool uservariables;
    std::vector<std::string> maketemp, droptemp, prepare, deallocate, locks, unlocks;
    int lockexpressions = 0;
    int tablelocks = 0;
    std::vector<int> lockparams = {};
  };
  const std::vector<Case> cases = {
      {"SET @a = 1", true, {}, {}, {}, {}, {}, {}},
      {"SELECT @a", false, {}, {}, {}, {}, {}, {}},
      {"SELECT @a := 5", true, {}, {}, {}, {}, {}, {}},
      {"SELECT 1 INTO @a", true, {}, {}, {}, {}, {}, {}},
      {"SELECT 'x'@'y'", false, {}, {}, {}, {}, {}, {}},
      {"SELECT 'mail@host'", false, {}, {}, {}, {}, {}, {}},
      {"CALL p(@out)", true, {}, {}, {}, {}, {}, {}},
      {"CREATE TEMPORARY TABLE tt (n INT)", false, {"tt"}, {}, {}, {}, {}, {}},
      {"CREATE TEMPORARY TABLE IF NOT EXISTS `t t` (n INT)", false, {"t t"}, {}, {}, {}, {}, {}},
      {"DROP TEMPORARY TABLE IF EXISTS tt, uu", false, {}, {"tt", "uu"}, {}, {}, {}, {}},
      {"DROP TABLE tt", false, {}, {"tt"}, {}, {}, {}, {}},
      {"PREPARE s FROM 'SELECT 1'", false, {}, {}, {"s"}, {}, {}, {}},
      {"DEALLOCATE PREPARE s", false, {}, {}, {}, {"s"}, {}, {}},
      {"DROP PREPARE S", false, {}, {}, {}, {"s"}, {}, {}},
      {"SELECT GET_LOCK('lab-nightly-import', 0)", false, {}, {}, {}, {}, {"lab-nightly-import"}, {}},
      {"SELECT GET_LOCK('lab\\\\x''s', 0)", false, {}, {}, {}, {}, {"lab\\x's"}, {}},
      // A name the library quoted as a hexadecimal text, with its character set or without.
      {"SELECT GET_LOCK(_latin1 X'6C61625C78', 0)", false, {}, {}, {}, {}, {"lab\\x"}, {}},
      {"DO RELEASE_LOCK(x'6C6162')", false, {}, {}, {}, {}, {}, {"lab"}},
      {"EXECUTE IMMEDIATE _latin1 X'444F204745545F4C4F434B2827272762272C203029'", false, {}, {}, {}, {}, {"'b"}, {}},
      {"SELECT GET_LOCK(?, 0)", false, {}, {}, {}, {}, {}, {}, 0, 0, {0}},
      {"SELECT ?, GET_LOCK(?, 0)", false, {}, {}, {}, {}, {}, {}, 0, 0, {1}},
      {"SELECT GET_LOCK(CONCAT('a', 'b'), 0)", false, {}, {}, {}, {}, {}, {}, 1},
      {"DO RELEASE_LOCK('lab-nightly-import')", false, {}, {}, {}, {}, {}, {"lab-nightly-import"}},
      {"SELECT '/* GET_LOCK(''x'', 0) */'", false, {}, {}, {}, {}, {}, {}},
      {"LOCK TABLES t WRITE", false, {}, {}, {}, {}, {}, {}, 0, 1},
      {"UNLOCK TABLES", false, {}, {}, {}, {}, {}, {}, 0, -1},
      {"EXECUTE IMMEDIATE 'SET @x = 1'", true, {}, {}, {}, {}, {}, {}},
      {"EXECUTE IMMEDIATE 'CREATE TEMPORARY TABLE ee (n INT)'", false, {"ee"}, {}, {}, {}, {}, {}},
      // A lock an EXECUTE IMMEDIATE takes by a bound value: named by the USING text in its place,
      // or one taken by an expression.
      {"EXECUTE IMMEDIATE 'DO GET_LOCK(?, 0)' USING 'lab-nightly-import'", false, {}, {}, {}, {}, {"lab-nightly-import"}, {}},
      {"EXECUTE IMMEDIATE 'SELECT ?, GET_LOCK(?, 0)' USING 1, 'lab\\\\x'", false, {}, {}, {}, {}, {"lab\\x"}, {}},
      {"EXECUTE IMMEDIATE 'DO GET_LOCK(?, 0)' USING @guard", false, {}, {}, {}, {}, {}, {}, 1},
      {"EXECUTE IMMEDIATE 'DO RELEASE_LOCK(?)' USING 'lab-nightly-import'", false, {}, {}, {}, {}, {}, {"lab-nightly-import"}},
      {"SET STATEMENT sql_mode = '' FOR EXECUTE IMMEDIATE 'DO GET_LOCK(?, 0)' USING 'g'", false, {}, {}, {}, {}, {"g"}, {}},
      {"SET STATEMENT max_statement_time = 10 FOR SELECT 1 INTO @x", true, {}, {}, {}, {}, {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    const sqlfacts f = facts(k.text);
    EXPECT_EQ(f.leaves.uservariables, k.uservariables);
    EXPECT_EQ(f.leaves.maketemp, k.maketemp);
    EXPECT_EQ(f.leaves.droptemp, k.droptemp);
    EXPECT_EQ(f.leaves.prepare, k.prepare);
    EXPECT_EQ(f.leaves.deallocate, k.deallocate);
    EXPECT_EQ(f.leaves.locks, k.locks);
    EXPECT_EQ(f.leaves.unlocks, k.unlocks);
    EXPECT_EQ(f.leaves.lockexpressions, k.lockexpressions);
    EXPECT_EQ(f.leaves.tablelocks, k.tablelocks);
    EXPECT_EQ(f.leaves.lockparams, k.lockparams);
  }
  // The user variable a statement sets is one the server then holds; one only read is not.
  SqlConnection c;
  c.Connect(otherparams());
  auto uservariables = [&] {
    return c.Query("SELECT COUNT(*) FROM information_schema.USER_VARIABLES").Text(0, 0);
  };
  (void)c.Query("SELECT @never");
  EXPECT_EQ(uservariables(), "0");
  c.Execute("SELECT 1 INTO @made");
  EXPECT_EQ(uservariables(), "1");
}

// The settings a SET STATEMENT ... FOR scopes to its statement, however it is run (also the
// statement an EXECUTE IMMEDIATE runs, and one in a procedure's body): the session's values show
// none of them changed after it, whatever the statement after FOR assigned; the USING values an
// EXECUTE hands its statement are kept by place.
TEST_F(SqlFactsTest, WhatASetStatementScopesIsNamedAndLeftAsTheSessionHadIt) {
  struct Case {
    std::string text;
    std::set<std::string> scopes;
    std::set<std::string> assigns = {};
  };
  const std::vector<Case> cases = {
      {"SET STATEMENT sql_mode = 'ANSI_QUOTES' FOR SELECT 1", {"sql_mode"}},
      {"SET STATEMENT sql_mode = 'NO_BACKSLASH_ESCAPES', time_zone = '+01:00' FOR DO 1",
       {"sql_mode", "time_zone"}},
      {"set statement SQL_MODE='' for do 'FOR'", {"sql_mode"}},
      {"SET STATEMENT max_statement_time = 10 FOR SET SESSION sql_mode = 'ANSI_QUOTES'",
       {"max_statement_time"}, {"sql_mode"}},
      {"SET STATEMENT sql_mode = '' FOR SET SESSION sql_mode = 'ANSI_QUOTES'", {"sql_mode"}},
      {"EXECUTE IMMEDIATE 'SET STATEMENT sql_mode = ''ANSI_QUOTES'' FOR SELECT 1'", {"sql_mode"}},
      {"SET sql_mode = 'ANSI_QUOTES'", {}, {"sql_mode"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    const sqlfacts f = facts(k.text);
    EXPECT_EQ(asset(f.scopes), k.scopes);
    EXPECT_EQ(asset(f.assigns), k.assigns);
    std::set<std::string> changed = changedby(k.text);
    EXPECT_EQ(changed, k.assigns);
  }
  const platform::sql::sqlbody body = platform::sql::readbody(
      "BEGIN SET STATEMENT time_zone = '+01:00' FOR INSERT INTO t VALUES (1); SELECT 1; END",
      platform::sql::sqlreading{});
  EXPECT_EQ(asset(body.scopes), (std::set<std::string>{"time_zone"}));
  EXPECT_TRUE(body.assigns.empty());
  const sqlfacts e = facts("EXECUTE s USING 'lab-a', @b, CONCAT('x', 'y'), 'it''s'");
  ASSERT_EQ(e.usings.size(), 4u);
  EXPECT_EQ(e.usings[0], std::optional<std::string>("lab-a"));
  EXPECT_EQ(e.usings[1], std::nullopt);
  EXPECT_EQ(e.usings[2], std::nullopt);
  EXPECT_EQ(e.usings[3], std::optional<std::string>("it's"));
}

// The end a text makes of an open transaction, by its words, against what the server made of
// it: a row written before it stays (a commit), goes (a rollback) or is still open. A text the
// server refuses ends nothing; a statement that may end the transaction without naming it is
// marked so.
TEST_F(SqlFactsTest, TheEndATextNamesIsTheEndTheServerMakes) {
  conn.Execute("CREATE TABLE ends (n INT) ENGINE=InnoDB");
  // inert: the reading says it can end no transaction; then the server leaves it open.
  struct Case {
    std::string text;
    sqlend end;
    bool inert;
    bool refused = false;
  };
  const std::vector<Case> cases = {
      {"COMMIT", sqlend::commit, false},
      {"commit work", sqlend::commit, false},
      {"/* end */ COMMIT /*!  WORK */", sqlend::commit, false},
      {"COMMIT AND NO CHAIN NO RELEASE", sqlend::commit, false},
      {"ROLLBACK", sqlend::rollback, false},
      {"ROLLBACK WORK AND CHAIN", sqlend::rollback, false},
      {"START TRANSACTION", sqlend::start, false},
      {"BEGIN", sqlend::start, false},
      {"BEGIN WORK", sqlend::start, false},
      {"ROLLBACK WORK WORK", sqlend::none, false, true},
      {"COMMIT AND", sqlend::none, false, true},
      {"ROLLBACK /* AND CHAIN", sqlend::none, false, true},
      // It commits, but its words name no end: the server's status says it ended.
      {"CREATE TABLE made (n INT)", sqlend::none, false},
      {"CALL nothing()", sqlend::none, false, true},
      {"SET STATEMENT max_statement_time = 10 FOR COMMIT", sqlend::commit, false},
      {"EXECUTE IMMEDIATE 'ROLLBACK'", sqlend::rollback, false},
      {"INSERT INTO ends VALUES (2)", sqlend::none, true},
      {"SAVEPOINT a", sqlend::none, true},
      {"SET @x = 1", sqlend::none, true},
      {"SET SESSION sql_mode = DEFAULT", sqlend::none, true},
      // Neither commits; read as statements that may (not inert), a loss of them in flight is
      // told as not known.
      {"DROP PREPARE nothing", sqlend::none, false, true},
      {"ANALYZE SELECT * FROM ends", sqlend::none, false},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    const sqlfacts f = facts(k.text);
    EXPECT_EQ(static_cast<int>(f.end), static_cast<int>(k.end));
    EXPECT_EQ(f.inert, k.inert);
    // What the server does with it inside a transaction that wrote a row.
    conn.Execute("DELETE FROM ends");
    conn.Execute("DROP TABLE IF EXISTS made");
    SqlConnection c;
    c.Connect(otherparams());
    c.Execute("START TRANSACTION");
    c.Execute("INSERT INTO ends VALUES (" + std::to_string(++n) + ")");
    const auto raw = testsupport::rawtext(c, k.text);
    EXPECT_EQ(raw.error != 0, k.refused) << raw.error;
    const bool open = c.Query("SELECT @@in_transaction").Text(0, 0) == "1";
    c.Execute("ROLLBACK");
    const bool stored = sqltest::rowlines(conn, "SELECT COUNT(*) FROM ends WHERE n = " + std::to_string(n))[0] == "1";
    switch (k.end) {
      case sqlend::commit:
      case sqlend::start:
        EXPECT_TRUE(stored);
        break;
      case sqlend::rollback:
        EXPECT_FALSE(stored);
        break;
      case sqlend::none:
        if (k.inert || k.refused) {
          EXPECT_TRUE(open);
          EXPECT_FALSE(stored);
        }
        break;
      case sqlend::tosavepoint:
        break;
    }
  }
}

// The end a statement asks for is its words' or those of the statement it runs as written
// (an EXECUTE IMMEDIATE's text, a SET STATEMENT's statement, a prepared end), and a commit for a
// statement that commits an open transaction whatever the session holds; a CALL, an EXECUTE of
// a variable's text (resolved as it goes out), a statement of a temporary table, UNLOCK TABLES
// and a SET of autocommit (which commits only where it was off) ask for none.
TEST(SqlFactsReading, TheEndAskedIsReadThroughWhatAStatementRunsAsWritten) {
  const struct {
    const char* text;
    bool prepared;
    sqlend asks;
  } cases[] = {
      {"COMMIT", false, sqlend::commit},
      {"ROLLBACK AND CHAIN", false, sqlend::none},
      {"EXECUTE IMMEDIATE 'COMMIT AND CHAIN'", false, sqlend::none},
      {"ROLLBACK TO SAVEPOINT a", false, sqlend::none},
      {"EXECUTE IMMEDIATE 'COMMIT'", false, sqlend::commit},
      {"EXECUTE IMMEDIATE 'ROLLBACK'", false, sqlend::rollback},
      {"EXECUTE IMMEDIATE 'ROLLBACK TO SAVEPOINT a'", false, sqlend::none},
      {"EXECUTE IMMEDIATE @text", false, sqlend::none},
      {"SET STATEMENT max_statement_time = 10 FOR COMMIT", false, sqlend::commit},
      {"SET STATEMENT max_statement_time = 10 FOR EXECUTE IMMEDIATE 'ROLLBACK'", false, sqlend::rollback},
      {"COMMIT", true, sqlend::commit},
      {"ROLLBACK", true, sqlend::rollback},
      {"CALL labcommit()", false, sqlend::none},
      {"START TRANSACTION", false, sqlend::none},
      // A statement that commits implicitly asks for no end: read from words, it may be refused
      // before it commits, and a misreading must never end a unit.
      {"CREATE TABLE made (n INT)", false, sqlend::none},
      {"CREATE TABLE made (n INT)", true, sqlend::none},
      {"EXECUTE IMMEDIATE 'ALTER TABLE made ADD m INT'", false, sqlend::none},
      {"DROP TABLE made", false, sqlend::none},
      {"DROP PREPARE s", false, sqlend::none},
      {"ANALYZE SELECT 1", false, sqlend::none},
      {"LOCK TABLES made WRITE", false, sqlend::none},
      {"UNLOCK TABLES", false, sqlend::none},
      {"SET autocommit = 1", false, sqlend::none},
      {"XA COMMIT 'x'", false, sqlend::none},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.text) + (k.prepared ? " (prepared)" : ""));
    const sqlfacts f = readstatement(k.text, platform::sql::sqlreading{}, k.prepared);
    EXPECT_EQ(static_cast<int>(f.asks), static_cast<int>(k.asks));
  }
}

// A savepoint's statements by their words, also through what a statement runs as written, each
// with its place in a batch; and the constants a SET gives the settings it assigns.
TEST(SqlFactsReading, SavepointsAndTheValuesASetGivesAreRead) {
  using platform::sql::sqlsavepoint;
  const struct {
    const char* text;
    std::vector<std::tuple<sqlsavepoint::kind_t, std::string, std::size_t>> savepoints;
  } cases[] = {
      {"SAVEPOINT line", {{sqlsavepoint::make, "line", 0}}},
      {"savepoint `Line`", {{sqlsavepoint::make, "line", 0}}},
      {"RELEASE SAVEPOINT line", {{sqlsavepoint::release, "line", 0}}},
      {"ROLLBACK TO SAVEPOINT line", {{sqlsavepoint::undo, "line", 0}}},
      {"ROLLBACK WORK TO line", {{sqlsavepoint::undo, "line", 0}}},
      {"EXECUTE IMMEDIATE 'ROLLBACK TO SAVEPOINT line'", {{sqlsavepoint::undo, "line", 0}}},
      {"SET STATEMENT max_statement_time = 10 FOR ROLLBACK TO line", {{sqlsavepoint::undo, "line", 0}}},
      {"SAVEPOINT jarlib$unit; UPDATE t SET a = 1", {{sqlsavepoint::make, "jarlib$unit", 0}}},
      {"UPDATE t SET a = 1; SAVEPOINT b; ROLLBACK TO b", {{sqlsavepoint::make, "b", 1}, {sqlsavepoint::undo, "b", 2}}},
      {"ROLLBACK", {}},
      {"SELECT 'SAVEPOINT x'", {}},
      {"CALL undo()", {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    for (const bool prepared : {false, true}) {
      const sqlfacts f = readstatement(k.text, platform::sql::sqlreading{}, prepared);
      ASSERT_EQ(f.savepoints.size(), k.savepoints.size());
      for (std::size_t i = 0; i < f.savepoints.size(); ++i) {
        EXPECT_EQ(f.savepoints[i].kind, std::get<0>(k.savepoints[i]));
        EXPECT_EQ(f.savepoints[i].name, std::get<1>(k.savepoints[i]));
        EXPECT_EQ(f.savepoints[i].statement, std::get<2>(k.savepoints[i]));
      }
    }
  }
  const struct {
    const char* text;
    std::vector<std::pair<std::string, std::string>> values;
  } sets[] = {
      {"SET autocommit = 1", {{"autocommit", "1"}}},
      {"SET @@session.sql_mode = 'ANSI_QUOTES', time_zone = '+01:00'",
       {{"sql_mode", "ANSI_QUOTES"}, {"time_zone", "+01:00"}}},
      {"SET SESSION div_precision_increment = -2", {{"div_precision_increment", "-2"}}},
      {"SET sql_mode = DEFAULT", {{"sql_mode", "DEFAULT"}}},
      {"SET NAMES utf8mb4 COLLATE utf8mb4_bin",
       {{"character_set_client", "UTF8MB4"}, {"character_set_connection", "UTF8MB4"},
        {"character_set_results", "UTF8MB4"}}},
      {"EXECUTE IMMEDIATE 'SET autocommit = OFF'", {{"autocommit", "OFF"}}},
      {"SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED, READ ONLY",
       {{"tx_isolation", "READ-COMMITTED"}, {"transaction_isolation", "READ-COMMITTED"},
        {"tx_read_only", "ON"}, {"transaction_read_only", "ON"}}},
      // Not a constant: not given back as asked.
      {"SET time_zone = @zone, sql_mode = CONCAT(@@sql_mode, ',ANSI_QUOTES')", {}},
      {"SET GLOBAL autocommit = 0", {}},
      // A value the library quoted as a hexadecimal text reads as that text in every mode.
      {"SET SESSION time_zone = _latin1 X'2B30333A3030', @@lc_time_names = X'64655F4445'",
       {{"time_zone", "+03:00"}, {"lc_time_names", "de_DE"}}},
  };
  for (const auto& k : sets) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(readstatement(k.text, platform::sql::sqlreading{}).values, k.values);
  }
  // A prepared statement dropped defines no table: the kept statements, the index lists and the
  // procedures' bodies stay.
  EXPECT_FALSE(readstatement("DROP PREPARE s", platform::sql::sqlreading{}).defines);
  EXPECT_FALSE(readstatement("DEALLOCATE PREPARE s", platform::sql::sqlreading{}).defines);
  EXPECT_TRUE(readstatement("DROP TABLE s", platform::sql::sqlreading{}).defines);
}

// The value a SET gives autocommit, where written as a constant: turning it on is an end only
// where it was off (the connection knows), so the reading keeps the value and asks for none.
TEST(SqlFactsReading, TheValueASetGivesAutocommitIsRead) {
  const struct {
    const char* text;
    std::optional<bool> value;
  } cases[] = {
      {"SET autocommit = 1", true},
      {"SET autocommit=ON", true},
      {"SET SESSION autocommit := TRUE", true},
      {"SET @@session.autocommit = 1", true},
      {"SET @@autocommit = 1, @x = 2", true},
      {"SET `autocommit` = 1", true},
      {"EXECUTE IMMEDIATE 'SET autocommit = 1'", true},
      {"SET autocommit = 0", false},
      {"SET autocommit = OFF", false},
      {"SET autocommit = @a", std::nullopt},
      {"SET autocommit = 1 - 1", std::nullopt},
      {"SET GLOBAL autocommit = 1", std::nullopt},
      {"SET @@global.autocommit = 1", std::nullopt},
      {"SET @autocommit = 1", std::nullopt},
      {"SET sql_mode = 'autocommit'", std::nullopt},
      {"SELECT 1", std::nullopt},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    const sqlfacts f = readstatement(k.text, platform::sql::sqlreading{});
    EXPECT_EQ(f.autocommit, k.value);
    EXPECT_EQ(static_cast<int>(f.asks), static_cast<int>(sqlend::none));
  }
}

// A body may end its unit, or hide that the server rolled it back, where its words say so: an
// end, a handler that can catch an error (also an EXCEPTION block of sql_mode ORACLE), a
// definition, a SET of autocommit. A handler only for NOT FOUND (the end of a cursor's rows)
// catches no rollback; a word too many only makes a body watched.
TEST(SqlFactsReading, WhatABodyMayEndIsReadFromItsWords) {
  const struct {
    const char* body;
    bool mayend;
  } cases[] = {
      {"BEGIN UPDATE t SET v = 1; END", false},
      {"BEGIN UPDATE t SET v = 1; COMMIT; END", true},
      {"BEGIN SAVEPOINT a; UPDATE t SET v = 1; ROLLBACK TO SAVEPOINT a; END", false},
      {"BEGIN ROLLBACK; END", true},
      {"BEGIN DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN END; UPDATE t SET v = 1; END", true},
      {"BEGIN DECLARE CONTINUE HANDLER FOR 1213 SET @d = 1; UPDATE t SET v = 1; END", true},
      {"BEGIN DECLARE CONTINUE HANDLER FOR NOT FOUND, SQLEXCEPTION SET @d = 1; END", true},
      {"BEGIN DECLARE done INT DEFAULT 0; DECLARE c CURSOR FOR SELECT v FROM t; "
       "DECLARE CONTINUE HANDLER FOR NOT FOUND SET done = 1; OPEN c; l: LOOP FETCH c INTO @v; "
       "IF done THEN LEAVE l; END IF; UPDATE t SET v = v + 1; END LOOP; CLOSE c; END",
       false},
      {"BEGIN DECLARE CONTINUE HANDLER FOR SQLSTATE '40001' SET @d = 1; END", true},
      {"BEGIN UPDATE t SET v = 1; EXCEPTION WHEN OTHERS THEN INSERT INTO log VALUES ('failed'); END", true},
      {"BEGIN SET autocommit = 0; UPDATE t SET v = 1; END", true},
      {"BEGIN START TRANSACTION; UPDATE t SET v = 1; END", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.body);
    EXPECT_EQ(platform::sql::readbody(k.body, platform::sql::sqlreading{}).mayend, k.mayend);
  }
}

// The same statement read as prepared (its end then read from the answers alone), inside a
// procedure's body, and as the text an EXECUTE IMMEDIATE runs gives the same settings and the
// same things left.
TEST_F(SqlFactsTest, EveryPathReadsTheSameFacts) {
  const std::vector<std::string> texts = {
      "SET @@time_zone = '+04:00'",        "SET SESSION div_precision_increment = 9",
      "SET @x = @@identity",               "SELECT GET_LOCK('guard', 0)",
      "CREATE TEMPORARY TABLE tp (n INT)", "SET @@autocommit = 0",
  };
  const platform::sql::sqlreading how{};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const sqlfacts plain = readstatement(text, how);
    const sqlfacts prepared = readstatement(text, how, true);
    EXPECT_EQ(prepared.assigns, plain.assigns);
    EXPECT_EQ(prepared.unreported, plain.unreported);
    EXPECT_EQ(prepared.leaves.locks, plain.leaves.locks);
    EXPECT_EQ(prepared.leaves.maketemp, plain.leaves.maketemp);
    EXPECT_EQ(prepared.leaves.uservariables, plain.leaves.uservariables);
    std::string quoted;
    for (const char ch : text) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
    const sqlfacts immediate = readstatement("EXECUTE IMMEDIATE '" + quoted + "'", how);
    EXPECT_EQ(immediate.assigns, plain.assigns);
    EXPECT_EQ(immediate.unreported, plain.unreported);
    EXPECT_EQ(immediate.leaves.locks, plain.leaves.locks);
    EXPECT_EQ(immediate.leaves.maketemp, plain.leaves.maketemp);
    EXPECT_EQ(immediate.leaves.uservariables, plain.leaves.uservariables);
    const platform::sql::sqlbody body =
        platform::sql::readbody("BEGIN DECLARE n INT; " + text + "; END", how);
    EXPECT_EQ(body.unreported, plain.unreported);
    EXPECT_EQ(body.leaves.locks, plain.leaves.locks);
    EXPECT_EQ(body.leaves.maketemp, plain.leaves.maketemp);
    EXPECT_EQ(body.leaves.uservariables, plain.leaves.uservariables);
  }
  // A body's own words are no assignments: an UPDATE's SET, a CHARACTER SET, a local variable.
  const platform::sql::sqlbody body = platform::sql::readbody(
      "BEGIN DECLARE x INT; SET x = 1; UPDATE t SET v = v + 1 WHERE id = 1; "
      "SELECT CAST(v AS CHAR CHARACTER SET utf8) FROM t; IF x > 0 THEN SET @@time_zone = '+05:00'; END IF; "
      "CALL other(); END",
      how);
  EXPECT_EQ(body.unreported, std::vector<std::string>{"time_zone"});
  EXPECT_FALSE(body.leaves.uservariables);
  EXPECT_EQ(body.procedures, std::vector<std::string>{"other"});
}

}  // namespace sqlfactstest
