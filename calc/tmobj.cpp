/*
 * Keeps a surfacing file in memory and finds its rows by prescription. loadfile builds a key from
 * the leading columns of each row and stores the row's line index under it; a lookup builds its
 * key with the same function and fetches the line by that index. The stored indexes are valid only
 * while TMlist is unchanged, so the list and the dictionary must be refilled together. Lookups
 * also write a trace to TMlog.
 */
#include "calc/tmobj.h"

#include <cmath>
#include <stdexcept>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "traces/lensoptics.h"

namespace {

std::string firsttwo(const std::string& s) { return s.substr(0, 2); }

}  // namespace

// The lists exist from construction on and the methods use them without a null test, so code that
// resets one of these public pointers has to put a new list in its place.
TMObj::TMObj()
    : TMlist(std::make_unique<StringList>()),
      errorslist(std::make_unique<StringList>()),
      TMnv(std::make_unique<tnamevaluelist>()),
      TMlog(std::make_unique<StringList>()) {}

TMObj::~TMObj() = default;

void TMObj::loadfile(const std::string& fname) {
  // The three containers are emptied before the name is looked at, so no key of the previous file
  // can point into the new list.
  errorslist->Clear();
  TMlist->Clear();
  TMnv->clear();
  if (uppertext(fname) == "MYSQL") return;
  loadlist(*TMlist, fname);
  detectdelimiter(*TMlist, TMDelim);
  if (TMlist->Empty()) return;
  Titlestr = (*TMlist)[0];
  // The title may stand on the second line, after some other first line.
  if (!samestart("Eyeshape", Titlestr)) Titlestr = listitem(*TMlist, 1);
  StringList titles;
  splitline(Titlestr, titles, TMDelim);
  FlagMassstr = listitembycolumn(titles, "CK");
  FlagTempleEdgestr = listitembycolumn(titles, "CL");
  FlagInsideEdgestr = listitembycolumn(titles, "CM");
  FlagOverallThickstr = listitembycolumn(titles, "CN");
  // n is the index in the whole list, title included, so lineofkey can use the stored number
  // without an offset.
  for (int n = 1; n < TMlist->Count(); ++n) {
    (void)TMdata.keydecode((*TMlist)[n]);
    const std::string code = TMdata.framechange();
    // A row without an eye shape, such as a blank line, gets no key.
    if (code.empty()) continue;
    // The arguments are all strings, so the compiler cannot catch a swap: the height goes before
    // the addition here, although the key text ends with addition, then height.
    const std::string key =
        makeTMkey2(code, TMdata.DBL, TMdata.Sph, TMdata.Cyl, TMdata.Axis, TMdata.OrdPD, TMdata.OrdHt, TMdata.OverallAdd);
    // A repeated key is reported only if the row's sphere passes the number test, which keeps
    // heading-like lines out of the error list.
    if (!TMnv->setnamevalue(key, inttotext(n)) && numericnotempty(TMdata.Sph)) errorslist->Add(key);
  }
}

// Both loading and searching pass through here, so "1" and "1.00" meet in the same key; a change
// to the format must stay common to both.
std::string TMObj::makeTMkey2(const std::string& framecode, const std::string& dbl, const std::string& sph,
                              const std::string& cyl, const std::string& axis, const std::string& monopd,
                              const std::string& ordht, const std::string& addstr) const {
  int s = texttohundredths(sph);
  int c = texttohundredths(cyl);
  int a = texttoroundint(axis);
  // Plus and minus forms of one lens must share a key. Sphere 1.00, cylinder 0.50, axis 12 becomes
  // 1.50, -0.50, axis 102, and the axis is then stepped to 100. Stepping has to come after
  // transposing, because transposing changes the axis.
  if (c > 0) transposecyl(s, c, a, '-');
  // The nearest multiple of 5 (the default rounding mode takes ties to even).
  const int axis5 = static_cast<int>(std::nearbyint(a / 5.0)) * 5;
  int pd = texttohundredths(monopd);
  // 64.00 becomes 32.00, while exactly 45.00 is kept as monocular. The integer division drops an
  // odd hundredth: 6401 gives 3200.
  if (pd > 4500) pd /= 2;
  return firsttwo(framecode) + ":" + twodigits(texttoroundint(dbl)) + ":" + hundredthstotext(s) + ":" +
         hundredthstotext(c) + ":" + inttotext(axis5) + ":" + hundredthstotext(pd) + ":" +
         hundredthstotext(texttohundredths(addstr)) + ":" + hundredthstotext(texttohundredths(ordht));
}

// An unknown key gives an empty text and leaves number untouched; findTMdata2 relies on that to
// log "-1".
std::string TMObj::lineofkey(const std::string& key, std::string* number) const {
  if (!TMnv->namepresent(key)) return std::string();
  const std::string n = TMnv->getvalue(key);
  if (number) *number = n;
  return listitem(*TMlist, texttoint(n));
}

std::string TMObj::findTMdata2(const std::string& framecode, const std::string& dbl, const std::string& sph,
                               const std::string& cyl, const std::string& axis, const std::string& monopd,
                               const std::string& ordht, const std::string& addstr, std::string& uniqueid) {
  std::string result;
  try {
    TMlog->Add("Usetable=" + booltotext(UseTable));
    TMlog->Add("UseAzure=" + booltotext(UseAzure));
    if (UseTable || UseAzure) {
      uniqueid.clear();
      return result;
    }
    const std::string key = makeTMkey2(framecode, dbl, sph, cyl, axis, monopd, ordht, addstr);
    // Set before the search, so the caller gets the key even when no row is found.
    uniqueid = key;
    TMlog->Add(key);
    std::string number;
    result = lineofkey(key, &number);
    TMlog->Add(number.empty() ? "-1" : number);
  } catch (const std::exception& e) {
    // An exception does not reach the caller but comes back as text in place of a row, so callers
    // have to tell this prefix from data.
    result = "Error FindTMData2 " + std::string(e.what()) + " " + result;
  }
  return result;
}

std::string TMObj::findTMdatabyUID(const std::string& auid) {
  if (UseTable || UseAzure) {
    TMlog->Add("Find TMData by UID");
    return std::string();
  }
  // The identifier is used as it stands, without normalising, so it must be a key in the form
  // makeTMkey2 builds.
  return lineofkey(auid, nullptr);
}

std::string TMObj::xmakeTMkey(const std::string& framecode, const std::string& sph, const std::string& cyl,
                              const std::string& ipd, const std::string& addstr) const {
  int s = texttohundredths(sph);
  int c = texttohundredths(cyl);
  // The old key has no axis, but transposecyl needs one to work on; its result is dropped.
  int unusedaxis = 90;
  if (c > 0) transposecyl(s, c, unusedaxis, '-');
  int pd = texttohundredths(ipd);
  // A PD of 32.25 is doubled to 6450, and the whole-millimetre division below then cuts it to 64.
  if (pd < 4500) pd *= 2;
  return firsttwo(framecode) + ":" + hundredthstotext(s) + ":" + hundredthstotext(c) + ":" + inttotext(pd / 100) +
         ":" + hundredthstotext(texttohundredths(addstr));
}

std::string TMObj::xfindTMdata(const std::string& framecode, const std::string& sph, const std::string& cyl,
                               const std::string& ipd, const std::string& addstr) {
  std::string pd = ipd;
  const int h = texttohundredths(ipd);
  // Halves go to the even neighbour (the default rounding mode), as everywhere in the system.
  if (h < 5000) pd = inttotext(static_cast<int>(std::nearbyint(h / 50.0)));
  return lineofkey(xmakeTMkey(framecode, sph, cyl, pd, addstr), nullptr);
}

std::string TMObj::findTMdataboth(const std::string&, const std::string&, const std::string&, const std::string&,
                                  const std::string&, const std::string&, const std::string&, const std::string&,
                                  const std::string&, const std::string&, const std::string&, const std::string&,
                                  const std::string&, const std::string&, std::string& Rdata, std::string& Ldata,
                                  std::string& RUID, std::string& LUID) {
  // The outputs are emptied so that a caller reusing its strings does not take an earlier row for
  // a result.
  Rdata.clear();
  Ldata.clear();
  RUID.clear();
  LUID.clear();
  return std::string();
}

std::string TMObj::findTMdatabyuidBOTH(const std::string&, const std::string&, std::string&, std::string&) {
  if (UseAzure) TMlog->Add("Find TMData BOTH by UID");
  return std::string();
}
