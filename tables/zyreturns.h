// The returns table `returns`: one row per rejected or returned job line, with department and
// reason, product, prescription values (whole hundredths of a dioptre), money involved and the
// people and machines concerned. The key is the job number, "-" and the last four digits of
// the line number (job 123456 line 2: 123456-0002); it is worked out from the job and line on
// every read and write, so line 12345 shares its key with line 2345.
//
// Older layouts are brought up to date on opening: a one-character Operator column is
// widened, the columns the table lacks of the 38 are appended, an index on Rejected is added;
// the table is then opened again so that the new columns can be written at once.
#pragma once

#include <string>

#include "tables/tableprotocol.h"

struct returndefn {
  std::string Key1;
  int jobnum = 0;
  int lineno = 0;
  std::string Rejected;  // yymmddhhnnss; the current time when empty at writing
  char16_t Processtype = 0;
  std::string Departmentcode;
  std::string Reasoncode;
  std::string MachineCode;
  std::string Customer;
  char16_t ProductType = 0;
  std::string ProductCode;
  int LensIndex = 0;
  char16_t OrgMin = 0;
  char16_t Lensform = 0;
  std::string Lenssource;
  char16_t LensProcesscode = 0;
  char16_t Frametypecode = 0;
  int Ordertypecode = 0;
  std::string Inventorycode;
  char16_t InventoryAction = 0;
  char16_t CommercialAction = 0;
  int Qty = 0;
  int Sph = 0;
  int Cyl = 0;
  int Base = 0;
  int Add = 0;
  char16_t Eye = 0;
  double Nett = 0;
  double Cost = 0;
  std::string OperatorID;
  std::string Comment;
  std::string Glazer;
  std::string QC;
  std::string Edger;
  std::string Tracer;
  std::string Nontolcodes;
  std::string Completeddate;
  std::string EntryOperator;

  void clear() { *this = returndefn{}; }
};

class tzyreturn : public tzytableprotocol<tzyreturn, returndefn> {
 public:
  static constexpr const char* zytablename = "returns";
  static constexpr int currentcolumns = 38;
  // The record's fields by column 0 to 37.
  static const zytabledesc<returndefn> description;
  static const std::string createstatement;  // the CREATE TABLE text of the description
  bool createreturntable(tMysqlJardatabase& db);
  // Opens `returns` on Key1, brings an older layout up to date (see the head of this file);
  // rows are located by their key when changes are written. The open result.
  bool openprimary(const std::string& dbname);
  // With changemode, widens Operator; without, appends the missing columns. Either way adds
  // the index on Rejected when the table has none.
  bool AlterTable(bool changemode);

  // jobnum "-" the last four digits of lineno.
  std::string makekey();
  void beforestore();
  void aftermap();
  // The read's result (false without a row).
  bool readdata();
  // Loads every line of the job; their number.
  int readreturnsforajob(const std::string& ajob);
};
