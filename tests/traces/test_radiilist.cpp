#include <algorithm>
#include <iterator>
#include <utility>

#include <gtest/gtest.h>

#include "base/qzrconvert.h"
#include "tests/support/tempdir.h"
#include "traces/omatrace.h"
#include "traces/lensoptics.h"
#include "traces/radiilist.h"
#include "traces/traceround.h"
#include "tracehelpers.h"

namespace {

TEST(PointList, PointText) {
  EXPECT_EQ(tradiilist::combineangleradius(2500, 0), "  0.000 2500");
  EXPECT_EQ(tradiilist::combineangleradius(2503, 90), " 90.000 2503");
  EXPECT_EQ(tradiilist::combineangleradius(812, 359.1), "359.100  812");
  EXPECT_EQ(tradiilist::combineangleradius(-40, 0.9), "  0.900  -40");
  EXPECT_DOUBLE_EQ(tradiilist::extractangle("359.100  812"), 359.1);
  EXPECT_EQ(tradiilist::extractradius("359.100  812"), 812);
  EXPECT_EQ(tradiilist::extractradius("  0.000123456"), 12345);  // only five characters read
  EXPECT_EQ(tradiilist::extractradius("  0.000"), 0);
  EXPECT_EQ(tradiilist::extractradius("  0.000 abcd"), 0);
  tradiilist t;
  t.addradiilist(10, 2500);
  t.addxlist(-1234);
  EXPECT_EQ(t.xlist[0], "       -1234");
  EXPECT_EQ(t.radiuselement(0), " 2500");
  EXPECT_EQ(t.angleelement(0), "10.000");
  EXPECT_EQ(t.radiuselement(1), "");
  EXPECT_EQ(t.angleelement(-1), "");
  EXPECT_EQ(t.extractradiuselement(5), 0);
  EXPECT_EQ(t.extractangleelement(5), 0);
}

TEST(PointList, AddNormalisesAngles) {
  tradiilist t;
  t.addradiilist(365, 2500);
  t.addradiilist(-10, 2500);
  t.addradiilist(720, 2500);
  t.addradiilist(360, 2500);
  EXPECT_EQ(t.radiilist[0], "  5.000 2500");
  EXPECT_EQ(t.radiilist[1], "350.000 2500");
  EXPECT_EQ(t.radiilist[2], "  0.000 2500");
  EXPECT_EQ(t.radiilist[3], "  0.000 2500");
  EXPECT_EQ(t.readcount(), 4);
}

TEST(PointList, RadiusFlags) {
  struct Case { bool z; int first, second; bool radiiflag, zflag; int maxdiff; };
  const Case cases[] = {
      {false, 4600, 4600, true, false, 0},   {false, 4500, 4500, false, false, 0},
      {false, 500, 500, false, false, 0},    {false, 499, 499, true, false, 0},
      {true, 4600, 4600, false, false, 0},   {false, 2500, 2700, false, false, 200},
      {false, 2500, 2701, true, false, 201}, {true, 2500, 2550, false, false, 50},
      {true, 2500, 2551, false, true, 51},   {true, 100, 40, false, true, 60},
  };
  for (const auto& c : cases) {
    tradiilist t;
    t.Zdata = c.z;
    t.addradiilist(0, c.first);
    EXPECT_EQ(t.lastradiusadded, c.first);
    t.addradiilist(1, c.second);
    EXPECT_EQ(t.errors.invalidradiifound, c.radiiflag) << c.first << " " << c.second;
    EXPECT_EQ(t.errors.invalidzfound, c.zflag) << c.first << " " << c.second;
    EXPECT_EQ(t.errors.maxradiusdiff, c.maxdiff) << c.first << " " << c.second;
    t.clearerrors();
    EXPECT_TRUE(t.goodtrace());
  }
  tradiilist t;
  EXPECT_EQ(t.lastradiusadded, -1);
  EXPECT_EQ(t.fcrv, 999999);
  EXPECT_EQ(t.ztilt, 999999);
}

TEST(PointList, XYLists) {
  tradiilist t;
  t.addradiilist(90, 2500);
  t.addradiilist(0, 2000);
  t.makexylists();
  EXPECT_EQ(t.radiilist[0], "  0.000 2000");
  EXPECT_EQ(t.extractradius(t.xlist[1]), 0);
  EXPECT_EQ(t.extractradius(t.ylist[1]), 2500);
  EXPECT_EQ(t.xlist[0], "  0.000 2000");
  EXPECT_EQ(t.ylist[0], "  0.000    0");
}

TEST(PointList, LoadAndCopy) {
  StringList points{" 90.000 2500", "  0.000 2400", "180.000 2600", "270.000 2300"};
  tradiilist t;
  t.load(points);
  EXPECT_EQ(t.radiilist[0], "  0.000 2400");
  EXPECT_EQ(t.xlist.Count(), 4);
  t.trcfmtstr = "1;4;E;R;F";
  t.omacirc = 15000;
  t.fixstart = 10;
  t.fixend = 20;
  t.draw.drawdrilllist.Add("DRILL=R;1;1;1");
  t.findabed();
  tradiilist c;
  c.copyradii(t);
  EXPECT_EQ(c.radiilist.Lines(), t.radiilist.Lines());
  EXPECT_EQ(c.trcfmtstr, "1;4;E;R;F");
  EXPECT_EQ(c.omacirc, 15000);
  EXPECT_EQ(c.a, t.a);
  EXPECT_EQ(c.fixend, 20);
  EXPECT_EQ(c.draw.drawdrilllist.Count(), 1);
  tradiilist d;
  d.trcfmtstr = "3;4;E;L;F";
  d.copyradii(t);
  EXPECT_EQ(d.trcfmtstr, "3;4;E;L;F");  // an own format text is kept
}

TEST(PointList, SwopEven) {
  tradiilist t;
  makeshape(t, 400, [](int i) { return 2000 + i; });
  t.trcfmtstr = "1;400;E;R;F";
  t.swoplistandangle();
  EXPECT_EQ(t.extractradiuselement(0), 2200);
  EXPECT_EQ(t.extractradiuselement(1), 2199);
  EXPECT_EQ(t.extractradiuselement(200), 2000);
  EXPECT_EQ(t.extractradiuselement(201), 2399);
  EXPECT_EQ(t.angleelement(1), "0.900");
}

TEST(PointList, SwopUneven) {
  tradiilist t;
  t.trcfmtstr = "1;3;U;R;F";
  t.addradiilist(10, 2000);
  t.addradiilist(100, 2100);
  t.addradiilist(200, 2200);
  t.swoplistandangle();
  EXPECT_EQ(t.radiilist[0], " 80.000 2100");
  EXPECT_EQ(t.radiilist[1], "170.000 2000");
  EXPECT_EQ(t.radiilist[2], "340.000 2200");
}

TEST(PointList, MirrorShape) {
  struct Case { const char* format; const char* mirrored; };
  const Case cases[] = {{"1;400;E;R;F", "1;400;E;L;F"}, {"1;400;E;L;F", "1;400;E;R;F"},
                        {"1;400;E;R", "1;400;E;R"}, {"1;400;E;B;F", "1;400;E;B;F"}};
  for (const auto& c : cases) {
    tradiilist src;
    makeshape(src, 400, [](int i) { return 2000 + i; });
    src.trcfmtstr = c.format;
    src.omacirc = 12345;
    src.fcirc = 12000;
    tradiilist m;
    m.trcfmtstr = "9;9;9";
    m.mirrorshape(src);
    EXPECT_EQ(m.trcfmtstr, c.mirrored);
    EXPECT_EQ(m.extractradiuselement(0), 2200);
    EXPECT_EQ(m.omacirc, 12345);
    EXPECT_EQ(m.fcirc, 12000);
  }
}

TEST(PointList, RadiusForAngle) {
  tradiilist nine;
  makeshape(nine, 9, [](int) { return 2500; });
  EXPECT_EQ(nine.findradiusforangle(0), 0);
  EXPECT_EQ(nine.findradiusforangle(100), 0);

  tradiilist even;  // 400 points, radius 2000 + 10 i
  makeshape(even, 400, [](int i) { return 2000 + 10 * i; });
  tradiilist whole;  // 360 points at whole degrees, radius 2000 + 2 i
  makeshape(whole, 360, [](int i) { return 2000 + 2 * i; });
  struct Case { const tradiilist* t; double angle; int radius; };
  const Case cases[] = {
      {&even, 0.9, 2010},    {&even, 0, 2000},       {&even, 0.45, 2005},
      {&even, 0.46, 2005},   {&even, 1.35, 2015},    {&even, 359.1, 5990},
      {&even, 359.5, 4217},  // across 0: between 5990 at 359.1 and 2000 at 360
      {&even, 359.55, 3995}, // the same line: point 0 is at 0 degrees, not at 359.55
      {&even, 360, 2000},    {&even, -0.45, 3995},
      {&whole, 45, 2090},    {&whole, 45.5, 2091},   {&whole, 45.25, 2090},
      {&whole, 45.75, 2092}, {&whole, 359.25, 2538}, {&whole, 359.5, 2359},  {&whole, 360, 2000},
      {&whole, 0.5, 2001},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.t->findradiusforangle(c.angle), c.radius) << c.t->readcount() << " " << c.angle;
}

TEST(PointList, FormatQueries) {
  struct Case { const char* format; bool uneven, binary, supported, pattern; };
  const Case cases[] = {
      {"", false, false, false, false},         {"1;400;E;R;F", false, false, true, false},
      {"3;400;U;R;P", true, true, true, true},  {"2;400;E;R", false, true, true, false},
      {"B;1024;E;R;F", false, true, false, false}, {"0", false, true, false, false},
  };
  for (const auto& c : cases) {
    tradiilist t;
    t.trcfmtstr = c.format;
    EXPECT_EQ(t.unevenfmt(), c.uneven) << c.format;
    EXPECT_EQ(t.binaryformat(), c.binary) << c.format;
    EXPECT_EQ(t.supportedTrcFrmt(), c.supported) << c.format;
    EXPECT_EQ(t.supportedZFrmt(), c.supported) << c.format;
    EXPECT_EQ(t.patterntrace(), c.pattern) << c.format;
  }
}

TEST(PointList, FixedArea) {
  tradiilist t;
  EXPECT_FALSE(t.hasfixedarea());
  t.fixstart = 300;
  t.fixend = 30;
  EXPECT_TRUE(t.hasfixedarea());
  EXPECT_TRUE(t.infixedarea(350));
  EXPECT_TRUE(t.infixedarea(10));
  EXPECT_TRUE(t.infixedarea(300));
  EXPECT_FALSE(t.infixedarea(100));
  t.fixstart = 30;
  t.fixend = 60;
  EXPECT_TRUE(t.infixedarea(45));
  EXPECT_TRUE(t.infixedarea(60));
  EXPECT_FALSE(t.infixedarea(61));
}

TEST(PointList, GoodTrace) {
  tradiilist t;
  EXPECT_TRUE(t.goodtrace());
  EXPECT_EQ(t.errors.traceerrormessage, "");
  t.errors.invalidtrcfrmt = true;
  t.errors.invalidradiifound = true;
  EXPECT_FALSE(t.goodtrace());
  EXPECT_EQ(t.errors.traceerrormessage, "Suspect radii found in the trace\r\nUnsupported TRCFMT\r\n");
  t.clearerrors();
  t.errors.multiplezfmt = t.errors.invalidnumberofpoints = t.errors.invalidzfound = t.errors.invalidzfrmt = true;
  EXPECT_FALSE(t.goodtrace());
  EXPECT_EQ(t.errors.traceerrormessage,
            "Multiple radii formats\r\nInvalid number of points\r\n"
            "Suspect Z data found in the trace\r\nUnsupported ZTRCFMT\r\n");
}

TEST(PointList, ClearKeepsFormat) {
  tradiilist t;
  makeshape(t, 10, [](int) { return 2500; });
  t.trcfmtstr = "1;10;E;R;F";
  t.fcrv = 600;
  t.errors.invalidradiifound = true;
  t.findabed();
  t.clear();
  EXPECT_EQ(t.readcount(), 0);
  EXPECT_EQ(t.a, 0);
  EXPECT_EQ(t.lastradiusadded, -1);
  EXPECT_EQ(t.trcfmtstr, "1;10;E;R;F");
  EXPECT_EQ(t.fcrv, 600);
  EXPECT_TRUE(t.errors.invalidradiifound);
}

// Every field of the frame, drawing and error records set away from its default.
void markrecords(tradiilist& t) {
  t.frame.framename = "Astra";
  t.frame.framebridge = 18;
  t.frame.frameeye = 52;
  t.frame.frameqzrtype = 3;
  t.frame.frameftyp = 2;
  t.frame.frameetyp = 1;
  t.frame.frametypecode = "MT";
  t.draw.polygondraw = t.draw.borderdraw = false;
  t.draw.drawcentring = t.draw.drawcross = true;
  t.draw.crossx = 120;
  t.draw.crossy = -40;
  t.draw.drawedgeslist.Add("0.00:2500:65280");
  t.draw.drawdrilllist.Add("DRILL=R;1;1;1");
  t.draw.fixedcolor = 1;
  t.draw.shapecolor = 2;
  t.draw.drillcolor = 3;
  t.draw.drilleye = u'L';
  t.draw.drawinfo = {true, 5, 6, 700};
  t.draw.OutlineColor = 4;
  t.draw.OutlineWidth = 3;
  t.draw.GridX = 6000;
  t.draw.GridY = 7000;
  t.draw.shiftx = 11;
  t.draw.shifty = -12;
  t.draw.lastjpegname = "r.jpg";
  t.draw.lastjpegcirc = 15000;
  t.errors.multipletrcfmt = t.errors.multiplezfmt = t.errors.invalidnumberofpoints = true;
  t.errors.invalidradiifound = t.errors.invalidzfound = true;
  t.errors.invalidtrcfrmt = t.errors.invalidzfrmt = true;
  t.errors.maxradiusdiff = 250;
  t.errors.traceerrormessage = "Unsupported TRCFMT\r\n";
  t.errors.errordetail = "1;400;E;R;F Points=   399";
}

TEST(PointList, ResetsKeepTheirFields) {
  // For each field: what clear, clearerrors, the first init, a later init and copyradii from a
  // fresh trace leave: K the marked value, R the value of a fresh trace.
  struct field {
    const char* name;
    bool (*same)(const tradiilist&, const tradiilist&);
    const char* after;
  };
#define TRACEFIELD(path, after) \
  field { #path, [](const tradiilist& x, const tradiilist& y) { return x.path == y.path; }, after }
  const field fields[] = {
      TRACEFIELD(frame.framename, "KKRKK"),
      TRACEFIELD(frame.framebridge, "KKRKK"),
      TRACEFIELD(frame.frameeye, "KKRKK"),
      TRACEFIELD(frame.frameqzrtype, "KKRKK"),
      TRACEFIELD(frame.frameftyp, "KKRKK"),
      TRACEFIELD(frame.frameetyp, "KKRKK"),
      TRACEFIELD(frame.frametypecode, "KKKKK"),
      TRACEFIELD(draw.polygondraw, "KKRKK"),
      TRACEFIELD(draw.borderdraw, "KKRKK"),
      TRACEFIELD(draw.drawcentring, "KKKKK"),
      TRACEFIELD(draw.drawcross, "KKRKK"),
      TRACEFIELD(draw.crossx, "KKKKK"),
      TRACEFIELD(draw.crossy, "KKKKK"),
      TRACEFIELD(draw.drawedgeslist.Lines(), "RKRKK"),
      TRACEFIELD(draw.drawdrilllist.Lines(), "RKRKR"),
      TRACEFIELD(draw.fixedcolor, "KKRKK"),
      TRACEFIELD(draw.shapecolor, "KKRKK"),
      TRACEFIELD(draw.drillcolor, "KKRKK"),
      TRACEFIELD(draw.drilleye, "KKRKK"),
      TRACEFIELD(draw.drawinfo.hasdata, "KKRKK"),
      TRACEFIELD(draw.drawinfo.insetx, "KKKKK"),
      TRACEFIELD(draw.drawinfo.dropy, "KKKKK"),
      TRACEFIELD(draw.drawinfo.segmentwidth, "KKKKK"),
      TRACEFIELD(draw.OutlineColor, "KKRKK"),
      TRACEFIELD(draw.OutlineWidth, "KKRKK"),
      TRACEFIELD(draw.GridX, "KKRKK"),
      TRACEFIELD(draw.GridY, "KKRKK"),
      TRACEFIELD(draw.shiftx, "KKKKK"),
      TRACEFIELD(draw.shifty, "KKKKK"),
      TRACEFIELD(draw.lastjpegname, "RKRKK"),
      TRACEFIELD(draw.lastjpegcirc, "RKRKK"),
      TRACEFIELD(errors.multipletrcfmt, "KRRKK"),
      TRACEFIELD(errors.multiplezfmt, "KRRKK"),
      TRACEFIELD(errors.invalidnumberofpoints, "KRRKK"),
      TRACEFIELD(errors.invalidradiifound, "KRRKK"),
      TRACEFIELD(errors.invalidzfound, "KRRKK"),
      TRACEFIELD(errors.invalidtrcfrmt, "KRRKK"),
      TRACEFIELD(errors.invalidzfrmt, "KRRKK"),
      TRACEFIELD(errors.maxradiusdiff, "KRKKK"),
      TRACEFIELD(errors.traceerrormessage, "KKRKK"),
      TRACEFIELD(errors.errordetail, "KRRKK"),
  };
#undef TRACEFIELD
  const tradiilist fresh;
  tradiilist marked;
  markrecords(marked);
  const std::pair<const char*, void (*)(tradiilist&)> operations[] = {
      {"clear", [](tradiilist& t) { t.clear(); }},
      {"clearerrors", [](tradiilist& t) { t.clearerrors(); }},
      {"first init", [](tradiilist& t) {
         t.initrun = false;
         t.init();
       }},
      {"later init", [](tradiilist& t) { t.init(); }},
      {"copyradii", [](tradiilist& t) { t.copyradii(tradiilist()); }},
  };
  for (const field& f : fields) {
    ASSERT_FALSE(f.same(marked, fresh)) << f.name << " is not marked";
  }
  for (std::size_t op = 0; op < std::size(operations); ++op) {
    tradiilist t = marked;
    operations[op].second(t);
    for (const field& f : fields) {
      const bool reset = f.after[op] == 'R';
      EXPECT_TRUE(f.same(t, reset ? fresh : marked))
          << operations[op].first << (reset ? " keeps " : " resets ") << f.name;
    }
  }
}

TEST(PointList, InitStartsFromAnEmptyTrace) {
  testsupport::TempDir dir;
  tradiilist t;
  makeshape(t, 10, [](int) { return 2500; });
  t.addxlist(12);
  t.draw.OutlineWidth = 3;  // a setting made by the owner stays
  t.init();
  EXPECT_EQ(t.readcount(), 0);
  EXPECT_EQ(t.xlist.Count(), 0);
  EXPECT_EQ(t.draw.OutlineWidth, 3);
  // A file that cannot be read leaves no trace behind.
  makeshape(t, 10, [](int) { return 2500; });
  EXPECT_FALSE(extractradiilistfromomafile(t, dir / "missing.oma", true));
  EXPECT_EQ(t.readcount(), 0);
}

TEST(PointList, DebugList) {
  tradiilist t;
  StringList dbg{"old"};
  t.datatodebuglist(dbg);
  EXPECT_EQ(dbg.Count(), 0);
  t.addradiilist(90, 2500);
  t.datatodebuglist(dbg);
  ASSERT_EQ(dbg.Count(), 2);
  const std::string sep(1, localelistsep);
  EXPECT_EQ(dbg[0], "Number" + sep + "Angle" + sep + "Radius" + sep + "X" + sep + "Y");
  EXPECT_NE(dbg[1].find("2500"), std::string::npos);
  EXPECT_EQ(dbg[1].substr(0, 2), "0" + sep);
}

// Points are numbers; the angle kept is the one the point text reads back, whatever the angle
// given, including halves of a thousandth and angles that round up to 360.
TEST(PointList, AnglesReadBackAsTheirText) {
  const double angles[] = {0.0,     0.0625,  0.0005,   0.0015,   359.9996, 359.9994, 1e-9,
                           12.3456, 45.0,    89.99949, 179.9995, 270.0125, 0.1,      1.0 / 3};
  for (double a : angles) {
    tradiilist t;
    t.addradiilist(a, 2500);
    const std::string text = tradiilist::combineangleradius(2500, a);
    EXPECT_EQ(t.radiilist[0], text) << a;
    EXPECT_EQ(t.extractangleelement(0), tradiilist::extractangle(text)) << a;
  }
}

// Sorting keeps the order of the point texts, also where it is not the order of the numbers
// (negative radii, blank angles, radii wider than five characters).
TEST(PointList, SortedInTextOrder) {
  std::vector<std::string> texts{" 90.000 2500", "  0.000 2400", " 90.000   -5", " 90.000    3",
                                 "        2000", "  0.000123456", "  0.000 2400", "359.999    0",
                                 " 45.500 2450", " 45.050 2450", "  0.000-1234", " 90.00099999"};
  StringList list;
  for (const auto& t : texts) list.Add(t);
  tradiilist t;
  t.load(list);
  std::vector<std::string> sorted = texts;
  std::stable_sort(sorted.begin(), sorted.end());
  EXPECT_EQ(t.radiilist.Lines(), sorted);
  EXPECT_EQ(t.xlist.Count(), static_cast<int>(texts.size()));
}

// A radius wider than the five characters of the point text's radius field is kept whole: read
// as a number, in the radii texts and OMA records that have no width, and refused by the binary
// record, which cannot hold it.
// An exact hit is a point holding the angle asked (to the thousandth); any other angle lies on
// the straight line between the two points around it, across 360 from the last point to point 0.
TEST(PointList, RadiusForAngleHitsOnlyTheAngleAsked) {
  tradiilist t;  // 36 points: 2000 at 0 degrees, 2200 at 10, 2500 at 350
  for (int i = 0; i < 36; ++i) t.addradiilist(i * 10.0, i == 0 ? 2000 : i == 35 ? 2500 : 2200);
  t.makexylists();
  const struct {
    double angle;
    int radius;
  } cases[] = {
      {355, 2250},    {359.9, 2005}, {359.98, 2001}, {360, 2000},   {359.9996, 2000},
      {0, 2000},      {0.05, 2001},  {0.0004, 2000}, {5, 2100},     {350, 2500},
      {350.0004, 2500}, {352, 2400},
  };
  for (const auto& c : cases) EXPECT_EQ(t.findradiusforangle(c.angle), c.radius) << c.angle;

  // 10,000 uneven points, steps of 0.060 and 0.012 degrees in turn: every stored angle gives
  // its own radius back, and the middle of each step the mean of its two ends.
  tradiilist u;
  std::vector<tracepoint> pts;
  long long milli = 0;
  for (int i = 0; i < 10000; ++i) {
    pts.push_back({static_cast<double>(milli) / 1000.0, 2000 + (i * 37) % 1000});
    milli += i % 2 == 0 ? 60 : 12;
  }
  ASSERT_EQ(milli, 360000);
  tracepointlist list;
  list.assign(pts);
  ASSERT_TRUE(u.load(list));
  u.trcfmtstr = "1;10000;U;R;F";
  int wrong = 0;
  for (int i = 0; i < 10000; ++i) {
    const double a = u.extractangleelement(i);
    ASSERT_EQ(a, pts[static_cast<std::size_t>(i)].angle);
    if (u.findradiusforangle(a) != u.extractradiuselement(i)) {
      if (++wrong <= 5) ADD_FAILURE() << "point " << i << " at " << a;
    }
  }
  EXPECT_EQ(wrong, 0);
  // A quarter of the way from the last point (359.988, 2963) to point 0 (360, 2000).
  ASSERT_EQ(u.extractradiuselement(9999), 2963);
  EXPECT_EQ(u.findradiusforangle(359.991), 2722);
}

TEST(PointList, WideRadiusKeptWholeAndRefusedWhereItCannotFit) {
  tradiilist t;
  for (int i = 0; i < 10; ++i) t.addradiilist(i * 36.0, i == 0 ? 123456 : 2500);
  EXPECT_EQ(t.radiilist[0], "  0.000123456");
  EXPECT_EQ(t.extractradiuselement(0), 123456);
  EXPECT_EQ(t.radiuselement(0), "123456");
  EXPECT_EQ(t.makeradiistr(false).substr(0, 12), "123456;2500;");
  StringList records;
  ASSERT_TRUE(t.makeasciiradiilist(records, true));
  EXPECT_EQ(records[0].substr(0, 14), "R=123456;2500;");
  std::string binary = "unchanged";
  EXPECT_FALSE(t.makebinaryradiilist(binary, true));
  EXPECT_EQ(binary, "unchanged");
  EXPECT_TRUE(t.errors.invalidradiifound);  // and the trace says so when checked
  EXPECT_FALSE(t.goodtrace());
}

// The radius at an angle on a trace whose points are out of angle order gives the same as on
// the ordered trace.
TEST(PointList, RadiusForAngleOutOfOrder) {
  tradiilist ordered, shuffled;
  for (int i = 0; i < 36; ++i) ordered.addradiilist(i * 10.0, 2000 + 10 * i);
  for (int i = 35; i >= 0; --i) shuffled.addradiilist(i * 10.0 + 0.5, 2000 + 10 * i);
  for (int i = 0; i < 36; ++i) {
    const int r = 2000 + 10 * i;
    if (i < 35) {
      EXPECT_EQ(ordered.findradiusforangle(i * 10.0 + 5), r + 5) << i;
    }
    EXPECT_EQ(shuffled.findradiusforangle(i * 10.0 + 0.5), r) << i;
  }
}

// x and y are made again whenever the points or the x and y lists changed since they were
// made, and a copy of a trace carries them.
TEST(PointList, XYListsFollowEveryChange) {
  tradiilist t;
  for (int i = 0; i < 12; ++i) t.addradiilist(i * 30.0, 2000 + 10 * i);
  t.makexylists();
  const auto x = t.xlist.Lines(), y = t.ylist.Lines();
  EXPECT_EQ(t.xlist[0], "  0.000 2000");
  t.radiilist.setvalue(0, 3000);
  t.makexylists();
  EXPECT_EQ(t.xlist[0], "  0.000 3000");
  t.radiilist.setvalue(0, 2000);
  t.xlist.Put(3, "  0.000 1234");
  t.ylist.Delete(5);
  t.makexylists();
  EXPECT_EQ(t.xlist.Lines(), x);
  EXPECT_EQ(t.ylist.Lines(), y);
  tradiilist c;
  c.copyradii(t);
  EXPECT_EQ(c.xlist.Lines(), x);
  t.xlist.Put(3, "  0.000 1234");
  tradiilist d;
  d.copyradii(t);  // a changed x list is not taken over
  EXPECT_EQ(d.xlist.Lines(), x);
  t.addradiilist(15, 2005);  // unsorted until made again
  t.makexylists();
  EXPECT_EQ(t.radiilist[1], " 15.000 2005");
  EXPECT_EQ(t.xlist.Count(), 13);
}

// x and y of a point, and the angle of a point made from them, are what the long double
// formulas give: every thousandth of a degree with radii of every size, the angles whose
// products land on a half (30 degrees and its kin with odd radii), radii past 2^20, and
// points whose angle lies a hair from 0 or 360.
TEST(PointList, XYAndAnglesAsTheLongDoubleFormulasGiveThem) {
  tradiilist t;
  for (int m = 0; m < 360000; ++m) t.radiilist.add(m / 1000.0, static_cast<int>(1 + (m * 7919LL) % 70001));
  for (double a : {30.0, 60.0, 120.0, 150.0, 210.0, 240.0, 300.0, 330.0, 45.0, 135.0})
    for (int r : {1, 3, 2001, 4999, 65535, (1 << 20) + 1, 123456789}) t.radiilist.add(a, r);
  t.makexylists();
  ASSERT_EQ(t.xlist.Count(), t.radiilist.Count());
  int differ = 0;
  for (int i = 0; i < t.radiilist.Count(); ++i) {
    const long double r = t.radiilist.value(i);
    const long double rad = degtorad(t.radiilist.angle(i));
    if (t.xlist.value(i) != roundint(r * std::cos(rad)) || t.ylist.value(i) != roundint(r * std::sin(rad))) {
      if (++differ < 5) ADD_FAILURE() << t.radiilist[i] << " x " << t.xlist.value(i) << " y " << t.ylist.value(i);
    }
  }
  EXPECT_EQ(differ, 0);

  tradiilist u, expected;
  auto add = [&](int x, int y) {
    u.addxlist(x);
    u.addylist(y);
    const long double lx = x, ly = y;
    expected.addradiilist(angleofxyreal(x, y), roundint(std::sqrt(lx * lx + ly * ly)));
  };
  for (int x = -300; x <= 300; ++x)
    for (int y = -300; y <= 300; ++y) add(x, y);
  for (int far : {1000000, 7654321, 2000000000})
    for (int near : {-3, -1, 1, 3}) {
      add(far, near);
      add(-far, near);
      add(near, far);
      add(near, -far);
    }
  u.makeradiilistfromxy();
  ASSERT_EQ(u.radiilist.Count(), expected.radiilist.Count());
  differ = 0;
  for (int i = 0; i < u.radiilist.Count(); ++i) {
    if (u.radiilist[i] != expected.radiilist[i] && ++differ < 5)
      ADD_FAILURE() << u.xlist.value(i) << "," << u.ylist.value(i) << ": " << u.radiilist[i]
                    << " against " << expected.radiilist[i];
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
