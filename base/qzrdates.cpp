/*
 * Turns dates and times into fixed-width digit text and back, and lays such text out for display.
 * Writing decodes a TDateTime into integers and pads each one with twodigits or fourdigits.
 * Reading cuts the text by position in splitdate, and builddate encodes the parts. The display
 * functions only rearrange characters, so an impossible date is shown as it stands. Their day and
 * month order follows monthfirst, which detectmonthfirst derives from qzrformatsettings; those
 * settings must be filled before it runs, as unitstartup does.
 */
#include "base/qzrdates.h"

#include <stdexcept>

#include "base/qzrconvert.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/textcodec.h"

bool monthfirst = false;

namespace {

// Up to count characters from the zero-based position; fewer (or none) past the end.
std::string part(const std::string& text, std::size_t pos, std::size_t count) {
  // substr raises std::out_of_range for a position beyond the end; this test lets short texts
  // yield empty parts instead.
  if (pos >= text.size()) return {};
  return text.substr(pos, count);
}

std::string hhnnss(TDateTime datetime) {
  int hour, minute, second, msec;
  platform::decodetime(datetime, hour, minute, second, msec);
  return twodigits(hour) + twodigits(minute) + twodigits(second);
}

TDateTime clocknow(bool utc) { return utc ? platform::nowutc() : platform::now(); }

struct DateParts {
  std::string year, month, day;
};

// Both orders keep the month in the middle, so only year and day trade places: "240315" as YYMMDD
// and "150324" as DDMMYY both give 24, 03, 15.
DateParts splitdate(const std::string& text, bool isyymmdd) {
  if (isyymmdd) return {part(text, 0, 2), part(text, 2, 2), part(text, 4, 2)};
  return {part(text, 4, 2), part(text, 2, 2), part(text, 0, 2)};
}

// Builds a date from its two-digit text parts; false for an impossible date.
bool builddate(const DateParts& parts, TDateTime& date) {
  // texttoint turns an empty or unreadable part into 0, so a bad year is taken as 2000, while a
  // bad month or day becomes 0.
  return platform::tryencodedate(2000 + texttoint(parts.year), texttoint(parts.month), texttoint(parts.day),
                                 date);
}

std::string showparts(const std::string& text, bool isyymmdd, const std::string& century) {
  // Shorter texts come back untouched; beyond six characters the rest is dropped. With century
  // "20" and separator "/", "240315" becomes "15/03/2024", or "03/15/2024" when monthfirst is set.
  if (text.size() < 6) return text;
  const DateParts parts = splitdate(text, isyymmdd);
  const std::string& sep = platform::appformatsettings().dateseparator;
  const std::string year = century + parts.year;
  if (monthfirst) return parts.month + sep + parts.day + sep + year;
  return parts.day + sep + parts.month + sep + year;
}

}  // namespace

// ---- The current date and time --------------------------------------------------------------

std::string todayyymmdd(TDateTime date) {
  // Zero or a negative date stands for the current moment; todayddmmyy relies on this by passing
  // 0.
  if (date <= 0) date = platform::now();
  int year, month, day;
  platform::decodedate(date, year, month, day);
  return twodigits(year) + twodigits(month) + twodigits(day);
}

std::string todayddmmyy() { return swapdateorder(todayyymmdd(0)); }

std::string todayddmmyyyy() {
  int year, month, day;
  platform::decodedate(platform::now(), year, month, day);
  return twodigits(day) + twodigits(month) + inttotext(year);
}

std::string todaydd() { return todayddmmyy().substr(0, 2); }

TDateTime nowutc() { return platform::nowutc(); }

std::string timehhnnss(bool utc) { return hhnnss(clocknow(utc)); }

// The seconds are cut off, not rounded: 09:30:59 gives "0930".
std::string timehhnn(bool utc) { return hhnnss(clocknow(utc)).substr(0, 4); }

std::string timehhnnsszzzz(bool utc) {
  int hour, minute, second, msec;
  platform::decodetime(clocknow(utc), hour, minute, second, msec);
  // Milliseconds take four digits (7 gives "0007"), making the ten characters that showtime splits
  // as 2, 2, 2 and 4.
  return twodigits(hour) + twodigits(minute) + twodigits(second) + fourdigits(msec);
}

// ---- Conversions of given values ------------------------------------------------------------

std::string datetoyymmdd(TDateTime date) {
  int year, month, day;
  platform::decodedate(date, year, month, day);
  return twodigits(year - 2000) + twodigits(month) + twodigits(day);
}

std::string datetoddmmyy(TDateTime date) {
  int year, month, day;
  platform::decodedate(date, year, month, day);
  return twodigits(day) + twodigits(month) + twodigits(year - 2000);
}

std::string datetoddmmyyyy(TDateTime date) {
  int year, month, day;
  platform::decodedate(date, year, month, day);
  return twodigits(day) + twodigits(month) + fourdigits(year);
}

std::string datetimetostamp(TDateTime datetime) { return datetoyymmdd(datetime) + hhnnss(datetime); }

std::string timetotext(const std::string& separator, TDateTime datetime) {
  const std::string t = hhnnss(datetime);
  return t.substr(0, 2) + separator + t.substr(2, 2) + separator + t.substr(4, 2);
}

// Exchanging the outer pairs is its own inverse, so one function serves both directions.
std::string swapdateorder(const std::string& text) {
  if (text.size() != 6) return text;
  return text.substr(4, 2) + text.substr(2, 2) + text.substr(0, 2);
}

// Picks digits by position and ignores the separators: "2024-03-15 09:30:45" gives "240315093045".
// A date alone gives just "240315", which stamptodatetime places at noon.
std::string sqldatetostamp(const std::string& sqldate) {
  return part(sqldate, 2, 2) + part(sqldate, 5, 2) + part(sqldate, 8, 2) + part(sqldate, 11, 2) +
         part(sqldate, 14, 2) + part(sqldate, 17, 2);
}

TDateTime yymmddtodate(const std::string& text) {
  TDateTime date = 0;
  // An unusable text silently becomes the current date and time, whereas ddmmyytodate raises an
  // exception.
  if (!builddate(splitdate(text, true), date)) return platform::now();
  return date;
}

TDateTime ddmmyytodate(const std::string& text) {
  TDateTime date = 0;
  if (!builddate(splitdate(text, false), date))
    throw std::invalid_argument("'" + text + "' is not a valid date");
  return date;
}

TDateTime stamptodatetime(const std::string& text) {
  if (text.empty()) return platform::now();
  // Each time part counts only when both its digits are present: "240315" means 12:00:00,
  // "2403150930" means 09:30:00.
  const int hour = text.size() >= 8 ? texttoint(part(text, 6, 2)) : 12;
  const int minute = text.size() >= 10 ? texttoint(part(text, 8, 2)) : 0;
  const int second = text.size() >= 12 ? texttoint(part(text, 10, 2)) : 0;
  TDateTime date = 0, time = 0;
  if (!builddate(splitdate(text, true), date) || !platform::tryencodetime(hour, minute, second, 0, time))
    return platform::now();
  return date + time;
}

// ---- Display --------------------------------------------------------------------------------

std::string showdate(const std::string& text, bool isyymmdd) { return showparts(text, isyymmdd, ""); }

std::string showdatelong(const std::string& text, bool isyymmdd) { return showparts(text, isyymmdd, "20"); }

std::string showtime(const std::string& text) {
  switch (text.size()) {
    case 4: return text.substr(0, 2) + ":" + text.substr(2, 2);
    case 6: return text.substr(0, 2) + ":" + text.substr(2, 2) + ":" + text.substr(4, 2);
    case 10:
      return text.substr(0, 2) + ":" + text.substr(2, 2) + ":" + text.substr(4, 2) + ":" + text.substr(6, 4);
    default: return text;
  }
}

void detectmonthfirst() {
  const std::string format = platform::toupperutf8(qzrformatsettings.shortdateformat);
  const auto m = format.find('M');
  const auto d = format.find('D');
  const auto y = format.find('Y');
  // Only month, day, year in that sequence qualifies: "M/d/yyyy" does, "yyyy-MM-dd" does not
  // because the year leads.
  monthfirst = m != std::string::npos && d != std::string::npos && y != std::string::npos && m < d && d < y;
}
