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
//     return checktablefamily(xobj, XOpened, [&] { OpenXtable(userid); });
//   }
//   void CloseX() { closetablefamily(xobj, XOpened); }
// and closed in closezydatabase in its place of the closing order. Check answers from whether
// the table can be used now (tmysqljartable::usable), not from the flag alone.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "base/providers.h"
#include "base/qzrtypes.h"
#include "db/dbsharedconnection.h"
#include "db/mysqljardatabase.h"
#include "platform/sqlconnection.h"
#include "base/providers.h"
#include "tables/zysettings.h"
#include "tables/zycustomer.h"
#include "tables/zyprices.h"
#include "tables/zysales.h"
#include "tables/zyadv.h"
#include "tables/zypatients.h"
#include "tables/zyvouchers.h"
#include "tables/zytray.h"
#include "tables/zyworkday.h"
#include "tables/zymapping.h"
#include "tables/zyreturns.h"
#include "tables/zydash.h"
#include "tables/zyinvoice.h"
#include "tables/zyinvback.h"
#include "tables/zyinvheader.h"
#include "tables/zyinvopc.h"
#include "tables/zyinvtx.h"
#include "tables/zycyclecount.h"
#include "tables/zyinvsnap.h"
#include "tables/zysendout.h"
#include "tables/zylocation.h"
#include "tables/zysafety.h"
#include "tables/zykpi.h"
#include "tables/zytrends.h"
#include "tables/zyerp.h"
#include "tables/zyhotel.h"
#include "tables/zychase.h"
#include "tables/zymessages.h"
#include "tables/zymeasure.h"
#include "tables/zycourier.h"
#include "tables/zypo.h"
#include "tables/zypoobject.h"
#include "tables/zyposales.h"

// The business objects of the lab services that the object holds (services/ makes them).
class tAdvObj;
class tVoucherObj;
class tReturnObj;
class tSafetyObj;
class tzyworkday;

// The object makes, opens and closes them through the start-up wiring (providers().adv,
// .voucher, .returns, .safety and .workday, base/providers.h), which the lab services fill.

// Options a program may set before openzydataapp; none counts as the defaults. closezydataapp
// frees them.
struct zydataappoptionsdefn {
  bool openprices = true;            // the price tables are opened
  std::string configpath;            // the lab configuration (file or folder); empty: search
  bool shellonly = false;            // the database only, no tables
  bool inventoryconfigured = false;  // the inventory side tables may open
  bool inventoryallocationused = false;
};

class zydataapp;

// The stock engine as the data application object drives it: opened for the acting user,
// closed before it is freed. The engine itself lives in inventory/; the object makes it through
// the start-up wiring (providers().stockengine), which the start-up checks.
class zystockengine {
 public:
  virtual ~zystockengine() = default;
  virtual void OpenInventory(const std::string& userid) = 0;
  virtual void CloseInventory() = 0;
  virtual bool inventoryopened() const = 0;
  // The stock tables can be used now; tables a lost session left waiting are opened again on
  // a new session first. False while the server cannot be reached or a transaction of the
  // caller's that was lost refuses every statement.
  [[nodiscard]] virtual bool inventoryusable() = 0;
};
using zystockenginemaker = decltype(vantorraproviders::stockengine);
void setstockenginemaker(zystockenginemaker maker);
bool stockenginemakerset();

class zydataapp {
 public:
  zydataapp();
  ~zydataapp();
  zydataapp(const zydataapp&) = delete;
  zydataapp& operator=(const zydataapp&) = delete;

  std::unique_ptr<tMysqlJardatabase> dbobj;  // first: it goes after every table object
  std::unique_ptr<tzysettings> settingsobj;
  std::unique_ptr<tzysettings> CourierSettingsobj;  // courier settings, on request
  // Customers by account and in match-code order; the price objects (discounts and prices on
  // the key, product prices on the product; inddiscountsobj is only closed); sales and
  // products, never opened here (zydataapp_customers.cpp).
  std::unique_ptr<tzycustomer> customerobj, customermatchobj;
  std::unique_ptr<tzyprices> discountsobj, inddiscountsobj, pricesobj, productpricesobj;
  std::unique_ptr<tzysales> salesobj;
  std::unique_ptr<tzyproducts> productsobj;
  // Promotion, voucher and patient register tables (zydataapp_promos.cpp).
  std::unique_ptr<tzyadvname> advnameobj;
  std::unique_ptr<tzyadvbasket> advbasketobj;
  std::unique_ptr<tzyadvcustomer> advcustomerobj;
  std::unique_ptr<tzyadvtrail> advtrailobj;
  std::unique_ptr<tzyvoucher> vouchertableobj;
  std::unique_ptr<tzyvouchproducts> vouchprodobj;
  std::unique_ptr<tzypatientreg> PatientRegisterObj;
  std::unique_ptr<tzypatientorder> PatientOrderObj;
  // Trays, trace data, working days, code mappings (internal and external order), returns,
  // dashboard, invoices, send-outs and locations (zydataapp_trays.cpp).
  std::unique_ptr<tzytray> trayobj;
  std::unique_ptr<tzyvca> vcaobj;
  std::unique_ptr<tzyworkingday> workingdayobj;
  std::unique_ptr<tzymapping> ext_mappingobj, int_mappingobj;
  std::unique_ptr<tzyreturn> Returnobj;
  std::unique_ptr<tzydash> dashobj;
  std::unique_ptr<tzyinvoice> invoiceobj;
  // Inventory side tables, opened only when inventory is configured.
  std::unique_ptr<tzyinvback> invbackobj;
  std::unique_ptr<tzyinvalloc> invallocobj;
  std::unique_ptr<tzycyclecount> cyclecountobj;
  std::unique_ptr<tzyconsignment> consignmentobj;
  // Purchasing: the purchase-order object and its three tables (made and freed by the
  // object), the sales links, deliveries and purchase invoices (zydataapp_purchasing.cpp).
  std::unique_ptr<zypoobject> POObj;
  std::unique_ptr<tzypoheader> poheaderobj;
  std::unique_ptr<tzypoitem> poitemobj;
  std::unique_ptr<tzyposupplier> posupplierobj;
  std::unique_ptr<tzyposales> posalesobj;
  std::unique_ptr<tzypodelivery> podeliveryobj;
  std::unique_ptr<tzypurchaseinvoice> purchaseinvoiceobj;
  std::unique_ptr<tzypurchaseinvoicelines> purchaseinvoicelinesobj;
  // The stock tables, filled and freed by the stock engine invenobj.
  std::unique_ptr<tzyinvheader> invheaderobj;
  std::unique_ptr<tzyinvtx> invtxobj;
  std::unique_ptr<tzyinvOPC> invopcobj;
  std::unique_ptr<zystockengine> invenobj;
  std::unique_ptr<tzyinvsnap> invsnapobj;
  std::unique_ptr<tzysendout> Sendoutobj;
  std::unique_ptr<tzylocation> locationobj;
  bool TrayOpened = false, VCAOpened = false, returnopened = false, InvoiceOpened = false,
       SendoutOpened = false, LocationOpened = false;
  // Safety, KPI, trends, ERP links and log, hotel and checkout, chases, messages, measures,
  // trackers and couriers (zydataapp_hotel.cpp). kpiobj and Trendsobj are not opened here; the
  // safety table opens with the safety group (OpenSafetytable).
  std::unique_ptr<tzysafety> SafetytableObj;
  std::unique_ptr<tzykpi> kpiobj;
  std::unique_ptr<tzytrends> Trendsobj;
  std::unique_ptr<tzyerplog> ERPlogobj;
  std::unique_ptr<tzyerp> ERPobj;
  std::unique_ptr<tzyhotel> hotelobj;
  std::unique_ptr<tzycheckout> checkoutobj;
  std::unique_ptr<tzychaser> chaseobj;
  std::unique_ptr<tzymessage> messageobj;
  std::unique_ptr<tzyMeasure> measureobj;
  std::unique_ptr<tzytracker> trackerobj;
  std::unique_ptr<tzycourier> courierobj;
  bool ERPOpened = false, HotelOpened = false, CheckOutOpened = false, ChaseOpened = false,
       MessageOpened = false, MeasureOpened = false, TrackerOpened = false,
       CourierOpened = false;

  // The business objects of the promotion, voucher, returns and safety groups and the
  // working-day calculator, made by their providers (base/providers.h).
  heldobject<tAdvObj> Advobj = noobject<tAdvObj>();
  heldobject<tVoucherObj> Vouchobj = noobject<tVoucherObj>();
  heldobject<tReturnObj> Returndataobj = noobject<tReturnObj>();
  heldobject<tSafetyObj> SafetyObj = noobject<tSafetyObj>();
  heldobject<tzyworkday> workdayobj = noobject<tzyworkday>();

  bool lockedopen = false;
  bool statisticsonly = false;
  bool EDIMappingconfigured = false;
  bool TintUVMappingConfigured = false;
  bool mappingconfigured = false;
  bool InventoryConfigured = false;
  bool InventoryAllocationused = false;
  bool databaseopened = false;
  bool ShellOnly = false;
  bool Advopened = false;             // the four promotion tables are open
  bool Voucheropened = false;         // the voucher tables (or the voucher table alone) are open
  bool PatientRegisterOpened = false;  // follows the sales table of the register
  bool safetyopened = false;           // the safety table is open (zydataapp_promos.cpp)
  // Inventory and purchasing groups.
  bool poopened = false, inventoryopened = false, BackOrderOpened = false,
       InvAllocOpened = false, INVSnapOpened = false, Cyclecountopened = false,
       ConsignmentOpened = false, POSalesOpened = false, PODeliveryOpened = false,
       PurchaseInvoiceopened = false;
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

  // ---- Customers and prices (zydataapp_customers.cpp) ----
  // Both customer objects, refreshonfind off, with mincustomerlength from "MinAccountLength".
  void opencustomertables();
  // The three price objects, refreshonfind off, the power-range defaults ("PricingDefaults",
  // "PricingDefaultsMaxcyl", "PricingDefaultsMaxPrism"; off when both are 0) and, with
  // "AxisOutFolder" set, the external change file "Price_change.txt" in it (written every 10 lines).
  void openpricetables();
  // Closing, in the order of closezydatabase.
  void closecustomertables();
  void closepricetables();

  // ---- Promotions, vouchers and the patient register (zydataapp_promos.cpp) ----
  // The business-object groups (promotions: Advobj, vouchers: Vouchobj, returns:
  // Returndataobj). Open makes the object when missing and, while the group flag is not set,
  // calls its Open with the user and copies its opened flag; the object opens its own tables
  // into this object's fields. Check opens when not open and returns the flag. Close calls the
  // object's Close, clears the flag and frees the object; a table the group left in a field is
  // closed too, so the next Open makes new table objects.
  void OpenAdvtables(const std::string& userid);
  bool CheckAdvopen(const std::string& userid);
  void CloseAdvtables();
  void OpenVouchertables(const std::string& userid);
  bool CheckVoucheropen(const std::string& userid);
  void CloseVouchertables();
  // The voucher table alone; Voucheropened follows it.
  void OpenVoucherRecord();
  bool CheckVoucherRecordOpen(const std::string& userid);
  // The patient register and its sales, both created when missing and opened with opentable;
  // the flag follows the sales table.
  void OpenPatientRegistertables(const std::string& userid);
  bool CheckPatientRegisterOpen(const std::string& userid);
  void ClosePatientRegisterTables();
  // The safety group (SafetyObj, which opens SafetytableObj); Check lets exceptions through;
  // Close writes the table's pending changes first.
  void OpenSafetytable(const std::string& userid);
  bool CheckSafetyOpen(const std::string& userid);
  void CloseSafetytable();

  // ---- Inventory and purchasing ----
  // Stock: the stock engine is made with this object as its owner and opened for userid; it
  // opens (creating when missing) inv_header, inv_tx and inv_opc into the fields above, and
  // inventoryopened follows its header and movement tables (then the allocation table opens
  // too when stock allocation is used); Check answers from whether those tables can be used
  // now, opening them again when they can (after a lost session, once the caller ended the
  // lost transaction or the server answers again), never from the flag alone. Close closes
  // and frees the engine, clearing the flag even when its close raises. Without an installed
  // engine, "Stock engine is not installed" goes to Openlog once and Check is false.
  // Back orders, allocations, snapshots, cycle counts and consignment open (their tables
  // created when missing) only when inventory is configured; their Checks, like those of the
  // other table families, answer from whether the table can be used now.
  // Purchase orders: OpenPOtables makes the purchase-order object through the installed maker
  // when POObj is empty and opens it unless poopened, which then follows the object; Check
  // opens when poopened is false (exceptions pass to the caller); Close closes and frees the
  // object. The sales links, deliveries and purchase invoices are table families with
  // discarderrors; the invoice lines open only when the invoices opened.
  void OpenPOtables(const std::string& userid);
  bool CheckPOOpen(const std::string& userid);
  void ClosePOtables();
  void OpenInventorytables(const std::string& userid);
  bool CheckInventoryOpen(const std::string& userid);
  void CloseInventorytables();
  void OpenBackOrdertable(const std::string& userid);
  bool CheckBackOrderOpen(const std::string& userid);
  void CloseBackOrder();
  void OpenInvAlloctable(const std::string& userid);
  bool CheckInvAllocOpen(const std::string& userid);
  void CloseInvAlloc();
  void OpenInvSnaptable(const std::string& userid);
  bool CheckInvSnapopen(const std::string& userid);
  void CloseInvSnap();
  void OpenCycleCounttable(const std::string& userid);
  bool CheckCycleCountOpen(const std::string& userid);
  void CloseCycleCount();
  void OpenConsignmenttable(const std::string& userid);
  bool CheckConsignmentOpen(const std::string& userid);
  void CloseConsignment();
  void OpenPOSalestable(const std::string& userid);
  bool CheckPOSalesOpen(const std::string& userid);
  void ClosePOSales();
  void OpenPODeliverytable(const std::string& userid);
  bool CheckPODeliveryOpen(const std::string& userid);
  void ClosePODelivery();
  void OpenPurchaseInvoicetable(const std::string& userid);
  bool CheckPurchaseInvoiceOpen(const std::string& userid);
  void ClosePurchaseInvoice();

  // ---- Trays, working days, mappings and the tables beside them (zydataapp_trays.cpp) ----
  // The working-day table of openzydatabase (created when missing) and, after it, the
  // working-day calculator; an exception is shown to the user and opening goes on.
  void openworkingdaytable();
  // Both mapping objects, the table created when missing: int_mappingobj on the internal
  // code, ext_mappingobj on the external code.
  void OpenMapping();
  // The dashboard (created when missing) with the cells of the 62 days up to adate ("yymmdd";
  // today when empty) as its rows.
  void OpenDash(const std::string& adate);
  void Opentraytable(const std::string& userid);  // the tray table must exist
  bool CheckTrayOpen(const std::string& userid);
  void CloseTray();
  void OpenVCAtable(const std::string& userid);
  bool CheckVCAOpen(const std::string& userid);
  void CloseVCA();
  // The returns group (see the promotions). Check lets exceptions through; Close writes the
  // table's pending changes first.
  void OpenReturntable(const std::string& userid);
  bool CheckReturnOpen(const std::string& userid);
  void CloseReturntable();
  void OpenInvoicetable(const std::string& userid);
  bool CheckInvoiceOpen(const std::string& userid);
  void CloseInvoice();
  void OpenSendOuttable(const std::string& userid);
  bool CheckSendOutOpen(const std::string& userid);
  void CloseSendOut();
  void OpenLocationtable(const std::string& userid);
  bool CheckLocationOpen(const std::string& userid);
  void CloseLocation();
  // Closing, in the order of closezydatabase: working days, both mappings, dashboard, invoices.
  void closetraystables();

  // ---- Hotel, ERP, chases, messages, measures, trackers, couriers (zydataapp_hotel.cpp) ----
  // Hotel and checkout open together, each with its own flag and discarderrors; Check is true
  // only when both are open.
  void OpenHoteltable(const std::string& userid);
  bool CheckHotelOpen(const std::string& userid);
  void CloseHotel();
  // The ERP log is made once and handed to the ERP object; the flag follows the ERP table.
  void OpenERPtable(const std::string& userid);
  bool CheckERPOpen(const std::string& userid);
  void CloseERP();
  void OpenChasetable(const std::string& userid);
  bool CheckChaseOpen(const std::string& userid);
  void CloseChase();
  void OpenMessagetable(const std::string& userid);
  bool CheckMessageOpen(const std::string& userid);
  void CloseMessage();
  void OpenMeasuretable(const std::string& userid);
  bool CheckMeasureOpen(const std::string& userid);
  void CloseMeasure();
  void OpenTrackertable(const std::string& userid);
  bool CheckTrackerOpen(const std::string& userid);
  void CloseTracker();
  void OpenCouriertable(const std::string& userid);
  bool CheckCourierOpen(const std::string& userid);
  void CloseCourier();
  // The KPI and trend tables when a caller opened them: closed before the database goes.
  void closehoteltables();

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
  // Check of a family whose table object is obj, answered from the table as it can be used
  // now, never from the flag alone: an open table is usable when it has its session (one that
  // a lost session left waiting is opened again first), and not while the server cannot be
  // reached or a transaction of the caller's that was lost refuses every statement; a table
  // that is not open is opened again.
  template <class T>
  bool checktablefamily(std::unique_ptr<T>& obj, bool& flag, const std::function<void()>& open) {
    if (flag && obj) {
      if (obj->usable()) return true;
      if (obj->TableOpen) return false;
    }
    flag = false;
    return checktablefamily(flag, open);
  }
  // Inside a catch handler: the caught exception's message, after where, to Openlog and the
  // database session's log.
  void logcaught(const std::string& where);
  // Close: the object closed and destroyed, the flag cleared.
  template <class T>
  void closetablefamily(std::unique_ptr<T>& obj, bool& flag) {
    if (obj) {
      obj->close();
      obj.reset();
    }
    flag = false;
  }

  // A table of a business-object group: made into obj when it is empty and opened on the
  // database (its table created when missing; the object closed again after a successful
  // create), refreshonfind off. An exception is shown to the user and leaves obj empty. True
  // when the table is open.
  template <class T>
  bool opengrouptable(std::unique_ptr<T>& obj,
                      std::type_identity_t<bool (T::*)(tMysqlJardatabase&)> createtable,
                      std::type_identity_t<bool (T::*)(const std::string&)> openop) {
    if (obj) return obj->TableOpen;
    if (!dbobj) return false;
    try {
      obj = std::make_unique<T>();
      if (!obj->TableExists(*dbobj, T::zytablename) && ((*obj).*createtable)(*dbobj)) obj->close();
      ((*obj).*openop)(dbobj->databasename);
      obj->refreshonfind = false;
    } catch (const std::exception& e) {
      obj.reset();
      showgrouperror(e.what());
      return false;
    }
    return obj->TableOpen;
  }
  // Closes and frees a group's table object.
  template <class T>
  static void closegrouptable(std::unique_ptr<T>& obj) {
    if (!obj) return;
    obj->close();
    obj.reset();
  }
  static void showgrouperror(const std::string& message);

  // The price tables are wanted (no options, or options that ask for them).
  static bool pricetableswanted();

 private:
  void opensettingstable();
  void readmappingsettings();
};

extern zydataapp* globalzydataapp;
extern zydataappoptionsdefn* zydataappoptions;

// Makes and opens the global object when there is none; the result of its opening (also when
// it existed already). An object whose opening failed is freed and made again, so a later
// call tries the database once more without the caller closing first.
bool openzydataapp();
// Closes and frees the global object unless it is locked open; then frees the options.
void closezydataapp();
bool zydataappassigned();
// The open database's name; empty without the global object or its database.
std::string getzydatabasename();

// The global object's table objects; nullptr when the global object or the table is missing.
tzysettings* getsettingsobj();
tzycustomer* getcustomerobj();
tzyprices* getpricesobj();
// The promotion and voucher tables of the global object (zydataapp_promos.cpp).
tzyadvname* getadvnameobj();
tzyadvbasket* getadvbasketobj();
tzyadvcustomer* getadvcustomerobj();
tzyadvtrail* getadvtrailobj();
tzyvoucher* getvouchertableobj();
tzyvouchproducts* getvouchprodobj();
// The working-day, returns and send-out tables of the global object (zydataapp_trays.cpp).
tzyworkingday* getworkingdayobj();
tzyreturn* getreturnobj();
tzysendout* getsendoutobj();
// The safety table of the global object (zydataapp_hotel.cpp).
tzysafety* getsafetytableobj();
// The back-order, allocation, cycle-count and consignment tables of the global object
// (zydataapp_promos.cpp).
tzyinvback* getinvbackobj();
tzyinvalloc* getinvallocobj();
tzycyclecount* getcyclecountobj();
tzyconsignment* getconsignmentobj();
// The purchasing tables of the global object (zydataapp_purchasing.cpp).
tzypoheader* getpoheaderobj();
tzypoitem* getpoitemobj();
tzyposupplier* getposupplierobj();
tzyposales* getposalesobj();
tzypodelivery* getpodeliveryobj();
tzypurchaseinvoice* getpurchaseinvoiceobj();
tzypurchaseinvoicelines* getpurchaseinvoicelinesobj();
// The stock tables and the stock engine of the global object (zydataapp_promos.cpp).
tzyinvheader* getinvheaderobj();
tzyinvtx* getinvtxobj();
tzyinvOPC* getinvopcobj();
zystockengine* getinvenobj();
tzyinvsnap* getinvsnapobj();

// The dashboard's statement for the 62 days up to adate ("yymmdd"; today when empty): both
// bounds are formatted from the parsed date, never taken from the caller's text.
std::string dashwindowsql(const platform::SqlConnection& connection, const std::string& tablename,
                          const std::string& adate);
