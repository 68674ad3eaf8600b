// Printing the order that the order-and-session object holds straight onto the printer
// through a print layout, one page per call: the layout definition is read once, each call
// prints the order as a page (opening the printer on the first), closeprint ends the
// document. Notes go to the order object's session log.
#pragma once

#include <string>

#include "base/qzrtypes.h"

class tQZRDatadefn;

class torderprinter {
 public:
  explicit torderprinter(tQZRDatadefn& q) : q(q) {}

  StringList layoutdefnlist;  // the lines of the layout definition file

  bool loadlayoutfile(const std::string& defnfile);
  void printorder(bool& printeropened, bool createmode);
  void closeprint();

 private:
  tQZRDatadefn& q;
};

// The order's job data lines with every per-eye value split into R and L lines.
void makeorderfieldlist(const StringList& jobdata, StringList& fields);
