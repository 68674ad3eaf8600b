// The data application object's business objects and working-day calculator, made, opened,
// closed and freed through the hooks it offers.
#include "services/commonservices.h"
#include "services/zyReturndata.h"
#include "services/zyadvobj.h"
#include "services/zysafetyobj.h"
#include "services/zyvoucher.h"
#include "services/zyworkdayobj.h"
#include "tables/zydataapp.h"

void installdataappservices() {
  zydataapphooksdefn& h = zydataapphooks();
  h.makeworkday = [] { return new tzyworkday(); };
  h.freeworkday = [](tzyworkday* w) { delete w; };
  h.returns.make = [] { return new tReturnObj(); };
  h.returns.open = [](tReturnObj& r, const std::string& userid) {
    r.OpenReturn(userid);
    return r.ReturnOpened;
  };
  h.returns.close = [](tReturnObj& r) { r.CloseReturn(); };
  h.returns.free = [](tReturnObj* r) { delete r; };
  h.adv.make = [] { return new tAdvObj(); };
  h.adv.open = [](tAdvObj& a, const std::string& userid) {
    a.OpenAdv(userid);
    return a.Advopened;
  };
  h.adv.close = [](tAdvObj& a) { a.CloseAdv(); };
  h.adv.free = [](tAdvObj* a) { delete a; };
  h.safety.make = [] { return new tSafetyObj(); };
  h.safety.open = [](tSafetyObj& s, const std::string& userid) {
    s.OpenSafety(userid);
    return s.SafetyOpened;
  };
  h.safety.close = [](tSafetyObj& s) { s.CloseSafety(); };
  h.safety.free = [](tSafetyObj* s) { delete s; };
  h.voucher.make = [] { return new tVoucherObj(); };
  h.voucher.open = [](tVoucherObj& v, const std::string& userid) {
    v.OpenVoucher(userid);
    return v.Voucheropened;
  };
  h.voucher.close = [](tVoucherObj& v) { v.CloseVoucher(); };
  h.voucher.free = [](tVoucherObj* v) { delete v; };
}
