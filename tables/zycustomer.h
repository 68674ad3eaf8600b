// The lab's customer master table `customer` and its table class tzycustomer: one row per
// customer account (chain members and private customers included) with addresses, price-list
// assignments, postage and invoicing terms, credit control and about forty yes/no options
// packed into one letter column.
//
// The table is never created here: it must exist with at least the 34 base columns below,
// and openprimary upgrades it to the current 92 columns. Columns 0 to 52 are read and written
// by position, the later ones by name, both from the table's description (the positions of
// the named ones are also kept after every open, the fd... numbers). The key is `Account` (column 0); opensecondary walks the table in match-code
// order (column 11).
//
// Reading API for other tables and subsystems (kept stable):
//   customerdefn                the row record (field list below); d of the object
//   CustomerExists / Readcustomerdata (acusno)
//                               positions on the account and reads it into d
//   readdata, simpleread        the current row into d (all fields / the address only)
//   Findcustomername (acusno)   the name without changing d
//   getself, makekey            the account's row; the key text
//   WhileNotEOF                 the rows of the result set
//   the searches, price-list texts, courier check and CSV export (zycustomerexport.cpp)
// SQL joins may name the table `customer` and its columns `Account` (0) and
// `Salespersoncode` (31, the salesperson; "!" marks a watched customer).
//
// Stored forms: name, address lines, town, county, contact, comments, the two messages and
// the invoice e-mail address hold MySQL backslash escapes in the table itself (other programs
// read them so); the password is stored enciphered as hex text by the stored-setting cipher
// (base/qzrcipher.h); column 27 holds the postage letter followed by up to three characters of
// the postage code; `Attributes` holds one letter per option that is on.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/tnamevaluelist.h"
#include "db/mysqljartable.h"
#include "tables/tableprotocol.h"
#include "tables/zypo.h"

class tzysettings;

// The customer row. Char fields are one UTF-16 character, 0 when empty. Column numbers are
// those of the table `customer`; "A" marks a letter of `Attributes`, "-" a field not stored.
struct customerdefn {
  std::string account;                   // 0  key; digits
  char16_t statuscode = 0;               // 1  " ", "0" or 0 good; "$" credit limit exceeded;
                                         //    other letters: the lab's stop reasons
  std::string name;                      // 2  escaped
  std::string address1;                  // 3  escaped
  std::string address2;                  // 4  escaped
  std::string town;                      // 5  escaped
  std::string county;                    // 6  escaped
  std::string postcode;                  // 7
  std::string telephone;                 // 8
  std::string fax;                       // 9
  std::string email;                     // 10
  std::string match;                     // 11 match code (short search name)
  std::string invoice;                   // 13 account receiving the invoices (head office)
  std::string statement;                 // 12 account receiving the statements
  std::string delivery;                  // 14
  std::string chain;                     // 15
  std::string chainref;                  // 16
  std::string buyinggroup;               // 17
  std::string basepricelists;            // 18 with glazing pricing
  std::string fullrimpricelists;         // 19 with glazing pricing
  std::string suprapricelists;           // 20 with glazing pricing
  std::string rimlesspricelists;         // 21 with glazing pricing
  std::string uncutrxpricelists;         // 18 without glazing pricing
  std::string glazedrxpricelists;        // 19 without glazing pricing
  std::string uncutfinpricelists;        // 20 without glazing pricing
  std::string glazedfinpricelists;       // 21 without glazing pricing
  std::string extrapricelists;           // 22
  std::string completepricelists;        // 43
  std::string discountid;                // 23
  std::string countrycode;               // 24 ISO two letters ("UK" stands for "GB")
  std::string currencycode;              // 25
  std::string languagecode;              // 26
  char16_t postageid = 0;                // 27 first character: the postage type letter
  char16_t vatid = 0;                    // 28
  std::string contact;                   // 29 escaped
  std::string comments;                  // 30 escaped
  std::string salespersoncode;           // 31
  std::string regioncode;                // 32
  std::string bankaccount;               // 33
  std::string alternateaccount;          // 35
  std::string paymentterms;              // 36 days (1 to 98) or a day of next month ("20th")
  std::string transportcode;             // 37
  std::string vancode;                   // 38
  std::string customervat;               // 39
  int settlementdiscount = 0;            // 40 hundredths of a percent
  int settlementdays = 0;                // 41
  char16_t invoicemethod = 0;            // 42
  std::string postagecode;               // 27 characters 2 to 4
  std::string owner;                     // 34
  std::string shippinggroup;             // 44
  std::string attributes;                // 45 rebuilt from the flags on every write
  bool hidedetailprices = false;         // A "D"
  bool DoNotPrice = false;               // A "N"
  bool hideprices = false;               // A "H"
  bool listonly = false;                 // A "O"
  bool lowestprice = false;              // A "L"
  bool pref70 = false;                   // A "7"
  bool thickersupra = false;             // A "Z"
  bool pref80 = false;                   // A "8"
  bool removeoutofstocks = false;        // A "F"
  bool StopSO = false;                   // A "Y"
  bool DiscardBackOrder = false;         // A "<"
  std::string OEMessage;                 // 46 escaped
  std::string ProductionMessage;         // 47 escaped
  bool sendtracking = false;             // A "T"
  bool bulkcustomer = false;             // A "B"
  bool testcustomer = false;             // A "X"
  bool sourceasre = false;               // A "R"
  bool surfacesupra = false;             // A "S"
  bool glazedpricedasuncut = false;      // A "G"
  bool pickingnoteinenteredorder = false;  // A "^"
  bool AOS = false;                      // A "1"
  bool Del2Notes = false;                // A "Q"
  bool SuppressDelnote = false;          // A ">"
  bool PrintDelnote = false;             // A ":"
  bool Newcustomer = false;              // A "2"
  bool owncatalogue = false;             // A "C"
  std::string vantorrapassword;          // 48 in clear here; stored enciphered
  std::string emailinvoice;              // 49 escaped
  bool wishemailinvoice = false;         // 50 "1"/"0"
  std::string servicecode;               // 51
  std::string engraving;                 // 52
  double creditlimit = 0;                // CreditLimit: credit still available; < 0 exceeded
  bool creditallowed = true;             // CreditCheck
  char16_t AsRequiredCollection = 0;     // asRequiredCollection
  std::string collectiondays;            // CollectionDays
  std::string packagelist;               // Packagelist, ":"-separated package codes
  std::string Deliverybox;               // DeliveryBox
  std::string Settlementphrase;          // SettlementPhrase
  int EDIDiscount = 0;                   // EDIDiscount, hundredths of a percent
  std::string ZPCode;                    // ZPCode
  std::string CRM;                       // CRM
  std::string Root;                      // Root (exported as "Connected")
  std::string catalogue;                 // Catalogue
  double Monthlycredit = 0;              // MonthlyCreditLimit; 0: no monthly reset
  std::string CreditReset;               // CreditReset, "yymm" of the last monthly reset
  bool ManualEDI = false;                // A "M"
  std::string VantorraLensGroup;         // VantorraLensGroup
  std::string VantorraFrameGroup;        // VantorraFrameGroup
  std::string CreditChecked;             // CreditCheckDate, "yymmdd"
  std::string WeekendPostage;            // WeekendPostage
  bool LocalGlaze = false;               // A "3"
  bool LockNewOrders = false;            // A "4"
  bool PrismthinNO = false;              // A "5" (wins over "6")
  bool PrismthinYes = false;             // A "6"
  bool PrintReturnLabel = false;         // A "A"
  bool PolishAll = false;                // A "9"
  bool HtatPD = false;                   // A "I"
  std::string BusinessArea;              // BusinessArea
  bool ShipDirectfromSupplier = false;   // A "E"
  double CreditFloat = 0;                // CreditFloat: extra credit for float status letters
  std::string CreditEndDate;             // CreditEndDate, "yymmdd" a float status may order to
  std::string FloatStatuscodes;          // - the status letters that may use a credit float
  bool Privatecustomer = false;          // A "*"
  std::string EORINum;                   // EORINum
  std::string EORIArea;                  // EORIArea
  std::string EORIBox;                   // EORIBox
  std::string Nominalcode;               // Nominalcode
  std::string Routingcode;               // Routingcode
  std::string Paytermscode;              // Paytermscode
  std::string Paymethodcode;             // Paymethodcode
  int PODelay = 0;                       // PODelay
  int FOCPostage = 0;                    // FOCPostage
  std::string FOCPostageTypes;           // FOCPostagetypes
  bool ManagedAccount = false;           // A "="
  std::string DeliveryNotes;             // DeliveryNotes
  char16_t LabTracking = 0;              // LabTracking
  bool AllowHomeDelivery = false;        // A "+"
  bool LargerSafetyAllowance = false;    // A "!"
  bool UsePatientRegister = false;       // A "@"
  std::string DefaultPricelist;          // DefaultPricelist
  std::string Contract;                  // Contract
  std::string HoldArea;                  // HoldArea
  bool LockReference = false;            // A "."
  std::string Safetycode;                // Safety
  bool OnDemandSending = false;          // A "J"
  std::string LockReason;                // LockReason
  int PrefDesigner = 0;                  // PrefDesigner

  bool operator==(const customerdefn&) const = default;

  // Every field empty, 0 or false (creditallowed true).
  void clear();
  // The flags from the letters of attributes ("5" wins over "6").
  void decodeattributes();
  // attributes rebuilt from the flags, in the fixed letter order, after the two exclusions
  // (pref70 off with pref80, listonly off with hideprices).
  void encodeattributes();
  // packagelist := the items of t joined with ":"; t := the items of packagelist.
  void decodepackagelist(const StringList& t);
  void encodepackagelist(StringList& t) const;
  // True for a good status, or a float status letter with a float, an end date not passed or
  // an external credit check (creditallowed then set True).
  bool hasgoodcredit(bool externalcreditcheck);
  // The first two characters of countrycode; "GB" when empty; "UK" gives "GB".
  std::string ImpliedCountry() const;
  // ImpliedCountry, with "NI" for a GB address whose postcode starts "BT".
  std::string ExportCountry() const;
  // The name of a postage letter ("W" gives "Postage Weekly"); another letter as itself.
  static std::string postageidtostr(char16_t aid);
  // The letter of a postage name (case ignored); " " when none.
  static char16_t postagestrtoid(const std::string& astr);
  // Neither prism-thinning flag set.
  bool prismthindefault() const { return !PrismthinNO && !PrismthinYes; }
  // "N" sets PrismthinNO, "Y" PrismthinYes, anything else clears both.
  void setprismthin(char16_t ptcode);
  // The postage names from the language file "Customer" (data folder, currentlangcode).
  static void readlanguages();
  // The due date of an invoice dated invoicedateyymmdd: a number of days in the locale's
  // short date form, or a day of the next month (four-digit year, the lab's date order),
  // stepping back up to three days when the month is shorter. Empty when no candidate day is
  // a date.
  std::string calcpaymentdate(const std::string& invoicedateyymmdd) const;
};

// The eight postage letters with their names (English by default, translated by
// readlanguages); one table for every customer object.
struct postagetypedefn {
  char16_t letter;
  std::string name;
};
extern std::array<postagetypedefn, 8> customerpostagetypes;

// One option of the letter column: its letter and its flag.
struct customerattributedefn {
  char letter;
  bool customerdefn::*flag;
};
// The forty letters in the order they are written.
extern const std::array<customerattributedefn, 40> customerattributeletters;

// The layout of `customer`: the 34 base columns, then the 58 the upgrade adds (92 in all). The
// table is not created by its class; the record is read and written from the description
// tzycustomer::description (columns 0 to 52 at their places, with their stored forms; the
// later ones by name).
inline constexpr int customerbasecolumns = 34;
extern const zytablelayout& customerlayout;
// The upgrade's column lines from the base columns on, "Name=TYPE AFTER `previous`", in
// column order (58 lines).
extern const std::vector<std::string> customerupgradelines;

class tzycustomer : public tzytableprotocol<tzycustomer, customerdefn> {
 public:
  static constexpr const char* zytablename = "customer";
  static constexpr int secondaryindex = 11;  // match code
  // The 92 columns (customerlayout): 0 to 52 at their places with their stored forms (the
  // price-list columns 18 to 21 left to the steps below), the later ones by name.
  static const zytabledesc<customerdefn> description;

  tzycustomer();
  ~tzycustomer() override;

  bool glazingpricing = false;          // columns 18-21 hold the glazing price lists
  std::string Creditfloatstatuscodes;   // status letters that may use a credit float
  StringList customerstatuslist;        // status texts cached by letter (letter=text)
  std::string goodcreditmess;           // the status text meaning all is well ("_STATUS0")
  int mincustomerlength = 0;            // accounts of 1 to 9 characters zero-padded to it
  StringList cusloglist;                // lines of CheckDefnfile
  bool fieldschecked = false;           // the column upgrade ran for this open
  std::string lastmaxvalue;             // the last maxvalue as text; empty for none
  // Salespeople are rows of the purchase-order supplier table: the owner may set one here
  // (not owned); otherwise the customer table opens its own on first need, when the
  // database holds the table.
  tzyposupplier* salespersonobj = nullptr;
  std::unique_ptr<tzyposupplier> ownsalespersonobj;
  bool salespersontablechecked = false;  // the database was asked for the supplier table
  posupplierdefn salesperson;            // the last salesperson looked up
  std::string credityymm;               // "yymm" of the primary open

  // Positions of the named columns in the open data set; -1 when missing (read as empty or
  // 0, never written).
  int fdcreditlimit = -1, fdcreditallowed = -1, fdcollectiondays = -1, fdpackagelist = -1,
      fddeliverybox = -1, fdsettlementphrase = -1, fdedidiscount = -1, fdzpcode = -1, fdcrm = -1,
      fdroot = -1, fdcatalogue = -1, fdmonthlycredit = -1, fdcreditreset = -1,
      fdvantorralensgroup = -1, fdcreditchecked = -1, fdweekendpostage = -1,
      fdbusinessarea = -1, fdcreditfloat = -1, fdCreditenddate = -1, fdEORInum = -1,
      fdEORIArea = -1, fdEORIBox = -1, fdNominalCode = -1, fdRoutingCode = -1,
      fdPaytermscode = -1, fdPayMethodcode = -1, fdPODelay = -1, fdFOCPostage = -1,
      fdFOCPostagetypes = -1, fdvantorraframegroup = -1, fdDeliveryNotes = -1,
      fdLabTracking = -1, fdDefaultPricelist = -1, fdContract = -1, fdHoldArea = -1,
      fdSafetyCode = -1, fdAsRequiredCollection = -1, fdLockReason = -1, fdPrefDesigner = -1;

  bool autoaddfields = false;                        // the column upgrade is allowed
  std::unique_ptr<tnamevaluelist> countrycodelist;   // built on first country lookup
  std::string boxlogname;                            // empty: no box log

  // ---- Opening ----
  // Every row, in account order; reads "CustomerMySQLAdd", "GlazingPricing" and
  // "CreditFloatStatuscode" from the database's shared open information, upgrades an older
  // layout (and reopens), makes the MaxAccount/MinAccount aggregates and fixes credityymm.
  bool openprimary(const std::string& dbname);
  // Every row in match-code order; no upgrade, no aggregates, no monthly credit reset. True
  // whatever the open gave.
  bool opensecondary(const std::string& dbname);
  // Adds missing columns (and, with changemode, moves misplaced ones and drops
  // PackagePricelist), then widens narrow ones. False when upgrades are not allowed or
  // nothing changed.
  bool AlterTable(bool changemode);
  void findfieldnumbers();

  // ---- The protocol ----
  // mapfields / loadfields come from the description; these are the row's steps around
  // them: d emptied before a load (but FloatStatuscodes), so a column the open table lacks
  // reads as empty; after it the price lists by glazing pricing, the attribute flags and a
  // passed credit end date; before a store the accounts padded, the attributes rebuilt and
  // the price lists written.
  void beforemap();
  void aftermap();
  void beforestore();
  // The current row into d, then the monthly credit reset (the row written back at once).
  bool readdata();
  // Only account, name, the address lines, town, county, postcode, telephone, match and CRM.
  bool simpleread();
  // adddata / updatedata (insert / update d; the write's result) come from the protocol.
  // d emptied except CreditReset and FloatStatuscodes; creditallowed True.
  void cleardata();
  // Tidies d before it is stored: an engraving "TRUE"/"FALSE" emptied, control characters
  // removed from the name, address, postcode, telephone, e-mail, contact and owner.
  void checkdata();
  std::string makekey() const;
  bool reload();
  bool forcereload();

  // ---- Key lookup and aggregates ----
  // True when d holds the account already (with a name), else when the row of acusno exists
  // (read into d; d holds the nearest row otherwise). Searches the object's own order: meant
  // for the primary object (account order).
  bool CustomerExists(const std::string& acusno);
  bool Readcustomerdata(const std::string& acusno) { return CustomerExists(acusno); }
  // The highest / lowest account (compared as text) as a number; -1 when unknown.
  int maxvalue();
  int minvalue();
  void MakeAggregates();
  void SetAggregates(bool b);

  // ---- Credit ----
  // A negative credit limit sets status "$" when the customer otherwise has good credit; a
  // credit limit of 0 or more clears "$" to "0" unless the check is external. d only.
  void checkcustomercreditstatus(bool externalcreditcheck);
  // The text to show for the status (settings "_STATUS" + letter, cached); empty when all is
  // well.
  std::string findcustomerstatus2(tzysettings* settingsobj, bool externalcreditmode,
                                  bool creditmode);

  // ---- Searches (zycustomerexport.cpp) ----
  // The name of the account (unescaped), without changing d; acusno when there is none.
  std::string Findcustomername(const std::string& acusno);
  // The account of the first row whose e-mail equals aemail (case ignored); empty when none.
  std::string findcustomerfromemail(const std::string& aemail);
  // The account of the first row whose alternate code equals aAlternate (case ignored, no
  // wildcards), read into d; aAlternate when none. The full table is loaded again after.
  std::string FindCustomerFromAlt(const std::string& aAlternate);
  // The accounts of the rows matching every non-empty code exactly.
  void findcustomers(StringList& cusnolist, const std::string& salespersoncode,
                     const std::string& chaincode, const std::string& buyincode,
                     const std::string& businessareacode);
  // The same with lists (an empty list admits every value; case ignored).
  void findcustomersinlist(StringList& cusnolist, const StringList& salespersonlist,
                           const StringList& chainlist, const StringList& buyinlist,
                           const StringList& businessarealist);
  std::string findcountryname();
  // The head office's row into d when invoice names another, non-zero account.
  bool getinvoiceaccount();
  bool invoiceheadoffice() const;
  void getsalesperson();
  // The supplier table salespeople are read from; nullptr when there is none.
  tzyposupplier* salespersonsupplier();

  // ---- Price-list texts (":"-separated price-list numbers) ----
  static void pricelistaslist(const std::string& priceliststr, StringList* t);
  static void listaspricelist(const StringList* t, std::string& priceliststr);
  // Appends each ":"-separated item not yet present that is a non-zero number or "0000".
  static void updatepricelist(std::string& priceliststr, const std::string& pricelistitem);
  static void removepricelist(std::string& priceliststr, const std::string& pricelistitem);
  // 12:3 gives P0012:P0003.
  static std::string pricelistexportform(const std::string& priceliststr);

  // ---- Checks and exports ----
  // The missing address items for a courier label, one per CR LF line after the account's
  // line and an empty line; empty when nothing is missing. The item names and "Not set" are the
  // lab's shared screen words (zylangs), read on the first check.
  std::string validateRecordForCourier() const;
  // The 100-column title and data line (97 with labmanmode: one address column). The
  // password column stays empty.
  std::string makecsvdatatitle(char delim, bool labmanmode) const;
  std::string makecsvlinefromdata(char delim, bool labmanmode) const;
  // "title: old => new" CR LF lines for the positions that differ.
  static std::string comparerecords(const std::string& oldrecord, const std::string& newrecord,
                                    const std::string& titles);
  // defnstr becomes its language variant (name_code.ext, or a quoted "defn=" parameter of
  // it) when that file exists; a language code of other than letters, digits, "_" and "-" is
  // not used.
  void CheckDefnfile(std::string& defnstr);
  void setboxlog(const std::string& aboxlogname) { boxlogname = aboxlogname; }
  void boxlog(const std::string& idstr);

 private:
  void readopeninformation();
  bool put(int column, const std::string& value);
  std::string get(int column);
  void padaccounts();
  void walkrows(const std::function<void()>& eachrow);
  bool rowadmitted(const StringList& salespersonlist, const StringList& chainlist,
                   const StringList& buyinlist, const StringList& businessarealist);
};
