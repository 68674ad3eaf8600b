// The stock movement table `inv_tx`: one row per movement of one inventory code, keyed by the
// upper-cased code followed by the 12-digit stamp. Two movements of one code written through
// this object in one second are kept apart by waiting a second (the layer's sleeper), and when
// the clock has not moved on by then, by the second after the last stamp; a clash with a row
// written elsewhere is tried again a second later (a few times). A stamp never goes back, so
// a code's movements sort in the order they were made. Movements can be logged to a delimited
// text file.
#pragma once

#include <memory>
#include <string>

#include "platform/stringlist.h"
#include "tables/tableprotocol.h"

struct invtxdefn {
  std::string keycode;
  std::string prodcode;
  char16_t txtype = 0;
  int Txnum = 0;
  int Qty = 0;
  int NewLevel = 0;
  std::string DateTime;  // yymmddhhnnss
  double Cost = 0;
  std::string Reference;
  std::string Supplier;
  std::string OperatorID;
  std::string txid;
  int Linenum = 0;
};

class tzyinvtx : public tzytableprotocol<tzyinvtx, invtxdefn> {
 public:
  static constexpr const char* zytablename = "inv_tx";
  static constexpr bool zypositional = true;
  static constexpr int codewidth = 52;
  static constexpr int supplierwidth = 16;
  static constexpr int txidwidth = 42;
  static constexpr int oldtxidwidth = 30;
  static constexpr int currentcolumns = 12;
  // Writes of one movement before it counts as refused (each a second later than the last).
  static constexpr int stampattempts = 5;
  static const zytabledesc<invtxdefn> description;

  tzyinvtx() = default;
  ~tzyinvtx() override;

  int codefieldlen = 0;
  int supplierfieldlen = 0;
  std::string lastprodcodeadded;
  std::string lastdatetimeadded;
  std::string overridetime;
  bool writelogging = false;
  std::string logname;
  std::unique_ptr<StringList> loglist;
  int logflushcount = 0;
  int lasttxnum = 0;
  int txlinenum = 0;

  bool createinvtxtable(tMysqlJardatabase& db) { return createdescribed(db); }
  bool openprimary(const std::string& dbname);
  bool altertable();
  int findcodefieldlen() { return fieldwidth(0); }
  int findsupplierfieldlen() { return fieldwidth(7); }

  std::string makekey();
  // The clock's stamp for a movement of code; for the code of the last movement written, never
  // that movement's stamp or an earlier one (the second after it instead).
  std::string nowstamp(const std::string& code) const;
  bool getself();
  bool readdata();
  [[nodiscard]] bool adddata();
  [[nodiscard]] bool updatedata();
  void loadfields();
  void settxlinenum(int anum);

  bool loadlasttxforitem(const std::string& Acode, const std::string& adate);
  bool loadlasttxforitem2(const std::string& Acode, const std::string& adate);
  bool loadlasttxforitems(const StringList& Acodelist, const std::string& adate);
  bool loadlasttxforitems2(const StringList& Acodelist, const std::string& adate);
  bool loadtxbetweendates(const std::string& Fromdate, const std::string& todate);

  void set_logging(const std::string& alogname, int alogflushcount);
  void writetolog();
  // Writes the waiting lines once enough have gathered; a file that cannot be written keeps
  // them for the next flush (false).
  bool flushlog();
  bool forceflushlog();
  bool closelog();

 private:
  int fieldwidth(int column);
  void fillstamp();
  bool lastqueries(const StringList& codes, const std::string& adate, bool sametime);
};
