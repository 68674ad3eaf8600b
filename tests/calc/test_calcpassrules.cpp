#include <gtest/gtest.h>

#include "calc/calcpassrules.h"
#include "calc/calcunits.h"

namespace {

TEST(PassRules, ApplyRequest) {
  struct Case { int computed, requested, result; };
  const Case cases[] = {
      {200, 0, 200},    // no request keeps the value
      {200, 150, 150},  // exactly 75 % is taken
      {200, 149, 150},  // below 75 %: 0.75 * 200
      {201, 100, 151},  // 150.75 rounds to 151
      {180, 120, 135},  // 0.75 * 180 = 135
      {180, 400, 400},  // a larger request is taken
      {202, 10, 152},   // 151.5 rounds to the even 152
  };
  for (const auto& c : cases) EXPECT_EQ(applyrequest(c.computed, c.requested), c.result);
}

TEST(PassRules, EdgeReductionLimit) {
  edgereductionservice none;
  EXPECT_EQ(edgereductionlimit(300, 200, 200, '1', none), 0);  // prism no thicker at the edge
  EXPECT_EQ(edgereductionlimit(300, 100, 200, '1', none), 40);  // h = 100 div 2 = 50, cap 40
  EXPECT_EQ(edgereductionlimit(300, 100, 150, '1', none), 25);  // h = 50 div 2
  EXPECT_EQ(edgereductionlimit(300, 100, 135, '4', none), 35);  // varifocal: not halved
  edgereductionservice svc;
  svc.present = true;
  struct Case { int power, limit; };
  // h = 100 (varifocal), g by power: 40 default, 60 cap at 1.25, 40 cap at 1.00, then 30,
  // 20, 10, 0.
  const Case cases[] = {{300, 40}, {126, 40}, {125, 40}, {100, 40}, {75, 30},
                        {51, 30},  {50, 20},  {25, 10},  {1, 10},   {0, 0}, {-200, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(edgereductionlimit(c.power, 100, 200, '4', svc), c.limit) << c.power;
  svc.worktodia = true;
  svc.builtinthin = 1;
  EXPECT_EQ(edgereductionlimit(300, 100, 200, '4', svc), 80);  // g = 80 for built-in thin
  EXPECT_EQ(edgereductionlimit(120, 100, 200, '4', svc), 60);  // capped at 60 up to 1.25
  svc.builtinthin = 0;
  svc.fullsizeuncuts = true;
  EXPECT_EQ(edgereductionlimit(150, 100, 200, '4', svc), 60);  // full-size uncut up to 2.00
  EXPECT_EQ(edgereductionlimit(250, 100, 200, '4', svc), 40);
}

TEST(PassRules, MaterialMinimumCentre) {
  struct Case { int index, power, centre; };
  const Case cases[] = {{1600, -500, 100}, {1530, -500, 100}, {1529, 0, 200},
                        {1498, -100, 200}, {1498, -101, 190}, {1498, -200, 190},
                        {1498, -201, 170}, {1498, -250, 170}, {1498, -301, 160},
                        {1498, -400, 160}, {1498, -401, 150}, {1498, 300, 200}};
  for (const auto& c : cases)
    EXPECT_EQ(materialminimumcentre(c.index, c.power), c.centre) << c.index << " " << c.power;
}

TEST(PassRules, FrameEdges) {
  struct Case { const char* type; int edge; bool rimless, fullrim; };
  const Case cases[] = {
      {"Plastic", 80, false, true},      {"Metal", 80, false, true},
      {"Supra", 180, false, false},      {"Thick Supra", 220, false, false},
      {"Rimless", 80, true, false},      {"Thick Rimless", 80, true, false},
      {"Plastic Cold", 80, false, false}, {"Plastic Safety", 180, false, false},
      {"Metal Safety", 180, false, false}, {"", 80, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frametypeedge(c.type), c.edge) << c.type;
    EXPECT_EQ(rimlessframe(c.type), c.rimless) << c.type;
    EXPECT_EQ(fullrimframe(c.type), c.fullrim) << c.type;
  }
  EXPECT_EQ(rimlessthickness("Rimless"), 220);
  EXPECT_EQ(rimlessthickness("Thick Rimless"), 250);
}

TEST(PassRules, DiameterCut) {
  struct Case { int in, out; };
  const Case cases[] = {{7002, 7000}, {7001, 7000}, {7003, 7000}, {7004, 7004},
                        {7000, 7000}, {6999, 6999}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(cutdiasag(c.in), c.out) << c.in;
}

TEST(PassRules, VarifocalEdgePower) {
  struct Case { int power; double angle; int edge; };
  const Case cases[] = {{50, 10, 100}, {50, 45, 75},  {50, 90, 50},  {50, 200, 50},
                        {150, 90, 150}, {-10, 90, -10}, {100, 30, 125}, {0, 180, 50},
                        {0, 0, 50},    {100, 60, 100}, {100, 121, 125}};
  for (const auto& c : cases)
    EXPECT_EQ(varifocaledgepower(c.power, c.angle), c.edge) << c.power << "@" << c.angle;
}

TEST(PassRules, CatalogueDiameter) {
  EXPECT_EQ(defaultcatdia(0), 7000);
  EXPECT_EQ(defaultcatdia(65), 6500);
  EXPECT_EQ(defaultcatdia(6500), 6500);
}

TEST(PassRules, BlankHeight) {
  struct Case { int d; bool round, full; int v; };
  const Case cases[] = {{55, false, false, 50}, {70, false, false, 60}, {45, false, false, 45},
                        {49, false, false, 49}, {50, false, false, 50}, {60, false, false, 50},
                        {61, false, false, 51}, {55, true, false, 55},  {70, false, true, 70}};
  for (const auto& c : cases)
    EXPECT_EQ(diameterblankheight(c.d, c.round, c.full), c.v) << c.d;
}

TEST(PassRules, PassStopRule) {
  struct Case { int i, delta; bool chart, stop; };
  const Case cases[] = {{1, 0, false, false},  {2, 4, false, true},   {2, 5, false, false},
                        {5, 14, false, false}, {6, 14, false, true},  {6, 15, false, false},
                        {10, 20, false, false}, {11, 20, false, true}, {1, 100, true, true}};
  for (const auto& c : cases)
    EXPECT_EQ(passsettled(c.i, c.delta, c.chart), c.stop) << c.i << " " << c.delta;
}

TEST(PassRules, FinalThicknessRules) {
  EXPECT_EQ(thinninglimit(240), 60);
  EXPECT_EQ(thinninglimit(160), 50);  // 40 raised to 50
  EXPECT_EQ(thinninglimit(204), 51);
  EXPECT_EQ(thinninglimit(202), 50);  // 50.5 to the even 50
  struct Case { int centre, thin, limit, inc, av; };
  const Case cases[] = {
      {190, 150, 200, 30, 170},  // both below 2.20: average 1.70, increase 0.30
      {210, 110, 200, 30, 160},  // 0.40 capped at 0.30 above the limit
      {220, 100, 200, 0, 0},     // centre not below the window
      {150, 220, 200, 0, 0},     // thin edge not below the window
      {195, 195, 200, 0, 195},   // 0.05 is not applied
      {194, 194, 200, 6, 194},
      {250, 260, 300, 45, 255},  // the service's own limit
  };
  for (const auto& c : cases) {
    int av = -1;
    EXPECT_EQ(averageincrease(c.centre, c.thin, c.limit, av), c.inc) << c.centre;
    EXPECT_EQ(av, c.av) << c.centre;
  }
  struct Round { int in, out; };
  const Round rounds[] = {{185, 180}, {195, 200}, {186, 190}, {175, 180}, {-15, -20}};
  for (const auto& r : rounds) EXPECT_EQ(roundtotenth(r.in), r.out) << r.in;
}

TEST(PassRules, KnifeStep) {
  EXPECT_EQ(knifestep(0, 50), -100);    // 0.50 mm short: 1 mm less
  EXPECT_EQ(knifestep(30, 50), -50);    // 0.20 mm short: at least 0.50 mm less
  EXPECT_EQ(knifestep(25, 50), -50);    // -0.5 rounds to 0
  EXPECT_EQ(knifestep(-50, 50), -200);  // 1.00 mm short: 2 mm less
  EXPECT_EQ(knifestep(5, 0), -50);      // the zero-knife search
}

TEST(PassRules, PrismThinEdgeChange) {
  // Base down (270) at the bottom: d = 2000 + 2000 = 4000, 80 mm; 100 * 0.005 * 80 / 0.498
  // = 80.3 -> 80. At the top d = 0.
  EXPECT_EQ(prismthinedgechange(100, 270, 2000, 2000), 80);
  EXPECT_EQ(prismthinedgechange(100, 90, 2000, 2000), 0);
  // Base up (90) at the top.
  EXPECT_EQ(prismthinedgechange(-100, 90, 2000, 2000), 80);
}

TEST(PassRules, BestPrismThin) {
  // Level edges: p = 0 gives C = 0; p = 10 adds 0.08 at 270 and stops the search.
  EXPECT_EQ(bestprismthin(300, 300, 2000, 2000, 0), 0);
  // Top 3.00, bottom 5.00, L = 2.00: from -4.00 (C 1.21, step 30) to -3.70 (C 0.97, step 10)
  // down to -2.50: 250 * 0.005 * 80 / 0.498 = 200.8 -> 201, C = 0.01; -2.40 gives 193,
  // C = 0.07, which stops the search.
  EXPECT_EQ(bestprismthin(300, 500, 2000, 2000, 0), -250);
}

TEST(PassRules, OvalRadius) {
  EXPECT_EQ(ovalradiusat(6000, 5000, 0), 3000);
  EXPECT_EQ(ovalradiusat(6000, 5000, 90), 2500);
  EXPECT_EQ(ovalradiusat(6000, 5000, 45), 2761);  // sqrt(2121.3^2 + 1767.8^2)
  EXPECT_EQ(roundtomm(6270), 6300);
  EXPECT_EQ(roundtomm(6250), 6200);
}

}  // namespace
