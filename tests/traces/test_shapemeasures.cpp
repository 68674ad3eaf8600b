#include <gtest/gtest.h>

#include "base/qzrconvert.h"
#include "traces/radiilist.h"
#include "tracehelpers.h"

namespace {

TEST(Measures, CircleBox) {
  tradiilist t;
  makecircle(t, 2500, 400);
  t.findabed();
  EXPECT_EQ(t.a, 5000);
  EXPECT_EQ(t.b, 5000);
  EXPECT_EQ(t.ed, 5000);
  EXPECT_EQ(t.edangle, 0);
  EXPECT_EQ(t.upper, 2500);
  EXPECT_EQ(t.lower, 2500);
  EXPECT_EQ(t.nasal, 2500);
  EXPECT_EQ(t.temporal, 2500);
  EXPECT_EQ(t.maxradius, 2500);
  EXPECT_EQ(t.longestradius, 2500);
  t.findcirc();
  EXPECT_EQ(t.fcirc, 15708);
  EXPECT_EQ(t.circ(), 15708);
  t.omacirc = 15230;
  t.fcirc = 1;
  EXPECT_EQ(t.circ(), 15230);
  EXPECT_EQ(t.fcirc, 1);
  EXPECT_TRUE(t.centred());
  EXPECT_EQ(t.calcmsu(100, 0, 0), 5200);
  EXPECT_EQ(t.calcmsu(100, 300, 0), 5800);
}

TEST(Measures, OffCentreShape) {
  tradiilist t;
  makeoffcircle(t, 2500, 500, 300, 400);
  t.findabed();
  EXPECT_NEAR(t.mina, -2000, 3);
  EXPECT_NEAR(t.maxa, 3000, 3);
  EXPECT_NEAR(t.minb, -2200, 3);
  EXPECT_NEAR(t.maxb, 2800, 3);
  EXPECT_NEAR(t.a, 5000, 4);
  EXPECT_NEAR(t.ed, 5000, 4);  // the longest chord through the origin is a diameter
  EXPECT_FALSE(t.centred());
  // A shape wholly right of the centre: the box still holds the centre.
  tradiilist r;
  r.addradiilist(0, 2000);
  r.addradiilist(30, 2000);
  r.addradiilist(330, 2000);
  r.findabed();
  EXPECT_EQ(r.mina, 0);
  EXPECT_EQ(r.temporal, 0);
  EXPECT_EQ(r.maxa, 2000);
}

TEST(Measures, LongestRadiusAndEd) {
  tradiilist t;
  makeshape(t, 8, [](int i) { return i == 1 ? 3000 : i == 5 ? 2800 : 2000; });
  t.findabed();
  EXPECT_EQ(t.longestradius, 3000);
  EXPECT_EQ(t.longestradiusangle, 45);
  EXPECT_EQ(t.ed, 5800);
  EXPECT_EQ(t.edangle, 45);
  EXPECT_EQ(t.maxradiusangle, 4500);
  tradiilist far;
  makeshape(far, 4, [](int i) { return i == 0 ? 5000 : 2000; });
  far.findabed();
  EXPECT_EQ(far.maxa, 0);        // the point at 50.00 mm is skipped
  EXPECT_EQ(far.maxradius, 2000);
}

TEST(Measures, Centred) {
  tradiilist t;
  t.mina = -2500;
  t.maxa = 2520;
  t.minb = -2000;
  t.maxb = 2000;
  EXPECT_FALSE(t.centred());
  t.maxa = 2519;
  EXPECT_TRUE(t.centred());
  t.mina = 0;
  EXPECT_FALSE(t.centred());
}

TEST(Measures, EightPoints) {
  tradiilist t;
  makeshape(t, 360, [](int i) { return 2000 + (i % 90 == 30 ? 100 : 0) + i; });
  StringList radii, angles;
  t.find8pts(radii, angles);
  ASSERT_EQ(radii.Count(), 8);
  ASSERT_EQ(angles.Count(), 8);
  EXPECT_EQ(angles[0], "0");
  EXPECT_EQ(angles[2], "90.00");
  EXPECT_EQ(angles[4], "180.00");
  EXPECT_EQ(angles[6], "270");
  EXPECT_EQ(angles[1], "30.00");
  EXPECT_EQ(angles[7], "300");
  EXPECT_EQ(radii[0], hundredthstotext(2000));
  EXPECT_EQ(radii[2], hundredthstotext(2090));
  EXPECT_EQ(radii[6], hundredthstotext(2270));
}

TEST(Measures, Nearest) {
  tradiilist t;
  EXPECT_EQ(t.findnearest(0, 0, 0), 999999);
  makecircle(t, 2500, 400);
  EXPECT_NEAR(t.findnearest(123, 0, 0), 2500, 1);
  EXPECT_EQ(t.findnearest(0, 2600, 0), 100);
  int x = 0, y = 0;
  t.finddrillxy(0, x, y);
  EXPECT_EQ(x, 2350);
  EXPECT_EQ(y, 0);
  t.finddrillxy(90, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 2350);
}

TEST(Measures, BoxHeight) {
  tradiilist t;
  EXPECT_EQ(t.calcboxht(1800, 3200, 7000, 3), 1800);  // no points
  makebox(t, 2500, 2000, 400);
  ASSERT_EQ(t.b, 4000);
  // The lower edge at the centre position is the box bottom: nothing changes.
  EXPECT_EQ(t.calcboxht(1800, 3200, 7000, 3), 1800);
  EXPECT_EQ(t.calcboxht(1800, 3200, 7000, 1), 1800);
  EXPECT_EQ(t.calcboxht(1800, 3200, 7000, 4), 2200);
  EXPECT_EQ(t.boxhtang, 279);
  // The lower edge lies 0.80 mm above the box bottom at the centre position: 1.00 is added.
  tradiilist r;
  makebox(r, 2500, 2000, 400, 80);
  ASSERT_EQ(r.b, 4000);
  EXPECT_EQ(r.calcboxht(1800, 3200, 7000, 3), 1900);
  // No angle up to 330 reaches a centre position outside the shape.
  EXPECT_EQ(r.calcboxht(1800, 5000, 12000, 3), 1800);
}

TEST(Measures, AbedShape) {
  tradiilist box;
  box.makeabed(2500, 2000, 2600, 0, 400);
  EXPECT_TRUE(box.abedshape());
  tradiilist round;
  makecircle(round, 2500, 400);
  EXPECT_FALSE(round.abedshape());
  tradiilist tiny;
  makecircle(tiny, 2500, 5);
  EXPECT_FALSE(tiny.abedshape());
}

}  // namespace
