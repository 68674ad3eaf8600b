// The consignments of the lab: stock held apart for a customer or supplier. Each consignment
// has a code, a name and the customer accounts it serves, kept in the settings table as
// "*CONSIGN_" + code = name and "*CONSIGNC_" + code = the account text (one or more accounts
// separated by ";", ",", ":", "|" or blanks). The stock itself lies in the consignment table.
#pragma once

#include <string>

#include "base/qzrtypes.h"

class tconsignmentconfig {
 public:
  static constexpr const char* nameprefix = "*CONSIGN_";
  static constexpr const char* accountprefix = "*CONSIGNC_";

  StringList codematch;
  StringList valuematch;
  StringList acccodematch;
  StringList accvaluematch;
  bool dataloaded = false;

  // Reads both families from the settings once (until clear or savedata).
  void finddata();
  // Replaces both families in the settings by the lists; false when they could not be written.
  [[nodiscard]] bool savedata();
  void clear();
  void addconsignment(const std::string& acode, const std::string& adescrip);
  void addcustomer(const std::string& acode, const std::string& aaccount);
  // The consignment codes serving the account, joined by ":"; whole accounts are compared.
  std::string hasconsignment(const std::string& acusno) const;
  // "Head Office" for an empty code, the listed name, or the code itself.
  std::string findconsignmentname(const std::string& acode) const;
  // The accounts of an account text.
  static StringList splitaccounts(const std::string& accounttext);
};
