/*
 * Holds the working methods of the order input record: resetting it, checking typed values,
 * gathering findings and answering questions about the order. Checks leave their finding in an
 * error text, and extracterrors later turns these texts into one list and a single code. Since
 * checkvalue does nothing when its text is already filled, clearerrors has to run before values
 * are checked again. Most queries just read the typed fields, but inpnullcode and CheckLensRoute
 * can also change the record.
 */
#include "order/inputdefn.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/qzrclassdefn.h"
#include "platform/formatsettings.h"
#include "platform/textcodec.h"

namespace {

// The shortest text that reads back as the same number, with the application's decimal
// separator (10, 0.25, 0.125).
std::string shortestdecimal(double value) {
  // The shortest form of a double fits well within 64 characters, so the result's error code is
  // not tested. to_chars writes no terminating null; result.ptr marks the end. It also ignores the
  // locale and writes a point, which is then swapped for the separator.
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  std::string s(buf, result.ptr);
  const auto dot = s.find('.');
  if (dot != std::string::npos) s.replace(dot, 1, platform::appformatsettings().decimalseparator);
  return s;
}

// Whole thousandths keep binary fractions out of the step test. The value must be small enough for
// the product to fit a long long.
long long thousandths(double value) { return std::llround(value * 1000.0); }

// Distance in thousandths from value to the nearest multiple of step (both in thousandths).
long long offstep(long long value, long long step) {
  // The step must be above 0, or the remainder is undefined. The sign is dropped, so negative
  // values are measured alike. With step 250, 1300 leaves 50 and gives 50, while 1240 leaves 240
  // and gives 10.
  const long long r = std::llabs(value) % step;
  return std::min(r, step - r);
}

}  // namespace

// Touches nothing but the limits and MinMinusEdge. As clear() resets both, this has to come after
// it, not before.
void tInputdefn::setdefaults() {
  Inpdefaults.loadthestandardsettings();
  MinMinusEdge = -50;
}

void tInputdefn::clear() { *this = tInputdefn{}; }

// A new error text must be added here and in extracterrors, otherwise it outlives a reset or is
// never reported.
void tInputdefn::clearerrors() {
  for (std::string* s :
       {&rcolourerrlab, &lcolourerrlab, &rcorrerrlab, &lcorrerrlab, &rlenserrlab,  &llenserrlab,   &coaterrlab,
        &tinterrlab,    &uverrlab,      &oterrlab,    &refererrlab, &trayerrlab,   &rrxerrlab,     &lrxerrlab,
        &rprismerrlab,  &lprismerrlab,  &rpderrlab,   &lpderrlab,   &Freeformerrlab, &Frameerrlab, &Smalldepthlab,
        &SmallWidthlab, &Smallheightlab, &Smalldbllab, &Shapepdlab, &Diaerrlab,    &Specinserrlab, &Traceerrlab,
        &ShapeSourceerrlab})
    s->clear();
  inperror = 0;
}

// Findings are appended, so what t already holds stays. The order of the calls below decides which
// code is reported when several areas have a finding, and a nonzero errorcode passed in is kept.
void tInputdefn::extracterrors(StringList& t, bool visualmode, int& errorcode) const {
  auto take = [&](const std::string& text, int code) {
    if (text.empty()) return;
    t.Add(text);
    if (errorcode == 0) errorcode = code;
  };
  take(rlenserrlab, inperrorcodes::lens);
  take(llenserrlab, inperrorcodes::lens);
  take(rcorrerrlab, inperrorcodes::corridor);
  take(lcorrerrlab, inperrorcodes::corridor);
  take(rcolourerrlab, inperrorcodes::colour);
  take(lcolourerrlab, inperrorcodes::colour);
  take(coaterrlab, inperrorcodes::coating);
  take(tinterrlab, inperrorcodes::tint);
  take(uverrlab, inperrorcodes::uv);
  take(Freeformerrlab, inperrorcodes::freeform);
  take(oterrlab, inperrorcodes::ordertype);
  take(refererrlab, inperrorcodes::reference);
  take(trayerrlab, inperrorcodes::tray);
  take(rrxerrlab, inperrorcodes::rx);
  take(lrxerrlab, inperrorcodes::rx);
  take(rprismerrlab, inperrorcodes::prism);
  take(lprismerrlab, inperrorcodes::prism);
  take(rpderrlab, inperrorcodes::pd);
  take(lpderrlab, inperrorcodes::pd);
  take(Frameerrlab, inperrorcodes::frame);
  if (visualmode) {
    take(Smalldepthlab, inperrorcodes::smalldepth);
    take(SmallWidthlab, inperrorcodes::smallwidth);
    take(Smallheightlab, inperrorcodes::smallheight);
    take(Smalldbllab, inperrorcodes::smalldbl);
    take(Shapepdlab, inperrorcodes::shapepd);
  } else {
    // A caller without a screen gets fixed prompts; a pending height confirmation gives none.
    if (!Smalldepthlab.empty()) take("Please confirm small depth", inperrorcodes::smalldepth);
    if (!SmallWidthlab.empty()) take("Please confirm small width", inperrorcodes::smallwidth);
    if (!Smalldbllab.empty()) take("Please confirm small DBL", inperrorcodes::smalldbl);
    if (!Shapepdlab.empty()) take("Please confirm Shape/PD", inperrorcodes::shapepd);
  }
  take(Diaerrlab, inperrorcodes::diameter);
  take(Specinserrlab, inperrorcodes::specins);
  // Both texts share one code, and the shape source text is reported just when there is no trace
  // text.
  if (!Traceerrlab.empty())
    take(Traceerrlab, inperrorcodes::trace);
  else
    take(ShapeSourceerrlab, inperrorcodes::shapesource);
}

// ---- Extra items -------------------------------------------------------------------------------

void tInputdefn::initextraitems() {
  // Lists that exist are kept, so a repeated call loses nothing. Copies of the record share them
  // through the pointers: an item added through one copy shows up in the others.
  if (!exitemscodelist) exitemscodelist = std::make_shared<StringList>();
  if (!exitemsdescriplist) exitemsdescriplist = std::make_shared<StringList>();
}

void tInputdefn::doneextraitems() {
  exitemscodelist.reset();
  exitemsdescriplist.reset();
}

void tInputdefn::addextraitems(const std::string& acode, const std::string& adescrip) {
  if (!exitemscodelist) initextraitems();
  if (!exitemsdescriplist) exitemsdescriplist = std::make_shared<StringList>();
  // Code and description are added as a pair because the find methods use the same index for both
  // lists.
  exitemscodelist->Add(acode);
  exitemsdescriplist->Add(adescrip);
}

int tInputdefn::extraitemscount() const { return exitemscodelist ? exitemscodelist->Count() : -1; }

std::string tInputdefn::findextraitemscode(int x) const {
  return exitemscodelist && x >= 0 ? listitem(*exitemscodelist, x) : std::string();
}

std::string tInputdefn::findextraitemsdescrip(int x) const {
  return exitemsdescriplist && x >= 0 ? listitem(*exitemsdescriplist, x) : std::string();
}

// ---- Checks ------------------------------------------------------------------------------------

void tInputdefn::checkvalue(std::string& errstr, const std::string& tocheck, double minval, double maxval,
                            double incval, const std::string& edname, const userconstdefn& amess) const {
  if (!errstr.empty()) return;
  if (!isnumeric(tocheck)) errstr = amess.mustbenumericmess;
  // A step below 0.49 shows that the value is in units, so limits beyond 100 are taken as
  // hundredths: -2000 to 2000 with step 0.25 becomes -20 to 20.
  if (incval < 0.49 && std::fabs(maxval) > 100) {
    maxval /= 100;
    minval /= 100;
  }
  const double v = texttofloat(tocheck);
  // Catches limits in hundredths with a larger step, judged by the value itself: 65 against 5000
  // to 8000 with step 1 is checked against 50 to 80.
  if (v < 100 && minval > 100) {
    maxval /= 100;
    minval /= 100;
  }
  if (minval > v) errstr = amess.errbelowminvalmess + " " + shortestdecimal(minval);
  if (v > maxval) errstr = amess.errabovemaxvalmess + " " + shortestdecimal(maxval);
  if (errstr.empty()) {
    // The step test in whole thousandths: a value passes within a hundredth of a step.
    long long step = thousandths(incval);
    // In whole thousandths this is true for exactly 120, which is then replaced by the real
    // eighth, 125.
    const bool eighths = std::llabs(step - 120) < 1;
    if (eighths) step = 125;
    // A step that rounds to 0 thousandths turns the step test off and would otherwise divide by
    // zero. The bound on v keeps its thousandths within a long long.
    if (step > 0 && std::fabs(v) < 1e12) {
      const long long value = thousandths(v);
      long long off = offstep(value, step);
      // Eighths are often typed with two decimals: 0.12 or 0.13 for 0.125 is 5 off, which becomes
      // 0 here and passes. 0.30 is 50 off, becomes 45 and fails, as 100 * 45 exceeds 125.
      if (100 * off > step && eighths) off = std::llabs(off - 5);  // a tolerance of 0.005 on eighths
      if (100 * off > step) errstr = amess.errwrongstepmess + " " + shortestdecimal(static_cast<double>(step) / 1000);
    }
  }
  // The name goes on last, because the tests above rely on errstr being empty while nothing has
  // been found.
  if (!errstr.empty()) errstr = platform::trimmed(edname) + " " + errstr;
}

void tInputdefn::checkcomma(std::string& s) {
  const auto at = s.find(',');
  if (at != std::string::npos) s[at] = '.';
}

// ---- Queries -----------------------------------------------------------------------------------

bool tInputdefn::rightentered() const { return !rsph.empty() || !rcyl.empty(); }

// Any text counts, even a typed zero; an axis or addition alone does not.
bool tInputdefn::leftentered() const { return !lsph.empty() || !lcyl.empty(); }

bool tInputdefn::Glazedorder() const {
  const int t = texttoint(ordertypecode);
  return t == 1 || t == 11 || t == 21 || t == 41;
}

bool tInputdefn::OrderhasFrame() const {
  const int t = texttoint(ordertypecode);
  return t == 1 || t == 21 || t == 41;
}

// Type 11 belongs to this set and to Glazedorder's, so the two are not opposites. OrderhasFrame
// leaves it out.
bool tInputdefn::UncutOrder() const {
  const int t = texttoint(ordertypecode);
  return t == 0 || t == 11;
}

bool tInputdefn::RxOrder() const {
  const int t = texttoint(ordertypecode);
  return t == 0 || t == 1 || t == 11 || t == 21 || t == 41;
}

bool tInputdefn::FinishedUncut() const {
  // A left eye alone is not enough: the right eye is always entered and finished.
  if (texttoint(ordertypecode) != 0) return false;
  if (!rightentered() || !finright) return false;
  return !leftentered() || finleft;
}

bool tInputdefn::FCasePresent() const {
  for (const std::string& c : fcase)
    if (!c.empty()) return true;
  return false;
}

bool tInputdefn::Ownframerequested() const {
  // The cut comes before the trim: "own12" matches, but a leading space pushes the N out and does
  // not. A shorter or empty code is fine, since substr starts at 0.
  return uppertext(platform::trimmed(libframecode.substr(0, 3))) == "OWN";
}

bool tInputdefn::inpnullcode(const std::string& acode) {
  // The default is stored in the record, which is why this query is not const. The comparison
  // below is case-sensitive.
  if (Notwantedcode.empty()) Notwantedcode = "None";
  return acode.empty() || acode == Notwantedcode;
}

bool tInputdefn::dummyframe(const std::string& dummycodes) const {
  // This is a substring search, so a code also matches inside a longer one. The empty test is
  // needed because an empty string is found everywhere.
  return !rlenscode.empty() && dummycodes.find(rlenscode) != std::string::npos;
}

bool tInputdefn::Boxhtsupplied() const {
  if (Kitting.empty()) return false;
  StringList items;
  splitline(Kitting, items, '|');
  for (const std::string& item : items)
    if (platform::sametext(item, "EyeRuler")) return true;
  return false;
}

bool tInputdefn::HtIsHCL(int aHtDir) { return aHtDir == 0 || aHtDir == 1 || aHtDir == 2; }

void tInputdefn::DetermineRoute(char& RightRoute, char& LeftRoute, const std::string& SFData,
                                bool simplemeth) const {
  // The simple method looks at the first letter of each lens code and ignores finright, finleft
  // and SFData.
  if (simplemeth) {
    auto route = [](const std::string& code) {
      if (!code.empty() && code[0] == 'F') return 'F';
      if (!code.empty() && code[0] == 'X') return 'S';
      return 'B';
    };
    RightRoute = route(rlenscode);
    LeftRoute = route(llenscode);
    return;
  }
  bool rsurfaced = false, lsurfaced = false;
  // The surfacing data matters only if an eye is not finished, since finished wins below. With
  // finright set, finleft unset and lines for both eyes, the routes are 'F' and 'S'.
  if (!(finright && finleft)) {
    StringList parts;
    splitline(SFData, parts, '|');
    for (const std::string& part : parts) {
      sflinedefn line;
      line.sflinedecode(part);
      if (line.ineye == "R") rsurfaced = true;
      if (line.ineye == "L") lsurfaced = true;
    }
  }
  RightRoute = finright ? 'F' : rsurfaced ? 'S' : 'B';
  LeftRoute = finleft ? 'F' : lsurfaced ? 'S' : 'B';
}

bool tInputdefn::CheckLensRoute(const std::string& /*aLensCode*/, const std::string& aLensManuf,
                                const std::string& aLensRoute) {
  if (aLensRoute.empty()) return true;
  // Once an order is stopped, later lenses are accepted whatever their manufacturer.
  if (NoSendOrder) return true;
  if (platform::sametext(aLensRoute, aLensManuf)) return true;
  // NoSendOrder is false at this point, so the assignment can set it but never undo an earlier
  // stop. Another manufacturer leaves it false and is refused.
  NoSendOrder = platform::sametext(aLensManuf, "STOP");
  return NoSendOrder;
}
