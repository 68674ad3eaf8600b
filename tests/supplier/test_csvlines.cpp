// The one-line texts of the Universe, Wanxin and Vue suppliers, the CSV field writer and the
// order-and-session operations that pass through to the builders.
#include "catalogue/dataobj.h"
#include "catalogue/lensdetail.h"
#include "supplier/csv/suppliercsv.h"
#include "tests/supplier/csvfixture.h"
#include "tests/traces/tracehelpers.h"
#include "traces/radiilist.h"

namespace {

// A field is appended to the line in place, and the cases imply that a comma goes in front of it
// once the line is not empty. That is why an empty first field becomes a single space: from " "
// the next field "b" gives " ,b", whereas a line left empty would lose its first column. Commas,
// quotes and line breaks put the field in quotes; inner quotes are doubled and CR and LF each
// become one space, so "two\r\nlines" has two. Blanks and semicolons alone need no quotes, and a
// NUL character counts as an empty field.
TEST(CsvField, Quoting) {
  struct fieldcase {
    std::string line, field, expected;
  };
  const fieldcase cases[] = {
      {"", "", " "},
      {"", "a", "a"},
      {" ", "b", " ,b"},
      {"a", "", "a,"},
      {"a", std::string(1, '\0'), "a,"},
      {"a", "1,5", "a,\"1,5\""},
      {"a", "say \"hi\"", "a,\"say \"\"hi\"\"\""},
      {"a", "two\r\nlines", "a,\"two  lines\""},
      {"a", "x\ny", "a,\"x y\""},
      {"a", " blank; semi ", "a, blank; semi "},
  };
  for (const fieldcase& c : cases) {
    std::string line = c.line;
    addcsvfield(line, c.field);
    EXPECT_EQ(line, c.expected) << c.field;
  }
}

// Holds one order that differs between the eyes in lens, index and colour, so that tests can see
// when a builder writes one value and when a right/left pair. Tests change single fields of it
// before they call a builder.
class Lines : public CsvTest {
 protected:
  void SetUp() override {
    CsvTest::SetUp();
    // The same map serves two ways of looking up. Universe finds its codes by description (Single
    // Vision 1.5 gives SV150, Anti reflex gives ARX), Wanxin by code (SV15 gives W15, AR1 gives
    // WAR). A lens with no entry goes out under its own text, as Single Vision 1.6 and PC16 do.
    map = mapping("F-Aviator=AV1\r\nL-Single Vision 1.5=SV150\r\nT-Anti reflex=ARX\r\nL-SV15=W15\r\nT-AR1=WAR\r\n"
                  "T-Brown=BR\r\n");
    lens_detaildefn& rl = *O.dataobj->RLensData;
    rl.incode = "SV15";
    rl.inrefindex = "1500";
    rl.inorganicmineral = "P";
    rl.incolour = "Clear";
    rl.indesign = "SV";
    lens_detaildefn& ll = *O.dataobj->LLensdata;
    ll.incode = "PC16";
    ll.inrefindex = "1590";
    ll.inorganicmineral = "P";
    ll.incolour = "Grey";
    ll.indesign = "SV";
    inp.CustAccount = "ACC";
    inp.jobreference = "REF1";
    inp.jobnum = "5001";
    inp.shapesource = "1";
    inp.frametypecode = 1;
    inp.framename = "Aviator";
    inp.framea = "52";
    inp.frameb = "30";
    inp.framedbl = "18";
    inp.rlenscode = "SV15";
    inp.llenscode = "SV16";
    inp.rlensdescrip = "Single Vision 1.5";
    inp.llensdescrip = "Single Vision 1.6";
    inp.rcoatcode = inp.lcoatcode = "AR1";
    inp.rcoatdescrip = inp.lcoatdescrip = "Anti reflex";
    inp.ruvcode = "UV4";
    inp.ruvdescrip = "UV filter";
    inp.lusertintdescrip = "Brown";
    inp.rphysicaldia = inp.lphysicaldia = "65";
    inp.rsph = "+1.00";
    inp.rcyl = "-0.50";
    inp.raxis = "90";
    inp.lsph = "-1";
    inp.rhprism = "1";
    inp.rhprismdir = "IN";
    inp.rpd = "31";
    inp.lpd = "32";
    inp.rht = "4";
    inp.rhtdircode = 4;
    inp.lht = "5";
    inp.redge = inp.ledge = "1";
  }
  std::string map, csv;
};

TEST_F(Lines, Universe) {
  inp.rrefindex = 1500;
  inp.lrefindex = 1600;
  buildUniversecsv(O, csv, "SUP", map, "", "", false);
  // The frame is 30 high: right height 4 with direction code 4 comes out as 26.00, which is 30 -
  // 4, and the left as 15.00, half of 30. Prism is written as horizontal/vertical and keeps its
  // slash when a side is empty, hence "1/" on the right and "/" on the left.
  EXPECT_EQ(csv, csvjoin({"04032026", "ACC", "REF1", "5001", "FULL", "AV1", "", "52-18/", "30", "1500/1600", "HR",
                          "65", "SV15/SV16", "SV150/Single Vision 1.6", "AR1", "ARX", "+1.00", "-0.50", "90", "",
                          "1/", "IN/", "", "", "31", "26.00", "1", "-1", "", "", "", "/", "/", "", "", "32", "15.00",
                          "1", "BR", "EDGE:1"}));
  EXPECT_EQ(csvcount(csv), 40);
}

TEST_F(Lines, UniverseCases) {
  struct ucase {
    std::string frameb, frameed;
    int frametypecode, rrefindex;
    std::string expected;  // fields 5, 12, 26, 27, 37, 38
  };
  // Heights are converted for a frame height of 30, but with 0.5, 0.4 or none the entered 4 and 5
  // go out unchanged. In the fourth row the frame ED of 50 comes with a blank diameter, and the
  // right index of 0 turns the right edge into 0 while the left keeps its 1.
  const ucase cases[] = {
      {"30", "", 1, 1500, "FULL|65|26.00|1|15.00|1"},
      {"0.5", "", 0, 1500, "PLASTIC|65|4|1|5|1"},
      {"0.4", "", 2, 1500, "NYLON|65|4|1|5|1"},
      {"", "50", 100, 0, "FULL||4|0|5|1"},
      {"30", "", 8, 1500, "RIMLESS|65|26.00|1|15.00|1"},
  };
  inp.lrefindex = 1500;
  for (const ucase& c : cases) {
    inp.frameb = c.frameb;
    inp.frameed = c.frameed;
    inp.frametypecode = c.frametypecode;
    inp.rrefindex = c.rrefindex;
    buildUniversecsv(O, csv, "SUP", map, "", "", false);
    const auto f = csvsplit(csv);
    // The field numbers in the table count from 1 and csvsplit's result from 0, so field 5 is
    // f[4].
    EXPECT_EQ(f[4] + "|" + f[11] + "|" + f[25] + "|" + f[26] + "|" + f[36] + "|" + f[37], c.expected) << c.frameb;
  }
}

TEST_F(Lines, Wanxin) {
  inp.llenscode = "SV15";
  inp.jobtray = "T7";
  inp.rcent = inp.lcent = "2.1";
  inp.freeformanswerstr = "BVD=12;13|Panto=8";
  buildWanxincsv(O, csv, "SUP", map, "", "", false);
  // Equal values for both eyes shrink to one, so 1500, Clear and WAR appear once. Unlike the
  // Universe line, an eye without prism leaves its prism fields blank here instead of writing a
  // slash.
  EXPECT_EQ(csv, csvjoin({"04032026", "REF1", "SUP", "T7-5001", "METAL", "", "", "", "", "1500", "Clear", "65",
                          "W15", "WAR", "+1.00", "-0.50", "90", "", "1/", "IN/", "", "", "2.1", "1", "31", "26.00",
                          "1", "-1", "", "", "", "", "", "", "", "2.1", "1", "32", "15.00", "1", "none", "YES", "12",
                          "8", "", "CENT:2.1 UNCUT",
                          "SV15 Single Vision 1.5/AR1 Anti reflex/ /UV4 UV filter // SV15 Single Vision 1.6/AR1 "
                          "Anti reflex/ / "}));
  // The builder fills the order's missing indexes from the lens records, so it changes its input.
  // The second call below shows that building again from the changed order gives the same line.
  EXPECT_EQ(inp.rrefindex, 1500);
  EXPECT_EQ(inp.lrefindex, 1500);
  std::string again;
  buildWanxincsv(O, again, "SUP", map, "", "", false);
  EXPECT_EQ(again, csv);
}

TEST_F(Lines, WanxinCases) {
  struct wcase {
    std::string rlens, llens, rcoat, lcoat, jobnum;
    int frametypecode, lrefindex;
    std::string expected;  // fields 4, 5, 10, 11, 13, 14
  };
  // An eye without lens or coating reads none, and two equal halves merge, so two empty coatings
  // give a single none. The tray is put before 5001 but not before 50-01. A given index wins over
  // the record: 1600 stays although the left record says 1590.
  const wcase cases[] = {
      {"SV15", "", "AR1", "AR1", "50-01", -1, 0, "50-01|FULL|1500/none|Clear/none|W15/none|WAR"},
      {"SV15", "PC16", "", "", "5001", 9, 0, "T7-5001|FULL|1500/1590|Clear/PC Grey|W15/PC16|none"},
      {"", "PC16", "", "AR1", "5001", 6, 1600, "T7-5001|PLASTIC SAFE|none/1600|none/PC Grey|none/PC16|none/WAR"},
  };
  inp.jobtray = "T7";
  for (const wcase& c : cases) {
    inp.rlenscode = c.rlens;
    inp.llenscode = c.llens;
    inp.rcoatcode = c.rcoat;
    inp.lcoatcode = c.lcoat;
    inp.jobnum = c.jobnum;
    inp.frametypecode = c.frametypecode;
    // Must be set again for each case, because the builder writes the index it found back into the
    // order.
    inp.rrefindex = 0;
    inp.lrefindex = c.lrefindex;
    buildWanxincsv(O, csv, "SUP", map, "", "", false);
    const auto f = csvsplit(csv);
    EXPECT_EQ(f[3] + "|" + f[4] + "|" + f[9] + "|" + f[10] + "|" + f[12] + "|" + f[13], c.expected) << c.rlens;
  }
  inp.redge.clear();
  inp.ledge.clear();
  inp.frameed = "50";
  buildWanxincsv(O, csv, "SUP", map, "", "", false);
  const auto f = csvsplit(csv);
  // With an ED of 50 and no edge thickness the frame sizes appear as 52-18 and 30-50 and the
  // diameter goes blank. In the Wanxin test above it is the other way round: sizes blank, diameter
  // 65.
  EXPECT_EQ(f[7] + "|" + f[8] + "|" + f[11] + "|" + f[45], "52-18|30-50||UNCUT");
  inp.ordertypecode = "11";
  inp.lcent = "2";
  buildWanxincsv(O, csv, "SUP", map, "", "", false);
  EXPECT_EQ(csvsplit(csv)[45], "OS_CENT:2 EDGED");
}

TEST_F(Lines, Vue) {
  inp.llenscode = "PC16";
  inp.rrefindex = 1500;
  inp.lrefindex = 1600;
  inp.CustReference = "CR9";
  inp.frametypecode = 2;
  inp.lcoatdescrip = O.getmess("No treatment");
  inp.lphysicaldia = "0";
  inp.lhprism = "0";
  inp.lvprism = "2";
  inp.lvprismdir = "UP";
  buildVuecsv(O, csv, "SUP", map, "", "5001");
  // Values that say nothing are dropped instead of paired: the No treatment coating and the
  // diameter 0 leave "Anti reflex" and "65" alone. A horizontal prism of 0 is dropped too, so the
  // left "2 UP" moves into the first prism field.
  EXPECT_EQ(csv, csvjoin({"2026/03/04", "5001", "CR9", "NYLON", "", "1.50 / 1.60", "Clear / Grey", "SV",
                          "Anti reflex", "", "65", "52", "30", "", "18", "4 / 5", "+1.00", "-0.50", "90", "", "31",
                          "1", "1 IN", "", "-1", "", "", "", "32", "1", "2 UP", "", "Brown"}));
  EXPECT_EQ(csvcount(csv), 33);
}

TEST_F(Lines, VueCases) {
  struct vcase {
    int rrefindex, lrefindex;
    std::string rcoat, lcoat, index, coat;
  };
  const std::string none = O.getmess("No treatment");
  // The index is thousandths rounded to two decimals, so 1598 gives 1.60. An index of 0 or a No
  // treatment coating drops out, and equal eyes are written once.
  const vcase cases[] = {
      {1600, 1600, "A", "A", "1.60", "A"},
      {1600, 0, none, none, "1.60", ""},
      {1598, 1740, "A", "B", "1.60 / 1.74", "A / B"},
      {0, 1670, none, "B", "1.67", "B"},
  };
  for (const vcase& c : cases) {
    inp.rrefindex = c.rrefindex;
    inp.lrefindex = c.lrefindex;
    inp.rcoatdescrip = c.rcoat;
    inp.lcoatdescrip = c.lcoat;
    buildVuecsv(O, csv, "SUP", map, "", "5001");
    const auto f = csvsplit(csv);
    EXPECT_EQ(f[5] + "|" + f[8], c.index + "|" + c.coat);
  }
  // The same lens code on both eyes: the left record is a copy of the right one.
  inp.llenscode = "SV15";
  inp.lsph.clear();
  inp.rhprism = "0";
  inp.rvprism = "1.5";
  inp.rvprismdir = "DOWN";
  // A radius of 2500 is 25.00 mm, so the sizes read from the shape are 50.00 and replace the
  // entered 52 and 30. The bridge of 18 still comes from the order.
  makecircle(*O.inpshapelist, 2500, 36);
  buildVuecsv(O, csv, "SUP", map, "", "5001");
  const auto f = csvsplit(csv);
  EXPECT_EQ(O.dataobj->LLensdata->incolour, "Clear");
  EXPECT_EQ(f[6] + "|" + f[11] + "|" + f[12] + "|" + f[13] + "|" + f[14], "Clear|50.00|50.00|50.00|18");
  // Clearing the left sphere also empties the left edge field, though ledge is still set.
  EXPECT_EQ(f[21] + "|" + f[22] + "|" + f[29], "1|1.5 DOWN|");
}

// Each pair runs the builder first and the operation second on the same order and compares the
// texts. This relies on the builders giving the same result twice, since some of them change the
// order. It shows that arguments arrive in the right places, not that the texts themselves are
// right.
TEST_F(Lines, OperationsPassThrough) {
  std::string a, b, c, d;
  buildanglocsv(O, a, b, "5001", map, "SUP");
  makeanglocsv(O, c, d, "5001", map, "SUP");
  EXPECT_EQ(a + "|" + b, c + "|" + d);
  tradiilist rl, ll;
  buildgeneralcsv(O, a, b, "SUP", rl, ll, map, 8);
  makegeneralcsv(O, c, d, "SUP", rl, ll, map, 8);
  EXPECT_EQ(a + "|" + b, c + "|" + d);
  // The builder takes one argument more than the operation; the texts match when the operation
  // passes on the equivalent of 0.
  buildconantcsv(O, a, "SUP", map, "", "P", true, 0);
  makeconantcsv(O, c, "SUP", map, "", "P", true);
  EXPECT_EQ(a, c);
  buildconant2csv(O, a, "SUP", map, "", "P", true);
  makeconant2csv(O, c, "SUP", map, "", "P", true);
  EXPECT_EQ(a, c);
  buildUniversecsv(O, a, "SUP", map, "", "", false);
  makeUniversecsv(O, c, "SUP", map, "", "", false);
  EXPECT_EQ(a, c);
  buildWanxincsv(O, a, "SUP", map, "", "", false);
  makeWanxincsv(O, c, "SUP", map, "", "", false);
  EXPECT_EQ(a, c);
  buildVuecsv(O, a, "SUP", map, "", "5001");
  makeVuecsv(O, c, "SUP", map, "", "5001");
  EXPECT_EQ(a, c);
}

}  // namespace
