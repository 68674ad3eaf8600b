// The lens record: one line of the lens catalogue ("Lenses" files), 22 columns:
//   0 Code, 1 Material, 2 Colour, 3 Style, 4 Design, 5 Description, 6 AR, 7 Hard, 8 Tint,
//   9 UV, 10 Index, 11 Form, 12 O/M, 13 Coat Reqd., 14 Source, 15 Min.Ht., 16 Abbe,
//   17 Density, 18 Frame, 19 Apps, 20 delivery days, 21 colour code (the last two untitled).
//
// Min.Ht. holds up to three ":"-separated parts: the minimum fitting height (followed by "M"
// when the lens comes in several corridors), the height from the top of the frame with its
// leading "-", and "B" with the minimum frame depth (18M:-22:B30).
// Frame is "1" (may be edged remotely), "2" (remote-edged only), or a frame family, "RE:"
// before it meaning remote edging.
// Apps is a ":"-separated list of entries: the flag letters S (used in order entry), A (used
// by the Tesmara program), O (used by the Pellavor program and stock) and D (discontinued);
// "#" with the ";"-separated catalogues the lens is listed in; "!" with those it is excluded
// from. Catalogue ids and flags are compared ignoring case, entry by entry.
#pragma once

#include <string>

#include "base/qzrtypes.h"

class lens_detaildefn {
 public:
  lens_detaildefn() = default;

  std::string incode;
  std::string inrefindex;  // index times 1000 as text ("1500")
  std::string inlensform;  // 1 single vision, 2 bifocal, 3 executive, 4 varifocal, 5 degressive
  std::string inarcoat;
  std::string inhardcoat;
  std::string inuv;
  std::string intint;
  std::string inorganicmineral;  // "G"/"M" glass, "O"/"P" plastic
  std::string incoatreqd;
  std::string inmanuf;  // "General" when none is given
  std::string inminfittht;
  std::string infitthtfromtop;  // with its leading "-"
  std::string inminframeb;
  std::string inmaterial;
  std::string incolour;
  std::string indesign;
  std::string instyle;
  std::string indescrip;
  bool inmulticorridor = false;
  std::string inabbe;
  std::string indensity;
  bool inremoteedge = false;
  bool inremoteedgeonly = false;
  std::string inframefamily;
  std::string inapplication;  // ends with ":" after decoding when not empty
  std::string indays;
  std::string incolourcode;
  bool setdefaults = false;  // decoding fills an empty Abbe number and density

  // Empties the product fields; remote edging on. Keeps the family, the applications, the
  // days, the colour code and setdefaults.
  void clear();
  // This record becomes the decoded line of the other one (whose index is normalised).
  void Copyfrom(lens_detaildefn& alensdetail);

  void lensdecode(const std::string& s);
  // Only the columns lists of lenses need: code, material, colour, style, design,
  // description, source and the frame column as it stands.
  void simplelensdecode(const std::string& s);
  // The record as a line. Normalises the index to thousandths and drops trailing ":" from the
  // applications in the record itself.
  std::string lensencode();
  static std::string maketitlestring(char delimiter);

  bool glasslens() const;
  bool plasticlens() const { return !glasslens(); }
  bool polylens() const;
  bool trivexlens() const;
  bool transitionlens() const;
  bool polarisedlens() const;
  bool flexiblematerial() const { return transitionlens() || polylens() || trivexlens(); }
  int refindexasint() const;
  std::string indexto2dp() const;  // 1600 gives "1.60"
  std::string basematerial() const { return inorganicmineral + inrefindex; }
  std::string basematerialrounded() const { return inorganicmineral + indexto2dp(); }

  bool IsStock() const;
  bool UseinVantorra() const;
  bool UseinTesmara() const;
  bool UseinPellavor() const;
  bool UseinInventory() const;
  bool Discontinued() const;
  // The extended discount id of the given lens: ten times the base id plus its class (1 stock,
  // 2 single vision, 3 bifocal or executive, 4 varifocal or degressive, else 0).
  std::string findextdiscount(const std::string& basediscountid,
                              const lens_detaildefn& thislensdetail) const;

  // Catalogue membership.
  std::string getcatalogue() const;
  void getcatalogues(StringList& includedlist, StringList& excludedlist) const;
  void setcatalogues(const StringList& includedlist, const StringList& excludedlist);
  bool catalogueset(const std::string& catalogueid) const;
  void addcatalogue(const std::string& catalogueid);
  void removecatalogue(const std::string& catalogueid);
  void clearcatalogue();

 private:
  bool hasflag(const char* flag) const;
};

// Default Abbe number and density by material letter ("O"/"P" plastic, else glass), index in
// thousandths and colour (clear when empty or holding "Clear" or "White"); empty outside the
// tables.
std::string defaultabbe(const std::string& materialletter, const std::string& index,
                        const std::string& colour);
std::string defaultdensity(const std::string& materialletter, const std::string& index,
                           const std::string& colour);
