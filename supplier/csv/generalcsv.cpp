// The general supplier layout: one line per lens with lens, treatment, prescription, frame,
// shape and free-form data.
#include <cmath>

#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "calc/calcunits.h"
#include "catalogue/dataobj.h"
#include "catalogue/lensdetail.h"
#include "catalogue/treatdetail.h"
#include "order/codevocab.h"
#include "order/frametypes.h"
#include "order/qzrdatadefn.h"
#include "platform/textcodec.h"
#include "supplier/csv/csvcommon.h"
#include "supplier/csv/suppliercsv.h"
#include "traces/lensoptics.h"
#include "traces/macrodefn.h"
#include "traces/radiilist.h"

using namespace csvtext;

namespace {

// One eye's view of the order, so that generalline can serve both sides. The reference members
// point into the order's input and write through to it, while the flags and codes held by value
// are copies taken when the struct is built. It is filled by position, so a member added or moved
// here needs the same change in both initialiser lists of buildgeneralcsv.
struct generaleye {
  char side;
  std::string &lenscode, &lensdescrip, &corridor, &physdia, &optdia, &estcentre, &coatcode;
  bool inclusivear, hardcoat;
  std::string &usertint, &tintcode, &uvdescrip;
  bool gradtint;
  std::string &sph, &cyl, &axis, &add, &hprism, &hprismdir, &vprism, &vprismdir, &cent, &edge, &vertdia, &pd,
      &nearpd, &ht;
  int htdircode;
  std::string& base;
  char lensmat;
  tradiilist& shape;
  int ffindex;  // 0 right, 1 left
};

// Gives the edge thickness used when an eye has none of its own. The table entry is taken as
// hundredths and written with two decimals; frame types not listed here, such as 0, 1 and 5, give
// an empty text.
void standardedge(int frametypecode, std::string& text) {
  int idx = -1;
  switch (frametypecode) {
    case 2: idx = edgesupra; break;
    case 3: idx = edgerimless; break;
    case 4: idx = edgethicksupra; break;
    case 6: idx = edgeplasticsafety; break;
    case 7: idx = edgemetalsafety; break;
    case 8: idx = edgethickrimless; break;
    default: break;
  }
  text = idx < 0 ? std::string() : dec2(stdedgedefaults[static_cast<std::size_t>(idx)]);
}

// Translates the frame type into the two numbers sent near the end of the line. Type 3, for
// example, gives 3 and 2, and type 2 gives 3 and 3; an unlisted type gives 0 and 0.
void framekinds(int frametypecode, int& framekind, int& edgekind) {
  framekind = edgekind = 0;  // per call: nothing carries over from an earlier order
  switch (frametypecode) {
    case 0: case 5: case 6: framekind = 1; edgekind = 1; break;
    case 1: case 7: framekind = 2; edgekind = 1; break;
    case 2: case 4: framekind = 3; edgekind = 3; break;
    case 3: case 8: framekind = 3; edgekind = 2; break;
    default: break;
  }
}

// The right (index 0) or left value of each of the six free-form names.
std::string freeformfor(const std::string& codes, const std::string& name, int eye) {
  std::string result;
  std::size_t start = 0;
  while (start <= codes.size()) {
    std::size_t end = codes.find('|', start);
    if (end == std::string::npos) end = codes.size();
    const std::string item = codes.substr(start, end - start);
    // The start moves on before the checks below, because each continue would otherwise read the
    // same item again without end.
    start = end + 1;
    const auto eq = item.find('=');
    if (eq == std::string::npos) continue;
    const std::string itemname = platform::trimmed(item.substr(0, eq));
    if (itemname.empty()) continue;
    // Either test is enough for a match.
    if (!samestart(itemname, name) && !macronamesmatch(name, itemname)) continue;
    std::string first, second;
    splitpair(item, first, second);
    // The search goes on after a match, so the last matching item wins, unlike
    // csvtext::freeformvalue, which stops at the first.
    result = eye == 0 ? first : second;
  }
  return result;
}

// Writes one eye's line. Columns are known by position only, so a value that does not apply still
// writes an empty field. The call also changes the order: it may fill in the coat code, frame type
// and customer number and clear the UV description, and what the right eye's call fills in for the
// whole order is seen by the left eye's.
std::string generalline(tQZRDatadefn& O, generaleye& e, const tcsvmapping& m, const std::string& suppacc,
                        const std::string& edtext, const std::string& stdedge, int xpoints) {
  tInputdefn& inp = O.inp;
  const tcsvformatdefn& opt = *O.csvformat;
  const std::string none = O.getmess("None");
  const std::string notreat = O.getmess("No treatment");
  lens_detaildefn lensrec;
  (void)O.dataobj->Readlensdata(e.lenscode, lensrec, false);
  const int shapesource = texttoint(inp.shapesource);

  std::string line;
  addcsvfield(line, suppacc);
  addcsvfield(line, suppacc);
  addcsvfield(line, "");
  addcsvfield(line, inp.CustReference);
  addcsvfield(line, inp.jobnum);
  addcsvfield(line, std::string(1, e.side));
  addcsvfield(line, e.lensmat ? std::string(1, e.lensmat) : std::string());
  std::string lens = m.map("LENS", e.lenscode);
  // The placeholder is filled after the lookup, since the mapped code may contain it: a mapped
  // "AB<xx>" with corridor 14 is sent as "AB14".
  replaceall(lens, "<xx>", e.corridor);
  addcsvfield(line, lens);
  addcsvfield(line, m.map("L", e.lensdescrip));
  addcsvfield(line, "1");
  std::string dia;
  // With a shape the diameter is sent only when an estimated centre is given. Comparing in
  // hundredths makes 70 and 70.00 equal, so only a different, non-zero optical diameter is added,
  // as in "70/75".
  if (shapesource == 0 || !blank(e.estcentre)) {
    const int opt100 = hund(e.optdia);
    if (opt.includeopticaldia && opt100 != 0 && opt100 != hund(e.physdia))
      dia = e.physdia + "/" + e.optdia;
    else
      dia = e.physdia;
  }
  addcsvfield(line, dia);
  // The default code is stored in the order. The hard coat flag was worked out while the code was
  // still empty, so it is false here and the code goes to the third coat column.
  if (e.coatcode.empty() && e.inclusivear) e.coatcode = "HMC";
  // Three columns share the coating and exactly one is used: the first for uncoated, the second
  // for a hard coat, the third for another coat.
  if (!e.coatcode.empty() && e.coatcode != none) {
    if (e.hardcoat) {
      addcsvfield(line, "");
      addcsvfield(line, m.map("COAT", e.coatcode));
      addcsvfield(line, "");
    } else {
      addcsvfield(line, "");
      addcsvfield(line, "");
      addcsvfield(line, m.map("COAT", e.coatcode));
    }
  } else {
    addcsvfield(line, m.map("COAT", "UC"));
    addcsvfield(line, "");
    addcsvfield(line, "");
  }
  std::string tint;
  // The mapped tint description comes first, then the mapped tint code, then the description as
  // entered. has() is asked because map() returns an unlisted text unchanged, which would hide the
  // missing entry.
  if (m.has("T-" + e.usertint))
    tint = m.map("T", e.usertint);
  else if (!e.tintcode.empty() && m.has("T-" + e.tintcode))
    tint = m.map("T", e.tintcode);
  else
    tint = e.usertint;
  if (platform::sametext(tint, notreat)) tint.clear();
  // The UV text must be cleared before it can stand in for an empty tint below. The clearing also
  // empties the UV column further on.
  if (!e.uvdescrip.empty() && platform::sametext(e.uvdescrip, notreat)) e.uvdescrip.clear();
  if (tint.empty()) tint = e.uvdescrip;
  addcsvfield(line, tint);
  std::string percent;
  treatdetaildefn treat;
  if (!e.tintcode.empty() && !O.nullcode(e.tintcode) && O.dataobj->Readtreatdata(e.tintcode, treat))
    percent = treat.intintpercent;
  addcsvfield(line, percent);
  addcsvfield(line, e.gradtint ? m.map("X", e.tintcode) : std::string());
  int sph = hund(e.sph), cyl = hund(e.cyl);
  int axis = static_cast<int>(std::nearbyint(hund(e.axis) / 100.0));
  // Sphere, cylinder and axis are converted together before the first of them is written, so the
  // three columns belong to the same notation.
  transposecyl(sph, cyl, axis, '-');
  addcsvfield(line, dec2(sph));
  addcsvfield(line, dec2(cyl));
  addcsvfield(line, inttotext(axis));
  addcsvfield(line, twonz(e.add));
  addcsvfield(line, "");
  addcsvfield(line, "");
  // A zero prism becomes an empty text, and its direction is then dropped too, so no direction is
  // sent without an amount.
  const std::string hp = twonz(e.hprism), vp = twonz(e.vprism);
  addcsvfield(line, hp);
  addcsvfield(line, hp.empty() ? std::string() : e.hprismdir);
  addcsvfield(line, vp);
  addcsvfield(line, vp.empty() ? std::string() : e.vprismdir);
  addcsvfield(line, blank(e.estcentre) ? e.cent : e.estcentre);
  // The eye's own edge thickness goes before the standard one for the frame type.
  addcsvfield(line, e.edge.empty() ? stdedge : e.edge);
  addcsvfield(line, e.vertdia);
  addcsvfield(line, "");
  if (inp.frametype.empty()) inp.frametype = frametypestr(inp.frametypecode);
  addcsvfield(line, m.map("G", inp.frametype));
  // Frame sizes are sent in whole millimetres, and only with a shape. The third one comes from the
  // radii lists through edtext, not from the order's own frame field.
  if (!inp.framea.empty() && shapesource != 0) {
    addcsvfield(line, wholemm(inp.framea));
    addcsvfield(line, wholemm(inp.frameb));
    addcsvfield(line, wholemm(edtext));
    addcsvfield(line, wholemm(inp.framedbl));
  } else {
    // Four empty fields keep the later columns in place.
    for (int i = 0; i < 4; ++i) addcsvfield(line, "");
  }
  addcsvfield(line, shapesource != 0 ? e.pd : std::string());
  addcsvfield(line, shapesource != 0 ? e.nearpd : std::string());
  std::string height;
  if (!e.ht.empty()) {
    // Either a plain height worked out from the frame's B size, or the entered height followed by
    // its direction.
    if (opt.drophtdirection)
      height = dec2(htdirtoheight(hund(e.ht), digittochar(e.htdircode), hund(inp.frameb)));
    else
      height = e.ht + " " + htdirstr(e.htdircode);
  }
  addcsvfield(line, height);
  std::string radii;
  if (e.shape.readcount() > 0) {
    // Resampling works on a copy, because the caller's list must keep its own points. With xpoints
    // at 0 or below the radii go out as they are.
    tradiilist resampled = e.shape;
    if (xpoints > 0) resampled.convertshape(xpoints);
    radii = resampled.makeradiistr(false);
  }
  addcsvfield(line, radii);
  addcsvfield(line, texttoint(inp.ordertypecode) == 11 ? "Y" : "");
  addcsvfield(line, inp.polish == "1" ? "Y" : "");
  addcsvfield(line, "");
  addcsvfield(line, opt.includecomments ? inp.specins : std::string());
  for (int i = 0; i < 3; ++i) addcsvfield(line, "");
  // This optional field moves every later column one place to the right.
  if (opt.ordno2required) addcsvfield(line, "");
  if (blank(inp.cusno)) inp.cusno = inp.CustAccount;
  addcsvfield(line, "A/C=" + inp.cusno);
  addcsvfield(line, inp.freeformanswerstr);
  // The flag is reversed: "1" means prism thinning is not excluded.
  addcsvfield(line, inp.withoutprismthinning ? "0" : "1");
  addcsvfield(line, e.base);
  // The UV text is written here even when it has already filled the tint column.
  addcsvfield(line, m.map("T", e.uvdescrip));
  // Without stopatuv eight more fields follow: two frame numbers and six free-form values, each of
  // them empty when the order has no match.
  if (!opt.stopatuv) {
    int framekind = 0, edgekind = 0;
    framekinds(inp.frametypecode, framekind, edgekind);
    addcsvfield(line, inttotext(framekind));
    addcsvfield(line, inttotext(edgekind));
    for (const char* name : {"Design", "Corr", "BVD", "Panto", "Wrap", "WKD"})
      addcsvfield(line, freeformfor(inp.freeformcode, name, e.ffindex));
  }
  return line;
}

}  // namespace

// Prepares what both eyes share, then writes a line for each eye ordered. The hard coat flags,
// customer reference, standard edge and ED text must be ready first, because generalline only
// reads them.
void buildgeneralcsv(tQZRDatadefn& O, std::string& rightstr, std::string& leftstr, const std::string& suppacc,
                     tradiilist& rightlist, tradiilist& leftlist, const std::string& altname, int xpoints) {
  rightstr.clear();
  leftstr.clear();
  tcsvmapping m;
  m.load(altname);
  tInputdefn& inp = O.inp;

  // The scan below only ever sets these flags, so they are reset here to drop the result of an
  // earlier build.
  inp.rhardcoat = false;
  inp.lhardcoat = false;
  if (!inp.rcoatcode.empty() || !inp.lcoatcode.empty()) {
    tdataobj& d = *O.dataobj;
    if (d.filesfolder.empty()) d.filesfolder = datafolder();
    (void)d.LoadTreatlist();
    treatdetaildefn t;
    // The scan ends early once both eyes are found to have a hard coat.
    for (int i = 0; i < d.TreatDatalist.Count() && !(inp.rhardcoat && inp.lhardcoat); ++i) {
      t.treatdecode(d.TreatDatalist.Strings(i));
      // Entries without a code are skipped, since they would otherwise match an eye that has no
      // coat.
      if (t.intype != "1" || t.incode.empty()) continue;
      if (t.incode == inp.rcoatcode) inp.rhardcoat = true;
      if (t.incode == inp.lcoatcode) inp.lhardcoat = true;
    }
  }
  std::string stdedge;
  standardedge(inp.frametypecode, stdedge);
  if (blank(inp.CustReference)) inp.CustReference = inp.jobreference;
  if (O.csvformat->getcustomerreference()) {
    const std::string prefix = inp.CustAccount + "-";
    // The prefix is added only when absent, because the result is stored in the order: account A12
    // and reference 55 give "A12-55", and a second build leaves that unchanged.
    if (inp.CustReference.compare(0, prefix.size(), prefix) != 0) inp.CustReference = prefix + inp.CustReference;
  }
  std::string edtext;
  // The first list with a non-zero ED supplies the value for both lines, the right one being asked
  // first.
  if (rightlist.ed != 0)
    edtext = dec2(rightlist.ed);
  else if (leftlist.ed != 0)
    edtext = dec2(leftlist.ed);

  if (!inp.rlensdescrip.empty() || !inp.rlenscode.empty()) {
    generaleye r{'R', inp.rlenscode, inp.rlensdescrip, inp.rcorridor, inp.rphysicaldia, inp.ropticaldia,
                 inp.r_estcentre, inp.rcoatcode, inp.rinclusivearcoat, inp.rhardcoat, inp.rusertintdescrip,
                 inp.rtintcode, inp.ruvdescrip, inp.rgradtint, inp.rsph, inp.rcyl, inp.raxis, inp.radd,
                 inp.rhprism, inp.rhprismdir, inp.rvprism, inp.rvprismdir, inp.rcent, inp.redge, inp.rvertdia,
                 inp.rpd, inp.rnearpd, inp.rht, inp.rhtdircode, inp.rbase, inp.rlensmat, rightlist, 0};
    rightstr = generalline(O, r, m, suppacc, edtext, stdedge, xpoints);
  }
  if (!inp.llensdescrip.empty()) {
    generaleye l{'L', inp.llenscode, inp.llensdescrip, inp.lcorridor, inp.lphysicaldia, inp.lopticaldia,
                 inp.l_estcentre, inp.lcoatcode, inp.linclusivearcoat, inp.lhardcoat, inp.lusertintdescrip,
                 inp.ltintcode, inp.luvdescrip, inp.lgradtint, inp.lsph, inp.lcyl, inp.laxis, inp.ladd,
                 inp.lhprism, inp.lhprismdir, inp.lvprism, inp.lvprismdir, inp.lcent, inp.ledge, inp.lvertdia,
                 inp.lpd, inp.lnearpd, inp.lht, inp.lhtdircode, inp.lbase, inp.llensmat, leftlist, 1};
    leftstr = generalline(O, l, m, suppacc, edtext, stdedge, xpoints);
  }
}
