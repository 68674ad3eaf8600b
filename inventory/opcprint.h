// OPC labels: pages of name=value lines for stock items with their OPC codes, gathered in the
// stock engine's print list (tInvenObj::AddOPCtoPrint) and printed in one order-print run.
#pragma once

#include <string>

// The label layout: "printopc.layoutdefs" in the layout folder of the data folder.
std::string opclabellayoutfile();
// A new job file name in the local folder: "__TMPPrintJob" + yymmdd + hhnnss + ".txt".
std::string opcprintjobfile();
