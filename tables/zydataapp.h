// The data application object: the one object through which a program opens the lab's
// business database and reaches its tables. openzydataapp makes the global object and opens
// the database from the lab configuration (dbopener.h) and the tables every program needs;
// every other table opens on first request through its family's Open, Check and Close; the
// accessors hand the table objects to the rest of the library. closezydataapp closes
// everything and frees the object, unless setlocked was called.
//
// The object owns its table objects and the database object; tables are closed (their pending
// changes written) before the database object goes.
//
// A table family is one table object in a field with its opened flag, opened by the three
// templates below:
//   void OpenXtable(const std::string& userid) {
//     opentablefamily(xobj, XOpened, &tzyx::creatextable, &tzyx::openprimary);
//   }
//   bool CheckXOpen(const std::string& userid) {
//     return checktablefamily(XOpened, [&] { OpenXtable(userid); });
//   }
//   void CloseX() { closetablefamily(xobj, XOpened); }
// and closed in closezydatabase in its place of the closing order.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "base/qzrtypes.h"
#include "db/dbsharedconnection.h"
#include "db/mysqljardatabase.h"
#include "platform/sqlconnection.h"
#include "tables/zysettings.h"

// Options a program may set before openzydataapp; none counts as the defaults. closezydataapp
// frees them.
struct zydataappoptionsdefn {
  bool openprices = true;            // the price tables are opened
  std::string configpath;            // the lab configuration (file or folder); empty: search
  bool shellonly = false;            // the database only, no tables
  bool inventoryconfigured = false;  // the inventory side tables may open
  bool inventoryallocationused = false;
};

class zydataapp {
 public:
  zydataapp();
  ~zydataapp();
  zydataapp(const zydataapp&) = delete;
  zydataapp& operator=(const zydataapp&) = delete;

  std::unique_ptr<tMysqlJardatabase> dbobj;  // first: it goes after every table object
  std::unique_ptr<tzysettings> settingsobj;
  std::unique_ptr<tzysettings> CourierSettingsobj;  // courier settings, on request

  bool lockedopen = false;
  bool statisticsonly = false;
  bool EDIMappingconfigured = false;
  bool TintUVMappingConfigured = false;
  bool mappingconfigured = false;
  bool InventoryConfigured = false;
  bool InventoryAllocationused = false;
  bool databaseopened = false;
  bool ShellOnly = false;
  std::string Configpath;
  StringList Openlog;

  // Opens the database and the tables every program needs. False with the reasons in Openlog
  // (and the database log) when the database could not be opened or opening a table raised.
  bool openzydatabase(bool pricesonly = false, tdb_sharedconnection* PassSQLConnection = nullptr);
  // Closes every table, in order, then destroys the database object. A close that raises
  // stops the sequence and is written to the database log as "Exception closing db ...".
  void closezydatabase();
  void setlocked() { lockedopen = true; }
  void addopenlog(const std::string& s) { Openlog.Add(s); }

  // The second settings object, for the courier settings (refreshed from the server on each
  // search, as they are edited elsewhere).
  void OpenCouriersettings(const std::string& userid);

  // ---- Table families ----
  // Open: nothing when the flag is set; otherwise a new object in obj, its table created when
  // missing (when the class can), opened with openop on this database, refreshonfind off,
  // discarderrors when asked, and the flag set from TableOpen.
  template <class T>
  void opentablefamily(std::unique_ptr<T>& obj, bool& flag,
                       std::type_identity_t<bool (T::*)(tMysqlJardatabase&)> createtable,
                       std::type_identity_t<bool (T::*)(const std::string&)> openop,
                       bool discard = false) {
    if (flag) return;
    obj = std::make_unique<T>();
    if (!dbobj) return;
    if (createtable && !obj->TableExists(*dbobj, T::zytablename)) ((*obj).*createtable)(*dbobj);
    ((*obj).*openop)(dbobj->databasename);
    obj->refreshonfind = false;
    if (discard) obj->discarderrors = true;
    flag = obj->TableOpen;
  }
  // Check: true when open; otherwise open inside a guard; any exception gives false.
  bool checktablefamily(bool& flag, const std::function<void()>& open);
  // Close: the object closed and destroyed, the flag cleared.
  template <class T>
  void closetablefamily(std::unique_ptr<T>& obj, bool& flag) {
    if (obj) {
      obj->close();
      obj.reset();
    }
    flag = false;
  }

  // The price tables are wanted (no options, or options that ask for them).
  static bool pricetableswanted();

 private:
  void opensettingstable();
  void readmappingsettings();
};

extern zydataapp* globalzydataapp;
extern zydataappoptionsdefn* zydataappoptions;

// Makes and opens the global object when there is none; the result of its opening (also when
// it existed already).
bool openzydataapp();
// Closes and frees the global object unless it is locked open; then frees the options.
void closezydataapp();
bool zydataappassigned();
// The open database's name; empty without the global object or its database.
std::string getzydatabasename();

// The global object's table objects; nullptr when the global object or the table is missing.
tzysettings* getsettingsobj();

// The dashboard's statement for the 62 days up to adate ("yymmdd"; today when empty): both
// bounds are formatted from the parsed date, never taken from the caller's text.
std::string dashwindowsql(const platform::SqlConnection& connection, const std::string& tablename,
                          const std::string& adate);
