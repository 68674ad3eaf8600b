// The range grid on a string grid, and the colours of overlapping diameters.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/qzrconvert.h"
#include "catalogue/qzrrange.h"

namespace {

// Red sits in the lowest byte and blue in the third, so rgb(255, 0, 0) is 255 and rgb(0, 0, 255)
// is 16711680. Colours go through the lists as decimal text of this number, so the packing must
// stay the same on both sides.
constexpr int rgb(int r, int g, int b) { return r + 256 * g + 65536 * b; }

// Also the answer of rangecolour once the table is used up, so diameters added after that share
// one colour and can't be told apart by it.
constexpr int defaultcolour = rgb(135, 206, 235);

// The colours of diameters without a fixed colour, by the number of colours already used.
// Entries 0, 1, 2, 3, 8 and 35, the pairs 0/39, 10/43, 18/56, 24/27 and 38/53, and entries 47
// and 54 (the default colour) are the lab system's own; every other entry is this project's
// choice, a distinct colour unlike the fixed diameter colours.
constexpr std::array<int, 57> colourtable = {
    rgb(222, 184, 135),  // 0
    rgb(32, 178, 170),   // 1
    rgb(238, 232, 170),  // 2
    rgb(139, 0, 139),    // 3
    rgb(255, 165, 0),    // 4 chosen
    rgb(106, 90, 205),   // 5 chosen
    rgb(46, 139, 87),    // 6 chosen
    rgb(210, 105, 30),   // 7 chosen
    rgb(255, 0, 0),      // 8
    rgb(0, 206, 209),    // 9 chosen
    rgb(255, 105, 180),  // 10 chosen (= 43)
    rgb(154, 205, 50),   // 11 chosen
    rgb(72, 61, 139),    // 12 chosen
    rgb(244, 164, 96),   // 13 chosen
    rgb(95, 158, 160),   // 14 chosen
    rgb(199, 21, 133),   // 15 chosen
    rgb(107, 142, 35),   // 16 chosen
    rgb(176, 196, 222),  // 17 chosen
    rgb(255, 127, 80),   // 18 chosen (= 56)
    rgb(147, 112, 219),  // 19 chosen
    rgb(60, 179, 113),   // 20 chosen
    rgb(188, 143, 143),  // 21 chosen
    rgb(0, 191, 255),    // 22 chosen
    rgb(218, 165, 32),   // 23 chosen
    rgb(240, 128, 128),  // 24 chosen (= 27)
    rgb(102, 205, 170),  // 25 chosen
    rgb(186, 85, 211),   // 26 chosen
    rgb(240, 128, 128),  // 27 = 24
    rgb(205, 133, 63),   // 28 chosen
    rgb(70, 130, 180),   // 29 chosen
    rgb(173, 255, 47),   // 30 chosen
    rgb(255, 99, 71),    // 31 chosen
    rgb(123, 104, 238),  // 32 chosen
    rgb(143, 188, 143),  // 33 chosen
    rgb(255, 218, 185),  // 34 chosen
    rgb(0, 0, 255),      // 35
    rgb(220, 20, 60),    // 36 chosen
    rgb(127, 255, 212),  // 37 chosen
    rgb(218, 112, 214),  // 38 chosen (= 53)
    rgb(222, 184, 135),  // 39 = 0
    rgb(184, 134, 11),   // 40 chosen
    rgb(100, 149, 237),  // 41 chosen
    rgb(34, 139, 34),    // 42 chosen
    rgb(255, 105, 180),  // 43 = 10
    rgb(250, 128, 114),  // 44 chosen
    rgb(72, 209, 204),   // 45 chosen
    rgb(160, 82, 45),    // 46 chosen
    defaultcolour,       // 47
    rgb(216, 191, 216),  // 48 chosen
    rgb(0, 250, 154),    // 49 chosen
    rgb(255, 140, 0),    // 50 chosen
    rgb(30, 144, 255),   // 51 chosen
    rgb(205, 92, 92),    // 52 chosen
    rgb(218, 112, 214),  // 53 = 38
    defaultcolour,       // 54
    rgb(152, 251, 152),  // 55 chosen
    rgb(255, 127, 80),   // 56 = 18
};

constexpr int cellwidth = 10, cellheight = 16, headingwidth = 30, headingheight = 20;

}  // namespace

// Picks the colour for a diameter text, n being the number of colours already in use. A fixed
// diameter ignores n; the rest, including combined texts such as "70/75", take entry n of the
// table.
int rangecolour(const std::string& dia, int n) {
  if (dia.size() == 2) {
    // The texts are compared as they stand, so only exactly two characters can match; "70/75" or
    // "70 " goes on to the table.
    static const std::array<std::pair<const char*, int>, 7> fixed = {{{"55", rgb(128, 128, 128)},
                                                                      {"60", rgb(65, 105, 225)},
                                                                      {"65", rgb(255, 255, 0)},
                                                                      {"70", rgb(0, 128, 0)},
                                                                      {"72", rgb(25, 25, 112)},
                                                                      {"75", rgb(255, 0, 0)},
                                                                      {"80", rgb(128, 128, 0)}}};
    for (const auto& [d, colour] : fixed)
      if (dia == d) return colour;
  }
  // With 57 entries the last usable n is 56; a negative or larger n must not reach the index
  // below.
  if (n < 0 || n >= static_cast<int>(colourtable.size())) return defaultcolour;
  return colourtable[static_cast<std::size_t>(n)];
}

// ---- Grid coordinates --------------------------------------------------------------------------

int rangedefn::findgridrowfromsph(int sph) const {
  // Counts 0.25 D steps from the edge shown at the top: the highest sphere with reverserows, else
  // the lowest. From -30.00 upwards, -6.00 is (-600 + 3000) / 25 = 96 rows below the first data
  // row. The division truncates, so a power between two steps lands on a neighbouring row.
  return (reverserows ? endgridsph - sph : sph - startgridsph) / 25 + gridfixedrows;
}

// Inverse of findgridrowfromsph for powers on a 0.25 D step. Both depend on the same bounds and
// reverserows, so these must not change between the two calls.
int rangedefn::findgridsphfromrow(int row) const {
  return reverserows ? endgridsph - 25 * (row - gridfixedrows)
                     : startgridsph + 25 * (row - gridfixedrows);
}

// Takes the magnitude, because startgridcyl is kept positive even when the grid shows minus
// cylinders; -2.00 and +2.00 give the same column.
int rangedefn::findgridcolfromcyl(int cyl) const {
  return (std::abs(cyl) - startgridcyl) / 25 + gridfixedcols;
}

// The column gives the magnitude and minuscyl the sign: with a start of 0, the ninth data column
// is 2.00, or -2.00 on a minus grid.
int rangedefn::findgridcylfromcol(int col) const {
  const int cyl = startgridcyl + 25 * (col - gridfixedcols);
  return minuscyl ? -cyl : cyl;
}

void rangedefn::findgridrowcolfromsphcyl(int sph, int cyl, int& row, int& col) const {
  if ((!minuscyl && cyl < 0) || (minuscyl && cyl > 0)) transpose(sph, cyl);
  row = findgridrowfromsph(sph);
  col = findgridcolfromcyl(cyl);
}

int rangedefn::findgridrowfrombase(int base, const std::string& eye) const {
  const int i = findrowfrombase(base, eye);
  // An unknown base must leave here, as adding the fixed rows to -1 would give a row that looks
  // real.
  if (i < 0) return -1;
  return (reverserows ? baselist.Count() - 1 - i : i) + gridfixedrows;
}

int rangedefn::findgridbasefromrow(int row, std::string& aeye) const {
  return findbasefromrow(row - gridfixedrows, aeye);
}

// The semi-finished columns run from startgridadd, one per 0.25 D.
int rangedefn::findgridcolfromadd(int add) const {
  // With a start of 1.00, an addition of 2.50 is (250 - 100) / 25 = 6 columns after the first data
  // column.
  return (std::abs(add) - startgridadd) / 25 + gridfixedcols;
}

int rangedefn::findgridaddfromcol(int col) const {
  return startgridadd + 25 * (col - gridfixedcols);
}

void rangedefn::findgridrowcolfrombaseadd(int base, int add, const std::string& eye, int& row,
                                          int& col) const {
  row = findgridrowfrombase(base, eye);
  col = findgridcolfromadd(add);
}

// ---- Drawing -----------------------------------------------------------------------------------

void rangedefn::headingwidths(stringgrid& g, int columns) const {
  // Shares the width beside the heading among the columns and keeps the result between 10 and 50.
  // A grid 480 wide with 10 columns gives 450 / 10 - 2 = 43. The count is raised to at least 1 to
  // avoid a division by zero.
  g.SetDefaultColWidth(std::clamp((g.Width() - headingwidth) / std::max(columns, 1) - 2, 10, 50));
  g.SetDefaultRowHeight(cellheight);
  (void)g.SetColWidth(0, headingwidth);
  (void)g.SetRowHeight(0, headingheight);
}

// Shows the whole power range, whatever the rules cover. The orientation and bounds are stored
// first because the headings and drawpartgrid turn rows and columns into powers through them.
void rangedefn::drawgrid(stringgrid& g, bool areversesph, bool aminuscyl) {
  reverserows = areversesph;
  minuscyl = aminuscyl;
  startgridsph = -3000;
  endgridsph = 3000;
  startgridcyl = 0;
  endgridcyl = 800;
  // 0 to 8.00 in steps of 0.25 makes 33 cylinders, and -30.00 to +30.00 makes 241 spheres; the
  // extra column and row are for the headings. Changing the bounds above means changing these
  // counts.
  g.SetColCount(34);
  g.SetRowCount(242);
  g.SetFixedRows(gridfixedrows);
  g.SetFixedCols(gridfixedcols);
  g.SetDefaultColWidth(cellwidth);
  g.SetDefaultRowHeight(cellheight);
  (void)g.SetColWidth(0, headingwidth);
  (void)g.SetRowHeight(0, headingheight);
  for (int c = gridfixedcols; c < g.ColCount(); ++c)
    (void)g.SetCell(c, 0, hundredthstotext(findgridcylfromcol(c)));
  for (int r = gridfixedrows; r < g.RowCount(); ++r)
    (void)g.SetCell(0, r, hundredthstotext(findgridsphfromrow(r)));
  drawpartgrid(g, -3000, 3000, 0, 800);
}

// Rewrites the cells of one block of powers from the stored data. It relies on bounds and
// orientation left by drawgrid or drawsetgrid, so one of them must have run before a partial
// redraw.
void rangedefn::drawpartgrid(stringgrid& g, int startsph, int endsph, int startcyl,
                             int endcyl) const {
  int row1 = findgridrowfromsph(startsph), row2 = findgridrowfromsph(endsph);
  int col1 = findgridcolfromcyl(startcyl), col2 = findgridcolfromcyl(endcyl);
  // With reverserows the start sphere has the higher row number, so the ends must be put in
  // ascending order or the loop would draw nothing.
  swopover(row1, row2);
  swopover(col1, col2);
  // Keeps the headings from being overwritten and the loop inside the grid when the block reaches
  // beyond what is shown.
  row1 = std::max(row1, gridfixedrows);
  col1 = std::max(col1, gridfixedcols);
  row2 = std::min(row2, g.RowCount() - 1);
  col2 = std::min(col2, g.ColCount() - 1);
  for (int r = row1; r <= row2; ++r) {
    for (int c = col1; c <= col2; ++c) {
      int sph = findgridsphfromrow(r), cyl = findgridcylfromcol(c);
      // The data is looked up in plus cylinder form, while a minus grid yields minus cylinders:
      // the cell +1.00 -0.50 is looked up as +0.50 +0.50.
      transposeplus(sph, cyl);
      (void)g.SetCell(c, r, inttotext(findsphcyldata(sph, cyl)));
    }
  }
}

// Shows just the part of the range the rules cover, with a margin of 1.00 D on the spheres.
void rangedefn::drawsetgrid(stringgrid& g, bool areversesph, bool aminuscyl) {
  int ss = -3000, es = 3000, sc = 0, ec = 800;
  if (rulesminrowset <= rulesmaxrowset) {  // with no rules the whole grid is shown
    ss = findsphfromrow(rulesminrowset) - 100;
    es = findsphfromrow(rulesmaxrowset) + 100;
    // In minus form the sphere grows by the cylinder, so the upper end needs that much more room.
    // With a highest sphere of +2.00 and cylinder of 2.00, es is 200 + 100 + 200 = 500, which
    // holds +4.00 -2.00.
    if (aminuscyl) es += findcylfromcol(rulesmaxcolset);
    sc = findcylfromcol(rulesmincolset);
    ec = findcylfromcol(rulesmaxcolset);
  }
  // The margin can pass the ends of the range: rules up to +29.50 would ask for +30.50.
  ss = std::clamp(ss, -3000, 3000);
  es = std::clamp(es, -3000, 3000);
  sc = std::clamp(sc, 0, 800);
  ec = std::clamp(ec, 0, 800);
  // Everything below measures from these members, so they are set before the headings are written.
  startgridsph = minsph = ss;
  endgridsph = maxsph = es;
  startgridcyl = sc;
  endgridcyl = ec;
  reverserows = areversesph;
  minuscyl = aminuscyl;

  // The added 1 counts both ends: cylinders 0 to 2.00 are 200 / 25 + 1 = 9 columns.
  const int columns = (ec - sc) / 25 + 1 + gridfixedcols;
  const int rows = (es - ss) / 25 + 1 + gridfixedrows;
  g.SetColCount(columns);
  g.SetRowCount(rows);
  g.SetFixedRows(gridfixedrows);
  g.SetFixedCols(gridfixedcols);
  headingwidths(g, columns);
  for (int c = gridfixedcols; c < columns; ++c)
    (void)g.SetCell(c, 0, hundredthstotext(findgridcylfromcol(c)));
  for (int r = gridfixedrows; r < rows; ++r)
    (void)g.SetCell(0, r, hundredthstotext(findgridsphfromrow(r)));
  drawpartgrid(g, ss, es, sc, ec);
}

// The semi-finished counterpart of drawsetgrid: one row for each line of baselist and one column
// for each 0.25 D of addition between the lowest and highest set.
void rangedefn::drawsetsfgrid(stringgrid& g, bool areverserows) {
  startgridbase = minbase();
  endgridbase = maxbase();
  // A lowest column above the highest means that no rule is set; the grid then shrinks to a single
  // column for addition 0.
  startgridadd = rulesmincolset <= rulesmaxcolset ? findaddfromcol(rulesmincolset) : 0;
  endgridadd = rulesmincolset <= rulesmaxcolset ? findaddfromcol(rulesmaxcolset) : 0;
  const int columns = (endgridadd - startgridadd) / 25 + 1 + gridfixedcols;
  const int rows = baselist.Count() + gridfixedrows;
  g.SetColCount(columns);
  g.SetRowCount(rows);
  g.SetFixedRows(gridfixedrows);
  g.SetFixedCols(gridfixedcols);
  headingwidths(g, columns);
  for (int c = gridfixedcols; c < columns; ++c)
    (void)g.SetCell(c, 0, hundredthstotext(findgridaddfromcol(c)));
  for (int r = gridfixedrows; r < rows; ++r) (void)g.SetCell(0, r, baselist[r - gridfixedrows]);
  reverserows = areverserows;
  drawpartsfgrid(g, startgridadd, endgridadd);
}

void rangedefn::drawpartsfgrid(stringgrid& g, int startadd, int endadd) const {
  int col1 = findgridcolfromadd(startadd), col2 = findgridcolfromadd(endadd);
  swopover(col1, col2);
  col1 = std::max(col1, gridfixedcols);
  col2 = std::min(col2, g.ColCount() - 1);
  // Only the columns are limited to the part asked for; the rows are gone through in full.
  for (int r = gridfixedrows; r < g.RowCount(); ++r) {
    std::string eye;
    const int base = findgridbasefromrow(r, eye);
    // The grid row is turned into base and eye and then into the data row, so the two row
    // numberings need not agree. A base that isn't found leaves its cells as they were.
    const int cellrow = findrowfrombase(base, eye);
    if (cellrow < 0) continue;
    for (int c = col1; c <= col2; ++c)
      (void)g.SetCell(c, r, inttotext(finddata(cellrow, findcolfromadd(findgridaddfromcol(c)))));
  }
}

// No cell text is read: the rules are rebuilt from the stored data, so changes have to be in the
// data before this call.
void rangedefn::readgrid(stringgrid& /*g*/) { datatorules(1); }

void rangedefn::setfocus(stringgrid& g, bool& movingfocusflag, int sph, int cyl) const {
  int row = 0, col = 0;
  findgridrowcolfromsphcyl(sph, cyl, row, col);
  // The flag is true only if both moves succeed; when the column is refused the row isn't tried.
  movingfocusflag = g.SetCol(col) && g.SetRow(row);
}

void rangedefn::setsffocus(stringgrid& g, bool& movingfocusflag, int base, int add,
                           const std::string& eye) const {
  int row = 0, col = 0;
  findgridrowcolfrombaseadd(base, add, eye, row, col);
  movingfocusflag = g.SetCol(col) && g.SetRow(row);
}

// ---- Colours -----------------------------------------------------------------------------------

bool rangedefn::colorassigned(int acolor, std::string& assigneddia) const {
  // Colours are stored as decimal text, with the diameter at the same index in Colordialist. The
  // first match wins, which matters because the table repeats some colours. Without a match
  // assigneddia keeps its old value.
  const std::string text = inttotext(acolor);
  for (int i = 0; i < Colorusedlist.Count(); ++i)
    if (Colorusedlist[i] == text) {
      assigneddia = Colordialist.Count() > i ? Colordialist[i] : std::string();
      return true;
    }
  return false;
}

// Gives the colour for a cell now coloured currcolor when adia is to cover it as well. Starting
// with empty lists, "70" gets its fixed green; "75" on that green becomes "70/75", which takes
// table entry 1 as one colour is in use by then.
int rangedefn::assignnextcolor(int currcolor, const std::string& adia) {
  const std::string current = inttotext(currcolor);
  std::string owner;
  bool owned = false;
  const int n = std::min(Colordialist.Count(), Colorusedlist.Count());
  for (int i = 0; i < n; ++i) {
    if (Colordialist[i] == adia) return currcolor;
    if (Colorusedlist[i] == current) {
      owner = Colordialist[i];
      owned = true;
      break;
    }
  }
  // The count is read before the new colour is added, so it is the number already used. Fixed
  // colours count too and so use up table positions.
  const auto add = [&](const std::string& dia) {
    const int colour = rangecolour(dia, Colorusedlist.Count());
    Colorusedlist.Add(inttotext(colour));
    Colordialist.Add(dia);
    return colour;
  };
  // Nothing in the lists owns the present colour, so the cell counts as uncovered and the diameter
  // stands alone.
  if (!owned) return add(adia);
  const std::string combined = owner + "/" + adia;
  // A combination met before gets its earlier colour back, so equal overlaps look alike. The owner
  // comes first in the name, so "70/75" and "75/70" are different combinations.
  for (int i = 0; i < n; ++i)
    if (Colordialist[i] == combined) return texttoint(Colorusedlist[i]);
  return add(combined);
}
