// An order from the values of an XFR file, and the round trip writer - reader - order.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/dataobj.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/system.h"
#include "platform/scopedprovider.h"
#include "supplier/qzrxfr.h"
#include "tests/support/tempdir.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"

namespace {

using testsupport::TempDir;

// The pairs carry bare char pointers. A caller may pass c_str() of a temporary as long as the
// whole call is one expression, since the temporary lives until that expression ends; a pair kept
// in a named variable would dangle.
thashedlist values(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  thashedlist v;
  for (const auto& [n, val] : pairs) v.Add(n, val);
  return v;
}

// Gives the tests a fixed clock, a bare command line and a small treatment file, since the order
// built from the values depends on all three. Tests that run several cases on the one order O call
// clearinputrec between them, so that a field set by one case cannot satisfy the next.
class XfrValues : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before it is replaced, because the command line is shared by the whole process and an
    // argument such as "debug" changes the job reference.
    savedargs_ = platform::commandline();
    platform::setcommandline({"prog"});
    clock_.emplace(platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2026, 3, 4, 10, 20, 30)));
    // The last column is the kind of treatment that the slot tests rely on: AR1 is a coating (A),
    // GRY and BRN are tints (T), UV4 is a UV treatment (U).
    const std::string treat = dir.write(
        "Treat.1", "Code,Description,Type\r\nAR1,Anti reflex,A\r\nHC,Hard,H\r\nGRY,Grey,T\r\n"
                   "BRN,Brown,T\r\nUV4,UV filter,U\r\n");
    O.dataobj->CurrentTreatDatafilename = treat;
    O.dataobj->filesfolder = dir.path();
  }
  void TearDown() override {
    clock_.reset();
    platform::setcommandline(savedargs_);
  }
  // An optional, so that SetUp can install the clock and TearDown can end it at a chosen moment
  // instead of leaving it to the destructor.
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;  // the test's clock
  TempDir dir;
  tQZRDatadefn O;
  std::vector<std::string> savedargs_;
};

// FRAMESUP decides first: with X the order type picks the code (R gives 11, G gives 1, U gives 0)
// and the shape source is 1. With S or nothing, type G gives 21 and shape source 3.
TEST_F(XfrValues, OrderTypeAndFrameSupply) {
  struct typecase {
    const char* ordtype;
    const char* framesup;
    const char* code;
    const char* shapesource;
  };
  for (const typecase& c : {typecase{"R", "X", "11", "1"}, typecase{"G", "X", "1", "1"},
                            typecase{"U", "X", "0", "1"}, typecase{"G", "S", "21", "3"},
                            typecase{"G", "", "21", "3"}}) {
    O.clearinputrec();
    valuestoorder(O, values({{"ORDTYPE", c.ordtype}, {"FRAMESUP", c.framesup}, {"FRAMEDESC", "Titan"},
                             {"FRAMENAME", "FR1"}, {"EYE", "52"}, {"DBL", "18"}}));
    EXPECT_EQ(O.inp.ordertypecode, c.code) << c.ordtype << c.framesup;
    EXPECT_EQ(O.inp.shapesource, c.shapesource) << c.ordtype << c.framesup;
  }
  // These two look at the order left by the last case, so they cover a frame given without
  // FRAMESUP.
  EXPECT_EQ(O.inp.libframecode, "FR1");
  EXPECT_EQ(O.inp.framea, "52");
  O.clearinputrec();
  valuestoorder(O, values({{"FRAMESUP", "X"}, {"FRAMEDESC", "Titan"}, {"COLOURCODE", "B"},
                           {"COLOURDESC", "Black"}, {"FRAMETYPE", "RL"}}));
  // Description, colour code and colour description are joined with single blanks, and frame type
  // RL maps to code 3.
  EXPECT_EQ(O.inp.sendinframe, "Titan B Black");
  EXPECT_EQ(O.inp.frametypecode, 3);
}

// The order number is put before the reference unless one already contains the other. So 777 and
// ABC give 777-ABC, but X123456Y already holds 123456 and stays as it is, and 7771 holds 777, so
// the reference stands alone. An empty reference still gets the prefix and the dash: "777-".
// REFER1 and REFER2 are joined without a separator and trimmed at the end.
TEST_F(XfrValues, References) {
  struct refcase {
    const char* ordno;
    const char* refer1;
    const char* refer2;
    const char* expected;
  };
  for (const refcase& c : {refcase{"777", "ABC", "", "777-ABC"}, refcase{"777", "777-X", "", "777-X"},
                           refcase{"7771", "777", "", "777"}, refcase{"777", "", "", "777-"},
                           refcase{"123456", "X123456Y", "", "X123456Y"},
                           refcase{"777", "ONE", "TWO ", "777-ONETWO"}}) {
    O.clearinputrec();
    valuestoorder(O, values({{"ORDNO", c.ordno}, {"REFER1", c.refer1}, {"REFER2", c.refer2}}));
    EXPECT_EQ(O.inp.jobreference, c.expected) << c.refer1;
  }
  // With "debug" on the command line the hour and minute are added; the fixed clock at 10:20:30
  // gives -1020.
  platform::setcommandline({"prog", "debug"});
  O.clearinputrec();
  valuestoorder(O, values({{"ORDNO", "777"}, {"REFER1", "ABC"}}));
  EXPECT_EQ(O.inp.jobreference, "777-ABC-1020");
}

// The segment top is used first and the input height when the top is zero or the direction is B. A
// negative top loses its sign and gets code 1, so -3.00 becomes 3.00. A small positive top (2.00,
// 4.00) gets code 2, while 12.00 gets code 3, the same code as an input height. Two zeros leave
// code 0.
TEST_F(XfrValues, Heights) {
  struct heightcase {
    const char* inpht;
    const char* segtop;
    const char* htdir;
    const char* ht;
    int code;
  };
  for (const heightcase& c : {heightcase{"0.00", "-3.00", "", "3.00", 1}, heightcase{"0.00", "12.00", "", "12.00", 3},
                              heightcase{"25.00", "0.00", "", "25.00", 3}, heightcase{"0.00", "0.00", "", "0.00", 0},
                              heightcase{"0.00", "2.00", "", "2.00", 2}, heightcase{"5.00", "1.00", "B", "5.00", 3},
                              heightcase{"11.00", "4.00", "", "4.00", 2}}) {
    O.clearinputrec();
    // Both eyes get the same input, so a rule applied to one side alone would show.
    valuestoorder(O, values({{"RINPHT", c.inpht}, {"RSEGTOP", c.segtop}, {"RHTDIR", c.htdir},
                             {"LINPHT", c.inpht}, {"LSEGTOP", c.segtop}, {"LHTDIR", c.htdir}}));
    EXPECT_EQ(O.inp.rht, c.ht) << c.inpht << " " << c.segtop;
    EXPECT_EQ(O.inp.rhtdircode, c.code) << c.inpht << " " << c.segtop;
    EXPECT_EQ(O.inp.lht, c.ht);
    EXPECT_EQ(O.inp.lhtdircode, c.code);
  }
  // Only the right height given: the left segment top comes from the left decentration.
  O.clearinputrec();
  // LVDEC of -2.00 acts as a left segment top of -2.00, so the sign rule of the first case above
  // applies: height 2.00, code 1.
  valuestoorder(O, values({{"RINPHT", "20.00"}, {"RVDEC", "1.00"}, {"LVDEC", "-2.00"}}));
  EXPECT_EQ(O.inp.lht, "2.00");
  EXPECT_EQ(O.inp.lhtdircode, 1);
}

TEST_F(XfrValues, NearPdAgainstInset) {
  struct nearcase {
    const char* eye;  // a frame of this eye size and bridge 20 (0: no frame at all)
    const char* pd;
    const char* segins;
    const char* nearpd;
  };
  for (const nearcase& c : {nearcase{"50", "32.00", "2.50", "29.50"}, nearcase{"50", "32.00", "30.00", "30.00"},
                            nearcase{"50", "64.00", "2.00", "30.00"}, nearcase{"0", "32.00", "2.50", "2.50"}}) {
    O.clearinputrec();
    // Only the first character of the eye size is tested, which is enough to tell "0" from "50"; a
    // zero eye size also gets a zero bridge.
    valuestoorder(O, values({{"FRAMESUP", "X"}, {"FRAMEDESC", "F"}, {"EYE", c.eye}, {"DBL", *c.eye == '0' ? "0" : "20"},
                             {"RPD", c.pd}, {"RSEGINS", c.segins}}));
    EXPECT_EQ(O.inp.rnearpd, c.nearpd) << c.eye << " " << c.segins;
  }
}

// Codes may arrive in the wrong slots and are moved by their type in the treatment file. GRY in
// the first slot is a tint and moves to the tint slot; UV4 first and AR1 in the UV slot change
// places; a set already in order stays put.
TEST_F(XfrValues, TreatmentSlots) {
  struct treatcase {
    const char* c1;
    const char* c2;
    const char* uv;
    const char* coat;
    const char* tint;
    const char* uvcode;
  };
  for (const treatcase& c : {treatcase{"GRY", "", "", "", "GRY", ""}, treatcase{"UV4", "", "AR1", "AR1", "", "UV4"},
                             treatcase{"AR1", "UV4", "", "AR1", "", "UV4"},
                             treatcase{"AR1", "GRY", "UV4", "AR1", "GRY", "UV4"}}) {
    O.clearinputrec();
    valuestoorder(O, values({{"RTREATCODE1", c.c1}, {"RTREATDESC1", c.c1}, {"RTREATCODE2", c.c2},
                             {"RUV", c.uv}}));
    EXPECT_EQ(O.inp.rcoatcode, c.coat) << c.c1 << c.c2 << c.uv;
    EXPECT_EQ(O.inp.rtintcode, c.tint) << c.c1 << c.c2 << c.uv;
    EXPECT_EQ(O.inp.ruvcode, c.uvcode) << c.c1 << c.c2 << c.uv;
  }
  // The last case gave a UV code but no description for it. The code itself fills the description,
  // not the "UV filter" text of the treatment file.
  EXPECT_EQ(O.inp.ruvdescrip, "UV4");
}

// GRY and BRN are both tints and compete for one slot, so no arrangement satisfies the types and
// the moving has to stop after a limited number of passes.
TEST_F(XfrValues, TreatmentsThatNeverSettle) {
  O.QZRLoglist->Clear();
  valuestoorder(O, values({{"LTREATCODE1", "GRY"}, {"LTREATCODE2", "AR1"}, {"LUV", "BRN"}}));
  // Two tints: the codes stay where the third pass left them, and the log says so.
  const std::string all = O.inp.lcoatcode + "," + O.inp.ltintcode + "," + O.inp.luvcode;
  // The three slots are searched as one joined text, because the test asks that no code is lost
  // and not where each one ends up.
  EXPECT_NE(all.find("GRY"), std::string::npos);
  EXPECT_NE(all.find("BRN"), std::string::npos);
  EXPECT_NE(all.find("AR1"), std::string::npos);
  bool logged = false;
  for (const auto& l : *O.QZRLoglist) logged |= l.find("do not settle") != std::string::npos;
  EXPECT_TRUE(logged);
}

// A coating after the plus sign is split off and becomes the coat: SV15+AR1 gives SV15 and AR1. If
// HC was already the coat, it moves to the tint slot. The suffix None is dropped without giving a
// coat. With nothing before the plus sign the lens code keeps its text, yet the coat is still
// filled.
TEST_F(XfrValues, CoatingInLensCode) {
  struct pluscase {
    const char* code;
    const char* coat;  // coating already given
    const char* lens;
    const char* coating;
    const char* tint;
  };
  for (const pluscase& c : {pluscase{"SV15+AR1", "", "SV15", "AR1", ""}, pluscase{"SV15+None", "", "SV15", "", ""},
                            pluscase{"SV15+AR1", "HC", "SV15", "AR1", "HC"},
                            pluscase{"SV15+none", "HC", "SV15+none", "HC", ""},
                            pluscase{"+AR1", "", "+AR1", "AR1", ""}}) {
    // The same table runs for both eyes by putting R or L before the value names, so the two sides
    // cannot drift apart.
    for (const char eye : {'R', 'L'}) {
      O.clearinputrec();
      const std::string e(1, eye);
      thashedlist v;
      v.Add(e + "LENSCODE", c.code);
      v.Add(e + "TREATCODE1", c.coat);
      valuestoorder(O, v);
      const bool r = eye == 'R';
      EXPECT_EQ(r ? O.inp.rlenscode : O.inp.llenscode, c.lens) << c.code << eye;
      EXPECT_EQ(r ? O.inp.rcoatcode : O.inp.lcoatcode, c.coating) << c.code << eye;
      EXPECT_EQ(r ? O.inp.rtintcode : O.inp.ltintcode, c.tint) << c.code << eye;
    }
  }
}

// The distance is found in the special instructions or in OADD, whatever the letter case, and
// stored in millimetres: 65cm becomes 650, while 55mm stays 55. Text without a number, such as
// "far", adds nothing.
TEST_F(XfrValues, WorkingDistance) {
  struct wkdcase {
    const char* specins;
    const char* oadd;
    const char* answers;
  };
  for (const wkdcase& c : {wkdcase{"W.DIST 65cm|Mk:X", "", "BVD=12|WKD=650"}, wkdcase{"wkd 40cm", "", "BVD=12|WKD=400"},
                           wkdcase{"", "<WKD=650|", "BVD=12|WKD=650"}, wkdcase{"W.DIST 55mm", "", "BVD=12|WKD=55"},
                           wkdcase{"W.DIST far", "", "BVD=12"}}) {
    O.clearinputrec();
    // Set after the clearing and afresh for each case, so the test shows that the distance is
    // appended behind a bar and existing answers survive.
    O.inp.freeformanswerstr = "BVD=12";
    valuestoorder(O, values({{"SPECINS", c.specins}, {"OADD", c.oadd}}));
    EXPECT_EQ(O.inp.freeformanswerstr, c.answers) << c.specins << c.oadd;
  }
}

// Phrases in the free text turn into fields: THINNER EDGE sets Knifeedge and USEFIN sets
// labsupplyformcode to 1. The case name is trimmed.
TEST_F(XfrValues, OtherValues) {
  valuestoorder(O, values({{"SPECINS", "THINNER EDGE USEFIN"}, {"CASE", " CS1 "}, {"WANT", "260312"},
                           {"RLENSDESC", "DELETED"}, {"RSPH", "+1.00"}, {"RLENSCODE", "X"},
                           {"LSPH", "-1.00"}}));
  EXPECT_TRUE(O.inp.Knifeedge);
  EXPECT_EQ(O.inp.labsupplyformcode, "1");
  EXPECT_EQ(O.inp.fcase[0], "CS1");
  EXPECT_EQ(O.inp.WantedDate, "260312");
  // A right lens description of DELETED empties that eye, although its sphere and code were given;
  // the left eye keeps its values.
  EXPECT_EQ(O.inp.rsph, "");
  EXPECT_EQ(O.inp.rlenscode, "");
  EXPECT_EQ(O.inp.lsph, "-1.00");
}

TEST_F(XfrValues, ShapeRadii) {
  O.inpshapelist->clear();
  // A SHAPE text that holds no radii must leave the shape list empty and no shape selected.
  valuestoorder(O, values({{"SHAPE", "LIBRARY"}}));
  EXPECT_EQ(O.inpshapelist->readcount(), 0);
  EXPECT_EQ(O.inp.Shapeselected, 0);

  tradiilist t;
  // A circle of 20.00 mm at 128 points, 2.8125 degrees apart. Its width gives the eye size, 2 x
  // 20.00 = 40.00, and the frame PD of 60.00 less that width gives the bridge, 20.00.
  for (int i = 0; i < 128; ++i) t.addradiilist(i * 360.0 / 128, 2000);
  O.clearinputrec();
  valuestoorder(O, values({{"FRAMESUP", "X"}, {"SHAPE", t.makeradiistr(true).c_str()}, {"FRAMEPD", "6000"}}));
  EXPECT_EQ(O.inpshapelist->readcount(), 128);
  EXPECT_EQ(O.inp.Shapeselected, 99);
  EXPECT_EQ(O.inp.shapesource, "1");
  EXPECT_EQ(O.inp.framea, "40.00");
  EXPECT_EQ(O.inp.framedbl, "20.00");
}

// The trace travels as base64 and must come back as the same text, already split into its lines in
// omalist.
TEST_F(XfrValues, TraceIntoOma) {
  tomafileobj o;
  o.omastr = "REQ=FIL\r\nJOB=1\r\n";
  o.encodebase64();
  valuestoorder(O, values({{"TRACE", o.omastrasbase64.c_str()}}));
  EXPECT_EQ(O.inp.shapesource, "2");
  EXPECT_EQ(O.omafile->omastr, "REQ=FIL\r\nJOB=1\r\n");
  // An ASSERT, because the next line indexes the second element.
  ASSERT_EQ(O.omafile->omalist.Count(), 2);
  EXPECT_EQ(O.omafile->omalist[1], "JOB=1");
}

// ---- Round trip ---------------------------------------------------------------------------

TEST_F(XfrValues, RoundTrip) {
  // The writer has its own order W, so whatever O holds at the end can only have come through the
  // file.
  tQZRDatadefn W;
  W.Usersessiondata->UserName = "Optika";
  W.inp.ordertypecode = "11";
  W.inp.shapesource = "2";
  W.omafile->omastr = "REQ=FIL\r\n";
  W.inp.bevelcode = "V";
  // An oval that is not symmetric about the vertical, so a turned trace would show.
  for (int i = 0; i < 360; ++i) {
    const double a = i * M_PI / 180;
    // The cosine makes the oval and the shifted sine makes its opposite sides differ: the radius
    // is 2723 at 0 degrees but 2676 at 180, so a half turn would change the numbers.
    W.inpshapelist->addradiilist(i, static_cast<int>(2400 + 300 * std::cos(2 * a) + 80 * std::sin(a + 0.3)));
  }
  W.inpshapelist->findabed();
  edidefn r;
  r.cusno = "C9";
  r.ordno = "654321";
  // These 31 characters do not fit between column 30 and the instructions at column 50 of the
  // header, yet the whole reference must return. It starts with the order number, so the reader
  // adds no prefix.
  r.refer = "654321-PATIENT-REF-THAT-IS-LONG";
  r.ordtype = 'G';
  r.remoteedgestr = "REQ=FIL\r\nJOB=654321\r\nTRCFMT=1;400;E;R;F\r\n";
  r.rightedi = edirxdefn{};
  r.rightedi.lenscode = "PRG16";
  r.rightedi.lensdescrip = "Progressive";
  // Powers, PDs and heights are whole hundredths: -125 is read back as "-1.25". The axis is in
  // whole degrees.
  r.rightedi.sph = -125;
  r.rightedi.cyl = -75;
  r.rightedi.axis = 175;
  r.rightedi.add = 225;
  r.rightedi.distpd = 3150;
  r.rightedi.seght = -300;
  r.rightedi.seghtdir = '1';
  r.leftedi.lenscode = "PRG17";
  r.leftedi.sph = 200;
  r.leftedi.add = 225;
  r.leftedi.distpd = 3200;
  r.leftedi.seght = 1250;
  r.leftedi.seghtdir = '3';
  std::string step, name = dir / "rt.xfr";
  writexfrfile(r, W, "1.0", step, name);
  ASSERT_TRUE(std::filesystem::exists(name));

  // The radii as written, columns 8 on of T to W.
  std::vector<int> written;
  {
    const std::string bytes = TempDir::read(name);
    for (const char letter : {'T', 'U', 'V', 'W'}) {
      const std::size_t at = bytes.find(std::string("654321") + letter);
      ASSERT_NE(at, std::string::npos);
      // The radii start after the six columns of the order number and the record letter, 32 to a
      // record and four characters wide. Four records make 128.
      for (int k = 0; k < 32; ++k) written.push_back(std::stoi(bytes.substr(at + 7 + 4 * k, 4)));
    }
  }

  thashedlist v;
  xfrtovalues(name, &v);
  O.clearinputrec();
  valuestoorder(O, v);
  EXPECT_EQ(O.inp.jobnum, "654321");
  EXPECT_EQ(O.inp.jobreference, "654321-PATIENT-REF-THAT-IS-LONG");
  EXPECT_EQ(O.inp.ordertypecode, "21");  // no frame record: a supplied frame
  EXPECT_EQ(O.inp.rlenscode, "PRG16");
  EXPECT_EQ(O.inp.llenscode, "PRG17");
  EXPECT_EQ(O.inp.rsph, "-1.25");
  EXPECT_EQ(O.inp.rcyl, "-0.75");
  EXPECT_EQ(O.inp.raxis, "175");
  EXPECT_EQ(O.inp.lsph, "+2.00");
  EXPECT_EQ(O.inp.radd, "2.25");
  EXPECT_EQ(O.inp.rht, "3.00");
  EXPECT_EQ(O.inp.rhtdircode, 1);
  EXPECT_EQ(O.inp.lht, "12.50");
  EXPECT_EQ(O.inp.lhtdircode, 3);
  // The text of remoteedgestr comes back, not the shorter one held in W.omafile.
  EXPECT_EQ(O.omafile->omastr, "REQ=FIL\r\nJOB=654321\r\nTRCFMT=1;400;E;R;F\r\n");
  ASSERT_EQ(O.inpshapelist->readcount(), 128);
  for (int k = 0; k < 128; ++k) {
    // Compared with the radii in the file and not with the oval, because the writer re-samples 360
    // points to 128 and the originals have no exact partner.
    EXPECT_EQ(O.inpshapelist->extractradiuselement(k), written[static_cast<std::size_t>(k)]) << k;
    EXPECT_NEAR(O.inpshapelist->extractangleelement(k), k * 360.0 / 128, 0.01) << k;
  }
  // The record said G, but the order type code 11 of W makes the file say R.
  EXPECT_EQ(v.Values("ORDTYPE"), "R");
}

}  // namespace
