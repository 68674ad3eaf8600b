// The lab's own identity and tax setup as the order and invoicing code needs it: name and
// address, purchase-order contact, VAT rates and codes, texts printed on orders, and the lab's
// customs zone. readsetting fills it from the settings table through the lab data module's
// settings object; its customs operations tell which customs protocol applies between the lab
// and a customer (db/countries.h).
//
// Rates are hundredths of a percent (2000 is 20.00 %). Each setting is looked up by its whole
// identifier: a missing key keeps its default even when a longer key beginning with it exists.
#pragma once

#include <string>

#include "base/tnamevaluelist.h"

class TDBSetting;

class tlabconfigrec {
 public:
  std::string labname;
  std::string labadd1, labadd2;
  std::string labtown;
  std::string labweb;
  std::string labeori;  // EORI number (customs)
  std::string labtele, labfax;
  std::string labvat;  // VAT registration number
  std::string labemail;
  std::string labpostcode;
  std::string LabCountry;          // country as entered
  std::string SetCountrycode;      // the lab's two-letter country code
  std::string ImpliedCountrycode;  // the lab's customs zone: "GB", "NI", "EU" or a country code
  bool excludepostage = false, excludezeroqty = false;
  std::string wantedmessage;  // printed before a wanted date
  bool separatesize = false;
  bool labhasnoExport = false;  // the lab makes no customs declarations
  bool alwaysminuscyl = false, alwayspluscyl = false, gapbetweenproducts = false;
  std::string PordContactTitle, PordContactFirstName, Pordcontactlastname, PordcontactTele,
      PordcontactMobile, PordContactemail;
  std::string glazingfolder, glazingext;
  bool useglazingshape = false;
  std::string Finishedmess, Inhousemess, Orderedinmess;
  std::string TrafficNorestrictionsmess, TrafficNotSuitablemess, TrafficDaytimeOnlymess;
  int VATZeroRate = 0, VATStandardRate = 0, VATOther1Rate = 0, VATOther2Rate = 0;
  int VATZeroPostRate = 0, VATStandardPostRate = 0, VATOther1PostRate = 0, VATOther2PostRate = 0;
  std::string VATStandardcode, VATZerocode, VATOther1code, VATOther2code;
  bool CalcSettlefromgoods = false;  // settlement discount calculated from the goods value
  tnamevaluelist Countrynamelist;    // country list for the owner's lookups

  // Empties identity, contacts and wantedmessage, resets flags, rates (standard 2000 on goods
  // and postage, others 0) and codes (S1, S0, S2, S3). Glazing fields, print texts,
  // useglazingshape, labhasnoExport, the cylinder flags and the country list are kept.
  void clear();
  // Fills the record from the settings table; the object must be attached and open. The lab
  // makes customs declarations when "LabMakesCustomsDec" is "1" or the program runs under a
  // debugger (runningindebugger, which tests fix with platform::setdebuggeranswer).
  void readsetting(TDBSetting& settings);
  // The customs protocol from the lab's zone to the customer's.
  int findcustomsprotocol(const std::string& cust_postcode,
                          const std::string& custcountrycode) const;
  // The lab makes customs declarations and the protocol is not 0.
  bool exportcustomer(const std::string& cust_postcode, const std::string& custcountrycode) const;
};
