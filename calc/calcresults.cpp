/*
 * Fills, resets and frees the results and service data of an order's two eyes. init gives
 * tcalcresults empty eye results and settings; service data, calculations and the left shape are
 * attached later and owned by it until done. In the service data, edge charts go in through
 * AddSubschart, and FillupEdgechart then spreads them to larger diameters.
 */
#include "calc/calcresults.h"

#include <algorithm>

#include "platform/textcodec.h"

void Vezquarocalcdefn::ClearSubsChart() {
  for (auto& row : EdgeSubsChart) row.fill(0);
}

void Vezquarocalcdefn::ClearForceValues() {
  Forcecentre = 0;
  ForceHCLOC = -999;
  ForceDecentrationbyPrism = 0;
  // -1 marks nothing forced, since setprismthin takes 0 as an order for no thinning.
  ForcePrismthin = -1;
  ForceRing.clear();
  ForceRingdia = 0;
  ForceEllw = 0;
  ForceEllh = 0;
  ForceExact = false;
  ForceNoCribShape = false;
}

// A filled row is kept, so charts have to be added from the smallest diameter up. A chart for 60
// fills rows 0 to 2; one for 50 added after it would find row 0 taken.
void Vezquarocalcdefn::AddSubschart(int dia, const EdgeSubsChartrowdefn& t) {
  const int last = std::clamp((dia - 50) / 5, 0, 8);
  for (int row = 0; row <= last; ++row)
    if (EdgeSubsChart[static_cast<std::size_t>(row)][0] == 0) EdgeSubsChart[static_cast<std::size_t>(row)] = t;
}

// A row filled by one step is the source of the next, so a lone chart in row 2 spreads through to
// row 8.
void Vezquarocalcdefn::FillupEdgechart() {
  for (std::size_t row = 0; row < 8; ++row)
    if (EdgeSubsChart[row][0] != 0 && EdgeSubsChart[row + 1][0] == 0)
      EdgeSubsChart[row + 1] = EdgeSubsChart[row];
}

bool Vezquarocalcdefn::freeformengine() const {
  switch (Enginecode) {
    case 2: case 3: case 5: case 6: case 7: return true;
    default: return false;
  }
}

void Vezquarocalcdefn::AddTechnical(const std::string& atag, const std::string& avalue) {
  if (platform::trimmed(avalue).empty()) return;
  (void)Techinfo.updatenamevalue(atag, avalue);
}

void teyeCalcresults::clear() {
  errorstr.clear();
  warnstr.clear();
  centstr.clear();
  thinstr.clear();
  thickstr.clear();
  thinanglestr.clear();
  thickanglestr.clear();
  msustr.clear();
  nominal = actual = blankdia = curve1 = curve2 = stdcyldiff = 0;
  BlankHpos = BlankVpos = ProductionAxis = WorkedInset = Vmove = Hmove = PD = 0;
  WorkPrism = WorkPrismAngle = SuggDecbyPrism = knifesat = zerosat = 0;
  SFManufname.clear();
  SFLensname.clear();
  SFInvencode.clear();
  CatResults.clear();
}

void teyeCalcresults::freeimages() {
  msuimage.reset();
  xsectimage.reset();
}

void teyeCalcresults::setmsuimage(int pwidth, int pheight, const std::string& pfilename) {
  msuimage = makepicture(pwidth, pheight);
  msuimagefilename = pfilename;
}

void teyeCalcresults::setxsectimage(int pwidth, int pheight, const std::string& pfilename) {
  xsectimage = makepicture(pwidth, pheight);
  xsectimagefilename = pfilename;
}

void tcalcresults::init() {
  righteye = std::make_unique<teyeCalcresults>();
  lefteye = std::make_unique<teyeCalcresults>();
  configsettings = std::make_unique<tcalcresultsconfigdefn>();
  rightVezquarodata.reset();
  leftVezquarodata.reset();
  rightcalc.reset();
  leftcalc.reset();
  leftradiilist.reset();
}

// The null checks let this run again after an explicit call, as the destructor calls it too.
void tcalcresults::done() {
  if (righteye) righteye->freeimages();
  if (lefteye) lefteye->freeimages();
  righteye.reset();
  lefteye.reset();
  rightcalc.reset();
  leftcalc.reset();
  rightVezquarodata.reset();
  leftVezquarodata.reset();
  configsettings.reset();
  try {
    leftradiilist.reset();
  } catch (...) {
    // Freeing the left shape cannot stop the rest being freed.
  }
}
