/*
 * Writes measurements and machine arrivals stamped with the current time, and reads them back by
 * job, machine or period. Both classes work alike: the add method clears the shared row d, fills
 * it and calls adddata, and beforestore derives the keys from the job number and time in d. The
 * readers leave their rows in the table object and return the count, which is also 0 when a
 * directly run statement fails.
 */
#include "tables/zymeasure.h"

#include <stdexcept>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrstrings.h"
#include "platform/datetime.h"
#include "platform/sqlhelpers.h"
#include "tables/zysqltext.h"

namespace sql = platform::sql;

namespace {

std::string nowstamp() { return datetimetostamp(platform::now()); }

}  // namespace

// ---- Measurements -------------------------------------------------------------------------------

std::string measuredefn::makekey() const {
  // Job 4711 at 240305142530 with type A gives 0000004711240305142530A. Ten digits hold the
  // largest int, 2147483647, so the time starts at the same place for every non-negative job
  // number.
  return zerofill(inttotext(Jobnum), 10) + upperfixed(Added, 12, ' ') + chartext(Dtype);
}

bool tzyMeasure::createmeasuretable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

// A key set by hand is overwritten here; to change it, change Jobnum, Added or Dtype.
void tzyMeasure::beforestore() { d.Key = makekey(); }

bool tzyMeasure::addmeasure(jobnumber jobnum, char16_t dtype, const std::string& measurement) {
  if (!TableOpen) return false;
  // The check precedes the cast because Jobnum is an int; a number cut to fit would file the
  // reading under another job.
  if (!jobnumberfitsint(jobnum))
    throw std::out_of_range("Range check error: job number " + jobnumbertotext(jobnum));
  cleardata();
  d.Jobnum = static_cast<int>(jobnum);
  d.Added = nowstamp();
  d.Dtype = dtype;
  d.Measuredata = measurement;
  return adddata();
}

// The full ten digits form the prefix, so job 47 searches for 0000000047 and cannot meet job 471,
// stored as 0000000471. The list is emptied first and stays empty when the query fails.
int tzyMeasure::readmeasurementsforajob(int pjobnum, StringList& reslist) {
  reslist.Clear();
  if (!zyrunsql(*this, [&](const platform::SqlConnection& c) {
        return "select * from " + sql::ident(tablename) + " where `key` like " +
               sql::likeprefix(c, zerofill(inttotext(pjobnum), 10));
      }))
    return 0;
  WhileNotEOF([&] {
    // Copies the current row into d; without it each line would repeat the same values. After the
    // loop d holds the last row read.
    mapfields();
    reslist.Add(d.Added + "=" + d.Measuredata);
  });
  return numberofrecords();
}

// ---- Tracker ------------------------------------------------------------------------------------

bool tzytracker::createtrackertable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzytracker::altertable() { return Addnewfield(StringList(), false); }

// Twelve digits and twelve time characters fill the 24-character Inkey column exactly, so a longer
// job number would not fit.
std::string tzytracker::makeInkey() {
  return zeropad(jobnumbertotext(d.jobnum), 12) + upperfixed(d.Attime, 12, ' ');
}

// Twenty digits and the time make 32 characters, again the full column width.
std::string tzytracker::makeMachinekey() {
  return zeropad(jobnumbertotext(d.jobnum), 20) + upperfixed(d.Attime, 12, ' ');
}


void tzytracker::beforestore() {
  d.InKey = makeInkey();
  d.MachineKey = makeMachinekey();
}

// Lefttime stays empty after cleardata, and that is what marks the job as still at the machine for
// readcurrentjobs and getjobsatmachine. The job number keeps its wide type, so no range check is
// needed as in addmeasure.
bool tzytracker::addtracker(jobnumber jobnum, int /*status*/, const std::string& machine,
                            const std::string& area, const std::string& user,
                            const std::string& notemess) {
  if (!TableOpen) return false;
  cleardata();
  d.jobnum = jobnum;
  d.Machine = machine;
  d.Area = area;
  d.User = user;
  d.Attime = nowstamp();
  d.Notes = notemess;
  return adddata();
}

bool tzytracker::exittracker(jobnumber /*jobnum*/, const std::string& /*machine*/,
                             const std::string& /*area*/, const std::string& /*user*/) {
  return false;
}

// The column allows NULL, so both an empty and a NULL leaving time count as not having left.
int tzytracker::readcurrentjobs(const StringList& jobnumlist, const std::string& auser) {
  loadfromlistwithfilter("Jobnum", jobnumlist, auser,
                         "(`Lefttime` = '' or `Lefttime` IS NULL)");
  return numberofrecords();
}

int tzytracker::getjobsatmachine(const std::string& pmachine, const std::string& /*auser*/) {
  return zyrunsql(*this,
                  [&](const platform::SqlConnection& c) {
                    return "select * from " + sql::ident(tablename) + " where " +
                           zytextequals(c, "`Lefttime`", "") + " and " +
                           zytextequals(c, "`Machine`", pmachine);
                  })
             ? numberofrecords()
             : 0;
}

// The start is included and the end is not, so adjoining periods never count a row twice. From
// 240305 to 240306 covers 240305000000 to 240305235959, because a short text sorts before the
// longer ones it begins.
int tzytracker::machinetimes(const char* column, const std::string& fromdate,
                             const std::string& todate, const std::string& pmachine) {
  return zyrunsql(*this,
                  [&](const platform::SqlConnection& c) {
                    const std::string time = sql::ident(column);
                    return "select * from " + sql::ident(tablename) + " where " +
                           zytextequals(c, "`Machine`", pmachine) + " and " + time + " >= " +
                           sql::str(c, fromdate) + " and " + time + " < " + sql::str(c, todate);
                  })
             ? numberofrecords()
             : 0;
}

int tzytracker::getmatchinein(const std::string& fromdate, const std::string& todate,
                              const std::string& pmachine, const std::string& /*auser*/) {
  return machinetimes("Attime", fromdate, todate, pmachine);
}

// Jobs still at the machine drop out as long as fromdate is not empty, since an empty or NULL
// leaving time is not at or after it.
int tzytracker::getmatchineout(const std::string& fromdate, const std::string& todate,
                               const std::string& pmachine, const std::string& /*auser*/) {
  return machinetimes("Lefttime", fromdate, todate, pmachine);
}

// Key must stay first, because openprimary opens on column 0.
const zytabledesc<measuredefn> tzyMeasure::description{
    "measure",
    {{"Key", sqlvarcharnotnull(24), &measuredefn::Key, zykey},
     {"Jobnum", sqlint(10), &measuredefn::Jobnum},
     {"Added", sqlvarcharnull(12), &measuredefn::Added},
     {"Dtype", sqlvarcharnull(1), &measuredefn::Dtype},
     {"Measuredata", sqlvarcharnull(255), &measuredefn::Measuredata}}};

// No column is marked as key; the unique index on Inkey is what refuses a second arrival of a job
// in the same second. The index named Machine covers MachineKey, which holds job number and time.
const zytabledesc<trackerdefn> tzytracker::description{
    "tracker",
    {{"Inkey", sqlvarcharnotnull(24), &trackerdefn::InKey},
     {"MachineKey", sqlvarcharnull(32), &trackerdefn::MachineKey},
     {"Jobnum", sqlint(12), &trackerdefn::jobnum},
     {"Machine", sqlvarcharnull(20), &trackerdefn::Machine},
     {"Area", sqlvarcharnull(20), &trackerdefn::Area},
     {"User", sqlvarcharnull(12), &trackerdefn::User},
     {"Notes", sqlvarcharnull(50), &trackerdefn::Notes},
     {"Attime", sqlvarcharnull(12), &trackerdefn::Attime},
     {"Lefttime", sqlvarcharnull(12), &trackerdefn::Lefttime},
     {"ToMachine", sqlvarcharnull(20), &trackerdefn::ToMachine},
     {"ToArea", sqlvarcharnull(20), &trackerdefn::ToArea}},
    {zyunique("Inkey", {"Inkey"}), zyindex("Machine", {"MachineKey"}),
     zyindex("JobIndex", {"Jobnum"}), zyindex("AttimeIndex", {"Attime"}),
     zyindex("LeftTimeIndex", {"Lefttime"})}};
