// Diameter, calculation and frame restriction checks of the order being entered, and the
// interface through which the order model runs the lens calculation of both eyes.
//
// The lens calculation lives in a later folder; the order model reaches it through the
// start-up wiring (providers().orderlenses, base/providers.h), which the start-up checks. A
// program that chooses to run without it says so at start, and every calculation then reports
// "Lens calculation not available" for each eye and yields no results.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "base/providers.h"
#include "base/qzrtypes.h"
#include "order/orderrecords.h"
#include "platform/canvas.h"
#include "traces/radiilist.h"

class tQZRDatadefn;
struct tInputdefn;
class Tcalcsi;
class Vezquarocalcdefn;

// Values a lens calculation keeps per degree of the shape: 362 entries indexed 1..362 (entry 0
// is unused).
using Resultsdefn = std::array<int, 363>;

// Lens thickness per catalogue diameter 55..80 mm.
using Catdiadefn = std::array<int, 26>;
struct Catresultsdefn {
  static constexpr int firstdia = 55;
  static constexpr int lastdia = 80;
  Catdiadefn Catdia{};
  int Catedge = 0;

  // The 26 entries 0; Catedge stays.
  void clear() { Catdia.fill(0); }
  // The entry of the diameter (mm) clamped to 55..80.
  int subs(int x) const;
  int& at(int x);
};

// The caller's wishes for a lens calculation.
class tcalcresultsconfigdefn {
 public:
  bool fullsize = false;   // treat blanks as full size
  std::string rstockcent;  // stock centre thickness (mm) for the right eye; empty when none
  std::string lstockcent;  // the same for the left eye
};

// The results of one eye's calculation: the texts shown and printed, the blank and its curves,
// the decentration and prism worked, and the drawings as pictures (platform/canvas.h) with the
// JPEG files they are saved to.
class teyeCalcresults {
 public:
  std::string errorstr, warnstr, centstr, thinstr, thickstr, thinanglestr, thickanglestr,
      msustr;  // msustr: minimum blank size, 1/100 mm as decimal mm text
  std::unique_ptr<tpicture> msuimage, xsectimage;
  std::string msuimagefilename, xsectimagefilename;
  std::string SFInvencode, SFManufname, SFLensname, SFManufcode;
  int nominal = 0, actual = 0, effactual = 0;  // actual: the front curve used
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
  Resultsdefn MSUResults{};  // MSU per degree, index 1 for 1 degree
  int CribAxis = 0;
  tradiilist CribShapeFound;
  int Results_MinCribRadius = 0;

  teyeCalcresults();
  ~teyeCalcresults();
  teyeCalcresults(teyeCalcresults&&) noexcept;
  teyeCalcresults& operator=(teyeCalcresults&&) noexcept;

  // Empties the eight texts and the blank names, zeroes the figures of a calculation and the
  // catalogue thicknesses; the other fields stay.
  void clear();
  void freeimages();
  // A white picture of that size (pixels) and the JPEG file a calculation saves it to.
  void setmsuimage(int pwidth, int pheight, const std::string& pfilename);
  void setxsectimage(int pwidth, int pheight, const std::string& pfilename);
};

// The results of both eyes. The calculation objects and the calculation-service data belong to
// the lens calculation (a later folder); they are held here through shared pointers, which free
// them with the deleter their maker gave.
class tcalcresults {
 public:
  teyeCalcresults righteye, lefteye;
  std::shared_ptr<Vezquarocalcdefn> rightVezquarodata, leftVezquarodata;
  std::shared_ptr<Tcalcsi> rightcalc, leftcalc;
  std::unique_ptr<tcalcresultsconfigdefn> configsettings;
  std::string X3DName;
  bool MSUShow = false, MSUShowEdges = false;
  bool WorkedtoDia = false;
  std::unique_ptr<tradiilist> leftradiilist;  // the left trace when it differs from the right

  tcalcresults();
  ~tcalcresults();
  tcalcresults(const tcalcresults&) = delete;
  tcalcresults& operator=(const tcalcresults&) = delete;

  // Fresh eye results and wishes; no service data, calculations or left shape.
  void init();
  // Frees the pictures, the calculations, the service data, the wishes and the left shape.
  void done();
};

using calculateorderlensesfn = decltype(vantorraproviders::orderlenses);
// The calculation's entry of the start-up wiring (empty: not available).
calculateorderlensesfn& calculateorderlenseshook();
void calculateorderlenses(tInputdefn& inp, tradiilist& shape, StringList& rangedata, tQZRDatadefn& datadefn,
                          tcalcresults& results, bool msuonly);

// The picture clean-up's random draw (0..9) and clock; tests replace them.
struct tcalcpicturehooks {
  std::function<int()> draw;
  std::function<double()> now;  // days since 1899-12-30
};
tcalcpicturehooks& calcpicturehooks();

// What the calculation needs of the order; aCheckRanges also runs the range check, and
// IsOutsiderange tells whether it added lines.
void CheckForCalculationValidity(tQZRDatadefn& q, StringList& ErrorList);
void CheckForCalculationValidity(tQZRDatadefn& q, StringList& ErrorList, bool aCheckRanges, bool& IsOutsiderange);

// Runs the calculation for the order and copies its results into it. jpegaction: 1 makes the
// MSU and cross-section pictures, 2 puts the MSU pictures as base-64 into adviselist ("RJPEG",
// "LJPEG"). calcresult may be null.
void calculatedia(tQZRDatadefn& q, StringList& errorlist, StringList& adviselist, int jpegaction, bool fullcalc);
void calculatediafull(tQZRDatadefn& q, StringList& errorlist, StringList& adviselist, int jpegaction, bool fullcalc,
                      tcalcresults* calcresult);

// Whether the shape cuts into the lip of a stepped lens.
void checkeffectivediameter(tQZRDatadefn& q, StringList& errorlist);

// The frame's restriction record applied to the order, then the catalogue's exclusion pairs.
void checkframerestrict(tQZRDatadefn& q, StringList& errorlist);

// Standard base-64 with "=" padding and no line breaks.
[[nodiscard]] std::string base64text(const std::string& bytes);
