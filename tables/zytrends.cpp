/*
 * Builds a fixed-position key from the fields of d and uses it both to find and to store rows of
 * trends. Searching and storing trim the key in the same way, so a stored row can be found again.
 * savedata looks for the key first and then adds or updates.
 */
#include "tables/zytrends.h"

#include "base/qzrstrings.h"
#include "platform/textcodec.h"
#include "tables/zysqltext.h"

bool tzytrends::createTrendsdatatable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzytrends::openprimary(const std::string& dbname) {
  opencolumn(dbname, 0);
  return TableOpen;
}

std::string tzytrends::makekey() {
  // A zero category becomes a blank so that the later parts keep their positions: "ab1", "m",
  // "240305" and "x" give "AB1*******M240305X" once trimmed.
  const std::string category = d.Datecat ? uppertext(chartext(d.Datecat)) : std::string(" ");
  return upperfixed(d.Customerid, 10, '*') + category +
         fixedwidth(d.Startdate, 6) + upperfixed(d.Trendcode, 10, ' ');
}

std::string tzytrends::partkey() { return utf8mid(makekey(), 0, 17); }

bool tzytrends::getself() {
  setkeys(platform::trimmed(makekey()));
  return findkey();
}

void tzytrends::beforestore() { d.Trendkey = platform::trimmed(makekey()); }


bool tzytrends::readdata() {
  readrecord();
  mapfields();
  return true;
}

bool tzytrends::savedata() {
  if (!findkey(platform::trimmed(makekey()))) return adddata();
  // readdata loads the stored row over d, so the new values are set aside and put back before the
  // update.
  const Trendsdefn wanted = d;
  readdata();
  d = wanted;
  return updatedata();
}

const zytabledesc<Trendsdefn> tzytrends::description{
    "trends",
    {{"Trendkey", sqlvarcharnotnull(27), &Trendsdefn::Trendkey, zykey | zystoreonly},
     {"Customerid", sqlcharnull(10), &Trendsdefn::Customerid},
     {"DateCat", sqlcharnull(1), &Trendsdefn::Datecat},
     {"StartDate", sqlcharnull(6), &Trendsdefn::Startdate},
     {"Trendcode", sqlvarcharnull(10), &Trendsdefn::Trendcode},
     {"Trendval", sqlvarcharnull(12), &Trendsdefn::Trendval},
     {"Trenddescription", sqlvarcharnull(30), &Trendsdefn::Trenddescription}}};
