// The common lab settings record: the one record of lab-wide settings flags, cached lists and
// service objects that the lab services share, held in the global zycommondata, with the
// unit's other globals.
//
// The record is set up by initcommon() before the main window exists and taken down by
// shutdowncommon() after it is gone; the program's main calls both.
//
// Every layer reads the record, so it lives in base/. Objects of later subsystems (orders,
// stock, lab services) are held only through forward-declared classes: a held object carries
// the function that frees it, set by the owner that made it. The objects the record makes at
// start-up come from makers their owners install in commonmakers before initcommon() runs;
// a maker that is not installed leaves its field empty.
//
// Every field starts as false, 0, empty text or no object unless its comment gives another
// start value. The record owns every object held in its fields; an empty field owns nothing.
#pragma once

#include <array>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/mail/qzremaildata.h"
#include "base/mail/zyemaildata.h"
#include "base/qzrtypes.h"
#include "base/providers.h"
#include "platform/process.h"

// What a launched program was started with.
struct startupinfodefn {
  std::string program;
  std::vector<std::string> args;
  std::string folder;
};

struct zyinventorydefn {
  bool cyclecountconfigured = false;
  int cyclecountitems = 0;
  std::string cyclecountlocation;
  bool consignmentconfigured = false;
};

// An address on whose behalf orders are sent.
struct Onbehalfofaddress {
  std::string Name, Address1, Address2, Address3, Postcode;
  void clear() { Name.clear(); }  // only the name
};

// Customer-specific switches.
struct specificsdefn {
  bool RuduRuriza = false;
  bool Horizon = false;
  bool Instru = false;
  Onbehalfofaddress SightcareAddress;
  bool Acuitas = false;
  bool WLC = false;
  bool Lenstec = false;
  bool Mersona = false;
  bool Signet = false;
  bool JaiKudo = false;
};

// Folders of the previous tray's files; "!*&" means not read yet.
struct previoustraydefn {
  static constexpr const char* notread = "!*&";
  std::string hotelvcafolder, externalvcafolder, surfacefolder, vcafolder, fileext;
  void clear();
};

// The finance packages the lab is linked to.
struct financelinkdefn {
  bool calidore = false;
  bool quickbooks = false;
  bool xero = false;
  bool visma = false;
  bool QBInd = false;
  bool FinancePO = false;
  void clear();
  // Linked to calidore, quickbooks, xero or QBInd (visma and FinancePO do not count).
  bool active() const;
  bool poactive() const { return FinancePO; }
};

using stringlistptr = std::unique_ptr<StringList>;

// Classes of later folders that the record holds.
class commontokensdefn;
class zylocalconfigdefn;
class tzykittingobj;
class zyfeaturediscobj;
class zyengraveobj;
class glazingcellarray;
class tQZRDVIObj;
class TEoriobj;
class tzyAltlensobj;
class tChaseObj;
class texternalmessobj;
class tHBTimerObj;
class HeldQueueobj;

struct zycommondatadefn {
  // 1. General, prices and returns.
  bool Pricescsvmode = false;
  std::string PricesCSVfolder;
  bool newdatadeployed = true;
  bool DownloadAppstarted = false;
  platform::ProcessHandle DownloadProc_info;
  startupinfodefn DownloadStartupinfo;
  std::string Optionsstr;
  bool Additionalframetypes = false;
  bool NewVersiontobeInstalled = false;
  bool PHPDisabled = false;
  bool zyMultipleusers = false;
  std::string CEFExtraPrefix;
  std::string CEFPricelistcode;
  std::string CostPricelistcode;
  bool CEFChargedviaPrefix = false;
  bool Rejectconfigured = false;
  bool FullReturnScreen = false;
  bool RecordReturnoncredit = false;
  bool Contactlensconfigured = false;
  bool IgnoreInventoryonCredits = false;
  bool RefreshInvHeaderatUpdate = false;
  bool Confirmreturnintostock = false;
  bool ShippingConfigured = false;
  bool InventoryCage = false;
  bool InventoryAllocation = false;
  bool inventoryconfigured = false;
  bool HoldOutofstockfinished = false;
  bool AddOutofstockfinishedtoPO = false;
  bool UseBackOrderTable = false;
  bool BackOrderAllowed = false;
  bool BackOrdersinDrafts = false;
  bool inventorylocationset = false;

  // 2. Inventory and folders.
  zyinventorydefn inventorydata;
  std::string OutofStockfinishedSupplier;
  std::string POCSEFolder;
  std::string Tracefolder;
  std::string Tracefileext;
  std::string VCATrackfolder;
  std::string VCAGlazefolder;

  // 3. Pricing, tinting, tracking and supplier sourcing.
  bool VezquaroTrayAllocation = false;
  bool Vezquaroopened = false;
  bool PreventPriceEdit = false;
  bool AllowDiscountEntry = false;
  bool DiscountbyOrdertype = false;
  bool UseFeatureDiscounts = false;
  bool labdoestinting = false;
  bool TrackingInstalled = false;
  bool BriotJTSConfigured = false;
  std::string BriotJTSFolder;
  std::string RXServerFolder;
  bool RxServerconfigured = false;
  std::string RXServerfileextn;
  std::string RXServerFilePrefix;
  stringlistptr DiscountGroups;
  bool DiscountGroupsloaded = false;
  bool SourcerulesSplitbyOT = false;
  bool Sourcerulesloaded = false;
  bool Sourcerulesbytray = false;
  bool Sourcerulesbyaccount = false;
  stringlistptr SourceNoTintlist;
  stringlistptr Sourceruleslist;
  stringlistptr Sourceruleshashlist;
  bool SourceCheckFrameFamily = false;
  bool SourceCheckFrameSupplier = false;
  bool SourceCheckGlazing = false;
  bool SourceSupplyLocally = false;
  std::string SourceRejectSupplier;
  std::string SourceUncutSupplier;
  std::string SourceGlazedSupplier;
  bool PricingDisabled = false;
  bool ChargeFrameCase = false;
  std::string LabmanDiscountType;
  bool ReassignTray = false;
  bool CalculationOnly = false;

  // 4. Traces, despatch, surfacing and calculation.
  int Minradiiintrace = 0;
  int OldTraceWarningDays = 0;
  bool PreventDespatchifnotpicked = false;
  bool AdviseOnPrismforDecentration = false;
  std::string PellavorBasefolder;
  std::string CommonCommunityFolder;
  bool Pellavorlaunched = false;
  platform::ProcessHandle Pellavor_proc_info;
  startupinfodefn Pellavor_start_info;
  bool IgnorePDsinTracedata = true;
  bool DespatchCredits = false;
  bool DespatchBulklens = false;
  bool InventoryPicker = false;
  bool FinishedInventoryheld = true;
  bool updateFinRxInvAtEntry = false;
  bool CanSurface = false;
  bool Assume_Surface = false;
  bool AutoCalcDia = false;
  bool VezquaroConnected = false;
  bool VezquaroQuietmode = false;
  bool CalcOnAmendOrder = false;
  bool VezquaroAutoCalcMode = false;
  std::string VezquaroAutoMinPower;
  std::string VezquaroAutoMaxPower;
  std::string VezquaroAutoMaxCyl;
  std::string VezquaroAutoMaxPrism;
  bool AllowInsetforNearpd = false;
  bool AutoShapeSourceProcess = false;
  bool ShapeSourceDiameter = false;
  bool UseCustomerPickform = false;
  bool Surfaceboth = false;
  bool SurfacePlusPowerswithFaxshape = false;
  bool CheckFinishedSubs = false;
  int Subssaving = 0;
  bool Pref70 = false;
  bool AddEDIJobNoToRefer = false;
  bool KeepEDIDiameter = false;
  bool Outsourcelistloaded = false;
  stringlistptr Outsourcelist;
  bool PrefPriceas65 = true;
  bool FinishedAllowMinusLevel = false;
  bool FrameAllowMinusLevel = false;

  // 5. Wholesale filters and entry.
  bool WH_Pluscyl = false;
  bool WH_Minuscyl = false;
  bool WH_Lenses = true;
  bool WH_Treat = true;
  bool WH_Extra = true;
  bool WH_Frame = true;
  bool WH_Other = true;
  bool WH_ContactLens = false;
  bool WH_Consumable = false;
  std::string WH_Manuffilter;
  bool ShipbyEnteredAccount = false;
  bool Realtimecustomerwanted = false;
  bool UsePA = false;
  bool TrayAllocation = false;
  bool AlwaysSelectSupplieratentry = false;

  // 6. Mail, printing and order limits.
  std::string Traylesscopies;
  std::unique_ptr<QZREmaildatadefn> EmailData;  // the web-service mail account
  std::string CreditControlemail;
  std::string CustServEmail;
  int OnStopActioncode = 0;
  int RxLinesperpage = 0;
  int Wholesalelinesperpage = 0;
  bool FramesOnApproval = false;
  bool PreferTrays = false;
  bool RemoteEdgeWithouttrayAllowed = false;
  bool AddOrderPrintWanted = false;
  bool AddRXOrderPrintwanted = false;
  bool AddWholesalePrintWanted = false;
  bool PrintManualNew = false;
  bool PrintCredits = false;
  bool PrintEDIAll = false;
  bool PrintEDIGlazed = false;
  bool PrintEDIstock = false;
  bool PrintEDIWholesale = false;
  bool PrintRemoteEdged = false;
  bool PrintAllGlazed = false;
  bool Skipprintoncalculation = false;
  bool PrintGlazedManual = false;
  bool PrintfromSupplyGlazed = false;
  bool PrintfromSupplyform = false;
  bool PrintCalculationdata = false;
  int EDISpecInsAction = 0;
  int Mintraylength = 0;   // bounds of a tray number's length
  int Maxtraylength = 12;
  double rxstep = 0.12;
  bool ShowABInShapeImage = false;

  // 7. Route and customer settings.
  std::string Routename;
  std::string Buttonname;
  bool GetGlazedasRemoteEdged = false;
  bool SingleReferenceCheck = false;
  bool customersettingsloaded = false;
  bool referencemustbeunique = false;
  stringlistptr paymenttermscodelist;     // made on first load
  stringlistptr paymenttermsdescriplist;  // made on first load
  stringlistptr shippingcodelist;
  stringlistptr shippingdescriplist;
  stringlistptr Couriercodelist;

  // 8. Customer specifics, promotions, folders and exports.
  specificsdefn Specifics;
  bool Libraryframeonly = false;
  bool HighIndexSVGlazing = false;
  bool HidePackagePrices = false;
  bool CheckRxInventoryatCompletion = false;
  bool AdvancedPromotion = false;
  bool PromotionPricing = false;
  bool AutomaticPromotionPricing = false;
  std::string Pellavor_folder;
  std::string WholesaleTreatmentFamily;
  std::string Replicatefolder;
  std::string Countryfilefolder;
  bool InvoicebyCountry = false;
  bool AllowInvoicePerJob = false;
  bool DefaultMinusCyls = false;
  bool UsingDVI = false;
  bool UsingZP = false;
  std::string ZPFolder;
  bool RemoteZP = false;
  std::string ZPSupplier;
  std::string ZPOrderAs;

  // 9. Mail settings, couriers, chasing and limits.
  emailsettingsdefn Emailsettings;
  std::unique_ptr<tzyEmailData> EmailObj;  // the lab's mail object
  bool FrameInventoryCheck = false;
  bool UsingFrameHotel = false;
  bool UsingCourier = false;
  bool Courierlabelwhensent = false;
  std::string CourierPrintOption;
  bool ChasingConfigured = false;
  heldobject<tChaseObj> ChaseObj = noobject<tChaseObj>();  // made by init
  bool MessagingConfigured = false;
  int MaxQty = 999;
  int MaxPrice = 999;
  bool AltLenslookup = false;
  bool RecordVouchers = false;
  bool AllowVoucherEntry = false;

  // 10. Devices, reasons, trays and frame prices.
  std::string QCMachineID;
  std::string QCMachinePhrase;
  std::string GlazingCellID;
  std::string GlazingCellPhrase;
  bool WarnifDifferentSuppliers = false;
  bool RemovetrayatReject = false;
  bool UseEdiFileLocking = true;
  bool Reasonsloaded = false;
  stringlistptr Manualglazinglist;
  bool Manualglazingloaded = false;
  stringlistptr DraftReasons;
  stringlistptr RedoReasons;
  stringlistptr CreditReasons;
  stringlistptr Discountreasons;
  stringlistptr Certainlenseslist;        // sorted, duplicates ignored
  stringlistptr certainlensestrayRQlist;  // sorted, duplicates ignored
  bool SkipTrayonSupplyFrame = false;
  bool KeepTrayonFinished = false;
  bool SkipTrayoncertainlenses = false;
  bool requiretrayoncertainlenses = false;
  bool ChargeGlazingonUncuts = false;
  bool UseExternalJobnum = false;
  bool CheckCoatingSupplier = false;
  bool AlwaysOrderTints = false;
  stringlistptr FrameCompletePriceslist;
  bool FrameCompletePricesloaded = false;
  bool Updatepricesascompleted = false;
  bool Fittingcharged = false;
  int Fittingpercent = 0;
  bool HeightatPD = false;
  bool MapTints = false;
  bool ExternalTracking = false;
  bool SaveVCAtoDB = false;
  std::string EPSCoat;
  double EPSCost = 0;

  // 11. Lookups, exchange folders and product messages.
  bool SellSemifin = false;
  bool MaxInhouse = false;
  bool MaxExternal = false;
  bool Maxlensesonly = false;
  std::string Maxrxfolder;
  std::string Maxcsefolder;
  std::string MaxAccount;
  std::string AxisOutfolder;
  std::string AxisInfolder;
  std::string Autoreportsininame;
  bool Voucherispricelist = false;
  bool Vouchersconfigured = false;
  std::unique_ptr<std::fstream> Framelock;
  std::unique_ptr<std::fstream> Shapelock;
  bool tintpricebyindex = false;
  bool tintindexlistloaded = false;
  stringlistptr tintindexlist;
  stringlistptr tintsuffixlist;
  stringlistptr LensProdcodelist;
  stringlistptr LensProdmesslist;
  stringlistptr lensOEcodelist;
  stringlistptr lensOEMesslist;
  stringlistptr FrameProdcodelist;
  stringlistptr FrameProdmesslist;
  bool SaturdayCollection = false;
  bool SundayCollection = false;
  stringlistptr PostbyValuelist;
  stringlistptr PostWholesalecodelist;
  stringlistptr Testcustomerlist;
  bool Testcustomerchecked = false;
  int FramePOOnOrderLeadtime = 0;
  bool Kittingsconfigured = false;
  bool allowZeroPriceQuantity = false;
  heldobject<tzykittingobj> Kittingsdata = noobject<tzykittingobj>();  // made on first use
  bool WhiteLabelConfigured = false;
  bool FrameParkConfigured = false;

  // 12. Process, service objects and integrations.
  std::string ThisProcessId;
  heldobject<glazingcellarray> GlazingCells = noobject<glazingcellarray>();  // set by its owner
  bool UseGlazingcell = false;
  bool UseGlazingcellatOE = false;
  previoustraydefn Previoustray;
  stringlistptr OPClenslist;
  bool Thereareprivatecustomers = false;
  heldobject<zyfeaturediscobj> Featuredisc = noobject<zyfeaturediscobj>();  // made on first use
  heldobject<zyengraveobj> Engravingcodes = noobject<zyengraveobj>();      // made on first use
  financelinkdefn Financelink;
  bool ERPConnected = false;
  bool ERPCreditCheck = false;
  bool ERPAssignBin = false;
  bool GDConnected = false;
  bool Dynamicsconnected = false;
  std::string FixedRejectdept;
  heldobject<TEoriobj> EORIData = noobject<TEoriobj>();  // made on first use (CheckEORIOpen)
  std::string ERPInterfacefolder;
  bool UseSupplierEngraveCodes = false;
  bool Uncutlayoutchecked = false;
  bool UseUncutlayout = false;
  bool InTestmode = false;
  std::string TestWorkfolder;
  std::string ClosedCustomerStatus;
  bool DropCustomerreference = false;
  bool POApproval = false;
  heldobject<texternalmessobj> Externalmess = noobject<texternalmessobj>();  // made by init
  bool Framedataneedsdeploying = false;
  std::string ReorderSuffix;
  std::string Logintime;
  TDateTime Logindt = 0;
  bool UsePatientRegister = false;
  heldobject<commontokensdefn> commontokens = noobject<commontokensdefn>();  // made by init
  heldobject<tHBTimerObj> HeartTimer = noobject<tHBTimerObj>();  // made by init, timer off
  bool HeldQueueUsed = false;
  heldobject<HeldQueueobj> HeldQueue = noobject<HeldQueueobj>();  // made by its user
  std::string DVIFolder;
  std::string DVIQFolder;
  heldobject<tQZRDVIObj> DVIObj = noobject<tQZRDVIObj>();  // set by its owner
  heldobject<tzyAltlensobj> AltLensObj = noobject<tzyAltlensobj>();  // set by the order screens

  // Sets the start values, frees any object still held and creates the owned lists and
  // objects in their order (the web-service account before the mail object, the token cache
  // last); the optional objects are left empty.
  void init();
  // Lets pending window messages run, then frees every object present, in a fixed order.
  void done();
  // Asks the mail object to read the mail settings, then: with the web-service route, whether
  // its account is complete; else true with the MAPI route; else whether an SMTP server is set.
  bool emailconfigured();
};

extern zycommondatadefn zycommondata;
// The folder of the lab's data files, with a trailing separator.
extern std::string zyfilesfolder;
// zyfilesfolder + "masterdata/".
extern std::string masterdatafolder;
// The acting user's code; nothing in the monitor assigns it.
extern std::string zyusercode;
// Set by the first job-status hand-over once the tracking settings are read; never reset.
extern bool trackingsettingsloaded;

// The eye words and the on-stop action names, in this order.
extern const std::array<std::string, 3> eyewords;
extern const std::array<std::string, 4> onstopactionnames;

// Lets pending window messages run; the window program installs it. None by default.
extern std::function<void()> commonmessagepump;

// Makers of the objects of later folders that start-up creates, installed by their owners
// (installcommonservices() of services/) before initcommon(). An empty maker makes nothing.
struct commonmakersdefn {
  std::function<heldobject<commontokensdefn>()> commontokens;  // zycommondata.commontokens
  std::function<heldobject<zylocalconfigdefn>()> localconfig;  // zylocalconfig
  std::function<heldobject<tChaseObj>()> chaseobj;               // zycommondata.ChaseObj
  std::function<heldobject<texternalmessobj>()> externalmess;    // zycommondata.Externalmess
  std::function<heldobject<tHBTimerObj>()> hearttimer;           // zycommondata.HeartTimer
};
extern commonmakersdefn commonmakers;

// The workstation's local settings, made by initcommon() after the record and freed by
// shutdowncommon() after it.
extern heldobject<zylocalconfigdefn> zylocalconfig;

// "$", "£" or "€" for USD, GBP or EUR in any case; empty for any other code.
std::string currencysymbol(const std::string& code);

// The unit's start-up and shut-down: zycommondata.init then the local settings; and
// zycommondata.done then the local settings freed and the unit's texts cleared.
void initcommon();
void shutdowncommon();
