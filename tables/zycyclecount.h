// Cycle counts and consignment stock. `cyclecount` holds one row per counted line of a stock
// count, keyed by the count number and the line; `consignment` holds the level and cost of an
// inventory code within one consignment (stock held apart for a customer or supplier), keyed
// consignment*code.
#pragma once

#include <cstdint>
#include <string>

#include "tables/tableprotocol.h"

struct CycleCountdefn {
  std::string keyval;  // as read; written from countnum and linenum
  int countnum = 0;
  int linenum = 0;
  int Status = 0;  // below 2: active
  std::string Location;
  std::string Datetime;  // yymmddhhnnss
  std::string User;
  std::string Invcode;
  std::string InvDescrip;
  std::string InvOPC;
  std::string Prodcode;
  std::string Prod1, Prod2, Prod3, Prod4;
  int Counted = 0;
  std::string CountDate;
  int ExpLevel = 0;

  static std::string makecountstr(int count);  // 9 characters
  static std::string makelinestr(int line);    // 3 characters
  std::string makekeystr() const { return makecountstr(countnum) + makelinestr(linenum); }
  // Agreement of Counted and ExpLevel in hundredths of a percent (10000: equal).
  int accuracy() const;
};

class tzycyclecount : public tzytableprotocol<tzycyclecount, CycleCountdefn> {
 public:
  static constexpr const char* zytablename = "cyclecount";
  static constexpr bool zypositional = true;
  static const zytabledesc<CycleCountdefn> description;

  bool createcyclecounttable(tMysqlJardatabase& db) { return createdescribed(db); }
  std::string makekey() { return d.makekeystr(); }

  int loadactive();
  int readcount(int pCountnum);
  // The counts from fromCount to toCount, every line (a negative fromCount counts as 0).
  int readcounts(int fromCount, int toCount);

  // The highest and the lowest count number of the result set, once made and switched on;
  // -1 otherwise or when the result set has no rows.
  void MakeAggregates() { aggregatesmade = true; }
  void SetAggregates(bool b) { aggregateson = b; }
  int maxvalue();
  int minvalue();

 private:
  bool countrange(int& low, int& high);
  bool aggregatesmade = false;
  bool aggregateson = false;
};

struct consignmentdefn {
  std::string consignment;
  std::string invencode;
  int level = 0;
  double cost = 0;

  std::string makekey() const { return consignment + "*" + invencode; }
  // Splits at the first "*"; without one the whole key is the code.
  void decodekey(const std::string& s);
};

class tzyconsignment : public tzytableprotocol<tzyconsignment, consignmentdefn> {
 public:
  static constexpr const char* zytablename = "consignment";
  static const zytabledesc<consignmentdefn> description;

  std::string consignloaded;  // the consignment whose rows the result set holds

  bool createconsignmenttable(tMysqlJardatabase& db) { return createdescribed(db); }
  std::string makekey() { return d.makekey(); }

  int readconsignment(const std::string& acode);
  // Loads the rows of acode unless they are the ones loaded.
  bool loadconsignmentdata(const std::string& acode);
  // Deletes every row of the consignment and loads it again; false when the deletion failed.
  [[nodiscard]] bool deleteconsignment(const std::string& acode);
};
