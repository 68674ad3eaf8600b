/*
 * Turns a list of named order values into a filled order record, together with the lens outline, a
 * list of action codes and messages, and an error text. One reader object holds references to the
 * caller's objects and runs two passes over them. The first pass reads the prescription, frame and
 * shape; the second looks up lenses, treatments and ranges in the catalogue and adjusts powers and
 * PDs with what it finds. The second pass needs the first, because it tests the spheres, diameters
 * and order type read there. Measurements are compared and added as whole hundredths and written
 * back as text.
 */
#include "jobs/createfromuserparams.h"

#include <cmath>

#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "catalogue/dataobj.h"
#include "catalogue/framedetail.h"
#include "catalogue/hashedlist.h"
#include "catalogue/lensdetail.h"
#include "catalogue/rangedetail.h"
#include "catalogue/techdetail.h"
#include "catalogue/treatdetail.h"
#include "jobs/userparams.h"
#include "order/codevocab.h"
#include "order/frametypes.h"
#include "order/inputdefn.h"
#include "order/qzrdatadefn.h"
#include "order/usersession.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "traces/lensoptics.h"
#include "traces/omafile.h"
#include "traces/omatrace.h"
#include "traces/radiilist.h"

using platform::sametext;
using platform::trimmed;

namespace {

// Sums and comparisons go through hundredths as integers, so "1.25" is handled as 125 and no
// binary fraction can upset an equality or a threshold.
int H(const std::string& s) { return texttohundredths(s); }
std::string T(int n) { return hundredthstotext(n); }
// Halves go to the even number under the default rounding mode: 5250 gives 52 and 5350 gives 54.
std::string wholemm(int hundredths) {
  return inttotext(static_cast<int>(std::nearbyint(hundredths / 100.0)));
}
// To 0.1 mm, written with two decimals.
std::string tenthmm(int hundredths) {
  // Rounds to tens of hundredths: 5234 becomes 523.4, then 523, then 5230, which is written as
  // 52.30.
  return T(static_cast<int>(std::nearbyint(hundredths / 10.0)) * 10);
}
// Each word is translated by itself and the results are joined with single blanks, so messages
// follow the display language while the word order stays fixed.
std::string words(std::initializer_list<const char*> list) {
  std::string out;
  for (const char* w : list) out += (out.empty() ? "" : " ") + displaytext(w);
  return out;
}
// The comparison with "None" is exact, so "NONE" counts as a real code and goes on to the
// catalogue lookup.
bool isnone(const std::string& code) { return code.empty() || code == "None"; }
// The dot must not be the first character and no slash may follow it: "a.oma" has an extension,
// while ".oma" and "a.b/c" have none.
bool hasextension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && dot > 0 && name.find_first_of("/\\", dot) == std::string::npos;
}

// What one lens line permits, kept as catalogue text. The first four are lists split at ':' by
// treatcheck, where "0" refuses any code; reqcoat is a coat code put on the order when none was
// given.
struct lensallows {
  std::string ar, hard, tint, uv, reqcoat;
};

// Works on the caller's objects by reference and owns none of them, so it must not outlive the
// call that made it. Both passes share its fields: the trace step leaves radii, omadbl and
// tracefolder11 for later steps, and the lens lookup leaves the asked codes, the found flags and
// the allowed treatments.
class listreader {
 public:
  listreader(tdataobj& d, StringList& u, StringList& a, tInputdefn& inp, usersessiondefn& s,
             tradiilist& trace, std::string& err, bool isdecoded)
      : d(d), U(u), A(a), inp(inp), s(s), trace(trace), err(err), decode(!isdecoded) {}

  tdataobj& d;
  StringList& U;
  StringList& A;
  tInputdefn& inp;
  usersessiondefn& s;
  tradiilist& trace;
  std::string& err;
  // The opposite of the caller's isdecoded: values are decoded here only if that has not been done
  // already.
  bool decode;
  // Starts true and is only ever set to false, so a later success cannot hide an earlier failure.
  // It is separate from err: some steps set a message and leave this alone.
  bool result = true;

  std::string radii, omadbl, ftyp, etyp, etyp2, tracefolder11, shapeno;
  // The asked lens codes (ar, al) and descriptions (ard, ald). The lookup rewrites them: a coat
  // suffix is cut off, and a lens found by its description gets its code filled in.
  std::string ar, al, ard, ald, wantr, wantl, coatr, coatl;
  bool rfound = false, lfound = false;
  lensallows rlens, llens;
  std::string rcoatbrand, lcoatbrand, rtintbrand, ltintbrand, ruvbrand, luvbrand;

  std::string raw(const char* k) const { return userparamraw(U, k); }
  std::string text(const char* k) const { return userparamtext(U, k); }
  bool flag(const char* k) const { return userparamflag(U, k); }
  // Passing false for dodecode turns decoding off for one key even when the rest of the list is
  // decoded; the tint descriptions use this.
  void pair(const char* k, std::string& r, std::string& l, bool dodecode = true) const {
    userparamlistpair(U, k, decode && dodecode, r, l);
  }
  void intpair(const char* k, int& r, int& l) const {
    std::string a, b;
    pair(k, a, b);
    r = texttoint(a);
    l = texttoint(b);
  }
  // The action list is flat: a code entry is followed by its message as the next entry, so the two
  // must be added together and in this order.
  void report(const std::string& code, const std::string& message) {
    A.Add(code);
    A.Add(message);
  }

  void firsthalf();
  void secondhalf();
  void tracedatastep(const std::string& value);
  void radiitrace(bool tenths);
  void readframedbl();
  bool libraryframe(std::string& frameerr, bool& glazeable);
  void lookuplenses();
  void distance(const std::string& mode, std::string& sph, std::string& add, int form,
                std::string& nearpd, std::string& pd, const std::string& intadd, const std::string& intpd);
  bool findtreat(const std::string& code, treatdetaildefn& line);
  void treatments();
  void checks();
  std::string wanted(const std::string& lens, const std::string& coat, const std::string& tint);
  int rangeinset(const std::string& code, int dia, int& fitth, int& fittv);
  void tracefile();
};

// ---- First half: fields, frame and shape -----------------------------------------------------------

void listreader::firsthalf() {
  inp.cusno = raw("user");
  // The trip through code page 1252 and back leaves text which that code page can hold.
  inp.jobreference = platform::cp1252to8(platform::utf8to1252(raw("Refer")));
  inp.CustReference = raw("Custreference");
  inp.CustAccount = raw("CustAccount");
  inp.CustContract = raw("Contract");
  inp.jobtray = raw("Tray");
  inp.ordertypecode = userparamlistordertype(raw("OT"));
  userparamlistpair(U, "dia", decode, inp.rphysicaldia, inp.lphysicaldia, true);
  pair("ver", inp.rvertdia, inp.lvertdia);
  pair("opt", inp.ropticaldia, inp.lopticaldia);
  intpair("cat", inp.rcatdia, inp.lcatdia);
  intpair("fin", inp.rfindia, inp.lfindia);
  pair("sph", inp.rsph, inp.lsph);
  {
    std::string a, b;
    pair("fpk", a, b);
    inp.finright = a == "1";
    inp.finleft = b == "1";
  }
  // For an eye flagged by "fpk" that also has a "fin" diameter, the optical diameter is forced to
  // the physical one. The flags and all three diameters must therefore be read before this point.
  if (inp.finright && inp.rfindia != 0 && inp.ropticaldia != inp.rphysicaldia) inp.ropticaldia = inp.rphysicaldia;
  if (inp.finleft && inp.lfindia != 0 && inp.lopticaldia != inp.lphysicaldia) inp.lopticaldia = inp.lphysicaldia;
  pair("cyl", inp.rcyl, inp.lcyl);
  pair("axis", inp.raxis, inp.laxis);
  inp.SetAxisint();
  pair("add", inp.radd, inp.ladd);
  pair("hprism", inp.rhprism, inp.lhprism);
  pair("hprismdir", inp.rhprismdir, inp.lhprismdir);
  pair("vprism", inp.rvprism, inp.lvprism);
  pair("vprismdir", inp.rvprismdir, inp.lvprismdir);
  pair("sprism", inp.rsprism, inp.lsprism);
  pair("spbase", inp.rsprismbase, inp.lsprismbase);
  inp.checksingleprism();
  // The list may carry the direction in the display language. A match, whatever its case, is
  // replaced by the fixed English word, so later code has one spelling to compare; other text
  // stays as it came.
  for (std::string* dir : {&inp.rvprismdir, &inp.lvprismdir})
    for (const char* w : {"DOWN", "UP"})
      if (sametext(*dir, displaytext(w))) *dir = w;
  for (std::string* dir : {&inp.rhprismdir, &inp.lhprismdir})
    for (const char* w : {"IN", "OUT"})
      if (sametext(*dir, displaytext(w))) *dir = w;
  pair("pd", inp.rpd, inp.lpd);
  pair("Nearpd", inp.rnearpd, inp.lnearpd);
  pair("OrdPD", inp.rorderpd, inp.lorderpd);
  pair("DBP", inp.rdecbyprism, inp.ldecbyprism);
  pair("height", inp.rht, inp.lht);
  pair("Boxht", inp.rboxht, inp.lboxht);
  std::string dirr, dirl;
  pair("Htdir", dirr, dirl);
  // An empty side leaves the direction code the record already had, unlike the "OCHtdir" codes
  // below, which are overwritten for both eyes.
  if (!dirr.empty()) inp.rhtdircode = texttoint(dirr);
  if (!dirl.empty()) inp.lhtdircode = texttoint(dirl);
  // With neither a height nor an add, the height is set to zero. If there is an add, an empty
  // height stays empty and can still be told from a given zero.
  if (inp.rht.empty() && inp.radd.empty()) {
    inp.rht = "0";
    inp.rboxht = "0";
    inp.rhtdircode = 0;
  }
  if (inp.lht.empty() && inp.ladd.empty()) {
    inp.lht = "0";
    inp.lboxht = "0";
    inp.lhtdircode = 0;
  }
  pair("OCht", inp.rocht, inp.locht);
  if (!inp.rocht.empty() || !inp.locht.empty()) {
    pair("OCHtdir", dirr, dirl);
    inp.rochtdircode = texttoint(dirr);
    inp.lochtdircode = texttoint(dirl);
  } else {
    inp.rochtdircode = 0;
    inp.lochtdircode = 0;
  }
  pair("Cent", inp.rcent, inp.lcent);
  pair("Edge", inp.redge, inp.ledge);
  // A zero edge means no request. It is cleared before the copy into the requested edge, so that
  // "0.00" leaves both fields empty.
  if (H(inp.redge) == 0) inp.redge.clear();
  if (H(inp.ledge) == 0) inp.ledge.clear();
  inp.rreqedge = inp.redge;
  inp.lreqedge = inp.ledge;
  pair("Base", inp.rbase, inp.lbase);
  pair("EstCent", inp.r_estcentre, inp.l_estcentre);
  pair("EstEdge", inp.r_estthinedge, inp.l_estthinedge);
  intpair("Form2", inp.rlabsupplyformcode, inp.llabsupplyformcode);
  pair("LFS", inp.rlifestyle, inp.llifestyle);
  pair("Corr", inp.rcorridor, inp.lcorridor);
  inp.corridorinput = flag("CM");
  pair("Xcs", inp.RExtendedColour, inp.LExtendedColour);
  pair("Xcs2", inp.RExtendedColourcode, inp.LExtendedColourcode);
  inp.pairs = flag("Prs");
  inp.specins = text("Comment");
  inp.private_comment = text("Private");
  inp.sundries = text("Sundries");
  inp.WantedDate = text("Want");
  inp.Shipto = text("Ship");
  inp.Shipby = text("SB");
  inp.RemakeCode = text("Rmk");
  inp.retailsell = text("Rtl");
  inp.sendinframe = text("Frame");
  if (inp.sendinframe.empty()) inp.sendinframe = text("SendinFrame");
  inp.framea = text("FrameA");
  inp.frameb = text("FrameB");
  inp.framedbl = text("FrameDBL");
  inp.shapesource = text("Shapesource");
  shapeno = text("Shapeno");

  // Shape number.
  if (texttoroundint(inp.framea) > 0 && shapeno == "0") shapeno = "99";
  // Numbers 1 to 69 select a stock outline and 99 stands for the order's own shape; other numbers
  // leave Shapeselected as it was. A frame width above zero with shape "0" has just been turned
  // into 99.
  const int n = texttoint(shapeno);
  const int ot = texttoint(inp.ordertypecode);
  if (n >= 1 && n <= 69) {
    inp.Shapeselected = n;
    inp.framename = "Shape " + shapeno;
    if (texttoint(inp.shapesource) != 1 && !inp.framea.empty() && !inp.frameb.empty() && !inp.framedbl.empty())
      inp.shapesource = "1";
    (void)d.LoadshapelistfromOMA(n);
    // The outline is taken into trace first and then resized to the ordered box, so the resizing
    // works on the order's outline and not on the loaded list.
    trace.copyradii(*d.Currentshapelist);
    trace.amendshape(H(inp.framea), H(inp.frameb));
  } else if (n == 99) {
    inp.Shapeselected = 99;
    inp.framename = inp.sendinframe.empty() ? std::string() : "OWN Shape";
    // Order type 11 gets source "2", type 41 keeps a "2" it was given, and the remaining orders
    // with shape 99 get "1".
    if (ot == 11)
      inp.shapesource = "2";
    else if (!(ot == 41 && texttoint(inp.shapesource) == 2))
      inp.shapesource = "1";
  }
  if (inp.Shapeselected == 0 && inp.shapesource == "1") {
    err = "Missing Shape number";
    result = false;
  }

  // Frame type.
  inp.frameactioncode = text("FrameAction");
  // A type code in the list wins over the type name. A code outside 0 to 8 is ignored and does not
  // fall back to the name.
  if (const std::string ft = text("Ftypecode"); !ft.empty()) {
    const int code = texttoint(ft);
    if (code >= 0 && code <= 8) {
      inp.frametypecode = code;
      inp.frametype = frametypestr(code);
    }
  } else {
    const int code = frametypefromstr(text("Frametype"));
    if (code >= 0 && code <= 8) {
      inp.frametypecode = code;
    } else {
      inp.libframecode = text("Libframecode");
      // The last resort is to derive the type from the library frame code. The start value -1
      // means unknown, and the trace step fills in a type only while the code is negative.
      int own = -1;
      (void)ownframetype(inp.libframecode, own);
      inp.frametypecode = own;
    }
    inp.frametype = frametypestr(inp.frametypecode);
  }

  // Bevel and the remaining frame and order fields.
  inp.polish = text("Polish");
  inp.forceoma = text("OMA");
  inp.QZRbevelcode = text("BZ");
  inp.bevelcode = text("Bevel");
  // The "Bevel" value has precedence and "BZ" is converted only when it is missing. This has to
  // come before the next test, which drops the bevel measures when there is still no code.
  if (inp.bevelcode.empty() && !inp.QZRbevelcode.empty()) inp.bevelcode = qzrbeveltobevelcode(inp.QZRbevelcode);
  if (inp.bevelcode.empty()) {
    inp.bevelmm.clear();
    inp.bevelpc.clear();
    inp.bevelcurve.clear();
  } else {
    inp.bevelmm = text("BM");
    inp.bevelpc = text("BP");
    inp.bevelcurve = text("BC");
  }
  {
    // Each digit in the text is a separate switch: "13" sets the incline and the T but not the
    // step. The trace step may later turn more of them on.
    const std::string bi = text("BI");
    inp.bevelincline = bi.find('1') != std::string::npos;
    inp.bevelstep = bi.find('2') != std::string::npos;
    inp.bevelT = bi.find('3') != std::string::npos;
  }
  inp.chamferfront = text("CHF");
  inp.chamferback = text("CHB");
  inp.fittingplace = text("FPL");
  inp.advglaze = text("MEI");
  inp.squeezein = text("SQ");
  inp.glazecell = text("GC");
  inp.gwidth = text("Gwidth");
  inp.gdepth = text("Gdepth");
  inp.labsupplyformcode = text("Form");
  inp.withoutprismthinning = flag("NoThin");
  inp.urgentrequest = flag("URG");
  inp.Knifeedge = flag("K/E");
  inp.Flatterbase = flag("F/B");
  inp.ExpressDeliverycode = text("XP");
  inp.ExpressDelivery = !inp.ExpressDeliverycode.empty() && inp.ExpressDeliverycode != "0";
  inp.ExtendedWarranty = text("XW");
  inp.SecondPair = text("P2");
  inp.CourierNo = text("CN");
  inp.Promovoucher = text("PV");
  inp.Promovalue = text("PR");
  inp.Prodmessage = text("PMS");
  inp.Guidancemessage = text("GMS");
  inp.ignoreflags = text("IGN");
  inp.StoreAssembly = flag("STA");
  inp.OrderasGlazed = flag("OAG");
  inp.PriorityOrder = flag("PRO");
  inp.AutoOrdering = flag("AOS");
  inp.NoSendOrder = flag("NOS");
  inp.XYZfile = raw("XYZ");
  inp.libframecode = text("Libframecode");
  if (!inp.libframecode.empty() && inp.libframecode[0] == '"') inp.libframecode.clear();
  inp.libframedescrip = text("Libframedescrip");
  inp.LibFrameOPC = text("LibFrameOPC");
  if (!inp.libframedescrip.empty()) inp.framename = inp.libframedescrip;
  // Source "3" is filled in only where none was given. A library code is looked up below whatever
  // the source says, while a description alone needs the "3".
  if ((!inp.libframecode.empty() || !inp.libframedescrip.empty()) && inp.shapesource.empty()) inp.shapesource = "3";
  inp.libframeeye = text("Eye");
  inp.libframedbl = text("DBL");
  // The box size stands in for a missing eye size, in whole mm: a width of 52.00 gives eye "52".
  // Once eye or DBL is filled, libraryframe no longer takes the first line with the right code but
  // wants the size to agree.
  if (texttoroundint(inp.libframeeye) == 0 && texttoroundint(inp.framea) != 0)
    inp.libframeeye = inttotext(texttoroundint(inp.framea));
  if (texttoroundint(inp.libframedbl) == 0 && texttoroundint(inp.framedbl) != 0)
    inp.libframedbl = inttotext(texttoroundint(inp.framedbl));
  inp.libframecolourcode = text("Colourcode");
  inp.libframecolourdescrip = text("Colourdescrip");
  inp.libframeretail = text("LFR");
  inp.fcase[0] = text("Case");
  inp.fcase[1] = text("Cth");
  inp.fcase[2] = text("Cln");
  inp.Waitingforframe = flag("FrameWait");
  inp.GenericFrame = flag("GenFrm");
  radii = raw("Radii");
  omadbl.clear();
  // This must follow the reading of "Radii" and of the frame sizes, because trace data replaces
  // the radii text and the box with its own values.
  if (const std::string data = raw("Tracedata"); !data.empty()) tracedatastep(data);

  // Shape from radii.
  if (inp.libframecode.empty() && inp.libframedescrip.empty()) {
    // Radii with no diameter and no shape source are taken as the order's own shape, with the box
    // in whole mm. The other branch covers orders that already name a source.
    if (inp.rphysicaldia.empty() && inp.lphysicaldia.empty() &&
        (inp.shapesource == "0" || inp.shapesource.empty()) && !radii.empty()) {
      inp.shapesource = "1";
      shapeno = "99";
      inp.Shapeselected = 99;
      radiitrace(false);
      d.UserShapelist->copyradii(trace);
    } else {
      if (inp.shapesource == "1" && inp.Shapeselected == 0) inp.Shapeselected = 99;
      if (inp.shapesource == "1" && inp.Shapeselected == 99) {
        shapeno = "99";
        // Measuring from the radii sets the DBL to 0, so the lines below have to put it back. The
        // trace's own DBL comes first, then the ordered frame DBL, then the "DBL" key and last
        // "FrameDBL".
        radiitrace(true);
        if (!omadbl.empty()) {
          inp.framedbl = omadbl;
        } else if (H(inp.framedbl) == 0) {
          inp.framedbl = text("DBL");
          if (H(inp.framedbl) == 0) inp.framedbl = text("FrameDBL");
        }
        if (!inp.framedbl.empty()) inp.framedbl = tenthmm(H(inp.framedbl));
        trace.dbl = H(!omadbl.empty() ? omadbl : inp.framedbl);
        d.UserShapelist->copyradii(trace);
      }
      // With no usable radii the outline is still empty here. A stock shape is loaded and resized;
      // shape 99 has no stock outline to copy and is dropped further down.
      if (inp.shapesource == "1" && trace.readcount() == 0) {
        (void)d.LoadshapelistfromOMA(inp.Shapeselected);
        if (inp.Shapeselected >= 1 && inp.Shapeselected <= 69) {
          trace.copyradii(*d.Currentshapelist);
          trace.amendshape(H(inp.framea), H(inp.frameb));
        }
      }
    }
  }
  // Radii fallback, for every order.
  if (!radii.empty() && trace.readcount() == 0) {
    radiitrace(false);
    readframedbl();
    d.UserShapelist->copyradii(trace);
  } else if (trace.readcount() > 0 && (inp.framea.empty() || inp.frameb.empty())) {
    // A zero width means the outline has not been measured yet, so it is measured before its box
    // is used to fill the frame sizes.
    if (trace.a == 0) trace.findabed();
    inp.framea = wholemm(trace.a);
    inp.frameb = wholemm(trace.b);
    readframedbl();
    d.UserShapelist->copyradii(trace);
  }
  // Without an outline or a library code, an own shape has nothing behind it: source and shape
  // number go back to 0, so that the order does not claim a shape it lacks.
  if (trace.readcount() == 0 && inp.libframecode.empty()) {
    if (inp.shapesource.empty() || inp.Shapeselected == 99) inp.shapesource = "0";
    if (inp.Shapeselected == 99) inp.Shapeselected = 0;
  }
  A.Add("1");

  if (texttoint(inp.shapesource) == 3 || !inp.libframecode.empty()) {
    std::string frameerr;
    bool glazeable = true;
    // Action "2" is added in both outcomes, and "8" marks an accepted frame that cannot be glazed.
    // On failure "3" and its message come first, so whoever reads the list must expect a text
    // entry between the two codes.
    if (libraryframe(frameerr, glazeable)) {
      A.Add("2");
      if (!glazeable) A.Add("8");
    } else {
      A.Add("3");
      A.Add(displaytext("Invalid") + " " + frameerr);
      A.Add("2");
      err = words({"Invalid", "Frame"}) + " " + frameerr;
      inp.Frameerrlab = err;
      result = false;
    }
  }
}

// The trace from the radii text with DBL 0, measured; the box in whole mm or to 0.1 mm.
void listreader::radiitrace(bool tenths) {
  // The old outline is cleared first so that nothing of it remains. Callers must set the DBL
  // afterwards, since it is reset here.
  trace.clear();
  trace.loadfromradiistr(radii);
  trace.dbl = 0;
  trace.findabed();
  inp.framea = tenths ? tenthmm(trace.a) : wholemm(trace.a);
  inp.frameb = tenths ? tenthmm(trace.b) : wholemm(trace.b);
}

// "DBL" is preferred and "FrameDBL" is used when it is zero. The outline keeps the hundredths
// while the record gets whole mm: "17.40" gives 1740 in trace.dbl and 17 in framedbl. With neither
// value, trace.dbl is left alone.
void listreader::readframedbl() {
  inp.framedbl = text("DBL");
  if (H(inp.framedbl) == 0) inp.framedbl = text("FrameDBL");
  if (!inp.framedbl.empty()) {
    trace.dbl = H(inp.framedbl);
    inp.framedbl = wholemm(trace.dbl);
  }
}

// Unpacks trace data in a fixed order, base64 to text, text to lines, lines to radii, and keeps
// the result as radii text so that the later shape steps work the same for both kinds of input. It
// then measures the outline and takes the box, the DBL and any missing frame type from it.
void listreader::tracedatastep(const std::string& value) {
  tomafileobj oma;
  oma.omastrasbase64 = texttoansi(value);
  oma.decodebase64();
  oma.omastrtolist();
  tradiilist t;
  (void)extractradiilistfromomalist(t, oma.omalist, true);
  radii = t.makeradiistr(true);
  omadbl = oma.findvalue("DBL");
  // A DBL is believed only above 0 and up to 30.00 mm; 3000 is kept and 3001 is dropped. An empty
  // omadbl tells the later steps to use the ordered value.
  if (H(omadbl) <= 0 || H(omadbl) > 3000) omadbl.clear();
  if (texttoint(inp.ordertypecode) == 11) {
    const std::string folder = addslash(addslash(datafolder()) + "trace_files");
    // The session's trace folder is changed here as well, and libraryframe searches that folder
    // first for a frame's trace file.
    s.Labtracefolder = folder;
    tracefolder11 = addslash(folder + userparamsafename(inp.cusno));
    (void)platform::forcefolders(tracefolder11);
    inp.tracefilename = tracefolder11 + userparamsafename(inp.jobreference) + ".oma";
    addcurrentsessionlog("Write " + inp.tracefilename);
    // A failed write is only logged: the order goes on with the outline already in memory, and
    // tracefilename still names the file.
    if (!oma.writeomafile(inp.tracefilename)) addcurrentsessionlog("Cannot write " + inp.tracefilename);
  }
  ftyp = oma.findvalue("FTYP");
  etyp = oma.findvalue("ETYP");
  etyp2 = oma.findvalue("_ETYP2");
  trace.clear();
  trace.loadfromradiistr(radii);
  trace.dbl = H(omadbl);
  trace.findabed();
  inp.framea = tenthmm(trace.a);
  inp.frameb = tenthmm(trace.b);
  inp.framedbl = text("DBL");
  if (H(inp.framedbl) == 0) inp.framedbl = text("FrameDBL");
  // The trace's DBL is only the third choice for the frame field, although trace.dbl itself was
  // set from it above.
  if (H(inp.framedbl) == 0) inp.framedbl = omadbl;
  if (!inp.framedbl.empty()) inp.framedbl = tenthmm(H(inp.framedbl));
  std::string fr, fl, er, el, e2r, e2l;
  splitpair(ftyp, fr, fl);
  splitpair(etyp, er, el);
  splitpair(etyp2, e2r, e2l);
  // The type is derived only when the list gave none, and from the first value of each pair; the
  // second values are split off but decide nothing.
  if (inp.frametypecode < 0 && !ftyp.empty() && !etyp.empty()) {
    inp.frametypecode = ftyptoframetype(texttoint(fr), texttoint(er), "");
    inp.frametype = frametypestr(inp.frametypecode);
  }
  // These tests can only switch a bevel flag on, so what the "BI" text set earlier is kept.
  if (fr == "201" || fr == "202") inp.bevelincline = true;
  if (er == "33" || er == "36") inp.bevelT = true;
  if (er == "34" || er == "37") inp.bevelstep = true;
  if (e2r == "1") inp.bevelincline = true;
}

// Finds the ordered frame in the catalogue and fills the frame fields, the box and the outline
// from it. It returns false with frameerr set when no line fits or a listed frame has no usable
// outline. Fields filled before such a failure keep their new values.
bool listreader::libraryframe(std::string& frameerr, bool& glazeable) {
  glazeable = true;
  // Codes beginning with OWN are accepted without a lookup, and the caller turns the false
  // glazeable into action "8".
  if (uppertext(trimmed(inp.libframecode)).rfind("OWN", 0) == 0) {
    glazeable = false;  // an own frame has no catalogue line
    return true;
  }
  frameerr.clear();
  int matches = 0;
  // This is fixed before the search below can fill in a size. With neither eye nor DBL given, the
  // first line with the code is taken and supplies both.
  const bool waive = inp.libframeeye.empty() && inp.libframedbl.empty();
  if (d.Framedatalist.Empty()) (void)d.LoadFramelist();
  framedetaildefn f;
  // Reads whatever line f holds at that moment, so it may be called only while the chosen line is
  // the last one decoded.
  const auto fillcommon = [&] {
    inp.libframedescrip = f.indescrip;
    inp.libframecolourcode = f.incolourcode;
    inp.libframecolourdescrip = f.incolourdescrip;
    inp.libframeretail = f.inretail;
    inp.libframebrand = f.findbrand();
    inp.libframesupplier = f.insupplier;
    inp.libframefamily = f.infamily;
  };
  if (inp.libframecode.empty() && !inp.LibFrameOPC.empty()) {
    for (int i = 1; i < d.Framedatalist.Count(); ++i) {
      f.framedecode(d.Framedatalist.Strings(i));
      if (!sametext(trimmed(f.inOPC), inp.LibFrameOPC)) continue;
      inp.libframecode = f.incode;
      inp.libframeeye = f.ineye;
      inp.libframedbl = f.indbl;
      fillcommon();
      break;
    }
  }
  const std::vector<int> rows = d.framehashedlist.rowsof(inp.libframecode);
  int taken = -1, codeline = -1, opcline = -1, decoded = 0;
  std::string lastcode;
  for (const int row : rows) {
    // Row numbers come from a separate index, so they are checked against the loaded list before
    // they are used.
    if (row < 0 || row >= d.Framedatalist.Count()) continue;
    f.framedecode(d.Framedatalist.Strings(row));
    ++decoded;
    lastcode = trimmed(f.incode);
    // The index may also offer lines with another code, hence the second comparison. The count of
    // real matches later decides which error text is given.
    if (sametext(lastcode, inp.libframecode)) {
      ++matches;
      if (waive) {
        taken = row;
        inp.libframecode = f.incode;
        inp.libframeeye = f.ineye;
        inp.libframedbl = f.indbl;
        fillcommon();
        inp.LibFrameOPC = f.inOPC;
        break;
      }
      // Eye and DBL must agree as text, so "52" and "52.0" differ. For the colour, either the code
      // or the description is enough.
      if (f.ineye == inp.libframeeye && f.indbl == inp.libframedbl &&
          (f.incolourcode == inp.libframecolourcode ||
           sametext(f.incolourdescrip, inp.libframecolourdescrip))) {
        taken = row;
        fillcommon();
        inp.LibFrameOPC = f.inOPC;
        break;
      }
    }
    // Weaker candidates are noted on the way: a line whose code equals the ordered OPC, and a line
    // whose OPC does. A later line replaces an earlier one.
    if (!inp.LibFrameOPC.empty()) {
      if (sametext(lastcode, inp.LibFrameOPC)) codeline = row;
      if (sametext(trimmed(f.inOPC), inp.LibFrameOPC)) opcline = row;
    }
  }
  if (taken < 0) {
    // Without an exact match, the line whose code equals the OPC is preferred, then the one whose
    // OPC does. Failing both, a single line with the right code is taken in spite of its size: a
    // frame listed only as 52/18 but ordered as 54/18 becomes 52/18.
    if (codeline >= 0)
      taken = codeline;
    else if (opcline >= 0)
      taken = opcline;
    else if (rows.size() == 1 && decoded == 1 && sametext(lastcode, inp.libframecode))
      taken = rows.front();
  }
  bool found = taken >= 0;
  if (found) {
    // The loop may have decoded other lines after the chosen one, so it is decoded again before
    // its fields are copied.
    f.framedecode(d.Framedatalist.Strings(taken));
    inp.libframeeye = f.ineye;
    inp.libframedbl = f.indbl;
    inp.libframecode = f.incode;
    fillcommon();
    // An OPC given with the order is kept; the catalogue's is used only to fill a gap.
    if (inp.LibFrameOPC.empty()) inp.LibFrameOPC = f.inOPC;
    inp.frametype = f.inframetype;
    inp.frametypecode = frametypefromstr(inp.frametype);
    inp.GenericFrame = f.incode.find('?') != std::string::npos;
    glazeable = f.inglazeable;

    // The frame's shape.
    if (d.Frameshapedatalist.Empty()) (void)d.Loadframeshapelist();
    const std::string key = trimmed(inp.libframecode);
    // A frame with no entry in the shape list is still accepted; only a listed frame can fail for
    // want of an outline.
    if (d.shapehashedlist.IndexOfName(key) >= 0) {
      bool used = false;
      frameshapedetaildefn shape;
      for (const int row : d.shapehashedlist.rowsof(key)) {
        if (used) break;
        if (row < 0 || row >= d.Frameshapedatalist.Count()) continue;
        shape.frameshapedecode(d.Frameshapedatalist.Strings(row));
        // A frame can have one outline for each size, so both eye and DBL must equal those just
        // taken from the catalogue.
        if (shape.ineye != inp.libframeeye || shape.indbl != inp.libframedbl) continue;
        tradiilist& stored = *shape.inradiilist;
        std::string omaname = trimmed(shape.inoma);
        // A name starting with ABED is not treated as a file name; the radii stored on the line
        // are used instead.
        if (samestart(omaname, "ABED")) omaname.clear();
        const auto sizesfrom = [&](tradiilist& t) {
          inp.framea = wholemm(t.a);
          inp.frameb = wholemm(t.b);
          inp.framedbl = t.dbl != 0 ? wholemm(t.dbl) : shape.indbl;
        };
        if (!omaname.empty()) {
          if (!hasextension(omaname)) omaname += ".oma";
          // The file is sought in the session's trace folder, or the catalogue's when that is
          // empty, then in the common folder, then under the bare name. The first one that exists
          // wins.
          const std::string first = !s.Labtracefolder.empty() ? s.Labtracefolder : d.tracefolder;
          std::string path;
          for (const std::string& p : {first.empty() ? std::string() : addslash(first) + omaname,
                                       s.Commonfolder.empty() ? std::string() : addslash(s.Commonfolder) + omaname,
                                       omaname})
            if (path.empty() && !p.empty() && platform::fileexists(p)) path = p;
          if (!path.empty()) {
            if (inp.tracefilename.empty()) inp.tracefilename = path;
            trace.clear();
            (void)extractradiilistfromomafile(trace, path, true);
            // The outline is converted before it is measured, so the box written to the order
            // belongs to the points that are kept.
            trace.convertshape(128);
            trace.findabed();
            stored.copyradii(trace);
            sizesfrom(trace);
            used = true;
          } else if (stored.readcount() > 10) {
            // Reached when the named file does not exist: the stored radii are used only if there
            // are more than 10 of them, otherwise the next line is tried.
            stored.findabed();
            sizesfrom(stored);
            trace.copyradii(stored);
            used = true;
          }
        } else {
          stored.findabed();
          sizesfrom(stored);
          trace.copyradii(stored);
          used = true;
        }
      }
      if (!s.LabIsUsingOPCAsCodes && !used) {
        // No line gave an outline. One that the order itself brought will do if it has at least 11
        // points; otherwise the frame is refused. Sessions that use OPCs as codes skip this test.
        if (trace.readcount() < 11) {
          frameerr = "Missing Shape";
          found = false;
        } else {
          trace.findabed();
          inp.framea = wholemm(trace.a);
          inp.frameb = wholemm(trace.b);
          inp.framedbl = wholemm(trace.dbl);
        }
      }
    }
    return found;
  }
  if (inp.libframedescrip.empty() && !inp.libframecode.empty()) inp.libframedescrip = inp.libframecode;
  // No line with this code at all gives "not found"; lines with the code but another size or
  // colour give "Not Matching".
  if (matches == 0)
    frameerr = "Frame not found " + inp.libframecode + " " + inp.libframeeye + " " + inp.libframedbl + " " +
               inp.libframecolourcode;
  else
    frameerr = "Not Matching Eye/DBL " + inp.libframeeye + " " + inp.libframedbl + " " +
               inp.libframecolourcode + " " + inp.libframecolourdescrip;
  return false;
}

// ---- Second half: lenses, treatments and checks ------------------------------------------------------

// Splits an asked lens code into lens and coat (see the lens lookup).
void splitlistcode(std::string& code, std::string& coat, const std::string& coathalf,
                   const usersessiondefn& s, const tdataobj& d) {
  // When coats are part of the lens code, the code must stay whole. Otherwise "AB12+HC" becomes
  // lens "AB12" and coat "HC". A trailing '+' with nothing behind it does not split, and neither
  // does any '+' when the coat value is INCL.
  if (s.UserCoatIncludedinLens) return;
  std::size_t at = code.find('+');
  if (at != std::string::npos && at + 1 < code.size() && !sametext(coathalf, "INCL")) {
    coat = code.substr(at + 1);
    code = code.substr(0, at);
    return;
  }
  // In these cases a blank can belong to the lens code itself, so it must not be taken as the
  // start of a coat.
  if (s.LabEDIFileFormat == 6 || s.LabEDIFileFormat == 1 || d.Allowspacesinlenscode) return;
  at = code.find(' ');
  if (at != std::string::npos && at + 1 < code.size()) {
    coat = code.substr(at + 1);
    code = code.substr(0, at);
  }
}

// Finds both lenses in one pass over the catalogue and copies their data and permitted treatments.
// An eye that stays unfound keeps the asked code and description, and the second pass decides
// whether that is an error.
void listreader::lookuplenses() {
  // An eye with no lens asked, or with neither sphere nor cylinder, has nothing to look for and
  // counts as found, so it raises no lens error later.
  rfound = (ar.empty() && ard.empty()) || (inp.rsph.empty() && inp.rcyl.empty());
  lfound = (al.empty() && ald.empty()) || (inp.lsph.empty() && inp.lcyl.empty());
  if (s.LabEDIFileFormat != 6) {
    splitlistcode(ar, inp.rcoatcode, coatr, s, d);
    splitlistcode(al, inp.lcoatcode, coatl, s, d);
    // The coats split off here are written back into the caller's list, because the second pass
    // reads the "Coat" key again and would otherwise overwrite them with the old value.
    if (!inp.rcoatcode.empty() || !inp.lcoatcode.empty()) {
      const std::string line = "Coat=" + makepair("", inp.rcoatcode, inp.lcoatcode);
      int at = -1;
      for (int i = 0; i < U.Count() && at < 0; ++i)
        if (sametext(namepart(U[i]), "Coat")) at = i;
      if (at >= 0)
        U.Put(at, line);
      else
        U.Add(line);
    }
  }
  if (d.Lensdatalist.Empty()) {
    d.DataObjLoglist.Add("Loading lens data");
    (void)d.Loadlenslist();
    d.DataObjLoglist.Add(d.CurrentLensDatafilename + padint6(d.Lensdatalist.Count()));
  }
  lens_detaildefn line;
  // The scan stops once both eyes are found. Until then both are tried on each line, so while one
  // eye is still open a later line with the same code replaces the other eye's data.
  for (int i = 0; i < d.Lensdatalist.Count() && !(rfound && lfound); ++i) {
    line.lensdecode(d.Lensdatalist.Strings(i));
    const std::string code = trimmed(line.incode);
    // With integrated coating, a four-character code is three characters of lens and one of coat:
    // "ABC2" gives lens "ABC" with coat "ABC2", and "ABC0" gives the lens with no coat.
    if (s.LabIntegratedcoating && ar.size() == 4) {
      const std::string three = uppertext(ar.substr(0, 3));
      if (samestart(code.substr(0, 3), three) && code.size() >= 3) {
        const char fourth = ar[3];
        inp.rlenscode = three;
        // Shortening the asked code also keeps this branch from running again on later lines,
        // since it wants four characters.
        ar = three;
        inp.rlensdescrip = line.indescrip;
        inp.rrefindex = texttoint(line.inrefindex);
        inp.rlensform = texttoint(line.inlensform);
        inp.rlensmat = line.inorganicmineral.empty() ? 0 : line.inorganicmineral[0];
        inp.rlensfamily = line.inframefamily;
        inp.rminfittht = line.inminfittht;
        inp.rfittfromtop = line.infitthtfromtop;
        inp.rminframeb = line.inminframeb;
        inp.rmanuf = line.inmanuf;
        rlens = {line.inarcoat, line.inhardcoat, line.intint, line.inuv, ""};
        rfound = true;
        inp.rcoatcode = fourth == '0' ? std::string() : three + fourth;
        inp.rcoatdescrip.clear();
        // The left lens is filled from the same line when its first three characters agree. A left
        // code of only three characters is read as ending in '0', which means no coat.
        if (al.size() >= 3 && samestart(code.substr(0, 3), al.substr(0, 3))) {
          const char lfourth = al.size() > 3 ? al[3] : '0';
          inp.llenscode = uppertext(al.substr(0, 3));
          al = inp.llenscode;
          inp.llensdescrip = line.indescrip;
          inp.llensfamily = line.inframefamily;
          inp.lrefindex = inp.rrefindex;
          inp.llensform = inp.rlensform;
          inp.llensmat = inp.rlensmat;
          inp.lminfittht = inp.rminfittht;
          inp.lfittfromtop = inp.rfittfromtop;
          inp.lminframeb = inp.rminframeb;
          inp.lmanuf = inp.rmanuf;
          inp.llenscode = inp.rlenscode;
          llens = rlens;
          lfound = true;
          inp.lcoatcode = lfourth == '0' ? std::string() : ar + lfourth;
          inp.lcoatdescrip.clear();
        }
        continue;
      }
    }
    const auto take = [&](std::string& asked, const std::string& desc, std::string& lenscode,
                          std::string& lensdescrip, int& refindex, int& form, char& mat,
                          std::string& family, std::string& manuf, std::string& minfittht,
                          std::string& fittfromtop, std::string& minframeb, lensallows& allows,
                          bool& found) {
      // The description is compared only when no code was asked, so a wrong code is not rescued by
      // a matching description.
      if (!(sametext(code, asked) || (asked.empty() && !desc.empty() && sametext(line.indescrip, desc))))
        return;
      // From here on the eye counts as having a code, which the lens error tests in the second
      // pass rely on.
      if (asked.empty()) asked = code;
      asked = uppertext(asked);
      lenscode = asked;
      lensdescrip = line.indescrip;
      refindex = texttoint(line.inrefindex);
      form = texttoint(line.inlensform);
      mat = line.inorganicmineral.empty() ? 0 : line.inorganicmineral[0];
      family = line.inframefamily;
      manuf = line.inmanuf;
      minfittht = line.inminfittht;
      fittfromtop = line.infitthtfromtop;
      minframeb = line.inminframeb;
      allows = {line.inarcoat, line.inhardcoat, line.intint, line.inuv, line.incoatreqd};
      // A required coat is dropped when the lens takes neither kind of coat, and when the entry is
      // only TINT or UV, since it would otherwise be ordered as a coat code.
      if ((allows.ar == "0" && allows.hard == "0") || sametext(allows.reqcoat, "TINT") ||
          sametext(allows.reqcoat, "UV"))
        allows.reqcoat.clear();
      // A matching line is not enough: the lens route must accept it too. If it does not, the eye
      // can still end up unfound although its fields have been filled.
      found = inp.CheckLensRoute(lenscode, line.inmanuf, s.LabLensRoute);
    };
    take(ar, ard, inp.rlenscode, inp.rlensdescrip, inp.rrefindex, inp.rlensform, inp.rlensmat,
         inp.rlensfamily, inp.rmanuf, inp.rminfittht, inp.rfittfromtop, inp.rminframeb, rlens, rfound);
    take(al, ald, inp.llenscode, inp.llensdescrip, inp.lrefindex, inp.llensform, inp.llensmat,
         inp.llensfamily, inp.lmanuf, inp.lminfittht, inp.lfittfromtop, inp.lminframeb, llens, lfound);
  }
  if (!rfound) {
    inp.rlenscode = ar;
    inp.rlensdescrip = ard;
  }
  if (!lfound) {
    inp.llenscode = al;
    inp.llensdescrip = ald;
  }
  if (d.TechnicalExists) {
    // A technical record is read only when the one held belongs to another lens. If both eyes
    // share the lens, the right record just read is copied, which saves a second read.
    if (rfound && d.RTechdata && d.RTechdata->d.incode != inp.rlenscode) {
      (void)d.ReadTechnicaldata(inp.rlenscode, *d.RTechdata);
      if (inp.llenscode == inp.rlenscode && d.LTechdata && d.LTechdata->d.incode != inp.llenscode)
        d.LTechdata->d = d.RTechdata->d;
    }
    if (lfound && d.LTechdata && d.LTechdata->d.incode != inp.llenscode)
      (void)d.ReadTechnicaldata(inp.llenscode, *d.LTechdata);
  }
}

// Rewrites one eye for the distance it was ordered for. Lens form 1 has no add, so near modes fold
// it into the sphere: mode "N" with sphere -2.00, add 1.50, PD 32.00 and near PD 30.00 gives
// sphere -0.50, PD 30.00, and an empty add and near PD. Other forms keep their add and both PDs in
// that mode. An unknown mode changes no power.
void listreader::distance(const std::string& mode, std::string& sph, std::string& add, int form,
                          std::string& nearpd, std::string& pd, const std::string& intadd,
                          const std::string& intpd) {
  int S = H(sph), A = H(add), P = H(pd), N = H(nearpd);
  const int IA = H(intadd), IP = H(intpd);
  const bool sv = form == 1;
  const auto tosv = [&] {
    S += A;
    A = 0;
  };
  if (mode == "D") {
    if (sv) A = N = 0;
  } else if (mode == "I") {
    // The intermediate add must replace the ordinary one before the fold, so that the sphere
    // receives the right amount.
    if (IA != 0) A = IA;
    if (sv) {
      if (IP != 0) {
        P = IP;
        N = 0;
      }
      tosv();
    }
  } else if (mode == "N" || mode == "DN" || mode == "ND") {
    if (sv) {
      if (!nearpd.empty()) {
        P = N;
        N = 0;
      }
      tosv();
    }
  } else if (mode == "DI" || mode == "ID") {
    // The intermediate PD first takes the place of the near PD; a lens of form 1 then moves it on
    // into its only PD.
    if (IA != 0) A = IA;
    if (IP != 0) N = IP;
    if (sv) {
      if (N != 0) {
        P = N;
        N = 0;
      }
      tosv();
    }
  } else if (mode == "IN" || mode == "NI") {
    if (IP != 0) P = IP;
    if (IA != 0 && A != 0 && IA < A) A -= IA;
    if (sv) {
      if (!nearpd.empty()) {
        P = N;
        N = 0;
      }
      tosv();
    }
  }
  sph = T(S);
  // A zero add or PD is written as empty text, which later steps read as not given; the sphere is
  // always written as a figure.
  add = A != 0 ? T(A) : std::string();
  pd = P != 0 ? T(P) : std::string();
  nearpd = N != 0 ? T(N) : std::string();
}

// Looks in the index first and then through the whole list, where the description may match as
// well. An empty code succeeds without touching line, and after a failure line holds some other
// treatment, so callers must use it only after a match on a real code.
bool listreader::findtreat(const std::string& code, treatdetaildefn& line) {
  if (code.empty()) return true;
  if (d.TreatDatalist.Empty()) (void)d.LoadTreatlist();
  StringList rows;
  rowsforkey(d.TreatHashedlist, d.TreatDatalist, code, ':', rows);
  if (rows.Count() > 0) {
    line.treatdecode(rows[0]);
    if (sametext(trimmed(line.incode), code)) return true;
  }
  for (const std::string& l : d.TreatDatalist) {
    line.treatdecode(l);
    if (sametext(trimmed(line.incode), code) || sametext(line.indescrip, code)) return true;
  }
  return false;
}

// Replaces the ordered descriptions with the catalogue's and notes brand and form for checks(). A
// left code equal to the right one copies the right's data without another lookup. If the right
// code is unknown, the left one of that kind is not looked up.
void listreader::treatments() {
  const bool ot41 = inp.ordertypecode == "41";
  const std::string invalidcoat = words({"Invalid", "Coat"});
  treatdetaildefn line;
  if (!isnone(inp.rcoatcode)) {
    if (findtreat(inp.rcoatcode, line)) {
      inp.rcoatdescrip = line.indescrip;
      rcoatbrand = line.inbrand;
      inp.rcoatform = line.intype;
      if (inp.lcoatcode == inp.rcoatcode) {
        inp.lcoatdescrip = inp.rcoatdescrip;
        lcoatbrand = rcoatbrand;
        inp.lcoatform = inp.rcoatform;
      } else if (!isnone(inp.lcoatcode)) {
        if (findtreat(inp.lcoatcode, line)) {
          inp.lcoatdescrip = line.indescrip;
          lcoatbrand = line.inbrand;
          inp.lcoatform = line.intype;
        } else {
          report("5", invalidcoat);
          inp.coaterrlab = invalidcoat;
        }
      }
    } else if (!ot41) {
      // An unknown coat is reported but changes neither result nor err, so by itself it does not
      // stop the treatment checks that follow.
      report("5", invalidcoat);
      inp.coaterrlab = invalidcoat;
    }
  } else if (!isnone(inp.lcoatcode)) {
    if (findtreat(inp.lcoatcode, line)) {
      inp.lcoatdescrip = line.indescrip;
      lcoatbrand = line.inbrand;
      inp.lcoatform = line.intype;
    } else if (!ot41) {
      report("5", invalidcoat);
      inp.coaterrlab = invalidcoat;
    }
  }

  // Unlike a coat, an unknown tint fails the order. Order type 41 is let through without a report.
  const auto tintfail = [&](const std::string& code) {
    if (ot41) return;
    result = false;
    err = words({"Invalid", "Tint"}) + " " + code;
    inp.tinterrlab = err;
    report("6", err);
  };
  const auto lefttint = [&] {
    if (findtreat(inp.ltintcode, line)) {
      // The ordered description is saved as the customer's wording before the catalogue text
      // overwrites it, unless such a wording was given separately.
      if (!inp.ltintdescrip.empty() && inp.lusertintdescrip.empty()) inp.lusertintdescrip = inp.ltintdescrip;
      inp.ltintdescrip = line.indescrip;
      ltintbrand = line.inbrand;
    } else {
      tintfail(inp.ltintcode);
    }
  };
  if (!isnone(inp.rtintcode)) {
    if (findtreat(inp.rtintcode, line)) {
      if (!inp.rtintdescrip.empty() && inp.rusertintdescrip.empty()) inp.rusertintdescrip = inp.rtintdescrip;
      inp.rtintdescrip = line.indescrip;
      rtintbrand = line.inbrand;
      if (inp.ltintcode == inp.rtintcode) {
        inp.lusertintdescrip = inp.rusertintdescrip;
        inp.ltintdescrip = inp.rtintdescrip;
        ltintbrand = rtintbrand;
      } else if (!isnone(inp.ltintcode)) {
        lefttint();
      }
    } else {
      tintfail(inp.rtintcode);
    }
  } else if (!isnone(inp.ltintcode)) {
    lefttint();
  }
  // Whatever description exists by now fills a wording that is still empty, including one ordered
  // without a tint code.
  if (!inp.rtintdescrip.empty() && inp.rusertintdescrip.empty()) inp.rusertintdescrip = inp.rtintdescrip;
  if (!inp.ltintdescrip.empty() && inp.lusertintdescrip.empty()) inp.lusertintdescrip = inp.ltintdescrip;

  const std::string invaliduv = words({"Invalid", "UV"});
  const auto uvfail = [&](const std::string& code) {
    if (ot41) return;
    A.Add("7");
    result = false;
    err = invaliduv + " " + code;
    A.Add(invaliduv);
    inp.uverrlab = invaliduv;
  };
  const auto leftuv = [&] {
    if (findtreat(inp.luvcode, line)) {
      inp.luvdescrip = line.indescrip;
      luvbrand = line.inbrand;
    } else {
      uvfail(inp.luvcode);
    }
  };
  if (!isnone(inp.ruvcode)) {
    if (findtreat(inp.ruvcode, line)) {
      inp.ruvdescrip = line.indescrip;
      ruvbrand = line.inbrand;
      if (inp.luvcode == inp.ruvcode) {
        inp.luvdescrip = inp.ruvdescrip;
        luvbrand = ruvbrand;
      } else if (!isnone(inp.luvcode)) {
        leftuv();
      }
    } else {
      uvfail(inp.ruvcode);
    }
  } else if (!isnone(inp.luvcode)) {
    leftuv();
  }
}

// One treatment against the list its lens allows: the empty text when it fits, else the message.
std::string treatcheck(const std::string& allowed, const std::string& code, std::string brand,
                       const char* word) {
  // An empty brand counts as "1", so a lens whose list holds "1" accepts it. With "A:B" allowed,
  // brand "B" passes because the lists share an item, and code "A" passes because it is named
  // itself.
  if (brand.empty()) brand = "1";
  // This comes first: "0" refuses any code, whatever its brand.
  if (allowed == "0" && !code.empty()) return displaytext("Treatment not allowed");
  StringList a, b;
  splitline(allowed, a, ':');
  splitline(brand, b, ':');
  std::string found;
  if (firstcommonitem(a, b, found)) return {};
  for (const std::string& item : a)
    if (sametext(item, code)) return {};
  if (allowed == "1" && brand == code) return {};
  return words({"Invalid", word});
}

// Compares the treatments with what each lens permits. A failure sets err and leaves result
// unchanged. It also skips the tint and UV tests that follow, so their messages do not replace the
// first one.
void listreader::checks() {
  bool failed = false;
  const auto one = [&](const std::string& allowed, const std::string& code, const std::string& brand,
                       const char* word) {
    const std::string m = treatcheck(allowed, code, brand, word);
    if (!m.empty()) {
      err = m;
      failed = true;
    }
  };
  const auto eye = [&](const lensallows& lens, const std::string& form, const std::string& coat,
                       const std::string& cb, const std::string& tint, const std::string& tb,
                       const std::string& uv, const std::string& ub) {
    // The coat's form from the treatment catalogue chooses the list: "0" is tested against the AR
    // list and "1" against the hard coat list. Other forms are not tested.
    if (form == "0") one(lens.ar, coat, cb, "AR Coating");
    if (form == "1") one(lens.hard, coat, cb, "Hard Coating");
    if (!failed && !tint.empty() && !inp.inpnullcode(tint)) one(lens.tint, tint, tb, "Tinting");
    if (!failed && !uv.empty() && !inp.inpnullcode(uv)) one(lens.uv, uv, ub, "UV");
  };
  if (!inp.rlenscode.empty())
    eye(rlens, inp.rcoatform, inp.rcoatcode, rcoatbrand, inp.rtintcode, rtintbrand, inp.ruvcode, ruvbrand);
  if (!inp.llenscode.empty() && inp.llenscode != inp.rlenscode)
    eye(llens, inp.lcoatform, inp.lcoatcode, lcoatbrand, inp.ltintcode, ltintbrand, inp.luvcode, luvbrand);
}

// Returns a message when the lens demands a coat or tint that the order lacks, and empty text when
// nothing is missing. A lens that is not in the catalogue also gives a message.
std::string listreader::wanted(const std::string& lens, const std::string& coat, const std::string& tint) {
  StringList rows;
  rowsforkey(d.LensHashedlist, d.Lensdatalist, lens, ':', rows);
  if (rows.Count() == 0) return words({"Coat", "Missing"});
  lens_detaildefn line;
  line.lensdecode(rows[0]);
  std::string reqcoat, reqtint;
  if (!line.incoatreqd.empty() && line.incoatreqd != "0") {
    StringList items;
    splitline(line.incoatreqd, items, ':');
    for (const std::string& item : items) {
      // The items are sorted by their beginning: "HC:TINT15" demands coat "HC" and tint "15". UV
      // and MIRROR items are passed over, and the first remaining item is the coat. A bare TINT
      // leaves nothing to demand.
      const std::string up = uppertext(item);
      if (up.rfind("TINT", 0) == 0)
        reqtint = item.substr(4);
      else if (up.rfind("UV", 0) == 0 || up.rfind("MIRROR", 0) == 0)
        continue;
      else if (reqcoat.empty())
        reqcoat = item;
    }
  }
  const auto set = [](const std::string& l) { return !l.empty() && l != "0"; };
  std::string result;
  if (inp.inpnullcode(coat) && !reqcoat.empty() && (set(line.inarcoat) || set(line.inhardcoat)))
    result = words({"Coat", "Wanted"});
  // If both are missing, the tint message replaces the coat message.
  if (inp.inpnullcode(tint) && !reqtint.empty() && set(line.intint)) result = words({"Tint", "Wanted"});
  return result;
}

// Returns the inset in hundredths for a lens and diameter and sets the two fitting values. A
// diameter of 0 accepts any line. The caller's fitting values stay as they are if no line supplies
// them.
int listreader::rangeinset(const std::string& code, int dia, int& fitth, int& fittv) {
  if (d.rangedatalist.Empty()) (void)d.LoadRangelist();
  StringList lines;
  (void)d.ReadRangedata(code, lines);
  int inset = 0;
  bool found = false, remembered = false;
  std::string minset, mfitth, mfittv;
  rangesdetaildefn r;
  for (const std::string& l : lines) {
    r.rangesdecode(l);
    if (texttoint(r.india) == dia || dia == 0) {
      inset = H(r.ininset);
      fitth = H(r.infitth);
      fittv = H(r.infittv);
      // A line for the right diameter but without an inset does not end the search; a later line
      // may still have one.
      found = inset != 0;
    } else if (minset.empty()) {
      // The first line for another diameter is kept as a substitute: with lines for 65 and 70 and
      // an order for 75, the values of 65 are used.
      minset = r.ininset;
      mfitth = r.infitth;
      mfittv = r.infittv;
      remembered = true;
    }
    // The power step comes from the first line read that has one, even if its diameter does not
    // fit, and only while the order has no step yet.
    if (!r.inpowerstep.empty() && inp.Rxstep == 0) {
      const std::string step = r.cleanpowerstep();
      if (!step.empty()) inp.Rxstep = texttofloat(step);
    }
    if (found) break;
  }
  // The session's default is set first, so a remembered line that has an inset still overrides it.
  if (inset == 0) inset = s.LabDefInset;
  if (!found && remembered) {
    fitth = H(mfitth);
    fittv = H(mfittv);
    if (!minset.empty()) inset = H(minset);
  }
  return inset;
}

std::string nearpdfrom(const std::string& pd, int inset) {
  // No PD or no positive inset gives no near PD, and the field stays empty.
  if (pd.empty() || inset <= 0) return {};
  const int p = H(pd);
  // From 45.01 up the PD is taken as covering both eyes and loses the inset twice: with an inset
  // of 2.50, 64.00 gives 59.00. A one-eye PD of 32.00 loses it once and gives 29.50.
  if (p >= 4501) return T(p - 2 * inset);
  if (p >= 1501) return T(p - inset);
  return T(inset);
}

void listreader::tracefile() {
  std::string name = text("TraceID");
  if (name.empty()) name = text("Tracefilename");
  if (name.empty()) return;
  // The name is one component of its folder: a folder part from the list is never followed.
  name = userparamsafefilename(name);
  if (name.empty()) return;
  // The bare name is stored first, so an order whose file is nowhere to be found still carries it,
  // without the added extension.
  inp.tracefilename = name;
  if (!hasextension(name)) name += ".oma";
  std::vector<std::string> folders;
  if (!d.Userfilesfolder.empty()) {
    folders.push_back(addslash(replacedtext(d.Userfilesfolder, "user_files", "trace_files")));
    folders.push_back(addslash(addslash(d.Userfilesfolder) + "library_traces"));
  }
  for (const std::string* f : {&d.UserFrameGroupfilesfolder, &d.UserGroupfilesfolder})
    if (!f->empty()) folders.push_back(addslash(addslash(*f) + "library_traces"));
  // The order of the folders is the order of preference: the first one that holds the file wins.
  for (const std::string& f : folders) {
    if (platform::fileexists(f + name)) {
      inp.tracefilename = f + name;
      return;
    }
  }
  // Last comes the folder the trace step wrote to, which is set only for order type 11 with trace
  // data.
  if (!tracefolder11.empty() && platform::fileexists(tracefolder11 + name)) inp.tracefilename = tracefolder11 + name;
}

// The order of the steps matters: lenses first, since powers, PDs and treatments depend on the
// lens form and the permitted lists; then the power changes; then the treatments; and the near PD
// only when the PD has its final value.
void listreader::secondhalf() {
  inp.fcase[0] = text("Case");
  inp.fcase[1] = text("Cth");
  inp.fcase[2] = text("Cln");
  pair("LQty", inp.rlensqty, inp.llensqty);
  pair("Lens", ar, al);
  pair("Lensdesc", ard, ald);
  pair("Lensform", wantr, wantl);
  pair("Coat", coatr, coatl);
  lookuplenses();

  std::string moder, model;
  pair("LensDistance", moder, model);
  if (d.Technicaldatalist.Empty()) (void)d.LoadTechnicallist();
  std::string intaddr, intaddl, intpdr, intpdl;
  pair("IntAdd", intaddr, intaddl);
  pair("Intpd", intpdr, intpdl);
  bool flexiread = false, flexi = false;
  // Turns an order for a lens of form 1 with an add into a plain power when the catalogue allows
  // it: sphere -2.00 with add 1.50 becomes -0.50. It does nothing for an unfound lens, another
  // form or a zero add.
  const auto addon = [&](bool found, int form, const std::string& want, std::string& sph, std::string& add,
                         std::string& pd, std::string& nearpd, int htdir, std::string& ht,
                         std::string& boxht, const std::string& lenscode, bool ownrecord) {
    if (!found || form != 1 || H(add) == 0 || !d.AllowAddonSV) return;
    sph = T(H(sph) + H(add));
    add = "0.00";
    if (want != "1") {
      if (!pd.empty() && !nearpd.empty()) {
        // A given near PD becomes the PD. Without one, the PD is reduced to one eye's value and
        // loses 2.00, so 32.00 for one eye gives 30.00.
        pd = nearpd;
        nearpd.clear();
      } else if (!pd.empty()) {
        pd = T(binoculartomonopd(H(pd)) - 200);
      }
      if (htdir == 3) {
        // The flag read for the right eye is used again for the left when both have the same lens.
        // It is read afresh for a different lens, or if the right eye never came this far.
        if (ownrecord || !flexiread) {
          StringList rows;
          rowsforkey(d.TechnicalHashedlist, d.Technicaldatalist, lenscode, ':', rows);
          lens_techdefn tech;
          flexi = false;
          if (rows.Count() > 0) {
            tech.techdecode(rows[0]);
            flexi = tech.d.inFlexi;
          }
          flexiread = true;
        }
        if (flexi) {
          // Lenses with this flag have both heights lowered by 4.00, so 20.00 becomes 16.00; an
          // empty height stays empty.
          if (!ht.empty()) ht = T(H(ht) - 400);
          if (!boxht.empty()) boxht = T(H(boxht) - 400);
        }
      }
    }
    // Both PDs can still be set here only when the wanted form is "1", because the branch above
    // has already cleared the near PD in the other cases.
    if (!nearpd.empty() && !pd.empty()) {
      pd = nearpd;
      nearpd.clear();
    }
  };
  if (moder.empty())
    addon(rfound, inp.rlensform, wantr, inp.rsph, inp.radd, inp.rpd, inp.rnearpd, inp.rhtdircode,
          inp.rht, inp.rboxht, inp.rlenscode, true);
  else
    distance(moder, inp.rsph, inp.radd, inp.rlensform, inp.rnearpd, inp.rpd, intaddr, intpdr);
  if (model.empty())
    addon(lfound, inp.llensform, wantl, inp.lsph, inp.ladd, inp.lpd, inp.lnearpd, inp.lhtdircode,
          inp.lht, inp.lboxht, inp.llenscode, inp.llenscode != inp.rlenscode);
  else
    distance(model, inp.lsph, inp.ladd, inp.llensform, inp.lnearpd, inp.lpd, intaddl, intpdl);

  // Decentration by prism.
  const auto decbyprism = [&](const std::string& code, std::string& dbp, std::string& pd,
                              std::string& nearpd, bool both) {
    StringList rows;
    rowsforkey(d.rangehashedlist, d.rangedatalist, code, ':', rows);
    if (rows.Count() == 0) return;
    rangesdetaildefn r;
    r.rangesdecode(rows[0]);
    if (!r.inprismfordecentration) {
      // A range that does not allow this loses the prism value, so the sums below add zero and the
      // PDs keep their value.
      dbp.clear();
      if (both) inp.ldecbyprism.clear();
    }
    if (!r.inprismfordecentrationstr.empty() && !r.indesigndecentre) return;
    // Adds the value to both PDs and then clears it, so it cannot be added twice. With the same
    // lens in both eyes the left is handled in the right's call, and the emptied field then keeps
    // the left call from running.
    const auto apply = [](std::string& prism, std::string& p, std::string& n) {
      const int v = H(prism);
      if (!p.empty()) p = T(H(p) + v);
      if (!n.empty()) n = T(H(n) + v);
      prism.clear();
    };
    apply(dbp, pd, nearpd);
    if (both) apply(inp.ldecbyprism, inp.lpd, inp.lnearpd);
  };
  if (rfound && !inp.rdecbyprism.empty())
    decbyprism(inp.rlenscode, inp.rdecbyprism, inp.rpd, inp.rnearpd, inp.llenscode == inp.rlenscode);
  if (lfound && !inp.ldecbyprism.empty())
    decbyprism(inp.llenscode, inp.ldecbyprism, inp.lpd, inp.lnearpd, false);

  // Lens errors.
  const std::string invalidlens = words({"Invalid", "Lens"});
  const auto lenserror = [&](const char* side, const std::string& code, const std::string& desc,
                             std::string& label) {
    // Code "4" and its message are added together, and the label also names the side and what was
    // asked, so the two eyes can be told apart.
    A.Add("4");
    result = false;
    err = invalidlens;
    A.Add(err);
    label = displaytext(side) + " " + invalidlens + " " + trimmed(code + " " + desc);
  };
  const bool ot41 = inp.ordertypecode == "41";
  if (!rfound) {
    if (!ot41) {
      lenserror("Right", ar, ard, inp.rlenserrlab);
      inp.rlensdescrip = ar + " " + ard;
    }
  } else if (ar.empty() && !inp.rsph.empty()) {
    // A sphere without a lens is an error if the session says a sphere implies a lens, or if the
    // other eye has no lens either. Otherwise only the other eye was ordered, and this one's
    // powers are cleared.
    if (s.Sphmeanslens || al.empty()) {
      lenserror("Right", ar, ard, inp.rlenserrlab);
      inp.rlensdescrip = ard;
    } else {
      inp.rsph.clear();
      inp.rcyl.clear();
      inp.raxis.clear();
      inp.radd.clear();
    }
  }
  if (!lfound) {
    if (!ot41) {
      lenserror("Left", al, ald, inp.llenserrlab);
      inp.llensdescrip = al + " " + ald;
    }
  } else if (al.empty() && !inp.lsph.empty()) {
    if (s.Sphmeanslens || ar.empty()) {
      lenserror("Left", al, ald, inp.llenserrlab);
      inp.llensdescrip = ald;
    } else {
      inp.lsph.clear();
      inp.lcyl.clear();
      inp.laxis.clear();
      inp.ladd.clear();
    }
  }
  if (!s.Sphmeanslens) {
    // An add without a sphere would make the eye look ordered, so it is dropped unless a sphere
    // implies a lens.
    if (inp.rsph.empty()) inp.radd.clear();
    if (inp.lsph.empty()) inp.ladd.clear();
  }

  // Treatment codes.
  if (s.LabIntegratedcoating) {
    // The lookup shortens a code it recognised and sets the coat itself, so four characters here
    // mean an unrecognised code that still has to be split.
    if (ar.size() == 4 && !inp.rlenscode.empty()) {
      inp.rcoatcode = ar;
      inp.rlenscode = ar.substr(0, 3);
    }
    if (al.size() == 4) {
      inp.lcoatcode = al;
      inp.llenscode = al.substr(0, 3);
    }
  } else {
    // This reads the list again and so picks up any coat that the lens lookup split off and wrote
    // back.
    pair("Coat", inp.rcoatcode, inp.lcoatcode);
    pair("Coatdesc", inp.rcoatdescrip, inp.lcoatdescrip);
  }
  pair("Tint", inp.rtintcode, inp.ltintcode);
  pair("Tintdesc", inp.rtintdescrip, inp.ltintdescrip, false);
  pair("ReqTintdesc", inp.rusertintdescrip, inp.lusertintdescrip, false);
  pair("UV", inp.ruvcode, inp.luvcode);
  pair("UVdesc", inp.ruvdescrip, inp.luvdescrip);
  // A coat the lens requires is added when none was ordered. "0" and "1" are not coat codes and
  // are left out.
  if (inp.rcoatcode.empty() && !rlens.reqcoat.empty() && rlens.reqcoat != "0" && rlens.reqcoat != "1")
    inp.rcoatcode = rlens.reqcoat;
  if (inp.lcoatcode.empty() && !llens.reqcoat.empty() && llens.reqcoat != "0" && llens.reqcoat != "1")
    inp.lcoatcode = llens.reqcoat;

  treatments();
  // The checks run only while there is no error, so an earlier message is kept. The left eye is
  // tested for missing treatments only if its lens, coat or tint differs from the right's.
  if (err.empty() && !ot41) {
    checks();
    if (err.empty() && inp.rightentered()) err = wanted(inp.rlenscode, inp.rcoatcode, inp.rtintcode);
    if (err.empty() && inp.leftentered() &&
        (inp.llenscode != inp.rlenscode || inp.lcoatcode != inp.rcoatcode || inp.ltintcode != inp.rtintcode))
      err = wanted(inp.llenscode, inp.lcoatcode, inp.ltintcode);
  }

  // Inset and near PD.
  if (rfound) inp.rdefinset = rangeinset(inp.rlenscode, texttoroundint(inp.rphysicaldia), inp.rfitth, inp.rfittv);
  if (lfound) {
    if (inp.llenscode == inp.rlenscode) {
      inp.ldefinset = inp.rdefinset;
      inp.lfitth = inp.rfitth;
      inp.lfittv = inp.rfittv;
    } else {
      inp.ldefinset = rangeinset(inp.llenscode, texttoroundint(inp.lphysicaldia), inp.lfitth, inp.lfittv);
    }
  }
  // Only form 2 with no near PD gets one worked out. It needs the inset found just above and the
  // PD after all the changes.
  if (inp.rlensform == 2 && inp.rnearpd.empty()) inp.rnearpd = nearpdfrom(inp.rpd, inp.rdefinset);
  if (inp.llensform == 2 && inp.lnearpd.empty()) inp.lnearpd = nearpdfrom(inp.lpd, inp.ldefinset);

  if (ot41) {
    // For order type 41 the list decides form, index and material. They are read this late so that
    // the steps above worked with the catalogue's values.
    intpair("Lensform", inp.rlensform, inp.llensform);
    intpair("LensIndex", inp.rrefindex, inp.lrefindex);
    std::string mr, ml;
    pair("LensMat", mr, ml);
    if (!mr.empty()) inp.rlensmat = mr[0];
    if (!ml.empty()) inp.llensmat = ml[0];
  }
  if (const std::string notes = text("Notes"); !notes.empty()) inp.specins = trimmed(inp.specins) + " " + notes;
  tracefile();
  inp.Markingstr = raw("Mark");
  inp.Carecard = raw("CC");
  inp.SupplierEngraving = raw("SE");
  inp.freeformanswerstr = raw("FFData");
  // With no ready-made answer text, one is put together from the single values that are present,
  // each as key=value with '|' between them.
  if (inp.freeformanswerstr.empty())
    for (const char* k : {"Panto", "Ztilt", "WKD", "BVD"})
      if (const std::string v = raw(k); !v.empty()) addfield(inp.freeformanswerstr, std::string(k) + "=" + v, '|');
  inp.IprofilerDataString = raw("Iprofilerdata");
  inp.freeformerror = text("FFError");
  inp.Freeformerrlab = inp.freeformerror;
  inp.Kitting = raw("Kit");
  pair("Clc", inp.RCalcEnginecode, inp.LCalcenginecode);
  inp.CompStr = raw("CMP");
  inp.trialframeanswerstr = text("TrialData");
  inp.trialframeerror = text("TrialError");
  // The trial frame error takes the place of the freeform error in the label; both remain in their
  // own fields.
  if (!inp.trialframeerror.empty()) inp.Freeformerrlab = inp.trialframeerror;
  inp.Authorisation = text("Auth");
  if (s.LabPMSIdRequired && inp.Authorisation.empty()) inp.Authorisation = s.UserPMSId;
  inp.CustCD = text("CustCD");
  inp.PassThroughData = text("PassThroughData");
  inp.Frontlensorderdata = text("FrontlensorderData");
  inp.EntryOperator = text("OP");
  inp.VersionID = text("VN");
  inp.Salesman = text("SAL");
  pair("Sup", inp.Rsupplier, inp.Lsupplier);
  pair("RCS", inp.rcatsupp, inp.lcatsupp);
  inp.privatedatastr = raw("PrivateData");
  inp.inpallow0axis = s.LabAllow0Axis;
}

}  // namespace

// Entry point. Clears the error text and the action list, but not the order record, so fields that
// no step sets keep the caller's values. The user list may come back with its "Coat" line changed
// or added. Callers should look at errorstr as well as the return value, since a missing or
// unsuitable treatment sets only the text.
bool createfromuserparams(tdataobj& d, StringList& userlist, StringList& actionlist, tInputdefn& inp,
                          usersessiondefn& usersessiondata, tradiilist& inpshapelist,
                          std::string& errorstr, bool isdecoded) {
  errorstr.clear();
  actionlist.Clear();
  listreader r(d, userlist, actionlist, inp, usersessiondata, inpshapelist, errorstr, isdecoded);
  r.firsthalf();
  r.secondhalf();
  return r.result;
}
