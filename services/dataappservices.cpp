// The data application object's business objects and working-day calculator: the entries of
// the start-up wiring through which it makes, opens and closes them.
#include "services/commonservices.h"
#include "services/zyReturndata.h"
#include "services/zyadvobj.h"
#include "services/zysafetyobj.h"
#include "services/zyvoucher.h"
#include "services/zyworkdayobj.h"
#include "tables/zydataapp.h"

// Fills the shared providers() record with functions only; no business object exists until one of
// the makers is called. The four groups follow one pattern of make, open and close, while the
// working-day calculator has just a maker.
void installdataappservices() {
  vantorraproviders& p = providers();
  p.workday = [] { return makeheld<tzyworkday>(); };
  p.returns.make = [] { return makeheld<tReturnObj>(); };
  // OpenReturn's outcome is read from the object's own flag, so the caller gets success or failure
  // as the result. The other three open functions work the same way.
  p.returns.open = [](tReturnObj& r, const std::string& userid) {
    r.OpenReturn(userid);
    return r.ReturnOpened;
  };
  p.returns.close = [](tReturnObj& r) { r.CloseReturn(); };
  p.adv.make = [] { return makeheld<tAdvObj>(); };
  p.adv.open = [](tAdvObj& a, const std::string& userid) {
    a.OpenAdv(userid);
    return a.Advopened;
  };
  p.adv.close = [](tAdvObj& a) { a.CloseAdv(); };
  p.safety.make = [] { return makeheld<tSafetyObj>(); };
  p.safety.open = [](tSafetyObj& s, const std::string& userid) {
    s.OpenSafety(userid);
    return s.SafetyOpened;
  };
  p.safety.close = [](tSafetyObj& s) { s.CloseSafety(); };
  p.voucher.make = [] { return makeheld<tVoucherObj>(); };
  p.voucher.open = [](tVoucherObj& v, const std::string& userid) {
    v.OpenVoucher(userid);
    return v.Voucheropened;
  };
  p.voucher.close = [](tVoucherObj& v) { v.CloseVoucher(); };
}
