// The table object on the real server: the default selection, opening and its failures, index
// lists, navigation, the record buffer and its typed access, error events and change logs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>

#include "base/qzrdates.h"
#include "base/qzrsystem.h"
#include "db/mysqljartable.h"
#include "platform/sqlhelpers.h"
#include "platform/userprompt.h"
#include "tests/db/dbtest.h"

namespace sql = platform::sql;

namespace {

// Supplies three customers for tests of order and navigation, and a look at file permissions for
// the log tests. Tests that do not call addcustomers start with what the base fixture provides.
class MysqlTableTest : public dbtest::DbTest {
 protected:
  // The rows are inserted out of key order, so a test that sees A1 first knows a sort took place.
  // MatchCode gives another order (B2, A1, C3), and B2 carries a NULL status.
  void addcustomers() {
    conn.Execute("INSERT INTO customer (Account, StatusCode, Name, MatchCode) VALUES "
                 "(\"C3\", \"1\", \"Third\", \"zz\"), (\"A1\", \"0\", \"First\", \"mm\"), "
                 "(\"B2\", NULL, \"Second\", \"aa\")");
  }
  static int filemode(const std::string& path) {
    struct stat st{};
    // The mask leaves only the permission bits. A file that cannot be read gives -1, which equals
    // no mode, so the comparison fails clearly.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  }
};

TEST_F(MysqlTableTest, DefaultSelection) {
  addcustomers();
  struct Case {
    int limitcount;
    bool ordered;
    int indexno;
    std::string sql;
    std::string firstaccount;
  };
  // A limit of 0 means the default of 5000, a negative one means no LIMIT, and a positive one is
  // used as given. Column numbers count from 0 but ORDER BY counts from 1, so index 2 becomes
  // ORDER BY 3. Index 11 leaves the statement alone and sorts the loaded rows, where "aa" of B2
  // comes first.
  const std::vector<Case> cases = {
      {0, false, 0, "SELECT * FROM `customer` LIMIT 5000", "A1"},
      {-1, false, 0, "SELECT * FROM `customer`", "A1"},
      {2, false, 0, "SELECT * FROM `customer` LIMIT 2", "A1"},
      {0, true, 2, "SELECT * FROM `customer` ORDER BY 3 ASC LIMIT 5000", "A1"},  // by Name
      {0, false, 11, "SELECT * FROM `customer` LIMIT 5000", "B2"},               // by MatchCode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // The switch sits on the database, not the table, and open builds the statement from it, so it
    // is set first.
    db->wantordered1 = c.ordered;
    tmysqljartable t;
    t.limitcount = c.limitcount;
    ASSERT_TRUE(t.open(dbname, "customer", c.indexno));
    EXPECT_EQ(t.opensql, c.sql);
    EXPECT_EQ(t.lastsql(), c.sql);
    EXPECT_EQ(t.lastsqlrun, c.sql);
    // Three rows exist, so only the limit of 2 cuts the result.
    EXPECT_EQ(t.numberofrecords(), c.limitcount > 0 ? c.limitcount : 3);
    EXPECT_EQ(t.indexnum, c.indexno);
    ASSERT_TRUE(t.gotofirst());
    // gotofirst only moves; readrecord copies the row into the buffer that getfield reads.
    t.readrecord();
    EXPECT_EQ(t.getfield(0), c.firstaccount);
  }
}

TEST_F(MysqlTableTest, OpeningInAnUnknownDatabaseFails) {
  tmysqljartable t;
  EXPECT_FALSE(t.open("nosuchdb", "customer", 0));
  EXPECT_EQ(globaljarerror->errorcode, 7);
  EXPECT_EQ(globaljarerror->errormess, "Table is not active Database nosuchdb not opened");
  // A failed open leaves no entry behind, so the database never holds a pointer to a table that is
  // not open.
  EXPECT_TRUE(db->jartableslist.empty());
  EXPECT_FALSE(t.TableOpen);
  EXPECT_FALSE(t.readrecord());
}

TEST_F(MysqlTableTest, OpeningAMissingTableRetriesOnceThenFails) {
  tmysqljartable t;
  layer->mark();
  EXPECT_FALSE(t.open(dbname, "nosuchtable", 0));
  EXPECT_EQ(globaljarerror->errorcode, 7);
  EXPECT_EQ(globaljarerror->errormess.rfind("Table is not active ", 0), 0u);
  // The caller gets the general code 7, while the server's own words, with the table's name, are
  // kept apart in lasterrormess.
  EXPECT_NE(globaljarerror->lasterrormess.find("nosuchtable"), std::string::npos);
  // Exactly one pause of 250 ms stands for exactly one retry.
  EXPECT_EQ(layer->sleeps, std::vector<int>{250});  // the connection was switched off and on
  EXPECT_FALSE(t.TableOpen);
  // The retry switches the connection off; the failure must still leave the database open for its
  // other tables.
  EXPECT_TRUE(db->opened());
}

TEST_F(MysqlTableTest, TablesGetNumberedComponentNamesAndRegisterWhileOpen) {
  tmysqljartable& a = opentable("customer");
  tmysqljartable& b = opentable("customer");
  // The number at the end keeps two open tables on the same name apart.
  EXPECT_EQ(a.queryname, "SQLcustomer_A_0");
  EXPECT_EQ(b.queryname, "SQLcustomer_A_1");
  EXPECT_EQ(b.datasetname(), "cdsSQLcustomer_A_1");
  EXPECT_EQ(db->jartableslist.size(), 2u);
  // Closing takes the table out of the database's list and empties its field names, but the object
  // can be used again.
  a.close();
  EXPECT_EQ(db->jartableslist.size(), 1u);
  EXPECT_FALSE(a.TableOpen);
  EXPECT_FALSE(a.inuse);
  EXPECT_EQ(a.fieldnames.Count(), 0);
  // With connectionnum empty the "_A" part drops out of the name. The number is 1 while one table,
  // b, is still registered.
  db->connectionnum.clear();
  tmysqljartable& c = opentable("tray");
  EXPECT_EQ(c.queryname, "SQLtray_1");
  // A closed table opens again with the same selection.
  ASSERT_TRUE(a.open(dbname, "customer", 0));
  EXPECT_EQ(a.lastsql(), "SELECT * FROM `customer` LIMIT 5000");
}

TEST_F(MysqlTableTest, FieldAndIndexLists) {
  tmysqljartable& t = opentable("customer");
  EXPECT_EQ(t.fieldnames.Count(), 34);
  // The value buffer already has one entry for each column after open, before a record has been
  // read.
  EXPECT_EQ(t.fieldvalues.Count(), 34);
  EXPECT_EQ(t.recfields, 34);
  EXPECT_EQ(t.numberoffields(), 34);
  // The server's indexes from last to first, the one on column 0 moved to the front.
  EXPECT_EQ(t.indexnames.Lines(), (std::vector<std::string>{"Account", "MatchCode"}));
  // The first entry of the index list also becomes the sort order of the loaded rows, which is why
  // the index on column 0 is moved to the front.
  EXPECT_EQ(t.cds->IndexFieldNames(), "Account");
  // Names are matched without regard to case; an unknown one gives -1, which must not be used as a
  // field number.
  EXPECT_EQ(t.FindFieldnamenumber("account"), 0);
  EXPECT_EQ(t.FindFieldnamenumber("BankAccount"), 33);
  EXPECT_EQ(t.FindFieldnamenumber("nosuch"), -1);
  EXPECT_NE(t.FieldNamesasstr().find("`Account`,`StatusCode`,`Name`"), std::string::npos);

  // The primary key is deliberately not on column 0, so that moving the entry for a is visible. An
  // index over two columns is one entry, joined by a semicolon.
  conn.Execute("CREATE TABLE multi (a INT, b VARCHAR(5), c VARCHAR(5), PRIMARY KEY (b, c), KEY ka (a), KEY kc (c))");
  tmysqljartable& m = opentable("multi");
  // Server order PRIMARY, ka, kc read backwards (c, a, b;c); the entry for column 0 goes first.
  EXPECT_EQ(m.indexnames.Lines(), (std::vector<std::string>{"a", "c", "b;c"}));
}

TEST_F(MysqlTableTest, NavigationWrapsAround) {
  addcustomers();
  tmysqljartable& t = opentable("customer");
  std::vector<std::string> seen;
  ASSERT_TRUE(t.gotofirst());
  // gotonext gives false when it wraps, which ends the loop after the last row. The position is
  // then on the first row again, not past the end.
  do {
    t.readrecord();
    seen.push_back(t.getfield(0));
  } while (t.gotonext());
  EXPECT_EQ(seen, (std::vector<std::string>{"A1", "B2", "C3"}));
  t.readrecord();
  EXPECT_EQ(t.getfield(0), "A1");  // back on the first row
  EXPECT_FALSE(t.gotoprev());      // before the first: to the last
  t.readrecord();
  EXPECT_EQ(t.getfield(0), "C3");
  // From C3 back to B2 is an ordinary step, so the result is true; false only marks a wrap.
  EXPECT_TRUE(t.gotoprev());
  EXPECT_TRUE(t.gotolast());
  // From the last row nextkey wraps in the same way as gotonext.
  EXPECT_FALSE(t.nextkey());
  t.readrecord();
  EXPECT_EQ(t.getfield(0), "A1");

  // On an empty result only gotofirst tells that there is no row. gotolast and readrecord still
  // give true, and the buffer holds 34 empty values, so their results do not prove that a record
  // exists.
  t.runsql("select * from customer where 1 = 0");
  EXPECT_FALSE(t.gotofirst());
  EXPECT_TRUE(t.gotolast());
  EXPECT_TRUE(t.readrecord());  // no row: every value empty
  EXPECT_EQ(t.fieldvalues.Count(), 34);
  EXPECT_EQ(t.getfield(0), "");
  t.close();
  // On a closed table moving fails with error 7, the same code as for a table that never opened.
  EXPECT_FALSE(t.gotofirst());
  EXPECT_EQ(globaljarerror->errorcode, 7);
}

TEST_F(MysqlTableTest, RecordBufferAndTypedAccessOnTheServer) {
  conn.Execute("CREATE TABLE typed (id INT PRIMARY KEY, flag CHAR(1), amount DOUBLE, big BIGINT, "
               "small SMALLINT, note VARCHAR(20))");
  // 9000000001 does not fit in 32 bits and -3 needs a sign, so a read through too narrow a type
  // would show. The NULLs come back as empty texts.
  conn.Execute("INSERT INTO typed VALUES (1, NULL, 2.5, 9000000001, -3, NULL), (2, \"0\", 0, 0, 0, \"x\")");
  tmysqljartable& t = opentable("typed");
  ASSERT_TRUE(t.gotofirst());
  ASSERT_TRUE(t.readrecord());
  EXPECT_EQ(t.fieldvalues.Lines(), (std::vector<std::string>{"1", "", "2.5", "9000000001", "-3", ""}));
  // An empty value counts as true; only the "0" of the second row reads as false below.
  EXPECT_TRUE(t.getfieldasbool(1));  // empty Boolean column
  EXPECT_EQ(t.getfieldasint64(3), INT64_C(9000000001));
  EXPECT_EQ(t.getfieldasshort(4), -3);
  EXPECT_DOUBLE_EQ(t.getfieldasreal(2), 2.5);

  // true changes the current row; the tests that add a row pass false.
  ASSERT_TRUE(t.setupdatemode(true));
  t.putfieldasbool(1, true);
  // Reals are written with two decimals: 3.14159 reaches the server as 3.14.
  t.putfieldasreal(2, 3.14159);
  t.putfieldasint64(3, INT64_C(-9000000002));
  ASSERT_TRUE(t.writerecord());
  EXPECT_EQ(one("SELECT CONCAT_WS(\"|\", flag, amount, big) FROM typed WHERE id = 1"), "1|3.14|-9000000002");
  // The six fields are numbered 0 to 5. A number past them is refused with false and error 9 and
  // changes nothing in the buffer.
  EXPECT_FALSE(t.putfield(7, "past"));
  EXPECT_EQ(globaljarerror->errorcode, 9);
  EXPECT_EQ(globaljarerror->errormess, "Error in Put field 7 past");

  // Moves to id 2, whose flag is "0" and whose note is "x".
  t.gotonext();
  t.readrecord();
  EXPECT_FALSE(t.getfieldasbool(1));
  StringList contents;
  ASSERT_TRUE(t.readcontents(contents));
  EXPECT_EQ(contents[5], "x");
}

TEST_F(MysqlTableTest, DataAsStrQuotesEveryValueSafely) {
  // After both levels of escapes the stored text is a"b'c\d, with both kinds of quotes and a
  // backslash.
  conn.Execute("INSERT INTO tray VALUES (\"T1\", \"a\\\"b'c\\\\d\")");
  tmysqljartable& t = opentable("tray");
  t.gotofirst();
  const std::string values = t.Dataasstr();
  // A plain value stays in quotes. One with special characters is written as hex, byte by byte: 61
  // a, 22 ", 62 b, 27 ', 63 c, 5C \, 64 d. That reads the same whether or not the server treats a
  // backslash as an escape.
  EXPECT_EQ(values, "'T1',_latin1 X'61226227635C64'");
  // The text is a valid list of values that reads back as stored.
  EXPECT_EQ(one("SELECT CONCAT_WS(\"|\", " + values + ")"), "T1|a\"b'c\\d");
}

TEST_F(MysqlTableTest, ErrorEventsShowDialogsOnlyWhenAsked) {
  addcustomers();
  platform::ScriptedPrompt prompt;
  platform::setuserprompt(&prompt);
  std::vector<std::string> reconciled;
  // The handler refers to a local list, so it and the prompt are taken off again at the end of the
  // test.
  setreconciledialog([&](const std::string& text, platform::SqlUpdateError&) { reconciled.push_back(text); });
  tmysqljartable& t = opentable("customer");
  for (bool suppress : {true, false}) {
    SCOPED_TRACE(suppress);
    prompt.calls.clear();
    reconciled.clear();
    t.SuppressPostError = suppress;
    // Loads all customers again, since the pass before ended on a one-row selection. The local
    // duplicate check needs A1 among the loaded rows.
    t.runsql(t.opensql);
    // A duplicate among the loaded rows: refused at post.
    ASSERT_TRUE(t.setupdatemode(false));
    t.fieldvalues.Put(0, "A1");
    EXPECT_FALSE(t.writerecord());
    // A duplicate the server refuses at apply.
    t.runsql("select * from customer where Account = \"C3\"");
    conn.Execute("INSERT INTO customer (Account) VALUES (\"D4\")");
    ASSERT_TRUE(t.setupdatemode(false));
    t.fieldvalues.Put(0, "D4");
    EXPECT_FALSE(t.writerecord());
    // Discards the refused row, which would otherwise stay pending and be tried again.
    t.cancelupdates();
    // Lets the next pass insert D4 afresh.
    conn.Execute("DELETE FROM customer WHERE Account = \"D4\"");
    if (suppress) {
      EXPECT_TRUE(prompt.calls.empty());
      EXPECT_TRUE(reconciled.empty());
    } else {
      // One dialog comes from the post and one from the apply. The reconcile handler runs for the
      // server's refusal only, and gets the same text as the dialog.
      ASSERT_EQ(prompt.calls.size(), 2u);
      EXPECT_EQ(prompt.calls[0].text, "Post error:Key violation.");
      EXPECT_EQ(prompt.calls[1].text.rfind("Reconcile error: Insert 1062 Duplicate entry", 0), 0u)
          << prompt.calls[1].text;
      ASSERT_EQ(reconciled.size(), 1u);
      EXPECT_EQ(reconciled[0], prompt.calls[1].text);
    }
  }
  setreconciledialog(nullptr);
  platform::setuserprompt(nullptr);
}

TEST_F(MysqlTableTest, StatementAndChangeLogs) {
  tmysqljartable& t = opentable("customer");
  db->logname = layer->temp.path() + "database.log";
  db->exename = "drenmor";
  db->gotip = "10.0.0.9";
  // Logging is still off, so the call must not even create the file.
  t.updatelogging("not logged", false);
  EXPECT_FALSE(platform::fileexists(db->logname));

  t.setlogging("anna", "test");
  EXPECT_TRUE(t.logging);
  t.updatelogging("select 1", false);
  // One stamp serves all expected lines, so the clock must stand still throughout the test.
  const std::string stamp = platform::datetimetostr(platform::now(), platform::appformatsettings());
  EXPECT_EQ(testsupport::TempDir::read(db->logname), stamp + " drenmor 10.0.0.9 customer select 1\r\n");
  // 0600 lets only the owner read the log, whose statements may hold customer data.
  EXPECT_EQ(filemode(db->logname), 0600);

  // Change lines gather in memory and go to logs/<table>.log past the flush size.
  t.changeloglistflushsize = 2;
  // Two lines do not go past the flush size of 2, so they stay in memory. The third makes three,
  // and all are written in order and the list emptied.
  for (const char* s : {"one", "two"}) t.updatelogging(s, true);
  const std::string changes = layer->datafolder + "logs/customer.log";
  EXPECT_FALSE(platform::fileexists(changes));
  t.updatelogging("three", true);
  EXPECT_EQ(t.changeloglist->Count(), 0);
  EXPECT_EQ(testsupport::TempDir::read(changes),
            stamp + " drenmor 10.0.0.9 customer one\r\n" + stamp + " drenmor 10.0.0.9 customer two\r\n" +
                stamp + " drenmor 10.0.0.9 customer three\r\n");
  EXPECT_EQ(filemode(changes), 0600);
  t.updatelogging("four", true);
  t.close();  // saves what is pending
  EXPECT_NE(testsupport::TempDir::read(changes).find("customer four"), std::string::npos);

  sethostaddresslookup([](std::array<unsigned char, 4>& a) {
    a = {192, 168, 1, 5};
    return true;
  });
  // The address found is kept for later calls; emptying the cache makes the table ask the new
  // lookup. It is emptied again at the end so that no later test sees 192.168.1.5.
  ipaddresscache.clear();
  t.open(dbname, "customer", 0);
  t.Quicklog("quick");
  // The quick log carries the looked-up address, not gotip, and goes to a file named by the day
  // instead of by the table.
  EXPECT_EQ(testsupport::TempDir::read(layer->datafolder + "logs/" + todaydd() + "MySQL.log"),
            stamp + " 192.168.1.5 customer quick\r\n");
  sethostaddresslookup(nullptr);
  ipaddresscache.clear();
}

TEST_F(MysqlTableTest, ClosingATemporaryTableClearsStaleOnes) {
  struct Case {
    std::string name;
    bool temporary;
    bool cleared;
  };
  // The prefix counts only in capitals here: closing __tmpwork clears nothing. A table with an
  // ordinary name does trigger the check when it is marked as temporary.
  for (const Case& c : {Case{"__TMPwork", false, true}, Case{"__tmpwork", false, false},
                        Case{"work", true, true}}) {
    SCOPED_TRACE(c.name);
    conn.Execute("CREATE TABLE `__TMP240101000000old` (a INT)");
    conn.Execute("CREATE TABLE " + sql::ident(c.name) + " (a INT)");
    auto d = makedatabase();  // its first check runs at once
    tmysqljartable t;
    t.temporarytable = c.temporary;
    // The name leads to the database registered last, d, whose check has not run yet.
    ASSERT_TRUE(t.open(dbname, c.name, 0));
    t.close();
    EXPECT_EQ(!d->tableexistsindatabase("__TMP240101000000old"), c.cleared);
    // IF EXISTS is needed because the clearing may already have dropped a table.
    conn.Execute("DROP TABLE IF EXISTS `__TMP240101000000old`, " + sql::ident(c.name));
  }
}

TEST_F(MysqlTableTest, CommandTextAndDataSetOperations) {
  addcustomers();
  tmysqljartable& t = opentable("customer");
  t.Setcommandtext("select * from customer where Account > \"A1\"");
  // Setting a text closes the data set; the rows of the new statement appear only after
  // opendataset.
  EXPECT_FALSE(t.TableActive());
  EXPECT_TRUE(t.opendataset());
  EXPECT_EQ(t.numberofrecords(), 2);
  EXPECT_TRUE(t.closedataset());
  t.Setcommandtext("select nosuch from customer");
  EXPECT_FALSE(t.opendataset());
  EXPECT_EQ(globaljarerror->errorcode, 17);
  // The message begins with the table's name and the operation, ahead of the server's words.
  EXPECT_EQ(globaljarerror->errormess.rfind("customer open dsqlSQL Error Unknown column", 0), 0u)
      << globaljarerror->errormess;
  EXPECT_EQ(t.lasterrmess(), globaljarerror->errormess);
  globaljarerror->clearerror();
  EXPECT_TRUE(t.SetActive(true, "select * from customer"));
  EXPECT_EQ(t.numberofrecords(), 3);
  EXPECT_FALSE(t.SetActive(true, "select broken from"));
  // The same kind of mistake gives 18 through SetActive and 17 through opendataset, so the code
  // tells which call failed.
  EXPECT_EQ(globaljarerror->errorcode, 18);
  EXPECT_EQ(globaljarerror->errormess.rfind("Set Active error ", 0), 0u);
  // When switching off, the statement is not needed and may be empty.
  EXPECT_TRUE(t.SetActive(false, ""));
  EXPECT_FALSE(t.TableActive());
}

}  // namespace

// A table that gives the layer hooks calling into its own part, and does not end itself: the
// layer's end calls none of them once that part is gone, and still writes what the table holds.
TEST_F(MysqlTableTest, AHookIsNeverCalledAfterTheTablesOwnPartIsGone) {
  conn.Execute("CREATE TABLE hooked (id INT PRIMARY KEY, note VARCHAR(20))");
  conn.Execute("INSERT INTO hooked VALUES (1, 'a')");
  // Held through a shared pointer by the test and by both hooks, so a late call could still be
  // counted after the table has gone.
  struct calls {
    int rule = 0, made = 0, afterpart = 0;
  };
  struct hookedtable : tmysqljartable {
    explicit hookedtable(std::shared_ptr<calls> c) : seen(std::move(c)), alive(std::make_shared<bool>(true)) {
      // The hook holds its own copies of both pointers. It can therefore look at the flag even
      // when the members of the derived part no longer exist.
      storedrule = [this, s = seen, a = alive](const std::function<bool()>& write) {
        ++s->rule;
        if (!*a) ++s->afterpart;
        return write();
      };
      ondatasetmade = [s = seen, a = alive](platform::SqlDataSet&) {
        ++s->made;
        if (!*a) ++s->afterpart;
      };
    }
    // A derived destructor runs before that of its base, so the flag turns false exactly when the
    // base's end begins. A hook called after that adds to afterpart.
    ~hookedtable() override { *alive = false; }
    std::shared_ptr<calls> seen;
    std::shared_ptr<bool> alive;
  };
  auto seen = std::make_shared<calls>();
  {
    hookedtable t(seen);
    ASSERT_TRUE(t.open(dbname, "hooked", 0));
    // With a flush count of 10, a single write is held back instead of being sent, which leaves
    // the base's destructor something to write.
    t.flushcount = 10;
    ASSERT_TRUE(t.gotofirst());
    ASSERT_TRUE(t.readrecord());
    ASSERT_TRUE(t.setupdatemode(true));
    ASSERT_TRUE(t.putfield(1, "held"));
    ASSERT_TRUE(t.writerecord());
    ASSERT_TRUE(t.cds->Holds());
    // Proves that the hook really was in use, so the zero below is not just a hook that never ran.
    EXPECT_GT(seen->made, 0);
  }
  EXPECT_EQ(seen->afterpart, 0);
  // The held change reached the server during destruction although the hooks were no longer
  // called.
  EXPECT_EQ(one("SELECT note FROM hooked WHERE id = 1"), "held");
}
