/*
 * Translates between dates and working-day numbers over one table that is open on one of two keys
 * at a time. Date lookups go through a cache and switch to the date key on a miss; number lookups
 * switch to the number key. Coming back to the date key empties the cache, so alternating between
 * the two kinds of lookup costs reopens and refills. Lookups read rows into d and so overwrite
 * what it held.
 */
#include "tables/zyworkday.h"

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrstrings.h"

tzyworkingday::tzyworkingday() {
  workingdaylist.SetSorted(true);
  workingdaylist.SetDuplicates(platform::Duplicates::Ignore);
}

bool tzyworkingday::createworkingdaytable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzyworkingday::openprimary(const std::string& dbname) {
  limitcount = -1;
  opencolumn(dbname, 0);
  primaryopened = true;
  workingdaylist.Clear();
  return true;
}

bool tzyworkingday::opensecondary(const std::string& dbname) {
  opencolumn(dbname, 1);
  primaryopened = false;
  return true;
}

// The database name is copied before close, so the reopening does not depend on what close leaves
// in the member.
bool tzyworkingday::reopen(bool onprimary) {
  const std::string dbname = databasename;
  close();
  return onprimary ? openprimary(dbname) : opensecondary(dbname);
}

// Numbers are compared as text in the number search, so they are stored at one width: "12" becomes
// "000012".
void tzyworkingday::beforestore() {
  d.workingdaystr = daynotostr(texttoint(d.workingdaystr));
}

bool tzyworkingday::getself() { return !findworkingday(d.yymmdd).empty(); }

std::string tzyworkingday::daynotostr(int x) { return zeropad(inttotext(x), 6); }

// The list ignores only whole duplicate lines, so an old line for the date is deleted first;
// otherwise "240305=000120" and "240305=000121" could stand side by side.
void tzyworkingday::cacheline(const std::string& date, const std::string& number) {
  const int at = workingdaylist.IndexOfName(date);
  if (at >= 0) workingdaylist.Delete(at);
  workingdaylist.Add(date + "=" + number);
}

std::string tzyworkingday::findworkingday(std::string yymmdd) {
  const std::string cached = workingdaylist.Values(yymmdd);
  if (!cached.empty()) return cached;
  if (!primaryopened) reopen(true);

  std::string result;
  setkeys(yymmdd);
  // The row found counts only when its date is exactly the one asked for.
  if (searchkey(indexnum)) {
    readdata();
    if (d.yymmdd == yymmdd) result = d.workingdaystr;
  }
  cacheline(yymmdd, result);

  // The neighbourhood: 50 rows from 30 days before the date.
  setkeys(datetoyymmdd(yymmddtodate(yymmdd) - 30));
  // For 240305 the reading starts from 240204. The result was taken before this loop, which leaves
  // d on the last row read, not on the date asked for.
  if (searchkey(indexnum)) {
    for (int n = 0; n < 50; ++n) {
      readdata();
      // Dates already cached with a number are left alone; one cached with an empty number is
      // filled in.
      if (workingdaylist.Values(d.yymmdd).empty()) cacheline(d.yymmdd, d.workingdaystr);
      if (!gotonext()) break;
    }
  }
  return result;
}

std::string tzyworkingday::finddateofworkingday(int dayno) {
  if (primaryopened || !TableOpen) reopen(false);
  const std::string key = daynotostr(dayno);
  std::string latest;
  setkeys(key);
  if (searchkey(indexnum)) {
    // Rows with the same number follow each other on this key, so the loop ends at the first
    // different number. All of them are compared to get the latest date.
    do {
      readdata();
      if (d.workingdaystr != key) break;
      if (d.yymmdd > latest) latest = d.yymmdd;
    } while (gotonext());
  }
  return latest;
}

// With 000115 for the first date and 000120 for the second the result is 5; it is negative when
// the dates are the other way round.
int tzyworkingday::findworkdaysbetween(const std::string& fromyymmdd, const std::string& toyymmdd) {
  return texttoint(findworkingday(toyymmdd.substr(0, 6))) -
         texttoint(findworkingday(fromyymmdd.substr(0, 6)));
}

// If a Friday, Saturday and Sunday share one number, each of them gives the Sunday.
std::string tzyworkingday::findworkingdayfor(const std::string& ayymmdd) {
  return finddateofworkingday(texttoint(findworkingday(ayymmdd)));
}

bool tzyworkingday::setworkingday(std::string ayymmdd, int adayno) {
  if (!primaryopened) reopen(true);
  bool written = false;
  setkeys(ayymmdd);
  if (findkey()) {
    readdata();
    d.workingdaystr = daynotostr(adayno);
    written = updatedata();
  } else {
    cleardata();
    d = {ayymmdd, daynotostr(adayno)};
    written = adddata();
  }
  // The cache changes only after a successful write, so a failed one leaves the earlier line in
  // place.
  if (written) cacheline(ayymmdd, d.workingdaystr);
  return written;
}

const zytabledesc<workingdaydefn> tzyworkingday::description{
    "workingday",
    {{"YYMMDD", sqltype("CHAR(6) NULL"), &workingdaydefn::yymmdd, zykey},
     {"Workingday", sqltype("CHAR(6) NULL"), &workingdaydefn::workingdaystr}},
    {zyindex("Index 2", {"Workingday"})}};
