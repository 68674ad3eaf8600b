// The invoice table `invoice`: one row per customer invoice, keyed by the order id it belongs
// to (which begins with the customer account), with the invoice number, dates, goods, VAT,
// settlement discount and postage values and the invoice lines as one text. Money values are
// in the currency's main unit.
//
// Invoice numbers are unique: the table carries a unique index `InvoiceIndex` on `Invoice`
// (added on opening, also to older tables whose plain index it replaces). allocatenextnumber
// reserves a number by storing the order's row with it at once and gives the number only
// when the row was stored; when another workstation stored the same number first, the next
// free number is tried.
//
// Older layouts (fewer than 22 columns) get the missing columns appended on opening, under
// the names PostTaxRate, PostTaxValue and Splitover for columns 18 to 20; columns are read and
// written by position, so both layouts serve. The table is then opened again so that the new
// columns can be written at once.
#pragma once

#include <cstdint>
#include <string>

#include "tables/tableprotocol.h"

struct invoicedefn {
  int jobnum = 0;
  std::string delaccount;
  std::string invaccount;
  std::string orderid;
  std::string invoicedate;
  int invoice = 0;
  char16_t invoicesource = 0;
  double beforevat = 0;
  int vatrate = 0;
  double vatvalue = 0;
  double invoice_value = 0;  // worked out on every write
  int settdisc = 0;
  double settdiscval = 0;
  std::string settdiscdate;
  std::string invlines;
  char16_t PaidStatus = 0;
  char16_t Invoicemethod = 0;
  double postvalue = 0;
  int postrate = 0;  // 0: postage not taxed
  double postvatvalue = 0;
  double goodsvalue = 0;     // worked out on reading
  double goodstaxvalue = 0;  // worked out on reading
  double totaltaxable = 0;   // worked out on reading
  double totaltaxvalue = 0;  // worked out on reading
  int splitover = 0;
  std::string dueby;

  // The goods and total values from the stored ones.
  void settotals();
};

class tzyinvoice : public tzytableprotocol<tzyinvoice, invoicedefn> {
 public:
  static constexpr const char* zytablename = "invoice";
  static constexpr int currentcolumns = 22;
  static constexpr int maxallocationattempts = 50;
  // Read and written by position: older layouts name columns 18 to 20 otherwise.
  static constexpr bool zypositional = true;
  static const zytabledesc<invoicedefn> description;

  bool secondaryopened = false;  // open on the invoice number

  bool createinvoicetable(tMysqlJardatabase& db);
  // Opens on OrderId, upgrades an older layout, makes sure of the unique invoice number index;
  // whether the table is open.
  bool openprimary(const std::string& dbname);
  // Opens on Invoice; the open result.
  bool opensecondary(const std::string& dbname);
  bool altertable();

  std::string makekey() { return d.orderid; }
  // The row of the order id, or of the invoice number when open on it.
  bool getself();
  void aftermap();
  void beforestore();
  // Inserts d; false when the row was not written.
  [[nodiscard]] bool add_data() { return adddata(); }

  // The next invoice number after currno, reserved for porderid by storing the order's row
  // with it (only OrderId and Invoice set). currno + 1 unless that number is taken, else the
  // highest stored number + 1. 0 when no number could be stored for the order: the order has a
  // row already, or the table refused every attempt.
  std::int64_t allocatenextnumber(std::int64_t currno, std::string porderid);

  // Selections; each replaces the rows held. True when a row was found (the last gives the
  // number of rows). Dates are read as dates; an empty method means every method, otherwise
  // its first character is compared.
  bool loadinvoicesforcustomer(const std::string& cusno);
  bool loadallinvoicesforcustomer(const std::string& cusno);
  bool loadinvoicesforadate(const std::string& ayymmdd, const std::string& pInvMethod);
  bool loadinvoicesforadaterange(const std::string& fromdate, const std::string& todate,
                                 const std::string& pInvMethod);
  bool loadinvoice(std::int64_t invno);
  int loadjobsforaninvoice(std::int64_t invoicenum);

 private:
  void ensureinvoiceindex();
  bool select(const std::function<std::string(const platform::SqlConnection&)>& build);
  bool numbertaken(std::int64_t number);
  bool firstfreenumber(std::int64_t& candidate);
  bool orderhasrow(const std::string& porderid);
  int rowswithnumber(std::int64_t number, bool& oursonly, const std::string& porderid);
};
