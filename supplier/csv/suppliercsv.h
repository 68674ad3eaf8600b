// Supplier CSV order texts: the comma-separated order lines of the Anglo, general, Conant
// (two layouts), Universe, Wanxin and Vue lens suppliers, built from the order being entered.
// Every builder clears its result texts first; an eye that is not ordered gives an empty text.
// Decimals are always written with "."; the application's number settings are not touched.
// The texts are UTF-8; the caller that writes them to a file chooses its encoding.
#pragma once

#include <string>
#include <string_view>

#include "base/qzrtypes.h"

class tQZRDatadefn;
class tradiilist;

// Appends one field to a supplier CSV line with "," between fields. A field that is the single
// character NUL counts as empty. A field holding ",", a double quote, CR or LF is enclosed in
// double quotes with inner quotes doubled, CR and LF first turned into blanks. Any other field
// is copied byte for byte. An empty line becomes the field, or one blank when the field is
// empty, so the next field is still preceded by ",".
void addcsvfield(std::string& line, std::string_view field);
// The same with another delimiter in place of ",".
void addcsvfield(std::string& line, std::string_view field, char delimiter);

// The supplier's name=value mapping file (Windows-1252 or UTF-8; the first line of a name wins).
// A text is looked up as kind + "-" + the trimmed text; an unlisted text stays as it is.
class tcsvmapping {
 public:
  // Reads the file when the name is set and the file exists; otherwise maps nothing.
  void load(const std::string& altname);
  [[nodiscard]] bool has(const std::string& name) const;
  [[nodiscard]] std::string value(const std::string& name) const;
  [[nodiscard]] std::string map(const std::string& kind, const std::string& text) const;
  StringList list;
};

void buildanglocsv(tQZRDatadefn& O, std::string& rightstr, std::string& leftstr, const std::string& pjobnum,
                   const std::string& altname, const std::string& suppacc);
void buildgeneralcsv(tQZRDatadefn& O, std::string& rightstr, std::string& leftstr, const std::string& suppacc,
                     tradiilist& rightlist, tradiilist& leftlist, const std::string& altname, int xpoints);
// layout 0: the Conant layout; layout 1: the Conant2 layout.
void buildconantcsv(tQZRDatadefn& O, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                    const std::string& frameed, const std::string& patterntype, bool senddia, int layout);
void buildconant2csv(tQZRDatadefn& O, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                     const std::string& frameed, const std::string& patterntype, bool senddia);
void buildUniversecsv(tQZRDatadefn& O, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                      const std::string& frameed, const std::string& patterntype, bool senddia);
void buildWanxincsv(tQZRDatadefn& O, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                    const std::string& frameed, const std::string& patterntype, bool senddia);
void buildVuecsv(tQZRDatadefn& O, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                 const std::string& frameed, const std::string& pjobnum);

// The order-and-session object's supplier-line operations: each passes its arguments to its
// builder unchanged.
void makeanglocsv(tQZRDatadefn& q, std::string& rightstr, std::string& leftstr, const std::string& pjobnum,
                  const std::string& altname, const std::string& suppacc);
void makegeneralcsv(tQZRDatadefn& q, std::string& rightstr, std::string& leftstr, const std::string& suppacc,
                    tradiilist& rightlist, tradiilist& leftlist, const std::string& altname, int xpoints);
void makeconantcsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                   const std::string& frameed, const std::string& patterntype, bool senddia);
void makeconant2csv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                    const std::string& frameed, const std::string& patterntype, bool senddia);
void makeWanxincsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                   const std::string& frameed, const std::string& patterntype, bool senddia);
void makeUniversecsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                     const std::string& frameed, const std::string& patterntype, bool senddia);
void makeVuecsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                const std::string& frameed, const std::string& pjobnum);
