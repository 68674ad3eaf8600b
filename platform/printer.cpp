/*
 * Holds the process-wide printer layer, printer chooser and PDF factory, and implements a printer
 * that records calls instead of printing. The three slots are function-local statics, created on
 * first use, so they can be used during static initialisation. Until something is installed, the
 * printer and PDF functions fall back to recording objects and chooseprinter() returns false.
 */
#include "platform/printer.h"

#include <strings.h>

#include <utility>

namespace platform {

namespace {

// The layer answering when none is installed: no printers, nothing printed.
class NoPrinter : public RecordingPrinter {};

std::unique_ptr<PrinterLayer>& installed() {
  static std::unique_ptr<PrinterLayer> layer = std::make_unique<NoPrinter>();
  return layer;
}

PrinterChooser& chooser() {
  static PrinterChooser c;
  return c;
}

PdfFactory& pdffactory() {
  static PdfFactory f;
  return f;
}

}  // namespace

void setpdffactory(PdfFactory factory) { pdffactory() = std::move(factory); }

std::unique_ptr<PdfDocument> makepdfdocument(const std::string& filename, const std::string& title,
                                             bool landscape) {
  if (pdffactory()) return pdffactory()(filename, title, landscape);
  return std::make_unique<RecordingPdf>();
}

// The reference is valid only while this layer stays installed or its previous owner keeps it
// alive.
PrinterLayer& Printer() { return *installed(); }

// Ownership of the old layer passes to the caller; ignoring the result destroys it. A null layer
// installs a NoPrinter, so Printer() has an object to refer to.
std::unique_ptr<PrinterLayer> setprinterlayer(std::unique_ptr<PrinterLayer> layer) {
  std::unique_ptr<PrinterLayer> previous = std::move(installed());
  installed() = layer ? std::move(layer) : std::make_unique<NoPrinter>();
  return previous;
}

PrinterChooser setprinterchooser(PrinterChooser c) {
  PrinterChooser previous = std::move(chooser());
  chooser() = std::move(c);
  return previous;
}

// False covers both a missing chooser and one that reports no choice, so callers cannot tell them
// apart.
bool chooseprinter() {
  if (!chooser()) return false;
  return chooser()(Printer());
}

// Compares without case and returns the first match, or -1, which setprinterindex refuses.
int findprinterindex(PrinterLayer& layer, const std::string& name) {
  std::vector<std::string> names = layer.printers();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (strcasecmp(names[i].c_str(), name.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

std::string printername(PrinterLayer& layer) {
  std::vector<std::string> names = layer.printers();
  int i = layer.printerindex();
  // The layer's index can be -1 when its printer is not in the list; that gives an empty name.
  if (i < 0 || i >= static_cast<int>(names.size())) return std::string();
  return names[static_cast<std::size_t>(i)];
}

std::vector<std::string> RecordingPrinter::printers() {
  std::vector<std::string> names;
  for (const Queue& q : queues) names.push_back(q.name);
  return names;
}

void RecordingPrinter::setprinterindex(int i) {
  if (i < 0 || i >= static_cast<int>(queues.size()))
    throw PrinterError("Printer selected is not valid");
  index = i;
}

std::vector<PrinterPaper> RecordingPrinter::papers(int i) {
  if (i < 0 || i >= static_cast<int>(queues.size()))
    throw PrinterError("Printer selected is not valid");
  const Queue& q = queues[static_cast<std::size_t>(i)];
  // Names and numbers are paired by position, so three names with two numbers would leave one
  // paper without a number.
  if (q.papernames.size() != q.papernumbers.size())
    throw PrinterError("DeviceCapabilities reports different numbe of papers and  paper names!");
  std::vector<PrinterPaper> list;
  for (std::size_t k = 0; k < q.papernames.size(); ++k)
    list.push_back({q.papernames[k], q.papernumbers[k]});
  return list;
}

void RecordingPrinter::setpapernumber(int number) {
  // Throws before assigning, so a refused setting keeps its old value; copies and orientation do
  // the same.
  if (failsettings) throw PrinterError("Printer refused the paper");
  paper = number;
}

void RecordingPrinter::setcopies(int c) {
  if (failsettings) throw PrinterError("Printer refused the copies");
  ncopies = c;
}

void RecordingPrinter::setorientation(PrinterOrientation o) {
  if (failsettings) throw PrinterError("Printer refused the orientation");
  orient = o;
}

void RecordingPrinter::begindoc() {
  // A failed start leaves active as it was and adds nothing to calls.
  if (failbegin) throw PrinterError("Printer is not ready");
  active = true;
  calls.push_back("begin:" + doctitle);
}

void RecordingPrinter::newpage() { calls.push_back("newpage"); }

void RecordingPrinter::enddoc() {
  // Records "end" only for an open document, so a repeated call adds nothing. Two pages titled "T"
  // give "begin:T", "newpage", "end".
  if (active) calls.push_back("end");
  active = false;
}

}  // namespace platform
