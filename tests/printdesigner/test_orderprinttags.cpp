/*
 * Checks how fillordertag puts order values into a layout item. The order is a list of NAME=value
 * lines in a torderprintpage; the item's tag selects one, and the result goes into the item's
 * preview, its type and field, or straight onto the canvas. The fixture wraps decoding, filling
 * and drawing into one call, and formatpowertag is checked on its own at the end.
 */
#include <gtest/gtest.h>

#include "platform/canvas.h"
#include "printdesigner/layoutmanu.h"
#include "printdesigner/orderprinttags.h"
#include "tests/printdesigner/printtest.h"

namespace {

class Tags : public PrintTest {
 protected:
  // The preview of the item line after filling, and what it drew.
  std::string fill(const std::string& line) {
    // The item lives only for this call, so what the tests need from it is copied to the last...
    // members before the draw.
    tlayoutdefn lay;
    lay.layoutdefaults.width = 1000;
    lay.layoutdefaults.height = 1000;
    lay.layoutdefaults.pricedrop = pricedrop;
    lay.layoutdecode(line);
    page.startpage();
    // Plain fields skip the filling, as they hold no tag to look up.
    if (lay.iscalcfield()) fillordertag(lay, page, c);
    lastfield = lay.lyfield;
    lasttype = lay.lttype;
    lastend = lay.lyendx;
    lay.draw(c);
    return lay.lypreview;
  }
  std::string tag(const std::string& field, const std::string& layouttext = "") {
    return fill("2:" + field + ":" + layouttext + ":10:10:0:0::0:0:0:0:0:0:0:0:0");
  }
  torderprintpage page;
  trecordingcanvas c;
  double pricedrop = 2;
  std::string lastfield;
  char lasttype = 0;
  double lastend = 0;
};

// A value holds right and left separated by ";", and R or L in front of the tag picks one. "~" on
// the left repeats the right, while a value without ";" leaves the left empty. "<REFER>" shows
// that a leading R is not cut off when the full name is meant. Diameters are joined only if they
// differ: 65/60, but 70 for 70 and 70.
TEST_F(Tags, PerEyeAndPlain) {
  page.values = {"SPH=-1.5;2", "CYL=-0.75", "AXIS=90;~", "LENS=SV15;PR15", "ADD=;2.25",
                 "RSPH2=-1.5", "HTDIR=1;3", "DIA=65;70", "OPT=60;70", "JOB=42",
                 "RHPRISMDIR=IN", "LVPRISMDIR=UP", "REFER=AB12", "SENDSPH=1.25"};
  struct Case {
    const char* field;
    const char* want;
  } cases[] = {
      {"<RSPH>", "-1.50"},        {"<LSPH>", "+2.00"},       {"<RCYL>", "-0.75"},
      {"<LCYL>", ""},             {"<RAXIS>", "90"},         {"<LAXIS>", "90"},
      {"<LADD>", "2.25"},         {"<RLENS>", "SV15"},       {"<RDIADEC>", "65/60"},
      {"<LDIADEC>", "70"},        {"<REFER>", "AB12"},       {"<JOB>", "42"},
      {"<SENDSPH>", "+1.25"},     {"<RHTDIR>", "Above HCL"}, {"Job <JOB>!", "42"},
      {"<RHPRISMANG>", "0.00"},      {"<UNKNOWN>", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(tag(k.field), k.want) << k.field;
}

TEST_F(Tags, EmptyRightValueFallsBackToThePlainTag) {
  page.values = {"SPH=", "RSPH=-3.25"};
  EXPECT_EQ(tag("<RSPH>"), "-3.25");
}

// The layout's own text is the output here and the order value decides whether it stays: "1" keeps
// it, "0" or no value clears it. The odd tags compare both eyes, so A;B keeps the text and 2;2
// clears it.
TEST_F(Tags, LayoutTexts) {
  page.values = {"LY-TINT=1", "LY-UV=0", "POLISH=0", "LENS=A;B", "ADD=2;2"};
  EXPECT_EQ(tag("<LY-TINT>", "Tinted"), "Tinted");
  EXPECT_EQ(tag("<LY-UV>", "UV"), "");
  EXPECT_EQ(tag("<LY-NONE>", "x"), "");
  EXPECT_EQ(tag("<POLISHINST>", "Polish"), "No Polish");
  EXPECT_EQ(tag("<ODDLENS>", "Odd lenses"), "Odd lenses");
  EXPECT_EQ(tag("<ODDADDS>", "Odd adds"), "");
}

TEST_F(Tags, Computed) {
  page.values = {"OT=31", "ENTERED=261212", "FFDATA=a|b", "SENDINFRAME=",
                 "LIBFRAMEDESCRIP=Metal", "COLOURDESCRIP=Gold", "TotalNett=12"};
  page.tagtexts = {"<DELIVERYNOTE>=Delivery note", "<CREDITNOTE>=Credit note"};
  EXPECT_EQ(tag("<ENTERED>"), "12/12/26");
  EXPECT_EQ(tag("<FREEFORMSTR>"), "a  b");
  EXPECT_EQ(tag("<FRAMEDESCRIP>"), "Metal Gold");
  EXPECT_EQ(tag("<DELIVERYNOTE>"), "Delivery note");
  EXPECT_EQ(tag("<CREDITNOTE>"), "");
  // Index 6 is the TotalNett line, so this Put depends on the order of the list above. The sign
  // decides which of the two notes gets its text.
  page.values.Put(6, "TotalNett=-5.00");
  EXPECT_EQ(tag("<DELIVERYNOTE>"), "");
  EXPECT_EQ(tag("<CREDITNOTE>"), "Credit note");
  EXPECT_FALSE(tag("<ORDTYPE>").empty());
}

// An image tag turns the text item into a picture item: type 3, the file name as field, and an end
// position set by the kind of image.
TEST_F(Tags, ImageTags) {
  page.values = {"MSUImageFile=r.jpg;l.jpg", "XsectImageFile=rx.jpg"};
  tag("<LMSUImageFile>");
  EXPECT_EQ(lasttype, '3');
  EXPECT_EQ(lastfield, "l.jpg");
  EXPECT_DOUBLE_EQ(lastend, 50);
  tag("<RXsectImageFile>");
  EXPECT_EQ(lastfield, "rx.jpg");
  EXPECT_DOUBLE_EQ(lastend, 62);
}

// fillordertag draws the column itself, one piece per "|". Each step down is pricedrop percent of
// the page height: 2% of 1000 is 20, 5% is 50. Quotes keep a "|" inside a piece.
TEST_F(Tags, PriceColumns) {
  page.values = {"Pricecode=A1|B2|C3", "W-Code=W1|W2", "Pricesize=\"1|2\"|x"};
  fill("2:<PRICECODE>::10:10:0:0::0:0:0:0:0:0:0:0:0");
  ASSERT_EQ(c.calls.size(), 3u) << "the run's own drawing adds nothing";
  EXPECT_EQ(c.calls[0], "text 100 100 A1");
  EXPECT_EQ(c.calls[1], "text 100 120 B2");
  EXPECT_EQ(c.calls[2], "text 100 140 C3");
  c.calls.clear();
  pricedrop = 5;
  fill("2:<W-Code>::10:10:0:0::0:0:0:0:0:0:0:0:0");
  ASSERT_EQ(c.calls.size(), 2u);
  EXPECT_EQ(c.calls[1], "text 100 150 W2");
  c.calls.clear();
  fill("2:<PRICESIZE>::10:10:0:0::0:0:0:0:0:0:0:0:0");
  ASSERT_EQ(c.calls.size(), 2u);
  EXPECT_EQ(c.calls[0], "text 100 100 1|2");
}

// Kit entries are separated by "|" and each has a name of its own. The suffixes -R and -L take one
// side, and without a suffix the value comes back whole.
TEST_F(Tags, Kits) {
  page.values = {"KIT=Case=Blue;Red|Cloth=Micro"};
  EXPECT_EQ(tag("<KIT_Case-L>"), "Red");
  EXPECT_EQ(tag("<KIT_Case-R>"), "Blue");
  EXPECT_EQ(tag("<KIT_Case>"), "Blue;Red");
  EXPECT_EQ(tag("<KIT_Cloth>"), "Micro");
}

// Both traces are joined into one preview, right before left. Millimetres become hundredths, so 18
// is stored as 1800, and the near distance of the left eye, 29, as 2900.
TEST_F(Tags, Shape) {
  page.values = {"RADII=2000;2000", "LRADII=1900;1900", "FRAMEDBL=18", "PD=32;31",
                 "NEARPD=30;29"};
  tlayoutdefn lay;
  lay.layoutdecode("2:<SHAPE>::10:10:0:0::0:0:0:0:0:0:0:0:0");
  fillordertag(lay, page, c);
  EXPECT_EQ(lay.lypreview, "2000;2000;1900;1900");
  EXPECT_EQ(lay.layoutdefaults.dbl, 1800);
  EXPECT_EQ(lay.layoutdefaults.sd.rcrossx, 3200);
  EXPECT_EQ(lay.layoutdefaults.sd.lcrossinsx, 2900);
}

// Powers get two decimals, and a plus sign where the tag calls for one, but not for zero,
// additions or prisms. Text that is no number and an axis come back unchanged.
TEST(PowerFormat, Table) {
  struct Case {
    const char* field;
    const char* in;
    const char* out;
  } cases[] = {{"<RSPH>", "-1.5", "-1.50"}, {"<RSPH>", "0", "0.00"},   {"<RCYL+>", "2", "+2.00"},
               {"<RADD>", "2.5", "2.50"},   {"<RHPRISM>", "1", "1.00"}, {"<RSPH>", "abc", "abc"},
               {"<RAXIS>", "90", "90"}};
  for (const Case& k : cases) EXPECT_EQ(formatpowertag(k.field, k.in), k.out) << k.field;
}

}  // namespace
