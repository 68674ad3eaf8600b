/*
 * Prepares a lens calculation and records its steps. A new Tcalcsi starts from a cleared record,
 * the setters put the order's figures into rxrec, and the loaders attach the shape, chart, front
 * curves or results worked elsewhere. Such outside results replace the centre and edges already in
 * the record. Steps gather in debuglog, which the destructor writes out when debugfolder is set.
 * The allowance defaults at the top are shared by the whole process, so a change also reaches
 * calculations that already exist.
 */
#include "calc/calcsimn.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "calc/calcresults.h"
#include "order/frametypes.h"
#include "traces/lensoptics.h"
#include "traces/traceround.h"
#include "base/caughtexception.h"
#include "base/sessionhook.h"

// An alias, not a copy: setting it changes stdsafetyallowance, and resetcalcunitvalues restores
// both through that one variable.
int& defaultsafetyallowance = stdsafetyallowance;
int defaultfullrimallowance = 100;
std::unique_ptr<tfrontcurvefiledefn> sharedfrontcurvefile;

void resetcalcunitvalues() {
  stdedgedefaults = initialstdedgedefaults;
  stdsafetyallowance = initialstdsafetyallowance;
  defaultfullrimallowance = 100;
  sharedfrontcurvefile.reset();
  drawmsuboxdimensions = false;
}

namespace {

// A file name part from data as one safe component: no folder separators, not "." or "..".
std::string safecomponent(const std::string& s, const std::string& fallback) {
  std::string r;
  for (char c : s) r += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
  // Replacing separators alone would still let ".." name the parent folder, hence the fallback.
  if (r.empty() || r == "." || r == "..") return fallback;
  return r;
}

// v (hundredths) to the nearest whole number of steps of s (D or mm), in hundredths.
int roundtostep(int v, long double s) {
  // 137 in steps of 0.25 is 5.48 steps, rounded to 5, and gives 125.
  return roundint(roundint(v / 100.0L / s) * s * 100.0L);
}

std::string firstdigit(int code) { return std::to_string(code).substr(0, 1); }

}  // namespace

// Writes to a temporary file and renames it over the target, so a failed write leaves an earlier
// log in place. Failures come back as false.
bool writecalctextfile(const StringList& list, const std::string& name) {
  try {
    const std::string temp = name + ".tmp";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      if (!out) return false;
      for (const auto& line : list) out << line << "\r\n";
      out.close();
      // Buffered output can fail as late as close, so the stream is checked again before the
      // rename.
      if (!out) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        return false;
      }
    }
    std::error_code ec;
    std::filesystem::rename(temp, name, ec);
    if (ec) {
      std::filesystem::remove(temp, ec);
      return false;
    }
    return true;
  } catch (...) {
    logcaughtexception("Calculation log " + name);
    return false;
  }
}

// ---- Records ----------------------------------------------------------------------------------

std::string xyzdefn::asstring() const {
  return hundredthstotext(x) + " " + hundredthstotext(y) + " " + hundredthstotext(z);
}

void tDrawmsusettings::reset() {
  DrawOval = false;
  DrawKnife = false;
  ConventionalEdge = true;
  DrawShapeCent = true;
  DrawPD = false;
  DrawPDht = false;
  Draw_CribShape = false;
  ShowDims = false;
  Decx = 0;
  Decy = 0;
  corridor = 0;
}

void tDrawmsusettings::configurevisibility(bool aMSU, bool aOval, bool aKnife, bool aCrib) {
  ShowMSU = aMSU;
  ShowOval = aOval;
  ShowKnife = aKnife;
  ShowCrib = aCrib;
}

void rxrecdefn::clear() {
  // The record is large (its meshes alone hold some 28000 numbers): cleared in place.
  static const rxrecdefn empty{};
  *this = empty;
}

// ---- Lifecycle --------------------------------------------------------------------------------

Tcalcsi::Tcalcsi() {
  initrxrec();
  setprogressivedefaults();
  DrawMSUSettings.reset();
  if (sharedfrontcurvefile) {
    // The calculation gets a curve file object of its own, so loading another file here leaves the
    // shared one alone.
    frontcurvefile = std::make_unique<tfrontcurvefiledefn>();
    (void)frontcurvefile->copyover(*sharedfrontcurvefile);
    frontcurvefileloaded = true;
  }
}

Tcalcsi::~Tcalcsi() {
  if (debugfolder.empty()) return;
  // An exception leaving a destructor would end the program, so failures are caught and logged.
  try {
    const std::string name = addslash(debugfolder) + safecomponent(debugsource, "Last") + "-calc.log";
    if (!writecalctextfile(debuglog, name)) zysessionlog("Calculation step log not written " + name);
  } catch (...) {
    // A step log that cannot be written is not worth more than the calculation it records.
    logcaughtexception("Calculation step log");
  }
}

void Tcalcsi::initrxrec() {
  rxrec.clear();
  // -9999 means no front was requested; setrequest turns a 0 into the same mark.
  rxrec.requestfront = -9999;
  Radiilist.init();
  Radiilist.clear();  // init sets a list up only once; the shape is emptied every time
  ShapePoints = 360;
}

void Tcalcsi::addlog(const std::string& s) { debuglog.Add(s); }

int Tcalcsi::getsafetyallowance() const {
  if (rxrec.worktodia) return 0;
  // A record value of 0 means not set, so it falls back to the default and cannot ask for no
  // allowance.
  return rxrec.CalcSafetyAllowance != 0 ? rxrec.CalcSafetyAllowance : defaultsafetyallowance;
}

bool Tcalcsi::CribShapeProvided() const { return CribShape && CribShape->readcount() > 10; }

// A failed lookup is logged and gives 0, so callers go on with a zero radius.
int Tcalcsi::findshaperadius(double angle) const {
  try {
    return Radiilist.findradiusforangle(angle);
  } catch (...) {
    logcaughtexception("Shape radius");
    return 0;
  }
}

// ---- Setters ----------------------------------------------------------------------------------

void Tcalcsi::setrxcalculation(int cdia, int ceffdia, int csph, int ccyl, int caxis, int cadd,
                               int cpd, int cht, int chtdircode) {
  rxrec.nomdia = cdia;
  rxrec.effdia = ceffdia;
  rxrec.sph = roundtostep(csph, 0.25L);
  rxrec.cyl = roundtostep(ccyl, 0.25L);
  rxrec.axis = caxis;
  rxrec.add = roundtostep(cadd, 0.25L);
  rxrec.farpd = roundtostep(cpd, 0.5L);
  // Near equals far here, so for a PD of 15 mm or more calchmovevmove finds no inset.
  rxrec.nearpd = rxrec.farpd;
  rxrec.ht = roundtostep(cht, 0.5L);
  rxrec.htdir = firstdigit(chtdircode)[0];
}

void Tcalcsi::setlensdata(int clensform, int clensindex) {
  rxrec.lensform = firstdigit(clensform)[0];
  rxrec.refindex = clensindex;
}

void Tcalcsi::setprism(int ccalcprism, int ccalcprismdir, int chprism,
                       const std::string& chprismdir, int cvprism, const std::string& cvprismdir) {
  rxrec.prism = ccalcprism;
  rxrec.prismbase = ccalcprismdir;
  rxrec.hprism = chprism;
  rxrec.hpdir = chprismdir;
  rxrec.vprism = cvprism;
  rxrec.vpdir = cvprismdir;
}

void Tcalcsi::setrequest(int cfront, int ccent, int cedge) {
  rxrec.requestfront = cfront == 0 ? -9999 : cfront;
  rxrec.requestcent = ccent;
  rxrec.requestedge = cedge;
}

void Tcalcsi::setblank(int cblankh, int cblankv) {
  // This flag makes calchmovevmove take the position off, so a blank position of 0, 0 still
  // differs from none given.
  rxrec.blankpositionspecified = true;
  rxrec.blankh = cblankh;
  rxrec.blankv = cblankv;
}

// The order matters: the radii are copied, fitted to the box sizes, then measured, and only then
// is ed read. Sizes are cut, not rounded, to 0.1 mm, so 5237 becomes 5230.
void Tcalcsi::setframe(const std::string& cframea, const std::string& cframeb,
                       const std::string& cframedbl, int cframetypecode,
                       const tradiilist& radlist) {
  Radiilist.copyradii(radlist);
  rxrec.shapea = texttohundredths(cframea) / 10 * 10;
  rxrec.shapeb = texttohundredths(cframeb) / 10 * 10;
  Radiilist.amendshape(rxrec.shapea, rxrec.shapeb);
  Radiilist.findabed();
  rxrec.shapedbl = texttohundredths(cframedbl) / 10 * 10;
  rxrec.framepd = 0;  // worked out again from the new frame
  rxrec.shapeed = Radiilist.ed / 10 * 10;
  Radiilist.dbl = rxrec.shapedbl;
  rxrec.frametype = frametypestr(cframetypecode);
}

void Tcalcsi::SetChartcalc(const std::string& aChartcode) {
  UsingChart = false;
  if (!aChartcode.empty()) loadchart(aChartcode);
}

// ---- Loaders ----------------------------------------------------------------------------------

void Tcalcsi::loadchart(const std::string& chartfilename) {
  std::error_code ec;
  if (!chartfilename.empty() && std::filesystem::is_regular_file(chartfilename, ec)) {
    Chartfiledata.loadfromfile(chartfilename);
    UsingChart = true;
    addlog("Chart data loaded");
  } else {
    UsingChart = false;
  }
}

// The name is compared with that of the file already held, so asking for the same one again reads
// nothing.
void Tcalcsi::loadfrontcurvefile(const std::string& afilename) {
  if (!frontcurvefile) {
    frontcurvefile = std::make_unique<tfrontcurvefiledefn>();
    (void)frontcurvefile->loadfromfile(afilename);
    frontcurvefileloaded = true;
  } else if (frontcurvefile->ffilename != afilename) {
    (void)frontcurvefile->loadfromfile(afilename);
    frontcurvefileloaded = true;
  }
}

void Tcalcsi::loadradiilist(const StringList* t) {
  if (t) Radiilist.load(*t);
}

void Tcalcsi::loadconfig(const tcalcresultsconfigdefn& aconfig) {
  RoundBlank = aconfig.fullsize;
  // eyecode has to be set before this, as it picks the side whose stock centre is read.
  const std::string& stock = rxrec.eyecode == 1 ? aconfig.lstockcent : aconfig.rstockcent;
  if (!stock.empty()) {
    ExternalResultsProvided = true;
    ExternalResultsdata.Cent_Subs = texttohundredths(stock);
  }
}

void Tcalcsi::LoadCurvesprovided(int /*eyecode*/) {
  if (!ExternalResultsdata.CurvesProvided) return;
  rxrec.CurveA = ExternalResultsdata.CurveA;
  rxrec.CurveB = ExternalResultsdata.CurveB;
}

void Tcalcsi::LoadPrismprovided(int /*eyecode*/) {
  if (!ExternalResultsdata.PrismProvided) return;
  rxrec.calcprism = ExternalResultsdata.Prismval;
  rxrec.calcprismbase = ExternalResultsdata.PrismAng;
}

// Derives the plus and minus cylinder forms and the 1.498 powers that the prism and front steps
// read. For the left eye it mirrors r.axis in place, 30 to 150, so a second call on the same
// record mirrors it back.
void Tcalcsi::setstandardpowers() {
  auto& r = rxrec;
  r.StdAxis = r.axis;
  if (r.eyecode == 1) r.axis = 180 - r.axis;
  r.sphplus = r.sphminus = r.sph;
  r.cylplus = r.cylminus = r.cyl;
  r.axisplus = r.axisminus = r.axis;
  transposecyl(r.sphplus, r.cylplus, r.axisplus, '+');
  transposecyl(r.sphminus, r.cylminus, r.axisminus, '-');
  r.ProdAxis = r.axisminus;
  double factor = 1;
  r.Stdsph = curveto1498(r.sphplus, r.refindex, factor);
  r.Stdcyl = curveto1498(r.cylplus, r.refindex, factor);
  // convertto1498 uses this factor, so it has to be set before calcprism.
  Indexconversion = factor;
  r.StdAxis = r.axisplus;
}

void Tcalcsi::LoadExternalResults(int eyecode) {
  auto& r = rxrec;
  addlog("Apply external results");
  // Taken before centsub is overwritten, as the shift is the difference between the two centres.
  const int d = ExternalResultsdata.Cent_Subs - r.centsub;
  r.centsub = ExternalResultsdata.Cent_Subs;
  // A first entry of 0 is read as no edge list supplied; the edges then move with the centre.
  if (ExternalResultsdata.Edge_Subs[1] != 0) {
    r.thinedge = 99999;
    r.thickedge = 0;
    for (int i = 1; i <= 360; ++i) {
      // The mirror of 180 degrees is 0, kept as 360.
      int target = eyecode == 1 ? mirrorangle(i) : i;
      if (target == 0) target = 360;
      if (target >= 1 && target <= 362) r.edgesub[static_cast<std::size_t>(target)] = ExternalResultsdata.Edge_Subs[static_cast<std::size_t>(i)];
    }
    // Searched only after the edges are stored, so the angles are those of the mirrored positions;
    // the strict comparisons keep the lowest angle on a tie.
    for (int i = 1; i <= 360; ++i) {
      const int e = r.edgesub[static_cast<std::size_t>(i)];
      if (e < r.thinedge) {
        r.thinedge = e;
        r.thinedgeangle = i;
      }
      if (e > r.thickedge) {
        r.thickedge = e;
        r.thickedgeangle = i;
      }
    }
  } else {
    // From a centre of 210 to 250, d is 40 and each edge grows by 40; the thin and thick angles
    // stay as they were.
    for (int i = 1; i <= 360; ++i) r.edgesub[static_cast<std::size_t>(i)] += d;
    r.thinedge += d;
    r.thickedge += d;
  }
  LoadCurvesprovided(eyecode);
  setstandardpowers();
}
