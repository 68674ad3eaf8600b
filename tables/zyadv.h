// The promotion tables: adv_name names each scheme with its price list, dates and terms;
// adv_basket lists the products of a scheme; adv_customer holds, per scheme, customer and
// product, the quantity allowed and used and the paid-for balance; adv_trail is the usage
// trail: one "J" row per job line that used a scheme and running "M" rows per promotion
// number. The promotion rules themselves live with the lab services; these classes give the
// layouts, keys and the few updates below.
//
// Keys are built by makekey from fields of d and written to column 0 before every write. For
// adv_basket, adv_customer and adv_trail the key field of d is made again from the other
// fields whenever a row is read; adv_name reads its scheme code from column 0. Columns marked
// zylater are not made by the create-table step: the first open adds them.
//   adv_name      the scheme code upper-cased
//   adv_basket    NAME-TYPECODE (scheme, "-", product type letter and product code, upper-cased)
//   adv_customer  NAME-CUSTOMER-PRODUCT (upper-cased)
//   adv_trail     row kind letter, job number, "-", line number (J12345-2)
//
// Job numbers of the trail are 64-bit whole numbers: the Jobnum column is a BIGINT (an older
// INT column is widened when the table opens) and the number is written and read whole.
#pragma once

#include <cstdint>
#include <string>

#include "tables/tableprotocol.h"

// ---- adv_name -----------------------------------------------------------------------------

struct advnamedefn {
  std::string name;  // scheme code; key (upper-cased)
  std::string descrip;
  std::string pricelist;
  std::string startdate;  // yymmdd
  std::string enddate;    // yymmdd
  bool active = false;
  bool payasyougo = false;
  int duration = 0;
  int interval = 0;
  int quantity = 0;
  std::string treatpricelist;  // price list for treatments
};

class tzyadvname : public tzytableprotocol<tzyadvname, advnamedefn> {
 public:
  static constexpr const char* zytablename = "adv_name";
  static const zytabledesc<advnamedefn> description;
  static constexpr int currentcolumns = 11;

  // Columns Name to Active; the five later columns come with the first open.
  bool createadvnametable(tMysqlJardatabase& db);
  // Opens adv_name on Name; a layout of fewer than 11 columns is upgraded and reopened.
  bool openprimary(const std::string& dbname);
  bool altertable();
  // The description of the scheme acode; acode itself when the scheme is not in the table.
  std::string getname(const std::string& acode);
};

// ---- adv_basket ---------------------------------------------------------------------------

struct advbasketdefn {
  std::string namekey;  // key, rebuilt from the fields
  std::string name;     // scheme code
  std::string productcode;
  char16_t producttype = 0;  // product type letter
};

class tzyadvbasket : public tzytableprotocol<tzyadvbasket, advbasketdefn> {
 public:
  static constexpr const char* zytablename = "adv_basket";
  static const zytabledesc<advbasketdefn> description;

  bool createadvbaskettable(tMysqlJardatabase& db);
  // Opens the whole of adv_basket on Namekey.
  bool openprimary(const std::string& dbname);
  std::string makekey();
  void aftermap();
  void beforestore();
};

// ---- adv_customer -------------------------------------------------------------------------

struct advcustomerdefn {
  std::string keystr;  // key, rebuilt from the fields
  std::string name;    // scheme code
  std::string customer;
  std::string productcode;
  std::string startdate;  // yymmdd
  std::string enddate;    // yymmdd
  int allowed = 0;        // quantity allowed
  int used = 0;           // quantity used
  std::string sourceid;   // source of the entitlement
  bool paidfor = false;   // read true unless the column begins with "0" (empty reads true)
  int advpaid = 0;        // paid quantity still available

  // Empties the key, scheme, customer, product and dates and zeroes allowed and used;
  // sourceid, paidfor and advpaid keep their values.
  void clear();
};

class tzyadvcustomer : public tzytableprotocol<tzyadvcustomer, advcustomerdefn> {
 public:
  static constexpr const char* zytablename = "adv_customer";
  static const zytabledesc<advcustomerdefn> description;
  static constexpr int currentcolumns = 11;

  // Columns Key to Used; SourceID, Paidfor and AdvPaid come with the first open.
  bool createadvcustomertable(tMysqlJardatabase& db);
  // Opens the whole of adv_customer on Key. A layout of 11 columns or fewer is upgraded and
  // reopened; when it had fewer, every row's AdvPaid is set from Allowed - Used (not below 0)
  // where Paidfor reads true, else 0, and written at once.
  bool openprimary(const std::string& dbname);
  bool altertable();
  std::string makekey();
  void aftermap();
  void beforestore();
  // Every customer row of the scheme apromo (its keys begin apromo + "-"); the row count.
  int loadforpromo(const std::string& apromo);
  // Records qty more used on the row of (promocode, pcustomer, pproduct) and takes it from a
  // positive AdvPaid (which may fall below 0). False for qty 0 (nothing asked), when the row
  // does not exist (nothing is recorded) or when the write failed.
  [[nodiscard]] bool updatecustomerdata(const std::string& pcustomer, const std::string& promocode,
                          const std::string& pproduct, int qty);
};

// ---- adv_trail ----------------------------------------------------------------------------

struct advtraildefn {
  std::string trailkey;     // key, rebuilt from the fields
  char16_t trailid = 0;     // 'J' job line, 'M' promotion total
  std::int64_t jobnum = 0;  // job number (the promotion number on "M" rows)
  int linenum = 0;
  std::string name;  // scheme code
  std::string customer;
  std::string entered;  // yymmdd
  std::string sent;     // yymmdd
  std::string productcode;
  int qty = 0;
  double price = 0;
  double cost = 0;
  std::string comment;
  int used = 0;  // quantity used (running total on "M" rows)
  int statuscode = 0;
};

class tzyadvtrail : public tzytableprotocol<tzyadvtrail, advtraildefn> {
 public:
  static constexpr const char* zytablename = "adv_trail";
  static const zytabledesc<advtraildefn> description;
  static constexpr int currentcolumns = 15;
  static constexpr int jobnumcolumn = 2;

  // Columns Trailkey to Comment with the index on Jobnum; Used and Statuscode come with the
  // first open.
  bool createadvtrailtable(tMysqlJardatabase& db);
  // Opens adv_trail on Trailkey; an older layout (fewer than 15 columns, or a 32-bit Jobnum)
  // is upgraded and reopened.
  bool openprimary(const std::string& dbname);
  // Opens adv_trail ordered and searched on Jobnum (no upgrade).
  bool opensecondary(const std::string& dbname);
  bool altertable();
  std::string makekey();
  void aftermap();
  void beforestore();
  // Searches the row of d.jobnum; for a table opened with opensecondary.
  bool getjobnum();
  // The "J" rows of the job as the result set; the row count.
  int readforjob(std::int64_t jobnum);
  // Adds aqty to Used of the first "M" row of the promotion. When the row found does not carry
  // the promotion's key the daily table log gets "Update used failed on ..." instead.
  void updateused(std::int64_t promonum, int aqty);

 private:
  // The rows whose Trailkey begins with kind + number and whose Jobnum is the number.
  bool runtrailquery(char kind, std::int64_t number);
};
