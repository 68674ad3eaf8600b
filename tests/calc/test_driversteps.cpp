// Steps of the order lens calculation: range lines, blank positions of segmented lenses, the
// segment tests, fitting a design-decentred lens and the eye results of service data.
#include <gtest/gtest.h>

#include <string>

#include "base/qzrconvert.h"
#include "calc/calcmessages.h"
#include "calc/orderlenses.h"
#include "catalogue/dataobj.h"
#include "catalogue/detaillines.h"
#include "order/qzrdatadefn.h"

namespace {

// Range line: Code, Dia, Type, LowAdd1, UppAdd1, LowAdd2, UppAdd2, HDec, VDec, Inset, Prism,
// Ranges, PfD, Supplier, Power Step, MOQ.
std::string rangeline(const std::string& code, const std::string& dia, const std::string& hdec,
                      const std::string& vdec, const std::string& pfd = "0", const std::string& rules = "-6:0:6:2:B") {
  // The runs of commas hold the empty columns in place: four between the type and HDec, two before
  // the ranges and three after PfD. The rules separate their parts with colons, so they stay one
  // field.
  return code + "," + dia + ",F,,,,," + hdec + "," + vdec + ",,," + rules + "," + pfd + ",,,";
}

// Holds a session with an empty catalogue and a driver working on it. Members are built in the
// order declared, so the session, results and ranges exist before the driver is given them.
class DriverSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    // The delimiter is a global, so it is set here and not left to whatever ran before.
    rangesdelimiter = ',';
    q.dataobj->rangedatalist.Add("Code,Dia,Type,LowAdd1,UppAdd1,LowAdd2,UppAdd2,HDec,VDec,Inset,Prism,Ranges,PfD");
  }
  // Adds a catalogue range line for the code and indexes it.
  void catalogue(const std::string& line) {
    const int n = q.dataobj->rangedatalist.Add(line);
    const std::string code = line.substr(0, line.find(','));
    const std::string before = q.dataobj->rangehashedlist.Values(code);
    // The index keeps line numbers joined by semicolons: two BF28 lines added first give "1;2".
    q.dataobj->rangehashedlist.SetValue(code, before.empty() ? std::to_string(n) : before + ";" + std::to_string(n));
  }
  tQZRDatadefn q;
  tcalcresults results;
  StringList ranges;
  Tcalcsi calc;
  tordercalcdriver driver{q, results, ranges};
};

TEST_F(DriverSteps, GetLensRanges) {
  catalogue(rangeline("BF28", "65", "", ""));
  catalogue(rangeline("BF28", "70", "", ""));
  catalogue(rangeline("SV", "70", "", ""));
  // The list holds the heading and three lines, so 3 is the SV line, 9 is past the end and x is no
  // number. One line is left.
  q.dataobj->rangehashedlist.SetValue("GAP", "3;9;x");
  // The old entry shows that the list is emptied before it is filled.
  StringList list{"old"};
  // The code is trimmed and matched without regard to case.
  getlensranges(" bf28 ", list, q);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0].substr(0, 8), "BF28,65,");
  EXPECT_EQ(list[1].substr(0, 8), "BF28,70,");
  getlensranges("NONE", list, q);
  EXPECT_TRUE(list.Empty());
  // Line numbers outside the list are left out, never read.
  getlensranges("GAP", list, q);
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(DriverSteps, RangeBlankPosition) {
  struct C {
    const char* name;
    int lensform;
    std::string hdec, vdec, pfd, descrip;
    bool rotates;
    int blankh, blankv;
    bool rotating, design;
  };
  // Texts in millimetres become hundredths. An unsigned height on a segmented lens is taken as
  // below centre, so "5.00" gives -500, while "+5.00" keeps its sign. A missing height gives -500
  // and a missing horizontal 500, or 0 for a round segment or a PfD of 1. A height of 12.00 is out
  // of bounds and gives 0, not the default. The varifocal row takes its figures as written, and
  // its PfD of 2 sets the design flag.
  const C cases[] = {
      {"bifocal default", 2, "", "", "0", "BIFOCAL 28", false, 500, -500, false, false},
      {"round segment", 2, "", "", "0", "ROUND 28", false, 0, -500, false, false},
      {"round, lab rotates", 2, "", "", "0", "R28", true, 0, -500, true, false},
      {"prism for decentration", 3, "", "", "1", "EXEC", false, 0, -500, false, false},
      {"positive height made negative", 2, "2.00", "5.00", "0", "", false, 200, -500, false, false},
      {"leading plus kept", 2, "2.00", "+5.00", "0", "", false, 200, 500, false, false},
      {"flat top without horizontal", 2, "", "4.00", "0", "FLAT TOP D28", false, 500, -400, false, false},
      {"flat top without vertical", 2, "1.00", "", "0", "S35", false, 100, -500, false, false},
      {"height out of bounds", 2, "3.00", "12.00", "0", "", false, 300, 0, false, false},
      {"varifocal keeps its values", 4, "2.50", "4.00", "2", "PROG", false, 250, 400, false, true},
  };
  for (const C& c : cases) {
    ranges.Clear();
    q.dataobj->rangedatalist.Clear();
    // The index holds positions in the list, so both are cleared together. Old numbers would point
    // at the wrong lines.
    q.dataobj->rangehashedlist.Clear();
    q.dataobj->rangedatalist.Add("Code,Dia");
    catalogue(rangeline("LENS", "70", c.hdec, c.vdec, c.pfd));
    ranges.Add(rangeline("OTHER", "65", "9.00", "9.00"));  // another lens's lines: read again
    q.Usersessiondata->LabRotatesSeg = c.rotates;
    calc.rxrec.clear();
    driver.calc = &calc;
    // The driver serves all the rows, so a flag set by one must not be carried into the next.
    driver.designdecentre = false;
    driver.rangeblankposition(c.lensform, "LENS", c.descrip);
    EXPECT_TRUE(calc.rxrec.blankpositionspecified) << c.name;
    EXPECT_EQ(calc.rxrec.blankh, c.blankh) << c.name;
    EXPECT_EQ(calc.rxrec.blankv, c.blankv) << c.name;
    EXPECT_EQ(calc.rxrec.rotatingseg, c.rotating) << c.name;
    EXPECT_EQ(driver.designdecentre, c.design) << c.name;
    // One line is left, that of LENS: the other lens's line was replaced, not added to.
    EXPECT_EQ(ranges.Count(), 1) << c.name;
  }
}

// With no range lines the 5.00 mm defaults are not applied either, even for a bifocal: the
// position stays unspecified and the calculation keeps its zeros.
TEST_F(DriverSteps, RangeBlankPositionWithoutLines) {
  driver.calc = &calc;
  driver.rangeblankposition(2, "NONE", "BIFOCAL");
  EXPECT_FALSE(calc.rxrec.blankpositionspecified);
  EXPECT_EQ(calc.rxrec.blankh, 0);
}

// Works on the lines already in ranges, as nothing is in the catalogue here. Lines of another code
// are passed over, and a PfD of 2 sets the flag.
TEST_F(DriverSteps, RangeDesignDecentre) {
  ranges.Add(rangeline("PROG", "70", "", "", "2"));
  driver.rangedesigndecentre("OTHER");
  EXPECT_FALSE(driver.designdecentre);
  driver.rangedesigndecentre("PROG");
  EXPECT_TRUE(driver.designdecentre);
}

TEST_F(DriverSteps, SegmentTests) {
  struct C {
    const char* descrip;
    bool round, flat;
  };
  // Besides the words, a letter followed by two digits decides: R28 is round, and D28, S35 and C28
  // are flat. One digit is too few, as in R2, and the X in RX28A breaks the pattern. Case and
  // doubled spaces do not matter. The two tests are independent, so "C28 R25" passes both.
  for (const C& c : {C{"ROUND SEG", true, false}, C{"BIFOCAL R28", true, false}, C{"round", true, false},
                     C{"R2", false, false}, C{"RX28A", false, false}, C{"FT 28", false, false},
                     C{"D28", false, true}, C{"S35", false, true}, C{"flat", false, true},
                     C{"Curve  top", false, true}, C{"C28 R25", true, true}, C{"", false, false},
                     C{"F2", false, false}}) {
    EXPECT_EQ(driver.isroundsegment(c.descrip), c.round) << c.descrip;
    EXPECT_EQ(driver.isflattopsegment(c.descrip), c.flat) << c.descrip;
  }
}

// A 50 mm round shape decentred by h0; need = 2 x (25.00 + |hmove|) + 2 x 1.00 allowance.
TEST_F(DriverSteps, FitDesignDecentration) {
  struct C {
    const char* name;
    int h0, msu;
    std::vector<std::string> dias;
    int hmove, newmsu;
  };
  // Each step takes 1.00 mm off the decentration, towards zero from either side. At 11.95 the need
  // is 2 x 36.95 + 2.00 = 75.90. Three steps leave 8.95, and 69.91 fits the 70 blank. Starting
  // from 20.00, ten steps leave 10.00 and a need of 72.00, and that result is kept although 55 is
  // still too small.
  const C cases[] = {
      // Step 2 needs 71.91 mm, step 3 69.91 mm (the points are rounded to whole hundredths
      // before the distance is taken): stops at the third step.
      {"stops at the third step", 1195, 7590, {"65", "70"}, 895, 6991},
      {"negative decentration", -1195, 7590, {"70"}, -895, 6991},
      {"a stock blank already holds it", 1195, 7590, {"70", "80"}, 1195, 7590},
      {"ten steps at most", 2000, 9200, {"55"}, 1000, 7200},
      {"no range holds the power", 1195, 7590, {}, 1195, 7590},
  };
  for (const C& c : cases) {
    calc.rxrec.clear();
    calc.makeboxshape(50, 50, 50);
    // The power that the range rules are tested with. The default rules hold -2.00.
    calc.rxrec.sph = -200;
    calc.rxrec.hmove = c.h0;
    calc.rxrec.msu = c.msu;
    calc.rxrec.CalcSafetyAllowance = 100;
    ranges.Clear();
    for (const std::string& d : c.dias) ranges.Add(rangeline("PROG", d, "", "", "2"));
    // A line is still present here, but its rules exclude -2.00. This tests the power match and
    // not an empty list.
    if (c.dias.empty()) ranges.Add(rangeline("PROG", "70", "", "", "2", "2:0:6:2:B"));
    driver.calc = &calc;
    driver.fitdesigndecentration();
    EXPECT_EQ(calc.rxrec.hmove, c.hmove) << c.name;
    EXPECT_EQ(calc.rxrec.msu, c.newmsu) << c.name;
  }
}

// Adds service data for a 65 mm blank. The step reads the calculation and writes to the eye
// result, so the driver is pointed at both before a test runs.
class ServiceResults : public DriverSteps {
 protected:
  void SetUp() override {
    // The base set-up is hidden by this one and has to be called by name.
    DriverSteps::SetUp();
    v.dataloaded = true;
    v.blankdia = 65;
    v.SFManufname = "Acme";
    v.SFLensname = "Blank 65";
    v.SFManufcode = "AC";
    v.Lenscode = "B65";
    v.nominalcurve = 450;
    calc.Vezquarodata = &v;
    driver.calc = &calc;
    driver.eye = &results.righteye;
  }
  // Builds the expected text with the same functions as the calculation, so the test does not
  // depend on the wording or the language.
  std::string diamessage(int msu) const { return calcmess(cmSfdiatoosmall) + padhundredths6(msu); }
  Vezquarocalcdefn v;
};

TEST_F(ServiceResults, DiameterMessage) {
  struct C {
    int msu;
    bool allowprism;
    int decent;
    bool error, warning;
    int sugg;
  };
  // The need is in hundredths and the blank in whole millimetres. 65.15 passes without a word,
  // 65.30 and 67.00 warn, and 67.10 is an error. Where decentration by prism is allowed, the same
  // 67.10 becomes a warning with a suggested decentration of 3.50, and 65.30 suggests 1.50.
  for (const C& c : {C{6515, false, 0, false, false, 0}, C{6530, false, 0, false, true, 0},
                     C{6700, false, 0, false, true, 0}, C{6710, false, 0, true, false, 0},
                     C{6710, true, 100, false, true, 350}, C{6530, true, 0, false, true, 150}}) {
    calc.errorlist.Clear();
    calc.warnlist.Clear();
    results.righteye.clear();
    // The rows that allow no prism expect 0, so the field starts there.
    results.righteye.SuggDecbyPrism = 0;
    calc.rxrec.msu = c.msu;
    calc.rxrec.decentrationbyprism = c.decent;
    v.AllowDecentrationbyPrism = c.allowprism;
    driver.serviceeyeresults();
    EXPECT_EQ(results.righteye.errorstr, c.error ? diamessage(c.msu) : "") << c.msu;
    EXPECT_EQ(results.righteye.warnstr, c.warning ? diamessage(c.msu) : "") << c.msu;
    EXPECT_EQ(results.righteye.SuggDecbyPrism, c.sugg) << c.msu;
  }
  // These come from the service data and not from the row, so one check after the last call is
  // enough. The inventory code is the lens code followed by the maker's code, B65 and AC.
  EXPECT_EQ(results.righteye.SFInvencode, "B65AC");
  EXPECT_EQ(results.righteye.SFLensname, "Blank 65");
  EXPECT_EQ(results.righteye.nominal, 450);
  EXPECT_EQ(results.righteye.blankdia, 65);
}

TEST_F(ServiceResults, BlankEdgeAndCentre) {
  // 60.00 fits the 65 mm blank, so no diameter message mixes with the two expected below.
  calc.rxrec.msu = 6000;
  calc.rxrec.front = 400;
  calc.rxrec.Asphpercent = 100;
  calc.rxrec.centsub = 250;
  calc.rxrec.thickedge = 1200;
  calc.rxrec.thickedgeangle = 180;
  // The table is indexed by degree, so the radius is set at the angle of the thickest edge.
  calc.rxrec.shaperadius[180] = 2500;
  results.righteye.actual = 400;
  // The same 2.50 as the lens centre, and a warning is still expected: a blank with nothing to
  // spare counts as too thin.
  v.Blankcentresubs = 250;
  v.Blankedgesubs = 300;
  driver.serviceeyeresults();
  // A blank edge far short of the lens edge stays a warning.
  ASSERT_EQ(calc.warnlist.Count(), 2);
  EXPECT_EQ(calc.warnlist[0], calcmess(cmSfedgetoothin));
  EXPECT_EQ(calc.warnlist[1], calcmess(cmSfcentretoothin));
  EXPECT_TRUE(calc.errorlist.Empty());
  // The eye result carries just the first of the two warnings, while the list has both.
  EXPECT_EQ(results.righteye.warnstr, calcmess(cmSfedgetoothin));
  EXPECT_EQ(calc.debuglog.IndexOf("WARN Blank has centre of 2.50 centre of lens is 2.50"), calc.debuglog.Count() - 1);
  // A search from position 0 back is a test for the start of the line. The edge figure that
  // follows is left open.
  EXPECT_EQ(calc.debuglog[calc.debuglog.Count() - 2].rfind("WARN Blank has edge of ", 0), 0u);
}

TEST_F(ServiceResults, CribOvalAndKnifeWarnings) {
  struct C {
    bool crib;
    int err;
    bool oval, flaky;
    int engine;
    std::vector<std::string> warnings;
  };
  // A crib edge that cannot be reached hides the oval and knife warnings; without it both are
  // given. The figure in brackets is the 8.00 centre plus the 1.50 error and a further 0.10.
  // Errors of 9999 and of 5 bring the warning without a figure. With engine code 2 none of them is
  // given.
  const C cases[] = {
      {true, 150, true, true, 0, {calcmess(cmCribedge) + " (9.60)"}},
      {true, 9999, false, false, 0, {calcmess(cmCribedge)}},
      {true, 5, false, false, 0, {calcmess(cmCribedge)}},
      {false, 0, true, true, 0, {calcmess(cmOvaledge), calcmess(cmKnifeaway)}},
      {false, 0, false, true, 0, {calcmess(cmKnifeaway)}},
      {true, 150, true, true, 2, {}},
  };
  for (const C& c : cases) {
    calc.warnlist.Clear();
    calc.rxrec.msu = 6000;
    calc.rxrec.centsub = 800;
    calc.rxrec.Minthkcdnotposs = c.crib;
    calc.rxrec.Minthkcderror = c.err;
    calc.rxrec.Ovaledgeerror = c.oval;
    calc.rxrec.Flakyedge = c.flaky;
    v.Enginecode = c.engine;
    driver.serviceeyeresults();
    EXPECT_EQ(calc.warnlist.Lines(), c.warnings) << c.err << c.engine;
  }
}

}  // namespace
