// The power range grid: rules to cells (box, cut corner, the four triangles, at the edges),
// cells back to rules, block lines, lookups and selections, the semi-finished mode, the grid
// on an in-memory string grid, and the colours of diameters.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "catalogue/qzrrange.h"
#include "tests/catalogue/cataloguetest.h"

namespace {

using Cells = std::set<std::pair<int, int>>;  // (row, column)

// Collects the cells that are not zero. The loops stay inside the grid because finddata folds
// outside positions onto the edge, which would report edge cells under wrong numbers.
Cells marked(const rangedefn& g) {
  Cells out;
  for (int r = rangeminrow; r <= rangemaxrow; ++r)
    for (int c = 0; c <= rangemaxcol; ++c)
      if (g.finddata(r, c) != 0) out.insert({r, c});
  return out;
}

// Both ends are included: {4, 1, 3} gives columns 1, 2 and 3 of row 4.
Cells spans(std::initializer_list<std::tuple<int, int, int>> rows) {  // row, first, last column
  Cells out;
  for (const auto& [r, first, last] : rows)
    for (int c = first; c <= last; ++c) out.insert({r, c});
  return out;
}

class RangeGrid : public cataloguetest::Locale {};
CATALOGUE_LOCALES(RangeGrid);

// A rule reads sphere, cylinder, sphere, cylinder, shape. Rows and columns are quarter dioptre
// steps, so a sphere of 1.00 is row 4 and a cylinder of 0.25 is column 1.
TEST_P(RangeGrid, RulesToCells) {
  struct Case {
    std::string rule;
    Cells cells;
  };
  // In the cut box row plus column may not exceed 10, so row 7 ends at column 3 and row 10 at 0.
  // Shapes 1 to 4 move one end of the row by one column per step. With a sphere range longer than
  // the cylinder range, shape 3 runs on past the rule's cylinder, to column 5, while shape 1 stops
  // at row 6 when its columns run out. An unknown or missing shape marks nothing.
  const Case cases[] = {
      {"0:0:0.5:0.5:B", spans({{0, 0, 2}, {1, 0, 2}, {2, 0, 2}})},
      {"0:0:2.5:1:C", spans({{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {5, 0, 4},
                             {6, 0, 4}, {7, 0, 3}, {8, 0, 2}, {9, 0, 1}, {10, 0, 0}})},
      {"1:0.25:1.5:0.75:1", spans({{4, 1, 3}, {5, 2, 3}, {6, 3, 3}})},
      {"1:0.25:1.5:0.75:2", spans({{4, 1, 3}, {5, 1, 2}, {6, 1, 1}})},
      {"1:0.25:1.5:0.75:3", spans({{4, 1, 1}, {5, 1, 2}, {6, 1, 3}})},
      {"1:0.25:1.5:0.75:4", spans({{4, 3, 3}, {5, 2, 3}, {6, 1, 3}})},
      {"1:0.25:2:0.75:3", spans({{4, 1, 1}, {5, 1, 2}, {6, 1, 3}, {7, 1, 4}, {8, 1, 5}})},
      {"1:0.25:2:0.75:1", spans({{4, 1, 3}, {5, 2, 3}, {6, 3, 3}})},
      // Edges: the top row and the last column, and powers beyond the grid folded onto them.
      {"29.5:7.5:30:8:B", spans({{118, 30, 32}, {119, 30, 32}, {120, 30, 32}})},
      {"31:8.5:32:9:B", spans({{120, 32, 32}})},
      {"-35:0:-29.75:0:B", spans({{-120, 0, 0}, {-119, 0, 0}})},
      // Rows beyond the top fold onto it with their own columns.
      {"29.5:7.5:30.5:8:4", spans({{118, 32, 32}, {119, 31, 32}, {120, 28, 32}})},
      {"0:0:1:1:X", {}},
      {"0:0:1:1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    rangedefn g;
    g.rules.Add(n(c.rule));
    g.rulestodata(1);
    EXPECT_EQ(marked(g), c.cells);
  }
}

TEST_P(RangeGrid, BoxRuleAndLookups) {
  rangedefn g;
  EXPECT_FALSE(g.withinsetrange(0, 0));  // no rules
  // Powers are given in hundredths of a dioptre. Both spheres come before both cylinders here,
  // while the rule text alternates them.
  g.addrule(-400, 200, 0, 200, 'B');
  EXPECT_EQ(g.rules[0], n("-4.00:0.00:2.00:2.00:B"));
  EXPECT_EQ(g.rulesminrowset, -16);
  EXPECT_EQ(g.rulesmaxrowset, 8);
  EXPECT_EQ(g.rulesmincolset, 0);
  EXPECT_EQ(g.rulesmaxcolset, 8);
  // A minus cylinder is transposed first: -1.25 and -0.75 add up to a sphere of -2.00, and the
  // cylinder turns positive.
  EXPECT_TRUE(g.withinsetrange(-125, -75));  // -2.00 / +0.75: row -8, column 3
  EXPECT_EQ(g.findsphcyldata(-125, -75), 1);
  EXPECT_EQ(g.findrowfromsph(-200), -8);
  EXPECT_FALSE(g.withinsetrange(300, 0));
  EXPECT_FALSE(g.withinsetrange(0, 225));
  EXPECT_EQ(g.findsphcyldata(300, 0), 0);
  // Between steps: truncated toward zero.
  EXPECT_EQ(g.findrowfromsph(-10), 0);
  // -49 / 25 is -1.96, which becomes -1; rounding down would give -2.
  EXPECT_EQ(g.findrowfromsph(-49), -1);
  EXPECT_EQ(g.findrowfromsph(49), 1);
  EXPECT_EQ(g.findcolfromcyl(-60), 2);
  EXPECT_EQ(g.findrowfromsph(5000), 120);
  EXPECT_TRUE(g.withinsetrange(-410, 0));  // row -16
  EXPECT_FALSE(g.withinsetrange(-425, 0));

  // The start values are neither expected result, so the checks show that both are written, also
  // for the empty grid below.
  int sph = 9, cyl = 9;
  g.findfirst(sph, cyl);
  EXPECT_EQ(sph, -400);
  EXPECT_EQ(cyl, 0);
  g.findlast(sph, cyl);
  EXPECT_EQ(sph, 200);
  EXPECT_EQ(cyl, 200);
  rangedefn empty;
  empty.findfirst(sph, cyl);
  EXPECT_EQ(sph, 0);
  EXPECT_EQ(cyl, 0);

  // High-cylinder mode: cylinders from 8.00 D.
  rangedefn high;
  // Must be set before rulestodata, as it shifts the columns: 9.00 is (900 - 800) / 25 = column 4.
  high.highcyl = true;
  high.rules.Add("-2:8:2:10:B");
  high.rulestodata(1);
  EXPECT_EQ(high.findcolfromcyl(900), 4);
  EXPECT_TRUE(high.withinsetrange(0, 900));
  EXPECT_EQ(high.findsphcyldata(-100, 900), 1);
  EXPECT_EQ(high.findsphcyldata(0, 700), 1);  // below 8.00 D: folded onto the first column
  EXPECT_EQ(high.findcylfromcol(4), 100);  // the reverse is not shifted
}

TEST_P(RangeGrid, HugePowersFoldAndStayShort) {
  rangedefn g;
  // The top sphere is about 400,000 quarter steps away from zero, so the work and the number of
  // block lines must be bounded by the grid and not by the powers.
  g.rules.Add("-99999:-99999:99999:99999:C");
  g.rules.Add("1:0:99999:99999:3");
  g.rulestodata(1);
  EXPECT_EQ(g.finddata(120, 32), 1);  // folded onto the corner
  EXPECT_EQ(g.finddata(4, 0), 1);
  StringList blocks;
  g.rulesasblocks(blocks);
  EXPECT_LE(blocks.Count(), 800);
  // Method 30 clears the selected cells, so a selection beyond all edges empties both corners
  // checked here.
  g.selectmethod = 30;
  g.setselection(-99999999, 99999999, -99999999, 99999999);
  EXPECT_EQ(g.finddata(120, 32), 0);
  EXPECT_EQ(g.finddata(4, 0), 0);
}

// The arguments are two spheres, then two cylinders, each pair in either order. For C and 3 the
// upper sphere is raised until its span is at least the cylinder's: -3.00 to -2.75 with cylinders
// 0.00 to 0.50 becomes -3.00 to -2.50. A box keeps its size.
TEST_P(RangeGrid, MakeRule) {
  EXPECT_EQ(rangedefn::makerule(0, 100, 0, 200, 'C'), n("0.00:0.00:2.00:2.00:C"));
  EXPECT_EQ(rangedefn::makerule(100, 0, 200, 0, 'B'), n("0.00:0.00:1.00:2.00:B"));
  EXPECT_EQ(rangedefn::makerule(-200, -300, 50, 0, '3'), n("-3.00:0.00:-2.00:0.50:3"));
  EXPECT_EQ(rangedefn::makerule(-275, -300, 0, 50, '3'), n("-3.00:0.00:-2.50:0.50:3"));
  EXPECT_EQ(rangedefn::makerule(-275, -300, 0, 50, 'B'), n("-3.00:0.00:-2.75:0.50:B"));
}

TEST_P(RangeGrid, CellsBackToRules) {
  struct Case {
    std::string rule, back;  // back empty: the same rule
  };
  const Case cases[] = {
      {"-4.00:0.00:2.00:2.00:B", ""},
      {"0.00:0.00:2.50:1.00:C", ""},
      {"1.00:0.25:1.50:0.75:1", ""},
      {"1.00:0.25:1.50:0.75:3", ""},
      {"1.00:0.25:1.50:0.75:4", ""},
      {"1.00:0.25:1.50:0.75:2", "1.00:0.25:1.50:0.75:C"},  // the same cells as a cut box
      {"1.00:0.50:1.00:0.50:B", ""},
      {"29.50:7.50:30.00:8.00:B", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    rangedefn g;
    g.rules.Add(n(c.rule));
    g.rulestodata(1);
    const Cells before = marked(g);
    // The argument picks the cell value to gather, the same 1 that rulestodata wrote.
    g.datatorules(1);
    ASSERT_EQ(g.rules.Count(), 1);
    EXPECT_EQ(g.rules[0], n(c.back.empty() ? c.rule : c.back));
    g.rulestodata(1);
    EXPECT_EQ(marked(g), before);
  }
  // Several shapes, each given back.
  rangedefn g;
  // The three shapes do not touch, so each can come back as a single rule.
  g.rules.Add(n("-6.00:0.00:-2.00:1.00:B"));
  g.rules.Add(n("0.00:0.00:2.50:1.00:C"));
  g.rules.Add(n("5.00:3.00:6.00:4.00:3"));
  g.rulestodata(1);
  const Cells before = marked(g);
  g.datatorules(1);
  EXPECT_EQ(g.rules.Count(), 3);
  g.rulestodata(1);
  EXPECT_EQ(marked(g), before);
  // A wide row over a short triangle: the leftover cells make rules of their own.
  rangedefn w;
  // Row 0 has columns 0 to 3 and row 1 column 3 alone. How the cells are split into rules is left
  // open; only the redrawn cells have to agree.
  w.setdata(0, 0, 1);
  w.setdata(0, 1, 1);
  w.setdata(0, 2, 1);
  w.setdata(0, 3, 1);
  w.setdata(1, 3, 1);
  const Cells wide = marked(w);
  w.datatorules(1);
  w.rulestodata(1);
  EXPECT_EQ(marked(w), wide);
  // Nothing for 0.
  w.datatorules(0);
  EXPECT_FALSE(w.rules.Empty());
}

TEST_P(RangeGrid, Blocks) {
  rangedefn g;
  g.rules.Add(n("-4.00:0.00:2.00:2.00:B"));
  g.rules.Add(n("0.00:0.00:1.00:0.50:C"));
  g.rules.Add(n("1.00:0.25:1.50:0.75:1"));
  g.rules.Add(n("1.00:0.25:1.50:0.75:4"));
  g.rules.Add("short:rule");
  StringList blocks;
  g.rulesasblocks(blocks);
  const std::string b = n(" -4.00  2.00  0.00  2.00");
  // The box takes one line. The cut box takes one for its full-width rows, 0.00 to 0.50, and one
  // each for 0.75 and 1.00. Each triangle takes one line per row, and the rule without a shape
  // takes none.
  ASSERT_EQ(blocks.Count(), 1 + 3 + 3 + 3);
  EXPECT_EQ(blocks[0], b);
  // Four numbers, each six characters wide.
  for (const std::string& line : blocks) EXPECT_EQ(line.size(), 24u) << line;
  EXPECT_EQ(blocks[1], n("  0.00  0.50  0.00  0.50"));
  EXPECT_EQ(blocks[2], n("  0.75  0.75  0.00  0.25"));
  EXPECT_EQ(blocks[3], n("  1.00  1.00  0.00  0.00"));
  EXPECT_EQ(blocks[4], n("  1.00  1.00  0.25  0.75"));
  EXPECT_EQ(blocks[6], n("  1.50  1.50  0.75  0.75"));
  EXPECT_EQ(blocks[7], n("  1.00  1.00  0.75  0.75"));
  EXPECT_EQ(blocks[9], n("  1.50  1.50  0.25  0.75"));
}

TEST_P(RangeGrid, Selections) {
  rangedefn g;
  g.setselection(0, 50, 0, 25);  // toggle on
  EXPECT_EQ(marked(g), spans({{0, 0, 1}, {1, 0, 1}, {2, 0, 1}}));
  g.setselection(0, 0, 0, 25);  // toggle off
  EXPECT_EQ(marked(g), spans({{1, 0, 1}, {2, 0, 1}}));
  // Method 20 switches cells on and leaves them on, which is why the same cell is selected twice
  // below.
  g.selectmethod = 20;
  // 1.00 / -0.25 is the same power as 0.75 / +0.25, so the mark is at row 3, column 1.
  g.setselection(100, 100, -25, -25);  // minus cylinder: transposed
  EXPECT_EQ(g.finddata(3, 1), 1);
  g.setselection(0, 0, 0, 0);
  g.setselection(0, 0, 0, 0);
  EXPECT_EQ(g.finddata(0, 0), 1);
  g.selectmethod = 30;
  g.setselection(0, 50, 0, 25);
  EXPECT_EQ(marked(g), spans({{3, 1, 1}}));
  // markselection is held to these limits: -2.00 to 2.00 shrinks to -1.00 to 1.00, rows -4 to 4.
  g.minsph = -100;
  g.maxsph = 100;
  g.markselection(-200, 200, 0, 0, true);
  EXPECT_EQ(marked(g), spans({{-4, 0, 0}, {-3, 0, 0}, {-2, 0, 0}, {-1, 0, 0}, {0, 0, 0},
                              {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {3, 1, 1}}));
  g.markselection(0, 100, 0, 25, false);
  EXPECT_EQ(g.finddata(3, 1), 0);
}

TEST_P(RangeGrid, ValueIds) {
  rangedefn g;
  g.rules.Add(n("0.00:0.00:0.25:0.25:B"));
  g.rules.Add(n("0.25:0.25:0.50:0.50:B"));
  // Ids belong to rules by position: V1 to the first, V2 to the second. Cell (1, 1) lies in both
  // boxes and lists both ids.
  g.valueforrules.Add("V1");
  g.valueforrules.Add("V2");
  g.rulestodata(1);
  EXPECT_EQ(g.findvaluedata(0, 0), "V1");
  EXPECT_EQ(g.findvaluedata(1, 1), "V1:V2");
  EXPECT_EQ(g.findvaluedata(2, 2), "V2");
  g.rulestodata(1);  // ids are kept and not listed twice
  EXPECT_EQ(g.findvaluedata(1, 1), "V1:V2");
  EXPECT_TRUE(g.SetValueData(120, 0, "edge"));
  EXPECT_EQ(g.findvaluedata(120, 0), "edge");
  EXPECT_FALSE(g.SetValueData(121, 0, "past"));  // refused, not folded
  EXPECT_FALSE(g.SetValueData(0, 33, "past"));
  EXPECT_EQ(g.findvaluedata(120, 0), "edge");
  EXPECT_EQ(g.findvaluedata(120, 32), "");
  EXPECT_EQ(g.findvaluedata(-121, 0), "");
  g.setdata(500, -3, 7);  // cells fold onto the edge
  EXPECT_EQ(g.finddata(120, 0), 7);
  EXPECT_EQ(g.finddata(900, -9), 7);
  g.clearvaluedata();
  EXPECT_EQ(g.findvaluedata(1, 1), "");
  g.clearrules();
  EXPECT_TRUE(g.valueforrules.Empty());
}

TEST_P(RangeGrid, SemiFinished) {
  rangedefn g;
  // The fields are base, first addition, an unused place, last addition and eye. Each rule gets
  // its own row in list order, so the same base for right and left takes two rows. Additions of
  // 1.00 to 2.50 fill columns 4 to 10.
  g.setbases(StringList{n("4.50:1.00::2.50:R"), n("4.50:1.00::2.00:L"), n("6:0.75::0.75:R")});
  EXPECT_EQ(g.baselist.Lines(),
            (std::vector<std::string>{n("04.50R"), n("04.50L"), n("06.00R")}));
  g.sfrulestodata(1);
  EXPECT_EQ(marked(g), spans({{0, 4, 10}, {1, 4, 8}, {2, 3, 3}}));
  EXPECT_EQ(g.findrowfrombase(450, "L"), 1);
  EXPECT_EQ(g.findrowfrombase(450, "B"), -1);
  std::string eye;
  EXPECT_EQ(g.findbasefromrow(2, eye), 600);
  EXPECT_EQ(eye, "R");
  // A row past the list gives -9999 and sets the eye to "B", so the caller must test the base
  // before using it.
  EXPECT_EQ(g.findbasefromrow(3, eye), -9999);
  EXPECT_EQ(eye, "B");
  EXPECT_EQ(g.minbase(), 450);
  EXPECT_EQ(g.maxbase(), 600);
  EXPECT_TRUE(g.validbase(600, "R"));
  EXPECT_FALSE(g.validbase(600, "L"));
  g.addlist.Add(n("1.00"));
  EXPECT_TRUE(g.validadd(100));
  EXPECT_FALSE(g.validadd(125));
  EXPECT_EQ(rangedefn::findcolfromadd(-250), 10);
  EXPECT_EQ(rangedefn::findcolfromadd(5000), 32);
  int base = 0, add = 0;
  g.findsffirst(base, add, eye);
  EXPECT_EQ(base, 450);
  EXPECT_EQ(eye, "R");
  EXPECT_EQ(add, 100);
  EXPECT_EQ(rangedefn::makebase(450), n("04.50"));
  EXPECT_EQ(rangedefn::makebase(1000), n("10.00"));
}

TEST_P(RangeGrid, WholeGridOnMemory) {
  rangedefn g;
  g.addrule(-400, 200, 0, 200, 'B');
  memorygrid m;
  g.drawgrid(m, false, false);
  // One heading column plus 33 cylinders, and one heading row plus 241 spheres. Cell takes the
  // column first, then the row.
  EXPECT_EQ(m.ColCount(), 34);
  EXPECT_EQ(m.RowCount(), 242);
  EXPECT_EQ(m.Cell(1, 0), n("0.00"));
  EXPECT_EQ(m.Cell(33, 0), n("8.00"));
  EXPECT_EQ(m.Cell(0, 1), n("-30.00"));
  EXPECT_EQ(m.Cell(0, 241), n("30.00"));
  EXPECT_EQ(m.ColWidth(0), 30);
  EXPECT_EQ(m.ColWidth(5), 10);
  EXPECT_EQ(m.RowHeight(0), 20);
  EXPECT_EQ(m.RowHeight(5), 16);
  // -4.00 is 26 dioptres above -30.00, which is 104 quarter steps, plus one for the heading row.
  EXPECT_EQ(m.Cell(1, 1 + 104), "1");   // -4.00 / 0.00
  EXPECT_EQ(m.Cell(9, 1 + 128), "1");   // 2.00 / 2.00
  EXPECT_EQ(m.Cell(10, 1 + 128), "0");  // 2.00 / 2.25
  g.drawgrid(m, true, false);
  EXPECT_EQ(m.Cell(0, 1), n("30.00"));
  // With the rows reversed 30.00 is on top, so the same sphere is counted back from the last row,
  // 241.
  EXPECT_EQ(m.Cell(1, 241 - 104), "1");
  g.drawgrid(m, false, true);
  EXPECT_EQ(m.Cell(2, 0), n("-0.25"));
}

TEST_P(RangeGrid, SetGridOnMemory) {
  rangedefn g;
  g.addrule(-200, 100, 0, 50, 'B');
  memorygrid m(400);
  g.drawsetgrid(m, false, false);
  // The rule spans -2.00 to 1.00 and the drawing adds 1.00 at each end: 20 steps make 21 rows.
  EXPECT_EQ(m.RowCount(), 1 + 21);  // -3.00 to +2.00
  EXPECT_EQ(m.ColCount(), 1 + 3);
  EXPECT_EQ(m.Cell(0, 1), n("-3.00"));
  EXPECT_EQ(m.Cell(0, 21), n("2.00"));
  EXPECT_EQ(m.Cell(3, 0), n("0.50"));
  EXPECT_EQ(m.ColWidth(1), 50);  // (400 - 30) / 4 - 2 limited to 50
  EXPECT_EQ(m.ColWidth(0), 30);
  EXPECT_EQ(g.minsph, -300);
  EXPECT_EQ(g.maxsph, 200);
  EXPECT_EQ(m.Cell(1, 1), "0");
  EXPECT_EQ(m.Cell(1, 5), "1");  // -2.00 / 0.00
  EXPECT_EQ(m.Cell(3, 17), "1");  // +1.00 / 0.50

  // Minus cylinders: the span grows by the largest cylinder.
  memorygrid minus(2000);
  g.drawsetgrid(minus, true, true);
  // 2.00 plus the largest cylinder, 0.50; the lower end stays at -3.00, which gives 23 rows.
  EXPECT_EQ(g.endgridsph, 250);
  EXPECT_EQ(minus.RowCount(), 1 + 23);
  EXPECT_EQ(minus.Cell(0, 1), n("2.50"));
  EXPECT_EQ(minus.Cell(3, 0), n("-0.50"));
  EXPECT_EQ(minus.ColWidth(1), 50);
  EXPECT_EQ(minus.Cell(3, 5), "1");  // +1.50 / -0.50 is +1.00 / +0.50
  EXPECT_EQ(minus.Cell(3, 4), "0");  // +1.75 / -0.50 is +1.25 / +0.50
  EXPECT_EQ(minus.Cell(1, 5), "0");  // +1.50 / 0.00

  memorygrid narrow(60);
  g.drawsetgrid(narrow, false, false);
  // (60 - 30) / 4 - 2 would be about 5, so the lower limit of 10 applies.
  EXPECT_EQ(narrow.ColWidth(1), 10);

  bool moving = false;
  // The minus cylinder drawing changed the span kept in g, so the plain one is drawn again before
  // the focus rows are checked.
  g.drawsetgrid(m, false, false);
  g.setfocus(m, moving, -100, -25);  // -1.25 / +0.25
  EXPECT_TRUE(moving);
  EXPECT_EQ(m.Col(), 2);
  EXPECT_EQ(m.Row(), 8);
  g.setfocus(m, moving, 500, 0);
  EXPECT_FALSE(moving);
  EXPECT_EQ(m.Col(), 1);  // the column was set before the row failed
  g.setfocus(m, moving, 0, 300);
  EXPECT_FALSE(moving);
  EXPECT_EQ(m.Col(), 1);
}

TEST_P(RangeGrid, ReadGridAndEmptyGrid) {
  rangedefn g;
  memorygrid m;
  g.drawsetgrid(m, false, false);  // no rules: the whole grid
  EXPECT_EQ(m.RowCount(), 242);
  g.setselection(0, 50, 0, 25);
  // The selection came after the drawing and m was not drawn again, yet its cells have to come
  // back as a rule.
  g.readgrid(m);
  EXPECT_EQ(g.rules.Lines(), std::vector<std::string>{n("0.00:0.00:0.50:0.25:B")});
}

TEST_P(RangeGrid, SemiFinishedGridOnMemory) {
  rangedefn g;
  g.setbases(StringList{n("4.50:1.00::2.50:R"), n("6:0.75::0.75:L")});
  g.sfrulestodata(1);
  memorygrid m;
  g.drawsetsfgrid(m, false);
  EXPECT_EQ(m.ColCount(), 1 + 8);  // 0.75 to 2.50
  EXPECT_EQ(m.RowCount(), 1 + 2);
  EXPECT_EQ(m.Cell(1, 0), n("0.75"));
  EXPECT_EQ(m.Cell(8, 0), n("2.50"));
  EXPECT_EQ(m.Cell(0, 1), n("04.50R"));
  EXPECT_EQ(m.Cell(1, 1), "0");
  EXPECT_EQ(m.Cell(2, 1), "1");
  EXPECT_EQ(m.Cell(1, 2), "1");
  EXPECT_EQ(m.Cell(2, 2), "0");
  bool moving = false;
  g.setsffocus(m, moving, 450, 200, "R");
  EXPECT_TRUE(moving);
  EXPECT_EQ(m.Row(), 1);
  // 2.00 is five quarter steps above the first addition, 0.75, plus one for the heading column.
  EXPECT_EQ(m.Col(), 6);
  g.reverserows = true;
  g.setsffocus(m, moving, 450, 200, "R");
  // With two rows reversed, row 1 becomes row 2.
  EXPECT_EQ(m.Row(), 2);
  g.setsffocus(m, moving, 450, 200, "L");
  EXPECT_FALSE(moving);
}

TEST(RangeColours, DiametersAndMeetingRanges) {
  rangedefn g;
  std::string dia;
  EXPECT_FALSE(g.colorassigned(65535, dia));
  // Colours are red + 256 * green + 65536 * blue. Diameter 65 has a colour of its own, 65535,
  // whatever colour is passed in.
  EXPECT_EQ(g.assignnextcolor(12345, "65"), 65535);
  EXPECT_TRUE(g.colorassigned(65535, dia));
  EXPECT_EQ(dia, "65");
  const int combined = 32 + 256 * 178 + 65536 * 170;
  // 65535 already stands for 65, so adding 70 on top gives a mixed colour recorded under "65/70".
  EXPECT_EQ(g.assignnextcolor(65535, "70"), combined);
  EXPECT_EQ(g.Colordialist[1], "65/70");
  EXPECT_EQ(g.assignnextcolor(12345, "70"), 128 * 256);
  // Later lookups give the colours already assigned.
  EXPECT_EQ(g.assignnextcolor(65535, "70"), combined);
  EXPECT_EQ(g.assignnextcolor(777, "65"), 777);
  EXPECT_EQ(g.Colorusedlist.Count(), 3);
  EXPECT_TRUE(g.colorassigned(combined, dia));
  EXPECT_EQ(dia, "65/70");
  // Other diameters take the table by the number of colours used.
  EXPECT_EQ(g.assignnextcolor(1, "58"), 139 + 65536 * 139);  // entry 3
  EXPECT_EQ(rangecolour("55", 9), 128 + 256 * 128 + 65536 * 128);
  EXPECT_EQ(rangecolour("60", 0), 65 + 256 * 105 + 65536 * 225);
  EXPECT_EQ(rangecolour("72", 0), 25 + 256 * 25 + 65536 * 112);
  EXPECT_EQ(rangecolour("75", 0), 255);
  EXPECT_EQ(rangecolour("80", 0), 128 + 256 * 128);
  // The diameter is compared as a whole: "700" does not get the colour of "70".
  EXPECT_EQ(rangecolour("700", 0), 222 + 256 * 184 + 65536 * 135);
  EXPECT_EQ(rangecolour("x", 8), 255);
  EXPECT_EQ(rangecolour("x", 35), 65536 * 255);
  const int sky = 135 + 256 * 206 + 65536 * 235;
  EXPECT_EQ(rangecolour("x", 47), sky);
  // 47 and 54 lie inside the table but give the same default colour as an index outside it, such
  // as 57 or -1.
  EXPECT_EQ(rangecolour("x", 54), sky);
  EXPECT_EQ(rangecolour("x", 57), sky);
  EXPECT_EQ(rangecolour("x", -1), sky);
  for (const auto& [a, b] : {std::pair{0, 39}, {10, 43}, {18, 56}, {24, 27}, {38, 53}})
    EXPECT_EQ(rangecolour("x", a), rangecolour("x", b)) << a;
  // Apart from the equal pairs and the default entries, every colour differs.
  std::set<int> seen;
  int distinct = 0;
  for (int i = 0; i < 57; ++i) distinct += seen.insert(rangecolour("x", i)).second ? 1 : 0;
  // Of the indices 0 to 56, five repeat a partner and one more is lost because 47 and 54 share the
  // default, which leaves 51.
  EXPECT_EQ(distinct, 57 - 5 - 1);
}

}  // namespace
