/*
 * Holds a grid of lens powers as a flat array of cells and converts between rule lines, marked
 * cells and blocks of text. Rules pass through rulestodata or, with bases as rows, sfrulestodata;
 * both clear the grid and hand each region to setelements, which marks cells one by one through
 * setworkdata. datatorules goes the other way and rebuilds the rule list from the marked cells.
 * Powers are counted in hundredths and brought to plus cylinder before they are looked up.
 * sfrulestodata needs baselist to be filled first, as setbases does.
 */
#include "catalogue/qzrrange.h"

#include <algorithm>
#include <cstdlib>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/detaillines.h"

namespace {

// Rule corners are kept within this many rows and columns of the grid before the cells are
// walked: every cell beyond folds onto an edge anyway, and the walk stays short for any input.
constexpr int foldmargin = 400;

// Rows start at -120, so they are shifted before being stored 33 columns at a time: row 0, column
// 2 is cell 120 * 33 + 2 = 3962. The clamp keeps the index inside the array for any input.
int cellindex(int row, int col) {
  row = std::clamp(row, rangeminrow, rangemaxrow);
  col = std::clamp(col, 0, rangemaxcol);
  return (row - rangeminrow) * (rangemaxcol + 1) + col;
}

struct rulepowers {
  int startsph = 0, startcyl = 0, endsph = 0, endcyl = 0;
  char type = ' ';
};

// The fields of a rule with a blank appended; false for fewer than five fields.
bool readrule(const std::string& rule, rulepowers& p, StringList& fields) {
  splitplain(rule + " ", ':', fields);
  if (fields.Count() <= 4) return false;
  p.startsph = texttohundredths(fields[0]);
  p.startcyl = texttohundredths(fields[1]);
  p.endsph = texttohundredths(fields[2]);
  p.endcyl = texttohundredths(fields[3]);
  // An empty type becomes a blank, which matches no shape in setelements or rulesasblocks, so such
  // a rule marks no cells and gives no blocks.
  p.type = fields[4].empty() ? ' ' : fields[4][0];
  return true;
}

std::string block(int startsph, int endsph, int startcyl, int endcyl) {
  return padhundredths6(startsph) + padhundredths6(endsph) + padhundredths6(startcyl) +
         padhundredths6(endcyl);
}

}  // namespace

rangedefn::rangedefn() { cleardata(); }

// ---- Cells and rules ---------------------------------------------------------------------------

void rangedefn::cleardata() {
  data.fill(0);
  // The limits start inverted so that the first call of widen sets all four, and withinsetrange is
  // false for every power until then. ValueData is separate and is emptied by clearvaluedata.
  rulesminrowset = rulesmincolset = 9999;
  rulesmaxrowset = rulesmaxcolset = -9999;
}

void rangedefn::clearvaluedata() { std::fill(ValueData.begin(), ValueData.end(), std::string()); }

// valueforrules is matched to rules by index, so both lists go together; ids left behind would
// attach to unrelated new rules.
void rangedefn::clearrules() {
  rules.Clear();
  valueforrules.Clear();
}

std::string rangedefn::makerule(int startsph, int endsph, int startcyl, int endcyl,
                                char formcode) {
  swopover(startsph, endsph);
  swopover(startcyl, endcyl);
  // The sloping side drops one column per row, so the shape needs as many rows as columns. Type C
  // from 0.00 to 1.00 sphere and 0.00 to 2.00 cylinder gets its end sphere raised to 2.00.
  if (formcode != 'B' && endsph - startsph < endcyl - startcyl)
    endsph = startsph + (endcyl - startcyl);
  return hundredthstotext(startsph) + ":" + hundredthstotext(startcyl) + ":" +
         hundredthstotext(endsph) + ":" + hundredthstotext(endcyl) + ":" + formcode;
}

// The grid is rebuilt from the full rule list, so marks set by hand that no rule covers are lost
// here.
void rangedefn::addrule(int startsph, int endsph, int startcyl, int endcyl, char formcode) {
  rules.Add(makerule(startsph, endsph, startcyl, endcyl, formcode));
  rulestodata(1);
}

void rangedefn::widen(int toprow, int leftcol, int bottomrow, int rightcol) {
  rulesminrowset = std::min(rulesminrowset, toprow);
  rulesmaxrowset = std::max(rulesmaxrowset, bottomrow);
  rulesmincolset = std::min(rulesmincolset, leftcol);
  rulesmaxcolset = std::max(rulesmaxcolset, rightcol);
}

// A rule with too few fields is skipped but still uses up its index, which keeps valueforrules in
// step. With b zero the limits stay inverted, as cleardata left them.
void rangedefn::rulestodata(std::uint8_t b) {
  cleardata();
  StringList fields;
  for (int i = 0; i < rules.Count(); ++i) {
    rulepowers p;
    if (!readrule(rules[i], p, fields)) continue;
    swopover(p.startsph, p.endsph);
    // Cylinders are ordered by magnitude, not by value: 0.00 and -2.00 stay in that order, so
    // after the change to plus form the columns rise from 0 to 8.
    if (std::abs(p.startcyl) > std::abs(p.endcyl)) std::swap(p.startcyl, p.endcyl);
    transposeplus(p.startsph, p.startcyl);
    transposeplus(p.endsph, p.endcyl);
    const int toprow = p.startsph / 25, bottomrow = p.endsph / 25;
    // In normal mode the column is not clamped here, so a shape that runs past 8.00 D keeps its
    // slope: 10.00 D gives column 40, and setworkdata folds the excess onto column 32.
    const int leftcol = highcyl ? findcolfromcyl(p.startcyl) : std::abs(p.startcyl) / 25;
    const int rightcol = highcyl ? findcolfromcyl(p.endcyl) : std::abs(p.endcyl) / 25;
    // A rule without an id of its own leaves the id already in defvalueid in force.
    if (!listitem(valueforrules, i).empty()) defvalueid = valueforrules[i];
    setelements(p.type, toprow, leftcol, bottomrow, rightcol, data, b);
    if (b != 0) widen(toprow, leftcol, bottomrow, rightcol);
  }
}

// The rule "4.50:1.00::3.00:R" looks up "04.50R" in baselist for its row and marks columns 4 to
// 12. A rule covers one base, so it is drawn as a rectangle one row high.
void rangedefn::sfrulestodata(std::uint8_t b) {
  cleardata();
  StringList fields;
  for (int i = 0; i < rules.Count(); ++i) {
    splitplain(rules[i] + " ", ':', fields);
    if (fields.Count() <= 4) continue;
    const std::string eye = fields[4].substr(0, 1);
    const int row = findrowfrombase(texttohundredths(fields[0]), eye);
    if (row < 0) continue;  // a base not in the list has no row
    const int leftcol = findcolfromadd(texttohundredths(fields[1]));
    const int rightcol = findcolfromadd(texttohundredths(fields[3]));
    if (!listitem(valueforrules, i).empty()) defvalueid = valueforrules[i];
    setelements('B', row, leftcol, row, rightcol, data, b);
    if (b != 0) widen(row, leftcol, row, rightcol);
  }
}

// Corners are inclusive. A span whose start has passed its end writes nothing, which is how
// triangles 1 and 2 run out when there are more rows than columns.
void rangedefn::setelements(char ruletype, int atop, int aleft, int abottom, int aright,
                            rangedataarray& workdata, std::uint8_t b) {
  atop = std::clamp(atop, rangeminrow - foldmargin, rangemaxrow + foldmargin);
  abottom = std::clamp(abottom, rangeminrow - foldmargin, rangemaxrow + foldmargin);
  aleft = std::clamp(aleft, -foldmargin, rangemaxcol + foldmargin);
  aright = std::clamp(aright, -foldmargin, rangemaxcol + foldmargin);
  const auto span = [&](int row, int from, int to) {
    for (int c = from; c <= to; ++c) setworkdata(row, c, b, workdata);
  };
  switch (ruletype) {
    case 'B':
      for (int r = atop; r <= abottom; ++r) span(r, aleft, aright);
      break;
    case 'C': {
      // The last d rows lose one column each from the high-cylinder side. Rows 0 to 4 with columns
      // 0 to 2 give d = 2: rows 0 to 2 are full, row 3 has columns 0 to 1 and row 4 only column 0.
      // The region must be at least as tall as wide, which makerule ensures.
      const int d = aright - aleft;
      for (int r = atop; r <= abottom - d; ++r) span(r, aleft, aright);
      for (int k = 1; k <= d; ++k) span(abottom - d + k, aleft, aright - k);
      break;
    }
    // On rows 0 to 2 and columns 0 to 2, type 1 marks columns 0-2, 1-2, 2; type 2 marks 0-2, 0-1,
    // 0; type 3 marks 0, 0-1, 0-2; type 4 marks 2, 1-2, 0-2.
    case '1':
      for (int i = 0; atop + i <= abottom; ++i) span(atop + i, aleft + i, aright);
      break;
    case '2':
      for (int j = 0; atop + j <= abottom; ++j) span(atop + j, aleft, aright - j);
      break;
    case '3':
      for (int k = 0; atop + k <= abottom; ++k) span(atop + k, aleft, aleft + k);
      break;
    case '4':
      for (int l = 0; atop + l <= abottom; ++l) span(atop + l, aright - l, aright);
      break;
    default:
      break;
  }
}

// Ids go into ValueData whichever array is passed as workdata, so marking a scratch copy would tag
// the real cells too. Setting a cell to zero leaves its ids in place.
void rangedefn::setworkdata(int row, int col, std::uint8_t b, rangedataarray& workdata) {
  const int i = cellindex(row, col);
  workdata[static_cast<std::size_t>(i)] = b;
  if (b == 0 || defvalueid.empty()) return;
  std::string& values = ValueData[static_cast<std::size_t>(i)];
  if (values.empty()) {
    values = defvalueid;
    return;
  }
  // Ids are compared as whole items, so "1" is not taken as present because "12" is. A cell under
  // rules "A" and "B" ends up with "A:B".
  StringList ids;
  splitplain(values, ':', ids);
  for (const std::string& id : ids)
    if (id == defvalueid) return;
  values += ":" + defvalueid;
}

std::uint8_t rangedefn::finddata(int row, int col) const {
  return data[static_cast<std::size_t>(cellindex(row, col))];
}

namespace {
// Value strings are not folded as marks are: a write from outside would replace the text of an
// edge cell.
bool insidegrid(int row, int col) {
  return row >= rangeminrow && row <= rangemaxrow && col >= 0 && col <= rangemaxcol;
}
}  // namespace

bool rangedefn::SetValueData(int Row, int Col, const std::string& Value) {
  if (!insidegrid(Row, Col)) return false;
  ValueData[static_cast<std::size_t>(cellindex(Row, Col))] = Value;
  return true;
}

std::string rangedefn::findvaluedata(int Row, int Col) const {
  return insidegrid(Row, Col) ? ValueData[static_cast<std::size_t>(cellindex(Row, Col))]
                              : std::string();
}

// A power of 1.00 with cylinder -0.50 becomes 0.50 with +0.50 and reads row 2, column 2. Beyond
// the grid the answer is that of the nearest edge cell, not zero.
std::uint8_t rangedefn::findsphcyldata(int sph, int cyl) const {
  transposeplus(sph, cyl);
  return finddata(findrowfromsph(sph), findcolfromcyl(cyl));
}

// This tests the box around all the rules, so a power in the cut corner of a type C rule still
// counts as inside; findsphcyldata tells whether the cell itself is marked.
bool rangedefn::withinsetrange(int asph, int acyl) const {
  transposeplus(asph, acyl);
  const int row = findrowfromsph(asph), col = findcolfromcyl(acyl);
  return row >= rulesminrowset && row <= rulesmaxrowset && col >= rulesmincolset &&
         col <= rulesmaxcolset;
}

// Columns are the outer loop, so the lowest cylinder wins, then the lowest sphere in it. An empty
// grid gives 0 and 0, the same as a marked cell at that power.
void rangedefn::findfirst(int& sph, int& cyl) const {
  sph = cyl = 0;
  for (int c = 0; c <= rangemaxcol; ++c)
    for (int r = rangeminrow; r <= rangemaxrow; ++r)
      if (finddata(r, c) != 0) {
        sph = findsphfromrow(r);
        cyl = findcylfromcol(c);
        return;
      }
}

// The search order of findfirst reversed: highest cylinder first, then highest sphere.
void rangedefn::findlast(int& sph, int& cyl) const {
  sph = cyl = 0;
  for (int c = rangemaxcol; c >= 0; --c)
    for (int r = rangemaxrow; r >= rangeminrow; --r)
      if (finddata(r, c) != 0) {
        sph = findsphfromrow(r);
        cyl = findcylfromcol(c);
        return;
      }
}

// A greedy scan: from the first unclaimed cell it grows a span to the right, then down, tries to
// turn that into a cut or a triangle, writes the rule and clears its cells from the work copy.
// Each pass clears at least one cell, so the loop ends. With b zero the old rules stay.
void rangedefn::datatorules(std::uint8_t b) {
  if (b == 0) return;
  rangedataarray work = data;
  clearrules();
  // Positions beyond the edge read as unset, which stops growth at the border. Cells holding a
  // code other than b are ignored.
  const auto at = [&](int r, int c) {
    return r >= rangeminrow && r <= rangemaxrow && c >= 0 && c <= rangemaxcol &&
           work[static_cast<std::size_t>(cellindex(r, c))] == b;
  };
  // Row r holds b in every column from first to last (a non-empty span inside the grid).
  const auto rowholds = [&](int r, int first, int last) {
    if (first > last || first < 0 || last > rangemaxcol || r < rangeminrow || r > rangemaxrow)
      return false;
    for (int c = first; c <= last; ++c)
      if (!at(r, c)) return false;
    return true;
  };
  for (int r = rangeminrow; r <= rangemaxrow; ++r) {
    for (int c = 0; c <= rangemaxcol; ++c) {
      // A cell left over by a triangle starts a rule of its own before the scan moves on.
      while (at(r, c)) {
        int startcol = c, endcol = c, endrow = r;
        while (at(r, endcol + 1)) ++endcol;
        while (rowholds(endrow + 1, startcol, endcol)) ++endrow;
        char type = 'B';
        const int width = endcol - startcol + 1;
        if (endrow < rangemaxrow && width > 1) {
          // The rows below must shrink by one column each, right down to a single cell. With three
          // columns full over rows 0 to 4, rows 5 and 6 must hold two cells and one, and the rule
          // then ends at row 6.
          bool cut = true;
          for (int k = 1; k <= width - 1 && cut; ++k)
            cut = rowholds(endrow + k, startcol, endcol - k);
          if (cut) {
            type = 'C';
            endrow += width - 1;
          }
        }
        const auto steps = [&](auto test) {
          int k = 1;
          while (test(k)) ++k;
          return k - 1;
        };
        // A single column can only be the tip of a triangle that widens downwards, so types 3 and
        // 4 are tried here; a single wide row can only be the top of one that narrows.
        if (startcol == endcol) {
          if (const int k = steps([&](int i) { return rowholds(r + i, c, c + i); }); k > 0) {
            type = '3';
            endcol = c + k;
            endrow = r + k;
          } else if (const int l = steps([&](int i) { return rowholds(r + i, c - i, c); }); l > 0) {
            type = '4';
            startcol = c - l;
            endrow = r + l;
          }
        } else if (endrow == r && type == 'B') {
          if (const int k = steps([&](int i) { return rowholds(r + i, c + i, endcol); }); k > 0) {
            type = '1';
            endrow = r + k;
            // The triangle may be narrower than the span: with columns 0 to 4 and two steps down
            // it takes columns 2 to 4, and the loop returns for columns 0 and 1.
            startcol = endcol - k;
          } else if (const int j = steps([&](int i) { return rowholds(r + i, c, endcol - i); });
                     j > 0) {
            type = '2';
            endrow = r + j;
            endcol = startcol + j;
          }
        }
        rules.Add(hundredthstotext(findsphfromrow(r)) + ":" +
                  hundredthstotext(findcylfromcol(startcol)) + ":" +
                  hundredthstotext(findsphfromrow(endrow)) + ":" +
                  hundredthstotext(findcylfromcol(endcol)) + ":" + type);
        const std::string keep = defvalueid;
        defvalueid.clear();  // clearing the work copy tags no values
        setelements(type, r, startcol, endrow, endcol, work, 0);
        defvalueid = keep;
      }
    }
  }
}

void rangedefn::setselection(int startsph, int endsph, int startcyl, int endcyl) {
  swopover(startsph, endsph);
  swopover(startcyl, endcyl);
  // These caps bound the walk at 481 by 321 steps. They are wider than the grid because a
  // transposed minus cylinder can bring a high sphere back into it.
  startsph = std::max(startsph, -6000);
  endsph = std::min(endsph, 6000);
  startcyl = std::max(startcyl, -4000);
  endcyl = std::min(endcyl, 4000);
  for (int s = startsph; s <= endsph; s += 25) {
    for (int c = startcyl; c <= endcyl; c += 25) {
      int sph = s, cyl = c;
      transposeplus(sph, cyl);
      // Tested after transposing, and skipped rather than folded, so a selection past the sphere
      // limits does not alter the edge rows.
      if (sph < minsph || sph > maxsph) continue;
      const int row = findrowfromsph(sph), col = findcolfromcyl(cyl);
      switch (selectmethod) {
        case 10: setdata(row, col, finddata(row, col) != 0 ? 0 : 1); break;
        case 20: setdata(row, col, 1); break;
        case 30: setdata(row, col, 0); break;
        default: break;
      }
    }
  }
}

// Walks the powers as setselection does, but takes set or clear from tobeset and ignores
// selectmethod.
void rangedefn::markselection(int startsph, int endsph, int startcyl, int endcyl, bool tobeset) {
  swopover(startsph, endsph);
  swopover(startcyl, endcyl);
  startsph = std::max(startsph, -6000);
  endsph = std::min(endsph, 6000);
  startcyl = std::max(startcyl, -4000);
  endcyl = std::min(endcyl, 4000);
  for (int s = startsph; s <= endsph; s += 25) {
    for (int c = startcyl; c <= endcyl; c += 25) {
      int sph = s, cyl = c;
      transposeplus(sph, cyl);
      if (sph < minsph || sph > maxsph) continue;
      setdata(findrowfromsph(sph), findcolfromcyl(cyl), tobeset ? 1 : 0);
    }
  }
}

void rangedefn::rulesasblocks(StringList& blocklist) const {
  blocklist.Clear();
  StringList fields;
  for (const std::string& rule : rules) {
    rulepowers p;
    if (!readrule(rule, p, fields)) continue;
    transposeplus(p.startsph, p.startcyl);
    transposeplus(p.endsph, p.endcyl);
    const int ss = p.startsph, es = p.endsph, sc = p.startcyl, ec = p.endcyl;
    // A rule wider than the grid could ever show is cut to 400 lines.
    const int rows = std::min((ec - sc) / 25 + 1, 400);
    switch (p.type) {
      case 'B':
        blocklist.Add(block(ss, es, sc, ec));
        break;
      case 'C': {
        // Spheres 0.00 to 2.00 and cylinders 0.00 to 1.00 give one full block up to sphere 1.00,
        // then single rows at 1.25, 1.50, 1.75 and 2.00 ending at cylinder 0.75, 0.50, 0.25 and
        // 0.00.
        const int d = ec - sc;
        blocklist.Add(block(ss, es - d, sc, ec));
        for (int s = 25, k = 1; ec - s >= sc && k < rows; s += 25, ++k)
          blocklist.Add(block(es - d + s, es - d + s, sc, ec - s));
        break;
      }
      case '1':
        for (int k = 0; k < rows; ++k) blocklist.Add(block(ss + 25 * k, ss + 25 * k, sc + 25 * k, ec));
        break;
      case '2':
        for (int k = 0; k < rows; ++k) blocklist.Add(block(ss + 25 * k, ss + 25 * k, sc, ec - 25 * k));
        break;
      case '3':
        for (int k = 0; k < rows; ++k) blocklist.Add(block(ss + 25 * k, ss + 25 * k, sc, sc + 25 * k));
        break;
      case '4':
        for (int k = 0; k < rows; ++k) blocklist.Add(block(ss + 25 * k, ss + 25 * k, ec - 25 * k, ec));
        break;
      default:
        break;
    }
  }
}

// ---- Conversions -------------------------------------------------------------------------------

int rangedefn::findrowfromsph(int sph) const {
  return std::clamp(sph / 25, rangeminrow, rangemaxrow);
}

// In high-cylinder mode 9.00 D is 36 - 32 = column 4, and anything below 8.00 D lands on column 0.
int rangedefn::findcolfromcyl(int cyl) const {
  int c = std::abs(cyl) / 25;
  if (highcyl) c -= 32;
  return std::clamp(c, 0, rangemaxcol);
}

void rangedefn::swopover(int& a, int& b) {
  if (a > b) std::swap(a, b);
}

// The same lens in the other cylinder form: 2.00 with -0.50 becomes 1.50 with +0.50. Applied twice
// it restores the input.
void rangedefn::transpose(int& sph, int& cyl) {
  sph += cyl;
  cyl = -cyl;
}

void rangedefn::transposeplus(int& sph, int& cyl) {
  if (cyl < 0) transpose(sph, cyl);
}

// ---- Semi-finished mode ------------------------------------------------------------------------

void rangedefn::setbases(const StringList& aruleslist) {
  // Row numbers follow the order of the rules, one entry for each. addlist is only emptied here,
  // so validadd finds nothing until it is filled.
  rules.Assign(aruleslist);
  baselist.Clear();
  addlist.Clear();
  StringList fields;
  for (const std::string& rule : rules) {
    splitplain(rule, ':', fields);
    baselist.Add(makebase(texttohundredths(listitem(fields, 0))) + listitem(fields, 4));
  }
}

std::string rangedefn::makebase(int base) { return zeropad(hundredthstotext(base), 5); }

// Entries are compared as text, so the base must go through makebase first: 450 with "R" looks for
// "04.50R". The first match wins.
int rangedefn::findrowfrombase(int base, const std::string& eye) const {
  const std::string entry = makebase(base) + eye;
  for (int i = 0; i < baselist.Count(); ++i)
    if (baselist[i] == entry) return i;
  return -1;
}

void rangedefn::findbaseeye(const std::string& entry, std::string& base, std::string& eye) {
  eye = entry.empty() ? std::string() : entry.substr(entry.size() - 1);
  base = entry.empty() ? std::string() : entry.substr(0, entry.size() - 1);
}

int rangedefn::findbasefromrow(int row, std::string& aeye) const {
  if (row < 0 || row >= baselist.Count()) {
    aeye = "B";
    return -9999;
  }
  std::string base;
  findbaseeye(baselist[row], base, aeye);
  return texttohundredths(base);
}

int rangedefn::findcolfromadd(int add) { return std::min(std::abs(add) / 25, rangemaxcol); }

// The first and last rows are taken as the extremes, so minbase and maxbase rely on baselist being
// in ascending order. An empty list gives 0 instead of the -9999 of findbasefromrow.
int rangedefn::minbase() const {
  std::string eye;
  return baselist.Empty() ? 0 : findbasefromrow(0, eye);
}

int rangedefn::maxbase() const {
  std::string eye;
  return baselist.Empty() ? 0 : findbasefromrow(baselist.Count() - 1, eye);
}

bool rangedefn::validbase(int base, const std::string& eye) const {
  return findrowfrombase(base, eye) >= 0;
}

bool rangedefn::validadd(int add) const {
  const std::string text = hundredthstotext(add);
  for (const std::string& a : addlist)
    if (a == text) return true;
  return false;
}

// Only row 0 is searched for a marked addition. An empty baselist gives base -9999 and eye "B",
// with addition 0.
void rangedefn::findsffirst(int& base, int& add, std::string& aeye) const {
  base = findbasefromrow(0, aeye);
  add = 0;
  if (baselist.Empty()) return;
  for (int c = 0; c <= rangemaxcol; ++c)
    if (finddata(0, c) != 0) {
      add = findaddfromcol(c);
      return;
    }
}
