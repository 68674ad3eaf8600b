/*
 * Finds vouchers by code and opens the table of products they apply to, and answers yes-or-no
 * questions about a voucher row. The voucher lookup tries the rows at hand first and queries the
 * database only on a miss; that query replaces the result set, so a later code with the same
 * beginning can be found without another one. Both tables are opened against an expected number of
 * columns, which must stay in step with the descriptions below.
 */
#include "tables/zyvouchers.h"

#include "base/qzrstrings.h"
#include "platform/sqlconnection.h"
#include "platform/textcodec.h"

namespace sql = platform::sql;

// ---- vouchdefn ------------------------------------------------------------------------------

bool vouchdefn::allordervoucher() const { return Products1 == "*ORDER"; }

bool vouchdefn::repeatablevoucher() const { return Order1 == -1; }

// The letter is turned into UTF-8 because Extras is held as UTF-8 text. With Extras "AB", "b" is
// permitted and "c" is not.
bool vouchdefn::extrapermitted(char16_t ch) const {
  if (Extras.empty()) return true;
  return posnocase(platform::utf16to8(std::u16string(1, ch)), Extras) > 0;
}

// ---- vouchers -------------------------------------------------------------------------------

bool tzyvoucher::createvouchertable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzyvoucher::openprimary(const std::string& dbname) {
  return openandupgrade(dbname, 0, currentcolumns);
}

// Every outcome except failed counts as success.
bool tzyvoucher::altertable() {
  return upgradelayout() != zytablelayout::upgraderesult::failed;
}

bool tzyvoucher::getvoucherdata(const std::string& avoucher) {
  d.code = avoucher;
  if (getself()) return readdata();
  // A miss can only be followed by a query when there is a data set with a connection; otherwise
  // the voucher is reported as not found.
  if (!cds || !cds->Connection()) return false;
  // The prefix is cut in UTF-16 units, since cutting the UTF-8 bytes at four could split an
  // accented letter. "SAVE10" gives "SAVE", and a code shorter than four is used whole.
  const std::u16string wide = platform::utf8to16(avoucher);
  const std::string prefix = platform::utf16to8(wide.substr(0, prefixlength));
  try {
    runsql("select * from " + sql::ident(tablename) + " where " + sql::ident("voucher") + " like " +
           sql::likeprefix(*cds->Connection(), prefix));
  } catch (const std::exception& e) {
    // A failed query is recorded in the global error object when there is one, and the caller sees
    // the same false as for an unknown code.
    if (globaljarerror) globaljarerror->seterror(jarerrSql, std::string("SQL Error ") + e.what());
    return false;
  }
  // The query matched only the prefix, so the full code is set and searched again in the new rows.
  d.code = avoucher;
  if (getself()) return readdata();
  return false;
}

// ---- voucher_products -----------------------------------------------------------------------

bool tzyvouchproducts::createvouchproductstable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzyvouchproducts::opentable(const std::string& dbname) {
  if (!opencolumn(dbname, 0)) return TableOpen;
  // Without a key a row is found for a change by every one of its columns.
  if (cds) cds->UpdateMode = platform::SqlWhereMode::All;
  // Fewer than four columns means Treatment has yet to be added. A failure to add it is only
  // logged, and the result still tells whether the table is open.
  if (numberoffields() < currentcolumns) {
    StringList lines;
    lines.Add("Treatment=VARCHAR(30) Null");
    if (!Addnewfield(lines, false)) Quicklog("Treatment not added " + lasterrmess());
  }
  return TableOpen;
}

// The 21 columns here match currentcolumns, so a column added here needs that constant raised too.
// Products1 has room for exactly the six characters of "*ORDER".
const zytabledesc<vouchdefn> tzyvoucher::description{
    "vouchers",
    {{"Voucher", sqlcharnotnull(16), &vouchdefn::code, zykey},
     {"Actiontype", sqlcharnull(1), &vouchdefn::Actiontype},
     {"Supplier", sqlvarcharnull(8), &vouchdefn::Lenssupplier},
     {"Products1", sqlvarcharnull(6), &vouchdefn::Products1},
     {"Products2", sqlvarcharnull(6), &vouchdefn::Products2},
     {"Offerpc", sqlint(5), &vouchdefn::Offerpc},
     {"Offervalue", sqlfloat(), &vouchdefn::Offervalue},
     {"Pricelist", sqlvarcharnull(5), &vouchdefn::Pricelist},
     {"Start", sqlcharnull(6), &vouchdefn::Startdate},
     {"End", sqlcharnull(6), &vouchdefn::Enddate},
     {"Account", sqlvarcharnull(10), &vouchdefn::Account},
     {"Order1", sqlint(10), &vouchdefn::Order1},
     {"Order2", sqlint(10), &vouchdefn::Order2},
     {"Value1", sqlfloat(), &vouchdefn::Value1},
     {"Value2", sqlfloat(), &vouchdefn::Value2},
     {"Vouchervalue", sqlfloat(), &vouchdefn::Vouchervalue},
     {"EarlierOrder", sqlcharnull(1), &vouchdefn::Earlierorder},
     {"Credit1", sqlfloat(), &vouchdefn::Credit1},
     {"Credit2", sqlfloat(), &vouchdefn::Credit2},
     {"SalesCode", sqlvarcharnull(6), &vouchdefn::Salescode},
     {"Extras", sqlvarcharnull(6), &vouchdefn::Extras}}};

// Applicable is a plain index and no column is marked as key, so one code can have several product
// rows.
const zytabledesc<vouchproductsdefn> tzyvouchproducts::description{
    "voucher_products",
    {{"Applicable", sqlcharnull(20), &vouchproductsdefn::Applicablecode},
     {"Product", sqlvarcharnull(30), &vouchproductsdefn::Productcode},
     {"Altcode", sqlvarcharnull(30), &vouchproductsdefn::Altcode},
     {"Treatment", sqlvarcharnull(30), &vouchproductsdefn::Treatment}},
    {zyindex("Applicable", {"Applicable"})}};
