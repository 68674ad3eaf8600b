// The Anglo supplier's order lines: one line of 25 fields per lens.
#include "base/qzrconvert.h"
#include "order/qzrdatadefn.h"
#include "platform/formatsettings.h"
#include "platform/textcodec.h"
#include "supplier/csv/csvcommon.h"
#include "supplier/csv/suppliercsv.h"
#include "traces/radiilist.h"

using namespace csvtext;

namespace {

// Turns the order held in O.inp into one supplier line per eye. buildanglocsv loads the code
// mapping, gathers each eye's fields into an angloeye and has angloline write them in fixed column
// order. The eye struct holds references into O.inp, so it must not outlive the order, and its
// braced initialisers must follow the member order here. Building can change the order: an empty
// customer reference is filled in, and the shape list may have its measurements worked out.
struct angloeye {
  char side;
  const std::string &descrip, &coat, &usertint, &physdia, &sph, &cyl, &axis, &add;
  const std::string &hprism, &hprismdir, &vprism, &vprismdir, &pd, &ht;
  int htdircode;
  const std::string &cent, &estcentre, &edge, &base;
};

// Takes the two characters before the first "mm", so "1.5 SV 70mm" gives "70mm". The position
// check keeps p - 2 from wrapping below zero; a description without "mm", or with it in the first
// three positions, gives an empty column.
std::string diameterfromdescription(const std::string& d) {
  const auto p = d.find("mm");
  if (p == std::string::npos || p < 3) return {};
  return d.substr(p - 2, 2) + "mm";
}

std::string angloline(tQZRDatadefn& O, const angloeye& e, const tcsvmapping& m, const std::string& pjobnum,
                      const std::string& suppacc, bool lenspro) {
  const tInputdefn& inp = O.inp;
  std::string line;
  addcsvfield(line, today(platform::appformatsettings().shortdateformat));
  addcsvfield(line, pjobnum);
  addcsvfield(line, m.map("L", e.descrip));
  addcsvfield(line, diameterfromdescription(e.descrip));
  addcsvfield(line, m.map("T", e.coat));
  addcsvfield(line, m.map("T", e.usertint));
  // Any frame A size replaces the physical diameter, whatever the shape source is.
  addcsvfield(line, inp.framea.empty() ? e.physdia : std::string("Optimise to shape"));
  addcsvfield(line, std::string(1, e.side));
  addcsvfield(line, two(e.sph));
  addcsvfield(line, two(e.cyl));
  addcsvfield(line, e.axis);
  addcsvfield(line, two(e.add));
  addcsvfield(line, platform::trimmed(two(e.hprism) + " " + e.hprismdir + " " + two(e.vprism) + " " + e.vprismdir));
  addcsvfield(line, "1");
  if (texttoint(inp.shapesource) == 1 && !lenspro) {
    tradiilist& t = *O.inpshapelist;
    // The ED column below reads t.ed, so it has to be worked out first when it is still 0 and
    // radii have been read.
    if (t.ed == 0 && t.readcount() > 0) t.findabed();
    addcsvfield(line, inp.frametype);
    addcsvfield(line, inp.framea);
    addcsvfield(line, inp.frameb);
    addcsvfield(line, wholemm(dec2(t.ed)));
    addcsvfield(line, inp.framedbl);
    addcsvfield(line, e.pd);
    addcsvfield(line, boxheight(e.ht, e.htdircode, inp.frameb));
  } else {
    // Seven blanks stand in for the seven frame and fitting columns above, so that later fields
    // keep their positions.
    for (int i = 0; i < 7; ++i) addcsvfield(line, "");
  }
  std::string notes = inp.specins;
  // An entered centre thickness wins; the estimated one is sent only when above 2.00, since hund
  // counts in hundredths.
  if (!blank(e.cent))
    notes += " Centre:" + e.cent;
  else if (!blank(e.estcentre) && hund(e.estcentre) > 200)
    notes += " Centre Subs:" + e.estcentre;
  if (!blank(e.edge)) notes += " Edge:" + e.edge;
  if (!blank(e.base)) notes += " Front:" + e.base;
  if (!blank(inp.freeformanswerstr)) notes += " " + inp.freeformanswerstr;
  // Only the right eye's line labels the authorisation; the left eye's carries the bare text.
  if (!blank(inp.Authorisation)) notes += (e.side == 'R' ? " Auth:" : " ") + inp.Authorisation;
  addcsvfield(line, inp.frametype + " " + platform::trimmed(notes));
  addcsvfield(line, lenspro ? platform::trimmed(inp.CustReference)
                            : platform::trimmed(inp.CustAccount + "-" + inp.CustReference));
  addcsvfield(line, "UK");
  addcsvfield(line, lenspro ? suppacc : inp.cusno);
  return line;
}

}  // namespace

void buildanglocsv(tQZRDatadefn& O, std::string& rightstr, std::string& leftstr, const std::string& pjobnum,
                   const std::string& altname, const std::string& suppacc) {
  rightstr.clear();
  leftstr.clear();
  tcsvmapping m;
  m.load(altname);
  tInputdefn& inp = O.inp;
  const bool lenspro = platform::sametext(suppacc, "Lenspro");
  // This writes to the order itself, so the job reference stays as customer reference after the
  // call.
  if (blank(inp.CustReference)) inp.CustReference = inp.jobreference;
  // An eye without a lens description gets no line, and its output string stays empty.
  if (!inp.rlensdescrip.empty()) {
    const angloeye r{'R', inp.rlensdescrip, inp.rcoatdescrip, inp.rusertintdescrip, inp.rphysicaldia, inp.rsph,
                     inp.rcyl, inp.raxis, inp.radd, inp.rhprism, inp.rhprismdir, inp.rvprism, inp.rvprismdir,
                     inp.rpd, inp.rht, inp.rhtdircode, inp.rcent, inp.r_estcentre, inp.redge, inp.rbase};
    rightstr = angloline(O, r, m, pjobnum, suppacc, lenspro);
  }
  if (!inp.llensdescrip.empty()) {
    const angloeye l{'L', inp.llensdescrip, inp.lcoatdescrip, inp.lusertintdescrip, inp.lphysicaldia, inp.lsph,
                     inp.lcyl, inp.laxis, inp.ladd, inp.lhprism, inp.lhprismdir, inp.lvprism, inp.lvprismdir,
                     inp.lpd, inp.lht, inp.lhtdircode, inp.lcent, inp.l_estcentre, inp.ledge, inp.lbase};
    leftstr = angloline(O, l, m, pjobnum, suppacc, lenspro);
  }
}
