/*
 * Finds which alternative lenses and treatments can stand in for those ordered and writes a chosen
 * set into the order, eye by eye. loadrequestedlens keeps the order's codes as the requested ones
 * and builds the lists from the look-up table; selectnext then drops treatments the lens cannot
 * take, steps each eye forward and, if an eye moved, calls setselection, which fills the lens
 * fields before the treatments. Both eyes run through the same code by way of a set of references
 * into the order and this object. The steps share one lens record, which holds the last lens read
 * and changes with the next code.
 */
#include "services/zyalt.h"

#include <exception>

#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "base/qzrlines.h"
#include "base/zycommon.h"
#include "catalogue/dataobj.h"
#include "order/qzrdatadefn.h"
#include "platform/stringlist.h"

// The order's and the object's fields of one eye.
struct tzyAltlensobj::eyefields {
  // The members are bound by position in eye(), so a change of order here needs the same change in
  // both lists there.
  std::string &lens, &lensdescrip, &coat, &coatdescrip, &tint, &tintdescrip, &usertint, &uv,
      &uvdescrip, &manuf, &minfittht, &fittfromtop, &targetdays, &family;
  int &lensform, &refindex;
  char& lensmat;
  std::string &reqlens, &reqcoat, &reqtint, &requv;
  StringList &alts, &coats, &tints, &uvs;
  int &selected, &coatsel, &tintsel, &uvsel;
  bool &coatdrop, &tintdrop, &uvdrop, &changed, &usertintset;
};

using platform::trimmed;

namespace {

// The alternatives of a value: split at ":", none for an empty value.
void splitalternatives(const std::string& value, StringList& list) {
  list.Clear();
  if (value.empty()) return;
  splitline(value, list, ':');
}

// An alternative may name fewer than four parts: "L1+C2" gives "" for parts 2 and 3, which
// applyeye takes as not named.
std::string part(const StringList& parts, int i) { return i < parts.Count() ? parts[i] : std::string(); }

}  // namespace

// With no global object qzr stays null, and the public steps that work on the order return at
// once.
tzyAltlensobj::tzyAltlensobj(tQZRDatadefn* /*aqzr*/) : qzr(globalqzrdata) {
  notwantedmess = qzr ? qzr->genNotWantedmess : std::string("No treatment");
}

tzyAltlensobj::~tzyAltlensobj() = default;

// Needs qzr; the public methods test it before coming here. The result holds references, so a
// write through it lands at once in the order or in this object.
tzyAltlensobj::eyefields tzyAltlensobj::eye(bool right) {
  tInputdefn& i = qzr->inp;
  if (right)
    return {i.rlenscode,  i.rlensdescrip, i.rcoatcode, i.rcoatdescrip, i.rtintcode,
            i.rtintdescrip, i.rusertintdescrip, i.ruvcode, i.ruvdescrip, i.rmanuf,
            i.rminfittht, i.rfittfromtop, i.rtargetdays, i.rlensfamily, i.rlensform,
            i.rrefindex, i.rlensmat, rreqlens, rreqcoat, rreqtint, rrequv, rAltItems,
            raltcoatitems, ralttintitems, raltuvitems, rselected, rcoatselected, rtintselected,
            ruvselected, rcoatdrop, rtintdrop, ruvdrop, rchanged, rusertintdescripisset};
  return {i.llenscode,  i.llensdescrip, i.lcoatcode, i.lcoatdescrip, i.ltintcode,
          i.ltintdescrip, i.lusertintdescrip, i.luvcode, i.luvdescrip, i.lmanuf,
          i.lminfittht, i.lfittfromtop, i.ltargetdays, i.llensfamily, i.llensform,
          i.lrefindex, i.llensmat, lreqlens, lreqcoat, lreqtint, lrequv, lAltItems,
          laltcoatitems, lalttintitems, laltuvitems, lselected, lcoatselected, ltintselected,
          luvselected, lcoatdrop, ltintdrop, luvdrop, lchanged, lusertintdescripisset};
}

void tzyAltlensobj::loadalternatives(const std::string& afilesfolder) {
  if (loaded) return;
  altlist.Clear();
  const std::string name = addslash(afilesfolder) + "Altlenslookup.txt";
  try {
    if (platform::fileexists(name)) altlist.LoadFromFile(name);
  } catch (const std::exception&) {
    // A read that breaks off may leave some lines behind; they are dropped so that no partial
    // table is imported.
    altlist.Clear();
  }
  altnv.importlist(altlist);
  // Set after a missing or unreadable file too, so later calls do not try the file again.
  loaded = true;
}

void tzyAltlensobj::takerequested() {
  for (bool right : {true, false}) {
    eyefields e = eye(right);
    e.reqlens = e.lens;
    e.reqcoat = e.coat;
    e.reqtint = e.tint;
    e.requv = e.uv;
  }
}

void tzyAltlensobj::buildeye(bool right) {
  eyefields e = eye(right);
  if (e.reqlens.empty()) return;
  // The tint joins the key only when there is no coating: lens L1 with coating C2 and tint T3
  // looks up "L1+C2", and without the coating "L1+T3". If that name has no value, the lens code
  // alone is tried.
  const std::string key = qzr->nullcode(e.reqcoat) && !qzr->nullcode(e.reqtint)
                              ? e.reqlens + "+" + e.reqtint
                              : e.reqlens + "+" + e.reqcoat;
  std::string value = altnv.getvalue(key);
  if (value.empty()) value = altnv.getvalue(e.reqlens);
  splitalternatives(value, e.alts);
  const std::pair<StringList*, const std::string*> treatments[] = {
      {&e.coats, &e.reqcoat}, {&e.tints, &e.reqtint}, {&e.uvs, &e.requv}};
  for (const auto& [list, code] : treatments) {
    StringList more;
    splitalternatives(code->empty() ? std::string() : altnv.getvalue(*code), more);
    list->Clear();
    // The ordered code is entry 0, so a treatment index of 0 gives back what was ordered and the
    // alternatives start at 1.
    list->Add(*code);
    list->AddStrings(more);
  }
}

void tzyAltlensobj::loadrequestedlens() {
  if (!qzr) return;
  if (!loaded) loadalternatives(zyfilesfolder);
  takerequested();
  // -1 stands before the first alternative: stepeye then tries entry 0 first, and applyeye puts
  // the requested codes back.
  rselected = lselected = -1;
  for (StringList* l : {&rAltItems, &lAltItems, &raltcoatitems, &laltcoatitems, &ralttintitems,
                        &lalttintitems, &raltuvitems, &laltuvitems})
    l->Clear();
  buildeye(true);
  if (!lreqlens.empty()) {
    if (lreqlens != rreqlens) {
      buildeye(false);
    } else {
      lAltItems.Assign(rAltItems);
      laltcoatitems.Assign(raltcoatitems);
      lalttintitems.Assign(ralttintitems);
      laltuvitems.Assign(raltuvitems);
    }
  }
  cleared = false;
}

void tzyAltlensobj::clear() {
  if (!qzr) return;
  takerequested();
  // The lists are empty here, so index 0 lies outside them and applyeye falls back to the
  // requested codes.
  rselected = lselected = 0;
  for (StringList* l : {&rAltItems, &lAltItems, &raltcoatitems, &laltcoatitems, &ralttintitems,
                        &lalttintitems, &raltuvitems, &laltuvitems})
    l->Clear();
  rcoatdrop = lcoatdrop = rtintdrop = ltintdrop = ruvdrop = luvdrop = false;
  cleared = true;
  lasttimeerror.clear();
}

// Looks at positions only and does not test whether the lens can take the treatments, so stepeye
// may land further on. With three right alternatives and rselected at 1 it gives 2; at 2 it asks
// the left eye.
int tzyAltlensobj::nextchoice() {
  try {
    if (rAltItems.Count() > 1 && rselected >= 0 && rselected < rAltItems.Count() - 1)
      return rselected + 1;
    if (lAltItems.Count() > 1 && lselected >= 0 && lselected < lAltItems.Count() - 1)
      return lselected + 1;
  } catch (const std::exception&) {
  }
  return -1;
}

void tzyAltlensobj::selectaltnext(int x) {
  // One before x, because stepeye moves on before it tests: x = 2 starts at 1 and tries entry 2
  // first, then the later ones.
  rselected = x - 1;
  lselected = x - 1;
  selectnext();
}

bool tzyAltlensobj::readlens(const std::string& code) {
  // The record already holds this lens, so the catalogue is not read again. An empty code must not
  // match a record whose own code is empty.
  if (!code.empty() && code == objlensdetail.incode) return true;
  if (!qzr || !qzr->dataobj || !qzr->dataobj->Readlensdata(code, objlensdetail, false)) {
    // Cleared so that no caller takes the attributes of an earlier lens for those of this code.
    objlensdetail.clear();
    return false;
  }
  return true;
}

bool tzyAltlensobj::acceptable(const std::string& alternative, const std::string& tint,
                               const std::string& uv) {
  if (alternative.empty()) return false;
  // Only the lens part is tested: "L1+C2+T3" reads L1, and without a "+" the whole text is the
  // code.
  const std::string code = alternative.substr(0, alternative.find('+'));
  if (!readlens(code)) return false;
  // Just a "0" rejects the lens; an empty field or another value lets it pass.
  if (!qzr->nullcode(tint) && trimmed(objlensdetail.intint) == "0") return false;
  if (!qzr->nullcode(uv) && trimmed(objlensdetail.inuv) == "0") return false;
  return true;
}

// Moves forward only. From index 0 of four entries, with entry 1 rejected and entry 2 accepted, it
// ends at 2 and marks the eye changed. When no later entry will do, the old index comes back, also
// after the loop has run one past the end.
void tzyAltlensobj::stepeye(bool right) {
  eyefields e = eye(right);
  const int remembered = e.selected;
  bool found = false;
  while (e.alts.Count() > 0 && e.selected < e.alts.Count()) {
    ++e.selected;
    if (e.selected < e.alts.Count() && acceptable(e.alts[e.selected], e.tint, e.uv)) {
      found = true;
      break;
    }
  }
  if (!found) e.selected = remembered;
  e.changed = e.selected != remembered;
}

void tzyAltlensobj::selectnext() {
  if (!qzr) return;
  // Comes before the steps because acceptable() tests the order's tint and UV: a treatment dropped
  // here no longer rules out alternatives.
  dropnotrequiredtreatments();
  stepeye(true);
  stepeye(false);
  // One changed eye is enough to write both; the other eye gets its current choice again.
  if (rchanged || lchanged) setselection();
}

void tzyAltlensobj::applyeye(bool right) {
  eyefields e = eye(right);
  std::string* named = named_[right ? 0 : 1];
  // Names left from an earlier alternative would otherwise win over the order's own codes in
  // applytreatment.
  for (int k = 0; k < 3; ++k) named[k].clear();
  if (e.selected < 0 || e.selected >= e.alts.Count()) {
    e.lens = e.reqlens;
    e.coat = e.reqcoat;
    e.tint = e.reqtint;
    e.uv = e.requv;
  } else {
    StringList parts;
    splitline(e.alts[e.selected], parts, '+');
    e.lens = part(parts, 0);
    int* selections[] = {&e.coatsel, &e.tintsel, &e.uvsel};
    for (int k = 0; k < 3; ++k)
      if (const std::string p = part(parts, k + 1); !p.empty()) {
        // The named treatment waits here until applytreatment has found it in the catalogue. The
        // index goes to -1 so that no entry of the treatment list takes its place.
        named[k] = p;
        *selections[k] = -1;
      }
  }
  if (e.lens.empty() || !readlens(e.lens)) return;
  const lens_detaildefn& l = objlensdetail;
  e.lensdescrip = l.indescrip;
  e.lensform = texttoint(l.inlensform);
  e.refindex = texttoint(l.inrefindex);
  e.manuf = l.inmanuf;
  e.minfittht = l.inminfittht;
  e.fittfromtop = l.infitthtfromtop;
  e.targetdays = l.indays;
  e.lensmat = l.inorganicmineral.empty() ? '\0' : l.inorganicmineral[0];
  e.family = l.inframefamily;
  // A lens with "0" in both coating fields takes no coating. The drop flag makes applytreatment
  // keep the not-wanted code, unless the chosen alternative names a coating itself.
  if (qzr->nullcode(e.coat) || (trimmed(l.inarcoat) == "0" && trimmed(l.inhardcoat) == "0")) {
    e.coat = qzr->genNotWantedCode;
    e.coatdescrip = notwantedmess;
    e.coatdrop = true;
  }
  if (e.coat != qzr->genNotWantedCode && qzr->dataobj &&
      qzr->dataobj->Readtreatdata(e.coat, objtreatdetail))
    e.coatdescrip = objtreatdetail.indescrip;
}

// kind 0 coating, 1 tint, 2 UV.
void tzyAltlensobj::applytreatment(bool right, int kind) {
  eyefields e = eye(right);
  std::string& code = kind == 0 ? e.coat : kind == 1 ? e.tint : e.uv;
  std::string& descrip = kind == 0 ? e.coatdescrip : kind == 1 ? e.tintdescrip : e.uvdescrip;
  const bool dropped = kind == 0 ? e.coatdrop : kind == 1 ? e.tintdrop : e.uvdrop;
  const StringList& list = kind == 0 ? e.coats : kind == 1 ? e.tints : e.uvs;
  const int selected = kind == 0 ? e.coatsel : kind == 1 ? e.tintsel : e.uvsel;
  const std::string& named = named_[right ? 0 : 1][kind];
  if ((!dropped && !qzr->nullcode(code)) || !named.empty()) {
    // The entry at a valid list index comes first, then the code the alternative names, then the
    // code in the order.
    std::string candidate = named.empty() ? code : named;
    if (selected >= 0 && selected < list.Count()) candidate = list[selected];
    // The order changes only once the catalogue knows the candidate; otherwise code and
    // description stay as they were.
    if (qzr->dataobj && qzr->dataobj->Readtreatdata(candidate, objtreatdetail)) {
      code = candidate;
      descrip = objtreatdetail.indescrip;
    }
  } else {
    code = qzr->genNotWantedCode;
    descrip.clear();
  }
}

void tzyAltlensobj::setselection() {
  if (!qzr) return;
  // The lens pass comes first because it settles the names, indexes and coating drop flag that
  // applytreatment reads.
  applyeye(true);
  applyeye(false);
  applytreatment(true, 0);
  applytreatment(false, 0);
  applytreatment(true, 1);
  applytreatment(false, 1);
  for (bool right : {true, false}) {
    eyefields e = eye(right);
    // Must follow the tint pass, whose description it copies. The user's own wording stays only
    // when it is flagged as set and is not empty.
    if (!(e.usertintset && !e.usertint.empty())) e.usertint = e.tintdescrip;
  }
  applytreatment(true, 2);
  applytreatment(false, 2);
}

void tzyAltlensobj::dropnotrequiredtreatments() {
  if (!qzr) return;
  for (bool right : {true, false}) {
    eyefields e = eye(right);
    if (qzr->nullcode(e.tint) && qzr->nullcode(e.uv)) continue;
    // Without a catalogue record nothing is known about the lens, so its treatments stay.
    if (!readlens(e.lens)) continue;
    const bool special = objlensdetail.transitionlens() || objlensdetail.polarisedlens();
    // The index is held times 1000: 1500 and 1510 keep the UV treatment, 1600 loses it.
    if (!qzr->nullcode(e.uv) && (texttoint(objlensdetail.inrefindex) > 1510 || special)) {
      e.uv.clear();
      e.uvdescrip.clear();
      // The index of -1 and the drop flag together stop applytreatment from bringing the code back
      // from the list.
      e.uvsel = -1;
      e.uvdrop = true;
    }
    if (!qzr->nullcode(e.tint) && special) {
      e.tint.clear();
      e.tintdescrip.clear();
      e.usertint.clear();
      e.tintsel = -1;
      e.tintdrop = true;
    }
  }
}
