// The lab's price lists and discounts (`prices`, class tzyprices) and product descriptions
// (`products`, class tzyproducts).
//
// `prices` holds one row per customer (or price-list code), product, lens size and date band,
// keyed by one composite text column, `priceindex`:
//   customer upper-cased, blank-padded or cut to 12
//   + product upper-cased, blank-padded or cut to productfieldlen (the width of `productid`)
//   + size upper-cased, blank-padded or cut to 6
//   + the date band as two digits.
// The table is not created here: it must exist (17 columns in the order of pricesdefn; only
// `priceindex`, `productid` and `PriceDescrip` are named). Every change written through the
// object goes to the table's change log; with an external change file set, the product and
// size of each changed row are also appended to it for another program ("Price_change.txt").
//
// A currency sign at the start of the stored prices ("$", "£", the euro sign) is dropped when
// a row is read: the text arrives as UTF-8 from a column in the server's latin1, which is
// code page 1252, so the euro sign is U+20AC (U+0080, its code-page byte read as a character,
// is dropped too).
#pragma once

#include <memory>
#include <string>

#include "tables/tableprotocol.h"

struct pricesdefn {
  std::string keyval;        // priceindex; always computed, never read back
  std::string customerid;    // account or price-list code
  std::string productid;     // upper-cased when read
  std::string productsize;
  std::string dateid = "0";  // date band number
  std::string daterange;
  std::string pricegrid;
  std::string prices;        // a leading currency sign dropped when read
  std::string discounts;     // "-1" stored reads as "NETT"
  int minpower = 0;          // hundredths
  int maxpower = 0;
  int maxcyl = 0;
  int minadd = 0;
  int maxadd = 0;
  int prism = 0;
  std::string extrasprefix;
  std::string pricedescrip;  // PriceDescrip

  // Every field empty or 0, dateid "0".
  void clear() { *this = pricesdefn{}; }
  std::string makekey(int productfieldlen) const;
  // The customer part and the product part of the key.
  static std::string makepricespartkey(const std::string& acustomerid,
                                       const std::string& aproductid, int productfieldlen);
  // One line of the 16 fields (keyval left out), delimited by the locale's list separator;
  // the powers as fixed numbers with two decimals.
  std::string dataencode() const;
  void datadecode(const std::string& s);
};

class tzyprices : public tzytableprotocol<tzyprices, pricesdefn> {
 public:
  static constexpr const char* zytablename = "prices";
  // Read and written by position (the lab's tables name only three of the columns alike).
  static constexpr bool zypositional = true;
  static const zytabledesc<pricesdefn> description;
  static constexpr int customerpartlen = 12;
  static constexpr int sizepartlen = 6;
  static constexpr int deletebatch = 250;     // products per DELETE
  static constexpr int keydeletebatch = 75;   // keys per DELETE
  static constexpr int pauseevery = 5;        // statements between pauses of the key delete
  static constexpr int pausems = 500;

  tzyprices() = default;
  ~tzyprices() override;

  // log_user (inherited) and log_source go into the change-log lines.
  std::string log_source;
  int productfieldlen = 20;  // width of the product part of the key
  std::string externalname;
  int externalflushcount = 0;
  std::unique_ptr<StringList> externallist;
  bool writeexternal = false;
  bool megaload = false;
  bool usepowerrangedefaults = false;  // missing power ranges take the defaults when read
  int defaultmaxcyl = 0;               // hundredths
  int defaultmaxprism = 0;

  // ---- Opening ----
  // On priceindex (LIMIT of the base), adding the index "Index2" on ProductID when no index
  // covers it; change logging on.
  bool openprimary(const std::string& dbname);
  // On productid; change logging on.
  bool opensecondary(const std::string& dbname);
  // Adds PriceDescrip when missing; nothing calls it on opening.
  bool altertable();

  // ---- The protocol ----
  void cleardata() { d.clear(); }
  // The product upper-cased, the key made, a leading currency sign dropped from the prices,
  // a stored discount of "-1" read as "NETT", and the power-range defaults where wanted.
  void aftermap();
  // The key made; an extras prefix of one null character is stored empty.
  void beforestore();
  // Only customer, product, size, grid, prices and the computed key.
  bool simplereaddata();
  // The write's result; a written row is logged ("Added") and sent to the external file.
  [[nodiscard]] bool adddata();
  // Writes d over the current row, logging the grid, prices and discount changes.
  [[nodiscard]] bool updatedata();
  // Logs the row, then deletes it.
  [[nodiscard]] bool deleterecord();
  std::string makekey() const { return d.makekey(productfieldlen); }
  std::string makepartkey() const { return makepartkey(d.customerid, d.productid); }
  std::string makepartkey(const std::string& acustomerid, const std::string& aproductid) const {
    return pricesdefn::makepricespartkey(acustomerid, aproductid, productfieldlen);
  }
  bool indate() const { return true; }

  // ---- Queries (the rows become the result set; true when the query ran) ----
  // Rows whose key starts with the customer part and aprodid (a one-letter price list alone
  // when acustid is one character and aprodid empty).
  bool findpricesforcustomerproduct(const std::string& acustid, const std::string& aprodid);
  bool findpricesforproduct(const std::string& aprodid);
  bool finddiscounts(const std::string& discid);
  // False at once for an empty list.
  bool findpricesforpricelists(const StringList& alist);
  // The customer's rows for exactly these products (each padded to its key width); every
  // product of the customer for an empty list.
  bool findpricesforcustomerproductlist(const std::string& acustid, const StringList& aprodlist);

  // ---- Deleting ----
  // The customer's rows for exactly these products, 250 products per statement; false for an
  // empty list or a failed statement.
  [[nodiscard]] bool deletepricesforcustomerproductlist(const std::string& acustid, const StringList& aprodlist);
  // The rows of these keys, 75 per statement, pausing after every fifth statement.
  [[nodiscard]] bool deletepricesforkeylist(const StringList& akeylist);

  // ---- Discounts ----
  std::string getdiscount(const std::string& acustid, const std::string& aprodid, bool preloaded);
  // Sets (trailing "%" dropped), or with empty text deletes, the discount row of the customer
  // and product; adds one when there is none.
  void setdiscount(const std::string& acustid, const std::string& aprodid,
                   const std::string& adiscount);
  // d from / to a price line of the catalogue (fields incustomerid ... inextrasprefix);
  // pricedescrip is not copied.
  template <class pricedetail>
  void getpricedetail(const pricedetail& pd) {
    d.customerid = pd.incustomerid;
    d.productid = pd.inproductid;
    d.productsize = pd.inproductsize;
    d.dateid = pd.indateid;
    d.daterange = pd.indaterange;
    d.pricegrid = pd.inpricegrid;
    d.prices = pd.inprices;
    d.discounts = pd.indiscounts;
    d.minpower = pd.inminpower;
    d.maxpower = pd.inmaxpower;
    d.maxcyl = pd.inmaxcyl;
    d.minadd = pd.inminadd;
    d.maxadd = pd.inmaxadd;
    d.prism = pd.inprism;
    d.extrasprefix = pd.inextrasprefix;
  }
  template <class pricedetail>
  void setpricedetail(pricedetail& pd) const {
    pd.incustomerid = d.customerid;
    pd.inproductid = d.productid;
    pd.inproductsize = d.productsize;
    pd.indateid = d.dateid;
    pd.indaterange = d.daterange;
    pd.inpricegrid = d.pricegrid;
    pd.inprices = d.prices;
    pd.indiscounts = d.discounts;
    pd.inminpower = d.minpower;
    pd.inmaxpower = d.maxpower;
    pd.inmaxcyl = d.maxcyl;
    pd.inminadd = d.minadd;
    pd.inmaxadd = d.maxadd;
    pd.inprism = d.prism;
    pd.inextrasprefix = d.extrasprefix;
  }

  // ---- Change logging and the external change file ----
  void setloggingdata(const std::string& auser, const std::string& afunc);
  void logchanges(const std::string& funcstr);
  void set_external(const std::string& alogname, int alogflushcount);
  void writetoexternal();
  void flushexternal();
  void closeexternal();
  void findproductfieldlen();
  void applydefaults();
  bool importsql1(const std::string& aname);

 private:
  // "(`priceindex` like <prefix%>)" for the customer and each product padded to its width.
  std::string productconditions(const std::string& acustid, const StringList& aprodlist, int from,
                                int to) const;
  bool runquery(const std::function<std::string(const platform::SqlConnection&)>& build);
  bool runstatement(const std::function<std::string(const platform::SqlConnection&)>& build);
  std::string changeline(const std::string& what) const;
};

struct productsdefn {
  std::string productcode;  // ProductCode, key
  std::string description;
  std::string material;
  std::string colour;
  std::string style;
  std::string design;
  std::string lensform;
  std::string org_min;
  std::string refindex;
  std::string supplier;
};

class tzyproducts : public tzytableprotocol<tzyproducts, productsdefn> {
 public:
  static constexpr const char* zytablename = "products";
  static const zytabledesc<productsdefn> description;

  bool createproductstable(tMysqlJardatabase& db);
  // On ProductCode (LIMIT of the base); changes are written by key only.
  bool openprimary(const std::string& dbname);
  // The description of the product; aproduct itself when there is none. d is not changed.
  std::string Findproductname(const std::string& aproduct);
};
