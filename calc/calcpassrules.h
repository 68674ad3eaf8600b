// The small rules of the surfacing calculation's passes, kept apart from the calculation
// object so each can be read and checked on its own: requested thicknesses, the edge reduction
// a prism allows, the material minimum centre, the frame edge of a frame type, the blank for
// a diameter, the stop rule of the passes, the final-thickness rules and the knife steps.
//
// Units: lengths and thicknesses in 1/100 mm, powers in 1/100 D, index times 1000, blank
// sizes in whole millimetres where a parameter says so. Rounding is to the nearest whole
// number with halves to even; div truncates toward zero.
#pragma once

#include <string>

// A requested thickness against the computed one: a request of 0 keeps the computed value,
// a request of at least 75 % of it is taken, a smaller request gives 75 % of the computed
// value, rounded.
[[nodiscard]] int applyrequest(int computed, int requested);

// What the calculation service asks of the edge reduction (see edgereductionlimit).
struct edgereductionservice {
  bool present = false;       // calculation-service data attached
  bool worktodia = false;     // calculated to a diameter
  int builtinthin = 0;        // the service's built-in thinning
  int blankh = 0;             // the service's horizontal blank position
  bool fullsizeuncuts = false;
};

// How much the required edge may be reduced where the prism makes the edge thicker than the
// centre: 0 when prismsub >= prismcentsub; else h = prismcentsub - prismsub (halved unless
// the lens is a varifocal '4'), limited to 40 without service data, to the service's
// power-dependent limit with it.
[[nodiscard]] int edgereductionlimit(int power, int prismsub, int prismcentsub, char lensform,
                                     const edgereductionservice& service);

// Minimum centre a material needs: 100; for an index below 1530, 200 lowered to 190 / 170 /
// 160 / 150 when the start power is below -1.00 / -2.00 / -3.00 / -4.00 D.
[[nodiscard]] int materialminimumcentre(int refindex, int startpower);

// True for "Rimless" and "Thick Rimless".
[[nodiscard]] bool rimlessframe(const std::string& frametype);
// True for "Plastic" and "Metal".
[[nodiscard]] bool fullrimframe(const std::string& frametype);
// Standard edge (stdedgedefaults) of a frame type; types without their own entry use the
// plastic one.
[[nodiscard]] int frametypeedge(const std::string& frametype);
// Drill-point thickness of a rimless frame: the thick-rimless edge for "Thick Rimless",
// the rimless edge otherwise.
[[nodiscard]] int rimlessthickness(const std::string& frametype);

// The diameter through a point cut to the whole millimetre when it is 1 to 3 hundredths over
// it (7002 gives 7000, 7004 stays).
[[nodiscard]] int cutdiasag(int diasag);

// Varifocal edge power near the top of the lens: for 0 <= power <= 100 and 0 <= angle <= 180
// the power is raised by 0.50 D, less 0.25 D for 30..150 and less 0.25 D again for 60..120.
[[nodiscard]] int varifocaledgepower(int power, double angle);

// The catalogue diameter: 0 gives 7000, a value below 100 is millimetres.
[[nodiscard]] int defaultcatdia(int catdia);

// Vertical size (mm) of the blank shape for a calculation to a diameter d (mm).
[[nodiscard]] int diameterblankheight(int d, bool roundblank, bool fullsizeuncuts);

// The stop rule of the passes: pass i (counted from 1) with the centre moved by delta.
[[nodiscard]] bool passsettled(int i, int delta, bool usingchart);

// Largest thinning of the final thickness: 25 % of the centre, at least 0.50 mm.
[[nodiscard]] int thinninglimit(int centsub);

// The increase the average rule asks for: L the limit; 0 when the centre or the thin edge is
// not below L + 0.20 mm or the increase is 0.05 mm or less; capped at 0.30 mm when the centre
// is above L. av receives the average of centre and thin edge.
[[nodiscard]] int averageincrease(int centsub, int thinedge, int limit, int& av);

// A thickness rounded to 0.1 mm (halves to even).
[[nodiscard]] int roundtotenth(int value);

// The diameter step of the knife search for an edge short of the knife allowance:
// round((edge - allowance) / 50) * 100, and -50 when that is 0.
[[nodiscard]] int knifestep(int edge, int knifeallowance);

// Thickness change (1/100 mm) at an edge point of shape radius r along angle a that a vertical
// prism thinning p causes; R is the shape radius at the prism's base (90 for p < 0, else 270).
[[nodiscard]] int prismthinedgechange(int p, double a, int r, int R);

// The vertical prism thinning that levels the edges at 90 and 270 degrees: e90, e270 the
// edges there, r90, r270 the shape radii, current the prism thinning worked.
[[nodiscard]] int bestprismthin(int e90, int e270, int r90, int r270, int current);

// Half diameter of an oval of width w and height h towards the angle (degrees).
[[nodiscard]] int ovalradiusat(int w, int h, double angle);

// A diameter rounded to whole millimetres, in 1/100 mm.
[[nodiscard]] int roundtomm(long double value);
