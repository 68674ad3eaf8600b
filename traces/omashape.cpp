// Shape edits of a record set that keep the dependent records in step: filling a missing eye
// by mirroring, enlarging the shape by a remembered amount, box and circumference records, a
// set of two circles, and the glaze-blocking records.
#include <cstdlib>

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"
#include "traces/trcfmt.h"
#include "traces/lensoptics.h"
#include "traces/omafile.h"
#include "traces/omatrace.h"
#include "traces/radiilist.h"
#include "traces/trcfmt.h"

namespace {

struct eyepair {
  int r = 0, l = 0;
};

// A two-eye value read as hundredths (or as whole numbers).
eyepair readpair(const tomafileobj& o, std::string_view tag, bool whole = false) {
  std::string r, l;
  omasplitpair(o.findvalue(tag), r, l);
  return whole ? eyepair{texttoint(r), texttoint(l)}
               : eyepair{texttohundredths(r), texttohundredths(l)};
}

std::string pointpair(eyepair p) {
  return omajoinpair(hundredthspoint(p.r), hundredthspoint(p.l));
}

// A value of 0 written as an empty field.
std::string pointorempty(int v) { return v == 0 ? std::string() : hundredthspoint(v); }

// Sets each of the six shape values that has a right or left part to one eye's part twice.
void copyeyevalues(tomafileobj& o, bool fromright) {
  for (const char* tag : {"HBOX", "VBOX", "CIRC", "FED", "FCRV", "ZTILT"}) {
    const std::string value = o.findvalue(tag);
    if (value.empty()) continue;
    std::string r, l;
    omasplitpair(value, r, l);
    const std::string& v = fromright ? r : l;
    if (r.empty() && l.empty()) continue;
    o.setomatag(tag, omajoinpair(v, v));
  }
}

// The target becomes the mirror image of the source, with its curve and tilt.
void mirrorinto(tradiilist& target, const tradiilist& source) {
  target.mirrorshape(source);
  target.fcrv = source.fcrv;
  target.ztilt = source.ztilt;
}

bool parsetraces(StringList& list, tradiilist& right, tradiilist& left, bool trcfmt) {
  tradiilist t;
  return extractradiilistfromomalist2(t, list, &right, &left, trcfmt);
}

}  // namespace

// Fills a missing eye from the other, handling the outline and the Z data separately. The traces
// come from omalist as it stands, so it has to be loaded before the call.
void tomafileobj::MakeMirror() {
  tradiilist right, left, zright, zleft;
  (void)parsetraces(omalist, right, left, true);
  (void)parsetraces(omalist, zright, zleft, false);
  bool changed = false;
  // A trace of exactly 10 points counts as neither present nor missing.
  if (right.readcount() > 10 && left.readcount() < 10) {
    mirrorinto(left, right);
    copyeyevalues(*this, true);
    changed = true;
  }
  if (zright.readcount() > 10 && zleft.readcount() < 10) {
    mirrorinto(zleft, zright);
    changed = true;
  }
  if (right.readcount() < 10 && left.readcount() > 10) {
    mirrorinto(right, left);
    copyeyevalues(*this, false);
    changed = true;
  }
  if (zright.readcount() < 10 && zleft.readcount() > 10) {
    mirrorinto(zright, zleft);
    changed = true;
  }
  if (changed) {
    (void)passradiilisttoomalist2(omalist, &right, &left, true);
    // Passing two empty Z lists would still strip the ZFMT and Z records from omalist, so the call
    // is skipped when neither eye has Z points.
    if (zright.readcount() > 0 || zleft.readcount() > 0)
      (void)passradiilisttoomalist2(omalist, &zright, &zleft, false);
  }
  // The drill lines are mirrored whether or not a trace was filled above.
  StringList drills;
  if (extractdrilllines(drills)) {
    tdrilllist d;
    d.drilllines.Assign(drills);
    d.mirrordrilllines();
    (void)loaddrilllines(d.drilllines);
  }
}

// True when mirroring the right trace gives the left one point for point and both halves of CIRC
// agree. A job with a single traced eye is ruled out first.
bool tomafileobj::HasBeenMirrored() {
  if (singleeyetraced()) return false;
  if (omalist.Count() == 0) omastrtolist();
  tradiilist right, left, mirrored;
  (void)parsetraces(omalist, right, left, true);
  mirrored.mirrorshape(right);
  if (mirrored.readcount() != left.readcount()) return false;
  for (int i = 0; i < left.readcount(); ++i)
    if (!samelabel(mirrored.radiilist[i], left.radiilist[i])) return false;
  std::string r, l;
  omasplitpair(findvalue("CIRC"), r, l);
  return samelabel(r, l);
}

void tomafileobj::upsize(int delta) { upsize(delta, "_Explode"); }

void tomafileobj::upsize(int delta, const std::string& upsizetag) {
  (void)sizechange(delta, upsizetag, false);
}

void tomafileobj::adjustcirc(int delta, const std::string& adjusttag) {
  (void)sizechange(delta, adjusttag, true);
}

// Brings the shape to a total change of delta (1/100 mm) rather than adding delta to it. The
// record named by tag holds the total applied so far: with 0.50 stored and delta 80, the points
// change by 30, the record becomes 0.80 and 30 is returned; a second call with 80 then returns 0.
int tomafileobj::sizechange(int delta, const std::string& tag, bool circumference) {
  if (delta == 0) return 0;
  if (!omastr.empty()) omastrtolist();
  const int applied = texttohundredths(findvalue(tag));
  if (delta == applied) return 0;
  tradiilist t, right, left;
  if (extractradiilistfromomalist2(t, omalist, &right, &left, true)) {
    for (tradiilist* e : {&right, &left}) {
      if (e->readcount() <= 0) continue;
      if (circumference)
        (void)e->adjustcirc(delta - applied);
      else
        e->explode(delta - applied);
    }
    (void)passradiilisttoomalist2(omalist, &right, &left, true);
    // CIRC3D belongs to the old size and is not computed anew here, so it has to go.
    const int i = findtagindex("CIRC3D");
    if (i >= 0) omalist.Delete(i);
    setomatag(tag, hundredthspoint(delta));
    auto eye = [](tradiilist& e, int v) {
      return e.readcount() > 0 ? hundredthspoint(v) : std::string();
    };
    const int rc = right.readcount() > 0 ? right.circ() : 0;
    const int lc = left.readcount() > 0 ? left.circ() : 0;
    // The box is measured again after the resize, because passradiilisttoomalist2 measures it only
    // while a is 0. HBOX and VBOX below replace what that call wrote.
    if (right.readcount() > 0) right.findabed();
    if (left.readcount() > 0) left.findabed();
    setomatag("CIRC", omajoinpair(eye(right, rc), eye(left, lc)));
    setomatag("HBOX", omajoinpair(eye(right, right.a), eye(left, left.a)));
    setomatag("VBOX", omajoinpair(eye(right, right.b), eye(left, left.b)));
  }
  // The edited list goes back into omastr; otherwise the next omastrtolist would bring the old
  // shape back.
  listtoomastr();
  return delta - applied;
}

// Works on the list it is given, not on omalist, and leaves it alone when no trace can be read. A
// measure of 0 becomes a blank half.
void tomafileobj::RecalcBoxAndCirc(StringList& OmaList) {
  tradiilist t, right, left;
  if (!extractradiilistfromomalist2(t, OmaList, &right, &left, true)) return;
  for (tradiilist* e : {&right, &left}) {
    if (e->readcount() <= 0) continue;
    e->findabed();
    e->findcirc();
  }
  auto set = [&OmaList](std::string_view tag, const std::string& value) {
    for (int i = 0; i < OmaList.Count(); ++i)
      if (samelabel(omalabel(OmaList[i]), tag)) {
        OmaList.Put(i, std::string(tag) + "=" + value);
        return;
      }
    OmaList.Add(std::string(tag) + "=" + value);
  };
  set("CIRC", omajoinpair(pointorempty(right.fcirc), pointorempty(left.fcirc)));
  set("HBOX", omajoinpair(pointorempty(right.a), pointorempty(left.a)));
  set("VBOX", omajoinpair(pointorempty(right.b), pointorempty(left.b)));
}

void tomafileobj::docalchboxvbox() {
  tradiilist right, left;
  (void)parsetraces(omalist, right, left, true);
  if (right.readcount() > 0) right.findabed();
  if (left.readcount() > 0) left.findabed();
  setomatag("HBOX", pointpair({right.a, left.a}));
  setomatag("VBOX", pointpair({right.b, left.b}));
}

// Replaces the whole record set by two round traces. xformat supplies just the number of points;
// with 10 or fewer, passradiilisttoomalist2 stores no trace.
void tomafileobj::addcircle(const std::string& rdia, const std::string& ldia,
                            const std::string& xformat) {
  omalist.Clear();
  ttrcfmtsetting f;
  f.decodetrcfmtstr(xformat);
  const int points = f.points;
  tradiilist right, left;
  auto build = [points](tradiilist& t, const std::string& dia) {
    int d = texttoint(dia);
    // Diameters below 100 count as whole millimetres, larger ones as 1/100 mm: "70" and "7000"
    // both give 7000 and a radius of 3500.
    if (d < 100) d *= 100;
    const int radius = d / 2;
    for (int i = 0; i < points; ++i)
      t.addradiilist(static_cast<double>(i) * 360.0 / points, radius);
    t.makexylists();
  };
  if (points > 0) {
    build(right, rdia);
    build(left, ldia);
  }
  (void)passradiilisttoomalist2(omalist, &right, &left, true);
}

// Rebuilds the blocking offsets and the OCHT and SEGHT heights from the box, the PDs and the
// requested heights. The records are read up front because FBOCUP, FBSGUP, OCHT and SEGHT are
// overwritten near the end. Lengths are in 1/100 mm, while _REQHTDIR holds whole-number codes.
bool tomafileobj::recalcglazeblocking(bool htatpd) {
  eyepair a = readpair(*this, "HBOX"), b = readpair(*this, "VBOX");
  std::string dblr, dbll;
  omasplitpair(findvalue("DBL"), dblr, dbll);
  const int dbl = texttohundredths(dblr);
  const eyepair ipd = readpair(*this, "IPD"), npd = readpair(*this, "NPD");
  eyepair ocht = readpair(*this, "OCHT"), seght = readpair(*this, "SEGHT");
  eyepair reqht = readpair(*this, "_REQHT"), reqhtdir = readpair(*this, "_REQHTDIR", true);
  const eyepair fbsgup = readpair(*this, "FBSGUP"), fbocup = readpair(*this, "FBOCUP");

  if ((a.r == 0 && a.l == 0) || (b.r == 0 && b.l == 0)) {
    tradiilist right, left;
    (void)parsetraces(omalist, right, left, true);
    for (tradiilist* e : {&right, &left})
      if (e->readcount() > 10 && e->a == 0) e->findabed();
    a = {right.a, left.a};
    b = {right.b, left.b};
  }
  // Box width plus DBL in whole millimetres, using the left width when the right one is 0: 5200 +
  // 1800 gives 70.
  auto framepdmm = [&]() {
    return a.r != 0 ? roundint((a.r + dbl) / 100.0L) : roundint((a.l + dbl) / 100.0L);
  };

  eyepair boxht;
  eyepair arocht, arseght, reqbox;
  if (htatpd) {
    // One trace serves both eyes: the right shape, or the mirror image of the last block read when
    // the right one is incomplete.
    tradiilist trace;
    (void)extractradiilistfromomalist(trace, omalist, true);
    const int framepd = framepdmm();
    arocht = readpair(*this, "_AROCHT");
    arseght = readpair(*this, "_ARSEGHT");
    reqbox = readpair(*this, "_REQBOX");
    auto eye = [&](int& bh, int req, int pd, int dir, int& oc, int& sg, int rb, int& aro,
                   int& ars) {
      if (req == 0) {
        bh = 0;
        return;
      }
      bh = trace.calcboxht(req, pd, framepd * 100, dir);
      const int d = oc - sg;
      oc = bh;
      sg = bh + d;
      // rb is the box height stored by _REQBOX. The _AROCHT and _ARSEGHT heights move by the same
      // step as the box height: from 2000 to 2150 adds 150. Writing boxht to _REQBOX below makes
      // the next run count from there.
      if (rb != 0) {
        const int e = bh - rb;
        aro += e;
        ars += e;
      }
    };
    eye(boxht.r, reqht.r, ipd.r, reqhtdir.r, ocht.r, seght.r, reqbox.r, arocht.r, arseght.r);
    eye(boxht.l, reqht.l, ipd.l, reqhtdir.l, ocht.l, seght.l, reqbox.l, arocht.l, arseght.l);
  } else {
    boxht = reqht;
  }

  std::string ltypr, ltypl;
  omasplitpair(findvalue("LTYP"), ltypr, ltypl);
  // A type naming neither SV nor PR counts as segmented, an empty LTYP included.
  auto segmented = [](const std::string& ltyp) {
    return posnocase("SV", ltyp) == 0 && posnocase("PR", ltyp) == 0;
  };
  // Derives a missing direction code from the signed offset on record, FBSGUP for segmented lenses
  // and FBOCUP for others: -150 becomes height 150 with code 2, while 0 or more gets code 1. An
  // eye that has a code, or has no OCHT, is left alone.
  auto required = [&](int& req, int& dir, int oc, bool seg, int sgup, int ocup) {
    if (dir != 0 || oc == 0) return;
    req = seg ? sgup : ocup;
    dir = req >= 0 ? 1 : 2;
    req = std::abs(req);
  };
  required(reqht.r, reqhtdir.r, ocht.r, segmented(ltypr), fbsgup.r, fbocup.r);
  required(reqht.l, reqhtdir.l, ocht.l, segmented(ltypl), fbsgup.l, fbocup.l);

  int framepd = framepdmm();
  setomatag("FBFCUP", "0.00;0.00");
  setomatag("FBFCIN", "0.00;0.00");
  // One depth serves both eyes, rounded to 0.1 mm: 3847 becomes 3850.
  int depth = b.r != 0 ? b.r : b.l;
  depth = roundint(depth / 10.0L) * 10;
  auto dirchar = [](int dir) { return inttotext(dir).front(); };
  const eyepair rise{htdirtorise(reqht.r, dirchar(reqhtdir.r), depth),
                     htdirtorise(reqht.l, dirchar(reqhtdir.l), depth)};
  // Half the gap between the frame PD and twice the monocular PD. framepd is captured by reference
  // and scaled from mm to 1/100 mm by the first call; the test against 100 keeps later calls from
  // scaling it again. With framepd 70 and mono 3200, (7000 - 6400) / 2 gives 300.
  auto inset = [&framepd](int pd) {
    if (framepd < 100) framepd *= 100;
    const int mono = pdtomonopd(pd, framepd);
    return (framepd - 2 * mono) / 2;
  };
  const int ir = inset(ipd.r), il = inset(ipd.l), nr = inset(npd.r), nl = inset(npd.l);
  setomatag("FBOCUP", pointpair(rise));
  setomatag("FBOCIN", pointpair({ir, il}));
  setomatag("FBSGUP", pointpair(rise));
  setomatag("FBSGIN", pointpair({nr, nl}));
  setomatag("FCOCUP", pointpair(rise));
  setomatag("FCOCIN", pointpair({ir, il}));
  setomatag("FCSGUP", pointpair(rise));
  setomatag("FCSGIN", pointpair({nr, nl}));
  const eyepair d{ocht.r - seght.r, ocht.l - seght.l};
  // Height reference 3 ("Above RIM") keeps the height as given.
  const eyepair newocht{reqhtdir.r == 3 ? ocht.r : depth / 2 + rise.r,
                        reqhtdir.l == 3 ? ocht.l : depth / 2 + rise.l};
  // rise counts from the middle of the box: depth 3850 and rise 200 give 1925 + 200 = 2125.
  setomatag("OCHT", pointpair(newocht));
  setomatag("SEGHT", pointpair({newocht.r + d.r, newocht.l + d.l}));
  if (htatpd && (reqbox.r != 0 || reqbox.l != 0)) {
    setomatag("_AROCHT", pointpair(arocht));
    setomatag("_ARSEGHT", pointpair(arseght));
    setomatag("_REQBOX", pointpair(boxht));
  }
  return true;
}
