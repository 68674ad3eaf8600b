/*
 * Ties the rows of `po_sales`, `po_delivery`, `purchase_invoice` and `purchase_invoice_lines` to
 * records in memory: column layouts, composed keys, ":"-separated line forms and the selections
 * over them. Each key is built from other fields padded to fixed widths, so the lines of one job
 * or delivery share a key prefix, which the `like` selections rely on. Selections run through
 * zyrunsql on the table object, and the outcome is then read from that same object's record count.
 * Invoices exist under two key forms, so their lookups and beforestore deal with both, and their
 * openprimary adds the key column to an older table before opening on it.
 */
#include "tables/zyposales.h"

#include <exception>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "tables/zysqltext.h"

namespace sql = platform::sql;

namespace {

using PS = posalesdefn;
using PD = podeliverydefn;
using PI = purchaseinvoicedefn;
using PL = purchaseinvoicelinesdefn;

// A position past the end gives an empty text, so the decode methods accept lines shorter than the
// full form.
std::string field(const StringList& t, int i) { return i < t.Count() ? t[i] : std::string(); }
// 0 stands for no character, the value a status field gets when its text is missing or empty.
char16_t firstchar(const std::string& s) { return s.empty() ? 0 : static_cast<char16_t>(s[0]); }
std::string joined(const StringList& t) {
  std::string line;
  joinline(t, line, ':');
  return line;
}

// The first function is empty on purpose: the key column read from a row is dropped, since the key
// can be rebuilt from jobnum and lineno. On writing, the second function composes it, so the
// column can't drift from the two fields.
zyconvert<PS> saleskey() {
  return {[](PS&, const std::string&) {},
          [](const PS& r) { return platform::trimmed(r.makeprimary()); }};
}
zyconvert<PD> deliverykey() {
  return {[](PD&, const std::string&) {},
          [](const PD& r) { return platform::trimmed(r.makeprimary()); }};
}
// Composed on writing and ignored on reading, like the two keys above, but left untrimmed: the
// text begins with a space-filled supplier code, and its widths must stay as makeprimary sets
// them.
zyconvert<PL> lineskey() {
  return {[](PL&, const std::string&) {}, [](const PL& r) { return r.makeprimary(); }};
}

// The number of rows of a selection that ran; 0 when it did not.
int rowsof(bool ran, tmysqljartable& t) { return ran ? t.numberofrecords() : 0; }

}  // namespace

// ---- po_sales -------------------------------------------------------------------------------

const zytabledesc<posalesdefn> tzyposales::description{
    "po_sales",
    {{"Primary", sqlvarcharnotnull(14), saleskey(), zykey},
     {"Jobnum", sqlvarcharnull(10), &PS::jobnum},
     {"Lineno", sqlvarcharnull(14), &PS::lineno},
     {"InvCode", sqlvarcharnull(40), &PS::invencode},
     {"QtyOrdered", sqlvarcharnull(4), &PS::qtyordered},
     {"QtyDelivered", sqlvarcharnull(4), &PS::qtydelivered},
     {"PoNum", sqlvarcharnull(12), &PS::ponum},
     {"Statuscode", sqlcharnull(1), &PS::statuscode}},
    {zyindex("Index 2", {"InvCode"}), zyindex("Index 3", {"PoNum"})}};

// Job "1234", line "2" gives "00000012340002": 10 + 4 characters, the width of the Primary column.
std::string posalesdefn::makeprimary() const { return zeropad(jobnum, 10) + zeropad(lineno, 4); }

// The quantity is held as text, so it is converted, changed and converted back: "5" with x = -2
// becomes "3". The caller keeps the result within the 4 characters of the column.
void posalesdefn::updateqty(int x) { qtyordered = inttotext(texttoint(qtyordered) + x); }

std::string posalesdefn::encode() const {
  StringList t;
  for (const std::string* s : {&jobnum, &lineno, &invencode, &qtyordered, &qtydelivered, &ponum})
    t.Add(*s);
  t.Add(chartext(statuscode));
  return joined(t);
}

// Positions must match the order in encode. Only the first character of the seventh field is kept
// as the status.
void posalesdefn::decode(const std::string& s) {
  StringList t;
  splitline(s, t, ':');
  std::string* f[] = {&jobnum, &lineno, &invencode, &qtyordered, &qtydelivered, &ponum};
  for (int i = 0; i < 6; ++i) *f[i] = field(t, i);
  statuscode = firstchar(field(t, 6));
}

// Padding the job number to its full 10 characters before the prefix match keeps jobs apart: "123"
// looks for "0000000123" and so never picks up job "1234". The selection runs while the arguments
// of rowsof are evaluated, so the count is taken from the new result.
int tzyposales::GetRowsforajob(const std::string& ajobnum) {
  return rowsof(zyrunsql(*this,
                         [&](const platform::SqlConnection& c) {
                           return "select * from " + sql::ident(tablename) +
                                  " where `Primary` like " +
                                  sql::likeprefix(c, zeropad(ajobnum, 10));
                         }),
                *this);
}

// ---- po_delivery ----------------------------------------------------------------------------

const zytabledesc<podeliverydefn> tzypodelivery::description{
    "po_delivery",
    {{"Primary", sqlvarcharnotnull(14), deliverykey(), zykey},
     {"Delnum", sqlvarcharnull(10), &PD::delref},
     {"DelLineno", sqlvarcharnull(4), &PD::dellineno},
     {"PONum", sqlvarcharnull(10), &PD::Ponum},
     {"POLineno", sqlvarcharnull(4), &PD::POlineno},
     {"Product", sqlvarcharnull(30), &PD::invencode},
     {"Delivered", sqlint(5), &PD::delivered},
     {"SalesNum", sqlvarcharnull(10), &PD::SalesOrder},
     {"DelDate", sqlvarcharnull(10), &PD::DelDate},
     {"Suppliercode", sqlvarcharnull(12), &PD::Suppliercode},
     {"Applied", sqlcharnull(1), &PD::AppliedCode},
     {"POcost", sqlfloat(), &PD::POCost},
     {"Suppliercost", sqlfloat(), &PD::Suppliercost},
     {"Supplementary", sqlint(5), &PD::Supplementary},
     {"Damaged", sqlint(5), &PD::Damaged},
     {"DeliveryRef", sqlvarcharnull(40), &PD::deliveryref},
     {"NewSO", sqlvarcharnull(10), &PD::NewSalesOrder},
     {"Comment", sqlvarcharnull(120), &PD::Comment},
     {"SupplierRef", sqlvarcharnull(40), &PD::Supplierref},
     {"OPCcode", sqlvarcharnull(30), &PD::OPCcode},
     {"GLCode", sqlvarcharnull(12), &PD::GLcode}},
    {zyindex("DelDate", {"DelDate"}), zyindex("PONum", {"PONum"}),
     zyindex("DeliveryRef", {"DeliveryRef"}), zyindex("SalesNum", {"SalesNum"})}};

std::string podeliverydefn::makedelnum() const { return zeropad(delref, 10); }

// Delivery "57", line "3" gives "00000000570003"; with the line part last, the rows of one
// delivery stand together in key order.
std::string podeliverydefn::makeprimary() const { return makedelnum() + zeropad(dellineno, 4); }

// The line has 20 positions. Supplementary stands at both 12 and 14, and the last five texts start
// at 15, so dropping either copy would shift what decode reads after it.
std::string podeliverydefn::encode() const {
  StringList t;
  for (const std::string* s : {&delref, &dellineno, &Ponum, &POlineno, &invencode}) t.Add(*s);
  t.Add(inttotext(delivered));
  t.Add(SalesOrder);
  t.Add(DelDate);
  t.Add(Suppliercode);
  t.Add(chartext(AppliedCode));
  t.Add(floattotextshort(POCost));
  t.Add(floattotextshort(Suppliercost));
  t.Add(inttotext(Supplementary));
  t.Add(inttotext(Damaged));
  t.Add(inttotext(Supplementary));
  for (const std::string* s : {&deliveryref, &NewSalesOrder, &Comment, &Supplierref, &OPCcode})
    t.Add(*s);
  return joined(t);
}

void podeliverydefn::decode(const std::string& s) {
  StringList t;
  splitline(s, t, ':');
  std::string* head[] = {&delref, &dellineno, &Ponum, &POlineno, &invencode};
  for (int i = 0; i < 5; ++i) *head[i] = field(t, i);
  delivered = texttoint(field(t, 5));
  SalesOrder = field(t, 6);
  DelDate = field(t, 7);
  Suppliercode = field(t, 8);
  AppliedCode = firstchar(field(t, 9));
  POCost = texttofloat(field(t, 10));
  Suppliercost = texttofloat(field(t, 11));
  Supplementary = texttoint(field(t, 12));
  Damaged = texttoint(field(t, 13));
  Supplementary = texttoint(field(t, 14));  // the later field wins
  std::string* tail[] = {&deliveryref, &NewSalesOrder, &Comment, &Supplierref, &OPCcode};
  for (int i = 0; i < 5; ++i) *tail[i] = field(t, 15 + i);
}

// The text before "=" is the column name and the rest its definition; "After" puts the column
// where the description lists it.
bool tzypodelivery::altertable() {
  StringList lines;
  lines.Add("GLCode=VARCHAR(12) Null After `OPCcode`");
  return Addnewfield(lines, false);
}

// Only delref is set; dellineno, the other part of the key, stays as d holds it, so the caller
// settles it beforehand.
bool tzypodelivery::xfinddelref(const std::string& aref) {
  d.delref = aref;
  return getself();
}

// The number goes in unpadded; makedelnum pads it when the key is built. As in xfinddelref,
// dellineno is left alone.
bool tzypodelivery::finddelnum(int anum) {
  d.delref = inttotext(anum);
  return getself();
}

// Tests for a delivery without knowing its line numbers. Line "0" makes the lowest key of the
// delivery, so the nearest row at or after it is its first line if it has one, and otherwise
// belongs to another delivery. The row found is read into d even when the answer is false.
bool tzypodelivery::delrefexists(const std::string& aref) {
  d.delref = aref;
  d.dellineno = "0";
  if (norows()) return false;
  // An error left from an earlier call would otherwise be able to pass for a failure of this
  // search.
  if (globaljarerror) globaljarerror->clearerror();
  (void)searchkey(0, makekey());  // the nearest row at or after the key
  if (!jarok()) return false;
  readdata();
  // The search may have stopped on a later delivery, so the number itself is compared. aref is not
  // padded here and has to be in the form the Delnum column holds.
  return uppertext(platform::trimmed(d.delref)) == uppertext(platform::trimmed(aref));
}

// Selects all lines of one delivery by the padded first 10 characters of the key, so an unpadded
// number such as "57" will do.
int tzypodelivery::readdelivery(const std::string& adelivery) {
  return rowsof(zyrunsql(*this,
                         [&](const platform::SqlConnection& c) {
                           return "select * from " + sql::ident(tablename) +
                                  " where `Primary` like " +
                                  sql::likeprefix(c, zeropad(adelivery, 10));
                         }),
                *this);
}

// Empty entries are dropped and the others matched against PONum as given, without padding: "12",
// "" and "15" select on two values.
int tzypodelivery::readPOs(const StringList& POnumlist) {
  std::vector<std::string> values;
  for (const std::string& s : POnumlist)
    if (!s.empty()) values.push_back(s);
  // MySQL rejects an empty `in ()` list, so nothing is run here, and the table keeps whatever
  // result it had.
  if (values.empty()) return 0;
  return rowsof(zyrunsql(*this,
                         [&](const platform::SqlConnection& c) {
                           std::string in;
                           for (const std::string& v : values)
                             in += (in.empty() ? "" : ",") + sql::str(c, v);
                           return "select * from " + sql::ident(tablename) +
                                  " where `PONum` in (" + in + ")";
                         }),
                *this);
}

// The order matters: aggregatevalue finds the maximum at index 0 and the minimum at index 1. A
// data set that already has aggregates is left as it is, so repeated calls add no duplicates.
void addminmaxaggregates(tmysqljartable& t, const std::string& maxname,
                         const std::string& minname, const std::string& column) {
  if (!t.cds || t.cds->AggregateCount() > 0) return;
  t.cds->AddAggregate(maxname, "Max(" + column + ")");
  t.cds->AddAggregate(minname, "Min(" + column + ")");
}

// Sets the switch of the whole data set and then that of each aggregate, so both levels agree.
void setaggregatesactive(tmysqljartable& t, bool b) {
  if (!t.cds) return;
  t.cds->SetAggregatesActive(b);
  for (int i = 0; i < t.cds->AggregateCount(); ++i) t.cds->SetAggregateActive(i, b);
}

// Gives -1 for every case without a usable number: no data set, fewer than two aggregates, no
// value, or an exception while reading it. Callers therefore need no handler of their own.
int aggregatevalue(tmysqljartable& t, int index) {
  try {
    if (!t.cds || t.cds->AggregateCount() < 2) return -1;
    const auto value = t.cds->AggregateValue(index);
    return value ? texttoint(*value) : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

void tzypodelivery::MakeAggregates() { addminmaxaggregates(*this, "MaxDelNum", "MinDelNum", "Delnum"); }
void tzypodelivery::SetAggregates(bool b) { setaggregatesactive(*this, b); }
int tzypodelivery::maxvalue() { return aggregatevalue(*this, 0); }
int tzypodelivery::minvalue() { return aggregatevalue(*this, 1); }

// ---- purchase_invoice -----------------------------------------------------------------------

const zytabledesc<purchaseinvoicedefn> tzypurchaseinvoice::description{
    "purchase_invoice",
    {{"Supplier", sqlvarcharnotnull(12), &PI::suppliercode},
     {"Reference", sqlvarcharnull(20), &PI::supplierref},
     {"InvDate", sqlvarcharnull(6), &PI::invoicedate},
     {"TotGoods", sqlfloat(), &PI::totgoods},
     {"TotTax", sqlfloat(), &PI::tottax},
     {"TotDue", sqlfloat(), &PI::totdue},
     {"Status", sqlcharnull(1), &PI::invstatus},
     {"Combined", sqltype("VARCHAR(32)"), &PI::combined, zykey},
     {"Matchuser", sqlvarcharnull(12), &PI::matchuser},
     {"Createdby", sqlvarcharnull(12), &PI::createdby}},
    {zyindex("Supplier", {"Supplier"}), zyindex("Reference", {"Reference"})}};

// The code is upper-cased and filled with spaces to 12, then the reference follows unchanged:
// "ab1" and "INV7" give "AB1", nine spaces, "INV7". With a reference of up to 20 characters this
// fills the 32 of the Combined column.
std::string purchaseinvoicedefn::combinedkey(const std::string& code, const std::string& ref) {
  return upperfixed(code, 12, ' ') + ref;
}

std::string purchaseinvoicedefn::makecombined() {
  combined = combinedkey(suppliercode, supplierref);
  return combined;
}

std::string purchaseinvoicedefn::encode() const {
  StringList t;
  t.Add(suppliercode);
  t.Add(supplierref);
  t.Add(invoicedate);
  t.Add(floattotext(totgoods));
  t.Add(floattotext(tottax));
  t.Add(floattotext(totdue));
  t.Add(chartext(invstatus));
  return joined(t);
}

// combined is not part of the line and keeps its earlier value; beforestore rebuilds it once it no
// longer fits the supplier and reference read here.
void purchaseinvoicedefn::decode(const std::string& s) {
  StringList t;
  splitline(s, t, ':');
  suppliercode = field(t, 0);
  supplierref = field(t, 1);
  invoicedate = field(t, 2);
  totgoods = texttofloat(field(t, 3));
  tottax = texttofloat(field(t, 4));
  totdue = texttofloat(field(t, 5));
  invstatus = firstchar(field(t, 6));
}

// A failed upgrade step is only logged and the opening goes on; the result is the open state after
// the last attempt.
bool tzypurchaseinvoice::openprimary(const std::string& dbname) {
  // An older layout is brought up to date on the first column (it may lack the key column).
  if (!opencolumn(dbname, 0)) return TableOpen;
  // Fewer than 8 columns means Combined is not there yet. The table is opened again afterwards so
  // that the next check counts the new column: 7 columns become 8 here, and altertable then adds
  // the two user columns.
  if (numberoffields() < 8) {
    if (!AddPrimary()) Quicklog("Combined key not added " + lasterrmess());
    close();
    if (!opencolumn(dbname, 0)) return TableOpen;
  }
  if (numberoffields() < fullcolumns) {
    if (!altertable()) Quicklog("User columns not added " + lasterrmess());
  }
  // Up to here the table was open on its first column; lookups by combined key need it open on the
  // key column.
  close();
  opencolumn(dbname, keycolumn);
  return TableOpen;
}

bool tzypurchaseinvoice::AddPrimary() {
  // While table definitions have to wait, nothing is altered, and the reason is left in
  // globaljarerror for the caller to report.
  if (definitionwaits()) {
    if (globaljarerror) globaljarerror->seterror(jarerrSql, definitionwaiting("adding its combined key"));
    return false;
  }
  // The order of the three statements is fixed: the column must exist before it is filled, and it
  // must be filled before it becomes the primary key, which allows neither nulls nor duplicates.
  // coalesce is needed because concat gives null as soon as one part is null.
  const std::string t = sql::ident(tablename);
  // The padded key, as new rows get it, so that no two invoices of the old form collide.
  const std::string statements[] = {
      "ALTER TABLE " + t + " ADD COLUMN `Combined` VARCHAR(32) AFTER `Status`",
      "UPDATE " + t +
          " SET `Combined` = concat(rpad(upper(`Supplier`), 12, ' '), coalesce(`Reference`, ''))",
      "ALTER TABLE " + t + " ADD PRIMARY KEY (`Combined`)"};
  // Stops at the first failure. MySQL commits each ALTER TABLE by itself, so steps already done
  // stay done.
  for (const std::string& s : statements)
    if (!ExecSQL(s, false)) return false;
  return true;
}

bool tzypurchaseinvoice::altertable() {
  StringList lines;
  lines.Add("MatchUser=VARCHAR(12) Null");
  lines.Add("Createdby=VARCHAR(12) Null");
  return Addnewfield(lines, false);
}

// A row read under the old key form keeps that key, so storing it goes back to the same row. The
// key is made anew only when it fits neither form, as for a new invoice or a changed supplier or
// reference.
void tzypurchaseinvoice::beforestore() {
  if (d.combined != purchaseinvoicedefn::combinedkey(d.suppliercode, d.supplierref) &&
      d.combined != purchaseinvoicedefn::oldcombinedkey(d.suppliercode, d.supplierref))
    d.makecombined();
}

// The padded key is tried first, then the old form, so rows stored under either are found.
bool tzypurchaseinvoice::getself() {
  if (findkey(purchaseinvoicedefn::combinedkey(d.suppliercode, d.supplierref))) return true;
  return findkey(purchaseinvoicedefn::oldcombinedkey(d.suppliercode, d.supplierref));
}

// The first key form that yields a row wins and its result stays in the table. A selection that
// fails counts like one without rows, so false does not tell the two apart.
bool tzypurchaseinvoice::readinvoice(const std::string& asuppcode,
                                     const std::string& asuppinvoice) {
  for (const std::string& key : {purchaseinvoicedefn::combinedkey(asuppcode, asuppinvoice),
                                 purchaseinvoicedefn::oldcombinedkey(asuppcode, asuppinvoice)}) {
    const bool ran = zyrunsql(*this, [&](const platform::SqlConnection& c) {
      return "select * from " + sql::ident(tablename) + " where `Combined` = " + sql::str(c, key);
    });
    if (ran && numberofrecords() > 0) return true;
  }
  return false;
}

// ---- purchase_invoice_lines -----------------------------------------------------------------

const zytabledesc<purchaseinvoicelinesdefn> tzypurchaseinvoicelines::description{
    "purchase_invoice_lines",
    {{"Combined", sqlvarcharnotnull(46), lineskey(), zykey},
     {"Supplier", sqlvarcharnull(12), &PL::suppliercode},
     {"Reference", sqlvarcharnull(20), &PL::supplierref},
     {"Delnum", sqlvarcharnull(10), &PL::Delref},
     {"Delline", sqlvarcharnull(4), &PL::Delline},
     {"InvQty", sqlfloat(), &PL::InvQty},
     {"InvCost", sqlfloat(), &PL::InvCost},
     {"InvDue", sqlfloat(), &PL::InvTotal},
     {"InvTax", sqlfloat(), &PL::InvTax}}};

// Borrows the delivery record to pad the last part exactly as a delivery's own key: 12 for the
// supplier, 20 for the reference and 14 for delivery and line make the 46 characters of the
// column. A change to podeliverydefn::makeprimary would change these keys too.
std::string purchaseinvoicelinesdefn::makeprimary() const {
  podeliverydefn line;
  line.delref = Delref;
  line.dellineno = Delline;
  return upperfixed(suppliercode, 12, ' ') + upperfixed(supplierref, 20, ' ') + line.makeprimary();
}

bool tzypurchaseinvoicelines::altertable() {
  StringList lines;
  lines.Add("InvTax=FLOAT Null After `InvDue`");
  return Addnewfield(lines, false);
}

// Matches the Supplier and Reference columns, not the combined key, so both values are passed as
// stored, without padding. The record count is asked only if the selection ran.
bool tzypurchaseinvoicelines::readinvoice(const std::string& asuppcode,
                                          const std::string& asuppinvoice) {
  return zyrunsql(*this, [&](const platform::SqlConnection& c) {
           return "select * from " + sql::ident(tablename) + " where `Supplier` = " +
                  sql::str(c, asuppcode) + " and `Reference` = " + sql::str(c, asuppinvoice);
         }) &&
         numberofrecords() > 0;
}

// Unlike readdelivery, the number is not padded: it must have the form the Delnum column holds.
bool tzypurchaseinvoicelines::readinvoicebydelivery(const std::string& adelnum) {
  return zyrunsql(*this, [&](const platform::SqlConnection& c) {
           return "select * from " + sql::ident(tablename) + " where `Delnum` = " +
                  sql::str(c, adelnum);
         }) &&
         numberofrecords() > 0;
}
