/*
 * Pins down date and time values as day counts: whole days from 30 December 1899, with the time of
 * day as the fraction. The tests go from encoding and decoding to the clock behind now() and
 * today(), then to time zones and text formatting. The clock slot and the TZ variable are shared
 * by the whole process, so a test that changes one has to put it back before the next test runs.
 * Several expectations hold only when the run starts under UTC and the C.UTF-8 locale.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/scopedprovider.h"

namespace {

using namespace platform;

TEST(DateTime, EncodeAndDecodeAcrossTheCalendar) {
  struct Case {
    int y, m, d;
    double serial;
  };
  // Day 0 is 1899-12-30, so 1900-01-01 is 2 and the day before day 0 is -1. The 2100 case lies
  // just past a February without a leap day.
  const std::vector<Case> cases = {
      {1899, 12, 30, 0}, {1900, 1, 1, 2}, {2000, 1, 1, 36526}, {2024, 2, 29, 45351},
      {1899, 12, 29, -1}, {2100, 3, 1, 73110}, {9999, 12, 31, 2958465},
  };
  for (const auto& c : cases) {
    // No case expects -999, so an encode that returned true without storing a result would show
    // up.
    TDateTime dt = -999;
    ASSERT_TRUE(tryencodedate(c.y, c.m, c.d, dt)) << c.y;
    EXPECT_DOUBLE_EQ(dt, c.serial) << c.y << "-" << c.m << "-" << c.d;
    int y, m, d;
    decodedate(dt, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
  TDateTime dt;
  EXPECT_FALSE(tryencodedate(2023, 2, 29, dt));
  EXPECT_FALSE(tryencodedate(2024, 13, 1, dt));
  EXPECT_FALSE(tryencodedate(2024, 4, 31, dt));
  EXPECT_FALSE(tryencodetime(24, 0, 0, 0, dt));
  // Unlike tryencodedate, this form has no separate failure result: month 0 gives 0, the same
  // number as the valid date 1899-12-30.
  EXPECT_EQ(encodedate(2024, 0, 1), 0);
}

TEST(DateTime, TimeOfDay) {
  const TDateTime dt = encodedatetime(2024, 1, 5, 14, 30, 7, 250);
  int h, n, s, ms;
  decodetime(dt, h, n, s, ms);
  EXPECT_EQ(h, 14);
  EXPECT_EQ(n, 30);
  EXPECT_EQ(s, 7);
  EXPECT_EQ(ms, 250);
  // One minute is 1/1440 of a day, which binary fractions cannot hold exactly, hence the
  // tolerance.
  EXPECT_NEAR(encodetime(0, 1, 0), 1 / MinutesPerDay, 1e-12);
  // Days are numbered with Sunday as 1, which makes Friday 6.
  EXPECT_EQ(dayofweek(encodedate(2024, 1, 5)), 6);  // a Friday
  EXPECT_EQ(dateof(dt), encodedate(2024, 1, 5));
}

TEST(DateTime, InjectedClock) {
  {
    scopedprovider testclock(clockslot(), fixedlocalclock(encodedatetime(2024, 6, 1, 6, 30, 0)));
    EXPECT_DOUBLE_EQ(now(), encodedatetime(2024, 6, 1, 6, 30, 0));
    EXPECT_DOUBLE_EQ(today(), encodedate(2024, 6, 1));
    EXPECT_DOUBLE_EQ(nowutc(), now());  // the tests run with TZ=UTC
  }
  // With the scope closed, now() is real time again, so this holds on a machine whose date is past
  // the start of 2025.
  EXPECT_GT(now(), encodedate(2025, 1, 1));
}

// A clock replaced for a scope is the one before once the scope ends, however it ends and
// however the clock was moved inside it.
TEST(DateTime, ScopedClockIsRestored) {
  const TDateTime outer = encodedatetime(2024, 6, 1, 6, 30, 0), inner = encodedatetime(2024, 6, 1, 19, 31, 0);
  struct Case {
    const char* name;
    std::function<void()> body;
  };
  const Case cases[] = {
      {"ends", [&] { scopedprovider c(clockslot(), fixedlocalclock(inner)); }},
      {"moved inside", [&] {
         scopedprovider c(clockslot(), fixedlocalclock(inner));
         c.set(fixedlocalclock(inner + 1));
         // This changes the slot behind the scope object's back. On leaving, the scope must
         // restore what it saved on entry, not what it last set itself.
         setfixedlocaltime(inner + 2);  // by hand, as older tests do
       }},
      {"thrown out", [&] {
         try {
           scopedprovider c(clockslot(), fixedlocalclock(inner));
           throw std::runtime_error("out");
         } catch (const std::runtime_error&) {
         }
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    {
      // The outer clock makes the body's scope a nested one: it has to restore this clock and not
      // simply empty the slot.
      scopedprovider c(clockslot(), fixedlocalclock(outer));
      k.body();
      EXPECT_DOUBLE_EQ(now(), outer);
    }
    EXPECT_FALSE(clockslot()) << "the system clock again";
  }
}

TEST(DateTime, LocalTimeFollowsTheTimeZone) {
  // Converted while the zone is still UTC, so this instant is noon UTC. London is an hour ahead in
  // July, which gives 13:00 below.
  const auto tp = localtotimepoint(encodedatetime(2024, 7, 1, 12, 0, 0));
  ::setenv("TZ", "Europe/London", 1);
  // The C library takes up a changed TZ variable here; setting the variable alone does not
  // guarantee that.
  tzset();
  EXPECT_DOUBLE_EQ(timepointtolocal(tp), encodedatetime(2024, 7, 1, 13, 0, 0));
  EXPECT_DOUBLE_EQ(timepointtoutc(tp), encodedatetime(2024, 7, 1, 12, 0, 0));
  ::setenv("TZ", "UTC", 1);
  // Later tests in this process count on UTC, so the zone is reread after being set back.
  tzset();
}

TEST(FormatSettings, FormatsDatesAndTimes) {
  FormatSettings fs;
  fs.dateseparator = ".";
  const TDateTime dt = encodedatetime(2024, 3, 5, 7, 8, 9, 45);
  struct Case {
    std::string format, expect;
  };
  // Case decides between month and minute: yyyymmdd gives 20240805 because mm is the minute, 08,
  // and not March. A slash in the format stands for the date separator, here a dot, and quoted
  // text is copied as it is.
  const std::vector<Case> cases = {
      {"dd/MM/yyyy", "05.03.2024"}, {"d/M/yy", "5.3.24"},   {"HH:mm:ss", "07:08:09"},
      {"h:mm tt", "7:08 AM"},       {"MMMM d", "March 5"},  {"yyyymmdd", "20240805"},
      {"'at' HH", "at 07"},         {"ss.zzz", "09.045"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatdatetime(c.format, dt, fs), c.expect) << c.format;
  // A value at exact midnight is printed as a date alone; the next line shows the time appended
  // when there is one.
  EXPECT_EQ(datetimetostr(encodedate(2024, 3, 5), fs), "05.03.2024");
  EXPECT_EQ(datetimetostr(dt, fs), "05.03.2024 07:08:09");
}

TEST(FormatSettings, CLocaleSettings) {
  const FormatSettings fs = localeformatsettings();  // the tests run under C.UTF-8
  EXPECT_EQ(fs.decimalseparator, ".");
  EXPECT_EQ(fs.listseparator, ",");
  EXPECT_EQ(fs.dateseparator, "/");
  EXPECT_EQ(fs.shortdateformat, "MM/dd/yy");
  EXPECT_EQ(fs.longtimeformat, "HH:mm:ss");
  EXPECT_EQ(fs.longmonthnames[0], "January");
}

}  // namespace
