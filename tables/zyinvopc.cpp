/*
 * Keeps the table that links OPC codes to inventory keys, reads it in both directions, and settles
 * adds that collide with a row already stored. Opening, reopening and reloading put a guard in
 * front of the data set's refusal handler, which turns a duplicate insert into an update of the
 * stored row. Writes run through settled, which compares the refusal counters before and after and
 * reports success when resolved duplicates were the only trouble. Single lookups go by key, and
 * list reads by SQL.
 */
#include "tables/zyinvopc.h"

#include <functional>

#include "base/qzrstrings.h"
#include "db/jartables.h"
#include "platform/sqloutcome.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "tables/zysqltext.h"

namespace sql = platform::sql;

namespace {

using O = invopcdefn;

// Both keys are formed this way, so " ab1 " and "AB1" look for the same row.
std::string upperandtrim(const std::string& s) { return platform::trimmed(uppertext(s)); }

// A list entry given already in double quotes stands for the text between them.
std::string unquoted(const std::string& s) {
  // The length test keeps a lone quote character from being taken as both the opening and the
  // closing one.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

// openprimary counts on OPC at position 0 and opensecondary on Keyval at position 2.
const zytabledesc<invopcdefn> tzyinvOPC::description{
    "inv_opc",
    {{"OPC", sqlvarcharnotnull(20), &O::OPCcode, zykey},
     {"Form", sqlcharnull(1), &O::OPCForm},
     {"Keyval", sqlvarcharnull(40), &O::InvheaderKey},
     {"Source", sqlvarcharnull(40), &O::OPCSource}},
    {zyindex("Index 2", {"Keyval"})}};

// The duplicate handling in front of the layer's; a type of its own, so that a data set shows
// whether it holds it.
struct tzyinvOPC::duplicateguard {
  // Not owned: the table object must outlive the data set that holds this handler.
  tzyinvOPC* table;
  // The handler found in place when the guard was put on; it may be empty.
  std::function<platform::SqlReconcileAction(platform::SqlDataSet&, platform::SqlUpdateError&)> layers;

  platform::SqlReconcileAction operator()(platform::SqlDataSet& ds,
                                          platform::SqlUpdateError& change) const {
    if (change.Kind == platform::SqlUpdateKind::Insert &&
        platform::sqlduplicatekey(change.ErrorCode))
      return table->resolveduplicate(ds, change);
    // Counted so that settled can tell a refusal of another kind from a resolved duplicate;
    // otherwise a failed write could be reported as a success.
    ++table->otherrefusals_;
    return layers ? layers(ds, change) : platform::SqlReconcileAction::Skip;
  }
};

bool tzyinvOPC::openprimary(const std::string& dbname) {
  const bool result = opencolumn(dbname, 0);
  guardduplicates();
  return result;
}

bool tzyinvOPC::opensecondary(const std::string& dbname) {
  limitcount = -1;
  const bool result = opencolumn(dbname, 2);
  guardduplicates();
  return result;
}

bool tzyinvOPC::closeandreopen() {
  const bool result = tmysqljartable::closeandreopen();
  // The guard sits on the data set's handler, which the inherited call may set up anew; putting it
  // on again does nothing when it is still there.
  guardduplicates();
  return result;
}

bool tzyinvOPC::reload() {
  const bool result = tmysqljartable::reload();
  guardduplicates();
  return result;
}

void tzyinvOPC::guardduplicates() {
  // The type test stops a second wrapping. A guard inside a guard would count one refusal of
  // another kind twice.
  if (!cds || cds->OnReconcileError.target<duplicateguard>()) return;
  auto layers = std::move(cds->OnReconcileError);
  cds->OnReconcileError = duplicateguard{this, std::move(layers)};
}

namespace {

// The server has undone, or is to undo, the whole apply: anything but a refusal of the row.
bool undoestheapply(const platform::SqlError& e) {
  return e.Outcome() != platform::SqlOutcome::Refused;
}

}  // namespace

// The refused add wins over the stored row, whose form, key and source it replaces. The method
// ends either with Cancel or by throwing the error on.
platform::SqlReconcileAction tzyinvOPC::resolveduplicate(platform::SqlDataSet& ds,
                                                         platform::SqlUpdateError& change) {
  const std::string code = change.NewValue("OPC");
  std::string why;
  platform::SqlConnection* c = ds.Connection();
  try {
    if (!c) throw platform::SqlError("no connection");
    // Inside the apply's transaction: the row is read under its lock, then changed.
    const std::string where = " WHERE `OPC` = " + sql::str(*c, code);
    // FOR UPDATE holds the row until the transaction ends, so another workstation cannot delete it
    // between this check and the update.
    const platform::SqlResult r =
        c->Library().Query("SELECT `OPC` FROM " + sql::ident(tablename) + where + " FOR UPDATE");
    if (r.RowCount() == 0) throw platform::SqlError("the row that refused it is not there");
    // An empty new value is written as NULL, not as an empty text.
    auto value = [&](const char* field) {
      const std::string v = change.NewValue(field);
      return v.empty() ? std::string("NULL") : sql::str(*c, v);
    };
    (void)c->Library().Execute("UPDATE " + sql::ident(tablename) + " SET `Form` = " + value("Form") +
                     ", `Keyval` = " + value("Keyval") + ", `Source` = " + value("Source") + where);
    // Raised only once the update has gone through, because settled takes it as proof that the add
    // was stored.
    ++duplicatesresolved;
    const std::string line = "OPC " + code + " was added elsewhere: the stored row now links it to " +
                             change.NewValue("Keyval");
    Quicklog(line);
    if (globaljarsession) globaljarsession->log(tablename + " " + line);
  } catch (const platform::SqlError& e) {
    if (undoestheapply(e)) {
      // Nothing of the apply is known to be stored: it ends failed and every change of it
      // waits. The write unit the apply runs in decides what becomes of the transaction: its
      // own it undoes, a caller's it leaves to the caller.
      const std::string line = "OPC " + code + " not resolved, the apply ends and its " +
                               "changes wait: " + e.what();
      Quicklog(line);
      if (globaljarsession) globaljarsession->log(tablename + " " + line);
      // Returning Cancel here would take the add out of the change log although nothing of it is
      // known to be stored.
      throw;
    }
    why = e.what();
  } catch (const std::exception& e) {
    why = e.what();
  }
  // An empty reason means that the stored row was updated; otherwise this add is given up and
  // reported.
  if (!why.empty()) {
    ++duplicatesdropped;
    const std::string line = "OPC " + code + " not added (a duplicate): " + why;
    Quicklog(line);
    if (globaljarsession) globaljarsession->log(tablename + " " + line);
    updatelogging("Add " + code + " " + why, false);
  }
  // The refused add leaves the change log either way.
  return platform::SqlReconcileAction::Cancel;
}

std::string tzyinvOPC::makekey() { return upperandtrim(d.OPCcode); }
std::string tzyinvOPC::makekey2() { return upperandtrim(d.InvheaderKey); }

bool tzyinvOPC::getself2() {
  // Looks in the column the table is open on, so it needs opensecondary first.
  setkeys(makekey2());
  return findkey();
}

// The counters keep growing, so only their differences count. Two adds refused and both resolved,
// with nothing pending, turn a false result into true; had one been dropped, it would stay false.
template <class Write>
bool tzyinvOPC::settled(Write write) {
  guardduplicates();
  const int resolved = duplicatesresolved, dropped = duplicatesdropped, other = otherrefusals_;
  bool result = write();
  // An apply whose only refusals were duplicates resolved on the server stored everything.
  if (!result && duplicatesresolved > resolved && duplicatesdropped == dropped &&
      otherrefusals_ == other && !UpdatesPending()) {
    // The failed write left its error behind, which would otherwise stand beside a successful
    // result.
    if (globaljarerror) globaljarerror->clearerror();
    result = true;
  }
  return result;
}

// Gives a write put together by the caller the same treatment as the methods below.
bool tzyinvOPC::settledwrite(const std::function<bool()>& write) { return settled(write); }

bool tzyinvOPC::adddata() {
  const bool result = settled([this] { return tzytableprotocol::adddata(); });
  if (!result) updatelogging("Add " + d.OPCcode + " " + lasterrmess(), false);
  return result;
}

bool tzyinvOPC::updatedata() {
  return settled([this] { return tzytableprotocol::updatedata(); });
}

bool tzyinvOPC::flush() {
  // The base class is named in full because a plain flush() would call this method again without
  // end.
  return settled([this] { return tmysqljartable::flush(); });
}

bool tzyinvOPC::forceflush() {
  return settled([this] { return tmysqljartable::forceflush(); });
}

// Takes the row the key finds without comparing the code, so lower case or outer blanks in acode
// make no difference. Empty when there is no row.
std::string tzyinvOPC::findinvencodeforopc(const std::string& acode) {
  cleardata();
  d.OPCcode = acode;
  if (!getself()) return {};
  readdata();
  return d.InvheaderKey;
}

std::string tzyinvOPC::readinvencode(const std::string& aOPC) {
  std::string result;
  cleardata();
  d.OPCcode = aOPC;
  if (getself()) {
    readdata();
    // The key ignores case and outer blanks, so the code is compared again and must match exactly.
    if (d.OPCcode == aOPC) result = d.InvheaderKey;
  }
  if (!result.empty()) return result;
  // Also reached when the row was found but its Keyval is empty. The server may compare without
  // case, hence the same exact test on the result.
  const bool ran = zyrunsql(*this, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where `OPC` = " + sql::str(c, aOPC);
  });
  if (ran && numberofrecords() > 0 && gotofirst()) {
    readdata();
    if (d.OPCcode == aOPC) result = d.InvheaderKey;
  }
  return result;
}

std::string tzyinvOPC::findOPCcode(const std::string& acode) {
  cleardata();
  d.InvheaderKey = acode;
  // Needs the table open on Keyval. When several codes share the key, one of them is returned.
  if (!getself2() || !searchkey()) return {};
  readdata();
  return d.OPCcode;
}

bool tzyinvOPC::readopcforlens(const std::string& acode, const std::string& aformid) {
  // Form "F1" and code "AB" select the keys that begin with "F1-AB", so "F1-AB2" is included.
  return zyrunsql(*this, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where `Keyval` like " +
           sql::likeprefix(c, aformid + "-" + acode);
  });
}

bool tzyinvOPC::readopcforlenscode(const std::string&, const std::string&, const std::string&,
                                   const std::string&) {
  return false;
}

// A failed load and an empty table both give 0.
int tzyinvOPC::readallopcrecords() { return loadall() ? numberofrecords() : 0; }

int tzyinvOPC::readinlist(const std::string& column, const StringList& list) {
  // An empty list would produce "in ()", which MySQL rejects. The rows held before stay as they
  // were.
  if (list.Count() == 0) return 0;
  const bool ran = zyrunsql(*this, [&](const platform::SqlConnection& c) {
    std::string in;
    // The entries A1 and "B2" become ('A1','B2'): quotes brought along are removed first so that
    // they do not become part of the value.
    for (const std::string& entry : list) {
      if (!in.empty()) in += ",";
      in += sql::str(c, unquoted(entry));
    }
    return "select * from " + sql::ident(tablename) + " where " + sql::ident(column) + " in (" +
           in + ")";
  });
  return ran ? numberofrecords() : 0;
}

int tzyinvOPC::readopcfromlist(const StringList& invheaderlist) {
  return readinlist("Keyval", invheaderlist);
}

int tzyinvOPC::readopcs(const StringList& opclist) { return readinlist("OPC", opclist); }
