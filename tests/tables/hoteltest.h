// What the tests of the hotel, ERP, chase, message, measure, tracker, courier, safety and KPI
// tables share: the data application object opened on the test's database (as the program
// opens it), the layout of a table as the server has it, and a second workstation (a
// database object with a connection of its own to the same database).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/sqlhelpers.h"
#include "tables/zydataapp.h"
#include "tests/tables/tablestest.h"

namespace hoteltest {

class AppTest : public tablestest::TablesTest {
 protected:
  void SetUp() override {
    tablestest::TablesTest::SetUp();
    db.reset();  // the data application object opens its own
    writeconfig(layer->datafolder, labconfig());
    ASSERT_TRUE(openzydataapp()) << globalzydataapp->Openlog.Text();
    app = globalzydataapp;
  }

  // "name type;" for each column of the table, in table order.
  std::string layout(const std::string& table) {
    const auto r = conn.Query("SHOW COLUMNS FROM " + platform::sql::ident(table));
    std::string out;
    for (int i = 0; i < r.RowCount(); ++i) out += r.Text(i, 0) + " " + r.Text(i, 1) + ";";
    return out;
  }
  // "index:column;" for each index entry of the table.
  std::string indexes(const std::string& table) {
    const auto r = conn.Query("SHOW INDEX FROM " + platform::sql::ident(table));
    std::string out;
    for (int i = 0; i < r.RowCount(); ++i)
      out += r.Text(i, r.FieldIndex("Key_name")) + ":" + r.Text(i, r.FieldIndex("Column_name")) + ";";
    return out;
  }
  std::string quoted(const std::string& value) { return platform::sql::str(conn, value); }

  // Another workstation on the same database: table objects opened while it exists reach the
  // server through its connection. It must go before the test ends.
  std::unique_ptr<tMysqlJardatabase> otherworkstation() { return makedatabase(); }

  zydataapp* app = nullptr;
};

}  // namespace hoteltest
