// The two lab tables that steer a lens calculation, and the caller's wishes for one.
//
// The front curve file (INI) gives the front (base) curve for a lens index and a power: its
// sections are indexes ("1.5", "1.67" or "1498"), its keys powers ("2.50" in dioptres or "250"
// in hundredths), its values base curves in 1/100 D. Sections and keys are expected in
// ascending order.
//
// The chart file (comma-separated) gives a fixed centre thickness and back curve per power and
// blank diameter: line 1 holds the diameters in whole millimetres after a first cell, every
// further line a power in dioptres and one "centre|curve" cell per diameter (mm and D).
#pragma once

#include <string>

#include "base/qzrtypes.h"

class tfrontcurvefiledefn {
 public:
  // One line per index section: the index as four digits, "=", then the section's pairs
  // "power:base" joined by "|" (1500=0250:425|0400:300).
  StringList availableindexes;
  std::string ffilename;  // the file name loaded, with ".ini" added when it had no extension

  // Stores the name and, when the file exists, reads its sections. Always true.
  bool loadfromfile(const std::string& afilename);
  // True when a name is stored and its name without folder and extension equals that of
  // afilename, ignoring case.
  bool fileloaded(const std::string& afilename) const;
  // Takes a's sections and file name. True.
  bool copyover(const tfrontcurvefiledefn& a);
  // The base of the last pair not above apower in the last section not above aindex; -9999
  // when there is none.
  int findbaseforpowerindex(int aindex, int apower) const;
};

class Chartfiledefn {
 public:
  StringList powers;
  StringList diameters;
  // Lines "key=value", the key being the power as hundredthstotext directly followed by the
  // diameter text of the header (-2.0065); sorted as text.
  StringList centres;
  StringList curves;

  // Clears the lists and, when the file has more than 5 lines, fills them.
  void loadfromfile(const std::string& afilename);
  // The index in centres of the entry for the power (1/100 D, rounded to 0.25 D) and the
  // diameter (mm, or 1/100 mm above 100), searching up to 10 diameters larger and then up to
  // 2.00 D stronger; -1 when none.
  int findfromchart(int apower, int adia) const;
  // Centre and curve in hundredths; -9999 when nothing is found.
  int findcentrefromchart(int apower, int adia) const;
  int findcurvefromchart(int apower, int adia) const;
  // centre 0 and curve -9999 first; both set when found. The index found, or -1.
  int findcentreandcurvefromchart(int apower, int adia, int& centre, int& curve) const;
};

// The caller's wishes for a calculation.
class tcalcresultsconfigdefn {
 public:
  bool fullsize = false;   // treat blanks as full size
  std::string rstockcent;  // stock centre thickness (mm) for the right eye; empty when none
  std::string lstockcent;  // the same for the left eye
};
