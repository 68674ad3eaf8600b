// Product side lists the order being entered needs, and small questions about that order.
#pragma once

#include <string>

#include "base/qzrtypes.h"

class tQZRDatadefn;

// The photochromic and extended-product lists of the catalogue, loaded once.
void loadphotolens(tQZRDatadefn& q);
void loadextended(tQZRDatadefn& q);

// The order's trace from an OMA record set in base-64 (as web callers send it): the trace and
// the box width, depth and bridge in whole mm. Text that gives no trace logs "No shape" and
// leaves the order's box measures as they were.
void LoadTraceData(tQZRDatadefn& q, const std::string& pTracedata);

// Whether a lens description names a stock lens: "(ST)", or " Stock" / " STK" in any case.
[[nodiscard]] bool stockdescription(const std::string& adescrip);
// The lab's order file format 12 needs a trial frame for an order with any prism.
[[nodiscard]] bool trialframeneeded(const tQZRDatadefn& q);
// The order is not to be kept on file.
[[nodiscard]] bool ignoreonfile(const tQZRDatadefn& q);
// The front curve of the order's OMA record as "FCRV=" + value.
void addadditional(const tQZRDatadefn& q, StringList& addlist);
