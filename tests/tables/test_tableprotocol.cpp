// The business table protocol on the real server, through a small table class of the tests'
// own that has a field of every type, and the table families of the data application object.
#include <gtest/gtest.h>

#include "tables/tableprotocol.h"
#include "tables/zydataapp.h"
#include "tests/tables/tablestest.h"

namespace {

// Runs the table protocol against a real MySQL table whose columns cover every member type of one
// record. The table class supplies only a name, a column description and a create step; opening,
// finding, reading and writing come from its base template. The record d carries data both ways: a
// test fills it before a lookup or a write, and readdata or mapfields fills it from the current
// row. The fixture logs each statement sent on the db connection, while conn stands for another
// program changing the same table. The last test drives the class through zydataapp, which handles
// an object pointer and its opened flag as a pair.
struct notesdefn {
  std::string code;
  int qty = 0;
  std::int64_t big = 0;
  double cost = 0;
  char16_t grade = 0;
  bool active = false;
  std::string text;
};

class tzynotes : public tzytableprotocol<tzynotes, notesdefn> {
 public:
  static constexpr const char* zytablename = "notes";
  // The entries stand in the same order as the columns in createnotestable, with Code first in
  // both. The tests count on that when they read Code with getfield(0).
  static inline const zytabledesc<notesdefn> description{
      "notes",
      {{"Code", sqlvarcharnotnull(10), &notesdefn::code, zykey},
       {"Qty", sqlint(6), &notesdefn::qty},
       {"Big", sqlbigint(20), &notesdefn::big},
       {"Cost", sqlfloat(), &notesdefn::cost},
       {"Grade", sqlcharnull(1), &notesdefn::grade},
       {"Active", sqlbool(), &notesdefn::active},
       {"Notes", sqllongtext(), &notesdefn::text}}};

  bool createnotestable(tMysqlJardatabase& db) {
    // With the table already there, no CREATE TABLE goes to the server, so this can be called
    // before every open.
    return createtablewith(db, zytablename, [] {
      std::string s = createtablehead(zytablename);
      addvarcharnotnullcolumn(s, "Code", 10);
      addintcolumn(s, "Qty", 6);
      addbigintcolumn(s, "Big", 20);
      addfloatcolumn(s, "Cost");
      addcharnullcolumn(s, "Grade", 1);
      addboolcolumn(s, "Active");
      addlongtextcolumn(s, "Notes");
      closecreatetable(s, primarykeyclause("Code"));
      return s;
    });
  }
};

class ProtocolTest : public tablestest::TablesTest {
 protected:
  void SetUp() override {
    tablestest::TablesTest::SetUp();
    // The callback holds a pointer to this fixture, so TearDown has to remove it before the
    // fixture goes away.
    db->connection->SetTracer([this](const std::string& s) { sent.push_back(s); });
  }
  void TearDown() override {
    // db is null when a test has moved it into a zydataapp, as the last test does.
    if (db) db->connection->SetTracer(nullptr);
    tablestest::TablesTest::TearDown();
  }
  // A notes table with rows a1, b2, c3 and the object open on it.
  tzynotes& opennotes() {
    notes = std::make_unique<tzynotes>();
    EXPECT_TRUE(notes->createnotestable(*db));
    // The rows go in before the object opens, so they are among the rows it loads. Columns not
    // named here get their defaults.
    conn.Execute("INSERT INTO notes (Code, Qty) VALUES (\"a1\", 1), (\"b2\", 2), (\"c3\", 3)");
    EXPECT_TRUE(notes->openprimary(dbname));
    return *notes;
  }
  // Counts statements, not occurrences: each comparison adds 0 or 1, so a statement holding the
  // text twice still counts once.
  int sentwith(const std::string& part) const {
    int n = 0;
    for (const std::string& s : sent) n += s.find(part) != std::string::npos;
    return n;
  }

  std::unique_ptr<tzynotes> notes;
  std::vector<std::string> sent;
};

TEST_F(ProtocolTest, CreateTableMakesTheLayoutOnceAndOnlyWhenMissing) {
  tzynotes t;
  ASSERT_TRUE(t.createnotestable(*db));
  EXPECT_EQ(t.tablename, "notes");
  const auto r = conn.Query("SHOW COLUMNS FROM notes");
  std::string layout;
  for (int i = 0; i < r.RowCount(); ++i) layout += r.Text(i, 0) + " " + r.Text(i, 1) + ";";
  // The bool column is stored as char(1), the same type as the Grade column; its default of '0' is
  // checked separately below.
  EXPECT_EQ(layout,
            "Code varchar(10);Qty int(6);Big bigint(20);Cost float;Grade char(1);Active char(1);"
            "Notes longtext;");
  EXPECT_EQ(one("SELECT COLUMN_DEFAULT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = \"" +
                dbname + "\" AND TABLE_NAME = \"notes\" AND COLUMN_NAME = \"Active\""),
            "'0'");
  // Drops the statements of the first creation, so that the count below covers the second object
  // alone.
  sent.clear();
  tzynotes again;
  EXPECT_TRUE(again.createnotestable(*db));
  EXPECT_EQ(sentwith("CREATE TABLE"), 0);
}

TEST_F(ProtocolTest, EveryFieldTypeGoesToItsColumnAndBack) {
  tzynotes& t = opennotes();
  t.cleardata();
  // 9000000000 does not fit in 32 bits, 12.5 is exact in a float column, and the text holds a line
  // break and quotes that must survive the SQL statement.
  t.d = {"d4", -5, 9000000000LL, 12.5, u'Z', true, "two\r\nlines \"quoted\""};
  ASSERT_TRUE(t.adddata()) << globaljarerror->errormess;
  EXPECT_EQ(one("SELECT CONCAT_WS(\"|\", Code, Qty, Big, Cost, Grade, Active) FROM notes WHERE Code = \"d4\""),
            "d4|-5|9000000000|12.5|Z|1");
  const notesdefn written = t.d;

  // A second object is used so that the values come from the table and not from the record just
  // written.
  tzynotes other;
  ASSERT_TRUE(other.openprimary(dbname));
  other.cleardata();
  // The stored code is d4. makekey keeps the capital as typed, the lookup finds the row without
  // regard to case, and readdata then puts the stored spelling into the record.
  other.d.code = "D4";
  EXPECT_EQ(other.makekey(), "D4");
  ASSERT_TRUE(other.getself());
  ASSERT_TRUE(other.readdata());
  EXPECT_EQ(other.d.code, written.code);
  EXPECT_EQ(other.d.qty, written.qty);
  EXPECT_EQ(other.d.big, written.big);
  EXPECT_DOUBLE_EQ(other.d.cost, written.cost);
  EXPECT_EQ(other.d.grade, written.grade);
  EXPECT_EQ(other.d.active, written.active);
  EXPECT_EQ(other.d.text, written.text);

  other.cleardata();
  EXPECT_EQ(other.d.code, "");
  EXPECT_EQ(other.d.qty, 0);
  EXPECT_EQ(other.d.grade, u'\0');
  EXPECT_FALSE(other.d.active);
}

TEST_F(ProtocolTest, AddReportsTheWriteAndUpdateKeepsOtherColumns) {
  tzynotes& t = opennotes();
  // A duplicate key: insert mode is entered, the write fails, and adddata says so.
  t.d = {"A1", 9, 0, 0, 0, false, ""};
  // An error left from earlier would make jarok false by itself, so it is cleared first. A1
  // collides with the stored a1 because the key ignores case.
  globaljarerror->clearerror();
  EXPECT_FALSE(t.adddata());
  EXPECT_FALSE(jarok());
  EXPECT_EQ(count("notes"), 3);

  // Not open: false and nothing written.
  tzynotes closed;
  closed.d = {"z9", 1, 0, 0, 0, false, ""};
  EXPECT_FALSE(closed.adddata());
  EXPECT_EQ(count("notes"), 3);

  conn.Execute("UPDATE notes SET Notes = \"kept\" WHERE Code = \"b2\"");
  // Notes was changed through conn after t had loaded its rows. The update must bring the new Qty
  // without putting back the older Notes.
  t.refreshonfind = true;
  t.d.code = "b2";
  ASSERT_TRUE(t.getself());
  t.readdata();
  t.d.qty = 22;
  ASSERT_TRUE(t.updatedata());
  EXPECT_EQ(one("SELECT CONCAT(Qty, \"/\", Notes) FROM notes WHERE Code = \"b2\""), "22/kept");
}

TEST_F(ProtocolTest, WhileNotEofWalksTheRowsWithoutTouchingTheRecord) {
  tzynotes& t = opennotes();
  t.d.code = "mine";
  std::vector<std::string> seen;
  // The walk moves over the rows but does not fill d; getfield reads the current row directly.
  t.WhileNotEOF([&] { seen.push_back(t.getfield(0)); });
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b2", "c3"}));
  EXPECT_EQ(t.d.code, "mine");
  // After the walk the object is back on the first row.
  t.readrecord();
  EXPECT_EQ(t.getfield(0), "a1");

  std::vector<int> mapped;
  t.WhileNotEOF([&] {
    // Without this call d.qty would keep one value for the whole walk.
    t.mapfields();
    mapped.push_back(t.d.qty);
  });
  EXPECT_EQ(mapped, (std::vector<int>{1, 2, 3}));

  // The condition is false for every row, so the result set is empty and the callback never runs.
  // getself then fails for a1 although the table still holds it.
  ASSERT_TRUE(t.runsql("select * from notes where 1>1"));
  int calls = 0;
  t.WhileNotEOF([&] { ++calls; });
  EXPECT_EQ(calls, 0);
  t.d.code = "a1";
  EXPECT_FALSE(t.getself());
}

TEST_F(ProtocolTest, LoadAllTakesEveryRowAndKeepsTheLimit) {
  opennotes();
  tzynotes limited;
  // The limit has to be set before opening, since the open already loads just two of the three
  // rows. loadall goes past it for one load and leaves the setting at 2.
  limited.limitcount = 2;
  ASSERT_TRUE(limited.openprimary(dbname));
  EXPECT_EQ(limited.numberofrecords(), 2);
  ASSERT_TRUE(limited.loadall());
  EXPECT_EQ(limited.numberofrecords(), 3);
  EXPECT_EQ(limited.limitcount, 2);
}

TEST_F(ProtocolTest, TableFamiliesOpenCheckAndClose) {
  zydataapp app;
  // The application object takes over the fixture's connection, so from here db is null and the
  // table is checked through app.dbobj.
  app.dbobj = std::move(db);
  std::unique_ptr<tzynotes> notesobj;
  bool NotesOpened = false;

  app.opentablefamily(notesobj, NotesOpened, &tzynotes::createnotestable, &tzynotes::openprimary, true);
  ASSERT_TRUE(NotesOpened);
  EXPECT_TRUE(app.dbobj->tableexistsindatabase("notes"));
  EXPECT_FALSE(notesobj->refreshonfind);
  EXPECT_TRUE(notesobj->discarderrors);
  tzynotes* first = notesobj.get();
  // With the flag already set the call keeps the existing object, so pointers handed out earlier
  // stay valid.
  app.opentablefamily(notesobj, NotesOpened, &tzynotes::createnotestable, &tzynotes::openprimary);
  EXPECT_EQ(notesobj.get(), first);

  // The opener passed in runs the normal open. The first check finds the family open; after
  // closetablefamily has reset pointer and flag, the same check builds a new object.
  auto check = [&] {
    return app.checktablefamily(NotesOpened, [&] {
      app.opentablefamily(notesobj, NotesOpened, &tzynotes::createnotestable, &tzynotes::openprimary);
    });
  };
  EXPECT_TRUE(check());
  app.closetablefamily(notesobj, NotesOpened);
  EXPECT_EQ(notesobj, nullptr);
  EXPECT_FALSE(NotesOpened);
  EXPECT_TRUE(check());
  EXPECT_NE(notesobj, nullptr);

  // A class without a create-table step on a missing table stays closed; Check says so, and
  // an exception while opening is a false Check.
  conn.Execute("DROP TABLE notes");
  app.closetablefamily(notesobj, NotesOpened);
  app.opentablefamily(notesobj, NotesOpened, nullptr, &tzynotes::openprimary);
  EXPECT_FALSE(NotesOpened);
  EXPECT_FALSE(app.checktablefamily(NotesOpened, [] { throw std::runtime_error("lost"); }));
  app.closetablefamily(notesobj, NotesOpened);
}

}  // namespace
