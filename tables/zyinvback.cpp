/*
 * Maps two tables to records: back-ordered job lines, and stock quantities allocated to job lines.
 * The descriptions tie columns to record members, and the read methods replace the table's current
 * result set with a selection and return its row count, 0 also when the query fails. Writing
 * centres on loadallocation, which turns a list of key=quantity lines into rows, either for one
 * job or for the whole allocation table. New rows go through addallocation, which fills the shared
 * record d before adding, so whatever d held before is lost.
 */
#include "tables/zyinvback.h"

#include <map>

#include "base/qzrdates.h"
#include "base/qzrstrings.h"
#include "platform/sqlhelpers.h"
#include "tables/zysqltext.h"

namespace sql = platform::sql;

namespace {

using B = invbackdefn;
using A = invallocdefn;

// Job number and line number have no columns of their own in this table, so reading a row must
// split them back out of the key.
zyconvert<B> backkey() {
  return {[](B& r, const std::string& s) { r.decodeJobnumLineno(s); },
          [](const B& r) { return r.makeJobnumLineno(); }};
}
// Decoding does nothing because inventory code, job and line are read from their own columns; the
// key is only built from them on writing.
zyconvert<A> allockey() {
  return {[](A&, const std::string&) {}, [](const A& r) { return r.makeInvenJobLineno(); }};
}

}  // namespace

// ---- back orders ----------------------------------------------------------------------------

const zytabledesc<invbackdefn> tzyinvback::description{
    "inv_back",
    {{"JobnumLineno", sqlvarcharnotnull(15), backkey(), zykey},
     {"Status", sqltype("INT(5) NULL DEFAULT 0"), &B::backstatus},
     {"Customer", sqlvarcharnull(10), &B::customer},
     {"Entrydate", sqlcharnull(6), &B::entrydate},
     {"Productcode", sqlvarcharnull(30), &B::productcode},
     {"Descrip", sqlvarcharnull(60), &B::productdescrip},
     {"Subdescrip", sqlvarcharnull(40), &B::productsubdescrip},
     {"Invencode", sqlvarcharnull(40), &B::invencode},
     {"Origqty", sqltype("INT(5) NULL DEFAULT 0"), &B::origqty},
     {"Backorder", sqltype("INT(5) NULL DEFAULT 0"), &B::backorder},
     {"Listprice", sqltype("FLOAT NULL DEFAULT 0"), &B::listprice},
     {"Discount", sqltype("INT(5) NULL DEFAULT 0"), &B::discount},
     {"Category", sqlvarcharnull(3), &B::category},
     {"Linereference", sqlvarcharnull(20), &B::linerefer},
     {"PONum", sqlvarcharnull(12), &B::ponum},
     {"Created", sqlvarcharnull(10), &B::created}},
    {zyindex("Index 2", {"Invencode"})}};

void invbackdefn::decodeJobnumLineno(const std::string& s) {
  const auto hash = s.find('#');
  origjobnum = s.substr(0, hash);
  lineno = hash == std::string::npos ? std::string() : s.substr(hash + 1);
}

// Field 7 is Invencode, counting from 0, so a column placed before it in the description would
// make this test look at the wrong field. The count test keeps the access within the row. A failed
// upgrade does not stop the opening; the result tells only whether the table is open.
bool tzyinvback::openprimary(const std::string& dbname) {
  if (opencolumn(dbname, 0) && numberoffields() > 7 && cds->Field(7).Size < invencodewidth) {
    (void)altertable();  // the reopen shows what the upgrade achieved
    close();
    opencolumn(dbname, 0);
  }
  return TableOpen;
}

bool tzyinvback::altertable() {
  // Type and width must stay equal to those of Invencode in the description.
  StringList amend;
  // The created layout's NULL column: rows without an inventory code stay valid.
  amend.Add("Invencode=`Invencode` VARCHAR(40) NULL DEFAULT NULL");
  const bool result = Amendfields(amend);
  if (!result) Quicklog("Invencode not widened " + lasterrmess());
  return result;
}

bool tzyinvback::getself2() {
  setkeys(makekey2());
  return findkey();
}

int tzyinvback::readjobnum(const std::string& pJobnum) {
  const bool ran = zyrunsql(*this, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where `JobnumLineno` like " +
           sql::likeprefix(c, pJobnum);
  });
  return ran ? numberofrecords() : 0;
}

int tzyinvback::loadactive() {
  const bool ran = zyrunsql(*this, [&](const platform::SqlConnection&) {
    return "select * from " + sql::ident(tablename) + " where `Status` = 0";
  });
  return ran ? numberofrecords() : 0;
}

// ---- allocations ----------------------------------------------------------------------------

const zytabledesc<invallocdefn> tzyinvalloc::description{
    "inv_alloc",
    {{"InvenJobLineno", sqlvarcharnotnull(60), allockey(), zykey},
     {"Invencode", sqlvarcharnull(44), &A::invencode},
     {"Jobnum", sqlvarcharnull(10), &A::jobnum},
     {"Lineno", sqlvarcharnull(4), &A::linenum},
     {"Quantity", sqltype("INT(5) NULL DEFAULT 0"), &A::quantity},
     {"LastUpdated", sqlcharnull(12), &A::lastupdated}},
    {zyindex("Index 2", {"Jobnum"})}};

// The line number is padded to three characters, so ABC, 1234 and 2 give ABC|1234|002.
std::string invallocdefn::makeInvenJobLineno() const {
  return invencode + "|" + jobnum + "|" + zeropad(linenum, 3);
}

// Splits at the bars without trimming or padding: ABC|1234|2 gives ABC, 1234 and 2. Missing parts
// become empty, and anything after a third bar is dropped.
void invallocdefn::decodekey(const std::string& s) {
  std::string parts[3];
  std::size_t start = 0;
  for (int i = 0; i < 3 && start <= s.size(); ++i) {
    const auto bar = s.find('|', start);
    parts[i] = s.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  invencode = parts[0];
  jobnum = parts[1];
  linenum = parts[2];
}

bool tzyinvalloc::getself2() {
  setkeys(makekey2());
  return findkey();
}

int tzyinvalloc::readjobnum(const std::string& pJobnum) {
  const bool ran = zyrunsql(*this, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where `Jobnum` like " +
           sql::likeprefix(c, pJobnum);
  });
  return ran ? numberofrecords() : 0;
}

// The added bar ends the code within the key, so a search for ABC does not pick up rows of ABCD.
int tzyinvalloc::readinvencode(const std::string& pInvencode) {
  const bool ran = zyrunsql(*this, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where `InvenJobLineno` like " +
           sql::likeprefix(c, pInvencode + "|");
  });
  return ran ? numberofrecords() : 0;
}

int tzyinvalloc::readallrecords() { return loadall() ? numberofrecords() : 0; }

// Sums the quantities by walking the rows readinvencode selected, which leaves that result set
// current and the last row in d. A code without rows, or a failed query, gives 0.
int tzyinvalloc::getallocated(const std::string& pInvencode) {
  int total = 0;
  if (readinvencode(pInvencode) > 0) {
    WhileNotEOF([&] {
      readdata();
      total += d.quantity;
    });
  }
  return total;
}

// The key is taken apart and rebuilt on storing, so a line number given as 2 is stored as 002. A
// value that strictint refuses is stored as quantity 0.
bool tzyinvalloc::addallocation(const std::string& key, const std::string& value,
                                const std::string& stamp) {
  cleardata();
  d.decodekey(key);
  d.quantity = strictint(value).value_or(0);
  d.lastupdated = stamp;
  const bool result = adddata();
  if (!result) updatelogging("Allocation not added " + key + " " + lasterrmess(), false);
  return result;
}

// With a job number, that job's rows are deleted and the list is added in its place. With an empty
// one, the list stands for the whole table: stored rows missing from it are deleted, so an empty
// list empties the table. A failed row is logged and the rest still run, but the result is then
// false.
bool tzyinvalloc::loadallocation(const StringList& alloclist, const std::string& jobnum) {
  // One stamp is shared by the rows of a run; date and time give the 12 characters LastUpdated
  // holds.
  const std::string stamp = todayyymmdd() + timehhnnss();
  std::map<std::string, std::string> wanted;  // sorted; the first line of a key wins
  // Keeps the keys in list order for the single-job case, since the map sorts them.
  std::vector<std::string> order;
  for (const std::string& line : alloclist) {
    // The first "=" ends the key: ABC|1234|2=5 asks for quantity 5. A line without "=" is all key
    // and has an empty value.
    const auto eq = line.find('=');
    const std::string key = line.substr(0, eq);
    if (key.empty()) continue;
    if (wanted.emplace(key, eq == std::string::npos ? "" : line.substr(eq + 1)).second)
      order.push_back(key);
  }
  const std::string table = sql::ident(tablename);
  bool result = true;
  std::string text;

  if (!jobnum.empty()) {
    if (!zybuildsql(*this, text, [&](const platform::SqlConnection& c) {
          // Compares the whole job number, unlike the prefix search of readjobnum, so removing job
          // 123 leaves job 1234 alone.
          return "delete from " + table + " where `Jobnum` = " + sql::str(c, jobnum);
        }) ||
        !ExecSQL(text, true)) {
      updatelogging("Allocations of job not removed " + jobnum + " " + lasterrmess(), false);
      return false;
    }
    // A result set of the job (now empty) takes the new rows.
    if (!zyrunsql(*this, [&](const platform::SqlConnection& c) {
          return "select * from " + table + " where `Jobnum` = " + sql::str(c, jobnum);
        }))
      return false;
    // The add stands before "&& result" so that it still runs after an earlier failure.
    for (const std::string& key : order) result = addallocation(key, wanted[key], stamp) && result;
    return result;
  }

  // The whole table: every stored key is updated from the list or removed.
  if (!loadall()) return false;
  // The keys are copied out first, so the walk over the result set is finished before the updates
  // and deletes begin.
  std::vector<std::string> stored;
  WhileNotEOF([&] {
    readdata();
    stored.push_back(makekey());
  });
  for (const std::string& key : stored) {
    // Stored keys carry the padded line number. A listed ABC|1234|2 therefore does not match
    // ABC|1234|002: that row is deleted here and added again by the last loop.
    const auto it = wanted.find(key);
    const bool built = zybuildsql(*this, text, [&](const platform::SqlConnection& c) {
      if (it == wanted.end())
        return "delete from " + table + " where `InvenJobLineno` = " + sql::str(c, key);
      return "update " + table + " set `Quantity` = " +
             sql::num(strictint(it->second).value_or(0)) +
             ", `LastUpdated` = " + sql::str(c, stamp) + " where `InvenJobLineno` = " +
             sql::str(c, key);
    });
    if (!built || !ExecSQL(text, true)) {
      updatelogging("Allocation not written " + key + " " + lasterrmess(), false);
      result = false;
    }
    // Erased even when the update failed, so what remains in the map is only keys without a
    // matching row, and an existing row is not added a second time.
    if (it != wanted.end()) wanted.erase(it);
  }
  if (wanted.empty()) return result;
  // The condition is never true, giving an empty result set of this table to take the new rows.
  if (!zyrunsql(*this, [&](const platform::SqlConnection&) {
        return "select * from " + table + " where 1>1";
      }))
    return false;
  for (const auto& [key, value] : wanted) result = addallocation(key, value, stamp) && result;
  return result;
}
