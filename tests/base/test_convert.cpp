/*
 * Runs tables of inputs and expected results through the conversions between text and numbers, and
 * through the rounding, range and price functions built around them. Text that cannot be read as a
 * number gives 0 rather than an error, so many rows pin down exactly what counts as readable.
 * Three decimal separators are in play: the application's, the one captured from the system at
 * start-up, and localedecimalsep. They are global, so tests that change one use the ConvertTest
 * fixture, which saves and restores all three.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "platform/formatsettings.h"

namespace {

constexpr int kMin32 = std::numeric_limits<int>::min();
constexpr int kMax32 = std::numeric_limits<int>::max();

// Keeps the locale-dependent state of a test from leaking into the next one.
class ConvertTest : public ::testing::Test {
 protected:
  // Copies the settings before the test body can change them; the body may then overwrite the
  // globals freely.
  void SetUp() override {
    savedsystem_ = qzrformatsettings;
    savedapp_ = platform::appformatsettings();
    saveddecimalsep_ = localedecimalsep;
  }
  // Also runs after a failed ASSERT, so even a test that stops halfway leaves the separators as it
  // found them.
  void TearDown() override {
    qzrformatsettings = savedsystem_;
    platform::appformatsettings() = savedapp_;
    localedecimalsep = saveddecimalsep_;
  }
  // A system and application that both write decimals with a comma.
  static void commalocale() {
    // All three have to be set, since the functions under test do not agree on which one they
    // consult.
    localedecimalsep = ',';
    qzrformatsettings.decimalseparator = ",";
    platform::appformatsettings().decimalseparator = ",";
  }

 private:
  FormatSettings savedsystem_;
  FormatSettings savedapp_;
  char saveddecimalsep_ = '.';
};

// ---- Start-up ----

TEST(ConvertStartup, CapturesTheSystemLocale) {
  // The test program runs under C.UTF-8.
  EXPECT_EQ(qzrformatsettings.decimalseparator, ".");
  EXPECT_EQ(localedecimalsep, '.');
  EXPECT_EQ(localelistsep, ',');
  EXPECT_EQ(defaultdelim, ',');
  EXPECT_EQ(exportdelim, ',');
  // Looking at both ends of the list shows up a shift by one or an extra empty entry.
  EXPECT_EQ(longmonthnames.front(), "January");
  EXPECT_EQ(longmonthnames.back(), "December");
  EXPECT_TRUE(monthfirst);  // C.UTF-8 writes MM/dd/yy
}

#ifndef __SANITIZE_ADDRESS__  // the sanitizer brings a heap of its own
// After start-up the buffers of one file are there for the next: a block of a few megabytes
// comes from the heap and stays with it when freed, instead of being mapped and unmapped and
// its pages faulted in again every time.
TEST(ConvertStartup, FreedMemoryStaysForTheNextFile) {
  // 4 << 20 is 4194304 bytes, a size that the allocator might otherwise map separately from the
  // system.
  constexpr std::size_t size = 4 << 20;
  char* block = static_cast<char*>(std::malloc(size));
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, size);
  // hblkhd counts the bytes in separately mapped blocks. It must be read before the block is
  // freed, because freeing a mapped block would take it out of the count.
  const std::size_t mapped = mallinfo2().hblkhd;
  std::free(block);
  // Had the block been mapped, the count would be at least its size.
  EXPECT_LT(mapped, size);
  // fordblks counts the free bytes the heap still holds, so the freed block was not handed back to
  // the system.
  EXPECT_GE(mallinfo2().fordblks, size);
}
#endif

// qzrformatsettings is a copy and not a reference to the application's settings. floattotext
// follows the copy, which is why it still writes a dot here.
TEST_F(ConvertTest, LaterChangesOfTheApplicationSettingsDoNotReachTheCapturedOnes) {
  platform::appformatsettings().decimalseparator = ",";
  EXPECT_EQ(qzrformatsettings.decimalseparator, ".");
  EXPECT_EQ(floattotext(1.5), "1.50");
}

// ---- Integer and Boolean text ----

TEST(ConvertIntegers, WritesDecimalText) {
  EXPECT_EQ(inttotext(-12), "-12");
  EXPECT_EQ(inttotext(0), "0");
  // The smallest value has no positive counterpart in 32 bits, so a writer that simply negated it
  // would overflow.
  EXPECT_EQ(inttotext(kMin32), "-2147483648");
  EXPECT_EQ(inttoansi(kMax32), "2147483647");
  EXPECT_EQ(int64totext(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(int64totext(1234567890123), "1234567890123");
}

// Both readers must agree on the whole table. Numbers one beyond either 32-bit limit give 0 and
// are not clipped. Hex text with "$" or "0x" is taken as a bit pattern, so "$FFFFFFFF" is -1. A
// result of 0 does not tell a caller whether the text was "0" or unreadable.
TEST(ConvertIntegers, ReadsTrimmedWholeNumbersAndFallsBackToZero) {
  struct Case {
    std::string text;
    int expected;
  };
  const std::vector<Case> cases = {
      {" 42 ", 42},          {"\t42\r\n", 42},       {"+7", 7},
      {"-2147483648", kMin32}, {"2147483647", kMax32}, {"2147483648", 0},
      {"-2147483649", 0},    {"4.2", 0},             {"", 0},
      {"   ", 0},            {"abc", 0},             {"1 2", 0},
      {"12abc", 0},          {"$FF", 255},           {"0x10", 16},
      {"$FFFFFFFF", -1},     {"-", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texttoint(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(ansitoint(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(ConvertIntegers, AnsiBytesAreCharactersOfTheirOwn) {
  // The literal is split in two because a hex escape would otherwise swallow the digits 4 and 2.
  EXPECT_EQ(ansitoint("\xA0" "42"), 0);  // a no-break space is not trimmed
  EXPECT_EQ(ansitoint("4\xB2"), 0);      // nor is a superscript two a digit
}

// The limits lie at 64 bits here, so 2147483648, which texttoint turns into 0, is read in full.
// One above the largest value again gives 0.
TEST(ConvertIntegers, Reads64BitWholeNumbers) {
  struct Case {
    std::string text;
    std::int64_t expected;
  };
  const std::vector<Case> cases = {
      {" 9223372036854775807 ", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", 0},
      {"2147483648", 2147483648LL},
      {"-5", -5},
      {"1.0", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(texttoint64(c.text), c.expected) << '"' << c.text << '"';
}

// Upper and lower case are alike, but blanks are not trimmed as they are for numbers: " 1" is
// false, while texttoint would accept it.
TEST(ConvertIntegers, BooleanTextIsTrueOrOneOnly) {
  struct Case {
    std::string text;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"TRUE", true}, {"true", true}, {"True", true}, {"1", true},   {"T", false},
      {"yes", false}, {"01", false},  {" 1", false},  {"1 ", false}, {" TRUE", false},
      {"", false},    {"FALSE", false}, {"0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(texttobool(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(booltotext(true), "TRUE");
  EXPECT_EQ(booltotext(false), "FALSE");
  EXPECT_TRUE(texttobool(booltotext(true)));
  EXPECT_FALSE(texttobool(booltotext(false)));
}

// The digits are taken from the written number, minus sign included. -12 is written "-12": its
// last two characters are "12", and padding to four gives "0-12". -5 already has two characters
// and stays "-5". Larger numbers lose their front, so 123456 gives "56" and "3456".
TEST(ConvertIntegers, TwoAndFourDigitsKeepTheLastDigitsOrPad) {
  struct Case {
    int value;
    std::string two, four;
  };
  const std::vector<Case> cases = {
      {0, "00", "0000"},   {5, "05", "0005"},    {7, "07", "0007"},      {24, "24", "0024"},
      {125, "25", "0125"}, {2024, "24", "2024"}, {123456, "56", "3456"}, {-5, "-5", "00-5"},
      {-1, "-1", "00-1"},  {-12, "12", "0-12"},   {-2024, "24", "2024"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(twodigits(c.value), c.two) << c.value;
    EXPECT_EQ(fourdigits(c.value), c.four) << c.value;
  }
}

// The width is a minimum. 1234 in a width of 2 stays whole, so columns may shift but no digit is
// lost.
TEST(ConvertIntegers, PadIntPadsWithBlanksButNeverCuts) {
  EXPECT_EQ(padint(5, 3), "  5");
  EXPECT_EQ(padint(-5, 4), "  -5");
  EXPECT_EQ(padint(1234, 2), "1234");
  EXPECT_EQ(padint(7, 0), "7");
  EXPECT_EQ(padint6(42), "    42");
  EXPECT_EQ(padint6(1234567), "1234567");
}

// ---- Decimal text ----

TEST_F(ConvertTest, NormaliseDecimalReplacesTheFirstForeignSeparator) {
  // Text that already contains the application's separator is left alone; otherwise the first
  // separator of the other kind is replaced. With a dot, "1,2,3" becomes "1.2,3", while "1,234.50"
  // stays as it is because it has a dot already.
  struct Case {
    std::string text;
    std::string withdot;    // application separator "."
    std::string withcomma;  // application separator ","
  };
  const std::vector<Case> cases = {
      {"12,50", "12.50", "12,50"},       {"12.50", "12.50", "12,50"},
      {"1,2,3", "1.2,3", "1,2,3"},       {"1.2.3", "1.2.3", "1,2.3"},
      {"1,234.50", "1,234.50", "1,234.50"}, {"", "", ""},
      {"12", "12", "12"},
  };
  for (const auto& c : cases) {
    platform::appformatsettings().decimalseparator = ".";
    EXPECT_EQ(normalisedecimal(c.text), c.withdot) << c.text;
    platform::appformatsettings().decimalseparator = ",";
    EXPECT_EQ(normalisedecimal(c.text), c.withcomma) << c.text;
  }
}

// Exponents are read, but an incomplete one ("1e"), a value too large for a double ("1e999") and
// the words "nan" and "inf" give 0. Thousands separators are not understood, so "1,234.50" is 0
// and not 1234.5.
TEST_F(ConvertTest, TextToFloatReadsEitherSeparatorAndFallsBackToZero) {
  struct Case {
    std::string text;
    double expected;
  };
  const std::vector<Case> cases = {
      {" 12.5 ", 12.5}, {"12,5", 12.5}, {"-0.25", -0.25}, {"+3", 3},   {".5", 0.5},
      {"5.", 5},        {"1e3", 1000},  {"2.5E-1", 0.25}, {"", 0},     {"  ", 0},
      {"abc", 0},       {"1,234.50", 0}, {"1 000", 0},    {".", 0},    {"-", 0},
      {"1e", 0},        {"12.5x", 0},    {"1e999", 0},    {"nan", 0},  {"inf", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(texttofloat(c.text), c.expected) << '"' << c.text << '"';
}

TEST_F(ConvertTest, TextToFloatUnderACommaLocale) {
  commalocale();
  EXPECT_DOUBLE_EQ(texttofloat("12,5"), 12.5);
  EXPECT_DOUBLE_EQ(texttofloat("12.5"), 12.5);
  EXPECT_DOUBLE_EQ(texttofloat("1.234,5"), 0);
}

// The writers do not share one separator: hundredthstotext follows the application, floattotext
// the captured system settings. The reader must take back what either wrote even when they differ,
// or an amount would turn into 0 on its way through text.
TEST_F(ConvertTest, TextToFloatReadsWhatTheNumberWritersWriteWhicheverSeparatorsDiffer) {
  struct Case {
    const char* app;     // the application's decimal separator
    char locale;         // the start-up locale's
    const char* system;  // the captured system settings' (floattotext)
  };
  // These are all eight combinations of dot and comma in the three places.
  const std::vector<Case> cases = {
      {".", '.', "."}, {",", '.', "."}, {".", ',', "."}, {",", ',', ","},
      {".", '.', ","}, {",", '.', ","}, {".", ',', ","}, {",", ',', "."},
  };
  for (const Case& c : cases) {
    platform::appformatsettings().decimalseparator = c.app;
    localedecimalsep = c.locale;
    qzrformatsettings.decimalseparator = c.system;
    SCOPED_TRACE(std::string(c.app) + c.locale + c.system);
    EXPECT_DOUBLE_EQ(texttofloat(hundredthstotext(1250)), 12.5);
    // Goes through text and back with a sign: -125 is written as -1 and 25 hundredths and must
    // return as -125.
    EXPECT_EQ(texttohundredths(signedhundredths(-125, false)), -125);
    EXPECT_DOUBLE_EQ(texttofloat(floattotext(12.5)), 12.5);
    EXPECT_DOUBLE_EQ(texttofloat("12,5"), 12.5);
    EXPECT_DOUBLE_EQ(texttofloat("12.5"), 12.5);
    EXPECT_DOUBLE_EQ(texttofloat("12"), 12);
  }
}

// 0.125 is 12.5 hundredths and goes to the even 12; 0.375 is 37.5 and goes to 38. Both are exact
// in binary, so they are true ties. 21474836.47 is the largest amount that fits in 32 bits, and
// one hundredth more gives 0.
TEST_F(ConvertTest, TextToHundredthsRoundsTiesToEvenWithin32Bits) {
  struct Case {
    std::string text;
    int expected;
  };
  const std::vector<Case> cases = {
      {"12.5", 1250},          {"12,50", 1250},          {"0.125", 12},
      {"0.375", 38},           {"-0.125", -12},          {"1,234.50", 0},
      {"21474836.47", kMax32}, {"21474836.48", 0},       {"-21474836.48", kMin32},
      {"-21474836.49", 0},     {"", 0},                  {"x", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(texttohundredths(c.text), c.expected) << '"' << c.text << '"';
}

// The range is judged after rounding: 2147483647.4 rounds down to the largest int and is kept,
// whereas 2147483648 gives 0.
TEST_F(ConvertTest, TextToRoundIntRoundsTiesToEvenWithin32Bits) {
  struct Case {
    std::string text;
    int expected;
  };
  const std::vector<Case> cases = {
      {"2.5", 2},   {"3.5", 4},    {"-2.5", -2},          {"2.51", 3},
      {"0,4", 0},   {"2147483647.4", kMax32}, {"2147483648", 0}, {"", 0}, {"x", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(texttoroundint(c.text), c.expected) << '"' << c.text << '"';
}

// -5 shows that the sign survives when the whole part is zero: it must read "-0.05". The smallest
// int is included because its absolute value does not fit in an int.
TEST_F(ConvertTest, HundredthsToTextIsExactWithTwoDecimals) {
  struct Case {
    int amount;
    std::string text;
  };
  const std::vector<Case> cases = {
      {1250, "12.50"},          {-5, "-0.05"},         {0, "0.00"},
      {100, "1.00"},            {-150, "-1.50"},       {99999999, "999999.99"},
      {123456789, "1234567.89"}, {kMax32, "21474836.47"}, {kMin32, "-21474836.48"},
  };
  for (const auto& c : cases) EXPECT_EQ(hundredthstotext(c.amount), c.text) << c.amount;
}

TEST_F(ConvertTest, HundredthsToTextUsesTheApplicationSeparator) {
  platform::appformatsettings().decimalseparator = ",";
  EXPECT_EQ(hundredthstotext(1250), "12,50");
  EXPECT_EQ(signedhundredths(-150, false), "-1,50");
}

// The flag matters for zero alone, where it chooses between "0.00" and "+0.00". Positive amounts
// get a plus and negative ones a minus whatever the flag says.
TEST_F(ConvertTest, SignedHundredthsMarksEverySign) {
  struct Case {
    int amount;
    bool plusforzero;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0, false, "0.00"},      {0, true, "+0.00"},     {-150, false, "-1.50"},
      {-150, true, "-1.50"},   {150, false, "+1.50"},  {5, true, "+0.05"},
      {kMin32, false, "-21474836.48"}, {kMax32, false, "+21474836.47"},
  };
  for (const auto& c : cases) EXPECT_EQ(signedhundredths(c.amount, c.plusforzero), c.text) << c.amount;
}

// Amounts are filled up to six characters on the left. 12345678 needs nine and is written in full.
TEST_F(ConvertTest, PadHundredths6) {
  EXPECT_EQ(padhundredths6(1250), " 12.50");
  EXPECT_EQ(padhundredths6(5), "  0.05");
  EXPECT_EQ(padhundredths6(-5), " -0.05");
  EXPECT_EQ(padhundredths6(12345678), "123456.78");
}

// The precision limits the significant digits first, and the result is then filled with zeros to
// the wanted decimals. 123.456 with a precision of 4 becomes 123.5 and is written "123.50". When
// the whole part has more digits than the precision, scientific form is used: 12345 with 3 gives
// "1.23E+04". Values that are not finite give empty text.
TEST_F(ConvertTest, FloatToFixedRoundsToDecimalsAndPrecision) {
  struct Case {
    int digits, precision;
    double value;
    std::string text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {2, 16, 12.5, "12.50"},
      {2, 16, -12.5, "-12.50"},
      {2, 16, 0, "0.00"},
      {2, 16, -0.001, "0.00"},         // no sign on a value that rounds to zero
      {0, 16, 2.5, "2"},               // ties to even
      {0, 16, 3.5, "4"},
      {3, 16, 0.125, "0.125"},
      {2, 8, 1234567.89, "1234567.90"},  // the precision ends before the last decimal
      {2, 4, 123.456, "123.50"},
      {4, 2, 0.0123, "0.0120"},
      {2, 2, 0.0123, "0.01"},
      {2, 10, 1234567890.0, "1234567890.00"},
      {2, 3, 12345.0, "1.23E+04"},     // more integer digits than the precision
      {2, 10, 1e20, "1E+20"},
      {2, 10, -1.5e20, "-1.5E+20"},
      {2, 16, nan, ""},
      {2, 16, inf, ""},
      {2, 16, -inf, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(floattofixed(c.digits, c.precision, c.value), c.text)
        << c.digits << ", " << c.precision << ", " << c.value;
}

// Only the captured settings get a comma here, while the application keeps its dot, so the result
// shows which of the two the writers consult.
TEST_F(ConvertTest, FloatWritersUseTheCapturedSystemSeparator) {
  qzrformatsettings.decimalseparator = ",";
  EXPECT_EQ(floattofixed(2, 16, 12.5), "12,50");
  EXPECT_EQ(floattotext(-0.5), "-0,50");
  EXPECT_EQ(padfloat10(12.5), "     12,50");
}

// The short form has a lower precision: the eleven integer digits of 12345678901 push it into
// scientific form, while floattotext still writes fourteen in full. padfloat10 fills to ten
// characters and does not cut, so -1234567.125 takes eleven; its tie goes to the even ".12".
TEST_F(ConvertTest, FloatToTextForms) {
  EXPECT_EQ(floattotext(1234.5), "1234.50");
  EXPECT_EQ(floattotext(12345678901234.5), "12345678901234.50");
  EXPECT_EQ(floattotextshort(1234.5), "1234.50");
  EXPECT_EQ(floattotextshort(12345678901.0), "1.23456789E+10");
  EXPECT_EQ(padfloat10(12.5), "     12.50");
  EXPECT_EQ(padfloat10(-1234567.125), "-1234567.12");
  EXPECT_EQ(floattotext(std::numeric_limits<double>::quiet_NaN()), "");
}

// ---- Numeric tests, rounding and money ----

TEST(ConvertNumeric, IsNumericAllowsDigitsOneSeparatorAndALeadingSign) {
  // This is not the same question as whether texttofloat can read the text. "1e3" is refused here
  // although it reads as 1000, while empty text and a lone separator are accepted although they
  // read as 0.
  struct Case {
    std::string text;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"5", true},     {"-5", true},      {"+5", true},     {"1.5", true},  {".5", true},
      {"5.", true},    {",", true},       {"1,5", true},    {" 42 ", true}, {"", true},
      {"   ", true},   {"+", false},      {"-", false},     {"1,234.5", false}, {"1..5", false},
      {"1e3", false},  {"5-", false},     {"--5", false},   {"1 2", false}, {"abc", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isnumeric(c.text), c.expected) << '"' << c.text << '"';
}

// Emptiness is judged without trimming, so two blanks count as not empty and, being numeric, pass.
TEST(ConvertNumeric, NumericNotEmpty) {
  EXPECT_FALSE(numericnotempty(""));
  EXPECT_TRUE(numericnotempty("  "));
  EXPECT_TRUE(numericnotempty("5"));
  EXPECT_FALSE(numericnotempty("x"));
}

// The value is divided by the step, rounded and multiplied back. 125 / 50 is 2.5, which goes to
// the even 2 and gives 100; 75 / 50 is 1.5, which goes to 2 and also gives 100. Negative values
// mirror the positive ones.
TEST(ConvertNumeric, RoundToMultiplesTiesToEven) {
  struct Case {
    int value, to50, to10;
  };
  const std::vector<Case> cases = {
      {0, 0, 0},        {25, 0, 20},      {75, 100, 80},   {125, 100, 120}, {15, 0, 20},
      {-25, 0, -20},    {-75, -100, -80}, {24, 0, 20},     {26, 50, 30},    {149, 150, 150},
      {35, 50, 40},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roundto50(c.value), c.to50) << c.value;
    EXPECT_EQ(roundto10(c.value), c.to10) << c.value;
  }
}

TEST_F(ConvertTest, CheckRangeReportsTheFirstFailingTest) {
  struct Case {
    std::string value;
    double minimum, maximum, step;
    std::string message;
  };
  // When both limits are violated, the message about the maximum is the one that remains. A step
  // of 0.12 is tested as 0.125, so 0.25 is two steps and 0.3 is none, yet the message still shows
  // 0.12. The step test allows a small deviation: 1.755 is 0.005 off a quarter and passes, 1.76 is
  // 0.01 off and fails.
  const std::vector<Case> cases = {
      {"5", 1, 10, 1, ""},
      {"abc", 1, 10, 1, "Sphere Must be numeric"},
      {"0", 1, 10, 1, "Sphere Below Minimum value 1"},
      {"11", 1, 10, 1, "Sphere Above Maximum value 10"},
      {"2.5", 1, 10, 1, "Sphere In Wrong steps 1"},
      {"", 1, 10, 1, "Sphere Below Minimum value 1"},  // empty is numeric and reads 0
      {"1,5", 0, 10, 0.5, ""},
      {"0.25", 0, 1, 0.12, ""},                        // 0.12 stands for eighths
      {"0.3", 0, 1, 0.12, "Sphere In Wrong steps 0.12"},
      {"1.755", 0, 10, 0.25, ""},                      // within the tolerance
      {"1.76", 0, 10, 0.25, "Sphere In Wrong steps 0.25"},
      {"3.3", 0, 10, 0, ""},                           // no step test for a step of 0
      {"0.1", 0.125, 10, 0, "Sphere Below Minimum value 0.125"},
      {"-1", -0.5, 10, 0.5, "Sphere Below Minimum value -0.5"},
      {"5", 10, 1, 1, "Sphere Above Maximum value 1"},  // the maximum is tested last
      {"1e3", 0, 10000, 1, "Sphere Must be numeric"},
  };
  for (const auto& c : cases) {
    // The old text shows that a successful check empties the message and does not merely leave it
    // alone.
    std::string message = "stale";
    // The blanks around the label must not appear in the message.
    const bool ok = checkrange("  Sphere ", c.value, message, c.minimum, c.maximum, c.step);
    EXPECT_EQ(message, c.message) << '"' << c.value << '"';
    EXPECT_EQ(ok, c.message.empty()) << '"' << c.value << '"';
  }
}

// The limits arrive as numbers and are written with the application's separator, unlike the output
// of floattotext, which follows the captured one.
TEST_F(ConvertTest, CheckRangeWritesNumbersWithTheApplicationSeparator) {
  platform::appformatsettings().decimalseparator = ",";
  std::string message;
  EXPECT_FALSE(checkrange("Axis", "0", message, 0.5, 10, 0));
  EXPECT_EQ(message, "Axis Below Minimum value 0,5");
}

TEST(ConvertMoney, CalcNettPriceRoundsToCentsWithHalvesUp) {
  struct Case {
    int quantity;
    double price;
    int discount;
    double expected;
  };
  const std::vector<Case> cases = {
      {3, 1.99, 1000, 5.37},     // 5.97 less 10 % is 5.373
      {1, 2.675, 0, 2.68},       // half a cent goes up
      {1, 100, 250000, 75},      // read as 2500, i.e. 25 %
      {1, 100, -250000, 125},
      {1, 100, 10000, 0},
      {2, 10, -1000, 22},        // a negative discount adds
      {-3, 1.99, 1000, -5.37},   // the sign follows the gross value
      {0, 12.5, 0, 0},
      {4, 0.125, 0, 0.5},
  };
  // Amounts such as 5.37 have no exact double, hence the tolerance. It is far smaller than a cent,
  // so a wrongly rounded price still fails.
  for (const auto& c : cases)
    EXPECT_NEAR(calcnettprice(c.quantity, c.price, c.discount), c.expected, 1e-9)
        << c.quantity << " x " << c.price << " less " << c.discount;
}

}  // namespace
