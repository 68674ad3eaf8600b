// Catalogue lookups by code.
#include <gtest/gtest.h>

#include "catalogue/dataobj.h"
#include "catalogue/dataobjrecords.h"
#include "tests/catalogue/catalogtestfiles.h"

namespace {

// Small catalogue files are written and then queried by code, mostly without loading them first:
// the Read methods load the list they need on first use. A lookup goes from code to row through an
// index that ignores case, then decodes the row into the record passed in. The tests fix what
// decides between several rows for one code, when a looser match is tried, and what a failed
// lookup leaves in the record. That last point differs between methods, so callers must go by the
// returned bool. The delimiters are globals shared with other tests, hence the reset in SetUp.
class Lookups : public ::testing::Test {
 protected:
  void SetUp() override {
    for (char* c : {&lensdelimiter, &treatdelimiter, &framedelimiter, &frameshapedelimiter,
                    &rangesdelimiter, &restrictdelimiter, &pricedelimiter, &pretintdelimiter,
                    &contactlensdelimiter, &techdelimiter, &glazesettingdelimiter})
      *c = ',';
    d.filesfolder = t.shared;
  }
  tcatalogfolders t;
  tdataobj d;
};

TEST_F(Lookups, LensCacheAndEmptyCode) {
  tcatalogfolders::write(t.shared + "Lenses.1", {"Code,Material", "L1,CR39", "L2,POLY"});
  lens_detaildefn l;
  ASSERT_TRUE(d.Readlensdata("l2", l, false));  // the index ignores case
  EXPECT_EQ(l.incode, "L2");
  // Puts a code that is not in the file into the current left lens. The lookup below can then
  // succeed just by taking that record.
  d.LLensdata->lensdecode("GONE,CR39");
  ASSERT_TRUE(d.Readlensdata("GONE", l, false));  // the current left lens, not in the file
  EXPECT_EQ(l.incode, "GONE");
  // The record still holds GONE from the call before, so the empty code checked next proves that a
  // failed lookup clears it.
  EXPECT_FALSE(d.Readlensdata("", l, false));
  EXPECT_EQ(l.incode, "");
  EXPECT_FALSE(d.Readlensdata("L9", l, true));
}

// The word None means no treatment in any case of letters, so it is refused even though the file
// has a row with that code.
TEST_F(Lookups, TreatmentNone) {
  tcatalogfolders::write(t.shared + "Treat.1", {"Code,Description", "None,Not a treatment", "H1,Hard"});
  treatdetaildefn tr;
  ASSERT_TRUE(d.Readtreatdata("H1", tr));
  EXPECT_FALSE(d.Readtreatdata("none", tr));
  EXPECT_EQ(tr.incode, "");
  // Fills the record again, so that the empty description below must come from the failed lookup.
  ASSERT_TRUE(d.Readtreatdata("H1", tr));
  EXPECT_FALSE(d.Readtreatdata("", tr));
  EXPECT_EQ(tr.indescrip, "");
}

// L1=1 leads to the row of L2 and the other way round. The date gives no warning, so the lookup
// compares the code on the row with the one asked for and reports failure instead of returning the
// wrong lens.
TEST_F(Lookups, StaleIndexNeverGivesAnotherProduct) {
  // An index that is newer than its file but belongs to an older version of it.
  tcatalogfolders::write(t.shared + "Lenses.1", {"Code,Material", "L2,POLY", "L1,CR39"}, -10);
  tcatalogfolders::write(t.shared + "Lenseshash.1", {"L1=1", "L2=2"});
  lens_detaildefn l;
  EXPECT_FALSE(d.Readlensdata("L1", l, false));
  EXPECT_FALSE(d.Readlensdata("L2", l, false));
}

TEST_F(Lookups, ExactFrames) {
  tcatalogfolders::write(t.shared + "Frames.1",
                         {framedetaildefn::maketitlestring(','), "F1,Arden A,50,18,BK,Black,MT",
                          "F1,Arden A,50,18,tt,Tortoise,MT", "F1,Arden A,52,18,TT,Tortoise,MT"});
  framedetaildefn f;
  // With the code alone the first row is taken, here the black one.
  ASSERT_TRUE(d.Readframedata("f1", f));
  EXPECT_EQ(f.incolourcode, "BK");
  // Colour codes match ignoring case, so TT finds the row with tt. The eye size is checked as
  // well, because the 52 row has the same description.
  ASSERT_TRUE(d.ReadFramedataExact("F1", "50", "18", "TT", f));
  EXPECT_EQ(f.incolourdescrip, "Tortoise");
  EXPECT_EQ(f.ineye, "50");
  // Sizes are compared as text here: 50.0 does not match 50.
  EXPECT_FALSE(d.ReadFramedataExact("F1", "50.0", "18", "TT", f));
  EXPECT_FALSE(d.ReadFramedataExact("F2", "50", "18", "TT", f));
  // The code F1 exists, but none of these rows has an OPC, and a frame code is not accepted in its
  // place.
  EXPECT_FALSE(d.ReadframedataviaOPC("F1", f));
}

TEST_F(Lookups, ContactLensChoiceAndFallback) {
  // Builds a row by position: the retail code is the 11th field and the warehouse code the 19th.
  // The header written below names just two columns, so it is no guide to the layout.
  auto cl = [](const std::string& wh, const std::string& retail, const std::string& bc,
               const std::string& dia, const std::string& colour) {
    return "D,Soft,Daily,SV,P1,C1,Hydrogel,Acme,Brand,Desc," + retail + ",30," + bc + "," + dia +
           "," + colour + ",12.50,6.20,S1," + wh + ",3,0,0";
  };
  tcatalogfolders::write(t.shared + "ContactLens.1",
                         {"SupplyType,ProductGroupA", cl("W1", "R1", "8.4", "14.0", ""),
                          cl("W2", "R2", "8.4", "14.0", "Blue [B2]"),
                          cl("W2", "R2", "8.6", "14.2", "Green [G1]"),
                          cl("W2", "R2", "8.6", "14.2", "Blue [B2]"),
                          cl("W3", "R2", "8.8", "14.2", "Blue [B2]")});
  contactlensdefn c;
  // W1 has a single row, so the base curve 9.9 is not held against it.
  ASSERT_TRUE(d.ReadContactLensdata("W1", "9.9", "", "", c));  // one line: taken as it is
  EXPECT_EQ(c.WarehouseCode, "W1");
  // Three rows have W2. The base curve is compared as a number, so 8.60 fits 8.6, and blue fits
  // the name in front of [B2]. That leaves the fourth row, not the first Blue one, which has base
  // 8.4.
  ASSERT_TRUE(d.ReadContactLensdata("W2", "8.60", "blue", "14.2", c));
  EXPECT_EQ(c.Colour, "Blue [B2]");
  EXPECT_EQ(c.BaseCurve, "8.6");
  // Without a colour or diameter, the first W2 row with base 8.6 is taken, which is the green one.
  ASSERT_TRUE(d.ReadContactLensdata("W2", "8.6", "", "", c));
  EXPECT_EQ(c.Colour, "Green [G1]");
  // No warehouse line fits: the retail code R2 in base 8.8 is found by the scan.
  ASSERT_TRUE(d.ReadContactLensdata("R2", "8.8", "Blue", "14.2", c));
  EXPECT_EQ(c.WarehouseCode, "W3");
  // The scan by retail code is stricter: an empty colour does not stand for any colour here,
  // although it did among the warehouse rows above.
  EXPECT_FALSE(d.ReadContactLensdata("R2", "8.8", "", "14.2", c));
  EXPECT_FALSE(d.ReadContactLensdata("", "8.8", "", "", c));
}

TEST_F(Lookups, RestrictionChoice) {
  tcatalogfolders::write(t.shared + "Restrict.1",
                         {"Code,Min Power,Max Power,Max Cyl,Min Mono,Max Mono,Base,Flexible,"
                          "Min Height,Max Height,Max Add,Lens Form,Lens Material",
                          "F1,,,1.00,,,,,,,,4,POLY", "F1,,,2.00,,,,,,,,,CR39",
                          "F1,,,3.00,,,,,,,,2,"});
  restrictdatadefn r;
  // The CR39 row leaves the form empty and so fits form 1. Values are held in hundredths, which
  // turns 2.00 into 200.
  ASSERT_TRUE(d.ReadRestrictdata("F1", "CR39", "1", "", r));
  EXPECT_EQ(r.inmaxcyl, 200);
  ASSERT_TRUE(d.ReadRestrictdata("F1", "POLY", "4", "", r));
  EXPECT_EQ(r.inmaxcyl, 100);
  // No line for the whole material: tried again by its base.
  ASSERT_TRUE(d.ReadRestrictdata("F1", "CR39+", "1", "", r));
  EXPECT_EQ(r.inmaxcyl, 200);
  ASSERT_TRUE(d.ReadRestrictdata("F1", "", "", "", r));  // no material: the first line
  EXPECT_EQ(r.inmaxcyl, 100);
  EXPECT_FALSE(d.ReadRestrictdata("F9", "CR39", "1", "", r));
  // The short form takes no material, form or lens and gives the first row of the code.
  ASSERT_TRUE(d.ReadRestrictdata("F1", r));
  EXPECT_EQ(r.inmaxcyl, 100);
}

// The header starts with Model and has 14 columns, which turns on matching by the last one, the
// lens code.
TEST_F(Lookups, RestrictionByLensCode) {
  tcatalogfolders::write(t.shared + "Restrict.1",
                         {"Model,Min Power,Max Power,Max Cyl,Min Mono,Max Mono,Base,Flexible,"
                          "Min Height,Max Height,Max Add,Lens Form,Lens Material,Lens",
                          "F1,,,1.00,,,,,,,,,,", "F1,,,2.00,,,,,,,,,,", "F1,,,3.00,,,,,,,,,,LX"});
  restrictdatadefn r;
  // The case of the lens code does not matter: lx picks the third row and its 3.00, read as 300.
  ASSERT_TRUE(d.ReadRestrictdata("F1", "CR39", "1", "lx", r));
  EXPECT_EQ(r.inmaxcyl, 300);
  ASSERT_TRUE(d.ReadRestrictdata("F1", "CR39", "1", "LY", r));
  EXPECT_EQ(r.inmaxcyl, 300);  // the last matching line
}

// An empty field in the first four columns fits any value. L1 with T1 fits both rows and gets the
// first, so a specific row has to stand above the general one.
TEST_F(Lookups, PretintWildcards) {
  tcatalogfolders::write(t.shared + "Pretint.1",
                         {"Lens,Coat,Tint,UV,Action,NewLens,NewCoat,NewTint,NewUV",
                          "L1,,T1,,R,L1PT,,X,", ",,,,N,,,,"});
  rxproductdefn alt;
  // Filled in beforehand to show which fields are replaced: a new value in the row overwrites the
  // field, an empty one leaves it alone.
  alt.lens = "keep";
  alt.coat = "keepcoat";
  EXPECT_EQ(d.ReadPretintdata("l1", "None", "t1", "", "None", alt), "R");
  EXPECT_EQ(alt.lens, "L1PT");
  EXPECT_EQ(alt.tint, "X");
  EXPECT_EQ(alt.coat, "keepcoat");
  rxproductdefn any;
  any.lens = "keep";
  // L2 fits just the general row, which returns its action and offers no replacements.
  EXPECT_EQ(d.ReadPretintdata("L2", "", "", "", "None", any), "N");
  EXPECT_EQ(any.lens, "keep");
}

TEST_F(Lookups, SimplePrices) {
  tcatalogfolders::write(t.shared + "Prices.1",
                         {"Pricelist,Product,Size", "P1,FX1,,,,,5.00", "P1,TX1,,,,,7.00",
                          "P1,LX1,,,,,9.00"});
  pricedetaildefn p;
  // The product is asked for without its leading letter, so x1 fits FX1, TX1 and LX1, and the
  // first row wins.
  ASSERT_TRUE(d.ReadSimplePriceData("x1", p));
  EXPECT_EQ(p.inproductid, "FX1");
  // Unlike the lens and treatment lookups, a failure here leaves the last row in the record, so
  // its contents mean nothing unless the result was true.
  EXPECT_FALSE(d.ReadSimplePriceData("X2", p));
  EXPECT_EQ(p.inproductid, "LX1");  // the last line read
  ASSERT_TRUE(d.LoadPriceHashlist());
  // The index uses the full product code with its leading letter, so TX1 has its own entry for row
  // 2.
  EXPECT_EQ(d.PriceHashlist.Values("TX1"), "2");
  EXPECT_TRUE(tcatalogfolders::exists(t.shared + "Priceshash.1"));
}

// The value of F1 is a list of further keys that are looked up in the same file. The last entry is
// D, which stands on the line of l3 and not on that of F1.
TEST_F(Lookups, SunglassChain) {
  tcatalogfolders::write(t.shared + "Sunglass.1", {"F1=L1:T2:l3", "L1=A:B", "T2=C", "l3=D"});
  StringList lenses;
  ASSERT_TRUE(d.ReadSunglassCheck("F1", lenses));
  ASSERT_EQ(lenses.Count(), 3);
  EXPECT_EQ(lenses.Strings(2), "D");
  EXPECT_FALSE(d.ReadSunglassCheck("F9", lenses));
  EXPECT_FALSE(d.ReadSunglassCheck(" ", lenses));
}

TEST_F(Lookups, TechnicalAndGlazing) {
  tcatalogfolders::write(t.shared + "Technical.1", {"Code,Freeform,Freeformdesign,Aspheric", "T1,1,0,0", "T2,0,0,1"});
  lens_techdefn tech;
  ASSERT_TRUE(d.ReadTechnicaldata("T2", tech));
  EXPECT_EQ(tech.d.incode, "T2");
  // The record held T2, and the failed lookup empties it.
  EXPECT_FALSE(d.ReadTechnicaldata("T9", tech));
  EXPECT_EQ(tech.d.incode, "");
  glazesettingdefn g;
  EXPECT_FALSE(d.ReadGlazesettingdata("G1", g));  // no glazing file
}

TEST_F(Lookups, TintFamilies) {
  tcatalogfolders::write(t.shared + "TintFamily.1",
                         {"Family,Form,Colour,Min %,Max %", "TF1,S,Brown,10,50", "TF1,G,Grey,10,85"});
  tintfamilydefn tf;
  ASSERT_TRUE(d.Readtintfamilydata("tf1", tf));
  // The family has two rows, and the lookup by code alone gives the first.
  EXPECT_EQ(tf.informs, "S");
  EXPECT_FALSE(d.Readtintfamilydata("TF2", tf));
}

TEST_F(Lookups, Shapes) {
  tcatalogfolders::write(t.shared + "Frameshapes.1",
                         {"Code,Eye,DBL,ActDBL,Radii", "F1,50,18,18,,ABED50404818",
                          "F1,52,18,18,,ABED52404818", "F1,52,20,20,,ABED52404820"});
  frameshapedetaildefn s;
  // Eye size and DBL both have to fit: two rows have eye 52, and the DBL of 20 picks the third
  // row. It is held in hundredths, as 2000.
  ASSERT_TRUE(d.ReadShapedata("f1", "52", "20", s));
  EXPECT_EQ(s.inradiilist->dbl, 2000);
  EXPECT_EQ(s.inradiilist->readcount(), 128);
  // An eye size of 0 means not given. The DBL is then ignored too, so 99 does no harm and the
  // first row is taken.
  ASSERT_TRUE(d.ReadShapedata("F1", "0", "99", s));  // no eye size: the first line
  EXPECT_EQ(s.ineye, "50");
  // A given eye size without a row is a failure; there is no step back to the first row.
  EXPECT_FALSE(d.ReadShapedata("F1", "54", "18", s));
  EXPECT_FALSE(d.ReadShapedata("F2", "0", "", s));
}

TEST_F(Lookups, StandardShapes) {
  std::filesystem::create_directories(t.shared + "StandardShapes");
  // The format line announces 8 radii and the R line holds 8, which is the count expected after
  // loading.
  tcatalogfolders::write(t.shared + "StandardShapes/shape7.oma",
                         {"TRCFMT=1;8;E;R;F", "R=2500;2400;2300;2400;2500;2400;2300;2400"});
  tcatalogfolders::write(t.shared + "StandardShapes/shape9.oma", {"JOB=1"});
  EXPECT_TRUE(d.LoadshapelistfromOMA(7));
  EXPECT_EQ(d.Currentloaded, 7);
  EXPECT_EQ(d.Currentshapelist->readcount(), 8);
  // False also means that the shape was there already, so the result alone does not tell a failure
  // from a repeat; Currentloaded does.
  EXPECT_FALSE(d.LoadshapelistfromOMA(7));  // already loaded
  EXPECT_FALSE(d.LoadshapelistfromOMA(8));  // no such file
  EXPECT_FALSE(d.LoadshapelistfromOMA(9));  // no trace in it: not counted as loaded
  EXPECT_EQ(d.Currentloaded, 7);
  // Number 99 selects this user shape instead of a file. The call returns false and sets
  // Currentloaded to -1, yet the current shape changes, as its 32 points show.
  d.UserShapelist->makeabed(2000, 1500, 2100, 0, 32);
  EXPECT_FALSE(d.LoadshapelistfromOMA(99));
  EXPECT_EQ(d.Currentloaded, -1);
  EXPECT_EQ(d.Currentshapelist->readcount(), 32);
}

}  // namespace
