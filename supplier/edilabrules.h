// The lab's adjustments to an order before it is written as a supplier order file: the frame
// trace in the form the lab's equipment accepts, polishing forced on polycarbonate lenses, and
// the lens codes of one customer lab.
#pragma once

#include "platform/stringlist.h"

class tQZRDatadefn;

// Runs the trace rule (glazing orders of type 1 and 11), the polish rule (unless the polish is
// "0") and, for format 25 only, the lens-code rule, on the order of O in place. A trace too
// damaged to convert is left as it came; the line that says so goes to the session log and
// to warnings when given. The order is not refused.
void applyedilabrules(tQZRDatadefn& O, int fileformat, platform::StringList* warnings = nullptr);
