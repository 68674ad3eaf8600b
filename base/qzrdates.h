// Dates and times as short fixed-width digit texts, as used in file names, daily log names,
// record keys, list values and alert tags, and the display forms built from them.
//
// Forms (zero-padded digits, no separators): yymmdd (the standard date key), ddmmyy,
// ddmmyyyy, dd, hhnnss, hhnn, hhnnsszzzz (milliseconds as four digits, 0000-0999),
// yymmddhhnnss (a date and time stamp) and the database's "yyyy-mm-dd hh:nn:ss".
// Two-digit years always mean 2000 to 2099. Date-time values are local time.
#pragma once

#include <string>

#include "base/qzrtypes.h"

// True when the system locale writes dates month first; set at start-up.
extern bool monthfirst;

// ---- The current date and time --------------------------------------------------------------
// A UTC flag that is set makes a function read the UTC clock instead of local time.

// yymmdd of the date (the last two digits of its year); a date of 0 or less means now.
std::string todayyymmdd(TDateTime date = 0);
// Today as ddmmyy.
std::string todayddmmyy();
// Today as ddmmyyyy, the year written in full.
std::string todayddmmyyyy();
// The day of the month of today, two digits.
std::string todaydd();
// The current UTC date and time.
TDateTime nowutc();
// The current time as hhnnss, hhnn and hhnnsszzzz (the last makes temporary names unique).
std::string timehhnnss(bool utc = false);
std::string timehhnn(bool utc = false);
std::string timehhnnsszzzz(bool utc = false);

// ---- Conversions of given values ------------------------------------------------------------

// yymmdd; the year part is twodigits of (year - 2000), so 31 December 1999 gives "-11231".
std::string datetoyymmdd(TDateTime date);
// ddmmyy, the year part as in datetoyymmdd.
std::string datetoddmmyy(TDateTime date);
// ddmmyyyy.
std::string datetoddmmyyyy(TDateTime date);
// yymmddhhnnss.
std::string datetimetostamp(TDateTime datetime);
// Hours, separator, minutes, separator, seconds, two digits each ("14:05:09").
std::string timetotext(const std::string& separator, TDateTime datetime);
// For a text of exactly 6 characters, characters 5-6, 3-4, 1-2 (yymmdd <-> ddmmyy); other
// texts are returned unchanged.
std::string swapdateorder(const std::string& text);
// "yyyy-mm-dd hh:nn:ss" to yymmddhhnnss, by position and without checks.
std::string sqldatetostamp(const std::string& sqldate);

// Reading: each two-digit part is read with texttoint (a part that is not a number is 0) and
// the year is 2000 plus its two digits.
// yymmdd to the date at midnight; an empty text or impossible date gives now.
TDateTime yymmddtodate(const std::string& text);
// ddmmyy to the date at midnight. Throws std::invalid_argument for an impossible date
// ("'310224' is not a valid date"); callers handle it.
TDateTime ddmmyytodate(const std::string& text);
// yymmdd[hh[nn[ss]]] to the date and time: the hour is 12 when the text holds no full hour,
// minutes and seconds 0 when missing. An empty text or impossible value gives now.
TDateTime stamptodatetime(const std::string& text);

// ---- Display --------------------------------------------------------------------------------

// A 6-character date (yymmdd when isyymmdd is set, else ddmmyy; further characters ignored)
// as dd/mm/yy, or mm/dd/yy when monthfirst, with the application's date separator. Shorter
// texts are returned unchanged.
std::string showdate(const std::string& text, bool isyymmdd);
// As showdate with the year written as "20" and its two digits.
std::string showdatelong(const std::string& text, bool isyymmdd);
// hhnnss as hh:nn:ss, hhnn as hh:nn, hhnnsszzzz as hh:nn:ss:zzzz; other lengths unchanged.
std::string showtime(const std::string& text);
// Sets monthfirst from the short date format of qzrformatsettings: true when month comes
// before day and day before year; false when any of them is missing.
void detectmonthfirst();
