/*
 * Keeps a shape as radii at angles and turns the points into fixed-width text, whole x and y, a
 * mirror image, or the radius at an angle asked for. Angles are stored as their three-decimal text
 * would read back, so sorting can compare numbers in place of texts. Points arrive through load,
 * which mends and sorts them and makes x and y, or singly through addradiilist, which does not
 * sort. Stamps, dropped when points are added, set or removed, tell whether xlist and ylist still
 * belong to radiilist. Error flags outlive a reload, and goodtrace words them.
 */
#include "traces/radiilist.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "platform/numparse.h"
#include "platform/textcodec.h"
#include "traces/traceround.h"

namespace {

// Writes the digits of v (v >= 0) backwards ending at end; returns the first character.
char* writedigits(char* end, unsigned long long v) {
  // The test comes after the first digit, so 0 still gives one character, "0".
  do {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return end;
}

// The three-decimal angle as a whole number of thousandths when the angle is one exactly
// (what its text reads back as); false otherwise.
bool wholethousandths(double angle, long long& milli) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused too; the
  // limit keeps the product by 1000 well inside a long long.
  if (!(angle > -1e12 && angle < 1e12)) return false;
  const double m = static_cast<double>(rintll(angle * 1000.0));
  // Dividing back proves that no digits are lost: 12.345 gives 12345 and returns to the same
  // double, while 12.3456 gives 12346, which comes back as 12.346 and is refused.
  if (m / 1000.0 != angle) return false;
  milli = static_cast<long long>(m);
  return true;
}

// Angle with three decimals and ".", right-aligned in 7 characters.
void appendangletext(std::string& out, double angle) {
  long long milli;
  if (wholethousandths(angle, milli)) {
    char buf[32];
    char* end = buf + sizeof buf;
    // The sign is taken off first so that the division and remainder below work on the magnitude:
    // -0.5 is -500 thousandths, giving the digits "0" and "500", and the "-" is put in front
    // afterwards.
    const unsigned long long u = static_cast<unsigned long long>(milli < 0 ? -milli : milli);
    char* p = writedigits(end, u / 1000);
    const unsigned long long frac = u % 1000;
    char f[4] = {'.', static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                 static_cast<char>('0' + frac % 10)};
    if (milli < 0) *--p = '-';
    // The 4 counts the point and three decimals, which are kept in f apart from the whole part in
    // buf.
    const std::size_t len = static_cast<std::size_t>(end - p) + 4;
    if (len < 7) out.append(7 - len, ' ');
    out.append(p, end);
    out.append(f, 4);
    return;
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, angle, std::chars_format::fixed, 3);
  // A number too long for the buffer makes to_chars fail, and the text then becomes 0.000.
  std::string_view s = ec == std::errc() ? std::string_view(buf, static_cast<std::size_t>(end - buf))
                                         : std::string_view("0.000");
  // A small negative angle such as -0.0001 rounds to "-0.000"; dropping the sign gives zero a
  // single text, which the order of the texts relies on.
  if (s == "-0.000") s = "0.000";
  if (s.size() < 7) out.append(7 - s.size(), ' ');
  out.append(s);
}

std::string angletext(double angle) {
  std::string s;
  appendangletext(s, angle);
  return s;
}

// A whole number right-aligned in 5 characters; a longer one is written whole.
void appendvaluetext(std::string& out, int value) {
  char buf[16];
  char* end = buf + sizeof buf;
  // Widened before the sign is changed, since the smallest int has no positive counterpart in 32
  // bits.
  const long long v = value;
  char* p = writedigits(end, static_cast<unsigned long long>(v < 0 ? -v : v));
  if (v < 0) *--p = '-';
  const std::size_t len = static_cast<std::size_t>(end - p);
  if (len < 5) out.append(5 - len, ' ');
  out.append(p, end);
}

std::string valuetext(int value) {
  std::string s;
  appendvaluetext(s, value);
  return s;
}

// A point is "plain" when its text has the angle in exactly seven characters without a sign
// and the value in five: for such points the order of the texts is the order of the numbers.
bool plainpoint(const tracepoint& p) {
  long long milli;
  // Below 1000 the angle needs at most three digits before the point, and a value up to 99999 at
  // most five, so both fields keep their width. Padding blanks sort before digits, which makes
  // text order and number order agree. A point without an angle fails p.angle >= 0.
  return p.value >= 0 && p.value <= 99999 && p.angle >= 0 && p.angle < 1000 &&
         wholethousandths(p.angle, milli);
}

// Text order of two points ("is l before r").
bool textbefore(const tracepoint& l, const tracepoint& r) {
  if (plainpoint(l) && plainpoint(r)) {
    if (l.angle != r.angle) return l.angle < r.angle;
    return l.value < r.value;
  }
  // Other points need the real texts, as number order can differ: at the same angle "  500" comes
  // before " -100", because a blank sorts before "-". Mixing the two rules for such points would
  // break the consistent order that sorting needs.
  return tracepointlist::pointtext(l) < tracepointlist::pointtext(r);
}

// Whole x and y of a point, exactly as roundint(r * std::cos(degtorad(angle))) and
// roundint(r * std::sin(degtorad(angle))) give them. The long double sine and cosine cost more
// than everything else of a point (their argument reduction is the library's slow general
// one), so the double precision ones decide first: for a radius up to 2^20 and an angle a
// point text can hold they are within 1e-8 of the long double products, and a product further
// than 1e-6 from a half rounds to the same whole number either way. Only the rare products
// near a half, and larger radii or angles, take the long double functions.
void pointxy(double angle, int radius, int& x, int& y) {
  if (radius >= -(1 << 20) && radius <= (1 << 20) && angle > -1000 && angle < 1000) {
    double s, c;
    sincos(angle * (std::numbers::pi / 180.0), &s, &c);
    const double xd = radius * c;
    const double yd = radius * s;
    const double xr = nearestwhole(xd);
    const double yr = nearestwhole(yd);
    // The inner difference is the distance to the nearest whole number, so 0.5 means exactly on a
    // half. With xd at 1250.4999995 the distance is 0.4999995, within the margin, and both
    // coordinates are then worked out again in long double, even if only one was close.
    if (std::fabs(std::fabs(xd - xr) - 0.5) > 1e-6 && std::fabs(std::fabs(yd - yr) - 0.5) > 1e-6) {
      x = static_cast<int>(xr);
      y = static_cast<int>(yr);
      return;
    }
  }
  long double s, c;
  sincosl(degtorad(angle), &s, &c);  // one argument reduction; the same bits as cosl and sinl
  const long double r = radius;
  x = roundint(r * c);
  y = roundint(r * s);
}

// Strips blanks and control characters from both ends without copying, so the result is valid only
// as long as the text behind s. The unsigned cast keeps bytes above 127 from counting as negative
// and being stripped.
std::string_view trimview(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

// ---- tracepointlist -------------------------------------------------------------------------

double tracepointlist::readbackangle(double angle) {
  // An angle whose text fills the seven characters (-99.999 to 999.999) and lies far from a
  // half thousandth reads back as its nearest thousandth; the rest go through the text.
  if (!(angle > -1e6 && angle < 1e6)) return tradiilist::extractangle(angletext(angle));
  const double m = static_cast<double>(rintll(angle * 1000.0));
  // The 0.49 leaves out angles so near a half thousandth that this rounding and that of the text
  // might differ. 12.3456 is 12345.6 thousandths, 0.4 from 12346, and gives 12.346 here; 0.0005
  // lies on a half and goes through the text.
  if (m > -100000.0 && m < 1000000.0 && std::fabs(angle * 1000.0 - m) < 0.49)
    return m == 0 ? 0.0 : m / 1000.0;
  return tradiilist::extractangle(angletext(angle));
}

// Each field is tried with from_chars first and must be used up to its last character; only when
// that fails do the more lenient readers get a turn. The flags are only ever turned to false, so a
// caller can pass the same two for a whole list, as load does.
tracepoint tracepointlist::readpoint(std::string_view pointtext, bool* angleread, bool* valueread) {
  tracepoint p;
  const std::string_view anglefield = trimview(pointtext.substr(0, std::min<std::size_t>(7, pointtext.size())));
  if (anglefield.empty()) {
    p.angle = noangle;
  } else {
    auto [ptr, ec] = std::from_chars(anglefield.data(), anglefield.data() + anglefield.size(), p.angle);
    if (ec != std::errc() || ptr != anglefield.data() + anglefield.size()) {
      const std::string t(anglefield);
      p.angle = texttofloat(t);
      // A zero from texttofloat is ambiguous, so isnumeric decides whether the field really said
      // zero or could not be read.
      if (angleread && p.angle == 0 && !isnumeric(t)) *angleread = false;
    }
  }
  // Takes everything after the seventh character, not just five, so that a value pointtext wrote
  // longer than its field comes back whole.
  const std::string_view t = pointtext.size() > 7 ? trimview(pointtext.substr(7)) : std::string_view();
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), p.value);
  if (ec != std::errc() || ptr != t.data() + t.size()) {
    p.value = 0;
    if (pointtext.size() > 7) {
      // Only the five characters of the value field are read then.
      std::int32_t v = 0;
      // Lets a value with something after it still be read: in "  0.000 2500 x" the rest "2500 x"
      // is no number as a whole, but characters 8 to 12 give 2500.
      if (platform::tryparseint32(trimview(pointtext.substr(7, 5)), v))
        p.value = v;
      else if (valueread)
        *valueread = false;
    } else if (valueread) {
      *valueread = false;  // no value field
    }
  }
  return p;
}

std::string tracepointlist::pointtext(const tracepoint& p) {
  std::string s;
  s.reserve(12);
  if (p.hasangle())
    appendangletext(s, p.angle);
  else
    s.append(7, ' ');
  appendvaluetext(s, p.value);
  return s;
}

std::uint64_t tracepointlist::freshstamp() {
  // Starts at 1 because a stamp of 0 means none has been given. The counter is shared by all
  // lists, so two lists have equal stamps only through copying; relaxed order is enough, since
  // only distinct numbers matter.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void tracepointlist::outofrange(int i) {
  throw std::out_of_range("Trace point index out of bounds (" + std::to_string(i) + ")");
}

std::string tracepointlist::text(int i) const { return pointtext(points_[checked(i)]); }

std::vector<std::string> tracepointlist::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(points_.size());
  for (const tracepoint& p : points_) lines.push_back(pointtext(p));
  return lines;
}

// A field that is not a number is stored as 0 without any report, as no flags are passed to
// readpoint; load is the way in that reports it.
void tracepointlist::Add(std::string_view pointtext) {
  points_.push_back(readpoint(pointtext));
  changed();
}

void tracepointlist::Put(int i, std::string_view pointtext) {
  points_[checked(i)] = readpoint(pointtext);
  changed();
}

void tracepointlist::Delete(int i) {
  points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(checked(i)));
  changed();
}

void tracepointlist::sort() {
  // The answer is remembered, so repeated calls on an unchanged list cost nothing, and a list
  // already in order is only scanned once.
  if (textsorted_ < 0) textsorted_ = std::is_sorted(points_.begin(), points_.end(), textbefore) ? 1 : 0;
  if (textsorted_ == 1) return;
  std::stable_sort(points_.begin(), points_.end(), textbefore);
  textsorted_ = 1;
  // The points have moved, so what was known about their angle order no longer holds and is worked
  // out again when asked for.
  anglesorted_ = -1;
}

bool tracepointlist::anglesorted() const {
  if (anglesorted_ < 0)
    anglesorted_ = std::is_sorted(points_.begin(), points_.end(),
                                  [](const tracepoint& l, const tracepoint& r) {
                                    // Points without an angle count as 0 here, and equal angles
                                    // count as in order.
                                    return l.readangle() < r.readangle();
                                  })
                       ? 1
                       : 0;
  return anglesorted_ == 1;
}

bool tracepointlist::operator==(const tracepointlist& other) const {
  if (points_.size() != other.points_.size()) return false;
  for (std::size_t i = 0; i < points_.size(); ++i) {
    const tracepoint& l = points_[i];
    const tracepoint& r = other.points_[i];
    // Two points without an angle are equal here; comparing the angles directly would make them
    // differ, as NaN never equals itself.
    if (l.value != r.value || l.hasangle() != r.hasangle() || (l.hasangle() && l.angle != r.angle))
      return false;
  }
  return true;
}

// ---- tradiilist ------------------------------------------------------------------------------

tradiilist::tradiilist() { init(); }

void tradiilist::init() {
  // Every call starts from an empty trace; everything else is set up on the first call only.
  radiilist.Clear();
  xlist.Clear();
  ylist.Clear();
  lastradiusadded = -1;
  // From the second call on, error flags, box measures, format text and drawing options stay as
  // they were. load(const StringList&) depends on this, because it raises its flags before the
  // points are loaded.
  if (initrun) return;
  initrun = true;
  clear();
  draw.polygondraw = draw.borderdraw = true;
  checkinggoodtrace = draw.drawcross = smoothingout = false;
  frame.framename.clear();
  frame.framebridge = frame.frameeye = frame.frameqzrtype = frame.frameftyp = frame.frameetyp = 0;
  errors.multipletrcfmt = errors.multiplezfmt = errors.invalidtrcfrmt = errors.invalidzfrmt = false;
  errors.invalidnumberofpoints = errors.invalidradiifound = errors.invalidzfound = false;
  errors.invalidanglesfound = errors.invalidvaluesfound = false;
  errors.errordetail.clear();
  errors.traceerrormessage.clear();
  draw.drillcolor = 0;
  draw.fixedcolor = 65280;
  draw.shapecolor = 14799057;
  draw.OutlineColor = 0;
  draw.OutlineWidth = 1;
  draw.GridX = draw.GridY = 8000;
  draw.drilleye = u'R';
  Zdata = false;
  draw.drawinfo.hasdata = false;
  fcrv = notgiven;
  ztilt = notgiven;
}

// Empties the points, measures and drawing lists, but leaves the error flags, the format text and
// the frame data alone.
void tradiilist::clear() {
  radiilist.Clear();
  xlist.Clear();
  ylist.Clear();
  draw.drawdrilllist.Clear();
  draw.drawedgeslist.Clear();
  a = b = mina = maxa = minb = maxb = dbl = ed = fcirc = omacirc = 0;
  longestradius = longestradiusangle = 0;
  lastradiusadded = -1;
  draw.lastjpegname.clear();
  draw.lastjpegcirc = 0;
}

// Leaves traceerrormessage as it was; goodtrace makes that afresh on each call.
void tradiilist::clearerrors() {
  errors.multipletrcfmt = errors.multiplezfmt = errors.invalidnumberofpoints = errors.invalidradiifound = false;
  errors.invalidzfound = errors.invalidtrcfrmt = errors.invalidzfrmt = false;
  errors.invalidanglesfound = errors.invalidvaluesfound = false;
  errors.errordetail.clear();
  errors.maxradiusdiff = 0;
}

void tradiilist::addradiilist(double angle, int radius) {
  if (std::isfinite(angle)) {
    // fmod keeps the sign of the angle, so -30 stays -30 and becomes 330 in the next step, while
    // 750 becomes 30.
    angle = std::fmod(angle, 360.0);
    if (angle < 0) angle += 360.0;
    // Adding 360 to a tiny negative angle such as -1e-20 rounds to exactly 360, which is brought
    // back to 0 here.
    if (angle >= 360.0) angle -= 360.0;
  } else {
    angle = 0;
    errors.invalidanglesfound = true;
  }
  if (radius < -maxtracevalue || radius > maxtracevalue) {
    errors.invalidvaluesfound = true;
    radius = radius < 0 ? -maxtracevalue : maxtracevalue;
  }
  // With 0 as the previous radius the jump test below is skipped, so the first point is not
  // compared with one left from an earlier trace.
  if (radiilist.Count() == 0) lastradiusadded = 0;
  // The range is 5.00 to 45.00 mm. The point is still stored, as this only marks the trace as
  // suspect; Z data has no such range test.
  if (!Zdata && (radius < 500 || radius > 4500)) errors.invalidradiifound = true;
  if (lastradiusadded > 0) {
    // The jump from the previous point: 2500 followed by 2750 gives 250, over the 200 allowed for
    // radii, whereas Z data allows 50. It is measured in the order of adding and only when the
    // previous value was above 0.
    const long long d = std::llabs(static_cast<long long>(radius) - lastradiusadded);
    if (Zdata) {
      if (d > 50) errors.invalidzfound = true;
    } else if (d > 200) {
      errors.invalidradiifound = true;
    }
    errors.maxradiusdiff = static_cast<int>(std::max<long long>(errors.maxradiusdiff, std::min<long long>(d, 2147483647)));
  }
  lastradiusadded = radius;
  // Stored as its text would read back, so 359.9996 is held as 360. The list is not sorted here,
  // and xlist and ylist stay as they are until makexylists runs.
  radiilist.add(tracepointlist::readbackangle(angle), radius);
}

std::string tradiilist::combineangleradius(int radius, double angle) {
  std::string s;
  s.reserve(12);
  appendangletext(s, angle);
  appendvaluetext(s, radius);
  return s;
}

double tradiilist::extractangle(std::string_view s) {
  const std::string_view t = trimview(s.substr(0, std::min<std::size_t>(7, s.size())));
  double v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || ptr != t.data() + t.size()) return texttofloat(std::string(t));
  return v;
}

// Reads characters 8 to 12 only, where readpoint takes all that follows the angle; a text with no
// value field gives 0.
int tradiilist::extractradius(std::string_view s) {
  if (s.size() <= 7) return 0;
  const std::string_view t = trimview(s.substr(7, 5));
  int v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || ptr != t.data() + t.size()) return texttoint(std::string(t));
  return v;
}

// An index outside the list gives an empty text here, as in angleelement, and 0 in the two extract
// functions after it, where the list's own access functions would throw.
std::string tradiilist::radiuselement(int x) const {
  if (x < 0 || x >= radiilist.Count()) return std::string();
  return valuetext(radiilist.value(x));
}

std::string tradiilist::angleelement(int x) const {
  if (x < 0 || x >= radiilist.Count()) return std::string();
  const tracepoint& p = radiilist.point(x);
  return p.hasangle() ? std::string(trimview(angletext(p.angle))) : std::string();
}

int tradiilist::extractradiuselement(int x) const {
  if (x < 0 || x >= radiilist.Count()) return 0;
  return radiilist.value(x);
}

double tradiilist::extractangleelement(int x) const {
  if (x < 0 || x >= radiilist.Count()) return 0;
  return radiilist.angle(x);
}

void tradiilist::addxlist(int xval) { xlist.addvalue(xval); }

void tradiilist::addylist(int yval) { ylist.addvalue(yval); }

void tradiilist::sortpoints() { radiilist.sort(); }

void tradiilist::makexylists() {
  // Must come first: x and y are made in the order of radiilist, so that one index means the same
  // point in all three lists.
  sortpoints();
  // x and y depend on the points alone: lists made from these points and not changed since
  // are what this would make again.
  if (xycurrent()) return;
  xlist.Clear();
  ylist.Clear();
  const int n = radiilist.Count();
  xlist.reserve(n);
  ylist.reserve(n);
  for (const tracepoint& p : radiilist.points()) {
    int x, y;
    pointxy(p.readangle(), p.value, x, y);
    xlist.add(p.angle, x);
    ylist.add(p.angle, y);
  }
  // The stamps are taken after sorting and filling, since each add drops the stamp of its list. A
  // later change to any of the three lists gives it a new stamp, and xycurrent then fails.
  xyfrom_[0] = radiilist.stamp();
  xyfrom_[1] = xlist.stamp();
  xyfrom_[2] = ylist.stamp();
}

bool tradiilist::load(const StringList& t) {
  std::vector<tracepoint> points;
  points.reserve(static_cast<std::size_t>(t.Count()));
  bool anglesread = true, valuesread = true;
  for (const std::string& p : t) points.push_back(tracepointlist::readpoint(p, &anglesread, &valuesread));
  tracepointlist list;
  list.assign(std::move(points));
  // A field that is not a number reads as 0, and the trace is refused.
  if (!anglesread) errors.invalidanglesfound = true;
  if (!valuesread) errors.invalidvaluesfound = true;
  // load(list) stands first so that it runs even when a field was unreadable; with the flags in
  // front, && would skip it and the old points would stay.
  return load(list) && anglesread && valuesread;
}

bool tradiilist::load(const tracepointlist& t) {
  if (&t == &radiilist || &t == &xlist || &t == &ylist) {
    const tracepointlist copy = t;  // init empties the lists
    return load(copy);
  }
  init();
  radiilist = t;
  // Runs before the sort because mending can change a point's place: an angle of 400 becomes no
  // angle, whose blank text sorts to the front.
  const bool sound = checkpoints();
  sortpoints();
  makexylists();
  return sound;
}

bool tradiilist::checkpoints() {
  bool sound = true;
  // The reference stays valid while points are mended, as setangle and setvalue write in place and
  // never resize the list.
  const std::vector<tracepoint>& pts = radiilist.points();
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const tracepoint& p = pts[i];
    // The negated form also catches NaN, which fails both comparisons. 360 itself is accepted,
    // since rounding in addradiilist can produce it.
    if (!(p.angle >= 0.0 && p.angle <= 360.0)) {  // no angle, infinite or out of range
      // Held as no angle, which arithmetic reads as 0.
      errors.invalidanglesfound = true;
      if (p.hasangle()) radiilist.setangle(static_cast<int>(i), tracepointlist::noangle);
      sound = false;
    }
    if (p.value < -maxtracevalue || p.value > maxtracevalue) {
      errors.invalidvaluesfound = true;
      radiilist.setvalue(static_cast<int>(i), p.value < 0 ? -maxtracevalue : maxtracevalue);
      sound = false;
    }
  }
  return sound;
}

void tradiilist::copyradii(const tradiilist& t) {
  // Without this test init would empty the very points about to be copied.
  if (&t == this) return;
  init();
  if (t.xycurrent()) {
    // Its x and y lists are those of its points: taken over, not worked out again.
    radiilist = t.radiilist;
    xlist = t.xlist;
    ylist = t.ylist;
    // Copied lists share the stamps of their sources, so the stamps recorded by t are right for
    // this trace too, and the next makexylists has nothing to do.
    std::copy(std::begin(t.xyfrom_), std::end(t.xyfrom_), std::begin(xyfrom_));
  } else {
    load(t.radiilist);
  }
  dbl = t.dbl;
  a = t.a;
  b = t.b;
  upper = t.upper;
  lower = t.lower;
  nasal = t.nasal;
  temporal = t.temporal;
  fcirc = t.fcirc;
  omacirc = t.omacirc;
  // Damaged points stay damaged in a copy.
  errors.invalidanglesfound = errors.invalidanglesfound || t.errors.invalidanglesfound;
  errors.invalidvaluesfound = errors.invalidvaluesfound || t.errors.invalidvaluesfound;
  // A format text already present is kept, which is why mirrorshape sets its own afterwards.
  if (trcfmtstr.empty()) trcfmtstr = t.trcfmtstr;
  draw.drawdrilllist.Clear();
  for (const std::string& line : t.draw.drawdrilllist) draw.drawdrilllist.Add(line);
  fixstart = t.fixstart;
  fixend = t.fixend;
}

// Mirrors left to right by sending each angle to 180 minus itself. An uneven trace gets new angles
// and is sorted again; an even one keeps its angles and only has its radii moved, which needs the
// points in angle order with the first at 0 degrees. xlist and ylist are not remade here.
void tradiilist::swoplistandangle() {
  const int n = radiilist.Count();
  if (n == 0) return;
  if (unevenfmt()) {
    std::vector<tracepoint> moved;
    moved.reserve(static_cast<std::size_t>(n));
    for (const tracepoint& p : radiilist.points()) {
      // An angle of 30 goes to 150, and 200 goes to -20, which the next step turns into 340.
      double ang = 180.0 - p.readangle();
      if (ang < 0) ang += 360.0;
      moved.push_back({tracepointlist::readbackangle(ang), p.value});
    }
    radiilist.assign(std::move(moved));
    sortpoints();
    return;
  }
  // The radii are copied first because the loop overwrites places it still has to read from.
  std::vector<int> old(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) old[static_cast<std::size_t>(i)] = radiilist.value(i);
  const int h = n / 2;
  for (int i = 0; i < n; ++i) {
    // Index h stands for 180 degrees. With 400 points h is 200: point 0 takes the radius of 200,
    // point 200 that of 0, and point 201, past the half turn, that of 400 + 200 - 201 = 399.
    const int from = i <= h ? h - i : n + h - i;
    radiilist.setvalue(i, old[static_cast<std::size_t>(from)]);
  }
}

void tradiilist::mirrorshape(const tradiilist& t) {
  if (&t == this) {
    // copyradii does nothing when source and target are the same, and the format text is edited
    // below, so a mirror of itself works from a copy.
    tradiilist copy(t);
    mirrorshape(copy);
    return;
  }
  copyradii(t);
  // Set before the swop, because swoplistandangle chooses its method by the spacing in this text
  // and copyradii may have kept an older one.
  trcfmtstr = t.trcfmtstr;
  swoplistandangle();
  std::size_t pos = trcfmtstr.find("R;");
  if (pos != std::string::npos) {
    // Only one letter is changed: "1;400;E;R;F" becomes "1;400;E;L;F", and the else keeps that L
    // from being turned back.
    trcfmtstr[pos] = 'L';
  } else if ((pos = trcfmtstr.find("L;")) != std::string::npos) {
    trcfmtstr[pos] = 'R';
  }
  omacirc = t.omacirc;
  fcirc = t.fcirc;
}

int tradiilist::findradiusforangle(double angle) const {
  const int n = radiilist.Count();
  // Nine points or fewer, or an angle that is not finite, give 0, so 0 can mean that there is no
  // answer.
  if (n <= 9 || !std::isfinite(angle)) return 0;
  // Exact hits: the point where an even trace would have the angle, when it holds the angle
  // asked as far as a point text goes (thousandths); 360 is point 0 at 0 degrees.
  const long long k = rintll(static_cast<long double>(n) * angle / 360.0L);
  if (k >= 0 && k <= n && std::fabs(angle) < 1e6) {
    const long long asked = rintll(static_cast<long double>(angle) * 1000.0L);
    const int at = k == n ? 0 : static_cast<int>(k);
    const long long held = rintll(static_cast<long double>(extractangleelement(at)) * 1000.0L);
    // For 360 degrees k equals n and point 0 is looked at, so 360000 thousandths are taken off to
    // compare with its angle of 0.
    if (held == (k == n ? asked - 360000 : asked)) return extractradiuselement(at);
  }
  if (n == 360) {
    const double look = angle == 360.0 ? 0.0 : angle;
    // Tries the expected index and its two neighbours, wrapping at the ends. This finds the point
    // when the list starts at 1 degree instead of 0, where 90 degrees sits at index 89.
    int start = roundint(look) - 1;
    for (int j = 0; j < 3; ++j) {
      int idx = start + j;
      while (idx < 0) idx += 360;
      while (idx >= 360) idx -= 360;
      if (extractangleelement(idx) == look) return extractradiuselement(idx);
    }
  }
  // Interpolation between the two stored points that bracket the angle; between the last
  // point and the first the first counts 360 further on.
  long double w = std::fmod(static_cast<long double>(angle), 360.0L);
  if (w < 0) w += 360.0L;
  auto bracket = [&w](const auto& pts, auto angleof, auto radiusof) {
    const auto upperit = std::lower_bound(pts.begin(), pts.end(), static_cast<double>(w),
                                          [&](const auto& p, double v) { return angleof(p) < v; });
    long double a1, a2;
    int r1, r2;
    // No stored point lies on one side of the angle, so the gap between last and first is used.
    // With the last at 358 and the first at 2, an angle of 1 counts as 361 between 358 and 362,
    // three quarters of the way.
    if (upperit == pts.begin() || upperit == pts.end()) {
      a1 = angleof(pts.back());
      r1 = radiusof(pts.back());
      a2 = angleof(pts.front()) + 360.0L;
      r2 = radiusof(pts.front());
      if (w < a1) w += 360.0L;
    } else {
      a1 = angleof(*(upperit - 1));
      r1 = radiusof(*(upperit - 1));
      a2 = angleof(*upperit);
      r2 = radiusof(*upperit);
    }
    // Happens when the list holds both 0 and 360: the gap across the start is then nothing, and
    // the division below would be by zero.
    if (a2 == a1) return r1;
    // Straight line between the two radii: 2500 at 10 degrees and 2510 at 11 give 2505 at 10.5.
    return roundint((static_cast<long double>(r2) - r1) * (w - a1) / (a2 - a1) + r1);
  };
  const auto angleof = [](const tracepoint& p) { return p.readangle(); };
  const auto radiusof = [](const tracepoint& p) { return p.value; };
  if (radiilist.anglesorted()) return bracket(radiilist.points(), angleof, radiusof);
  // The search needs rising angles, but this function may not reorder the trace, so a copy is
  // sorted.
  std::vector<tracepoint> pts = radiilist.points();
  std::stable_sort(pts.begin(), pts.end(),
                   [](const tracepoint& l, const tracepoint& r) { return l.readangle() < r.readangle(); });
  return bracket(pts, angleof, radiusof);
}

ttrcfmtsetting tradiilist::formatsetting() const {
  ttrcfmtsetting f;
  f.decodetrcfmtstr(trcfmtstr);
  return f;
}

// A trace without a format text counts as even.
bool tradiilist::unevenfmt() const { return !trcfmtstr.empty() && formatsetting().spacing == 'U'; }

bool tradiilist::binaryformat() const {
  // Every mode other than '1' counts as binary here, including ones that supportedTrcFrmt refuses.
  return !trcfmtstr.empty() && formatsetting().trcfmtmode != '1';
}

bool tradiilist::supportedTrcFrmt() const {
  if (trcfmtstr.empty()) return false;
  const char m = formatsetting().trcfmtmode;
  return m >= '1' && m <= '4';
}

bool tradiilist::supportedZFrmt() const { return supportedTrcFrmt(); }

bool tradiilist::patterntrace() const {
  if (trcfmtstr.empty()) return false;
  StringList f;
  splitline(trcfmtstr, f, ';');
  while (f.Count() < 5) f.Add("");
  // The fifth field, as in "1;400;E;R;P"; the padding above makes sure it exists when the text has
  // fewer fields.
  const std::string s = platform::trimmed(f[4]);
  return !s.empty() && s[0] == 'P';
}

bool tradiilist::infixedarea(double ang) const {
  if (fixstart <= fixend) return fixstart <= ang && ang <= fixend;
  // A start greater than the end means that the area runs through 0 degrees: from 300 to 60 it
  // holds 350 and 20 but not 180. Both ends belong to the area.
  return ang >= fixstart || ang <= fixend;
}

// Builds the message from the flags alone and looks at no points, so it reports what earlier
// reading and adding raised since the flags were last reset.
bool tradiilist::goodtrace() {
  errors.traceerrormessage.clear();
  auto add = [this](const char* line) { errors.traceerrormessage += std::string(line) + "\r\n"; };
  if (errors.multipletrcfmt || errors.multiplezfmt) add("Multiple radii formats");
  if (errors.invalidnumberofpoints) add("Invalid number of points");
  if (errors.invalidradiifound) add("Suspect radii found in the trace");
  if (errors.invalidzfound) add("Suspect Z data found in the trace");
  if (errors.invalidtrcfrmt) add("Unsupported TRCFMT");
  if (errors.invalidzfrmt) add("Unsupported ZTRCFMT");
  if (errors.invalidanglesfound) add("Unreadable or out of range angles in the trace");
  if (errors.invalidvaluesfound) add("Unreadable or out of range radii in the trace");
  return errors.traceerrormessage.empty();
}

void tradiilist::datatodebuglist(StringList& dbglist) {
  dbglist.Clear();
  // Sorts the points and brings xlist and ylist up to date, so that index i below names the same
  // point in all three lists.
  makexylists();
  const char sep = localelistsep;
  for (int i = 0; i < radiilist.Count(); ++i) {
    StringList f;
    f.Add(inttotext(i));
    f.Add(floattotext(radiilist.angle(i)));
    f.Add(floattotext(radiilist.value(i)));
    f.Add(floattotext(xlist.value(i)));
    f.Add(floattotext(ylist.value(i)));
    std::string line;
    joinline(f, line, sep);
    dbglist.Add(line);
  }
  // The heading goes in last, and only above existing rows, so an empty trace gives an empty list.
  if (dbglist.Count() > 0) {
    StringList h{"Number", "Angle", "Radius", "X", "Y"};
    std::string line;
    joinline(h, line, sep);
    dbglist.Insert(0, line);
  }
}
