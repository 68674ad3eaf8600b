/*
 * These are the arithmetic rules a lens calculation consults for thickness, edge, blank and prism
 * decisions. Each works from its arguments and, for the frame edges, from the shared
 * stdedgedefaults table, so a change to that table changes later answers. Nothing is kept between
 * calls. The one chain inside is bestprismthin, which tries candidate prisms through
 * prismthinedgechange and compares the edges they would leave.
 */
#include "calc/calcpassrules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "calc/calcunits.h"
#include "traces/lensoptics.h"
#include "traces/traceround.h"

int applyrequest(int computed, int requested) {
  if (requested == 0) return computed;
  const long double least = 0.75L * computed;
  if (requested >= least) return requested;
  return roundint(least);
}

int edgereductionlimit(int power, int prismsub, int prismcentsub, char lensform,
                       const edgereductionservice& service) {
  if (prismsub >= prismcentsub) return 0;
  int h = prismcentsub - prismsub;
  if (lensform != '4') h /= 2;
  if (!service.present) return std::min(h, 40);
  int g = 40;
  if (service.worktodia) {
    if (service.builtinthin != 0 || service.blankh != 0) g = 80;
    if (service.fullsizeuncuts) {
      if (power <= 200) g = 60;
      if (power <= 100) g = 40;
    }
  }
  // The thresholds fall, so the last match decides: power 60 passes through 60 and 40 and ends at
  // 30. In another order a higher bracket would overwrite a lower one.
  if (power <= 125) g = std::min(g, 60);
  if (power <= 100) g = std::min(g, 40);
  if (power <= 75) g = 30;
  if (power <= 50) g = 20;
  if (power <= 25) g = 10;
  if (power <= 0) g = 0;
  return std::min(h, g);
}

int materialminimumcentre(int refindex, int startpower) {
  if (refindex >= 1530) return 100;
  if (startpower < -400) return 150;
  if (startpower < -300) return 160;
  if (startpower < -200) return 170;
  if (startpower < -100) return 190;
  return 200;
}

bool rimlessframe(const std::string& frametype) {
  return frametype == "Rimless" || frametype == "Thick Rimless";
}

bool fullrimframe(const std::string& frametype) {
  return frametype == "Plastic" || frametype == "Metal";
}

int frametypeedge(const std::string& frametype) {
  if (frametype == "Metal") return stdedgedefaults[edgemetal];
  if (frametype == "Supra") return stdedgedefaults[edgesupra];
  if (frametype == "Thick Supra") return stdedgedefaults[edgethicksupra];
  if (frametype == "Plastic Safety") return stdedgedefaults[edgeplasticsafety];
  if (frametype == "Metal Safety") return stdedgedefaults[edgemetalsafety];
  return stdedgedefaults[edgeplastic];
}

int rimlessthickness(const std::string& frametype) {
  return frametype == "Thick Rimless" ? stdedgedefaults[edgethickrimless]
                                      : stdedgedefaults[edgerimless];
}

int cutdiasag(int diasag) {
  const int over = diasag % 100;
  if (diasag > 0 && over >= 1 && over <= 3) return diasag - over;
  return diasag;
}

int varifocaledgepower(int power, double angle) {
  int e = power;
  if (power >= 0 && power <= 100 && angle >= 0 && angle <= 180) {
    e += 50;
    if (angle >= 30 && angle <= 150) e -= 25;
    if (angle >= 60 && angle <= 120) e -= 25;
  }
  return e;
}

int defaultcatdia(int catdia) {
  if (catdia == 0) return 7000;
  if (catdia < 100) return catdia * 100;
  return catdia;
}

int diameterblankheight(int d, bool roundblank, bool fullsizeuncuts) {
  if (roundblank || fullsizeuncuts) return d;
  if (d < 50) return d;
  if (d <= 60) return 50;
  return d - 10;
}

bool passsettled(int i, int delta, bool usingchart) {
  // The tolerance loosens as passes go by: 0.04 mm from pass 2, 0.14 mm from pass 6, and from pass
  // 11 any delta ends the run. The comparison is signed, so delta has to be a magnitude.
  return (i >= 2 && delta <= 4) || (i >= 6 && delta <= 14) || i >= 11 || usingchart;
}

int thinninglimit(int centsub) { return std::max(roundint(0.25L * centsub), 50); }

int averageincrease(int centsub, int thinedge, int limit, int& av) {
  av = 0;
  if (centsub >= limit + 20 || thinedge >= limit + 20) return 0;
  av = (centsub + thinedge) / 2;
  int inc = limit - av;
  if (centsub > limit) inc = std::min(inc, 30);
  return inc > 5 ? inc : 0;
}

int roundtotenth(int value) { return roundint(value / 10.0L) * 10; }

int knifestep(int edge, int knifeallowance) {
  const int step = roundint((edge - knifeallowance) / 50.0L) * 100;
  // A zero step would leave the search standing still: an edge 20 over the allowance rounds to 0
  // and so steps back by 50.
  return step == 0 ? -50 : step;
}

int prismthinedgechange(int p, double a, int r, int R) {
  const int b = p < 0 ? 90 : 270;
  // At a equal to b the cosine is -1 and d is R + r; on the opposite side d is R - r, which is 0
  // for equal radii.
  const int d = roundint(R - std::cos(degtorad(a - b + 180.0L)) * r);
  return prismthickness(std::abs(p), roundint(d / 50.0L), 1498);
}

// Takes the current prism's effect off both edges, adds that of each candidate p and keeps the p
// with the smallest edge difference; the first one wins a tie.
int bestprismthin(int e90, int e270, int r90, int r270, int current) {
  auto change = [&](int p, int a) {
    const int R = p < 0 ? r90 : r270;
    return prismthinedgechange(p, a, a == 90 ? r90 : r270, R);
  };
  const int L = std::abs(e270 - e90);
  const int c90 = change(current, 90);
  const int c270 = change(current, 270);
  int best = -400;
  int bestc = -1;
  int previous = -1;
  for (int p = -400; std::abs(p) <= 400;) {
    const int w = e90 - c90 + change(p, 90);
    const int v = e270 - c270 + change(p, 270);
    const int C = std::abs(v - w);
    // Relies on the difference falling to a single minimum as p rises, so the first increase ends
    // the search.
    if (previous >= 0 && C > previous) break;
    if (bestc < 0 || C < bestc) {
      bestc = C;
      best = p;
    }
    previous = C;
    int step = 30;
    // The stride shrinks near balance: with L at 100, a difference of 250 moves p by 100, 150 by
    // 50, 70 by 30 and 40 by 10.
    if (2 * C <= L) step = 10;
    else if (C > 2 * L) step = 100;
    else if (C > L) step = 50;
    p += step;
  }
  return best;
}

int ovalradiusat(int w, int h, double angle) {
  const long double c = std::cos(degtorad(angle)) * w / 2.0L;
  const long double s = std::sin(degtorad(angle)) * h / 2.0L;
  return roundint(std::sqrt(c * c + s * s));
}

int roundtomm(long double value) { return roundint(value / 100.0L) * 100; }
