// The Universe supplier's order text: one line, right and left joined with "/" where they differ.
#include <cmath>

#include "base/qzrconvert.h"
#include "order/qzrdatadefn.h"
#include "platform/textcodec.h"
#include "supplier/csv/csvcommon.h"
#include "supplier/csv/suppliercsv.h"

using namespace csvtext;

namespace {

// Converts the height only when frame B rounds to at least 1 mm. A frame B of "0.50" rounds to 0,
// so the height is then sent as entered.
std::string universeheight(const tInputdefn& inp, const std::string& ht, int htdircode) {
  if (std::nearbyint(hund(inp.frameb) / 100.0) > 0) return boxheight(ht, htdircode, inp.frameb);
  return ht;
}

// The texts are compared before mapping, so two different descriptions mapped to the same value X
// give "X/X".
std::string mappedpair(const tcsvmapping& m, const char* kind, const std::string& r, const std::string& l) {
  return r == l ? m.map(kind, r) : m.map(kind, r) + "/" + m.map(kind, l);
}

}  // namespace

// Builds one line for both eyes and leaves the order unchanged. There is no check for an eye that
// is not ordered: its columns are still written, so the positions stay fixed.
void buildUniversecsv(tQZRDatadefn& O, std::string& csvstr, const std::string& /*suppacc*/,
                      const std::string& altname, const std::string& /*frameed*/,
                      const std::string& /*patterntype*/, bool /*senddia*/) {
  csvstr.clear();
  tcsvmapping m;
  m.load(altname);
  const tInputdefn& inp = O.inp;
  // The line is the caller's string itself, which is why it had to be cleared first.
  std::string& line = csvstr;
  addcsvfield(line, today("ddMMyyyy"));
  addcsvfield(line, inp.CustAccount);
  addcsvfield(line, inp.jobreference);
  addcsvfield(line, inp.jobnum);
  addcsvfield(line, framekindword(inp.shapesource, inp.frametypecode));
  addcsvfield(line, m.map("F", inp.framename));
  addcsvfield(line, "");
  // Sizes 52, 18 and 54 give "52-18/54"; the separators stay even when the parts are empty.
  addcsvfield(line, inp.framea + "-" + inp.framedbl + "/" + inp.frameed);
  addcsvfield(line, inp.frameb);
  addcsvfield(line, inp.rrefindex == inp.lrefindex ? inttotext(inp.rrefindex)
                                                   : inttotext(inp.rrefindex) + "/" + inttotext(inp.lrefindex));
  addcsvfield(line, "HR");
  // Diameters are sent only when the order has no frame ED.
  addcsvfield(line, inp.frameed.empty() ? slashpair(inp.rphysicaldia, inp.lphysicaldia) : std::string());
  addcsvfield(line, slashpair(inp.rlenscode, inp.llenscode));
  addcsvfield(line, mappedpair(m, "L", inp.rlensdescrip, inp.llensdescrip));
  addcsvfield(line, slashpair(inp.rcoatcode, inp.lcoatcode));
  addcsvfield(line, mappedpair(m, "T", inp.rcoatdescrip, inp.lcoatdescrip));
  // The right eye's eleven columns start here, with the values as entered.
  for (const std::string* s : {&inp.rsph, &inp.rcyl, &inp.raxis, &inp.radd}) addcsvfield(line, *s);
  // Here the slash parts horizontal from vertical prism, not right from left.
  addcsvfield(line, inp.rhprism + "/" + inp.rvprism);
  addcsvfield(line, inp.rhprismdir + "/" + inp.rvprismdir);
  addcsvfield(line, inp.rbase);
  addcsvfield(line, inp.rdecbyprism);
  addcsvfield(line, inp.rpd);
  addcsvfield(line, universeheight(inp, inp.rht, inp.rhtdircode));
  addcsvfield(line, inp.rrefindex >= 1 ? "1" : "0");
  // The left eye repeats the same eleven columns in the same order, so a change to one block
  // belongs in both.
  for (const std::string* s : {&inp.lsph, &inp.lcyl, &inp.laxis, &inp.ladd}) addcsvfield(line, *s);
  addcsvfield(line, inp.lhprism + "/" + inp.lvprism);
  addcsvfield(line, inp.lhprismdir + "/" + inp.lvprismdir);
  addcsvfield(line, inp.lbase);
  addcsvfield(line, inp.ldecbyprism);
  addcsvfield(line, inp.lpd);
  addcsvfield(line, universeheight(inp, inp.lht, inp.lhtdircode));
  addcsvfield(line, inp.lrefindex >= 1 ? "1" : "0");
  // One tint column serves both eyes: the right description when the right eye has a tint code,
  // else the left one.
  addcsvfield(line, m.map("T", inp.rtintcode.empty() ? inp.lusertintdescrip : inp.rusertintdescrip));
  std::string notes;
  edgecentnotes(notes, inp.redge, inp.ledge, inp.rcent, inp.lcent, false);
  // Trimming removes the leading blank of the first note, so " EDGE:2.0" is sent as "EDGE:2.0".
  addcsvfield(line, platform::trimmed(notes));
}
