// What the server stores of a value of a number, bit, year, date or time column, told before
// the value is sent (sqlvaluerefusal, sqldataset.h). The sessions are lenient: a value the
// column cannot hold is stored as something else (the nearest end of the range, all ones, a
// zero date) with only a warning, so the check is the writer's. An ENUM or SET column holds
// only its members: what it stores of a text is told from the members the server lists.
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <mysql.h>

#include "platform/sqldataset.h"

namespace platform {

namespace {

bool isdigitchar(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// ---- DECIMAL ----

// A decimal number as the server reads it from a text: sign, digits with an optional point,
// an optional exponent. The value is digits x 10^exponent.
struct decimaltext {
  bool negative = false;
  std::string digits;  // without leading zeros; empty for zero
  long exponent = 0;
};

bool parsedecimal(std::string_view s, decimaltext& d) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  bool any = false, point = false;
  long fraction = 0;
  for (; i < s.size(); ++i) {
    if (isdigitchar(s[i])) {
      any = true;
      if (!(d.digits.empty() && s[i] == '0')) d.digits += s[i];
      if (point) ++fraction;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return false;
  // Zeros counted in the fraction but dropped as leading zeros only shift the point.
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negexp = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negexp = s[i++] == '-';
    if (i >= s.size() || !isdigitchar(s[i])) return false;
    for (; i < s.size() && isdigitchar(s[i]); ++i)
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    if (negexp) exponent = -exponent;
  }
  if (i != s.size()) return false;
  d.exponent = exponent - fraction;
  return true;
}

// The count of digits before the point once the value is rounded to scale digits after it
// (half away from zero, as the server rounds); 0 for a value below one.
long integerdigits(const decimaltext& d, int scale) {
  std::string digits = d.digits;
  long exponent = d.exponent;
  if (digits.empty()) return 0;
  if (exponent < -scale) {
    const long drop = -scale - exponent;
    if (drop > static_cast<long>(digits.size())) return 0;
    const bool up = digits[digits.size() - static_cast<std::size_t>(drop)] >= '5';
    digits.resize(digits.size() - static_cast<std::size_t>(drop));
    exponent = -scale;
    if (up) {
      std::size_t k = digits.size();
      while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
      if (k == 0)
        digits.insert(digits.begin(), '1');
      else
        ++digits[k - 1];
    }
    if (digits.empty()) return 0;
  }
  return std::max(0L, static_cast<long>(digits.size()) + exponent);
}

std::string decimalrefusal(const SqlField& f, std::string_view value) {
  const int scale = std::max(0, f.Decimals);
  const int precision = f.Size - (scale > 0 ? 1 : 0) - (f.Unsigned ? 0 : 1);
  decimaltext d;
  if (!parsedecimal(value, d)) return quoted(value) + " is not a valid number value";
  if (precision <= 0 || precision < scale) return {};
  const std::string nines = std::string(static_cast<std::size_t>(precision - scale), '9') +
                            (scale > 0 ? "." + std::string(static_cast<std::size_t>(scale), '9') : "");
  const std::string range = (f.Unsigned ? "0" : "-" + nines) + " to " + nines;
  // Below zero an unsigned column stores 0, even for a value that rounds to zero; a value whose
  // first digit lies past the 80th place after the point is read as zero itself.
  const bool zero = d.digits.empty() || static_cast<long>(d.digits.size()) + d.exponent < -80;
  const bool fits = !(f.Unsigned && d.negative && !zero) &&
                    integerdigits(d, scale) <= precision - scale;
  if (fits) return {};
  return std::string(value) + " does not fit the column's range of " + range;
}

// ---- FLOAT and DOUBLE ----

std::string floatrefusal(const SqlField& f, std::string_view value) {
  // Only a number: the server reads "nan" and "inf" as no number and stores 0.
  const bool numbertext = std::all_of(value.begin(), value.end(), [](char c) {
    return isdigitchar(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
  });
  std::string_view t = value;
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  const bool single = f.MysqlType == MYSQL_TYPE_FLOAT;
  const std::string top = single ? "3.402823466E+38" : "1.7976931348623157E+308";
  const std::string range = (f.Unsigned ? std::string("0") : "-" + top) + " to " + top;
  if (r.ec == std::errc::result_out_of_range && numbertext && r.ptr == t.data() + t.size()) {
    // Too small to be told from zero is zero; too large does not fit.
    decimaltext d;
    if (parsedecimal(value, d) && !d.digits.empty() &&
        static_cast<long>(d.digits.size()) + d.exponent < 0)
      return {};
    return std::string(value) + " does not fit the column's range of " + range;
  }
  if (!numbertext || t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
    return quoted(value) + " is not a valid number value";
  if (f.Unsigned && v < 0) return std::string(value) + " does not fit the column's range of " + range;
  if (single && std::fabs(v) > static_cast<double>(FLT_MAX))
    return std::string(value) + " does not fit the column's range of " + range;
  // FLOAT(M,D) and DOUBLE(M,D) hold M digits, D of them after the point.
  constexpr int NotFixed = 31;
  if (f.Decimals >= 0 && f.Decimals < NotFixed && f.Size > f.Decimals) {
    const double scale = std::pow(10.0, f.Decimals);
    const double top2 = std::pow(10.0, f.Size - f.Decimals) - 1.0 / scale;
    const double rounded = std::round(v * scale) / scale;
    if (std::fabs(rounded) > top2 * (1 + 1e-15)) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*f", f.Decimals, top2);
      return std::string(value) + " does not fit the column's range of " +
             (f.Unsigned ? std::string("0") : "-" + std::string(buf)) + " to " + buf;
    }
  }
  return {};
}

// ---- BIT ----

std::string bitrefusal(const SqlField& f, std::string_view bytes) {
  const int width = f.Size;
  if (width <= 0) return {};
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] == '\0') ++i;
  int bits = 0;
  if (i < bytes.size()) {
    unsigned top = static_cast<unsigned char>(bytes[i]);
    int topbits = 0;
    while (top) {
      ++topbits;
      top >>= 1;
    }
    bits = static_cast<int>(bytes.size() - i - 1) * 8 + topbits;
  }
  if (bits <= width) return {};
  return "the value does not fit the column's " + std::to_string(width) +
         (width == 1 ? " bit" : " bits");
}

// ---- YEAR ----

std::string yearrefusal(std::string_view value) {
  // The server reads a number ("57.4", ".991", "2.0e3", rounded to the nearest year) and
  // stores 0, 1 to 99 (the two-digit years: 70-99 the 1900s, the rest the 2000s) and 1901 to
  // 2155; anything else is out of range.
  std::string_view t = value;
  const bool plus = !t.empty() && t.front() == '+';
  if (plus) t.remove_prefix(1);
  decimaltext d;
  if (t.empty() || t.front() == '+' || (plus && t.front() == '-') || !parsedecimal(t, d))
    return quoted(value) + " is not a valid year value";
  // An exponent of three digits or more the server reads erratically (0e50 is 0000, 0e100
  // 2000, 0e300 out of range): refused.
  if (const std::size_t e = t.find_first_of("eE"); e != std::string_view::npos) {
    std::string_view x = t.substr(e + 1);
    if (!x.empty() && (x.front() == '-' || x.front() == '+')) x.remove_prefix(1);
    while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
    if (x.size() >= 3) return quoted(value) + " is not a valid year value";
  }
  const long places = static_cast<long>(d.digits.size()) + d.exponent;  // digits before the point
  double year = 0;
  if (d.digits.empty()) {
    year = 0;
  } else if (places > 6) {
    year = 1e7;
  } else {
    const std::string text = std::string(t);
    std::from_chars(text.data(), text.data() + text.size(), year);
    year = std::round(std::fabs(year)) * (d.negative ? -1 : 1);
  }
  if (year == 0 || (year >= 1 && year <= 99) || (year >= 1901 && year <= 2155)) return {};
  return std::string(value) + " does not fit the column's range of 1901 to 2155";
}

// ---- DATE, DATETIME, TIMESTAMP and TIME ----

struct moment {
  long year = 0, month = 0, day = 0;
  bool hastime = false;
  long hour = 0, minute = 0, second = 0;
};

// Reads a group of up to max digits at i.
bool digitsat(std::string_view s, std::size_t& i, std::size_t max, long& out, std::size_t* count = nullptr) {
  const std::size_t start = i;
  out = 0;
  while (i < s.size() && isdigitchar(s[i]) && i - start < max) out = out * 10 + (s[i++] - '0');
  if (count) *count = i - start;
  return i > start && !(i < s.size() && isdigitchar(s[i]));
}

bool ispunctchar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > ' ' && u < 0x80 && !isdigitchar(c) && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

// Moves past the fraction at i, if any: ".digits".
void skipfraction(std::string_view s, std::size_t& i) {
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isdigitchar(s[i])) ++i;
  }
}

long twodigityear(long y) { return y < 70 ? 2000 + y : 1900 + y; }

// Reads the digits at i (at most limit of them when limit is not 0) as a part of a date or
// time, as the server does: nothing left is no part and no failure; a character that is no
// digit is a failure.
bool partat(std::string_view s, std::size_t& i, std::size_t limit, long& out, int& parts) {
  const std::size_t end = limit ? std::min(s.size(), i + limit) : s.size();
  if (i >= end) return true;
  if (!isdigitchar(s[i])) return false;
  out = 0;
  for (; i < end && isdigitchar(s[i]); ++i)
    if (out < 100000000) out = out * 10 + (s[i] - '0');
  ++parts;
  return true;
}

bool punctat(std::string_view s, std::size_t& i) {
  if (i >= s.size() || !ispunctchar(s[i])) return false;
  ++i;
  return true;
}

// Between date and time: a "T", one punctuation character (not in a TIME value) or blanks.
bool datetimeseparatorat(std::string_view s, std::size_t& i, bool punctseparates) {
  if (i >= s.size()) return false;
  if (s[i] == 'T' || (punctseparates && ispunctchar(s[i]))) {
    ++i;
    return true;
  }
  if (s[i] != ' ') return false;
  while (i < s.size() && s[i] == ' ') ++i;
  return true;
}

// A date with an optional time as the server reads it, true when it reads all of it without
// a warning: YYYY-MM-DD[( |T|punct)hh[:mm[:ss[.f]]]] with one punctuation character between
// the parts (blanks between date and time), a year of two digits read as the server reads it
// (one digit or three are the year as written), or the digits alone (YYYYMMDD, YYMMDD,
// [YY]YYMMDD[T]hhmmss[.f], ...) read in fixed widths. A zero month or day is kept as given.
bool parsemoment(std::string_view s, moment& m, bool punctseparates = true) {
  std::size_t i = 0;
  int parts = 0;
  std::size_t pos = 0;
  auto skipdigits = [&] {
    const std::size_t from = pos;
    while (pos < s.size() && isdigitchar(s[pos])) ++pos;
    return pos - from;
  };
  std::size_t digits = skipdigits();
  if (pos < s.size() && s[pos] == 'T') {
    ++pos;
    digits += skipdigits();
  }
  if (pos < s.size() && s[pos] == '.' && digits >= 12) {
    ++pos;
    skipdigits();
  }
  std::size_t yearlength;
  bool ok;  // every part read (the reading stops at the first that fails)
  if (pos == s.size()) {
    yearlength = (digits == 4 || digits == 8 || digits >= 14) ? 4 : 2;
    ok = partat(s, i, yearlength, m.year, parts) && partat(s, i, 2, m.month, parts) &&
         partat(s, i, 2, m.day, parts);
    if (ok && i < s.size() && s[i] == 'T') ++i;
    ok = ok && partat(s, i, 2, m.hour, parts) && partat(s, i, 2, m.minute, parts) &&
         partat(s, i, 2, m.second, parts);
  } else {
    const std::size_t start = i;
    ok = partat(s, i, 0, m.year, parts);
    yearlength = i - start;
    ok = ok && punctat(s, i) && partat(s, i, 0, m.month, parts) && punctat(s, i) &&
         partat(s, i, 0, m.day, parts) && datetimeseparatorat(s, i, punctseparates) &&
         partat(s, i, 0, m.hour, parts) && punctat(s, i) && partat(s, i, 0, m.minute, parts) &&
         punctat(s, i) && partat(s, i, 0, m.second, parts);
  }
  if (parts < 3) return false;
  m.hastime = parts > 3;
  if (ok) skipfraction(s, i);
  const bool zero = m.year == 0 && m.month == 0 && m.day == 0 && m.hour == 0 && m.minute == 0 &&
                    m.second == 0;
  if (yearlength == 2 && !zero) m.year = twodigityear(m.year);
  if (m.year > 9999) return false;
  while (i < s.size() && s[i] == ' ') ++i;
  return i == s.size();
}

bool leapyear(long y) { return (y % 4 == 0) && (y % 100 != 0 || (y % 400 == 0 && y != 0)); }

// The date exists (a zero month or day is kept as given; a day past its month is not).
bool validdate(const moment& m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m.month > 12 || m.day > 31) return false;
  if (m.month == 0 || m.day == 0) return true;
  if (m.day <= days[m.month - 1]) return true;
  return m.month == 2 && m.day == 29 && leapyear(m.year);
}

bool validclock(const moment& m) { return m.hour <= 23 && m.minute <= 59 && m.second <= 59; }

// The text after a leading "+" and the blanks after it, which the server skips.
std::string_view unsigned_(std::string_view s) {
  if (s.empty() || s.front() != '+') return s;
  s.remove_prefix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

std::string daterefusal(const SqlField& f, std::string_view value) {
  moment m;
  const bool date = f.MysqlType == MYSQL_TYPE_DATE || f.MysqlType == MYSQL_TYPE_NEWDATE;
  const std::string what = date ? "date" : "date and time";
  if (!parsemoment(unsigned_(value), m) || !validdate(m) || (m.hastime && !validclock(m)))
    return quoted(value) + " is not a " + what + " the column can hold";
  if (f.MysqlType == MYSQL_TYPE_TIMESTAMP) {
    const bool zero = m.year == 0 && m.month == 0 && m.day == 0 && m.hour == 0 && m.minute == 0 &&
                      m.second == 0;
    if (zero) return {};
    // The ends lie in UTC; the days of the ends themselves are the server's to judge.
    const long key = m.year * 10000 + m.month * 100 + m.day;
    if (m.month == 0 || m.day == 0 || key < 19700101 || key > 20380119)
      return std::string(value) +
             " does not fit the column's range of 1970-01-01 00:00:01 to 2038-01-19 03:14:07 UTC";
  }
  return {};
}

std::string timerefusal(std::string_view value) {
  const std::string bad = quoted(value) + " is not a time the column can hold";
  std::string_view s = unsigned_(value);
  // One sign at most: "+-6:33" is no time to the server.
  if (s.size() != value.size() && !s.empty() && (s.front() == '-' || s.front() == '+')) return bad;
  // A date and time: the time is taken (the date dropped, as a note).
  {
    moment m;
    if (s.find('-', 1) != std::string_view::npos && parsemoment(s, m, false) && m.hastime)
      return validdate(m) && validclock(m) ? std::string() : bad;
  }
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  std::size_t i = 0;
  long days = 0, hours = 0, minutes = 0, seconds = 0;
  std::size_t run = 0;
  while (run < s.size() && isdigitchar(s[run])) ++run;
  if (run == 0) return bad;
  if (run < s.size() && s[run] == ' ') {
    // D hh[:mm[:ss]]
    if (!digitsat(s, i, 2, days)) return bad;
    while (i < s.size() && s[i] == ' ') ++i;
    std::size_t hourdigits = 0;
    if (!digitsat(s, i, 2, hours, &hourdigits)) return bad;
    // "1 2" is no day and hour to the server (it stores 00:00:01); "1 02", "1 2:00" and
    // "1 2.5" are.
    if (hourdigits == 1 && i == s.size()) return bad;
    if (i < s.size() && s[i] == ':') {
      ++i;
      if (!digitsat(s, i, 2, minutes)) return bad;
      if (i < s.size() && s[i] == ':') {
        ++i;
        if (!digitsat(s, i, 2, seconds)) return bad;
      }
    }
  } else if (run < s.size() && s[run] == ':') {
    // hhh:mm[:ss]
    if (!digitsat(s, i, 9, hours)) return bad;
    ++i;
    if (!digitsat(s, i, 2, minutes)) return bad;
    if (i < s.size() && s[i] == ':') {
      ++i;
      if (!digitsat(s, i, 2, seconds)) return bad;
    }
  } else {
    // The digits alone: ss, mmss or hhh..mmss.
    if (run > 11) return bad;
    long all = 0;
    for (std::size_t k = 0; k < run; ++k) all = all * 10 + (s[k] - '0');
    seconds = all % 100;
    minutes = (all / 100) % 100;
    hours = all / 10000;
    i = run;
  }
  skipfraction(s, i);
  if (i != s.size()) return bad;
  if (minutes > 59 || seconds > 59) return bad;
  if (days * 24 + hours > 838)
    return std::string(value) + " does not fit the column's range of -838:59:59 to 838:59:59";
  return {};
}

}  // namespace

std::string sqltyperefusal(const SqlField& f, std::string_view bytes) {
  std::string why;
  if (f.MysqlType == MYSQL_TYPE_BIT) {
    why = bitrefusal(f, bytes);
  } else {
    const std::string_view value = trimmed(bytes);
    if (value.empty()) return {};
    switch (f.MysqlType) {
      case MYSQL_TYPE_DECIMAL:
      case MYSQL_TYPE_NEWDECIMAL: why = decimalrefusal(f, value); break;
      case MYSQL_TYPE_FLOAT:
      case MYSQL_TYPE_DOUBLE: why = floatrefusal(f, value); break;
      case MYSQL_TYPE_YEAR: why = yearrefusal(value); break;
      case MYSQL_TYPE_DATE:
      case MYSQL_TYPE_NEWDATE:
      case MYSQL_TYPE_DATETIME:
      case MYSQL_TYPE_TIMESTAMP: why = daterefusal(f, value); break;
      case MYSQL_TYPE_TIME: why = timerefusal(value); break;
      default: break;
    }
  }
  return why.empty() ? why : f.Name + ": " + why;
}

}  // namespace platform

namespace platform {

std::optional<std::vector<std::string>> sqlchoicemembers(std::string_view columntype) {
  // enum('a','b''c') or set(...), each member quoted as the server writes it: a quote doubled,
  // a backslash, a zero byte, a line break, a carriage return and a Ctrl-Z escaped.
  const std::size_t open = columntype.find('(');
  if (open == std::string_view::npos || columntype.empty() || columntype.back() != ')') return std::nullopt;
  std::vector<std::string> members;
  std::size_t i = open + 1;
  const std::size_t end = columntype.size() - 1;
  while (i < end) {
    if (columntype[i] != '\'') return std::nullopt;
    ++i;
    std::string member;
    bool closed = false;
    while (i < end) {
      const char c = columntype[i++];
      if (c == '\'') {
        if (i < end && columntype[i] == '\'') {
          member += '\'';
          ++i;
          continue;
        }
        closed = true;
        break;
      }
      if (c == '\\' && i < end) {
        const char e = columntype[i++];
        member += e == '0' ? '\0' : e == 'n' ? '\n' : e == 'r' ? '\r' : e == 'Z' ? '\x1a' : e;
        continue;
      }
      member += c;
    }
    if (!closed) return std::nullopt;
    members.push_back(std::move(member));
    if (i < end) {
      if (columntype[i] != ',') return std::nullopt;
      ++i;
    }
  }
  return members;
}

std::optional<std::string> sqlchoicestored(bool set, const std::vector<std::string>& members,
                                           std::string_view bytes) {
  // The server drops the blanks at the end of the whole value.
  std::size_t length = bytes.size();
  while (length > 0 && bytes[length - 1] == ' ') --length;
  const std::string_view value = bytes.substr(0, length);
  if (value.empty()) return std::string();
  auto member = [&](std::string_view part) -> int {
    for (std::size_t k = 0; k < members.size(); ++k)
      if (members[k] == part) return static_cast<int>(k);
    return -1;
  };
  if (!set) {
    const int k = member(value);
    if (k < 0) return std::nullopt;
    return members[static_cast<std::size_t>(k)];
  }
  // A set: each part a member; the server keeps them in the column's order, each once.
  std::vector<bool> chosen(members.size(), false);
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = value.find(',', start);
    const std::string_view part =
        value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const int k = member(part);
    if (k < 0) return std::nullopt;
    chosen[static_cast<std::size_t>(k)] = true;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  std::string stored;
  for (std::size_t k = 0; k < members.size(); ++k)
    if (chosen[k]) stored += (stored.empty() ? "" : ",") + members[k];
  return stored;
}

}  // namespace platform
