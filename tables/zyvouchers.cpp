#include "tables/zyvouchers.h"

#include "base/qzrstrings.h"
#include "platform/sqlconnection.h"
#include "platform/textcodec.h"

namespace sql = platform::sql;

// ---- vouchdefn ------------------------------------------------------------------------------

bool vouchdefn::allordervoucher() const { return Products1 == "*ORDER"; }

bool vouchdefn::repeatablevoucher() const { return Order1 == -1; }

bool vouchdefn::extrapermitted(char16_t ch) const {
  if (Extras.empty()) return true;
  return posnocase(platform::utf16to8(std::u16string(1, ch)), Extras) > 0;
}

// ---- vouchers -------------------------------------------------------------------------------

bool tzyvoucher::createvouchertable(tMysqlJardatabase& db) {
  return createtablewith(db, zytablename, [] {
    std::string s = createtablehead(zytablename);
    addcharnotnullcolumn(s, "Voucher", 16);
    addcharnullcolumn(s, "Actiontype", 1);
    addvarcharnullcolumn(s, "Supplier", 8);
    addvarcharnullcolumn(s, "Products1", 6);
    addvarcharnullcolumn(s, "Products2", 6);
    addintcolumn(s, "Offerpc", 5);
    addfloatcolumn(s, "Offervalue");
    addvarcharnullcolumn(s, "Pricelist", 5);
    addcharnullcolumn(s, "Start", 6);
    addcharnullcolumn(s, "End", 6);
    addvarcharnullcolumn(s, "Account", 10);
    addintcolumn(s, "Order1", 10);
    addintcolumn(s, "Order2", 10);
    addfloatcolumn(s, "Value1");
    addfloatcolumn(s, "Value2");
    addfloatcolumn(s, "Vouchervalue");
    addcharnullcolumn(s, "EarlierOrder", 1);
    addfloatcolumn(s, "Credit1");
    addfloatcolumn(s, "Credit2");
    addvarcharnullcolumn(s, "SalesCode", 6);
    addvarcharnullcolumn(s, "Extras", 6);
    closecreatetable(s, " " + primarykeyclause("Voucher"));
    return s;
  });
}

bool tzyvoucher::openprimary(const std::string& dbname) {
  return openandupgrade(dbname, 0, currentcolumns);
}

bool tzyvoucher::altertable() {
  StringList lines;
  lines.Add("Extras=VARCHAR(6) Null");
  return Addnewfield(lines, false);
}

bool tzyvoucher::getvoucherdata(const std::string& avoucher) {
  d.code = avoucher;
  if (getself()) return readdata();
  if (!cds || !cds->Connection()) return false;
  const std::u16string wide = platform::utf8to16(avoucher);
  const std::string prefix = platform::utf16to8(wide.substr(0, prefixlength));
  try {
    runsql("select * from " + sql::ident(tablename) + " where " + sql::ident("voucher") + " like " +
           sql::likeprefix(*cds->Connection(), prefix));
  } catch (const std::exception& e) {
    if (globaljarerror) globaljarerror->seterror(jarerrSql, std::string("SQL Error ") + e.what());
    return false;
  }
  d.code = avoucher;
  if (getself()) return readdata();
  return false;
}

// ---- voucher_products -----------------------------------------------------------------------

bool tzyvouchproducts::createvouchproductstable(tMysqlJardatabase& db) {
  return createtablewith(db, zytablename, [] {
    std::string s = createtablehead(zytablename);
    addcharnullcolumn(s, "Applicable", 20);
    addvarcharnullcolumn(s, "Product", 30);
    addvarcharnullcolumn(s, "Altcode", 30);
    addvarcharnullcolumn(s, "Treatment", 30);
    closecreatetable(s, " KEY (" + sql::ident("Applicable") + ")");
    return s;
  });
}

bool tzyvouchproducts::opentable(const std::string& dbname) {
  if (!opencolumn(dbname, 0)) return TableOpen;
  if (numberoffields() < currentcolumns) {
    StringList lines;
    lines.Add("Treatment=VARCHAR(30) Null");
    Addnewfield(lines, false);
  }
  return TableOpen;
}
