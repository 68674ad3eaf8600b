// The range grid's string grid over a real QTableWidget: counts, headings, current cell,
// widths and heights, refused positions, colours, and the same cells as the in-memory grid.
#include <gtest/gtest.h>

#include <QTableWidget>

#include "catalogue/qzrrange.h"
#include "catalogue/ui/tablewidgetgrid.h"

namespace {

// Row 0 and column 0 of the grid are headings, held in the table's headers. The table itself has
// only the body, so a grid of 4 by 3 is a table of 3 by 2.
TEST(TableWidgetGrid, CountsHeadingsAndCells) {
  QTableWidget table;
  table.resize(400, 300);
  tablewidgetgrid g(table);
  g.SetColCount(4);
  g.SetRowCount(3);
  EXPECT_EQ(g.ColCount(), 4);
  EXPECT_EQ(g.RowCount(), 3);
  EXPECT_EQ(table.columnCount(), 3);
  EXPECT_EQ(table.rowCount(), 2);
  EXPECT_TRUE(g.SetCell(1, 0, "0.25"));
  EXPECT_TRUE(g.SetCell(0, 2, "-3.00"));
  EXPECT_TRUE(g.SetCell(0, 0, "corner"));
  // The grid takes the column first, while QTableWidget::item takes the row first, and both body
  // indexes are one lower: grid cell (3, 2) is item(1, 2).
  EXPECT_TRUE(g.SetCell(3, 2, "1"));
  EXPECT_EQ(table.horizontalHeaderItem(0)->text().toStdString(), "0.25");
  EXPECT_EQ(table.verticalHeaderItem(1)->text().toStdString(), "-3.00");
  EXPECT_EQ(table.item(1, 2)->text().toStdString(), "1");
  EXPECT_EQ(g.Cell(1, 0), "0.25");
  EXPECT_EQ(g.Cell(0, 2), "-3.00");
  // QTableWidget has no header item for its corner, so this text must be kept by the grid itself.
  EXPECT_EQ(g.Cell(0, 0), "corner");
  EXPECT_EQ(g.Cell(3, 2), "1");
  EXPECT_EQ(g.Cell(2, 1), "");
  EXPECT_FALSE(g.SetCell(4, 0, "x"));
  EXPECT_FALSE(g.SetCell(0, -1, "x"));
  EXPECT_EQ(g.Cell(9, 9), "");

  // Without a fixed row, row 0 moves into the body: the grid's count stays 3 while the table grows
  // from 2 rows to 3.
  g.SetFixedRows(0);
  EXPECT_EQ(g.RowCount(), 3);
  EXPECT_EQ(table.rowCount(), 3);
  g.SetFixedRows(1);
  EXPECT_EQ(table.rowCount(), 2);
}

TEST(TableWidgetGrid, SizesAndCurrentCell) {
  QTableWidget table;
  table.resize(400, 300);
  tablewidgetgrid g(table);
  g.SetColCount(5);
  g.SetRowCount(5);
  g.SetDefaultColWidth(10);
  g.SetDefaultRowHeight(16);
  // Column 0 and row 0 are the table's headers, so their sizes are set apart from the defaults
  // given to the body.
  EXPECT_TRUE(g.SetColWidth(0, 30));
  EXPECT_TRUE(g.SetRowHeight(0, 20));
  EXPECT_EQ(g.ColWidth(0), 30);
  EXPECT_EQ(g.ColWidth(3), 10);
  EXPECT_EQ(g.RowHeight(0), 20);
  EXPECT_EQ(g.RowHeight(4), 16);
  EXPECT_EQ(table.columnWidth(2), 10);
  EXPECT_FALSE(g.SetColWidth(5, 10));
  EXPECT_EQ(g.Width(), 400);

  // Grid position (3, 2) is column 2 and row 1 of the table, because the headings are not counted
  // there.
  EXPECT_TRUE(g.SetCol(3));
  EXPECT_TRUE(g.SetRow(2));
  EXPECT_EQ(g.Col(), 3);
  EXPECT_EQ(g.Row(), 2);
  EXPECT_EQ(table.currentColumn(), 2);
  EXPECT_EQ(table.currentRow(), 1);
  EXPECT_TRUE(g.SetCol(1));
  EXPECT_EQ(g.Row(), 2);  // the row stays
  EXPECT_FALSE(g.SetCol(0));  // a heading
  EXPECT_FALSE(g.SetRow(5));
  // A refused move must leave the current cell where it was.
  EXPECT_EQ(g.Col(), 1);
  EXPECT_EQ(g.Row(), 2);

  // The colour number has red in its lowest byte, then green, then blue: 65535 is 255 + 256 * 255,
  // which is yellow.
  EXPECT_TRUE(g.SetCellColour(1, 1, 65535));
  EXPECT_EQ(table.item(0, 0)->background().color(), QColor(255, 255, 0));
  EXPECT_FALSE(g.SetCellColour(0, 1, 65535));
  EXPECT_EQ(tablewidgetgrid::colour(32 + 256 * 178 + 65536 * 170), QColor(32, 178, 170));
}

TEST(TableWidgetGrid, DrawsTheSameAsTheMemoryGrid) {
  rangedefn range;
  range.addrule(-200, 100, 0, 50, 'B');
  range.addrule(150, 250, 0, 50, '3');
  QTableWidget table;
  table.resize(400, 300);
  tablewidgetgrid g(table);
  memorygrid m(400);
  range.drawsetgrid(g, true, true);
  range.drawsetgrid(m, true, true);
  // The loops below take their limits from the memory grid, so a difference in size has to stop
  // the test here.
  ASSERT_EQ(g.ColCount(), m.ColCount());
  ASSERT_EQ(g.RowCount(), m.RowCount());
  for (int r = 0; r < m.RowCount(); ++r)
    for (int c = 0; c < m.ColCount(); ++c)
      EXPECT_EQ(g.Cell(c, r), m.Cell(c, r)) << c << "," << r;
  for (int c = 0; c < m.ColCount(); ++c) EXPECT_EQ(g.ColWidth(c), m.ColWidth(c)) << c;
  EXPECT_EQ(g.RowHeight(0), 20);
  EXPECT_EQ(g.RowHeight(1), 16);

  // moving starts false, so the true below can only come from setfocus. A position outside the
  // drawn grid, such as 2500, turns it back to false.
  bool moving = false;
  range.setfocus(g, moving, 0, 25);
  range.setfocus(m, moving, 0, 25);
  EXPECT_TRUE(moving);
  EXPECT_EQ(g.Col(), m.Col());
  EXPECT_EQ(g.Row(), m.Row());
  range.setfocus(g, moving, 2500, 0);
  EXPECT_FALSE(moving);

  // Drawing again on the used grid must replace its size and headings. The counts include the
  // headings: 33 value columns and 241 value rows.
  range.drawgrid(g, false, false);
  EXPECT_EQ(g.ColCount(), 34);
  EXPECT_EQ(g.RowCount(), 242);
  EXPECT_EQ(g.Cell(1, 0), "0.00");
  EXPECT_EQ(g.Cell(0, 1), "-30.00");
}

}  // namespace
