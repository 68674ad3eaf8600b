/*
 * Checks the text list that makejobdatalist builds from an order: which key=value lines appear, in
 * what order, and what the call changes in the order itself. A test prepares an order with
 * fillorder or plainorder, adjusts fields, runs the writer, then compares either the whole list or
 * single lines fetched with line(). Whole-list tests pin the sequence and the absence of extra
 * lines; tables of cases pin one rule per row. The base64 and deltaform helpers compute expected
 * values independently of the writer. The writer also modifies the order it is given, so table
 * rows build a fresh one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "jobs/jobdata.h"
#include "tests/jobs/jobfixtures.h"
#include "tests/support/testhelpers.h"

namespace {

using jobfixtures::ellipse;
using jobfixtures::fillorder;
using jobfixtures::loadtrace;

// Standard base64 of bytes, for comparing the trace data.
std::string base64(const std::string& in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Takes whole groups of three bytes. Writing the bound as i + 2 < size, not i < size - 2, keeps
  // inputs shorter than three bytes from wrapping the unsigned size.
  for (; i + 2 < in.size(); i += 3) {
    // The casts matter for bytes above 127: where char is signed, such a byte would widen to a
    // negative int and its sign bits would overwrite the other bytes of the group.
    const unsigned v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8 |
                       static_cast<unsigned char>(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += abc[v >> s & 63];
  }
  // One byte left over gives 8 bits, hence two characters and two pads: "M" (77) gives 77 >> 2 =
  // 19, T, then the low two bits shifted up to 16, Q, so "TQ==".
  if (i + 1 == in.size()) {
    const unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out += std::string{abc[v >> 18 & 63], abc[v >> 12 & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    // Two bytes left over give 16 bits, hence three characters and one pad: "Ma" becomes "TWE=".
    const unsigned v = static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8;
    out += std::string{abc[v >> 18 & 63], abc[v >> 12 & 63], abc[v >> 6 & 63], '='};
  }
  return out;
}

// The delta form of a radii list: the first radius, then each signed difference.
std::string deltaform(const std::vector<int>& r) {
  // Reads r[0] unchecked, so the list must not be empty. {2600, 2590, 2590} becomes "2600-10+0":
  // an unchanged radius still gets a sign, which is what separates the entries.
  std::string s = std::to_string(r[0]);
  for (std::size_t k = 1; k < r.size(); ++k) {
    const int d = r[k] - r[k - 1];
    s += (d < 0 ? "-" : "+") + std::to_string(d < 0 ? -d : d);
  }
  return s;
}

// The value of the first line of a key, or "<none>".
using testsupport::line;

// The list starts with a stale line, so a whole-list comparison also proves that the writer
// empties the list first. q is a non-const reference because the call may alter the order, and
// callers inspect it afterwards.
std::vector<std::string> write(tQZRDatadefn& q, bool keep = false, int points = 0) {
  StringList t;
  t.Add("old line");
  makejobdatalist(q, t, keep, points);
  return t.Lines();
}

// Compares the complete list, so a moved, missing or additional line fails. Paired values are
// right;left, and an empty half keeps its semicolon, as in "Cyl=-0.50;". The radii are expected at
// 36 points, the number used when the points argument is 0.
TEST(JobDataWriter, FullOrderInKeyOrder) {
  tQZRDatadefn q;
  fillorder(q);
  const std::vector<std::string> expected = {
      "USER=C100", "LAB=North Lab", "CustAccount=A9", "refer=R1", "Custreference=Mrs Smith", "Contract=K1",
      "tray=T5", "OT=1", "OP=op", "VN=V2", "SAL=S1", "Discount=5",
      "FrameA=52", "FrameB=30", "FrameDBL=18", "Shapesource=2", "Shapeno=99", "FrameAction=1", "Frametype=Metal",
      "Ftypecode=1", "Radii=" + deltaform(ellipse(36, 2617, 1506)), "Polish=1", "Bevel=1", "BZ=1", "BI=13",
      "URG=1", "XP=2", "Sendinframe=Aviator", "Lens=SV15;SV15", "Lensdesc=SV 1.5;SV 1.5", "Lensform=1;1",
      "Lensindex=1500;1500", "Lensmat=P;", "Coat=HC;HC", "Coatdesc=Hard coat;Hard coat", "Tint=BR;BR",
      "Tintdesc=Brown;Brown", "UV=UV4;UV4", "UVDesc=UV 400;UV 400", "Dia=70;70", "Cat=70;70",
      "Sph=-1.00;-1.25", "Cyl=-0.50;", "Axis=90;", "HPrism=1.00;", "HPrismdir=IN;", "SPrism=1.00;", "SPbase=0;",
      "pd=32.00;31.50", "Height=22.00;22.00", "Htdir=1;1", "Boxht=22.00;22.00", "Cent=2.0;2.0", "Edge=1.5;1.5",
      "Form2=0;0", "Mark=XY7", "Tracedata=" + base64(q.omafile->omastr), "Tracefilename=job1.oma",
      "Want=240310", "Ship=Shop", "Comment=Handle with care", "LoginUser=anna", "DelFirstName=Ann",
      "DelTown=Leeds", "InvEmail=a@b.example", "A=1", "B=2"};
  EXPECT_EQ(write(q), expected);
}

// A cleared order for both eyes, to which each case adds what it tests.
void plainorder(tQZRDatadefn& q) {
  q.clearinputrec();
  q.inp.cusno = "C1";
  q.inp.ordertypecode = "0";
  // A sphere on each side makes both eyes count as entered. Cases clear one or both to switch an
  // eye off.
  q.inp.rsph = "-1.00";
  q.inp.lsph = "-2.00";
}

// One row of the table: setup changes a plain order, key selects the line to look up, and expected
// is that whole line including "key=".
struct pick {
  const char* name;
  std::function<void(tQZRDatadefn&)> setup;
  std::string key;
  std::string expected;  // "<none>" when the key is not written
};

TEST(JobDataWriter, ValueForms) {
  // Rules the rows pin down: an eye counts as entered through its sphere or its lens code, and
  // codes of an eye not entered are dropped, so a right coat HC without either gives "Coat=;AR". A
  // pair with both halves empty or 0 is left out, but one non-zero number writes both: lboxes = 2
  // gives "LBox=0;2". Some values depend on another field, such as ED, which is written for shape
  // source 5 but not for a cleared source.
  const std::vector<pick> cases = {
      {"left eye only", [](tQZRDatadefn& q) { q.inp.rsph.clear(); q.inp.lsph = "-0.50"; }, "Sph", "Sph=;-0.50"},
      {"right coat of an eye not entered",
       [](tQZRDatadefn& q) { q.inp.rsph.clear(); q.inp.rcoatcode = "HC"; q.inp.lcoatcode = "AR"; }, "Coat",
       "Coat=;AR"},
      {"no left cylinder", [](tQZRDatadefn& q) { q.inp.rcyl = "-0.75"; }, "Cyl", "Cyl=-0.75;"},
      {"a lens code enters the eye",
       [](tQZRDatadefn& q) { q.inp.rsph.clear(); q.inp.lsph.clear(); q.inp.rlenscode = "SV"; q.inp.rcoatcode = "HC"; },
       "Coat", "Coat=HC;"},
      {"lens form needs a prescription",
       [](tQZRDatadefn& q) { q.inp.rsph.clear(); q.inp.lsph.clear(); q.inp.rlenscode = "SV"; q.inp.rlensform = 1; },
       "Lensform", "<none>"},
      {"lens form with a prescription", [](tQZRDatadefn& q) { q.inp.rlensform = 4; }, "Lensform", "Lensform=4;0"},
      {"no material", [](tQZRDatadefn& q) { q.inp.rlensmat = q.inp.llensmat = '\0'; }, "Lensmat", "<none>"},
      {"material on the right", [](tQZRDatadefn& q) { q.inp.rlensmat = 'M'; }, "Lensmat", "Lensmat=M;"},
      {"NUL value is empty", [](tQZRDatadefn& q) { q.inp.CustReference = std::string(1, '\0'); }, "Custreference",
       "<none>"},
      {"NUL half is empty", [](tQZRDatadefn& q) { q.inp.rtintcode = "BR"; q.inp.ltintcode = std::string(1, '\0'); },
       "Tint", "Tint=BR;"},
      {"boxes both 0", [](tQZRDatadefn&) {}, "LBox", "<none>"},
      {"boxes on the left", [](tQZRDatadefn& q) { q.inp.lboxes = 2; }, "LBox", "LBox=0;2"},
      {"catalogue diameters 0", [](tQZRDatadefn&) {}, "Cat", "<none>"},
      {"finished diameter", [](tQZRDatadefn& q) { q.inp.rfindia = 65; }, "Fin", "Fin=65;0"},
      {"height codes without heights", [](tQZRDatadefn& q) { q.inp.rhtdircode = 1; }, "Htdir", "<none>"},
      {"height codes with a height", [](tQZRDatadefn& q) { q.inp.lht = "20"; q.inp.lhtdircode = 2; }, "Htdir",
       "Htdir=0;2"},
      {"OC height codes", [](tQZRDatadefn& q) { q.inp.rocht = "4"; q.inp.rochtdircode = 9; }, "OChtdir",
       "OChtdir=9;0"},
      {"requested tint the same", [](tQZRDatadefn& q) { q.inp.rtintdescrip = q.inp.rusertintdescrip = "Grey"; },
       "Reqtintdesc", "<none>"},
      {"requested tint differs", [](tQZRDatadefn& q) { q.inp.rtintdescrip = "Grey"; q.inp.rusertintdescrip = "G3"; },
       "Reqtintdesc", "Reqtintdesc=G3;"},
      {"graduated on the left", [](tQZRDatadefn& q) { q.inp.lgradtint = true; }, "Grad", "Grad=1"},
      {"flag not set", [](tQZRDatadefn&) {}, "URG", "<none>"},
      {"express without code", [](tQZRDatadefn& q) { q.inp.ExpressDelivery = true; }, "XP", "XP=1"},
      {"express code without the switch", [](tQZRDatadefn& q) { q.inp.ExpressDeliverycode = "3"; }, "XP", "<none>"},
      {"no bevel switch", [](tQZRDatadefn&) {}, "BI", "<none>"},
      {"step bevel", [](tQZRDatadefn& q) { q.inp.bevelstep = true; }, "BI", "BI=2"},
      {"cleared frame type code", [](tQZRDatadefn&) {}, "Ftypecode", "Ftypecode=-1"},
      {"no shape number", [](tQZRDatadefn& q) { q.inp.shapesource = "1"; }, "Shapeno", "<none>"},
      {"library frame shape 0", [](tQZRDatadefn& q) { q.inp.shapesource = "3"; }, "Shapeno", "Shapeno=0"},
      {"ED of another source", [](tQZRDatadefn& q) { q.inp.frameed = "55"; }, "ED", "<none>"},
      {"ED of A/B/ED", [](tQZRDatadefn& q) { q.inp.frameed = "55"; q.inp.shapesource = "5"; }, "ED", "ED=55"},
      {"version", [](tQZRDatadefn& q) { q.inp.VersionID = "7"; }, "VN", "VN=7"},
      {"no version for contact lenses", [](tQZRDatadefn& q) { q.inp.VersionID = "7"; q.inp.ordertypecode = "51"; },
       "VN", "<none>"},
      {"lab reference of the user",
       [](tQZRDatadefn& q) { q.Usersessiondata->UserLabreference = "LR"; q.inp.CustAccount = "CA"; }, "CustAccount",
       "CustAccount=LR"},
      {"lab reference equal to the account",
       [](tQZRDatadefn& q) { q.Usersessiondata->UserLabreference = "C1"; q.inp.CustAccount = "CA"; }, "CustAccount",
       "CustAccount=CA"},
      {"external job number", [](tQZRDatadefn& q) { q.inp.ExternalJobnum = 42; }, "ExternalJobNum",
       "ExternalJobNum=42"},
      {"the same decentration twice", [](tQZRDatadefn& q) { q.inp.rdecbyprism = "2"; }, "DBP", "DBP=2;"},
  };
  for (const pick& c : cases) {
    // A new order for each row, since neither the row's settings nor the writer's own changes may
    // reach the next one.
    tQZRDatadefn q;
    plainorder(q);
    c.setup(q);
    StringList t;
    makejobdatalist(q, t, false, 0);
    EXPECT_EQ(line(t, c.key), c.expected) << c.name;
  }
}

TEST(JobDataWriter, Wholesale) {
  tQZRDatadefn q;
  fillorder(q);
  // Starts from the same filled order as the full test and changes the type, so the absent frame,
  // prescription and trace lines are left out because of the type, not for lack of values. The
  // wholesale entries take their place, numbered from W0.
  q.inp.ordertypecode = "31";
  q.inp.Consignmentcode = "CN1";
  q.inp.Salessource = "web";
  q.inp.orderinstock = true;
  q.inp.pairs = true;
  q.wholesalelist->Add("SV15,10");
  q.wholesalelist->Add("SV16,4");
  // Without this the private A=1 and B=2 lines would follow at the end of the list.
  q.inp.privatedatastr.clear();
  const std::vector<std::string> expected = {
      "USER=C100", "LAB=North Lab", "CustAccount=A9", "refer=R1", "Custreference=Mrs Smith", "Contract=K1",
      "tray=T5", "OT=31", "OP=op", "VN=V2", "SAL=S1", "Discount=5", "Con=CN1", "Source=web", "DDS=0", "Prs=1",
      "W0=SV15,10", "W1=SV16,4", "Want=240310", "Ship=Shop", "Comment=Handle with care", "LoginUser=anna",
      "DelFirstName=Ann", "DelTown=Leeds", "InvEmail=a@b.example"};
  EXPECT_EQ(write(q), expected);
}

// With keep the private data stays one PrivateData line; without it the text is split at each "|"
// into lines of their own at the end of the list.
TEST(JobDataWriter, PrivateData) {
  for (const bool keep : {false, true}) {
    tQZRDatadefn q;
    plainorder(q);
    q.inp.privatedatastr = "A=1\r\n|B=2\n";
    const std::vector<std::string> t = write(q, keep);
    if (keep) {
      EXPECT_EQ(t.back(), "PrivateData=A=1|B=2");
    } else {
      // Stops the test before size() - 2, which is unsigned and would wrap on a shorter list.
      ASSERT_GE(t.size(), 2u);
      EXPECT_EQ(t[t.size() - 2], "A=1");
      EXPECT_EQ(t.back(), "B=2");
    }
    // Line breaks are removed here, not turned into blanks, and the cleaned text is stored back in
    // the order in both modes.
    EXPECT_EQ(q.inp.privatedatastr, "A=1|B=2");
  }
}

// Covers the fields the writer fills in: an empty customer number takes the session user's
// account, sendinframe is replaced by the frame name, and missing library sizes come from the
// frame sizes, rounded to whole numbers: "51.6" gives "52" and "17.5" gives "18".
TEST(JobDataWriter, ChangesTheOrder) {
  tQZRDatadefn q;
  plainorder(q);
  q.inp.cusno.clear();
  q.Usersessiondata->UserAccount = "U7";
  q.inp.framename = "Oval 3";
  q.inp.sendinframe = "old";
  q.inp.framea = "51.6";
  q.inp.framedbl = "17.5";
  // "0" counts as missing for the back-fill, yet it is still written as a value, hence Dbl=0
  // below.
  q.inp.libframedbl = "0";
  StringList t;
  makejobdatalist(q, t, false, 0);
  EXPECT_EQ(line(t, "USER"), "USER=U7");
  EXPECT_EQ(q.inp.cusno, "U7");
  EXPECT_EQ(line(t, "Sendinframe"), "Sendinframe=Oval 3");
  EXPECT_EQ(q.inp.sendinframe, "Oval 3");
  // The values before the back-fill are written.
  EXPECT_EQ(line(t, "Eye"), "<none>");
  EXPECT_EQ(line(t, "Dbl"), "Dbl=0");
  EXPECT_EQ(q.inp.libframeeye, "52");
  EXPECT_EQ(q.inp.libframedbl, "18");

  // A second run on the same order: a size already present is kept, not replaced by the 52 that
  // framea would give.
  q.inp.libframeeye = "48";
  makejobdatalist(q, t, false, 0);
  EXPECT_EQ(q.inp.libframeeye, "48");
}

TEST(JobDataWriter, LineBreaksBecomeBlanks) {
  tQZRDatadefn q;
  plainorder(q);
  // If this break survived, the saved text would contain a second Sph line, and a reader could
  // take +9.00 for the prescription.
  q.inp.CustReference = "Smith\nSph=+9.00";
  // Covers both kinds of break: "\r\n" must become a single blank, not two, and a lone "\r" counts
  // as well.
  q.inp.specins = "one\r\ntwo\rthree";
  q.inp.rcoatdescrip = "Hard\ncoat";
  StringList t;
  makejobdatalist(q, t, false, 0);
  EXPECT_EQ(line(t, "Custreference"), "Custreference=Smith Sph=+9.00");
  EXPECT_EQ(line(t, "Comment"), "Comment=one two three");
  EXPECT_EQ(line(t, "Coatdesc"), "Coatdesc=Hard coat;");
  EXPECT_EQ(line(t, "Sph"), "Sph=-1.00;-2.00");
  // Stored as text, the list still has one line per key.
  StringList again;
  // SetText splits the text into lines again, so a break left inside any value would raise the
  // count.
  again.SetText(t.Text());
  EXPECT_EQ(again.Count(), t.Count());
  // The order keeps its texts.
  EXPECT_EQ(q.inp.CustReference, "Smith\nSph=+9.00");
}

// Counts the radii by parsing the written line back with tradiilist; a missing line counts as 0.
// The 6 skips "Radii=".
int radiiwritten(const StringList& t) {
  const std::string l = line(t, "Radii");
  if (l == "<none>") return 0;
  tradiilist r;
  r.loadfromradiistr(l.substr(6));
  return r.readcount();
}

TEST(JobDataWriter, Radii) {
  struct radiicase {
    const char* name;
    const char* source;
    // shape is the selected shape number, points the radii loaded as a trace, noofpoints the
    // argument given to the writer, and written the count expected in the line.
    int shape, points, noofpoints, written;
  };
  // With source 1 the requested number of points decides, 36 if it is 0, even though 90 radii are
  // loaded. Shape 70 and source 2 use the loaded trace instead: the requested number is ignored,
  // and more than 128 radii are reduced to 128, with 129 as the first count affected.
  const std::vector<radiicase> cases = {
      {"standard shape, default points", "1", 12, 90, 0, 36},
      {"standard shape, 128 points", "1", 12, 90, 128, 128},
      {"standard shape number 69", "1", 69, 90, 0, 36},
      {"shape 70 is a trace", "1", 70, 90, 0, 90},
      {"shape 70 of 400 radii", "1", 70, 400, 0, 128},
      {"trace of 400 radii", "2", 0, 400, 36, 128},
      {"trace of 90 radii", "2", 0, 90, 36, 90},
      {"trace of 129 radii", "2", 0, 129, 0, 128},
      {"no trace", "2", 0, 0, 0, 0},
  };
  for (const radiicase& c : cases) {
    tQZRDatadefn q;
    plainorder(q);
    q.inp.shapesource = c.source;
    q.inp.Shapeselected = c.shape;
    if (c.points > 0) loadtrace(*q.inpshapelist, ellipse(c.points, 2600, 1500));
    StringList t;
    makejobdatalist(q, t, false, c.noofpoints);
    EXPECT_EQ(radiiwritten(t), c.written) << c.name;
    // The reduction must not touch the order: a trace of 400 radii still has 400 after 128 were
    // written.
    EXPECT_EQ(q.inpshapelist->readcount(), c.points) << c.name;
  }
}

TEST(JobDataWriter, TraceData) {
  struct tracecase {
    const char* name;
    const char* source;
    const char* ot;
    const char* tracefile;
    const char* external;
    // Number of entries put into omalist. For order type 41 it decides whether the trace is sent:
    // 21 are enough, 20 are not.
    int omalines;
    bool tracedata;
    std::string filename, td, odbl;
  };
  // In these rows ODBL appears exactly when Tracedata does not. The file name loses its directory
  // with either kind of slash, and is still written for an external trace, whose data is replaced
  // by TD=1. A standard shape ignores the file name altogether.
  const std::vector<tracecase> cases = {
      {"trace file", "2", "1", "c:\\jobs\\t1.oma", "", 6, true, "Tracefilename=t1.oma", "<none>", "<none>"},
      {"external trace", "2", "1", "/x/t1.oma", "1", 6, false, "Tracefilename=t1.oma", "TD=1", "ODBL=18.00"},
      {"library frame with a file", "3", "1", "t2.oma", "", 6, true, "Tracefilename=t2.oma", "<none>", "<none>"},
      {"library frame without a file", "3", "1", "", "", 6, false, "<none>", "<none>", "ODBL=18.00"},
      {"standard shape", "1", "1", "t3.oma", "", 6, false, "<none>", "<none>", "ODBL=18.00"},
      {"CEF with a full record set", "1", "41", "", "", 21, true, "<none>", "<none>", "<none>"},
      {"CEF with a short record set", "1", "41", "", "", 20, false, "<none>", "<none>", "ODBL=18.00"},
  };
  for (const tracecase& c : cases) {
    tQZRDatadefn q;
    plainorder(q);
    q.inp.shapesource = c.source;
    q.inp.ordertypecode = c.ot;
    q.inp.tracefilename = c.tracefile;
    q.inp.externaltraceflag = c.external;
    // The trace text is filled in for each row, so a missing Tracedata line comes from the rule
    // under test and not from empty data.
    q.omafile->omastr = jobfixtures::omatrace(ellipse(40, 2600, 1500), {});
    for (int k = 0; k < c.omalines; ++k) q.omafile->omalist.Add("X" + std::to_string(k) + "=1");
    // Held in hundredths: 1800 is written as 18.00.
    q.inpshapelist->dbl = 1800;
    StringList t;
    makejobdatalist(q, t, false, 0);
    EXPECT_EQ(line(t, "Tracedata"), c.tracedata ? "Tracedata=" + base64(q.omafile->omastr) : "<none>") << c.name;
    EXPECT_EQ(line(t, "Tracefilename"), c.filename) << c.name;
    EXPECT_EQ(line(t, "TD"), c.td) << c.name;
    EXPECT_EQ(line(t, "ODBL"), c.odbl) << c.name;
  }
}

}  // namespace
