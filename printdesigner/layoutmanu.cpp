/*
 * Decodes item lines into a layout object, draws the item on a canvas and keeps the printer's
 * settings around the object's life. A typical pass is layoutdecode, then draw, which turns
 * percent positions into device units and branches by item type; text runs through drawtext to
 * drawangle or drawbarcode. Discover mode records the item's rectangle instead of drawing, and csv
 * mode collects the text without touching the canvas. Problems with pictures and barcodes go to
 * errorloglist, while printer warnings go through printwarning, which drops repeats within an open
 * print run.
 */
#include "printdesigner/layoutmanu.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "platform/barcode.h"
#include "platform/inifile.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "printdesigner/layoutimage.h"
#include "printdesigner/layoutshape.h"
#include "base/caughtexception.h"

using platform::PrinterError;
using platform::PrinterOrientation;
using platform::Printer;

int tlayoutdefn::screenwidth = 1920;
int tlayoutdefn::screenheight = 1080;

namespace {

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int nearestint(double v) { return static_cast<int>(std::nearbyint(v)); }

// Looks at the first character alone: "1" and "10" are true, "true" and an empty field are false.
bool firstisone(const std::string& s) { return !s.empty() && s[0] == '1'; }

}  // namespace

// ---- Print runs ------------------------------------------------------------------------------

namespace {

// The warnings shown in the open run of this thread; null when no run is open.
thread_local StringList* runwarnings = nullptr;

}  // namespace

// A list passed in must outlive the run, as runwarnings points straight at it. Messages already in
// that list count as shown.
tprintrun::tprintrun(StringList* shown) {
  if (runwarnings) return;
  outer = true;
  runwarnings = shown ? shown : &own;
}

// A run that joined another must not clear the pointer, or the outer run would forget its warnings
// and show them again.
tprintrun::~tprintrun() {
  if (outer) runwarnings = nullptr;
}

void printwarning(const std::string& message) {
  if (runwarnings) {
    if (runwarnings->IndexOf(message) >= 0) return;
    runwarnings->Add(message);
  }
  showwarning(message);
}

// ---- Papers -----------------------------------------------------------------------------

int tpaperlist::numberof(const std::string& name) const {
  // Names and numbers are parallel by position; stopping at the shorter one keeps both lookups in
  // range.
  for (int i = 0; i < names.Count() && i < static_cast<int>(numbers.size()); ++i)
    if (platform::sametext(names[i], name)) return numbers[static_cast<std::size_t>(i)];
  return -1;
}

std::string tpaperlist::nameof(int number) const {
  for (int i = 0; i < names.Count() && i < static_cast<int>(numbers.size()); ++i)
    if (numbers[static_cast<std::size_t>(i)] == number) return names[i];
  return std::string();
}

// Selects the given printer for the whole process as a side effect and does not switch back. The
// papers are fetched before the list is cleared, so an exception from the query leaves the old
// list intact.
void fillpapernames(tpaperlist& list, int printerindex) {
  platform::PrinterLayer& p = Printer();
  if (printerindex != p.printerindex()) p.setprinterindex(printerindex);
  std::vector<platform::PrinterPaper> papers = p.papers(printerindex);
  list.clear();
  for (const platform::PrinterPaper& paper : papers) {
    list.names.Add(paper.name);
    list.numbers.push_back(paper.number);
  }
}

// ---- Saved settings ---------------------------------------------------------------------

void Saveprinterdefn::ReadPrinterSettings() {
  try {
    platform::PrinterLayer& p = Printer();
    copies = p.copies();
    font = p.font();
    orientation = p.orientation();
    selectedprintername = platform::printername(p);
  } catch (const std::exception&) {
  }
}

// Orientation, printer name and ReqAskforPrinter keep the values they had.
void Saveprinterdefn::copyself(const Saveprinterdefn& other) {
  font = other.font;
  copies = other.copies;
  papername = other.papername;
}

// ---- Item lines ---------------------------------------------------------------------------

void splitlayoutfields(const std::string& line, StringList& fields, int n) {
  splitline(line, fields, ':');
  while (fields.Count() < n) fields.Add(std::string());
}

std::string layoutitemline(const std::string& line) {
  const auto p = line.find('=');
  // An item line starts with its type character; a name and "=" may stand before it.
  if (p == std::string::npos) return line;
  // Cutting at the first "=" keeps later ones in the item: "L1=2:a=b" gives "2:a=b".
  return line.substr(p + 1);
}

tlayoutdefn::tlayoutdefn() {
  layoutdefaults.create();
  // Taken at construction so that the destructor can undo later changes to copies, font,
  // orientation and paper.
  saveprintersettings();
  pdfsettings.pdforientation = 0;
  printersettingssaved = false;
}

tlayoutdefn::~tlayoutdefn() {
  // An exception leaving a destructor would end the program, so whatever is thrown here is logged
  // and goes no further.
  try {
    jpegdata.Jpeg.reset();
    restoreprintersettings();
  } catch (...) {
    printersettingssaved = false;
    logcaughtexception("Printer settings restore");
  }
}

// Resets the item alone; the page defaults, saved printer settings and message lists stay as they
// are.
void tlayoutdefn::clear() {
  lttype = '2';
  lyfield.clear();
  lypreview.clear();
  lyfont.clear();
  lyx = lyy = lyendx = lyendy = 0;
  lysize = 0;
  lybold = lyitalic = lyunderline = false;
  lywordwrap = lyrepeatingfield = false;
  lycolour = 0;
  lyjust = 0;
  lybarcode = false;
}

void tlayoutdefn::lycopy(const tlayoutdefn& copyfrom) {
  lttype = copyfrom.lttype;
  lyfield = copyfrom.lyfield;
  lypreview = copyfrom.lypreview;
  lyx = copyfrom.lyx;
  lyy = copyfrom.lyy;
  lyendx = copyfrom.lyendx;
  lyendy = copyfrom.lyendy;
  lyfont = copyfrom.lyfont;
  lysize = copyfrom.lysize;
  lybold = copyfrom.lybold;
  lyunderline = copyfrom.lyunderline;
  lyitalic = copyfrom.lyitalic;
  lycolour = copyfrom.lycolour;
  lyjust = copyfrom.lyjust;
  lybarcode = copyfrom.lybarcode;
  lyrepeatingfield = copyfrom.lyrepeatingfield;
  lywordwrap = copyfrom.lywordwrap;
}

void tlayoutdefn::layoutdecode(const std::string& s) {
  // A new item has not been drawn yet, and without this reset draw would skip its text.
  lydrawn = false;
  // Stops the rectangle of the previous item from being taken for this one when nothing gets
  // drawn.
  if (discovermode) discoverrect = tcanvasrect{};
  try {
    StringList f;
    // Padding to 17 makes f[0] to f[16] valid on short lines too.
    splitlayoutfields(s, f, 17);
    // An empty type becomes a null character, for which draw outputs nothing and decodelytype
    // returns an empty string.
    lttype = f[0].empty() ? '\0' : f[0][0];
    lyfield = f[1];
    lypreview = f[2];
    lyx = texttofloat(f[3]);
    lyy = texttofloat(f[4]);
    lyendx = texttofloat(f[5]);
    lyendy = texttofloat(f[6]);
    lyfont = f[7];
    lysize = texttoint(f[8]);
    lybold = firstisone(f[9]);
    lyitalic = firstisone(f[10]);
    lyunderline = firstisone(f[11]);
    lycolour = texttoint(f[12]);
    lyrepeatingfield = firstisone(f[13]);
    lyjust = texttoint(f[14]);
    lywordwrap = firstisone(f[15]);
    lyangle = texttoint(f[16]);
  } catch (const std::exception&) {
    lydrawn = false;
  }
}

// The order of the 17 fields is the file format and must match the indexes in layoutdecode; a new
// field belongs at the end of both, with the padding count raised.
std::string tlayoutdefn::layoutencode() const {
  std::string s;
  auto b = [](bool v) { return std::string(v ? "1" : "0"); };
  addfield(s, std::string(1, lttype), ':');
  addfield(s, lyfield, ':');
  addfield(s, lypreview, ':');
  addfield(s, floattotext(lyx), ':');
  addfield(s, floattotext(lyy), ':');
  addfield(s, floattotext(lyendx), ':');
  addfield(s, floattotext(lyendy), ':');
  addfield(s, lyfont, ':');
  addfield(s, inttotext(lysize), ':');
  addfield(s, b(lybold), ':');
  addfield(s, b(lyitalic), ':');
  addfield(s, b(lyunderline), ':');
  addfield(s, inttotext(lycolour), ':');
  addfield(s, b(lyrepeatingfield), ':');
  addfield(s, inttotext(lyjust), ':');
  addfield(s, b(lywordwrap), ':');
  addfield(s, inttotext(lyangle), ':');
  return s;
}

std::string tlayoutdefn::decodelytype() const {
  switch (lttype) {
    case '0': return "Box";
    case '1': return "Line";
    case '2': return "Text";
    case '3': return "Image";
    default: return std::string();
  }
}

bool tlayoutdefn::calcfield() const {
  // A lone "<" fails the test on the last character, so a true result means at least two
  // characters. draw relies on that when it strips the brackets.
  return !lyfield.empty() && lyfield.front() == '<' && lyfield.back() == '>';
}

// Positions count from 1, with 0 for not found, and stay in the members for drawtext. At least two
// characters must stand between the brackets: "Qty <no> pcs" gives 5 and 8, and 5 + 2 < 8 holds. A
// field that is bracketed as a whole, such as "<name>", passes as well.
bool tlayoutdefn::partcalcfield() {
  const auto lt = lyfield.find('<');
  partcalcstart = lt == std::string::npos ? 0 : static_cast<int>(lt) + 1;
  partcalcend = 0;
  if (partcalcstart != 0) {
    const auto gt = lyfield.find('>');
    partcalcend = gt == std::string::npos ? 0 : static_cast<int>(gt) + 1;
  }
  return partcalcstart != 0 && partcalcstart + 2 < partcalcend;
}

bool tlayoutdefn::iscalcfield() { return calcfield() || partcalcfield(); }

// ---- Discover mode --------------------------------------------------------------------------

void tlayoutdefn::setdiscoverrect(int ax, int ay, int bx, int by, int aangle) {
  // Turns the box around its first corner. At 90 degrees, (10,50) to (40,60) has dx 30 and dy 10,
  // so right becomes 20 and bottom 20; after the swap below the box is (10,20) to (20,50). Angles
  // other than 90, 180 and 270 keep the unturned box.
  tcanvasrect r{ax, ay, bx, by};
  const int dx = bx - ax, dy = by - ay;
  if (aangle == 90) {
    r.bottom = ay - dx;
    r.right = ax + dy;
  } else if (aangle == 270) {
    r.bottom = ay + dx;
    r.right = ax - dy;
  } else if (aangle == 180) {
    r.right = ax - dx;
    r.bottom = ay - dy;
  }
  // Turning or reversed end positions can leave the corners in the wrong order, so they are sorted
  // before the rectangle is stored.
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  discoverrect = r;
}

// ---- Drawing --------------------------------------------------------------------------------

void tlayoutdefn::draw(tcanvas& c) {
  textdrawn.clear();
  const int w = csvmode ? screenwidth : layoutdefaults.width;
  const int h = csvmode ? screenheight : layoutdefaults.height;
  // Positions are percentages of the page: lyx 25 on a width of 2000 gives 500.
  const int x = nearestint(lyx / 100.0 * w), y = nearestint(lyy / 100.0 * h);
  const int endx = nearestint(lyendx / 100.0 * w), endy = nearestint(lyendy / 100.0 * h);
  int savepen = 0, savewidth = 1;
  if (!csvmode) {
    savepen = c.pencolour();
    savewidth = c.penwidth();
    c.setpencolour(lycolour);
    int pw = savewidth;
    // Sizes 1 to 4 are codes that scale the current pen width, and 5 upward is the width itself.
    // With a pen of 3, code 2 gives 1 by integer division and code 3 gives 12. Other values leave
    // the width alone.
    if (lysize >= 5) pw = lysize;
    else if (lysize == 1) pw = savewidth * 2;
    else if (lysize == 2) pw = savewidth / 2;
    else if (lysize == 3) pw = savewidth * 4;
    else if (lysize == 4) pw = savewidth * 8;
    c.setpenwidth(pw);
  }
  switch (lttype) {
    case '1':
      if (discovermode) setdiscoverrect(x, y, endx, endy, lyangle);
      else if (!csvmode) c.line(x, y, endx, endy);
      break;
    case '0':
      if (discovermode) setdiscoverrect(x, y, endx, endy, lyangle);
      else if (!csvmode) c.polyline({{x, y}, {endx, y}, {endx, endy}, {x, endy}, {x, y}});
      break;
    case '2':
      // Tested before the lydrawn check, so a shape is drawn on each call, unlike plain text.
      if (calcfield() && platform::sametext(lyfield.substr(1, lyfield.size() - 2), "SHAPE")) {
        if (!csvmode) drawshape(c, x, y);
      } else if (lybarcode) {
        writebarcode();
      } else if (!lydrawn) {
        // Text goes out once per decoded item: the end of draw sets lydrawn and layoutdecode
        // clears it.
        drawtext(c, x, y, endx, endy);
      }
      break;
    case '3': {
      if (discardimage) {
        errorloglist.Add("Discard image " + lyfield);
        break;
      }
      // A bare file name that is not found as it stands is looked up in the layout_files folder; a
      // name with a slash or backslash is taken as given.
      std::string file = lyfield;
      if (!platform::fileexists(file) && file.find('/') == std::string::npos &&
          file.find('\\') == std::string::npos)
        file = addslash(datafolder()) + "layout_files/" + lyfield;
      if (!platform::fileexists(file)) {
        errorloglist.Add("image file not found " + lyfield);
        // The item's text takes the place of the missing picture, so the gap is visible on the
        // page.
        drawtext(c, x, y, endx, endy);
        break;
      }
      // The size is read in csv and discover mode too, so a bad picture is logged there as well.
      int iw = 0, ih = 0;
      std::string err;
      if (!readimagesize(file, iw, ih, err)) {
        // Adding the reason to the preview lets the drawtext call below print it where the picture
        // should be. The longer preview stays in the item afterwards.
        lypreview += " " + err;
        errorloglist.Add("Error " + err + " loading image " + lyfield);
        drawtext(c, x, y, endx, endy);
        break;
      }
      errorloglist.Add("Image loaded " + lyfield + padint6(x) + padint6(y) + padint6(endx) +
                       padint6(endy) + padint6(iw) + padint6(ih));
      if (discovermode) {
        discoverrect = tcanvasrect{x, y, endx, endy};
      } else if (!csvmode && !c.stretchdraw(tcanvasrect{x, y, endx, endy}, file)) {
        err = "picture cannot be drawn";
        lypreview += " " + err;
        errorloglist.Add("Error " + err + " stretchdraw image " + lyfield);
      }
      break;
    }
    default:
      break;
  }
  if (!csvmode) {
    // Undoes the pen changes made above, since the width codes are relative and would otherwise
    // build up from item to item.
    c.setpencolour(savepen);
    c.setpenwidth(savewidth);
  }
  lydrawn = true;
}

void tlayoutdefn::drawangle(tcanvas& c, int x, int y, const std::string& s) {
  int angle = lyangle;
  // Angles outside 0 to 360 are drawn as level text.
  if (angle < 0 || angle > 360) angle = 0;
  if (discovermode) {
    // Measures with the font set on the canvas at this moment, so drawtext must have chosen the
    // item's font first.
    setdiscoverrect(x, y, x + c.textwidth(s), y + c.textheight(s), angle);
    return;
  }
  if (angle == 0) {
    // A failing textout loses this piece of text, and the rest of the page goes on.
    try {
      c.textout(x, y, s);
    } catch (const std::exception&) {
    }
    return;
  }
  c.textoutangle(x, y, angle, s);
}

bool tlayoutdefn::drawbarcode(tcanvas& c, int x, int y, int endx, int endy,
                              platform::tbarcodekind kind, const std::string& value) {
  // Reports success so that the caller does not fall back to plain text for nothing.
  if (value.empty()) return true;
  platform::tbarcodesymbol symbol;
  std::string error;
  if (!platform::encodebarcode(kind, value, symbol, error)) {
    errorloglist.Add("Barcode " + platform::barcodekindname(kind) + " cannot take \"" + value +
                     "\": " + error + "; printed as text");
    return false;
  }
  // The symbol stands where the font's glyphs would: from the item's position, as high as a
  // line of the font and with a module of a sixteenth of that, a whole number of device
  // units; an item that gives its own box (end positions beyond its start) is filled to it.
  // The quiet zones are part of the width.
  int height = c.textheight(value);
  if (endy > y) height = endy - y;
  if (height < 1) height = 1;
  // A height of 50 gives 3.125, rounded to 3; the floor of 1 keeps small fonts from producing bars
  // of no width.
  double module = std::max(1, nearestint(height / 16.0));
  // A left-aligned item with its own box may get a fractional module: 300 units over 120 modules
  // give 2.5.
  if (lyjust == 0 && endx > x) module = (endx - x) / symbol.modules;
  const double width = module * symbol.modules;
  // With lyjust set, x is the right edge; rounding the width up keeps the symbol from passing it.
  const int left = lyjust != 0 ? x - static_cast<int>(std::ceil(width)) : x;
  int angle = lyangle;
  if (angle < 0 || angle > 360) angle = 0;
  if (discovermode) {
    setdiscoverrect(left, y, left + static_cast<int>(std::ceil(width)), y + height, angle);
    return true;
  }
  std::vector<tcanvasbar> bars;
  bars.reserve(symbol.bars.size());
  // Bar x and width count in modules, top and height are shares of the symbol height. With module
  // 3, a bar at 10 that is 2 wide starts at 30 and is 6 wide.
  for (const platform::tbarcodebar& b : symbol.bars)
    bars.push_back({b.x * module, b.top * height, b.width * module, b.height * height});
  c.fillbars(left, y, angle, bars);
  return true;
}

// Works in a fixed order: choose font and colour, work out the text, record it, draw it, put the
// canvas back. Csv mode does the middle two steps alone.
void tlayoutdefn::drawtext(tcanvas& c, int x, int y, int endx, int endy) {
  tcanvasfont savefont;
  int savepen = 0;
  bool barcode = false, code128 = false;
  if (!csvmode) {
    savefont = c.font();
    savepen = c.pencolour();
    tcanvasfont f = savefont;
    // "Fixed", "Standard" and "Barcode" stand for the page's own fonts; "SBF_" introduces a named
    // barcode font and "SF_" a named plain one. For barcodes, "128" in the resulting font name
    // selects Code 128, otherwise Code 39 is used: "SBF_Code128" gives the font "Code128" and Code
    // 128.
    if (!lyfont.empty()) {
      f.name = lyfont;
      if (platform::sametext(lyfont, "Fixed")) {
        f.name = layoutdefaults.fixedfont;
      } else if (platform::sametext(lyfont, "Standard")) {
        f.name = layoutdefaults.standardfont;
      } else if (platform::sametext(lyfont, "Barcode")) {
        f.name = layoutdefaults.barcodefont;
        barcode = true;
        code128 = f.name.find("128") != std::string::npos;
      } else if (posnocase("SBF_", lyfont) > 0) {
        f.name = lyfont.size() > 4 ? lyfont.substr(4) : std::string();
        barcode = true;
        code128 = f.name.find("128") != std::string::npos;
      } else if (posnocase("SF_", lyfont) > 0) {
        f.name = lyfont.size() > 3 ? lyfont.substr(3) : std::string();
      }
    }
    double size = f.size;
    // The codes match those for the pen but add points: 1 to 4 mean +2, -2, +4 and +8. From 5
    // upward, and below -1, the value is the size itself; 0 and -1 keep the current size.
    if (lysize >= 5) size = lysize;
    else if (lysize == 1) size += 2;
    else if (lysize == 2) size -= 2;
    else if (lysize == 3) size += 4;
    else if (lysize == 4) size += 8;
    else if (lysize < -1) size = lysize;
    // Applied after the code: a 10 point font with code 1 and scale 4 becomes 48. A scale of 0
    // changes nothing.
    if (layoutdefaults.fontscale > 0) size *= layoutdefaults.fontscale;
    f.size = size;
    // Colour 0 means no colour of its own, so the page's standard colour applies.
    if (lycolour != 0) {
      c.setpencolour(lycolour);
      f.colour = lycolour;
    } else {
      c.setpencolour(layoutdefaults.standardcolour);
      f.colour = c.pencolour();
    }
    f.bold = lybold;
    f.italic = lyitalic;
    f.underline = lyunderline;
    c.setfont(f);
  }

  std::string text = lypreview;
  // The bracketed part gives way to the preview: "Qty <no> pcs" with preview "5" has lt 4 and gt 7
  // and becomes "Qty 5 pcs". This must run before the positions are read, because partcalcfield
  // sets them.
  if (partcalcfield()) {
    const auto lt = static_cast<std::size_t>(partcalcstart - 1);
    const auto gt = static_cast<std::size_t>(partcalcend - 1);
    text = lyfield.substr(0, lt) + lypreview + lyfield.substr(gt + 1);
  } else if (lypreview.empty() && !calcfield()) {
    // Fixed text without a preview prints the field itself, whereas a calculated field without a
    // value must not show its bracketed name.
    text = lyfield;
  }
  // Keeps the bare data for drawbarcode, which encodes it itself; the wrapped form made next is
  // what goes into textdrawn and its list.
  const std::string value = text;
  if (barcode) text = code128 ? code128text(text) : "*" + text + "*";
  textdrawn = text;
  textdrawnlist.Add(text);
  // The text is already recorded, and the canvas has not been touched, so there is nothing to
  // restore.
  if (csvmode) return;

  if (barcode) {
    const platform::tbarcodekind kind =
        code128 ? platform::tbarcodekind::code128 : platform::tbarcodekind::code39;
    if (!drawbarcode(c, x, y, endx, endy, kind, value)) {
      // Plain text in the page's own font: the barcode font is not there to draw it.
      tcanvasfont f = c.font();
      f.name = layoutdefaults.standardfont.empty() ? savefont.name : layoutdefaults.standardfont;
      c.setfont(f);
      drawangle(c, lyjust != 0 ? x - c.textwidth(value) : x, y, value);
    }
  } else if (lyrepeatingfield) {
    // Empty pieces keep their line: "A||C" prints C two lines below A.
    const int lh = c.textheight("My");
    std::size_t start = 0;
    while (true) {
      const auto bar = text.find('|', start);
      const std::string piece =
          text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      // Pieces are measured one by one, so with lyjust set each line ends at x.
      if (!piece.empty()) drawangle(c, lyjust != 0 ? x - c.textwidth(piece) : x, y, piece);
      y += lh;
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  } else if (lyjust != 0) {
    // With lyjust set, x is the right edge of the text.
    drawangle(c, x - c.textwidth(text), y, text);
  } else {
    if (c.pencolour() != 0) {
      tcanvasfont f = c.font();
      f.colour = c.pencolour();
      c.setfont(f);
    }
    // Texts of 30 characters or fewer stay on one line even when they pass the right edge.
    if (lywordwrap && platform::utf8length(text) > 30 && x + c.textwidth(text) > endx) {
      StringList words;
      splitnonempty(text, ' ', words);
      const int lh = c.textheight("My");
      std::string line;
      int linewidth = 0;
      for (int i = 0; i < words.Count(); ++i) {
        if (i == 0) {
          line = words[0];
          linewidth = c.textwidth(line);
          continue;
        }
        const std::string piece = " " + words[i];
        const int pw = c.textwidth(piece);
        // Breaks before the word that would pass the edge: from x 100 with endx 300, a line of 150
        // plus a piece of 60 reaches 310 and wraps. A single word wider than the box is printed
        // whole, and endy does not limit the number of lines.
        if (x + linewidth + pw > endx) {
          drawangle(c, x, y, line);
          line = words[i];
          linewidth = pw;
          y += lh;
        } else {
          line += piece;
          linewidth += pw;
        }
      }
      // The loop prints a line when the next one begins, so the last line is still waiting here.
      drawangle(c, x, y, line);
    } else {
      drawangle(c, x, y, text);
    }
  }

  // The size has to go back because the codes 1 to 4 and the font scale work on the current size;
  // otherwise two items with code 1 would take a 10 point font to 12 and then 14.
  tcanvasfont back = c.font();
  back.name = savefont.name;
  back.size = savefont.size;
  c.setpencolour(savepen);
  back.colour = savepen;
  c.setfont(back);
}

void tlayoutdefn::drawshape(tcanvas& c, int x, int y) {
  drawlayoutshape(*this, c, x, y);
}

// ---- Printer settings -------------------------------------------------------------------------

int tlayoutdefn::getcurrentprinterindex() { return Printer().printerindex(); }

// A refused index is logged and reported through the result, not thrown, so callers have to test
// it.
bool tlayoutdefn::setprinterindex(int x) {
  try {
    Printer().setprinterindex(x);
    return true;
  } catch (const std::exception& e) {
    errorloglist.Add("Set printer index to " + inttotext(x) + " " + e.what());
    return false;
  }
}

void tlayoutdefn::saveprintersettings() {
  printersettingssaved = true;
  try {
    platform::PrinterLayer& p = Printer();
    // Has its own handler so that a printer that cannot tell its copies counts as 1 and the other
    // settings are still read.
    try {
      Saveprinter.copies = p.copies();
    } catch (const std::exception&) {
      Saveprinter.copies = 1;
    }
    Saveprinter.font = p.font();
    Saveprinter.orientation = p.orientation();
    Saveprinter.selectedprintername = platform::printername(p);
    // Handles its own exceptions, so a failure to read the paper leaves printersettingssaved true.
    getprintersettings(Saveprinter.papername);
  } catch (const std::exception&) {
    printersettingssaved = false;
  }
}

void tlayoutdefn::restoreprintersettings() {
  try {
    platform::PrinterLayer& p = Printer();
    // A layout object can go while a job is still printing; the settings of that job are then left
    // alone.
    if (p.printing()) return;
    // Copies that cannot be set do not stop font, orientation and paper from being put back.
    try {
      p.setcopies(Saveprinter.copies);
    } catch (const std::exception&) {
    }
    p.setfont(Saveprinter.font);
    p.setorientation(Saveprinter.orientation);
    setprintersettings(Saveprinter.papername);
  } catch (const std::exception&) {
    printersettingssaved = false;
  }
}

void tlayoutdefn::getprintersettings(std::string& Papersizestr) {
  try {
    platform::PrinterLayer& p = Printer();
    if (p.printing()) return;
    // Refreshes the list first, since paper numbers are looked up against the printer selected
    // now.
    fillpapernames(papersizes, p.printerindex());
    const int number = p.papernumber();
    // A negative number leaves the caller's paper name unchanged.
    if (number >= 0) {
      const std::string name = papersizes.nameof(number);
      Papersizestr = name;
      // Reading also writes: when the current paper is named A5 or A4, the printer is set to the
      // fixed number 11 or 9, whatever number its list carried.
      if (platform::sametext(name, "A5")) p.setpapernumber(11);
      else if (platform::sametext(name, "A4")) p.setpapernumber(9);
    }
  } catch (const std::exception&) {
  }
}

void tlayoutdefn::setprintersettings(const std::string& Papersizestr) {
  try {
    platform::PrinterLayer& p = Printer();
    if (p.printing()) return;
    // A printer that cannot list its papers causes a warning here, and A4 and A5 can still be set
    // by number below.
    try {
      fillpapernames(papersizes, p.printerindex());
      const int number = papersizes.numberof(Papersizestr);
      if (number >= 0) p.setpapernumber(number);
    } catch (const std::exception& e) {
      printwarning(std::string("Error on getting Printer Paper sizes:") + e.what());
    }
    // Comes after the lookup so that the fixed numbers have the last word for these two names.
    if (platform::sametext(Papersizestr, "A5")) p.setpapernumber(11);
    else if (platform::sametext(Papersizestr, "A4")) p.setpapernumber(9);
  } catch (const std::exception& e) {
    printwarning(std::string("Error on setting printer settings ") + e.what());
  }
}

bool tlayoutdefn::selectprinter() { return platform::chooseprinter(); }

void tlayoutdefn::readlocal(const std::string& layoutname) {
  if (layoutname.empty()) return;
  platform::IniFile ini(addslash(localfolder()) + "layouts.ini");
  std::string v = ini.ReadString(layoutname, "Localscale", "");
  // The layout's own section wins, then the shared "PrintOrder" section, then a scale of 1.0.
  if (v.empty()) v = ini.ReadString("PrintOrder", "Localscale", "");
  layoutdefaults.localshapeskale = v.empty() ? 1.0 : texttofloat(v);
}

void tlayoutdefn::savelocal(const std::string& layoutname) {
  if (layoutname.empty()) return;
  // Creates the folder before the ini file in it is written. The value goes under the layout's own
  // section, where readlocal looks first.
  platform::forcefolders(localfolder());
  platform::IniFile ini(addslash(localfolder()) + "layouts.ini");
  if (!ini.WriteString(layoutname, "Localscale", floattotext(layoutdefaults.localshapeskale)))
    errorloglist.Add("Local scale not saved for " + layoutname);
}

void tlayoutdefn::setpageformat(int w, int h, int fs) {
  layoutdefaults.width = w;
  layoutdefaults.height = h;
  layoutdefaults.fontscale = fs;
  layoutdefaults.shapeskale = 1.0;
}

// The larger page is about 4.17 times the standard one (2481 / 595), and the font scale of 4 keeps
// text in nearly the same proportion to it.
void tlayoutdefn::setforpdflargerpage() { setpageformat(2481, 3507, 4); }
void tlayoutdefn::setforpdfstandard() { setpageformat(595, 842, 1); }
void tlayoutdefn::setforpdflargerpagelandscape() { setpageformat(3507, 2481, 4); }
void tlayoutdefn::setforpdfstandardlandscape() { setpageformat(842, 595, 1); }

// Must run before saveasjpeg. The picture takes the page size of the selected printer, and its
// font is enlarged to suit that resolution.
void tlayoutdefn::setasjpeg() {
  platform::PrinterLayer& p = Printer();
  jpegdata.Jpeg = makepicture(p.pagewidth(), p.pageheight());
  enlargepagefont(jpegdata.Jpeg->canvas(), p.resolution(), false);
}

bool tlayoutdefn::saveasjpeg(const std::string& ajpegname) {
  if (!jpegdata.Jpeg) return false;
  const bool ok = jpegdata.Jpeg->savejpeg(ajpegname);
  // The picture is released even when saving failed, so another attempt needs setasjpeg and the
  // drawing again.
  jpegdata.Jpeg.reset();
  return ok;
}

void enlargepagefont(tcanvas& c, int printerdpi, bool bigsteps) {
  const int before = c.textwidth("MMMM");
  const int factor = nearestint(static_cast<double>(printerdpi) / 96.0);
  // At 300 dpi the factor is 3.125, rounded to 3, so a width of 40 has to reach 120. A factor of 1
  // or an unmeasurable font needs no change.
  if (before <= 0 || factor <= 1) return;
  tcanvasfont f = c.font();
  // The guard ends the loop on a canvas whose text width stops growing with the size. The last
  // step may go past the target.
  for (int guard = 0; guard < 1000 && c.textwidth("MMMM") < factor * before; ++guard) {
    double step = 1;
    if (bigsteps && f.size >= 25) step = 8;
    else if (bigsteps && f.size >= 17) step = 4;
    f.size += step;
    c.setfont(f);
  }
}
