#include "tables/zytrends.h"

#include "base/qzrstrings.h"
#include "platform/textcodec.h"
#include "tables/zysqltext.h"

bool tzytrends::createTrendsdatatable(tMysqlJardatabase& db) {
  return createtablewith(db, zytablename, [] {
    std::string s = createtablehead(zytablename);
    addvarcharnotnullcolumn(s, "Trendkey", 27);
    addcharnullcolumn(s, "Customerid", 10);
    addcharnullcolumn(s, "DateCat", 1);
    addcharnullcolumn(s, "StartDate", 6);
    addvarcharnullcolumn(s, "Trendcode", 10);
    addvarcharnullcolumn(s, "Trendval", 12);
    addvarcharnullcolumn(s, "Trenddescription", 30);
    closecreatetable(s, primarykeyclause("TrendKey"));
    return s;
  });
}

bool tzytrends::openprimary(const std::string& dbname) {
  opencolumn(dbname, 0);
  return TableOpen;
}

std::string tzytrends::makekey() {
  const std::string category = d.Datecat ? uppertext(chartext(d.Datecat)) : std::string(" ");
  return upperfixed(d.Customerid, 10, '*') + category +
         fixedwidth(d.Startdate, 6) + upperfixed(d.Trendcode, 10, ' ');
}

std::string tzytrends::partkey() { return utf8mid(makekey(), 0, 17); }

bool tzytrends::getself() {
  setkeys(platform::trimmed(makekey()));
  return findkey();
}

void tzytrends::loadfields() {
  putfield(0, platform::trimmed(makekey()));
  putfield(1, d.Customerid);
  putfieldaschar(2, d.Datecat);
  putfield(3, d.Startdate);
  putfield(4, d.Trendcode);
  putfield(5, d.Trendval);
  putfield(6, d.Trenddescription);
}

void tzytrends::mapfields() {
  d.Customerid = getfield(1);
  d.Datecat = getfieldaschar(2);
  d.Startdate = getfield(3);
  d.Trendcode = getfield(4);
  d.Trendval = getfield(5);
  d.Trenddescription = getfield(6);
}

bool tzytrends::readdata() {
  readrecord();
  mapfields();
  return true;
}

bool tzytrends::savedata() {
  if (!findkey(platform::trimmed(makekey()))) return adddata();
  const Trendsdefn wanted = d;
  readdata();
  d = wanted;
  return updatedata();
}
