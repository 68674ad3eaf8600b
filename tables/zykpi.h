// The KPI table `kpidata`: one row per job line with the values the key performance figures
// are made from (dates, operator, order type, target days, lens, coating, tint, frame, value,
// job source). The key is the job's identifier, "-" and the line number as four digits
// (ABC123 line 1 is ABC123-0001), made again on every write.
#pragma once

#include <string>

#include "tables/tableprotocol.h"

struct KPIDataDefn {
  std::string Key1;  // JobID + "-" + four-digit line; made before every write
  std::string JobID;
  std::string CustomerAccount;
  std::string Entered;  // yymmddhhnnss
  std::string Sent;     // yymmddhhnnss
  std::string OperatorID;
  int OrderType = 0;
  int lineid = 0;
  int Targetdays = 0;
  int LensIndex = 0;
  std::string LensMat;
  std::string LensForm;
  std::string LensCode;
  std::string LensStyle;
  std::string LensDesign;
  std::string LensColour;
  std::string LensSource;
  std::string Coat;
  std::string Tint;
  std::string UV;
  int Qty = 0;
  std::string FrameType;
  std::string FrameCode;
  std::string FrameDescrip;
  double TotalNett = 0;
  std::string JobSource;

  // The texts empty, OrderType, lineid and Targetdays -1, the other numbers 0.
  void clear();
  // The 26 fields as one comma-delimited line, in the table's column order (Key1, JobID,
  // lineid, CustomerAccount, ..., LensIndex after LensColour, ..., TotalNett with two
  // decimals, JobSource). A field holding "," is written in double quotes.
  std::string encodeKPIdata() const;
  // Clears, then reads every field from the line: a missing field reads as empty (0).
  void decodeKPIdata(const std::string& s);
};

class tzykpi : public tzytableprotocol<tzykpi, KPIDataDefn> {
 public:
  static constexpr const char* zytablename = "kpidata";
  static constexpr int currentcolumns = 26;
  static const zytabledesc<KPIDataDefn> description;
  static const std::string createsql;  // the CREATE TABLE text of the description

  // Makes `kpidata` when the database lacks it; true when it exists afterwards.
  bool createKPIDatatable(tMysqlJardatabase& db);
  // Opens `kpidata` on Key1 (changes find their row by the key alone). A table of the older
  // 25-column layout gets JobSource added and is opened again, so that JobSource can be
  // written at once. The (last) open result.
  bool openprimary(const std::string& dbname);
  // Adds the columns the table lacks (JobSource, six wide); the add-columns result.
  bool altertable();

  // JobID + "-" + the last four digits of the line number, zero-padded.
  std::string makekey();
  void beforestore();
  // readrecord's result, with the row mapped into d.
  bool readdata();

  // The lines of one job: the rows whose key is ajobno followed by "-" (never those of another
  // job whose identifier merely starts with ajobno). runsql's result.
  bool loadjobdata(const std::string& ajobno);
};
