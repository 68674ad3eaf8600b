/*
 * Turns a lens catalogue line into a record and back, and answers questions about the record from
 * its text fields. Decoding splits on the shared lensdelimiter, normalises the index and unpacks
 * the compound height and frame columns; encoding packs them again in the same column order, so
 * the two must change together. Default Abbe and density values come from band tables keyed on the
 * normalised index. The catalogue methods keep no parsed state: they split inapplication into
 * entries on each call, and those that change membership join the entries back into it.
 */
#include "catalogue/lensdetail.h"

#include <cstdint>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/detaillines.h"
#include "platform/textcodec.h"

using platform::trimmed;

namespace {

// Columns 0 to 15 are read by direct index in lensdecode, so a short line is padded to this many
// fields first. Later columns go through listitem instead.
constexpr int lensminfields = 16;

// The ":"-separated entries of the applications field (a trailing empty entry dropped).
StringList appentries(const std::string& apps) {
  StringList entries;
  splitline(apps, entries, ':');
  return entries;
}

// Index of the last entry starting with the prefix character; -1 when none.
int lastentry(const StringList& entries, char prefix) {
  // The search runs from the end, so when two entries share a prefix the later one counts. Reading
  // and changing a catalogue list both come through here and so work on the same entry.
  for (int i = entries.Count() - 1; i >= 0; --i)
    if (!entries[i].empty() && entries[i][0] == prefix) return i;
  return -1;
}

// The ";"-separated ids of an entry, after its prefix character, without empty ones.
StringList entryids(const std::string& entry) {
  StringList ids;
  // The entry must not be empty, as its first character is cut off unseen; callers check this or
  // take the entry from lastentry. "#A;;B" gives A and B.
  splitnonempty(dequote(entry.substr(1)), ';', ids);
  return ids;
}

bool holdsid(const StringList& ids, const std::string& id) { return indexoftext(ids, id) >= 0; }

// An inclusive range of index values in thousandths and the text to return for it.
struct band {
  int low, high;
  const char* value;
};

// Gives the value of the first band holding the index, or an empty string when it lies outside
// them all, which leaves the Abbe number or density blank.
std::string frombands(std::initializer_list<band> bands, int index) {
  for (const band& b : bands)
    if (index >= b.low && index <= b.high) return b.value;
  return {};
}

// Only the first letter counts, in either case. An empty letter is not plastic here, so the
// default tables then use their glass values.
bool plasticletter(const std::string& letter) {
  const std::string u = uppertext(letter);
  return !u.empty() && (u[0] == 'O' || u[0] == 'P');
}

// The words may stand anywhere in the colour, so "Off-White" counts as clear too.
bool clearcolour(const std::string& colour) {
  return colour.empty() || containsnocase(colour, "Clear") || containsnocase(colour, "White");
}

}  // namespace

// The index must already be in thousandths. Glass goes by index alone; for plastic, colour matters
// in two places: a coloured 1520 gives "52" where a clear one gives "45", and 1550 gives "47"
// coloured but "40" clear.
std::string defaultabbe(const std::string& materialletter, const std::string& index,
                        const std::string& colour) {
  const int n = texttoint(index);
  const bool clear = clearcolour(colour);
  if (!plasticletter(materialletter))
    return frombands({{1400, 1580, "58"}, {1581, 1660, "41"}, {1661, 1755, "39"},
                      {1756, 1850, "35"}, {1851, 1950, "31"}},
                     n);
  // This must come before the table, whose 1503 to 1535 band would otherwise answer "45" for these
  // coloured lenses.
  if (n >= 1518 && n <= 1525 && !clear) return "52";
  return frombands({{1400, 1502, "58"},
                    {1503, 1535, "45"},
                    {1536, 1555, clear ? "40" : "47"},
                    {1556, 1575, "37"},
                    {1576, 1584, "43"},
                    {1585, 1592, "31"},
                    {1593, 1650, "42"},
                    {1651, 1690, "32"},
                    {1691, 1710, "36"},
                    {1711, 1750, "33"}},
                   n);
}

// Uses the same index bands as defaultabbe, so a lens that finds one default finds the other.
// Colour matters only from 1536 to 1555: plastic 1550 gives "1.2" clear and "1.21" coloured.
std::string defaultdensity(const std::string& materialletter, const std::string& index,
                           const std::string& colour) {
  const int n = texttoint(index);
  const bool clear = clearcolour(colour);
  if (!plasticletter(materialletter))
    return frombands({{1400, 1580, "2.61"}, {1581, 1660, "2.63"}, {1661, 1755, "2.99"},
                      {1756, 1850, "3.65"}, {1851, 1950, "3.74"}},
                     n);
  return frombands({{1400, 1502, "1.32"},
                    {1503, 1535, "1.11"},
                    {1536, 1555, clear ? "1.2" : "1.21"},
                    {1556, 1575, "1.34"},
                    {1576, 1584, "1.21"},
                    {1585, 1592, "1.20"},
                    {1593, 1650, "1.30"},
                    {1651, 1690, "1.35"},
                    {1691, 1710, "1.41"},
                    {1711, 1750, "1.46"}},
                   n);
}

// Because remote edging is left on, encoding a cleared record writes "1" in the frame column, or
// "RE:" before a frame family that was kept.
void lens_detaildefn::clear() {
  for (std::string* s :
       {&incode, &inmaterial, &incolour, &instyle, &indesign, &indescrip, &inarcoat, &inhardcoat,
        &intint, &inuv, &inrefindex, &inlensform, &inorganicmineral, &incoatreqd, &inmanuf,
        &inminfittht, &infitthtfromtop, &inminframeb, &inabbe, &indensity})
    s->clear();
  inmulticorridor = false;
  inremoteedge = true;
  inremoteedgeonly = false;
}

namespace {

// The code column: a line written from a record without a code holds a single blank there (so
// the next field keeps its delimiter), which reads back as no code.
std::string codefield(const std::string& field) { return field == " " ? std::string() : field; }

}  // namespace

// The copy travels as text, so it carries just what the line can hold, and decoding applies this
// record's own setdefaults, not the other's. The argument is not const because lensencode tidies
// the record it writes.
void lens_detaildefn::Copyfrom(lens_detaildefn& alensdetail) { lensdecode(alensdetail.lensencode()); }

// Refills the record from one line. The order matters: the index is normalised before the defaults
// are looked up, and the form is read before the design is chosen.
void lens_detaildefn::lensdecode(const std::string& s) {
  StringList t;
  splitwithfallback(s, t, lensdelimiter);
  padfields(t, lensminfields);
  incode = codefield(t[0]);
  inmaterial = trimmed(t[1]);
  incolour = trimmed(t[2]);
  instyle = trimmed(t[3]);
  indesign = trimmed(t[4]);
  indescrip = t[5];
  inarcoat = t[6];
  inhardcoat = t[7];
  intint = t[8];
  inuv = t[9];
  inrefindex = t[10];
  const double x = texttofloat(inrefindex);
  // A value between 0 and 2 is taken as a plain refractive index, so "1.5" becomes "1500", while
  // "1500" is left alone.
  if (x > 0 && x < 2) inrefindex = inttotext(roundhalfeven(x * 1000));
  inlensform = t[11];
  inorganicmineral = t[12];
  incoatreqd = trimmed(t[13]) == "0" ? std::string() : t[13];
  // A missing design is filled in only for a line with a code. "Single" in the style, in that
  // exact case, or form 1 gives "Regular"; anything else gives "Other".
  if (indesign.empty() && !incode.empty())
    indesign = instyle.find("Single") != std::string::npos || texttoint(inlensform) == 1
                   ? "Regular"
                   : "Other";
  inmanuf = t[14].empty() ? "General" : t[14];

  // The three heights are emptied first because the loop sets only the parts present. Each part is
  // known by its first character, not its place: "18M:-22:B30" gives 18, -22 and 30, and a later
  // part of the same kind replaces an earlier one.
  inminfittht.clear();
  infitthtfromtop.clear();
  inminframeb.clear();
  StringList parts;
  splitplain(t[15], ':', parts);
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (part[0] == '-')
      infitthtfromtop = part;
    else if (part[0] == 'B')
      inminframeb = part.substr(1, 2);
    else
      inminfittht = part;
  }
  // The corridor mark is moved from the text into the flag, so "18M" leaves "18" with
  // inmulticorridor set. lensencode puts the "M" back.
  inmulticorridor = !inminfittht.empty() && inminfittht.back() == 'M';
  if (inmulticorridor) inminfittht.pop_back();

  inabbe = listitem(t, 16);
  indensity = listitem(t, 17);
  // Only blank columns are filled, so values given in the catalogue line win over the tables.
  if (setdefaults) {
    if (inabbe.empty()) inabbe = defaultabbe(inorganicmineral, inrefindex, incolour);
    if (indensity.empty()) indensity = defaultdensity(inorganicmineral, inrefindex, incolour);
  }

  const std::string frame = listitem(t, 18);
  inremoteedge = false;
  inremoteedgeonly = false;
  // A bare "1" or "2" is a remote edging code and clears the family. Text, or an empty column,
  // becomes the family itself, with "RE:" taken out and turned into the flag: "RE:Slim" gives the
  // family "Slim" with inremoteedge set.
  if (numericnotempty(frame)) {
    const std::string f = trimmed(frame);
    if (f == "1") {
      inremoteedge = true;
      inframefamily.clear();
    } else if (f == "2") {
      inremoteedge = true;
      inremoteedgeonly = true;
      inframefamily.clear();
    }
  } else {
    inframefamily = frame;
    if (frame.find("RE:") != std::string::npos) {
      inremoteedge = true;
      replaceall(inframefamily, "RE:", "");
    }
  }

  inapplication = listitem(t, 19);
  // The closing ":" adds no entry, since appentries drops a trailing empty one, and lensencode
  // strips it before writing.
  if (!inapplication.empty()) inapplication += ':';
  indays = listitem(t, 20);
  incolourcode = listitem(t, 21);
}

// Sets only the fields listed here and leaves the others as they were, so a reused record keeps
// its old index, heights and flags. The frame column is not interpreted: inframefamily may hold
// "1" or "RE:" text.
void lens_detaildefn::simplelensdecode(const std::string& s) {
  StringList t;
  splitstrict(lensdelimiter, s, t);
  // A single field suggests the line uses the other common separator, so comma and semicolon are
  // swapped and the split is repeated. With a different lensdelimiter there is no second try.
  if (t.Count() == 1) {
    if (lensdelimiter == ',')
      splitline(s, t, ';');
    else if (lensdelimiter == ';')
      splitline(s, t, ',');
  }
  const auto col = [&](int i) { return dequote(listitem(t, i)); };
  incode = codefield(col(0));
  inmaterial = trimmed(col(1));
  incolour = trimmed(col(2));
  instyle = trimmed(col(3));
  indesign = trimmed(col(4));
  indescrip = col(5);
  inmanuf = col(14);
  inframefamily = col(18);
  if (inmanuf.empty()) inmanuf = "General";
}

std::string lens_detaildefn::lensencode() {
  const char d = lensdelimiter;
  std::string line;
  addfield(line, trimmed(incode), d);
  addfield(line, inmaterial, d);
  addfield(line, incolour, d);
  addfield(line, instyle, d);
  addfield(line, indesign, d);
  addfield(line, trimmed(indescrip), d);
  addfield(line, inarcoat, d);
  addfield(line, inhardcoat, d);
  addfield(line, intint, d);
  addfield(line, inuv, d);
  // Only text with a decimal point is scaled, so "1.6" becomes "1600" and an index already in
  // thousandths is not multiplied again.
  if (inrefindex.find('.') != std::string::npos)
    inrefindex = inttotext(roundhalfeven(texttofloat(inrefindex) * 1000));
  addfield(line, inrefindex, d);
  addfield(line, inlensform, d);
  addfield(line, inorganicmineral, d);
  addfield(line, incoatreqd, d);
  addfield(line, inmanuf, d);
  // Builds the parts in the form lensdecode takes apart, for example "18M:-22:B30". With no
  // minimum height the text starts with ":", and decoding skips that empty part.
  std::string heights = inminfittht + (inmulticorridor ? "M" : "");
  if (!infitthtfromtop.empty()) heights += ":" + infitthtfromtop;
  if (!inminframeb.empty()) heights += ":B" + inminframeb;
  addfield(line, heights, d);
  addfield(line, inabbe, d);
  addfield(line, indensity, d);
  std::string frame = inframefamily;
  // A family takes precedence over the codes: with one, remote edging is written as "RE:" and the
  // family. "2" or "1" is written only when there is none.
  if (inremoteedge) frame = !inframefamily.empty() ? "RE:" + inframefamily : inremoteedgeonly ? "2" : "1";
  addfield(line, frame, d);
  while (!inapplication.empty() && inapplication.back() == ':') inapplication.pop_back();
  addfield(line, inapplication, d);
  addfield(line, indays, d);
  addfield(line, incolourcode, d);
  return line;
}

std::string lens_detaildefn::maketitlestring(char delimiter) {
  std::string line;
  for (const char* title : {"Code", "Material", "Colour", "Style", "Design", "Description", "AR",
                            "Hard", "Tint", "UV", "Index", "Form", "O/M", "Coat Reqd.", "Source",
                            "Min.Ht.", "Abbe", "Density", "Frame", "Apps"})
    addfield(line, title, delimiter);
  return line;
}

// The letter must be a capital. An empty or different letter is not glass, and plasticlens(),
// being the negation, then holds.
bool lens_detaildefn::glasslens() const {
  return !inorganicmineral.empty() && (inorganicmineral[0] == 'G' || inorganicmineral[0] == 'M');
}

bool lens_detaildefn::polylens() const {
  const int n = texttoint(inrefindex);
  return plasticlens() && n >= 1585 && n <= 1595;
}

bool lens_detaildefn::trivexlens() const {
  const int n = texttoint(inrefindex);
  return plasticlens() && n >= 1525 && n <= 1535;
}

bool lens_detaildefn::transitionlens() const { return containsnocase(indescrip, "Trans"); }

bool lens_detaildefn::polarisedlens() const {
  for (const char* word : {"Polar", " Pol ", "Drivew", "Xperio"})
    if (containsnocase(indescrip, word)) return true;
  return false;
}

int lens_detaildefn::refindexasint() const {
  const int n = texttoint(inrefindex);
  // Text that gives no whole number is read as a decimal and scaled to thousandths.
  return n != 0 ? n : roundhalfeven(texttofloat(inrefindex) * 1000);
}

std::string lens_detaildefn::indexto2dp() const {
  int n = texttoint(inrefindex);
  // A whole part below 10 means the text is a plain index such as "1.6", which is scaled to 1600
  // first. Dividing by 10 then gives hundredths; 1586 becomes 159 and so "1.59", and a tie goes to
  // the even side, so 1505 gives "1.50".
  if (n < 10) n = roundhalfeven(texttofloat(inrefindex) * 1000);
  return hundredthstotext(roundhalfeven(n / 10.0));
}

bool lens_detaildefn::IsStock() const {
  if (containsnocase(indescrip, "(ST)")) return true;
  // Positions count from 1, and 0 means not found. The word must start the text and be followed by
  // a blank, or have a blank before it: "CR39 STOCK" counts, "OVERSTOCK" does not.
  const int p = posnocase("STOCK", indescrip);
  if (p == 0) return false;
  if (p == 1) return charat(indescrip, 6) == u' ';
  return charat(indescrip, p - 1) == u' ';
}

bool lens_detaildefn::hasflag(const char* flag) const {
  // Whole entries are compared, so a flag letter inside a "#" or "!" catalogue list is not taken
  // for a flag.
  return indexoftext(appentries(inapplication), flag) >= 0;
}

// A lens without applications is open to these three programs, but once there is an entry, even
// only a catalogue list, the flag letter must be present. UseinInventory and Discontinued need
// their flag in either case.
bool lens_detaildefn::UseinVantorra() const { return inapplication.empty() || hasflag("S"); }
bool lens_detaildefn::UseinTesmara() const { return inapplication.empty() || hasflag("A"); }
bool lens_detaildefn::UseinPellavor() const { return inapplication.empty() || hasflag("O"); }
bool lens_detaildefn::UseinInventory() const { return !inapplication.empty() && hasflag("O"); }
bool lens_detaildefn::Discontinued() const { return hasflag("D"); }

std::string lens_detaildefn::findextdiscount(const std::string& basediscountid,
                                             const lens_detaildefn& thislensdetail) const {
  // Later tests override earlier ones, so a stock bifocal is class 3, not 1, while a stock single
  // vision lens stays 1. Base 12 with a varifocal gives "124". The product is formed in 64 bits so
  // that ten times a large id does not overflow.
  int cls = 0;
  const bool stock = thislensdetail.IsStock();
  const int form = texttoint(thislensdetail.inlensform);
  if (stock) cls = 1;
  if (!stock && form == 1) cls = 2;
  if (form == 2 || form == 3) cls = 3;
  if (form == 4 || form == 5) cls = 4;
  return std::to_string(static_cast<std::int64_t>(texttoint(basediscountid)) * 10 + cls);
}

std::string lens_detaildefn::getcatalogue() const {
  const StringList entries = appentries(inapplication);
  const int i = lastentry(entries, '#');
  // The ids come back as one text, still joined with ";"; getcatalogues splits them.
  return i < 0 ? std::string() : entries[i].substr(1);
}

void lens_detaildefn::getcatalogues(StringList& includedlist, StringList& excludedlist) const {
  includedlist.Clear();
  excludedlist.Clear();
  const StringList entries = appentries(inapplication);
  if (const int i = lastentry(entries, '#'); i >= 0) includedlist.Assign(entryids(entries[i]));
  if (const int i = lastentry(entries, '!'); i >= 0) excludedlist.Assign(entryids(entries[i]));
}

void lens_detaildefn::setcatalogues(const StringList& includedlist,
                                    const StringList& excludedlist) {
  StringList entries = appentries(inapplication);
  // Replaces the entry with this prefix, adds it when there is none, or deletes it when the list
  // is empty. The position is looked up inside each call because the first one may delete an entry
  // and shift the rest. "S:#A" with B and C included becomes "S:#B;C".
  const auto put = [&](const StringList& ids, char prefix) {
    std::string joined;
    if (ids.Count() > 0) joinline(ids, joined, ';');
    if (!joined.empty()) joined = prefix + joined;
    const int i = lastentry(entries, prefix);
    if (i >= 0) {
      if (joined.empty())
        entries.Delete(i);
      else
        entries.Put(i, joined);
    } else if (!joined.empty()) {
      entries.Add(joined);
    }
  };
  put(includedlist, '#');
  put(excludedlist, '!');
  inapplication = joinplain(entries, ':');
}

bool lens_detaildefn::catalogueset(const std::string& catalogueid) const {
  const StringList entries = appentries(inapplication);
  // Entries are tried from the front, and the first list naming the id decides: "!12:#12" gives
  // false for 12, "#12:!12" gives true. An id in no list gives false.
  for (const std::string& entry : entries) {
    if (entry.empty() || (entry[0] != '#' && entry[0] != '!')) continue;
    if (holdsid(entryids(entry), catalogueid)) return entry[0] == '#';
  }
  return false;
}

void lens_detaildefn::addcatalogue(const std::string& catalogueid) {
  StringList entries = appentries(inapplication);
  const int i = lastentry(entries, '#');
  StringList ids;
  if (i >= 0) ids.Assign(entryids(entries[i]));
  StringList added;
  splitnonempty(catalogueid, ';', added);
  // Several ids may be passed, joined with ";". Testing against the growing list also drops
  // repeats within the argument. The "!" entry is not touched, so an id excluded there stays
  // excluded.
  for (const std::string& id : added)
    if (!holdsid(ids, id)) ids.Add(id);
  if (ids.Count() > 0) {
    const std::string entry = "#" + joinplain(ids, ';');
    if (i >= 0)
      entries.Put(i, entry);
    else
      entries.Add(entry);
  }
  inapplication = joinplain(entries, ':');
}

void lens_detaildefn::removecatalogue(const std::string& catalogueid) {
  StringList entries = appentries(inapplication);
  const int i = lastentry(entries, '#');
  if (i < 0) return;
  StringList ids = entryids(entries[i]);
  const int at = indexoftext(ids, catalogueid);
  // When the id is not listed, the applications text stays exactly as it was.
  if (at < 0) return;
  ids.Delete(at);
  // Removing the last id deletes the whole entry, so no bare "#" is left behind.
  if (ids.Count() > 0)
    entries.Put(i, "#" + joinplain(ids, ';'));
  else
    entries.Delete(i);
  inapplication = joinplain(entries, ':');
}

void lens_detaildefn::clearcatalogue() {
  StringList entries = appentries(inapplication);
  bool deleted = false;
  // Runs backwards because a deletion moves the later entries down, which would make a forward
  // loop step over one.
  for (int i = entries.Count() - 1; i >= 0; --i) {
    if (!entries[i].empty() && (entries[i][0] == '#' || entries[i][0] == '!')) {
      entries.Delete(i);
      deleted = true;
    }
  }
  if (deleted) inapplication = joinplain(entries, ':');
}
