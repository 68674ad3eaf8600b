// The safety-spectacle table `safety`: one row per safety job, keyed by job number, with the
// accounts involved, the safety order's reference, its time stamps ("yymmdd" + "hhnnss"), a
// status, a cheque number and the order data as name=value items separated by "|", from
// which the invoice amount (ExamA + DispA) and the cheque amount (ExamB + DispB) are summed.
// The safety order service reaches it through the data application object
// (getsafetytableobj).
#pragma once

#include <string>

#include "tables/tableprotocol.h"

struct safetydefn {
  int jobnum = 0;            // Jobnum: key, a 32-bit column (writers go through narrowjobnumber)
  std::string del_account;   // Del_Account
  std::string inv_account;   // Inv_Account
  std::string optician;      // Optician
  std::string refordno;      // RefOrdno: the safety order's reference
  std::string entered;       // Entered: yymmddhhnnss
  std::string sent;          // Sent: yymmddhhnnss
  int statuscode = 0;        // Statuscode
  std::string chqno;         // Chqno: cheque number
  std::string safetydata;    // Safetydata: name=value items separated by "|"
  int lensindex = 0;         // LensIndex
};

class tzysafety : public tzytableprotocol<tzysafety, safetydefn> {
 public:
  static constexpr const char* zytablename = "safety";
  static const zytabledesc<safetydefn> description;

  // Makes `safety` when the database lacks it; true when it exists afterwards.
  bool createsafetytable(tMysqlJardatabase& db);
  // Opens `safety` on its key (Jobnum). The layout has no upgrade.
  bool openprimary(const std::string& dbname) { return opencolumn(dbname, 0); }
  bool AlterTable() { return true; }

  // readrecord's result, with the row mapped into d.
  bool readdata();

  // ExamA + DispA and ExamB + DispB of the order data (names without regard to case; an item
  // that is missing or not a number adds nothing).
  double Invoicevalue() const;
  double Chequevalue() const;

 private:
  double sumofitems(const char* first, const char* second) const;
};
