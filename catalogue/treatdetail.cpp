/*
 * Turns delimited catalogue lines into records and back for treatments, lens-and-coating
 * combinations, tint families and contact lenses. Decoding picks fields by position and encoding
 * writes the same positions, so the indexes in a decode, the order of fields in its encode and the
 * title arrays must change together. Treatment and contact lens records are copied by encoding the
 * source and decoding that line, so a copy carries only what the line carries. Treatment header
 * lines are also completed from the standard titles.
 */
#include "catalogue/treatdetail.h"

#include <array>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/detaillines.h"
#include "platform/textcodec.h"

using platform::trimmed;

namespace {

// Column order of the treatment line, matching the indexes 0 to 10 in treatdecode; checktitle
// fills gaps by these positions. The size is stated, so dropping a title without lowering 11
// leaves a null pointer at the end.
constexpr std::array<const char*, 11> treattitles = {
    "Code",        "Description", "Type",       "Family",  "Restrictions", "Form(S/G/O)",
    "Colour",      "Percent",     "Commercial", "Traffic", "UV Code"};

// Positions 0 to 21 match contactlensdecode. The member ANA travels in the column titled Retail,
// at position 15.
constexpr std::array<const char*, 22> contacttitles = {
    "SupplyType",  "ProductGroupA", "ProductGroupB", "Visiontype",    "PowerGroup",
    "Productclassification", "Material", "Manufacturer", "ProductBrand", "Description",
    "RetailCode",  "ProductSize",   "BaseCurve",     "Diameter",      "Colour",
    "Retail",      "Cost",          "SupplierCode",  "WarehouseCode", "DeliveryDays",
    "TextAdd",     "Discontinued"};

}  // namespace

// ---- Treatments --------------------------------------------------------------------------------

void treatdetaildefn::clear() {
  for (std::string* s : {&incode, &indescrip, &intype, &inbrand, &inlabinfo, &intintform,
                         &intintcolour, &intintpercent, &incommercial, &intraffic, &inUVcode})
    s->clear();
}

// The line carries intype and not inorigtype, so a source read as "T" holds intype "2" and its
// copy ends with "2" in both. useddelimiter is not taken from the source.
void treatdetaildefn::copyfrom(const treatdetaildefn& source) { treatdecode(source.treatencode()); }

void treatdetaildefn::treatdecode(const std::string& s) {
  StringList t;
  const char used = splitwithfallback(s, t, treatdelimiter);
  // Only a fallback is recorded; treatencode still writes with treatdelimiter, and a later line
  // that splits normally leaves the earlier record in place.
  if (used != treatdelimiter) useddelimiter = used;
  // t[0] to t[4] are indexed directly below, so a short line must be padded to five fields first;
  // the later columns go through listitem.
  padfields(t, 5);
  incode = trimmed(t[0]);
  indescrip = trimmed(t[1]);
  inorigtype = trimmed(t[2]);
  intype = inorigtype;
  static const std::array<std::pair<const char*, const char*>, 5> letters = {
      {{"A", "0"}, {"H", "1"}, {"T", "2"}, {"U", "3"}, {"M", "4"}}};
  // Letters become the digits that the tests from isarcoat() to ismirror() compare with: "T" is
  // stored as "2". A column that matches no letter, such as a digit, keeps the trimmed text set
  // above.
  for (const auto& [letter, digit] : letters)
    if (t[2] == letter) intype = digit;
  inbrand = trimmed(t[3]);
  inlabinfo = trimmed(t[4]);
  intintform = trimmed(listitem(t, 5));
  // The empty test must come first because the next one reads the first character. Only that
  // character is judged, in upper case, and the whole text is kept: "Solid" stays, "X" and "solid"
  // are cleared.
  if (intintform.empty() || std::string("FGOS").find(intintform[0]) == std::string::npos)
    intintform.clear();
  intintcolour = listitem(t, 6);
  intintpercent = listitem(t, 7);
  incommercial = listitem(t, 8);
  intraffic = listitem(t, 9);
  inUVcode = listitem(t, 10);
}

std::string treatdetaildefn::treatencode() const {
  const char d = treatdelimiter;
  std::string line;
  addfield(line, trimmed(incode), d);
  for (const std::string* s : {&indescrip, &intype, &inbrand, &inlabinfo, &intintform,
                               &intintcolour, &intintpercent, &incommercial, &intraffic,
                               &inUVcode})
    addfield(line, *s, d);
  return line;
}

std::string treatdetaildefn::maketitlestring(char delimiter) {
  std::string line;
  for (const char* title : treattitles) addfield(line, title, delimiter);
  return line;
}

bool treatdetaildefn::memberoffamily(const std::string& familycode) const {
  StringList families;
  splitplain(inbrand, ':', families);
  return indexoftext(families, familycode) >= 0;
}

void treatdetaildefn::checktitle(StringList& treatdatalist, bool& changed) const {
  changed = false;
  char delimiter = localelistsep;
  detectdelimiter(treatdatalist, delimiter);
  if (treatdatalist.Empty()) return;
  StringList header, standard;
  splitline(treatdatalist[0], header, delimiter);
  splitline(maketitlestring(delimiter), standard, delimiter);
  for (int i = 0; i < header.Count(); ++i) {
    if (header[i].empty()) {
      header.Put(i, listitem(standard, i));
      changed = true;
    }
  }
  // header.Count() is both the size and the index of the next missing title: a header of 9 titles
  // takes standard[9], then standard[10], and stops at 11.
  while (header.Count() < standard.Count()) {
    header.Add(standard[header.Count()]);
    changed = true;
  }
  if (changed) {
    std::string line;
    joinline(header, line, delimiter);
    treatdatalist.Put(0, line);
  }
}

// ---- Combinations ------------------------------------------------------------------------------

void combidetaildefn::combidecode(const std::string& s) {
  StringList t;
  splitline(s, t, combidelimiter);
  padfields(t, 3);
  incode = trimmed(t[0]);
  incombi = trimmed(t[1]);
  // Splits at the first plus. "L1+C1" gives lens "L1" and coat "C1"; a plus at the very end, as in
  // "L1+", belongs to the lens code and there is no coat.
  const auto plus = incombi.find('+');
  if (plus == std::string::npos || plus + 1 == incombi.size()) {
    incombilens = incombi;
    incombicoat.clear();
  } else {
    incombilens = trimmed(incombi.substr(0, plus));
    incombicoat = trimmed(incombi.substr(plus + 1));
    // Two pluses in a row mean that the lens code itself ends in one: "L1++C1" becomes "L1+" and
    // "C1", which combiencode joins back to "L1++C1".
    if (!incombicoat.empty() && incombicoat[0] == '+') {
      incombilens += '+';
      incombicoat.erase(0, 1);
    }
  }
  indescrip = t[2];
}

std::string combidetaildefn::combiencode() {
  const char d = combidelimiter;
  std::string line;
  addfield(line, trimmed(incode), d);
  // incombi is rebuilt from its two parts, so a change made to incombi alone is lost here; this
  // write is why the method is not const.
  incombi = incombicoat.empty() ? incombilens : incombilens + "+" + incombicoat;
  addfield(line, trimmed(incombi), d);
  addfield(line, trimmed(indescrip), d);
  return line;
}

// ---- Tint families -----------------------------------------------------------------------------

void tintfamilydefn::tintfamilydecode(const std::string& s) {
  StringList t;
  splitline(s, t, ',');
  infamily = listitem(t, 0);
  informs = listitem(t, 1);
  incolours = listitem(t, 2);
  inminpercent = listitem(t, 3);
  inmaxpercent = listitem(t, 4);
}

std::string tintfamilydefn::tintfamilyencode() const {
  std::string line;
  for (const std::string* s : {&infamily, &informs, &incolours, &inminpercent, &inmaxpercent})
    addfield(line, *s, ',');
  return line;
}

// ---- Contact lenses ----------------------------------------------------------------------------

void contactlensdefn::clear() {
  for (std::string* s :
       {&SupplyType, &ProductGroupA, &ProductGroupB, &Visiontype, &PowerGroup,
        &Productclassification, &Material, &Manufacturer, &ProductBrand, &Description,
        &RetailCode, &ProductSize, &BaseCurve, &Diameter, &Colour, &ANA, &SupplierCode,
        &WarehouseCode})
    s->clear();
  Cost = 0;
  DeliveryDays = 0;
  TextAdd = false;
  Discontinued = false;
}

void contactlensdefn::contactlensdecode(const std::string& s) {
  StringList t;
  splitline(s, t, contactlensdelim);
  std::string* texts[] = {&SupplyType, &ProductGroupA, &ProductGroupB, &Visiontype,
                          &PowerGroup, &Productclassification, &Material, &Manufacturer,
                          &ProductBrand, &Description, &RetailCode, &ProductSize, &BaseCurve,
                          &Diameter};
  for (int i = 0; i < 14; ++i) *texts[i] = listitem(t, i);
  Colour = listitem(t, 14);
  // For "Blue [B2]" open is 5 and close is 8, so Colourcode is "B2" and ColourDescrip is "Blue "
  // with its space kept. Without a "]" after the "[" the whole text is the description.
  const auto open = Colour.find('[');
  const auto close = open == std::string::npos ? std::string::npos : Colour.find(']', open + 1);
  if (close != std::string::npos) {
    Colourcode = Colour.substr(open + 1, close - open - 1);
    ColourDescrip = Colour.substr(0, open) + Colour.substr(close + 1);
  } else {
    Colourcode.clear();
    ColourDescrip = Colour;
  }
  ANA = listitem(t, 15);
  Cost = texttofloat(listitem(t, 16));
  SupplierCode = listitem(t, 17);
  WarehouseCode = listitem(t, 18);
  DeliveryDays = texttoint(listitem(t, 19));
  TextAdd = listitem(t, 20) == "1";
  Discontinued = listitem(t, 21) == "1";
}

// Colour is written as a whole; Colourcode and ColourDescrip are derived on decoding, so changes
// to them do not reach the line.
std::string contactlensdefn::contactlensencode() const {
  const char d = contactlensdelim;
  std::string line;
  for (const std::string* s :
       {&SupplyType, &ProductGroupA, &ProductGroupB, &Visiontype, &PowerGroup,
        &Productclassification, &Material, &Manufacturer, &ProductBrand, &Description,
        &RetailCode, &ProductSize, &BaseCurve, &Diameter, &Colour, &ANA})
    addfield(line, *s, d);
  addfield(line, floattotext(Cost), d);
  addfield(line, SupplierCode, d);
  addfield(line, WarehouseCode, d);
  addfield(line, inttotext(DeliveryDays), d);
  addfield(line, TextAdd ? "1" : "0", d);
  addfield(line, Discontinued ? "1" : "0", d);
  return line;
}

void contactlensdefn::copydata(const contactlensdefn& fromcode) {
  contactlensdecode(fromcode.contactlensencode());
}

std::string contactlensdefn::maketitlestring() const {
  std::string line;
  for (const char* title : contacttitles) addfield(line, title, contactlensdelim);
  return line;
}

int contactlensdefn::lensform() const {
  // Tested before "Bif", so a type holding both words counts as 4.
  if (containsnocase(Visiontype, "Mult")) return 4;
  if (containsnocase(Visiontype, "Bif")) return 2;
  return 1;
}

std::string contactlensdefn::convertadd(const std::string& aadd) const {
  if (!TextAdd) return aadd;
  switch (texttohundredths(aadd)) {
    case 100: return "Low";
    case 200: return "Medium";
    case 300: return "High";
    default: return aadd;
  }
}

bool contactlensdefn::matchfilter(const std::string& psupplier, const std::string& pVisionType,
                                  const std::string& pPowerGroup,
                                  const std::string& pProductClassification,
                                  const std::string& pBrand) const {
  // psupplier is compared with Manufacturer, not with SupplierCode.
  return blankorsametext(psupplier, Manufacturer) && blankorsametext(pVisionType, Visiontype) &&
         blankorsametext(pPowerGroup, PowerGroup) &&
         blankorsametext(pProductClassification, Productclassification) &&
         blankorsametext(pBrand, ProductBrand);
}

// Only the first argument may be blank, so the filter goes first and the field second.
bool blankorsametext(const std::string& a, const std::string& b) {
  return a.empty() || platform::sametext(a, b);
}
