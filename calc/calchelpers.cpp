// Helpers of Tcalcsi around the passes: ring check, box shape, curve from sag, chart switch.
#include <algorithm>
#include <cmath>

#include "calc/calcresults.h"
#include "calc/calcsimn.h"
#include "traces/traceround.h"

// Supplies small services around the calculation: it raises the nominal diameter to a required
// ring while keeping the effective surplus, builds a box outline, turns a sag back into a curve
// and loads the service's chart. Ring values above 100 are taken as hundredths.
void Tcalcsi::CheckRing(int ring) {
  if (ring != 0 && ring > 100) ring /= 100;
  const int minuncut = Vezquarodata ? Vezquarodata->MinUncutDia : 0;
  if (minuncut > ring) ring = minuncut;
  if (rxrec.nomdia < ring) {
    const int diff = rxrec.effdia - rxrec.nomdia;
    rxrec.nomdia = ring + 1;
    rxrec.effdia = diff > 0 ? rxrec.nomdia + diff : rxrec.nomdia;
  }
}

void Tcalcsi::makeboxshape(int width, int height, int circle) {
  const long double A = width * 50.0L, B = height * 50.0L;
  const long double Rc = circle == 0 ? A + 50 : circle * 50.0L;
  Radiilist.clear();
  const int n = ShapePoints > 0 ? ShapePoints : 360;
  for (int i = 1; i <= n; ++i) {
    const long double theta = i * 360.0L / n;
    const long double c = std::fabs(std::cos(degtorad(theta)));
    const long double s = std::fabs(std::sin(degtorad(theta)));
    long double r = Rc;
    if (c * Rc > A) r = std::min(r, A / c);
    // Clips the circle to the box side: height 30 gives B 1500, so a circle radius of 2800 becomes
    // 1500 at 90 degrees.
    if (s * Rc > B) r = std::min(r, B / s);
    Radiilist.addradiilist(static_cast<double>(theta), roundint(r));
  }
}

int Tcalcsi::curvefromsag(int index, int dia, int sag, int asph) {
  if (sag == 0) return 0;
  const int D = dia < 100 ? dia * 100 : dia;
  const long double h = D / 2;
  if (asph == 0) asph = 100;
  const long double dmm = D / 100.0L;
  auto curvefor = [&](long double k) {
    // Sag 500 over diameter 7000 gives radius 12500, and index 1498 then yields curve 398. The
    // zero check above prevents a division by zero.
    const long double R = (static_cast<long double>(sag) * sag + k * h * h) / (2.0L * sag);
    return (index - 1000) / R * 10000.0L;
  };
  if (asph == 100) return roundint(curvefor(1));
  long double k = (1.0L - (dmm - 32) / 600.0L + asph / 100.0L) / 2.0L;
  long double curve = curvefor(k);
  if (curve < 350) {
    k = (1.0L - (dmm - 32) / 800.0L + asph / 100.0L) / 2.0L;
    curve = curvefor(k);
  }
  return roundint(curve);
}

void Tcalcsi::CheckChart() {
  // Cleared first, so a chart from an earlier calculation does not stay switched on.
  UsingChart = false;
  if (!Vezquarodata || Vezquarodata->Chartfilename.empty()) return;
  addlog("Using chart " + Vezquarodata->Chartfilename);
  loadchart(Vezquarodata->Chartfilename);
}
