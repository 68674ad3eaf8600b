// The XFR order builder: the order being entered turned into an XFR order record, with the
// variants of particular labs and user groups and the supplier codes mapped, then written.
#pragma once

#include <string>

#include "base/qzrtypes.h"

class tQZRDatadefn;
struct edidefn;

// Fills rec (emptied first) from the current order of O, the steps of makexfr before the
// writer; step holds the marker reached. May throw.
void fillxfrrecord(const std::string& ordno, tQZRDatadefn& O, const std::string& combifile, edidefn& rec,
                   std::string& step);

// Builds and writes the XFR file of the current order of O.
// - ordno: the order number; a numeric one longer than 6 characters is cut to its last 6.
// - filename: in, the name whose folder and extension the writer uses; out, the name written.
// - combifile: the catalogue's current combined-data file (may be empty).
// - errormessage: emptied; on failure "xfr file not created <name> Q" or
//   "xfr error <message> <step>" with the step marker reached (A-Q, or the writer's X1-X17).
// - version: the header's version columns.
// - warnings: when given, gets the writer's warnings (special instructions cut to their field).
// The order is changed: axes set, lens codes of eyes without sphere cleared, the trace cleared
// for a stock Seiko order, the first LTYPE record taken out of the OMA set of an edged order.
// True when the file exists afterwards.
[[nodiscard]] bool makexfr(const std::string& ordno, std::string& filename, tQZRDatadefn& O,
                           const std::string& combifile, std::string& errormessage, const std::string& version,
                           StringList* warnings = nullptr);
