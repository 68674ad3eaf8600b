/*
 * Translates the C library's locale data into FormatSettings and writes date-times with them.
 * localeformatsettings queries a locale object, and fromstrftime turns its strftime formats into
 * the letter formats that formatdatetime later walks. In those formats "/" and ":" are only
 * placeholders, filled from the settings when a value is written. appformatsettings holds one
 * shared, changeable instance, while the formatting functions use whichever settings the caller
 * passes.
 */
#include "formatsettings.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <cctype>
#include <cstdio>

namespace platform {

namespace {

// Turns a C library date or time format (%d/%m/%Y, %H:%M:%S, ...) into the letters above.
std::string fromstrftime(const std::string& f, FormatSettings& fs, bool date) {
  std::string out;
  for (std::size_t i = 0; i < f.size(); ++i) {
    // A percent sign at the very end has no conversion letter after it and is copied like an
    // ordinary character.
    if (f[i] != '%' || i + 1 >= f.size()) {
      const char c = f[i];
      // A quote is wrapped in the other kind of quote, since formatdatetime would otherwise read
      // it as the start of quoted text.
      if (c == '\'' || c == '"') {
        out += c == '\'' ? "\"'\"" : "'\"'";
      } else if (date && (c == '/' || c == '.' || c == '-')) {
        // The separator moves into the settings and the format keeps the placeholder: "%d.%m.%Y"
        // becomes "dd/MM/yyyy" with dateseparator ".". If a format mixes separators, the last one
        // is kept.
        fs.dateseparator = std::string(1, c);
        out += '/';
      } else if (!date && c == ':') {
        out += ':';
      } else if (std::isalpha(static_cast<unsigned char>(c))) {
        // Letters are quoted so that formatdatetime copies them instead of taking a literal d for
        // the day.
        out += '\'';
        out += c;
        out += '\'';
      } else {
        out += c;
      }
      continue;
    }
    char c = f[++i];
    // The modifier is skipped and the plain conversion used, so %Ey is handled as %y.
    if (c == 'E' || c == 'O') {  // modifiers
      if (i + 1 >= f.size()) break;
      c = f[++i];
    }
    switch (c) {
      case 'd': out += "dd"; break;
      case 'e': out += "d"; break;
      case 'm': out += "MM"; break;
      case 'b': case 'h': out += "MMM"; break;
      case 'B': out += "MMMM"; break;
      case 'y': out += "yy"; break;
      case 'Y': out += "yyyy"; break;
      case 'H': out += "HH"; break;
      case 'k': out += "H"; break;
      case 'I': out += "hh"; break;
      case 'l': out += "h"; break;
      case 'M': out += "mm"; break;
      case 'S': out += "ss"; break;
      case 'p': case 'P': out += "tt"; break;
      case 'D': out += "MM/dd/yy"; break;
      case 'F': out += "yyyy-MM-dd"; break;
      case 'T': out += "HH:mm:ss"; break;
      case 'R': out += "HH:mm"; break;
      case '%': out += '%'; break;
      default: break;  // weekday names and the like are not used by the library
    }
  }
  return out;
}

// Copies the text at once, because the C library's pointer may not outlive the locale object,
// which localeformatsettings frees.
std::string langinfo(nl_item item, locale_t loc) {
  const char* s = nl_langinfo_l(item, loc);
  return s ? std::string(s) : std::string();
}

// The width is a minimum: 7 at width 2 gives "07", while 123 stays "123".
std::string pad(int v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, v);
  return buf;
}

}  // namespace

FormatSettings localeformatsettings() {
  FormatSettings fs;
  // Working on a separate locale object leaves the process-wide locale untouched.
  locale_t loc = newlocale(LC_ALL_MASK, "", nullptr);
  if (!loc) loc = newlocale(LC_ALL_MASK, "C", nullptr);
  if (!loc) return fs;
  fs.decimalseparator = langinfo(RADIXCHAR, loc);
  if (fs.decimalseparator.empty()) fs.decimalseparator = ".";
  fs.thousandseparator = langinfo(THOUSEP, loc);
  // The C library has no list separator; follow the usual rule of desktop locales.
  fs.listseparator = fs.decimalseparator == "," ? ";" : ",";
  // This call also sets dateseparator through fs; the time call below leaves it alone.
  fs.shortdateformat = fromstrftime(langinfo(D_FMT, loc), fs, true);
  fs.longtimeformat = fromstrftime(langinfo(T_FMT, loc), fs, false);
  if (fs.shortdateformat.empty()) fs.shortdateformat = "MM/dd/yy";
  if (fs.longtimeformat.empty()) fs.longtimeformat = "HH:mm:ss";
  const std::string am = langinfo(AM_STR, loc);
  const std::string pm = langinfo(PM_STR, loc);
  // Some locales have no AM and PM texts; the defaults of the struct then stay.
  if (!am.empty()) fs.timeam = am;
  if (!pm.empty()) fs.timepm = pm;
  static const nl_item mon[] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  static const nl_item abmon[] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                  ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  for (int i = 0; i < 12; ++i) {
    fs.longmonthnames[static_cast<std::size_t>(i)] = langinfo(mon[i], loc);
    fs.shortmonthnames[static_cast<std::size_t>(i)] = langinfo(abmon[i], loc);
  }
  freelocale(loc);
  return fs;
}

FormatSettings& appformatsettings() {
  // Built at the first call only, so later changes to the environment are not picked up; a change
  // made through the reference is seen by later callers.
  static FormatSettings fs = localeformatsettings();
  return fs;
}

std::string formatdatetime(const std::string& format, TDateTime dt, const FormatSettings& fs) {
  int y, mo, d, h, mi, s, ms;
  decodedate(dt, y, mo, d);
  decodetime(dt, h, mi, s, ms);
  std::string out;
  std::size_t i = 0;
  // Consumes the whole run of one letter and returns its length, which selects the form: at
  // "MMM/yy" it returns 3 and leaves i on the slash.
  const auto run = [&](char c) {
    std::size_t n = 0;
    while (i + n < format.size() && format[i + n] == c) ++n;
    i += n;
    return n;
  };
  while (i < format.size()) {
    const char c = format[i];
    switch (c) {
      case 'd': {
        const auto n = run('d');
        out += n >= 2 ? pad(d, 2) : std::to_string(d);
        break;
      }
      case 'M': {
        const auto n = run('M');
        if (n >= 4)
          out += fs.longmonthnames[static_cast<std::size_t>(mo - 1)];
        else if (n == 3)
          out += fs.shortmonthnames[static_cast<std::size_t>(mo - 1)];
        else
          out += n == 2 ? pad(mo, 2) : std::to_string(mo);
        break;
      }
      case 'y': {
        const auto n = run('y');
        // Adding 100 keeps the remainder from going negative: 2024 gives "24" and -5 gives "95".
        out += n >= 3 ? pad(y, 4) : pad(((y % 100) + 100) % 100, 2);
        break;
      }
      case 'H': {
        const auto n = run('H');
        out += n >= 2 ? pad(h, 2) : std::to_string(h);
        break;
      }
      case 'h': {
        const auto n = run('h');
        // Hours 0 and 12 both show as 12; 15 shows as 3.
        const int h12 = h % 12 == 0 ? 12 : h % 12;
        out += n >= 2 ? pad(h12, 2) : std::to_string(h12);
        break;
      }
      case 'm': {
        const auto n = run('m');
        out += n >= 2 ? pad(mi, 2) : std::to_string(mi);
        break;
      }
      case 's': {
        const auto n = run('s');
        out += n >= 2 ? pad(s, 2) : std::to_string(s);
        break;
      }
      case 'z': {
        const auto n = run('z');
        out += n >= 3 ? pad(ms, 3) : std::to_string(ms);
        break;
      }
      case 't': {
        run('t');
        out += h < 12 ? fs.timeam : fs.timepm;
        break;
      }
      case '/':
        out += fs.dateseparator;
        ++i;
        break;
      case ':':
        out += fs.timeseparator;
        ++i;
        break;
      case '\'':
      case '"': {
        // Only the same kind of quote closes the text, so the other kind can stand inside it.
        // Without a closing quote the rest of the format is copied.
        const auto close = format.find(c, i + 1);
        if (close == std::string::npos) {
          out += format.substr(i + 1);
          i = format.size();
        } else {
          out += format.substr(i + 1, close - i - 1);
          i = close + 1;
        }
        break;
      }
      default:
        out += c;
        ++i;
    }
  }
  return out;
}

std::string datetimetostr(TDateTime dt, const FormatSettings& fs) {
  std::string out = formatdatetime(fs.shortdateformat, dt, fs);
  // Removing the whole days leaves the time of day; fabs lets the test work for negative values
  // too, where -1.25 leaves -0.25.
  if (std::fabs(dt - std::trunc(dt)) > 0) out += " " + formatdatetime(fs.longtimeformat, dt, fs);
  return out;
}

}  // namespace platform
