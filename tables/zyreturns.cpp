#include "tables/zyreturns.h"

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "platform/sqlhelpers.h"
#include "tables/zysqltext.h"
#include "tables/zytablehelpers.h"

namespace sql = platform::sql;

bool tzyreturn::createreturntable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzyreturn::openprimary(const std::string& dbname) {
  bool result = opencolumn(dbname, 0);
  bool altered = false;
  if (result && numberoffields() > 28 && cds->Field(28).Size == 1) altered |= AlterTable(true);
  if (result && numberoffields() < currentcolumns) altered |= AlterTable(false);
  if (result && altered) {
    close();
    result = opencolumn(dbname, 0);
  }
  if (cds) cds->UpdateMode = platform::SqlWhereMode::KeyOnly;
  return result;
}

bool tzyreturn::AlterTable(bool changemode) {
  bool result = true;
  if (changemode) {
    if (!ExecSQL(
            "ALTER TABLE `returns` CHANGE COLUMN `Operator` `Operator` VARCHAR(12) NULL "
            "DEFAULT NULL AFTER `Cost`",
            true))
      Quicklog("Operator not widened " + lasterrmess());
  } else {
    result = Addnewfield(
        {"Machine=VARCHAR(20) Null", "Comment=VARCHAR(250) Null", "Glazer=VARCHAR(20) NULL",
         "QC=VARCHAR(20) NULL", "Nontolcodes=VARCHAR(6) NULL", "Edger=VARCHAR(20) NULL",
         "Tracer=VARCHAR(20) NULL", "Completed=VARCHAR(6) NULL", "EntryOperator=VARCHAR(20) NULL"},
        false);
  }
  if (TableOpen && !hasindexon(*this, "Rejected") && !Addnewindex("Rejected", "Rejected"))
    Quicklog("Rejected index not added " + lasterrmess());
  return result;
}

std::string tzyreturn::makekey() { return inttotext(d.jobnum) + "-" + fourdigits(d.lineno); }

void tzyreturn::beforestore() {
  d.Key1 = makekey();
  if (d.Rejected.empty()) d.Rejected = todayyymmdd() + timehhnnss();
}

void tzyreturn::aftermap() { d.Key1 = makekey(); }

bool tzyreturn::readdata() {
  const bool result = readrecord();
  mapfields();
  return result;
}

int tzyreturn::readreturnsforajob(const std::string& ajob) {
  // The job is read as a number, so that the pattern holds nothing but its digits.
  const std::string job = int64totext(texttoint64(ajob));
  std::string text;
  if (!zybuildsql(*this, text, [&](const platform::SqlConnection& c) {
        return "select * from " + sql::ident(tablename) + " where `Key1` like " +
               sql::likeprefix(c, job + "-");
      }))
    return 0;
  if (!runsql(text)) return 0;
  return numberofrecords();
}
