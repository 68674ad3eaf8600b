// The protocol every business table class follows and the list of the business tables.
//
// A business table class derives from tzytableprotocol<itself, its row record>, which derives
// from tmysqljartable. The class gives:
//   static constexpr const char* zytablename = "settings";     the MySQL table
//   static const zytabledesc<rec> description;                its one description
//                         (tables/tabledesc.h), defined in the class's own source file, so
//                         the sources that only use the table do not compile its columns
// and, where it has them, its create-table operation (named after the table, usually
// `return createdescribed(db);`), its open variants and its altertable. Everything else comes
// from the base: mapfields/loadfields from the description, readdata, adddata, updatedata,
// cleardata, makekey (the first column upper-cased), getself, WhileNotEOF, loadall and
// openprimary. A class whose record carries values made from other fields gives
//   void beforemap();    run before the row is loaded into d
//   void aftermap();     run after the row was loaded into d
//   void beforestore();  run before d is stored into the field buffer
// A class that needs another form of an operation declares its own under the same name; the
// base always calls the class's own (no virtual operations: callers work on the concrete
// class).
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
#include "platform/textcodec.h"
#include "tables/tabledesc.h"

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
  // class's altertable() and opens it again, so the added columns can be used at once. The
  // record needs them (a value without its column would not be stored): inside the program's
  // transaction, where they cannot be added (definitionwaits), the open fails saying why.
  bool openandupgrade(const std::string& dbname, int column, int columns) {
    if (opencolumn(dbname, column) && numberoffields() < columns) {
      if (definitionwaits()) return refuseopen("adding its new columns");
      (void)self().altertable();  // the reopen shows what the upgrade achieved
      close();
      opencolumn(dbname, column);
    }
    return TableOpen;
  }
  // Opens the table on a column; when it differs from the description (a column missing or
  // narrower, an index missing), upgrades it and opens it again. Inside the program's
  // transaction (definitionwaits) a missing or narrower column fails the open saying why; a
  // missing index waits for a later open.
  bool openupgraded(const std::string& dbname, int column) {
    if (!opencolumn(dbname, column)) return TableOpen;
    if (definitionwaits()) {
      const zytablelayout& layout = Derived::description;
      if (layout.missingcolumns(*this).Count() > 0 || layout.narrowercolumns(*this).Count() > 0)
        return refuseopen("adding or widening its columns");
      if (!layout.missingindexes(*this).empty())
        Quicklog(definitionwaiting("adding its indexes") + " (added at a later open)");
      return TableOpen;
    }
    if (upgradelayout() != zytablelayout::upgraderesult::unchanged) {
      close();
      opencolumn(dbname, column);
    }
    return TableOpen;
  }
  // The description's upgrade of the open table.
  [[nodiscard]] zytablelayout::upgraderesult upgradelayout() {
    return Derived::description.upgrade(*this);
  }

  // The current row's field buffer into d, by the description's column names (by position
  // for a class that declares `static constexpr bool zypositional = true;`, whose older
  // layouts name some columns otherwise).
  void mapfields() {
    if constexpr (requires(Derived& x) { x.beforemap(); }) self().beforemap();
    if constexpr (positional())
      Derived::description.loadat(*this, d);
    else
      Derived::description.load(*this, d);
    if constexpr (requires(Derived& x) { x.aftermap(); }) self().aftermap();
  }
  // d into the field buffer, for the next write.
  void loadfields() {
    if constexpr (requires(Derived& x) { x.beforestore(); }) self().beforestore();
    if constexpr (positional())
      Derived::description.storeat(*this, d);
    else
      Derived::description.store(*this, d);
  }

  bool readdata() {
    readrecord();
    self().mapfields();
    return true;
  }
  // Inserts d as a new row; the write's result (false when insert mode could not be entered
  // or the row could not be written).
  [[nodiscard]] bool adddata() {
    if (!setupdatemode(false)) return false;
    fieldvalues.Clear();
    for (int i = 0; i < fieldnames.Count(); ++i) fieldvalues.Add("");
    self().loadfields();
    return writerecord();
  }
  // Writes d over the current row; columns the record does not hold keep their values.
  [[nodiscard]] bool updatedata() {
    if (!setupdatemode(true)) return false;
    readcontents(fieldvalues);
    self().loadfields();
    return writerecord();
  }
  void cleardata() { d = Record{}; }

  // The key text of d: the first column upper-cased.
  std::string makekey() {
    return std::visit(
        [&](auto m) -> std::string {
          if constexpr (std::is_same_v<decltype(m), std::monostate>)
            return {};
          else if constexpr (std::is_same_v<decltype(m), std::string Record::*>)
            return uppertext(d.*m);
          else if constexpr (std::is_same_v<decltype(m), char16_t Record::*>)
            return uppertext(platform::utf16to8(std::u16string(1, d.*m)));
          else
            return std::to_string(d.*m);
        },
        Derived::description.field(0));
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
  // The create-table step from the description.
  bool createdescribed(tMysqlJardatabase& db) {
    return createtablewith(db, Derived::zytablename,
                           [] { return Derived::description.createtext(); });
  }
  // The create-table step: true at once when the table exists; otherwise the text of build()
  // is run and the table asked for again.
  bool createtablewith(tMysqlJardatabase& db, const std::string& name,
                       const std::function<std::string()>& build) {
    tablename = name;
    if (db.tableexistsindatabase(name)) return true;
    (void)CreateTable(db, build());  // whether the table is there afterwards decides
    return db.tableexistsindatabase(name);
  }

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
  static constexpr bool positional() {
    if constexpr (requires { Derived::zypositional; })
      return Derived::zypositional;
    else
      return false;
  }

};
