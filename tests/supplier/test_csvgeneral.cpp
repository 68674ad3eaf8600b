// The general supplier layout.
#include "catalogue/dataobj.h"
#include "order/orderrecords.h"
#include "supplier/csv/suppliercsv.h"
#include "tests/supplier/csvfixture.h"
#include "tests/traces/tracehelpers.h"
#include "traces/radiilist.h"

namespace {

// Checks the lines, one per eye, that buildgeneralcsv makes from an order, two traces, a mapping
// file and a treatment table. SetUp writes both files and fills the order, mostly for the right
// eye, so the left line shows what missing values give. A test then changes inputs or csvformat
// switches, builds again and looks at fields by index from 0. Building writes results back into
// inp, such as the frame type, the account and the hard-coat flags, so later builds in a test see
// them.
class General : public CsvTest {
 protected:
  void SetUp() override {
    CsvTest::SetUp();
    map = mapping(
        "LENS-PROG=PR<XX>\r\nCOAT-HC=H1\r\nCOAT-UC=UNCOATED\r\nT-Grey 50%=G50\r\nG-Rimless=RL\r\nX-GRY=GRAD\r\n");
    // The Type column decides where a coating goes: H puts HC in field 12, A puts AR1 in field 13.
    // The last column gives the tint percentage.
    O.dataobj->CurrentTreatDatafilename = dir.write(
        "Treat.1", "Code,Description,Type,Family,Restrictions,Form,Colour,Percent\r\nAR1,Anti reflex,A\r\n"
                   "HC,Hard,H\r\nGRY,Grey,T,,,S,Grey,50\r\n");
    O.dataobj->filesfolder = dir.path();
    inp.jobreference = "REF1";
    inp.CustAccount = "ACC";
    inp.jobnum = "5001";
    inp.rlensmat = 'P';
    inp.rlenscode = inp.llenscode = "PROG";
    inp.rcorridor = "14";
    inp.rlensdescrip = inp.llensdescrip = "Progressive";
    inp.shapesource = "1";
    inp.rcoatcode = "HC";
    inp.lcoatcode = "AR1";
    inp.rusertintdescrip = "Grey 50%";
    inp.rtintcode = "GRY";
    inp.rsph = "+1.00";
    inp.rcyl = "+0.50";
    inp.raxis = "90";
    inp.radd = "2.00";
    inp.lsph = "-1";
    inp.rvprism = "1.5";
    inp.rvprismdir = "UP";
    inp.rcent = "2.2";
    inp.rvertdia = "12";
    inp.frametypecode = 3;
    inp.framea = "52.4";
    inp.frameb = "30";
    inp.framedbl = "17.5";
    inp.rpd = "31.5";
    inp.rnearpd = "29";
    inp.rht = "4.00";
    inp.rhtdircode = 4;
    inp.ordertypecode = "11";
    inp.polish = "1";
    inp.freeformanswerstr = "BVD=12";
    inp.rbase = "4";
    inp.ruvdescrip = "UV400";
    inp.freeformcode = "Panto=8;10|BVD=12|Design=A;~";
    makecircle(rl, 2500, 36);
    rl.findabed();
  }
  // The final 4 is the number of radii sent per shape, however many points the trace has.
  void build() { buildgeneralcsv(O, r, l, "SUP", rl, ll, map, 4); }
  std::string map, r, l;
  tradiilist rl, ll;
};

TEST_F(General, BothEyes) {
  build();
  // The plus cylinder is transposed: 1.00 + 0.50 = 1.50, the cylinder becomes -0.50 and the axis
  // 90 + 90 = 180. The corridor 14 replaces <XX> in the mapped lens code, giving PR14.
  EXPECT_EQ(r, csvjoin({"SUP", "SUP", "", "REF1", "5001", "R", "P", "PR14", "Progressive", "1", "", "", "H1", "",
                        "G50", "50", "", "1.50", "-0.50", "180", "2.00", "", "", "", "", "1.50", "UP", "2.2", "2.20",
                        "12", "", "RL", "52", "30", "50", "18", "31.5", "29", "4.00 Below TOP",
                        "2500;2500;2500;2500", "Y", "Y", "", "", "", "", "", "A/C=ACC", "BVD=12", "1", "4", "UV400",
                        "3", "2", "A", "", "12", "8", "", ""}));
  const auto left = csvsplit(l);
  ASSERT_EQ(left.size(), 60u);
  EXPECT_EQ(left[5], "L");
  EXPECT_EQ(left[7], "PR");  // no corridor for "<xx>"
  EXPECT_EQ(left[11] + "|" + left[12] + "|" + left[13], "||AR1");
  EXPECT_EQ(left[17] + "|" + left[18] + "|" + left[19], "-1.00|0.00|0");
  // Panto=8;10 gives the left eye its own value, while ~ in Design=A;~ repeats the right one.
  EXPECT_EQ(left[54] + "|" + left[57], "A|10");
  EXPECT_TRUE(inp.rhardcoat);
  EXPECT_FALSE(inp.lhardcoat);
  EXPECT_EQ(inp.frametype, "Rimless");
  EXPECT_EQ(inp.cusno, "ACC");
  EXPECT_EQ(inp.CustReference, "REF1");
}

TEST_F(General, OnlyLeftEyeAndNoneCoating) {
  inp.rlenscode.clear();
  inp.rlensdescrip.clear();
  // The None text counts as uncoated: the code mapped from COAT-UC goes to field 11 and the two
  // coating fields stay empty.
  inp.lcoatcode = O.getmess("None");
  build();
  EXPECT_EQ(r, "");
  const auto left = csvsplit(l);
  EXPECT_EQ(left[11] + "|" + left[12] + "|" + left[13], "UNCOATED||");
}

TEST_F(General, OptionalFields) {
  struct optcase {
    bool ordno2, stopatuv;
    std::size_t count;
    std::size_t acindex;
  };
  // The second order number adds one field before the account, moving it from 47 to 48. Stopping
  // at the UV text drops the eight fields after it, 60 to 52.
  const optcase cases[] = {{false, false, 60, 47}, {true, false, 61, 48}, {false, true, 52, 47}, {true, true, 53, 48}};
  for (const optcase& c : cases) {
    O.csvformat->ordno2required = c.ordno2;
    O.csvformat->stopatuv = c.stopatuv;
    build();
    const auto f = csvsplit(r);
    EXPECT_EQ(f.size(), c.count);
    EXPECT_EQ(f[c.acindex], "A/C=ACC");
    if (c.stopatuv) {
      EXPECT_EQ(f.back(), "UV400");
    }
  }
}

TEST_F(General, Heights) {
  build();
  EXPECT_EQ(csvsplit(r)[38], "4.00 Below TOP");
  O.csvformat->drophtdirection = true;
  build();
  // Without the direction words the height is measured from the bottom: 30 - 4 = 26.
  EXPECT_EQ(csvsplit(r)[38], "26.00");
  inp.rht.clear();
  build();
  EXPECT_EQ(csvsplit(r)[38], "");
}

TEST_F(General, FreeFormValues) {
  struct ffcase {
    std::string code, right, left;  // Design, Corr, BVD, Panto, Wrap, WKD joined by "|"
  };
  // Several keys feed one column, and the later one wins: Vertex=14;15 overrides BVD=12. A single
  // value serves both eyes.
  const ffcase cases[] = {
      {"Panto=8;10|BVD=12", "||12|8||", "||12|10||"},
      {"BackVertex=13|PTilt=7;~|des=D1", "D1||13|7|7|", "D1||13|7|7|"},  // a tilt also names the wrap,
      {"BVD=12|Vertex=14;15|Wr=5", "||14||5|", "||15||5|"},
      {"Corridor=16;18|WKD=40", "|16||||40", "|18||||40"},
  };
  for (const ffcase& c : cases) {
    inp.freeformcode = c.code;
    build();
    const auto rf = csvsplit(r), lf = csvsplit(l);
    std::string rv, lv;
    for (std::size_t i = 54; i < 60; ++i) {
      rv += (i > 54 ? "|" : "") + rf[i];
      lv += (i > 54 ? "|" : "") + lf[i];
    }
    EXPECT_EQ(rv, c.right) << c.code;
    EXPECT_EQ(lv, c.left) << c.code;
  }
}

TEST_F(General, CustomerReferenceWithAccountOnce) {
  O.csvformat->features = "U";
  build();
  const std::string first = r + l;
  EXPECT_EQ(inp.CustReference, "ACC-REF1");
  // The order already holds ACC-REF1; the prefix must not be added a second time.
  build();
  EXPECT_EQ(r + l, first);
  EXPECT_EQ(inp.CustReference, "ACC-REF1");
}

TEST_F(General, ResampledShapeAndFrameKinds) {
  // Eight radii, 2000 to 2700, cut down to four leave each second one: 2000, 2200, 2400 and 2600.
  makeshape(ll, 8, [](int i) { return 2000 + 100 * i; });
  struct kindcase {
    int frametypecode;
    std::string kinds;
  };
  // Fields 52 and 53 classify the frame together: 3|3 and 3|2 differ only in the second. The
  // unlisted code 9 gives 0|0.
  const kindcase cases[] = {{0, "1|1"}, {5, "1|1"}, {6, "1|1"}, {1, "2|1"}, {7, "2|1"},
                            {2, "3|3"}, {4, "3|3"}, {3, "3|2"}, {8, "3|2"}, {9, "0|0"}};
  for (const kindcase& c : cases) {
    inp.frametypecode = c.frametypecode;
    build();
    const auto f = csvsplit(l);
    EXPECT_EQ(f[39], "2000;2200;2400;2600");
    EXPECT_EQ(f[52] + "|" + f[53], c.kinds) << c.frametypecode;
  }
  EXPECT_EQ(ll.readcount(), 8);  // the caller's trace is not resampled
}

TEST_F(General, TintAndUvTexts) {
  const std::string notreat = O.getmess("No treatment");
  inp.rusertintdescrip = notreat;
  inp.rtintcode.clear();
  inp.ruvdescrip = notreat;
  build();
  auto f = csvsplit(r);
  EXPECT_EQ(f[14], "");
  EXPECT_EQ(f[15], "");
  // The no-treatment text is also cleared in the order itself, not just left out of the line.
  EXPECT_EQ(inp.ruvdescrip, "");
  inp.rusertintdescrip = "Brownish";
  inp.rtintcode = "GRY";
  inp.rgradtint = true;
  build();
  f = csvsplit(r);
  // An unmapped tint text is sent as it stands, while the percentage and the X- gradient entry are
  // found through the tint code GRY.
  EXPECT_EQ(f[14] + "|" + f[15] + "|" + f[16], "Brownish|50|GRAD");
}

TEST_F(General, DiameterWithoutShape) {
  inp.shapesource = "0";
  inp.rphysicaldia = "70";
  inp.ropticaldia = "65";
  build();
  auto f = csvsplit(r);
  EXPECT_EQ(f[10], "70");
  // Without a shape the frame sizes and both pupil distances are left out, although inp still
  // holds them.
  EXPECT_EQ(f[32] + f[33] + f[34] + f[35] + f[36] + f[37], "");
  O.csvformat->includeopticaldia = true;
  build();
  EXPECT_EQ(csvsplit(r)[10], "70/65");
}

}  // namespace
