/*
 * Builds supplier order lines field by field and turns the order's texts into the forms those
 * lines need. A builder loads a tcsvmapping from the supplier's file, looks texts up in it and
 * hands each result to addcsvfield, which quotes it and puts the delimiter before it. The csvtext
 * helpers sit between the order and the line: number texts go through hund to integer hundredths
 * and come back through dec2, so comparing and rounding are done on integers. The line under
 * construction is the only state, and an empty line is what marks the first field.
 */
#include "supplier/csv/csvcommon.h"

#include <cmath>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "order/codevocab.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "supplier/csv/suppliercsv.h"

void addcsvfield(std::string& line, std::string_view field) { addcsvfield(line, field, ','); }

void addcsvfield(std::string& line, std::string_view field, char delimiter) {
  // A lone NUL character is treated as an empty field.
  std::string f = field.size() == 1 && field[0] == '\0' ? std::string() : std::string(field);
  if (f.find_first_of(std::string{delimiter, '"', '\r', '\n'}) != std::string::npos) {
    std::string q = "\"";
    for (char c : f) {
      if (c == '\r' || c == '\n')
        q += ' ';
      else if (c == '"')
        q += "\"\"";
      else
        q += c;
    }
    // The closing quote is added last, so a"b,c becomes "a""b,c".
    f = q + "\"";
  }
  if (!line.empty()) {
    line += delimiter;
    line += f;
    return;
  }
  // Fields "" and "A" give " ,A"; without the blank the line would still be empty and "A" would be
  // taken for the first field.
  line = f.empty() ? std::string(" ") : f;
}

void tcsvmapping::load(const std::string& altname) {
  // Clearing comes before the check, so a missing file leaves an empty mapping rather than the
  // previous supplier's entries.
  list.Clear();
  if (altname.empty() || !platform::fileexists(altname)) return;
  loadhashedlist(list, altname);
}

bool tcsvmapping::has(const std::string& name) const { return list.IndexOfName(platform::trimmed(name)) >= 0; }

std::string tcsvmapping::value(const std::string& name) const {
  const int i = list.IndexOfName(platform::trimmed(name));
  return i < 0 ? std::string() : list.ValueFromIndex(i);
}

std::string tcsvmapping::map(const std::string& kind, const std::string& text) const {
  const std::string name = kind + "-" + platform::trimmed(text);
  const int i = list.IndexOfName(name);
  // An unlisted text is returned untrimmed, so a caller that must know whether an entry exists has
  // to ask has() first.
  return i < 0 ? text : list.ValueFromIndex(i);
}

namespace csvtext {

namespace {
const platform::FormatSettings& dot() {
  static const platform::FormatSettings fs;  // "." as decimal separator
  return fs;
}
}  // namespace

int hund(const std::string& text) { return texttohundredths(text, dot()); }
std::string dec2(int hundredths) { return hundredthstotext(hundredths, dot()); }
bool blank(const std::string& text) { return platform::trimmed(text).empty(); }
std::string two(const std::string& text) { return blank(text) ? std::string() : dec2(hund(text)); }
std::string twonz(const std::string& text) {
  return blank(text) || hund(text) == 0 ? std::string() : dec2(hund(text));
}
std::string wholemm(const std::string& text) {
  // With the default rounding mode halves go to the even number: "52.5" gives 52 and "53.5" gives
  // 54.
  return inttotext(static_cast<int>(std::nearbyint(hund(text) / 100.0)));
}
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
bool containsnocase(const std::string& text, const std::string& part) {
  return platform::asciiupper(text).find(platform::asciiupper(part)) != std::string::npos;
}

std::string freeformvalue(const std::string& answers, const std::string& name) {
  std::size_t start = 0;
  while (start <= answers.size()) {
    std::size_t end = answers.find('|', start);
    if (end == std::string::npos) end = answers.size();
    const std::string item = answers.substr(start, end - start);
    const auto eq = item.find('=');
    if (eq != std::string::npos && platform::sametext(platform::trimmed(item.substr(0, eq)), name)) {
      std::string v = item.substr(eq + 1);
      const auto semi = v.find(';');
      if (semi != std::string::npos) v.resize(semi);
      return v;
    }
    start = end + 1;
  }
  return {};
}

std::string boxheight(const std::string& ht, int htdircode, const std::string& frameb) {
  return dec2(makeboxht(htdircode, hund(ht), hund(frameb)));
}

// The texts are compared, not their values, so "2.00" and "2" give "2.00/2".
std::string slashpair(const std::string& r, const std::string& l) { return r == l ? r : r + "/" + l; }

void edgecentnotes(std::string& notes, const std::string& redge, const std::string& ledge,
                   const std::string& rcent, const std::string& lcent, bool appendcent) {
  // Edge thickness is noted only when neither eye has a centre thickness.
  if (blank(rcent) && blank(lcent)) {
    if (!blank(redge))
      notes += redge == ledge ? " EDGE:" + redge : " OD_EDGE:" + redge;
    else if (!blank(ledge))
      notes += " OS_EDGE:" + ledge;
  }
  if (!blank(rcent)) {
    if (rcent == lcent) {
      if (appendcent)
        notes += " CENT:" + rcent;
      else
        notes = "CENT:" + rcent;
    } else {
      notes += " OD_CENT:" + rcent;
      if (!blank(lcent)) notes += " OS_CENT:" + lcent;
    }
  } else if (!blank(lcent)) {
    notes += " OS_CENT:" + lcent;
  }
}

std::string today(const std::string& format) {
  return platform::formatdatetime(format, platform::now(), platform::appformatsettings());
}

std::string framekindword(const std::string& shapesource, int frametypecode) {
  if (texttoint(shapesource) == 0) return {};
  switch (frametypecode) {
    case 0: case 5: return "PLASTIC";
    case 2: case 4: return "NYLON";
    case 3: case 8: return "RIMLESS";
    case 6: return "PLASTIC SAFE";
    case 7: return "METAL SAFE";
    default: return "FULL";
  }
}

}  // namespace csvtext
