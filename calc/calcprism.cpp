// Centre displacement, prism bases and thinning, the prism to work, the front compensation
// between passes and the better vertical prism thinning of a surfacing calculation.
#include <cmath>
#include <cstdlib>

#include "base/qzrconvert.h"
#include "calc/calcmessages.h"
#include "calc/calcpassrules.h"
#include "calc/calcresults.h"
#include "calc/calcsimn.h"
#include "traces/lensoptics.h"
#include "traces/traceround.h"

namespace {

bool bifocalorexec(char form) { return form == '2' || form == '3'; }
bool varifocalordegressive(char form) { return form == '4' || form == '5'; }

}  // namespace

// Turns PDs, fitting height and box sizes into the displacement hmove and vmove, then takes the
// blank's own position off it. calcprism reads vmove, inset, rotateup and the Delta fields set
// here, so this has to run first.
void Tcalcsi::calchmovevmove() {
  rxrecdefn& r = rxrec;
  // A frame PD already set (by the order's calculation driver, or by an earlier pass over the
  // same frame) is kept; otherwise it is the box width and bridge.
  if (r.framepd == 0) r.framepd = r.shapea + r.shapedbl;
  int far = r.farpd != 0 ? r.farpd : r.nearpd;
  int near = r.nearpd != 0 ? r.nearpd : r.farpd;
  if (far % 50 == 0) r.framepd = roundto50(r.framepd);
  far = pdtodecentration(far, r.framepd);
  near = pdtodecentration(near, r.framepd);
  r.Decx = far;
  if (r.lensform >= '2' && r.lensform <= '5') {
    // A near PD below 15 mm is read as the inset itself, so 250 means 2.50 mm; a larger one is a
    // real PD and the inset is the difference of the two decentrations.
    r.inset = r.nearpd < 1500 ? r.nearpd : near - far;
    r.Decx += r.inset;
  } else {
    r.inset = 0;
  }
  if (r.farpd == 0) r.farpd = r.nearpd;
  if (r.nearpd == 0) r.nearpd = r.farpd;

  int pos = r.farpd;
  if (r.lensform == '2' && !r.rotatingseg) pos = r.nearpd < 1500 ? r.inset + far : r.nearpd;
  r.hmove = pdtodecentration(pos, r.framepd);

  // The height is brought to a distance above the box centre: with ht 2200 and shapeb 4000, '3'
  // gives 200 and '4' gives -200, while '2' only changes the sign.
  if (r.htdir == '3') {
    r.vmove = r.ht - r.shapeb / 2;
  } else if (r.htdir == '4') {
    r.vmove = r.shapeb / 2 - r.ht;
  } else {
    r.vmove = r.htdir == '2' ? -r.ht : r.ht;
  }
  if (r.pdstep > 0.45) {
    r.vmove = roundto50(r.vmove);
    r.hmove = roundto50(r.hmove);
  }

  addlog("");
  addlog("Calculate Centre Displacement");
  addlog("\tFrame PD" + hundredthstotext(r.framepd) + " Far=" + hundredthstotext(r.farpd) +
         " Near=" + hundredthstotext(r.nearpd) + " ShapeA=" + hundredthstotext(r.shapea) +
         " ShapeB=" + hundredthstotext(r.shapeb) + " ShapeDBL=" + hundredthstotext(r.shapedbl));
  addlog("\tHeight=" + hundredthstotext(r.ht) + " " + std::string(1, r.htdir));
  addlog("\tLens form=" + std::string(1, r.lensform));
  addlog("\tPosition to consider. H= " + hundredthstotext(r.hmove) +
         " V=" + hundredthstotext(r.vmove));

  // These copies are taken before the blank position comes off hmove and vmove below, so Reqx and
  // Reqy keep the displacement as ordered.
  r.Decy = r.vmove;
  r.Reqx = r.hmove;
  r.Reqy = r.vmove;
  r.Deltafarx = r.hmove;
  r.Deltanearx = r.hmove;
  r.Deltafary = r.vmove;
  r.Deltaneary = r.vmove;

  if (r.lensform == '2') {
    if (Vezquarodatapresent() && r.inset == 0 && r.worktodia) r.inset = Vezquarodata->definset;
    if (r.rotatingseg) {
      r.Deltanearx += r.inset;
    } else {
      r.Deltafarx = r.Deltanearx - r.inset;
    }
    r.Deltafary = r.blankpositionspecified ? r.Deltaneary - r.blankv : r.Deltaneary + 400;
  }

  if (r.blankpositionspecified) {
    addlog("\tBlank position is specified in the data");
    if (varifocalordegressive(r.lensform) && r.BlockOffcentre) {
      r.hmove -= r.BlockOffcent;
    } else if (r.rotatingseg) {
      r.hmove = r.Deltafarx;
    } else {
      r.hmove -= r.blankh;
    }
  } else if (r.lensform == '2' && !r.rotatingseg) {
    r.hmove -= 500;
  }

  if (r.blankpositionspecified) {
    if (bifocalorexec(r.lensform)) {
      // calcdecentrationbyprism adds rotateup to blankv again, so it is set to 0 for a fixed
      // segment instead of keeping an earlier value.
      r.rotateup = r.rotatingseg ? rotatingsegrise(r.Segsize, r.blankv, r.inset) : 0;
      r.vmove -= r.blankv + r.rotateup;
    } else {
      r.vmove -= r.blankv;
    }
  } else if (r.lensform == '2') {
    r.vmove -= r.blankv;
  }
  addlog("\tCalculated Centre Displacement: H=" + hundredthstotext(r.hmove) +
         " V=" + hundredthstotext(r.vmove));
}

void Tcalcsi::setprismbases() {
  rxrecdefn& r = rxrec;
  if (r.hpdir == "IN") r.hpbase = r.eyecode == 0 ? 0 : 180;
  if (r.hpdir == "OUT") r.hpbase = r.eyecode == 0 ? 180 : 0;
  if (r.vpdir == "DOWN") r.vpbase = 270;
  if (r.vpdir == "UP") r.vpbase = 90;
}

// Needs sphminus from setstandardpowers. At or below the threshold it returns with prismthin as it
// stood; above it, an add of 200 at 60 percent gives 120.
void Tcalcsi::setprismthin() {
  rxrecdefn& r = rxrec;
  if (r.sphminus + r.add <= r.Prismthintobeappliedabove) return;
  r.prismthin = roundint(r.add * static_cast<long double>(r.prismthinpercent) / 100.0L);
  if (r.prismthin > 0) addlog("\tPrism thin=" + padhundredths6(r.prismthin));
  if (othereyerec.lensform == 4 || othereyerec.lensform == 3) {
    transposecyl(othereyerec.sph, othereyerec.cyl, othereyerec.axis, '-');
    if (othereyerec.sph + othereyerec.add <= r.Prismthintobeappliedabove) {
      r.prismthin = 0;
      addlog("\tOther eye disallows prism thin");
    }
  }
  // The -1 from ClearForceValues leaves the computed thinning, while 0 to 9 forces none. Because
  // of the early return above, a forced value counts only where the power passes the threshold.
  if (Vezquarodatapresent() && Vezquarodata->ForcePrismthin >= 0) {
    r.prismthin = Vezquarodata->ForcePrismthin < 10 ? 0 : Vezquarodata->ForcePrismthin;
    addlog("\tForce prism thin=" + padint6(r.prismthin));
  }
}

int Tcalcsi::convertto1498(int value) {
  return curveto1498(value, rxrec.refindex, Indexconversion);
}

// Builds the prism to work in a fixed order: ordered prism, decentration prism, thinning,
// conversion to index 1.498, then the thickness it causes across the shape. The conversion is
// meant for the sum, so it has to follow the last combineprism.
void Tcalcsi::calcprism() {
  rxrecdefn& r = rxrec;
  if (r.prism == 0) {
    resultantprism(r.calcprism, r.calcprismbase, r.hprism, r.vprism, r.hpdir, r.vpdir,
                   r.eyecode);
  } else {
    r.calcprism = r.prism;
    r.calcprismbase = r.prismbase;
  }
  addlog("\tCalculate Prism=" + padhundredths6(r.calcprism) + " Base=" + padint6(r.calcprismbase));
  calcdecentrationbyprism();
  if (r.decentprism != 0) {
    combineprism(r.eyecode, r.calcprism, r.calcprismbase, r.decentprism, r.decentprismbase, 'A');
    addlog("\tAdding prism for decentration of " + hundredthstotext(r.decentprism) + " @ " +
           inttotext(r.decentprismbase) + " gives prism of " + padhundredths6(r.calcprism) +
           " @ " + inttotext(r.calcprismbase));
  }
  if (r.prismthin >= 0) {
    combineprism(r.eyecode, r.calcprism, r.calcprismbase, r.prismthin, 270, 'A');
  } else {
    combineprism(r.eyecode, r.calcprism, r.calcprismbase, -r.prismthin, 90, 'A');
  }
  if (r.prismthin != 0) {
    addlog("\tAdding prism thin " + hundredthstotext(r.prismthin) + " gives prism of " +
           padhundredths6(r.calcprism) + " @ " + inttotext(r.calcprismbase));
  }
  r.calcprism = convertto1498(r.calcprism);
  r.calcprismradius = findshaperadius(r.calcprismbase);
  // The thickness is taken over the full width from the base to its opposite side, so base 270
  // wraps from 450 to 90 for the second radius.
  int o = r.calcprismbase + 180;
  if (o > 360) o -= 360;
  r.prismcentsub = prismthickness(
      r.calcprism, roundint((r.calcprismradius + findshaperadius(o)) / 100.0L), 1498);
  if (r.prismcentsub != 0) {
    addlog("\tPrism in standard index = " + hundredthstotext(r.calcprism));
    addlog("\tPrism radius = " + hundredthstotext(r.calcprismradius) + " @ " + inttotext(o));
  }
  // Mirrored last, because the radii above are read at the unmirrored base.
  leftprismbase();
}

// Mirrors the base for the left eye: 0 becomes 180, while 270 gives -90 and then 270 again, so
// vertical bases stay. A second call would mirror it back.
void Tcalcsi::leftprismbase() {
  rxrecdefn& r = rxrec;
  if (r.eyecode != 1) return;
  r.calcprismbase = 180 - r.calcprismbase;
  if (r.calcprismbase < 0) r.calcprismbase += 360;
  addlog("Considering Left eye so prism base = " + inttotext(r.calcprismbase));
}

// Sets the optical centre position, the segment top and the SGOC figures, and the prism that goes
// with a move of Hdecmove and Vdecmove. Forms '2' and '3' get that prism only under
// workprismfordecent, '4' and '5' whatever it says. A forced service decentration comes last and
// replaces the horizontal move.
void Tcalcsi::calcdecentrationbyprism() {
  rxrecdefn& r = rxrec;
  const bool service = Vezquarodatapresent();
  r.SGOCUP = -r.blankv;
  r.SGOCIN = -r.blankh;
  r.decentprism = 0;
  auto decentre = [&] {
    decentrationprism(r.Hdecmove, r.Vdecmove, r.sphplus, r.cylplus, r.axisplus, r.decentprism,
                      r.decentprismbase, r.eyecode);
  };
  if (r.workprismfordecent) {
    if (bifocalorexec(r.lensform)) {
      r.Hdecmove = (r.rotatingseg || r.lensform == '3') ? 0 : r.blankh - r.inset;
      if (r.OCtobeondatum) {
        r.segtoppos = r.blankv + r.rotateup + r.vmove;
        int p = 0;
        if (service && Vezquarodata->ForceHCLOC != -999) {
          p = Vezquarodata->ForceHCLOC;
        } else {
          if (r.ochtdir == 1) p = r.ocht;
          if (r.ochtdir == 2) p = -r.ocht;
          if (service && r.ochtdir == 9) p = r.ocht + Vezquarodata->blankv;
        }
        if (p != 0) {
          // 0 means no position was asked for, so 1 stands in for a request of exactly 0.
          r.OCpos = p == 1 ? 0 : p;
        } else {
          // Without a request the centre goes 1.50 mm above the segment top: a top at -100 gives
          // 50, but one below -150 leaves the centre at 0.
          r.OCpos = r.segtoppos >= -150 ? r.segtoppos + 150 : 0;
        }
        r.Vdecmove = r.OCpos - r.vmove;
        if (r.OCpos - r.segtoppos >= 750) errorlist.Add(calcmessage("Invalid OC above seg."));
      } else {
        if (service) {
          r.OCpos = r.worktodia ? Vezquarodata->deftop + Vezquarodata->blankv
                                : r.vmove + Vezquarodata->blankv + Vezquarodata->deftop;
        } else {
          r.OCpos = 0;
        }
        if (r.ochtdir == 1) r.OCpos = r.ocht;
        if (r.ochtdir == 2) r.OCpos = -r.ocht;
        if (r.ochtdir == 9) {
          r.OCpos = r.ocht + (service ? Vezquarodata->blankv : r.blankv) + r.rotateup;
          r.Vdecmove = r.OCpos;
        } else {
          r.Vdecmove = r.OCpos - r.vmove;
        }
        // Outside ochtdir 9, OCpos - Vdecmove is vmove, so this equals the segment top of the
        // datum case.
        r.segtoppos = r.OCpos + r.blankv + r.rotateup - r.Vdecmove;
      }
      r.SGOCUP = r.Vdecmove - (r.blankv + r.rotateup);
      r.SGOCIN = -r.inset;
      decentre();
    }
  } else {
    if (bifocalorexec(r.lensform)) {
      r.segtoppos = r.blankv + r.rotateup + r.vmove;
      r.OCpos = r.segtoppos - r.blankv;
      r.Vdecmove = 0;
      r.SGOCUP = -r.blankv;
    } else {
      r.Vdecmove = 0;
      if (service) {
        r.OCpos = r.worktodia ? Vezquarodata->deftop + Vezquarodata->blankv
                              : htdirtorise(r.ht, r.htdir, r.shapeb);
      } else {
        r.OCpos = 0;
      }
      r.segtoppos = r.OCpos + r.blankv + r.rotateup;
      r.SGOCUP = -(r.blankv + r.rotateup);
      r.SGOCIN = -r.inset;
    }
  }
  if (varifocalordegressive(r.lensform)) {
    r.Hdecmove = r.blankh - r.inset;
    r.Vdecmove = 0;
    decentre();
  }
  r.PrismDecentfudge = 0;
  if (service && Vezquarodata->AllowDecentrationbyPrism &&
      Vezquarodata->ForceDecentrationbyPrism != 0) {
    // Only the horizontal move is replaced; Vdecmove keeps its value from above. The shifts below
    // are subtracted in place, so calchmovevmove has to set hmove and the Deltas afresh before
    // calcprism runs again.
    r.Hdecmove = Vezquarodata->ForceDecentrationbyPrism;
    decentre();
    r.decentrationbyprism = r.Hdecmove;
    if ((Vezquarodata->AddDecentforPrismtoHmove || Vezquarodata->Enginecode != 0) &&
        !r.worktodia) {
      r.hmove -= r.Hdecmove;
      r.PrismDecentfudge = r.Hdecmove;
    }
    r.Deltafarx -= r.Hdecmove;
    r.Deltanearx -= r.Hdecmove;
  }
  addlog("\tCalculate Decent by Prism =" + padint6(r.decentrationbyprism));
}

// Restates the start power for the current centre thickness, so it has to follow a change of
// centsub. With Stdsph 200, front 600 and an effective power of 6.12 D, the extra 12 leaves 188.
void Tcalcsi::compensatefront() {
  rxrecdefn& r = rxrec;
  const double E = effectivefrontpower(r.front, r.centsub, r.refindex, r.Revformula);
  r.startpower = r.Stdsph - roundint(static_cast<long double>(E) * 100.0L - r.front);
  addlog("\tFront=" + hundredthstotext(r.front) + " Centre=" + hundredthstotext(r.centsub) +
         " Ref.Index=" + inttotext(r.refindex) + " Start Power=" + hundredthstotext(r.startpower));
  addlog("\tCompensated Front=" + floattotext(E) + " compensated for the lens thickness");
  r.backpower = r.f2;
}

// Needs edgesub as worked with the current prismthin, since bestprismthin takes that prism's
// effect off first. The result only goes to BetterPrismthin; prismthin itself stays.
void Tcalcsi::findbetterprismthin() {
  rxrecdefn& r = rxrec;
  if (r.prismthin == 0) return;
  r.BetterPrismthin = bestprismthin(r.edgesub[90], r.edgesub[270], findshaperadius(90),
                                    findshaperadius(270), r.prismthin);
}
