// The key fold against the server's own comparison: every latin1 byte under several
// collations, texts that expand or end in blanks, and the data set engine's index, searches
// and unique check finding a key exactly when the server's WHERE finds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/sqlcollation.h"
#include "platform/sqldataset.h"
#include "platform/sqlhelpers.h"
#include "tests/platform/sql/sqltestserver.h"

using platform::SqlCollation;
using platform::SqlDataSet;
using platform::SqlError;
namespace sql = platform::sql;

namespace {

std::string hexbyte(int b) {
  static const char* hex = "0123456789ABCDEF";
  return std::string{hex[b >> 4], hex[b & 15]};
}

int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

class SqlCollationTest : public sqltest::SqlTest {
 protected:
  // A table of the 256 bytes, one a row, under the collation.
  void bytetable(const std::string& collation) {
    conn.Execute("CREATE TABLE b (id INT PRIMARY KEY, c VARCHAR(4) CHARACTER SET latin1 COLLATE " +
                 sql::ident(collation) + ")");
    std::string insert = "INSERT INTO b VALUES ";
    for (int b = 0; b < 256; ++b)
      insert += (b ? ", (" : "(") + std::to_string(b) + ", _latin1 X'" + hexbyte(b) + "')";
    conn.Execute(insert);
  }
};

// Equality of every pair of bytes and the order of all 256 as the server has them, for the
// lab tables' collation, one that expands letters, case-sensitive and binary ones, and one
// without padding.
TEST_F(SqlCollationTest, EveryByteComparesAsTheServerComparesIt) {
  for (const std::string collation :
       {"latin1_swedish_ci", "latin1_german2_ci", "latin1_danish_ci", "latin1_general_cs",
        "latin1_bin", "latin1_swedish_nopad_ci", "latin1_spanish_ci"}) {
    SCOPED_TRACE(collation);
    conn.Execute("DROP TABLE IF EXISTS b");
    bytetable(collation);
    const auto fold = platform::sqlcollation(conn, collation);
    ASSERT_EQ(fold->Name(), collation);
    std::set<std::pair<int, int>> same;
    const auto pairs = conn.Query("SELECT x.id, y.id FROM b x JOIN b y ON x.c = y.c");
    for (int i = 0; i < pairs.RowCount(); ++i)
      same.emplace(std::stoi(pairs.Text(i, 0)), std::stoi(pairs.Text(i, 1)));
    int wrong = 0;
    for (int x = 0; x < 256; ++x) {
      for (int y = 0; y < 256; ++y) {
        const std::string a(1, static_cast<char>(x)), b(1, static_cast<char>(y));
        if (fold->Same(a, b) != same.count({x, y}) && ++wrong < 5)
          ADD_FAILURE() << "bytes " << x << " and " << y;
        EXPECT_EQ(fold->Key(a) == fold->Key(b), fold->Same(a, b));
      }
    }
    EXPECT_EQ(wrong, 0);
    const auto ordered = conn.Query("SELECT id FROM b ORDER BY c, id");
    std::vector<int> server, client(256);
    for (int i = 0; i < ordered.RowCount(); ++i) server.push_back(std::stoi(ordered.Text(i, 0)));
    for (int b = 0; b < 256; ++b) client[b] = b;
    std::stable_sort(client.begin(), client.end(), [&](int x, int y) {
      return fold->Compare(std::string(1, static_cast<char>(x)), std::string(1, static_cast<char>(y))) < 0;
    });
    EXPECT_EQ(client, server);
  }
}

// Texts of several letters: expansions, trailing blanks and controls, as STRCMP answers.
TEST_F(SqlCollationTest, TextsCompareAsStrcmp) {
  struct Case {
    std::string a, b;  // UTF-8
  };
  const std::vector<Case> cases = {
      {"\xC3\xA4", "ae"},        {"\xC3\xA4", "a"},          {"\xC3\x9F", "ss"},
      {"\xC3\x9C" "b", "UEB"},   {"\xC3\x9C" "b", "Uf"},     {"a", "a "},
      {"a\t", "a"},              {"a", "a\xC2\xA0"},         {"Caf\xC3\xA9", "CAFE"},
      {"Caf\xC3\xA9" "1", "caf\xC3\xA9" "2"}, {"R\xC3\xA9" "f", "REF  "}, {"", " "},
      {"\xC3\x85", "["},         {"\xC3\x98", "\xC3\xB8"},   {"ab", "a"},
      {"\xC3\xBF", "y"},         {"\xC3\xBC", "y"},          {"AE", "\xC3\x86"}};
  for (const std::string collation :
       {"latin1_swedish_ci", "latin1_german2_ci", "latin1_general_ci", "latin1_swedish_nopad_ci"}) {
    const auto fold = platform::sqlcollation(conn, collation);
    for (const Case& c : cases) {
      SCOPED_TRACE(collation + ": '" + c.a + "' '" + c.b + "'");
      const std::string q = "SELECT STRCMP(" + sql::str(conn, c.a) + " COLLATE " +
                            sql::ident(collation) + ", " + sql::str(conn, c.b) + ")";
      const int server = std::stoi(conn.Query(q).Text(0, 0));
      EXPECT_EQ(sign(fold->CompareText(c.a, c.b)), server);
      EXPECT_EQ(fold->TextKey(c.a) == fold->TextKey(c.b), server == 0);
    }
  }
}

// The weights built in for the lab tables' collation are the server's, and once a server gave
// them the lab fold is that server's.
TEST_F(SqlCollationTest, BuiltInLabFoldIsTheServers) {
  const auto fold = platform::sqlcollation(conn, platform::LabKeyCollation);
  const SqlCollation& builtin = platform::BuiltinLabKeyFold();
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(builtin.Weight(static_cast<unsigned char>(b)), fold->Weight(static_cast<unsigned char>(b)));
  }
  EXPECT_EQ(builtin.PadSpace(), fold->PadSpace());
  EXPECT_EQ(platform::LabKeyFold(), fold);
  // A column's number names its collation; the same fold is kept, not asked again.
  const auto bynumber = platform::sqlcollation(conn, 8u);
  EXPECT_EQ(bynumber, fold);
}

// Keys through the data set engine: the sorted index, FindNearest, Locate and the post-time
// unique check each find a key exactly when the server's WHERE k = ... does, on a column of
// the lab tables' collation and on one of another collation.
TEST_F(SqlCollationTest, DataSetFindsKeysAsTheServerDoes) {
  for (const std::string collation : {"latin1_swedish_ci", "latin1_german2_ci"}) {
    SCOPED_TRACE(collation);
    const std::string table = "k_" + collation;
    conn.Execute("CREATE TABLE " + table + " (code VARCHAR(20) CHARACTER SET latin1 COLLATE " +
                 sql::ident(collation) + " PRIMARY KEY, n INT)");
    const std::vector<std::string> stored = {
        "L-Caf\xC3\xA9" "1", "L-Caf\xC3\xA9" "2", "L-Caf\xC3\xA9" "3", "ACC1 R\xC3\xA9" "f",
        "plain", "M\xC3\xBC" "ller", "Z\xC3\xBF", "[x", "a\x7F"};
    for (std::size_t i = 0; i < stored.size(); ++i)
      conn.Execute("INSERT INTO " + table + " VALUES (" + sql::str(conn, stored[i]) + ", " +
                   std::to_string(i) + ")");
    SqlDataSet ds(&conn);
    ds.Open("SELECT code, n FROM " + table);
    ds.SetIndexFieldNames("code");
    // The index is in the server's order.
    const auto order = conn.Query("SELECT code FROM " + table + " ORDER BY code");
    ds.First();
    for (int i = 0; i < order.RowCount(); ++i, ds.Next()) EXPECT_EQ(ds.AsText(0), order.Text(i, 0));
    for (const std::string key :
         {"PLAIN", "plain  ", "L-Caf\xC3\xA9" "2", "L-CAF\xC3\x89" "2", "L-CAFE2", "l-caf\xC3\xA8" "3",
          "L-Caf\xC3\xA9" "4", "L-Caf", "ACC1 R\xC3\x89" "F", "ACC1 REF", "ACC1 r\xC3\xA9" "f",
          "ACC1 RAF", "MUELLER", "M\xC3\x9CLLER", "Muller", "MYLLER", "ZY", "Z\xC3\xBF", "\xC3\x85x",
          "[X", "A\x7F", "A"}) {
      SCOPED_TRACE(key);
      const auto r = conn.Query("SELECT code FROM " + table + " WHERE code = " + sql::str(conn, key));
      const bool server = r.RowCount() == 1;
      EXPECT_EQ(ds.FindNearest({key}), server);
      if (server) {
        EXPECT_EQ(ds.AsText(0), r.Text(0, 0));
      }
      EXPECT_EQ(ds.Locate("code", {key}, true, false), server);
      if (server) {
        EXPECT_EQ(ds.AsText(0), r.Text(0, 0));
      }
      // A key the server would call a duplicate is one locally.
      ds.Append();
      ds.SetText("code", key);
      ds.SetText("n", "99");
      bool refused = false;
      try {
        ds.Post();
      } catch (const SqlError& e) {
        refused = std::string(e.what()) == "Key violation.";
      }
      EXPECT_EQ(refused, server);
      if (refused) ds.Cancel();
      ds.CancelUpdates();
    }
    // A partial key matches the leading letters as LIKE does.
    EXPECT_TRUE(ds.Locate("code", {"l-cafE"}, true, true));
    EXPECT_FALSE(ds.Locate("code", {"l-cafE"}, false, true));
  }
}

// A character latin1 cannot carry equals only itself: a key holding one finds no stored row
// (as the server's WHERE finds none), even a row whose latin1 bytes spell the key's UTF-8, and
// two different such characters are never one text.
TEST_F(SqlCollationTest, ACharacterLatin1CannotCarryMatchesOnlyItself) {
  const std::string lodz = "\xC5\x81odz";            // "Łodz": U+0141 is C5 81 in UTF-8
  const std::string lookalike = "\xC3\x85\xC2\x81odz";  // latin1 bytes C5 81: "Å" and U+0081
  const std::string arrow = "\xE2\x86\x92";          // U+2192
  const std::string hangul = "\xE1\x86\x92";         // U+1192
  const std::string zhong = "\xE4\xB8\xAD";          // U+4E2D
  const std::string other = "\xE6\xB8\xAD";          // U+6E2D
  struct Case {
    std::string a, b;
    bool same;
  };
  const std::vector<Case> cases = {
      {lodz, lookalike, false},       {lodz, "Lodz", false},          {lodz, lodz, true},
      {lodz, lodz + "  ", true},      {arrow, hangul, false},         {zhong, other, false},
      {zhong, zhong, true},           {"x" + arrow, "x" + hangul, false},
      {arrow, "\xC3\xA2\xC2\x86\xC2\x92", false}};
  for (const std::string collation :
       {"latin1_swedish_ci", "latin1_german2_ci", "latin1_bin", "latin1_swedish_nopad_ci"}) {
    const auto fold = platform::sqlcollation(conn, collation);
    for (const Case& c : cases) {
      SCOPED_TRACE(collation + ": '" + c.a + "' '" + c.b + "'");
      const bool same = c.same && !(c.b.size() > c.a.size() && collation == "latin1_swedish_nopad_ci");
      EXPECT_EQ(fold->SameText(c.a, c.b), same);
      EXPECT_EQ(fold->SameText(c.b, c.a), same);
      EXPECT_EQ(fold->TextKey(c.a) == fold->TextKey(c.b), same);
      EXPECT_EQ(fold->CompareText(c.a, c.b) == -fold->CompareText(c.b, c.a), true);
      EXPECT_EQ(fold->StartsWithText(c.b, c.a), same || c.b.rfind(c.a, 0) == 0);
    }
  }
  // A stored row whose bytes spell the key's UTF-8, and one that spells it in ASCII.
  conn.Execute("CREATE TABLE k (code VARCHAR(20) CHARACTER SET latin1 PRIMARY KEY, n INT)");
  conn.Execute("INSERT INTO k VALUES (_latin1 X'C5816F647A', 1), ('Lodz', 2), ('zz', 3)");
  const std::string serverhas =
      "SELECT COUNT(*) FROM k WHERE code = _utf8mb4 X'C5816F647A' COLLATE utf8mb4_general_ci";
  EXPECT_EQ(conn.Query(serverhas).Text(0, 0), "0");
  SqlDataSet ds(&conn);
  ds.Open("SELECT code, n FROM k");
  ds.SetIndexFieldNames("code");
  EXPECT_FALSE(ds.FindNearest({lodz}));
  EXPECT_FALSE(ds.Locate("code", {lodz}, true, false));
  EXPECT_FALSE(ds.Locate("code", {lodz}, false, false));
  EXPECT_FALSE(ds.Locate("code", {lodz}, true, true));
  EXPECT_FALSE(ds.Locate("code", {"\xC5\x81"}, false, true));
  // The row read back compares as the server compares it: its own text finds it.
  ASSERT_TRUE(ds.Locate("n", {"1"}, false, false));
  const std::string stored = ds.AsText("code");
  EXPECT_EQ(stored, lookalike);
  EXPECT_TRUE(ds.FindNearest({stored}));
  EXPECT_FALSE(ds.KeyFold(0)->SameText(stored, lodz));
}

}  // namespace
