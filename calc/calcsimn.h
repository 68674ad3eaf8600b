// The surfacing calculation of one spectacle lens for one eye (Tcalcsi) and its working record
// (rxrecdefn).
//
// Units throughout the calculation: powers and curves in 1/100 D, prism in 1/100 prism
// dioptre, lengths and thicknesses in 1/100 mm, refractive index times 1000 (1498 is the
// standard index 1.498), axes and angles in whole degrees; nomdia and effdia in whole mm. Eye
// 0 is right, 1 left. Shape angles run 1..360 and per-angle arrays are indexed 1..362.
// "Round" is to the nearest whole number with halves to even (roundint), "div" truncates.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "calc/calcunits.h"
#include "calc/frontcurvefile.h"
#include "order/calcchecks.h"
#include "platform/canvas.h"
#include "base/qzrtypes.h"
#include "traces/radiilist.h"

class Vezquarocalcdefn;

// ---- Shared values of the calculation ------------------------------------------------------

// Edge safety allowance (1/100 mm) used when a calculation has none; the lab configuration sets
// it. It is the one standard safety allowance of calc/calcunits.h under its other name.
extern int& defaultsafetyallowance;
// Allowance of full-rim frames when a calculation sets none (1/100 mm).
extern int defaultfullrimallowance;
// Prescription limits of the input check: whole dioptres and prism dioptres.
constexpr int calcsphlimit = 40;
constexpr int calccyllimit = 20;
constexpr int calcprismlimit = 15;
constexpr int calcaddlimit = 10;
// The front curve file shared by all calculations (none until the driver loads one); each new
// calculation takes a copy.
extern std::unique_ptr<tfrontcurvefiledefn> sharedfrontcurvefile;
// Debug setting: the blank and shape diagram also draws the box dimensions (off by default).
extern bool drawmsuboxdimensions;
// Labels of the blank and shape diagram: a dimension rounded to 0.5 mm, an edge thickness to
// 0.1 mm, each shown without its last digit (1830 gives "18.5", 234 gives "2.3").
std::string drawmsudimensionlabel(int value);
std::string drawmsuedgelabel(int value);
// Puts every shared value of the calculation back to its initial contents (for tests).
void resetcalcunitvalues();
// Writes the lines (CRLF) to a temporary file beside name and renames it over name. False when
// that fails; nothing is left behind.
[[nodiscard]] bool writecalctextfile(const StringList& list, const std::string& name);

// ---- Records --------------------------------------------------------------------------------

struct Othereyedefn {
  int lensform = 0;
  int sph = 0;
  int cyl = 0;
  int axis = 0;
  int add = 0;
};

// Distance and addition shares of a progressive lens; entry k (1..24) for the angle 15 k.
struct OLDProgdefn {
  std::string Code;  // at most 7 characters
  int Diameter = 0;
  int Base = 0;
  int Add = 0;
  std::array<int, 25> DistPerCent{};  // 1..24
  std::array<int, 25> AddPerCent{};   // 1..24
};

struct CalcExternalResultsdefn {
  int Cent_Subs = 0;
  std::array<int, 361> Edge_Subs{};  // 1..360; all 0 = none
  bool CurvesProvided = false;
  int CurveA = 0;
  int CurveB = 0;
  bool PrismProvided = false;
  int Prismval = 0;
  int PrismAng = 0;
  std::string BCERIN, BCERUP, EROCIN, EROCUP, ERDRIN, ERDRUP, ERNRIN, ERNRUP, Puckcode,
      Puckxcode, Blockcode, QASph, QACyl, QAAxis, QAAdd, QAprismin, QAPrismup, Gthk, Cthk, Thkp,
      Thka, Thnp, Thna, Kprvm, Kprva, Kprvmup, Kprvmin, Gprvm, Gprva, Cribfile, Crib, Ellh;
};

struct xyzdefn {
  int x = 0;
  int y = 0;
  int z = 0;
  // The three as hundredthstotext texts joined by single blanks.
  std::string asstring() const;
};

// Surface points: 128 rows (row k for the angle k 360/128) of up to 37 points.
using twheelrowdefn = std::array<xyzdefn, 37>;
using twheeldefn = std::array<twheelrowdefn, 128>;

// Switches of the blank and shape diagram.
class tDrawmsusettings {
 public:
  bool DrawOval = false;
  bool DrawKnife = false;
  bool ConventionalEdge = true;
  bool DrawShapeCent = true;
  bool DrawPD = false;
  bool DrawPDht = false;
  bool Draw_CribShape = false;
  bool ShowDims = false;
  int Decx = 0;
  int Decy = 0;
  int corridor = 0;
  bool ShowOval = true;
  bool ShowMSU = true;
  bool ShowCrib = true;
  bool ShowKnife = true;

  tDrawmsusettings() { reset(); }
  // The Draw flags, ConventionalEdge, ShowDims and the integers as at creation; the Show flags
  // stay.
  void reset();
  void configurevisibility(bool aMSU, bool aOval, bool aKnife, bool aCrib);
};

// The working record: everything a calculation reads and produces.
struct rxrecdefn {
  int eyecode = 0;
  int sph = 0, cyl = 0, axis = 0, add = 0;
  int nomdia = 0, effdia = 0;
  int hprism = 0, hpbase = 0, vprism = 0, vpbase = 0;
  int prismthinpercent = 0, prismthin = 0;
  int prism = 0, prismbase = 0;
  int Deltafarx = 0, Deltafary = 0, Deltanearx = 0, Deltaneary = 0;
  int farpd = 0, nearpd = 0;
  int ht = 0, ocht = 0;
  int shapea = 0, shapeb = 0, shapeed = 0, shapedbl = 0;
  int framepd = 0;
  int refindex = 0;
  int ochtdir = 0;
  char htdir = 0;
  char lensform = 0;
  std::string frametype;
  std::string corridor, hpdir, vpdir;
  bool workprismfordecent = false, OCtobeondatum = false, BlockOffcentre = false,
       rotatingseg = false;
  bool worktodia = false;
  int Prismthintobeappliedabove = 0, Segsize = 0, CalcSafetyAllowance = 0, Mindiasag = 0;
  bool FlexibleMaterial = false;
  int sphminus = 0, cylminus = 0, axisminus = 0;
  int sphplus = 0, cylplus = 0, axisplus = 0;
  int Stdsph = 0, Stdcyl = 0, StdAxis = 0, StdShapeAxis = 0, ProdAxis = 0;
  int decentprism = 0, decentprismbase = 0;
  int calcprism = 0, calcprismbase = 0, calcprismradius = 0;
  int front = 0, backpower = 0, f1 = 0, f2 = 0, power = 0, startpower = 0;
  int exacta = 0, exactb = 0, CurveA = 0, CurveB = 0;
  int frontsag = 0, backsag = 0, prismsub = 0;
  int efffront = 0;
  int requestfront = 0, requestcent = 0, requestedge = 0;
  int Catf1 = 0, Catf2 = 0, CatCalcPrism = 0, CatCalcPrismBase = 0, CatCalcPrismradius = 0,
      catcentsub = 0, catdia = 0, catedge = 0, thisCatCentSub = 0, CatMinCentSub = 0,
      thisCatEdge = 0;
  int reqdedge = 0;
  int centsub = 0, prismcentsub = 0;
  int thickedge = 0, thinedge = 0, thickedgeangle = 0, thinedgeangle = 0;
  int decentrationbyprism = 0;
  int msu = 0, calcmsu = 0, radius = 0;
  int hmove = 0, vmove = 0, inset = 0;
  int x = 0, y = 0;
  int diasag = 0, diamsu = 0, nearmsu = 0;
  double CatAngle = 0;
  bool blankpositionspecified = false;
  int blankh = 0, blankv = 0;
  int rotateup = 0, segtoppos = 0, OCpos = 0, SGOCUP = 0, SGOCIN = 0;
  int Hdecmove = 0, Vdecmove = 0;
  int Asphpercent = 0;
  double pdstep = 0, maxcentsubangle = 0, msuangle = 0, angle = 0;
  std::string errormessage;
  Resultsdefn f1vals{}, f2vals{}, subchange{}, calcedge{}, mincent{}, calccent{}, catsubchange{},
      blankknifedia{}, blankknifeedge{}, CalculatedMSU{}, AdjustedShape{}, edgesub{},
      shaperadius{}, calcradius{};
  int minknifedia = 0, minknifeang = 0, minknifeedge = 0, zeroknifedia = 0;
  int Ellh = 0, Ellw = 0;
  int BetterPrismthin = 0;
  int Minthkcderror = 0;
  bool Minthkcdnotposs = false, Ovaledgeerror = false, Flakyedge = false;
  int Increaseforknife = 0, OvalIncrease = 0, CribShapeIncrease = 0, PrismDecentfudge = 0;
  twheeldefn frontxyzdata{}, backxyzdata{};
  int CalcAllowance = 0, LongShapeRadius = 0, Reqx = 0, Reqy = 0, Boxht = 0, PDht = 0,
      PDHtAng = 0, Decx = 0, Decy = 0;
  bool TracedFrame = false, Fullrim = false;
  int Fullrimallowance = 0;
  bool Lenticular = false;
  int Bowldia = 0, carrier = 0, Bowlfsag = 0, Bowlrsag = 0, Carriersag = 0;
  Catresultsdefn Catsubs;
  bool KeepOrigsubs = false, Revformula = false;
  int BlockOffcent = 0;
  bool UseCribShape = false;

  // Every string empty and every number, flag and array 0.
  void clear();
};

// ---- The calculation ------------------------------------------------------------------------

class Tcalcsi {
 public:
  Vezquarocalcdefn* Vezquarodata = nullptr;  // not owned
  rxrecdefn rxrec;
  Othereyedefn othereyerec;
  tradiilist Radiilist;
  OLDProgdefn oldprogrec;
  double Indexconversion = 0;
  double DefAddconstant = 0.7;
  int polygonptr = 0;
  std::array<tcanvaspoint, 5001> polygonpointarray{};
  tcanvasrect rect;
  StringList warnlist;
  StringList errorlist;
  int ShapePoints = 360;
  bool Msucalc = false;
  tDrawmsusettings DrawMSUSettings;
  bool frontcurvefileloaded = false;
  std::unique_ptr<tfrontcurvefiledefn> frontcurvefile;
  bool ExternalCurvesProvided = false;
  bool ExternalPrismProvided = false;
  bool ExternalResultsProvided = false;
  CalcExternalResultsdefn ExternalResultsdata;
  bool Make_Calculation = true;
  bool UsingChart = false;
  Chartfiledefn Chartfiledata;
  bool RoundBlank = false;
  std::string debugsource;
  StringList debuglog;
  std::string debugfolder;
  double rxstep = 0.12;
  std::unique_ptr<tradiilist> CribShape;
  int MinCribRadius = 0;
  bool CribShape_NotWanted = false, CribShapeBenefits = false, CribShapePossible = false;
  int TrepanAllowance = 0;
  int MinimumUncutDiameter = 0;
  int MinTrepan = 0;
  bool TrepanPlusOnly = false, OvalPlusOnly = false;
  bool CalcOvalAllowed = true;

  // create: cleared record, progressive defaults, a copy of the shared front curve file.
  Tcalcsi();
  // free: writes the step log to "<debugfolder>/<debugsource or Last>-calc.log" when a debug
  // folder is set.
  ~Tcalcsi();
  Tcalcsi(const Tcalcsi&) = delete;
  Tcalcsi& operator=(const Tcalcsi&) = delete;

  // Clears rxrec (requestfront -9999: no front asked for), empties the shape, 360 points.
  void initrxrec();
  void addlog(const std::string& s);
  bool Vezquarodatapresent() const { return Vezquarodata != nullptr; }
  // 0 when worktodia; else CalcSafetyAllowance, or defaultsafetyallowance when that is 0.
  int getsafetyallowance() const;
  bool CribShapeProvided() const;
  // The shape's radius at the angle; 0 when the shape cannot answer.
  int findshaperadius(double angle) const;

  // ---- Setters ----
  void setrxcalculation(int cdia, int ceffdia, int csph, int ccyl, int caxis, int cadd, int cpd,
                        int cht, int chtdircode);
  void setlensdata(int clensform, int clensindex);
  void setprism(int ccalcprism, int ccalcprismdir, int chprism, const std::string& chprismdir,
                int cvprism, const std::string& cvprismdir);
  void setrequest(int cfront, int ccent, int cedge);
  void setblank(int cblankh, int cblankv);
  void setframe(const std::string& cframea, const std::string& cframeb,
                const std::string& cframedbl, int cframetypecode, const tradiilist& radlist);
  void SetChartcalc(const std::string& aChartcode);

  // ---- Loaders ----
  void loadchart(const std::string& chartfilename);
  void loadfrontcurvefile(const std::string& afilename);
  void loadradiilist(const StringList* t);
  void loadconfig(const tcalcresultsconfigdefn& aconfig);
  void LoadCurvesprovided(int eyecode);
  void LoadPrismprovided(int eyecode);
  void LoadExternalResults(int eyecode);
  // The powers as the passes start from them: plus and minus forms of sph, cyl and axis (the
  // left eye's axis mirrored first: 180 - axis), ProdAxis, Stdsph and Stdcyl at 1.498 with
  // Indexconversion, StdAxis.
  void setstandardpowers();

  // ---- Input check ----
  // Fills errorlist with one line per problem; true when there is none.
  bool validateinputs();

  // ---- Front curve and per-angle power ----
  void choosefrontcurve();
  // Minimum edge (1/100 mm) of a power (1/100 D), a diameter (1/100 mm) and an index.
  int findedge(int Power, int Dia, int R) const;
  void setprogressivedefaults();
  int progaddatangle(int angle, int add) const;
  bool variadjustatangle(int add, int x, std::string& log, int y, double angle);
  bool degradjustatangle(int add, std::string& log, double angle);
  bool execadjustatangle(int add, int y, std::string& log, int limit, double angle);
  // Fills the surface meshes; the text dump goes to "<debugfolder>/lastxyz-R.txt" (or -L)
  // when a debug folder is set. False when the dump could not be written (logged).
  bool makesurfacemesh();

  // ---- Helpers ----
  void CheckRing(int ring);
  void makeboxshape(int width, int height, int circle);
  static int curvefromsag(int index, int dia, int sag, int asph);
  bool Calculationwanted() const { return Make_Calculation; }
  void CheckChart();

  // ---- Drawings ----
  // The polygon buffer: at most 5001 points; a further point raises std::out_of_range.
  static constexpr int polygoncapacity = 5001;
  void clearpolygon();
  void addpolygonpoint(int x, int y);
  // Fills the polygon of the points 0 .. polygonptr - 2 (the last one is left out) with the
  // colour, outlined with the canvas's pen; the brush colour is restored.
  void fillpolygon(tcanvas& t, int colour);
  // The finished lens in cross-section through its thickest edge, filled in silver.
  void drawxsection(tcanvas& t, int imwidth, int imheight);
  // The plan view of the lens: shape, centration, dimensions, edge thicknesses and the MSU,
  // knife-edge, oval and crib outlines, as DrawMSUSettings asks. The side comes from
  // rxrec.eyecode (1 is drawn mirrored); the eyecode argument is not used.
  void drawmsu(tcanvas& t, int imwidth, int imheight, int eyecode);

  // ---- Process steps (pass loop, thickness, prism, final thickness) ----

  // ---- Centre displacement, thickness passes, final thickness, knife and oval ----
  // The pass loop: "" after a calculation, else the first error (the input check's when
  // aCheckRanges is set).
  std::string SimpleCalculate(bool aCheckRanges);
  // Optical centre position: hmove, vmove and the decentrations.
  void calchmovevmove();
  // One thickness pass, then the minimum blank size it found.
  int calcmsu();
  // Centre thickness of the chart for the diameter and power, logged.
  int readcentrefromchart(int dia, int power);
  // True when this eye's most plus meridian (or else the other eye's) is above 0.
  bool PlusPower();
  // Round trepan diameter (1/100 mm), also into trepdia.
  int CalcTrepan(int& trepdia, int& ellw, int& ellh, int aTrepanAllowance,
                 int aMinimumUncutDiameter, int aMinTrepan, bool aTrepanPlusOnly,
                 bool aOvalPlusOnly, bool aCalcOvalAllowed);
  // Passes made by the last SimpleCalculate.
  int passcount = 0;
  // Figures that stay the same over the passes of one SimpleCalculate: the shape radius at
  // each shape point (filled once the shape is placed, emptied at the end) and the cylinder
  // power at each whole degree for the cylinder and axis it was worked for.
  struct tpasscache {
    std::vector<int> radius;
    bool cylvalid = false;
    int cyl = 0;
    int axis = 0;
    std::array<int, 361> cylpower{};
  };
  tpasscache passcache;

  // Steps of SimpleCalculate; callable one by one on a prepared record.
  void setprismbases();
  void setprismthin();
  int convertto1498(int value);
  void calcprism();
  void calcdecentrationbyprism();
  void leftprismbase();
  void compensatefront();
  void findbetterprismthin();
  void calcthicknesspass();
  void finalisethickness();
  void adjustforknife(int round, StringList& knifelist);
  // Centre-to-edge thickness difference at the diameter along the angle.
  int subschangeatpoint(int dia, int angle);

 private:
  friend class tknifestep;
  int knifepointsubs(int dia, int angle);
  void SimpleCalculate_run();
  void SimpleCalculate_knifestep(int round, StringList& knifelist);
};
