// A grid of text cells as the range screens see it: cells addressed column first, fixed
// (heading) rows and columns at the top and left, default and per-line widths and heights, and
// a current cell. A cell or current position outside the grid is refused with a false result.
//
// memorygrid keeps everything in memory, for callers without a screen; the window toolkit's
// table is adapted in catalogue/ui.
#pragma once

#include <string>
#include <vector>

class stringgrid {
 public:
  virtual ~stringgrid() = default;

  virtual int RowCount() const = 0;
  virtual void SetRowCount(int n) = 0;
  virtual int ColCount() const = 0;
  virtual void SetColCount(int n) = 0;
  virtual int FixedRows() const = 0;
  virtual void SetFixedRows(int n) = 0;
  virtual int FixedCols() const = 0;
  virtual void SetFixedCols(int n) = 0;

  // Setting a default size gives every column (row) that size.
  virtual void SetDefaultColWidth(int w) = 0;
  virtual void SetDefaultRowHeight(int h) = 0;
  virtual int ColWidth(int col) const = 0;
  [[nodiscard]] virtual bool SetColWidth(int col, int w) = 0;
  virtual int RowHeight(int row) const = 0;
  [[nodiscard]] virtual bool SetRowHeight(int row, int h) = 0;
  // The width of the whole control.
  virtual int Width() const = 0;

  virtual std::string Cell(int col, int row) const = 0;
  [[nodiscard]] virtual bool SetCell(int col, int row, const std::string& text) = 0;

  // The current cell; it never stands on a fixed row or column.
  virtual int Col() const = 0;
  virtual int Row() const = 0;
  [[nodiscard]] virtual bool SetCol(int col) = 0;
  [[nodiscard]] virtual bool SetRow(int row) = 0;
};

class memorygrid : public stringgrid {
 public:
  explicit memorygrid(int width = 400) : width_(width) {}

  int RowCount() const override { return rows_; }
  void SetRowCount(int n) override;
  int ColCount() const override { return cols_; }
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
  int Width() const override { return width_; }
  void SetWidth(int w) { width_ = w; }

  std::string Cell(int col, int row) const override;
  bool SetCell(int col, int row, const std::string& text) override;

  int Col() const override { return col_; }
  int Row() const override { return row_; }
  bool SetCol(int col) override;
  bool SetRow(int row) override;

 private:
  void resize();
  int width_;
  int rows_ = 5, cols_ = 5;
  int fixedrows_ = 1, fixedcols_ = 1;
  int defaultwidth_ = 64, defaultheight_ = 24;
  std::vector<int> widths_ = std::vector<int>(5, 64), heights_ = std::vector<int>(5, 24);
  std::vector<std::vector<std::string>> cells_ =
      std::vector<std::vector<std::string>>(5, std::vector<std::string>(5));
  int col_ = 1, row_ = 1;
};
