#include <gtest/gtest.h>

#include <string>

#include "traces/radiilist.h"
#include "tracehelpers.h"

namespace {

std::vector<int> radiiof(const tradiilist& t) {
  std::vector<int> r;
  for (int i = 0; i < t.readcount(); ++i) r.push_back(t.extractradiuselement(i));
  return r;
}

TEST(RadiiText, Make) {
  tradiilist t;
  EXPECT_EQ(t.makeradiistr(false), "");
  EXPECT_EQ(t.makeradiistr(true), "");
  t.addradiilist(0, 2500);
  t.addradiilist(120, 2503);
  t.addradiilist(240, 2501);
  EXPECT_EQ(t.makeradiistr(false), "2500;2503;2501");
  EXPECT_EQ(t.makeradiistr(true), "2500+3-2");
  tradiilist small;
  small.addradiilist(0, 450);
  small.addradiilist(180, 460);
  EXPECT_EQ(small.makeradiistr(true), "450");
  EXPECT_EQ(small.makeradiistr(false), "450;460");
}

TEST(RadiiText, MakeFromUnevenLeavesTrace) {
  tradiilist t;
  t.trcfmtstr = "1;4;U;R;F";
  t.addradiilist(0, 2000);
  t.addradiilist(80, 3000);
  t.addradiilist(180, 2000);
  t.addradiilist(270, 3000);
  t.findabed();
  const auto before = t.radiilist.Lines();
  // Evened as converttoeven does: four times the points, then the largest in each slot.
  EXPECT_EQ(t.makeradiistr(false), "2844;2900;2750;3000");
  EXPECT_EQ(t.radiilist.Lines(), before);
  EXPECT_EQ(t.trcfmtstr, "1;4;U;R;F");
}

TEST(RadiiText, Load) {
  tradiilist t;
  t.loadfromradiistr("2500+3-2");
  EXPECT_EQ(radiiof(t), (std::vector<int>{2500, 2503, 2501}));
  EXPECT_EQ(t.radiilist[1], "120.000 2503");
  EXPECT_EQ(t.radiilist[2], "240.000 2501");
  t.loadfromradiistr("+5-2");
  EXPECT_EQ(radiiof(t), (std::vector<int>{0, 5, 3}));
  t.loadfromradiistr("2500;2400;x;2300");
  EXPECT_EQ(radiiof(t), (std::vector<int>{2500, 2400, 0, 2300}));
  EXPECT_TRUE(t.errors.invalidradiifound);
  t.loadfromradiistr("");
  EXPECT_EQ(t.readcount(), 0);

  std::string many;
  for (int i = 0; i < 400; ++i) many += (i ? ";" : "") + std::to_string(2000 + i);
  t.loadfromradiistr(many);
  ASSERT_EQ(t.readcount(), 400);
  EXPECT_EQ(t.radiilist[1], "  0.900 2001");
  EXPECT_EQ(t.radiilist[399], "359.100 2399");
  EXPECT_GT(t.a, 0);
}

TEST(RadiiText, LoadPointForm) {
  tradiilist t;
  t.loadfromradiistr("180.000 2600;  0.000 2500;90.000 2550;270.000  400");
  ASSERT_EQ(t.readcount(), 4);
  EXPECT_EQ(t.radiilist[0], "  0.000 2500");
  EXPECT_EQ(t.radiilist[1], " 90.000 2550");  // padded to 12 characters
  EXPECT_EQ(t.radiilist[3], "270.000  400");
  EXPECT_FALSE(t.errors.invalidradiifound);  // no checks in this form
}

TEST(RadiiText, ConvertShape) {
  tradiilist t;
  t.addradiilist(0, 2000);
  t.addradiilist(90, 3000);
  t.addradiilist(180, 2000);
  t.addradiilist(270, 3000);
  t.omacirc = 12000;
  t.convertshape(8);
  EXPECT_EQ(radiiof(t), (std::vector<int>{2000, 2500, 3000, 2500, 2000, 2500, 3000, 2500}));
  EXPECT_EQ(t.radiilist[7], "315.000 2500");
  EXPECT_EQ(t.omacirc, 0);
  EXPECT_EQ(t.a, 4000);

  // Unsorted source, first point above 0: targets before it wrap from the last point.
  tradiilist u;
  u.addradiilist(270, 3000);
  u.addradiilist(10, 2000);
  u.addradiilist(190, 2000);
  u.convertshape(4);
  EXPECT_EQ(radiiof(u), (std::vector<int>{2100, 2000, 2000, 3000}));

  tradiilist big;
  makeshape(big, 1000, [](int i) { return 2000 + i; });
  big.convertshape(400);
  ASSERT_EQ(big.readcount(), 400);
  EXPECT_EQ(big.radiilist[1], "  0.900 2002");  // 2002.5 rounds to even
  EXPECT_EQ(big.extractradiuselement(398), 2995);

  tradiilist none;
  none.convertshape(10);
  EXPECT_EQ(none.readcount(), 0);
  tradiilist zero;
  makecircle(zero, 2500, 10);
  zero.convertshape(0);
  EXPECT_EQ(zero.readcount(), 0);
}

TEST(RadiiText, ReduceShape) {
  tradiilist t;
  t.addradiilist(10, 2000);
  t.addradiilist(20, 2100);
  t.addradiilist(100, 2200);
  t.addradiilist(200, 2300);
  t.addradiilist(300, 2400);
  t.omacirc = 5;
  t.reduceshape(4);
  ASSERT_EQ(t.readcount(), 4);
  EXPECT_EQ(t.radiilist[0], " 20.000 2100");
  EXPECT_EQ(t.radiilist[3], "300.000 2400");
  EXPECT_EQ(t.omacirc, 0);
}

TEST(RadiiText, ConvertToEven) {
  tradiilist t;
  t.addradiilist(0, 2000);
  t.addradiilist(80, 3000);
  t.addradiilist(180, 2000);
  t.addradiilist(270, 3000);
  EXPECT_TRUE(t.converttoeven());
  EXPECT_EQ(t.trcfmtstr, "1;4;E;R");
  ASSERT_EQ(t.readcount(), 4);
  // The largest radius of each quarter, at the even angles.
  EXPECT_EQ(radiiof(t), (std::vector<int>{2844, 2900, 2750, 3000}));
  EXPECT_EQ(t.radiilist[1], " 90.000 2900");

  tradiilist u;
  u.trcfmtstr = "3;4;U;L;P";
  u.addradiilist(0, 2000);
  u.addradiilist(80, 3000);
  u.addradiilist(180, 2000);
  u.addradiilist(270, 3000);
  StringList records;
  EXPECT_TRUE(u.makeevenradiilist(records, true));
  EXPECT_EQ(u.trcfmtstr, "3;4;E;L;P");
  ASSERT_EQ(records.Count(), 1);
  EXPECT_EQ(records[0], "R=2844;2900;2750;3000");
}

TEST(RadiiText, ChangeFormat) {
  tradiilist t;
  t.changetrcfmt(1000, true);
  EXPECT_EQ(t.trcfmtstr, "");
  t.trcfmtstr = "1;400;E;R;F";
  t.changetrcfmt(1000, true);
  EXPECT_EQ(t.trcfmtstr, "3;1000;E;R;F");
  t.changetrcfmt(360, false);
  EXPECT_EQ(t.trcfmtstr, "1;360;E;R;F");
}

TEST(RadiiText, FromXY) {
  tradiilist t;
  t.addxlist(0);
  t.addylist(2500);
  t.addxlist(-3000);
  t.addylist(-4000);
  t.makeradiilistfromxy();
  ASSERT_EQ(t.readcount(), 2);
  EXPECT_EQ(t.radiilist[0], " 90.000 2500");
  EXPECT_EQ(t.extractradiuselement(1), 5000);
  EXPECT_NEAR(t.extractangleelement(1), 233.130, 0.001);
  EXPECT_EQ(t.xlist.Count(), 2);
}

TEST(RadiiText, SmoothOut) {
  // A circle with one point folded back against the direction of travel.
  tradiilist t;
  makecircle(t, 2500, 40);
  t.smoothout();
  EXPECT_EQ(t.readcount(), 40);  // a clean outline keeps every point
  tradiilist f;
  makecircle(f, 2500, 40);
  // Point 10 (90 degrees) pulled far back past point 9.
  f.xlist.Put(10, tradiilist::combineangleradius(1500, 0));
  f.ylist.Put(10, tradiilist::combineangleradius(2000, 0));
  f.smoothout();
  EXPECT_EQ(f.readcount(), 39);
  EXPECT_EQ(f.xlist.Count(), 39);
  EXPECT_EQ(f.ylist.Count(), 39);
  EXPECT_EQ(f.angleelement(10), "99.000");
}

}  // namespace
