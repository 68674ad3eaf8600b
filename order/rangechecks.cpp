/*
 * Decides for each eye whether a blank from the catalogue's range lines suits the ordered power,
 * add, prism and diameter, and writes the chosen blank, the decentration and the errors back.
 * checkranges handles the right eye first, because the left may reuse its range list; for each eye
 * it fills q.inprangedatalist through Makerangedatalist and hands over to checkeye, which walks
 * the lines. The global supra limits may be widened on the way and are put back at the end.
 * infinishedrange runs the same check for finished lines alone and turns the diameters found into
 * a yes or no per eye.
 */
#include "order/rangechecks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "catalogue/dataobj.h"
#include "catalogue/detaillines.h"
#include "catalogue/lensdetail.h"
#include "catalogue/qzrrange.h"
#include "catalogue/rangedetail.h"
#include "catalogue/techdetail.h"
#include "order/labunits.h"
#include "order/qzrdatadefn.h"
#include "platform/textcodec.h"
#include "traces/lensoptics.h"
#include "traces/radiilist.h"

using platform::trimmed;

// The one set of hooks, made at the first call; the reference lets a caller install its own
// functions.
trangecheckhooks& rangecheckhooks() {
  static trangecheckhooks hooks;
  return hooks;
}

namespace {

std::string calctext(const std::string& s) {
  auto& h = rangecheckhooks().calcmessage;
  return h ? h(s) : s;
}

// The check's own hook when one is set, else the program's event pump (a windowed program
// installs its processEvents there; a headless one has none).
void processmessages() {
  auto& h = rangecheckhooks().processmessages;
  if (h)
    h();
  else
    processevents();
}

// Round half to even, as the platform's rounding does.
int roundeven(double x) { return static_cast<int>(std::nearbyint(x)); }
// Rounds to a multiple of 50, a tie going to the even count of fifties: 125 is 2.5 fifties and
// gives 100, 175 is 3.5 and gives 200.
int roundto50even(int x) { return roundeven(x / 50.0) * 50; }

// The supra limits a check found, put back when it ends, however it ends.
class suprarestore {
 public:
  suprarestore() : min_(supralimitmin), max_(supralimitmax) {}
  ~suprarestore() { putback(); }
  // May run early and again from the destructor; repeating it writes the same two values.
  void putback() const {
    supralimitmin = min_;
    supralimitmax = max_;
  }
  // A copy would write the limits back a second time, at the end of its own life, so copying is
  // barred.
  suprarestore(const suprarestore&) = delete;
  suprarestore& operator=(const suprarestore&) = delete;

 private:
  int min_, max_;
};

// The grid of one range line's rules; kept while the rule text stays the same.
class rangegridcache {
 public:
  // Parses the rules only when the text or the highcyl setting differs from the last call. loaded_
  // covers the first call, where an empty text would otherwise look already parsed. The reference
  // points at the cache's own grid, so the next load with another text changes what it shows.
  const rangedefn& load(const std::string& rangestr, bool highcyl) {
    if (!loaded_ || rangestr != text_ || highcyl != grid_.highcyl) {
      splitplain(rangestr, '|', grid_.rules);
      grid_.highcyl = highcyl;
      grid_.rulestodata(1);
      text_ = rangestr;
      loaded_ = true;
    }
    return grid_;
  }
  // The power must lie inside the area the grid covers and its cell must hold 1; either test alone
  // is not enough.
  bool holds(const std::string& rangestr, bool highcyl, int sph, int cyl) {
    const rangedefn& g = load(rangestr, highcyl);
    return g.withinsetrange(sph, cyl) && g.findsphcyldata(sph, cyl) == 1;
  }

 private:
  rangedefn grid_;
  std::string text_;
  bool loaded_ = false;
};

// Each thread has its own grid, which outlives a single check, so repeated checks of the same line
// skip the parsing.
rangegridcache& gridcache() {
  thread_local rangegridcache cache;
  return cache;
}

// The frame types for which checkeye applies the supra power limits or the centre thickness check.
bool edgesensitive(int frametypecode) {
  switch (frametypecode) {
    case 2: case 3: case 4: case 6: case 7: case 8: return true;
    default: return false;
  }
}

// Applies to frame types 6 and 7 only. Both sph and sph + cyl must lie within the safety limits
// and the size of the cylinder must not exceed maxsafetycyl; missing one of these breaks the rule.
bool breakssafety(int frametypecode, int sph, int cyl) {
  if (frametypecode != 6 && frametypecode != 7) return false;
  const auto inside = [](int p) { return p >= minsafetypower && p <= maxsafetypower; };
  return !(inside(sph) && inside(sph + cyl) && std::abs(cyl) <= maxsafetycyl);
}

// The per-eye values of the order, by reference, so one worker serves both eyes.
struct eyefields {
  int eye;  // 0 right, 1 left
  std::string &sph, &cyl, &axis, &add, &physicaldia, &maxpossdia, &catsupp, &decbyprism;
  std::string &pd, &nearpd, &boxht, &ht, &lenscode, &manuf, &hprism, &vprism, &hprismdir, &vprismdir, &sprism;
  int &catdia, &htdircode, &index, &lensform, &labsupplyformcode;
  bool &couldbefinished, &availableonlyinfinished;
  int &catsag, &physag;
  std::unique_ptr<lens_techdefn>& techdata;
  const std::string& rxcentcalc;
  int rxcentsupra;
};

eyefields righteye(tQZRDatadefn& q) {
  tInputdefn& i = q.inp;
  // The values are matched to the members by position. Many neighbours are of the same string
  // type, so a swapped pair would still compile; keep this order and that of lefteye equal to the
  // struct.
  return {0, i.rsph, i.rcyl, i.raxis, i.radd, i.rphysicaldia, i.rmaxpossdia, i.rcatsupp, i.rdecbyprism,
          i.rpd, i.rnearpd, i.rboxht, i.rht, i.rlenscode, i.rmanuf, i.rhprism, i.rvprism, i.rhprismdir,
          i.rvprismdir, i.rsprism, i.rcatdia, i.rhtdircode, i.rrefindex, i.rlensform, i.rlabsupplyformcode,
          i.rcouldbefinished, i.ravailableonlyinfinished, i.Finsubs.rcatsag, i.Finsubs.rphysag,
          q.dataobj->RTechdata, i.Rcalc.cent, q.SupraData.RRxcent};
}

eyefields lefteye(tQZRDatadefn& q) {
  tInputdefn& i = q.inp;
  return {1, i.lsph, i.lcyl, i.laxis, i.ladd, i.lphysicaldia, i.lmaxpossdia, i.lcatsupp, i.ldecbyprism,
          i.lpd, i.lnearpd, i.lboxht, i.lht, i.llenscode, i.lmanuf, i.lhprism, i.lvprism, i.lhprismdir,
          i.lvprismdir, i.lsprism, i.lcatdia, i.lhtdircode, i.lrefindex, i.llensform, i.llabsupplyformcode,
          i.lcouldbefinished, i.lavailableonlyinfinished, i.Finsubs.lcatsag, i.Finsubs.lphysag,
          q.dataobj->LTechdata, i.LCalc.cent, q.SupraData.LRxcent};
}

// The smallest decentration (1/100 mm) up to maxdec that lets a blank of catdia cover the shape
// needed at reqdia; 999999 when none does.
int finddecentration(tQZRDatadefn& q, const eyefields& e, int maxdec, int catdia, int reqdia) {
  const tradiilist& shape = *q.inpshapelist;
  const int framepd = roundto50even(shape.a + shape.dbl);
  int pd = texttohundredths(e.pd), nearpd = texttohundredths(e.nearpd);
  // A missing PD is taken from the near PD, so an order with only one of them can still be worked
  // out.
  if (pd == 0) pd = nearpd;
  if (nearpd == 0) nearpd = pd;
  const int hdec = pdtodecentration(pdtodecentration(pd, framepd), framepd);
  const int height = texttohundredths(e.boxht.empty() ? e.ht : e.boxht);
  const int halfb = shape.b / 2;
  // Turns the height into an offset by its direction code. With half of b at 2000 and a height of
  // 2200, code 3 gives 200, code 4 gives -200, code 2 gives -2200 and other codes leave 2200.
  int vdec = height;
  switch (e.htdircode) {
    case 3: vdec = height - halfb; break;
    case 4: vdec = halfb - height; break;
    case 2: vdec = -height; break;
    default: break;
  }
  vdec = roundto50even(vdec);
  const std::string glaze = e.techdata ? e.techdata->d.inGlazeAllow : std::string();
  const int allowance =
      labsafetyallowance(glaze, q.Usersessiondata->LabSafetyAllowance, q.inp.squeezein == "1");
  const int msu0 = shape.calcmsu(allowance, hdec, vdec);
  // The limit the decentred shape must stay under. For a 65 blank, a needed 70 and msu0 of 7000 it
  // is 6400 + 7000 - 7000 = 6400, so decentring must gain the missing 5 mm and more than 1 mm
  // besides.
  const int margin = (catdia - 1) * 100 + msu0 - reqdia * 100;
  // Tries half-millimetre steps upwards from zero, so the first hit is the smallest decentration.
  for (int d = 0; d <= maxdec; d += 50)
    if (shape.calcmsu(allowance, hdec - d, vdec) < margin) return d;
  return 999999;
}

// Only finished ranges among the lines up to the first surfaced one.
bool onlyfinishedranges(tQZRDatadefn& q) {
  bool sawF = false, sawV = false;
  rangesdetaildefn r;
  for (const std::string& line : *q.inprangedatalist) {
    r.rangesdecode(line);
    if (r.inrangetype == "F") sawF = true;
    if (r.inrangetype == "V") {
      sawV = true;
      break;
    }
  }
  // A list with neither type gives false, and so does a lab that uses one code for finished and
  // surfaced lenses, since a finished line then says nothing against surfacing.
  bool result = !sawV && sawF && !q.Usersessiondata->LabusesSamecodeforFinandRx;
  if (result && q.Usersessiondata->Labwithoutglazing) result = q.inp.ordertypecode != "11";
  return result;
}

struct eyecontext {
  // A reference to the parameter of checkranges: checkeye may switch it off, and checkranges sets
  // it again before the left eye.
  bool& checkfinished;
  bool checkrx;
  const std::string& Sphlab;
  const std::string& Cyllab;
  bool apref70;
  int prism;
  std::string prismtext;
};

// Works in stages A to E: the first range line that fits in full ends the search, while smaller
// usable blanks are held in subst as second choice. Results go into the order through e and into
// q.Rangecheck, and at most one line is added to errorlist. Diameters are whole millimetres here,
// while powers, prism and decentration are in hundredths.
void checkeye(tQZRDatadefn& q, eyefields& e, eyecontext& c, StringList& errorlist, StringList& loglist) {
  tInputdefn& inp = q.inp;
  usersessiondefn& u = *q.Usersessiondata;
  rangegridcache& grid = gridcache();
  const int reqdia = texttoint(e.physicaldia);
  const int add = texttohundredths(e.add);
  const int prism = c.prism;
  const int sph = texttohundredths(e.sph), cyl = texttohundredths(e.cyl);
  const int axis = texttoroundint(e.axis);
  const int decreq = texttohundredths(e.decbyprism);
  const bool pluspower = sph > 0 || sph + cyl > 0;
  const std::string eyeword = q.getmess(e.eye == 0 ? "Right" : "Left");
  const std::string cylpart = e.cyl.empty() ? std::string() : c.Cyllab + ":" + e.cyl;
  StringList notes;

  // A. No range lines.
  if (q.inprangedatalist->Empty()) {
    loglist.Add("No range data");
    // Without lines only the safety power rule can raise an error; the return comes before the
    // eye's catalogue diameter and supplier are reset, so they keep their values.
    if (breakssafety(inp.frametypecode, sph, cyl)) {
      const std::string diapart =
          e.physicaldia.empty() ? std::string() : q.messdata.inpmess.Diametermess + ":" + e.physicaldia;
      errorlist.Add(q.getmess("Invalid Power") + " (" + c.Sphlab + ":" + e.sph + " " + cylpart + " " + diapart + ")");
    }
    return;
  }

  // B. Preparation.
  e.catsupp.clear();
  e.catdia = 0;
  int largest = 0;
  std::string largestsupp;
  e.couldbefinished = false;
  bool sawF = false, sawV = false, acceptedF = false, inrange = false, anyaddok = false, anyprismok = false,
       tested = false;
  int smallfit = 0, subst = 0, substdec = 0;
  std::string smallfitsupp, substsupp, maxprismtext, availabletext;
  // Finished blanks come into question only without add and prism. finishedfirst keeps the answer
  // from before the supra limits are looked at, so stage E can tell that those limits were the
  // cause.
  bool eligible = add == 0 && prism == 0;
  const bool finishedfirst = c.checkfinished && eligible;
  bool supraframe = false;
  if (edgesensitive(inp.frametypecode)) {
    supraframe = true;
    if (!q.SupraData.IntelligentSupra) {
      const auto outside = [](int p) { return p > supralimitmax || p < supralimitmin; };
      if (outside(sph - cyl) || outside(sph + cyl)) eligible = false;
      if (inp.NoRangecheck) eligible = true;
    }
  }
  bool switchedoff = false;
  if (!eligible) {
    // Remembers that finished lines had been asked for before they are switched off for this eye;
    // the frame type message in stage E depends on it.
    switchedoff = c.checkfinished;
    c.checkfinished = false;
  }
  const bool noshape = texttoint(inp.shapesource) == 0;
  const bool considernone =
      (!c.checkfinished && !c.checkrx) || breakssafety(inp.frametypecode, sph, cyl);

  // C. The line loop.
  bool found = false, thinfail = false;
  StringList considered;
  rangesdetaildefn r;
  if (!considernone) {
    for (int li = 0; li < q.inprangedatalist->Count() && !found; ++li) {
      r.rangesdecode((*q.inprangedatalist)[li]);
      // Type F needs checkfinished, V needs checkrx, S is never used and O only with
      // ConsiderOrderingRange; a line of another type is used. sawF and sawV are set even for
      // lines that are then skipped.
      bool use = true;
      if (r.inrangetype == "F") {
        sawF = true;
        use = c.checkfinished;
      } else if (r.inrangetype == "V") {
        sawV = true;
        use = c.checkrx;
      } else if (r.inrangetype == "S") {
        use = false;
      } else if (r.inrangetype == "O") {
        use = q.ConsiderOrderingRange;
      }
      const int dia = texttoint(r.india);
      const int saving = u.LabpicksSmallestdia ? 0 : q.Subs_Saving;
      if (!use) continue;
      // Taken before the fit is tested, so largest tells what the usable lines offer at best; the
      // messages and AllowOutsiderange rely on it.
      if (dia > largest) {
        largest = dia;
        largestsupp = r.insupplier;
      }
      int need = reqdia;
      // Dividing hundredths by 50 gives twice the value in whole millimetres: an infitth of 2.50
      // gives 5, so a required 70 falls to 65.
      if (u.UserCheckOpticalDia) need = reqdia - texttohundredths(r.infitth) / 50;
      int declimit = decreq, wiggle = 0;
      const bool decallowed = r.inprismfordecentration || r.indesigndecentre;
      const auto wigglerule = [&] {
        // Lets a finished blank be a few millimetres short. With a limit of 2 and a need of 65, a
        // 63 blank gets a wiggle of 2, a 62 blank none.
        if (u.FinishedWigglelimit != 0 && r.inrangetype == "F" && dia >= need - u.FinishedWigglelimit)
          wiggle = need - dia;
      };
      if (dia < need) {
        // Remembers a blank that suits the power but is too small, so that the message can blame
        // the diameter and name what is available.
        if (grid.holds(r.inrangestr, false, sph, cyl)) {
          smallfit = dia;
          smallfitsupp = r.insupplier;
        }
        if (c.apref70 || smallfit == dia) {
          if (decallowed && decreq == 0) {
            const int maxprism = texttohundredths(r.inprism);
            if (maxprism != 0 && prism < maxprism) {
              // Looks for the largest decentration whose induced prism, added to the ordered
              // prism, stays below the line's maximum. The first value tried is 1000, as the loop
              // subtracts 50 before testing; the lower bound ends a search that no value
              // satisfies.
              declimit = 1050;
              int induced = 0, angle = 0;
              do {
                declimit -= 50;
                decentrationprism(declimit, 0, sph, cyl, axis, induced, angle, e.eye);
              } while (!(prism + std::abs(induced) < maxprism) && declimit > -1000000);
            } else {
              declimit = 1000;
            }
          } else {
            wigglerule();
          }
        } else {
          wigglerule();
        }
      }
      // Stored as diameter=rules, so that the power test below can read the diameter as the name
      // and the rules as the value.
      considered.Add(r.india + "=" + r.inrangestr);
      const int dec = std::max(declimit, decreq);
      if (dia < need) {
        if (!noshape && decallowed) {
          // Decentring by dec gains twice as much in diameter: a 65 blank with dec 1000 counts as
          // 6500 + 2000 = 8500 and passes for a need of 70.
          if (dia * 100 + 2 * dec < need * 100 && wiggle == 0) continue;
        } else if (wiggle == 0) {
          continue;
        }
      }
      // Reaching this point means the diameter will do, so inrange is set; the old value is kept
      // because the power test may have to take that back.
      const bool previnrange = inrange;
      if (r.inrangetype == "F") acceptedF = true;
      inrange = true;

      // Add.
      bool addok;
      if (!r.inlowadd1.empty() && !r.inuppadd1.empty()) {
        addok = texttohundredths(r.inlowadd1) <= add && add <= texttohundredths(r.inuppadd1);
        // An order without add may still pass a line with add bounds: when the sphere is empty,
        // for lens form 1, or for lens form 5 if both bounds are the same.
        if (!addok && add == 0)
          addok = ((e.lensform == 1 || e.lensform == 5) && r.inlowadd1 == r.inuppadd1) || e.sph.empty() ||
                  e.lensform == 1;
      } else {
        addok = add == 0;
      }
      // The second pair can only widen what the first allowed. Adds must lie on steps of 50 from
      // the lower bound unless the pair spans less than 50: from 100 to 300, 150 passes and 175
      // does not.
      if (!r.inlowadd2.empty() && !r.inuppadd2.empty() && add != 0) {
        const int lo = texttohundredths(r.inlowadd2), hi = texttohundredths(r.inuppadd2);
        if (lo >= 1 && lo <= add && add <= hi && (hi - lo < 50 || (add - lo) % 50 == 0)) addok = true;
      }
      if (addok) anyaddok = true;

      // Prism.
      bool prismok = true;
      if (!r.inprism.empty()) {
        prismok = texttohundredths(r.inprism) >= prism;
        if (!prismok) maxprismtext = r.inprism;
      }
      if (prismok) anyprismok = true;

      // Power.
      bool powerok = true;
      if (addok && prismok) {
        // Integer division makes this start at a cylinder of 8.25: 824 / 25 is 32 and does not
        // count, 825 / 25 is 33 and does.
        const bool hc = u.LabRespectMaxCyl && std::abs(cyl / 25) > 32;
        const rangedefn& g = grid.load(r.inrangestr, hc);
        if (g.withinsetrange(sph, cyl)) {
          powerok = g.findsphcyldata(sph, cyl) == 1;
        } else {
          powerok = false;
          // This line does not cover the power, so it must not count as in range unless an earlier
          // considered line does. The loop stops before the last entry, which is this line itself.
          // load reuses one grid, so g must not be read after holds.
          inrange = previnrange;
          for (int k = 0; k + 1 < considered.Count(); ++k) {
            if (grid.holds(considered.ValueFromIndex(k), false, sph, cyl)) {
              inrange = true;
              availabletext = considered.Names(k);
            }
          }
        }
      }
      // powerok stays true when add or prism already failed, so tested is set for such lines too;
      // the add and prism messages in stage E need that.
      if (powerok) tested = true;
      found = addok && prismok && powerok;

      // Supra centre thickness.
      bool suprachecked = false;
      thinfail = false;
      if (found && !noshape && supraframe && q.SupraData.IntelligentSupra && r.inrangetype == "F") {
        int rxcent = e.rxcentsupra;
        // A centre thickness from the supra data goes first, then the calculated one; when neither
        // is above zero the blank is not tested for thickness.
        if (rxcent == 0) rxcent = texttohundredths(e.rxcentcalc);
        if (rxcent > 0) {
          int estimate = 0;
          found = finishedcentrefits(sph, cyl, 0, prism, 0, dia, rxcent, e.index,
                                     q.SupraData.IntelligentSupraAllow, false, estimate);
          suprachecked = true;
          thinfail = !found;
          notes.Add(inttotext(dia) + "=" + booltotext(found) + "Rx=" + hundredthstotext(rxcent) +
                    " Cat=" + hundredthstotext(estimate));
        }
      }

      // 65 mm stock instead of a smaller finished blank.
      bool stocksub = false;
      if (found && !noshape && dia < 65 && pluspower && !u.LabpicksSmallestdia && r.inrangetype == "F" &&
          saving != 0) {
        int stocksag = 0, rangesag = 0, diff = 0;
        const bool can = canusestocklens(sph, cyl, prism, e.index, dia, 65, saving, stocksag, rangesag, diff);
        e.catsag = stocksag;
        e.physag = rangesag;
        // A blank that has passed the thickness check gives way to 65 stock whatever the sag
        // comparison says.
        stocksub = suprachecked || can;
      }
      if (stocksub) {
        // Goes on looking for a larger line but holds the first such blank; its substdec stays 0,
        // so it can be taken later without decentration.
        found = false;
        if (subst == 0) {
          subst = dia;
          substsupp = r.insupplier;
        }
        notes.Add(r.india + " Can use 65 stock instead");
        continue;
      }
      if (found) {
        // A blank below the required diameter that relies on decentration is only held, and the
        // search goes on for one of full size. Finished lines are held with no decentration.
        if (dia < reqdia && dia <= 70 && declimit != 0) {
          found = false;
          subst = dia;
          substsupp = r.insupplier;
          substdec = r.inrangetype == "F" ? 0 : declimit;
        } else if (dia < reqdia - wiggle) {
          found = false;
          // With apref70 a held blank is not replaced by one above 70; without it the latest
          // candidate wins.
          if (declimit != 0 && (!c.apref70 || subst == 0 || dia <= 70)) {
            subst = dia;
            substsupp = r.insupplier;
            substdec = declimit;
          }
        } else {
          e.catdia = dia;
          e.catsupp = r.insupplier;
        }
      }
      if (found && r.inrangetype == "F" && eligible) e.couldbefinished = true;
    }
  }

  // D. After the loop.
  e.maxpossdia = inttotext(largest);
  int decused = 0;
  // No line fitted in full, so the held blank is taken along with the decentration it was allowed.
  if (!found && subst != 0) {
    found = true;
    e.catdia = subst;
    e.catsupp = substsupp;
    decused = substdec;
  }
  q.Rangecheck.Rangecheckpdia = reqdia;
  q.Rangecheck.Rangechecklargestdia = largest;
  q.Rangecheck.Rangecheckdiafail = false;
  joinline(notes, q.Rangecheck.Supracheckstr, '|');
  if (found && e.catdia < reqdia && decused != 0) {
    // Gives the program's event handling a turn before the stepwise search against the traced
    // shape.
    processmessages();
    if (!c.apref70 || e.catdia >= 70) {
      // A first estimate, half the shortage plus 1 mm: 75 needed and 70 chosen gives 350, or 3.50
      // mm. It remains only if the search below finds no decentration; otherwise the exact value
      // replaces it.
      if (c.apref70) e.decbyprism = hundredthstotext((reqdia - e.catdia) * 50 + 100);
      const int d = finddecentration(q, e, decused, e.catdia, reqdia);
      if (d == 999999)
        found = false;
      else
        e.decbyprism = hundredthstotext(d);
    }
  }
  // Prefers a held blank of at most 70 over a larger chosen one if it can be decentred within its
  // own limit. The 999999 of a failed search is above that limit, so the larger blank then stays.
  if (found && c.apref70 && e.catdia > 70 && subst != 0 && subst <= 70 && substdec != 0) {
    const int d = finddecentration(q, e, substdec, subst, reqdia);
    if (d <= substdec) {
      e.catdia = subst;
      e.catsupp = substsupp;
      e.decbyprism = hundredthstotext(d);
    }
  }
  // One code stands for finished and surfaced lenses here and only finished lines were met, so a
  // power outside them is no error.
  if (!found && !inrange && u.LabusesSamecodeforFinandRx && sawF && !sawV) found = true;
  // checkfinished may have been switched off above. When only finished lines were asked for, an
  // order with add or prism therefore ends here without an error.
  if (found || !(c.checkrx || c.checkfinished)) return;

  // E. The error.
  std::string msg;
  const userconstdefn& m = q.messdata.inpmess;
  // The largest blank is entered although no line fitted; the error is still worked out below.
  if (u.AllowOutsiderange && e.catdia == 0 && largest != 0) {
    e.catdia = largest;
    e.catsupp = largestsupp;
  }
  // From here the first cause that applies gives the message: add, prism, frame type limit, then
  // diameter or power, then thickness. Add is blamed only when no considered line accepted it.
  if (!anyaddok && tested && !e.add.empty()) msg = q.getmess("Invalid Add") + " " + e.add;
  if (msg.empty() && !anyprismok && tested && prism > 0) {
    msg = q.getmess("Invalid Prism") + " " + c.prismtext;
    if (!maxprismtext.empty()) msg += "(Max:" + maxprismtext + ")";
  }
  // finishedfirst together with switchedoff means that add and prism were fine and the supra power
  // limits alone ruled finished lenses out.
  if (supraframe && finishedfirst && switchedoff && msg.empty() && (acceptedF || sawF) && !inrange)
    msg = q.getmess("Power greater than Frame type limit");
  if (!inrange && msg.empty()) {
    const std::string addpart = e.add.empty() ? std::string() : "Add:" + e.add;
    // A larger blank than required exists, so the power is to blame; otherwise the diameter is.
    if (reqdia < largest)
      msg = q.getmess("Invalid Power") + " (" + c.Sphlab + ":" + e.sph + " " + cylpart + " " + addpart + " " +
            m.Diametermess + ":" + e.physicaldia + ")";
    else
      msg = q.getmess("Invalid Diameter") + " " + e.physicaldia;
    q.Rangecheck.Rangecheckdiafail = true;
    if (reqdia > largest && largest != 0) {
      // With 75 required and a largest of 70, the diameter message names 70. If a smaller blank
      // suits the power, the message is rebuilt around the power and names that blank instead.
      if (smallfit == 0)
        msg += " (" + m.errabovemaxvalmess + ":" + inttotext(largest) + ")";
      else
        msg = q.getmess("Invalid Power") + " (" + c.Sphlab + ":" + e.sph + " " + cylpart + " " + ")" + " " +
              calctext("Diameter") + " " + e.physicaldia + " " + m.errabovemaxvalmess + " " + inttotext(smallfit);
    } else if (smallfit != 0 && reqdia > smallfit) {
      msg += " (" + m.errabovemaxvalmess + ":" + inttotext(smallfit) + ")";
    }
  }
  if (msg.empty() && thinfail) msg = q.getmess("Finished lens thickness is not suitable");
  if (msg.empty()) {
    // The lab takes orders outside the range: the eye gets a note in the special instructions
    // instead of an error.
    if (u.SubmitOutsideRange) {
      std::string note;
      if (!noshape) {
        note = q.getmess("Please advise");
      } else {
        std::string avail = availabletext;
        if (avail.empty()) avail = smallfit != 0 ? inttotext(smallfit) : e.physicaldia;
        note = q.getmess("Diameter Required") + ":" + avail;
      }
      note = trimmed(note);
      if (!note.empty()) {
        const std::string R = q.getmess("Right") + " " + note, L = q.getmess("Left") + " " + note,
                          B = q.getmess("Both") + " " + note;
        // Removes an earlier note from the start of the instructions and tells whether it was
        // there, so that repeated checks do not pile up notes.
        const auto takeout = [&inp](const std::string& t) {
          const bool there = samestart(t, inp.specins);
          if (there) inp.specins = replacedtext(inp.specins, t, "");
          return there;
        };
        const bool hadR = takeout(R), hadL = takeout(L), hadB = takeout(B);
        // What is left of the instructions loses the blanks the removed notes stood between.
        inp.specins = trimmed(inp.specins);
        // A note already present for the other eye is merged: after "Right Please advise", a
        // failing left eye leaves "Both Please advise".
        const bool other = e.eye == 0 ? hadL : hadR;
        const std::string text = (other || hadB) ? B : (e.eye == 0 ? R : L);
        inp.specins = trimmed(text + " " + inp.specins);
      }
      return;
    }
    const std::string dreq = q.getmess("Diameter Required") + ":" + e.physicaldia;
    if (anyaddok || e.add.empty())
      msg = q.getmess("Invalid Power") + " (" + c.Sphlab + ":" + e.sph + " " + cylpart + " " + dreq + ")";
    else
      msg = q.getmess("Invalid Add") + " (" + "Add" + ":" + e.add + " " + dreq + ")";
    if (!availabletext.empty())
      msg += " " + q.getmess("Diameter Available") + " " + availabletext;
    else if (smallfit != 0)
      msg += " " + q.getmess("Diameter Available") + " " + inttotext(smallfit);
  }
  if (!msg.empty()) errorlist.Add(eyeword + " " + msg);
}

int eyeprism(const eyefields& e) {
  // A resultant prism entered directly goes before the one worked out from the horizontal and
  // vertical parts.
  if (!e.sprism.empty()) return texttohundredths(e.sprism);
  int prism = 0, angle = 0;
  resultantprism(prism, angle, texttohundredths(e.hprism), texttohundredths(e.vprism), e.hprismdir, e.vprismdir,
                 e.eye);
  return std::abs(prism);
}

}  // namespace

// Result in hundredths of a millimetre: 10 with squeezein, else the lens's own text, else the lab
// setting. Zero and values outside 50 to 300 become 50, so a setting of 200 holds while 400 gives
// 50.
int labsafetyallowance(const std::string& glazeallow, int labsetting, bool squeezein) {
  if (squeezein) return 10;
  int allowance = !trimmed(glazeallow).empty() ? texttohundredths(glazeallow) : labsetting;
  if (allowance == 0) allowance = 50;
  if (allowance < 50 || allowance > 300) allowance = 50;
  return allowance;
}

// Compares the sag of the stock blank with that of the range blank at the stronger plus meridian.
// With prism it returns false at once and leaves both sags as the caller set them.
bool canusestocklens(int sph, int cyl, int prism, int index, int dia, int stockdia, int saving, int& stocksag,
                     int& rangesag, int& difference) {
  difference = -9999;
  if (prism != 0) return false;
  // Without a stock diameter the next multiple of 5 is taken: 62 gives 65, and 65 stays 65.
  if (stockdia == 0) stockdia = (dia + 4) / 5 * 5;
  const int power = cyl > 0 ? sph + cyl : sph;
  stocksag = calcsag(power, stockdia * 100, index, 100);
  rangesag = calcsag(power, dia * 100, index, 100);
  difference = stocksag - rangesag;
  // The saving limit counts only when the range blank has a positive sag; otherwise the stock lens
  // is accepted.
  return !(rangesag > 0 && std::abs(difference) > saving);
}

// The order of this list matters, since checkeye stops at the first line that fits. The list is
// cleared first, so an unknown code or an absent catalogue leaves it empty.
void Makerangedatalist(tQZRDatadefn& q, const std::string& plenscode, StringList& lensrangedatalist) {
  lensrangedatalist.Clear();
  if (!q.dataobj) return;
  const std::string key = uppertext(trimmed(plenscode));
  const tdataobj& d = *q.dataobj;
  std::vector<std::pair<std::string, std::size_t>> lines;  // prefixed line, prefix length
  bool supplier = false;
  rangesdetaildefn r;
  for (int row : d.rangehashedlist.rowsof(key)) {
    // Row numbers from the index that lie outside the data list are passed over.
    if (row < 0 || row >= d.rangedatalist.Count()) continue;
    const std::string& line = d.rangedatalist[row];
    r.rangesdecode(line);
    if (r.india.empty()) continue;
    if (!trimmed(r.insupplier).empty()) supplier = true;
    lines.emplace_back(r.india + line, r.india.size());
  }
  // A single line with a supplier keeps the whole list in catalogue order. Otherwise the lines are
  // sorted as text with the diameter in front, so 65 comes before 70.
  if (!supplier)
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return uppertext(a.first) < uppertext(b.first); });
  for (const auto& [text, prefix] : lines) lensrangedatalist.Add(text.substr(prefix));
}

// Needs the catalogue, the session record and the range list to exist, as they are used without a
// test. An eye without a specified power is skipped by the range check.
void checkranges(tQZRDatadefn& q, StringList& errorlist, bool checkfinished, bool checkrx,
                 const std::string& Sphlab, const std::string& Cyllab, bool assume_surface, bool apref70) {
  tInputdefn& inp = q.inp;
  usersessiondefn& u = *q.Usersessiondata;
  StringList loglist;
  q.RRangecheck.Rangecheckdiafail = false;
  q.LRangecheck.Rangecheckdiafail = false;
  const bool noshapeorforced = texttoint(inp.shapesource) == 0 || inp.forcedia;
  const bool sensitive = edgesensitive(inp.frametypecode);
  const suprarestore kept;
  // checkeye can clear checkfinished while it works on the right eye; this copy gives the left eye
  // the caller's choice back.
  const bool callerfinished = checkfinished;
  bool rightlist = false, rightfinonly = false;

  const auto doeye = [&](eyefields e, Rangecheckfaildefn& eyeresult, bool rebuild) {
    // Supply forms 1 and 2 lift the power limits of these frame types. The limits are globals that
    // checkeye reads, so this has to come before the call.
    if (sensitive && (e.labsupplyformcode == 1 || e.labsupplyformcode == 2)) {
      supralimitmin = -9999;
      supralimitmax = 9999;
    }
    bool finonly = rightfinonly;
    // Skipped when the left eye shares the right eye's code; the list and the finished-only answer
    // of the right eye then serve again.
    if (rebuild) {
      const std::string code = q.dataobj->checkrangesubstcode(e.lenscode, finonly);
      Makerangedatalist(q, code, *q.inprangedatalist);
      rightfinonly = finonly;
    }
    const int prism = eyeprism(e);
    if (texttohundredths(e.add) != 0)
      e.availableonlyinfinished = false;
    else
      e.availableonlyinfinished = finonly || onlyfinishedranges(q);
    // For supply form 1 the real limits return when the code comes in finished lenses only, before
    // checkeye reads them.
    if (e.availableonlyinfinished && e.labsupplyformcode == 1 && supralimitmax == 9999) kept.putback();
    eyecontext c{checkfinished, checkrx, Sphlab, Cyllab, apref70, prism, hundredthstotext(prism)};
    checkeye(q, e, c, errorlist, loglist);
    if (q.Rangecheck.Rangecheckdiafail) {
      eyeresult.Rangecheckdiafail = true;
      eyeresult.Rangecheckpdia = q.Rangecheck.Rangecheckpdia;
      eyeresult.Rangechecklargestdia = q.Rangecheck.Rangechecklargestdia;
    }
    const std::string eyeword = q.getmess(e.eye == 0 ? "Right" : "Left");
    const std::string badprism = q.getmess("Invalid Prism");
    // checkeye reports the resultant prism; when the order gives both parts, the line is rewritten
    // with these and their directions, keeping the text from "(Max" on.
    if (!e.hprism.empty() && !e.vprism.empty()) {
      for (int k = 0; k < errorlist.Count(); ++k) {
        const std::string& line = errorlist[k];
        if (!samestart(eyeword, line) || line.find(badprism) == std::string::npos) continue;
        const auto at = line.find("(Max");
        const std::string tail = at == std::string::npos ? std::string() : line.substr(at, 30);
        errorlist.Put(k, eyeword + " " + badprism + " " + e.hprism + " " + e.hprismdir + " " + e.vprism + " " +
                             e.vprismdir + " " + tail);
      }
    }
    if ((e.manuf.empty() || uppertext(e.manuf) == "GENERAL") && assume_surface) {
      if (!errorlist.Empty() && samestart(eyeword + " " + q.getmess("Invalid Power"), errorlist[0]))
        errorlist.Delete(0);
      e.availableonlyinfinished = false;
    }
    // Without a traced shape, or with a forced diameter, a finished lens comes in the catalogue's
    // diameter: an empty physical diameter takes it over, and a different one is an error unless
    // the lab allows it.
    if (noshapeorforced && e.availableonlyinfinished) {
      if (e.physicaldia.empty()) e.physicaldia = inttotext(e.catdia);
      if (texttoint(e.physicaldia) != e.catdia && !u.AllowAnyDiaonStk) {
        std::string line = q.messdata.inpmess.InvalidCatalogueDiametermess;
        line = replacedtext(line, "(xx)", e.physicaldia);
        line = replacedtext(line, "(yy)", inttotext(e.catdia));
        errorlist.Add(line);
      }
    }
  };

  if (q.rightpowerspecified()) {
    doeye(righteye(q), q.RRangecheck, true);
    rightlist = true;
  }
  if (q.leftpowerspecified()) {
    checkfinished = callerfinished;
    // The right eye's list is reused only if it was built in this call, the lens codes match and
    // the right eye counts as entered.
    const bool rebuild = !rightlist || inp.llenscode != inp.rlenscode || !inp.rightentered();
    doeye(lefteye(q), q.LRangecheck, rebuild);
  }
  if (u.WSCheckDia) {
    const auto toosmall = [&](bool entered, int orddia, const std::string& physicaldia, const char* word) {
      if (entered && orddia != 0 && orddia < texttoint(physicaldia))
        errorlist.Add(q.getmess(word) + " " + q.messdata.inpmess.OrderDiatoosmallmess);
    };
    toosmall(q.rightentered(), inp.rorddia, inp.rphysicaldia, "Right");
    toosmall(q.leftentered(), inp.lorddia, inp.lphysicaldia, "Left");
  }
  kept.putback();
  q.Externalloglist->AddStrings(loglist);
}

void checkranges(tQZRDatadefn& q, StringList& errorlist, const std::string& sphlab, const std::string& cyllab,
                 bool assume_surface, bool apref70) {
  checkranges(q, errorlist, true, true, sphlab, cyllab, assume_surface, apref70);
}

void checkranges(tQZRDatadefn& q, StringList& errorlist) {
  checkranges(q, errorlist, true, true, "Sph", "Cyl", false, false);
}

// Asks per eye whether a finished lens would do. The check writes into the order, so the values it
// may change are kept first and put back or adjusted afterwards; its error texts are thrown away.
void infinishedrange(tQZRDatadefn& q, bool& aright, bool& aleft) {
  tInputdefn& inp = q.inp;
  const std::string keptropc = inp.ropc, keptlopc = inp.lopc;
  const int keptrcatdia = inp.rcatdia, keptlcatdia = inp.lcatdia;
  const std::string keptrcatsupp = inp.rcatsupp, keptlcatsupp = inp.lcatsupp;
  const std::string keptrdec = inp.rdecbyprism, keptldec = inp.ldecbyprism;
  if (inp.Keepfinisheddia) {
    if (inp.redidia != 0 && inp.ravailableonlyinfinished)
      inp.rfindia = inp.rcatdia = inp.redidia;
    else
      inp.rfindia = inp.rcatdia;
    if (inp.ledidia != 0 && inp.lavailableonlyinfinished)
      inp.lfindia = inp.lcatdia = inp.ledidia;
    else
      inp.lfindia = inp.lcatdia;
  } else {
    // Zeroed so that a diameter left after the check can only come from the check.
    inp.rcatdia = 0;
    inp.lcatdia = 0;
  }
  StringList discarded;
  checkranges(q, discarded, true, false, "Sph", "Cyl", false, false);
  inp.rfindia = inp.rcatdia;
  inp.lfindia = inp.lcatdia;

  const auto oneeye = [&](bool& result, int findia, int& catdia, int keptdia, const std::unique_ptr<lens_techdefn>& tech,
                          const std::unique_ptr<lens_detaildefn>& lens, const std::string& lenscode,
                          const std::string& tintcode, int supplyform) {
    result = findia != 0;
    if (!result) catdia = keptdia;
    // A tint can go on the finished lens if the technical data allow it for stock, or if the
    // loaded lens record is for this code and its tint text is longer than two characters.
    bool tintable = tech && tech->d.inCanTintWhenStock;
    if (!tintable && lens && lens->incode == lenscode && lens->intint.size() > 2) tintable = true;
    // The technical data count only when they belong to the ordered code. A wanted tint on a lens
    // that cannot take it turns the answer to no and restores the earlier diameter.
    if (result && tech && tech->d.incode == lenscode && !q.nullcode(tintcode) && !tintable) {
      result = false;
      catdia = keptdia;
    }
    if (supplyform == 2) result = false;
  };
  oneeye(aright, inp.rfindia, inp.rcatdia, keptrcatdia, q.dataobj->RTechdata, q.dataobj->RLensData, inp.rlenscode,
         inp.rtintcode, inp.rlabsupplyformcode);
  oneeye(aleft, inp.lfindia, inp.lcatdia, keptlcatdia, q.dataobj->LTechdata, q.dataobj->LLensdata, inp.llenscode,
         inp.ltintcode, inp.llabsupplyformcode);
  // The decentration found was for a finished blank under test, so the order gets its own values
  // back.
  inp.rdecbyprism = keptrdec;
  inp.ldecbyprism = keptldec;
  // ropc is kept only while the catalogue diameter is the same as before the check.
  if (inp.rcatdia != keptrcatdia) inp.ropc.clear();
  else inp.ropc = keptropc;
  if (inp.lcatdia != keptlcatdia) inp.lopc.clear();
  else inp.lopc = keptlopc;
  // The check empties the supplier at its start, so an earlier one is put back when no new one was
  // found.
  if (!keptrcatsupp.empty() && inp.rcatsupp.empty()) inp.rcatsupp = keptrcatsupp;
  if (!keptlcatsupp.empty() && inp.lcatsupp.empty()) inp.lcatsupp = keptlcatsupp;
}
