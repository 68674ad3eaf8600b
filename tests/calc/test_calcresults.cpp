/*
 * Checks the records that carry calculation results: the service record with its forced values and
 * edge chart, the results of one eye, and the record that holds the right and left data together.
 * The tests fill a record, call a clearing or filling method, then check what changed and what had
 * to stay. Chart rows that are already filled are kept, so the order of calls decides the
 * contents. The last test takes the whole record down and starts it again.
 */
#include <gtest/gtest.h>

#include "calc/calcresults.h"

namespace {

// The first cell differs from the others, so chartrow(3) reads 3, 4, 4 and so on; a copy that
// spread one cell over the row would fail the comparison.
EdgeSubsChartrowdefn chartrow(int first) {
  EdgeSubsChartrowdefn r{};
  r.fill(first + 1);
  r[0] = first;
  return r;
}

}  // namespace

TEST(Vezquaro, CreateAndForceValues) {
  Vezquarocalcdefn v;
  EXPECT_FALSE(v.present());
  EXPECT_TRUE(v.AllowOval);
  EXPECT_FALSE(v.forceprismthinset());
  v.Forcecentre = 300;
  v.ForceRing = "R1";
  v.ForceRingdia = 70;
  v.ForceEllw = 1;
  v.ForceEllh = 2;
  v.ForceExact = true;
  v.ForceNoCribShape = true;
  v.ForceDecentrationbyPrism = 5;
  v.ClearForceValues();
  EXPECT_EQ(v.Forcecentre, 0);
  // Cleared is not zero here: this field goes back to -999 and ForcePrismthin to -1.
  EXPECT_EQ(v.ForceHCLOC, -999);
  EXPECT_EQ(v.ForceDecentrationbyPrism, 0);
  EXPECT_EQ(v.ForcePrismthin, -1);
  EXPECT_TRUE(v.ForceRing.empty());
  EXPECT_EQ(v.ForceRingdia + v.ForceEllw + v.ForceEllh, 0);
  EXPECT_FALSE(v.ForceExact);
  EXPECT_FALSE(v.ForceNoCribShape);
  EXPECT_FALSE(v.forceprismthinset());
  // Zero also counts as not set, so a comparison with -1 alone would not be enough.
  v.ForcePrismthin = 0;
  EXPECT_FALSE(v.forceprismthinset());
  v.ForcePrismthin = 150;
  EXPECT_TRUE(v.forceprismthinset());
}

TEST(Vezquaro, AddSubschart) {
  Vezquarocalcdefn v;
  v.EdgeSubsChart[1] = chartrow(7);
  v.AddSubschart(62, chartrow(3));  // rows 0..2; row 1 is kept
  EXPECT_EQ(v.EdgeSubsChart[0], chartrow(3));
  EXPECT_EQ(v.EdgeSubsChart[1], chartrow(7));
  EXPECT_EQ(v.EdgeSubsChart[2], chartrow(3));
  EXPECT_EQ(v.EdgeSubsChart[3][0], 0);
  v.ClearSubsChart();
  v.AddSubschart(40, chartrow(5));  // a negative row counts as 0
  EXPECT_EQ(v.EdgeSubsChart[0][0], 5);
  EXPECT_EQ(v.EdgeSubsChart[1][0], 0);
  // Row 0 already holds the 5, so the 9 goes into rows 1 to 8.
  v.AddSubschart(200, chartrow(9));  // at most row 8
  for (int r = 1; r < 9; ++r) EXPECT_EQ(v.EdgeSubsChart[static_cast<std::size_t>(r)][0], 9) << r;
  EXPECT_EQ(v.EdgeSubsChart[0][0], 5);
}

// An empty row takes the nearest filled row before it: with rows 0 and 3 filled, row 2 copies row
// 0 and row 8 copies row 3.
TEST(Vezquaro, FillupEdgechart) {
  Vezquarocalcdefn v;
  v.EdgeSubsChart[0] = chartrow(4);
  v.FillupEdgechart();
  for (const auto& row : v.EdgeSubsChart) EXPECT_EQ(row, chartrow(4));
  Vezquarocalcdefn w;
  w.EdgeSubsChart[0] = chartrow(4);
  w.EdgeSubsChart[3] = chartrow(6);
  w.FillupEdgechart();
  EXPECT_EQ(w.EdgeSubsChart[2], chartrow(4));
  EXPECT_EQ(w.EdgeSubsChart[3], chartrow(6));
  EXPECT_EQ(w.EdgeSubsChart[8], chartrow(6));
}

TEST(Vezquaro, FreeformEngineAndTechnical) {
  Vezquarocalcdefn v;
  for (int code = 0; code <= 8; ++code) {
    v.Enginecode = code;
    // Code 4 lies between freeform codes without being one, so a range check would not do.
    const bool want = code == 2 || code == 3 || code == 5 || code == 6 || code == 7;
    EXPECT_EQ(v.freeformengine(), want) << code;
  }
  v.AddTechnical("BCTHK", " ");
  EXPECT_FALSE(v.Techinfo.namepresent("BCTHK"));
  v.AddTechnical("BCTHK", "2.10");
  v.AddTechnical("BCTHK", "2.20");
  EXPECT_EQ(v.Techinfo.getvalue("BCTHK"), "2.20");
}

TEST(EyeResults, ClearKeepsOtherFields) {
  teyeCalcresults e;
  e.errorstr = "e";
  e.msustr = "m";
  e.SFManufname = "maker";
  e.SFManufcode = "code";
  e.nominal = 600;
  e.knifesat = 55;
  e.WorkPrism = 100;
  e.HCLOC = 250;
  e.PrismThin = 80;
  e.CatResults.at(60) = 300;
  e.CatResults.Catedge = 90;
  // The clearing is selective: SFManufcode, HCLOC, PrismThin and Catedge survive, so a reused
  // record carries them on until they are set again.
  e.clear();
  EXPECT_TRUE(e.errorstr.empty());
  EXPECT_TRUE(e.msustr.empty());
  EXPECT_TRUE(e.SFManufname.empty());
  EXPECT_EQ(e.SFManufcode, "code");
  EXPECT_EQ(e.nominal + e.knifesat + e.WorkPrism, 0);
  EXPECT_EQ(e.HCLOC, 250);
  EXPECT_EQ(e.PrismThin, 80);
  EXPECT_EQ(e.CatResults.subs(60), 0);
  EXPECT_EQ(e.CatResults.Catedge, 90);
}

TEST(EyeResults, Pictures) {
  teyeCalcresults e;
  e.setmsuimage(300, 200, "/data/R-msu.jpg");
  e.setxsectimage(400, 150, "/data/R-xsect.jpg");
  ASSERT_TRUE(e.msuimage);
  ASSERT_TRUE(e.xsectimage);
  EXPECT_EQ(e.msuimage->width(), 300);
  EXPECT_EQ(e.msuimage->height(), 200);
  EXPECT_EQ(e.xsectimage->width(), 400);
  EXPECT_EQ(e.xsectimage->height(), 150);
  EXPECT_EQ(e.msuimagefilename, "/data/R-msu.jpg");
  EXPECT_EQ(e.xsectimagefilename, "/data/R-xsect.jpg");
  e.freeimages();
  EXPECT_FALSE(e.msuimage);
  EXPECT_FALSE(e.xsectimage);
  EXPECT_EQ(e.msuimagefilename, "/data/R-msu.jpg");
}

TEST(CalcResults, InitAndDone) {
  tcalcresults r;
  ASSERT_TRUE(r.configsettings);
  EXPECT_FALSE(r.configsettings->fullsize);
  EXPECT_FALSE(r.rightcalc);
  EXPECT_FALSE(r.rightVezquarodata);
  EXPECT_FALSE(r.leftradiilist);
  r.rightcalc = std::make_shared<Tcalcsi>();
  r.rightVezquarodata = std::make_shared<Vezquarocalcdefn>();
  // A bare pointer that keeps nothing alive: the calculation must not use it once the service
  // record is released.
  r.rightcalc->Vezquarodata = r.rightVezquarodata.get();
  r.leftradiilist = std::make_unique<tradiilist>();
  r.righteye.setmsuimage(10, 10, "x.jpg");
  r.righteye.errorstr = "x";
  r.done();
  EXPECT_FALSE(r.righteye.msuimage);
  EXPECT_FALSE(r.rightcalc);
  EXPECT_FALSE(r.rightVezquarodata);
  EXPECT_FALSE(r.leftradiilist);
  EXPECT_FALSE(r.configsettings);
  // done() also dropped the settings, so init() has to run before the record is used again.
  r.init();
  EXPECT_TRUE(r.righteye.errorstr.empty());
  EXPECT_TRUE(r.configsettings);
}
