/*
 * Puts the order held by the order object on paper, one page per printorder call. loadlayoutfile
 * fills layoutdefnlist, whose first line holds page settings and whose other lines are items.
 * printorder turns the order into job data lines, splits these into name=value fields, and draws
 * the items with their tags looked up among the fields. The caller's printeropened flag ties the
 * calls together: it decides between starting a document and adding a page. closeprint comes after
 * the last page.
 */
#include "printdesigner/printcurrentorder.h"

#include <exception>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "jobs/jobdata.h"
#include "jobs/jobdatakeys.h"
#include "order/qzrdatadefn.h"
#include "platform/printer.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "printdesigner/layoutmanu.h"

using platform::Printer;

namespace {

// Matched as prefixes, so "Base" also takes longer names that begin with it. A name matched here
// becomes two fields, one per eye.
const char* const eyekeys[] = {"Lens",   "Coat",   "Tint",   "UV",     "Dia",    "Opt",
                               "Sph",    "Cyl",    "Axis",   "Add",    "Hprism", "Vprism",
                               "PD",     "DBP",    "Nearpd", "Height", "OCHt",   "Htdir",
                               "OChtdir", "Cent",  "Edge",   "Base"};

// The catalogue's files folder; the local folder when the order object has no catalogue.
std::string filesfolderof(tQZRDatadefn& q) {
  if (q.dataobj && !q.dataobj->filesfolder.empty()) return addslash(q.dataobj->filesfolder);
  return addslash(localfolder());
}

// True for a delivery or invoice address key whose value the job data writer escapes.
bool escapedaddresskey(const std::string& name) {
  // A match at position 1 together with equal lengths amounts to a whole-name comparison that
  // ignores case; a longer name that merely starts with the key fails the length test.
  for (const char* prefix : {"Del", "Inv"})
    for (const auto& [key, field] : jobdataaddresskeys())
      if (jobdataunescaped(field) && posnocase(std::string(prefix) + key, name) == 1 &&
          name.size() == std::string(prefix).size() + std::string(key).size())
        return true;
  return false;
}

}  // namespace

// The two lists must be different objects, because fields is emptied before jobdata is read.
void makeorderfieldlist(const StringList& jobdata, StringList& fields) {
  fields.Clear();
  for (const std::string& line : jobdata) {
    const std::string name = namepart(line);
    bool pereye = false;
    for (const char* k : eyekeys)
      if (samestart(name.substr(0, std::min(name.size(), std::string(k).size())), k) &&
          name.size() >= std::string(k).size())
        pereye = true;
    // A line without "=" has no value to split, so it passes unchanged even when its name matched
    // a per-eye key.
    if (line.find('=') == std::string::npos) {
      fields.Add(line);
      continue;
    }
    if (!pereye) {
      // The address fields the writer escapes print as the reader reads them.
      fields.Add(escapedaddresskey(name) ? name + "=" + sqlunescape(rawvaluepart(line)) : line);
      continue;
    }
    // Each eye's value as the job data reader takes it; a left "~" repeats the right.
    const jobdataeyes eyes = jobdataeyevalues(rawvaluepart(line));
    // "Sph" becomes "RSph" and "LSph", the names that the layout tags "<RSph>" and "<LSph>" look
    // up.
    fields.Add("R" + name + "=" + eyes.right);
    fields.Add("L" + name + "=" + eyes.left);
  }
}

// The first source that applies wins: the given name, the "defn" switch, the files folder, then
// the local folder. A false result leaves layoutdefnlist as it was.
bool torderprinter::loadlayoutfile(const std::string& defnfile) {
  std::string file = defnfile, v;
  if (file.empty() && getswitch("defn", v)) file = v;
  if (file.empty()) {
    file = filesfolderof(q) + "printorder.layoutdefs";
    if (!platform::fileexists(file)) file = addslash(localfolder()) + "printorder.layoutdefs";
  }
  // Logged before the existence test, so the session log shows the path tried even when the load
  // fails.
  q.addsessionlog("Layout Definition file:" + file);
  if (!platform::fileexists(file)) return false;
  loadlist(layoutdefnlist, file);
  q.addsessionlog("Defintions:" + inttotext(layoutdefnlist.Count()));
  return true;
}

void torderprinter::printorder(bool& printeropened, bool createmode) {
  try {
    platform::PrinterLayer& p = Printer();
    tlayoutdefn lay;
    tlayoutbasicdefn& d = lay.layoutdefaults;
    d.width = p.pagewidth();
    d.height = p.pageheight();
    if (layoutdefnlist.Count() > 0) {
      StringList f;
      splitlayoutfields(layoutdefnlist[0], f, 6);
      d.shapeskale = texttofloat(f[3]);
      d.printercorr = texttofloat(f[4]);
      d.standardfont = f[1];
      d.fixedfont = f[2];
      d.printer = f[5];
      if (!printeropened) {
        double base;
        // Only the first character counts: "1" gives portrait, anything else, an empty field
        // included, landscape.
        if (!f[0].empty() && f[0][0] == '1') {
          p.setorientation(platform::PrinterOrientation::Portrait);
          base = p.pagewidth() / 210.0;
        } else {
          p.setorientation(platform::PrinterOrientation::Landscape);
          base = p.pageheight() / 297.0;
        }
        // A scale of 0 means no extra scaling: with a base of 20, a field of 1.5 gives 30 and a
        // field of 0 gives 20.
        d.shapeskale = d.shapeskale != 0 ? base * d.shapeskale : base;
      }
    }
    if (printeropened) {
      p.newpage();
    } else {
      if (!d.printer.empty()) {
        const std::vector<std::string> names = p.printers();
        for (std::size_t i = 0; i < names.size(); ++i) {
          q.addsessionlog("Printer=" + names[i]);
          // The requested name may be just a part of the printer's name, in any case. Without a
          // match no printer is set here and printing goes on.
          if (posnocase(d.printer, names[i]) > 0) (void)lay.setprinterindex(static_cast<int>(i));
        }
        q.addsessionlog("Request=" + d.printer);
        q.addsessionlog("Selected=" + platform::printername(p));
      }
      p.settitle(platform::trimmed(q.inp.cusno) + "_" + platform::trimmed(q.inp.jobreference));
      p.begindoc();
      // Set as soon as the document has begun, so an error later on this page makes the next call
      // add a page instead of beginning a second document.
      printeropened = true;
    }
    StringList jobdata, fields;
    makejobdatalist(q, jobdata, false, 0);
    makeorderfieldlist(jobdata, fields);
    // Create mode also saves the order's field names as bracketed tags. The empty first line makes
    // the tags start at index 1, as items do in the layout list.
    if (createmode) {
      StringList out;
      out.Add("");
      for (const std::string& line : fields) {
        std::string l;
        addfield(l, "<" + namepart(line) + ">", ',');
        l += ",,";
        out.Add(l);
      }
      savelist(out, filesfolderof(q) + "printorder.layoutfields");
    }
    tcanvas* c = p.canvas();
    // Index 0 is the settings line, so items start at 1; an empty layout list yields a page with
    // nothing drawn.
    for (int i = 1; i < layoutdefnlist.Count(); ++i) {
      lay.layoutdecode(layoutitemline(layoutdefnlist[i]));
      if (lay.calcfield()) {
        const std::string name = lay.lyfield.substr(1, lay.lyfield.size() - 2);
        std::string v;
        // A tag that the order has no field for prints as itself, while a field with an empty
        // value prints as empty.
        lay.lypreview = findlistvalue(fields, name, v) ? v : lay.lyfield;
      }
      if (c) lay.draw(*c);
    }
  } catch (const std::exception& e) {
    q.addsessionlog(std::string("Error ") + e.what() + " printing order");
  }
}

// The caller's printeropened flag is not touched here, so the caller must clear it before printing
// another document.
void torderprinter::closeprint() {
  try {
    Printer().enddoc();
  } catch (const std::exception& e) {
    q.addsessionlog(std::string("Error ") + e.what() + " closing the print");
  }
}
