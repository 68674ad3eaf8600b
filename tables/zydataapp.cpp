/*
 * Opens and closes the lab's database and its tables behind one global object. openzydataapp makes
 * that object, copies the program's options into it and runs openzydatabase, which goes from the
 * configuration to the database, the settings and then the tables, as settings decide part of what
 * opens. The outcome is kept in databaseopened, and later calls return it without opening again
 * unless it was a failure. Closing runs through the tables first and drops the database object
 * last.
 */
#include "tables/zydataapp.h"

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "db/jartables.h"
#include "platform/datetime.h"
#include "platform/sqlhelpers.h"
#include "tables/dbopener.h"
#include "base/caughtexception.h"

namespace sql = platform::sql;

zydataapp* globalzydataapp = nullptr;
zydataappoptionsdefn* zydataappoptions = nullptr;

zydataapp::zydataapp() = default;

// Frees the opening log; the tables have been closed by closezydatabase.
zydataapp::~zydataapp() = default;

bool zydataapp::pricetableswanted() { return !zydataappoptions || zydataappoptions->openprices; }

// ---- Opening ----------------------------------------------------------------------------------

bool zydataapp::openzydatabase(bool pricesonly, tdb_sharedconnection* PassSQLConnection) {
  try {
    if (switchpresent("JARLOG")) {
      drsjarinitialization();
      globaljarsession->openlogfile();
    }
    addopenlog("Opening");
    addopenlog("Files folder=" + datafolder());
    // A configuration beside the program wins over a path set through the options.
    if (!findfilenocase(exefolder(), "tesmaraconfig.data").empty()) Configpath = exefolder();
    addopenlog(Configpath);

    const bool opened = opendatabasefromconfig(dbobj, Configpath, PassSQLConnection);
    // Copied before the result is looked at, so that Openlog also holds the reasons of a failed
    // opening.
    if (dbobj)
      for (const std::string& line : dbobj->fulllog) addopenlog(line);
    if (!opened) return false;
    // Cleared here because opensettingstable, which works it out, is skipped when pricesonly is
    // set.
    statisticsonly = false;
    // A shell counts as opened with the database alone: no settings, tables or mappings follow.
    if (ShellOnly) return true;

    if (!pricesonly) {
      opensettingstable();
      opencustomertables();
    }
    // opensettingstable may just have set the flag; the price and working-day tables are then left
    // out, while the mapping settings are still read.
    if (!statisticsonly) {
      if (pricetableswanted()) openpricetables();
      openworkingdaytable();
      // Then the working-day table (created when missing) and its calculator; an exception
      // there is shown to the user and opening goes on. With the price objects open, a set
      // "AxisOutFolder" gives both price objects their external change log.
    }
    readmappingsettings();
    // With mappingconfigured, TintUVMappingConfigured or EDIMappingconfigured the mapping
    // tables open here (OpenMapping).
    if (mappingconfigured || TintUVMappingConfigured || EDIMappingconfigured) OpenMapping();
    return true;
  } catch (const std::exception& e) {
    // Tables opened before the exception stay in their fields until closezydatabase runs, which
    // openzydataapp sees to on its next try.
    addopenlog(std::string("Openzydatabase:") + e.what());
    return false;
  }
}

void zydataapp::opensettingstable() {
  settingsobj = std::make_unique<tzysettings>();
  settingsobj->openprimary(dbobj->databasename);
  settingsobj->refreshonfind = false;
  // The setting alone is not enough: a database that has a Customer table is opened in full.
  statisticsonly = settingsobj->findbool("StatisticsOnly", false) &&
                   !dbobj->tableexistsindatabase("Customer");
  // These settings are put on the database object as name=value lines, where code that holds just
  // dbobj can read them. CustomerMySQLAdd defaults to true, GlazingPricing to false and the status
  // codes to empty.
  dbobj->sharedopeninfolist.Add("GlazingPricing=" +
                                booltotext(settingsobj->findbool("GlazingPricing", false)));
  dbobj->sharedopeninfolist.Add("CreditFloatStatuscode=" +
                                settingsobj->findid("CreditFloatStatusCodes", ""));
  dbobj->sharedopeninfolist.Add("CustomerMySQLAdd=" +
                                booltotext(settingsobj->findbool("CustomerMySQLAdd", true)));
}

void zydataapp::readmappingsettings() {
  tzysettings* settings = settingsobj.get();
  mappingconfigured = findbool(settings, "RecordMappings", false);
  TintUVMappingConfigured = findbool(settings, "TintUVMapping", false);
  EDIMappingconfigured = findbool(settings, "EDIMappings", false);
  // EDI mapping takes precedence: with both settings on, RecordMappings is switched off here. The
  // mapping tables still open, since either flag is enough for that.
  if (EDIMappingconfigured) mappingconfigured = false;
}

void zydataapp::OpenCouriersettings(const std::string& /*userid*/) {
  if (CourierSettingsobj) return;
  CourierSettingsobj = std::make_unique<tzysettings>();
  if (dbobj) CourierSettingsobj->openprimary(dbobj->databasename);
}

// The open function has to set the same flag that is passed in, as the template versions do
// through their reference to it.
bool zydataapp::checktablefamily(bool& flag, const std::function<void()>& open) {
  if (flag) return true;
  try {
    open();
  } catch (...) {
    logcaught("Check");
    return false;
  }
  // Not simply true: open can return without an exception and still leave the table closed.
  return flag;
}

void zydataapp::logcaught(const std::string& where) {
  // A catch (...) handler has no exception object to pass on, so the text is taken from the
  // exception being handled.
  const std::string what = currentexceptiontext();
  addopenlog(where + ": " + what);
  if (globaljarsession) globaljarsession->log(where + ": " + what);
}

// ---- Closing ----------------------------------------------------------------------------------

void zydataapp::closezydatabase() {
  // Empty fields are skipped, so the sequence also works after an opening that stopped halfway.
  auto closeone = [](auto& obj) {
    if (obj) {
      obj->close();
      obj.reset();
    }
  };
  try {
    // Order: customerobj, customermatchobj; settingsobj; salesobj, productsobj, pricesobj,
    // productpricesobj, discountsobj, inddiscountsobj; workingdayobj after workdayobj;
    // ext_mappingobj, int_mappingobj, dashobj, invoiceobj; the purchase-order, promotion and
    // voucher groups; the table families (chase, courier, messages, returns, measure,
    // invoice, hotel, location, tracker, tray, trace data, stock, back orders, allocations,
    // snapshots, cycle counts, consignment, send-out, ERP, patient register, purchase-order
    // sales, deliveries, purchase invoices, safety); CourierSettingsobj last.
    closecustomertables();
    closeone(settingsobj);
    closepricetables();
    closetraystables();
    if (POObj) ClosePOtables();
    CloseAdvtables();
    CloseVouchertables();
    CloseChase();
    CloseCourier();
    CloseMessage();
    CloseReturntable();
    CloseMeasure();
    CloseInvoice();
    CloseHotel();
    CloseLocation();
    CloseTracker();
    CloseTray();
    CloseVCA();
    CloseInventorytables();
    CloseBackOrder();
    CloseInvAlloc();
    CloseInvSnap();
    CloseCycleCount();
    CloseConsignment();
    CloseSendOut();
    CloseERP();
    ClosePatientRegisterTables();
    if (posalesobj) ClosePOSales();
    if (podeliveryobj) ClosePODelivery();
    if (purchaseinvoiceobj || purchaseinvoicelinesobj) ClosePurchaseInvoice();
    CloseSafetytable();
    closehoteltables();
    closeone(CourierSettingsobj);
  } catch (const std::exception& e) {
    // Written while dbobj still exists, because the log's file name comes from it; with no name
    // the message is dropped.
    if (dbobj && !dbobj->logname.empty()) {
      StringList line;
      line.Add(std::string("Exception closing db ") + e.what());
      appendlisttofile(line, dbobj->logname);
    }
  }
  dbobj.reset();
}

// ---- The global object ------------------------------------------------------------------------

bool openzydataapp() {
  // An earlier open that failed is tried again on a fresh object.
  if (globalzydataapp && !globalzydataapp->databaseopened && !globalzydataapp->lockedopen) {
    // Closes what the failed opening left open before the object goes. A locked object is not
    // replaced, so its failure is returned again below.
    globalzydataapp->closezydatabase();
    delete globalzydataapp;
    globalzydataapp = nullptr;
  }
  if (!globalzydataapp) {
    globalzydataapp = new zydataapp();
    // Copied before openzydatabase, which reads Configpath and ShellOnly. Later changes to these
    // options have no effect on an existing object; openprices is not copied but looked up during
    // the opening.
    if (zydataappoptions) {
      globalzydataapp->Configpath = zydataappoptions->configpath;
      globalzydataapp->ShellOnly = zydataappoptions->shellonly;
      globalzydataapp->InventoryConfigured = zydataappoptions->inventoryconfigured;
      globalzydataapp->InventoryAllocationused = zydataappoptions->inventoryallocationused;
    }
    globalzydataapp->databaseopened = globalzydataapp->openzydatabase();
  }
  return globalzydataapp->databaseopened;
}

void closezydataapp() {
  // With the lock set, the options are kept as well as the object.
  if (globalzydataapp && globalzydataapp->lockedopen) return;
  if (globalzydataapp) {
    globalzydataapp->closezydatabase();
    delete globalzydataapp;
    globalzydataapp = nullptr;
  }
  // The options must have been made with new, since they are freed here. Deleting null does
  // nothing, and the next opening runs on the defaults unless options are set again.
  delete zydataappoptions;
  zydataappoptions = nullptr;
}

bool zydataappassigned() { return globalzydataapp != nullptr; }

std::string getzydatabasename() {
  if (!globalzydataapp || !globalzydataapp->dbobj) return {};
  return globalzydataapp->dbobj->databasename;
}

// The global object keeps ownership: the pointer is no longer valid after closezydataapp.
tzysettings* getsettingsobj() {
  return globalzydataapp ? globalzydataapp->settingsobj.get() : nullptr;
}

std::string dashwindowsql(const platform::SqlConnection& connection, const std::string& tablename,
                          const std::string& adate) {
  // For "240303" the bounds are "240101" and "240303": 62 is taken off as days and both ends are
  // included. Comparing the yymmdd texts follows date order within one century.
  const TDateTime upto = platform::dateof(yymmddtodate(adate));
  const std::string date = sql::ident("date");
  return "select * from " + sql::ident(tablename) + " where " + date +
         " >= " + sql::str(connection, datetoyymmdd(upto - 62)) + " and " + date +
         " <= " + sql::str(connection, datetoyymmdd(upto));
}
