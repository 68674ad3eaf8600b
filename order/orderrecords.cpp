/*
 * Implements the small order records, which mostly turn fields into delimited text or name/value
 * entries and back. The text forms are positional, so the order in which fields are written is
 * part of the format. The additional frame types are searched through lookup lists that are built
 * on first use from the lab's code and description lists. The defaults keep two values of their
 * own whenever the rest is replaced. The popular value lists exist only between init and done.
 */
#include "order/orderrecords.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/tnamevaluelist.h"
#include "platform/inifile.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"

// ---- tcsvformatdefn ----------------------------------------------------------------------------

namespace {
// Hundredths with two decimals and a point.
std::string pointhundredths(int amount) {
  // The sign is put back at the end because whole / 100 would lose it for small amounts: -5
  // becomes "-0.05", and 1805 becomes "18.05".
  const int whole = std::abs(amount);
  std::string s = std::to_string(whole / 100) + "." + (whole % 100 < 10 ? "0" : "") + std::to_string(whole % 100);
  return amount < 0 ? "-" + s : s;
}
}  // namespace

tcsvformatdefn::tcsvformatdefn() = default;

bool tcsvformatdefn::getcustomerreference() const { return features.find('U') != std::string::npos; }

// Adds the letter only when it is absent, so repeated calls with true leave a single "U"; other
// letters in features are untouched.
void tcsvformatdefn::setcustomerreference(bool b) {
  const auto at = features.find('U');
  if (b && at == std::string::npos) features += 'U';
  if (!b && at != std::string::npos) features.erase(at, 1);
}

bool tcsvformatdefn::CreatePrecalfile(tradiilist& rad, const std::string& jobno) {
  if (PrecalName.empty() || rad.readcount() <= 10) return false;
  tomafileobj oma;
  tradiilist noleft;
  // The DBL goes to a device file: always with a point, whatever the locale.
  const bool built = oma.MakesimpleOMA(rad, noleft, jobno, pointhundredths(rad.dbl), 'B');
  // The record set is written whatever MakesimpleOMA reported, so a false result can also come
  // with a file on disk. True needs both steps to succeed.
  if (!oma.writeomafile(PrecalName)) return false;
  return built;
}

// ---- tPopularlistsdefn -------------------------------------------------------------------------

namespace {
std::unique_ptr<StringList> poplist(const char* values) {
  auto list = std::make_unique<StringList>();
  splitline(values, *list, '|');
  return list;
}
}  // namespace

// Each list is newly made, so calling this again replaces the earlier lists and pointers taken
// from them become invalid.
void tPopularlistsdefn::init() {
  PopSphslist = poplist("0.00|0.25|0.50|0.75|1.00|1.25|1.50|1.75");
  PopPlusCylslist = poplist("0.00|0.25|0.50|0.75|1.00|1.25|1.50|1.75");
  PopMinusCylslist = poplist("0.00|-0.25|-0.50|-0.75|-1.00|-1.25|-1.50|-1.75");
  PopAxislist = poplist("0|5|80|90|100|170|175|180|");
  PopAddslist = poplist("1.25|1.50|1.75|2.00|2.25|2.50|2.75|3.00");
  PopDiaslist = poplist("55|60|65|70|75|80");
  PopPrismlist = poplist("0.00|0.50|1.00|1.50|2.00|2.50|3.00|3.50");
  PopAlist = poplist("48|49|50|51|52|53|54|55");
  PopBlist = poplist("25|26|27|28|29|30|31|32");
  PopDBLlist = poplist("14|15|16|17|18|19|20|21");
  PopPDslist = poplist("29.50|30.00|30.50|31.00|31.50|32.00|32.50|33.00");
  PopNearPDslist = poplist("28.00|28.50|29.00|29.50|30.00|30.50|31.00|31.50");
  PopHtslist = poplist("14|15|16|17|18|19|20|21");
}

// Frees the lists and leaves their pointers null; they may not be read again until init has run.
void tPopularlistsdefn::done() {
  for (auto* l : {&PopSphslist, &PopPlusCylslist, &PopMinusCylslist, &PopAxislist, &PopAddslist, &PopDiaslist,
                  &PopPrismlist, &PopAlist, &PopBlist, &PopDBLlist, &PopPDslist, &PopNearPDslist, &PopHtslist})
    l->reset();
}

// ---- tAddframedefn -----------------------------------------------------------------------------

tAddframedefn::tAddframedefn() = default;

// Accepts a code or a description, since both are entered in the same lookup list. The lists are
// built once: entries added to the material lists after that are not found while
// AddFrameLookuplistcreated stays true.
int tAddframedefn::findaddframetypecode(const std::string& acode) {
  if (!AddFrameLookuplistcreated) {
    AddFrameLookuplistcreated = true;
    // Materials in list order with their frame type numbers.
    const std::array<std::pair<const StringList*, const StringList*>, 6> materials = {{
        {&AddPlasticFramecodes, &AddPlasticFrameDescrips},
        {&AddMetalFrameCodes, &AddMetalFrameDescrips},
        {&AddRimlessFrameCodes, &AddRimlessFrameDescrips},
        {&AddSupraFrameCodes, &AddSupraFrameDescrips},
        {&AddThickSupraFramecodes, &AddThickSupraFrameDescrips},
        {&AddThickRimlessFrameCodes, &AddThickRimlessFrameDescrips},
    }};
    // Parallel to materials above, so both arrays must change together. The numbers don't rise
    // with the position: the third material, rimless, is 3 and the fourth, supra, is 2.
    const std::array<int, 6> types = {0, 1, 3, 2, 4, 8};
    // The codes of all materials go in ahead of the first description.
    for (std::size_t m = 0; m < materials.size(); ++m)
      for (const std::string& code : *materials[m].first) AddFrameLookuplist.Add(code + "=" + inttotext(types[m]));
    for (std::size_t m = 0; m < materials.size(); ++m)
      for (const std::string& d : *materials[m].second) AddFrameLookuplist.Add(d + "=" + inttotext(types[m]));
    for (const auto& [codes, descrips] : materials) {
      // Codes and descriptions are paired by position, which means nothing when the counts differ.
      // Such a material gets no translation between the two, but its frame types can still be
      // found through AddFrameLookuplist.
      if (codes->Count() != descrips->Count()) continue;
      for (int i = 0; i < codes->Count(); ++i) {
        Addframecodeslist.Add((*descrips)[i] + "=" + (*codes)[i]);
        Addframedescripslist.Add((*codes)[i] + "=" + (*descrips)[i]);
      }
    }
  }
  std::string value;
  // -1 and not 0 for an unknown code, because 0 is the frame type of the plastic material.
  if (!findlistvalue(AddFrameLookuplist, acode, value)) return -1;
  return texttoint(value);
}

std::string tAddframedefn::findaddframecodefromdescrip(const std::string& adescrip) {
  loadaddframedata();
  std::string value;
  if (!findlistvalue(Addframecodeslist, adescrip, value)) return {};
  return value;
}

void tAddframedefn::loadaddframedata() {
  // The argument is of no importance and the answer is dropped; the call is made for its side
  // effect of building the lists.
  if (!AddFrameLookuplistcreated) (void)findaddframetypecode("XX");
}

// ---- tDefaultsdefn -----------------------------------------------------------------------------

void tDefaultsdefn::loadthestandardsettings() {
  // Saved first because the assignment below resets the whole object, these two included.
  const int maxprism = MaxPrism, corridor = LabCorridorAllowance;
  *this = tDefaultsdefn{};
  // Fields not named from here on, such as the mono and full PD limits and the switches, keep the
  // zero or false of a new object.
  defMaxInset = 10;
  BifocalChangepoint = 1000;
  MaxDBl = 35;
  MaxFrameWidth = 70;
  MinFrameWidth = 30;
  MaxFrameDepth = 60;
  MinFrameDepth = 15;
  MinPower = -3000;
  MaxPower = 3000;
  Minsph = -3000;
  Maxsph = 3000;
  Maxcyl = 1000;
  MinAdd = 0;
  MaxAdd = 800;
  MinAboveRim = 700;
  LargeSphDiff = 8;
  LargeCyldiff = 8;
  MaxPrism = maxprism;
  LabCorridorAllowance = corridor;
}

void tDefaultsdefn::copyover(const tDefaultsdefn& asource) {
  // The assignment copies every field, so the two values this object must keep are put aside and
  // restored after it.
  const int maxprism = MaxPrism, corridor = LabCorridorAllowance;
  *this = asource;
  MaxPrism = maxprism;
  LabCorridorAllowance = corridor;
}

// ---- Addressdefn -------------------------------------------------------------------------------

namespace {

// The fields in their line order.
std::array<std::string Addressdefn::*, 14> encodeorder() {
  // AddressEncode and AddressDecode both go by this order. Moving or inserting a field would make
  // lines that are already stored decode into the wrong fields.
  return {&Addressdefn::Title,     &Addressdefn::FirstName,   &Addressdefn::LastName,
          &Addressdefn::StreetName1, &Addressdefn::StreetName2, &Addressdefn::Town,
          &Addressdefn::County,    &Addressdefn::Country,     &Addressdefn::PostCode,
          &Addressdefn::Company,   &Addressdefn::Telephone,   &Addressdefn::DelInstructions,
          &Addressdefn::reference, &Addressdefn::email};
}

// The key names of the name/value form.
std::array<std::pair<const char*, std::string Addressdefn::*>, 13> addresskeys() {
  // Two keys differ clearly from their members: "Note" holds DelInstructions and "Tel" holds
  // Telephone. Renaming a key would cut off the values stored under the old one.
  return {{{"Title", &Addressdefn::Title},
           {"FirstName", &Addressdefn::FirstName},
           {"LastName", &Addressdefn::LastName},
           {"Street1", &Addressdefn::StreetName1},
           {"Street2", &Addressdefn::StreetName2},
           {"Town", &Addressdefn::Town},
           {"County", &Addressdefn::County},
           {"Country", &Addressdefn::Country},
           {"Postcode", &Addressdefn::PostCode},
           {"Note", &Addressdefn::DelInstructions},
           {"Tel", &Addressdefn::Telephone},
           {"Company", &Addressdefn::Company},
           {"Email", &Addressdefn::email}}};
}

}  // namespace

void Addressdefn::Clear() {
  // Copied out because the reset below would empty them with the rest.
  const std::string instructions = DelInstructions, telephone = Telephone;
  *this = Addressdefn{};
  DelInstructions = instructions;
  Telephone = telephone;
}

// A name or a post code is enough; a street, town or company alone doesn't count as an address.
bool Addressdefn::Addressset() const { return !FirstName.empty() || !LastName.empty() || !PostCode.empty(); }

std::string Addressdefn::AddressEncode() const {
  std::string line;
  for (auto field : encodeorder()) addfield(line, this->*field, '|');
  return line;
}

// Fields are assigned by position and each one is overwritten, so nothing of an earlier address
// remains.
void Addressdefn::AddressDecode(const std::string& s) {
  StringList fields;
  splitline(s, fields, '|');
  int i = 0;
  for (auto field : encodeorder()) this->*field = listitem(fields, i++);
}

void Addressdefn::ReadAddress(tnamevaluelist& nv, const std::string& aprefix) {
  for (const auto& [key, field] : addresskeys()) this->*field = nv.getvalue(aprefix + key);
}

// An empty field is removed from the list, not stored as an empty value, so a value from an
// earlier address can't survive under its key.
void Addressdefn::WriteAddress(tnamevaluelist& nv, const std::string& aprefix) const {
  for (const auto& [key, field] : addresskeys()) {
    const std::string name = aprefix + key;
    if (!(this->*field).empty())
      (void)nv.setnamevalue(name, this->*field);
    else if (!nv.getvalue(name).empty())
      nv.removename(name);
  }
}

// ---- labtargetdefn -----------------------------------------------------------------------------

void labtargetdefn::load(const std::string& filename) {
  // Since loaded is not set here, the caller must set it after a successful read, or the next call
  // reads the file again.
  if (loaded) return;
  platform::IniFile ini(filename, false);
  framearrivaldays = texttohundredths(ini.ReadString("DAYS", "FRAME", ""));
  basicproductiondays = texttohundredths(ini.ReadString("DAYS", "PRODUCTION", ""));
  StringList entries;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string value = ini.ReadString("CAT", std::string(1, letter), "");
    if (value.empty()) continue;
    // Padded to a fixed width so that the text sort follows the numbers: unpadded, 1000 would sort
    // before 250. The letter comes after the value and so only decides between equal values.
    entries.Add(padint6(texttohundredths(value)) + "=" + letter);
  }
  entries.Sort();
  catvalues.clear();
  for (int i = 0; i < entries.Count(); ++i) catvalues += (i ? "|" : "") + entries[i];
}

// ---- tcalcresultsdefn --------------------------------------------------------------------------

std::string tcalcresultsdefn::asstring() const {
  std::string line;
  // The field order is fixed for whoever splits the line. The msu results, the image name,
  // usecatsubs and front are not part of it.
  for (const std::string* s : {&cent, &thin, &thick, &thinangle, &thickangle}) addfield(line, *s, ':');
  // Each diameter is written, zeros too, so the edge and the benefit keep their positions.
  for (int dia : catresults.Catdia) addfield(line, inttotext(dia), ':');
  addfield(line, hundredthstotext(catresults.Catedge), ':');
  addfield(line, hundredthstotext(benefit), ':');
  return line;
}
