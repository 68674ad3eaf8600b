// The workstation's printer: one process-wide printer object with its list of installed
// printers, the selected one, its papers, copies, orientation, page size and the document
// being printed. The program installs the real layer (CUPS queues through Qt, in the
// platform's Qt target); tests install a recording one. The print dialog is reached through
// an injectable chooser, so that code that asks the user for a printer can run unattended.
//
// Paper numbers are the Windows paper numbers the layouts and saved settings use (A4 9,
// A5 11, Letter 1); -1 means none. Operations that the printer refuses raise PrinterError
// with the printer's own text; callers that must go on catch it and log it.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/canvas.h"

namespace platform {

class PrinterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class PrinterOrientation { Portrait, Landscape };

// The font of the printer's canvas, as a value.
struct PrinterFont {
  std::string name;
  double size = 10;
  bool operator==(const PrinterFont&) const = default;
};

// One paper of a printer: its name and the Windows paper number.
struct PrinterPaper {
  std::string name;
  int number = -1;
};

class PrinterLayer {
 public:
  virtual ~PrinterLayer() = default;

  // The installed printers, in the order the system gives them.
  virtual std::vector<std::string> printers() = 0;
  // Index of the selected printer in printers(); -1 when there is none.
  virtual int printerindex() = 0;
  // Selects a printer; raises PrinterError for an index outside the list.
  virtual void setprinterindex(int index) = 0;
  // The papers of the printer at the index, in the printer's order. Raises PrinterError when
  // the printer cannot tell them (or tells names and numbers that do not match).
  virtual std::vector<PrinterPaper> papers(int index) = 0;
  // The paper number the selected printer is set to; -1 when none.
  virtual int papernumber() = 0;
  virtual void setpapernumber(int number) = 0;
  virtual int copies() = 0;
  virtual void setcopies(int copies) = 0;
  virtual PrinterOrientation orientation() = 0;
  virtual void setorientation(PrinterOrientation orientation) = 0;
  virtual PrinterFont font() = 0;
  virtual void setfont(const PrinterFont& font) = 0;

  // The printable page in device units and the horizontal resolution in dots per inch.
  virtual int pagewidth() = 0;
  virtual int pageheight() = 0;
  virtual int resolution() = 0;

  // The document: title, begin (raises PrinterError when the printer cannot start), new page,
  // end. printing() is true between begin and end.
  virtual std::string title() = 0;
  virtual void settitle(const std::string& title) = 0;
  virtual void begindoc() = 0;
  virtual void newpage() = 0;
  virtual void enddoc() = 0;
  virtual bool printing() = 0;
  // The canvas of the page being printed; null when the printer is not printing.
  virtual tcanvas* canvas() = 0;
};

// The process-wide printer. Without an installed layer a layer with no printers answers.
PrinterLayer& Printer();
// Installs a layer (null puts the empty one back) and returns the previous one.
std::unique_ptr<PrinterLayer> setprinterlayer(std::unique_ptr<PrinterLayer> layer);

// The print dialog: shows the printers and lets the user select one on the layer; false when
// the user cancelled. Without an installed chooser nothing is shown and the result is false.
using PrinterChooser = std::function<bool(PrinterLayer&)>;
PrinterChooser setprinterchooser(PrinterChooser chooser);
bool chooseprinter();

// Index of the printer named exactly (ignoring case); -1 when none.
int findprinterindex(PrinterLayer& layer, const std::string& name);
// Name of the selected printer; empty when none.
std::string printername(PrinterLayer& layer);

// A printer layer that records what is done to it, for tests and for machines without a
// printer: a given list of printers with their papers, copies, orientation, font, page size,
// and the document steps in calls ("begin:<title>", "newpage", "end"). A paper list whose
// names and numbers differ in count makes papers() raise as a printer driver would.
class RecordingPrinter : public PrinterLayer {
 public:
  struct Queue {
    std::string name;
    std::vector<std::string> papernames;
    std::vector<int> papernumbers;
  };
  std::vector<Queue> queues;
  int index = -1;
  int paper = -1;
  int ncopies = 1;
  PrinterOrientation orient = PrinterOrientation::Portrait;
  PrinterFont pfont{"DejaVu Sans", 10};
  int width = 4960, height = 7016, dpi = 600;
  std::string doctitle;
  bool active = false;
  bool failbegin = false;  // begindoc raises
  bool failsettings = false;  // copies, orientation and paper changes raise
  std::vector<std::string> calls;

  std::vector<std::string> printers() override;
  int printerindex() override { return index; }
  void setprinterindex(int i) override;
  std::vector<PrinterPaper> papers(int i) override;
  int papernumber() override { return paper; }
  void setpapernumber(int number) override;
  int copies() override { return ncopies; }
  void setcopies(int c) override;
  PrinterOrientation orientation() override { return orient; }
  void setorientation(PrinterOrientation o) override;
  PrinterFont font() override { return pfont; }
  void setfont(const PrinterFont& f) override { pfont = f; }
  int pagewidth() override { return width; }
  int pageheight() override { return height; }
  int resolution() override { return dpi; }
  std::string title() override { return doctitle; }
  void settitle(const std::string& t) override { doctitle = t; }
  void begindoc() override;
  void newpage() override;
  void enddoc() override;
  bool printing() override { return active; }
  tcanvas* canvas() override { return active ? &page : nullptr; }
  trecordingcanvas page;  // what was drawn, over the whole document
};

// A PDF document being written: A4 pages of 2481 x 3507 device units (300 dpi), or 3507 x 2481
// in landscape, drawn through the canvas. Text stays text.
class PdfDocument {
 public:
  virtual ~PdfDocument() = default;
  virtual tcanvas& canvas() = 0;
  // Ends the current page and starts the next, portrait or landscape.
  virtual void newpage(bool landscape) = 0;
  virtual int pagecount() const = 0;
  // Ends the document and writes the file; false when it could not be written.
  [[nodiscard]] virtual bool save() = 0;
};

// Makes a document that will be written to the file, its first page portrait or landscape.
using PdfFactory = std::function<std::unique_ptr<PdfDocument>(
    const std::string& filename, const std::string& title, bool landscape)>;
// Installs the maker of PDF documents (the Qt target's); an empty function puts back the
// recording documents, which keep their drawing calls and cannot be saved.
void setpdffactory(PdfFactory factory);
std::unique_ptr<PdfDocument> makepdfdocument(const std::string& filename, const std::string& title,
                                             bool landscape);

class RecordingPdf : public PdfDocument {
 public:
  tcanvas& canvas() override { return page; }
  void newpage(bool) override {
    ++pages;
    page.calls.push_back("newpage");
  }
  int pagecount() const override { return pages; }
  [[nodiscard]] bool save() override { return false; }
  trecordingcanvas page;
  int pages = 1;
};

}  // namespace platform
