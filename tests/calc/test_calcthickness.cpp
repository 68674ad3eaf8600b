// The thickness pass and the final thickness of the surfacing calculation, on small prepared
// records. Sags are worked from the sag formula at 1.498: a curve C over a chord d has the
// radius r = 498 / (C / 100) mm and the sag r - sqrt(r^2 - (d/2)^2) (r + ... for minus).
#include <gtest/gtest.h>

#include <string>

#include "calc/calcresults.h"
#include "calc/calcsimn.h"
#include "calc/calcunits.h"

namespace {

// -2.00 at 1.498 on a 50 mm round shape, front 4.00, plastic frame, centred.
void minuslens(Tcalcsi& calc, const std::string& frametype = "Plastic") {
  calc.makeboxshape(50, 50, 50);
  rxrecdefn& r = calc.rxrec;
  r.refindex = 1498;
  r.Stdsph = -200;
  r.startpower = -200;
  r.front = 400;
  r.frametype = frametype;
  r.lensform = '1';
  r.Asphpercent = 100;
}

// +4.00 at 1.498 on the same shape, front 6.00.
void pluslens(Tcalcsi& calc, const std::string& frametype = "Plastic") {
  minuslens(calc, frametype);
  calc.rxrec.Stdsph = 400;
  calc.rxrec.startpower = 400;
  calc.rxrec.front = 600;
}

bool thicknesslogged(const Tcalcsi& calc, const std::string& line) {
  return calc.debuglog.IndexOf(line) != -1;
}

TEST(ThicknessPass, MinusLens) {
  Tcalcsi calc;
  minuslens(calc);
  calc.calcthicknesspass();
  const rxrecdefn& r = calc.rxrec;
  // At 360 degrees: x = 2500, diameter 50 mm. Front sag (4.00): r = 124.5, 2.5358 -> 254;
  // back sag (F2 = -2.00 - 4.00 = -6.00): r = -83, -3.8546 -> -385. Change 254 - 385 = -131.
  EXPECT_EQ(r.calcradius[360], 2500);
  EXPECT_EQ(r.subchange[360], -131);
  EXPECT_EQ(r.f1vals[360], 400);
  EXPECT_EQ(r.f2vals[360], -600);
  // Edge for -2.00 below index 1.530: 2.00; the centre need -1.31 + 2.00 = 0.69 is below the
  // point's minimum centre (its edge, 2.00), raised to it; the edge need rises by 1.31.
  EXPECT_EQ(r.edgesub[360], 200);
  EXPECT_EQ(r.mincent[360], 200);
  EXPECT_EQ(r.calcedge[360], 331);
  EXPECT_EQ(r.calccent[360], 200);
  EXPECT_EQ(r.centsub, 200);
  // Blank need: 50 mm + 2 x 1.00 mm allowance, first reached at 1 degree.
  EXPECT_EQ(r.msu, 5200);
  EXPECT_EQ(r.nearmsu, 5200);
  EXPECT_EQ(r.CalcAllowance, 100);
  EXPECT_EQ(r.catdia, 7000);  // 0 is read as 70 mm
  EXPECT_EQ(r.exactb, -600);
  EXPECT_EQ(r.exacta, -600);
  EXPECT_TRUE(r.Fullrim);
  EXPECT_TRUE(thicknesslogged(calc, "Material Minimum Centre=1.90"));  // -2.00 is below -1.00
  EXPECT_TRUE(thicknesslogged(calc, "Edge for frame type Plastic = 0.80"));
  EXPECT_TRUE(thicknesslogged(calc, "MSU calculation"));
  EXPECT_TRUE(thicknesslogged(calc, "Centre calculation"));
}

TEST(ThicknessPass, MaterialMinimumCentre) {
  struct Case { int index, startpower, mincent; };
  // A requested centre of 1.00 is below 75 % of the edge 2.00: 1.50; below index 1.530 the
  // material minimum (1.70 for -2.50, 1.90 for -2.00) is the floor. At 1.600 the edge is
  // 1.50 and 75 % of it 1.125, rounded 1.12, with no material floor.
  const Case cases[] = {{1498, -250, 170}, {1498, -200, 190}, {1600, -250, 112}};
  for (const auto& c : cases) {
    Tcalcsi calc;
    minuslens(calc);
    calc.rxrec.refindex = c.index;
    calc.rxrec.Stdsph = c.startpower;
    calc.rxrec.startpower = c.startpower;
    calc.rxrec.requestcent = 100;
    calc.calcthicknesspass();
    EXPECT_EQ(calc.rxrec.mincent[90], c.mincent) << c.index << " " << c.startpower;
  }
}

TEST(ThicknessPass, RimlessDrillPoints) {
  Tcalcsi calc;
  minuslens(calc, "Rimless");
  calc.rxrec.requestedge = 140;
  calc.calcthicknesspass();
  const rxrecdefn& r = calc.rxrec;
  // 362 points: 361 at 15 degrees and 362 at 165, 1.50 mm inside the edge.
  EXPECT_EQ(r.shaperadius[361], 2350);
  EXPECT_EQ(r.shaperadius[362], 2350);
  EXPECT_EQ(r.calcradius[361], 2350);
  // Regular points: the request does not apply; the metal edge 0.80 is below 2.00.
  EXPECT_EQ(r.edgesub[15], 200);
  // Drill points: 1.40 is below 75 % of 2.00, so 1.50; raised to the rimless edge 2.20;
  // 2.20 - 0.50 is above 1.40, so the asked edge is not taken.
  EXPECT_EQ(r.edgesub[361], 220);
  EXPECT_EQ(r.edgesub[362], 220);
  EXPECT_TRUE(thicknesslogged(calc, "Rimless"));
  EXPECT_TRUE(thicknesslogged(calc, "Rimless thickness =  2.20"));
}

TEST(ThicknessPass, FrameEdgeAndRequest) {
  struct Case { const char* frame; int request; bool worktodia; int edge; };
  const Case cases[] = {
      // +4.00 needs 0.30; a request of 1.20 is taken, then raised to the supra edge 1.80.
      {"Supra", 120, false, 180},
      // 1.40 is raised to 1.80, and 1.80 - 0.50 <= 1.40 sets it back to the asked 1.40.
      {"Supra", 140, false, 140},
      // No request: the frame edge.
      {"Supra", 0, false, 180},
      {"Plastic", 0, false, 80},
      // To a diameter the asked edge stands and no frame edge applies.
      {"Supra", 120, true, 120},
  };
  for (const auto& c : cases) {
    Tcalcsi calc;
    pluslens(calc, c.frame);
    calc.rxrec.requestedge = c.request;
    calc.rxrec.worktodia = c.worktodia;
    calc.calcthicknesspass();
    EXPECT_EQ(calc.rxrec.edgesub[360], c.edge) << c.frame << " " << c.request;
  }
}

TEST(ThicknessPass, WholeMillimetreCut) {
  struct Case { int radius, calcradius; };
  // 2 x 3501 = 7002 is cut to 7000; 7004 stays.
  const Case cases[] = {{3501, 3500}, {3502, 3502}, {3500, 3500}};
  for (const auto& c : cases) {
    Tcalcsi calc;
    minuslens(calc);
    calc.Radiilist.clear();
    for (int i = 1; i <= 360; ++i) calc.Radiilist.addradiilist(i, c.radius);
    calc.calcthicknesspass();
    EXPECT_EQ(calc.rxrec.calcradius[360], c.calcradius) << c.radius;
  }
}

TEST(ThicknessPass, BlankSizeOnly) {
  Tcalcsi calc;
  minuslens(calc);
  calc.Msucalc = true;
  calc.rxrec.centsub = 999;
  EXPECT_EQ(calc.calcmsu(), 5200);
  EXPECT_EQ(calc.rxrec.centsub, 0);
  EXPECT_EQ(calc.rxrec.subchange[360], 0);
  EXPECT_EQ(calc.rxrec.shaperadius[360], 2500);
}

TEST(ThicknessPass, ServiceCentreRules) {
  struct Case { int force, centre; };
  // With service data the edge chart (empty here) gives 0: the centre is the material
  // minimum 1.90 (-2.00 below index 1.530). A forced 1.00 is above 1.90 - 1.00 and is taken;
  // a forced 0.80 is not.
  const Case cases[] = {{0, 190}, {100, 100}, {80, 190}};
  for (const auto& c : cases) {
    Vezquarocalcdefn svc;
    svc.Forcecentre = c.force;
    Tcalcsi calc;
    calc.Vezquarodata = &svc;
    minuslens(calc);
    calc.calcthicknesspass();
    EXPECT_EQ(calc.rxrec.centsub, c.centre) << c.force;
  }
  Vezquarocalcdefn svc;
  svc.Mincentresubs = 250;
  Tcalcsi calc;
  calc.Vezquarodata = &svc;
  minuslens(calc);
  calc.calcthicknesspass();
  EXPECT_EQ(calc.rxrec.centsub, 250);
}

TEST(ThicknessPass, ServiceMinimumEdge) {
  Vezquarocalcdefn svc;
  svc.FrameEdge = 80;
  svc.Minedgesubs = 120;
  Tcalcsi calc;
  calc.Vezquarodata = &svc;
  pluslens(calc);
  calc.calcthicknesspass();
  // The frame edge 0.80 is raised to the service's minimum edge 1.20.
  EXPECT_EQ(calc.rxrec.edgesub[360], 120);
}

TEST(ThicknessPass, WidenedShape) {
  Vezquarocalcdefn svc;
  svc.OvalNearPD = true;
  Tcalcsi calc;
  calc.Vezquarodata = &svc;
  minuslens(calc);
  calc.calcthicknesspass();
  const rxrecdefn& r = calc.rxrec;
  // Points on the nasal-lower side move 2 mm out: at 180 degrees x -25 -> -27, at 270 y -25
  // -> -27; the need there is 2 x (1.00 + 27.00) = 56 mm. At 90 (not widened) 52 mm.
  EXPECT_NEAR(r.AdjustedShape[180], 5600, 4);
  EXPECT_NEAR(r.AdjustedShape[270], 5600, 4);
  EXPECT_NEAR(r.AdjustedShape[90], 5200, 4);
  EXPECT_NEAR(r.AdjustedShape[360], 5200, 4);
  EXPECT_NEAR(r.nearmsu, 5600, 4);
  EXPECT_EQ(r.msu, 5200);
}

// A record after a pass: every edge 1.40 from a centre 2.40 (change 1.00), with a thinner
// point at 10 degrees.
void finalrecord(Tcalcsi& calc, int centre, int change, int thinchange, int thinneed,
                 int mincent) {
  rxrecdefn& r = calc.rxrec;
  r.frametype = "Plastic";
  r.refindex = 1498;
  r.front = 600;
  r.Stdsph = 400;
  r.Asphpercent = 100;
  r.centsub = centre;
  for (int i = 1; i <= 362; ++i) {
    r.subchange[i] = change;
    r.calcedge[i] = 0;
    r.mincent[i] = mincent;
  }
  r.subchange[10] = thinchange;
  r.calcedge[10] = thinneed;
}

TEST(FinalThickness, Thinning) {
  struct Case { int centre, change, thinchange, thinneed, mincent, final, edge10; };
  const Case cases[] = {
      // Centre 2.40, thin edge 2.40 - 1.10 = 1.30 against 1.00 needed: s = 0.30 < q = 0.60:
      // thinned to a centre of 2.10; every edge falls by 0.30.
      {240, 100, 110, 100, 180, 210, 100},
      // Centre 1.60 (q = 0.50): an excess of exactly 0.50 stays (edges 2.60, no average).
      {160, -100, -90, 200, 100, 160, 250},
      // ... one of 0.49 is thinned: 1.60 - 0.49 = 1.11, rounded 1.10.
      {160, -100, -89, 200, 100, 110, 200},
      // Below 0.10 never thins.
      {240, 100, 110, 121, 100, 240, 130},
      // Thinning of 0.50 stopped at the minimum centre 2.20: net 0.20.
      {240, 100, 120, 70, 220, 220, 100},
      // Stopped at 2.35: net 0.05, the edges stay; the centre rounds to 2.40 (half even).
      {240, 100, 120, 70, 235, 240, 120},
  };
  for (const auto& c : cases) {
    Tcalcsi calc;
    finalrecord(calc, c.centre, c.change, c.thinchange, c.thinneed, c.mincent);
    calc.finalisethickness();
    EXPECT_EQ(calc.rxrec.centsub, c.final) << c.centre << " " << c.thinchange;
    EXPECT_EQ(calc.rxrec.edgesub[10], c.edge10) << c.centre << " " << c.thinchange;
    EXPECT_EQ(calc.rxrec.thinedgeangle, 10);
  }
  Tcalcsi calc;
  finalrecord(calc, 240, 100, 110, 100, 180);
  calc.finalisethickness();
  EXPECT_TRUE(thicknesslogged(calc, "Adjust thickness by 0.30"));
  EXPECT_TRUE(thicknesslogged(calc, "Final Centre=2.10 Thin Edge=1.00 Thick Edge=1.10"));
}

TEST(FinalThickness, AverageRule) {
  struct Case { int centre, change, final, thin; const char* line; };
  const Case cases[] = {
      // 1.90 and 1.50: average 1.70, +0.30 -> 2.20 and 1.80.
      {190, 40, 220, 180, "Average Subs of 1.70 is below 2.00, increase by 0.30"},
      // 2.10 above the limit with 1.10: average 1.60, 0.40 capped at 0.30.
      {210, 100, 240, 140, "Average Subs of 1.60 is below 2.00, increase by 0.30"},
      // Average 1.95: 0.05 is not applied.
      {200, 10, 200, 190, nullptr},
      // Centre 2.20 is not below the window.
      {220, 120, 220, 100, nullptr},
  };
  for (const auto& c : cases) {
    Tcalcsi calc;
    finalrecord(calc, c.centre, c.change, c.change, 0, 0);
    calc.rxrec.calcedge[10] = c.centre - c.change;  // no thinning
    calc.finalisethickness();
    EXPECT_EQ(calc.rxrec.centsub, c.final) << c.centre;
    EXPECT_EQ(calc.rxrec.thinedge, c.thin) << c.centre;
    if (c.line != nullptr) {
      EXPECT_TRUE(thicknesslogged(calc, c.line)) << c.line;
    }
  }
}

TEST(FinalThickness, EdgesAndTies) {
  Tcalcsi calc;
  finalrecord(calc, 300, 100, 100, 200, 0);
  calc.rxrec.subchange[40] = 150;   // thinnest 1.50 at 40 and again at 50: the first counts
  calc.rxrec.subchange[50] = 150;
  calc.rxrec.subchange[70] = -20;   // thickest 3.20 at 70 and 80
  calc.rxrec.subchange[80] = -20;
  calc.rxrec.calcedge[40] = 150;
  calc.finalisethickness();
  EXPECT_EQ(calc.rxrec.thinedgeangle, 40);
  EXPECT_EQ(calc.rxrec.thickedgeangle, 70);
  EXPECT_EQ(calc.rxrec.thinedge, 150);
  EXPECT_EQ(calc.rxrec.thickedge, 320);
}

TEST(FinalThickness, RimlessDrillVeto) {
  struct Case { const char* frame; int drillneed; int centre; };
  // Drill point edge 2.40 - 1.00 = 1.40: within 0.40 of 1.10 it forbids thinning a
  // "Rimless"; "Thick Rimless" has no such check; 0.40 away is allowed.
  const Case cases[] = {{"Rimless", 110, 240}, {"Thick Rimless", 110, 210}, {"Rimless", 100, 210}};
  for (const auto& c : cases) {
    Tcalcsi calc;
    finalrecord(calc, 240, 100, 110, 100, 180);
    calc.rxrec.frametype = c.frame;
    calc.rxrec.calcedge[361] = c.drillneed;
    calc.rxrec.calcedge[362] = 0;
    calc.finalisethickness();
    EXPECT_EQ(calc.rxrec.centsub, c.centre) << c.frame << " " << c.drillneed;
  }
}

TEST(FinalThickness, ServiceStopsThinning) {
  Vezquarocalcdefn svc;
  svc.AverageSubs = 200;
  svc.Forcecentre = 240;
  Tcalcsi calc;
  calc.Vezquarodata = &svc;
  finalrecord(calc, 240, 100, 110, 100, 180);
  calc.rxrec.CalculatedMSU.fill(5200);
  calc.finalisethickness();
  EXPECT_EQ(calc.rxrec.centsub, 240);
}

TEST(FinalThickness, BackCurvesAndCatalogue) {
  Tcalcsi calc;
  finalrecord(calc, 334, 254, 254, 80, 0);
  calc.rxrec.calcedge.fill(80);  // every edge exactly as needed: no thinning
  calc.rxrec.Stdcyl = 200;
  calc.rxrec.catdia = 0;
  calc.rxrec.Catsubs.at(60) = 77;
  calc.finalisethickness();
  // Centre 3.34 rounds to 3.30. E = 6 / (1 - 0.0033 * 6 / 1.498) = 6.0804: 4.00 - 6.08 =
  // -2.08; the cross curve 2.00 more.
  EXPECT_EQ(calc.rxrec.centsub, 330);
  EXPECT_EQ(calc.rxrec.CurveB, -208);
  EXPECT_EQ(calc.rxrec.CurveA, -8);
  EXPECT_EQ(calc.rxrec.Catsubs.subs(60), 77);  // no catalogue diameter: left alone

  Tcalcsi cat;
  finalrecord(cat, 334, 254, 254, 80, 0);
  cat.rxrec.calcedge.fill(80);
  cat.rxrec.catdia = 7000;
  cat.rxrec.catedge = 80;
  cat.rxrec.Catf1 = 600;
  cat.rxrec.Catf2 = -200;
  cat.finalisethickness();
  // 55 mm: 0.80 + sag(6.00) 4.69 + sag(-2.00) -1.52 = 3.97.
  EXPECT_EQ(cat.rxrec.Catsubs.subs(55), 397);
  EXPECT_EQ(cat.rxrec.Catsubs.Catedge, 80);
}

}  // namespace
