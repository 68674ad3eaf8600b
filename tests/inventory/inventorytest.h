// What the stock engine's tests share: the global data application object on the test's
// database with the stock engine installed, a clock that moves one second each time it is read
// (so every movement gets a stamp of its own) and waits that move it, the lab data folder, and
// readers of the stock tables as the server holds them; and the same reached through a relay
// that can cut its connections, with the purchase-order object beside it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/zycommon.h"
#include "db/jartables.h"
#include "inventory/purchasing/zyPO.h"
#include "inventory/zyinventory.h"
#include "platform/datetime.h"
#include "platform/scopedprovider.h"
#include "tests/platform/sql/cutproxy.h"
#include "tests/tables/apptablestest.h"
#include "tests/support/endsession.h"

namespace inventorytest {

class InventoryTest : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    installinventory();
    savedfiles_ = zyfilesfolder;
    files = layer->temp.mkdir("labfiles");
    tick(platform::encodedatetime(2025, 3, 4, 10, 0, 0));
  }
  void TearDown() override {
    sleeper_.reset();
    clock_.reset();
    apptablestest::AppTablesTest::TearDown();
    zyfilesfolder = savedfiles_;
    setstockenginemaker(nullptr);
  }

  // The clock from t on, one second further at each reading; waits move it too.
  void tick(platform::TDateTime t) {
    base_ = platform::localtotimepoint(t);
    ticks_ = 0;
    clock_.emplace(platform::clockslot(), [this] {
      return base_ + std::chrono::seconds(ticks_.fetch_add(1));
    });
    sleeper_.emplace(jarsleeperslot(), [this](int ms) { ticks_ += ms / 1000; });
  }

  // Opens the global object and its stock engine; the test fails when the engine does not open.
  tInvenObj& engine() {
    zydataapp& a = openapp();
    zyfilesfolder = files;
    EXPECT_TRUE(a.CheckInventoryOpen("ann")) << a.Openlog.Text();
    auto* e = dynamic_cast<tInvenObj*>(a.invenobj.get());
    EXPECT_NE(e, nullptr);
    return *e;
  }

  // An inv_header row as the server keeps it.
  void addrow(const std::string& code, int level, int overstock = 0, const std::string& bin = "",
              const std::string& overbin = "", double cost = 2.5,
              const std::string& descrip = "Item") {
    conn.Execute("INSERT INTO inv_header (Code, Description, Level, OverstockLevel, Bin, "
                 "OverstockBin, Supplier1Cost, ZeroCounted) VALUES (" +
                 q(code) + "," + q(descrip) + "," + std::to_string(level) + "," +
                 std::to_string(overstock) + "," + (bin.empty() ? "NULL" : q(bin)) + "," +
                 (overbin.empty() ? "NULL" : q(overbin)) + "," + std::to_string(cost) + ",'0')");
  }
  std::string header(const std::string& code, const std::string& column) {
    return one("SELECT `" + column + "` FROM inv_header WHERE Code = " + q(code));
  }
  int level(const std::string& code) { return std::stoi(header(code, "Level")); }

  // The movement rows of a code, oldest first: "type qty newlevel cost supplier ref num line".
  std::vector<std::map<std::string, std::string>> moves(const std::string& code) {
    const auto r = conn.Query(
        "SELECT TxType, Quantity, NewLevel, Cost, Supplier, Reference, TxNum, Lineno, Code, "
        "Operator FROM inv_tx WHERE Code LIKE " +
        platform::sql::likeprefix(conn, code) + " ORDER BY DateTime, Code");
    std::vector<std::map<std::string, std::string>> out;
    const char* names[] = {"type", "qty", "level", "cost", "supplier", "ref", "num", "line",
                           "code", "operator"};
    for (int i = 0; i < r.RowCount(); ++i) {
      std::map<std::string, std::string> m;
      for (int f = 0; f < 10; ++f) m[names[f]] = r.Text(i, f);
      out.push_back(m);
    }
    return out;
  }

  std::string files;
  // The clock and the waits of tick(), given back as they were before when the test ends.
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;
  std::optional<platform::scopedprovider<jarsleepfunction>> sleeper_;

 private:
  std::string savedfiles_;
  std::chrono::system_clock::time_point base_;
  std::atomic<long long> ticks_{0};
};

// The stock engine on a database it reaches through a relay that can cut its connections.
class RelayedStockTest : public InventoryTest {
 protected:
  void SetUp() override {
    InventoryTest::SetUp();
    auto s = sqltest::serverstate();
    proxy = std::make_unique<sqltest::CutProxy>(static_cast<unsigned>(std::stoul(s["port"])));
    writeconfig(layer->datafolder, labconfig({{"MYSQLPORT", std::to_string(proxy->Port())}}));
  }
  void TearDown() override {
    if (po) po->ClosePO();
    po.reset();
    InventoryTest::TearDown();
    proxy.reset();
  }
  tPOObj& openpo() {
    po = std::make_unique<tPOObj>();
    po->OpenPO("ann");
    EXPECT_TRUE(po->POOpened);
    return *po;
  }
  // Ends the engine's session on the server while it is idle.
  void killsession() {
    const unsigned long id = app->dbobj->connection->ThreadId();
    ASSERT_NE(id, 0u);
    platform::SqlConnection killer;
    killer.Connect(otherparams(true));  // the account the data application object uses
    testsupport::endsession(killer, id, *proxy);
  }

  std::unique_ptr<sqltest::CutProxy> proxy;
  std::unique_ptr<tPOObj> po;
};

// The lens code the level and movement tests work on.
inline const std::string code = "L-ABC65+01.25+00.75";

}  // namespace inventorytest
