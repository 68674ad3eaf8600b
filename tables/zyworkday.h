// The lab's working-day calendar `workingday`: for each date ("yymmdd", column 0, the key) the
// running number of the working day it belongs to (six digits, column 1, indexed). Several
// dates may carry one number, so counting working days between two dates and finding the
// date of the n-th working day are lookups.
//
// The object keeps a cache of date=number lines, filled on each lookup of a date with the
// 50 rows from 30 days before it, and emptied whenever the table is opened on the date key.
// Looking up a date needs the table on the date key and looking up a number needs it on the
// number key: the object reopens the table on the key it needs.
#pragma once

#include <string>

#include "tables/tableprotocol.h"

struct workingdaydefn {
  std::string yymmdd;
  std::string workingdaystr;
};

class tzyworkingday : public tzytableprotocol<tzyworkingday, workingdaydefn> {
 public:
  static constexpr const char* zytablename = "workingday";
  static const zytabledesc<workingdaydefn> description;

  tzyworkingday();

  bool primaryopened = false;  // open on the date key (else on the number key)
  StringList workingdaylist;   // the cache: sorted date=number lines

  bool createworkingdaytable(tMysqlJardatabase& db);
  // Opens with every row on the date key and empties the cache; true.
  bool openprimary(const std::string& dbname);
  // Opens on the number key; true.
  bool opensecondary(const std::string& dbname);

  // Writes the number as six digits (also into d).
  void beforestore();
  // True when d.yymmdd has a working-day number.
  bool getself();

  // x in decimal, zero-padded to six digits (longer numbers are not cut).
  static std::string daynotostr(int x);

  // The working-day number of the date; empty when the date has no row.
  std::string findworkingday(std::string yymmdd);
  // The latest date carrying the number; empty when none does.
  std::string finddateofworkingday(int dayno);
  // The number of the first six characters of toyymmdd less that of fromyymmdd (a date
  // without a row counts as 0).
  int findworkdaysbetween(const std::string& fromyymmdd, const std::string& toyymmdd);
  // The latest date with the same working-day number as the date.
  std::string findworkingdayfor(const std::string& ayymmdd);
  // The date's number becomes adayno (a new row when the date has none). False when it could
  // not be written.
  [[nodiscard]] bool setworkingday(std::string ayymmdd, int adayno);
  bool WorkingListOK(const StringList& /*wrkList*/) { return true; }

 private:
  void cacheline(const std::string& date, const std::string& number);
  bool reopen(bool onprimary);
};
