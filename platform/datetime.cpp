/*
 * Converts between calendar parts, system time points and a date-time held as a day count, and
 * supplies the current time from a replaceable clock. The whole part counts days from 1899-12-30
 * and the fraction is the time of day, which runs away from zero for earlier dates: -1.25 is 06:00
 * on 1899-12-29. Encoding, decoding and the time point conversions all keep this sign rule. now,
 * nowutc and today read clocknow, so a clock put in the shared slot changes them together, while
 * tickcount ignores it.
 */
#include "datetime.h"

#include <cmath>
#include <cstdint>

namespace platform {

namespace {

constexpr bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days from 0001-01-01 (day 1) to the given date, in the proleptic Gregorian calendar.
constexpr std::int64_t dayssinceepoch(int y, int m, int d) {
  constexpr int cum[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // Leap days are counted over completed years only; the current year's own is added below once
  // February is past. For 2000-03-01 that is 730119 + 59 + 1 + 1 = 730180.
  const std::int64_t yy = y - 1;
  std::int64_t days = yy * 365 + yy / 4 - yy / 100 + yy / 400;
  days += cum[m - 1] + d;
  if (m > 2 && leap(y)) ++days;
  return days;
}

// Day number of 1899-12-30 on the scale above; a constant, so values made during static
// initialisation elsewhere are right.
constexpr std::int64_t kBase = dayssinceepoch(1899, 12, 30);

ClockFunction& clockfn() {
  static ClockFunction fn;
  return fn;
}

// The time is added up directly, without tryencodetime, so a leap second of 60 is not refused.
// Microseconds below a whole millisecond are dropped by the integer division. A year outside 1 to
// 9999 leaves the date part at 0.
TDateTime fromtm(const std::tm& t, long usec) {
  TDateTime d = 0;
  tryencodedate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, d);
  const double time = (t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec) / SecondsPerDay +
                      (usec / 1000) / MSecsPerDay;
  return d >= 0 ? d + time : d - time;
}

}  // namespace

bool isleapyear(int year) { return leap(year); }

// A month outside 1 to 12 gives 0 and never reaches the table.
int daysinmonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && isleapyear(year) ? 29 : days[month - 1];
}

// On failure result is left as it was; encodedate and fromtm rely on this by starting from 0.
// 1900-01-01 gives 2 and 1899-12-29 gives -1.
bool tryencodedate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysinmonth(year, month))
    return false;
  result = static_cast<double>(dayssinceepoch(year, month, day) - kBase);
  return true;
}

bool tryencodetime(int hour, int minute, int second, int msec, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    return false;
  result = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / MSecsPerDay;
  return true;
}

// An invalid date gives 0, which is also the value of 1899-12-30; tryencodedate tells the two
// apart.
TDateTime encodedate(int year, int month, int day) {
  TDateTime d = 0;
  return tryencodedate(year, month, day, d) ? d : 0;
}

TDateTime encodetime(int hour, int minute, int second, int msec) {
  TDateTime t = 0;
  return tryencodetime(hour, minute, second, msec, t) ? t : 0;
}

// Each part falls back to 0 alone, so 2001-02-30 12:00 gives 0.5. Before day 0 the time is
// subtracted, as decodetime expects.
TDateTime encodedatetime(int year, int month, int day, int hour, int minute, int second, int msec) {
  const TDateTime d = encodedate(year, month, day);
  const TDateTime t = encodetime(hour, minute, second, msec);
  return d >= 0 ? d + t : d - t;
}

void decodedate(TDateTime dt, int& year, int& month, int& day) {
  // Civil date from a day count (algorithm of days-from-civil inverted), on 1970-based days.
  std::int64_t z = static_cast<std::int64_t>(std::trunc(dt)) + kBase - dayssinceepoch(1970, 1, 1);
  // Shifts day 0 to 0000-03-01: with years that begin in March the leap day comes last and the
  // month lengths follow one formula.
  z += 719468;
  // Rounds down for negative z too, so the day within the 400-year era stays in 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. Day 306 of such a year gives mp 10, day 1, month 1, and the year
  // goes up by one because January belongs to the next calendar year.
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2 ? 1 : 0));
}

void decodetime(TDateTime dt, int& hour, int& minute, int& second, int& msec) {
  // The size of the fraction counts, not its sign: -1.25 and 1.25 both read 06:00.
  double frac = std::fabs(dt - std::trunc(dt));
  std::int64_t ms = static_cast<std::int64_t>(std::llround(frac * MSecsPerDay));
  // Rounding can reach a full 24 hours; it is held at 23:59:59.999, since decodedate takes the day
  // from the whole part and would not carry over.
  if (ms >= static_cast<std::int64_t>(MSecsPerDay)) ms = static_cast<std::int64_t>(MSecsPerDay) - 1;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

// Cuts towards zero, so -1.25 stays on day -1 as in decodedate; rounding down would give -2.
TDateTime dateof(TDateTime dt) { return std::trunc(dt); }

int dayofweek(TDateTime dt) {
  // 1899-12-30 was a Saturday.
  std::int64_t d = static_cast<std::int64_t>(std::trunc(dt));
  // 1 is Sunday and 7 Saturday: day 0 gives 6 + 1 = 7. The added 7 keeps the remainder of negative
  // days from going below zero, so day -1 gives 6, Friday.
  return static_cast<int>(((d % 7) + 7 + 6) % 7) + 1;
}

TDateTime timepointtolocal(std::chrono::system_clock::time_point tp) {
  using namespace std::chrono;
  const auto us = duration_cast<microseconds>(tp.time_since_epoch()).count();
  std::time_t t = static_cast<std::time_t>(us / 1000000);
  long rest = static_cast<long>(us % 1000000);
  // Before 1970 the division leaves a negative rest; one second is borrowed. One microsecond
  // before the epoch becomes second -1 with 999999 microseconds.
  if (rest < 0) {
    rest += 1000000;
    --t;
  }
  std::tm tm{};
  localtime_r(&t, &tm);
  return fromtm(tm, rest);
}

TDateTime timepointtoutc(std::chrono::system_clock::time_point tp) {
  using namespace std::chrono;
  const auto us = duration_cast<microseconds>(tp.time_since_epoch()).count();
  std::time_t t = static_cast<std::time_t>(us / 1000000);
  long rest = static_cast<long>(us % 1000000);
  if (rest < 0) {
    rest += 1000000;
    --t;
  }
  std::tm tm{};
  gmtime_r(&t, &tm);
  return fromtm(tm, rest);
}

std::chrono::system_clock::time_point localtotimepoint(TDateTime local) {
  int y, mo, d, h, mi, s, ms;
  decodedate(local, y, mo, d);
  decodetime(local, h, mi, s, ms);
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // Lets mktime work out whether summer time applies on that date.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // Milliseconds are added afterwards because tm holds whole seconds only.
  return std::chrono::system_clock::from_time_t(t) + std::chrono::milliseconds(ms);
}

TDateTime unixtolocal(std::time_t t) { return timepointtolocal(std::chrono::system_clock::from_time_t(t)); }

void setclock(ClockFunction clock) { clockfn() = std::move(clock); }

void resetclock() { clockfn() = nullptr; }

// An empty slot means the system clock, which is how resetclock restores it.
std::chrono::system_clock::time_point clocknow() {
  const auto& fn = clockfn();
  return fn ? fn() : std::chrono::system_clock::now();
}

void setfixedlocaltime(TDateTime local) { setclock(fixedlocalclock(local)); }

// Gives the slot itself, so assigning through the reference replaces the clock just as setclock
// does.
ClockFunction& clockslot() { return clockfn(); }

// The local time is converted once, here, and the returned clock repeats that instant. Nothing is
// installed; setfixedlocaltime does that.
ClockFunction fixedlocalclock(TDateTime local) {
  const auto tp = localtotimepoint(local);
  return [tp] { return tp; };
}

TDateTime now() { return timepointtolocal(clocknow()); }

TDateTime nowutc() { return timepointtoutc(clocknow()); }

TDateTime today() { return dateof(now()); }

// Runs on the steady clock, so a change of the system time does not move it; only differences
// between two calls have a meaning.
std::int64_t tickcount() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace platform
