// Lab-wide settings of the lab's calculation service (Vzqcommondatadefn), the state of a batch
// run of that service (VzqBatchmodedefn) and the tool selection switches (toolselconfigdefn).
// The unit keeps one global instance of the first two; whoever uses the settings runs init.
//
// Thicknesses and allowances are in 1/100 mm, prescription limits in whole dioptres.
#pragma once

#include <memory>
#include <string>

#include "base/qzrtypes.h"
#include "calc/calcresults.h"
#include "calc/vcamacros.h"

struct toolselconfigdefn {
  bool matchtobase = false;
  bool forcekeepcyl = false;
};

class Vzqcommondatadefn {
 public:
  std::string logfolder;
  std::string ShapeIDstr, Diaidstr;
  int BaseMatchwithin = 0;
  int DifferenceFromExpectedBase = 0;
  int DefaultSmoothing = 0;
  bool FullsizeUncuts = false, RoundsegRotate = false, BlockOffcentre = false, SetOCondatum = false;
  bool UseLabman = false;
  std::string Meshext, Meshfolder, Isoext, Isofolder, Chartfolder;
  int GlazingAllowanceMetal = 0, GlazingAllowancePlastic = 0;
  int EdgePlasticFrameStd = 0, EdgePlasticFrameHigh = 0;
  int EdgeMetalFrameStd = 0, EdgeMetalFrameHigh = 0;
  int EdgeRimlessFrameStd = 0, EdgeRimlessFrameHigh = 0;
  int EdgeThickRimlessFrameStd = 0, EdgeThickRimlessFrameHigh = 0;
  int EdgeSupraFrameStd = 0, EdgeSupraFrameHigh = 0;
  int EdgeThickSupraFrameStd = 0, EdgeThickSupraFrameHigh = 0;
  int EdgePlasticSafetyStd = 0, EdgePlasticSafetyHigh = 0;
  int EdgeMetalSafetyStd = 0, EdgeMetalSafetyHigh = 0;
  int MinCentClearSubs = 0, MinCentTintedSubs = 0;
  int Minellhwithprism = 0, Minellhwithoutprism = 0;
  int MinTrepan = 0, TrepanAllowance = 0;
  int DefToolBaseRounding = 0, DefToolCrossRounding = 0, PrismRoundingpercent = 0, PrismRoundnearest = 0;
  bool PrismAlwaysBlock = false;
  bool CribtoShape = false, WaxBlocker = false, BalanceTools = false, Intellithinonexec = false,
       Intellithinonshape = false;
  int RingAllowance = 0, PrismthinAppliedAbove = 0;
  bool ThinwithPrescribedPrism = false;
  bool PrismThininPRVM = false;
  int DefToolingIndex = 0, ToolingCompensation = 0, ToolingAdjust = 0;
  toolselconfigdefn Toolselconfig;
  int MinimumUncutDiameter = 0, CR39Subs = 0;
  int AvgeSubs = 0;
  bool MakePrintfile = false;
  Vezquarocalcdefn RightVezquarocalcdata, LeftVezquarocalcdata;
  bool NewVersiontobeInstalled = false;
  std::string LastBackupdate, Omacopyfolder;
  std::string Omacopyext;
  bool OmacopyinAscii = false, LohBlocking = false, RingConsiderOval = false, RingConsiderTrepan = false,
       LockPreferredBase = false;
  std::string SurfacingFolder;
  std::string InnovationsFolder, OptocalcFolder, CompFolder, Seikofolder, SeikoSDFFolder;
  std::string PrescriptorFolder, PrescriptorSDFFolder, NovarFolder, NovarSDFFolder, CrossbowsFolder,
      CrossbowsSDFFolder;
  std::string IOTFolder, IOTSDFFolder;
  char IOTClickablecode = 0;
  bool IOTRemoveNPD = false, IOTSendOval = false, IOTSendCrib = false, IOTSendCentre = false;
  bool IOTSendRing = false, IOTSendDECM = false;
  int IOTBaseAddPercent = 0, IOTMaxDiaTolerance = 0;
  std::string OptocalcCBump;
  bool OptocalcOvalinLMS = false;
  bool OptocalcSendCrib = false, OptocalcSendOval = false, OptocalcSendRing = false, PrintFromLMSReader = false;
  int SeikoDeltaSph = 0, SeikoDeltaCyl = 0, SeikoDeltaAdd = 0, PrescriptorDeltaSph = 0, PrescriptorDeltaCyl = 0,
      PrescriptorDeltaAdd = 0, BrandxDeltaSph = 0, BrandxDeltaCyl = 0, BrandxDeltaAdd = 0;
  std::string LDPath;
  bool PrismforDecentrationAllowed = false, PrismforDecentration_Aspheric = false, TrayAllocation = false;
  std::string Operatorid, Versionnumber;
  bool NewFormula = false;
  int Defaultlenscodelength = 0;
  bool UseSupplierEngraving = false, Inventoryconfigured = false, InventoryIssuewhenzero = false,
       InventoryAllowMinus = false, Inventoryupdateoncalculate = false, CycleCountConfigured = false;
  bool InventoryClearNegative = false;
  std::string InventoryClearNegativeLast;
  bool PreferFlatterBase = false;
  bool Settingsread = false, AlwaysPrint = false, NeverPrint = false;
  bool Returnsconfigured = false, UserCanAmendData = false, UserCanChangeSetup = false;
  bool AllowPlustools = false;
  int BaseDiaSelSafety = 0;
  bool QuotesAroundJob = false;
  bool AddDO = false;
  bool ArtBlocking = false;
  std::string filesfolder;
  int Mindiasag = 0;
  bool Blockzeroat180 = false, Matchmanufacturers = false, AddDecentforPrismtoHmove = false,
       Prismringsinradians = false, AllowExternalOPCImport = false;
  bool AllowPickingofDifferentBases = false, UseJobNumber = false;
  std::string GAXMeniscus;
  std::string GlassToolMaterialCodes, PlasticToolMaterialCodes;
  bool Freeformtablechecked = false, TrepanPlusOnly = false, OvalFlexibleLenses = false,
       ConsiderOvalinSubs = false, Allow_Oval = false, OvalPlusOnly = false, OvalNearPD = false;
  int Minthkcd = 0, MaxKPRVM = 0;
  std::unique_ptr<StringList> omafieldlist;
  int OvalDiffLimit = 0;
  int VzqMaxSph = 0, VzqMaxCyl = 0, VzqMaxPrism = 0, VzqMaxAdd = 0;
  int VezquaroStatuscode = 0;
  bool Reportinventorynotset = false;
  bool CoburnBlocking = false;
  int BaseSelSafety = 0;
  bool ProgsBlockCentre = false;
  int KnifeSmooth = 0;
  int KeepKnifeAbove = 0;
  bool Restrictfreeform = false, ConsiderFinished = false, UseEngmark = false;
  std::unique_ptr<StringList> Engmarklist;
  bool usemacroconfigured = false;
  std::unique_ptr<VCAMacroObj> usemacroobj;
  bool usemacroloaded = false;
  std::string usemacroininame, usemacrodefaultname;
  bool USFormat = false, PrismsinUSFormat = false;
  int MaxBlockPrism = 0;
  std::string CribFmtfolder;
  std::unique_ptr<StringList> Materialconfiglist;

  // The defaults; makes the four lists and the macro table (new ones when init runs again).
  // The glazing allowances and standard edges are copies of the calculation's shared values.
  void init();
  // Frees the macro table and the three lists.
  void done();
  // The value of the line materialkey + thicknesskey of Materialconfiglist; empty when absent.
  // x: 1 "MinCTClear", 2 "MinCTTinted", else no thickness key. OrgMin 'G' or 'M' is glass.
  [[nodiscard]] std::string GetMaterialConfig(int x, char OrgMin, int RefIndex) const;
};

// The name GetMaterialConfig looks up, e.g. "O1600MinCTClear".
[[nodiscard]] std::string materialconfigname(int x, char OrgMin, int RefIndex);

struct VzqBatchmodedefn {
  bool BatchActive = false;
  std::string BatchStatus;
  TDateTime StatusTime = 0;
  std::string WarningStr;
  std::string BatchJob;
  bool ResultsVisible = false;

  // StatusTime from the clock (platform::now).
  void SetStatus(const std::string& s);
  void SetActive(const std::string& jobno, const std::string& aStatus);
  void SetCompleted(const std::string& jobno);
  void Warning(const std::string& aWarn);
  // More than 3 seconds since the last status, or a warning set.
  [[nodiscard]] bool Seemstohavestopped() const;
};

// The unit's two global records.
extern Vzqcommondatadefn Vzqcommondata;
extern VzqBatchmodedefn VzqBatchmode;
