/*
 * Holds the sales lines of jobs, converts them to and from comma-delimited text, and loads them by
 * job number. Opening checks the width of Product and, if it is too narrow, widens it and makes
 * the selection again. decodesalesdata and encodesalesdata must keep the same field order, and
 * addsalesdata relies on the first of them to total lines.
 */
#include "tables/zysales.h"

#include <optional>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"

namespace {

// The whole number of the text (trimmed; an optional sign and decimal digits).
std::optional<std::int64_t> wholenumber(const std::string& text) {
  // A lone sign or an empty text leaves no digits and gives no number. The limit of 18 digits
  // keeps stoll within 64 bits, so it cannot throw for a long text.
  const std::string t = platform::trimmed(text);
  std::size_t i = t.empty() || (t[0] != '-' && t[0] != '+') ? 0 : 1;
  if (i >= t.size() || t.size() - i > 18) return std::nullopt;
  for (std::size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return std::nullopt;
  return std::stoll(t);
}

}  // namespace

// ---- The row record -----------------------------------------------------------------------------

void salesdefn::clear() {
  *this = salesdefn{};
  // These two differ from the member defaults of 0, so they must be set after the assignment
  // above.
  ordertype = u' ';
  Target = -1;
}

void salesdefn::decodesalesdata(const std::string& s) {
  clear();
  StringList f;
  splitline(s, f, ',');
  jobno = listitem(f, 0);
  customer = listitem(f, 1);
  product = listitem(f, 2);
  entered = texttoint(listitem(f, 3));
  sent = texttoint(listitem(f, 4));
  qty = texttoint(listitem(f, 5));
  list = texttofloat(listitem(f, 6));
  nett = texttofloat(listitem(f, 7));
  cost = texttofloat(listitem(f, 8));
  ordertype = firstchar(listitem(f, 9));
  Target = texttoint(listitem(f, 10));
  Source = listitem(f, 11);
}

// An ordertype of 0 is written as an empty field, which keeps Target and Source at positions 10
// and 11 for decodesalesdata.
std::string salesdefn::encodesalesdata() const {
  std::string line;
  for (const std::string& field :
       {jobno, customer, product, inttotext(entered), inttotext(sent), inttotext(qty),
        floattotext(list), floattotext(nett), floattotext(cost),
        ordertype ? platform::utf16to8(std::u16string(1, ordertype)) : std::string(),
        inttotext(Target), Source})
    addfield(line, field, ',');
  return line;
}

// Only the quantity and the three amounts are added: qty 2 and a line with qty 3 give 5, while
// job, customer, dates and the rest stay those of this record.
bool salesdefn::addsalesdata(const std::string& s) {
  salesdefn other;
  other.decodesalesdata(s);
  qty += other.qty;
  list += other.list;
  nett += other.nett;
  cost += other.cost;
  return true;
}

// ---- The table ----------------------------------------------------------------------------------

bool tzysales::createsalestable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

// Field(2) is Product, so its place in the description must not move. The result after widening is
// that of the second opening; if the change failed, the column is still narrow and the next
// opening tries again.
bool tzysales::opencolumn(const std::string& dbname, int colno) {
  bool result = open(dbname, zytablename, colno);
  if (result && cds && cds->FieldCount() > 2 && cds->Field(2).Size < productwidth) {
    altertable();
    close();
    limitcount = -1;
    opensql.clear();  // the selection is made again, without the row limit
    result = open(dbname, zytablename, colno);
  }
  if (result && colno == 0 && cds) cds->SetIndexFieldNames("Job");
  return result;
}

void tzysales::altertable() {
  if (!ExecSQL(widenproduct, true)) Quicklog("Product not widened " + lasterrmess());
}

// The number goes into the query rather than the text, so " 00123" finds job 123.
bool tzysales::loadjobdata(const std::string& ajobno) {
  const std::optional<std::int64_t> job = wholenumber(ajobno);
  if (!job) {
    clearcds();  // no lines of an earlier job are left to be taken for this one
    return false;
  }
  return runsql("select * from " + platform::sql::ident(tablename) +
                " where `Job` = " + platform::sql::num(*job));
}

const zytabledesc<salesdefn> tzysales::description{
    "sales",
    {{"Job", sqltype("INT(10) NOT NULL"), &salesdefn::jobno},
     {"Customer", sqlcharnull(10), &salesdefn::customer},
     {"Product", sqlcharnull(32), &salesdefn::product},
     {"Entered", sqltype("INT(10) NULL DEFAULT NULL"), &salesdefn::entered},
     {"Sent", sqltype("INT(10) NULL DEFAULT NULL"), &salesdefn::sent},
     {"Qty", sqltype("INT(10) NULL DEFAULT NULL"), &salesdefn::qty},
     {"List", sqltype("FLOAT NULL DEFAULT NULL"), &salesdefn::list},
     {"Nett", sqltype("FLOAT NULL DEFAULT NULL"), &salesdefn::nett},
     {"Cost", sqltype("FLOAT NULL DEFAULT NULL"), &salesdefn::cost},
     {"Ordertype", sqlcharnull(1), &salesdefn::ordertype},
     {"Target", sqltype("SMALLINT(10) NULL DEFAULT NULL"), &salesdefn::Target},
     {"Source", sqlcharnull(3), &salesdefn::Source}},
    {zyindex("Index 1", {"Job"}), zyindex("Index 2", {"Customer"}),
     zyindex("Index 3", {"Product"})}};
