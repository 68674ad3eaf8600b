/*
 * Builds the text of CREATE TABLE and ALTER TABLE statements from a table's column list; running
 * them is left to the caller.
 */
#include "jobs/tablecolumns.h"

#include "platform/sqlhelpers.h"

namespace {
std::string columnsql(const jobtablecolumn& c) {
  return platform::sql::ident(c.name) + " " + c.sqltype + (c.notnull ? " NOT NULL" : " NULL DEFAULT NULL");
}
}  // namespace

std::string createtablesql(const std::string& table, const std::vector<jobtablecolumn>& columns) {
  std::string out = "CREATE TABLE IF NOT EXISTS " + platform::sql::ident(table) + " (";
  std::string key;
  std::string sep;
  for (const jobtablecolumn& c : columns) {
    out += sep + columnsql(c);
    sep = ", ";
    // Two primary columns a and b end up as PRIMARY KEY (`a`,`b`), in list order.
    if (c.primary) key += (key.empty() ? "" : ",") + platform::sql::ident(c.name);
  }
  if (!key.empty()) out += ", PRIMARY KEY (" + key + ")";
  for (const jobtablecolumn& c : columns)
    if (c.indexed) out += ", KEY " + platform::sql::ident(c.name) + " (" + platform::sql::ident(c.name) + ")";
  return out + ") ENGINE=InnoDB DEFAULT CHARSET=latin1";
}

// The column is added as NULL whatever its notnull says, so rows already in the table need no
// value for it.
std::string addcolumnsql(const std::string& table, const jobtablecolumn& column) {
  return "ALTER TABLE " + platform::sql::ident(table) + " ADD " + platform::sql::ident(column.name) + " " +
         column.sqltype + " NULL;";
}
