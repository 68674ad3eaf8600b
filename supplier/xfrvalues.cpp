// An order from the NAME=value list of an XFR file.
#include <cmath>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "catalogue/treatdetail.h"
#include "order/frametypes.h"
#include "order/qzrdatadefn.h"
#include "platform/textcodec.h"
#include "supplier/qzrxfr.h"
#include "supplier/supplierformat.h"
#include "traces/lensoptics.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"
#include "base/caughtexception.h"

namespace {

using platform::trimmed;

// The treatment slots of one eye, exchanged by the kind of each code; at most this many passes.
constexpr int treatpasses = 3;

// Both helpers use the format that the reader wrote its decimals with, so a value of 2.50 comes
// back as 250.
int hundredths(const std::string& text) { return texttohundredths(text, supplierformatsettings()); }
std::string decimal(int value) { return hundredthstotext(value, supplierformatsettings()); }

// Everything of one eye that valuestoorder sets, as references into the input record.
struct eyefields {
  // The order of these members has to match the lists in righteye and lefteye. The strings are all
  // of one type, so two names exchanged there would compile and silently fill the wrong field.
  std::string &lenscode, &lensdescrip, &ht, &add, &physicaldia, &pd, &coatcode, &coatdescrip,
      &tintcode, &tintdescrip, &uvcode, &uvdescrip, &sph, &cyl, &axis, &hprism, &hprismdir,
      &vprism, &vprismdir, &nearpd, &edge, &cent, &base;
  int &htdircode, &refindex;
};

eyefields righteye(tInputdefn& i) {
  return {i.rlenscode, i.rlensdescrip, i.rht, i.radd, i.rphysicaldia, i.rpd, i.rcoatcode,
          i.rcoatdescrip, i.rtintcode, i.rtintdescrip, i.ruvcode, i.ruvdescrip, i.rsph, i.rcyl,
          i.raxis, i.rhprism, i.rhprismdir, i.rvprism, i.rvprismdir, i.rnearpd, i.redge, i.rcent,
          i.rbase, i.rhtdircode, i.rrefindex};
}

eyefields lefteye(tInputdefn& i) {
  return {i.llenscode, i.llensdescrip, i.lht, i.ladd, i.lphysicaldia, i.lpd, i.lcoatcode,
          i.lcoatdescrip, i.ltintcode, i.ltintdescrip, i.luvcode, i.luvdescrip, i.lsph, i.lcyl,
          i.laxis, i.lhprism, i.lhprismdir, i.lvprism, i.lvprismdir, i.lnearpd, i.ledge, i.lcent,
          i.lbase, i.lhtdircode, i.lrefindex};
}

// 0 and 1 coatings, 2 tints, 3 UV; -1 for a code the catalogue does not know.
int treatkind(tdataobj* cat, const std::string& code) {
  // The result is the slot number used by ordertreatments, not the catalogue's type: types 0 and 1
  // give slot 0, type 2 gives 1 and type 3 gives 2. A failed read is logged and treated like an
  // unknown code, so it causes no exchange.
  if (!cat || code.empty()) return -1;
  treatdetaildefn t;
  try {
    if (!cat->Readtreatdata(code, t)) return -1;
  } catch (...) {
    logcaughtexception("Treatment " + code);
    return -1;
  }
  if (t.intype == "0" || t.intype == "1") return 0;
  if (t.intype == "2") return 1;
  if (t.intype == "3") return 2;
  return -1;
}

// Puts each treatment code in the slot of its kind. Two codes of one kind that are both out of
// place would be exchanged for ever: after treatpasses passes the codes stay where they are.
void ordertreatments(tQZRDatadefn& O, eyefields& e, char eye) {
  std::string* code[3] = {&e.coatcode, &e.tintcode, &e.uvcode};
  std::string* desc[3] = {&e.coatdescrip, &e.tintdescrip, &e.uvdescrip};
  bool changed = true;
  int pass = 0;
  while (changed && pass < treatpasses) {
    changed = false;
    ++pass;
    // With a tint in slot 0, a UV code in slot 1 and a coating in slot 2, the first swap puts the
    // tint right and the second the other two; the next pass changes nothing and ends the loop. An
    // empty or unknown code starts no swap.
    for (int slot = 0; slot < 3; ++slot) {
      const int kind = treatkind(O.dataobj.get(), *code[slot]);
      if (kind < 0 || kind == slot) continue;
      std::swap(*code[slot], *code[kind]);
      std::swap(*desc[slot], *desc[kind]);
      changed = true;
    }
  }
  // changed only says that the last pass still moved something, so the slots are checked again
  // before a message is logged.
  if (changed) {
    for (int slot = 0; slot < 3; ++slot) {
      const int kind = treatkind(O.dataobj.get(), *code[slot]);
      if (kind >= 0 && kind != slot) {
        O.addsessionlog(std::string("XFR order: the treatments of the ") +
                        (eye == 'R' ? "right" : "left") + " eye do not settle into their slots (" +
                        e.coatcode + ", " + e.tintcode + ", " + e.uvcode + "); left as they are");
        break;
      }
    }
  }
}

void readeye(tQZRDatadefn& O, const thashedlist& v, char eye, int framepd) {
  tInputdefn& inp = O.inp;
  eyefields e = eye == 'R' ? righteye(inp) : lefteye(inp);
  // Names are written here in mixed case while the reader stores them in upper case, so the lookup
  // depends on a list that ignores case.
  auto get = [&](const char* name) { return trimmed(v.Values(std::string(1, eye) + name)); };

  e.lensdescrip = get("DESC1");
  if (e.lensdescrip.empty()) e.lensdescrip = get("lensdesc");
  e.lenscode = get("lenscode");
  const std::string codeasread = e.lenscode;
  e.ht = get("inpht");
  std::string segtop = get("segtop");
  e.add = get("add");
  const std::string htdir = get("htdir");
  e.physicaldia = get("dia");
  e.pd = get("pd");
  // A framepd of 0 turns off the PD conversion for the eye, here and for the near PD; the values
  // then stay as read.
  if (framepd != 0) e.pd = decimal(pdtomonopd(hundredths(e.pd), framepd));
  e.coatcode = get("treatcode1");
  e.coatdescrip = get("Treatdesc1");
  e.tintcode = get("treatcode2");
  e.tintdescrip = get("Treatdesc2");
  e.uvcode = get("UV");
  e.uvdescrip = e.uvcode;
  e.sph = get("sph");
  e.cyl = get("cyl");
  e.axis = get("axis");
  e.hprism = get("Hprism");
  e.hprismdir = get("hprismdir");
  if (hundredths(e.hprism) == 0) e.hprism.clear(), e.hprismdir.clear();
  e.vprism = get("vprism");
  e.vprismdir = get("vprismdir");
  if (hundredths(e.vprism) == 0) e.vprism.clear(), e.vprismdir.clear();
  e.edge = get("edge");
  e.cent = get("cent");
  e.base = get("base");
  e.refindex = texttoint(get("Index"));

  // The left eye takes its segment top from the decentration when only the right has a height.
  if (eye == 'L' && hundredths(e.ht) == 0 && hundredths(inp.rht) != 0 &&
      hundredths(v.Values("Rvdec")) != 0 && hundredths(v.Values("Lvdec")) != 0)
    segtop = trimmed(v.Values("Lvdec"));

  // Heights.
  const int height = hundredths(e.ht);
  // A height marked B, or one above 11.00, is kept with code 3. Otherwise the segment top replaces
  // it without its sign: 12.00 gives code 3, 2.00 code 2, -1.50 code 1 with a height of 1.50, and
  // zero code 0.
  if (htdir == "B" && height != 0) {
    e.htdircode = 3;
  } else if (height > 1100) {
    e.htdircode = 3;
  } else {
    const int top = hundredths(segtop);
    if (top > 1100) e.htdircode = 3;
    else if (top > 0) e.htdircode = 2;
    else if (top < 0) e.htdircode = 1;
    else e.htdircode = 0;
    e.ht = decimal(std::abs(top));
  }

  // Near PD: an inset of 8.00 mm or more is a near PD.
  e.nearpd = get("Segins");
  if (framepd != 0) {
    const int ins = hundredths(e.nearpd);
    // An inset of 30.00 is converted like a PD, while 2.50 is subtracted from the eye's own PD,
    // which was already converted above.
    if (ins >= 800) e.nearpd = decimal(pdtomonopd(ins, framepd));
    else e.nearpd = decimal(pdtomonopd(hundredths(e.pd), framepd) - ins);
  }

  // Must come before the plus is handled, which tests the coating slot and could otherwise find a
  // tint or UV code in it.
  ordertreatments(O, e, eye);

  // A lens code with "+" carries a coating.
  const std::size_t plus = e.lenscode.find('+');
  if (plus != std::string::npos) {
    const std::string coat = e.lenscode.substr(plus + 1, 20);
    const std::string lens = e.lenscode.substr(0, plus);
    // A1+HC with an empty coating slot gives lens A1 and coating HC. If that slot is taken and the
    // tint slot is free, the coating there moves to the tint slot; with both taken the lens code
    // keeps its plus.
    if (e.coatcode.empty()) {
      e.coatcode = platform::sametext(coat, "None") ? std::string() : coat;
      e.lenscode = lens;
    } else if (!coat.empty() && !platform::sametext(coat, "None") && e.tintcode.empty()) {
      e.tintcode = e.coatcode;
      e.tintdescrip = e.coatdescrip;
      e.coatcode = coat;
      e.coatdescrip = coat;
      e.lenscode = lens;
    }
    // A code such as +HC has nothing before the plus, so the lens code goes back to the text as
    // read.
    if (e.lenscode.empty()) e.lenscode = codeasread;
  }
}

// The working distance in mm from the text after a keyword; 0 when none is found.
int workingdistance(const std::string& text, int current) {
  // The caller passes the text from the keyword on, and the positions below count on that. Each
  // rule overrides the one before it, and current is returned if none finds a number. In W.DIST
  // 65cm the two characters before cm give 65, so 650 mm.
  int wkd = current;
  const std::size_t cm = text.find("cm", 2);
  if (cm != std::string::npos && cm >= 2) {
    const std::string n = text.substr(cm - 2, 2);
    if (numericnotempty(n)) wkd = texttoint(trimmed(n)) * 10;
  }
  const std::size_t mm = text.find("mm", 2);
  if (mm != std::string::npos && mm >= 2) {
    const std::string n = text.substr(mm - 2, 2);
    if (numericnotempty(n)) wkd = texttoint(trimmed(n));
  }
  // "WKD=650|": the number up to the bar, in hundredths. Only a number counts, so the bar
  // that ends free text ("W.DIST 65cm|Mk:...") does not wipe a distance found above.
  const std::size_t bar = text.find('|', 2);
  if (bar != std::string::npos && bar > 4) {
    const std::string n = text.substr(4, bar - 4);
    if (numericnotempty(n)) wkd = static_cast<int>(std::lround(hundredths(n) / 100.0));
  }
  return wkd;
}

void addworkingdistance(tInputdefn& inp, int wkd) {
  if (wkd == 0) return;
  StringList items;
  if (!inp.freeformanswerstr.empty()) splitline(inp.freeformanswerstr, items, '|');
  items.Add("WKD=" + inttotext(wkd));
  joinline(items, inp.freeformanswerstr, '|');
}

}  // namespace

void valuestoorder(tQZRDatadefn& O, const thashedlist& v) {
  tInputdefn& inp = O.inp;
  auto get = [&](const char* name) { return v.Values(name); };
  auto trim = [&](const char* name) { return trimmed(v.Values(name)); };

  // 0. The treatment list.
  if (O.dataobj && O.dataobj->TreatDatalist.Empty()) {
    if (O.dataobj->filesfolder.empty()) O.dataobj->filesfolder = datafolder();
    (void)O.dataobj->LoadTreatlist();
  }

  // 1. Header.
  inp.jobnum = trim("Ordno");
  inp.cusno = get("Cusno");
  inp.specins = trimmed(get("Specins") + get("Specins2"));
  const std::string ordtype = get("ordtype");
  if (!ordtype.empty()) {
    if (ordtype[0] == 'G') inp.ordertypecode = "1";
    else if (ordtype[0] == 'R') inp.ordertypecode = "11";
    else if (ordtype[0] == 'U') inp.ordertypecode = "0";
  }
  std::string ref = get("refer1") + get("refer2");
  // Job number 123456 counts as present in A123456, after one leading character. A reference
  // without it gets it in front, so SMITH becomes 123456-SMITH.
  const bool holdsjob = ref.size() >= 7 && !inp.jobnum.empty() && ref.substr(1, 6) == inp.jobnum;
  if (!samestart(ref, inp.jobnum) && !holdsjob) ref = inp.jobnum + "-" + trimmed(ref);
  inp.jobreference = ref;
  if (switchpresent("DEBUG")) inp.jobreference += "-" + timehhnn();

  // 2. Frame.
  inp.framename = get("FrameDesc");
  std::string framesup = get("framesup");
  // An empty FRAMESUP counts as S, so an order without an F record also takes the library branch,
  // which replaces the order type set above.
  if (framesup.empty()) framesup = "S";
  if (framesup[0] == 'S') {
    inp.shapesource = "3";
    inp.ordertypecode = "21";
    inp.libframecode = get("Framename");
    inp.libframedescrip = inp.framename;
    inp.libframeeye = get("Eye");
    inp.libframedbl = get("DBL");
    inp.libframecolourcode = get("Colourcode");
    inp.libframecolourdescrip = get("ColourDesc");
    inp.framea = inp.libframeeye;
    inp.framedbl = inp.libframedbl;
    inp.frameb = get("Depth");
  } else {
    inp.sendinframe = inp.framename + " " + get("Colourcode") + " " + get("ColourDesc");
    inp.framea = get("Eye");
    inp.frameb = get("Depth");
    inp.framedbl = get("DBL");
    inp.shapesource = inp.framename.empty() ? "0" : "1";
  }
  inp.frametype = get("Frametype");
  inp.frametypecode = frametypefromcode(inp.frametype);
  // calcframepd takes no arguments and works from the order, so the frame fields have to be set
  // before it.
  const int framepd = O.calcframepd();

  // 3, 4. The eyes.
  readeye(O, v, 'R', framepd);
  readeye(O, v, 'L', framepd);

  // 5. Other values.
  inp.fcase[0] = trim("CASE");
  // The other fields of the eye stay. Without lens code and sphere, mapxfrcodes does not look the
  // eye up.
  if (inp.rlensdescrip == "DELETED") {
    inp.rsph.clear();
    inp.rcyl.clear();
    inp.rlenscode.clear();
    inp.rlensdescrip.clear();
  }
  if (inp.llensdescrip == "DELETED") {
    inp.lsph.clear();
    inp.lcyl.clear();
    inp.llenscode.clear();
    inp.llensdescrip.clear();
  }
  if (posnocase("THINNER EDGE", inp.specins) > 0) inp.Knifeedge = true;
  if (trim("Specins").find("USEFIN") != std::string::npos) inp.labsupplyformcode = "1";
  int wkd = 0;
  for (const char* keyword : {"W.DIST", "WKD"}) {
    // posnocase counts from 1. The first keyword found ends the search even if no number follows
    // it.
    const int at = posnocase(keyword, inp.specins);
    if (at > 0) {
      wkd = workingdistance(inp.specins.substr(static_cast<std::size_t>(at - 1)), wkd);
      break;
    }
  }
  const std::string oadd = get("OADD");
  const std::size_t oaddwkd = oadd.find("WKD");
  // The distance found so far is passed in, so it survives an OADD text without a readable number.
  if (oaddwkd != std::string::npos) wkd = workingdistance(oadd.substr(oaddwkd), wkd);
  addworkingdistance(inp, wkd);

  const std::string shape = get("Shape");
  if (!shape.empty() && shape != "LIBRARY" && O.inpshapelist) {
    tradiilist& t = *O.inpshapelist;
    t.loadfromradiistr(shape);
    inp.Shapeselected = 99;
    if (texttoint(inp.shapesource) == 0) inp.shapesource = "1";
    if (hundredths(inp.framea) == 0) {
      // findabed has to run before t.a is used. With FRAMEPD 6800 and t.a 5200, both in
      // hundredths, framedbl becomes 16.00.
      t.findabed();
      inp.framea = decimal(t.a);
      if (hundredths(inp.framedbl) == 0)
        inp.framedbl = decimal(texttoint(trim("FRAMEPD")) - t.a);
    }
  }
  const std::string trace = get("Trace");
  if (!trace.empty() && O.omafile) {
    // A trace comes last and so overrules the shape source set by the frame or the shape.
    inp.shapesource = "2";
    O.omafile->omastrasbase64 = trace;
    O.omafile->decodebase64();
    (void)O.omafile->omastrtolist();
  }
  inp.WantedDate = get("WANT");
}
