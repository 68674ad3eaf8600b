// The small records of an order and its session: CSV and precal export options, the popular
// values offered for quick entry, the lab's additional frame types, the order-entry defaults,
// delivery and invoice addresses, intelligent supra options, the lab's target days and the text
// form of one calculation result.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "base/qzrtypes.h"

class tradiilist;
class tnamevaluelist;

// CSV and precal export options.
class tcsvformatdefn {
 public:
  tcsvformatdefn();  // create

  bool ordno2required = false;
  bool drophtdirection = false;
  bool includecomments = false;
  bool includeopticaldia = false;
  std::string features;  // "U": the customer reference is used
  int radiipoints = 36;
  bool stopatuv = false;
  bool IncludeCareCardInfo = false;
  bool MakePrecalfile = false;
  bool FrameStyleShape = false;
  bool UseTrayNumberOnly = false;
  bool UsePrecalForTrace = false;
  std::string FramestyleShapeName;
  std::string PrecalName;

  [[nodiscard]] bool getcustomerreference() const;
  void setcustomerreference(bool b);
  // Writes the trace as a minimal OMA record set (eye "B", the trace's DBL) to PrecalName.
  // False and no file without a name or with a trace of 10 points or fewer.
  [[nodiscard]] bool CreatePrecalfile(tradiilist& rad, const std::string& jobno);
};

// Popular values offered for quick entry.
struct tPopularlistsdefn {
  std::unique_ptr<StringList> PopSphslist, PopPlusCylslist, PopMinusCylslist, PopAxislist, PopAddslist,
      PopDiaslist, PopPrismlist, PopAlist, PopBlist, PopDBLlist, PopPDslist, PopNearPDslist, PopHtslist;
  void init();
  void done();
};

// The frame types a lab adds to the nine built-in ones, by material.
class tAddframedefn {
 public:
  tAddframedefn();  // create
  StringList AddPlasticFramecodes, AddMetalFrameCodes, AddRimlessFrameCodes, AddSupraFrameCodes,
      AddThickSupraFramecodes, AddThickRimlessFrameCodes;
  StringList AddPlasticFrameDescrips, AddMetalFrameDescrips, AddRimlessFrameDescrips, AddSupraFrameDescrips,
      AddThickSupraFrameDescrips, AddThickRimlessFrameDescrips;
  StringList Addframecodeslist;     // description=code
  StringList Addframedescripslist;  // code=description
  StringList AddFrameLookuplist;    // code or description=frame type number
  bool AddFrameLookuplistcreated = false;

  // The frame type of a code or description; -1 when not listed. Builds the lookups first.
  [[nodiscard]] int findaddframetypecode(const std::string& acode);
  [[nodiscard]] std::string findaddframecodefromdescrip(const std::string& adescrip);
  void loadaddframedata();
};

// Order-entry limits and defaults (hundredths unless said otherwise; frame sizes in mm).
struct tDefaultsdefn {
  int defMaxInset = 0;
  bool ForceMono = false;
  bool AllowInsetonNearpd = false;
  int BifocalChangepoint = 0;
  int MaxDBl = 0;
  int MaxFrameWidth = 0;
  int MinFrameWidth = 0;
  int MaxFrameDepth = 0;
  int MinFrameDepth = 0;
  int MinPower = 0;
  int MaxPower = 0;
  int MaxPrism = 0;
  int Minsph = 0;
  int Maxsph = 0;
  int Maxcyl = 0;
  int MinAdd = 0;
  int MaxAdd = 0;
  int MinMonopd = 0;
  int MaxMonopd = 0;
  int MinFullPd = 0;
  int MaxFullpd = 0;
  int MinAboveRim = 0;
  bool PDismono = false;
  bool LabUsesMinEdge = false;
  int LabCorridorAllowance = 0;
  int LargeSphDiff = 0;
  int LargeCyldiff = 0;
  bool Strictfamilycheck = false;

  // The standard values; MaxPrism and LabCorridorAllowance are left as they are.
  void loadthestandardsettings();
  // Every field of asource except MaxPrism and LabCorridorAllowance.
  void copyover(const tDefaultsdefn& asource);
};

struct Addressdefn {
  std::string Title, FirstName, LastName, StreetName1, StreetName2, Company, Town, County, Country, PostCode,
      DelInstructions, Telephone, reference, email;

  // Empties every field except DelInstructions and Telephone.
  void Clear();
  [[nodiscard]] bool Addressset() const;
  // One "|"-separated line: Title, FirstName, LastName, StreetName1, StreetName2, Town, County,
  // Country, PostCode, Company, Telephone, DelInstructions, reference, email.
  [[nodiscard]] std::string AddressEncode() const;
  void AddressDecode(const std::string& s);
  // The fields under aprefix + "Title", "FirstName", ... (reference is neither read nor written).
  void ReadAddress(tnamevaluelist& nv, const std::string& aprefix);
  void WriteAddress(tnamevaluelist& nv, const std::string& aprefix) const;
};

struct IntelligentSupradefn {
  bool IntelligentSupra = false;
  int IntelligentSupraAllow = 0;
  int RRxcent = 0, LRxcent = 0;
  void clearsubs() { RRxcent = LRxcent = 0; }
};

struct labtargetdefn {
  bool loaded = false;
  int framearrivaldays = 0;
  int basicproductiondays = 0;
  std::string catvalues;  // "  value=letter" entries, sorted, joined with "|"
  void clear() { loaded = false; }
  // Reads the target days file unless already loaded; does not set loaded.
  void load(const std::string& filename);
};

struct catresultsdefn {
  std::array<int, 26> Catdia{};
  int Catedge = 0;
};

struct tcalcresultsdefn {
  std::string cent, thin, thick, thinangle, thickangle;
  catresultsdefn catresults;
  std::array<int, 362> msuresults{};
  std::string msuimagename;
  int usecatsubs = 0, front = 0, benefit = 0;
  // 33 ":"-separated fields: the five texts, the 26 catalogue diameters, the catalogue edge and
  // the benefit in hundredths with two decimals.
  [[nodiscard]] std::string asstring() const;
};
