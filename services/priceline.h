// One priced line of an order (a lens, frame, treatment, package or other charge) and its
// ":"-separated text form, in which an order's prices travel to the services that total or
// check them.
//
// Text line, nine fields in this order: code, description, quantity, list price, discount as a
// percent, net value, price list, eye character, cost. List price, discount and net value are
// written with two decimals, or "0" when zero; price list and cost are written empty when
// zero; the eye character is empty when there is none (0). Numbers are written with the
// application's decimal separator and read with either "." or ",". A field holding ":" is
// written in double quotes. An empty code is written as one blank (and read back as one).
// Fields missing at the end read as empty (0 for numbers); a tenth field is ignored.
#pragma once

#include <string>

class pricelinedefn {
 public:
  std::string acode;
  std::string adescrip;
  int aquant = 0;
  int adisc = 0;       // discount in hundredths of a percent (1250 is 12.50 %)
  int apricelist = 0;  // 0 when none
  double alist = 0;    // list (unit) price
  double anett = 0;    // net value of the line
  double acost = 0;
  char eyechar = 0;  // "R", "L", "F", "P", "O", "V", or 0 when none

  void pricelinedecode(const std::string& s);
  std::string pricelineencode() const;
  // anett := quantity times list price less the discount, rounded to two decimals.
  void calcnett();
  // This line becomes the other one as its text form carries it (prices rounded to two
  // decimals).
  void copyover(const pricelinedefn& other);
  // Texts empty, numbers 0, no eye character.
  void clear();
};
