#include "tables/zycourier.h"

#include <cstdint>
#include <stdexcept>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "db/jartables.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "tables/zysqltext.h"
#include "base/caughtexception.h"

namespace sql = platform::sql;

namespace {

// n + 1 within the signed 32-bit range of the default counter.
std::int64_t nextdefault(std::int64_t n) {
  if (n >= INT32_MAX) throw std::range_error("Range check error: " + int64totext(n) + " + 1");
  return n + 1;
}

platform::SqlConnection* connectionof(tmysqljartable& table) {
  return table.cds ? table.cds->Connection() : nullptr;
}

}  // namespace

tzycourier::tzycourier()
    : errnotnumericstr("Next Service number is not numeric"),
      errnotallocatedstr("Next Service number is not allocated"),
      allocatelog(std::make_unique<StringList>()),
      usednumsnv(std::make_unique<tnamevaluelist>()) {
  usednumsnv->allowupdate = true;
  usednumsnv->upcasename = true;
}

tzycourier::~tzycourier() {
  try {
    allocatelog.reset();
    usednumsnv.reset();
  } catch (...) {
    logcaughtexception("Courier table close");
  }
}

bool tzycourier::createcouriertable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzycourier::openprimary(const std::string& dbname) {
  const bool result = opencolumn(dbname, 0);
  if (result && indexoftext(indexnames, "CourierNum") < 0 && !Addnewindex("Index2", "CourierNum"))
    Quicklog("Index2 not added " + lasterrmess());
  return result;
}

std::string tzycourier::MakeCourierSettingsid(const std::string& aid) {
  return "Courier_" + aid + "_";
}

void tzycourier::log(const std::string& s) {
  if (allocatelog) allocatelog->Add(s);
}

// ---- Sharing a number -------------------------------------------------------------------------

std::string tzycourier::GetTrackingNumber(const std::string& acourierid, const std::string& ayymmdd,
                                          const std::string& acusno,
                                          const std::string& aservicecode,
                                          const std::string& aorderid) {
  if (!zyrunsql(*this, [&](const platform::SqlConnection& c) {
        return "select * from " + sql::ident(tablename) + " where `OrderId` like " +
               sql::likeprefix(c, utf8mid(aorderid, 0, 10)) +
               " and " + zytextequals(c, "`CourierId`", utf8mid(acourierid, 0, 3)) +
               " and " + zytextequals(c, "`CourierService`", aservicecode) + " and " +
               zytextequals(c, "`Sent`", ayymmdd) + " and " +
               zytextequals(c, "`Customer`", acusno);
      }))
    return {};
  const int count = numberofrecords();
  if (count == 0 || !gotofirst()) return {};
  readdata();
  std::string result = d.CourierNum;
  if (maxperbox > 0 && count >= maxperbox) {
    if (count % maxperbox == 0) return {};
    std::string greatest;
    WhileNotEOF([&] {
      const std::string number = getfield(6);
      if (number > greatest) greatest = number;
    });
    result = greatest;
  }
  return result;
}

// ---- Allocation -------------------------------------------------------------------------------

void tzycourier::settingswritten(tzysettings& psettingstable) {
  const int saved = psettingstable.flushcount;
  if (!psettingstable.refresh()) log("Settings not read again " + psettingstable.lasterrmess());
  psettingstable.flushcount = saved;
}

std::string tzycourier::allocatenextdefnumber(const std::string& CourierCode,
                                              tzysettings& psettingstable) {
  std::string result;
  int attempts = 0;
  psettingstable.repeatlastsql = true;
  const std::string prefix = MakeCourierSettingsid(CourierCode);
  // Pending rows of both tables reach the server before the counter is locked.
  if (!forceflush() || !psettingstable.forceflush()) {
    log("Pending rows not stored " + prefix);
    return {};
  }
  zysettingscounter counter(connectionof(psettingstable), psettingstable.tablename,
                            uppertext(prefix + "Nextnum"));
  if (!counter.locked()) {
    log("Not locked " + prefix + " " + counter.error());
    return {};
  }
  std::string value = counter.value();
  log("Nextdef " + prefix + " " + value);
  const bool fresh = platform::trimmed(value).empty();
  if (fresh) value = defaultfirstnumber;
  if (!numericnotempty(value)) {
    log("Not numeric");
    showwarning("Not numeric", "");
    return {};
  }
  std::int64_t n = texttoint64(value);
  if (!fresh && n != 0) {  // the counter holds the number last handed out
    n = nextdefault(n);
    value = int64totext(n);
  }
  do {
    ++attempts;
    if (attempts > 1) jarsleep(attemptwait);
    if (n != 0) {
      if (!trackingnumberexists(CourierCode, value)) {
        log("Found");
        if (!counter.store(value)) {
          log("Not stored " + counter.error());
          break;
        }
        result = value;
      } else {
        n = nextdefault(n);
        value = int64totext(n);
        log("Move to " + value);
      }
    }
  } while (result.empty() && attempts < defattempts);
  if (!result.empty() && !counter.commit()) {
    log("Not committed " + counter.error());
    result.clear();
  }
  if (!result.empty() && !counter.joined()) settingswritten(psettingstable);
  return result;
}

std::string tzycourier::allocatenextservicenumber(const std::string& couriercode,
                                                  const std::string& servicecode,
                                                  tzysettings& psettingstable) {
  std::string result;
  lasterrcode = 0;
  int attempts = 0;
  psettingstable.repeatlastsql = true;
  const std::string prefix = MakeCourierSettingsid(couriercode);
  const std::string limit = psettingstable.findid(prefix + "Servicelast" + servicecode, "");
  if (!forceflush() || !psettingstable.forceflush()) {
    log("Pending rows not stored " + prefix + " " + servicecode);
    lasterrcode = 2;
    return {};
  }
  zysettingscounter counter(connectionof(psettingstable), psettingstable.tablename,
                            uppertext(prefix + "Servicenum" + servicecode));
  if (!counter.locked()) {
    log("Not locked " + prefix + " " + servicecode + " " + counter.error());
    lasterrcode = 2;
    return {};
  }
  std::string value = counter.value();
  log(prefix + " " + servicecode + " " + value);
  bool fresh = false;
  if (platform::trimmed(value).empty()) {
    // The default counter's number is handed out to this service (under both locks).
    value = allocatenextdefnumber(couriercode, psettingstable);
    log("Next def number " + couriercode + " " + value);
    fresh = true;
  }
  if (!numericnotempty(value)) {
    lasterrcode = value.empty() ? 2 : 1;
    return {};
  }
  std::int64_t n = texttoint64(value);
  if (!fresh && n != 0) {  // the counter holds the number last handed out
    ++n;
    value = int64totext(n);
  }
  const std::string key = prefix + "_" + servicecode;
  if (usednumsnv && usednumsnv->namepresent(key)) {
    const std::int64_t u = texttoint64(usednumsnv->getvalue(key));
    if (n <= u && u < n + 100) {
      log("Last used = " + int64totext(u));
      n = u + 1;
      value = int64totext(n);
    }
  }
  do {
    ++attempts;
    if (attempts >= 3) jarsleep(attemptwait);
    if (n != 0) {
      if (!trackingnumberexists(couriercode, value)) {
        log("Unused number");
        if (!counter.store(value)) {
          log("Not stored " + counter.error());
          break;
        }
        result = value;
        if (usednumsnv) usednumsnv->updatenamevalue(key, value);
      } else {
        ++n;
        value = int64totext(n);
        log("Increment to " + value);
      }
    }
    if (attempts > 4 && result.empty()) {
      value = lasttrackingnumber2(couriercode, servicecode, value);
      n = texttoint64(value) + 1;
      value = int64totext(n);
      if (!limit.empty() && texttoint64(limit) > n) {
        value = limit;
        lasterrcode = 2;
      }
      log("Loop > maxloops " + value);
    }
  } while (result.empty() && attempts < serviceattempts);
  if (!result.empty() && !counter.commit()) {
    log("Not committed " + counter.error());
    result.clear();
  }
  if (result.empty()) {
    lasterrcode = 2;
    return {};
  }
  if (!counter.joined()) settingswritten(psettingstable);
  return result;
}

std::string tzycourier::reportlasterror() {
  if (lasterrcode == 1) return errnotnumericstr;
  if (lasterrcode == 2) return errnotallocatedstr;
  return "Error code:" + inttotext(lasterrcode);
}

// ---- Numbers in use -----------------------------------------------------------------------------

bool tzycourier::exists(const std::string& acourierid, const std::string* servicecode,
                        const std::string& acouriernum) {
  return zyrunsql(*this,
                  [&](const platform::SqlConnection& c) {
                    std::string s = "select * from " + sql::ident(tablename) + " where " +
                                    zytextequals(c, "`CourierID`", acourierid) +
                                    " and `CourierNum` = " + sql::str(c, acouriernum);
                    if (servicecode)
                      s += " and " + zytextequals(c, "`CourierService`", *servicecode);
                    return s;
                  }) &&
         numberofrecords() > 0;
}

bool tzycourier::trackingnumberexists(const std::string& acourierid,
                                      const std::string& acouriernum) {
  return exists(acourierid, nullptr, acouriernum);
}

bool tzycourier::trackingnumberexists2(const std::string& acourierid,
                                       const std::string& ServiceCode,
                                       const std::string& acouriernum) {
  return exists(acourierid, &ServiceCode, acouriernum);
}

std::string tzycourier::highest(const std::string& acourierid, const std::string* servicecode,
                                const std::string& acouriernum) {
  if (!zyrunsql(*this, [&](const platform::SqlConnection& c) {
        std::string s = "select * from " + sql::ident(tablename) + " where " +
                        zytextequals(c, "`CourierID`", acourierid) + " and `CourierNum` >= " +
                        sql::str(c, acouriernum);
        if (servicecode) s += " and " + zytextequals(c, "`CourierService`", *servicecode);
        return s;
      }) ||
      numberofrecords() == 0)
    return acouriernum;
  StringList numbers;
  numbers.SetSorted(true);
  numbers.SetDuplicates(platform::Duplicates::Ignore);
  WhileNotEOF([&] { numbers.Add(getfield(6)); });
  return numbers.Count() > 0 ? numbers[numbers.Count() - 1] : acouriernum;
}

std::string tzycourier::lasttrackingnumber(const std::string& acourierid,
                                           const std::string& acouriernum) {
  return highest(acourierid, nullptr, acouriernum);
}

std::string tzycourier::lasttrackingnumber2(const std::string& acourierid,
                                            const std::string& ServiceCode,
                                            const std::string& acouriernum) {
  return highest(acourierid, &ServiceCode, acouriernum);
}

// ---- Selections ---------------------------------------------------------------------------------

int tzycourier::selection(const std::string& column1, const std::string& value1,
                          const std::string& column2, const std::string& value2) {
  return zyrunsql(*this,
                  [&](const platform::SqlConnection& c) {
                    std::string s = "select * from " + sql::ident(tablename) + " where " +
                                    zytextequals(c, sql::ident(column1), value1);
                    if (!column2.empty())
                      s += " and " + zytextequals(c, sql::ident(column2), value2);
                    return s;
                  })
             ? numberofrecords()
             : 0;
}

int tzycourier::LoadJobs(const std::string& ayymmdd, const std::string& CourierCode) {
  return selection("Sent", ayymmdd, "CourierID", CourierCode);
}

int tzycourier::LoadJobsForAccount(const std::string& ayymmdd, const std::string& account) {
  return selection("Sent", ayymmdd, "Customer", account);
}

int tzycourier::LoadOrderid(const std::string& aOrderid) {
  return selection("OrderId", aOrderid, "", "");
}

const zytabledesc<Courierdefn> tzycourier::description{
    "courier",
    {{"OrderID", sqlcharnotnull(40), &Courierdefn::OrderID, zykey},
     {"Sent", sqlcharnull(6), &Courierdefn::Sent},
     {"Customer", sqlvarcharnull(10), &Courierdefn::Customer},
     {"Jobnum", sqlint(10), &Courierdefn::Jobnum},
     {"Postcode", sqlvarcharnull(10), &Courierdefn::Postcode},
     {"CourierID", sqlvarcharnull(3), &Courierdefn::CourierID},
     {"CourierNum", sqlvarcharnull(20), &Courierdefn::CourierNum},
     {"CourierService", sqlvarcharnull(12), &Courierdefn::CourierService},
     {"CourierStatus", sqlvarcharnull(4), &Courierdefn::CourierStatus}}};
