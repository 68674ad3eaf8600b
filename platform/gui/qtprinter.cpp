/*
 * Provides printing and PDF output through Qt and registers both with the platform's printer
 * functions. The printer layer holds one QPrinter, one QPainter and one canvas, and the painter's
 * active state is the record of whether a document is open: begindoc starts it, newpage and canvas
 * depend on it, enddoc stops it. PDF documents follow the same pattern on a QPdfWriter, but start
 * in the constructor and finish in save. installqtprinting hooks up the layer, the PDF factory and
 * the chooser, which opens a dialog on the layer's own QPrinter.
 */
#include "platform/gui/qtprinter.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStringList>
#include <memory>

#include "platform/gui/qtcanvas.h"
#include "platform/printer.h"

namespace {

using platform::PrinterError;
using platform::PrinterOrientation;

constexpr int printerdpi = 300;

// The printer's own entry is preferred, and only when none has this number is a standard size
// built from it. An unknown number gives an invalid QPageSize, which setpapernumber turns into a
// PrinterError.
QPageSize pagesizeofnumber(const QPrinterInfo& info, int number) {
  for (const QPageSize& s : info.supportedPageSizes())
    if (s.windowsId() == number) return s;
  return QPageSize(QPageSize::id(number));
}

class QtPrinterLayer : public platform::PrinterLayer {
 public:
  QtPrinterLayer() : printer(QPrinter::HighResolution) {
    printer.setResolution(printerdpi);
    // Full page puts the origin at the corner of the paper instead of the corner of the printable
    // area, so drawing coordinates and pagewidth() include the margins.
    printer.setFullPage(true);
  }

  std::vector<std::string> printers() override {
    std::vector<std::string> names;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(n.toStdString());
    return names;
  }
  // The index refers to a list fetched at this moment, so it can shift when queues are added or
  // removed. With no printer chosen the system default counts, and a name that is not in the list
  // gives -1.
  int printerindex() override {
    const QStringList names = QPrinterInfo::availablePrinterNames();
    QString current = printer.printerName();
    if (current.isEmpty()) current = QPrinterInfo::defaultPrinterName();
    return static_cast<int>(names.indexOf(current));
  }
  void setprinterindex(int index) override {
    const QStringList names = QPrinterInfo::availablePrinterNames();
    if (index < 0 || index >= names.size()) throw PrinterError("Printer selected is not valid");
    // The painter is bound to the printer while a document is open, so the queue may change only
    // between documents.
    if (printing()) throw PrinterError("Printer is printing");
    printer.setPrinterName(names[index]);
    // Set again after the switch so that the layer keeps drawing at 300 dpi on the new queue.
    printer.setResolution(printerdpi);
  }
  std::vector<platform::PrinterPaper> papers(int index) override {
    const QStringList names = QPrinterInfo::availablePrinterNames();
    if (index < 0 || index >= names.size()) throw PrinterError("Printer selected is not valid");
    std::vector<platform::PrinterPaper> list;
    for (const QPageSize& s : QPrinterInfo::printerInfo(names[index]).supportedPageSizes())
      list.push_back({s.name().toStdString(), s.windowsId()});
    return list;
  }
  int papernumber() override { return printer.pageLayout().pageSize().windowsId(); }
  void setpapernumber(int number) override {
    const QPageSize size = pagesizeofnumber(QPrinterInfo(printer), number);
    if (!size.isValid() || !printer.setPageSize(size))
      throw PrinterError("Paper " + std::to_string(number) + " cannot be set");
  }
  int copies() override { return printer.copyCount(); }
  void setcopies(int c) override { printer.setCopyCount(c); }
  PrinterOrientation orientation() override {
    return printer.pageLayout().orientation() == QPageLayout::Landscape
               ? PrinterOrientation::Landscape
               : PrinterOrientation::Portrait;
  }
  void setorientation(PrinterOrientation o) override {
    if (!printer.setPageOrientation(o == PrinterOrientation::Landscape ? QPageLayout::Landscape
                                                                       : QPageLayout::Portrait))
      throw PrinterError("Orientation cannot be set");
  }
  platform::PrinterFont font() override { return pfont; }
  void setfont(const platform::PrinterFont& f) override {
    pfont = f;
    // Starts from the canvas's present font so that only name and size change and its other
    // attributes stay.
    tcanvasfont cf = canvasview.font();
    cf.name = f.name;
    cf.size = f.size;
    canvasview.setfont(cf);
  }
  int pagewidth() override { return printer.width(); }
  int pageheight() override { return printer.height(); }
  int resolution() override { return printer.resolution(); }
  std::string title() override { return printer.docName().toStdString(); }
  void settitle(const std::string& t) override { printer.setDocName(QString::fromStdString(t)); }
  void begindoc() override {
    // A second call during an open document does nothing, so the pages drawn so far continue.
    if (printing()) return;
    if (!painter.begin(&printer)) throw PrinterError("Printer " + printer.printerName().toStdString() + " cannot start");
    // The canvas gets the painter only after begin has succeeded; a failed start throws first and
    // leaves canvas() returning null.
    canvasview.setpainter(&painter);
  }
  void newpage() override {
    if (printing() && !printer.newPage()) throw PrinterError("New page failed");
  }
  void enddoc() override {
    if (painter.isActive()) painter.end();
    canvasview.setpainter(nullptr);
  }
  bool printing() override { return painter.isActive(); }
  tcanvas* canvas() override { return printing() ? &canvasview : nullptr; }

  // The printer is declared before the painter because members are destroyed in reverse order: a
  // painter still active must end while its device exists.
  QPrinter printer;
  QPainter painter;
  tqtcanvas canvasview;
  platform::PrinterFont pfont{"DejaVu Sans", 10};
};

// A4 pages drawn in the layout's 2481 x 3507 units (300 dpi). Fonts are sized at 96 dpi, as
// on the layout's page pictures, so that a PDF page and a JPEG page of a layout agree.
class QtPdf : public platform::PdfDocument {
 public:
  QtPdf(const std::string& filename, const std::string& title, bool landscape)
      : name(QString::fromStdString(filename)), writer(name) {
    writer.setResolution(96);
    writer.setTitle(QString::fromStdString(title));
    writer.setCreator(QStringLiteral("Vantorra"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // Size, margins and orientation are set before begin because the first page takes its layout
    // from them.
    ok = painter.begin(&writer);
    setwindow(landscape);
    c.setpainter(&painter);
  }
  ~QtPdf() override {
    if (painter.isActive()) painter.end();
  }
  tcanvas& canvas() override { return c; }
  void newpage(bool landscape) override {
    if (!ok) return;
    // The orientation applies from the next page, so it has to change before newPage(). The window
    // follows afterwards, since the writer's width and height have then changed places.
    writer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    writer.newPage();
    setwindow(landscape);
    ++pages;
  }
  int pagecount() const override { return pages; }
  bool save() override {
    if (!ok) return false;
    // Ending the painter completes the PDF, so the size is checked only after it. Call this once,
    // after the last page: ending an inactive painter returns false.
    ok = painter.end();
    return ok && QFileInfo(name).size() > 0;
  }

 private:
  void setwindow(bool landscape) {
    if (!painter.isActive()) return;
    // Maps the layout's units to the writer's pixels. A portrait A4 page at 96 dpi is about 794
    // pixels wide, so x = 2481 lands near 794, a factor of about 0.32.
    painter.setViewport(0, 0, writer.width(), writer.height());
    painter.setWindow(0, 0, landscape ? 3507 : 2481, landscape ? 2481 : 3507);
  }
  QString name;
  QPdfWriter writer;
  QPainter painter;
  tqtcanvas c;
  bool ok = false;
  int pages = 1;
};

}  // namespace

void installqtprinting(std::function<void(const std::string&)> note) {
  platform::setprinterlayer(std::make_unique<QtPrinterLayer>());
  platform::setpdffactory([](const std::string& f, const std::string& t, bool landscape) {
    return std::unique_ptr<platform::PdfDocument>(std::make_unique<QtPdf>(f, t, landscape));
  });
  platform::setprinterchooser([note](platform::PrinterLayer& layer) {
    // The dialog needs a real QPrinter, so another installed layer is handled like a missing
    // display. "offscreen" and "minimal" are Qt platform plugins that show no windows.
    auto* qt = dynamic_cast<QtPrinterLayer*>(&layer);
    const QString platformname = QGuiApplication::platformName();
    if (!qt || platformname == QLatin1String("offscreen") || platformname == QLatin1String("minimal")) {
      if (note) note("No display: no print dialog, the printer stays " + platform::printername(layer));
      return false;
    }
    // The dialog edits the layer's printer directly, so accepted choices need no copying back.
    QPrintDialog dialog(&qt->printer);
    return dialog.exec() == QDialog::Accepted;
  });
}
