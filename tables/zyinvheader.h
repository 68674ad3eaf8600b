// The stock level table `inv_header`: one row per inventory code with its level split into a
// pick part and an overstock part, its bins, suppliers, reorder settings and count history.
// The split is derived when a row is read and kept consistent by setpicklevel and
// setoverstocklevel; a row whose overstock bin is its pick bin is stored without one. Codes of
// newly added rows can be logged to a file.
#pragma once

#include <memory>
#include <string>

#include "platform/stringlist.h"
#include "tables/tableprotocol.h"

struct invheaderdefn {
  std::string code;
  std::string description;
  std::string category;
  int packqty = 0;
  int packunit = 0;
  int currlevel = 0;  // pick part plus overstock part
  int available = 0;
  int reordermethod = 0;
  int safetylevel = 0;
  int triggerlevel = 0;
  int minorderqty = 0;
  std::string Supplier1;
  int Supplier1lead = 0;
  double Supplier1cost = 0;
  double Supplier1lastcost = 0;
  std::string Supplier2;
  int Supplier2lead = 0;
  double Supplier2cost = 0;
  double Supplier2lastcost = 0;
  std::string Bin;
  double CalcAveragecost = 0;
  std::string Lastreorderyymmddhhmmss;
  int MaxTriggerx = 0;
  std::string Cat1, Cat2, Cat3, Cat4, Cat5, Cat6;
  std::string Labnumber;
  int Maxlevel = 0;
  std::string Createddate;  // yymmddhhnn
  int Prodstatus = 0;
  int Overstocklevel = 0;
  std::string Overstockbin;
  int Picklevel = 0;         // derived on read, never stored
  std::string Pickfrombin;   // derived on read, never stored
  std::string Expectdate;
  bool ZeroCounted = false;  // stored "1"/"0"; only "1" reads as true
  std::string Lastcounted;

  // The other bin of the item: the overstock bin for the pick bin, the pick bin for the
  // overstock bin (compared without case; the second test wins when both match).
  std::string otherbin(const std::string& abin) const;
  // The bin a quantity is taken from (aqty > 0) or put back into (aqty < 0).
  std::string pickfrombin2(int aqty) const;
};

class tzyinvheader : public tzytableprotocol<tzyinvheader, invheaderdefn> {
 public:
  static constexpr const char* zytablename = "inv_header";
  static constexpr bool zypositional = true;
  static constexpr int currentcolumns = 38;
  static constexpr int codewidth = 40;
  static const zytabledesc<invheaderdefn> description;

  int codefieldlen = 0;
  std::string newlogname;
  std::unique_ptr<StringList> newloglist;
  int newlogflushcount = 0;
  bool lognewrecords = false;

  bool createinvheadertable(tMysqlJardatabase& db) { return createdescribed(db); }
  bool openprimary(const std::string& dbname);
  bool altertable();
  int findcodefieldlen();

  // The key: the upper-cased code.
  std::string makekey() { return uppertext(d.code); }
  bool readcode(const std::string& acode);
  bool readdata();
  [[nodiscard]] bool adddata();
  [[nodiscard]] bool updatedata();
  bool loadit(const std::string& acode);
  bool loadrecords(const std::string& acode);

  void setpicklevel(int x);
  void setoverstocklevel(int x);

  void setlognewrecords(const std::string& alogname, int alogflushcount);
  void writetonewlog();
  // Appends the waiting codes to the log file; a file that cannot be written keeps them for
  // the next flush (false).
  bool flushnewlog();
  void closenewlog();

  void aftermap();
  void beforestore();
};
