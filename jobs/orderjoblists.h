// What the order-and-session object makes of its current order in the job store: the orders
// row of a new order, the job lists of one account or several, a one-line summary of the
// lenses and treatments, and the supplier order lines (through the supplier line builder).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/qzrtypes.h"

class tQZRDatadefn;
class TDBorder;
class tradiilist;

// Prepares the orders row of a new order in pdborder.orderrec: the session's account, the
// reference, entry stamp (12 digits when the table keys orders by it, else 10), order key,
// tray, and with fullmode the job data as CR LF lines. Storing the row is the caller's.
void makeneworderrec(tQZRDatadefn& q, TDBorder& pdborder, bool fullmode);
// Fills q.JobsEnteredlist with the orders of accno (every order for ""): all of them for days
// below 0, else those of the last days days. The number listed; -1 without a database, the
// list then unchanged.
int makejoblist(tQZRDatadefn& q, const std::string& accno, int days, bool selectall);
// The same for the orders of the listed accounts.
int makejoblist(tQZRDatadefn& q, const StringList& Accountlist);
// The wholesale job list lists nothing: always 0.
int makewholesalejoblist(tQZRDatadefn& q, const std::string& accno);
// Lens and coating descriptions (the left ones only when they differ), "HAS TINT", "HAS UV",
// joined by ":".
std::string makefeatures(tQZRDatadefn& q);

// The supplier order-line builders. The supplier formats install the real ones; the default
// only records each call.
class tsupplierlinebuilder {
 public:
  virtual ~tsupplierlinebuilder() = default;
  virtual void buildanglocsv(tQZRDatadefn& q, std::string& rightstr, std::string& leftstr, const std::string& pjobnum,
                             const std::string& altname, const std::string& suppacc) = 0;
  virtual void buildgeneralcsv(tQZRDatadefn& q, std::string& rightstr, std::string& leftstr,
                               const std::string& suppacc, tradiilist& rightlist, tradiilist& leftlist,
                               const std::string& altname, int xpoints) = 0;
  virtual void buildconantcsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc,
                              const std::string& altname, const std::string& frameed,
                              const std::string& patterntype, bool senddia, int layout) = 0;
  virtual void buildconant2csv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc,
                               const std::string& altname, const std::string& frameed,
                               const std::string& patterntype, bool senddia) = 0;
  virtual void buildWanxincsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc,
                              const std::string& altname, const std::string& frameed,
                              const std::string& patterntype, bool senddia) = 0;
  virtual void buildUniversecsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc,
                                const std::string& altname, const std::string& frameed,
                                const std::string& patterntype, bool senddia) = 0;
  virtual void buildVuecsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc,
                           const std::string& altname, const std::string& frameed, const std::string& pjobnum) = 0;
};

// Records every call as the builder's name followed by its arguments joined by "|"; leaves
// the out texts as they are.
class trecordingsupplierlines : public tsupplierlinebuilder {
 public:
  std::vector<std::string> calls;
  void buildanglocsv(tQZRDatadefn& q, std::string& rightstr, std::string& leftstr, const std::string& pjobnum,
                     const std::string& altname, const std::string& suppacc) override;
  void buildgeneralcsv(tQZRDatadefn& q, std::string& rightstr, std::string& leftstr, const std::string& suppacc,
                       tradiilist& rightlist, tradiilist& leftlist, const std::string& altname, int xpoints) override;
  void buildconantcsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                      const std::string& frameed, const std::string& patterntype, bool senddia, int layout) override;
  void buildconant2csv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                       const std::string& frameed, const std::string& patterntype, bool senddia) override;
  void buildWanxincsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                      const std::string& frameed, const std::string& patterntype, bool senddia) override;
  void buildUniversecsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                        const std::string& frameed, const std::string& patterntype, bool senddia) override;
  void buildVuecsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                   const std::string& frameed, const std::string& pjobnum) override;
};

// The builder in use; never null (the recording one until another is installed).
tsupplierlinebuilder& supplierlinebuilder();
// Installs a builder (not owned); nullptr returns to the recording one.
void setsupplierlinebuilder(tsupplierlinebuilder* builder);

void makeanglocsv(tQZRDatadefn& q, std::string& rightstr, std::string& leftstr, const std::string& pjobnum,
                  const std::string& altname, const std::string& suppacc);
void makegeneralcsv(tQZRDatadefn& q, std::string& rightstr, std::string& leftstr, const std::string& suppacc,
                    tradiilist& rightlist, tradiilist& leftlist, const std::string& altname, int xpoints);
void makeconantcsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                   const std::string& frameed, const std::string& patterntype, bool senddia);
void makeconant2csv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                    const std::string& frameed, const std::string& patterntype, bool senddia);
void makeWanxincsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                   const std::string& frameed, const std::string& patterntype, bool senddia);
void makeUniversecsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                     const std::string& frameed, const std::string& patterntype, bool senddia);
void makeVuecsv(tQZRDatadefn& q, std::string& csvstr, const std::string& suppacc, const std::string& altname,
                const std::string& frameed, const std::string& pjobnum);
