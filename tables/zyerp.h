// The ERP link table `erp` and the ERP log table `erplog`.
//
// `erp` links a lab job (job number, version and a link type) to the number an outside ERP
// (business system) gave it, with the date and time the link was made and the ERP's own key.
// Link key (13 characters, column Jobnumver): the job number zero-padded to 10 digits, the
// version zero-padded to 2 and the link type (job 12345 version 1 type I: 000001234501I).
// The object remembers the ERP numbers it added while open (one number is added once) and
// logs every addition to its ERP log object, when it has one.
//
// `erplog` holds one row per exchange with the ERP, keyed by the time stamp (yymmddhhnnss),
// the process code (two characters, upper-cased, blank-padded) and the exchange's id
// (upper-cased), trimmed of surrounding blanks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tables/tableprotocol.h"

struct erplogdefn {
  std::string keyval;       // the stored key
  std::string datetime;     // yymmddhhnnss
  std::string processcode;  // two characters
  std::string uniqueid;     // the exchange's id, such as a job and version
  std::string request;
  std::string statuscode;
  std::string response;
};

class tzyerplog : public tzytableprotocol<tzyerplog, erplogdefn> {
 public:
  static constexpr const char* zytablename = "erplog";
  static const zytabledesc<erplogdefn> description;

  bool createerplogtable(tMysqlJardatabase& db);
  // Opens `erplog` on its key; whether it is open.
  bool opentable(const std::string& dbname);
  bool altertable() { return true; }

  std::string makekey();
  bool getself();
  void beforestore();
  void aftermap();
  bool readdata();

  // Logs one exchange, stamped now. When the key is taken (two exchanges of one id and process
  // in the same second), waits a second and writes the row once more under the next free
  // stamp, so the row is not lost. The write's result.
  [[nodiscard]] bool adderplog(const std::string& aunique, const std::string& processcode,
                 const std::string& arequest, const std::string& astatus,
                 const std::string& aresponse);

 private:
  bool keytaken(const std::string& key);
};

struct erpdefn {
  std::string jobnumversion;  // the stored key (Jobnumver)
  std::string jobnum;         // job number without leading zeros
  std::string version;        // job version
  char16_t erptype = 0;       // link type
  std::string erpnum;         // the ERP's number
  std::string erpdate;        // yymmdd
  std::string erptime;        // hhnnss
  std::string erpkey;         // the ERP's key
};

class tzyerp : public tzytableprotocol<tzyerp, erpdefn> {
 public:
  static constexpr const char* zytablename = "erp";
  static constexpr int currentcolumns = 6;
  // Jobnumver holds the trimmed key: job number, version and link type.
  static const zytabledesc<erpdefn> description;

  tzyerplog* erplog = nullptr;      // set by the owner; none: no logging
  bool loadederpnumfound = false;   // result of the last findloadederpnum
  std::unique_ptr<StringList> erpnumaddedlist;  // ERP numbers added since opentable

  bool createerptable(tMysqlJardatabase& db);
  // Opens `erp` on its key, upgrading an older layout (reopened after it); write errors are
  // discarded; a new empty list of added numbers. Whether the table is open.
  bool opentable(const std::string& dbname);
  bool altertable();
  void close() override;

  std::string makekey();
  bool getself();
  // Column 0 the trimmed link key; an empty date or time becomes now (kept in d).
  void beforestore();
  void aftermap();
  bool readdata();

  // Links the job to the ERP number. False at once for a number added already while the table
  // is open. When the link of that job, version and type exists, its number is changed to
  // aerpnum and the result is false. Every call that writes is logged (process code "X" and the
  // type). The insert's result.
  [[nodiscard]] bool adderp(std::int64_t ajobnum, const std::string& aversion, const std::string& aerpnum,
              const std::string& aerpkey, char16_t aerptype);
  // The lab's job number of an ERP number (server query); empty when there is none.
  std::string findtesmaranum(const std::string& aerpnum);
  // The ERP number of a job, version and type (server query); empty when there is none.
  std::string finderpnum(std::int64_t ajobnum, const std::string& aversion, char16_t atype);
  // The same among the rows loaded; loadederpnumfound tells whether one was found.
  std::string findloadederpnum(std::int64_t ajobnum, const std::string& aversion, char16_t atype);

 private:
  bool linkonserver(const std::string& key);
};
