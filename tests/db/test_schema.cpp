// Schema maintenance through the table object, checked with SHOW COLUMNS and SHOW INDEX on the
// server.
#include <gtest/gtest.h>

#include <filesystem>

#include "db/mysqljartable.h"
#include "platform/textcodec.h"
#include "tests/db/dbtest.h"

namespace {

// Tables are set up and read back through conn, while the calls under test go through db's
// connection, the one that is traced. A test can therefore compare both the statements that were
// sent and what the server then shows.
class SchemaTest : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    conn.Execute("CREATE TABLE item (Code VARCHAR(10) NOT NULL, Email VARCHAR(50) NULL, "
                 "Owner CHAR(4) NULL, PRIMARY KEY (Code))");
    // Only texts containing upper-case ALTER or USE are kept, in the order sent. The match is a
    // plain substring search, so any other statement with those letters in it is recorded too.
    db->connection->SetTracer([this](const std::string& s) {
      if (s.find("ALTER") != std::string::npos || s.find("USE") != std::string::npos) sent.push_back(s);
    });
  }
  void TearDown() override {
    // The tracer holds this fixture's pointer and writes to sent, so it is removed before the base
    // class takes the rest down.
    db->connection->SetTracer(nullptr);
    dbtest::DbTest::TearDown();
  }
  // Column names in table order; with types, "name type".
  std::string columns(const std::string& table, bool types = false) {
    // Column 0 of the answer is the column's name and column 1 its type as the server writes it,
    // so expected types are in lower case.
    const auto r = conn.Query("SHOW COLUMNS FROM " + table);
    std::string out;
    for (int i = 0; i < r.RowCount(); ++i)
      out += (i ? "," : "") + r.Text(i, 0) + (types ? " " + r.Text(i, 1) : "");
    return out;
  }
  // The server gives one row per indexed column, so an index k over a and b would read "k:a,k:b".
  std::string indexes(const std::string& table) {
    const auto r = conn.Query("SHOW INDEX FROM " + table);
    std::string out;
    for (int i = 0; i < r.RowCount(); ++i)
      out += (i ? "," : "") + r.Text(i, r.FieldIndex("Key_name")) + ":" + r.Text(i, r.FieldIndex("Column_name"));
    return out;
  }
  // Script files left in the local folder.
  int leftscripts() {
    // A folder that does not exist counts as no scripts; iterating over it without the check would
    // throw.
    int n = 0;
    if (std::filesystem::exists(layer->localfolderpath))
      for (const auto& e : std::filesystem::directory_iterator(layer->localfolderpath))
        if (e.path().extension() == ".sql") ++n;
    return n;
  }
  static StringList lines(std::initializer_list<std::string> l) { return StringList(l); }

  std::vector<std::string> sent;
};

TEST_F(SchemaTest, CreateTableThenOpenIt) {
  tmysqljartable t;
  t.tablename = "made";
  EXPECT_FALSE(t.TableExists(*db, "made"));
  ASSERT_TRUE(t.CreateTable(*db, "CREATE TABLE `made` (`Code` VARCHAR(10) NOT NULL,`Qty` INT(6) DEFAULT 0,PRIMARY KEY (`Code`))"));
  // The table was made in lower case, so this also requires the lookup to ignore case.
  EXPECT_TRUE(t.TableExists(*db, "MADE"));
  EXPECT_EQ(columns("made", true), "Code varchar(10),Qty int(6)");
  // Column 1 holds the statement's text. The CREATE above names no engine, so this checks the one
  // the table ended up with.
  const auto create = conn.Query("SHOW CREATE TABLE made").Text(0, 1);
  EXPECT_NE(create.find("ENGINE=InnoDB"), std::string::npos) << create;
  EXPECT_EQ(leftscripts(), 0);
  ASSERT_TRUE(t.open(dbname, "made", 0));
  EXPECT_EQ(t.fieldnames.Count(), 2);
  EXPECT_TRUE(t.Droptable());
  EXPECT_FALSE(t.TableExists(*db, "made"));

  tmysqljartable bad;
  bad.tablename = "bad";
  EXPECT_FALSE(bad.CreateTable(*db, "CREATE TABLE `bad` (`x` NOSUCHTYPE)"));
  EXPECT_EQ(globaljarerror->errorcode, 17);
  EXPECT_EQ(leftscripts(), 0);
}

TEST_F(SchemaTest, AddNewFieldAddsInPlaceAndMovesInChangeMode) {
  struct Case {
    std::string name;
    StringList list;
    // When false, columns that exist are left where they are: the same Owner entry that sends
    // nothing here is sent as a CHANGE COLUMN when this is true.
    bool changemode;
    bool result;
    std::vector<std::string> alters;  // the ALTER statements sent, after the table name
    std::string columns;
  };
  const std::string a = "ALTER TABLE `item` ";
  // Each entry is "column=definition". A definition may repeat its column's name, as Fax does, and
  // the name must still appear once in the ALTER. In the Branch case the call ends after the ADD,
  // so Owner stays last although its entry asks for a place after Branch.
  const std::vector<Case> cases = {
      {"empty list", lines({}), true, false, {}, "Code,Email,Owner"},
      {"only existing, no change mode", lines({"Owner=CHAR(4) NULL AFTER `Code`"}), false, false, {}, "Code,Email,Owner"},
      {"missing column after Code", lines({"Phone=VARCHAR(20) NULL AFTER `Code`"}), false, true,
       {a + "ADD `Phone` VARCHAR(20) NULL AFTER `Code`;"}, "Code,Phone,Email,Owner"},
      {"definition naming its column", lines({"Fax=`Fax` VARCHAR(20) NULL"}), false, true,
       {a + "ADD `Fax` VARCHAR(20) NULL;"}, "Code,Email,Owner,Fax"},
      {"change mode stops at the first missing column",
       lines({"Branch=VARCHAR(4) NULL AFTER `Code`", "Owner=CHAR(4) NULL AFTER `Branch`"}), true, true,
       {a + "ADD `Branch` VARCHAR(4) NULL AFTER `Code`;"}, "Code,Branch,Email,Owner"},
      {"change mode moves a misplaced column", lines({"Owner=CHAR(4) NULL AFTER `Code`"}), true, true,
       {a + "CHANGE COLUMN `Owner` `Owner` CHAR(4) NULL AFTER `Code`;"}, "Code,Owner,Email"},
      {"already in place", lines({"Email=VARCHAR(50) NULL AFTER `Code`"}), true, false, {}, "Code,Email,Owner"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is rebuilt for each case, since a column added or moved by one would change the
    // expected order in the next.
    conn.Execute("DROP TABLE item");
    conn.Execute("CREATE TABLE item (Code VARCHAR(10) NOT NULL, Email VARCHAR(50) NULL, Owner CHAR(4) NULL, PRIMARY KEY (Code))");
    tmysqljartable t;
    ASSERT_TRUE(t.open(dbname, "item", 0));
    // Cleared after the open, so that the first recorded text belongs to Addnewfield.
    sent.clear();
    EXPECT_EQ(t.Addnewfield(c.list, c.changemode), c.result);
    std::vector<std::string> alters;
    for (const auto& s : sent)
      if (s.find("ALTER") != std::string::npos) alters.push_back(platform::trimmed(s));
    EXPECT_EQ(alters, c.alters);
    // Only a true result comes with an ALTER, and the USE line has to precede it. The false cases
    // may have recorded nothing for front() to read.
    if (c.result) {
      EXPECT_EQ(sent.front(), " USE `" + dbname + "`;");
    }
    EXPECT_EQ(columns("item"), c.columns);
    EXPECT_EQ(leftscripts(), 0);
  }
}

TEST_F(SchemaTest, AmendFieldsTakesBothStylesOfDefinition) {
  tmysqljartable& t = opentable("item");
  layer->mark();
  ASSERT_TRUE(t.Amendfields(lines({"Email=VARCHAR(100) NULL", "Code=`Code` VARCHAR(40) NOT NULL",
                                   "Note=VARCHAR(30) NULL AFTER `Email`"})));
  EXPECT_EQ(columns("item", true), "Code varchar(40),Email varchar(100),Note varchar(30),Owner char(4)");
  std::vector<std::string> alters;
  for (const auto& s : sent)
    if (s.find("ALTER") != std::string::npos) alters.push_back(platform::trimmed(s));
  // The ALTERs follow the list's order, not the table's: Email comes before Code. Spacing is
  // compared exactly, with two blanks around a name the method supplies itself and one after a
  // name the definition brought along.
  EXPECT_EQ(alters, (std::vector<std::string>{
                        "ALTER TABLE `item` CHANGE COLUMN `Email`  `Email`  VARCHAR(100) NULL;",
                        "ALTER TABLE `item` CHANGE COLUMN `Code`  `Code` VARCHAR(40) NOT NULL;",
                        "ALTER TABLE `item` ADD `Note` VARCHAR(30) NULL AFTER `Email`;"}));
  // The script is written to the session log before it runs.
  EXPECT_TRUE(layer->logged("USE `" + dbname + "`;\r\nALTER TABLE `item` CHANGE COLUMN `Email`"));

  EXPECT_FALSE(t.Amendfields(lines({})));
  // Cleared so that the code 17 checked below can only come from the bad type, not from the empty
  // list.
  globaljarerror->clearerror();
  EXPECT_FALSE(t.Amendfields(lines({"Email=NOSUCHTYPE"})));
  EXPECT_EQ(globaljarerror->errorcode, 17);
  EXPECT_EQ(leftscripts(), 0);
}

TEST_F(SchemaTest, AddNewIndexRunsTheUseLineAndOneAlter) {
  tmysqljartable& t = opentable("item");
  sent.clear();
  ASSERT_TRUE(t.Addnewindex("idxEmail", "Email"));
  // Nothing is filtered or trimmed here, so the leading blanks count and any further USE or ALTER
  // would fail the comparison.
  EXPECT_EQ(sent, (std::vector<std::string>{" USE `" + dbname + "`;",
                                             " ALTER TABLE `item` ADD INDEX `idxEmail` (`Email`);"}));
  EXPECT_EQ(indexes("item"), "PRIMARY:Code,idxEmail:Email");
  globaljarerror->clearerror();
  EXPECT_FALSE(t.Addnewindex("idxEmail", "Email"));  // exists already
  EXPECT_EQ(globaljarerror->errorcode, 17);
}

}  // namespace
