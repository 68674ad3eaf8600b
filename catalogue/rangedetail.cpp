/*
 * Reads and writes the range lines and price lines of the catalogue and edits the additions, bases
 * and price tables inside them. A line is split into text fields, worked on in hundredths and
 * joined again in the same field order, so the decode and encode of a type must change together.
 * Ranges are packed with "|" between rules and ":" within a rule; inrangestr is the text that gets
 * written out and rangelist a split copy of it. In a price line the position of a boundary in
 * inpricegrid picks the row or column in inprices, so updategrid comes before updateprice.
 */
#include "catalogue/rangedetail.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/detaillines.h"
#include "platform/textcodec.h"

using platform::trimmed;

namespace {

// The most additions listed for one range; a range wider than this in the file is cut.
constexpr int maxaddsteps = 1000;

std::string shortnumber(int hundredths) { return striptrailingzeros(hundredthstotext(hundredths)); }

// Rows of "|" each split at ":" into cells.
std::vector<StringList> gridcells(const std::string& text) {
  // "80:85|90:95" becomes two rows of two cells; joingrid puts them back the same way.
  StringList rows;
  splitplain(text, '|', rows);
  std::vector<StringList> out(rows.Count());
  for (int i = 0; i < rows.Count(); ++i) splitplain(rows[i], ':', out[i]);
  return out;
}

std::string joingrid(const std::vector<StringList>& rows) {
  StringList joined;
  for (const StringList& row : rows) joined.Add(joinplain(row, ':'));
  return joinplain(joined, '|');
}

// Values below 100 in magnitude are whole dioptres.
int scalepower(int v) { return std::abs(v) < 100 ? v * 100 : v; }

// The boundaries of one part of a price grid, in hundredths.
std::vector<int> boundaries(const std::string& part) {
  StringList items;
  splitplain(part, ':', items);
  std::vector<int> out;
  for (const std::string& s : items) out.push_back(texttohundredths(s));
  return out;
}

}  // namespace

// ---- Range rules -------------------------------------------------------------------------------

void rangeitemdefn::rangeitemdecode(const std::string& s) {
  StringList t;
  splitline(s, t, ':');
  // Padding makes the five reads below valid for a short or empty rule.
  padfields(t, 5);
  instartsph = texttohundredths(t[0]);
  instartcyl = texttohundredths(t[1]);
  inendsph = texttohundredths(t[2]);
  inendcyl = texttohundredths(t[3]);
  inform = t[4];
  if (instartsph > inendsph) std::swap(instartsph, inendsph);
  // Cylinders are ordered by magnitude so that a minus range keeps running from weak to strong:
  // 0.00 to -2.00 is left alone, although -2.00 is the smaller number.
  if (std::abs(instartcyl) > std::abs(inendcyl)) std::swap(instartcyl, inendcyl);
}

std::string rangeitemdefn::rangeitemencode() const {
  std::string line;
  addfield(line, shortnumber(instartsph), ':');
  addfield(line, shortnumber(instartcyl), ':');
  addfield(line, shortnumber(inendsph), ':');
  addfield(line, shortnumber(inendcyl), ':');
  addfield(line, inform, ':');
  return line;
}

// The other rule is decoded first, so a change in number format or a reversed pair in the text
// does not count as a difference. This object's own fields are compared as they stand.
bool rangeitemdefn::different(const std::string& s) const {
  rangeitemdefn other;
  other.rangeitemdecode(s);
  return !(other.instartsph == instartsph && other.instartcyl == instartcyl &&
           other.inendsph == inendsph && other.inendcyl == inendcyl && other.inform == inform);
}

// ---- Range lines -------------------------------------------------------------------------------

void rangesdetaildefn::clear() {
  for (std::string* s : {&incode, &india, &inlowadd1, &inuppadd1, &inlowadd2, &inuppadd2,
                         &infitth, &infittv, &ininset, &inprism, &inrangetype, &inrangestr,
                         &inprismfordecentrationstr, &insupplier, &inpowerstep, &inMOQ})
    s->clear();
  inprismfordecentration = false;
  inbotheyes = false;
  indesigndecentre = false;
}

// The list and the text are two forms of the same ranges, so they are emptied together.
void rangesdetaildefn::clearranges() {
  rangelist.Clear();
  inrangestr.clear();
}

// The first 13 fields are padded and can be indexed directly; the last three go through listitem
// because a line may end before them.
void rangesdetaildefn::rangesdecode(const std::string& s) {
  StringList t;
  splitline(s, t, rangesdelimiter);
  padfields(t, 13);
  incode = trimmed(t[0]);
  india = trimmed(t[1]);
  inrangetype = trimmed(t[2]);
  inlowadd1 = trimmed(t[3]);
  inuppadd1 = trimmed(t[4]);
  inlowadd2 = trimmed(t[5]);
  inuppadd2 = trimmed(t[6]);
  infitth = trimmed(t[7]);
  infittv = trimmed(t[8]);
  ininset = trimmed(t[9]);
  inprism = trimmed(t[10]);
  inrangestr = trimmed(t[11]);
  splitplain(inrangestr, '|', rangelist);
  inprismfordecentrationstr = t[12];
  const std::string pfd = trimmed(t[12]);
  // The same "1" sets two flags because its meaning depends on the range type: rangesencode writes
  // inbotheyes for type "S" and inprismfordecentration for the others.
  inprismfordecentration = pfd == "1";
  inbotheyes = pfd == "1";
  indesigndecentre = pfd == "2";
  insupplier = listitem(t, 13);
  inpowerstep = listitem(t, 14);
  inMOQ = listitem(t, 15);

  // A second upper bound written where the first lower one belongs.
  if ((inlowadd1 == "0.00" || inlowadd1 == "0") && inlowadd2.empty() && !inuppadd1.empty() &&
      !inuppadd2.empty()) {
    // Bounds of 0.00 to 3.00 with a lone second upper bound of 1.00 become 1.00 to 3.00 and no
    // second pair.
    inlowadd1 = inuppadd2;
    inuppadd2.clear();
  }
  const auto order = [](std::string& low, std::string& upp) {
    if (low.empty() && upp.empty()) return;
    const int l = texttohundredths(low), u = texttohundredths(upp);
    if (u < l) {
      low = hundredthstotext(u);
      upp = hundredthstotext(l);
    }
  };
  // The pairs are ordered after the move above, since the moved bound may be the larger one: 4.00
  // moved in front of 3.00 is swapped here. Text is rewritten only when a swap is needed.
  order(inlowadd1, inuppadd1);
  order(inlowadd2, inuppadd2);
}

// Fills just the four fields that identify a line and leaves the others as they were, so an object
// reused for this keeps older values in the rest.
void rangesdetaildefn::simplerangesdecode(const std::string& s) {
  StringList t;
  splitline(s, t, rangesdelimiter);
  incode = trimmed(listitem(t, 0));
  india = trimmed(listitem(t, 1));
  inrangetype = trimmed(listitem(t, 2));
  insupplier = trimmed(listitem(t, 13));
}

// The ranges are taken from inrangestr, so a change made in rangelist alone is not written.
std::string rangesdetaildefn::rangesencode() const {
  const char d = rangesdelimiter;
  std::string line;
  for (const std::string* s : {&incode, &india, &inrangetype, &inlowadd1, &inuppadd1,
                               &inlowadd2, &inuppadd2, &infitth, &infittv, &ininset, &inprism,
                               &inrangestr})
    addfield(line, trimmed(*s), d);
  std::string pfd;
  if (inrangetype != "S")
    pfd = indesigndecentre ? "2" : inprismfordecentration ? "1" : "0";
  else
    pfd = inbotheyes ? "1" : "0";
  addfield(line, pfd, d);
  addfield(line, trimmed(insupplier), d);
  addfield(line, inpowerstep, d);
  addfield(line, inMOQ, d);
  return line;
}

// The titles stand in the order in which rangesencode writes its 16 fields.
std::string rangesdetaildefn::maketitlestring(char delimiter) {
  std::string line;
  for (const char* title : {"Code", "Dia", "Type", "LowAdd1", "UppAdd1", "LowAdd2", "UppAdd2",
                            "HDec", "VDec", "Inset", "Prism", "Ranges", "PfD", "Supplier",
                            "Power Step", "MOQ"})
    addfield(line, title, delimiter);
  return line;
}

// Both bounds are inclusive and the gap between the pairs is out of range: with 1.00 to 2.00 and
// 2.50 to 3.50, an addition of 2.25 is refused. A pair with no lower bound never matches.
bool rangesdetaildefn::Addinrange(int addI2) const {
  const auto within = [&](const std::string& low, const std::string& upp) {
    return !low.empty() && addI2 >= texttohundredths(low) && addI2 <= texttohundredths(upp);
  };
  return within(inlowadd1, inuppadd1) || within(inlowadd2, inuppadd2);
}

std::string rangesdetaildefn::cataloguediameter(int lensform) const {
  if (lensform != 4) return india;
  // Hundredths divided by 50 is twice the value in whole units: diameter 65 with infitth 2.50 adds
  // 250 / 50 = 5 and gives "65/70".
  return india + "/" +
         inttotext(texttoint(india) + roundhalfeven(texttohundredths(infitth) / 50.0));
}

// inpowerstep holds the number of steps in one dioptre, so 4 gives a step of 0.25. Eight is
// written by hand as "0.12", since 1 / 8 is 0.125.
std::string rangesdetaildefn::cleanpowerstep() const {
  const int n = texttoint(inpowerstep);
  if (n == 0) return {};
  if (n == 8) return "0.12";
  return floattotext(1.0 / n);
}

void rangesdetaildefn::makepowerstep(const std::string& s) {
  const double v = numericnotempty(s) ? texttofloat(s) : 0;
  if (v == 0)
    inpowerstep.clear();
  else
    inpowerstep = inttotext(roundhalfeven(1.0 / v));
}

// Rewrites each rule in the normal form of rangeitemencode, with its pairs in order. It expects
// five-field rules; a plain list of bases, as setbase makes, would be turned into rules.
void rangesdetaildefn::fixrangedata() {
  StringList rules;
  splitplain(inrangestr, '|', rules);
  for (int i = 0; i < rules.Count(); ++i) {
    rangeitemdefn rule;
    rule.rangeitemdecode(rules[i]);
    rules.Put(i, rule.rangeitemencode());
  }
  inrangestr = joinplain(rules, '|');
  rangelist.Assign(rules);
}

// The result is true when either the additions or at least one rule gave a value; outputs without
// a source stay at zero.
bool rangesdetaildefn::extractrangedata2(int& minadd, int& maxadd, int& minpower, int& maxpower,
                                         int& maxcyl, int& minpowerm, int& maxpowerm) const {
  minadd = maxadd = minpower = maxpower = maxcyl = minpowerm = maxpowerm = 0;
  bool result = false;
  if (!inlowadd1.empty() && !inuppadd1.empty()) {
    result = true;
    int lo = texttohundredths(inlowadd1), hi = texttohundredths(inuppadd1);
    if (!inlowadd2.empty() && !inuppadd2.empty()) {
      const int lo2 = texttohundredths(inlowadd2), hi2 = texttohundredths(inuppadd2);
      // A zero bound in the second pair counts as not given. Pairs of 1.00 to 2.00 and 2.50 to
      // 3.50 report 1.00 to 3.50, without the gap.
      if (lo2 != 0 && lo2 < lo) lo = lo2;
      if (hi2 != 0 && hi2 > hi) hi = hi2;
    }
    if (hi < lo) std::swap(lo, hi);
    minadd = lo;
    maxadd = hi;
  }
  StringList rules;
  splitplain(inrangestr, '|', rules);
  bool any = false;
  int lowsph = 0, highsph = 0, highcyl = 0;
  for (const std::string& r : rules) {
    if (trimmed(r).empty()) continue;
    rangeitemdefn rule;
    rule.rangeitemdecode(r);
    // The first rule sets the limits whatever they are; comparing with the starting zeros would
    // report a highest sphere of 0.00 for a range of -6.00 to -2.00.
    if (!any || rule.instartsph < lowsph) lowsph = rule.instartsph;
    if (!any || rule.inendsph > highsph) highsph = rule.inendsph;
    if (!any || rule.inendcyl > highcyl) highcyl = rule.inendcyl;
    any = true;
  }
  if (any) {
    result = true;
    minpower = lowsph;
    maxpower = highsph;
    maxcyl = highcyl;
  }
  return result;
}

bool rangesdetaildefn::extractrangedata(int& minadd, int& maxadd, int& minpower, int& maxpower,
                                        int& maxcyl) const {
  int a = 0, b = 0;
  return extractrangedata2(minadd, maxadd, minpower, maxpower, maxcyl, a, b);
}

// Additions are appended to addlist, so the caller passes an empty list unless it wants them
// gathered from several lines.
void rangesdetaildefn::findbaseadd(StringList& baselist, StringList& addlist) const {
  const auto steps = [&](int lo, int hi, int step) {
    for (int a = lo, n = 0; a <= hi && n < maxaddsteps; a += step, ++n)
      addlist.Add(hundredthstotext(a));
  };
  if (!inlowadd1.empty() && !inuppadd1.empty())
    steps(texttohundredths(inlowadd1), texttohundredths(inuppadd1), 25);
  if (!inlowadd2.empty() && !inuppadd2.empty()) {
    const int lo = texttohundredths(inlowadd2), hi = texttohundredths(inuppadd2);
    // The second pair goes in steps of 0.50, so 2.50 to 3.50 lists 2.50, 3.00 and 3.50. A pair
    // only 0.25 apart would lose its upper end that way, so both ends are added directly.
    if (hi - lo == 25) {
      addlist.Add(hundredthstotext(lo));
      addlist.Add(hundredthstotext(hi));
    } else {
      steps(lo, hi, 50);
    }
  }
  splitplain(inrangestr, '|', baselist);
}

// Makes room for one more addition within two pairs. From 1.00 to 2.00, adding 2.25 extends the
// first pair because it is the next step, while adding 3.00 opens a second pair of 3.00 to 3.00.
// An addition below the first pair lowers its start, so the steps between are covered too. A lower
// bound of zero counts as unset.
void rangesdetaildefn::setadd(int addi2) {
  int low1 = texttohundredths(inlowadd1), upp1 = texttohundredths(inuppadd1);
  int low2 = texttohundredths(inlowadd2), upp2 = texttohundredths(inuppadd2);
  if (addi2 < low1 || low1 == 0) {
    low1 = addi2;
    if (upp1 < addi2) upp1 = addi2;
  } else if (addi2 > upp1) {
    if (addi2 == upp1 + 25) {
      upp1 = addi2;
    } else {
      if (addi2 < low2 || low2 == 0) low2 = addi2;
      if (addi2 > upp2) upp2 = addi2;
    }
  }
  inlowadd1 = hundredthstotext(low1);
  inuppadd1 = hundredthstotext(upp1);
  if (low2 != 0 || upp2 != 0) {
    inlowadd2 = hundredthstotext(low2);
    inuppadd2 = hundredthstotext(upp2);
  } else {
    inlowadd2.clear();
    inuppadd2.clear();
  }
}

// Bases pass through a set of numbers, which sorts them by value and drops repeats and blanks:
// "4.50|2.00" with "4.5" added becomes "2.00|4.50".
void rangesdetaildefn::setbase(const std::string& newbase) {
  StringList bases;
  splitplain(inrangestr, '|', bases);
  bases.Add(newbase);
  std::set<int> values;
  for (const std::string& b : bases)
    if (!trimmed(b).empty()) values.insert(texttohundredths(b));
  StringList out;
  for (int v : values) out.Add(hundredthstotext(v));
  inrangestr = joinplain(out, '|');
  rangelist.Assign(out);
}

// ---- Price lines -------------------------------------------------------------------------------

void pricedetaildefn::clear() { *this = pricedetaildefn{}; }

void pricedetaildefn::pricedecode(const std::string& s) {
  StringList t;
  splitwithfallback(s, t, pricedelimiter);
  padfields(t, 15);
  incustomerid = trimmed(t[0]);
  inproductid = trimmed(t[1]);
  inproductsize = trimmed(t[2]);
  indateid = trimmed(t[3]);
  indaterange = trimmed(t[4]);
  inpricegrid = trimmed(t[5]);
  inprices = trimmed(t[6]);
  indiscounts = trimmed(t[7]);
  inminpower = texttohundredths(t[8]);
  inmaxpower = texttohundredths(t[9]);
  inmaxcyl = texttohundredths(t[10]);
  inminadd = texttohundredths(t[11]);
  inmaxadd = texttohundredths(t[12]);
  // A limit above 100.00 D is taken as one written in hundredths already: the text "350" decodes
  // to 35000 and is brought back to 350, or 3.50 D.
  if (inmaxadd > 10000) inmaxadd = roundhalfeven(inmaxadd / 100.0);
  inprism = texttohundredths(t[13]);
  inextrasprefix = trimmed(t[14]);
  inpricedescrip = listitem(t, 15);
}

// Fills four fields untrimmed and leaves the rest unchanged. The split fields stay in t for the
// caller.
void pricedetaildefn::simplepricedecode(const std::string& s, StringList& t) {
  splitline(s, t, pricedelimiter);
  incustomerid = listitem(t, 0);
  inproductid = listitem(t, 1);
  inprices = listitem(t, 6);
  inpricedescrip = listitem(t, 15);
}

// Fields go out in the order pricedecode reads them, and maketitlestr names the same 16 columns.
// The limits are stored as hundredths but written as decimal text.
std::string pricedetaildefn::priceencode() const {
  const char d = pricedelimiter;
  std::string line;
  for (const std::string* s : {&incustomerid, &inproductid, &inproductsize, &indateid,
                               &indaterange, &inpricegrid, &inprices, &indiscounts})
    addfield(line, trimmed(*s), d);
  for (int v : {inminpower, inmaxpower, inmaxcyl, inminadd, inmaxadd, inprism})
    addfield(line, hundredthstotext(v), d);
  addfield(line, trimmed(inextrasprefix), d);
  addfield(line, trimmed(inpricedescrip), d);
  return line;
}

std::string pricedetaildefn::maketitlestr(char delimiter) {
  std::string line;
  for (const char* title : {"Pricelist", "Product", "Size", "Dateid", "Date range", "Grid",
                            "Price", "Discount", "Min.Pow.", "Max.Pow.", "Max.Cyl", "Min.Add",
                            "Max.Add", "Prism(FOC)", "Prefix", "Price descrip"})
    addfield(line, title, delimiter);
  return line;
}

// A table with the same price in every cell shrinks to that price and needs no grid: "85:85|85:85"
// becomes "85". Cells are compared as text, so "85" and "85.00" differ. A line with discounts is
// left as it is.
void pricedetaildefn::checksingleprice() {
  const std::vector<StringList> rows = gridcells(inprices);
  if (rows.empty() || rows.front().Empty()) return;
  const std::string first = rows.front()[0];
  if (first.empty() || !indiscounts.empty()) return;
  for (const StringList& row : rows)
    for (const std::string& cell : row)
      if (cell != first) return;
  inpricegrid.clear();
  inprices = first;
}

// ainc is an amount when afixed is set and a fraction otherwise, so 0.05 means five percent.
// Rounding to the step in around applies only to the fraction; a step of zero becomes 0.01, which
// also avoids dividing by zero.
void pricedetaildefn::increaseprices(double ainc, bool afixed, double around) {
  const double r = around == 0 ? 0.01 : around;
  std::vector<StringList> rows = gridcells(inprices);
  for (StringList& row : rows) {
    for (int i = 0; i < row.Count(); ++i) {
      const double c = texttofloat(row[i]);
      double price = 0;
      if (afixed)
        price = c + ainc;
      else
        price = std::nearbyint((c + ainc * c + 0.0001) / r) * r;
      row.Put(i, floattotextshort(price));
    }
  }
  inprices = joingrid(rows);
}

// Adding sphere 6 to "2.00:4.00|2.00" gives "2.00:4.00:6.00|2.00". Prices are found by position
// and inprices is not rearranged, so a boundary inserted in the middle shifts the ones after it
// against their prices; add the boundaries before the prices.
void pricedetaildefn::updategrid(int asph, int acyl) {
  asph = scalepower(asph);
  acyl = scalepower(acyl);
  StringList parts;
  splitplain(inpricegrid, '|', parts);
  std::vector<int> sph = boundaries(listitem(parts, 0));
  std::vector<int> cyl = boundaries(listitem(parts, 1));
  if (std::find(sph.begin(), sph.end(), asph) == sph.end()) sph.push_back(asph);
  if (std::find(cyl.begin(), cyl.end(), acyl) == cyl.end()) cyl.push_back(acyl);
  std::sort(sph.begin(), sph.end());
  std::sort(cyl.begin(), cyl.end());
  const auto text = [](const std::vector<int>& values) {
    StringList out;
    for (int v : values) out.Add(hundredthstotext(v));
    return joinplain(out, ':');
  };
  inpricegrid = text(sph) + "|" + text(cyl);
}

// Both boundaries must already be in inpricegrid, exactly equal after scaling; otherwise the call
// changes nothing.
void pricedetaildefn::updateprice(int asph, int acyl, int aprice) {
  asph = scalepower(asph);
  acyl = scalepower(acyl);
  StringList parts;
  splitplain(inpricegrid, '|', parts);
  const std::vector<int> sph = boundaries(listitem(parts, 0));
  const std::vector<int> cyl = boundaries(listitem(parts, 1));
  const auto r = std::find(sph.begin(), sph.end(), asph);
  const auto c = std::find(cyl.begin(), cyl.end(), acyl);
  if (r == sph.end() || c == cyl.end()) return;
  const int row = static_cast<int>(r - sph.begin());
  const int column = static_cast<int>(c - cyl.begin());

  std::vector<StringList> rows = gridcells(inprices);
  while (static_cast<int>(rows.size()) <= row) rows.emplace_back();
  const std::string price = hundredthstotext(aprice);
  const auto fill = [&](StringList& cells) {
    while (cells.Count() <= column) cells.Add(price);
  };
  // Cells are only appended, so one that already holds a price keeps it. With "80" stored, a price
  // of 90.00 for row 1, column 1 gives "80:90.00|90.00:90.00": short rows are padded with the new
  // price to keep the table rectangular up to that column.
  fill(rows[row]);
  for (StringList& cells : rows) fill(cells);
  inprices = joingrid(rows);

  const int magsph = std::abs(asph);
  if (-magsph < inminpower) inminpower = -magsph;
  if (magsph > inmaxpower && (inminpower == inmaxpower || inminpower >= 0)) inmaxpower = magsph;
  if (std::abs(acyl) > inmaxcyl) inmaxcyl = std::abs(acyl);
}

// The limits can only widen. A stored minimum of zero therefore stays when a positive minimum is
// passed.
void pricedetaildefn::updaterange(int aminpower, int amaxpower, int acyl, int aminadd,
                                  int amaxadd) {
  inminpower = std::min(inminpower, aminpower);
  inminadd = std::min(inminadd, aminadd);
  inmaxpower = std::max(inmaxpower, amaxpower);
  inmaxcyl = std::max(inmaxcyl, acyl);
  inmaxadd = std::max(inmaxadd, amaxadd);
}
