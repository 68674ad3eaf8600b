// The list reader of user parameters: actions, error texts and result.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/qzrconvert.h"
#include "jobs/createfromuserparams.h"
#include "order/codevocab.h"
#include "order/frametypes.h"
#include "tests/jobs/userparamsfixture.h"

namespace {

// Checks how createfromuserparams turns Key=value lines into an order's input fields, a list of
// actions, an error text and a true or false result. SetUp writes a small frame catalogue, tests
// that need lenses call fullcatalogue first, and run then hands the lines to the reader. The
// answers are read from inp(), inpshapelist, the actions and the error. The input and the session
// settings outlive a run, so a test with several cases clears inp() where one case must not colour
// the next. A value for two eyes is written right;left, as in Lens=NOPE;SV15.
class ListReaderTest : public userparamstest::UserParamsTest {
 protected:
  // LF1 has two sizes, but only 50/18 gets a row in Frameshapes.1. LibraryFrames relies on that
  // gap: size 52 with C2 is a known frame and is still refused for its missing shape. Adding a
  // shape row for 52 would break that case.
  void SetUp() override {
    UserParamsTest::SetUp();
    catalogue("Frames.1", {"Frame,Description,Eyesize,DBL,Colour code,Colour description,Frame type,"
                           "Std,Depth,Supplied,Remote,Family,Side,Supplier,Status,Brand,Group,Pack,OPC",
                           "LF1,Lib frame one,50,18,C1,Black,1,,,,,,,,,,,,OPC1",
                           "LF1,Lib frame one,52,18,C2,Brown,1,,,,,,,,,,,,OPC2",
                           "LF2,Lib frame two,54,16,C1,Black,2,,,,,,,,,,,,"});
    // A round outline of 36 equal radii, one every 10 degrees from 0 to 350. LibraryFrames counts
    // these 36 points again in inpshapelist.
    tradiilist t;
    for (int i = 0; i < 36; ++i) t.addradiilist(i * 10.0, 2500);
    catalogue("Frameshapes.1", {"Frame,Eyesize,DBL,Actual DBL,Radii", "LF1,50,18,18.00," + t.makeradiistr(true)});
    inp().clear();
  }
  // Fills the list afresh but leaves inp(), actions and error as the last run left them. The tests
  // compare actions and error exactly after repeated runs, so the reader itself has to start both
  // anew.
  bool run(const std::vector<std::string>& lines, bool isdecoded = false) {
    list.Clear();
    for (const std::string& l : lines) list.Add(l);
    return createfromuserparams(*q->dataobj, list, actions, inp(), *q->Usersessiondata,
                                *q->inpshapelist, error, isdecoded);
  }
  std::vector<std::string> acts() const { return actions.Lines(); }

  // The list is a member and not a local of run because the reader can write to it:
  // TreatmentResolution looks up the Coat entry there after the run.
  StringList list, actions;
  std::string error;
};

using Lines = std::vector<std::string>;

// An empty list is accepted: order type and both eyes fall to "0", and action "1" stands alone.
TEST_F(ListReaderTest, NoKeys) {
  EXPECT_TRUE(run({}));
  EXPECT_EQ(inp().ordertypecode, "0");
  EXPECT_EQ(inp().rht, "0");
  EXPECT_EQ(inp().lht, "0");
  EXPECT_EQ(acts(), Lines{"1"});
  EXPECT_EQ(error, "");
}

TEST_F(ListReaderTest, ShapeNumbers) {
  // Source 1 with neither a number nor radii is refused. RadiiToTenthMillimetres gives the same
  // source with Radii and gets shape 99.
  EXPECT_FALSE(run({"Shapesource=1"}));
  EXPECT_EQ(error, "Missing Shape number");
  inp().clear();
  EXPECT_TRUE(run({"Shapeno=0", "FrameA=52"}));
  EXPECT_EQ(inp().Shapeselected, 0);  // no shape to draw: back to 0, source "0"
  EXPECT_EQ(inp().framename, "");
  EXPECT_EQ(inp().shapesource, "0");
  inp().clear();
  // A shape number above 0 overrules the source given: Shapesource=0 comes out as "1", and the
  // frame is named after the number.
  EXPECT_TRUE(run({"Shapeno=12", "Shapesource=0", "FrameA=50", "FrameB=40", "FrameDBL=18"}));
  EXPECT_EQ(inp().Shapeselected, 12);
  EXPECT_EQ(inp().framename, "Shape 12");
  EXPECT_EQ(inp().shapesource, "1");
}

TEST_F(ListReaderTest, FrameTypes) {
  struct Case {
    Lines lines;
    int code;
  } cases[] = {
      {{"Ftypecode=2"}, 2},
      {{"Ftypecode=9"}, -7},  // left as it was
      {{"Frametype=" + frametypestr(3)}, 3},
      {{"Frametype=nothing", "Libframecode=OWNMT"}, 0},
      {{"Frametype=nothing", "Libframecode=XYZ"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    inp().clear();
    // No case expects -7 from a type it sets, so finding it afterwards shows that the reader did
    // not touch the field, as for Ftypecode=9.
    inp().frametypecode = -7;
    (void)run(c.lines);
    // For OWNMT the expected type comes from ownframetype, so the 0 in that row of the table is
    // not compared. Starting at -99 keeps a lookup that sets nothing from passing as a real type.
    int own = -99;
    if (c.lines.back() == "Libframecode=OWNMT") {
      EXPECT_TRUE(ownframetype("OWNMT", own));
      EXPECT_EQ(inp().frametypecode, own);
    } else {
      EXPECT_EQ(inp().frametypecode, c.code);
    }
  }
}

// A refused frame adds action "3" and a text before "2". The action reads "Invalid " plus the
// reason, while the error reads "Invalid Frame " plus the same reason, which is why "Frame not
// found" yields "Invalid Frame Frame not found". LF2 without a size passes although it has no
// shape row.
TEST_F(ListReaderTest, LibraryFrames) {
  struct Case {
    Lines lines;
    bool result;
    Lines actions;
    const char* error;
  } cases[] = {
      {{"Libframecode=lf1", "Eye=50", "DBL=18", "Colourcode=C1"}, true, {"1", "2"}, ""},
      {{"Libframecode=OWNMT"}, true, {"1", "2", "8"}, ""},
      {{"Libframecode=NOPE", "Eye=50", "DBL=18", "Colourcode=C1"},
       false,
       {"1", "3", "Invalid Frame not found NOPE 50 18 C1", "2"},
       "Invalid Frame Frame not found NOPE 50 18 C1"},
      {{"Libframecode=LF1", "Eye=60", "DBL=18", "Colourcode=C9", "Colourdescrip=Red"},
       false,
       {"1", "3", "Invalid Not Matching Eye/DBL 60 18 C9 Red", "2"},
       "Invalid Frame Not Matching Eye/DBL 60 18 C9 Red"},
      {{"Libframecode=LF2"}, true, {"1", "2"}, ""},
      {{"Libframecode=LF1", "Eye=52", "DBL=18", "Colourcode=C2"},
       false,
       {"1", "3", "Invalid Missing Shape", "2"},
       "Invalid Frame Missing Shape"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0] + " " + (c.lines.size() > 1 ? c.lines[1] : ""));
    inp().clear();
    // The outline is kept apart from the input fields, so it is emptied too; radii loaded for the
    // first case must not reach the last one, which expects a missing shape.
    q->inpshapelist->clear();
    EXPECT_EQ(run(c.lines), c.result);
    EXPECT_EQ(acts(), c.actions);
    EXPECT_EQ(error, c.error);
    if (!c.result) {
      EXPECT_EQ(inp().Frameerrlab, c.error);
    }
  }
  // The code is given as lf1 and comes back as LF1, with the OPC of the row that matches size and
  // colour.
  inp().clear();
  (void)run({"Libframecode=lf1", "Eye=50", "DBL=18", "Colourcode=C1"});
  EXPECT_EQ(inp().libframecode, "LF1");
  EXPECT_EQ(inp().LibFrameOPC, "OPC1");
  EXPECT_EQ(inp().framea, "50");
  EXPECT_EQ(q->inpshapelist->readcount(), 36);
}

// A trace record sent in base64 turns order type 2 into 11 and is saved under the user's and the
// order's names, both of which try to climb out of the folder here.
TEST_F(ListReaderTest, OrderType11TraceAndHostileNames) {
  tomafileobj o;
  o.omastr = userparamstest::roundoma(2000, "35.00") + "FTYP=3;3\r\nETYP=3;3\r\n";
  o.encodebase64();
  inp().frametypecode = -1;
  (void)run({"OT=2", "user=../../x", "Refer=../../../etc/y", "Tracedata=" + o.omastrasbase64});
  // Each dot and slash in the two names becomes one underscore: "../../x" has six before the x,
  // giving "______x". The slash between the two parts is the reader's own, so the file lands one
  // folder below trace_files.
  const std::string want = dir.path() + "files/trace_files/______x/_________etc_y.oma";
  EXPECT_EQ(inp().ordertypecode, "11");
  EXPECT_EQ(inp().tracefilename, want);
  EXPECT_TRUE(std::filesystem::exists(want));
  EXPECT_EQ(q->Usersessiondata->Labtracefolder, dir.path() + "files/trace_files/");
  EXPECT_EQ(inp().framea, "40");  // the shape from the record's radii, in whole mm
  EXPECT_EQ(inp().framedbl, "");     // a DBL above 30 mm is ignored
  EXPECT_EQ(inp().frametypecode, 2);  // FTYP and ETYP 3: supra
  // Nothing was written outside the trace folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "etc"));
  EXPECT_FALSE(std::filesystem::exists(dir / "files/etc"));
}

TEST_F(ListReaderTest, HostileTraceNamesAreNotFollowed) {
  // Seen from files/user_files/library_traces/, the name ../../secret leads to this very file, so
  // there is something to find if the name were followed.
  dir.write("files/secret.oma", userparamstest::roundoma());
  for (const char* name : {"../../secret", "a/b", ".."}) {
    SCOPED_TRACE(name);
    inp().clear();
    (void)run({std::string("TraceID=") + name});
    EXPECT_EQ(inp().tracefilename.find('/'), std::string::npos);
    EXPECT_EQ(inp().tracefilename.find(".."), std::string::npos);
  }
  // The space in "T 1" becomes an underscore, so the file has to be stored as T_1.oma to be found.
  dir.write("files/user_files/library_traces/T_1.oma", userparamstest::roundoma());
  q->dataobj->Userfilesfolder = dir.path() + "files/user_files/";
  (void)run({"TraceID=T 1"});
  EXPECT_EQ(inp().tracefilename, dir.path() + "files/user_files/library_traces/T_1.oma");
}

// Radii of 2504 are 25.04 mm, a width of 50.08 that is rounded to 50.10. The DBL of 17.96 likewise
// becomes 18.00, held in the shape list as 1800 hundredths.
TEST_F(ListReaderTest, RadiiToTenthMillimetres) {
  tradiilist t;
  for (int i = 0; i < 36; ++i) t.addradiilist(i * 10.0, 2504);
  (void)run({"Shapesource=1", "Radii=" + t.makeradiistr(true), "dia=70", "DBL=17.96"});
  EXPECT_EQ(inp().Shapeselected, 99);
  EXPECT_EQ(inp().framea, "50.10");
  EXPECT_EQ(inp().framedbl, "18.00");
  EXPECT_EQ(q->inpshapelist->dbl, 1800);
}

// Result, actions and error are separate answers. An unknown coat adds action "5" yet the order
// passes with no error, while an unknown tint or UV refuses it. The last four cases pass with a
// text in error, so that text alone does not mean refusal. Order type 41 lets unknown lenses,
// coats, tints and UV codes through without a word. A missing lens is reported once per eye, hence
// the doubled "4".
TEST_F(ListReaderTest, LensErrorsAndOrderType41) {
  fullcatalogue();
  struct Case {
    Lines lines;
    bool result;
    Lines actions;
    const char* error;
  } cases[] = {
      {{"Lens=SV15", "sph=1.00"}, true, {"1"}, ""},
      {{"Lens=NOPE;SV15", "sph=1.00"}, false, {"1", "4", "Invalid Lens"}, "Invalid Lens"},
      {{"Lens=NOPE", "sph=1.00", "OT=41"}, true, {"1"}, ""},
      {{"sph=1.00"}, false, {"1", "4", "Invalid Lens", "4", "Invalid Lens"}, "Invalid Lens"},
      {{"Lens=SV15", "sph=1.00", "Coat=ZZ"}, true, {"1", "5", "Invalid Coat"}, ""},
      {{"Lens=SV15", "sph=1.00", "Coat=ZZ", "OT=41"}, true, {"1"}, ""},
      {{"Lens=SV15", "sph=1.00", "Tint=ZZ"}, false, {"1", "6", "Invalid Tint ZZ"}, "Invalid Tint ZZ"},
      {{"Lens=SV15", "sph=1.00", "UV=ZZ"}, false, {"1", "7", "Invalid UV"}, "Invalid UV ZZ"},
      {{"Lens=SV15", "sph=1.00", "Tint=ZZ", "UV=ZZ", "OT=41"}, true, {"1"}, ""},
      {{"Lens=BF15", "sph=1.00", "Coat=HMC1"}, true, {"1"}, "Treatment not allowed"},
      {{"Lens=PR16", "sph=1.00", "Coat=XAR"}, true, {"1"}, "Invalid AR Coating"},
      {{"Lens=PR16", "sph=1.00", "Coat=None"}, true, {"1"}, "Coat Wanted"},
      {{"Lens=BF15", "sph=1.00"}, true, {"1"}, "Tint Wanted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0] + " " + c.lines.back());
    inp().clear();
    EXPECT_EQ(run(c.lines), c.result);
    EXPECT_EQ(acts(), c.actions);
    EXPECT_EQ(error, c.error);
  }
  inp().clear();
  (void)run({"Lens=NOPE;SV15", "Lensdesc=What", "sph=1.00"});
  EXPECT_EQ(inp().rlenserrlab, "Right Invalid Lens NOPE What");
  EXPECT_EQ(inp().rlensdescrip, "NOPE What");
  inp().clear();
  (void)run({"Lens=ZZZ", "sph=1.00", "OT=41", "Lensform=2", "LensIndex=1600;1500", "LensMat=Plastic"});
  // ZZZ is not in the catalogue, so form, index and material come from the parameters: the left
  // index is the second of 1600;1500, and the material keeps its first letter.
  EXPECT_EQ(inp().rlensform, 2);
  EXPECT_EQ(inp().lrefindex, 1500);
  EXPECT_EQ(inp().rlensmat, 'P');
  // With Sphmeanslens off a right sphere without a lens while the left has one is not ordered.
  q->Usersessiondata->Sphmeanslens = false;
  inp().clear();
  // The add is given for the right eye alone, and is dropped together with that eye's sphere and
  // cylinder.
  EXPECT_TRUE(run({"Lens=;SV15", "sph=1.00", "cyl=-1.00", "add=1.00;"}));
  EXPECT_EQ(inp().rsph, "");
  EXPECT_EQ(inp().rcyl, "");
  EXPECT_EQ(inp().radd, "");
}

TEST_F(ListReaderTest, TreatmentResolution) {
  fullcatalogue();
  (void)run({"Lens=SV15", "sph=1.00", "Tint=G15;G15", "Tintdesc=My%20grey"});
  EXPECT_EQ(inp().rtintdescrip, "Grey 15");
  EXPECT_EQ(inp().rusertintdescrip, "My%20grey");  // not decoded
  EXPECT_EQ(inp().ltintdescrip, "Grey 15");
  EXPECT_EQ(inp().lusertintdescrip, "My%20grey");
  // An unknown coat keeps the code and description it was given.
  inp().clear();
  (void)run({"Lens=SV15", "sph=1.00", "Coat=ZZ", "Coatdesc=Given"});
  EXPECT_EQ(inp().rcoatcode, "ZZ");
  EXPECT_EQ(inp().rcoatdescrip, "Given");
  // A lens code carrying the coat feeds the coat back into the list.
  inp().clear();
  (void)run({"Lens=SV15+HMC1", "sph=1.00"});
  EXPECT_EQ(inp().rlenscode, "SV15");
  EXPECT_EQ(inp().rcoatcode, "HMC1");
  EXPECT_EQ(inp().rcoatdescrip, "Multi coat");
  // The coat split off after the plus sign is written back for both eyes, although the lines
  // passed in held no Coat key.
  EXPECT_EQ(userparamraw(list, "Coat"), "HMC1;HMC1");
}

TEST_F(ListReaderTest, IntegratedCoating) {
  fullcatalogue();
  q->Usersessiondata->LabIntegratedcoating = true;
  catalogue("Lenses.1", {userparamstest::LensHead, "ABC,CR39,Clear,SV,Std,Alpha lens,HMC,HC,TG,UVF,1500,1,O,,Maker1,"});
  // The lens file has just been rewritten, so whatever the list held is dropped and read again
  // before a run looks for ABC.
  q->dataobj->Lensdatalist.Clear();
  ASSERT_TRUE(q->dataobj->Loadlenslist());
  struct Case {
    const char* lens;
    const char* lenscode;
    const char* coat;
    const char* lcoat;
  } cases[] = {{"ABC1", "ABC", "ABC1", "ABC1"}, {"ABC0", "ABC", "", ""}, {"ABC1;ABC2", "ABC", "ABC1", "ABC2"}};
  // The final digit is taken off the lens code, and the whole code becomes the coat: ABC1 gives
  // lens ABC with coat ABC1. A 0 means no coat, and ABC1;ABC2 gives each eye its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lens);
    inp().clear();
    (void)run({std::string("Lens=") + c.lens, "sph=1.00"});
    EXPECT_EQ(inp().rlenscode, c.lenscode);
    EXPECT_EQ(inp().llenscode, c.lenscode);
    EXPECT_EQ(inp().rcoatcode, c.coat);
    EXPECT_EQ(inp().lcoatcode, c.lcoat);
  }
}

TEST_F(ListReaderTest, DistanceModes) {
  fullcatalogue();
  struct Case {
    Lines extra;
    const char* sph;
    const char* add;
    const char* pd;
    const char* nearpd;
  } cases[] = {
      {{"LensDistance=N", "Nearpd=30.00"}, "3.00", "", "30.00", ""},
      {{"LensDistance=IN", "IntAdd=1.00", "Intpd=31.00"}, "2.00", "", "31.00", ""},
      {{"LensDistance=D", "Nearpd=30.00"}, "1.00", "", "32.00", ""},
      {{"LensDistance=I", "IntAdd=1.50", "Intpd=31.00"}, "2.50", "", "31.00", ""},
      {{"LensDistance=DI", "Intpd=30.50"}, "3.00", "", "30.50", ""},
      {{"LensDistance=X"}, "1.00", "2.00", "32.00", ""},
      // No mode: add-on single vision.
      {{}, "3.00", "0.00", "30.00", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra.empty() ? "none" : c.extra[0]);
    inp().clear();
    Lines lines{"Lens=SV15", "sph=1.00", "add=2.00", "pd=32.00"};
    lines.insert(lines.end(), c.extra.begin(), c.extra.end());
    (void)run(lines);
    EXPECT_EQ(inp().rsph, c.sph);
    EXPECT_EQ(inp().radd, c.add);
    EXPECT_EQ(inp().rpd, c.pd);
    EXPECT_EQ(inp().rnearpd, c.nearpd);
  }
}

TEST_F(ListReaderTest, DecentrationByPrismAndInset) {
  fullcatalogue();
  // Insets are in hundredths of a millimetre, so this default is 2.50 mm and a PD of 32.00 gives a
  // near PD of 29.50.
  q->Usersessiondata->LabDefInset = 250;
  // SV15's first range line allows prism for decentration: the prism stays.
  (void)run({"Lens=SV15", "sph=1.00", "pd=32.00", "DBP=1.50"});
  EXPECT_EQ(inp().rpd, "32.00");
  EXPECT_EQ(inp().rdecbyprism, "1.50");
  // BF15's does not: the prism is dropped.
  inp().clear();
  (void)run({"Lens=BF15", "sph=1.00", "add=2.00", "pd=32.00", "DBP=1.50", "height=18", "Tint=G15"});
  EXPECT_EQ(inp().rdecbyprism, "");
  EXPECT_EQ(inp().rpd, "32.00");
  // Inset from the range line of the diameter, near PD from it for lens form 2 (no inset: default).
  EXPECT_EQ(inp().rdefinset, 250);
  EXPECT_EQ(inp().rnearpd, "29.50");
  inp().clear();
  (void)run({"Lens=BF15", "sph=1.00", "add=2.00", "pd=32.00", "height=18", "Tint=G15"});
  EXPECT_EQ(inp().rnearpd, "29.50");
  inp().clear();
  (void)run({"Lens=BF15", "sph=1.00", "add=2.00", "pd=64.00", "height=18", "Tint=G15"});
  // A PD of 64.00 is taken as that of both eyes together, so the inset comes off twice: 64.00 - 2
  // x 2.50 = 59.00.
  EXPECT_EQ(inp().rnearpd, "59.00");
  struct Case {
    const char* dia;
    int inset, fitth;
  } cases[] = {{"70", 250, 300}, {"65", 200, 0}, {"75", 250, 300}};
  // Diameter 65 gives 200, which differs from the default 250 and so must come from a range line.
  // For 70 and 75 the inset equals the default, and it is the fitting value of 300 that tells them
  // apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dia);
    inp().clear();
    (void)run({"Lens=PR16", "sph=1.00", "add=2.00", std::string("dia=") + c.dia, "height=18", "Coat=HMC1"});
    EXPECT_EQ(inp().rdefinset, c.inset);
    EXPECT_EQ(inp().rfitth, c.fitth);
  }
}

}  // namespace
