#include "jobs/qzrtrace.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrstrings.h"
#include "base/sessionhook.h"
#include "db/mysqltemptable.h"
#include "jobs/qzrjobs.h"
#include "jobs/refusedchanges.h"
#include "jobs/storeapply.h"
#include "platform/datetime.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "tables/zydataapp.h"
#include "traces/omafile.h"

const zytablelayout& tracecolumns() {
  static const zytablelayout layout{"trace",
                                    {{"OrderId", sqlvarcharnotnull(40)},
                                     {"Jobnum", sqltype("BIGINT NULL DEFAULT NULL")},
                                     {"Updated", sqlvarcharnull(12)},
                                     {"Tracedata", sqllongtext()},
                                     {"TraceId", sqltype("BIGINT NOT NULL AUTO_INCREMENT"), zykey}},
                                    {zyindex("OrderId", {"OrderId"}), zyindex("Jobnum", {"Jobnum"}),
                                     zyindex("Updated", {"Updated"})}};
  return layout;
}

bool upgradetracekey(platform::SqlConnection& c, const std::string& table, std::string& error) {
  error.clear();
  try {
    const platform::SqlResult r = c.Library().Query(
        "SELECT SUM(column_name = 'TraceId'), SUM(column_key = 'PRI'), SUM(column_name = 'OrderId')"
        " FROM information_schema.columns WHERE table_schema = DATABASE() AND table_name = " +
        platform::sql::str(c, table));
    if (r.RowCount() == 0 || texttoint(r.Text(0, 2)) == 0) {
      error = "no table " + table + " with an OrderId column";
      return false;
    }
    if (texttoint(r.Text(0, 0)) > 0) return true;
    // The change commits the transaction open on the session: inside the program's it waits
    // for a later open (the traces work without it, one per order).
    if (c.TransactionStands()) {
      error = "table " + table +
              ": its key upgrade would commit the program's open transaction; the program's open "
              "transaction must end first (upgraded at a later open)";
      return false;
    }
    const zycolumndef& id = tracecolumns().columns().back();
    // One statement: the rows are numbered in place and the order key keeps an index.
    c.Library().Execute("ALTER TABLE " + platform::sql::ident(table) +
              (texttoint(r.Text(0, 1)) > 0 ? " DROP PRIMARY KEY," : "") + " ADD COLUMN " +
              platform::sql::ident(id.name) + " " + id.typetext() + ", ADD PRIMARY KEY (" +
              platform::sql::ident(id.name) + "), ADD INDEX IF NOT EXISTS `OrderId` (`OrderId`)");
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

namespace {
std::string nowstamp10() { return todayyymmdd() + timehhnnss().substr(0, 4); }

// The change of the record about to be written, as the session log names it.
std::string pendingname(const tdbtracerec& r) {
  return platform::trimmed(r.OrderId) + " (job " + jobnumbertotext(r.Jobnum) + ")";
}

// The current row of the traces read into a record (without the trace unless withtrace).
void readrow(const platform::SqlDataSet& cds, tdbtracerec& into, bool withtrace) {
  into.clear();
  into.Jobnum = texttojobnumber(cds.AsText("Jobnum"));
  into.OrderId = cds.AsText("OrderId");
  into.Added = cds.AsText("Updated");
  if (withtrace) into.Tracedata = cds.AsText("Tracedata");
}

// The record as the columns of the traces (without the trace unless withtrace).
storecolumns columnsof(const tdbtracerec& r, bool withtrace = true) {
  storecolumns out{{"Jobnum", jobnumbertotext(r.Jobnum)}, {"OrderId", r.OrderId}, {"Updated", r.Added}};
  if (withtrace) out.push_back({"Tracedata", r.Tracedata});
  return out;
}

// The traces' own selection, which a list a read left closed is read again with when it was
// given none (db/qzrdataset.h, readlistagain).
const char* const Ownselection = "select * from trace where 1>1";
}  // namespace

TDBTrace::TDBTrace() : loglist(std::make_unique<StringList>()) {}

TDBTrace::~TDBTrace() { done(); }

void TDBTrace::done() {
  if (!loglist) return;
  // close names what it could not write in the session log, which outlives this object.
  if (cds) (void)close();
  tracerec.clear();
  if (cds) {
    try {
      releasewriteheld(*cds);
      cds->Close();
    } catch (const std::exception& e) {
      zysessionlog(std::string("Trace close:") + e.what());
    }
  }
  loglist.reset();
}

void TDBTrace::setclientdataset(platform::SqlDataSet& pcds, QZRDatasetdefn& pSQLDs) {
  cds = &pcds;
  pds = &pSQLDs;
  // What is held is written before the traces' rows are given up (any read of the traces) and
  // before a unit of the program begins.
  installwriteheld(
      pcds, flushcount, [this] { return flush(); },
      [this] {
        return loglist && loglist->Count() > 0 ? (*loglist)[loglist->Count() - 1] : std::string();
      });
}

int TDBTrace::numberofrecords() {
  try {
    if (!cds) return -1;
    return cds->RecordCount();
  } catch (const std::exception& e) {
    seterror(3);
    log(e.what());
    return -1;
  }
}

void TDBTrace::seterror(int x) {
  pperr = x;
  pp = x == 0;
}

void TDBTrace::log(const std::string& s) {
  if (!logging || !loglist) return;
  loglist->Add(s);
  while (loglist->Count() > Maxloglines) loglist->Delete(0);
}

void TDBTrace::readrecord() {
  clearerror();
  tracerec.clear();
  try {
    if (!cds) throw std::runtime_error("no data set");
    readrow(*cds, tracerec, true);
    base_.note(*cds, {tracerec.OrderId}, [r = tracerec] { return columnsof(r); });
  } catch (const std::exception&) {
    seterror(3);
  }
}

void TDBTrace::simplereadrecord() {
  clearerror();
  tracerec.clear();
  try {
    if (!cds) throw std::runtime_error("no data set");
    readrow(*cds, tracerec, false);
    // The trace not read counts as the record holds it (empty): only a trace the program gives
    // it is a change.
    base_.note(*cds, {tracerec.OrderId}, [r = tracerec] { return columnsof(r, false); });
  } catch (const std::exception&) {
    seterror(3);
  }
}

void TDBTrace::addrecord() {
  StringList errlist;
  addrecord(errlist);
}

void TDBTrace::addrecord(StringList& errlist) {
  clearerror();
  base_.forget();
  if (!cds) {
    seterror(10);
    errlist.Add("10");
    return;
  }
  if (const std::string why = readlistagain(pds, *cds, Ownselection); !why.empty()) {
    reporterror("Trace " + pendingname(tracerec) + " not stored: " + why);
    seterror(4);
    return;
  }
  try {
    const bool atonce = flushcount == 0 && !cds->Holds();
    if (!platform::trimmed(tracerec.OrderId).empty()) {
      cds->Append();
      storefill(*cds, columnsof(tracerec));
      unflushed_.Add(pendingname(tracerec));
    }
    cds->Post();
    const bool written = (flushcount > 0 && !cds->WriteDue()) || flush(atonce);
    if (written && !platform::trimmed(tracerec.OrderId).empty())
      base_.note(*cds, {tracerec.OrderId}, [r = tracerec] { return columnsof(r); }, false);
  } catch (const std::exception& e) {
    log(e.what());
    seterror(4);
    // The new row alone goes (the engine's Cancel does not raise); what is held stays.
    if (cds->State() != platform::SqlDataSetState::Browse) cds->Cancel();
  }
}

void TDBTrace::updaterecord() {
  if (!cds) {
    seterror(10);
    return;
  }
  clearerror();
  auto refuse = [this](const std::string& why) {
    reporterror("Trace " + pendingname(tracerec) + " not stored: " + why);
    seterror(5);
  };
  if (!cds->Active()) return refuse(rowgone(pds));
  int step = 1;
  try {
    // The newest trace of the record's order, wherever the list stands: in the list, else on the
    // server.
    std::string why;
    const auto rows = base_.rowof(cds, flushcount, "OrderId", {tracerec.OrderId}, "`trace`", why, false);
    if (!rows) return refuse(why);
    (void)gotonewest(tracerec.OrderId, true);
    // What the program changed: the record against what the store last handed it or took of
    // the order's trace (jobs/storeapply.h, storebase).
    const std::optional<storecolumns> base = base_.of(cds->Connection(), {tracerec.OrderId}, columnsof(tracerec), [this] {
      tdbtracerec read;
      readrow(*cds, read, true);
      return columnsof(read);
    }, why);
    if (!base) return refuse(why);
    step = 4;
    const bool atonce = flushcount == 0 && !cds->Holds();
    storeedit(*cds, columnsof(tracerec), *base);
    unflushed_.Add(pendingname(tracerec));
    cds->Post();
    if ((flushcount > 0 && !cds->WriteDue()) || flush(atonce))
      base_.note(*cds, {tracerec.OrderId}, [r = tracerec] { return columnsof(r); }, false);
    step = 7;
  } catch (const std::exception& e) {
    reporterror("Error:" + std::string(e.what()) + "  " + inttotext(step));
    seterror(5);
    // This row's edit alone goes (the engine's Cancel does not raise); what is held stays.
    if (cds->State() != platform::SqlDataSetState::Browse) cds->Cancel();
  }
}

void TDBTrace::deleterecord() {
  if (!cds) {
    seterror(10);
    return;
  }
  clearerror();
  if (!cds->Active()) {
    reporterror("Trace " + tracerec.OrderId + " not deleted: " + rowgone(pds));
    seterror(9);
    return;
  }
  try {
    // The newest trace of the order the last find found, else of the record's order, found as
    // updaterecord finds it.
    std::string why;
    const auto rows = base_.rowof(cds, flushcount, "OrderId", {tracerec.OrderId}, "`trace`", why, true);
    if (!rows) {
      reporterror("Trace " + tracerec.OrderId + " not deleted: " + why);
      seterror(9);
      return;
    }
    const std::string order = cds->AsText("OrderId");
    (void)gotonewest(order, true);
    const bool atonce = flushcount == 0 && !cds->Holds();
    cds->Delete();
    unflushed_.Add(platform::trimmed(order) + " deleted");
    // A flush that fails says so (error 11).
    if (flushcount == 0 || cds->WriteDue()) flush(atonce);
  } catch (const std::exception& e) {
    reporterror("Trace not deleted: " + std::string(e.what()));
    seterror(9);
  }
}

bool TDBTrace::locate(const std::string& keyval, bool partial) {
  if (!cds) {
    seterror(10);
    return false;
  }
  if (const std::string why = readlistagain(pds, *cds, Ownselection); !why.empty()) {
    log("Trace " + keyval + " not found: " + why);
    seterror(6);
    return false;
  }
  try {
    if (refreshonfind) cds->Refresh();
    if (keyval.empty()) {
      cds->First();
      clearerror();
      return false;
    }
    if (cds->Locate("Orderid", {keyval}, true, partial)) {
      clearerror();
      return true;
    }
  } catch (const std::exception& e) {
    log(e.what());
  }
  seterror(6);
  return false;
}

bool TDBTrace::gotonewest(const std::string& key, bool exactcase) {
  if (!cds || !cds->Active() || cds->IsEmpty()) return false;
  const int idfield = cds->FieldIndex("TraceId");
  const int from = std::max(cds->RecNo(), 1);
  int best = 0;
  std::int64_t bestrank = 0;
  for (int r = from; r <= cds->RecordCount(); ++r) {
    cds->SetRecNo(r);
    const std::string id = cds->AsText("OrderId");
    if (exactcase ? id != key : !platform::sametext(id, key)) continue;
    // A row not yet written has no number: it is the newest. A table without row numbers
    // keeps its rows in the order they were written.
    const std::int64_t rank = idfield < 0            ? r
                              : cds->IsNull(idfield) ? std::numeric_limits<std::int64_t>::max()
                                                     : texttoint64(cds->AsText(idfield));
    if (best == 0 || rank >= bestrank) {
      best = r;
      bestrank = rank;
    }
  }
  cds->SetRecNo(best > 0 ? best : from);
  return best > 0;
}

bool TDBTrace::findrecord(const std::string& keyval) { return base_.found(cds, "OrderId", locate(keyval, true)); }
bool TDBTrace::findexactrecord(const std::string& keyval) {
  return base_.found(cds, "OrderId", locate(keyval, false));
}

void TDBTrace::firstrecord() {
  clearerror();
  try {
    cds->First();
  } catch (const std::exception& e) {
    seterror(7);
    log(e.what());
  }
}

void TDBTrace::lastrecord() {
  clearerror();
  try {
    cds->Last();
  } catch (const std::exception& e) {
    seterror(7);
    log(e.what());
  }
}

void TDBTrace::nextrecord() {
  try {
    if (!cds->Eof()) {
      cds->Next();
      if (!cds->Eof()) {
        clearerror();
        return;
      }
    }
    seterror(7);
    cds->First();
  } catch (const std::exception& e) {
    seterror(7);
    log(e.what());
  }
}

void TDBTrace::prevrecord() {
  try {
    if (cds->Bof() || cds->RecNo() <= 1) {
      seterror(8);
      cds->Last();
    } else {
      cds->Prior();
      clearerror();
    }
  } catch (const std::exception& e) {
    seterror(8);
    log(e.what());
  }
}

// Applies the pending changes as one write unit (jobs/storeapply.h): a change the server refuses
// for good is cancelled alone and named; a passing failure keeps every change pending (inside a
// unit of the program nothing is held, nor a change made at once: what could not be written is
// cancelled). The second route discards what it could not write, naming it.
bool TDBTrace::flush(bool atonce) {
  if (!cds) {
    seterror(10);
    return false;
  }
  bool result = true;
  // The orders whose change the server refused, with its reason.
  const trefusedchanges refused(
      *cds,
      [](const platform::SqlUpdateError& e) {
        return platform::trimmed(e.Value("OrderId")) + " (job " + e.Value("Jobnum") + "): " + e.Message;
      },
      [](const platform::SqlUpdateError& e) {
        return platform::trimmed(e.Value("OrderId")) + " (job " + e.Value("Jobnum") + ")";
      });
  const std::string& notstored = refused.text();
  bool discarded = false;
  try {
    if (!cds->Active()) return true;
    if (std::string why; !base_.settle(*cds, &why)) throw std::runtime_error(why);
    if (!cds->CanModify() && cds->ChangeCount() > 0) reporterror("Cannot modify");
    const bool zeos = pds && pds->IsZeos();
    if ((zeos || cds->FlushDue(flushcount)) &&
        (cds->ChangeCount() > 0 || cds->ApplyUnsettled())) {
      const storeanswer s = readapply(applystorechanges(*cds, "traces", atonce), "dbtrace", notstored);
      if (!s.stored()) {
        reporterror(s.reason);
        seterror(11);
        result = false;
      }
      base_.wrote(s, *cds);
      if (s.refused > 0) {
        // Refused for good and cancelled: named now (those alone), never written later.
        lognotwritten(s.refused, &refused.keys());
        discarded = true;
      } else if (s.cancelled > 0) {
        // Not written into the program's unit, or at once: cancelled (neither is held).
        lognotwritten(s.cancelled);
        discarded = true;
      }
      // The second route keeps nothing it could not write; otherwise a failure of the unit keeps
      // every change for the next flush (inside a unit of the program nothing is held: what
      // could not be written into it was cancelled in applystorechanges).
      if (!result && zeos && cds->ChangeCount() > 0) {
        lognotwritten(cds->ChangeCount());
        cds->CancelUpdates();
        discarded = true;
      }
    }
  } catch (const std::exception& e) {
    seterror(11);
    reporterror(std::string("dbtrace flush error:") + e.what());
    result = false;
  }
  if (discarded || cds->ChangeCount() == 0) unflushed_.Clear();
  return result;
}

void TDBTrace::lognotwritten(int n, const std::vector<std::string>* which) {
  if (!cds) return;
  std::string line = "Trace changes not written (" + inttotext(n) + "):";
  if (which)
    for (const std::string& change : *which) line += " " + change;
  else
    for (const std::string& change : unflushed_) line += " " + change;
  if (loglist && loglist->Count() > 0) line += " - " + (*loglist)[loglist->Count() - 1];
  zysessionlog(line);
}

bool TDBTrace::close() {
  flushcount = 0;
  if (!cds || !cds->Active()) return true;
  const int before = cds->ChangeCount();
  if (flush()) return true;
  // The second route's failed apply has named and discarded them already.
  if (before > 0 && cds->ChangeCount() > 0) lognotwritten(cds->ChangeCount());
  return false;
}

platform::SqlConnection* TDBTrace::connection() const {
  if (!pds) return nullptr;
  QZRQuery* q = pds->AZeos ? pds->AZeos : pds->ASQL;
  return q ? q->Connection() : nullptr;
}

std::string TDBTrace::reopenwith(const std::string& sql, std::string& step) {
  step = "G";
  try {
    // What is held is written first; when it cannot be, the traces stay as they were.
    cds->Close();
  } catch (const std::exception& e) {
    return e.what();
  }
  pds->Closedb();
  step = "H";
  pds->setsql(sql);
  step = "I";
  reporterror(pds->currentsql());
  step = "J";
  step = "K";
  if (!pds->opencds(*cds)) {
    step = "L";
    return pds->opencdserror.empty() ? std::string("open failed") : pds->opencdserror;
  }
  step = "M";
  return {};
}

std::string TDBTrace::writetrace(bool amendmode, const std::string& pOrderID, jobnumber pjobnum,
                                 tomafileobj& Oma) {
  std::string result;
  std::string step;
  if (!cds || !pds) {
    seterror(10);
    return "Error  no data set writetrace";
  }
  try {
    bool stored = false;
    if (amendmode) {
      platform::SqlConnection* conn = connection();
      if (!conn) throw std::runtime_error("no connection");
      const std::string failed =
          reopenwith("select * from trace where `OrderID` = " + platform::sql::str(*conn, pOrderID), step);
      if (!failed.empty()) {
        result = "Error " + step + " " + failed + " writetrace";
        reporterror(result);
      } else if (!cds->IsEmpty()) {
        step = "N";
        cds->First();
        const bool found = gotonewest(pOrderID, true);
        step = "O";
        readrecord();
        step = "P";
        if (found && tracerec.OrderId == pOrderID) {
          Oma.encodebase64();
          tracerec.Tracedata = ansitotext(Oma.omastrasbase64);
          tracerec.Added = nowstamp10();
          step = "Q";
          updaterecord();
          step = "R";
          stored = pp;
          if (!pp) result = "Error " + step + " update failed writetrace";
        }
      }
    }
    if (!stored) {
      step = "S";
      Oma.encodebase64();
      tracerec.Tracedata = ansitotext(Oma.omastrasbase64);
      tracerec.Added = nowstamp10();
      tracerec.OrderId = pOrderID;
      tracerec.Jobnum = pjobnum;
      step = "T";
      addrecord();
      step = "U";
      if (!pp && result.empty()) result = "Error " + step + " insert failed writetrace";
    }
  } catch (const std::exception& e) {
    result = "Error " + step + " " + e.what() + " writetrace";
    reporterror(result);
  }
  return result;
}

// A find as much as a read: where it reads no trace, the last find found none.
std::string TDBTrace::gettrace(const std::string& pOrderID) {
  base_.looking();
  std::string result;
  if (!cds || !pds) {
    seterror(10);
    return result;
  }
  const std::string key = platform::trimmed(pOrderID);
  std::string step;
  try {
    platform::SqlConnection* conn = connection();
    if (!conn) throw std::runtime_error("no connection");
    const std::string failed = reopenwith("select * from trace where `OrderID` = " + platform::sql::str(*conn, key), step);
    if (!failed.empty()) {
      reporterror("Error " + step + " " + failed + " gettrace");
      return result;
    }
    if (!cds->IsEmpty()) {
      cds->First();
      const bool found = gotonewest(key, true);
      readrecord();
      if (found && tracerec.OrderId == key) result = tracerec.Tracedata;
    }
  } catch (const std::exception& e) {
    reporterror("Error " + step + " " + e.what() + " gettrace");
  }
  return result;
}

void TDBTrace::updatetrace(const std::string& orderid, jobnumber jobnum, const std::string& tracedata) {
  const std::string key = platform::trimmed(orderid);
  if (!cds) {
    seterror(10);
    return;
  }
  // Traces that cannot be read take no trace: the answer fails with the reason, nothing held. A
  // change let go not knowing whether it was stored is settled first: the trace is found as the
  // server holds it.
  std::string why;
  if (base_.settle(*cds, &why)) why = readlistagain(pds, *cds, Ownselection);
  if (!why.empty()) {
    reporterror("Trace " + key + " (job " + jobnumbertotext(jobnum) + ") not stored: " + why);
    seterror(4);
    return;
  }
  bool found = findexactrecord(key);
  if (found) {
    (void)gotonewest(key, false);
    readrecord();
    // Already so, as the server vouches for the row: nothing to write. A row that may have
    // changed behind the traces since it was read is written (and checked) all the same.
    if (tracerec.OrderId == orderid && tracerec.Jobnum == jobnum && tracerec.Tracedata == tracedata &&
        !cds->MayHaveChanged())
      return;
  } else {
    // The list does not hold the order's traces: the server's newest is changed (as the server
    // holds it, what differs), and a new one added only where the server holds none.
    try {
      platform::SqlConnection* conn = connection();
      if (!conn) throw std::runtime_error("no connection");
      found = texttoint64(conn->Library()
                              .Query("SELECT COUNT(*) FROM `trace` WHERE `OrderId` = " + platform::sql::str(*conn, key))
                              .Text(0, 0)) > 0;
      if (found) base_.note(*cds, {orderid}, {});
    } catch (const std::exception& e) {
      reporterror("Trace " + key + " (job " + jobnumbertotext(jobnum) + ") not stored: " + e.what());
      seterror(4);
      return;
    }
  }
  tracerec.OrderId = orderid;
  tracerec.Jobnum = jobnum;
  tracerec.Added = todayyymmdd();
  tracerec.Tracedata = tracedata;
  if (found)
    updaterecord();
  else
    addrecord();
}

std::string TDBTrace::readtracedata(const std::string& reqkey) {
  std::string result;
  tracerec.clear();
  if (!findrecord(reqkey)) return result;
  for (int i = 0; i < 101 && pp; ++i) {
    readrecord();
    if (tracerec.OrderId == reqkey) {
      (void)gotonewest(reqkey, true);
      readrecord();
      return tracerec.Tracedata;
    }
    if (!samestart(tracerec.OrderId, reqkey)) break;
    nextrecord();
  }
  return result;
}

void TDBTrace::cleartrace(const std::string& tracekey) {
  // Every trace of the order goes, so that an older one never takes its place: the loaded
  // rows through the data set, then those the selection did not load, on the server.
  const std::string key = platform::trimmed(tracekey);
  if (!cds) {
    seterror(10);
    return;
  }
  if (const std::string why = readlistagain(pds, *cds, Ownselection); !why.empty()) {
    reporterror("Trace of " + key + " not cleared: " + why);
    seterror(9);
    return;
  }
  for (int guard = numberofrecords(); guard > 0 && findexactrecord(key); --guard) {
    simplereadrecord();
    deleterecord();
    if (!pp) return;
  }
  if (key.empty()) return;
  // The loaded rows' deletions are written first, so that none of them meets a row already gone.
  const int saved = flushcount;
  flushcount = 0;
  const bool flushed = flush();
  flushcount = saved;
  if (!flushed) {
    reporterror("Trace of " + key + " not cleared: changes wait");
    seterror(9);
    return;
  }
  try {
    platform::SqlConnection* conn = connection();
    if (!conn) throw std::runtime_error("no connection");
    (void)conn->Library().Execute("DELETE FROM trace WHERE `OrderId` = " + platform::sql::str(*conn, key));
    clearerror();
  } catch (const std::exception& e) {
    reporterror("Trace of " + key + " not cleared: " + e.what());
    seterror(9);
  }
}

int TDBTrace::readtraces(jobnumber startjobnum, jobnumber endjobnum, std::int64_t limit) {
  if (!cds || !pds) {
    seterror(10);
    return -1;
  }
  std::string sql = "SELECT * FROM `trace` WHERE (`Jobnum` >= " + platform::sql::num(startjobnum) +
                    ") AND (`JobNum` <= " + platform::sql::num(endjobnum) + ")" + " ORDER BY `jobnum` ASC";
  if (limit > 0) sql += " LIMIT " + platform::sql::num(limit);
  std::string step;
  try {
    const std::string failed = reopenwith(sql, step);
    if (!failed.empty()) reporterror("Error " + failed + " read_traces");
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " read_traces");
  }
  return numberofrecords();
}

int TDBTrace::readtracessince(const std::string& ayymmdd, int limitval, jobnumber startnum, std::string& ressql) {
  if (!cds || !pds) {
    seterror(10);
    return -1;
  }
  std::string day = ayymmdd.substr(0, 10);
  while (day.size() < 10) day += '0';
  std::string step;
  try {
    platform::SqlConnection* conn = connection();
    if (!conn) throw std::runtime_error("no connection");
    std::string sql = "select * from trace where `Updated` >= " + platform::sql::str(*conn, day);
    if (startnum > 0) sql += " AND `Jobnum` > " + platform::sql::num(startnum);
    if (limitval > 0) sql += " LIMIT " + platform::sql::num(limitval);
    ressql = sql;
    const std::string failed = reopenwith(sql, step);
    if (!failed.empty()) reporterror("Error " + failed + " read_tracesince");
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " read_tracesince");
  }
  return numberofrecords();
}

void TDBTrace::selectlist(StringList& keys, const std::string& userid, const std::string& column,
                          const std::string& emptysql) {
  if (!cds || !pds) {
    seterror(10);
    return;
  }
  std::string step = "A";
  try {
    std::unique_ptr<tmysqltemptable> table;
    std::string sql = emptysql;
    if (keys.Count() > 0) {
      tMysqlJardatabase* db = keytabledb ? keytabledb : (globalzydataapp ? globalzydataapp->dbobj.get() : nullptr);
      if (!db) throw std::runtime_error("no database for the key table");
      step = "B";
      table = std::make_unique<tmysqltemptable>(*db, userid, true, false);
      step = "C";
      if (!table->created() || !table->loadvalues(keys)) throw std::runtime_error("key table not loaded");
      const std::string t = platform::sql::ident(table->tablename);
      sql = "select trace.* from trace JOIN " + t + " ON " + "trace" + "." + column + " = " + t + ".LookID";
    }
    pds->closecds(*cds);
    pds->setsql(sql);
    reporterror(pds->currentsql());
    step = "K";
    if (!pds->opencds(*cds)) reporterror("Error K " + pds->opencdserror + " read_trace_from orderid list");
  } catch (const std::exception& e) {
    reporterror("Error " + step + " " + e.what() + " read_trace_from orderid list");
  }
}

void TDBTrace::readtraceorderidsfromalist(StringList& orderlist, const std::string& userid) {
  selectlist(orderlist, userid, "orderid", "select * from trace where `orderid` ='1'");
}

void TDBTrace::readtracesromalist(StringList& jobnumlist, const std::string& userid) {
  selectlist(jobnumlist, userid, "jobnum", "select * from trace where `jobnum` ='0'");
}

void TDBTrace::readtraceorderidsfromastr(std::string& orderstr, const std::string& /*userid*/) {
  if (!cds || !pds) {
    seterror(10);
    return;
  }
  try {
    std::vector<std::string> keys;
    if (!parsequotedlist(orderstr, keys)) {
      reporterror("Not a list of order keys: read_trace_from order string");
      keys.clear();
    }
    platform::SqlConnection* conn = connection();
    if (!conn) throw std::runtime_error("no connection");
    std::string list;
    for (const std::string& k : keys) list += (list.empty() ? "" : ",") + platform::sql::str(*conn, k);
    const std::string sql =
        list.empty() ? "select * from trace where 1>1" : "select * from trace where `orderid` in (" + list + ")";
    pds->closecds(*cds);
    pds->setsql(sql);
    reporterror(pds->currentsql());
    if (!pds->opencds(*cds)) reporterror("Open Error read_trace_from order string");
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " read_trace_from order string");
  }
}

bool TDBTrace::Emptytable() {
  if (!cds || !pds) {
    seterror(10);
    return false;
  }
  return pds->Empty_table("trace", *cds);
}
