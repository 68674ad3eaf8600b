// Key tables, rows by a list of values, the record walk and the MySQL escape, on the real
// server. The statements the layer sends are seen through the connection's tracer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrstrings.h"
#include "db/mysqltemptable.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "tests/db/dbtest.h"

namespace {

// Each search starts one character after the last hit, so overlapping finds would count too. The
// patterns used here cannot overlap.
int countof(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// Gives each test a stock of 300 rows and a record of every statement the database object sends.
// Tests empty the record just before the call they examine, and then pick out statements by a part
// of their text.
class TempTableTest : public dbtest::DbTest {
 protected:
  void SetUp() override {
    // The base comes first, since conn, db and the clock used here are set up by it.
    dbtest::DbTest::SetUp();
    conn.Execute("CREATE TABLE stock (code VARCHAR(40) NOT NULL, qty INT, PRIMARY KEY (code))");
    std::string rows;
    // The rows run from C000 with quantity 0 to C299 with quantity 299, so a code tells its
    // quantity. The zeros make the order of the texts the same as that of the numbers.
    for (int i = 0; i < 300; ++i)
      rows += std::string(i ? "," : "") + "(\"C" + zerofill(inttotext(i), 3) + "\"," +
              inttotext(i) + ")";
    conn.Execute("INSERT INTO stock VALUES " + rows);
    // Set after the filling, so the tests start with an empty record.
    db->connection->SetTracer([this](const std::string& s) { sent.push_back(s); });
  }
  void TearDown() override {
    // A test may have destroyed db already. Otherwise the tracer, which refers to this object, has
    // to go before the fixture ends.
    if (db) db->connection->SetTracer(nullptr);
    dbtest::DbTest::TearDown();
  }

  // The first column of every row the table holds, in its order.
  static std::vector<std::string> codes(tmysqljartable& t) {
    std::vector<std::string> out;
    // The walk reads each record itself, so the callback can call getfield at once.
    foreachrecord(t, [&] { out.push_back(t.getfield(0)); });
    return out;
  }
  std::vector<std::string> sentwith(const std::string& part) const {
    std::vector<std::string> out;
    for (const std::string& s : sent)
      if (s.find(part) != std::string::npos) out.push_back(s);
    return out;
  }
  std::string column(const std::string& table, const std::string& col, const std::string& what) {
    return one("SELECT " + what + " FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = \"" +
               dbname + "\" AND TABLE_NAME = \"" + table + "\" AND COLUMN_NAME = \"" + col + "\"");
  }
  // Scratch scripts of this process still in the private temporary folder (their names hold
  // the process number; other test programs share the folder).
  static int scriptsleft() {
    // The dashes on both sides keep process 12 from counting the files of process 123.
    const std::string mine = "-" + std::to_string(::getpid()) + "-";
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(platform::privatetempfolder()))
      if (e.path().extension() == ".sql" && e.path().filename().string().find(mine) != std::string::npos) ++n;
    return n;
  }

  std::vector<std::string> sent;
};

TEST(TempTableName, LettersAndDigitsOfTheUserAfterTheStamp) {
  const TDateTime when = platform::encodedatetime(2025, 3, 4, 9, 8, 7, 123);
  struct Case {
    std::string user, name;
  };
  // The stamp is 250304, 090807 and the milliseconds in four digits, 0123. Other characters each
  // become an underscore. Prefix and stamp take 5 + 16 = 21 characters, so 43 of the 60 letters
  // remain: the name ends at 64, the server's limit for a table name.
  for (const Case& c : {Case{"j.doe", "__TMP2503040908070123j_doe"},
                        Case{"ann", "__TMP2503040908070123ann"},
                        Case{"", "__TMP2503040908070123"},
                        Case{"Zoë O'Neil", "__TMP2503040908070123Zo__O_Neil"},
                        Case{"a`b; DROP", "__TMP2503040908070123a_b__DROP"},
                        Case{std::string(60, 'u'), "__TMP2503040908070123" + std::string(43, 'u')}}) {
    SCOPED_TRACE(c.user);
    EXPECT_EQ(temptablename(c.user, when), c.name);
  }
}

TEST_F(TempTableTest, CreatesTheKeyTableOfTheChosenLayoutNamedByTheClock) {
  layer->setclock(platform::encodedatetime(2025, 3, 4, 9, 8, 7, 123));
  struct Case {
    bool lookup, lookint;
    std::string collation, columns, keytype, keycollation;
  };
  // Two flags choose the layout: a number key, a text key, or Id with Setting. In the last case
  // the collation is no plain name, so it is left out and the database's default applies.
  for (const Case& c :
       {Case{true, true, "", "LookId", "int(10)", ""},
        Case{true, false, "", "LookId", "varchar(100)", ""},
        Case{true, false, "latin1_bin", "LookId", "varchar(100)", "latin1_bin"},
        Case{false, false, "latin1_bin", "Id,Setting", "varchar(50)", "latin1_bin"},
        Case{true, false, "latin1_bin; DROP TABLE stock", "LookId", "varchar(100)", ""}}) {
    SCOPED_TRACE(c.columns + " " + c.collation);
    db->collationtouse = c.collation;
    tmysqltemptable keys(*db, "j.doe", c.lookup, c.lookint, "");
    ASSERT_TRUE(keys.created()) << globaljarerror->errormess;
    // The clock stands still, yet the name is the same in each pass, because the table is dropped
    // at the end of the pass; otherwise a number would be added.
    EXPECT_EQ(keys.tablename, "__TMP2503040908070123j_doe");
    const auto r = conn.Query("SHOW COLUMNS FROM " + keys.tablename);
    std::string names;
    for (int i = 0; i < r.RowCount(); ++i) names += (i ? "," : "") + r.Text(i, 0);
    EXPECT_EQ(names, c.columns);
    const std::string key = c.lookup || c.lookint ? "LookId" : "Id";
    // The default is read from the server instead of being written down here, as it depends on how
    // the database was made.
    const std::string defaultcollation =
        one("SELECT DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = \"" +
            dbname + "\"");
    EXPECT_EQ(column(keys.tablename, key, "COLUMN_TYPE"), c.keytype);
    EXPECT_EQ(column(keys.tablename, key, "IS_NULLABLE"), "NO");
    // A number column has no collation to compare.
    if (!c.lookint) {
      EXPECT_EQ(column(keys.tablename, key, "COLLATION_NAME"),
                c.keycollation.empty() ? defaultcollation : c.keycollation);
    }
    EXPECT_EQ(one("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = \"" + dbname +
                  "\" AND TABLE_NAME = \"" + keys.tablename + "\""),
              "InnoDB");
    // Being on the list is what makes the database object drop the table later.
    EXPECT_GE(db->temptablelist.IndexOf(keys.tablename), 0);
    EXPECT_EQ(count("stock"), 300);
    conn.Execute("DROP TABLE " + keys.tablename);
    // The table is already gone, so its name is taken off the list as well.
    db->temptablelist.Clear();
  }
  // The scripts used to create the tables must be removed in every case above.
  EXPECT_EQ(scriptsleft(), 0);
}

TEST_F(TempTableTest, KeyTablesOfOneMomentGetNamesOfTheirOwn) {
  layer->setclock(platform::encodedatetime(2025, 3, 4, 9, 8, 7, 123));
  // All three objects get the same user and the same moment. The first takes the plain name, and
  // the later ones add _2 and _3 instead of sharing a table.
  tmysqltemptable first(*db, "j.doe", true, false);
  tmysqltemptable second(*db, "j.doe", true, false);
  tmysqltemptable third(*db, "j.doe", true, false);
  EXPECT_EQ(first.tablename, "__TMP2503040908070123j_doe");
  EXPECT_EQ(second.tablename, "__TMP2503040908070123j_doe_2");
  EXPECT_EQ(third.tablename, "__TMP2503040908070123j_doe_3");
  EXPECT_TRUE(first.created() && second.created() && third.created());
}

TEST_F(TempTableTest, ANameAlreadyTakenIsNeverTakenOver) {
  {
    // A name given by the caller is used as it stands. stock exists, so creation fails, with no
    // number added.
    tmysqltemptable keys(*db, "ann", true, false, "stock");
    EXPECT_FALSE(keys.created());
    EXPECT_EQ(globaljarerror->errorcode, jarerrSql);
    // Had the name been listed, destroying the database object would drop the real stock table;
    // the count below shows that it does not.
    EXPECT_LT(db->temptablelist.IndexOf("stock"), 0);
  }
  db.reset();  // drops the temporary tables it made
  EXPECT_EQ(count("stock"), 300);
}

TEST_F(TempTableTest, ValuesGoInBatchesOfAHundredInsideOneLock) {
  tmysqljartable& t = opentable("stock");
  StringList list;
  for (int i = 0; i < 250; ++i) list.Add("C" + zerofill(inttotext(i), 3));
  sent.clear();
  // 250 values make statements of 100, 100 and 50, all between one LOCK and one UNLOCK.
  ASSERT_TRUE(t.loadfromlist("code", list, "ann")) << globaljarerror->errormess;

  std::vector<std::string> order;
  // Statements are trimmed before the comparison, as they may start with blanks. Six characters of
  // each head are enough to tell the three apart.
  for (const std::string& s : sent)
    for (const std::string head : {"LOCK TABLES `__TMP", "INSERT INTO `__TMP", "UNLOCK TABLES;"})
      if (platform::trimmed(s).rfind(head, 0) == 0) order.push_back(head.substr(0, 6));
  EXPECT_EQ(order, (std::vector<std::string>{"LOCK T", "INSERT", "INSERT", "INSERT", "UNLOCK"}));
  const auto inserts = sentwith("INSERT INTO");
  ASSERT_EQ(inserts.size(), 3u);
  // Each value starts with ('C, so counting that text counts the values in the statement.
  EXPECT_EQ(countof(inserts[0], "('C"), 100);
  EXPECT_EQ(countof(inserts[1], "('C"), 100);
  EXPECT_EQ(countof(inserts[2], "('C"), 50);
  EXPECT_NE(inserts[0].find("INSERT INTO `__TMP"), std::string::npos);
  EXPECT_NE(inserts[0].find("`  VALUES ('C000'), ('C001'),"), std::string::npos);
  EXPECT_NE(inserts[2].find("('C249');"), std::string::npos);

  const auto joins = sentwith(" JOIN ");
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0].rfind("select `stock`.* from `stock` JOIN `__TMP", 0), 0u);
  EXPECT_NE(joins[0].find(" ON `stock`.`code` = `__TMP"), std::string::npos);
  EXPECT_NE(joins[0].find(".LookID"), std::string::npos);

  const auto got = codes(t);
  ASSERT_EQ(got.size(), 250u);
  EXPECT_EQ(got.front(), "C000");
  EXPECT_EQ(got.back(), "C249");
  // The rows are sorted by the column the list was matched on.
  EXPECT_EQ(t.cds->IndexFieldNames(), "code");
  EXPECT_EQ(scriptsleft(), 0);
}

TEST_F(TempTableTest, HostileValuesAndDuplicatesGiveExactlyTheListedRows) {
  // Each value holds something that could end or change a quoted text: quotes, a backslash, a
  // whole statement, a line break or a semicolon.
  const std::vector<std::string> hostile = {"a\"b", "c\\d", "x\"); DROP TABLE stock; --",
                                            "line\r\nbreak", "it's", "semi;colon"};
  for (const std::string& h : hostile) {
    conn.Execute("INSERT INTO stock VALUES (" + platform::sql::str(conn, h) + ", 1)");
  }
  tmysqljartable& t = opentable("stock");
  // A fixed clock makes the key table's name known in advance, so its rows can be counted below.
  layer->setclock(platform::encodedatetime(2025, 3, 4, 9, 8, 7, 123));
  // 150 values with repeats inside the first statement of a hundred: none of them is lost.
  StringList list;
  // 6 + 3 + 140 + 1 = 150 values. Under the column's collation c001, "C001 " and A"B equal values
  // already listed, so 140 + 6 = 146 distinct keys remain.
  for (const std::string& h : hostile) list.Add(h);
  list.Add("C001");
  list.Add("c001");
  list.Add("C001 ");
  for (int i = 0; i < 140; ++i) list.Add("C" + zerofill(inttotext(i), 3));
  list.Add("A\"B");
  sent.clear();
  ASSERT_TRUE(t.loadfromlist("code", list, "ann")) << globaljarerror->errormess;

  const auto got = codes(t);
  EXPECT_EQ(got.size(), 140u + hostile.size());
  for (const std::string& h : hostile)
    EXPECT_NE(std::find(got.begin(), got.end(), h), got.end()) << h;
  // 300 rows plus the 6 added ones: the DROP TABLE inside a value was stored as text and never
  // ran.
  EXPECT_EQ(count("stock"), 306);

  // Every value was written as a text of every mode, and the key table holds each once.
  const auto inserts = sentwith("INSERT INTO");
  // 150 values still go in two statements, so repeats are not sorted out beforehand in a way that
  // changes the batches.
  ASSERT_EQ(inserts.size(), 2u);
  // 61 22 62 is a"b. Written as hex, the value has no quote or backslash for the server to
  // interpret.
  EXPECT_NE(inserts[0].find("(_latin1 X'612262')"), std::string::npos);
  EXPECT_NE(inserts[0].find("(_latin1 X'635C64')"), std::string::npos);
  EXPECT_NE(inserts[0].find("(_latin1 X'6C696E650D0A627265616B')"), std::string::npos);
  const std::string keytable = "__TMP2503040908070123ann";
  EXPECT_EQ(count(keytable), 146);
  EXPECT_EQ(count(keytable, "LookId = \"c\\\\d\""), 1);
}

TEST_F(TempTableTest, AnEmptyListSelectsNothingWithoutAKeyTable) {
  tmysqljartable& t = opentable("stock");
  struct Case {
    std::string filter;
    bool partlist;
  };
  for (const Case& c : {Case{"", false}, Case{"qty > 5", false}, Case{"", true}}) {
    SCOPED_TRACE(c.filter);
    // Loads all 300 rows first, so the 0 below must come from the call under test and not from an
    // empty start.
    ASSERT_TRUE(t.runsql("select * from stock"));
    sent.clear();
    const StringList empty;
    const bool result = c.partlist ? t.loadfrompartlist("code", empty, "ann")
                                   : t.loadfromlistwithfilter("code", empty, "ann", c.filter);
    // The selection itself works, but false tells the caller that no rows were found.
    EXPECT_FALSE(result);
    EXPECT_EQ(t.numberofrecords(), 0);
    // A condition that is never true empties the table while its columns stay known. The caller's
    // filter is not added to it.
    EXPECT_EQ(sentwith("select * from `stock` where 1>1").size(), 1u);
    EXPECT_TRUE(sentwith("qty > 5").empty());
    EXPECT_TRUE(sentwith("CREATE TABLE").empty());
    EXPECT_TRUE(sentwith("LOCK TABLES").empty());
  }
}

TEST_F(TempTableTest, FilterAndPrefixVariants) {
  tmysqljartable& t = opentable("stock");
  StringList list;
  for (int i = 0; i < 20; ++i) list.Add("C" + zerofill(inttotext(i), 3));
  // The list gives quantities 0 to 19 and the filter keeps 15 to 19: both conditions must hold.
  ASSERT_TRUE(t.loadfromlistwithfilter("code", list, "ann", "qty >= 15"));
  EXPECT_EQ(codes(t), (std::vector<std::string>{"C015", "C016", "C017", "C018", "C019"}));
  EXPECT_EQ(sentwith(".LookID where qty >= 15").size(), 1u);

  // Each value is compared with as many leading characters of the code as it has itself. C00 takes
  // C000 to C009 and C29 takes C290 to C299, 20 rows in all.
  ASSERT_TRUE(t.loadfrompartlist("code", StringList{"C00", "C29"}, "ann"));
  const auto got = codes(t);
  ASSERT_EQ(got.size(), 20u);
  EXPECT_EQ(got.front(), "C000");
  EXPECT_EQ(got.back(), "C299");
  const auto part = sentwith("substr(");
  ASSERT_EQ(part.size(), 1u);
  EXPECT_NE(part[0].find(" Where  `__TMP"), std::string::npos);
  EXPECT_NE(part[0].find(".LookID = substr(`stock`.`code`,1,length(`__TMP"), std::string::npos);
}

TEST_F(TempTableTest, AListMatchingNothingLeavesTheTableEmpty) {
  tmysqljartable& t = opentable("stock");
  ASSERT_TRUE(t.loadfromlist("code", StringList{"C001", "C002"}, "ann"));
  EXPECT_EQ(t.numberofrecords(), 2);
  // The two rows loaded before must go: after a false result the table shows nothing, not the
  // previous answer.
  EXPECT_FALSE(t.loadfromlist("code", StringList{"nothing", "none"}, "ann"));
  EXPECT_EQ(t.numberofrecords(), 0);
  // A value the key column cannot hold (the server would cut it) refuses the list: no partial
  // or false answer either.
  ASSERT_TRUE(t.loadfromlist("code", StringList{"C001"}, "ann"));
  globaljarerror->clearerror();
  // The key column holds 100 characters, so the value of 101 is refused, and C003, which would
  // match, is refused with it.
  EXPECT_FALSE(t.loadfromlist("code", StringList{"C003", std::string(101, 'x')}, "ann"));
  EXPECT_EQ(globaljarerror->errorcode, jarerrSql);
  EXPECT_EQ(t.numberofrecords(), 0);
  tmysqltemptable numbers(*db, "ann", true, true);
  // "7" and " 007" are the same number, so three values give two keys.
  EXPECT_TRUE(numbers.loadvalues(StringList{"7", " 007", "-3"}));
  EXPECT_EQ(count(numbers.tablename), 2);
  // One value that is no number refuses the whole list, 8 included. 99999999999 is past the
  // largest INT, 2147483647, and is refused too. The count stays at 2.
  EXPECT_FALSE(numbers.loadvalues(StringList{"8", "eight"}));
  EXPECT_FALSE(numbers.loadvalues(StringList{"99999999999"}));
  EXPECT_EQ(count(numbers.tablename), 2);
}

TEST_F(TempTableTest, JoinStatementsForACallersKeyTable) {
  tmysqljartable& t = opentable("stock");
  tmysqltemptable keys(*db, "ann", true, false);
  // Under LIKE, C01% matches C010 to C019 and C2_0 matches C200, C210 and so on to C290: ten rows
  // each, 20 together.
  ASSERT_TRUE(keys.loadvalues(StringList{"C01%", "C2_0"}));
  EXPECT_EQ(keys.makesql(t, 0), "select `stock`.* from  `stock` JOIN `" + keys.tablename +
                                    "` ON `stock`.`code` = `" + keys.tablename + "`.LookID");
  const std::string like = keys.makelikesql(t, 0);
  EXPECT_EQ(like, "select * from  `stock` JOIN `" + keys.tablename + "` ON `stock`.`code` LIKE `" +
                      keys.tablename + "`.LookID");
  // stock has columns 0 and 1 only. A number outside them gives an empty text, so a caller should
  // check before running it.
  EXPECT_EQ(keys.makelikesql(t, 2), "");
  EXPECT_EQ(keys.makelikesql(t, -1), "");
  ASSERT_TRUE(t.runsql(like));
  EXPECT_EQ(t.numberofrecords(), 20);
}

TEST_F(TempTableTest, IdAndSettingPairsThroughTheWorkTable) {
  tmysqltemptable pairs(*db, "ann", false, false);
  ASSERT_TRUE(pairs.created());
  // An unknown id gives the caller's default back.
  EXPECT_EQ(pairs.findid("abc", "none"), "none");
  EXPECT_TRUE(pairs.setid("ABC", "1"));
  EXPECT_TRUE(pairs.setid("XYZ", "9"));
  // Ids are found without regard to case: "abc" finds the pair stored as "ABC".
  EXPECT_EQ(pairs.findid("abc", "none"), "1");
  // Setting an id again changes its row instead of adding a second, so two ids leave two rows.
  EXPECT_TRUE(pairs.setid("ABC", "2"));
  EXPECT_EQ(pairs.findid("Abc", "none"), "2");
  EXPECT_EQ(count(pairs.tablename), 2);
  EXPECT_EQ(count(pairs.tablename, "Id = \"ABC\" AND Setting = \"2\""), 1);
  // The work table stands on its first row, ABC, and currentlookid reads the key from there.
  pairs.worktable->gotofirst();
  EXPECT_EQ(pairs.currentlookid(), "ABC");
}

TEST_F(TempTableTest, KeyTablesGoWithTheDatabaseChecks) {
  std::string name;
  {
    tmysqltemptable keys(*db, "ann", true, false);
    // The object ends here but its table stays. The name is kept so the table can still be looked
    // for.
    name = keys.tablename;
  }
  EXPECT_TRUE(db->tableexistsindatabase(name));  // younger than five minutes
  // Six minutes pass both the age limit and the pause between checks, so creating the next key
  // table drops this one.
  layer->advance(6 * 60);
  { tmysqltemptable other(*db, "bob", true, true); }
  EXPECT_FALSE(db->tableexistsindatabase(name));
  { tmysqltemptable last(*db, "cy", true, false); }
  // The dropped table has left the list; those of bob and cy remain until the database object
  // goes.
  EXPECT_EQ(db->temptablelist.Count(), 2);
  db.reset();
  // In LIKE an underscore stands for any character, so both are escaped to match the prefix
  // literally.
  EXPECT_EQ(one("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = \"" + dbname +
                "\" AND TABLE_NAME LIKE \"\\_\\_TMP%\""),
            "0");
}

TEST_F(TempTableTest, DailyClearDropsKeyTablesOfYesterdayAndBefore) {
  // Today is 250101 by the clock.
  for (const std::string n : {"__TMP241231120000", "__tmp241130x", "__TMP250101000000", "keep241230"})
    conn.Execute("CREATE TABLE " + n + " (a INT)");
  // The clock counts in days: 0.6 is 14.4 hours, just past the twelve that must lie between two
  // clears.
  db->lasttmpchecktime = layer->clock - 0.6;
  tmysqltemptable::cleartemptables(*db);
  EXPECT_FALSE(db->tableexistsindatabase("__TMP241231120000"));
  // The prefix is matched in small letters here too, and six digits of date are enough.
  EXPECT_FALSE(db->tableexistsindatabase("__tmp241130x"));
  // The day of the stamp decides, not the hour: a table from midnight today stays. keep241230 has
  // an old date but not the prefix.
  EXPECT_TRUE(db->tableexistsindatabase("__TMP250101000000"));
  EXPECT_TRUE(db->tableexistsindatabase("keep241230"));
  EXPECT_DOUBLE_EQ(db->lasttmpchecktime, layer->clock);
  // Within twelve hours of the last clear nothing is dropped.
  conn.Execute("CREATE TABLE __TMP241201000000 (a INT)");
  // Eleven hours are short of twelve, so even a table from 1 December is left alone.
  layer->advance(11 * 3600);
  tmysqltemptable::cleartemptables(*db);
  EXPECT_TRUE(db->tableexistsindatabase("__TMP241201000000"));
}

TEST_F(TempTableTest, ForEachRecordVisitsEveryRowAndEndsOnTheFirst) {
  tmysqljartable& t = opentable("stock");
  ASSERT_TRUE(t.runsql("select * from stock where qty < 3"));
  // Starting from the last row shows that the walk goes to the first by itself.
  t.gotolast();
  std::vector<std::string> seen;
  foreachrecord(t, [&] { seen.push_back(t.fieldvalues[0] + "/" + t.fieldvalues[1]); });
  EXPECT_EQ(seen, (std::vector<std::string>{"C000/0", "C001/1", "C002/2"}));
  // The walk ends by wrapping, so the caller finds the table on its first row and not where it
  // stood before.
  t.readrecord();
  EXPECT_EQ(t.getfield(0), "C000");

  int calls = 0;
  ASSERT_TRUE(t.runsql("select * from stock where qty < 0"));
  foreachrecord(t, [&] { ++calls; });
  t.close();
  foreachrecord(t, [&] { ++calls; });
  // An empty result, a closed table and one that was never opened all give no calls and no
  // exception.
  tmysqljartable never;
  foreachrecord(never, [&] { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST(MysqlEscape, EscapesLineBreaksCtrlZQuotesAndBackslashes) {
  struct Case {
    std::string in, out;
  };
  // Line breaks, quotes, backslashes and Ctrl-Z (1A, written as \Z) each get a backslash. A tab
  // and ordinary text pass unchanged, and an empty text stays empty.
  for (const Case& c : {Case{"\r\n", "\\r\\n"}, Case{"plain text 1", "plain text 1"},
                        Case{"a\"b'c", "a\\\"b\\'c"}, Case{"c:\\dir", "c:\\\\dir"},
                        Case{std::string("z\x1a"), "z\\Z"}, Case{"tab\there", "tab\there"},
                        Case{"", ""}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(mysqlescape(c.in), c.out);
  }
}

}  // namespace
