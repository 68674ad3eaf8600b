// The KPI table `kpidata`: one row per job line with the values the key performance figures
// are made from (dates, operator, order type, target days, lens, coating, tint, frame, value,
// job source). The key is the job's identifier, "-" and the line number as four digits
// (ABC123 line 1 is ABC123-0001), made again on every write.
#pragma once

#include <string>

#include "tables/tableprotocol.h"

struct KPIDataDefn {
  std::string Key1;  // JobID + "-" + four-digit line; made by loadfields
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
};

class tzykpi : public tzytableprotocol<tzykpi, KPIDataDefn> {
 public:
  static constexpr const char* zytablename = "kpidata";
  static constexpr int currentcolumns = 26;
  // The record's fields in the table's column order (the record keeps another order).
  static constexpr auto columns = std::make_tuple(
      &KPIDataDefn::Key1, &KPIDataDefn::JobID, &KPIDataDefn::lineid,
      &KPIDataDefn::CustomerAccount, &KPIDataDefn::Entered, &KPIDataDefn::Sent,
      &KPIDataDefn::OperatorID, &KPIDataDefn::OrderType, &KPIDataDefn::Targetdays,
      &KPIDataDefn::LensMat, &KPIDataDefn::LensForm, &KPIDataDefn::LensCode,
      &KPIDataDefn::LensStyle, &KPIDataDefn::LensDesign, &KPIDataDefn::LensColour,
      &KPIDataDefn::LensIndex, &KPIDataDefn::LensSource, &KPIDataDefn::Coat, &KPIDataDefn::Tint,
      &KPIDataDefn::UV, &KPIDataDefn::Qty, &KPIDataDefn::FrameType, &KPIDataDefn::FrameCode,
      &KPIDataDefn::FrameDescrip, &KPIDataDefn::TotalNett, &KPIDataDefn::JobSource);
  static constexpr const char* createsql =
      "CREATE TABLE `kpidata` (`Key1` CHAR(16) NOT NULL,`JobID` CHAR(12) NULL DEFAULT NULL,"
      "`LineId` INT(5) NULL DEFAULT NULL,`CustomerAccount` VARCHAR(10) NULL DEFAULT NULL,"
      "`Entered` CHAR(12) NULL DEFAULT NULL,`Sent` CHAR(12) NULL DEFAULT NULL,"
      "`OperatorID` VARCHAR(10) NULL DEFAULT NULL,`OrderType` INT(5) NULL DEFAULT NULL,"
      "`Targetdays` INT(5) NULL DEFAULT NULL,`Lensmat` VARCHAR(50) NULL DEFAULT NULL,"
      "`LensForm` VARCHAR(20) NULL DEFAULT NULL,`LensCode` VARCHAR(30) NULL DEFAULT NULL,"
      "`LensStyle` VARCHAR(50) NULL DEFAULT NULL,`LensDesign` VARCHAR(50) NULL DEFAULT NULL,"
      "`LensColour` VARCHAR(50) NULL DEFAULT NULL,`LensIndex` INT(5) NULL DEFAULT NULL,"
      "`LensSource` VARCHAR(50) NULL DEFAULT NULL,`Coat` VARCHAR(50) NULL DEFAULT NULL,"
      "`Tint` VARCHAR(50) NULL DEFAULT NULL,`UV` VARCHAR(50) NULL DEFAULT NULL,"
      "`Qty` INT(5) NULL DEFAULT NULL,`FrameType` VARCHAR(30) NULL DEFAULT NULL,"
      "`FrameCode` VARCHAR(30) NULL DEFAULT NULL,`FrameDescrip` VARCHAR(50) NULL DEFAULT NULL,"
      "`TotalNett` FLOAT NULL DEFAULT NULL,`JobSource` CHAR(10) NULL DEFAULT NULL, PRIMARY KEY "
      "(`Key1`))";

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
  void loadfields();
  // readrecord's result, with the row mapped into d.
  bool readdata();

  // The lines of one job: the rows whose key is ajobno followed by "-" (never those of another
  // job whose identifier merely starts with ajobno). runsql's result.
  bool loadjobdata(const std::string& ajobno);
};
