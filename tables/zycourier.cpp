/*
 * Hands out tracking numbers and tells which are in use, on top of the `courier` rows. An order
 * first looks for a number to share; when there is none, a number is allocated from a settings
 * counter. Both allocators flush pending rows, then give drawcounter a callback that turns the
 * stored value into the next unused number, checking candidates through exists. A service draw may
 * run a default draw inside itself. Lookups and selections run as this object's own query, so each
 * replaces the rows selected before.
 */
#include "tables/zycourier.h"

#include <cstdint>
#include <exception>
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
  // The limit is tested before adding, so 2147483646 still gives 2147483647 and 2147483647 raises.
  // Within a draw, drawcounter lets the draw be undone first and then raises the error again to
  // the caller.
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

// The lists are released inside the try so that an error is logged; an exception leaving a
// destructor would end the program.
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

// A missing index is not a failed open: the `CourierNum` lookups find the same rows without it, so
// the failure is logged and the result of the open is kept.
bool tzycourier::openprimary(const std::string& dbname) {
  const bool result = opencolumn(dbname, 0);
  if (result && indexoftext(indexnames, "CourierNum") < 0 && !addopenindex("Index2", "CourierNum"))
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
  // The courier code is cut to 3 characters, the width of the `CourierID` column, so that a longer
  // code still finds its rows.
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
  // Numbers fill up one after another. With maxperbox 1000, 999 rows share the first row's number,
  // 1000 rows mean it is full and the answer is empty, and 1001 rows mean a second number was
  // started, so the greatest one is shared. A maxperbox of 0 or less sets no limit.
  if (maxperbox > 0 && count >= maxperbox) {
    if (count % maxperbox == 0) return {};
    std::string greatest;
    WhileNotEOF([&] {
      // Field 6 is `CourierNum`, counted from 0 in the order of description. Moving that column
      // breaks this loop and the one in highest.
      const std::string number = getfield(6);
      if (number > greatest) greatest = number;
    });
    result = greatest;
  }
  return result;
}

// ---- Allocation -------------------------------------------------------------------------------

void tzycourier::settingswritten(tzysettings& psettingstable) {
  // flushcount is put back, so reading the counters again leaves the caller's setting as it was. A
  // failed read is only logged, since the number is already stored.
  const int saved = psettingstable.flushcount;
  if (!psettingstable.refresh()) log("Settings not read again " + psettingstable.lasterrmess());
  psettingstable.flushcount = saved;
}

// The callback may run more than once, or not at all when the counter row cannot be locked. locked
// and raised carry what happened inside it to the code after the draw, which picks the log line
// and the error from them.
zycounterdraw tzycourier::drawcounter(tzysettings& psettingstable, const std::string& id,
                                      const std::string& what,
                                      const std::function<std::string(const std::string&)>& next,
                                      bool& joined) {
  platform::SqlConnection* c = connectionof(psettingstable);
  if (!c) {
    log("Not locked " + what + " Table is not active");
    zycounterdraw none;
    none.result.message = "Table is not active";
    return none;
  }
  // Within a transaction of the caller (an allocation inside another) the draw is a part of
  // it: committed, or undone, with it.
  joined = c->ProgramOwnsTransaction();
  bool locked = false;
  std::exception_ptr raised;  // not the server's: raised again once the draw is undone
  const zycounterdraw draw = zydrawcounter(
      *c, psettingstable.tablename, id,
      [&](platform::SqlConnection&, const std::string& stored) -> std::string {
        locked = true;
        // A redone draw starts clean; an error kept from the attempt before would otherwise be
        // raised although this one succeeded.
        raised = nullptr;
        try {
          // Server errors and refusals pass unchanged, so that zydrawcounter can tell them apart.
          // Another exception, such as the range error of nextdefault, is kept in raised and sent
          // on as a refusal, which ends the draw in the ordinary way before the caller sees the
          // error.
          return next(stored);
        } catch (const platform::SqlError&) {
          throw;
        } catch (const db::writerefusal&) {
          throw;
        } catch (const std::exception& e) {
          raised = std::current_exception();
          throw db::writerefusal(e.what());
        }
      },
      zyreconnect(psettingstable));
  if (raised) std::rethrow_exception(raised);
  if (draw.stored()) return draw;
  const db::writeresult& r = draw.result;
  if (!locked)
    log("Not locked " + what + " " + r.message);
  else if (r.state == db::writestate::unknown)
    log("Not known " + what + " " + r.message);
  else
    log("Not stored " + what + " " + r.message);
  // A failure of the server (not a refusal of the allocation itself) is the error said.
  if ((r.state == db::writestate::unknown || r.sqlerrno != 0 || r.lost) && globaljarerror)
    globaljarerror->seterror(jarerrSql, "Courier number not allocated " + r.message, r.sqlerrno);
  return draw;
}

std::string tzycourier::allocatenextdefnumber(const std::string& CourierCode,
                                              tzysettings& psettingstable) {
  db::writeresult outcome;
  return defnumber(CourierCode, psettingstable, outcome);
}

std::string tzycourier::defnumber(const std::string& CourierCode, tzysettings& psettingstable,
                                  db::writeresult& outcome) {
  outcome = {};
  psettingstable.repeatlastsql = true;
  const std::string prefix = MakeCourierSettingsid(CourierCode);
  // Pending rows of both tables reach the server before the counter is locked.
  if (!forceflush() || !psettingstable.forceflush()) {
    log("Pending rows not stored " + prefix);
    outcome.message = "Pending rows not stored";
    // Marked as a refusal, so that a service draw around this one reports a number not allocated
    // instead of raising a server error.
    outcome.outcome = platform::SqlOutcome::Refused;
    return {};
  }
  bool notnumeric = false;
  bool joined = false;
  // One draw: under the counter's lock the first candidate no courier row uses is written
  // back. A draw that is redone (a lost session, a deadlock) searches again from the counter.
  const zycounterdraw draw = drawcounter(
      psettingstable, uppertext(prefix + "Nextnum"), prefix,
      [&](const std::string& stored) {
        notnumeric = false;
        std::string value = stored;
        log("Nextdef " + prefix + " " + value);
        // An empty counter offers 1000 itself, while a stored number is raised first: 1041 gives
        // 1042, then 1043, 1044 and 1045 while each is in use, and then the draw is refused. The
        // waits between attempts, 300 milliseconds in all, pass with the counter locked.
        const bool fresh = platform::trimmed(value).empty();
        if (fresh) value = defaultfirstnumber;
        if (!numericnotempty(value)) {
          log("Not numeric");
          notnumeric = true;
          throw db::writerefusal("Not numeric");
        }
        std::int64_t n = texttoint64(value);
        if (!fresh && n != 0) {  // the counter holds the number last handed out
          n = nextdefault(n);
          value = int64totext(n);
        }
        for (int attempts = 1; attempts <= defattempts; ++attempts) {
          if (attempts > 1) jarsleep(attemptwait);
          // A counter of 0 has no candidate and is not raised here, so the attempts run out and
          // the draw is refused.
          if (n == 0) continue;
          if (!trackingnumberexists(CourierCode, value)) {
            log("Found");
            return value;
          }
          n = nextdefault(n);
          value = int64totext(n);
          log("Move to " + value);
        }
        throw db::writerefusal("No unused number after " + inttotext(defattempts) + " attempts");
      },
      joined);
  outcome = draw.result;
  // Shown after the draw, because the callback runs under the counter's lock and may run again.
  if (notnumeric) showwarning("Not numeric", "");
  if (!draw.stored()) return {};
  // A draw that joined an open transaction is not committed yet. When it ran inside a service
  // allocation, that one reads the settings again after its own draw.
  if (!joined) settingswritten(psettingstable);
  return draw.value;
}

std::string tzycourier::allocatenextservicenumber(const std::string& couriercode,
                                                  const std::string& servicecode,
                                                  tzysettings& psettingstable) {
  lasterrcode = 0;
  psettingstable.repeatlastsql = true;
  const std::string prefix = MakeCourierSettingsid(couriercode);
  const std::string limit = psettingstable.findid(prefix + "Servicelast" + servicecode, "");
  if (!forceflush() || !psettingstable.forceflush()) {
    log("Pending rows not stored " + prefix + " " + servicecode);
    lasterrcode = 2;
    return {};
  }
  // A name for usednumsnv only, not a settings id: courier ABC with service 24 gives
  // Courier_ABC__24.
  const std::string key = prefix + "_" + servicecode;
  int code = 0;
  bool joined = false;
  const zycounterdraw draw = drawcounter(
      psettingstable, uppertext(prefix + "Servicenum" + servicecode), prefix + " " + servicecode,
      [&](const std::string& stored) {
        code = 0;
        std::string value = stored;
        log(prefix + " " + servicecode + " " + value);
        bool fresh = false;
        if (platform::trimmed(value).empty()) {
          // The default counter's number is handed out to this service: its draw runs within
          // this one, so both counters are written together or neither is.
          db::writeresult inner;
          value = defnumber(couriercode, psettingstable, inner);
          log("Next def number " + couriercode + " " + value);
          // A lost session or a lock the server gave up on ends this draw too, which is then
          // redone whole (or fails) as its own unit decides.
          if (value.empty() && !inner.ok() && inner.outcome != platform::SqlOutcome::Refused)
            throw platform::SqlError(inner.message, inner.outcome, inner.sqlerrno);
          // The default counter has just handed this number out, so it is tried as it stands and
          // not raised by one.
          fresh = true;
        }
        if (!numericnotempty(value)) {
          // An empty value can only come from the draw on the default counter and counts as not
          // allocated; other text that is not numeric gives code 1.
          code = value.empty() ? 2 : 1;
          throw db::writerefusal(code == 1 ? errnotnumericstr : errnotallocatedstr);
        }
        std::int64_t n = texttoint64(value);
        if (!fresh && n != 0) {  // the counter holds the number last handed out
          ++n;
          value = int64totext(n);
        }
        // The number last handed out here may be ahead of the counter. With n at 500, a remembered
        // 520 gives 521; 499 lies behind and 600 is not less than 100 ahead, so both are ignored
        // and 500 stays.
        if (usednumsnv && usednumsnv->namepresent(key)) {
          const std::int64_t u = texttoint64(usednumsnv->getvalue(key));
          if (n <= u && u < n + 100) {
            log("Last used = " + int64totext(u));
            n = u + 1;
            value = int64totext(n);
          }
        }
        // From a stored 1000 the attempts try 1001 to 1005. If 1005 is in use too, the search
        // leaps past the service's highest number: with 1050 found, the sixth and last attempt
        // tries 1051.
        for (int attempts = 1; attempts <= serviceattempts; ++attempts) {
          if (attempts >= 3) jarsleep(attemptwait);
          // While n is 0 there is nothing to try. The fifth attempt then moves to one past the
          // service's highest number, which the sixth tries.
          if (n != 0) {
            if (!trackingnumberexists(couriercode, value)) {
              log("Unused number");
              return value;
            }
            ++n;
            value = int64totext(n);
            log("Increment to " + value);
          }
          if (attempts > 4) {
            value = lasttrackingnumber2(couriercode, servicecode, value);
            n = texttoint64(value) + 1;
            value = int64totext(n);
            // With n at 1051, a Servicelast of 2000 replaces the candidate and one of 1040 does
            // not. Code 2 stays set, so a number handed out this way comes back together with
            // lasterrcode 2.
            if (!limit.empty() && texttoint64(limit) > n) {
              value = limit;
              code = 2;
            }
            log("Loop > maxloops " + value);
          }
        }
        code = 2;
        throw db::writerefusal(errnotallocatedstr);
      },
      joined);
  if (!draw.stored()) {
    // A draw can fail without the callback choosing a code, for instance when the counter was
    // never locked; that is reported as 2.
    lasterrcode = code != 0 ? code : 2;
    return {};
  }
  lasterrcode = code;
  // Remembered only once the number is stored, so a failed draw does not push the next one
  // forward.
  if (usednumsnv) usednumsnv->updatenamevalue(key, draw.value);
  if (!joined) settingswritten(psettingstable);
  return draw.value;
}

std::string tzycourier::reportlasterror() {
  if (lasterrcode == 1) return errnotnumericstr;
  if (lasterrcode == 2) return errnotallocatedstr;
  return "Error code:" + inttotext(lasterrcode);
}

// ---- Numbers in use -----------------------------------------------------------------------------

bool tzycourier::exists(const std::string& acourierid, const std::string* servicecode,
                        const std::string& acouriernum) {
  // A null servicecode leaves the service out of the condition, so the number is looked for among
  // all services of the courier.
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

// The numbers go into a sorted list, so its last entry is the greatest. acouriernum comes back
// unchanged when no row reaches it, which lets the service search add 1 in either case.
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
  // The rows stay selected in this table for the caller. Only an empty column2 drops the second
  // condition; an empty value2 is still compared. A result of 0 means no rows or a statement that
  // failed.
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
