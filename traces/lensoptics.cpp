/*
 * Arithmetic on lens powers, curves, prism and heights, worked in long double and mostly returned
 * as rounded integers. calcsag carries the thickness side: the back curve, the usable diameter and
 * the stock lens check build on it. Prism is handled as signed horizontal and vertical parts;
 * splitprism and resultantprism convert to and from magnitude and angle, and combineprism runs one
 * after the other. In those parts plus means IN for both eyes and prismbaseangle mirrors the final
 * angle for the left eye, so these procedures must change together. Everything passes through
 * parameters, so no order of calls is needed.
 */
#include "traces/lensoptics.h"

#include <cmath>
#include <cstdlib>

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"

using ld = long double;

namespace {
ld sind(ld degrees) { return std::sin(degtorad(degrees)); }
ld cosd(ld degrees) { return std::cos(degtorad(degrees)); }
ld atand(ld value) { return radtodeg(std::atan(value)); }

bool isminusform(char form) { return form == '-' || form == 'M' || form == 'N'; }
}  // namespace

// ---- Surfaces and thickness -----------------------------------------------------------------

int calcsag(int curve, int dia, int index, int asph) {
  if (curve == 0) return 0;
  try {
    const ld d = dia / 100.0L;
    // Radius in mm: index 1498 and curve 600 give 498 / 6 = 83. A minus curve gives a negative
    // radius.
    const ld r = checkedreal((index - 1000) / (curve / 100.0L));
    ld k = asph / 100.0L;
    if (asph != 100 && asph != 0) {
      // A conic factor other than 0 or 100 is averaged with f, which falls as the diameter passes
      // 32 mm. For asph 80, curve 600 and 70 mm, f is 0.937 and k becomes 0.868.
      const ld f = curve >= 350 ? 1.0L - (d - 32.0L) / 600.0L : 1.0L - (d - 32.0L) / 800.0L;
      k = (k + f) / 2.0L;
    }
    ld q = r * r - k * d * d / 4.0L;
    // A diameter too wide for the radius has no real root, so the sag becomes the whole radius.
    // With r 83, d 70 and k 1, q is 75.26 and the result 774.
    q = q < 0 ? 0.0L : std::sqrt(q);
    const ld sag = curve > 0 ? r - q : r + q;
    return roundint(sag * 100.0L);
  } catch (const calcoverflow&) {
    return 0;
  }
}

// Steepens the front by w percent of the add, then shrinks the diameter in 1 mm steps until the
// sag is less than 2 mm above the front's own. w is the full lip at 270 degrees and fades to
// either side. Front 600, add 300, lip 0 and 270 degrees on 70 mm give curve 750 and sag 997
// against 774, so the result is 69.
int effectivediaatangle(int dia, int front, int add, int lip, int angle) {
  if (angle < 180 || angle > 359) return dia;
  const int s0 = calcsag(front, dia * 100, 1498, 100);
  if (lip == 0) lip = 50;
  const int w = roundint(lip * (90.0L - std::abs(angle - 270)) / 90.0L);
  const int c = front + roundint(add * static_cast<ld>(w) / 100.0L);
  if (calcsag(c, dia * 100, 1498, 100) <= s0 + 200) return dia;
  int n = dia - 1;
  while (n > 0 && calcsag(c, n * 100, 1498, 100) >= s0 + 200) --n;
  return n;
}

int calcbackcurve(int index, int dia, int front, int centre, int edge, int asph) {
  if (edge == 0 || centre == 0) return 0;
  const int d = dia < 100 ? dia * 100 : dia;
  const ld h = d / 2;
  // t is the sag the back surface needs. At index 1498, front 600 on 7000 with edge and centre
  // both 200 gives t 774, a radius near 8300 and the curve -600.
  ld t = static_cast<ld>(edge) + calcsag(front, d, index, asph) - centre;
  // A needed sag of 0 would divide by zero below.
  if (t == 0) t = 1;
  const ld r = checkedreal((t * t + h * h) / (2.0L * t));
  const ld p = checkedreal((index - 1000) / r * 10000.0L);
  return -roundint(p / 10.0L) * 10;
}

int curveto1498(int power, int index, double& factor) {
  if (index == 0) {
    factor = 1;
    return power;
  }
  // Index 1600 gives 498 / 600 = 0.83, so power 600 becomes 498. Index 1000 has no finite factor
  // and raises calcoverflow.
  const ld f = checkedreal(498.0L / (index - 1000));
  factor = static_cast<double>(f);
  return roundint(power * f);
}

double effectivefrontpower(int power, int thickness, int index, bool use1498) {
  const ld f = power / 100.0L;
  const ld t = thickness / 100.0L / 1000.0L;
  const ld n = use1498 ? 1.498L : index / 1000.0L;
  return static_cast<double>(checkedreal(f / (1.0L - t * f / n)));
}

int calcbackcurves(int front, int thickness, int index, int sphere, int cylinder, double factor,
                   int& cross, int& base, bool use1498) {
  const ld efp = effectivefrontpower(front, thickness, index, use1498);
  // The front power comes off the sphere before the factor applies. Sphere -200, effective front
  // 6.12 D and factor 1 give base -812; cylinder -100 then gives cross -912.
  base = roundint((sphere - 100.0L * efp) * static_cast<ld>(factor));
  cross = base + roundint(static_cast<ld>(factor) * cylinder);
  return cross;
}

int defaultbasecurve(int sph, int cyl, int axis) {
  // In minus form the sphere is the more plus meridian, and it alone picks the curve: sphere 200
  // with cylinder 300 becomes 500 and gives 700.
  transposecyl(sph, cyl, axis, '-');
  const int s = sph;
  if (s > 1250) return s + 50;
  if (s >= 1150) return 1300;
  if (s >= 1050) return 1200;
  if (s >= 925) return 1100;
  if (s >= 800) return 1000;
  if (s >= 700) return 900;
  if (s >= 600) return 800;
  if (s >= 450) return 700;
  if (s >= 75) return 600;
  if (s >= -200) return 450;
  if (s >= -350) return 400;
  if (s >= -500) return 300;
  if (s >= -600) return 200;
  if (s >= -750) return 150;
  return 1;
}

int prismthickness(int prism, int dia, int index) {
  return roundint(prism * 0.005L * dia / (index / 1000.0L - 1.0L));
}

// ---- Sphero-cylinders -----------------------------------------------------------------------

void transposecyl(int& sph, int& cyl, int& axis, char form) {
  // Without a cylinder the axis stays as it is. In minus form 200 / 100 x 30 becomes 300 / -100 x
  // 120.
  if (cyl == 0) return;
  const bool minus = isminusform(form);
  if ((minus && cyl > 0) || (!minus && cyl < 0)) {
    sph += cyl;
    cyl = -cyl;
    axis += 90;
    if (axis > 180) axis -= 180;
  }
}

int cylpoweratangle(int cyl, int axis, int meridian) {
  const ld s = sind(static_cast<ld>(meridian) - axis);
  return roundint(cyl * s * s);
}

// ---- Prism ----------------------------------------------------------------------------------

void decentrationprism(int hdec, int vdec, int sph, int cyl, int axis, int& prism,
                       int& baseangle, int eye) {
  const ld s = sph / 100.0L;
  const ld c = cyl / 100.0L;
  const ld x = hdec / 10.0L;
  const ld y = vdec / 10.0L;
  const ld t = eye == 0 ? 180.0L - axis : static_cast<ld>(axis);
  // The part of the decentration that lies across the cylinder axis, the only part on which the
  // cylinder acts. With cylinder 0, sphere 500 and hdec 200 give h = 5 x 20 = 100.
  const ld along = x * sind(t) + y * cosd(t);
  const ld h = checkedreal(c * sind(t) * along + s * x);
  const ld v = checkedreal(c * cosd(t) * along + s * y);
  prism = roundint(std::sqrt(h * h + v * v));
  baseangle = prismbaseangle(eye, static_cast<double>(h), static_cast<double>(v));
}

// The arctangent covers only half a turn, so the signs of h and v place the angle: -100 and -100
// give 45, then 225 because v is negative. For the left eye 0 and 180 change places.
int prismbaseangle(int eye, double h, double v) {
  checkedreal(h);
  checkedreal(v);
  const bool hzero = std::fabs(h) <= 2.0;
  const bool vzero = std::fabs(v) <= 2.0;
  ld g;
  if (vzero) {
    g = h >= 0 ? 0 : 180;
  } else if (hzero) {
    g = v >= 0 ? 90 : 270;
  } else {
    g = roundint(atand(static_cast<ld>(v) / h));
    if (g == 0 && h < 0) g = 180;
    if (g < 0) g += 180;
    if (g != 0 && g != 180 && v < 0) g += 180;
  }
  if (eye == 1) {
    g = 540 - g;
    if (g >= 360) g -= 360;
  }
  return roundint(g);
}

// The words are chosen before the sizes are rounded, so a horizontal part of -10 with step 25
// comes back as 0 with OUT. step divides, so it must not be 0.
void splitprism(int eye, int prism, int baseangle, int& h, int& v, std::string& hword,
                std::string& vword, int step) {
  h = roundint(cosd(baseangle) * prism);
  v = roundint(sind(baseangle) * prism);
  if (eye == 1) h = -h;
  hword = h < 0 ? "OUT" : "IN";
  vword = v < 0 ? "DOWN" : "UP";
  h = roundint(static_cast<ld>(std::abs(h)) / step) * step;
  v = roundint(static_cast<ld>(std::abs(v)) / step) * step;
}

void resultantprism(int& prism, int& baseangle, int h, int v, const std::string& hword,
                    const std::string& vword, int eye) {
  std::string hw = uppertext(hword);
  std::string vw = uppertext(vword);
  if (hw == "UP" || hw == "DOWN" || vw == "IN" || vw == "OUT") {
    std::swap(h, v);
    std::swap(hw, vw);
  }
  ld hs = h;
  ld vs = v;
  if (hw == "OUT" || hw == "O") hs = -hs;
  if (vw == "DOWN" || vw == "D") vs = -vs;
  prism = roundint(std::sqrt(hs * hs + vs * vs));
  baseangle = prismbaseangle(eye, static_cast<double>(hs), static_cast<double>(vs));
}

void combineprism(int eye, int& prism, int& baseangle, int prism2, int baseangle2,
                  char operation) {
  if (prism2 == 0) return;
  const bool adding = operation == '+' || operation == 'A';
  if (prism == 0 && adding) {
    prism = prism2;
    baseangle = baseangle2;
    return;
  }
  int h1 = 0, v1 = 0, h2 = 0, v2 = 0;
  std::string hw1, vw1, hw2, vw2;
  splitprism(eye, prism, baseangle, h1, v1, hw1, vw1, 1);
  splitprism(eye, prism2, baseangle2, h2, v2, hw2, vw2, 1);
  // splitprism returns sizes without sign, so the words put the signs back before the sum. For the
  // right eye 200 at 0 plus 200 at 90 gives 283 at 45.
  if (hw1 == "OUT") h1 = -h1;
  if (vw1 == "DOWN") v1 = -v1;
  if (hw2 == "OUT") h2 = -h2;
  if (vw2 == "DOWN") v2 = -v2;
  const long long hs = adding ? static_cast<long long>(h1) + h2 : static_cast<long long>(h1) - h2;
  const long long vs = adding ? static_cast<long long>(v1) + v2 : static_cast<long long>(v1) - v2;
  resultantprism(prism, baseangle, roundint(static_cast<ld>(std::llabs(hs))),
                 roundint(static_cast<ld>(std::llabs(vs))), hs < 0 ? "OUT" : "IN",
                 vs < 0 ? "DOWN" : "UP", eye);
}

int basedirtoangle(const std::string& word, int eye) {
  if (word == "UP") return 90;
  if (word == "DOWN") return 270;
  if (word == "IN") return eye == 1 ? 180 : 0;
  if (word == "OUT") return eye == 1 ? 0 : 180;
  return -1;
}

std::string basedirtoanglestr(const std::string& word, int eye) {
  const int angle = basedirtoangle(word, eye);
  return angle == -1 ? word : inttotext(angle);
}

int prismapexangle(int prism, int index) {
  // c is the tangent of the deviation. Prism 300 at index 1498 gives 3.44 degrees, returned as
  // 344.
  const ld c = prism / 100.0L / 100.0L;
  const ld dev = std::atan(c);
  const ld a = radtodeg(std::atan(checkedreal(std::sin(dev) / (index / 1000.0L - std::cos(dev)))));
  return roundint(a * 100.0L);
}

// ---- PD and heights -------------------------------------------------------------------------

int pdtodecentration(int pd, int framepd) {
  // The size of pd tells its kind: below 1500 it already is a decentration, above 4500 it is
  // binocular, otherwise it is one eye's. With framepd 7000, both 6400 and 3200 give 300.
  if (pd < 1500) return pd;
  if (pd > 4500) return (framepd - pd) / 2;
  return (framepd - 2 * pd) / 2;
}

int binoculartomonopd(int pd) {
  // Drops the part below a whole millimetre, so 6470 gives 3200, while pdtomonopd with a frame PD
  // rounds and gives 3250.
  if (pd > 4500) return ((pd / 100) * 100) / 2;
  return pd;
}

int pdtomonopd(int pd, int framepd) {
  if (framepd == 0) return binoculartomonopd(pd);
  if (framepd < 100) framepd *= 100;
  if (pd < 1500) return framepd / 2 - pd;
  if (pd <= 4500) return pd;
  return roundint(pd / 100.0L) * 50;
}

namespace {
int depthofbox(int depth) { return depth < 100 ? depth * 100 : depth; }
}  // namespace

int htdirtoheight(int value, char code, int depth) {
  depth = depthofbox(depth);
  const int h = depth / 2;
  switch (code) {
    case '0': return h;
    case '2': return h - value;
    case '3': return value;
    case '4': return depth - value;
    default: return h + value;
  }
}

// Positive results lie below the box centre: at depth 4000, code 3 with value 1700 gives 300.
// htdirtorise is the same with the sign reversed, so both switches must stay in step.
int htdirtodrop(int value, char code, int depth) {
  depth = depthofbox(depth);
  const int h = depth / 2;
  switch (code) {
    case '0': return 0;
    case '2': return value;
    case '3': return h - value;
    case '4': return value - h;
    default: return -value;
  }
}

int htdirtorise(int value, char code, int depth) {
  depth = depthofbox(depth);
  const int h = depth / 2;
  switch (code) {
    case '0': return 0;
    case '2': return -value;
    case '3': return value - h;
    case '4': return h - value;
    default: return value;
  }
}

char digittochar(int value) { return static_cast<char>(value + 48); }

// dia is in millimetres, v and h in hundredths. dia 40, v 500 and h 200 give e 1500 and a rise of
// 13.
int rotatingsegrise(int dia, int v, int h) {
  if (dia / 2 == 0) return 0;
  const ld e = static_cast<ld>(dia / 2) * 100 - v;
  return roundint(std::sqrt(e * e + static_cast<ld>(h) * h) - e);
}

// ---- Angles ---------------------------------------------------------------------------------

namespace {
// Needs x and y both nonzero; the callers settle the axes first, with the origin giving 90.
double angleofquadrant(ld x, ld y) {
  const ld g = atand(y / x);
  ld result;
  if (g >= 0)
    result = y > 0 ? g : g + 180;
  else
    result = y < 0 ? g + 360 : g + 180;
  return static_cast<double>(result);
}
}  // namespace

double angleofxy(int x, int y) {
  if (x == 0) return y < 0 ? 270 : 90;
  if (y == 0) return x <= 0 ? 180 : 0;
  return angleofquadrant(x, y);
}

double angleofxyreal(double x, double y) {
  if (x == 0) return y < 0 ? 270 : 90;
  if (y == 0) return x < 0 ? 180 : 0;
  return angleofquadrant(x, y);
}

// Mirrors left to right: 30 becomes 150, 200 becomes 340 and 180 becomes 0.
int mirrorangle(int angle) {
  const int m = 540 - angle;
  return m < 360 ? m : 180 - angle;
}

// ---- OMA codes ------------------------------------------------------------------------------

std::string lensformtoltyp(int form) {
  switch (form) {
    case 1: return "SV";
    case 2: return "BI";
    case 3: return "EX";
    case 4:
    case 5: return "PR";
    default: return "";
  }
}

// The order of the tests matters: the letter wins over the index, and 1521 to 1536 lies inside the
// later test up to 1540.
int indextolmattype(int index, char letter) {
  if (letter == 'G' || letter == 'M') return 3;
  if (index >= 1585 && index <= 1591) return 2;
  if (index >= 1521 && index <= 1536) return 6;
  if (index <= 1540) return 1;
  return 5;
}

int ftyptoframetype(int ftyp, int etyp, const std::string& code) {
  if (numericnotempty(code)) return texttoint(code);
  if (ftyp == 3) return etyp == 3 ? 2 : 3;
  if (ftyp == 2) return 1;
  return 0;
}

// An unknown frame type leaves both values as the caller set them. Several types share a pair, so
// 5 comes back from ftyptoframetype as 1 when no numeric code is given.
int frametypetoftyp(int frametype, int& ftyp, int& etyp) {
  switch (frametype) {
    case 0: case 6: ftyp = 1; etyp = 1; break;
    case 1: case 5: case 7: ftyp = 2; etyp = 1; break;
    case 2: case 4: ftyp = 3; etyp = 3; break;
    case 3: case 8: ftyp = 3; etyp = 2; break;
    default: break;
  }
  return ftyp;
}

// ---- Text -----------------------------------------------------------------------------------

std::string commatopoint(const std::string& text) { return replacedtext(text, ",", "."); }

// ---- Stock finished lens --------------------------------------------------------------------

int powerbandminimumedge(int power, int index) {
  if (power < -9900) return 200;
  if (power <= -100) return index > 1530 ? 150 : 200;
  if (power <= 25) return index > 1530 ? 180 : 200;
  if (power <= 50) return 180;
  if (power <= 75) return 170;
  if (power <= 100) return 150;
  if (power <= 125) return 130;
  if (power <= 175) return 110;
  if (power <= 250) return 90;
  if (power <= 300) return 70;
  if (power <= 350) return 50;
  if (power <= 9900) return 30;
  return 200;
}

// Adds the sag of the more plus meridian to the minimum edge. Power 200, cylinder 100, 65 mm and
// index 1498 give sag 321 plus edge 70, an estimate of 391. A centre above 50 passes only when the
// estimate lies from centre to centre + allowance. An exclusion returns with estimate unwritten.
bool finishedcentrefits(int power, int cyl, int /*unused*/, int exclude1, int exclude2, int dia,
                        int centre, int index, int allowance, bool exclude3, int& estimate) {
  if (exclude1 != 0 || exclude2 != 0 || exclude3) return false;
  const int p = cyl > 0 ? power + cyl : power;
  const int s = calcsag(p, dia * 100, index, 100);
  const int m = powerbandminimumedge(p, index);
  estimate = s >= 0 ? m + s : m;
  if (centre > 50 && estimate < centre) return false;
  if (estimate > centre + allowance) return false;
  return true;
}
