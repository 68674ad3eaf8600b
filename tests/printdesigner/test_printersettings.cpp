/*
 * Checks how tlayoutdefn borrows the current printer and gives it back, and the settings it keeps
 * for itself. Its constructor saves the printer's copies, orientation and paper,
 * setprintersettings picks a paper by name, and the destructor restores what was saved. The tests
 * work on the fixture's fake printer directly, so whatever a layout should save has to be set
 * before the layout is made. The remaining tests cover the paper list of a queue, the scale kept
 * in layouts.ini, the page sizes for PDF and the JPEG picture.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "printdesigner/layoutmanu.h"
#include "tests/printdesigner/printtest.h"

namespace {

using platform::PrinterOrientation;

class PrinterSettings : public PrintTest {};

TEST_F(PrinterSettings, SavedAndRestoredAroundALayout) {
  printer->ncopies = 2;
  printer->orient = PrinterOrientation::Portrait;
  {
    tlayoutdefn lay;
    EXPECT_FALSE(lay.printersettingssaved) << "cleared at the end of construction";
    EXPECT_EQ(lay.Saveprinter.copies, 2);
    EXPECT_EQ(lay.Saveprinter.papername, "A4");
    EXPECT_EQ(lay.Saveprinter.selectedprintername, "Office_Laser");
    printer->ncopies = 5;
    printer->orient = PrinterOrientation::Landscape;
    lay.setprintersettings("Letter");
    EXPECT_EQ(printer->paper, 1);
  }
  // The layout's destructor has run by now: copies went 5 to 2, the orientation back to Portrait
  // and the paper from 1 to 9.
  EXPECT_EQ(printer->ncopies, 2);
  EXPECT_EQ(printer->orient, PrinterOrientation::Portrait);
  EXPECT_EQ(printer->paper, 9);
}

TEST_F(PrinterSettings, NothingChangesWhilePrinting) {
  tlayoutdefn lay;
  // During a job neither call may touch the printer; otherwise the paper would become 11 for A5.
  printer->active = true;
  printer->ncopies = 4;
  lay.restoreprintersettings();
  lay.setprintersettings("A5");
  EXPECT_EQ(printer->ncopies, 4);
  EXPECT_EQ(printer->paper, 9);
  // The layout is destroyed after this line, so its restore finds an idle printer.
  printer->active = false;
}

TEST_F(PrinterSettings, PaperByName) {
  // Names match whatever their case, and A4 and A5 are found even on queue 1, which lists neither
  // under that name. Tabloid is unknown there, so the paper stays at the 301 set before the call,
  // and no message is shown.
  struct Case {
    int queue;
    const char* name;
    int number;
  } cases[] = {{0, "letter", 1}, {0, "a5", 11}, {1, "label 4X6", 300}, {1, "a4", 9},
               {1, "A5", 11},    {2, "A4", 9},  {1, "Tabloid", 301}};
  for (const Case& k : cases) {
    printer->index = k.queue;
    printer->paper = 301;
    tlayoutdefn lay;
    lay.setprintersettings(k.name);
    EXPECT_EQ(printer->paper, k.number) << k.name;
  }
  EXPECT_TRUE(prompt.calls.empty());
}

TEST_F(PrinterSettings, PaperNameOfTheCurrentPaper) {
  printer->index = 1;
  printer->paper = 300;
  tlayoutdefn lay;
  std::string name = "unchanged";
  lay.getprintersettings(name);
  EXPECT_EQ(name, "Label 4x6");
  EXPECT_EQ(lay.papersizes.names.Count(), 2);
  // The same layout object follows the change of queue. Paper 9 is "a4" here but "A4" on
  // Office_Laser, so names should be compared without regard to case.
  printer->index = 2;
  printer->paper = 9;
  lay.getprintersettings(name);
  EXPECT_EQ(name, "a4");
  EXPECT_EQ(printer->paper, 9);
}

TEST_F(PrinterSettings, PaperCountMismatch) {
  // Three names against two numbers cannot be paired, so B5 has no number: setting it shows one
  // message and leaves the paper at 11.
  printer->queues.push_back({"Broken", {"A4", "A5", "B5"}, {9, 11}});
  printer->index = 3;
  printer->paper = 11;
  tlayoutdefn lay;
  EXPECT_EQ(lay.Saveprinter.papername, "") << "getting the paper gives up silently";
  prompt.calls.clear();
  lay.setprintersettings("B5");
  ASSERT_EQ(prompt.calls.size(), 1u);
  EXPECT_EQ(prompt.calls[0].text,
            "Error on getting Printer Paper sizes:DeviceCapabilities reports different numbe of "
            "papers and  paper names!");
  EXPECT_EQ(printer->paper, 11);
  lay.setprintersettings("a4");
  EXPECT_EQ(printer->paper, 9) << "A4 and A5 always get their numbers";
}

TEST_F(PrinterSettings, FailingPrinter) {
  tlayoutdefn lay;
  // An index with no queue behind it is reported by false and a log line, not by an exception, and
  // the object stays usable.
  EXPECT_FALSE(lay.setprinterindex(7));
  EXPECT_EQ(lay.errorloglist.Strings(0), "Set printer index to 7 Printer selected is not valid");
  EXPECT_TRUE(lay.setprinterindex(2));
  EXPECT_EQ(lay.getcurrentprinterindex(), 2);
  printer->failsettings = true;
  lay.restoreprintersettings();
  EXPECT_FALSE(lay.printersettingssaved);
  // Switched off before the layout's destructor uses the printer again.
  printer->failsettings = false;
}

TEST_F(PrinterSettings, Fillpapernames) {
  tpaperlist list;
  // Filling the list also selects the queue and leaves it selected, which is why the index is 1
  // afterwards. A bad index throws here, unlike in setprinterindex.
  fillpapernames(list, 1);
  EXPECT_EQ(printer->index, 1);
  ASSERT_EQ(list.names.Count(), 2);
  EXPECT_EQ(list.names[1], "A4 Full");
  EXPECT_EQ(list.numberof("a4 full"), 301);
  EXPECT_EQ(list.numberof("A3"), -1);
  EXPECT_THROW(fillpapernames(list, 9), platform::PrinterError);
}

TEST_F(PrinterSettings, LocalScale) {
  tlayoutdefn lay;
  lay.readlocal("");
  EXPECT_EQ(lay.layoutdefaults.localshapeskale, 0) << "nothing for an empty name";
  lay.readlocal("invoice");
  EXPECT_EQ(lay.layoutdefaults.localshapeskale, 1) << "no file, no section";
  lay.layoutdefaults.localshapeskale = 1.25;
  // The value saved under PrintOrder serves as the default for other layouts. "labels" has a
  // section without a scale and "none" has no section, so both read 1.25, while "invoice" reads
  // its own 0.9.
  lay.savelocal("PrintOrder");
  lay.layoutdefaults.localshapeskale = 0.9;
  lay.savelocal("invoice");
  std::ofstream(local() + "layouts.ini", std::ios::app) << "[labels]\r\nOther=3\r\n";
  struct Case {
    const char* layout;
    double scale;
  } cases[] = {{"invoice", 0.9}, {"INVOICE", 0.9}, {"labels", 1.25}, {"none", 1.25}};
  for (const Case& k : cases) {
    lay.readlocal(k.layout);
    EXPECT_DOUBLE_EQ(lay.layoutdefaults.localshapeskale, k.scale) << k.layout;
  }
}

TEST_F(PrinterSettings, PageFormats) {
  tlayoutdefn lay;
  struct Case {
    void (tlayoutdefn::*set)();
    int w, h, fs;
  } cases[] = {{&tlayoutdefn::setforpdf, 2481, 3507, 4},
               {&tlayoutdefn::setforpdflargerpage, 2481, 3507, 4},
               {&tlayoutdefn::setforpdfstandard, 595, 842, 1},
               {&tlayoutdefn::setforpdflargerpagelandscape, 3507, 2481, 4},
               {&tlayoutdefn::setforpdfstandardlandscape, 842, 595, 1}};
  for (const Case& k : cases) {
    // A value other than 1 shows that each format resets the scale.
    lay.layoutdefaults.shapeskale = 3;
    (lay.*k.set)();
    EXPECT_EQ(lay.layoutdefaults.width, k.w);
    EXPECT_EQ(lay.layoutdefaults.height, k.h);
    EXPECT_EQ(lay.layoutdefaults.fontscale, k.fs);
    EXPECT_EQ(lay.layoutdefaults.shapeskale, 1.0);
  }
}

TEST_F(PrinterSettings, JpegPicture) {
  tlayoutdefn lay;
  lay.setasjpeg();
  ASSERT_TRUE(lay.jpegdata.Jpeg);
  EXPECT_EQ(lay.jpegdata.Jpeg->width(), 4960);
  EXPECT_EQ(lay.jpegdata.Jpeg->height(), 7016);
  // 600 dpi over 96: the font grows until "MMMM" is six times as wide.
  EXPECT_GE(lay.jpegdata.Jpeg->canvas().font().size, 6 * 8);
  EXPECT_FALSE(lay.saveasjpeg(tmp / "x.jpeg")) << "recording pictures cannot be saved";
  // The picture is released even when saving it fails.
  EXPECT_FALSE(lay.jpegdata.Jpeg);
}

}  // namespace
