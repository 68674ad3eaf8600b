#include "traces/radiilist.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "platform/textcodec.h"
#include "traces/traceround.h"

namespace {

// Angle with three decimals and ".", right-aligned in 7 characters.
std::string angletext(double angle) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, angle, std::chars_format::fixed, 3);
  std::string s = ec == std::errc() ? std::string(buf, end) : std::string("0.000");
  if (s == "-0.000") s = "0.000";
  if (s.size() < 7) s.insert(0, 7 - s.size(), ' ');
  return s;
}

std::string valuetext(int value) {
  std::string s = std::to_string(value);
  if (s.size() < 5) s.insert(0, 5 - s.size(), ' ');
  return s;
}

// cos and sin of an angle in degrees, exactly as std::cos(degtorad(angle)) and
// std::sin(degtorad(angle)) give them. The last angles met are remembered: traces re-sampled
// to the same number of points meet the same angles again and again, and the long double
// library functions cost more than everything else of a point.
void degreecossin(double angle, long double& c, long double& s) {
  // A slot holds the angle's bits and the significant bytes of each long double (10 of the x87
  // extended format): 32 bytes.
  constexpr std::size_t bytes = std::numeric_limits<long double>::digits == 64 ? 10 : sizeof(long double);
  struct slot {
    std::uint64_t key = ~std::uint64_t{0};  // a NaN no text angle reads as: empty
    unsigned char cs[2 * bytes] = {};
  };
  constexpr std::size_t slots = 1024;
  thread_local std::unique_ptr<std::array<slot, slots>> memo;
  std::uint64_t key;
  std::memcpy(&key, &angle, sizeof key);
  if (key == ~std::uint64_t{0}) {
    const long double rad = degtorad(angle);
    c = std::cos(rad);
    s = std::sin(rad);
    return;
  }
  if (!memo) memo = std::make_unique<std::array<slot, slots>>();
  slot& e = (*memo)[static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 54) % slots];
  long double cv = 0, sv = 0;
  if (e.key == key) {
    std::memcpy(&cv, e.cs, bytes);
    std::memcpy(&sv, e.cs + bytes, bytes);
  } else {
    const long double rad = degtorad(angle);
    cv = std::cos(rad);
    sv = std::sin(rad);
    std::memcpy(e.cs, &cv, bytes);
    std::memcpy(e.cs + bytes, &sv, bytes);
    e.key = key;
  }
  c = cv;
  s = sv;
}

std::string_view trimview(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

tradiilist::tradiilist() {
  radiilist.SetCaseSensitive(true);
  xlist.SetCaseSensitive(true);
  ylist.SetCaseSensitive(true);
  init();
}

void tradiilist::init() {
  // Every call starts from an empty trace; everything else is set up on the first call only.
  radiilist.Clear();
  xlist.Clear();
  ylist.Clear();
  lastradiusadded = -1;
  if (initrun) return;
  initrun = true;
  clear();
  polygondraw = borderdraw = true;
  checkinggoodtrace = drawcross = smoothingout = false;
  framename.clear();
  framebridge = frameeye = frameqzrtype = frameftyp = frameetyp = 0;
  multipletrcfmt = multiplezfmt = invalidtrcfrmt = invalidzfrmt = false;
  invalidnumberofpoints = invalidradiifound = invalidzfound = false;
  errordetail.clear();
  traceerrormessage.clear();
  drillcolor = 0;
  fixedcolor = 65280;
  shapecolor = 14799057;
  OutlineColor = 0;
  OutlineWidth = 1;
  GridX = GridY = 8000;
  drilleye = u'R';
  Zdata = false;
  drawinfo.hasdata = false;
  fcrv = notgiven;
  ztilt = notgiven;
}

void tradiilist::clear() {
  radiilist.Clear();
  xlist.Clear();
  ylist.Clear();
  drawdrilllist.Clear();
  drawedgeslist.Clear();
  a = b = mina = maxa = minb = maxb = dbl = ed = fcirc = omacirc = 0;
  longestradius = longestradiusangle = 0;
  lastradiusadded = -1;
  lastjpegname.clear();
  lastjpegcirc = 0;
}

void tradiilist::clearerrors() {
  multipletrcfmt = multiplezfmt = invalidnumberofpoints = invalidradiifound = false;
  invalidzfound = invalidtrcfrmt = invalidzfrmt = false;
  errordetail.clear();
  maxradiusdiff = 0;
}

void tradiilist::addradiilist(double angle, int radius) {
  if (std::isfinite(angle)) {
    angle = std::fmod(angle, 360.0);
    if (angle < 0) angle += 360.0;
    if (angle >= 360.0) angle -= 360.0;
  } else {
    angle = 0;
  }
  if (radiilist.Count() == 0) lastradiusadded = 0;
  if (!Zdata && (radius < 500 || radius > 4500)) invalidradiifound = true;
  if (lastradiusadded > 0) {
    const long long d = std::llabs(static_cast<long long>(radius) - lastradiusadded);
    if (Zdata) {
      if (d > 50) invalidzfound = true;
    } else if (d > 200) {
      invalidradiifound = true;
    }
    maxradiusdiff = static_cast<int>(std::max<long long>(maxradiusdiff, std::min<long long>(d, 2147483647)));
  }
  lastradiusadded = radius;
  radiilist.Add(combineangleradius(radius, angle));
}

std::string tradiilist::combineangleradius(int radius, double angle) {
  return angletext(angle) + valuetext(radius);
}

double tradiilist::extractangle(std::string_view s) {
  const std::string_view t = trimview(s.substr(0, std::min<std::size_t>(7, s.size())));
  double v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || ptr != t.data() + t.size()) return texttofloat(std::string(t));
  return v;
}

int tradiilist::extractradius(std::string_view s) {
  if (s.size() <= 7) return 0;
  const std::string_view t = trimview(s.substr(7, 5));
  int v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || ptr != t.data() + t.size()) return texttoint(std::string(t));
  return v;
}

std::string tradiilist::radiuselement(int x) const {
  if (x < 0 || x >= radiilist.Count()) return std::string();
  const std::string& s = radiilist[x];
  return s.size() > 7 ? s.substr(7, 5) : std::string();
}

std::string tradiilist::angleelement(int x) const {
  if (x < 0 || x >= radiilist.Count()) return std::string();
  return platform::trimmed(radiilist[x].substr(0, 7));
}

int tradiilist::extractradiuselement(int x) const {
  if (x < 0 || x >= radiilist.Count()) return 0;
  return extractradius(radiilist[x]);
}

double tradiilist::extractangleelement(int x) const {
  if (x < 0 || x >= radiilist.Count()) return 0;
  return extractangle(radiilist[x]);
}

void tradiilist::addxlist(int xval) { xlist.Add(std::string(7, ' ') + valuetext(xval)); }

void tradiilist::addylist(int yval) { ylist.Add(std::string(7, ' ') + valuetext(yval)); }

void tradiilist::sortpoints() {
  // Most lists are in order already; the stable sort would leave them as they are.
  const auto& lines = radiilist.Lines();
  if (!std::is_sorted(lines.begin(), lines.end(), [this](const std::string& l, const std::string& r) {
        return radiilist.CompareStrings(l, r) < 0;
      }))
    radiilist.Sort();
}

void tradiilist::makexylists() {
  xlist.Clear();
  ylist.Clear();
  sortpoints();
  for (const std::string& p : radiilist) {
    const double ang = extractangle(p);
    const long double r = extractradius(p);
    long double c, s;
    degreecossin(ang, c, s);
    const std::string at = p.substr(0, std::min<std::size_t>(7, p.size()));
    xlist.Add(at + valuetext(roundint(r * c)));
    ylist.Add(at + valuetext(roundint(r * s)));
  }
}

void tradiilist::setpoints(const StringList& points) {
  radiilist.Clear();
  for (const std::string& p : points) radiilist.Add(p);
}

void tradiilist::load(const StringList& t) {
  if (&t == &radiilist || &t == &xlist || &t == &ylist) {
    const StringList copy = t;  // init empties the lists
    load(copy);
    return;
  }
  init();
  setpoints(t);
  sortpoints();
  makexylists();
}

void tradiilist::copyradii(const tradiilist& t) {
  if (&t == this) return;
  init();
  load(t.radiilist);
  dbl = t.dbl;
  a = t.a;
  b = t.b;
  upper = t.upper;
  lower = t.lower;
  nasal = t.nasal;
  temporal = t.temporal;
  fcirc = t.fcirc;
  omacirc = t.omacirc;
  if (trcfmtstr.empty()) trcfmtstr = t.trcfmtstr;
  drawdrilllist.Clear();
  for (const std::string& line : t.drawdrilllist) drawdrilllist.Add(line);
  fixstart = t.fixstart;
  fixend = t.fixend;
}

void tradiilist::swoplistandangle() {
  const int n = radiilist.Count();
  if (n == 0) return;
  if (unevenfmt()) {
    StringList moved;
    for (const std::string& p : radiilist) {
      double ang = 180.0 - extractangle(p);
      if (ang < 0) ang += 360.0;
      moved.Add(combineangleradius(extractradius(p), ang));
    }
    setpoints(moved);
    sortpoints();
    return;
  }
  std::vector<int> old(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) old[static_cast<std::size_t>(i)] = extractradius(radiilist[i]);
  const int h = n / 2;
  for (int i = 0; i < n; ++i) {
    const int from = i <= h ? h - i : n + h - i;
    const std::string& p = radiilist[i];
    radiilist.Put(i, p.substr(0, std::min<std::size_t>(7, p.size())) +
                         valuetext(old[static_cast<std::size_t>(from)]));
  }
}

void tradiilist::mirrorshape(const tradiilist& t) {
  if (&t == this) {
    tradiilist copy(t);
    mirrorshape(copy);
    return;
  }
  copyradii(t);
  trcfmtstr = t.trcfmtstr;
  swoplistandangle();
  std::size_t pos = trcfmtstr.find("R;");
  if (pos != std::string::npos) {
    trcfmtstr[pos] = 'L';
  } else if ((pos = trcfmtstr.find("L;")) != std::string::npos) {
    trcfmtstr[pos] = 'R';
  }
  omacirc = t.omacirc;
  fcirc = t.fcirc;
}

int tradiilist::findradiusforangle(double angle) const {
  const int n = radiilist.Count();
  if (n <= 9 || !std::isfinite(angle)) return 0;
  // Exact hits: the point where an even trace would have the angle.
  const long long k = std::llround(std::nearbyint(static_cast<long double>(n) * angle / 360.0L));
  if (k == n) {
    if (std::fabs(extractangleelement(0)) <= 0.1) return extractradiuselement(0);
  } else if (k >= 0 && k < n) {
    if (std::fabs(extractangleelement(static_cast<int>(k)) - angle) <= 0.1)
      return extractradiuselement(static_cast<int>(k));
  }
  if (n == 360) {
    const double look = angle == 360.0 ? 0.0 : angle;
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
  std::vector<std::pair<double, int>> pts;
  pts.reserve(static_cast<std::size_t>(n));
  for (const std::string& p : radiilist) pts.emplace_back(extractangle(p), extractradius(p));
  if (!std::is_sorted(pts.begin(), pts.end(),
                      [](const auto& l, const auto& r) { return l.first < r.first; }))
    std::stable_sort(pts.begin(), pts.end(),
                     [](const auto& l, const auto& r) { return l.first < r.first; });
  long double w = std::fmod(static_cast<long double>(angle), 360.0L);
  if (w < 0) w += 360.0L;
  const auto upperit = std::lower_bound(pts.begin(), pts.end(), static_cast<double>(w),
                                        [](const auto& p, double v) { return p.first < v; });
  long double a1, a2;
  int r1, r2;
  if (upperit == pts.begin() || upperit == pts.end()) {
    a1 = pts.back().first;
    r1 = pts.back().second;
    a2 = pts.front().first + 360.0L;
    r2 = pts.front().second;
    if (w < a1) w += 360.0L;
  } else {
    a1 = (upperit - 1)->first;
    r1 = (upperit - 1)->second;
    a2 = upperit->first;
    r2 = upperit->second;
  }
  if (a2 == a1) return r1;
  return roundint((static_cast<long double>(r2) - r1) * (w - a1) / (a2 - a1) + r1);
}

ttrcfmtsetting tradiilist::formatsetting() const {
  ttrcfmtsetting f;
  f.decodetrcfmtstr(trcfmtstr);
  return f;
}

bool tradiilist::unevenfmt() const { return !trcfmtstr.empty() && formatsetting().spacing == 'U'; }

bool tradiilist::binaryformat() const {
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
  const std::string s = platform::trimmed(f[4]);
  return !s.empty() && s[0] == 'P';
}

bool tradiilist::infixedarea(double ang) const {
  if (fixstart <= fixend) return fixstart <= ang && ang <= fixend;
  return ang >= fixstart || ang <= fixend;
}

bool tradiilist::goodtrace() {
  traceerrormessage.clear();
  auto add = [this](const char* line) { traceerrormessage += std::string(line) + "\r\n"; };
  if (multipletrcfmt || multiplezfmt) add("Multiple radii formats");
  if (invalidnumberofpoints) add("Invalid number of points");
  if (invalidradiifound) add("Suspect radii found in the trace");
  if (invalidzfound) add("Suspect Z data found in the trace");
  if (invalidtrcfrmt) add("Unsupported TRCFMT");
  if (invalidzfrmt) add("Unsupported ZTRCFMT");
  return traceerrormessage.empty();
}

void tradiilist::datatodebuglist(StringList& dbglist) {
  dbglist.Clear();
  makexylists();
  const char sep = localelistsep;
  for (int i = 0; i < radiilist.Count(); ++i) {
    StringList f;
    f.Add(inttotext(i));
    f.Add(floattotext(extractangle(radiilist[i])));
    f.Add(floattotext(extractradius(radiilist[i])));
    f.Add(floattotext(extractradius(xlist[i])));
    f.Add(floattotext(extractradius(ylist[i])));
    std::string line;
    joinline(f, line, sep);
    dbglist.Add(line);
  }
  if (dbglist.Count() > 0) {
    StringList h{"Number", "Angle", "Radius", "X", "Y"};
    std::string line;
    joinline(h, line, sep);
    dbglist.Insert(0, line);
  }
}
