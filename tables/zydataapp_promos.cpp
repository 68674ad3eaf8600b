// The data application object's promotion, voucher, patient register and safety groups, and
// the inventory and purchasing groups that this version does not offer yet.
#include <exception>

#include "platform/userprompt.h"
#include "tables/zydataapp.h"

namespace {

// Makes obj when it is empty and opens it on the database (its table created when missing);
// refreshonfind off. An exception is shown to the user and leaves obj empty.
template <class T>
void opengrouptable(zydataapp& app, std::unique_ptr<T>& obj,
                    bool (T::*createtable)(tMysqlJardatabase&),
                    bool (T::*openop)(const std::string&)) {
  if (obj || !app.dbobj) return;
  try {
    obj = std::make_unique<T>();
    if (!obj->TableExists(*app.dbobj, T::zytablename)) ((*obj).*createtable)(*app.dbobj);
    ((*obj).*openop)(app.dbobj->databasename);
    obj->refreshonfind = false;
  } catch (const std::exception& e) {
    obj.reset();
    platform::userprompt().showmessage(platform::MessageKind::Error, "", e.what());
  }
}

template <class T>
bool isopen(const std::unique_ptr<T>& obj) {
  return obj && obj->TableOpen;
}

template <class T>
void closegrouptable(std::unique_ptr<T>& obj) {
  if (!obj) return;
  obj->close();
  obj.reset();
}

}  // namespace

// ---- Promotions -------------------------------------------------------------------------------

void zydataapp::OpenAdvtables(const std::string& /*userid*/) {
  if (Advopened) return;
  opengrouptable(*this, advnameobj, &tzyadvname::createadvnametable, &tzyadvname::openprimary);
  if (isopen(advnameobj)) {
    opengrouptable(*this, advbasketobj, &tzyadvbasket::createadvbaskettable,
                   &tzyadvbasket::openprimary);
    opengrouptable(*this, advcustomerobj, &tzyadvcustomer::createadvcustomertable,
                   &tzyadvcustomer::openprimary);
    opengrouptable(*this, advtrailobj, &tzyadvtrail::createadvtrailtable,
                   &tzyadvtrail::openprimary);
  }
  Advopened =
      isopen(advnameobj) && isopen(advbasketobj) && isopen(advcustomerobj) && isopen(advtrailobj);
}

bool zydataapp::CheckAdvopen(const std::string& userid) {
  if (!Advopened) OpenAdvtables(userid);
  return Advopened;
}

void zydataapp::CloseAdvtables() {
  closegrouptable(advnameobj);
  closegrouptable(advbasketobj);
  closegrouptable(advcustomerobj);
  closegrouptable(advtrailobj);
  Advopened = false;
}

// ---- Vouchers ---------------------------------------------------------------------------------

void zydataapp::OpenVouchertables(const std::string& /*userid*/) {
  if (Voucheropened) return;
  opengrouptable(*this, vouchertableobj, &tzyvoucher::createvouchertable, &tzyvoucher::openprimary);
  if (isopen(vouchertableobj))
    opengrouptable(*this, vouchprodobj, &tzyvouchproducts::createvouchproductstable,
                   &tzyvouchproducts::opentable);
  Voucheropened = isopen(vouchertableobj) && isopen(vouchprodobj);
}

bool zydataapp::CheckVoucheropen(const std::string& userid) {
  if (!Voucheropened) OpenVouchertables(userid);
  return Voucheropened;
}

void zydataapp::CloseVouchertables() {
  closegrouptable(vouchertableobj);
  closegrouptable(vouchprodobj);
  Voucheropened = false;
}

void zydataapp::OpenVoucherRecord() {
  if (vouchertableobj || !dbobj) return;
  try {
    vouchertableobj = std::make_unique<tzyvoucher>();
    if (!vouchertableobj->TableExists(*dbobj, tzyvoucher::zytablename) &&
        vouchertableobj->createvouchertable(*dbobj))
      vouchertableobj->close();
    vouchertableobj->openprimary(dbobj->databasename);
    Voucheropened = vouchertableobj->TableOpen;
    vouchertableobj->refreshonfind = false;
  } catch (const std::exception& e) {
    platform::userprompt().showmessage(platform::MessageKind::Error, "", e.what());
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
  return checktablefamily(PatientRegisterOpened, [&] { OpenPatientRegistertables(userid); });
}

void zydataapp::ClosePatientRegisterTables() {
  closegrouptable(PatientRegisterObj);
  closegrouptable(PatientOrderObj);
  PatientRegisterOpened = false;
}

// ---- Safety ----------------------------------------------------------------------------------

void zydataapp::OpenSafetytable(const std::string& /*userid*/) {
  if (!SafetytableObj)
    opengrouptable(*this, SafetytableObj, &tzysafety::createsafetytable, &tzysafety::openprimary);
  safetyopened = isopen(SafetytableObj);
}

bool zydataapp::CheckSafetyOpen(const std::string& userid) {
  if (!safetyopened) OpenSafetytable(userid);
  return safetyopened;
}

void zydataapp::CloseSafetytable() {
  if (SafetytableObj && !SafetytableObj->forceflush())
    addopenlog("Safety changes not stored: " + SafetytableObj->lasterrmess());
  closegrouptable(SafetytableObj);
  safetyopened = false;
}

// ---- Inventory and purchasing ---------------------------------------------

namespace {

const char* const purchaseorders = "Purchase order";
const char* const stock = "Stock";

zystockenginemaker& stockmaker() {
  static zystockenginemaker maker;
  return maker;
}
const char* const posales = "Purchase-order sales";
const char* const deliveries = "Delivery";
const char* const purchaseinvoices = "Purchase invoice";

void notavailable(zydataapp& app, const char* group) {
  const std::string line = std::string(group) + " tables are not available";
  if (app.Openlog.IndexOf(line) < 0) app.addopenlog(line);
}

}  // namespace

void setstockenginemaker(zystockenginemaker maker) { stockmaker() = std::move(maker); }
bool stockenginemakerset() { return static_cast<bool>(stockmaker()); }

const std::vector<std::string>& zydataapp::unavailablegroups() {
  static const std::vector<std::string> groups = {purchaseorders, posales, deliveries,
                                                  purchaseinvoices};
  return groups;
}

void zydataapp::OpenPOtables(const std::string&) { notavailable(*this, purchaseorders); }
bool zydataapp::CheckPOOpen(const std::string& userid) {
  OpenPOtables(userid);
  return poopened;
}
void zydataapp::ClosePOtables() { poopened = false; }

void zydataapp::OpenInventorytables(const std::string& userid) {
  if (!stockmaker()) {
    notavailable(*this, stock);
    return;
  }
  if (!invenobj) invenobj = stockmaker()(*this);
  if (!invenobj) return;
  if (!inventoryopened) {
    invenobj->OpenInventory(userid);
    inventoryopened = invenobj->inventoryopened();
  }
  if (inventoryopened && InventoryAllocationused) (void)CheckInvAllocOpen(userid);
}
bool zydataapp::CheckInventoryOpen(const std::string& userid) {
  return checktablefamily(inventoryopened, [&] { OpenInventorytables(userid); });
}
void zydataapp::CloseInventorytables() {
  inventoryopened = false;
  if (!invenobj) return;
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
  if (InventoryConfigured)
    opentablefamily(invbackobj, BackOrderOpened, &tzyinvback::createinvbacktable,
                    &tzyinvback::openprimary);
}
bool zydataapp::CheckBackOrderOpen(const std::string& userid) {
  return checktablefamily(BackOrderOpened, [&] { OpenBackOrdertable(userid); });
}
void zydataapp::CloseBackOrder() { closetablefamily(invbackobj, BackOrderOpened); }

void zydataapp::OpenInvAlloctable(const std::string&) {
  if (InventoryConfigured)
    opentablefamily(invallocobj, InvAllocOpened, &tzyinvalloc::createinvalloctable,
                    &tzyinvalloc::openprimary);
}
bool zydataapp::CheckInvAllocOpen(const std::string& userid) {
  return checktablefamily(InvAllocOpened, [&] { OpenInvAlloctable(userid); });
}
void zydataapp::CloseInvAlloc() { closetablefamily(invallocobj, InvAllocOpened); }

void zydataapp::OpenInvSnaptable(const std::string&) {
  if (InventoryConfigured)
    opentablefamily(invsnapobj, INVSnapOpened, &tzyinvsnap::createinvsnaptable,
                    &tzyinvsnap::openprimary);
}
bool zydataapp::CheckInvSnapopen(const std::string& userid) {
  return checktablefamily(INVSnapOpened, [&] { OpenInvSnaptable(userid); });
}
void zydataapp::CloseInvSnap() { closetablefamily(invsnapobj, INVSnapOpened); }

void zydataapp::OpenCycleCounttable(const std::string&) {
  if (InventoryConfigured)
    opentablefamily(cyclecountobj, Cyclecountopened, &tzycyclecount::createcyclecounttable,
                    &tzycyclecount::openprimary);
}
bool zydataapp::CheckCycleCountOpen(const std::string& userid) {
  return checktablefamily(Cyclecountopened, [&] { OpenCycleCounttable(userid); });
}
void zydataapp::CloseCycleCount() { closetablefamily(cyclecountobj, Cyclecountopened); }

void zydataapp::OpenConsignmenttable(const std::string&) {
  if (!InventoryConfigured || ConsignmentOpened) return;
  consignmentobj = std::make_unique<tzyconsignment>();
  if (!dbobj) return;
  if (!consignmentobj->TableExists(*dbobj, tzyconsignment::zytablename)) {
    consignmentobj->createconsignmenttable(*dbobj);
    consignmentobj->close();
  }
  consignmentobj->openprimary(dbobj->databasename);
  consignmentobj->refreshonfind = false;
  ConsignmentOpened = consignmentobj->TableOpen;
}
bool zydataapp::CheckConsignmentOpen(const std::string& userid) {
  return checktablefamily(ConsignmentOpened, [&] { OpenConsignmenttable(userid); });
}
void zydataapp::CloseConsignment() { closetablefamily(consignmentobj, ConsignmentOpened); }

void zydataapp::OpenPOSalestable(const std::string&) { notavailable(*this, posales); }
bool zydataapp::CheckPOSalesOpen(const std::string& userid) {
  OpenPOSalestable(userid);
  return POSalesOpened;
}
void zydataapp::ClosePOSales() { POSalesOpened = false; }

void zydataapp::OpenPODeliverytable(const std::string&) { notavailable(*this, deliveries); }
bool zydataapp::CheckPODeliveryOpen(const std::string& userid) {
  OpenPODeliverytable(userid);
  return PODeliveryOpened;
}
void zydataapp::ClosePODelivery() { PODeliveryOpened = false; }

void zydataapp::OpenPurchaseInvoicetable(const std::string&) {
  notavailable(*this, purchaseinvoices);
}
bool zydataapp::CheckPurchaseInvoiceOpen(const std::string& userid) {
  OpenPurchaseInvoicetable(userid);
  return PurchaseInvoiceopened;
}
void zydataapp::ClosePurchaseInvoice() { PurchaseInvoiceopened = false; }

// ---- Accessors --------------------------------------------------------------------------------

tzyadvname* getadvnameobj() {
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
