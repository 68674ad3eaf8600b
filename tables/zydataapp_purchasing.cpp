// The data application object's purchasing groups: the purchase-order object with its three
// tables, the sales links, the deliveries and the purchase invoices with their lines.
#include <exception>

#include "tables/zydataapp.h"

namespace {

// Hands out a reference into providers(), so the assignment in setpoobjectmaker replaces the
// stored maker itself and later calls of OpenPOtables see it.
zypoobjectmaker& installedmaker() { return providers().poobject; }

const char* const notinstalled = "Purchase-order object is not installed";

}  // namespace

void setpoobjectmaker(zypoobjectmaker maker) { installedmaker() = std::move(maker); }
const zypoobjectmaker& poobjectmaker() { return installedmaker(); }

// Builds the purchase-order object through the installed maker the first time and reuses it
// afterwards. POObj may therefore exist while poopened is false, and the next call then tries
// OpenPO again on the same object.
void zydataapp::OpenPOtables(const std::string& userid) {
  if (!POObj) {
    if (!poobjectmaker()) {
      // CheckPOOpen comes back here on each call while the tables are not open, so the log is
      // searched first and the message stands in it once.
      if (Openlog.IndexOf(notinstalled) < 0) addopenlog(notinstalled);
      return;
    }
    POObj = poobjectmaker()();
    if (!POObj) return;
  }
  if (!poopened) POObj->OpenPO(userid);
  // The flag is taken from the object and not assumed, so an open that failed leaves it false.
  poopened = POObj->poopened();
}

bool zydataapp::CheckPOOpen(const std::string& userid) {
  // Answered from the header and item tables as they can be used now.
  if (poopened && poheaderobj && poitemobj) {
    if (poheaderobj->usable() && poitemobj->usable()) return true;
    // Both tables are open but at least one cannot be used: the answer is false and nothing is
    // closed or reopened.
    if (poheaderobj->TableOpen && poitemobj->TableOpen) return false;
    // A table that is not open is opened again, with the others.
    ClosePOtables();
  }
  // After the ClosePOtables above, the flag is false and POObj is gone, so this builds a new
  // object through the maker.
  if (!poopened) OpenPOtables(userid);
  // Tables taken over as they stand are asked too.
  return poopened && (!poheaderobj || poheaderobj->usable()) && (!poitemobj || poitemobj->usable());
}

// ClosePO has to run while the object still exists, so the reset comes last. Without an object
// just the flag is cleared.
void zydataapp::ClosePOtables() {
  if (POObj) POObj->ClosePO();
  poopened = false;
  POObj.reset();
}

void zydataapp::OpenPOSalestable(const std::string&) {
  opentablefamily(posalesobj, POSalesOpened, &tzyposales::createposalestable,
                  &tzyposales::openprimary, true);
}
bool zydataapp::CheckPOSalesOpen(const std::string& userid) {
  // The user id is merely passed along; OpenPOSalestable does not use it.
  return checktablefamily(posalesobj, POSalesOpened, [&] { OpenPOSalestable(userid); });
}
void zydataapp::ClosePOSales() { closetablefamily(posalesobj, POSalesOpened); }

void zydataapp::OpenPODeliverytable(const std::string&) {
  opentablefamily(podeliveryobj, PODeliveryOpened, &tzypodelivery::createpodeliverytable,
                  &tzypodelivery::openprimary, true);
}
bool zydataapp::CheckPODeliveryOpen(const std::string& userid) {
  return checktablefamily(podeliveryobj, PODeliveryOpened, [&] { OpenPODeliverytable(userid); });
}
void zydataapp::ClosePODelivery() { closetablefamily(podeliveryobj, PODeliveryOpened); }

void zydataapp::OpenPurchaseInvoicetable(const std::string&) {
  if (PurchaseInvoiceopened) return;
  opentablefamily(purchaseinvoiceobj, PurchaseInvoiceopened,
                  &tzypurchaseinvoice::createpoinvoicetable, &tzypurchaseinvoice::openprimary,
                  true);
  // The lines are opened only once the invoice table is open.
  if (!PurchaseInvoiceopened) return;
  // A local flag satisfies the helper and is then dropped, so PurchaseInvoiceopened speaks for the
  // invoice table alone and not for its lines.
  bool linesopened = false;
  opentablefamily(purchaseinvoicelinesobj, linesopened,
                  &tzypurchaseinvoicelines::createpoinvoicelinestable,
                  &tzypurchaseinvoicelines::openprimary, true);
}
bool zydataapp::CheckPurchaseInvoiceOpen(const std::string& userid) {
  return checktablefamily(purchaseinvoiceobj, PurchaseInvoiceopened,
                          [&] { OpenPurchaseInvoicetable(userid); });
}
// Closes in the reverse order of opening, lines before invoices.
void zydataapp::ClosePurchaseInvoice() {
  bool linesopened = false;
  closetablefamily(purchaseinvoicelinesobj, linesopened);
  closetablefamily(purchaseinvoiceobj, PurchaseInvoiceopened);
}

// Null when there is no application object or it holds no such table. The pointer is borrowed: the
// application object keeps ownership, so fetch it again after a close instead of storing it. The
// accessors below work the same way.
tzypoheader* getpoheaderobj() {
  return globalzydataapp ? globalzydataapp->poheaderobj.get() : nullptr;
}
tzypoitem* getpoitemobj() { return globalzydataapp ? globalzydataapp->poitemobj.get() : nullptr; }
tzyposupplier* getposupplierobj() {
  return globalzydataapp ? globalzydataapp->posupplierobj.get() : nullptr;
}
tzyposales* getposalesobj() {
  return globalzydataapp ? globalzydataapp->posalesobj.get() : nullptr;
}
tzypodelivery* getpodeliveryobj() {
  return globalzydataapp ? globalzydataapp->podeliveryobj.get() : nullptr;
}
tzypurchaseinvoice* getpurchaseinvoiceobj() {
  return globalzydataapp ? globalzydataapp->purchaseinvoiceobj.get() : nullptr;
}
tzypurchaseinvoicelines* getpurchaseinvoicelinesobj() {
  return globalzydataapp ? globalzydataapp->purchaseinvoicelinesobj.get() : nullptr;
}
