// The order lens calculation of both eyes over a small hand-written catalogue.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/qzrconvert.h"
#include "calc/calcmessages.h"
#include "calc/orderlenses.h"
#include "catalogue/dataobj.h"
#include "catalogue/detaillines.h"
#include "catalogue/hashedlist.h"
#include "catalogue/lensdetail.h"
#include "order/calcchecks.h"
#include "order/qzrdatadefn.h"
#include "traces/radiilist.h"

namespace {

// Lens line: Code, Material, Colour, Style, Design, Description, AR, Hard, Tint, UV, Index,
// Form, O/M, Coat Reqd., Source, Min.Ht., Abbe, Density, Frame, Apps.
const std::vector<std::string> kLenses = {
    "Code,Material,Colour,Style,Design,Description,AR,Hard,Tint,UV,Index,Form,O/M,Coat Reqd.,Source,Min.Ht.,Abbe,"
    "Density,Frame,Apps",
    "SV15,CR39,Clear,Single Vision,,SV 1.5,1,1,1,1,1500,1,O,0,Acme,,,,,",
    "BF28,CR39,Clear,Bifocal,,BIFOCAL D28,1,1,1,1,1500,2,O,0,Acme,,,,,",
    "BR28,CR39,Clear,Bifocal,,BIFOCAL ROUND 28,1,1,1,1,1500,2,O,0,Acme,,,,,",
};

// Holds one order, a catalogue of three lenses and the results of both eyes. The starting order is
// valid: a 50 mm round shape, a bridge of 18 mm, and for each eye SV15, sphere -2.00 and PD 32.00.
// Tests change single entries and call run.
class OrderLenses : public ::testing::Test {
 protected:
  // Loops call this again between cases, because a calculation writes into the order and the
  // results. The catalogue rows are then appended once more, but the hashed index i still names
  // the first copy of each row.
  void SetUp() override {
    resetcalcunitvalues();
    lensdelimiter = ',';
    tdataobj& d = *q.dataobj;
    d.CurrentLensDatafilename = "hand-written";
    d.TechnicalExists = false;
    for (std::size_t i = 0; i < kLenses.size(); ++i) {
      d.Lensdatalist.Add(kLenses[i]);
      // Row 0 is the title line, so the codes start at row 1. Each code is four characters long,
      // and its entry gives the row number as text, for example BF28 with 2.
      if (i > 0) d.LensHashedlist.Add(kLenses[i].substr(0, 4), std::to_string(i));
    }
    q.dataobj->rangedatalist.Add("Code,Dia");
    results.init();
    results.rightcalc = std::make_shared<Tcalcsi>();
    results.leftcalc = std::make_shared<Tcalcsi>();
    shape = roundshape(50);
    q.clearinputrec();
    tInputdefn& i = q.inp;
    i.shapesource = "2";
    i.framedbl = "18";
    i.frametypecode = 0;
    for (auto* code : {&i.rlenscode, &i.llenscode}) *code = "SV15";
    i.rsph = i.lsph = "-2.00";
    i.rpd = i.lpd = "32.00";
  }
  static tradiilist roundshape(int mm) {
    Tcalcsi maker;
    maker.makeboxshape(mm, mm, mm);
    tradiilist t;
    // maker ends with this function, so its radii are copied into the list that is returned.
    t.copyradii(maker.Radiilist);
    return t;
  }
  // Empties the ranges before each calculation; the blank position test counts on there being
  // none.
  void run(bool msuonly = false) {
    ranges.Clear();
    tordercalcdriver::calculateorderlenses(q.inp, shape, ranges, q, results, msuonly);
  }
  // Looks the record up through the pointer at each call. SetUp puts new calculations in place, so
  // a reference kept from before it would belong to the old one.
  rxrecdefn& right() { return results.rightcalc->rxrec; }
  rxrecdefn& left() { return results.leftcalc->rxrec; }
  tQZRDatadefn q;
  tcalcresults results;
  tradiilist shape;
  StringList ranges;
};

TEST_F(OrderLenses, BothEyesRightFirst) {
  // The frame sizes are blanked so that the values checked below can only come from the
  // calculation.
  q.inp.framea = "";
  q.inp.frameb = "";
  run();
  EXPECT_EQ(results.righteye.errorstr, "");
  EXPECT_EQ(results.lefteye.errorstr, "");
  EXPECT_FALSE(results.righteye.centstr.empty());
  EXPECT_EQ(results.righteye.centstr, results.lefteye.centstr);
  EXPECT_EQ(results.righteye.msustr, hundredthstotext(right().msu));
  EXPECT_EQ(results.righteye.actual, right().front);
  // Lengths and powers are held in hundredths: the PD 32.00 is 3200 and the sphere -2.00 is -200.
  EXPECT_EQ(results.righteye.PD, 3200);
  EXPECT_EQ(results.righteye.PrismThinAng, 270);
  // The right eye measured the shape's box for the order before the left eye ran.
  EXPECT_EQ(q.inp.framea, "50.00");
  EXPECT_EQ(q.inp.frameb, "50.00");
  // The index and the form come from the lens row of SV15, since the order names only the code.
  EXPECT_EQ(q.inp.rrefindex, 1500);
  EXPECT_EQ(q.inp.llensform, 1);
  EXPECT_EQ(results.leftcalc->othereyerec.sph, -200);
  EXPECT_EQ(results.rightcalc->debugsource.substr(0, 2), "R_");
  EXPECT_EQ(results.leftcalc->debugsource.substr(0, 2), "L_");
  EXPECT_EQ(right().eyecode, 0);
  EXPECT_EQ(left().eyecode, 1);
  // The catalogue keeps the records of the order.
  EXPECT_EQ(q.dataobj->RLensData->incode, "SV15");
}

// For a trace, source 2, the glaze allowance counts when it is above zero, else the traced
// allowance: 0 gives 150 and 120 gives 120. For other sources the lab's 80 takes the place of the
// traced value, and a glaze allowance of 60 again wins. Squeezing in gives 10 whatever the lab has
// set.
TEST_F(OrderLenses, ShapeSourcesAndAllowances) {
  struct C {
    const char* name;
    std::string source, squeeze;
    int traced, glaze, lab;
    int allowance;
  };
  const C cases[] = {
      {"traced", "2", "", 150, 0, 80, 150},
      {"traced, glaze allowance wins", "2", "", 150, 120, 80, 120},
      {"standard shape: the lab's", "1", "", 150, 0, 80, 80},
      {"squeezed in", "1", "1", 150, 0, 80, 10},
      {"library shape, glaze allowance", "3", "", 150, 60, 80, 60},
  };
  for (const C& c : cases) {
    SetUp();
    q.inp.shapesource = c.source;
    q.inp.Shapeselected = 3;
    q.inp.framea = "50";
    q.inp.frameb = "50";
    q.inp.squeezein = c.squeeze;
    q.Usersessiondata->LabTracedAllowance = c.traced;
    q.Usersessiondata->UserGlazeAllow = c.glaze;
    q.Usersessiondata->LabSafetyAllowance = c.lab;
    run();
    EXPECT_EQ(right().CalcSafetyAllowance, c.allowance) << c.name;
    EXPECT_EQ(left().CalcSafetyAllowance, c.allowance) << c.name;
    EXPECT_EQ(right().TracedFrame, c.source == "2") << c.name;
  }
}

TEST_F(OrderLenses, LeftTraceMirrored) {
  // A trace wider on the nasal side: radius 26 mm from 300 to 60 degrees, else 24 mm.
  tradiilist lefttrace;
  // Angles run from 1 to 360 with one radius each, in hundredths of a millimetre. The wide part
  // lies around 0 degrees, so a mirrored copy has it around 180.
  for (int a = 1; a <= 360; ++a) lefttrace.addradiilist(a, a >= 300 || a <= 60 ? 2600 : 2400);
  shape = lefttrace;
  results.leftradiilist = std::make_unique<tradiilist>();
  results.leftradiilist->copyradii(lefttrace);
  // No prescription: the shapes stay as the driver set them (a calculation centres them).
  q.inp.rsph = q.inp.lsph = "";
  run();
  EXPECT_EQ(results.rightcalc->findshaperadius(10), 2600);
  // Mirroring takes angle a to 180 - a: the wide radius at 10 degrees turns up at 170, and 10
  // degrees now shows the narrow 2400 from 170.
  EXPECT_EQ(results.leftcalc->findshaperadius(170), 2600);
  EXPECT_EQ(results.leftcalc->findshaperadius(10), 2400);
  // Without a left trace of the same size the left eye takes the order's shape.
  SetUp();
  shape = lefttrace;
  // The new list is empty, so its size differs from the shape's and the left eye falls back to the
  // order's shape, unmirrored: 10 degrees is wide again.
  results.leftradiilist = std::make_unique<tradiilist>();
  q.inp.rsph = q.inp.lsph = "";
  run();
  EXPECT_EQ(results.leftcalc->findshaperadius(10), 2600);
}

TEST_F(OrderLenses, FrameTypesAndFramePd) {
  const char* names[] = {"Plastic", "Metal", "Supra", "Rimless", "Thick Supra", "Plastic",
                         "Plastic Safety", "Metal Safety", "Thick Rimless", "Metal", "Metal"};
  for (int code = 0; code <= 10; ++code) {
    SetUp();
    // Position 10 of the names stands for the code 250, a value outside the table, which gives
    // Metal just as 9 does.
    q.inp.frametypecode = code == 10 ? 250 : code;
    q.inp.framedbl = "18.30";
    q.inp.rsph = q.inp.lsph = "";  // the values as the driver sets them
    run();
    EXPECT_EQ(right().frametype, names[code]) << code;
    // 50.00 + 18.30 cut down to 68.00.
    EXPECT_EQ(right().framepd, 6800) << code;
  }
}

TEST_F(OrderLenses, CalculationKeepsTheDriversFramePd) {
  // The driver cuts box width and bridge down to a multiple of 0.50 mm; the calculation's
  // passes work with that frame PD (rounding 68.30 or 68.80 would give 68.50 or 69.00).
  struct C {
    const char *dbl, *pd, *logged;
    int framepd;
  };
  // 50.00 + 18.30 is 68.30 and is cut to 68.00; 50.00 + 18.80 is 68.80 and is cut to 68.50.
  // Cutting and rounding differ in both cases, so a pass that works the value out anew by rounding
  // is noticed.
  for (const C& c : {C{"18.30", "32.00", "\tFrame PD68.00 ", 6800}, C{"18.80", "31.50", "\tFrame PD68.50 ", 6850}}) {
    SCOPED_TRACE(c.dbl);
    SetUp();
    q.inp.framedbl = c.dbl;
    q.inp.rpd = q.inp.lpd = c.pd;
    run();
    EXPECT_EQ(results.righteye.errorstr, "");
    EXPECT_EQ(right().framepd, c.framepd);
    EXPECT_EQ(left().framepd, c.framepd);
    int lines = 0;
    for (const std::string& line : results.rightcalc->debuglog) {
      if (line.rfind("\tFrame PD", 0) != 0) continue;
      ++lines;
      // The first 15 characters are the tab, the label, five characters of number and the blank
      // after it, so a longer number cannot pass for the expected one.
      EXPECT_EQ(line.substr(0, 15), c.logged) << line;
    }
    // Without this count the loop would also pass on a log that holds no such line.
    EXPECT_GT(lines, 0);
  }
}

TEST_F(OrderLenses, DecentrationByPrism) {
  struct C {
    std::string pd, nearpd;
    int farpd, near;
  };
  // The expected far PD is half of 64.00 plus the 2.00 of decentration, 34.00. A near PD of 60.00
  // gives 30.00 + 2.00 = 32.00 in the same way; a blank one takes over the far PD.
  for (const C& c : {C{"64.00", "", 3400, 3400}, C{"64.00", "60.00", 3400, 3200}}) {
    SetUp();
    q.inp.rdecbyprism = q.inp.ldecbyprism = "2.00";
    q.inp.rpd = q.inp.lpd = c.pd;
    q.inp.rnearpd = q.inp.lnearpd = c.nearpd;
    run();
    EXPECT_EQ(right().farpd, c.farpd);
    EXPECT_EQ(right().nearpd, c.near);
    EXPECT_EQ(left().farpd, c.farpd);
    // The left eye takes its far PD as near PD as the right eye does.
    EXPECT_EQ(left().nearpd, c.near);
    EXPECT_EQ(right().decentrationbyprism, 200);
    EXPECT_EQ(right().BlockOffcent, 0);
  }
  // Calculation-service data that does not allow it takes the decentration away.
  SetUp();
  q.inp.rdecbyprism = "2.00";
  q.inp.rpd = "64.00";
  results.rightVezquarodata = std::make_shared<Vezquarocalcdefn>();
  // Needed for the eye to be calculated at all, since service data that is not loaded makes the
  // driver skip it.
  results.rightVezquarodata->dataloaded = true;
  results.rightVezquarodata->ForceDecentrationbyPrism = 300;
  run();
  EXPECT_EQ(right().decentrationbyprism, 0);
  // With the decentration taken away, the PD stays as entered and is not halved.
  EXPECT_EQ(right().farpd, 6400);
}

// A cylinder alone is enough of a prescription. An eye with neither power is left out without a
// message, and a failed check on one eye does not stop the other.
TEST_F(OrderLenses, WhichEyesAreCalculated) {
  struct C {
    const char* name;
    std::function<void(tInputdefn&)> set;
    bool right, left;
    std::string righterror, lefterror;
  };
  const std::vector<C> cases = {
      {"cylinder only on the right", [](tInputdefn& i) { i.rsph = ""; i.rcyl = "-1.00"; i.raxis = "90"; }, true, true, "", ""},
      {"cylinder only on the left", [](tInputdefn& i) { i.lsph = ""; i.lcyl = "-1.00"; i.laxis = "90"; }, true, true, "", ""},
      {"no prescription on the left", [](tInputdefn& i) { i.lsph = ""; }, true, false, "", ""},
      {"a failed check", [](tInputdefn& i) { i.rsph = "45.00"; }, false, true, "Sph", ""},
  };
  for (const C& c : cases) {
    SetUp();
    c.set(q.inp);
    run();
    // centstr is empty in init's results and filled by a calculation, so it shows whether the eye
    // was calculated.
    EXPECT_EQ(!results.righteye.centstr.empty(), c.right) << c.name;
    EXPECT_EQ(!results.lefteye.centstr.empty(), c.left) << c.name;
    EXPECT_EQ(results.righteye.errorstr.substr(0, c.righterror.size()), c.righterror) << c.name;
    // An empty expected text matches any message in the prefix comparison above, so the empty
    // message is checked separately.
    if (c.righterror.empty()) {
      EXPECT_EQ(results.righteye.errorstr, "") << c.name;
    }
    EXPECT_EQ(results.lefteye.errorstr, c.lefterror) << c.name;
  }
  // Service data that is not loaded skips the eye without a message.
  SetUp();
  results.leftVezquarodata = std::make_shared<Vezquarocalcdefn>();
  run();
  EXPECT_TRUE(results.lefteye.centstr.empty());
  EXPECT_EQ(results.lefteye.errorstr, "");
}

TEST_F(OrderLenses, BifocalBlankPositionWithoutRanges) {
  struct C {
    const char* code;
    int blankh;
  };
  for (const C& c : {C{"BF28", 500}, C{"BR28", 0}}) {
    SetUp();
    q.inp.rlenscode = q.inp.llenscode = c.code;
    // One side must be a std::string: two const char pointers would be compared by address and not
    // by text.
    q.inp.rlensdescrip = q.inp.llensdescrip = c.code == std::string("BR28") ? "ROUND 28" : "FLAT TOP 28";
    q.inp.radd = q.inp.ladd = "2.00";
    run();
    EXPECT_EQ(q.inp.rlensform, 2) << c.code;
    EXPECT_TRUE(right().blankpositionspecified) << c.code;
    // The two bifocals differ sideways, 500 for BF28 and 0 for BR28, while both have the same -500
    // upright.
    EXPECT_EQ(right().blankh, c.blankh) << c.code;
    EXPECT_EQ(right().blankv, -500) << c.code;
  }
}

TEST_F(OrderLenses, StepsAndHeights) {
  struct C {
    double rxstep;
    double expected;
  };
  // A step of 0.25 is kept; 1.5 and 0 are not accepted and become 0.12.
  for (const C& c : {C{0.25, 0.25}, C{1.5, 0.12}, C{0, 0.12}}) {
    SetUp();
    q.inp.Rxstep = c.rxstep;
    run();
    EXPECT_DOUBLE_EQ(results.rightcalc->rxstep, c.expected);
  }
  SetUp();
  q.inp.rht = "22.00";
  q.inp.rboxht = "27.00";
  q.inp.rhtdircode = 3;
  q.inp.lhtdircode = -1;
  q.inp.rboxhtang = 90;
  q.inp.rbase = "4.00";
  run();
  // When both heights are given, the box height 27.00 becomes the working height, and the 22.00 is
  // kept as PDht and drawn.
  EXPECT_EQ(right().ht, 2700);
  EXPECT_EQ(right().Boxht, 2700);
  EXPECT_EQ(right().PDht, 2200);
  EXPECT_TRUE(results.rightcalc->DrawMSUSettings.DrawPDht);
  EXPECT_EQ(right().htdir, '3');
  // The direction is held as a character: 3 becomes '3', and the unset -1 becomes '0'. The order's
  // own codes stay unchanged, as the last two lines check.
  EXPECT_EQ(left().htdir, '0');
  EXPECT_EQ(right().requestfront, 400);
  // -9999 marks an eye for which no base was asked; the right eye's 4.00 gives 400.
  EXPECT_EQ(left().requestfront, -9999);
  EXPECT_EQ(q.inp.rhtdircode, 3);
  EXPECT_EQ(q.inp.lhtdircode, -1);
}

TEST_F(OrderLenses, PicturesThatCannotBeSavedLoseTheirNames) {
  // The names are set after SetUp, whose init would otherwise come later and work on the same
  // results.
  results.righteye.setmsuimage(200, 200, "/nonexistent/x.jpeg");
  results.righteye.setxsectimage(200, 100, "/nonexistent/y.jpeg");
  run();
  // Recording pictures cannot be saved: the names go, the calculation stays.
  EXPECT_EQ(results.righteye.msuimagefilename, "");
  EXPECT_EQ(results.righteye.xsectimagefilename, "");
  EXPECT_FALSE(results.righteye.centstr.empty());
}

TEST_F(OrderLenses, InstalledBehindTheOrderModel) {
  installcalculateorderlenses();
  StringList errors, advise;
  q.inp.rphysicaldia = "";
  q.inp.framea = "50";
  q.inp.frameb = "50";
  q.inp.frametype = "Plastic";
  // The index and form are given by hand here, as the order goes through calculatedia and not
  // through run.
  q.inp.rrefindex = q.inp.lrefindex = 1500;
  q.inp.rlensform = q.inp.llensform = 1;
  *q.inpshapelist = shape;
  calculatedia(q, errors, advise, 0, true);
  // The hook is shared by the process, so it is emptied again to keep later tests from calling the
  // calculation through it.
  calculateorderlenseshook() = nullptr;
  EXPECT_EQ(errors.Text(), "");
  // This way the results arrive in the order's own Rcalc and LCalc, not in the fixture's results.
  EXPECT_FALSE(q.inp.Rcalc.cent.empty());
  EXPECT_FALSE(q.inp.LCalc.cent.empty());
}

}  // namespace
