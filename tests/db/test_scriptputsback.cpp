// A script run by the table layer puts back the autocommit the session had as it began.
// - Where the program works with autocommit off, a script's own SET autocommit = 1 does not
//   outlive it: the program's next unit is still a unit, and its ROLLBACK leaves the stock
//   level as it was. What the script wrote without a COMMIT of its own belongs to the program's
//   open unit and is left to the program's end.
// - Where the program works in autocommit, a transaction the script opened and left open (a
//   START TRANSACTION, or its own SET autocommit = 0, without a COMMIT) is rolled back: the
//   runner answers false naming it, nothing the script wrote in it is stored, and the session
//   is in autocommit again.
// Each runner (a script file, a scratch script) runs each script shape.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/mysqljartable.h"
#include "platform/stringlist.h"
#include "tests/db/dbtest.h"

namespace scriptputsback {
namespace {

using platform::SqlConnection;

struct Runner {
  const char* name;
  std::function<bool(tmysqljartable&, const std::vector<std::string>&)> run;
};

struct Shape {
  const char* name;
  std::vector<std::string> script;
  int committed;  // script rows stored once the program's next unit is rolled back
};

class ScriptPutsBack : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    conn.Execute("CREATE TABLE stocklevel (item VARCHAR(10) NOT NULL PRIMARY KEY, qty INT) "
                 "ENGINE=InnoDB");
    conn.Execute("CREATE TABLE scriptrows (n INT) ENGINE=InnoDB");
  }

  std::vector<Runner> runners() {
    return {
        {"runsqlfromfile",
         [this](tmysqljartable& t, const std::vector<std::string>& lines) {
           std::string text;
           for (const std::string& l : lines) text += l + "\n";
           return t.runsqlfromfile(layer->temp.write("putsback.sql", text), false);
         }},
        {"runscratchscript",
         [](tmysqljartable& t, const std::vector<std::string>& lines) {
           StringList script;
           for (const std::string& l : lines) script.Add(l);
           return t.runscratchscript(script, "__TMPputsback");
         }},
    };
  }

  // A new database object (the program's session) with a table object on it, the level at 20
  // and no script rows.
  SqlConnection& freshprogram() {
    tables.clear();
    db = makedatabase();
    conn.Execute("DELETE FROM scriptrows");
    conn.Execute("REPLACE INTO stocklevel VALUES ('SV150', 20)");
    return *db->connectioninuse();
  }
  int qty() { return std::stoi(one("SELECT qty FROM stocklevel WHERE item = 'SV150'")); }
};

TEST_F(ScriptPutsBack, AScriptLeavesAutocommitOffAsTheProgramHadIt) {
  const std::vector<Shape> shapes = {
      {"its own unit, then autocommit on",
       {"SET autocommit = 0;", "INSERT INTO scriptrows VALUES (1);", "COMMIT;",
        "SET autocommit = 1;"},
       1},
      {"autocommit on first",
       {"SET autocommit = 1;", "INSERT INTO scriptrows VALUES (1);"},
       1},
      {"no COMMIT of its own", {"INSERT INTO scriptrows VALUES (1);"}, 0},
  };
  for (const Runner& r : runners()) {
    for (const Shape& s : shapes) {
      // The script runs between the program's units, or inside its next one (a read opened it).
      for (const bool unitopen : {false, true}) {
        SCOPED_TRACE(std::string(r.name) + ": " + s.name + (unitopen ? ", the unit open" : ""));
        SqlConnection& program = freshprogram();
        tmysqljartable& t = opentable("stocklevel");
        // The program works with autocommit off; its unit 1 is committed.
        program.Execute("SET autocommit = 0");
        program.Execute("UPDATE stocklevel SET qty = qty - 1 WHERE item = 'SV150'");
        program.Execute("COMMIT");
        ASSERT_EQ(qty(), 19);
        if (unitopen) {
          EXPECT_EQ(dbtest::onevalue(program, "SELECT qty FROM stocklevel WHERE item = 'SV150'"), "19");
        }

        globaljarerror->clearerror();
        EXPECT_TRUE(r.run(t, s.script)) << globaljarerror->errormess;
        EXPECT_EQ(dbtest::onevalue(program, "SELECT @@autocommit"), "0");
        // What the script wrote is seen by the program's session, stored or not.
        EXPECT_EQ(dbtest::onevalue(program, "SELECT COUNT(*) FROM scriptrows"), "1");

        // Unit 2 is rolled back: the level stays as unit 1 left it.
        program.Execute("UPDATE stocklevel SET qty = qty - 5 WHERE item = 'SV150'");
        EXPECT_EQ(qty(), 19);
        program.Execute("ROLLBACK");
        EXPECT_EQ(qty(), 19);
        EXPECT_EQ(dbtest::onevalue(program, "SELECT qty FROM stocklevel WHERE item = 'SV150'"),
                  "19");
        EXPECT_EQ(count("scriptrows"), s.committed);
        program.Execute("SET autocommit = 1");
      }
    }
  }
}

TEST_F(ScriptPutsBack, ATransactionAScriptLeftOpenIsRolledBackAndNamed) {
  const std::vector<Shape> shapes = {
      {"START TRANSACTION without COMMIT",
       {"START TRANSACTION;", "INSERT INTO scriptrows VALUES (1);",
        "INSERT INTO scriptrows VALUES (2);"},
       0},
      {"autocommit off without COMMIT",
       {"SET autocommit = 0;", "INSERT INTO scriptrows VALUES (1);",
        "INSERT INTO scriptrows VALUES (2);"},
       0},
  };
  for (const Runner& r : runners()) {
    for (const Shape& s : shapes) {
      SCOPED_TRACE(std::string(r.name) + ": " + s.name);
      SqlConnection& program = freshprogram();
      tmysqljartable& t = opentable("stocklevel");
      ASSERT_EQ(dbtest::onevalue(program, "SELECT @@autocommit"), "1");

      globaljarerror->clearerror();
      layer->mark();
      EXPECT_FALSE(r.run(t, s.script));
      EXPECT_NE(globaljarerror->errormess.find(
                    "left a transaction open (no COMMIT): it was rolled back"),
                std::string::npos)
          << globaljarerror->errormess;
      EXPECT_TRUE(layer->logged("left a transaction open (no COMMIT): it was rolled back"));
      EXPECT_EQ(count("scriptrows"), s.committed);
      EXPECT_EQ(dbtest::onevalue(program, "SELECT COUNT(*) FROM scriptrows"), "0");
      EXPECT_FALSE(program.InTransaction());
      EXPECT_EQ(dbtest::onevalue(program, "SELECT @@autocommit"), "1");

      // The program's next statement is stored at once.
      program.Execute("UPDATE stocklevel SET qty = qty - 5 WHERE item = 'SV150'");
      EXPECT_EQ(qty(), 15);
    }
  }
}

}  // namespace
}  // namespace scriptputsback
