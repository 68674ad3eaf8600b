// Print layouts: one item of a layout (text, box, line or image placed in percent of the page)
// with the page defaults around it, the item line and page line of ".layoutdefs" files, the
// drawing of an item on a canvas, and the printer settings that a layout object saves when it
// is made and puts back when it goes (printer, paper by name, copies, orientation, font).
//
// The printer is the process-wide one of platform/printer.h; drawing goes through the canvas
// of platform/canvas.h, so the same item draws on the printer, a PDF page or a JPEG picture.
#pragma once

#include <memory>
#include <string>

#include "base/qzrtypes.h"
#include "platform/barcode.h"
#include "platform/canvas.h"
#include "platform/printer.h"

// Cross positions of the two shapes of the shape item, 1/100 mm. The shape item uses the
// distance and near cross x and the rise; the others are carried.
struct shapedrawdata {
  int rcrossx = 0, rcrossy = 0, rsegwidth = 0, rdropy = 0, rcrossfarx = 0, rsegwid = 0,
      rcrossinsx = 0;
  int lcrossx = 0, lcrossy = 0, lsegwidth = 0, ldropy = 0, lcrossfarx = 0, lsegwid = 0,
      lcrossinsx = 0;
  void clear() {
    rcrossx = rcrossy = rcrossinsx = 0;
    lcrossx = lcrossy = lcrossinsx = 0;
  }
};

// The page defaults of a layout.
struct tlayoutbasicdefn {
  std::string standardfont, fixedfont, barcodefont;
  std::string printer;  // printer name, or "PDF" / "JPEG"
  std::string papername;
  std::string copies;
  bool askforprinter = false;
  int standardcolour = 0;
  int width = 0, height = 0;  // page size in device units
  double printercorr = 1.0;
  double localshapeskale = 0;
  double shapeskale = 0.05;
  int fontscale = 0;
  shapedrawdata sd;
  int dbl = 0;
  double pricedrop = 2.0;
  std::string thislayoutname;

  void create() { *this = tlayoutbasicdefn{}; }
};

// The printer settings saved around a layout object.
struct Saveprinterdefn {
  platform::PrinterFont font;
  int copies = 1;
  std::string papername;
  platform::PrinterOrientation orientation = platform::PrinterOrientation::Portrait;
  std::string selectedprintername;
  bool ReqAskforPrinter = false;

  // Copies, font, orientation and printer name from the printer; an error leaves the fields
  // read so far.
  void ReadPrinterSettings();
  // Font, copies and paper of the other record.
  void copyself(const Saveprinterdefn& other);
};

// The picture of a page in JPEG mode.
struct jpegdatadefn {
  std::unique_ptr<tpicture> Jpeg;
};

struct pdfsettingsdefn {
  unsigned char pdforientation = 0;  // 0 portrait, 1 landscape
};

// The paper names of the printer at the index, each with its paper number: list lines are the
// names, numbers in the parallel vector. Raises platform::PrinterError when the printer
// cannot tell its papers.
struct tpaperlist {
  StringList names;
  std::vector<int> numbers;
  void clear() {
    names.Clear();
    numbers.clear();
  }
  // The number carried with the name (ignoring case); -1 when the list lacks it.
  int numberof(const std::string& name) const;
  // The first name carrying the number; empty when none does.
  std::string nameof(int number) const;
};
void fillpapernames(tpaperlist& list, int printerindex);

// One print run (all pages of one print, with the layout objects it makes and frees): while
// a run is open, a warning about the printer's settings is shown once however often its pages
// repeat it. Runs do not nest: a run opened inside another joins it. A run may keep the
// warnings it showed in a list of the caller's, so that a later part of the same print (its
// end) joins it too.
class tprintrun {
 public:
  explicit tprintrun(StringList* shown = nullptr);
  ~tprintrun();
  tprintrun(const tprintrun&) = delete;
  tprintrun& operator=(const tprintrun&) = delete;

 private:
  StringList own;
  bool outer = false;
};

// Shows the warning (showwarning), unless the open print run has shown it already.
void printwarning(const std::string& message);

class tlayoutdefn {
 public:
  tlayoutdefn();
  ~tlayoutdefn();
  tlayoutdefn(const tlayoutdefn&) = delete;
  tlayoutdefn& operator=(const tlayoutdefn&) = delete;

  // Item fields.
  char lttype = '2';
  std::string lyfield, lypreview;
  double lyx = 0, lyy = 0, lyendx = 0, lyendy = 0;
  std::string lyfont;
  int lyangle = 0;
  int lysize = 0;
  bool lyrepeatingfield = false;
  bool lybold = false, lyitalic = false, lyunderline = false;
  bool lybarcode = false;
  bool lywordwrap = false;
  int lycolour = 0;
  int lyjust = 0;
  bool lydrawn = false;

  tlayoutbasicdefn layoutdefaults;
  Saveprinterdefn Saveprinter;
  jpegdatadefn jpegdata;
  pdfsettingsdefn pdfsettings;
  int partcalcstart = 0, partcalcend = 0;
  bool discovermode = false;
  tcanvasrect discoverrect;
  StringList discoverlist;
  int discoverx = 0, discovery = 0;
  std::string textdrawn;
  StringList textdrawnlist;
  bool csvmode = false;
  bool discardimage = false;
  tpaperlist papersizes;
  bool printersettingssaved = false;
  StringList errorloglist;

  void clear();
  void lycopy(const tlayoutdefn& copyfrom);
  void layoutdecode(const std::string& s);
  std::string layoutencode() const;
  std::string decodelytype() const;
  bool calcfield() const;
  bool partcalcfield();
  bool iscalcfield();

  void draw(tcanvas& c);
  void setdiscoverrect(int ax, int ay, int bx, int by, int aangle);
  void writebarcode() {}

  // Printer settings and page formats.
  void saveprintersettings();
  void restoreprintersettings();
  void getprintersettings(std::string& Papersizestr);
  void setprintersettings(const std::string& Papersizestr);
  int getcurrentprinterindex();
  [[nodiscard]] bool setprinterindex(int x);
  // Shows the print dialog (the installed chooser); false when nothing was chosen.
  bool selectprinter();
  void readlocal(const std::string& layoutname);
  void savelocal(const std::string& layoutname);
  void setforpdflargerpage();
  void setforpdfstandard();
  void setforpdflargerpagelandscape();
  void setforpdfstandardlandscape();
  void setforpdf() { setforpdflargerpage(); }
  void setasjpeg();
  [[nodiscard]] bool saveasjpeg(const std::string& ajpegname);

  // The screen size that csv mode measures positions in.
  static int screenwidth, screenheight;

 private:
  void setpageformat(int w, int h, int fs);
  void drawtext(tcanvas& c, int x, int y, int endx, int endy);
  // The value as the bars of a barcode; false (and a line in the message list) when the
  // symbology cannot take it.
  bool drawbarcode(tcanvas& c, int x, int y, int endx, int endy, platform::tbarcodekind kind,
                   const std::string& value);
  void drawangle(tcanvas& c, int x, int y, const std::string& s);
  void drawshape(tcanvas& c, int x, int y);
};

// The text of a page line or an item line field list: split at ":" outside double quotes,
// quotes removed, padded with empty fields to at least n.
void splitlayoutfields(const std::string& line, StringList& fields, int n);
// The item line of a layout file line: the part after the first "=", or the whole line.
std::string layoutitemline(const std::string& line);
// Enlarges the canvas font until "MMMM" is (printer dpi / 96, rounded) times as wide as before:
// one point at a time, or with bigsteps by 4 from size 17 and by 8 from size 25.
void enlargepagefont(tcanvas& c, int printerdpi, bool bigsteps);
