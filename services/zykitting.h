// Three lookups the common lab record holds as optional objects (Kittingsdata, Engravingcodes,
// Featuredisc), made by the code that needs them and freed by the record's done:
// - tzykittingobj: the kit items of a lens, design, treatment or treatment family, from
//   "Kittings.ini" in the lab's data folder. Sections "Lenses", "Designs", "Treat" and
//   "Family" name, per code, the section that is the kit.
// - zyengraveobj: per account, supplier ("source") and design, the engraving code, an
//   alternative design and the supplier's reference, kept in the settings table under
//   "_ENGRAV_", "_ALTDES_" and "_SUPPREF_" + account-source-design.
// - zyfeaturediscobj: the discount group of a catalogue feature, from "FeaturesDiscount.csv"
//   in the master data folder (a header line, then feature-discount lines).
#pragma once

#include <memory>
#include <string>

#include "base/qzrtypes.h"
#include "catalogue/smallrecords.h"
#include "platform/inifile.h"

class tzysettings;
class tnamevaluelist;
class lens_detaildefn;
class treatdetaildefn;
class framedetaildefn;
class tQZRDatadefn;
class zycommondatadefn;

class tzykittingobj {
 public:
  tzykittingobj();
  ~tzykittingobj();

  std::unique_ptr<platform::IniFile> ini;  // made on the first look-up
  bool checked = false;  // the file was looked for
  bool active = false;   // it existed then
  std::string filename;

  // ares cleared, then the kit of the lens from "Lenses", or when that names none, of the
  // design from "Designs", as name=value lines. Nothing without a list.
  void getkittingforlens(const std::string& alens, const std::string& adesign, StringList* ares);
  // The kit of the treatment from "Treat", or when that names none, of the family from
  // "Family", appended to ares. Nothing without a list or without the file.
  void getkittingfortreat(const std::string& atreatcode, const std::string& atreatfamily,
                          StringList* ares);

 private:
  // Looks for the file once per object.
  void check();
  void appendkit(const std::string& section, StringList& ares) const;
};

class zyengraveobj {
 public:
  // Over the given settings table, or the data application object's when none is given.
  explicit zyengraveobj(tzysettings* settings = nullptr);
  ~zyengraveobj();

  StringList sourcelist;  // catalogue manufacturers, sorted, no duplicates
  StringList designlist;  // manufacturer=design, sorted, no duplicates
  std::string loadedsupplier;

  static std::string findkey(const std::string& account, const std::string& source,
                             const std::string& design);
  std::string getengrave(const std::string& account, const std::string& source,
                         const std::string& design);
  std::string getaltdesign(const std::string& account, const std::string& source,
                           const std::string& design);
  std::string getsupprefcode(const std::string& account, const std::string& source);
  // True when the settings table holds the code afterwards.
  [[nodiscard]] bool setengrave(const std::string& account, const std::string& source,
                                const std::string& design, const std::string& code);
  [[nodiscard]] bool setaltdesign(const std::string& account, const std::string& source,
                                  const std::string& design, const std::string& code);
  [[nodiscard]] bool setsupprefcode(const std::string& account, const std::string& source,
                                    const std::string& code);
  // supplierref|engravecode|altdesign (a field holding "|" in double quotes), every trailing
  // "|" removed.
  static std::string encodedata(const std::string& supplierref, const std::string& engravecode,
                                const std::string& altdesign);
  // The three fields of an engraving data text; missing ones empty.
  static void decodedata(const std::string& text, std::string& supplierref,
                         std::string& engravecode, std::string& altdesign);
  std::string getdata(const std::string& account, const std::string& source,
                      const std::string& design);
  // The catalogue's lens lines (line 0 is a title and skipped): every manufacturer into
  // sourcelist, every manufacturer=design into designlist.
  void loadsources(const StringList& lenslines);

 private:
  std::string findsetting(const std::string& id);
  [[nodiscard]] bool storesetting(const std::string& id, const std::string& value);
  tzysettings* settings_;
};

class zyfeaturediscobj {
 public:
  zyfeaturediscobj();
  ~zyfeaturediscobj();

  StringList featurecsvlist;
  std::string featurecsvname;
  bool featurecsvloaded = false;
  featurediscdefn fd;
  std::unique_ptr<lens_detaildefn> ld;
  std::unique_ptr<treatdetaildefn> td;
  std::unique_ptr<framedetaildefn> fm;
  std::unique_ptr<tnamevaluelist> featurekeynv;  // feature key (upper-cased) = discount group
  StringList discountusedlist;                   // sorted, no duplicates

  // Reads "FeaturesDiscount.csv" while it has not been read: the first line of a key gives
  // its group. A missing or empty file is tried again on the next call. The order-and-session
  // object is not used.
  void load(tQZRDatadefn* adata = nullptr);
};

// The record's optional objects, made on first use.
tzykittingobj& getkittingobj(zycommondatadefn& common);
zyengraveobj& getengraveobj(zycommondatadefn& common);
zyfeaturediscobj& getfeaturediscobj(zycommondatadefn& common);
