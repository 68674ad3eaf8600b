#include <gtest/gtest.h>

#include <cmath>

#include "traces/radiilist.h"
#include "tracehelpers.h"

namespace {

TEST(Edits, Explode) {
  tradiilist t;
  makecircle(t, 2500, 400);
  t.omacirc = 15000;
  t.explode(100);
  for (int i = 0; i < t.readcount(); ++i) ASSERT_EQ(t.extractradiuselement(i), 2600);
  EXPECT_EQ(t.a, 5200);
  EXPECT_EQ(t.b, 5200);
  EXPECT_EQ(t.omacirc, 0);
  EXPECT_EQ(t.angleelement(1), "0.900");
  tradiilist empty;
  empty.explode(100);
  EXPECT_EQ(empty.readcount(), 0);
}

TEST(Edits, Rotate) {
  tradiilist t;
  t.addradiilist(0, 2000);
  t.addradiilist(180, 2100);
  t.addradiilist(355, 2200);
  t.rotateshape(10);
  EXPECT_EQ(t.radiilist[0], "  5.000 2200");
  EXPECT_EQ(t.radiilist[1], " 10.000 2000");
  EXPECT_EQ(t.radiilist[2], "190.000 2100");
  t.rotateshape(-20);
  EXPECT_EQ(t.radiilist[0], "170.000 2100");
  EXPECT_EQ(t.radiilist[2], "350.000 2000");
}

TEST(Edits, Centre) {
  tradiilist t;
  makeoffcircle(t, 2500, 200, -100, 400);
  t.centreshape();
  EXPECT_EQ(t.centreadiff, -200);
  EXPECT_EQ(t.centrebdiff, 100);
  EXPECT_EQ(t.readcount(), 400);
  EXPECT_TRUE(t.centred());
  EXPECT_NEAR(t.a, 5000, 4);
  tradiilist s;
  makeoffcircle(s, 2500, 200, -100, 100);
  s.smoothingout = true;
  s.centreshape();
  EXPECT_EQ(s.readcount(), 400);  // left at four times the points
}

TEST(Edits, Adjust) {
  tradiilist t;
  makebox(t, 2500, 2000, 400);
  t.adjustshape(100, 0);
  EXPECT_EQ(t.a, 5200);
  EXPECT_EQ(t.b, 4000);
  t.adjustshape(0, -100);
  EXPECT_EQ(t.a, 5200);
  EXPECT_EQ(t.b, 3800);
}

TEST(Edits, AdjustByQuadrant) {
  tradiilist t;
  makebox(t, 2500, 2000, 400);
  t.adjustshapebyquadrant(100, 0, 200, 0);
  EXPECT_EQ(t.nasal, 2600);
  EXPECT_EQ(t.temporal, 2500);
  EXPECT_EQ(t.upper, 2200);
  EXPECT_EQ(t.lower, 2000);
  // The fixed area (across 0 degrees) keeps its points.
  tradiilist f;
  makebox(f, 2500, 2000, 400);
  f.fixstart = 350;
  f.fixend = 10;
  f.adjustshapebyquadrant(100, 100, 0, 0);
  EXPECT_EQ(f.findradiusforangle(0), 2500);
  EXPECT_EQ(f.temporal, 2600);
  // adjustshape scales fixed-area points too.
  tradiilist g;
  makebox(g, 2500, 2000, 400);
  g.fixstart = 350;
  g.fixend = 10;
  g.adjustshape(100, 0);
  EXPECT_EQ(g.findradiusforangle(0), 2600);
}

TEST(Edits, AdjustCirc) {
  for (const int oma : {0, 15230}) {
    tradiilist t;
    makecircle(t, 2500, 400);
    t.omacirc = oma;
    const int reached = t.adjustcirc(300);
    EXPECT_LE(std::abs(reached - 16008), 4 * 4);
    EXPECT_EQ(reached, t.fcirc);
    if (oma == 0)
      EXPECT_EQ(t.omacirc, 0);
    else
      EXPECT_EQ(t.omacirc, 15230 + t.fcirc - 15708);
  }
  tradiilist c;
  makecircle(c, 2500, 400);
  const int reached = c.adjustcirc(300);
  EXPECT_LE(std::abs(reached - 16008), 4);  // a circle converges in its first rounds
}

TEST(Edits, Amend) {
  tradiilist t;
  makebox(t, 2500, 2000, 400);
  t.amendshape(52, 40);
  EXPECT_NEAR(t.a, 5200, 9);
  EXPECT_EQ(t.b, 4000);
  tradiilist s;
  makebox(s, 2500, 2000, 400);
  s.amendshape(48, 40);
  EXPECT_EQ(s.a, 4800);
  tradiilist u;
  makebox(u, 2500, 2000, 400);
  u.amendshape(0, 40);
  EXPECT_EQ(u.a, 5000);
  u.amendshape(5000, 4200);
  EXPECT_EQ(u.b, 4200);
}

TEST(Edits, MakeAbed) {
  tradiilist t;
  t.omacirc = 100;
  t.makeabed(2500, 2000, 2600, 0, 400);
  EXPECT_EQ(t.readcount(), 400);
  EXPECT_EQ(t.a, 5000);
  // The straight sides are resampled twice from whole hundredths: they stay within 0.02 mm.
  EXPECT_NEAR(t.b, 4000, 2);
  EXPECT_EQ(t.findradiusforangle(90), 2000);
  EXPECT_EQ(t.findradiusforangle(0), 2500);
  EXPECT_LT(t.findradiusforangle(45), 2600 + 1);
  EXPECT_GT(t.findradiusforangle(45), 2500);
  EXPECT_EQ(t.omacirc, 0);
  EXPECT_TRUE(t.abedshape());
}

TEST(Edits, UncutShapes) {
  tradiilist t;
  t.calcuncutdiashape(65, 100, 0, 0);
  EXPECT_EQ(t.readcount(), 128);
  EXPECT_EQ(t.a, 6300);
  tradiilist d;
  d.calcuncutdiashape(6500, 100, 300, 0);
  d.findabed();
  EXPECT_EQ(d.readcount(), 128);
  EXPECT_NEAR(d.nasal, 2850, 2);
  EXPECT_NEAR(d.temporal, 3450, 2);

  struct Case { int basedia, allowance, vfitt; int pd, ht, dbl, halfa, halfb; };
  const Case cases[] = {
      {65, 100, 0, 3150, 1850, 15, 2750, 1850},
      {65, 100, 200, 3150, 2050, 15, 2750, 1850},
      // 58 mm: W = 45 - 1 - 2 = 42; c = 800, 44 c = 700, 46 c = 600, 48 c = 500 ends at round 4.
      {58, 100, 0, (15 + 48) * 50 - 500 + 250, 1700, 15, 2400, 1700},
      // 70 mm with 3.00 allowance: W = 55 - 3 - 2 = 50; c 1000, W 52, c 900, W 54, c 800,
      // W 56, c 700, W 58 ends.
      {70, 300, 0, (15 + 58) * 50 - 700 + 250, 1950, 15, 2900, 1950},
  };
  for (const auto& c : cases) {
    tradiilist s;
    int pd = 0, ht = 0, htdir = 0, dbl = 0;
    s.calcuncutdiashapev2(c.basedia, c.allowance, 999, c.vfitt, pd, ht, htdir, dbl);
    EXPECT_EQ(pd, c.pd) << c.basedia;
    EXPECT_EQ(ht, c.ht) << c.basedia;
    EXPECT_EQ(htdir, 3);
    EXPECT_EQ(dbl, c.dbl);
    EXPECT_EQ(s.readcount(), 128);
    // The box is built in 128 points: its straight sides stay within 0.05 mm after resampling.
    EXPECT_NEAR(s.a, 2 * c.halfa, 5) << c.basedia;
    EXPECT_NEAR(s.b, 2 * c.halfb, 5) << c.basedia;
  }
}

}  // namespace
