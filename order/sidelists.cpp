/*
 * Answers small questions about an order from its entered texts, fills two catalogue lists when
 * they are first needed, and turns a base-64 OMA record set into the order's trace and box
 * measures. The order object carries the state between calls: LoadTraceData leaves the decoded
 * records in its omafile, where addadditional looks for the front curve.
 */
#include "order/sidelists.h"

#include <cmath>

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "order/qzrdatadefn.h"
#include "traces/omafile.h"
#include "traces/omatrace.h"
#include "traces/radiilist.h"

void loadphotolens(tQZRDatadefn& q) {
  if (!q.dataobj->Photolensnv) (void)q.dataobj->LoadPhotolenslist();
}

void loadextended(tQZRDatadefn& q) {
  if (!q.dataobj->Extendednv) (void)q.dataobj->LoadExtendedlist();
}

void LoadTraceData(tQZRDatadefn& q, const std::string& pTracedata) {
  tomafileobj& oma = *q.omafile;
  // The decoder skips what is not base-64 and stops at the padding; the record reader and the
  // trace reader are bounded, so text from a web caller cannot overrun either.
  oma.omastrasbase64 = texttoansi(pTracedata);
  oma.decodebase64();
  tradiilist& trace = *q.inpshapelist;
  trace.clear();
  bool read = oma.omastrtolist();
  if (read) read = extractradiilistfromomalist(trace, oma.omalist, true);
  // A failed read may leave some radii behind, so the list is emptied again before returning.
  if (!read || trace.readcount() <= 0) {
    trace.clear();
    q.addsessionlog("No shape");
    return;
  }
  trace.findabed();
  // The trace readers give the box; the bridge comes from the record set's DBL record.
  if (trace.dbl == 0) {
    const int at = oma.findtagindex("DBL");
    if (at >= 0) trace.dbl = texttohundredths(omavalue(oma.omalist[at]));
  }
  // Halves go to the even number under the default rounding mode: 5250 hundredths gives 52, 5350
  // gives 54.
  const auto mm = [](int hundredths) { return inttotext(static_cast<int>(std::nearbyint(hundredths / 100.0))); };
  q.inp.framea = mm(trace.a);
  q.inp.frameb = mm(trace.b);
  q.inp.framedbl = mm(trace.dbl);
}

bool stockdescription(const std::string& adescrip) {
  // The leading space keeps a word such as "Woodstock" from counting as stock.
  return adescrip.find("(ST)") != std::string::npos || posnocase(" Stock", adescrip) > 0 ||
         posnocase(" STK", adescrip) > 0;
}

bool trialframeneeded(const tQZRDatadefn& q) {
  const tInputdefn& i = q.inp;
  // Only emptiness is tested, so a prism entered as "0" counts.
  return q.Usersessiondata->LabEDIFileFormat == 12 &&
         (!i.rhprism.empty() || !i.rvprism.empty() || !i.lhprism.empty() || !i.lvprism.empty());
}

bool ignoreonfile(const tQZRDatadefn& q) { return q.inp.ignoreflags.find("107") != std::string::npos; }

void addadditional(const tQZRDatadefn& q, StringList& addlist) {
  if (!q.omafile || q.omafile->omalist.Empty()) return;
  const int at = q.omafile->findtagindex("FCRV");
  if (at < 0) return;
  const std::string value = omavalue(q.omafile->omalist[at]);
  // "4.25;4.50" splits into right 4.25 and left 4.50, and the right is the one added; ";4.50"
  // falls back to the left.
  const auto p = value.find(';');
  std::string right = p == std::string::npos ? value : value.substr(0, p);
  std::string left = p == std::string::npos ? value : value.substr(p + 1);
  if (left == "~") left = right;
  if (!right.empty())
    addlist.Add("FCRV=" + right);
  else if (!left.empty())
    addlist.Add("FCRV=" + left);
}
