/*
 * Gives orders a free tray and looks up the job number kept for an order. assignnextautotray picks
 * a starting number, probefree tests candidates through readlivetray, and claimtray writes the one
 * found. They share the record d and the current result set, so no other query may run between a
 * probe and its claim. Lookups return an empty text for no match.
 */
#include "tables/zytray.h"

#include "base/qzrconvert.h"
#include "base/qzrstrings.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "tables/zysqltext.h"
#include "tables/zytablehelpers.h"

namespace sql = platform::sql;

// ---- tzytray ----------------------------------------------------------------------------------

bool tzytray::openprimary(const std::string& dbname) {
  // Set before opening so that the load takes every row, because readtray searches the loaded
  // rows.
  limitcount = -1;
  return opencolumn(dbname, 0);
}

std::string tzytray::readtray(std::string reqkey) {
  try {
    cleardata();
    d.trayid = reqkey;
    if (!getself()) return {};
    readdata();
    // The key read back is compared with the request, ignoring letter case, so a different row
    // never supplies the order id.
    return platform::sametext(d.trayid, reqkey) ? d.orderid : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

std::string tzytray::readlivetray(std::string reqkey) {
  try {
    std::string text;
    if (!zybuildsql(*this, text, [&](const platform::SqlConnection& c) {
          return "select * from " + sql::ident(tablename) +
                 " where `TrayId` = " + sql::str(c, reqkey);
        }))
      return {};
    repeatlastsql = true;
    if (!runsql(text) || !gotofirst()) return {};
    readdata();
    return platform::sametext(d.trayid, reqkey) ? d.orderid : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

bool tzytray::probefree(int& i, int from, int to, int width, bool& rowfree) {
  const int start = i;
  // Testing after the step gives one full lap: with range 1 to 3 and i at 2, it probes 2, 3 and 1,
  // then stops.
  do {
    const std::string candidate = zeropad(inttotext(i), width);
    if (readlivetray(candidate).empty()) {
      // Reads the result set readlivetray just left: a row present means claimtray updates it,
      // none means it inserts.
      rowfree = numberofrecords() > 0;
      return true;
    }
    i = i >= to ? from : i + 1;
  } while (i != start);
  return false;
}

bool tzytray::claimtray(const std::string& trayid, const std::string& aorderid, bool rowfree) {
  bool stored = false;
  if (rowfree) {
    // The probe's one row: changed only while its order id is still the empty one read.
    gotofirst();
    readdata();
    d.orderid = aorderid;
    // The stricter mode is only for this one write; the saved mode is put back after a refused
    // write too, so later updates keep their own.
    const platform::SqlWhereMode saved = cds->UpdateMode;
    cds->UpdateMode = platform::SqlWhereMode::All;
    stored = updatedata() && forceflush();
    if (cds) cds->UpdateMode = saved;
  } else {
    d = {trayid, aorderid};
    stored = adddata() && forceflush();
  }
  // A refused change is dropped, so that no later flush tries it again.
  if (!stored) cancelupdates();
  return stored;
}

std::string tzytray::assignnextautotray(std::string fromtray, std::string totray,
                                        std::string aorderid, std::string lasttray) {
  const int from = texttoint(fromtray);
  const int to = texttoint(totray);
  // The width comes from the text of totray, not its number: with 050, tray 7 becomes 007.
  const int width = static_cast<int>(platform::utf8length(totray));
  if (to < from || aorderid.empty()) return {};
  auto trayname = [width](int n) { return zeropad(inttotext(n), width); };

  int i = from;
  if (lasttray.empty()) {
    // The first gap in the stored trays (or tray without an order), in tray id order, from the
    // start of the range.
    repeatlastsql = true;
    if (runsql("select * from " + sql::ident(tablename)) && gotofirst()) {
      do {
        readdata();
        // From 1 with width 2 and stored trays 01, 02 and 04, i reaches 3 and stops at 04, so 03
        // is the first candidate. This is only a starting point, since probefree still asks the
        // server.
        if (d.trayid != trayname(i) || d.orderid.empty()) break;
        ++i;
      } while (gotonext());
    }
  } else {
    i = texttoint(lasttray) + 1;
  }
  // Wraps a start outside the range: lasttray 10 in a range of 1 to 10 gives 11, which becomes 1.
  if (i < from || i > to) i = from;

  // Each tray of the range is written at most once: a refused write (another workstation
  // took the tray between the probe and the write) moves on to the next free tray.
  const long long span = static_cast<long long>(to) - from + 1;
  for (long long attempt = 0; attempt < span; ++attempt) {
    bool rowfree = false;
    if (!probefree(i, from, to, width, rowfree)) return {};
    const std::string tray = trayname(i);
    if (claimtray(tray, aorderid, rowfree)) return tray;
    i = i >= to ? from : i + 1;
  }
  return {};
}

bool tzytray::updatetray(std::string pTray, std::string pOrderID) {
  setkeys(uppertext(platform::trimmed(pTray)));
  if (findkey()) {
    readdata();
    if (d.trayid == pTray) {
      d.orderid = pOrderID;
      return updatedata();
    }
  }
  cleardata();
  d = {pTray, pOrderID};
  return adddata();
}

// ---- tzyvca -----------------------------------------------------------------------------------

bool tzyvca::createvcatable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzyvca::openprimary(const std::string& dbname) {
  limitcount = 10;
  return opencolumn(dbname, 0);
}

std::string tzyvca::readvca(std::string reqkey) {
  std::string text;
  if (!zybuildsql(*this, text, [&](const platform::SqlConnection& c) {
        return "select * from " + sql::ident(tablename) +
               " where `OrderId` = " + sql::str(c, reqkey);
      }))
    return {};
  // Unlike readlivetray, this does not set repeatlastsql, so a repeated lookup can be answered
  // from rows already fetched.
  if (!runsql(text) || !gotofirst()) return {};
  readdata();
  return platform::sametext(d.orderid, reqkey) ? inttotext(d.jobnum) : std::string();
}

// Order matters: openprimary passes position 0 to opencolumn, so the key column must stay first.
const zytabledesc<traydefn> tzytray::description{
    "tray",
    {{"TrayId", sqlvarcharnotnull(10), &traydefn::trayid, zykey},
     {"orderid", sqlvarcharnull(40), &traydefn::orderid}}};

const zytabledesc<vcadefn> tzyvca::description{
    "vca",
    {{"OrderId", sqlvarcharnotnull(40), &vcadefn::orderid, zykey},
     {"Jobnum", sqltype("INT(10) NULL"), &vcadefn::jobnum},
     {"Updated", sqltype("CHAR(10) NULL"), &vcadefn::updated},
     {"Tracedata", sqllongtext(), &vcadefn::tracedata}}};
