/*
 * Logs job events and reads them back by day or by stamp. openprimary must come first: it brings
 * the table to the current layout, reads the tracking settings and takes the workstation address.
 * addlocation then fills the shared row d and passes it to adddata, which finds a free key, writes
 * the row and only afterwards tells the tracking hand-off. The queries get the connection while
 * their text is built, so that values are quoted for it.
 */
#include "tables/zylocation.h"

#include <limits>
#include <stdexcept>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "platform/datetime.h"
#include "platform/sqlhelpers.h"
#include "base/zycommon.h"
#include "tables/zysqltext.h"
#include "tables/zytablehelpers.h"

namespace sql = platform::sql;

namespace {

tzytrackingrecorder defaultrecorder;

// The limit belongs to the two-digit suffix: beforestore recognises a sequence key by exactly
// three extra characters, so a higher limit needs a change there too.
constexpr int maxsequence = 99;  // further events of one job within one second

}  // namespace

// The provider is looked up on every call, so installing or removing a hand-off takes effect with
// the next event.
tzytrackinghandoff& trackinghandoff() {
  tzytrackinghandoff* handoff = providers().trackinghandoff;
  return handoff ? *handoff : defaultrecorder;
}

void settrackinghandoff(tzytrackinghandoff* handoff) { providers().trackinghandoff = handoff; }

tzytrackingrecorder& trackingrecorder() { return defaultrecorder; }

std::string locationdefn::makecsvline() const {
  std::string line = locationkey;
  for (const std::string& field :
       {inttotext(jobnum), datetime, inttotext(orderstatus), machine, Area, user, Failstr})
    addfield(line, field, localelistsep);
  return line;
}

bool tzylocation::createlocationtable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

// A failed widening or index is only logged and leaves the table open; a failed reopening after
// the widening does change the result.
bool tzylocation::openprimary(const std::string& dbname) {
  bool opened = openandupgrade(dbname, 0, currentcolumns);
  // A narrower key column takes the shorter keys meanwhile (a longer one is refused by name);
  // inside the program's transaction it is widened at a later open.
  if (opened && cds->Field(0).Size < keywidth && !definitionwaits()) {
    if (!ExecSQL("ALTER TABLE " + sql::ident(tablename) + " MODIFY `LocationKey` VARCHAR(" +
                     sql::num(keywidth) + ") NOT NULL",
                 true))
      Quicklog("LocationKey not widened " + lasterrmess());
    else
      opened = openandupgrade(dbname, 0, currentcolumns);  // the data set learns the new width
  }
  if (opened && !hasindexon(*this, "DateTime") && !addopenindex("Index2", "DateTime"))
    Quicklog("Index2 not added " + lasterrmess());
  // This must run before ext_track is set, because it is what brings trackingsettingsloaded up to
  // date.
  trackinghandoff().loadsettings();
  ext_track = trackingsettingsloaded;
  url.clear();
  urluser.clear();
  urlpass.clear();
  locationip = localipaddress();
  return opened;
}

bool tzylocation::altertable() { return Addnewfield({"Failstr=VARCHAR(50) NULL"}, false); }

// Job 4711 at 240305142530 gives 000000004711240305142530, 24 characters; a suffix such as -01
// makes 27, which fits the key width of 30.
std::string tzylocation::makekey() {
  return zeropad(inttotext(d.jobnum), 12) + upperfixed(d.datetime, 12, ' ');
}

// A key counts as sequenced when it is the present base plus "-" and two more characters. Without
// this test the suffix chosen by adddata would be overwritten and each retry would meet the same
// taken key. If job or time has changed, the old suffix goes with the old base.
void tzylocation::beforestore() {
  const std::string base = makekey();
  const bool sequenced = d.locationkey.size() == base.size() + 3 &&
                         d.locationkey.compare(0, base.size(), base) == 0 &&
                         d.locationkey[base.size()] == '-';
  if (!sequenced) d.locationkey = base;
}

// False also covers a missing connection and a failed query, so it means "not known to be taken";
// adddata then gives up instead of trying more keys.
bool tzylocation::keytaken(const std::string& key) {
  if (!cds || !cds->Connection()) return false;
  try {
    platform::SqlConnection& c = *cds->Connection();
    return c.Library().Query("select 1 from " + sql::ident(tablename) +
                   " where `LocationKey` = " + sql::str(c, key))
               .RowCount() > 0;
  } catch (const std::exception& e) {
    if (globaljarerror) globaljarerror->seterror(jarerrSql, std::string("SQL Error ") + e.what());
    return false;
  }
}

// Tries the plain key, then -01 to -99, so at most 100 events of one job fit into one second.
bool tzylocation::adddata() {
  const std::string base = makekey();
  for (int sequence = 0; sequence <= maxsequence; ++sequence) {
    d.locationkey = sequence == 0 ? base : base + "-" + twodigits(sequence);
    // The flush belongs to the condition: the tracking service must not hear of a row that the
    // server then refuses.
    if (tzytableprotocol::adddata() && forceflush()) {
      if (ext_track) trackinghandoff().trackjobstatus(d.orderstatus, d.user, d.jobnum);
      return true;
    }
    // A refused row is dropped; when its key was taken the next sequence is tried.
    cancelupdates();
    if (!TableOpen || !keytaken(d.locationkey)) return false;
  }
  return false;
}

bool tzylocation::addlocation(jobnumber jobnum, int status, std::string machine,
                              std::string area, std::string user, std::string failmess) {
  if (!TableOpen) return false;
  cleardata();
  // Checked before the cast, since d.jobnum is an int and a larger number would be stored as a
  // different job.
  if (!jobnumberfitsint(jobnum))
    throw std::out_of_range("Job number " + jobnumbertotext(jobnum) + " is out of range");
  d.jobnum = static_cast<int>(jobnum);
  d.datetime = todayyymmdd() + timehhnnss();
  d.orderstatus = status;
  d.machine = machine.empty() ? locationip : machine;
  d.Area = area;
  d.user = user;
  d.Failstr = failmess;
  return adddata();
}

bool tzylocation::select(const std::function<std::string(const platform::SqlConnection&)>& build) {
  std::string text;
  if (!zybuildsql(*this, text, build)) return false;
  return runsql(text);
}

// For 240305 the range runs from 240305000000 to 240305235959; with fixed-width digits, text order
// is time order. Zero can mean an empty day or a failed query.
int tzylocation::loadforaday(const std::string& ayymmdd) {
  const std::string day = yymmddparam(ayymmdd);
  if (!select([&](const platform::SqlConnection& c) {
        return "select * from " + sql::ident(tablename) +
               " where `DateTime` >= " + sql::str(c, day + "000000") +
               " and `DateTime` <= " + sql::str(c, day + "235959");
      }))
    return 0;
  return numberofrecords();
}

// Stamps compare as text, so a short one sorts before every longer one it begins: 240305 also
// brings the rows of that whole day, and 2403051425 those from 14:25:00 on.
bool tzylocation::readafter2(const std::string& ayymmddhhmmss) {
  savesqlstr = ayymmddhhmmss;
  if (ayymmddhhmmss.empty()) return false;
  if (!(yymmddtodate(ayymmddhhmmss.substr(0, 6)) > platform::now() - 30)) return false;
  if (!validstamp(ayymmddhhmmss)) return false;
  std::string text;
  if (!zybuildsql(*this, text, [&](const platform::SqlConnection& c) {
        return "select * from " + sql::ident(tablename) + " where `datetime` > " +
               sql::str(c, ayymmddhhmmss);
      }))
    return false;
  savesqlstr = text;
  // The rows are wanted, so the statement is opened (a statement run without rows would
  // leave the rows held before).
  repeatlastsql = true;
  return runsql(text) && numberofrecords() > 0;
}

// The named day itself is kept, because the comparison is with its midnight: 240305 deletes what
// is before 240305000000. A failed delete is logged and not returned to the caller.
void tzylocation::removebefore(const std::string& ayymmdd) {
  if (ayymmdd.empty()) return;
  const platform::TDateTime date = yymmddtodate(ayymmdd.substr(0, 6));
  if (!(date < platform::now() - 365)) return;
  std::string text;
  if (zybuildsql(*this, text, [&](const platform::SqlConnection& c) {
        return "delete from " + sql::ident(tablename) + " where `datetime` < " +
               sql::str(c, datetoyymmdd(date) + "000000");
      }))
    if (!ExecSQL(text, true)) Quicklog("Old locations not removed " + lasterrmess());
}

// Fields are matched by position, so this order must equal the column order of existing tables,
// and currentcolumns must equal the number of entries.
const zytabledesc<locationdefn> tzylocation::description{
    "location",
    {{"LocationKey", sqlvarcharnotnull(keywidth), &locationdefn::locationkey, zykey},
     {"Jobnum", sqlint(10), &locationdefn::jobnum},
     {"DateTime", sqlvarcharnull(12), &locationdefn::datetime},
     {"OrderStatus", sqlint(5), &locationdefn::orderstatus},
     {"Machine", sqlvarcharnull(40), &locationdefn::machine},
     {"Area", sqlvarcharnull(20), &locationdefn::Area},
     {"User", sqlvarcharnull(12), &locationdefn::user},
     {"Fail", sqlvarcharnull(50), &locationdefn::Failstr}}};
