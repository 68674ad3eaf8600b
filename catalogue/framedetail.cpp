/*
 * Turns frame and frame shape lines of the catalogue into records and back, and works out which
 * catalogues a frame belongs to. framedecode and frameencode walk the same 38 columns in the same
 * order, so a column added to one must go into the other at the same place. Membership stays
 * packed as text in incatalogues: the methods on it take the text apart into entries, and those
 * that change it join the entries again. A shape comes from its radii text or, without one, from
 * its box, and both end up in inradiilist. The delimiters are shared by the whole process, so a
 * line must be read while the delimiter of its file is set.
 */
#include "catalogue/framedetail.h"

#include <array>
#include <utility>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobjrecords.h"
#include "catalogue/hashedlist.h"
#include "platform/textcodec.h"

namespace {

constexpr std::array<std::pair<const char*, const char*>, 9> kTypes{{
    {"MT", "Metal"},
    {"PL", "Plastic"},
    {"PC", "Plastic Cold"},
    {"PS", "Plastic Safety"},
    {"MS", "Metal Safety"},
    {"RL", "Rimless"},
    {"AT", "Thick Rimless"},
    {"NS", "Supra"},
    {"ND", "Thick Supra"},
}};

// The position is the numeric type: 4 gives "Thick Supra". The order differs from kTypes, so the
// two tables can't share an index.
constexpr std::array<const char*, 9> kNumbered{"Plastic",     "Metal",          "Supra",
                                               "Rimless",     "Thick Supra",    "Plastic Cold",
                                               "Plastic Safety", "Metal Safety", "Thick Rimless"};

// The fields of a line split with the delimiter and padded to ten.
void splitpadded(const std::string& s, char delimiter, StringList& fields) {
  splitline(s, fields, delimiter);
  while (fields.Count() < 10) fields.Add("");
}

std::string flag(bool b) { return b ? "1" : "0"; }

// Accepts "1" or any text that starts with a capital T, such as "True"; "true" and an empty text
// are false.
bool trueorT(const std::string& s) { return s == "1" || (!s.empty() && s[0] == 'T'); }

std::string upper(std::string_view s) { return platform::asciiupper(s); }

// The ":"-separated entries of the catalogue field.
StringList entriesof(const std::string& field) {
  // "A:#10;20:" gives the two entries "A" and "#10;20". Empty entries further forward are kept, so
  // joinentries puts them back where they were.
  StringList entries;
  if (field.empty()) return entries;
  std::size_t pos = 0;
  for (;;) {
    const auto p = field.find(':', pos);
    entries.Add(field.substr(pos, p == std::string::npos ? std::string::npos : p - pos));
    if (p == std::string::npos) break;
    pos = p + 1;
  }
  // A trailing ":" leaves no entry behind it.
  if (!entries.Empty() && entries.Strings(entries.Count() - 1).empty()) entries.Delete(entries.Count() - 1);
  return entries;
}

std::string joinentries(const StringList& entries) {
  std::string s;
  for (int i = 0; i < entries.Count(); ++i) {
    if (i) s += ':';
    s += entries.Strings(i);
  }
  return s;
}

StringList idsof(const std::string& text) {
  StringList ids;
  splitnonempty(dequote(text), ';', ids);
  return ids;
}

// Searches from the end, so of several entries with the same lead the last one is read and
// changed; -1 when there is none.
int lastentry(const StringList& entries, char lead) {
  for (int i = entries.Count() - 1; i >= 0; --i)
    if (!entries.Strings(i).empty() && entries.Strings(i)[0] == lead) return i;
  return -1;
}

// Both sides are trimmed, so the list "10; 20" holds "20".
bool holdsid(const StringList& ids, const std::string& id) {
  for (const std::string& x : ids)
    if (platform::sametext(platform::trimmed(x), platform::trimmed(id))) return true;
  return false;
}

std::string joinids(const StringList& ids) {
  std::string s;
  for (int i = 0; i < ids.Count(); ++i) {
    if (i) s += ';';
    s += ids.Strings(i);
  }
  return s;
}

}  // namespace

std::string frametypetext(int type) {
  // Once installed, this function answers for 0 to 8 as well; the table below serves only until
  // then.
  if (glazeframetypetext) return glazeframetypetext(type, {});
  if (type >= 0 && type < static_cast<int>(kNumbered.size())) return kNumbered[static_cast<std::size_t>(type)];
  return {};
}

std::string frametypecodetoname(const std::string& code) {
  for (const auto& [c, n] : kTypes)
    if (code == c) return n;
  return {};
}

std::string frametypenametocode(const std::string& name) {
  for (const auto& [c, n] : kTypes)
    if (name == n) return c;
  return {};
}

// ---- framedetaildefn -------------------------------------------------------------------------

framedetaildefn::framedetaildefn() { clear(); }
framedetaildefn::~framedetaildefn() = default;

// Decoding an empty text gives each field the value it has when its column is missing, so the
// defaults live in framedecode alone.
void framedetaildefn::clear() { framedecode(""); }

// Assigns every field of the record, so nothing is left over from an earlier line. A new field has
// to be set here too, or clear won't reset it.
void framedetaildefn::framedecode(const std::string& s) {
  // The views point into s, so s must stay unchanged until the last field is copied out by f.
  std::vector<std::string_view> v;
  splitfieldviews(s, framedelimiter, v);
  const auto f = [&](std::size_t i) {
    return i < v.size() ? std::string(v[i]) : std::string();
  };
  // Compares without making a string; a missing column counts as equal to "".
  const auto is = [&](std::size_t i, std::string_view text) {
    return i < v.size() ? v[i] == text : text.empty();
  };
  incode = f(0);
  indescrip = f(1);
  ineye = f(2);
  indbl = f(3);
  incolourcode = f(4);
  incolourdescrip = f(5);
  inorigframetype = f(6);
  const std::string type = upper(inorigframetype);
  // The type is tried as a code, then as a number, and is otherwise kept in upper case: "mt"
  // becomes "MT" and then "Metal", while "1" goes through frametypetext. inorigframetype keeps the
  // column as it was read.
  if (const std::string name = frametypecodetoname(type); !name.empty())
    inframetype = name;
  else if (isnumeric(type))
    inframetype = frametypetext(texttoint(type));
  else
    inframetype = type;
  instdshape = f(7);
  indepth = f(8);
  // The value tested sets the default of an empty column: a test for not "0" makes it true, as
  // here and for inglazeable, and a test for "1" makes it false, as for intobetraced.
  insupplied = !is(9, "0");
  // An empty column follows the type: true unless the type code is "RL". A filled column is true
  // for anything but "0".
  inremoteedged = is(10, "") ? type != "RL" : !is(10, "0");
  infamily = f(11);
  inside = f(12);
  insupplier = f(13);
  instatus = f(14);
  insetbrand = f(15);
  ingroup = f(16);
  inpackqty = is(17, "") ? 0 : texttoint(f(17));
  inOPC = dequote(f(18));
  infcase = f(19);
  incommercialtype = f(20);
  inmaterial = f(21);
  inretail = f(22);
  inmarketing = f(23);
  ingender = f(24);
  insunglasses = trueorT(f(25));
  intobetraced = is(26, "1");
  inglazeable = !is(27, "0");
  inPMSCode = f(28);
  intarget = f(29);
  incloth = f(30);
  inclean = f(31);
  inpanto = f(32);
  inwrap = f(33);
  inlenspl = f(34);
  insupplyglazed = trueorT(f(35));
  incatalogues = f(36);
  insupplierproductcode = f(37);
  // Must come after indescrip and insetbrand are set, since the brand is derived from both. It has
  // no column of its own.
  inbrand = findbrand();
}

std::string framedetaildefn::frameencode() {
  const char d = framedelimiter;
  // Changes the record itself: after encoding, inframetype holds "MT" where it held "Metal". A
  // name that isn't in kTypes is written as it stands.
  if (const std::string code = frametypenametocode(inframetype); !code.empty()) inframetype = code;
  std::string line;
  addfield(line, platform::trimmed(incode), d);
  for (const std::string* s : {&indescrip, &ineye, &indbl, &incolourcode, &incolourdescrip,
                               &inframetype, &instdshape, &indepth})
    addfield(line, *s, d);
  addfield(line, flag(insupplied), d);
  addfield(line, flag(inremoteedged), d);
  for (const std::string* s : {&infamily, &inside, &insupplier, &instatus, &insetbrand, &ingroup})
    addfield(line, *s, d);
  addfield(line, inttotext(inpackqty), d);
  // The OPC code is always written in quotes, once: it may hold the delimiter.
  line += d;
  line += quote(inOPC);
  for (const std::string* s : {&infcase, &incommercialtype, &inmaterial, &inretail, &inmarketing,
                               &ingender})
    addfield(line, *s, d);
  addfield(line, flag(insunglasses), d);
  addfield(line, flag(intobetraced), d);
  addfield(line, flag(inglazeable), d);
  for (const std::string* s : {&inPMSCode, &intarget, &incloth, &inclean, &inpanto, &inwrap,
                               &inlenspl})
    addfield(line, *s, d);
  addfield(line, flag(insupplyglazed), d);
  addfield(line, incatalogues, d);
  addfield(line, insupplierproductcode, d);
  return line;
}

// Fills only the first six columns and the catalogues; all other fields, inbrand among them, keep
// what they held before.
void framedetaildefn::basicframedecode(const std::string& s) {
  std::vector<std::string_view> v;
  splitfieldviews(s, framedelimiter, v);
  const auto f = [&](std::size_t i) {
    return i < v.size() ? std::string(v[i]) : std::string();
  };
  incode = f(0);
  indescrip = f(1);
  ineye = f(2);
  indbl = f(3);
  incolourcode = f(4);
  incolourdescrip = f(5);
  incatalogues = f(36);
}

// Copies by way of the line text, so inbrand and the type name are worked out afresh here, while
// the source is left with the type code in inframetype.
void framedetaildefn::copyover(framedetaildefn& source) { framedecode(source.frameencode()); }

// The titles stand in the column order of frameencode, so a change of order there has to be made
// here as well.
std::string framedetaildefn::maketitlestring(char delimiter) {
  static const char* const titles[] = {
      "Code",     "Descrip",   "Eye",     "Dbl",    "Col.",       "Colour",     "Type",
      "Shape",    "Depth",     "Supply",  "R/E",    "Family",     "Side",       "Supplier",
      "Status",   "Brand",     "Group",   "Packqty", "OPC",       "Case",       "Commercial",
      "Material", "Retail",    "Marketing", "Gender", "Sunglass", "Retrace",    "Glazeable",
      "PMS",      "Target",    "Cloth",   "Clean",  "Panto",      "Wrap",       "Lens Price List",
      "Supply Glazed"};
  std::string line;
  for (const char* t : titles) addfield(line, t, delimiter);
  return line;
}

std::string framedetaildefn::exactcode() const {
  return incode + "_" + ineye + "_" + indbl + "_" + incolourcode;
}

std::string framedetaildefn::makedetaildescrip() const {
  return ineye + " " + indbl + " [" + incolourcode + "] " + incolourdescrip;
}

std::string framedetaildefn::makesubdescrip() const {
  return ineye + "x" + indbl + " " + incolourdescrip;
}

// Takes apart by position what makesubdescrip writes: "52x18 Black" gives "52", "18" and "Black".
// This works only while eye size and bridge have two characters each.
void framedetaildefn::readsubdescrip(const std::string& psub, std::string& eye, std::string& dbl,
                                     std::string& pcolour) {
  // substr throws when the start lies beyond the end, so a text that is too short gives an empty
  // part instead.
  const auto part = [&](std::size_t from, std::size_t count) {
    return from < psub.size() ? psub.substr(from, count) : std::string();
  };
  eye = part(0, 2);
  dbl = part(3, 2);
  pcolour = part(6, std::string::npos);
}

// A brand that was set wins. Otherwise the first word of the description is the brand, so "Nova
// Classic" gives "Nova"; a description of one word has the same first and last word and gives
// "N/A".
std::string framedetaildefn::findbrand() const {
  if (!platform::trimmed(insetbrand).empty()) return insetbrand;
  const std::string first = firstword(indescrip);
  const std::string last = lastword(platform::trimmed(indescrip));
  return first == last ? std::string("N/A") : first;
}

// Only the first character decides, and an unknown code comes back unchanged. statusmesstocode
// passes unknown texts through too, so such a status survives the way there and back.
std::string framedetaildefn::statuscodetomess(const std::string& acode) {
  if (acode.empty()) return "Live";
  switch (acode[0]) {
    case 'D': return "Discontinued";
    case 'E': return "As Entered";
    case 'O': return "Out of Stock";
    case 'X': return "Deleted";
    default: return acode;
  }
}

std::string framedetaildefn::statusmesstocode(const std::string& amess) {
  if (amess == "Out of Stock") return "O";
  if (amess == "Discontinued") return "D";
  if (amess == "Deleted") return "X";
  if (amess == "Live") return "";
  if (amess == "As Entered") return "E";
  return amess;
}

// The entry "A" on its own marks a frame as local only; setcatalogues adds and removes it.
bool framedetaildefn::useinVantorra() const {
  for (const std::string& e : entriesof(incatalogues))
    if (e == "A") return false;
  return true;
}

// Gives the identifiers of the "#" entry still joined, such as "10;20", without the "#".
std::string framedetaildefn::getcatalogue() const {
  const StringList entries = entriesof(incatalogues);
  const int i = lastentry(entries, '#');
  return i < 0 ? std::string() : entries.Strings(i).substr(1);
}

// Takes one or several identifiers separated by ";". Adding "20;30" to "A:#10;20" gives
// "A:#10;20;30". The "!" entry isn't looked at.
void framedetaildefn::addcatalogue(const std::string& catalogueid) {
  StringList entries = entriesof(incatalogues);
  const int at = lastentry(entries, '#');
  StringList ids;
  if (at >= 0) ids = idsof(entries.Strings(at).substr(1));
  bool added = false;
  for (const std::string& id : idsof(catalogueid)) {
    // ids grows inside the loop, so an identifier given twice in catalogueid is added once.
    if (holdsid(ids, id)) continue;
    ids.Add(id);
    added = true;
  }
  // With nothing new the field keeps its exact text and isn't joined again.
  if (!added) return;
  if (at >= 0)
    entries.Put(at, "#" + joinids(ids));
  else
    entries.Add("#" + joinids(ids));
  incatalogues = joinentries(entries);
}

// Here catalogueid is one identifier, compared whole and not split at ";" as in addcatalogue.
void framedetaildefn::removecatalogue(const std::string& catalogueid) {
  StringList entries = entriesof(incatalogues);
  const int at = lastentry(entries, '#');
  if (at < 0) return;
  StringList ids = idsof(entries.Strings(at).substr(1));
  bool found = false;
  // Runs backwards so that a deletion doesn't move entries still to be checked.
  for (int i = ids.Count() - 1; i >= 0; --i)
    if (platform::sametext(platform::trimmed(ids.Strings(i)), platform::trimmed(catalogueid))) {
      ids.Delete(i);
      found = true;
    }
  if (!found) return;
  // An entry without identifiers isn't kept as a bare "#". If it was the last "#" or "!" entry,
  // catalogueset then answers true for every catalogue.
  if (ids.Empty())
    entries.Delete(at);
  else
    entries.Put(at, "#" + joinids(ids));
  incatalogues = joinentries(entries);
}

// Removes the "#" and "!" entries and leaves others, such as "A", in place.
void framedetaildefn::clearcatalogue() {
  StringList entries = entriesof(incatalogues);
  bool deleted = false;
  for (int i = entries.Count() - 1; i >= 0; --i) {
    const std::string& e = entries.Strings(i);
    if (!e.empty() && (e[0] == '#' || e[0] == '!')) {
      entries.Delete(i);
      deleted = true;
    }
  }
  if (deleted) incatalogues = joinentries(entries);
}

// The first entry that names the identifier decides. With "#10;20:!30", 10 gives true and 30 gives
// false; 40 is named nowhere and gives false, because the frame does have catalogue entries.
bool framedetaildefn::catalogueset(const std::string& catalogueid) const {
  bool anyentry = false;
  for (const std::string& e : entriesof(incatalogues)) {
    if (e.empty() || (e[0] != '#' && e[0] != '!')) continue;
    anyentry = true;
    if (holdsid(idsof(e.substr(1)), catalogueid)) return e[0] == '#';
  }
  // A frame without catalogue entries belongs to every catalogue.
  return !anyentry;
}

void framedetaildefn::getcatalogues(StringList& includedlist, StringList& excludedlist,
                                    bool& localonly) const {
  // The results are reset first, so a list whose entry is missing comes back empty.
  includedlist.Clear();
  excludedlist.Clear();
  localonly = false;
  const StringList entries = entriesof(incatalogues);
  if (const int i = lastentry(entries, '#'); i >= 0) includedlist = idsof(entries.Strings(i).substr(1));
  if (const int i = lastentry(entries, '!'); i >= 0) excludedlist = idsof(entries.Strings(i).substr(1));
  for (const std::string& e : entries)
    if (!e.empty() && e[0] == 'A') localonly = true;
}

void framedetaildefn::setcatalogues(StringList& includedlist, StringList& excludedlist,
                                    bool& localonly) {
  StringList entries = entriesof(incatalogues);
  // Replaces the last entry with this lead in place, deletes it when the list is empty, or appends
  // a new one. The position is looked up on each call because an earlier call may have moved the
  // entries.
  const auto put = [&](char lead, const StringList& ids) {
    std::string text;
    joinline(ids, text, ';');
    // Empty text is what deletes the entry below, so an empty list must end up as exactly that.
    if (ids.Empty()) text.clear();
    if (!text.empty()) text = std::string(1, lead) + text;
    const int at = lastentry(entries, lead);
    if (at >= 0) {
      if (text.empty())
        entries.Delete(at);
      else
        entries.Put(at, text);
    } else if (!text.empty()) {
      entries.Add(text);
    }
  };
  put('#', includedlist);
  put('!', excludedlist);
  // Searched only after both put calls, since they can shift the entries. From "A" with 10 and 20
  // included and localonly false, the field becomes "A:#10;20" and then "#10;20".
  int a = -1;
  for (int i = 0; i < entries.Count(); ++i)
    if (entries.Strings(i) == "A") a = i;
  if (localonly && a < 0) entries.Add("A");
  if (!localonly && a >= 0) entries.Delete(a);
  incatalogues = joinentries(entries);
}

// ---- frameshapedetaildefn --------------------------------------------------------------------

frameshapedetaildefn::frameshapedetaildefn() : inradiilist(std::make_unique<tradiilist>()) {
  inradiilist->init();
}
frameshapedetaildefn::~frameshapedetaildefn() = default;

// simpledecode is a setting and not part of the line, so it stays as it is.
void frameshapedetaildefn::clear() {
  incode.clear();
  ineye.clear();
  indbl.clear();
  inactdbl.clear();
  inradiistr.clear();
  inoma.clear();
  inradiilist->clear();
}

void frameshapedetaildefn::frameshapedecode(const std::string& s) {
  StringList f;
  splitpadded(s, frameshapedelimiter, f);
  incode = f[0];
  ineye = f[1];
  indbl = f[2];
  inactdbl = f[3];
  // The simple form leaves inradiilist untouched, so the list doesn't describe the line just read.
  if (simpledecode) {
    inradiistr.clear();
  } else {
    inradiistr = f[4];
    inradiilist->loadfromradiistr(inradiistr);
    inradiilist->dbl = texttohundredths(inactdbl);
  }
  inoma = f[5];
  // The box is used only when the radii column is empty; a trace always comes first.
  if (samestart(inoma, "ABED") && inradiistr.empty() && !simpledecode) {
    const auto half = [&](std::size_t at) {
      // Two digits per measure, halved: "ABED52385418" gives a 2600, b 1900, ed 2700 and dbl 900
      // in hundredths, and the list's own dbl is the full 1800.
      return texttohundredths(at < inoma.size() ? inoma.substr(at, 2) : std::string()) / 2;
    };
    const int a = half(4);
    const int b = half(6);
    const int ed = half(8);
    const int dbl = half(10);
    inradiilist->dbl = dbl * 2;
    inradiilist->makeabed(a, b, ed, dbl, 128);
    // Keeps the text in step with the list, as if the line had carried these radii.
    inradiistr = inradiilist->makeradiistr(true);
  }
}

std::string frameshapedetaildefn::frameshapeencode() {
  const char d = frameshapedelimiter;
  std::string line;
  addfield(line, platform::trimmed(incode), d);
  addfield(line, platform::trimmed(ineye), d);
  addfield(line, platform::trimmed(indbl), d);
  addfield(line, platform::trimmed(inactdbl), d);
  // inradiilist is what gets written; a text put into inradiistr alone is replaced here.
  inradiistr = inradiilist->makeradiistr(true);
  addfield(line, inradiistr, d);
  // Without an OMA text the line ends after five fields; the padding in frameshapedecode makes the
  // sixth read as empty.
  if (!inoma.empty()) addfield(line, inoma, d);
  return line;
}

std::string frameshapedetaildefn::maketitlestring(char delimiter) {
  std::string line;
  for (const char* t : {"Code", "Eye", "DBL", "ActDBL", "Radii"}) addfield(line, t, delimiter);
  return line;
}

std::string frameshapedetaildefn::makefulloma(const std::string& tracefolder,
                                              const std::string& defext) const {
  std::string name = inoma;
  const auto slash = name.find_last_of("/\\");
  const auto dot = name.rfind('.');
  // A dot before the last slash belongs to a folder: "set.2/1234" has no extension and gets
  // defext.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) name += defext;
  if (name.find(':') == std::string::npos && (name.empty() || name[0] != '/'))
    name = addslash(tracefolder) + name;
  return name;
}
