// Printing a job file through a print layout: every page of the file ("<NEWPAGE>" lines end a
// page) is drawn item by item with its tags filled from the page, on the printer, into one
// PDF document per run, or into JPEG pictures. The run writes what it chose and did to a log
// that the caller owns.
#pragma once

#include <functional>
#include <string>

#include "base/qzrtypes.h"
#include "printdesigner/layoutmanu.h"

// The settings of the order printing run, one record for the program.
struct saveorderprintdefn {
  Saveprinterdefn savedsettings;
  bool printerasked = false;   // the user chose a printer in the dialog during this program run
  bool ReqPDF = false;
  bool ignoreimage = false;    // skip image items on the next page only
  std::string PDFfilename;     // PDF and JPEG output name; empty: the job file's name
  int beforeprinterindex = 0;
  bool ReqAskforPrinter = false;
  int sleepbetweenpages = 0;   // milliseconds after each page; one run
  bool forcecopiesset = false;
  int forcecopies = 0;         // copies for the next run; 0 suppresses it
  StringList shownwarnings;    // printer warnings shown in the last run, so its end repeats none

  void clear() { *this = saveorderprintdefn{}; }
  void clearPDF() {
    PDFfilename.clear();
    ReqPDF = false;
  }
  void clearprinterasked() { printerasked = false; }
};

// The program's record, set up at first use from the printer (font, copies, paper).
saveorderprintdefn& orderprintsettings();

// Prints the job file. options may name the layout as "\"DEFN=<file>\"" and hold "pdf" or
// "Jpeg" to choose the output. printeropened is kept by the caller between runs on the same
// printer document.
void startorderprint(const std::string& jobfile, bool& printeropened, StringList& log,
                     saveorderprintdefn& settings, const std::string& options);
// Ends the printer's document and puts the printer back as it was before the run.
void end_printOrder(bool printeropened, saveorderprintdefn& settings, StringList& log);

// The pause between pages; tests put one that records instead of sleeping in the slot for a
// scope (platform::scopedprovider). An empty function is the real wait.
using orderprintsleepfunction = std::function<void(int milliseconds)>;
void setorderprintsleeper(orderprintsleepfunction sleeper);
orderprintsleepfunction& orderprintsleeperslot();
