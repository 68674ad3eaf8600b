/*
 * Stores invoices, works out their totals and reserves invoice numbers. Opening on the order id
 * first upgrades the columns and then sees to the number index; secondaryopened records which
 * column the table was opened on, and getself picks its key by it. Reserving a number means
 * finding a free one, inserting the order's row with it, flushing, and then counting the rows that
 * carry it. The number search and the selections share one set of held rows, so rows loaded
 * earlier do not survive a reservation.
 */
#include "tables/zyinvoice.h"

#include <limits>

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "tables/zysqltext.h"
#include "tables/zytablehelpers.h"

namespace sql = platform::sql;

namespace {

// The first character of a method text, as text.
std::string firstcharacter(const std::string& text) { return chartext(firstchar(text)); }

}  // namespace

// Postage joins the taxable totals only when it has both a value and a rate. Goods 100, VAT 20,
// postage 5 and postage VAT 1 give 105 and 21; with a rate of 0 the totals are 100 and 20.
void invoicedefn::settotals() {
  goodsvalue = beforevat;
  goodstaxvalue = vatvalue;
  if (postvalue != 0 && postrate != 0) {
    totaltaxable = postvalue + beforevat;
    totaltaxvalue = vatvalue + postvatvalue;
  } else {
    totaltaxable = beforevat;
    totaltaxvalue = vatvalue;
  }
}

bool tzyinvoice::createinvoicetable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzyinvoice::openprimary(const std::string& dbname) {
  // Position 3, counted from 0, is OrderId. The result is taken from TableOpen, so an index that
  // could not be added does not by itself turn the open into a failure.
  openandupgrade(dbname, 3, currentcolumns);
  ensureinvoiceindex();
  secondaryopened = false;
  return TableOpen;
}

bool tzyinvoice::opensecondary(const std::string& dbname) {
  // Set before the open so that getself asks for the number from then on; position 5 is Invoice.
  // The unique index is not checked on this path.
  secondaryopened = true;
  return opencolumn(dbname, 5);
}

bool tzyinvoice::altertable() {
  // These seven lines must keep the order of the last seven description entries, since the columns
  // are matched by position and not by name.
  return Addnewfield(
      {"PaidStatus=CHAR(1) DEFAULT '0'", "InvoiceMethod=CHAR(1) DEFAULT '0'",
       "PostValue=Float NULL DEFAULT '0'", "PostTaxRate=SMALLINT(5) NULL DEFAULT '0'",
       "PostTaxValue=Float NULL DEFAULT '0'", "Splitover=SMALLINT(5) NULL DEFAULT '0'",
       "Dueby=VARCHAR(6) NULL DEFAULT ''"},
      false);
}

void tzyinvoice::ensureinvoiceindex() {
  if (!TableOpen || hasindexon(*this, "Invoice", true)) return;
  // Inside the program's transaction the index waits for a later open: the allocation's check
  // after each insert keeps new numbers apart meanwhile.
  if (definitionwaits()) {
    Quicklog(definitionwaiting("the unique invoice index") + " (added at a later open)");
    return;
  }
  std::string plain;  // an older, non-unique index on the number
  // Only an index on the number alone is replaced; one that spans further columns is left as it
  // is.
  for (const platform::SqlIndexDef& def : cds->IndexDefs())
    if (!def.Client && def.FieldList.size() == 1 && platform::sametext(def.FieldList[0], "Invoice"))
      plain = def.Name;
  // Drop and add go in one statement, so when duplicate numbers make the server refuse it, the
  // older index is still in place.
  std::string statement = "ALTER TABLE " + sql::ident(tablename);
  if (!plain.empty()) statement += " DROP INDEX " + sql::ident(plain) + ",";
  statement += " ADD UNIQUE INDEX `InvoiceIndex` (`Invoice`)";
  try {
    cds->Connection()->Library().Execute(statement);
  } catch (const std::exception& e) {
    // Stored rows share a number: the table keeps (or gets) the plain index, and the
    // allocation's check after each insert keeps new numbers apart.
    if (globaljarsession) globaljarsession->log(tablename + " unique invoice index " + e.what());
    // A table that had a plain index kept it through the refusal; only one without needs it added
    // here.
    if (plain.empty() && !Addnewindex("InvoiceIndex", "Invoice"))
      Quicklog("InvoiceIndex not added " + lasterrmess());
  }
  // The statement went straight to the server, so the data set has to read its index list again.
  cds->RefreshIndexDefs();
}

bool tzyinvoice::getself() {
  setkeys(secondaryopened ? inttotext(d.invoice) : makekey());
  return findkey();
}

void tzyinvoice::aftermap() { d.settotals(); }

void tzyinvoice::beforestore() {
  // Untaxed postage counts too: 100 + 20 + 5 + 0 is stored as 125. A value the caller put in
  // invoice_value is overwritten.
  d.invoice_value = d.beforevat + d.vatvalue + d.postvalue + d.postvatvalue;
}

// ---- Invoice numbers ------------------------------------------------------------------------

bool tzyinvoice::select(const std::function<std::string(const platform::SqlConnection&)>& build) {
  // True means that the query ran, not that it found something, so callers test the number of rows
  // themselves.
  std::string text;
  if (!zybuildsql(*this, text, build)) return false;
  return runsql(text);
}

// Keeps the candidate when no row has it, otherwise jumps past the highest stored number and tests
// again. Gaps are not filled: with 101 taken and 250 the highest, 101 becomes 251.
bool tzyinvoice::firstfreenumber(std::int64_t& candidate) {
  for (int n = 0; n < maxallocationattempts; ++n) {
    // The stored number is an int. The wider candidate can step past the int maximum without
    // overflowing and is turned away here.
    if (candidate < 1 || candidate > std::numeric_limits<int>::max()) return false;
    repeatlastsql = true;
    if (!select([&](const platform::SqlConnection&) {
          return "select * from " + sql::ident(tablename) +
                 " where `Invoice` = " + sql::num(candidate);
        }))
      return false;
    if (numberofrecords() == 0) return true;
    repeatlastsql = true;
    const std::string table = sql::ident(tablename);
    // Fetches the whole row that holds the maximum, because readdata maps by position and a lone
    // MAX column would not fit. This overwrites d, which allocatenextnumber clears afterwards.
    if (!select([&](const platform::SqlConnection&) {
          return "SELECT * FROM " + table + " WHERE " + table +
                 ".`Invoice` IN (SELECT  MAX(`Invoice`) as `Invoice` FROM " + table + ")";
        }) ||
        !gotofirst())
      return false;
    readdata();
    candidate = static_cast<std::int64_t>(d.invoice) + 1;
  }
  return false;
}

// A query that fails gives false, just like an order without a row.
bool tzyinvoice::orderhasrow(const std::string& porderid) {
  repeatlastsql = true;
  return select([&](const platform::SqlConnection& c) {
           return "select * from " + sql::ident(tablename) +
                  " where `OrderId` = " + sql::str(c, porderid);
         }) &&
         numberofrecords() > 0;
}

int tzyinvoice::rowswithnumber(std::int64_t number, bool& oursonly, const std::string& porderid) {
  oursonly = false;
  repeatlastsql = true;
  if (!select([&](const platform::SqlConnection&) {
        return "select * from " + sql::ident(tablename) + " where `Invoice` = " + sql::num(number);
      }))
    return 0;
  // Stays true when no row comes back, so the caller must look at the count as well. Field 3 is
  // OrderId.
  oursonly = true;
  WhileNotEOF([&] {
    if (!platform::sametext(getfield(3), porderid)) oursonly = false;
  });
  return numberofrecords();
}

std::int64_t tzyinvoice::allocatenextnumber(std::int64_t currno, std::string porderid) {
  // 0 can stand for failure because firstfreenumber accepts no number below 1.
  if (!TableOpen || porderid.empty()) return 0;
  std::int64_t candidate = currno + 1;
  for (int attempt = 0; attempt < maxallocationattempts; ++attempt) {
    if (!firstfreenumber(candidate)) return 0;
    cleardata();
    d.orderid = porderid;
    d.invoice = static_cast<int>(candidate);
    // The row has to reach the server before the number counts as reserved; a row held only
    // locally would keep nobody else from taking it.
    if (!(add_data() && forceflush())) {
      // Refused: the order has its row already, or another workstation stored this number
      // first (the next round finds it taken).
      cancelupdates();
      if (orderhasrow(porderid)) return 0;
      continue;
    }
    bool oursonly = false;
    // A count that could not be read comes back as 0 and also leads to the deletion, so an
    // unconfirmed number is not handed out.
    if (rowswithnumber(candidate, oursonly, porderid) == 1 && oursonly) return candidate;
    // A table without the unique index let another order store the same number: this order
    // gives it up and takes the next free one.
    std::string text;
    // Order id and number are both in the condition, so the other order keeps its row. The
    // candidate is unchanged: the next round finds it taken and moves past the highest number.
    if (!zybuildsql(*this, text,
                    [&](const platform::SqlConnection& c) {
                      return "delete from " + sql::ident(tablename) +
                             " where `OrderId` = " + sql::str(c, porderid) +
                             " and `Invoice` = " + sql::num(candidate);
                    }) ||
        !ExecSQL(text, true))
      return 0;
  }
  return 0;
}

// ---- Selections -------------------------------------------------------------------------------

bool tzyinvoice::loadinvoicesforcustomer(const std::string& cusno) {
  // Goes by the start of the order id, where the customer account stands, and not by the two
  // account columns.
  return select([&](const platform::SqlConnection& c) {
           return "select * from " + sql::ident(tablename) + " where `OrderId` like " +
                  sql::likeprefix(c, cusno);
         }) &&
         numberofrecords() > 0;
}

bool tzyinvoice::loadallinvoicesforcustomer(const std::string& cusno) {
  return select([&](const platform::SqlConnection& c) {
           // Either account column may match, and it must match in full, so this can also find
           // rows whose order id begins with another account.
           return "select * from " + sql::ident(tablename) +
                  " where `DelAcount`=" + sql::str(c, cusno) +
                  " or `InvAccount`=" + sql::str(c, cusno);
         }) &&
         numberofrecords() > 0;
}

bool tzyinvoice::loadinvoicesforadate(const std::string& ayymmdd, const std::string& pInvMethod) {
  return select([&](const platform::SqlConnection& c) {
           std::string s = "select * from " + sql::ident(tablename) +
                           " where `InvoiceDate` = " + sql::str(c, yymmddparam(ayymmdd));
           // The column holds one character, so a method text "Post" is compared as "P".
           if (!pInvMethod.empty())
             s += " and InvoiceMethod = " + sql::str(c, firstcharacter(pInvMethod));
           return s;
         }) &&
         numberofrecords() > 0;
}

bool tzyinvoice::loadinvoicesforadaterange(const std::string& fromdate, const std::string& todate,
                                           const std::string& pInvMethod) {
  return select([&](const platform::SqlConnection& c) {
           // Both end dates belong to the range. The column is text, and yymmdd sorts by date
           // within a century because the year comes first.
           std::string s = "select * from " + sql::ident(tablename) +
                           " where `InvoiceDate` >= " + sql::str(c, yymmddparam(fromdate)) +
                           " and `InvoiceDate` <= " + sql::str(c, yymmddparam(todate));
           if (!pInvMethod.empty())
             s += " and InvoiceMethod = " + sql::str(c, firstcharacter(pInvMethod));
           return s;
         }) &&
         numberofrecords() > 0;
}

bool tzyinvoice::loadinvoice(std::int64_t invno) {
  return select([&](const platform::SqlConnection& c) {
           return "select * from " + sql::ident(tablename) +
                  " where `Invoice` = " + sql::str(c, sql::num(invno));
         }) &&
         numberofrecords() > 0;
}

int tzyinvoice::loadjobsforaninvoice(std::int64_t invoicenum) {
  // 0 covers both a failed query and a number without rows.
  if (!select([&](const platform::SqlConnection&) {
        return "select * from " + sql::ident(tablename) +
               " where `invoice` = " + sql::num(invoicenum);
      }))
    return 0;
  return numberofrecords();
}

// Positions are used elsewhere: 3 and 5 for opening, 3 in rowswithnumber, and the last seven in
// altertable. Moving an entry breaks those, and the 22 entries have to agree with currentcolumns.
const zytabledesc<invoicedefn> tzyinvoice::description{
    "invoice",
    {{"Jobnum", sqlint(10), &invoicedefn::jobnum},
     {"DelAcount", sqlvarcharnull(10), &invoicedefn::delaccount},
     {"InvAccount", sqlvarcharnull(10), &invoicedefn::invaccount},
     {"OrderId", sqlvarchar(40), &invoicedefn::orderid, zykey},
     {"InvoiceDate", sqlvarcharnull(6), &invoicedefn::invoicedate},
     {"Invoice", sqlint(10), &invoicedefn::invoice},
     {"Source", sqlcharnull(1), &invoicedefn::invoicesource},
     {"BeforeVAT", sqlfloat(), &invoicedefn::beforevat},
     {"VATRate", sqlint(4), &invoicedefn::vatrate},
     {"VATValue", sqlfloat(), &invoicedefn::vatvalue},
     {"InvoiceValue", sqlfloat(), &invoicedefn::invoice_value},
     {"SettDisc", sqlint(4), &invoicedefn::settdisc},
     {"Settval", sqlfloat(), &invoicedefn::settdiscval},
     {"SettDiscDate", sqlvarcharnull(6), &invoicedefn::settdiscdate},
     {"InvLines", sqllongtext(), &invoicedefn::invlines},
     {"PaidStatus", sqlcharnull(1), &invoicedefn::PaidStatus},
     {"Invoicemethod", sqlcharnull(1), &invoicedefn::Invoicemethod},
     {"PostValue", sqlfloat(), &invoicedefn::postvalue},
     {"PostVATRate", sqlint(4), &invoicedefn::postrate},
     {"PostVATValue", sqlfloat(), &invoicedefn::postvatvalue},
     {"Splitby", sqlint(4), &invoicedefn::splitover},
     {"Dueby", sqlvarcharnull(6), &invoicedefn::dueby}}};
