// The data application object's promotion, voucher, patient register and safety groups, and
// the inventory and purchasing groups that this version does not offer yet.
#include <exception>

#include "platform/userprompt.h"
#include "tables/zydataapp.h"

namespace {

// Opens table groups on demand, reports whether they are open and closes them. Promotions,
// vouchers, returns and safety run through the make, open and close functions of a provider; the
// voucher record, patient register and consignment tables are opened directly; the stock engine
// comes from an installable maker, and the remaining inventory tables use the shared table family
// helpers. An opened flag for each group links the three steps: opening sets it, the check reads
// it and may open, and closing clears it. The accessors at the end lend out the held objects.
template <class T>
bool isopen(const std::unique_ptr<T>& obj) {
  return obj && obj->TableOpen;
}

// The group's Open: the object made when missing, opened while the flag is not set.
template <class T>
void opengroup(heldobject<T>& obj, bool& flag, zygroupprovider<T>& provider, const std::string& userid) {
  // An object that is already held is kept, so after a failed open the next call tries
  // provider.open again on the same object. With no make or open function set, the flag stays
  // false and nothing is raised.
  if (!obj && provider.make) obj = provider.make();
  if (obj && !flag && provider.open) flag = provider.open(*obj, userid);
}

// The group's Close: the object's Close, the flag cleared, the object freed.
template <class T>
void closegroup(heldobject<T>& obj, bool& flag, zygroupprovider<T>& provider) {
  // Cleared before the early return, so the flag ends false even when no object is held.
  flag = false;
  if (!obj) return;
  // Ownership moves to a local first, so the member is already empty while provider.close runs and
  // code reached from there does not find a half-closed object.
  heldobject<T> o = std::move(obj);
  obj = noobject<T>();
  if (provider.close) provider.close(*o);  // o is freed also when the close throws
}

}  // namespace

void zydataapp::showgrouperror(const std::string& message) {
  platform::userprompt().showmessage(platform::MessageKind::Error, "", message);
}

// ---- Promotions -------------------------------------------------------------------------------

void zydataapp::OpenAdvtables(const std::string& userid) {
  opengroup(Advobj, Advopened, providers().adv, userid);
}

bool zydataapp::CheckAdvopen(const std::string& userid) {
  // The flag is read again after the attempt, so a failed open gives false and the next check
  // tries once more.
  if (!Advopened) OpenAdvtables(userid);
  return Advopened;
}

void zydataapp::CloseAdvtables() {
  // The group object is closed first, while the four promotion tables are still held.
  closegroup(Advobj, Advopened, providers().adv);
  closegrouptable(advnameobj);
  closegrouptable(advbasketobj);
  closegrouptable(advcustomerobj);
  closegrouptable(advtrailobj);
}

// ---- Vouchers ---------------------------------------------------------------------------------

void zydataapp::OpenVouchertables(const std::string& userid) {
  opengroup(Vouchobj, Voucheropened, providers().voucher, userid);
}

bool zydataapp::CheckVoucheropen(const std::string& userid) {
  if (!Voucheropened) OpenVouchertables(userid);
  return Voucheropened;
}

void zydataapp::CloseVouchertables() {
  closegroup(Vouchobj, Voucheropened, providers().voucher);
  closegrouptable(vouchertableobj);
  closegrouptable(vouchprodobj);
}

// ---- Returns ----------------------------------------------------------------------------------

void zydataapp::OpenReturntable(const std::string& userid) {
  opengroup(Returndataobj, returnopened, providers().returns, userid);
}

bool zydataapp::CheckReturnOpen(const std::string& userid) {
  if (!returnopened) OpenReturntable(userid);
  return returnopened;
}

void zydataapp::CloseReturntable() {
  closegroup(Returndataobj, returnopened, providers().returns);
  // Flushed before closing because the error text is read from the object itself. A failed flush
  // is logged and does not stop the table from being closed.
  if (Returnobj && !Returnobj->forceflush())
    addopenlog("Returns not stored: " + Returnobj->lasterrmess());
  closegrouptable(Returnobj);
}

void zydataapp::OpenVoucherRecord() {
  // A record object that is already held is left as it is; without a database there is nothing to
  // open.
  if (vouchertableobj || !dbobj) return;
  try {
    vouchertableobj = std::make_unique<tzyvoucher>();
    // The table is created only when the database lacks it, and is closed after creation so that
    // openprimary below starts the same way for a new table as for an existing one.
    if (!vouchertableobj->TableExists(*dbobj, tzyvoucher::zytablename) &&
        vouchertableobj->createvouchertable(*dbobj))
      vouchertableobj->close();
    vouchertableobj->openprimary(dbobj->databasename);
    Voucheropened = vouchertableobj->TableOpen;
    vouchertableobj->refreshonfind = false;
  } catch (const std::exception& e) {
    platform::userprompt().showmessage(platform::MessageKind::Error, "", e.what());
    // Dropping the object lets the next call pass the guard at the top and try again.
    vouchertableobj.reset();
  }
}

bool zydataapp::CheckVoucherRecordOpen(const std::string& /*userid*/) {
  if (!Voucheropened) OpenVoucherRecord();
  return Voucheropened;
}

// ---- Patient register -------------------------------------------------------------------------

void zydataapp::OpenPatientRegistertables(const std::string& /*userid*/) {
  if (PatientRegisterOpened) return;
  // Both objects are made anew whenever the flag is not set, replacing any left by an earlier
  // attempt. Without a database they exist but stay unopened, and the flag stays false.
  PatientRegisterObj = std::make_unique<tzypatientreg>();
  PatientOrderObj = std::make_unique<tzypatientorder>();
  if (!dbobj) return;
  if (!PatientRegisterObj->TableExists(*dbobj, tzypatientreg::zytablename))
    PatientRegisterObj->createpatientregtable(*dbobj);
  PatientRegisterObj->opentable(dbobj->databasename);
  PatientRegisterObj->refreshonfind = false;
  if (!PatientOrderObj->TableExists(*dbobj, tzypatientorder::zytablename))
    PatientOrderObj->createpatientordertable(*dbobj);
  PatientOrderObj->opentable(dbobj->databasename);
  PatientOrderObj->refreshonfind = false;
  PatientRegisterOpened = PatientOrderObj->TableOpen;
}

bool zydataapp::CheckPatientRegisterOpen(const std::string& userid) {
  // Answered from both tables as they can be used now.
  if (PatientRegisterOpened && PatientRegisterObj && PatientOrderObj) {
    if (PatientRegisterObj->usable() && PatientOrderObj->usable()) return true;
    // Both tables are open but at least one cannot be used, so the answer is false and no
    // reopening is tried. If just one is open, control goes on to open both again.
    if (PatientRegisterObj->TableOpen && PatientOrderObj->TableOpen) return false;
  }
  // Must be cleared first, because OpenPatientRegistertables returns at once while the flag is
  // set.
  PatientRegisterOpened = false;
  return checktablefamily(PatientRegisterOpened, [&] { OpenPatientRegistertables(userid); });
}

void zydataapp::ClosePatientRegisterTables() {
  closegrouptable(PatientRegisterObj);
  closegrouptable(PatientOrderObj);
  PatientRegisterOpened = false;
}

// ---- Safety ----------------------------------------------------------------------------------

void zydataapp::OpenSafetytable(const std::string& userid) {
  opengroup(SafetyObj, safetyopened, providers().safety, userid);
}

bool zydataapp::CheckSafetyOpen(const std::string& userid) {
  if (!safetyopened) OpenSafetytable(userid);
  return safetyopened;
}

void zydataapp::CloseSafetytable() {
  closegroup(SafetyObj, safetyopened, providers().safety);
  // Flushed while the object still exists, since the logged reason comes from it; closing goes on
  // either way.
  if (SafetytableObj && !SafetytableObj->forceflush())
    addopenlog("Safety changes not stored: " + SafetytableObj->lasterrmess());
  closegrouptable(SafetytableObj);
}

// ---- Inventory and purchasing ---------------------------------------------

namespace {

// Returns a reference to the provider's own slot, so an assignment through it installs the maker
// for later opens.
zystockenginemaker& stockmaker() { return providers().stockengine; }

}  // namespace

// Affects only engines made later; one already held in invenobj stays until CloseInventorytables
// frees it.
void setstockenginemaker(zystockenginemaker maker) { stockmaker() = std::move(maker); }
// Tells whether a maker is installed, not whether an engine has been made or opened.
bool stockenginemakerset() { return static_cast<bool>(stockmaker()); }

void zydataapp::OpenInventorytables(const std::string& userid) {
  if (!stockmaker()) {
    const std::string line = "Stock engine is not installed";
    // Added only when the log does not hold the line yet, as this function can be called again for
    // as long as no maker is set.
    if (Openlog.IndexOf(line) < 0) addopenlog(line);
    return;
  }
  // An engine from an earlier call is reused; the maker may also return none, which ends the
  // opening with the flag still false.
  if (!invenobj) invenobj = stockmaker()(*this);
  if (!invenobj) return;
  if (!inventoryopened) {
    invenobj->OpenInventory(userid);
    // The flag takes the engine's own answer, so a call that returns without opening is not
    // counted as open.
    inventoryopened = invenobj->inventoryopened();
  }
  // The result is dropped on purpose: inventory counts as open even when the allocation table does
  // not open.
  if (inventoryopened && InventoryAllocationused) (void)CheckInvAllocOpen(userid);
}
bool zydataapp::CheckInventoryOpen(const std::string& userid) {
  if (inventoryopened && invenobj) {
    try {
      // An engine that answers false falls through to the reopening below, while one that throws
      // is logged and reported as not open without another attempt.
      if (invenobj->inventoryusable()) return true;
    } catch (...) {
      logcaught("Check");
      return false;
    }
  }
  // OpenInventorytables skips OpenInventory while this flag is set, so it is cleared to make the
  // held engine open again.
  inventoryopened = false;
  return checktablefamily(inventoryopened, [&] { OpenInventorytables(userid); });
}
void zydataapp::CloseInventorytables() {
  inventoryopened = false;
  if (!invenobj) return;
  // An exception from the engine is logged and held here, so the engine and its three tables are
  // still freed below.
  try {
    invenobj->CloseInventory();
  } catch (...) {
    logcaught("Closing stock");
  }
  invenobj.reset();
  invheaderobj.reset();
  invtxobj.reset();
  invopcobj.reset();
}

void zydataapp::OpenBackOrdertable(const std::string&) {
  // Without InventoryConfigured nothing is opened and the flag is left alone. The allocation,
  // snapshot, cycle count and consignment opens keep the same rule.
  if (InventoryConfigured)
    opentablefamily(invbackobj, BackOrderOpened, &tzyinvback::createinvbacktable,
                    &tzyinvback::openprimary);
}
bool zydataapp::CheckBackOrderOpen(const std::string& userid) {
  return checktablefamily(invbackobj, BackOrderOpened, [&] { OpenBackOrdertable(userid); });
}
void zydataapp::CloseBackOrder() { closetablefamily(invbackobj, BackOrderOpened); }

void zydataapp::OpenInvAlloctable(const std::string&) {
  if (InventoryConfigured)
    opentablefamily(invallocobj, InvAllocOpened, &tzyinvalloc::createinvalloctable,
                    &tzyinvalloc::openprimary);
}
bool zydataapp::CheckInvAllocOpen(const std::string& userid) {
  return checktablefamily(invallocobj, InvAllocOpened, [&] { OpenInvAlloctable(userid); });
}
void zydataapp::CloseInvAlloc() { closetablefamily(invallocobj, InvAllocOpened); }

void zydataapp::OpenInvSnaptable(const std::string&) {
  if (InventoryConfigured)
    opentablefamily(invsnapobj, INVSnapOpened, &tzyinvsnap::createinvsnaptable,
                    &tzyinvsnap::openprimary);
}
bool zydataapp::CheckInvSnapopen(const std::string& userid) {
  return checktablefamily(invsnapobj, INVSnapOpened, [&] { OpenInvSnaptable(userid); });
}
void zydataapp::CloseInvSnap() { closetablefamily(invsnapobj, INVSnapOpened); }

void zydataapp::OpenCycleCounttable(const std::string&) {
  if (InventoryConfigured)
    opentablefamily(cyclecountobj, Cyclecountopened, &tzycyclecount::createcyclecounttable,
                    &tzycyclecount::openprimary);
}
bool zydataapp::CheckCycleCountOpen(const std::string& userid) {
  return checktablefamily(cyclecountobj, Cyclecountopened, [&] { OpenCycleCounttable(userid); });
}
void zydataapp::CloseCycleCount() { closetablefamily(cyclecountobj, Cyclecountopened); }

void zydataapp::OpenConsignmenttable(const std::string&) {
  if (!InventoryConfigured || ConsignmentOpened) return;
  // Reached only while the flag is not set, so an object left from an unfinished open is replaced
  // here.
  consignmentobj = std::make_unique<tzyconsignment>();
  if (!dbobj) return;
  if (!consignmentobj->TableExists(*dbobj, tzyconsignment::zytablename)) {
    consignmentobj->createconsignmenttable(*dbobj);
    // A newly created table is closed so that openprimary below does the opening in both cases.
    consignmentobj->close();
  }
  consignmentobj->openprimary(dbobj->databasename);
  consignmentobj->refreshonfind = false;
  ConsignmentOpened = consignmentobj->TableOpen;
}
bool zydataapp::CheckConsignmentOpen(const std::string& userid) {
  return checktablefamily(consignmentobj, ConsignmentOpened, [&] { OpenConsignmenttable(userid); });
}
void zydataapp::CloseConsignment() { closetablefamily(consignmentobj, ConsignmentOpened); }

// ---- Accessors --------------------------------------------------------------------------------

tzyadvname* getadvnameobj() {
  // As with the other accessors here, the result is null without an application object or a held
  // table, and the caller does not own it.
  return globalzydataapp ? globalzydataapp->advnameobj.get() : nullptr;
}
tzyadvbasket* getadvbasketobj() {
  return globalzydataapp ? globalzydataapp->advbasketobj.get() : nullptr;
}
tzyadvcustomer* getadvcustomerobj() {
  return globalzydataapp ? globalzydataapp->advcustomerobj.get() : nullptr;
}
tzyadvtrail* getadvtrailobj() {
  return globalzydataapp ? globalzydataapp->advtrailobj.get() : nullptr;
}
tzyvoucher* getvouchertableobj() {
  return globalzydataapp ? globalzydataapp->vouchertableobj.get() : nullptr;
}
tzyvouchproducts* getvouchprodobj() {
  return globalzydataapp ? globalzydataapp->vouchprodobj.get() : nullptr;
}

// The header, transaction and OPC pointers and the engine pointer all end with
// CloseInventorytables, so fetch them again after a reopening.
tzyinvheader* getinvheaderobj() {
  return globalzydataapp ? globalzydataapp->invheaderobj.get() : nullptr;
}
tzyinvtx* getinvtxobj() { return globalzydataapp ? globalzydataapp->invtxobj.get() : nullptr; }
tzyinvOPC* getinvopcobj() { return globalzydataapp ? globalzydataapp->invopcobj.get() : nullptr; }
zystockengine* getinvenobj() { return globalzydataapp ? globalzydataapp->invenobj.get() : nullptr; }

tzyinvback* getinvbackobj() { return globalzydataapp ? globalzydataapp->invbackobj.get() : nullptr; }
tzyinvalloc* getinvallocobj() {
  return globalzydataapp ? globalzydataapp->invallocobj.get() : nullptr;
}
tzycyclecount* getcyclecountobj() {
  return globalzydataapp ? globalzydataapp->cyclecountobj.get() : nullptr;
}
tzyinvsnap* getinvsnapobj() {
  return globalzydataapp ? globalzydataapp->invsnapobj.get() : nullptr;
}
tzyconsignment* getconsignmentobj() {
  return globalzydataapp ? globalzydataapp->consignmentobj.get() : nullptr;
}
