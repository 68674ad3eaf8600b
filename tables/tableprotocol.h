// The protocol every business table class follows, the CREATE TABLE column builders and the
// list of the business tables.
//
// A business table class derives from tzytableprotocol<itself, its row record>, which derives
// from tmysqljartable. The class gives:
//   static constexpr const char* zytablename = "settings";     the MySQL table
//   static constexpr auto columns = std::make_tuple(&rec::a, &rec::b, ...);
//                                                  the record's fields in column order
// and, where it has them, its create-table operation (named after the table, built with
// createtablewith and the column builders), its open variants and its altertable. Everything
// else comes from the base: mapfields/loadfields by field type, readdata, adddata, updatedata,
// cleardata, makekey (the first column upper-cased), getself, WhileNotEOF, loadall and
// openprimary. A class that needs another form of one of them declares its own under the same
// name; the base always calls the class's own (no virtual operations: callers work on the
// concrete class).
//
// Field types and their column access: std::string getfield/putfield; int
// getfieldasint/putfieldasint; std::int64_t getfieldasint64/putfieldasint64; double
// getfieldasreal/putfieldasreal (two decimals); char16_t getfieldaschar/putfieldaschar; bool
// getfieldasbool/putfieldasbool ("1"/"0").
//
// Lifecycle, as the owner (zydataapp) runs it: construct; when the table may be missing and the
// class can create it, TableExists and the create-table operation; openprimary (or a variant),
// which upgrades an older layout; refreshonfind off; use; close; destroy.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "base/qzrstrings.h"
#include "db/mysqljardatabase.h"
#include "db/mysqljartable.h"
#include "db/mysqltemptable.h"
#include "platform/sqlhelpers.h"

// ---- Column builders ------------------------------------------------------------------------
// Each appends `name`, its type text and a comma to the CREATE TABLE text s; widths are plain
// decimal digits:
//   addvarcharnullcolumn     VARCHAR(w) NULL DEFAULT NULL
//   addvarcharcolumn         VARCHAR(w)
//   addvarcharnotnullcolumn  VARCHAR(w) NOT NULL
//   addcharnullcolumn        CHAR(w) NULL DEFAULT NULL
//   addcharnotnullcolumn     CHAR(w) NOT NULL DEFAULT ""
//   addintcolumn             INT(w) DEFAULT 0
//   addbigintcolumn          BIGINT(w) DEFAULT 0
//   addboolcolumn            CHAR(1) DEFAULT "0"
//   addfloatcolumn           FLOAT DEFAULT 0
//   addlongtextcolumn        LONGTEXT NULL
void addvarcharnullcolumn(std::string& s, const std::string& name, int width);
void addvarcharcolumn(std::string& s, const std::string& name, int width);
void addvarcharnotnullcolumn(std::string& s, const std::string& name, int width);
void addcharnullcolumn(std::string& s, const std::string& name, int width);
void addcharnotnullcolumn(std::string& s, const std::string& name, int width);
void addintcolumn(std::string& s, const std::string& name, int width);
void addbigintcolumn(std::string& s, const std::string& name, int width);
void addboolcolumn(std::string& s, const std::string& name);
void addfloatcolumn(std::string& s, const std::string& name);
void addlongtextcolumn(std::string& s, const std::string& name);

// The frame of a CREATE TABLE text: "CREATE TABLE `name` (", the column fragments, then the
// key clause (with any index clauses beside it) and ")".
std::string createtablehead(const std::string& tablename);
// "PRIMARY KEY (`column`)" and "INDEX `indexname` (`column`),".
std::string primarykeyclause(const std::string& column);
std::string indexclause(const std::string& indexname, const std::string& column);
void closecreatetable(std::string& s, const std::string& keyclauses);

// ---- The business tables --------------------------------------------------------------------

struct zytablefamilyentry {
  const char* classname;
  const char* tablename;
  const char* recordname;  // empty for the inventory and purchasing tables' own records
  bool createdbyclass;     // false: the table must exist (settings, tray, prices, customer)
};

extern const std::array<zytablefamilyentry, 49> zytablefamily;
// The entry of a MySQL table (name compared without case); nullptr when it is none of them.
const zytablefamilyentry* findtablefamily(std::string_view tablename);

// ---- The protocol ---------------------------------------------------------------------------

template <class Derived, class Record>
class tzytableprotocol : public tmysqljartable {
 public:
  using record = Record;

  Record d{};  // the current row

  // Opens the class's table on column 0 (searched and ordered on it).
  bool openprimary(const std::string& dbname) { return opencolumn(dbname, 0); }
  // Opens the class's table on the caller's column.
  bool opencolumn(const std::string& dbname, int column) {
    return open(dbname, Derived::zytablename, column);
  }
  // Opens the table on a column; when it holds fewer than the layout's columns, runs the
  // class's altertable() and opens it again, so the added columns can be used at once.
  bool openandupgrade(const std::string& dbname, int column, int columns) {
    if (opencolumn(dbname, column) && numberoffields() < columns) {
      self().altertable();
      close();
      opencolumn(dbname, column);
    }
    return TableOpen;
  }

  // The current row's field buffer into d, field by field in column order.
  void mapfields() {
    int i = 0;
    std::apply([&](auto... member) { (mapone(i++, d.*member), ...); }, Derived::columns);
  }
  // d into the field buffer, for the next write.
  void loadfields() {
    int i = 0;
    std::apply([&](auto... member) { (loadone(i++, d.*member), ...); }, Derived::columns);
  }

  bool readdata() {
    readrecord();
    self().mapfields();
    return true;
  }
  // Inserts d as a new row; the write's result (false when insert mode could not be entered
  // or the row could not be written).
  bool adddata() {
    if (!setupdatemode(false)) return false;
    fieldvalues.Clear();
    for (int i = 0; i < fieldnames.Count(); ++i) fieldvalues.Add("");
    self().loadfields();
    return writerecord();
  }
  // Writes d over the current row; columns the record does not hold keep their values.
  bool updatedata() {
    if (!setupdatemode(true)) return false;
    readcontents(fieldvalues);
    self().loadfields();
    return writerecord();
  }
  void cleardata() { d = Record{}; }

  // The key text of d: the first column upper-cased.
  std::string makekey() {
    const auto& key = d.*std::get<0>(Derived::columns);
    if constexpr (std::is_same_v<std::decay_t<decltype(key)>, std::string>)
      return uppertext(key);
    else
      return std::to_string(key);
  }
  // Searches the row of makekey (without regard to case); the cursor then stands on it.
  bool getself() {
    setkeys(self().makekey());
    return findkey();
  }

  // p for each row of the result set from the first; the cursor ends on the first row. d is
  // not refreshed: p calls mapfields or readdata when it needs the row there.
  void WhileNotEOF(const std::function<void()>& p) { foreachrecord(*this, p); }

  // The whole table as the result set.
  bool loadall() {
    const int saved = limitcount;
    limitcount = -1;
    repeatlastsql = true;
    const bool result = runsql("select * from " + platform::sql::ident(tablename));
    limitcount = saved;
    return result;
  }

 protected:
  // The create-table step: true at once when the table exists; otherwise the text of build()
  // is run and the table asked for again.
  bool createtablewith(tMysqlJardatabase& db, const std::string& name,
                       const std::function<std::string()>& build) {
    tablename = name;
    if (db.tableexistsindatabase(name)) return true;
    CreateTable(db, build());
    return db.tableexistsindatabase(name);
  }

 private:
  Derived& self() { return static_cast<Derived&>(*this); }

  void mapone(int i, std::string& v) { v = getfield(i); }
  void mapone(int i, int& v) { v = getfieldasint(i); }
  void mapone(int i, std::int64_t& v) { v = getfieldasint64(i); }
  void mapone(int i, double& v) { v = getfieldasreal(i); }
  void mapone(int i, char16_t& v) { v = getfieldaschar(i); }
  void mapone(int i, bool& v) { v = getfieldasbool(i); }
  void loadone(int i, const std::string& v) { putfield(i, v); }
  void loadone(int i, int v) { putfieldasint(i, v); }
  void loadone(int i, std::int64_t v) { putfieldasint64(i, v); }
  void loadone(int i, double v) { putfieldasreal(i, v); }
  void loadone(int i, char16_t v) { putfieldaschar(i, v); }
  void loadone(int i, bool v) { putfieldasbool(i, v); }
};
