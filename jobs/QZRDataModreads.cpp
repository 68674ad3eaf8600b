// The lab data module's order reads by status, date, account, reference and job number, the
// reads that also load the jobs (and traces) of the loaded orders, and the small reads built on
// the SQL runners. Every value reaches the SQL text through the SQL helpers; filterstr is SQL of
// the program's own.
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrstrings.h"
#include "db/mysqljardatabase.h"
#include "db/mysqltemptable.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "platform/datetime.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"

namespace sql = platform::sql;

// Loads chosen sets of orders into cdsVantorra and, on request, the jobs or traces that belong to
// them. Most reads build a condition and hand it to readorders, then set the header or detail flag
// once it reports success. walkloadedorders collects the ids and job numbers of the loaded orders,
// and the job and trace loaders pass these on as one key string or as a list, depending on
// SmallSearchlimit. Because the list is shared, findsuppliers and GetDBTime replace it for a
// moment and then run the remembered statement again. Quoting needs a live connection, and
// connectionforsql throws without one.
platform::SqlConnection& TQZRDataModule::connectionforsql() const {
  platform::SqlConnection* c = database ? database->connectioninuse() : nullptr;
  if (!c) throw std::runtime_error("Connection Closed - no database");
  return *c;
}

namespace {

std::string day(platform::TDateTime d) { return datetoyymmdd(d); }

}  // namespace

// Does not test dbconnected itself; its callers do that before they build their condition.
bool TQZRDataModule::guardedread(const std::string& where, const std::string& prefix, const std::string& what) {
  return readorders(MakeSQLStr(true) + where, prefix, what);
}

void TQZRDataModule::ReadCurrentOrdersPastStatus(int JobStatus) {
  if (!dbconnected) return;
  // Orders entered more than 365 days ago are left out. The day is in yymmdd form and 0000 is
  // added as the time, so the comparison starts at midnight.
  const std::string D = day(platform::now() - 365);
  // Both ends are excluded: a JobStatus of 20 selects 21 to 88. Status 13, the one
  // ReadCancelledOrders asks for, is left out.
  if (guardedread(" where ((`OrderStatus` < 89) and (`OrderStatus` <> 13) and (`OrderStatus` > " +
                      sql::num(JobStatus) + ") and (`EnteredDate` > '" + D + "0000') )",
                  "Read Current:", "reading the current orders"))
    JobHeadersread = false;
}

// Wider than ReadCurrentOrdersPastStatus: the status may go up to 98, and there is neither a lower
// bound nor an age limit.
void TQZRDataModule::ReadCurrentOrderstatus() {
  if (!dbconnected) return;
  if (guardedread(" where ((`OrderStatus` < 99) and (`OrderStatus` <> 13))", "Read Current:",
                  "reading the current orders by status"))
    JobHeadersread = false;
}

// Selects orders.* so that the tray columns stay out of the list. The join gives one row for each
// matching tray row, so an order found in two trays appears twice.
void TQZRDataModule::ReadCurrentOrdersinatray(int Maxlength) {
  if (!dbconnected) return;
  const std::string text =
      "select orders.* from orders, tray where tray.orderid = orders.orderid and length(tray.trayid) <= " +
      sql::num(Maxlength);
  try {
    // This read sets and opens the statement itself and does not use readorders, so it has to keep
    // the reload time, the failure report and dbconnected up to date on its own.
    QZROrderds.setsql(text);
    reporterror("Read Current:" + text);
    if (opencds()) {
      Lastorderreloadtime = platform::now();
      JobHeadersread = false;
    } else {
      readfailed("reading the current orders in a tray", QZROrderds.opencdserror, QZROrderds.opencdslost);
    }
  } catch (const std::exception& e) {
    readfailed("reading the current orders in a tray", e);
  }
  dbconnected = cdsVantorra.Active();
}

void TQZRDataModule::ReadRecentOrders(int days) {
  if (!dbconnected) return;
  const platform::TDateTime d = platform::now() - days;
  // D is the cutoff and Y lies 365 days before it. With days 30 on 31 March 2023, D is 230301 and
  // Y is 220301.
  const std::string D = day(d), Y = day(d - 365);
  // An order counts as recent when it was entered or received since D. One with an empty
  // ReceivedDate also counts when it was entered since Y, so older open orders are kept for a
  // further year.
  if (guardedread(" where (`EnteredDate` >= '" + D + "') or ((`ReceivedDate` = '') and (`EnteredDate` >='" +
                      Y + "')) or (`ReceivedDate` >= '" + D + "')",
                  "Read Recent:", "reading the recent orders"))
    JobHeadersread = false;
}

// The completed and cancelled reads: whole rows, limited to the accounts of cusnolist through
// a key table when it holds any.
void TQZRDataModule::completedread(const std::string& where, const StringList& cusnolist) {
  std::string text = MakeSQLStr(true);
  // Declared outside the try because the select joins the key table: the object must live until
  // readorders has run.
  std::unique_ptr<tmysqltemptable> keys;
  try {
    if (cusnolist.Count() > 0) {
      tMysqlJardatabase* db = tempdatabase();
      if (!db) throw std::runtime_error("no database for the key table");
      keys = std::make_unique<tmysqltemptable>(*db, "Completed", true, false);
      // A key table that cannot be made or filled ends the read before readorders. Otherwise the
      // select would run without its limit to the accounts.
      if (!keys->created() || !keys->loadvalues(cusnolist)) throw std::runtime_error("the account key table failed");
      const std::string t = sql::ident(keys->tablename);
      text += " JOIN " + t + " ON orders.AccountNo = " + t + ".LookID";
    }
    text += where;
    if (keys) {
      // With the join, SELECT * would bring the key table's column too, so it is narrowed to the
      // orders columns. The search runs on an upper-case copy to find any spelling. Both
      // replacements are 17 characters long, which keeps the positions in the two texts equal.
      std::string upper = uppertext(text);
      for (auto p = upper.find("SELECT *"); p != std::string::npos; p = upper.find("SELECT *", p + 1)) {
        text.replace(p, 8, "select `orders`.*");
        upper.replace(p, 8, "SELECT `ORDERS`.*");
      }
    }
  } catch (const std::exception& e) {
    readfailed("reading the completed orders", e);
    return;
  }
  if (readorders(text, "Read Completed:", "reading the completed orders")) JobHeadersread = false;
}

void TQZRDataModule::ReadCompletedOrders(bool /*fullmode*/, const std::string& enddate, int xdays,
                                         const StringList& cusnolist, const std::string& filterstr) {
  if (!canconnect()) return;
  // The window runs from the start of the day xdays before enddate to the last minute of enddate,
  // both included. With enddate 240310 and xdays 7 it is 2403030000 to 2403102359.
  const std::string S = day(yymmddtodate(enddate) - xdays);
  std::string where = " where (`ReceivedDate` >= " + sql::str(connectionforsql(), S + "0000") +
                      ") and (`ReceivedDate` <=" + sql::str(connectionforsql(), enddate + "2359") +
                      ") and (`OrderStatus` <> 13)";
  // The brackets keep an OR inside filterstr from loosening the date and status conditions. The
  // text goes in unquoted, so it must be a complete SQL condition.
  if (!filterstr.empty()) where += " and (" + filterstr + ")";
  completedread(where, cusnolist);
}

// Uses the same window as ReadCompletedOrders, but on the Cancelled column and only for status 13.
void TQZRDataModule::ReadCancelledOrders(bool /*fullmode*/, const std::string& enddate, int xdays,
                                         const StringList& cusnolist) {
  if (!canconnect()) return;
  const std::string S = day(yymmddtodate(enddate) - xdays);
  completedread(" where (`Cancelled` >= " + sql::str(connectionforsql(), S + "0000") + ") and (`Cancelled` <=" +
                    sql::str(connectionforsql(), enddate + "2359") + ") and (`OrderStatus` = 13)",
                cusnolist);
}

void TQZRDataModule::ReadOrdersenteredonaday(const std::string& addmmyy, int alimit) {
  if (!dbconnected) return;
  const std::string D = day(ddmmyytodate(addmmyy));
  // The first range takes values that carry a time, the second those that hold the bare day. As
  // text, 240305 sorts before 240305000000, so the first range alone would miss it. The order by
  // AutoJobNum is what lets FindOrdernumberrange use the first and last records as its ends.
  std::string where = " where ((`Entereddate` > '" + D + "000000') and (`EnteredDate` < '" + D +
                      "235959')) or ((`Entereddate` >= '" + D + "') and (`EnteredDate` <= '" + D +
                      "')) Order by `AutoJobNum` ASC";
  // Zero or a negative limit reads the whole day.
  if (alimit > 0) where += " LIMIT " + sql::num(alimit);
  if (readorders(MakeSQLStr(true) + where, "Read Completed:", "reading the orders entered on a day"))
    JobHeadersread = false;
}

void TQZRDataModule::Readjobsforaccount(const std::string& useraccount) { Readjobheaders(useraccount); }

void TQZRDataModule::ReadReferences(const std::string& useraccount, const StringList& referencelist) {
  if (!dbconnected) return;
  try {
    std::string ids;
    for (const std::string& ref : referencelist) {
      if (!ids.empty()) ids += ",";
      // The id is built as the account in upper case at width 10 followed by the reference at
      // width 30. Account ab1 with reference 77 gives AB1, seven blanks, 77 and 28 blanks.
      ids += sql::str(connectionforsql(), upperfixed(useraccount, 10, ' ') + upperfixed(ref, 30, ' '));
    }
    // MySQL refuses an empty in (), so a list without references is given one empty text to keep
    // the statement valid.
    if (ids.empty()) ids = "''";
    if (readorders(MakeSQLStr(true) + " where `Orderid` in (" + ids + ")", "Read Job Headers:",
                   "reading the orders of the references")) {
      JobHeadersread = true;
      JobheadersAccount = useraccount;
    }
  } catch (const std::exception& e) {
    readfailed("reading the orders of the references", e);
  }
}

void TQZRDataModule::ReadOrders(const StringList& orderidlist) {
  if (!dbconnected) return;
  try {
    // An empty list does not return early: the read still runs with this condition and replaces
    // the orders loaded before. The ids of a filled list are used as they come, with no padding or
    // trimming.
    std::string where = " where Orderid = ''";
    if (orderidlist.Count() > 0) {
      std::string ids;
      for (const std::string& id : orderidlist) ids += (ids.empty() ? "" : ",") + sql::str(connectionforsql(), id);
      where = " where `Orderid` in (" + ids + ")";
    }
    if (readorders(MakeSQLStr(true) + where, orderidlist.Count() > 0 ? "Read Orders" : "", "reading the orders"))
      JobHeadersread = true;
  } catch (const std::exception& e) {
    readfailed("reading the orders", e);
  }
}

void TQZRDataModule::ReadJobnums(const StringList& Jobnumslist) {
  if (!dbconnected) return;
  std::string where = " where AutoJobnum = ''";
  if (Jobnumslist.Count() > 0) {
    std::string nums;
    // Each text is turned into a number before it reaches the SQL, so no connection is needed for
    // quoting. The job numbers 12 and 15 give '12','15'.
    for (const std::string& n : Jobnumslist) nums += (nums.empty() ? "'" : ",'") + sql::num(texttojobnumber(n)) + "'";
    where = " where `AutoJobnum` in (" + nums + ")";
  }
  if (readorders(MakeSQLStr(true) + where, Jobnumslist.Count() > 0 ? "Read Jobnums" : "", "reading the orders of the job numbers"))
    JobHeadersread = true;
}

void TQZRDataModule::ReadAlljobs(int /*aLimit*/) {
  if (!dbconnected) return;
  if (readorders(MakeSQLStr(true), "Read All Jobs: ", "reading all jobs")) {
    JobHeadersread = true;
  }
}

// Has no dbconnected guard, so it can also bring back a list after a failed read had left
// dbconnected false. The header flag is not changed here.
void TQZRDataModule::Reload() {
  (void)readorders(InitialCommandtext, "Reload: ", "reloading the order list");
}

void TQZRDataModule::ReadFirstJob() { Readfirstjob("", 10); }

void TQZRDataModule::Readfirstjob(const std::string& useraccount) { Readfirstjob(useraccount, 1); }

// Unlike the overload with a limit, this one goes through readorders, so it opens once without
// repeats and reads all matching orders. An order entered exactly at afterdate is included.
void TQZRDataModule::Readfirstjob(const std::string& useraccount, const std::string& afterdate) {
  if (!dbconnected) return;
  try {
    platform::SqlConnection& c = connectionforsql();
    if (readorders("SELECT * FROM " + Orderstablename + " WHERE `OrderID` LIKE " +
                       sql::likeprefix(c, padright(useraccount, 10)) + "and (`EnteredDate` >= " + sql::str(c, afterdate) + ")",
                   "Read First Job: ", "reading the first job"))
      JobDetailsread = true;
  } catch (const std::exception& e) {
    readfailed("reading the first job", e);
  }
}

// firstjobnum itself is included, and no limit is set on the number of orders.
void TQZRDataModule::Readfirstjobafter(const std::string& useraccount, jobnumber firstjobnum) {
  if (!dbconnected) return;
  try {
    platform::SqlConnection& c = connectionforsql();
    if (readorders("SELECT * FROM " + Orderstablename + " WHERE (`OrderID` LIKE " +
                       sql::likeprefix(c, padright(useraccount, 10)) + ")and (`Autojobnum` >= " + sql::num(firstjobnum) + ")",
                   "Read First Job: ", "reading the first job"))
      JobDetailsread = true;
  } catch (const std::exception& e) {
    readfailed("reading the first job", e);
  }
}

// True needs both a run without error and at least one record, so a job number that is not found
// gives false without a report. DBOrder is tested first because the count comes from it.
bool TQZRDataModule::ReadJobnum(const std::string& Jobnum) {
  if (!DBOrder) return false;
  const std::string error = QZROrderds.RunSQLstr(
      cdsVantorra, "select * from orders where `AutoJobNum`=" + sql::str(connectionforsql(), sql::num(texttojobnumber(Jobnum))));
  Lastorderreloadtime = platform::now();
  if (!error.empty()) {
    DBOrder->reporterror(error);
    reporterror("Error " + error + " (read jobnum " + Jobnum + ")");
  }
  return error.empty() && DBOrder->numberofrecords() > 0;
}

void TQZRDataModule::ReadOrdersandJobs(const std::string& sqlstr, const std::string& userstr) {
  if (!DBOrder) return;
  const std::string error = QZROrderds.RunSQLstr(cdsVantorra, sqlstr);
  if (!error.empty()) reporterror(error);
  // The jobs are looked up by order id and not by job number, and only when orders were loaded.
  if (DBOrder->numberofrecords() > 0) Readjobsforloadedorders(userstr, false);
}

void TQZRDataModule::Readrelevantorders(const std::string& fromyymmdd, const std::string& toyymmdd,
                                        const std::string& UserAccount, const std::string& Userstr) {
  platform::SqlConnection& c = connectionforsql();
  const std::string F = sql::str(c, fromyymmdd), T = sql::str(c, toyymmdd);
  std::string text = "Select * from orders where ";
  if (!UserAccount.empty()) text += "(`Accountno` = " + sql::str(c, UserAccount) + ") and ";
  // Three kinds of order match: entered in the range, received in the range, or entered by its
  // start and not yet received. For 240301 to 240331, an order entered 240215 is taken when
  // received 240310 or still open, but not when received 240220. The outer brackets keep the
  // account condition over all three.
  text += "(((`Entereddate` >= " + F + ") and (`Entereddate` <= " + T + ")) or ((`Receiveddate` >= " + F +
          ") and (`Receiveddate` <= " + T + ")) or ((`Entereddate` <= " + F + ") and (`Receiveddate` = '')))";
  ReadOrdersandJobs(text, Userstr);
}

void TQZRDataModule::ReadCompletedordersandjobs(const std::string& ayymmdd, const std::string& UserAccount,
                                                const std::string& CurrentOrderId, const std::string& Userstr) {
  platform::SqlConnection& c = connectionforsql();
  std::string text = "Select * from orders where ";
  // The current order is taken whatever its date or account. The bracket opened here holds the
  // remaining conditions together and is closed by the second test of CurrentOrderId below, so the
  // two tests must stay alike.
  if (!CurrentOrderId.empty()) text += " (`OrderId` = " + sql::str(c, CurrentOrderId) + ") or (";
  if (!UserAccount.empty()) text += "(`Accountno` = " + sql::str(c, UserAccount) + ") and ";
  // An empty ayymmdd asks for orders not yet received. With 240305 the range is 2403050000 to
  // 2403052359, the whole day.
  const std::string R = ayymmdd.empty() ? "(`Receiveddate` = '')"
                                        : "((`Receiveddate` >= " + sql::str(c, ayymmdd + "0000") +
                                              ") and (`Receiveddate` <= " + sql::str(c, ayymmdd + "2359") + "))";
  text += "(" + R + ") and (`OrderId` like " + sql::likeprefix(c, UserAccount) + ")";
  if (!CurrentOrderId.empty()) text += ")";
  ReadOrdersandJobs(text, Userstr);
}

bool TQZRDataModule::ReadOrdersandJobsfromalist(const StringList& olist, const std::string& userstr) {
  if (!DBOrder) return false;
  DBOrder->selectordersfromalist(olist, userstr, "");
  if (DBOrder->numberofrecords() == 0) return false;
  Readjobsforloadedorders(userstr, false);
  // True only when jobs were loaded as well. DBJobs is tested here because Readjobsforloadedorders
  // returns silently without it.
  return DBJobs && DBJobs->numberofrecords() > 0;
}

bool TQZRDataModule::ReadOrdersandJobsByJobNumFromalist(const StringList& olist, const std::string& userstr) {
  if (!DBOrder) return false;
  DBOrder->selectordersfromalist(olist, userstr, "");
  if (DBOrder->numberofrecords() == 0) return false;
  // Differs from ReadOrdersandJobsfromalist only in finding the jobs by job number and not by
  // order id.
  Readjobnumbersforloadedorders(userstr);
  return DBJobs && DBJobs->numberofrecords() > 0;
}

// The order ids (as items of an order string when quoted, quotedlistitem) and job numbers of the
// loaded orders.
int TQZRDataModule::walkloadedorders(StringList& ids, StringList& nums, bool quoted, const std::string& onlyday) {
  ids.Clear();
  nums.Clear();
  if (!cdsVantorra.Active()) return 0;
  try {
    // The result counts all the loaded records, including those skipped below for a blank id or
    // another day, so it can be larger than the lists.
    const int n = cdsVantorra.RecordCount();
    // The walk moves the data set's own cursor and leaves it at the end, so a caller that needs a
    // certain record must go to it again.
    cdsVantorra.First();
    while (!cdsVantorra.Eof()) {
      const std::string id = platform::trimmed(cdsVantorra.AsText("OrderID"));
      // A test for a leading match: onlyday 240305 accepts an EnteredDate of 2403051015. An empty
      // onlyday accepts each date.
      const bool today = onlyday.empty() || uppertext(cdsVantorra.AsText("EnteredDate")).rfind(onlyday, 0) == 0;
      if (!id.empty() && today) {
        // Id and job number are added together, so the same index in both lists means the same
        // order.
        ids.Add(quoted ? quotedlistitem(cdsVantorra.AsText("OrderID")) : cdsVantorra.AsText("OrderID"));
        nums.Add(cdsVantorra.AsText("AutoJobnum"));
      }
      cdsVantorra.Next();
    }
    return n;
  } catch (const std::exception& e) {
    // Lists filled halfway are emptied, so that a failed walk looks like one with no orders.
    ids.Clear();
    nums.Clear();
    reporterror(std::string("The loaded orders could not be read: ") + e.what());
    return 0;
  }
}

void TQZRDataModule::Readjobsforloadedorders(const std::string& userstr, bool usejobnum) {
  if (!DBOrder || !DBJobs) return;
  // Cleared before the walk, so that after a load with no orders these lists do not still name the
  // previous one.
  DBOrder->lastloadedorderidlist.Clear();
  DBOrder->lastloadedjobnumlist.Clear();
  StringList quotedids, nums;
  const int n = walkloadedorders(quotedids, nums, true, "");
  if (n == 0) return;
  DBOrder->log("Loaded orders" + inttotext(n));
  // A second walk is needed because the first returned quoted ids, while DBOrder's list and the
  // read from a list take them plain.
  StringList plainids, plainnums;
  (void)walkloadedorders(plainids, plainnums, false, "");
  DBOrder->lastloadedorderidlist.AddStrings(plainids);
  DBOrder->lastloadedjobnumlist.AddStrings(nums);
  if (n < SmallSearchlimit) {
    std::string keys;
    const StringList& chosen = usejobnum ? nums : quotedids;
    // The ids were quoted by the walk, so only job numbers get quotes here: 12 and 15 become
    // "12","15".
    for (const std::string& k : chosen) keys += (keys.empty() ? "" : ",") + (usejobnum ? "\"" + k + "\"" : k);
    DBOrder->log(keys);
    if (usejobnum)
      DBJobs->readjobnumsfromastr(keys, userstr);
    else
      DBJobs->readjoborderidsfromastr(keys, userstr);
  } else if (usejobnum) {
    DBJobs->readjobsfromalist(nums, userstr);
  } else {
    DBJobs->readjoborderidsfromalist(plainids, userstr);
  }
}

void TQZRDataModule::Readjobnumbersforloadedorders(const std::string& userstr) {
  if (!DBOrder || !DBJobs) return;
  StringList ids, nums;
  const int n = walkloadedorders(ids, nums, false, "");
  if (n == 0) return;
  if (n < SmallSearchlimit) {
    std::string keys;
    // Here the job numbers are joined without quotes, as 12,15.
    for (const std::string& k : nums) keys += (keys.empty() ? "" : ",") + k;
    DBJobs->readjobnumsfromastr(keys, userstr);
  } else {
    DBJobs->readjobsfromalist(nums, userstr);
  }
}

void TQZRDataModule::tracesforloadedorders(const std::string& userstr, const std::string& onlyday) {
  if (!DBTrace) return;
  StringList quotedids, nums, plainids;
  const int n = walkloadedorders(quotedids, nums, true, onlyday);
  if (n == 0) return;
  // Few orders go as one string of quoted ids. From SmallSearchlimit on, the orders are walked
  // again for plain ids, which go as a list.
  if (n < SmallSearchlimit) {
    std::string keys;
    for (const std::string& k : quotedids) keys += (keys.empty() ? "" : ",") + k;
    DBTrace->readtraceorderidsfromastr(keys, userstr);
  } else {
    (void)walkloadedorders(plainids, nums, false, onlyday);
    DBTrace->readtraceorderidsfromalist(plainids, userstr);
  }
}

void TQZRDataModule::Readtracesforloadedorders(const std::string& userstr) { tracesforloadedorders(userstr, ""); }

void TQZRDataModule::Readtracesfortoday(const std::string& userstr) {
  // Today is taken from the program's clock and not the server's. It is put in upper case because
  // the walk compares it with the upper-case EnteredDate.
  tracesforloadedorders(userstr, uppertext(day(platform::now())));
}

// Takes orders of the last 90 days with a tray and a status below 95. It does not pass through
// readorders, so the flags and the reload time are left alone here.
void TQZRDataModule::readordersinatray() {
  if (!dbconnected) return;
  (void)QZROrderds.RunSQLstr(cdsVantorra, "select * from orders where `jobtray` <> '' and `OrderStatus` < 95 and `entereddate` > '" +
                                              day(platform::now() - 90) + "0000'");
}

void TQZRDataModule::findsuppliers() {
  if (Suppliersfound) return;
  // Remembered before the supplier query, which uses the same order list; the last step runs this
  // statement again to bring the orders back.
  const std::string remembered = QZROrderds.Lastsql;
  (void)RunSQLRequest("select distinct(suppliercode) from orders");
  Suppliersused.Clear();
  try {
    // Where the request failed (reported), the suppliers stay not found.
    if (RunSQLSuccess && cdsVantorra.Active()) {
      cdsVantorra.First();
      while (!cdsVantorra.Eof()) {
        // Read by position, since the query returns a single column.
        const std::string code = cdsVantorra.AsText(0);
        Suppliersused.Add(code.empty() ? "Not Specified" : code);
        cdsVantorra.Next();
      }
      // Set only after the whole list was read, so after a failure the next call tries again.
      Suppliersfound = true;
    }
  } catch (const std::exception& e) {
    Suppliersused.Clear();
    reporterror(std::string("The suppliers could not be read: ") + e.what());
  }
  (void)RunSQLRequest(remembered);
}

// startno and endno are changed only when their day has orders, so the caller must give them a
// value first. An empty result means that no exception was caught, not that both numbers were
// found. The orders of the second read stay loaded.
std::string TQZRDataModule::FindOrdernumberrange(const std::string& fromddmmyy, const std::string& toddmmyy,
                                                 jobnumber& startno, jobnumber& endno) {
  try {
    // The lowest job number comes first, so ten records are more than enough here. The read of the
    // end day needs the last record and therefore has no limit.
    ReadOrdersenteredonaday(fromddmmyy, 10);
    if (cdsVantorra.Active() && cdsVantorra.RecordCount() > 0) {
      cdsVantorra.First();
      startno = texttojobnumber(cdsVantorra.AsText("AutoJobnum"));
    }
    ReadOrdersenteredonaday(toddmmyy, -1);
    if (cdsVantorra.Active() && cdsVantorra.RecordCount() > 0) {
      cdsVantorra.Last();
      endno = texttojobnumber(cdsVantorra.AsText("AutoJobnum"));
    }
  } catch (const std::exception& e) {
    const std::string why = std::string("The order number range could not be read: ") + e.what();
    reporterror(why);
    return why;
  }
  return "";
}

// The query runs on the order list, so the statement in use is run again afterwards, on success
// and on failure alike. An answer that cannot be read is thrown; the program's own clock is never
// returned in its place.
platform::TDateTime TQZRDataModule::GetDBTime() {
  const std::string remembered = QZROrderds.currentsql();
  platform::TDateTime result = platform::now();
  try {
    const std::string error = QZROrderds.RunSQLstr(cdsVantorra, "SELECT NOW() AS `Time`");
    if (!error.empty()) throw std::runtime_error(error);
    const std::string t = cdsVantorra.AsText("Time");  // "yyyy-mm-dd hh:nn:ss"
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // All six parts must be read: 2024-03-05 14:07:09 gives 2024, 3, 5, 14, 7 and 9, while a date
    // without a time is refused.
    if (std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6)
      throw std::runtime_error("not a date-time: " + t);
    result = platform::encodedatetime(y, mo, d, h, mi, s);
  } catch (...) {
    // The order list is brought back before the same exception goes on to the caller. With no
    // earlier statement there is nothing to run.
    if (!remembered.empty()) (void)QZROrderds.RunSQLstr(cdsVantorra, remembered);
    throw;
  }
  if (!remembered.empty()) (void)QZROrderds.RunSQLstr(cdsVantorra, remembered);
  return result;
}
