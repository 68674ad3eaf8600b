// Technical data with its out-of-order columns and flag exceptions, both corridor forms,
// restrictions with their null value, and glazing settings matched on frame type, lens id
// and power.
#include <gtest/gtest.h>

#include <vector>

#include "catalogue/techdetail.h"
#include "order/frametypes.h"
#include "tests/catalogue/cataloguetest.h"

namespace {

using Technical = cataloguetest::Plain;

// A technical data line of 60 columns, all empty (flags "0" with flagszero) but the given ones.
std::string techline(const std::vector<std::pair<int, std::string>>& set, bool flagszero = false) {
  // The position in the vector is the column number, so an index in the set must lie from 0 to 59.
  std::vector<std::string> cols(60);
  if (flagszero)
    for (int i : {1, 3, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 25, 35, 36, 40, 41, 44, 49, 54,
                  55, 59})
      cols[static_cast<std::size_t>(i)] = "0";
  const char d = ',';
  // Written after the zeros, so that a given value replaces the default of a flag column.
  for (const auto& [i, v] : set) cols[static_cast<std::size_t>(i)] = v;
  std::string out;
  // Values are joined without quoting, so one that contains a comma would shift every column after
  // it.
  for (std::size_t i = 0; i < cols.size(); ++i) out += (i ? std::string(1, d) : "") + cols[i];
  return out;
}

TEST_F(Technical, ColumnsInTheirPlaces) {
  // Neighbouring columns that are easy to swap carry different values, such as 28 and 19 for the
  // segment width and depth or 5 and 6 for columns 47 and 48, so a mix-up shows in the checks
  // below.
  const std::string line = techline({{0, "FF16"}, {1, "1"}, {2, "Wide"}, {4, "D"}, {8, "Grey"},
                                     {16, "1"}, {17, "1"}, {18, "14"}, {19, "20"}, {20, "2"},
                                     {21, "0"}, {22, "150"}, {23, "180"}, {24, "1"}, {26, "3"},
                                     {27, "28"}, {28, "19"}, {29, "1"}, {30, "2"}, {31, "3"},
                                     {32, "4"}, {33, "2"}, {34, "100"}, {37, "50"}, {42, "PM1"},
                                     {43, "ENG2"}, {44, "1"}, {45, "T2"}, {46, "OE9"}, {47, "5"},
                                     {48, "6"}, {49, "1"}, {50, "F1"}, {51, "R1"}, {52, "-2"},
                                     {53, "T"}, {56, "32"}, {57, "SV"}, {58, "B1"}, {59, "1"}},
                                    true);
  lens_techdefn t;
  t.techdecode(line);
  const lens_techdata& d = t.d;
  EXPECT_EQ(d.incode, "FF16");
  EXPECT_TRUE(d.infreeform);
  EXPECT_EQ(d.infreeformdesign, "Wide");
  EXPECT_EQ(d.inbifocalform, 'D');
  EXPECT_EQ(d.inswidth, "28");
  EXPECT_EQ(d.insdepth, "19");
  EXPECT_EQ(d.inERNRUP, "4");
  EXPECT_EQ(d.inOffice, 2);
  EXPECT_EQ(d.inOECode, "OE9");
  EXPECT_EQ(d.inERSGIN, "5");
  EXPECT_EQ(d.inERSGUP, "6");
  EXPECT_TRUE(d.inBlueProtect);
  EXPECT_EQ(d.infrontlens, "F1");
  EXPECT_EQ(d.inHtPosition, 'T');
  EXPECT_EQ(d.inboost, "B1");
  EXPECT_TRUE(d.inUVincluded);
  EXPECT_TRUE(d.inCanCancelPrismthin);
  // The line can return unchanged only because its unused flags are already "0", which is how the
  // encoder writes them.
  EXPECT_EQ(t.techencode(), line);

  // usedelim changes the separator that is written, not the one that is read. The fresh object
  // finds the ";" by itself and writes with its own default ",".
  t.usedelim = ';';
  std::string semicolons = line;
  for (char& c : semicolons)
    if (c == ',') c = ';';
  EXPECT_EQ(t.techencode(), semicolons);
  lens_techdefn back;
  back.techdecode(t.techencode());
  EXPECT_EQ(back.d.inERSGUP, "6");
  EXPECT_EQ(back.techencode(), line);
}

TEST_F(Technical, FlagsAndFallback) {
  struct Case {
    std::string line;
    bool tint, base, needed, cancel;
  };
  // Columns 16 and 17 are true unless they say "0", so empty and "yes" both count as true. Column
  // 44 works the other way: "yes" is not enough to set it. When column 40 says a base is needed,
  // the base is also allowed, even though column 17 is "0".
  const Case cases[] = {
      {techline({{0, "A"}}), true, true, false, false},
      {techline({{0, "A"}, {16, "0"}, {17, "0"}}), false, false, false, false},
      {techline({{0, "A"}, {17, "0"}, {40, "1"}}), true, true, true, false},
      {techline({{0, "A"}, {16, "yes"}, {44, "yes"}}), true, true, false, false},
      {"A;1;Design", true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    lens_techdefn t;
    t.techdecode(c.line);
    EXPECT_EQ(t.d.inCanTintWhenStock, c.tint);
    EXPECT_EQ(t.d.inBaseAllowed, c.base);
    EXPECT_EQ(t.d.inbaseneeded, c.needed);
    EXPECT_EQ(t.d.inCanCancelPrismthin, c.cancel);
  }
  lens_techdefn t;
  t.techdecode("A;1;Design");
  EXPECT_EQ(t.d.incode, "A");
  EXPECT_TRUE(t.d.infreeform);
  EXPECT_EQ(t.d.infreeformdesign, "Design");
  t.techdecode("A,1,Wide;x,0,D");  // more than three "," fields: stays with ","
  EXPECT_EQ(t.d.infreeformdesign, "Wide;x");
  EXPECT_EQ(t.d.inbifocalform, 'D');
  // Splitting on ";" leaves the comma inside the code. The bifocal form read from the previous
  // line is reset as well, because this line has no such column.
  t.techdecode("A,1;2,x");  // three: read with ";"
  EXPECT_EQ(t.d.incode, "A,1");
  EXPECT_EQ(t.d.inbifocalform, '\0');
  // Empty flags are written as "0".
  t.techdecode("A");
  // The two flags that default to true come back as "1", and the number in column 33 is written as
  // "0" when it was empty.
  EXPECT_EQ(t.techencode(), techline({{0, "A"}, {16, "1"}, {17, "1"}, {33, "0"}}, true));
  t.clear();
  EXPECT_EQ(t.d.incode, "");
  // clear() restores the defaults and does not simply zero everything: tinting is allowed again,
  // and the height position is a space.
  EXPECT_TRUE(t.d.inCanTintWhenStock);
  EXPECT_EQ(t.d.inHtPosition, ' ');
  const std::string titles = lens_techdefn::maketitlestring(',');
  EXPECT_EQ(titles.substr(0, 14), "Code,Freeform,");
  EXPECT_EQ(titles.substr(titles.size() - 11), "LTYPE,Boost");
}

TEST_F(Technical, Corridors) {
  struct Case {
    std::string min, max, step, mult, off;
    int aht, corridor;
  };
  // The height is in hundredths and the corridor in whole units. With minimum 14 and step 2, a
  // height of 19.00 passes 14, 16 and 18, and the offset makes it 19. A height of 25.00 stops at
  // the maximum of 20. With no minimum the height itself comes back, 1900, and height 0 gives 0.
  const Case cases[] = {
      {"14", "20", "2", "", "1", 1900, 19},  // steps 14, 16, 18 plus 1
      {"14", "20", "2", "", "1", 1300, 14},  // below the minimum: no offset
      {"14", "20", "2", "", "0", 2500, 20},
      {"14", "20", "", "", "", 1750, 17},    // step 1
      {"14", "20", "-2", "", "", 1750, 17},  // a backward step counts as 1
      {"0", "20", "2", "", "1", 1900, 1900},
      {"14", "20", "2", "", "1", 0, 0},
      {"14", "18", "", "0.5", "", 2000, 17},
      {"14", "18", "", "0.5", "3", 3000, 18},  // capped; no offset
      {"14", "18", "", "0.5", "", 1000, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min + "/" + c.step + "/" + c.mult + "/" + std::to_string(c.aht));
    lens_techdata d;
    d.inMinFittht = c.min;
    d.inMaxFittht = c.max;
    d.inFitthtstep = c.step;
    // A multiplier replaces the steps with a straight line from the minimum: 14 + (20 - 14) * 0.5
    // = 17. It may go below the minimum, as 14 + (10 - 14) * 0.5 = 12 shows, but not above the
    // maximum: a height of 30.00 would give 22 and is cut to 18.
    d.inMultiplier = c.mult;
    d.infitthtOffset = c.off;
    EXPECT_EQ(d.calculatecorridor(c.aht), c.corridor);
  }
}

class Restrictions : public cataloguetest::Locale {};
CATALOGUE_LOCALES(Restrictions);

// Limits are held in hundredths, with 9999 meaning that none is set. This keeps an empty field
// apart from a real limit of 0.
TEST_P(Restrictions, NullValues) {
  restrictdefn r;
  // A code alone leaves the limits null, so the record does not count as holding data.
  r.restrictdecode("M1");
  EXPECT_EQ(r.d.inmaxcyl, 9999);
  EXPECT_FALSE(r.d.datapresent());
  EXPECT_EQ(r.d.getmaxpower(), "");
  // Restriction lines are always ",": decimals are quoted in a "," locale.
  const std::string q = GetParam() == ',' ? "\"" : "";
  const std::string line = "M1," + q + n("-6.00") + q + "," + q + n("4.00") + q + "," + q +
                           n("0.00") + q + ",,,6,1,,,,4,O,SV15";
  r.restrictdecode(line);
  EXPECT_EQ(r.d.inminpower, -600);
  EXPECT_EQ(r.d.inmaxcyl, 0);  // a real limit
  EXPECT_TRUE(r.d.isnull(r.d.inminmono));
  EXPECT_EQ(r.d.inbaseneeded, "6");
  EXPECT_TRUE(r.d.inwantflexiblelens);
  EXPECT_EQ(r.d.inlenscode, "SV15");
  EXPECT_TRUE(r.d.datapresent());
  // The round trip keeps the difference: the cylinder limit 0 is written as 0.00, while null
  // limits are written as empty fields.
  EXPECT_EQ(r.restrictencode(), line);

  restrictdefn z;
  // A cylinder limit of 0 is enough to count as data, and so is a lens form alone in the third
  // line. Without a code, the same limit does not count.
  z.restrictdecode("M2,,,0");
  EXPECT_TRUE(z.d.datapresent());
  z.restrictdecode(",,,0");
  EXPECT_FALSE(z.d.datapresent());  // no code
  z.restrictdecode("M3,,,,,,,,,,,4");
  EXPECT_TRUE(z.d.datapresent());
  z.d.setmaxpower("");
  EXPECT_EQ(z.d.inmaxpower, 9999);
  z.d.setmaxpower(n("99.99"));
  // 99.99 is 9999 in hundredths, so it cannot be stored as a limit and reads back as empty.
  EXPECT_EQ(z.d.getmaxpower(), "");  // 99.99 is the null value
  z.d.setmaxadd(n("3.5"));
  EXPECT_EQ(z.d.getmaxadd(), n("3.50"));
  restrictdefn copy;
  copy.copyover(z);
  EXPECT_EQ(copy.d.inmaxadd, 350);
  EXPECT_EQ(copy.d.nullvalue, 9999);
  EXPECT_EQ(restrictdefn::maketitlestring(','),
            "Code,Min Power,Max Power,Max Cyl,Min Mono,Max Mono,Base,Flexible,Min Height,"
            "Max Height,Max Add,Lens Form,Lens Material");
}

class Glazing : public cataloguetest::Locale {
 protected:
  // The locale is set by the base class first. The frame type texts are needed because a type name
  // is matched through them.
  void SetUp() override {
    cataloguetest::Locale::SetUp();
    installframetypetexts();
  }
  // These globals outlive a test, and one test points them at lists on its own stack. They must be
  // reset here, or the next test would follow pointers to lists that no longer exist.
  void TearDown() override {
    glazeframetypetext = nullptr;
    additionalglazecodes = additionalglazedescrips = nullptr;
    cataloguetest::Locale::TearDown();
  }
};
CATALOGUE_LOCALES(Glazing);

TEST_P(Glazing, TagsAfterTheMarkerColumn) {
  glazesettingdefn g;
  // The marker is column 5, counted from 0, and the tags start in the column after it. An empty
  // tag in between keeps its place, so three columns become "T1||T3" and split into three tags
  // again.
  g.tagscol = 5;
  const std::string line = L({"F1", "Metal", "I:1600", n("-4.00"), n("4.00"), "", "T1", "", "T3"});
  g.glazesettingdecode(line);
  EXPECT_EQ(g.d.inframeid, "F1");
  EXPECT_EQ(g.d.intags, "T1||T3");
  EXPECT_EQ(g.glazesettingencode(), line);
  StringList tags;
  glazesettingdata::tagsstrtolist(g.d.intags, tags);
  EXPECT_EQ(tags.Count(), 3);
  std::string unused;
  // The result goes into the record's own tags, not into the second argument.
  g.d.listtotagsstr(StringList{"A", "B"}, unused);
  EXPECT_EQ(g.d.intags, "A|B");

  glazesettingdefn all;  // no marker: every column is a tag
  all.glazesettingdecode(L({"F1", "Metal", "", "", "", "X"}));
  EXPECT_EQ(all.d.intags, "F1|Metal||||X");
  glazesettingdefn shortline;
  // The line ends before the marker column, so there are no tags, and encoding pads it to nine
  // columns to make the marker fall at position 8 again.
  shortline.tagscol = 8;
  shortline.glazesettingdecode(L({"F1", "", "D:Wide"}));
  EXPECT_EQ(shortline.d.intags, "");
  EXPECT_EQ(shortline.glazesettingencode(), L({"F1", "", "D:Wide", "", "", "", "", "", ""}));
  glazesettingdefn empty;
  // With no marker and no tags the five fixed columns remain, and the empty first one is written
  // quoted.
  EXPECT_EQ(empty.glazesettingencode(), L({"\"\"", "", "", "", ""}));
}

TEST_P(Glazing, MatchFrameType) {
  glazesettingdefn g;
  EXPECT_TRUE(g.matchframetype(3, ""));  // no type: every frame
  g.d.intype = "rimless";
  g.d.inframeid = "FR9";
  // Type 3 matches by its text. Type 1 does not, but an equal frame code is enough on its own,
  // whatever its case.
  EXPECT_TRUE(g.matchframetype(3, ""));
  EXPECT_FALSE(g.matchframetype(1, ""));
  EXPECT_TRUE(g.matchframetype(1, "fr9"));
  // Additional types are numbered from 100 by their place in the list, so "Groove" at place 1 is
  // type 101 and "Nylor" is 100. The name is compared without regard to case.
  StringList codes{"GX", "GY"}, descrips{"Nylor", "Groove"};
  additionalglazecodes = &codes;
  additionalglazedescrips = &descrips;
  g.d.intype = "GROOVE";
  EXPECT_TRUE(g.matchframetype(101, ""));
  EXPECT_FALSE(g.matchframetype(100, ""));
  glazeframetypetext = nullptr;  // without the frame type texts only the frame code matches
  EXPECT_FALSE(g.matchframetype(101, ""));
  EXPECT_TRUE(g.matchframetype(101, "FR9"));
}

TEST_P(Glazing, MatchLensId) {
  struct Case {
    std::string id;
    int r, l;
    std::string rd, ld;
    bool match;
  };
  // An empty id matches every lens. The number after "I:" may differ by up to 5 either way, so
  // 1595 and 1605 match 1600 while 1594 and 1606 do not. The text after "D:" ignores case. In both
  // forms one matching eye is enough, and an unknown prefix matches nothing.
  const Case cases[] = {
      {"", 0, 0, "", "", true},
      {"I:1600", 1595, 0, "", "", true},
      {"I:1600", 1605, 1500, "", "", true},
      {"I:1600", 1594, 1606, "", "", false},
      {"I:1600", 1500, 1604, "", "", true},
      {"I:1600", 0, 1597, "", "", true},
      {"D:Wide", 0, 0, "wide", "", true},
      {"D:Wide", 0, 0, "", "WIDE", true},
      {"D:Wide", 0, 0, "Narrow", "Short", false},
      {"X:1600", 1600, 1600, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + " " + std::to_string(c.r) + "/" + std::to_string(c.l));
    glazesettingdefn g;
    g.d.inlensid = c.id;
    EXPECT_EQ(g.matchlensid(c.r, c.l, c.rd, c.ld), c.match);
  }
}

TEST_P(Glazing, MatchPower) {
  struct Case {
    std::string min, max, rs, rc, ls, lc;
    bool match;
  };
  // An eye fits when its sphere, or its sphere plus cylinder, lies within the bounds, and one
  // fitting eye is enough. In the second case -3.00 fits although -5.00 does not. In the third,
  // -6.00 and -7.00 both miss for both eyes. -1.00 + 1.50 = 0.50 reaches into 0 to 4. With both
  // bounds empty everything matches, but a single empty one leaves 1.00 to 0, which 0.50 cannot
  // meet.
  const Case cases[] = {
      {"", "", "-9.00", "", "", "", true},
      {"-4.00", "4.00", "-3.00", "-2.00", "", "", true},
      {"-4.00", "4.00", "-6.00", "-1.00", "-6.00", "-1.00", false},
      {"-4.00", "4.00", "", "", "2.00", "1.00", true},  // the left eye for both
      {"-4.00", "4.00", "-6.00", "", "1.00", "", true},
      {"0.00", "4.00", "-1.00", "1.50", "", "", true},   // sphere + cylinder reaches in
      {"1.00", "", "0.50", "", "", "", false},           // an empty bound is 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min + ".." + c.max + " " + c.rs + "/" + c.rc + " " + c.ls + "/" + c.lc);
    glazesettingdefn g;
    g.d.inminpower = n(c.min);
    g.d.inmaxpower = n(c.max);
    EXPECT_EQ(g.matchpower(n(c.rs), n(c.rc), n(c.ls), n(c.lc)), c.match);
  }
}

}  // namespace
