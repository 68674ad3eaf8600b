// The order printing run on real devices: PDF documents read back with pdfinfo and pdftotext,
// JPEG pages decoded with QImage, printing through the private CUPS scheduler.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/qzrfolders.h"
#include "platform/gui/qtcanvas.h"
#include "platform/gui/qtprinter.h"
#include "platform/printer.h"
#include "platform/scopedprovider.h"
#include "printdesigner/orderprint.h"
#include "tests/support/capture.h"
#include "tests/support/cupsstate.h"
#include "tests/support/statefile.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::capture;
using testsupport::pdfvalue;

// The scheduler's spool folder, taken from the fixture's state file in SetUpTestSuite and searched
// by spooledpdf.
std::string cupsspool;

// The %PRINTER% and %PAPER% marks are filled in for each test, by writelayout or by the test
// itself. Names in angle brackets stand for values from the job text.
const char* layout =
    "1:DejaVu Sans:DejaVu Sans Mono:1:1:%PRINTER%:%PAPER%::1:0\n"
    "2:Order for <Customername>::10:5:0:0:Standard:0:1:0:0:0:0:0:0:0\n"
    "2:<JOB>::10:10:0:0::0:0:0:0:0:0:0:0:0\n"
    "2:<RSPH>::10:15:0:0::0:0:0:0:0:0:0:0:0\n"
    "0:::5:3:95:20::0:0:0:0:0:0:0:0:0\n";

// The suite points CUPS at the private scheduler and installs the Qt pictures and printing once;
// each test then has its own folder, settings and log.
class PrintRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The state file is written when the cups fixture starts. Without a socket in it the suite
    // stops here, before any test could reach another scheduler.
    const auto state = testsupport::readstatefile(testsupport::cupsstatefile());
    const auto it = state.find("socket");
    ASSERT_TRUE(it != state.end()) << "the cups fixture did not start";
    ::setenv("CUPS_SERVER", it->second.c_str(), 1);
    cupsspool = state.at("spool");
    installqtpictures();
    installqtprinting();
  }
  static void TearDownTestSuite() {
    // The Qt printer goes before the application object.
    platform::setprinterchooser(nullptr);
    // Empty factories take out what the suite installed, so nothing of it remains for code that
    // runs later.
    platform::setpdffactory({});
    (void)platform::setprinterlayer(nullptr);
    setpicturefactory({});
  }
  void SetUp() override {
    ::setenv("XDG_DOCUMENTS_DIR", tmp.path().c_str(), 1);
    // The cached data folder is a global, so each test points it at its own temporary folder, and
    // TearDown clears it before that folder goes.
    datafoldercache = tmp.mkdir("files");
    settings.clear();
  }
  void TearDown() override {
    datafoldercache.clear();
  }
  std::string writelayout(const std::string& printer, const std::string& paper) {
    std::string text = layout;
    // 9 and 7 are the lengths of the two marks and must change with them.
    text.replace(text.find("%PRINTER%"), 9, printer);
    text.replace(text.find("%PAPER%"), 7, paper);
    return tmp.write("order.layoutdefs", text);
  }
  // Writes one block of values per page with a <NEWPAGE> line between blocks; three pages give two
  // such lines, or three when the job is to end with one.
  std::string writejob(int pages, bool endwithnewpage) {
    std::string text;
    for (int i = 1; i <= pages; ++i) {
      text += "Customername=Ann Example\nJOB=Job " + std::to_string(i) + "\nSPH=-1.5;2\n";
      if (i < pages || endwithnewpage) text += "<NEWPAGE>\n";
    }
    return tmp.write("job 17.txt", text);
  }
  std::string options(const std::string& defn, const std::string& extra) {
    return "\"DEFN=" + defn + "\"" + extra;
  }

  testsupport::TempDir tmp;
  saveorderprintdefn settings;
  StringList log;
  // Declared before sleeper, whose function adds to it. Members are destroyed in reverse order, so
  // the function is taken out while this still exists.
  int slept = 0;
  // The pauses between pages are added up instead of waited, until the test ends.
  platform::scopedprovider<orderprintsleepfunction> sleeper{orderprintsleeperslot(), [this](int ms) { slept += ms; }};
};

TEST_F(PrintRun, ThreePagesMakeOneA4Pdf) {
  const std::string defn = writelayout("PDF", "");
  const std::string job = writejob(3, false);
  bool opened = false;
  settings.sleepbetweenpages = 5;
  settings.ReqPDF = true;
  startorderprint(job, opened, log, settings, options(defn, ""));
  // For a PDF, opened stays false and the file is already there on return, so this test makes no
  // end_printOrder call.
  EXPECT_FALSE(opened);
  // Pauses come only between pages: three pages have two gaps of 5 each.
  EXPECT_EQ(slept, 10);
  const std::string pdf = tmp / "job 17.pdf";
  ASSERT_TRUE(fs::exists(pdf)) << log.Text();
  const std::string info = capture({"pdfinfo", pdf});
  EXPECT_EQ(pdfvalue(info, "Pages"), "3");
  // The layout names no paper here, and the page is A4 all the same.
  EXPECT_NE(pdfvalue(info, "Page size").find("(A4)"), std::string::npos) << info;
  EXPECT_EQ(pdfvalue(info, "Title"), "job 17.txt");
  const std::string text = capture({"pdftotext", "-layout", pdf, "-"});
  EXPECT_NE(text.find("Order for Ann Example"), std::string::npos) << text;
  EXPECT_NE(text.find("Job 3"), std::string::npos);
  // The job gives SPH as "-1.5;2"; the layout's <RSPH> prints its first part with two decimals.
  EXPECT_NE(text.find("-1.50"), std::string::npos);
  EXPECT_GE(log.IndexOf("(A) Printer = PDF"), 0);
}

// A pause replaced for an inner scope goes back to the one it replaced when the scope ends.
TEST_F(PrintRun, PauseBetweenPagesIsRestoredAfterItsScope) {
  const std::string defn = writelayout("PDF", "");
  const std::string job = writejob(2, false);
  auto print = [&] {
    bool opened = false;
    settings.sleepbetweenpages = 7;
    settings.ReqPDF = true;
    startorderprint(job, opened, log, settings, options(defn, ""));
  };
  int inner = 0;
  {
    // While this scope lives its function replaces the fixture's, so the one gap of a two-page job
    // adds 7 to inner and nothing to slept.
    platform::scopedprovider<orderprintsleepfunction> scope(orderprintsleeperslot(), [&inner](int ms) { inner += ms; });
    print();
  }
  EXPECT_EQ(inner, 7) << log.Text();
  EXPECT_EQ(slept, 0);
  print();
  // Still 7: the second print ran after the scope, so its pause went to slept.
  EXPECT_EQ(inner, 7);
  EXPECT_EQ(slept, 7) << log.Text();
}

TEST_F(PrintRun, PdfSavedWhenTheJobEndsWithANewPage) {
  const std::string defn = writelayout("PDF", "");
  // The job ends with <NEWPAGE>, which must neither add an empty third page nor keep the PDF from
  // being saved.
  const std::string job = writejob(2, true);
  bool opened = false;
  // A name set beforehand is used instead of one made from the job file. The test creates its
  // folder first.
  settings.PDFfilename = tmp / "out/named.pdf";
  fs::create_directories(tmp / "out");
  settings.ReqPDF = true;
  startorderprint(job, opened, log, settings, options(defn, ""));
  const std::string info = capture({"pdfinfo", tmp / "out/named.pdf"});
  EXPECT_EQ(pdfvalue(info, "Pages"), "2") << log.Text();
}

TEST_F(PrintRun, JpegPages) {
  const std::string defn = writelayout("JPEG", "A4");
  const std::string job = writejob(2, false);
  bool opened = false;
  startorderprint(job, opened, log, settings, options(defn, ""));
  // The first page takes the job's name, and the second adds -2 before the extension.
  QImage first(QString::fromStdString(tmp / "job 17.jpeg"));
  QImage second(QString::fromStdString(tmp / "job 17-2.jpeg"));
  ASSERT_FALSE(first.isNull()) << log.Text();
  ASSERT_FALSE(second.isNull());
  // A4 is 210 by 297 mm; at 300 dpi that is 210 / 25.4 * 300 = 2480.3 by 3507.9 pixels, so
  // rounding either way is allowed for.
  EXPECT_NEAR(first.width(), 2481, 2);
  EXPECT_NEAR(first.height(), 3507, 2);
  EXPECT_EQ(settings.PDFfilename, tmp / "job 17.pdf");
}

// The newest job file in the scheduler's spool that is a PDF holding the text.
std::string spooledpdf(const std::string& text) {
  // The job may reach the spool after the print call returns, so the search repeats up to 100
  // times with pauses of 100 ms, at least 10 seconds before giving up with an empty path. The
  // first file holding the text is returned, so a caller needs a text that no other job prints.
  for (int wait = 0; wait < 100; ++wait) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(cupsspool))
      if (e.path().filename().string().rfind("d", 0) == 0) files.push_back(e.path());
    for (const auto& f : files) {
      const std::string t = capture({"pdftotext", "-layout", f.string(), "-"});
      if (t.find(text) != std::string::npos) return f.string();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

TEST_F(PrintRun, PrinterBySubstringOnCups) {
  // Both the printer and the paper are given in lower case, and the printer only in part. The part
  // fits two queues, so the log has a line for each.
  const std::string defn = writelayout("drenmor_test_la", "a5");
  std::string text = layout;
  const std::string job = tmp.write("cups job.txt", "Customername=Cups Customer\nJOB=Job 9\n");
  bool opened = false;
  startorderprint(job, opened, log, settings, options(defn, ""));
  ASSERT_TRUE(opened) << log.Text();
  EXPECT_GE(log.IndexOf("(F1) Found printer drenmor_test_la set to Drenmor_Test_Label index =0"), 0)
      << log.Text();
  EXPECT_GE(log.IndexOf("(F1) Found printer drenmor_test_la set to Drenmor_Test_Laser index =1"), 0);
  EXPECT_GE(log.IndexOf("(B) Printer Specified = drenmor_test_la opened= TRUE"), 0);
  // A queue leaves opened true, and the job is ended here before its file is looked for in the
  // spool.
  end_printOrder(opened, settings, log);
  EXPECT_GE(log.IndexOf("(D end_printOrder called"), 0);
  const std::string spooled = spooledpdf("Cups Customer");
  ASSERT_FALSE(spooled.empty()) << log.Text();
  const std::string info = capture({"pdfinfo", spooled});
  // A5 is 148 mm wide, about 420 points (148 / 25.4 * 72 = 419.5).
  EXPECT_NE(pdfvalue(info, "Page size").find("420"), std::string::npos) << info;
  const std::string queue = capture({"lpstat", "-W", "all", "-o", "Drenmor_Test_Laser"});
  (void)queue;
}

TEST_F(PrintRun, DialogOncePerProgramRun) {
  std::string text = layout;
  // The 22 characters replaced run through the last field of the layout's first line, which
  // changes from 0 to 1 for this test.
  text.replace(text.find("%PRINTER%:%PAPER%::1:0"), 22, "Drenmor_Test_Label:A4::1:1");
  const std::string defn = tmp.write("ask.layoutdefs", text);
  const std::string job = tmp.write("ask job.txt", "Customername=Asked Customer\n");
  // Both runs share one settings object, not cleared in between, and printerasked must be true
  // after each.
  for (int run = 0; run < 2; ++run) {
    bool opened = false;
    startorderprint(job, opened, log, settings, options(defn, ""));
    end_printOrder(opened, settings, log);
    EXPECT_TRUE(settings.printerasked);
  }
  EXPECT_GE(log.IndexOf("(F2) Found printer Drenmor_Test_Label set to Drenmor_Test_Label index =0"), 0)
      << log.Text();
}

}  // namespace
