// The outcome of an order's lens calculation (tcalcresults, one teyeCalcresults per eye) and
// one eye's lens and blank data from the lab's calculation service (Vezquarocalcdefn).
#pragma once

#include <array>
#include <memory>
#include <string>

#include "base/tnamevaluelist.h"
#include "calc/calcsimn.h"
#include "calc/frontcurvefile.h"
#include "platform/canvas.h"
#include "traces/radiilist.h"

// Minimum edge per blank diameter row (50, 55, ... 90 mm) and power column (-6.00 to +6.00 D
// in 0.25 D steps; column 24 is 0.00 D).
using EdgeSubsChartrowdefn = std::array<int, 49>;

class Vezquarocalcdefn {
 public:
  bool dataloaded = false;
  std::string SFManufname, SFLensname, SFManufcode, Pellavorcode, Lenscode, OPCcode,
      Commercialcode;
  char SFEyecode = 0;
  int actualcurve = 0, nominalcurve = 0, blankdia = 0, effdia = 0, definset = 0, deftop = 0,
      addused = 0, blankh = 0, blankv = 0, prismthinappliedabove = 0, effactualcurve = 0,
      prismthinpercent = 0, builtinthin = 0, add_constant = 0;
  bool BlockOffcentresetting = false, Rotatesegsetting = false, AllowDecentrationbyPrism = false,
       AddDecentforPrismtoHmove = false, FullSizeUncuts = false;
  int SegmentWidth = 0, SegmentHeight = 0, AsphericPercentage = 0, SafetyAllowance = 0,
      FrameEdge = 0, Rimlesssubs = 0;
  int Forcecentre = 0, ForceDecentrationbyPrism = 0, ForceHCLOC = 0;
  int Blankcentresubs = 0, Blankedgesubs = 0, Mincentresubs = 0, Minedgesubs = 0,
      AverageSubs = 0;
  bool OConDatum = false, WorkPrismforDecentration = false;
  char Eyechar = 0;
  std::string ToolMaterialcodes;
  std::array<EdgeSubsChartrowdefn, 9> EdgeSubsChart{};
  char Lensform = 0;
  bool Polarised = false, Reactive = false, Plastic = false;
  int ForcePrismthin = 0;
  std::string ForceRing;
  int ForceRingdia = 0, ForceEllw = 0, ForceEllh = 0;
  bool ForceNoCribShape = false, ForceExact = false, ForceMesh = false;
  int LensIndex = 0;
  char LensMaterialcode = 0;
  std::string SmoothChart;
  bool ThinnerEdge = false;
  int MinSurfaceDia = 0, MinUncutDia = 0;
  std::string Chartfilename;
  bool InventoryActive = false;
  std::string PrintMessage, ForceMacroid;
  int Enginecode = 0, Corridor = 0;
  std::string Freeformlensid, EngraveID, AltEngrave, EngraveMatid, EngraveCorrid, InkMarkID,
      InkMaskID, BCERIN, BCERUP, GenMatID;
  int FreeformFitthtmin = 0, FreeformFitthtmax = 0, FreeformFitthtstep = 0,
      FreeformFittMultiplier = 0, FreeformFitthtAdjust = 0;
  std::string FreeformFitthtmacro, FreeformFitthtWanted, FreeFormTags;
  int Mintrepandia = 0, Minellhwithprism = 0, Minellhwithoutprism = 0, KnifeSmooth = 0,
      KeepKnifeAbove = 0, KnifeAllowance = 0, OvalDiffLimit = 0;
  int Lenticbowl = 0, Lenticcarrier = 0;
  bool CribtoShape = false, Revformula = false, OvalNearPD = false;
  tnamevaluelist Techinfo;
  bool AllowOval = true;
  int TrepanAllowance = 0, MinTrepan = 0;
  bool ConsiderOvalinSubs = false, TrepanPlusOnly = false, OvalPlusOnly = false;

  bool present() const { return dataloaded; }
  // All 441 chart entries 0.
  void ClearSubsChart();
  // Forcecentre 0, ForceHCLOC -999, ForceDecentrationbyPrism 0, ForcePrismthin -1, ForceRing
  // empty, ForceRingdia, ForceEllw, ForceEllh 0, ForceExact and ForceNoCribShape false.
  void ClearForceValues();
  // Stores the row in every row from 0 up to (dia - 50) div 5 (0..8) whose first entry is 0.
  void AddSubschart(int dia, const EdgeSubsChartrowdefn& t);
  // Carries each filled row up into the empty row after it (rows 0..7 in order).
  void FillupEdgechart();
  bool forceprismthinset() const { return ForcePrismthin != 0 && ForcePrismthin != -1; }
  // Engine codes 2, 3, 5, 6 and 7.
  bool freeformengine() const;
  // Stores the value under the tag when it is not blank after trimming.
  void AddTechnical(const std::string& atag, const std::string& avalue);
};

class teyeCalcresults {
 public:
  std::string errorstr, warnstr, centstr, thinstr, thickstr, thinanglestr, thickanglestr,
      msustr;
  std::unique_ptr<tpicture> msuimage, xsectimage;
  std::string msuimagefilename, xsectimagefilename;
  std::string SFInvencode, SFManufname, SFLensname, SFManufcode;
  int nominal = 0, actual = 0, effactual = 0;
  int blankdia = 0;
  int curve1 = 0, curve2 = 0;
  int knifesat = 0, zerosat = 0;
  int stdcyldiff = 0;
  int BlankHpos = 0, BlankVpos = 0;
  int ProductionAxis = 0;
  int WorkedInset = 0, Vmove = 0, Hmove = 0, HMovecent = 0;
  int sgocin = 0, sgocup = 0;
  int PD = 0;
  int WorkPrism = 0, WorkPrismAngle = 0;
  int PrismThin = 0, PrismThinAng = 0;
  int HCLOC = 0;
  int OCAboveseg = 0;
  int SuggDecbyPrism = 0, SuggPrismthin = 0;
  int Ringdia = 0, Ringht = 0, Ringsubs = 0;
  std::string Ringname, Ringseq;
  char Ringtype = 0;
  std::string SFInventorycode;
  int Reqx = 0, Reqy = 0, Decx = 0, DbyP = 0;
  int CalcAllowance = 0, LongShapeRadius = 0, LongShapeAngle = 0;
  Catresultsdefn CatResults;
  bool Decentredinthedesign = false;
  int DesignMSU = 0;
  Resultsdefn MSUResults{};
  int CribAxis = 0;
  tradiilist CribShapeFound;
  int Results_MinCribRadius = 0;

  // Empties the eight texts and the blank names, zeroes the figures of a calculation and the
  // catalogue thicknesses; the other fields stay.
  void clear();
  void freeimages();
  // A white picture of that size (pwidth x pheight pixels) and the JPEG file it is saved to.
  void setmsuimage(int pwidth, int pheight, const std::string& pfilename);
  void setxsectimage(int pwidth, int pheight, const std::string& pfilename);
};

class tcalcresults {
 public:
  std::unique_ptr<teyeCalcresults> righteye, lefteye;
  std::unique_ptr<Vezquarocalcdefn> rightVezquarodata, leftVezquarodata;
  std::unique_ptr<Tcalcsi> rightcalc, leftcalc;
  std::unique_ptr<tcalcresultsconfigdefn> configsettings;
  std::string X3DName;
  bool MSUShow = false, MSUShowEdges = false;
  bool WorkedtoDia = false;
  std::unique_ptr<tradiilist> leftradiilist;

  tcalcresults() { init(); }
  ~tcalcresults() { done(); }
  tcalcresults(const tcalcresults&) = delete;
  tcalcresults& operator=(const tcalcresults&) = delete;

  // Both eye results and the wishes; no service data, calculations or left shape.
  void init();
  // Frees everything init made and everything attached since.
  void done();
};
