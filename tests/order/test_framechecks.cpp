// Frame measurements, shape source, lens families, remote edging, thickness and base
// instructions and the record's small product queries.
#include <functional>
#include <string>
#include <vector>

#include "order/usersession.h"
#include "tests/order/checkfixture.h"

namespace {

using ordercheck::CheckTest;

// Tests in this fixture share the record behind inp(), so each case starts by calling neworder()
// and then changes only what it is about. A change to the values set here shifts the limits that
// many of the expected texts depend on.
class FrameChecks : public CheckTest {
 protected:
  // A glazed order traced from a file: a 52/40/18 plastic frame.
  void neworder() {
    // Assigning a new record drops the findings and flags left by the previous case. setdefaults()
    // has to come after it, as the assignment would overwrite what it sets.
    inp() = tInputdefn{};
    inp().setdefaults();
    inp().ordertypecode = "1";
    inp().shapesource = "2";
    inp().frametype = "Plastic";
    inp().framename = "Trace";
    inp().framea = "52";
    inp().frameb = "40";
    inp().framedbl = "18";
  }
};

struct framecase {
  const char* name;
  // Runs after neworder(), so it can override any field of the usual frame.
  std::function<void(tInputdefn&)> set;
  bool submit, entered;
  // The expected Frameerrlab; an empty text means no finding.
  std::string want;
};

TEST_P(FrameChecks, Frame) {
  // Built with tr() inside the test body, because the body runs once for each suite parameter and
  // the texts must match the language in use.
  const std::string above = tr("Above Maximum value"), below = tr("Below Minimum value");
  // The limit for B is A + 12 but at most 60: A 52 would allow 64 and is capped to 60, while A 45
  // allows 57. The PD cases compare A + DBL with the sum of both PDs: 48 + 18 = 66 covers 32 + 32
  // = 64, but 44 + 14 = 58 does not. With only one PD entered, that PD is doubled, giving 64
  // again. A + DBL of 30 + 4 = 34 falls under the lower bound of 35.
  const std::vector<framecase> cases = {
      {"a usual frame", [](tInputdefn&) {}, false, true, ""},
      {"A too wide", [](tInputdefn& i) { i.framea = "75"; }, false, true, "A " + above + " 70"},
      {"A in tenths", [](tInputdefn& i) { i.framea = "52.25"; }, false, true, "A " + tr("Has to be in steps of") + " 0.1"},
      {"B up to A + 12, capped", [](tInputdefn& i) { i.frameb = "61"; }, false, true, "B " + above + " 60"},
      {"B up to A + 12", [](tInputdefn& i) { i.framea = "45"; i.frameb = "58"; }, false, true, "B " + above + " 57"},
      {"B against a tiny A not entered", [](tInputdefn& i) { i.framea = "2"; i.frameb = "58"; }, false, false, ""},
      {"B too shallow", [](tInputdefn& i) { i.frameb = "14"; }, false, true, "B " + below + " 15"},
      {"remote edging needs the lab's depth",
       [](tInputdefn& i) { i.ordertypecode = "11"; i.frameb = "20"; }, false, true, "B " + below + " 22"},
      {"the lab's least depth", [](tInputdefn& i) { i.Inpdefaults.MinFrameDepth = 25; i.frameb = "20"; }, false, true,
       "B " + below + " 25"},
      {"DBL missing", [](tInputdefn& i) { i.framedbl = ""; }, false, true, "Missing DBL"},
      {"DBL too wide", [](tInputdefn& i) { i.framedbl = "36"; }, false, true, "DBL " + above + " 35"},
      {"not entered, no submit", [](tInputdefn& i) { i.framea = "75"; }, false, false, ""},
      {"not entered, on submit", [](tInputdefn& i) { i.framea = "75"; }, true, false, "A " + above + " 70"},
      {"CEF orders are not measured", [](tInputdefn& i) { i.ordertypecode = "41"; i.framea = "75"; }, false, true, ""},
      {"uncut orders are not measured", [](tInputdefn& i) { i.shapesource = "0"; i.framea = "75"; }, false, true, ""},
      {"frame type needed", [](tInputdefn& i) { i.frametype = ""; }, false, true, "Frame type needs a selection"},
      {"shape to select", [](tInputdefn& i) { i.shapesource = "1"; i.framename = ""; }, false, true, tr("Select Shape")},
      {"shape 99 needs no selection", [](tInputdefn& i) { i.shapesource = "1"; i.framename = ""; i.Shapeselected = 99; },
       false, true, ""},
      {"frame PD fits the PDs", [](tInputdefn& i) { i.framea = "48"; i.rpd = "32"; i.lpd = "32"; }, false, true, ""},
      {"shape below the PD",
       [](tInputdefn& i) { i.framea = "44"; i.frameb = "30"; i.framedbl = "14"; i.rpd = "32"; i.lpd = "32"; }, false,
       true, tr("Shape size below PD")},
      {"shape below the PD passed",
       [](tInputdefn& i) {
         // These are the numbers of the case before, 58 against 64, so PassUnusualvalues alone
         // makes the finding go away.
         i.framea = "44"; i.frameb = "30"; i.framedbl = "14"; i.rpd = "32"; i.lpd = "32"; i.PassUnusualvalues = true;
       },
       false, true, ""},
      {"one PD counts twice", [](tInputdefn& i) { i.framea = "44"; i.frameb = "30"; i.framedbl = "14"; i.rpd = "32"; },
       false, true, tr("Shape size below PD")},
      {"frame far wider than the PDs", [](tInputdefn& i) { i.rpd = "20"; i.lpd = "20"; }, false, true,
       tr("Invalid") + " PD"},
      {"a wide frame with a width in decimals",
       [](tInputdefn& i) { i.framea = "62.5"; i.rpd = "25"; i.lpd = "25"; }, false, true, ""},
      {"frame PD below 35", [](tInputdefn& i) { i.framea = "30"; i.frameb = "20"; i.framedbl = "4"; i.rpd = "16"; },
       false, true, tr("Invalid") + " A/DBL"},
  };
  for (const framecase& c : cases) {
    neworder();
    c.set(inp());
    // The "22" is a least depth that counts for remote edging: with order type 11 a B of 20 is
    // reported against 22, while order type 1 uses 15, or MinFrameDepth when that is set to 25.
    // The one entered flag of the case stands for all three measurements.
    inp().InpCheckFrame(c.submit, c.entered, c.entered, c.entered, "22", false, "A", "B", "DBL", mess());
    EXPECT_EQ(inp().Frameerrlab, c.want) << c.name;
  }
  // The record still carries the edits of the last case, so it is reset before the next check.
  neworder();
  inp().frametype = "Metal";
  inp().InpCheckFrame(false, true, true, true, "", false, "A", "B", "DBL", mess());
  // Besides checking, the call turns the frame type text into its code. Other checks read that
  // code, for example to choose between the rimless and supra bans.
  EXPECT_EQ(inp().frametypecode, 1);
}

TEST_P(FrameChecks, SmallFrameConfirmations) {
  neworder();
  inp().framea = "34";
  inp().frameb = "18";
  inp().framedbl = "12";
  // A leftover text, put here to show that the call clears this label when it has nothing to
  // report.
  inp().Shapepdlab = "old";
  // The true asks for the small-frame confirmations; the cases of the Frame test pass false here.
  inp().InpCheckFrame(false, true, true, true, "", true, "A", "B", "DBL", mess());
  EXPECT_EQ(inp().Smalldepthlab, "Click here to confirm small depth");
  EXPECT_EQ(inp().SmallWidthlab, "Click here to confirm small width");
  EXPECT_EQ(inp().Smalldbllab, "Click here to confirm small DBL");
  EXPECT_EQ(inp().Shapepdlab, "");
  neworder();
  // A and B are back at 52 and 40, and a DBL of 12.5 is just past the 12 that asked for a
  // confirmation above, so all three labels must stay empty.
  inp().framedbl = "12.5";
  inp().InpCheckFrame(false, true, true, true, "", true, "A", "B", "DBL", mess());
  EXPECT_EQ(inp().Smalldepthlab, "");
  EXPECT_EQ(inp().SmallWidthlab, "");
  EXPECT_EQ(inp().Smalldbllab, "");
}

TEST_P(FrameChecks, ShapeSource) {
  struct sourcecase {
    const char* name;
    std::function<void(tInputdefn&)> set;
    // Expected ShapeSourceerrlab and oterrlab. Both are compared in every case, so a finding that
    // lands in the wrong label fails too.
    std::string shapeerr, oterr;
  };
  // Some cases start with a finding already in the record. Insufficient points win over a missing
  // trace when both flags are set, an old oterrlab is replaced by the new text, and an old "Select
  // frame by clicking" is removed once it no longer applies. Order type 21 with source 0 is
  // refused for plain lenses but accepted with finright or forcedia.
  const std::vector<sourcecase> cases = {
      {"a trace", [](tInputdefn&) {}, "", ""},
      {"insufficient points", [](tInputdefn& i) { i.Tracehasinsufficientpoints = true; i.Traceismissing = true; },
       "Insufficient Points", ""},
      {"missing trace", [](tInputdefn& i) { i.Traceismissing = true; }, "Missing trace", ""},
      {"trace finding", [](tInputdefn& i) { i.Traceerrlab = "Bad trace"; }, "Bad trace", ""},
      {"library frame without a frame", [](tInputdefn& i) { i.shapesource = "3"; }, "Select frame by clicking", ""},
      {"library frame", [](tInputdefn& i) { i.shapesource = "3"; i.libframecode = "F1"; }, "", ""},
      {"unknown source", [](tInputdefn& i) { i.shapesource = "7"; }, "Select  Source", ""},
      {"frame with uncut lenses",
       [](tInputdefn& i) { i.ordertypecode = "21"; i.shapesource = "0"; i.rsph = "1"; i.oterrlab = "OT are not compatible"; },
       "", "OT / Source are not compatible"},
      {"frame with finished lenses",
       [](tInputdefn& i) { i.ordertypecode = "21"; i.shapesource = "0"; i.rsph = "1"; i.finright = true; }, "", ""},
      {"frame with a forced diameter",
       [](tInputdefn& i) { i.ordertypecode = "21"; i.shapesource = "0"; i.rlenscode = "SV"; i.forcedia = true; }, "", ""},
      {"a frame selection finding is cleared",
       [](tInputdefn& i) { i.ordertypecode = "21"; i.shapesource = "1"; i.ShapeSourceerrlab = "Select frame by clicking"; },
       "", ""},
  };
  for (const sourcecase& c : cases) {
    neworder();
    c.set(inp());
    inp().InpCheckShapeSource("OT", "Source", mess());
    EXPECT_EQ(inp().ShapeSourceerrlab, c.shapeerr) << c.name;
    EXPECT_EQ(inp().oterrlab, c.oterr) << c.name;
  }
  // The lab may supply a frame with diameter-only lenses; read on the current order object.
  currentdatadefnptr = q.get();
  q->Usersessiondata->LabAllowSupplyFrameWithDia = true;
  neworder();
  inp().ordertypecode = "21";
  inp().shapesource = "0";
  inp().rsph = "1";
  inp().InpCheckShapeSource("OT", "Source", mess());
  EXPECT_EQ(inp().oterrlab, "");
  // The record is not reset here: the same order passes with the permission and fails without it,
  // so the permission must be read on each call.
  q->Usersessiondata->LabAllowSupplyFrameWithDia = false;
  inp().InpCheckShapeSource("OT", "Source", mess());
  EXPECT_EQ(inp().oterrlab, "OT / Source are not compatible");
  // Without this reset the pointer would go on pointing at the object held by q after the test has
  // ended.
  currentdatadefnptr = nullptr;
}

TEST(OrderTypeAndSource, Combinations) {
  struct otcase {
    const char* ot;
    const char* source;
    const char* libframe;
    bool edgedneedsashape, omaloaded, want;
  };
  // Order type 11 with source 1 passes only once omaloaded is true, while source 2 needs no such
  // help. Type 21 with source 0 needs a library frame code, and having that code does not rescue
  // source 2. edgedneedsashape stops type 1 with source 0 but leaves type 0 alone.
  const std::vector<otcase> cases = {
      {"11", "1", "", false, false, false}, {"11", "2", "", false, false, true}, {"11", "1", "", false, true, true},
      {"21", "0", "F1", false, false, true}, {"21", "0", "", false, false, false}, {"21", "2", "F1", false, false, false},
      {"21", "3", "", false, false, true},   {"1", "0", "", true, false, false},  {"0", "0", "", true, false, true},
      {"1", "0", "", false, false, true},
  };
  for (const otcase& c : cases) {
    tInputdefn i;
    i.ordertypecode = c.ot;
    i.shapesource = c.source;
    i.libframecode = c.libframe;
    EXPECT_EQ(i.CheckOTandShapeSource(c.edgedneedsashape, c.omaloaded), c.want) << c.ot << "/" << c.source;
  }
}

TEST_P(FrameChecks, LensFamiliesAndMaterialBans) {
  const std::string M = tr("Lens is not compatible with this frame");
  struct famcase {
    const char* name;
    std::function<void(tInputdefn&)> set;
    std::string rfam, lfam, framefam, rimless, supra;
    std::vector<std::string> want;
  };
  // Families are lists split by colons and compared without regard to case, so "PLA:met" fits
  // "MET". A ban names the material letter followed by the index: 'O' and 1600 match "O1600". The
  // rimless list is applied to frame types 3 and 8 and the supra list to 4, while a metal frame,
  // type 1, ignores both. Two eyes with the same banned lens give one message; with the left index
  // changed to 1670 each eye gives its own.
  const std::vector<famcase> cases = {
      {"family shared", [](tInputdefn&) {}, "PLA:met", "PLA:met", "MET", "", "", {}},
      {"family not shared", [](tInputdefn&) {}, "PLA", "PLA", "MET", "", "", {M}},
      {"left family tested when different", [](tInputdefn&) {}, "MET", "PLA", "MET", "", "", {M}},
      {"left eye not entered", [](tInputdefn& i) { i.lsph.clear(); }, "MET", "PLA", "MET", "", "", {}},
      {"strict: lens without a family", [](tInputdefn& i) { i.Inpdefaults.Strictfamilycheck = true; }, "", "", "MET", "",
       "", {"MET " + M}},
      {"strict: frame without a family", [](tInputdefn& i) { i.Inpdefaults.Strictfamilycheck = true; }, "PLA", "", "",
       "", "", {M}},
      {"rimless ban", [](tInputdefn& i) { i.frametypecode = 3; }, "", "", "", "O1600:O1670", "", {M}},
      {"rimless ban on both eyes", [](tInputdefn& i) { i.frametypecode = 8; i.lrefindex = 1670; }, "", "", "",
       "o1600:O1670", "", {M, M}},
      {"no ban on a metal frame", [](tInputdefn& i) { i.frametypecode = 1; }, "", "", "", "O1600", "O1600", {}},
      {"glass in a supra", [](tInputdefn& i) { i.frametypecode = 2; i.rlensmat = 'G'; i.llensmat = 'G'; }, "", "", "",
       "", "X", {M}},
      {"supra ban", [](tInputdefn& i) { i.frametypecode = 4; }, "", "", "", "", "O1600", {M}},
      {"mineral in a supra", [](tInputdefn& i) { i.frametypecode = 2; i.llensmat = 'M'; }, "", "", "", "", "X", {M, M}},
      {"mineral in a supra, no bans", [](tInputdefn& i) { i.frametypecode = 2; i.rlensmat = 'M'; }, "", "", "", "", "",
       {M}},
  };
  for (const famcase& c : cases) {
    neworder();
    // A power in both eyes makes both count as entered. The case that clears lsph shows that the
    // left lens is then not tested.
    inp().rsph = "1";
    inp().lsph = "1";
    inp().rlensmat = 'O';
    inp().llensmat = 'O';
    inp().rrefindex = 1600;
    inp().lrefindex = 1600;
    c.set(inp());
    // A new list for each case, so the comparison sees only the findings of this call.
    StringList errors;
    inp().inpchecklensframefamily(c.rfam, c.lfam, c.framefam, errors, mess(), c.rimless, c.supra, false);
    EXPECT_EQ(errors.Lines(), c.want) << c.name;
  }
}

TEST_P(FrameChecks, RemoteEdging) {
  // The first list counts for order type 11, where its lenses are refused. The second counts for
  // other order types, where its lenses are refused because they are meant for remote edging
  // alone.
  StringList disallowed, only, errors;
  disallowed.Add("SV15");
  disallowed.Add("PR16");
  only.Add("RE1");
  neworder();
  inp().ordertypecode = "11";
  // Lower case on purpose: the code must still match "SV15" in the list.
  inp().rlenscode = "sv15";
  inp().llenscode = "PR16";
  inp().inpcheckremoteedge(disallowed, only, mess(), errors);
  EXPECT_EQ(errors.Lines(), std::vector<std::string>(2, "Remote Edge not allowed for this lens"));
  errors.Clear();
  // Both eyes now have the same lens, which is reported once instead of once per eye.
  inp().llenscode = "sv15";
  inp().inpcheckremoteedge(disallowed, only, mess(), errors);
  EXPECT_EQ(errors.Count(), 1);
  errors.Clear();
  inp().ordertypecode = "1";
  // The left eye still has "sv15", which is in the disallowed list. It adds no message because the
  // order is no longer of type 11, so the single finding comes from the right lens.
  inp().rlenscode = "RE1";
  inp().inpcheckremoteedge(disallowed, only, mess(), errors);
  EXPECT_EQ(errors.Lines(), std::vector<std::string>{"Remote Edge only allowed for this lens"});
}

TEST_P(FrameChecks, ThicknessAndBaseInstructions) {
  const std::string inappropriate = tr("is not appropriate");
  struct speccase {
    const char* name;
    std::function<void(tInputdefn&)> set;
    bool relaxed;
    std::string want;
  };
  // Limits as the cases show them for a rimless frame: a minus edge of 2.2 passes and 1.5 does
  // not, and a plus lens may go 0.30 lower, so 1.9 passes and 1.8 does not. A centre of 1.5 fails
  // at index 1500 but passes at 1600, while frame type 6 refuses even 1.7 at 1600. A base of 6
  // suits +2.00 but lies below the +7.00 meridian. The joint centre and edge finding is written
  // with "and" for the right eye and "&" for the left.
  const std::vector<speccase> cases = {
      {"nothing asked", [](tInputdefn&) {}, false, ""},
      {"centre too thick", [](tInputdefn& i) { i.rcent = "11"; }, false, "R Centre " + tr("Above Maximum value") + " 10"},
      {"right centre and edge", [](tInputdefn& i) { i.rcent = "2.0"; i.redge = "1.0"; }, false,
       "Centre and Edge " + tr("both cannot be set")},
      {"left centre and edge", [](tInputdefn& i) { i.lcent = "2.0"; i.ledge = "1.0"; }, false,
       "Centre & Edge " + tr("both cannot be set")},
      {"minus edge below the rimless edge", [](tInputdefn& i) { i.redge = "1.5"; }, false, "Edge " + inappropriate},
      {"minus edge at the rimless edge", [](tInputdefn& i) { i.redge = "2.2"; }, false, ""},
      {"relaxed", [](tInputdefn& i) { i.redge = "1.5"; }, true, ""},
      {"minus edge on an uncut order", [](tInputdefn& i) { i.shapesource = "0"; i.redge = "1.9"; }, false,
       "Edge " + inappropriate},
      {"plus edge on a rimless frame", [](tInputdefn& i) { i.rsph = "+2.00"; i.redge = "1.8"; }, false,
       "Edge " + inappropriate},
      {"plus edge, rimless less 0.30", [](tInputdefn& i) { i.rsph = "+2.00"; i.redge = "1.9"; }, false, ""},
      {"plus edge uncut", [](tInputdefn& i) { i.rsph = "+2.00"; i.shapesource = "0"; i.redge = "0.5"; }, false, ""},
      {"thin centre of a low index", [](tInputdefn& i) { i.rcent = "1.5"; }, false,
       "Centre " + inappropriate + "(1.5)"},
      {"thin centre of a high index", [](tInputdefn& i) { i.rcent = "1.5"; i.rrefindex = 1600; }, false, ""},
      {"safety frame centre", [](tInputdefn& i) { i.frametypecode = 6; i.rcent = "1.7"; i.rrefindex = 1600; }, false,
       "Centre " + inappropriate + "(1.7)"},
      {"left edge with minimum edges", [](tInputdefn& i) { i.ledge = "0.5"; i.Inpdefaults.LabUsesMinEdge = true; }, false,
       ""},
      {"left edge", [](tInputdefn& i) { i.ledge = "0.5"; }, false, "Edge " + inappropriate},
      {"base far from the standard", [](tInputdefn& i) { i.rsph = "+2.00"; i.rbase = "12"; }, false,
       "R Base(12) " + inappropriate},
      {"base near the standard", [](tInputdefn& i) { i.rsph = "+2.00"; i.rbase = "6"; }, false, ""},
      {"base below a plus meridian", [](tInputdefn& i) { i.rsph = "+7.00"; i.rbase = "6"; }, false,
       "R Base(6) " + inappropriate},
      {"left base", [](tInputdefn& i) { i.lsph = "+2.00"; i.lbase = "1"; }, false, "L Base(1) " + inappropriate},
  };
  for (const speccase& c : cases) {
    neworder();
    // Set before the case runs, so a case can replace the rimless type, the powers or the indices.
    inp().frametypecode = 3;
    inp().rsph = "-2.00";
    inp().lsph = "-2.00";
    inp().rrefindex = 1500;
    inp().lrefindex = 1500;
    c.set(inp());
    const std::string r = inp().Inpcheckspecins(true, "R", "L", "Centre", "Edge", "Base", mess(), c.relaxed);
    EXPECT_EQ(r, c.want) << c.name;
    // The text is both returned and stored in the record, and the two must agree.
    EXPECT_EQ(inp().Specinserrlab, c.want) << c.name;
  }
  // The lab's standard edges are read when the check runs.
  neworder();
  inp().frametypecode = 3;
  inp().rsph = "-2.00";
  inp().redge = "2.0";
  EXPECT_EQ(inp().Inpcheckspecins(false, "R", "L", "Centre", "Edge", "Base", mess(), false), "Edge " + inappropriate);
  (*labcalcvalues().stdedgedefaults)[labedgerimless] = 140;
  // Same record and same edge of 2.0 as in the check before; only the rimless entry of the table
  // has changed. A limit copied earlier would still give the finding.
  EXPECT_EQ(inp().Inpcheckspecins(false, "R", "L", "Centre", "Edge", "Base", mess(), false), "");
}

// Bool() runs every FrameChecks test twice, once with each value. Without this line the TEST_P
// bodies would not run; the plain TEST cases in this file do not depend on it.
INSTANTIATE_TEST_SUITE_P(Languages, FrameChecks, ::testing::Bool(), ordercheck::languagename);

TEST(ProductQueries, ExclusionsOfTheOrder) {
  struct exclcase {
    const char* exclusions;
    const char* has;
    const char* rtint;
    const char* luv;
    bool want;
  };
  // True means that nothing rules the order out, and an empty exclusion list gives that at once.
  // "HAS TINT" excludes only when there is a tint code other than the "None" passed in, so neither
  // "None" nor an empty code counts as a tint. "HAS UV" is met by a code in the left eye alone.
  // Other entries may match part of an exclusion regardless of case: "xy" is found in "AXYZ", "Q"
  // is not.
  const std::vector<exclcase> cases = {
      {"", "HAS TINT:ABC", "G15", "", true},     {"X1", "has tint", "None", "", true},
      {"X1", "HAS TINT", "G15", "", false},      {"X1", "HAS TINT", "", "", true},
      {"X1", "HAS UV", "", "UV4", false},        {"AXYZ:B", "Q:xy", "", "", false},
      {"AXYZ:B", "Q", "", "", true},
  };
  for (const exclcase& c : cases) {
    tInputdefn i;
    i.rtintcode = c.rtint;
    i.luvcode = c.luv;
    EXPECT_EQ(i.check_exclusions(c.exclusions, c.has, "None"), c.want) << c.exclusions << " / " << c.has;
  }
}

TEST(ProductQueries, TintDescriptions) {
  tInputdefn i;
  i.rtintdescrip = "Grey";
  i.ltintdescrip = "Brown";
  i.lusertintdescrip = "Dark brown";
  EXPECT_EQ(i.gettintdescrip(0), "Grey");
  // The user's own text for the left eye takes precedence over ltintdescrip, which is also filled
  // here.
  EXPECT_EQ(i.gettintdescrip(1), "Dark brown");
  // An index that is neither right (0) nor left (1) gives an empty text.
  EXPECT_EQ(i.gettintdescrip(2), "");
}

}  // namespace
