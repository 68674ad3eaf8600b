/*
 * Supplies the starting values of the shared settings record, turns a material and index into the
 * name of a thickness entry, and keeps the state of a batch run. GetMaterialConfig reads the list
 * that init makes and done frees, with a key from materialconfigname. For a batch, SetActive opens
 * the run and stamps a first status, later SetStatus calls renew the stamp, and Seemstohavestopped
 * compares it with the clock.
 */
#include "calc/vzqcommondata.h"

#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "calc/calcsimn.h"
#include "calc/calcunits.h"

Vzqcommondatadefn Vzqcommondata;
VzqBatchmodedefn VzqBatchmode;

// Resets just the fields assigned here. Others, such as Operatorid and Versionnumber, keep what
// they held when init runs again.
void Vzqcommondatadefn::init() {
  logfolder = datafolder() + "logs";
  ShapeIDstr = "Shape";
  Diaidstr = "Dia";
  BaseMatchwithin = 400;
  DefaultSmoothing = 30;
  FullsizeUncuts = false;
  RoundsegRotate = true;
  BlockOffcentre = false;
  SetOCondatum = true;
  Meshext = ".mesh";
  Meshfolder.clear();
  Isoext = ".iso";
  Isofolder.clear();
  Chartfolder.clear();
  GlazingAllowanceMetal = defaultsafetyallowance;
  GlazingAllowancePlastic = defaultsafetyallowance;
  // The enum value is the position in the shared table. The Std and High thickness of a frame type
  // start out equal.
  const auto edge = [](stdedgeindex i) { return stdedgedefaults[static_cast<std::size_t>(i)]; };
  EdgePlasticFrameStd = EdgePlasticFrameHigh = edge(edgeplastic);
  EdgeMetalFrameStd = EdgeMetalFrameHigh = edge(edgemetal);
  EdgeRimlessFrameStd = EdgeRimlessFrameHigh = edge(edgerimless);
  EdgeSupraFrameStd = EdgeSupraFrameHigh = edge(edgesupra);
  EdgeThickSupraFrameStd = EdgeThickSupraFrameHigh = edge(edgethicksupra);
  EdgePlasticSafetyStd = EdgePlasticSafetyHigh = edge(edgeplasticsafety);
  EdgeMetalSafetyStd = EdgeMetalSafetyHigh = edge(edgemetalsafety);
  MinCentClearSubs = MinCentTintedSubs = 0;
  Minellhwithprism = Minellhwithoutprism = 53;
  MinTrepan = 48;
  TrepanAllowance = 3;
  CribtoShape = WaxBlocker = BalanceTools = Intellithinonexec = Intellithinonshape = false;
  RingAllowance = PrismthinAppliedAbove = 0;
  ThinwithPrescribedPrism = false;
  DefToolingIndex = 1498;
  ToolingCompensation = ToolingAdjust = 0;
  MinimumUncutDiameter = 48;
  CR39Subs = 200;
  MakePrintfile = false;
  NewVersiontobeInstalled = false;
  LastBackupdate.clear();
  Omacopyfolder.clear();
  Omacopyext = ".oma";
  OmacopyinAscii = LohBlocking = RingConsiderOval = RingConsiderTrepan = LockPreferredBase = false;
  InnovationsFolder.clear();
  OptocalcFolder.clear();
  CompFolder.clear();
  Seikofolder.clear();
  SeikoSDFFolder.clear();
  IOTFolder.clear();
  IOTSDFFolder.clear();
  IOTClickablecode = '0';
  IOTRemoveNPD = false;
  IOTSendOval = IOTSendCrib = IOTSendCentre = true;
  IOTBaseAddPercent = 100;
  IOTMaxDiaTolerance = 0;
  OptocalcCBump.clear();
  OptocalcOvalinLMS = true;
  SeikoDeltaSph = SeikoDeltaCyl = SeikoDeltaAdd = 0;
  PrescriptorDeltaSph = PrescriptorDeltaCyl = PrescriptorDeltaAdd = 0;
  BrandxDeltaSph = BrandxDeltaCyl = BrandxDeltaAdd = 0;
  LDPath.clear();
  PrismforDecentrationAllowed = true;
  PrismforDecentration_Aspheric = false;
  TrayAllocation = false;
  Defaultlenscodelength = 20;
  InventoryClearNegative = true;
  PreferFlatterBase = true;
  Settingsread = AlwaysPrint = NeverPrint = false;
  AllowPlustools = true;
  BaseDiaSelSafety = 2;
  AddDO = false;
  Mindiasag = 0;
  AllowPickingofDifferentBases = UseJobNumber = false;
  GlassToolMaterialCodes = "GP";
  PlasticToolMaterialCodes = "PG";
  Freeformtablechecked = true;
  TrepanPlusOnly = false;
  OvalFlexibleLenses = ConsiderOvalinSubs = Allow_Oval = true;
  OvalPlusOnly = OvalNearPD = false;
  // Assigning a new list destroys the one held before, so a raw pointer to the old list must not
  // outlive a second init.
  omafieldlist = std::make_unique<StringList>();
  OvalDiffLimit = 0;
  VzqMaxSph = 40;
  VzqMaxCyl = 20;
  VzqMaxPrism = 15;
  VzqMaxAdd = 10;
  Reportinventorynotset = true;
  KnifeSmooth = 0;
  Engmarklist = std::make_unique<StringList>();
  usemacroconfigured = false;
  usemacroobj = std::make_unique<VCAMacroObj>();
  usemacroloaded = false;
  MaxBlockPrism = 9999;
  CribFmtfolder = datafolder() + "config_files";
  Materialconfiglist = std::make_unique<StringList>();
}

// Resetting an empty pointer does nothing, so this may run twice or before init.
void Vzqcommondatadefn::done() {
  usemacroobj.reset();
  omafieldlist.reset();
  Materialconfiglist.reset();
  Engmarklist.reset();
}

// For example x 1, 'G' and 1600 give "M1600MinCTClear". With x outside 1 and 2 the key ends after
// the digits.
std::string materialconfigname(int x, char OrgMin, int RefIndex) {
  std::string thicknesskey;
  if (x == 1) thicknesskey = "MinCTClear";
  if (x == 2) thicknesskey = "MinCTTinted";
  char letter = 'O';
  int indexclass = 0;
  if (OrgMin == 'G' || OrgMin == 'M') {
    letter = 'M';
    // The first limit is exclusive and the later ones inclusive: 1590 falls in class 1600, 1680
    // still does, and 1681 goes to 1700.
    if (RefIndex < 1590) indexclass = 1500;
    else if (RefIndex <= 1680) indexclass = 1600;
    else if (RefIndex <= 1780) indexclass = 1700;
    else if (RefIndex <= 1880) indexclass = 1800;
    else indexclass = 1900;
  } else {
    if (RefIndex < 1525) indexclass = 1500;
    else if (RefIndex <= 1579) indexclass = 1530;
    else if (RefIndex <= 1595) indexclass = 1590;
    else if (RefIndex <= 1650) indexclass = 1600;
    else if (RefIndex <= 1720) indexclass = 1670;
    else indexclass = 1740;
  }
  return std::string(1, letter) + fourdigits(indexclass) + thicknesskey;
}

std::string Vzqcommondatadefn::GetMaterialConfig(int x, char OrgMin, int RefIndex) const {
  // The list is null before init and after done; both read as an absent entry.
  if (!Materialconfiglist) return {};
  return Materialconfiglist->Values(materialconfigname(x, OrgMin, RefIndex));
}

void VzqBatchmodedefn::SetStatus(const std::string& s) {
  StatusTime = platform::now();
  BatchStatus = s;
}

void VzqBatchmodedefn::SetActive(const std::string& jobno, const std::string& aStatus) {
  BatchActive = true;
  BatchJob = jobno;
  // A warning left from the previous run would make Seemstohavestopped true from the start.
  WarningStr.clear();
  ResultsVisible = false;
  SetStatus(aStatus);
}

// Status, job and warning stay readable. Seemstohavestopped does not look at BatchActive, so it
// also turns true once a finished run has been quiet for three seconds.
void VzqBatchmodedefn::SetCompleted(const std::string& /*jobno*/) { BatchActive = false; }

void VzqBatchmodedefn::Warning(const std::string& aWarn) { WarningStr = aWarn; }

bool VzqBatchmodedefn::Seemstohavestopped() const {
  // A TDateTime counts in days, so three seconds are 3 / 86400 of one.
  constexpr double threeseconds = 3.0 / 86400.0;
  return platform::now() - StatusTime > threeseconds || !WarningStr.empty();
}
