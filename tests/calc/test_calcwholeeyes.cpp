// A table of whole-eye calculations, each result pinned to the last digit against a golden
// file: every figure of the result record, the per-degree tables and the calculation's log.
// Plain minus, plus over several passes, sphero-cylinder, decentred, rimless, varifocal with
// prism, knife and oval endings, on box shapes and on an uneven, off-centre trace. Also the
// rounding and the per-degree sine and cosine the calculation rests on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "calc/calcresults.h"
#include "calc/calcsimn.h"
#include "calc/calcsurface.h"
#include "tests/calc/calctesthelpers.h"
#include "traces/traceround.h"
#include "tests/support/uneventrace.h"

namespace {

// One row of input. Powers and prism are in hundredths, so a sph of -425 is -4.25, and the index
// is in thousandths, so 1498 is 1.498.
struct wholeeye {
  const char* name;
  int sph, cyl, axis, add, pd, ht, htdir;
  int lensform, index;
  int w, h, c, dbl, frametype;
  int eye, hprism;
  const char* hdir;
  int service;  // 0 none, 1 knife, 2 knife and oval
  // The frame sizes of such a row are still handed to setframe; just the radii come from the
  // trace.
  bool uneven;  // the uneven trace instead of a box shape
};

// Rows are calculated and written in this order, so adding, moving or renaming one changes the
// golden text. The minusknife row puts the knife and oval service on a minus lens, which is
// thinnest at the centre and not at the edge.
constexpr wholeeye eyes[] = {
    {"plainminus", -200, 0, 0, 0, 3400, 0, 0, 1, 1498, 50, 50, 50, 18, 0, 0, 0, "", 0, false},
    {"plusseveralpasses", 400, 0, 0, 0, 3400, 0, 0, 1, 1498, 50, 50, 50, 18, 0, 0, 0, "", 0, false},
    {"strongplus", 650, -75, 30, 0, 3150, 0, 0, 1, 1600, 54, 36, 0, 17, 0, 0, 0, "", 0, false},
    {"spherocylinder", -100, -200, 180, 0, 3400, 0, 0, 1, 1498, 50, 50, 50, 18, 0, 0, 0, "", 0, false},
    {"decentred", -300, 0, 0, 0, 3000, 0, 0, 1, 1498, 60, 40, 0, 18, 0, 0, 0, "", 0, false},
    {"rimless", -200, 0, 0, 0, 3400, 0, 0, 1, 1498, 50, 50, 50, 18, 3, 0, 0, "", 0, false},
    {"varifocalprism", 100, 0, 0, 200, 3200, 2000, 3, 4, 1600, 50, 40, 0, 18, 0, 0, 200, "IN", 0, false},
    {"varifocalcylleft", -150, -125, 175, 175, 3050, 1900, 3, 4, 1670, 52, 38, 0, 18, 0, 1, 150, "OUT", 0, false},
    {"knife", 400, 0, 0, 0, 3400, 0, 0, 1, 1498, 50, 50, 50, 18, 0, 0, 0, "", 1, false},
    {"oval", 600, 0, 0, 0, 3000, 0, 0, 1, 1498, 60, 40, 0, 18, 0, 0, 0, "", 2, false},
    {"minusknife", -200, 0, 0, 0, 3400, 0, 0, 1, 1498, 50, 50, 50, 18, 0, 0, 0, "", 2, false},
    {"uneventraceminus", -425, -150, 65, 0, 3100, 0, 0, 1, 1530, 50, 40, 0, 18, 0, 0, 0, "", 0, true},
    {"uneventraceplus", 325, -50, 110, 0, 3300, 0, 0, 1, 1498, 50, 40, 0, 18, 0, 1, 100, "IN", 0, true},
    {"uneventraceknife", 500, 0, 0, 0, 3200, 0, 0, 1, 1498, 50, 40, 0, 18, 0, 0, 0, "", 2, true},
};

void setservice(Vezquarocalcdefn& svc, bool oval) {
  knifeservice(svc, oval);
  // Set after knifeservice, so that nothing it fills in can replace these two values.
  svc.KnifeSmooth = 0;
  svc.CribtoShape = oval;
}

// Writes one line per table: values 5 and 7 under the name edgesub give "edgesub: 5 7". Values
// stand in index order, so a shift by one degree shows as a difference.
std::string table(const char* name, const Resultsdefn& v) {
  std::string s = name;
  s += ':';
  for (int x : v) s += ' ' + std::to_string(x);
  return s + "\n";
}

// Runs one row from input to text. The setters fill the record, SimpleCalculate works on it, and
// the record, crib shape and log are then written out in a fixed order.
std::string calculate(const wholeeye& e) {
  // Declared before the calculation, which is given its address: locals are destroyed in reverse
  // order, so the service data outlives its user.
  Vezquarocalcdefn svc;
  Tcalcsi calc;
  // Without a service the pointer is left alone, so those rows run the calculation without service
  // data.
  if (e.service != 0) {
    setservice(svc, e.service == 2);
    calc.Vezquarodata = &svc;
  }
  calc.setrxcalculation(0, 0, e.sph, e.cyl, e.axis, e.add, e.pd, e.ht, e.htdir);
  calc.setlensdata(e.lensform, e.index);
  calc.setprism(0, 0, e.hprism, e.hdir, 0, "");
  calc.setrequest(0, 0, 0);
  calc.rxrec.eyecode = e.eye;
  tradiilist shape;
  if (e.uneven) {
    testsupport::makeuneventrace(shape);
  } else {
    // The box is built in a separate calculation and just its radii are copied, so making the
    // shape leaves no trace in the record or log under test.
    Tcalcsi maker;
    maker.makeboxshape(e.w, e.h, e.c);
    shape.copyradii(maker.Radiilist);
  }
  // Sizes go in as text, the way setframe takes them: 50 becomes "50".
  calc.setframe(std::to_string(e.w), std::to_string(e.h), std::to_string(e.dbl), e.frametype,
                shape);
  const std::string result = calc.SimpleCalculate(true);
  const rxrecdefn& r = calc.rxrec;
  std::string s = std::string("== ") + e.name + "\nresult=" + result + "\n";
  // The label order is the order in the golden file. The wide value type holds the int figures
  // without narrowing. The pass count comes from the calculation itself, not from the record.
  const std::pair<const char*, long long> figures[] = {
      {"front", r.front}, {"centsub", r.centsub}, {"thinedge", r.thinedge},
      {"thinedgeangle", r.thinedgeangle}, {"thickedge", r.thickedge},
      {"thickedgeangle", r.thickedgeangle}, {"msu", r.msu}, {"passes", calc.passcount},
      {"CurveA", r.CurveA}, {"CurveB", r.CurveB}, {"exacta", r.exacta}, {"exactb", r.exactb},
      {"hmove", r.hmove}, {"vmove", r.vmove}, {"calcprism", r.calcprism},
      {"calcprismbase", r.calcprismbase}, {"calcprismradius", r.calcprismradius},
      {"prismthin", r.prismthin}, {"Stdsph", r.Stdsph}, {"Stdcyl", r.Stdcyl},
      {"StdAxis", r.StdAxis}, {"axis", r.axis}, {"startpower", r.startpower},
      {"minknifedia", r.minknifedia}, {"minknifeang", r.minknifeang},
      {"minknifeedge", r.minknifeedge}, {"zeroknifedia", r.zeroknifedia}, {"Ellh", r.Ellh},
      {"Ellw", r.Ellw}, {"Increaseforknife", r.Increaseforknife},
      {"OvalIncrease", r.OvalIncrease}, {"Ovaledgeerror", r.Ovaledgeerror},
      {"framepd", r.framepd}, {"LongShapeRadius", r.LongShapeRadius}};
  for (const auto& [label, value] : figures) s += std::string(label) + "=" + std::to_string(value) + "\n";
  // Room for the worst case: the labels and line end take 27 characters and a %.17g number at most
  // 24, so 75 and the closing zero fit.
  char angles[96];
  // Seventeen significant digits identify a double exactly, so a change in its last bit shows.
  std::snprintf(angles, sizeof angles, "msuangle=%.17g maxcentsubangle=%.17g\n", r.msuangle,
                r.maxcentsubangle);
  s += angles;
  s += "error=" + r.errormessage + "\n";
  s += table("edgesub", r.edgesub) + table("shaperadius", r.shaperadius) +
       table("calcradius", r.calcradius) + table("calcedge", r.calcedge) +
       table("calccent", r.calccent) + table("blankknifedia", r.blankknifedia) +
       table("blankknifeedge", r.blankknifeedge);
  // The shape exists just where the calculation made one. Otherwise the line is left out, so a
  // crib that appears or vanishes is also a difference.
  if (calc.CribShape) s += "crib: " + calc.CribShape->makeradiistr(false) + "\n";
  s += "log:\n";
  // The log is pinned too, so even a reworded log line changes the golden text.
  for (const auto& l : calc.debuglog) s += l + "\n";
  return s;
}

}  // namespace

TEST(CalcWholeEyes, TodaysNumbersToTheLastDigit) {
  std::string all;
  // All rows go into one text and are compared once. The "== name" headings tell which eye a
  // difference belongs to.
  for (const wholeeye& e : eyes) all += calculate(e);
  testsupport::expectgolden("calc/data/wholeeyes.txt", all);
}

TEST(CalcArithmetic, RoundingHalvesToEvenAndRefusesWhatDoesNotFit) {
  // The limit applies after rounding: 2147483647.4 comes down to the largest int and passes.
  // -2147483648.5 lies outside the range but rounds to the even -2147483648, which fits. The
  // smallest int is written as -2147483647 - 1 because 2147483648 is no int literal.
  struct roundcase {
    long double value;
    int expected;
  } cases[] = {{0.5L, 0},          {1.5L, 2},          {-0.5L, 0},         {-1.5L, -2},
               {2.4999999L, 2},    {-2.5000001L, -3},  {123456.5L, 123456}, {123457.5L, 123458},
               {2147483646.5L, 2147483646},            {2147483647.4L, 2147483647},
               {-2147483648.5L, -2147483647 - 1},      {-2147483647.5L, -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(roundint(c.value), c.expected) << static_cast<double>(c.value);
  // 2147483647.5 rounds up to the even 2147483648, one too many. 2 to the 62nd fits 64 bits, but
  // its low 32 bits are zero, so plain narrowing would return 0 instead of throwing.
  const long double refused[] = {2147483647.5L, -2147483649.0L, 1e19L, -1e30L, 0x1p62L, 0x1p63L};
  for (long double v : refused) {
    try {
      (void)roundint(v);
      // Reached just when nothing was thrown.
      ADD_FAILURE() << static_cast<double>(v);
    } catch (const calcoverflow& e) {
      EXPECT_STREQ(e.what(), "integer overflow") << static_cast<double>(v);
    }
  }
  // Infinities and NaN are no numbers to round, and they are told apart from values that are too
  // large by another message text.
  for (long double v : {std::numeric_limits<long double>::infinity(),
                        -std::numeric_limits<long double>::infinity(),
                        std::numeric_limits<long double>::quiet_NaN()}) {
    try {
      (void)roundint(v);
      ADD_FAILURE();
    } catch (const calcoverflow& e) {
      EXPECT_STREQ(e.what(), "arithmetic overflow");
    }
  }
}

// The inline rounding gives what the library's llrintl gives, halves, signs, the 64-bit edges
// and what lies outside them included.
TEST(CalcArithmetic, InlineRoundingIsTheLibrarys) {
  // -2 to the 63rd is the lowest 64-bit value and still fits, while +2 to the 63rd is one past the
  // top. 359.9995 times 1000 is a product that lands on or beside a half.
  const long double values[] = {0.0L,  -0.0L,   0.5L,    1.5L,     2.5L,     -2.5L,   0.49999999999L,
                                1e15L, -1e15L,  0x1p62L, -0x1p63L, 0x1p63L,  1e30L,   -1e30L,
                                359.9995L * 1000.0L,     123.4565L, -7.5L,   1e-300L, 2147483647.5L};
  for (long double v : values) EXPECT_EQ(rintll(v), std::llrintl(v)) << static_cast<double>(v);
  for (int i = -2000; i <= 2000; ++i) {
    // Steps of an eighth bring a half whenever i is 4 modulo 8, and the small second term pushes
    // it just off: i = 4 gives 0.5000004, which must round to 1 and not to the even 0.
    const long double v = i / 8.0L + i * 1e-7L;
    EXPECT_EQ(rintll(v), std::llrintl(v)) << i;
  }
}

TEST(CalcArithmetic, DegreeTablesGiveTheLibraryValues) {
  // Whole degrees over the table's range and beyond, halves and other fractions: the same bits
  // as the library's cos and sin of the same radians.
  for (int i = -1100; i <= 1100; ++i) {
    // The last value misses a whole degree by a billionth, so a lookup that rounded the angle
    // first would return slightly wrong figures. The comparison is exact, with no tolerance.
    for (long double a : {static_cast<long double>(i), i + 0.5L, i + 0.25L, i - 1e-9L}) {
      EXPECT_EQ(cosdeg(a), std::cos(degtorad(a))) << static_cast<double>(a);
      EXPECT_EQ(sindeg(a), std::sin(degtorad(a))) << static_cast<double>(a);
    }
  }
  EXPECT_EQ(cosdeg(-0.0L), 1.0L);
  // NaN equals nothing, not even itself, so EXPECT_EQ cannot be used here.
  EXPECT_TRUE(std::isnan(cosdeg(std::numeric_limits<long double>::quiet_NaN())));
}
