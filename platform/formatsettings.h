// Locale settings for writing and reading numbers and dates. Two sets are in use: the system
// settings captured once at start (numbers written for files must not follow later changes)
// and the application's settings, which start as a copy and may be changed while running.
//
// Date and time formats use these letters: d dd (day), M MM (month), MMM MMMM (month name),
// yy yyyy (year), h hh (12-hour), H HH (24-hour), m mm (minutes), s ss (seconds), z zzz
// (milliseconds), tt (AM/PM). "/" stands for the date separator and ":" for the time
// separator; text in single or double quotes is copied; other characters are copied.
#pragma once

#include <array>
#include <string>

#include "datetime.h"

namespace platform {

struct FormatSettings {
  std::string decimalseparator = ".";
  std::string thousandseparator = ",";
  std::string listseparator = ",";
  std::string dateseparator = "/";
  std::string timeseparator = ":";
  std::string shortdateformat = "dd/MM/yyyy";
  std::string longdateformat = "dd MMMM yyyy";
  std::string shorttimeformat = "HH:mm";
  std::string longtimeformat = "HH:mm:ss";
  std::string timeam = "AM";
  std::string timepm = "PM";
  std::array<std::string, 12> longmonthnames{"January", "February", "March",     "April",
                                             "May",     "June",     "July",      "August",
                                             "September", "October", "November", "December"};
  std::array<std::string, 12> shortmonthnames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
};

// Settings of the locale the environment names (LC_ALL, LC_* or LANG), read from the C
// library. A locale that cannot be loaded gives the C locale's settings.
FormatSettings localeformatsettings();

// The application's settings: the locale's at first use; callers may change them.
FormatSettings& appformatsettings();

std::string formatdatetime(const std::string& format, TDateTime dt, const FormatSettings& fs);
// Short date, a blank and long time; the time is left out when it is exactly midnight.
std::string datetimetostr(TDateTime dt, const FormatSettings& fs);

}  // namespace platform
