/*
 * Tests the checks around a lens order calculation: whether the order is complete enough to
 * calculate, what the calculation writes back, whether the shape cuts into the lens lip, and
 * whether the chosen frame allows the lens. A test fills q.inp and, where needed, catalogue lists
 * in q.dataobj, calls the function and reads the lines it put in an error list. The lens
 * calculation is replaced by a lambda in calculateorderlenseshook(), so results are chosen by the
 * test. That hook and the draw hook outlive a test object, so TearDown has to empty them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/QZRLib.h"
#include "catalogue/dataobj.h"
#include "catalogue/hashedlist.h"
#include "catalogue/lensdetail.h"
#include "catalogue/techdetail.h"
#include "order/calcchecks.h"
#include "order/labunits.h"
#include "order/qzrdatadefn.h"
#include "tests/support/tempdir.h"
#include "traces/lensoptics.h"
#include "traces/radiilist.h"

namespace {

class CalcTest : public ::testing::Test {
 protected:
  // googletest calls this once per test, while q lives for the whole test, so tests with a table
  // of cases call it again by hand before a case is set up. No line here empties the catalogue
  // lists, which is why restrictions() clears its own.
  void SetUp() override {
    resetlabunits();
    q.clearinputrec();
    q.dataobj->ExcludeComboExists = false;
  }
  void TearDown() override {
    // The lambdas capture local variables of a test by reference. Left installed, they would be
    // called by a later test with references to variables that no longer exist.
    calculateorderlenseshook() = nullptr;
    calcpicturehooks().draw = nullptr;
  }
  // A right single vision lens of +1.00 at 65 mm without a shape.
  void simpleright() {
    // Nothing is entered for the left eye, so the expected lines of the tests built on this order
    // concern the right eye or the frame.
    q.inp.rrefindex = 1500;
    q.inp.rlensform = 1;
    q.inp.rsph = "1.00";
    q.inp.rphysicaldia = "65";
  }
  StringList validity() {
    StringList errors;
    // Starts as true so that the check must write false itself; with the range check switched off
    // by the third argument, no order may count as outside.
    bool outside = true;
    CheckForCalculationValidity(q, errors, false, outside);
    EXPECT_FALSE(outside);
    return errors;
  }
  tQZRDatadefn q;
};

// Every case starts from the complete right lens and changes just the fields needed for its lines.
// The whole list is compared, so an extra line or another order of lines fails as well.
TEST_F(CalcTest, ValidityLines) {
  struct C {
    const char* name;
    std::function<void(tQZRDatadefn&)> set;
    std::vector<std::string> lines;
  };
  // Several cases work as pairs around a limit. Lens form 5 may lack an add where form 4 may not,
  // and standard shape 99 is accepted where 70 is not. The traces have 36 points, one every 10
  // degrees, with radius 2000, which is 20.00 mm. The last trace case sets neither height nor
  // direction and expects the direction line alone.
  const std::vector<C> cases = {
      {"complete", [](tQZRDatadefn&) {}, {}},
      {"no lens", [](tQZRDatadefn& q) { q.inp.rrefindex = 0; }, {"Lens not specified"}},
      {"no sphere", [](tQZRDatadefn& q) { q.inp.rsph = ""; q.inp.rcyl = "1.00"; },
       {"Right lens needs a sphere value"}},
      {"single vision with add", [](tQZRDatadefn& q) { q.inp.radd = "2.00"; },
       {"Right Single vision lens should not have an add"}},
      {"degressive without add", [](tQZRDatadefn& q) { q.inp.rlensform = 5; }, {}},
      {"varifocal without add", [](tQZRDatadefn& q) { q.inp.rlensform = 4; q.inp.rht = "20"; },
       {"Right lens needs an add value"}},
      {"no diameter", [](tQZRDatadefn& q) { q.inp.rphysicaldia = ""; }, {"Right diameter needed"}},
      {"standard shape 99", [](tQZRDatadefn& q) {
         q.inp.shapesource = "1"; q.inp.Shapeselected = 99; q.inp.framea = "50"; q.inp.frameb = "40";
         q.inp.framedbl = "18"; q.inp.frametype = "Plastic"; q.inp.rpd = "32.00"; }, {}},
      {"standard shape 70", [](tQZRDatadefn& q) {
         q.inp.shapesource = "1"; q.inp.Shapeselected = 70; q.inp.framea = "50"; q.inp.frameb = "40";
         q.inp.framedbl = "18"; q.inp.frametype = "Plastic"; q.inp.rpd = "32.00"; },
       {"A shape needs to be selected"}},
      {"standard shape without sizes", [](tQZRDatadefn& q) {
         q.inp.shapesource = "1"; q.inp.Shapeselected = 3; q.inp.rpd = "32.00"; },
       {"Frame A needs a value", "Frame B needs a value", "DBL needs a value", "Frame type needs a selection"}},
      {"trace without points", [](tQZRDatadefn& q) {
         q.inp.shapesource = "2"; q.inp.frametype = "Plastic"; },
       {"A shape needs to be selected", "Right PD needs a value"}},
      {"bifocal without near pd", [](tQZRDatadefn& q) {
         q.inp.shapesource = "2"; q.inp.frametype = "Plastic"; q.inp.rlensform = 2; q.inp.radd = "2.00";
         q.inp.rpd = "32.00"; q.inp.rht = "20";
         for (int i = 0; i < 36; ++i) q.inpshapelist->addradiilist(i * 10, 2000); },
       {"Right Bifocal needs near and distance pd entered"}},
      {"height missing", [](tQZRDatadefn& q) {
         q.inp.shapesource = "5"; q.inp.frametype = "Plastic"; q.inp.rlensform = 4; q.inp.radd = "2.00";
         q.inp.rpd = "32.00";
         for (int i = 0; i < 36; ++i) q.inpshapelist->addradiilist(i * 10, 2000); },
       {"Right Direction needs a value"}},
      {"no source", [](tQZRDatadefn& q) { q.inp.shapesource = "9"; }, {"A shape source needs to be selected"}},
  };
  for (const C& c : cases) {
    SetUp();
    simpleright();
    c.set(q);
    const StringList errors = validity();
    EXPECT_EQ(errors.Lines(), c.lines) << c.name;
  }
}

TEST_F(CalcTest, ValidityWithRangeCheck) {
  simpleright();
  q.inp.rlenscode = "L";
  q.dataobj->rangedatalist.Add("Code,Dia");
  q.dataobj->rangedatalist.Add("L,60,V,,,,,,,,,-6:0:6:2:B");
  q.dataobj->rangehashedlist.Add("L", "1");
  StringList errors;
  bool outside = false;
  CheckForCalculationValidity(q, errors, true, outside);
  EXPECT_TRUE(outside);
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors[0], "Right Invalid Power (Sph:1.00  ) Diameter 65 Above Maximum value 60");
}

// With no hook installed the calculation reports itself as not available, and the entered diameter
// and the result fields must be left as they were.
TEST_F(CalcTest, DefaultCalculationIsNotAvailable) {
  simpleright();
  StringList errors, advise;
  calculatedia(q, errors, advise, 0, true);
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors[0], "Lens calculation not available");
  EXPECT_EQ(q.inp.rphysicaldia, "65");
  EXPECT_TRUE(q.inp.Rcalc.cent.empty());
}

TEST_F(CalcTest, TestCalculationResultsAndPictures) {
  testsupport::TempDir dir;
  q.Usersessiondata->LabJpegsfolder = dir.path();
  q.Usersessiondata->LabJpegswidth = 200;
  q.Usersessiondata->LabJpegsheight = 100;
  // The slash and the space may not reach the file name: both become underscores, so the pictures
  // end in AB_1_x.
  q.inp.jobreference = "AB/1 x";
  simpleright();
  // An old picture the clean-up removes and a new one it keeps.
  const std::string old = dir.path() + "old.jpeg", fresh = dir.path() + "new.jpeg";
  std::ofstream(old) << "x";
  std::ofstream(fresh) << "x";
  // Set after the file is written, because writing would make the time current again. Two days is
  // old enough for the clean-up to delete the picture.
  std::filesystem::last_write_time(old, std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
  // The draw decides whether the clean-up runs in this call. A fixed 1 makes it run and the 4 used
  // further down does not, so the test does not depend on chance.
  calcpicturehooks().draw = [] { return 1; };
  // Starts as the opposite of the expected value, so the final check also fails if the hook is not
  // called.
  bool sawmsuonly = true;
  calculateorderlenseshook() = [&](tInputdefn&, tradiilist&, StringList&, tQZRDatadefn&, tcalcresults& r,
                                   bool msuonly) {
    sawmsuonly = msuonly;
    r.righteye.msustr = "63.55";
    r.lefteye.msustr = "60.00";
    r.righteye.centstr = "2.10";
    r.righteye.actual = 600;
    r.righteye.MSUResults[270] = 5100;
    r.righteye.errorstr = "Too thin";
    r.lefteye.errorstr = "Too thick";
    // The picture names are already filled in when the hook is called, so it can write to them.
    // The temporary stream closes at the end of the statement, and the bytes are on disk before
    // the caller reads the file back.
    std::ofstream(r.righteye.msuimagefilename, std::ios::binary) << "JPEGDATA";
  };
  StringList errors, advise;
  tcalcresults results;
  calculatediafull(q, errors, advise, 3, false, &results);
  EXPECT_FALSE(sawmsuonly);
  EXPECT_EQ(errors.Lines(), (std::vector<std::string>{"Right Too thin", "Left Too thick"}));
  // The calculated sizes replace the entered diameters as whole millimetres: 63.55 becomes 64 and
  // 60.00 becomes 60.
  EXPECT_EQ(q.inp.rphysicaldia, "64");
  EXPECT_EQ(q.inp.lphysicaldia, "60");
  EXPECT_EQ(q.inp.Rcalc.cent, "2.10");
  EXPECT_EQ(q.inp.Rcalc.front, 600);
  EXPECT_EQ(q.inp.Rcalc.msuresults[270], 5100);
  EXPECT_EQ(results.righteye.msuimagefilename, dir.path() + "RMSUAB_1_x.jpeg");
  EXPECT_EQ(results.righteye.xsectimagefilename, dir.path() + "RXSECTAB_1_x.jpeg");
  EXPECT_EQ(results.lefteye.msuimagefilename, dir.path() + "LMSUAB_1_x.jpeg");
  EXPECT_EQ(results.lefteye.xsectimagefilename, dir.path() + "LXSECTAB_1_x.jpeg");
  ASSERT_TRUE(results.righteye.msuimage);
  // The width comes from the session's setting of 200; the eight bytes written by the hook hold no
  // picture size.
  EXPECT_EQ(results.righteye.msuimage->width(), 200);
  EXPECT_TRUE(results.MSUShow);
  EXPECT_EQ(q.inp.Rcalc.msuimagename, dir.path() + "RMSUAB_1_x.jpeg");
  // The advice carries the picture file as Base64. The eight bytes of JPEGDATA give twelve
  // characters with one padding sign. The hook wrote no left picture, so the left entry stays
  // empty.
  EXPECT_EQ(advise.Values("RJPEG"), "SlBFR0RBVEE=");
  EXPECT_EQ(advise.Values("LJPEG"), "");
  EXPECT_FALSE(std::filesystem::exists(old));
  EXPECT_TRUE(std::filesystem::exists(fresh));
  // Stops the test here if the log is empty, since back() on an empty list is undefined.
  ASSERT_FALSE(q.QZRLoglist->Empty());
  EXPECT_NE(q.QZRLoglist->Lines().back().find("Jpegs=" + dir.path() + "RMSUAB_1_x.jpeg"), std::string::npos);

  // Equal errors are given once; without the draw nothing is cleaned up.
  std::ofstream(old) << "x";
  std::filesystem::last_write_time(old, std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
  calcpicturehooks().draw = [] { return 4; };
  calculateorderlenseshook() = [](tInputdefn&, tradiilist&, StringList&, tQZRDatadefn&, tcalcresults& r, bool) {
    r.righteye.errorstr = r.lefteye.errorstr = "Validation failed";
  };
  errors.Clear();
  // Passing nullptr for the results is allowed; the hook still gets a result object to write into.
  // The shared error appears without "Right" or "Left", unlike the two different errors above.
  calculatediafull(q, errors, advise, 1, true, nullptr);
  EXPECT_EQ(errors.Lines(), (std::vector<std::string>{"Validation failed"}));
  EXPECT_TRUE(std::filesystem::exists(old));
}

// Covers one, two and no padding signs, for one, two and three bytes.
TEST(Base64, Standard) {
  EXPECT_EQ(base64text(""), "");
  EXPECT_EQ(base64text("f"), "Zg==");
  EXPECT_EQ(base64text("fo"), "Zm8=");
  EXPECT_EQ(base64text("foo"), "Zm9v");
  // 100 bytes give 136 characters, longer than the 76 at which MIME encoders break a line. A break
  // here would split the value.
  EXPECT_EQ(base64text(std::string(100, 'a')).find('\n'), std::string::npos);
}

TEST_F(CalcTest, LipCheck) {
  simpleright();
  q.inp.rcatdia = 70;
  q.inp.Rcalc.front = 600;
  q.inp.radd = "2.00";
  q.dataobj->RTechdata = std::make_unique<lens_techdefn>();
  q.dataobj->RTechdata->d.inlippc = "3.00";
  // The add is taken in hundredths: 200 * 498 / 500 is 199.2, rounded to 199. It must match what
  // the check works out from the add and the index, or the limits set below would be off.
  const int addcurve = static_cast<int>(std::nearbyint(200 * 498.0 / 500));
  // Gives the usable diameter in millimetres at an angle, from the same catalogue diameter, front
  // curve and lip as the order, so the test can place its sizes exactly on the limit.
  const auto eff = [&](int angle) { return effectivediaatangle(70, 600, addcurve, 3, angle); };
  auto& msu = q.inp.Rcalc.msuresults;
  // More than 8 mm to spare at 270, 240 and 300 degrees: not scanned.
  for (int a = 0; a < 362; ++a) msu[a] = eff(a < 180 || a > 359 ? 270 : a) * 100 - 900;
  for (int a = 195; a <= 205; ++a) msu[a] = 99999;  // would be cut, but is never looked at
  StringList errors;
  checkeffectivediameter(q, errors);
  EXPECT_EQ(errors.Count(), 0);
  // Exactly 8 mm at 270 starts the scan, which finds the cut near 200 degrees.
  msu[270] = eff(270) * 100 - 800;
  checkeffectivediameter(q, errors);
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors[0], "Right Cuts into lens lip");
  // Without a lip value nothing is checked.
  errors.Clear();
  // The oversized angles are still in place, so an empty list shows that the missing lip value
  // alone stops the check.
  q.dataobj->RTechdata->d.inlippc = "";
  checkeffectivediameter(q, errors);
  EXPECT_EQ(errors.Count(), 0);
}

class RestrictTest : public CalcTest {
 protected:
  // Replaces the restriction list and rebuilds its index, in that order, since the index is made
  // from the lines. The header must stay first. Fields follow its columns, and an empty field sets
  // no limit, as the case with power 9.00 shows.
  void restrictions(const std::vector<std::string>& lines) {
    tdataobj& d = *q.dataobj;
    d.RestrictDatalist.Clear();
    d.RestrictDatalist.Add("Code,MinPower,MaxPower,MaxCyl,MinMono,MaxMono,Base,Flexible,MinHt,MaxHt,MaxAdd,Form,Mat,Lens");
    for (const auto& l : lines) d.RestrictDatalist.Add(l);
    d.RestrictHashedlist.Clear();
    buildhashedindex(d.RestrictDatalist, d.RestrictHashedlist, 0, ',', ';');
    d.CurrentRestrictDatafilename = "restrict.csv";
    d.RestrictExists = true;
  }
  // Frame FR1 with eye 50 and bridge 18 is looked up as F followed by the three parts, FFR15018.
  // The lens code may follow, as in FFR15018SV15.
  void order(const std::string& rsph, const std::string& rcyl, const std::string& lsph, const std::string& lcyl) {
    q.inp.libframecode = "FR1";
    q.inp.libframeeye = "50";
    q.inp.libframedbl = "18";
    q.inp.rlenscode = "SV15";
    q.inp.llenscode = "SV15";
    q.inp.rsph = rsph;
    q.inp.rcyl = rcyl;
    q.inp.lsph = lsph;
    q.inp.lcyl = lcyl;
    q.inp.rpd = "32.00";
    q.inp.lpd = "32.00";
  }
  StringList run() {
    StringList errors;
    checkframerestrict(q, errors);
    return errors;
  }
};

TEST_F(RestrictTest, Cases) {
  struct C {
    const char* name;
    std::vector<std::string> lines;
    std::string rsph, rcyl, lsph, lcyl;
    std::vector<std::string> expected;
  };
  // When a line for frame and lens exists it wins: 3.00 fails its range of -2 to 2 although the
  // frame line allows -6 to 6. A line for another lens, ending in XX, is passed over and the frame
  // line counts.
  const std::vector<C> cases = {
      {"inside", {"FFR15018,-6,6,4,,,,,,,,,,"}, "1.00", "", "1.00", "", {}},
      {"right power", {"FFR15018,-6,6,4,,,,,,,,,,"}, "7.00", "", "1.00", "", {"Power or PD is outside the range for this frame[Power]"}},
      {"left cylinder", {"FFR15018,-6,6,4,,,,,,,,,,"}, "1.00", "", "1.00", "-5.00", {"Power or PD is outside the range for this frame[Cyl]"}},
      {"right cylinder", {"FFR15018,-6,6,4,,,,,,,,,,"}, "1.00", "-5.00", "1.00", "", {"Power or PD is outside the range for this frame[Power]"}},
      {"power not set", {"FFR15018,,,4,,,,,,,,,,"}, "9.00", "", "9.00", "", {}},
      {"pd", {"FFR15018,,,,30,31,,,,,,,,"}, "1.00", "", "1.00", "", {"Power or PD is outside the range for this frame[PD]"}},
      {"glass", {"FFR15018,,,,,,,,,,,,Glass,"}, "1.00", "", "1.00", "", {"The frame is not suitable for Glass lenses"}},
      {"lens code line first", {"FFR15018SV15,-2,2,,,,,,,,,,,", "FFR15018,-6,6,,,,,,,,,,,"}, "3.00", "", "1.00", "",
       {"Power or PD is outside the range for this frame[Power]"}},
      {"frame line when no lens line", {"FFR15018XX,-2,2,,,,,,,,,,,", "FFR15018,-6,6,,,,,,,,,,,"}, "3.00", "", "1.00", "", {}},
      {"flexible lens", {"FFR15018,,,,,,,1,,,,,,"}, "1.00", "", "", "", {"This frame needs a flexible lens material"}},
  };
  for (const C& c : cases) {
    SetUp();
    restrictions(c.lines);
    order(c.rsph, c.rcyl, c.lsph, c.lcyl);
    EXPECT_EQ(run().Lines(), c.expected) << c.name;
  }
}

TEST_F(RestrictTest, BaseNeededAndModel) {
  restrictions({"FFR15018,,,,,,4.00,,,,,,,"});
  order("1.00", "", "1.00", "");
  // A base already entered is kept, even when it differs from the 4.00 of the frame, and gives no
  // error; the empty right base is filled in.
  q.inp.lbase = "6.00";
  EXPECT_EQ(run().Count(), 0);
  EXPECT_EQ(q.inp.rbase, "4.00");
  EXPECT_EQ(q.inp.lbase, "6.00");

  SetUp();
  restrictions({"FR1,-1,1,,,,,,,,,,,"});
  // With this switch the line is found by the frame code alone, so the code is plain FR1, without
  // the leading F or the sizes. The power 2.00 is beyond its limit of 1.
  q.dataobj->RestrictbyModel = true;
  order("2.00", "", "", "");
  EXPECT_EQ(run().Lines(), (std::vector<std::string>{"Power or PD is outside the range for this frame[Power]"}));
}

}  // namespace

namespace {

TEST_F(CalcTest, ShapesHandedToTheCalculation) {
  simpleright();
  // A standard shape is fitted to the order's box.
  q.dataobj->Currentshapelist = std::make_unique<tradiilist>();
  // A circle of 20.00 mm radius has a box of 40 by 40 mm. Fitting it to 50 by 36 must stretch one
  // direction and shrink the other, which gives 5000 and 3600 in hundredths while keeping the 72
  // points.
  for (int i = 0; i < 360; i += 5) q.dataobj->Currentshapelist->addradiilist(i, 2000);
  q.dataobj->Currentshapelist->makexylists();
  q.inp.shapesource = "1";
  q.inp.Shapeselected = 4;
  q.inp.framea = "50.00";
  q.inp.frameb = "36.00";
  int points = 0;
  // Starts as true so that the first run proves that no left shape is handed over when the order
  // has none.
  bool hadleft = true;
  calculateorderlenseshook() = [&](tInputdefn&, tradiilist& shape, StringList&, tQZRDatadefn&, tcalcresults& r,
                                   bool) {
    points = shape.readcount();
    hadleft = r.leftradiilist != nullptr;
  };
  StringList errors, advise;
  calculatedia(q, errors, advise, 0, true);
  EXPECT_EQ(points, 72);
  EXPECT_FALSE(hadleft);
  q.inpshapelist->findabed();
  EXPECT_NEAR(q.inpshapelist->a, 5000, 2);
  EXPECT_NEAR(q.inpshapelist->b, 3600, 2);

  // A separate left trace of as many points goes with the results.
  q.inp.shapesource = "2";
  // The shape fitted in the first run is still in q.inpshapelist with 72 points, so this trace has
  // to have 72 as well. The hook from the first run stays installed and sets hadleft again.
  q.leftshapelist = std::make_unique<tradiilist>();
  for (int i = 0; i < 360; i += 5) q.leftshapelist->addradiilist(i, 1900);
  q.leftshapelist->makexylists();
  tcalcresults results;
  calculatediafull(q, errors, advise, 0, true, &results);
  EXPECT_TRUE(hadleft);
  ASSERT_TRUE(results.leftradiilist);
  EXPECT_EQ(results.leftradiilist->readcount(), 72);
}

}  // namespace
