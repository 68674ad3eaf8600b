// Centration, heights and diameters of the order input record.
#include <functional>
#include <string>
#include <vector>

#include "order/usersession.h"
#include "tests/order/checkfixture.h"

namespace {

using ordercheck::CheckTest;

// Runs the entry checks on the order record in English and with the translated words. A check
// leaves its findings as text in the record, one field per eye for PDs and heights, and the tests
// compare the full text.
class Centration : public CheckTest {
 protected:
  // The label arguments come back at the start of the findings, as in "R PD". The 0.5 is the step
  // a PD must keep to, so 32.2 is refused.
  void checkpd() { inp().InpCheckPD("R", "L", "PD", "NearPD", "Ht", "HtDir", 0.5, mess()); }
  // A shaped order with a right sphere and a 30 mm frame depth.
  void neworder() {
    // The record is replaced as a whole because the tests reuse it; a value or finding left from
    // the case before would change the next one. The left sphere stays empty, and an eye without a
    // sphere gets no finding, so a case for the left eye has to set lsph.
    inp() = tInputdefn{};
    inp().setdefaults();
    inp().shapesource = "1";
    inp().frameb = "30";
    inp().rsph = "+1.00";
  }
};

// The three texts are compared with rpderrlab, lpderrlab and Smallheightlab, the last being the
// offer to confirm an unusual height.
struct pdcase {
  const char* name;
  std::function<void(tInputdefn&)> set;
  std::string right, left, smallheight;  // texts after translation of the pieces marked in want()
};

TEST_P(Centration, PdAndHeights) {
  const std::string incompatible = tr("Height and direction are not compatible");
  // Written without tr(), because this offer stays in English in the translated run too.
  const std::string confirmlow = "Click here to confirm height below recommended";
  // The near PD limit is 22 for one eye and 44 when the PD of 64 covers both. With insets allowed,
  // 2.5 is taken as an inset, but 12 is too large for one and is judged as a near PD. Decentration
  // counts towards the monocular limit: 37 + 1.5 is 38.5, over 38. A minimum height can come from
  // the corridor: 14 plus an allowance of 3.00 is 17.00. Near the top, a depth of 30 less 12
  // leaves 18, so a height of 20 is too high.
  const std::vector<pdcase> cases = {
      {"plain monocular PDs", [](tInputdefn& i) { i.rpd = "32"; i.lsph = "1"; i.lpd = "31.5"; }, "", "", ""},
      {"PD off the step", [](tInputdefn& i) { i.rpd = "32.2"; }, "R PD " + tr("Has to be in steps of") + " 0.5", "",
       ""},
      {"single vision with two PDs", [](tInputdefn& i) { i.rpd = "32"; i.rnearpd = "30"; i.rlensform = 1; },
       "R Only one PD on Single Vision", "", ""},
      {"near PD too small", [](tInputdefn& i) { i.rpd = "32"; i.rnearpd = "20"; },
       "R NearPD " + tr("Below Minimum value") + " 22", "", ""},
      {"near PD of a full PD", [](tInputdefn& i) { i.rpd = "64"; i.rnearpd = "43"; },
       "R NearPD " + tr("Below Minimum value") + " 44", "", ""},
      {"near PD as an inset", [](tInputdefn& i) { i.rpd = "32"; i.rnearpd = "2.5"; i.Inpdefaults.AllowInsetonNearpd = true; },
       "", "", ""},
      {"inset beyond the largest inset is a near PD",
       [](tInputdefn& i) { i.rpd = "32"; i.rnearpd = "12"; i.Inpdefaults.AllowInsetonNearpd = true; },
       "R NearPD " + tr("Below Minimum value") + " 22", "", ""},
      {"bifocal without a near PD", [](tInputdefn& i) { i.rpd = "32"; i.rlensform = 2; },
       "R " + tr("Invalid") + " NearPD", "", ""},
      {"mono limits", [](tInputdefn& i) { i.rpd = "27"; i.Inpdefaults.MinMonopd = 2800; i.Inpdefaults.MaxMonopd = 3800; },
       "R PD " + tr("Below Minimum value") + " 28", "", ""},
      {"mono limits with decentration",
       [](tInputdefn& i) { i.rpd = "37"; i.rdecbyprism = "1.50"; i.Inpdefaults.MinMonopd = 2800; i.Inpdefaults.MaxMonopd = 3800; },
       "R PD + R Decentration " + tr("Above Maximum value") + " 38", "", ""},
      {"mono limits of a full PD", [](tInputdefn& i) { i.rpd = "62"; i.Inpdefaults.MinMonopd = 2800; i.Inpdefaults.MaxMonopd = 3800; },
       "", "", ""},
      {"no PD", [](tInputdefn&) {}, "R " + tr("Needs PD"), "", ""},
      {"no PD on an uncut order", [](tInputdefn& i) { i.shapesource = "0"; }, "", "", ""},
      {"no sphere, no finding", [](tInputdefn& i) { i.rsph.clear(); i.rcyl = "-1.00"; }, "", "", ""},
      {"height needs a value", [](tInputdefn& i) { i.rpd = "32"; i.rhtdircode = 1; i.rlensform = 4; },
       "R Ht needs a value", "", ""},
      {"height 0 with a reference", [](tInputdefn& i) { i.rpd = "32"; i.rht = "0"; i.rhtdircode = 1; i.rlensform = 4; },
       "R " + incompatible, "", ""},
      {"height on the HCL", [](tInputdefn& i) { i.rpd = "32"; i.rht = "2"; i.rhtdircode = 0; }, "R " + incompatible, "",
       ""},
      {"height above the frame", [](tInputdefn& i) { i.rpd = "32"; i.rht = "31"; i.rhtdircode = 3; },
       "R Ht " + tr("Above Maximum value") + " 30", "", ""},
      {"low height above the rim", [](tInputdefn& i) { i.rpd = "32"; i.rht = "6"; i.rhtdircode = 3; }, "R " + incompatible,
       "", ""},
      {"height above the PD",
       [](tInputdefn& i) { i.rpd = "8"; i.rht = "16"; i.rhtdircode = 3; i.frameb = "20"; }, "R Ht > PD", "", ""},
      {"height above the PD passed",
       [](tInputdefn& i) { i.rpd = "8"; i.rht = "16"; i.rhtdircode = 3; i.frameb = "20"; i.PassUnusualvalues = true; },
       "", "", ""},
      {"height above the PD in a deep frame", [](tInputdefn& i) { i.rpd = "8"; i.rht = "16"; i.rhtdircode = 3; }, "", "", ""},
      {"bifocal segment high above the HCL",
       [](tInputdefn& i) { i.rpd = "32"; i.rnearpd = "30"; i.rlensform = 2; i.rht = "5"; i.rhtdircode = 1; },
       "R " + incompatible, "", ""},
      {"varifocal above the HCL", [](tInputdefn& i) { i.rpd = "32"; i.rlensform = 4; i.rht = "5"; i.rhtdircode = 1; }, "", "",
       ""},
      {"bifocal in a shallow frame",
       [](tInputdefn& i) { i.rpd = "32"; i.rnearpd = "30"; i.rlensform = 2; i.rht = "5"; i.rhtdircode = 1; i.frameb = "25"; },
       "", "", ""},
      {"outside the middle half of the box", [](tInputdefn& i) { i.rpd = "32"; i.rlensform = 4; i.rht = "3"; i.rboxht = "2"; i.rhtdircode = 2; i.frameb = "40"; },
       "", "", ""},
      {"box height beyond three quarters", [](tInputdefn& i) { i.rpd = "32"; i.rlensform = 4; i.rht = "3"; i.rboxht = "12"; i.rhtdircode = 1; i.frameb = "40"; },
       "R " + incompatible, "", ""},
      {"height without a reference", [](tInputdefn& i) { i.rpd = "32"; i.rht = "10"; i.rhtdircode = -1; },
       "R " + tr("Invalid") + " HtDir", "", ""},
      {"below the lens minimum",
       [](tInputdefn& i) { i.rpd = "32"; i.rminfittht = "16"; i.rht = "15.5"; i.rhtdircode = 3; },
       std::string("R ") + (GetParam() ? "Hoehe unter 16 mm" : "Height below minimum(16)"), "", ""},
      {"below the lens minimum and the allowance",
       [](tInputdefn& i) { i.rpd = "32"; i.rminfittht = "16"; i.rht = "14.5"; i.rhtdircode = 3; },
       std::string("R ") + (GetParam() ? "Hoehe unter 16 mm" : "Height below minimum(16)"), "", confirmlow},
      {"low height confirmed",
       [](tInputdefn& i) { i.rpd = "32"; i.rminfittht = "16"; i.rht = "15.5"; i.rhtdircode = 3; i.smallheightconfirmed = true; },
       "", "", ""},
      {"low height confirmed but below the allowance",
       [](tInputdefn& i) { i.rpd = "32"; i.rminfittht = "16"; i.rht = "14.5"; i.rhtdircode = 3; i.smallheightconfirmed = true; },
       std::string("R ") + (GetParam() ? "Hoehe unter 16 mm" : "Height below minimum(16)"), "", ""},
      {"minimum from the corridor",
       [](tInputdefn& i) { i.rpd = "32"; i.rcorridor = "14"; i.Inpdefaults.LabCorridorAllowance = 300; i.rht = "15"; i.rhtdircode = 3; },
       std::string("R ") + (GetParam() ? "Hoehe unter 17.00 mm" : "Height below minimum(17.00)"), "", confirmlow},
      {"too near the top",
       [](tInputdefn& i) { i.rpd = "32"; i.rminfittht = "14"; i.rfittfromtop = "-12"; i.rht = "20"; i.rhtdircode = 3; },
       std::string("R ") + (GetParam() ? "Hoehe zu nah am Rand 12[Frame Depth=30]"
                                       : "Height is too near the top of the frame for this lens(-12)[Frame Depth=30]"),
       "", "Click here to confirm height above recommended"},
      {"frame too shallow for the lens",
       [](tInputdefn& i) { i.rpd = "32"; i.rminfittht = "10"; i.rminframeb = "32"; i.rht = "15"; i.rhtdircode = 3; },
       "R Frame depth is below needed for this lens", "", ""},
      {"references of the two eyes differ",
       [](tInputdefn& i) {
         // Both heights would pass alone. The directions 1 and 2 differ between the eyes, and the
         // finding goes to the left eye only.
         i.frameb = "25"; i.rpd = "32"; i.rht = "2"; i.rhtdircode = 1; i.lsph = "1"; i.lpd = "32"; i.lht = "2"; i.lhtdircode = 2;
       },
       "", "L " + incompatible, ""},
  };
  // In hundredths, so 1.00 mm. With a minimum of 16, a height of 15.5 is within the allowance, and
  // confirming it clears the finding. A height of 14.5 is 1.5 mm short: it brings the offer to
  // confirm as well, and its finding stays when smallheightconfirmed is set.
  minheightallowance = 100;
  for (const pdcase& c : cases) {
    neworder();
    c.set(inp());
    // Where a translation holds the mark <xx>, the number goes in its place; a text without the
    // mark gets the number in brackets at its end. That is why some expected texts choose on
    // GetParam() instead of using tr().
    checkpd();
    EXPECT_EQ(inp().rpderrlab, c.right) << c.name;
    EXPECT_EQ(inp().lpderrlab, c.left) << c.name;
    EXPECT_EQ(inp().Smallheightlab, c.smallheight) << c.name;
  }
}

// The same PD of 64.5 for both eyes is the distance between the two, and half of it, 32.25, is off
// the 0.5 step. The halves become 32.00 and 32.50, which keep to the step and still add up to
// 64.5.
TEST_P(Centration, ForceMonoSplitsAFullPd) {
  neworder();
  inp().Inpdefaults.ForceMono = true;
  inp().lsph = "+1.00";
  inp().rpd = "64.5";
  inp().lpd = "64.5";
  checkpd();
  EXPECT_EQ(inp().rpd, "32.00");
  EXPECT_EQ(inp().lpd, "32.50");
  EXPECT_EQ(inp().rpderrlab, "");
  EXPECT_EQ(inp().lpderrlab, "");
  // Monocular PDs stay as they are.
  neworder();
  inp().Inpdefaults.ForceMono = true;
  inp().lsph = "+1.00";
  inp().rpd = "31";
  inp().lpd = "33";
  checkpd();
  // The values are unchanged but rewritten with two decimals, so a comparison with the entered
  // "31" would fail.
  EXPECT_EQ(inp().rpd, "31.00");
  EXPECT_EQ(inp().lpd, "33.00");
}

// A near PD entered without a distance PD is checked as if it were the PD, which is why the left
// finding says "PD", and is then returned to the near field with the distance field left empty.
TEST_P(Centration, OnlyANearPdIsPutBack) {
  neworder();
  inp().rnearpd = "31";
  inp().lsph = "1";
  // 70 is a PD for both eyes and is measured against the full limit of 65.00, not the monocular
  // limit of 33.00. ForceMono still halves it, so the near field ends as 35.00 despite the
  // finding.
  inp().lnearpd = "70";
  inp().Inpdefaults.ForceMono = true;
  inp().Inpdefaults.MinMonopd = 2600;
  inp().Inpdefaults.MaxFullpd = 6500;
  inp().Inpdefaults.MaxMonopd = 3300;
  checkpd();
  EXPECT_EQ(inp().rpderrlab, "");
  EXPECT_EQ(inp().rnearpd, "31.00");  // monocular, written in hundredths
  EXPECT_EQ(inp().rpd, "");
  EXPECT_EQ(inp().lpderrlab, "L PD " + tr("Above Maximum value") + " 65");
  EXPECT_EQ(inp().lnearpd, "35.00");
}

// PD and optical centre height share one finding field per eye. A height without fault must
// therefore not wipe the missing PD reported by the check before it.
TEST_P(Centration, OpticalCentreHeightKeepsAnEarlierFinding) {
  neworder();
  inp().lsph = "1";
  inp().lpd = "32";
  checkpd();
  // The rest of the test needs an earlier finding to keep, so it stops here if there is none.
  ASSERT_EQ(inp().rpderrlab, "R " + tr("Needs PD"));
  inp().rocht = "20";
  inp().locht = "21";
  inp().InpCheckOCHT(true, true, "R", "L", "OC", 0.5, mess());
  EXPECT_EQ(inp().rpderrlab, "R " + tr("Needs PD"));
  EXPECT_EQ(inp().lpderrlab, "");
  // A new fault does replace the earlier text. The limit reported is 40, although the frame depth
  // of this order is 30.
  inp().rocht = "45";
  inp().InpCheckOCHT(true, false, "R", "L", "OC", 0.5, mess());
  EXPECT_EQ(inp().rpderrlab, "R OC " + tr("Above Maximum value") + " 40");
}

// Both eyes write to one text, joined by a space. A diameter is demanded for shape source "0" but
// may be missing for source "1". The range is 45 to 85 in whole millimetres, so 70.5 is refused.
TEST_P(Centration, DiametersOnAnUncutOrder) {
  struct diacase {
    const char* source;
    const char* r;
    const char* l;
    std::string want;
  };
  const std::vector<diacase> cases = {
      {"0", "", "", "R Missing Dia L Missing Dia"},  // "Missing" is not translated here
      {"0", "65", "", "L Missing Dia"},
      {"0", "90", "70", "R Dia " + tr("Above Maximum value") + " 85"},
      {"0", "44", "70", "R Dia " + tr("Below Minimum value") + " 45"},
      {"0", "65", "70", ""},
      {"0", "65", "70.5", "L Dia " + tr("Has to be in steps of") + " 1"},
      {"1", "", "", ""},
  };
  for (const diacase& c : cases) {
    // The record is not reset between cases, so the valid pair 65 and 70 also proves that the
    // check removes the finding of the case before.
    inp().shapesource = c.source;
    inp().rphysicaldia = c.r;
    inp().lphysicaldia = c.l;
    inp().InpCheckDia("R", "L", "Dia", true, true, mess());
    EXPECT_EQ(inp().Diaerrlab, c.want) << c.r << "/" << c.l;
  }
}

// Without this line the TEST_P tests above have no parameter to run with. Bool() gives false for
// the English run and true for the translated one, and languagename puts that in the test names.
INSTANTIATE_TEST_SUITE_P(Languages, Centration, ::testing::Bool(), ordercheck::languagename);

TEST(CentrationValues, MaxHeight) {
  tInputdefn i;
  // Filled by calcmaxht with the frame depth in hundredths; the -1 shows whether it was written.
  int b = -1;
  i.frameb = "30.5";
  // 30.5 gives a maximum of 30, without the half. A depth that is empty or not a number falls back
  // to 40, and for the empty one the depth returned is 0.
  EXPECT_EQ(i.calcmaxht(b), 30);
  EXPECT_EQ(b, 3050);
  i.frameb = "";
  EXPECT_EQ(i.calcmaxht(b), 40);
  EXPECT_EQ(b, 0);
  i.frameb = "abc";
  EXPECT_EQ(i.calcmaxht(b), 40);
}

TEST(CentrationValues, HeightTextOrderedPdAndCorridors) {
  EXPECT_EQ(tInputdefn::Makehtstr("20", 3), "20 Above RIM");
  EXPECT_EQ(tInputdefn::Makehtstr("", 3), "");
  tInputdefn i;
  i.rpd = "32";
  i.rdecbyprism = "1.00";
  i.rorderpd = "31";
  i.lpd = "33";
  i.ldecbyprism = "1.00";
  // The right eye has an ordered PD, so 31 replaces the 32 and the decentration is dropped with
  // it. The left eye has none and keeps both of its values.
  i.CheckOrderPD();
  EXPECT_EQ(i.rpd, "31");
  EXPECT_EQ(i.rdecbyprism, "");
  EXPECT_EQ(i.lpd, "33");
  EXPECT_EQ(i.ldecbyprism, "1.00");

  // Answers are separated by a bar, and the values for right and left by a semicolon. findfreeform
  // takes 0 for the right value and 1 for the left, and gives an empty text for a name that is not
  // there.
  i.freeformanswerstr = "Lifestyle=A;B|Corridor=14;16";
  i.extractcorridordata();
  EXPECT_EQ(i.rcorridor, "14");
  EXPECT_EQ(i.lcorridor, "16");
  EXPECT_EQ(i.findfreeform("Corridor", 1), "16");
  EXPECT_EQ(i.findfreeform("Corridor", 0), "14");
  EXPECT_EQ(i.findfreeform("Missing", 0), "");
  i.freeformanswerstr = "Corridor=L11;~";
  i.extractcorridordata();
  EXPECT_EQ(i.rcorridor, "14");  // corridors already given stay
  // The corridors must be empty before they are read again, since given ones are kept. From
  // "L11;~" the letter is dropped, and the left eye, which has just "~", takes the right value of
  // 11.
  i.rcorridor.clear();
  i.lcorridor.clear();
  i.extractcorridordata();
  EXPECT_EQ(i.rcorridor, "11");
  EXPECT_EQ(i.lcorridor, "11");
}

TEST(CentrationValues, OpticalDiameter) {
  struct optcase {
    const char* name;
    std::function<void(tInputdefn&)> set;
    // The first argument of calculateOpticaldia. A value given here is used as it is; an empty one
    // has the diameter worked out.
    std::string set_r;
    std::string want;
  };
  // The offset counts twice: 65 plus 2 * 2.00 is 69. For 1.25 the doubled 2.5 is rounded to the
  // even 2 before it is added, giving 67; rounding the sum 67.5 would give 68. On an uncut bifocal
  // an inset of 2.50 gives 70, but a decentration of 2.00 takes its place and gives 69.
  const std::vector<optcase> cases = {
      {"given", [](tInputdefn&) {}, "60", "60"},
      {"no physical diameter", [](tInputdefn& i) { i.rphysicaldia = ""; }, "", ""},
      {"fitting offset", [](tInputdefn& i) { i.rfitth = 200; }, "", "69"},
      {"fitting offset, halves to even", [](tInputdefn& i) { i.rfitth = 125; }, "", "67"},
      {"uncut bifocal with an inset", [](tInputdefn& i) { i.shapesource = "0"; i.rlensform = 2; i.rdefinset = 250; }, "",
       "70"},
      {"uncut bifocal with decentration",
       [](tInputdefn& i) { i.shapesource = "0"; i.rlensform = 2; i.rdefinset = 250; i.rdecbyprism = "2.00"; }, "", "69"},
      {"shaped bifocal from the PDs",
       [](tInputdefn& i) { i.rlensform = 2; i.rpd = "32"; i.rnearpd = "30"; i.framea = "50"; i.framedbl = "18"; }, "",
       "69"},
      {"shaped bifocal at the physical size",
       [](tInputdefn& i) {
         i.rlensform = 2; i.rpd = "32"; i.rnearpd = "30"; i.framea = "50"; i.framedbl = "18"; i.OpticalisPhysicalonbifo = true;
       },
       "", "65"},
  };
  for (const optcase& c : cases) {
    tInputdefn i;
    i.shapesource = "1";
    i.rphysicaldia = "65";
    i.lphysicaldia = "70";
    // The left eye is the same in every case: 70 less 2 * 2.50 is 65. It shows that a negative
    // offset makes the diameter smaller and that the right eye's settings do not reach the left.
    i.lfitth = -250;
    c.set(i);
    i.calculateOpticaldia(c.set_r, "");
    EXPECT_EQ(i.ropticaldia, c.want) << c.name;
    EXPECT_EQ(i.lopticaldia, "65") << c.name;
  }
}

TEST(CentrationValues, RequiredEdges) {
  usersessiondefn u;
  // Edges are in hundredths of a millimetre and come back as text, so 200 is expected as "2.00".
  // The three values differ, which lets the result tell which one was used.
  u.RLStdEdge = 200;
  u.RLHighEdge = 250;
  u.PSStdEdge = 220;
  struct edgecase {
    const char* name;
    std::function<void(tInputdefn&)> set;
    bool autoset;
    std::vector<std::string> want;  // redge, ledge
  };
  // One eye can decide for both: a left index of 1600 gives both the high edge of 2.50, and a
  // right edge asked as 1.00 brings both to 2.00. A left sphere of -0.75 still follows the other
  // eye, while -1.25 keeps its own value. Without a frame type nothing is touched, and a plastic
  // frame with autoset on has both edges emptied.
  const std::vector<edgecase> cases = {
      {"rimless, one high index", [](tInputdefn& i) { i.lrefindex = 1600; }, false, {"2.50", "2.50"}},
      {"rimless, standard indices", [](tInputdefn&) {}, false, {"2.00", "2.00"}},
      {"plano-minus border", [](tInputdefn& i) { i.lsph = "-0.50"; }, false, {"2.00", "2.00"}},
      {"minus eye follows the other", [](tInputdefn& i) { i.lsph = "-0.75"; }, false, {"2.00", "2.00"}},
      {"strong minus eye keeps its own", [](tInputdefn& i) { i.lsph = "-1.25"; }, false, {"2.00", "L0"}},
      {"lab uses minimum edges", [](tInputdefn& i) { i.lsph = "-4.00"; i.Inpdefaults.LabUsesMinEdge = true; }, false,
       {"2.00", "2.00"}},
      {"centre given", [](tInputdefn& i) { i.rcent = "2.0"; i.lsph = "-4.00"; }, false, {"R0", "L0"}},
      {"finished lens", [](tInputdefn& i) { i.finright = true; i.lsph = "-4.00"; }, false, {"R0", "L0"}},
      {"asked edge below the standard", [](tInputdefn& i) { i.rreqedge = "1.00"; i.lreqedge = "1.60"; }, false,
       {"2.00", "2.00"}},
      {"asked edge near the standard", [](tInputdefn& i) { i.rreqedge = "1.60"; i.lreqedge = "1.60"; }, false,
       {"R0", "L0"}},
      {"plastic frame", [](tInputdefn& i) { i.frametypecode = 0; }, false, {"R0", "L0"}},
      {"plastic frame, set anyway", [](tInputdefn& i) { i.frametypecode = 0; }, true, {"", ""}},
      {"plastic safety", [](tInputdefn& i) { i.frametypecode = 6; i.rrefindex = 1600; }, false, {"2.20", "2.20"}},
      {"no frame type", [](tInputdefn& i) { i.frametypecode = -1; }, false, {"old", "old"}},
  };
  for (const edgecase& c : cases) {
    tInputdefn i;
    i.setdefaults();
    i.frametypecode = 3;
    i.rrefindex = 1500;
    i.lrefindex = 1500;
    i.rsph = "+1.00";
    i.lsph = "+1.00";
    i.redge = "old";
    i.ledge = "old";
    // Runs after the common values are set, so that a case can override them.
    c.set(i);
    // Marks for the values handed in: "R0" or "L0" in the result means that the passed edge was
    // taken over, and "old" that the field was not written at all.
    std::string r = "R0", l = "L0";
    bool setr = false, setl = false;
    i.setreqedges(r, l, setr, setl, u, c.autoset);
    EXPECT_EQ((std::vector<std::string>{i.redge, i.ledge}), c.want) << c.name;
  }
}

}  // namespace
