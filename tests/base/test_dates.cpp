/*
 * Pins down how dates and times turn into compact digit strings, display text and back again, case
 * by case. Tests that depend on the current time, on monthfirst or on the format settings run in a
 * fixture that fixes the clock and puts those globals back; pure conversions use plain tests
 * without it. Many tests are tables run through a loop, with the input streamed into the failure
 * message. Where parsing falls back to the current time, an expected value of 0 in the table is
 * replaced by the fixed clock's time, so the fallback can be compared exactly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/scopedprovider.h"

namespace {

using platform::encodedate;
using platform::encodedatetime;

// Runs each test at 5 January 2024, 14:30:07.089 local time, with the start-up state restored
// afterwards.
class DatesTest : public ::testing::Test {
 protected:
  // Copies the globals before a test can change them. The clock is replaced here, not in the
  // constructor, so that TearDown can end it explicitly.
  void SetUp() override {
    savedmonthfirst_ = monthfirst;
    savedapp_ = platform::appformatsettings();
    savedsystem_ = qzrformatsettings;
    clock_.emplace(platform::clockslot(), platform::fixedlocalclock(encodedatetime(2024, 1, 5, 14, 30, 7, 89)));
  }
  void TearDown() override {
    clock_.reset();
    monthfirst = savedmonthfirst_;
    platform::appformatsettings() = savedapp_;
    qzrformatsettings = savedsystem_;
  }
  // Optional, so it can be built in SetUp and ended in TearDown. A test may give it another time
  // through clock_->set().
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;  // the test's clock

 private:
  bool savedmonthfirst_ = false;
  FormatSettings savedapp_;
  FormatSettings savedsystem_;
};

// Switches the process to a time zone two hours ahead of UTC for the life of the object.
class TimeZoneAheadOfUtc {
 public:
  // POSIX zone strings count westwards, so the -2 means local time is UTC plus two hours. The C
  // library rereads TZ on tzset().
  TimeZoneAheadOfUtc() {
    ::setenv("TZ", "XST-2", 1);
    ::tzset();
  }
  ~TimeZoneAheadOfUtc() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

// ---- The current date and time ----

TEST_F(DatesTest, TodayForms) {
  // Zero, a negative value and no argument all select the clock's date; a real date is formatted
  // as given.
  EXPECT_EQ(todayyymmdd(0), "240105");
  EXPECT_EQ(todayyymmdd(-1), "240105");
  EXPECT_EQ(todayyymmdd(), "240105");
  EXPECT_EQ(todayyymmdd(encodedate(2023, 12, 31)), "231231");
  EXPECT_EQ(todayyymmdd(encodedate(1999, 12, 31)), "991231");  // the year's last two digits
  EXPECT_EQ(todayddmmyy(), "050124");
  EXPECT_EQ(todayddmmyyyy(), "05012024");
  EXPECT_EQ(todaydd(), "05");
}

TEST_F(DatesTest, CurrentTimeForms) {
  // The last form has four digits for the milliseconds, so 89 becomes 0089.
  EXPECT_EQ(timehhnnss(false), "143007");
  EXPECT_EQ(timehhnn(false), "1430");
  EXPECT_EQ(timehhnnsszzzz(false), "1430070089");
}

TEST_F(DatesTest, UtcFlagReadsTheUtcClock) {
  // The zone changes before the clock is set again, so 14:30:07 is meant as local time in that
  // zone and the UTC forms read two hours less, 12:30:07.
  TimeZoneAheadOfUtc zone;
  clock_->set(platform::fixedlocalclock(encodedatetime(2024, 1, 5, 14, 30, 7, 89)));
  EXPECT_EQ(timehhnnss(false), "143007");
  EXPECT_EQ(timehhnnss(true), "123007");
  EXPECT_EQ(timehhnn(true), "1230");
  EXPECT_EQ(timehhnnsszzzz(true), "1230070089");
  // TDateTime counts days, so 1e-9 is about 0.09 ms: enough for rounding, too little to hide a
  // wrong millisecond.
  EXPECT_NEAR(nowutc(), encodedatetime(2024, 1, 5, 12, 30, 7, 89), 1e-9);
}

// ---- Conversions of given values ----

TEST(DatesConvert, DateForms) {
  struct Case {
    TDateTime date;
    std::string yymmdd, ddmmyy, ddmmyyyy;
  };
  // The short forms work from the year relative to 2000: 2100 gives 00 just as 2000 does, and 1999
  // gives -1, where todayyymmdd gives 99. The last row shows that a late time of day does not push
  // the date forward.
  const std::vector<Case> cases = {
      {encodedate(2024, 1, 5), "240105", "050124", "05012024"},
      {encodedate(2000, 12, 31), "001231", "311200", "31122000"},
      {encodedate(1999, 12, 31), "-11231", "3112-1", "31121999"},  // year part of -1
      {encodedate(2100, 3, 4), "000304", "040300", "04032100"},
      {encodedatetime(2024, 2, 29, 23, 59, 59), "240229", "290224", "29022024"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(datetoyymmdd(c.date), c.yymmdd) << c.ddmmyyyy;
    EXPECT_EQ(datetoddmmyy(c.date), c.ddmmyy) << c.ddmmyyyy;
    EXPECT_EQ(datetoddmmyyyy(c.date), c.ddmmyyyy) << c.ddmmyyyy;
  }
}

TEST(DatesConvert, StampAndTimeText) {
  // The 600 ms are cut off, not rounded: 9.6 seconds reads 09.
  const TDateTime dt = encodedatetime(2024, 1, 5, 14, 5, 9, 600);
  EXPECT_EQ(datetimetostamp(dt), "240105140509");
  EXPECT_EQ(datetimetostamp(encodedate(2024, 1, 5)), "240105000000");
  EXPECT_EQ(timetotext(":", dt), "14:05:09");
  EXPECT_EQ(timetotext("", dt), "140509");
  EXPECT_EQ(timetotext(" h ", dt), "14 h 05 h 09");
}

TEST(DatesConvert, SwapDateOrderTouchesSixCharactersOnly) {
  struct Case {
    std::string text, expected;
  };
  // The first and last pairs change places and the middle pair stays, so a second swap restores
  // the text. Letters are swapped too; text of another length comes back unchanged.
  const std::vector<Case> cases = {
      {"240105", "050124"}, {"050124", "240105"}, {"24010", "24010"},
      {"2401051", "2401051"}, {"", ""},            {"abcdef", "efcdab"},
  };
  for (const auto& c : cases) EXPECT_EQ(swapdateorder(c.text), c.expected) << c.text;
}

TEST(DatesConvert, SqlDateToStampTakesCharactersByPosition) {
  // Digits are picked from fixed places, so a fraction after the seconds is ignored and a date
  // without a time gives just the six date digits.
  EXPECT_EQ(sqldatetostamp("2024-01-05 14:30:07"), "240105143007");
  EXPECT_EQ(sqldatetostamp("2024-01-05 14:30:07.123"), "240105143007");
  EXPECT_EQ(sqldatetostamp("2024-01-05"), "240105");
  EXPECT_EQ(sqldatetostamp(""), "");
}

TEST_F(DatesTest, YymmddToDateFallsBackToNow) {
  struct Case {
    std::string text;
    TDateTime expected;  // 0: now
  };
  // Two-digit years belong to 2000-2099, so 99 means 2099. Impossible days and months, such as 29
  // February 2023 or month 13, give the current time instead of an error.
  const std::vector<Case> cases = {
      {"240229", encodedate(2024, 2, 29)},
      {"240105", encodedate(2024, 1, 5)},
      {"991231", encodedate(2099, 12, 31)},
      {"240105143007", encodedate(2024, 1, 5)},  // further characters are ignored
      {"230229", 0},
      {"240431", 0},
      {"241301", 0},
      {"240001", 0},
      {"2401xx", 0},  // a part that is not a number reads 0
      {"", 0},
  };
  for (const auto& c : cases) {
    // The fixed clock returns the same instant here and inside the conversion, so the fallback
    // matches exactly.
    const TDateTime expected = c.expected == 0 ? platform::now() : c.expected;
    EXPECT_DOUBLE_EQ(yymmddtodate(c.text), expected) << '"' << c.text << '"';
  }
}

TEST(DatesConvert, DdmmyyToDateThrowsForAnImpossibleDate) {
  EXPECT_DOUBLE_EQ(ddmmyytodate("290224"), encodedate(2024, 2, 29));
  EXPECT_DOUBLE_EQ(ddmmyytodate("050124"), encodedate(2024, 1, 5));
  // Unlike yymmddtodate, this direction has no fallback: impossible, empty and unreadable dates
  // all throw.
  for (const std::string text : {"290223", "310424", "001324", "", "xx0124"}) {
    EXPECT_THROW(ddmmyytodate(text), std::invalid_argument) << '"' << text << '"';
  }
  try {
    ddmmyytodate("310424");
    FAIL() << "no error for 31 April";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "'310424' is not a valid date");
  }
}

TEST_F(DatesTest, StampToDateTimeDefaultsToNoonAndFallsBackToNow) {
  struct Case {
    std::string text;
    TDateTime expected;  // 0: now
  };
  // Time is read in whole pairs: "240105143" has a full hour but half a minute, so it gives 14:00.
  // Without a full hour the result is noon, while an explicit 00 stays midnight. Hour 24 or minute
  // 60 rejects the whole text, date included.
  const std::vector<Case> cases = {
      {"240105", encodedatetime(2024, 1, 5, 12, 0, 0)},
      {"2401052", encodedatetime(2024, 1, 5, 12, 0, 0)},  // no full hour
      {"24010514", encodedatetime(2024, 1, 5, 14, 0, 0)},
      {"240105143", encodedatetime(2024, 1, 5, 14, 0, 0)},
      {"2401051430", encodedatetime(2024, 1, 5, 14, 30, 0)},
      {"240105143007", encodedatetime(2024, 1, 5, 14, 30, 7)},
      {"24010500", encodedatetime(2024, 1, 5, 0, 0, 0)},
      {"2401052430", 0},
      {"2401051460", 0},
      {"230229", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    const TDateTime expected = c.expected == 0 ? platform::now() : c.expected;
    EXPECT_DOUBLE_EQ(stamptodatetime(c.text), expected) << '"' << c.text << '"';
  }
}

TEST(DatesConvert, StampRoundTrip) {
  // Whole seconds and a year within 2000-2099, since the stamp can carry neither milliseconds nor
  // a century.
  const TDateTime dt = encodedatetime(2031, 7, 19, 8, 9, 10);
  EXPECT_DOUBLE_EQ(stamptodatetime(datetimetostamp(dt)), dt);
  EXPECT_DOUBLE_EQ(yymmddtodate(datetoyymmdd(dt)), encodedate(2031, 7, 19));
  EXPECT_DOUBLE_EQ(ddmmyytodate(datetoddmmyy(dt)), encodedate(2031, 7, 19));
}

// ---- Display ----

TEST_F(DatesTest, ShowDateFollowsMonthFirstAndTheApplicationSeparator) {
  struct Case {
    std::string text;
    bool isyymmdd, monthfirst;
    std::string separator, shortform, longform;
  };
  // The flag gives the order of the input, monthfirst the order of the output, so 240105 and
  // 050124 show the same date. Characters after the sixth are ignored; shorter text is shown as it
  // is.
  const std::vector<Case> cases = {
      {"240105", true, false, "/", "05/01/24", "05/01/2024"},
      {"240105", true, true, "/", "01/05/24", "01/05/2024"},
      {"050124", false, false, "/", "05/01/24", "05/01/2024"},
      {"050124", false, true, "/", "01/05/24", "01/05/2024"},
      {"240105", true, false, ".", "05.01.24", "05.01.2024"},
      {"24010599", true, false, "-", "05-01-24", "05-01-2024"},
      {"2401", true, false, "/", "2401", "2401"},
      {"", false, true, "/", "", ""},
  };
  for (const auto& c : cases) {
    monthfirst = c.monthfirst;
    platform::appformatsettings().dateseparator = c.separator;
    EXPECT_EQ(showdate(c.text, c.isyymmdd), c.shortform) << c.text << " monthfirst " << c.monthfirst;
    EXPECT_EQ(showdatelong(c.text, c.isyymmdd), c.longform) << c.text << " monthfirst " << c.monthfirst;
  }
}

TEST(DatesDisplay, ShowTimeByLength) {
  struct Case {
    std::string text, expected;
  };
  // Only lengths 4, 6 and 10 are split; the ten-digit form keeps its last four digits together as
  // milliseconds.
  const std::vector<Case> cases = {
      {"1430", "14:30"},   {"143007", "14:30:07"}, {"1430070089", "14:30:07:0089"},
      {"14300", "14300"},  {"", ""},               {"14300700", "14300700"},
  };
  for (const auto& c : cases) EXPECT_EQ(showtime(c.text), c.expected) << c.text;
}

TEST_F(DatesTest, DetectMonthFirstFromTheSystemShortDate) {
  struct Case {
    std::string format;
    bool expected;
  };
  // True needs both a month and a day letter, in either case, with the month first; "M/yyyy" has
  // no day and gives false.
  const std::vector<Case> cases = {
      {"M/d/yyyy", true},    {"MM/dd/yy", true},   {"dd/MM/yyyy", false}, {"yyyy-MM-dd", false},
      {"d.M.yyyy", false},   {"m/D/Y", true},      {"d/yyyy", false},     {"M/yyyy", false},
      {"", false},
  };
  for (const auto& c : cases) {
    qzrformatsettings.shortdateformat = c.format;
    // Starts from the opposite value, so a call that left the flag alone would fail.
    monthfirst = !c.expected;
    detectmonthfirst();
    EXPECT_EQ(monthfirst, c.expected) << c.format;
  }
}

}  // namespace
