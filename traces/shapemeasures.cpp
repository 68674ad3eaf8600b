// Shape measures of a trace: box, effective diameter, circumference, characteristic points,
// box height, minimum uncut size.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/qzrconvert.h"
#include "traces/lensoptics.h"
#include "traces/radiilist.h"

using ld = long double;

// Rebuilds x and y from the radii and measures everything anew. The extremes start at 0, so the
// box includes the origin even if the outline does not surround it.
void tradiilist::findabed() {
  makexylists();
  mina = maxa = minb = maxb = maxradius = 0;
  maxradiusangle = 0;
  longestradius = longestradiusangle = 0;
  int edsum = 0, edang = 0;
  const int n = radiilist.Count();
  std::vector<int> radii(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) radii[static_cast<std::size_t>(i)] = radiilist.value(i);
  for (int i = 0; i < n; ++i) {
    const int x = xlist.value(i);
    const int y = ylist.value(i);
    // A point this far out in x counts towards none of the measures.
    if (x >= 5000) continue;
    const int r = radii[static_cast<std::size_t>(i)];
    const double ang = radiilist.angle(i);
    if (x > maxa) maxa = x;
    if (x < mina) mina = x;
    if (y > maxb) maxb = y;
    if (y < minb) minb = y;
    if (r > maxradius) {
      maxradius = r;
      // Held in hundredths of a degree, whereas longestradiusangle and edangle are in whole
      // degrees.
      maxradiusangle = roundint(static_cast<ld>(ang) * 100.0L);
    }
    // Point i is paired with the one half a list further on, so the first half covers each pair:
    // of 400 points, 10 goes with 210. They lie opposite each other only if the points are evenly
    // spaced. longestradius therefore looks at the first half alone, maxradius at all points.
    if (i < n / 2) {
      if (r > longestradius) {
        longestradius = r;
        longestradiusangle = roundint(ang);
      }
      const long long s = static_cast<long long>(r) + radii[static_cast<std::size_t>(i + n / 2)];
      if (s > edsum && s < 10000) {
        edsum = static_cast<int>(s);
        edang = roundint(ang);
      }
    }
  }
  a = maxa - mina;
  b = maxb - minb;
  ed = edsum;
  edangle = edang;
  upper = maxb;
  lower = std::abs(minb);
  nasal = maxa;
  temporal = -mina;
}

// Adds up the straight distances between neighbours, taking the points as evenly spaced and
// ignoring their stored angles. Four radii of 1000 give four sides of 1414.2 and a circumference
// of 5657.
void tradiilist::findcirc() {
  const int n = radiilist.Count();
  if (n == 0) return;
  try {
    const ld t = degtorad(360.0L / n);
    const ld c = std::cos(t), s = std::sin(t);
    std::vector<int> radii(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) radii[static_cast<std::size_t>(i)] = radiilist.value(i);
    ld sum = 0;
    for (int i = 0; i < n; ++i) {
      const ld r1 = radii[static_cast<std::size_t>(i)];
      // The remainder joins the last point to the first and closes the outline.
      const ld r2 = radii[static_cast<std::size_t>((i + 1) % n)];
      sum += std::sqrt((r2 * c - r1) * (r2 * c - r1) + (r2 * s) * (r2 * s));
    }
    fcirc = roundint(sum);
  } catch (const calcoverflow&) {
    fcirc = 0;
  }
}

// A stored omacirc takes precedence, and fcirc is then not refreshed; callers that need the
// calculated value set omacirc to 0 first.
int tradiilist::circ() {
  if (omacirc != 0) return omacirc;
  findcirc();
  return fcirc;
}

// Fills both lists with eight matching entries in turn: the first point, then the largest radius
// of a quadrant alternating with the point near the axis that ends it.
void tradiilist::find8pts(StringList& L8list, StringList& A8list) {
  makexylists();
  const int n = radiilist.Count();
  int r0 = 0;
  const double targets[3] = {90, 180, 270};
  // 999 lies far from every angle, so the first point always replaces it; it stays only in a trace
  // without points.
  double cand[3] = {999, 999, 999};
  int candr[3] = {0, 0, 0};
  double qang[4] = {0, 0, 0, 0};
  int qrad[4] = {0, 0, 0, 0};
  bool qset[4] = {false, false, false, false};
  for (int i = 0; i < n; ++i) {
    const double ang = radiilist.angle(i);
    const int r = radiilist.value(i);
    if (i == 0) r0 = r;
    for (int t = 0; t < 3; ++t) {
      // A point takes over when it lies closer to the target than to the present candidate. An
      // exact hit is thus always taken, and afterwards both distances are equal and nothing
      // replaces it.
      if (std::fabs(ang - cand[t]) > std::fabs(ang - targets[t])) {
        cand[t] = ang;
        candr[t] = r;
      }
    }
    for (int q = 0; q < 4; ++q) {
      // Both limits are included, so a point at exactly 90 degrees counts in two quadrants. qset
      // lets the first point in whatever its radius.
      if (ang >= 90.0 * q && ang <= 90.0 * (q + 1) && (!qset[q] || r > qrad[q])) {
        qset[q] = true;
        qrad[q] = r;
        qang[q] = ang;
      }
    }
  }
  L8list.Clear();
  A8list.Clear();
  auto add = [&](int r, const std::string& angtext) {
    L8list.Add(hundredthstotext(r));
    A8list.Add(angtext);
  };
  add(r0, "0");
  add(qrad[0], floattotext(qang[0]));
  add(candr[0], floattotext(cand[0]));
  add(qrad[1], floattotext(qang[1]));
  add(candr[1], floattotext(cand[1]));
  add(qrad[2], floattotext(qang[2]));
  add(candr[2], inttotext(roundint(cand[2])));
  add(qrad[3], inttotext(roundint(qang[3])));
}

// Gives the distance to the nearest stored point, not to the line between points; the angle plays
// no part. Without points the result is notgiven.
int tradiilist::findnearest(double /*angle*/, int x, int y) const {
  const int n = std::min(xlist.Count(), ylist.Count());
  if (n == 0) return notgiven;
  ld best = -1;
  for (int i = 0; i < n; ++i) {
    const ld dx = static_cast<ld>(x) - xlist.value(i);
    const ld dy = static_cast<ld>(y) - ylist.value(i);
    const ld d = std::sqrt(dx * dx + dy * dy);
    if (best < 0 || d < best) best = d;
  }
  return roundint(best);
}

// The position lies 150 inside the edge along the given angle: a radius of 2500 at 0 degrees gives
// (2350, 0).
void tradiilist::finddrillxy(int angle, int& x, int& y) const {
  const ld r = findradiusforangle(angle);
  const ld rad = degtorad(angle);
  x = roundint(std::cos(rad) * (r - 150));
  y = roundint((r - 150) * std::sin(rad));
}

// Corrects a height for the curve of the lower edge at the decentred position. Directions other
// than 3 and 4 return ht unchanged, as does a search that finds no position.
int tradiilist::calcboxht(int ht, int pd, int framepd, int htdircode) {
  if (radiilist.Count() == 0) return ht;
  int c = ht;
  int dir = htdircode;
  if (dir == 4) {
    if (b == 0) findabed();
    // Code 4 counts from the opposite side of the box, so the height is turned round and handled
    // as code 3.
    c = b - ht;
    dir = 3;
  }
  if (dir != 3) return ht;
  const int e = pdtodecentration(pd, framepd);
  int angle = 260;
  bool found = false;
  int f = 0;
  // Follows the lower edge from 260 degrees until x reaches e, in steps that shrink from 6 degrees
  // to 1 as the gap closes.
  while (angle < 330) {
    const ld r = findradiusforangle(angle);
    const ld rad = degtorad(angle);
    const int x = roundint(std::cos(rad) * r);
    if (x >= e) {
      f = 2 * -roundint(std::sin(rad) * r);
      found = true;
      break;
    }
    const int gap = e - x;
    angle += gap > 600 ? 6 : gap > 400 ? 4 : gap > 200 ? 2 : 1;
  }
  if (!found) return ht;
  boxhtang = angle;
  if (b == 0) findabed();
  // Half the difference between twice the depth found and the box height. Depth 1800 with b = 3800
  // gives s = -100, and the height rises by 100; the correction is made in steps of 50.
  const int s = roundint((static_cast<ld>(f) - b) * 0.5L);
  return c - roundint(s / 50.0L) * 50;
}

// Twice the largest distance from (hdec, vdec) to the outline enlarged by allow. A circle of
// radius 2500 with allow 100 and hdec 200 reaches 2800 on the far side and needs 5600.
int tradiilist::calcmsu(int allow, int hdec, int vdec) const {
  int best = 0;
  for (const tracepoint& p : radiilist.points()) {
    const ld rad = degtorad(p.readangle());
    const ld r = static_cast<ld>(p.value) + allow;
    const ld X = roundint(std::cos(rad) * r);
    const ld Y = roundint(r * std::sin(rad));
    const int d = roundint(std::sqrt((X - hdec) * (X - hdec) + (Y - vdec) * (Y - vdec)));
    if (2 * d > best) best = 2 * d;
  }
  return best;
}

bool tradiilist::centred() const {
  // mina is 0 until findabed() has found a point left of the origin, so an unmeasured shape does
  // not count as centred.
  if (mina == 0) return false;
  // The sums are twice the offset, so the middle may lie up to 9.5 from the origin on each axis.
  return std::abs(mina + maxa) <= 19 && std::abs(minb + maxb) <= 19;
}

// Looks for straight runs near 90, 180 and 270 degrees, where y, x and y in turn hardly change
// over five points. The points must be in angle order and evenly spaced.
bool tradiilist::abedshape() const {
  const int n = std::min(xlist.Count(), ylist.Count());
  const int q = (n - 1) / 4;
  // Keeps c - 2 and c + 2 inside the lists for all three places; 400 points give q = 99 and places
  // 99, 198 and 297.
  if (q < 2 || 3 * q + 2 >= n) return false;
  auto flat = [](const tracepointlist& list, int c) {
    const int v = list.value(c);
    auto diff = [&](int i) { return std::abs(v - list.value(i)); };
    return diff(c - 1) <= 1 && diff(c - 2) <= 2 && diff(c + 1) <= 1 && diff(c + 2) <= 2;
  };
  return flat(ylist, q) && flat(xlist, 2 * q) && flat(ylist, 3 * q);
}
