// The Conant supplier's order texts in both layouts.
#include "order/orderrecords.h"
#include "supplier/csv/suppliercsv.h"
#include "tests/supplier/csvfixture.h"
#include "tests/traces/tracehelpers.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"

namespace {

// Checks the single text that buildconantcsv writes for both eyes, in layout 0 with 49 fields and
// layout 1 with 66. SetUp prepares a pair of lenses with a circular shape, a test changes inputs,
// and build returns the text, which csvsplit cuts up so that fields can be checked by index. The
// indexes count from 0 and differ between the layouts. Splitting at commas works only while no
// field is quoted, so inputs used with it must not put a comma into a field. Inputs set in a loop
// stay in force for the checks after it.
class Conant : public CsvTest {
 protected:
  void SetUp() override {
    CsvTest::SetUp();
    // Layout 0 reads the L- and T- keys. Layout 1 looks up the plain description or coating code,
    // whose value is a list separated by commas.
    map = mapping("L-Single Vision 1.5=SV15\r\nT-AR1=ARC\r\nSV Special=1.60,Clear,Aspheric\r\nAR1=Super HMC,x\r\n");
    inp.cusno = "C100";
    inp.jobreference = "REF1";
    inp.jobnum = "5001";
    inp.shapesource = "1";
    inp.frametypecode = 1;
    inp.framea = "52.4";
    inp.frameb = "30";
    inp.framedbl = "17.5";
    inp.rlenscode = inp.llenscode = "SV15";
    inp.rlensdescrip = "Single Vision 1.5";
    inp.llensdescrip = "Single Vision 1.6";
    inp.rcoatcode = inp.lcoatcode = "AR1";
    inp.ruvcode = "UV4";
    inp.rphysicaldia = "65";
    inp.lphysicaldia = "70";
    inp.rsph = "1";
    inp.lsph = "-1.25";
    inp.raxis = "90";
    inp.rpd = "31";
    inp.lpd = "32";
    inp.rnearpd = "29";
    inp.rht = "20";
    inp.rhtdircode = 3;
    // Direction 3 passes the height through as 20.00, while direction 1 adds it to half the frame
    // height: 30 / 2 + 2 = 17.00 for the left eye.
    inp.lht = "2";
    inp.lhtdircode = 1;
    inp.ladd = "2";
    inp.rcent = inp.lcent = "2.1";
    inp.specins = "Rush";
    makecircle(*O.inpshapelist, 2500, 36);
    O.inpshapelist->findabed();
  }
  std::string build(int layout, bool senddia = false) {
    buildconantcsv(O, csv, "SUP", map, "", "PT", senddia, layout);
    return csv;
  }
  std::string map, csv;
};

TEST_F(Conant, Layout0) {
  build(0);
  // The frame sizes are rounded to whole numbers, 52.4 to 52 and 17.5 to 18. The 50 between them
  // is the circle's diameter, twice the radius of 2500 hundredths of a millimetre.
  EXPECT_EQ(csv, csvjoin({"C100-REF1", "5001", "", "metal", "metal", "PT", "52", "30", "50", "18", "", "",
                          "SV15", "ARC", "Y", "", "", "1", "Use Box Measurements", "", "1.00", "-1.25", "", "",
                          "90", "", "", "2.00", "31.00", "32.00", "29.00", "", "20.00", "", "", "17.00", "", "", "",
                          "", "", "", "", "", "", "", "N", "OS_LENS:Single Vision 1.6 CENT:2.1 SPECINS:Rush"}));
  // Building writes the diameter back into the order, with two decimals.
  EXPECT_EQ(inp.frameed, "50.00");
  EXPECT_EQ(build(0), csv);
  O.csvformat->PrecalName = "/data/precal/JOB5001.pcl";
  // The file name without its folder takes the place of the notes in the last field.
  EXPECT_EQ(csvsplit(build(0)).back(), "JOB5001.pcl");
  EXPECT_EQ(csvsplit(csv).size(), 49u);
}

TEST_F(Conant, Layout0Notes) {
  struct notecase {
    std::string redge, ledge, rcent, lcent, rbase, lbase, shapesource, notes;
  };
  // Equal values for both eyes give one unprefixed note. When they differ, centres are noted per
  // eye, an edge only for the right, and a base for the right or, if that is empty, for the left.
  // OS_DIA appears only without a shape, as in the first row.
  const notecase cases[] = {
      {"", "", "2.1", "2.1", "", "", "0", "OS_LENS:Single Vision 1.6 OS_DIA:70 CENT:2.1 SPECINS:Rush"},
      {"1", "1.5", "", "", "", "", "1", "OS_LENS:Single Vision 1.6 OD_EDGE:1 SPECINS:Rush"},
      {"1", "1", "", "", "6", "6", "1", "OS_LENS:Single Vision 1.6 EDGE:1 BASE:6 SPECINS:Rush"},
      {"", "1", "", "2", "6", "4", "1", "OS_LENS:Single Vision 1.6 OS_CENT:2 OD_BASE:6 SPECINS:Rush"},
      {"", "", "2", "3", "", "4", "1", "OS_LENS:Single Vision 1.6 OD_CENT:2 OS_CENT:3 OS_BASE:4 SPECINS:Rush"},
  };
  for (const notecase& c : cases) {
    inp.redge = c.redge;
    inp.ledge = c.ledge;
    inp.rcent = c.rcent;
    inp.lcent = c.lcent;
    inp.rbase = c.rbase;
    inp.lbase = c.lbase;
    inp.shapesource = c.shapesource;
    EXPECT_EQ(csvsplit(build(0)).back(), c.notes);
  }
  inp.Knifeedge = true;
  inp.freeformanswerstr = "BVD=12";
  // The centres and the left base still come from the last row; the knife edge and free-form
  // answers go between them and the instructions.
  EXPECT_EQ(csvsplit(build(0)).back(),
            "OS_LENS:Single Vision 1.6 OD_CENT:2 OS_CENT:3 OS_BASE:4 KNIFE BVD=12 SPECINS:Rush");
}

TEST_F(Conant, FrameWordsAndEyes) {
  struct framecase {
    int code;
    std::string word0, word1;
  };
  // The same code gives different words in the two layouts: 2 is rimless in layout 0 but Nylor in
  // layout 1. Code 100 shows what a value outside the list gives.
  const framecase cases[] = {{0, "zyl", "Plastic"},  {1, "metal", "Metal"},         {2, "rimless", "Nylor"},
                             {3, "Drill rimless", "Drill rimless"},                 {4, "rimless", "Rimless"},
                             {5, "zyl", "Plastic"},  {6, "zyl", "Plastic"},         {7, "metal", "Metal"},
                             {8, "Drill rimless", "Drill rimless"},                 {100, "metal", "metal"}};
  for (const framecase& c : cases) {
    inp.frametypecode = c.code;
    EXPECT_EQ(csvsplit(build(0))[3], c.word0);
    EXPECT_EQ(csvsplit(build(1))[4], c.word1);
  }
  inp.llenscode.clear();
  // Field 17 is 1 for a pair and names the eye for a single lens; layout 1 counts pairs, so one
  // lens is 0.5.
  EXPECT_EQ(csvsplit(build(0))[17], "OD");
  EXPECT_EQ(csvsplit(build(1))[64], "0.5");
  inp.rlenscode.clear();
  inp.llenscode = "X";
  EXPECT_EQ(csvsplit(build(0))[17], "OS");
  // With senddia set, a diameter replaces the words Use Box Measurements.
  EXPECT_EQ(csvsplit(build(0, true))[18], "65");
}

TEST_F(Conant, Layout1) {
  inp.freeformanswerstr = "BVD=12;13|tilt=8";
  inp.rtintcode = "G1";
  inp.rusertintdescrip = "Solid dark grey +UV";
  inp.ruvcode.clear();
  build(1);
  // From BVD=12;13 only the first value reaches its field, though the whole answer is repeated
  // near the end. The final Y comes from +UV in the tint text, as ruvcode is empty.
  EXPECT_EQ(csv, csvjoin({"REF1", "5001", "", "Metal", "Metal", "PT", "No", "52", "30", "0", "18", "", "", "12", "8",
                          "", "1.00", "-1.25", "", "", "90", "", "", "2.00", "31.00", "32.00", "29.00", "", "20.00",
                          "", "", "17.00", "", "", "", "", "", "", "", "", "", "", "2.1", "2.1", "", "", "", "", "",
                          "", "", "", "", "", "CR39", "Clear lens", "SV", "Super HMC", "Solid", "grey +UV", "",
                          "BVD=12;13|tilt=8", "N", "Rush", "1", "Y"}));
  EXPECT_EQ(csvsplit(csv).size(), 66u);
  inp.ordertypecode = "11";
  O.omafile->omalist.Add("JOB=5001");
  O.csvformat->FrameStyleShape = true;
  O.csvformat->FramestyleShapeName = "Aviator";
  const auto f = csvsplit(build(1));
  // The style name replaces only the first of the two frame words; field 4 keeps Metal.
  EXPECT_EQ(f[3] + "|" + f[5] + "|" + f[6], "Aviator|Remote|Yes");
}

TEST_F(Conant, Layout1LensWords) {
  struct lenscase {
    std::string descrip, material, colour, design;
  };
  // SV Special takes all three words from the mapping file; the others are derived from the
  // description. Without a known index the material is CR39, without a colour word Vantage is
  // given Grey, and Varifocal keeps the space left when Freeform is removed.
  const lenscase cases[] = {
      {"SV 1.67 Transitions Grey", "1.67", "Transition (Grey)", "SV"},
      {"SV Special", "1.60", "Clear", "Aspheric"},
      {"1.56 Polar brown R38", "1.56", "Polarized(Brown)", "Round 38"},
      {"Poly Photo Brown ft28", "Polycarbonate", "Photochromic(Brown)", "FT 28"},
      {"1.74 Trans Vantage D35", "1.74", "Transition Vantage (Grey)", "FT 35"},
      {"1.50 Varifocal Freeform", "CR39", "Clear lens", "Varifocal "},
      {"Poly XtraActive", "Polycarbonate", "Transitions Xtractive", "SV"},
      {"Foreview (8mm) (14mm)", "CR39", "Clear lens", "Free Form-MD14"},
      {"1.6 Budget short", "1.60", "Clear lens", "Prog/Short 12"},
      {"1.6 budget", "1.60", "Clear lens", "Prog/Regular 14"},
  };
  for (const lenscase& c : cases) {
    inp.rlensdescrip = c.descrip;
    const auto f = csvsplit(build(1));
    EXPECT_EQ(f[54] + "|" + f[55] + "|" + f[56], c.material + "|" + c.colour + "|" + c.design) << c.descrip;
  }
  inp.rlensdescrip = "Foreview 1.6";
  inp.rht = "10";  // 10 mm above the rim
  EXPECT_EQ(csvsplit(build(1))[56], "Free Form-Ultra Short");
  inp.rlensdescrip = "Foreview HD 1.6";
  // HD decides the design before the height does: the fitting height is still 10, yet the result
  // is not Ultra Short.
  EXPECT_EQ(csvsplit(build(1))[56], "Free Form-MD");
}

TEST_F(Conant, Layout1CoatingAndTint) {
  struct coatcase {
    std::string coat, usertint, uv, expected;  // coating | tint type | tint colour | UV field
  };
  // AR1 is found in the mapping file, where only the part before the comma counts, while SHMC and
  // MAR are recognised in the code itself. A tint without a type word gives None but keeps its
  // colour, and an unknown colour becomes Other.
  const coatcase cases[] = {
      {"AR1", "No treatment", "", "Super HMC|None||N"},
      {"SHMC", "Gradient Brown", "UV4", "SUPER HMC|Gradient|Brown|Y"},
      {"X MAR", "Pink", "None", "HMC|None|Pink|N"},
      {"", "Teal", "", "UNC|None|Other|N"},
  };
  for (const coatcase& c : cases) {
    inp.rcoatcode = inp.lcoatcode = c.coat;
    inp.rtintcode = "T";
    inp.rusertintdescrip = c.usertint;
    inp.ruvcode = c.uv;
    const auto f = csvsplit(build(1));
    EXPECT_EQ(f[57] + "|" + f[58] + "|" + f[59] + "|" + f[65], c.expected) << c.coat;
  }
}

}  // namespace
