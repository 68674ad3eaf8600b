// Shape edits (enlarging, rotating, centring, stretching) and shapes built from box data or an
// uncut blank.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "traces/lensoptics.h"
#include "traces/radiilist.h"

using ld = long double;

namespace {
// The values of a list moved or scaled; the entries take the angle 0, as the edits always did.
template <typename F>
void replacevalues(tracepointlist& list, int n, F newvalue) {
  std::vector<tracepoint> made;
  made.reserve(static_cast<std::size_t>(std::max(n, 0)));
  // newvalue may read the very list being replaced, so the new entries are complete before assign.
  for (int i = 0; i < n; ++i) made.push_back({0.0, newvalue(i)});
  list.assign(std::move(made));
}
}  // namespace

// Adds delta to every radius, so the outline moves along its radii and the angles stay; a negative
// delta shrinks it.
void tradiilist::explode(int delta) {
  if (radiilist.Count() == 0) return;
  std::vector<tracepoint> moved;
  moved.reserve(static_cast<std::size_t>(radiilist.Count()));
  for (const tracepoint& p : radiilist.points())
    moved.push_back({tracepointlist::readbackangle(p.readangle()), p.value + delta});
  radiilist.assign(std::move(moved));
  makexylists();
  findabed();
  omacirc = 0;
}

// The angle may run from -360 to 360, because a sum outside the circle is brought back by one turn
// only: 350 + 20 becomes 10. Turning does not alter the circumference, so omacirc is kept.
void tradiilist::rotateshape(double angle) {
  if (radiilist.Count() == 0) return;
  std::vector<tracepoint> moved;
  moved.reserve(static_cast<std::size_t>(radiilist.Count()));
  for (const tracepoint& p : radiilist.points()) {
    double w = p.readangle() + angle;
    if (w >= 360.0)
      w -= 360.0;
    else if (w < 0)
      w += 360.0;
    moved.push_back({tracepointlist::readbackangle(w), p.value});
  }
  radiilist.assign(std::move(moved));
  // Points that passed 0 degrees are now out of order.
  sortpoints();
  makexylists();
  findabed();
}

// Moves the middle of the box to the origin. The work is done on four times the points, and the
// original count is restored at the end unless smoothingout is set.
void tradiilist::centreshape() {
  const int n = radiilist.Count();
  if (n == 0) return;
  convertshape(4 * n);
  if (a == 0) findabed();
  // The extremes have opposite signs, so half their sum is the offset: 3000 and -2800 give dx =
  // -100 and then 2900 and -2900. The shift is kept in centreadiff and centrebdiff.
  const int dx = -(maxa + mina) / 2;
  const int dy = -(maxb + minb) / 2;
  centreadiff = dx;
  centrebdiff = dy;
  replacevalues(xlist, xlist.Count(), [&](int i) { return xlist.value(i) + dx; });
  replacevalues(ylist, ylist.Count(), [&](int i) { return ylist.value(i) + dy; });
  makeradiilistfromxy();
  // Re-sampling measures the shape again from scratch; only a shape left at four times its
  // points is measured here.
  if (smoothingout)
    findabed();
  else
    convertshape(n);
}

// xdiff and ydiff are changes per side, not of the whole size: with a = 5000 and xdiff = 100 the
// factor is 0.04, x = 2500 becomes 2600, x = -2500 becomes -2600, and the width grows by 200.
void tradiilist::adjustshape(int xdiff, int ydiff) {
  if (radiilist.Count() == 0) return;
  if (a == 0) findabed();
  const ld fx = a == 0 ? 1.0L : checkedreal(static_cast<ld>(xdiff) / (a / 2));
  const ld fy = b == 0 ? 1.0L : checkedreal(static_cast<ld>(ydiff) / (b / 2));
  const int n = std::min(xlist.Count(), ylist.Count());
  // Both sets are worked out before either list is replaced, so an exception in the loop leaves x
  // and y as they were.
  std::vector<int> nx(static_cast<std::size_t>(n)), ny(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int x = xlist.value(i);
    const int y = ylist.value(i);
    nx[static_cast<std::size_t>(i)] = x + roundint(x * fx);
    ny[static_cast<std::size_t>(i)] = y + roundint(y * fy);
  }
  replacevalues(xlist, n, [&](int i) { return nx[static_cast<std::size_t>(i)]; });
  replacevalues(ylist, n, [&](int i) { return ny[static_cast<std::size_t>(i)]; });
  makeradiilistfromxy();
  findabed();
}

// Like adjustshape, but each side has its own change, scaled by that side's distance from the
// origin. With nasal 2500 and nasaldiff 50, x = 2500 moves by 50 and x = 1000 by 20.
void tradiilist::adjustshapebyquadrant(int nasaldiff, int tempdiff, int upperdiff,
                                       int lowerdiff) {
  if (radiilist.Count() == 0) return;
  // Measured afresh each time, since the four side distances serve as divisors.
  findabed();
  ld fn = 1, ft = 1, fu = 1, fl = 1;
  if (a != 0) {
    fn = static_cast<ld>(nasaldiff) / nasal;
    ft = static_cast<ld>(tempdiff) / temporal;
  }
  if (b != 0) {
    fu = static_cast<ld>(upperdiff) / upper;
    fl = static_cast<ld>(lowerdiff) / lower;
  }
  const bool fixed = hasfixedarea();
  const int n = std::min({radiilist.Count(), xlist.Count(), ylist.Count()});
  std::vector<int> nx(static_cast<std::size_t>(n)), ny(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    int x = xlist.value(i);
    int y = ylist.value(i);
    // Points within a fixed area keep their place; the test uses their angle before the change.
    if (!(fixed && infixedarea(extractangleelement(i)))) {
      x += roundint(x * (x > 0 ? fn : ft));
      y += roundint(y * (y > 0 ? fu : fl));
    }
    nx[static_cast<std::size_t>(i)] = x;
    ny[static_cast<std::size_t>(i)] = y;
  }
  replacevalues(xlist, n, [&](int i) { return nx[static_cast<std::size_t>(i)]; });
  replacevalues(ylist, n, [&](int i) { return ny[static_cast<std::size_t>(i)]; });
  makeradiilistfromxy();
  findabed();
}

// Scales the shape until its calculated circumference has changed by xdiff, and returns the
// circumference reached. It takes up to four rounds and stops once within 4.
int tradiilist::adjustcirc(int xdiff) {
  if (radiilist.Count() == 0) return circ();
  const int o = omacirc;
  // While omacirc is set, circ() returns it and never measures the points, so it is cleared for
  // the search.
  omacirc = 0;
  const int cstart = circ();
  const int fstart = fcirc;
  const long long target = static_cast<long long>(cstart) + xdiff;
  long long g = xdiff;
  int e = cstart;
  for (int round = 0; round < 4; ++round) {
    // For a circle, the radius changes by the circumference change over 2 pi: 314 gives s = 50.
    // Other shapes miss by a little, and the next round works on the remainder.
    const int s = roundint(static_cast<ld>(g) / (2.0L * pi_ld));
    adjustshape(s, s);
    omacirc = 0;
    e = circ();
    g = target - e;
    if (std::llabs(g) <= 4) break;
  }
  // A stored circumference moves by the calculated change: 15800 with 15700 growing to 16014
  // becomes 16114.
  if (o != 0) omacirc = o + fcirc - fstart;
  return e;
}

// Brings the box to newa by newb. Values up to 100 are multiplied by 100 first, so 52 means 5200;
// a 0 for either leaves the shape alone.
void tradiilist::amendshape(int newa, int newb) {
  if (newa == 0 || newb == 0) return;
  if (newa <= 100) newa *= 100;
  if (newb <= 100) newb *= 100;
  findabed();
  for (int round = 0; round < 5; ++round) {
    const int da = newa - a;
    const int db = newb - b;
    // The differences are halved because adjustshape takes the change per side.
    if (std::abs(da) >= 10 || std::abs(db) >= 10) adjustshape(da / 2, db / 2);
    if (!(da >= 10 || db >= 10)) break;
  }
}

// Cuts a circle down to a box, which leaves straight sides joined by arcs. With halfa 2500, halfb
// 1750 and aed 2600, the point at 45 degrees goes from (1838, 1838) to (1838, 1750).
void tradiilist::makeabed(int halfa, int halfb, int aed, int /*adbl*/, int npoints) {
  if (npoints <= 0) return;
  const ld m = std::max(aed, halfa);
  xlist.Clear();
  ylist.Clear();
  for (int i = 0; i < npoints; ++i) {
    const ld t = degtorad(static_cast<ld>(i) * 360.0L / npoints);
    // The half sizes must not be negative, or the limits given to clamp would be reversed.
    addxlist(std::clamp(roundint(m * std::cos(t)), -halfa, halfa));
    addylist(std::clamp(roundint(m * std::sin(t)), -halfb, halfb));
  }
  makeradiilistfromxy();
  // Clipping has left the angles uneven; sampling at four times the count and then at npoints
  // spaces them evenly again.
  convertshape(4 * npoints);
  convertshape(npoints);
}

// Describes a round blank as seen from a point hfitt, vfitt off its centre. With diameter 65,
// allowance 100 and hfitt 200, the circle has radius 3150 and the radii run from 2950 at 0 degrees
// to 3350 at 180. Points are added to radiilist, which must be empty beforehand.
void tradiilist::calcuncutdiashape(int basedia, int safetyallowance, int hfitt, int vfitt) {
  if (basedia < 100) basedia *= 100;
  const ld r = basedia / 2 - safetyallowance;
  for (int i = 0; i < 128; ++i) {
    const ld t = degtorad(static_cast<ld>(i) * 360.0L / 128.0L);
    const int x = roundint(r * std::cos(t));
    const int y = roundint(r * std::sin(t));
    const ld dx = static_cast<ld>(x) - hfitt;
    const ld dy = static_cast<ld>(y) - vfitt;
    addradiilist(angleofxy(static_cast<int>(dx), static_cast<int>(dy)),
                 roundint(std::sqrt(dx * dx + dy * dy)));
  }
  convertshape(128);
}

// Here basedia, w and h are in whole units, and the factor 50 turns them into half sizes in
// hundredths.
void tradiilist::calcuncutdiashapev2(int basedia, int safetyallowance, int /*hfitt*/, int vfitt,
                                     int& pd, int& ht, int& htdir, int& adbl) {
  int w = basedia <= 60 ? 45 : basedia >= 70 ? 55 : 50;
  w = w - safetyallowance / 100 - 2;
  int h = 0, c = 0;
  // Widens w by 2 while c exceeds 500, for four rounds at most. With basedia 65 and allowance 100,
  // w starts at 47 and c at 900; the fourth round has c = 600 and leaves w at 55.
  for (int round = 1;; ++round) {
    h = roundint(0.7L * w);
    ht = vfitt > 0 ? h * 50 + vfitt : h * 50;
    c = (basedia - w) * 50;
    if (c > 500) w += 2;
    if (c < 500 || round >= 4 || w >= 58) break;
  }
  // Code 3 is the height direction that calcboxht uses without converting.
  htdir = 3;
  adbl = 15;
  pd = (adbl + w) * 50 - c + 250;
  makeabed(w * 50, h * 50, (w + 2) * 50, adbl * 50, 128);
}
