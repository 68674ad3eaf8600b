// The stock engine's consignment operations, its frame OPC index and its list of active
// finished lenses.
#include <algorithm>
#include <cmath>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrsystem.h"
#include "base/qzrstrings.h"
#include "db/jartables.h"
#include "db/writeunit.h"
#include "inventory/zyinventory.h"
#include "inventory/zyinventory_tx.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/sqldataset.h"
#include "platform/sqlhelpers.h"
#include "base/sessionhook.h"

namespace sql = platform::sql;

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

namespace {

// The width the consignment table's key column is made with; the table's own result set
// answers when it is there.
constexpr int consignkeywidth = 40;

// Why the consignment row's key cannot be written as it stands (wider than its column; the
// server would cut it): the row-set engine's reason, empty when it fits.
std::string consignkeyrefusal(const tzyconsignment& c, const std::string& key) {
  std::string bytes;
  try {
    bytes = platform::SqlConnection::ToBytes(key);
  } catch (const std::exception& e) {
    return std::string("Keyval: ") + e.what();
  }
  if (c.cds)
    for (const platform::SqlField& f : c.cds->Fields())
      if (platform::sametext(f.OrgName.empty() ? f.Name : f.OrgName, "Keyval"))
        return platform::sqlwidthrefusal(f, bytes);
  const std::size_t last = bytes.find_last_not_of(' ');
  const std::size_t width = last == std::string::npos ? 0 : last + 1;
  if (width <= static_cast<std::size_t>(consignkeywidth)) return {};
  return "Keyval: " + inttotext(static_cast<int>(bytes.size())) +
         " characters do not fit the column's width of " + inttotext(consignkeywidth);
}

}  // namespace

// The consignment row and its movement are one write unit (db/writeunit.h) in a transaction of
// their own (inside a caller's transaction, under the unit's savepoint): the movement number
// drawn under the counter row's lock (the order every movement takes its locks in), the
// consignment row read under its lock, the row changed or added, the movement row added; then
// commit. Both are stored or neither is. A session lost on the way is made again and the whole
// unit redone; after a COMMIT whose answer was lost the server is asked whether it holds the
// movement, and when it cannot be asked the outcome is said not known and settled before the
// next write. A change that fails leaves nothing behind that a later write would store.
bool tInvenObj::consignmentadd(int txnum, const std::string& consigncode,
                               const std::string& invencode, int qty, double pcost,
                               const std::string& referstr) {
  lastwritenotknown = false;
  if (!callingobj || !callingobj->ConsignmentOpened || !callingobj->consignmentobj) return false;
  tzyconsignment& c = *callingobj->consignmentobj;
  c.cleardata();
  (void)c.loadconsignmentdata(consigncode);
  c.d.consignment = consigncode;
  c.d.invencode = invencode;
  const std::string key = c.d.makekey();
  // The level as the table object holds it: what the failed-movement log names when the row
  // could not be read under its lock.
  int newlevel = std::max(0, qty);
  if (c.getself()) {
    c.readdata();
    newlevel = qty != 0 ? std::max(0, c.d.level + qty) : c.d.level;
  }
  std::int64_t number = txnum >= 1 ? txnum : 0;
  auto fail = [&](const std::string& why) {
    logfailedtx(" CONSIGN ", key, 'I', number, qty, newlevel, referstr, why);
    return false;
  };
  tzyinvtx* tp = txobj();
  platform::SqlConnection* conn =
      callingobj->dbobj ? callingobj->dbobj->connection : nullptr;
  if (!tp || !conn) return fail("Movement table not open");
  // The table as it can be used now: opened again after a lost session when it can be.
  if (globaljarerror) globaljarerror->clearerror();
  if (!tp->usable()) return fail(stocktablefailure());
  tzyinvtx& tx = *tp;
  if (globaljarerror) globaljarerror->clearerror();
  {
    std::string why;
    if (!settleunknown(why) || !settlemovements(tx, why)) return fail(why);
  }
  if (!std::isfinite(pcost)) return fail("Cost: '" + floatsql(pcost) + "' is not a number");
  if (const std::string refusal = consignkeyrefusal(c, key); !refusal.empty())
    return fail(refusal);

  const int savedlast = tx.lasttxnum, savedline = tx.txlinenum;
  const bool discard = tx.discarderrors;
  consignmentdefn row;    // the row as the unit wrote it
  bool changed = false;   // the row changed, with its movement
  std::string movementkey;
  db::writeunit unit;
  unit.name = "Consignment " + key;
  unit.reconnect = [this](std::string& why) { return reconnectstock(why); };
  unit.stored = [&](platform::SqlConnection& sc) {
    return stockmovementstored(sc, movementkey, number);
  };
  unit.undo = [&] {
    tx.discarderrors = discard;
    tx.lasttxnum = savedlast;
    tx.txlinenum = savedline;
    if (tx.cds && (tx.cds->ChangeCount() > 0 || tx.cds->ApplyUnsettled())) tx.cancelupdates();
    changed = false;
  };
  unit.body = [&](db::writeattempt& a) {
    if (globaljarerror) globaljarerror->clearerror();
    movementkey.clear();
    number = txnum >= 1 ? txnum : 0;
    if (number < 1) {
      try {
        number = drawlockednumber(a);
      } catch (const platform::SqlError& e) {
        // A lost session, a deadlock or a lock wait is the unit's to redo; anything else
        // means no number can be drawn, and a movement is never numbered 0.
        if (e.Outcome() != platform::SqlOutcome::Refused) throw;
        throw db::writerefusal(std::string("No movement number: ") + e.what(), e.Code());
      }
    } else {
      (void)a.begin();
    }
    boundvalues k;
    k.add(key);
    const platform::SqlResult r =
        a.conn.Library().Prepared("SELECT `Keyval`, `Level`, `Cost` FROM " +
                        sql::ident(tzyconsignment::zytablename) +
                        " WHERE `Keyval` = ? FOR UPDATE")
            .Query(k.params());
    const bool found = r.RowCount() > 0;
    row = consignmentdefn{};
    row.decodekey(found ? r.Text(0, 0) : key);
    if (found) {
      const int oldlevel = texttoint(r.Text(0, 1));
      const double oldcost = parsefloat(r.Text(0, 2));
      const bool costchanged = std::fabs(oldcost - pcost) > 0.005;
      row.level = qty != 0 ? std::max(0, oldlevel + qty) : oldlevel;
      row.cost = costchanged ? pcost : oldcost;
      newlevel = row.level;
      if (row.level == oldlevel && !costchanged) {
        a.nothing();  // the number drawn is given back
        return;
      }
      boundvalues v;
      v.add(int64totext(row.level));
      v.add(floatsql(row.cost));
      v.add(row.makekey());
      a.conn.Library().Prepared("UPDATE " + sql::ident(tzyconsignment::zytablename) +
                      " SET `Level` = ?, `Cost` = ? WHERE `Keyval` = ?")
          .Execute(v.params());
    } else {
      // A new row starts at the quantity given, never below 0, and its stock is recorded.
      row.level = std::max(0, qty);
      row.cost = pcost;
      newlevel = row.level;
      boundvalues v;
      v.add(key);
      v.add(int64totext(row.level));
      v.add(floatsql(row.cost));
      a.conn.Library().Prepared("INSERT INTO " + sql::ident(tzyconsignment::zytablename) +
                      " (`Keyval`, `Level`, `Cost`) VALUES (?, ?, ?)")
          .Execute(v.params());
    }
    invtxdefn t;
    t.prodcode = row.makekey();
    t.txtype = u'I';
    t.Txnum = static_cast<int>(number);
    t.Qty = qty;
    t.NewLevel = row.level;
    t.DateTime = tx.overridetime.empty() ? tx.nowstamp(t.prodcode) : tx.overridetime;
    t.Cost = pcost;
    t.Reference = referstr;
    t.OperatorID = Operatorid;
    movementkey = addmovementrow(a, tx, t, true, tx.overridetime.empty());
    changed = true;
    a.commit();
  };

  const db::writeresult r = db::runwriteunit(*conn, unit);
  switch (r.state) {
    case db::writestate::stored:
    case db::writestate::nothing:
      if (changed) {
        // The table object holds the consignment's rows as the server has them now; when
        // they cannot be read, they are asked for again the next time.
        c.consignloaded.clear();
        if (globaljarerror) globaljarerror->clearerror();
        if (!c.loadconsignmentdata(consigncode) && !c.lasterrmess().empty()) {
          zysessionlog("Consignment " + consigncode + " not read again: " + c.lasterrmess());
          c.consignloaded.clear();
        }
      }
      c.cleardata();
      c.d = row;
      return true;
    case db::writestate::unknown: {
      c.consignloaded.clear();  // read again before the rows are used
      unsettledwrite w;
      w.marker = " CONSIGN ";
      w.invencode = key;
      w.refstr = referstr;
      w.keycode = movementkey;
      w.type = 'I';
      w.number = number;
      w.qty = qty;
      w.newlevel = newlevel;
      w.consignment = true;
      notknown(std::move(w), r.message);
      return false;
    }
    case db::writestate::failed:
      break;
  }
  return fail(r.message.empty() ? std::string("Consignment change not written") : r.message);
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
