// The lab data module opened over the data application object's database through the test's
// relay, as a given account: the order store and the stock engine work on the same connection
// the relay can cut.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "base/qzrcipher.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrorder.h"
#include "tests/inventory/inventorytest.h"

namespace inventorytest {

class ModuleTest : public RelayedStockTest {
 protected:
  using login = std::pair<std::string, std::string>;  // user and password

  void TearDown() override {
    QZRDataModule = nullptr;
    dm.reset();
    RelayedStockTest::TearDown();
  }
  // The server's own test account.
  static login fullaccount() {
    auto s = sqltest::serverstate();
    return {s["user"], s["password"]};
  }
  // The data application object and the module over its database, through the relay, as user.
  void openas(const std::string& user, const std::string& password) {
    closeall();
    writeconfig(layer->datafolder,
                labconfig({{"MYSQLPORT", std::to_string(proxy->Port())},
                           {"USERNAME", user},
                           {"USERPASSWORD", scramblesetting(password)}}));
    (void)engine();
    dm = std::make_unique<TQZRDataModule>();
    QZRDataModule = dm.get();
    ASSERT_TRUE(dm->opendatabase(*app->dbobj)) << dm->sqlerrorlist.Text();
  }
  void closeall() {
    QZRDataModule = nullptr;
    dm.reset();
    closezydataapp();
  }
  tInvenObj& stock() { return *dynamic_cast<tInvenObj*>(app->invenobj.get()); }
  platform::SqlConnection& mine() { return *app->dbobj->connection; }
  TDBorder& o() { return *dm->DBOrder; }

  // A new order of account LAB1 through the order store (its answer in o().pp).
  void neworder(const std::string& ref) {
    o().cleardborder();
    o().orderrec.Accountno = "LAB1";
    o().orderrec.Reference = ref;
    o().orderrec.EnteredDate = "250304100000";
    o().orderrec.OrderId = o().makeorderid();
    o().addrecord();
  }
  // A status change of a stored order through the store; whether it was answered done.
  bool setstatus(const std::string& orderid, int status) {
    if (!o().findrecord(orderid)) return false;
    o().readrecord();
    o().orderrec.OrderStatus = status;
    o().updaterecord();
    return o().pp;
  }

  std::unique_ptr<TQZRDataModule> dm;
};

}  // namespace inventorytest
