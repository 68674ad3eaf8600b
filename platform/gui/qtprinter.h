// The printer layer and PDF documents of platform/printer.h on Qt: one process-wide QPrinter
// at 300 dpi over the machine's CUPS queues (QPrinterInfo for the queues and their papers,
// QPageSize::windowsId() for the paper numbers), drawn through a tqtcanvas; PDF documents over
// QPdfWriter; the print dialog as the printer chooser.
#pragma once

#include <functional>
#include <string>

// Installs the Qt printer as the process-wide printer and QPdfWriter documents as the PDF
// maker. The chooser shows the print dialog when the program has a display; without one it
// shows nothing, leaves the printer as it is and tells the note function.
void installqtprinting(std::function<void(const std::string&)> note = {});
