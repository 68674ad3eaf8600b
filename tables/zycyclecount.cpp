/*
 * Builds the keys and statements of two stock tables whose rows are picked by the leading part or
 * the range of one text key. Each read method leaves its rows in the object's result set and
 * returns their number, so 0 stands for a failed statement as well as for no rows. The lowest and
 * highest count numbers are then found by walking that result set, without a further query.
 * Deleting a consignment ends with a fresh load, so the result set follows the table.
 */
#include "tables/zycyclecount.h"

#include <algorithm>
#include <cmath>

#include "base/qzrstrings.h"
#include "platform/sqlhelpers.h"
#include "tables/zysqltext.h"

namespace sql = platform::sql;

namespace {

using C = CycleCountdefn;
using K = consignmentdefn;

// Reading keeps the stored key text as it is; writing ignores keyval and builds the key from
// countnum and linenum, so a change to keyval alone is not stored.
zyconvert<C> countkey() {
  return {[](C& r, const std::string& s) { r.keyval = s; },
          [](const C& r) { return r.makekeystr(); }};
}
// The table has no columns of its own for the consignment and the inventory code: the key is where
// both are kept, so reading has to split it.
zyconvert<K> consignkey() {
  return {[](K& r, const std::string& s) { r.decodekey(s); },
          [](const K& r) { return r.makekey(); }};
}

}  // namespace

// ---- cycle counts ---------------------------------------------------------------------------

const zytabledesc<CycleCountdefn> tzycyclecount::description{
    "cyclecount",
    {{"Keyval", sqlvarcharnotnull(12), countkey(), zykey},
     {"Countnum", sqltype("INT(5) NULL DEFAULT 0"), &C::countnum},
     {"Linenum", sqltype("INT(5) NULL DEFAULT 0"), &C::linenum},
     {"Status", sqlcharnull(1), &C::Status},
     {"Location", sqlvarcharnull(12), &C::Location},
     {"Datetime", sqlcharnull(12), &C::Datetime},
     {"User", sqlvarcharnull(12), &C::User},
     {"Invcode", sqlvarcharnull(24), &C::Invcode},
     {"InvDescrip", sqlvarcharnull(60), &C::InvDescrip},
     {"InvOPC", sqlvarcharnull(16), &C::InvOPC},
     {"Prodcode", sqlvarcharnull(20), &C::Prodcode},
     {"Prod1", sqlvarcharnull(6), &C::Prod1},
     {"Prod2", sqlvarcharnull(6), &C::Prod2},
     {"Prod3", sqlvarcharnull(6), &C::Prod3},
     {"Prod4", sqlvarcharnull(6), &C::Prod4},
     {"Counted", sqltype("INT(5) NULL DEFAULT 0"), &C::Counted},
     {"CountDate", sqlcharnull(12), &C::CountDate},
     {"ExpLevel", sqltype("INT(5) NULL DEFAULT 0"), &C::ExpLevel}},
    {}};

std::string CycleCountdefn::makecountstr(int count) { return zeropad(std::to_string(count), 9); }
std::string CycleCountdefn::makelinestr(int line) { return zeropad(std::to_string(line), 3); }

int CycleCountdefn::accuracy() const {
  // Nothing counted where nothing was expected is full agreement; a zero on one side alone is
  // none.
  if (Counted == 0 || ExpLevel == 0) return Counted == 0 && ExpLevel == 0 ? 10000 : 0;
  if (Counted == ExpLevel) return 10000;
  // 64 bits, because the product with 10000 leaves the range of a 32-bit int from 214749 upwards.
  const std::int64_t low = std::min<std::int64_t>(Counted, ExpLevel);
  const std::int64_t high = std::max<std::int64_t>(Counted, ExpLevel);
  // low * 10000 / high rounded to the nearest, halves to even, in whole numbers.
  const std::int64_t num = low * 10000;
  std::int64_t q = num / high;
  const std::int64_t r = num % high;
  // Counts 2 and 3 give 6666 remainder 2, and 4 > 3 rounds up to 6667. Exact halves: 1 and 32 give
  // 312 remainder 16 and stay at the even 312, while 3 and 32 give 937 remainder 16 and go to 938.
  // Division cuts toward zero, so a negative quotient is rounded by stepping down.
  if (2 * std::llabs(r) > std::llabs(high) ||
      (2 * std::llabs(r) == std::llabs(high) && (q % 2) != 0))
    q += ((num < 0) != (high < 0)) ? -1 : 1;
  return static_cast<int>(q);
}

int tzycyclecount::loadactive() {
  const bool ran = zyrunsql(*this, [&](const platform::SqlConnection&) {
    // A row whose Status is NULL fails this comparison in SQL and is left out.
    return "select * from " + sql::ident(tablename) + " where `Status` < 2";
  });
  return ran ? numberofrecords() : 0;
}

int tzycyclecount::readcount(int pCountnum) {
  const bool ran = zyrunsql(*this, [&](const platform::SqlConnection& c) {
    // The prefix is the full nine characters, so count 4 does not also match the lines of count
    // 42.
    return "select * from " + sql::ident(tablename) + " where `Keyval` like " +
           sql::likeprefix(c, CycleCountdefn::makecountstr(pCountnum));
  });
  return ran ? numberofrecords() : 0;
}

int tzycyclecount::readcounts(int fromCount, int toCount) {
  if (fromCount < 0) fromCount = 0;
  const std::string from = CycleCountdefn::makecountstr(fromCount) + "000";
  const std::string to = CycleCountdefn::makecountstr(toCount) + "999";
  const bool ran = zyrunsql(*this, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where `Keyval` >= " + sql::str(c, from) +
           " and `Keyval` <= " + sql::str(c, to);
  });
  return ran ? numberofrecords() : 0;
}

bool tzycyclecount::countrange(int& low, int& high) {
  if (!aggregatesmade || !aggregateson || !cds || !cds->Active() || numberofrecords() < 1)
    return false;
  // The walk reads each row into d, so the caller's record is set aside here and put back
  // afterwards.
  const CycleCountdefn saved = d;
  bool any = false;
  WhileNotEOF([&] {
    readdata();
    // The first row sets both bounds whatever they held; otherwise the callers' starting 0 would
    // stay as the lowest. Counts 12, 7 and 30 end as 7 and 30.
    if (!any || d.countnum > high) high = d.countnum;
    if (!any || d.countnum < low) low = d.countnum;
    any = true;
  });
  d = saved;
  return any;
}

// Nothing is cached: this and minvalue each walk the whole result set again.
int tzycyclecount::maxvalue() {
  int low = 0, high = 0;
  return countrange(low, high) ? high : -1;
}

int tzycyclecount::minvalue() {
  int low = 0, high = 0;
  return countrange(low, high) ? low : -1;
}

// ---- consignment ----------------------------------------------------------------------------

const zytabledesc<consignmentdefn> tzyconsignment::description{
    "consignment",
    {{"Keyval", sqlvarcharnotnull(40), consignkey(), zykey},
     {"Level", sqltype("INT(5) NULL DEFAULT 0"), &K::level},
     {"Cost", sqltype("FLOAT NULL DEFAULT 0"), &K::cost}},
    {}};

// "C1*AB*2" gives consignment "C1" and code "AB*2". The code may hold a "*", but a consignment
// name must not, or it comes back split in the wrong place.
void consignmentdefn::decodekey(const std::string& s) {
  const auto star = s.find('*');
  if (star == std::string::npos) {
    consignment.clear();
    invencode = s;
    return;
  }
  consignment = s.substr(0, star);
  invencode = s.substr(star + 1);
}

int tzyconsignment::readconsignment(const std::string& acode) {
  const bool ran = zyrunsql(*this, [&](const platform::SqlConnection& c) {
    // The "*" closes the name, so "C1" does not pick up the rows of "C10".
    return "select * from " + sql::ident(tablename) + " where `Keyval` like " +
           sql::likeprefix(c, acode + "*");
  });
  return ran ? numberofrecords() : 0;
}

bool tzyconsignment::loadconsignmentdata(const std::string& acode) {
  if (consignloaded == acode) return true;
  const bool found = readconsignment(acode) > 0;
  consignloaded = acode;
  return found;
}

bool tzyconsignment::deleteconsignment(const std::string& acode) {
  std::string text;
  const bool result =
      zybuildsql(*this, text,
                 [&](const platform::SqlConnection& c) {
                   return "delete from " + sql::ident(tablename) + " where `Keyval` like " +
                          sql::likeprefix(c, acode + "*");
                 }) &&
      ExecSQL(text, true);
  // The text is kept outside the builder so that the statement logged is the one that ran; a
  // failed one is not logged.
  if (result) updatelogging(text, true);
  consignloaded.clear();  // the rows loaded before are gone: ask again
  (void)loadconsignmentdata(acode);
  // Tells of the deletion alone; the outcome of the reload is dropped.
  return result;
}
