// The settings table object against the lab's settings table, with and without its Comment
// column: reading, adding (an existing key turning into an update), updating, deleting,
// finding by whole identifier, navigation that wraps round, indexes, and every error code.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/dbsetting.h"
#include "db/qzrdataset.h"
#include "platform/sqlhelpers.h"
#include "tests/db/dbtest.h"

namespace sql = platform::sql;

namespace {

class DBSettingTest : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    conn.Execute(
        "INSERT INTO settings VALUES (\"Labname\", \"Lens Lab\", \"the name\"),"
        " (\"NextNum\", \"100\", NULL), (\"VATZeroPost\", \"5\", \"postage\")");
    query = std::make_unique<QZRQuery>(db->connection);
    sqlds.ASQL = query.get();
  }
  // Opens the selection and binds the object as the lab data module does.
  void bind(const std::string& selection = "SELECT * FROM settings ORDER BY IDField") {
    ASSERT_EQ(sqlds.RunSQLstr(cds, selection), "");
    s.setclientdataset(cds, sqlds);
    s.checkfields();
  }
  std::string stored(const std::string& id, const std::string& column = "Setting") {
    return one("SELECT " + sql::ident(column) +
               " FROM settings WHERE IDField = " + sql::str(conn, id));
  }
  void expecterror(int code, const std::string& message, const std::string& what) {
    EXPECT_EQ(s.pperr, code) << what;
    EXPECT_EQ(s.pp, code == 0) << what;
    EXPECT_EQ(s.errmess, message) << what;
  }

  std::unique_ptr<QZRQuery> query;
  QZRDatasetdefn sqlds;
  platform::SqlDataSet cds;
  TDBSetting s;
};

TEST_F(DBSettingTest, WithoutADataSetEveryOperationSaysSo) {
  struct Case {
    std::string name;
    std::function<void(TDBSetting&)> run;
    int code;
    std::string message;
  } cases[] = {
      {"addrecord", [](TDBSetting& t) { t.addrecord(); }, 10, "Not Connected"},
      {"refresh", [](TDBSetting& t) { t.refresh(); }, 10, "Not connected"},
      {"deleterecord", [](TDBSetting& t) { t.deleterecord(); }, 10, "Not connected"},
      {"findrecord", [](TDBSetting& t) { t.findrecord("NextNum"); }, 10, "Not connected"},
      {"updaterecord", [](TDBSetting& t) { t.updaterecord(); }, 10, ""},
      {"findnearest", [](TDBSetting& t) { t.findnearest("N"); }, 10, ""},
      {"readrecord", [](TDBSetting& t) { t.readrecord(); }, 3, "Not connected"},
  };
  for (const Case& c : cases) {
    TDBSetting fresh;
    c.run(fresh);
    EXPECT_EQ(fresh.pperr, c.code) << c.name;
    EXPECT_FALSE(fresh.pp) << c.name;
    EXPECT_EQ(fresh.errmess, c.message) << c.name;
  }
  TDBSetting fresh;
  EXPECT_EQ(fresh.numberofrecords(), 0);
  EXPECT_FALSE(fresh.Runsql("SELECT * FROM settings"));
}

TEST_F(DBSettingTest, FindRecordMatchesTheWholeIdentifierInAnyCase) {
  bind();
  EXPECT_EQ(settingskeycolumn(), "IDField");
  EXPECT_TRUE(s.CommentinSQL);
  struct Case {
    std::string key;
    bool found;
    std::string id;
  } cases[] = {
      {"NextNum", true, "NextNum"},
      {"nextnum", true, "NextNum"},
      {"VATZero", false, ""},  // "VATZeroPost" does not answer for it
      {"vatzeropost", true, "VATZeroPost"},
      {"Next", false, ""},
      {"", true, "Labname"},  // an empty key is the first row
  };
  for (const Case& c : cases) {
    s.findrecord(c.key);
    if (!c.found) {
      expecterror(6, "", c.key);
      continue;
    }
    expecterror(0, "", c.key);
    s.readrecord();
    EXPECT_EQ(s.Settingrec.ID, c.id) << c.key;
  }
}

TEST_F(DBSettingTest, ReadAddUpdateDeleteAndFlush) {
  for (const bool withcomment : {true, false}) {
    SCOPED_TRACE(withcomment ? "with Comment" : "without Comment");
    if (!withcomment) conn.Execute("ALTER TABLE settings DROP COLUMN Comment");
    bind();
    EXPECT_EQ(s.CommentinSQL, withcomment);

    s.findrecord("Labname");
    s.readrecord();
    expecterror(0, "", "readrecord");
    EXPECT_EQ(s.Settingrec.Setting, "Lens Lab");
    EXPECT_EQ(s.Settingrec.Comment, withcomment ? "the name" : "");

    s.refresh();
    s.findrecord("LabEORI");
    ASSERT_FALSE(s.pp);
    s.Settingrec = {"LabEORI", "GB123", "customs number"};
    s.addrecord();
    expecterror(0, "", "addrecord");
    EXPECT_EQ(stored("LabEORI"), "<no row>");  // nothing is sent before flush
    s.flush();
    expecterror(0, "", "flush");
    EXPECT_EQ(stored("LabEORI"), "GB123");
    EXPECT_EQ(stored("LabEORI", withcomment ? "Comment" : "Setting"),
              withcomment ? "customs number" : "GB123");

    s.refresh();
    s.findrecord("NextNum");
    s.readrecord();
    s.Settingrec.Setting = "101";
    s.updaterecord();
    expecterror(0, "", "updaterecord");
    s.flush();
    EXPECT_EQ(stored("NextNum"), "101");

    s.refresh();
    s.findrecord("LabEORI");
    s.deleterecord();
    expecterror(0, "", "deleterecord");
    s.flush();
    EXPECT_EQ(stored("LabEORI"), "<no row>");
    EXPECT_EQ(s.numberofrecords(), 3);
  }
}

TEST_F(DBSettingTest, AddingAnExistingKeyUpdatesThatRow) {
  bind();
  s.refresh();
  s.Settingrec = {"nextnum", "250", "counter"};
  s.addrecord();
  expecterror(0, "", "addrecord");
  s.flush();
  expecterror(0, "", "flush");
  EXPECT_EQ(one("SELECT COUNT(*) FROM settings WHERE IDField = \"NextNum\""), "1");
  EXPECT_EQ(stored("NextNum"), "250");
  EXPECT_EQ(stored("NextNum", "Comment"), "counter");
  EXPECT_EQ(count("settings"), 3);
}

TEST_F(DBSettingTest, CommentsOfAUtfTableAreStoredAsUtf8Bytes) {
  bind();
  s.UTFTable = true;
  s.Settingrec = {"Greeting", "1", "Zoë ✓ Ω"};
  s.addrecord();
  s.flush();
  expecterror(0, "", "flush");
  EXPECT_EQ(one("SELECT HEX(Comment) FROM settings WHERE IDField = \"Greeting\""),
            "5A6FC3AB20E29C9320CEA9");
  s.refresh();
  s.findrecord("Greeting");
  s.readrecord();
  EXPECT_EQ(s.Settingrec.Comment, "Zoë ✓ Ω");
  s.UTFTable = false;
  s.readrecord();
  EXPECT_NE(s.Settingrec.Comment, "Zoë ✓ Ω");
}

TEST_F(DBSettingTest, FailuresOfEachOperationCarryTheirCode) {
  bind();
  // A character the latin1 table cannot hold.
  s.Settingrec = {"Omega", "Ω", ""};
  s.addrecord();
  EXPECT_EQ(s.pperr, 4);
  EXPECT_EQ(s.errmess.rfind("-1 The text holds the character U+03A9", 0), 0u) << s.errmess;
  EXPECT_EQ(cds.State(), platform::SqlDataSetState::Browse);

  s.findrecord("NextNum");
  s.Settingrec = {"NextNum", "Ω", ""};
  s.updaterecord();
  EXPECT_EQ(s.pperr, 5);
  EXPECT_EQ(s.errmess.rfind("The text holds the character U+03A9", 0), 0u) << s.errmess;

  // What is held reaches the server before the rows are read again.
  s.flushcount = 5;
  s.findrecord("NextNum");
  s.readrecord();
  s.Settingrec.Setting = "102";
  s.updaterecord();
  EXPECT_EQ(stored("NextNum"), "100");
  s.refresh();
  expecterror(0, "", "refresh");
  EXPECT_EQ(stored("NextNum"), "102");
  s.flushcount = 0;

  // A key the server holds but the selection does not: the server refuses it at flush, and
  // the refused change leaves (named), so the next read goes ahead.
  ASSERT_TRUE(s.Runsql("SELECT * FROM settings WHERE IDField <> \"Labname\""));
  s.flushcount = 5;
  s.Settingrec = {"Labname", "Other", ""};
  s.addrecord();
  expecterror(0, "", "addrecord");
  // Held and refused: the read fails with the reason and the rows stay as they were.
  s.refresh();
  EXPECT_EQ(s.pperr, 12);
  EXPECT_NE(s.errmess.find("Duplicate entry"), std::string::npos) << s.errmess;
  EXPECT_EQ(cds.ChangeCount(), 0);
  s.flushcount = 0;
  s.Settingrec = {"Labname", "Other", ""};
  s.addrecord();
  s.flush();
  EXPECT_EQ(s.pperr, 11);
  EXPECT_NE(s.errmess.find("Duplicate entry"), std::string::npos) << s.errmess;
  EXPECT_EQ(stored("Labname"), "Lens Lab");
  EXPECT_EQ(cds.ChangeCount(), 0);

  // The key is held but its row is gone from the server by the time the rows are read again:
  // nothing to update, the key violation stays.
  ASSERT_TRUE(s.Runsql("SELECT * FROM settings"));
  conn.Execute("DELETE FROM settings WHERE IDField = \"VATZeroPost\"");
  s.Settingrec = {"VATZeroPost", "6", ""};
  s.addrecord();
  expecterror(1, "Key violation. detected", "addrecord");
  EXPECT_EQ(cds.ChangeCount(), 0);

  // A selection without the value columns cannot be read.
  ASSERT_TRUE(s.Runsql("SELECT IDField FROM settings"));
  s.firstrecord();
  s.readrecord();
  expecterror(3, "Field 'Setting' not found", "readrecord");

  ASSERT_TRUE(s.Runsql("SELECT * FROM settings WHERE 1>1"));
  s.deleterecord();
  expecterror(9, "Cannot perform this operation on an empty dataset", "deleterecord");
  EXPECT_FALSE(s.Runsql("SELECT * FROM nosuch"));
}

TEST_F(DBSettingTest, NavigationWrapsRound) {
  bind();
  auto current = [&] {
    s.readrecord();
    return s.Settingrec.ID;
  };
  s.firstrecord();
  EXPECT_EQ(current(), "Labname");
  s.nextrecord();
  expecterror(0, "", "next to the second row");
  s.nextrecord();
  expecterror(0, "", "next to the last row");
  EXPECT_EQ(current(), "VATZeroPost");
  s.nextrecord();  // past the last row
  expecterror(0, "", "next past the last row");
  s.nextrecord();
  expecterror(7, "End of file", "next at the end");
  EXPECT_EQ(current(), "Labname");

  s.prevrecord();  // the first row is also the start
  expecterror(8, "Start of file", "prev at the start");
  EXPECT_EQ(current(), "VATZeroPost");
  s.prevrecord();
  expecterror(0, "", "prev");
  EXPECT_EQ(current(), "NextNum");
  s.lastrecord();
  EXPECT_EQ(current(), "VATZeroPost");
}

TEST_F(DBSettingTest, IndexesAndTheNearestRow) {
  bind();
  s.findnearest("M");
  expecterror(6, "", "findnearest without an index");

  EXPECT_TRUE(s.SetIndex("IDField"));  // the primary key is the index over that field
  EXPECT_EQ(cds.IndexName(), "PRIMARY");
  s.findnearest("M");
  expecterror(0, "", "findnearest");
  s.readrecord();
  EXPECT_EQ(s.Settingrec.ID, "NextNum");
  s.findnearest("");
  s.readrecord();
  EXPECT_EQ(s.Settingrec.ID, "Labname");

  // A new client index is made but not yet used; asking again uses it.
  EXPECT_TRUE(s.SetIndex("Setting"));
  EXPECT_EQ(cds.IndexName(), "PRIMARY");
  EXPECT_EQ(s.LastIndex, "PRIMARY");
  EXPECT_TRUE(s.SetIndex("Setting"));
  EXPECT_EQ(cds.IndexName(), "Setting__Idx");
  s.firstrecord();
  s.readrecord();
  EXPECT_EQ(s.Settingrec.ID, "NextNum");  // "100" sorts first

  EXPECT_FALSE(s.AddIndex(""));
  EXPECT_EQ(cds.IndexName(), "");
  EXPECT_FALSE(s.SetIndex("NoSuchField"));
  EXPECT_EQ(TDBSetting::MakeIndexname("IDField"), "IDField__Idx");
}

}  // namespace
