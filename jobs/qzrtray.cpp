#include "jobs/qzrtray.h"

#include <exception>
#include <map>
#include <stdexcept>

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/sessionhook.h"
#include "db/qzrdataset.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrorder.h"
#include "jobs/refusedchanges.h"
#include "jobs/storeapply.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"

using platform::trimmed;

namespace {

// The record as the columns of the trays.
storecolumns columnsof(const tdbtrayrec& r) { return {{"TrayId", r.TrayID}, {"OrderId", r.OrderId}}; }

// The trays' own selection, which a list a read left closed is read again with when it was given
// none (db/qzrdataset.h, readlistagain).
const char* const Ownselection = "SELECT * FROM `tray`";

// Moves to the tray whose id is keyval (or starts with it, partial); error 6 when there is none.
void lookup(TDBTray& t, const std::string& keyval, bool partial) {
  if (!t.cds) {
    t.seterror(10);
    return;
  }
  if (const std::string why = readlistagain(t.pds, *t.cds, Ownselection); !why.empty()) {
    t.log("Tray " + keyval + " not found: " + why);
    t.seterror(6);
    return;
  }
  try {
    if (t.refreshonfind && t.cds->ChangeCount() == 0) t.cds->Refresh();
    if (keyval.empty()) {
      t.cds->First();
      t.clearerror();
      return;
    }
    if (t.cds->Locate("TrayId", {keyval}, true, partial)) {
      t.clearerror();
      return;
    }
  } catch (const std::exception& e) {
    t.log(e.what());
  }
  t.seterror(6);
}

}  // namespace

TDBTray::TDBTray() = default;

TDBTray::~TDBTray() {
  // close logs what it could not write to the session log, which outlives this object.
  try {
    (void)close();
    if (cds) releasewriteheld(*cds);
  } catch (const std::exception& e) {
    zysessionlog(std::string("dbtray close error:") + e.what());
  }
}

bool TDBTray::close() {
  flushcount = 0;
  if (!cds || !cds->Active() || flush()) return true;
  if (cds->ChangeCount() > 0) lognotwritten(cds->ChangeCount());
  return false;
}

void TDBTray::lognotwritten(int n, const std::vector<std::string>* which) {
  std::string line = "Tray changes not written (" + inttotext(n) + "):";
  if (which)
    for (const std::string& change : *which) line += " " + change;
  else
    for (const std::string& change : unflushed_) line += " " + change;
  if (loglist.Count() > 0) line += " - " + loglist[loglist.Count() - 1];
  zysessionlog(line);
}

void TDBTray::setclientdataset(platform::SqlDataSet& pcds, QZRDatasetdefn& pSQLDs) {
  cds = &pcds;
  pds = &pSQLDs;
  // What is held is written before the trays' rows are given up (a reload of the trays) and
  // before a unit of the program begins.
  installwriteheld(
      pcds, flushcount, [this] { return flush(); },
      [this] { return loglist.Count() > 0 ? loglist[loglist.Count() - 1] : std::string(); });
}

void TDBTray::log(const std::string& s) {
  if (!logging) return;
  loglist.Add(s);
  while (loglist.Count() > 500) loglist.Delete(0);
}

void TDBTray::readrecord() {
  clearerror();
  cleardbtray();
  if (!cds) {
    seterror(10);
    return;
  }
  try {
    trayrec.TrayID = cds->AsText("TrayId");
    trayrec.OrderId = cds->AsText("OrderId");
    base_.note(*cds, {trayrec.TrayID}, [r = trayrec] { return columnsof(r); });
  } catch (const std::exception& e) {
    log(e.what());
    seterror(3);
  }
}

void TDBTray::addrecord() {
  StringList errlist;
  addrecord(errlist);
}

void TDBTray::addrecord(StringList& errlist) {
  clearerror();
  base_.forget();
  if (!cds) {
    seterror(10);
    errlist.Add("10");
    return;
  }
  if (const std::string why = readlistagain(pds, *cds, Ownselection); !why.empty()) {
    const std::string m = "Tray " + trayrec.TrayID + " not stored: " + why;
    log(m);
    errlist.Add(m);
    seterror(4);
    return;
  }
  try {
    const bool atonce = flushcount == 0 && !cds->Holds();
    if (!trimmed(trayrec.TrayID).empty()) {
      cds->Append();
      storefill(*cds, columnsof(trayrec));
    }
    cds->Post();
    if (!trimmed(trayrec.TrayID).empty()) unflushed_.Add(trayrec.TrayID + "=" + trayrec.OrderId);
    if ((flushcount == 0 || cds->WriteDue()) && !flush(atonce))
      errlist.Add("flush failed");
    else if (!trimmed(trayrec.TrayID).empty())
      base_.note(*cds, {trayrec.TrayID}, [r = trayrec] { return columnsof(r); }, false);
  } catch (const std::exception& e) {
    log(e.what());
    errlist.Add(e.what());
    seterror(4);
    if (cds->State() != platform::SqlDataSetState::Browse) cds->Cancel();
  }
}

void TDBTray::updaterecord(StringList& errlist) {
  if (!cds) {
    seterror(10);
    errlist.Add("Connection error");
    return;
  }
  clearerror();
  auto refuse = [&](const std::string& why) {
    log("Tray " + trayrec.TrayID + " not stored: " + why);
    errlist.Add("Tray " + trayrec.TrayID + " not stored: " + why);
    seterror(5);
  };
  if (!cds->Active()) return refuse(rowgone(pds));
  int step = 1;
  try {
    // The tray's own row, wherever the list stands: in the list, else on the server.
    std::string why;
    const auto rows = base_.rowof(cds, flushcount, "TrayId", {trayrec.TrayID}, "`tray`", why, false);
    if (!rows) return refuse(why);
    // What the program changed: the record against what the store last handed it or took of
    // the tray's row (jobs/storeapply.h, storebase).
    const std::optional<storecolumns> base = base_.of(cds->Connection(), {trayrec.TrayID}, columnsof(trayrec), [this] {
      return columnsof(tdbtrayrec{cds->AsText("TrayId"), cds->AsText("OrderId")});
    }, why);
    if (!base) return refuse(why);
    step = 4;
    const bool atonce = flushcount == 0 && !cds->Holds();
    storeedit(*cds, columnsof(trayrec), *base);
    cds->Post();
    unflushed_.Add(trayrec.TrayID + "=" + trayrec.OrderId);
    if ((flushcount == 0 || cds->WriteDue()) && !flush(atonce))
      errlist.Add("flush failed");
    else
      base_.note(*cds, {trayrec.TrayID}, [r = trayrec] { return columnsof(r); }, false);
    step = 7;
  } catch (const std::exception& e) {
    reporterror(std::string("Error:") + e.what() + "  " + inttotext(step));
    errlist.Add(std::string(e.what()) + " " + inttotext(step));
    if (cds->State() != platform::SqlDataSetState::Browse) cds->Cancel();
    seterror(5);
  }
}

void TDBTray::deleterecord() {
  if (!cds) {
    seterror(10);
    return;
  }
  clearerror();
  if (!cds->Active()) {
    log("Tray " + trayrec.TrayID + " not deleted: " + rowgone(pds));
    seterror(9);
    return;
  }
  try {
    // The row the last find found, else the tray's own, wherever the list stands: in the list,
    // else on the server.
    std::string why;
    const auto rows = base_.rowof(cds, flushcount, "TrayId", {trayrec.TrayID}, "`tray`", why, true);
    if (!rows) {
      log("Tray " + trayrec.TrayID + " not deleted: " + why);
      seterror(9);
      return;
    }
    const bool atonce = flushcount == 0 && !cds->Holds();
    const std::string tray = cds->AsText("TrayId");
    cds->Delete();
    unflushed_.Add(tray + " deleted");
    if ((flushcount == 0 || cds->WriteDue()) && !flush(atonce)) seterror(11);
  } catch (const std::exception& e) {
    log(e.what());
    seterror(9);
  }
}

// A find answers by pp: the row it stands on is the row it found.
void TDBTray::findrecord(const std::string& keyval) {
  lookup(*this, keyval, true);
  (void)base_.found(cds, "TrayId", pp);
}

void TDBTray::findexactrecord(const std::string& keyval) {
  lookup(*this, keyval, false);
  (void)base_.found(cds, "TrayId", pp);
}

void TDBTray::firstrecord() {
  clearerror();
  moved(7, [this] {
    if (!cds || !cds->Active() || cds->IsEmpty()) {
      seterror(7);
      return;
    }
    cds->First();
  });
}

void TDBTray::nextrecord() {
  moved(7, [this] {
    if (!cds || !cds->Active() || cds->IsEmpty()) {
      seterror(7);
      return;
    }
    if (!cds->Eof()) cds->Next();
    if (!cds->Eof()) {
      clearerror();
    } else {
      seterror(7);
      cds->First();
    }
  });
}

void TDBTray::prevrecord() {
  moved(8, [this] {
    if (!cds || !cds->Active() || cds->IsEmpty()) {
      seterror(8);
      return;
    }
    if (!cds->Bof()) cds->Prior();
    if (cds->Bof()) {
      seterror(8);
      cds->Last();
    } else {
      clearerror();
    }
  });
}

void TDBTray::moved(int failure, const std::function<void()>& move) {
  try {
    move();
  } catch (const std::exception& e) {
    seterror(failure);
    log(e.what());
  }
}

// Applies the pending changes as one write unit (jobs/storeapply.h): a change the server refuses
// for good is cancelled alone and named; a passing failure keeps every change pending (inside a
// unit of the program nothing is held, nor a change made at once: what could not be written is
// cancelled).
bool TDBTray::flush(bool atonce) {
  if (!cds || !cds->Active()) return true;
  bool result = true;
  try {
    if (std::string why; !base_.settle(*cds, &why)) throw std::runtime_error(why);
    if (!cds->CanModify()) reporterror("Cannot modify");
    if (((pds && pds->IsZeos()) || cds->FlushDue(flushcount)) &&
        (cds->ChangeCount() > 0 || cds->ApplyUnsettled())) {
      const trefusedchanges refused(
          *cds,
          [](const platform::SqlUpdateError& e) {
            return trimmed(e.Value("TrayID")) + ": " + e.Message;
          },
          [](const platform::SqlUpdateError& e) {
            return e.Kind == platform::SqlUpdateKind::Delete
                       ? e.Value("TrayID") + " deleted"
                       : e.Value("TrayID") + "=" + e.Value("OrderId");
          });
      const storeanswer s = readapply(applystorechanges(*cds, "trays", atonce), "dbtray", refused.text());
      if (!s.stored()) {
        reporterror(s.reason);
        seterror(11);
        result = false;
      }
      base_.wrote(s, *cds);
      if (s.refused > 0) {
        if (cds->State() == platform::SqlDataSetState::Edit) cds->Cancel();
        // Refused for good and cancelled: named now (those alone), never written later.
        lognotwritten(s.refused, &refused.keys());
        unflushed_.Clear();
      } else if (s.cancelled > 0) {
        // Every change stays for the next flush: only a change the server refused by name
        // leaves; inside a unit of the program nothing is held, nor a change made at once
        // (cancelled in applystorechanges, named here).
        lognotwritten(s.cancelled);
        unflushed_.Clear();
      }
    }
  } catch (const std::exception& e) {
    seterror(11);
    reporterror(std::string("dbtray flush error:") + e.what());
    result = false;
  }
  if (cds->ChangeCount() == 0) unflushed_.Clear();
  return result;
}

void TDBTray::updatetray(const std::string& traykey, const std::string& orderid,
                         StringList& errlist) {
  // A change let go not knowing whether it was stored is settled first: the tray is found as
  // the server holds it.
  if (std::string why; cds && !base_.settle(*cds, &why)) {
    errlist.Add("Tray " + traykey + " not stored: " + why);
    seterror(4);
    return;
  }
  findexactrecord(trimmed(traykey));
  if (pp) {
    readrecord();
    trayrec.OrderId = orderid;
    updaterecord(errlist);
  } else if (cds && !cds->Active()) {
    // Trays that cannot be read take no tray (the lookup said why): nothing is held.
    errlist.Add(loglist.Count() > 0 ? loglist[loglist.Count() - 1] : std::string("the trays are not read"));
    seterror(4);
  } else {
    trayrec.TrayID = traykey;
    trayrec.OrderId = orderid;
    addrecord(errlist);
  }
}

void TDBTray::cleartray(const std::string& traykey) {
  findexactrecord(trimmed(traykey));
  if (pp) {
    readrecord();
    deleterecord();
  } else if (cds && !cds->Active()) {
    // The trays could not be read (the lookup said why): nothing is deleted.
    seterror(9);
  }
}

std::string TDBTray::readtraydata(const std::string& reqkey) {
  if (trimmed(reqkey).empty()) return "";
  cleardbtray();
  findrecord(reqkey);
  // The row it answers for is the row found; none, no row is.
  base_.looking();
  if (!pp) return "";
  for (int i = 0; i < 101; ++i) {
    const std::string id = cds->AsText("TrayId");
    if (id == reqkey) {
      (void)base_.found(cds, "TrayId", true);
      return cds->AsText("OrderId");
    }
    if (!samestart(id, reqkey)) return "";
    cds->Next();
    if (cds->Eof()) return "";
  }
  return "";
}

void TDBTray::Emptytable() {
  if (!pds || !cds) return;
  if (!pds->Empty_table("tray", *cds)) log("Empty table:" + pds->errmess);
}

void TDBTray::ReloadActiveTrays() {
  if (!QZRDataModule || !QZRDataModule->UseTrayTable || !cds || !pds) return;
  try {
    pds->closecds(*cds);
    if (!pds->opencds(*cds)) {
      seterror(12);
      return;
    }
    lasttrayreloadtime = platform::now();
  } catch (const std::exception&) {
    seterror(12);
  }
}

void TDBTray::Altertable() {
  if (!cds || !cds->Active() || cds->FieldCount() == 0 || cds->Field(0).Size != 6) return;
  TQZRDataModule* dm = QZRDataModule;
  if (!dm) return;
  dm->ExecSQLRequest("USE " + platform::sql::ident(dm->Databasename) + ";", true);
  dm->ExecSQLRequest("ALTER TABLE `tray` ALTER `TrayId` DROP DEFAULT;", true);
  dm->ExecSQLRequest(
      "ALTER TABLE `tray` CHANGE COLUMN `TrayId` `TrayId` VARCHAR(8) NOT NULL FIRST;", true);
  if (pds) {
    try {
      pds->closecds(*cds);
      (void)pds->opencds(*cds);
    } catch (const std::exception& e) {
      reporterror(std::string("Alter table: the trays are not read again: ") + e.what());
      seterror(12);
    }
  }
}

void TDBTray::Recreate() {
  TQZRDataModule* dm = QZRDataModule;
  if (!dm || !dm->DBTray || !dm->DBOrder) return;
  TDBTray& t = *dm->DBTray;
  TDBorder& o = *dm->DBOrder;
  t.Emptytable();
  if (!t.flush()) addcurrentsessionlog("Tray changes before the rebuild not written");
  dm->ReadCurrentOrders();
  StringList entries;
  std::map<std::string, bool> seen;
  o.findrecord("");
  o.clearerror();
  if (o.numberofrecords() == 0) o.seterror(7, "");
  while (o.pp) {
    o.readrecord();
    const tdborderrec& r = o.orderrec;
    if (r.OrderStatus < 99 && r.OrderStatus != 13 && !seen.count(r.JobTray)) {
      seen[r.JobTray] = true;
      entries.Add(r.JobTray + "=" + r.OrderId);
    }
    o.nextrecord();
  }
  t.flushcount = 100;
  bool ok = true;
  for (int i = 0; i < entries.Count(); ++i) {
    t.trayrec.TrayID = namepart(entries[i]);
    t.trayrec.OrderId = valuepart(entries[i]);
    t.addrecord();
    ok = t.flush() && ok;
  }
  t.flushcount = 0;
  ok = t.flush() && ok;
  if (!ok) t.seterror(11);
}
