/*
 * Reads and writes the lab's settings through a table of identifier and value rows. Single
 * settings are searched in the rows loaded at opening, and a row counts only when its own
 * identifier matches the one asked for; lookupid adds a cache in front of that. A single write
 * goes through the table, is flushed at once and is then read back from the server before it
 * counts as stored. Whole families sharing a prefix are read from the server directly and replaced
 * in one write unit, after which the loaded rows are refreshed. Change lines go to a local log
 * held in memory until it is flushed, or to the session log. The table must be open before
 * settings are searched or written.
 */
#include "tables/zysettings.h"

#include <algorithm>

#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrsystem.h"
#include "base/sessionhook.h"
#include "base/zycommon.h"
#include "platform/sqloutcome.h"
#include "platform/sqlhelpers.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/textcodec.h"
#include "base/caughtexception.h"
#include "base/qzrconvert.h"
#include "db/writeunit.h"

namespace {

// Identifier comparison of the settings: the whole of Unicode, without regard to case.
bool sameid(const std::string& a, const std::string& b) { return uppertext(a) == uppertext(b); }

// The size test comes first, so an identifier shorter than the prefix is never a match; "_SHIPAIR"
// begins with "_ship", "_SHI" does not. An empty prefix matches any identifier, which is why the
// replacing code turns one away.
bool beginswith(const std::string& id, const std::string& prefix) {
  return id.size() >= prefix.size() && sameid(id.substr(0, prefix.size()), prefix);
}

// One list for all settings objects of the process: a family added through one object is respected
// by the others.
std::vector<std::string>& nestedfamilies() {
  // The department machine lists ("_DEPTMACH" + department code) within the departments.
  static std::vector<std::string> families{"_DEPTMACH"};
  return families;
}

bool endswithseparator(const std::string& folder) {
  return !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
}

}  // namespace

// The word is looked for anywhere in the upper-cased identifier, so "MailPassword2" is masked as
// well. Log lines that show a value must pass it through here.
std::string loggedsettingvalue(const std::string& idstr, const std::string& value) {
  return uppertext(idstr).find("PASSWORD") != std::string::npos ? "********" : value;
}

std::string findid(tzysettings* settings, const std::string& idstr, const std::string& defaultval) {
  return settings ? settings->findid(idstr, defaultval) : defaultval;
}

bool findbool(tzysettings* settings, const std::string& idstr, bool defaultval) {
  return settings ? settings->findbool(idstr, defaultval) : defaultval;
}

// ---- Creation, opening and closing --------------------------------------------------------------

tzysettings::tzysettings() { makecache(); }

// An exception leaving a destructor would end the program, so it is logged instead. Logging is
// stopped before the list is cleared, because stopping writes the lines still waiting.
tzysettings::~tzysettings() {
  try {
    if (logging) stoplocallogging();
    logginglist.Clear();
    lookedupnv.reset();
  } catch (...) {
    logcaughtexception("Settings table close");
  }
}

// The special mark for an absent name lets findlookedup tell a setting cached with an empty value
// from one that was not cached.
void tzysettings::makecache() {
  lookedupnv = std::make_unique<tnamevaluelist>();
  lookedupnv->upcasename = true;
  lookedupnv->Notpresentcode = notpresentcode;
}

// A Setting column of exactly 50 marks the older layout. The table is opened again after the
// change so that the field sizes in memory are those of the server; setmatchingid checks value
// lengths against them. When widening fails the table is still reopened and used with its old
// width.
bool tzysettings::openprimary(const std::string& dbname) {
  limitcount = -1;
  bool result = open(dbname, zytablename, 0);
  if (result && cds && cds->FieldCount() > 1 && cds->Field(1).Size == 50) {
    altertable();
    close();
    limitcount = -1;
    result = open(dbname, zytablename, 0);
  }
  // The close on the widening path released the cache, as does any close before this opening, so
  // it is made again here.
  if (!lookedupnv) makecache();
  return result;
}

bool tzysettings::opentemporary(const std::string& dbname, const std::string& tmpname) {
  limitcount = -1;
  const bool result = open(dbname, tmpname, 0);
  temporarytable = true;
  return result;
}

void tzysettings::altertable() {
  if (!ExecSQL(widensetting, true)) Quicklog("Setting not widened " + lasterrmess());
}

// The cache goes with the table, so a later opening cannot answer from values read before the
// close.
void tzysettings::close() {
  lookedupnv.reset();
  tmysqljartable::close();
}

// Held changes are flushed first, since a failed CREATE TABLE cancels whatever is still held. LIKE
// copies the layout of the table now open, not its rows. The answer rests on whether the new table
// exists after the reopening, not on the outcome of the statement.
std::string tzysettings::clone(tMysqlJardatabase& database, const std::string& tmpid,
                               const std::string& zyuser) {
  if (!forceflush()) Quicklog("Settings not stored before clone " + lasterrmess());
  const std::string name = "__TMP" + safename(tmpid, false) + todayyymmdd() + timehhnnss() + "_" +
                           safename(zyuser, false);
  if (globaljarerror) globaljarerror->clearerror();
  if (!ExecSQL("CREATE TABLE " + platform::sql::ident(name) + " LIKE " +
                   platform::sql::ident(tablename),
               true)) {
    const std::string message = globaljarerror ? globaljarerror->errormess : std::string();
    Quicklog(message + "error in clone " + database.databasename + ":" + tmpid + ":" + name);
    cancelupdates();
  }
  closeandreopen();
  return TableExists(database, name) ? name : std::string();
}

// ---- Reading ----------------------------------------------------------------------------------

std::string tzysettings::findid2(const std::string& idstr, const std::string& defaultval,
                                 bool& idexists) {
  // Three outcomes: no row gives the default with idexists false; a row with another identifier
  // gives the default with idexists true; a matching row gives its value. In the last two cases d
  // holds the row read, which lookupid relies on.
  idexists = false;
  setkeys(uppertext(idstr));
  if (!findkey()) return defaultval;
  idexists = true;
  readdata();
  return sameid(d.idfield, idstr) ? d.setting : defaultval;
}

std::string tzysettings::findid(const std::string& idstr, const std::string& defaultval) {
  bool idexists = false;
  return findid2(idstr, defaultval, idexists);
}

std::string tzysettings::findtrueid(const std::string& idstr, const std::string& defaultval) {
  setkeys(idstr);
  if (!findkey()) return defaultval;
  readdata();
  return sameid(d.idfield, idstr) ? d.setting : defaultval;
}

bool tzysettings::findbool2(const std::string& idstr, bool defaultval, bool& idexists) {
  idexists = false;
  setkeys(uppertext(idstr));
  if (!findkey()) return defaultval;
  idexists = true;
  readdata();
  if (!sameid(d.idfield, idstr)) return defaultval;
  // The default plays no part once the row matches: " 1 " gives true, while "0", "01", "yes" and
  // an empty value give false even when defaultval is true.
  return platform::trimmed(d.setting) == "1";
}

bool tzysettings::findbool(const std::string& idstr, bool defaultval) {
  bool idexists = false;
  return findbool2(idstr, defaultval, idexists);
}

std::string tzysettings::findfolder(const std::string& idstr, const std::string& defaultval,
                                    const std::string& replacefolder) {
  std::string value = findid(idstr, defaultval);
  // The forms with a separator must be replaced before the bare one. With "D:/lab/" the value
  // "{files}/jobs" becomes "D:/lab/jobs"; replacing the bare form first would give "D:/lab//jobs".
  // With "D:/lab" this step is skipped and the separator in the value is kept.
  if (endswithseparator(replacefolder)) {
    replaceall(value, "{files}\\", replacefolder);
    replaceall(value, "{files}/", replacefolder);
  }
  replaceall(value, "{files}", replacefolder);
  return value;
}

std::string tzysettings::lookupid(const std::string& idstr, const std::string& defaultval) {
  std::string value;
  if (findlookedup(idstr, value)) return value;
  bool idexists = false;
  value = findid2(idstr, defaultval, idexists);
  // idexists alone is not enough, as it is also true for a row with another identifier. Defaults
  // stay out of the cache, so a later call with a different default gets its own.
  if (idexists && sameid(d.idfield, idstr)) addlookedup();
  return value;
}

// When the name is not cached avalue is left untouched, and a cached empty value still counts as
// found.
bool tzysettings::findlookedup(const std::string& idstr, std::string& avalue) {
  if (!lookedupnv) return false;
  const std::string v = lookedupnv->getvalue(idstr);
  if (v == lookedupnv->Notpresentcode) return false;
  avalue = v;
  return true;
}

// Stores whatever row d holds at the moment, so it must directly follow a read that matched.
void tzysettings::addlookedup() {
  if (!lookedupnv) makecache();
  lookedupnv->setnamevalue(d.idfield, d.setting);
}

void tzysettings::clearlookedup() {
  if (lookedupnv) lookedupnv->clear();
}

// ---- Writing ----------------------------------------------------------------------------------

void tzysettings::logchange(const std::string& line) {
  // A local line only joins the list in memory; it reaches the file at the next flushlocallog or
  // stoplocallogging.
  if (logging)
    locallog(line);
  else
    zysessionlog(line);
}

bool tzysettings::setid(const std::string& idstr, const std::string& valstr) {
  try {
    const std::string id = uppertext(idstr);
    // A setting whose outcome was not known is settled first (its flush makes the session
    // again and asks the server); nothing else is written before it is.
    if (cds && cds->ApplyUnsettled() && !forceflush() && cds->ApplyUnsettled()) {
      // Reached only when the flush failed and the earlier setting is still unsettled. If the
      // flush settled that one and failed for another reason, the new setting is still tried.
      const std::string line = "Set id " + id + " not stored: an earlier setting is " +
                               db::WriteNotKnown + " " + lasterrmess();
      Quicklog(line);
      if (logging) locallog(line);
      if (globaljarerror) globaljarerror->seterror(jarerrWrite, line);
      return false;
    }
    // The marker as default separates a missing row, which is added, from a row with an empty
    // value, which is updated.
    const std::string old = findid(id, missingmarker);
    bool written = true;
    bool changed = false;
    if (old == missingmarker) {
      logchange(zyusercode + " Add setting " + id + " as " + loggedsettingvalue(id, valstr));
      d.idfield = id;
      d.setting = valstr;
      written = adddata();
      changed = true;
    } else if (old != valstr) {
      logchange(zyusercode + " Update setting " + id + " from " + loggedsettingvalue(id, old) +
                " to " + loggedsettingvalue(id, valstr));
      d.idfield = id;
      d.setting = valstr;
      written = updatedata();
      changed = true;
    }
    // The flush also runs when the value is equal and nothing new was written, so changes held
    // from earlier go out now, and their failure makes this call fail too.
    if (written) written = forceflush();
    // A successful flush does not prove the value was kept: the server may cut 300 characters to
    // 255 without an error. Only a changed value is read back.
    if (written && changed && !storedonserver(id, valstr)) {
      // The server took the row but not the value (cut or changed to fit the column): the
      // earlier value is put back, and the loaded rows are read again.
      restoreonserver(id, old == missingmarker ? nullptr : &old);
      (void)refresh();
      written = false;
    }
    // The order of the three failure cases matters. An unsettled change and one that was merely
    // not run must stay held, so both return before the last case, where cancelupdates would drop
    // them.
    if (!written && cds && cds->ApplyUnsettled()) {
      // The answer to its COMMIT was lost: the change is kept with what settles it, and the
      // next write asks the server before anything else is written.
      const std::string line = "Set id " + id + " " + db::WriteNotKnown + " " + lasterrmess();
      Quicklog(line);
      if (logging) locallog(line);
      if (globaljarerror) globaljarerror->seterror(jarerrWrite, line);
      return false;
    }
    if (!written && applyoutcome != platform::SqlOutcome::Refused) {
      // Nothing was refused (not run, a lock wait, a time limit, a lost session): every change
      // held stays held, this one with them, and the next flush writes them.
      const std::string line = "Set id " + id + " not stored now, held for the next flush: " +
                               lasterrmess();
      Quicklog(line);
      if (logging) locallog(line);
      return false;
    }
    if (!written) {
      // The server holds what it held before: the refused change is not kept for a later
      // flush, and the loaded rows show the stored value again.
      (void)cancelupdates();
      Quicklog("Set id " + id + " not stored " + lasterrmess());
      if (logging) locallog("Set id " + id + " not stored");
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    Quicklog(std::string("Set id ") + e.what());
    if (logging) locallog(std::string("Set id ") + e.what());
    // Only a refusal gives up what is held.
    if (platform::sqloutcomeof(e) == platform::SqlOutcome::Refused) (void)cancelupdates();
    return false;
  }
}

// A null old means there was no row before, so the new one is deleted. The statement goes straight
// to the server and not through the table's held changes. A failure is only logged, since setid
// reports the setting as not stored in any case.
void tzysettings::restoreonserver(const std::string& id, const std::string* old) {
  platform::SqlConnection* c = cds ? cds->Connection() : nullptr;
  if (!c) return;
  try {
    const std::string table = platform::sql::ident(tablename);
    const std::string key = platform::sql::str(*c, id);
    if (old)
      c->Library().Execute("UPDATE " + table + " SET `Setting` = " + platform::sql::str(*c, *old) +
                 " WHERE `IDField` = " + key);
    else
      c->Library().Execute("DELETE FROM " + table + " WHERE `IDField` = " + key);
  } catch (const std::exception& e) {
    Quicklog(std::string("Set id ") + e.what());
  }
}

// Compares the exact text, so a difference in case or a lost trailing character counts as not
// stored. No connection or a failed query also gives false, because the value could not be
// confirmed.
bool tzysettings::storedonserver(const std::string& id, const std::string& valstr) {
  platform::SqlConnection* c = cds ? cds->Connection() : nullptr;
  if (!c) return false;
  try {
    const platform::SqlResult r =
        c->Library().Query("SELECT `Setting` FROM " + platform::sql::ident(tablename) +
                 " WHERE `IDField` = " + platform::sql::str(*c, id));
    return r.RowCount() == 1 && r.Text(0, 0) == valstr;
  } catch (const std::exception& e) {
    Quicklog(std::string("Set id ") + e.what());
    return false;
  }
}

bool tzysettings::setbool(const std::string& idstr, bool valstr) {
  return setid(idstr, valstr ? "1" : "0");
}

bool tzysettings::deleteid(const std::string& idstr) {
  setkeys(idstr);
  if (!findkey()) return false;
  readdata();
  // The search may stop on a row with another identifier; without this test that row would be
  // deleted.
  if (!sameid(d.idfield, idstr)) return false;
  return deleterecord();
}

// ---- Families ---------------------------------------------------------------------------------

void tzysettings::addfamily(const std::string& prefix) {
  // An added family stays listed as long as the program runs, and one differing only in case is
  // not added twice.
  if (prefix.empty()) return;
  for (const std::string& f : nestedfamilies())
    if (sameid(f, prefix)) return;
  nestedfamilies().push_back(prefix);
}

// With "_DEPTMACH" listed, "_DEPTMACH05" does not belong to "_DEPT" but does belong to
// "_DEPTMACH", since only listed prefixes longer than the one asked for can claim it. "_DEPT05"
// belongs to "_DEPT".
bool tzysettings::familyid(const std::string& id, const std::string& prefix) {
  if (!beginswith(id, prefix)) return false;
  for (const std::string& f : nestedfamilies())
    if (f.size() > prefix.size() && beginswith(f, prefix) && beginswith(id, f)) return false;
  return true;
}

// The caller needs both answers: false with refused unset allows falling back on the loaded rows,
// false with refused set forbids it.
bool tzysettings::serverfamily(const std::string& tomatch,
                               std::vector<std::pair<std::string, std::string>>& rows,
                               bool& refused) {
  rows.clear();
  refused = false;
  platform::SqlConnection* c = cds ? cds->Connection() : nullptr;
  if (!c || !c->Connected()) return false;
  try {
    // This object's own changes reach the server first.
    if (!forceflush()) Quicklog("Settings not stored before a family read " + lasterrmess());
    const platform::SqlResult r =
        c->Library().Query("SELECT `IDField`, `Setting` FROM " + platform::sql::ident(tablename) +
                 " WHERE `IDField` LIKE " + platform::sql::likeprefix(*c, tomatch) +
                 " ORDER BY `IDField`");
    // The prefix is tested again in the program, by the same rule as for the loaded rows. Nested
    // families are not left out here, unlike in readfamily: asking for "_DEPT" also returns
    // "_DEPTMACH05".
    for (int i = 0; i < r.RowCount(); ++i)
      if (beginswith(r.Text(i, 0), tomatch)) rows.emplace_back(r.Text(i, 0), r.Text(i, 1));
    return true;
  } catch (const platform::SqlError& e) {
    Quicklog(std::string("Family ") + tomatch + " not read from the server: " + e.what());
    // Answered from the rows loaded before only where the layer's rule lets the read go on.
    refused = jarcallfails(jarerrRead, std::string("Family ") + tomatch + " not read: ", e);
    return false;
  } catch (const std::exception& e) {
    Quicklog(std::string("Family ") + tomatch + " not read from the server: " + e.what());
    return false;
  }
}

bool tzysettings::matching(const std::string& tomatch, StringList* codematch,
                           StringList* valuematch, bool namevalue) {
  if (!codematch || !valuematch) return false;
  codematch->Clear();
  valuematch->Clear();
  // The identifier must already be known to begin with tomatch, as the code is cut off by length
  // alone. For "_SHIP", the row "_SHIPAIR" with value "By air" gives code "AIR", or the lines
  // "AIR=By air" and "By air=AIR" when namevalue is set.
  auto add = [&](const std::string& id, const std::string& value) {
    const std::string code = id.substr(tomatch.size());
    if (namevalue) {
      codematch->Add(code + "=" + value);
      valuematch->Add(value + "=" + code);
    } else if (!platform::trimmed(value).empty()) {
      codematch->Add(code);
      valuematch->Add(value);
    }
  };
  // What the server holds, rows other workstations added included; the loaded rows only when
  // the server cannot be asked.
  std::vector<std::pair<std::string, std::string>> rows;
  bool refused = false;
  if (serverfamily(tomatch, rows, refused)) {
    for (const auto& [id, value] : rows) add(id, value);
    return codematch->Count() > 0;
  }
  if (refused) return false;
  setkeys(tomatch);
  if (!searchkey() || !jarok()) return false;
  // Stops at the first identifier outside the prefix, which relies on the rows following one
  // another in identifier order.
  do {
    readdata();
    if (!beginswith(d.idfield, tomatch)) break;
    add(d.idfield, d.setting);
  } while (gotonext());
  return codematch->Count() > 0;
}

bool tzysettings::findmatchingid(const std::string& tomatch, StringList* codematch,
                                 StringList* valuematch) {
  return matching(tomatch, codematch, valuematch, false);
}

bool tzysettings::findmatchingnamevalue(const std::string& tomatch, StringList* codematch,
                                        StringList* valuematch) {
  return matching(tomatch, codematch, valuematch, true);
}

namespace {

using family = std::vector<std::pair<std::string, std::string>>;

// found separates a member stored with an empty value from one that did not exist; the change log
// needs the difference.
std::string familyvalue(const family& f, const std::string& id, bool& found) {
  for (const auto& [fid, value] : f)
    if (fid == id) {
      found = true;
      return value;
    }
  found = false;
  return {};
}

}  // namespace

bool tzysettings::readfamily(platform::SqlConnection& c, const std::string& tomatch,
                             bool forupdate, std::vector<std::pair<std::string, std::string>>& rows) {
  // Emptied on each call, so a repeated attempt does not pile up rows. The familyid filter below
  // is what keeps nested families out of the deletion in replacefamily. Query errors are raised to
  // the caller.
  rows.clear();
  // A locking read waits for a transaction that still holds the rows, so the answer is final.
  const platform::SqlResult r =
      c.Library().Query("SELECT `IDField`, `Setting` FROM " + platform::sql::ident(tablename) +
              " WHERE `IDField` LIKE " + platform::sql::likeprefix(c, tomatch) +
              " ORDER BY `IDField`" + (forupdate ? " FOR UPDATE" : " LOCK IN SHARE MODE"));
  for (int i = 0; i < r.RowCount(); ++i)
    if (familyid(r.Text(i, 0), tomatch)) rows.emplace_back(r.Text(i, 0), r.Text(i, 1));
  return true;
}

void tzysettings::replacefamily(db::writeattempt& a, const std::string& tomatch,
                                const std::vector<std::pair<std::string, std::string>>& members,
                                std::vector<std::pair<std::string, std::string>>& before) {
  namespace sql = platform::sql;
  platform::SqlConnection& c = a.conn;
  const std::string table = sql::ident(tablename);
  // Inside a caller's transaction the family is a part of it that can be undone alone: a
  // failure leaves the caller's transaction as it was (the unit rolls back to its savepoint).
  (void)a.begin();
  (void)readfamily(c, tomatch, true, before);
  // Limits the length of one statement: 1200 rows go as 500, 500 and 200. With no rows the loops
  // do not run, so no empty IN list or VALUES list is sent.
  constexpr std::size_t chunk = 500;
  // Deletes the identifiers just read under lock and not by prefix, because a LIKE on "_DEPT"
  // would also take the "_DEPTMACH" rows.
  for (std::size_t from = 0; from < before.size(); from += chunk) {
    std::string in;
    for (std::size_t i = from; i < before.size() && i < from + chunk; ++i)
      in += (in.empty() ? "" : ",") + sql::str(c, before[i].first);
    (void)c.Library().Execute("DELETE FROM " + table + " WHERE `IDField` IN (" + in + ")");
  }
  // Must follow the deletion: a member that keeps its identifier would otherwise collide with its
  // old row on the key.
  for (std::size_t from = 0; from < members.size(); from += chunk) {
    std::string values;
    for (std::size_t i = from; i < members.size() && i < from + chunk; ++i)
      values += std::string(values.empty() ? "" : ", ") + "(" + sql::str(c, members[i].first) +
                ", " + sql::str(c, members[i].second) + ")";
    (void)c.Library().Execute("INSERT INTO " + table + " (`IDField`, `Setting`) VALUES " + values);
  }
  a.commit();
}

// Works in stages: build the members, check them against the columns, flush held changes, run the
// write unit, then log and refresh. Each stage before the unit runs only while no reason for
// failure has been noted, so a failed check leaves the server's family untouched.
bool tzysettings::setmatchingid(const std::string& tomatch, StringList* codematch,
                                StringList* valuematch) {
  if (!codematch || !valuematch || tomatch.empty()) return false;
  addfamily(tomatch);
  // The family to store, identifiers upper-cased; a code given twice (trailing blanks count
  // for nothing, as in the key) keeps its last value.
  family members;
  auto samekey = [](std::string a, std::string b) {
    while (!a.empty() && a.back() == ' ') a.pop_back();
    while (!b.empty() && b.back() == ' ') b.pop_back();
    return a == b;
  };
  // Codes without a value get an empty one, and values beyond the last code are ignored. Codes a,
  // b, A with values 1, 2, 3 give A = 3 and B = 2: a repeated code keeps its first place and takes
  // the last value.
  for (int i = 0; i < codematch->Count(); ++i) {
    const std::string id = uppertext(tomatch + uppertext((*codematch)[i]));
    const std::string value = i < valuematch->Count() ? (*valuematch)[i] : std::string();
    bool found = false;
    for (auto& m : members)
      if (samekey(m.first, id)) {
        m.second = value;
        found = true;
      }
    if (!found) members.emplace_back(id, value);
  }

  std::string why;
  // A member the columns cannot hold is refused before anything is written.
  auto width = [&](const char* column, int fallback) {
    const int f = cds && cds->Active() ? cds->FieldIndex(column) : -1;
    return f >= 0 && cds->Field(f).Size > 0 ? cds->Field(f).Size : fallback;
  };
  // The sizes come from the open table, so a column that could not be widened is checked at its
  // real width; 50 and 255 serve when no size is known. Lengths are counted in the bytes sent to
  // the server.
  const int idwidth = width("IDField", 50), valuewidth = width("Setting", 255);
  for (const auto& [id, value] : members) {
    try {
      if (static_cast<int>(platform::SqlConnection::ToBytes(id).size()) > idwidth)
        why = "the identifier " + id + " is longer than the column IDField (" + inttotext(idwidth) +
              " characters)";
      else if (static_cast<int>(platform::SqlConnection::ToBytes(value).size()) > valuewidth)
        why = "the value of " + id + " is longer than the column Setting (" + inttotext(valuewidth) +
              " characters)";
    } catch (const std::exception& e) {
      why = "the value of " + id + " cannot be stored: " + e.what();
    }
    if (!why.empty()) break;
  }
  platform::SqlConnection* c = cds ? cds->Connection() : nullptr;
  if (why.empty() && !c) why = "not connected";
  // This object's own changes reach the server first.
  if (why.empty() && !forceflush()) why = "changes of this table wait unwritten: " + lasterrmess();

  // One write unit: the whole family, or the family as it was. A session lost in the unit's own
  // transaction is made again and the unit redone whole (after a lost COMMIT answer only when
  // the server's family is not the one given); inside a caller's transaction nothing is redone.
  family before;
  bool stored = false;
  if (why.empty()) {
    // A sorted copy, because the server's identifier order may differ from the program's. Both
    // sides are sorted alike before they are compared, while members keeps the caller's order for
    // the insert and the log.
    family wanted = members;
    std::sort(wanted.begin(), wanted.end());
    db::writeunit unit;
    unit.name = "Family " + tomatch;
    // Turns a failed reconnection into a reason and false, so the unit can end with a message
    // instead of an exception.
    unit.reconnect = [this](std::string& failure) {
      if (!mysqldb) {
        failure = "no database to reconnect";
        return false;
      }
      try {
        mysqldb->reconnect();
        return true;
      } catch (const std::exception& e) {
        failure = e.what();
        return false;
      }
    };
    // Compares identifiers and values of the whole family, so a family only partly the same counts
    // as not stored.
    unit.stored = [&](platform::SqlConnection& conn) -> std::optional<bool> {
      family now;
      (void)readfamily(conn, tomatch, false, now);
      std::sort(now.begin(), now.end());
      return now == wanted;
    };
    // Each attempt fills before again, so the change log below compares with the family that the
    // last attempt read.
    unit.body = [&](db::writeattempt& a) { replacefamily(a, tomatch, members, before); };
    const db::writeresult r = db::runwriteunit(*c, unit);
    stored = r.state == db::writestate::stored;
    if (!stored) why = r.message.empty() ? std::string("not stored") : r.message;
  }

  if (!stored) {
    const std::string line = "Family " + tomatch + " not replaced, it stays as it was: " + why;
    Quicklog(line);
    if (logging) locallog(line);
    if (globaljarerror) globaljarerror->seterror(jarerrWrite, line);
    return false;
  }
  // Logged only once the family is stored, whereas setid logs before it writes. Members with an
  // unchanged value and settings dropped from the family leave no line.
  for (const auto& [id, value] : members) {
    bool found = false;
    const std::string old = familyvalue(before, id, found);
    if (!found)
      logchange(zyusercode + " Add setting " + id + " as " + loggedsettingvalue(id, value));
    else if (old != value)
      logchange(zyusercode + " Update setting " + id + " from " + loggedsettingvalue(id, old) +
                " to " + loggedsettingvalue(id, value));
  }
  // The loaded rows show the family as stored.
  if (!refresh()) Quicklog("Family " + tomatch + " stored, the loaded rows not read again " + lasterrmess());
  // Still true when the refresh failed, since the server already holds the new family.
  return true;
}

// ---- Local log --------------------------------------------------------------------------------

void tzysettings::setlocallogging(const std::string& aname) {
  logging = true;
  logname = datafolder() + "logs/" + aname + ".log";
}

void tzysettings::locallog(const std::string& s) {
  logginglist.Add(platform::datetimetostr(platform::now(), platform::appformatsettings()) + " " +
                  localipaddress() + " " + s);
}

void tzysettings::flushlocallog() {
  // Without a file name the lines stay in memory. The list is cleared only after the append, so an
  // exception from it leaves the lines in place.
  if (logginglist.Count() == 0 || logname.empty()) return;
  appendlisttofile(logginglist, logname);
  logginglist.Clear();
}

void tzysettings::stoplocallogging() {
  if (!logging) return;
  // Must come before the name is cleared, because flushlocallog writes nothing without one.
  flushlocallog();
  logging = false;
  logname.clear();
}

// The column order matters: openprimary checks the width of Setting as field 1. The widths here
// match the fallbacks in setmatchingid and should change together with them.
const zytabledesc<settingsdefn> tzysettings::description{
    "settings",
    {{"IDField", sqlvarcharnotnull(50), &settingsdefn::idfield, zykey},
     {"Setting", sqlvarcharnull(255), &settingsdefn::setting}}};
