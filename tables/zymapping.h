// Code mappings `mappings`: the lab's own (internal) product codes and the codes of an
// outside party (external), such as a supplier's lens and coating codes or OPC codes. An
// external code (the key) occurs once; an internal code may have several external codes.
//
// A product mapping joins lens and coating into one code with "+" (just the lens when there
// is no coating), on both sides, and the descriptions likewise in the notes. Its type is "P";
// an OPC mapping's type is "O".
//
// The data application object keeps two objects: one opened on the internal code
// (openprimary) for findexternalmapping, one on the external code (opensecondary) for
// getself, findinternalmapping, recordmapping and recordopcmapping.
#pragma once

#include <string>

#include "tables/tableprotocol.h"

struct zymappingdefn {
  std::string internalcode;
  std::string externalcode;
  char16_t mappingtype = u' ';
  std::string notes;
};

class tzymapping : public tzytableprotocol<tzymapping, zymappingdefn> {
 public:
  static constexpr const char* zytablename = "mappings";
  static const zytabledesc<zymappingdefn> description;

  bool primaryopened = false;

  bool createmappingtable(tMysqlJardatabase& db);
  // Every row, on internalcode; true.
  bool openprimary(const std::string& dbname);
  // Every row, on externalcode; true.
  bool opensecondary(const std::string& dbname);

  std::string makekey() { return d.externalcode; }

  // The internal code of the external code (letter case ignored); empty when none.
  std::string findinternalmapping(std::string aexternal);
  // The external code of the internal code (letter case ignored); empty when none.
  std::string findexternalmapping(std::string ainternal);
  // The whole table as the rows; their number.
  int loadall();

  // Stores the product mapping of lens and coating and writes it at once. False when no
  // mapping is needed (a code missing, or both sides equal), when the external code is mapped
  // already (an existing mapping is never replaced) or when the row could not be stored.
  [[nodiscard]] bool recordmapping(std::string externallens, std::string externalcoat, std::string internallens,
                     std::string internalcoat, std::string alensdescrip, std::string acoatdescrip);
  // The same for an OPC mapping of one code.
  [[nodiscard]] bool recordopcmapping(std::string internallens, std::string externallens, std::string pnotes);

 private:
  [[nodiscard]] bool store();
};
