// Centration of the order input record: monocular and near PDs, fitting heights against their
// reference, optical-centre heights, the lens's own height limits, cut and optical diameters
// and the edge thickness the lab wants per frame type.
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "order/codevocab.h"
#include "order/inputdefn.h"
#include "order/labunits.h"
#include "order/usersession.h"
#include "platform/textcodec.h"
#include "traces/lensoptics.h"

namespace {

// Ties go to the even number in the default rounding mode: in calculateOpticaldia a shift of 25 /
// 50 = 0.5 adds 0 mm, and 75 / 50 = 1.5 adds 2 mm.
int roundhalfeven(double x) { return static_cast<int>(std::nearbyint(x)); }

// Tests the text, not its value: a typed 0 counts as given.
bool given(const std::string& s) { return !s.empty(); }

// Every "<xx>" of the message (any case) replaced by the value; without one the value follows
// in brackets.
std::string withvalue(const std::string& message, const std::string& value) {
  // With the value 18, "Min <xx> mm" becomes "Min 18 mm" and "Too low" becomes "Too low(18)".
  if (posnocase("<xx>", message) > 0) return replacedtext(message, "<xx>", value);
  return message + "(" + value + ")";
}

// Whether e already starts with the eye label (letter case ignored over the shorter length).
bool beginswithlabel(const std::string& e, const std::string& label) {
  // An empty label counts as already present, so the caller adds no stray space in front.
  if (label.empty()) return true;
  return samestart(e, label);
}

// The text members refer to the order's own fields, so a write to pd or nearpd through this record
// changes the order at once.
struct pdeye {
  const std::string& E;
  std::string &sph, &pd, &nearpd, &ht, &boxht;
  const std::string& decbyprism;
  const std::string &minfittht, &fittfromtop, &corridor, &minframeb;
  int htdircode;
  int lensform;
  bool entered;
  std::string& errlab;
};

}  // namespace

// Returns the frame depth in whole millimetres and sets framebi2 to 1/100 mm: 34.50 gives 34 and
// 3450. An empty or zero depth gives 40 as the limit and 0 in framebi2.
int tInputdefn::calcmaxht(int& framebi2) const {
  if (frameb.empty()) {
    framebi2 = 0;
    return 40;
  }
  framebi2 = texttohundredths(frameb);
  int result = framebi2 > 100 ? framebi2 / 100 : framebi2;
  if (result == 0) result = 40;
  return result;
}

// Leaves one finding per eye in rpderrlab and lpderrlab, and a separate note in Smallheightlab.
// Most tests are skipped once a finding exists, so their order sets which one is shown. The PD
// fields may be rewritten on the way.
void tInputdefn::InpCheckPD(const std::string& R4Lab, const std::string& L4Lab, const std::string& PDlab,
                            const std::string& NearPDlab, const std::string& Htlab, const std::string& Htdirlab,
                            double pdstep, const userconstdefn& amess) {
  const bool uncut = texttoint(shapesource) == 0;
  const tDefaultsdefn& def = Inpdefaults;
  Smallheightlab.clear();
  for (std::string* s : {&rpd, &rnearpd, &rht, &lnearpd, &lpd, &lht}) checkcomma(*s);
  int framebi2 = 0;
  const int maxht = calcmaxht(framebi2);
  // The wide limits hold unless monocular PDs are forced for a cut job. Even then the upper limit
  // is that of a full PD, because this check sees the typed value before it is converted.
  double minpd = -5, maxpd = 80;
  if (!uncut && def.ForceMono && def.MinMonopd > 25) {
    minpd = def.MinMonopd;
    maxpd = def.MaxFullpd;
  }
  const int B = texttohundredths(frameb);
  const int A = minheightallowance;

  // The lens's own height limits: the minimum fitting height, the least distance from the top
  // of the box and the least frame depth.
  auto heightlimits = [&](std::string& e, const std::string& minfittht, const std::string& fittfromtop,
                          const std::string& corridor, int htdircode, const std::string& height,
                          const std::string& minframeb) {
    int mh = texttohundredths(minfittht);
    std::string mintext = minfittht;
    const int c = texttohundredths(corridor);
    // Without a minimum height the corridor gives one: an allowance of 400 and a corridor of 14 mm
    // make 1800, that is 18 mm. The message then shows this worked value.
    if (minfittht.empty() && c != 0) {
      mh = def.LabCorridorAllowance + c;
      mintext = hundredthstotext(mh);
    }
    // The distance from the top is stored as a negative number, so the sign is turned: -10 gives
    // 1000.
    const int top = -texttohundredths(fittfromtop);
    const std::string code = inttotext(htdircode);
    // Brings the height, whatever its direction code, to one measured from the bottom of the box,
    // so it can be compared with mh and with B - top.
    const int b = htdirtoheight(texttohundredths(height), code.empty() ? '0' : code[0], B);
    if (mh != 0 && given(frameb) && (b < mh || height.empty())) {
      const std::string below = withvalue(amess.HtBelowMinimummess, mintext);
      // An unconfirmed height below the minimum is reported; once confirmed it may fall short by
      // up to A. With a minimum of 1800 and A of 200, 1700 fails only while unconfirmed, and 1500
      // fails either way and also sets Smallheightlab when unconfirmed.
      if (smallheightconfirmed) {
        if (b < mh - A) e = below;
      } else {
        e = below;
        if (b <= mh - A) Smallheightlab = amess.Smallheightmess;
      }
    }
    // The 49 leaves just under half a millimetre of slack: with B 3000 and top 1000 the test
    // starts at 2049. A confirmed height is reported only above 2000 + A.
    if (top != 0 && given(frameb) && b >= B - top + 49) {
      if (smallheightconfirmed) {
        if (b > B - top + A) e = withvalue(amess.HtAboveminimumFromTopmess, fittfromtop);
      } else {
        // Drops the leading sign for the message, so -10 reads 10.
        const std::string unsigned_ = fittfromtop.size() > 1 ? fittfromtop.substr(1, 6) : std::string();
        if (posnocase("<xx>", amess.HtAboveminimumFromTopmess) > 0)
          e = replacedtext(amess.HtAboveminimumFromTopmess, "<xx>", unsigned_);
        else
          e = amess.HtAboveminimumFromTopmess + "(" + fittfromtop + ")";
        e += "[Frame Depth=" + inttotext(B / 100) + "]";
        if (b > B - top + A) Smallheightlab = amess.Tooneartopmess;
      }
    }
    // Tested only when the height gave no finding; a zero on either side means there is nothing to
    // compare.
    if (e.empty() && given(minframeb)) {
      const int mb = texttohundredths(minframeb);
      if (mb != 0 && B != 0 && B < mb) e = amess.Framebtoosmallmess;
    }
  };

  std::string rememberedpd, rememberednearpd;  // the right eye's PDs as typed (ForceMono)
  pdeye eyes[2] = {{R4Lab, rsph, rpd, rnearpd, rht, rboxht, rdecbyprism, rminfittht, rfittfromtop, rcorridor,
                    rminframeb, rhtdircode, rlensform, rightentered(), rpderrlab},
                   {L4Lab, lsph, lpd, lnearpd, lht, lboxht, ldecbyprism, lminfittht, lfittfromtop, lcorridor,
                    lminframeb, lhtdircode, llensform, leftentered(), lpderrlab}};
  // The right eye must come first: the left one may need its typed PDs, and the last test compares
  // both eyes.
  for (int eye = 0; eye < 2; ++eye) {
    pdeye& x = eyes[eye];
    std::string e;
    // An eye without a sphere is treated as not ordered, so an old finding for it is removed and
    // nothing else is tested.
    if (x.sph.empty()) {
      x.errlab.clear();
      continue;
    }
    const std::string& E = x.E;
    bool moved = false;
    // A near PD alone on a cut job stands in as the PD, so the tests below apply to it; the end of
    // the loop moves it back.
    if (x.pd.empty() && given(x.nearpd) && !uncut) {
      x.pd = x.nearpd;
      x.nearpd.clear();
      moved = true;
    }
    checkvalue(e, x.pd, minpd, maxpd, pdstep, E + " " + PDlab, amess);
    if (def.ForceMono && given(x.pd)) {
      std::string typedpd = x.pd;
      const std::string typednear = x.nearpd;
      const int before = texttohundredths(x.pd);
      const int mono = binoculartomonopd(before);
      x.pd = hundredthstotext(mono);
      const bool changed = mono != before;
      // An empty text here records that the value was already monocular, which stops the left eye
      // from being worked out of a right PD that was no total.
      if (!changed) typedpd.clear();
      if (given(x.nearpd)) x.nearpd = hundredthstotext(binoculartomonopd(texttohundredths(x.nearpd)));
      if (eye == 0) {
        rememberedpd = typedpd;
        // If 64.00 typed on the right became 32.00, the left becomes 64.00 - 32.00 = 32.00. The
        // total comes from the right eye's text, not from the one typed on the left, so both
        // halves add up to it.
        rememberednearpd = typednear;
      } else if (changed && given(rsph) && given(rememberedpd)) {
        // A full PD typed on the left: the full PD less the right monocular PD.
        x.pd = hundredthstotext(texttohundredths(rememberedpd) - texttohundredths(rpd));
        if (given(rememberednearpd) && given(x.nearpd))
          x.nearpd = hundredthstotext(texttohundredths(rememberednearpd) - texttohundredths(rnearpd));
      }
    }
    if (given(x.pd) && given(x.nearpd)) {
      // A small near value may be an inset instead of a PD; it is then held to 0 up to the largest
      // inset.
      if (def.AllowInsetonNearpd && std::fabs(texttofloat(x.nearpd)) < def.defMaxInset) {
        checkvalue(e, x.nearpd, 0, def.defMaxInset, pdstep, E + " " + NearPDlab, amess);
      } else {
        const double p = texttofloat(x.pd);
        // A PD above 45 is taken as the total of both eyes, so the inset comes off twice: with an
        // inset of 5, 64 allows 54 to 64 while 32 allows 27 to 32.
        const double lower = roundhalfeven(p > 45 ? p - 2 * def.defMaxInset : p - def.defMaxInset);
        if (given(NearPDlab)) checkvalue(e, x.nearpd, lower, p, pdstep, E + " " + NearPDlab, amess);
      }
    } else if (given(NearPDlab) && x.lensform == 2) {
      checkvalue(e, x.nearpd, minpd, maxpd, pdstep, E + " " + NearPDlab, amess);
    }
    if (x.lensform == 1 && given(x.pd) && given(x.nearpd) &&
        texttohundredths(x.pd) != texttohundredths(x.nearpd) && e.empty())
      e = amess.Onlyonepdforsvmess;
    if (x.lensform == 2 && x.nearpd.empty() && given(NearPDlab) && given(x.pd) && e.empty())
      e = amess.Invalidmess + " " + NearPDlab;
    if (e.empty() && def.MinMonopd != 0 && !uncut) {
      if (x.pd.empty()) {
        e = amess.Missingmess + " " + PDlab;
      } else {
        // Works on a copy in 1/100 mm, so the entered PD stays as it is. Decentration by prism
        // counts too: 32.00 with 2.00 is tested as 34.00, and the label then names both parts.
        int m = def.PDismono ? texttohundredths(x.pd) : binoculartomonopd(texttohundredths(x.pd));
        std::string label = E + " " + PDlab;
        if (given(x.decbyprism)) {
          m += texttohundredths(x.decbyprism);
          label = E + " " + PDlab + " + " + E + " " + amess.Decentrationmess;
        }
        checkvalue(e, hundredthstotext(m), def.MinMonopd, def.MaxMonopd, pdstep, label, amess);
      }
    }
    if (x.pd.empty() && x.nearpd.empty() && e.empty() && !uncut) e = E + " " + amess.NeedsPDmess;
    checkvalue(e, x.ht, 0, maxht, pdstep, E + " " + Htlab, amess);
    // The height measured to the box, when there is one, is used for the tests against the frame
    // depth; the direction tests stay with the entered height.
    const std::string& hv = given(x.boxht) ? x.boxht : x.ht;

    if (e.empty() && x.entered) {
      const int d = x.htdircode;
      const int h = texttohundredths(x.ht);
      // A typed zero contradicts a direction, while an empty height is a missing value. Single
      // vision lenses and negative codes may go without one.
      if (h == 0 && d != 0) {
        if (given(x.ht))
          e = amess.Incompatiblehtmess;
        else if (d >= 0 && x.lensform != 1)
          e = E + " " + Htlab + " " + "needs a value";
      }
      if (e.empty() && h != 0 && d == 0) e = amess.Incompatiblehtmess;
      if (e.empty()) {
        // Codes 3 and 4 need at least MinAboveRim; with the other codes the height may not exceed
        // 14 mm (1400).
        if (d == 3 || d == 4) {
          if (h < def.MinAboveRim) e = amess.Incompatiblehtmess;
        } else if (h > 1400) {
          e = amess.Incompatiblehtmess;
        }
      }
      if (e.empty() && d == 3) {
        const int pdvalue = texttohundredths(x.pd);
        // Both limits must be passed: with a PD of 32 and a maximum height of 45 they are 3800 and
        // 4000, so 41 mm is reported. PassUnusualvalues turns this test off.
        if (pdvalue != 0 && h > pdvalue + 600 && h > maxht * 100 - 500 && !PassUnusualvalues)
          e = Htlab + " > " + PDlab;
      }
      // With a depth of at least 28 mm the point must lie in the middle half of the frame: for
      // 3200 that is 800 to 2400, both ends allowed.
      if (e.empty() && (d == 1 || d == 2) && framebi2 > 2799) {
        const int b = htdirtoheight(texttohundredths(hv), static_cast<char>('0' + d), framebi2);
        if (b > 0.75 * framebi2 || b < 0.25 * framebi2) e = amess.Incompatiblehtmess;
        if (e.empty()) {
          // The 4 mm limit applies to code 1 for forms 2 and 3, and to code 2 for the other forms.
          if (x.lensform == 2 || x.lensform == 3) {
            if (d == 1 && h > 400) e = amess.Incompatiblehtmess;
          } else if (d == 2 && h > 400) {
            e = amess.Incompatiblehtmess;
          }
        }
      }
    }
    if (e.empty() && given(x.ht) && x.htdircode < 0) e = amess.Invalidmess + " " + Htdirlab;
    if (e.empty() && (given(x.pd) || given(x.nearpd)) && (given(x.minfittht) || given(x.corridor)) && !uncut)
      heightlimits(e, x.minfittht, x.fittfromtop, x.corridor, x.htdircode, hv, x.minframeb);
    // Runs in the second pass, when both eyes are known, so the finding goes to the left eye.
    // Lenses of the same form must use the same height direction.
    if (eye == 1 && e.empty() && given(rsph) && given(lsph) && given(rht) && given(lht) &&
        rlensform == llensform && rhtdircode != lhtdircode && rhtdircode != 0 && lhtdircode != 0)
      e = amess.Incompatiblehtmess;
    if (!e.empty() && !beginswithlabel(e, E)) e = E + " " + e;
    // Undoes the earlier move; if the value was made monocular meanwhile, the near PD keeps that
    // converted value.
    if (moved) {
      x.nearpd = x.pd;
      x.pd.clear();
    }
    // Stored even when empty, which clears an older finding. InpCheckOCHT therefore has to run
    // after this method, or its finding would be lost.
    x.errlab = e;
  }
}

void tInputdefn::InpCheckOCHT(bool Checkr, bool Checkl, const std::string& R4Lab, const std::string& L4Lab,
                              const std::string& OChtlab, double pdstep, const userconstdefn& amess) {
  // A passing height leaves the eye's PD or height finding in place.
  if (Checkr) {
    checkcomma(rocht);
    std::string e;
    checkvalue(e, rocht, 0, 40, pdstep, R4Lab + " " + OChtlab, amess);
    if (!e.empty()) rpderrlab = e;
  }
  if (Checkl) {
    checkcomma(locht);
    std::string e;
    checkvalue(e, locht, 0, 40, pdstep, L4Lab + " " + OChtlab, amess);
    if (!e.empty()) lpderrlab = e;
  }
}

// The decentration goes together with the old PD; left in place, InpCheckPD would add it to the
// new one.
void tInputdefn::CheckOrderPD() {
  if (given(rorderpd)) {
    rpd = rorderpd;
    rdecbyprism.clear();
  }
  if (given(lorderpd)) {
    lpd = lorderpd;
    ldecbyprism.clear();
  }
}

std::string tInputdefn::Makehtstr(const std::string& aht, int ahtdircode) {
  // Without a height there is no text, so a direction code alone shows nothing.
  if (aht.empty()) return "";
  return aht + " " + htdirstr(ahtdircode);
}

// A preset diameter wins. Otherwise the optical diameter is the physical one plus twice the shift
// in millimetres, and it stays empty when the physical diameter is missing or zero.
void tInputdefn::calculateOpticaldia(const std::string& roptdiaset, const std::string& loptdiaset) {
  struct diaeye {
    std::string& optical;
    const std::string& set;
    const std::string &physical, &nearpd, &pd, &decbyprism;
    int lensform, fitth, definset;
  };
  diaeye eyes[2] = {{ropticaldia, roptdiaset, rphysicaldia, rnearpd, rpd, rdecbyprism, rlensform, rfitth, rdefinset},
                    {lopticaldia, loptdiaset, lphysicaldia, lnearpd, lpd, ldecbyprism, llensform, lfitth, ldefinset}};
  const bool noshape = shapesource == "0";
  for (diaeye& x : eyes) {
    x.optical.clear();
    if (given(x.set)) {
      x.optical = x.set;
      continue;
    }
    const int a = texttoint(x.physical);
    if (a == 0) continue;
    if (x.lensform == 2 && !noshape && given(x.nearpd) && given(x.pd)) {
      const int fpd = texttohundredths(framea) + texttohundredths(framedbl);
      const int n = pdtodecentration(texttohundredths(x.nearpd), fpd);
      const int d = pdtodecentration(texttohundredths(x.pd), fpd);
      // The division by 50 turns 1/100 mm of shift into twice the millimetres: a near decentration
      // 200 larger than the distance one adds 4 mm.
      x.optical = OpticalisPhysicalonbifo ? x.physical : inttotext(a + roundhalfeven((n - d) / 50.0));
    } else {
      x.optical = inttotext(a + roundhalfeven(x.fitth / 50.0));
      // For an uncut bifocal the default inset replaces the fitting height; the two are not added.
      if (x.lensform == 2 && noshape && x.definset != 0) x.optical = inttotext(a + roundhalfeven(x.definset / 50.0));
    }
    // Starts again from the physical diameter, so this replaces the sum above: 70 with a
    // decentration of 2.50 gives 70 + 250 / 50 = 75.
    if (noshape && given(x.decbyprism))
      x.optical = inttotext(a + roundhalfeven(texttohundredths(x.decbyprism) / 50.0));
  }
}

void tInputdefn::InpCheckDia(const std::string& R3lab, const std::string& L3lab, const std::string& DiaLab,
                             bool checkright, bool checkleft, const userconstdefn& amess) {
  std::string e;
  if (checkright) {
    if (texttoroundint(rphysicaldia) != 0)
      checkvalue(e, rphysicaldia, 45, 85, 1, R3lab + " " + DiaLab, amess);
    else
      e = R3lab + " " + "Missing" + " " + DiaLab;
  }
  if (checkleft) {
    // Both eyes share one text, so the missing message is appended to what the right eye left
    // there.
    if (texttoroundint(lphysicaldia) != 0)
      checkvalue(e, lphysicaldia, 45, 85, 1, L3lab + " " + DiaLab, amess);
    else
      e += " " + L3lab + " " + "Missing" + " " + DiaLab;
  }
  // The diameter matters only without a shape, so for other sources the finding is cleared.
  // Trimming removes the space that a left message alone starts with.
  Diaerrlab = texttoint(shapesource) == 0 ? platform::trimmed(e) : std::string();
}

void tInputdefn::setreqedges(std::string& aRedge, std::string& aLedge, bool& setright, bool& setleft,
                             usersessiondefn& usersessiondata, bool autoset) {
  // Outside 0 to 8 nothing is changed, not even setright and setleft, so the caller must have
  // given them values.
  if (frametypecode < 0 || frametypecode > 8) return;
  // One lens above 1530 puts both eyes on the high-index edge, which keeps the pair alike.
  const bool standard = rrefindex <= 1530 && lrefindex <= 1530;
  const usersessiondefn& u = usersessiondata;
  int S = 0;
  switch (frametypecode) {
    case 2: S = standard ? u.NSStdEdge : u.NSHighEdge; break;
    case 3: S = standard ? u.RLStdEdge : u.RLHighEdge; break;
    case 4: S = standard ? u.NDStdEdge : u.NDHighEdge; break;
    case 8: S = standard ? u.ATStdedge : u.ATHighEdge; break;
    case 6: S = u.PSStdEdge; break;
    case 7: S = u.MSStdEdge; break;
    default: S = 0; break;
  }
  // Asks whether the lens is weak enough in minus for an edge to be set, with o as an extra
  // allowance. The cylinder is tried with both signs and one pass is enough: with a limit of -300,
  // sphere -200 and cylinder -150 give -350 and -50, which passes.
  auto notminus = [&](int o, const std::string& sph, const std::string& cyl) {
    const int s = texttohundredths(sph), c = texttohundredths(cyl);
    return Inpdefaults.LabUsesMinEdge || o + s + c >= MinMinusEdge || o + s - c >= MinMinusEdge;
  };
  // An entered centre thickness, or a finished lens flag, leaves the edge of that eye alone at
  // first.
  setright = platform::trimmed(rcent).empty() && !finright;
  setleft = platform::trimmed(lcent).empty() && !finleft;
  auto decide = [&](bool& set, const std::string& reqedge, const std::string& sph, const std::string& cyl) {
    if (!set) return;
    // An edge already asked for is replaced only if it is more than 0.50 mm short: against 250,
    // 1.90 gives 240 and is replaced, while 2.00 gives 250 and is kept.
    if (given(reqedge))
      set = texttohundredths(reqedge) + 50 < S && S != 0 && notminus(0, sph, cyl);
    else if (S == 0 && !autoset)
      set = false;
    else
      set = notminus(0, sph, cyl);
  };
  decide(setright, rreqedge, rsph, rcyl);
  decide(setleft, lreqedge, lsph, lcyl);
  // If one eye alone gets the edge, the other follows when its power passes with 0.50 of extra
  // allowance, so that the pair matches.
  if (setright && !setleft && notminus(50, lsph, lcyl))
    setleft = true;
  else if (setleft && !setright && notminus(50, rsph, rcyl))
    setright = true;
  const std::string edge = S != 0 ? hundredthstotext(S) : std::string();
  if (setright) aRedge = edge;
  if (setleft) aLedge = edge;
  // An eye that was not set passes the caller's own text on to the order.
  redge = aRedge;
  ledge = aLedge;
}

void tInputdefn::extractcorridordata() {
  // A corridor on either eye blocks the search, so entered values are not overwritten.
  if (!rcorridor.empty() || !lcorridor.empty()) return;
  StringList lines;
  splitline(freeformanswerstr, lines, '|');
  for (const std::string& line : lines.Lines()) {
    if (!platform::sametext(platform::trimmed(namepart(line)), "Corridor")) continue;
    std::string r, l;
    splitpair(line, r, l);
    // Drops one leading character that is not a digit, so R14 becomes 14.
    for (std::string* part : {&r, &l})
      if (!part->empty() && !std::isdigit(static_cast<unsigned char>((*part)[0]))) part->erase(0, 1);
    rcorridor = r;
    lcorridor = l;
    // The first matching line wins; later ones are not read.
    return;
  }
}
