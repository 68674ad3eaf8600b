// The courier table `courier`: for each order sent by courier, the courier, the service and
// the tracking (consignment) number used, with the day sent and the customer; and the
// allocation of tracking numbers.
//
// Numbers come from counters in the settings table (prefix "Courier_" + courier code + "_"):
//   prefix + "Nextnum"                 the courier's default counter
//   prefix + "ServiceNum" + service    the service's counter
//   prefix + "Servicelast" + service   a number that replaces a fallback candidate below it
// A counter holds the number it last handed out. An allocation is one draw from its counter
// row (zydrawcounter, one write unit on the settings table's connection): under the row's
// lock it takes the next number that no courier row uses, writes it back and commits, so a
// number is never handed out twice, also not by two workstations at once; a workstation that
// finds the counter locked waits for the other. A draw whose COMMIT answer was lost is handed
// out once the server says it is stored, and is otherwise not handed out at all (the log says
// "not known"); the next allocation goes on from what the server holds. A service counter
// started from the default counter draws that number within its own draw, so both counters
// are written together or neither is. An empty default counter starts at 1000. Up to maxperbox orders of one customer on one day and
// courier service share one tracking number (GetTrackingNumber).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/tnamevaluelist.h"
#include "db/writeunit.h"
#include "tables/tableprotocol.h"
#include "tables/zysettings.h"

struct zycounterdraw;

struct Courierdefn {
  std::string OrderID;
  std::string Sent;  // yymmdd
  std::string Customer;
  int Jobnum = 0;
  std::string Postcode;
  std::string CourierID;
  std::string CourierNum;  // tracking number
  std::string CourierService;
  std::string CourierStatus;
};

class tzycourier : public tzytableprotocol<tzycourier, Courierdefn> {
 public:
  static constexpr const char* zytablename = "courier";
  static constexpr const char* defaultfirstnumber = "1000";
  static constexpr int defattempts = 4;
  static constexpr int serviceattempts = 6;
  static constexpr int attemptwait = 100;  // milliseconds
  static const zytabledesc<Courierdefn> description;

  tzycourier();
  ~tzycourier() override;

  int lasterrcode = 0;  // last service allocation: 0 none, 1 not numeric, 2 not allocated
  std::string errnotnumericstr;
  std::string errnotallocatedstr;
  int maxperbox = 1000;  // orders that may share one tracking number
  std::unique_ptr<StringList> allocatelog;      // allocation trace lines
  std::unique_ptr<tnamevaluelist> usednumsnv;   // last number per courier and service here

  bool createcouriertable(tMysqlJardatabase& db);
  // Opens `courier` on its key and adds the index on CourierNum when missing.
  bool openprimary(const std::string& dbname);

  std::string makekey() { return d.OrderID; }

  // "Courier_" + aid + "_".
  std::string MakeCourierSettingsid(const std::string& aid);
  // The tracking number an order shares with the other orders of its account (the first 10
  // characters of the order id), courier, service, day and customer; empty when a new number
  // must be allocated (none yet, or the shared number has maxperbox orders).
  std::string GetTrackingNumber(const std::string& acourierid, const std::string& ayymmdd,
                                const std::string& acusno, const std::string& aservicecode,
                                const std::string& aorderid);
  // The next number of the courier's default counter (1000 first); empty when it is not
  // numeric (the user is warned "Not numeric"), when four candidates are in use, when the
  // counter could not be locked or written, or when whether the number is stored is not known
  // (the server's failure is the error said).
  std::string allocatenextdefnumber(const std::string& CourierCode, tzysettings& psettingstable);
  // The next number of the service's counter (started from the default counter when empty);
  // empty with lasterrcode set when none could be allocated.
  std::string allocatenextservicenumber(const std::string& couriercode,
                                        const std::string& servicecode,
                                        tzysettings& psettingstable);
  std::string reportlasterror();

  bool trackingnumberexists(const std::string& acourierid, const std::string& acouriernum);
  bool trackingnumberexists2(const std::string& acourierid, const std::string& ServiceCode,
                             const std::string& acouriernum);
  // The highest number (text order) of the courier's at or after acouriernum; acouriernum when
  // there is none.
  std::string lasttrackingnumber(const std::string& acourierid, const std::string& acouriernum);
  std::string lasttrackingnumber2(const std::string& acourierid, const std::string& ServiceCode,
                                  const std::string& acouriernum);

  // Selections; the row counts.
  int LoadJobs(const std::string& ayymmdd, const std::string& CourierCode);
  int LoadJobsForAccount(const std::string& ayymmdd, const std::string& account);
  int LoadOrderid(const std::string& aOrderid);

 private:
  void log(const std::string& s);
  bool exists(const std::string& acourierid, const std::string* servicecode,
              const std::string& acouriernum);
  std::string highest(const std::string& acourierid, const std::string* servicecode,
                      const std::string& acouriernum);
  int selection(const std::string& column1, const std::string& value1, const std::string& column2,
                const std::string& value2);
  // The settings object shows the counters written on the server.
  void settingswritten(tzysettings& psettingstable);
  // allocatenextdefnumber with the outcome of its draw (an allocation within another one
  // decides by it whether the outer draw is to be redone).
  std::string defnumber(const std::string& CourierCode, tzysettings& psettingstable,
                        db::writeresult& outcome);
  // One draw from the settings counter id (zydrawcounter); next is given the stored value and
  // returns the number to store, or raises db::writerefusal. An error of next's other than
  // the server's (a range error) refuses the draw and is raised again once it is undone. A
  // draw not stored is logged ("Not locked", "Not stored" or "Not known" + what); joined
  // tells whether it ran within a transaction already open.
  zycounterdraw drawcounter(tzysettings& psettingstable, const std::string& id,
                            const std::string& what,
                            const std::function<std::string(const std::string&)>& next,
                            bool& joined);
};
