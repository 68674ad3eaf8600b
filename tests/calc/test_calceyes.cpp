// Whole eyes calculated from their setters, and the knife and oval step.
#include <gtest/gtest.h>

#include <string>

#include "calc/calcresults.h"
#include "calc/calcsimn.h"
#include "tests/calc/calctesthelpers.h"

namespace {

// A frame shape of w x h mm cut by a circle of c mm (0: 1 mm wider than the box).
tradiilist boxshape(int w, int h, int c) {
  Tcalcsi maker;
  maker.makeboxshape(w, h, c);
  tradiilist t;
  t.copyradii(maker.Radiilist);
  return t;
}

struct Eye {
  int sph, cyl, axis, add, pd, ht, htdir;
  int lensform, index;
  int w, h, c, dbl, frametype;
  int eye = 0;
  int hprism = 0;
  const char* hdir = "";
};

void seteye(Tcalcsi& calc, const Eye& e) {
  calc.setrxcalculation(0, 0, e.sph, e.cyl, e.axis, e.add, e.pd, e.ht, e.htdir);
  calc.setlensdata(e.lensform, e.index);
  calc.setprism(0, 0, e.hprism, e.hdir, 0, "");
  calc.setrequest(0, 0, 0);
  calc.rxrec.eyecode = e.eye;
  const tradiilist shape = boxshape(e.w, e.h, e.c);
  calc.setframe(std::to_string(e.w), std::to_string(e.h), std::to_string(e.dbl), e.frametype,
                shape);
}

[[maybe_unused]] std::string dump(const Tcalcsi& calc) {
  const rxrecdefn& r = calc.rxrec;
  return "front=" + std::to_string(r.front) + " centre=" + std::to_string(r.centsub) +
         " thin=" + std::to_string(r.thinedge) + "@" + std::to_string(r.thinedgeangle) +
         " thick=" + std::to_string(r.thickedge) + "@" + std::to_string(r.thickedgeangle) +
         " msu=" + std::to_string(r.msu) + "@" + std::to_string(r.msuangle) +
         " passes=" + std::to_string(calc.passcount) + " B=" + std::to_string(r.CurveB) +
         " A=" + std::to_string(r.CurveA) + " hmove=" + std::to_string(r.hmove) +
         " vmove=" + std::to_string(r.vmove) + " prism=" + std::to_string(r.calcprism) + "@" +
         std::to_string(r.calcprismbase) + " thin=" + std::to_string(r.prismthin) +
         " axis=" + std::to_string(r.axis) + " err=" + r.errormessage;
}

bool haslog(const Tcalcsi& calc, const std::string& line) {
  return calc.debuglog.IndexOf(line) != -1;
}

// Each eye has a 50 mm round frame (DBL 18) unless it says otherwise, index 1.498, PD 34
// (centred: frame PD 68). Sags at 1.498: r = 498 / (C / 100) mm, sag r - sqrt(r^2 - 25^2).

TEST(CalcEyes, PlainMinusLens) {
  Tcalcsi calc;
  seteye(calc, {-200, 0, 0, 0, 3400, 0, 0, 1, 1498, 50, 50, 50, 18, 0});
  EXPECT_EQ(calc.SimpleCalculate(true), "");
  const rxrecdefn& r = calc.rxrec;
  // Front: the standard curve for -2.00 is 4.50. Edge for -2.00: 2.00, so the centre need is
  // the point's minimum 2.00 everywhere. Pass 1 compensates the start power by
  // 100 x 4.5 / (1 - 0.002 x 4.5 / 1.498) - 450 = 2.72 -> 3: -2.03; pass 2 again 2.00,
  // difference 0: two passes.
  EXPECT_EQ(r.front, 450);
  EXPECT_EQ(r.centsub, 200);
  EXPECT_EQ(calc.passcount, 2);
  // Edge 2.00 - (sag(4.50) 2.86 + sag(-6.53) -4.21) = 3.35, rounded half even to 3.40.
  EXPECT_EQ(r.thinedge, 340);
  EXPECT_EQ(r.thickedge, 340);
  EXPECT_EQ(r.edgesub[360], 335);
  // -2.00 - 4.5272 = -6.5272 -> -6.53 on both meridians.
  EXPECT_EQ(r.CurveB, -653);
  EXPECT_EQ(r.CurveA, -653);
  EXPECT_EQ(r.msu, 5200);  // 50 mm + 2 x 1.00
  EXPECT_EQ(r.hmove, 0);
  EXPECT_TRUE(haslog(calc, "Full calculation Shape points to consider = 360"));
  EXPECT_TRUE(haslog(calc, "\tPower in standard index: Sph= -2.00 Cyl=  0.00 Axis=0"));
  EXPECT_TRUE(haslog(calc, "Pass 1"));
  EXPECT_TRUE(haslog(calc, "Pass 2"));
  EXPECT_FALSE(haslog(calc, "Pass 3"));
  EXPECT_TRUE(haslog(calc, "\tLast centre=2.00 This centre=2.00 Difference=0.00"));
  EXPECT_TRUE(haslog(calc, "Final Centre=2.00 Thin Edge=3.40 Thick Edge=3.40"));
}

TEST(CalcEyes, PlusLensSeveralPasses) {
  Tcalcsi calc;
  seteye(calc, {400, 0, 0, 0, 3400, 0, 0, 1, 1498, 50, 50, 50, 18, 0});
  EXPECT_EQ(calc.SimpleCalculate(true), "");
  const rxrecdefn& r = calc.rxrec;
  // Front 6.00 (standard curve for +4.00). The edge 0.30 of +4.00 is raised to the plastic
  // frame edge 0.80. Pass 1: sag(6.00) 4.59 + sag(-2.00) -2.00 -> 2.59 + 0.80 = 3.39; start
  // power 4.00 - (6.08 - 6.00) = 3.92. Pass 2: F2 -2.08, 2.54 + 0.80 = 3.34 (difference
  // 0.05); pass 3: 3.34 again. Final 3.30, edges 0.80.
  EXPECT_EQ(r.front, 600);
  EXPECT_EQ(calc.passcount, 3);
  EXPECT_EQ(r.centsub, 330);
  EXPECT_EQ(r.thinedge, 80);
  EXPECT_EQ(r.thickedge, 80);
  EXPECT_EQ(r.CurveB, -208);  // 4.00 - 6.08 at a 3.30 centre
  EXPECT_TRUE(haslog(calc, "\tLast centre=3.39 This centre=3.34 Difference=0.05"));
  EXPECT_TRUE(haslog(calc, "\tEdge set to frame edge  0.80"));
}

TEST(CalcEyes, SpheroCylinder) {
  Tcalcsi calc;
  seteye(calc, {-100, -200, 180, 0, 3400, 0, 0, 1, 1498, 50, 50, 50, 18, 0});
  EXPECT_EQ(calc.SimpleCalculate(true), "");
  const rxrecdefn& r = calc.rxrec;
  // Plus form -3.00 / +2.00 x 90; front 4.50 (standard for the minus form -1.00). Power at
  // a: -3.00 + 2.00 sin^2(a - 90), after compensation -3.03 + ...; centre 2.00 (edge 2.00).
  EXPECT_EQ(r.Stdsph, -300);
  EXPECT_EQ(r.Stdcyl, 200);
  EXPECT_EQ(r.StdAxis, 90);
  EXPECT_EQ(r.ProdAxis, 180);
  EXPECT_EQ(r.front, 450);
  EXPECT_EQ(r.centsub, 200);
  // Thin edge where the meridian is -1.03 (F2 -5.53): 2.00 - (2.86 - 3.18) = 2.32? No: the
  // sag of -5.53 over 50 mm is -3.04, so 2.00 - (2.86 - 3.04) = 2.18 ... worked exactly:
  // 2.00 - (286 + sag(-553) = -304) = 268 -> 2.70; first such angle 1 (2.00 sin^2(89) = 2.00).
  EXPECT_EQ(r.thinedge, 270);
  EXPECT_EQ(r.thinedgeangle, 1);
  // Thick edge at -3.03 (F2 -7.53, sag -4.91): 4.05 -> 4.00 (half even); the first angle
  // whose cylinder part rounds to 0 is 88.
  EXPECT_EQ(r.thickedge, 400);
  EXPECT_EQ(r.thickedgeangle, 88);
  EXPECT_EQ(r.CurveB, -753);  // -3.00 - 4.5272
  EXPECT_EQ(r.CurveA, -553);
}

TEST(CalcEyes, DecentredInWideFrame) {
  Tcalcsi calc;
  // -3.00 in a 60 x 40 box (corners cut by a 61 mm circle), DBL 18, PD 30.
  seteye(calc, {-300, 0, 0, 0, 3000, 0, 0, 1, 1498, 60, 40, 0, 18, 0});
  EXPECT_EQ(calc.SimpleCalculate(true), "");
  const rxrecdefn& r = calc.rxrec;
  // Frame PD 78: decentration (7800 - 6000) div 2 = 9 mm inwards.
  EXPECT_EQ(r.framepd, 7800);
  EXPECT_EQ(r.hmove, 900);
  // Farthest point: at 169 degrees the shape radius is the circle's 30.50 mm:
  // (-2994, 582) less the move: (-3894, 582), distance 3937.25 -> diameter 78.74 + 2.00.
  EXPECT_EQ(r.msu, 8074);
  EXPECT_DOUBLE_EQ(r.msuangle, 169.0);
  EXPECT_EQ(r.front, 400);  // standard curve for -3.00
  EXPECT_EQ(r.centsub, 200);
  EXPECT_EQ(r.thickedgeangle, 169);
}

TEST(CalcEyes, RimlessLens) {
  Tcalcsi calc;
  seteye(calc, {-200, 0, 0, 0, 3400, 0, 0, 1, 1498, 50, 50, 50, 18, 3});
  EXPECT_EQ(calc.SimpleCalculate(true), "");
  const rxrecdefn& r = calc.rxrec;
  EXPECT_EQ(r.frametype, "Rimless");
  // Drill points at 15 and 165 degrees, 23.50 mm out: the rimless edge 2.20 is their need;
  // their centre need stays below the 2.00 minimum, so the centre is as for the plain lens.
  EXPECT_EQ(r.shaperadius[361], 2350);
  EXPECT_EQ(r.shaperadius[362], 2350);
  EXPECT_EQ(r.centsub, 200);
  EXPECT_EQ(r.thinedge, 340);
  EXPECT_GT(r.edgesub[361], 0);
  EXPECT_LT(r.edgesub[361], r.edgesub[15]);  // 1.50 mm further in: thinner
  EXPECT_TRUE(haslog(calc, "Rimless"));
}

TEST(CalcEyes, VarifocalWithPrism) {
  Tcalcsi calc;
  // +1.00 add 2.00 at 1.600, PD 32, height 20 from the bottom of a 50 x 40 box, 2.00 base in.
  seteye(calc, {100, 0, 0, 200, 3200, 2000, 3, 4, 1600, 50, 40, 0, 18, 0, 0, 200, "IN"});
  EXPECT_EQ(calc.SimpleCalculate(true), "");
  const rxrecdefn& r = calc.rxrec;
  // 65 % prism thinning by default: 1.30 base down.
  EXPECT_EQ(r.prismthinpercent, 65);
  EXPECT_EQ(r.prismthin, 130);
  // 2.00 in (0) with 1.30 down (270): 2.385 -> 2.39 at 327 degrees; at 1.498: 2.39 x 0.83.
  EXPECT_EQ(r.calcprism, 198);
  EXPECT_EQ(r.calcprismbase, 327);
  // +1.00 at 1.600 is 0.83 at 1.498: standard front 6.00.
  EXPECT_EQ(r.Stdsph, 83);
  EXPECT_EQ(r.front, 600);
  EXPECT_EQ(r.hmove, 200);
  EXPECT_EQ(r.vmove, 0);  // 20 mm from the bottom of a 40 mm box
  EXPECT_GE(calc.passcount, 2);
  EXPECT_EQ(r.thinedge, 80);  // a plus lens thins to the frame edge
  EXPECT_TRUE(haslog(calc, "\tAdding prism thin 1.30 gives prism of   2.39 @ 327"));
}

TEST(CalcEyes, LeftAxisMirrored) {
  Tcalcsi calc;
  Eye e{-100, -100, 30, 0, 3400, 0, 0, 1, 1498, 50, 50, 50, 18, 0};
  e.eye = 1;
  seteye(calc, e);
  EXPECT_EQ(calc.SimpleCalculate(true), "");
  EXPECT_EQ(calc.rxrec.axis, 150);
  EXPECT_EQ(calc.rxrec.StdShapeAxis, 180 - calc.rxrec.StdAxis);
}

TEST(CalcEyes, CheckRangesAndChart) {
  Tcalcsi bad;
  seteye(bad, {-200, 0, 0, 0, 3400, 0, 0, 1, 1498, 50, 50, 50, 18, 0});
  bad.rxrec.axis = 200;
  EXPECT_NE(bad.SimpleCalculate(true), "");
  EXPECT_EQ(bad.passcount, 0);
  Tcalcsi anyway;
  seteye(anyway, {-200, 0, 0, 0, 3400, 0, 0, 1, 1498, 50, 50, 50, 18, 0});
  anyway.rxrec.axis = 200;
  EXPECT_EQ(anyway.SimpleCalculate(false), "");  // calculated without the check
  EXPECT_EQ(anyway.passcount, 2);

  Tcalcsi chart;
  seteye(chart, {-200, 0, 0, 0, 3400, 0, 0, 1, 1498, 50, 50, 50, 18, 0});
  chart.UsingChart = true;  // a chart decides: one pass per round
  EXPECT_EQ(chart.SimpleCalculate(true), "");
  EXPECT_EQ(chart.passcount, 1);
}

TEST(CalcEyes, DiameterBlank) {
  struct Case { int dia; bool round; const char* line; };
  const Case cases[] = {{55, false, "Use dia:55 Horiz:55 Vert:50"},
                        {70, false, "Use dia:70 Horiz:70 Vert:60"},
                        {45, false, "Use dia:45 Horiz:45 Vert:45"},
                        {55, true, "Use dia:55 Horiz:55 Vert:55"}};
  for (const auto& c : cases) {
    Tcalcsi calc;
    calc.setrxcalculation(c.dia, 0, -200, 0, 0, 0, 3200, 0, 0);
    calc.setlensdata(1, 1498);
    calc.RoundBlank = c.round;
    EXPECT_EQ(calc.SimpleCalculate(true), "") << c.dia;
    EXPECT_TRUE(haslog(calc, c.line)) << c.line;
    EXPECT_EQ(calc.rxrec.hmove, 0);
    EXPECT_EQ(calc.rxrec.vmove, 0);
  }
}

TEST(KnifeEdge, PlusLensKnifeSearch) {
  Vezquarocalcdefn svc;
  knifeservice(svc, false);
  Tcalcsi calc;
  calc.Vezquarodata = &svc;
  seteye(calc, {400, 0, 0, 0, 3400, 0, 0, 1, 1498, 50, 50, 50, 18, 0});
  EXPECT_EQ(calc.SimpleCalculate(true), "");
  const rxrecdefn& r = calc.rxrec;
  // Round 0 is the plus-lens case: three passes, centre 3.30, F2 -2.08. From the 70 mm blank
  // the knife search comes down to the blank need 52 mm at every angle (edge 0.54). The
  // zero-knife diameter (55.50) is larger, so the knife must clear the blank need by 1 mm:
  // the difference between 53 and 52 mm, 2.87 - 2.76, plus 0.10 = 0.21 ("Min thick CD").
  EXPECT_TRUE(haslog(calc, "\tIncrease thickness by 0.21 as Knife dia 52.00 <= MSU 52.00 @ 5"));
  EXPECT_TRUE(haslog(calc, "\tMin thick CD   3.51 from   3.30 by   0.21"));
  // Round 1 goes on counting passes: 4 and 5 at the raised centre 3.51 (front compensation
  // 0.09: F2 -2.09), which finishes as 3.50.
  EXPECT_TRUE(haslog(calc, "Pass 4"));
  EXPECT_TRUE(haslog(calc, "\tIncreased for knife to 3.51"));
  EXPECT_EQ(calc.passcount, 5);
  EXPECT_EQ(r.centsub, 350);
  // Its knife search: 3.50 - (sags at 70 mm 5.16) = -1.66: round(-2.16 / 0.5) = -4 -> 66 mm;
  // -1.04 -> 63; -0.62 -> 61; -0.35 -> 59; -0.09 -> 58; 0.04 -> 57; 0.16 -> 56; 0.28 ->
  // 55.5 (the least step); 0.34 -> 55; 0.40 -> 54.5; 0.46 -> 54 with 0.52, above 0.50.
  for (int a = 5; a <= 360; a += 5) EXPECT_EQ(r.blankknifedia[a], 5400) << a;
  EXPECT_EQ(r.blankknifeedge[5], 52);
  EXPECT_EQ(r.blankknifedia[7], 0);  // only every 5 degrees
  EXPECT_EQ(r.minknifedia, 5400);
  EXPECT_EQ(r.minknifeang, 5);
  // Zero-knife search (stop at 0.10, steps from the edge itself): 70, 67, 65, 63, 62, 61, 60,
  // 59.5, 59, 58.5, 58 (0.04), 57.5 with 0.10.
  EXPECT_EQ(r.zeroknifedia, 5750);
  // No oval allowed: the round blank 52.00 + 0.30 -> 52 mm.
  EXPECT_EQ(r.Ellw, 5200);
  EXPECT_EQ(r.Ellh, 5200);
  // The knife now clears the blank need: no further increase.
  EXPECT_EQ(r.Increaseforknife, 0);
  EXPECT_FALSE(r.Ovaledgeerror);
}

TEST(KnifeEdge, OvalEdgeNotObtained) {
  Vezquarocalcdefn svc;
  knifeservice(svc, false);
  svc.KnifeAllowance = 300;  // more edge than the blank can give
  Tcalcsi calc;
  calc.Vezquarodata = &svc;
  seteye(calc, {400, 0, 0, 0, 3400, 0, 0, 1, 1498, 50, 50, 50, 18, 0});
  EXPECT_EQ(calc.SimpleCalculate(true), "");
  const rxrecdefn& r = calc.rxrec;
  // Round 0: the search ends at the blank need 52 mm with 0.54 (70 -> 60 -> 53 -> 48, held at
  // 52): 3.00 - 0.54 = 2.46 short; the centre may grow by 0.90 at most.
  EXPECT_TRUE(haslog(calc, "\tIncrease thickness by 2.46 as Knife edge 0.54 < Required Knife edge of 300"));
  EXPECT_TRUE(haslog(calc, "\tMin thick CD   4.20 from   3.30 by   0.90"));
  // Round 1 at 4.20 is still short: the loop gives up and restores the thicknesses.
  EXPECT_TRUE(haslog(calc, "Oval edge not obtained"));
  EXPECT_TRUE(haslog(calc, "Restore Original"));
  EXPECT_TRUE(r.Ovaledgeerror);
  EXPECT_TRUE(r.KeepOrigsubs);
  EXPECT_EQ(r.Increaseforknife, 0);
  EXPECT_EQ(r.centsub, 330);
  EXPECT_TRUE(r.Minthkcdnotposs);
}

TEST(KnifeEdge, MinusLensNeverKnifes) {
  Vezquarocalcdefn svc;
  knifeservice(svc, true);
  Tcalcsi calc;
  calc.Vezquarodata = &svc;
  seteye(calc, {-200, 0, 0, 0, 3400, 0, 0, 1, 1498, 50, 50, 50, 18, 0});
  EXPECT_EQ(calc.SimpleCalculate(true), "");
  const rxrecdefn& r = calc.rxrec;
  for (int a = 5; a <= 360; a += 5) EXPECT_EQ(r.blankknifedia[a], 7000) << a;
  EXPECT_EQ(r.minknifedia, 7000);
  EXPECT_EQ(r.Increaseforknife, 0);
  EXPECT_EQ(r.OvalIncrease, 0);
  EXPECT_LE(r.Ellw, 7000);
  EXPECT_LE(r.Ellh, r.Ellw);
}

TEST(KnifeEdge, NeedsServiceBlank) {
  Vezquarocalcdefn svc;
  knifeservice(svc, true);
  svc.blankdia = 0;
  Tcalcsi calc;
  calc.Vezquarodata = &svc;
  calc.rxrec.minknifedia = 1234;
  StringList list;
  calc.adjustforknife(0, list);
  EXPECT_EQ(calc.rxrec.minknifedia, 1234);  // nothing done without a blank diameter
  Tcalcsi none;
  none.rxrec.minknifedia = 1234;
  none.adjustforknife(0, list);
  EXPECT_EQ(none.rxrec.minknifedia, 1234);
}

TEST(KnifeEdge, OvalRoundsAreBounded) {
  // A strong plus lens in a wide shape with ovals allowed: whatever the oval search decides,
  // the step ends, the oval stays within the blank and the width is not below the height.
  for (int sph : {400, 600, 800}) {
    Vezquarocalcdefn svc;
    knifeservice(svc, true);
    svc.KnifeSmooth = 0;
    svc.CribtoShape = true;
    svc.actualcurve = sph + 200;
    Tcalcsi calc;
    calc.Vezquarodata = &svc;
    seteye(calc, {sph, 0, 0, 0, 3000, 0, 0, 1, 1498, 60, 40, 0, 18, 0});
    EXPECT_EQ(calc.SimpleCalculate(true), "") << sph;
    const rxrecdefn& r = calc.rxrec;
    EXPECT_LE(r.Ellw, 7000) << sph;
    EXPECT_LE(r.Ellh, r.Ellw) << sph;
    EXPECT_LE(calc.passcount, 11 * 5) << sph;
    if (calc.CribShape) {
      EXPECT_EQ(calc.CribShape->readcount(), 73) << sph;
    }
  }
}

struct Trepan {
  int sph, msu, allowance, uncut, mintrepan;
  bool flexible, plusonly, worktodia;
  int force, result;
};

TEST(KnifeEdge, CalcTrepan) {
  const Trepan cases[] = {
      // 62.40 + 0.30 = 62.70 -> 63 mm.
      {400, 6240, 0, 0, 0, false, false, false, 0, 6300},
      // Flexible material: + 2.00 mm -> 64.70 -> 65.
      {400, 6240, 0, 0, 0, true, false, false, 0, 6500},
      // A trepan allowance of 1 mm: 63.70 -> 64.
      {400, 6240, 1, 0, 0, false, false, false, 0, 6400},
      // Not plus: at least 62.40 + 5.30 = 67.70 -> 68 mm.
      {-200, 6240, 0, 0, 0, false, false, false, 0, 6800},
      // To a diameter: the blank size itself.
      {400, 6240, 0, 0, 0, false, false, true, 0, 6240},
      // A forced ring of 65 mm: 66 mm.
      {400, 6240, 0, 0, 0, false, false, false, 6500, 6600},
      // Minimum uncut 66 mm; minimum trepan 64 mm, or 64.50 given in hundredths.
      {400, 6240, 0, 66, 0, false, false, false, 0, 6600},
      {400, 6240, 0, 0, 64, false, false, false, 0, 6400},
      {400, 6240, 0, 0, 6450, false, false, false, 0, 6450},
      // Trepanning for plus lenses only: a minus lens keeps the whole blank.
      {-200, 6240, 0, 0, 0, false, true, false, 0, 7000},
  };
  for (const auto& c : cases) {
    Vezquarocalcdefn svc;
    svc.blankdia = 70;
    svc.ForceRingdia = c.force;
    Tcalcsi calc;
    calc.Vezquarodata = &svc;
    calc.rxrec.sph = c.sph;
    calc.rxrec.msu = c.msu;
    calc.rxrec.minknifedia = 7000;
    calc.rxrec.FlexibleMaterial = c.flexible;
    calc.rxrec.worktodia = c.worktodia;
    int t = 0;
    int w = 0;
    int h = 0;
    EXPECT_EQ(calc.CalcTrepan(t, w, h, c.allowance, c.uncut, c.mintrepan, c.plusonly, false,
                              true),
              c.result)
        << c.sph << " " << c.allowance << " " << c.uncut << " " << c.mintrepan;
    EXPECT_EQ(t, c.result);
  }
}

TEST(KnifeEdge, PlusPower) {
  struct Case { int sph, cyl, other, otheradd, otherform; bool plus; };
  const Case cases[] = {{100, 0, 0, 0, 1, true},     {-200, 300, 0, 0, 1, true},
                        {-200, 100, 0, 0, 1, false}, {-200, 100, 50, 0, 1, true},
                        {-200, 0, -100, 200, 4, true}, {-200, 0, -100, 200, 1, false}};
  for (const auto& c : cases) {
    Tcalcsi calc;
    calc.rxrec.sph = c.sph;
    calc.rxrec.cyl = c.cyl;
    calc.othereyerec = {c.otherform, c.other, 0, 0, c.otheradd};
    EXPECT_EQ(calc.PlusPower(), c.plus) << c.sph << " " << c.cyl << " " << c.other;
  }
}

}  // namespace
