// The OPC code table `inv_opc`: one row per ordering code of a supplier with the form letter of
// the product, the inventory code it stands for and where the link came from. The stock engine
// keeps a primary cursor on the OPC code and a second one on the inventory code, so a link is
// looked up both ways.
#pragma once

#include <string>

#include "platform/stringlist.h"
#include "tables/tableprotocol.h"

struct invopcdefn {
  std::string OPCcode;
  char16_t OPCForm = 0;
  std::string InvheaderKey;
  std::string OPCSource;
};

class tzyinvOPC : public tzytableprotocol<tzyinvOPC, invopcdefn> {
 public:
  static constexpr const char* zytablename = "inv_opc";
  static const zytabledesc<invopcdefn> description;

  bool createinvopctable(tMysqlJardatabase& db) { return createdescribed(db); }
  // Opens the table on the OPC code; the open state.
  bool openprimary(const std::string& dbname);
  // Opens the table without a row limit on the inventory code; the open state.
  bool opensecondary(const std::string& dbname);

  // The keys: the OPC code, and the inventory code, upper-cased and trimmed.
  std::string makekey();
  std::string makekey2();
  bool getself2();
  [[nodiscard]] bool adddata();

  std::string findinvencodeforopc(const std::string& acode);
  // The inventory code of exactly this OPC code (case and blanks count).
  std::string readinvencode(const std::string& aOPC);
  std::string findOPCcode(const std::string& acode);
  // The rows whose inventory code begins with aformid + "-" + acode.
  bool readopcforlens(const std::string& acode, const std::string& aformid);
  bool readopcforlenscode(const std::string& acode, const std::string& adia,
                          const std::string& asph, const std::string& acyl);
  int readallopcrecords();
  // The rows whose inventory code, or OPC code, is one of the list; 0 for an empty list
  // (no statement runs).
  int readopcfromlist(const StringList& invheaderlist);
  int readopcs(const StringList& opclist);

 private:
  int readinlist(const std::string& column, const StringList& list);
};
