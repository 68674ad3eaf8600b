// Frame measurements, shape source, lenses and their treatments, lens-to-frame families,
// remote edging and the thickness and base instructions of an order, with the record's small
// product queries.
#include <cmath>
#include <cstdlib>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "catalogue/lensdetail.h"
#include "catalogue/techdetail.h"
#include "catalogue/treatdetail.h"
#include "order/frametypes.h"
#include "order/inputdefn.h"
#include "order/labunits.h"
#include "order/qzrdatadefn.h"
#include "platform/textcodec.h"
#include "traces/lensoptics.h"

namespace {

bool given(const std::string& s) { return !s.empty(); }

// The frame PD of an order in whole mm by its shape source (see tQZRDatadefn::calcframepd).
int framepdof(const tInputdefn& i) {
  // With a current order record its own calculation answers and i is not read; the rest serves
  // only when there is no record.
  if (const tQZRDatadefn* q = getcurrentdatadefn()) return q->calcframepd();
  const int a = texttohundredths(i.framea), dbl = texttohundredths(i.framedbl);
  // In the default rounding mode a half goes to the even number: 50.00 and 18.50 give 68.5 and so
  // 68, while 51.00 and 18.50 give 69.5 and so 70.
  const int sum = static_cast<int>(std::nearbyint((a + dbl) / 100.0));
  switch (texttoint(i.shapesource)) {
    // A zero result means that the frame PD is unknown, and InpCheckFrame then compares nothing
    // with it.
    case 0: return a == 0 || dbl == 0 ? 0 : sum;
    case 1: case 2: case 4: case 5: return sum;
    // A library frame with a measurement missing falls back on the library's own eye size and
    // bridge, which are read as whole millimetres.
    case 3: return a == 0 || dbl == 0 ? texttoint(i.libframeeye) + texttoint(i.libframedbl) : sum;
    default: return 0;
  }
}

}  // namespace

// ---- Frame ------------------------------------------------------------------------------------

void tInputdefn::InpCheckFrame(bool Submitcheck, bool frameaentered, bool framebentered, bool framedblentered,
                               const std::string& LabRemindepth, bool checksmallframe, const std::string& FrameAlab,
                               const std::string& Frameblab, const std::string& Framedbllab,
                               const userconstdefn& Amess) {
  // Findings gather in e, which replaces Frameerrlab at the end. The four notes cleared here are
  // kept apart from it, so that a note from an earlier run does not outlive the measurement that
  // caused it.
  const tDefaultsdefn& def = Inpdefaults;
  std::string e;
  Smalldepthlab.clear();
  SmallWidthlab.clear();
  Smalldbllab.clear();
  Shapepdlab.clear();
  const int source = texttoint(shapesource);
  if (Submitcheck && source == 3 && frameaentered && framebentered && framedblentered) Submitcheck = false;
  // Order type 41 and the sources 0 and 4 skip both the measurement ranges and the PD comparison;
  // the frame type is still looked at.
  const bool checked = texttoint(ordertypecode) != 41 && (source == 1 || source == 2 || source == 3 || source == 5);
  if (checked) {
    if (frameaentered || Submitcheck)
      checkvalue(e, framea, def.MinFrameWidth, def.MaxFrameWidth, 0.1, FrameAlab, Amess);
    if (framebentered || Submitcheck) {
      const int amm = texttohundredths(framea) / 100;
      // The greatest depth follows the width: a width of 50 mm allows 62 mm. A width under 3 mm,
      // an empty one presumably read as zero included, gives no usable guide, so 60 is taken.
      // MaxFrameDepth caps either figure.
      int upper = texttohundredths(framea) < 300 ? 60 : amm + 12;
      if (upper > def.MaxFrameDepth) upper = def.MaxFrameDepth;
      int lower = 15;
      // The lower limit ends as the greatest of 15, MinFrameDepth and, for remote edging only, the
      // lab's least depth.
      if (texttoint(ordertypecode) == 11 && texttoint(LabRemindepth) > lower) lower = texttoint(LabRemindepth);
      if (def.MinFrameDepth > lower) lower = def.MinFrameDepth;
      checkvalue(e, frameb, lower, upper, 0.1, Frameblab, Amess);
      // These are notes, not errors: they leave e alone and do not stop the later checks. The
      // bridge limit includes its end, so 12.00 raises a note, while a depth of exactly 20.00 or a
      // width of exactly 35.00 does not.
      if (checksmallframe) {
        if (given(frameb) && texttohundredths(frameb) < 2000) Smalldepthlab = Amess.Smalldepthmess;
        if (given(framea) && texttohundredths(framea) < 3500) SmallWidthlab = Amess.Smallwidthmess;
        if (given(framedbl) && texttohundredths(framedbl) <= 1200) Smalldbllab = Amess.Smalldblmess;
      }
    }
    if (framedblentered || Submitcheck) {
      if (given(framedbl))
        checkvalue(e, framedbl, 1, def.MaxDBl, 0.1, Framedbllab, Amess);
      else
        e = std::string("Missing") + " " + Framedbllab;
    }
  }
  // The code set here is read later by the lens family and thickness checks, so they depend on
  // this having followed the last change of frametype.
  frametypecode = frametypefromstr(frametype);
  // An order by diameter may go without a frame type.
  if (frametypecode < 0 && e.empty() && source != 0) e = std::string("Frame type") + " " + "needs a selection";
  // A standard shape needs a frame name or a Shapeselected of 99.
  if (e.empty() && framename.empty() && Shapeselected != 99 && source == 1) e = Amess.Selectshapemess;
  if (e.empty() && checked && (given(rpd) || given(lpd))) {
    const int f = framepdof(*this);
    if (f != 0) {
      // A frame PD outside 35 to 95 mm points to a wrong width or bridge. Both are tested again to
      // name the one at fault, the bridge now against 35 instead of MaxDBl; if each passes alone,
      // the message names the pair.
      if (f < 35 || f >= 96) {
        checkvalue(e, framedbl, 1, 35, 0.1, Framedbllab, Amess);
        if (e.empty()) checkvalue(e, framea, def.MinFrameWidth, def.MaxFrameWidth, 0.1, FrameAlab, Amess);
        if (e.empty()) e = Amess.Invalidmess + " " + FrameAlab + "/" + Framedbllab;
      } else {
        const int r = given(rpd) ? pdtomonopd(texttohundredths(rpd), f) : 0;
        const int l = given(lpd) ? pdtomonopd(texttohundredths(lpd), f) : 0;
        // With one eye's PD only, that value is doubled to stand for both: 3200 gives 6400. This
        // total is in hundredths while f is in whole millimetres, hence the factor of 100 below.
        const int t = given(rpd) && given(lpd) ? r + l : 2 * (given(rpd) ? r : l);
        // Wider frame PDs may fall further short of the patient's. A frame PD of 68 allows 800, so
        // a total of 7600 still passes and 7700 gives the message.
        int allowance = 500;
        if (f > 75)
          allowance = 1000;
        else if (f > 70)
          allowance = 900;
        else if (f > 65)
          allowance = 800;
        else if (f > 60)
          allowance = 700;
        // PassUnusualvalues waives this test but not the upper limit that follows.
        if (f * 100 < t - allowance && !PassUnusualvalues) e = Amess.Shapebelowpdmess;
        // The width in whole millimetres, a width typed with decimals included.
        const int limit = texttoroundint(framea) > 60 ? 3500 : 2600;
        // The frame PD may exceed the total by 26 mm, or by 35 mm for widths above 60. With a
        // width of 52, a frame PD of 70 and a total of 4300, the excess of 2700 is reported.
        if (f * 100 - t > limit) e = Amess.Invalidmess + " PD";
      }
    }
  }
  // Assigned even when e is empty, which removes the finding of an earlier run.
  Frameerrlab = e;
}

// ---- Shape source -----------------------------------------------------------------------------

void tInputdefn::InpCheckShapeSource(const std::string& Ordertypelab, const std::string& Sourcelab,
                                     const userconstdefn& amess) {
  const tQZRDatadefn* q = getcurrentdatadefn();
  const userconstdefn& own = q ? q->messdata.inpmess : amess;
  // Trace problems come first, in this order, and each one returns at once, so the order type
  // label keeps whatever it held.
  if (Tracehasinsufficientpoints) {
    ShapeSourceerrlab = own.InsufficientPointsmess;
    return;
  }
  if (Traceismissing) {
    ShapeSourceerrlab = own.Missingtracemess;
    return;
  }
  if (given(Traceerrlab)) {
    ShapeSourceerrlab = Traceerrlab;
    return;
  }
  std::string e;
  const int source = texttoint(shapesource);
  if (texttoint(ordertypecode) == 21) {
    // Only this method's own earlier messages are taken off the two labels. The search by message
    // text leaves other findings on oterrlab in place, and a new one is written only when that
    // label is empty.
    if (ShapeSourceerrlab == amess.Selectframemess) ShapeSourceerrlab.clear();
    if (posnocase(amess.notcompatiblemess, oterrlab) > 0) oterrlab.clear();
    if (source != 1 && source != 2 && source != 3 && oterrlab.empty()) {
      // With a current record the lenses are judged from its order data, not from this object.
      const tInputdefn& cur = q ? q->inp : *this;
      const bool r = q ? q->rightentered() : (given(rlenscode) || rightentered());
      const bool l = q ? q->leftentered() : (given(llenscode) || leftentered());
      // Supplying a frame with a source other than 1, 2 or 3 conflicts only when an entered eye
      // lacks its finright or finleft flag. The lab's diameter setting lifts this for source 0,
      // and forcedia lifts it for any source.
      const bool uncutlens = (r && !cur.finright) || (l && !cur.finleft);
      const bool diaallowed = q && q->Usersessiondata && q->Usersessiondata->LabAllowSupplyFrameWithDia && source == 0;
      if (uncutlens && !diaallowed && !cur.forcedia)
        oterrlab = Ordertypelab + " / " + Sourcelab + " " + amess.notcompatiblemess;
    }
  }
  if (source == 3 && libframecode.empty()) e = amess.Selectframemess;
  if (source < 0 || source > 5) e = amess.Selectmess + " " + Sourcelab;
  // An insufficient points message already on the label stays; any other text is replaced, by the
  // empty text when the source passes.
  if (ShapeSourceerrlab != own.InsufficientPointsmess) ShapeSourceerrlab = e;
}

// Says whether order type and shape source go together, without writing to a label. Type 11 with
// source 1 and no loaded OMA gives false, unless oterrlab already holds a finding, in which case
// that rule is skipped.
bool tInputdefn::CheckOTandShapeSource(bool edgedneedsashape, bool omaloaded) {
  bool result = true;
  const int ot = texttoint(ordertypecode), source = texttoint(shapesource);
  if (ot == 11 && oterrlab.empty()) result = omaloaded || source == 2;
  // Supplying a frame from a source other than the library still needs a library frame code, and
  // then only diameter or standard shape will do.
  if (ot == 21 && source != 3) result = given(libframecode) && (source == 0 || source == 1);
  // A diameter alone gives no outline to edge to, so a glazed order fails here when its edged
  // lenses need a shape.
  if (result && source == 0 && edgedneedsashape) result = !Glazedorder();
  return result;
}

// ---- Lens families, remote edging ------------------------------------------------------------

void tInputdefn::inpchecklensframefamily(const std::string& arlensfamily, const std::string& allensfamily,
                                         const std::string& framefamily, StringList& errorlist,
                                         const userconstdefn& amess, const std::string& arimlessbanstr,
                                         const std::string& asuprabanstr, bool /*amendmode*/) {
  const std::string& M = amess.LensandFramenotcompatiblemess;
  // The lens's families form a colon-separated list, and one match with the frame's family,
  // ignoring case, is enough: "A:B" accepts a frame of family "b". No match adds a single message.
  auto familytest = [&](const std::string& families) {
    StringList items;
    splitline(families, items, ':');
    bool found = false;
    for (const std::string& item : items.Lines())
      if (platform::sametext(item, framefamily)) found = true;
    if (!found) errorlist.Add(M);
  };
  // The strict check treats a lens without a family as an error when the frame has one; the other
  // branch lets such a lens pass.
  if (Inpdefaults.Strictfamilycheck) {
    if (given(framefamily)) {
      if (rightentered()) {
        if (arlensfamily.empty())
          errorlist.Add(framefamily + " " + M);
        else
          familytest(arlensfamily);
      }
      // The left eye is tested only when its families differ from the right's, so one cause is not
      // reported twice.
      if (allensfamily != arlensfamily && leftentered()) {
        if (allensfamily.empty())
          errorlist.Add(framefamily + " " + M);
        else
          familytest(allensfamily);
      }
    } else if ((rightentered() && arlensfamily.size() > 1) || (leftentered() && allensfamily.size() > 1)) {
      // The frame has no family here, so a lens family of two or more characters has nothing to
      // match. A family text of a single character is let through.
      errorlist.Add(M);
    }
  } else if (given(framefamily)) {
    if (given(arlensfamily) && rightentered()) familytest(arlensfamily);
    if (given(allensfamily) && allensfamily != arlensfamily && leftentered()) familytest(allensfamily);
  }
  const bool supra = frametypecode == 2 || frametypecode == 4;
  if (given(arimlessbanstr) || given(asuprabanstr)) {
    const std::string rmat = rlensmat ? std::string(1, rlensmat) : std::string();
    const std::string lmat = llensmat ? std::string(1, llensmat) : std::string();
    // A ban key is the material letter followed by the refractive index, so 'G' with 1500 gives
    // "G1500". A material of zero leaves the number alone, which then matches that index after any
    // letter.
    const std::string rc = rmat + inttotext(rrefindex), lc = lmat + inttotext(lrefindex);
    auto bantest = [&](const std::string& bans) {
      if (posnocase(rc, bans) > 0) errorlist.Add(M);
      if (lc != rc && posnocase(lc, bans) > 0) errorlist.Add(M);
    };
    if ((frametypecode == 3 || frametypecode == 8) && given(arimlessbanstr)) bantest(arimlessbanstr);
    if (supra) {
      // Materials G and M are refused on a supra frame without reading the supra ban text, which
      // serves for the other materials only.
      const bool rglassy = rlensmat == 'G' || rlensmat == 'M';
      const bool lglassy = llensmat != rlensmat && (llensmat == 'G' || llensmat == 'M');
      if (rglassy || lglassy)
        errorlist.Add(M);
      else if (given(asuprabanstr))
        bantest(asuprabanstr);
    }
  }
  // Stands outside the block above so that material M on a supra frame is refused even when both
  // ban texts are empty.
  if (supra && (rlensmat == 'M' || llensmat == 'M')) errorlist.Add(M);
}

void tInputdefn::inpcheckremoteedge(StringList& ADisallowedRemoteEdgelenslist, StringList& ARemoteEdgeonlylenslist,
                                    const userconstdefn& amess, StringList& errorlist) {
  const bool remote = texttoint(ordertypecode) == 11;
  // The two lists work in opposite directions: a remote edging order must not use a lens on the
  // first, and any other order must not use a lens on the second. Equal codes in both eyes give
  // one message.
  StringList& list = remote ? ADisallowedRemoteEdgelenslist : ARemoteEdgeonlylenslist;
  const std::string& message =
      remote ? amess.RemoteEdgenotallowedforthisLensmess : amess.RemoteEdgeOnlyallowedforthisLensmess;
  if (given(rlenscode) && list.IndexOf(rlenscode) >= 0) errorlist.Add(message);
  if (given(llenscode) && llenscode != rlenscode && list.IndexOf(llenscode) >= 0) errorlist.Add(message);
}

// ---- Thickness and base instructions ---------------------------------------------------------

std::string tInputdefn::Inpcheckspecins(bool /*submitcheck*/, const std::string& rsplab, const std::string& lsplab,
                                        const std::string& centrelab, const std::string& edgelab,
                                        const std::string& baselab, const userconstdefn& amess, bool relaxed) {
  // An order by diameter has no frame edge to satisfy, so the frame type does not raise its
  // limits.
  const bool shaped = texttoint(shapesource) != 0;
  const std::array<int, 8>& edges = *labcalcvalues().stdedgedefaults;
  // Gives the standard edge of a frame type, in hundredths of a millimetre. Type 1 and an unknown
  // type, -1 included, take the metal value.
  auto stdedge = [&](int frametype) {
    switch (frametype) {
      case 0: case 5: return edges[labedgeplastic];
      case 2: return edges[labedgesupra];
      case 3: return edges[labedgerimless];
      case 4: return edges[labedgethicksupra];
      case 6: return edges[labedgeplasticsafety];
      case 7: return edges[labedgemetalsafety];
      case 8: return edges[labedgethickrimless];
      default: return edges[labedgemetal];
    }
  };
  // The least edge and centre a lens of these powers may be given.
  auto thickness = [&](std::string& e, const std::string& sph, const std::string& cyl, const std::string& edge,
                       int index, const std::string& centre) {
    if (given(edge) && !Inpdefaults.LabUsesMinEdge) {
      const int s = texttohundredths(sph), c = texttohundredths(cyl);
      // The lens counts as minus only when the sphere, and the sphere with the cylinder both added
      // and taken away, lie on the minus side of the limit, so the answer does not hang on the
      // sign used for the cylinder.
      const bool minus = s <= MinMinusEdge && s + c < MinMinusEdge && s - c < MinMinusEdge;
      int least = 0;
      if (minus) {
        const bool own = shaped && (frametypecode == 2 || frametypecode == 3 || frametypecode == 4 ||
                                    frametypecode == 8 || frametypecode == 6 || frametypecode == 7);
        least = own ? stdedge(frametypecode) : edges[labedgemetal];
        // A minus lens is thinnest at its centre, so its edge is never allowed below 2.00 mm,
        // however low the lab's standard is.
        if (least < 200) least = 200;
      } else if (shaped) {
        // Other lenses may go 0.30 mm under the frame's standard edge, but not under the metal
        // one. With a metal value of 180, a standard of 300 gives 270, while 200 gives 170 and is
        // raised to 180. Without a shape the limit stays 0.
        least = stdedge(frametypecode) - 30;
        if (least < edges[labedgemetal]) least = edges[labedgemetal];
      }
      if (texttohundredths(edge) < least) e = edgelab + " " + amess.Inappropriatemess;
    }
    if (e.empty() && given(centre)) {
      // The centre starts from 1.40 mm, or from the standard edge on the safety frame types 6 and
      // 7. An index below 1510 raises it to at least 2.00 mm unless LabUsesMinEdge is set: without
      // a safety frame, 1500 needs 200 and 1600 needs 140.
      int least = 140;
      if (shaped && (frametypecode == 6 || frametypecode == 7)) least = stdedge(frametypecode);
      if (least < 200 && index < 1510 && !Inpdefaults.LabUsesMinEdge) least = 200;
      if (texttohundredths(centre) < least) e = centrelab + " " + amess.Inappropriatemess + "(" + centre + ")";
    }
  };
  auto basetest = [&](std::string& e, const std::string& sph, const std::string& cyl, const std::string& base,
                      int index, const std::string& label) {
    double factor = 0;
    const int s = curveto1498(texttohundredths(sph), index, factor);
    const int c = curveto1498(texttohundredths(cyl), index, factor);
    const int d = defaultbasecurve(s, c, 90);
    const int g = texttohundredths(base);
    // This is the more positive of the two principal powers. Sphere 200 with cylinder -100 gives
    // 200, and with cylinder 100 gives 300.
    const int m = c < 0 ? s : s + c;
    // The base may lie at most 4.00 from the default curve. For a positive power it may also be at
    // most 0.50 flatter than that power: with m at 300, a base of 250 passes and 240 does not.
    if (std::abs(g - d) > 400 || (m > 0 && g + 50 < m) || (m <= 0 && g - m < -1000))
      e = label + " " + baselab + "(" + base + ") " + amess.Inappropriatemess;
  };

  std::string e;
  checkvalue(e, rcent, 0, 10, 0.1, rsplab + " " + centrelab, amess);
  checkvalue(e, redge, 0, 10, 0.1, rsplab + " " + edgelab, amess);
  checkvalue(e, rbase, 0, 20, 0.05, rsplab + " " + baselab, amess);
  checkvalue(e, lcent, 0, 10, 0.1, lsplab + " " + centrelab, amess);
  checkvalue(e, ledge, 0, 10, 0.1, lsplab + " " + edgelab, amess);
  checkvalue(e, lbase, 0, 20, 0.05, lsplab + " " + baselab, amess);
  // With both values set the thickness and base tests below are skipped, because e is no longer
  // empty.
  if (given(rcent) && given(redge))
    e = centrelab + " and " + edgelab + " " + amess.Centreandedgebothcannotbesetmess;
  // The relaxed mode drops the thickness and base tests but keeps the ranges and the rule against
  // setting both centre and edge.
  if (e.empty() && (given(redge) || given(rcent)) && !relaxed) thickness(e, rsph, rcyl, redge, rrefindex, rcent);
  if (e.empty() && given(rbase) && !relaxed) basetest(e, rsph, rcyl, rbase, rrefindex, rsplab);
  if (e.empty() && given(lcent) && given(ledge))
    e = centrelab + " & " + edgelab + " " + amess.Centreandedgebothcannotbesetmess;
  if (e.empty() && (given(ledge) || given(lcent)) && !relaxed && !Inpdefaults.LabUsesMinEdge)
    thickness(e, lsph, lcyl, ledge, lrefindex, lcent);
  if (e.empty() && given(lbase) && !relaxed) basetest(e, lsph, lcyl, lbase, lrefindex, lsplab);
  // The caller gets the same text as the label, and an empty one clears an earlier finding.
  Specinserrlab = e;
  return e;
}

// ---- Small product queries --------------------------------------------------------------------

bool tInputdefn::check_exclusions(const std::string& exclusions, const std::string& hasexclusions,
                                  const std::string& nullcode) const {
  // True means that nothing is excluded, so an empty exclusion text settles it at once.
  if (exclusions.empty()) return true;
  StringList excl, has;
  splitline(exclusions, excl, ':');
  splitline(hasexclusions, has, ':');
  // An empty treatment code is no treatment, as the not-wanted code is.
  auto chosen = [&](const std::string& code) { return given(code) && !platform::sametext(code, nullcode); };
  bool result = true;
  for (const std::string& h : has.Lines()) {
    if (!result) break;
    // This entry and the next look at the treatments of the order itself, and one eye with a
    // chosen treatment is enough to fail.
    if (platform::sametext(h, "HAS TINT") && (chosen(rtintcode) || chosen(ltintcode))) result = false;
    if (platform::sametext(h, "HAS UV") && (chosen(ruvcode) || chosen(luvcode))) result = false;
    for (const std::string& x : excl.Lines())
      if (posnocase(h, x) > 0) result = false;
  }
  return result;
}

// Answers are separated by '|', each with a name and a right and left value. The name is matched
// without regard to case or outer spaces, and the first match is final even when its value is
// empty. Eye 1 takes the left value and any other number the right.
std::string tInputdefn::findfreeform(const std::string& field, int eyecode) const {
  StringList lines;
  splitline(freeformanswerstr, lines, '|');
  for (const std::string& line : lines.Lines()) {
    if (!platform::sametext(platform::trimmed(namepart(line)), field)) continue;
    std::string r, l;
    splitpair(line, r, l);
    return eyecode == 1 ? l : r;
  }
  return "";
}

// The user's own tint description goes before the other one. An eye code other than 0 or 1 gives
// the empty text.
std::string tInputdefn::gettintdescrip(int eyecode) const {
  if (eyecode == 0) return given(rusertintdescrip) ? rusertintdescrip : rtintdescrip;
  if (eyecode == 1) return given(lusertintdescrip) ? lusertintdescrip : ltintdescrip;
  return "";
}

// ---- Lenses and treatments against the catalogue ---------------------------------------------

void tQZRDatadefn::inpchecklens() {
  inp.Notwantedcode = getmess("None");
  tdataobj& d = *dataobj;
  const std::string& route = Usersessiondata->LabLensRoute;
  auto lensvalid = [&](const std::string& code, const std::string& descrip) {
    // Without a code the lens is valid only if its description is empty too, since a description
    // alone names nothing that can be looked up.
    if (code.empty()) return descrip.empty();
    lens_detaildefn rec;
    if (!d.Readlensdata(code, rec, false)) return false;
    return inp.CheckLensRoute(code, rec.inmanuf, route);
  };
  const bool rightok = lensvalid(inp.rlenscode, inp.rlensdescrip);
  // Equal codes share one result, which spares a second read of the catalogue.
  const bool leftok = inp.llenscode == inp.rlenscode ? rightok : lensvalid(inp.llenscode, inp.llensdescrip);
  const std::string invalidlens = getmess("Invalid") + " " + getmess("Lens");
  inp.rlenserrlab = rightok ? std::string() : invalidlens;
  inp.llenserrlab = leftok ? std::string() : invalidlens;

  // The order matters: the labels below read the results in pairs, 0 and 1 for coats, 2 and 3 for
  // tints, 4 and 5 for UV.
  std::string* codes[6] = {&inp.rcoatcode, &inp.lcoatcode, &inp.rtintcode, &inp.ltintcode, &inp.ruvcode, &inp.luvcode};
  bool valid[6];
  // A code that stands for no treatment is valid from the start; the others must turn up in the
  // list.
  for (int i = 0; i < 6; ++i) valid[i] = inp.inpnullcode(*codes[i]);
  if (d.TreatDatalist.Empty()) (void)d.LoadTreatlist();
  treatdetaildefn t;
  // Rows are read from 1, so row 0 is not taken as a treatment. One pass serves all six codes.
  for (int row = 1; row < d.TreatDatalist.Count(); ++row) {
    t.treatdecode(d.TreatDatalist.Strings(row));
    for (int i = 0; i < 6; ++i)
      if (*codes[i] == t.incode) valid[i] = true;
  }
  inp.coaterrlab = valid[0] && valid[1] ? std::string() : getmess("Invalid") + " " + getmess("Coat");
  inp.tinterrlab = valid[2] && valid[3] ? std::string() : getmess("Invalid") + " " + getmess("Tint");
  inp.uverrlab = valid[4] && valid[5] ? std::string() : getmess("Invalid") + " " + getmess("UV");
  if (d.TechnicalExists) {
    // A lens marked invirtuallens needs the other eye's sphere as well. The message goes to the
    // eye that lacks it and replaces the lens result set above.
    if (d.RTechdata->d.invirtuallens && inp.lsph.empty()) inp.llenserrlab = getmess("Left") + " " + getmess("Missing");
    if (d.LTechdata->d.invirtuallens && inp.rsph.empty()) inp.rlenserrlab = getmess("Right") + " " + getmess("Missing");
  }
}

// Adds its findings to the caller's list and returns whether that list is empty, so entries
// already there on the way in also give false.
bool tQZRDatadefn::checkvalidtreatments(StringList* errorlist, bool /*simplecheck*/) {
  if (!errorlist) return false;
  tdataobj& d = *dataobj;
  auto set = [](const std::string& s) { return !s.empty() && s != "0"; };
  auto eyecheck = [&](const lens_detaildefn& ld, const std::string& coat, const std::string& tint,
                      const std::string& uv) {
    std::string rq = set(ld.incoatreqd) ? ld.incoatreqd : std::string();
    bool tintrequired = false;
    // The requirement may be "TINT" alone or have ":TINT" among other items. "AR:TINT" sets
    // tintrequired and leaves "AR" as the coat requirement.
    if (platform::sametext(rq, "TINT")) {
      tintrequired = true;
      rq.clear();
    } else if (rq.find(":TINT") != std::string::npos) {
      tintrequired = true;
      std::string::size_type at;
      while ((at = rq.find(":TINT")) != std::string::npos) rq.erase(at, 5);
    }
    // A missing coat is reported only if the lens can take an AR or a hard coat at all; the tint
    // below follows the same rule.
    if (nullcode(coat) && given(rq) && (set(ld.inarcoat) || set(ld.inhardcoat)))
      errorlist->Add(getmess("Coat") + " " + getmess("Wanted"));
    if (nullcode(tint) && tintrequired && set(ld.intint)) errorlist->Add(getmess("Tint") + " " + getmess("Wanted"));

    std::string coatbrand, coattype, tintbrand, uvbrand;
    // An absent treatment counts as found, so the search ends as soon as the treatments really
    // chosen have been met.
    bool coatfound = nullcode(coat), tintfound = nullcode(tint), uvfound = nullcode(uv);
    if (d.TreatDatalist.Empty()) (void)d.LoadTreatlist();
    treatdetaildefn t;
    for (int row = 1; row < d.TreatDatalist.Count() && !(coatfound && tintfound && uvfound); ++row) {
      t.treatdecode(d.TreatDatalist.Strings(row));
      if (!coatfound && platform::sametext(t.incode, coat)) {
        coatfound = true;
        coatbrand = t.inbrand;
        coattype = t.intype;
      }
      if (!tintfound && platform::sametext(t.incode, tint)) {
        tintfound = true;
        tintbrand = t.inbrand;
      }
      if (!uvfound && platform::sametext(t.incode, uv)) {
        uvfound = true;
        uvbrand = t.inbrand;
      }
    }
    auto ft = [&](const std::string& allowed, const std::string& code, std::string brand,
                  const std::string& label) -> std::string {
      // A treatment without a brand counts as family "1". Allowed "1:3" accepts brand "3", while
      // allowed "2" with an empty brand is compared with "1" and gives the Different Family
      // message. An allowed value of "0" refuses every treatment of that kind.
      if (brand.empty()) brand = "1";
      if (allowed == "0" && !nullcode(code)) return getmess(label) + " " + getmess("Not allowed");
      StringList a, b;
      splitline(allowed, a, ':');
      splitline(brand, b, ':');
      std::string found;
      if (firstcommonitem(a, b, found)) return "";
      return getmess("Invalid") + " " + getmess(label) + " (" + getmess("Different") + " Family " + allowed + " v " +
             brand + ")";
    };
    std::string finding;
    // The coat's type decides which field of the lens applies. A coat of another type, or one not
    // met in the list, gives no finding here.
    if (coattype == "0") finding = ft(ld.inarcoat, coat, coatbrand, "AR Coating");
    if (coattype == "1") finding = ft(ld.inhardcoat, coat, coatbrand, "Hard Coating");
    // The tint and UV tests run only while finding is empty, so this part adds at most one message
    // for an eye.
    if (finding.empty() && !nullcode(tint)) finding = ft(ld.intint, tint, tintbrand, "Tinting");
    if (finding.empty() && !nullcode(uv)) finding = ft(ld.inuv, uv, uvbrand, "UV");
    if (given(finding)) errorlist->Add(finding);
  };
  lens_detaildefn ld;
  // An eye takes part only when its sphere is filled in.
  if (given(inp.rsph)) {
    if (d.Readlensdata(inp.rlenscode, ld, false))
      eyecheck(ld, inp.rcoatcode, inp.rtintcode, inp.ruvcode);
    else
      errorlist->Add(getmess("Invalid") + " " + getmess("Lens"));
  }
  // A left eye with the same lens and treatments as the right would only repeat the right eye's
  // messages.
  const bool sameasright = inp.llenscode == inp.rlenscode && inp.lcoatcode == inp.rcoatcode &&
                           inp.ltintcode == inp.rtintcode && inp.luvcode == inp.ruvcode;
  if (given(inp.lsph) && !sameasright) {
    if (d.Readlensdata(inp.llenscode, ld, false))
      eyecheck(ld, inp.lcoatcode, inp.ltintcode, inp.luvcode);
    else
      errorlist->Add(getmess("Invalid") + " " + getmess("Lens"));
  }
  return errorlist->Empty();
}
