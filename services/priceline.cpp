/*
 * Converts a priced line between its fields and its delimited text, with number handling that
 * accepts either decimal sign and turns unreadable input into 0. Encoding and decoding depend on
 * the same field order, so a change to one must be made in the other. Copying and clearing both go
 * through the decoder, which sets the whole line at once.
 */
#include "services/priceline.h"

#include <charconv>
#include <cmath>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "platform/formatsettings.h"
#include "platform/textcodec.h"

namespace {

constexpr char pricedelim = ':';

// Two decimals with the application's decimal separator.
std::string twodecimals(double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  // A value whose fixed notation does not fit the 64 characters, such as 1e100, is written as "0".
  if (r.ec != std::errc()) return "0";
  std::string text(buf, r.ptr);
  const std::string& sep = platform::appformatsettings().decimalseparator;
  if (const auto dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, sep);
  return text;
}

// Only an exact zero takes the short form: 0.001 is written as "0.00".
std::string zerotext(double value) { return value == 0 ? std::string("0") : twodecimals(value); }
std::string emptyforzero(double value) { return value == 0 ? std::string() : twodecimals(value); }

// A decimal number written with "." or ","; 0 when the field is empty or not a number.
double readnumber(const std::string& field) {
  // Commas become points, so "12,5" reads as 12.5. A thousands separator is not understood:
  // "1.234,50" turns into "1.234.50", which is not fully consumed and gives 0.
  std::string text = platform::trimmed(field);
  for (char& c : text)
    if (c == ',') c = '.';
  // from_chars does not accept a leading plus sign.
  if (!text.empty() && text[0] == '+') text.erase(0, 1);
  double value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(value)) return 0;
  return value;
}

int readhundredths(const std::string& field) {
  // "12,5" gives 1250. The range is checked before the cast because converting a double that does
  // not fit an int is undefined.
  const double v = std::nearbyint(readnumber(field) * 100.0);
  if (v > 2147483647.0 || v < -2147483648.0) return 0;
  return static_cast<int>(v);
}

}  // namespace

void pricelinedefn::pricelinedecode(const std::string& s) {
  StringList f;
  splitline(s, f, pricedelim);
  acode = listitem(f, 0);
  adescrip = listitem(f, 1);
  aquant = texttoint(listitem(f, 2));
  alist = readnumber(listitem(f, 3));
  adisc = readhundredths(listitem(f, 4));
  anett = readnumber(listitem(f, 5));
  apricelist = texttoint(listitem(f, 6));
  const std::string eye = listitem(f, 7);
  eyechar = eye.empty() ? '\0' : eye[0];
  acost = readnumber(listitem(f, 8));
}

std::string pricelinedefn::pricelineencode() const {
  std::string line;
  for (const std::string& field :
       {acode, adescrip, inttotext(aquant), zerotext(alist),
        adisc == 0 ? std::string("0") : hundredthstotext(adisc), zerotext(anett),
        apricelist == 0 ? std::string() : inttotext(apricelist),
        eyechar == 0 ? std::string() : std::string(1, eyechar), emptyforzero(acost)})
    addfield(line, field, pricedelim);
  return line;
}

void pricelinedefn::calcnett() { anett = calcnettprice(aquant, alist, adisc); }

void pricelinedefn::copyover(const pricelinedefn& other) {
  // The text is taken before clear(), so copying a line onto itself keeps its contents.
  const std::string text = other.pricelineencode();
  clear();
  pricelinedecode(text);
}

void pricelinedefn::clear() { pricelinedecode(std::string()); }
