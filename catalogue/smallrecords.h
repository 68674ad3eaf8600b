// Small catalogue records: the wholesale lens order line, the OPC code lookup, edge-thickness
// values, feature discounts, incompatible code pairs and Rx products.
//
// Wholesale order line (always ","): product code, patient, quantity, sphere, cylinder,
// diameter, eye ("F" finished; "R", "L", "B" semi-finished), description, OPC code, status.
// OPC line (one ".lensopc" file per lens code): the lookup key, "=" and the OPC code, where
// the key runs together lens code, diameter, sphere and cylinder in hundredths (minus-cylinder
// form for finished lenses) and the eye unless it is "F": ABC70300-100=OPC.
// Feature discount line (the locale's list separator): SOURCE, STYLE, DESIGN, MATERIAL,
// COLOUR, DISCOUNT GROUP. Incompatible pair: code, delimiter, code.
#pragma once

#include <string>
#include <unordered_map>

#include "base/qzrtypes.h"

class wlcorderdefn {
 public:
  StringList orderlist;  // the caller's order lines
  std::string inprodcode;
  std::string inqty;
  std::string inpatient;
  std::string insph, incyl;
  std::string india;
  std::string indescrip;
  std::string ineye;
  std::string inopccode;
  std::string instatus;

  void clear();
  void clearOPC();
  void copyover(const wlcorderdefn& w);
  void wlcdecode(const std::string& s);
  std::string wlcencode() const;
  // Product code, diameter as two digits, sphere and cylinder each right-aligned in six
  // characters, eye.
  std::string makeid() const;
  bool semifinished() const;
};

class opcdatadefn {
 public:
  opcdatadefn() = default;

  std::string inopccode;
  std::string inlenscode;
  std::string india;
  std::string insph, incyl;
  std::string ineye;
  std::string opcfolder;
  StringList opclist;         // every OPC line loaded so far
  StringList lensloadedlist;  // the lens codes whose file has been read

  // Empties the six lens fields.
  void clear();
  void opcdecode(const std::string& s);
  std::string opcencode() const;
  std::string lensdatastr() const;
  // The OPC code of the lens fields, reading the lens code's ".lensopc" file once (the code
  // cut at its first "~"); empty when none.
  std::string findopccode();

 private:
  std::unordered_map<std::string, std::string> opcindex_;  // upper-cased key -> first code
};

struct TERDatarec {
  std::string BCERIN, BCERUP, ERDRIN, ERDRUP, ERNRIN, ERNRUP, ERSGIN, ERSGUP;

  void ERDecode(const std::string& s);
  // The eight values joined with "#", trailing "#" removed (all empty gives one blank).
  std::string EREncode() const;
};

struct featurediscdefn {
  std::string inmanuf;  // manufacturer, or "FRAME", "TREAT", "EXTRA"
  std::string instyle;
  std::string indesign;
  std::string inmaterial;
  std::string incolour;
  std::string indiscgroup;

  void clear() { *this = featurediscdefn{}; }
  void decode(const std::string& s);
  std::string encode() const;
  // FRAME|style, TREAT|style, EXTRA|style|design, or manufacturer|style|design|material|colour.
  std::string makekey() const;
  static std::string maketitle();
};

struct excludecombodefn {
  char delim = '\0';  // 0: the locale's list separator, stored on first use
  std::string code1, code2;

  void clear() {
    code1.clear();
    code2.clear();
  }
  void decode(const std::string& s);
  std::string encode();
  std::string makekey() const { return code1; }
  std::string maketitle();

 private:
  char usedelim();
};

struct rxproductdefn {
  std::string actioncode, lens, coat, tint, uv;
  void clear() { *this = rxproductdefn{}; }
};
