// Records of the lines beside the lens: treatments (coats, tints, UV filters, mirrors),
// lens-and-coating combinations, tint families and contact lenses.
//
// Treatment line (11 columns): Code, Description, Type (A/H/T/U/M or the digit 0-4),
// Family (":"-separated), Restrictions, Form(S/G/O), Colour, Percent, Commercial, Traffic,
// UV Code.
// Combination line (3 columns): Code, Combination (lens + "+" + coat), Description.
// Tint family line (5 fields, always ","): Family, Forms, Colours, Min %, Max %.
// Contact lens line (22 columns, the record's own delimiter): SupplyType ... Diameter, Colour
// (a code may stand in square brackets: "Blue [B2]"), Retail, Cost, SupplierCode,
// WarehouseCode, DeliveryDays, TextAdd, Discontinued.
#pragma once

#include <string>

#include "base/qzrtypes.h"

class treatdetaildefn {
 public:
  treatdetaildefn() = default;

  std::string incode;
  std::string indescrip;
  std::string intype;  // "0" AR coat, "1" hard coat, "2" tint, "3" UV, "4" mirror
  std::string inbrand;  // families, ":"-separated
  std::string inlabinfo;
  std::string inorigtype;  // the type column as read, trimmed
  std::string intintform;  // first letter F, G, O or S; empty otherwise
  std::string intintcolour;
  std::string intintpercent;
  std::string incommercial;
  std::string intraffic;
  std::string inUVcode;
  char useddelimiter = '\0';  // the delimiter a line fell back to, when it did

  // Empties every text except inorigtype.
  void clear();
  void copyfrom(const treatdetaildefn& source);
  void treatdecode(const std::string& s);
  std::string treatencode() const;
  static std::string maketitlestring(char delimiter);

  bool isarcoat() const { return intype == "0"; }
  bool ishardcoat() const { return intype == "1"; }
  bool istint() const { return intype == "2"; }
  bool isuv() const { return intype == "3"; }
  bool ismirror() const { return intype == "4"; }
  bool iscoat() const { return isarcoat() || ishardcoat(); }
  // True when one of the ":"-separated families equals the code, ignoring case.
  bool memberoffamily(const std::string& familycode) const;
  // Repairs the header line of a treatment file held in the list: empty titles and missing
  // trailing titles are filled from the standard header. Saving is left to the caller.
  void checktitle(StringList& treatdatalist, bool& changed) const;
};

class combidetaildefn {
 public:
  std::string incode;
  std::string incombi;  // lens code + "+" + coat code
  std::string indescrip;
  std::string incombilens;
  std::string incombicoat;

  void combidecode(const std::string& s);
  // A combination without a coating is written as the lens code alone.
  std::string combiencode();
};

struct tintfamilydefn {
  std::string infamily;
  std::string informs;
  std::string incolours;
  std::string inminpercent;
  std::string inmaxpercent;

  void tintfamilydecode(const std::string& s);
  std::string tintfamilyencode() const;
};

class contactlensdefn {
 public:
  contactlensdefn() = default;

  std::string SupplyType;
  std::string ProductGroupA;
  std::string ProductGroupB;
  std::string Visiontype;  // holds "Bif" for bifocal, "Mult" for multifocal lenses
  std::string PowerGroup;
  std::string Productclassification;
  std::string Material;
  std::string Manufacturer;
  std::string ProductBrand;
  std::string Description;
  std::string RetailCode;
  std::string ProductSize;
  std::string BaseCurve;
  std::string Diameter;
  std::string Colour;
  std::string Colourcode;     // the text between "[" and "]" of the colour
  std::string ColourDescrip;  // the colour without the bracketed code
  std::string ANA;
  double Cost = 0;
  std::string SupplierCode;
  std::string WarehouseCode;
  int DeliveryDays = 0;
  bool TextAdd = false;  // additions given as Low, Medium, High
  bool Discontinued = false;
  char contactlensdelim = ',';

  // Empties the line's fields; keeps Colourcode, ColourDescrip and the delimiter.
  void clear();
  void contactlensdecode(const std::string& s);
  std::string contactlensencode() const;
  // Encodes the other record with its delimiter and decodes the line with this one's.
  void copydata(const contactlensdefn& fromcode);
  std::string maketitlestring() const;
  bool ActiveItem() const { return !Discontinued; }
  // 4 varifocal ("Mult"), 2 bifocal ("Bif"), else 1 single vision.
  int lensform() const;
  // With TextAdd, 1.00, 2.00 and 3.00 become "Low", "Medium" and "High".
  std::string convertadd(const std::string& aadd) const;
  // True when every filter is empty or equals its field ignoring case.
  bool matchfilter(const std::string& psupplier, const std::string& pVisionType,
                   const std::string& pPowerGroup, const std::string& pProductClassification,
                   const std::string& pBrand) const;
};

// True when a is empty or equals b ignoring case.
bool blankorsametext(const std::string& a, const std::string& b);
