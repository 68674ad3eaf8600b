/*
 * Keeps the returns table: opening it upgrades an older layout, and each record passes through key
 * and time stamp rules on its way in and out. openprimary looks at the opened table, lets
 * AlterTable change it and opens it again when something was altered. Reading and storing share
 * the record d, whose Key1 is derived by makekey rather than taken from a caller. The description
 * at the end fixes the column order on which both the CREATE TABLE text and the upgrade checks
 * rest.
 */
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

// Both upgrades can be due in one opening, since the width of Operator and the number of columns
// are tested separately. The count is tested before Field(28) is touched, because a shorter table
// has no such column. The table is reopened only if AlterTable returned true, so a postponed
// upgrade leaves the first opening in use.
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
  // Inside the program's transaction nothing is changed (it would commit it): a later open does.
  if (definitionwaits()) {
    // Returning false keeps altered unset in openprimary, so the table is not closed and reopened
    // for a change that was not made.
    Quicklog(definitionwaiting("its upgrade") + " (upgraded at a later open)");
    return false;
  }
  bool result = true;
  if (changemode) {
    // A failed widening is logged but leaves the result true, so the table is still reopened and
    // stays usable with its narrow column.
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
  if (TableOpen && !hasindexon(*this, "Rejected") && !addopenindex("Rejected", "Rejected"))
    Quicklog("Rejected index not added " + lasterrmess());
  return result;
}

// A ten-digit job gives 10 + 1 + 4 = 15 characters, which fits the 16 of Key1.
std::string tzyreturn::makekey() { return inttotext(d.jobnum) + "-" + fourdigits(d.lineno); }

// Any key set by the caller is replaced here, so changing jobnum or lineno also changes the key
// that is stored. An empty Rejected gets six date and six time digits, the full width of its
// 12-character column; a value already there is kept.
void tzyreturn::beforestore() {
  d.Key1 = makekey();
  if (d.Rejected.empty()) d.Rejected = todayyymmdd() + timehhnnss();
}

void tzyreturn::aftermap() { d.Key1 = makekey(); }

// The fields are mapped whether or not a row was read, so go by the result and not by the contents
// of d.
bool tzyreturn::readdata() {
  const bool result = readrecord();
  mapfields();
  return result;
}

// The dash closes the prefix: job 123 looks for keys starting "123-" and so does not pick up
// 1234-0001. A result of 0 means either no rows or a query that could not be built or run.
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

// Order matters: Operator must stay at position 28, counted from 0, because openprimary tests that
// position. A new column belongs at the end, together with a higher currentcolumns and an entry in
// AlterTable's list, or existing tables will not receive it.
const zytabledesc<returndefn> tzyreturn::description{
    "returns",
    {{"Key1", sqlcharnotnull(16), &returndefn::Key1, zykey},
     {"JobNum", sqltype("INT(12) NULL DEFAULT NULL"), &returndefn::jobnum},
     {"LineId", sqltype("INT(5) NULL DEFAULT NULL"), &returndefn::lineno},
     {"Rejected", sqlcharnull(12), &returndefn::Rejected},
     {"ProcessType", sqlcharnull(1), &returndefn::Processtype},
     {"Department", sqlvarcharnull(20), &returndefn::Departmentcode},
     {"Reason", sqlvarcharnull(20), &returndefn::Reasoncode},
     {"Customer", sqlvarcharnull(20), &returndefn::Customer},
     {"ProductType", sqlcharnull(1), &returndefn::ProductType},
     {"ProductCode", sqlvarcharnull(32), &returndefn::ProductCode},
     {"LensIndex", sqltype("INT(5) NULL DEFAULT NULL"), &returndefn::LensIndex},
     {"OrgMin", sqlcharnull(1), &returndefn::OrgMin},
     {"LensForm", sqlcharnull(1), &returndefn::Lensform},
     {"LensSource", sqlvarcharnull(30), &returndefn::Lenssource},
     {"LensProcessCode", sqlcharnull(1), &returndefn::LensProcesscode},
     {"FrameTypeCode", sqlcharnull(1), &returndefn::Frametypecode},
     {"OrderTypeCode", sqltype("INT(5) NULL DEFAULT NULL"), &returndefn::Ordertypecode},
     {"InventoryCode", sqlvarcharnull(30), &returndefn::Inventorycode},
     {"InventoryAction", sqlcharnull(1), &returndefn::InventoryAction},
     {"CommercialAction", sqlcharnull(1), &returndefn::CommercialAction},
     {"Qty", sqltype("INT(5) NULL DEFAULT NULL"), &returndefn::Qty},
     {"Sph", sqltype("INT(5) NULL DEFAULT NULL"), &returndefn::Sph},
     {"Cyl", sqltype("INT(5) NULL DEFAULT NULL"), &returndefn::Cyl},
     {"Base", sqltype("INT(5) NULL DEFAULT NULL"), &returndefn::Base},
     {"Add", sqltype("INT(5) NULL DEFAULT NULL"), &returndefn::Add},
     {"Eye", sqlcharnull(1), &returndefn::Eye},
     {"Nett", sqltype("FLOAT NULL DEFAULT NULL"), &returndefn::Nett},
     {"Cost", sqltype("FLOAT NULL DEFAULT NULL"), &returndefn::Cost},
     {"Operator", sqlvarcharnull(12), &returndefn::OperatorID},
     {"Machine", sqlvarcharnull(20), &returndefn::MachineCode},
     {"Comment", sqlvarcharnull(250), &returndefn::Comment},
     {"Glazer", sqlvarcharnull(20), &returndefn::Glazer},
     {"QC", sqlvarcharnull(20), &returndefn::QC},
     {"Nontolcodes", sqlvarcharnull(6), &returndefn::Nontolcodes},
     {"Edger", sqlvarcharnull(20), &returndefn::Edger},
     {"Tracer", sqlvarcharnull(20), &returndefn::Tracer},
     {"Completed", sqlvarcharnull(6), &returndefn::Completeddate},
     {"EntryOperator", sqlvarcharnull(20), &returndefn::EntryOperator}},
    {zyindex("Rejected", {"Rejected"})}};
// Must stay below description: statics of one file are initialised in the order they are defined,
// and this one reads the other.
const std::string tzyreturn::createstatement = description.createtext();
