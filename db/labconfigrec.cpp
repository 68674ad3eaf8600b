/*
 * Loads the lab's identity, tax setup and print texts from the settings table and answers customs
 * questions about a customer. readsetting runs one lookup per key through settingvalue and derives
 * the lab's customs zone from the postcode and country it has just read. findcustomsprotocol and
 * exportcustomer later work from that stored zone, so readsetting must have run before their
 * answers mean anything. The order of the reads matters, because some defaults are taken from
 * values read a few lines earlier.
 */
#include "db/labconfigrec.h"

#include "base/qzrconvert.h"
#include "base/qzrfolders.h"
#include "db/countries.h"
#include "db/dbsetting.h"

namespace {

// The stored value of the setting (not trimmed), or the default when there is no such row.
std::string settingvalue(TDBSetting& settings, const std::string& key, const std::string& def) {
  // The settings object is stateful: findrecord positions it and sets pp, readrecord fills
  // Settingrec, so pp is tested after both steps. A row holding an empty text gives that empty
  // text; the default replaces a missing or unreadable row.
  settings.findrecord(key);
  if (!settings.pp) return def;
  settings.readrecord();
  return settings.pp ? settings.Settingrec.Setting : def;
}

}  // namespace

void tlabconfigrec::clear() {
  labname.clear();
  labadd1.clear();
  labadd2.clear();
  labtown.clear();
  labpostcode.clear();
  LabCountry.clear();
  SetCountrycode.clear();
  ImpliedCountrycode.clear();
  labtele.clear();
  labfax.clear();
  labvat.clear();
  labemail.clear();
  labweb.clear();
  labeori.clear();
  PordContactTitle.clear();
  PordContactFirstName.clear();
  Pordcontactlastname.clear();
  PordcontactTele.clear();
  PordcontactMobile.clear();
  PordContactemail.clear();
  wantedmessage.clear();
  excludepostage = excludezeroqty = separatesize = gapbetweenproducts = false;
  VATZeroRate = VATOther1Rate = VATOther2Rate = 0;
  VATZeroPostRate = VATOther1PostRate = VATOther2PostRate = 0;
  // The rates and codes set here equal the defaults in readsetting ("20" becomes 2000); change
  // both places together.
  VATStandardRate = VATStandardPostRate = 2000;
  VATStandardcode = "S1";
  VATZerocode = "S0";
  VATOther1code = "S2";
  VATOther2code = "S3";
  CalcSettlefromgoods = false;
}

void tlabconfigrec::readsetting(TDBSetting& settings) {
  auto value = [&](const std::string& key, const std::string& def) {
    return settingvalue(settings, key, def);
  };
  labname = value("Labname", "");
  labadd1 = value("Labadd1", "");
  labadd2 = value("Labadd2", "");
  labtown = value("Labtown", "");
  labpostcode = value("Labpostcode", "");
  LabCountry = value("LabCountry", "");
  // LabCountry must already be read: without a LabCountryCode row the country as entered is tidied
  // into the code instead.
  SetCountrycode = tidycountrycode(value("LabCountryCode", LabCountry));
  ImpliedCountrycode = customszone(labpostcode, SetCountrycode);
  labtele = value("Labtele", "");
  labfax = value("Labfax", "");
  // Without a row this is a single blank, so a test for an empty text does not find a missing
  // address.
  labemail = value("Labemail", " ");
  labvat = value("Labvat", "");
  labweb = value("Labweb", "");
  labeori = value("LabEORI", "");
  PordContactTitle = value("PordcontactTitle", "");
  PordContactFirstName = value("PordcontactFirstName", "");
  Pordcontactlastname = value("PordcontactLastName", "");
  PordcontactTele = value("PordcontactTele", "");
  PordcontactMobile = value("PordcontactMobile", "");
  PordContactemail = value("PordcontactEmail", "");
  wantedmessage = value("Labwantedmessage", "Wanted Date ");
  // The yes/no settings count as true for exactly "1"; the text is not trimmed, so "1 " or "true"
  // is false.
  useglazingshape = value("PrintUseGlazingShape", "") == "1";
  Finishedmess = value("OrderPrintMess_Finished", "Finished");
  Inhousemess = value("OrderPrintMess_Inhouse", "Inhouse");
  Orderedinmess = value("OrderPrintMess_Orderedin", "Ordered");
  TrafficNorestrictionsmess = value("TrafficNoRestrictions", "");
  TrafficNotSuitablemess = value("TrafficNotSuitable", "Not suitable for driving");
  TrafficDaytimeOnlymess = value("TrafficDaytimeOnly", "Not suitable for driving at night");
  VATZeroRate = texttohundredths(value("VATZero", "0"));
  VATStandardRate = texttohundredths(value("VATStandard", "20"));
  VATOther1Rate = texttohundredths(value("VATOther1", "0"));
  VATOther2Rate = texttohundredths(value("VATOther2", "0"));
  VATZeroPostRate = texttohundredths(value("VATZeroPost", "0"));
  // Falls back to the goods rate read above, turned back into text because defaults are texts: a
  // goods rate of 1750 without a postage row gives 1750 here too.
  VATStandardPostRate =
      texttohundredths(value("VATStandardPost", hundredthstotext(VATStandardRate)));
  VATOther1PostRate = texttohundredths(value("VATOther1Post", "0"));
  VATOther2PostRate = texttohundredths(value("VATOther2Post", "0"));
  VATStandardcode = value("InvTax1code", "S1");
  VATZerocode = value("InvTax4code", "S0");
  VATOther1code = value("InvOther1taxcode", "S2");
  VATOther2code = value("InvOther2taxcode", "S3");
  CalcSettlefromgoods = value("INVCalcSettfromGoods", "0") == "1";
  labhasnoExport = !(value("LabMakesCustomsDec", "0") == "1" || runningindebugger());
  // Both glazing fields are blanked on every read, so a caller that sets them must do so
  // afterwards.
  glazingfolder.clear();
  glazingext.clear();
}

int tlabconfigrec::findcustomsprotocol(const std::string& cust_postcode,
                                       const std::string& custcountrycode) const {
  return customsprotocol(ImpliedCountrycode, postcodezone(cust_postcode, custcountrycode));
}

bool tlabconfigrec::exportcustomer(const std::string& cust_postcode,
                                   const std::string& custcountrycode) const {
  // The flag is tested first, so a lab without declarations never looks up a protocol.
  return !labhasnoExport && findcustomsprotocol(cust_postcode, custcountrycode) != 0;
}
