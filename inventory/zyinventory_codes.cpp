// Inventory codes: the makers, decoders and detail texts of finished lens ("L-"),
// semi-finished ("S-"), contact lens ("C-") and frame ("F-") codes, and the manufacturer
// suffixes of semi-finished product codes. Every number inside a code is written with "." as
// its decimal point; a value too wide for its field makes no code.
#include <cstdlib>

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "catalogue/framedetail.h"
#include "catalogue/lensdetail.h"
#include "catalogue/treatdetail.h"
#include "inventory/zyinventory.h"
#include "platform/formatsettings.h"
#include "platform/stringlist.h"
#include "base/caughtexception.h"

namespace {

// Copied from qzrformatsettings at the first call and kept, so the "." in codes does not depend on
// the general decimal separator.
const platform::FormatSettings& dotsettings() {
  static const platform::FormatSettings fs = [] {
    platform::FormatSettings s = qzrformatsettings;
    s.decimalseparator = ".";
    return s;
  }();
  return fs;
}

std::string trim(const std::string& s) { return platform::trimmed(s); }

std::string prefix(const std::string& code) { return code.substr(0, std::min<size_t>(2, code.size())); }

// The len characters that end `fromend` characters before the end of s (fewer when s is short).
std::string tail(const std::string& s, size_t fromend, size_t len) {
  // Counted from the end because the product code in front has no fixed length: in
  // "L-ABC70+01.25+00.50", fromend 6 and len 6 give end 13, start 7 and "+01.25".
  if (s.size() <= fromend) return {};
  const size_t end = s.size() - fromend;
  const size_t start = end > len ? end - len : 0;
  return s.substr(start, end - start);
}

// The characters of s from the 0-based position start, count of them (fewer when short).
std::string mid(const std::string& s, size_t start, size_t count) {
  if (start >= s.size()) return {};
  return s.substr(start, count);
}

// A signed whole number whose sign may follow leading zeros ("0-75" is -75); 0 for anything
// without digits.
int signedfield(const std::string& field) {
  bool negative = false;
  long value = 0;
  bool digits = false;
  for (char c : field) {
    if (c == '-') negative = true;
    else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      digits = true;
      // The early stop keeps the value inside int: it can reach at most 10 * 100000000 + 9.
      if (value > 100000000) break;
    }
  }
  if (!digits) return 0;
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

// A lens power in hundredths as a six-character code field ("+01.25").
std::string tInvenObj::lensfield(int hundredths) const {
  // Six is a minimum width: 99.99 gives "+99.99", but 100.00 comes out seven characters long,
  // which the makers test for and refuse.
  return zeropadsigned(signedhundredths(hundredths, true, dotsettings()), 6);
}

// ---- Makers ---------------------------------------------------------------------------------

std::string tInvenObj::MakeInvencode(const std::string& code, const std::string& dia,
                                     const std::string& sph, const std::string& cyl,
                                     std::string& subdescrip) {
  lastdecodeerror.clear();
  int s = texttohundredths(sph, dotsettings());
  int c = texttohundredths(cyl, dotsettings());
  const int givensph = s, givencyl = c;
  // The code holds the plus-cylinder form, so equal powers given either way share one code: sphere
  // -1.00 with cylinder -0.50 becomes s = -150 and c = 50.
  if (c < 0) {
    s += c;
    c = -c;
  }
  const std::string dia2 = mid(trim(dia), 0, 2);
  const std::string sphfield = lensfield(s), cylfield = lensfield(c);
  // Tested after the transposition, since that can widen a sphere: -99.75 with -0.50 makes
  // -100.25. The message quotes the text as given.
  if (sphfield.size() > 6) lastdecodeerror = "Sphere " + sph + " too wide";
  else if (cylfield.size() > 6) lastdecodeerror = "Cylinder " + cyl + " too wide";
  if (!lastdecodeerror.empty()) {
    subdescrip.clear();
    return {};
  }
  if (Minuscylformat) {
    // Minus-cylinder form of the given powers.
    int ms = givensph, mc = givencyl;
    // Works from the given powers, so a minus cylinder passes unchanged, while +1.00 with +0.50
    // gives ms = 150 and mc = -50. The code itself stays in plus form.
    if (mc > 0) {
      ms += mc;
      mc = -mc;
    }
    subdescrip = dia2 + " " + zeropadsigned(signedhundredths(ms, true), 6) + " " +
                 zeropadsigned(signedhundredths(mc, true), 6);
  } else {
    subdescrip = dia2 + " " + sphfield + " " + cylfield;
  }
  // DecodeInvencode cuts these 2 + 6 + 6 characters off the end, so a width changed here must
  // change there too.
  return "L-" + trim(code) + zeropad(dia2, 2) + sphfield + cylfield;
}

// Lays out diameter, base, addition and eye in 2 + 6 + 6 + 1 characters, the widths
// DecodeInvenSFcode counts back from the end: ABC, 70, 4.00, 2.00 and L give
// "S-ABC70+04.00+02.00L". The powers are not transposed.
std::string tInvenObj::MakeInvenSFcode(const std::string& code, const std::string& dia,
                                       const std::string& base, const std::string& add,
                                       const std::string& eye, std::string& subdescrip) {
  lastdecodeerror.clear();
  const std::string dia2 = mid(trim(dia), 0, 2);
  const std::string basefield = lensfield(texttohundredths(base, dotsettings()));
  const std::string addfield = lensfield(texttohundredths(add, dotsettings()));
  if (basefield.size() > 6) lastdecodeerror = "Base " + base + " too wide";
  else if (addfield.size() > 6) lastdecodeerror = "Addition " + add + " too wide";
  if (!lastdecodeerror.empty()) {
    subdescrip.clear();
    return {};
  }
  // The decoder expects exactly one eye character, so a blank eye becomes "B" and a longer text is
  // cut.
  const std::string e = trim(eye).empty() ? std::string("B") : trim(eye).substr(0, 1);
  subdescrip = dia2 + " " + basefield + " " + addfield + " " + e;
  return "S-" + trim(code) + zeropad(dia2, 2) + basefield + addfield + e;
}

// Packs whole hundredths and the axis, without decimal points, into 3 + 5 + 3 + 4 + 3 characters:
// X with base 860, power -250, addition 0, cylinder -75 and axis 90 gives "C-X860-02500000-75090".
// DecodeInvenCLcode depends on the same widths.
std::string tInvenObj::MakeinvenCLcode(const std::string& lenscode, int abase, int apower,
                                       int aadd, int acyl, int aaxis, std::string& subdescrip) {
  lastdecodeerror.clear();
  int power = apower, cyl = acyl;
  if (cyl > 0) {
    power += cyl;
    cyl = -cyl;
  }
  const std::string basefield = zeropad(inttotext(abase), 3);
  const std::string powerfield = std::string(power < 0 ? "-" : "+") +
                                 zeropad(inttotext(std::abs(power)), 4);
  const std::string addfield = zeropad(inttotext(aadd), 3);
  const std::string cylfield = zeropad(inttotext(cyl), 4);
  const std::string axisfield = zeropad(inttotext(aaxis), 3);
  // Base, addition and axis have no place for a sign, so a negative value is refused even where
  // its text would fit.
  if (basefield.size() > 3 || abase < 0) lastdecodeerror = "Base " + inttotext(abase) + " too wide";
  else if (powerfield.size() > 5) lastdecodeerror = "Power " + inttotext(apower) + " too wide";
  else if (addfield.size() > 3 || aadd < 0) lastdecodeerror = "Addition " + inttotext(aadd) + " too wide";
  else if (cylfield.size() > 4) lastdecodeerror = "Cylinder " + inttotext(acyl) + " too wide";
  else if (axisfield.size() > 3 || aaxis < 0) lastdecodeerror = "Axis " + inttotext(aaxis) + " too wide";
  if (!lastdecodeerror.empty()) {
    subdescrip.clear();
    return {};
  }
  // A lens without a base still gets its code, so an empty detail text alone does not mean
  // failure; lastdecodeerror does.
  if (abase == 0) {
    subdescrip.clear();
  } else if (aadd != 0 || cyl != 0) {
    subdescrip = hundredthstotext(abase) + " " + hundredthstotext(power) + " " +
                 hundredthstotext(cyl) + " " + inttotext(aaxis) + " " + hundredthstotext(aadd);
  } else {
    subdescrip = hundredthstotext(abase) + " " + hundredthstotext(power);
  }
  return "C-" + trim(lenscode) + basefield + powerfield + addfield + cylfield + axisfield;
}

// Two digits each for eye size and DBL limit both to 0 to 99. Without a substitute code, ABC, 52,
// 18 and "blk" give "F-ABC5218-BLK" and the detail text "52 18 BLK".
std::string tInvenObj::MakeInvenFramecode(const std::string& code, int eye, int dbl,
                                          const std::string& colcode, std::string& subdescrip) {
  lastdecodeerror.clear();
  if (eye < 0 || eye > 99) lastdecodeerror = "Eye size " + inttotext(eye) + " too wide";
  else if (dbl < 0 || dbl > 99) lastdecodeerror = "DBL " + inttotext(dbl) + " too wide";
  if (!lastdecodeerror.empty()) {
    subdescrip.clear();
    return {};
  }
  std::string framecode = code;
  // A substitute replaces the product code inside the inventory code, so decoding the result
  // returns the substitute, not the code passed in.
  if (Substcodesused && Substcodes) {
    const std::string subst = Substcodes->getvalue(uppertext("F" + code));
    if (!subst.empty()) framecode = subst;
  }
  const std::string colour = uppertext(colcode);
  subdescrip = inttotext(eye) + " " + inttotext(dbl) + " " + colour;
  return "F-" + framecode + twodigits(eye) + twodigits(dbl) + "-" + colour;
}

// ---- Decoders -------------------------------------------------------------------------------

void tInvenObj::DecodeInvencode(const std::string& prodcode, std::string& code, std::string& dia,
                                std::string& sph, std::string& cyl) {
  // The outputs change meaning with the prefix: frames return eye size, DBL and colour in dia, sph
  // and cyl; semi-finished lenses put base and addition in sph and cyl; contact lenses give base,
  // power and addition. An unknown prefix clears code and leaves the other three as they were.
  lastdecodeerror.clear();
  code.clear();
  const std::string p = prefix(prodcode);
  if (p == "L-") {
    cyl = tail(prodcode, 0, 6);
    sph = tail(prodcode, 6, 6);
    dia = tail(prodcode, 12, 2);
    code = prodcode.size() > 16 ? prodcode.substr(2, prodcode.size() - 16) : std::string();
  } else if (p == "F-") {
    int eye = 0, dbl = 0;
    DecodeInvFramecode(prodcode, code, eye, dbl, cyl);
    dia = inttotext(eye);
    sph = inttotext(dbl);
  } else if (p == "S-") {
    std::string eye;
    // An exception becomes lastdecodeerror instead of reaching the caller. The eye has no output
    // here and is dropped.
    try {
      DecodeInvenSFcode(prodcode, code, dia, sph, cyl, eye);
    } catch (const std::exception& e) {
      lastdecodeerror = prodcode + " " + e.what();
    }
  } else if (p == "C-") {
    int base = 0, power = 0, add = 0, c = 0, axis = 0;
    DecodeInvenCLcode(prodcode, code, base, power, add, c, axis);
    dia = hundredthstotext(base);
    sph = hundredthstotext(power);
    cyl = hundredthstotext(add);
  }
}

// Takes eye, addition, base and diameter from the end; their 15 characters and the prefix make the
// 17 below. Another prefix empties code, sets correctsfformat true and leaves the other outputs
// untouched.
void tInvenObj::DecodeInvenSFcode(const std::string& prodcode, std::string& code,
                                  std::string& dia, std::string& base, std::string& add,
                                  std::string& eye) {
  code.clear();
  correctsfformat = true;
  if (prefix(prodcode) != "S-") return;
  eye = tail(prodcode, 0, 1);
  add = tail(prodcode, 1, 6);
  base = tail(prodcode, 7, 6);
  dia = tail(prodcode, 13, 2);
  code = prodcode.size() > 17 ? prodcode.substr(2, prodcode.size() - 17) : std::string();
  // The sign shows whether the fields line up: "S-ABC70+04.00+02.00" lacks its eye, so its
  // addition is read as "0+02.0" and the flag goes false, though the outputs are filled.
  correctsfformat = !add.empty() && (add[0] == '+' || add[0] == '-');
}

// Each offset is the sum of the field widths behind it, and 20 is all 18 plus the prefix. Another
// prefix leaves the numbers unchanged, so callers start them at 0.
void tInvenObj::DecodeInvenCLcode(const std::string& prodcode, std::string& code, int& base,
                                  int& power, int& add, int& cyl, int& axis) {
  code.clear();
  if (prefix(prodcode) != "C-") return;
  axis = texttoroundint(tail(prodcode, 0, 3));
  cyl = signedfield(tail(prodcode, 3, 4));
  add = signedfield(tail(prodcode, 7, 3));
  power = signedfield(tail(prodcode, 10, 5));
  base = signedfield(tail(prodcode, 15, 3));
  code = prodcode.size() > 20 ? prodcode.substr(2, prodcode.size() - 20) : std::string();
}

// Splits at the last dash, as a product code may hold dashes itself: in "ABC5218-BLK" the dash is
// at 7, which gives DBL 18, eye size 52 and code "ABC".
void tInvenObj::DecodeInvFramecode(const std::string& prodcode, std::string& code, int& eye,
                                   int& dbl, std::string& colcode) {
  code.clear();
  if (prefix(prodcode) != "F-") return;
  const std::string s = trim(prodcode.substr(2));
  const size_t p = s.rfind('-');
  // Without a dash nothing marks the sizes, so the whole text counts as product code.
  if (p == std::string::npos) {
    colcode.clear();
    eye = 0;
    dbl = 0;
    code = s;
    return;
  }
  colcode = s.substr(p + 1);
  dbl = texttoint(p >= 2 ? s.substr(p - 2, 2) : s.substr(0, p));
  eye = texttoint(p >= 4 ? s.substr(p - 4, 2) : (p > 2 ? s.substr(0, p - 2) : std::string()));
  code = p >= 4 ? s.substr(0, p - 4) : std::string();
}

// ---- From detail texts ----------------------------------------------------------------------

std::string tInvenObj::MakeInvencodefromSubdescrip(const std::string& code,
                                                   const std::string& subdescrip) {
  // The detail text has fixed columns: "70 +01.25 +00.50" holds diameter, sphere and cylinder at
  // 0, 3 and 10. Minus-cylinder texts work too, as MakeInvencode transposes them back.
  std::string sub;
  return MakeInvencode(code, mid(subdescrip, 0, 2), mid(subdescrip, 3, 6), mid(subdescrip, 10, 6),
                       sub);
}

// The category's first letter is the eye, except that S takes the last character of the detail
// text. An empty category leaves the eye blank, which MakeInvenSFcode writes as "B".
std::string tInvenObj::MakeInvenSFcodefromSubdescrip(const std::string& cat,
                                                     const std::string& code,
                                                     const std::string& subdescrip) {
  std::string eye;
  const char c = cat.empty() ? '\0' : cat[0];
  if (c == 'B' || c == 'L' || c == 'R')
    eye = std::string(1, c);
  else if (c == 'S')
    eye = tail(subdescrip, 0, 1);
  else if (c != '\0')
    eye = std::string(1, c);
  std::string sub;
  return MakeInvenSFcode(code, mid(subdescrip, 0, 2), mid(subdescrip, 3, 6), mid(subdescrip, 10, 6),
                         eye, sub);
}

std::string tInvenObj::MakeInvenFramecodefromSubdescrip(const std::string& code,
                                                        const std::string& subdescrip) {
  int eye = 0, dbl = 0;
  std::string colour;
  const size_t b1 = subdescrip.find(' ');
  if (b1 == std::string::npos) {
    colour = subdescrip;
  } else {
    eye = texttoint(subdescrip.substr(0, b1));
    const size_t b2 = subdescrip.find(' ', b1 + 1);
    if (b2 == std::string::npos) {
      dbl = texttoint(subdescrip.substr(b1 + 1));
    } else {
      dbl = texttoint(subdescrip.substr(b1 + 1, b2 - b1 - 1));
      colour = subdescrip.substr(b2 + 1);
    }
    // A bracketed note is not part of the colour: "BLK [x]" becomes "BLK".
    const size_t bracket = colour.find('[');
    if (bracket != std::string::npos) colour = trim(colour.substr(0, bracket));
  }
  std::string sub;
  return MakeInvenFramecode(code, eye, dbl, colour, sub);
}

std::string tInvenObj::InvencodefromSubdescrip(const std::string& cat, const std::string& code,
                                               const std::string& subdescrip) {
  const char c = cat.empty() ? '\0' : cat[0];
  // Semi-finished codes get their manufacturer suffix appended first; without one, or when its
  // lookup fails, the plain code is used. An L goes to the finished lens maker below, never to the
  // semi-finished one.
  if (c == 'B' || c == 'R' || c == 'S') {
    const std::string manuf = GetSFManuf(code);
    return MakeInvenSFcodefromSubdescrip(cat, manuf.empty() ? code : code + manuf, subdescrip);
  }
  if (c == 'F') return MakeInvenFramecodefromSubdescrip(code, subdescrip);
  if (c == 'L') return MakeInvencodefromSubdescrip(code, subdescrip);
  return {};
}

// ---- Descriptions ---------------------------------------------------------------------------

std::string tInvenObj::MakeDescrip(const std::string& acode) {
  // Joins the decoded fields unchecked, so a malformed code gives a malformed text, where
  // FindSubdescrip rebuilds it by the makers' rules. Contact lens values stay whole hundredths:
  // 860, not 8.60.
  const std::string p = prefix(acode);
  std::string code;
  if (p == "L-") {
    std::string dia, sph, cyl;
    DecodeInvencode(acode, code, dia, sph, cyl);
    const std::string d = dia + " " + sph + " " + cyl;
    return Minuscylformat ? MakeMinusCyldescrip(d, acode) : d;
  }
  if (p == "S-") {
    std::string dia, base, add, eye;
    DecodeInvenSFcode(acode, code, dia, base, add, eye);
    return dia + " " + base + " " + add + " " + eye;
  }
  if (p == "F-") {
    int eye = 0, dbl = 0;
    std::string colour;
    DecodeInvFramecode(acode, code, eye, dbl, colour);
    return inttotext(eye) + " " + inttotext(dbl) + " " + colour;
  }
  if (p == "C-") {
    int base = 0, power = 0, add = 0, cyl = 0, axis = 0;
    DecodeInvenCLcode(acode, code, base, power, add, cyl, axis);
    return inttotext(base) + " " + inttotext(power) + " " + inttotext(add) + " " + inttotext(cyl) +
           " " + inttotext(axis);
  }
  return {};
}

// Decodes the code and runs the fields through the matching maker for its detail text alone. A
// field too wide, a contact lens with base 0 or an unknown prefix therefore gives an empty text.
std::string tInvenObj::FindSubdescrip(const std::string& prodcode) {
  const std::string p = prefix(prodcode);
  std::string code, sub;
  if (p == "L-") {
    std::string dia, sph, cyl;
    DecodeInvencode(prodcode, code, dia, sph, cyl);
    (void)MakeInvencode(code, dia, sph, cyl, sub);
  } else if (p == "S-") {
    std::string dia, base, add, eye;
    DecodeInvenSFcode(prodcode, code, dia, base, add, eye);
    (void)MakeInvenSFcode(code, dia, base, add, eye, sub);
  } else if (p == "C-") {
    int base = 0, power = 0, add = 0, cyl = 0, axis = 0;
    DecodeInvenCLcode(prodcode, code, base, power, add, cyl, axis);
    (void)MakeinvenCLcode(code, base, power, add, cyl, axis, sub);
  } else if (p == "F-") {
    int eye = 0, dbl = 0;
    std::string colour;
    DecodeInvFramecode(prodcode, code, eye, dbl, colour);
    (void)MakeInvenFramecode(code, eye, dbl, colour, sub);
  }
  return sub;
}

// Relies on the code holding plus-cylinder fields: "-01.50 +00.50" in the text turns into sphere
// -150 + 50 = -100 and cylinder -50, in hundredths. The text is left alone unless both fields
// stand in it, side by side with one blank.
std::string tInvenObj::MakeMinusCyldescrip(const std::string& currdescrip,
                                           const std::string& acode) {
  std::string result = currdescrip;
  std::string code, dia, sph, cyl;
  DecodeInvencode(acode, code, dia, sph, cyl);
  if (sph.empty() || cyl.empty()) return result;
  if (posnocase(sph, result) == 0 || posnocase(cyl, result) == 0) return result;
  const int s = texttohundredths(sph, dotsettings());
  const int c = texttohundredths(cyl, dotsettings());
  replaceall(result, sph + " " + cyl, signedhundredths(s + c, true) + " " + signedhundredths(-c, true));
  return result;
}

// A semi-finished code keeps its manufacturer suffix here; SplitSFintoLensManuf takes it off.
// Contact lens codes give an empty result, unlike in findlenscodefrominvencode.
std::string tInvenObj::ExtractProductcode(const std::string& acode) {
  const std::string p = prefix(acode);
  std::string code;
  if (p == "L-" || p == "F-") {
    std::string dia, sph, cyl;
    DecodeInvencode(acode, code, dia, sph, cyl);
  } else if (p == "S-") {
    std::string dia, base, add, eye;
    DecodeInvenSFcode(acode, code, dia, base, add, eye);
  }
  return code;
}

std::string tInvenObj::findlenscodefrominvencode(const std::string& ainvencode) {
  std::string code, dia, sph, cyl;
  DecodeInvencode(ainvencode, code, dia, sph, cyl);
  return code;
}

// ---- Manufacturer suffixes ------------------------------------------------------------------

void tInvenObj::buildsfmanuf() {
  if (SFManuflist) return;
  tzysettings* settings = callingobj && callingobj->settingsobj ? callingobj->settingsobj.get()
                                                                : getsettingsobj();
  // Returning before the lists exist lets a later call try again once the settings table is open.
  if (!settings || !settings->TableOpen) return;
  StringList codes, values;
  (void)settings->findmatchingid("S-FMANUF", &codes, &values);
  // SFManuflist finds the suffix from the plain product code, SFWorklist from the code with the
  // suffix already on: for ABC and XY the keys are "ABC" and "ABCXY".
  SFManuflist = std::make_unique<tnamevaluelist>();
  SFWorklist = std::make_unique<tnamevaluelist>();
  for (int i = 0; i < codes.Count() && i < values.Count(); ++i) {
    const std::string manuf = uppertext(platform::trimmed(values[i]));
    (void)SFManuflist->setnamevalue(codes[i], manuf);
    (void)SFWorklist->setnamevalue(uppertext(codes[i]) + manuf, manuf);
  }
}

std::string tInvenObj::GetSFManuf(const std::string& acode) {
  // A failure is logged and answered like a product without a suffix.
  try {
    buildsfmanuf();
    if (!SFManuflist) return {};
    return uppertext(SFManuflist->getvalue(acode));
  } catch (...) {
    logcaughtexception("Semi-finished manufacturer of " + acode);
    return {};
  }
}

std::string tInvenObj::SplitSFintoLensManuf(const std::string& acode, std::string& lenscode) {
  // Called just to build the lists; the answer for "dummy" does not matter. If they still do not
  // exist, lenscode keeps the caller's value.
  if (!SFWorklist) (void)GetSFManuf("dummy");
  if (!SFWorklist) return {};
  const std::string manuf = SFWorklist->getvalue(uppertext(acode));
  // Cutting by length keeps the letter case given: "abcXY" is looked up as "ABCXY" and yields
  // "abc". An unlisted code has no suffix and comes back whole.
  lenscode = manuf.size() <= acode.size() ? acode.substr(0, acode.size() - manuf.size()) : acode;
  return manuf;
}

// ---- Catalogue descriptions -----------------------------------------------------------------

std::string tInvenObj::findproductdescrip(const std::string& acode, tdataobj& catalogue) {
  const std::string p = prefix(acode);
  std::string code;
  if (p == "L-" || p == "S-") {
    code = ExtractProductcode(acode);
    lens_detaildefn lens;
    if (catalogue.Readlensdata(code, lens, true)) return lens.indescrip;
  } else if (p == "F-") {
    int eye = 0, dbl = 0;
    std::string colour;
    DecodeInvFramecode(acode, code, eye, dbl, colour);
    framedetaildefn frame;
    // The code alone is the fallback, so a size or colour missing from the catalogue can still get
    // a description.
    if (catalogue.ReadFramedataExact(code, inttotext(eye), inttotext(dbl), colour, frame))
      return frame.indescrip;
    if (catalogue.Readframedata(code, frame)) return frame.indescrip;
  } else if (p == "C-") {
    int base = 0, power = 0, add = 0, cyl = 0, axis = 0;
    DecodeInvenCLcode(acode, code, base, power, add, cyl, axis);
    contactlensdefn lens;
    if (catalogue.ReadContactLensdata(code, "", "", "", lens)) return lens.Description;
  }
  return {};
}
