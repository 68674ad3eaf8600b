/*
 * Picks suppliers from a delimited rule table kept in the lab settings record. loadsourcerules
 * reads the rows and indexes them by key; the lookups then fetch a key's rows in file order and
 * split them only when needed. It must run first, because until then the product lookups return an
 * empty name and the account and tray flags it sets are not available. The list of outsourced
 * manufacturers is separate: it comes from the settings and is filled the first time outsourced is
 * asked.
 */
#include "services/zysourcerules.h"

#include <cstdlib>
#include <filesystem>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "order/qzrdatadefn.h"
#include "platform/textcodec.h"
#include "tables/zydataapp.h"
#include "tables/zysettings.h"

namespace {

// Zero-based field positions, so the code can use the column letters of the rule file directly: B
// is field 1, M is field 12.
enum column { A = 0, B, C, D, E, F, G, H, I, J, K, L, M };

StringList& ensure(stringlistptr& list) {
  if (!list) list = std::make_unique<StringList>();
  return *list;
}

// The fields of a rule line: split on "," and, when that gives one field, on ";".
StringList fields(const std::string& line) {
  StringList f;
  splitline(line, f, ',');
  if (f.Count() <= 1) splitline(line, f, ';');
  return f;
}

// Rows may end early: a missing column reads as empty, which the callers treat as not set.
std::string field(const StringList& f, int i) { return i < f.Count() ? f[i] : std::string(); }

// The rule lines of a key, in file order.
StringList rulesfor(zycommondatadefn& c, const std::string& key) {
  StringList rows;
  if (c.Sourceruleslist && c.Sourceruleshashlist)
    rowsforkey(*c.Sourceruleshashlist, *c.Sourceruleslist, platform::trimmed(key), rowjoiner, rows);
  return rows;
}

bool notint(zycommondatadefn& c, const std::string& supplier) {
  return c.SourceNoTintlist && c.SourceNoTintlist->IndexOf(supplier) >= 0;
}

// Both limits are inclusive. With "70" and "3", a 70 mm lens in 3 days passes, while 71 mm or 2
// days fails.
bool diameterandays(int adia, int adays, const std::string& maxdia, const std::string& mindays) {
  int largest = texttoint(maxdia);
  if (largest == 0) largest = 99;
  return adia <= largest && adays >= texttoint(mindays);
}

bool powerfits(const StringList& f, tQZRDatadefn& q, int eyecode) {
  // The power limits count only when all three are given and the row names a second supplier to
  // fall back on; otherwise every power fits.
  if (field(f, K).empty() || field(f, L).empty() || field(f, M).empty() || field(f, F).empty())
    return true;
  const int low = texttohundredths(field(f, K)), high = texttohundredths(field(f, L));
  const int maxcyl = std::abs(texttohundredths(field(f, M)));
  auto eyefits = [&](const std::string& sph, const std::string& cyl) {
    const int s = texttohundredths(sph), c = texttohundredths(cyl);
    // Both s - c and s + c must lie in the range, so the sign of the cylinder does not matter.
    // With limits -6.00 to +4.00, sphere -5.00 with cylinder -1.50 gives -350 and -650, and the
    // second is too low.
    return s - c >= low && s - c <= high && s + c >= low && s + c <= high && std::abs(c) <= maxcyl;
  };
  // With the same lens in both eyes, each entered eye must fit, so the pair is not divided between
  // suppliers. With different lenses only the eye asked for is tested.
  const bool same = q.inp.rlenscode == q.inp.llenscode;
  bool fits = true;
  if (same) {
    if (q.inp.rightentered()) fits = fits && eyefits(q.inp.rsph, q.inp.rcyl);
    if (q.inp.leftentered()) fits = fits && eyefits(q.inp.lsph, q.inp.lcyl);
  } else if (eyecode == 0) {
    fits = eyefits(q.inp.rsph, q.inp.rcyl);
  } else {
    fits = eyefits(q.inp.lsph, q.inp.lcyl);
  }
  return fits;
}

bool conditionsmet(const std::string& conditions, const std::string& exclusions, tQZRDatadefn& q) {
  if (conditions.empty()) return true;
  return q.considerexclusions(conditions) &&
         q.inp.check_exclusions(exclusions, conditions, q.genNotWantedCode);
}

}  // namespace

void loadsourcerules(const std::string& afilename, zycommondatadefn& c) {
  if (c.Sourcerulesloaded) return;
  StringList& rules = ensure(c.Sourceruleslist);
  readtextlist(rules, afilename);
  // An empty result counts as a failed read only when an error was recorded and the file exists;
  // the rules are then read through a temporary local copy.
  if (rules.Empty() && lastioerror != 0 && std::filesystem::exists(afilename)) {
    const std::string copy = localfolder() + std::filesystem::path(afilename).filename().string();
    if (copyfilebyblock(afilename, copy) == 0) {
      readtextlist(rules, copy);
      (void)deletefile(copy);
    }
  }
  StringList& index = ensure(c.Sourceruleshashlist);
  buildcolumnindex(rules, index, 0, 0);
  c.SourcerulesSplitbyOT = index.IndexOfName("SplitbyOT") >= 0;
  // Set even when nothing could be read, so later calls do not try the file again.
  c.Sourcerulesloaded = true;
  c.Sourcerulesbyaccount = false;
  c.Sourcerulesbytray = false;
  // Every data line counts, the last one included.
  for (int i = 1; i < rules.Count() && !c.Sourcerulesbyaccount; ++i) {
    const std::string& line = rules[i];
    // The scan ends at the first account rule, so later tray rules may go unflagged. That changes
    // nothing, because supplierbyaccount does not reach the tray rules once account rules exist.
    if (line.size() >= 8 && samestart(line.substr(0, 8), "ACCOUNT:")) c.Sourcerulesbyaccount = true;
    if (line.size() >= 5 && samestart(line.substr(0, 5), "TRAY:")) c.Sourcerulesbytray = true;
  }
}

std::string getsourcefromrules(const std::string& acode, zycommondatadefn& c) {
  if (!c.Sourcerulesloaded) return std::string();
  const StringList rows = rulesfor(c, acode);
  return rows.Empty() ? std::string() : field(fields(rows[0]), B);
}

// Tries the rows in file order, and within a row the first supplier before the second. The first
// supplier that passes its tests ends the search.
std::string getsupplierfromsourcerules(const std::string& acode, int adia, int adays,
                                       std::string& pRxorFin, bool tintedorder, bool repossible,
                                       const std::string& exclusions, tQZRDatadefn& qzrdata,
                                       int eyecode, zycommondatadefn& c) {
  if (!c.Sourcerulesloaded) return std::string();
  std::string result;
  pRxorFin.clear();
  const StringList rows = rulesfor(c, acode);
  for (const std::string& row : rows) {
    const StringList f = fields(row);
    auto usable = [&](std::string s) {
      if (!repossible && uppertext(s) == "REMOTEEDGING") s.clear();
      return s;
    };
    std::string s1 = usable(field(f, B));
    // The remote edger replaces the first supplier but is still held to that supplier's diameter,
    // days, power and tint tests.
    if (repossible && !field(f, I).empty()) s1 = field(f, I);
    if (!s1.empty() && diameterandays(adia, adays, field(f, C), field(f, D)) &&
        powerfits(f, qzrdata, eyecode) && !(tintedorder && notint(c, s1))) {
      pRxorFin = field(f, E);
      result = s1;
      // The conditions belong to the whole row, so the second supplier has to meet them too.
      if (!conditionsmet(field(f, J), exclusions, qzrdata)) result.clear();
    }
    if (result.empty()) {
      const std::string s2 = usable(field(f, F));
      // The powers are not tested here: an order outside the first supplier's range can go to the
      // second.
      if (!s2.empty() && diameterandays(adia, adays, field(f, G), field(f, H)) &&
          !(tintedorder && notint(c, s2))) {
        pRxorFin = field(f, E);
        result = s2;
        if (!conditionsmet(field(f, J), exclusions, qzrdata)) result.clear();
      }
    }
    if (!result.empty()) break;
  }
  return result;
}

std::string supplierbyaccount(const std::string& cusno, const std::string& tray,
                              std::string& exclusions, zycommondatadefn& c) {
  exclusions.clear();
  if (c.Sourcerulesbyaccount) {
    const StringList rows = rulesfor(c, "ACCOUNT:" + cusno);
    // Once the file has any account rule, an account without one gets no supplier and its tray is
    // not looked at.
    if (rows.Empty()) return std::string();
    const StringList f = fields(rows[0]);
    exclusions = field(f, J);
    return field(f, B);
  }
  if (c.Sourcerulesbytray && !tray.empty()) {
    const StringList rows = rulesfor(c, "TRAY:" + tray.substr(0, 2));
    if (!rows.Empty()) return field(fields(rows[0]), B);
  }
  return std::string();
}

void loadoutsourcelist(zycommondatadefn& c) {
  // Without the data application object the loaded flag stays unset, so a later call tries again.
  if (c.Outsourcelistloaded || !zydataappassigned()) return;
  StringList& list = ensure(c.Outsourcelist);
  list.Clear();
  StringList codes, values;
  if (tzysettings* s = getsettingsobj()) s->findmatchingnamevalue("Outsource", &codes, &values);
  for (int i = 0; i < codes.Count(); ++i)
    if (platform::trimmed(valuepart(codes[i])) == "1") {
      const std::string manuf = namepart(codes[i]);
      if (!manuf.empty()) list.Add(manuf.substr(0, 30));
    }
  c.Outsourcelistloaded = true;
}

bool outsourced(const std::string& amanuf, zycommondatadefn& c) {
  if (!c.Outsourcelistloaded) loadoutsourcelist(c);
  return c.Outsourcelist && c.Outsourcelist->IndexOf(amanuf) >= 0;
}
