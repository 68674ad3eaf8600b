// Stock movements: counts, receipts, rejects, issues, orders, adjustments, cost and average-cost
// changes. Each movement is one transaction on the stock tables' connection: the movement
// number drawn (under the counter row's lock) when the caller gave none, the item's header
// row read under its lock, the movement row inserted and the header row changed; then commit.
// The transaction's start travels with the number draw, and the statements sent for every
// movement are prepared once per session, so a movement costs five round trips. A movement
// that cannot be written changes nothing and goes to the failed-movement log, with its own
// reason. Each movement is one write unit (db/writeunit.h): a session lost on the way is made
// again and the movement redone whole; after a COMMIT whose answer was lost the server is asked
// whether it stored the movement, and when it cannot be asked the movement is logged as not
// known whether stored and settled before the engine's next write (the server asked again).
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrstrings.h"
#include "base/sessionhook.h"
#include "db/jartables.h"
#include "db/writeunit.h"
#include "inventory/zyinventory.h"
#include "inventory/zyinventory_tx.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "platform/sqloutcome.h"
#include "tables/zysqltext.h"

namespace sql = platform::sql;

namespace {

// The statements every movement sends under the counter row's lock, made once: nothing is
// built while the lock is held but the values bound to them.
const std::string& headerlockread() {
  static const std::string text =
      "SELECT `Level`, `OverstockLevel`, `Bin`, `OverstockBin`, `ZeroCounted`, `LastCounted`, "
      "`Supplier1Cost`, `Calc_AverageCost`, `Description` FROM " +
      sql::ident(tzyinvheader::zytablename) + " WHERE `Code` = ? FOR UPDATE";
  return text;
}

const std::string& headerwrite() {
  static const std::string text =
      "UPDATE " + sql::ident(tzyinvheader::zytablename) +
      " SET `Level` = ?, `OverstockLevel` = ?, `Bin` = ?, `OverstockBin` = ?, "
      "`ZeroCounted` = ?, `LastCounted` = ?, `Supplier1Cost` = ?, `Calc_AverageCost` = ? "
      "WHERE `Code` = ?";
  return text;
}

// Why a changed header row cannot be written as it stands: the first text wider than its
// column, with the row-set engine's reason; empty when every value fits. The widths are those
// of the header table's own result set (no question to the server).
std::string headerrefusal(const tzyinvheader& h, const std::vector<std::pair<const char*, std::string>>& texts) {
  if (!h.cds) return {};
  for (const auto& [column, value] : texts) {
    for (const platform::SqlField& f : h.cds->Fields()) {
      if (!platform::sametext(f.OrgName.empty() ? f.Name : f.OrgName, column)) continue;
      const std::string refusal =
          platform::sqlwidthrefusal(f, platform::SqlConnection::ToBytes(value));
      if (!refusal.empty()) return refusal;
      break;
    }
  }
  return {};
}

}  // namespace

// After a COMMIT whose answer was lost, asked on a new session (or before the next write).
std::optional<bool> stockmovementstored(platform::SqlConnection& conn, const std::string& keycode,
                                        std::int64_t number) {
  try {
    const platform::SqlResult r =
        conn.Library().Query("SELECT COUNT(*) FROM " + sql::ident(tzyinvtx::zytablename) +
                   " WHERE `Code` = " + sql::str(conn, keycode) + " AND `TxNum` = " +
                   sql::num(number) + " LOCK IN SHARE MODE");
    if (r.RowCount() == 0) return std::nullopt;
    return texttoint(r.Text(0, 0)) > 0;
  } catch (const std::exception& e) {
    zysessionlog("Stock movement " + keycode + " not looked up: " + e.what());
    return std::nullopt;
  }
}

// Makes the session of the stock tables' connection again; false with the reason when the
// server does not take it.
bool tInvenObj::reconnectstock(std::string& why) {
  tMysqlJardatabase* db = callingobj ? callingobj->dbobj.get() : nullptr;
  if (!db) {
    why = "No database";
    return false;
  }
  try {
    db->reconnect();
    zysessionlog("Stock tables reconnected");
    return true;
  } catch (const std::exception& e) {
    why = std::string("Reconnect failed: ") + e.what();
    return false;
  }
}

// ---- The common frame -----------------------------------------------------------------------

// Changes of the movement table left pending by an earlier write (one whose COMMIT answer was
// lost keeps its marker, one the server could not take then waits for the next flush) are
// settled in a unit of their own before a movement starts: written inside the movement's
// transaction they would be undone with it. False with the reason when they stay pending.
bool tInvenObj::settlemovements(tzyinvtx& tx, std::string& why) {
  const auto pending = [&] {
    return tx.cds && (tx.cds->ChangeCount() > 0 || tx.cds->ApplyUnsettled());
  };
  if (!pending()) return true;
  const platform::SqlConnection* conn = tx.cds->Connection();
  if (conn && (conn->InTransaction() || conn->TransactionLost())) {
    why = "An earlier movement is not settled (a transaction is open)";
    return false;
  }
  const bool settled = tx.forceflush();
  if (pending()) {
    why = "An earlier movement is not settled: " + tx.lasterrmess();
    return false;
  }
  if (!settled) tx.Quicklog("An earlier movement was refused: " + tx.lasterrmess());
  return true;
}

// The movement row inside the unit's transaction. The table keeps nothing of it when it is
// not written (the attempt is redone whole or the write reported failed). With retry, a row
// refused for good is tried once more a second later (another workstation may have taken its
// key), with a new time stamp when restamp is set.
std::string tInvenObj::addmovementrow(db::writeattempt& a, tzyinvtx& tx, const invtxdefn& t,
                                      bool retry, bool restamp) {
  const bool discard = tx.discarderrors;
  tx.discarderrors = true;
  tx.settxlinenum(t.Txnum);
  tx.cleardata();
  tx.d = t;
  bool written = tx.adddata();
  if (!written && retry && tx.applyoutcome == platform::SqlOutcome::Refused && a.conn.Connected()) {
    jarsleep(1000);
    if (globaljarerror) globaljarerror->clearerror();
    tx.d = t;
    if (restamp) tx.d.DateTime = tx.nowstamp(tx.d.prodcode);
    written = tx.adddata();
  }
  tx.discarderrors = discard;
  if (!written) {
    const std::string error = tx.lasterrmess();
    throw platform::SqlError(error.empty() ? std::string("Movement not written") : error,
                             tx.applyoutcome, tx.applyerrno);
  }
  return tx.d.keycode;
}

// A write whose COMMIT answer was lost while the server could not be asked: said in the
// failed-movement log ("not known whether stored" is in the reason) and kept until the server
// tells.
void tInvenObj::notknown(unsettledwrite w, const std::string& why) {
  lastwritenotknown = true;
  logfailedtx(w.marker, w.invencode, w.type, w.number, w.qty, w.newlevel, w.refstr, why);
  unsettled_ = std::move(w);
}

// Before the next write: the server says whether the write that was not known is stored, and
// its answer is logged beside the line that said it was not known. False, with the reason,
// while the server cannot tell; nothing else is written until it can.
bool tInvenObj::settleunknown(std::string& why) {
  if (!unsettled_) return true;
  const unsettledwrite& w = *unsettled_;
  platform::SqlConnection* conn =
      callingobj && callingobj->dbobj ? callingobj->dbobj->connection : nullptr;
  std::optional<bool> stored;
  std::string reason;
  if (!conn) {
    reason = "No database";
  } else if (conn->TransactionLost()) {
    reason = "The transaction was lost with its session";
  } else if (!conn->Connected() && !reconnectstock(reason)) {
    if (reason.empty()) reason = "No session with the server";
  } else if (w.keycode.empty()) {
    // The row's key was never made: nothing of it reached the server.
    stored = false;
  } else {
    stored = stockmovementstored(*conn, w.keycode, w.number);
    if (!stored) reason = "The server cannot tell";
  }
  if (!stored) {
    why = "An earlier movement is not settled (" + std::string(db::WriteNotKnown) + "): " +
          reason;
    return false;
  }
  logfailedtx(w.marker, w.invencode, w.type, w.number, w.qty, w.newlevel, w.refstr,
              *stored ? "Stored; the answer to its COMMIT was lost"
                      : "Not stored; the answer to its COMMIT was lost");
  zysessionlog("Stock movement " + w.keycode + (*stored ? " is stored" : " is not stored") +
               "; the answer to its COMMIT was lost");
  // The rows that show the write are read again before they are used.
  if (w.consignment && callingobj && callingobj->consignmentobj)
    callingobj->consignmentobj->consignloaded.clear();
  unsettled_.reset();
  return true;
}

// A movement is one write unit (db/writeunit.h) in a transaction of its own: when its session
// is lost on the way nothing of it is kept by the server (the counter step and the row locks
// went with it), so the session is made again and the whole movement redone, number drawn and
// item locked anew. When the answer to its COMMIT is lost, the server is asked whether it
// stored the movement before anything is reported. Inside a transaction the caller opened, a
// lost session fails the movement: the caller's unit is the caller's to redo.
bool tInvenObj::writemovement(txplan& plan) {
  tzyinvheader* hp = headerobj();
  tzyinvtx* tp = txobj();
  platform::SqlConnection* conn =
      callingobj && callingobj->dbobj ? callingobj->dbobj->connection : nullptr;
  auto fail = [&](const std::string& why, int qty, int newlevel, std::int64_t number) {
    logfailedtx(plan.marker, plan.invencode, plan.type, number, qty, newlevel, plan.refstr, why);
    plan.failed = true;
    return false;
  };
  lastwritenotknown = false;
  if (!hp || !tp || !conn) return fail("Stock tables are not open", 0, 0, *plan.txnum);
  // The reasons read below are this movement's own, never an older failure's.
  if (globaljarerror) globaljarerror->clearerror();
  // The tables as they can be used now: a table a lost session left waiting is opened again
  // here, on a session made again; while that cannot be, the movement fails with the reason.
  if (!hp->usable() || !tp->usable()) return fail(stocktablefailure(), 0, 0, *plan.txnum);
  tzyinvheader& h = *hp;
  tzyinvtx& tx = *tp;
  const std::string key = uppertext(plan.invencode);
  if (globaljarerror) globaljarerror->clearerror();
  {
    std::string why;
    if (!settleunknown(why) || !settlemovements(tx, why)) return fail(why, 0, 0, *plan.txnum);
  }

  const int savedlast = tx.lasttxnum, savedline = tx.txlinenum;
  const bool discard = tx.discarderrors;
  invheaderdefn row = h.d;  // the header row as the last attempt read it
  invheaderdefn changed;
  invtxdefn t;
  std::int64_t number = *plan.txnum;
  std::string movementkey;  // the movement row's key once the row is written
  // The header row's key as bound to its read, made before any lock is taken.
  boundvalues code;
  code.add(key);
  const std::vector<platform::SqlParam> codeparams = code.params();

  db::writeunit unit;
  unit.name = "Stock movement " + plan.invencode;
  unit.reconnect = [this](std::string& why) { return reconnectstock(why); };
  unit.stored = [&](platform::SqlConnection& c) {
    return stockmovementstored(c, movementkey, number);
  };
  // What an attempt that failed changed on this side: the line numbering, the movement row
  // still held by the table, the header record.
  unit.undo = [&] {
    tx.discarderrors = discard;
    tx.lasttxnum = savedlast;
    tx.txlinenum = savedline;
    if (tx.cds && (tx.cds->ChangeCount() > 0 || tx.cds->ApplyUnsettled())) tx.cancelupdates();
    h.d = row;
  };
  unit.body = [&](db::writeattempt& a) {
    if (globaljarerror) globaljarerror->clearerror();
    number = *plan.txnum;
    movementkey.clear();
    t = invtxdefn{};
    // The movement number first, under the counter row's lock (the order every workstation
    // takes the two locks in); it is given back by the rollback when nothing is written.
    // The transaction starts in the same request.
    if (number <= 0)
      number = drawlockednumber(a);
    else
      (void)a.begin();
    // The header row under its lock.
    const platform::SqlResult r = a.conn.Library().Prepared(headerlockread()).Query(codeparams);
    if (r.RowCount() == 0) throw db::writerefusal("No stock row");
    if (!stockcodefold(h)->SameText(row.code, plan.invencode)) row = invheaderdefn{};
    row.code = plan.invencode;
    row.currlevel = texttoint(r.Text(0, 0));
    row.Overstocklevel = texttoint(r.Text(0, 1));
    row.Bin = r.Text(0, 2);
    row.Overstockbin = r.Text(0, 3);
    row.ZeroCounted = r.Text(0, 4) == "1";
    row.Lastcounted = r.Text(0, 5);
    row.Supplier1cost = parsefloat(r.Text(0, 6));
    row.CalcAveragecost = parsefloat(r.Text(0, 7));
    row.description = r.Text(0, 8);
    // The pick part and the bin to pick from, as a read of the row derives them.
    h.d = row;
    h.aftermap();
    row = h.d;

    if (!plan.consignkey.empty()) {
      const platform::SqlResult c = a.conn.Library().Query(
          "SELECT `Keyval`, `Level` FROM " + sql::ident(tzyconsignment::zytablename) +
          " WHERE `Keyval` = " + sql::str(a.conn, plan.consignkey) + " FOR UPDATE");
      plan.consignfound = c.RowCount() > 0 && c.Text(0, 0) == plan.consignkey;
      plan.consignlevel = plan.consignfound ? texttoint(c.Text(0, 1)) : 0;
    }

    t.prodcode = plan.txcode.empty() ? plan.invencode : plan.txcode;
    t.txtype = static_cast<char16_t>(plan.type);
    t.Reference = plan.refstr;
    t.OperatorID = Operatorid;
    t.DateTime = plan.stampnow ? tx.nowstamp(t.prodcode) : std::string();
    changed = row;
    if (plan.compute(changed, t) == txplan::nothing) {
      h.d = row;
      // The number drawn is given back: by the rollback of the unit's own transaction, or
      // inside the caller's by the rollback to the unit's savepoint.
      a.nothing();
      return;
    }
    // A bin the header's column cannot hold is refused before anything is written (the
    // server would cut it, and the movement row would name a bin that does not exist).
    if (plan.changeheader) {
      const std::string refusal =
          headerrefusal(h, {{"Bin", changed.Bin},
                            {"OverstockBin", changed.Overstockbin},
                            {"LastCounted", changed.Lastcounted}});
      if (!refusal.empty()) throw db::writerefusal(refusal);
    }

    t.Txnum = static_cast<int>(number);
    movementkey = addmovementrow(a, tx, t, plan.retry, plan.stampnow);

    if (plan.changeheader) {
      boundvalues v;
      v.add(int64totext(changed.currlevel));
      v.add(int64totext(changed.Overstocklevel));
      v.add(changed.Bin, true);
      v.add(changed.Overstockbin, true);
      v.add(changed.ZeroCounted ? "1" : "0");
      v.add(changed.Lastcounted, true);
      v.add(floatsql(changed.Supplier1cost));
      v.add(floatsql(changed.CalcAveragecost));
      v.add(key);
      a.conn.Library().Prepared(headerwrite()).Execute(v.params());
    }
    if (plan.consignfound) {
      a.conn.Library().Execute("UPDATE " + sql::ident(tzyconsignment::zytablename) +
                     " SET `Level` = `Level` - " + sql::num(t.Qty) + " WHERE `Keyval` = " +
                     sql::str(a.conn, plan.consignkey));
    }
    a.commit();
  };

  const db::writeresult r = db::runwriteunit(*conn, unit);
  // The header record now shows what the unit wrote: its end decides whether it still answers.
  followunit();
  switch (r.state) {
    case db::writestate::stored:
      *plan.txnum = number;
      if (plan.changeheader) {
        h.d = changed;
        h.aftermap();
        markstale(key);
      } else {
        h.d = row;
      }
      return true;
    case db::writestate::nothing:
      h.d = row;
      return false;
    case db::writestate::unknown: {
      // The header row may or may not carry the movement: it is read again before it is used.
      markstale(key);
      unsettledwrite w;
      w.marker = plan.marker;
      w.invencode = plan.invencode;
      w.refstr = plan.refstr;
      w.keycode = movementkey;
      w.type = plan.type;
      w.number = number;
      w.qty = t.Qty;
      w.newlevel = t.NewLevel;
      w.consignment = !plan.consignkey.empty();
      notknown(std::move(w), r.message);
      plan.failed = true;
      return false;
    }
    case db::writestate::failed:
      break;
  }
  return fail(r.message.empty() ? std::string("Movement not written") : r.message, t.Qty,
              t.NewLevel, *plan.txnum);
}

// The next movement number inside the attempt's transaction: the counter row stepped by one
// UPDATE, whose row lock is held until the movement commits and whose LAST_INSERT_ID hands the
// new value back to this session only. The unit's own transaction (or inside the caller's, the
// unit's savepoint) starts in the same request.
// A missing row is made with 1; when another workstation makes it at the same moment, the step
// waits for its lock and counts on from its value.
std::int64_t tInvenObj::drawlockednumber(db::writeattempt& a) {
  platform::SqlConnection& conn = a.conn;
  const std::string table = sql::ident(
      callingobj && callingobj->settingsobj && !callingobj->settingsobj->tablename.empty()
          ? callingobj->settingsobj->tablename
          : std::string("settings"));
  const std::string id = sql::str(conn, "NextInvennum");
  const std::string step = "UPDATE " + table +
                           " SET `Setting` = LAST_INSERT_ID(CAST(`Setting` AS SIGNED) + 1)"
                           " WHERE `IDField` = " + id;
  if (a.begin(step) > 0) return static_cast<std::int64_t>(conn.LastInsertId());
  try {
    conn.Library().Execute("INSERT INTO " + table + " (`IDField`, `Setting`) VALUES (" + id + ", '1')");
    return 1;
  } catch (const platform::SqlError& e) {
    if (!platform::sqlduplicatekey(e.Code())) throw;
  }
  if (conn.Library().Execute(step) == 0) throw db::writerefusal("No movement number: the counter row is missing");
  return static_cast<std::int64_t>(conn.LastInsertId());
}

bool tInvenObj::ensureheader(const std::string& invencode, int tomatchlength) {
  lastwritenotknown = false;  // a new write starts
  headerfailure_.clear();
  tzyinvheader* h = headerobj();
  if (!h) return false;
  followunit();
  if (uppertext(h->d.code) == uppertext(invencode)) return true;
  return readinvenheader("", "", invencode, "", tomatchlength);
}

std::string tInvenObj::noheaderreason() const {
  return headerfailure_.empty() ? std::string("No stock row") : headerfailure_;
}

// ---- Counts ---------------------------------------------------------------------------------

bool tInvenObj::Setstockcount(std::int64_t& txnum, const std::string& invencode, int acount,
                              const std::string& refstr, const std::string& supplier,
                              int tomatchlength) {
  stockchanged = false;
  if (!ensureheader(invencode, tomatchlength)) {
    logfailedtx(" SC ", invencode, 'C', txnum, acount, acount, refstr, noheaderreason());
    return false;
  }
  txplan p;
  p.invencode = invencode;
  p.type = 'C';
  p.marker = " SC ";
  p.txnum = &txnum;
  p.refstr = refstr;
  bool reached = false;
  p.compute = [&](invheaderdefn& h, invtxdefn& t) {
    if (h.currlevel == acount && (supplier.empty() || supplier[0] != '@')) return txplan::nothing;
    countrow(h, t, acount, supplier);
    reached = true;
    return txplan::movement;
  };
  const bool ok = writemovement(p);
  stockchanged = reached;
  return ok;
}

// ---- Receipts, rejects, orders, adjustments, costs ------------------------------------------

#define ZY_SIMPLE_BEGIN(letter, mark, matchlen)                                   \
  if (!ensureheader(invencode, matchlen)) {                                       \
    logfailedtx(mark, invencode, letter, txnum, 0, 0, refstr, noheaderreason()); \
    return false;                                                                 \
  }                                                                               \
  txplan p;                                                                       \
  p.invencode = invencode;                                                        \
  p.type = letter;                                                                \
  p.marker = mark;                                                                \
  p.txnum = &txnum;                                                               \
  p.refstr = refstr;

bool tInvenObj::Setstockreceipt(std::int64_t& txnum, const std::string& invencode, int acount,
                                const std::string& refstr, const std::string& supplier) {
  ZY_SIMPLE_BEGIN('R', " RC ", 5)
  p.stampnow = false;
  p.compute = [&](invheaderdefn& h, invtxdefn& t) {
    t.Qty = acount;
    t.NewLevel = h.currlevel + acount;
    t.Cost = h.Supplier1cost;
    t.Supplier = supplier;
    h.currlevel += acount;
    h.ZeroCounted = false;
    return txplan::movement;
  };
  return writemovement(p);
}

bool tInvenObj::Setstockreject(std::int64_t& txnum, const std::string& invencode, int acount,
                               const std::string& refstr, const std::string& supplier) {
  ZY_SIMPLE_BEGIN('J', " RJ ", static_cast<int>(invencode.size()))
  p.compute = [&](invheaderdefn& h, invtxdefn& t) {
    t.Qty = acount;
    t.NewLevel = h.currlevel - acount;
    t.Cost = h.Supplier1cost;
    t.Supplier = supplier;
    h.currlevel -= acount;
    return txplan::movement;
  };
  return writemovement(p);
}

bool tInvenObj::Setstockorder(std::int64_t& txnum, const std::string& invencode, int acount,
                              const std::string& refstr, const std::string& supplier) {
  ZY_SIMPLE_BEGIN('O', " OR ", 5)
  p.changeheader = false;
  p.compute = [&](invheaderdefn& h, invtxdefn& t) {
    t.Qty = acount;
    t.NewLevel = h.currlevel;
    t.Cost = h.Supplier1cost;
    t.Supplier = supplier;
    return txplan::movement;
  };
  return writemovement(p);
}

bool tInvenObj::Setstockadjust(std::int64_t& txnum, const std::string& invencode, int acount,
                               const std::string& refstr, const std::string& supplier) {
  ZY_SIMPLE_BEGIN('C', " ADJ ", 5)
  p.stampnow = false;
  p.compute = [&](invheaderdefn& h, invtxdefn& t) {
    t.Qty = acount;
    t.NewLevel = h.currlevel + acount;
    t.Cost = h.Supplier1cost;
    t.Supplier = supplier;
    h.currlevel += acount;
    h.ZeroCounted = false;
    return txplan::movement;
  };
  return writemovement(p);
}

bool tInvenObj::Setstockcost(std::int64_t& txnum, const std::string& invencode, double acost,
                             const std::string& refstr, const std::string& supplier) {
  ZY_SIMPLE_BEGIN('P', " CO ", 5)
  p.compute = [&](invheaderdefn& h, invtxdefn& t) {
    t.Qty = 0;
    t.NewLevel = h.currlevel;
    t.Cost = acost;
    t.Supplier = supplier;
    h.Supplier1cost = acost;
    return txplan::movement;
  };
  return writemovement(p);
}

bool tInvenObj::Setaveragestockcost(std::int64_t& txnum, const std::string& invencode,
                                    double acost, const std::string& refstr,
                                    const std::string& supplier) {
  ZY_SIMPLE_BEGIN('A', " AC ", 5)
  p.compute = [&](invheaderdefn& h, invtxdefn& t) {
    t.Qty = 0;
    t.NewLevel = h.currlevel;
    t.Cost = acost;
    t.Supplier = supplier;
    h.CalcAveragecost = acost;
    return txplan::movement;
  };
  return writemovement(p);
}

#undef ZY_SIMPLE_BEGIN

// ---- Issues ---------------------------------------------------------------------------------

bool tInvenObj::Setstockissue(std::int64_t& txnum, const std::string& invencode, int acount,
                              const std::string& refstr, const std::string& supplier,
                              const std::string& passval) {
  // Consignment issues read the item's header row too (its flags, bins and cost), without
  // changing it.
  if (!ensureheader(invencode, 5)) {
    logfailedtx(" IS ", invencode, 'I', txnum, acount, 0, refstr, noheaderreason());
    return false;
  }
  tzyinvheader& hobj = *headerobj();
  tzyinvtx& tx = *txobj();
  txplan p;
  p.invencode = invencode;
  p.type = 'I';
  p.marker = " IS ";
  p.txnum = &txnum;
  p.refstr = refstr;
  p.retry = true;
  const bool consign = UsingConsignmentstock;
  if (consign) {
    p.consignkey = UseConsigncode + "*" + invencode;
    p.txcode = UseConsigncode + "*" + invencode;
    p.changeheader = false;
  }
  p.stampnow = tx.overridetime.empty();
  p.compute = [&](invheaderdefn& h, invtxdefn& t) {
    int level = 0;
    if (consign)
      level = p.consignfound ? p.consignlevel : texttoint(passval);
    else
      level = h.currlevel;
    if (h.ZeroCounted && acount < 0 && (samestart(refstr, "Cancel") || samestart(refstr, "Credit")))
      h.ZeroCounted = false;
    if (acount < 0 && (h.ZeroCounted || (h.currlevel == 0 && platform::sametext(refstr, "Short")))) {
      hobj.Quicklog(invencode + (h.ZeroCounted
                                     ? " Ignore the put back into stock for item marked as zero "
                                       "counted."
                                     : " Ignore the put back into stock for item marked as short "
                                       "pick"));
      return txplan::nothing;
    }
    const std::string pickbin = h.Overstockbin.empty() ? h.Pickfrombin : h.pickfrombin2(acount);
    if (level == 0 && !passval.empty()) {
      level = texttoint(passval);
      hobj.Quicklog(invencode + " not loaded, using level of " + passval + " " + hobj.lastsql());
    }
    if (!tx.overridetime.empty()) t.DateTime = tx.overridetime;
    t.Qty = acount;
    t.NewLevel = level - acount;
    t.Cost = h.Supplier1cost;
    t.Supplier = platform::trimmed(supplier) + "^" + pickbin;
    if (!consign) {
      if (!pickbin.empty() && pickbin == h.Overstockbin) {
        h.currlevel -= acount;
        h.Overstocklevel -= acount;
      } else {
        h.currlevel -= acount;
      }
    }
    return txplan::movement;
  };
  return writemovement(p);
}

bool tInvenObj::Setstockissue(int& txnum, const std::string& invencode, int acount,
                              const std::string& refstr, const std::string& supplier,
                              const std::string& passval) {
  std::int64_t n = txnum;
  const bool ok = Setstockissue(n, invencode, acount, refstr, supplier, passval);
  txnum = static_cast<int>(n);
  return ok;
}
