// One thickness pass of the surfacing calculation over the frame shape: the blank size, power,
// sags, prism thickness and required edge at every point, and from them the centre thickness.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "base/qzrconvert.h"
#include "calc/calcpassrules.h"
#include "calc/calcresults.h"
#include "calc/calcsimn.h"
#include "calc/calcsurface.h"
#include "calc/calcunits.h"
#include "traces/lensoptics.h"
#include "traces/radiilist.h"
#include "traces/traceround.h"

int lensfrontsag(rxrecdefn& r, int dia) {
  if (!r.Lenticular) return calcsag(r.f1, dia, 1498, r.Asphpercent);
  r.Bowlfsag = calcsag(r.f1, r.Bowldia, 1498, r.Asphpercent);
  r.Bowlrsag = calcsag(r.carrier, r.Bowldia, 1498, 100);
  r.Carriersag = calcsag(r.carrier, dia, 1498, 100);
  return r.Bowlfsag - r.Bowlrsag + r.Carriersag;
}

int prismsubat(const rxrecdefn& r, double angle, long double dia) {
  const int p = roundint(r.calcprismradius -
                         std::cos(degtorad(angle - r.calcprismbase + 180.0L)) * dia / 2.0L);
  return prismthickness(r.calcprism, roundint(p / 50.0L), 1498);
}

int Tcalcsi::readcentrefromchart(int dia, int power) {
  const int c = Chartfiledata.findcentrefromchart(power, dia);
  addlog("Centre from chart for dia " + padint6(dia) + ", power" + padhundredths6(power) + "=" +
         padhundredths6(c));
  return c;
}

int Tcalcsi::calcmsu() {
  calcthicknesspass();
  return rxrec.msu;
}

void Tcalcsi::calcthicknesspass() {
  rxrecdefn& r = rxrec;
  const Vezquarocalcdefn* svc = Vezquarodatapresent() ? Vezquarodata : nullptr;

  const int allowance = getsafetyallowance();
  r.CalcAllowance = allowance;
  const int fullrimallowance =
      r.Fullrimallowance != 0 ? r.Fullrimallowance : defaultfullrimallowance;
  const bool rimless = rimlessframe(r.frametype);
  r.Fullrim = fullrimframe(r.frametype);
  const int N = ShapePoints + (rimless ? 2 : 0);
  int matmin = materialminimumcentre(r.refindex, r.startpower);

  int frameedge = 0;
  int rimlessthick = stdedgedefaults[edgerimless];
  if (svc != nullptr) {
    frameedge = svc->FrameEdge;
    if (r.frametype == "Rimless") rimlessthick = svc->Rimlesssubs;
    if (r.frametype == "Thick Rimless") rimlessthick = stdedgedefaults[edgethickrimless];
    r.Lenticular = svc->Lensform == 'L' || svc->Lensform == 'O';
  } else {
    frameedge = frametypeedge(r.frametype);
    rimlessthick = rimlessthickness(r.frametype);
  }
  r.catdia = defaultcatdia(r.catdia);

  if (r.requestedge != 0) addlog("Request edge =" + padhundredths6(r.requestedge));
  if (r.requestcent != 0) addlog("Request centre =" + padint6(r.requestcent));
  addlog("Fullrim allowance =" + padint6(r.Fullrimallowance));
  addlog("Safety Allowance=" + hundredthstotext(allowance));
  if (rimless) addlog("Rimless");
  addlog("Full rim=" + booltotext(r.Fullrim));
  addlog("Material Minimum Centre=" + hundredthstotext(matmin));
  if (svc != nullptr) {
    matmin = std::max(matmin, svc->Mincentresubs);
    addlog("Lenticular = " + booltotext(r.Lenticular));
  }
  addlog("Edge for frame type " + r.frametype + " = " + hundredthstotext(frameedge));
  if (rimless) addlog("Rimless thickness =" + padhundredths6(rimlessthick));

  std::unique_ptr<tradiilist> wide;
  if (svc != nullptr && svc->OvalNearPD) wide = std::make_unique<tradiilist>();

  edgereductionservice reduction;
  if (svc != nullptr) {
    reduction.present = true;
    reduction.worktodia = r.worktodia;
    reduction.builtinthin = svc->builtinthin;
    reduction.blankh = svc->blankh;
    reduction.fullsizeuncuts = svc->FullSizeUncuts;
  }

  r.centsub = 0;
  r.maxcentsubangle = 0;
  r.msu = 0;
  r.msuangle = 0;
  StringList msulog;
  StringList pointlog;
  StringList centrelog;

  for (int i = 1; i <= N; ++i) {
    pointlog.Clear();
    const bool extra = i > ShapePoints;
    double angle = i * 360.0 / ShapePoints;
    if (extra) angle = i == N - 1 ? 15.0 : 165.0;
    r.angle = angle;
    const long double ca = std::cos(degtorad(angle));
    const long double sa = std::sin(degtorad(angle));

    r.radius = findshaperadius(angle);
    if (extra) r.radius -= 150;
    r.shaperadius[i] = r.radius;
    const int px = roundint(ca * r.radius);
    const int py = roundint(sa * r.radius);
    r.x = px - r.hmove;
    r.y = py - r.vmove;
    r.diasag = cutdiasag(2 * roundint(std::sqrt(static_cast<long double>(r.x) * r.x +
                                                static_cast<long double>(r.y) * r.y)));
    r.diamsu = r.diasag + 2 * allowance;

    if (wide) {
      int xx = r.x;
      int yy = r.y;
      if (angle > 90 && angle < 270) xx = r.x + roundint(200 * ca);
      if (angle > 180 && angle < 360) yy = r.y + roundint(200 * sa);
      if (i <= 360) {
        wide->addxlist(xx);
        wide->addylist(yy);
      }
    }

    if (!extra && r.diamsu > r.msu) {
      r.msu = r.diamsu;
      r.msuangle = angle;
      r.LongShapeRadius = r.radius;
      msulog.Clear();
      msulog.Add("\tRadius=" + hundredthstotext(r.radius) + " @ " + floattotext(angle) +
                 " which is  X=" + padhundredths6(px) + " Y=" + padhundredths6(py));
      msulog.Add("\tLens centre to be moved by X=" + padhundredths6(r.hmove) +
                 " V=" + padhundredths6(r.vmove));
      msulog.Add("\tAllowance=" + padhundredths6(allowance));
      msulog.Add("\tMSU=" + hundredthstotext(r.msu) + " Disp.X=" + hundredthstotext(r.x) +
                 " Disp.Y=" + hundredthstotext(r.y));
    }
    const int a = roundint(angle);
    r.calcradius[i] = r.diasag / 2;
    if (Msucalc) continue;

    r.power = r.startpower + cylpoweratangle(r.Stdcyl, r.StdShapeAxis, a);
    r.f1 = r.front;
    r.f2 = r.power - r.f1;
    pointlog.Add("\tThinnest edge at " + inttotext(a));
    pointlog.Add("\tPower here is " + hundredthstotext(r.power) + " (Startpower= " +
                 hundredthstotext(r.startpower) + ") F1=" + hundredthstotext(r.front));

    std::string text;
    if (r.lensform == '4') {
      variadjustatangle(r.add, r.x, text, r.y, angle);
      pointlog.Add("\t" + text);
    } else if (r.lensform == '5') {
      degradjustatangle(r.add, text, angle);
      pointlog.Add("\t" + text);
    } else if (r.lensform == '3') {
      if (execadjustatangle(r.add, r.y, text, r.blankv, angle) && r.blankh != 0) {
        r.x = roundint(ca * r.radius - r.hmove - r.blankh);
        r.diasag = 2 * roundint(std::sqrt(static_cast<long double>(r.x) * r.x +
                                          static_cast<long double>(r.y) * r.y));
        r.calcradius[i] = r.diasag / 2;
        pointlog.Add("\tExec inset so dia changed to " + inttotext(r.diasag));
      }
      if (!text.empty()) pointlog.Add("\t" + text);
    }

    r.prismsub = prismsubat(r, angle, r.diasag);
    const int e = r.lensform == '4' ? varifocaledgepower(r.power, angle) : r.power;

    r.reqdedge = findedge(e, r.diasag, r.refindex);
    int logged = r.reqdedge;
    int m = r.reqdedge;
    if (r.refindex < 1530 && r.power <= 0 && r.reqdedge < matmin) m = matmin;

    if (svc != nullptr && svc->ThinnerEdge && r.reqdedge > 50) {
      r.reqdedge = roundint(0.8L * r.reqdedge);
      pointlog.Add("\tThinner Edge" + padint6(r.reqdedge));
      logged = r.reqdedge;
    }
    if (r.reqdedge > 50) {
      int limit = edgereductionlimit(r.power, r.prismsub, r.prismcentsub, r.lensform, reduction);
      if (r.reqdedge < limit) limit = r.reqdedge - 10;
      const int before = r.reqdedge;
      r.reqdedge -= limit;
      if (r.reqdedge != before) {
        pointlog.Add("\tOptimise Edge as subs to make thicker");
        logged = r.reqdedge;
      }
    }

    // Requests apply everywhere, or for a rimless frame only at its two drill points.
    const bool requestapplies = !rimless || extra;
    if (r.worktodia && r.requestedge != 0) {
      r.reqdedge = r.requestedge;
    } else if (requestapplies) {
      r.reqdedge = applyrequest(r.reqdedge, r.requestedge);
    }
    if (r.reqdedge != logged)
      pointlog.Add("\tOutside request for edge of " + padhundredths6(r.requestedge));
    if (requestapplies) m = applyrequest(m, r.requestcent);
    if (r.refindex < 1530 && r.power <= 0 && m < matmin) m = matmin;

    if (!r.worktodia) {
      int fe = frameedge;
      if (rimless) fe = extra ? rimlessthick : stdedgedefaults[edgemetal];
      if (svc != nullptr && (svc->Enginecode == 9 || svc->Enginecode == 10)) r.reqdedge = fe;
      if (r.reqdedge < fe) {
        if (svc != nullptr && svc->ThinnerEdge && !(rimless && extra)) fe -= 20;
        if (r.reqdedge < fe) {
          r.reqdedge = fe;
          pointlog.Add("\tEdge set to frame edge" + padhundredths6(fe));
        }
      }
      if (r.requestedge != 0 && r.reqdedge - 50 <= r.requestedge && !(rimless && !extra)) {
        r.reqdedge = r.requestedge;
        pointlog.Add("\tSet to Asked Edge" + padhundredths6(r.reqdedge));
      }
    }
    if (svc != nullptr && svc->Minedgesubs != 0 && r.reqdedge < svc->Minedgesubs) {
      r.reqdedge = svc->Minedgesubs;
      pointlog.Add("\tVezquaro needs min. edge of " + padhundredths6(r.reqdedge));
    }

    if (r.PrismDecentfudge != 0) {
      r.x = roundint(ca * r.radius - (r.hmove + r.PrismDecentfudge));
      r.y = roundint(sa * r.radius - r.vmove);
      r.diasag = 2 * roundint(std::sqrt(static_cast<long double>(r.x) * r.x +
                                        static_cast<long double>(r.y) * r.y));
    }
    if (r.TracedFrame && r.Fullrim) r.diasag -= fullrimallowance;
    int d = r.diasag;

    // Catalogue blank check at the catalogue diameter.
    {
      const int fs = lensfrontsag(r, r.catdia);
      const int bs = calcsag(r.f2, r.catdia, 1498, 100);
      const int ps = prismsubat(r, angle, r.catdia);
      r.catsubchange[i] = fs + bs - ps + r.prismcentsub;
      r.thisCatEdge = findedge(e, r.catdia, r.refindex);
      r.thisCatCentSub = std::max(r.catsubchange[i] + r.thisCatEdge, m);
      if (r.thisCatCentSub > r.catcentsub) {
        r.catcentsub = r.thisCatCentSub;
        r.catedge = r.thisCatEdge;
        r.Catf1 = r.f1;
        r.Catf2 = r.f2;
        r.CatAngle = angle;
        r.CatCalcPrismBase = r.calcprismbase;
        r.CatCalcPrism = r.calcprism;
        r.CatCalcPrismradius = r.calcprismradius;
        r.CatMinCentSub = m;
      }
    }

    r.frontsag = lensfrontsag(r, d);
    r.backsag = calcsag(r.f2, d, 1498, 100);
    r.prismsub = prismsubat(r, angle, r.diasag);
    if (UsingChart) {
      r.subchange[i] = readcentrefromchart(r.diasag, r.power) - r.prismsub + r.prismcentsub - 100;
    } else {
      r.subchange[i] = r.frontsag + r.backsag - r.prismsub + r.prismcentsub;
      r.f1vals[i] = r.f1;
      r.f2vals[i] = r.f2;
    }
    r.CalculatedMSU[i] = r.diamsu;
    r.mincent[i] = m;
    r.calcedge[i] = r.reqdedge;
    r.edgesub[i] = r.reqdedge;

    int c = r.subchange[i] + r.reqdedge;
    int increase = 0;
    if (r.Mindiasag > d) {
      int fs = 0;
      if (r.Lenticular) {
        r.frontsag = lensfrontsag(r, r.Mindiasag);
        fs = r.frontsag;
      } else {
        fs = calcsag(r.f1, r.Mindiasag, 1498, r.Asphpercent);
      }
      const int t = fs + calcsag(r.f2, r.Mindiasag, 1498, 100) - r.prismsub + r.prismcentsub;
      if (c - t < 10) {
        increase = 10 - (c - t);
        c += increase;
        r.calcedge[i] += increase;
      }
      d = r.Mindiasag;
    }
    if (c < m) {
      increase = m - c;
      r.calcedge[i] += increase;
      c = m;
    }
    r.calccent[i] = c;

    if (c > r.centsub) {
      r.centsub = c;
      r.maxcentsubangle = angle;
      pointlog.Add("\tDia=" + hundredthstotext(r.diamsu) + "@" + floattotext(angle));
      pointlog.Add("\tRequired Edge = " + hundredthstotext(r.reqdedge));
      if (increase != 0) pointlog.Add("\tIncreased by " + hundredthstotext(increase));
      if (r.Lenticular) {
        pointlog.Add("\tBowl dia = " + inttotext(r.Bowldia) +
                     " Bowl Front sag = " + hundredthstotext(r.Bowlfsag) +
                     " Bowl Rear Sag = " + hundredthstotext(r.Bowlrsag) +
                     " Carrier = " + hundredthstotext(r.carrier) +
                     " Carrier Sag = " + hundredthstotext(r.Carriersag));
      }
      pointlog.Add("\tFront sag=" + hundredthstotext(r.frontsag) + " F1=" +
                   hundredthstotext(r.f1) + " " + inttotext(d));
      pointlog.Add("\tBack sag=" + hundredthstotext(r.backsag) + " F2=" + hundredthstotext(r.f2) +
                   " F2 is Power - F1");
      if (r.prismsub != 0) {
        pointlog.Add("\tPrism Sub=" + hundredthstotext(r.prismsub) + " Relative Angle=" +
                     floattotext(angle - r.calcprismbase + 180));
        pointlog.Add("\tPrism Centresub=" + hundredthstotext(r.prismcentsub));
      }
      pointlog.Add("\tSubs change=" + hundredthstotext(r.subchange[i]) +
                   " is Front Sag + BackSag + Prism Centre - Prism Sub");
      pointlog.Add("\tCentre=" + hundredthstotext(r.centsub) + " @" + floattotext(angle) +
                   " is Subs change + Required Edge");
      centrelog.Assign(pointlog);
    }
  }

  if (wide) {
    wide->makeradiilistfromxy();
    wide->convertshape(1440);
    wide->convertshape(360);
    r.nearmsu = 0;
    for (int k = 1; k <= 360; ++k) {
      r.AdjustedShape[k] = 2 * (allowance + wide->extractradiuselement(k % 360));
      r.nearmsu = std::max(r.nearmsu, r.AdjustedShape[k]);
    }
    wide.reset();
  } else {
    r.nearmsu = r.msu;
  }

  addlog("MSU calculation");
  for (const auto& line : msulog) addlog(line);
  addlog("Centre calculation");
  for (const auto& line : centrelog) addlog(line);

  if (svc != nullptr) {
    const int before = r.centsub;
    if (svc->Mincentresubs != 0 && r.centsub < svc->Mincentresubs) {
      r.centsub = svc->Mincentresubs;
      addlog("\tCentre below minimum, increased to " + hundredthstotext(r.centsub));
    }
    if (svc->Forcecentre != 0 && svc->Forcecentre > r.centsub - 100) {
      r.centsub = svc->Forcecentre;
      addlog("\tForce centre=" + hundredthstotext(r.centsub));
    }
    if (r.Increaseforknife != 0 && svc->Forcecentre == 0) {
      r.centsub = r.Increaseforknife;
      addlog("\tIncreased for knife to " + hundredthstotext(r.centsub));
    }
    const int change = r.centsub - before;
    if (std::abs(change) > 5) {
      for (int i = 1; i <= N; ++i) r.calcedge[i] += change;
    }
  }

  r.f2 = r.power - r.front;
  r.exactb = r.Stdsph - r.front;
  r.exacta = r.exactb + r.Stdcyl;
}
