// Where an ORDER BY clause goes in a statement of an ordered database.
#include <gtest/gtest.h>

#include "platform/sqlhelpers.h"

namespace {

TEST(AddOrderBy, PlacedWhereTheServerTakesIt) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"SELECT * FROM t", "SELECT * FROM t ORDER BY 1"},
      {"select * from t limit 10", "select * from t ORDER BY 1 limit 10"},
      {"SELECT * FROM t LIMIT 5;", "SELECT * FROM t ORDER BY 1 LIMIT 5;"},
      {"SELECT * FROM t ;  ", "SELECT * FROM t ORDER BY 1 ;  "},
      {"SELECT * FROM t FOR UPDATE", "SELECT * FROM t ORDER BY 1 FOR UPDATE"},
      {"SELECT * FROM t LOCK IN SHARE MODE", "SELECT * FROM t ORDER BY 1 LOCK IN SHARE MODE"},
      // A LIMIT inside a subquery or a text is not the statement's.
      {"SELECT * FROM t WHERE a IN (SELECT a FROM u LIMIT 3)",
       "SELECT * FROM t WHERE a IN (SELECT a FROM u LIMIT 3) ORDER BY 1"},
      {"SELECT * FROM t WHERE a = 'x LIMIT 1;'", "SELECT * FROM t WHERE a = 'x LIMIT 1;' ORDER BY 1"},
      {"SELECT * FROM t WHERE a = \"it\\\"s limit\"",
       "SELECT * FROM t WHERE a = \"it\\\"s limit\" ORDER BY 1"},
      {"/* note */ SELECT * FROM t", "/* note */ SELECT * FROM t ORDER BY 1"},
      // Comments at the end stay there; a comment is what the server takes for one.
      {"SELECT * FROM t -- note", "SELECT * FROM t ORDER BY 1 -- note"},
      {"SELECT * FROM t # note\n", "SELECT * FROM t ORDER BY 1 # note\n"},
      {"SELECT * FROM t --\xc2\xa0ORDER BY b", "SELECT * FROM t ORDER BY 1 --\xc2\xa0ORDER BY b"},
      {"SELECT * FROM t --\x7fORDER BY b", "SELECT * FROM t ORDER BY 1 --\x7fORDER BY b"},
      {"SELECT * FROM t /*!50700 ORDER BY b*/", "SELECT * FROM t ORDER BY 1 /*!50700 ORDER BY b*/"},
      {"(SELECT a FROM t) UNION (SELECT a FROM u) LIMIT 2",
       "(SELECT a FROM t) UNION (SELECT a FROM u) ORDER BY 1 LIMIT 2"},
      // Unchanged: ordered already, or not a SELECT.
      {"SELECT * FROM t ORDER BY b", "SELECT * FROM t ORDER BY b"},
      {"SELECT * FROM t order\n by b limit 2", "SELECT * FROM t order\n by b limit 2"},
      {"SELECT * FROM t /*!ORDER BY b*/", "SELECT * FROM t /*!ORDER BY b*/"},  // the server runs it
      {"SHOW COLUMNS FROM t", "SHOW COLUMNS FROM t"},
      {"SHOW INDEX FROM t;", "SHOW INDEX FROM t;"},
      {"INSERT INTO t SELECT * FROM u", "INSERT INTO t SELECT * FROM u"},
      {"DELETE FROM t LIMIT 1", "DELETE FROM t LIMIT 1"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::sql::addorderby(c.in, "1"), c.out) << c.in;
  // A text that merely mentions the words orders still.
  EXPECT_EQ(platform::sql::addorderby("SELECT 'order by' FROM t", "2"),
            "SELECT 'order by' FROM t ORDER BY 2");
}

}  // namespace
