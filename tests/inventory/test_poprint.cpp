// Purchase-order printing on the recording printer: definitions, the page walk, the printer
// chosen by part of its name, paper errors, scales and the repeated line fields.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "inventory/purchasing/poprint.h"
#include "platform/system.h"
#include "tests/printdesigner/printtest.h"

namespace {

namespace fs = std::filesystem;

// The four rows join a header row in every definitions file made by defn(), so a file holds five
// definitions. The LINEDROP row draws no text of its own: its 5 is the step, in percent of the
// page height, between repeated values of a line field. The other rows give their place in the
// same two columns, so the product codes start at 50 percent down.
const char* const itemlines =
    "2:PO <POnumber>::10:5:0:0::0:0:0:0:0:0:0:0:0\n"
    "2:<LINEDROP>::0:5:0:0::0:0:0:0:0:0:0:0:0\n"
    "2:<Lineprodcode>::10:50:0:0::0:0:0:0:0:0:0:0:0\n"
    "2:<Date>::60:5:0:0::0:0:0:0:0:0:0:0:0\n";

// Each test writes a definitions file and usually a print file into the temporary folder, runs the
// printing against the recording printer, and then checks three records: document calls in
// printer->calls, drawing calls in printer->page.calls, and the text log.
class POPrint : public PrintTest {
 protected:
  // The print settings and the command line outlive a test, and some tests here change them
  // (forcepdf, CREATE, defn=), so both are put back before each test.
  void SetUp() override {
    PrintTest::SetUp();
    printposettings().clear();
    platform::setcommandline({"drenmor"});
  }
  void TearDown() override {
    platform::setcommandline({"drenmor"});
    PrintTest::TearDown();
  }
  // The default name is the same on each call, so a test that needs two definition files at once
  // must pass its own names. Scale relies on loading each file before the next call writes over
  // it.
  std::string defn(const std::string& header, const std::string& name = "po.layoutdefs") {
    return tmp.write(name, header + "\n" + itemlines);
  }
  static std::string defnname(const std::string& file) { return "\"DEFN=" + file + "\" "; }
  // The fixed name matters: tests look for __TMPPO1.txt in the log and in the printer's begin
  // call.
  std::string printfile(const std::string& text) { return tmp.write("__TMPPO1.txt", text); }
  // The y of every text call drawing the text.
  std::vector<int> ysof(const std::string& text) const {
    std::vector<int> ys;
    for (const std::string& call : printer->page.calls) {
      std::istringstream in(call);
      std::string kind, value;
      int x = 0, y = 0;
      in >> kind >> x >> y;
      // After the two numbers are read, getline takes the rest of the call with its leading blank,
      // which is why the comparison adds one. From "text 10 50 AB1" it gets x 10, y 50 and " AB1".
      // Matching the whole rest keeps "A" from finding "A|B|C".
      std::getline(in, value);
      if (kind == "text" && value == " " + text) ys.push_back(y);
    }
    return ys;
  }
  // Counts document calls such as "newpage" and "end", which are recorded apart from the drawing
  // calls that ysof() reads.
  int count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : printer->calls) n += c == call;
    return n;
  }
  StringList log;
};

// A page marker starts a new page only when something follows it: the third case has two markers
// but still one "newpage", so a trailing marker gives no blank sheet.
TEST_F(POPrint, PagesAndLog) {
  const std::string d = defn("1:DejaVu Sans:Mono:0:1:Office:A4:");
  struct Case {
    std::string text;
    int newpages;
  } cases[] = {{"POnumber=7\n", 0},
               {"POnumber=7\n<NEWPAGE>\nPOnumber=7\n", 1},
               {"POnumber=7\n<NEWPAGE>\nPOnumber=7\n<NEWPAGE>\n", 1}};
  for (const Case& c : cases) {
    // The recorder and the log carry over between cases; without clearing both, the counts would
    // add up and the fixed log positions below would be wrong.
    printer->calls.clear();
    log.Clear();
    bool printing = false;
    startpoprint(printfile(c.text), printing, log, defnname(d));
    end_printPO(printing);
    EXPECT_TRUE(printing);
    EXPECT_EQ(count("newpage"), c.newpages) << c.text;
    EXPECT_EQ(count("end"), 1);
  }
  // These checks see the log of the last case. The first five lines are pinned by position, while
  // the later ones are only searched for, so their order may change.
  EXPECT_EQ(log[0], "Start POprint");
  EXPECT_EQ(log[1], "Defn loaded");
  EXPECT_EQ(log[2], "Definition file:" + d);
  EXPECT_EQ(log[3], "Definitions:5");
  EXPECT_EQ(log[4], "Filename=" + tmp / "__TMPPO1.txt");
  EXPECT_GE(log.IndexOf("A3"), 0);
  EXPECT_GE(log.IndexOf("A6 Office"), 0);
  EXPECT_GE(log.IndexOf("B1 FALSE"), 0);
  EXPECT_GE(log.IndexOf("B1 TRUE"), 0);
  EXPECT_GE(log.IndexOf("Request=Office"), 0);
  EXPECT_GE(log.IndexOf("Selected=Office_Laser"), 0);
  EXPECT_GE(log.IndexOf("__TMPPO1.txt"), 0);
  EXPECT_EQ(log[log.Count() - 1], "done");
}

// The header asks for "lab_la", which is only a part of the printer's name and in another case,
// yet Lab_Laser at index 2 must be selected.
TEST_F(POPrint, LaterMatchingPrinterWins) {
  const std::string d = defn("1:DejaVu Sans:Mono:0:1:lab_la:A5:");
  bool printing = false;
  startpoprint(printfile("POnumber=7\n"), printing, log, defnname(d));
  end_printPO(printing);
  EXPECT_EQ(printer->index, 2);
  EXPECT_EQ(printer->paper, 11);
  EXPECT_GE(log.IndexOf("Selected=Lab_Laser"), 0) << log.Text();
  // The document is named after the print file without its folder, and beginning it must be the
  // first call the printer gets.
  EXPECT_EQ(printer->calls.front(), "begin:__TMPPO1.txt");
}

// A paper that cannot be set costs a log line, not the order: printing stays true and the product
// code is still drawn once.
TEST_F(POPrint, RejectedPaperIsLoggedAndPrintingGoesOn) {
  printer->queues[0].papernumbers.pop_back();  // the driver cannot tell its papers
  const std::string d = defn("1:DejaVu Sans:Mono:0:1:Office:A5:");
  bool printing = false;
  startpoprint(printfile("POnumber=7\nLineprodcode=AB1\n"), printing, log, defnname(d));
  end_printPO(printing);
  EXPECT_TRUE(printing);
  bool logged = false;
  // rfind with position 0 tests for a prefix. The exception's own text follows it and is not
  // compared.
  for (const std::string& line : log) logged |= line.rfind("Set printer setting exception ", 0) == 0;
  EXPECT_TRUE(logged) << log.Text();
  EXPECT_EQ(ysof("AB1").size(), 1u);
}

// A value joined with "|" is drawn as one text per part, each one LINEDROP below the one before,
// so A, B and C stand at 50, 55 and 60 percent of the height.
TEST_F(POPrint, LineFieldsDropByTheLineDrop) {
  const std::string d = defn("1:DejaVu Sans:Mono:0:1:Office:A4:");
  bool printing = false;
  startpoprint(printfile("POnumber=000123\nLineprodcode=A|B|C\nDate=260315\n"), printing, log,
               defnname(d));
  end_printPO(printing);
  const int h = printer->height;
  // Each position is rounded by itself before subtracting. With a height of 1008 the three are
  // 504, 554 and 605, so the steps are 50 and 51; rounding the step once and doubling it would
  // give 100 instead of 101.
  auto at = [h](double percent) { return static_cast<int>(std::lround(percent / 100.0 * h)); };
  std::string calls;
  for (const std::string& c : printer->page.calls) calls += c + "\n";
  // These must be fatal checks, because the code below takes element 0 of each list.
  ASSERT_EQ(ysof("A").size(), 1u) << calls;
  ASSERT_EQ(ysof("B").size(), 1u) << calls;
  ASSERT_EQ(ysof("C").size(), 1u) << calls;
  // Only distances from A are compared, so an offset shared by all the lines does not matter here.
  const int y0 = ysof("A")[0];
  EXPECT_EQ(ysof("B")[0] - y0, at(55) - at(50));
  EXPECT_EQ(ysof("C")[0] - y0, at(60) - at(50));
  // The field is replaced inside its surrounding text, and the leading zeros of the number stay.
  EXPECT_EQ(ysof("PO 000123").size(), 1u);
  EXPECT_EQ(ysof(showdate("260315", true)).size(), 1u);
  EXPECT_TRUE(ysof("A|B|C").empty());
}

TEST_F(POPrint, Scale) {
  // The expected scale is the printer's width over the 210 mm of A4, about 23.62 per millimetre.
  // The header's fourth field multiplies it, 1.5 giving about 35.43, while 0 leaves it alone. A
  // first field of 0 turns the page, so the long side, 7016 over 297 mm, is used.
  struct Case {
    std::string header;
    double scale;
  } cases[] = {{"1:F:M:0:1:Office:A4:", 4960 / 210.0},
               {"1:F:M:1.5:1:Office:A4:", 4960 / 210.0 * 1.5},
               {"0:F:M:0:1:Office:A4:", 7016 / 297.0}};
  for (const Case& c : cases) {
    tpoprintrun run;
    run.filename = tmp / "__TMPPO1.txt";
    run.defnname = defnname(defn(c.header));
    StringList l;
    // The page is printed without startpoprint here, so the definitions must be loaded and the
    // page lines filled by hand before printpopage.
    loadprintpodefn(run, l);
    run.pagelines.Add("POnumber=1");
    bool printing = false;
    printpopage(run, printing, log);
    // The upright and the turned scale differ by only about 0.004, so a loose tolerance would not
    // tell them apart.
    EXPECT_NEAR(run.pagescale, c.scale, 1e-9) << c.header;
    end_printPO(printing);
  }
  EXPECT_GE(log.IndexOf("A4"), 0);
  // The orientation is the one left by the last case, so the landscape row has to stay last.
  EXPECT_EQ(printer->orient, platform::PrinterOrientation::Landscape);
}

// Each case takes away one more source, which pins the order: the defn= switch, the name handed
// in, the data folder, the local folder, and at last the program's folder.
TEST_F(POPrint, DefinitionChoice) {
  const std::string layoutdir = datafoldercache + "layout_files/";
  fs::create_directories(layoutdir);
  fs::create_directories(local());
  const std::string byswitch = tmp.write("switch.layoutdefs", "1:a\n");
  const std::string byname = tmp.write("named.layoutdefs", "1:b\n");
  struct Case {
    bool withswitch, withname, indata, inlocal;
    std::string want;
  } cases[] = {
      {true, true, true, true, byswitch},
      {false, true, true, true, byname},
      {false, false, true, true, layoutdir + "printPO.layoutdefs"},
      {false, false, false, true, local() + "printPO.layoutdefs"},
      {false, false, false, false, exefolder() + "printPO.layoutdefs"},
  };
  for (const Case& c : cases) {
    // Files from the case before must go first or they would answer for this one. Removing a file
    // that is not there is no error.
    fs::remove(layoutdir + "printPO.layoutdefs");
    fs::remove(local() + "printPO.layoutdefs");
    if (c.indata) savelist(StringList{"1:c"}, layoutdir + "printPO.layoutdefs");
    if (c.inlocal) savelist(StringList{"1:d"}, local() + "printPO.layoutdefs");
    platform::setcommandline(c.withswitch ? std::vector<std::string>{"drenmor", "defn=" + byswitch}
                                          : std::vector<std::string>{"drenmor"});
    tpoprintrun run;
    // A name is still given when it should not win, but it points to a missing file, so this shows
    // that such a name is passed over.
    run.defnname = c.withname ? defnname(byname) : std::string(defnname(tmp / "missing.defs"));
    StringList l;
    EXPECT_EQ(loadprintpodefn(run, l), c.want);
    EXPECT_EQ(l[0], "Definition file:" + c.want);
  }
}

TEST_F(POPrint, LineDropAndMissingDefinitions) {
  tpoprintrun run;
  run.defnname = defnname(defn("1:F:M:0:1:Office:A4:"));
  StringList l;
  (void)loadprintpodefn(run, l);
  EXPECT_DOUBLE_EQ(run.linedrop, 5);

  // Without definitions the page is begun but nothing is drawn on it.
  bool printing = false;
  startpoprint(printfile("POnumber=7\nLineprodcode=AB1\n"), printing, log,
               defnname(tmp / "none.layoutdefs"));
  end_printPO(printing);
  EXPECT_TRUE(printing);
  EXPECT_TRUE(printer->page.calls.empty());
}

// With CREATE on the command line the names found in the print file are saved for the layout.
// Suppliername is in none of the definitions, so its presence shows that the list comes from the
// data.
TEST_F(POPrint, CreateListsThePageNames) {
  platform::setcommandline({"drenmor", "CREATE"});
  const std::string d = defn("1:F:M:0:1:Office:A4:");
  bool printing = false;
  startpoprint(printfile("POnumber=7\nSuppliername=Acme\n"), printing, log, defnname(d));
  end_printPO(printing);
  StringList fields;
  loadlist(fields, local() + "purchase.layoutfields");
  ASSERT_EQ(fields.Count(), 2);
  EXPECT_EQ(fields[0], "<POnumber>,,");
  EXPECT_EQ(fields[1], "<Suppliername>,,");
}

// Three pages are printed with no printer queue at all, and the paper size error may be shown for
// the run once, not once a page.
TEST_F(POPrint, PaperWarningOncePerRunWithoutPrinters) {
  printer->queues.clear();
  printer->index = -1;
  printposettings().forcepdf = true;
  const std::string d = defn("1:DejaVu Sans:Mono:0:1:PDF:A4:");
  bool printing = false;
  startpoprint(printfile("POnumber=7\n<NEWPAGE>\nPOnumber=8\n<NEWPAGE>\nPOnumber=9\n"), printing,
               log, defnname(d));
  end_printPO(printing);
  int warnings = 0;
  for (const auto& call : prompt.calls)
    warnings += call.text.rfind("Error on getting Printer Paper sizes:", 0) == 0;
  EXPECT_EQ(warnings, 1);
}

}  // namespace
