#include "tables/zydash.h"

#include "base/qzrstrings.h"
#include "platform/textcodec.h"

std::string dashdefn::makekey() const {
  std::string key =
      upperfixed(pdate, 6, ' ') + upperfixed(pagestr, 6, ' ') + upperfixed(rowstr, 4, ' ');
  if (!colstr.empty()) key += upperfixed(colstr, 4, ' ');
  return platform::trimmed(key);
}

bool tzydash::createdashtable(tMysqlJardatabase& db) {
  return createtablewith(db, zytablename, [] {
    std::string s = createtablehead(zytablename);
    s += "`Key1` CHAR(20),";
    s += "`Date` CHAR(6) NULL,";
    s += "`Page` CHAR(6) NULL,";
    s += "`Row` CHAR(4) NULL,";
    s += "`Col` CHAR(4) NULL,";
    s += "`Value` VARCHAR(20) NULL,";
    closecreatetable(s, primarykeyclause("Key1"));
    return s;
  });
}

bool tzydash::openprimary(const std::string& dbname) {
  opencolumn(dbname, 0);
  return true;
}

void tzydash::loadfields() {
  d.keyval = d.makekey();
  tzytableprotocol::loadfields();
}

void tzydash::mapfields() {
  d.pdate = getfield(1);
  d.pagestr = getfield(2);
  d.rowstr = getfield(3);
  d.colstr = getfield(4);
  d.valstr = getfield(5);
  d.keyval = d.makekey();
}

std::string tzydash::finddash(std::string adate, std::string apage, std::string arow,
                              std::string acol) {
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
