// Technical data of lens designs, lens restrictions and glazing settings.
//
// Technical data line: 60 columns (59 titled), flags "1"/"0". Columns 27/28 hold the segment
// width before the depth, and the two segment edge values (47/48) follow "OE Mess".
// Restriction line: 14 columns, always ","; an empty limit is unset (held as 9999).
// Glazing setting line: frame id, frame type, lens id ("I:" index or "D:" design), minimum
// and maximum power, then the tags: every column after the header's last "Tag..." column.
#pragma once

#include <string>

#include "base/qzrtypes.h"

struct lens_techdata {
  std::string incode;
  bool infreeform = false;
  std::string infreeformdesign;
  bool inaspheric = false;
  char inbifocalform = '\0';
  bool inlenticular = false;
  bool inpolarised = false;
  bool inreactive = false;
  std::string instdcolour;
  bool insport = false;
  bool inwork = false;
  bool inarincluded = false;
  bool inhardincluded = false;
  bool intintincluded = false;
  bool ininsetwanted = false;
  bool inAddBase = false;
  bool inCanTintWhenStock = true;
  bool inBaseAllowed = true;
  std::string inMinFittht;
  std::string inMaxFittht;
  std::string inFitthtstep;
  std::string inMultiplier;
  std::string inBCERIN, inBCERUP;
  std::string infitthtOffset;
  bool inEngrave = false;
  std::string inocaboveseg;
  std::string insdepth;
  std::string inswidth;
  std::string inERDRIN, inERDRUP, inERNRIN, inERNRUP, inERSGIN, inERSGUP;
  int inOffice = 0;
  std::string inGlazeAllow;
  bool invirtuallens = false;
  bool inpretinted = false;
  std::string inlippc;
  std::string inbasesel;
  std::string inlifestyle;
  bool inbaseneeded = false;
  bool inprecalincluded = false;
  std::string inPMSCode;
  std::string inCalculationEngine;
  bool inCanCancelPrismthin = true;
  std::string intraffic;
  std::string inOECode;
  bool inBlueProtect = false;
  std::string infrontlens, inrearlens;
  std::string inProglengthchange;
  char inHtPosition = ' ';
  bool inFlexi = false;
  bool inHtRequired = false;
  std::string inMaxht;
  std::string inLtype;
  std::string inboost;
  bool inUVincluded = false;

  // Everything empty; tinting a stock lens, a base and cancelling prism thinning allowed;
  // height position a blank.
  void clear();
  // The corridor length (whole mm) for a fitting height in hundredths of a mm: stepped from
  // the minimum (plus the offset) or, with a multiplier, grown by the multiplied excess.
  int calculatecorridor(int aht) const;
};

class lens_techdefn {
 public:
  lens_techdata d;
  char usedelim = '\0';  // encoding delimiter; "," when 0

  void clear() { d.clear(); }
  void copyover(const lens_techdata& source) { d = source; }
  // Split on ",", or on ";" when that gives fewer than 4 fields.
  void techdecode(const std::string& s);
  std::string techencode() const;
  static std::string maketitlestring(char delimiter);
};

struct restrictdatadefn {
  std::string incode;
  int inminpower = 9999, inmaxpower = 9999, inmaxcyl = 9999;
  int inminmono = 9999, inmaxmono = 9999;
  int inminheight = 9999, inmaxheight = 9999;
  int inmaxadd = 9999;
  std::string inbaseneeded;
  bool inwantflexiblelens = false;
  std::string inlensform, inlensmat, inlenscode;
  int nullvalue = 9999;  // an unset limit

  void clear();
  // True for a coded record with any limit or requirement set.
  bool datapresent() const;
  void loadfrom(const restrictdatadefn& adata);
  std::string getval(int i) const;          // empty for the null value
  int setval(const std::string& s) const;  // the null value for an empty text
  bool isnull(int i) const { return i == nullvalue; }

  std::string getminpower() const { return getval(inminpower); }
  std::string getmaxpower() const { return getval(inmaxpower); }
  std::string getmaxcyl() const { return getval(inmaxcyl); }
  std::string getminmono() const { return getval(inminmono); }
  std::string getmaxmono() const { return getval(inmaxmono); }
  std::string getminheight() const { return getval(inminheight); }
  std::string getmaxheight() const { return getval(inmaxheight); }
  std::string getmaxadd() const { return getval(inmaxadd); }
  void setminpower(const std::string& s) { inminpower = setval(s); }
  void setmaxpower(const std::string& s) { inmaxpower = setval(s); }
  void setmaxcyl(const std::string& s) { inmaxcyl = setval(s); }
  void setminmono(const std::string& s) { inminmono = setval(s); }
  void setmaxmono(const std::string& s) { inmaxmono = setval(s); }
  void setminheight(const std::string& s) { inminheight = setval(s); }
  void setmaxheight(const std::string& s) { inmaxheight = setval(s); }
  void setmaxadd(const std::string& s) { inmaxadd = setval(s); }
};

class restrictdefn {
 public:
  restrictdefn() { clear(); }
  restrictdatadefn d;

  void clear() { d.clear(); }
  void copyover(const restrictdefn& source) { d.loadfrom(source.d); }
  void restrictdecode(const std::string& s);
  std::string restrictencode() const;
  static std::string maketitlestring(char delimiter);
};

struct glazesettingdata {
  std::string inframeid;
  std::string intype;   // frame type description
  std::string inlensid;  // "I:1600" or "D:design"
  std::string inminpower, inmaxpower;  // decimal dioptres
  std::string intags;  // the tags joined with "|"
  std::string tagsstr;

  void clear() { *this = glazesettingdata{}; }
  static void tagsstrtolist(const std::string& astr, StringList& alist);
  void listtotagsstr(const StringList& alist, std::string& astr);
};

// The description of a frame type number, installed by the order model (which owns the frame
// type texts); without it no frame type description matches.
using frametypetextfunction = std::string (*)(int n, const std::string& text);
extern frametypetextfunction glazeframetypetext;

class glazesettingdefn {
 public:
  glazesettingdata d;
  StringList worktagslist;
  int tagscol = -1;  // the header's tag marker column; -1: every column is a tag
  StringList titletags;

  void clear() { d.clear(); }
  void copyover(const glazesettingdata& source) { d = source; }
  void glazesettingdecode(const std::string& s);
  std::string glazesettingencode() const;
  // Glazing files keep the header they were read with: there is no title of their own.
  static std::string maketitlestring(char delimiter) { return {}; }

  // An empty type matches; else the type's description (ignoring case) or the frame code.
  bool matchframetype(int aframetypecode, const std::string& aframecode) const;
  // An index within 5 thousandths of "I:" or a design equal to "D:" on either eye.
  bool matchlensid(int rrefindex, int lrefindex, const std::string& rdesign,
                   const std::string& ldesign) const;
  // Either eye's power range (sphere plus or minus cylinder) reaches into the bounds.
  bool matchpower(const std::string& rsph, const std::string& rcyl, const std::string& lsph,
                  const std::string& lcyl) const;
};
