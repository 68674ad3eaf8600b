// Customs classification: TEoriobj sorts the goods of jobs into customs classes, totals their
// value per class and gives each class the commodity code and description of the customer's
// customs area.
//
// Customers are grouped into areas by their EORIArea and EORIBox fields. Lenses are classed
// by single vision ("LensSV") or multifocal ("LensMF") followed by the country of origin of
// their manufacturer (setting "EORIOrigin" + manufacturer); spectacles, empty frames, semi-
// finished and finished lenses, cases, cloths and cleaners have classes of their own. The
// commodity of a class in an area is the setting "EORICode" + area + class ("code:description"),
// by default the class itself with its default description.
//
// A job is read from the current rows of the lab data module's orders and jobs objects. The
// per-class totals accumulate over processjob until clearsales; getcommoditycodes writes them
// as "|"-separated output fields.
#pragma once

#include <memory>
#include <string>

#include "base/qzrtypes.h"
#include "base/tnamevaluelist.h"
#include "services/Salesobj.h"

class tQZRDatadefn;
class TQZRDataModule;

class TEoriobj {
 public:
  TEoriobj();
  ~TEoriobj();
  TEoriobj(const TEoriobj&) = delete;
  TEoriobj& operator=(const TEoriobj&) = delete;

  StringList originlist;       // one origin per manufacturer; never empty after loadorigins
  StringList manuforiginlist;  // manufacturer=origin
  StringList arealist;         // sorted, duplicates ignored
  tnamevaluelist areanv;       // area to accounts joined by ";"
  tnamevaluelist areabox;      // area:box to accounts joined by ";"
  tnamevaluelist commoditiesnv;  // area + class to "code:description"
  tsalelistobj sales;          // per-class totals of the jobs processed so far
  tsalesobj* SO = nullptr;     // the totals line read last (not owned)
  std::string plasticframestr, plasticcoldstr, plasticsafetystr;
  double totalnett = 0;
  int totalqty = 0;
  std::string plinenostr, pcodestr, pdescripstr, pqtystr, pnettstr;

  // Areas from the customer table's rows (only while none are known), then origins and
  // commodities.
  void generateareas(tQZRDatadefn& qzr);
  void loadorigins(tQZRDatadefn& qzr);
  void loadcommodities();
  void findcommodity(const std::string& areacode, const std::string& classcode,
                     std::string& usedescrip, std::string& usecode) const;
  static void finddescripforcode(const std::string& acode, std::string& text);
  void getorigin(const std::string& manuf, std::string& text) const;
  // Adds the current job of the lab data module (QZRDataModule, or dm when given) to the
  // per-class totals. Raises nothing on a missing module: the job then adds nothing.
  void processjob(tQZRDatadefn& qzr, TQZRDataModule* dm = nullptr);
  void getcommoditycodes(const std::string& areacode);
  // False, with the line and the reason in the session log, when the walk stopped early.
  [[nodiscard]] static bool makeEoriSummary(const StringList& EoriCodes, const StringList& EoriDescrip,
                              StringList* EoriSummaryList, const StringList& QtyList,
                              const StringList& PricesList);
  void clearsales();
  void clearoutputs();

 private:
  void enter(const std::string& area, const std::string& classcode);
  void addclass(const std::string& classcode, int jobs, double value);
};

// The lookups of the common record: the customs object is made on first use (its areas built
// with the current customer remembered and read back afterwards); getEoriCommodity processes
// the current job and gives its commodity codes for the area. A lookup that raises gives empty
// codes, writes the reason to the session log and, when error is given, sets it there (error
// is emptied otherwise).
void CheckEORIOpen(tQZRDatadefn& qzr);
std::string getEoriCommodity(tQZRDatadefn& qzr, const std::string& areacode,
                             std::string* error = nullptr);
