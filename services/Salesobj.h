// Running sales totals per product code: tsalesobj is one line of totals, tsalelistobj an
// ordered list of such lines addressed by product code, with a description per code.
//
// The code list is sorted and holds one line per code: code=index|description, the index
// addressing the code's totals in `sales` (so adding a code never moves existing totals). A
// cleared code's line becomes "_delete<index>=" and navigation skips it.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/qzrtypes.h"

using tSalesAttr = std::array<int, 11>;  // attributes 1..10 (index 0 unused)

class tsalesobj {
 public:
  double alist = 0;
  double anett = 0;
  double acost = 0;
  double atypecost = 0;
  double apost = 0;
  int ajobs = 0;
  int aqty = 0;
  std::string acode;
  int apricelist = 0;
  bool foc = false;
  tSalesAttr attr{};

  // Amounts, jobs, quantity, foc and attributes zeroed, the code emptied; the price list kept.
  void clear();
  // Adds the other line's five amounts, quantity and jobs.
  void add(const tsalesobj& x);
  void update(int pqty, int pjobs, int ppricelist, const std::string& pcode, double ppost,
              double pcost, double pnett, double plist);
  void update2(int pqty, int pjobs, int ppricelist, const std::string& pcode, double ppost,
               double ptypecost, double pcost, double pnett, double plist);
  double margin() const { return anett - acost - atypecost; }
  // Attribute 1..10; any other number stores into attribute 1.
  void setattr(int attnum, int attval);
  void setfoc() { foc = true; }
};

class tsalelistobj {
 public:
  tsalelistobj();
  ~tsalelistobj();

  StringList codelist;  // sorted, no duplicates
  std::vector<std::unique_ptr<tsalesobj>> sales;
  int lastrow = -1;  // the line changed by the last update
  int currptr = 0;   // navigation position in codelist
  int salesptr = 0;  // index decoded from the last code line read
  double totalnett = 0;
  int totalqty = 0;
  std::string salesdescrip;
  bool firsttimeonly = false;  // an update of a listed code changes nothing

  // The sales index of the code (setting salesptr and salesdescrip), -1 when not listed.
  int findit(const std::string& acode);
  // Adds a code that is not listed; its sales index.
  int addcode(const std::string& acode, const std::string& adescrip);
  void update(const std::string& acode, const std::string& adescrip, int apricelist, int ajobs,
              int aqty, double apost, double acost, double anett, double alist);
  void update2(const std::string& acode, const std::string& adescrip, int apricelist, int ajobs,
               int aqty, double apost, double atypecost, double acost, double anett,
               double alist);
  // Zeroes the code's totals and marks its line deleted.
  void clear(const std::string& acode);
  bool deleted(int aptr) const;
  int count() const { return static_cast<int>(sales.size()); }

  bool gotofirst();
  bool gotolast();
  bool gotonext();
  bool gotoprev();
  // The line at currptr; false (with the warning "Error - cannot find record for <code>" when
  // the line's totals are missing or carry another code) when there is none.
  bool readcurrent(std::string& pcode, std::string& pdescrip, tsalesobj*& mysalesobj);
  // Frees every line and empties both lists; false when freeing failed.
  bool reset();
  // The line of the last update only.
  void setlastrowasfoc();
  void setlastrowattribute(int attnum, int attval);

  // The value part of a code line: index|description (a description holding "|" quoted).
  void encodeline(std::string& text) const;
  void decodeline(const std::string& text);

 private:
  template <class Apply>
  void accumulate(const std::string& acode, const std::string& adescrip, Apply apply);
};
