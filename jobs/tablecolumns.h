// One description per table: the columns of a job-store table in their order, from which the
// CREATE statement, the upgrade statements and the record's load and store are derived. A new
// column is one line in the table's list.
#pragma once

#include <string>
#include <vector>

struct jobtablecolumn {
  std::string name;     // as the library writes it
  std::string sqltype;  // type with width, e.g. "VARCHAR(40)"
  bool notnull = false;
  bool primary = false;  // part of the primary key
  bool indexed = false;  // an ordinary index of its own
  bool optional = false;  // added by the upgrade when missing; read and written only when there
};

// "CREATE TABLE IF NOT EXISTS `name` (...)" in latin1, as the lab tables are.
std::string createtablesql(const std::string& table, const std::vector<jobtablecolumn>& columns);
// "ALTER TABLE `table` ADD `col` TYPE NULL;" for the column.
std::string addcolumnsql(const std::string& table, const jobtablecolumn& column);
