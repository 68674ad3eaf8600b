// The string grid of the range screens over a QTableWidget. The fixed row and column are the
// table's horizontal and vertical headings (the corner text is kept here); default sizes give
// every column or row that size; the current column is set before the current row, each
// keeping the other. Cells, sizes and current positions outside the grid are refused.
#pragma once

#include <QColor>
#include <QTableWidget>
#include <string>

#include "catalogue/stringgrid.h"

class tablewidgetgrid : public stringgrid {
 public:
  explicit tablewidgetgrid(QTableWidget& table);

  int RowCount() const override;
  void SetRowCount(int n) override;
  int ColCount() const override;
  void SetColCount(int n) override;
  int FixedRows() const override { return fixedrows_; }
  void SetFixedRows(int n) override;
  int FixedCols() const override { return fixedcols_; }
  void SetFixedCols(int n) override;

  void SetDefaultColWidth(int w) override;
  void SetDefaultRowHeight(int h) override;
  int ColWidth(int col) const override;
  bool SetColWidth(int col, int w) override;
  int RowHeight(int row) const override;
  bool SetRowHeight(int row, int h) override;
  int Width() const override { return table_.width(); }

  std::string Cell(int col, int row) const override;
  bool SetCell(int col, int row, const std::string& text) override;

  int Col() const override;
  int Row() const override;
  bool SetCol(int col) override;
  bool SetRow(int row) override;

  // Colours are held as red + 256 x green + 65536 x blue.
  static QColor colour(int rgb);
  [[nodiscard]] bool SetCellColour(int col, int row, int rgb);

 private:
  void showheadings();
  QTableWidgetItem* item(int col, int row, bool create);
  QTableWidget& table_;
  int fixedrows_ = 1, fixedcols_ = 1;
  int headingwidth_ = 64, headingheight_ = 24;
  std::string corner_;
};
