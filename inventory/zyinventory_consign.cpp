// The stock engine's consignment operations, its frame OPC index and its list of active
// finished lenses.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrsystem.h"
#include "base/qzrstrings.h"
#include "db/jartables.h"
#include "db/writeunit.h"
#include "inventory/zyinventory.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "base/sessionhook.h"

bool tInvenObj::openconsignmentconfig() {
  if (consignmentdata) return false;
  consignmentdata = std::make_unique<tconsignmentconfig>();
  consignmentdata->finddata();
  return true;
}

bool tInvenObj::consignmentsetlevel(const std::string&, const std::string&, int,
                                    const std::string&) {
  return false;
}

bool tInvenObj::consignmentadd(int txnum, const std::string& consigncode,
                               const std::string& invencode, int qty, double pcost,
                               const std::string& referstr) {
  if (!callingobj || !callingobj->ConsignmentOpened || !callingobj->consignmentobj) return false;
  tzyconsignment& c = *callingobj->consignmentobj;
  c.cleardata();
  (void)c.loadconsignmentdata(consigncode);
  c.d.consignment = consigncode;
  c.d.invencode = invencode;
  const bool found = c.getself();
  bool changed = false;
  if (found) {
    c.readdata();
    const int oldlevel = c.d.level;
    if (qty != 0) c.d.level = std::max(0, oldlevel + qty);
    if (std::fabs(c.d.cost - pcost) > 0.005) {
      c.d.cost = pcost;
      changed = true;
    }
    if (c.d.level != oldlevel) changed = true;
    if (!c.updatedata()) c.Quicklog("Consignment row not written " + c.makekey());
  } else {
    // A new row starts at the quantity given, never below 0, and its stock is recorded.
    c.d.level = std::max(0, qty);
    c.d.cost = pcost;
    if (!c.adddata()) c.Quicklog("Consignment row not added " + c.makekey());
    changed = true;
  }
  if (!c.forceflush()) {
    c.Quicklog("Consignment row not written " + c.makekey() + " " + c.lasterrmess());
    return false;
  }
  if (!changed) return true;

  tzyinvtx* tx = txobj();
  const std::string key = c.d.makekey();
  int number = 0;
  bool written = false;
  std::string error;
  // The movement row is one write of the table layer, through its write unit: a lost session
  // is made again and the apply redone, or settled by its marker when its COMMIT went
  // unanswered; a deadlock or a lock wait is redone. A row the table still holds after the
  // write (its outcome not known, or the server away) is logged as such and left with its
  // marker for the next flush of the movement table to settle: it is never written twice.
  // A row refused for good is gone from the table; it is tried once more a second later with
  // a new time stamp (another movement may have taken its key).
  auto pending = [&] {
    return tx->cds && (tx->cds->ChangeCount() > 0 || tx->cds->ApplyUnsettled());
  };
  auto write = [&] {
    // The reason logged is this write's own, never an older failure's.
    if (globaljarerror) globaljarerror->clearerror();
    error.clear();
    tx->cleardata();
    tx->d.prodcode = key;
    tx->d.txtype = u'I';
    tx->d.Txnum = number;
    tx->d.Qty = qty;
    tx->d.NewLevel = c.d.level;
    tx->d.DateTime =
        tx->overridetime.empty() ? todayyymmdd() + timehhnnss() : tx->overridetime;
    tx->d.Cost = pcost;
    tx->d.Reference = referstr;
    tx->d.OperatorID = Operatorid;
    bool ok = false;
    try {
      ok = tx->adddata() && tx->forceflush();
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (!ok && error.empty()) error = tx->lasterrmess();
    return ok;
  };
  if (!tx) {
    error = "Movement table not open";
  } else if (settlemovements(*tx, error)) {
    number = txnum >= 1 ? txnum : findnexttxnum();
    if (number < 1) {
      // No number could be drawn: a movement numbered 0 would share its number with the next
      // one that fails the same way, so none is written and the failure is logged instead.
      error = "No movement number: " + lasttxnumerror_;
    } else {
      tx->settxlinenum(number);
      written = write();
      if (!written && !pending()) {
        jarsleep(1000);
        written = write();
      }
      if (!written && pending() && error.find(db::WriteNotKnown) == std::string::npos)
        error += " (kept: the next flush writes it)";
    }
  }
  if (!written) {
    // The same line as every failed movement of the engine.
    const std::string line = platform::datetimetostr(platform::now(), qzrformatsettings) + " " +
                             localipaddress() + " " + error + " CONSIGN " + key + " I " +
                             inttotext(number) + " " + inttotext(qty) + " " +
                             inttotext(c.d.level) + " " + referstr;
    if (Txerrlog) Txerrlog->Add(line);
    StringList one;
    one.Add(line);
    std::error_code ec;
    std::filesystem::create_directories(datafolder() + "logs/", ec);
    if (!appendlisttofile(one, txerrlogname()))
      zysessionlog("Stock error log " + txerrlogname() + " not written: " + line);
  }
  return true;
}

int tInvenObj::readconsignframes(StringList* framecodelist, StringList* invenlist) {
  if (!framecodelist || !callingobj || !callingobj->consignmentobj) return 0;
  tzyconsignment& c = *callingobj->consignmentobj;
  if (c.consignloaded.empty() || c.consignloaded == consignframesloadedfor ||
      c.numberofrecords() == 0)
    return 0;
  framecodelist->Clear();
  if (invenlist) invenlist->Clear();
  consignframesloadedfor = c.consignloaded;
  c.WhileNotEOF([&] {
    c.readdata();
    if (c.d.invencode.rfind("F-", 0) != 0) return;
    std::string code, colcode;
    int eye = 0, dbl = 0;
    DecodeInvFramecode(c.d.invencode, code, eye, dbl, colcode);
    framecodelist->Add(code);
    if (invenlist) invenlist->Add(c.d.invencode);
  });
  return 0;
}

bool tInvenObj::FinishedlensisActive(const std::string& acode) {
  if (!activefinlensobj) activefinlensobj = std::make_unique<tactivefinlens>();
  return activefinlensobj->isActive(acode);
}
