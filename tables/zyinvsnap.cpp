/*
 * Keeps one summary row per product and period (a week such as W2403 or a month such as M2401) in
 * a stock snapshot table, and works out weekly demand and levels from those rows. Opening the
 * table upgrades old column layouts and fills the calendar lists, which makesnap and the weekly
 * calculations look weeks up in, so the open comes first. makesnap deletes a period's rows, reads
 * the stock transactions of its days ordered by product and adds one total per product. The
 * calculations read the rows back page by page in key order and close a product's figures when the
 * code changes. The current row in `d` is shared by nearly all of this, so a call that reads or
 * writes rows replaces what the caller had there.
 */
#include "tables/zyinvsnap.h"

#include <cmath>
#include <algorithm>
#include <exception>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "base/qzrfiles.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/zycommon.h"
#include "platform/datetime.h"
#include "platform/sqlhelpers.h"
#include "tables/zyinvtx.h"
#include "tables/zysqltext.h"
#include "tables/zytablehelpers.h"
#include "base/caughtexception.h"

namespace sql = platform::sql;

namespace {

using S = invsnapdefn;

// The period is cut or dotted to exactly five characters, so the last five characters of a key are
// the period and the keys of one product sort by time. Product ab12 with period w2403 gives
// AB12W2403; a period M24 gives M24.. at the end. getlastentrybefore depends on this fixed width.
std::string snapkey(const S& r) {
  std::string period = uppertext(r.period);
  if (period.size() > 5) period = period.substr(0, 5);
  while (period.size() < 5) period += '.';
  return uppertext(r.prodcode) + period;
}

// On the way to the server the key is worked out afresh from product and period, whatever
// `keycode` holds, so the stored key cannot drift from the two columns it is made of.
zyconvert<S> keyform() {
  return {[](S& r, const std::string& s) { r.keycode = s; },
          [](const S& r) { return snapkey(r); }};
}

// A stored level: a whole number (an older layout kept it as text).
zyconvert<S> closingform() {
  // Reading goes through text, so a level is understood from a text column as well as from a whole
  // number one; this matters while a table still has the older layout.
  return {[](S& r, const std::string& s) { r.closing = texttoint(platform::trimmed(s)); },
          [](const S& r) { return inttotext(r.closing); }};
}

// 1 Monday .. 7 Sunday.
int isodayofweek(TDateTime date) { return ((platform::dayofweek(date) + 5) % 7) + 1; }

// Date values count days with the time of day as the fraction, so rounding down leaves midnight of
// the same day.
TDateTime dayonly(TDateTime date) { return std::floor(date); }

int yearof(TDateTime date) {
  int y = 0, m = 0, d = 0;
  platform::decodedate(date, y, m, d);
  return y;
}

// The Monday of ISO week 1 of the year.
TDateTime firstisomonday(int year) {
  // 4 January lies in ISO week 1 of its year by definition, so stepping back to its Monday gives
  // the start of that week. In 2024 it is a Thursday, day 4, and going back 3 days gives 1
  // January.
  const TDateTime jan4 = platform::encodedate(year, 1, 4);
  return jan4 - (isodayofweek(jan4) - 1);
}

StringList exported(const tnamevaluelist& nv) {
  StringList lines;
  nv.exportlist(lines);
  return lines;
}

// An empty text is refused too: callers pass the text on to std::stoi, which throws when it finds
// no number.
bool alldigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// The key is 45 wide because it joins a product of up to 40 characters and a period of 5. Keycode
// has to stay the first column, as openprimary and altertable check the width of field 0, and
// altertable repeats the key and product widths in its own text, so a change here has to be made
// there as well.
const zytabledesc<invsnapdefn> tzyinvsnap::description{
    "inv_snap",
    {{"Keycode", sqlvarcharnotnull(45), keyform(), zykey},
     {"Product", sqlvarcharnull(40), &S::prodcode},
     {"Period", sqlcharnull(5), &S::period},
     {"Issue", sqlint(5), &S::issue},
     {"Order", sqlint(5), &S::order},
     {"Receive", sqlint(5), &S::receive},
     {"Reject", sqlint(5), &S::reject},
     {"Adjust", sqlint(5), &S::adjust},
     // Whole levels of any size (a five-character text cannot hold every level).
     {"Closing", sqlint(11), closingform()},
     {"Closecost", sqlfloat(), &S::closecost},
     {"Closedatetime", sqlvarcharnull(12), &S::closedatetime}},
    {zyindex("Index2", {"Product"})}};

// A write error comes back as false instead of an exception, so the callers can log it and carry
// on with the figures they hold in memory.
bool savelistreplacing(const StringList& list, const std::string& path) {
  try {
    list.SaveToFile(path);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- Open and upgrade ---------------------------------------------------------------------

bool tzyinvsnap::openprimary(const std::string& dbname) {
  bool result = opencolumn(dbname, 0);
  const auto closingistext = [&] {
    const int at = FindFieldnamenumber("Closing");
    return at >= 0 && cds && platform::sqlistext(cds->Field(at).Type);
  };
  // Either sign of an older layout, a key column that is too narrow or levels kept as text, starts
  // the upgrade. The table is then closed and opened again because the open data set still
  // describes the old columns.
  if (result && cds && numberoffields() > 0 &&
      (cds->Field(0).Size < keywidth || closingistext())) {
    (void)altertable();  // the reopen shows what the upgrade achieved
    close();
    const int saved = limitcount;
    limitcount = -1;
    result = opencolumn(dbname, 0);
    limitcount = saved;
  }
  // The index is added only when no index on Product is found, and a failure is just logged: the
  // table stays usable without it.
  if (TableOpen && !hasindexon(*this, "Product") && !addopenindex("Index2", "Product"))
    Quicklog("Product index not added " + lasterrmess());
  discarderrors = true;
  // The calendar is built at the first open and kept by later ones.
  if (dayweeknolist.Count() == 0) buildcalendar();
  return result;
}

// Failures to widen the key or convert the levels are logged and do not stop the later steps. The
// result speaks only for the last step, the Product column.
bool tzyinvsnap::altertable() {
  if (cds && cds->Active() && cds->Field(0).Size < keywidth) {
    StringList key;
    key.Add("Keycode= VARCHAR(45) NOT NULL");
    if (!Amendfields(key)) Quicklog("inv_snap key not widened " + lasterrmess());
  }
  const int at = FindFieldnamenumber("Closing");
  if (at >= 0 && cds && platform::sqlistext(cds->Field(at).Type)) {
    // Levels kept as text become whole numbers; a text that is no number counts as 0.
    std::string text;
    // This has to run before the column type is changed, since a strict server refuses to convert
    // text that is no number. An empty text, NULL and 12.5 become 0, while -7 and a number with
    // blanks around it pass the pattern and keep their value.
    if (zybuildsql(*this, text, [&](const platform::SqlConnection&) {
          return "UPDATE " + sql::ident(tablename) +
                 " SET `Closing` = '0' WHERE `Closing` IS NULL OR TRIM(`Closing`) NOT REGEXP "
                 "'^[-+]?[0-9]+$'";
        }) &&
        !ExecSQL(text, true))
      Quicklog("inv_snap levels not cleaned " + lasterrmess());
    StringList closing;
    closing.Add("Closing=INT(11) DEFAULT 0");
    if (!Amendfields(closing)) Quicklog("inv_snap levels not widened " + lasterrmess());
  }
  StringList product;
  product.Add("Product=VARCHAR(40) NULL DEFAULT NULL");
  return Amendfields(product);
}

std::string tzyinvsnap::makekey() {
  d.keycode = snapkey(d);
  return d.keycode;
}

// The key is rebuilt just before the add, so a caller fills in product and period and need not set
// the key.
bool tzyinvsnap::adddata() {
  makekey();
  return tzytableprotocol::adddata();
}

// ---- Ids and calendar ---------------------------------------------------------------------

int tzyinvsnap::isoweekno(TDateTime date) {
  // The year that holds the Thursday of a week owns the week, so the count starts from 1 January
  // of that year. Monday 30 December 2024 has its Thursday on 2 January 2025; one day after 1
  // January, divided by 7, gives 0, so the week is 1.
  const TDateTime day = dayonly(date);
  const TDateTime thursday = day - isodayofweek(day) + 4;
  const TDateTime jan1 = platform::encodedate(yearof(thursday), 1, 1);
  return static_cast<int>((thursday - jan1) / 7) + 1;
}

std::string tzyinvsnap::findweekid(const std::string& ayymmdd) {
  const TDateTime date = yymmddtodate(ayymmdd);
  return "W" + datetoyymmdd(date).substr(0, 2) + twodigits(isoweekno(date));
}

std::string tzyinvsnap::findmonthid(const std::string& ayymmdd) {
  return "M" + ayymmdd.substr(0, std::min<std::size_t>(4, ayymmdd.size()));
}

// Gives the Monday of a week id as yymmdd. W2403 starts from Monday 1 January 2024, adds 14 days
// and gives 240115. An id that is too short, has no digits or names a week its year does not have
// gives today instead, so the result alone does not show that the id was bad.
std::string tzyinvsnap::startofweekid(const std::string& aweekid) {
  const std::string yy = aweekid.size() >= 3 ? aweekid.substr(1, 2) : "";
  const std::string ww = aweekid.size() >= 5 ? aweekid.substr(3, 2) : "";
  if (alldigits(yy) && alldigits(ww)) {
    const int year = 2000 + std::stoi(yy);
    const int week = std::stoi(ww);
    const TDateTime monday = firstisomonday(year) + 7.0 * (week - 1);
    // Counting the Monday back to its week number catches week 0 and a week 53 in a year of 52
    // weeks, where the Monday already belongs to week 1 of the next year.
    if (week >= 1 && isoweekno(monday) == week && yearof(monday + 3) == year)
      return datetoyymmdd(monday);
  }
  return todayyymmdd();
}

// Fills three lists from 1 January of last year to 4 January of next year: day to week, week to
// its days, and week id to a running number. The upper end is 4 January because the last ISO week
// of a year can reach as far as 3 January.
void tzyinvsnap::buildcalendar() {
  const int yy = yearof(platform::today());
  const TDateTime top = platform::encodedate(yy + 1, 1, 4);
  const TDateTime bottom = platform::encodedate(yy - 1, 1, 1);
  weeknodaylist.Clear();
  dayweeknolist.Clear();
  int lastweek = 0;
  std::string openname, days;
  bool open = false;
  // The walk goes backwards, so the days of a week are listed newest first, Sunday at the front
  // and Monday as the seventh. makesnap and buildweekslist rely on that order.
  for (TDateTime day = top; day >= bottom; day -= 1) {
    const std::string ymd = datetoyymmdd(day);
    const int week = isoweekno(day);
    const std::string ww = twodigits(week);
    // The names in both day lists carry no W: 15 January 2024 is stored as 240115=2403. Callers
    // holding a full week id have to drop its first letter before looking it up.
    dayweeknolist.Add(ymd + "=" + ymd.substr(0, 2) + ww);
    if (!open || week != lastweek) {
      if (open) weeknodaylist.Add(openname + "=" + days);
      openname = ymd.substr(0, 2) + ww;
      days.clear();
      open = true;
      lastweek = week;
    }
    if (!days.empty()) days += ":";
    days += ymd;
  }
  // The loop stores a week only when the next one begins, so the oldest week is still waiting
  // here.
  if (open) weeknodaylist.Add(openname + "=" + days);

  // The running number rises by one at each change of week and does not restart at New Year, so
  // subtracting two numbers gives the distance in weeks across a year end. calcweeklydemand uses
  // that distance as a slot position.
  weeknonv.clear();
  int counter = 0;
  int previous = isoweekno(bottom);
  for (TDateTime day = bottom; day < top; day += 1) {
    const int week = isoweekno(day);
    if (week != previous) {
      ++counter;
      previous = week;
    }
    const std::string id = findweekid(datetoyymmdd(day));
    if (!weeknonv.namepresent(id)) weeknonv.setnamevalue(id, inttotext(counter));
  }
}

// ---- Snapshots ----------------------------------------------------------------------------

void tzyinvsnap::progress(std::string& progresslab, const std::string& text, bool pump) {
  // The text goes to the caller's label and to the optional callback. Pumping messages lets the
  // application handle events during a long run, so other code can run inside this call.
  progresslab = text;
  if (onprogress) onprogress(text);
  if (pump && commonmessagepump) commonmessagepump();
}

// Adds one product's totals as a row. An empty code stores nothing and counts as success, which
// lets makesnap call this at its first product change, when no product has been summed yet.
bool tzyinvsnap::writesnaprow(const std::string& code, const std::string& aweekid, int issue,
                              int order, int receive, int reject, int closing,
                              const std::string& laststamp) {
  cleardata();
  if (code.empty()) return true;
  d.prodcode = code;
  d.period = aweekid;
  d.issue = issue;
  d.order = order;
  d.receive = receive;
  d.reject = reject;
  d.closing = closing;
  d.closedatetime = laststamp;
  if (adddata()) return true;
  Quicklog("Snapshot row not written " + makekey() + " " + lasterrmess());
  return false;
}

// Rebuilds the rows of one period from the transactions. Running it again replaces the earlier
// rows, as they are deleted first. False means that a statement, an add or the final flush failed,
// and by then the old rows may already be gone.
bool tzyinvsnap::makesnap(tzyinvtx& invtx, const std::string& aweekid, std::string& progresslab) {
  try {
    std::string startday, endday;
    const char kind = aweekid.empty() ? '\0' : aweekid[0];
    if (kind == 'W' || kind == 'w') {
      const std::string yyww = aweekid.substr(1, 4);
      const int line = weeknodaylist.IndexOfName(yyww);
      if (line >= 0) {
        StringList days;
        splitnonempty(weeknodaylist.ValueFromIndex(line), ':', days);
        // The days are newest first, so entry 6 is the Monday and entry 0 the Sunday. A week cut
        // off by the edge of the calendar has fewer than seven days and gets no start day.
        if (days.Count() >= 7) startday = days[6];
        if (days.Count() > 0) endday = days[0];
      } else if (yyww.size() == 4 && alldigits(yyww)) {
        const int year = 2000 + std::stoi(yyww.substr(0, 2));
        const int week = std::stoi(yyww.substr(2, 2));
        for (TDateTime day = platform::encodedate(year + 1, 1, 4);
             day >= platform::encodedate(year, 1, 1); day -= 1) {
          if (isoweekno(day) != week) continue;
          const std::string ymd = datetoyymmdd(day);
          if (startday.empty() || ymd < startday) startday = ymd;
          if (endday.empty()) endday = ymd;
        }
      }
    } else if (kind == 'M' || kind == 'm') {
      const std::string yymm = aweekid.substr(1, 4);
      TDateTime first = 0;
      if (yymm.size() == 4 && alldigits(yymm) &&
          platform::tryencodedate(2000 + std::stoi(yymm.substr(0, 2)), std::stoi(yymm.substr(2, 2)),
                                  1, first)) {
        startday = yymm + "01";
        int y = 0, m = 0, dd = 0;
        // Adding 32 days to the first of a month lands in the next month whatever its length; the
        // day before the first of that month is the last day wanted. For M2402, 1 February plus 32
        // is 4 March, and 1 March less one day gives 240229.
        platform::decodedate(first + 32, y, m, dd);
        endday = datetoyymmdd(platform::encodedate(y, m, 1) - 1);
      }
    }
    // An id that gives no start day, such as M2413, ends here before anything is deleted, and
    // counts as success.
    if (startday.empty()) return true;

    progress(progresslab, "Deleting last extract " + aweekid, true);
    std::string text;
    if (!zybuildsql(*this, text, [&](const platform::SqlConnection& c) {
          return "DELETE FROM " + sql::ident(tablename) + " WHERE `Period` = " +
                 sql::str(c, aweekid);
        }))
      return false;
    if (!ExecSQL(text, true)) {
      Quicklog("Snapshot rows not deleted " + aweekid + " " + lasterrmess());
      return false;
    }
    // The rows held here may be ones just deleted: new rows go into an empty set.
    repeatlastsql = true;
    (void)clearcds();

    progress(progresslab, "Scan Tx table", true);
    const int savedlimit = invtx.limitcount;
    invtx.limitcount = -1;
    // The order by code is essential: the loop below closes a product's totals as soon as the code
    // changes, so scattered rows of one product would try to add the same key more than once. The
    // caller's row limit is set aside for this one query.
    const bool ran = zyrunsql(invtx, [&](const platform::SqlConnection& c) {
      return "SELECT * FROM " + sql::ident(invtx.tablename) + " WHERE `DateTime` BETWEEN " +
             sql::str(c, startday + "00000") + " AND " + sql::str(c, endday + "235959") +
             " ORDER BY `Code`";
    });
    invtx.limitcount = savedlimit;
    if (!ran) return false;

    int issue = 0, reject = 0, receive = 0, order = 0, closing = 0;
    std::string laststamp, current;
    const int savedflush = flushcount;
    flushcount = 25;
    int counter = 0;
    const int total = invtx.numberofrecords();
    bool written = true;
    invtx.WhileNotEOF([&] {
      ++counter;
      if (counter % 100 == 0)
        progress(progresslab, inttotext(counter) + "/" + inttotext(total) + " " + aweekid, true);
      invtx.readdata();
      const invtxdefn& m = invtx.d;
      if (m.prodcode != current) {
        // The write stands before `written` in the condition so that it runs even after an earlier
        // failure; the other way round, one failed product would stop all later ones from being
        // stored.
        written =
            writesnaprow(current, aweekid, issue, order, receive, reject, closing, laststamp) &&
            written;
        issue = reject = receive = order = closing = 0;
        laststamp.clear();
        current = m.prodcode;
      }
      // Only these four types are summed. A transaction of another type can still set the closing
      // level below.
      switch (m.txtype) {
        case u'I': issue += m.Qty; break;
        case u'J': reject += m.Qty; break;
        case u'O': order += m.Qty; break;
        case u'R': receive += m.Qty; break;
        default: break;
      }
      // Within a product the rows come in no set order, so the latest stamp decides the closing
      // level. With level 8 at 240115090000 and level 5 at 240116100000 the result is 5, whichever
      // is read first. On equal stamps the row read first stays.
      if (laststamp.empty() || m.DateTime > laststamp) {
        closing = m.NewLevel;
        laststamp = m.DateTime;
      }
    });
    // No change of code follows the last product, so its totals are written after the loop.
    written = writesnaprow(current, aweekid, issue, order, receive, reject, closing, laststamp) &&
              written;
    progress(progresslab, "", false);
    // Adds may still be waiting in the batch, so everything is forced out before success is
    // reported, and the caller's batch size is put back only afterwards.
    const bool flushed = forceflush();
    flushcount = savedflush;
    if (!flushed) {
      Quicklog("Snapshot rows not written " + aweekid + " " + lasterrmess());
      return false;
    }
    return written;
  } catch (const std::exception& e) {
    Quicklog("Snapshot " + aweekid + " failed: " + e.what());
    return false;
  } catch (...) {
    Quicklog("Snapshot " + aweekid + " failed: " + currentexceptiontext());
    return false;
  }
}

// ---- Selections ---------------------------------------------------------------------------

int tzyinvsnap::loadscope(const std::string& ascope) {
  // A failed query gives 0, just like a period without rows.
  const bool ran = zyrunsql(*this, [&](const platform::SqlConnection& c) {
    return "SELECT * FROM " + sql::ident(tablename) + " WHERE `Period` = " + sql::str(c, ascope) +
           " ORDER BY `Keycode`";
  });
  return ran ? numberofrecords() : 0;
}

// Loads the newest row of each product up to and including the given period. The period ends the
// key at a fixed width, so the greatest key of a product is its latest: of AB12W2352 and AB12W2403
// the second wins. Month ids sort before week ids, so with a week id a month row is picked only
// for a product that has no week row in range.
bool tzyinvsnap::getlastentrybefore(const std::string& weekid) {
  return zyrunsql(*this, [&](const platform::SqlConnection& c) {
    const std::string t = sql::ident(tablename);
    return "SELECT s.* FROM " + t + " s JOIN (SELECT MAX(`Keycode`) AS k FROM " + t +
           " WHERE `Period` <= " + sql::str(c, weekid) +
           " GROUP BY `Product`) m ON s.`Keycode` = m.k";
  });
}

// Collects the keys of the newest week row of each product, in the form loadentries takes. Month
// rows are left out. If the query fails the list keeps its old content; otherwise it is replaced.
void tzyinvsnap::findlastentryforaweek(const std::string& ayymmdd, const std::string& filterstr,
                                       StringList* codelist) {
  const std::string weekid = findweekid(ayymmdd);
  const bool ran = zyrunsql(*this, [&](const platform::SqlConnection& c) {
    std::string s = "SELECT `Product`, MAX(`Period`) FROM " + sql::ident(tablename) +
                    " WHERE `Period` <= " + sql::str(c, weekid) + " AND `Period` LIKE 'W%'";
    // The caller's pattern is taken as a pattern; its value is still quoted.
    if (!filterstr.empty()) s += " AND `Product` LIKE " + sql::str(c, filterstr);
    return s + " GROUP BY `Product`";
  });
  if (ran && codelist) {
    codelist->Clear();
    WhileNotEOF([&] {
      readrecord();
      cleardata();
      // The query returns just product and period, so the fields are taken by position and the key
      // is put together from them.
      d.prodcode = getfield(0);
      d.period = getfield(1);
      codelist->Add(makekey());
    });
  }
  clearcds();
}

bool tzyinvsnap::loadentries(const StringList& codelist, const std::string& auser) {
  return loadfromlist("Keycode", codelist, auser);
}

// ---- Periods made -------------------------------------------------------------------------

void tzyinvsnap::loadconfig(const std::string& afolder) {
  snapsfilename = addslash(afolder) + "Snapsmade.txt";
  snapsmadelist.Clear();
  loadlist(snapsmadelist, snapsfilename);
}

bool tzyinvsnap::getconfig(const std::string& aid) const { return snapsmadelist.IndexOf(aid) >= 0; }

// An id is kept once, and the file is written at once for each new one, so the list on disk
// follows the one in memory.
void tzyinvsnap::addconfig(const std::string& aid) {
  if (snapsmadelist.IndexOf(aid) >= 0) return;
  snapsmadelist.Add(aid);
  if (!saveconfig()) Quicklog("Snapshot list not written " + snapsfilename);
}

bool tzyinvsnap::saveconfig() {
  // Without a file name, as before loadconfig, or with an empty list there is nothing to write,
  // and that counts as success.
  if (snapsfilename.empty() || snapsmadelist.Count() == 0) return true;
  return savelistreplacing(snapsmadelist, snapsfilename);
}

// ---- Weekly demand and level --------------------------------------------------------------

std::string tzyinvsnap::findweeklydemandfilename() {
  return addslash(masterdatafolder) + "Weeklydemand.txt";
}
std::string tzyinvsnap::findweeklylevelfilename() {
  return addslash(masterdatafolder) + "Weeklylevel.txt";
}

// Gives the Sunday that ended the last full week. On Wednesday 17 January 2024 it goes back 2 days
// to Monday and one more to 240114. On a Sunday it goes back a whole week, so the running week is
// left out.
std::string tzyinvsnap::defaultweekend() {
  const TDateTime today = platform::today();
  return datetoyymmdd(today - (isodayofweek(today) - 1) - 1);
}

void tzyinvsnap::buildweekslist(TDateTime startdate, TDateTime enddate) {
  weeklydemandweekslist.Clear();
  // Each week adds one entry, its newest day in the calendar. A week the calendar does not hold
  // adds an empty entry, so positions in the list still count weeks. Both ends are included: a
  // span of 91 days gives 14 entries.
  for (TDateTime day = startdate; day <= enddate; day += 7) {
    const std::string yyww = findweekid(datetoyymmdd(day)).substr(1);
    const int line = weeknodaylist.IndexOfName(yyww);
    std::string first;
    if (line >= 0) {
      const std::string days = weeknodaylist.ValueFromIndex(line);
      first = days.substr(0, days.find(':'));
    }
    weeklydemandweekslist.Add(first);
  }
}

// Hands each row of the week range to `row` through `d`, in key order. Month rows fall outside a
// range between two week ids. When a page fails, the rows of earlier pages have already been
// handed on and the result is false.
bool tzyinvsnap::readweekly(const std::string& afilter, const std::string& startweek,
                            const std::string& endweek, const std::function<void()>& row) {
  const int page = weeklypagesize > 0 ? weeklypagesize : 10000;
  std::string lastkey;
  bool first = true;
  const int savedlimit = limitcount;
  limitcount = -1;
  bool ok = true;
  while (true) {
    const bool ran = zyrunsql(*this, [&](const platform::SqlConnection& c) {
      std::string s = "SELECT * FROM " + sql::ident(tablename) + " WHERE `Period` BETWEEN " +
                      sql::str(c, startweek) + " AND " + sql::str(c, endweek);
      if (!afilter.empty()) s += " AND `Keycode` LIKE " + sql::likeprefix(c, afilter);
      // Each page starts after the last key seen, so no row is read twice. With pages of 10000,
      // 25000 rows take three queries, and the short third page ends the loop.
      if (!first) s += " AND `Keycode` > " + sql::str(c, lastkey);
      return s + " ORDER BY `Keycode` LIMIT " + sql::num(page);
    });
    if (!ran) {
      ok = false;
      break;
    }
    first = false;
    const int count = numberofrecords();
    WhileNotEOF([&] {
      readdata();
      lastkey = d.keycode;
      row();
    });
    if (count < page) break;
  }
  limitcount = savedlimit;
  clearcds();
  return ok;
}

void tzyinvsnap::calcweeklydemand(const std::string& afilter, const std::string& enddateyymmdd,
                                  tnamevaluelist& nv, tnamevaluelist* nvissues, bool recordissues) {
  if (weeklydemandcalc.weekstoconsider <= 0) weeklydemandcalc.weekstoconsider = 13;
  // The cap of 50 belongs to the 51 slots below: the history loop runs from 0 up to and including
  // `weeks`, so a higher cap needs more slots.
  const int weeks = std::min(weeklydemandcalc.weekstoconsider, 50);
  nv.clear();
  const std::string endday = enddateyymmdd.empty() ? defaultweekend() : enddateyymmdd;
  const TDateTime enddate = yymmddtodate(endday);
  const TDateTime startdate = enddate - 91;
  const std::string startweek = findweekid(datetoyymmdd(startdate));
  const std::string endweek = findweekid(datetoyymmdd(enddate));
  buildweekslist(startdate, enddate);

  constexpr int slotcount = 51;
  std::vector<int> slots(slotcount, 0);
  const int base = texttoint(weeknonv.getvalue(startweek));
  std::string current;
  int total = 0;
  // Stores the figures of the product just finished: the average, here 26 issued over 13 weeks
  // giving 2, and on request the issues per week joined by colons. The slots are emptied for the
  // next product; the total is reset by the row handler.
  const auto finish = [&] {
    if (current.empty()) return;
    if (weeklydemandcalc.usedefault)
      nv.updatenamevalue(current, floattotextshort(static_cast<double>(total) / weeks));
    if (recordissues && nvissues) {
      std::string history;
      for (int i = 0; i <= weeks; ++i) history += inttotext(slots[i]) + ":";
      nvissues->updatenamevalue(current, history);
    }
    std::fill(slots.begin(), slots.end(), 0);
  };
  (void)readweekly(afilter, startweek, endweek, [&] {
    if (d.prodcode != current) {
      finish();
      current = d.prodcode;
      total = 0;
    }
    total += d.issue;
    if (recordissues) {
      // The slot is the distance in weeks from the start week: with base 54, a week numbered 57
      // goes to slot 3. The range check keeps a week without a fitting number from writing outside
      // the slots.
      const int slot = texttoint(weeknonv.getvalue(uppertext(d.period))) - base;
      if (slot >= 0 && slot < slotcount) slots[slot] = d.issue;
    }
  });
  finish();
  // Only a run over all products writes the file; a filtered run holds part of them and would
  // replace the full list with it.
  if (afilter.empty() && !savelistreplacing(exported(nv), findweeklydemandfilename()))
    Quicklog("Weekly demand not written " + findweeklydemandfilename());
}

void tzyinvsnap::calcweeklylevel(const std::string& afilter, const std::string& enddateyymmdd,
                                 tnamevaluelist& nv, std::string& lastclosingdate) {
  if (weeklydemandcalc.weekstoconsider <= 0) weeklydemandcalc.weekstoconsider = 13;
  nv.clear();
  lastclosingdate.clear();
  const std::string endday = enddateyymmdd.empty() ? defaultweekend() : enddateyymmdd;
  const TDateTime enddate = yymmddtodate(endday);
  const TDateTime startdate = enddate - 182;
  const std::string startweek = findweekid(datetoyymmdd(startdate));
  const std::string endweek = findweekid(datetoyymmdd(enddate));
  buildweekslist(startdate, enddate);

  std::string current;
  int closing = 0;
  const auto finish = [&] {
    if (!current.empty() && weeklydemandcalc.usedefault)
      nv.updatenamevalue(current, inttotext(closing));
  };
  (void)readweekly(afilter, startweek, endweek, [&] {
    if (d.prodcode != current) {
      finish();
      current = d.prodcode;
      closing = 0;
    }
    // The latest closing stamp is taken over all products read, not per product. Comparing as text
    // works because the stamps run from year down to second at a fixed width.
    if (d.closedatetime > lastclosingdate) lastclosingdate = d.closedatetime;
    // Rows of a product arrive with rising periods, so each one overwrites the level and the value
    // left at the change of product is that of its latest week.
    closing = d.closing;
  });
  finish();
  if (afilter.empty() && !savelistreplacing(exported(nv), findweeklylevelfilename()))
    Quicklog("Weekly level not written " + findweeklylevelfilename());
}
