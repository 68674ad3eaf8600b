/*
 * Exercises the calculation object of one eye around the lens arithmetic: its start values, the
 * setters that round or cut their input, the loading of charts, front curves and external results,
 * and the step log written when it is destroyed. Lengths and powers are whole numbers in
 * hundredths, so 250 is 2.50, and a refractive index is in thousandths. New objects take defaults
 * from process-wide values, so the tests that change those reset them before and after. Eye code 0
 * is the right eye and 1 the left, whose external data is mirrored.
 */
#include <gtest/gtest.h>

#include "calc/calcsimn.h"
#include "order/frametypes.h"
#include "tests/calc/calctesthelpers.h"

namespace {

// A round shape of the radius (1/100 mm), one point a degree.
tradiilist roundradii(int radius) {
  // Angles run from 1 to 360, so the zero direction is stored as 360.
  tradiilist t;
  for (int i = 1; i <= 360; ++i) t.addradiilist(i, radius);
  return t;
}

}  // namespace

TEST(Calcsi, Create) {
  // A shared front curve file left by another test would make frontcurvefileloaded true below.
  resetcalcunitvalues();
  Tcalcsi c;
  EXPECT_EQ(c.rxrec.requestfront, -9999);
  EXPECT_EQ(c.ShapePoints, 360);
  EXPECT_DOUBLE_EQ(c.DefAddconstant, 0.7);
  EXPECT_DOUBLE_EQ(c.rxstep, 0.12);
  EXPECT_TRUE(c.Make_Calculation);
  EXPECT_TRUE(c.CalcOvalAllowed);
  EXPECT_FALSE(c.frontcurvefileloaded);
  EXPECT_FALSE(c.UsingChart);
  EXPECT_FALSE(c.Vezquarodatapresent());
  EXPECT_TRUE(c.DrawMSUSettings.ConventionalEdge);
  EXPECT_TRUE(c.DrawMSUSettings.ShowKnife);
  const std::array<int, 25> add{0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 15, 22, 35, 55, 70, 85, 95, 95, 85, 60, 35, 12, 5};
  EXPECT_EQ(c.oldprogrec.AddPerCent, add);
  EXPECT_EQ(c.oldprogrec.DistPerCent[24], 100);
}

TEST(Calcsi, SharedFrontCurveFileIsCopied) {
  resetcalcunitvalues();
  sharedfrontcurvefile = std::make_unique<tfrontcurvefiledefn>();
  // The entry reads as index, power and curve: index 1500 at power 0 gives 450.
  sharedfrontcurvefile->availableindexes.Add("1500=0000:450");
  sharedfrontcurvefile->ffilename = "shared.ini";
  {
    Tcalcsi c;
    ASSERT_TRUE(c.frontcurvefileloaded);
    EXPECT_EQ(c.frontcurvefile->findbaseforpowerindex(1500, 0), 450);
    // Emptying the shared list after construction proves the copy: an object that only pointed to
    // it would lose the 450.
    sharedfrontcurvefile->availableindexes.Clear();
    EXPECT_EQ(c.frontcurvefile->findbaseforpowerindex(1500, 0), 450);
  }
  resetcalcunitvalues();
  EXPECT_FALSE(sharedfrontcurvefile);
}

TEST(Calcsi, SafetyAllowance) {
  resetcalcunitvalues();
  stdsafetyallowance = 250;
  EXPECT_EQ(defaultsafetyallowance, 250);  // one value, two names
  Tcalcsi c;
  // The record has no allowance of its own yet, so the default applies; a value in the record then
  // takes its place.
  EXPECT_EQ(c.getsafetyallowance(), 250);
  c.rxrec.CalcSafetyAllowance = 120;
  EXPECT_EQ(c.getsafetyallowance(), 120);
  // Working to a diameter overrides even the record's own 120.
  c.rxrec.worktodia = true;
  EXPECT_EQ(c.getsafetyallowance(), 0);
  resetcalcunitvalues();
  EXPECT_EQ(defaultsafetyallowance, 100);
  EXPECT_EQ(defaultfullrimallowance, 100);
  EXPECT_EQ(stdedgedefaults, initialstdedgedefaults);
}

TEST(Calcsi, SetRxCalculationSteps) {
  struct C {
    int sph, cyl, add, pd, ht;
    int wsph, wcyl, wadd, wpd, wht;
  };
  // Powers go to the nearest 25 and distances to the nearest 50. 113 is 4.52 steps, so 5 x 25 =
  // 125; 3124 is 62.48 steps, so 62 x 50 = 3100. Exact halves go to the even step: 3125 is 62.5
  // and drops to 62, while 2275 is 45.5 and rises to 46, or 2300.
  for (const C& k : {C{113, -37, 212, 3124, 2260, 125, -25, 200, 3100, 2250},
                     C{37, 62, 88, 3125, 2275, 25, 50, 100, 3100, 2300},  // 0.5 mm halves to even
                     C{-113, -38, 0, 3176, -10, -125, -50, 0, 3200, 0}}) {
    Tcalcsi c;
    c.setrxcalculation(65, 70, k.sph, k.cyl, 95, k.add, k.pd, k.ht, 3);
    EXPECT_EQ(c.rxrec.sph, k.wsph) << k.sph;
    EXPECT_EQ(c.rxrec.cyl, k.wcyl) << k.cyl;
    EXPECT_EQ(c.rxrec.add, k.wadd) << k.add;
    EXPECT_EQ(c.rxrec.farpd, k.wpd) << k.pd;
    // The single distance argument fills both the far and the near value.
    EXPECT_EQ(c.rxrec.nearpd, k.wpd) << k.pd;
    EXPECT_EQ(c.rxrec.ht, k.wht) << k.ht;
    EXPECT_EQ(c.rxrec.axis, 95);
    EXPECT_EQ(c.rxrec.nomdia, 65);
    EXPECT_EQ(c.rxrec.effdia, 70);
    // The number 3 is stored as the character '3', not as the value 3; setlensdata does the same
    // with the lens form.
    EXPECT_EQ(c.rxrec.htdir, '3');
  }
}

TEST(Calcsi, OtherSetters) {
  Tcalcsi c;
  // A front of 0 means no request and is stored as -9999, so a flat front cannot be asked for
  // through this call.
  c.setrequest(0, 120, 0);
  EXPECT_EQ(c.rxrec.requestfront, -9999);
  EXPECT_EQ(c.rxrec.requestcent, 120);
  c.setrequest(550, 0, 80);
  EXPECT_EQ(c.rxrec.requestfront, 550);
  EXPECT_EQ(c.rxrec.requestedge, 80);
  c.setlensdata(4, 1600);
  EXPECT_EQ(c.rxrec.lensform, '4');
  EXPECT_EQ(c.rxrec.refindex, 1600);
  c.setprism(150, 90, 100, "IN", 50, "UP");
  EXPECT_EQ(c.rxrec.prism, 150);
  EXPECT_EQ(c.rxrec.prismbase, 90);
  EXPECT_EQ(c.rxrec.hprism, 100);
  EXPECT_EQ(c.rxrec.hpdir, "IN");
  EXPECT_EQ(c.rxrec.vprism, 50);
  EXPECT_EQ(c.rxrec.vpdir, "UP");
  c.setblank(-200, 300);
  EXPECT_TRUE(c.rxrec.blankpositionspecified);
  EXPECT_EQ(c.rxrec.blankh, -200);
  EXPECT_EQ(c.rxrec.blankv, 300);
}

TEST(Calcsi, SetFrameCutsToTenths) {
  Tcalcsi c;
  c.setframe("52.37", "41.04", "18.05", 1, roundradii(2500));
  // The last digit is cut, not rounded: 52.37 becomes 52.30, where rounding would give 52.40.
  EXPECT_EQ(c.rxrec.shapea, 5230);
  EXPECT_EQ(c.rxrec.shapeb, 4100);
  EXPECT_EQ(c.rxrec.shapedbl, 1800);
  EXPECT_EQ(c.rxrec.shapeed % 10, 0);
  EXPECT_GT(c.rxrec.shapeed, 5000);
  EXPECT_EQ(c.Radiilist.dbl, 1800);
  EXPECT_EQ(c.rxrec.frametype, frametypestr(1));
  EXPECT_EQ(c.Radiilist.readcount(), 360);
  // The width now follows the frame's 52.30, not the 50.00 across of the shape passed in.
  EXPECT_NEAR(c.Radiilist.a, 5230, 20);
}

TEST(Calcsi, ShapeRadiusAndCrib) {
  Tcalcsi c;
  c.Radiilist = roundradii(2600);
  EXPECT_EQ(c.findshaperadius(45), 2600);
  EXPECT_FALSE(c.CribShapeProvided());
  c.CribShape = std::make_unique<tradiilist>(roundradii(2000));
  EXPECT_TRUE(c.CribShapeProvided());
  StringList t;
  t.Add(tradiilist::combineangleradius(1000, 10));
  c.loadradiilist(&t);
  // A null list leaves the loaded point in place, so the count stays 1.
  c.loadradiilist(nullptr);
  EXPECT_EQ(c.Radiilist.readcount(), 1);
  // This empties the shape as well as the record, so a shape has to be loaded after it, not
  // before.
  c.initrxrec();
  EXPECT_EQ(c.Radiilist.readcount(), 0);
}

TEST(Calcsi, FreeWritesStepLogOnlyWithFolder) {
  scratchfolder dir("steplog");
  struct C {
    std::string source, file;
  };
  // An empty source is logged under "Last", and a slash becomes an underscore, so the file lands
  // in the folder itself.
  for (const C& k : {C{"", "Last-calc.log"}, C{"JOB17-R", "JOB17-R-calc.log"},
                     C{"../up", ".._up-calc.log"}}) {
    {
      // The inner block destroys the object, and so writes the log, before the file is read.
      Tcalcsi c;
      c.debugfolder = dir.path;
      c.debugsource = k.source;
      c.addlog("one");
      c.addlog("");
      c.addlog("three");
    }
    EXPECT_EQ(readlines(dir.file(k.file)), (std::vector<std::string>{"one", "", "three"})) << k.file;
  }
  {
    Tcalcsi c;
    c.debugsource = "nofolder";
    c.addlog("x");
  }
  EXPECT_FALSE(std::filesystem::exists("nofolder-calc.log"));
  {
    Tcalcsi c;  // a folder that cannot be written does not stop the object going
    // The write happens during destruction, where an escaping exception would end the program.
    c.debugfolder = "/proc/no/such";
    c.addlog("x");
  }
}

TEST(Calcsi, Chart) {
  scratchfolder dir("calcchart");
  // The header names the size 70, and each row gives a power, then centre and edge. Only the 0.00
  // row has a centre of 2.1, so 210 shows that the right row was found.
  writetext(dir.file("c.csv"), ",70\n-1.00,2.0|4.00\n0.00,2.1|4.00\n1.00,2.0|4.00\n2.00,2.0|4.00\n3.00,2.0|4.00\n");
  Tcalcsi c;
  c.SetChartcalc(dir.file("c.csv"));
  EXPECT_TRUE(c.UsingChart);
  EXPECT_EQ(c.Chartfiledata.findcentrefromchart(0, 70), 210);
  EXPECT_EQ(c.debuglog.Lines().back(), "Chart data loaded");
  c.SetChartcalc("");
  EXPECT_FALSE(c.UsingChart);
  c.loadchart(dir.file("missing.csv"));
  EXPECT_FALSE(c.UsingChart);
}

TEST(Calcsi, LoadFrontCurveFileOnlyWhenNameDiffers) {
  scratchfolder dir("calcfront");
  // The section is the index, 1.5 being looked up as 1500, and the key is the power.
  writetext(dir.file("a.ini"), "[1.5]\n0=450\n");
  writetext(dir.file("b.ini"), "[1.5]\n0=500\n");
  Tcalcsi c;
  c.loadfrontcurvefile(dir.file("a.ini"));
  ASSERT_TRUE(c.frontcurvefileloaded);
  EXPECT_EQ(c.frontcurvefile->findbaseforpowerindex(1500, 0), 450);
  // Only the name is compared, not the contents: the 475 written here goes unseen and the lookup
  // still gives 450.
  writetext(dir.file("a.ini"), "[1.5]\n0=475\n");
  c.loadfrontcurvefile(dir.file("a.ini"));
  EXPECT_EQ(c.frontcurvefile->findbaseforpowerindex(1500, 0), 450);
  c.loadfrontcurvefile(dir.file("b.ini"));
  EXPECT_EQ(c.frontcurvefile->findbaseforpowerindex(1500, 0), 500);
}

TEST(Calcsi, LoadConfig) {
  tcalcresultsconfigdefn cfg;
  cfg.fullsize = true;
  cfg.lstockcent = "2.5";
  Tcalcsi right;
  right.loadconfig(cfg);
  EXPECT_TRUE(right.RoundBlank);
  EXPECT_FALSE(right.ExternalResultsProvided);
  Tcalcsi left;
  // The eye code must be set before loadconfig, which uses it to choose the side: lstockcent
  // reaches the left eye only, as 250.
  left.rxrec.eyecode = 1;
  left.loadconfig(cfg);
  EXPECT_TRUE(left.ExternalResultsProvided);
  EXPECT_EQ(left.ExternalResultsdata.Cent_Subs, 250);
}

TEST(Calcsi, CurvesAndPrismProvided) {
  Tcalcsi c;
  c.ExternalResultsdata.CurveA = -400;
  c.ExternalResultsdata.CurveB = -500;
  c.ExternalResultsdata.Prismval = 150;
  c.ExternalResultsdata.PrismAng = 270;
  // The numbers are present but the Provided flags are not set, so nothing is copied.
  c.LoadCurvesprovided(0);
  c.LoadPrismprovided(0);
  EXPECT_EQ(c.rxrec.CurveA, 0);
  EXPECT_EQ(c.rxrec.calcprism, 0);
  c.ExternalResultsdata.CurvesProvided = true;
  c.ExternalResultsdata.PrismProvided = true;
  c.LoadCurvesprovided(0);
  c.LoadPrismprovided(0);
  EXPECT_EQ(c.rxrec.CurveA, -400);
  EXPECT_EQ(c.rxrec.CurveB, -500);
  EXPECT_EQ(c.rxrec.calcprism, 150);
  EXPECT_EQ(c.rxrec.calcprismbase, 270);
}

TEST(Calcsi, ExternalEdgesRightAndMirroredLeft) {
  for (int eye : {0, 1}) {
    Tcalcsi c;
    auto& r = c.rxrec;
    r.eyecode = eye;
    r.sph = 200;
    r.cyl = -100;
    r.axis = 30;
    r.refindex = 1498;
    r.centsub = 300;
    c.ExternalResultsdata.Cent_Subs = 250;
    for (int i = 1; i <= 360; ++i) c.ExternalResultsdata.Edge_Subs[static_cast<std::size_t>(i)] = 500;
    c.ExternalResultsdata.Edge_Subs[1] = 111;
    c.ExternalResultsdata.Edge_Subs[180] = 999;
    c.LoadExternalResults(eye);
    EXPECT_EQ(r.centsub, 250);
    // For the left eye an angle becomes 180 less itself: 1 goes to 179, and 180 goes to 0, which
    // is stored as 360.
    const int thinangle = eye == 0 ? 1 : 179, thickangle = eye == 0 ? 180 : 360;
    EXPECT_EQ(r.edgesub[static_cast<std::size_t>(thinangle)], 111);
    EXPECT_EQ(r.edgesub[static_cast<std::size_t>(thickangle)], 999);
    EXPECT_EQ(r.thinedge, 111);
    EXPECT_EQ(r.thinedgeangle, thinangle);
    EXPECT_EQ(r.thickedge, 999);
    EXPECT_EQ(r.thickedgeangle, thickangle);
    EXPECT_EQ(c.debuglog[0], "Apply external results");
    // Powers set up again: plus cylinder form at the standard index.
    EXPECT_EQ(r.Stdsph, 100);
    EXPECT_EQ(r.Stdcyl, 100);
    // Changing the cylinder's sign turns the axis by 90: 30 becomes 120. The left axis is first
    // mirrored to 150, and 150 + 90 = 240 comes back to 60.
    EXPECT_EQ(r.StdAxis, eye == 0 ? 120 : 60);
    EXPECT_EQ(r.ProdAxis, eye == 0 ? 30 : 150);
  }
}

TEST(Calcsi, ExternalCentreOnlyShiftsEdges) {
  Tcalcsi c;
  auto& r = c.rxrec;
  r.centsub = 300;
  r.thinedge = 100;
  r.thickedge = 400;
  r.edgesub[10] = 200;
  // Without external edges the centre's change, 350 - 300 = 50, is added to every edge, so the
  // lens gets thicker evenly.
  c.ExternalResultsdata.Cent_Subs = 350;
  c.LoadExternalResults(0);
  EXPECT_EQ(r.centsub, 350);
  EXPECT_EQ(r.edgesub[10], 250);
  EXPECT_EQ(r.edgesub[1], 50);
  EXPECT_EQ(r.thinedge, 150);
  EXPECT_EQ(r.thickedge, 450);
}

TEST(CalcRecords, SmallRecords) {
  Catresultsdefn cat;
  cat.at(55) = 1;
  cat.at(80) = 26;
  cat.Catedge = 7;
  // Sizes outside 55 to 80 read the nearest end: 40 gives the value at 55, and 99 the one at 80.
  EXPECT_EQ(cat.subs(40), 1);
  EXPECT_EQ(cat.subs(99), 26);
  cat.clear();
  EXPECT_EQ(cat.subs(80), 0);
  EXPECT_EQ(cat.Catedge, 7);
  EXPECT_EQ((xyzdefn{100, -250, 1000}.asstring()), "1.00 -2.50 10.00");
  tDrawmsusettings d;
  d.DrawOval = true;
  d.Decx = 5;
  d.configurevisibility(false, false, true, false);
  // The drawing values go back to their start, but the visibility choices just made stay.
  d.reset();
  EXPECT_FALSE(d.DrawOval);
  EXPECT_EQ(d.Decx, 0);
  EXPECT_FALSE(d.ShowMSU);
  EXPECT_TRUE(d.ShowKnife);
  rxrecdefn r;
  r.sph = 5;
  r.frametype = "Metal";
  // Index 362 lies past the 360 degrees of the shape, so clearing must cover the extra points too.
  r.edgesub[362] = 4;
  r.frontxyzdata[127][36].z = 9;
  r.clear();
  EXPECT_EQ(r.sph, 0);
  EXPECT_TRUE(r.frametype.empty());
  EXPECT_EQ(r.edgesub[362], 0);
  EXPECT_EQ(r.frontxyzdata[127][36].z, 0);
}
