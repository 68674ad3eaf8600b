// The data application object's families of the tray, trace-data, working-day, mapping,
// returns, dashboard, invoice, send-out and location tables.
#include <exception>

#include "platform/userprompt.h"
#include "tables/zydataapp.h"

// ---- Opened with the database -----------------------------------------------------------------

void zydataapp::openworkingdaytable() {
  // An existing object means the work is done, and without a database there is nothing to open.
  if (workingdayobj || !dbobj) return;
  // An exception from creating or opening the table ends here as an error message to the user and
  // does not reach the caller.
  try {
    workingdayobj = std::make_unique<tzyworkingday>();
    // The table is created when the database lacks it, before openprimary needs it.
    if (!workingdayobj->TableExists(*dbobj, tzyworkingday::zytablename))
      workingdayobj->createworkingdaytable(*dbobj);
    workingdayobj->openprimary(getzydatabasename());
    workingdayobj->refreshonfind = false;
    // Built last, after the working-day table has been opened, and just when a provider is
    // installed; an existing object is kept.
    if (!workdayobj && providers().workday) workdayobj = providers().workday();
  } catch (const std::exception& e) {
    platform::userprompt().showmessage(platform::MessageKind::Error, "", e.what());
  }
}

// Opens two objects on the one mapping table, the first by its primary order and the second by its
// secondary one. The first object's presence guards both.
void zydataapp::OpenMapping() {
  if (int_mappingobj || !dbobj) return;
  int_mappingobj = std::make_unique<tzymapping>();
  if (!int_mappingobj->TableExists(*dbobj, tzymapping::zytablename))
    int_mappingobj->createmappingtable(*dbobj);
  int_mappingobj->openprimary(dbobj->databasename);
  int_mappingobj->refreshonfind = false;
  // No existence check is needed here, because the first object has already created the table if
  // it was absent.
  ext_mappingobj = std::make_unique<tzymapping>();
  ext_mappingobj->opensecondary(dbobj->databasename);
  ext_mappingobj->refreshonfind = false;
}

// The object is created once, but the query runs on every call that has a connection, so calling
// again with another date selects that date's rows in the same object.
void zydataapp::OpenDash(const std::string& adate) {
  if (!dbobj) return;
  if (!dashobj) {
    dashobj = std::make_unique<tzydash>();
    if (!dashobj->TableExists(*dbobj, tzydash::zytablename)) dashobj->createdashtable(*dbobj);
    dashobj->openprimary(dbobj->databasename);
    dashobj->refreshonfind = false;
  }
  if (dashobj->cds && dashobj->cds->Connection())
    dashobj->runsql(dashwindowsql(*dashobj->cds->Connection(), dashobj->tablename, adate));
}

// ---- Table families ---------------------------------------------------------------------------

void zydataapp::Opentraytable(const std::string& /*userid*/) {
  // The null pointer stands where the other families pass their create method: the tray family
  // names none.
  opentablefamily(trayobj, TrayOpened, nullptr, &tzytray::openprimary);
}
bool zydataapp::CheckTrayOpen(const std::string& userid) {
  return checktablefamily(trayobj, TrayOpened, [&] { Opentraytable(userid); });
}
void zydataapp::CloseTray() { closetablefamily(trayobj, TrayOpened); }

void zydataapp::OpenVCAtable(const std::string& /*userid*/) {
  opentablefamily(vcaobj, VCAOpened, &tzyvca::createvcatable, &tzyvca::openprimary);
}
bool zydataapp::CheckVCAOpen(const std::string& userid) {
  return checktablefamily(vcaobj, VCAOpened, [&] { OpenVCAtable(userid); });
}
void zydataapp::CloseVCA() { closetablefamily(vcaobj, VCAOpened); }

void zydataapp::OpenInvoicetable(const std::string& /*userid*/) {
  opentablefamily(invoiceobj, InvoiceOpened, &tzyinvoice::createinvoicetable,
                  &tzyinvoice::openprimary);
}
bool zydataapp::CheckInvoiceOpen(const std::string& userid) {
  return checktablefamily(invoiceobj, InvoiceOpened, [&] { OpenInvoicetable(userid); });
}
void zydataapp::CloseInvoice() { closetablefamily(invoiceobj, InvoiceOpened); }

void zydataapp::OpenSendOuttable(const std::string& /*userid*/) {
  opentablefamily(Sendoutobj, SendoutOpened, &tzysendout::createsendouttable,
                  &tzysendout::openprimary);
}
bool zydataapp::CheckSendOutOpen(const std::string& userid) {
  return checktablefamily(Sendoutobj, SendoutOpened, [&] { OpenSendOuttable(userid); });
}
void zydataapp::CloseSendOut() { closetablefamily(Sendoutobj, SendoutOpened); }

void zydataapp::OpenLocationtable(const std::string& /*userid*/) {
  opentablefamily(locationobj, LocationOpened, &tzylocation::createlocationtable,
                  &tzylocation::openprimary);
}
bool zydataapp::CheckLocationOpen(const std::string& userid) {
  return checktablefamily(locationobj, LocationOpened, [&] { OpenLocationtable(userid); });
}
void zydataapp::CloseLocation() { closetablefamily(locationobj, LocationOpened); }

// Closes the working-day, mapping, dashboard and invoice objects. The tray, VCA, send-out and
// location objects are not touched here; they have their own Close methods.
void zydataapp::closetraystables() {
  // A generic lambda, because the objects are of different types. An object is closed before it is
  // released, and an empty pointer is skipped, so a second call does no harm.
  auto closeone = [](auto& obj) {
    if (obj) {
      obj->close();
      obj.reset();
    }
  };
  // Released before workingdayobj, the reverse of the order in openworkingdaytable.
  workdayobj.reset();
  closeone(workingdayobj);
  closeone(ext_mappingobj);
  closeone(int_mappingobj);
  closeone(dashobj);
  closeone(invoiceobj);
  // The invoice object was closed without closetablefamily, so its flag is cleared by hand;
  // otherwise it would still read as open with no object behind it.
  InvoiceOpened = false;
}

// ---- Accessors --------------------------------------------------------------------------------

tzyworkingday* getworkingdayobj() {
  return globalzydataapp ? globalzydataapp->workingdayobj.get() : nullptr;
}
tzyreturn* getreturnobj() { return globalzydataapp ? globalzydataapp->Returnobj.get() : nullptr; }
tzysendout* getsendoutobj() {
  return globalzydataapp ? globalzydataapp->Sendoutobj.get() : nullptr;
}
