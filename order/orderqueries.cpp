// Entry queries of the order being entered, its frame PD, and the sunglass and package lists
// of its library frame, each loaded once per frame (the cache keys live in the catalogue).
#include <cmath>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/tnamevaluelist.h"
#include "catalogue/dataobj.h"
#include "order/qzrdatadefn.h"

bool tQZRDatadefn::rightpowerspecified() const { return !inp.rsph.empty() || !inp.rcyl.empty(); }

bool tQZRDatadefn::leftpowerspecified() const { return !inp.lsph.empty() || !inp.lcyl.empty(); }

bool tQZRDatadefn::rightentered() const { return !inp.rlenscode.empty() || rightpowerspecified(); }

bool tQZRDatadefn::leftentered() const { return !inp.llenscode.empty() || leftpowerspecified(); }

// The sum is in whole millimetres: 4850 and 1750 hundredths give 66. nearbyint in its default mode
// takes halves to the even number, so 66.5 gives 66 and 67.5 gives 68.
int tQZRDatadefn::calcframepd() const {
  const int a = texttohundredths(inp.framea);
  const int dbl = texttohundredths(inp.framedbl);
  const int sum = static_cast<int>(std::nearbyint((a + dbl) / 100.0));
  switch (texttoint(inp.shapesource)) {
    case 0:
      return a == 0 || dbl == 0 ? 0 : sum;
    case 1:
    case 2:
    case 4:
    case 5:
      return sum;
    // Only this source falls back to the library frame's sizes, which are added as whole numbers,
    // when either entered size is zero.
    case 3:
      return a == 0 || dbl == 0 ? texttoint(inp.libframeeye) + texttoint(inp.libframedbl) : sum;
    default:
      return 0;
  }
}

namespace {

// Adds to the list without clearing it, so several texts can be gathered into one list.
void appendsplit(const std::string& text, char delimiter, StringList& to) {
  StringList pieces;
  splitline(text, pieces, delimiter);
  for (const std::string& p : pieces.Lines()) to.Add(p);
}

}  // namespace

// Works in two steps: the frame code gives a ":" list of codes, and the value of each code is
// itself a ":" list whose pieces all end up in SunglassDatalist.
void tQZRDatadefn::loadsunglass() {
  tdataobj& d = *dataobj;
  if (!d.Sunglassnv) {
    (void)d.LoadSunglasslist();
    if (!d.Sunglassexists || !d.Sunglassnv) return;
  }
  if (d.Sunglassframecode == inp.libframecode && d.SunglassDatalist) return;
  if (!d.SunglassDatalist) d.SunglassDatalist = std::make_unique<StringList>();
  d.SunglassDatalist->Clear();
  d.Sunglassframedata = d.Sunglassnv->getvalue(inp.libframecode);
  // Stored before the empty test, so a frame without an entry is remembered with an empty list and
  // not looked up again.
  d.Sunglassframecode = inp.libframecode;
  if (d.Sunglassframedata.empty()) return;
  StringList codes;
  splitline(d.Sunglassframedata, codes, ':');
  for (const std::string& code : codes.Lines()) appendsplit(d.Sunglassnv->getvalue(code), ':', *d.SunglassDatalist);
}

void tQZRDatadefn::loadpackage() {
  tdataobj& d = *dataobj;
  if (!d.Packagenv) {
    (void)d.LoadPackagelist();
    if (!d.packageexists || !d.Packagenv) return;
  }
  // Both parts are needed: a matching code without a list would leave callers nothing to read.
  if (d.Packageframecode == inp.libframecode && d.Packagedatalist) return;
  if (!d.Packagedatalist) d.Packagedatalist = std::make_unique<StringList>();
  d.Packagedatalist->Clear();
  d.Packageframedata = d.Packagenv->getvalue(inp.libframecode);
  d.Packageframecode = inp.libframecode;
  if (!d.Packageframedata.empty()) appendsplit(d.Packageframedata, ';', *d.Packagedatalist);
}

// True means that the package list is available, not that this frame and lens have an entry; with
// no entry PackagedataCoatlist is left empty.
bool tQZRDatadefn::Loadpackagedataforlens(const std::string& alens) {
  tdataobj& d = *dataobj;
  bool exists = d.Packagenv != nullptr;
  if (!exists) {
    (void)d.LoadPackagelist();
    exists = d.packageexists && d.Packagenv;
  }
  if (!exists) return false;
  const std::string key = inp.libframecode + ":" + alens;
  if (!d.PackagedataCoatlist) d.PackagedataCoatlist = std::make_unique<StringList>();
  // The key holds at least the ":", so it can't equal an empty cached code and the first call does
  // the lookup.
  if (d.Packageframelenscode != key) {
    d.PackagedataCoatlist->Clear();
    d.Packageframelensdata = d.Packagenv->getvalue(key);
    d.Packageframelenscode = key;
    if (!d.Packageframelensdata.empty()) appendsplit(d.Packageframelensdata, ';', *d.PackagedataCoatlist);
  }
  return true;
}
