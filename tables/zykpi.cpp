#include "tables/zykpi.h"

#include "base/qzrconvert.h"
#include "platform/sqlhelpers.h"
#include "tables/zysqltext.h"

namespace sql = platform::sql;

bool tzykpi::createKPIDatatable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzykpi::openprimary(const std::string& dbname) {
  bool result = opencolumn(dbname, 0);
  if (result && cds) cds->UpdateMode = platform::SqlWhereMode::KeyOnly;
  if (result && numberoffields() < currentcolumns) {
    altertable();
    close();
    result = opencolumn(dbname, 0);
    if (result && cds) cds->UpdateMode = platform::SqlWhereMode::KeyOnly;
  }
  return result;
}

bool tzykpi::altertable() {
  StringList columns;
  columns.Add("JobSource=VARCHAR(6) NULL DEFAULT NULL");
  return Addnewfield(columns, false);
}

std::string tzykpi::makekey() { return d.JobID + "-" + fourdigits(d.lineid); }

void tzykpi::beforestore() { d.Key1 = makekey(); }

bool tzykpi::readdata() {
  const bool result = readrecord();
  mapfields();
  return result;
}

bool tzykpi::loadjobdata(const std::string& ajobno) {
  return zyrunsql(*this, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where `Key1` like " +
           sql::likeprefix(c, ajobno + "-");
  });
}
