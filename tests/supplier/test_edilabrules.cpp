// The lab's adjustments made to an order before its supplier file is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/dataobj.h"
#include "catalogue/detaillines.h"
#include "order/qzrdatadefn.h"
#include "supplier/edilabrules.h"
#include "tests/support/tempdir.h"
#include "traces/omafile.h"

namespace {

// An ASCII trace of both eyes: 40 even points of 25.00 mm each.
std::string asciitrace() {
  // Each eye gets a header line announcing 40 points and then four R lines of ten values, so the
  // count in the header matches the values that follow.
  std::string s = "REQ=FIL\r\nJOB=1\r\n";
  for (char eye : {'R', 'L'}) {
    s += std::string("TRCFMT=1;40;E;") + eye + ";F\r\n";
    for (int line = 0; line < 4; ++line) {
      s += "R=";
      // The separator goes before each value except the first, so a line has ten values and nine
      // semicolons. The value is a std::string because two plain character pointers cannot be
      // added.
      for (int i = 0; i < 10; ++i) s += (i ? ";" : "") + std::string("2500");
      s += "\r\n";
    }
  }
  return s;
}

class EdiLabRules : public ::testing::Test {
 protected:
  // Every test starts from a sound trace and order type "1", a type the trace rules apply to.
  // Tests that need another type or trace set it themselves.
  void SetUp() override {
    O.omafile->omastr = asciitrace();
    O.inp.ordertypecode = "1";
  }
  usersessiondefn& u() { return *O.Usersessiondata; }
  tQZRDatadefn O;
};

TEST_F(EdiLabRules, TraceRuleByOrderTypeAndSettings) {
  // This has to be a copy, since applyedilabrules rewrites the trace inside the order itself.
  const std::string before = O.omafile->omastr;
  u().LabAsciitracesonly = true;
  // ASCII already, both eyes, no correction, no even demand: untouched.
  applyedilabrules(O, 1);
  EXPECT_EQ(O.omafile->omastr, before);
  // A size correction rewrites the trace of a glazing order only.
  u().LabTracerCorr = true;
  u().UserMetalCorr = 50;
  O.inp.frametypecode = 9;  // any other frame type counts as metal
  // Type "0" runs before "11" while the trace is still the original. In the other order the
  // comparison with the first text would fail after the correction.
  O.inp.ordertypecode = "0";
  applyedilabrules(O, 1);
  EXPECT_EQ(O.omafile->omastr, before);
  O.inp.ordertypecode = "11";
  applyedilabrules(O, 1);
  EXPECT_NE(O.omafile->omastr, before);
  // The corrected trace must still be in ASCII form, as LabAsciitracesonly asks.
  EXPECT_NE(O.omafile->omastr.find("TRCFMT=1;"), std::string::npos);
}

// A trace with a radius no tracer gives cannot be corrected: the order keeps its trace as it
// came, and the session log and the order's warnings say the correction was not applied. A
// sound trace is corrected as ever.
TEST_F(EdiLabRules, ADamagedTraceIsLeftAsItCameAndSaidSo) {
  u().LabAsciitracesonly = true;
  u().LabTracerCorr = true;
  u().UserMetalCorr = 50;
  O.inp.frametypecode = 9;
  std::string damaged = asciitrace();
  // find gives the first radius of the right eye, so one bad value among 80 is enough to stop the
  // correction for the whole trace.
  damaged.replace(damaged.find("2500"), 4, "999999999");
  const std::string line =
      "Trace not converted for the lab's equipment (size correction 50 not applied): "
      "Suspect radii found in the trace; Unreadable or out of range radii in the trace";
  struct Case {
    const char* what;
    std::string trace;
    bool corrected;
  };
  for (const Case& c : {Case{"damaged", damaged, false}, Case{"sound", asciitrace(), true}}) {
    SCOPED_TRACE(c.what);
    // Both cases share one order object, so trace text, parsed list and log are reset each time.
    // Otherwise the line logged for the damaged trace would still be found in the sound case that
    // follows.
    O.omafile->omastr = c.trace;
    O.omafile->omalist.Clear();
    O.QZRLoglist = std::make_unique<StringList>();
    StringList warnings;
    applyedilabrules(O, 1, &warnings);
    bool logged = false;
    // The log is searched for the text inside a line, as a log line may hold more than the
    // message. The warnings below must equal the message exactly.
    for (const auto& l : *O.QZRLoglist) logged = logged || l.find(line) != std::string::npos;
    if (c.corrected) {
      EXPECT_NE(O.omafile->omastr, c.trace);
      EXPECT_TRUE(warnings.Empty()) << warnings.Text();
      EXPECT_FALSE(logged);
    } else {
      EXPECT_EQ(O.omafile->omastr, c.trace);
      EXPECT_EQ(warnings.Lines(), std::vector<std::string>{line});
      EXPECT_TRUE(logged) << O.QZRLoglist->Text();
    }
  }
}

TEST_F(EdiLabRules, CorrectionByFrameFamily) {
  // Only the family of the frame type has a correction: the trace changes exactly when the
  // right one is picked.
  struct Case {
    int frametype;
    // Points into the session settings of this test's order, so a table row can name the one
    // setting its frame type should use.
    int* field;
  };
  u().LabTracerCorr = true;
  const Case cases[] = {{0, &u().UserPlasticCorr}, {6, &u().UserPlasticCorr},
                        {2, &u().UserSupraCorr},   {4, &u().UserSupraCorr},
                        {3, &u().UserRimlessCorr}, {8, &u().UserRimlessCorr},
                        {1, &u().UserMetalCorr},   {9, &u().UserMetalCorr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frametype);
    // With all four corrections at zero the first call must leave the trace alone. Then one field
    // is set to 40, so a change in the second call proves that this field was read. For frame type
    // 6, for instance, only UserPlasticCorr is non-zero.
    u().UserPlasticCorr = u().UserSupraCorr = u().UserRimlessCorr = u().UserMetalCorr = 0;
    O.inp.frametypecode = c.frametype;
    O.omafile->omastr = asciitrace();
    applyedilabrules(O, 1);
    EXPECT_EQ(O.omafile->omastr, asciitrace());
    *c.field = 40;
    applyedilabrules(O, 1);
    EXPECT_NE(O.omafile->omastr, asciitrace());
  }
}

TEST_F(EdiLabRules, PolishZeroNeverOverridden) {
  u().ForcePolishOnPoly = true;
  O.inp.polish = "0";
  O.inp.rlenscode = "PC159";
  applyedilabrules(O, 1);
  EXPECT_EQ(O.inp.polish, "0");
}

TEST_F(EdiLabRules, LensCodeRule) {
  struct Case {
    int format;
    const char* lab;
    const char* code;
    const char* uv;
    const char* tint;
    const char* expect;
  };
  // The first two rows meet the whole rule: format 25, the lab's name in either case, a UV code,
  // no tint, and a six-character code with 0 in fifth place, which becomes U. Each later row
  // breaks one condition: a tint, a seventh character, a 1 instead of the 0, no UV code, format
  // 24, another lab.
  const Case cases[] = {
      {25, "Baltic Optical Dimension Ltd", "ABCD0E", "UV1", "", "ABCDUE"},
      {25, "baltic optical dimension", "ABCD0E", "UV1", "", "ABCDUE"},
      {25, "Baltic Optical Dimension", "ABCD0E", "UV1", "GREY", "ABCD0E"},
      {25, "Baltic Optical Dimension", "ABCD0EF", "UV1", "", "ABCD0EF"},
      {25, "Baltic Optical Dimension", "ABCD1E", "UV1", "", "ABCD1E"},
      {25, "Baltic Optical Dimension", "ABCD0E", "", "", "ABCD0E"},
      {24, "Baltic Optical Dimension", "ABCD0E", "UV1", "", "ABCD0E"},
      {25, "Other Lab", "ABCD0E", "UV1", "", "ABCD0E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lab) + " " + c.code);
    u().Labname = c.lab;
    // Both codes are set again for each row because the rule changes the right one in place. A
    // code already turned into ABCDUE would hide the result of the next row.
    O.inp.rlenscode = O.inp.llenscode = c.code;
    O.inp.ruvcode = c.uv;
    O.inp.rtintcode = c.tint;
    O.inp.luvcode = O.inp.ltintcode = "";
    applyedilabrules(O, c.format);
    EXPECT_EQ(O.inp.rlenscode, c.expect);
    EXPECT_EQ(O.inp.llenscode, c.code);  // the left eye has no UV
  }
}

}  // namespace

namespace {

using testsupport::TempDir;

TEST_F(EdiLabRules, PolishForcedOnPolycarbonate) {
  TempDir dir;
  // The delimiter is a global setting and has to match the commas in the lens file written below.
  lensdelimiter = ',';
  O.dataobj->filesfolder = dir.mkdir("files");
  // PC158 shares the POLY material with PC159 but has 1584, and GL159 shares the 1590 but is
  // glass. Neither the material nor the number alone may therefore force polish.
  dir.write("files/Lenses.1",
            "Code,Material\r\n"
            "PC159,POLY,,,,Polycarbonate,,,,,1590,1,O,,Maker\r\n"
            "PC158,POLY,,,,Polycarbonate low,,,,,1584,1,O,,Maker\r\n"
            "CR150,CR39,,,,Hard resin,,,,,1500,1,O,,Maker\r\n"
            "GL159,GLASS,,,,Glass 1.59,,,,,1590,1,G,,Maker\r\n");
  struct Case {
    bool force;
    const char* right;
    const char* left;
    const char* before;
    const char* after;
  };
  // One matching eye is enough: CR150 on the right with PC159 on the left gives "1". Polish is
  // filled in where it was empty, while an existing "0" stays. An unknown or empty lens code
  // changes nothing.
  const Case cases[] = {
      {true, "PC159", "", "", "1"},      {true, "CR150", "PC159", "", "1"},
      {true, "CR150", "CR150", "", ""},  {true, "PC158", "", "", ""},
      {true, "GL159", "", "", ""},       {true, "PC159", "", "0", "0"},
      {false, "PC159", "PC159", "", ""}, {true, "", "", "", ""},
      {true, "NOSUCH", "", "2", "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.right) + "/" + c.left + " " + (c.force ? "forced" : "free"));
    u().ForcePolishOnPoly = c.force;
    O.inp.rlenscode = c.right;
    O.inp.llenscode = c.left;
    O.inp.polish = c.before;
    applyedilabrules(O, 1);
    EXPECT_EQ(O.inp.polish, c.after);
  }
}

// An ASCII trace of both eyes with Z data: 40 points each.
std::string tracewithz() {
  // The Z blocks follow the radius blocks of both eyes, so a rewrite of the Z data has other trace
  // text before it that must survive.
  std::string s = asciitrace();
  for (char eye : {'R', 'L'}) {
    s += std::string("ZFMT=1;40;E;") + eye + ";F\r\n";
    for (int line = 0; line < 4; ++line) {
      s += "Z=";
      for (int i = 0; i < 10; ++i) s += (i ? ";" : "") + std::to_string(100 + line * 10 + i);
      s += "\r\n";
    }
  }
  return s;
}

// The Z values of one eye in the text, in order.
std::vector<std::string> zvalues(const std::string& oma, char eye) {
  std::vector<std::string> out;
  // Set by a ZFMT line and kept for the Z lines below it, until the next ZFMT line decides again.
  bool ineye = false;
  std::size_t start = 0;
  while (start < oma.size()) {
    std::size_t end = oma.find("\r\n", start);
    // A last line without a line end runs to the end of the text. start then passes the size and
    // the loop stops.
    if (end == std::string::npos) end = oma.size();
    const std::string line = oma.substr(start, end - start);
    start = end + 2;
    // Searching for the eye letter between semicolons finds R in "ZFMT=1;40;E;R;F" without
    // depending on its position.
    if (line.rfind("ZFMT=", 0) == 0) ineye = line.find(std::string(";") + eye + ";") != std::string::npos;
    if (!ineye || line.rfind("Z=", 0) != 0) continue;
    std::size_t at = 2;
    // The test is <= so that an empty last field counts too: "Z=1;" gives "1" and an empty value.
    // A plain < would drop it.
    while (at <= line.size()) {
      std::size_t next = line.find(';', at);
      if (next == std::string::npos) next = line.size();
      out.push_back(line.substr(at, next - at));
      at = next + 1;
    }
  }
  return out;
}

TEST_F(EdiLabRules, ZDataResampled) {
  u().LabAsciitracesonly = true;
  struct Case {
    int lowz;
    const char* ordertype;
    std::size_t points;  // Z values per eye afterwards
  };
  // Resampling happens for order types "1" and "11", downwards to 20 as well as upwards to 60. A
  // count of 0, or order type "0", leaves the 40 points.
  for (const Case& c : {Case{20, "1", 20}, Case{60, "11", 60}, Case{0, "1", 40}, Case{20, "0", 40}}) {
    SCOPED_TRACE(std::to_string(c.lowz) + " " + c.ordertype);
    u().LabLowZCount = c.lowz;
    O.inp.ordertypecode = c.ordertype;
    O.omafile->omastr = tracewithz();
    applyedilabrules(O, 1);
    const std::string& oma = O.omafile->omastr;
    EXPECT_EQ(zvalues(oma, 'R').size(), c.points) << oma;
    if (c.points == 20) {
      // Every second point of the even 40-point data.
      const auto r = zvalues(oma, 'R');
      // Point 38 is the last one taken, with 100 + 38 = 138. The final 139 is dropped.
      EXPECT_EQ(r.front() + " " + r[1] + " " + r.back(), "100 102 138");
    }
    EXPECT_EQ(zvalues(oma, 'L').size(), c.points) << oma;
    if (c.points == 40) {
      EXPECT_EQ(oma, tracewithz());
    } else {
      // The count in the header must follow the new number of values, or a reader would expect 40.
      EXPECT_NE(oma.find("ZFMT=1;" + std::to_string(c.points) + ";E;R;"), std::string::npos) << oma;
      EXPECT_NE(oma.find("TRCFMT=1;40;E;R;F"), std::string::npos);  // the frame trace is kept
    }
  }
  // Without Z data nothing is added.
  u().LabLowZCount = 20;
  O.inp.ordertypecode = "1";
  O.omafile->omastr = asciitrace();
  applyedilabrules(O, 1);
  EXPECT_EQ(O.omafile->omastr, asciitrace());
}

}  // namespace
