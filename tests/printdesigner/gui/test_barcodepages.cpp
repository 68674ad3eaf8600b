// Barcodes on printed order pages, read back as a scanner would: PDF pages rendered at 300 dpi
// with pdftoppm, JPEG pages and the PDF that the private CUPS scheduler spools, each decoded
// with zbarimg; and one order page compared with the reference picture kept beside this file.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/qzrfolders.h"
#include "platform/gui/qtcanvas.h"
#include "platform/gui/qtprinter.h"
#include "platform/printer.h"
#include "printdesigner/orderprint.h"
#include "tests/support/capture.h"
#include "tests/support/cupsstate.h"
#include "tests/support/pagecheck.h"
#include "tests/support/statefile.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::capture;

// A job ticket: the job number as text, as Code 39 (the layout's barcode font) and as Code 128,
// a reference that Code 39 cannot take, an address with a blank line and a frame.
const char* const ticketlayout =
    "1:DejaVu Sans:DejaVu Sans Mono:1:1:%PRINTER%:%PAPER%:Free 3 of 9:1:0\n"
    "2:Job <Jobnum>::10:4:0:0:Standard:1:1:0:0:0:0:0:0:0:0\n"
    "2:<Jobnum>::10:9:0:0:Barcode:3:0:0:0:0:0:0:0:0:0\n"
    "2:<Jobnum>::55:9:0:0:SBF_Code 128:3:0:0:0:0:0:0:0:0:0\n"
    "2:<Reference>::10:16:0:0:Barcode:0:0:0:0:0:0:0:0:0:0\n"
    "2:<Address>::10:21:0:0::0:0:0:0:0:1:0:0:0\n"
    "0:::5:2:95:30::0:0:0:0:0:0:0:0:0\n";

const char* const ticketjob =
    "Jobnum=123456\nReference=ref-7a\nAddress=1 High Street||Springfield\n";

std::string barcodespool;

class BarcodePages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto state = testsupport::readstatefile(testsupport::cupsstatefile());
    const auto it = state.find("socket");
    ASSERT_TRUE(it != state.end()) << "the cups fixture did not start";
    ::setenv("CUPS_SERVER", it->second.c_str(), 1);
    barcodespool = state.at("spool");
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
    settings.clear();
  }
  void TearDown() override { datafoldercache.clear(); }

  // Prints the ticket through the layout on the printer and paper given ("PDF", "JPEG" or a
  // queue); returns the job file.
  std::string print(const std::string& printer, const std::string& paper, bool pdf) {
    std::string text = ticketlayout;
    text.replace(text.find("%PRINTER%"), 9, printer);
    text.replace(text.find("%PAPER%"), 7, paper);
    const std::string defn = tmp.write("ticket.layoutdefs", text);
    const std::string job = tmp.write("ticket.txt", ticketjob);
    settings.ReqPDF = pdf;
    bool opened = false;
    startorderprint(job, opened, log, settings, "\"DEFN=" + defn + "\"");
    end_printOrder(opened, settings, log);
    return job;
  }
  // Both symbols decode to the job number, and nothing else is found.
  static void expectjobnumber(const std::string& picture) {
    const std::multiset<std::string> want = {"CODE-39:123456", "CODE-128:123456"};
    EXPECT_EQ(testsupport::scanbarcodes(picture), want) << picture;
  }
  void expectreferencelogged() {
    EXPECT_GE(log.IndexOf("Barcode Code 39 cannot take \"ref-7a\": invalid character \"r\"; "
                          "printed as text"),
              0)
        << log.Text();
  }

  testsupport::TempDir tmp;
  saveorderprintdefn settings;
  StringList log;
};

TEST_F(BarcodePages, PdfPage) {
  print("PDF", "", true);
  const std::string pdf = tmp / "ticket.pdf";
  ASSERT_TRUE(fs::exists(pdf)) << log.Text();
  EXPECT_EQ(testsupport::pdfimagecount(pdf), 0) << "bars are vector rectangles, not a picture";
  const std::string png = testsupport::renderpdfpage(pdf, tmp / "page", 300);
  ASSERT_FALSE(png.empty());
  expectjobnumber(png);
  // The page shows the text of the reference, none of the guards or start characters.
  const std::string text = capture({"pdftotext", "-layout", pdf, "-"});
  EXPECT_NE(text.find("Job 123456"), std::string::npos) << text;
  EXPECT_NE(text.find("ref-7a"), std::string::npos) << text;
  EXPECT_EQ(text.find("*123456*"), std::string::npos) << text;
  expectreferencelogged();
}

TEST_F(BarcodePages, JpegPage) {
  print("JPEG", "A4", false);
  const std::string jpeg = tmp / "ticket.jpeg";
  ASSERT_TRUE(fs::exists(jpeg)) << log.Text();
  expectjobnumber(jpeg);
  expectreferencelogged();
}

// The newest job file in the scheduler's spool that is a PDF holding the text.
std::string spooledbarcodepdf(const std::string& text) {
  for (int wait = 0; wait < 100; ++wait) {
    for (const auto& e : fs::directory_iterator(barcodespool)) {
      if (e.path().filename().string().rfind("d", 0) != 0) continue;
      const std::string t = capture({"pdftotext", "-layout", e.path().string(), "-"});
      if (t.find(text) != std::string::npos) return e.path().string();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

TEST_F(BarcodePages, SpooledByCups) {
  // A text of its own, so that the spool file of this test is found among the others.
  std::string job = ticketjob;
  job.replace(job.find("1 High Street"), 13, "9 Spool Lane");
  const std::string defn = [&] {
    std::string text = ticketlayout;
    text.replace(text.find("%PRINTER%"), 9, "Drenmor_Test_Laser");
    text.replace(text.find("%PAPER%"), 7, "A4");
    return tmp.write("ticket.layoutdefs", text);
  }();
  bool opened = false;
  startorderprint(tmp.write("spooled.txt", job), opened, log, settings, "\"DEFN=" + defn + "\"");
  ASSERT_TRUE(opened) << log.Text();
  end_printOrder(opened, settings, log);
  const std::string spooled = spooledbarcodepdf("9 Spool Lane");
  ASSERT_FALSE(spooled.empty()) << log.Text();
  const std::string png = testsupport::renderpdfpage(spooled, tmp / "spooled", 300);
  ASSERT_FALSE(png.empty());
  expectjobnumber(png);
  expectreferencelogged();
}

// The ticket's PDF page at 60 dpi against the reference picture: a pixel counts as different
// when its grey differs by more than a quarter of the scale; a few such pixels are allowed
// (the edges of anti-aliased letters), far fewer than the smallest item covers (the reference
// text, some 70), so an item that moves or goes missing shows.
TEST_F(BarcodePages, OrderPageLooksAsItsReference) {
  print("PDF", "", true);
  const std::string png = testsupport::renderpdfpage(tmp / "ticket.pdf", tmp / "small", 60, 1, true);
  ASSERT_FALSE(png.empty()) << log.Text();
  const QImage page = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_Grayscale8);
  const std::string referencefile =
      std::string(DRENMOR_SOURCE_DIR) + "/tests/printdesigner/gui/reference/order-page.png";
  const QImage reference =
      QImage(QString::fromStdString(referencefile)).convertToFormat(QImage::Format_Grayscale8);
  const std::string keep = (fs::temp_directory_path() / "order-page.actual.png").string();
  ASSERT_FALSE(reference.isNull()) << referencefile << " is missing; this page is in " << keep
                                   << (page.save(QString::fromStdString(keep)) ? "" : " (not written)");
  ASSERT_EQ(page.size(), reference.size());
  int differing = 0;
  for (int y = 0; y < page.height(); ++y) {
    const uchar* a = page.constScanLine(y);
    const uchar* b = reference.constScanLine(y);
    for (int x = 0; x < page.width(); ++x) differing += std::abs(a[x] - b[x]) > 64;
  }
  if (differing > 20) (void)page.save(QString::fromStdString(keep));
  EXPECT_LE(differing, 20) << "the page differs from its reference; it is in " << keep;
}

}  // namespace
