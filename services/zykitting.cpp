/*
 * Answers three kinds of look-up for the lab's orders: kit items from an INI file, engraving codes
 * from the settings table, and discount groups from a CSV file. The kit object opens its file on
 * the first look-up and keeps that answer for its lifetime. The engraving object builds one text
 * key per code, so its getters and setters must go through the same key function to meet. The
 * discount object reads its whole list into a name-to-group map before a look-up can find
 * anything, so load comes first. The three functions at the end create each object in the common
 * record on demand.
 */
#include "services/zykitting.h"

#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/tnamevaluelist.h"
#include "base/zycommon.h"
#include "catalogue/framedetail.h"
#include "catalogue/lensdetail.h"
#include "catalogue/treatdetail.h"
#include "tables/zydataapp.h"
#include "tables/zysettings.h"
#include "platform/system.h"

namespace {

constexpr const char* kittingsname = "Kittings.ini";
constexpr const char* featuresname = "FeaturesDiscount.csv";
// These prefixes keep the three kinds of code apart in one settings table, as the rest of the key
// can be the same for an engraving code and an alternative design. Codes already stored are found
// only under these exact texts.
constexpr const char* engravefamily = "_ENGRAV_";
constexpr const char* altdesignfamily = "_ALTDES_";
constexpr const char* supprefamily = "_SUPPREF_";

}  // namespace

// ---- Kits ---------------------------------------------------------------------------------------

tzykittingobj::tzykittingobj() = default;
tzykittingobj::~tzykittingobj() = default;

// Afterwards active being true means that ini is set, which is what lets the look-ups and
// appendkit use ini without a test of their own.
void tzykittingobj::check() {
  if (checked) return;
  // Set before the file is looked for, so a missing file is remembered too: a file that appears
  // later is seen only by a new object.
  checked = true;
  filename = zyfilesfolder + kittingsname;
  active = platform::fileexists(filename);
  if (active) ini = std::make_unique<platform::IniFile>(filename);
}

void tzykittingobj::appendkit(const std::string& section, StringList& ares) const {
  // The section is read into a list of its own and then added, so the lines that ares already
  // holds stay, whatever ReadSectionValues does to its target.
  StringList kit;
  ini->ReadSectionValues(section, kit);
  ares.AddStrings(kit);
}

void tzykittingobj::getkittingforlens(const std::string& alens, const std::string& adesign,
                                      StringList* ares) {
  if (!ares) return;
  // Cleared before the file is looked for, so a caller without a kit file gets an empty list and
  // not the lines of an earlier lens.
  ares->Clear();
  check();
  if (!active) return;
  std::string section = ini->ReadString("Lenses", alens, "");
  if (section.empty()) section = ini->ReadString("Designs", adesign, "");
  if (!section.empty()) appendkit(section, *ares);
}

void tzykittingobj::getkittingfortreat(const std::string& atreatcode,
                                       const std::string& atreatfamily, StringList* ares) {
  if (!ares) return;
  // Unlike the lens look-up, this does not clear ares, so a treatment's kit can be added behind
  // the kit of its lens in one list.
  check();
  if (!active) return;
  std::string section = ini->ReadString("Treat", atreatcode, "");
  if (section.empty()) section = ini->ReadString("Family", atreatfamily, "");
  if (!section.empty()) appendkit(section, *ares);
}

// ---- Engraving codes ----------------------------------------------------------------------------

zyengraveobj::zyengraveobj(tzysettings* settings) : settings_(settings) {
  // Both lists get their sorting and duplicate rule before the first Add, since loadsources adds a
  // manufacturer once per lens line and relies on the list to drop the repeats.
  for (StringList* list : {&sourcelist, &designlist}) {
    list->SetDuplicates(platform::Duplicates::Ignore);
    list->SetSorted(true);
  }
}

zyengraveobj::~zyengraveobj() = default;

// Account 12, source ACME and design X1 give "12-ACME-X1". The supplier reference passes an empty
// design and so keeps the last dash, "12-ACME-"; reading and writing must both do so.
std::string zyengraveobj::findkey(const std::string& account, const std::string& source,
                                  const std::string& design) {
  return account + "-" + source + "-" + design;
}

std::string zyengraveobj::findsetting(const std::string& id) {
  // The fallback table is fetched on each call and not kept, so this object can be made before
  // that table exists. Without a table a read gives empty text and a write gives false.
  tzysettings* s = settings_ ? settings_ : getsettingsobj();
  return s ? s->findid(id, "") : std::string();
}

bool zyengraveobj::storesetting(const std::string& id, const std::string& value) {
  tzysettings* s = settings_ ? settings_ : getsettingsobj();
  return s && s->setid(id, value);
}

std::string zyengraveobj::getengrave(const std::string& account, const std::string& source,
                                     const std::string& design) {
  return findsetting(engravefamily + findkey(account, source, design));
}

std::string zyengraveobj::getaltdesign(const std::string& account, const std::string& source,
                                       const std::string& design) {
  return findsetting(altdesignfamily + findkey(account, source, design));
}

std::string zyengraveobj::getsupprefcode(const std::string& account, const std::string& source) {
  return findsetting(supprefamily + findkey(account, source, ""));
}

bool zyengraveobj::setengrave(const std::string& account, const std::string& source,
                              const std::string& design, const std::string& code) {
  return storesetting(engravefamily + findkey(account, source, design), code);
}

bool zyengraveobj::setaltdesign(const std::string& account, const std::string& source,
                                const std::string& design, const std::string& code) {
  return storesetting(altdesignfamily + findkey(account, source, design), code);
}

bool zyengraveobj::setsupprefcode(const std::string& account, const std::string& source,
                                  const std::string& code) {
  return storesetting(supprefamily + findkey(account, source, ""), code);
}

// The bars give each field its position, so an empty field in front keeps its bar: "", "E1", ""
// becomes "|E1|" and then "|E1". Three empty fields become "||" and then an empty text.
std::string zyengraveobj::encodedata(const std::string& supplierref,
                                     const std::string& engravecode,
                                     const std::string& altdesign) {
  std::string text;
  bool first = true;
  for (const std::string* field : {&supplierref, &engravecode, &altdesign}) {
    if (!first) text += '|';
    first = false;
    // The quotes also protect a bar at the end of a field: the text then ends in a quote, and the
    // loop that strips trailing bars stops there.
    text += field->find('|') != std::string::npos ? "\"" + *field + "\"" : *field;
  }
  while (!text.empty() && text.back() == '|') text.pop_back();
  return text;
}

void zyengraveobj::decodedata(const std::string& text, std::string& supplierref,
                              std::string& engravecode, std::string& altdesign) {
  StringList f;
  splitline(text, f, '|');
  supplierref = listitem(f, 0);
  engravecode = listitem(f, 1);
  altdesign = listitem(f, 2);
}

std::string zyengraveobj::getdata(const std::string& account, const std::string& source,
                                  const std::string& design) {
  return encodedata(getsupprefcode(account, source), getengrave(account, source, design),
                    getaltdesign(account, source, design));
}

void zyengraveobj::loadsources(const StringList& lenslines) {
  lens_detaildefn lens;
  for (int i = 1; i < lenslines.Count(); ++i) {
    lens.lensdecode(lenslines[i]);
    sourcelist.Add(lens.inmanuf);
    designlist.Add(lens.inmanuf + "=" + lens.indesign);
  }
}

// ---- Feature discounts --------------------------------------------------------------------------

zyfeaturediscobj::zyfeaturediscobj()
    : ld(std::make_unique<lens_detaildefn>()),
      td(std::make_unique<treatdetaildefn>()),
      fm(std::make_unique<framedetaildefn>()),
      featurekeynv(std::make_unique<tnamevaluelist>()) {
  featurekeynv->upcasename = true;
  discountusedlist.SetDuplicates(platform::Duplicates::Ignore);
  discountusedlist.SetSorted(true);
}

zyfeaturediscobj::~zyfeaturediscobj() = default;

void zyfeaturediscobj::load(tQZRDatadefn*) {
  // The flag is set only at the end, after at least one line was read. A file with just its title
  // line also counts as loaded: the loop does not run and the map stays empty.
  if (featurecsvloaded) return;
  featurecsvname = addslash(masterdatafolder) + featuresname;
  loadlist(featurecsvlist, featurecsvname);
  if (featurecsvlist.Count() == 0) return;
  for (int i = 1; i < featurecsvlist.Count(); ++i) {
    fd.decode(featurecsvlist[i]);
    featurekeynv->setnamevalue(fd.makekey(), fd.indiscgroup);  // a held key keeps its group
    discountusedlist.Add(fd.indiscgroup);
  }
  featurecsvloaded = true;
}

// ---- The record's objects -----------------------------------------------------------------------

tzykittingobj& getkittingobj(zycommondatadefn& common) {
  // The record holds the object, so the reference is good only while the record keeps it; fetch it
  // again and do not store it beyond that.
  if (!common.Kittingsdata) common.Kittingsdata = makeheld<tzykittingobj>();
  return *common.Kittingsdata;
}

zyengraveobj& getengraveobj(zycommondatadefn& common) {
  if (!common.Engravingcodes) common.Engravingcodes = makeheld<zyengraveobj>();
  return *common.Engravingcodes;
}

zyfeaturediscobj& getfeaturediscobj(zycommondatadefn& common) {
  if (!common.Featuredisc) common.Featuredisc = makeheld<zyfeaturediscobj>();
  return *common.Featuredisc;
}
