// The catalogue records of the order's products, kept in line with the order's codes for the
// checks that read them: a record is read only when its code changed, the left record is a copy
// of the right one when both eyes have the same code, and a missing code empties the record.
#include "catalogue/dataobj.h"
#include "catalogue/lensdetail.h"
#include "catalogue/treatdetail.h"
#include "order/qzrdatadefn.h"

namespace {

template <typename Record, typename Absent, typename Read, typename Copy>
void bringinline(const std::string& rcode, const std::string& lcode, Record& right, Record& left, Absent absent,
                 Read read, Copy copy) {
  if (absent(rcode))
    right.clear();
  else if (right.incode != rcode)
    read(rcode, right);
  if (lcode != rcode) {
    if (absent(lcode))
      left.clear();
    else if (left.incode != lcode)
      read(lcode, left);
  } else if (absent(lcode)) {
    left.clear();  // no product on either eye
  } else if (left.incode != lcode) {
    copy(left, right);
  }
}

}  // namespace

void tQZRDatadefn::EnsureProductDataloadedforchecking() {
  tdataobj& d = *dataobj;
  auto nolens = [](const std::string& code) { return code.empty(); };
  auto notreatment = [this](const std::string& code) { return inp.inpnullcode(code); };
  auto readlens = [&d](const std::string& code, lens_detaildefn& rec) {
    // A code the catalogue does not hold leaves an empty record.
    if (!d.Readlensdata(code, rec, false)) rec.clear();
  };
  auto readtreat = [&d](const std::string& code, treatdetaildefn& rec) {
    if (!d.Readtreatdata(code, rec)) rec.clear();
  };
  auto copylens = [](lens_detaildefn& to, lens_detaildefn& from) { to.Copyfrom(from); };
  auto copytreat = [](treatdetaildefn& to, treatdetaildefn& from) { to.copyfrom(from); };
  bringinline(inp.rlenscode, inp.llenscode, *d.RLensData, *d.LLensdata, nolens, readlens, copylens);
  bringinline(inp.rcoatcode, inp.lcoatcode, *d.RCoatData, *d.LCoatdata, notreatment, readtreat, copytreat);
  bringinline(inp.rtintcode, inp.ltintcode, *d.RTintData, *d.LTintData, notreatment, readtreat, copytreat);
  bringinline(inp.ruvcode, inp.luvcode, *d.RUVData, *d.LUVData, notreatment, readtreat, copytreat);
}
