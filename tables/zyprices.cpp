/*
 * Reads, searches, logs and changes price rows and looks up product descriptions, on top of the
 * shared table protocol. Opening settles the product width first, because each computed key and
 * prefix search depends on it. A row read lands in `d`, where aftermap normalises it and rebuilds
 * the key; adddata and updatedata write `d` back, then log the change and queue it for the
 * external file. Searches and batch deletes hand a text builder to runquery or runstatement, which
 * check the connection before the builder uses it for escaping. The two description tables at the
 * end fix the column order that the positional reads rely on.
 */
#include "tables/zyprices.h"

#include <algorithm>

#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "db/sqlexport.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"

namespace sql = platform::sql;

namespace {

// Zero-based positions in the prices description, where priceindex is 0; they must move with it if
// a column is inserted before them.
constexpr int colprices = 7, coldiscounts = 8, colpricegrid = 6;

// The stored prices without a leading currency sign.
std::string withoutcurrency(const std::string& prices) {
  // Decoded to UTF-16 first, so that the sign is one unit whatever its length in UTF-8: "£5|6"
  // becomes "5|6" by dropping one unit, where dropping one byte would leave half a character.
  const std::u16string u = platform::utf8to16(prices);
  if (u.empty()) return prices;
  switch (u[0]) {
    case u'$':
    case u'\u00a3':  // pound
    case u'\u20ac':  // euro
    case u'\u0080':  // the euro's code-page byte read as a character
      return platform::utf16to8(u.substr(1));
    default:
      return prices;
  }
}

// An empty list gives an empty text, which would leave a "where" with nothing after it, so callers
// have to deal with empty lists before they get here.
std::string joinedor(const StringList& conditions) {
  std::string out;
  for (int i = 0; i < conditions.Count(); ++i) out += (i ? " or " : "") + conditions[i];
  return out;
}

}  // namespace

// ---- The row record -----------------------------------------------------------------------------

std::string pricesdefn::makekey(int productfieldlen) const {
  // With a product width of 20 the parts add up to 12 + 20 + 6 + 2 = 40, the declared width of
  // `priceindex`. The date band is taken modulo 100, so band 105 yields the same two digits as
  // band 5.
  return makepricespartkey(customerid, productid, productfieldlen) +
         upperfixed(productsize, tzyprices::sizepartlen, ' ') + twodigits(texttoint(dateid) % 100);
}

// Fixed widths keep the parts from running into each other: customer "ab" and product "x1" give
// "AB", 10 blanks, "X1" and 18 blanks at width 20. As this is the start of the full key, it also
// serves as a search prefix for all sizes and date bands of the product.
std::string pricesdefn::makepricespartkey(const std::string& acustomerid,
                                          const std::string& aproductid, int productfieldlen) {
  return upperfixed(acustomerid, tzyprices::customerpartlen, ' ') +
         upperfixed(aproductid, productfieldlen, ' ');
}

// The field order here is the format that datadecode reads back by position, so the two must
// change together.
std::string pricesdefn::dataencode() const {
  StringList fields;
  for (const std::string* s : {&customerid, &productid, &productsize, &dateid, &daterange,
                               &pricegrid, &prices, &discounts})
    fields.Add(*s);
  for (int v : {minpower, maxpower, maxcyl, minadd, maxadd, prism}) fields.Add(hundredthstotext(v));
  fields.Add(extrasprefix);
  fields.Add(pricedescrip);
  std::string line;
  joinline(fields, line, localelistsep);
  return line;
}

// The key is not part of the line and `keyval` is left as it was; it has to be made again from the
// decoded fields before it is relied on.
void pricesdefn::datadecode(const std::string& s) {
  StringList f;
  splitline(s, f, localelistsep);
  customerid = listitem(f, 0);
  productid = listitem(f, 1);
  productsize = listitem(f, 2);
  dateid = listitem(f, 3);
  daterange = listitem(f, 4);
  pricegrid = listitem(f, 5);
  prices = listitem(f, 6);
  discounts = listitem(f, 7);
  // Same order as the number loop in dataencode; they take positions 8 to 13, after the eight
  // texts and before the extras prefix at 14.
  int* powers[] = {&minpower, &maxpower, &maxcyl, &minadd, &maxadd, &prism};
  for (int i = 0; i < 6; ++i) *powers[i] = texttohundredths(listitem(f, 8 + i));
  extrasprefix = listitem(f, 14);
  pricedescrip = listitem(f, 15);
}

// ---- Creation and opening -----------------------------------------------------------------------

tzyprices::~tzyprices() {
  // Closing writes out the lines still waiting below the flush count, which would otherwise be
  // lost with the list.
  if (externallist) closeexternal();
}

bool tzyprices::openprimary(const std::string& dbname) {
  // Reset before opening because findproductfieldlen leaves the width alone when the data set
  // reports none, and a width from an earlier table would then shape the keys.
  productfieldlen = 20;
  open(dbname, zytablename, 0);
  if (TableOpen) {
    // An index whose first field is the product serves the product searches.
    bool indexed = false;
    // Each entry lists an index's fields separated by semicolons. Only the first field counts,
    // since an index that has the product in a later place does not help a search on the product
    // alone.
    for (const std::string& fields : indexnames) {
      StringList parts;
      splitnonempty(fields, ';', parts);
      if (parts.Count() > 0 && platform::sametext(parts[0], "ProductID")) indexed = true;
    }
    // A failure to add the index is only noted in the log; the table stays open and the searches
    // still work without it.
    if (!indexed && !addopenindex("Index2", "ProductID"))
      Quicklog("Index2 not added " + lasterrmess());
    findproductfieldlen();
  }
  // User and source are cleared on this opening, so setloggingdata has to be called after it, not
  // before.
  log_user.clear();
  log_source.clear();
  setforlogging();
  return TableOpen;
}

// Unlike openprimary, this adds no index and keeps the logging user and source already set.
bool tzyprices::opensecondary(const std::string& dbname) {
  open(dbname, zytablename, 2);
  if (TableOpen) {
    productfieldlen = 20;
    findproductfieldlen();
  }
  setforlogging();
  return TableOpen;
}

bool tzyprices::altertable() {
  StringList line;
  line.Add("PriceDescrip=VARCHAR(60) Null");
  return Addnewfield(line, false);
}

// Field 2 is `productid`. The width in use stays unchanged when there is no data set, too few
// fields or no reported size.
void tzyprices::findproductfieldlen() {
  if (cds && cds->FieldCount() > 2 && cds->Field(2).Size > 0) productfieldlen = cds->Field(2).Size;
}

// ---- Rows ---------------------------------------------------------------------------------------

void tzyprices::aftermap() {
  // From here on `d` can differ from the stored row in case, currency sign, discount text and
  // power defaults; code that needs the stored text uses getfield instead, as updatedata does.
  d.productid = uppertext(d.productid);
  d.keyval = makekey();
  d.prices = withoutcurrency(d.prices);
  if (d.discounts == "-1") d.discounts = "NETT";
  if (usepowerrangedefaults) applydefaults();
}

void tzyprices::beforestore() {
  // Made again at this point because the fields that form the key may have been edited since the
  // row was read.
  d.keyval = makekey();
  if (d.extrasprefix == std::string(1, '\0')) d.extrasprefix.clear();
}

// A lighter read than the full mapping: fields of `d` not set here keep their earlier values, and
// the prices are taken as stored, with any currency sign still in front.
bool tzyprices::simplereaddata() {
  readrecord();
  d.customerid = getfield(1);
  d.productid = uppertext(getfield(2));
  d.productsize = getfield(3);
  d.pricegrid = getfield(colpricegrid);
  d.prices = getfield(colprices);
  d.keyval = makekey();
  return true;
}

bool tzyprices::adddata() {
  if (!setupdatemode(false)) return false;
  fieldvalues.Clear();
  // One blank value per column, so that loadfields has a slot to fill at each position.
  for (int i = 0; i < fieldnames.Count(); ++i) fieldvalues.Add("");
  loadfields();
  if (!writerecord()) return false;
  logchanges("Added");
  if (writeexternal) writetoexternal();
  return true;
}

bool tzyprices::updatedata() {
  // The values as last read, before the row is edited.
  const std::string oldgrid = getfield(colpricegrid);
  const std::string oldprices = getfield(colprices);
  const std::string olddiscount = getfield(coldiscounts);
  if (!setupdatemode(true)) return false;
  std::string change;
  if (oldgrid != d.pricegrid) change += " grid from " + oldgrid + " to " + d.pricegrid;
  // A price text that lost nothing but its closing bar is not reported as a change: stored
  // "10|12|" against new "10|12" logs nothing about prices, while "10|13" does.
  const bool droppedbar = !oldprices.empty() && oldprices.back() == '|' &&
                          (d.prices.empty() || d.prices.back() != '|') &&
                          oldprices.substr(0, oldprices.size() - 1) == d.prices;
  if (oldprices != d.prices && !droppedbar)
    change += " prices from " + oldprices + " to " + d.prices;
  if (olddiscount != d.discounts) change += " discount from " + olddiscount + " to " + d.discounts;
  // Starts from the row's present contents, where adddata starts from blanks, before the values of
  // `d` are laid over them.
  readcontents(fieldvalues);
  loadfields();
  const bool written = writerecord();
  // An update that leaves grid, prices and discount alone is still written and sent to the
  // external file, but gets no log line. The trim removes the blank that each part starts with.
  if (written && !change.empty()) logchanges(platform::trimmed(change));
  if (written && writeexternal) writetoexternal();
  return written;
}

// Built from `d`, not from the stored row, so `d` must hold the row concerned when a change is
// logged.
std::string tzyprices::changeline(const std::string& what) const {
  return log_user + " " + log_source + " " + what + " " + d.customerid + " " + d.productid + " " +
         d.productsize + " " + d.pricegrid + " # " + d.prices + " # " + d.discounts;
}

bool tzyprices::deleterecord() {
  // Logged before the delete, so the line is there even if the delete then fails.
  updatelogging(changeline("delete record"), true);
  return tmysqljartable::deleterecord();
}

// ---- Queries and deletes ------------------------------------------------------------------------

bool tzyprices::runquery(const std::function<std::string(const platform::SqlConnection&)>& build) {
  // The builders dereference the connection to quote their values, so this test has to come before
  // they run.
  if (!cds || !cds->Connection()) {
    if (globaljarerror) globaljarerror->seterror(jarerrTableNotActive, "Table is not active");
    return false;
  }
  std::string text;
  // Covers only the building of the text; runsql is called outside the try and gives its own
  // result.
  try {
    text = build(*cds->Connection());
  } catch (const std::exception& e) {
    if (globaljarerror) globaljarerror->seterror(jarerrSql, std::string("SQL Error ") + e.what());
    return false;
  }
  return runsql(text, false);
}

// The counterpart of runquery for statements that return no rows; here both building and executing
// are inside the try, so an exception from either becomes a reported error and false.
bool tzyprices::runstatement(
    const std::function<std::string(const platform::SqlConnection&)>& build) {
  if (!cds || !cds->Connection()) {
    if (globaljarerror) globaljarerror->seterror(jarerrTableNotActive, "Table is not active");
    return false;
  }
  try {
    return ExecSQL(build(*cds->Connection()), false);
  } catch (const std::exception& e) {
    if (globaljarerror) globaljarerror->seterror(jarerrSql, std::string("SQL Error ") + e.what());
    return false;
  }
}

bool tzyprices::findpricesforcustomerproduct(const std::string& acustid,
                                             const std::string& aprodid) {
  // One character with no product is searched unpadded, so "a" becomes the prefix "A" and also
  // finds codes such as "AB1". Otherwise the customer is padded: "ab" with "X1" searches for "AB",
  // 10 blanks, "X1", which also finds product "X10" because the product part is not padded. The
  // length is counted in characters, not bytes.
  const std::string k = platform::utf8length(acustid) == 1 && aprodid.empty()
                            ? uppertext(acustid)
                            : upperfixed(acustid, customerpartlen, ' ') + aprodid;
  return runquery([&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where (`priceindex` like " +
           sql::likeprefix(c, k) + ")";
  });
}

bool tzyprices::findpricesforproduct(const std::string& aprodid) {
  return runquery([&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where (`productid` like " +
           sql::likeprefix(c, aprodid) + ")";
  });
}

// The code is not padded to the customer width, so "AB" also finds the rows of "ABC".
bool tzyprices::finddiscounts(const std::string& discid) {
  return runquery([&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where (`priceindex` like " +
           sql::likeprefix(c, uppertext(discid)) + ")";
  });
}

bool tzyprices::findpricesforpricelists(const StringList& alist) {
  // Without conditions the statement would end at "where".
  if (alist.Count() == 0) return false;
  return runquery([&](const platform::SqlConnection& c) {
    StringList conditions;
    for (const std::string& code : alist)
      conditions.Add("(`priceindex` like " + sql::likeprefix(c, uppertext(code)) + ")");
    return "select * from " + sql::ident(tablename) + " where " + joinedor(conditions);
  });
}

// Covers the half-open range `from` to `to`. It uses the connection unchecked, so it may only be
// called from a builder passed to runquery or runstatement.
std::string tzyprices::productconditions(const std::string& acustid, const StringList& aprodlist,
                                         int from, int to) const {
  const platform::SqlConnection& c = *cds->Connection();
  StringList conditions;
  for (int i = from; i < to; ++i)
    conditions.Add("(`priceindex` like " + sql::likeprefix(c, makepartkey(acustid, aprodlist[i])) +
                   ")");
  return joinedor(conditions);
}

bool tzyprices::findpricesforcustomerproductlist(const std::string& acustid,
                                                 const StringList& aprodlist) {
  return runquery([&](const platform::SqlConnection& c) {
    // An empty product list falls back to the padded customer part alone; the padding keeps
    // customer "AB" from also matching "ABC".
    const std::string where =
        aprodlist.Count() == 0
            ? "(`priceindex` like " + sql::likeprefix(c, upperfixed(acustid, customerpartlen, ' ')) +
                  ")"
            : productconditions(acustid, aprodlist, 0, aprodlist.Count());
    return "select * from " + sql::ident(tablename) + " where " + where;
  });
}

bool tzyprices::deletepricesforcustomerproductlist(const std::string& acustid,
                                                   const StringList& aprodlist) {
  // An empty list deletes nothing here, in contrast to the matching search, where it stands for
  // all products of the customer.
  if (aprodlist.Count() == 0) return false;
  bool ok = true;
  // 600 products take three statements: 0 to 249, 250 to 499 and 500 to 599.
  for (int from = 0; from < aprodlist.Count(); from += deletebatch) {
    const int to = std::min(from + deletebatch, aprodlist.Count());
    // The statement stands to the left of `&& ok` so that later batches still run after one fails,
    // while the failure is kept in the result. Batches that succeeded are not undone by this
    // method.
    ok = runstatement([&](const platform::SqlConnection&) {
           return "delete from " + sql::ident(tablename) + " where " +
                  productconditions(acustid, aprodlist, from, to);
         }) &&
         ok;
  }
  return ok;
}

// Keys are compared whole, not as prefixes, so they must be complete as makekey builds them. An
// empty list runs nothing and returns true.
bool tzyprices::deletepricesforkeylist(const StringList& akeylist) {
  bool ok = true;
  int statements = 0;
  for (int from = 0; from < akeylist.Count(); from += keydeletebatch) {
    const int to = std::min(from + keydeletebatch, akeylist.Count());
    ok = runstatement([&](const platform::SqlConnection& c) {
           StringList conditions;
           for (int i = from; i < to; ++i)
             conditions.Add("(`priceindex` = " + sql::str(c, akeylist[i]) + ")");
           return "delete from " + sql::ident(tablename) + " where " + joinedor(conditions);
         }) &&
         ok;
    // 400 keys make six statements, five of 75 and one of 25, with a single pause of half a second
    // after the fifth.
    if (++statements % pauseevery == 0) jarsleep(pausems);
  }
  return ok;
}

// ---- Discounts ----------------------------------------------------------------------------------

std::string tzyprices::getdiscount(const std::string& acustid, const std::string& aprodid,
                                   bool preloaded) {
  // Whatever the caller had in `d` is gone after this call; if a row is read, `d` holds that row,
  // even when it turns out not to match.
  cleardata();
  const std::string customer = platform::trimmed(acustid);
  const std::string product = platform::trimmed(aprodid);
  if (preloaded) {
    if (numberofrecords() == 0) return {};
    // Searches the rows already loaded, without a new query. The key is only the customer and
    // product part, so the row reached is checked against both before its discount is used.
    setkeys(platform::trimmed(makepartkey(customer, product)));
    if (!searchkey()) return {};
    readdata();
    if (platform::sametext(d.customerid, customer) && platform::sametext(d.productid, product))
      return d.discounts;
    return {};
  }
  // Otherwise the row is fetched by columns 1 and 2, customer and product. On this path the
  // customer must match in case as well, while the product need not.
  if (!runfindsql2(1, 2, customer, product) || numberofrecords() == 0) return {};
  gotofirst();
  readdata();
  if (d.customerid == customer && platform::sametext(d.productid, product)) return d.discounts;
  return {};
}

void tzyprices::setdiscount(const std::string& acustid, const std::string& aprodid,
                            const std::string& adiscount) {
  cleardata();
  const std::string customer = platform::trimmed(acustid);
  const std::string product = platform::trimmed(aprodid);
  d.customerid = customer;
  d.productid = product;
  setkeys(platform::trimmed(makepartkey()));
  // Errors are discarded for the length of this method, and the caller's setting is put back at
  // the end; an early return added in between would have to restore it too.
  const bool keepdiscard = discarderrors;
  discarderrors = true;
  bool found = false;
  if (numberofrecords() > 0 && searchkey()) {
    readdata();
    // The search uses a partial key, so the row it lands on may belong to another customer or
    // product and must be compared before it is changed or deleted.
    found = platform::sametext(d.customerid, customer) && platform::sametext(d.productid, product);
  }
  if (found) {
    std::string discount = adiscount;
    // "15%" is stored as "15". The test for deletion comes after this, so on an existing row a
    // lone "%" counts as empty.
    if (!discount.empty() && discount.back() == '%') discount.pop_back();
    d.discounts = discount;
    if (!discount.empty()) {
      if (!updatedata()) Quicklog("Set discount not written " + acustid + " " + aprodid);
    } else {
      // This names the reason for the deletion; deleterecord then logs a line of its own.
      logchanges("Set discount delete " + acustid + " " + aprodid);
      if (!deleterecord()) Quicklog("Set discount not deleted " + acustid + " " + aprodid);
    }
  } else if (!adiscount.empty()) {
    // No row to clear when the discount is empty.
    cleardata();
    // The search may have read a neighbouring row into `d`, so the new row starts from cleared
    // fields and nothing of that neighbour is stored with it.
    d.customerid = customer;
    d.productid = product;
    d.discounts = adiscount;
    if (!adddata()) Quicklog("Set discount not added " + acustid + " " + aprodid);
  }
  discarderrors = keepdiscard;
}

// ---- Change logging and the external change file ----------------------------------------------

void tzyprices::setloggingdata(const std::string& auser, const std::string& afunc) {
  log_user = auser;
  log_source = afunc;
  // The connection is used only while the session still has it registered.
  if (mysqldb && globaljarsession && globaljarsession->isregistered(mysqldb))
    mysqldb->setlogchangesfolder();
}

void tzyprices::logchanges(const std::string& funcstr) { updatelogging(changeline(funcstr), true); }

void tzyprices::set_external(const std::string& alogname, int alogflushcount) {
  externalname = alogname;
  externalflushcount = alogflushcount;
  // A fresh list replaces any earlier one along with its waiting lines, so call closeexternal
  // before switching to another file.
  externallist = std::make_unique<StringList>();
  writeexternal = true;
}

void tzyprices::writetoexternal() {
  if (externalname.empty() || !externallist) return;
  std::string line;
  addfield(line, d.productid, localelistsep);
  addfield(line, d.productsize, localelistsep);
  externallist->Add(line);
  // A product starting with "L" gets a second line with "X" in place of that letter, so "L123" is
  // also listed as "X123". At most 50 units after the first are kept, cut in UTF-16 so that a
  // multi-byte character is not split by bytes.
  if (!d.productid.empty() && d.productid[0] == 'L') {
    const std::u16string u = platform::utf8to16(d.productid);
    line.clear();
    addfield(line, "X" + platform::utf16to8(u.substr(1, 50)), localelistsep);
    addfield(line, d.productsize, localelistsep);
    externallist->Add(line);
  }
  flushexternal();
}

void tzyprices::flushexternal() {
  // Lines wait until their number reaches the flush count; a count of 0 or 1 writes them out after
  // each change.
  if (!externallist || !writeexternal || externallist->Count() == 0 ||
      externallist->Count() < externalflushcount)
    return;
  appendlisttofile(*externallist, externalname);
  externallist->Clear();
}

void tzyprices::closeexternal() {
  // The order matters: a count of 0 makes flushexternal write whatever is left, and it still needs
  // the list and `writeexternal`, which are given up only afterwards.
  externalflushcount = 0;
  flushexternal();
  externallist.reset();
  writeexternal = false;
}

void tzyprices::applydefaults() {
  // The defaults apply only when all four values are 0; one value that is set marks the range as
  // given, and the others then stay 0. The additions are not looked at.
  if (d.minpower == 0 && d.maxpower == 0 && d.maxcyl == 0 && d.prism == 0) {
    d.maxcyl = defaultmaxcyl;
    d.prism = defaultmaxprism;
  }
}

// A script that stops part-way is reported, with what it committed, as error 17 and false.
bool tzyprices::importsql1(const std::string& aname) {
  try {
    return ImportSQLwithoutUses(*this, aname);
  } catch (const std::exception& e) {
    if (globaljarerror) globaljarerror->seterror(jarerrSql, std::string("SQL Error ") + e.what());
    return false;
  }
}

// ---- Products -----------------------------------------------------------------------------------

bool tzyproducts::createproductstable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzyproducts::openprimary(const std::string& dbname) {
  const bool result = open(dbname, zytablename, 0);
  // Updates then locate the row by ProductCode alone, so a change to another column since the row
  // was read does not stop them from finding it.
  if (cds) cds->UpdateMode = platform::SqlWhereMode::KeyOnly;
  return result;
}

std::string tzyproducts::Findproductname(const std::string& aproduct) {
  // Answers from `d` without a search when it already holds this product.
  if (d.productcode == aproduct) return d.description;
  if (norows()) return aproduct;
  setkeys(aproduct);
  if (!findkey()) return aproduct;
  // Column 1 is Description. It is read straight from the data set, which is why `d` stays as it
  // was.
  return cds->AsText(1);
}

// This table is read and written by position, so the order of these entries must be that of the
// database columns; colpricegrid, simplereaddata and findproductfieldlen count on it as well.
const zytabledesc<pricesdefn> tzyprices::description{
    "prices",
    {{"priceindex", sqlvarcharnotnull(40), &pricesdefn::keyval, zykey | zystoreonly},
     {"customerid", sqlvarcharnull(12), &pricesdefn::customerid},
     {"productid", sqlvarcharnull(20), &pricesdefn::productid},
     {"productsize", sqlvarcharnull(6), &pricesdefn::productsize},
     {"dateid", sqlvarcharnull(4), &pricesdefn::dateid},
     {"daterange", sqlvarcharnull(30), &pricesdefn::daterange},
     {"pricegrid", sqlvarcharnull(255), &pricesdefn::pricegrid},
     {"prices", sqlvarcharnull(255), &pricesdefn::prices},
     {"discounts", sqlvarcharnull(255), &pricesdefn::discounts},
     {"minpower", sqltype("INT NULL DEFAULT NULL"), &pricesdefn::minpower},
     {"maxpower", sqltype("INT NULL DEFAULT NULL"), &pricesdefn::maxpower},
     {"maxcyl", sqltype("INT NULL DEFAULT NULL"), &pricesdefn::maxcyl},
     {"minadd", sqltype("INT NULL DEFAULT NULL"), &pricesdefn::minadd},
     {"maxadd", sqltype("INT NULL DEFAULT NULL"), &pricesdefn::maxadd},
     {"prism", sqltype("INT NULL DEFAULT NULL"), &pricesdefn::prism},
     {"extrasprefix", sqlvarcharnull(10), &pricesdefn::extrasprefix},
     {"PriceDescrip", sqlvarcharnull(60), &pricesdefn::pricedescrip}}};

// Description has to stay second, because Findproductname reads it by position.
const zytabledesc<productsdefn> tzyproducts::description{
    "products",
    {{"ProductCode", sqlcharnotnull(20), &productsdefn::productcode, zykey},
     {"Description", sqlvarcharnull(60), &productsdefn::description},
     {"Material", sqlvarcharnull(30), &productsdefn::material},
     {"Colour", sqlvarcharnull(30), &productsdefn::colour},
     {"Style", sqlvarcharnull(30), &productsdefn::style},
     {"Design", sqlvarcharnull(30), &productsdefn::design},
     {"LensForm", sqlvarcharnull(4), &productsdefn::lensform},
     {"Org_Min", sqlvarcharnull(4), &productsdefn::org_min},
     {"RefIndex", sqlvarcharnull(4), &productsdefn::refindex},
     {"Supplier", sqlvarcharnull(30), &productsdefn::supplier}}};
