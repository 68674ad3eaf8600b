// The XFR writer against files written by hand from the column tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue/dataobj.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/scopedprovider.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "supplier/qzrxfr.h"
#include "tests/support/tempdir.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"

namespace {

using testsupport::TempDir;

std::string readbytes(const std::string& path) { return TempDir::read(path); }

// Reads from the source tree and not the working folder, so the tests can run from anywhere; the
// build must define the macro as a string literal.
std::string datafile(const std::string& name) {
  return TempDir::read(std::string(DRENMOR_SOURCE_DIR) + "/tests/supplier/data/" + name);
}

// A circle of 25.00 mm at 360 points.
void circle(tradiilist& t) {
  // Clearing first lets the function replace an earlier trace, and findabed runs last because it
  // needs the complete set of points.
  t.clear();
  for (int i = 0; i < 360; ++i) t.addradiilist(i, 2500);
  t.findabed();
}

// Holds an order with a lab and a customer, a temporary folder and a clock that moves only when
// the writer waits. The time in file names is therefore predictable, and tests of the retry take
// no real time.
class XfrWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    // A neutral lab name: the writer changes its records for certain lab names, and tests that
    // need this set their own.
    u().Labname = "Test Lab";
    u().Labtele = "0999";
    u().UserName = "Optika Nord";
    u().UserAddress1 = "1 Main St";
    u().UserAddress2 = "Townsville";
    u().UserAddress3 = "County";
    u().UserAddress4 = "AB1 2CD";
    u().UserTelephone = "0123 456";
  }
  usersessiondefn& u() { return *O.Usersessiondata; }

  // The order of the golden file "full.xfr": every record.
  void fullorder(edidefn& r) {
    r.cusno = "C0042";
    r.ordno = "a1234";
    r.refer = "REF-0123456789-ABCDEFGHIJ-XYZ";
    r.specins = "FRAGILE";
    // The line break followed by R would look like the start of a record of its own if it reached
    // the file as it stands.
    r.Comment = "Call before\r\nR fake";
    r.ordtype = 'G';
    r.Sourcecodestr = "qzr";
    r.frame = "FR100";
    r.framedescrip = "Titan Frame";
    r.frame_case = "CS1";
    // The eye size is in hundredths here while the bridge is in whole millimetres.
    // UncutFrameQuantity gives the eye size as 50, so both scales are in use.
    r.eyesize = 5200;
    r.dbl = 18;
    r.depth = 38;
    r.shf = 'S';
    r.coldesc = "Black";
    r.frmtype = "MT";
    r.polishededges = true;
    r.remoteedgestr = "REQ=FIL\r\nJOB=1\r\n";
    r.additionallist = std::make_unique<StringList>();
    r.additionallist->Add("EXTRA1");
    r.additionallist->Add("EXTRA2");
    edirxdefn& R = r.rightedi;
    R.lenscode = "-PROG";
    // The golden file fixes what becomes of a letter outside ASCII and of an arrow, which the
    // Western single-byte code pages do not have.
    R.lensdescrip = "Lentille \u00c9CO \u2192";
    R.orddia = 70;
    R.sph = -125;
    R.cyl = -50;
    R.axis = 90;
    R.prism1 = 100;
    R.psmdir1 = 'I';
    R.add = 200;
    R.distpd = 3200;
    R.seght = 2000;
    R.segins = 250;
    R.ordvdec = -100;
    R.seghtdir = '3';
    R.centresmode = 'N';
    R.edgesubs = 200;
    R.MaterialCode = 'O';
    R.LensForm = 'V';
    R.RefIndex = 1600;
    R.InputHt = 2200;
    R.LongerDesc = "Progressive 1.6";
    R.extras[0] = {"HMC", 'C', "Hard multi coat"};
    R.extras[1] = {"POL", 'G', "Polish"};
    edirxdefn& L = r.leftedi;
    L.lenscode = "VX123";
    L.lensdescrip = "Single vision";
    L.orddia = 65;
    L.sph = 250;
    L.prism2 = 150;
    L.psmdir2 = 'U';
    L.add = 200;
    L.distpd = 3150;
    L.seghtdir = '0';
    L.edgesubs = 180;
    L.MaterialCode = 'M';
    L.LensForm = 'S';
    L.RefIndex = 1500;
    L.InputHt = 2150;
    L.LongerDesc = "Single 1.5";
    // The first extra is left empty on purpose, so the golden file also covers the moving of a
    // tint that ExtrasSteps tests on its own.
    L.extras[1] = {"GRY", 'T', "Grey 85%"};
    O.inp.freeformanswerstr = "BVD=12";
    O.inp.Markingstr = "MK1";
    O.inp.Authorisation = "AB12";
    O.inp.ordertypecode = "11";
    O.inp.bevelcode = "V";
    O.inp.shapesource = "2";
    O.omafile->omastr = "REQ=FIL\r\n";
    circle(*O.inpshapelist);
  }

  // The writer may change the file name through its reference argument, so the final name is
  // returned and tests should use that one. It also empties the record, so a record cannot be
  // written twice.
  std::string write(edidefn& r, const std::string& name = "order.xfr") {
    std::string step;
    std::string filename = dir / name;
    writexfrfile(r, O, "1.23", step, filename);
    return filename;
  }

  // A wait moves the clock on by its length.
  void wait(int ms) { clock_.set(platform::fixedlocalclock(platform::now() + ms / platform::MSecsPerDay)); }

  TempDir dir;
  tQZRDatadefn O;
  // The test's clock, and waits that move it on; those before come back when the test ends.
  platform::scopedprovider<platform::ClockFunction> clock_{
      platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2026, 3, 4, 10, 20, 30))};
  // Declared after clock_, because a wait changes that clock. Members are destroyed in reverse
  // order, so the wait function is withdrawn while the clock still exists.
  platform::scopedprovider<std::function<void(int)>> sleeper_{xfrsleeper(), [this](int ms) { wait(ms); }};
};

// Two equal files are expected, the order and a copy beside it with the extension savedxfr.
TEST_F(XfrWriter, FullOrderByteForByte) {
  edidefn r;
  fullorder(r);
  const std::string name = write(r);
  EXPECT_EQ(name, dir / "order.xfr");
  const std::string golden = datafile("full.xfr");
  EXPECT_EQ(readbytes(name), golden);
  EXPECT_EQ(readbytes(dir / "order.savedxfr"), golden);
  // The record is empty afterwards.
  EXPECT_EQ(r.cusno, "");
  EXPECT_EQ(r.specins, "");
  EXPECT_EQ(r.rightedi.lenscode, "");
  EXPECT_EQ(r.additionallist, nullptr);
  EXPECT_EQ(r.eyesize, 0);
}
}  // namespace

namespace {

// Splits at the pair CR LF and nowhere else. A lone LF stays inside its line, where a test can
// find it, and text after the last pair is dropped.
std::vector<std::string> crlflines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(bytes.substr(start, at - start));
  return lines;
}

// Sums up a file as one letter for each record, taken from column 7, behind the six columns of the
// order number. A shorter line gives a question mark, so it shows up in the comparison.
std::string letters(const std::string& bytes) {
  std::string out;
  for (const auto& l : crlflines(bytes)) out += l.size() > 6 ? l[6] : '?';
  return out;
}

// A small order: header and one right lens.
void smallorder(edidefn& r) {
  r.cusno = "C1";
  r.ordno = "777";
  r.refer = "JOB777";
  r.ordtype = 'G';
  r.rightedi.lenscode = "SV15";
}

// Without a customer number the writer returns before doing anything: the name is unchanged, no
// file appears and, unlike after a written order, the record keeps its contents.
TEST_F(XfrWriter, EmptyCustomerWritesNothing) {
  edidefn r;
  smallorder(r);
  r.cusno.clear();
  std::string step, name = dir / "x.xfr";
  writexfrfile(r, O, "1", step, name);
  EXPECT_EQ(name, dir / "x.xfr");
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_EQ(r.ordno, "777");
}

// The letters show which records are present. C and D depend on the customer's name and address.
// With a marking set, the ordinary lab gets a Q record, the third case gets E in its place and the
// fourth gets neither.
TEST_F(XfrWriter, RecordPresence) {
  struct presencecase {
    const char* lab;
    bool user;
    const char* letters;
  };
  for (const presencecase& c : {presencecase{"Test Lab", true, "SCDQR"}, presencecase{"Test Lab", false, "SQR"},
                                presencecase{"GKB Optics", true, "SCDER"},
                                presencecase{"ASDA lab", false, "SR"}}) {
    u().Labname = c.lab;
    u().UserName = c.user ? "Optika Nord" : "";
    u().UserAddress1 = c.user ? "1 Main St" : "";
    O.inp.Markingstr = "M";
    edidefn r;
    smallorder(r);
    const std::string name = write(r);
    EXPECT_EQ(letters(readbytes(name)), c.letters) << c.lab;
  }
}

TEST_F(XfrWriter, AsdaMarkAndGkbDescription) {
  u().Labname = "Asda Vision";
  edidefn r;
  smallorder(r);
  const auto lines = crlflines(readbytes(write(r)));
  ASSERT_EQ(lines.size(), 4u);
  // The fourth line is the lens record, after S, C and D; index 179 is column 180. The lab name
  // here differs in letter case from the one in RecordPresence, so case must not matter.
  EXPECT_EQ(lines[3][179], 'B');

  u().Labname = "gkb";
  O.inp.freeformanswerstr = "BVD=12";
  edidefn g;
  smallorder(g);
  g.rightedi.lensdescrip = "Prog (1.6)";
  const auto gl = crlflines(readbytes(write(g)));
  // For this lab the lens description fills the instruction field. "Prog (1.6) FF" has 13
  // characters and 47 blanks complete the 60 columns.
  EXPECT_EQ(gl[0].substr(49, 60), std::string("Prog (1.6) FF").append(47, ' '));
}

// Edge substances are in hundredths and written right/left. Equal values are written once, a zero
// on the right leaves its place empty before the slash, and two zeros write no keyword.
TEST_F(XfrWriter, InstructionKeywords) {
  struct keywordcase {
    int right, left;
    const char* text;
  };
  for (const keywordcase& c : {keywordcase{200, 180, " EDGE=2.00/1.80|"}, keywordcase{200, 200, " EDGE=2.00|"},
                               keywordcase{0, 180, " EDGE=/1.80|"}, keywordcase{0, 0, ""}}) {
    edidefn r;
    smallorder(r);
    r.rightedi.edgesubs = c.right;
    r.leftedi.edgesubs = c.left;
    const auto lines = crlflines(readbytes(write(r)));
    EXPECT_EQ(platform::trimmed(lines[0].substr(49, 60)), platform::trimmed(c.text)) << c.right;
  }
  edidefn r;
  smallorder(r);
  r.specins = "X";
  O.inp.labsupplyformcode = "1";
  O.inp.withoutprismthinning = true;
  O.inp.Knifeedge = true;
  u().LabEDIFileFormat = 6;
  const auto lines = crlflines(readbytes(write(r)));
  // Fixes the order of the keywords after the free text: the supply form, then prism thinning
  // switched off, then the knife edge. The reader looks for the words USEFIN and THINNER EDGE
  // again.
  EXPECT_EQ(platform::trimmed(lines[0].substr(49, 60)), "X USEFIN=Y THIN=0 THINNER EDGE|");
}

TEST_F(XfrWriter, LongInstructionsWrittenCutAndReported) {
  // The free text, then the writer's own " CENT=2.50/2.40" (15), " AUTH=AB12" (10), "|" and
  // "Mk:MK1" (6): 32 characters on top of the free text.
  const std::string tail = " CENT=2.50/2.40 AUTH=AB12|Mk:MK1";
  struct longcase {
    std::size_t length;  // of the whole instructions
    const char* unsent;
  };
  // The free text fills up to the wanted length: 27, 28 and 58 characters before the 32 of the
  // tail. In the last case " C" is the last text to fit, so the unsent part starts with ENT. A
  // length of exactly 60 must pass without a warning.
  for (const longcase& c : {longcase{59, ""}, longcase{60, ""}, longcase{90, "ENT=2.50/2.40 AUTH=AB12|Mk:MK1"}}) {
    SCOPED_TRACE(c.length);
    edidefn r;
    smallorder(r);
    const std::string freetext(c.length - tail.size(), 'x');
    r.specins = freetext;
    r.rightedi.centsubs = 250;
    r.leftedi.centsubs = 240;
    O.inp.Authorisation = "AB12";
    O.inp.Markingstr = "MK1";
    O.QZRLoglist->Clear();
    StringList warnings;
    std::string step, name = dir / "long.xfr";
    writexfrfile(r, O, "1", step, name, &warnings);
    ASSERT_TRUE(std::filesystem::exists(name));
    EXPECT_TRUE(std::filesystem::exists(dir / "long.savedxfr"));
    const auto lines = crlflines(readbytes(name));
    ASSERT_GE(lines.size(), 2u);
    const std::string whole = freetext + tail;
    const std::string sent = whole.substr(0, 60);
    // Columns 50-109 hold the first 60 characters; the rest of the line keeps its columns.
    EXPECT_EQ(lines[0].substr(29, 6), "JOB777");
    // The line is compared to its end, 60 + 20 + 4 columns from column 50, because a cut that
    // shifted later columns would spoil the fields behind it.
    EXPECT_EQ(lines[0].substr(49), sent + std::string(60 - sent.size(), ' ') + std::string(20, ' ') + "NNN ");
    EXPECT_EQ(lines.back().substr(0, 7), "777   R");
    if (*c.unsent == 0) {
      EXPECT_TRUE(warnings.Empty()) << warnings.Text();
      for (const std::string& l : O.QZRLoglist->Lines()) EXPECT_EQ(l.find("not sent"), std::string::npos) << l;
      continue;
    }
    const std::string warning =
        std::string("Order 777 (JOB777): special instructions cut to 60 characters, not sent: ") + c.unsent;
    EXPECT_EQ(warnings.Lines(), std::vector<std::string>{warning});
    bool logged = false;
    // Searched and not compared, so a log line may carry more than the warning itself.
    for (const std::string& l : O.QZRLoglist->Lines()) logged = logged || l.find(warning) != std::string::npos;
    EXPECT_TRUE(logged) << O.QZRLoglist->Text();
    // Cut and sent text together are the whole instructions.
    EXPECT_EQ(sent + c.unsent, whole);
  }
}

// A number too wide for its columns must stop the order instead of being cut. The message starts
// with the step and names the field, and neither the file nor its saved copy may remain.
TEST_F(XfrWriter, WideNumbersFailNamingFieldAndStep) {
  struct widecase {
    std::function<void(edidefn&)> set;
    const char* field;
    const char* step;
  };
  const std::vector<widecase> cases{
      {[](edidefn& r) { r.rightedi.sph = -1234567; }, "sphere", "X11"},
      {[](edidefn& r) { r.leftedi.lenscode = "L"; r.leftedi.axis = 1800; }, "axis", "X15"},
      {[](edidefn& r) { r.frame = "F"; r.eyesize = 52; r.framepd = 10050; }, "frame PD", "X7"},
      {[](edidefn& r) { r.rightedi.RefIndex = 16000; }, "refractive index", "X10"},
  };
  for (const widecase& c : cases) {
    edidefn r;
    smallorder(r);
    c.set(r);
    std::string step, name = dir / "wide.xfr";
    try {
      writexfrfile(r, O, "1", step, name);
      ADD_FAILURE() << c.field << ": no error";
    } catch (const exfrwrite& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find(c.field), std::string::npos) << m;
      // The colon is part of the comparison, so that step X1 could not pass for X11.
      EXPECT_EQ(m.substr(0, std::string(c.step).size() + 1), std::string(c.step) + ":") << m;
      // The step is passed by reference, so the caller can still read how far the writer came
      // after the exception.
      EXPECT_EQ(step, c.step);
    }
    EXPECT_FALSE(std::filesystem::exists(name)) << c.field;
    EXPECT_FALSE(std::filesystem::exists(dir / "wide.savedxfr")) << c.field;
  }
}

TEST_F(XfrWriter, LargeTraceRadiusFails) {
  edidefn r;
  smallorder(r);
  O.inp.shapesource = "1";
  O.inpshapelist->clear();
  // 105.00 mm in hundredths has five digits, but a radius has four columns in the trace records,
  // so 9999 is the largest that fits.
  for (int i = 0; i < 360; ++i) O.inpshapelist->addradiilist(i, 10500);
  std::string step, name = dir / "t.xfr";
  EXPECT_THROW(writexfrfile(r, O, "1", step, name), exfrwrite);
  EXPECT_EQ(step, "X8");
  EXPECT_FALSE(std::filesystem::exists(name));
}

TEST_F(XfrWriter, ExtrasSteps) {
  struct extrascase {
    const char* name;
    ediextras in;
    bool tintinextra2;
    const char* slot1;  // columns 38-43
    const char* desc1;  // columns 44-72
    const char* slot2;  // columns 73-78
    const char* slot3;  // columns 187-192
  };
  const std::vector<extrascase> cases{
      {"PolishTo3", {{{"HMC", 'C', "Coat"}, {"POL", 'G', "Polish"}}}, false, "HMC", "Coat", "", "POL"},
      {"TintTo1", {{{}, {"GRY", 'T', "Grey"}}}, false, "GRY", "Grey", "", ""},
      {"TintStaysIn2", {{{}, {"GRY", 'T', "Grey"}}}, true, "", "", "GRY", ""},
      {"NoCodeGetsMarks", {{{"", 'C', "Some coat"}}}, false, "??", "Some coat", "", ""},
      {"NoDescription", {{{"UVX", 'T', ""}}}, false, "UVX", "UVX", "", ""},
      {"EmptiedCode", {{{"*&*&*", 'C', "Nothing"}}}, false, "", "Nothing", "", ""},
      {"CodeNotPulledForward", {{{}, {}, {"UV4", 'T', "UV"}}}, false, "", "", "", "UV4"},
      {"DescriptionPulledForward", {{{}, {"", 'C', "Some coat"}}}, false, "??", "Some coat", "??", ""},
  };
  for (const extrascase& c : cases) {
    u().LabTintinXFRExtra2 = c.tintinextra2;
    edidefn r;
    smallorder(r);
    r.rightedi.extras = c.in;
    const auto lines = crlflines(readbytes(write(r)));
    const std::string& R = lines.back();
    // Checks the full record length first, because the substr calls below would throw on a line
    // that is too short. Their offsets count from 0, the columns in the struct from 1.
    ASSERT_EQ(R.size(), 204u) << c.name;
    EXPECT_EQ(platform::trimmed(R.substr(37, 6)), c.slot1) << c.name;
    EXPECT_EQ(platform::trimmed(R.substr(43, 29)), c.desc1) << c.name;
    EXPECT_EQ(platform::trimmed(R.substr(72, 6)), c.slot2) << c.name;
    EXPECT_EQ(platform::trimmed(R.substr(186, 6)), c.slot3) << c.name;
  }
}

// For an uncut order the frame quantity in columns 8-10 is 0, and becomes 1 when the instructions
// contain "cef". The frame PD is eye size plus bridge in hundredths: 50 + 20 gives 7000.
TEST_F(XfrWriter, UncutFrameQuantity) {
  for (const char* specins : {"", "cef please"}) {
    edidefn r;
    smallorder(r);
    r.ordtype = 'U';
    r.specins = specins;
    r.frame = "F1";
    r.eyesize = 50;
    r.dbl = 20;
    const auto lines = crlflines(readbytes(write(r)));
    EXPECT_EQ(lines[3].substr(7, 3), *specins ? "  1" : "  0");
    EXPECT_EQ(lines[3].substr(83, 4), "7000");
  }
}

// Line breaks in the reference, instructions, answers and additional lines must not create
// records. The letters would show an extra record, and the search below finds a single CR, LF or
// tab left inside a line.
TEST_F(XfrWriter, ControlCharactersBecomeBlanks) {
  edidefn r;
  smallorder(r);
  r.refer = "A\r\n000777R";
  r.specins = "line\nR";
  O.inp.freeformanswerstr = "X\r\nR";
  r.additionallist = std::make_unique<StringList>();
  r.additionallist->Add("Y\nL");
  const std::string bytes = readbytes(write(r));
  EXPECT_EQ(letters(bytes), "SCDAQR");
  for (const auto& l : crlflines(bytes)) EXPECT_EQ(l.find_first_of("\r\n\t"), std::string::npos);
}

// ---- Naming ------------------------------------------------------------------------------

struct namecase {
  // The name of the case, shown when it fails; the other members are the template, the values put
  // into it and the resulting file name.
  const char* name;
  const char* templ;
  const char* cusno;
  const char* labref;
  const char* ordno;
  const char* refer;
  const char* expected;
};

// The lab's own reference replaces the customer number when it is set. Values are trimmed, and
// blanks, dots and slashes become underscores, so 12/../x turns into 12____x and cannot leave the
// folder. REF6 takes characters 2 to 7 of a long reference, BCDEFG from ABCDEFGH, and the whole of
// a short one.
TEST_F(XfrWriter, Placeholders) {
  const std::vector<namecase> cases{
      {"Cust", "{CUST}", " C 1/2 ", "", "1", "R", "C_1_2.xfr"},
      {"LabRef", "{cust}", "C1", "LAB9", "1", "R", "LAB9.xfr"},
      {"Ordno", "o{ORDNO}", "C1", "", " 12/../x ", "R", "o12____x.xfr"},
      {"Ref", "{REF}", "C1", "", "1", " ab c/d ", "ab_c_d.xfr"},
      {"Ref6", "{REF6}", "C1", "", "1", "ABCDEFGH", "BCDEFG.xfr"},
      {"Ref6Short", "{REF6}", "C1", "", "1", "ABC", "ABC.xfr"},
      {"Time", "{TIME}", "C1", "", "1", "R", "102030.xfr"},
      {"Joined", "{CUST}_{ORDNO}_{TIME}", "C1", "", "42", "R", "C1_42_102030.xfr"},
      {"TemplateSlash", "a/{ORDNO}", "C1", "", "42", "R", "a_42.xfr"},
  };
  for (const namecase& c : cases) {
    u().LabEDIFileName = c.templ;
    u().UserLabreference = c.labref;
    edidefn r;
    smallorder(r);
    r.cusno = c.cusno;
    r.ordno = c.ordno;
    r.refer = c.refer;
    // With a template set, only the folder of the given name is kept.
    std::string step, name = dir / "given.xfr";
    writexfrfile(r, O, "1", step, name);
    EXPECT_EQ(name, dir / c.expected) << c.name;
    EXPECT_TRUE(std::filesystem::exists(name)) << c.name;
  }
}

// Without a template the given name is used. It gets .xfr if it has no extension and keeps its own
// otherwise, and placeholders in it are filled in as well. The saved copy replaces the extension.
TEST_F(XfrWriter, GivenNameAndExtension) {
  edidefn r;
  smallorder(r);
  std::string step, name = dir / "plain";
  writexfrfile(r, O, "1", step, name);
  EXPECT_EQ(name, dir / "plain.xfr");
  edidefn s;
  smallorder(s);
  name = dir / "t{TIME}.ord";
  writexfrfile(s, O, "1", step, name);
  EXPECT_EQ(name, dir / "t102030.ord");
  EXPECT_TRUE(std::filesystem::exists(dir / "t102030.savedxfr"));
}

// Names with a time must not overwrite an earlier file. The names for 10:20:30 and 10:20:31 are
// taken, so the writer waits a second twice and uses 102032.
TEST_F(XfrWriter, TimeRetriesWithoutWaiting) {
  u().LabEDIFileName = "{CUST}_{ORDNO}_{TIME}";
  dir.write("C1_777_102030.xfr", "old");
  dir.write("C1_777_102031.xfr", "old");
  int waits = 0;
  // Replaces the fixture's wait to count the calls, but still moves the clock; with a clock that
  // stood still the writer would meet the same taken name again.
  sleeper_.set([&](int ms) {
    ++waits;
    EXPECT_EQ(ms, 1000);
    wait(ms);
  });
  edidefn r;
  smallorder(r);
  const std::string name = write(r);
  EXPECT_EQ(name, dir / "C1_777_102032.xfr");
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(readbytes(dir / "C1_777_102030.xfr"), "old");
}

// Without {TIME} a wait could not produce a new name, so the existing file is replaced at once.
TEST_F(XfrWriter, OverwritesWithoutTime) {
  u().LabEDIFileName = "{ORDNO}";
  dir.write("777.xfr", "old");
  sleeper_.set([](int) { FAIL() << "waited"; });
  edidefn r;
  smallorder(r);
  EXPECT_EQ(write(r), dir / "777.xfr");
  EXPECT_NE(readbytes(dir / "777.xfr"), "old");
}

// Columns 1-6 take characters 2 to 7 of the reference, EF1234 from REF1234X, while the file name
// still uses the order number 777.
TEST_F(XfrWriter, ReferenceAsOrderNumber) {
  u().LabEDIUseRefAsOrdNo = true;
  u().LabEDIFileName = "{ORDNO}";
  edidefn r;
  smallorder(r);
  r.refer = "REF1234X";
  const std::string name = write(r);
  EXPECT_EQ(name, dir / "777.xfr");
  for (const auto& l : crlflines(readbytes(name))) EXPECT_EQ(l.substr(0, 6), "EF1234") << l;
}

// Characters 1, 3 and 4 of the version are used, which skips the point in 2.15 and gives 134 from
// 12345; short versions are filled with zeros on the left. The source code is put in capitals and
// padded to three columns.
TEST_F(XfrWriter, VersionAndSource) {
  struct versioncase {
    const char* version;
    const char* cols;
  };
  for (const versioncase& c : {versioncase{"", "000"}, versioncase{"7", "007"}, versioncase{"2.15", "215"},
                               versioncase{"12345", "134"}}) {
    edidefn r;
    smallorder(r);
    r.Sourcecodestr = "ab";
    std::string step, name = dir / "v.xfr";
    writexfrfile(r, O, c.version, step, name);
    const auto lines = crlflines(readbytes(name));
    EXPECT_EQ(lines[0].substr(19, 9), std::string("CAB ") + c.cols + "NL") << c.version;
  }
}

}  // namespace

namespace {

// A folder that does not exist raises no exception, unlike a number that is too wide. The failure
// shows in the log and in the step, which stays at X17, and the record is emptied all the same.
TEST_F(XfrWriter, UnwritableFolderLeavesNoFile) {
  edidefn r;
  smallorder(r);
  O.QZRLoglist->Clear();
  std::string step, name = dir / "missing/x.xfr";
  writexfrfile(r, O, "1", step, name);
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_EQ(step, "X17");
  EXPECT_EQ(r.cusno, "");
  bool logged = false;
  for (const auto& l : *O.QZRLoglist) logged |= l.find("XFR file not written") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace

namespace {

// The smallest set of records: no customer name or address, no frame, no trace and one lens, for a
// lab whose name changes the lens record.
TEST_F(XfrWriter, MinimalOrderByteForByte) {
  u().Labname = "ASDA Lab";
  u().UserName.clear();
  u().UserAddress1.clear();
  edidefn r;
  r.cusno = "C1";
  r.ordno = "777";
  r.refer = "JOB777";
  r.ordtype = 'U';
  r.rightedi.lenscode = "SV15";
  r.rightedi.lensdescrip = "Single";
  std::string step, name = dir / "min.xfr";
  writexfrfile(r, O, "1", step, name);
  EXPECT_EQ(readbytes(name), datafile("minimal.xfr"));
  EXPECT_EQ(readbytes(dir / "min.savedxfr"), datafile("minimal.xfr"));
}

}  // namespace
