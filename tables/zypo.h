// The purchase-order tables: `po_header` (one row per purchase order, keyed by the PO number
// zero-padded to 12), `po_item` (one row per order line, keyed PO number + line number padded
// to 4) and `po_supplier` (one row per supplier, keyed by its code; the customer table also
// reads salespeople from it). Each table is created with its first columns and gains the later
// ones at its first opening; each record has a ":"-separated line form.
#pragma once

#include <string>

#include "platform/stringlist.h"
#include "tables/tableprotocol.h"

// ---- po_header ------------------------------------------------------------------------------

struct poheaderdefn {
  std::string ponum;       // decimal text; after a read the stored 12-character form
  std::string podate;      // yymmddhhnnss
  std::string posupplier;  // supplier code
  char16_t postatus = 0;   // A open, B for approval, C printed, E ordered, T part., X closed
  std::string podelivery;  // the account the goods go to
  std::string powanted;    // yymmdd
  std::string pocomment;
  std::string posales;     // job number of the sales order
  std::string poref;
  std::string podeliverref;
  std::string podeltxnums;
  std::string poApprovedby;
  std::string poApprovedDate;  // yymmdd

  void clear() { *this = poheaderdefn{}; }
  // The 13 fields joined with ":" (a field holding ":" quoted).
  std::string poheaderencode() const;
  // The 13 fields from a line; a missing field gives an empty text.
  void poheaderdecode(const std::string& s);
};

class tzypoheader : public tzytableprotocol<tzypoheader, poheaderdefn> {
 public:
  static constexpr const char* zytablename = "po_header";
  static constexpr int fullcolumns = 13;
  static const zytabledesc<poheaderdefn> description;

  bool createpoheadertable(tMysqlJardatabase& db) { return createdescribed(db); }
  // Opens on the PO number; a table of fewer than 13 columns is upgraded and opened again.
  // Makes the MaxPONum and MinPONum aggregates. True in every case: callers read TableOpen.
  bool openprimary(const std::string& dbname);
  // The nine later columns, added when missing.
  bool altertable();
  // The text trimmed and left-padded with "0" to 12 characters (a longer text is kept whole).
  static std::string makeponum(const std::string& anum);
  std::string makekey() { return makeponum(d.ponum); }
  // Positions on and reads purchase order ponum; whether it exists.
  bool readpoheader(int ponum);
  // The purchase orders not closed (status other than "X") as the result; their count.
  int loadcurrentpos();
  void MakeAggregates();
  void SetAggregates(bool b);
  // The largest and smallest PO number of the rows held; -1 without a value.
  int maxvalue();
  int minvalue();
};

// ---- po_item --------------------------------------------------------------------------------

struct poitemdefn {
  std::string keyval;  // PO number padded to 12 + line number padded to 4
  int ponum = 0;
  int lineno = 0;
  std::string item_opc;
  std::string item_prodcode;
  std::string item_descrip;
  int item_qtyordered = 0;
  int item_qtydelivered = 0;
  std::string item_deliveryreference;
  std::string item_deliverydate;
  char16_t item_status = 0;  // "X" and above: closed
  std::string item_linereference;  // the job or tray the line was ordered for
  bool item_updateinventory = false;
  std::string sub_linerefer;  // "L" left lens, anything else right
  std::string item_comment;
  std::string ShipMethod;
  std::string ExpectDate;  // yymmdd
  std::string LateDate;
  std::string InspectDate;
  double item_cost = 0;
  std::string OrigExpectDate;  // the first expected date ever given
  std::string item_Bin;

  void clear() { *this = poitemdefn{}; }
  // The 19 fields of the line form (keyval, sub_linerefer and OrigExpectDate are not in it).
  std::string poitemencode() const;
  void poitemdecode(const std::string& s);
  // The PO number padded to 12.
  std::string ponumasstr() const;
  std::string makekey() const;
};

class tzypoitem : public tzytableprotocol<tzypoitem, poitemdefn> {
 public:
  static constexpr const char* zytablename = "po_item";
  static constexpr int fullcolumns = 22;
  static const zytabledesc<poitemdefn> description;

  bool createpoitemtable(tMysqlJardatabase& db) { return createdescribed(db); }
  // Opens on the key; fewer than 22 columns: upgraded and opened again. The open state.
  bool openprimary(const std::string& dbname) { return openandupgrade(dbname, 0, fullcolumns); }
  // Opens on ItemProdcode, without the upgrade check.
  bool opensecondary(const std::string& dbname) { return opencolumn(dbname, 4); }
  bool altertable();
  bool AlterTable() { return altertable(); }
  std::string makekey() { return d.makekey(); }

  // The lines of one purchase order as the result; whether there are any (the cursor on the
  // first).
  bool getpoitems(int ponum);
  // The same, for one product code.
  bool getpoitem(int ponum, const std::string& productcode);

  // Keeps the first expected date; the key from the PO and line numbers.
  void beforestore();
  void aftermap() { d.keyval = d.makekey(); }
};

// ---- po_supplier ----------------------------------------------------------------------------

struct ftpdefn {
  std::string host;
  std::string user;
  std::string password;
  std::string folder;
  bool passive = false;
};

struct posupplierdefn {
  std::string posupp_code;
  std::string posupp_name;
  std::string posupp_address1;
  std::string posupp_address2;
  std::string posupp_town;
  std::string posupp_state;
  std::string posupp_postcode;
  std::string posupp_country;
  std::string posupp_phone;
  std::string posupp_email;
  std::string posupp_fax;
  std::string posupp_Pellavor;
  int poSupp_CurrentPONum = 0;  // 0 or less: none
  std::string poSupp_account;
  std::string poSupp_Cycle;
  std::string poSupp_ProdCat;
  std::string poSupp_OrderFormat;
  std::string poSupp_Currency;
  std::string poSupp_VATCode;
  std::string poSupp_ExternalAccount;
  std::string posupp_OrderMethod;
  std::string posupp_Webservice;
  std::string posupp_Username;
  std::string posupp_Password;  // clear text in memory, enciphered in the table
  std::string posupp_POFolder;
  std::string posupp_LeadDays;
  bool posupp_CreateFromSO = false;

  void clear() { *this = posupplierdefn{}; }
};

class tzyposupplier : public tzytableprotocol<tzyposupplier, posupplierdefn> {
 public:
  static constexpr const char* zytablename = "po_supplier";
  static constexpr int fullcolumns = 27;
  static const zytabledesc<posupplierdefn> description;

  ftpdefn ftp;

  bool createposuppliertable(tMysqlJardatabase& db) { return createdescribed(db); }
  bool openprimary(const std::string& dbname) { return openandupgrade(dbname, 0, fullcolumns); }
  bool altertable();
  bool Altertable() { return altertable(); }
  std::string makekey() { return d.posupp_code; }
  void cleardata() {
    d.clear();
    ftp = ftpdefn{};
  }
  // A row's password that does not decipher reads as empty, with a line in the table log.
  void aftermap();

  // Whether a row with that code exists (compared without case); the row is read.
  bool supplierexists(const std::string& supplierno);
  // Section "FTP" of the INI file into ftp. The password is stored enciphered; a value that
  // does not decipher is an older plain one and taken as it stands.
  void getsupplierFTPdetails(const std::string& inifilename);
  // ftp into section "FTP", the password enciphered; the file is readable by its owner only.
  [[nodiscard]] bool savesupplierFTPDetails(const std::string& inifilename);

 private:
  std::string rawpassword_;
};
