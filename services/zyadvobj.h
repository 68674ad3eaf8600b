// The promotion business object `tAdvObj`: opens the four promotion tables (adv_name,
// adv_basket, adv_customer, adv_trail) into the data application object, keeps product
// look-up lists for screens that show products by description, finds the lens price a scheme
// gives, writes membership changes with their trail lines and totals each customer's use of
// each scheme.
//
// Trail lines that belong to no job ("C" comments, "M" memberships) carry a stamp, the number
// yymmddhhnn of the local time, in place of the job number (a 64-bit column). Their line numbers
// run per stamp: a stamp this object has not used yet starts after the highest line stored for
// it, and a line whose key is taken (another workstation in the same minute) takes the next
// number, so no line is lost.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/tnamevaluelist.h"
#include "catalogue/lensdetail.h"
#include "catalogue/treatdetail.h"
#include "tables/zyadv.h"

class tAdvObj {
 public:
  tAdvObj();

  bool Advname = false, AdvBasket = false, Advcustomer = false, Advtrail = false;
  bool Advopened = false;
  lens_detaildefn lensdetail;
  treatdetaildefn treatdetail;
  std::int64_t lastjobnum = 0;
  int lastlinenum = 0;
  std::string Advuser;
  tnamevaluelist usagenv;            // customer:scheme = units used
  tnamevaluelist producttypelist;    // description = type letter
  tnamevaluelist productcodelist;    // description = type letter + code
  tnamevaluelist productdescriplist;  // type letter + code = description

  void OpenAdv(const std::string& userid);
  void CloseAdv();
  [[nodiscard]] bool flush();

  // One "C" line: "[" + user + "]" + s. False when it could not be written.
  [[nodiscard]] bool Addtrailcomment(const std::string& pname, const std::string& s,
                                     const std::string& Acust);
  void getproductdescrip(char producttype, const std::string& productcode, std::string& descrip);
  char getproducttype(const std::string& pdescrip);
  void getproductcode(const std::string& pdescrip, std::string& result);
  void getdescrip(const std::string& pcode, std::string& result);
  // The scheme's price rows become the prices table object's result.
  void loadpromoprices(const std::string& promopricecode, const std::string& promotreatpricecode);
  double getpriceforpromo(const std::string& promoname);
  void generateusage();
  // Adds or changes a membership and writes its trail lines. False when a write failed.
  [[nodiscard]] bool updatecustomer(const advcustomerdefn& c, const std::string& preason,
                                    bool updateused);
  [[nodiscard]] bool updatebasket(const std::string& apromo, const std::string& acode);

  // The stamp of now: yymmddhhnn as a number.
  static std::int64_t trailstamp();
  // A price-list code: a number becomes its last four digits, zero-padded; "P" in front.
  static std::string promopricecode(const std::string& code);

 private:
  // Appends the trail row buffer as a line of the stamp; false when it could not be written.
  bool appendtrailline();
};
