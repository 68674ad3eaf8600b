/*
 * Runs a job file through a layout definition: the lines up to each separator become one page,
 * which printpage draws on the printer, in a PDF or in a JPEG picture. The runstate holds what the
 * pages of one run share, while the settings record and printeropened belong to the caller and
 * outlive the run. Several runs may therefore go into one printer document, and end_printOrder
 * must follow them to end it and restore the printer. A std::exception raised while pages are
 * printed goes to the log, not to the caller.
 */
#include "printdesigner/orderprint.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <thread>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "platform/printer.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "printdesigner/orderprinttags.h"

using platform::Printer;
using platform::PrinterOrientation;

namespace {

// The pause between pages: the slot's function when there is one, else a real wait.
void sleepbetweenpages(int ms) {
  if (orderprintsleeperslot())
    orderprintsleeperslot()(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The state of one run.
struct runstate {
  StringList defn;
  std::string defnfile;
  // One "<TAG>=text" line for each calculated field of the definition, so that a page can fetch
  // the text of a tag by its name.
  StringList tagtexts;
  // Taken from the y position of the <PRICEDROP> item; zero leaves the layout's own row spacing in
  // place.
  double pricestep = 0;
  // True only for lines left after the last separator; it tells printpage to save the PDF after
  // drawing.
  bool lastpage = false;
  std::unique_ptr<platform::PdfDocument> pdf;
  int pdfpages = 0;
  std::string pdfname;
  int jpegpages = 0;
  // Copies that replace the layout's own number when above zero; -1 means no override.
  int forced = -1;
};

std::string filenameonly(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::string withext(const std::string& path, const std::string& ext) {
  std::filesystem::path p(path);
  p.replace_extension(ext);
  return p.string();
}

bool containsnocase(const std::string& text, const std::string& part) {
  // The position counts from 1, so 0 means not found.
  return posnocase(part, text) > 0;
}

std::string pagesizetext() {
  try {
    return inttotext(Printer().pagewidth()) + " Page Height = " + inttotext(Printer().pageheight());
  } catch (const std::exception& e) {
    // A printer that can't report its size yields a "?" text, so writing the log doesn't stop the
    // print.
    return std::string("? ") + e.what();
  }
}

void loaddefinition(runstate& run, const std::string& options, StringList& defnlog) {
  std::string file, v;
  if (getswitch("defn", v) && !v.empty()) file = v;
  // The opening quote and "DEFN=" take six characters, so more than six are needed for a name to
  // follow. This name is used only if the file exists, while one from the "defn" switch is taken
  // unchecked.
  if (file.empty() && options.size() > 6 && options[0] == '"' &&
      platform::sametext(options.substr(1, 5), "DEFN=")) {
    const std::string name = valuepart(dequote(options));
    defnlog.Add(name);
    if (platform::fileexists(name)) file = name;
    else defnlog.Add("Missing:" + name);
  }
  if (file.empty()) {
    // The data folder comes first, then the local folder, then the program's own. The last path is
    // kept even if nothing is there; the definition then stays empty and no items are drawn.
    file = addslash(datafolder()) + "layout_files/printorder.layoutdefs";
    if (!platform::fileexists(file)) file = addslash(localfolder()) + "printorder.layoutdefs";
    if (!platform::fileexists(file)) file = exefolder() + "printorder.layoutdefs";
  }
  run.defnfile = file;
  defnlog.Add("Definition file:" + file);
  run.defn.Clear();
  if (platform::fileexists(file)) loadlist(run.defn, file);
  run.pricestep = 0;
  run.tagtexts.Clear();
  tlayoutdefn lay;
  // Entry 0 is the header that printpage reads for fonts, printer and paper, so the items start at
  // 1.
  for (int i = 1; i < run.defn.Count(); ++i) {
    lay.layoutdecode(layoutitemline(run.defn[i]));
    if (lay.calcfield()) run.tagtexts.Add(lay.lyfield + "=" + lay.lypreview);
    if (platform::sametext(lay.lyfield, "<PRICEDROP>")) run.pricestep = lay.lyy;
  }
  defnlog.Add("Definitions:" + inttotext(run.defn.Count()));
}

void logprinterstate(StringList& log, const std::string& step, tlayoutdefn& lay,
                     const saveorderprintdefn& settings, int forced) {
  platform::PrinterLayer& p = Printer();
  const tlayoutbasicdefn& d = lay.layoutdefaults;
  const std::string idx = inttotext(p.printerindex());
  const std::string current = step + " Current printer =" + idx + " " + platform::printername(p);
  // The first report names the paper before the printer, the second after it.
  if (step == "(B)") log.Add(current);
  log.Add(step + " Papername = " + d.papername);
  if (step != "(B)") log.Add(current);
  log.Add(step + " Page Width = " + pagesizetext());
  log.Add(step + " Shape scale = " + floattotext(d.shapeskale));
  log.Add(step + " Printer correction = " + floattotext(d.printercorr));
  log.Add(step + " Printer orientation Landscape = " +
          booltotext(p.orientation() == PrinterOrientation::Landscape) + " Copies:" +
          inttotext(p.copies()) + " " + inttotext(forced) + " " + d.copies + ".");
  log.Add(step + " Saved printer = " + settings.savedsettings.selectedprintername);
  log.Add(step + " Printer data = " + idx + " " + booltotext(p.printing()) + " " + p.title());
}

void logafterpage(StringList& log, const saveorderprintdefn& settings) {
  platform::PrinterLayer& p = Printer();
  const std::string idx = inttotext(p.printerindex());
  log.Add("(C) Saved printer = " + settings.savedsettings.selectedprintername);
  log.Add("(C) Printer data = " + idx + " " + booltotext(p.printing()) + " " + p.title());
  log.Add("(C) Current printer =" + idx + " " + platform::printername(p));
}

// Opens the printer for the first page of a run: printer by name, paper, dialog, copies,
// title and begin.
void openprinter(tlayoutdefn& lay, const std::string& jobfile, bool& printeropened,
                 StringList& log, saveorderprintdefn& settings, int forced) {
  platform::PrinterLayer& p = Printer();
  tlayoutbasicdefn& d = lay.layoutdefaults;
  if (!d.printer.empty()) {
    const std::vector<std::string> names = p.printers();
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The layout's printer text may be any part of an installed name, in either case. The loop
      // runs on after a match, so with "Laser" and the names "Laser 1" and "Laser 2" the second is
      // selected last.
      if (posnocase(d.printer, names[i]) == 0) continue;
      if (lay.setprinterindex(static_cast<int>(i)))
        log.Add("(F1) Found printer " + d.printer + " set to " + names[i] +
                " index =" + inttotext(static_cast<int>(i)));
    }
    processevents();
  }
  if (!d.papername.empty()) {
    try {
      lay.setprintersettings(d.papername);
    } catch (const std::exception& e) {
      log.Add(std::string("Set printer setting exception ") + e.what());
    }
  }
  if (d.askforprinter || settings.ReqAskforPrinter) {
    const std::string wanted = settings.savedsettings.selectedprintername;
    const int idx = wanted.empty() ? -1 : platform::findprinterindex(p, wanted);
    // Once a printer has been asked for, its saved name is used without a dialog, as long as that
    // printer can still be found; otherwise the dialog opens again.
    if (settings.printerasked && idx >= 0) {
      if (lay.setprinterindex(idx))
        log.Add("(F2) Found printer " + wanted + " set to " + platform::printername(p) +
                " index =" + inttotext(idx));
    } else {
      // A cancelled dialog counts as an answer too: the current printer is saved and printerasked
      // is set.
      if (!lay.selectprinter())
        log.Add("(F3) No printer chosen in the print dialog; printer stays " +
                platform::printername(p));
      settings.printerasked = true;
      settings.savedsettings.selectedprintername = platform::printername(p);
    }
  } else {
    if (settings.savedsettings.selectedprintername.empty())
      log.Add("(F4) saved printer set to " + platform::printername(p));
    settings.savedsettings.selectedprintername = platform::printername(p);
  }
  if (!d.copies.empty()) {
    try {
      p.setcopies(texttoint(d.copies));
    } catch (const std::exception& e) {
      log.Add(std::string("Set copies ") + e.what());
    }
  }
  // The title is set before begindoc so that the document starts under the job file's name.
  p.settitle(filenameonly(jobfile));
  try {
    p.begindoc();
  } catch (const std::exception& e) {
    log.Add(std::string("(B) Printer begin failed: ") + e.what());
  }
  log.Add("(B)Printer begin");
  // Read again because the printer or paper may have changed since printpage took the size.
  d.width = p.pagewidth();
  d.height = p.pageheight();
  // What the printer reports decides, not whether begindoc threw. If it stays false, printpage
  // gets no canvas and the page isn't drawn.
  printeropened = p.printing();
  log.Add("(B) Printer Specified = " + d.printer + " opened= " + booltotext(printeropened));
  logprinterstate(log, "(B)", lay, settings, forced);
}

// Each page gets a new tlayoutdefn, so the header and the items are decoded afresh every time. The
// steps depend on each other: header, orientation, page size and scale, output target, items, then
// saving the file.
void printpage(runstate& run, const StringList& pagelines, const std::string& jobfile,
               bool& printeropened, StringList& log, saveorderprintdefn& settings,
               const std::string& options) {
  platform::PrinterLayer& p = Printer();
  tlayoutdefn lay;
  lay.saveprintersettings();
  // A copy of the printer state goes to the settings, because lay is gone by the time
  // end_printOrder has to restore it.
  settings.savedsettings.copyself(lay.Saveprinter);
  const bool pdf = containsnocase(options, "pdf") || settings.ReqPDF;
  // The flag is used up here, so only this one page leaves out its images.
  if (settings.ignoreimage) {
    lay.discardimage = true;
    settings.ignoreimage = false;
  }
  tlayoutbasicdefn& d = lay.layoutdefaults;
  if (pdf) {
    lay.setforpdflargerpage();
  } else {
    try {
      d.width = p.pagewidth();
      d.height = p.pageheight();
    } catch (const std::exception& e) {
      log.Add(std::string("Find printer size ") + e.what());
      return;
    }
    // The printer is busy with a document that this caller didn't open, so nothing is drawn into
    // it.
    if (p.printing() && !printeropened) return;
  }
  if (run.pricestep != 0) d.pricedrop = run.pricestep;

  bool jpeg = !pdf && containsnocase(options, "Jpeg");
  bool portrait = true;
  if (run.defn.Count() > 0) {
    StringList f;
    // The header is read by position, not in the order of the assignments below. Ten fields are
    // requested because indexes up to 9 are used.
    splitlayoutfields(run.defn[0], f, 10);
    d.printercorr = texttofloat(f[4]);
    d.standardfont = f[1];
    d.fixedfont = f[2];
    d.barcodefont = f[7];
    d.shapeskale = texttofloat(f[3]);
    d.printer = f[5];
    // A layout can ask for pictures by naming "JPEG" as its printer; a PDF request still goes
    // first.
    jpeg = jpeg || (!pdf && platform::sametext(d.printer, "JPEG"));
    d.papername = f[6];
    d.copies = f[8];
    if (run.forced > 0) d.copies = inttotext(run.forced);
    d.askforprinter = f[9] == "1";
    d.thislayoutname = std::filesystem::path(run.defnfile).stem().string();
    // The local values are looked up by layout name, so the name must be set before this call. It
    // is the file name without folder or extension, such as "printorder".
    lay.readlocal(d.thislayoutname);
    // Only a leading "1" means portrait; an empty field means landscape.
    portrait = !f[0].empty() && f[0][0] == '1';
    log.Add("(A) Printer = " + d.printer);
    logprinterstate(log, "(A)", lay, settings, run.forced);
  }

  // Orientation and shape scale.
  if (!printeropened) {
    if (portrait) {
      if (pdf) {
        lay.pdfsettings.pdforientation = 0;
      } else {
        try {
          p.setorientation(PrinterOrientation::Portrait);
        } catch (const std::exception& e) {
          log.Add(std::string("Set Portrait:") + e.what());
        }
      }
    } else if (pdf) {
      lay.pdfsettings.pdforientation = 1;
      lay.setforpdflargerpagelandscape();
    } else {
      try {
        p.setorientation(PrinterOrientation::Landscape);
      } catch (const std::exception& e) {
        log.Add(std::string("Set Land:") + e.what());
      }
    }
  }
  if (jpeg) {
    // Read again after the orientation step, since turning the page changes its width and height.
    d.width = p.pagewidth();
    d.height = p.pageheight();
  }
  double base;
  if (portrait) base = (pdf || jpeg ? d.width : p.pagewidth()) / 210.0;
  else base = (pdf || jpeg ? d.height : p.pageheight()) / 297.0;
  // The header's scale multiplies the base, and zero means the base alone. A portrait page 4200
  // units wide gives base 20, so a header scale of 0.5 makes 10.
  d.shapeskale = d.shapeskale != 0 ? base * d.shapeskale : base;

  // Output target.
  tcanvas* canvas = nullptr;
  std::unique_ptr<tpicture> picture;
  if (pdf) {
    const bool landscape = lay.pdfsettings.pdforientation == 1;
    // The first page creates the document and its first sheet; later pages of the run add to it,
    // each with its own orientation.
    if (!run.pdf) {
      run.pdfname = withext(settings.PDFfilename.empty() ? jobfile : settings.PDFfilename, ".pdf");
      run.pdf = platform::makepdfdocument(run.pdfname, filenameonly(jobfile), landscape);
    } else {
      run.pdf->newpage(landscape);
    }
    canvas = &run.pdf->canvas();
    tcanvasfont f = canvas->font();
    f.name = "Arial";
    canvas->setfont(f);
  } else if (jpeg) {
    picture = makepicture(d.width, d.height);
    enlargepagefont(picture->canvas(), p.resolution(), true);
    canvas = &picture->canvas();
  } else if (printeropened) {
    try {
      // An open document also covers the first page of a later run, which continues it on a new
      // sheet. On the opening page begindoc already supplies the sheet, so newpage isn't called.
      p.newpage();
    } catch (const std::exception& e) {
      log.Add(std::string("New page: ") + e.what());
    }
  } else {
    openprinter(lay, jobfile, printeropened, log, settings, run.forced);
  }
  // Fetched only now, because openprinter may just have started the document.
  if (!pdf && !jpeg && printeropened) canvas = p.canvas();

  torderprintpage page;
  page.values.Assign(pagelines);
  page.tagtexts.Assign(run.tagtexts);
  // Must follow the assignment of values, as it works out the credit state from them.
  page.startpage();
  if (canvas) {
    for (int i = 1; i < run.defn.Count(); ++i) {
      lay.layoutdecode(layoutitemline(run.defn[i]));
      // Tags are filled before drawing because they change the item's text and, for some, its type
      // and position.
      if (lay.iscalcfield()) fillordertag(lay, page, *canvas);
      lay.draw(*canvas);
    }
  }

  lay.restoreprintersettings();
  if (lay.errorloglist.Count() > 0) {
    log.Add("Error loglist contents :");
    log.AddStrings(lay.errorloglist);
  }

  if (jpeg && picture) {
    const std::string basename =
        withext(settings.PDFfilename.empty() ? jobfile : settings.PDFfilename, "");
    ++run.jpegpages;
    // The first picture has no number: "job.jpeg", then "job-2.jpeg".
    const std::string name =
        basename + (run.jpegpages > 1 ? "-" + inttotext(run.jpegpages) : std::string()) + ".jpeg";
    if (!picture->savejpeg(name)) log.Add("JPEG not written: " + name);
    // The next page strips the extension again and so arrives at the same base name. The name
    // stays in the settings after the run.
    settings.PDFfilename = basename + ".pdf";
  }
  if (pdf && run.pdf) {
    ++run.pdfpages;
    if (run.lastpage) {
      if (!run.pdf->save()) log.Add("PDF not written: " + run.pdfname);
      // Releasing the document keeps startorderprint from saving it a second time.
      run.pdf.reset();
      run.pdfpages = 0;
    }
  }
}

}  // namespace

saveorderprintdefn& orderprintsettings() {
  static saveorderprintdefn settings = [] {
    saveorderprintdefn s;
    tlayoutdefn lay;
    // clear resets the whole record, so it must come before the printer settings are copied in.
    s.clear();
    s.savedsettings.copyself(lay.Saveprinter);
    return s;
  }();
  return settings;
}

orderprintsleepfunction& orderprintsleeperslot() {
  static orderprintsleepfunction slot;
  return slot;
}

void setorderprintsleeper(orderprintsleepfunction s) { orderprintsleeperslot() = std::move(s); }

void startorderprint(const std::string& jobfile, bool& printeropened, StringList& log,
                     saveorderprintdefn& settings, const std::string& options) {
  // Zero forced copies skip the run before anything is logged. The flag is dropped, so the
  // following run prints normally.
  if (settings.forcecopiesset && settings.forcecopies == 0) {
    settings.forcecopiesset = false;
    return;
  }
  runstate run;
  run.forced = settings.forcecopiesset ? settings.forcecopies : -1;
  settings.shownwarnings.Clear();
  tprintrun printrun(&settings.shownwarnings);
  try {
    log.Add("Start orderprint");
    // Taken before any page of this run can select another printer; end_printOrder goes back to
    // this index.
    settings.beforeprinterindex = Printer().printerindex();
    StringList defnlog;
    defnlog.Add("Starting printer index = " + inttotext(settings.beforeprinterindex));
    loaddefinition(run, options, defnlog);
    defnlog.Add("Defn loaded");
    log.AddStrings(defnlog);

    StringList job;
    if (platform::fileexists(jobfile)) loadlist(job, jobfile);
    log.Add("Filename=" + jobfile);
    run.lastpage = false;
    run.pdfpages = 0;
    StringList pagelines;
    auto print = [&]() {
      printpage(run, pagelines, jobfile, printeropened, log, settings, options);
      logafterpage(log, settings);
    };
    for (const std::string& line : job) {
      // The separator must be the entire line, in exactly this case. It prints whatever has been
      // gathered, even nothing, so two in a row give a page without values; at the end of the file
      // a page is printed only if lines remain.
      if (line != "<NEWPAGE>") {
        pagelines.Add(line);
        continue;
      }
      print();
      if (settings.sleepbetweenpages > 0) sleepbetweenpages(settings.sleepbetweenpages);
      pagelines.Clear();
    }
    run.lastpage = true;
    if (pagelines.Count() > 0) print();
    // A file ending with "<NEWPAGE>" printed its last page without knowing it: the document
    // is written now.
    if (run.pdf) {
      if (!run.pdf->save()) log.Add("PDF not written: " + run.pdfname);
      run.pdf.reset();
    }
  } catch (const std::exception& e) {
    log.Add(std::string("Error ") + e.what() + " printing " + jobfile);
  }
  // These settings last for one run and are reset even when printing failed with a logged
  // exception.
  settings.sleepbetweenpages = 0;
  settings.forcecopiesset = false;
  std::string v;
  if (getswitch("create", v)) {
    StringList fields;
    savelist(fields, addslash(localfolder()) + "printorder.layoutfields");
  }
  settings.forcecopies = -1;
}

void end_printOrder(bool printeropened, saveorderprintdefn& settings, StringList& log) {
  platform::PrinterLayer& p = Printer();
  tprintrun printrun(&settings.shownwarnings);
  try {
    // The document is ended first, before the code below selects another printer.
    if (printeropened) {
      p.enddoc();
      log.Add("(D end_printOrder called");
      log.Add("(D) Printer end Current Printer index = " + inttotext(p.printerindex()) +
              " Saved PrinterIndex =" + inttotext(settings.beforeprinterindex));
    }
    // A negative starting index is not restored.
    if (p.printerindex() != settings.beforeprinterindex && settings.beforeprinterindex >= 0) {
      p.setprinterindex(settings.beforeprinterindex);
      log.Add("(D) Printer index restored to " + inttotext(settings.beforeprinterindex));
      processevents();
    }
    tlayoutdefn lay;
    // The state saved by printpage is put into a new layout object, whose restore call then
    // applies it, after the printer index is back.
    lay.Saveprinter.copyself(settings.savedsettings);
    auto state = [&]() {
      return inttotext(p.printerindex()) + " " + booltotext(p.printing()) + " " +
             platform::printername(p);
    };
    log.Add("(D) Before Restoreprintersettings " + state());
    lay.restoreprintersettings();
    log.Add("(D) After Restoreprintersettings " + state());
  } catch (const std::exception& e) {
    log.Add(std::string("Error ") + e.what() + " ending the print");
  }
}
