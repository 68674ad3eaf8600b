#include "tables/zyadv.h"

#include <algorithm>

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"
#include "platform/sqlconnection.h"
#include "platform/textcodec.h"

namespace sql = platform::sql;

namespace {

std::string chartext(char16_t c) {
  return c == 0 ? std::string() : platform::utf16to8(std::u16string(1, c));
}

StringList linesof(std::initializer_list<const char*> lines) {
  StringList list;
  for (const char* line : lines) list.Add(line);
  return list;
}

}  // namespace

// ---- adv_name -------------------------------------------------------------------------------

bool tzyadvname::createadvnametable(tMysqlJardatabase& db) {
  return createtablewith(db, zytablename, [] {
    std::string s = createtablehead(zytablename);
    addcharnullcolumn(s, "Name", 20);
    addvarcharnullcolumn(s, "Descrip", 40);
    addcharnullcolumn(s, "Pricelist", 5);
    addcharnullcolumn(s, "Start", 6);
    addcharnullcolumn(s, "End", 6);
    addboolcolumn(s, "Active");
    closecreatetable(s, primarykeyclause("Name"));
    return s;
  });
}

bool tzyadvname::openprimary(const std::string& dbname) {
  return openandupgrade(dbname, 0, currentcolumns);
}

bool tzyadvname::altertable() {
  return Addnewfield(
      linesof({"Payasyougo=CHAR(1) DEFAULT \"0\" ", "Duration=SMALLINT(5) DEFAULT Null ",
               "Interval=SMALLINT(5) DEFAULT Null ", "Quantity=SMALLINT(5) DEFAULT Null ",
               "TreatPricelist=VARCHAR(5) DEFAULT Null "}),
      false);
}

std::string tzyadvname::getname(const std::string& acode) {
  cleardata();
  d.name = acode;
  if (!getself()) return acode;
  readdata();
  return d.descrip;
}

// ---- adv_basket -----------------------------------------------------------------------------

bool tzyadvbasket::createadvbaskettable(tMysqlJardatabase& db) {
  return createtablewith(db, zytablename, [] {
    std::string s = createtablehead(zytablename);
    addcharnullcolumn(s, "Namekey", 52);
    addvarcharnullcolumn(s, "Name", 20);
    addvarcharnullcolumn(s, "Productcode", 30);
    addcharnullcolumn(s, "Producttype", 1);
    closecreatetable(s, primarykeyclause("Namekey"));
    return s;
  });
}

bool tzyadvbasket::openprimary(const std::string& dbname) {
  limitcount = -1;
  return opencolumn(dbname, 0);
}

std::string tzyadvbasket::makekey() {
  return uppertext(d.name) + "-" + uppertext(chartext(d.producttype)) + uppertext(d.productcode);
}

void tzyadvbasket::mapfields() {
  d.name = getfield(1);
  d.productcode = getfield(2);
  d.producttype = getfieldaschar(3);
  d.namekey = makekey();
}

void tzyadvbasket::loadfields() {
  d.namekey = makekey();
  tzytableprotocol::loadfields();
}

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
  return createtablewith(db, zytablename, [] {
    std::string s = createtablehead(zytablename);
    addcharnullcolumn(s, "Key", 62);
    addvarcharnullcolumn(s, "Name", 20);
    addvarcharnullcolumn(s, "Customer", 10);
    addvarcharnullcolumn(s, "Productcode", 30);
    addcharnullcolumn(s, "Start", 6);
    addcharnullcolumn(s, "End", 6);
    addintcolumn(s, "Allowed", 5);
    addintcolumn(s, "Used", 5);
    closecreatetable(s, primarykeyclause("Key"));
    return s;
  });
}

bool tzyadvcustomer::openprimary(const std::string& dbname) {
  limitcount = -1;
  if (!opencolumn(dbname, 0)) return TableOpen;
  if (numberoffields() > currentcolumns) return TableOpen;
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
        d.advpaid = d.paidfor ? std::max(d.allowed - d.used, 0) : 0;
        updatedata();
      } while (gotonext());
    }
    flushcount = savedflush;
    forceflush();
  }
  return TableOpen;
}

bool tzyadvcustomer::altertable() {
  return Addnewfield(linesof({"SourceID=VARCHAR(12) DEFAULT \"\" ", "Paidfor=CHAR(1) DEFAULT \"1\"",
                              "AdvPaid=SMALLINT(5) DEFAULT NULL"}),
                     false);
}

std::string tzyadvcustomer::makekey() {
  return uppertext(d.name) + "-" + uppertext(d.customer) + "-" + uppertext(d.productcode);
}

void tzyadvcustomer::mapfields() {
  d.name = getfield(1);
  d.customer = getfield(2);
  d.productcode = getfield(3);
  d.startdate = getfield(4);
  d.enddate = getfield(5);
  d.allowed = getfieldasint(6);
  d.used = getfieldasint(7);
  d.sourceid = getfield(8);
  d.paidfor = getfieldasbool(9);
  d.advpaid = getfieldasint(10);
  d.keystr = makekey();
}

void tzyadvcustomer::loadfields() {
  d.keystr = makekey();
  tzytableprotocol::loadfields();
}

int tzyadvcustomer::loadforpromo(const std::string& apromo) {
  if (!cds || !cds->Connection()) {
    if (globaljarerror) globaljarerror->seterror(jarerrTableNotActive, "Table is not active");
    return 0;
  }
  std::string statement;
  try {
    statement = "select * from " + sql::ident(tablename) + " where " + sql::ident("key") +
                " like " + sql::likeprefix(*cds->Connection(), apromo + "-") + ";";
  } catch (const std::exception& e) {
    if (globaljarerror) globaljarerror->seterror(jarerrSql, std::string("SQL Error ") + e.what());
    return 0;
  }
  if (!runsql(statement, false)) return 0;
  return numberofrecords();
}

bool tzyadvcustomer::updatecustomerdata(const std::string& pcustomer, const std::string& promocode,
                                        const std::string& pproduct, int qty) {
  if (qty == 0) return false;
  d.name = promocode;
  d.customer = pcustomer;
  d.productcode = pproduct;
  if (!getself()) return false;
  readdata();
  d.used += qty;
  if (d.advpaid > 0) d.advpaid -= qty;
  return updatedata();
}

// ---- adv_trail ------------------------------------------------------------------------------

bool tzyadvtrail::createadvtrailtable(tMysqlJardatabase& db) {
  return createtablewith(db, zytablename, [] {
    std::string s = createtablehead(zytablename);
    addcharnullcolumn(s, "Trailkey", 16);
    addcharnullcolumn(s, "Trailid", 1);
    addbigintcolumn(s, "Jobnum", 16);
    addintcolumn(s, "Linenum", 5);
    addvarcharnullcolumn(s, "Name", 20);
    addvarcharnullcolumn(s, "Customer", 10);
    addcharnullcolumn(s, "Entered", 6);
    addcharnullcolumn(s, "Sent", 6);
    addvarcharnullcolumn(s, "Productcode", 30);
    addintcolumn(s, "Qty", 5);
    addfloatcolumn(s, "Price");
    addfloatcolumn(s, "Cost");
    addvarcharnullcolumn(s, "Comment", 30);
    closecreatetable(s, primarykeyclause("Trailkey") + ",INDEX " + sql::ident("Index 2") + " (" +
                            sql::ident("Jobnum") + ")");
    return s;
  });
}

bool tzyadvtrail::openprimary(const std::string& dbname) {
  if (!opencolumn(dbname, 0)) return TableOpen;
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
  bool result = true;
  if (numberoffields() < currentcolumns)
    result = Addnewfield(
        linesof({"Used=SMALLINT(5) DEFAULT NULL", "Statuscode=SMALLINT(5) DEFAULT NULL"}), false);
  if (cds && numberoffields() > jobnumcolumn &&
      cds->Field(jobnumcolumn).Type != platform::SqlFieldType::LargeInt)
    result = Amendfields(linesof({"Jobnum=BIGINT(16) DEFAULT 0"})) && result;
  return result;
}

std::string tzyadvtrail::makekey() {
  return chartext(d.trailid) + int64totext(d.jobnum) + "-" + inttotext(d.linenum);
}

void tzyadvtrail::mapfields() {
  d.trailid = getfieldaschar(1);
  d.jobnum = getfieldasint64(2);
  d.linenum = getfieldasint(3);
  d.name = getfield(4);
  d.customer = getfield(5);
  d.entered = getfield(6);
  d.sent = getfield(7);
  d.productcode = getfield(8);
  d.qty = getfieldasint(9);
  d.price = getfieldasreal(10);
  d.cost = getfieldasreal(11);
  d.comment = getfield(12);
  d.used = getfieldasint(13);
  d.statuscode = getfieldasint(14);
  d.trailkey = makekey();
}

void tzyadvtrail::loadfields() {
  d.trailkey = makekey();
  tzytableprotocol::loadfields();
}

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
  if (samestart(d.trailkey, "M" + int64totext(promonum))) {
    d.used += aqty;
    updatedata();
  } else {
    Quicklog("Update used failed on " + lastsqlrun + " " + d.trailkey);
  }
}
