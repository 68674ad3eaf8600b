// The purchasing tables beside the purchase orders: `po_sales` links a job line to the
// purchase order that supplies it (key job padded to 10 + line padded to 4), `po_delivery`
// holds the lines of goods received (key delivery padded to 10 + line padded to 4),
// `purchase_invoice` the supplier invoices (key: supplier code padded to 12, then the
// supplier's reference) and `purchase_invoice_lines` their lines matched to delivery lines
// (key: supplier 12 + reference 20, both upper case and blank-padded, + the delivery-line key).
//
// Invoices stored before the padded key kept the code and the reference run together; such
// rows keep their key, and the lookups that miss the padded form try that one.
#pragma once

#include <string>

#include "platform/stringlist.h"
#include "tables/tableprotocol.h"

// The minimum/maximum aggregates of the purchasing tables: the two made on a table's data set
// (the maximum of column first), switched on or off together, and their values (-1 when the
// data set has none or the value cannot be read).
void addminmaxaggregates(tmysqljartable& t, const std::string& maxname,
                         const std::string& minname, const std::string& column);
void setaggregatesactive(tmysqljartable& t, bool b);
int aggregatevalue(tmysqljartable& t, int index);

// ---- po_sales -------------------------------------------------------------------------------

struct posalesdefn {
  std::string jobnum;
  std::string lineno;
  std::string invencode;  // stock code
  std::string qtyordered;    // decimal text
  std::string qtydelivered;  // decimal text
  std::string ponum;
  char16_t statuscode = 0;

  void clear() { *this = posalesdefn{}; }
  std::string makeprimary() const;
  // qtyordered := qtyordered + x.
  void updateqty(int x);
  std::string encode() const;
  void decode(const std::string& s);
};

class tzyposales : public tzytableprotocol<tzyposales, posalesdefn> {
 public:
  static constexpr const char* zytablename = "po_sales";
  static const zytabledesc<posalesdefn> description;

  bool createposalestable(tMysqlJardatabase& db) { return createdescribed(db); }
  bool openprimary(const std::string& dbname) { return opencolumn(dbname, 0); }
  bool AlterTable() { return true; }
  bool altertable() { return true; }
  std::string makekey() { return platform::trimmed(d.makeprimary()); }
  // The sales links of one job as the result; their count.
  int GetRowsforajob(const std::string& ajobnum);
};

// ---- po_delivery ----------------------------------------------------------------------------

struct podeliverydefn {
  std::string delref;  // delivery number
  std::string dellineno;
  std::string Ponum;
  std::string POlineno;
  std::string invencode;  // stock code
  int delivered = 0;
  std::string SalesOrder;
  std::string DelDate;
  std::string Suppliercode;
  char16_t AppliedCode = 0;
  double POCost = 0;
  double Suppliercost = 0;
  int Supplementary = 0;
  int Damaged = 0;
  std::string deliveryref;
  std::string NewSalesOrder;
  std::string Comment;
  std::string Supplierref;
  std::string OPCcode;
  std::string GLcode;

  void clear() { *this = podeliverydefn{}; }
  std::string makedelnum() const;
  std::string makeprimary() const;
  // 20 fields (Supplementary twice; GLcode not in the line).
  std::string encode() const;
  void decode(const std::string& s);
};

class tzypodelivery : public tzytableprotocol<tzypodelivery, podeliverydefn> {
 public:
  static constexpr const char* zytablename = "po_delivery";
  static constexpr int fullcolumns = 21;
  static const zytabledesc<podeliverydefn> description;

  bool createpodeliverytable(tMysqlJardatabase& db) { return createdescribed(db); }
  // Opens on the key; a table without GLCode gets it after OPCcode. The open state.
  bool openprimary(const std::string& dbname) { return openandupgrade(dbname, 0, fullcolumns); }
  bool altertable();
  bool AlterTable() { return altertable(); }
  std::string makekey() { return platform::trimmed(d.makeprimary()); }

  bool xfinddelref(const std::string& aref);
  bool finddelnum(int anum);
  // Whether delivery aref has a line: the nearest row after line 0 of it belongs to it.
  bool delrefexists(const std::string& aref);
  // The lines of one delivery as the result; their count.
  int readdelivery(const std::string& adelivery);
  // The rows whose PONum is one of the list's non-empty entries; their count (0, with no
  // statement run, for a list without entries).
  int readPOs(const StringList& POnumlist);
  void MakeAggregates();
  void SetAggregates(bool b);
  int maxvalue();
  int minvalue();
};

// ---- purchase_invoice -----------------------------------------------------------------------

struct purchaseinvoicedefn {
  std::string suppliercode;
  std::string supplierref;  // the supplier's invoice number
  std::string invoicedate;  // yymmdd
  double totgoods = 0;
  double tottax = 0;
  double totdue = 0;
  char16_t invstatus = 0;
  std::string combined;
  std::string matchuser;
  std::string createdby;

  void clear() { *this = purchaseinvoicedefn{}; }
  // combined := the key of suppliercode and supplierref; returns it.
  std::string makecombined();
  // The key of a supplier and reference: the code upper case, blank-padded to 12, then the
  // reference.
  static std::string combinedkey(const std::string& code, const std::string& ref);
  // The form stored before: code and reference run together.
  static std::string oldcombinedkey(const std::string& code, const std::string& ref) {
    return code + ref;
  }
  std::string encode() const;
  void decode(const std::string& s);
};

class tzypurchaseinvoice : public tzytableprotocol<tzypurchaseinvoice, purchaseinvoicedefn> {
 public:
  static constexpr const char* zytablename = "purchase_invoice";
  static constexpr int fullcolumns = 10;
  static constexpr int keycolumn = 7;
  static const zytabledesc<purchaseinvoicedefn> description;

  bool createpoinvoicetable(tMysqlJardatabase& db) { return createdescribed(db); }
  // Opens with Combined as the search key; an older table gains Combined (filled for its
  // rows, then the primary key) and the two user columns first. The open state.
  bool openprimary(const std::string& dbname);
  // Adds Combined to a table made without it, fills it for every row and makes it the
  // primary key, over the table's connection; whether every statement ran.
  [[nodiscard]] bool AddPrimary();
  bool altertable();
  bool AlterTable() { return altertable(); }
  std::string makekey() { return d.makecombined(); }
  // The row of d's supplier and reference, in the padded form or else the old one.
  bool getself();
  // The invoice of a supplier and reference as the result; whether it exists.
  bool readinvoice(const std::string& asuppcode, const std::string& asuppinvoice);

  // A record of another invoice than its stored key gets the key of its own fields.
  void beforestore();
};

// ---- purchase_invoice_lines -----------------------------------------------------------------

struct purchaseinvoicelinesdefn {
  std::string suppliercode;
  std::string supplierref;
  std::string Delref;
  std::string Delline;
  int InvQty = 0;
  double InvCost = 0;
  double InvTotal = 0;
  double InvTax = 0;

  void clear() { *this = purchaseinvoicelinesdefn{}; }
  std::string makeprimary() const;
};

class tzypurchaseinvoicelines
    : public tzytableprotocol<tzypurchaseinvoicelines, purchaseinvoicelinesdefn> {
 public:
  static constexpr const char* zytablename = "purchase_invoice_lines";
  static constexpr int fullcolumns = 9;
  static const zytabledesc<purchaseinvoicelinesdefn> description;

  bool createpoinvoicelinestable(tMysqlJardatabase& db) { return createdescribed(db); }
  bool openprimary(const std::string& dbname) { return openandupgrade(dbname, 0, fullcolumns); }
  bool altertable();
  bool AlterTable() { return altertable(); }
  std::string makekey() { return d.makeprimary(); }

  bool readinvoice(const std::string& asuppcode, const std::string& asuppinvoice);
  bool readinvoicebydelivery(const std::string& adelnum);
};
