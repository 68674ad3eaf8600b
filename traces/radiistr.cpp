// Radii texts and re-sampling of a trace.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "platform/numparse.h"
#include "platform/textcodec.h"
#include "traces/lensoptics.h"
#include "traces/radiilist.h"
#include "traces/traceround.h"

using ld = long double;

namespace {

// The angle of the point (x, y) from the centre as far as its three-decimal text goes: one that
// reads back as angleofxyreal(x, y) does. The double precision arctangent is within 1e-12
// degrees of the long double one, so unless it lies within 1e-8 degrees of a half thousandth
// (where the two could read back differently) or of 0 and 360, it reads back the same; the
// long double arctangent, several times slower, is left for those.
double pointangle(double x, double y) {
  // Points on an axis, and the centre itself, go straight to angleofxyreal: the division needs an
  // x other than 0.
  if (x != 0 && y != 0) {
    // The quotient loses the separate signs, so g lies between -90 and 90 and the sign of y picks
    // the quadrant: (-1, 1) gives g = -45 and the angle 135, while (1, -1) gives the same g and
    // 315.
    const double g = std::atan(y / x) * (180.0 / std::numbers::pi);
    double angle;
    if (g >= 0)
      angle = y > 0 ? g : g + 180;
    else
      angle = y < 0 ? g + 360 : g + 180;
    const double thousandths = angle * 1000.0;
    // Counted in thousandths, so the limit of 1e-5 below is 1e-8 degrees. An angle of 45.0005
    // becomes 45000.5, lies on the half and is left to the slower function.
    const double fromhalf = std::fabs(std::fabs(thousandths - nearestwhole(thousandths)) - 0.5);
    if (angle > 1e-6 && angle < 360.0 - 1e-6 && fromhalf > 1e-5) return angle;
  }
  return angleofxyreal(x, y);
}

struct point {
  double angle;
  int radius;
};

// The points in text order, with the angles arithmetic reads.
std::vector<point> sortedpoints(const tracepointlist& list) {
  // Sorting a copy leaves the trace's own order untouched.
  tracepointlist copy = list;
  copy.sort();
  std::vector<point> pts;
  pts.reserve(static_cast<std::size_t>(copy.Count()));
  for (const tracepoint& p : copy.points()) pts.push_back({p.readangle(), p.value});
  return pts;
}

}  // namespace

// Radii 2500, 2510, 2505 become "2500;2510;2505", or "2500+10-5" in delta mode. A damaged trace
// and an empty one both give an empty text.
std::string tradiilist::makeradiistr(bool DeltaMode) const {
  if (damaged()) return std::string();
  if (unevenfmt()) {
    // The method is const, so a copy is made even and the trace keeps its own points. The
    // recursion ends only if unevenfmt() is false once converttoeven() has set the spacing to 'E'.
    tradiilist even(*this);
    even.converttoeven();
    return even.makeradiistr(DeltaMode);
  }
  const int n = radiilist.Count();
  const std::string first = n > 0 ? std::to_string(radiilist.value(0)) : std::string();
  std::string s = first;
  if (!DeltaMode) {
    for (int i = 1; i < n; ++i) {
      s += ';';
      s += std::to_string(radiilist.value(i));
    }
    return s;
  }
  // In delta mode a first radius of 500 or less ends the text after that one number.
  if (n == 0 || radiilist.value(0) <= 500) return s;
  int previous = extractradiuselement(0);
  for (int i = 1; i < n; ++i) {
    const int r = extractradiuselement(i);
    // The sign is written apart from the size of the step, and an unchanged radius gives "+0",
    // because loadfromradiistr needs a sign to find where each item starts. The subtraction is
    // done in long long so that it cannot overflow.
    if (r < previous)
      s += "-" + std::to_string(static_cast<long long>(previous) - r);
    else
      s += "+" + std::to_string(static_cast<long long>(r) - previous);
    previous = r;
  }
  return s;
}

// Reads three forms: radii split by semicolons, points split by semicolons, and a first radius
// followed by signed differences. A false result means the text was refused, yet the points read
// from it are still stored. Blank text leaves the trace empty.
bool tradiilist::loadfromradiistr(const std::string& s) {
  // The points are replaced, and with them what was known of their damage.
  errors.invalidanglesfound = errors.invalidvaluesfound = false;
  radiilist.Clear();
  xlist.Clear();
  ylist.Clear();
  StringList items;
  bool unreadable = false;
  // One semicolon anywhere rules out the difference form; a single number without one is read as a
  // difference text of one item.
  if (s.find(';') != std::string::npos) {
    splitline(s, items, ';');
  } else if (!platform::trimmed(s).empty()) {
    // Difference form: a new item starts at every sign; each item adds to a running total.
    long long total = 0;
    std::size_t start = 0;
    // The loop runs one step past the end so that the last item is added too. With "2500+10-5" it
    // adds 2500 at the plus, 2510 at the minus and 2505 at the end.
    for (std::size_t i = 0; i <= s.size(); ++i) {
      if (i == s.size() || s[i] == '+' || s[i] == '-') {
        if (i == 0 && i < s.size()) {
          items.Add("0");  // a leading sign: the empty first item counts 0
          continue;
        }
        std::int32_t step = 0;
        if (!platform::tryparseint32(platform::trimmed(s.substr(start, i - start)), step))
          unreadable = true;  // held as 0, and the trace is refused
        total += step;
        // Keeps each total within 32 bits, so that the text made from it can be parsed again as a
        // radius below.
        total = std::clamp<long long>(total, -2147483647LL, 2147483647LL);
        items.Add(std::to_string(total));
        // The next item starts at the sign itself, so the sign is parsed along with its number.
        start = i;
      }
    }
  }
  const int n = items.Count();
  // The first two items decide for the whole list: both must be longer than 9 characters, which a
  // plain radius such as 2500 is not.
  const bool pointform = n > 2 && platform::trimmed(items[0]).size() > 9 &&
                         platform::trimmed(items[1]).size() > 9;
  if (unreadable) errors.invalidvaluesfound = true;
  bool sound = !unreadable;
  if (pointform) {
    bool anglesread = true, valuesread = true;
    std::vector<tracepoint> points;
    points.reserve(static_cast<std::size_t>(n));
    // Shorter items are padded on the left, so readpoint gets at least 12 characters and the right
    // end of the item keeps its place.
    for (const std::string& item : items)
      points.push_back(tracepointlist::readpoint(item.size() < 12 ? padleftwith(item, 12, ' ') : item,
                                                 &anglesread, &valuesread));
    radiilist.assign(std::move(points));
    if (!anglesread) errors.invalidanglesfound = true;
    if (!valuesread) errors.invalidvaluesfound = true;
    // checkpoints() stands first in the chain so that it runs even when an angle or value could
    // not be read.
    sound = checkpoints() && anglesread && valuesread && sound;
  } else {
    for (int i = 0; i < n; ++i) {
      std::int32_t radius = 0;
      if (!platform::tryparseint32(platform::trimmed(items[i]), radius)) {
        // Not a number: held as 0, and the trace is refused.
        errors.invalidvaluesfound = true;
        sound = false;
      }
      // Plain radii carry no angle and are spread evenly over the circle: of 400 items, item 1
      // gets 0.9 degrees and item 100 gets 90.
      addradiilist(static_cast<double>(static_cast<ld>(i) * 360.0L / n), radius);
    }
    if (damaged()) sound = false;
  }
  makexylists();
  findabed();
  return sound;
}

// Replaces the points by pointsintarget evenly spaced ones, each interpolated linearly between its
// two neighbours by angle. An empty trace is left alone; a target of 0 or less empties the list.
void tradiilist::convertshape(int pointsintarget) {
  if (radiilist.Count() == 0) return;
  const std::vector<point> src = sortedpoints(radiilist);
  const int m = static_cast<int>(src.size());
  const int n = pointsintarget;
  std::vector<tracepoint> made;
  made.reserve(static_cast<std::size_t>(std::max(n, 0)));
  try {
    // pos is the first source point at or after w. Both the sorted source and w only rise, so it
    // never has to go back.
    int pos = 0;
    for (int i = 0; i < n; ++i) {
      const ld w = static_cast<ld>(i) * 360.0L / n;
      while (pos < m && src[static_cast<std::size_t>(pos)].angle < w) ++pos;
      int radius;
      const point* lowerpt;
      const point* upperpt;
      // Before the first point and after the last one, the neighbours are the last and the first
      // point, across 0 degrees.
      if (pos >= m) {
        lowerpt = &src.back();
        upperpt = &src.front();
      } else if (pos == 0) {
        lowerpt = &src.back();
        upperpt = &src.front();
      } else {
        lowerpt = &src[static_cast<std::size_t>(pos - 1)];
        upperpt = &src[static_cast<std::size_t>(pos)];
      }
      if (pos == 0 && src.front().angle == w) {
        radius = src.front().radius;
      } else if (upperpt->angle == lowerpt->angle) {
        radius = lowerpt->radius;
      } else {
        // Across 0 degrees both differences come out negative and are lifted by 360. With 2000 at
        // 350 degrees and 2100 at 10, w = 0 gives span 20, offset 10 and radius 2050.
        ld span = static_cast<ld>(upperpt->angle) - lowerpt->angle;
        ld offset = w - lowerpt->angle;
        while (span < 0) span += 360.0L;
        while (offset < 0) offset += 360.0L;
        radius = lowerpt->radius +
                 roundint((static_cast<ld>(upperpt->radius) - lowerpt->radius) * offset / span);
      }
      made.push_back({tracepointlist::readbackangle(static_cast<double>(w)), radius});
    }
  } catch (const calcoverflow&) {
    // The points made before the failure remain.
  }
  radiilist.assign(std::move(made));
  findabed();
  // A stored circumference no longer fits the new points; 0 makes circ() work it out from them.
  omacirc = 0;
}

// Cuts the circle into pointsintarget slots and keeps the point with the largest radius in each,
// the earlier one on a tie. Kept points retain their own angles, so the result is not evenly
// spaced.
void tradiilist::reduceshape(int pointsintarget) {
  if (radiilist.Count() == 0) return;
  const std::vector<point> src = sortedpoints(radiilist);
  const int n = pointsintarget;
  std::vector<point> slots;
  for (const point& p : src) {
    // The 0.001 makes up for angles cut to three decimals. With 128 slots, the second starts at
    // 2.8125 degrees; a point held as 2.812 would fall into slot 0 without it, and lands in slot 1
    // with it.
    long long slot = static_cast<long long>(std::trunc(static_cast<ld>(n) / 360.0L * (p.angle + 0.001L)));
    slot = std::clamp<long long>(slot, 0, std::max(n - 1, 0));
    // An index equals its slot number only while no slot is skipped, so the source needs a point
    // in every slot. converttoeven() sees to that by sampling four points per slot first.
    if (slot < static_cast<long long>(slots.size())) {
      if (p.radius > slots[static_cast<std::size_t>(slot)].radius) slots[static_cast<std::size_t>(slot)] = p;
    } else {
      slots.push_back(p);
    }
  }
  std::vector<tracepoint> made;
  made.reserve(slots.size());
  for (const point& p : slots) made.push_back({tracepointlist::readbackangle(p.angle), p.radius});
  radiilist.assign(std::move(made));
  findabed();
  omacirc = 0;
}

// Each even radius is the largest of four samples in its slot, not the value interpolated at its
// angle. The format text is rewritten even for a trace without points.
bool tradiilist::converttoeven() {
  const int n = radiilist.Count();
  if (n > 0) {
    convertshape(4 * n);
    reduceshape(n);
    sortpoints();
    // Moves each kept point to the start of its slot: with 400 points, one found at 0.675 degrees
    // goes to 0.
    for (int i = 0; i < radiilist.Count(); ++i)
      radiilist.setangle(i, tracepointlist::readbackangle(static_cast<double>(static_cast<ld>(i) * 360.0L / n)));
    findabed();
  }
  ttrcfmtsetting f;
  if (!trcfmtstr.empty()) {
    f.decodetrcfmtstr(trcfmtstr);
    f.spacing = 'E';
  } else {
    f.trcfmtmode = '1';
    f.points = n;
    f.spacing = 'E';
    f.eye = 'R';
  }
  f.encodetrcfmtstr(trcfmtstr);
  return true;
}

// Unlike makeradiistr, this changes the trace itself for good.
bool tradiilist::makeevenradiilist(StringList& datalist, bool trcfmt) {
  converttoeven();
  return makeasciiradiilist(datalist, trcfmt);
}

// Rewrites the format text only; the points stay as they are, and a trace without such a text is
// not given one.
void tradiilist::changetrcfmt(int npoints, bool binary) {
  if (trcfmtstr.empty()) return;
  ttrcfmtsetting f;
  f.decodetrcfmtstr(trcfmtstr);
  f.points = npoints;
  f.trcfmtmode = binary ? '3' : '1';
  f.encodetrcfmtstr(trcfmtstr);
}

// Callers that edit x and y must run this before findabed(), which starts with makexylists() and
// would discard their edits. If the lists differ in length, the surplus entries are dropped.
void tradiilist::makeradiilistfromxy() {
  radiilist.Clear();
  const int n = std::min(xlist.Count(), ylist.Count());
  radiilist.reserve(n);
  for (int i = 0; i < n; ++i) {
    const ld x = xlist.value(i);
    const ld y = ylist.value(i);
    addradiilist(pointangle(static_cast<double>(x), static_cast<double>(y)),
                 roundint(std::sqrt(x * x + y * y)));
  }
}

// Walks round the outline with three neighbouring points and deletes those where the outline turns
// back or leaves its expected direction. Point 0 is judged last, against the two points at the
// end.
void tradiilist::smoothout() {
  auto xat = [this](int i) { return xlist.value(i); };
  auto yat = [this](int i) { return ylist.value(i); };
  auto dir = [&](int p, int q) { return angleofxy(xat(q) - xat(p), yat(q) - yat(p)); };
  // The outline runs with rising angle, so its direction at a point should be near that point's
  // angle plus 90; up to 60 degrees off is allowed. For a point at 350 and direction 85, the raw
  // difference of 355 folds to 5.
  auto tangent = [&](int k, double d) {
    const double t = extractangleelement(k) + 90.0;
    double diff = std::fmod(std::fabs(d - t), 360.0);
    if (diff > 180.0) diff = 360.0 - diff;
    return diff <= 60.0;
  };
  auto count = [this] { return std::min({radiilist.Count(), xlist.Count(), ylist.Count()}); };
  // All three lists lose the same entry, so that one index keeps meaning one point.
  auto removepoint = [this](int k) {
    radiilist.Delete(k);
    xlist.Delete(k);
    ylist.Delete(k);
  };
  auto fails = [&](int p, int q, int k, double tolerance) {
    double da = dir(p, q);
    double db = dir(q, k);
    // Lifts the smaller direction by 360 when the two lie on either side of 0: 350 followed by 10
    // is compared as 350 and 370, a turn of 20.
    if (db > 270 && da < 90)
      da += 360;
    else if (da > 270 && db < 90)
      db += 360;
    return da > db + tolerance || db - da > 180 || !tangent(k, db);
  };
  int p = 1, q = 2, k = 3;
  while (k < count()) {
    // Between points this close, whole-number coordinates give only coarse directions: a step of
    // (1, 0) and one of (1, 1) differ by 45 degrees. Such points are not judged.
    const bool close = std::abs(xat(p) - xat(q)) <= 11 && std::abs(xat(q) - xat(k)) <= 11 &&
                       std::abs(yat(p) - yat(q)) <= 11 && std::abs(yat(q) - yat(k)) <= 11;
    if (!close && fails(p, q, k, 2.0)) {
      // The indexes stay put, as the next point has moved to k and is measured against the same p
      // and q.
      removepoint(k);
      continue;
    }
    ++p;
    ++q;
    ++k;
  }
  // p and q now stand on the last two points, so this checks where the outline closes, with no
  // tolerance for turning back.
  if (count() >= 3 && q < count() && fails(p, q, 0, 0.0)) removepoint(0);
}
