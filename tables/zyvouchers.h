// The voucher tables: vouchers holds one row per voucher code (the discount or credit code a
// customer quotes on an order) with its action, the products and price list it applies to,
// its dates, an optional account, order-number limits, values, credits and the extra options
// it permits; voucher_products maps an applicability code to products, alternative codes and
// treatments (several rows may share one code; the table has no primary key). The voucher
// rules live with the lab services; these classes give the layouts, the lookup and three small
// tests on the row record.
//
// The credits are FLOAT columns read and written as reals with two decimals (a credit of 2.5
// stays 2.5).
#pragma once

#include <string>

#include "tables/tableprotocol.h"

// ---- vouchers -----------------------------------------------------------------------------

struct vouchdefn {
  std::string code;        // voucher code; key (not upper-cased)
  std::string Actiontype;  // kind of action
  std::string Lenssupplier;
  std::string Products1;  // "*ORDER" for the whole order
  std::string Products2;
  int Offerpc = 0;  // offer percentage
  double Offervalue = 0;
  std::string Pricelist;
  std::string Startdate;  // yymmdd
  std::string Enddate;    // yymmdd
  std::string Account;    // the one account it is limited to, when set
  int Order1 = 0;         // first order limit; -1 marks a repeatable voucher
  int Order2 = 0;
  double Value1 = 0;
  double Value2 = 0;
  double Vouchervalue = 0;
  char16_t Earlierorder = 0;  // earlier-order flag letter
  double Credit1 = 0;
  double Credit2 = 0;
  std::string Salescode;
  std::string Extras;  // letters of the extra options permitted; empty permits all

  void clear() { *this = vouchdefn{}; }
  // The voucher applies to the whole order: Products1 is exactly "*ORDER".
  bool allordervoucher() const;
  // The voucher may be used again: Order1 is -1.
  bool repeatablevoucher() const;
  // The extra option ch is permitted: Extras is empty or holds ch (letter case ignored).
  bool extrapermitted(char16_t ch) const;
};

class tzyvoucher : public tzytableprotocol<tzyvoucher, vouchdefn> {
 public:
  static constexpr const char* zytablename = "vouchers";
  static const zytabledesc<vouchdefn> description;
  static constexpr int currentcolumns = 21;
  static constexpr std::size_t prefixlength = 4;

  bool createvouchertable(tMysqlJardatabase& db);
  // Opens vouchers on Voucher; a layout without Extras is upgraded and reopened.
  bool openprimary(const std::string& dbname);
  bool altertable();
  // The code as it is, not upper-cased.
  std::string makekey() { return d.code; }
  void cleardata() { d.clear(); }
  // The voucher avoucher into d. A code not in the result set is looked for among the vouchers
  // sharing its first four characters, which then become the result set. False when it is not
  // there either (d then holds the code and whatever else it held).
  bool getvoucherdata(const std::string& avoucher);
};

// ---- voucher_products ---------------------------------------------------------------------

struct vouchproductsdefn {
  std::string Applicablecode;  // matches a voucher's product set
  std::string Productcode;
  std::string Altcode;
  std::string Treatment;

  void clear() { *this = vouchproductsdefn{}; }
};

class tzyvouchproducts : public tzytableprotocol<tzyvouchproducts, vouchproductsdefn> {
 public:
  static constexpr const char* zytablename = "voucher_products";
  static const zytabledesc<vouchproductsdefn> description;
  static constexpr int currentcolumns = 4;

  bool createvouchproductstable(tMysqlJardatabase& db);
  // Opens voucher_products on Applicable. A layout without Treatment gets the column, but the
  // open result set keeps its old layout until the table is opened again.
  bool opentable(const std::string& dbname);
  // The applicability code as it is.
  std::string makekey() { return d.Applicablecode; }
  void cleardata() { d.clear(); }
};
