/*
 * Adapts an order in place to what the receiving lab accepts, just before its file is built. Up to
 * three rules run in a fixed order: the trace, the polish and, for one file format, the lens
 * codes. The trace rule works on the OMA object's text and record list, which must be brought back
 * into step after each change. The other two rules edit the order's input fields, guided by the
 * session's settings and the catalogue.
 */
#include "supplier/edilabrules.h"

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "catalogue/lensdetail.h"
#include "order/qzrdatadefn.h"
#include "platform/textcodec.h"
#include "traces/omafile.h"
#include "traces/omatrace.h"
#include "traces/radiilist.h"

namespace {

// Gives 0, which the trace rule takes as no correction, when the lab has corrections switched off.
// Frame types not listed use the metal value.
int sizecorrection(const usersessiondefn& u, int frametype) {
  if (!u.LabTracerCorr) return 0;
  switch (frametype) {
    case 0:
    case 6: return u.UserPlasticCorr;
    case 2:
    case 4: return u.UserSupraCorr;
    case 3:
    case 8: return u.UserRimlessCorr;
    default: return u.UserMetalCorr;
  }
}

// What is damaged in the order's trace, as the trace's own check words it, on one line.
std::string tracedamage(tomafileobj& oma) {
  // The check may find nothing to report although the conversion failed, so a general text stands
  // in. Its lines are joined with "; " to fit one log line.
  std::string damage = oma.goodtrace(true);
  if (damage.empty()) damage = "the trace holds values that cannot be read or held";
  std::string line;
  StringList parts;
  parts.SetText(damage);
  for (const std::string& part : parts) {
    const std::string t = platform::trimmed(part);
    if (!t.empty()) line += (line.empty() ? "" : "; ") + t;
  }
  return line;
}

void tracerule(tQZRDatadefn& O, StringList* warnings) {
  const int type = texttoint(O.inp.ordertypecode);
  if ((type != 1 && type != 11) || !O.omafile || !O.Usersessiondata) return;
  const usersessiondefn& u = *O.Usersessiondata;
  tomafileobj& oma = *O.omafile;
  // The record list is rebuilt from the order's text first: the two are not kept in step.
  if (!oma.omastr.empty()) (void)oma.omastrtolist();
  const int corr = sizecorrection(u, O.inp.frametypecode);
  if (u.LabAsciitracesonly || corr != 0 || u.LabEvenTracesonly) {
    const bool oneeye = oma.singleeyetraced();
    const char format = oma.traceformat();
    // An ASCII trace, format '1', is left alone unless an eye is missing, a size correction
    // applies or the lab wants even traces.
    if ((format != '1' || oneeye || corr != 0 || u.LabEvenTracesonly) && !oma.omastr.empty()) {
      const bool forceeven = u.LabEvenTracesonly && !oma.omafileiseven();
      StringList newlist;
      // The result goes into a separate list, so a failed conversion leaves the order's own
      // records untouched. The return also skips the Z reduction below.
      if (!oma.omafileasascii(newlist, oneeye, corr, forceeven)) {
        // A damaged trace is not converted: the order goes with its trace as it came, and the
        // lab learns that its correction was not applied.
        std::string line = "Trace not converted for the lab's equipment";
        if (corr != 0) line += " (size correction " + inttotext(corr) + " not applied)";
        line += ": " + tracedamage(oma);
        if (warnings) warnings->Add(line);
        O.addsessionlog(line);
        return;
      }
      // The text is rebuilt from the new list at once, so that both hold the same trace.
      oma.omalist.SetText(newlist.Text());
      (void)oma.listtoomastr();
    }
  }
  // Z data is reduced only for labs that take ASCII traces and set a point count. Each eye's shape
  // is brought to that count before its format is changed.
  if (u.LabAsciitracesonly && u.LabLowZCount > 0 && oma.zformat() != 0) {
    tradiilist both, right, left;
    (void)extractradiilistfromomalist2(both, oma.omalist, &right, &left, false);
    right.convertshape(u.LabLowZCount);
    left.convertshape(u.LabLowZCount);
    right.changetrcfmt(u.LabLowZCount, false);
    left.changetrcfmt(u.LabLowZCount, false);
    both.changetrcfmt(u.LabLowZCount, false);
    (void)passradiilisttoomalist2(oma.omalist, &right, &left, false);
    (void)oma.listtoomastr();
  }
}

// One polycarbonate lens in either eye is enough to set the polish for the whole order. A code the
// catalogue cannot find has no effect.
void polishrule(tQZRDatadefn& O) {
  if (O.inp.polish == "0" || !O.Usersessiondata || !O.Usersessiondata->ForcePolishOnPoly ||
      !O.dataobj)
    return;
  for (const std::string* code : {&O.inp.rlenscode, &O.inp.llenscode}) {
    if (code->empty()) continue;
    lens_detaildefn lens;
    if (O.dataobj->Readlensdata(*code, lens, false) && lens.polylens()) O.inp.polish.assign(1, '1');
  }
}

// Marks UV in the fifth character of a six-character code: with a UV code and no tint, "ABCD05"
// becomes "ABCDU5". Each eye is judged by its own codes.
void lenscoderule(tQZRDatadefn& O) {
  if (!O.Usersessiondata ||
      uppertext(O.Usersessiondata->Labname).find("BALTIC OPTICAL DIMENSION") == std::string::npos)
    return;
  auto rewrite = [&](std::string& lens, const std::string& uv, const std::string& tint) {
    if (!O.nullcode(uv) && O.nullcode(tint) && lens.size() == 6 && lens[4] == '0') lens[4] = 'U';
  };
  rewrite(O.inp.rlenscode, O.inp.ruvcode, O.inp.rtintcode);
  rewrite(O.inp.llenscode, O.inp.luvcode, O.inp.ltintcode);
}

}  // namespace

// The lens codes are rewritten last, because the polish rule looks the lenses up in the catalogue
// by their original codes.
void applyedilabrules(tQZRDatadefn& O, int fileformat, StringList* warnings) {
  tracerule(O, warnings);
  if (O.inp.polish != "0") polishrule(O);
  if (fileformat == 25) lenscoderule(O);
}
