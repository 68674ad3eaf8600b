#include "tables/zychase.h"

#include "base/qzrdates.h"
#include "platform/sqlhelpers.h"
#include "tables/zysqltext.h"

namespace sql = platform::sql;

bool tzychaser::createChasetable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzychaser::openprimary(const std::string& dbname) {
  return openandupgrade(dbname, 0, currentcolumns);
}

bool tzychaser::altertable() {
  StringList columns;
  columns.Add("DespEmail=CHAR(1) NULL");
  columns.Add("Laststatusyymmddhhmm=VARCHAR(10) NULL");
  return Addnewfield(columns, false);
}

bool tzychaser::deleteinactivechases(int jssent, int jscancelled) {
  std::string text;
  if (!zybuildsql(*this, text, [&](const platform::SqlConnection& c) {
        const std::string chase = sql::ident(tablename);
        const std::string orders = sql::ident("orders");
        return "delete " + chase + " from " + chase + " JOIN " + orders + " ON " + orders +
               ".`OrderID` = " + chase + ".`OrderID` where (" + orders +
               ".`OrderStatus` = " + sql::num(jscancelled) + ") or ((" + chase +
               ".`Laststatusyymmddhhmm` < " + sql::str(c, todayyymmdd() + "0000") + ") and (" +
               orders + ".`OrderStatus` >= " + sql::num(jssent) + "))";
      }))
    return false;
  // A statement without rows: executed, not opened as a query.
  return ExecSQL(text, true);
}
