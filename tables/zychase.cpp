/*
 * Keeps the `chase` table in step with its column description and clears out chases that are no
 * longer needed. Creating, opening and upgrading are handed to the shared table code, which takes
 * the columns from description. The clean-up is a single statement on the server, so no chase is
 * read into this object for it.
 */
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
  // The two columns an older table may lack, with the names and types of the last two entries of
  // description.
  columns.Add("DespEmail=CHAR(1) NULL");
  columns.Add("Laststatusyymmddhhmm=VARCHAR(10) NULL");
  return Addnewfield(columns, false);
}

// Only the table named before `from` loses rows; `orders` is just joined, and the inner join keeps
// chases that have no order row. Times compare as yymmddhhmm text: on 240315 a last status of
// 2403142359 is below 2403150000 and goes, while 2403150001 stays. A NULL time stays too, unless
// the order is cancelled.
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

const zytabledesc<Chasedefn> tzychaser::description{
    "chase",
    {{"OrderID", sqlvarcharnull(40), &Chasedefn::OrderID, zykey},
     {"Jobnum", sqlint(10), &Chasedefn::Jobnum},
     {"User", sqlvarcharnull(10), &Chasedefn::User},
     {"Added", sqlvarcharnull(6), &Chasedefn::Chased},
     {"Problem", sqllongtext(), &Chasedefn::Problem},
     {"Action", sqllongtext(), &Chasedefn::Action},
     {"LastStatus", sqlint(4), &Chasedefn::LastStatus},
     {"HasChanged", sqlcharnull(1), &Chasedefn::HasChanged},
     {"Monitor", sqlcharnull(1), &Chasedefn::Monitor},
     {"DespEmail", sqlcharnull(1), &Chasedefn::EmailSentatDesp},
     {"Laststatusyymmddhhmm", sqlvarcharnull(10), &Chasedefn::Laststatusyymmddhhmm}}};
