// The Wanxin supplier's order text: one line with both prescriptions and a closing field that
// repeats the product codes with their descriptions.
#include "base/qzrconvert.h"
#include "catalogue/dataobj.h"
#include "catalogue/lensdetail.h"
#include "order/qzrdatadefn.h"
#include "platform/textcodec.h"
#include "supplier/csv/csvcommon.h"
#include "supplier/csv/suppliercsv.h"

using namespace csvtext;

namespace {

// Without a shape source the field stays empty, whatever the frame type. A type code outside 0 to
// 8 gives "FULL".
std::string wanxinframe(const tInputdefn& inp) {
  if (texttoint(inp.shapesource) == 0) return {};
  switch (inp.frametypecode) {
    case 0: case 5: return "PLASTIC";
    case 1: return "METAL";
    case 2: case 4: return "NYLOR";
    case 3: case 8: return "RIMLESS";
    case 6: return "PLASTIC SAFE";
    case 7: return "METAL SAFE";
    default: return "FULL";
  }
}

// Trimming serves only the test; the value itself is returned with its blanks. Only a bare "0"
// counts as missing, so "0.00" is passed on.
std::string side(const std::string& s) {
  const std::string t = platform::trimmed(s);
  return t.empty() || t == "0" ? std::string("none") : s;
}

// Both places are always filled: an empty right and a left of "65" give "none/65".
std::string nonepair(const std::string& r, const std::string& l) { return side(r) + "/" + side(l); }

// The height is converted by boxheight only when the order has a positive frameb; otherwise it
// goes out as entered.
std::string wanxinheight(const tInputdefn& inp, const std::string& ht, int htdircode) {
  return hund(inp.frameb) > 0 ? boxheight(ht, htdircode, inp.frameb) : ht;
}

// Reads the lens record of a code, sets the index when the order has none, gives the material.
std::string material(tQZRDatadefn& O, const std::string& code, int& refindex, int* otherindex) {
  lens_detaildefn rec;
  (void)O.dataobj->Readlensdata(code, rec, false);
  // An index already in the order wins over the catalogue's. otherindex is passed when one lens
  // code serves both eyes, and it is set only together with refindex.
  if (refindex == 0) {
    refindex = texttoint(rec.inrefindex);
    if (otherindex) *otherindex = refindex;
  }
  return (rec.polylens() ? "PC " : "") + rec.incolour;
}

// The slash stays when just one part is present, so a horizontal "1.00" alone gives "1.00/" and
// the reader can still tell which part it is.
std::string prisms(const std::string& h, const std::string& v) {
  return h.empty() && v.empty() ? std::string() : h + "/" + v;
}

}  // namespace

// Changes the order as well as writing the text: material may fill in missing indexes. That must
// happen before the fields are written, since the index, height and eye-flag fields all read them.
void buildWanxincsv(tQZRDatadefn& O, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                    const std::string& /*frameed*/, const std::string& /*patterntype*/, bool /*senddia*/) {
  csvstr.clear();
  tcsvmapping m;
  m.load(altname);
  tInputdefn& inp = O.inp;

  std::string mat;
  // One catalogue read serves both eyes when their codes agree. Otherwise each side is read by
  // itself, and a side without a code is written as "none", for example "none/PC CLEAR".
  if (inp.rlenscode == inp.llenscode) {
    mat = material(O, inp.rlenscode, inp.rrefindex, &inp.lrefindex);
  } else {
    mat = inp.rlenscode.empty() ? std::string("none") : material(O, inp.rlenscode, inp.rrefindex, nullptr);
    mat += inp.llenscode.empty() ? std::string("/none") : "/" + material(O, inp.llenscode, inp.lrefindex, nullptr);
  }

  std::string& line = csvstr;
  addcsvfield(line, today("ddMMyyyy"));
  addcsvfield(line, inp.CustReference.empty() ? inp.jobreference : inp.CustReference);
  addcsvfield(line, suppacc);
  std::string job = inp.jobnum;
  // The tray is put in front only when the job number has no hyphen yet: tray "12" and job "3456"
  // give "12-3456", while a job "12-3456" stays as it is.
  if (inp.jobnum.find('-') == std::string::npos && !inp.jobtray.empty()) job = inp.jobtray + "-" + inp.jobnum;
  addcsvfield(line, job);
  addcsvfield(line, wanxinframe(inp));
  addcsvfield(line, "");
  addcsvfield(line, "");
  // A typed frameed decides between two ways of giving the lens size: with it the frame measures
  // are sent and the diameter field is empty, without it the reverse.
  const bool ed = !inp.frameed.empty();
  addcsvfield(line, ed ? inp.framea + "-" + inp.framedbl : std::string());
  addcsvfield(line, ed ? inp.frameb + "-" + inp.frameed : std::string());
  addcsvfield(line, inp.rrefindex == inp.lrefindex ? inttotext(inp.rrefindex)
                                                   : nonepair(inttotext(inp.rrefindex), inttotext(inp.lrefindex)));
  addcsvfield(line, mat);
  addcsvfield(line, ed ? std::string()
                       : inp.rphysicaldia == inp.lphysicaldia ? inp.rphysicaldia
                                                              : nonepair(inp.rphysicaldia, inp.lphysicaldia));
  // The codes are compared before they are mapped, so two different codes with the same mapped
  // text are still written as a pair.
  addcsvfield(line, inp.rlenscode == inp.llenscode ? m.map("L", inp.rlenscode)
                                                   : nonepair(m.map("L", inp.rlenscode), m.map("L", inp.llenscode)));
  // Equal empty codes fail the first test on purpose of the second, which writes a single "none"
  // rather than "none/none".
  if (inp.rcoatcode == inp.lcoatcode && !inp.rcoatcode.empty())
    addcsvfield(line, m.map("T", inp.rcoatcode));
  else if (inp.rcoatcode.empty() && inp.lcoatcode.empty())
    addcsvfield(line, "none");
  else
    addcsvfield(line, nonepair(m.map("T", inp.rcoatcode), m.map("T", inp.lcoatcode)));
  for (const std::string* s : {&inp.rsph, &inp.rcyl, &inp.raxis, &inp.radd}) addcsvfield(line, *s);
  addcsvfield(line, prisms(inp.rhprism, inp.rvprism));
  addcsvfield(line, prisms(inp.rhprismdir, inp.rvprismdir));
  for (const std::string* s : {&inp.rbase, &inp.rdecbyprism, &inp.rcent, &inp.redge, &inp.rpd}) addcsvfield(line, *s);
  // An index of at least 1 marks the eye as ordered: below that its height is left empty and its
  // flag is "0". The left eye follows the same rule.
  addcsvfield(line, inp.rrefindex >= 1 ? wanxinheight(inp, inp.rht, inp.rhtdircode) : std::string());
  addcsvfield(line, inp.rrefindex >= 1 ? "1" : "0");
  for (const std::string* s : {&inp.lsph, &inp.lcyl, &inp.laxis, &inp.ladd}) addcsvfield(line, *s);
  addcsvfield(line, prisms(inp.lhprism, inp.lvprism));
  addcsvfield(line, prisms(inp.lhprismdir, inp.lvprismdir));
  for (const std::string* s : {&inp.lbase, &inp.ldecbyprism, &inp.lcent, &inp.ledge, &inp.lpd}) addcsvfield(line, *s);
  addcsvfield(line, inp.lrefindex >= 1 ? wanxinheight(inp, inp.lht, inp.lhtdircode) : std::string());
  addcsvfield(line, inp.lrefindex >= 1 ? "1" : "0");
  // There is one tint field for both eyes, and the right eye's tint takes precedence. The tint
  // code decides whether there is a tint, but the user's description is what gets mapped.
  const bool righttint = !inp.rtintcode.empty();
  const std::string& tintcode = righttint ? inp.rtintcode : inp.ltintcode;
  addcsvfield(line, tintcode.empty() ? std::string("none")
                                     : m.map("T", righttint ? inp.rusertintdescrip : inp.lusertintdescrip));
  // A UV treatment on either eye is enough for "YES".
  addcsvfield(line, !O.nullcode(inp.ruvcode) || !O.nullcode(inp.luvcode) ? "YES" : "");
  for (const char* name : {"BVD", "Panto", "Ztilt"}) addcsvfield(line, freeformvalue(inp.freeformanswerstr, name));
  std::string notes;
  edgecentnotes(notes, inp.redge, inp.ledge, inp.rcent, inp.lcent, false);
  // The leading blank separates this word from any edge or centre notes; when there are none, the
  // trim below removes it.
  notes += texttoint(inp.ordertypecode) == 11 ? " EDGED" : " UNCUT";
  addcsvfield(line, platform::trimmed(notes));
  // The eyes are parted by " // " and the lens, coat, tint and UV parts by "/". Missing values are
  // not replaced by "none" here, so their separators remain.
  addcsvfield(line, inp.rlenscode + " " + inp.rlensdescrip + "/" + inp.rcoatcode + " " + inp.rcoatdescrip + "/" +
                        inp.rtintcode + " " + inp.rtintdescrip + "/" + inp.ruvcode + " " + inp.ruvdescrip + " // " +
                        inp.llenscode + " " + inp.llensdescrip + "/" + inp.lcoatcode + " " + inp.lcoatdescrip +
                        "/" + inp.ltintcode + " " + inp.ltintdescrip + "/" + inp.luvcode + " " + inp.luvdescrip);
}
