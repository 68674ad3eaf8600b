/*
 * Prints a purchase order by filling the items of a layout definition with the values of a print
 * file, one page at a time. PrintPO writes the print file and calls startpoprint, which loads the
 * definitions, gathers lines up to each page mark and hands them to printpopage. That function
 * picks PDF, JPEG or printer as the surface and draws each item on it. The run object carries what
 * must outlast a page, such as the open PDF and the picture count, while the printing flag tells
 * whether the printer's document still has to be ended.
 */
#include "inventory/purchasing/poprint.h"

#include <exception>
#include <filesystem>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "inventory/purchasing/poprintfile.h"
#include "inventory/purchasing/zyPO.h"
#include "platform/canvas.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "printdesigner/layoutmanu.h"
#include "tables/zydataapp.h"

using platform::Printer;
using platform::PrinterOrientation;

namespace {

bool containsnocase(const std::string& text, const std::string& part) {
  // The sought part comes first in posnocase, the reverse of the order here; a position above 0
  // means found.
  return posnocase(part, text) > 0;
}

// An empty extension strips the old one, which the picture names rely on.
std::string withext(const std::string& path, const std::string& ext) {
  std::filesystem::path p(path);
  p.replace_extension(ext);
  return p.string();
}

// The page's value of the name, ignoring case; empty when the page lacks it.
std::string pagevalue(const StringList& page, const std::string& name) {
  for (const std::string& line : page) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (platform::sametext(line.substr(0, eq), name)) return line.substr(eq + 1);
  }
  return {};
}

// The tag name of a calculated field: the whole field without its brackets, or the tag held
// inside a longer text.
std::string tagname(tlayoutdefn& item) {
  // Cuts the first and last character, so "<DATE>" gives "DATE". In a longer text such as "Total
  // <SUM> net" the code below finds the brackets at 6 and 10 and takes the three characters
  // between them.
  if (item.calcfield()) return item.lyfield.substr(1, item.lyfield.size() - 2);
  const auto lt = item.lyfield.find('<');
  const auto gt = item.lyfield.find('>', lt);
  if (lt == std::string::npos || gt == std::string::npos) return {};
  return item.lyfield.substr(lt + 1, gt - lt - 1);
}

std::string datepart(const std::string& value) {
  // Only the first six characters count as the date; whatever follows them is dropped.
  return showdate(value.substr(0, 6), true);
}

// Fills the item from the page and draws the "<LINE" fields once per value.
void filltag(tlayoutdefn& item, const StringList& page, tcanvas& c) {
  const std::string name = tagname(item);
  item.lypreview = pagevalue(page, name);
  const std::string field = platform::toupperutf8(item.lyfield);
  if (field == "<DATE>") {
    item.lypreview = datepart(pagevalue(page, "DATE"));
  } else if (field == "<PRINTEDDATE>") {
    item.lypreview = datepart(pagevalue(page, "PRINTEDDATE"));
  } else if (field == "<DELIVERED>") {
    item.lypreview = datepart(pagevalue(page, "DELIVERED"));
  } else if (field.rfind("<LINE", 0) == 0) {
    StringList values;
    // A value "4|2|1" is drawn as three rows, each lower by the price drop: from y 100 with a drop
    // of 5 they stand at 100, 105 and 110.
    splitline(pagevalue(page, name), values, '|');
    const double y = item.lyy;
    for (int k = 0; k < values.Count(); ++k) {
      item.lypreview = values[k];
      item.lyy = y + k * item.layoutdefaults.pricedrop;
      item.lydrawn = false;
      item.draw(c);
    }
    item.lyy = y;
    // The caller draws the same item once more after this function, so the item is marked as drawn
    // here, just as the mark is cleared before each row above.
    item.lydrawn = true;
  }
}

}  // namespace

// One object for the whole program, so forcepdf stays set for later runs until someone clears it.
tprintposettings& printposettings() {
  static tprintposettings settings;
  return settings;
}

std::string loadprintpodefn(tpoprintrun& run, StringList& log) {
  std::string file, v;
  // The switch wins over the caller's name and is taken without looking whether the file exists.
  if (getswitch("defn", v) && !v.empty()) file = v;
  const std::string& n = run.defnname;
  if (file.empty() && n.size() > 7 && n[0] == '"' && platform::sametext(n.substr(1, 5), "DEFN=")) {
    // Drops the six characters of the opening quote and "DEFN=", and the closing quote with the
    // blank after it. A text of 13 characters around "a.txt" leaves 13 - 8 = 5. The length test
    // above keeps this subtraction from going below zero.
    const std::string name = n.substr(6, n.size() - 8);
    if (platform::fileexists(name)) file = name;
  }
  if (file.empty()) {
    file = addslash(datafolder()) + "layout_files/printPO.layoutdefs";
    if (!platform::fileexists(file)) file = addslash(localfolder()) + "printPO.layoutdefs";
    if (!platform::fileexists(file)) file = exefolder() + "printPO.layoutdefs";
  }
  log.Add("Definition file:" + file);
  run.defn.Clear();
  // The last fallback is not checked when chosen, so the file may be absent here; the definitions
  // then stay empty and pages are drawn without items.
  if (platform::fileexists(file)) loadlist(run.defn, file);
  run.linedrop = 0;
  tlayoutdefn item;
  for (int i = 1; i < run.defn.Count(); ++i) {
    item.layoutdecode(run.defn[i]);
    if (platform::sametext(item.lyfield, "<LINEDROP>")) run.linedrop = item.lyy;
  }
  log.Add("Definitions:" + inttotext(run.defn.Count()));
  return file;
}

void printpopage(tpoprintrun& run, bool& printing, StringList& log) {
  platform::PrinterLayer& p = Printer();
  if (run.create) {
    // Cleared for each page, so the list saved at the end of the run holds the names of the last
    // page.
    run.fields.Clear();
    for (const std::string& line : run.pagelines) run.fields.Add("<" + namepart(line) + ">,,");
  }
  tlayoutdefn lay;
  lay.saveprintersettings();
  tlayoutbasicdefn& d = lay.layoutdefaults;
  const bool hasdefn = run.defn.Count() > 0;
  if (hasdefn) log.Add("A1");
  // PDF takes precedence: the JPEG choice further down is made only when this is false.
  const bool pdf = containsnocase(run.defnname, "pdf") || printposettings().forcepdf;
  if (pdf) {
    lay.setforpdflargerpage();
  } else {
    d.width = p.pagewidth();
    d.height = p.pageheight();
  }
  // A line drop of 0 means none was defined and leaves the layout's own price drop.
  if (run.linedrop != 0) d.pricedrop = run.linedrop;
  if (hasdefn) log.Add("A2");

  bool jpeg = false;
  bool portrait = true;
  if (hasdefn) {
    StringList f;
    // The header's nine columns are orientation, standard font, fixed font, scale, printer
    // correction, printer, paper, barcode font and copies.
    splitlayoutfields(run.defn[0], f, 9);
    d.printercorr = texttofloat(f[4]);
    d.standardfont = f[1];
    d.fixedfont = f[2];
    d.barcodefont = f[7];
    const double headerscale = texttofloat(f[3]);
    d.printer = f[5];
    d.papername = f[6];
    d.copies = f[8];
    jpeg = !pdf && (platform::sametext(d.printer, "JPEG") || containsnocase(run.defnname, "Jpeg"));
    // Anything but a leading "1" means landscape, an empty column included.
    portrait = !f[0].empty() && f[0][0] == '1';
    double pagesize;
    if (portrait) {
      log.Add("A3");
      // The printer's orientation is set only while no document is open. PDF and JPEG pages leave
      // the flag false and so come through here on every page, which the PDF needs because the
      // layout object is new each time.
      if (!printing) {
        if (pdf) lay.pdfsettings.pdforientation = 0;
        else p.setorientation(PrinterOrientation::Portrait);
      }
      pagesize = (pdf || jpeg) ? d.width : p.pagewidth();
      // Scales from millimetres on the 210 mm width of A4: a page 2100 dots wide gives 10 dots per
      // millimetre, and a header scale of 0.5 then makes it 5.
      d.shapeskale = pagesize / 210.0;
    } else {
      log.Add("A4");
      if (!printing) {
        if (pdf) lay.pdfsettings.pdforientation = 1;
        else p.setorientation(PrinterOrientation::Landscape);
      }
      // The PDF page is drawn on directly, so a landscape page has the landscape size.
      if (pdf) lay.setforpdflargerpagelandscape();
      pagesize = p.pageheight();
      d.shapeskale = pagesize / 297.0;
    }
    if (headerscale != 0) d.shapeskale *= headerscale;
    run.pagescale = d.shapeskale;
    log.Add("A5");
    log.Add("A6 " + d.printer);
  }

  // The surface of the page.
  tcanvas* canvas = nullptr;
  // Declared out here because the canvas pointer leads into the picture, which must live until it
  // has been drawn on and saved.
  std::unique_ptr<tpicture> picture;
  if (pdf) {
    const bool landscape = lay.pdfsettings.pdforientation == 1;
    // The first page creates the document and the later ones add to it, each with its own
    // orientation.
    if (!run.pdf) {
      run.pdfname = withext(run.filename, ".pdf");
      run.pdf = platform::makepdfdocument(run.pdfname, std::filesystem::path(run.filename)
                                                           .filename().string(), landscape);
    } else {
      run.pdf->newpage(landscape);
    }
    canvas = &run.pdf->canvas();
    tcanvasfont font = canvas->font();
    font.name = "Arial";
    canvas->setfont(font);
  } else if (jpeg) {
    picture = makepicture(p.pagewidth(), p.pageheight());
    d.width = picture->width();
    d.height = picture->height();
    enlargepagefont(picture->canvas(), p.resolution(), true);
    canvas = &picture->canvas();
  } else {
    log.Add(std::string("B1 ") + (printing ? "TRUE" : "FALSE"));
    if (printing) {
      p.newpage();
    } else {
      const std::vector<std::string> names = p.printers();
      for (const std::string& name : names) log.Add("Printer=" + name);
      log.Add("Printerindex=" + inttotext(p.printerindex()));
      log.Add("Request=" + d.printer);
      if (!d.printer.empty()) {
        // Any printer whose name contains the requested text matches, and the loop runs on, so a
        // later match replaces an earlier one. Without a match the current printer stays.
        for (std::size_t i = 0; i < names.size(); ++i)
          if (posnocase(d.printer, names[i]) > 0) (void)lay.setprinterindex(static_cast<int>(i));
      }
      log.Add("Selected=" + platform::printername(p));
      try {
        // The layout object warns about a paper it could not set and goes on; the run's log
        // gets the refusal too.
        lay.setprintersettings(d.papername);
        if (!d.papername.empty()) {
          tpaperlist papers;
          fillpapernames(papers, p.printerindex());
          // The exception is caught just below and serves to put the refusal in the log; printing
          // goes on. A4 and A5 are accepted even when the printer does not list them.
          if (papers.numberof(d.papername) < 0 && !platform::sametext(d.papername, "A4") &&
              !platform::sametext(d.papername, "A5"))
            throw platform::PrinterError("no paper " + d.papername + " on " +
                                         platform::printername(p));
        }
      } catch (const std::exception& e) {
        log.Add(std::string("Set printer setting exception ") + e.what());
      }
      // Copies and title, like the printer and paper above, are set before the document begins,
      // and only for its first page.
      if (!d.copies.empty()) p.setcopies(texttoint(d.copies));
      log.Add("Start");
      p.settitle(std::filesystem::path(run.filename).filename().string());
      p.begindoc();
      log.Add("Started");
      // Read again because the printer or paper may have changed since the size was first taken.
      d.width = p.pagewidth();
      d.height = p.pageheight();
      log.Add(p.title());
      // The printer's own state is taken, so a document that did not start gives no canvas and the
      // page is not drawn.
      printing = p.printing();
    }
    if (printing) canvas = p.canvas();
  }

  if (canvas) {
    for (int i = 1; i < run.defn.Count(); ++i) {
      lay.layoutdecode(platform::trimmed(layoutitemline(run.defn[i])));
      // The value has to be filled in before the draw that follows, since the item is decoded
      // afresh from its definition line.
      if (lay.iscalcfield()) filltag(lay, run.pagelines, *canvas);
      lay.draw(*canvas);
    }
  }
  lay.restoreprintersettings();

  if (jpeg && picture) {
    // The first picture has the plain name and later ones a number: "order.txt" gives
    // "order.jpeg", then "order-2.jpeg".
    ++run.jpegpages;
    const std::string name =
        withext(run.filename, "") +
        (run.jpegpages > 1 ? "-" + inttotext(run.jpegpages) : std::string()) + ".jpeg";
    if (!picture->savejpeg(name)) log.Add("JPEG not written: " + name);
  }
  log.Add("done");
}

void startpoprint(const std::string& filename, bool& printing, StringList& log,
                  const std::string& defnname) {
  tprintrun printrun;
  tpoprintrun run;
  run.filename = filename;
  run.defnname = defnname;
  log.Add("Start POprint");
  StringList defnlog;
  loadprintpodefn(run, defnlog);
  log.Add("Defn loaded");
  log.AddStrings(defnlog);
  std::string v;
  run.create = getswitch("create", v);

  StringList lines;
  if (platform::fileexists(filename)) loadlist(lines, filename);
  log.Add("Filename=" + filename);
  for (const std::string& line : lines) {
    // The mark must be the whole line in exactly this spelling. It prints whatever has been
    // gathered, even nothing, so two marks in a row give an empty page.
    if (line == "<NEWPAGE>") {
      printpopage(run, printing, log);
      run.pagelines.Clear();
    } else {
      run.pagelines.Add(line);
    }
  }
  // Prints a last page that has no mark after it; a file ending in a mark gets no extra page.
  if (run.pagelines.Count() > 0) printpopage(run, printing, log);

  if (run.create) savelist(run.fields, addslash(localfolder()) + "purchase.layoutfields");
  if (run.pdf) {
    // The name is published only after a successful save, so after a failure the settings still
    // hold the previous one.
    if (!run.pdf->save()) log.Add("PDF not written: " + run.pdfname);
    else printposettings().pdffilename = run.pdfname;
    run.pdf.reset();
  }
}

void end_printPO(bool printing) {
  if (printing) Printer().enddoc();
}

// True means that the run went through without an exception. Refusals met while drawing or saving
// go only to the log, which ends with this call.
bool PrintPO(int ponum, const StringList& linenumfilterlist, bool therearedeliveries,
             int linesperpage) {
  const std::string filename =
      addslash(localfolder()) + "__TMPPO" + todayyymmdd() + timehhnnss() + ".txt";
  StringList items;
  if (!Readpo(ponum, items, linenumfilterlist)) return false;
  tzypoheader* header = poheadertable();
  if (!header || !MakePrintfile(header->d, items, linesperpage, filename)) return false;
  const std::string layouts = addslash(datafolder()) + "layout_files/";
  std::string layout = layouts + "purchase.layoutdefs";
  if (therearedeliveries && platform::fileexists(layouts + "POdelivered.layoutdefs"))
    layout = layouts + "POdelivered.layoutdefs";
  // In the form the definition loader takes a caller's file in; it falls back to its own
  // choice when the file is missing.
  const std::string defnname = "\"DEFN=" + layout + "\" ";
  bool printing = false;
  StringList log;
  // Used on both the normal and the failing path. The flag is read at the time of the call, so a
  // document begun before an exception is still ended, and the print file is deleted after that.
  auto finish = [&] {
    end_printPO(printing);
    if (!switchpresent("DEBUG")) (void)deletefile(filename);
  };
  try {
    startpoprint(filename, printing, log, defnname);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return true;
}

bool PrintPO(int ponum, bool therearedeliveries, int linesperpage) {
  return PrintPO(ponum, StringList{}, therearedeliveries, linesperpage);
}

bool PrintPO(const tPOObj& po, int ponum, const StringList& linenumfilterlist,
             bool therearedeliveries) {
  return PrintPO(ponum, linenumfilterlist, therearedeliveries, po.Linesperpage);
}
