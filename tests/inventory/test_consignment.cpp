// The stock engine's consignment operations on the real server: levels clamped at 0 with their
// movement, the cost changed only beyond half a cent, a new row with the movement of its
// starting quantity, a change whose movement cannot be written stored not at all and logged,
// the frames of a consignment listed once, and the active finished lenses through the engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/qzrfolders.h"

#include "inventory/zyinventory.h"
#include "tests/inventory/inventorytest.h"

namespace {

class ConsignmentTest : public inventorytest::InventoryTest {
 protected:
  tInvenObj& open() {
    zydataappoptions = new zydataappoptionsdefn{};
    zydataappoptions->inventoryconfigured = true;
    tInvenObj& e = engine();
    EXPECT_TRUE(globalzydataapp->CheckConsignmentOpen("ann"));
    e.Operatorid = "ann";
    return e;
  }
  void row(const std::string& consign, const std::string& code, int level, double cost) {
    conn.Execute("INSERT INTO consignment VALUES (" + q(consign + "*" + code) + "," +
                 std::to_string(level) + "," + std::to_string(cost) + ")");
  }
  std::string stored(const std::string& key) {
    return one("SELECT CONCAT_WS(' ', Level, ROUND(Cost, 3)) FROM consignment WHERE Keyval = " +
               q(key));
  }
};

TEST_F(ConsignmentTest, AddClampsCostsAndMovements) {
  tInvenObj& e = open();
  EXPECT_FALSE(e.consignmentsetlevel("K1", "F-A", 5, "r"));
  row("K1", "F-A", 3, 2.0);
  struct addcase {
    int qty;
    double cost;
    const char* after;
    int moves;  // movements of the row so far
  };
  for (const addcase& a : {addcase{-5, 2.0, "0 2.000", 1}, addcase{0, 2.004, "0 2.000", 1},
                           addcase{0, 2.01, "0 2.010", 2}, addcase{4, 2.01, "4 2.010", 3}}) {
    EXPECT_TRUE(e.consignmentadd(0, "K1", "F-A", a.qty, a.cost, "ref"));
    EXPECT_EQ(stored("K1*F-A"), a.after) << a.qty << " " << a.cost;
    EXPECT_EQ(moves("K1*F-A").size(), static_cast<std::size_t>(a.moves)) << a.qty;
  }
  const auto m = moves("K1*F-A");
  EXPECT_EQ(m[0].at("type"), "I");
  EXPECT_EQ(m[0].at("qty"), "-5");
  EXPECT_EQ(m[0].at("level"), "0");
  EXPECT_EQ(m[0].at("ref"), "ref");
  EXPECT_EQ(m[0].at("operator"), "ann");
  EXPECT_EQ(m[1].at("qty"), "0");
  EXPECT_EQ(m[2].at("level"), "4");

  // A new row: its level never below 0, its starting stock recorded.
  EXPECT_TRUE(e.consignmentadd(77, "K1", "F-B", 6, 1.5, "new"));
  EXPECT_EQ(stored("K1*F-B"), "6 1.500");
  ASSERT_EQ(moves("K1*F-B").size(), 1u);
  EXPECT_EQ(moves("K1*F-B")[0].at("num"), "77");
  EXPECT_TRUE(e.consignmentadd(0, "K2", "F-C", -2, 1.0, "neg"));
  EXPECT_EQ(stored("K2*F-C"), "0 1.000");
  EXPECT_EQ(moves("K2*F-C")[0].at("level"), "0");
}

// The row and its movement are stored together or not at all.
TEST_F(ConsignmentTest, UnwrittenMovementIsLogged) {
  tInvenObj& e = open();
  conn.Execute("DROP TABLE inv_tx");
  EXPECT_FALSE(e.consignmentadd(5, "K1", "F-A", 2, 1.0, "lost"));
  EXPECT_EQ(count("consignment", "Keyval = 'K1*F-A'"), 0);
  ASSERT_TRUE(std::filesystem::exists(e.txerrlogname()));
  EXPECT_NE(readfile(e.txerrlogname()).find("K1*F-A I 5 2 2 lost"), std::string::npos)
      << readfile(e.txerrlogname());
  ASSERT_GE(e.Txerrlog->Count(), 1);
}

// A movement number that cannot be drawn gives no movement numbered 0 and leaves the level as
// it was: the failure is logged.
TEST_F(ConsignmentTest, NoMovementNumberWritesNoMovementNumberedZero) {
  tInvenObj& e = open();
  row("K1", "F-A", 3, 2.0);
  for (const char* when : {"INSERT", "UPDATE"})
    conn.Execute(std::string("CREATE TRIGGER counter_") + when + " BEFORE " + when +
                 " ON settings FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                 "'counter closed'");
  EXPECT_FALSE(e.consignmentadd(0, "K1", "F-A", 2, 2.0, "nonum"));
  conn.Execute("DROP TRIGGER counter_INSERT");
  conn.Execute("DROP TRIGGER counter_UPDATE");
  EXPECT_EQ(stored("K1*F-A"), "3 2.000");
  EXPECT_EQ(count("inv_tx"), 0);
  ASSERT_TRUE(std::filesystem::exists(e.txerrlogname()));
  const std::string log = readfile(e.txerrlogname());
  EXPECT_NE(log.find("No movement number: "), std::string::npos) << log;
  EXPECT_NE(log.find("counter closed"), std::string::npos) << log;
  EXPECT_NE(log.find("K1*F-A I 0 2 5 nonum"), std::string::npos) << log;
}

TEST_F(ConsignmentTest, NotOpenAndFramesListedOnce) {
  {
    tInvenObj& e = engine();  // inventory not configured: no consignment table
    EXPECT_FALSE(e.consignmentadd(0, "K1", "F-A", 1, 1.0, "r"));
    closezydataapp();
  }
  tInvenObj& e = open();
  std::string sub;
  const std::string f1 = e.MakeInvenFramecode("RAY1", 52, 18, "BLK", sub);
  const std::string f2 = e.MakeInvenFramecode("RAY2", 50, 20, "RED", sub);
  ASSERT_FALSE(f1.empty());
  row("K1", f1, 1, 1.0);
  row("K1", "L-LENS", 1, 1.0);
  row("K1", f2, 1, 1.0);
  ASSERT_TRUE(globalzydataapp->consignmentobj->loadconsignmentdata("K1"));
  StringList frames, codes;
  EXPECT_EQ(e.readconsignframes(&frames, &codes), 0);
  EXPECT_EQ(frames.CommaText(), "RAY1,RAY2");
  EXPECT_EQ(codes.Count(), 2);
  EXPECT_EQ(codes[0], f1);
  frames.Clear();
  EXPECT_EQ(e.readconsignframes(&frames, &codes), 0);
  EXPECT_EQ(frames.Count(), 0);  // listed already

  EXPECT_TRUE(e.openconsignmentconfig());
  EXPECT_FALSE(e.openconsignmentconfig());
  EXPECT_EQ(e.consignmentdata->findconsignmentname(""), "Head Office");
}

TEST_F(ConsignmentTest, ActiveLensesFromTheDataFolder) {
  tInvenObj& e = engine();
  std::ofstream(datafolder() + "ActiveFinlens.txt") << "abc\r\n";
  EXPECT_TRUE(e.FinishedlensisActive("ABC"));
  EXPECT_FALSE(e.FinishedlensisActive("DEF"));
}

}  // namespace
