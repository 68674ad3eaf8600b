/*
 * Keeps single values under a key made from their date, page, row and column. Storing, reading and
 * searching all get that key from makekey, so a cell is found under the key it was stored with,
 * and keyval is worked out again after each row is mapped.
 */
#include "tables/zydash.h"

#include "base/qzrstrings.h"
#include "platform/textcodec.h"

std::string dashdefn::makekey() const {
  std::string key =
      upperfixed(pdate, 6, ' ') + upperfixed(pagestr, 6, ' ') + upperfixed(rowstr, 4, ' ');
  if (!colstr.empty()) key += upperfixed(colstr, 4, ' ');
  // The parts add up to 6 + 6 + 4 + 4 = 20 characters, the width of Key1. MySQL drops the trailing
  // blanks of a CHAR column on reading, so the key is compared without them.
  return platform::trimmed(key);
}

bool tzydash::createdashtable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzydash::openprimary(const std::string& dbname) {
  opencolumn(dbname, 0);
  return true;
}

// The cell's address is stored as the key holds it: page, row and column cut to 6, 4 and 4
// characters (longer page names share the cells of their first six by design).
void tzydash::beforestore() {
  d.keyval = d.makekey();
  if (d.pagestr.size() > 6) d.pagestr.resize(6);
  if (d.rowstr.size() > 4) d.rowstr.resize(4);
  if (d.colstr.size() > 4) d.colstr.resize(4);
}

void tzydash::aftermap() { d.keyval = d.makekey(); }

std::string tzydash::finddash(std::string adate, std::string apage, std::string arow,
                              std::string acol) {
  // The search works in d itself: the caller's record is lost, first to the address, then to the
  // row read.
  cleardata();
  d.pdate = adate;
  d.pagestr = apage;
  d.rowstr = arow;
  d.colstr = acol;
  const std::string key = d.makekey();
  setkeys(key);
  if (!searchkey(indexnum)) return {};
  readdata();
  return platform::sametext(d.keyval, key) ? d.valstr : std::string();
}

const zytabledesc<dashdefn> tzydash::description{
    "dash",
    {{"Key1", sqltype("CHAR(20)"), &dashdefn::keyval, zykey},
     {"Date", sqltype("CHAR(6) NULL"), &dashdefn::pdate},
     {"Page", sqltype("CHAR(6) NULL"), &dashdefn::pagestr},
     {"Row", sqltype("CHAR(4) NULL"), &dashdefn::rowstr},
     {"Col", sqltype("CHAR(4) NULL"), &dashdefn::colstr},
     {"Value", sqltype("VARCHAR(20) NULL"), &dashdefn::valstr}}};
