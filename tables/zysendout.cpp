/*
 * Records jobs sent out to suppliers and their return, one row per job and version. The key is the
 * job number padded to 14 digits plus a two-digit version, which makes text order follow job
 * order; the searches, prefixes and loops here depend on that. Empty dates are stored as the
 * marker in Nulldate and turned back to empty on reading, so beforestore and aftermap must stay in
 * step. Rows are written singly by AddSendout and RecordSentback, or in batches by
 * ApplySendOutExtract, and the selections all pass through select.
 */
#include "tables/zysendout.h"

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "platform/sqlhelpers.h"
#include "base/zycommon.h"
#include "tables/zysqltext.h"
#include "tables/zytablehelpers.h"

namespace sql = platform::sql;

namespace {

bool alldigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// The production start is estimated only when it is missing and a QC date is known: it becomes the
// latest of entered, frame in, sent out and sent back. Values are compared as yymmddhhnn text, so
// the times lose their seconds: sent out 240303 at 143000 becomes "2403031430" and beats a
// frame-in of "2403021015".
void sendoutdefn::fillingaps() {
  if (QCdate.empty() && !completeddate.empty()) QCdate = completeddate;
  if (!startproddate.empty() || QCdate.empty()) return;
  startproddate = entereddate;
  for (const std::string& later : {frameindate, datesentout + timesentout.substr(0, 4),
                                   datesentback + timesentback.substr(0, 4)})
    if (later > startproddate) startproddate = later;
}

bool tzysendout::createsendouttable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

void tzysendout::applyupdatemode() {
  if (cds) cds->UpdateMode = platform::SqlWhereMode::All;
}

// The update mode is set again after the reopening, and the return value is TableOpen because
// opened describes only the first attempt. From here on Nulldate is "!", which beforestore writes
// in place of an empty date.
bool tzysendout::openprimary(const std::string& dbname) {
  const bool opened = opencolumn(dbname, 0);
  applyupdatemode();
  if (opened && numberoffields() < currentcolumns) {
    altertable();
    close();
    opencolumn(dbname, 0);
    applyupdatemode();
  }
  Nulldate = "!";
  return TableOpen;
}

// Every outcome other than failed counts as success.
bool tzysendout::altertable() {
  return upgradelayout() != zytablelayout::upgraderesult::failed;
}

std::string tzysendout::makejobnum(std::int64_t ajobnum) {
  return zeropad(int64totext(ajobnum), 14);
}

// Job 123456 with version "2" gives "0000000012345602"; an empty version counts as "01".
std::string tzysendout::makekey() {
  return makejobnum(d.jobnum) + (d.version.empty() ? "01" : twodigits(texttoint(d.version)));
}

// The reverse of makekey: "0000000012345602" gives 123456 and "02". A key of 14 characters or
// fewer gives an empty version, which makekey would read as "01".
void tzysendout::decodekey(const std::string& keycode, std::int64_t& jobnum, std::string& version) {
  jobnum = texttoint64(keycode.substr(0, 14));
  version = keycode.size() > 14 ? keycode.substr(14, 2) : std::string();
}

// The version is taken back from the finished key, so the column and the key cannot disagree.
void tzysendout::beforestore() {
  d.sendoutkey = makekey();
  d.version = d.sendoutkey.substr(d.sendoutkey.size() - 2);
  if (d.datesentout.empty()) d.datesentout = Nulldate;
  if (d.datesentback.empty()) d.datesentback = Nulldate;
}

// The marker is removed here so that other methods can test a missing date with empty(). QCdate
// may then hold the completed date although the row itself has none.
void tzysendout::aftermap() {
  d.version = d.version.empty() ? "01" : zeropad(d.version, 2);
  if (!Nulldate.empty()) {
    if (d.datesentout == Nulldate) d.datesentout.clear();
    if (d.datesentback == Nulldate) d.datesentback.clear();
  }
  if (d.QCdate.empty() && !d.completeddate.empty()) d.QCdate = d.completeddate;
}

// ---- Recording --------------------------------------------------------------------------------

bool tzysendout::AddSendout(std::int64_t Jobnum, std::string version, std::string pOTstr,
                            std::string PSuppliercode, std::string sendoutyymmddhhmmss) {
  // One trailing character that is not a digit is dropped from the version, so "02A" is stored as
  // "02" and "A" alone as "01". A time stamp that is not exactly 12 characters is ignored, leaving
  // the sent-out date empty for beforestore to mark.
  cleardata();
  d.jobnum = Jobnum;
  d.version = version;
  if (!d.version.empty() && (d.version.back() < '0' || d.version.back() > '9'))
    d.version.pop_back();
  d.supplier = PSuppliercode;
  d.supplierOT = pOTstr;
  if (sendoutyymmddhhmmss.size() == 12) {
    d.datesentout = sendoutyymmddhhmmss.substr(0, 6);
    d.timesentout = sendoutyymmddhhmmss.substr(6);
  }
  discarderrors = true;
  return adddata();
}

// Starts at version 01 and walks the job's rows in key order until one has no sent-back date; that
// row alone is stamped with the present date and time. The walk ends at the first key whose job
// part differs, so a following job is not touched.
void tzysendout::RecordSentback(std::int64_t Jobnum) {
  cleardata();
  d.jobnum = Jobnum;
  d.version = "01";
  const std::string job = makejobnum(Jobnum);
  setkeys(makekey());
  if (!searchkey(indexnum)) return;
  do {
    readdata();
    if (d.sendoutkey.size() != job.size() + 2 || d.sendoutkey.compare(0, job.size(), job) != 0)
      return;
    if (d.datesentback.empty()) {
      d.datesentback = todayyymmdd();
      d.timesentback = timehhnnss();
      if (!updatedata()) Quicklog("Sent back not written for " + d.sendoutkey);
      return;
    }
  } while (gotonext());
}

void tzysendout::ApplySendOutExtract(tnamevaluelist& datanv, StringList& jobnumlist) {
  if (!cds) return;
  const platform::SqlProviderFlags keyflags{true, true, true};
  cds->SetProviderFlags("Keycode", keyflags);
  loadfromlist("Keycode", jobnumlist, zyusercode);
  if (!cds) return;
  cds->SetProviderFlags("Keycode", keyflags);

  // Both settings are changed for the batch only and put back at the end.
  const int savedflushcount = flushcount;
  const bool saveddiscard = discarderrors;
  flushcount = (runningindebugger() ? 1 : extractbatch) - 1;
  discarderrors = true;

  StringList lines;
  datanv.exportlist(lines);
  // A line reads key=entered:supplier:sentout:sentback:framein:production:QC:completed. Missing
  // trailing fields count as empty.
  for (const std::string& line : lines) {
    const std::string key = namepart(line);
    if (key.size() < 16 || !alldigits(key)) continue;  // not a send-out key
    StringList fields;
    splitline(valuepart(line), fields, ':');
    auto field = [&](int i) { return i < fields.Count() ? fields[i] : std::string(); };
    const std::string entered = field(0), supplier = field(1), sentout = field(2),
                      sentback = field(3);

    // The search comes before cleardata, and the record is emptied even when nothing is found, so
    // that a new row takes no values from the previous line. Job and version are then set from the
    // key itself.
    setkeys(key);
    const bool found = findkey();
    cleardata();
    if (found) readdata();
    decodekey(key, d.jobnum, d.version);

    bool changed = false;
    // A value already stored wins over the extract.
    auto fillempty = [&](std::string& value, const std::string& extract) {
      if (value.empty() && !extract.empty()) {
        value = extract;
        changed = true;
      }
    };
    // Here the extract wins, even when it is empty, so a date withdrawn there is also cleared in
    // the row.
    auto follow = [&](std::string& value, const std::string& extract) {
      if (value != extract) {
        value = extract;
        changed = true;
      }
    };
    // A date already stored is kept with its time. Otherwise "240302101500" is split into 240302
    // and 101500, and a text of six characters or fewer leaves the time empty.
    auto stamp = [&](std::string& date, std::string& time, const std::string& extract) {
      if (!date.empty()) return;
      date = extract.substr(0, 6);
      time = extract.size() > 6 ? extract.substr(6, 6) : std::string();
      changed = true;
    };
    fillempty(d.supplier, supplier);
    fillempty(d.entereddate, entered);
    follow(d.frameindate, field(4));
    follow(d.startproddate, field(5));
    follow(d.QCdate, field(6));
    follow(d.completeddate, field(7));
    stamp(d.datesentout, d.timesentout, sentout);
    stamp(d.datesentback, d.timesentback, sentback);

    // A new row is added in any case, an existing one is written only when something changed. A
    // failure is logged and the remaining lines go on.
    if (!found ? !adddata() : changed && !updatedata())
      Quicklog("Send-out not written for " + d.sendoutkey);
  }
  // Must come before the old settings return, so that rows still held back are stored under the
  // batch's own.
  if (!forceflush()) Quicklog("Send-outs not stored " + lasterrmess());
  flushcount = savedflushcount;
  discarderrors = saveddiscard;
}

// ---- Selections -------------------------------------------------------------------------------

bool tzysendout::select(const std::function<std::string(const platform::SqlConnection&)>& build) {
  std::string text;
  if (!zybuildsql(*this, text, build)) return false;
  return runsql(text);
}

// Outstanding is judged as of the given date, so a job sent out on 240601 and back on 240705 is
// still out on 240701. Only the 183 days before the date are covered; the subtraction is done on a
// real date, so 240701 gives 231231.
bool tzysendout::LoadOutstanding(const std::string& adate) {
  const std::string upto = yymmddparam(adate);
  const std::string from = datetoyymmdd(yymmddtodate(upto) - 183);
  return select([&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) +
           " where  ((`DateSentOut` <= " + sql::str(c, upto) +
           ") and (`DateSentOut` >= " + sql::str(c, from) + "))" +
           " and( (`DateSentBack` = " + sql::str(c, "") + ") or (`DateSentBack` > " +
           sql::str(c, upto) + ") or `DateSentBack` =" + sql::str(c, Nulldate) + ")";
  });
}

// Both end dates are included.
bool tzysendout::LoadSentoutbetween(const std::string& fromyymmdd, const std::string& toyymmdd) {
  return select([&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) +
           " where `DateSentOut` >= " + sql::str(c, yymmddparam(fromyymmdd)) +
           " and `DateSentOut` <= " + sql::str(c, yymmddparam(toyymmdd));
  });
}

bool tzysendout::LoadSentbackbetween(const std::string& fromyymmdd, const std::string& toyymmdd) {
  return select([&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) +
           " where `DateSentBack` >= " + sql::str(c, yymmddparam(fromyymmdd)) +
           " and `DateSentBack` <= " + sql::str(c, yymmddparam(toyymmdd));
  });
}

int tzysendout::ReadforDate(const std::string& ayymmdd) {
  const std::string date = yymmddparam(ayymmdd);
  if (!select([&](const platform::SqlConnection& c) {
        return "select * from " + sql::ident(tablename) +
               " where (`DateSentOut` = " + sql::str(c, date) + ") or " +
               " (`DateSentBack` = " + sql::str(c, date) + ")";
      }))
    return 0;
  return numberofrecords();
}

// The given job is included, from its version 01 on. A negative maxrecs means no limit, while 0
// gives no rows.
int tzysendout::ReadAfterJob(std::int64_t fromjob, int maxrecs) {
  if (!select([&](const platform::SqlConnection& c) {
        std::string s = "select * from " + sql::ident(tablename) +
                        " where keycode >= " + sql::str(c, makejobnum(fromjob) + "01");
        if (maxrecs >= 0) s += " LIMIT " + sql::num(maxrecs);
        return s;
      }))
    return 0;
  return numberofrecords();
}

// Finds all versions of the job; as the prefix is the full 14 digits, job 12 does not bring in job
// 123.
bool tzysendout::ReadSendout(std::int64_t Jobnum) {
  return select([&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where keycode like " +
           sql::likeprefix(c, makejobnum(Jobnum));
  });
}

// The date must pass strictyymmdd before anything is deleted, because a short or empty prefix
// would match the rows of many days.
bool tzysendout::RemoveSendout(const std::string& ayymmdd) {
  const std::optional<std::string> date = strictyymmdd(ayymmdd);
  if (!date) return false;
  std::string text;
  if (!zybuildsql(*this, text, [&](const platform::SqlConnection& c) {
        return "delete from " + sql::ident(tablename) + " where `DateSentOut` like " +
               sql::likeprefix(c, *date);
      }))
    return false;
  return ExecSQL(text, false);
}

// Keycode holds exactly the 14 + 2 characters of makekey. The sent-out and sent-back moments are
// split into date and time columns of six, while the last five dates have ten characters, enough
// for yymmddhhnn.
const zytabledesc<sendoutdefn> tzysendout::description{
    "sendout",
    {{"Keycode", sqlvarcharnotnull(16), &sendoutdefn::sendoutkey, zykey},
     {"Jobnum", sqlbigint(16), &sendoutdefn::jobnum},
     {"Version", sqlcharnull(2), &sendoutdefn::version},
     {"DateSentOut", sqlcharnull(6), &sendoutdefn::datesentout},
     {"TimeSentOut", sqlcharnull(6), &sendoutdefn::timesentout},
     {"Suppcode", sqlcharnull(8), &sendoutdefn::supplier},
     {"SupplierOT", sqlcharnull(2), &sendoutdefn::supplierOT},
     {"DateSentback", sqlcharnull(6), &sendoutdefn::datesentback},
     {"TimeSentback", sqlcharnull(6), &sendoutdefn::timesentback},
     {"SupplierStatus", sqlvarcharnull(6), &sendoutdefn::supplierstatus},
     {"SupplierComment", sqlvarcharnull(30), &sendoutdefn::suppliercomment},
     {"EnteredDate", sqlvarcharnull(10), &sendoutdefn::entereddate},
     {"FrameinDate", sqlvarcharnull(10), &sendoutdefn::frameindate},
     {"ProductionDate", sqlvarcharnull(10), &sendoutdefn::startproddate},
     {"QCDate", sqlvarcharnull(10), &sendoutdefn::QCdate},
     {"SentDate", sqlvarcharnull(10), &sendoutdefn::completeddate}},
    {zyindex("Index 2", {"DateSentOut"}), zyindex("Index 3", {"DateSentBack"}),
     zyindex("Index 4", {"QCDate"})}};
