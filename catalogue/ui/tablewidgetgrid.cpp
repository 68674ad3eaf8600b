/*
 * Presents a QTableWidget as a string grid whose column and row numbers include the heading column
 * and row. Callers give (col, row) with headings at 0, while the table counts body cells only and
 * takes (row, column), so fixedcols_ and fixedrows_ are subtracted on the way in and added on the
 * way out. Heading sizes and the corner text are kept in members beside the table. Setters that
 * take a position check it first and return false when it lies outside.
 */
#include "catalogue/ui/tablewidgetgrid.h"

#include <QHeaderView>
#include <algorithm>

namespace {

QString qtext(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

tablewidgetgrid::tablewidgetgrid(QTableWidget& table) : table_(table) {
  table_.horizontalHeader()->setMinimumSectionSize(1);
  table_.verticalHeader()->setMinimumSectionSize(1);
  headingwidth_ = table_.verticalHeader()->width();
  headingheight_ = table_.horizontalHeader()->height();
  showheadings();
}

void tablewidgetgrid::showheadings() {
  table_.horizontalHeader()->setVisible(fixedrows_ > 0);
  table_.verticalHeader()->setVisible(fixedcols_ > 0);
}

int tablewidgetgrid::RowCount() const { return table_.rowCount() + fixedrows_; }

// With one fixed row, 6 rows leave 5 in the table; a count of 0 gives an empty table, and
// RowCount() then still reports 1.
void tablewidgetgrid::SetRowCount(int n) { table_.setRowCount(std::max(n - fixedrows_, 0)); }

int tablewidgetgrid::ColCount() const { return table_.columnCount() + fixedcols_; }

void tablewidgetgrid::SetColCount(int n) { table_.setColumnCount(std::max(n - fixedcols_, 0)); }

void tablewidgetgrid::SetFixedRows(int n) {
  // The total must be read before fixedrows_ changes: going from 1 to 0 with 6 rows grows the
  // table from 5 to 6 rows and RowCount() stays 6. Cell texts are not moved.
  const int total = RowCount();
  fixedrows_ = std::clamp(n, 0, 1);
  SetRowCount(total);
  showheadings();
}

void tablewidgetgrid::SetFixedCols(int n) {
  const int total = ColCount();
  fixedcols_ = std::clamp(n, 0, 1);
  SetColCount(total);
  showheadings();
}

void tablewidgetgrid::SetDefaultColWidth(int w) {
  // The default serves columns added later, the loop those that exist; the heading width is
  // remembered even while the heading is hidden.
  table_.horizontalHeader()->setDefaultSectionSize(w);
  for (int c = 0; c < table_.columnCount(); ++c) table_.setColumnWidth(c, w);
  headingwidth_ = w;
  table_.verticalHeader()->setFixedWidth(w);
}

void tablewidgetgrid::SetDefaultRowHeight(int h) {
  table_.verticalHeader()->setDefaultSectionSize(h);
  for (int r = 0; r < table_.rowCount(); ++r) table_.setRowHeight(r, h);
  headingheight_ = h;
  table_.horizontalHeader()->setFixedHeight(h);
}

int tablewidgetgrid::ColWidth(int col) const {
  if (col < 0 || col >= ColCount()) return 0;
  return col < fixedcols_ ? headingwidth_ : table_.columnWidth(col - fixedcols_);
}

bool tablewidgetgrid::SetColWidth(int col, int w) {
  if (col < 0 || col >= ColCount()) return false;
  if (col < fixedcols_) {
    headingwidth_ = w;
    table_.verticalHeader()->setFixedWidth(w);
  } else {
    table_.setColumnWidth(col - fixedcols_, w);
  }
  return true;
}

int tablewidgetgrid::RowHeight(int row) const {
  if (row < 0 || row >= RowCount()) return 0;
  return row < fixedrows_ ? headingheight_ : table_.rowHeight(row - fixedrows_);
}

bool tablewidgetgrid::SetRowHeight(int row, int h) {
  if (row < 0 || row >= RowCount()) return false;
  if (row < fixedrows_) {
    headingheight_ = h;
    table_.horizontalHeader()->setFixedHeight(h);
  } else {
    table_.setRowHeight(row - fixedrows_, h);
  }
  return true;
}

// Expects a position already checked as a body cell. The table has no item for a cell never
// filled, so the result is null unless create is set; setItem hands ownership to the table.
QTableWidgetItem* tablewidgetgrid::item(int col, int row, bool create) {
  const int r = row - fixedrows_, c = col - fixedcols_;
  QTableWidgetItem* it = table_.item(r, c);
  if (!it && create) {
    it = new QTableWidgetItem();
    table_.setItem(r, c, it);
  }
  return it;
}

std::string tablewidgetgrid::Cell(int col, int row) const {
  if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return {};
  const bool headrow = row < fixedrows_, headcol = col < fixedcols_;
  if (headrow && headcol) return corner_;
  const QTableWidgetItem* it =
      headrow   ? table_.horizontalHeaderItem(col - fixedcols_)
      : headcol ? table_.verticalHeaderItem(row - fixedrows_)
                : table_.item(row - fixedrows_, col - fixedcols_);
  return it ? it->text().toStdString() : std::string();
}

bool tablewidgetgrid::SetCell(int col, int row, const std::string& text) {
  if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return false;
  const bool headrow = row < fixedrows_, headcol = col < fixedcols_;
  if (headrow && headcol) {
    corner_ = text;
  } else if (headrow) {
    // The table takes ownership of the new heading item and deletes the one it replaces, whereas a
    // body item is reused and keeps its background colour.
    table_.setHorizontalHeaderItem(col - fixedcols_, new QTableWidgetItem(qtext(text)));
  } else if (headcol) {
    table_.setVerticalHeaderItem(row - fixedrows_, new QTableWidgetItem(qtext(text)));
  } else {
    item(col, row, true)->setText(qtext(text));
  }
  return true;
}

// The table reports -1 when no cell is current; that counts as the first body column.
int tablewidgetgrid::Col() const { return std::max(table_.currentColumn(), 0) + fixedcols_; }

int tablewidgetgrid::Row() const { return std::max(table_.currentRow(), 0) + fixedrows_; }

bool tablewidgetgrid::SetCol(int col) {
  if (col < fixedcols_ || col >= ColCount() || table_.rowCount() == 0) return false;
  table_.setCurrentCell(std::max(table_.currentRow(), 0), col - fixedcols_);
  return true;
}

bool tablewidgetgrid::SetRow(int row) {
  if (row < fixedrows_ || row >= RowCount() || table_.columnCount() == 0) return false;
  table_.setCurrentCell(row - fixedrows_, std::max(table_.currentColumn(), 0));
  return true;
}

// 16744512 gives red 64, green 128 and blue 255; bits above the lowest 24 are ignored.
QColor tablewidgetgrid::colour(int rgb) {
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

bool tablewidgetgrid::SetCellColour(int col, int row, int rgb) {
  if (col < fixedcols_ || col >= ColCount() || row < fixedrows_ || row >= RowCount()) return false;
  item(col, row, true)->setBackground(colour(rgb));
  return true;
}
