/*
 * Checks the helpers around the calculation: building a box shape as a list of radii, turning a
 * sag back into a curve, enlarging the blank diameters for a ring, and deciding whether a
 * thickness chart is in use. Shape sizes go in as whole millimetres and radii come out in
 * hundredths.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "calc/calcresults.h"
#include "calc/calcsimn.h"
#include "tests/calc/calctesthelpers.h"
#include "traces/lensoptics.h"

namespace {

// Searches by angle because the list starts at 1 degree, not 0. A missing angle gives -1, which no
// expected radius equals.
int radiusat(const tradiilist& t, double angle) {
  for (int i = 0; i < t.readcount(); ++i)
    if (std::abs(t.extractangleelement(i) - angle) < 0.01) return t.extractradiuselement(i);
  return -1;
}

}  // namespace

TEST(MakeBoxShape, BoxCutCircle) {
  Tcalcsi c;
  c.makeboxshape(60, 40, 0);
  ASSERT_EQ(c.Radiilist.readcount(), 360);
  EXPECT_EQ(c.Radiilist.extractangleelement(0), 1.0);
  EXPECT_EQ(radiusat(c.Radiilist, 0), 3000);  // the point of 360 degrees is kept as 0
  EXPECT_EQ(radiusat(c.Radiilist, 180), 3000);
  EXPECT_EQ(radiusat(c.Radiilist, 90), 2000);
  EXPECT_EQ(radiusat(c.Radiilist, 270), 2000);
  // The top edge is met before the side: 20 / sin 45 = 28.28 mm.
  EXPECT_EQ(radiusat(c.Radiilist, 45), 2828);
  c.makeboxshape(60, 60, 60);
  ASSERT_EQ(c.Radiilist.readcount(), 360);
  for (int i = 0; i < 360; ++i) EXPECT_EQ(c.Radiilist.extractradiuselement(i), 3000) << i;
  c.makeboxshape(65, 40, 65);  // a round blank squeezed to 40 mm
  EXPECT_EQ(radiusat(c.Radiilist, 90), 2000);
  // At 10 degrees the box side lies at 32.5 / cos 10 = 33.0 mm, so the circle of 32.5 mm is the
  // limit.
  EXPECT_EQ(radiusat(c.Radiilist, 10), 3250);
}

TEST(CurveFromSag, Examples) {
  EXPECT_EQ(Tcalcsi::curvefromsag(1498, 6000, 100, 100), 111);
  // A small diameter is read as whole millimetres, so 60 equals 6000; below, an asphericity of 0
  // counts as 100.
  EXPECT_EQ(Tcalcsi::curvefromsag(1498, 60, 100, 100), 111);
  EXPECT_EQ(Tcalcsi::curvefromsag(1498, 6000, 100, 0), 111);
  EXPECT_EQ(Tcalcsi::curvefromsag(1498, 6000, -100, 100), -111);
  EXPECT_EQ(Tcalcsi::curvefromsag(1498, 6000, 0, 100), 0);
}

TEST(CurveFromSag, InverseOfCalcSag) {
  for (int index : {1498, 1600})
    for (int dia : {5000, 6500, 7500})
      for (int asph : {100, 80})
        // Curves near 3.50 D are left out: the two factor rules meet there.
        for (int curve : {200, 300, 400, 600, 800, -200, -600}) {
          // The sag is kept in whole hundredths, so the way back cannot be exact and 0.02 D is
          // allowed.
          const int sag = calcsag(curve, dia, index, asph);
          EXPECT_NEAR(Tcalcsi::curvefromsag(index, dia, sag, asph), curve, 2)
              << index << " " << dia << " " << asph << " " << curve;
        }
}

// The larger of ring and MinUncutDia counts, in millimetres. If it exceeds nomdia, nomdia becomes
// that plus 1 and effdia grows by the same amount, but to no less than nomdia: 58 + 6 = 64 is
// raised to 66.
TEST(CheckRing, Cases) {
  struct C {
    int ring, minuncut, nomdia, effdia, wnom, weff;
  };
  for (const C& k : {C{6500, 0, 60, 65, 66, 71}, C{0, 70, 65, 65, 71, 71}, C{65, 0, 60, 58, 66, 66},
                     C{100, 0, 60, 60, 101, 101}, C{5500, 0, 60, 65, 60, 65}, C{6000, 0, 60, 65, 60, 65},
                     C{6000, 62, 60, 65, 63, 68}}) {
    Vezquarocalcdefn v;
    v.MinUncutDia = k.minuncut;
    Tcalcsi c;
    c.Vezquarodata = &v;
    c.rxrec.nomdia = k.nomdia;
    c.rxrec.effdia = k.effdia;
    c.CheckRing(k.ring);
    EXPECT_EQ(c.rxrec.nomdia, k.wnom) << k.ring;
    EXPECT_EQ(c.rxrec.effdia, k.weff) << k.ring;
  }
}

TEST(CheckChart, UsingChart) {
  scratchfolder dir("checkchart");
  writetext(dir.file("c.csv"), ",70\n-1.00,2.0|4.00\n0.00,2.1|4.00\n1.00,2.0|4.00\n2.00,2.0|4.00\n3.00,2.0|4.00\n");
  Vezquarocalcdefn v;
  Tcalcsi c;
  c.Vezquarodata = &v;
  // Set beforehand to show that a missing chart name clears it.
  c.UsingChart = true;
  c.CheckChart();
  EXPECT_FALSE(c.UsingChart);
  EXPECT_EQ(c.debuglog.Count(), 0);
  v.Chartfilename = dir.file("c.csv");
  c.CheckChart();
  EXPECT_TRUE(c.UsingChart);
  EXPECT_EQ(c.debuglog[0], "Using chart " + dir.file("c.csv"));
  EXPECT_EQ(c.Chartfiledata.findcentrefromchart(0, 70), 210);
  v.Chartfilename = dir.file("missing.csv");
  c.CheckChart();
  EXPECT_FALSE(c.UsingChart);
  // The line is logged before the outcome is known, so it does not prove that the chart was
  // loaded.
  EXPECT_EQ(c.debuglog.Lines().back(), "Using chart " + dir.file("missing.csv"));
  EXPECT_TRUE(c.Calculationwanted());
  c.Make_Calculation = false;
  EXPECT_FALSE(c.Calculationwanted());
}
