// Prescription and prism checks of the order input record.
#include <functional>
#include <string>
#include <vector>

#include "tests/order/checkfixture.h"

namespace {

using ordercheck::CheckTest;

// checkrx fixes the labels, so a call shows just the step. The texts for the two eyes end up in
// rrxerrlab and lrxerrlab of the input record, and the tests read them there.
class RxChecks : public CheckTest {
 protected:
  void checkrx(double step = 0.25) { inp().inpcheckrx("R", "L", "Sph", "Cyl", "Axis", "Add", mess(), step); }
};

// want receives the translation function because the suite runs once per Bool parameter and
// translated words can differ between the runs. Words written without it have to be the same in
// both.
struct rxcase {
  const char* name;
  std::function<void(tInputdefn&)> set;
  // 0 does not switch the step check off but selects eighths: 1.10 is refused with 0.125 in the
  // text, while 1.13, which is 1.125 rounded to two decimals, passes.
  double step;
  // The expected right and left texts, built with the translation function of the run.
  std::function<std::vector<std::string>(const std::function<std::string(const std::string&)>&)> want;
};

// An eye without values gives no text as long as the other has a sphere, but when both spheres are
// empty the right eye asks for one. A cylinder alone also calls for a sphere, even with the other
// eye filled in.
TEST_P(RxChecks, Prescription) {
  using tr_t = std::function<std::string(const std::string&)>;
  // The second meridian is sphere plus cylinder: 2.00 + 1.50 = 3.50 passes at the default limit
  // and fails once MaxPower is 300, which stands for 3.00. The add limits give way when the lens
  // description contains the add, as in Reader 9.00, and single vision takes no add unless
  // Allow_AddonSV is set. With inpcheckformatdecpts on, -2.25 passes, -2.2 and -2 fail, and an
  // empty cylinder is left alone.
  const std::vector<rxcase> cases = {
      {"no sphere on either eye", [](tInputdefn&) {}, 0.25,
       [](const tr_t& tr) { return std::vector<std::string>{tr("Please enter sphere"), ""}; }},
      {"cylinder only", [](tInputdefn& i) { i.rcyl = "-1.00"; i.raxis = "90"; i.lsph = "1.00"; }, 0.25,
       [](const tr_t& tr) { return std::vector<std::string>{tr("Please enter sphere"), ""}; }},
      {"plain prescription passes",
       [](tInputdefn& i) { i.rsph = "-2.25"; i.rcyl = "-0.75"; i.raxis = "180"; i.lsph = "+1.00"; }, 0.25,
       [](const tr_t&) { return std::vector<std::string>{"", ""}; }},
      {"axis without cylinder", [](tInputdefn& i) { i.rsph = "+2.00"; i.raxis = "90"; }, 0.25,
       [](const tr_t& tr) { return std::vector<std::string>{"Cyl " + tr("Warning, Axis but zero cyl!"), ""}; }},
      {"axis with a zero cylinder", [](tInputdefn& i) { i.rsph = "+2.00"; i.rcyl = "0"; i.raxis = "45"; }, 0.25,
       [](const tr_t& tr) { return std::vector<std::string>{"Cyl " + tr("Warning, Axis but zero cyl!"), ""}; }},
      {"axis required", [](tInputdefn& i) { i.rsph = "-1.00"; i.rcyl = "-1.00"; }, 0.25,
       [](const tr_t& tr) { return std::vector<std::string>{tr("Axis required"), ""}; }},
      {"zero axis refused", [](tInputdefn& i) { i.rsph = "-1.00"; i.rcyl = "-1.00"; i.raxis = "0"; }, 0.25,
       [](const tr_t&) { return std::vector<std::string>{"Zero is axis not allowed", ""}; }},
      {"zero axis allowed",
       [](tInputdefn& i) { i.rsph = "-1.00"; i.rcyl = "-1.00"; i.raxis = "0"; i.inpallow0axis = true; }, 0.25,
       [](const tr_t&) { return std::vector<std::string>{"", ""}; }},
      {"axis out of range", [](tInputdefn& i) { i.rsph = "-1.00"; i.rcyl = "-1.00"; i.raxis = "181"; }, 0.25,
       [](const tr_t& tr) { return std::vector<std::string>{"R Axis " + tr("Above Maximum value") + " 180", ""}; }},
      {"second meridian within the power limit",
       [](tInputdefn& i) { i.rsph = "+2.00"; i.rcyl = "+1.50"; i.raxis = "90"; }, 0.25,
       [](const tr_t&) { return std::vector<std::string>{"", ""}; }},
      {"second meridian above the power limit",
       [](tInputdefn& i) { i.rsph = "+2.00"; i.rcyl = "+1.50"; i.raxis = "90"; i.Inpdefaults.MaxPower = 300; },
       0.25,
       [](const tr_t& tr) { return std::vector<std::string>{"R Sph+Cyl " + tr("Above Maximum value") + " 3", ""}; }},
      {"sphere not numeric", [](tInputdefn& i) { i.rsph = "abc"; }, 0.25,
       [](const tr_t& tr) { return std::vector<std::string>{"R Sph " + tr("Must be numeric"), ""}; }},
      {"sphere off the eighths", [](tInputdefn& i) { i.rsph = "1.10"; }, 0,
       [](const tr_t& tr) { return std::vector<std::string>{"R Sph " + tr("Has to be in steps of") + " 0.125", ""}; }},
      {"eighths with tolerance", [](tInputdefn& i) { i.rsph = "1.13"; i.lsph = "1.125"; }, 0,
       [](const tr_t&) { return std::vector<std::string>{"", ""}; }},
      {"decimal comma", [](tInputdefn& i) { i.rsph = "-1,25"; }, 0.25,
       [](const tr_t&) { return std::vector<std::string>{"", ""}; }},
      {"small add on a varifocal", [](tInputdefn& i) { i.rsph = "1.00"; i.radd = "0.25"; i.rlensform = 4; }, 0.25,
       [](const tr_t& tr) { return std::vector<std::string>{"R Add " + tr("Below Minimum value"), ""}; }},
      {"add above the limit", [](tInputdefn& i) { i.rsph = "1.00"; i.radd = "9.00"; i.rlensform = 4; }, 0.25,
       [](const tr_t& tr) { return std::vector<std::string>{"R Add " + tr("Above Maximum value") + " 8", ""}; }},
      {"add named by the lens is not range-checked",
       [](tInputdefn& i) { i.rsph = "1.00"; i.radd = "9.00"; i.rlensform = 4; i.rlensdescrip = "Reader 9.00"; },
       0.25, [](const tr_t&) { return std::vector<std::string>{"", ""}; }},
      {"negative add on a degressive lens",
       [](tInputdefn& i) { i.rsph = "1.00"; i.radd = "-1.00"; i.rlensform = 5; }, 0.25,
       [](const tr_t&) { return std::vector<std::string>{"", ""}; }},
      {"add on single vision", [](tInputdefn& i) { i.rsph = "1.00"; i.radd = "2.00"; i.rlensform = 1; }, 0.25,
       [](const tr_t& tr) { return std::vector<std::string>{"R " + tr("Invalid") + " Add", ""}; }},
      {"add on single vision allowed",
       [](tInputdefn& i) { i.rsph = "1.00"; i.radd = "2.00"; i.rlensform = 1; i.Allow_AddonSV = true; }, 0.25,
       [](const tr_t&) { return std::vector<std::string>{"", ""}; }},
      {"add required", [](tInputdefn& i) { i.rsph = "1.00"; i.lsph = "1.00"; i.ladd = "2.00"; i.inpaddisneeded = true; },
       0.25, [](const tr_t&) { return std::vector<std::string>{"Add required", ""}; }},
      {"format -2.25 passes, an empty cylinder too",
       [](tInputdefn& i) { i.rsph = "-2.25"; i.inpcheckformatdecpts = true; }, 0.05,
       [](const tr_t&) { return std::vector<std::string>{"", ""}; }},
      {"format -2.2 fails", [](tInputdefn& i) { i.rsph = "-2.2"; i.inpcheckformatdecpts = true; }, 0.05,
       [](const tr_t&) { return std::vector<std::string>{"R Sph Is not in correct format", ""}; }},
      {"format -2 fails", [](tInputdefn& i) { i.rsph = "1.00"; i.lsph = "-2"; i.inpcheckformatdecpts = true; }, 0.05,
       [](const tr_t&) { return std::vector<std::string>{"", "L Sph Is not in correct format"}; }},
      {"sign needed", [](tInputdefn& i) { i.rsph = "2.00"; i.inprxNeedsaSign = true; }, 0.25,
       [](const tr_t&) { return std::vector<std::string>{"R Sph needs a sign", ""}; }},
      {"sign given or zero",
       [](tInputdefn& i) { i.rsph = "+2.00"; i.lsph = "0"; i.inprxNeedsaSign = true; }, 0.25,
       [](const tr_t&) { return std::vector<std::string>{"", ""}; }},
      {"minus cylinder lab",
       [](tInputdefn& i) { i.rsph = "1.00"; i.rcyl = "+0.50"; i.raxis = "90"; i.inprxminuscyl = true; }, 0.25,
       [](const tr_t&) { return std::vector<std::string>{"R Cyl has to be in minus cyl", ""}; }},
      {"left eye with its own label",
       [](tInputdefn& i) { i.rsph = "1.00"; i.lsph = "1.00"; i.lcyl = "-20.00"; i.laxis = "90"; }, 0.25,
       [](const tr_t& tr) { return std::vector<std::string>{"", "L Cyl " + tr("Below Minimum value") + " -10"}; }},
  };
  for (const rxcase& c : cases) {
    // Cases switch settings as well as values, for example MaxPower and inpallow0axis, so a new
    // record with its defaults is needed or they would carry into the next case.
    inp() = tInputdefn{};
    inp().setdefaults();
    c.set(inp());
    checkrx(c.step);
    const auto tr = [this](const std::string& s) { return this->tr(s); };
    EXPECT_EQ((std::vector<std::string>{inp().rrxerrlab, inp().lrxerrlab}), c.want(tr)) << c.name;
  }
}

TEST_P(RxChecks, NumbersAndAxes) {
  // A decimal comma is accepted and written back as a point, so the text and the number in rsphr
  // agree afterwards. The axis 90.6 is cut to 90, not rounded to 91, and an empty axis becomes 0.
  // The left add is read although its eye has no sphere.
  inp().rsph = "-1,50";
  inp().rcyl = "-0.50";
  inp().raxis = "90.6";
  inp().ladd = "2.25";
  checkrx();
  EXPECT_EQ(inp().rsph, "-1.50");
  EXPECT_DOUBLE_EQ(inp().rsphr, -1.5);
  EXPECT_DOUBLE_EQ(inp().laddr, 2.25);
  EXPECT_EQ(inp().raxisint, 90);
  EXPECT_EQ(inp().laxisint, 0);
}

TEST_P(RxChecks, AxisRoundingOfTheLab) {
  axisrounding = 5;
  inp().rsph = "-1.00";
  inp().rcyl = "-1.00";
  // With a rounding of 5 the axis has to be a multiple of it; 92 falls between 90 and 95.
  inp().raxis = "92";
  checkrx();
  EXPECT_EQ(inp().rrxerrlab, "R Axis " + tr("Has to be in steps of") + " 5");
}

// ---- Prisms -------------------------------------------------------------------------------------

struct prismcase {
  const char* name;
  std::vector<std::string> in;  // h, hdir, v, vdir, single, base
  std::vector<std::string> out;
};

std::vector<std::string> rightprism(const tInputdefn& i) {
  return {i.rhprism, i.rhprismdir, i.rvprism, i.rvprismdir, i.rsprism, i.rsprismbase};
}
std::vector<std::string> leftprism(const tInputdefn& i) {
  return {i.lhprism, i.lhprismdir, i.lvprism, i.lvprismdir, i.lsprism, i.lsprismbase};
}

TEST(SinglePrism, ComponentsAndSinglePrismKeptInStep) {
  // For the right eye IN is 0, UP 90, OUT 180 and DOWN 270. Components 1.00 OUT and 0.50 DOWN give
  // the root of 1.25, 1.12, at 180 + 26.57 degrees, rounded to 207. When components and a single
  // prism are both given the components win: 1.98 OUT and 0.03 UP turn 2.00 at 180 into 1.98 at
  // 179. A direction without an amount is cleared, and so is a single prism without a base.
  const std::vector<prismcase> right = {
      {"components give the single prism", {"2.00", "IN", "", "", "", ""}, {"2.00", "IN", "", "", "2.00", "0"}},
      {"no prism empties the single prism", {"", "IN", "", "", "3.00", ""}, {"", "", "", "", "", ""}},
      {"single prism split", {"", "", "", "", "2.00", "90"}, {"0.00", "IN", "2.00", "UP", "2.00", "90"}},
      {"single prism at 180 splits out", {"", "", "", "", "2.00", "180"}, {"2.00", "OUT", "0.00", "UP", "2.00", "180"}},
      {"complete components win", {"1.98", "OUT", "0.03", "UP", "2.00", "180"}, {"1.98", "OUT", "0.03", "UP", "1.98", "179"}},
      {"base 0 as a number", {"1.00", "0", "", "", "", ""}, {"1.00", "IN", "0.00", "UP", "1.00", "0"}},
      {"base 180 as a number", {"1.00", "180", "", "", "", ""}, {"1.00", "OUT", "0.00", "UP", "1.00", "180"}},
      {"vertical base as a number", {"", "", "1.50", "270", "", ""}, {"0.00", "IN", "1.50", "DOWN", "1.50", "270"}},
      {"horizontal amount at 90 is exchanged twice", {"1.00", "90", "", "", "", ""},
       {"1.00", "90", "0.00", "UP", "1.00", "0"}},
      {"a word in letters stays", {"1.00", "OUT", "0.50", "270", "", ""},
       {"1.00", "OUT", "0.50", "DOWN", "1.12", "207"}},
  };
  for (const prismcase& c : right) {
    tInputdefn i;
    i.rhprism = c.in[0];
    i.rhprismdir = c.in[1];
    i.rvprism = c.in[2];
    i.rvprismdir = c.in[3];
    i.rsprism = c.in[4];
    i.rsprismbase = c.in[5];
    i.checksingleprism();
    EXPECT_EQ(rightprism(i), c.out) << c.name;
    // The left eye has to stay empty, which shows that the right eye's values do not spill over.
    EXPECT_EQ(leftprism(i), std::vector<std::string>(6)) << c.name;
  }
  tInputdefn i;
  // On the left eye the number 0 means OUT, where on the right it means IN: the base angle is
  // counted the same way round for both eyes, and the nose lies on the other side.
  i.lhprism = "1.00";
  i.lhprismdir = "0";
  i.checksingleprism();
  EXPECT_EQ(leftprism(i), (std::vector<std::string>{"1.00", "OUT", "0.00", "UP", "1.00", "0"}));
}

TEST(SinglePrism, OrderedPrismAndPrismText) {
  tInputdefn i;
  i.rhprism = "3.00";
  i.rhprismdir = "IN";
  i.lvprism = "1.25";
  i.lvprismdir = "DOWN";
  // The result is in hundredths. Index 0 reads the right eye, and 1 and 7 both read the left.
  EXPECT_EQ(i.findorderedprism(0), 300);
  EXPECT_EQ(i.findorderedprism(1), 125);
  EXPECT_EQ(i.findorderedprism(7), 125);
  EXPECT_EQ(tInputdefn::Makeprismstr("2.00", "IN"), "2.00 IN");
  // A zero or empty amount gives an empty text, so a direction alone prints nothing.
  EXPECT_EQ(tInputdefn::Makeprismstr("0", "IN"), "");
  EXPECT_EQ(tInputdefn::Makeprismstr("", "UP"), "");
}

TEST(SinglePrism, AxisInWholeDegrees) {
  tInputdefn i;
  i.raxis = "90.6";
  i.laxis = "";
  i.SetAxisint();
  EXPECT_EQ(i.raxisint, 90);
  EXPECT_EQ(i.laxisint, 0);
}

class PrismChecks : public CheckTest {};

TEST_P(PrismChecks, AmountsStepsAndDirections) {
  // hsel and vsel say whether a horizontal and a vertical direction has been chosen for the right
  // eye. Without the one that belongs to a given amount, the check asks for it.
  struct pcase {
    const char* name;
    std::function<void(tInputdefn&)> set;
    bool hsel, vsel;
    std::string right;  // expected, translated through the table below
  };
  const std::string steps = tr("Has to be in steps of");
  // The step depends on how many components are given: 1.33 passes together with 0.50, but alone
  // it has to be in quarters and is refused. The right eye has one label for its text, so when
  // both directions are missing the vertical message is the one that remains. The upper limits are
  // 10 for an amount and 360 for a base angle.
  const std::vector<pcase> cases = {
      {"both components in hundredths", [](tInputdefn& i) { i.rhprism = "1.33"; i.rvprism = "0.50"; }, true, true, ""},
      {"one component in quarters", [](tInputdefn& i) { i.rhprism = "1.33"; }, true, true, "R H " + steps + " 0.25"},
      {"decimal comma", [](tInputdefn& i) { i.rhprism = "1,25"; }, true, true, ""},
      {"above the lab's prism", [](tInputdefn& i) { i.rvprism = "12"; }, true, true,
       "R V " + tr("Above Maximum value") + " 10"},
      {"single prism", [](tInputdefn& i) { i.rsprism = "0.30"; }, true, true, "R " + steps + " 0.25"},
      {"base angle", [](tInputdefn& i) { i.rsprismbase = "400"; }, true, true,
       "R " + tr("Above Maximum value") + " 360"},
      {"decentration in half millimetres", [](tInputdefn& i) { i.rdecbyprism = "1.20"; }, true, true,
       "R Dec " + steps + " 0.5"},
      {"horizontal direction needed", [](tInputdefn& i) { i.rhprism = "1.00"; }, false, true,
       tr("Horizontal Prism direction needed")},
      {"the vertical direction wins", [](tInputdefn& i) { i.rhprism = "1.00"; i.rvprism = "1.00"; }, false, false,
       "Vertical Prism direction needed"},
  };
  for (const pcase& c : cases) {
    q->clearinputrec();
    c.set(inp());
    // A correct amount on the left in each case shows that a refusal on the right leaves the left
    // label empty.
    inp().lhprism = "0.75";
    inp().inpcheckprism("R", "L", "H", "V", "Dec", c.hsel, c.vsel, true, true, mess());
    EXPECT_EQ(inp().rprismerrlab, c.right) << c.name;
    EXPECT_EQ(inp().lprismerrlab, "") << c.name;
  }
  // The lab's maximum is read when the check runs: with 5 in place of the 10 seen in the table,
  // 6.00 is refused and the message names 5.
  labmaxprism = 5;
  inp().lhprism = "6.00";
  inp().inpcheckprism("R", "L", "H", "V", "Dec", true, true, true, true, mess());
  EXPECT_EQ(inp().lprismerrlab, "L H " + tr("Above Maximum value") + " 5");
}

// Bool gives two runs of the suite, and languagename names them. Expected texts built with tr
// follow the language of the run.
INSTANTIATE_TEST_SUITE_P(Languages, RxChecks, ::testing::Bool(), ordercheck::languagename);
INSTANTIATE_TEST_SUITE_P(Languages, PrismChecks, ::testing::Bool(), ordercheck::languagename);

}  // namespace
