// Prescription and prism checks of the order input record: what the user typed for sphere,
// cylinder, axis and addition, and the two ways of stating a prism kept in step. Every limit
// and step goes through checkvalue, so the first finding of an eye hides the later ones.
#include <cmath>
#include <cstdlib>

#include "base/qzrconvert.h"
#include "order/inputdefn.h"
#include "order/labunits.h"
#include "platform/textcodec.h"
#include "traces/lensoptics.h"

namespace {

std::string trimmedtext(const std::string& s) { return platform::trimmed(s); }

// A decimal text with exactly two figures after its point; an empty text passes.
bool decimalformatok(const std::string& text) {
  // Spaces around the text don't count. "1.25" has its point at index 1 of 4 characters and
  // passes, while "1.5" and "125" fail.
  const std::string t = trimmedtext(text);
  if (t.empty()) return true;
  const auto at = t.rfind('.');
  // The size test comes before the subtraction because size() is unsigned: a text shorter than
  // three characters would wrap round to a huge position.
  return at != std::string::npos && t.size() >= 3 && at == t.size() - 3;
}

// A value written with its sign; an empty text or a value of 0 passes without one.
bool signok(const std::string& text) {
  const std::string t = trimmedtext(text);
  if (t.empty()) return true;
  if (t[0] == '+' || t[0] == '-') return true;
  // Reached only without a leading sign, so "0.00" passes and "1.25" does not.
  return texttofloat(t) == 0;
}

// One eye's view of the record, letting both eyes share a single loop. The texts and errlab are
// references into the record, but sphr, cylr and addr are copies, so an instance must be built
// after those numbers have been converted.
struct rxeye {
  const std::string& label;
  std::string& sph;
  std::string& cyl;
  std::string& axis;
  std::string& add;
  double sphr, cylr, addr;
  int lensform;
  const std::string& lensdescrip;
  std::string& errlab;
};

}  // namespace

void tInputdefn::SetAxisint() {
  // Integer division drops any fraction of a degree, so 9050 hundredths gives 90.
  raxisint = texttohundredths(raxis) / 100;
  laxisint = texttohundredths(laxis) / 100;
}

void tInputdefn::inpcheckrx(const std::string& R1lab, const std::string& L1Lab, const std::string& Sphlab,
                            const std::string& cyllab, const std::string& Axislab, const std::string& Addlab,
                            const userconstdefn& amess, double aStep) {
  std::string e;
  // Set only when both spheres are empty. The loop doesn't clear e before its first pass, so this
  // message lands in the right eye's error text.
  if (rsph.empty() && lsph.empty()) e = amess.Pleaseenterspheremess;
  if (aStep == 0) aStep = 0.12;
  // The texts are passed by reference ahead of the conversions below, so the numbers come from the
  // text as checkcomma leaves it.
  for (std::string* s : {&rsph, &rcyl, &radd, &lsph, &lcyl, &ladd}) checkcomma(*s);
  rsphr = texttofloat(rsph);
  rcylr = texttofloat(rcyl);
  raddr = texttofloat(radd);
  lsphr = texttofloat(lsph);
  lcylr = texttofloat(lcyl);
  laddr = texttofloat(ladd);
  SetAxisint();
  rrxerrlab.clear();
  lrxerrlab.clear();

  rxeye eyes[2] = {{R1lab, rsph, rcyl, raxis, radd, rsphr, rcylr, raddr, rlensform, rlensdescrip, rrxerrlab},
                   {L1Lab, lsph, lcyl, laxis, ladd, lsphr, lcylr, laddr, llensform, llensdescrip, lrxerrlab}};
  for (rxeye& x : eyes) {
    const std::string& E = x.label;
    checkvalue(e, x.sph, Inpdefaults.Minsph, Inpdefaults.Maxsph, aStep, E + " " + Sphlab, amess);
    if (!x.cyl.empty()) {
      checkvalue(e, x.cyl, -Inpdefaults.Maxcyl, Inpdefaults.Maxcyl, aStep, E + " " + cyllab, amess);
      if (x.cylr != 0) {
        checkvalue(e, x.axis, 0, 180, axisrounding, E + " " + Axislab, amess);
      } else if (texttofloat(x.axis) != 0) {
        e = cyllab + " " + amess.Axiswithzerocylmess;
      }
      if (e.empty() && x.cylr != 0 && x.axis.empty()) e = amess.Axisrequiredmess;
      // An empty axis has already been reported above, so this message is left for an axis typed
      // as zero while the record doesn't allow one.
      if (e.empty() && x.cylr != 0 && texttofloat(x.axis) == 0 && !inpallow0axis) e = amess.ZeroAxisNotAllowedMess;
      if (e.empty() && x.cylr != 0) {
        // The power in the second meridian is sphere plus cylinder: -2.00 with -1.50 gives -350,
        // checked as -3.50 against the power limits. Rounding before the cast matters because a
        // product such as 0.29 * 100 falls just below 29 in binary and would be cut to 28.
        const int meridian = static_cast<int>(std::nearbyint((x.cylr + x.sphr) * 100));
        checkvalue(e, hundredthstotext(meridian), Inpdefaults.MinPower, Inpdefaults.MaxPower, aStep,
                   E + " " + Sphlab + "+" + cyllab, amess);
      }
    } else if (!x.axis.empty() && !x.sph.empty() && texttofloat(x.axis) != 0) {
      e = cyllab + " " + amess.Axiswithzerocylmess;
    }
    if (e.empty() && !x.cyl.empty() && x.sph.empty()) e = amess.Pleaseenterspheremess;

    // Just the bare text "0" counts as no addition. "0.00" counts as given, and is then caught by
    // the zero test below when an addition is required.
    const bool addgiven = !trimmedtext(x.add).empty() && trimmedtext(x.add) != "0";
    if (addgiven) {
      if (x.lensform != 1) {
        if (e.empty()) {
          // Form 5 accepts negative additions down to -MaxAdd. For the others the lower limit is
          // MinAdd if an addition is required, otherwise 0.
          const double lower = x.lensform == 5 ? -Inpdefaults.MaxAdd : (inpaddisneeded ? Inpdefaults.MinAdd : 0);
          // An addition whose text, exactly as typed, occurs in the lens description skips the
          // limit and step check.
          if (x.addr != 0 && x.lensdescrip.find(x.add) == std::string::npos)
            checkvalue(e, x.add, lower, Inpdefaults.MaxAdd, aStep, E + " " + Addlab, amess);
          if (x.addr == 0 && inpaddisneeded) e = amess.Addrequiredmess;
        }
        // Small positive additions are refused whatever the limits above allow, even when the
        // description matched: 0.25 fails, 0.50 passes, and negative values are not affected.
        if (e.empty() && x.addr >= 0.01 && x.addr < 0.49) e = E + " " + Addlab + " " + amess.errbelowminvalmess;
      } else if (!Allow_AddonSV) {
        e = E + " " + amess.Invalidmess + " " + Addlab;
      }
    } else if (e.empty() && inpaddisneeded) {
      e = amess.Addrequiredmess;
    }

    if (inpcheckformatdecpts) {
      if (e.empty() && !decimalformatok(x.sph)) e = E + " " + Sphlab + " " + amess.errInvalidformatmess;
      if (e.empty() && !decimalformatok(x.cyl)) e = E + " " + cyllab + " " + amess.errInvalidformatmess;
      // Tested only for a given addition, so a bare "0" is not refused for lacking decimals.
      if (e.empty() && addgiven && !decimalformatok(x.add)) e = E + " " + Addlab + " " + amess.errInvalidformatmess;
    }
    if (inprxNeedsaSign) {
      if (e.empty() && !signok(x.sph)) e = E + " " + Sphlab + " " + amess.Needsasignmess;
      if (e.empty() && !signok(x.cyl)) e = E + " " + cyllab + " " + amess.Needsasignmess;
    }
    if (inprxminuscyl && e.empty() && texttofloat(x.cyl) > 0) e = E + " " + cyllab + " " + amess.Minuscylmess;
    x.errlab = e;
    // Clearing here keeps the right eye's finding from suppressing the left eye's checks.
    e.clear();
  }
}

namespace {

// The angle a base word stands for when the word is a number; an empty word counts as 0 and
// a word in letters (IN, OUT, UP, DOWN) stands for no angle (-1).
int wordangle(const std::string& word) {
  if (word.empty()) return 0;
  return numericnotempty(word) ? texttoint(word) : -1;
}

// Brings the two statements of one eye's prism into line, writing through the references. Single
// prism and base supply the components when these are incomplete; otherwise the components take
// precedence and the single form is rebuilt from them. Eye 0 is right, 1 is left.
void reconcileprism(int eye, std::string& hamount, std::string& hword, std::string& vamount, std::string& vword,
                    std::string& single, std::string& base) {
  // Incomplete means that neither amount is present, or that an amount lacks its direction.
  const bool incomplete = (hamount.empty() && vamount.empty()) || (!hamount.empty() && hword.empty()) ||
                          (!vamount.empty() && vword.empty());
  if (!single.empty() && !base.empty() && incomplete) {
    int h = 0, v = 0;
    std::string hw, vw;
    splitprism(eye, texttohundredths(single), texttoroundint(base), h, v, hw, vw, 5);
    const bool close = std::abs(h - texttohundredths(hamount)) <= 5 && std::abs(v - texttohundredths(vamount)) <= 5;
    // Both words are required as well as closeness, so an amount typed without its direction is
    // always replaced by the split.
    if (!(close && !hword.empty() && !vword.empty())) {
      hamount = hundredthstotext(h);
      vamount = hundredthstotext(v);
      hword = hw;
      vword = vw;
    }
  } else {
    int h = texttohundredths(hamount), v = texttohundredths(vamount);
    const bool asangles = numericnotempty(hword) || numericnotempty(vword);
    if (asangles && (h != 0 || v != 0)) {
      // The two angles are read once; a component on the wrong side is exchanged for each case.
      const int a = wordangle(hword), c = wordangle(vword);
      if (h != 0 && (a == 90 || a == 270)) {
        std::swap(hamount, vamount);
        std::swap(hword, vword);
        std::swap(h, v);
      }
      if (v != 0 && (c == 0 || c == 180 || c == 360)) {
        std::swap(hamount, vamount);
        std::swap(hword, vword);
        std::swap(h, v);
      }
      // Angles run the same way round for both eyes while the nose lies on opposite sides, so 0 is
      // IN for the right eye and OUT for the left, and 180 the reverse.
      if (a == 0 || a == 360) hword = eye == 0 ? "IN" : "OUT";
      if (a == 180) hword = eye == 0 ? "OUT" : "IN";
      if (c == 90 || c == 0) vword = "UP";
      if (c == 270) vword = "DOWN";
      hamount = hundredthstotext(h);
      vamount = hundredthstotext(v);
    }
    if (h != 0 || v != 0) {
      int prism = 0, angle = 0;
      resultantprism(prism, angle, h, v, hword, vword, eye);
      single = hundredthstotext(prism);
      base = inttotext(angle);
    } else {
      // With no component left the single form is emptied too, so a single prism typed without a
      // base doesn't survive.
      single.clear();
      base.clear();
    }
  }
  // Runs after either branch, so a direction never remains beside an empty amount.
  if (hamount.empty()) hword.clear();
  if (vamount.empty()) vword.clear();
}

}  // namespace

void tInputdefn::checksingleprism() {
  reconcileprism(0, rhprism, rhprismdir, rvprism, rvprismdir, rsprism, rsprismbase);
  reconcileprism(1, lhprism, lhprismdir, lvprism, lvprismdir, lsprism, lsprismbase);
}

// Checks the prism texts as they stand, without reconciling the two forms. Whether a direction was
// chosen comes from the caller's flags, not from the record's direction words.
void tInputdefn::inpcheckprism(const std::string& R2Lab, const std::string& L2Lab, const std::string& Horizlab,
                               const std::string& Vertlab, const std::string& decentrationlab, bool RHPDirselected,
                               bool RVPDirselected, bool LHPDirselected, bool LVPDirselected,
                               const userconstdefn& amess) {
  rprismerrlab.clear();
  lprismerrlab.clear();
  for (std::string* s : {&rhprism, &rvprism, &lhprism, &lvprism, &rsprism, &lsprism}) checkcomma(*s);
  struct prismeye {
    const std::string& E;
    const std::string &h, &v, &s, &b, &dec;
    bool hsel, vsel;
    std::string& errlab;
  };
  const prismeye eyes[2] = {
      {R2Lab, rhprism, rvprism, rsprism, rsprismbase, rdecbyprism, RHPDirselected, RVPDirselected, rprismerrlab},
      {L2Lab, lhprism, lvprism, lsprism, lsprismbase, ldecbyprism, LHPDirselected, LVPDirselected, lprismerrlab}};
  const double maxprism = labmaxprism;
  for (const prismeye& x : eyes) {
    std::string e;
    // An oblique prism resolves into uneven components, 1.50 at 45 degrees giving about 1.06 each
    // way, so hundredths are accepted when both are filled in. Otherwise quarter steps apply, to
    // the single prism as well.
    const double step = !x.h.empty() && !x.v.empty() ? 0.01 : 0.25;
    checkvalue(e, x.h, 0, maxprism, step, x.E + " " + Horizlab, amess);
    checkvalue(e, x.v, 0, maxprism, step, x.E + " " + Vertlab, amess);
    checkvalue(e, x.s, 0, maxprism, step, x.E, amess);
    checkvalue(e, x.b, 0, 360, 1, x.E, amess);
    checkvalue(e, x.dec, -maxprism, maxprism, 0.5, x.E + " " + decentrationlab, amess);
    if (e.empty()) {
      // A zero amount needs no direction. If both directions are missing, the vertical message
      // replaces the horizontal one.
      if (texttohundredths(x.h) != 0 && !x.hsel) e = amess.Horizontalprismdirectionneededmess;
      if (texttohundredths(x.v) != 0 && !x.vsel) e = amess.Verticalprismdirectionneededmess;
    }
    x.errlab = e;
  }
}

// Gives amount and direction as one text, "1.50 IN" for instance, or an empty text when the amount
// is empty, zero or negative.
std::string tInputdefn::Makeprismstr(const std::string& aprism, const std::string& aprismdir) {
  if (!aprism.empty() && texttofloat(aprism) > 0) return aprism + " " + aprismdir;
  return "";
}

// Returns the prism in hundredths, 2.00 as 200. Reconciling first lets a prism entered only as
// components count, but it also rewrites the prism fields of both eyes. Any eyecode other than 0
// means the left eye.
int tInputdefn::findorderedprism(int eyecode) {
  checksingleprism();
  return texttohundredths(eyecode == 0 ? rsprism : lsprism);
}
