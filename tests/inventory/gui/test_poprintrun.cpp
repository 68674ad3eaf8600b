// Purchase orders printed on real devices: PDF documents read back with pdfinfo and pdftotext,
// JPEG pages decoded with QImage, printing through the private CUPS scheduler.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "base/qzrfolders.h"
#include "db/labconfigrec.h"
#include "inventory/purchasing/poprint.h"
#include "inventory/purchasing/poprintfile.h"
#include "platform/gui/qtcanvas.h"
#include "platform/gui/qtprinter.h"
#include "platform/printer.h"
#include "platform/system.h"
#include "tests/support/capture.h"
#include "tests/support/cupsstate.h"
#include "tests/support/pagecheck.h"
#include "tests/support/statefile.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::capture;
using testsupport::pdfvalue;

// Set from the fixture's state file in SetUpTestSuite, and read by spooledpdf, which stands
// outside the fixture class.
std::string cupsspool;

// Page header, then the PO number, the supplier and the line product codes 4% apart.
const char* const layout =
    "1:DejaVu Sans:DejaVu Sans Mono:0:1:%PRINTER%:%PAPER%::1\n"
    "2:<LINEDROP>::0:4:0:0::0:0:0:0:0:0:0:0:0\n"
    "2:Purchase order <POnumber>::10:5:0:0::12:0:0:0:0:0:0:0:0\n"
    "2:<Suppliername>::10:10:0:0::12:0:0:0:0:0:0:0:0\n"
    "2:<Lineprodcode>::10:30:0:0::12:0:0:0:0:0:0:0:0\n";

// Each test writes a layout and a print file into its own folder, passes both to startpoprint,
// closes the run with end_printPO and then reads back what was produced. The printing flag links
// the two calls: startpoprint sets it and end_printPO takes it, so both need the same variable.
// Settings and data folder are globals, reset around each test.
class POPrintRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto state = testsupport::readstatefile(testsupport::cupsstatefile());
    const auto it = state.find("socket");
    ASSERT_TRUE(it != state.end()) << "the cups fixture did not start";
    ::setenv("CUPS_SERVER", it->second.c_str(), 1);
    // at() throws when the entry is missing, so the suite fails here and not later on an empty
    // spool path.
    cupsspool = state.at("spool");
    installqtpictures();
    installqtprinting();
  }
  static void TearDownTestSuite() {
    platform::setprinterchooser(nullptr);
    platform::setpdffactory({});
    (void)platform::setprinterlayer(nullptr);
    setpicturefactory({});
  }
  void SetUp() override {
    ::setenv("XDG_DOCUMENTS_DIR", tmp.path().c_str(), 1);
    datafoldercache = tmp.mkdir("files");
    printposettings().clear();
    platform::setcommandline({"drenmor"});
  }
  void TearDown() override {
    printposettings().clear();
    datafoldercache.clear();
  }
  std::string writelayout(const std::string& printer, const std::string& paper,
                          const std::string& name = "po.layoutdefs") {
    // Works on a copy, so the shared template keeps its placeholders. The counts 9 and 7 are the
    // lengths of %PRINTER% and %PAPER%.
    std::string text = layout;
    text.replace(text.find("%PRINTER%"), 9, printer);
    text.replace(text.find("%PAPER%"), 7, paper);
    return tmp.write(name, text);
  }
  // A print file of the given pages, each with three lines.
  std::string writefile(int pages, bool endwithnewpage, const std::string& supplier) {
    std::string text;
    for (int i = 1; i <= pages; ++i) {
      // The bars separate the line products of one field: page 2 gets AA2|BB2|CC2, which is
      // printed as three lines.
      text += "POnumber=4711\nPage=" + std::to_string(i) + "\nSuppliername=" + supplier +
              "\nLineprodcode=AA" + std::to_string(i) + "|BB" + std::to_string(i) + "|CC" +
              std::to_string(i) + "\n";
      // Three pages have two markers between them, or three markers when one also follows the last
      // page. PdfForcedOrByName expects 3 PDF pages either way, so a closing marker must not add a
      // blank page.
      if (i < pages || endwithnewpage) text += "<NEWPAGE>\n";
    }
    // The output takes its name from this file: __TMPPO260301 with .pdf or .jpeg in the same
    // folder.
    return tmp.write("__TMPPO260301.txt", text);
  }
  // The quotes enclose the whole argument, as a layout name may hold a space, such as "po
  // pdf.layoutdefs".
  static std::string defnname(const std::string& file) { return "\"DEFN=" + file + "\" "; }

  testsupport::TempDir tmp;
  StringList log;
};

TEST_F(POPrintRun, PdfForcedOrByName) {
  // Both layouts name a laser printer, so the PDF has to come from the forcepdf setting in the
  // first case and from "pdf" in the layout's file name in the second.
  struct Case {
    bool forced;
    std::string layoutname;
    bool endwithnewpage;
  } cases[] = {{true, "po.layoutdefs", false}, {false, "po pdf.layoutdefs", true}};
  for (const Case& c : cases) {
    printposettings().clear();
    printposettings().forcepdf = c.forced;
    const std::string defn = writelayout("Drenmor_Test_Laser", "A4", c.layoutname);
    const std::string file = writefile(3, c.endwithnewpage, "Acme Lenses");
    // Both cases write the same file name; without this the second could pass on the PDF left by
    // the first.
    fs::remove(tmp / "__TMPPO260301.pdf");
    bool printing = false;
    startpoprint(file, printing, log, defnname(defn));
    end_printPO(printing);
    EXPECT_FALSE(printing);
    const std::string pdf = tmp / "__TMPPO260301.pdf";
    ASSERT_TRUE(fs::exists(pdf)) << log.Text();
    EXPECT_EQ(printposettings().pdffilename, pdf);
    const std::string info = capture({"pdfinfo", pdf});
    EXPECT_EQ(pdfvalue(info, "Pages"), "3") << c.layoutname;
    EXPECT_NE(pdfvalue(info, "Page size").find("(A4)"), std::string::npos) << info;
    const std::string text = capture({"pdftotext", "-layout", pdf, "-"});
    EXPECT_NE(text.find("Purchase order 4711"), std::string::npos) << text;
    EXPECT_NE(text.find("Acme Lenses"), std::string::npos);
    // The text comes out from top to bottom, so rising offsets show that the three products of
    // page 2 were printed in their order.
    const auto a = text.find("AA2"), b = text.find("BB2"), cc = text.find("CC2");
    ASSERT_NE(a, std::string::npos) << text;
    EXPECT_LT(a, b);
    EXPECT_LT(b, cc);
  }
}

TEST_F(POPrintRun, LandscapePdf) {
  printposettings().forcepdf = true;
  std::string text = layout;
  // The first character of the layout is the orientation field: 1 in the template, 0 here for
  // landscape.
  text.replace(0, 1, "0");
  text.replace(text.find("%PRINTER%"), 9, "PDF");
  text.replace(text.find("%PAPER%"), 7, "A4");
  const std::string defn = tmp.write("land.layoutdefs", text);
  bool printing = false;
  startpoprint(writefile(1, false, "Wide Supplier"), printing, log, defnname(defn));
  end_printPO(printing);
  const std::string info = capture({"pdfinfo", tmp / "__TMPPO260301.pdf"});
  EXPECT_NE(pdfvalue(info, "Page size").find("842"), std::string::npos) << info;
  // A4 measures 595 by 842 points and pdfinfo gives the width first, so 842 standing before 595
  // means the page lies on its side.
  EXPECT_LT(pdfvalue(info, "Page size").find("842"), pdfvalue(info, "Page size").find("595"));
  const std::string t = capture({"pdftotext", "-layout", tmp / "__TMPPO260301.pdf", "-"});
  EXPECT_NE(t.find("Wide Supplier"), std::string::npos) << t;
}

TEST_F(POPrintRun, JpegPagesAndLineDrop) {
  const std::string defn = writelayout("JPEG", "A4");
  const std::string file = writefile(2, false, "Acme");
  bool printing = false;
  startpoprint(file, printing, log, defnname(defn));
  end_printPO(printing);
  QImage first(QString::fromStdString(tmp / "__TMPPO260301.jpeg"));
  // The first page keeps the plain name and the second gets "-2" before the extension.
  QImage second(QString::fromStdString(tmp / "__TMPPO260301-2.jpeg"));
  ASSERT_FALSE(first.isNull()) << log.Text();
  ASSERT_FALSE(second.isNull());
  platform::PrinterLayer& p = platform::Printer();
  EXPECT_EQ(first.width(), p.pagewidth());
  EXPECT_EQ(first.height(), p.pageheight());
  // Ink in a band below each of the three line positions, none below the last.
  const int h = first.height();
  // Looks for a dark pixel in a band 2% of the page high, starting at the given percentage,
  // between a tenth and a third of the width. With a height of 1000, ink(30) reads rows 300 to
  // 319. The band is narrower than the 4% line drop, so it ends before the next line starts.
  auto ink = [&](double percent) {
    const int top = static_cast<int>(std::lround(percent / 100.0 * h));
    for (int y = top; y < top + h / 50; ++y)
      for (int x = first.width() / 10; x < first.width() / 3; ++x)
        if (qGray(first.pixel(x, y)) < 128) return true;
    return false;
  };
  EXPECT_TRUE(ink(30));
  EXPECT_TRUE(ink(34));
  EXPECT_TRUE(ink(38));
  // The lines start at 30% and drop by 4%, giving 30, 34 and 38; a fourth would stand at 42.
  EXPECT_FALSE(ink(42));
}

// The newest job file in the scheduler's spool that is a PDF holding the text.
std::string spooledpdf(const std::string& text) {
  // The scheduler works in its own process, so the spool is searched up to 100 times with 100 ms
  // between, ten seconds of waiting in all. An empty result means that the text never appeared.
  for (int wait = 0; wait < 100; ++wait) {
    // The first match in directory order is returned, and that order is unspecified, so the caller
    // should pass a text that no other job holds.
    for (const auto& e : fs::directory_iterator(cupsspool)) {
      // CUPS keeps the documents of a job in files starting with "d" and its control data in files
      // starting with "c".
      if (e.path().filename().string().rfind("d", 0) != 0) continue;
      const std::string t = capture({"pdftotext", "-layout", e.path().string(), "-"});
      if (t.find(text) != std::string::npos) return e.path().string();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

TEST_F(POPrintRun, CupsQueueByPartOfItsName) {
  // Only part of the queue's name, and in lower case: the choice has to ignore case and accept a
  // partial match. The "Selected=" entry in the log shows which queue was found.
  const std::string defn = writelayout("drenmor_test_la", "A4");
  const std::string file = writefile(1, false, "Cups Supplier Ltd");
  bool printing = false;
  startpoprint(file, printing, log, defnname(defn));
  EXPECT_TRUE(printing) << log.Text();
  EXPECT_GE(log.IndexOf("Selected=Drenmor_Test_Laser"), 0) << log.Text();
  end_printPO(printing);
  const std::string spooled = spooledpdf("Cups Supplier Ltd");
  ASSERT_FALSE(spooled.empty()) << log.Text();
  const std::string text = capture({"pdftotext", "-layout", spooled, "-"});
  EXPECT_NE(text.find("Purchase order 4711"), std::string::npos) << text;
  EXPECT_NE(text.find("BB1"), std::string::npos);
}

// The purchase-order number as Code 128 and Code 39 and the line products as Code 39, one
// below the other by the line drop, read back from the PDF page rendered at 300 dpi.
TEST_F(POPrintRun, BarcodesScan) {
  printposettings().forcepdf = true;
  // "Barcode" stands for the font named in the first line, here Code 128, while the other two
  // fields name a Code 39 font themselves. The order number is printed twice at the same height,
  // at 10 and 60 across, and the drop of 8 keeps the three product barcodes apart.
  const std::string defn = tmp.write(
      "barcodes.layoutdefs",
      "1:DejaVu Sans:DejaVu Sans Mono:0:1:PDF:A4:Code 128:1\n"
      "2:<LINEDROP>::0:8:0:0::0:0:0:0:0:0:0:0:0\n"
      "2:<POnumber>::10:5:0:0:Barcode:3:0:0:0:0:0:0:0:0:0\n"
      "2:<POnumber>::60:5:0:0:SBF_Free 3 of 9:3:0:0:0:0:0:0:0:0:0\n"
      "2:<Lineprodcode>::10:30:0:0:SBF_Free 3 of 9:3:0:0:0:0:0:0:0:0:0\n");
  bool printing = false;
  startpoprint(writefile(1, false, "Acme"), printing, log, defnname(defn));
  end_printPO(printing);
  const std::string pdf = tmp / "__TMPPO260301.pdf";
  ASSERT_TRUE(fs::exists(pdf)) << log.Text();
  const std::string png = testsupport::renderpdfpage(pdf, tmp / "po", 300);
  ASSERT_FALSE(png.empty());
  // The same number is expected once in each symbology, so a field printed in the wrong barcode
  // font fails even though its digits are right.
  const std::multiset<std::string> want = {"CODE-128:4711", "CODE-39:4711", "CODE-39:AA1",
                                           "CODE-39:BB1", "CODE-39:CC1"};
  EXPECT_EQ(testsupport::scanbarcodes(png), want) << log.Text();
}

}  // namespace
