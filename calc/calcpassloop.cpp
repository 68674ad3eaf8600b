// The pass loop of a surfacing calculation: the record is prepared, the shape placed, the
// powers put in standard-index form, the prism and front curve set, and the thickness passes
// repeated until the centre settles, with knife rounds for a blank from the calculation
// service.
#include <cmath>
#include <cstdlib>

#include "base/qzrconvert.h"
#include "calc/calcpassrules.h"
#include "calc/calcresults.h"
#include "calc/calcsimn.h"
#include "traces/lensoptics.h"
#include "traces/radiilist.h"
#include "traces/traceround.h"

namespace {

// True when slot k holds the angle (k + 1) * 360 / points. With 360 points, slot 0 is 1 degree and
// slot 359 is the full turn, which may be stored as 0 or 360 because both sides are reduced modulo
// 360. A false answer only costs a resampling.
bool evenshape(const tradiilist& shape, int points) {
  if (points <= 0 || shape.readcount() != points) return false;
  for (int k = 0; k < points; ++k) {
    const double want = std::fmod((k + 1) * 360.0 / points, 360.0);
    const double got = std::fmod(shape.extractangleelement(k), 360.0);
    if (std::fabs(got - want) > 1e-9) return false;
  }
  return true;
}

}  // namespace

// Ends a round of passes. The caller reads r.Increaseforknife afterwards to decide whether to go
// round again.
void Tcalcsi::SimpleCalculate_knifestep(int round, StringList& knifelist) {
  rxrecdefn& r = rxrec;
  if (!Vezquarodatapresent()) {
    findbetterprismthin();
    return;
  }
  if (UsingChart) {
    // With a chart no knife increase is asked for, so the pass loop ends after this round.
    r.Increaseforknife = 0;
    r.minknifedia = r.msu;
    r.minknifeang = roundint(r.msuangle);
  } else {
    adjustforknife(round, knifelist);
    for (const auto& line : knifelist) addlog(line);
  }
  findbetterprismthin();
}

std::string Tcalcsi::SimpleCalculate(bool aCheckRanges) {
  rxrecdefn& r = rxrec;
  if (aCheckRanges && !validateinputs()) {
    if (r.errormessage.empty() && errorlist.Count() > 0) r.errormessage = errorlist[0];
    return r.errormessage;
  }
  try {
    SimpleCalculate_run();
  } catch (const calcoverflow& failure) {
    // The exception skips the clearing at the end of the run, so this shape's radii are dropped
    // here instead.
    passcache.radius.clear();
    // A figure outside the range of the arithmetic (an index of 1.000, a lens thicker than
    // its own radius): the calculation stops with an error instead of going on with it.
    const std::string text = std::string("Calculation failed: ") + failure.what();
    errorlist.Add(text);
    addlog(text);
    // An error text already in the record is kept, and is then the one returned.
    if (r.errormessage.empty()) r.errormessage = text;
    return r.errormessage;
  }
  return "";
}

void Tcalcsi::SimpleCalculate_run() {
  rxrecdefn& r = rxrec;
  Vezquarocalcdefn* svc = Vezquarodatapresent() ? Vezquarodata : nullptr;

  ShapePoints = 360;
  addlog(std::string(Msucalc ? "Calculation for MSU only" : "Full calculation") +
         " Shape points to consider = " + inttotext(360));

  if (svc != nullptr) {
    r.Revformula = svc->Revformula;
    r.blankpositionspecified = true;
    r.blankh = svc->blankh;
    r.blankv = svc->blankv;
    r.Asphpercent = svc->AsphericPercentage;
    // A forced decentration counts only if the service also allows decentration by prism; its
    // other flag is enough alone.
    r.workprismfordecent = svc->WorkPrismforDecentration ||
                           (svc->AllowDecentrationbyPrism && svc->ForceDecentrationbyPrism != 0);
    r.OCtobeondatum = svc->OConDatum;
    // An allowance already in the record wins; zero counts as not given.
    if (r.CalcSafetyAllowance == 0) r.CalcSafetyAllowance = svc->SafetyAllowance;
    addlog("Vezquaro data present");
    addlog("Blank position H:" + hundredthstotext(r.blankh) + " V:" + hundredthstotext(r.blankv));
    if (svc->ForceDecentrationbyPrism != 0)
      addlog("Force decentration by prism=" + inttotext(svc->ForceDecentrationbyPrism));
    if (svc->Lensform == 'L' || svc->Lensform == 'O') {
      r.Bowldia = svc->Lenticbowl * 100;
      r.carrier = svc->Lenticcarrier;
    }
  } else {
    r.workprismfordecent = r.lensform == '2' || r.lensform == '3';
  }

  if (r.Asphpercent == 0) {
    r.Asphpercent = 100;
  } else if (r.Asphpercent != 100) {
    addlog("Apheric %=" + inttotext(r.Asphpercent));
  }
  if (r.workprismfordecent) addlog("Work prism for decentration");
  addlog("Safety Allowance=" + hundredthstotext(r.CalcSafetyAllowance));
  setprismbases();

  // This guess stands only without service data, as the service's own setting replaces it below.
  r.rotatingseg =
      r.blankpositionspecified && r.blankh == 0 && r.blankv < 0 && r.nearpd != r.farpd;
  r.BlockOffcentre = false;
  if (svc != nullptr) {
    CalcOvalAllowed = svc->AllowOval || svc->ConsiderOvalinSubs;
    TrepanAllowance = svc->TrepanAllowance;
    MinimumUncutDiameter = svc->MinUncutDia;
    MinTrepan = svc->Mintrepandia;
    TrepanPlusOnly = svc->TrepanPlusOnly;
    OvalPlusOnly = svc->OvalPlusOnly;
    r.rotatingseg = svc->Rotatesegsetting;
    r.BlockOffcentre = svc->BlockOffcentresetting;
  } else {
    CalcOvalAllowed = true;
  }
  if (r.rotatingseg) addlog("Rotating Segment is set");
  if (r.BlockOffcentre) addlog("Block Off Centre is set");

  int d = r.nomdia;
  // With nomdia 70 and effdia 65 the blank is worked at 65. With nomdia 0 the test fails for a
  // positive effdia, so the frame shape is used instead. The full-size flag has to be set before
  // diameterblankheight is called, which is passed it.
  if (r.effdia != 0 && r.effdia < d) {
    d = r.effdia;
    if (svc != nullptr) svc->FullSizeUncuts = true;
  }
  if (d != 0) {
    const int v = diameterblankheight(d, RoundBlank, svc != nullptr && svc->FullSizeUncuts);
    makeboxshape(d, v, d);
    addlog("Use dia:" + inttotext(d) + " Horiz:" + inttotext(d) + " Vert:" + inttotext(v));
    calchmovevmove();
    // A blank given by diameter is used unshifted. The zeroing follows the call so that nothing
    // calchmovevmove puts in the moves remains.
    r.hmove = 0;
    r.vmove = 0;
  } else if (Radiilist.readcount() > 0) {
    // Resampled to the shape points, unless it already has one point at each of their
    // angles (resampling such a shape gives the same radii).
    if (!evenshape(Radiilist, ShapePoints)) Radiilist.convertshape(ShapePoints);
    if (!Radiilist.centred()) Radiilist.centreshape();
    calchmovevmove();
  } else {
    // Sizes above 100 are taken as hundredths: 5550 becomes 55, the fraction being dropped, while
    // 55 stays 55.
    auto inmm = [](int v) { return v > 100 ? v / 100 : v; };
    makeboxshape(inmm(r.shapea), inmm(r.shapeb), inmm(r.shapeed));
    Radiilist.findabed();
    addlog("No radii - Make A/B/ED shape " + hundredthstotext(r.shapea) +
           padhundredths6(r.shapeb) + padhundredths6(r.shapeed));
    calchmovevmove();
  }

  setstandardpowers();
  addlog("");
  addlog("Power calculation");
  addlog("\tPower in standard index: Sph=" + padhundredths6(r.Stdsph) +
         " Cyl=" + padhundredths6(r.Stdcyl) + " Axis=" + inttotext(r.StdAxis));
  // The axis is mirrored for eye code 1: a standard axis of 30 gives 150 on the shape.
  r.StdShapeAxis = r.eyecode == 1 ? 180 - r.StdAxis : r.StdAxis;

  r.prismthin = 0;
  if (r.lensform == '3' || r.lensform == '4') {
    // The 65 percent default is for form 4 only, and service data replaces it below, even with
    // zero.
    if (r.lensform == '4' && r.prismthinpercent == 0) r.prismthinpercent = 65;
    if (svc != nullptr) {
      r.prismthinpercent = svc->prismthinpercent;
      r.Prismthintobeappliedabove = svc->prismthinappliedabove;
    }
    setprismthin();
    // Here -1 means nothing is forced. Other values override the result of setprismthin, so this
    // comes after it; sizes under 10 count as none: 5 gives 0, while -50 is kept.
    if (svc != nullptr && svc->ForcePrismthin != -1) {
      r.prismthin = std::abs(svc->ForcePrismthin) < 10 ? 0 : svc->ForcePrismthin;
    }
  }

  calcprism();
  choosefrontcurve();
  r.startpower = r.Stdsph;
  // Slots run from 1 to ShapePoints, so slot k is the radius at k degrees and slot 0 stays unused.
  // The shape must be in its final place by now, as the radii are taken once for all passes.
  passcache.radius.assign(static_cast<std::size_t>(ShapePoints) + 1, 0);
  for (int k = 1; k <= ShapePoints; ++k)
    passcache.radius[static_cast<std::size_t>(k)] = findshaperadius(k * 360.0 / ShapePoints);
  // Neither the pass count nor the last centre is reset between knife rounds, so the first pass of
  // a new round is compared with the final centre of the round before.
  int i = 0;
  int c = 0;

  StringList knifelist;
  // An MSU calculation makes one pass, with no front compensation or knife step, and leaves
  // passcount at 0.
  if (Msucalc) {
    addlog("Calculating MSU");
    calcthicknesspass();
  } else {
    addlog("Full calculation");
    int round = 0;
    while (true) {
      // Taken before the passes, because the knife step at the end of the round may change the
      // increase.
      const bool f = r.Increaseforknife > 0;
      int delta = 0;
      do {
        ++i;
        addlog("");
        addlog("Pass " + inttotext(i));
        calcthicknesspass();
        compensatefront();
        delta = std::abs(r.centsub - c);
        if (i > 1) {
          addlog("\tLast centre=" + hundredthstotext(c) + " This centre=" +
                 hundredthstotext(r.centsub) + " Difference=" + hundredthstotext(delta));
        }
        c = r.centsub;
      } while (!passsettled(i, delta, UsingChart));
      finalisethickness();
      SimpleCalculate_knifestep(round, knifelist);
      ++round;
      // A positive increase earns one repeat: it makes f true for the next round, and if it is
      // still there after that the loop gives up. A negative one leaves f false, so the count is
      // what stops it, after four rounds at most.
      if (r.Increaseforknife != 0 && !f && round <= 3) continue;
      if (r.Increaseforknife > 0) {
        r.Ovaledgeerror = true;
        addlog("Oval edge not obtained");
        r.KeepOrigsubs = true;
        // Cleared before the last pass so that it runs without the failed increase. This pass is
        // made once, with no wait for the centre to settle, and is not counted in passcount.
        r.Increaseforknife = 0;
        addlog("Restore Original");
        calcthicknesspass();
        compensatefront();
        finalisethickness();
        SimpleCalculate_knifestep(round, knifelist);
      }
      break;
    }
  }
  passcount = i;
  passcache.radius.clear();
  leftprismbase();
}
