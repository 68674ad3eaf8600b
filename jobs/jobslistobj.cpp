/*
 * Keeps jobs as single text items and fills, searches, sorts and prunes from them. addtolist
 * writes an item in the delimited or the fixed-column layout, and DecodeItem and encodeitem move
 * one item between its text and the object's fields, so the layout flags and usetray must not
 * change while the list holds items. FindInFields copies matches to DisplayList, which
 * SortJobsListByField then reorders. addtolist also notes old jobs, and removeoldjobs takes that
 * note as its go-ahead to delete orders through the database hooks.
 */
#include "jobs/jobslistobj.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "jobs/jobstatus.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"

tjoblistdatabase& joblistdatabase() {
  static tjoblistdatabase hooks;
  return hooks;
}

namespace {

// The column range of the last sort, shared by every job list (1-based first column, width).
int sortfrom = 0;
int sortwidth = 0;
bool sortascending = true;

// A start below 1 or past the end gives an empty text, and a short item gives what is left:
// columns("ABCDEF", 5, 4) is "EF". Items that end early therefore decode without length checks.
std::string columns(const std::string& item, int from, int width) {
  if (from < 1 || static_cast<std::size_t>(from - 1) >= item.size()) return {};
  return item.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(width));
}

std::string upper(const std::string& s) { return platform::toupperutf8(s); }

}  // namespace

TJobslistobj::TJobslistobj()
    : oldjobslist(std::make_unique<StringList>()),
      jobslist(std::make_unique<StringList>()),
      DisplayList(std::make_unique<StringList>()),
      lenscodeslist(std::make_unique<StringList>()) {
  lenscodeslist->SetSorted(true);
}

TJobslistobj::~TJobslistobj() = default;

int TJobslistobj::itemsinlist() const { return jobslist->Count(); }

// Empties jobslist alone; the old jobs, the display copy, the lens counts and the job number
// limits stay.
void TJobslistobj::clearlist() { jobslist->Clear(); }

void TJobslistobj::addtolist(jobnumber pnum, const std::string& prefer, const std::string& pentered,
                             const std::string& preceived, const std::string& pcusno, const std::string& plabref,
                             const std::string& ptray, int pstatus, int ptarget, double /*ptotlist*/,
                             double /*ptotnett*/, const std::string& pAttributes, const std::string& /*ascrap*/,
                             const std::string& /*aversion*/) {
  const platform::TDateTime entered = yymmddtodate(pentered.substr(0, 6));
  // An ActDaystodelete of 10 or less turns the noting of old jobs off, and a negative status (on
  // hold or queued) keeps a job out of it. With 62, a job entered 63 days ago is noted.
  if (pstatus >= 0 && ActDaystodelete > 10 && entered < platform::now() - ActDaystodelete) {
    oldjobslist->Add(upperfixed(pcusno, 10, ' ') + upperfixed(UseEntereddateMode ? pentered : prefer, 30, ' '));
    if (minjobnum == 0 || minjobnum > pnum) minjobnum = pnum;
    if (deletebeforejobnum < pnum) deletebeforejobnum = pnum;
  }
  std::string item;
  if (delimited()) {
    // The order of these ten fields must match the targets in DecodeItem and the list in
    // encodeitem; the attributes come back as asupplierstatus.
    for (const std::string& f : {jobnumbertotext(pnum), pentered, prefer, inttotext(pstatus), preceived, pcusno, ptray,
                                 plabref, inttotext(ptarget), pAttributes})
      addfield(item, f, ';');
  } else {
    const std::string num = jobnumbertotext(pnum);
    // Fields are found by position, so a short number is padded on the left: 1234 takes columns 3
    // to 6 and the reference starts at column 7.
    item = std::string(num.size() < 6 ? 6 - num.size() : 0, ' ') + num + upperfixed(prefer, 30, ' ') +
           padint6(pstatus) + upperfixed(pentered, 10, ' ') + upperfixed(preceived, 10, ' ') +
           upperfixed(pcusno, 10, ' ');
    if (usetray) item += upperfixed(ptray, 6, ' ');
    if (!plabref.empty()) item += upperfixed(plabref, 30, ' ');
  }
  jobslist->Add(item);
}

void TJobslistobj::DecodeItem(int x) { DecodeItem(x, *jobslist); }

void TJobslistobj::DecodeItem(int x, const StringList& List) {
  // Clearing first means a bad index or a short item leaves empty fields, not the values of the
  // item decoded before.
  anum = aref = astatus = aentered = areceived = acusno = aLabRef = atray = atarget = asupplierstatus = "";
  if (x < 0 || x >= List.Count()) return;
  const std::string& item = List[x];
  if (delimited()) {
    StringList f;
    splitline(item, f, ';');
    std::string* targets[] = {&anum, &aentered, &aref, &astatus, &areceived, &acusno, &atray, &aLabRef, &atarget,
                              &asupplierstatus};
    for (int i = 0; i < 10 && i < f.Count(); ++i) *targets[i] = f[i];
  } else {
    anum = columns(item, 1, 6);
    aref = columns(item, 7, 30);
    astatus = columns(item, 37, 6);
    aentered = columns(item, 43, 10);
    areceived = columns(item, 53, 10);
    acusno = columns(item, 63, 10);
    if (usetray) {
      atray = columns(item, 73, 6);
      aLabRef = columns(item, 79, 30);
    } else {
      aLabRef = columns(item, 73, 30);
    }
    asupplierstatus = columns(item, 103, 10);
  }
}

// Writes whatever the fields hold now, so call DecodeItem(x) first and change fields after it;
// otherwise item x takes another job's values.
void TJobslistobj::encodeitem(int x) {
  if (x < 0 || x >= jobslist->Count()) return;
  std::string item;
  if (delimited()) {
    for (const std::string& f : {anum, aentered, aref, astatus, areceived, acusno, atray, aLabRef, atarget,
                                 asupplierstatus})
      addfield(item, f, ';');
  } else {
    item = padright(anum, 6) + padright(aref, 30) + padright(astatus, 6) + padright(aentered, 10) +
           padright(areceived, 10) + padright(acusno, 10);
    if (usetray) item += padright(atray, 6);
    item += padright(aLabRef, 30);
  }
  jobslist->Put(x, item);
}

// Stops at the first match, so a later item with the same reference does not affect the result.
// The decoded fields are overwritten on the way and end up holding the matching job.
int TJobslistobj::existingjob(const std::string& pref) {
  // A reference cut from fixed columns keeps its blanks up to 30, so the key is padded the same
  // way; a delimited one carries no padding.
  const std::string key = delimited() ? upper(pref) : upperfixed(pref, 30, ' ');
  const std::string today = todayyymmdd();
  for (int i = 0; i < jobslist->Count(); ++i) {
    DecodeItem(i);
    if (!platform::sametext(aref, key)) continue;
    return aentered.compare(0, 6, today) == 0 && aentered.size() >= 6 ? 2 : 1;
  }
  return 0;
}

void TJobslistobj::FindInFields(const std::string& Filter, int Field) {
  DisplayList->Clear();
  // Tested before the field number, so an empty filter shows the whole list whatever Field is;
  // with a filter, a Field outside 0 to 7 leaves DisplayList empty.
  if (Filter.empty()) {
    DisplayList->AddStrings(*jobslist);
    return;
  }
  if (Field < 0 || Field > 7) return;
  static const int fixedfrom[] = {1, 1, 7, 37, 43, 53, 63, 73};
  static const int fixedwidth[] = {103, 6, 30, 6, 10, 10, 10, 30};
  const std::string filter = upper(Filter);
  for (const std::string& item : *jobslist) {
    std::string part;
    if (delimited()) {
      if (Field == 0) {
        part = item;
      } else {
        StringList f;
        splitline(item, f, ';');
        part = Field - 1 < f.Count() ? f[Field - 1] : std::string();
      }
    } else {
      part = columns(item, fixedfrom[Field], fixedwidth[Field]);
    }
    if (upper(part).find(filter) != std::string::npos) DisplayList->Add(item);
  }
}

void TJobslistobj::SortJobsListByField(int SortField, bool SortAsc) {
  static const int from[] = {1, 7, 37, 43, 53, 63, 73};
  static const int width[] = {6, 30, 6, 10, 10, 10, 30};
  // An unknown field number keeps the columns of the previous sort, even one made by another list.
  // Before the first valid sort the start is 0, columns() returns empty texts, and the stable sort
  // leaves the order as it was.
  if (SortField >= 0 && SortField <= 6) {
    sortfrom = from[SortField];
    sortwidth = width[SortField];
  }
  sortascending = SortAsc;
  std::vector<std::string> items(DisplayList->begin(), DisplayList->end());
  std::stable_sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
    const int c = platform::comparetext(columns(a, sortfrom, sortwidth), columns(b, sortfrom, sortwidth));
    return sortascending ? c < 0 : c > 0;
  });
  DisplayList->Clear();
  for (const std::string& s : items) DisplayList->Add(s);
}

int TJobslistobj::removeoldjobs(const std::string& Account, bool Adminuser, int LabCutoffdays) {
  tjoblistdatabase& db = joblistdatabase();
  if (!db.connected || !db.connected()) return -1;
  int result = 0;
  try {
    // deletebeforejobnum only tells that an old job was noted; its value does not enter the
    // statement. The cut-off may not be shorter than ActDaystodelete: with 62, a cut-off of 30
    // days deletes nothing. A user who is not an admin must give an account.
    if (deletebeforejobnum != 0 && LabCutoffdays >= 1 && LabCutoffdays >= ActDaystodelete &&
        (Adminuser || !platform::trimmed(Account).empty())) {
      const std::string d = datetoyymmdd(platform::now() - LabCutoffdays);
      // The day is extended with hour and minute zero, so orders entered on the cut-off day itself
      // stay.
      std::string sql = "DELETE FROM `orders` WHERE (`EnteredDate` < '" + d + "0000')";
      if (!Adminuser) {
        platform::SqlConnection* conn = db.connection ? db.connection() : nullptr;
        if (!conn) throw std::runtime_error("no connection");
        sql += " AND (`AccountNo` = " + platform::sql::str(*conn, platform::trimmed(Account)) + ")";
      }
      const std::string r = db.execsql ? db.execsql(sql) : std::string("no database");
      addcurrentsessionlog(sql + "   " + r);
      if (oldjobslist->Count() > 0) {
        addcurrentsessionlog("Set to recreat job list");
        result = -2;
      }
    }
  } catch (const std::exception& e) {
    addcurrentsessionlog(std::string("removeoldjobs: ") + e.what());
  }
  // Also reached after a refusal or an error, so the next prune needs addtolist to note an old job
  // again; the early return without a database keeps both limits.
  deletebeforejobnum = 0;
  minjobnum = 0;
  return result;
}

void TJobslistobj::updateusedlenscodelist(const std::string& lenscode) {
  const std::string code = upper(lenscode);
  const int i = lenscodeslist->IndexOfName(code);
  if (i < 0) {
    lenscodeslist->Add(code + "=1");
    return;
  }
  const int n = texttoint(lenscodeslist->ValueFromIndex(i)) + 1;
  // The list is sorted, so the entry is removed and added again with its new count, "AB=1"
  // becoming "AB=2".
  lenscodeslist->Delete(i);
  lenscodeslist->Add(code + "=" + inttotext(n));
}

// Counts one code per job at most: the first code of the first LENS line, or the second when the
// first is blank, so "A;B" counts A and ";B" counts B. Later LENS lines are not read.
void TJobslistobj::addjobdata(const std::string& jobdata) {
  StringList lines;
  lines.SetText(jobdata);
  for (const std::string& line : lines) {
    if (!platform::sametext(platform::trimmed(namepart(line)), "LENS")) continue;
    StringList codes;
    splitline(valuepart(line), codes, ';');
    const std::string right = codes.Count() > 0 ? platform::trimmed(codes[0]) : std::string();
    const std::string left = codes.Count() > 1 ? platform::trimmed(codes[1]) : std::string();
    if (!right.empty())
      updateusedlenscodelist(right);
    else if (!left.empty())
      updateusedlenscodelist(left);
    return;
  }
}

std::string TJobslistobj::findstatusmess(int status) const { return jobstatustext(status); }

int TJobslistobj::FindStatusNum(const std::string& mess) const { return jobstatusnumber(mess); }

void installjobslisthooks() {
  providers().jobslist = [] { return makeheld<TJobslistobj>(); };
}
