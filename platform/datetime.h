// Date-time values as the library computes with them: a double counting days since
// 1899-12-30 00:00 in local time, the fraction being the time of day (one minute is 1/1440).
// The clock is injectable so that code reading "now" can be tested at any hour.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>

namespace platform {

using TDateTime = double;

constexpr double MinutesPerDay = 1440.0;
constexpr double SecondsPerDay = 86400.0;
constexpr double MSecsPerDay = 86400000.0;

// Calendar arithmetic (proleptic Gregorian). The try forms return false for impossible
// values; the others give 0 for them.
bool isleapyear(int year);
int daysinmonth(int year, int month);
bool tryencodedate(int year, int month, int day, TDateTime& result);
bool tryencodetime(int hour, int minute, int second, int msec, TDateTime& result);
TDateTime encodedate(int year, int month, int day);
TDateTime encodetime(int hour, int minute, int second, int msec = 0);
TDateTime encodedatetime(int year, int month, int day, int hour, int minute, int second, int msec = 0);
void decodedate(TDateTime dt, int& year, int& month, int& day);
void decodetime(TDateTime dt, int& hour, int& minute, int& second, int& msec);
TDateTime dateof(TDateTime dt);   // midnight of the same day
int dayofweek(TDateTime dt);      // 1 = Sunday .. 7 = Saturday

// Conversions from and to the system's time points, in local time or UTC.
TDateTime timepointtolocal(std::chrono::system_clock::time_point tp);
TDateTime timepointtoutc(std::chrono::system_clock::time_point tp);
std::chrono::system_clock::time_point localtotimepoint(TDateTime local);
TDateTime unixtolocal(std::time_t t);

// The clock. By default the system clock; tests set a function of their own.
using ClockFunction = std::function<std::chrono::system_clock::time_point()>;
void setclock(ClockFunction clock);
void resetclock();
std::chrono::system_clock::time_point clocknow();
// Sets the clock to a fixed local date-time (a test convenience).
void setfixedlocaltime(TDateTime local);
// The clock's slot (empty: the system clock), for a replacement that lasts one scope:
//   platform::scopedprovider clock(platform::clockslot(), platform::fixedlocalclock(t));
ClockFunction& clockslot();
// A clock that stands at a local date-time.
ClockFunction fixedlocalclock(TDateTime local);

TDateTime now();      // local date and time from the clock
TDateTime nowutc();   // UTC date and time from the clock
TDateTime today();    // local date from the clock, at midnight

// Milliseconds of a steady clock, for time-outs and intervals.
std::int64_t tickcount();

}  // namespace platform
