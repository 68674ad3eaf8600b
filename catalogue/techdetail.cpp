/*
 * Converts three kinds of delimited line to records and back, and answers questions about those
 * records. Technical data is driven by one table of member pointers that decoding, encoding and
 * the title line all walk, so its column order is kept in a single place. Restrictions spell their
 * columns out in both decode and encode, with a null value marking an unset limit. Glazing
 * settings need tagscol set before a line is decoded or encoded, and their match methods accept
 * anything when the criterion is empty.
 */
#include "catalogue/techdetail.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/detaillines.h"
#include "platform/textcodec.h"

using platform::trimmed;

// Null until a function is installed, so matchframetype tests it before the call.
frametypetextfunction glazeframetypetext = nullptr;

namespace {

// One column of the technical data line: where its value lives and how it is read.
struct techcolumn {
  // The kind tells which of the four member pointers below is set and may be dereferenced; both
  // flag kinds use b. A flag is true only for "1", while flagunlesszero is true for anything but
  // "0", so an empty column counts as yes.
  enum kind { text, flag, flagunlesszero, character, number } how;
  std::string lens_techdata::*s = nullptr;
  bool lens_techdata::*b = nullptr;
  char lens_techdata::*c = nullptr;
  int lens_techdata::*i = nullptr;
  const char* title = nullptr;
};

techcolumn T(std::string lens_techdata::*s, const char* title) {
  return {techcolumn::text, s, nullptr, nullptr, nullptr, title};
}
techcolumn F(bool lens_techdata::*b, const char* title,
             techcolumn::kind how = techcolumn::flag) {
  return {how, nullptr, b, nullptr, nullptr, title};
}
techcolumn C(char lens_techdata::*c, const char* title) {
  return {techcolumn::character, nullptr, nullptr, c, nullptr, title};
}
techcolumn N(int lens_techdata::*i, const char* title) {
  return {techcolumn::number, nullptr, nullptr, nullptr, i, title};
}

const std::vector<techcolumn>& techcolumns() {
  using L = lens_techdata;
  // The position in this list is the column number in the line. An entry put in the middle shifts
  // all columns after it, so lines already written would be read into the wrong fields. The order
  // does not follow the declarations in lens_techdata: Swidth comes before Sdepth here.
  static const std::vector<techcolumn> columns = {
      T(&L::incode, "Code"),
      F(&L::infreeform, "Freeform"),
      T(&L::infreeformdesign, "Freeformdesign"),
      F(&L::inaspheric, "Aspheric"),
      C(&L::inbifocalform, "Bifocal type"),
      F(&L::inlenticular, "Lenticular"),
      F(&L::inpolarised, "Polarised"),
      F(&L::inreactive, "Reactive"),
      T(&L::instdcolour, "Stdcolour"),
      F(&L::insport, "Sport"),
      F(&L::inwork, "Work"),
      F(&L::inarincluded, "Arincluded"),
      F(&L::inhardincluded, "Hardincluded"),
      F(&L::intintincluded, "Tintincluded"),
      F(&L::ininsetwanted, "Insetwanted"),
      F(&L::inAddBase, "Addbase"),
      F(&L::inCanTintWhenStock, "Cantintwhenstock", techcolumn::flagunlesszero),
      F(&L::inBaseAllowed, "BaseAllowed", techcolumn::flagunlesszero),
      T(&L::inMinFittht, "MinFittht"),
      T(&L::inMaxFittht, "MaxFittht"),
      T(&L::inFitthtstep, "Fitthtstep"),
      T(&L::inMultiplier, "Multiplier"),
      T(&L::inBCERIN, "BCERIN"),
      T(&L::inBCERUP, "BCERUP"),
      T(&L::infitthtOffset, "FittHtoffset"),
      F(&L::inEngrave, "Engrave"),
      T(&L::inocaboveseg, "OCAboveseg"),
      T(&L::inswidth, "Swidth"),
      T(&L::insdepth, "Sdepth"),
      T(&L::inERDRIN, "ERDRIN"),
      T(&L::inERDRUP, "ERDRUP"),
      T(&L::inERNRIN, "ERNRIN"),
      T(&L::inERNRUP, "ERNRUP"),
      N(&L::inOffice, "Office"),
      T(&L::inGlazeAllow, "Allow"),
      F(&L::invirtuallens, "Virtual"),
      F(&L::inpretinted, "Pretint"),
      T(&L::inlippc, "Lip%"),
      T(&L::inbasesel, "Base Selection"),
      T(&L::inlifestyle, "Lifestyle"),
      F(&L::inbaseneeded, "Base Needed"),
      F(&L::inprecalincluded, "Precal included"),
      T(&L::inPMSCode, "Prod.Mess"),
      T(&L::inCalculationEngine, "Calc.Engine"),
      F(&L::inCanCancelPrismthin, "Can Cancel PT"),
      T(&L::intraffic, "Traffic"),
      T(&L::inOECode, "OE Mess"),
      T(&L::inERSGIN, "ERSGIN"),
      T(&L::inERSGUP, "ERSGUP"),
      F(&L::inBlueProtect, "BlueProtect"),
      T(&L::infrontlens, "Front"),
      T(&L::inrearlens, "Rear"),
      T(&L::inProglengthchange, "Prog.Len.Change"),
      C(&L::inHtPosition, "Ht.Position Check"),
      F(&L::inFlexi, "Flexi"),
      F(&L::inHtRequired, "Ht.Required"),
      T(&L::inMaxht, "Max. Ht."),
      T(&L::inLtype, "LTYPE"),
      T(&L::inboost, "Boost"),
      F(&L::inUVincluded, nullptr),
  };
  return columns;
}

// Zero-based position of "Base Needed" in techcolumns; it has to move with that entry.
constexpr int baseneededcolumn = 40;

// std::string::substr throws when the start lies beyond the end; this gives an empty text instead.
std::string safesubstr(const std::string& s, std::size_t from, std::size_t count = std::string::npos) {
  return from >= s.size() ? std::string() : s.substr(from, count);
}

}  // namespace

// ---- Technical data ----------------------------------------------------------------------------

void lens_techdata::clear() {
  *this = lens_techdata{};
  // These values repeat the member initialisers in the header, so a changed default has to be
  // changed in both places.
  inCanTintWhenStock = true;
  inBaseAllowed = true;
  inCanCancelPrismthin = true;
  inHtPosition = ' ';
}

int lens_techdata::calculatecorridor(int aht) const {
  // The units are mixed: the limits and the offset are whole millimetres, while aht and the
  // multiplier are in hundredths, hence the minh * 100 below.
  const int minh = texttoint(inMinFittht), maxh = texttoint(inMaxFittht);
  const int mult = texttohundredths(inMultiplier), off = texttoint(infitthtOffset);
  // Without both limits and a height there is nothing to calculate, and the height is returned
  // unchanged.
  if (minh == 0 || maxh == 0 || aht == 0) return aht;
  if (mult == 0) {
    int step = texttoroundint(inFitthtstep);
    if (step <= 0) step = 1;  // a step that does not move forward would never end
    // A height below the minimum never enters the loop and gives the bare minimum, without the
    // offset. With minimum 14, maximum 20, step 2, offset 1 and aht 1750, the loop passes 1400 and
    // 1600 and returns 16 + 1 = 17. The maximum limits the step and not the sum, so aht 2000 gives
    // 21.
    int result = minh;
    for (long long h = minh * 100LL; h <= aht && h <= maxh * 100LL; h += step * 100LL)
      result = static_cast<int>(h / 100) + off;
    return result;
  }
  // With minimum 14, multiplier 1.50 and aht 1750, the excess 350 grows to 525, is cut to 500 and
  // gives 14 + 5 = 19. The offset plays no part here, and only the maximum is enforced: a height
  // below the minimum gives a negative excess and a result that can fall below it.
  const long long d = aht - minh * 100LL;
  const long long x = static_cast<long long>(std::nearbyint(static_cast<double>(d) * mult / 100.0));
  const long long y = (x / 100) * 100;
  const long long result = (minh * 100LL + y) / 100;
  return static_cast<int>(result > maxh ? maxh : result);
}

// Assigns the field of each table column, so values from an earlier line do not linger. usedelim
// is left alone: a line read with ";" is written back with "," unless the caller sets it.
void lens_techdefn::techdecode(const std::string& s) {
  StringList t;
  splitline(s, t, ',');
  if (t.Count() < 4) splitline(s, t, ';');
  const auto& columns = techcolumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const techcolumn& col = columns[i];
    const std::string v = listitem(t, static_cast<int>(i));
    switch (col.how) {
      case techcolumn::text: d.*col.s = v; break;
      case techcolumn::flag: d.*col.b = v == "1"; break;
      case techcolumn::flagunlesszero: d.*col.b = v != "0"; break;
      case techcolumn::character: d.*col.c = v.empty() ? '\0' : v[0]; break;
      case techcolumn::number: d.*col.i = texttoint(v); break;
    }
  }
  // Has to follow the loop, which has already set inBaseAllowed from its own column: a needed base
  // overrides a "0" there.
  if (listitem(t, baseneededcolumn) == "1") d.inBaseAllowed = true;
}

std::string lens_techdefn::techencode() const {
  const char delim = usedelim == '\0' ? ',' : usedelim;
  std::string line;
  for (const techcolumn& col : techcolumns()) {
    std::string v;
    switch (col.how) {
      case techcolumn::text: v = d.*col.s; break;
      case techcolumn::flag:
      case techcolumn::flagunlesszero: v.push_back(d.*col.b ? '1' : '0'); break;
      case techcolumn::character:
        // A zero character is written as an empty field, which techdecode turns back into zero.
        if (d.*col.c != '\0') v = std::string(1, d.*col.c);
        break;
      case techcolumn::number: v = inttotext(d.*col.i); break;
    }
    addfield(line, v, delim);
  }
  return line;
}

// The one untitled entry is the last, so the titles stay above their own columns; a titled entry
// added after it would stand one column too far left.
std::string lens_techdefn::maketitlestring(char delimiter) {
  std::string line;
  for (const techcolumn& col : techcolumns())
    if (col.title) addfield(line, col.title, delimiter);
  return line;
}

// ---- Restrictions ------------------------------------------------------------------------------

void restrictdatadefn::clear() {
  incode.clear();
  inbaseneeded.clear();
  inlensform.clear();
  inlensmat.clear();
  inlenscode.clear();
  // The limits take this record's own nullvalue, which is not reset here, so isnull and getval
  // still recognise them as unset.
  for (int* v : {&inminpower, &inmaxpower, &inmaxcyl, &inminmono, &inmaxmono, &inminheight,
                 &inmaxheight, &inmaxadd})
    *v = nullvalue;
  inwantflexiblelens = false;
}

bool restrictdatadefn::datapresent() const {
  if (incode.empty()) return false;
  // Only the null value counts as unset, so a limit of 0 is enough to make the record present.
  for (int v : {inminpower, inmaxpower, inmaxcyl, inminmono, inmaxmono, inminheight,
                inmaxheight, inmaxadd})
    if (v != nullvalue) return true;
  return !inbaseneeded.empty() || inwantflexiblelens || !inlensform.empty() ||
         !inlensmat.empty() || !inlenscode.empty();
}

void restrictdatadefn::loadfrom(const restrictdatadefn& adata) {
  *this = adata;
  // The limits are copied as they stand, so the source's unset limits are expected to be held as
  // 9999 too.
  nullvalue = 9999;
}

std::string restrictdatadefn::getval(int i) const {
  return i == nullvalue ? std::string() : hundredthstotext(i);
}

int restrictdatadefn::setval(const std::string& s) const {
  // Blanks alone also mean unset. A limit of 99.99 cannot be told from an unset one, as its
  // hundredths are 9999.
  return trimmed(s).empty() ? nullvalue : texttohundredths(s);
}

void restrictdefn::restrictdecode(const std::string& s) {
  StringList t;
  splitline(s, t, ',');
  const auto col = [&](int i) { return listitem(t, i); };
  // The column numbers must match the order of the add calls in restrictencode; base and flexible
  // stand between the mono and height limits.
  d.incode = col(0);
  d.setminpower(col(1));
  d.setmaxpower(col(2));
  d.setmaxcyl(col(3));
  d.setminmono(col(4));
  d.setmaxmono(col(5));
  d.inbaseneeded = col(6);
  d.inwantflexiblelens = col(7) == "1";
  d.setminheight(col(8));
  d.setmaxheight(col(9));
  d.setmaxadd(col(10));
  d.inlensform = col(11);
  d.inlensmat = col(12);
  d.inlenscode = col(13);
}

std::string restrictdefn::restrictencode() const {
  std::string line;
  const auto add = [&](const std::string& v) { addfield(line, v, ','); };
  add(d.incode);
  add(d.getminpower());
  add(d.getmaxpower());
  add(d.getmaxcyl());
  add(d.getminmono());
  add(d.getmaxmono());
  add(d.inbaseneeded);
  // Written empty rather than "0" when false; restrictdecode accepts only "1" as true, so both
  // read back alike.
  add(d.inwantflexiblelens ? "1" : "");
  add(d.getminheight());
  add(d.getmaxheight());
  add(d.getmaxadd());
  add(d.inlensform);
  add(d.inlensmat);
  add(d.inlenscode);
  return line;
}

// Titles the first 13 columns; the lens code in the last one has no title.
std::string restrictdefn::maketitlestring(char delimiter) {
  std::string line;
  for (const char* title : {"Code", "Min Power", "Max Power", "Max Cyl", "Min Mono", "Max Mono",
                            "Base", "Flexible", "Min Height", "Max Height", "Max Add",
                            "Lens Form", "Lens Material"})
    addfield(line, title, delimiter);
  return line;
}

// ---- Glazing settings --------------------------------------------------------------------------

void glazesettingdata::tagsstrtolist(const std::string& astr, StringList& alist) {
  splitplain(astr, '|', alist);
}

void glazesettingdata::listtotagsstr(const StringList& alist, std::string& astr) {
  intags = joinplain(alist, '|');
}

void glazesettingdefn::glazesettingdecode(const std::string& s) {
  StringList t;
  splitwithfallback(s, t, glazesettingdelimiter);
  d.inframeid = listitem(t, 0);
  d.intype = listitem(t, 1);
  d.inlensid = listitem(t, 2);
  d.inminpower = listitem(t, 3);
  d.inmaxpower = listitem(t, 4);
  d.intags.clear();
  // With tagscol 6 the tags start at column 7, and columns 5 and 6 are not kept.
  for (int i = tagscol < 0 ? 0 : tagscol + 1; i < t.Count(); ++i) addfield(d.intags, t[i], '|');
}

std::string glazesettingdefn::glazesettingencode() const {
  StringList fields{d.inframeid, d.intype, d.inlensid, d.inminpower, d.inmaxpower};
  while (fields.Count() <= tagscol) fields.Add(std::string());
  StringList tags;
  glazesettingdata::tagsstrtolist(d.intags, tags);
  fields.AddStrings(tags);
  std::string line;
  joinline(fields, line, glazesettingdelimiter);
  return line;
}

bool glazesettingdefn::matchframetype(int aframetypecode, const std::string& aframecode) const {
  // An empty type matches before the frame id is looked at.
  if (d.intype.empty()) return true;
  if (glazeframetypetext && platform::sametext(d.intype, glazeframetypetext(aframetypecode, "")))
    return true;
  // The test for an empty code keeps a frame without one from matching a setting whose frame id is
  // also empty.
  return !aframecode.empty() && platform::sametext(aframecode, d.inframeid);
}

bool glazesettingdefn::matchlensid(int rrefindex, int lrefindex, const std::string& rdesign,
                                   const std::string& ldesign) const {
  if (d.inlensid.empty()) return true;
  if (samestart(d.inlensid, "I:")) {
    // An eye without an index borrows the other eye's, so a 0 is compared only when both are
    // missing. For "I:1600", 1604 on the right and 0 on the left match, while 1606 does not.
    if (rrefindex == 0) rrefindex = lrefindex;
    if (lrefindex == 0) lrefindex = rrefindex;
    const int target = texttoint(safesubstr(d.inlensid, 2, 6));
    return std::abs(rrefindex - target) < 6 || std::abs(lrefindex - target) <= 5;
  }
  if (samestart(d.inlensid, "D:")) {
    // As with the index, a blank design on one eye is replaced by the other eye's.
    const std::string r = rdesign.empty() ? ldesign : rdesign;
    const std::string l = ldesign.empty() ? rdesign : ldesign;
    const std::string target = safesubstr(d.inlensid, 2);
    return platform::sametext(r, target) || platform::sametext(l, target);
  }
  // A lens id with neither prefix matches no lens.
  return false;
}

bool glazesettingdefn::matchpower(const std::string& rsph, const std::string& rcyl,
                                  const std::string& lsph, const std::string& lcyl) const {
  if (d.inminpower.empty() && d.inmaxpower.empty()) return true;
  const long long lo = texttohundredths(d.inminpower), hi = texttohundredths(d.inmaxpower);
  std::string rs = rsph, rc = rcyl, ls = lsph, lc = lcyl;
  // An eye counts as missing only when sphere and cylinder are both empty; it then takes the other
  // eye's power, so it cannot match as a plano lens.
  if (rs.empty() && rc.empty()) {
    rs = ls;
    rc = lc;
  }
  if (ls.empty() && lc.empty()) {
    ls = rs;
    lc = rc;
  }
  const auto fits = [&](const std::string& sph, const std::string& cyl) {
    const long long s = texttohundredths(sph), c = texttohundredths(cyl);
    // Tests whether the span from s - c to s + c overlaps the bounds, whatever the cylinder's
    // sign. Sphere -1.50 with cylinder -1.00 spans -2.50 to -0.50 and fits bounds of -4.00 to
    // -2.00. The two ends may satisfy different bounds, so a span reaching past both sides fits as
    // well.
    return (s + c >= lo || s - c >= lo) && (s + c <= hi || s - c <= hi);
  };
  return fits(rs, rc) || fits(ls, lc);
}
