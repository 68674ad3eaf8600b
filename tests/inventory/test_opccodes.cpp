// The OPC code files on the real server: range files closed at the first change of lens code
// after 1000 lines, padded OPC codes and values through hundredths in them, quoted codes in the
// export, links of other kinds left out and old range files removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/qzrfolders.h"
#include "platform/datetime.h"
#include "inventory/zyinventory.h"
#include "tests/inventory/inventorytest.h"

namespace fs = std::filesystem;

namespace {

// Runs the stock engine's OPC export and its out-of-stock list on real tables and compares the
// files they leave on disk. open() sets the application options before it asks for the engine.
// Each test then inserts rows into inv_opc, calls the engine and reads the result back through
// helpers such as lines() and rangefiles(). The export tests first put an old range file in the
// masterdata folder to see whether a run removes it. OutOfStockTest reuses the helpers and moves
// the clock forward to get past the engine's waiting time.
class OpcCodesTest : public inventorytest::InventoryTest {
 protected:
  tInvenObj& open() {
    zydataappoptions = new zydataappoptionsdefn{};
    zydataappoptions->inventoryconfigured = true;
    return engine();
  }
  static std::vector<std::string> lines(const std::string& name) {
    std::ifstream in(name);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) {
      // Dropping the CR lets the expected lines match whether the file ends its lines with CRLF or
      // LF.
      if (!l.empty() && l.back() == '\r') l.pop_back();
      out.push_back(l);
    }
    return out;
  }
  static std::vector<std::string> rangefiles(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& f : fs::directory_iterator(folder))
      if (f.path().extension() == ".opccodes") out.push_back(f.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before a test indexes them.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(OpcCodesTest, RangesExportAndPadding) {
  tInvenObj& e = open();
  std::string sub;
  const std::string a = e.MakeInvencode("AAA", "65", "1.25", "0.50", sub);
  const std::string b = e.MakeInvencode("BBB", "70", "-2", "0", sub);
  const std::string c = e.MakeInvencode("CCC", "60", "0", "0.25", sub);
  std::string values;
  for (int i = 0; i < 2500; ++i) {
    // Links 10000-10899 get AAA, 10900-11799 BBB and 11800-12499 CCC, which puts both code changes
    // at known places.
    const std::string& code = i < 900 ? a : i < 1800 ? b : c;
    values += (values.empty() ? "(" : ",(") + q(std::to_string(10000 + i)) + ",'L'," + q(code) +
              ",NULL)";
  }
  // The short lens link sorts as text between 12299 and 12300; the C and F links must not be
  // exported.
  values += ",('123','L'," + q(c) + ",NULL),('9','C','C-XYZ',NULL),('8','F','F-XYZ',NULL)";
  conn.Execute("INSERT INTO inv_opc VALUES " + values);
  const std::string master = addslash(datafolder()) + "masterdata/";
  fs::create_directories(master);
  std::ofstream(master + "old_1.opccodes") << "x\n";
  int shown = 0;
  e.progress = [&](int, int, bool) { ++shown; };
  EXPECT_EQ(e.createopccodes(), "");
  EXPECT_GT(shown, 20);
  const auto exp = lines(addslash(localfolder()) + "AllOPCCodes_Export.csv");
  // 2500 generated links plus 123, with no heading line.
  ASSERT_EQ(exp.size(), 2501u);
  EXPECT_EQ(std::count(exp.begin(), exp.end(), "\"123\",CCC,,60,\"+00.00\",\"+00.25\",F"), 1);
  const auto files = rangefiles(master);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], "0000010000_0000011799.opccodes");
  EXPECT_EQ(files[1], "0000011800_0000012499.opccodes");
  const auto first = lines(master + files[0]);
  ASSERT_EQ(first.size(), 1800u);
  EXPECT_EQ(first[0], "0000010000=AAA,65,1.25,0.50,F");
  EXPECT_EQ(first[1000], "0000011000=BBB,70,-2.00,0.00,F");
  const auto second = lines(master + files[1]);
  ASSERT_EQ(second.size(), 701u);
  // 11800 to 12299 fill indexes 0 to 499, so 123 lands at index 500, padded to ten digits.
  EXPECT_EQ(second[500], "0000000123=CCC,60,0.00,0.25,F");
}

TEST_F(OpcCodesTest, NothingToExportKeepsOldFiles) {
  tInvenObj& e = open();
  conn.Execute("INSERT INTO inv_opc VALUES ('9','C','C-XYZ',NULL)");
  const std::string master = addslash(datafolder()) + "masterdata/";
  fs::create_directories(master);
  std::ofstream(master + "old_1.opccodes") << "x\n";
  EXPECT_EQ(e.createopccodes(), "");
  // With no lens link there is nothing to replace the old file, and the call still reports no
  // error.
  EXPECT_TRUE(fs::exists(master + "old_1.opccodes"));
}

}  // namespace

namespace {

class OutOfStockTest : public OpcCodesTest {};

TEST_F(OutOfStockTest, RebuiltHourlyReadAfterFiveMinutes) {
  tInvenObj& e = open();
  std::string sub;
  const std::string a = e.MakeInvencode("AAA", "65", "1.25", "0.50", sub);
  const std::string b = e.MakeInvencode("BBB", "70", "0", "0", sub);
  addrow(a, 0);
  addrow(b, 3);
  conn.Execute("INSERT INTO inv_opc VALUES ('111','L'," + q(a) + ",NULL),('112','L'," + q(a) +
               ",NULL),('200','L'," + q(b) + ",NULL)");
  opcdatadefn data;
  StringList list;
  e.Makeoutofstocklist(data, list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], "111");
  EXPECT_EQ(list[1], "112");
  EXPECT_EQ(e.outofstocklist->getvalue(a), "0|111");  // the first link of a code wins
  const std::string file = addslash(datafolder()) + "outofstock.txt";
  // The file keeps both links of the code, although getvalue() returns just the first.
  EXPECT_EQ(lines(file), (std::vector<std::string>{a + "=0|111", a + "=0|112"}));
  EXPECT_EQ(data.opclist.Count(), 2);
  // Within five minutes nothing changes.
  list.Clear();
  e.Makeoutofstocklist(data, list);
  EXPECT_EQ(list.Count(), 0);
  // Later the file is read again.
  std::ofstream(file) << b << "=0|200\n";
  // Times count in days, so 10.0 / 1440 is ten minutes.
  tick(platform::now() + 10.0 / 1440);
  e.Makeoutofstocklist(data, list);
  ASSERT_EQ(list.Count(), 1);
  // The tables would still give 111 and 112, so 200 can only come from the rewritten file.
  EXPECT_EQ(list[0], "200");
  EXPECT_EQ(data.opclist.Count(), 3);
}

}  // namespace
