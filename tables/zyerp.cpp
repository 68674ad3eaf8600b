/*
 * Links lab jobs to ERP numbers and logs the attempts. The centre is adderp: it fills d, inserts
 * the row, turns to the existing link when the insert fails on a taken key, and passes the outcome
 * to the log object its owner set. Both tables build their key from the fields of d, so d must be
 * filled before a search or a write. Error text travels through the shared globaljarerror, which
 * is cleared before an insert so that the message read afterwards belongs to it. The server
 * lookups of tzyerp run through the table object and replace its loaded rows.
 */
#include "tables/zyerp.h"

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "db/jartables.h"
#include "platform/datetime.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "tables/zysqltext.h"

namespace sql = platform::sql;

namespace {

// Without a global error object the text is empty, so a taken key is then recognised by the server
// query alone.
std::string lasterror() { return globaljarerror ? globaljarerror->lasterror() : std::string(); }

void clearerror() {
  if (globaljarerror) globaljarerror->clearerror();
}

bool iskeyviolation(const std::string& message) { return posnocase("Key violation", message) > 0; }

// A row of the table with exactly this key on the server (rows the object has not loaded
// included); the object's own rows are left as they are.
bool rowonserver(tmysqljartable& table, const std::string& column, const std::string& key) {
  platform::SqlConnection* c = table.cds ? table.cds->Connection() : nullptr;
  // No connection gives the same answer as no row, and the caller goes on as if the key were free.
  if (!c) return false;
  try {
    // The query goes straight to the connection and not through zyrunsql, which is what leaves the
    // table's loaded rows alone.
    return c->Library().Query("select 1 from " + sql::ident(table.tablename) + " where " +
                    sql::ident(column) + " = " + sql::str(*c, key))
               .RowCount() > 0;
  } catch (const std::exception& e) {
    // Not known on the server; where the layer's rule fails the call, the caller's write fails
    // with the reason kept.
    (void)jarcallfails(jarerrSql, "SQL Error ", e);
    return false;
  }
}

}  // namespace

// ---- The ERP log --------------------------------------------------------------------------------

bool tzyerplog::createerplogtable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzyerplog::opentable(const std::string& dbname) {
  opencolumn(dbname, 0);
  return TableOpen;
}

std::string tzyerplog::makekey() {
  // The stamp 240305101530, process code xi and id 12345-1 give 240305101530XI12345-1. The Keyval
  // column has 30 characters: 12 for the stamp, 2 for the code and 16 for the id.
  return zeropad(d.datetime, 10) + upperfixed(d.processcode, 2, ' ') + uppertext(d.uniqueid);
}

bool tzyerplog::getself() {
  // beforestore saves the key trimmed, so the search key needs the same trimming to match.
  setkeys(platform::trimmed(makekey()));
  return findkey();
}

void tzyerplog::beforestore() { d.keyval = platform::trimmed(makekey()); }

// The stamp has no column of its own and is cut back out of the key; the process code and id come
// from their own columns.
void tzyerplog::aftermap() { d.datetime = utf8mid(d.keyval, 0, 12); }

bool tzyerplog::readdata() {
  readrecord();
  mapfields();
  return true;
}

bool tzyerplog::keytaken(const std::string& key) {
  setkeys(key);
  // The loaded rows are searched first, and the server is asked only when they do not hold the
  // key.
  return findkey() || rowonserver(*this, "Keyval", key);
}

bool tzyerplog::adderplog(const std::string& aunique, const std::string& processcode,
                          const std::string& arequest, const std::string& astatus,
                          const std::string& aresponse) {
  cleardata();
  d.datetime = datetimetostamp(platform::now());
  d.processcode = processcode;
  d.uniqueid = aunique;
  d.request = arequest;
  d.statuscode = astatus;
  d.response = aresponse;
  // Kept so that the second try can start from the same values after cancelupdates.
  const erplogdefn wanted = d;
  clearerror();
  const bool result = adddata();
  if (result) return true;
  const std::string firstkey = platform::trimmed(makekey());
  // Only a taken key is worth a second try. It is recognised by the error text or, failing that,
  // by finding the row on the server; other failures return at once.
  if (!iskeyviolation(lasterror()) && !rowonserver(*this, "Keyval", firstkey)) return false;

  // The key is taken: a second later, under the first stamp after it that is free.
  jarsleep(1000);
  cancelupdates();
  // TDateTime counts in days, so a second is 1/SecondsPerDay. A first try at 101530 gives 101531,
  // or the current time if the clock has already passed that.
  TDateTime stamp = stamptodatetime(wanted.datetime) + 1.0 / platform::SecondsPerDay;
  if (platform::now() > stamp) stamp = platform::now();
  d = wanted;
  d.datetime = datetimetostamp(stamp);
  // Moves on a second at a time, at most 60 times. If every stamp tried was taken, the insert
  // below is still attempted with the last one, and its result is returned.
  for (int step = 0; step < 60 && keytaken(platform::trimmed(makekey())); ++step) {
    stamp += 1.0 / platform::SecondsPerDay;
    d.datetime = datetimetostamp(stamp);
  }
  clearerror();
  return adddata();
}

// ---- The ERP links ------------------------------------------------------------------------------

bool tzyerp::createerptable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzyerp::opentable(const std::string& dbname) {
  openandupgrade(dbname, 0, currentcolumns);
  discarderrors = true;
  erpnumaddedlist = std::make_unique<StringList>();
  // Sorted with duplicates ignored, so a number added again leaves one entry. The list is new with
  // each opentable, so the memory of added numbers covers one opening.
  erpnumaddedlist->SetSorted(true);
  erpnumaddedlist->SetDuplicates(platform::Duplicates::Ignore);
  return TableOpen;
}

bool tzyerp::altertable() {
  // Every result other than failed counts as success.
  return upgradelayout() != zytablelayout::upgraderesult::failed;
}

void tzyerp::close() {
  erpnumaddedlist.reset();
  tzytableprotocol::close();
}

std::string tzyerp::makekey() {
  return zeropad(d.jobnum, 10) + zeropad(d.version, 2) + chartext(d.erptype);
}

bool tzyerp::getself() {
  setkeys(platform::trimmed(makekey()));
  return findkey();
}

void tzyerp::beforestore() {
  d.jobnumversion = platform::trimmed(makekey());
  // Filled only when empty: a link that adderp reads and changes keeps the date and time it was
  // first made.
  if (d.erpdate.empty()) d.erpdate = todayyymmdd();
  if (d.erptime.empty()) d.erptime = timehhnnss();
}

void tzyerp::aftermap() {
  // The key 000001234501I gives job 12345 and version 1. The link type is not cut from the key, as
  // it has its own column.
  d.jobnum = stripleadingzeros(utf8mid(d.jobnumversion, 0, 10), 1);
  d.version = stripleadingzeros(utf8mid(d.jobnumversion, 10, 2), 0);
}

bool tzyerp::readdata() {
  readrecord();
  mapfields();
  return true;
}

bool tzyerp::linkonserver(const std::string& key) {
  // The select also loads the row found into this object, which lets the getself that follows in
  // adderp find a link written by another workstation.
  if (!zyrunsql(*this, [&](const platform::SqlConnection& c) {
        return "select * from " + sql::ident(tablename) + " where `Jobnumver` = " +
               sql::str(c, key);
      }))
    return false;
  return numberofrecords() > 0;
}

bool tzyerp::adderp(std::int64_t ajobnum, const std::string& aversion, const std::string& aerpnum,
                    const std::string& aerpkey, char16_t aerptype) {
  // A number refused here leaves no log row, since the method returns before the logging.
  if (erpnumaddedlist && indexoftext(*erpnumaddedlist, aerpnum) >= 0) return false;
  cleardata();
  d.jobnum = int64totext(ajobnum);
  d.version = aversion;
  d.erptype = aerptype;
  d.erpnum = aerpnum;
  d.erpkey = aerpkey;
  flushcount = 0;
  clearerror();
  const bool result = adddata();
  std::string message;
  if (result) {
    if (erpnumaddedlist) erpnumaddedlist->Add(aerpnum);
  } else {
    message = lasterror();
    // The link of this job, version and type exists (among the loaded rows, or written by
    // another workstation since they were loaded): it takes the new number.
    const std::string key = platform::trimmed(makekey());
    // With a key violation in the message the server is not asked; otherwise linkonserver decides
    // whether the link exists.
    if (iskeyviolation(message) || linkonserver(key)) {
      if (getself()) {
        readdata();
        // The row just read already carries its own date, time and ERP key, and only the number is
        // replaced. An equal number needs no write.
        if (d.erpnum != aerpnum) {
          d.erpnum = aerpnum;
          // The message is replaced only when the update fails too; otherwise the log row shows
          // the insert's error.
          if (!updatedata()) message = lasterror();
        }
      }
    }
  }
  if (erplog) {
    std::string unique = int64totext(ajobnum);
    if (!aversion.empty()) unique += "-" + aversion;
    if (!erplog->adderplog(unique, "X" + chartext(aerptype), aerpnum, "", message))
      Quicklog("ERP log not written for " + unique);
  }
  return result;
}

std::string tzyerp::findtesmaranum(const std::string& aerpnum) {
  if (!zyrunsql(*this, [&](const platform::SqlConnection& c) {
        return "select * from " + sql::ident(tablename) + " where `erpnum` = " +
               sql::str(c, aerpnum);
      }))
    return {};
  if (numberofrecords() == 0 || !gotofirst()) return {};
  readdata();
  // MySQL can treat texts differing in case as equal, depending on the collation, so the number is
  // compared again exactly.
  return d.erpnum == aerpnum ? d.jobnum : std::string();
}

std::string tzyerp::finderpnum(std::int64_t ajobnum, const std::string& aversion, char16_t atype) {
  cleardata();
  d.jobnum = int64totext(ajobnum);
  d.version = aversion;
  d.erptype = atype;
  const std::string key = makekey();
  if (!zyrunsql(*this, [&](const platform::SqlConnection& c) {
        return "select * from " + sql::ident(tablename) + " where `Jobnumver` = " +
               sql::str(c, key);
      }))
    return {};
  if (numberofrecords() == 0 || !gotofirst()) return {};
  readrecord();
  // Columns 0 and 2 are the key and the ERP number. The row is not mapped, so d still holds the
  // values searched for.
  return getfield(0) == key ? getfield(2) : std::string();
}

std::string tzyerp::findloadederpnum(std::int64_t ajobnum, const std::string& aversion,
                                     char16_t atype) {
  cleardata();
  d.jobnum = int64totext(ajobnum);
  d.version = aversion;
  d.erptype = atype;
  // The flag tells a missing link from a link whose number is empty, as both return an empty text.
  loadederpnumfound = getself();
  if (!loadederpnumfound) return {};
  readdata();
  return d.erpnum;
}

const zytabledesc<erplogdefn> tzyerplog::description{
    "erplog",
    {{"Keyval", sqlvarcharnotnull(30), &erplogdefn::keyval, zykey},
     {"ProcessCode", sqlcharnull(2), &erplogdefn::processcode},
     {"UniqueID", sqlvarcharnull(16), &erplogdefn::uniqueid},
     {"Request", sqlvarcharnull(200), &erplogdefn::request},
     {"StatusCode", sqlvarcharnull(6), &erplogdefn::statuscode},
     {"Response", sqlvarcharnull(200), &erplogdefn::response}},
    {zyindex("Index 2", {"UniqueId"})}};

// finderpnum reads by position and currentcolumns states the count of six, so a change to this
// list must be carried through to both. The key column's 13 characters are 10 for the job, 2 for
// the version and 1 for the type.
const zytabledesc<erpdefn> tzyerp::description{
    "erp",
    {{"Jobnumver", sqlvarcharnotnull(13), &erpdefn::jobnumversion, zykey},
     {"erptype", sqlcharnull(1), &erpdefn::erptype},
     {"erpnum", sqlvarcharnull(10), &erpdefn::erpnum},
     {"erpdate", sqlcharnull(6), &erpdefn::erpdate},
     {"erptime", sqlcharnull(6), &erpdefn::erptime},
     {"erpkey", sqlvarcharnull(80), &erpdefn::erpkey}}};
