// Supplier codes for an XFR order: the lab's lens, coating, frame, tint and UV codes turned into
// the codes of the lens supplier, from the catalogue's mapping list or, without one, from the
// combined-data file.
#pragma once

#include <string>

class tQZRDatadefn;

// The mapping of one eye.
struct xfreyemapdefn {
  bool mapped = false;       // lenscode holds the supplier's lens code
  std::string lenscode;      // supplier lens code
  std::string coatcode;      // supplier coating code (mapping list only); may be empty
  bool coatincluded = false;  // the coating is part of the supplier lens code: no coating extra
  bool hasdescrip = false;    // a combination matched: descrip replaces the eye's descriptions
  std::string descrip;
};

struct xfrmapdefn {
  xfreyemapdefn right, left;
  std::string framecode;  // the frame code to write for a library frame
};

// Maps the order of O. With the catalogue's mapping list loaded, the list is used; otherwise,
// when combifile exists, the combined-data file is read (its first line skipped), which may also
// replace the order's library frame code and tint codes. With neither, the frame code is the
// order's library frame code and nothing is mapped.
[[nodiscard]] xfrmapdefn mapxfrcodes(tQZRDatadefn& O, const std::string& combifile);

// A tint or UV code through the mapping list: the first ":" field of its value when the code is
// held, else the code itself (also when no mapping list is loaded).
[[nodiscard]] std::string mapxfrtreatment(tQZRDatadefn& O, const std::string& code);
