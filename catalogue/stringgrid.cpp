/*
 * Keeps the in-memory grid in parallel vectors: one width per column, one height per row and a
 * list of texts per row. A change of a row, column or fixed count stores the raw number first and
 * then calls resize, which corrects it and brings the vectors, fixed lines and current cell back
 * into step. The other methods can therefore index after a plain range check.
 */
#include "catalogue/stringgrid.h"

#include <algorithm>

void memorygrid::resize() {
  rows_ = std::max(rows_, 0);
  cols_ = std::max(cols_, 0);
  // Surviving lines keep their own sizes and added ones take the default. Text in dropped cells is
  // lost and does not return when the grid grows again.
  widths_.resize(static_cast<std::size_t>(cols_), defaultwidth_);
  heights_.resize(static_cast<std::size_t>(rows_), defaultheight_);
  cells_.resize(static_cast<std::size_t>(rows_));
  for (auto& row : cells_) row.resize(static_cast<std::size_t>(cols_));
  // At least one line stays unfixed while the grid has any: asking for 7 fixed rows out of 5 gives
  // 4.
  fixedrows_ = std::clamp(fixedrows_, 0, std::max(rows_ - 1, 0));
  fixedcols_ = std::clamp(fixedcols_, 0, std::max(cols_ - 1, 0));
  // The upper bound is raised to the fixed count because std::clamp needs low <= high; with no
  // columns, col_ becomes 0.
  col_ = std::clamp(col_, fixedcols_, std::max(cols_ - 1, fixedcols_));
  row_ = std::clamp(row_, fixedrows_, std::max(rows_ - 1, fixedrows_));
}

void memorygrid::SetRowCount(int n) {
  rows_ = n;
  resize();
}

void memorygrid::SetColCount(int n) {
  cols_ = n;
  resize();
}

void memorygrid::SetFixedRows(int n) {
  fixedrows_ = n;
  resize();
}

void memorygrid::SetFixedCols(int n) {
  fixedcols_ = n;
  resize();
}

void memorygrid::SetDefaultColWidth(int w) {
  defaultwidth_ = w;
  std::fill(widths_.begin(), widths_.end(), w);
}

void memorygrid::SetDefaultRowHeight(int h) {
  defaultheight_ = h;
  std::fill(heights_.begin(), heights_.end(), h);
}

int memorygrid::ColWidth(int col) const {
  return col >= 0 && col < cols_ ? widths_[static_cast<std::size_t>(col)] : 0;
}

bool memorygrid::SetColWidth(int col, int w) {
  if (col < 0 || col >= cols_) return false;
  widths_[static_cast<std::size_t>(col)] = w;
  return true;
}

int memorygrid::RowHeight(int row) const {
  return row >= 0 && row < rows_ ? heights_[static_cast<std::size_t>(row)] : 0;
}

bool memorygrid::SetRowHeight(int row, int h) {
  if (row < 0 || row >= rows_) return false;
  heights_[static_cast<std::size_t>(row)] = h;
  return true;
}

std::string memorygrid::Cell(int col, int row) const {
  if (col < 0 || col >= cols_ || row < 0 || row >= rows_) return {};
  return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

bool memorygrid::SetCell(int col, int row, const std::string& text) {
  if (col < 0 || col >= cols_ || row < 0 || row >= rows_) return false;
  cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = text;
  return true;
}

bool memorygrid::SetCol(int col) {
  if (col < fixedcols_ || col >= cols_) return false;
  col_ = col;
  return true;
}

bool memorygrid::SetRow(int row) {
  if (row < fixedrows_ || row >= rows_) return false;
  row_ = row;
  return true;
}
