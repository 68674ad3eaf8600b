// What the customer table's tests share: the statements sent to the server, the customer
// object opened with the open information the data application object would give it, the
// table's columns as the server has them, and customers written through the object.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tables/zycustomer.h"
#include "tests/tables/tablestest.h"

namespace customertest {

class CustomerTest : public tablestest::TablesTest {
 protected:
  void SetUp() override {
    tablestest::TablesTest::SetUp();
    db->connection->SetTracer([this](const std::string& s) { sent.push_back(s); });
  }
  void TearDown() override {
    customers.reset();
    if (db) db->connection->SetTracer(nullptr);
    tablestest::TablesTest::TearDown();
  }

  // The open information of the data application object (CustomerMySQLAdd, GlazingPricing,
  // CreditFloatStatuscode).
  void openinformation(bool autoadd, bool glazing = false, const std::string& floats = "") {
    db->sharedopeninfolist.Clear();
    db->sharedopeninfolist.Add(std::string("GlazingPricing=") + (glazing ? "TRUE" : "FALSE"));
    db->sharedopeninfolist.Add("CreditFloatStatuscode=" + floats);
    db->sharedopeninfolist.Add(std::string("CustomerMySQLAdd=") + (autoadd ? "TRUE" : "FALSE"));
  }
  tzycustomer& open(bool autoadd = true) {
    if (db->sharedopeninfolist.Count() == 0) openinformation(autoadd);
    customers = std::make_unique<tzycustomer>();
    EXPECT_TRUE(customers->openprimary(dbname)) << globaljarerror->errormess;
    customers->refreshonfind = false;
    return *customers;
  }
  // The columns of `customer` in table order.
  std::vector<std::string> columnnames() {
    const auto r = conn.Query(
        "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
        "AND TABLE_NAME = 'customer' ORDER BY ORDINAL_POSITION");
    std::vector<std::string> names;
    for (int i = 0; i < r.RowCount(); ++i) names.push_back(r.Text(i, 0));
    return names;
  }
  std::string columntype(const std::string& column) {
    return one("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
               "DATABASE() AND TABLE_NAME = 'customer' AND COLUMN_NAME = " +
               platform::sql::str(conn, column));
  }
  int statements(const std::string& start) const {
    int n = 0;
    for (const std::string& s : sent) n += s.rfind(start, 0) == 0;
    return n;
  }
  // Adds the columns of upgrade lines [0, count) as an older installation had them
  // (Attributes 20 wide, the monthly credit without decimals).
  void olderlayout(int count) {
    for (int i = 0; i < count; ++i) {
      std::string line = customerupgradelines[i];
      if (line.rfind("Attributes=", 0) == 0) line = "Attributes=VARCHAR(20) Null AFTER `ShippingGroup`";
      if (line.rfind("MonthlyCreditLimit=", 0) == 0) line = "MonthlyCreditLimit=DECIMAL Null AFTER `Catalogue`";
      const std::size_t eq = line.find('=');
      conn.Execute("ALTER TABLE customer ADD " + platform::sql::ident(line.substr(0, eq)) + " " +
                   line.substr(eq + 1));
    }
  }
  // A customer written through the open object.
  void addcustomer(const std::string& account, const std::string& name,
                   const std::string& email = "", const std::string& alternate = "") {
    customers->cleardata();
    customers->d.account = account;
    customers->d.name = name;
    customers->d.email = email;
    customers->d.alternateaccount = alternate;
    ASSERT_TRUE(customers->adddata()) << globaljarerror->errormess;
  }
  std::string stored(const std::string& column, const std::string& account) {
    return one("SELECT " + platform::sql::ident(column) + " FROM customer WHERE Account = " +
               platform::sql::str(conn, account));
  }

  std::unique_ptr<tzycustomer> customers;
  std::vector<std::string> sent;
};

}  // namespace customertest
