/*
 * Tests two readers of lens data files and the searches on what they load. The front curve file is
 * turned into one line per index, with its powers in a fixed form, and is searched by index and
 * then power. The chart is a table of centre and curve by power and diameter, kept in two lists
 * under a joined key. The tests write a small file to a scratch folder, load it and then search. A
 * search that finds nothing gives -9999 rather than an error.
 */
#include <gtest/gtest.h>

#include "calc/frontcurvefile.h"
#include "tests/calc/calctesthelpers.h"

namespace {

// Sections as index and as index x 1000, keys in dioptres and in hundredths, one empty value,
// and a section name that is no index.
const char* const frontcurveini =
    "[1498]\r\n"
    "-2=700\r\n"
    "[1.5]\r\n"
    "-4.00=600\r\n"
    "0=450\r\n"
    "1=\r\n"
    "400=300\r\n"
    "[abc]\r\n"
    "0=100\r\n"
    "[0]\r\n"
    "0=100\r\n"
    "[1.6]\r\n"
    "2.50=425\r\n"
    "-50=800\r\n";

}  // namespace

TEST(FrontCurveFile, SectionsAndKeysNormalised) {
  scratchfolder dir("fcnorm");
  writetext(dir.file("fronts.ini"), frontcurveini);
  tfrontcurvefiledefn f;
  // The name is given without its ending, and .ini is added.
  EXPECT_TRUE(f.loadfromfile(dir.file("fronts")));
  EXPECT_EQ(f.ffilename, dir.file("fronts.ini"));
  // A key with a decimal point is in dioptres, so -4.00 becomes -400. One without is already in
  // hundredths, so -2 becomes -002 and not -200. Keys are padded to four characters and stay in
  // file order. The empty value and the sections abc and 0 are dropped.
  const std::vector<std::string> want{"1498=-002:700", "1500=-400:600|0000:450|0400:300",
                                      "1600=0250:425|-050:800"};
  EXPECT_EQ(f.availableindexes.Lines(), want);
}

TEST(FrontCurveFile, Lookup) {
  scratchfolder dir("fclookup");
  writetext(dir.file("fronts.ini"), "[1.5]\n-400=600\n0=450\n400=300\n[1.6]\n0=500\n");
  tfrontcurvefiledefn f;
  ASSERT_TRUE(f.loadfromfile(dir.file("fronts.ini")));
  struct C {
    int index, power, base;
  };
  // The highest index not above the one asked for is used, then the highest power not above: 1530
  // and -250 lead to 1500 and -400, giving 600. There is no step back to a lower index: -1 at 1600
  // finds nothing, although 1500 has a line for it.
  for (const C& c : {C{1530, -250, 600}, C{1530, 0, 450}, C{1530, 1000, 300}, C{1530, -500, -9999},
                     C{1500, 399, 450}, C{1500, 400, 300}, C{1499, 0, -9999}, C{1740, 0, 500},
                     C{1600, -1, -9999}})
    EXPECT_EQ(f.findbaseforpowerindex(c.index, c.power), c.base) << c.index << " " << c.power;
}

TEST(FrontCurveFile, MissingFileAndNames) {
  tfrontcurvefiledefn f;
  // A missing file counts as loaded, with an empty list, and its name is remembered.
  EXPECT_TRUE(f.loadfromfile("/nonexistent/folder/Fronts.INI"));
  EXPECT_EQ(f.availableindexes.Count(), 0);
  EXPECT_EQ(f.findbaseforpowerindex(1500, 0), -9999);
  // Folder, ending and case are left out of the comparison, so Fronts.INI matches fronts.txt.
  EXPECT_TRUE(f.fileloaded("other/fronts.txt"));
  EXPECT_FALSE(f.fileloaded("frontsx.ini"));
  tfrontcurvefiledefn g;
  EXPECT_FALSE(g.fileloaded("fronts.ini"));
  g.availableindexes.Add("1500=0000:450");
  g.ffilename = "g.ini";
  EXPECT_TRUE(f.copyover(g));
  EXPECT_EQ(f.ffilename, "g.ini");
  // The lines were copied along with the name: power 100 falls back to the 0000 entry.
  EXPECT_EQ(f.findbaseforpowerindex(1500, 100), 450);
}

namespace {

// Diameters 60 and 70. The -2.00 line ends in a comma: only 60 is filled. Lines without a
// number as power are skipped.
const char* const chartcsv =
    "Power,60,70\r\n"
    "-2.00,1.8|5.00,\r\n"
    "-1.00,1.9|4.00,2.0|4.25\r\n"
    "x,1|1,1|1\r\n"
    ",1|1,1|1\r\n"
    "1.00,,3.0|6.00\r\n"
    "2.00,1.1|7.00,1.2|7.25\r\n";

}  // namespace

TEST(ChartFile, Load) {
  scratchfolder dir("chartload");
  writetext(dir.file("chart.csv"), chartcsv);
  Chartfiledefn c;
  c.loadfromfile(dir.file("chart.csv"));
  EXPECT_EQ(c.diameters.Count(), 2);
  EXPECT_EQ(c.powers.Count(), 4);
  // The key is the power text followed at once by the diameter, so -2.00 at 60 is "-2.0060".
  EXPECT_EQ(c.centres.Values("-2.0060"), "1.8");
  EXPECT_EQ(c.curves.Values("-2.0060"), "5.00");
  // An empty cell gets no entry. The four usable lines fill 1, 2, 1 and 2 cells, which makes the
  // six counted below.
  EXPECT_EQ(c.centres.IndexOfName("-2.0070"), -1);
  EXPECT_EQ(c.centres.Values("1.0070"), "3.0");
  EXPECT_EQ(c.centres.Count(), 6);
  EXPECT_EQ(c.curves.Count(), 6);
}

TEST(ChartFile, Search) {
  scratchfolder dir("chartsearch");
  writetext(dir.file("chart.csv"), chartcsv);
  Chartfiledefn c;
  c.loadfromfile(dir.file("chart.csv"));
  struct C {
    int power, dia, centre, curve;
  };
  // The search takes the next power line upwards and the next diameter within 10 mm, so -212 uses
  // the -2.00 line. A diameter of 6000 is read as hundredths, the same as 60.
  for (const C& k : {C{-200, 60, 180, 500}, C{-212, 60, 180, 500}, C{-200, 6000, 180, 500},
                     C{-200, 70, 200, 425},  // -2.00 has no 70..80: up to -1.00
                     C{100, 60, 300, 600},   // 1.00 at 60 is empty: 70 is within 10
                     C{100, 55, 110, 700},   // 1.00 has nothing up to 65: 2.00 at 60
                     C{-500, 60, -9999, -9999},  // more than 2.00 D below -1.00 and -2.00
                     C{500, 60, -9999, -9999}, C{-200, 45, -9999, -9999}}) {
    EXPECT_EQ(c.findcentrefromchart(k.power, k.dia), k.centre) << k.power << " " << k.dia;
    EXPECT_EQ(c.findcurvefromchart(k.power, k.dia), k.curve) << k.power << " " << k.dia;
    // Start values that no answer uses, to show both are overwritten. On failure the centre
    // becomes 0 but the curve -9999.
    int centre = 1, curve = 1;
    const int i = c.findcentreandcurvefromchart(k.power, k.dia, centre, curve);
    EXPECT_EQ(i >= 0, k.centre != -9999);
    EXPECT_EQ(centre, k.centre == -9999 ? 0 : k.centre);
    EXPECT_EQ(curve, k.curve);
  }
}

TEST(ChartFile, OnlyDiameter70) {
  scratchfolder dir("chart70");
  writetext(dir.file("c.csv"), ",70\n-1.00,2.0|4.00\n0.00,2.0|4.00\n1.00,2.0|4.00\n2.00,2.0|4.00\n3.00,2.0|4.00\n");
  Chartfiledefn c;
  c.loadfromfile(dir.file("c.csv"));
  EXPECT_EQ(c.findcentrefromchart(0, 65), 200);
  // From 55 the one diameter, 70, is 15 away and out of reach, whatever the power. The raw search
  // reports this as -1.
  for (int p : {-200, 0, 100, 300}) EXPECT_EQ(c.findfromchart(p, 55), -1) << p;
}

TEST(ChartFile, ShortOrMissingFile) {
  scratchfolder dir("chartshort");
  // A heading and four lines are too few and nothing is kept, while the heading and five lines of
  // the test before load.
  writetext(dir.file("c.csv"), ",70\n-1.00,2.0|4.00\n0.00,2.0|4.00\n1.00,2.0|4.00\n2.00,2.0|4.00\n");
  Chartfiledefn c;
  c.loadfromfile(dir.file("c.csv"));
  EXPECT_EQ(c.centres.Count() + c.diameters.Count() + c.powers.Count(), 0);
  c.loadfromfile(dir.file("missing.csv"));
  EXPECT_EQ(c.findcentrefromchart(0, 70), -9999);
}
