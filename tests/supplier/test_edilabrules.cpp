// The lab's adjustments made to an order before its supplier file is written.
#include <gtest/gtest.h>

#include <string>

#include "order/qzrdatadefn.h"
#include "supplier/edilabrules.h"
#include "traces/omafile.h"

namespace {

// An ASCII trace of both eyes: 40 even points of 25.00 mm each.
std::string asciitrace() {
  std::string s = "REQ=FIL\r\nJOB=1\r\n";
  for (char eye : {'R', 'L'}) {
    s += std::string("TRCFMT=1;40;E;") + eye + ";F\r\n";
    for (int line = 0; line < 4; ++line) {
      s += "R=";
      for (int i = 0; i < 10; ++i) s += (i ? ";" : "") + std::string("2500");
      s += "\r\n";
    }
  }
  return s;
}

class EdiLabRules : public ::testing::Test {
 protected:
  void SetUp() override {
    O.omafile->omastr = asciitrace();
    O.inp.ordertypecode = "1";
  }
  usersessiondefn& u() { return *O.Usersessiondata; }
  tQZRDatadefn O;
};

TEST_F(EdiLabRules, TraceRuleByOrderTypeAndSettings) {
  const std::string before = O.omafile->omastr;
  u().LabAsciitracesonly = true;
  // ASCII already, both eyes, no correction, no even demand: untouched.
  applyedilabrules(O, 1);
  EXPECT_EQ(O.omafile->omastr, before);
  // A size correction rewrites the trace of a glazing order only.
  u().LabTracerCorr = true;
  u().UserMetalCorr = 50;
  O.inp.frametypecode = 9;  // any other frame type counts as metal
  O.inp.ordertypecode = "0";
  applyedilabrules(O, 1);
  EXPECT_EQ(O.omafile->omastr, before);
  O.inp.ordertypecode = "11";
  applyedilabrules(O, 1);
  EXPECT_NE(O.omafile->omastr, before);
  EXPECT_NE(O.omafile->omastr.find("TRCFMT=1;"), std::string::npos);
}

TEST_F(EdiLabRules, CorrectionByFrameFamily) {
  // Only the family of the frame type has a correction: the trace changes exactly when the
  // right one is picked.
  struct Case {
    int frametype;
    int* field;
  };
  u().LabTracerCorr = true;
  const Case cases[] = {{0, &u().UserPlasticCorr}, {6, &u().UserPlasticCorr},
                        {2, &u().UserSupraCorr},   {4, &u().UserSupraCorr},
                        {3, &u().UserRimlessCorr}, {8, &u().UserRimlessCorr},
                        {1, &u().UserMetalCorr},   {9, &u().UserMetalCorr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frametype);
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
