// The trend table `trends`: stored trend figures per customer, period category, start date
// and trend code, one value and description per row, written with savedata (insert or
// update).
//
// Trend key (27 characters before trimming): the customer id upper-cased and padded with "*"
// or cut to 10, the period category upper-cased (one character), the start date padded with
// blanks or cut to 6, the trend code upper-cased and padded with blanks or cut to 10. It is
// trimmed of surrounding blanks where it is stored or searched. The part key is its first 17
// characters (customer, category and start date).
#pragma once

#include <string>

#include "tables/tableprotocol.h"

struct Trendsdefn {
  std::string Trendkey;  // not read back from the table
  std::string Customerid;
  char16_t Datecat = 0;   // period category
  std::string Startdate;  // yymmdd: start of the period
  std::string Trendcode;
  std::string Trendval;
  std::string Trenddescription;
};

class tzytrends : public tzytableprotocol<tzytrends, Trendsdefn> {
 public:
  static constexpr const char* zytablename = "trends";
  static const zytabledesc<Trendsdefn> description;

  // Makes `trends` when the database lacks it; true when it exists afterwards.
  bool createTrendsdatatable(tMysqlJardatabase& db);
  // Opens `trends` on its key; whether it is open.
  bool openprimary(const std::string& dbname);
  bool altertable() { return true; }
  // The whole table as the result set; the number of rows (0 when the query failed).
  int loadall() { return tzytableprotocol::loadall() ? numberofrecords() : 0; }

  std::string makekey();
  std::string partkey();
  // Searches the trimmed trend key.
  bool getself();
  // The trimmed trend key into Trendkey before every write (it is not read back).
  void beforestore();
  bool readdata();

  // Writes d: a new row when its key is absent, otherwise the found row takes every value of
  // d. The write's result.
  [[nodiscard]] bool savedata();
};
