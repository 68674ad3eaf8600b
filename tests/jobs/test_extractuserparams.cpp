// The order-object reader of user parameters.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/langfile.h"
#include "base/qzrconvert.h"
#include "jobs/extractuserparams.h"
#include "tests/jobs/userparamsfixture.h"

namespace {

// The tests here feed short lists of name=value lines to extractuserparams and check what it
// leaves in the order input, the shape list and the found flags. params() stores the lines, run()
// makes the call with a fresh Result whose members are the out parameters, and a test then reads
// inp(), q and that Result. The order input and q outlive a run within one test, so a later run
// starts from what an earlier one left. Tests clear fields where that would blur a result, and
// elsewhere preset a field to show that it survives.
struct Result {
  bool rfound = false, lfound = false, framefound = false, coat = false, tint = false, uv = false;
  std::string rcode, lcode, rdesc, ldesc;
};

class ExtractTest : public userparamstest::UserParamsTest {
 protected:
  // framefound goes in as well as out: a caller can start it as true to see the reader take it
  // back, while the other flags start false. The 200 and 100 are the picture size, seen again as
  // "200x100" in the recorded picture call.
  Result run(const std::vector<std::string>& lines, bool framefound = false) {
    params(lines);
    Result r;
    r.framefound = framefound;
    extractuserparams(*q, 200, 100, "", r.rfound, r.lfound, r.framefound, r.coat, r.tint, r.uv,
                      r.rcode, r.lcode, r.rdesc, r.ldesc, false);
    return r;
  }
  // The user name is joined as given, so a test must pass the name as it appears on disk, such as
  // "___U2" for the user "../U2".
  std::string tracefolder(const std::string& user) { return dir.path() + "files/trace_files/" + user + "/"; }
};

// A cylinder other than zero with a blank or zero axis gets 180, and a blank or zero cylinder gets
// axis 0 whatever was sent, so "0" with 90 gives 0. Only "-1.00" with 45 keeps its axis. One value
// without a semicolon serves both eyes.
TEST_F(ExtractTest, AxisCompletion) {
  struct Case {
    const char* cyl;
    const char* axis;
    const char* want;
  } cases[] = {{"0.50", "", "180"}, {"0.50", "0", "180"}, {"", "90", "0"},
               {"0", "90", "0"},    {"-1.00", "45", "45"}, {"0", "", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cyl) + "/" + c.axis);
    // A blank value in the table sends no line at all, so a cylinder or axis left from the case
    // before could otherwise decide this one.
    inp().clear();
    std::vector<std::string> lines;
    if (*c.cyl) lines.push_back(std::string("cyl=") + c.cyl);
    if (*c.axis) lines.push_back(std::string("axis=") + c.axis);
    (void)run(lines);
    EXPECT_EQ(inp().raxis, c.want);
    EXPECT_EQ(inp().laxis, c.want);
  }
}

TEST_F(ExtractTest, EmptyStoreKeepsPairsAndOrderType) {
  inp().ordertypecode = "21";
  inp().rsph = " 1.00 ";
  inp().cusno = "old";
  (void)run({});
  EXPECT_EQ(inp().ordertypecode, "21");
  // The sphere is kept but trimmed, while the customer number, which is not one of the kept
  // fields, is emptied.
  EXPECT_EQ(inp().rsph, "1.00");
  EXPECT_EQ(inp().cusno, "");
}

TEST_F(ExtractTest, LocalisedPrismWords) {
  std::string file = "\xEF\xBB\xBF";
  for (auto [t, tr] : {std::pair{"DOWN", "UNTEN"}, {"UP", "OBEN"}, {"IN", "INNEN"}, {"OUT", "AUSSEN"}})
    file += "message_" + langmessdefn::messagekey(t) + "=" + tr + "\r\n";
  dir.write("files/lang_files/Default_Shared.lang", file);
  // This replaces the fixture's object, so both folders have to be set again before the run.
  q = std::make_unique<tQZRDatadefn>();
  q->dataobj->filesfolder = dir.path() + "files/";
  q->dataobj->logfolder = dir.path() + "files/logs/";
  (void)run({"vprismdir=unten;Oben", "hprismdir=innen;aussen"});
  // The local words are turned back into the English ones whatever their case: "unten" matches
  // UNTEN. The value before the semicolon is the right eye's, the one after it the left's.
  EXPECT_EQ(inp().rvprismdir, "DOWN");
  EXPECT_EQ(inp().lvprismdir, "UP");
  EXPECT_EQ(inp().rhprismdir, "IN");
  EXPECT_EQ(inp().lhprismdir, "OUT");
}

// "add=;2.00" gives an add to the left eye only. The right eye, without one, gets the default
// height "0", and the left stays blank.
TEST_F(ExtractTest, DefaultHeights) {
  (void)run({"sph=1.00;2.00", "add=;2.00"});
  EXPECT_EQ(inp().rht, "0");
  EXPECT_EQ(inp().rboxht, "0");
  EXPECT_EQ(inp().rhtdircode, 0);
  EXPECT_EQ(inp().lht, "");
  q->Usersessiondata->BottomRimOnly = true;
  // Without this the "0" from the first run could remain and hide whether BottomRimOnly holds the
  // default back.
  inp().rht.clear();
  (void)run({"sph=1.00"});
  EXPECT_EQ(inp().rht, "");
}

// With directions 3 and 1 the left height is counted from the right one: 22.00 + 2.00 gives 24.00,
// while an extra 0.20 leaves 22.00. The left then takes direction 3 like the right, so the two
// heights can be compared.
TEST_F(ExtractTest, LeftHeightAboveRim) {
  struct Case {
    const char* heights;
    const char* want;
  } cases[] = {{"22.00;2.00", "24.00"}, {"22.00;0.20", "22.00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heights);
    (void)run({"Htdir=3;1", std::string("height=") + c.heights, "FrameB=44"});
    EXPECT_EQ(inp().lht, c.want);
    EXPECT_EQ(inp().lhtdircode, 3);
    EXPECT_EQ(inp().lboxht, c.want);
  }
}

TEST_F(ExtractTest, ShapeNumberAndOrderTypeTraceRule) {
  (void)run({"Shapeno=12", "Shapesource=0"});
  EXPECT_EQ(inp().Shapeselected, 12);
  EXPECT_EQ(inp().shapesource, "1");
  (void)run({"Shapeno=12", "Shapesource=2"});
  EXPECT_EQ(inp().shapesource, "0");  // no trace loaded: falls back, a shape number given
  // Reset so that the shape number of the runs above plays no part in the shape source chosen for
  // this order type.
  inp().Shapeselected = 0;
  (void)run({"OT=2", "Refer=AB-1/2"});
  EXPECT_EQ(inp().ordertypecode, "11");
  // With no trace named, the file name is made from the reference: "-" and "/" each become "_", so
  // AB-1/2 gives AB_1_2.oma.
  EXPECT_EQ(inp().tracefilename, "AB_1_2.oma");
  EXPECT_EQ(inp().shapesource, "1");
}

// The identifier "A B" can match A_B.oma or A_20B.oma, in the user's trace folder or in the tracer
// folder. Each case puts just one of these four files on disk.
TEST_F(ExtractTest, TraceIdentifierSearchOrder) {
  dir.mkdir("tracer");
  q->Usersessiondata->LabTracerfolder = dir.path() + "tracer";
  struct Case {
    const char* file;  // relative to the temporary folder
    bool copied;       // a tracer trace is copied into the trace folder
  } cases[] = {
      {"files/trace_files/U1/A_B.oma", false},
      {"files/trace_files/U1/A_20B.oma", false},
      {"tracer/A_B.oma", true},
      {"tracer/A_20B.oma", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A trace found in the tracer folder is copied to the user's folder, so the copy from one case
    // would be found first in the next unless both folders are emptied.
    std::filesystem::remove_all(dir / "files/trace_files");
    std::filesystem::remove_all(dir / "tracer");
    dir.write(c.file, userparamstest::roundoma(2500));
    (void)run({"user=U1", "TraceID=A B"});
    EXPECT_TRUE(logged("Traceid = A B"));
    EXPECT_EQ(q->inpshapelist->readcount(), 36);
    // Radii are in hundredths of a millimetre: 2500 is 25.00 mm, so the round shape is 50 wide.
    EXPECT_EQ(inp().framea, "50");
    EXPECT_EQ(inp().tracefilename, std::filesystem::path(c.file).filename().string());
    EXPECT_EQ(std::filesystem::exists(tracefolder("U1") + inp().tracefilename), true);
    EXPECT_FALSE(jpegcalls.empty());
  }
  std::filesystem::remove_all(dir / "tracer");
  (void)run({"user=U1", "TraceID=Z"});
  EXPECT_TRUE(logged("Not found Z.oma"));
}

// The file does exist in a folder named tracer, but LabTracerfolder is not set here, so the trace
// must be reported as not found.
TEST_F(ExtractTest, TracerFolderUnsetIsNotSearched) {
  dir.write("tracer/T1.oma", userparamstest::roundoma());
  (void)run({"user=U1", "TraceID=T1"});
  EXPECT_TRUE(logged("Not found T1.oma"));
  EXPECT_EQ(q->inpshapelist->readcount(), 0);
}

TEST_F(ExtractTest, Base64TraceWrittenUnderSafeName) {
  tomafileobj o;
  o.omastr = userparamstest::roundoma(2000, "16.00");
  o.encodebase64();
  (void)run({"user=../U2", "Refer=../../evil", std::string("Tracedata=") + o.omastrasbase64});
  // Each dot and slash becomes an underscore: "../U2" gives three before U2, and "../../evil"
  // gives six before evil. Here tracefilename holds the whole path, not the bare name as with a
  // trace identifier.
  const std::string want = tracefolder("___U2") + "______evil.oma";
  EXPECT_EQ(inp().tracefilename, want);
  EXPECT_TRUE(std::filesystem::exists(want));
  EXPECT_EQ(inp().shapesource, "2");
  EXPECT_EQ(inp().framea, "40");
  // This is where "../../evil" would lead from the user's folder if the reference were used
  // unchanged.
  EXPECT_FALSE(std::filesystem::exists(dir / "files/evil.oma"));
}

TEST_F(ExtractTest, HostileNamesStayInTheirFolders) {
  // Both files are readable traces, so a point count of 0 shows that the names did not reach them,
  // not that they could not be parsed.
  dir.write("files/secret.oma", userparamstest::roundoma());
  dir.write("files/trace_files/secret.oma", userparamstest::roundoma());
  for (const char* name : {"../secret", "../../secret", "a/b", ".."}) {
    SCOPED_TRACE(name);
    (void)run({"user=..", std::string("TraceID=") + name, std::string("Tracefilename=") + name + ".oma"});
    EXPECT_EQ(q->inpshapelist->readcount(), 0);
  }
  // The library folder lies one level below trace_files, so "../secret" would point at the second
  // file written above.
  q->Usersessiondata->LabLibframetracefolder = dir.path() + "files/trace_files/lib";
  (void)run({"Libframecode=../secret"});
  EXPECT_EQ(q->inpshapelist->readcount(), 0);
}

// A height of 22.30 becomes 22.50, the nearest half millimetre, and the left eye takes the right's
// result.
TEST_F(ExtractTest, RadiiWithHeightsRoundedToHalfMillimetres) {
  tradiilist t;
  for (int i = 0; i < 36; ++i) t.addradiilist(i * 10.0, 2500);
  const std::string radii = t.makeradiistr(true);
  (void)run({"Radii=" + radii, "FrameA=50", "FrameB=50", "height=22.30", "Htdir=3"});
  EXPECT_EQ(inp().shapesource, "1");
  EXPECT_EQ(inp().Shapeselected, 99);
  EXPECT_EQ(inp().rht, "22.50");
  EXPECT_EQ(inp().lht, "22.50");
  EXPECT_EQ(inp().rhtdircode, 3);
  EXPECT_GT(q->dataobj->UserShapelist->readcount(), 0);
}

TEST_F(ExtractTest, DamagedRadiiMakeNoShape) {
  // These 35 points are good, so in the first two cases the angle of the first point is the only
  // damage. The last two cases damage a radius in a list without angles.
  std::string tail;
  for (int i = 1; i < 36; ++i) tail += ";" + tradiilist::combineangleradius(2500, i * 10.0);
  for (const std::string& radii : std::vector<std::string>{"  1e308 2500" + tail, "    inf 2500" + tail,
                                                            "2500;-2147483648;2500;2500", "2500;1e308;2500;2500"}) {
    SCOPED_TRACE(radii.substr(0, 20));
    // Emptied so that the count of 0 below speaks for this case alone.
    q->inpshapelist->clear();
    ASSERT_NO_THROW((void)run({"Radii=" + radii, "FrameA=50", "FrameB=40"}));
    EXPECT_TRUE(logged("Radii refused: "));
    EXPECT_EQ(q->inpshapelist->readcount(), 0);
    EXPECT_FALSE(q->inpshapelist->goodtrace());
    EXPECT_EQ(inp().Shapeselected, 0);
    EXPECT_EQ(q->dataobj->UserShapelist->readcount(), 0);
  }
}

TEST_F(ExtractTest, LibraryFrameWithPicture) {
  catalogue("Frames.1", {"Frame,Description,Eyesize,DBL,Colour code,Colour description,Frame type",
                         "LF1,Lib frame one,50,18,C1,Black,1"});
  tradiilist t;
  for (int i = 0; i < 36; ++i) t.addradiilist(i * 10.0, 2500);
  catalogue("Frameshapes.1", {"Frame,Eyesize,DBL,Actual DBL,Radii", "LF1,50,18,18.00," + t.makeradiistr(true)});
  q->Usersessiondata->UniqueWorkfileid = "W1";
  Result r = run({"Libframecode=lf1", "Eye=50", "DBL=18", "Colourcode=C1"});
  EXPECT_TRUE(r.framefound);
  EXPECT_EQ(inp().libframecode, "LF1");
  EXPECT_EQ(inp().libframedescrip, "Lib frame one");
  EXPECT_EQ(inp().framea, "50");
  EXPECT_EQ(inp().framedbl, "18");
  ASSERT_EQ(jpegcalls.size(), 1u);
  // The picture name joins the work file id, frame code, eye size and DBL: W1, LF1, 50 and 18. The
  // 36 at the end is the number of points.
  EXPECT_EQ(jpegcalls[0], q->dataobj->Userfilesfolder + "W1LF15018.jpg 200x100 36");
  EXPECT_EQ(q->omafile->omajpegfilename, q->dataobj->Userfilesfolder + "W1LF15018.jpg");
  // Starting with framefound true shows that an unknown code clears it. The code then stands in as
  // the description.
  r = run({"Libframecode=XX", "Eye=50", "DBL=18"}, true);
  EXPECT_FALSE(r.framefound);
  EXPECT_EQ(inp().libframedescrip, "XX");
}

TEST_F(ExtractTest, LensLookupAndTreatments) {
  fullcatalogue();
  struct Case {
    std::vector<std::string> lines;
    // A treatment flag is also true when that treatment was not asked for, even if the lens is
    // unknown. False marks one that was given and did not pass, which can depend on the lens: XAR
    // passes on SV15 but not on PR16.
    bool rfound, lfound, coat, tint, uv;
    const char* rlenscode;
    const char* rcoatcode;
  } cases[] = {
      {{"Lens=sv15", "sph=1.00", "Coat=HMC1", "Tint=G15", "UV=UVF"}, true, true, true, true, true, "SV15", "HMC1"},
      {{"Lens=ABC+HMC", "sph=1.00"}, true, true, true, true, true, "ABC", ""},
      {{"Lens=ABC+HMC", "Coat=INCL", "sph=1.00"}, true, true, false, true, true, "ABC+HMC", "INCL"},
      {{"Lens=ABC+", "sph=1.00"}, false, false, true, true, true, "", ""},
      {{"Lensdesc=Varifocal 1.6", "sph=1.00"}, true, true, true, true, true, "PR16", ""},
      {{"Lens=NOPE", "sph=1.00"}, false, false, true, true, true, "", ""},
      {{"Lens=SV15", "sph=1", "Coat=ZZZ", "Coatdesc=Odd"}, true, true, false, true, true, "SV15", "ZZZ"},
      {{"Lens=SV15", "sph=1", "Coat=HC1"}, true, true, true, true, true, "SV15", "HC1"},
      {{"Lens=SV15", "sph=1", "Coat=XAR"}, true, true, true, true, true, "SV15", "XAR"},
      {{"Lens=PR16", "sph=1", "Coat=XAR"}, true, true, false, true, true, "PR16", "XAR"},
      {{"Lens=BF15", "sph=1", "Coat=HMC1", "Tint=G15"}, true, true, false, true, true, "BF15", "HMC1"},
      {{"Lens=SV15", "sph=1", "Tint=NOTINT"}, true, true, true, false, true, "SV15", ""},
      {{"Lens=SV15", "sph=1", "UV=1", "UVdesc=Own UV"}, true, true, true, true, false, "SV15", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0] + " " + c.lines.back());
    // An unknown tint leaves the previous code in place, so without this a case could show values
    // from the one before.
    inp().clear();
    const Result r = run(c.lines);
    EXPECT_EQ(r.rfound, c.rfound);
    EXPECT_EQ(r.lfound, c.lfound);
    EXPECT_EQ(r.coat, c.coat);
    EXPECT_EQ(r.tint, c.tint);
    EXPECT_EQ(r.uv, c.uv);
    if (c.rfound) {
      EXPECT_EQ(inp().rlenscode, c.rlenscode);
    }
    // Checked even when the coat did not pass, because the given code is kept: ZZZ stays ZZZ.
    EXPECT_EQ(inp().rcoatcode, c.rcoatcode);
  }
}

TEST_F(ExtractTest, TreatmentTexts) {
  fullcatalogue();
  (void)run({"Lens=SV15", "sph=1", "Coat=None"});
  EXPECT_EQ(inp().rcoatcode, "");
  (void)run({"Lens=SV15", "sph=1", "Coat=ZZZ", "Coatdesc=Odd"});
  // A coat that is not known gets its code and the given text joined as description.
  EXPECT_EQ(inp().rcoatdescrip, "ZZZ Odd");
  // An unknown tint leaves the code, the description comes from the given one or the code.
  inp().rtintcode = "prev";
  (void)run({"Lens=SV15", "sph=1", "Tint=Q1"});
  EXPECT_EQ(inp().rtintcode, "prev");
  EXPECT_EQ(inp().rtintdescrip, "Q1");
  EXPECT_EQ(inp().rusertintdescrip, "Q1");
  // A left tint equal to the right copies the right's resolution.
  (void)run({"Lens=SV15", "sph=1", "Tint=G15;G15", "ReqTintdesc=Mine"});
  EXPECT_EQ(inp().ltintcode, "G15");
  EXPECT_EQ(inp().ltintdescrip, "Grey 15");
  EXPECT_EQ(inp().lusertintdescrip, "Mine");
  // UV "1" counts as known and keeps its own code and description.
  (void)run({"Lens=SV15", "sph=1", "UV=1", "UVdesc=Own UV"});
  EXPECT_EQ(inp().ruvcode, "1");
  EXPECT_EQ(inp().ruvdescrip, "Own UV");
}

TEST_F(ExtractTest, AddOnSingleVisionAndRangeLines) {
  fullcatalogue();
  (void)run({"Lens=SV15", "sph=1.00", "add=2.00", "pd=32.00", "height=20.00", "Htdir=3", "Boxht=20.00", "Lensform=4"});
  // On this single vision lens the add moves into the sphere, 1.00 + 2.00 = 3.00, and is left at
  // 0.00. The pd drops by 2.00 and both heights by 4.00.
  EXPECT_EQ(inp().rsph, "3.00");
  EXPECT_EQ(inp().radd, "0.00");
  EXPECT_EQ(inp().rpd, "30.00");
  EXPECT_EQ(inp().rht, "16.00");
  EXPECT_EQ(inp().rboxht, "16.00");
  EXPECT_EQ(q->inprangedatalist->Count(), 2);
  EXPECT_EQ(inp().rfitth, 100);
  EXPECT_EQ(inp().lfitth, 100);
  EXPECT_TRUE(inp().ravailableonlyinfinished);
  EXPECT_DOUBLE_EQ(inp().Rxstep, 0.12);
  // A marker: the run fills the default inset for both eyes but must leave the left default add as
  // it was.
  inp().ldefadd = "keep";
  (void)run({"Lens=PR16", "sph=1.00", "add=2.00"});
  EXPECT_EQ(inp().radd, "2.00");
  EXPECT_EQ(inp().rdefinset, 250);
  EXPECT_EQ(inp().ldefinset, 250);
  EXPECT_EQ(inp().ldefadd, "keep");
}

// The word "deleted" as the left lens description blanks that eye's sphere and pd although values
// were sent, yet lfound still comes back true.
TEST_F(ExtractTest, DeletedEye) {
  fullcatalogue();
  const Result r = run({"Lens=SV15;SV15", "Lensdesc=;deleted", "sph=1.00;2.00", "pd=32;31"});
  EXPECT_TRUE(r.lfound);
  EXPECT_EQ(inp().lsph, "");
  EXPECT_EQ(inp().lpd, "");
  EXPECT_EQ(inp().rsph, "1.00");
}

TEST_F(ExtractTest, ScanModeAndCloseRequest) {
  // The order itself is in this file, as pairs joined by "&"; the stored parameters only ask for
  // the scan.
  dir.write("files/inbox/o.url", "user=SCAN&sph=1.25\r\n");
  params({"scanfile=1"});
  Result r;
  extractuserparams(*q, 1, 1, "", r.rfound, r.lfound, r.framefound, r.coat, r.tint, r.uv, r.rcode,
                    r.lcode, r.rdesc, r.ldesc, false);
  EXPECT_TRUE(q->Autoflags.ScanMode);
  EXPECT_EQ(inp().cusno, "SCAN");
  EXPECT_EQ(inp().rsph, "1.25");
  q->Autoflags.CloseRequest = true;
  // With CloseRequest set the call must leave the input alone; a normal run would overwrite or
  // empty this field.
  inp().cusno = "kept";
  extractuserparams(*q, 1, 1, "", r.rfound, r.lfound, r.framefound, r.coat, r.tint, r.uv, r.rcode,
                    r.lcode, r.rdesc, r.ldesc, false);
  EXPECT_EQ(inp().cusno, "kept");
}

}  // namespace
