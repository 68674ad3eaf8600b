/*
 * Runs checkranges over small catalogues built in memory and checks the error lines, the catalogue
 * diameter written back to the input record and the notes left beside them. The fixture keeps the
 * range lines in one list and, per lens code, their row numbers in another; tests fill both
 * through lines(), set the ordered eyes and call run(). Lab limits and message hooks are shared
 * state, so they have to be put back after a change. Some tests call the stock, finished-lens and
 * allowance functions directly.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/QZRLib.h"
#include "base/qzrsystem.h"
#include "catalogue/dataobj.h"
#include "catalogue/lensdetail.h"
#include "catalogue/techdetail.h"
#include "order/labunits.h"
#include "order/qzrdatadefn.h"
#include "order/rangechecks.h"
#include "traces/lensoptics.h"
#include "traces/radiilist.h"

namespace {

// Range line: code, dia, type, add1 low/high, add2 low/high, hdec, vdec, inset, prism, rules,
// prism for decentration, supplier.
std::string rl(const std::string& code, const std::string& dia, const std::string& type, const std::string& rules,
               const std::string& add1lo = "", const std::string& add1hi = "", const std::string& prism = "",
               const std::string& pfd = "", const std::string& supplier = "", const std::string& add2lo = "",
               const std::string& add2hi = "") {
  // The second add comes last in the parameters, so calls without one can leave it out, but it
  // goes straight after the first add in the line. The run of commas behind it leaves hdec, vdec
  // and inset empty, which keeps prism, rules and the later fields in their places.
  return code + "," + dia + "," + type + "," + add1lo + "," + add1hi + "," + add2lo + "," + add2hi + ",,,," +
         prism + "," + rules + "," + pfd + "," + supplier;
}

class RangeTest : public ::testing::Test {
 protected:
  // Tests that loop over cases call this by hand, since the fixture is built once for a whole test
  // and the rows of an earlier case would otherwise stay in the catalogue.
  void SetUp() override {
    resetlabunits();
    q.clearinputrec();
    q.dataobj->rangedatalist.Clear();
    q.dataobj->rangehashedlist.Clear();
    q.dataobj->rangedatalist.Add("Code,Dia,Type");
  }
  void TearDown() override { resetlabunits(); }

  // Adds the lines of a code to the catalogue.
  void lines(const std::string& code, const std::vector<std::string>& ls) {
    std::string rows;
    for (const auto& l : ls) {
      // Count() is read before the line is added, so it is the row the line is about to take. The
      // heading holds row 0, and two lines added after it give "1;2" under their code.
      rows += (rows.empty() ? "" : ";") + std::to_string(q.dataobj->rangedatalist.Count());
      q.dataobj->rangedatalist.Add(l);
    }
    q.dataobj->rangehashedlist.Add(code, rows);
  }
  void right(const std::string& code, const std::string& sph, const std::string& dia) {
    q.inp.rlenscode = code;
    q.inp.rsph = sph;
    q.inp.rphysicaldia = dia;
  }
  void left(const std::string& code, const std::string& sph, const std::string& dia) {
    q.inp.llenscode = code;
    q.inp.lsph = sph;
    q.inp.lphysicaldia = dia;
  }
  StringList run() {
    StringList errors;
    checkranges(q, errors);
    return errors;
  }

  tQZRDatadefn q;
};

TEST_F(RangeTest, MakelistSortsAndStripsOnlyThePrefix) {
  lines("SV", {rl("SV", "70", "V", "-6:0:6:2:B"), rl("SV", "100", "V", "-6:0:6:2:B"),
               rl("SV", "8", "V", "-6:0:6:2:B")});
  StringList got;
  Makerangedatalist(q, " sv ", got);
  ASSERT_EQ(got.Count(), 3);
  EXPECT_EQ(got[0], rl("SV", "100", "V", "-6:0:6:2:B"));
  EXPECT_EQ(got[1], rl("SV", "70", "V", "-6:0:6:2:B"));
  EXPECT_EQ(got[2], rl("SV", "8", "V", "-6:0:6:2:B"));
}

TEST_F(RangeTest, MakelistKeepsCatalogueOrderWithSupplier) {
  lines("SV", {rl("SV", "70", "V", "-6:0:6:2:B", "", "", "", "", "ACME"), rl("SV", "65", "V", "-6:0:6:2:B")});
  StringList got;
  Makerangedatalist(q, "SV", got);
  ASSERT_EQ(got.Count(), 2);
  EXPECT_EQ(got[0].substr(0, 6), "SV,70,");
}

TEST_F(RangeTest, NoRangeData) {
  right("NONE", "2.00", "65");
  // These marker values must survive: a code without range lines leaves the eye's catalogue fields
  // alone, and the outcome is a log entry, not an error.
  q.inp.rcatdia = 55;
  q.inp.rcatsupp = "X";
  EXPECT_EQ(run().Count(), 0);
  EXPECT_EQ(q.inp.rcatdia, 55);
  EXPECT_EQ(q.inp.rcatsupp, "X");
  EXPECT_GE(q.Externalloglist->IndexOf("No range data"), 0);
}

TEST_F(RangeTest, EyeWithoutPowerIsNotChecked) {
  lines("SV", {rl("SV", "65", "V", "-6:0:6:2:B")});
  q.inp.rlenscode = "SV";
  q.inp.rcatdia = 42;
  EXPECT_EQ(run().Count(), 0);
  EXPECT_EQ(q.inp.rcatdia, 42);
}

struct LineCase {
  const char* name;
  std::string sph, cyl, add, dia;
  std::vector<std::string> ranges;
  std::string error;  // expected right-eye line, empty for none
  int catdia;
};

TEST_F(RangeTest, LineCases) {
  // A larger blank than ordered is taken when it fits, 68 mm going to the 70 mm line. In the
  // refused entries the catalogue diameter ends at 0. With a second add range of 1.00 to 3.00,
  // 2.50 passes while 2.25 is refused although it lies between the ends; the range 1.00 to 1.25
  // accepts 1.25. Messages are compared exactly, so the blanks left by an empty cylinder or add
  // count too.
  const std::vector<LineCase> cases = {
      {"accepted", "2.00", "", "", "65", {rl("L", "65", "V", "-6:0:6:2:B"), rl("L", "70", "V", "-6:0:6:2:B")}, "", 65},
      {"larger blank", "2.00", "", "", "68", {rl("L", "65", "V", "-6:0:6:2:B"), rl("L", "70", "V", "-6:0:6:2:B")}, "", 70},
      {"power in no range", "10.00", "", "", "60", {rl("L", "65", "V", "-6:0:6:2:B"), rl("L", "70", "V", "-6:0:6:2:B")},
       "Right Invalid Power (Sph:10.00   Diameter:60)", 0},
      {"cylinder and add in message", "10.00", "1.00", "", "60", {rl("L", "70", "V", "-6:0:6:2:B")},
       "Right Invalid Power (Sph:10.00 Cyl:1.00  Diameter:60)", 0},
      {"diameter above all, power held below", "2.00", "", "", "75",
       {rl("L", "65", "V", "-6:0:6:2:B"), rl("L", "70", "V", "-6:0:6:2:B")},
       "Right Invalid Power (Sph:2.00  ) Diameter 75 Above Maximum value 70", 0},
      {"diameter above all, power nowhere", "10.00", "", "", "75",
       {rl("L", "65", "V", "-6:0:6:2:B"), rl("L", "70", "V", "-6:0:6:2:B")},
       "Right Invalid Diameter 75 (Above Maximum value:70)", 0},
      {"add outside", "1.00", "", "4.00", "65", {rl("L", "65", "V", "-6:0:6:2:B", "0.75", "3.50")},
       "Right Invalid Add 4.00", 0},
      {"add inside", "1.00", "", "2.00", "65", {rl("L", "65", "V", "-6:0:6:2:B", "0.75", "3.50")}, "", 65},
      {"second add on step", "1.00", "", "2.50", "65",
       {rl("L", "65", "V", "-6:0:6:2:B", "0.75", "0.75", "", "", "", "1.00", "3.00")}, "", 65},
      {"second add off step", "1.00", "", "2.25", "65",
       {rl("L", "65", "V", "-6:0:6:2:B", "0.75", "0.75", "", "", "", "1.00", "3.00")}, "Right Invalid Add 2.25", 0},
      {"narrow second add", "1.00", "", "1.25", "65",
       {rl("L", "65", "V", "-6:0:6:2:B", "0.75", "0.75", "", "", "", "1.00", "1.25")}, "", 65},
      {"power held only by a smaller blank", "2.00", "", "", "70",
       {rl("L", "60", "V", "-6:0:6:2:B"), rl("L", "70", "V", "-6:0:0:2:B")},
       "Right Invalid Power (Sph:2.00  Diameter Required:70) Diameter Available 60", 0},
  };
  for (const auto& c : cases) {
    SetUp();
    lines("L", c.ranges);
    right("L", c.sph, c.dia);
    q.inp.rcyl = c.cyl;
    q.inp.radd = c.add;
    q.inp.rlensform = 5;
    const StringList errors = run();
    if (c.error.empty()) {
      EXPECT_EQ(errors.Count(), 0) << c.name << ": " << errors.Text();
    } else {
      ASSERT_EQ(errors.Count(), 1) << c.name;
      EXPECT_EQ(errors[0], c.error) << c.name;
    }
    EXPECT_EQ(q.inp.rcatdia, c.catdia) << c.name;
  }
}

TEST_F(RangeTest, DiameterFailRecorded) {
  lines("L", {rl("L", "65", "V", "-6:0:6:2:B"), rl("L", "70", "V", "-6:0:6:2:B")});
  right("L", "10.00", "75");
  run();
  // The failure is kept both in the common record and in the right eye's own, and the input record
  // gets the largest blank, 70, as text.
  EXPECT_TRUE(q.Rangecheck.Rangecheckdiafail);
  EXPECT_TRUE(q.RRangecheck.Rangecheckdiafail);
  EXPECT_EQ(q.RRangecheck.Rangechecklargestdia, 70);
  EXPECT_EQ(q.RRangecheck.Rangecheckpdia, 75);
  EXPECT_EQ(q.inp.rmaxpossdia, "70");
}

TEST_F(RangeTest, AddZeroByLensForm) {
  struct C {
    int form;
    std::string sph, lo, hi;
    bool ok;
  };
  // No add is ordered in these cases. Against 0.75 to 3.50, form 1 passes and form 5 is refused,
  // but form 5 passes when both limits are the same 1.00 or when the sphere is empty.
  for (const C& c : std::vector<C>{{1, "1.00", "0.75", "3.50", true},
                                   {5, "1.00", "0.75", "3.50", false},
                                   {5, "1.00", "1.00", "1.00", true},
                                   {5, "", "0.75", "3.50", true}}) {
    SetUp();
    lines("P", {rl("P", "65", "V", "-6:0:6:2:B", c.lo, c.hi)});
    right("P", c.sph, "65");
    if (c.sph.empty()) q.inp.rcyl = "0.50";
    q.inp.rlensform = c.form;
    EXPECT_EQ(run().Count() == 0, c.ok) << c.form << " " << c.lo << " " << c.sph;
  }
}

TEST_F(RangeTest, PrismWithMaximumAndComponents) {
  lines("P", {rl("P", "65", "V", "-6:0:6:2:B", "", "", "2.00")});
  right("P", "1.00", "65");
  q.inp.rsprism = "2.50";
  StringList errors = run();
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors[0], "Right Invalid Prism 2.50(Max:2.00)");

  SetUp();
  lines("P", {rl("P", "65", "V", "-6:0:6:2:B", "", "", "2.00")});
  right("P", "1.00", "65");
  // Neither component exceeds the maximum of 2.00 alone. Together they make the square root of
  // 2.25 + 4.00, which is 2.50, and that is refused.
  q.inp.rhprism = "1.50";
  q.inp.rhprismdir = "IN";
  q.inp.rvprism = "2.00";
  q.inp.rvprismdir = "UP";
  errors = run();
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors[0], "Right Invalid Prism 1.50 IN 2.00 UP (Max:2.00)");
}

TEST_F(RangeTest, SafetyFrameBeyondLimits) {
  // The range reaches 40.00, so the sphere of 35.00 is within it and the refusal comes with the
  // safety frame type. The message names the diameter, and the largest possible diameter becomes
  // 0.
  lines("S", {rl("S", "65", "V", "-40:0:40:2:B")});
  right("S", "35.00", "65");
  q.inp.frametypecode = 6;
  const StringList errors = run();
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors[0], "Right Invalid Diameter 65");
  EXPECT_EQ(q.inp.rmaxpossdia, "0");

  SetUp();  // without range lines the line has no eye word
  right("NONE", "35.00", "65");
  q.inp.frametypecode = 7;
  const StringList errors2 = run();
  ASSERT_EQ(errors2.Count(), 1);
  EXPECT_EQ(errors2[0], "Invalid Power (Sph:35.00  Diameter:65)");
}

TEST_F(RangeTest, SupraLimitsWidenedForBothEyesAndRestored) {
  supralimitmin = -400;
  supralimitmax = 400;
  for (int form : {0, 2}) {
    SetUp();
    // SetUp calls resetlabunits, so the limits are set again after it. They count hundredths: 400
    // is 4.00, which the left sphere of 6.00 exceeds and the right sphere of 1.00 does not.
    supralimitmin = -400;
    supralimitmax = 400;
    lines("F", {rl("F", "65", "F", "-10:0:10:2:B")});
    right("F", "1.00", "65");
    left("F", "6.00", "65");
    q.inp.frametypecode = 3;
    q.inp.shapesource = "1";
    // The supply form is given for the right eye, yet form 2 lifts the limit for the left as well.
    // Form 0 keeps it, and the left eye is refused.
    q.inp.rlabsupplyformcode = form;
    const StringList errors = run();
    if (form == 2) {
      EXPECT_EQ(errors.Count(), 0) << errors.Text();
    } else {
      ASSERT_EQ(errors.Count(), 1);
      EXPECT_EQ(errors[0], "Left Power greater than Frame type limit");
    }
    EXPECT_EQ(supralimitmin, -400);
    EXPECT_EQ(supralimitmax, 400);
  }
}

TEST_F(RangeTest, SubmitOutsideRangeNotesMergeIntoBoth) {
  lines("L", {rl("L", "60", "V", "-6:0:6:2:B"), rl("L", "70", "V", "-6:0:0:2:B")});
  right("L", "2.00", "70");
  left("L", "2.00", "70");
  // Without this setting the order is refused, as in the last entry of LineCases: the 70 mm line
  // does not hold +2.00 and the 60 mm line does. With it the error turns into a note in front of
  // the text in specins, and the same note for both eyes is written once with "Both".
  q.Usersessiondata->SubmitOutsideRange = true;
  q.inp.specins = "Keep cool";
  EXPECT_EQ(run().Count(), 0);
  EXPECT_EQ(q.inp.specins, "Both Diameter Required:60 Keep cool");
  // A second check does not repeat the note.
  EXPECT_EQ(run().Count(), 0);
  EXPECT_EQ(q.inp.specins, "Both Diameter Required:60 Keep cool");
}

TEST_F(RangeTest, StockSubstitution) {
  int stock = 0, range = 0, diff = 0;
  // The first call refuses and sets diff to -9999. The later ones compare the sags at 65 and 60
  // mm, and the last number before the results is the limit on their difference: the same lens
  // passes at 1000 and is refused at 1.
  EXPECT_FALSE(canusestocklens(400, 0, 100, 1500, 60, 65, 100, stock, range, diff));
  EXPECT_EQ(diff, -9999);
  EXPECT_TRUE(canusestocklens(400, 0, 0, 1500, 60, 65, 1000, stock, range, diff));
  EXPECT_EQ(stock, calcsag(400, 6500, 1500, 100));
  EXPECT_EQ(range, calcsag(400, 6000, 1500, 100));
  EXPECT_EQ(diff, stock - range);
  EXPECT_FALSE(canusestocklens(400, 0, 0, 1500, 60, 65, 1, stock, range, diff));
  EXPECT_TRUE(canusestocklens(400, 0, 0, 1500, 62, 0, 1000, stock, range, diff));  // stock 65
  EXPECT_EQ(stock, calcsag(400, 6500, 1500, 100));

  // In the check: the 60 mm finished line is noted and the 65 mm line used.
  lines("F", {rl("F", "60", "F", "-6:0:6:2:B"), rl("F", "65", "F", "-6:0:6:2:B")});
  right("F", "4.00", "58");
  q.inp.rrefindex = 1500;
  q.inp.shapesource = "1";
  q.Subs_Saving = 1000;
  EXPECT_EQ(run().Count(), 0);
  EXPECT_EQ(q.inp.rcatdia, 65);
  EXPECT_EQ(q.Rangecheck.Supracheckstr, "60 Can use 65 stock instead");
  EXPECT_EQ(q.inp.Finsubs.rcatsag, calcsag(400, 6500, 1500, 100));

  // Without a 65 mm line the 60 mm line stands in.
  SetUp();
  lines("F", {rl("F", "60", "F", "-6:0:6:2:B")});
  right("F", "4.00", "58");
  q.inp.rrefindex = 1500;
  q.inp.shapesource = "1";
  q.Subs_Saving = 1000;
  EXPECT_EQ(run().Count(), 0);
  EXPECT_EQ(q.inp.rcatdia, 60);
}

// A 65 mm blank with prism for decentration and an 80 mm blank, both holding +2.00.
void decentrationorder(tQZRDatadefn& q, const std::string& dia) {
  q.inp.rlenscode = "D";
  q.inp.rsph = "2.00";
  q.inp.rphysicaldia = dia;
  q.inp.shapesource = "1";
  q.inp.rpd = "25.00";  // 5 mm inside the box centre
  q.inp.rht = "0";
  // Lengths in the shape are hundredths of a millimetre: a circle of 20 mm radius in a box 40 mm
  // wide, with 20 mm between the lenses. Half of 40 + 20 is 30 mm, so a pupil distance of 25 mm
  // lies 5 mm nearer the nose. The radii go in by whole degrees, 0 to 359, before makexylists is
  // called.
  tradiilist& s = *q.inpshapelist;
  s.clear();
  for (int i = 0; i < 360; ++i) s.addradiilist(i, 2000);
  s.makexylists();
  s.a = 4000;
  s.b = 4000;
  s.dbl = 2000;
}

TEST_F(RangeTest, DecentrationOfASmallerBlank) {
  const std::string small = rl("D", "65", "V", "-6:0:6:2:B", "", "", "4.00", "1");
  const std::string large = rl("D", "80", "V", "-6:0:6:2:B");
  struct C {
    const char* name;
    bool withlarge, apref70;
    std::string dia;
    int catdia;
    bool decentred;
    int calls;
  };
  // The hook count tells the paths apart. It is 1 when the small blank is the one blank on offer,
  // whether or not decentration succeeds, and 0 when the 80 mm line exists, even if the preference
  // then chooses the decentred 65 mm blank.
  for (const C& c : std::vector<C>{{"only the small blank", false, false, "70", 65, true, 1},
                                   {"larger blank without preference", true, false, "70", 80, false, 0},
                                   {"70 mm preference", true, true, "70", 65, true, 0},
                                   {"too far to decentre", false, false, "74", 65, false, 1}}) {
    SetUp();
    if (c.withlarge)
      lines("D", {small, large});
    else
      lines("D", {small});
    decentrationorder(q, c.dia);
    int calls = 0;
    // The lambda holds a reference to the local counter and the hook outlives this pass of the
    // loop, so it must be cleared before the counter goes out of scope.
    rangecheckhooks().processmessages = [&calls] { ++calls; };
    StringList errors;
    checkranges(q, errors, true, true, "Sph", "Cyl", false, c.apref70);
    rangecheckhooks().processmessages = nullptr;
    EXPECT_EQ(calls, c.calls) << c.name;
    EXPECT_EQ(q.inp.rcatdia, c.catdia) << c.name << " " << errors.Text();
    EXPECT_EQ(!q.inp.rdecbyprism.empty(), c.decentred) << c.name << " " << q.inp.rdecbyprism;
    // The shape needs 3.50 mm towards the centre; at 74 mm no decentration is enough.
    if (c.decentred) {
      EXPECT_EQ(q.inp.rdecbyprism, "3.50") << c.name;
    }
    // At 74 mm the catalogue diameter still ends at 65 while an error is given, so a filled
    // diameter does not by itself mean that the order was accepted.
    EXPECT_EQ(errors.Count(), c.dia == "74" ? 1 : 0) << c.name;
  }
}

TEST_F(RangeTest, InfinishedrangeTintedStock) {
  lines("F", {rl("F", "65", "F", "-6:0:6:2:B")});
  right("F", "1.00", "65");
  q.inp.rcatdia = 70;
  q.inp.ropc = "OPC";
  q.dataobj->RTechdata = std::make_unique<lens_techdefn>();
  q.dataobj->RTechdata->d.incode = "F";
  q.dataobj->RTechdata->d.inCanTintWhenStock = true;
  // Both flags start opposite to the expected result, which shows that infinishedrange writes
  // them, also for the left eye that has no lens.
  bool r = false, l = true;
  infinishedrange(q, r, l);
  EXPECT_TRUE(r);
  EXPECT_FALSE(l);
  EXPECT_EQ(q.inp.rcatdia, 65);
  EXPECT_TRUE(q.inp.ropc.empty());

  q.inp.rcatdia = 70;
  q.inp.ropc = "OPC";
  q.inp.rtintcode = "BROWN";
  // The order now has a tint that the stock lens cannot take. The refusal leaves the diameter and
  // ropc as they were, where the accepted case replaced the one and emptied the other.
  q.dataobj->RTechdata->d.inCanTintWhenStock = false;
  infinishedrange(q, r, l);
  EXPECT_FALSE(r);
  EXPECT_EQ(q.inp.rcatdia, 70);
  EXPECT_EQ(q.inp.ropc, "OPC");
}

TEST_F(RangeTest, CatalogueDiameterOfFinishedOnlyLens) {
  // With a finished line alone, 60 mm is refused and 65 named in the message, until the setting
  // below permits other diameters. StockSubstitution, which sets shapesource to "1", gets 58 mm
  // accepted from the same type of line.
  lines("F", {rl("F", "65", "F", "-6:0:6:2:B")});
  right("F", "1.00", "60");
  const StringList errors = run();
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors[0], "Ordered diameter 60 is not in the catalogue, use 65");
  q.Usersessiondata->AllowAnyDiaonStk = true;
  EXPECT_EQ(run().Count(), 0);
}

TEST_F(RangeTest, OrderedDiameterTooSmall) {
  lines("L", {rl("L", "70", "V", "-6:0:6:2:B")});
  right("L", "1.00", "70");
  q.inp.shapesource = "1";
  q.inp.rorddia = 65;
  q.Usersessiondata->WSCheckDia = true;
  const StringList errors = run();
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors[0], "Right Ordered diameter is too small");
}

TEST(SafetyAllowance, Values) {
  // The text is read in hundredths. 0.40 gives 40 and is raised to 50, an empty text takes the
  // second argument unless that is 0, and 3.50 falls back to 50. 1.20 wins over 80, but with the
  // last flag set the same input gives 10.
  EXPECT_EQ(labsafetyallowance("0.40", 0, false), 50);
  EXPECT_EQ(labsafetyallowance("", 0, false), 50);
  EXPECT_EQ(labsafetyallowance("", 120, false), 120);
  EXPECT_EQ(labsafetyallowance("3.50", 0, false), 50);
  EXPECT_EQ(labsafetyallowance("1.20", 80, false), 120);
  EXPECT_EQ(labsafetyallowance("1.20", 80, true), 10);
}

}  // namespace

namespace {

TEST_F(RangeTest, ProgramEventPumpWithoutOwnHook) {
  lines("D", {rl("D", "65", "V", "-6:0:6:2:B", "", "", "4.00", "1")});
  decentrationorder(q, "70");
  int pumped = 0;
  // This hook serves when rangecheckhooks() has none of its own, so it relies on earlier tests
  // having cleared theirs. The order is the small-blank case of DecentrationOfASmallerBlank, which
  // calls the hook once.
  setprocesseventshook([&pumped] { ++pumped; });
  run();
  setprocesseventshook(nullptr);
  EXPECT_EQ(pumped, 1);
  EXPECT_EQ(q.inp.rdecbyprism, "3.50");
}

}  // namespace

namespace {

TEST_F(RangeTest, SupraLimitsRestoredWhenTheCheckIsLeftByAnException) {
  lines("D", {rl("D", "65", "V", "-6:0:6:2:B", "", "", "4.00", "1")});
  decentrationorder(q, "70");
  q.inp.frametypecode = 3;
  q.inp.rlabsupplyformcode = 2;
  supralimitmin = -400;
  supralimitmax = 400;
  // The decentration of the single 65 mm blank is what reaches this hook, so the exception leaves
  // checkranges midway. The limits have to come back while the stack unwinds, since statements
  // after the throwing call are not run.
  rangecheckhooks().processmessages = [] {
    EXPECT_EQ(supralimitmax, 9999);  // widened while the check runs
    throw std::runtime_error("window closed");
  };
  StringList errors;
  EXPECT_THROW(checkranges(q, errors), std::runtime_error);
  rangecheckhooks().processmessages = nullptr;
  EXPECT_EQ(supralimitmin, -400);
  EXPECT_EQ(supralimitmax, 400);
}

}  // namespace
