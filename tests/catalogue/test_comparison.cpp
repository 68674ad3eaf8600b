// Lens comparison results: read from a VCA record's label lines, stored as one line and read
// back, the values as numbers, and the report line with near values hidden for single vision.
#include <gtest/gtest.h>

#include "catalogue/compresdefn.h"
#include "tests/catalogue/cataloguetest.h"

namespace {

// Values come from device records, which always write decimals with "."; only the numbers the
// record writes itself follow the locale.
class Comparison : public cataloguetest::Locale {};
CATALOGUE_LOCALES(Comparison);

TEST_P(Comparison, FromVca) {
  StringList vca{"JOB=77",
                 "LDSPH=2.50;-1.25",
                 "LDCYL=-0.50;~",
                 "LDAX=90;180",
                 "LDADD=2.00",
                 "LDDRSPH=2.40;-1.30",
                 "LDNRSPH=4.40;~",
                 "BCERIN=10;12",
                 "ERSGUP=5",
                 "PRVM=1;1"};
  CompResDefn c;
  // A job set beforehand shows that loading clears the record first; the JOB label itself is not
  // taken over.
  c.Job = "old";
  c.loadfromvca(vca);
  EXPECT_EQ(c.Job, "");
  EXPECT_EQ(c.RightEye.MSph, "2.50");
  EXPECT_EQ(c.LeftEye.MSph, "-1.25");
  EXPECT_EQ(c.LeftEye.MCyl, "-0.50");  // "~" repeats the right
  EXPECT_EQ(c.LeftEye.MAxis, "180");
  EXPECT_EQ(c.LeftEye.MAdd, "2.00");   // one value for both
  EXPECT_EQ(c.LeftEye.NRSph, "4.40");
  EXPECT_EQ(c.LeftEye.ERData.BCERIN, "12");
  EXPECT_EQ(c.RightEye.ERData.ERSGUP, "5");
  EXPECT_EQ(c.RightEye.MPRVM, "");        // prisms are not read
  EXPECT_EQ(c.RightEye.DRAxis, "");
  EXPECT_FALSE(c.Mode100());
  EXPECT_TRUE(c.RightEye.Datapresent());

  CompResDefn back;
  back.CompDecode(c.CompEncode());
  // Comparing the encoded texts covers every stored field at once; the two checks after it guard
  // against both texts lacking the same field.
  EXPECT_EQ(back.CompEncode(), c.CompEncode());
  EXPECT_EQ(back.LeftEye.ERData.BCERIN, "12");
  EXPECT_EQ(back.RightEye.NRSph, "4.40");
}

TEST_P(Comparison, EncodeAndDecode) {
  CompResDefn c;
  EXPECT_EQ(c.CompEncode(), "");
  c.CompDecode("");
  EXPECT_FALSE(c.RightEye.Datapresent());
  EXPECT_FALSE(c.LeftEye.Datapresent());

  c.RightEye.DRSph = "-1.00";
  c.RightEye.DRCyl = "-0.25";
  c.RightEye.DRAxis = "10";
  // Each eye is a list of fields joined with colons, right eye first and a bar between the eyes.
  // The six main values come before the distance sphere, which is therefore the seventh field. The
  // empty first field is written as a pair of quotes, and the last, for the ER data, as a blank;
  // both must decode to empty.
  const std::string right = "\"\"::::::-1.00:-0.25:10:::: ";
  EXPECT_EQ(c.CompEncode(), right + "|");
  CompResDefn back;
  back.CompDecode(c.CompEncode());
  EXPECT_EQ(back.RightEye.MSph, "");
  EXPECT_EQ(back.RightEye.DRSph, "-1.00");
  EXPECT_EQ(back.RightEye.DRAxis, "10");
  EXPECT_EQ(back.RightEye.ERData.BCERIN, "");
  EXPECT_FALSE(back.LeftEye.Datapresent());

  CompResDefn left;
  left.LeftEye.MSph = "250";
  left.LeftEye.MCyl = "-50";
  left.LeftEye.ERData.BCERIN = "3";
  EXPECT_EQ(left.CompEncode(), "|250:-50:::::::::::3");
  // The record still holds a right eye from the earlier decode, so this also proves that decoding
  // replaces both eyes.
  back.CompDecode("|250:-50:::::::::::3");
  EXPECT_EQ(back.LeftEye.MCyl, "-50");
  EXPECT_EQ(back.LeftEye.ERData.BCERIN, "3");
  EXPECT_FALSE(back.RightEye.Datapresent());
  EXPECT_TRUE(back.Mode100());
  // Neither main nor distance sphere: the eye is not stored.
  CompResDefn near;
  near.RightEye.NRSph = "1";
  EXPECT_EQ(near.CompEncode(), "");
  EXPECT_TRUE(near.RightEye.Datapresent());
}

// In this mode values are whole hundredths, so "200" means 2.00. Eye 0 is the right and 1 the
// left. The right eye has no main sphere, so its distance values are used. Its addition would be
// near minus distance, 150 - 200 = -50, and gives 0; once the near sphere is cleared, the main
// addition of 225 is used.
TEST_P(Comparison, Mode100AndValues) {
  CompResDefn c;
  c.RightEye.DRSph = "200";
  c.RightEye.DRCyl = "-50";
  c.RightEye.DRAxis = "95";
  c.RightEye.NRSph = "150";
  c.RightEye.MAdd = "225";
  c.RightEye.MPRVM = "100";
  c.RightEye.MPRVA = "270";
  EXPECT_TRUE(c.Mode100());
  int sph, cyl, axis, add, pv, pa;
  c.Rxvalues(0, sph, cyl, axis, add, pv, pa);
  EXPECT_EQ(sph, 200);
  EXPECT_EQ(cyl, -50);
  EXPECT_EQ(axis, 95);
  EXPECT_EQ(add, 0);  // near below distance
  EXPECT_EQ(pv, 100);
  EXPECT_EQ(pa, 270);
  c.RightEye.NRSph.clear();
  c.Rxvalues(0, sph, cyl, axis, add, pv, pa);
  EXPECT_EQ(add, 225);

  c.LeftEye.MSph = "-2.25";
  c.LeftEye.MCyl = "-0.75";
  c.LeftEye.MAxis = "12.6";
  c.LeftEye.MAdd = "1.50";
  EXPECT_FALSE(c.Mode100());  // main values decide once given
  // Decimal texts come out as hundredths, "-2.25" as -225, while the axis is rounded to whole
  // degrees, 12.6 to 13.
  c.Rxvalues(1, sph, cyl, axis, add, pv, pa);
  EXPECT_EQ(sph, -225);
  EXPECT_EQ(cyl, -75);
  EXPECT_EQ(axis, 13);
  EXPECT_EQ(add, 150);
  EXPECT_EQ(pv, 0);

  // The last output starts with a text of its own to show that an eye with data overwrites all
  // outputs, blanks included. An eye without data, tried at the end, leaves them alone.
  std::string s, cy, ax, ad, p1, p2 = "keep";
  c.Rxvaluesstr(1, s, cy, ax, ad, p1, p2);
  EXPECT_EQ(s, n("-2.25"));
  EXPECT_EQ(ax, "13");
  EXPECT_EQ(ad, n("1.50"));
  EXPECT_EQ(p1, "");
  EXPECT_EQ(p2, "");
  c.Rxvaluesstr(0, s, cy, ax, ad, p1, p2);
  // The right eye's "200" still reads as 2.00, although the left eye's decimals have turned
  // Mode100 off for the record.
  EXPECT_EQ(s, n("2.00"));
  EXPECT_EQ(p1, n("1.00"));
  EXPECT_EQ(p2, "270");
  CompResDefn none;
  s = "unchanged";
  none.Rxvaluesstr(0, s, cy, ax, ad, p1, p2);
  EXPECT_EQ(s, "unchanged");
}

TEST_P(Comparison, ReportLine) {
  CompResDefn c;
  c.RightEye.MSph = "250";
  c.LeftEye.MSph = "-125";
  c.LeftEye.MAxis = "180";
  c.RightEye.MPRVM = "50";
  c.RightEye.MPRVA = "90";
  const std::string csv = c.MakeCompCSV(';', false);
  // Hundredths are written with two decimals in the locale's separator, while the axes stay whole.
  // The field separator is the one passed in.
  EXPECT_EQ(csv, n("2.50") + ";;;;" + n("-1.25") + ";;180;;" + n("0.50") +
                     ";90;;;;;;;;;;;;;;; ; ");
  c.Clear();
  c.RightEye.MSph = "2.50";
  EXPECT_EQ(c.MakeCompCSV(',', false).substr(0, 5), "2.50,");  // written as it stands

  struct Case {
    std::string dr, nr;
    bool hidden;
  };
  // A near sphere less than 0.30 above the distance sphere is hidden: 2.00 and 2.29 differ by 0.29
  // and are hidden, 2.00 and 2.30 are shown.
  for (const Case& k : {Case{"-1.00", "-0.75", true}, Case{"-1.00", "1.00", false},
                        Case{"2.00", "2.29", true}, Case{"2.00", "2.30", false}}) {
    SCOPED_TRACE(k.dr + "/" + k.nr);
    CompResDefn h;
    h.LeftEye.DRSph = k.dr;
    h.LeftEye.NRSph = k.nr;
    h.LeftEye.NRCyl = "-0.50";
    h.LeftEye.NRAxis = "90";
    // Passing true blanks the near values in the record itself, not just in the line, so a caller
    // that needs them must read them first.
    const std::string line = h.MakeCompCSV(';', true);
    EXPECT_EQ(h.LeftEye.NRSph.empty(), k.hidden);
    EXPECT_EQ(h.LeftEye.NRAxis.empty(), k.hidden);
    EXPECT_EQ(line.find(k.nr) == std::string::npos, k.hidden);
  }
  CompResDefn hundred;
  hundred.RightEye.DRSph = "-100";
  hundred.RightEye.NRSph = "-75";
  hundred.MakeCompCSV(';', true);
  // The same limit holds for hundredths: -75 is only 0.25 above -100.
  EXPECT_EQ(hundred.RightEye.NRSph, "");
  CompResDefn kept;
  kept.RightEye.DRSph = "-100";
  kept.RightEye.NRSph = "-75";
  // With false the near values stay, however close they are to the distance values.
  kept.MakeCompCSV(';', false);
  EXPECT_EQ(kept.RightEye.NRSph, "-75");
}

}  // namespace
