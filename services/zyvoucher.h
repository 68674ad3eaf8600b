// The voucher business object `tVoucherObj`: decides whether a voucher code may be applied to
// the order being entered and, when it may, which lens and coating codes the order is priced
// with. Vouchers are rows of `vouchers`; the products a voucher applies to are rows of
// `voucher_products` under a group key (the data application object holds both tables).
// Voucher rows arrive as "vouchers/vouchers.csv" in the lab's data folder, imported and
// archived when the tables are opened.
//
// A caller loads a voucher (LoadVoucherrules), sets the job being amended, runs the checks it
// needs (CheckLenses, Checkdates, CheckCustomer, CheckPackage), reads ValidVoucher and the
// codes to price, and shows Errormessage when the voucher is refused.
#pragma once

#include <cstdint>
#include <string>

#include "base/qzrtypes.h"
#include "tables/zyvouchers.h"

class tQZRDatadefn;
class lens_detaildefn;

class tVoucherObj {
 public:
  tVoucherObj() = default;

  bool Voucher = false, Products = false, Voucheropened = false;
  std::string Voucheruser;
  std::string Entereddate;
  std::string Vouchercode;
  std::int64_t AmendJobnum = 0;
  bool IsCredit = false;
  bool ValidVoucher = false;
  vouchdefn Voucherdata;
  StringList products1, treatments1;
  StringList products2, treatments2;
  std::string RCoattoprice, LCoattoprice, RLenstoprice, LLenstoprice;
  int Vouchererr = 0;
  std::string ProductLoaded;  // the first group whose products are in the lists
  bool UseFirstProduct = false;
  bool voucherapplied = false;
  double Sourcevalue = 0, Vouchervalue = 0;
  bool PackageVoucher = false;

  // Opens both tables into the data application object, then imports the voucher file.
  void OpenVoucher(const std::string& userid);
  void CloseVoucher();
  [[nodiscard]] bool flush();
  // Imports the voucher file (empty: the data folder's "vouchers/vouchers.csv") when it has the
  // table's 21 columns, and archives it in "Voucherarc" beside it; archive files older than
  // 93 days are deleted.
  void AutoImportVoucher(const std::string& filename);
  void LoadVoucherrules(const std::string& aVoucher);
  void LoadProducts();
  void CheckLenses(tQZRDatadefn& qzrdata);
  void Checkdates();
  void CheckCustomer(tQZRDatadefn& qzrdata);
  void CheckPackage(const StringList& priceslist);
  void Clear();
  void Errormessage(std::string& text) const;
  void Setfirstmissing() { refuse(6); }
  void SetRxMismatch() { refuse(7); }
  void SetRxMisLens() { refuse(8); }
  void SetWrongIndex() { refuse(9); }

 private:
  std::string product2loaded_;  // the second group whose products are in the lists
  bool productsread_ = false;
  void refuse(int err) {
    Vouchererr = err;
    ValidVoucher = false;
  }
  bool lensmatch(const std::string& lenscode, const lens_detaildefn& lens, std::string& pricecode,
                 const StringList& treatments);
  void coatmatch(const std::string& coatcode, std::string& pricecode);
  void readgroup(const std::string& key, StringList& products, StringList& treatments,
                 bool first);
};
