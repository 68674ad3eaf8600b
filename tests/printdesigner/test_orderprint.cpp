/*
 * Runs whole print jobs through startorderprint and end_printOrder against the recording printer.
 * A job file holds NAME=value lines with <NEWPAGE> between pages, and a layout file says which
 * printer, paper and items to use. The start call finds the layout, selects the printer and draws
 * the pages; the end call closes the job and restores the printer. The settings object outlives a
 * single job, so the tests also check what a job leaves in it for the next one.
 */
#include <gtest/gtest.h>

#include "printdesigner/orderprint.h"
#include "tests/printdesigner/printtest.h"

namespace {

// The first line holds the page set-up, among it the fonts, printer, paper A5, 2 copies and the
// dialog switch; the others are items, and one may have a name in front. %PRINTER% and %ASK% are
// filled in by writelayout.
const char* layouttext =
    "1:DejaVu Sans:DejaVu Sans Mono:0:1:%PRINTER%:A5::2:%ASK%\n"
    "2:<JOB>::10:10:0:0::0:0:0:0:0:0:0:0:0\n"
    "name=2:<DELIVERYNOTE>:Delivery note:10:20:0:0::0:0:0:0:0:0:0:0:0\n"
    "2:<PRICEDROP>::0:3:0:0::0:0:0:0:0:0:0:0:0\n";

class OrderPrint : public PrintTest {
 protected:
  std::string writelayout(const std::string& name, const std::string& printer,
                          const std::string& ask = "0") {
    // Works on a copy, so the template keeps its placeholders. The lengths 9 and 5 are those of
    // the placeholders and must change with them.
    std::string t = layouttext;
    t.replace(t.find("%PRINTER%"), 9, printer);
    t.replace(t.find("%ASK%"), 5, ask);
    return tmp.write(name, t);
  }
  // The quotes belong to the option text and hold the path together as one option.
  std::string defn(const std::string& file) { return "\"DEFN=" + file + "\""; }
  saveorderprintdefn settings;
  StringList log;
};

// Zero forced copies end the job before anything is logged or sent to the printer. The request is
// used up all the same, so the next job is not suppressed.
TEST_F(OrderPrint, ForcedCopiesZeroPrintsNothing) {
  settings.forcecopiesset = true;
  settings.forcecopies = 0;
  bool opened = false;
  startorderprint(tmp.write("job.txt", "JOB=1\n"), opened, log, settings, "");
  EXPECT_TRUE(log.Empty());
  EXPECT_FALSE(settings.forcecopiesset);
  EXPECT_TRUE(printer->calls.empty());
}

// The 3 wins over the 2 copies in the layout. It holds for one job: the start call itself sets the
// count back to -1 and clears the flag.
TEST_F(OrderPrint, ForcedCopiesReplaceTheLayouts) {
  settings.forcecopiesset = true;
  settings.forcecopies = 3;
  bool opened = false;
  startorderprint(tmp.write("job.txt", "JOB=1\n"), opened, log,
                  settings, defn(writelayout("a.layoutdefs", "")));
  EXPECT_EQ(printer->ncopies, 3);
  EXPECT_EQ(settings.forcecopies, -1);
  EXPECT_FALSE(settings.forcecopiesset);
  end_printOrder(opened, settings, log);
}

TEST_F(OrderPrint, DefinitionFiles) {
  bool opened = false;
  const std::string job = tmp.write("job.txt", "JOB=1\n");
  // The file named in the options does not exist and the data folder has no layout yet, so the
  // search ends at the program's own folder.
  startorderprint(job, opened, log, settings, defn(tmp / "none.layoutdefs"));
  EXPECT_EQ(log[1], "Starting printer index = 0");
  EXPECT_EQ(log[2], tmp / "none.layoutdefs");
  EXPECT_EQ(log[3], "Missing:" + tmp / "none.layoutdefs");
  EXPECT_EQ(log[4], "Definition file:" + exefolder() + "printorder.layoutdefs");
  end_printOrder(opened, settings, log);
  log.Clear();
  // Written only after the first run, which had to find the data folder empty. With no DEFN option
  // this file is now used, and no "Missing" line comes before it.
  const std::string standard = writelayout("files/layout_files/printorder.layoutdefs", "");
  startorderprint(job, opened, log, settings, "");
  EXPECT_EQ(log[2], "Definition file:" + standard);
  EXPECT_EQ(log[3], "Definitions:4");
  EXPECT_EQ(log[4], "Defn loaded");
  EXPECT_EQ(log[5], "Filename=" + job);
  end_printOrder(opened, settings, log);
}

// "lab_la" fits both Lab_Label and Lab_Laser, ignoring case, and the search goes on to the end, so
// index 2 is kept. A5 is then looked up among that queue's own papers, which gives 11.
TEST_F(OrderPrint, PrinterByPartOfItsNameAndTheLogLines) {
  bool opened = false;
  const std::string job = tmp.write("job 5.txt", "JOB=Job five\n<NEWPAGE>\nJOB=Job six\n");
  settings.sleepbetweenpages = 7;
  startorderprint(job, opened, log, settings, defn(writelayout("a.layoutdefs", "lab_la")));
  EXPECT_TRUE(opened);
  EXPECT_EQ(printer->index, 2) << "the last match wins";
  EXPECT_EQ(printer->paper, 11);
  EXPECT_EQ(printer->ncopies, 2);
  EXPECT_EQ(settings.sleepbetweenpages, 0);
  EXPECT_EQ(printer->calls, (std::vector<std::string>{"begin:job 5.txt", "newpage"}));
  const std::vector<std::string> want = {
      "(A) Printer = lab_la",
      "(A) Papername = A5",
      "(A) Current printer =0 Office_Laser",
      "(A) Page Width = 4960 Page Height = 7016",
      "(F1) Found printer lab_la set to Lab_Label index =1",
      "(F1) Found printer lab_la set to Lab_Laser index =2",
      "(F4) saved printer set to Lab_Laser",
      "(B)Printer begin",
      "(B) Printer Specified = lab_la opened= TRUE",
      "(C) Saved printer = Lab_Laser",
      "(C) Printer data = 2 TRUE job 5.txt",
  };
  for (const std::string& line : want) EXPECT_GE(log.IndexOf(line), 0) << line << "\n" << log.Text();
  // Two pages with two texts each; the price drop item draws nothing. Positions are percentages of
  // 4960 by 7016: 10% of 7016 is 701.6, printed at 702.
  ASSERT_EQ(printer->page.calls.size(), 4u);
  EXPECT_EQ(printer->page.calls[0], "text 496 702 Job five");
  EXPECT_EQ(printer->page.calls[2], "text 496 702 Job six");
  end_printOrder(opened, settings, log);
  EXPECT_EQ(printer->calls.back(), "end");
  // The end call goes back to the queue that was current before the job.
  EXPECT_EQ(printer->index, 0);
  EXPECT_GE(log.IndexOf("(D) Printer index restored to 0"), 0);
  EXPECT_GE(log.IndexOf("(D) After Restoreprintersettings 0 FALSE Office_Laser"), 0);
}

TEST_F(OrderPrint, DialogOnceThenTheChosenPrinter) {
  int shown = 0;
  // Stands in for the printer dialog and picks Lab_Label. It refers to the local counter, so it
  // must not be called after the test; TearDown removes it.
  platform::setprinterchooser([&](platform::PrinterLayer& p) {
    ++shown;
    p.setprinterindex(1);
    return true;
  });
  const std::string layout = writelayout("a.layoutdefs", "", "1");
  const std::string job = tmp.write("job.txt", "JOB=1\n");
  // Both runs share settings: the first stores the chosen name there, and the second finds the
  // printer by that name without asking again.
  for (int run = 0; run < 2; ++run) {
    bool opened = false;
    startorderprint(job, opened, log, settings, defn(layout));
    end_printOrder(opened, settings, log);
  }
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(settings.savedsettings.selectedprintername, "Lab_Label");
  EXPECT_GE(log.IndexOf("(F2) Found printer Lab_Label set to Lab_Label index =1"), 0) << log.Text();
}

// A refusal by the printer becomes a log line with the printer's own message after it, and the
// start call still returns, with opened left false.
TEST_F(OrderPrint, FailingPrinter) {
  printer->failbegin = true;
  printer->failsettings = true;
  bool opened = false;
  startorderprint(tmp.write("job.txt", "JOB=1\n"), opened, log, settings,
                  defn(writelayout("a.layoutdefs", "")));
  EXPECT_FALSE(opened);
  EXPECT_GE(log.IndexOf("(B) Printer begin failed: Printer is not ready"), 0) << log.Text();
  EXPECT_GE(log.IndexOf("Set copies Printer refused the copies"), 0);
  EXPECT_GE(log.IndexOf("Set Portrait:Printer refused the orientation"), 0);
  EXPECT_GE(log.IndexOf("(B) Printer Specified =  opened= FALSE"), 0);
}

TEST_F(OrderPrint, CreditPage) {
  bool opened = false;
  startorderprint(tmp.write("job.txt", "JOB=1\nTotalNett=-2\n<NEWPAGE>\nJOB=2\n"), opened, log,
                  settings, defn(writelayout("a.layoutdefs", "")));
  ASSERT_EQ(printer->page.calls.size(), 4u);
  // The negative total belongs to the first page only. There the delivery note text is blank; the
  // second page has no total and prints it again, so values do not carry over a <NEWPAGE>.
  EXPECT_EQ(printer->page.calls[1], "text 496 1403 ");
  EXPECT_EQ(printer->page.calls[3], "text 496 1403 Delivery note");
  end_printOrder(opened, settings, log);
}

// Three pages per run give one warning, and the next run warns again.
TEST_F(OrderPrint, PaperWarningOncePerRunWithoutPrinters) {
  printer->queues.clear();
  printer->index = -1;
  auto warnings = [this] {
    int n = 0;
    for (const auto& call : prompt.calls)
      n += call.text.rfind("Error on getting Printer Paper sizes:", 0) == 0;
    return n;
  };
  const std::string layout = writelayout("a.layoutdefs", "PDF");
  const std::string job =
      tmp.write("job.txt", "JOB=1\n<NEWPAGE>\nJOB=2\n<NEWPAGE>\nJOB=3\n");
  for (const char* options : {" pdf", " Jpeg"}) {
    // The prompt keeps its calls over both runs, so only the difference counts.
    const int before = warnings();
    bool opened = false;
    startorderprint(job, opened, log, settings, defn(layout) + options);
    end_printOrder(opened, settings, log);
    EXPECT_EQ(warnings() - before, 1) << options;
  }
  EXPECT_EQ(prompt.calls.size(), 2u) << "nothing else is shown";
}

}  // namespace
