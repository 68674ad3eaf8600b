/*
 * Checks the lens formulas with tables of whole numbers and expected results. Powers and prisms
 * are in 1/100 dioptre, most lengths in 1/100 mm, the index in thousandths and angles in degrees;
 * eye 0 is right and 1 left. Many functions hand results back through reference arguments, so the
 * loops work on copies or on start values that no correct result would have. Values that cannot be
 * calculated are expected to throw calcoverflow.
 */
#include <gtest/gtest.h>

#include <string>

#include "traces/lensoptics.h"

namespace {

struct SagCase { int curve, dia, index, asph, sag; };

// First row: the radius is (1498 - 1000) / 6.00 = 83 mm, or 8300. The sag over the half diameter
// is 8300 - sqrt(8300^2 - 3000^2) = 561. At curve 5000 the radius is only 996, less than the half
// diameter of 3000, so the sag stops at the radius.
TEST(Optics, Sag) {
  const SagCase cases[] = {
      {600, 6000, 1498, 100, 561},   {-600, 6000, 1498, 100, -561},
      {600, 6000, 1498, 80, 490},    {0, 6000, 1498, 100, 0},
      {5000, 6000, 1498, 100, 996},  // diameter past the sphere: the hemisphere
      {600, 6000, 1000, 100, 0},     // flat index gives a zero radius
  };
  for (const auto& c : cases)
    EXPECT_EQ(calcsag(c.curve, c.dia, c.index, c.asph), c.sag) << c.curve << " " << c.asph;
}

// Transposing adds the cylinder to the sphere, turns its sign and moves the axis by 90 degrees:
// 100 / 50 x 10 becomes 150 / -50 x 100. M and N ask for minus form like '-'. A cylinder already
// in the wanted form and a zero cylinder stay as they are, and an axis that would be 0 is given as
// 180.
TEST(Optics, Transpose) {
  struct Case { int sph, cyl, axis; char form; int rs, rc, ra; };
  const Case cases[] = {
      {100, 50, 10, '-', 150, -50, 100},  {100, 50, 10, '+', 100, 50, 10},
      {100, 50, 100, 'M', 150, -50, 10},  {150, -50, 100, '+', 100, 50, 10},
      {150, -50, 100, 'N', 150, -50, 100}, {200, 0, 45, '-', 200, 0, 45},
      {0, 75, 90, '-', 75, -75, 180},
  };
  for (const auto& c : cases) {
    int s = c.sph, cy = c.cyl, a = c.axis;
    transposecyl(s, cy, a, c.form);
    EXPECT_EQ(s, c.rs);
    EXPECT_EQ(cy, c.rc);
    EXPECT_EQ(a, c.ra);
  }
}

// The power is the cylinder times the squared sine of the angle from its axis: none along the
// axis, all of it across, and 100 x 0.25 = 25 at 30 degrees.
TEST(Optics, CylPowerAtAngle) {
  EXPECT_EQ(cylpoweratangle(200, 90, 90), 0);
  EXPECT_EQ(cylpoweratangle(200, 90, 180), 200);
  EXPECT_EQ(cylpoweratangle(-200, 0, 45), -100);
  EXPECT_EQ(cylpoweratangle(100, 0, 30), 25);
}

}  // namespace

namespace {

TEST(Optics, SurfaceFormulas) {
  // Back sag 1.00 mm over 60 mm with index 1.498: radius (100^2 + 3000^2) / 200 = 45050.
  EXPECT_EQ(calcbackcurve(1498, 60, 0, 100, 200, 100), -110);
  // A diameter of 60 and one of 6000 give the same curve, so whole millimetres and 1/100 mm are
  // both accepted.
  EXPECT_EQ(calcbackcurve(1498, 6000, 0, 100, 200, 100), -110);
  EXPECT_EQ(calcbackcurve(1498, 60, 0, 0, 100, 100), 0);
  double factor = 0;
  EXPECT_EQ(curveto1498(600, 0, factor), 600);
  EXPECT_DOUBLE_EQ(factor, 1.0);
  // The factor is 498 / (1600 - 1000) = 0.83, and 600 x 0.83 = 498. The index 0 above leaves the
  // curve alone with factor 1.
  EXPECT_EQ(curveto1498(600, 1600, factor), 498);
  EXPECT_NEAR(factor, 0.83, 1e-9);
  EXPECT_NEAR(effectivefrontpower(600, 0, 1498, true), 6.0, 1e-12);
  EXPECT_NEAR(effectivefrontpower(500, 500, 1500, false), 5.0 / (1 - 0.005 * 5 / 1.5), 1e-9);
  int cross = 0, base = 0;
  // The base curve is the power less the front, 200 - 600 = -400. The cylinder of -100 is added
  // for the cross curve, -500, which is also the value returned.
  EXPECT_EQ(calcbackcurves(600, 0, 1498, 200, -100, 1.0, cross, base, true), -500);
  EXPECT_EQ(base, -400);
  EXPECT_EQ(cross, -500);
  // 2.00 prism dioptres over half the diameter deviate 0.02 x 30 = 0.6 mm; divided by 1.5 - 1 that
  // is 1.2 mm, or 120.
  EXPECT_EQ(prismthickness(200, 60, 1500), 120);
  EXPECT_EQ(effectivediaatangle(70, 600, 200, 0, 90), 70);   // above the add
  EXPECT_EQ(effectivediaatangle(70, 600, 0, 0, 270), 70);    // no add
  // With an add of 300 the curve below is 900 in place of 600, so the full 70 mm can't be used.
  // The sag check bounds the answer without fixing the exact diameter.
  const int usable = effectivediaatangle(70, 600, 300, 100, 270);
  EXPECT_LT(usable, 70);
  EXPECT_LT(calcsag(900, usable * 100, 1498, 100), calcsag(600, 7000, 1498, 100) + 200);
}

// The rows sit on the limits of the steps: 75 still gives 600 and 74 drops to 450, -200 gives 450
// and -201 gives 400. Moving a limit by one breaks a row.
TEST(Optics, DefaultBaseCurve) {
  struct Case { int sph, cyl, base; };
  const Case cases[] = {
      {1300, 0, 1350}, {1250, 0, 1300}, {1150, 0, 1300}, {1100, 0, 1200}, {1000, 0, 1100},
      {900, 0, 1000},  {750, 0, 900},   {650, 0, 800},   {500, 0, 700},   {75, 0, 600},
      {74, 0, 450},    {-200, 0, 450},  {-201, 0, 400},  {-400, 0, 300},  {-600, 0, 200},
      {-750, 0, 150},  {-751, 0, 1},
      {0, 100, 600},   // transposed to +1.00 / -1.00 first
  };
  for (const auto& c : cases) EXPECT_EQ(defaultbasecurve(c.sph, c.cyl, 90), c.base) << c.sph;
}

TEST(Optics, DecentrationPrism) {
  struct Case { int hdec, vdec, sph, cyl, axis, eye, prism, base; };
  const Case cases[] = {
      {500, 0, 400, 0, 0, 0, 200, 0},     // 5 mm, +4.00: 2.00 base 0
      {500, 0, 400, 0, 0, 1, 200, 180},   // the same for the left eye
      {-500, 0, 400, 0, 0, 0, 200, 180},
      {0, 500, -400, 0, 0, 0, 200, 270},
      {0, 500, 0, 400, 0, 1, 200, 90},    // across a horizontal axis: the full power
      {500, 0, 0, 400, 90, 0, 200, 0},    // across it: the full power
      {300, 400, 200, 0, 0, 0, 100, 53},
  };
  for (const auto& c : cases) {
    // Both start at -1 because 0 is a valid result here; an output left unwritten would otherwise
    // pass. The last row has 5 mm of decentration at 2.00, so 1.00 prism, with the base at
    // atan(4/3) = 53 degrees.
    int prism = -1, base = -1;
    decentrationprism(c.hdec, c.vdec, c.sph, c.cyl, c.axis, prism, base, c.eye);
    EXPECT_EQ(prism, c.prism) << c.hdec << "," << c.vdec;
    EXPECT_EQ(base, c.base) << c.hdec << "," << c.vdec;
  }
}

// Parts of 1 or 2 hundredths count as none: -100 with 2 gives 180, not the 179 that rounding would
// give. A result that rounds to 360 is given as 0. For the left eye the horizontal part is
// mirrored, so even no prism at all gives 180.
TEST(Optics, PrismBaseAngle) {
  struct Case { int eye; double h, v; int angle; };
  const Case cases[] = {
      {0, 0, 0, 0},     {0, 2, 2, 0},      {0, -100, 2, 180}, {0, 0, 100, 90},
      {0, 1, -100, 270}, {0, 100, 100, 45}, {0, -100, 100, 135}, {0, -100, -100, 225},
      {0, 100, -100, 315}, {0, -1000, 3, 180}, {0, 1000, -3, 0},
      {1, 0, 0, 180},   {1, 100, 100, 135}, {1, 0, 100, 90},  {1, -100, 0, 0},
      {1, 100, -100, 225},
  };
  for (const auto& c : cases)
    EXPECT_EQ(prismbaseangle(c.eye, c.h, c.v), c.angle) << c.eye << " " << c.h << " " << c.v;
}

TEST(Optics, SplitAndResultantPrism) {
  int h = 0, v = 0;
  std::string hw, vw;
  // 500 at 127 degrees has the parts 500 x cos = -301 and 500 x sin = 399; the sign goes into the
  // words, not the numbers. The last argument is the rounding step, so 130 becomes 125 with a step
  // of 25.
  splitprism(0, 500, 127, h, v, hw, vw, 1);
  EXPECT_EQ(h, 301);
  EXPECT_EQ(v, 399);
  EXPECT_EQ(hw, "OUT");
  EXPECT_EQ(vw, "UP");
  splitprism(1, 200, 0, h, v, hw, vw, 25);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(hw, "OUT");
  EXPECT_EQ(vw, "UP");
  splitprism(0, 130, 270, h, v, hw, vw, 25);
  EXPECT_EQ(v, 125);
  EXPECT_EQ(vw, "DOWN");

  int prism = 0, base = 0;
  resultantprism(prism, base, 300, 400, "OUT", "UP", 0);
  EXPECT_EQ(prism, 500);
  EXPECT_EQ(base, 127);
  int prism2 = 0, base2 = 0;
  // The words decide which value is horizontal, so the pair may come in either order and in lower
  // case. The calls below show that one letter is enough.
  resultantprism(prism2, base2, 400, 300, "up", "out", 0);
  EXPECT_EQ(prism2, 500);
  EXPECT_EQ(base2, 127);
  // prism and base still hold 500 and 127 from the first call. The result of 300 shows that old
  // contents are replaced, not added to.
  resultantprism(prism, base, 300, 0, "o", "", 1);
  EXPECT_EQ(prism, 300);
  EXPECT_EQ(base, 0);
  resultantprism(prism, base, 0, 200, "IN", "D", 0);
  EXPECT_EQ(base, 270);
}

TEST(Optics, CombinePrism) {
  struct Case { int prism, base, prism2, base2; char op; int rprism, rbase; };
  const Case cases[] = {
      {0, 0, 300, 90, '-', 300, 270},     // zero first prism, subtracted: base reversed
      {0, 0, 300, 90, '+', 300, 90},
      {0, 0, 300, 90, 'A', 300, 90},
      {200, 0, 0, 90, '+', 200, 0},       // nothing to combine
      {300, 0, 400, 90, '+', 500, 53},
      {300, 0, 300, 0, '-', 0, 0},
      {300, 0, 100, 180, 'A', 200, 0},
  };
  for (const auto& c : cases) {
    // combineprism overwrites its first prism and base, so copies keep the table row intact for
    // the messages.
    int prism = c.prism, base = c.base;
    combineprism(0, prism, base, c.prism2, c.base2, c.op);
    EXPECT_EQ(prism, c.rprism) << c.prism << c.op << c.prism2;
    EXPECT_EQ(base, c.rbase) << c.prism << c.op << c.prism2;
  }
}

TEST(Optics, BaseWords) {
  EXPECT_EQ(basedirtoangle("UP", 0), 90);
  EXPECT_EQ(basedirtoangle("DOWN", 1), 270);
  EXPECT_EQ(basedirtoangle("IN", 0), 0);
  EXPECT_EQ(basedirtoangle("IN", 1), 180);
  EXPECT_EQ(basedirtoangle("OUT", 0), 180);
  EXPECT_EQ(basedirtoangle("OUT", 1), 0);
  // Direction words are matched in capitals only; -1 marks a word that isn't known. The text
  // version hands such a word back unchanged, which also lets a ready number like "45" through.
  EXPECT_EQ(basedirtoangle("in", 0), -1);
  EXPECT_EQ(basedirtoanglestr("OUT", 1), "0");
  EXPECT_EQ(basedirtoanglestr("45", 1), "45");
  EXPECT_EQ(basedirtoanglestr("up", 1), "up");
  EXPECT_EQ(prismapexangle(0, 1500), 0);
  // 10 prism dioptres at 1.5: deviation 5.71 degrees, apex 11.15 degrees.
  EXPECT_EQ(prismapexangle(1000, 1500), 1115);
}

TEST(Optics, PdAndHeights) {
  // A value for one eye is taken from half the frame value: 3500 - 3150 = 350. A value for both
  // eyes is halved first, and a small one like 400 is taken as a decentration already.
  EXPECT_EQ(pdtodecentration(3150, 7000), 350);
  EXPECT_EQ(pdtodecentration(6300, 7000), 350);
  EXPECT_EQ(pdtodecentration(400, 7000), 400);
  // Half of 6301 is 3150.5, which leaves 349.5 and is cut to 349.
  EXPECT_EQ(pdtodecentration(6301, 7000), 349);
  EXPECT_EQ(pdtodecentration(3600, 7000), -100);
  EXPECT_EQ(pdtodecentration(7101, 7000), -50);  // truncated toward zero
  EXPECT_EQ(binoculartomonopd(6350), 3150);      // truncated to 63 mm
  EXPECT_EQ(binoculartomonopd(3200), 3200);
  EXPECT_EQ(pdtomonopd(6350, 7000), 3200);       // rounded to 64 mm
  EXPECT_EQ(pdtomonopd(6250, 70), 3100);         // 62.5 rounds to even
  EXPECT_EQ(pdtomonopd(6350, 0), 3150);
  // 3 mm is too small for a PD and counts as decentration: 35 - 3 = 32 mm.
  EXPECT_EQ(pdtomonopd(300, 70), 3200);
  EXPECT_EQ(pdtomonopd(3100, 7000), 3100);

  // The code says where the value is measured from: '0' the centre itself, '1' above it, '2' below
  // it, '3' up from the bottom, '4' down from the top; another letter acts as '1'. With depth 3600
  // the centre is 1800, so 500 with '3' is a drop of 1800 - 500 = 1300. The rise is the drop with
  // its sign turned, and a depth of 36 is read as millimetres.
  struct Case { int value; char code; int depth; int height, drop, rise; };
  const Case cases[] = {
      {500, '0', 3600, 1800, 0, 0},      {500, '1', 36, 2300, -500, 500},
      {500, '2', 3600, 1300, 500, -500}, {500, '3', 3600, 500, 1300, -1300},
      {500, '4', 3600, 3100, -1300, 1300}, {500, 'X', 3600, 2300, -500, 500},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(htdirtoheight(c.value, c.code, c.depth), c.height) << c.code;
    EXPECT_EQ(htdirtodrop(c.value, c.code, c.depth), c.drop) << c.code;
    EXPECT_EQ(htdirtorise(c.value, c.code, c.depth), c.rise) << c.code;
  }
  EXPECT_EQ(digittochar(0), '0');
  EXPECT_EQ(digittochar(4), '4');
  EXPECT_EQ(rotatingsegrise(1, 100, 100), 0);
  EXPECT_EQ(rotatingsegrise(28, 0, 0), 0);
  EXPECT_EQ(rotatingsegrise(28, 400, 300), 44);  // e = 1000: sqrt(1000^2 + 300^2) - 1000
}

TEST(Optics, Angles) {
  // No direction at all counts as straight up, 90, and not as 0.
  EXPECT_EQ(angleofxy(0, 0), 90);
  EXPECT_EQ(angleofxy(0, -3), 270);
  EXPECT_EQ(angleofxy(-5, 0), 180);
  EXPECT_EQ(angleofxy(5, 0), 0);
  EXPECT_DOUBLE_EQ(angleofxy(-5, -5), 225);
  EXPECT_DOUBLE_EQ(angleofxy(5, 5), 45);
  EXPECT_DOUBLE_EQ(angleofxy(-5, 5), 135);
  EXPECT_DOUBLE_EQ(angleofxy(5, -5), 315);
  EXPECT_EQ(angleofxyreal(0, 0), 90);
  EXPECT_EQ(angleofxyreal(-0.5, 0), 180);
  EXPECT_DOUBLE_EQ(angleofxyreal(1, 1), 45);
  EXPECT_EQ(mirrorangle(0), 180);
  EXPECT_EQ(mirrorangle(90), 90);
  // The mirror is 180 less the angle, plus 360 when that is negative: 180 - 200 + 360 = 340.
  EXPECT_EQ(mirrorangle(200), 340);
  EXPECT_EQ(mirrorangle(180), 0);
  EXPECT_EQ(mirrorangle(270), 270);
}

TEST(Optics, CodeMaps) {
  const char* ltyp[] = {"", "SV", "BI", "EX", "PR", "PR", ""};
  for (int form = 0; form <= 6; ++form) EXPECT_EQ(lensformtoltyp(form), ltyp[form]);
  struct Mat { int index; char letter; int type; };
  const Mat mats[] = {{1600, 'P', 5}, {1530, 'P', 6}, {1500, 'G', 3}, {1600, 'M', 3},
                      {1586, 'P', 2}, {1591, 'P', 2}, {1592, 'P', 5}, {1521, 'P', 6},
                      {1520, 'P', 1}, {1537, 'P', 1}, {1540, 'P', 1}, {1541, 'P', 5}};
  // For letter P the type depends on index bands, and the rows test both sides of their limits,
  // such as 1520 and 1521 or 1591 and 1592. G and M give type 3 in the rows here.
  for (const auto& m : mats) EXPECT_EQ(indextolmattype(m.index, m.letter), m.type) << m.index;
  // A number in the text wins over the two codes; empty text or one that is no number falls back
  // to them.
  EXPECT_EQ(ftyptoframetype(1, 1, "7"), 7);
  EXPECT_EQ(ftyptoframetype(3, 3, ""), 2);
  EXPECT_EQ(ftyptoframetype(3, 2, "x"), 3);
  EXPECT_EQ(ftyptoframetype(2, 1, ""), 1);
  EXPECT_EQ(ftyptoframetype(1, 1, ""), 0);
  struct Frame { int type, ftyp, etyp; };
  const Frame frames[] = {{0, 1, 1}, {6, 1, 1}, {1, 2, 1}, {5, 2, 1}, {7, 2, 1},
                          {2, 3, 3}, {4, 3, 3}, {3, 3, 2}, {8, 3, 2}, {9, 5, 5}, {-1, 5, 5}};
  for (const auto& f : frames) {
    // The value 5 is in none of the known pairs, so the rows for 9 and -1 show that an unknown
    // type leaves both arguments as they were.
    int ftyp = 5, etyp = 5;
    EXPECT_EQ(frametypetoftyp(f.type, ftyp, etyp), f.ftyp);
    EXPECT_EQ(ftyp, f.ftyp);
    EXPECT_EQ(etyp, f.etyp);
  }
  EXPECT_EQ(commatopoint("1,5;2,25"), "1.5;2.25");
}

TEST(Optics, FinishedCentreFits) {
  struct Case { int power, cyl, ex1, ex2, dia, centre, index, allowance; bool ex3; bool fits; int estimate; };
  const Case cases[] = {
      // +4.00 at 60 mm, 1.498: sag 367, band edge 30, estimate 397.
      {400, 0, 0, 0, 60, 390, 1498, 100, false, true, 397},
      {400, 0, 0, 0, 60, 400, 1498, 100, false, false, 397},   // thinner than ordered
      {400, 0, 0, 0, 60, 290, 1498, 100, false, false, 397},   // beyond the allowance
      {200, 200, 0, 0, 60, 390, 1498, 100, false, true, 397},  // plus cylinder counts
      {-400, 0, 0, 0, 60, 40, 1600, 200, false, true, 150},    // minus: the edge alone
      {-400, 0, 0, 0, 60, 200, 1600, 0, false, false, 150},
      {400, 0, 1, 0, 60, 400, 1498, 100, false, false, -7},
      {400, 0, 0, 2, 60, 400, 1498, 100, false, false, -7},
      {400, 0, 0, 0, 60, 400, 1498, 100, true, false, -7},
  };
  // A lens fits when the estimate is at least the ordered centre and at most that plus the
  // allowance: 397 fits 390 + 100, but not 400 (too thin) or 290 + 100 = 390 (too thick). The
  // start value -7 shows that an order with one of the three extra conditions set is refused
  // before an estimate is written.
  for (const auto& c : cases) {
    int estimate = -7;
    EXPECT_EQ(finishedcentrefits(c.power, c.cyl, 123, c.ex1, c.ex2, c.dia, c.centre, c.index,
                                 c.allowance, c.ex3, estimate),
              c.fits)
        << c.power << " " << c.centre;
    EXPECT_EQ(estimate, c.estimate) << c.power << " " << c.centre;
  }
}

TEST(Optics, Overflow) {
  double factor = 0;
  // An index of 1000 makes the divisor index - 1000 zero. The step of 0 and the index of 0 below
  // are zero divisors too.
  EXPECT_THROW(curveto1498(600, 1000, factor), calcoverflow);
  int h = 0, v = 0;
  std::string hw, vw;
  EXPECT_THROW(splitprism(0, 100, 0, h, v, hw, vw, 0), calcoverflow);
  EXPECT_THROW(effectivefrontpower(100, 0, 0, false), calcoverflow);
  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. 3e9 is past the largest
  // 32-bit int, 2147483647, and throws instead of wrapping.
  EXPECT_EQ(roundint(2.5L), 2);
  EXPECT_EQ(roundint(3.5L), 4);
  EXPECT_EQ(roundint(-2.5L), -2);
  EXPECT_THROW(roundint(3e9L), calcoverflow);
}

}  // namespace
