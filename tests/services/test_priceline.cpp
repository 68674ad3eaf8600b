// Price lines: the text form per field, both decimal separators, quoting, copies and the net
// value.
#include <gtest/gtest.h>

#include <string>

#include "base/qzrconvert.h"
#include "platform/formatsettings.h"
#include "services/priceline.h"

namespace {

// The application's decimal separator set for one test and put back afterwards.
class PriceLine : public ::testing::Test {
 protected:
  // Saves both copies of the separator before changing them, as each is global, then starts every
  // test with a point.
  void SetUp() override {
    saved_ = platform::appformatsettings().decimalseparator;
    savedlocale_ = localedecimalsep;
    setseparator('.');
  }
  // Restores the two copies from their own saved values, so they need not have been equal before
  // the test.
  void TearDown() override {
    platform::appformatsettings().decimalseparator = saved_;
    localedecimalsep = savedlocale_;
  }
  // The separator is kept in two places, as a string and as a character. They are changed together
  // so that code reading either one sees the same separator.
  static void setseparator(char c) {
    platform::appformatsettings().decimalseparator = std::string(1, c);
    localedecimalsep = c;
  }

 private:
  std::string saved_;
  char savedlocale_ = '.';
};

// The arguments follow the order of the fields in the text form. The discount is a whole number of
// hundredths of a percent, so 1000 means 10.00 %.
pricelinedefn makeline(const char* code, const char* descrip, int quant, double list, int disc,
                       double nett, int pricelist, char eye, double cost) {
  pricelinedefn p;
  p.acode = code;
  p.adescrip = descrip;
  p.aquant = quant;
  p.alist = list;
  p.adisc = disc;
  p.anett = nett;
  p.apricelist = pricelist;
  p.eyechar = eye;
  p.acost = cost;
  return p;
}

TEST_F(PriceLine, Encode) {
  // Zero is written in two ways: list price, discount and net value give 0, while price list, eye
  // and cost are left blank. An empty code becomes one space, and a description containing the
  // colon delimiter is quoted. The discount is divided by 100, so 1250 gives 12.50 and -5 gives
  // -0.05.
  const struct {
    const char* what;
    pricelinedefn line;
    const char* text;
  } cases[] = {
      {"every field", makeline("SV15", "Single vision", 2, 12.5, 1000, 22.5, 3, 'R', 4),
       "SV15:Single vision:2:12.50:10.00:22.50:3:R:4.00"},
      {"zeros", makeline("FC", "Frame case", 1, 0, 0, 0, 0, '\0', 0), "FC:Frame case:1:0:0:0:::"},
      {"hundredths of a percent", makeline("AR", "Coat", 1, 9.99, 1250, 8.74, 0, 'L', 0),
       "AR:Coat:1:9.99:12.50:8.74::L:"},
      {"negative values", makeline("CR", "Credit", -1, -5, -5, -4.99, 0, 'P', 0),
       "CR:Credit:-1:-5.00:-0.05:-4.99::P:"},
      {"empty code", makeline("", "No code", 0, 1, 0, 1, 0, 'F', 0.5), " :No code:0:1.00:0:1.00::F:0.50"},
      {"colon in the description", makeline("T1", "Tint: brown", 1, 2, 0, 2, 0, '\0', 0),
       "T1:\"Tint: brown\":1:2.00:0:2.00:::"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.line.pricelineencode(), c.text) << c.what;
}

TEST_F(PriceLine, Decode) {
  // Both separators are read whatever the application's own is: 10,25 gives 1025 hundredths
  // although a point is set. Missing or unreadable numbers become 0, only the first letter of the
  // eye field counts, and a code of one space stays a space, so an empty code does not come back
  // empty after encoding.
  const struct {
    const char* what;
    const char* text;
    const char* code;
    const char* descrip;
    int quant;
    double list;
    int disc;
    double nett;
    int pricelist;
    char eye;
    double cost;
  } cases[] = {
      {"point", "SV15:Single vision:2:12.50:10.00:22.50:3:R:4.00", "SV15", "Single vision", 2, 12.5,
       1000, 22.5, 3, 'R', 4},
      {"comma", "SV15:Single vision:2:12,50:10,25:22,50:3:R:4,10", "SV15", "Single vision", 2, 12.5,
       1025, 22.5, 3, 'R', 4.1},
      {"blank code", " :No code:0:1.00:0:1.00::F:0.50", " ", "No code", 0, 1, 0, 1, 0, 'F', 0.5},
      {"quoted colon", "T1:\"Tint: brown\":1:2.00:0:2.00:::", "T1", "Tint: brown", 1, 2, 0, 2, 0, '\0', 0},
      {"short line", "X:Extra:3", "X", "Extra", 3, 0, 0, 0, 0, '\0', 0},
      {"tenth field ignored", "A:B:1:1:0:1:2:LEFT:3:extra", "A", "B", 1, 1, 0, 1, 2, 'L', 3},
      {"not numbers", "A:B:x:y:z:w:v::u", "A", "B", 0, 0, 0, 0, 0, '\0', 0},
      {"empty", "", "", "", 0, 0, 0, 0, 0, '\0', 0},
  };
  for (const auto& c : cases) {
    // Filled with other values first, so that a field the text lacks, such as the prices in the
    // short line, has to be reset and not left at 9.
    pricelinedefn p = makeline("OLD", "old", 9, 9, 9, 9, 9, 'X', 9);
    p.pricelinedecode(c.text);
    EXPECT_EQ(p.acode, c.code) << c.what;
    EXPECT_EQ(p.adescrip, c.descrip) << c.what;
    EXPECT_EQ(p.aquant, c.quant) << c.what;
    EXPECT_DOUBLE_EQ(p.alist, c.list) << c.what;
    EXPECT_EQ(p.adisc, c.disc) << c.what;
    EXPECT_DOUBLE_EQ(p.anett, c.nett) << c.what;
    EXPECT_EQ(p.apricelist, c.pricelist) << c.what;
    EXPECT_EQ(p.eyechar, c.eye) << c.what;
    EXPECT_DOUBLE_EQ(p.acost, c.cost) << c.what;
  }
}

TEST_F(PriceLine, WritesTheApplicationsSeparatorAndReadsItBack) {
  setseparator(',');
  const pricelinedefn p = makeline("SV15", "Single vision", 2, 12.5, 1000, 22.5, 3, 'R', 4);
  const std::string text = p.pricelineencode();
  EXPECT_EQ(text, "SV15:Single vision:2:12,50:10,00:22,50:3:R:4,00");
  pricelinedefn back;
  back.pricelinedecode(text);
  // Encoding again and comparing the texts covers all nine fields at once.
  EXPECT_EQ(back.pricelineencode(), text);
  // The comma is still set here, yet text written with a point has to give the same values.
  back.pricelinedecode("SV15:Single vision:2:12.50:10.00:22.50:3:R:4.00");
  EXPECT_DOUBLE_EQ(back.alist, 12.5);
  EXPECT_EQ(back.adisc, 1000);
}

TEST_F(PriceLine, CopyoverRoundsThroughTheText) {
  // The prices have more decimals than the text form holds, so the copy shows that it went through
  // the text: 12.3456 becomes 12.35 and 3.14159 becomes 3.14. The discount 1234 is written as
  // 12.34 and survives exactly.
  const pricelinedefn p = makeline("SV15", "Lens", 1, 12.3456, 1234, 10.8111, 2, 'L', 3.14159);
  pricelinedefn copy = makeline("OLD", "old", 9, 9, 9, 9, 9, 'X', 9);
  copy.copyover(p);
  EXPECT_EQ(copy.acode, "SV15");
  EXPECT_DOUBLE_EQ(copy.alist, 12.35);
  EXPECT_EQ(copy.adisc, 1234);
  EXPECT_DOUBLE_EQ(copy.anett, 10.81);
  EXPECT_DOUBLE_EQ(copy.acost, 3.14);
  EXPECT_EQ(copy.eyechar, 'L');
}

TEST_F(PriceLine, CalcnettAndClear) {
  // The net value is for the whole quantity: 2 x 12.5 = 25, less 10 % = 22.5.
  pricelinedefn p = makeline("SV15", "Lens", 2, 12.5, 1000, 0, 0, 'R', 0);
  p.calcnett();
  EXPECT_DOUBLE_EQ(p.anett, 22.5);
  p.aquant = 3;
  p.alist = 9.99;
  p.adisc = 1250;  // 29.97 less 12.5 % = 26.22375
  p.calcnett();
  // The result is rounded to two decimals, so 26.22375 is stored as 26.22.
  EXPECT_DOUBLE_EQ(p.anett, 26.22);
  p.clear();
  EXPECT_TRUE(p.acode.empty() && p.adescrip.empty());
  EXPECT_EQ(p.aquant, 0);
  EXPECT_EQ(p.adisc, 0);
  EXPECT_EQ(p.eyechar, '\0');
  EXPECT_DOUBLE_EQ(p.anett, 0);
}

}  // namespace
