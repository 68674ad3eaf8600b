/*
 * Turns small catalogue records into text lines and back: order lines, OPC codes, edge-thickness
 * values, feature discounts and incompatible pairs. Each decode takes fields by position and its
 * encode writes the same order, so a field moved in one must move in the other. The OPC part also
 * looks codes up, reading a lens's file on demand into a list and index that later lookups reuse.
 */
#include "catalogue/smallrecords.h"

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/detaillines.h"
#include "platform/textcodec.h"
#include "traces/lensoptics.h"

using platform::trimmed;

// ---- Wholesale order line ----------------------------------------------------------------------

void wlcorderdefn::clear() {
  for (std::string* s : {&inprodcode, &inqty, &inpatient, &insph, &incyl, &india, &indescrip,
                         &ineye, &inopccode, &instatus})
    s->clear();
}

void wlcorderdefn::clearOPC() {
  inopccode.clear();
  instatus.clear();
}

// Copies field by field, so a field added to the record must be added here as well as in clear,
// wlcdecode and wlcencode.
void wlcorderdefn::copyover(const wlcorderdefn& w) {
  inprodcode = w.inprodcode;
  inqty = w.inqty;
  inpatient = w.inpatient;
  insph = w.insph;
  incyl = w.incyl;
  india = w.india;
  indescrip = w.indescrip;
  ineye = w.ineye;
  inopccode = w.inopccode;
  instatus = w.instatus;
}

void wlcorderdefn::wlcdecode(const std::string& s) {
  StringList t;
  splitline(s, t, ',');
  // A short line is filled up to ten fields, so the fixed indexes below exist.
  padfields(t, 10);
  inprodcode = t[0];
  inpatient = t[1];
  inqty = t[2];
  insph = t[3];
  incyl = t[4];
  india = t[5];
  ineye = t[6];
  indescrip = t[7];
  inopccode = t[8];
  instatus = t[9];
}

std::string wlcorderdefn::wlcencode() const {
  const StringList fields{inprodcode, inpatient, inqty, insph, incyl,
                          india,      ineye,     indescrip, inopccode, instatus};
  std::string line;
  joinline(fields, line, ',');
  return line;
}

// The parts are joined without separators. The powers pass through hundredths first, so "-6" and
// "-6.00" give the same id.
std::string wlcorderdefn::makeid() const {
  return inprodcode + twodigits(texttoint(india)) + padhundredths6(texttohundredths(insph)) +
         padhundredths6(texttohundredths(incyl)) + ineye;
}

// Goes by the first letter of the eye, capitals only; an empty eye or "F" means not semi-finished.
bool wlcorderdefn::semifinished() const {
  return !ineye.empty() && (ineye[0] == 'B' || ineye[0] == 'L' || ineye[0] == 'R');
}

// ---- OPC codes ---------------------------------------------------------------------------------

void opcdatadefn::clear() {
  for (std::string* s : {&inopccode, &inlenscode, &india, &insph, &incyl, &ineye}) s->clear();
}

void opcdatadefn::opcdecode(const std::string& s) {
  const auto eq = s.find('=');
  // Without "=" the whole line becomes the code, since substr then runs to the end.
  inopccode = s.substr(0, eq);
  StringList t;
  // The test is needed because npos + 1 wraps to 0, and the code itself would be split into the
  // lens fields.
  if (eq != std::string::npos) splitline(trimmed(s.substr(eq + 1)), t, ',');
  inlenscode = listitem(t, 0);
  india = listitem(t, 1);
  insph = listitem(t, 2);
  incyl = listitem(t, 3);
  ineye = listitem(t, 4);
}

std::string opcdatadefn::opcencode() const {
  return inopccode + "=" + inlenscode + "," + india + "," + insph + "," + incyl + "," + ineye;
}

std::string opcdatadefn::lensdatastr() const {
  int sph = texttohundredths(insph), cyl = texttohundredths(incyl), axis = 0;
  // Finished lenses are brought to minus cylinder, so both notations of a power share one key:
  // lens "AB", 70, +1.00 +0.50 gives "AB70150-50". Other eyes keep their numbers and add the eye
  // to the key; "F" is left out, so it matches an empty eye.
  if (ineye.empty() || ineye == "F") transposecyl(sph, cyl, axis, '-');
  return trimmed(inlenscode) + trimmed(india) + inttotext(sph) + inttotext(cyl) +
         (ineye == "F" ? std::string() : ineye) + "=" + inopccode;
}

// Looks up the code for the lens held in the fields; an empty result means that no line matched.
// The part of the lens code from "~" on is cut off for both file name and key.
std::string opcdatadefn::findopccode() {
  const std::string wholecode = inlenscode;
  const auto tilde = inlenscode.find('~');
  if (tilde != std::string::npos) inlenscode = inlenscode.substr(0, tilde);
  // Reads the lens's file on first use, or again when opclist has been emptied.
  if (indexoftext(lensloadedlist, inlenscode) < 0 || opclist.Empty()) {
    StringList lines;
    loadlist(lines, addslash(opcfolder, "/") + cleanfilename(inlenscode) + ".lensopc");
    for (const std::string& line : lines) {
      opclist.Add(line);
      // The first line with a given key wins, as try_emplace keeps an existing entry. Keys are
      // stored in capitals, and the lookup below must do the same.
      opcindex_.try_emplace(platform::toupperutf8(namepart(line)), rawvaluepart(line));
    }
    if (indexoftext(lensloadedlist, inlenscode) < 0) lensloadedlist.Add(inlenscode);
  }
  const std::string key = namepart(lensdatastr());
  // lensdatastr reads the shortened member, so the full code may be put back only after the key is
  // made.
  inlenscode = wholecode;
  const auto found = opcindex_.find(platform::toupperutf8(key));
  return found == opcindex_.end() ? std::string() : found->second;
}

// ---- Edge-thickness values ---------------------------------------------------------------------

void TERDatarec::ERDecode(const std::string& s) {
  StringList t;
  if (!trimmed(s).empty()) splitplain(s, '#', t);
  std::string* fields[] = {&BCERIN, &BCERUP, &ERDRIN, &ERDRUP, &ERNRIN, &ERNRUP, &ERSGIN, &ERSGUP};
  for (int i = 0; i < 8; ++i) *fields[i] = listitem(t, i);
}

// Empty fields at the end lose their separators, which ERDecode makes up for by asking for all
// eight positions.
std::string TERDatarec::EREncode() const {
  std::string line;
  for (const std::string* s : {&BCERIN, &BCERUP, &ERDRIN, &ERDRUP, &ERNRIN, &ERNRUP, &ERSGIN,
                               &ERSGUP})
    addfield(line, *s, '#');
  while (!line.empty() && line.back() == '#') line.pop_back();
  return line;
}

// ---- Feature discounts -------------------------------------------------------------------------

void featurediscdefn::decode(const std::string& s) {
  StringList t;
  splitline(s, t, localelistsep);
  // A single field suggests another separator, so comma and then semicolon are tried; this reads
  // lines written under a different locale setting.
  if (t.Count() == 1) splitline(s, t, ',');
  if (t.Count() == 1) splitline(s, t, ';');
  clear();
  inmanuf = listitem(t, 0);
  instyle = listitem(t, 1);
  indesign = listitem(t, 2);
  inmaterial = listitem(t, 3);
  incolour = listitem(t, 4);
  indiscgroup = listitem(t, 5);
}

std::string featurediscdefn::encode() const {
  std::string line;
  for (const std::string* s : {&inmanuf, &instyle, &indesign, &inmaterial, &incolour, &indiscgroup})
    addfield(line, *s, localelistsep);
  return line;
}

// The depth of the key depends on the source: frames and treatments stop at the style, extras at
// the design, and other sources go on to material and colour. Values in the fields left out make
// no difference to the key.
std::string featurediscdefn::makekey() const {
  std::string key;
  addfield(key, inmanuf, '|');
  addfield(key, instyle, '|');
  if (platform::sametext(inmanuf, "FRAME") || platform::sametext(inmanuf, "TREAT")) return key;
  addfield(key, indesign, '|');
  if (platform::sametext(inmanuf, "EXTRA")) return key;
  addfield(key, inmaterial, '|');
  addfield(key, incolour, '|');
  return key;
}

// The titles must stay in the field order of encode.
std::string featurediscdefn::maketitle() {
  std::string line;
  for (const char* title : {"SOURCE", "STYLE", "DESIGN", "MATERIAL", "COLOUR", "DISCOUNT GROUP"})
    addfield(line, title, localelistsep);
  return line;
}

// ---- Incompatible pairs ------------------------------------------------------------------------

char excludecombodefn::usedelim() {
  // An unset delimiter takes the locale's list separator on first use and keeps it, so title,
  // lines and decoding agree within one object. A delimiter set beforehand is respected.
  if (delim == '\0') delim = localelistsep;
  return delim;
}

void excludecombodefn::decode(const std::string& s) {
  StringList t;
  splitline(s, t, usedelim());
  code1 = listitem(t, 0);
  code2 = listitem(t, 1);
}

std::string excludecombodefn::encode() {
  std::string line;
  addfield(line, code1, usedelim());
  addfield(line, code2, usedelim());
  return line;
}

std::string excludecombodefn::maketitle() {
  std::string line;
  addfield(line, "Code", usedelim());
  addfield(line, "Incompatible", usedelim());
  return line;
}
