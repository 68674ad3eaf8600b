// The customer table's searches by other attributes than the account, its price-list texts,
// the courier address check, the CSV export, record comparison, the language variants of
// definition files and the box log.
#include <functional>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "db/countries.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/sqlhelpers.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "tables/zycustomer.h"
#include "tables/zylangmess.h"

namespace sql = platform::sql;

namespace {

// A zero code unit stands for an unset code and gives an empty cell instead of a NUL character in
// the text. Other values go through UTF-8 conversion, so the result can be longer than one byte.
std::string chartext(char16_t c) {
  return c == 0 ? std::string() : platform::utf16to8(std::u16string(1, c));
}

std::string truefalse(bool b) { return b ? "TRUE" : "FALSE"; }

// A price-list item worth keeping: a non-zero number, or "0000".
bool pricelistnumber(const std::string& item) {
  // Tested before the digits because "0000" converts to zero and would fail the last test. Other
  // spellings of zero, such as "0" or "000", are refused there.
  if (item == "0000") return true;
  if (item.empty()) return false;
  // Only plain digits pass, so a sign, a space or a letter anywhere refuses the item: "0012" is
  // kept, "12A" and "-12" are not.
  for (char c : item)
    if (c < '0' || c > '9') return false;
  return texttoint64(item) != 0;
}

// The code becomes part of a file name in CheckDefnfile. Limiting it to ASCII letters, digits, "_"
// and "-" keeps path separators, dots and quotes out of that name; one other character refuses the
// whole code.
bool safelanguagecode(const std::string& code) {
  if (code.empty()) return false;
  for (char c : code) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// A non-empty code admits a row only when it equals the row's value.
bool admits(const std::string& code, const std::string& value) {
  return code.empty() || code == value;
}

// An empty list sets no condition, so a caller fills only the lists it wants to filter by.
bool admitsinlist(const StringList& list, const std::string& value) {
  return list.Count() == 0 || indexoftext(list, value) >= 0;
}

}  // namespace

// ---- Searches -----------------------------------------------------------------------------------

std::string tzycustomer::Findcustomername(const std::string& acusno) {
  // The loaded record answers first, without moving the dataset's cursor. For another account the
  // cursor moves to its row, and when no row can be found the account number itself comes back, so
  // the caller has something to show.
  if (d.account == acusno) return d.name;
  if (norows()) return acusno;
  setkeys(acusno);
  if (!findkey()) return acusno;
  // The name is read straight from the dataset by column position, without readdata, so the
  // unescaping has to happen here. The index depends on the column order of the table.
  return sqlunescape(cds->AsText(2));
}

// Each row is loaded into d before the callback runs, so the callback reads d and takes no
// arguments. Afterwards d holds the last row read, and a caller that needs its old record must
// save it first. The callback must not move the cursor, because gotonext continues from it. With
// no rows it is not called.
void tzycustomer::walkrows(const std::function<void()>& eachrow) {
  if (!gotofirst()) return;
  do {
    readdata();
    eachrow();
  } while (gotonext());
}

std::string tzycustomer::findcustomerfromemail(const std::string& aemail) {
  // Both sides are put in upper case, so the letter case of the address does not matter. The loop
  // is written out instead of using walkrows because it stops at the first match; with duplicates
  // the first row in dataset order wins. On return d holds the last row read, and an empty result
  // means no match.
  const std::string wanted = uppertext(aemail);
  std::string found;
  if (!gotofirst()) return found;
  do {
    readdata();
    if (uppertext(d.email) == wanted) {
      found = d.account;
      break;
    }
  } while (gotonext());
  return found;
}

std::string tzycustomer::FindCustomerFromAlt(const std::string& aAlternate) {
  // Without a dataset or a connection the code is handed back unchanged. No match and an SQL error
  // give the same result, so the caller cannot tell these cases apart by the return value.
  if (!cds || !cds->Connection()) return aAlternate;
  std::string result = aAlternate;
  const std::string table = sql::ident(tablename);
  try {
    // The code compared whole: "%" and "_" in it are plain characters.
    std::string pattern = sql::likeprefixpattern(aAlternate);
    // The helper builds a prefix search, whose pattern ends in a wildcard. Dropping that last
    // character leaves only the escaped code, so "AB1" does not also find "AB12".
    pattern.pop_back();
    const std::string query = "SELECT * FROM " + table + " WHERE `Alternate` LIKE " +
                              sql::likepattern(*cds->Connection(), pattern);
    repeatlastsql = true;
    if (runsql(query, false) && numberofrecords() > 0) {
      gotofirst();
      readdata();
      result = d.account;
    }
  } catch (const std::exception& e) {
    // The exception stops here, so the statement after the handler still runs and brings the full
    // table back.
    if (globaljarerror) globaljarerror->seterror(jarerrSql, std::string("SQL Error ") + e.what());
  }
  repeatlastsql = true;
  // The search left only the matching rows in the dataset. Selecting the whole table again lets
  // later walks and key searches see the other customers too.
  runsql("SELECT * FROM " + table);
  return result;
}

void tzycustomer::findcustomers(StringList& cusnolist, const std::string& salespersoncode,
                                const std::string& chaincode, const std::string& buyincode,
                                const std::string& businessareacode) {
  cusnolist.Clear();
  // The walk overwrites d row by row, so the whole record is copied first and put back afterwards,
  // including values not yet saved.
  const customerdefn saved = d;
  walkrows([&] {
    // The conditions are combined with "and", and an empty code drops its condition. With chain
    // "C1" and the others empty, the accounts of chain C1 are listed; with four empty codes, every
    // account is.
    if (admits(chaincode, d.chain) && admits(buyincode, d.buyinggroup) &&
        admits(businessareacode, d.BusinessArea) && admits(salespersoncode, d.salespersoncode))
      cusnolist.Add(d.account);
  });
  d = saved;
  // The cursor is returned to the row of the restored record, so d has to be put back before its
  // account is used as the key. A blank record has no row to return to, and the cursor then stays
  // where the walk ended.
  if (!d.account.empty()) {
    setkeys(d.account);
    findkey();
  }
}

// Judges the row currently in d, so readdata must have run. Entries within one list are
// alternatives, while the lists are combined: chains {C1, C2} with salesperson {S1} admit S1's
// customers in either chain.
bool tzycustomer::rowadmitted(const StringList& salespersonlist, const StringList& chainlist,
                              const StringList& buyinlist, const StringList& businessarealist) {
  return admitsinlist(salespersonlist, d.salespersoncode) && admitsinlist(chainlist, d.chain) &&
         admitsinlist(buyinlist, d.buyinggroup) && admitsinlist(businessarealist, d.BusinessArea);
}

void tzycustomer::findcustomersinlist(StringList& cusnolist, const StringList& salespersonlist,
                                      const StringList& chainlist, const StringList& buyinlist,
                                      const StringList& businessarealist) {
  cusnolist.Clear();
  // Saved for the same reason as in findcustomers: the walk uses d as its row buffer.
  const customerdefn saved = d;
  walkrows([&] {
    if (rowadmitted(salespersonlist, chainlist, buyinlist, businessarealist))
      cusnolist.Add(d.account);
  });
  d = saved;
  if (!d.account.empty()) {
    setkeys(d.account);
    findkey();
  }
}

std::string tzycustomer::findcountryname() {
  // A customer without a country code gets an empty name, and the country list is not consulted.
  if (d.countrycode.empty()) return {};
  return lookupcountry(countrycodelist, d.countrycode);
}

bool tzycustomer::invoiceheadoffice() const {
  // True only when another, non-zero account receives the invoices. For account "1001", invoice
  // "2000" gives true, while an empty invoice, "1001" and "0000" give false.
  return !d.invoice.empty() && d.invoice != d.account && texttoint64(d.invoice) != 0;
}

bool tzycustomer::getinvoiceaccount() {
  // A customer that is invoiced itself returns false here, before any read. Otherwise the result
  // is that of reading the head office's account.
  if (!invoiceheadoffice()) return false;
  return Readcustomerdata(d.invoice);
}

void tzycustomer::getsalesperson() {
  // The details already held are reused while the code stays the same, so consecutive customers of
  // one salesperson cost a single lookup. An empty posupp_code means that nothing is held.
  if (!salesperson.posupp_code.empty() && salesperson.posupp_code == d.salespersoncode) return;
  // Cleared before the lookup, so that a blank code, an absent supplier table or a failed search
  // leaves no details of the previous customer's salesperson behind.
  salesperson.clear();
  if (d.salespersoncode.empty()) return;
  tzyposupplier* suppliers = salespersonsupplier();
  if (!suppliers) return;
  // The search key is passed in the supplier object's own record, so what that record held before
  // is lost, also when the object is salespersonobj.
  suppliers->cleardata();
  suppliers->d.posupp_code = d.salespersoncode;
  if (suppliers->getself()) {
    suppliers->readdata();
    salesperson = suppliers->d;
  }
}

tzyposupplier* tzycustomer::salespersonsupplier() {
  // salespersonobj takes precedence when set. Otherwise a private supplier table is opened on
  // first demand and owned by this object; callers get a plain pointer and must not delete it.
  if (salespersonobj) return salespersonobj;
  if (ownsalespersonobj) return ownsalespersonobj->TableOpen ? ownsalespersonobj.get() : nullptr;
  if (salespersontablechecked || !TableOpen || !mysqldb) return nullptr;
  // Set before the existence check, so a database without the table is asked once and not for each
  // customer. While this table is closed or there is no database, the flag stays unset and a later
  // call can still try.
  salespersontablechecked = true;
  if (!mysqldb->tableexistsindatabase(tzyposupplier::zytablename)) return nullptr;
  ownsalespersonobj = std::make_unique<tzyposupplier>();
  ownsalespersonobj->openprimary(databasename);
  ownsalespersonobj->refreshonfind = false;
  // A private object that failed to open is kept, and later calls return null for it without
  // another attempt.
  return ownsalespersonobj->TableOpen ? ownsalespersonobj.get() : nullptr;
}

// ---- Price-list texts ---------------------------------------------------------------------------

void tzycustomer::pricelistaslist(const std::string& priceliststr, StringList* t) {
  if (!t) return;
  splitnonempty(priceliststr, ':', *t);
}

void tzycustomer::listaspricelist(const StringList* t, std::string& priceliststr) {
  // Cleared before the null test, so a null list gives an empty text and not the caller's old one.
  priceliststr.clear();
  if (!t) return;
  // The separator goes before each item but the first: "0012" and "0034" give "0012:0034".
  for (int i = 0; i < t->Count(); ++i) priceliststr += (i ? ":" : "") + (*t)[i];
}

void tzycustomer::updatepricelist(std::string& priceliststr, const std::string& pricelistitem) {
  StringList items, current;
  splitnonempty(pricelistitem, ':', items);
  splitnonempty(priceliststr, ':', current);
  // pricelistitem may itself hold several items. Accepted ones are added to current at once, so a
  // repeat within the same call is caught as well: "0001" updated with "0002:0:0002" becomes
  // "0001:0002". Items are compared as text, so "12" and "0012" count as different.
  for (const std::string& item : items) {
    if (!pricelistnumber(item)) continue;
    bool present = false;
    for (const std::string& c : current) present = present || c == item;
    if (!present) current.Add(item);
  }
  listaspricelist(&current, priceliststr);
}

void tzycustomer::removepricelist(std::string& priceliststr, const std::string& pricelistitem) {
  StringList current, kept;
  splitnonempty(priceliststr, ':', current);
  // Every occurrence goes, and the others keep their order: "0001:0002:0001" without "0001" leaves
  // "0002". The argument is compared whole, so it must be a single item and not a colon-separated
  // list.
  for (const std::string& c : current)
    if (c != pricelistitem) kept.Add(c);
  listaspricelist(&kept, priceliststr);
}

std::string tzycustomer::pricelistexportform(const std::string& priceliststr) {
  StringList items;
  splitnonempty(priceliststr, ':', items);
  std::string out;
  // Each number is padded to four digits and marked with "P": "12:345" becomes "P0012:P0345". An
  // empty price list gives an empty cell.
  for (int i = 0; i < items.Count(); ++i) out += (i ? ":P" : "P") + zeropad(items[i], 4);
  return out;
}

// ---- Checks and exports -------------------------------------------------------------------------

std::string tzycustomer::validateRecordForCourier() const {
  // Loaded first because the messages below are built from these texts.
  zylangs.loadzylangs();
  StringList lines;
  auto missing = [&](const std::string& item) { lines.Add(item + ": " + zylangs.gNotsetmess); };
  if (platform::trimmed(d.name).empty()) missing(zylangs.gCustomerNamemess);
  if (platform::trimmed(d.town).empty()) missing(zylangs.gCustomerTownmess);
  if (platform::trimmed(d.address1).empty()) missing(zylangs.gCustomerAddress1mess);
  // A postcode is demanded only for the two British codes and a county only for "IE"; customers
  // elsewhere pass without either. The codes are compared exactly, in upper case.
  if ((d.countrycode == "GB" || d.countrycode == "UK") && platform::trimmed(d.postcode).empty())
    missing(zylangs.gCustomerPostcodemess);
  if (d.countrycode == "IE" && platform::trimmed(d.county).empty())
    missing(zylangs.gCustomerCountymess);
  // An empty result means the address passed. Otherwise the text starts with the account and name,
  // then a blank line, then one line for each missing item.
  if (lines.Count() == 0) return {};
  std::string out = d.account + " " + d.name + "\r\n\r\n";
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

namespace {

// One column of the export: its title and its value.
struct csvcolumn {
  const char* title;
  // The customer is passed in and not captured, which lets one shared table of columns serve every
  // customer object.
  std::function<std::string(const tzycustomer&)> value;
};

// The order of this table is the column order of the export, for titles and values alike. Adding
// or moving an entry shifts the columns after it, and a change before or within the address block
// also needs new values for firstaddresscolumn and lastaddresscolumn. The table is built on the
// first call and then reused.
const std::vector<csvcolumn>& csvcolumns() {
  using c = const tzycustomer&;
  static const std::vector<csvcolumn> columns = {
      {"Account", [](c t) { return quote(t.d.account); }},
      {"Match", [](c t) { return t.d.match; }},
      {"Name", [](c t) { return t.d.name; }},
      {"Address1", [](c t) { return t.d.address1; }},
      {"Address2", [](c t) { return t.d.address2; }},
      {"Town", [](c t) { return t.d.town; }},
      {"County", [](c t) { return t.d.county; }},
      {"Postal Code", [](c t) { return t.d.postcode; }},
      {"Invoice A/C", [](c t) { return quote(t.d.invoice); }},
      {"Telephone", [](c t) { return quote(t.d.telephone); }},
      {"Fax", [](c t) { return quote(t.d.fax); }},
      {"Contact", [](c t) { return t.d.contact; }},
      {"Vancode", [](c t) { return t.d.vancode; }},
      {"Salespersoncode", [](c t) { return t.d.salespersoncode; }},
      {"Postageid", [](c t) { return chartext(t.d.postageid); }},
      {"Rx Uncut",
       [](c t) {
         // The four Rx and Fin columns keep their titles in both pricing modes, but glazingpricing
         // selects another set of lists to fill them. Whoever reads the export has to know the
         // mode to interpret them.
         return tzycustomer::pricelistexportform(t.glazingpricing ? t.d.basepricelists
                                                                  : t.d.uncutrxpricelists);
       }},
      {"Rx Glazed",
       [](c t) {
         return tzycustomer::pricelistexportform(t.glazingpricing ? t.d.fullrimpricelists
                                                                  : t.d.glazedrxpricelists);
       }},
      {"Fin Uncut",
       [](c t) {
         return tzycustomer::pricelistexportform(t.glazingpricing ? t.d.suprapricelists
                                                                  : t.d.uncutfinpricelists);
       }},
      {"Fin Glazed",
       [](c t) {
         return tzycustomer::pricelistexportform(t.glazingpricing ? t.d.rimlesspricelists
                                                                  : t.d.glazedfinpricelists);
       }},
      {"Extra", [](c t) { return tzycustomer::pricelistexportform(t.d.extrapricelists); }},
      {"Complete", [](c t) { return tzycustomer::pricelistexportform(t.d.completepricelists); }},
      {"Alternate", [](c t) { return t.d.alternateaccount; }},
      {"Settlement %", [](c t) { return hundredthstotext(t.d.settlementdiscount); }},
      {"Currency", [](c t) { return t.d.currencycode; }},
      {"Country", [](c t) { return t.d.countrycode; }},
      {"Discount id", [](c t) { return quote(t.d.discountid); }},
      {"Payment terms", [](c t) { return t.d.paymentterms; }},
      {"Transport", [](c t) { return t.d.transportcode; }},
      {"N/A", [](c) { return std::string(); }},
      {"Chain", [](c t) { return t.d.chain; }},
      {"Customer VAT", [](c t) { return t.d.customervat; }},
      {"Status code", [](c t) { return chartext(t.d.statuscode); }},
      {"Vat code", [](c t) { return chartext(t.d.vatid); }},
      {"Invoice meth", [](c t) { return chartext(t.d.invoicemethod); }},
      {"Chain ref.", [](c t) { return t.d.chainref; }},
      {"Email", [](c t) { return t.d.email; }},
      {"Language code", [](c t) { return t.d.languagecode; }},
      {"Comments", [](c t) { return t.d.comments; }},
      {"Settlement days", [](c t) { return inttotext(t.d.settlementdays); }},
      {"Buying group", [](c t) { return t.d.buyinggroup; }},
      {"Owner", [](c t) { return t.d.owner; }},
      {"Postage code", [](c t) { return t.d.postagecode; }},
      {"Statement", [](c t) { return t.d.statement; }},
      {"Shipping", [](c t) { return t.d.shippinggroup; }},
      {"Servicecode", [](c t) { return t.d.servicecode; }},
      {"Delivery", [](c t) { return quote(t.d.delivery); }},
      {"Payment Terms", [](c t) { return quote(t.d.paymentterms); }},
      {"Attributes", [](c t) { return t.d.attributes; }},
      {"OEMessage", [](c t) { return t.d.OEMessage; }},
      {"ProductionMessage", [](c t) { return t.d.ProductionMessage; }},
      {"EmailInvoice", [](c t) { return t.d.emailinvoice; }},
      {"WishEmailInvoice", [](c t) { return truefalse(t.d.wishemailinvoice); }},
      {"Engraving", [](c t) { return t.d.engraving; }},
      {"CreditLimit", [](c t) { return floattotext(t.d.creditlimit); }},
      {"CreditAllowed", [](c t) { return truefalse(t.d.creditallowed); }},
      {"CollectionDays", [](c t) { return t.d.collectiondays; }},
      {"Packagelist", [](c t) { return t.d.packagelist; }},
      // The column stays so that the layout is unchanged; passwords are never exported.
      {"VantorraPassword", [](c) { return std::string(); }},
      {"Deliverybox", [](c t) { return t.d.Deliverybox; }},
      {"SettlementPhrase", [](c t) { return t.d.Settlementphrase; }},
      {"EDI Discount", [](c t) { return hundredthstotext(t.d.EDIDiscount); }},
      {"ZP", [](c t) { return t.d.ZPCode; }},
      {"CRM", [](c t) { return t.d.CRM; }},
      {"Region Code", [](c t) { return t.d.regioncode; }},
      {"Bank Account", [](c t) { return t.d.bankaccount; }},
      {"Complete Pricelists", [](c t) { return t.d.completepricelists; }},
      {"Connected", [](c t) { return t.d.Root; }},
      {"Catalogue", [](c t) { return t.d.catalogue; }},
      {"Monthlycredit", [](c t) { return floattotext(t.d.Monthlycredit); }},
      {"CreditReset", [](c t) { return t.d.CreditReset; }},
      {"VantorraLensGroup", [](c t) { return t.d.VantorraLensGroup; }},
      {"VantorraFrameGroup", [](c t) { return t.d.VantorraFrameGroup; }},
      {"CreditChecked", [](c t) { return t.d.CreditChecked; }},
      {"WeekendPostage", [](c t) { return t.d.WeekendPostage; }},
      {"BusinessArea", [](c t) { return t.d.BusinessArea; }},
      {"CreditFloat", [](c t) { return floattotext(t.d.CreditFloat); }},
      {"Credit End", [](c t) { return t.d.CreditEndDate; }},
      {"Private account", [](c t) { return truefalse(t.d.Privatecustomer); }},
      {"EORI", [](c t) { return t.d.EORINum; }},
      {"EORI Area", [](c t) { return t.d.EORIArea; }},
      {"EORI Box", [](c t) { return t.d.EORIBox; }},
      {"Nominal Code", [](c t) { return t.d.Nominalcode; }},
      {"Routing Code", [](c t) { return t.d.Routingcode; }},
      {"PayTerms Code", [](c t) { return t.d.Paytermscode; }},
      {"PayMethod Code", [](c t) { return t.d.Paymethodcode; }},
      {"PO Delay", [](c t) { return inttotext(t.d.PODelay); }},
      {"FOC Postage", [](c t) { return inttotext(t.d.FOCPostage); }},
      {"FOC Postagetypes", [](c t) { return t.d.FOCPostageTypes; }},
      {"Delivery Notes", [](c t) { return t.d.DeliveryNotes; }},
      {"Tracking", [](c t) { return chartext(t.d.LabTracking); }},
      {"Default PL", [](c t) { return t.d.DefaultPricelist; }},
      {"Home Delivery", [](c t) { return truefalse(t.d.AllowHomeDelivery); }},
      {"Larger Allowance", [](c t) { return truefalse(t.d.LargerSafetyAllowance); }},
      {"Contract", [](c t) { return t.d.Contract; }},
      {"Patient Register", [](c t) { return truefalse(t.d.UsePatientRegister); }},
      {"Hold Area", [](c t) { return t.d.HoldArea; }},
      {"Safety Code", [](c t) { return t.d.Safetycode; }},
      {"As Required Collection option", [](c t) { return chartext(t.d.AsRequiredCollection); }},
      {"Lock Reason", [](c t) { return t.d.LockReason; }},
      {"", [](c t) { return inttotext(t.d.PrefDesigner); }},
  };
  return columns;
}

// Columns 4 to 7 (index 3 to 6): the address, replaced by one column in labman mode.
constexpr std::size_t firstaddresscolumn = 3, lastaddresscolumn = 6;

std::string csvline(const tzycustomer& t, char delim, bool labmanmode, bool titles) {
  std::string line;
  const std::vector<csvcolumn>& columns = csvcolumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // In labman mode the first address column writes the combined field and the rest of the block
    // is skipped, which makes the line three fields shorter. An empty second address line still
    // keeps its place: "1 High St||Leeds".
    if (labmanmode && i >= firstaddresscolumn && i <= lastaddresscolumn) {
      if (i == firstaddresscolumn)
        addfield(line,
                 titles ? std::string("Address (separate with |)")
                        : t.d.address1 + "|" + t.d.address2 + "|" + t.d.town,
                 delim);
      continue;
    }
    // Titles and values come from the same pass over the columns, so they stay aligned as long as
    // both lines are made with the same mode.
    addfield(line, titles ? std::string(columns[i].title) : columns[i].value(t), delim);
  }
  return line;
}

}  // namespace

// Call it with the same delimiter and labmanmode as makecsvlinefromdata, otherwise the titles do
// not match the fields below them.
std::string tzycustomer::makecsvdatatitle(char delim, bool labmanmode) const {
  return csvline(*this, delim, labmanmode, true);
}

std::string tzycustomer::makecsvlinefromdata(char delim, bool labmanmode) const {
  return csvline(*this, delim, labmanmode, false);
}

std::string tzycustomer::comparerecords(const std::string& oldrecord, const std::string& newrecord,
                                        const std::string& titles) {
  StringList oldlist, newlist, titlelist;
  // The separator is fixed, so both records and the titles must have been made with a comma and
  // with the same labmanmode; fields are matched by position alone.
  splitline(oldrecord, oldlist, ',');
  splitline(newrecord, newlist, ',');
  splitline(titles, titlelist, ',');
  std::string out;
  for (int i = 0; i < oldlist.Count(); ++i) {
    const std::string oldvalue = oldlist[i];
    const std::string newvalue = listitem(newlist, i);
    // Only changed fields are reported. With titles "Account,Name", the records "1001,Smith" and
    // "1001,Jones" give "Name: Smith => Jones"; equal records give an empty text.
    if (oldvalue != newvalue)
      out += listitem(titlelist, i) + ": " + oldvalue + " => " + newvalue + "\r\n";
  }
  return out;
}

void tzycustomer::CheckDefnfile(std::string& defnstr) {
  cusloglist.Add("CheckDefn " + d.account + "; " + d.languagecode + "; " + defnstr);
  if (!d.languagecode.empty()) {
    // A refused code is only logged, and the caller keeps the definition file it passed in.
    if (!safelanguagecode(d.languagecode)) {
      cusloglist.Add("Language code not used");
    } else {
      const std::size_t slash = defnstr.find_last_of("/\\");
      const std::size_t namestart = slash == std::string::npos ? 0 : slash + 1;
      std::size_t dot = defnstr.find_last_of('.');
      // A dot counts as the start of an extension only within the file name. In "defs.v2/label"
      // the dot belongs to the folder, so the suffix goes at the end: "defs.v2/label_DE".
      if (dot == std::string::npos || dot < namestart) dot = defnstr.size();
      // The language goes before the extension: "defs/label.txt" with code "DE" becomes
      // "defs/label_DE.txt".
      const std::string candidate = defnstr.substr(0, dot) + "_" + d.languagecode +
                                    defnstr.substr(dot);
      cusloglist.Add(candidate);
      if (candidate.rfind("\"defn=", 0) == 0) {
        // In the quoted parameter form the file check needs the bare path, so the quotes and
        // everything up to the first "=" are taken off. They are put back only when the variant
        // exists; otherwise defnstr stays unchanged.
        const std::string parameter = dequote(candidate);
        const std::string path = platform::trimmed(parameter.substr(parameter.find('=') + 1));
        cusloglist.Add("Use:" + path);
        if (platform::fileexists(path))
          defnstr = "\"defn=" + path + "\"";
        else
          cusloglist.Add("is Missing");
      } else if (platform::fileexists(candidate)) {
        defnstr = candidate;
      }
    }
  }
  cusloglist.Add("CheckDefn End");
}

void tzycustomer::boxlog(const std::string& idstr) {
  // An empty log name switches the box log off.
  if (boxlogname.empty()) return;
  const platform::FormatSettings& fs = platform::appformatsettings();
  // The clock is read once, so date and time belong to the same moment even around midnight.
  const platform::TDateTime now = platform::now();
  StringList line;
  line.Add(platform::formatdatetime(fs.shortdateformat, now, fs) + " " +
           platform::formatdatetime(fs.longtimeformat, now, fs) + "," + d.account + "," +
           d.match + "," + d.Deliverybox + "," + idstr);
  // The list holds a single line, which is added after the entries already in the log.
  appendlisttofile(line, boxlogname);
}
