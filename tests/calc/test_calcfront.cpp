/*
 * Checks how the calculation picks an edge thickness and a front curve, shares out the add by
 * angle and builds the surface mesh. Lengths and powers are hundredths of a millimetre or dioptre,
 * the index is in thousandths. Each test fills rxrec and, where needed, Vezquarodata, calls one
 * step and reads the results back from rxrec, the return value or debuglog.
 */
#include <gtest/gtest.h>

#include "base/qzrconvert.h"
#include "calc/calcresults.h"
#include "calc/calcsimn.h"
#include "tests/calc/calctesthelpers.h"
#include "traces/lensoptics.h"

// Without service data the edge comes from power and index. Band tops are inclusive: 25 still
// gives 180 at index 1600, while 26 opens the next band. From -9900 to -100 an index above 1530
// gives 150, otherwise 200; beyond 9900 either way the edge is 200.
TEST(FindEdge, PowerBands) {
  Tcalcsi c;
  struct C {
    int power, index, edge;
  };
  for (const C& k : {C{-9901, 1600, 200}, C{-9900, 1600, 150}, C{-9900, 1530, 200},
                     C{-100, 1531, 150}, C{-100, 1500, 200}, C{-99, 1600, 180}, C{-99, 1500, 200},
                     C{0, 1600, 180},    C{0, 1500, 200},    C{25, 1600, 180}, C{25, 1500, 200},
                     C{26, 1500, 180},   C{50, 1500, 180},   C{51, 1500, 170}, C{75, 1500, 170},
                     C{76, 1500, 150},   C{100, 1500, 150},  C{101, 1500, 130}, C{125, 1500, 130},
                     C{126, 1500, 110},  C{175, 1500, 110},  C{176, 1500, 90}, C{250, 1500, 90},
                     C{251, 1500, 70},   C{300, 1500, 70},   C{301, 1500, 50}, C{350, 1500, 50},
                     C{351, 1500, 30},   C{400, 1600, 30},   C{9900, 1500, 30}, C{9901, 1500, 200}})
    EXPECT_EQ(c.findedge(k.power, 6500, k.index), k.edge) << k.power << " " << k.index;
}

TEST(FindEdge, ServiceChart) {
  Vezquarocalcdefn v;
  // Each cell holds row * 100 + column, so a result names the cell it came from. Rows step by 5.00
  // mm from 50.00 and columns by 0.25 D around column 24, both held at the chart's ends: diameter
  // 6250 gives row 2, and power 900 stops at column 48.
  for (int r = 0; r < 9; ++r)
    for (int col = 0; col < 49; ++col)
      v.EdgeSubsChart[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)] = r * 100 + col;
  Tcalcsi c;
  c.Vezquarodata = &v;
  struct C {
    int power, dia, edge;
  };
  for (const C& k : {C{0, 4800, 24}, C{0, 5000, 24}, C{0, 5499, 24}, C{0, 5500, 124},
                     C{0, 6250, 224}, C{0, 9000, 824}, C{0, 9500, 824}, C{-800, 6500, 300},
                     C{-600, 6500, 300}, C{600, 6500, 348}, C{900, 6500, 348}, C{37, 6500, 325},
                     C{62, 6500, 326}, C{-12, 6500, 324}})
    EXPECT_EQ(c.findedge(k.power, k.dia, 1500), k.edge) << k.power << " " << k.dia;
}

namespace {

// A calculation with a front curve file giving 600 for index 1.5 from -4.00 D and 950 from
// +6.00 D.
struct frontsetup {
  scratchfolder dir{"front"};
  Tcalcsi c;
  frontsetup() {
    writetext(dir.file("fronts.ini"), "[1.5]\n-4.00=600\n6.00=950\n");
    c.loadfrontcurvefile(dir.file("fronts.ini"));
    // Must match the [1.5] section, or the file's curves would not be found.
    c.rxrec.refindex = 1500;
  }
};

}  // namespace

TEST(ChooseFrontCurve, ServiceDataFirst) {
  frontsetup s;
  Vezquarocalcdefn v;
  v.actualcurve = 525;
  v.effactualcurve = 530;
  s.c.Vezquarodata = &v;
  // This request lies within 4.00 D of 5.25, so only the precedence of the service data keeps it
  // from being taken.
  s.c.setrequest(600, 0, 0);
  s.c.choosefrontcurve();
  EXPECT_EQ(s.c.rxrec.front, 525);
  EXPECT_EQ(s.c.rxrec.efffront, 530);
  EXPECT_EQ(s.c.debuglog.Lines(), std::vector<std::string>{"\tFront curve from Vezquaro data = 5.25"});
}

TEST(ChooseFrontCurve, FileBySphereAndPlusCylinder) {
  frontsetup s;
  s.c.rxrec.sph = 500;
  s.c.rxrec.cyl = 100;  // 6.00 D: 950
  s.c.choosefrontcurve();
  EXPECT_EQ(s.c.rxrec.front, 950);
  EXPECT_EQ(s.c.debuglog[0], "\tFront curve found from file=9.50 using power 6.00");
  s.c.rxrec.cyl = -100;  // a minus cylinder is not added: 5.00 D
  // 5.00 lies between the two entries, and the lower one, -4.00, supplies the curve.
  s.c.choosefrontcurve();
  EXPECT_EQ(s.c.rxrec.front, 600);
}

TEST(ChooseFrontCurve, Requests) {
  struct C {
    int sph, request, front;
  };
  for (const C& k : {C{0, 525, 525},      // 6.00 chosen, 5.25 asked: taken
                     C{600, 525, 950},    // 9.50 chosen: too far
                     C{0, 1000, 1000},    // exactly 4.00 D away
                     C{0, 1001, 600},
                     C{0, 0, 600}}) {     // 0 is no request
    // A new setup for each case keeps the front and the log of the previous one out of the checks.
    frontsetup s;
    s.c.rxrec.sph = k.sph;
    s.c.setrequest(k.request, 0, 0);
    s.c.choosefrontcurve();
    EXPECT_EQ(s.c.rxrec.front, k.front) << k.sph << " " << k.request;
    if (k.front == k.request) {
      EXPECT_EQ(s.c.debuglog.Lines().back(), "\tFront curve changed to requested front of " + hundredthstotext(k.request));
    }
  }
}

TEST(ChooseFrontCurve, RecordLeftAtZeroKeepsLowFront) {
  // A front of 4.00 D or less is not pulled to 0 by a record nobody asked a front for.
  Tcalcsi c;
  c.rxrec.Stdsph = -600;
  c.choosefrontcurve();
  EXPECT_EQ(c.rxrec.front, defaultbasecurve(-600, 0, 0));
  // Only a front this low is within 4.00 D of 0, so only here could a request of 0 wrongly pass
  // the distance test.
  EXPECT_LE(c.rxrec.front, 400);
  EXPECT_NE(c.rxrec.front, 0);
}

TEST(ChooseFrontCurve, DefaultBaseCurve) {
  frontsetup s;
  s.c.rxrec.sph = -600;  // below the file's first power
  // The file is searched with sph and cyl, but the default curve is worked out from the Std
  // fields, so both sets are filled.
  s.c.rxrec.Stdsph = -600;
  s.c.rxrec.Stdcyl = 100;
  s.c.rxrec.StdAxis = 90;
  s.c.choosefrontcurve();
  const int want = defaultbasecurve(-600, 100, 90);
  EXPECT_EQ(s.c.rxrec.front, want);
  EXPECT_EQ(s.c.debuglog[1], "\tFront curve is reset to " + hundredthstotext(want));
  Tcalcsi nofile;
  nofile.rxrec.Stdsph = 300;
  nofile.choosefrontcurve();
  EXPECT_EQ(nofile.rxrec.front, defaultbasecurve(300, 0, 0));
  EXPECT_EQ(nofile.debuglog[0], "\tFront curve is " + hundredthstotext(nofile.rxrec.front));
}

// At 270 degrees the percentage is 95: 0.7 x 0.95 x 200 = 133. Angles 0 and 360 must agree.
TEST(ProgAddAtAngle, Table) {
  Tcalcsi c;
  struct C {
    int angle, add, share;
  };
  // 0.7 x the interpolated percentage x the add.
  for (const C& k : {C{270, 200, 133}, C{255, 200, 119}, C{0, 200, 7}, C{360, 200, 7},
                     C{7, 200, 6}, C{172, 200, 17}, C{90, 200, 0}, C{180, 100, 10}, C{300, 250, 149}})
    EXPECT_EQ(c.progaddatangle(k.angle, k.add), k.share) << k.angle;
  Vezquarocalcdefn v;
  // A service constant replaces the 0.7, as a percentage: 0.80 x 0.95 x 200 = 152. Zero means none
  // is given, and 0.7 applies again.
  v.add_constant = 80;
  c.Vezquarodata = &v;
  EXPECT_EQ(c.progaddatangle(270, 200), 152);
  v.add_constant = 0;
  EXPECT_EQ(c.progaddatangle(270, 200), 133);
}

TEST(AdjustAtAngle, PerLensForm) {
  Tcalcsi c;
  // A factor of 1 leaves the share of the add unscaled, so 133 shows directly in F1 and power.
  c.Indexconversion = 1;
  std::string log;
  c.rxrec.f1 = 500;
  c.rxrec.power = 200;
  EXPECT_TRUE(c.variadjustatangle(200, 0, log, -1000, 270));  // straight down: 133
  EXPECT_EQ(c.rxrec.f1, 633);
  EXPECT_EQ(c.rxrec.power, 333);
  EXPECT_EQ(log, "Vari at angle 270.00 Front adjusted so F1=6.33 Power to 3.33");
  c.rxrec.blankv = -2000;  // the point lies above the blank position: 90 degrees, no add
  c.rxrec.f1 = 500;
  EXPECT_TRUE(c.variadjustatangle(200, 0, log, -1000, 270));
  EXPECT_EQ(c.rxrec.f1, 500);

  c.rxrec.f1 = 500;
  c.rxrec.power = 200;
  c.Indexconversion = 0.8;
  EXPECT_TRUE(c.degradjustatangle(200, log, 270.4));  // round(133 x 0.8) = 106
  EXPECT_EQ(c.rxrec.f1, 606);
  // The power ends at the share itself, not at 200 + 106 as the varifocal sum would give.
  EXPECT_EQ(c.rxrec.power, 106);
  EXPECT_EQ(log, "Degr at angle 270.40 Front adjusted so F1=6.06 Power to 1.06");

  c.rxrec.f1 = 500;
  c.rxrec.power = 200;
  // A marker text, to show that a refused adjustment leaves the log string alone.
  log = "unchanged";
  EXPECT_FALSE(c.execadjustatangle(200, -300, log, 0, 250));  // the line lies at -4 mm
  EXPECT_EQ(c.rxrec.f1, 500);
  EXPECT_EQ(log, "unchanged");
  EXPECT_TRUE(c.execadjustatangle(200, -401, log, 0, 250));
  // The whole add of 200 goes on, although Indexconversion is still 0.8 from the case above.
  EXPECT_EQ(c.rxrec.f1, 700);
  EXPECT_EQ(c.rxrec.power, 400);
  EXPECT_EQ(log, "Exec at angle 250.00 Front adjusted so F1=7.00 Power to 4.00");
  // The line moves with the fourth argument: with -500 instead of 0, the same -401 is no longer
  // below it.
  EXPECT_FALSE(c.execadjustatangle(200, -401, log, -500, 250));
}

namespace {

void meshsetup(Tcalcsi& c, int eye) {
  c.ShapePoints = 360;
  c.makeboxshape(60, 60, 60);  // round, radius 30 mm
  c.rxrec.eyecode = eye;
  c.rxrec.lensform = '1';
  c.rxrec.front = 600;
  // With the front of 6.00 this makes the back curve -200 - 600 = -800, the figure used in the sag
  // check of the back surface.
  c.rxrec.Stdsph = -200;
  c.rxrec.centsub = 200;
  c.rxrec.Asphpercent = 100;
  c.Indexconversion = 1;
}

}  // namespace

TEST(SurfaceMesh, RowsAndDump) {
  scratchfolder dir("mesh");
  Tcalcsi c;
  meshsetup(c, 0);
  c.debugfolder = dir.path;
  EXPECT_TRUE(c.makesurfacemesh());
  // Radii 0, 2, ... 30 mm: 16 points a row.
  const auto& row0 = c.rxrec.frontxyzdata[0];
  EXPECT_EQ(row0[0].x, 0);
  EXPECT_EQ(row0[15].x, 3000);
  // The row ends at the 30 mm rim; the slot after it stays 0.
  EXPECT_EQ(row0[16].x, 0);
  EXPECT_EQ(row0[0].z, 1000);  // no sag at the centre
  EXPECT_EQ(row0[15].z, 1000 - calcsag(600, 6000, 1498, 100));
  // The back surface is set behind the front by the centre thickness: the 200 taken off is
  // centsub.
  EXPECT_EQ(c.rxrec.backxyzdata[0][15].z, calcsag(-800, 6000, 1498, 100) - 200 + 1000);
  EXPECT_EQ(c.rxrec.frontxyzdata[32][15].y, 3000);  // 90 degrees
  const auto lines = readlines(dir.file("lastxyz-R.txt"));
  ASSERT_EQ(lines.size(), 1u + 128 * 16);
  EXPECT_EQ(lines[0].size(), 6u);
  EXPECT_NE(lines[16].find("TRUE"), std::string::npos);
  EXPECT_NE(lines[15].find("FALSE"), std::string::npos);
}

TEST(SurfaceMesh, LeftEyeRows) {
  scratchfolder dir("meshleft");
  Tcalcsi c;
  meshsetup(c, 1);
  c.debugfolder = dir.path;
  EXPECT_TRUE(c.makesurfacemesh());
  // The left eye is mirrored in x, and rows are refilled so that they still run by rising angle,
  // 2.8125 degrees each. Both checks fit row (64 - k) mod 128: k = 0 goes to 64 and k = 65 to 127.
  EXPECT_EQ(c.rxrec.frontxyzdata[64][15].x, -3000);   // row of k = 0
  EXPECT_EQ(c.rxrec.frontxyzdata[127][15].y, -147);  // row of k = 65: sin(182.8125) x 30 mm
  EXPECT_TRUE(std::filesystem::exists(dir.file("lastxyz-L.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("lastxyz-R.txt")));
}

TEST(SurfaceMesh, DumpOnlyIntoDebugFolder) {
  Tcalcsi c;
  meshsetup(c, 0);
  EXPECT_TRUE(c.makesurfacemesh());  // nothing written without a folder
  scratchfolder dir("meshbad");
  writetext(dir.file("afile"), "x");
  c.debugfolder = dir.file("afile");  // not a folder: the dump fails, the mesh is there
  // The result reports the dump as well as the mesh, so false does not mean that the mesh is
  // missing.
  EXPECT_FALSE(c.makesurfacemesh());
  EXPECT_EQ(c.rxrec.frontxyzdata[0][15].x, 3000);
  EXPECT_NE(c.debuglog.Lines().back().find("Surface mesh could not be saved"), std::string::npos);
}
