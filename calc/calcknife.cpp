// Knife-edge and oval blank adjustment of a surfacing calculation with a blank from the
// calculation service: the knife diameter every 5 degrees, the oval, round or crib cut of the
// blank and the centre increase that keeps the cut lens a usable edge.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include "base/qzrconvert.h"
#include "calc/calcpassrules.h"
#include "calc/calcresults.h"
#include "calc/calcsimn.h"
#include "calc/calcsurface.h"
#include "traces/lensoptics.h"
#include "traces/radiilist.h"
#include "traces/traceround.h"

namespace {

// Finds how far out from the centre the lens still has a usable edge, fits an oval, round or crib
// cut inside that limit, and works out how much thicker the centre must be when the cut does not
// fit. adjustforknife starts one tknifestep, whose run fills the knife tables every 5 degrees,
// chooses the cut, builds the crib shape and then weighs the possible increases. The order
// matters, since the oval search reads the knife tables and the crib shape reads the final oval.
// Results go back through rxrec, where Increaseforknife is a complete centre thickness and
// OvalIncrease and Minthkcderror are amounts to add.
int angleindex(int a) {
  a %= 360;
  if (a <= 0) a += 360;
  return a;
}

}  // namespace

// Returns how much thinner the lens is at this diameter than at the centre, so centsub less the
// result is the edge there. The caller must set power, f1 and f2 first: the adjust methods add
// onto f1 and power, and a second call without a reset would count the addition twice. f2 is not
// touched by them.
int Tcalcsi::knifepointsubs(int dia, int angle) {
  rxrecdefn& r = rxrec;
  const long double ca = cosdeg(angle);
  const long double sa = sindeg(angle);
  const int half = dia / 2;
  int x = roundint(ca * half);
  int y = roundint(sa * half);
  std::string text;
  if (r.lensform == '4') {
    variadjustatangle(r.add, x, text, y, angle);
  } else if (r.lensform == '5') {
    degradjustatangle(r.add, text, angle);
  } else if (r.lensform == '3') {
    (void)execadjustatangle(r.add, y, text, r.blankv, angle);
  }
  r.frontsag = lensfrontsag(r, dia);
  r.backsag = calcsag(r.f2, dia, 1498, 100);
  r.prismsub = prismsubat(r, angle, dia);
  return r.frontsag + r.backsag - r.prismsub + r.prismcentsub;
}

// Resets the three powers from the prescription before measuring, so calls can follow each other
// in whatever order. Two results at one angle can be subtracted to give the thickness lost between
// the two diameters.
int Tcalcsi::subschangeatpoint(int dia, int angle) {
  rxrecdefn& r = rxrec;
  r.power = cylpoweratangle(r.Stdcyl, r.StdAxis, angle) + r.Stdsph;
  r.f1 = r.front;
  r.f2 = r.power - r.f1;
  return knifepointsubs(dia, angle);
}

// One plus eye is enough to treat the pair as plus. A plus cylinder counts in full, so sphere -100
// with cylinder 150 gives 50 and is plus.
bool Tcalcsi::PlusPower() {
  const rxrecdefn& r = rxrec;
  int p = r.cyl > 0 ? r.sph + r.cyl : r.sph;
  if (r.lensform == 'P') p += r.add;
  if (p > 0) return true;
  int o = othereyerec.cyl > 0 ? othereyerec.sph + othereyerec.cyl : othereyerec.sph;
  if (othereyerec.lensform == 4 || othereyerec.lensform == 5) o += othereyerec.add;
  return o > 0;
}

// Works out the round cut diameter through rules where the later ones win: the size from msu, the
// ring, the blank as upper limit, the minimum diameters and finally a forced size. It reads
// minknifedia, so within a knife step it has to run after the knife search. The two ellipse
// outputs are written only for a minus pair with aOvalPlusOnly set.
int Tcalcsi::CalcTrepan(int& trepdia, int& ellw, int& ellh, int aTrepanAllowance,
                        int aMinimumUncutDiameter, int aMinTrepan, bool aTrepanPlusOnly,
                        bool aOvalPlusOnly, bool aCalcOvalAllowed) {
  rxrecdefn& r = rxrec;
  Vezquarocalcdefn* svc = Vezquarodatapresent() ? Vezquarodata : nullptr;
  const int blank = svc != nullptr ? svc->blankdia * 100 : 0;
  const bool plus = PlusPower();
  int T = 0;
  if (r.worktodia) {
    T = r.msu;
  } else {
    T = roundtomm(static_cast<long double>(r.msu) + 30 + aTrepanAllowance * 100);
    if (r.FlexibleMaterial && aTrepanAllowance == 0)
      T = roundtomm(static_cast<long double>(r.msu) + 30 + 200);
    if (!plus) {
      int m = roundtomm(static_cast<long double>(r.msu) + 30 + 500);
      // A minus lens gets a wider allowance of 5.3 mm, but this floor is lowered to the knife
      // diameter where that is smaller: msu 6000 with a knife at 6300 gives a floor of 6300.
      if (r.minknifedia > 0 && r.minknifedia < m) m = r.minknifedia;
      T = std::max(T, m);
    }
  }
  if (svc != nullptr && svc->ForceRingdia > 3000) T = std::max(T, svc->ForceRingdia + 100);
  if (blank > 0) T = std::min(T, blank);
  if (aTrepanPlusOnly && !plus && !r.worktodia && blank > 0) T = blank;
  T = std::max(T, aMinimumUncutDiameter * 100);
  T = std::max(T, aMinTrepan < 100 ? aMinTrepan * 100 : aMinTrepan);
  if (aOvalPlusOnly && !plus) {
    ellw = T;
    ellh = T;
  }
  if (!aCalcOvalAllowed && svc != nullptr && svc->ForceEllw != 0) {
    T = svc->ForceEllw;
    // Changes the service record itself, so the forced height that run applies afterwards matches
    // the forced width and the cut stays round.
    svc->ForceEllh = T;
  }
  trepdia = T;
  return T;
}

// One run of the knife step; its flags live as long as the run.
class tknifestep {
 public:
  // Dereferences the service data, so it may only be constructed once the caller has checked that
  // the data is present.
  tknifestep(Tcalcsi& calc, int round, StringList& knifelist)
      : c(calc), r(calc.rxrec), v(*calc.Vezquarodata), round(round), list(knifelist),
        blank(v.blankdia * 100) {}

  void run();

 private:
  Tcalcsi& c;
  rxrecdefn& r;
  Vezquarocalcdefn& v;
  int round;
  StringList& list;
  int blank;
  // Turned off when the knife shortfall is above 30 or no suitable oval is found; makeovalforknife
  // then gives up at once.
  bool achievable = true;
  bool fullblank = false;
  bool ovalmade = false;
  bool cribused = false;
  bool usecrib = false;
  // Set once the oval had to shrink to stay inside the knife point. coverovalcheck then no longer
  // enlarges an oval that is too small at the msu angle.
  bool beyondknife = false;
  // The last oval tried by adjustovalforknife. It is kept even when that oval is refused, because
  // run measures the needed increase from it.
  int knifeovalw = 0;
  int knifeovalh = 0;
  // Exclusive limits for ovalfits: a candidate must be smaller than both.
  int upperw = 9999;
  int upperh = 9999;

  void log(const std::string& s) {
    list.Add("\t" + s);
  }
  int difference(int dia, int angle) { return c.subschangeatpoint(dia, angleindex(angle)); }
  int need(int a) const {
    const int i = angleindex(a);
    // Both tables hold diameters, which is why ovalfits halves the value before comparing it with
    // a radius.
    return v.OvalNearPD ? r.AdjustedShape[i] : r.CalculatedMSU[i];
  }
  int smallestovalheight() const {
    int m = v.Mintrepandia;
    if (r.calcprism == 0) {
      m = std::max(m, v.Minellhwithoutprism * 100);
    } else {
      m = std::max(m, v.Minellhwithprism * 100);
    }
    return m;
  }
  // The lens is limited vertically by the weaker of its top and bottom, so the smaller knife
  // diameter caps the oval height.
  int knife9027() const { return std::min(r.blankknifedia[90], r.blankknifedia[270]); }
  int ovaldia(int w, int h, double a) const { return 2 * ovalradiusat(w, h, a); }

  void findknifeatangle(int a);
  bool makeovalforknife();
  bool adjustovalforknife();
  bool coverovalcheck();
  bool ovalcovers(int w, int h, int& margin);
  bool chooseovalsize(int uw, int uh);
  bool ovalfits(int W, int H);
  void makecribshape();
  int ovalincrease(int rr);
  int knifeinsideoval(int k, int rr);
  int subsdifference(int d1, int d2, int a) {
    // The extra loss from d1 out to d2 with a reserve of 10: losses of 210 and 260 give 60. A
    // negative outcome counts as no increase.
    return std::max(0, difference(d2, a) - difference(d1, a) + 10);
  }
  void knifeincreaseformsu(bool crib);
  void keepknifeabove();
};

void Tcalcsi::adjustforknife(int round, StringList& knifelist) {
  if (!Vezquarodatapresent() || Vezquarodata->blankdia == 0) return;
  tknifestep step(*this, round, knifelist);
  step.run();
}

// Moves the diameter from the blank size until the edge reaches the allowance, or 10 when there is
// none, and stops at the calculated msu at the latest. The result goes into the tables for this
// angle. The overall minima are only ever lowered here, so the caller must reset them before a new
// search.
void tknifestep::findknifeatangle(int a) {
  const int needed = v.KnifeAllowance != 0 ? v.KnifeAllowance : 10;
  const int msua = r.CalculatedMSU[a];
  r.f2 = r.f2vals[a];
  int d = blank;
  while (true) {
    // knifepointsubs leaves power and f1 changed, so both are restored for each diameter; f2 is
    // not altered and is read once before the loop.
    r.power = cylpoweratangle(r.Stdcyl, r.StdAxis, a) + r.Stdsph;
    r.f1 = r.f1vals[a];
    if (d < msua) d = msua;
    const int edge = r.centsub + v.KnifeSmooth - c.knifepointsubs(d, a);
    if (edge >= needed || d == msua) {
      r.blankknifedia[a] = d;
      r.blankknifeedge[a] = edge;
      r.minknifeedge = std::min(r.minknifeedge, edge);
      if (d < r.minknifedia) {
        r.minknifedia = d;
        r.minknifeang = a;
      }
      return;
    }
    d += knifestep(edge, v.KnifeAllowance);
  }
}

void tknifestep::run() {
  list.Clear();
  achievable = true;
  for (int i = 1; i <= 362; ++i) {
    r.blankknifedia[i] = 0;
    r.blankknifeedge[i] = 0;
  }
  r.Ellw = blank;
  r.minknifedia = blank;
  r.minknifeang = 360;
  // 9999 means that no increase has been worked out yet; the tests for values below 400 rely on
  // it.
  r.Minthkcderror = 9999;
  r.minknifeedge = 9999;

  for (int a = 5; a <= 360; a += 5) findknifeatangle(a);

  if (!r.worktodia && v.KnifeAllowance > 0 && r.minknifeedge < v.KnifeAllowance - 10) {
    // With an allowance of 60 and a thinnest edge of 40 the increase is 20. A shortfall of 10 or
    // less is accepted, and one above 30 rules out a knife oval.
    r.Minthkcderror = v.KnifeAllowance - r.minknifeedge;
    if (r.Minthkcderror > 30) achievable = false;
    log("Increase thickness by " + hundredthstotext(r.Minthkcderror) + " as Knife edge " +
        hundredthstotext(r.minknifeedge) + " < Required Knife edge of " +
        inttotext(v.KnifeAllowance));
  }

  if (v.KnifeAllowance != 0) {
    const int kept = r.minknifedia;
    const int allowance = v.KnifeAllowance;
    // Repeats the search at the weakest angle with the allowance switched off, to learn where the
    // edge runs down to 10. That diameter becomes zeroknifedia.
    v.KnifeAllowance = 0;
    r.minknifedia = blank;
    r.minknifeedge = 9999;
    findknifeatangle(angleindex(r.minknifeang));
    r.zeroknifedia = r.minknifedia;
    v.KnifeAllowance = allowance;
    r.minknifedia = blank;
    r.minknifeedge = 9999;
    // Searching again with the allowance restores the table entries that the zero search
    // overwrote. minknifeedge now belongs to this angle alone, and the overall knife diameter is
    // put back from kept.
    findknifeatangle(angleindex(r.minknifeang));
    r.minknifedia = kept;
  } else {
    r.zeroknifedia = r.minknifedia;
  }

  r.Minthkcdnotposs = !achievable;
  fullblank = r.minknifedia == blank;
  ovalmade = false;

  if (c.CalcOvalAllowed) {
    if (makeovalforknife()) {
      // Looks for a smaller oval than the one just made. The sizes are written only on success, so
      // the result can be ignored and the knife oval stays.
      if (!r.worktodia) (void)chooseovalsize(r.Ellw, r.Ellh);
      ovalmade = true;
      log("Make Oval for knife");
    } else if (!chooseovalsize(9999, 9999)) {
      // When no oval fits, a round cut 1.5 mm over the need is the fallback, limited to the blank.
      const int d = roundtomm(static_cast<long double>(v.OvalNearPD ? r.nearmsu : r.msu) + 150);
      if (d >= v.Mintrepandia) {
        r.Ellh = std::min(d, blank);
        r.Ellw = r.Ellh;
      }
    }
  } else {
    int T = 0;
    c.CalcTrepan(T, r.Ellw, r.Ellh, c.TrepanAllowance, c.MinimumUncutDiameter, c.MinTrepan,
                 c.TrepanPlusOnly, c.OvalPlusOnly, c.CalcOvalAllowed);
    r.Ellw = T;
    r.Ellh = T;
  }

  // Too flat an oval is made higher, not narrower: 7000 by 5000 with a limit of 1500 becomes 7000
  // by 5500. Forced sizes come afterwards and so override the limit, and the last step keeps the
  // width at least equal to the height.
  if (v.OvalDiffLimit != 0 && r.Ellw - r.Ellh > v.OvalDiffLimit) r.Ellh = r.Ellw - v.OvalDiffLimit;
  if (v.ForceEllw != 0) r.Ellw = v.ForceEllw;
  if (v.ForceEllh != 0) r.Ellh = v.ForceEllh;
  if (r.Ellh > r.Ellw) r.Ellw = r.Ellh;

  // Needs the final oval sizes and sets CribShapeBenefits and CribShapeIncrease, which the
  // decisions below read.
  makecribshape();
  usecrib = c.CribShapeBenefits;
  r.UseCribShape = false;
  log("Ellipse data:" + hundredthstotext(r.Ellh) + " " + hundredthstotext(r.Ellw));

  r.Increaseforknife = 0;
  int rr = ovalradiusat(r.Ellw, r.Ellh, r.minknifeang);
  const bool knifecase =
      v.KnifeAllowance != 0 && !r.worktodia && (r.Ellw > r.Ellh || !ovalmade);

  if (!ovalmade && knifecase && knifeovalh > 0 && v.ForceEllw == 0 && v.ForceEllh == 0) {
    rr = ovalradiusat(knifeovalw, knifeovalh, r.minknifeang);
    if (round == 0) {
      if (r.CribShapeIncrease > 50) {
        const int oi = ovalincrease(rr);
        // The cheaper solution wins: crib 60 against oval 75 uses the crib with 60, while crib 60
        // against oval 40 uses 40 and drops the crib shape.
        if (r.CribShapeIncrease < oi) {
          r.OvalIncrease = r.CribShapeIncrease;
          cribused = true;
        } else {
          r.OvalIncrease = oi;
          usecrib = false;
        }
      } else if (r.CribShapeIncrease > 0) {
        r.OvalIncrease = r.CribShapeIncrease;
        cribused = true;
      } else {
        r.OvalIncrease = ovalincrease(rr);
      }
    } else {
      r.OvalIncrease = 0;
    }
    // Small amounts are lifted to 10, since the next test would otherwise ignore them.
    if (r.OvalIncrease >= 1 && r.OvalIncrease <= 9) r.OvalIncrease = 10;
    if (r.OvalIncrease >= 10) {
      log("Oval needs increase in subs " + hundredthstotext(r.OvalIncrease));
      r.Increaseforknife = r.centsub + std::min(r.OvalIncrease, 80);
    }
    if (round == 0) {
      knifeincreaseformsu(cribused);
      // A larger need from the msu check cancels the oval figures. The closing step of run acts on
      // Minthkcderror only while OvalIncrease is 0.
      if (r.Minthkcderror > r.OvalIncrease) {
        r.Increaseforknife = 0;
        r.OvalIncrease = 0;
      }
      if (r.KeepOrigsubs) {
        r.Increaseforknife = 0;
      } else {
        if (r.Increaseforknife > 0)
          log("Increase for knife to be " + hundredthstotext(r.Increaseforknife));
        if (r.Minthkcderror > 0)
          log("Increase for knife compared to MSU " + hundredthstotext(r.Minthkcderror));
      }
    }
    r.UseCribShape = usecrib;
    if (r.Increaseforknife > 0 && r.OvalIncrease == 0 && usecrib) {
      r.Increaseforknife = 0;
      r.KeepOrigsubs = true;
    }
  } else {
    r.OvalIncrease = 0;
    if (round == 0) {
      int k = r.minknifedia;
      // A weak edge makes the knife diameter count as 0.75 mm smaller, so that an oval just inside
      // it is still examined.
      if (k - 75 < 2 * rr && r.minknifeedge < v.KnifeAllowance - 10) k -= 75;
      if (2 * rr > k && r.Ellw > r.Ellh) {
        r.OvalIncrease = knifeinsideoval(k, rr);
        if (r.CribShapeIncrease > r.OvalIncrease) {
          r.OvalIncrease = r.CribShapeIncrease;
          cribused = true;
        }
        if (r.OvalIncrease > 0 && r.OvalIncrease <= 100) {
          log("Oval needs to increase the subs " + hundredthstotext(r.OvalIncrease));
          // An increase of 90 adds 80 to the centre, 40 adds 40, and 4 adds nothing. Amounts above
          // 100 do not come here and leave the centre unchanged by this rule.
          if (r.OvalIncrease > 80) {
            r.Increaseforknife = r.centsub + 80;
          } else if (r.OvalIncrease >= 6) {
            r.Increaseforknife = r.centsub + r.OvalIncrease;
          }
          if (r.KeepOrigsubs) {
            r.Increaseforknife = 0;
          } else {
            log("Increase for knife is " + hundredthstotext(r.Increaseforknife));
          }
        }
        if (!r.KeepOrigsubs && r.Increaseforknife == 0 && r.CribShapeIncrease > 0) {
          r.OvalIncrease = r.CribShapeIncrease;
          r.Increaseforknife = r.centsub + r.OvalIncrease;
        }
      } else if (r.CribShapeIncrease >= 10) {
        r.OvalIncrease = r.CribShapeIncrease;
        r.Increaseforknife = r.centsub + r.OvalIncrease;
        cribused = true;
      }
      if (r.zeroknifedia > r.minknifedia && r.minknifedia < blank && r.Increaseforknife == 0 &&
          !r.KeepOrigsubs) {
        knifeincreaseformsu(cribused);
        if (r.Minthkcderror < 400 && r.Minthkcderror > r.OvalIncrease) {
          r.Increaseforknife = 0;
          r.OvalIncrease = 0;
        }
        if (r.Minthkcderror > 0)
          log("Increase for knife compared to MSU " + hundredthstotext(r.Minthkcderror));
      }
    }
    r.UseCribShape = usecrib;
    if (r.Increaseforknife > 0 && r.OvalIncrease == 0 && usecrib) r.Increaseforknife = 0;
  }

  // Runs only when no forced size, ring or centre and no earlier increase applies, so it cannot
  // override one of those.
  if (v.KeepKnifeAbove > 0 && r.minknifedia < v.KeepKnifeAbove * 100 && v.ForceEllw == 0 &&
      v.ForceEllh == 0 && v.Forcecentre == 0 && v.ForceRing.empty() && v.ForceRingdia == 0 &&
      !r.KeepOrigsubs && r.OvalIncrease == 0 && r.Increaseforknife == 0) {
    keepknifeabove();
  }
  // Has to stand after the rules above, because it cancels whatever increase they found.
  if (v.freeformengine()) {
    r.Increaseforknife = 0;
    r.OvalIncrease = 0;
    r.Minthkcderror = 0;
  }
  if (r.Minthkcderror > 0 && r.Minthkcderror < 400 && r.OvalIncrease <= 0 && !r.KeepOrigsubs) {
    // Turns the amount into a complete centre with at most 90 added: centre 220 and a need of 120
    // give 310.
    r.Increaseforknife = r.centsub + std::min(r.Minthkcderror, 90);
    log("Min thick CD " + padhundredths6(r.Increaseforknife) + " from " +
        padhundredths6(r.centsub) + " by " + padhundredths6(r.Increaseforknife - r.centsub));
  }
}

// Takes the width from the weaker knife diameter at 180 and 360 degrees and the height from the
// ellipse through the knife point, then lets adjustovalforknife and coverovalcheck correct both.
// It returns false when the knife is nowhere inside the blank or the width falls below the need.
// Ellw must still hold the blank size on entry.
bool tknifestep::makeovalforknife() {
  knifeovalw = 0;
  knifeovalh = 0;
  beyondknife = false;
  if (!achievable) return false;
  if (r.worktodia) {
    r.Ellw = r.msu;
    r.Ellh = r.msu;
    return true;
  }
  const int upper = r.Ellw;
  r.Ellw = 0;
  r.Ellh = 0;
  if (r.minknifedia < upper) {
    int edge = r.blankknifeedge[180];
    r.Ellw = r.blankknifedia[180];
    if (r.blankknifedia[360] < r.Ellw) {
      r.Ellw = r.blankknifedia[360];
      edge = r.blankknifeedge[360];
    }
    r.Ellw = std::max(r.Ellw, v.Mintrepandia);
    if (r.Ellw < std::min(r.msu, blank)) {
      r.Ellw = 0;
      if (edge < 10) r.Flakyedge = true;
    }
  }
  if (r.Ellw == 0) return false;

  // Height of the oval through the knife point.
  const long double x = std::cos(degtorad(r.minknifeang)) * r.minknifedia / 2.0L;
  const long double y = std::sin(degtorad(r.minknifeang)) * r.minknifedia / 2.0L;
  const long double a = r.Ellw / 2.0L;
  // From the ellipse equation, half the height is y divided by the root of t. A knife diameter of
  // 6000 at 60 degrees and width 6600 give x 1500, y 2598 and t 0.793, so half the height is 2917
  // and the full height is rounded up to 5900.
  const long double t = 1.0L - x * x / (a * a);
  if (t == 0) {
    r.Ellh = r.Ellw;
  } else {
    // Outside the width the point gives no height (radicand 0); a height beyond any blank is
    // cut back below.
    const long double q = t > 0 ? std::sqrt(y * y / t) : 0.0L;
    r.Ellh = roundint(std::min(q, 100000.0L) / 50.0L + 0.49L) * 100;
  }
  r.Ellh = std::max({r.Ellh, r.minknifedia - 500, r.Mindiasag, r.msu - 500});
  r.Ellh = roundto50(r.Ellh);
  // The vertical knife limit cuts back the lower bounds set before it, but the minimum oval height
  // that follows wins over this limit.
  r.Ellh = std::min(r.Ellh, knife9027());
  const int minoval = smallestovalheight();
  if (r.Ellh < minoval) {
    r.Ellh = minoval;
    r.Ellw = std::max(r.Ellw, r.Ellh);
  }

  if (!adjustovalforknife()) return false;

  if (v.OvalDiffLimit != 0 && r.Ellw - r.Ellh > v.OvalDiffLimit)
    r.Ellw = r.Ellh + v.OvalDiffLimit;
  r.Ellw = std::min({r.Ellw, r.Ellh + 2000, upper});
  return coverovalcheck();
}

// Grows the oval by 1 mm while it covers the msu angle too tightly and shrinks it while it passes
// the knife point. The two can undo each other, so a size met before ends the loop, and more than
// 25 rounds count as failure. Ellw and Ellh are written only on success.
bool tknifestep::adjustovalforknife() {
  const int minoval = smallestovalheight();
  const int difflimit = v.OvalDiffLimit != 0 ? v.OvalDiffLimit : 1500;
  int w = r.Ellw;
  int h = r.Ellh;
  std::set<std::pair<int, int>> seen;
  bool firstnarrowing = true;
  int rounds = 0;
  while (w >= 5000 && seen.insert({w, h}).second) {
    if (ovaldia(w, h, r.msuangle) < r.msu + 100) {
      w = std::min(w + 100, blank);
      h = std::min(h + 100, w);
    } else if (ovaldia(w, h, r.minknifeang) > r.minknifedia) {
      beyondknife = true;
      if (w - h > difflimit || (w > 7000 && h < 6500)) {
        const long double cx = std::abs(std::cos(degtorad(r.minknifeang))) * w;
        const long double cy = std::abs(std::sin(degtorad(r.minknifeang))) * h;
        // Shrinks the axis that contributes more at the knife angle, because that moves the
        // outline inward fastest there; a height near its minimum is spared.
        if (cx >= cy || h - 100 < minoval) {
          w -= 100;
        } else {
          h -= 100;
        }
        h = std::min(h, w);
      } else if (firstnarrowing || (h <= minoval && w > h)) {
        if (h < minoval || w - h >= 500) {
          w -= 100;
        } else {
          h = std::max(h - 100, minoval);
        }
      } else {
        h = std::max(h - 100, minoval);
      }
      firstnarrowing = false;
    } else {
      break;
    }
    if (++rounds > 25) {
      knifeovalw = w;
      knifeovalh = h;
      achievable = false;
      return false;
    }
  }
  for (int k = 0; k < 4 && ovaldia(w, h, r.msuangle) < r.msu; ++k) {
    w = std::min(w + 100, blank);
    h = std::min(h + 100, w);
  }
  if (ovaldia(w, h, r.msuangle) < r.msu || ovaldia(w, h, r.minknifeang) > r.minknifedia)
    achievable = false;
  knifeovalw = w;
  knifeovalh = h;
  r.Ellw = w;
  r.Ellh = h;
  return true;
}

// The smallest margin (oval diameter less the blank need) from 10 degrees before the angle of
// the largest blank need to 12 after, followed further while it keeps falling.
bool tknifestep::ovalcovers(int w, int h, int& margin) {
  const int start = roundint(r.msuangle) - 10;
  margin = 999999;
  int previous = 999999;
  for (int a = start, steps = 0; steps < 180; a += 2, ++steps) {
    const int m = ovaldia(w, h, a) - need(a);
    margin = std::min(margin, m);
    // From 12 degrees past the msu angle the scan stops as soon as the margin no longer falls; the
    // 180 steps of 2 degrees limit it to one turn.
    if (a >= start + 22 && m >= previous) break;
    previous = m;
  }
  return margin >= 100;
}

// Enlarges the oval in up to ten tries until it covers the blank need. The height grows first
// while it stays 1 mm below the vertical knife limit, then the width. On failure it marks the
// knife as not possible, or the edge as flaky when there is no allowance.
bool tknifestep::coverovalcheck() {
  const int k9027 = knife9027();
  bool remembered = false;
  int rw = 0;
  int rh = 0;
  for (int round10 = 0; round10 < 10; ++round10) {
    if (ovaldia(r.Ellw, r.Ellh, r.msuangle) < r.msu + 100) {
      // Nothing changes from here on, so the remaining tries run out and the code after the loop
      // decides.
      if (beyondknife) continue;
      if (r.Ellw < blank && r.Ellh <= k9027 - 100) {
        r.Ellh += 100;
      } else if (r.Ellw >= blank) {
        break;
      } else {
        r.Ellw += 100;
        if (r.Ellw >= blank && r.Ellh <= r.minknifedia && r.Ellh < k9027) {
          r.Ellw -= 100;
          return true;
        }
      }
      continue;
    }
    int margin = 0;
    if (!ovalcovers(r.Ellw, r.Ellh, margin)) {
      r.Ellw = std::min(r.Ellw + 100, blank);
      r.Ellh = std::min(r.Ellh + 100, r.Ellw);
      continue;
    }
    if (r.Ellw - r.Ellh > 2000 && !remembered) {
      // An oval more than 20 mm wider than high is stored and one 5 mm narrower is tried. If that
      // one does not cover the need within the remaining tries, the stored size is used.
      remembered = true;
      rw = r.Ellw;
      rh = r.Ellh;
      r.Ellw -= 500;
      continue;
    }
    return true;
  }
  if (remembered) {
    r.Ellw = rw;
    r.Ellh = rh;
    return true;
  }
  if (v.KnifeAllowance > 0) {
    r.Minthkcdnotposs = true;
  } else {
    r.Flakyedge = true;
  }
  return false;
}

// Accepts an oval with a radial margin of at least 2 mm at the tested angles that nowhere passes
// the knife. A need of 6000 and radius 3250 leave 250, which passes but leads to the finer check
// for margins below 300.
bool tknifestep::ovalfits(int W, int H) {
  if (W >= upperw || H >= upperh || W < 500 || H < 500) return false;
  int least = 999999;
  int leastangle = 0;
  bool fails = false;
  auto test = [&](int a, bool knife) {
    const int e = ovalradiusat(W, H, a);
    const int margin = e - need(a) / 2;
    if (margin < least) {
      least = margin;
      leastangle = a;
    }
    if (margin < 200) fails = true;
    const int kd = knife ? r.blankknifedia[angleindex(a)] : 0;
    if (kd != 0 && kd < 2 * e) fails = true;
  };
  for (int a = 10; a <= 360; a += 10) test(a, true);
  // At full blank width, with no knife point inside the blank, the oval cannot be made wider, so a
  // margin above 1 mm is enough.
  auto forgiven = [&] { return W == blank && fullblank && least > 100; };
  if (fails && !forgiven()) return false;
  if (least < 300) {
    fails = false;
    const int around = leastangle;
    // The knife table is filled in steps of 5 degrees, so the comparison with it is left out for
    // the angles between.
    for (int a = around - 9; a <= around + 9; ++a) test(a, angleindex(a) % 5 == 0);
    if (fails && !forgiven()) return false;
  }
  log("Oval wished " + hundredthstotext(W) + " " + hundredthstotext(H) + padint6(least) +
      padint6(leastangle));
  return true;
}

// Starts from the shape width plus 4 mm, at least 60 mm, with the height in the proportion of the
// shape, and enlarges until ovalfits accepts. Half widths of 2700 and 2000 start at 6000 by 4444,
// unless the minimum height is larger. The width grows first; the height grows alone once the
// width has reached its limit.
bool tknifestep::chooseovalsize(int uw, int uh) {
  upperw = uw;
  upperh = uh;
  const int wr = std::max(c.findshaperadius(0), c.findshaperadius(180));
  const int hr = std::max(c.findshaperadius(90), c.findshaperadius(270));
  if (wr <= 0 || blank <= 0) return false;
  const int minoval = smallestovalheight();
  int W = std::max(2 * wr + 400, 6000);
  int H = std::max(roundint(static_cast<long double>(W) * hr / wr), minoval);
  bool found = false;
  for (int tries = 0; tries < 2000 && !found; ++tries) {
    W = std::min(W, blank);
    bool accepted = false;
    if (H > blank) {
      H = blank;
      accepted = true;
    } else {
      accepted = ovalfits(W, H);
    }
    if (accepted) {
      int bw = W;
      int bh = H;
      // A low oval is raised towards 60 mm if possible: first at the same width, then with the
      // width enlarged by the same amount, and last in 1 mm steps up to the last size that fits.
      if (H < 6000 && !r.Flakyedge) {
        const int h6 = std::min(6000, W);
        if (ovalfits(W, h6)) {
          bh = h6;
        } else {
          const int w6 = std::min(W + 6000 - bh, blank);
          if (ovalfits(w6, 6000)) {
            bw = w6;
            bh = 6000;
          } else {
            int w = bw;
            int h = bh;
            while (h < 6000) {
              h += 100;
              if (w - 500 < h) w = std::min(w + 100, blank);
              if (!ovalfits(w, h)) break;
              bw = w;
              bh = h;
            }
          }
        }
      } else if (H >= 6000) {
        int h = bh;
        // A high oval is lowered while it still fits, until it is at least 5 mm wider than high.
        while (bw - 500 < h && h - 100 >= minoval) {
          h -= 100;
          if (!ovalfits(bw, h)) break;
          bh = h;
        }
      }
      r.Ellh = bh;
      r.Ellw = bw;
      found = true;
      break;
    }
    if (W >= upperw) {
      W = upperw;
      H += 100;
      if (H > W || H > upperh || H > blank) return false;
    } else {
      W += 100;
      if (W > blank) {
        W = blank;
        H += 100;
        if (H > blank) return false;
      } else {
        H = std::max(roundint(static_cast<long double>(W) / 100.0L * hr / wr) * 100, minoval);
      }
    }
  }
  if (found && r.Ellw <= r.Ellh) {
    log("Width < Height, increase width");
    r.Ellw = r.Ellh;
  }
  return found;
}

// Builds a cut that follows the lens shape every 5 degrees, kept inside the knife radius. It also
// records whether this helps compared with the oval and the largest thickness increase it would
// need. The old shape is cleared before the early returns, so an unwanted crib leaves no earlier
// outline behind.
void tknifestep::makecribshape() {
  c.CribShapeBenefits = false;
  c.CribShapePossible = false;
  r.CribShapeIncrease = 0;
  const bool wanted = !r.worktodia && !c.Msucalc && v.CribtoShape && r.minknifedia < blank &&
                      (r.Ellh > r.minknifedia || r.Ellw > r.minknifedia);
  if (c.CribShape) c.CribShape->clear();
  c.MinCribRadius = 0;
  if (!wanted) return;
  if (!c.CribShape) c.CribShape = std::make_unique<tradiilist>();
  c.CribShapePossible = true;
  if (c.CribShape_NotWanted) return;
  c.MinCribRadius = 9999;
  const int blankradius = blank / 2;
  for (int n = 0; n < 73; ++n) {
    // The 73rd point repeats 5 degrees, so the list closes on itself.
    const int a = n == 72 ? 5 : 5 * (n + 1);
    const int rad = std::max(c.findshaperadius(a), v.Mintrepandia / 2);
    const int sx = roundint(std::cos(degtorad(a)) * rad);
    const int sy = roundint(std::sin(degtorad(a)) * rad);
    // The knife table is measured from the lens centre, so the shape point is first moved by the
    // decentration.
    const long double dx = sx - r.hmove;
    const long double dy = sy - r.vmove;
    const int d = roundint(std::sqrt(dx * dx + dy * dy));
    const int kr = r.blankknifedia[a] / 2;
    const int e = ovalradiusat(r.Ellw, r.Ellh, a);
    int cr = d + 400;
    if (cr >= kr) {
      if (e > kr && kr < blankradius) c.CribShapeBenefits = true;
      if (d + 100 > kr && kr < blankradius && kr - 100 < e) {
        c.CribShapeBenefits = true;
        int c2 = std::min(d + 100, blankradius);
        int i = difference(2 * c2, a) - difference(2 * d, a);
        // An increase above 80 is tried again at a smaller radius, just 0.1 mm outside the shape
        // and the knife, to keep the added thickness down.
        if (i > 80 && c2 > kr) {
          c2 = std::min(std::max(d + 10, kr + 10), blankradius);
          i = difference(2 * c2, a) - difference(2 * d, a);
        }
        r.CribShapeIncrease = std::max(r.CribShapeIncrease, i);
      }
      cr = kr;
    } else {
      // With room to spare, half of half the gap is added, at most 2.5 mm: shape 2700 and knife
      // 3500 give 3100, then 3200.
      const int g = std::min((kr - cr) / 2, 500);
      cr += g / 2;
    }
    c.CribShape->addradiilist(a, cr);
    c.MinCribRadius = std::min(c.MinCribRadius, std::max(d, v.Mintrepandia / 2));
  }
}

// Compares the loss at the msu diameter with that at the oval, at the angle of the largest need
// and at the knife angle, and takes the larger. Losses of 240 and 205 give 55 with the reserve of
// 20.
int tknifestep::ovalincrease(int rr) {
  int a1 = roundint(r.msuangle / 5.0L) * 5;
  if (a1 == 0) a1 = 360;
  const int a2 = angleindex(r.minknifeang);
  const int i1 = difference(r.msu, a1) - difference(2 * rr, a1) + 20;
  const int i2 = difference(r.msu, a2) - difference(2 * rr, a2) + 20;
  return std::max(i1, i2);
}

// The result is zero or negative when the lens loses no more thickness at the oval than at the
// knife, so callers must test its sign.
int tknifestep::knifeinsideoval(int k, int rr) {
  const int s1 = difference(k, r.minknifeang);
  const int s2 = difference(2 * rr, r.minknifeang);
  if (s2 > s1) {
    log("Knife at angle " + inttotext(r.minknifeang));
    log("Knife dia=" + inttotext(k) + " Subs over knife dia=" + hundredthstotext(s1));
    log("Oval dia at this angle is " + inttotext(2 * rr) + " Subs over oval dia=" +
        hundredthstotext(s2));
    log("Lens will knife inside the oval dia so needs to increase subs by " +
        hundredthstotext(s2 - s1));
  }
  return s2 - s1;
}

// Raises Minthkcderror to the largest increase needed where the knife falls inside the required
// diameter. A round cut without a crib is checked at the knife angle and the msu angle; a round
// cut reaching beyond zeroknifedia is checked as well. An existing larger value stays, and 9999 is
// replaced by the first need found.
void tknifestep::knifeincreaseformsu(bool crib) {
  const int m = r.worktodia ? 0 : 50;
  auto consider = [&](int i, int kd, const std::string& tail, int angle) {
    if (i > 0 && (i > r.Minthkcderror || r.Minthkcderror == 9999)) {
      r.Minthkcderror = i;
      log("Increase thickness by " + hundredthstotext(i) + " as Knife dia " +
          hundredthstotext(kd) + tail + " @ " + inttotext(angle));
    }
  };
  const int ka = angleindex(r.minknifeang);
  int a = angleindex(roundint(r.msuangle));
  if (!crib && !(r.Ellw > r.Ellh)) {
    int kd = r.blankknifedia[ka];
    int ms = r.CalculatedMSU[ka];
    if (ms + m > kd) consider(subsdifference(kd, ms + 100, ka), kd, " <= MSU " + hundredthstotext(ms), ka);
    // Moves down to a filled table angle: 47 reads 45, and 1 to 4 read 360.
    kd = r.blankknifedia[angleindex(a / 5 * 5)];
    ms = r.CalculatedMSU[a];
    if (ms + m > kd) consider(subsdifference(kd, ms + 100, a), kd, " <= MSU " + hundredthstotext(ms), a);
  }
  if (v.KnifeAllowance != 0 && r.Ellh == r.Ellw && !crib && !r.worktodia && r.zeroknifedia > 0 &&
      r.zeroknifedia < r.Ellh) {
    const std::string tail = " <= Crib " + hundredthstotext(r.Ellh);
    consider(subsdifference(r.zeroknifedia, r.Ellh, a), r.zeroknifedia, tail, a);
    consider(subsdifference(r.zeroknifedia, r.Ellh, ka), r.zeroknifedia, tail, ka);
  }
}

// Measures the increase that would push the knife out to the wanted diameter. A difference of 30
// asks for 40; differences above 100 are ignored, and a larger need already recorded stays.
void tknifestep::keepknifeabove() {
  const int i = difference(v.KeepKnifeAbove * 100, r.minknifeang) -
                difference(r.minknifedia, r.minknifeang);
  if (i > 0 && i <= 100 && (r.Minthkcderror == 9999 || r.Minthkcderror < i + 10))
    r.Minthkcderror = i + 10;
}
