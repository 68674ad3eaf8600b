// The lab's sales statistics `sales` (class tzysales): one line per sold item of a job with
// customer, product, the dates the job was entered and sent, quantity, list and net value,
// cost, order type, target and source. There is no primary key (several lines of a job share
// the job number), only three plain indexes; older tables had a narrower `Product`, widened to
// 32 on opening.
#pragma once

#include <string>

#include "tables/tableprotocol.h"

struct salesdefn {
  std::string jobno;     // Job, a whole number held as text
  std::string customer;  // Customer, 10
  std::string product;   // Product, 32
  int entered = 0;
  int sent = 0;
  int qty = 0;
  double list = 0;
  double nett = 0;
  double cost = 0;
  char16_t ordertype = 0;
  int Target = 0;
  std::string Source;  // 3

  // The texts empty, the numbers 0, ordertype a blank and Target -1.
  void clear();
  // The twelve fields from / as one comma-delimited line in column order (the values with two
  // decimals, ordertype one character).
  void decodesalesdata(const std::string& s);
  std::string encodesalesdata() const;
  // Adds the quantity and values of a line; always true.
  bool addsalesdata(const std::string& s);
};

class tzysales : public tzytableprotocol<tzysales, salesdefn> {
 public:
  static constexpr const char* zytablename = "sales";
  static constexpr int productwidth = 32;
  static const zytabledesc<salesdefn> description;
  static constexpr const char* widenproduct =
      "ALTER TABLE `sales` CHANGE COLUMN `Product` `Product` VARCHAR(32) NULL DEFAULT NULL "
      "AFTER `Customer`";


  bool createsalestable(tMysqlJardatabase& db);
  // Opens on the column (rows in job order for column 0); a `Product` narrower than 32 is
  // widened and the table reopened with every row.
  bool opencolumn(const std::string& dbname, int colno);
  void altertable();
  // The lines of the job as the result set; false, and no rows, when ajobno is not a whole
  // number.
  bool loadjobdata(const std::string& ajobno);
};
