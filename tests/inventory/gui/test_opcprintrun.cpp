// OPC labels printed to a PDF document through the order printing: one page per label, each
// showing its OPC code.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/qzrfolders.h"
#include "inventory/zyinventory.h"
#include "platform/gui/qtcanvas.h"
#include "platform/gui/qtprinter.h"
#include "platform/printer.h"
#include "platform/system.h"
#include "printdesigner/orderprint.h"
#include "tests/support/capture.h"
#include "tests/support/cupsstate.h"
#include "tests/support/pagecheck.h"
#include "tests/support/statefile.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::capture;

// Each test prints into a temporary folder of its own. The suite setup points CUPS at the
// fixture's socket and installs the Qt picture and printing layers once for all its tests, while
// the per-test setup resets the global state a print run reads: the data folder, the command line
// and the order print settings.
class OPCPrintRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto state = testsupport::readstatefile(testsupport::cupsstatefile());
    const auto it = state.find("socket");
    // The assertion returns from the setup here, so the end iterator is not dereferenced below.
    ASSERT_TRUE(it != state.end()) << "the cups fixture did not start";
    ::setenv("CUPS_SERVER", it->second.c_str(), 1);
    installqtpictures();
    installqtprinting();
  }
  static void TearDownTestSuite() {
    platform::setpdffactory({});
    (void)platform::setprinterlayer(nullptr);
    setpicturefactory({});
  }
  void SetUp() override {
    ::setenv("XDG_DOCUMENTS_DIR", tmp.path().c_str(), 1);
    // The cache is a global that outlives the test, so TearDown empties it; otherwise the next
    // test could start with this test's folder.
    datafoldercache = tmp.mkdir("files");
    fs::create_directories(localfolder());
    platform::setcommandline({"drenmor"});
    orderprintsettings().clear();
  }
  void TearDown() override {
    orderprintsettings().clear();
    datafoldercache.clear();
  }
  testsupport::TempDir tmp;
};

TEST_F(OPCPrintRun, PdfPagePerLabel) {
  tmp.mkdir("files/layout_files");
  tmp.write("files/layout_files/printopc.layoutdefs",
            "1:DejaVu Sans:DejaVu Sans Mono:0:1:PDF:A4::1\n"
            "2:Label <OPC>::10:5:0:0::12:0:0:0:0:0:0:0:0\n"
            "2:<Code>::10:10:0:0::12:0:0:0:0:0:0:0:0\n");
  const std::string pdf = tmp.path() + "labels.pdf";
  orderprintsettings().ReqPDF = true;
  orderprintsettings().PDFfilename = pdf;
  tInvenObj e(nullptr);
  ASSERT_TRUE(e.lensopcprintconfigured());
  invheaderdefn f, l;
  f.code = "F-X15218-BLK";
  l.code = "L-ABC65+01.25+00.75";
  // The third argument is the number of labels: 2 for the frame and 1 for the lens give the 3
  // pages expected below.
  e.AddOPCtoPrint("OPCF100", f, 2, "Frame", "");
  e.AddOPCtoPrint("OPCL200", l, 1, "Lens", "");
  e.PrintOPClist();
  ASSERT_TRUE(fs::exists(pdf));
  const std::string info = capture({"pdfinfo", pdf});
  const auto pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info;
  // Skips the six characters of "Pages:"; stoi then passes over the padding and stops after the
  // digits.
  EXPECT_EQ(std::stoi(info.substr(pages + 6)), 3) << info;
  const std::string text = capture({"pdftotext", "-layout", pdf, "-"});
  std::size_t at = 0;
  for (const char* want : {"Label OPCF100", "Label OPCF100", "Label OPCL200"}) {
    // Each search starts one past the previous hit, so the two OPCF100 entries need two separate
    // labels, and OPCL200 has to come after both.
    at = text.find(want, at);
    ASSERT_NE(at, std::string::npos) << want << "\n" << text;
    ++at;
  }
  EXPECT_NE(text.find("L-ABC65+01.25+00.75"), std::string::npos) << text;
  // Printing has to empty the list, or a second run would print the same labels again.
  EXPECT_EQ(e.OPCPrintlist->Count(), 0);
}

// A stock label with its OPC code as Code 39 (the layout's barcode font) and its stock code as
// Code 128, read back from the PDF page rendered at 300 dpi.
TEST_F(OPCPrintRun, LabelBarcodesScan) {
  tmp.mkdir("files/layout_files");
  // The <OPC> line asks for "Barcode" and so takes the barcode font named in the first line, while
  // the first <Code> line names its own font. The last line repeats the stock code in the text
  // font, for pdftotext.
  tmp.write("files/layout_files/printopc.layoutdefs",
            "1:DejaVu Sans:DejaVu Sans Mono:0:1:PDF:A4:3 of 9 Barcode:1\n"
            "2:<OPC>::10:5:0:0:Barcode:3:0:0:0:0:0:0:0:0:0\n"
            "2:<Code>::10:12:0:0:SBF_Code 128:3:0:0:0:0:0:0:0:0:0\n"
            "2:<Code>::10:19:0:0::12:0:0:0:0:0:0:0:0\n");
  const std::string pdf = tmp.path() + "label.pdf";
  orderprintsettings().ReqPDF = true;
  orderprintsettings().PDFfilename = pdf;
  tInvenObj e(nullptr);
  invheaderdefn f;
  f.code = "F-X15218-BLK";
  e.AddOPCtoPrint("OPCF100", f, 1, "Frame", "");
  e.PrintOPClist();
  ASSERT_TRUE(fs::exists(pdf));
  const std::string png = testsupport::renderpdfpage(pdf, tmp / "label", 300);
  ASSERT_FALSE(png.empty());
  // A multiset ignores the order in which the scanner reports the codes, but a missing, extra or
  // doubled one still fails.
  const std::multiset<std::string> want = {"CODE-39:OPCF100", "CODE-128:F-X15218-BLK"};
  EXPECT_EQ(testsupport::scanbarcodes(png), want);
  EXPECT_NE(capture({"pdftotext", "-layout", pdf, "-"}).find("F-X15218-BLK"), std::string::npos);
}

}  // namespace
