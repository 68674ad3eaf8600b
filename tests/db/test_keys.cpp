// Keys, searching and writing records through the table object, on the real server.
#include <gtest/gtest.h>

#include "db/mysqljartable.h"
#include "tests/db/dbtest.h"
#include "tests/support/rawsql.h"

namespace {

class KeysTest : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    conn.Execute("CREATE TABLE stock (code VARCHAR(10) PRIMARY KEY, qty INT, name VARCHAR(20), KEY kname (name))");
    conn.Execute("INSERT INTO stock VALUES (\"a1\", 1, \"abcdef\"), (\"B2\", 2, \"bolt\"), (\"c3\", 3, \"cap\")");
  }
  std::string current(tmysqljartable& t) {
    t.readrecord();
    return t.getfield(0);
  }
  // Inserts a row through the buffer, as the business tables do.
  bool add(tmysqljartable& t, const std::string& code, const std::string& qty) {
    if (!t.setupdatemode(false)) return false;
    t.fieldvalues.Put(0, code);
    t.fieldvalues.Put(1, qty);
    t.fieldvalues.Put(2, "");
    return t.writerecord();
  }
};

TEST_F(KeysTest, FindKeyComparesWithoutCaseAndSearchLandsOnTheNearestRow) {
  tmysqljartable& t = opentable("stock");
  struct Case {
    std::string key;
    bool found;
    std::string landed;
  };
  for (const Case& c : {Case{"A1", true, "a1"}, Case{"b2", true, "B2"}, Case{"b", false, "B2"},
                        Case{"zz", false, "c3"}}) {
    SCOPED_TRACE(c.key);
    globaljarerror->clearerror();
    t.setkeys(c.key);
    EXPECT_TRUE(t.searchkey());  // true does not mean found
    EXPECT_TRUE(jarok());
    EXPECT_EQ(t.findkey(c.key), c.found);
    EXPECT_EQ(current(t), c.landed);
    t.setkeys(c.key);
    EXPECT_EQ(t.findkey(), c.found);
    EXPECT_EQ(t.searchkey(0, c.key), true);  // reads the key values of the row it reached
    EXPECT_EQ(t.indexvalues[0], c.landed);
  }
}

// Keys with accented letters compare as the server compares them (the column's collation,
// latin1_swedish_ci: case and accents aside): "DÉP", "DEP" and "dèp" find "dép".
TEST_F(KeysTest, AccentedLettersCompareAsTheServer) {
  conn.Execute("INSERT INTO stock VALUES (\"d\xC3\xA9p\", 4, \"d\xC3\xA9p\")");
  conn.Execute("INSERT INTO stock VALUES (\"L-Caf\xC3\xA9" "1\", 5, \"x\"), (\"L-Caf\xC3\xA9" "2\", 6, \"y\"), "
               "(\"L-Caf\xC3\xA9" "3\", 7, \"z\")");
  tmysqljartable& t = opentable("stock");
  for (const std::string key :
       {"D\xC3\x89P", "DEP", "d\xC3\xA8p", "d\xC3\xA9p ", "DAP", "L-Caf\xC3\xA9" "2", "L-CAF\xC3\x89" "3",
        "L-CAFE1", "l-caf\xC3\xAB" "2", "L-Caf\xC3\xA9" "4", "L-Caf", "A1", "a1", "c3 ", "C4"}) {
    SCOPED_TRACE(key);
    const auto r = conn.Query("SELECT code FROM stock WHERE code = " + platform::sql::str(conn, key));
    const bool server = r.RowCount() == 1;
    EXPECT_EQ(t.findkey(key), server);
    if (server) {
      EXPECT_EQ(current(t), r.Text(0, 0));
    }
    EXPECT_EQ(t.findkey(0, key), server);
    t.setkeys(key);
    EXPECT_EQ(t.findkey(), server);
  }
  ASSERT_TRUE(t.findkey("DEP"));
  EXPECT_TRUE(t.matchsearch("D\xC3\x89"));
  EXPECT_TRUE(t.matchsearch("D\xC3\x88"));  // LIKE 'DÈ%' finds dép on the server too
  EXPECT_FALSE(t.matchsearch("DA"));
  EXPECT_EQ(one("SELECT COUNT(*) FROM stock WHERE code LIKE \"D\xC3\x88%\""), "1");
}

// A key holding a character latin1 cannot carry finds no row, as the server's WHERE finds
// none: not even a row whose latin1 bytes spell the key's UTF-8 ("Łodz" is C5 81 6F 64 7A).
TEST_F(KeysTest, AKeyLatin1CannotCarryFindsNoRow) {
  conn.Execute("INSERT INTO stock VALUES (_latin1 X'C5816F647A', 8, _latin1 X'C5816F647A')");
  tmysqljartable& t = opentable("stock");
  const std::string lodz = "\xC5\x81odz";
  EXPECT_FALSE(t.findkey(lodz));
  EXPECT_FALSE(t.findkey(0, lodz));
  t.setkeys(lodz);
  EXPECT_FALSE(t.findkey());
  // The stored row is found by its own text, and its key then is not the foreign one.
  ASSERT_TRUE(t.findkey("\xC3\x85\xC2\x81odz"));
  EXPECT_FALSE(t.matchsearch("\xC5\x81"));
  EXPECT_TRUE(t.matchsearch("\xC3\x85"));
}

TEST_F(KeysTest, SearchEdges) {
  tmysqljartable& t = opentable("stock");
  t.refreshonfind = false;  // a refresh would go back to the first row
  t.gotolast();
  // Nine keys: no move, true, the error cleared.
  globaljarerror->seterror(8, "old");
  t.keylist.Clear();
  for (int i = 0; i < 9; ++i) t.keylist.Add("a1");
  EXPECT_TRUE(t.searchkey());
  EXPECT_TRUE(jarok());
  EXPECT_EQ(current(t), "c3");
  // An empty first key goes to the first row.
  t.setkeys("", "x");
  EXPECT_TRUE(t.searchkey());
  EXPECT_EQ(current(t), "a1");
  // On an empty table: false.
  conn.Execute("DELETE FROM stock");
  t.refreshonfind = true;
  t.setkeys("");
  EXPECT_FALSE(t.searchkey());
  EXPECT_FALSE(t.findkey("a1"));
  // A key a numeric index cannot take is a read error.
  conn.Execute("INSERT INTO stock VALUES (\"a1\", 1, \"x\")");
  ASSERT_TRUE(t.setkey(1));
  t.setkeys("not a number");
  EXPECT_FALSE(t.searchkey());
  EXPECT_EQ(globaljarerror->errorcode, 8);
  EXPECT_EQ(globaljarerror->errormess.rfind("Read record error ", 0), 0u);
  EXPECT_EQ(globaljarerror->lasterrormess, "Read record error");
}

TEST_F(KeysTest, SearchRefreshesFromTheServerUnlessToldNotTo) {
  tmysqljartable& t = opentable("stock");
  conn.Execute("INSERT INTO stock VALUES (\"d4\", 4, \"dowel\")");
  t.refreshonfind = false;
  EXPECT_FALSE(t.findkey("D4"));
  t.refreshonfind = true;
  EXPECT_TRUE(t.findkey("D4"));
  EXPECT_EQ(t.numberofrecords(), 4);
}

TEST_F(KeysTest, SearchAfterExecSqlRereadsTheRowsWithoutRepeatingTheStatement) {
  tmysqljartable& t = opentable("stock");
  const std::string remove = "delete from stock where code = \"c3\"";
  ASSERT_TRUE(t.ExecSQL(remove, false));
  conn.Execute("INSERT INTO stock VALUES (\"c3\", 30, \"again\")");
  EXPECT_TRUE(t.findkey("C3"));
  EXPECT_EQ(count("stock", "code = \"c3\""), 1);
  EXPECT_EQ(t.lastsql(), remove);
  EXPECT_TRUE(t.refresh());
  EXPECT_EQ(count("stock", "code = \"c3\""), 1);
  EXPECT_EQ(t.numberofrecords(), 3);
}

TEST_F(KeysTest, LocateMatchAndOtherIndexes) {
  tmysqljartable& t = opentable("stock");
  EXPECT_TRUE(t.locatekey(0, "b2"));
  EXPECT_FALSE(t.uselocate);
  EXPECT_EQ(current(t), "B2");
  EXPECT_FALSE(t.locatekey(0, "c"));  // a partial key positions the row but is no match
  EXPECT_EQ(current(t), "c3");

  EXPECT_TRUE(t.startsearch("a"));
  EXPECT_EQ(t.matchsearchstr, "a");
  EXPECT_TRUE(t.matchsearch("A1"));
  EXPECT_FALSE(t.matchsearch("A2"));

  // The name index: indexed on column 2 the nearest row is the first name at or after the key.
  ASSERT_TRUE(t.setkey(2));
  EXPECT_EQ(t.indexnum, 2);
  EXPECT_EQ(t.cds->IndexFieldNames(), "name");
  t.setkeys("ABC");
  EXPECT_TRUE(t.searchkey());
  EXPECT_EQ(current(t), "a1");
  EXPECT_TRUE(t.readkeyvalues(2));
  EXPECT_EQ(t.indexvalues[0], "abcdef");
  t.indexnum = 0;
  EXPECT_TRUE(t.matchsearch("ABC"));
  EXPECT_FALSE(t.matchsearch("ABX"));
}

TEST_F(KeysTest, CompoundIndexValuesAndTablesWithoutIndex) {
  conn.Execute("CREATE TABLE branch (AccountNo VARCHAR(10), Branch VARCHAR(4), City VARCHAR(20), PRIMARY KEY (AccountNo, Branch))");
  conn.Execute("INSERT INTO branch VALUES (\"ACC1\", \"01\", \"Leeds\"), (\"ACC1\", \"02\", \"York\"), (\"ACC2\", \"01\", \"Hull\")");
  tmysqljartable& t = opentable("branch");
  EXPECT_EQ(t.indexnames.Lines(), std::vector<std::string>{"AccountNo;Branch"});
  t.setkeys("acc1", "01");
  EXPECT_TRUE(t.findkey());
  EXPECT_EQ(t.indexvaluelist.Lines(), (std::vector<std::string>{"ACC1", "01"}));
  EXPECT_EQ(t.indexvalues.Lines(), std::vector<std::string>{"ACC1;01"});
  t.setkeys("ACC1", "02");
  EXPECT_FALSE(t.findkey());  // the search runs on the first key column only
  EXPECT_FALSE(t.findkeys());
  t.setkeys("ACC1", "01");
  EXPECT_TRUE(t.findkeys());
  t.setkeys("ACC2");
  EXPECT_TRUE(t.findkey());
  EXPECT_EQ(current(t), "ACC2");

  conn.Execute("CREATE TABLE plain (a INT)");
  tmysqljartable& p = opentable("plain");
  globaljarerror->clearerror();
  EXPECT_FALSE(p.readkeyvalues(0));
  EXPECT_EQ(globaljarerror->errorcode, 13);
  EXPECT_EQ(globaljarerror->errormess, "No Index");
}

TEST_F(KeysTest, EditWritesOnlyTheColumnsThatChanged) {
  tmysqljartable& t = opentable("stock");
  ASSERT_TRUE(t.findkey("B2"));
  t.readrecord();
  conn.Execute("UPDATE stock SET name = \"other user\" WHERE code = \"B2\"");
  ASSERT_TRUE(t.setupdatemode(true));
  EXPECT_EQ(t.updatemode, '1');
  t.putfieldasint(1, 20);
  ASSERT_TRUE(t.writerecord());
  EXPECT_EQ(t.updatemode, '0');
  EXPECT_EQ(one("SELECT CONCAT(qty, \"/\", name) FROM stock WHERE code = \"B2\""), "20/other user");
  EXPECT_FALSE(t.UpdatesPending());
  // Without an update mode nothing is written.
  t.putfieldasint(1, 99);
  EXPECT_FALSE(t.writerecord());
  EXPECT_EQ(one("SELECT qty FROM stock WHERE code = \"B2\""), "20");
}

TEST_F(KeysTest, InsertCarriesTheValuesLeftInTheBuffer) {
  tmysqljartable& t = opentable("stock");
  ASSERT_TRUE(t.findkey("c3"));
  t.readrecord();
  ASSERT_TRUE(t.setupdatemode(false));
  EXPECT_EQ(t.updatemode, '2');
  t.putfield(0, "e5");
  ASSERT_TRUE(t.writerecord());
  EXPECT_EQ(one("SELECT CONCAT(qty, \"/\", name) FROM stock WHERE code = \"e5\""), "3/cap");
}

TEST_F(KeysTest, FlushCountBatchesWrites) {
  tmysqljartable& t = opentable("stock");
  t.flushcount = 5;
  ASSERT_TRUE(add(t, "p1", "1"));
  ASSERT_TRUE(add(t, "p2", "2"));
  EXPECT_TRUE(t.UpdatesPending());
  EXPECT_EQ(count("stock", "code LIKE \"p%\""), 0);
  EXPECT_TRUE(t.forceflush());
  EXPECT_EQ(t.flushcount, 5);
  EXPECT_FALSE(t.UpdatesPending());
  EXPECT_EQ(count("stock", "code LIKE \"p%\""), 2);
  EXPECT_TRUE(t.forceflush());  // nothing pending
}

TEST_F(KeysTest, FailedWritesAndWhatTheyCancel) {
  struct Case {
    std::string name;
    std::string code, qty;
    bool discarderrors;
    std::string message;  // start of the write error
    bool pendingkept;
  };
  const std::vector<Case> cases = {
      {"loaded duplicate", "a1", "5", false, "Write record error Key violation.", true},
      {"bad number", "q9", "many", false, "Write record error qty: 'many' is not a valid integer value", true},
      {"bad number, discarding", "q9", "many", true, "Write record error qty: 'many'", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tmysqljartable t;
    ASSERT_TRUE(t.open(dbname, "stock", 0));
    t.flushcount = 5;
    t.discarderrors = c.discarderrors;
    ASSERT_TRUE(add(t, "p1", "1"));  // waiting to be applied
    globaljarerror->clearerror();
    EXPECT_FALSE(add(t, c.code, c.qty));
    EXPECT_EQ(t.updatemode, '0');
    EXPECT_EQ(globaljarerror->errorcode, 10);
    EXPECT_EQ(globaljarerror->errormess.rfind(c.message, 0), 0u) << globaljarerror->errormess;
    EXPECT_EQ(t.UpdatesPending(), c.pendingkept);
    EXPECT_TRUE(t.forceflush());
    EXPECT_EQ(count("stock", "code = \"p1\""), c.pendingkept ? 1 : 0);
    conn.Execute("DELETE FROM stock WHERE code = \"p1\"");
  }
}

TEST_F(KeysTest, RefusedAppliesKeepTheServersNumberAndMessage) {
  // A body with a statement of its own: the library sends none, the test's own call does.
  testsupport::runcompound(conn, "CREATE TRIGGER stock_closed BEFORE INSERT ON stock FOR EACH ROW "
                                 "IF NEW.qty < 0 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stock closed'; END IF");
  const struct {
    const char* name;
    const char* code;
    const char* qty;
    int number;
    const char* message;
  } cases[] = {
      {"duplicate key of a row not loaded", "A1", "7", 1062, "Apply updates error 1: 1062 Duplicate entry 'A1'"},
      {"refused by a trigger", "z9", "-1", 1644, "Apply updates error 1: 1644 stock closed"},
  };
  for (const auto& c : cases) {
    for (bool discard : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (discard ? " discarded" : " kept"));
      tmysqljartable t;
      ASSERT_TRUE(t.open(dbname, "stock", 0));
      t.discarderrors = discard;
      ASSERT_TRUE(t.runsql("select * from stock where code = \"c3\""));  // a1 is not loaded
      globaljarerror->clearerror();
      EXPECT_FALSE(add(t, c.code, c.qty));
      EXPECT_EQ(globaljarerror->errorcode, 11);
      EXPECT_EQ(globaljarerror->errormess.rfind(c.message, 0), 0u) << globaljarerror->errormess;
      EXPECT_EQ(t.applyerrno, c.number);
      // Refused for good: the change is cancelled, discarding or not.
      EXPECT_FALSE(t.UpdatesPending());
      EXPECT_EQ(count("stock"), 3);
      EXPECT_TRUE(t.cancelupdates());
      EXPECT_FALSE(t.UpdatesPending());
      // A write that succeeds leaves no number behind.
      EXPECT_TRUE(add(t, "ok" + std::string(discard ? "1" : "2"), "1"));
      EXPECT_EQ(t.applyerrno, 0);
      EXPECT_EQ(t.applyerrmess, "");
      conn.Execute("DELETE FROM stock WHERE code LIKE 'ok%'");
    }
  }
  conn.Execute("DROP TRIGGER stock_closed");
}

TEST_F(KeysTest, DeleteRefreshAndUpdateModeFailures) {
  tmysqljartable& t = opentable("stock");
  ASSERT_TRUE(t.findkey("B2"));
  EXPECT_TRUE(t.deleterecord());
  EXPECT_EQ(count("stock", "code = \"B2\""), 0);
  conn.Execute("INSERT INTO stock VALUES (\"f6\", 6, \"fin\")");
  EXPECT_TRUE(t.refresh());
  EXPECT_TRUE(t.repeatlastsql);
  EXPECT_EQ(t.numberofrecords(), 3);
  ASSERT_TRUE(t.runsql("select * from stock where 1 = 0"));
  globaljarerror->clearerror();
  EXPECT_FALSE(t.deleterecord());
  EXPECT_EQ(globaljarerror->errorcode, 12);
  EXPECT_EQ(globaljarerror->errormess.rfind("Delete record error ", 0), 0u);
  t.close();
  globaljarerror->clearerror();
  EXPECT_FALSE(t.setupdatemode(true));
  EXPECT_EQ(globaljarerror->errorcode, 10);
  EXPECT_EQ(globaljarerror->errormess, "Error in set update mode ");
  EXPECT_FALSE(t.flush());
}

TEST_F(KeysTest, EditOnAnEmptySelectionInserts) {
  tmysqljartable& t = opentable("stock");
  ASSERT_TRUE(t.runsql("select * from stock where code = \"n0\""));
  ASSERT_TRUE(t.setupdatemode(true));
  t.fieldvalues.Put(0, "n0");
  t.fieldvalues.Put(1, "0");
  ASSERT_TRUE(t.writerecord());
  EXPECT_EQ(count("stock", "code = \"n0\""), 1);
}

}  // namespace
