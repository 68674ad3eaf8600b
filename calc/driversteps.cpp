// The steps of the order lens calculation: lens ranges, the blank position of a segmented
// lens, the segment tests, fitting a design-decentred lens into a stock blank and the eye
// results of calculation-service data.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"
#include "calc/calcmessages.h"
#include "calc/orderlenses.h"
#include "catalogue/dataobj.h"
#include "catalogue/detaillines.h"
#include "catalogue/qzrrange.h"
#include "catalogue/rangedetail.h"
#include "order/qzrdatadefn.h"
#include "order/usersession.h"
#include "platform/textcodec.h"
#include "traces/lensoptics.h"
#include "traces/traceround.h"

using platform::trimmed;

void getlensranges(const std::string& code, StringList& list, tQZRDatadefn& datadefn) {
  list.Clear();
  if (!datadefn.dataobj) return;
  const tdataobj& d = *datadefn.dataobj;
  const std::string key = uppertext(trimmed(code));
  const int k = d.rangehashedlist.IndexOfName(key);
  if (k < 0) return;
  StringList numbers;
  splitplain(d.rangehashedlist.ValueFromIndex(k), ';', numbers);
  for (const std::string& n : numbers) {
    const std::string t = trimmed(n);
    if (t.empty() || !isnumeric(t)) continue;
    const int line = texttoint(t);
    if (line < 1 || line >= d.rangedatalist.Count()) continue;
    const std::string& s = d.rangedatalist[line];
    if (!trimmed(s).empty()) list.Add(s);
  }
}

namespace {

bool samecode(const std::string& a, const std::string& b) { return uppertext(trimmed(a)) == uppertext(trimmed(b)); }

// A word such as R28 or D28: at most 4 characters, the last two a number.
bool shortsegmentword(const std::string& w) {
  // Only length and digits are tested, so a bare 28 passes as well; the callers check the first
  // letter beforehand.
  return w.size() >= 2 && w.size() <= 4 && isnumeric(w.substr(w.size() - 2));
}

bool segmentedform(int lensform) { return lensform == 2 || lensform == 3; }

}  // namespace

const StringList& tordercalcdriver::splitwords(const std::string& description) {
  // The split is kept for the last description, since both segment tests ask for the same words.
  // The returned reference is to that shared list, and a call with another description refills it.
  // Empty pieces are dropped, which lets the callers read w[0].
  if (description != wordsource || words.Empty()) {
    wordsource = description;
    words.Clear();
    StringList pieces;
    splitplain(description, ' ', pieces);
    for (const std::string& p : pieces)
      if (!trimmed(p).empty()) words.Add(trimmed(p));
  }
  return words;
}

bool tordercalcdriver::isroundsegment(const std::string& description) {
  for (const std::string& w : splitwords(description)) {
    // R28 and ROUND match, while RX does not because its last two characters are no number.
    if (std::toupper(static_cast<unsigned char>(w[0])) != 'R') continue;
    if (uppertext(w) == "ROUND" || shortsegmentword(w)) return true;
  }
  return false;
}

bool tordercalcdriver::isflattopsegment(const std::string& description) {
  for (const std::string& w : splitwords(description)) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
    if (c != 'C' && c != 'D' && c != 'F' && c != 'S') continue;
    const std::string u = uppertext(w);
    if (u == "FLAT" || u == "CURVE" || shortsegmentword(w)) return true;
  }
  return false;
}

// Takes the first range of the lens code and writes its fitting position into the calculation
// record, in hundredths of a millimetre. For segmented forms, missing or zero positions are then
// replaced by defaults that depend on the segment type.
void tordercalcdriver::rangeblankposition(int lensform, const std::string& code, const std::string& description) {
  rangesdetaildefn rd;
  if (!rangelist.Empty()) rd.rangesdecode(rangelist[0]);
  // rangelist survives between calls and is reloaded only when its first range belongs to another
  // code. The clear keeps the previous code from matching when the new list is empty.
  if (!samecode(rd.incode, code)) {
    getlensranges(code, rangelist, datadefn);
    rd.clear();
    if (!rangelist.Empty()) rd.rangesdecode(rangelist[0]);
  }
  if (!samecode(rd.incode, code) || !calc) return;
  auto& r = calc->rxrec;
  if (rd.indesigndecentre) designdecentre = true;
  r.blankpositionspecified = true;
  r.blankh = texttohundredths(rd.infitth);
  r.blankv = texttohundredths(rd.infittv);
  // Heights beyond 10.00 either way are dropped to 0, so 1200 becomes 0 and a segmented lens may
  // then pick up the default below.
  if (r.blankv < -1000 || r.blankv > 1000) r.blankv = 0;
  const bool rotates = datadefn.Usersessiondata && datadefn.Usersessiondata->LabRotatesSeg;
  if (segmentedform(lensform)) {
    const std::string v = trimmed(rd.infittv);
    // An unsigned height counts as negative: 5 becomes -500, while +5 stays 500.
    if (r.blankv > 0 && (v.empty() || v[0] != '+')) r.blankv = -r.blankv;
    // This tests the text, not the number, so a flat top gets a default only for the field left
    // blank; a written 0 is kept here.
    if ((trimmed(rd.infitth).empty() || v.empty()) && isflattopsegment(description)) {
      if (trimmed(rd.infitth).empty()) r.blankh = 500;
      if (v.empty()) r.blankv = -500;
    }
    // With both values still 0, a round or prism-decentred segment stays centred sideways and
    // others move to 500. The height becomes -500 in both cases.
    if (r.blankh == 0 && r.blankv == 0) {
      if (rd.inprismfordecentration || isroundsegment(description)) {
        r.blankh = 0;
        if (rotates) r.rotatingseg = true;
      } else {
        r.blankh = 500;
      }
      r.blankv = -500;
    }
    // Also catches a blankh of 0 with a height of its own, which skips the block above.
    if (rotates && r.blankh == 0 && (rd.inprismfordecentration || isroundsegment(description)))
      r.rotatingseg = true;
  }
}

// Uses the list as it stands and does not load it, so it has an effect only after the ranges of
// this code have been fetched.
void tordercalcdriver::rangedesigndecentre(const std::string& code) {
  if (rangelist.Empty()) return;
  rangesdetaildefn rd;
  rd.rangesdecode(rangelist[0]);
  if (samecode(rd.incode, code) && rd.indesigndecentre) designdecentre = true;
}

// Finds the largest blank diameter among the ranges that hold this power, then shifts the lens
// back against its horizontal decentration until it fits that blank. It leaves early when no range
// qualifies or a blank is already large enough.
void tordercalcdriver::fitdesigndecentration() {
  if (!calc) return;
  auto& r = calc->rxrec;
  int largest = 0;
  for (const std::string& line : rangelist) {
    rangesdetaildefn rd;
    rd.rangesdecode(line);
    auto grid = std::make_unique<rangedefn>();
    splitplain(rd.inrangestr, '|', grid->rules);
    grid->rulestodata(1);
    if (!grid->withinsetrange(r.sph, r.cyl) || grid->findsphcyldata(r.sph, r.cyl) != 1) continue;
    const int d = texttoroundint(rd.india);
    // msu is in hundredths and the range diameter in millimetres: a 65 blank ends the search for
    // an msu of 6499 but not for 6500.
    if (r.msu < d * 100) return;  // a stock blank already holds the lens
    largest = std::max(largest, d);
  }
  if (largest <= 0) return;
  calc->addlog("Fitting design decentration into " + inttotext(largest) + " mm");
  // The starting value is kept because every trial overwrites r.hmove. From 300 the trials are
  // 200, 100, 0 and on to -700; from -300 they run up to 700.
  const int h0 = r.hmove;
  const int s = h0 >= 0 ? 1 : -1;
  const int points = calc->ShapePoints > 0 ? calc->ShapePoints : 360;
  int best = INT_MAX;
  for (int step = 100; step <= 1000; step += 100) {
    r.hmove = h0 - s * step;
    int need = 0;
    for (int i = 1; i <= 360; ++i) {
      const double a = i * 360.0 / points;
      const double rad = calc->findshaperadius(a);
      const int x = roundint(rad * std::cos(a * M_PI / 180.0));
      const int y = roundint(rad * std::sin(a * M_PI / 180.0));
      // Twice the distance from the shifted centre to the rim point is the diameter needed there.
      // A point at x 3000, y 0 with hmove 300 and vmove 0 needs 5400.
      int dia = roundint(2.0L * std::hypot(static_cast<long double>(x - r.hmove), static_cast<long double>(y - r.vmove)));
      const int over = dia % 100;
      // Up to 0.03 mm over a whole millimetre is dropped, so 6502 counts as 6500 and rounding does
      // not rule out a blank; 6504 stays.
      if (over >= 1 && over <= 3) dia -= over;
      need = std::max(need, dia + 2 * calc->getsafetyallowance());
    }
    best = std::min(best, need);
    // Stops at the first shift that fits, leaving r.hmove there. Earlier trials all needed more,
    // so best is then the need of this shift.
    if (largest * 100 >= need) break;
  }
  // msu is only ever lowered here.
  if (best < r.msu) r.msu = best;
}

// Copies the blank's identity and size from the service data to the eye results, then compares the
// finished lens with the blank in diameter, edge and centre. It does nothing unless calculation,
// eye and service data are all present.
void tordercalcdriver::serviceeyeresults() {
  if (!calc || !eye || !calc->Vezquarodata) return;
  const Vezquarocalcdefn& v = *calc->Vezquarodata;
  auto& r = calc->rxrec;
  teyeCalcresults& e = *eye;
  e.SFManufname = v.SFManufname;
  e.SFLensname = v.SFLensname;
  e.SFManufcode = v.SFManufcode;
  e.SFInvencode = v.Lenscode + v.SFManufcode;
  e.nominal = v.nominalcurve;
  e.blankdia = v.blankdia;
  // The lens may exceed the blank by 0.20 mm: a 70 blank is reported from 7021 on. Blank diameters
  // of 50 or less are not tested.
  if (r.msu > e.blankdia * 100 + 20 && e.blankdia > 50) {
    const std::string message = calcmessage(calcmess(cmSfdiatoosmall)) + padhundredths6(r.msu);
    if (v.AllowDecentrationbyPrism) {
      // Each whole millimetre of shortfall adds 50 to a base of 150. An msu of 7300 on a 70 blank
      // gives 300, plus any decentration by prism already set.
      e.SuggDecbyPrism = roundint(r.msu / 100.0L - e.blankdia) * 50 + 150 + r.decentrationbyprism;
      calc->warnlist.Add(message);
    } else if (r.msu > e.blankdia * 100 + 200) {
      calc->errorlist.Add(message);
    } else {
      calc->warnlist.Add(message);
    }
  }
  if (v.Blankedgesubs != 0 && v.Blankcentresubs != 0) {
    // The back curve is derived from the blank's centre and edge thickness. The blank's thickness
    // at the lens's thickest edge is then its centre less the front and back sags at that
    // diameter.
    const int back = calcbackcurve(1498, v.blankdia * 100, e.actual, v.Blankcentresubs, v.Blankedgesubs, r.Asphpercent);
    // Twice the radius at the thick edge gives the diameter for the sags; the clamp keeps the
    // index within 0 to 362.
    const int t = 2 * r.shaperadius[static_cast<std::size_t>(std::clamp(r.thickedgeangle, 0, 362))];
    const int edge = v.Blankcentresubs - calcsag(r.front, t, 1498, 100) - calcsag(back, t, 1498, 100);
    // A shortfall of up to 0.10 mm passes without a warning.
    if (r.thickedge - edge > 10) {
      calc->addlog("WARN Blank has edge of " + hundredthstotext(edge) + " thick edge of lens is " +
                   hundredthstotext(r.thickedge));
      // A shortfall of 1.00 mm or more is still only a warning: the lab decides on the blank.
      calc->warnlist.Add(calcmessage(calcmess(cmSfedgetoothin)));
    }
  }
  // Equal thickness warns too, as the blank then has nothing to spare.
  if (v.Blankcentresubs != 0 && r.centsub >= v.Blankcentresubs) {
    calc->addlog("WARN Blank has centre of " + hundredthstotext(v.Blankcentresubs) + " centre of lens is " +
                 hundredthstotext(r.centsub));
    calc->warnlist.Add(calcmessage(calcmess(cmSfcentretoothin)));
  }
  if (!v.freeformengine()) {
    if (r.Minthkcdnotposs) {
      std::string message = calcmess(cmCribedge);
      // The figure is the centre plus the error plus 10, rounded to tenths of a millimetre: 210
      // and 34 give 254, shown as 250 hundredths. An error below 10 or equal to 9999 adds no
      // figure.
      if (r.Minthkcderror >= 10 && r.Minthkcderror != 9999)
        message += " (" + hundredthstotext(roundint((r.centsub + r.Minthkcderror + 10) / 10.0L) * 10) + ")";
      calc->warnlist.Add(calcmessage(message));
    } else {
      if (r.Ovaledgeerror) calc->warnlist.Add(calcmessage(calcmess(cmOvaledge)));
      if (r.Flakyedge) calc->warnlist.Add(calcmessage(calcmess(cmKnifeaway)));
    }
  }
  // Only the first entry of each list reaches the eye results. The lists are not cleared here, so
  // an entry from an earlier step takes precedence.
  if (!calc->errorlist.Empty()) e.errorstr = calc->errorlist[0];
  if (!calc->warnlist.Empty()) e.warnstr = calc->warnlist[0];
}
