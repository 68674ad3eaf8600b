// Front curve choice, minimum edge, per-angle power changes and the surface mesh of Tcalcsi.
#include <algorithm>
#include <cmath>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "calc/calcresults.h"
#include "calc/calcsimn.h"
#include "traces/lensoptics.h"
#include "traces/traceround.h"

// Picks the front curve, looks up minimum edges, works out how the addition changes the surface
// powers at a point, and builds both lens surfaces as a mesh. Data from the calculation service
// takes precedence over the curve file and the built-in defaults. The three adjust methods take
// their share of the addition and add it onto f1 and power in rxrec, so a caller must set both
// afresh for each point. makesurfacemesh does this and turns the resulting sags into heights, for
// which centsub and the prism values must already be final.
void Tcalcsi::choosefrontcurve() {
  auto& r = rxrec;
  // The service curve is taken as it is; the early return also skips the requested front further
  // down.
  if (Vezquarodata) {
    r.front = Vezquarodata->actualcurve;
    addlog("\tFront curve from Vezquaro data = " + hundredthstotext(r.front));
    r.efffront = Vezquarodata->effactualcurve;
    return;
  }
  if (frontcurvefileloaded && frontcurvefile) {
    // A plus cylinder is added to the sphere so that the lookup uses the more positive meridian:
    // sphere 100 with cylinder 50 looks up 150.
    const int p = r.cyl > 0 ? r.sph + r.cyl : r.sph;
    r.front = frontcurvefile->findbaseforpowerindex(r.refindex, p);
    addlog("\tFront curve found from file=" + hundredthstotext(r.front) + " using power " +
           hundredthstotext(p));
    if (r.front <= -9999) {
      r.front = defaultbasecurve(r.Stdsph, r.Stdcyl, r.StdAxis);
      addlog("\tFront curve is reset to " + hundredthstotext(r.front));
    }
  } else {
    r.front = defaultbasecurve(r.Stdsph, r.Stdcyl, r.StdAxis);
    addlog("\tFront curve is " + hundredthstotext(r.front));
  }
  // -9999 is "no request"; it is never within reach.
  if (r.requestfront != -9999 && std::abs(r.requestfront - r.front) <= 400) {
    // A request counts only within 400 of the curve found: for 600, a request of 950 is taken and
    // one of 1050 is ignored.
    r.front = r.requestfront;
    addlog("\tFront curve changed to requested front of " + hundredthstotext(r.front));
  }
}

// The service chart has a row per 5 mm from 50 mm and a column per 25 of power, with column 24 for
// power 0. Diameter 6700 and power -250 read row 3, column 14; values outside the chart use its
// border.
int Tcalcsi::findedge(int Power, int Dia, int R) const {
  if (Vezquarodata) {
    const int row = std::clamp((Dia - 5000) / 500, 0, 8);
    const int column = std::clamp(roundint(Power / 25.0L) + 24, 0, 48);
    return Vezquarodata->EdgeSubsChart[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  }
  return findedgebands(Power, Dia, R);
}

void Tcalcsi::setprogressivedefaults() {
  static constexpr std::array<int, 25> addpercent{0, 2,  0,  0,  0,  0,  0,  0,  0,  0,  0, 10, 15,
                                                  22, 35, 55, 70, 85, 95, 95, 85, 60, 35, 12, 5};
  oldprogrec.AddPerCent = addpercent;
  oldprogrec.DistPerCent.fill(100);
  oldprogrec.DistPerCent[0] = 0;
  DefAddconstant = 0.7;
}

// Interpolates the share of the addition between table entries 15 degrees apart, where entry 24
// serves as 0 degrees. Angle 262 with the default table lies between 85 and 95 and gives 90
// percent; with factor 0.7 an addition of 200 becomes 126. Negative angles wrap, and a factor of 0
// is replaced by 0.7.
int Tcalcsi::progaddatangle(int angle, int add) const {
  angle = (angle % 360 + 360) % 360;
  int f = angle / 15;
  int g = f + 1;
  if (g == 25) g = 1;
  const long double t = (angle - 15.0L * f) / 15.0L;
  if (f == 0) f = 24;
  const auto& p = oldprogrec.AddPerCent;
  const int share = roundint(p[static_cast<std::size_t>(f)] +
                             (p[static_cast<std::size_t>(g)] - p[static_cast<std::size_t>(f)]) * t);
  long double c = Vezquarodata ? Vezquarodata->add_constant / 100.0L : static_cast<long double>(DefAddconstant);
  if (c == 0) c = 0.7L;
  return roundint(c * share / 100.0L * add);
}

namespace {

std::string adjustedtext(const char* kind, double angle, int f1, int power) {
  return std::string(kind) + " at angle " + floattotext(angle) + " Front adjusted so F1=" +
         hundredthstotext(f1) + " Power to " + hundredthstotext(power);
}

}  // namespace

// The share depends on the direction of the point seen from the height blankv; the angle argument
// only goes into the text. f1 and power rise by the same amount, so their difference, the back
// power, is unchanged.
bool Tcalcsi::variadjustatangle(int add, int x, std::string& log, int y, double angle) {
  const int at = roundint(angleofxy(x, y - rxrec.blankv));
  const int a = roundint(progaddatangle(at, add) * static_cast<long double>(Indexconversion));
  rxrec.f1 += a;
  rxrec.power += a;
  log = adjustedtext("Vari", angle, rxrec.f1, rxrec.power);
  return true;
}

bool Tcalcsi::degradjustatangle(int add, std::string& log, double angle) {
  const int a = roundint(progaddatangle(roundint(angle), add) * static_cast<long double>(Indexconversion));
  rxrec.f1 += a;
  rxrec.power = rxrec.power - add + a;
  log = adjustedtext("Degr", angle, rxrec.f1, rxrec.power);
  return true;
}

// Points at or above the limit return false and leave both powers and the text untouched. A limit
// of 0 is read as -400, which is 4 mm below the centre line.
bool Tcalcsi::execadjustatangle(int add, int y, std::string& log, int limit, double angle) {
  if (limit == 0) limit = -400;
  if (y >= limit) return false;
  rxrec.f1 += add;
  rxrec.power += add;
  log = adjustedtext("Exec", angle, rxrec.f1, rxrec.power);
  return true;
}

bool Tcalcsi::makesurfacemesh() {
  auto& r = rxrec;
  StringList dump;
  dump.Add(timehhnnss());
  for (auto& row : r.frontxyzdata) row.fill(xyzdefn{});
  for (auto& row : r.backxyzdata) row.fill(xyzdefn{});
  std::string log;
  for (int k = 0; k < 128; ++k) {
    r.angle = k * 360.0 / 128.0;
    const long double rad = degtorad(r.angle);
    const long double c = std::cos(rad), s = std::sin(rad);
    const int R = findshaperadius(r.angle);
    twheelrowdefn front{}, back{};
    int previousx = 0;
    int radius = 0;
    for (int j = 0; j < 37; ++j) {
      bool rowend = false;
      // The last point is pulled back onto the outline: with R 2950 the spoke runs 0, 200 and so
      // on to 2800, then 2950. The 37 places reach 7200, and places not used keep their default
      // value.
      if (radius >= R) {
        radius = R;
        rowend = true;
      }
      r.x = roundint(c * radius - r.hmove);
      r.y = roundint(s * radius - r.vmove);
      r.diasag = 2 * roundint(std::sqrt(static_cast<long double>(r.x) * r.x + static_cast<long double>(r.y) * r.y));
      r.power = cylpoweratangle(r.Stdcyl, r.StdShapeAxis, roundint(r.angle)) + r.Stdsph;
      r.f1 = r.front;
      r.f2 = r.power - r.f1;
      if (r.lensform == '4') {
        (void)variadjustatangle(r.add, r.x, log, r.y, r.angle);
      } else if (r.lensform == '5') {
        (void)degradjustatangle(r.add, log, r.angle);
      } else if (r.lensform == '3') {
        if (execadjustatangle(r.add, r.y, log, r.blankv, r.angle) && r.blankh != 0) {
          // Inside the segment the sag is measured from a centre shifted sideways by blankh, so x
          // and diasag are worked out again.
          r.x = roundint(c * radius - r.hmove - r.blankh);
          r.diasag = 2 * roundint(std::sqrt(static_cast<long double>(r.x) * r.x + static_cast<long double>(r.y) * r.y));
        }
      }
      const int d = roundint(r.calcprismradius -
                             std::cos(degtorad(static_cast<long double>(r.angle) - r.calcprismbase + 180)) * r.diasag / 2.0L);
      r.prismsub = prismthickness(r.calcprism, roundint(d / 50.0L), 1498);
      if (r.Lenticular) {
        r.Bowlfsag = calcsag(r.f1, r.Bowldia, 1498, r.Asphpercent);
        r.Bowlrsag = calcsag(r.carrier, r.Bowldia, 1498, 100);
        r.Carriersag = calcsag(r.carrier, r.catdia, 1498, 100);
        r.frontsag = r.Bowlfsag - r.Bowlrsag + r.Carriersag;
      } else {
        r.frontsag = calcsag(r.f1, r.diasag, 1498, r.Asphpercent);
      }
      r.backsag = calcsag(r.f2, r.diasag, 1498, 100);
      const int px = r.eyecode == 1 ? -r.x : r.x;
      const int frontz = 1000 - (r.frontsag - r.prismsub + r.prismcentsub);
      // Both heights are offset by 1000, so frontz less backz is the thickness at the point:
      // centsub less the front and back sags, corrected for prism.
      const int backz = r.backsag - r.centsub + 1000;
      // Neighbouring points lie 200 apart at most, so a larger jump in x comes from the blankh
      // shift and ends the spoke after this point.
      if (j > 0 && std::abs(px - previousx) > 200) rowend = true;
      previousx = px;
      front[static_cast<std::size_t>(j)] = xyzdefn{px, r.y, frontz};
      back[static_cast<std::size_t>(j)] = xyzdefn{px, r.y, backz};
      dump.Add(padint6(k) + "\t" + padfloat10(r.angle) + "\t" + padint6(j) + "\t" + padint6(px) +
               "\t" + padint6(r.y) + "\t" + padint6(frontz) + "\t" + padint6(backz) + "\t" +
               booltotext(rowend));
      if (rowend) break;
      radius += 200;
    }
    // For eyecode 1 the x values are mirrored, so the rows must be mirrored too to stay in angle
    // order: spoke 0 goes to row 64, 64 to 0 and 65 to 127.
    const int row = r.eyecode == 1 ? (k <= 64 ? 64 - k : 192 - k) : k;
    r.frontxyzdata[static_cast<std::size_t>(row)] = front;
    r.backxyzdata[static_cast<std::size_t>(row)] = back;
  }
  if (debugfolder.empty()) return true;
  const std::string name =
      addslash(debugfolder) + "lastxyz-" + (r.eyecode == 1 ? "L" : "R") + ".txt";
  if (writecalctextfile(dump, name)) return true;
  addlog("Surface mesh could not be saved to " + name);
  return false;
}
