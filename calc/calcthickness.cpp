// One thickness pass of the surfacing calculation over the frame shape: the blank size, power,
// sags, prism thickness and required edge at every point, and from them the centre thickness.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <array>
#include <memory>
#include <vector>

#include "base/qzrconvert.h"
#include "calc/calcpassrules.h"
#include "calc/calcresults.h"
#include "calc/calcsimn.h"
#include "calc/calcsurface.h"
#include "calc/calcunits.h"
#include "traces/lensoptics.h"
#include "traces/radiilist.h"
#include "traces/traceround.h"

// Computes, at the standard index, the surface figures of single points and runs the pass that
// turns them into a blank size and a centre thickness. The two surface helpers read the working
// record, and the front sag also writes its lenticular parts back. calcmsu runs calcthicknesspass,
// which walks the shape once, keeps the largest blank and the largest centre met, then lets the
// service data override the centre. The results stay in rxrec, so powers, front, prism and
// decentration must be set before a pass. Cosines and sines come from a shared degree table where
// the angle allows it.
int lensfrontsag(rxrecdefn& r, int dia) {
  if (!r.Lenticular) return calcsag(r.f1, dia, 1498, r.Asphpercent);
  r.Bowlfsag = calcsag(r.f1, r.Bowldia, 1498, r.Asphpercent);
  r.Bowlrsag = calcsag(r.carrier, r.Bowldia, 1498, 100);
  r.Carriersag = calcsag(r.carrier, dia, 1498, 100);
  return r.Bowlfsag - r.Bowlrsag + r.Carriersag;
}

// The added 180 degrees flips the sign of the cosine, so the distance grows towards the prism base
// and shrinks away from it. With calcprismradius 3000 and dia 6000, p is 6000 along the base and 0
// opposite. Dividing by 50 turns 1/100 mm into half millimetres, so 6000 is passed on as 120.
int prismsubat(const rxrecdefn& r, double angle, long double dia) {
  const int p = roundint(r.calcprismradius -
                         cosdeg(angle - r.calcprismbase + 180.0L) * dia / 2.0L);
  return prismthickness(r.calcprism, roundint(p / 50.0L), 1498);
}

namespace {

// A line of the point log, formatted only when the point becomes the one that sets the centre
// (most points never do, and formatting numbers is most of the cost of the pass).
struct pointline {
  // Only the pointer is kept and copied along with the line, so it must refer to a string literal.
  // Text built at run time goes into raw, which owns its characters.
  const char* text;
  int value;
  char form;  // 'p' padhundredths6, 'i' padint6, 'n' inttotext, 't' text only, 'r' raw
  std::string raw;
};

// Form 'r' ignores text and puts a tab before raw, so an empty raw still gives a line holding just
// the tab. An unknown form falls back to the bare text.
std::string formatpointline(const pointline& l) {
  switch (l.form) {
    case 'p': return l.text + padhundredths6(l.value);
    case 'i': return l.text + padint6(l.value);
    case 'n': return l.text + inttotext(l.value);
    case 'r': return "\t" + l.raw;
    default: return l.text;
  }
}

}  // namespace

namespace {

// cos and sin of the whole degrees -1080..1080, computed as std::cos(degtorad(angle)) is, once
// when the program starts.
struct degreetables {
  // The 2161 entries cover both ends of the range: index 0 is -1080 degrees, 1080 is 0 degrees and
  // 2160 is 1080 degrees.
  std::array<long double, 2161> cosine{}, sine{};
  degreetables() {
    for (int i = 0; i <= 2160; ++i) {
      cosine[static_cast<std::size_t>(i)] = std::cos(degtorad(i - 1080.0L));
      sine[static_cast<std::size_t>(i)] = std::sin(degtorad(i - 1080.0L));
    }
  }
};
// The function-local static is built on the first call and shared by all later ones, and the
// language guards that first construction against concurrent callers.
const degreetables& degrees() {
  static const degreetables tables;
  return tables;
}

// The table index of a whole degree in range, or -1. lrintl decides it without a library
// floor and without changing the floating-point control word.
inline long wholedegree(long double angle) {
  // Written as a negated range test so that a NaN also fails it and never reaches lrintl.
  if (!(angle >= -1080 && angle <= 1080)) return -1;
  const long k = std::lrintl(angle);
  // Only an exact whole degree may use the table. 45.0 gives index 1125, while 22.5 rounds to 22,
  // differs from it and returns -1, which sends the caller to the direct computation.
  return static_cast<long double>(k) == angle ? k + 1080 : -1;
}

}  // namespace

long double cosdeg(long double angle) {
  const long k = wholedegree(angle);
  if (k >= 0) return degrees().cosine[static_cast<std::size_t>(k)];
  return std::cos(degtorad(angle));
}

long double sindeg(long double angle) {
  const long k = wholedegree(angle);
  if (k >= 0) return degrees().sine[static_cast<std::size_t>(k)];
  return std::sin(degtorad(angle));
}

// Logs on each call, so in chart mode the pass writes one such line per point, ahead of the
// summary that follows the loop.
int Tcalcsi::readcentrefromchart(int dia, int power) {
  const int c = Chartfiledata.findcentrefromchart(power, dia);
  addlog("Centre from chart for dia " + padint6(dia) + ", power" + padhundredths6(power) + "=" +
         padhundredths6(c));
  return c;
}

// The returned blank size is only one result: the pass also rewrites the centre, the edges and the
// per-angle arrays in rxrec.
int Tcalcsi::calcmsu() {
  calcthicknesspass();
  return rxrec.msu;
}

void Tcalcsi::calcthicknesspass() {
  rxrecdefn& r = rxrec;
  const Vezquarocalcdefn* svc = Vezquarodatapresent() ? Vezquarodata : nullptr;

  const int allowance = getsafetyallowance();
  r.CalcAllowance = allowance;
  // A zero in the record means no allowance was set, so the shared default takes its place.
  const int fullrimallowance =
      r.Fullrimallowance != 0 ? r.Fullrimallowance : defaultfullrimallowance;
  const bool rimless = rimlessframe(r.frametype);
  r.Fullrim = fullrimframe(r.frametype);
  // A rimless frame gets two further points for its drill holes. With 360 shape points they take
  // indices 361 and 362, the last ones the per-angle arrays offer.
  const int N = ShapePoints + (rimless ? 2 : 0);
  int matmin = materialminimumcentre(r.refindex, r.startpower);

  int frameedge = 0;
  int rimlessthick = stdedgedefaults[edgerimless];
  // With service data present its frame edge is used and Lenticular is derived afresh from its
  // lens form. Without it both thicknesses come from the frame type, and Lenticular stays as the
  // record has it.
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

  // The pointer doubles as the switch: it is set only when a near-PD oval is wanted, and the loop
  // and the closing step test it.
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

  // The cylinder table depends on just these two values, so later passes reuse it until the
  // cylinder or the axis changes.
  if (!passcache.cylvalid || passcache.cyl != r.Stdcyl || passcache.axis != r.StdShapeAxis) {
    for (int k = 0; k <= 360; ++k)
      passcache.cylpower[static_cast<std::size_t>(k)] = cylpoweratangle(r.Stdcyl, r.StdShapeAxis, k);
    passcache.cyl = r.Stdcyl;
    passcache.axis = r.StdShapeAxis;
    passcache.cylvalid = true;
  }
  // The maxima start from zero on each pass, since the loop only ever raises them and an earlier,
  // larger result would otherwise survive.
  r.centsub = 0;
  r.maxcentsubangle = 0;
  r.msu = 0;
  r.msuangle = 0;
  // The point that last raised the blank size and the one that last raised the centre, kept
  // as figures and written to the log once the pass is over.
  struct {
    int radius = 0, px = 0, py = 0, x = 0, y = 0;
    double angle = 0;
  } msupoint;
  struct centrepoint {
    int a = 0, power = 0, diamsu = 0, reqdedge = 0, increase = 0, frontsag = 0, f1 = 0, d = 0,
        backsag = 0, f2 = 0, prismsub = 0, subchange = 0, centsub = 0, Bowlfsag = 0,
        Bowlrsag = 0, Carriersag = 0;
    double angle = 0;
    std::vector<pointline> lines;
  };
  centrepoint centre;
  bool centreset = false;
  std::vector<pointline> pointlog;

  for (int i = 1; i <= N; ++i) {
    pointlog.clear();
    const bool extra = i > ShapePoints;
    double angle = i * 360.0 / ShapePoints;
    // The two drill points lie at fixed angles, 15 degrees first and 165 degrees last, whatever
    // the number of shape points.
    if (extra) angle = i == N - 1 ? 15.0 : 165.0;
    r.angle = angle;
    const long double ca = cosdeg(angle);
    const long double sa = sindeg(angle);

    // The cached radius is indexed by shape point and may be empty, for instance when this step is
    // called on its own. Drill points have no cache entry, so both cases ask the shape itself.
    r.radius = !extra && static_cast<int>(passcache.radius.size()) > i
                   ? passcache.radius[static_cast<std::size_t>(i)]
                   : findshaperadius(angle);
    // Places the drill point 1.50 mm inside the edge of the shape.
    if (extra) r.radius -= 150;
    r.shaperadius[i] = r.radius;
    const int px = roundint(ca * r.radius);
    const int py = roundint(sa * r.radius);
    r.x = px - r.hmove;
    r.y = py - r.vmove;
    // The diameter is twice the distance from the displaced lens centre to the point. An x of 3000
    // and a y of 4000 give 10000 before cutdiasag. The squares are formed in long double so that
    // they cannot overflow an int.
    r.diasag = cutdiasag(2 * roundint(std::sqrt(static_cast<long double>(r.x) * r.x +
                                                static_cast<long double>(r.y) * r.y)));
    r.diamsu = r.diasag + 2 * allowance;

    if (wide) {
      int xx = r.x;
      int yy = r.y;
      // Pushes the outline out by up to 2.00 mm on the negative x side and, on the next line, on
      // the negative y side. At 180 degrees x falls by 200 and y is unchanged; at 225 degrees both
      // fall by 141.
      if (angle > 90 && angle < 270) xx = r.x + roundint(200 * ca);
      if (angle > 180 && angle < 360) yy = r.y + roundint(200 * sa);
      if (i <= 360) {
        wide->addxlist(xx);
        wide->addylist(yy);
      }
    }

    // Drill points lie inside the shape and do not count towards the blank size. The strict
    // comparison keeps the first angle when several tie.
    if (!extra && r.diamsu > r.msu) {
      r.msu = r.diamsu;
      r.msuangle = angle;
      r.LongShapeRadius = r.radius;
      msupoint = {r.radius, px, py, r.x, r.y, angle};
    }
    const int a = roundint(angle);
    r.calcradius[i] = r.diasag / 2;
    // A blank-size-only run stops here for the point, so no centre is found and the power, edge
    // and sag arrays keep their previous contents.
    if (Msucalc) continue;

    r.power = r.startpower + (a >= 0 && a <= 360 ? passcache.cylpower[static_cast<std::size_t>(a)]
                                                  : cylpoweratangle(r.Stdcyl, r.StdShapeAxis, a));
    r.f1 = r.front;
    // The surface powers add up to the power of the meridian: a front of 600 and a power of -200
    // give a back of -800.
    r.f2 = r.power - r.f1;
    // Taken before the lens-form adjustments, so the log reports the meridian's power without
    // anything they may change in the record.
    const int pointpower = r.power;

    std::string text;
    if (r.lensform == '4') {
      variadjustatangle(r.add, r.x, text, r.y, angle);
      pointlog.push_back({"", 0, 'r', text});
    } else if (r.lensform == '5') {
      degradjustatangle(r.add, text, angle);
      pointlog.push_back({"", 0, 'r', text});
    } else if (r.lensform == '3') {
      // When the adjustment applies and the blank has a horizontal offset, the point is measured
      // again from the shifted centre. The blank size found above is not affected.
      if (execadjustatangle(r.add, r.y, text, r.blankv, angle) && r.blankh != 0) {
        r.x = roundint(ca * r.radius - r.hmove - r.blankh);
        r.diasag = 2 * roundint(std::sqrt(static_cast<long double>(r.x) * r.x +
                                          static_cast<long double>(r.y) * r.y));
        r.calcradius[i] = r.diasag / 2;
        pointlog.push_back({"\tExec inset so dia changed to ", r.diasag, 'n', {}});
      }
      if (!text.empty()) pointlog.push_back({"", 0, 'r', text});
    }

    // This first prism figure feeds the edge reduction below. It is worked out again further down,
    // because the diameter may still change in between.
    r.prismsub = prismsubat(r, angle, r.diasag);
    const int e = r.lensform == '4' ? varifocaledgepower(r.power, angle) : r.power;

    r.reqdedge = findedge(e, r.diasag, r.refindex);
    // Holds the last edge value the point log accounts for, so that a later difference can be put
    // down to the edge request.
    int logged = r.reqdedge;
    // m is the least centre allowed at this point. It starts from the edge before any reduction,
    // so thinning the edge does not lower this floor.
    int m = r.reqdedge;
    if (r.refindex < 1530 && r.power <= 0 && r.reqdedge < matmin) m = matmin;

    if (svc != nullptr && svc->ThinnerEdge && r.reqdedge > 50) {
      r.reqdedge = roundint(0.8L * r.reqdedge);
      pointlog.push_back({"\tThinner Edge", r.reqdedge, 'i', {}});
      logged = r.reqdedge;
    }
    if (r.reqdedge > 50) {
      int limit = edgereductionlimit(r.power, r.prismsub, r.prismcentsub, r.lensform, reduction);
      // Caps the reduction so that 0.10 mm of edge remains: an edge of 120 with a limit of 150 is
      // cut by 110 and ends at 10.
      if (r.reqdedge < limit) limit = r.reqdedge - 10;
      const int before = r.reqdedge;
      r.reqdedge -= limit;
      if (r.reqdedge != before) {
        pointlog.push_back({"\tOptimise Edge as subs to make thicker", 0, 't', {}});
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
      pointlog.push_back({"\tOutside request for edge of ", r.requestedge, 'p', {}});
    if (requestapplies) m = applyrequest(m, r.requestcent);
    // The floor is applied again because the centre request may have taken m below the material
    // minimum.
    if (r.refindex < 1530 && r.power <= 0 && m < matmin) m = matmin;

    if (!r.worktodia) {
      int fe = frameedge;
      // On a rimless frame the drill points need the full rimless thickness, while the rest of the
      // outline only has to meet the metal frame edge.
      if (rimless) fe = extra ? rimlessthick : stdedgedefaults[edgemetal];
      // These engine codes force the edge to the frame value in both directions, so a thicker edge
      // is brought down as well.
      if (svc != nullptr && (svc->Enginecode == 9 || svc->Enginecode == 10)) r.reqdedge = fe;
      if (r.reqdedge < fe) {
        // Thinner edges may fall 0.20 mm below the frame edge, though not at drill points. With a
        // frame edge of 180 an edge of 165 stays and one of 150 becomes 160.
        if (svc != nullptr && svc->ThinnerEdge && !(rimless && extra)) fe -= 20;
        if (r.reqdedge < fe) {
          r.reqdedge = fe;
          pointlog.push_back({"\tEdge set to frame edge", fe, 'p', {}});
        }
      }
      // An edge no more than 0.50 mm above the request is set to it, and so is any thinner one.
      // For a request of 150, 200 becomes 150 but 201 stays.
      if (r.requestedge != 0 && r.reqdedge - 50 <= r.requestedge && !(rimless && !extra)) {
        r.reqdedge = r.requestedge;
        pointlog.push_back({"\tSet to Asked Edge", r.reqdedge, 'p', {}});
      }
    }
    // Comes after the request and outside the worktodia test, so this minimum overrides both.
    if (svc != nullptr && svc->Minedgesubs != 0 && r.reqdedge < svc->Minedgesubs) {
      r.reqdedge = svc->Minedgesubs;
      pointlog.push_back({"\tVezquaro needs min. edge of ", r.reqdedge, 'p', {}});
    }

    if (r.PrismDecentfudge != 0) {
      r.x = roundint(ca * r.radius - (r.hmove + r.PrismDecentfudge));
      r.y = roundint(sa * r.radius - r.vmove);
      r.diasag = 2 * roundint(std::sqrt(static_cast<long double>(r.x) * r.x +
                                        static_cast<long double>(r.y) * r.y));
    }
    // The rim allowance shortens only the diameter used for the sags and the prism; the blank size
    // was settled earlier with the full diameter.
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
      // catcentsub is not reset in this pass, so the comparison runs against the value the record
      // already holds.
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

    // Must follow the catalogue check, which leaves the carrier sag of the catalogue diameter in
    // the record for a lenticular lens.
    r.frontsag = lensfrontsag(r, d);
    r.backsag = calcsag(r.f2, d, 1498, 100);
    r.prismsub = prismsubat(r, angle, r.diasag);
    if (UsingChart) {
      // The chart gives a whole centre thickness, so 1.00 mm is taken off before the required edge
      // is added back below.
      r.subchange[i] = readcentrefromchart(r.diasag, r.power) - r.prismsub + r.prismcentsub - 100;
    } else {
      // How much thicker the centre is than the edge here. Sags of 500 and -300, a prism part of
      // 40 and a prism centre of 60 give 220, so an edge of 150 needs a centre of 370.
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
      // c - t is the edge left at the minimum sag diameter, which must be at least 0.10 mm. With c
      // 300 and t 295 only 5 is left, so centre and edge both grow by 5.
      if (c - t < 10) {
        increase = 10 - (c - t);
        c += increase;
        r.calcedge[i] += increase;
      }
      d = r.Mindiasag;
    }
    if (c < m) {
      increase = m - c;
      // Each increase goes to the edge as well as the centre, which keeps calccent minus calcedge
      // equal to subchange.
      r.calcedge[i] += increase;
      c = m;
    }
    r.calccent[i] = c;

    // One centre has to serve the whole outline, so the point that demands the most decides it. On
    // a tie the first angle stays.
    if (c > r.centsub) {
      r.centsub = c;
      r.maxcentsubangle = angle;
      centreset = true;
      centre.a = a;
      centre.power = pointpower;
      centre.diamsu = r.diamsu;
      centre.reqdedge = r.reqdedge;
      centre.increase = increase;
      centre.frontsag = r.frontsag;
      centre.f1 = r.f1;
      centre.d = d;
      centre.backsag = r.backsag;
      centre.f2 = r.f2;
      centre.prismsub = r.prismsub;
      centre.subchange = r.subchange[i];
      centre.centsub = r.centsub;
      centre.Bowlfsag = r.Bowlfsag;
      centre.Bowlrsag = r.Bowlrsag;
      centre.Carriersag = r.Carriersag;
      centre.angle = angle;
      centre.lines = pointlog;

    }
  }

  if (wide) {
    wide->makeradiilistfromxy();
    wide->convertshape(1440);
    wide->convertshape(360);
    r.nearmsu = 0;
    for (int k = 1; k <= 360; ++k) {
      // Radii become diameters with the allowance on both sides: 3000 with an allowance of 50
      // gives 6100. Angle 360 reads element 0 of the list.
      r.AdjustedShape[k] = 2 * (allowance + wide->extractradiuselement(k % 360));
      r.nearmsu = std::max(r.nearmsu, r.AdjustedShape[k]);
    }
    wide.reset();
  } else {
    r.nearmsu = r.msu;
  }

  addlog("MSU calculation");
  if (r.msu > 0) {
    addlog("\tRadius=" + hundredthstotext(msupoint.radius) + " @ " + floattotext(msupoint.angle) +
           " which is  X=" + padhundredths6(msupoint.px) + " Y=" + padhundredths6(msupoint.py));
    addlog("\tLens centre to be moved by X=" + padhundredths6(r.hmove) +
           " V=" + padhundredths6(r.vmove));
    addlog("\tAllowance=" + padhundredths6(allowance));
    addlog("\tMSU=" + hundredthstotext(r.msu) + " Disp.X=" + hundredthstotext(msupoint.x) +
           " Disp.Y=" + hundredthstotext(msupoint.y));
  }
  addlog("Centre calculation");
  if (centreset) {
    const centrepoint& c = centre;
    addlog("\tThinnest edge at " + inttotext(c.a));
    addlog("\tPower here is " + hundredthstotext(c.power) + " (Startpower= " +
           hundredthstotext(r.startpower) + ") F1=" + hundredthstotext(r.front));
    for (const auto& line : c.lines) addlog(formatpointline(line));
    addlog("\tDia=" + hundredthstotext(c.diamsu) + "@" + floattotext(c.angle));
    addlog("\tRequired Edge = " + hundredthstotext(c.reqdedge));
    if (c.increase != 0) addlog("\tIncreased by " + hundredthstotext(c.increase));
    if (r.Lenticular) {
      addlog("\tBowl dia = " + inttotext(r.Bowldia) + " Bowl Front sag = " +
             hundredthstotext(c.Bowlfsag) + " Bowl Rear Sag = " + hundredthstotext(c.Bowlrsag) +
             " Carrier = " + hundredthstotext(r.carrier) +
             " Carrier Sag = " + hundredthstotext(c.Carriersag));
    }
    addlog("\tFront sag=" + hundredthstotext(c.frontsag) + " F1=" + hundredthstotext(c.f1) + " " +
           inttotext(c.d));
    addlog("\tBack sag=" + hundredthstotext(c.backsag) + " F2=" + hundredthstotext(c.f2) +
           " F2 is Power - F1");
    if (c.prismsub != 0) {
      addlog("\tPrism Sub=" + hundredthstotext(c.prismsub) + " Relative Angle=" +
             floattotext(c.angle - r.calcprismbase + 180));
      addlog("\tPrism Centresub=" + hundredthstotext(r.prismcentsub));
    }
    addlog("\tSubs change=" + hundredthstotext(c.subchange) +
           " is Front Sag + BackSag + Prism Centre - Prism Sub");
    addlog("\tCentre=" + hundredthstotext(c.centsub) + " @" + floattotext(c.angle) +
           " is Subs change + Required Edge");
  }

  // The order matters: the minimum raises the centre first, a forced centre may then replace it,
  // and the knife increase counts only when no centre is forced.
  if (svc != nullptr) {
    const int before = r.centsub;
    if (svc->Mincentresubs != 0 && r.centsub < svc->Mincentresubs) {
      r.centsub = svc->Mincentresubs;
      addlog("\tCentre below minimum, increased to " + hundredthstotext(r.centsub));
    }
    // The forced centre wins unless the calculated one is at least 1.00 mm thicker. Forcing 300
    // replaces 390 but leaves 400 alone.
    if (svc->Forcecentre != 0 && svc->Forcecentre > r.centsub - 100) {
      r.centsub = svc->Forcecentre;
      addlog("\tForce centre=" + hundredthstotext(r.centsub));
    }
    if (r.Increaseforknife != 0 && svc->Forcecentre == 0) {
      r.centsub = r.Increaseforknife;
      addlog("\tIncreased for knife to " + hundredthstotext(r.centsub));
    }
    const int change = r.centsub - before;
    // A change of more than 0.05 mm moves the calculated edges along with the centre; a smaller
    // one is ignored. edgesub and calccent keep the values from the loop.
    if (std::abs(change) > 5) {
      for (int i = 1; i <= N; ++i) r.calcedge[i] += change;
    }
  }

  // power still holds the figure of the last point visited, so this has to come after the loop.
  r.f2 = r.power - r.front;
  // Back powers of the two principal meridians. Stdsph 200, Stdcyl 100 and a front of 600 give
  // exactb -400 and exacta -300.
  r.exactb = r.Stdsph - r.front;
  r.exacta = r.exactb + r.Stdcyl;
}
