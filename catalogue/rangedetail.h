// Range and price lines.
//
// A range rule is "start sphere:start cylinder:end sphere:end cylinder:form" in dioptres
// (cylinders in plus form), the form B (box), C (box with a cut corner) or 1-4 (triangles).
// Range line (16 columns): Code, Dia, Type (F finished, S semi-finished), LowAdd1, UppAdd1,
// LowAdd2, UppAdd2, HDec, VDec, Inset, Prism, Ranges ("|"-separated rules, or base curves for
// semi-finished blanks), PfD (0, 1 prism for decentration, 2 decentred in the design),
// Supplier, Power Step (steps per dioptre), MOQ.
// Price line (16 columns): Pricelist, Product, Size, Dateid, Date range, Grid ("sph:sph|cyl:cyl"),
// Price (one price, or rows "|" of cells ":"), Discount, Min.Pow., Max.Pow., Max.Cyl,
// Min.Add, Max.Add, Prism(FOC), Prefix, Price descrip.
#pragma once

#include <string>

#include "base/qzrtypes.h"

class rangeitemdefn {
 public:
  int instartsph = 0;  // hundredths; not above inendsph after decoding
  int instartcyl = 0;  // hundredths; magnitude not above that of inendcyl
  int inendsph = 0;
  int inendcyl = 0;
  std::string inform;

  void rangeitemdecode(const std::string& s);
  // The rule with numbers in short form: -6.00 is written "-6", 0.50 "0.5".
  std::string rangeitemencode() const;
  // False only when the rule of s has the same four numbers and form.
  bool different(const std::string& s) const;
};

class rangesdetaildefn {
 public:
  std::string incode;
  std::string india;
  std::string inlowadd1, inuppadd1;
  std::string inlowadd2, inuppadd2;
  std::string infitth;  // horizontal decentration (mm)
  std::string infittv;  // vertical decentration (mm)
  std::string ininset;
  std::string inprism;
  std::string inrangetype;  // "F" or "S"
  std::string inrangestr;
  StringList rangelist;  // inrangestr split on "|"
  bool inprismfordecentration = false;
  bool inbotheyes = false;
  bool indesigndecentre = false;
  std::string inprismfordecentrationstr;
  std::string insupplier;
  std::string inpowerstep;  // steps per dioptre: 4 for 0.25 D, 8 for 0.12 D
  std::string inMOQ;

  // Empties the texts and flags; rangelist keeps its lines.
  void clear();
  void clearranges();
  void rangesdecode(const std::string& s);
  void simplerangesdecode(const std::string& s);
  std::string rangesencode() const;
  static std::string maketitlestring(char delimiter);

  bool finishedrange() const { return inrangetype == "F"; }
  bool semifinishedrange() const { return inrangetype == "S"; }
  // The addition (hundredths) lies within a given addition range, bounds included.
  bool Addinrange(int addI2) const;
  // The diameter; for varifocals (4) also the diameter widened by twice the decentration:
  // "70/75".
  std::string cataloguediameter(int lensform) const;
  std::string cleanpowerstep() const;       // "0.25" for 4, "0.12" for 8, empty for none
  void makepowerstep(const std::string& s);  // "0.25" gives 4
  // Each rule decoded and encoded again: bounds in order, numbers short.
  void fixrangedata();
  bool extractrangedata2(int& minadd, int& maxadd, int& minpower, int& maxpower, int& maxcyl,
                         int& minpowerm, int& maxpowerm) const;
  bool extractrangedata(int& minadd, int& maxadd, int& minpower, int& maxpower,
                        int& maxcyl) const;
  // The additions of both ranges and the base curves.
  void findbaseadd(StringList& baselist, StringList& addlist) const;
  // Widens the addition ranges to hold the addition (hundredths).
  void setadd(int addi2);
  // Adds a base curve, keeping the bases in ascending order without duplicates.
  void setbase(const std::string& newbase);
};

class pricedetaildefn {
 public:
  std::string incustomerid;
  std::string inproductid;
  std::string inproductsize;
  std::string indateid;
  std::string indaterange;
  std::string inpricegrid;
  std::string inprices;
  std::string indiscounts;
  int inminpower = 0;  // hundredths
  int inmaxpower = 0;
  int inmaxcyl = 0;
  int inminadd = 0;
  int inmaxadd = 0;
  int inprism = 0;
  std::string inextrasprefix;
  std::string inpricedescrip;

  void clear();
  void pricedecode(const std::string& s);
  // Reads only price list, product, prices and description into the record; t holds the
  // fields.
  void simplepricedecode(const std::string& s, StringList& t);
  std::string priceencode() const;
  static std::string maketitlestr(char delimiter);

  // A grid whose cells all hold the same price, without discounts, becomes that one price.
  void checksingleprice();
  // Every price raised by ainc (an amount with afixed, else a fraction of the price, rounded
  // to a multiple of around, 0.01 when 0; halves to the even multiple).
  void increaseprices(double ainc, bool afixed, double around);
  void updategrid(int asph, int acyl);
  void updateprice(int asph, int acyl, int aprice);
  void updaterange(int aminpower, int amaxpower, int acyl, int aminadd, int amaxadd);
};
