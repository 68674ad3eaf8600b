// The power range grid: which powers of a lens can be supplied, as cells of 0.25 D steps.
//
// Rows are spheres from -30.00 to +30.00 D (row r is r x 0.25 D, r from -120 to 120), columns
// plus cylinders from 0.00 to 8.00 D (column c is c x 0.25 D, c from 0 to 32); in high-cylinder
// mode the columns stand for 8.00 to 16.00 D. Powers enter in plus-cylinder form and become
// rows and columns by whole division by 25 hundredths (truncating toward zero); anything
// beyond the grid is folded onto its edge rows and columns.
//
// A range rule "start sph:start cyl:end sph:end cyl:type" marks a region: B a rectangle, C a
// rectangle with its high-sphere, high-cylinder corner cut on the diagonal, 1 to 4 right
// triangles. datatorules turns marked cells back into such rules.
//
// In semi-finished mode the rows are the entries of baselist (a base as "04.50" followed by an
// eye letter) and the columns additions; a rule reads "base:start add::end add:eye".
//
// The display operations put the grid on a stringgrid: one heading row of cylinders (or
// additions), one heading column of spheres (or bases), the cell values as decimal text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/qzrtypes.h"
#include "catalogue/stringgrid.h"

inline constexpr int rangeminrow = -120;
inline constexpr int rangemaxrow = 120;
inline constexpr int rangemaxcol = 32;
inline constexpr int rangecellcount = 241 * 33;

using rangedataarray = std::array<std::uint8_t, rangecellcount>;
using valuedataarray = std::vector<std::string>;

class rangedefn {
 public:
  rangedefn();

  StringList rules;
  std::uint8_t gridsetcode = 0;
  rangedataarray data{};
  valuedataarray ValueData = valuedataarray(rangecellcount);
  int gridfixedrows = 1, gridfixedcols = 1;
  int minsph = -3000, maxsph = 3000;
  int rulesminrowset = 9999, rulesmaxrowset = -9999;
  int rulesmincolset = 9999, rulesmaxcolset = -9999;
  int startgridcyl = 0, endgridcyl = 800;
  int startgridsph = -3000, endgridsph = 3000;
  int startgridadd = 0, endgridadd = 0;
  int startgridbase = 0, endgridbase = 0;
  bool reverserows = false;
  bool minuscyl = false;
  std::string CurrentEditbox, CurrentEditvalue, LastEditKeypress, LastEditKeyDown;
  bool iweditable = false;
  int selectmethod = 10;  // 10 toggle, 20 set, 30 clear
  std::string defvalueid;
  StringList outofstocks;
  StringList valueforrules;
  StringList baselist;
  StringList addlist;
  bool highcyl = false;
  std::string cell00;
  StringList Colorusedlist, Colordialist;
  bool usecolorlist = false;
  std::string Thisdia;
  int Thisdiacolor = 0, ThisOutofrangecolor = 0;

  // ---- Cells and rules ----
  void cleardata();
  void clearvaluedata();
  void clearrules();
  // A rule line with the pairs in order; a cut or triangle is made at least as tall as wide.
  static std::string makerule(int startsph, int endsph, int startcyl, int endcyl, char formcode);
  void addrule(int startsph, int endsph, int startcyl, int endcyl, char formcode);
  void rulestodata(std::uint8_t b);
  void sfrulestodata(std::uint8_t b);
  void datatorules(std::uint8_t b);
  void setelements(char ruletype, int atop, int aleft, int abottom, int aright,
                   rangedataarray& workdata, std::uint8_t b);
  // One cell; rows and columns outside the grid are folded onto its edges.
  void setworkdata(int row, int col, std::uint8_t b, rangedataarray& workdata);
  void setdata(int row, int col, std::uint8_t b) { setworkdata(row, col, b, data); }
  std::uint8_t finddata(int row, int col) const;
  // A value string of a cell; a position outside the grid is refused (false, empty).
  [[nodiscard]] bool SetValueData(int Row, int Col, const std::string& Value);
  std::string findvaluedata(int Row, int Col) const;
  std::uint8_t findsphcyldata(int sph, int cyl) const;
  bool withinsetrange(int asph, int acyl) const;
  void findfirst(int& sph, int& cyl) const;
  void findlast(int& sph, int& cyl) const;
  void setselection(int startsph, int endsph, int startcyl, int endcyl);
  void markselection(int startsph, int endsph, int startcyl, int endcyl, bool tobeset);
  // Each rule as lines of 24 characters: start sphere, end sphere, start and end cylinder.
  void rulesasblocks(StringList& blocklist) const;

  // ---- Conversions ----
  int findrowfromsph(int sph) const;
  int findcolfromcyl(int cyl) const;
  static int findsphfromrow(int row) { return row * 25; }
  // Column x 25 also in high-cylinder mode: the reverse of the 8.00 D shift is not applied,
  // as only the range check uses that mode and it converts from powers to cells only.
  static int findcylfromcol(int col) { return col * 25; }
  static void swopover(int& a, int& b);
  static void transpose(int& sph, int& cyl);
  static void transposeplus(int& sph, int& cyl);

  // ---- Semi-finished mode ----
  void setbases(const StringList& aruleslist);
  static std::string makebase(int base);  // 450 gives "04.50"
  int findrowfrombase(int base, const std::string& eye) const;
  int findbasefromrow(int row, std::string& aeye) const;
  static int findcolfromadd(int add);
  static int findaddfromcol(int col) { return col * 25; }
  static void findbaseeye(const std::string& entry, std::string& base, std::string& eye);
  int minbase() const;
  int maxbase() const;
  bool validbase(int base, const std::string& eye) const;
  bool validadd(int add) const;
  void findsffirst(int& base, int& add, std::string& aeye) const;

  // ---- Display ----
  void drawgrid(stringgrid& g, bool areversesph, bool aminuscyl);
  void drawpartgrid(stringgrid& g, int startsph, int endsph, int startcyl, int endcyl) const;
  void drawsetgrid(stringgrid& g, bool areversesph, bool aminuscyl);
  void drawsetsfgrid(stringgrid& g, bool areverserows);
  void drawpartsfgrid(stringgrid& g, int startadd, int endadd) const;
  void readgrid(stringgrid& g);
  void setfocus(stringgrid& g, bool& movingfocusflag, int sph, int cyl) const;
  void setsffocus(stringgrid& g, bool& movingfocusflag, int base, int add,
                  const std::string& eye) const;
  int findgridrowfromsph(int sph) const;
  int findgridcolfromcyl(int cyl) const;
  int findgridsphfromrow(int row) const;
  int findgridcylfromcol(int col) const;
  void findgridrowcolfromsphcyl(int sph, int cyl, int& row, int& col) const;
  int findgridrowfrombase(int base, const std::string& eye) const;
  int findgridcolfromadd(int add) const;
  int findgridbasefromrow(int row, std::string& aeye) const;
  int findgridaddfromcol(int col) const;
  void findgridrowcolfrombaseadd(int base, int add, const std::string& eye, int& row,
                                 int& col) const;

  // ---- Colours of diameters ----
  // True with the diameter text when the colour (r + 256 g + 65536 b) is in use.
  bool colorassigned(int acolor, std::string& assigneddia) const;
  // The colour for a cell of the diameter whose current colour is currcolor.
  int assignnextcolor(int currcolor, const std::string& adia);

 private:
  void widen(int toprow, int leftcol, int bottomrow, int rightcol);
  void headingwidths(stringgrid& g, int columns) const;
};

// The colour of a diameter text: fixed colours for the usual diameters, else entry n of the
// colour table (the default colour beyond it).
int rangecolour(const std::string& dia, int n);
