/*
 * Checks the name=value text that makeprintdata builds from an order, its job record, the lab
 * settings and the customer. SetUp fills one complete job, the tests alter the fields they are
 * about, and run() returns the text as lines that values() filters by name. Some names come back
 * on every page, so a test compares either the first value or the number of values. The reload
 * test instead takes its job from the database, and for that it swaps the global QZRDataModule
 * during the call.
 */
#include <gtest/gtest.h>

#include "db/labconfigrec.h"
#include "jobs/QZRDataMod.h"
#include "jobs/printdata.h"
#include "jobs/qzrorder.h"
#include "tables/zycustomer.h"
#include "tests/jobs/jobsdbtest.h"
#include "tests/support/tempdir.h"

namespace {

class PrintData : public ::testing::Test {
 protected:
  void SetUp() override {
    order.AutoJobnum = 7;
    order.OrderId = "O7";
    order.OrderStatus = 10;
    order.EnteredDate = "261210101500";
    jobs.OrderId = "O7";
    // One name=value pair per line, with right and left eye separated by a semicolon. The text
    // must end in a newline, because later tests append their own lines to it with +=.
    jobs.JobData =
        "Sph=-1.50;+2.00\nCyl=-0.50;~\nAxis=90;~\nAdd=2.00;2.00\nPD=64\nNEARPD=60\n"
        "refer=ab12-c\nTotalNett=10.00\nCoat=None;HMC\nTrf=2\ntray=T9\nFrameb=30\n"
        "Height=20;20\nHtDir=3;3\nBoxht=;18\nPOLISH=1\nSup=Stock;\n";
    // Items are separated by bars and their fields by colons, starting with code, description and
    // quantity. The lens descriptions end in the prescription, which the output splits off: "Lens
    // one" goes to Priceproduct and "-1.50/-0.50@90 2.00" to Pricesize.
    jobs.PriceData = "LENS1:Lens one -1.50/-0.50@90 2.00:1:10:0:10:A|LENS1:Lens one +2.00/-0.50@90 2.00:1:10:0:10:A|"
                     "POST:Postage:1:3:0:3:A:P:0";
    jobs.CommentData = "first|Entered EDI: urgent please|other";
    lab.labname = "Test Lab";
    lab.Finishedmess = "Finished";
    lab.Inhousemess = "In house";
    lab.Orderedinmess = "Ordered";
    lab.TrafficNotSuitablemess = "Not for night driving";
    customer.account = "C1";
    customer.name = "Ann Optics";
  }
  // The empty file name makes makeprintdata hand the text back in result, and it also shows up as
  // an empty Filename line.
  StringList run(int lpp, const StringList* extra = nullptr) {
    std::string result;
    makeprintdata("", order, jobs, lab, customer, lpp, extra, result);
    StringList out;
    out.SetText(result);
    return out;
  }
  // Keeps output order, so front() is the value on the first page. Matching the name together with
  // its equals sign stops ReferStore from also picking up ReferStore2. A name that is absent gives
  // an empty vector, on which front() must not be called.
  static std::vector<std::string> values(const StringList& out, const std::string& name) {
    std::vector<std::string> v;
    for (const std::string& line : out)
      if (line.rfind(name + "=", 0) == 0) v.push_back(line.substr(name.size() + 1));
    return v;
  }
  // The input records are plain members that a test may change before run(). The framework builds
  // a new fixture for each test, so no change carries over.
  tdborderrec order;
  tdbjobsrec jobs;
  tlabconfigrec lab;
  customerdefn customer;
};

TEST_F(PrintData, FirstPageLines) {
  const StringList out = run(20);
  // The plus lines hold the prescription in plus cylinder form: sphere -1.50 with cylinder -0.50
  // at 90 becomes -1.50 - 0.50 = -2.00, cylinder +0.50, axis 90 + 90 = 180. The minus lines keep
  // it as entered. COMMENT is only what follows "Entered EDI:" in the middle comment, its leading
  // blank included. Totalqty is 2 because the postage item is not counted.
  const std::pair<const char*, const char*> want[] = {
      {"RSPH+", "-2.00"},     {"RCYL+", "0.50"},        {"RAXIS+", "180"},
      {"RSPH-", "-1.50"},     {"LSPH-", "2.00"},        {"ROUTE", "Finished;In house"},
      {"RINSET", "2.00"},     {"RRIMHT", "20"},         {"LRIMHT", "20"},
      {"TRAY+", "T9+"},       {"TRAY-", "T9-"},         {"ORD4", "0007"},
      {"COMMENT", " urgent please"}, {"_POLISH", "POLISH"}, {"Coat", ";HMC"},
      {"Traffic", "Not for night driving"}, {"Refernum", "ab12"}, {"Referelse", "c"},
      {"ReferFirst", "ab12"}, {"ReferSecond", "c"}, {"ReferStore", "AB12 C"},
      {"ReferStore2", "AB12-C"}, {"Customername", "Ann Optics"}, {"Labname", "Test Lab"},
      {"Pricecode", "LENS1|LENS1|POST"}, {"Priceeye", "R|L|P"}, {"Postage", "3.00"},
      {"TotPages", "1"}, {"Totalqty", "2"}, {"Filename", ""}, {"Jobnum", "7"},
  };
  for (const auto& [name, value] : want) {
    const auto v = values(out, name);
    ASSERT_FALSE(v.empty()) << name;
    EXPECT_EQ(v.front(), value) << name;
  }
  // TotalNett is in the job text but must not reach the print data.
  EXPECT_TRUE(values(out, "TotalNett").empty());
  // Postage has no size, so its place after the last bar stays empty and the columns keep the same
  // number of entries.
  EXPECT_EQ(values(out, "Pricesize").front(), "-1.50/-0.50@90 2.00|+2.00/-0.50@90 2.00|");
  EXPECT_EQ(values(out, "Priceproduct").front(), "Lens one|Lens one|Postage");
}

TEST_F(PrintData, PageBreaks) {
  jobs.PriceData = "A:a:1:1:0:1:P1:R:0|B:b:1:1:0:1:P1:L:0|C:c:1:1:0:1:P1:F:0";
  struct Case {
    int lpp, pages;
    // A page takes one price line fewer than lpp: with 3 the first page holds A and B, and C needs
    // a second. With 1 no price line fits on the first page, which gives 1 + 3 = 4 pages, and 0 or
    // a negative lpp must end the same way instead of looping.
    const char* firstpagecodes;
  } cases[] = {{1, 4, ""}, {0, 4, ""}, {-3, 4, ""}, {2, 3, "A"}, {3, 2, "A|B"}, {4, 1, "A|B|C"}};
  for (const Case& k : cases) {
    const StringList out = run(k.lpp);
    EXPECT_EQ(values(out, "Page").size(), static_cast<std::size_t>(k.pages)) << k.lpp;
    EXPECT_EQ(values(out, "TotPages").front(), std::to_string(k.pages)) << k.lpp;
    EXPECT_EQ(values(out, "Pricecode").front(), k.firstpagecodes) << k.lpp;
    // Filename and Totalqty belong to the whole print, so they appear once however many pages
    // there are.
    EXPECT_EQ(values(out, "Filename").size(), 1u);
    EXPECT_EQ(values(out, "Totalqty").size(), 1u);
    EXPECT_EQ(out[out.Count() - 1], "Totalqty=3");
  }
}

TEST_F(PrintData, WholesaleColumns) {
  // The product name comes from the W line, not from the "ignored" text in PriceData, and the size
  // "65  2.50 -0.75" is cut out of it, leaving "Single vision*".
  jobs.JobData = "OT=31\nrefer=X\nW0=L,SV65,Single vision 65  2.50 -0.75*,65  2.50 -0.75,Pat A,2,OPC1,B1\n"
                 "W1=O,CASE,Case,,Pat B,0,OPC2,B2\nW2=F,FR1,Frame,,Pat C,0,OPC3,B3\n";
  jobs.PriceData = "SV65:ignored:2:1:0:1:A:R:0|CASE:Case:0:1:0:1:A:O:0|FR1:Frame:0:1:0:1:A:F:0";
  lab.separatesize = true;
  lab.alwayspluscyl = true;
  lab.excludezeroqty = true;
  lab.gapbetweenproducts = true;
  // Each column has five entries that must stay aligned: gap, lens, gap, case, gap. The case also
  // has quantity 0 but is kept; only the frame is dropped. In plus cylinder form, 2.50 -0.75
  // becomes 2.50 - 0.75 = +1.75 with +0.75.
  const StringList out = run(20);
  // A gap before every new code; the frame of quantity 0 is left out, its gap stays.
  EXPECT_EQ(values(out, "W-Code").front(), " |SV65||CASE|");
  EXPECT_EQ(values(out, "W-Line").front(), " |1||2|");
  EXPECT_EQ(values(out, "W-Dia").front(), " |65|||");
  EXPECT_EQ(values(out, "W-Rx").front(), " | +1.75 +0.75|||");
  EXPECT_EQ(values(out, "Pricecode").front(), " |SV65||CASE|");
  EXPECT_EQ(values(out, "Priceproduct").front(), " |Single vision*||Case|");
  EXPECT_EQ(values(out, "Pricesize").front(), " |65|||");
  EXPECT_EQ(values(out, "Totalqty").front(), "2");
}

TEST_F(PrintData, ComparisonAxesAreWholeNumbers) {
  // The bar separates right from left. Powers are in hundredths, so -150 prints as -1.50, while an
  // axis of 90 must not be divided and stays 90.
  jobs.JobData += "CMP=-150:-50:90:200:::-150:-50:90:::90|-100:0:45:200::::::::::45\n";
  const StringList out = run(20);
  EXPECT_EQ(values(out, "RCMP_MSPH").front(), "-1.50");
  EXPECT_EQ(values(out, "RCMP_MAXIS").front(), "90");
  EXPECT_EQ(values(out, "RCMP_DRAXIS").front(), "90");
  EXPECT_EQ(values(out, "RCMP_NRAXIS").front(), "90");
  EXPECT_EQ(values(out, "LCMP_MAXIS").front(), "45");
  // An empty field still produces its line, with no value rather than 0.00.
  EXPECT_EQ(values(out, "LCMP_MPRVM").front(), "");
}

TEST_F(PrintData, RadiiFromTheGlazingFile) {
  testsupport::TempDir tmp;
  std::string oma = "JOB=7\r\nTRCFMT=1;36;E;R;F\r\n";
  // Three lines of 12 radii make up the 36 announced in the TRCFMT header.
  for (int i = 0; i < 36; i += 12) oma += "R=2000;2000;2000;2000;2000;2000;2000;2000;2000;2000;2000;2000\r\n";
  oma += "TRCFMT=1;36;E;L;F\r\n";
  for (int i = 0; i < 36; i += 12) oma += "R=2000;2000;2000;2000;2000;2000;2000;2000;2000;2000;2000;2000\r\n";
  tmp.write("T9.oma", oma);
  lab.useglazingshape = true;
  lab.glazingfolder = tmp.path();
  lab.glazingext = ".oma";
  order.JobTray = "T9";
  jobs.JobData += "ShapeSource=2\n";
  StringList out = run(20);
  // The job text has no radii of its own, so they are taken from the file named by the glazing
  // folder, the order's JobTray and the extension.
  EXPECT_EQ(printdatamessages()[0], "No radii 2 TRUE 10");
  ASSERT_FALSE(values(out, "RADII").empty()) << printdatamessages().Text();
  EXPECT_EQ(values(out, "RADII").front().substr(0, 4), "2000");
  // A tray id that is more than one file name reads nothing.
  order.JobTray = "../T9";
  out = run(20);
  EXPECT_TRUE(values(out, "RADII").empty());
  EXPECT_EQ(values(out, "Shapedia").front(), "Shape;Shape");
  EXPECT_EQ(printdatamessages()[1], "Glazing file name refused: ../T9");
}

TEST_F(PrintData, SavedToAFile) {
  testsupport::TempDir tmp;
  std::string unused;
  // DeliveryBox is printed under the name Customerbox, while Extra passes through unchanged.
  const StringList extra = {"DeliveryBox=Box 4", "Extra=1"};
  makeprintdata(tmp / "print.txt", order, jobs, lab, customer, 20, &extra, unused);
  const std::string text = testsupport::TempDir::read(tmp / "print.txt");
  EXPECT_NE(text.find("Customerbox=Box 4"), std::string::npos);
  EXPECT_NE(text.find("Extra=1"), std::string::npos);
  EXPECT_NE(text.find("Filename=" + tmp / "print.txt"), std::string::npos);
}

class PrintDataReload : public jobstest::JobsDbTest {};

TEST_F(PrintDataReload, MismatchReloadsTheJob) {
  addjob(7, "O7");
  TQZRDataModule dm;
  // The smart pointer only borrows the fixture's object. It has to be released before dm is
  // destroyed, or the object would be deleted by dm although the fixture still holds it.
  dm.DBJobs.reset(&openjobs());
  TQZRDataModule* before = QZRDataModule;
  // Until the old pointer is put back nothing may leave the test early, as the global would go on
  // pointing at a destroyed dm.
  QZRDataModule = &dm;
  tdborderrec order;
  order.AutoJobnum = 7;
  order.OrderId = "O7";
  tdbjobsrec stale;
  // O1 differs from the order's O7, and that mismatch sets off the reload.
  stale.OrderId = "O1";
  stale.JobData = "Lens=OLD;OLD";
  std::string result;
  makeprintdata("", order, stale, tlabconfigrec{}, customerdefn{}, 10, nullptr, result);
  QZRDataModule = before;
  (void)dm.DBJobs.release();
  EXPECT_EQ(printdatamessages()[0], "Order / jobsrec mismatch - reload");
  EXPECT_EQ(printdatamessages()[1], "Order / jobsrec mismatch - Found in CDS");
  // The caller's record is itself overwritten with the reloaded job, not just the printed text.
  EXPECT_EQ(stale.OrderId, "O7");
  EXPECT_NE(result.find("Lens=ABC;ABC"), std::string::npos);
}

}  // namespace
