// A program that works with autocommit off owns every transaction on its session: the stock
// engine's movements and the order store's new orders go into the program's open unit, and the
// program's end decides them. Three units on the data application object's connection, each a
// stock issue and (in the first and last) a new order from the order store over the same
// connection:
//   unit 1: issue 1, order JOBA, COMMIT
//   unit 2: issue 2, order JOBB, ROLLBACK
//   unit 3: issue 2, order JOBB entered again, COMMIT
// Every step is answered stored but one: the order store keeps the rows it read and wrote until
// the program reads them again, so after unit 2's ROLLBACK it still shows JOBB as it entered it,
// and JOBB entered again in unit 3 is refused as a duplicate (nothing stored); once the store has
// read the orders again it shows the server's rows (no JOBB) and JOBB entered again is stored.
// Unit 2 leaves nothing: the level is the start less 3, the sum of the two movements stored (each
// once, under a number of its own); JOBA and JOBB are stored once each, under job numbers of their
// own, and the job-number counter stands at the highest stored job number.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "jobs/QZRDataMod.h"
#include "jobs/qzrorder.h"
#include "tests/inventory/inventorytest.h"

namespace autocommitoff {
namespace {

using inventorytest::code;
using inventorytest::InventoryTest;

constexpr int StartLevel = 20;

class AutocommitOffUnits : public InventoryTest {
 protected:
  void TearDown() override {
    QZRDataModule = nullptr;
    dm.reset();
    InventoryTest::TearDown();
  }

  // The lab data module over the data application object's database (the engine's connection),
  // its order store writing each change at once.
  TDBorder& openstore() {
    QZRDataModule = nullptr;
    dm.reset();
    dm = std::make_unique<TQZRDataModule>();
    QZRDataModule = dm.get();
    EXPECT_TRUE(dm->opendatabase(*app->dbobj)) << dm->sqlerrorlist.Text();
    TDBorder& o = *dm->DBOrder;
    o.logging = true;
    o.flushcount = 0;
    EXPECT_GE(o.runsql("select * from orders"), 0) << o.perrmess;
    return o;
  }

  // The order id of a reference of the lab's account.
  static std::string orderid(const std::string& ref) {
    TDBorder k;
    k.orderrec.Accountno = "LAB1";
    k.orderrec.Reference = ref;
    return k.makeorderid();
  }

  // A new order of the store; true when the store answered it stored.
  bool neworder(TDBorder& o, const std::string& ref) {
    o.cleardborder();
    o.orderrec.Accountno = "LAB1";
    o.orderrec.Reference = ref;
    o.orderrec.OrderStatus = 0;
    o.orderrec.EnteredDate = "250304100000";
    o.orderrec.OrderId = o.makeorderid();
    o.addrecord();
    return o.pp;
  }

  std::unique_ptr<TQZRDataModule> dm;
};

TEST_F(AutocommitOffUnits, TheProgramsEndDecidesTheEnginesAndTheStoresWrites) {
  tInvenObj& e = engine();
  platform::SqlConnection& mine = *app->dbobj->connection;
  // How the program puts autocommit off.
  for (const char* off : {"SET autocommit = 0", "SET @@autocommit = 0"}) {
    SCOPED_TRACE(off);
    // Each case from the same start: the item at 20, no movements, no orders, fresh counters.
    mine.Execute("SET autocommit = 1");
    conn.Execute("DELETE FROM inv_tx");
    conn.Execute("DELETE FROM inv_header");
    conn.Execute("DELETE FROM orders");
    conn.Execute("REPLACE INTO settings (IDField, Setting) VALUES ('NextNum', '1000')");
    conn.Execute("REPLACE INTO settings (IDField, Setting) VALUES ('NextInvennum', '0')");
    addrow(code, StartLevel);
    e.forceinvheaderreload();
    TDBorder& o = openstore();

    mine.Execute(off);
    ASSERT_EQ(dbtest::onevalue(mine, "SELECT @@autocommit"), "0");

    struct Unit {
      int qty;
      const char* ref;    // the reference
      const char* order;  // the order entered in the unit
      const char* end;
    };
    const Unit units[] = {
        {1, "U1", "JOBA", "COMMIT"},
        {2, "U2", "JOBB", "ROLLBACK"},
        {2, "U3", "JOBB", "COMMIT"},
    };
    int expected = StartLevel;
    std::set<std::string> committedorders, enteredbefore;
    for (const Unit& u : units) {
      SCOPED_TRACE(std::string(u.ref) + " ending in " + u.end);
      e.Txerrlog->Clear();
      std::int64_t n = 0;
      EXPECT_TRUE(e.Setstockissue(n, code, u.qty, u.ref, "SUP", "")) << e.Txerrlog->Text();
      if (enteredbefore.count(u.order) && !committedorders.count(u.order)) {
        // The order entered in a unit that was rolled back is not in the list: it is taken again.
        EXPECT_FALSE(o.findrecord(orderid(u.order)));
      }
      EXPECT_TRUE(neworder(o, u.order)) << o.perrmess;
      enteredbefore.insert(u.order);
      // Nothing of the unit is stored before the program's end.
      EXPECT_EQ(level(code), expected);
      EXPECT_EQ(count("inv_tx", "Reference = " + q(u.ref)), 0);
      EXPECT_EQ(count("orders", "Reference = " + q(u.order)),
                committedorders.count(u.order) ? 1 : 0);
      EXPECT_NO_THROW(mine.Execute(u.end));
      EXPECT_FALSE(mine.InTransaction());
      const bool commit = std::string(u.end) == "COMMIT";
      if (commit) {
        expected -= u.qty;
        committedorders.insert(u.order);
      }
      EXPECT_EQ(level(code), expected);
      EXPECT_EQ(count("inv_tx", "Reference = " + q(u.ref)), commit ? 1 : 0);
      EXPECT_EQ(count("orders", "Reference = " + q(u.order)),
                committedorders.count(u.order) ? 1 : 0);
    }
    EXPECT_EQ(dbtest::onevalue(mine, "SELECT @@autocommit"), "0");

    // The level is the start less the movements stored, each once under a number of its own.
    EXPECT_EQ(level(code), StartLevel - 3);
    const auto m = moves(code);
    EXPECT_EQ(m.size(), 2u);
    int issued = 0;
    std::set<std::string> numbers, refs;
    for (const auto& row : m) {
      EXPECT_EQ(row.at("type"), "I");
      issued += std::stoi(row.at("qty"));
      numbers.insert(row.at("num"));
      refs.insert(row.at("ref"));
    }
    EXPECT_EQ(refs, (std::set<std::string>{"U1", "U3"}));
    EXPECT_EQ(numbers.size(), 2u);
    EXPECT_EQ(level(code), StartLevel - issued);
    if (!m.empty()) {
      EXPECT_EQ(std::stoi(m.back().at("level")), level(code));
    }
    EXPECT_EQ(count("inv_tx", "Reference = 'U2'"), 0);

    // Each order once, under a job number of its own; the counter at the highest stored.
    EXPECT_EQ(count("orders"), 2);
    EXPECT_EQ(count("orders", "Reference = 'JOBA'"), 1);
    EXPECT_EQ(count("orders", "Reference = 'JOBB'"), 1);
    EXPECT_EQ(one("SELECT COUNT(DISTINCT AutoJobnum) FROM orders"), "2");
    EXPECT_EQ(one("SELECT Setting FROM settings WHERE IDField = 'NextNum'"),
              one("SELECT MAX(AutoJobnum) FROM orders"));
  }
  mine.Execute("SET autocommit = 1");
  closezydataapp();
}

}  // namespace
}  // namespace autocommitoff
