// Order queries and prism reconciliation that the job data reader and writer need.
#include <cmath>
#include <string>

#include "base/QZRLib.h"
#include "jobs/jobdata.h"
#include "order/qzrdatadefn.h"
#include "traces/lensoptics.h"

// A lens code alone makes the eye count as entered, even with no other input for it.
bool orderrightentered(const tQZRDatadefn& q) { return !q.inp.rlenscode.empty() || q.inp.rightentered(); }

bool orderleftentered(const tQZRDatadefn& q) { return !q.inp.llenscode.empty() || q.inp.leftentered(); }

// An empty code is null whatever the setting. Otherwise the match is exact, case included, and
// "None" stands in when no code is configured.
bool ordernullcode(const tQZRDatadefn& q, const std::string& code) {
  if (code.empty()) return true;
  const std::string notwanted = q.genNotWantedCode.empty() ? std::string("None") : q.genNotWantedCode;
  return code == notwanted;
}

int ordercalcframepd(const tQZRDatadefn& q) {
  const tInputdefn& i = q.inp;
  const int a = texttohundredths(i.framea);
  const int dbl = texttohundredths(i.framedbl);
  // Halves round to the even number in the default rounding mode: 52.5 and 18 sum to 70.5 and give
  // 70, while 53.5 and 18 give 72.
  const int sum = static_cast<int>(std::nearbyint((a + dbl) / 100.0));
  // Source 0 needs both sizes, source 3 falls back to the library frame when either is missing,
  // and the other listed sources accept a sum with a zero in it.
  switch (texttoint(i.shapesource)) {
    case 0:
      return a == 0 || dbl == 0 ? 0 : sum;
    case 1:
    case 2:
    case 4:
    case 5:
      return sum;
    case 3:
      return a == 0 || dbl == 0 ? texttoint(i.libframeeye) + texttoint(i.libframedbl) : sum;
    default:
      return 0;
  }
}

void inpsetaxisint(tInputdefn& inp) {
  inp.raxisint = texttohundredths(inp.raxis) / 100;
  inp.laxisint = texttohundredths(inp.laxis) / 100;
}

namespace {

bool isangle(const std::string& word) { return !word.empty() && numericnotempty(word); }

// Keeps the two forms of one eye's prism in step. Usable components win and the single prism is
// recomputed from them; the single prism is split only when the components are incomplete.
void checkeyeprism(int eye, std::string& hamount, std::string& hword, std::string& vamount, std::string& vword,
                   std::string& single, std::string& base) {
  const bool incomplete = (hamount.empty() && vamount.empty()) || (!hamount.empty() && hword.empty()) ||
                          (!vamount.empty() && vword.empty());
  if (!single.empty() && !base.empty() && incomplete) {
    int h = 0, v = 0;
    std::string hw, vw;
    splitprism(eye, texttohundredths(single), texttoroundint(base), h, v, hw, vw, 5);
    // The tolerance is in hundredths, so 5 allows a difference of 0.05.
    const bool close = std::abs(h - texttohundredths(hamount)) <= 5 && std::abs(v - texttohundredths(vamount)) <= 5;
    if (!(close && !hword.empty() && !vword.empty())) {
      hamount = hundredthstotext(h);
      vamount = hundredthstotext(v);
      hword = hw;
      vword = vw;
    }
  } else {
    int h = texttohundredths(hamount), v = texttohundredths(vamount);
    if ((h != 0 || v != 0) && (isangle(hword) || isangle(vword))) {
      int ha = isangle(hword) ? texttoint(hword) : -1;
      int va = isangle(vword) ? texttoint(vword) : -1;
      // Directions may be angles in the wrong field. For the right eye, 2.00 at 90 entered as
      // horizontal and 1.00 at 180 as vertical are swapped, then become 1.00 OUT and 2.00 UP.
      if (ha == 90 || ha == 270) {
        std::swap(hamount, vamount);
        std::swap(hword, vword);
        std::swap(h, v);
        std::swap(ha, va);
      }
      if (va == 0 || va == 180 || va == 360) {
        std::swap(hamount, vamount);
        std::swap(hword, vword);
        std::swap(h, v);
        std::swap(ha, va);
      }
      if (ha == 0 || ha == 360) hword = eye == 0 ? "IN" : "OUT";
      if (ha == 180) hword = eye == 0 ? "OUT" : "IN";
      if (va == 90 || va == 0) vword = "UP";
      if (va == 270) vword = "DOWN";
    }
    if (h != 0 || v != 0) {
      int prism = 0, angle = 0;
      resultantprism(prism, angle, h, v, hword, vword, eye);
      single = hundredthstotext(prism);
      base = inttotext(angle);
    } else {
      single.clear();
      base.clear();
    }
  }
  // A direction without an amount means nothing, so it goes last, after both forms have settled.
  if (hamount.empty()) hword.clear();
  if (vamount.empty()) vword.clear();
}

}  // namespace

void inpchecksingleprism(tInputdefn& i) {
  checkeyeprism(0, i.rhprism, i.rhprismdir, i.rvprism, i.rvprismdir, i.rsprism, i.rsprismbase);
  checkeyeprism(1, i.lhprism, i.lhprismdir, i.lvprism, i.lvprismdir, i.lsprism, i.lsprismbase);
}
