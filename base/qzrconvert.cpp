#include "base/qzrconvert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <system_error>

#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "base/sessionhook.h"
#include "platform/numparse.h"
#include "platform/system.h"
#include "platform/textcodec.h"

FormatSettings qzrformatsettings;
char localedecimalsep = '.';
char localelistsep = ',';
char defaultdelim = ',';
char exportdelim = ',';
std::array<std::string, 12> longmonthnames;

namespace {

// A separator as a single character; separators that are empty or not a single ASCII
// character keep the fallback.
char singlechar(const std::string& separator, char fallback) {
  if (separator.size() == 1 && static_cast<unsigned char>(separator[0]) < 0x80) return separator[0];
  return fallback;
}

// Replaces the '.' written by the C library by the given decimal separator.
std::string withseparator(std::string text, const std::string& separator) {
  if (separator == ".") return text;
  const auto dot = text.find('.');
  if (dot != std::string::npos) text.replace(dot, 1, separator);
  return text;
}

std::string padleft(const std::string& text, std::size_t width, char fill) {
  if (text.size() >= width) return text;
  return std::string(width - text.size(), fill) + text;
}

// Reads decimal text with the given separator: optional sign, digits with an optional
// fraction (at least one digit in all), optional exponent. Nothing else is accepted.
bool readdecimal(std::string_view s, const std::string& separator, double& value) {
  std::string plain;  // the same number in the form from_chars reads
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') plain += '-';
    ++i;
  }
  plain += '0';  // keeps ".5" readable
  std::size_t mantissadigits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    plain += s[i++];
    ++mantissadigits;
  }
  if (!separator.empty() && s.substr(i, separator.size()) == separator) {
    i += separator.size();
    plain += '.';
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      plain += s[i++];
      ++mantissadigits;
    }
  }
  if (mantissadigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain += s[i++];
    std::size_t exponentdigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      plain += s[i++];
      ++exponentdigits;
    }
    if (exponentdigits == 0) return false;
  }
  if (i != s.size()) return false;
  double v = 0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
  if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// A double rounded (ties to even) into 32 bits; false when it does not fit.
bool roundtoint32(double v, int& result) {
  if (!std::isfinite(v)) return false;
  const double r = std::nearbyint(v);
  if (r < static_cast<double>(std::numeric_limits<int>::min()) ||
      r > static_cast<double>(std::numeric_limits<int>::max()))
    return false;
  result = static_cast<int>(r);
  return true;
}

// Amount text of a magnitude that may exceed 32 bits (the absolute value of the lowest
// amount).
std::string amounttext(std::int64_t amount, const std::string& separator) {
  const bool negative = amount < 0;
  const std::uint64_t magnitude =
      negative ? static_cast<std::uint64_t>(-(amount + 1)) + 1 : static_cast<std::uint64_t>(amount);
  char cents[3];
  std::snprintf(cents, sizeof cents, "%02u", static_cast<unsigned>(magnitude % 100));
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / 100);
  text += separator;
  text += cents;
  return text;
}

std::string amounttext(std::int64_t amount) {
  return amounttext(amount, platform::appformatsettings().decimalseparator);
}

// General float form: up to 15 significant digits, no trailing zeros.
std::string generalfloat(double value, const std::string& separator) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", value);
  return withseparator(buf, separator);
}

std::string lastdigits(int value, std::size_t count) {
  const std::string text = std::to_string(value);
  if (text.size() > count) return text.substr(text.size() - count);
  return padleft(text, count, '0');
}

int roundtomultiple(int value, int multiple) {
  const double r = std::nearbyint(static_cast<double>(value) / multiple) * multiple;
  int result = 0;
  return roundtoint32(r, result) ? result : 0;
}

}  // namespace

// ---- Start-up -------------------------------------------------------------------------------

void unitstartup() {
  platform::keepfreedmemory();  // files are read and written over and over: keep the heap
  qzrformatsettings = platform::localeformatsettings();
  exportdelim = singlechar(qzrformatsettings.listseparator, ',');
  localedecimalsep = singlechar(qzrformatsettings.decimalseparator, '.');
  localelistsep = singlechar(qzrformatsettings.listseparator, ',');
  longmonthnames = qzrformatsettings.longmonthnames;
  detectmonthfirst();
  defaultdelim = singlechar(qzrformatsettings.listseparator, ',');
  maketempfolder();
  // Library failures are logged through the session log: until the program installs a log of
  // its own, or the order-and-session object takes it over, they go to standard error.
  (void)setdefaultsessionloghook(standarderrorsessionlog);
}

// ---- Integer and Boolean text ---------------------------------------------------------------

std::string inttotext(int value) { return std::to_string(value); }

std::string int64totext(std::int64_t value) { return std::to_string(value); }

std::string inttoansi(int value) { return std::to_string(value); }

int texttoint(const std::string& text) {
  std::int32_t value = 0;
  return platform::tryparseint32(platform::trimmed(text), value) ? value : 0;
}

std::int64_t texttoint64(const std::string& text) {
  std::int64_t value = 0;
  return platform::tryparseint64(platform::trimmed(text), value) ? value : 0;
}

int ansitoint(const std::string& text) { return texttoint(platform::latin1to8(text)); }

bool texttobool(const std::string& text) { return text == "1" || platform::asciiupper(text) == "TRUE"; }

std::string booltotext(bool value) { return value ? "TRUE" : "FALSE"; }

std::string twodigits(int value) { return lastdigits(value, 2); }

std::string fourdigits(int value) { return lastdigits(value, 4); }

std::string padint(int value, int width) {
  return padleft(inttotext(value), static_cast<std::size_t>(std::max(width, 0)), ' ');
}

std::string padint6(int value) { return padint(value, 6); }

// ---- Decimal text ---------------------------------------------------------------------------

std::string normalisedecimal(const std::string& text) {
  // The separator numbers are read with, so a text is never turned to the other one.
  const char separator = singlechar(platform::appformatsettings().decimalseparator, '.');
  std::string out = text;
  const bool hascomma = out.find(',') != std::string::npos;
  const bool hasdot = out.find('.') != std::string::npos;
  if (separator == ',' && !hascomma && hasdot) {
    out[out.find('.')] = ',';
  } else if (separator == '.' && !hasdot && hascomma) {
    out[out.find(',')] = '.';
  }
  return out;
}

double texttofloat(const std::string& text) {
  const std::string s = platform::trimmed(normalisedecimal(text));
  if (s.empty()) return 0;
  double value = 0;
  return readdecimal(s, platform::appformatsettings().decimalseparator, value) ? value : 0;
}

int texttohundredths(const std::string& text) {
  int result = 0;
  return roundtoint32(texttofloat(text) * 100.0, result) ? result : 0;
}

int texttoroundint(const std::string& text) {
  int result = 0;
  return roundtoint32(texttofloat(text), result) ? result : 0;
}

std::string hundredthstotext(int amount) { return amounttext(amount); }

std::string signedhundredths(int amount, bool plusforzero) {
  const std::string magnitude = platform::trimmed(amounttext(std::abs(static_cast<std::int64_t>(amount))));
  if (amount < 0) return "-" + magnitude;
  if (amount > 0 || plusforzero) return "+" + magnitude;
  return magnitude;
}

std::string hundredthstotext(int amount, const FormatSettings& settings) {
  return amounttext(amount, settings.decimalseparator);
}

std::string signedhundredths(int amount, bool plusforzero, const FormatSettings& settings) {
  const std::string magnitude =
      amounttext(std::abs(static_cast<std::int64_t>(amount)), settings.decimalseparator);
  if (amount < 0) return "-" + magnitude;
  if (amount > 0 || plusforzero) return "+" + magnitude;
  return magnitude;
}

double texttofloat(const std::string& text, const FormatSettings& settings) {
  std::string s = platform::trimmed(text);
  if (s.empty()) return 0;
  const std::string& sep = settings.decimalseparator;
  if (!sep.empty() && s.find(sep) == std::string::npos) {
    const std::size_t other = s.find_first_of(",.");
    if (other != std::string::npos) s.replace(other, 1, sep);
  }
  double value = 0;
  return readdecimal(s, sep, value) ? value : 0;
}

int texttohundredths(const std::string& text, const FormatSettings& settings) {
  int result = 0;
  return roundtoint32(texttofloat(text, settings) * 100.0, result) ? result : 0;
}

std::string padhundredths6(int amount) { return padleft(floattotext(amount / 100.0), 6, ' '); }

std::string floattofixed(int digits, int precision, double value) {
  if (!std::isfinite(value)) return {};
  digits = std::clamp(digits, 0, 18);
  precision = std::clamp(precision, 1, 18);

  // The value rounded to the precision: its significant digits and decimal exponent.
  // to_chars writes exactly what printf's "%.*e" would (correctly rounded, halves to even),
  // without printf's arbitrary-precision machinery.
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                                       precision - 1);
  if (ec != std::errc()) return {};
  const std::string_view rounded(buf, static_cast<std::size_t>(end - buf));
  const auto epos = rounded.find('e');
  if (epos == std::string_view::npos) return {};
  const bool negative = rounded[0] == '-';
  std::string significant;
  for (char c : rounded.substr(0, epos))
    if (c >= '0' && c <= '9') significant += c;
  int exponent = 0;
  {
    std::string_view e = rounded.substr(epos + 1);
    if (!e.empty() && e[0] == '+') e.remove_prefix(1);
    std::from_chars(e.data(), e.data() + e.size(), exponent);
  }

  std::string text;
  if (exponent + 1 > precision) {
    // Too many integer digits for the precision: scientific notation.
    std::string mantissa = significant.substr(0, 1);
    std::string rest = significant.substr(1);
    while (!rest.empty() && rest.back() == '0') rest.pop_back();
    if (!rest.empty()) mantissa += "." + rest;
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%+03d", exponent);
    text = (negative ? "-" : "") + mantissa + exp;
  } else if (precision - (exponent + 1) >= digits) {
    // The decimals asked for are within the precision: plain fixed notation.
    std::snprintf(buf, sizeof buf, "%.*f", digits, value);
    text = buf;
  } else {
    // The precision ends before the last decimal: write the significant digits, then zeros.
    std::string intpart, fraction;
    if (exponent >= 0) {
      intpart = significant.substr(0, static_cast<std::size_t>(exponent) + 1);
      fraction = significant.substr(static_cast<std::size_t>(exponent) + 1);
    } else {
      intpart = "0";
      fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + significant;
    }
    fraction.resize(static_cast<std::size_t>(digits), '0');
    text = (negative ? "-" : "") + intpart;
    if (digits > 0) text += "." + fraction;
  }
  // A value that rounds to zero is written without its sign.
  if (negative && text.find_first_of("123456789") == std::string::npos) text.erase(0, 1);
  return withseparator(text, qzrformatsettings.decimalseparator);
}

std::string floattotext(double value) { return platform::trimmed(floattofixed(2, 16, value)); }

std::string floattotextshort(double value) { return platform::trimmed(floattofixed(2, 10, value)); }

std::string padfloat10(double value) { return padleft(floattofixed(2, 10, value), 10, ' '); }

// ---- Numeric tests, rounding and money ------------------------------------------------------

bool isnumeric(const std::string& text) {
  const std::string s = platform::trimmed(text);
  int separators = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') continue;
    if (c == ',' || c == '.') {
      if (++separators > 1) return false;
      continue;
    }
    if (i == 0 && s.size() > 1 && (c == '+' || c == '-')) continue;
    return false;
  }
  return true;
}

bool numericnotempty(const std::string& text) { return !text.empty() && isnumeric(text); }

int roundto50(int value) { return roundtomultiple(value, 50); }

int roundto10(int value) { return roundtomultiple(value, 10); }

bool checkrange(const std::string& fieldname, const std::string& value, std::string& message,
                double minimum, double maximum, double step) {
  message.clear();
  enum { ok, notnumeric, belowminimum, abovemaximum, wrongstep } code = ok;
  if (!isnumeric(value)) {
    code = notnumeric;
  } else {
    const double v = texttofloat(value);
    if (v < minimum) code = belowminimum;
    if (v > maximum) code = abovemaximum;
    if (code == ok && step != 0) {
      double tolerance = 0.0299;
      double effectivestep = step;
      if (std::fabs(step - 0.12) <= 0.001) {
        // Eighths are entered as 0.12.
        effectivestep = 0.125;
        tolerance = 0.0499;
      }
      const double q = v * (1.0 / effectivestep);
      if (std::fabs(q - std::nearbyint(q)) > tolerance) code = wrongstep;
    }
  }
  const std::string& separator = platform::appformatsettings().decimalseparator;
  switch (code) {
    case ok: break;
    case notnumeric: message = "Must be numeric"; break;
    case belowminimum: message = "Below Minimum value " + generalfloat(minimum, separator); break;
    case abovemaximum: message = "Above Maximum value " + generalfloat(maximum, separator); break;
    case wrongstep: message = "In Wrong steps " + generalfloat(step, separator); break;
  }
  if (!message.empty()) message = platform::trimmed(fieldname) + " " + message;
  return message.empty();
}

double calcnettprice(int quantity, double price, int discount) {
  if (discount > 10000 || discount < -10000) discount /= 100;
  const double gross = quantity * price;
  const double a = std::fabs(gross);
  // The 0.001 lifts exact half cents above the tie so that they round up.
  const double b = a - a * discount / 10000.0 + 0.001;
  const double whole = std::trunc(b);
  const double cents = std::nearbyint((b - whole) * 100.0);
  const double result = whole + cents / 100.0;
  return gross < 0 ? -result : result;
}
