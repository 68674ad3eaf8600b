/*
 * Opens, upgrades, searches and updates the four promotion tables on top of tzytableprotocol,
 * using the column lists at the end. Composite keys are computed from fields of d by makekey; the
 * aftermap and beforestore hooks rebuild them on each load and store, and getself searches with
 * the same text, so the key fields of d must be filled before a lookup. An update locates the row,
 * calls readdata, changes d and calls updatedata, so the other fields keep the row's values.
 */
#include "tables/zyadv.h"

#include <algorithm>

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"
#include "platform/sqlconnection.h"
#include "platform/textcodec.h"

namespace sql = platform::sql;

namespace {

// An unset letter gives empty text, so no zero character gets into a key.
std::string chartext(char16_t c) {
  return c == 0 ? std::string() : platform::utf16to8(std::u16string(1, c));
}

}  // namespace

// ---- adv_name -------------------------------------------------------------------------------

bool tzyadvname::createadvnametable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzyadvname::openprimary(const std::string& dbname) {
  return openandupgrade(dbname, 0, currentcolumns);
}

bool tzyadvname::altertable() {
  return upgradelayout() != zytablelayout::upgraderesult::failed;
}

// Searches on the upper-cased code. Without a match d holds just acode; with one it holds the
// whole row, and the result is empty when the row has no description.
std::string tzyadvname::getname(const std::string& acode) {
  cleardata();
  d.name = acode;
  if (!getself()) return acode;
  readdata();
  return d.descrip;
}

// ---- adv_basket -----------------------------------------------------------------------------

bool tzyadvbasket::createadvbaskettable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzyadvbasket::openprimary(const std::string& dbname) {
  limitcount = -1;
  return opencolumn(dbname, 0);
}

// Scheme spring, type f and product ab12 give SPRING-FAB12. The longest parts, 20 + 1 + 1 + 30
// characters, just fill the 52 of Namekey.
std::string tzyadvbasket::makekey() {
  return uppertext(d.name) + "-" + uppertext(chartext(d.producttype)) + uppertext(d.productcode);
}

// The base finds this hook and beforestore by a compile-time test on the name, so a renamed hook
// is dropped without an error.
void tzyadvbasket::aftermap() { d.namekey = makekey(); }

void tzyadvbasket::beforestore() { d.namekey = makekey(); }

// ---- adv_customer ---------------------------------------------------------------------------

void advcustomerdefn::clear() {
  keystr.clear();
  name.clear();
  customer.clear();
  productcode.clear();
  startdate.clear();
  enddate.clear();
  allowed = 0;
  used = 0;
}

bool tzyadvcustomer::createadvcustomertable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzyadvcustomer::openprimary(const std::string& dbname) {
  limitcount = -1;
  if (!opencolumn(dbname, 0)) return TableOpen;
  if (numberoffields() > currentcolumns) return TableOpen;
  // Taken before the upgrade, because the column count after the reopen no longer tells whether
  // balances need filling.
  const bool older = numberoffields() < currentcolumns;
  altertable();
  close();
  limitcount = -1;
  opencolumn(dbname, 0);
  if (TableOpen && older) {
    // The paid-for balance of the rows written before the column existed; applied in one go.
    const int savedflush = flushcount;
    flushcount = numberofrecords() + 1;
    if (gotofirst()) {
      do {
        readdata();
        // Allowed 10 and used 4 give 6; allowed 3 and used 5 give 0. Rows older than Paidfor take
        // that column's default '1' and so count as paid. An open that finds 11 columns skips this
        // loop, which keeps balances since reduced by updatecustomerdata.
        d.advpaid = d.paidfor ? std::max(d.allowed - d.used, 0) : 0;
        if (!updatedata()) Quicklog("Paid-for balance not written for " + d.keystr);
      } while (gotonext());
    }
    flushcount = savedflush;
    if (!forceflush()) Quicklog("Paid-for balances not stored " + lasterrmess());
  }
  return TableOpen;
}

bool tzyadvcustomer::altertable() {
  return upgradelayout() != zytablelayout::upgraderesult::failed;
}

// spring, c100 and ab12 give SPRING-C100-AB12. The Key width of 62 is 20 + 1 + 10 + 1 + 30.
std::string tzyadvcustomer::makekey() {
  return uppertext(d.name) + "-" + uppertext(d.customer) + "-" + uppertext(d.productcode);
}

void tzyadvcustomer::aftermap() { d.keystr = makekey(); }

void tzyadvcustomer::beforestore() { d.keystr = makekey(); }

// A result of 0 covers an inactive table and a failed query as well as a scheme without rows.
int tzyadvcustomer::loadforpromo(const std::string& apromo) {
  if (!cds || !cds->Connection()) {
    if (globaljarerror) globaljarerror->seterror(jarerrTableNotActive, "Table is not active");
    return 0;
  }
  std::string statement;
  try {
    // The dash closes the scheme code, so SPRING does not also fetch the rows of SPRING2.
    statement = "select * from " + sql::ident(tablename) + " where " + sql::ident("key") +
                " like " + sql::likeprefix(*cds->Connection(), apromo + "-") + ";";
  } catch (const std::exception& e) {
    if (globaljarerror) globaljarerror->seterror(jarerrSql, std::string("SQL Error ") + e.what());
    return 0;
  }
  if (!runsql(statement, false)) return 0;
  return numberofrecords();
}

// The three key fields are set first because getself builds its key from them; readdata then
// replaces the rest of d, which still belongs to an earlier row until that point.
bool tzyadvcustomer::updatecustomerdata(const std::string& pcustomer, const std::string& promocode,
                                        const std::string& pproduct, int qty) {
  if (qty == 0) return false;
  d.name = promocode;
  d.customer = pcustomer;
  d.productcode = pproduct;
  if (!getself()) return false;
  readdata();
  d.used += qty;
  // Used 4 and AdvPaid 2 with qty 3 become 7 and -1; after that the balance is no longer above 0
  // and later calls leave it alone.
  if (d.advpaid > 0) d.advpaid -= qty;
  return updatedata();
}

// ---- adv_trail ------------------------------------------------------------------------------

bool tzyadvtrail::createadvtrailtable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzyadvtrail::openprimary(const std::string& dbname) {
  if (!opencolumn(dbname, 0)) return TableOpen;
  // The count is tested first so that the column exists before its type is asked for. A table can
  // have all 15 columns and still need its Jobnum widened.
  const bool narrowjobnum = numberoffields() > jobnumcolumn &&
                            cds->Field(jobnumcolumn).Type != platform::SqlFieldType::LargeInt;
  if (numberoffields() < currentcolumns || narrowjobnum) {
    altertable();
    close();
    opencolumn(dbname, 0);
  }
  return TableOpen;
}

bool tzyadvtrail::opensecondary(const std::string& dbname) {
  return opencolumn(dbname, jobnumcolumn);
}

bool tzyadvtrail::altertable() {
  return upgradelayout() != zytablelayout::upgraderesult::failed;
}

std::string tzyadvtrail::makekey() {
  return chartext(d.trailid) + int64totext(d.jobnum) + "-" + inttotext(d.linenum);
}

void tzyadvtrail::aftermap() { d.trailkey = makekey(); }

void tzyadvtrail::beforestore() { d.trailkey = makekey(); }

// Searches with the plain number because the open column is Jobnum; getself would search with the
// Trailkey text.
bool tzyadvtrail::getjobnum() {
  setkeys(int64totext(d.jobnum));
  return findkey();
}

bool tzyadvtrail::runtrailquery(char kind, std::int64_t number) {
  if (!cds || !cds->Connection()) {
    if (globaljarerror) globaljarerror->seterror(jarerrTableNotActive, "Table is not active");
    return false;
  }
  const std::string text = int64totext(number);
  std::string statement;
  try {
    const platform::SqlConnection& c = *cds->Connection();
    // Both conditions are needed. The prefix J123 also matches J1234-1, which the Jobnum test
    // removes, and Jobnum alone would mix J and M rows that share a number.
    statement = "select * from " + sql::ident(tablename) + " where " + sql::ident("Trailkey") +
                " like " + sql::likeprefix(c, std::string(1, kind) + text) + " and " +
                sql::ident("Jobnum") + " = " + sql::str(c, text);
  } catch (const std::exception& e) {
    if (globaljarerror) globaljarerror->seterror(jarerrSql, std::string("SQL Error ") + e.what());
    return false;
  }
  return runsql(statement);
}

int tzyadvtrail::readforjob(std::int64_t jobnum) {
  if (!runtrailquery('J', jobnum)) return 0;
  return numberofrecords();
}

void tzyadvtrail::updateused(std::int64_t promonum, int aqty) {
  repeatlastsql = true;
  if (!runtrailquery('M', promonum) || numberofrecords() == 0) return;
  gotofirst();
  readdata();
  // readdata has rebuilt trailkey from the row's fields, so this tests those and not the stored
  // Trailkey the query matched. A row stored under M77 whose Trailid is J gives J77 and is
  // refused.
  if (samestart(d.trailkey, "M" + int64totext(promonum))) {
    d.used += aqty;
    if (!updatedata() || !flush()) Quicklog("Update used not written on " + d.trailkey);
  } else {
    Quicklog("Update used failed on " + lastsqlrun + " " + d.trailkey);
  }
}

// Name must stay first, since the base's makekey reads field 0. currentcolumns must equal the 11
// entries here: openandupgrade compares against it to decide whether to upgrade.
const zytabledesc<advnamedefn> tzyadvname::description{
    "adv_name",
    {{"Name", sqlcharnull(20), &advnamedefn::name, zykey},
     {"Descrip", sqlvarcharnull(40), &advnamedefn::descrip},
     {"Pricelist", sqlcharnull(5), &advnamedefn::pricelist},
     {"Start", sqlcharnull(6), &advnamedefn::startdate},
     {"End", sqlcharnull(6), &advnamedefn::enddate},
     {"Active", sqlbool(), &advnamedefn::active},
     {"Payasyougo", sqltype("CHAR(1) DEFAULT '0'"), &advnamedefn::payasyougo, zylater},
     {"Duration", sqltype("SMALLINT(5) DEFAULT Null"), &advnamedefn::duration, zylater},
     {"Interval", sqltype("SMALLINT(5) DEFAULT Null"), &advnamedefn::interval, zylater},
     {"Quantity", sqltype("SMALLINT(5) DEFAULT Null"), &advnamedefn::quantity, zylater},
     {"TreatPricelist", sqltype("VARCHAR(5) DEFAULT Null"), &advnamedefn::treatpricelist, zylater}}};

// openprimary of this table runs no upgrade, so a column added here does not reach an existing
// table by opening it.
const zytabledesc<advbasketdefn> tzyadvbasket::description{
    "adv_basket",
    {{"Namekey", sqlcharnull(52), &advbasketdefn::namekey, zykey},
     {"Name", sqlvarcharnull(20), &advbasketdefn::name},
     {"Productcode", sqlvarcharnull(30), &advbasketdefn::productcode},
     {"Producttype", sqlcharnull(1), &advbasketdefn::producttype}}};

const zytabledesc<advcustomerdefn> tzyadvcustomer::description{
    "adv_customer",
    {{"Key", sqlcharnull(62), &advcustomerdefn::keystr, zykey},
     {"Name", sqlvarcharnull(20), &advcustomerdefn::name},
     {"Customer", sqlvarcharnull(10), &advcustomerdefn::customer},
     {"Productcode", sqlvarcharnull(30), &advcustomerdefn::productcode},
     {"Start", sqlcharnull(6), &advcustomerdefn::startdate},
     {"End", sqlcharnull(6), &advcustomerdefn::enddate},
     {"Allowed", sqlint(5), &advcustomerdefn::allowed},
     {"Used", sqlint(5), &advcustomerdefn::used},
     {"SourceID", sqltype("VARCHAR(12) DEFAULT ''"), &advcustomerdefn::sourceid, zylater},
     {"Paidfor", sqltype("CHAR(1) DEFAULT '1'"), &advcustomerdefn::paidfor, zylater},
     {"AdvPaid", sqltype("SMALLINT(5) DEFAULT NULL"), &advcustomerdefn::advpaid, zylater}}};

// Jobnum must stay third, because jobnumcolumn is 2 and serves both the type check in openprimary
// and the search column of opensecondary. The 15 entries match currentcolumns.
const zytabledesc<advtraildefn> tzyadvtrail::description{
    "adv_trail",
    {{"Trailkey", sqlcharnull(16), &advtraildefn::trailkey, zykey},
     {"Trailid", sqlcharnull(1), &advtraildefn::trailid},
     {"Jobnum", sqlbigint(16), &advtraildefn::jobnum},
     {"Linenum", sqlint(5), &advtraildefn::linenum},
     {"Name", sqlvarcharnull(20), &advtraildefn::name},
     {"Customer", sqlvarcharnull(10), &advtraildefn::customer},
     {"Entered", sqlcharnull(6), &advtraildefn::entered},
     {"Sent", sqlcharnull(6), &advtraildefn::sent},
     {"Productcode", sqlvarcharnull(30), &advtraildefn::productcode},
     {"Qty", sqlint(5), &advtraildefn::qty},
     {"Price", sqlfloat(), &advtraildefn::price},
     {"Cost", sqlfloat(), &advtraildefn::cost},
     {"Comment", sqlvarcharnull(30), &advtraildefn::comment},
     {"Used", sqltype("SMALLINT(5) DEFAULT NULL"), &advtraildefn::used, zylater},
     {"Statuscode", sqltype("SMALLINT(5) DEFAULT NULL"), &advtraildefn::statuscode, zylater}},
    {zyindex("Index 2", {"Jobnum"})}};
