/*
 * Fills the order record inp of a tQZRDatadefn from the caller's parameter list, then settles
 * shape, lenses and treatments against the catalogue lists. extractuserparams drives the work in a
 * fixed order: plain fields, heights, shape source, traces or library frame or radii, lenses,
 * treatments, and last the data that hangs on the lens found. A reader object carries what the
 * steps share: references into the session, the current trace, the lens allowances and the
 * treatments picked. Later steps read what earlier ones stored, so moving a step changes the
 * result. Problems come back as flags and log lines, not as return codes.
 */
#include "jobs/extractuserparams.h"

#include <cmath>
#include <cstdlib>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "catalogue/dataobj.h"
#include "catalogue/framedetail.h"
#include "catalogue/lensdetail.h"
#include "catalogue/techdetail.h"
#include "catalogue/treatdetail.h"
#include "jobs/userparams.h"
#include "order/codevocab.h"
#include "order/frametypes.h"
#include "order/qzrdatadefn.h"
#include "order/usersession.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "traces/omafile.h"
#include "traces/omatrace.h"
#include "traces/radiilist.h"

using platform::sametext;
using platform::trimmed;

namespace {

// Dimensions and powers are reckoned as whole hundredths, so "18.50" is 1850 and sums, remainders
// and comparisons are exact. T turns the number back into the text that the order fields hold.
int H(const std::string& s) { return texttohundredths(s); }
std::string T(int n) { return hundredthstotext(n); }
// Hundredths to whole millimetres, halves to even.
std::string wholemm(int hundredths) {
  // nearbyint follows the current rounding mode, which by default is nearest with ties to even:
  // 5250 is 52.5 and gives 52, while 5350 is 53.5 and gives 54.
  return inttotext(static_cast<int>(std::nearbyint(hundredths / 100.0)));
}
// The file-name part of a path written with either separator.
std::string filenamepart(const std::string& path) {
  // The last separator of either kind decides, so a path that ends in one gives an empty name.
  const std::size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}
bool hasextension(const std::string& path) {
  const std::string name = filenamepart(path);
  const std::size_t dot = name.rfind('.');
  // Only the last path component counts, so a dot in a folder name is not an extension. A leading
  // dot does not count either: ".oma" alone is a name without an extension.
  return dot != std::string::npos && dot > 0;
}

// The treatments a found lens allows.
struct lenseye {
  // Colon-separated lists copied from the lens line by lookuplenses and compared by treatfits.
  // They stay empty for an eye whose lens was not matched.
  std::string arlist, hardlist, tintlist, uvlist;
};

// Brand and type of a resolved treatment's catalogue line.
struct treatpick {
  // brand may itself be a colon-separated list. type also becomes the coat form that tells
  // checkeye which lens list applies.
  std::string brand, type;
};

// Working state of one extraction. It owns only its own texts and numbers; the session, catalogue,
// trace and trace file are references into q, so q and the objects it points to must outlive it.
class reader {
 public:
  // Each pointer dereferenced here must be set. P is reached through the member s, and members are
  // initialised in the order of their declaration, so s has to stay declared before P.
  reader(tQZRDatadefn& q, int w, int h)
      : q(q), inp(q.inp), d(*q.dataobj), s(*q.Usersessiondata), P(*s.UserParams),
        trace(*q.inpshapelist), oma(*q.omafile), iwwidth(w), iwheight(h) {}

  tQZRDatadefn& q;
  tInputdefn& inp;
  tdataobj& d;
  usersessiondefn& s;
  StringList& P;
  tradiilist& trace;
  tomafileobj& oma;
  int iwwidth, iwheight;

  // src is the shape source as the list gave it, or 3 once a library frame takes over. Other
  // changes to inp.shapesource do not touch it, so later tests can still tell what was asked for.
  int otnum = 0, src = 0;
  // Set when order type 2 or 11 came without a shape source. The trace file name may then be
  // derived from the job reference.
  bool tracenamerule = false;
  std::string htdirr, htdirl;  // the "Htdir" halves
  // tracefolder is the customer's own trace folder and stays empty unless the list names a trace,
  // trace data or a library frame code. tracer is the session's tracer folder with its closing
  // slash.
  std::string shapeno, tracedata, traceid, tracefolder, tracer;
  lenseye rlens, llens;
  treatpick rcoat, lcoat, rtint, ltint, ruv, luv;

  std::string raw(const char* k) const { return userparamraw(P, k); }
  std::string text(const char* k) const { return userparamtext(P, k); }
  std::string plain(const char* k) const { return userparamplain(P, k); }
  bool flag(const char* k) const { return userparamflag(P, k); }
  void pair(const char* k, std::string& r, std::string& l) const { userparampair(P, k, r, l); }

  // The name contains the time, so two calls can give two names. Callers ask once and keep the
  // result for deleting, writing and logging.
  std::string picturename() const {
    return addslash(d.Userfilesfolder) + "__TMPSelected" + timehhnnss() + ".jpg";
  }

  // Replaces the current trace and trace text with those of a file. Where the file has points, the
  // picture, file name and frame sizes are set as well, and a file from the tracer folder is
  // copied to the customer's folder.
  void loadtracefile(std::string path);
  void loadtracedata();
  void roundheights();
  void libraryframe(bool& framefound);
  void lookuplenses(const std::string& anycoat, std::string& rcode, std::string& lcode,
                    const std::string& rdesc, const std::string& ldesc, bool& rfound, bool& lfound);
  bool findtreat(const std::string& code, treatdetaildefn& line);
  void resolvecoat(const std::string& code, const std::string& descrip, std::string& outcode,
                   std::string& outdescrip, std::string& outform, treatpick& pick, bool& valid);
  void resolvetint(const std::string& code, const std::string& descrip, std::string& outcode,
                   std::string& outdescrip, std::string& outuser, treatpick& pick, bool& valid);
  void resolveuv(const std::string& code, const std::string& descrip, const std::string& anydescrip,
                 std::string& outcode, std::string& outdescrip, treatpick& pick, bool& valid);
};

// ---- Traces ------------------------------------------------------------------------------------

void reader::loadtracefile(std::string path) {
  // A bare name is taken as a .oma file; a name that has an extension is left alone.
  if (!path.empty() && !hasextension(path)) path += ".oma";
  // Text and points of an earlier trace go first, so a file that cannot be read ends as "no
  // points" and not as the previous shape. omastrtolist must run before the radii are extracted,
  // because the extraction works on omalist.
  oma.clear();
  (void)oma.readomafile(path);
  trace.clear();
  oma.omastrtolist();
  (void)extractradiilistfromomalist(trace, oma.omalist, true);
  // The picture of that name is deleted before the points are counted, so a trace without points
  // does not leave an older picture under it.
  const std::string pic = picturename();
  q.addsessionlog("Oma:" + path + "  " + pic);
  (void)deletefile(pic);
  if (trace.readcount() == 0) {
    // Without points the text is dropped too, because extractuserparams later takes a non-empty
    // omastr as a sign that a trace is there. The frame sizes and file name of the order stay as
    // they were.
    oma.clear();
  } else {
    q.addsessionlog("Make jpeg");
    std::string name = pic;
    if (!makeuserparamsjpeg(trace, 110, 110, name)) q.addsessionlog("Cannot write " + name);
    oma.omajpegfilename = name;
    // findabed comes before a, b and dbl are read for the order's frame sizes.
    trace.findabed();
    inp.tracefilename = filenamepart(path);
    inp.framea = wholemm(trace.a);
    inp.frameb = wholemm(trace.b);
    inp.framedbl = wholemm(trace.dbl);
  }
  q.addsessionlog(path + " ~ " + tracer);
  // True for a path that begins with the tracer folder, compared with case. The test for an empty
  // tracer is needed because every path begins with an empty text. The copy matters to
  // extractuserparams, which afterwards loads the trace by name from the customer's folder.
  if (!tracer.empty() && path.rfind(tracer, 0) == 0 && !tracefolder.empty()) {
    const std::string target = tracefolder + filenamepart(path);
    // When both folders are the same place, the file would be copied onto itself.
    if (sametext(path, target)) {
      q.addsessionlog("Trace exists");
    } else {
      (void)platform::forcefolders(tracefolder);
      const int result = copyfilebyblock(path, target);
      if (result != 0)
        q.addsessionlog("Error " + inttotext(result) + " copying " + path + " " + target + " -1");
    }
  }
}

// Does for trace text sent inside the list what loadtracefile does for a file: base64 text is
// decoded, split into lines and turned into radii. The result is then written to the customer's
// folder, so tracefolder must be set before the call.
void reader::loadtracedata() {
  oma.clear();
  oma.omastrasbase64 = texttoansi(tracedata);
  oma.decodebase64();
  oma.omastrtolist();
  trace.clear();
  (void)extractradiilistfromomalist(trace, oma.omalist, true);
  const std::string pic = picturename();
  (void)deletefile(pic);
  q.addsessionlog("Extract shape from omalist " + pic);
  // Unlike loadtracefile, this leaves the decoded text in oma and returns with the order's file
  // name and sizes unchanged.
  if (trace.readcount() == 0) {
    q.addsessionlog("No shape");
    return;
  }
  std::string name = pic;
  if (!makeuserparamsjpeg(trace, 110, 110, name)) q.addsessionlog("Cannot write " + name);
  oma.omajpegfilename = name;
  q.addsessionlog("Set image:" + name);
  trace.findabed();
  // Here the field receives the full path, while loadtracefile stores only the file name. The job
  // reference passes through userparamsafename because it comes from the list.
  inp.tracefilename = tracefolder + userparamsafename(inp.jobreference) + ".oma";
  (void)platform::forcefolders(tracefolder);
  if (!oma.writeomafile(inp.tracefilename)) q.addsessionlog("Cannot write " + inp.tracefilename);
  inp.framea = wholemm(trace.a);
  inp.frameb = wholemm(trace.b);
  // A trace without a bridge width leaves the value that the list gave in FrameDBL.
  if (trace.dbl > 0) inp.framedbl = wholemm(trace.dbl);
}

// Brings the fitting heights to steps of 0.50 mm. A height off the step is first converted by
// makeboxht with its direction code and the trace's b, then rounded and marked with direction 3.
// So findabed must have run on the trace. A height already on the step keeps its value and its
// direction: 2050 % 50 is 0 and stays, 2030 % 50 is 30 and is converted.
void reader::roundheights() {
  int rh = H(inp.rht), lh = H(inp.lht);
  // Compared as texts before anything changes. Equal heights are worked out once, with the right
  // eye's direction code, so that rounding cannot drive the two apart.
  const bool same = inp.rht == inp.lht;
  bool rchanged = false, lchanged = false;
  if (rh % 50 != 0) {
    rh = roundto50(makeboxht(inp.rhtdircode, rh, trace.b));
    rchanged = true;
    if (same) {
      lh = rh;
      lchanged = true;
    }
  }
  // With equal heights the left one has been handled together with the right one, so it is
  // converted on its own only when they differed.
  if (!same && lh % 50 != 0) {
    lh = roundto50(makeboxht(inp.lhtdircode, lh, trace.b));
    lchanged = true;
  }
  if (rchanged) {
    inp.rht = T(rh);
    inp.rhtdircode = 3;
  }
  if (lchanged) {
    inp.lht = T(lh);
    inp.lhtdircode = 3;
  }
  if (!inp.rboxht.empty()) {
    // Noted before the right value is overwritten, since afterwards the two would no longer
    // compare equal.
    const bool boxsame = inp.rboxht == inp.lboxht;
    inp.rboxht = T(roundto50(H(inp.rboxht)));
    if (boxsame)
      inp.lboxht = inp.rboxht;
    else if (!inp.lboxht.empty())
      inp.lboxht = T(roundto50(H(inp.lboxht)));
  }
}

// Finds the order's frame in the frame list and replaces the order's frame fields with the
// catalogue's, then loads the shape that belongs to that frame and size. The libframe fields, eye,
// bridge and colour must have been read before the call. When no line matches, the trace is left
// alone.
void reader::libraryframe(bool& framefound) {
  framefound = false;
  if (d.Framedatalist.Empty()) (void)d.LoadFramelist();
  framedetaildefn f;
  // The search starts at row 1 and stops at the first match, so f still holds the matching line
  // after the loop.
  for (int i = 1; i < d.Framedatalist.Count() && !framefound; ++i) {
    f.framedecode(d.Framedatalist.Strings(i));
    // Eye size and bridge must agree as exact text: "52" does not match "52.0". For the colour
    // either the code or the description is enough.
    const bool bycode = sametext(trimmed(f.incode), inp.libframecode) && f.ineye == inp.libframeeye &&
                        f.indbl == inp.libframedbl &&
                        (f.incolourcode == inp.libframecolourcode ||
                         sametext(f.incolourdescrip, inp.libframecolourdescrip));
    // A matching OPC identifies the frame alone, whatever code, size and colour the list gave. The
    // test for empty keeps lines without an OPC from matching an order without one.
    const bool byopc = !inp.LibFrameOPC.empty() && sametext(trimmed(f.inOPC), inp.LibFrameOPC);
    framefound = bycode || byopc;
  }
  if (!framefound) {
    // Keeps the frame recognisable to a reader of the order when only its code was given.
    if (inp.libframedescrip.empty() && !inp.libframecode.empty()) inp.libframedescrip = inp.libframecode;
    return;
  }
  // The catalogue's own spelling replaces the list's. The shape search below depends on it,
  // because after a match by OPC the order may have had no code or size at all.
  inp.libframecode = f.incode;
  inp.libframeeye = f.ineye;
  inp.libframedbl = f.indbl;
  inp.libframedescrip = f.indescrip;
  inp.libframecolourcode = f.incolourcode;
  inp.libframecolourdescrip = f.incolourdescrip;
  inp.libframefamily = f.infamily;
  inp.libframeretail = f.inretail;
  inp.libframebrand = f.findbrand();
  inp.libframesupplier = f.insupplier;
  inp.LibFrameOPC = f.inOPC;
  inp.frametype = f.inframetype;
  inp.frametypecode = frametypefromstr(inp.frametype);
  // A question mark in the catalogue description marks a generic frame. This replaces the value
  // read from GenFrm.
  inp.GenericFrame = f.indescrip.find('?') != std::string::npos;

  if (d.Frameshapedatalist.Empty()) (void)d.Loadframeshapelist();
  frameshapedetaildefn shape;
  // The hashed list gives the rows for the frame code; size and bridge then choose among them and
  // the first fit ends the search. Row numbers are checked against the list because they come from
  // a separate index.
  for (const int row : d.shapehashedlist.rowsof(trimmed(inp.libframecode))) {
    if (row < 0 || row >= d.Frameshapedatalist.Count()) continue;
    shape.frameshapedecode(d.Frameshapedatalist.Strings(row));
    if (shape.ineye != inp.libframeeye || shape.indbl != inp.libframedbl) continue;
    tradiilist& t = *shape.inradiilist;
    t.findabed();
    inp.framea = wholemm(t.a);
    inp.frameb = wholemm(t.b);
    inp.framedbl = wholemm(t.dbl);
    trace.copyradii(t);
    // The name joins the session's work file id with the shape's code and size. Each part is made
    // safe separately, so none can add a folder to the path.
    std::string pic = addslash(d.Userfilesfolder) + userparamsafename(s.UniqueWorkfileid) +
                      userparamsafename(shape.incode) + userparamsafename(shape.ineye) +
                      userparamsafename(shape.indbl) + ".jpg";
    (void)deletefile(pic);
    if (!makeuserparamsjpeg(trace, iwwidth, iwheight, pic)) q.addsessionlog("Cannot write " + pic);
    oma.omajpegfilename = pic;
    break;
  }
}

// ---- Lenses --------------------------------------------------------------------------------------

}  // namespace

// Splits a lens code at its first "+" (or, when blanks are not allowed in codes, at its first
// blank) when that is not its last character; the part after it goes to coat.
void splituserlenscode(std::string& code, std::string& coat, bool allowspaces) {
  // A "+" in last place does not split; the blank is then tried if codes may not contain one.
  // "150+HC" becomes code "150" and coat "HC". When nothing splits, coat keeps the value it had.
  std::size_t at = code.find('+');
  if (at == std::string::npos || at + 1 >= code.size()) {
    if (allowspaces) return;
    at = code.find(' ');
    if (at == std::string::npos || at + 1 >= code.size()) return;
  }
  coat = code.substr(at + 1);
  code = code.substr(0, at);
}

namespace {

// Looks up the lenses of both eyes in one pass over the lens list, copies the matching line's data
// into the order and then brings the technical data in line. rcode and lcode are changed: they
// come back split, in upper case, or filled in when the lens was found by its description.
void reader::lookuplenses(const std::string& anycoat, std::string& rcode, std::string& lcode,
                          const std::string& rdesc, const std::string& ldesc, bool& rfound,
                          bool& lfound) {
  // An eye that asks for neither code nor description counts as found, so it raises no error and
  // does not prolong the search.
  rfound = rcode.empty() && rdesc.empty();
  lfound = lcode.empty() && ldesc.empty();
  // A coat is cut off the code only when coats are not part of the lens itself, since otherwise
  // the "+" belongs to the code being searched.
  if (anycoat != "INCL" && !s.UserCoatIncludedinLens) {
    splituserlenscode(rcode, inp.rcoatcode, d.Allowspacesinlenscode);
    splituserlenscode(lcode, inp.lcoatcode, d.Allowspacesinlenscode);
  }
  if (d.Lensdatalist.Empty()) (void)d.Loadlenslist();
  lens_detaildefn line;
  for (int i = 1; i < d.Lensdatalist.Count() && !(rfound && lfound); ++i) {
    line.lensdecode(d.Lensdatalist.Strings(i));
    const std::string code = trimmed(line.incode);
    // The description is consulted only when no code was asked for, so a wrong code is not rescued
    // by a matching description.
    const auto matches = [&](const std::string& asked, const std::string& desc) {
      return sametext(code, asked) ||
             (asked.empty() && !desc.empty() && sametext(line.indescrip, desc));
    };
    // Copies one catalogue line into the fields of one eye. The fields come as references so that
    // right and left share the same steps.
    const auto take = [&](std::string& asked, std::string& lenscode, std::string& lensdescrip,
                          std::string& manuf, int& refindex, int& form, char& mat,
                          std::string& minfittht, std::string& fittfromtop, std::string& minframeb,
                          lenseye& eye, bool& found) {
      if (asked.empty()) asked = code;
      asked = uppertext(asked);
      lenscode = asked;
      lensdescrip = line.indescrip;
      manuf = line.inmanuf;
      refindex = texttoint(line.inrefindex);
      form = texttoint(line.inlensform);
      // An empty field gives 0, as there is no first character to take.
      mat = line.inorganicmineral.empty() ? 0 : line.inorganicmineral[0];
      minfittht = line.inminfittht;
      fittfromtop = line.infitthtfromtop;
      minframeb = line.inminframeb;
      eye = {line.inarcoat, line.inhardcoat, line.intint, line.inuv};
      found = true;
    };
    const bool rmatch = matches(rcode, rdesc), lmatch = matches(lcode, ldesc);
    if (rmatch)
      take(rcode, inp.rlenscode, inp.rlensdescrip, inp.rmanuf, inp.rrefindex, inp.rlensform,
           inp.rlensmat, inp.rminfittht, inp.rfittfromtop, inp.rminframeb, rlens, rfound);
    if (lmatch)
      take(lcode, inp.llenscode, inp.llensdescrip, inp.lmanuf, inp.lrefindex, inp.llensform,
           inp.llensmat, inp.lminfittht, inp.lfittfromtop, inp.lminframeb, llens, lfound);
  }
  if (!d.TechnicalExists) return;
  // For a lens that is not in the list the order keeps what the user asked for. This is reached
  // only when technical data exists.
  if (!rfound) {
    inp.rlenscode = rcode;
    inp.rlensdescrip = rdesc;
  }
  if (!lfound) {
    inp.llenscode = lcode;
    inp.llensdescrip = ldesc;
  }
  // Technical data is read again only when the data held is for another lens. When both eyes have
  // the same lens, the right eye's data is copied and one read serves both.
  if (rfound && d.RTechdata && d.RTechdata->d.incode != inp.rlenscode) {
    (void)d.ReadTechnicaldata(inp.rlenscode, *d.RTechdata);
    if (inp.llenscode == inp.rlenscode && d.LTechdata && d.LTechdata->d.incode != inp.llenscode)
      d.LTechdata->d = d.RTechdata->d;
  }
  if (lfound && d.LTechdata && d.LTechdata->d.incode != inp.llenscode)
    (void)d.ReadTechnicaldata(inp.llenscode, *d.LTechdata);
}

// Turns an addition into a plain sphere when the lens found has form 1. Sphere "-1.00" with
// addition "2.00" becomes 1.00 with addition 0.00. Unless form "1" was asked for, centration moves
// to near as well: a PD of 32.00 without a near PD becomes 30.00, and with direction 3 a height of
// 20.00 becomes 16.00.
void addonsv(bool found, int form, const std::string& wantform, std::string& sph, std::string& add,
             std::string& pd, std::string& nearpd, int htdir, std::string& ht, std::string& boxht) {
  // A zero addition ends it here, which also means that a second call on the same eye changes
  // nothing.
  if (!found || form != 1 || H(add) == 0) return;
  sph = T(H(sph) + H(add));
  add = "0.00";
  // The user asked for form 1 outright, so the PD and heights given are taken as already meant for
  // this lens.
  if (wantform == "1") return;
  // A near PD that was given is better than the fixed 2.00 mm step. It is emptied once used, so it
  // does not stand beside the PD it has become.
  if (!pd.empty() && !nearpd.empty()) {
    pd = nearpd;
    nearpd.clear();
  } else if (!pd.empty()) {
    pd = T(H(pd) - 200);
  }
  if (htdir == 3) {
    if (!ht.empty()) ht = T(H(ht) - 400);
    if (!boxht.empty()) boxht = T(H(boxht) - 400);
  }
}

// ---- Treatments ------------------------------------------------------------------------------------

bool reader::findtreat(const std::string& code, treatdetaildefn& line) {
  // An empty code counts as found and leaves line as the caller built it. Otherwise the first line
  // whose code or description equals the text wins, so callers may pass either.
  if (code.empty()) return true;
  if (d.TreatDatalist.Empty()) (void)d.LoadTreatlist();
  for (const std::string& l : d.TreatDatalist) {
    line.treatdecode(l);
    if (sametext(trimmed(line.incode), code) || sametext(line.indescrip, code)) return true;
  }
  return false;
}

// Settles one eye's coat. valid is only ever set to false here, so the caller must start it as
// true and one flag can serve both eyes. outform receives the catalogue type and stays empty for a
// null, unknown or lab-integrated coat, which exempts it from the lens check.
void reader::resolvecoat(const std::string& code, const std::string& descrip, std::string& outcode,
                         std::string& outdescrip, std::string& outform, treatpick& pick, bool& valid) {
  pick = {};
  outform.clear();
  if (q.nullcode(code)) {
    outcode = code;
    outdescrip = descrip;
    return;
  }
  treatdetaildefn line;
  if (findtreat(code, line)) {
    outcode = trimmed(line.incode);
    outdescrip = line.indescrip;
    pick = {line.inbrand, line.intype};
    outform = line.intype;
  } else if (s.LabIntegratedcoating) {
    // Counts as known; the order keeps the code and description it gave.
    outcode = code;
    outdescrip = descrip;
  } else {
    outcode = code;
    // The unknown code is put before the description unless it already occurs there: "HC" with
    // "Blue" gives "HC Blue", while "HC Blue" stays as it is.
    outdescrip = posnocase(code, descrip) > 0 ? descrip : code + " " + descrip;
    valid = false;
  }
}

// Works like resolvecoat, but also keeps the user's own wording in outuser beside the catalogue
// description. An unknown tint does not change outcode; its code reaches the order only as a
// description, when the list gave none.
void reader::resolvetint(const std::string& code, const std::string& descrip, std::string& outcode,
                         std::string& outdescrip, std::string& outuser, treatpick& pick, bool& valid) {
  pick = {};
  if (q.nullcode(code)) {
    outcode = code;
    outdescrip.clear();
    return;
  }
  treatdetaildefn line;
  if (findtreat(code, line)) {
    outcode = trimmed(line.incode);
    outdescrip = line.indescrip;
    outuser = descrip.empty() ? code : descrip;
    pick = {line.inbrand, line.intype};
  } else {
    outdescrip = descrip.empty() ? code : descrip;
    outuser = outdescrip;
    valid = false;
  }
}

// Follows the same pattern as the coat, with valid again only turned to false. The code "1" is
// accepted even when the catalogue has no line for it.
void reader::resolveuv(const std::string& code, const std::string& descrip,
                       const std::string& anydescrip, std::string& outcode, std::string& outdescrip,
                       treatpick& pick, bool& valid) {
  pick = {};
  if (q.nullcode(code)) {
    outcode = code;
    outdescrip = descrip;
    return;
  }
  treatdetaildefn line;
  if (findtreat(code, line)) {
    outcode = trimmed(line.incode);
    outdescrip = line.indescrip;
    pick = {line.inbrand, line.intype};
  } else if (code == "1") {
    // Counts as known; the order keeps the code and description it gave.
    outcode = code;
    outdescrip = descrip;
  } else {
    outdescrip = anydescrip.empty() ? code : descrip;
    valid = false;
  }
}

// A treatment against the list its lens allows: false when it does not fit.
bool treatfits(const std::string& allowed, const std::string& code, std::string brand) {
  // A treatment without a brand takes part as brand "1", so it fits just those lenses whose list
  // contains 1.
  if (brand.empty()) brand = "1";
  // "0" means that the lens takes no treatment of this kind, so only an empty code fits.
  if (allowed == "0") return code.empty();
  // Both sides are lists and one common entry is enough: allowed "1:3" with brand "3:5" shares 3
  // and fits, allowed "2" with brand "1" does not.
  StringList a, b;
  splitline(allowed, a, ':');
  splitline(brand, b, ':');
  std::string found;
  return firstcommonitem(a, b, found);
}

// Checks the resolved treatments of one eye against its lens. Flags are only lowered, and one that
// is already false is skipped, so an error found for one eye is not undone by the other.
void checkeye(const lenseye& lens, const std::string& coatform, const std::string& coat,
              const treatpick& coatpick, const std::string& tint, const treatpick& tintpick,
              const std::string& uv, const treatpick& uvpick, bool& validcoat, bool& validtint,
              bool& validuv, const std::string& nonetext) {
  if (validcoat) {
    // Form "0" is held against the anti-reflection list and form "1" against the hard coat list.
    // Any other form, including the empty one, is not checked.
    if (coatform == "0" && !treatfits(lens.arlist, coat, coatpick.brand)) validcoat = false;
    if (coatform == "1" && !treatfits(lens.hardlist, coat, coatpick.brand)) validcoat = false;
  }
  if (validtint && !tint.empty() && tint != nonetext && !treatfits(lens.tintlist, tint, tintpick.brand))
    validtint = false;
  if (validuv && !uv.empty() && uv != nonetext && !treatfits(lens.uvlist, uv, uvpick.brand))
    validuv = false;
}

// An eye-independent value equal to the None text, with no description or the No-treatment
// text, is emptied together with its description.
void nonerule(std::string& any, std::string& anydescrip, const std::string& nonetext,
              const std::string& notreat) {
  if (sametext(any, nonetext) && (anydescrip.empty() || sametext(anydescrip, notreat))) {
    any.clear();
    anydescrip.clear();
  }
}

}  // namespace

// Runs the whole extraction on q. The lens codes and descriptions are returned as the user gave
// them, after splitting and completion by the lookup. framefound is written only when the shape
// source is 3; otherwise it keeps the caller's value, so the caller has to initialise it.
void extractuserparams(tQZRDatadefn& q, int IWWidth, int IWHeight, const std::string& /*IWfilename*/,
                       bool& rlensfound, bool& llensfound, bool& framefound, bool& validcoat,
                       bool& validtint, bool& validuv, std::string& userrlenscode,
                       std::string& userllenscode, std::string& userrlensdescrip,
                       std::string& userllensdescrip, bool /*LoadingDraft*/) {
  // 1-3: scan mode and the inbox.
  if (!q.Autoflags.ScanMode && !findvaluefromuserparams(q, "scanfile").empty())
    q.Autoflags.ScanMode = true;
  // Nothing has been read yet at this point, so the order and the result flags stay as the caller
  // passed them.
  if (q.Autoflags.CloseRequest) return;
  // The inbox is scanned before the reader binds to the session's parameter list and starts taking
  // values from it.
  if (q.Autoflags.ScanMode) scanuserparamsinbox(q);

  reader r(q, IWWidth, IWHeight);
  tInputdefn& inp = q.inp;
  usersessiondefn& s = *q.Usersessiondata;
  tdataobj& d = *q.dataobj;
  tradiilist& trace = *q.inpshapelist;

  // 4-5: who and what.
  inp.answertoclipboard = !r.raw("clipboard").empty();
  inp.cusno = r.raw("user");
  inp.jobreference = urldecode(r.raw("Refer"));
  inp.CustReference = r.raw("Custreference");
  inp.CustAccount = r.raw("CustAccount");
  inp.CustContract = r.raw("Contract");
  inp.jobtray = r.raw("Tray");
  inp.ordertypecode = userparamordertype(r.raw("OT"), inp.ordertypecode);
  r.otnum = texttoint(r.raw("OT"));

  // 6-9: prescription.
  r.pair("lqty", inp.rlensqty, inp.llensqty);
  r.pair("dia", inp.rphysicaldia, inp.lphysicaldia);
  r.pair("ver", inp.rvertdia, inp.lvertdia);
  r.pair("opt", inp.ropticaldia, inp.lopticaldia);
  r.pair("sph", inp.rsph, inp.lsph);
  r.pair("cyl", inp.rcyl, inp.lcyl);
  r.pair("axis", inp.raxis, inp.laxis);
  for (auto [cyl, axis] : {std::pair{&inp.rcyl, &inp.raxis}, std::pair{&inp.lcyl, &inp.laxis}}) {
    // A numeric zero axis with a cylinder present is written as 180, the same direction. The next
    // line then resets the axis when the cylinder is zero. Cylinder "-1.00" with axis "0" gives
    // 180; cylinder "0.00" with axis "0" goes to 180 and back to 0.
    if (!cyl->empty() && isnumeric(*axis) && H(*axis) == 0) *axis = "180";
    if (H(*cyl) == 0 && H(*axis) != 0) *axis = "0";
  }
  r.pair("add", inp.radd, inp.ladd);
  r.pair("hprism", inp.rhprism, inp.lhprism);
  r.pair("hprismdir", inp.rhprismdir, inp.lhprismdir);
  r.pair("vprism", inp.rvprism, inp.lvprism);
  r.pair("vprismdir", inp.rvprismdir, inp.lvprismdir);
  r.pair("sprism", inp.rsprism, inp.lsprism);
  r.pair("spbase", inp.rsprismbase, inp.lsprismbase);
  // Directions given in the words that getmess returns are stored as fixed English words, so the
  // order holds one spelling whatever the language.
  for (std::string* dir : {&inp.rvprismdir, &inp.lvprismdir}) {
    if (sametext(*dir, q.getmess("DOWN"))) *dir = "DOWN";
    if (sametext(*dir, q.getmess("UP"))) *dir = "UP";
  }
  for (std::string* dir : {&inp.rhprismdir, &inp.lhprismdir}) {
    if (sametext(*dir, q.getmess("IN"))) *dir = "IN";
    if (sametext(*dir, q.getmess("OUT"))) *dir = "OUT";
  }

  // 10-13: centration and heights.
  r.pair("pd", inp.rpd, inp.lpd);
  r.pair("Nearpd", inp.rnearpd, inp.lnearpd);
  r.pair("OrdPD", inp.rorderpd, inp.lorderpd);
  r.pair("DBP", inp.rdecbyprism, inp.ldecbyprism);
  r.pair("height", inp.rht, inp.lht);
  r.pair("Boxht", inp.rboxht, inp.lboxht);
  std::string dirr, dirl;
  r.pair("Htdir", dirr, dirl);
  // Kept apart because dirr and dirl are reused below for OCHtdir, while the left height step
  // still needs these texts.
  r.htdirr = dirr;
  r.htdirl = dirl;
  // An eye without a direction keeps the code that inp already had.
  if (!dirr.empty()) inp.rhtdircode = texttoint(dirr);
  if (!dirl.empty()) inp.lhtdircode = texttoint(dirl);
  // "Ht" is a second name for the height. It is read only when a direction was given and "height"
  // brought nothing for either eye.
  if ((!dirr.empty() || !dirl.empty()) && inp.rht.empty() && inp.lht.empty()) r.pair("Ht", inp.rht, inp.lht);
  if (!s.BottomRimOnly) {
    // An eye with a sphere but neither height nor addition gets explicit zero heights. With an
    // addition the height stays empty, so its absence can still be noticed.
    if (!inp.rsph.empty() && inp.rht.empty() && inp.radd.empty()) {
      inp.rht = "0";
      inp.rboxht = "0";
      inp.rhtdircode = 0;
    }
    if (!inp.lsph.empty() && inp.lht.empty() && inp.ladd.empty()) {
      inp.lht = "0";
      inp.lboxht = "0";
      inp.lhtdircode = 0;
    }
  }
  r.pair("OCht", inp.rocht, inp.locht);
  if (!inp.rocht.empty() || !inp.locht.empty()) {
    r.pair("OCHtdir", dirr, dirl);
    inp.rochtdircode = texttoint(dirr);
    inp.lochtdircode = texttoint(dirl);
  } else {
    // Reset here so that direction codes do not remain without a height to belong to.
    inp.rochtdircode = 0;
    inp.lochtdircode = 0;
  }

  // 14-16: thickness, product and delivery fields, the box.
  r.pair("Cent", inp.rcent, inp.lcent);
  r.pair("Edge", inp.redge, inp.ledge);
  inp.rreqedge = inp.redge;
  inp.lreqedge = inp.ledge;
  r.pair("Base", inp.rbase, inp.lbase);
  r.pair("EstCent", inp.r_estcentre, inp.l_estcentre);
  r.pair("EstEdge", inp.r_estthinedge, inp.l_estthinedge);
  {
    std::string a, b;
    r.pair("Form2", a, b);
    inp.rlabsupplyformcode = texttoint(a);
    inp.llabsupplyformcode = texttoint(b);
  }
  r.pair("Clc", inp.RCalcEnginecode, inp.LCalcenginecode);
  r.pair("LFS", inp.rlifestyle, inp.llifestyle);
  r.pair("Xcs", inp.RExtendedColour, inp.LExtendedColour);
  r.pair("Xcs2", inp.RExtendedColourcode, inp.LExtendedColourcode);
  r.pair("Corr", inp.rcorridor, inp.lcorridor);
  inp.corridorinput = r.flag("CM");
  inp.pairs = r.flag("Prs");
  inp.specins = r.text("Comment");
  inp.private_comment = r.text("Private");
  inp.sundries = r.text("Sundries");
  r.pair("Sup", inp.Rsupplier, inp.Lsupplier);
  r.pair("RCS", inp.rcatsupp, inp.lcatsupp);
  inp.WantedDate = r.text("Want");
  inp.Shipto = r.text("Ship");
  if (inp.Shipto.empty()) inp.Shipto = r.text("Drop_ShipID");
  inp.Shipby = r.text("SB");
  if (inp.Shipby.empty()) inp.Shipby = r.text("Ship_MethodID");
  inp.RemakeCode = r.text("Rmk");
  inp.withoutprismthinning = r.flag("NoThin");
  inp.Knifeedge = r.flag("K/E");
  inp.Flatterbase = r.flag("F/B");
  inp.ExpressDeliverycode = r.text("XP");
  inp.ExpressDelivery = !inp.ExpressDeliverycode.empty() && inp.ExpressDeliverycode != "0";
  inp.ExtendedWarranty = r.text("XW");
  inp.SecondPair = r.text("P2");
  inp.CourierNo = r.text("CN");
  inp.Promovoucher = r.text("PV");
  inp.Promovalue = r.text("PR");
  inp.labsupplyformcode = r.text("Form");
  inp.sendinframe = r.text("Frame");
  if (inp.sendinframe.empty()) inp.sendinframe = r.text("SendinFrame");
  inp.framea = userparammm(r.P, "FrameA");
  inp.frameb = userparammm(r.P, "FrameB");
  inp.framedbl = userparammm(r.P, "FrameDBL");

  // 17: a left height given otherwise than the right one's "Above RIM" (the "Htdir" halves).
  if (r.htdirr != r.htdirl && !inp.rht.empty() && !inp.lht.empty() && texttoint(r.htdirr) == 3) {
    int v = makeboxht(texttoint(r.htdirl), H(inp.lht), H(inp.frameb));
    // A difference below 0.30 mm is treated as no difference. With the right at 2000, a converted
    // left of 2025 becomes 2000, while 2030 is kept.
    if (std::abs(v - H(inp.rht)) < 30) v = H(inp.rht);
    inp.lht = T(v);
    inp.lhtdircode = 3;
    inp.lboxht = inp.lht;
  }

  // 18-26: shape source, shape number, frame type, bevel, library frame codes.
  inp.shapesource = r.text("Shapesource");
  r.src = texttoint(inp.shapesource);
  // These order types rely on a trace, so source 2 is assumed. r.src keeps the value from the
  // list, and for that reason a shape number from 1 to 69 below still turns the source to "1".
  if ((r.otnum == 2 || r.otnum == 11) && inp.shapesource.empty()) {
    inp.shapesource = "2";
    r.tracenamerule = true;
  }
  r.shapeno = r.text("Shapeno");
  const int shapenum = texttoint(r.shapeno);
  if (shapenum >= 1 && shapenum <= 69) {
    inp.Shapeselected = shapenum;
    if (r.src != 1 && r.src != 2) inp.shapesource = "1";
  } else if (shapenum == 99) {
    // 99 stands for the user's own shape, which may come from a trace (2) or from box sizes (5).
    // Any other source is turned into "1".
    inp.Shapeselected = 99;
    if (r.src != 5 && r.src != 2) inp.shapesource = "1";
  }
  if (r.src == 5) inp.frameed = userparammm(r.P, "ED");
  inp.frameactioncode = r.text("FrameAction");
  if (const std::string ft = r.text("Ftypecode"); !ft.empty())
    inp.frametypecode = texttoint(ft);
  else
    inp.frametypecode = frametypefromstr(r.text("Frametype"));
  // The text is derived again from the code, so the two agree whichever of them the list supplied.
  inp.frametype = frametypestr(inp.frametypecode);
  inp.Waitingforframe = r.flag("FrameWait");
  inp.polish = r.text("Polish");
  inp.forceoma = r.text("OMA");
  inp.QZRbevelcode = r.text("BZ");
  inp.bevelcode = r.text("Bevel");
  // The bevel code given directly has priority; BZ is translated only in its absence. This must
  // precede the next test, which empties curve, position and percentage when there is no bevel
  // code.
  if (inp.bevelcode.empty() && !inp.QZRbevelcode.empty()) inp.bevelcode = qzrbeveltobevelcode(inp.QZRbevelcode);
  if (!inp.bevelcode.empty()) {
    inp.bevelcurve = r.text("BC");
    inp.bevelmm = r.text("BM");
    inp.bevelpc = r.text("BP");
  } else {
    inp.bevelcurve.clear();
    inp.bevelpc.clear();
    inp.bevelmm.clear();
  }
  {
    // BI is a set of digits in any order: "13" switches on incline and T but not step.
    const std::string bi = r.text("BI");
    inp.bevelincline = bi.find('1') != std::string::npos;
    inp.bevelstep = bi.find('2') != std::string::npos;
    inp.bevelT = bi.find('3') != std::string::npos;
  }
  inp.chamferfront = r.text("CHF");
  inp.chamferback = r.text("CHB");
  inp.fittingplace = r.text("FPL");
  inp.advglaze = r.text("MEI");
  inp.squeezein = r.text("SQ");
  inp.glazecell = r.text("GC");
  inp.gwidth = r.text("Gwidth");
  inp.gdepth = r.text("Gdepth");
  inp.urgentrequest = r.flag("URG");
  inp.libframecode = r.text("Libframecode");
  inp.libframedescrip = r.text("Libframedescrip");
  inp.LibFrameOPC = r.text("LibFrameOPC");
  if (inp.LibFrameOPC.empty()) {
    inp.LibFrameOPC = r.text("SKU");
    if (!inp.LibFrameOPC.empty()) {
      // An OPC that arrives as SKU makes this an order of type 21 without validation. The
      // condition below then forces source 3, even if the list named another source.
      inp.NoValidationOnLoad = true;
      inp.ordertypecode = "21";
    }
  }
  if ((!inp.libframecode.empty() || !inp.libframedescrip.empty() || !inp.LibFrameOPC.empty()) &&
      (inp.shapesource.empty() || texttoint(inp.ordertypecode) == 21)) {
    inp.shapesource = "3";
    r.src = 3;
  }

  // 27-32: traces. Every name from the parameters is one safe component of its folder.
  r.tracedata = r.text("Tracedata");
  r.traceid = r.text("TraceID");
  inp.tracefilename = r.text("Tracefilename");
  // Only for orders whose trace source was assumed, and only when the list names no trace in any
  // form. The file is then expected under the job reference.
  if (r.tracenamerule && r.tracedata.empty() && inp.tracefilename.empty() && r.traceid.empty())
    inp.tracefilename = safename(inp.jobreference, false) + ".oma";
  r.tracer = addslash(s.LabTracerfolder);
  if (!r.traceid.empty() || !r.tracedata.empty() || !inp.tracefilename.empty() || !inp.libframecode.empty()) {
    // The customer number comes from the list, so it is made a safe single component before it
    // becomes a folder name.
    r.tracefolder = addslash(addslash(addslash(datafolder()) + "trace_files") + userparamsafename(inp.cusno));
    q.addsessionlog("Tracefilefolder = " + r.tracefolder);
  }
  q.addsessionlog(r.tracer);
  if (!r.traceid.empty()) {
    q.addsessionlog("Traceid = " + r.traceid);
    // The file may have been stored under the id itself or under its URL-encoded form, so both are
    // tried.
    const std::string names[] = {userparamsafename(r.traceid) + ".oma",
                                 userparamsafename(urlencode(r.traceid)) + ".oma"};
    // The customer's folder is searched with both names before the tracer folder, and the first
    // existing file is kept.
    std::string taken;
    for (const std::string& folder : {r.tracefolder, r.tracer})
      for (const std::string& name : names)
        if (taken.empty() && !folder.empty() && platform::fileexists(folder + name)) taken = folder + name;
    if (taken.empty()) q.addsessionlog("Not found " + r.traceid + ".oma");
    q.addsessionlog(taken);
    if (!taken.empty()) r.loadtracefile(taken);
  }
  // Also runs after a trace was found by its id, because loadtracefile stored the file's name.
  // This is where the copy made from the tracer folder is used. Only the last component of a name
  // from the list is kept.
  if (!inp.tracefilename.empty())
    r.loadtracefile(r.tracefolder + userparamsafefilename(filenamepart(inp.tracefilename)));
  if (r.tracedata.empty() && !s.LabLibframetracefolder.empty()) {
    const std::string lib = addslash(s.LabLibframetracefolder);
    // Each loadtracefile call starts by clearing the trace, so the library file replaces anything
    // loaded above.
    if (!inp.libframecode.empty()) {
      r.loadtracefile(lib + userparamsafename(inp.libframecode) + ".oma");
      inp.shapesource = "2";
    } else if (!inp.tracefilename.empty()) {
      r.loadtracefile(lib + userparamsafefilename(filenamepart(inp.tracefilename)));
    }
  }
  // Trace data sent in the list is loaded last and therefore wins over the files.
  if (!r.tracedata.empty()) {
    r.loadtracedata();
    inp.shapesource = "2";
  } else if (inp.shapesource == "2" && q.omafile->omastr.empty()) {
    inp.shapesource = texttoint(r.shapeno) == 0 ? "1" : "0";
  }

  // 33-37: library frame fields, radii, the library frame, shapes without points.
  inp.libframeeye = r.text("Eye");
  inp.libframedbl = r.text("DBL");
  inp.libframecolourcode = r.text("Colourcode");
  inp.libframecolourdescrip = r.text("Colourdescrip");
  inp.libframeretail = r.text("LFR");
  inp.fcase[0] = r.text("Case");
  inp.fcase[1] = r.text("Cth");
  inp.fcase[2] = r.text("Cln");
  inp.GenericFrame = r.flag("GenFrm");
  const std::string radii = r.raw("Radii");
  // Radii are considered only when no library frame is named, as its shape comes from the
  // catalogue.
  if (inp.libframecode.empty() && inp.libframedescrip.empty()) {
    const int n = texttoint(inp.shapesource);
    if ((n == 0 || n == 1 || n == 5 || inp.shapesource.empty()) && !radii.empty()) {
      if (n == 0) inp.shapesource = "1";
      const char first = r.shapeno.empty() ? '\0' : r.shapeno[0];
      // A shape number that does not start with 1 to 9 cannot name a stock shape, so the radii
      // make it the user shape 99: "" and "0" change, "12" stays.
      if (first < '1' || first > '9') {
        r.shapeno = "99";
        inp.Shapeselected = 99;
      }
      trace.clear();
      trace.clearerrors();
      if (!trace.loadfromradiistr(radii)) {
        // Damaged radii make no shape: the order goes on without one, and the log says why.
        (void)trace.goodtrace();
        // The message is picked up after goodtrace has run and before the trace is cleared.
        // Trailing line breaks go first, so the joined log line does not end in "; ".
        std::string reason = trace.errors.traceerrormessage;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
        for (std::size_t p = reason.find("\r\n"); p != std::string::npos; p = reason.find("\r\n", p))
          reason.replace(p, 2, "; ");
        q.addsessionlog("Radii refused: " + reason);
        trace.clear();
      }
      trace.amendshape(texttoint(inp.framea), texttoint(inp.frameb));
      trace.findabed();
      // Set after findabed, so that the bridge width from the order is the one that stays.
      trace.dbl = H(inp.framedbl);
      // More than 100.00 mm is taken as a value already in hundredths: "1800" reads as 180000 and
      // becomes 1800, that is 18.00 mm, while "18" reads as 1800 and is left alone.
      if (trace.dbl > 10000) trace.dbl /= 100;
      // Needs the b of the finished shape, hence after amendshape and findabed.
      r.roundheights();
      d.UserShapelist->copyradii(trace);
    }
    // A trace found by id without a stated source is treated as the user's own shape.
    if (!r.traceid.empty() && trace.a != 0 && inp.shapesource.empty()) {
      q.addsessionlog("User shape made from trace file");
      inp.shapesource = "1";
      r.shapeno = "99";
      inp.Shapeselected = 99;
    }
  }
  // Runs only now because the match needs the eye, bridge and colour fields read above.
  if (texttoint(inp.shapesource) == 3) r.libraryframe(framefound);
  // A user shape with neither points nor trace text is no shape. Source 5 is exempt, as its points
  // are made from the box sizes just below.
  if (inp.Shapeselected == 99 && r.src != 5 && trace.readcount() == 0 && q.omafile->omastr.empty()) {
    inp.Shapeselected = 0;
    inp.shapesource = "0";
  }
  if (r.src == 5 && trace.readcount() == 0) {
    const int dbl = H(inp.framedbl);
    // The sizes are passed as halves: an A of 52.00 is 5200 and goes in as 2600. The bridge width
    // is passed whole.
    trace.makeabed(H(inp.framea) / 2, H(inp.frameb) / 2, H(inp.frameed) / 2, dbl, 128);
    trace.dbl = dbl;
  }

  // 38-45: lenses.
  const std::string nonetext = q.getmess("None");
  const std::string notreat = q.getmess("No treatment");
  r.pair("Lens", userrlenscode, userllenscode);
  r.pair("Lensdesc", userrlensdescrip, userllensdescrip);
  // The description "deleted" marks an eye taken out of the order. Its prescription is emptied,
  // and with code and description empty too, lookuplenses counts the eye as found with nothing
  // asked. So this must run before the lookup.
  const auto deleteeye = [](std::string& code, std::string& desc, std::initializer_list<std::string*> fields) {
    if (!sametext(desc, "deleted")) return;
    code.clear();
    desc.clear();
    for (std::string* f : fields) f->clear();
  };
  deleteeye(userllenscode, userllensdescrip,
            {&inp.lsph, &inp.lcyl, &inp.laxis, &inp.ladd, &inp.lhprism, &inp.lvprism, &inp.lsprism,
             &inp.lphysicaldia, &inp.lpd, &inp.lht, &inp.lnearpd, &inp.lcent, &inp.lbase, &inp.ledge});
  deleteeye(userrlenscode, userrlensdescrip,
            {&inp.rsph, &inp.rcyl, &inp.raxis, &inp.radd, &inp.rhprism, &inp.rvprism, &inp.rsprism,
             &inp.rphysicaldia, &inp.rpd, &inp.rht, &inp.rnearpd, &inp.rcent, &inp.rbase, &inp.redge});
  std::string rc, lc, anycoat, rcd, lcd, anycoatd;
  userparamchoice(r.P, "Coat", rc, lc, anycoat);
  userparamchoice(r.P, "Coatdesc", rcd, lcd, anycoatd);
  nonerule(anycoat, anycoatd, nonetext, notreat);
  if (s.LabIntegratedcoating) {
    for (std::string* code : {&userrlenscode, &userllenscode}) {
      // Only a code of exactly four characters carries its coating: "1234" is kept whole in
      // anycoat and searched as "123".
      if (code->size() != 4) continue;
      anycoat = *code;
      *code = code->substr(0, 3);
    }
  } else {
    // Outside integrated coating, the None text for one eye means no coat and is emptied before
    // the coat is resolved.
    if (sametext(rc, nonetext)) {
      rc.clear();
      rcd.clear();
    }
    if (sametext(lc, nonetext)) {
      lc.clear();
      lcd.clear();
    }
  }
  std::string wantrform, wantlform;
  r.pair("Lensform", wantrform, wantlform);
  r.lookuplenses(anycoat, userrlenscode, userllenscode, userrlensdescrip, userllensdescrip,
                 rlensfound, llensfound);
  // Comes after the lookup because addonsv depends on the form of the lens found.
  if (d.AllowAddonSV) {
    addonsv(rlensfound, inp.rlensform, wantrform, inp.rsph, inp.radd, inp.rpd, inp.rnearpd,
            inp.rhtdircode, inp.rht, inp.rboxht);
    addonsv(llensfound, inp.llensform, wantlform, inp.lsph, inp.ladd, inp.lpd, inp.lnearpd,
            inp.lhtdircode, inp.lht, inp.lboxht);
  }
  // An unknown lens is described by what the user typed. When the eye counts as found but its code
  // is still empty, no lens was asked for, since a match by description fills in the code. The
  // second branch then replaces an older description.
  if (!rlensfound)
    inp.rlensdescrip = userrlenscode + " " + userrlensdescrip;
  else if (userrlenscode.empty() && !inp.rsph.empty())
    inp.rlensdescrip = userrlensdescrip;
  if (!llensfound)
    inp.llensdescrip = userllenscode + " " + userllensdescrip;
  else if (userllenscode.empty() && !inp.lsph.empty())
    inp.llensdescrip = userllensdescrip;

  // 46-49: treatments.
  std::string rt, lt, anytint, rtd, ltd, anytintd;
  userparamchoice(r.P, "Tint", rt, lt, anytint);
  userparamchoice(r.P, "ReqTintdesc", rtd, ltd, anytintd);
  // The tint description may come under three keys, tried in turn until one gives a value for both
  // eyes. Each call overwrites the right and left texts too.
  if (!anytint.empty() && anytintd.empty()) {
    userparamchoice(r.P, "UserTintdesc", rtd, ltd, anytintd);
    if (anytintd.empty()) userparamchoice(r.P, "Tintdesc", rtd, ltd, anytintd);
  }
  nonerule(anytint, anytintd, nonetext, notreat);
  std::string ru, lu, anyuv, rud, lud, anyuvd;
  userparamchoice(r.P, "UV", ru, lu, anyuv);
  userparamchoice(r.P, "UVdesc", rud, lud, anyuvd);
  nonerule(anyuv, anyuvd, nonetext, notreat);

  // Must be true before the resolve calls, which only lower them. Each flag speaks for both eyes.
  validcoat = validtint = validuv = true;
  r.resolvecoat(rc, rcd, inp.rcoatcode, inp.rcoatdescrip, inp.rcoatform, r.rcoat, validcoat);
  // An equal left code takes over the right eye's result instead of searching again; the flag
  // already reflects that result. Null codes go through the resolver, as the descriptions may
  // still differ.
  if (!q.nullcode(lc) && lc == rc) {
    inp.lcoatcode = inp.rcoatcode;
    inp.lcoatdescrip = inp.rcoatdescrip;
    inp.lcoatform = inp.rcoatform;
    r.lcoat = r.rcoat;
  } else {
    r.resolvecoat(lc, lcd, inp.lcoatcode, inp.lcoatdescrip, inp.lcoatform, r.lcoat, validcoat);
  }
  r.resolvetint(rt, rtd, inp.rtintcode, inp.rtintdescrip, inp.rusertintdescrip, r.rtint, validtint);
  if (!q.nullcode(lt) && lt == rt) {
    inp.ltintcode = inp.rtintcode;
    inp.ltintdescrip = inp.rtintdescrip;
    inp.lusertintdescrip = inp.rusertintdescrip;
    r.ltint = r.rtint;
  } else {
    r.resolvetint(lt, ltd, inp.ltintcode, inp.ltintdescrip, inp.lusertintdescrip, r.ltint, validtint);
  }
  r.resolveuv(ru, rud, anyuvd, inp.ruvcode, inp.ruvdescrip, r.ruv, validuv);
  if (!q.nullcode(lu) && lu == ru) {
    inp.luvcode = inp.ruvcode;
    inp.luvdescrip = inp.ruvdescrip;
    r.luv = r.ruv;
  } else {
    r.resolveuv(lu, lud, anyuvd, inp.luvcode, inp.luvdescrip, r.luv, validuv);
  }
  // The check comes after resolving because it needs the brands and the coat form, and after the
  // lens lookup because it needs the lens's lists.
  if (!inp.rlenscode.empty())
    checkeye(r.rlens, inp.rcoatform, inp.rcoatcode, r.rcoat, inp.rtintcode, r.rtint, inp.ruvcode,
             r.ruv, validcoat, validtint, validuv, nonetext);
  if (!inp.llenscode.empty() && inp.llenscode != inp.rlenscode)
    checkeye(r.llens, inp.lcoatform, inp.lcoatcode, r.lcoat, inp.ltintcode, r.ltint, inp.luvcode,
             r.luv, validcoat, validtint, validuv, nonetext);

  // 50-52: notes and the remaining fields.
  if (const std::string notes = r.plain("Notes"); !notes.empty())
    inp.specins = trimmed(inp.specins + " " + notes);
  inp.reqsell = r.plain("Sell");
  inp.reqcost = r.plain("Cost");
  inp.retailsell = r.plain("Rtl");
  inp.Markingstr = r.plain("Mark");
  inp.Carecard = r.plain("CC");
  inp.SupplierEngraving = r.plain("SE");
  inp.CompStr = r.plain("CMP");
  inp.Kitting = r.plain("Kit");
  inp.freeformanswerstr = r.plain("FFData");
  inp.IprofilerDataString = r.plain("Iprofilerdata");
  inp.freeformerror = r.plain("FFError");
  inp.trialframeanswerstr = r.plain("TrialData");
  inp.trialframeerror = r.plain("TrialError");
  inp.Authorisation = r.plain("Auth");
  inp.CustCD = r.plain("CustCD");
  inp.PassThroughData = r.plain("PassThroughData");
  inp.Frontlensorderdata = r.plain("FrontlensorderData");
  inp.ignoreflags = r.plain("IGN");
  inp.EntryOperator = r.plain("OP");
  inp.VersionID = r.plain("VN");
  inp.Salesman = r.plain("SAL");
  inp.XYZfile = r.plain("XYZ");
  // A value already true, as set for an SKU order, must not be reset by a missing NoValid.
  if (!inp.NoValidationOnLoad) inp.NoValidationOnLoad = r.flag("NoValid");
  inp.PassUnusualvalues = r.flag("PassUnusual");

  // 53-54: range data.
  if (rlensfound || llensfound) {
    // The right lens decides when it counts as found, otherwise the left. The code is trimmed and
    // put in upper case to serve as the key of the range index.
    const std::string code = uppertext(trimmed(rlensfound ? inp.rlenscode : inp.llenscode));
    q.inprangedatalist->Clear();
    for (const int row : d.rangehashedlist.rowsof(code))
      if (row >= 0 && row < d.rangedatalist.Count()) q.inprangedatalist->Add(d.rangedatalist.Strings(row));
  }
  if (rlensfound)
    findlensdecentration(q, inp.rlenscode, inp.rfitth, inp.rfittv, inp.rdefinset,
                         inp.ravailableonlyinfinished, inp.rdefadd, inp.Rxstep, inp.rplanoonly);
  // A left lens that differs gets its own lookup, otherwise the right eye's results are reused.
  // Rxstep is one field for both eyes, so with two different lenses the left call receives it
  // last.
  if (llensfound) {
    if (inp.llenscode != inp.rlenscode) {
      findlensdecentration(q, inp.llenscode, inp.lfitth, inp.lfittv, inp.ldefinset,
                           inp.lavailableonlyinfinished, inp.ldefadd, inp.Rxstep, inp.lplanoonly);
    } else {
      inp.lfitth = inp.rfitth;
      inp.lfittv = inp.rfittv;
      inp.ldefinset = inp.rdefinset;
      inp.lavailableonlyinfinished = inp.ravailableonlyinfinished;
      inp.lplanoonly = inp.rplanoonly;
    }
  }
  inp.privatedatastr = r.text("PrivateData");
  // This comes from the session's settings, not from the list, so an order cannot switch it on by
  // itself.
  inp.inpallow0axis = s.LabAllow0Axis;
}
