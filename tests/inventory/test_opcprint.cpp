// OPC labels: the pages gathered in the stock engine's print list, the layout check and the
// print run on the recording printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/qzrfiles.h"
#include "inventory/opcprint.h"
#include "inventory/zyinventory.h"
#include "platform/system.h"
#include "printdesigner/orderprint.h"
#include "tests/inventory/inventorytest.h"
#include "tests/printdesigner/printtest.h"

namespace {

namespace fs = std::filesystem;

// Compares the engine's label pages as plain text: lines() ends each list entry with a newline, so
// an expected page is one string. AddOPCtoPrint appends pages to the engine's OPCPrintlist, and
// PrintOPClist turns that list into a job file and a print run and then empties it. The label
// tests stop at the list, while OPCPrint goes on to the calls noted by the recording printer and
// to the job files in the local folder. The last test opens the stock tables to see where the
// description is taken from.
std::string lines(const StringList& l) {
  std::string s;
  for (int i = 0; i < l.Count(); ++i) s += l[i] + "\n";
  return s;
}

invheaderdefn row(const std::string& code, const std::string& descrip = "Stock item") {
  invheaderdefn d;
  d.code = code;
  d.description = descrip;
  return d;
}

// A product code and the full page text expected for it, including the order of the lines.
struct labelcase {
  std::string code, page;
};

class OPCLabels : public ::testing::TestWithParam<labelcase> {};

// The engine gets a null pointer and no table is opened, so the description comes from the header
// passed in. One copy gives a page with no <NEWPAGE> line, and the last argument must not show up
// in it.
TEST_P(OPCLabels, Page) {
  tInvenObj e(nullptr);
  invheaderdefn d = row(GetParam().code);
  e.AddOPCtoPrint("OPC-7", d, 1, "Product", "not used");
  EXPECT_EQ(lines(*e.OPCPrintlist), GetParam().page);
}

// The prefix decides how a code is split. For the L code the plus cylinder is also written in
// minus form: sphere 1.25 + 0.75 = 2.00, cylinder -0.75. F-X15218-BLK splits into product X1,
// sizes 52 and 18, and colour BLK. An unknown prefix keeps the ProductCode and Detail lines but
// leaves them empty.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OPCLabels,
    ::testing::Values(
        labelcase{"L-ABC65+01.25+00.75",
                  "OPC=OPC-7\nDescrip=Stock item\nMinusCylDescrip=65 +2.00 -0.75\n"
                  "ProductDescrip=Product\nProductCode=ABC\nDetail=65 +01.25 +00.75\n"
                  "Code=L-ABC65+01.25+00.75\nDIA=65\nSPH=+01.25\nCYL=+00.75\n"},
        labelcase{"S-SF170+04.00+02.50B",
                  "OPC=OPC-7\nDescrip=Stock item\nMinusCylDescrip=\nProductDescrip=Product\n"
                  "ProductCode=SF1\nDetail=70 +04.00 +02.50 B\nCode=S-SF170+04.00+02.50B\n"
                  "DIA=70\nBASE=+04.00\nADD=+02.50\nEYE=B\n"},
        labelcase{"F-X15218-BLK",
                  "OPC=OPC-7\nDescrip=Stock item\nMinusCylDescrip=\nProductDescrip=Product\n"
                  "ProductCode=X1\nDetail=52 18 BLK\nCode=F-X15218-BLK\n"},
        labelcase{"X-OTHER",
                  "OPC=OPC-7\nDescrip=Stock item\nMinusCylDescrip=\nProductDescrip=Product\n"
                  "ProductCode=\nDetail=\nCode=X-OTHER\n"}));

TEST(OPCLabel, CopiesAndNothing) {
  tInvenObj e(nullptr);
  invheaderdefn f = row("F-X15218-BLK"), none = row("");
  // A label needs both an OPC and a product code; if either is empty nothing is added, whatever
  // the quantity.
  e.AddOPCtoPrint("", f, 2, "P", "");
  e.AddOPCtoPrint("OPC-1", none, 2, "P", "");
  EXPECT_EQ(e.OPCPrintlist->Count(), 0);
  e.AddOPCtoPrint("OPC-1", f, 3, "P", "");
  const std::string page = lines(e.opclabelpage("OPC-1", f, "P"));
  // The separator stands between pages and not after the last one, so three copies need two of
  // them.
  EXPECT_EQ(lines(*e.OPCPrintlist), page + "<NEWPAGE>\n" + page + "<NEWPAGE>\n" + page);
  e.ClearOPCPrint();
  // Quantities of 0 and -2 count as one copy, so the three calls give three pages. The separator
  // is also placed between pages of different calls.
  for (int qty : {0, -2, 1}) e.AddOPCtoPrint("OPC-1", f, qty, "P", "");
  EXPECT_EQ(lines(*e.OPCPrintlist), page + "<NEWPAGE>\n" + page + "<NEWPAGE>\n" + page);
  std::string before = lines(*e.OPCPrintlist);
  StringList job;
  // Asking for the job's list here must return nothing and leave the gathered pages as they were.
  e.makeOPClistForJob(job);
  EXPECT_EQ(job.Count(), 0);
  EXPECT_EQ(lines(*e.OPCPrintlist), before);
  e.ClearOPCPrint();
  EXPECT_EQ(e.OPCPrintlist->Count(), 0);
}

class OPCPrint : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    platform::setcommandline({"drenmor"});
    // These settings live outside the fixture, so values such as forcecopies from an earlier test
    // have to be cleared.
    orderprintsettings().clear();
    fs::create_directories(local());
    // The lambda reads debug at the time of the call, so a test can switch it on after SetUp.
    e.switchlookup = [this](const std::string& name) { return debug && name == "DEBUG"; };
  }
  void TearDown() override {
    platform::setcommandline({"drenmor"});
    PrintTest::TearDown();
  }
  std::string layout() { return addslash(datafolder()) + "layout_files/printopc.layoutdefs"; }
  // The layout has one field, <OPC>, so a printed page shows its OPC as a text call that texts()
  // can pick out.
  void writelayout() {
    fs::create_directories(addslash(datafolder()) + "layout_files");
    tmp.write("files/layout_files/printopc.layoutdefs",
              "1:DejaVu Sans:Mono:0:1:Office:A4:\n2:<OPC>::10:5:0:0::0:0:0:0:0:0:0:0:0\n");
  }
  std::vector<std::string> jobfiles() const {
    std::vector<std::string> out;
    // rfind with position 0 tests for the prefix alone, so the rest of the name may vary.
    for (const auto& f : fs::directory_iterator(local()))
      if (f.path().filename().string().rfind("__TMPPrintJob", 0) == 0)
        out.push_back(f.path().string());
    return out;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const std::string& call : printer->page.calls) {
      std::istringstream in(call);
      std::string kind, value;
      int x = 0, y = 0;
      in >> kind >> x >> y;
      // The rest of the line is the printed value and may contain spaces. It still starts with the
      // blank after y, which substr(1) removes.
      std::getline(in, value);
      if (kind == "text") out.push_back(value.empty() ? value : value.substr(1));
    }
    return out;
  }
  int count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : printer->calls) n += c == call;
    return n;
  }
  tInvenObj e{nullptr};
  bool debug = false;
};

TEST_F(OPCPrint, LayoutCheckCached) {
  EXPECT_FALSE(e.lensopcprintconfigured());
  writelayout();
  // The first answer is kept in the engine, so a layout written afterwards goes unnoticed until a
  // new engine asks.
  EXPECT_FALSE(e.lensopcprintconfigured());
  EXPECT_TRUE(e.lensopcprintchecked);
  tInvenObj fresh(nullptr);
  EXPECT_TRUE(fresh.lensopcprintconfigured());
}

TEST_F(OPCPrint, PagesThroughLayout) {
  writelayout();
  invheaderdefn f = row("F-X15218-BLK"), l = row("L-ABC65+01.25+00.75");
  e.AddOPCtoPrint("OPC-F", f, 2, "Frame", "");
  e.AddOPCtoPrint("OPC-L", l, 1, "Lens", "");
  e.PrintOPClist();
  // Two frame labels and one lens label make three pages: two page changes within a single print
  // job.
  EXPECT_EQ(count("newpage"), 2);
  EXPECT_EQ(count("end"), 1);
  const std::vector<std::string> t = texts();
  EXPECT_EQ(std::count(t.begin(), t.end(), "OPC-F"), 2);
  EXPECT_EQ(std::count(t.begin(), t.end(), "OPC-L"), 1);
  EXPECT_EQ(e.OPCPrintlist->Count(), 0);
  // With debug off the job file is removed after the run.
  EXPECT_TRUE(jobfiles().empty());
}

TEST_F(OPCPrint, EmptyListStillRuns) {
  debug = true;  // the job file stays
  // A run told to print no copies only takes the request back: that shows it was started.
  orderprintsettings().forcecopiesset = true;
  orderprintsettings().forcecopies = 0;
  // No label was added and no layout was written, yet the run still starts and leaves an empty job
  // file.
  e.PrintOPClist();
  EXPECT_FALSE(orderprintsettings().forcecopiesset);
  const std::vector<std::string> files = jobfiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::file_size(files[0]), 0u);
}

TEST_F(OPCPrint, DebugKeepsJobFile) {
  debug = true;
  invheaderdefn f = row("F-X15218-BLK");
  e.AddOPCtoPrint("OPC-F", f, 1, "Frame", "");
  // The text is taken before printing because PrintOPClist empties the list.
  const std::string expected = lines(*e.OPCPrintlist);
  e.PrintOPClist();
  const std::vector<std::string> files = jobfiles();
  ASSERT_EQ(files.size(), 1u);
  StringList saved;
  loadlist(saved, files[0]);
  EXPECT_EQ(lines(saved), expected);
  EXPECT_EQ(e.OPCPrintlist->Count(), 0);
}

// With the stock tables open, the label's description is the one of the header's current row.
class OPCLabelDb : public inventorytest::InventoryTest {};

TEST_F(OPCLabelDb, DescripFromHeaderRow) {
  tInvenObj& e = engine();
  addrow("F-X15218-BLK", 3, 0, "", "", 2.5, "Frame X1 black");
  ASSERT_TRUE(e.readinvenheader("", "", "F-X15218-BLK", "", 5));
  // This is a copy, so the edit below does not reach the engine's current row.
  invheaderdefn d = e.headerobj()->d;
  d.description = "edited by the caller";
  // Starting from an empty list makes index 1 the Descrip line of this label.
  e.ClearOPCPrint();
  e.AddOPCtoPrint("OPC-9", d, 1, "Frame", "");
  ASSERT_GE(e.OPCPrintlist->Count(), 2);
  EXPECT_EQ((*e.OPCPrintlist)[1], "Descrip=Frame X1 black");
}

}  // namespace
