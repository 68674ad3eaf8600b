// Back orders and allocations. `inv_back` holds one row per order line left unserved for lack
// of stock, keyed job#line; `inv_alloc` holds the units of an inventory code set aside for one
// line of one job, keyed code|job|line, and can be made to agree with a whole list of
// allocations in one call.
#pragma once

#include <string>

#include "platform/stringlist.h"
#include "tables/tableprotocol.h"

struct invbackdefn {
  std::string origjobnum;
  std::string lineno;
  int backstatus = 0;  // 0: active
  std::string customer;
  std::string entrydate;  // yymmdd
  std::string productcode;
  std::string productdescrip;
  std::string productsubdescrip;
  std::string invencode;
  int origqty = 0;
  int backorder = 0;
  double listprice = 0;
  int discount = 0;
  std::string category;
  std::string linerefer;
  std::string ponum;
  std::string created;

  std::string makeJobnumLineno() const { return origjobnum + "#" + lineno; }
  // Splits at the first "#"; without one the whole text is the job number.
  void decodeJobnumLineno(const std::string& s);
};

class tzyinvback : public tzytableprotocol<tzyinvback, invbackdefn> {
 public:
  static constexpr const char* zytablename = "inv_back";
  static constexpr int invencodewidth = 40;
  static const zytabledesc<invbackdefn> description;

  bool createinvbacktable(tMysqlJardatabase& db) { return createdescribed(db); }
  // Opens on the key, widening an older narrow inventory code column; the open state.
  bool openprimary(const std::string& dbname);
  // Opens on the inventory code; the open state.
  bool opensecondary(const std::string& dbname) { return opencolumn(dbname, 7); }
  bool altertable();
  std::string makekey() { return d.makeJobnumLineno(); }
  std::string makekey2() { return d.invencode; }
  bool getself2();

  int readjobnum(const std::string& pJobnum);
  int loadactive();
};

struct invallocdefn {
  std::string invencode;
  std::string jobnum;
  std::string linenum;
  int quantity = 0;
  std::string lastupdated;  // yymmddhhnnss

  // code|job|line, the line trimmed and left-padded with "0" to 3 characters.
  std::string makeInvenJobLineno() const;
  void decodekey(const std::string& s);
};

class tzyinvalloc : public tzytableprotocol<tzyinvalloc, invallocdefn> {
 public:
  static constexpr const char* zytablename = "inv_alloc";
  static const zytabledesc<invallocdefn> description;

  bool createinvalloctable(tMysqlJardatabase& db) { return createdescribed(db); }
  // Opens on the job number; the open state.
  bool opensecondary(const std::string& dbname) { return opencolumn(dbname, 2); }
  bool altertable() { return true; }
  std::string makekey() { return d.makeInvenJobLineno(); }
  std::string makekey2() { return d.jobnum; }
  bool getself2();

  int readjobnum(const std::string& pJobnum);
  // The rows of exactly this code (its key followed by "|").
  int readinvencode(const std::string& pInvencode);
  int readallrecords();
  int getallocated(const std::string& pInvencode);
  // Makes the table agree with alloclist (lines "key=quantity", the first of a key wins):
  // with a job number only that job's rows are replaced; without one every row is updated
  // from the list or deleted, and the keys left are added in sorted order. False when a
  // write failed; the table's log names the row.
  [[nodiscard]] bool loadallocation(const StringList& alloclist, const std::string& jobnum);

 private:
  [[nodiscard]] bool addallocation(const std::string& key, const std::string& value,
                                   const std::string& stamp);
};
