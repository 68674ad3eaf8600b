// The Vue supplier's order text: one value where the eyes agree, right " / " left where they
// differ.
#include <cmath>

#include "base/qzrconvert.h"
#include "catalogue/dataobj.h"
#include "catalogue/lensdetail.h"
#include "order/qzrdatadefn.h"
#include "platform/textcodec.h"
#include "supplier/csv/csvcommon.h"
#include "supplier/csv/suppliercsv.h"
#include "traces/radiilist.h"

using namespace csvtext;

namespace {

// Joins the right and left value of a field. A value that counts as missing is blanked first, so
// one eye alone gives its value without a slash and two missing eyes give an empty field.
struct vuepairs {
  std::string notreat;
  // Only an exact match with notreat is blanked. With notreat "No treatment", a right "No
  // treatment" and a left "HMC" give "HMC", while "HMC" and "HC" give "HMC / HC".
  [[nodiscard]] std::string text(std::string r, std::string l) const {
    if (r == notreat) r.clear();
    if (l == notreat) l.clear();
    if (r == l) return r;
    if (r.empty()) return l;
    if (l.empty()) return r;
    return r + " / " + l;
  }
  // A value whose hund is 0 counts as missing. Equality is tested on the text, so "65" and "65.0"
  // are written as a pair.
  [[nodiscard]] std::string numeric(std::string r, std::string l) const {
    if (hund(r) == 0) r.clear();
    if (hund(l) == 0) l.clear();
    if (r == l) return r;
    if (r.empty()) return l;
    if (l.empty()) return r;
    return r + " / " + l;
  }
  // Here the slash parts the horizontal from the vertical prism of one eye, as in "1.00 IN / 0.50
  // UP". A component without an amount is dropped with its direction.
  [[nodiscard]] std::string prism(const std::string& h, const std::string& hdir, const std::string& v,
                                  const std::string& vdir) const {
    const std::string hp = h + " " + hdir, vp = v + " " + vdir;
    const bool hset = hund(h) != 0, vset = hund(v) != 0;
    if (hset && vset) return text(hp, vp);
    if (hset) return hp;
    if (vset) return vp;
    return {};
  }
};

// The division is done in floating point so that it rounds: 1498 becomes 149.8 and then 150, where
// integer division would give 149. Index 0 gives empty text, which numeric then treats as missing.
std::string indextext(int refindex) {
  return refindex == 0 ? std::string() : dec2(static_cast<int>(std::lround(refindex / 10.0)));
}

// The target is overwritten even when the read fails, so it does not keep the lens it held before.
void readlens(tdataobj& d, const std::string& code, lens_detaildefn& target) {
  lens_detaildefn rec;
  (void)d.Readlensdata(code, rec, false);
  target.Copyfrom(rec);
}

}  // namespace

void buildVuecsv(tQZRDatadefn& O, std::string& csvstr, const std::string& /*suppacc*/, const std::string& altname,
                 const std::string& /*frameed*/, const std::string& pjobnum) {
  csvstr.clear();
  tcsvmapping m;  // read as the layout asks, though nothing is looked up in it
  m.load(altname);
  const vuepairs p{O.getmess("No treatment")};
  const tInputdefn& inp = O.inp;
  tdataobj& d = *O.dataobj;
  // A record that already holds the code is not read again. The right one must be settled first,
  // because the left may be copied from it.
  if (d.RLensData->incode != inp.rlenscode) readlens(d, inp.rlenscode, *d.RLensData);
  if (d.LLensdata->incode != inp.llenscode) {
    if (d.RLensData->incode == inp.llenscode)
      d.LLensdata->Copyfrom(*d.RLensData);
    else
      readlens(d, inp.llenscode, *d.LLensdata);
  }

  std::string& line = csvstr;
  addcsvfield(line, today("yyyy'/'MM'/'dd"));
  addcsvfield(line, pjobnum);
  addcsvfield(line, inp.CustReference);
  addcsvfield(line, framekindword(inp.shapesource, inp.frametypecode));
  // Columns are known by position, so unused ones are still written empty.
  addcsvfield(line, "");
  addcsvfield(line, p.numeric(indextext(inp.rrefindex), indextext(inp.lrefindex)));
  addcsvfield(line, p.text(d.RLensData->incolour, d.LLensdata->incolour));
  addcsvfield(line, p.text(d.RLensData->indesign, d.LLensdata->indesign));
  addcsvfield(line, p.text(inp.rcoatdescrip, inp.lcoatdescrip));
  addcsvfield(line, "");
  addcsvfield(line, p.numeric(inp.rphysicaldia, inp.lphysicaldia));
  tradiilist& t = *O.inpshapelist;
  // A trace takes precedence over the typed frame sizes. findabed must run before the sizes are
  // read, and a zero dbl falls back to the typed one.
  if (t.readcount() > 0) {
    t.findabed();
    addcsvfield(line, dec2(t.a));
    addcsvfield(line, dec2(t.b));
    addcsvfield(line, dec2(t.ed));
    addcsvfield(line, t.dbl != 0 ? dec2(t.dbl) : inp.framedbl);
  } else {
    for (const std::string* s : {&inp.framea, &inp.frameb, &inp.frameed, &inp.framedbl}) addcsvfield(line, *s);
  }
  addcsvfield(line, p.numeric(inp.rht, inp.lht));
  for (const std::string* s : {&inp.rsph, &inp.rcyl, &inp.raxis, &inp.radd, &inp.rpd}) addcsvfield(line, *s);
  addcsvfield(line, inp.rightentered() ? "1" : "");
  addcsvfield(line, p.prism(inp.rhprism, inp.rhprismdir, inp.rvprism, inp.rvprismdir));
  addcsvfield(line, "");
  for (const std::string* s : {&inp.lsph, &inp.lcyl, &inp.laxis, &inp.ladd, &inp.lpd}) addcsvfield(line, *s);
  addcsvfield(line, inp.leftentered() ? "1" : "");
  addcsvfield(line, p.prism(inp.lhprism, inp.lhprismdir, inp.lvprism, inp.lvprismdir));
  addcsvfield(line, "");
  addcsvfield(line, p.text(inp.rusertintdescrip, inp.lusertintdescrip));
}
