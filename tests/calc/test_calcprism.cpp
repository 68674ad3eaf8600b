// Centre displacement, prism and front compensation of the surfacing calculation.
// Expected figures are worked by hand from the formulas; each case keeps its working.
#include <gtest/gtest.h>

#include "calc/calcresults.h"
#include "calc/calcsimn.h"

namespace {

struct Centring {
  int farpd, nearpd, a, b, dbl, ht;
  char htdir, lensform;
  double pdstep;
  bool blank;
  int blankh, blankv;
  int framepd, inset, hmove, vmove, deltafarx, deltafary;
};

TEST(CalcPrism, CentreDisplacement) {
  const Centring cases[] = {
      // Frame PD 50 + 18 = 68; 34 is a monocular PD: (6800 - 6800) div 2 = 0.
      {3400, 0, 5000, 4000, 1800, 0, '0', '1', 0, false, 0, 0, 6800, 0, 0, 0, 0, 0},
      // Binocular 64.00, a multiple of 50: frame PD 6825 rounded to 6800; (6800-6400) div 2.
      {6400, 0, 5025, 4000, 1800, 0, '0', '1', 0, false, 0, 0, 6800, 0, 200, 0, 200, 0},
      // 31.75 is no multiple of 50: frame PD stays 6825; (6825 - 6350) div 2 = 237.
      {3175, 0, 5025, 4000, 1800, 0, '0', '1', 0.25, false, 0, 0, 6825, 0, 237, 0, 237, 0},
      // With a PD step of 0.50 mm the move goes to the multiple of 50: 237 -> 250.
      {3175, 0, 5025, 4000, 1800, 0, '0', '1', 0.5, false, 0, 0, 6825, 0, 250, 0, 250, 0},
      // Bifocal, near PD 2.50 mm taken as inset: position 250 + 200 = 450, less 5 mm for the
      // segment = -50; far decentration 450 - 250 = 200, far drop 0 + 4 mm.
      {3200, 250, 5000, 4000, 1800, 0, '0', '2', 0, false, 0, 0, 6800, 250, -50, 0, 200, 400},
      // Varifocal: near (6800 - 6000) div 2 = 400, far 200, inset 200; the far PD places it.
      {3200, 3000, 5000, 4000, 1800, 0, '0', '4', 0, false, 0, 0, 6800, 200, 200, 0, 200, 0},
      // Heights: from the bottom 20 - 40/2 = 0; from the top 20 - 15 = 5; below -3; above 3.
      {3400, 0, 5000, 4000, 1800, 2000, '3', '1', 0, false, 0, 0, 6800, 0, 0, 0, 0, 0},
      {3400, 0, 5000, 4000, 1800, 1500, '4', '1', 0, false, 0, 0, 6800, 0, 0, 500, 0, 500},
      {3400, 0, 5000, 4000, 1800, 300, '2', '1', 0, false, 0, 0, 6800, 0, 0, -300, 0, -300},
      {3400, 0, 5000, 4000, 1800, 300, '1', '1', 0, false, 0, 0, 6800, 0, 0, 300, 0, 300},
      // Blank position given: the move less the blank's: 200 - 100, 0 - (-200).
      {3200, 0, 5000, 4000, 1800, 0, '0', '1', 0, true, 100, -200, 6800, 0, 100, 200, 200, 0},
  };
  for (const auto& c : cases) {
    Tcalcsi calc;
    rxrecdefn& r = calc.rxrec;
    r.farpd = c.farpd;
    r.nearpd = c.nearpd;
    r.shapea = c.a;
    r.shapeb = c.b;
    r.shapedbl = c.dbl;
    r.ht = c.ht;
    r.htdir = c.htdir;
    r.lensform = c.lensform;
    r.pdstep = c.pdstep;
    r.blankpositionspecified = c.blank;
    r.blankh = c.blankh;
    r.blankv = c.blankv;
    calc.calchmovevmove();
    SCOPED_TRACE(testing::Message() << c.farpd << " " << c.nearpd << " " << c.lensform << c.htdir);
    EXPECT_EQ(r.framepd, c.framepd);
    EXPECT_EQ(r.inset, c.inset);
    EXPECT_EQ(r.hmove, c.hmove);
    EXPECT_EQ(r.vmove, c.vmove);
    EXPECT_EQ(r.Deltafarx, c.deltafarx);
    EXPECT_EQ(r.Deltafary, c.deltafary);
  }
}

TEST(CalcPrism, CentreDisplacementLog) {
  Tcalcsi calc;
  calc.rxrec.farpd = 3200;
  calc.rxrec.shapea = 5000;
  calc.rxrec.shapeb = 4000;
  calc.rxrec.shapedbl = 1800;
  calc.rxrec.htdir = '0';
  calc.rxrec.lensform = '1';
  calc.calchmovevmove();
  const auto& log = calc.debuglog;
  ASSERT_GE(log.Count(), 7);
  EXPECT_EQ(log[0], "");
  EXPECT_EQ(log[1], "Calculate Centre Displacement");
  EXPECT_EQ(log[2], "\tFrame PD68.00 Far=32.00 Near=32.00 ShapeA=50.00 ShapeB=40.00 ShapeDBL=18.00");
  EXPECT_EQ(log[3], "\tHeight=0.00 0");
  EXPECT_EQ(log[4], "\tLens form=1");
  EXPECT_EQ(log[5], "\tPosition to consider. H= 2.00 V=0.00");
  EXPECT_EQ(log[6], "\tCalculated Centre Displacement: H=2.00 V=0.00");
}

TEST(CalcPrism, FramePdGivenIsKept) {
  // Box 50.00 + bridge 18.30: worked out, the frame PD would be 68.30; a frame PD of 68.00
  // given before the calculation stays, pass after pass: (6800 - 2 x 3175) / 2 = 225.
  Tcalcsi calc;
  rxrecdefn& r = calc.rxrec;
  r.farpd = 3175;
  r.shapea = 5000;
  r.shapeb = 4000;
  r.shapedbl = 1830;
  r.htdir = '0';
  r.lensform = '1';
  r.framepd = 6800;
  for (int pass = 1; pass <= 2; ++pass) {
    calc.calchmovevmove();
    EXPECT_EQ(r.framepd, 6800) << pass;
    EXPECT_EQ(r.hmove, 225) << pass;
  }
  // A new frame: the frame PD is worked out from it again.
  Tcalcsi maker;
  maker.makeboxshape(50, 40, 0);
  calc.setframe("50.00", "40.00", "18.30", 0, maker.Radiilist);
  EXPECT_EQ(r.framepd, 0);
  calc.calchmovevmove();
  EXPECT_EQ(r.framepd, 6830);
  EXPECT_EQ(r.hmove, 240);  // (6830 - 6350) / 2
}

TEST(CalcPrism, PrismBases) {
  struct Case { const char* h; const char* v; int eye, hbase, vbase; };
  const Case cases[] = {{"IN", "UP", 0, 0, 90},     {"IN", "DOWN", 1, 180, 270},
                        {"OUT", "UP", 0, 180, 90},  {"OUT", "", 1, 0, -1},
                        {"in", "down", 0, -1, -1}};  // exact words only
  for (const auto& c : cases) {
    Tcalcsi calc;
    calc.rxrec.hpdir = c.h;
    calc.rxrec.vpdir = c.v;
    calc.rxrec.eyecode = c.eye;
    calc.rxrec.hpbase = -1;
    calc.rxrec.vpbase = -1;
    calc.setprismbases();
    EXPECT_EQ(calc.rxrec.hpbase, c.hbase) << c.h;
    EXPECT_EQ(calc.rxrec.vpbase, c.vbase) << c.v;
  }
}

TEST(CalcPrism, LeftPrismBase) {
  struct Case { int eye, base, result; };
  const Case cases[] = {{1, 30, 150}, {1, 200, 340}, {1, 180, 0}, {0, 30, 30}};
  for (const auto& c : cases) {
    Tcalcsi calc;
    calc.rxrec.eyecode = c.eye;
    calc.rxrec.calcprismbase = c.base;
    calc.leftprismbase();
    EXPECT_EQ(calc.rxrec.calcprismbase, c.result) << c.base;
  }
}

// A 50 mm round shape centred on the box.
void roundshape(Tcalcsi& calc, int mm = 50) { calc.makeboxshape(mm, mm, mm); }

TEST(CalcPrism, WorkedPrism) {
  Tcalcsi calc;
  roundshape(calc);
  rxrecdefn& r = calc.rxrec;
  r.refindex = 1498;
  r.hprism = 200;
  r.hpdir = "IN";
  r.lensform = '1';
  calc.setprismbases();
  calc.calcprism();
  // 2.00 base in at 0 degrees; radius 25 mm both ways: 200 * 0.005 * 50 / 0.498 = 100.4.
  EXPECT_EQ(r.calcprism, 200);
  EXPECT_EQ(r.calcprismbase, 0);
  EXPECT_EQ(r.calcprismradius, 2500);
  EXPECT_EQ(r.prismcentsub, 100);
  EXPECT_NE(calc.debuglog.IndexOf("\tPrism radius = 25.00 @ 180"), -1);

  Tcalcsi high;
  roundshape(high);
  high.rxrec.refindex = 1600;
  high.rxrec.hprism = 200;
  high.rxrec.hpdir = "IN";
  high.calcprism();
  // At 1.600 the prism is 200 * 498 / 600 = 166 at the standard index.
  EXPECT_EQ(high.rxrec.calcprism, 166);
  EXPECT_NEAR(high.Indexconversion, 0.83, 1e-9);

  Tcalcsi thin;
  roundshape(thin);
  thin.rxrec.refindex = 1498;
  thin.rxrec.prismthin = 130;
  thin.calcprism();
  // Prism thinning alone: 1.30 base down.
  EXPECT_EQ(thin.rxrec.calcprism, 130);
  EXPECT_EQ(thin.rxrec.calcprismbase, 270);
}

TEST(CalcPrism, OpticalCentreAboveSegment) {
  struct Case { int ocht; bool error; };
  const Case cases[] = {{750, true}, {749, false}};
  for (const auto& c : cases) {
    Tcalcsi calc;
    rxrecdefn& r = calc.rxrec;
    r.lensform = '2';
    r.workprismfordecent = true;
    r.OCtobeondatum = true;
    r.ochtdir = 1;
    r.ocht = c.ocht;
    // Segment top at 0 (no blank offset, no move): the centre 7.50 mm above it is refused.
    calc.calcdecentrationbyprism();
    EXPECT_EQ(calc.errorlist.IndexOf("Invalid OC above seg.") != -1, c.error) << c.ocht;
    EXPECT_EQ(r.OCpos, c.ocht);
  }
}

TEST(CalcPrism, PrismThinning) {
  Tcalcsi calc;
  rxrecdefn& r = calc.rxrec;
  r.add = 200;
  r.prismthinpercent = 65;
  r.sphminus = 100;
  calc.setprismthin();
  EXPECT_EQ(r.prismthin, 130);  // 65 % of 2.00
  EXPECT_NE(calc.debuglog.IndexOf("\tPrism thin=  1.30"), -1) << calc.debuglog.Text();

  Tcalcsi low;
  low.rxrec.add = 200;
  low.rxrec.prismthinpercent = 65;
  low.rxrec.sphminus = -300;
  low.setprismthin();
  EXPECT_EQ(low.rxrec.prismthin, 0);  // -3.00 + 2.00 is not above 0

  Tcalcsi other;
  other.rxrec.add = 200;
  other.rxrec.prismthinpercent = 65;
  other.rxrec.sphminus = 100;
  other.othereyerec = {4, -300, 0, 0, 200};
  other.setprismthin();
  EXPECT_EQ(other.rxrec.prismthin, 0);
  EXPECT_NE(other.debuglog.IndexOf("\tOther eye disallows prism thin"), -1);

  struct Case { int force, result; };
  const Case forced[] = {{8, 0}, {120, 120}, {0, 0}};
  for (const auto& c : forced) {
    Vezquarocalcdefn svc;
    svc.ForcePrismthin = c.force;
    Tcalcsi calc2;
    calc2.Vezquarodata = &svc;
    calc2.rxrec.add = 200;
    calc2.rxrec.prismthinpercent = 65;
    calc2.rxrec.sphminus = 100;
    calc2.setprismthin();
    EXPECT_EQ(calc2.rxrec.prismthin, c.result) << c.force;
  }
}

TEST(CalcPrism, CompensateFront) {
  Tcalcsi calc;
  rxrecdefn& r = calc.rxrec;
  r.front = 600;
  r.centsub = 500;
  r.refindex = 1500;
  r.Stdsph = 200;
  r.f2 = -412;
  calc.compensatefront();
  // E = 6 / (1 - 0.005 * 6 / 1.5) = 6.1224; 612.24 - 600 = 12.24 -> 12; 200 - 12 = 188.
  EXPECT_EQ(r.startpower, 188);
  EXPECT_EQ(r.backpower, -412);
  EXPECT_NE(calc.debuglog.IndexOf("\tFront=6.00 Centre=5.00 Ref.Index=1500 Start Power=1.88"),
            -1);
}

TEST(CalcPrism, BetterPrismThin) {
  Tcalcsi none;
  roundshape(none, 40);
  none.rxrec.BetterPrismthin = -1;
  none.findbetterprismthin();
  EXPECT_EQ(none.rxrec.BetterPrismthin, -1);  // no thinning worked: nothing searched

  Tcalcsi calc;
  roundshape(calc, 40);
  rxrecdefn& r = calc.rxrec;
  r.prismthin = 100;
  r.edgesub[90] = 300;
  r.edgesub[270] = 500;
  calc.findbetterprismthin();
  // The worked 1.00 down adds 80 at 270 (d = 4000, 80 mm): the bottom without it is 4.20.
  // Base up p: the top gains prismthickness(|p|, 80): 150 -> 120.5 -> 120 levels 4.20.
  // The search: -400 (C 2.01, step 50), -350 (1.61, 30), -320, -290, then by 10 down to
  // -150 (C 0); -140 gives 0.08 and stops it.
  EXPECT_EQ(r.BetterPrismthin, -150);
}

}  // namespace
