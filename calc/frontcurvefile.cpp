/*
 * Reads two kinds of lab table into text lists and answers lookups from them. For front curves,
 * each file section becomes one line of power and base pairs, and a lookup walks first the indexes
 * and then the powers, keeping the last one that is not above the request. For charts, each cell
 * is split into a centre and a curve stored under the same key of power and diameter, and a lookup
 * tries neighbouring keys until one exists. Loading has to come first; lookups on empty lists
 * return -9999 or -1.
 */
#include "calc/frontcurvefile.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "platform/inifile.h"
#include "platform/textcodec.h"
#include "traces/traceround.h"

namespace {

using platform::sametext;
using platform::trimmed;
using platform::IniFile;

// The index of a section name as four digits: "1.5" -> "1500", "1498" -> "1498"; empty for a
// name that is not a positive number.
std::string sectionindex(const std::string& name) {
  long double v = texttofloat(trimmed(name));
  // Zero and negative values have to leave here, because multiplying by ten would never bring them
  // to 1000 and the loop below would not end.
  if (!(v > 0) || !std::isfinite(static_cast<double>(v))) return {};
  while (v < 1000) v *= 10;
  if (v > 99999) return {};
  return zeropad(std::to_string(roundint(v)), 4);
}

// A power key in hundredths: with "." in dioptres, else already in hundredths.
int keypower(const std::string& key) {
  const std::string k = trimmed(key);
  // Both 2.50 and 250 give 250, but a whole dioptre written without a point, such as 2, is read as
  // 2 hundredths.
  return k.find('.') != std::string::npos ? texttohundredths(k) : texttoint(k);
}

// Whether a cell is a number.
bool isnumber(const std::string& text) {
  const std::string t = trimmed(text);
  if (t.empty()) return false;
  char* end = nullptr;
  std::strtod(t.c_str(), &end);
  // The whole text has to be consumed: 2.00 is a number, 2.00D is not.
  return end && *end == '\0';
}

std::string stemof(const std::string& name) {
  return std::filesystem::path(name).stem().string();
}

}  // namespace

bool tfrontcurvefiledefn::loadfromfile(const std::string& afilename) {
  ffilename = afilename;
  if (!ffilename.empty() && std::filesystem::path(ffilename).extension().empty()) ffilename += ".ini";
  availableindexes.Clear();
  std::error_code ec;
  // A missing file leaves the sections empty but the name stored, so fileloaded still matches it
  // and lookups return -9999.
  if (ffilename.empty() || !std::filesystem::is_regular_file(ffilename, ec)) return true;
  IniFile ini(ffilename, false);
  StringList sections;
  ini.ReadSections(sections);
  for (const auto& section : sections) {
    const std::string index = sectionindex(section);
    if (index.empty()) continue;
    StringList values;
    ini.ReadSectionValues(section, values);
    std::string pairs;
    for (int i = 0; i < values.Count(); ++i) {
      const std::string base = trimmed(values.ValueFromIndex(i));
      // A key without a value is left out, so a lookup at that power falls back to the pair before
      // it.
      if (base.empty()) continue;
      if (!pairs.empty()) pairs += "|";
      pairs += zeropadsigned(std::to_string(keypower(values.Names(i))), 4) + ":" +
               std::to_string(texttoint(base));
    }
    availableindexes.Add(index + "=" + pairs);
  }
  return true;
}

bool tfrontcurvefiledefn::fileloaded(const std::string& afilename) const {
  return !ffilename.empty() && sametext(stemof(ffilename), stemof(afilename));
}

bool tfrontcurvefiledefn::copyover(const tfrontcurvefiledefn& a) {
  availableindexes.Assign(a.availableindexes);
  ffilename = a.ffilename;
  return true;
}

int tfrontcurvefiledefn::findbaseforpowerindex(int aindex, int apower) const {
  int chosen = -1;
  for (int i = 0; i < availableindexes.Count(); ++i) {
    // Stopping at the first larger index relies on ascending sections. With 1500, 1600 and 1670, a
    // request for 1660 uses 1600.
    if (texttoint(availableindexes.Names(i)) > aindex) break;
    chosen = i;
  }
  if (chosen < 0) return -9999;
  StringList pairs;
  splitline(availableindexes.ValueFromIndex(chosen), pairs, '|');
  int base = -9999;
  for (const auto& pair : pairs) {
    const auto colon = pair.find(':');
    if (colon == std::string::npos) continue;
    // With 0250:425|0400:300 a power of 300 gives 425, and a power of 200 stops at once and leaves
    // -9999.
    if (texttoint(pair.substr(0, colon)) > apower) break;
    base = texttoint(pair.substr(colon + 1));
  }
  return base;
}

void Chartfiledefn::loadfromfile(const std::string& afilename) {
  powers.Clear();
  diameters.Clear();
  centres.Clear();
  curves.Clear();
  StringList lines;
  loadlist(lines, afilename);
  if (lines.Count() <= 5) return;
  StringList cells;
  splitline(lines[0], cells, ',');
  for (int i = 1; i < cells.Count(); ++i) diameters.Add(trimmed(cells[i]));
  const int ndia = diameters.Count();
  for (int l = 1; l < lines.Count(); ++l) {
    splitline(lines[l], cells, ',');
    if (cells.Count() == 0 || !isnumber(cells[0])) continue;
    // A row may lack its last cell: with three diameters, three cells are enough and the missing
    // one is treated as empty below.
    if (cells.Count() < ndia) continue;
    // Converting to hundredths and back gives the power the same spelling that findfromchart
    // builds, so a 2 in the file is found as 2.00.
    const std::string power = hundredthstotext(texttohundredths(trimmed(cells[0])));
    powers.Add(power);
    for (int d = 0; d < ndia; ++d) {
      const std::string cell = d + 1 < cells.Count() ? trimmed(cells[d + 1]) : std::string();
      if (cell.empty()) continue;
      const auto bar = cell.find('|');
      const std::string key = power + diameters[d];
      centres.Add(key + "=" + cell.substr(0, bar));
      // A cell without a bar still gets a curve entry, with an empty value.
      curves.Add(key + "=" + (bar == std::string::npos ? std::string() : cell.substr(bar + 1)));
    }
  }
  powers.Sort();
  diameters.Sort();
  // The two lists are sorted separately, so a position in centres must not be used in curves; the
  // lookups go across by key name.
  centres.Sort();
  curves.Sort();
}

int Chartfiledefn::findfromchart(int apower, int adia) const {
  // 6500 becomes 65, while 100 itself is still taken as millimetres.
  if (adia > 100) adia /= 100;
  const int rounded = roundint(static_cast<long double>(apower) / 25.0L) * 25;
  // The power is rounded to the nearest quarter, 260 to 250, and all eleven diameters are tried
  // before the next power. A larger diameter at the same power therefore wins over the exact
  // diameter at the next.
  for (int p = rounded; p <= rounded + 200; p += 25)
    for (int d = adia; d <= adia + 10; ++d) {
      const int i = centres.IndexOfName(hundredthstotext(p) + std::to_string(d));
      if (i >= 0) return i;
    }
  return -1;
}

int Chartfiledefn::findcentrefromchart(int apower, int adia) const {
  const int i = findfromchart(apower, adia);
  return i < 0 ? -9999 : texttohundredths(centres.ValueFromIndex(i));
}

int Chartfiledefn::findcurvefromchart(int apower, int adia) const {
  const int i = findfromchart(apower, adia);
  return i < 0 ? -9999 : texttohundredths(curves.Values(centres.Names(i)));
}

int Chartfiledefn::findcentreandcurvefromchart(int apower, int adia, int& centre, int& curve) const {
  centre = 0;
  curve = -9999;
  const int i = findfromchart(apower, adia);
  if (i >= 0) {
    centre = texttohundredths(centres.ValueFromIndex(i));
    curve = texttohundredths(curves.Values(centres.Names(i)));
  }
  return i;
}
