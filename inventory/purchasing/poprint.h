// Purchase-order printing: a print file of name=value lines ("<NEWPAGE>" ends a page) drawn
// page by page through the items of a ".layoutdefs" file onto the printer, into one PDF
// document per run or into JPEG pictures. Everything is drawn through the print layout class
// and the platform's printer and canvas, as the order printing does.
#pragma once

#include <memory>
#include <string>

#include "base/qzrtypes.h"
#include "platform/printer.h"

// The unit's settings: callers set forcepdf before printing; pdffilename is the name of the
// last PDF written.
struct tprintposettings {
  bool forcepdf = false;
  std::string pdffilename;
  void clear() {
    forcepdf = false;
    pdffilename.clear();
  }
};
tprintposettings& printposettings();

// The state of one run, shared by its steps.
struct tpoprintrun {
  std::string filename;   // the print file
  std::string defnname;   // the caller's definitions name (may hold "pdf", "Jpeg", "DEFN=")
  StringList pagelines;   // the page being gathered
  StringList defn;        // the definition lines; line 0 is the page header
  double linedrop = 0;    // the "<LINEDROP>" item's y, 0 when the definitions have none
  double pagescale = 0;   // dots per millimetre of the last page, times the header's scale
  bool create = false;    // the "create" switch: list each page's names
  StringList fields;
  std::unique_ptr<platform::PdfDocument> pdf;
  std::string pdfname;
  int jpegpages = 0;
};

// Prints the whole file. printing must be false on entry and becomes true once the printer has
// started a document; the caller then calls end_printPO, also after an exception.
void startpoprint(const std::string& filename, bool& printing, StringList& log,
                  const std::string& defnname);
// Ends the printer's document when printing is true.
void end_printPO(bool printing);

// The definition file of the run: the "defn=" switch, a "\"DEFN=<file>\" " name when that
// file exists, else "printPO.layoutdefs" of the layout folder, the local folder or the
// program's folder. Loads its lines and the line drop; returns the chosen name.
std::string loadprintpodefn(tpoprintrun& run, StringList& log);
// Draws the run's page buffer as one page.
void printpopage(tpoprintrun& run, bool& printing, StringList& log);

// Prints one purchase order: its print file ("__TMPPO" + date and time + ".txt" in the local
// folder) through "POdelivered.layoutdefs" (deliveries, when present) or
// "purchase.layoutdefs" of the layout folder. A number without a header prints nothing.
// The print file is deleted after the run unless the DEBUG switch is given. False when the
// order was not printed (no header, or the print file could not be written).
bool PrintPO(int ponum, const StringList& linenumfilterlist, bool therearedeliveries,
             int linesperpage);
bool PrintPO(int ponum, bool therearedeliveries, int linesperpage);
// The same with the purchase-order object's lines per page.
class tPOObj;
bool PrintPO(const tPOObj& po, int ponum, const StringList& linenumfilterlist,
             bool therearedeliveries);
