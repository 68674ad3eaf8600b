// Final thickness of a surfacing calculation: the edges from the centre, the thinning and the
// average and margin rules, rounding to 0.1 mm, the back curves and the catalogue table.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/qzrconvert.h"
#include "calc/calcpassrules.h"
#include "calc/calcresults.h"
#include "calc/calcsimn.h"
#include "calc/calcsurface.h"
#include "traces/lensoptics.h"
#include "traces/traceround.h"

// Settles the finished centre and edge thicknesses, in hundredths of a millimetre, from the edge
// losses in subchange and the required edges in calcedge. Thinnest and thickest edge are found
// first, then the average increase, the thinning and the late centre increase change the centre
// and both edge extremes together. Rounding has to follow these steps, because the back curves and
// the mesh read the rounded centsub. f1, f2, power and the sag fields of rxrec are scratch space
// shared with the adjust methods, so the probe loop resets the surface powers before each
// diameter.
void Tcalcsi::finalisethickness() {
  rxrecdefn& r = rxrec;
  const Vezquarocalcdefn* svc = Vezquarodatapresent() ? Vezquarodata : nullptr;

  r.thickedge = -999999;
  r.thinedge = 999999;
  r.thickedgeangle = 0;
  r.thinedgeangle = 0;
  const bool rimless = r.frametype == "Rimless";
  const int N = ShapePoints + (rimless ? 2 : 0);
  for (int i = 1; i <= ShapePoints; ++i) {
    const int e = r.centsub - r.subchange[i];
    r.edgesub[i] = e;
    if (e > r.thickedge) {
      r.thickedge = e;
      r.thickedgeangle = i;
    }
    if (e < r.thinedge) {
      r.thinedge = e;
      r.thinedgeangle = i;
    }
  }
  const int a = r.thinedgeangle;
  // The surplus of the thinnest edge over its requirement, which is what thinning may take off.
  // With no shape points the angle stays 0, and the tests on a keep index 0 from being read.
  int s = a > 0 ? r.thinedge - r.calcedge[a] : 0;
  for (int i = ShapePoints + 1; i <= N; ++i) {
    r.edgesub[i] = r.centsub - r.subchange[i];
    // One of the two extra rimless points lying within 0.4 mm of its requirement is enough to stop
    // thinning.
    if (std::abs(r.edgesub[i] - r.calcedge[i]) < 40) s = 0;
  }
  int q = thinninglimit(r.centsub);
  int m = a > 0 ? r.mincent[a] : 0;

  auto addedges = [&](int inc) {
    for (int i = 1; i <= ShapePoints; ++i) r.edgesub[i] += inc;
  };

  if (svc != nullptr) {
    // With q at 0 the test s < q further down fails, so a forced centre or a knife increase is not
    // thinned away again.
    if (svc->Forcecentre != 0 || r.Increaseforknife != 0) q = 0;
    if (svc->Mincentresubs > m) m = svc->Mincentresubs;
    r.power = r.Stdsph + cylpoweratangle(r.Stdcyl, r.StdShapeAxis, a);
    if (r.centsub < 300 && a > 0 && r.calcedge[a] > r.centsub + 10) {
      r.startpower = r.power;
      int best = -99999;
      const long double ca = std::cos(degtorad(a));
      const long double sa = std::sin(degtorad(a));
      // Probes outward along the thinnest angle, from 1 mm in 2 mm steps, for the largest
      // thickness lost against the centre. A loss of 30 raises the minimum centre by 30, one of 70
      // by the cap of 50.
      for (int d = 100; d < r.CalculatedMSU[a]; d += 200) {
        r.power = r.startpower;
        r.diasag = d;
        r.f1 = r.front;
        r.f2 = r.power - r.f1;
        std::string text;
        if (r.lensform == '4') {
          r.x = roundint(ca * d / 2.0L - r.hmove);
          r.y = roundint(sa * d / 2.0L - r.vmove);
          variadjustatangle(r.add, r.x, text, r.y, a);
        } else if (r.lensform == '5') {
          degradjustatangle(r.add, text, a);
        } else if (r.lensform == '3') {
          r.y = roundint(sa * d / 2.0L - r.vmove);
          (void)execadjustatangle(r.add, r.y, text, r.blankv, a);
        }
        r.prismsub = prismsubat(r, a, d);
        r.frontsag = lensfrontsag(r, d);
        r.backsag = calcsag(r.f2, d, 1498, 100);
        best = std::max(best, r.frontsag + r.backsag - r.prismsub + r.prismcentsub);
      }
      if (best > 10) m += std::min(best, 50);
    }
  }

  const int L = svc != nullptr ? svc->AverageSubs : 200;
  int av = 0;
  const int inc = averageincrease(r.centsub, r.thinedge, L, av);
  if (inc > 0) {
    // The increase uses up part of the surplus, so the thinning below takes off only what is left.
    s = std::max(s - inc, 0);
    r.thinedge += inc;
    r.thickedge += inc;
    addlog("Average Subs of " + hundredthstotext(av) + " is below " + hundredthstotext(L) +
           ", increase by " + hundredthstotext(inc));
    r.centsub += inc;
    addedges(inc);
  }

  if (s >= 10 && s < q) {
    addlog("Adjust thickness by " + hundredthstotext(s));
    r.thinedge -= s;
    r.thickedge -= s;
    r.centsub -= s;
    // The minimum centre wins over thinning. With centre 200, s 50 and m 180 the centre drops to
    // 150, k is 30, and the net thinning is 20. If the centre started below m, s turns negative
    // and the edges grow.
    if (r.centsub < m) {
      const int k = m - r.centsub;
      r.centsub = m;
      s -= k;
      r.thinedge += k;
      r.thickedge += k;
    }
    if (std::abs(s) >= 10) addedges(-s);
  }

  if (svc != nullptr && a > 0 && r.calcedge[a] < r.centsub && svc->Mincentresubs > 50) {
    // Measured with the surface powers the last pass point left (f1, f2).
    r.diasag = r.CalculatedMSU[a] - 2000;
    r.prismsub = prismsubat(r, a, r.diasag);
    r.frontsag = lensfrontsag(r, r.diasag);
    r.backsag = calcsag(r.f2, r.diasag, 1498, 100);
    const int e = r.centsub - (r.frontsag + r.backsag - r.prismsub + r.prismcentsub);
    if (e + 10 < svc->Mincentresubs) {
      // With a minimum of 100 and 60 left at this diameter the shortfall is 40, but a single
      // increase stops at 30.
      const int more = std::min(svc->Mincentresubs - e, 30);
      r.centsub += more;
      addlog("Centre increased by " + hundredthstotext(more));
      r.thinedge += more;
      r.thickedge += more;
      addedges(more);
    }
  }

  r.thickedge = roundtotenth(r.thickedge);
  r.thinedge = roundtotenth(r.thinedge);
  r.centsub = roundtotenth(r.centsub);
  addlog("Final Centre=" + hundredthstotext(r.centsub) + " Thin Edge=" +
         hundredthstotext(r.thinedge) + " Thick Edge=" + hundredthstotext(r.thickedge));

  int cross = 0;
  int base = 0;
  calcbackcurves(r.front, r.centsub, r.refindex, r.Stdsph, r.Stdcyl, 1.0, cross, base,
                 r.Revformula);
  r.CurveB = base;
  r.CurveA = cross;

  if (svc != nullptr && svc->ForceMesh) (void)makesurfacemesh();

  if (r.catdia != 0) {
    r.Catsubs.Catedge = r.catedge;
    for (int k = 55; k <= 80; ++k) {
      r.diasag = k * 100;
      r.frontsag = calcsag(r.Catf1, r.diasag, 1498, r.Asphpercent);
      r.backsag = calcsag(r.Catf2, r.diasag, 1498, 100);
      const int p = roundint(r.CatCalcPrismradius -
                             std::cos(degtorad(r.CatAngle - r.CatCalcPrismBase + 180.0L)) *
                                 r.diasag / 2.0L);
      // p is a radius in hundredths, so dividing by 50 gives the diameter in millimetres: 3500
      // becomes 70.
      r.prismsub = prismthickness(r.CatCalcPrism, roundint(p / 50.0L), 1498);
      r.thisCatCentSub =
          r.Catsubs.Catedge + r.frontsag + r.backsag - r.prismsub + r.prismcentsub;
      if (r.thisCatCentSub < r.CatMinCentSub) r.thisCatCentSub = r.CatMinCentSub;
      r.Catsubs.at(k) = r.thisCatCentSub;
    }
  }
}
