/*
 * Maps `customer` rows to customerdefn and back, upgrades the table's layout and works out a
 * customer's credit status. The description drives both directions: converters give the stored
 * form of special columns, beforemap and aftermap complete a read, and beforestore prepares a
 * write. An open loads the options and finds the column positions; openprimary also upgrades old
 * tables and notes the month that readdata needs for the monthly credit. The option glazingpricing
 * decides which set of price lists the four shared columns hold. Postage names are shared by all
 * customer objects and translated at each open.
 */
#include "tables/zycustomer.h"

#include "base/langfile.h"
#include "base/qzrcipher.h"
#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "db/mysqltemptable.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "tables/zysettings.h"
#include "base/caughtexception.h"

namespace {

// Columns read by position outside the description: the name and address (simpleread) and
// the four price lists, whose fields switch with glazing pricing.
constexpr int colname = 2, coladdress1 = 3, coladdress2 = 4, coltown = 5, colcounty = 6;
// The first of four neighbouring columns: aftermap and beforestore count on from here, so the four
// must stay together and in this order in description.
constexpr int colpricelists = 18;

// A Char field as text: empty for 0.
std::string chartext(char16_t c) {
  return c == 0 ? std::string() : platform::utf16to8(std::u16string(1, c));
}

// Characters from..from+count-1 (0-based, UTF-16 units) of the text.
std::string midchars(const std::string& text, std::size_t from, std::size_t count) {
  // The test is needed because substr raises an error for a start beyond the end; a text that is
  // too short simply gives an empty or shorter piece.
  const std::u16string u = platform::utf8to16(text);
  if (from >= u.size()) return {};
  return platform::utf16to8(u.substr(from, count));
}

// The escapes of the stored text columns: the MySQL literal escapes and the percent sign.
std::string storedescape(const std::string& text) {
  return replacedtext(sqlescape(text, true), "%", "\\%");
}

// Bytes below 32 go, such as tabs and line breaks. The cast matters: where char is signed, the
// UTF-8 bytes of accented letters are negative and would be dropped without it.
std::string withoutcontrols(const std::string& text) {
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 32) out += c;
  return out;
}

std::string enciphered(const std::string& password) {
  return password.empty() ? std::string() : scramblesetting(password);
}

std::string deciphered(const std::string& stored) {
  try {
    // A stored text that cannot be deciphered is logged and gives an empty password, so the rest
    // of the row can still be read.
    return unscramblesetting(stored);
  } catch (...) {
    logcaughtexception("Customer setting deciphering");
    return {};
  }
}

// In the same order as customerpostagetypes, since readlanguages pairs the two by index. It must
// be defined above that table, which copies these names when it is initialised.
const std::array<std::string, 8> postagedefaults = {
    "No Postage",          "Postage per Day",  "Postage per Job",     "Postage on First Job",
    "Postage per Box",     "Postage at Entry", "Postage per Invoice", "Postage Weekly"};

// The stored forms of the columns that have one.
using customerform = zyconvert<customerdefn>;

// A Char field as its one-character text (empty for 0).
customerform letter(char16_t customerdefn::*m) {
  return {[m](customerdefn& r, const std::string& s) { r.*m = firstchar(s); },
          [m](const customerdefn& r) { return chartext(r.*m); }};
}

// A text with the stored escapes.
customerform escaped(std::string customerdefn::*m) {
  // The field holds plain text and the column the escaped form. Code that reads such a column
  // without the description, as simpleread does, has to undo the escapes itself.
  return {[m](customerdefn& r, const std::string& s) { r.*m = sqlunescape(s); },
          [m](const customerdefn& r) { return storedescape(r.*m); }};
}

// The password, enciphered.
customerform password() {
  return {[](customerdefn& r, const std::string& s) { r.vantorrapassword = deciphered(s); },
          [](const customerdefn& r) { return enciphered(r.vantorrapassword); }};
}

// The postage letter followed by up to three characters of the postage code.
customerform postage() {
  // A stored DABC gives the letter D and the code ABC. On writing, a longer code is cut to three
  // characters, because the column is 4 wide.
  return {[](customerdefn& r, const std::string& s) {
            r.postageid = firstchar(s);
            r.postagecode = midchars(s, 1, 3);
          },
          [](const customerdefn& r) {
            return chartext(r.postageid) + midchars(r.postagecode, 0, 3);
          }};
}

}  // namespace

// ---- Tables shared by every customer object -----------------------------------------------

std::array<postagetypedefn, 8> customerpostagetypes = {{{u'N', postagedefaults[0]},
                                                        {u'D', postagedefaults[1]},
                                                        {u'J', postagedefaults[2]},
                                                        {u'F', postagedefaults[3]},
                                                        {u'B', postagedefaults[4]},
                                                        {u'E', postagedefaults[5]},
                                                        {u'V', postagedefaults[6]},
                                                        {u'W', postagedefaults[7]}}};

// The order here is the order of the letters in the stored text, and each letter may stand for one
// flag only. A further entry needs a larger array and a wider `Attributes` column, both in
// description and in AlterTable.
const std::array<customerattributedefn, 40> customerattributeletters = {{
    {'1', &customerdefn::AOS},
    {'2', &customerdefn::Newcustomer},
    {'3', &customerdefn::LocalGlaze},
    {'4', &customerdefn::LockNewOrders},
    {'5', &customerdefn::PrismthinNO},
    {'6', &customerdefn::PrismthinYes},
    {'7', &customerdefn::pref70},
    {'8', &customerdefn::pref80},
    {'9', &customerdefn::PolishAll},
    {'A', &customerdefn::PrintReturnLabel},
    {'B', &customerdefn::bulkcustomer},
    {'C', &customerdefn::owncatalogue},
    {'D', &customerdefn::hidedetailprices},
    {'F', &customerdefn::removeoutofstocks},
    {'E', &customerdefn::ShipDirectfromSupplier},
    {'G', &customerdefn::glazedpricedasuncut},
    {'H', &customerdefn::hideprices},
    {'I', &customerdefn::HtatPD},
    {'J', &customerdefn::OnDemandSending},
    {'L', &customerdefn::lowestprice},
    {'M', &customerdefn::ManualEDI},
    {'N', &customerdefn::DoNotPrice},
    {'O', &customerdefn::listonly},
    {'Q', &customerdefn::Del2Notes},
    {'R', &customerdefn::sourceasre},
    {'S', &customerdefn::surfacesupra},
    {'T', &customerdefn::sendtracking},
    {'X', &customerdefn::testcustomer},
    {'Y', &customerdefn::StopSO},
    {'Z', &customerdefn::thickersupra},
    {'<', &customerdefn::DiscardBackOrder},
    {'^', &customerdefn::pickingnoteinenteredorder},
    {'*', &customerdefn::Privatecustomer},
    {'=', &customerdefn::ManagedAccount},
    {'+', &customerdefn::AllowHomeDelivery},
    {'!', &customerdefn::LargerSafetyAllowance},
    {'@', &customerdefn::UsePatientRegister},
    {'.', &customerdefn::LockReference},
    {'>', &customerdefn::SuppressDelnote},
    {':', &customerdefn::PrintDelnote},
}};

// Attributes is 40 wide (every letter fits) and the monthly credit keeps its cents.
// ---- The layout ------------------------------------------------------------------------------

// The 34 base columns as the lab's tables have them, then the columns the upgrade adds, in
// their order. Columns 0 to 52 keep their places (zyatplace); the price lists 18 to 21 carry
// no field here, as their fields switch with glazing pricing (aftermap / beforestore).
const zytabledesc<customerdefn> tzycustomer::description{
    "customer",
    {
    {"Account", sqlvarcharnotnull(10), &customerdefn::account, zykey | zyatplace},
    {"StatusCode", sqlcharnull(1), letter(&customerdefn::statuscode), zyatplace},
    {"Name", sqlvarcharnull(60), escaped(&customerdefn::name), zyatplace},
    {"Address1", sqlvarcharnull(60), escaped(&customerdefn::address1), zyatplace},
    {"Address2", sqlvarcharnull(60), escaped(&customerdefn::address2), zyatplace},
    {"Town", sqlvarcharnull(40), escaped(&customerdefn::town), zyatplace},
    {"County", sqlvarcharnull(40), escaped(&customerdefn::county), zyatplace},
    {"Postcode", sqlvarcharnull(12), &customerdefn::postcode, zyatplace},
    {"Telephone", sqlvarcharnull(30), &customerdefn::telephone, zyatplace},
    {"Fax", sqlvarcharnull(30), &customerdefn::fax, zyatplace},
    {"Email", sqlvarcharnull(100), &customerdefn::email, zyatplace},
    {"MatchCode", sqlvarcharnull(20), &customerdefn::match, zyatplace},
    {"StatementAccount", sqlvarcharnull(10), &customerdefn::statement, zyatplace},
    {"InvoiceAccount", sqlvarcharnull(10), &customerdefn::invoice, zyatplace},
    {"DeliveryAccount", sqlvarcharnull(10), &customerdefn::delivery, zyatplace},
    {"Chain", sqlvarcharnull(10), &customerdefn::chain, zyatplace},
    {"ChainRef", sqlvarcharnull(20), &customerdefn::chainref, zyatplace},
    {"BuyingGroup", sqlvarcharnull(10), &customerdefn::buyinggroup, zyatplace},
    {"PriceLists1", sqlvarcharnull(30), zyatplace},
    {"PriceLists2", sqlvarcharnull(30), zyatplace},
    {"PriceLists3", sqlvarcharnull(30), zyatplace},
    {"PriceLists4", sqlvarcharnull(30), zyatplace},
    {"ExtraPriceLists", sqlvarcharnull(30), &customerdefn::extrapricelists, zyatplace},
    {"DiscountId", sqlvarcharnull(10), &customerdefn::discountid, zyatplace},
    {"CountryCode", sqlvarcharnull(3), &customerdefn::countrycode, zyatplace},
    {"CurrencyCode", sqlvarcharnull(3), &customerdefn::currencycode, zyatplace},
    {"LanguageCode", sqlvarcharnull(3), &customerdefn::languagecode, zyatplace},
    {"Postage", sqlvarcharnull(4), postage(), zyatplace},
    {"VATCode", sqlcharnull(1), letter(&customerdefn::vatid), zyatplace},
    {"Contact", sqlvarcharnull(60), escaped(&customerdefn::contact), zyatplace},
    {"Comments", sqlvarcharnull(255), escaped(&customerdefn::comments), zyatplace},
    {"Salespersoncode", sqlvarcharnull(10), &customerdefn::salespersoncode, zyatplace},
    {"RegionCode", sqlvarcharnull(10), &customerdefn::regioncode, zyatplace},
    {"BankAccount", sqlvarcharnull(30), &customerdefn::bankaccount, zyatplace},
    {"Owner", sqltype("CHAR(4) Null"), &customerdefn::owner, zyatplace},
    {"Alternate", sqltype("CHAR(10) Null"), &customerdefn::alternateaccount, zyatplace},
    {"PaymentTerms", sqltype("VARCHAR(30) Null"), &customerdefn::paymentterms, zyatplace},
    {"Transportcode", sqltype("CHAR(3) Null"), &customerdefn::transportcode, zyatplace},
    {"VanCode", sqltype("CHAR(3) Null"), &customerdefn::vancode, zyatplace},
    {"CustomerVAT", sqltype("CHAR(16) Null"), &customerdefn::customervat, zyatplace},
    {"SettlementDiscount", sqltype("SMALLINT(5) Null"), &customerdefn::settlementdiscount, zyatplace},
    {"SettlementDays", sqltype("SMALLINT(5) Null"), &customerdefn::settlementdays, zyatplace},
    {"InvoiceMethod", sqltype("CHAR(1) Null"), letter(&customerdefn::invoicemethod), zyatplace},
    {"CompletePricelists", sqltype("VARCHAR(30) Null"), &customerdefn::completepricelists, zyatplace},
    {"ShippingGroup", sqltype("CHAR(4) Null"), &customerdefn::shippinggroup, zyatplace},
    {"Attributes", sqltype("VARCHAR(40) Null"), &customerdefn::attributes, zyatplace},
    {"OEMessage", sqltype("VARCHAR(100) Null"), escaped(&customerdefn::OEMessage), zyatplace},
    {"ProductionMessage", sqltype("VARCHAR(100) Null"), escaped(&customerdefn::ProductionMessage), zyatplace},
    {"VantorraPassword", sqltype("VARCHAR(30) Null"), password(), zyatplace},
    {"EmailInvoice", sqltype("VARCHAR(100) Null"), escaped(&customerdefn::emailinvoice), zyatplace},
    {"WishEmailInvoice", sqltype("CHAR(1) Null"), &customerdefn::wishemailinvoice, zyatplace},
    {"Servicecode", sqltype("VARCHAR(12) Null"), &customerdefn::servicecode, zyatplace},
    {"Engraving", sqltype("VARCHAR(10) Null"), &customerdefn::engraving, zyatplace},
    {"CreditLimit", sqltype("Float Null"), &customerdefn::creditlimit},
    {"CreditCheck", sqltype("CHAR(1) DEFAULT '1'"), &customerdefn::creditallowed},
    {"CollectionDays", sqltype("VARCHAR(6) Null"), &customerdefn::collectiondays},
    {"Packagelist", sqltype("VARCHAR(80) Null"), &customerdefn::packagelist},
    {"DeliveryBox", sqltype("VARCHAR(6) Null"), &customerdefn::Deliverybox},
    {"SettlementPhrase", sqltype("VARCHAR(80) Null"), &customerdefn::Settlementphrase},
    {"EDIDiscount", sqltype("SMALLINT(5) Null"), &customerdefn::EDIDiscount},
    {"ZPCode", sqltype("VARCHAR(6) Null"), &customerdefn::ZPCode},
    {"CRM", sqltype("VARCHAR(20) Null"), &customerdefn::CRM},
    {"Root", sqltype("VARCHAR(20) Null"), &customerdefn::Root},
    {"Catalogue", sqltype("VARCHAR(20) Null"), &customerdefn::catalogue},
    {"MonthlyCreditLimit", sqltype("DECIMAL(12,2) Null"), &customerdefn::Monthlycredit},
    {"CreditReset", sqltype("CHAR(4) Null"), &customerdefn::CreditReset},
    {"VantorraLensGroup", sqltype("VARCHAR(12) NULL"), &customerdefn::VantorraLensGroup},
    {"CreditCheckDate", sqltype("CHAR(6) NULL"), &customerdefn::CreditChecked},
    {"WeekendPostage", sqltype("CHAR(4) NULL"), &customerdefn::WeekendPostage},
    {"BusinessArea", sqltype("VARCHAR(4) NULL"), &customerdefn::BusinessArea},
    {"CreditFloat", sqltype("Float NULL"), &customerdefn::CreditFloat},
    {"CreditEndDate", sqltype("VARCHAR(6) NULL"), &customerdefn::CreditEndDate},
    {"EORINum", sqltype("VARCHAR(20) NULL"), &customerdefn::EORINum},
    {"EORIArea", sqltype("VARCHAR(4) NULL"), &customerdefn::EORIArea},
    {"EORIBox", sqltype("VARCHAR(4) NULL"), &customerdefn::EORIBox},
    {"Nominalcode", sqltype("VARCHAR(10) NULL"), &customerdefn::Nominalcode},
    {"Routingcode", sqltype("VARCHAR(4) NULL"), &customerdefn::Routingcode},
    {"Paytermscode", sqltype("VARCHAR(4) NULL"), &customerdefn::Paytermscode},
    {"Paymethodcode", sqltype("VARCHAR(4) NULL"), &customerdefn::Paymethodcode},
    {"PODelay", sqltype("SMALLINT(5) NULL"), &customerdefn::PODelay},
    {"FOCPostage", sqltype("SMALLINT(5) NULL"), &customerdefn::FOCPostage},
    {"FOCPostagetypes", sqltype("VARCHAR(4) NULL"), &customerdefn::FOCPostageTypes},
    {"VantorraFrameGroup", sqltype("VARCHAR(12) NULL"), &customerdefn::VantorraFrameGroup},
    {"DeliveryNotes", sqltype("VARCHAR(40) NULL"), &customerdefn::DeliveryNotes},
    {"LabTracking", sqltype("CHAR(1) NULL"), letter(&customerdefn::LabTracking)},
    {"DefaultPricelist", sqltype("VARCHAR(4)"), &customerdefn::DefaultPricelist},
    {"Contract", sqltype("VARCHAR(20) NULL"), &customerdefn::Contract},
    {"HoldArea", sqltype("VARCHAR(6) NULL"), &customerdefn::HoldArea},
    {"Safety", sqltype("CHAR(2) NULL"), &customerdefn::Safetycode},
    {"asRequiredCollection", sqltype("CHAR(1) NULL"), letter(&customerdefn::AsRequiredCollection)},
    {"LockReason", sqltype("VARCHAR(50)"), &customerdefn::LockReason},
    {"PrefDesigner", sqltype("SMALLINT(2) NULL"), &customerdefn::PrefDesigner},
    },
    {zyindex("MatchCode", {"MatchCode"})}};

const zytablelayout& customerlayout = tzycustomer::description;

// The columns from customerbasecolumns on, which AlterTable adds where they are missing. This must
// stay below description, since the two are initialised in the order of their definitions.
const std::vector<std::string> customerupgradelines = customerlayout.columnlines(customerbasecolumns);

// ---- The row record ---------------------------------------------------------------------------

void customerdefn::clear() { *this = customerdefn{}; }

// Each flag in the list is set or cleared, so none is left over from an earlier row. A row holding
// both 5 and 6 reads as PrismthinNO alone.
void customerdefn::decodeattributes() {
  for (const customerattributedefn& a : customerattributeletters)
    this->*a.flag = attributes.find(a.letter) != std::string::npos;
  if (PrismthinNO) PrismthinYes = false;
}

// Contradictions are settled in the record itself before the text is built: pref80 beats pref70
// and hideprices beats listonly. With pref70 and pref80 both set, only 8 is stored. The text is
// built anew, so a letter that customerattributeletters does not list is gone after the next
// write.
void customerdefn::encodeattributes() {
  if (pref80) pref70 = false;
  if (hideprices) listonly = false;
  attributes.clear();
  for (const customerattributedefn& a : customerattributeletters) {
    // Here only the letter is left out; the flag PrismthinYes keeps its value, unlike in
    // decodeattributes.
    if (a.letter == '6' && PrismthinNO) continue;
    if (this->*a.flag) attributes += a.letter;
  }
}

// Joins the list into the field, so A and B become A:B; encodepackagelist goes the other way and
// drops empty entries, so A::B gives just A and B.
void customerdefn::decodepackagelist(const StringList& t) {
  packagelist.clear();
  for (int i = 0; i < t.Count(); ++i) packagelist += (i ? ":" : "") + t[i];
}

void customerdefn::encodepackagelist(StringList& t) const {
  t.Clear();
  splitnonempty(packagelist, ':', t);
}

// No status, a space or 0 is good at once. Another status must be among FloatStatuscodes and also
// have a float above 0, an end date not yet past, or an external check. Dates compare as yymmdd
// text, and the end date itself still counts. This second way also sets creditallowed, so the call
// can change the record.
bool customerdefn::hasgoodcredit(bool externalcreditcheck) {
  if (statuscode == 0 || statuscode == u' ' || statuscode == u'0') return true;
  if (FloatStatuscodes.find(chartext(statuscode)) == std::string::npos) return false;
  if (CreditFloat > 0 || (!CreditEndDate.empty() && CreditEndDate >= todayyymmdd()) ||
      externalcreditcheck) {
    creditallowed = true;
    return true;
  }
  return false;
}

// Only the first two characters count, so GBR gives GB. An empty code and UK give GB as well;
// other codes come back in the case they were typed.
std::string customerdefn::ImpliedCountry() const {
  const std::string code = midchars(countrycode, 0, 2);
  if (code.empty() || code == "UK") return "GB";
  return code;
}

// BT is the postcode area of Northern Ireland, which is told apart from the rest of GB here. The
// postcode is tested in upper case, so bt counts too.
std::string customerdefn::ExportCountry() const {
  const std::string code = ImpliedCountry();
  if (code == "GB" && uppertext(postcode).rfind("BT", 0) == 0) return "NI";
  return code;
}

std::string customerdefn::postageidtostr(char16_t aid) {
  for (const postagetypedefn& p : customerpostagetypes)
    if (p.letter == aid) return p.name;
  return chartext(aid);
}

// Searched from the end, so if a translation gives two kinds the same name, the later entry wins.
// The names compared are the translated ones; an unknown name gives a space.
char16_t customerdefn::postagestrtoid(const std::string& astr) {
  for (auto it = customerpostagetypes.rbegin(); it != customerpostagetypes.rend(); ++it)
    if (platform::sametext(it->name, astr)) return it->letter;
  return u' ';
}

// A code other than N or Y clears both flags.
void customerdefn::setprismthin(char16_t ptcode) {
  PrismthinNO = ptcode == u'N';
  PrismthinYes = ptcode == u'Y';
}

// Each lookup starts from postagedefaults and not from the present names, so a second call after a
// change of language still looks up the original text. The names are changed in
// customerpostagetypes, and so for all customer objects.
void customerdefn::readlanguages() {
  langmessdefn mess("", datafolder(), "Customer", currentlangcode, langwritemode);
  mess.langrec->readlangfile("Customer", currentlangcode);
  for (std::size_t i = 0; i < customerpostagetypes.size(); ++i) {
    std::string name = postagedefaults[i];
    mess.findmessage(name);
    customerpostagetypes[i].name = name;
  }
}

// Terms that read as a number from 1 to 98 are days after the invoice: 30 on an invoice of 240110
// gives 9 February 2024. Other terms mean a day in the month after the invoice, taken from what
// stands before an ending such as TH; without an ending the invoice's own day is kept. The two
// ways format their result differently.
std::string customerdefn::calcpaymentdate(const std::string& invoicedateyymmdd) const {
  const platform::TDateTime invoicedate = yymmddtodate(invoicedateyymmdd);
  const int days = texttoint(paymentterms);
  if (days >= 1 && days <= 98) {
    const platform::FormatSettings& fs = platform::appformatsettings();
    return platform::formatdatetime(fs.shortdateformat, invoicedate + days, fs);
  }
  int year = 0, month = 0, day = 0;
  platform::decodedate(invoicedate, year, month, day);
  if (++month > 12) {
    month = 1;
    ++year;
  }
  const std::string upper = uppertext(paymentterms);
  for (const char* ending : {"RD", "ND", "TH", "ST"}) {
    const std::size_t at = upper.find(ending);
    if (at != std::string::npos) {
      day = texttoint(paymentterms.substr(0, at));
      break;
    }
  }
  // Steps back to a day the month has. For day 31 in February it tries 31, 30, 29 and 28, so four
  // attempts are enough for days up to 31. A day such as 45 fails all four and gives an empty
  // text.
  for (int attempt = 0; attempt < 4; ++attempt, --day) {
    platform::TDateTime due = 0;
    if (platform::tryencodedate(year, month, day, due))
      return showdatelong(twodigits(year) + twodigits(month) + twodigits(day), true);
  }
  return {};
}

// ---- The base class -----------------------------------------------------------------------------


// ---- Creation and opening -----------------------------------------------------------------------

tzycustomer::tzycustomer() = default;

// Released inside the try so that an error on the way is logged rather than leaving the
// destructor.
tzycustomer::~tzycustomer() {
  try {
    customerstatuslist.Clear();
    cusloglist.Clear();
    countrycodelist.reset();
  } catch (...) {
    logcaughtexception("Customer table close");
  }
}

void tzycustomer::readopeninformation() {
  // Without a database each option reads as empty, so there are no float status codes.
  // autoaddfields is also switched on when the program runs under a debugger, whatever the option
  // says.
  const StringList* info = mysqldb ? &mysqldb->sharedopeninfolist : nullptr;
  auto value = [&](const char* name) { return info ? valueofname(*info, name) : std::string(); };
  autoaddfields = texttobool(value("CustomerMySQLAdd")) || runningindebugger();
  glazingpricing = texttobool(value("GlazingPricing"));
  Creditfloatstatuscodes = value("CreditFloatStatuscode");
}

// The options can only be used after the first open, and they decide whether the layout is looked
// at. Column positions are found last, because an upgrade can change them.
bool tzycustomer::openprimary(const std::string& dbname) {
  limitcount = -1;
  bool result = open(dbname, zytablename, 0);
  readopeninformation();
  fieldschecked = !autoaddfields;
  auto width = [&](int column) {
    return cds && column < cds->FieldCount() ? cds->Field(column).Size : 0;
  };
  auto reopen = [&] {
    close();
    limitcount = -1;
    result = open(dbname, zytablename, 0);
    fieldschecked = true;
  };
  // With autoaddfields on, a table that is plainly old, by its column count or the width of column
  // 51 (`Servicecode`) or 10 (`Email`), is upgraded and opened again whatever AlterTable answers.
  // Another table is still checked, but opened again only if something changed. With autoaddfields
  // off neither branch runs.
  if (result && autoaddfields &&
      (numberoffields() <= 88 || width(51) == 6 || width(10) < 100)) {
    AlterTable(false);
    reopen();
  } else if (result && !fieldschecked) {
    if (AlterTable(true)) reopen();
  }
  findfieldnumbers();
  customerdefn::readlanguages();
  d.FloatStatuscodes = Creditfloatstatuscodes;
  mincustomerlength = 0;
  MakeAggregates();
  SetAggregates(true);
  // Year and month, 2403 on 240315. readdata resets no monthly credit while this is empty.
  credityymm = todayyymmdd().substr(0, 4);
  return result;
}

// A lighter open than openprimary: it upgrades nothing, makes no aggregates and does not set
// credityymm. autoaddfields is put back because readopeninformation overwrites it.
bool tzycustomer::opensecondary(const std::string& dbname) {
  limitcount = -1;
  open(dbname, zytablename, secondaryindex);
  const bool add = autoaddfields;
  readopeninformation();
  autoaddfields = add;
  findfieldnumbers();
  customerdefn::readlanguages();
  d.FloatStatuscodes = Creditfloatstatuscodes;
  mincustomerlength = 0;
  return true;
}

// With changemode the column `PackagePricelist` is dropped as well. The answer tells whether
// something was changed, and openprimary opens the table again on it. Nothing is done unless
// autoaddfields is on and the table is open.
bool tzycustomer::AlterTable(bool changemode) {
  if (!autoaddfields || !cds || !cds->Active()) return false;
  // Inside the program's transaction nothing is changed (it would commit it): a later open does.
  if (definitionwaits()) {
    Quicklog(definitionwaiting("its upgrade") + " (upgraded at a later open)");
    return false;
  }
  bool result = false;
  if (changemode && cds->FieldIndex("PackagePricelist") >= 0)
    result = ExecSQL("ALTER TABLE " + platform::sql::ident(tablename) +
                         " DROP COLUMN `PackagePricelist`;",
                     true);
  StringList lines;
  for (const std::string& line : customerupgradelines) lines.Add(line);
  if (Addnewfield(lines, changemode)) result = true;
  fieldschecked = true;
  if (numberoffields() == 0) return result;

  StringList widen;
  // Columns are only widened: an `Email` of 120 is left alone. An absent column does not count as
  // narrow, so Amendfields is not asked to change it.
  auto narrower = [&](const char* column, int required) {
    const int i = cds->FieldIndex(column);
    return i >= 0 && cds->Field(i).Size < required;
  };
  if (narrower("VantorraPassword", 30)) widen.Add("VantorraPassword=VARCHAR(30) NULL");
  if (narrower("Packagelist", 80)) widen.Add("Packagelist=VARCHAR(80) NULL");
  if (narrower("Servicecode", 12)) widen.Add("Servicecode=VARCHAR(12) NULL");
  if (narrower("Email", 100)) widen.Add("Email=VARCHAR(100) NULL");
  if (narrower("Attributes", 40)) widen.Add("Attributes=VARCHAR(40) NULL");
  // The number of decimals decides here and not the width, so that the amount ends up with exactly
  // two.
  const int monthly = cds->FieldIndex("MonthlyCreditLimit");
  if (monthly >= 0 && cds->Field(monthly).Decimals != 2)
    widen.Add("MonthlyCreditLimit=DECIMAL(12,2) NULL");
  // Amendfields stands first so that it runs even when result is already true.
  if (widen.Count() > 0) result = Amendfields(widen) || result;
  findfieldnumbers();
  return result;
}

// Later columns can stand at different positions in different tables, so they are looked up by
// name. The positions go stale when the layout changes, which is why AlterTable and both opens
// call this.
void tzycustomer::findfieldnumbers() {
  struct named {
    int tzycustomer::*fd;
    const char* column;
  };
  static const named columns[] = {
      {&tzycustomer::fdcreditlimit, "CreditLimit"},
      {&tzycustomer::fdcreditallowed, "CreditCheck"},
      {&tzycustomer::fdcollectiondays, "CollectionDays"},
      {&tzycustomer::fdpackagelist, "PackageList"},
      {&tzycustomer::fddeliverybox, "DeliveryBox"},
      {&tzycustomer::fdsettlementphrase, "SettlementPhrase"},
      {&tzycustomer::fdedidiscount, "EdiDiscount"},
      {&tzycustomer::fdzpcode, "ZPCode"},
      {&tzycustomer::fdcrm, "CRM"},
      {&tzycustomer::fdroot, "Root"},
      {&tzycustomer::fdcatalogue, "Catalogue"},
      {&tzycustomer::fdmonthlycredit, "MonthlyCreditLimit"},
      {&tzycustomer::fdcreditreset, "CreditReset"},
      {&tzycustomer::fdvantorralensgroup, "VantorraLensGroup"},
      {&tzycustomer::fdcreditchecked, "CreditCheckDate"},
      {&tzycustomer::fdweekendpostage, "WeekendPostage"},
      {&tzycustomer::fdbusinessarea, "BusinessArea"},
      {&tzycustomer::fdcreditfloat, "CreditFloat"},
      {&tzycustomer::fdCreditenddate, "CreditEndDate"},
      {&tzycustomer::fdEORInum, "EORINum"},
      {&tzycustomer::fdEORIArea, "EORIArea"},
      {&tzycustomer::fdEORIBox, "EORIBox"},
      {&tzycustomer::fdNominalCode, "Nominalcode"},
      {&tzycustomer::fdRoutingCode, "Routingcode"},
      {&tzycustomer::fdPaytermscode, "Paytermscode"},
      {&tzycustomer::fdPayMethodcode, "Paymethodcode"},
      {&tzycustomer::fdPODelay, "PODelay"},
      {&tzycustomer::fdFOCPostage, "FOCPostage"},
      {&tzycustomer::fdFOCPostagetypes, "FOCPostagetypes"},
      {&tzycustomer::fdvantorraframegroup, "VantorraFrameGroup"},
      {&tzycustomer::fdDeliveryNotes, "DeliveryNotes"},
      {&tzycustomer::fdLabTracking, "LabTracking"},
      {&tzycustomer::fdDefaultPricelist, "DefaultPricelist"},
      {&tzycustomer::fdContract, "Contract"},
      {&tzycustomer::fdHoldArea, "HoldArea"},
      {&tzycustomer::fdSafetyCode, "Safety"},
      {&tzycustomer::fdAsRequiredCollection, "AsRequiredCollection"},
      {&tzycustomer::fdLockReason, "Lockreason"},
      {&tzycustomer::fdPrefDesigner, "PrefDesigner"},
  };
  for (const named& n : columns) this->*n.fd = FindFieldnamenumber(n.column);
}

// ---- Rows ---------------------------------------------------------------------------------------

bool tzycustomer::put(int column, const std::string& value) {
  // A position outside the row writes nothing and gives false; get answers it with an empty text.
  // A table with fewer columns can thus be used without a test at each call.
  if (column < 0 || column >= fieldvalues.Count()) return false;
  return putfield(column, value);
}

std::string tzycustomer::get(int column) {
  if (column < 0 || column >= fieldvalues.Count()) return {};
  return getfield(column);
}

void tzycustomer::padaccounts() {
  // Padding is off at 0, the value both opens set, so a length has to be given after opening. With
  // 6, account 42 becomes 000042. An empty invoice, statement or delivery account stays empty.
  if (mincustomerlength < 1 || mincustomerlength > 9) return;
  d.account = zeropad(d.account, mincustomerlength);
  for (std::string* a : {&d.invoice, &d.statement, &d.delivery})
    if (!a->empty()) *a = zeropad(*a, mincustomerlength);
}

// FloatStatuscodes is not a column but comes from the options at the open. If it were cleared with
// the rest, hasgoodcredit would turn down each status that depends on it.
void tzycustomer::beforemap() {
  const std::string floats = d.FloatStatuscodes;
  d.clear();
  d.FloatStatuscodes = floats;
}

void tzycustomer::aftermap() {
  std::string* lists[2][4] = {
      {&d.uncutrxpricelists, &d.glazedrxpricelists, &d.uncutfinpricelists, &d.glazedfinpricelists},
      {&d.basepricelists, &d.fullrimpricelists, &d.suprapricelists, &d.rimlesspricelists}};
  // glazingpricing picks the set of lists the four columns belong to. The other set is emptied, so
  // that only the one in use holds text after a read.
  for (int i = 0; i < 4; ++i) {
    *lists[glazingpricing ? 1 : 0][i] = get(colpricelists + i);
    lists[glazingpricing ? 0 : 1][i]->clear();
  }
  d.decodeattributes();
  // An end date before today has run out, so credit is no longer allowed and the date is removed.
  // Today's date still counts, as in hasgoodcredit. Only d is changed here, not the stored row.
  if (!d.CreditEndDate.empty() && d.CreditEndDate < todayyymmdd()) {
    d.creditallowed = false;
    d.CreditEndDate.clear();
  }
}

// The counterpart of aftermap. The flags become the attributes text here, so a caller changes a
// flag and not the text, which is overwritten. The choice by glazingpricing must be the same in
// both methods, or lists would return in the wrong fields.
void tzycustomer::beforestore() {
  padaccounts();
  d.encodeattributes();
  const std::string* lists[4] = {&d.uncutrxpricelists, &d.glazedrxpricelists,
                                 &d.uncutfinpricelists, &d.glazedfinpricelists};
  if (glazingpricing)
    lists[0] = &d.basepricelists, lists[1] = &d.fullrimpricelists,
    lists[2] = &d.suprapricelists, lists[3] = &d.rimlesspricelists;
  for (int i = 0; i < 4; ++i) put(colpricelists + i, *lists[i]);
}

// Reading can write. With Monthlycredit 500, CreditReset 2402 and credityymm 2403, the limit goes
// back to 500 and the row is updated at once. The month is stored in the same update, so the next
// read finds it equal and leaves the limit alone. If the update fails, d still holds the new
// limit.
bool tzycustomer::readdata() {
  readrecord();
  mapfields();
  if (d.Monthlycredit != 0 && d.CreditReset != credityymm && !credityymm.empty()) {
    d.creditlimit = d.Monthlycredit;
    d.CreditReset = credityymm;
    if (!updatedata()) Quicklog("Monthly credit not reset for " + d.account);
  }
  return true;
}

// Reads a few columns straight from the dataset, without the flags, the price lists or the monthly
// credit update. The other fields of d keep what they held before, so d must not be stored as this
// customer's row afterwards.
bool tzycustomer::simpleread() {
  auto field = [&](int c) {
    return cds && cds->Active() && c >= 0 && c < cds->FieldCount() ? cds->AsText(c)
                                                                   : std::string();
  };
  d.account = field(0);
  d.name = sqlunescape(field(colname));
  d.address1 = sqlunescape(field(coladdress1));
  d.address2 = sqlunescape(field(coladdress2));
  d.town = sqlunescape(field(coltown));
  d.county = sqlunescape(field(colcounty));
  d.postcode = field(7);
  d.telephone = field(8);
  d.match = field(11);
  d.CRM = field(cds ? cds->FieldIndex("CRM") : -1);
  return true;
}

// Starts an empty customer with credit allowed, like the column default of `CreditCheck`.
// CreditReset and FloatStatuscodes outlive the clearing.
void tzycustomer::cleardata() {
  const std::string reset = d.CreditReset;
  const std::string floats = d.FloatStatuscodes;
  d.clear();
  d.CreditReset = reset;
  d.FloatStatuscodes = floats;
  d.creditallowed = true;
}

void tzycustomer::checkdata() {
  if (platform::sametext(d.engraving, "TRUE") || platform::sametext(d.engraving, "FALSE"))
    d.engraving.clear();
  // Control characters are dropped and not replaced by a space, so two lines pasted into one field
  // run together.
  for (std::string* s : {&d.name, &d.address1, &d.address2, &d.town, &d.county, &d.postcode,
                         &d.telephone, &d.email, &d.contact, &d.owner})
    *s = withoutcontrols(*s);
}

std::string tzycustomer::makekey() const { return uppertext(d.account); }

bool tzycustomer::reload() {
  limitcount = -1;
  tmysqljartable::reload();
  return true;
}

// d is emptied before the reload, so the clearing cannot wipe what the reload brings.
bool tzycustomer::forcereload() {
  cleardata();
  repeatlastsql = true;
  return reload();
}

// ---- Key lookup and aggregates ----------------------------------------------------------------

bool tzycustomer::CustomerExists(const std::string& account) {
  const std::string acusno = account;  // a field of d read over below
  // A customer already in d answers without a search. The name is tested too, since an account may
  // have been put into d without its row being read.
  if (d.account == acusno && !d.name.empty()) return true;
  if (globaljarerror) globaljarerror->clearerror();
  setkeys(acusno);
  searchkey();
  if (!jarok() || numberofrecords() == 0) return false;
  readdata();
  // The comparison is exact, so a row found under a different spelling gives false, though d then
  // holds that row. Through readdata this lookup can also update a monthly credit.
  return d.account == acusno;
}

// The order matters: maxvalue reads aggregate 0 and minvalue aggregate 1. A dataset that already
// has aggregates is left alone, so opening again adds no second pair.
void tzycustomer::MakeAggregates() {
  if (!cds || cds->AggregateCount() > 0) return;
  cds->AddAggregate("MaxAccount", "Max(Account)");
  cds->AddAggregate("MinAccount", "Min(Account)");
}

void tzycustomer::SetAggregates(bool b) {
  if (!cds) return;
  cds->SetAggregatesActive(b);
  for (int i = 0; i < cds->AggregateCount(); ++i) cds->SetAggregateActive(i, b);
}

int tzycustomer::maxvalue() {
  // The text is kept beside the number because an account such as 000042 loses its zeros as an
  // int. It is emptied first and again on an error, so no older maximum remains when the answer is
  // -1.
  lastmaxvalue.clear();
  try {
    if (!cds || cds->AggregateCount() < 2) return -1;
    const auto value = cds->AggregateValue(0);
    if (!value) return -1;
    lastmaxvalue = *value;
    return texttoint(*value);
  } catch (...) {
    lastmaxvalue.clear();
    logcaughtexception("Customers maximum");
    return -1;
  }
}

int tzycustomer::minvalue() {
  try {
    if (!cds || cds->AggregateCount() < 2) return -1;
    const auto value = cds->AggregateValue(1);
    return value ? texttoint(*value) : -1;
  } catch (...) {
    logcaughtexception("Customers minimum");
    return -1;
  }
}

// ---- Credit -------------------------------------------------------------------------------------

void tzycustomer::checkcustomercreditstatus(bool externalcreditcheck) {
  // A limit below 0 marks a customer as over it. Status 0 with a limit of -25 becomes $, and
  // returns to 0 once the limit is no longer negative, unless the check is external. A status that
  // hasgoodcredit refuses is left as it is, so $ does not hide it.
  if (d.creditlimit < 0) {
    if (d.hasgoodcredit(externalcreditcheck)) d.statuscode = u'$';
  } else if (d.statuscode == u'$' && !externalcreditcheck) {
    d.statuscode = u'0';
  }
}

// Gives the text to show for the customer's status, empty for good credit. A text is looked up in
// the settings once for each letter and then kept in customerstatuslist, so a changed setting is
// not seen while the list still holds the old text.
std::string tzycustomer::findcustomerstatus2(tzysettings* settingsobj,
                                             bool /*externalcreditmode*/, bool creditmode) {
  const std::string letter = chartext(d.statuscode);
  std::string text;
  if (!findlistvalue(customerstatuslist, letter, text)) {
    // goodcreditmess is what the result is compared with at the end, so it has to be loaded
    // whether or not the letter was already in the list.
    if (customerstatuslist.Count() == 0) goodcreditmess = findid(settingsobj, "_STATUS0", "0");
    text = findid(settingsobj, "_STATUS" + letter, letter);
    customerstatuslist.Add(letter + "=" + text);
  } else if (goodcreditmess.empty()) {
    goodcreditmess = findid(settingsobj, "_STATUS0", "0");
  }
  // Applies only to a status that has no text. The status becomes $ even when creditmode
  // suppresses the text, so a caller that gets an empty answer can still find the change in d.
  if (text.empty() && !d.creditallowed && d.creditlimit < 0) {
    if (!findlistvalue(customerstatuslist, "$", text)) {
      text = findid(settingsobj, "_STATUS$", "Credit limit exceeded");
      customerstatuslist.Add("$=" + text);
    }
    d.statuscode = u'$';
    if (creditmode) text.clear();
  }
  return text == goodcreditmess ? std::string() : text;
}
