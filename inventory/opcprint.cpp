/*
 * Turns stock items into label pages of name=value lines, collects them in the engine's print list
 * and sends the whole list through the order printing. AddOPCtoPrint adds pages built by
 * opclabelpage, and PrintOPClist writes them to a job file, runs the print and empties the list.
 * Pages therefore pile up over several calls until a print or ClearOPCPrint. The presence of the
 * label layout decides both the print options and the answer of lensopcprintconfigured.
 */
#include "inventory/opcprint.h"

#include <utility>

#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "inventory/zyinventory.h"
#include "platform/system.h"
#include "printdesigner/orderprint.h"

std::string opclabellayoutfile() {
  return addslash(datafolder()) + "layout_files/printopc.layoutdefs";
}

// The name depends on the clock, so a caller must keep the result; a later call can give a
// different name.
std::string opcprintjobfile() {
  return addslash(localfolder()) + "__TMPPrintJob" + todayyymmdd() + timehhnnss() + ".txt";
}

StringList tInvenObj::opclabelpage(const std::string& aopc, const invheaderdefn& d,
                                   const std::string& proddescrip) {
  // The first two characters choose the decoder, ignoring case. With another prefix the product
  // code and detail stay empty, but their lines are still on the page.
  const std::string kind = uppertext(d.code.substr(0, 2));
  std::string productcode, detail, minuscyl, dia, sph, cyl, base, add, eye;
  if (kind == "L-") {
    DecodeInvencode(d.code, productcode, dia, sph, cyl);
    (void)MakeInvencode(productcode, dia, sph, cyl, detail);
    minuscyl = MakeMinusCyldescrip(detail, d.code);
  } else if (kind == "S-") {
    DecodeInvenSFcode(d.code, productcode, dia, base, add, eye);
    (void)MakeInvenSFcode(productcode, dia, base, add, eye, detail);
  } else if (kind == "C-") {
    int b = 0, power = 0, a = 0, c = 0, axis = 0;
    DecodeInvenCLcode(d.code, productcode, b, power, a, c, axis);
    (void)MakeinvenCLcode(productcode, b, power, a, c, axis, detail);
  } else if (kind == "F-") {
    int e = 0, dbl = 0;
    std::string colour;
    DecodeInvFramecode(d.code, productcode, e, dbl, colour);
    (void)MakeInvenFramecode(productcode, e, dbl, colour, detail);
  }
  // The description is the one of the header's current row, the row the caller works on.
  const tzyinvheader* h = headerobj();
  const std::string descrip = h ? h->d.description : d.description;
  StringList page;
  page.Add("OPC=" + aopc);
  page.Add("Descrip=" + descrip);
  page.Add("MinusCylDescrip=" + minuscyl);
  page.Add("ProductDescrip=" + proddescrip);
  page.Add("ProductCode=" + productcode);
  page.Add("Detail=" + detail);
  page.Add("Code=" + d.code);
  // Only filled values get a line: an "L-" code can give DIA, SPH and CYL, an "S-" code DIA, BASE,
  // ADD and EYE. The parts of "C-" and "F-" codes appear only within the product code and detail.
  const std::pair<const char*, const std::string*> fields[] = {
      {"DIA", &dia}, {"SPH", &sph}, {"CYL", &cyl}, {"BASE", &base}, {"ADD", &add}, {"EYE", &eye}};
  for (const auto& [name, value] : fields)
    if (!value->empty()) page.Add(std::string(name) + "=" + *value);
  return page;
}

void tInvenObj::AddOPCtoPrint(const std::string& aopc, invheaderdefn& d, int aqty,
                              const std::string& proddescrip, const std::string&) {
  if (aopc.empty() || d.code.empty()) return;
  if (!OPCPrintlist) OPCPrintlist = std::make_unique<StringList>();
  const StringList page = opclabelpage(aopc, d, proddescrip);
  // A quantity of zero or less still prints one label.
  const int copies = aqty > 1 ? aqty : 1;
  for (int i = 0; i < copies; ++i) {
    // The separator goes between pages, not after the last: three copies on an empty list give
    // three pages and two separators.
    if (OPCPrintlist->Count() > 0) OPCPrintlist->Add("<NEWPAGE>");
    for (int j = 0; j < page.Count(); ++j) OPCPrintlist->Add(page[j]);
  }
}

void tInvenObj::PrintOPClist() {
  if (!OPCPrintlist) OPCPrintlist = std::make_unique<StringList>();
  const std::string jobfile = opcprintjobfile();
  savelist(*OPCPrintlist, jobfile);
  const std::string layout = opclabellayoutfile();
  const std::string options =
      platform::fileexists(layout) ? "\"defn=" + layout + "\" " : std::string();
  if (platform::fileexists(jobfile)) {
    bool started = false;
    StringList log;  // the run's messages are not kept
    tprintrun printrun;  // the settings' first use and the run warn once together
    saveorderprintdefn& settings = orderprintsettings();
    try {
      startorderprint(jobfile, started, log, settings, options);
      if (started) end_printOrder(started, settings, log);
    } catch (...) {
      // The list is emptied on failure too, so the next print does not repeat these labels.
      ClearOPCPrint();
      if (!(switchlookup && switchlookup("DEBUG"))) (void)deletefile(jobfile);
      throw;
    }
    if (!(switchlookup && switchlookup("DEBUG"))) (void)deletefile(jobfile);
  }
  ClearOPCPrint();
}

void tInvenObj::ClearOPCPrint() {
  if (OPCPrintlist) OPCPrintlist->Clear();
}

bool tInvenObj::lensopcprintconfigured() {
  // The file is looked for once per engine object; a layout added later goes unnoticed here, while
  // PrintOPClist looks each time.
  if (!lensopcprintchecked) {
    lensopcprintexists = platform::fileexists(opclabellayoutfile());
    lensopcprintchecked = true;
  }
  return lensopcprintexists;
}

void tInvenObj::makeOPClistForJob(StringList&) {}
