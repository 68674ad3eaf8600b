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

namespace {

// Positional columns with a stored form of their own.
constexpr int colname = 2, coladdress1 = 3, coladdress2 = 4, coltown = 5, colcounty = 6;
constexpr int colpostage = 27, colcontact = 29, colcomments = 30, colattributes = 45;
constexpr int coloemessage = 46, colproductionmessage = 47, colpassword = 48,
              colemailinvoice = 49;

// A Char field as text: empty for 0.
std::string chartext(char16_t c) {
  return c == 0 ? std::string() : platform::utf16to8(std::u16string(1, c));
}

// Characters from..from+count-1 (0-based, UTF-16 units) of the text.
std::string midchars(const std::string& text, std::size_t from, std::size_t count) {
  const std::u16string u = platform::utf8to16(text);
  if (from >= u.size()) return {};
  return platform::utf16to8(u.substr(from, count));
}

// The escapes of the stored text columns: the MySQL literal escapes and the percent sign.
std::string storedescape(const std::string& text) {
  return replacedtext(sqlescape(text, true), "%", "\\%");
}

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
    return unscramblesetting(stored);
  } catch (...) {
    return {};
  }
}

const std::array<std::string, 8> postagedefaults = {
    "No Postage",          "Postage per Day",  "Postage per Job",     "Postage on First Job",
    "Postage per Box",     "Postage at Entry", "Postage per Invoice", "Postage Weekly"};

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
// their order.
const zytablelayout customerlayout{
    "customer",
    {
    {"Account", sqlvarcharnotnull(10), zykey},
    {"StatusCode", sqlcharnull(1)},
    {"Name", sqlvarcharnull(60)},
    {"Address1", sqlvarcharnull(60)},
    {"Address2", sqlvarcharnull(60)},
    {"Town", sqlvarcharnull(40)},
    {"County", sqlvarcharnull(40)},
    {"Postcode", sqlvarcharnull(12)},
    {"Telephone", sqlvarcharnull(30)},
    {"Fax", sqlvarcharnull(30)},
    {"Email", sqlvarcharnull(100)},
    {"MatchCode", sqlvarcharnull(20)},
    {"StatementAccount", sqlvarcharnull(10)},
    {"InvoiceAccount", sqlvarcharnull(10)},
    {"DeliveryAccount", sqlvarcharnull(10)},
    {"Chain", sqlvarcharnull(10)},
    {"ChainRef", sqlvarcharnull(20)},
    {"BuyingGroup", sqlvarcharnull(10)},
    {"PriceLists1", sqlvarcharnull(30)},
    {"PriceLists2", sqlvarcharnull(30)},
    {"PriceLists3", sqlvarcharnull(30)},
    {"PriceLists4", sqlvarcharnull(30)},
    {"ExtraPriceLists", sqlvarcharnull(30)},
    {"DiscountId", sqlvarcharnull(10)},
    {"CountryCode", sqlvarcharnull(3)},
    {"CurrencyCode", sqlvarcharnull(3)},
    {"LanguageCode", sqlvarcharnull(3)},
    {"Postage", sqlvarcharnull(4)},
    {"VATCode", sqlcharnull(1)},
    {"Contact", sqlvarcharnull(60)},
    {"Comments", sqlvarcharnull(255)},
    {"Salespersoncode", sqlvarcharnull(10)},
    {"RegionCode", sqlvarcharnull(10)},
    {"BankAccount", sqlvarcharnull(30)},
    {"Owner", sqltype("CHAR(4) Null")},
    {"Alternate", sqltype("CHAR(10) Null")},
    {"PaymentTerms", sqltype("VARCHAR(30) Null")},
    {"Transportcode", sqltype("CHAR(3) Null")},
    {"VanCode", sqltype("CHAR(3) Null")},
    {"CustomerVAT", sqltype("CHAR(16) Null")},
    {"SettlementDiscount", sqltype("SMALLINT(5) Null")},
    {"SettlementDays", sqltype("SMALLINT(5) Null")},
    {"InvoiceMethod", sqltype("CHAR(1) Null")},
    {"CompletePricelists", sqltype("VARCHAR(30) Null")},
    {"ShippingGroup", sqltype("CHAR(4) Null")},
    {"Attributes", sqltype("VARCHAR(40) Null")},
    {"OEMessage", sqltype("VARCHAR(100) Null")},
    {"ProductionMessage", sqltype("VARCHAR(100) Null")},
    {"VantorraPassword", sqltype("VARCHAR(30) Null")},
    {"EmailInvoice", sqltype("VARCHAR(100) Null")},
    {"WishEmailInvoice", sqltype("CHAR(1) Null")},
    {"Servicecode", sqltype("VARCHAR(12) Null")},
    {"Engraving", sqltype("VARCHAR(10) Null")},
    {"CreditLimit", sqltype("Float Null")},
    {"CreditCheck", sqltype("CHAR(1) DEFAULT \"1\"")},
    {"CollectionDays", sqltype("VARCHAR(6) Null")},
    {"Packagelist", sqltype("VARCHAR(80) Null")},
    {"DeliveryBox", sqltype("VARCHAR(6) Null")},
    {"SettlementPhrase", sqltype("VARCHAR(80) Null")},
    {"EDIDiscount", sqltype("SMALLINT(5) Null")},
    {"ZPCode", sqltype("VARCHAR(6) Null")},
    {"CRM", sqltype("VARCHAR(20) Null")},
    {"Root", sqltype("VARCHAR(20) Null")},
    {"Catalogue", sqltype("VARCHAR(20) Null")},
    {"MonthlyCreditLimit", sqltype("DECIMAL(12,2) Null")},
    {"CreditReset", sqltype("CHAR(4) Null")},
    {"VantorraLensGroup", sqltype("VARCHAR(12) NULL")},
    {"CreditCheckDate", sqltype("CHAR(6) NULL")},
    {"WeekendPostage", sqltype("CHAR(4) NULL")},
    {"BusinessArea", sqltype("VARCHAR(4) NULL")},
    {"CreditFloat", sqltype("Float NULL")},
    {"CreditEndDate", sqltype("VARCHAR(6) NULL")},
    {"EORINum", sqltype("VARCHAR(20) NULL")},
    {"EORIArea", sqltype("VARCHAR(4) NULL")},
    {"EORIBox", sqltype("VARCHAR(4) NULL")},
    {"Nominalcode", sqltype("VARCHAR(10) NULL")},
    {"Routingcode", sqltype("VARCHAR(4) NULL")},
    {"Paytermscode", sqltype("VARCHAR(4) NULL")},
    {"Paymethodcode", sqltype("VARCHAR(4) NULL")},
    {"PODelay", sqltype("SMALLINT(5) NULL")},
    {"FOCPostage", sqltype("SMALLINT(5) NULL")},
    {"FOCPostagetypes", sqltype("VARCHAR(4) NULL")},
    {"VantorraFrameGroup", sqltype("VARCHAR(12) NULL")},
    {"DeliveryNotes", sqltype("VARCHAR(40) NULL")},
    {"LabTracking", sqltype("CHAR(1) NULL")},
    {"DefaultPricelist", sqltype("VARCHAR(4)")},
    {"Contract", sqltype("VARCHAR(20) NULL")},
    {"HoldArea", sqltype("VARCHAR(6) NULL")},
    {"Safety", sqltype("CHAR(2) NULL")},
    {"asRequiredCollection", sqltype("CHAR(1) NULL")},
    {"LockReason", sqltype("VARCHAR(50)")},
    {"PrefDesigner", sqltype("SMALLINT(2) NULL")},
    },
    {zyindex("MatchCode", {"MatchCode"})}};

const std::vector<std::string> customerupgradelines = customerlayout.columnlines(customerbasecolumns);

// ---- The row record ---------------------------------------------------------------------------

void customerdefn::clear() { *this = customerdefn{}; }

void customerdefn::decodeattributes() {
  for (const customerattributedefn& a : customerattributeletters)
    this->*a.flag = attributes.find(a.letter) != std::string::npos;
  if (PrismthinNO) PrismthinYes = false;
}

void customerdefn::encodeattributes() {
  if (pref80) pref70 = false;
  if (hideprices) listonly = false;
  attributes.clear();
  for (const customerattributedefn& a : customerattributeletters) {
    if (a.letter == '6' && PrismthinNO) continue;
    if (this->*a.flag) attributes += a.letter;
  }
}

void customerdefn::decodepackagelist(const StringList& t) {
  packagelist.clear();
  for (int i = 0; i < t.Count(); ++i) packagelist += (i ? ":" : "") + t[i];
}

void customerdefn::encodepackagelist(StringList& t) const {
  t.Clear();
  splitnonempty(packagelist, ':', t);
}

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

std::string customerdefn::ImpliedCountry() const {
  const std::string code = midchars(countrycode, 0, 2);
  if (code.empty() || code == "UK") return "GB";
  return code;
}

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

char16_t customerdefn::postagestrtoid(const std::string& astr) {
  for (auto it = customerpostagetypes.rbegin(); it != customerpostagetypes.rend(); ++it)
    if (platform::sametext(it->name, astr)) return it->letter;
  return u' ';
}

void customerdefn::setprismthin(char16_t ptcode) {
  PrismthinNO = ptcode == u'N';
  PrismthinYes = ptcode == u'Y';
}

void customerdefn::readlanguages() {
  langmessdefn mess("", datafolder(), "Customer", currentlangcode, langwritemode);
  mess.langrec->readlangfile("Customer", currentlangcode);
  for (std::size_t i = 0; i < customerpostagetypes.size(); ++i) {
    std::string name = postagedefaults[i];
    mess.findmessage(name);
    customerpostagetypes[i].name = name;
  }
}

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
  for (int attempt = 0; attempt < 4; ++attempt, --day) {
    platform::TDateTime due = 0;
    if (platform::tryencodedate(year, month, day, due))
      return showdatelong(twodigits(year) + twodigits(month) + twodigits(day), true);
  }
  return {};
}

// ---- The base class -----------------------------------------------------------------------------

void tzytable::WhileNotEOF(const std::function<void()>& p) { foreachrecord(*this, p); }

// ---- Creation and opening -----------------------------------------------------------------------

tzycustomer::tzycustomer() = default;

tzycustomer::~tzycustomer() {
  try {
    customerstatuslist.Clear();
    cusloglist.Clear();
    countrycodelist.reset();
  } catch (...) {
    processevents();
  }
}

void tzycustomer::readopeninformation() {
  const StringList* info = mysqldb ? &mysqldb->sharedopeninfolist : nullptr;
  auto value = [&](const char* name) { return info ? valueofname(*info, name) : std::string(); };
  autoaddfields = texttobool(value("CustomerMySQLAdd")) || runningindebugger();
  glazingpricing = texttobool(value("GlazingPricing"));
  Creditfloatstatuscodes = value("CreditFloatStatuscode");
}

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
  credityymm = todayyymmdd().substr(0, 4);
  return result;
}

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

bool tzycustomer::AlterTable(bool changemode) {
  if (!autoaddfields || !cds || !cds->Active()) return false;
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
  auto narrower = [&](const char* column, int required) {
    const int i = cds->FieldIndex(column);
    return i >= 0 && cds->Field(i).Size < required;
  };
  if (narrower("VantorraPassword", 30)) widen.Add("VantorraPassword=VARCHAR(30) NULL");
  if (narrower("Packagelist", 80)) widen.Add("Packagelist=VARCHAR(80) NULL");
  if (narrower("Servicecode", 12)) widen.Add("Servicecode=VARCHAR(12) NULL");
  if (narrower("Email", 100)) widen.Add("Email=VARCHAR(100) NULL");
  if (narrower("Attributes", 40)) widen.Add("Attributes=VARCHAR(40) NULL");
  const int monthly = cds->FieldIndex("MonthlyCreditLimit");
  if (monthly >= 0 && cds->Field(monthly).Decimals != 2)
    widen.Add("MonthlyCreditLimit=DECIMAL(12,2) NULL");
  if (widen.Count() > 0) result = Amendfields(widen) || result;
  findfieldnumbers();
  return result;
}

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
  if (column < 0 || column >= fieldvalues.Count()) return false;
  return putfield(column, value);
}

std::string tzycustomer::get(int column) {
  if (column < 0 || column >= fieldvalues.Count()) return {};
  return getfield(column);
}

void tzycustomer::padaccounts() {
  if (mincustomerlength < 1 || mincustomerlength > 9) return;
  d.account = zeropad(d.account, mincustomerlength);
  for (std::string* a : {&d.invoice, &d.statement, &d.delivery})
    if (!a->empty()) *a = zeropad(*a, mincustomerlength);
}

void tzycustomer::mapfields() {
  auto text = [&](int c) { return get(c); };
  auto unescaped = [&](int c) { return sqlunescape(get(c)); };
  auto letter = [&](int c) { return firstchar(get(c)); };
  auto yes = [&](int c) {
    const std::string s = get(c);
    return s.empty() || s[0] != '0';
  };
  d.account = text(0);
  d.statuscode = letter(1);
  d.name = unescaped(colname);
  d.address1 = unescaped(coladdress1);
  d.address2 = unescaped(coladdress2);
  d.town = unescaped(coltown);
  d.county = unescaped(colcounty);
  d.postcode = text(7);
  d.telephone = text(8);
  d.fax = text(9);
  d.email = text(10);
  d.match = text(11);
  d.statement = text(12);
  d.invoice = text(13);
  d.delivery = text(14);
  d.chain = text(15);
  d.chainref = text(16);
  d.buyinggroup = text(17);
  std::string* lists[2][4] = {
      {&d.uncutrxpricelists, &d.glazedrxpricelists, &d.uncutfinpricelists, &d.glazedfinpricelists},
      {&d.basepricelists, &d.fullrimpricelists, &d.suprapricelists, &d.rimlesspricelists}};
  for (int i = 0; i < 4; ++i) {
    *lists[glazingpricing ? 1 : 0][i] = text(18 + i);
    lists[glazingpricing ? 0 : 1][i]->clear();
  }
  d.extrapricelists = text(22);
  d.discountid = text(23);
  d.countrycode = text(24);
  d.currencycode = text(25);
  d.languagecode = text(26);
  const std::string postage = text(colpostage);
  d.postageid = firstchar(postage);
  d.postagecode = midchars(postage, 1, 3);
  d.vatid = letter(28);
  d.contact = unescaped(colcontact);
  d.comments = unescaped(colcomments);
  d.salespersoncode = text(31);
  d.regioncode = text(32);
  d.bankaccount = text(33);
  d.owner = text(34);
  d.alternateaccount = text(35);
  d.paymentterms = text(36);
  d.transportcode = text(37);
  d.vancode = text(38);
  d.customervat = text(39);
  d.settlementdiscount = texttoint(text(40));
  d.settlementdays = texttoint(text(41));
  d.invoicemethod = letter(42);
  d.completepricelists = text(43);
  d.shippinggroup = text(44);
  d.attributes = text(colattributes);
  d.decodeattributes();
  d.OEMessage = unescaped(coloemessage);
  d.ProductionMessage = unescaped(colproductionmessage);
  d.vantorrapassword = deciphered(text(colpassword));
  d.emailinvoice = unescaped(colemailinvoice);
  d.wishemailinvoice = yes(50);
  d.servicecode = text(51);
  d.engraving = text(52);

  d.creditlimit = texttofloat(get(fdcreditlimit));
  d.creditallowed = yes(fdcreditallowed);
  d.AsRequiredCollection = letter(fdAsRequiredCollection);
  d.collectiondays = get(fdcollectiondays);
  d.packagelist = get(fdpackagelist);
  d.Deliverybox = get(fddeliverybox);
  d.Settlementphrase = get(fdsettlementphrase);
  d.EDIDiscount = texttoint(get(fdedidiscount));
  d.ZPCode = get(fdzpcode);
  d.CRM = get(fdcrm);
  d.Root = get(fdroot);
  d.catalogue = get(fdcatalogue);
  d.Monthlycredit = texttofloat(get(fdmonthlycredit));
  d.CreditReset = get(fdcreditreset);
  d.VantorraLensGroup = get(fdvantorralensgroup);
  d.VantorraFrameGroup = get(fdvantorraframegroup);
  d.CreditChecked = get(fdcreditchecked);
  d.WeekendPostage = get(fdweekendpostage);
  d.BusinessArea = get(fdbusinessarea);
  d.CreditFloat = texttofloat(get(fdcreditfloat));
  d.CreditEndDate = get(fdCreditenddate);
  if (!d.CreditEndDate.empty() && d.CreditEndDate < todayyymmdd()) {
    d.creditallowed = false;
    d.CreditEndDate.clear();
  }
  d.EORINum = get(fdEORInum);
  d.EORIArea = get(fdEORIArea);
  d.EORIBox = get(fdEORIBox);
  d.Nominalcode = get(fdNominalCode);
  d.Routingcode = get(fdRoutingCode);
  d.Paytermscode = get(fdPaytermscode);
  d.Paymethodcode = get(fdPayMethodcode);
  d.PODelay = texttoint(get(fdPODelay));
  d.FOCPostage = texttoint(get(fdFOCPostage));
  d.FOCPostageTypes = get(fdFOCPostagetypes);
  d.DeliveryNotes = get(fdDeliveryNotes);
  d.LabTracking = letter(fdLabTracking);
  d.DefaultPricelist = get(fdDefaultPricelist);
  d.Contract = get(fdContract);
  d.HoldArea = get(fdHoldArea);
  d.Safetycode = get(fdSafetyCode);
  d.LockReason = get(fdLockReason);
  d.PrefDesigner = texttoint(get(fdPrefDesigner));
}

void tzycustomer::loadfields() {
  padaccounts();
  put(0, d.account);
  put(1, chartext(d.statuscode));
  put(colname, storedescape(d.name));
  put(coladdress1, storedescape(d.address1));
  put(coladdress2, storedescape(d.address2));
  put(coltown, storedescape(d.town));
  put(colcounty, storedescape(d.county));
  put(7, d.postcode);
  put(8, d.telephone);
  put(9, d.fax);
  put(10, d.email);
  put(11, d.match);
  put(12, d.statement);
  put(13, d.invoice);
  put(14, d.delivery);
  put(15, d.chain);
  put(16, d.chainref);
  put(17, d.buyinggroup);
  if (glazingpricing) {
    put(18, d.basepricelists);
    put(19, d.fullrimpricelists);
    put(20, d.suprapricelists);
    put(21, d.rimlesspricelists);
  } else {
    put(18, d.uncutrxpricelists);
    put(19, d.glazedrxpricelists);
    put(20, d.uncutfinpricelists);
    put(21, d.glazedfinpricelists);
  }
  put(22, d.extrapricelists);
  put(23, d.discountid);
  put(24, d.countrycode);
  put(25, d.currencycode);
  put(26, d.languagecode);
  put(colpostage, chartext(d.postageid) + midchars(d.postagecode, 0, 3));
  put(28, chartext(d.vatid));
  put(colcontact, storedescape(d.contact));
  put(colcomments, storedescape(d.comments));
  put(31, d.salespersoncode);
  put(32, d.regioncode);
  put(33, d.bankaccount);
  put(34, d.owner);
  put(35, d.alternateaccount);
  put(36, d.paymentterms);
  put(37, d.transportcode);
  put(38, d.vancode);
  put(39, d.customervat);
  put(40, inttotext(d.settlementdiscount));
  put(41, inttotext(d.settlementdays));
  put(42, chartext(d.invoicemethod));
  put(43, d.completepricelists);
  put(44, d.shippinggroup);
  d.encodeattributes();
  put(colattributes, d.attributes);
  put(coloemessage, storedescape(d.OEMessage));
  put(colproductionmessage, storedescape(d.ProductionMessage));
  put(colpassword, enciphered(d.vantorrapassword));
  put(colemailinvoice, storedescape(d.emailinvoice));
  put(50, d.wishemailinvoice ? "1" : "0");
  put(51, d.servicecode);
  put(52, d.engraving);

  put(fdcreditlimit, floattotext(d.creditlimit));
  put(fdcreditallowed, d.creditallowed ? "1" : "0");
  put(fdAsRequiredCollection, chartext(d.AsRequiredCollection));
  put(fdcollectiondays, d.collectiondays);
  put(fdpackagelist, d.packagelist);
  put(fddeliverybox, d.Deliverybox);
  put(fdsettlementphrase, d.Settlementphrase);
  put(fdedidiscount, inttotext(d.EDIDiscount));
  put(fdzpcode, d.ZPCode);
  put(fdcrm, d.CRM);
  put(fdroot, d.Root);
  put(fdcatalogue, d.catalogue);
  put(fdmonthlycredit, floattotext(d.Monthlycredit));
  put(fdcreditreset, d.CreditReset);
  put(fdvantorralensgroup, d.VantorraLensGroup);
  put(fdvantorraframegroup, d.VantorraFrameGroup);
  put(fdcreditchecked, d.CreditChecked);
  put(fdweekendpostage, d.WeekendPostage);
  put(fdbusinessarea, d.BusinessArea);
  put(fdcreditfloat, floattotext(d.CreditFloat));
  put(fdCreditenddate, d.CreditEndDate);
  put(fdEORInum, d.EORINum);
  put(fdEORIArea, d.EORIArea);
  put(fdEORIBox, d.EORIBox);
  put(fdNominalCode, d.Nominalcode);
  put(fdRoutingCode, d.Routingcode);
  put(fdPaytermscode, d.Paytermscode);
  put(fdPayMethodcode, d.Paymethodcode);
  put(fdPODelay, inttotext(d.PODelay));
  put(fdFOCPostage, inttotext(d.FOCPostage));
  put(fdFOCPostagetypes, d.FOCPostageTypes);
  put(fdDeliveryNotes, d.DeliveryNotes);
  put(fdLabTracking, chartext(d.LabTracking));
  put(fdDefaultPricelist, d.DefaultPricelist);
  put(fdContract, d.Contract);
  put(fdHoldArea, d.HoldArea);
  put(fdSafetyCode, d.Safetycode);
  put(fdLockReason, d.LockReason);
  put(fdPrefDesigner, inttotext(d.PrefDesigner));
}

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

bool tzycustomer::adddata() {
  if (!setupdatemode(false)) return false;
  fieldvalues.Clear();
  for (int i = 0; i < fieldnames.Count(); ++i) fieldvalues.Add("");
  loadfields();
  return writerecord();
}

bool tzycustomer::updatedata() {
  if (!setupdatemode(true)) return false;
  readcontents(fieldvalues);
  loadfields();
  return writerecord();
}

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
  for (std::string* s : {&d.name, &d.address1, &d.address2, &d.town, &d.county, &d.postcode,
                         &d.telephone, &d.email, &d.contact, &d.owner})
    *s = withoutcontrols(*s);
}

std::string tzycustomer::makekey() const { return uppertext(d.account); }

bool tzycustomer::getself() {
  setkeys(makekey());
  return findkey();
}

bool tzycustomer::reload() {
  limitcount = -1;
  tmysqljartable::reload();
  return true;
}

bool tzycustomer::forcereload() {
  cleardata();
  repeatlastsql = true;
  return reload();
}

// ---- Key lookup and aggregates ----------------------------------------------------------------

bool tzycustomer::CustomerExists(const std::string& account) {
  const std::string acusno = account;  // a field of d read over below
  if (d.account == acusno && !d.name.empty()) return true;
  if (globaljarerror) globaljarerror->clearerror();
  setkeys(acusno);
  searchkey();
  if (!jarok() || numberofrecords() == 0) return false;
  readdata();
  return d.account == acusno;
}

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
  lastmaxvalue.clear();
  try {
    if (!cds || cds->AggregateCount() < 2) return -1;
    const auto value = cds->AggregateValue(0);
    if (!value) return -1;
    lastmaxvalue = *value;
    return texttoint(*value);
  } catch (...) {
    lastmaxvalue.clear();
    return -1;
  }
}

int tzycustomer::minvalue() {
  try {
    if (!cds || cds->AggregateCount() < 2) return -1;
    const auto value = cds->AggregateValue(1);
    return value ? texttoint(*value) : -1;
  } catch (...) {
    return -1;
  }
}

// ---- Credit -------------------------------------------------------------------------------------

void tzycustomer::checkcustomercreditstatus(bool externalcreditcheck) {
  if (d.creditlimit < 0) {
    if (d.hasgoodcredit(externalcreditcheck)) d.statuscode = u'$';
  } else if (d.statuscode == u'$' && !externalcreditcheck) {
    d.statuscode = u'0';
  }
}

std::string tzycustomer::findcustomerstatus2(tzysettings* settingsobj,
                                             bool /*externalcreditmode*/, bool creditmode) {
  const std::string letter = chartext(d.statuscode);
  std::string text;
  if (!findlistvalue(customerstatuslist, letter, text)) {
    if (customerstatuslist.Count() == 0) goodcreditmess = findid(settingsobj, "_STATUS0", "0");
    text = findid(settingsobj, "_STATUS" + letter, letter);
    customerstatuslist.Add(letter + "=" + text);
  } else if (goodcreditmess.empty()) {
    goodcreditmess = findid(settingsobj, "_STATUS0", "0");
  }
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
