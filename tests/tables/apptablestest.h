// What the tests of the tables opened through the data application object share: the global
// object opened on the test's database, a second workstation with its own connection, and a
// few readers of the server's view of a table.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tables/zydataapp.h"
#include "tests/tables/tablestest.h"

namespace apptablestest {

class AppTablesTest : public tablestest::TablesTest {
 protected:
  void SetUp() override {
    tablestest::TablesTest::SetUp();
    db.reset();  // the data application object opens its own
    writeconfig(layer->datafolder, labconfig());
  }
  void TearDown() override {
    zydataapp* open = globalzydataapp;
    if (open && open->dbobj && open->dbobj->connection) open->dbobj->connection->SetTracer(nullptr);
    tablestest::TablesTest::TearDown();
  }

  // Opens the global object; the test fails when it does not open.
  zydataapp& openapp() {
    EXPECT_TRUE(openzydataapp()) << (globalzydataapp ? globalzydataapp->Openlog.Text() : "");
    app = globalzydataapp;
    return *app;
  }

  // Another workstation: a database object with a connection of its own. Tables opened on the
  // test's database after this use its connection.
  std::unique_ptr<tMysqlJardatabase> station() { return makedatabase(); }

  // "name type;" for each column of the table, in column order.
  std::string layout(const std::string& table) {
    const auto r = conn.Query("SHOW COLUMNS FROM " + platform::sql::ident(table));
    std::string out;
    for (int i = 0; i < r.RowCount(); ++i) out += r.Text(i, 0) + " " + r.Text(i, 1) + ";";
    return out;
  }
  int columncount(const std::string& table) {
    return conn.Query("SHOW COLUMNS FROM " + platform::sql::ident(table)).RowCount();
  }
  // "keyname:column:nonunique;" for each index of the table.
  std::string indexes(const std::string& table) {
    const auto r = conn.Query("SHOW INDEX FROM " + platform::sql::ident(table));
    const int key = r.FieldIndex("Key_name"), column = r.FieldIndex("Column_name"),
              nonunique = r.FieldIndex("Non_unique");
    std::string out;
    for (int i = 0; i < r.RowCount(); ++i)
      out += r.Text(i, key) + ":" + r.Text(i, column) + ":" + r.Text(i, nonunique) + ";";
    return out;
  }
  std::string q(const std::string& value) { return platform::sql::str(conn, value); }

  zydataapp* app = nullptr;
};

}  // namespace apptablestest
