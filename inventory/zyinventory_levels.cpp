// Levels, bins and counts: reorder levels, the pick and overstock bins, the split of an item's
// stock between them, transfers between the two, and the clearing of items not counted in a
// stock-take. Bin changes and transfers are movements of their own; changes of the pick or
// overstock part that change the total are recorded as counts.
#include <algorithm>
#include <filesystem>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrstrings.h"
#include "base/sessionhook.h"
#include "base/zycommon.h"
#include "db/writeunit.h"
#include "inventory/zyinventory.h"
#include "inventory/zyinventory_tx.h"
#include "platform/sqloutcome.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"

namespace sql = platform::sql;

// The count of a movement row: the old level with the note the supplier text carries ("@x",
// "~x" and "@~x" give "[x]"), and the header row set to the counted level.
void tInvenObj::countrow(invheaderdefn& h, invtxdefn& t, int acount, const std::string& supplier) {
  // Must run while h still holds the old level, as oldstock and the supplier text are taken from
  // it before h.currlevel is overwritten further down.
  oldstock = h.currlevel;
  std::string column = inttotext(h.currlevel);
  std::string s = supplier;
  // The marks select the note: with level 12, "~OS 3>5" and "@~OS 3>5" both give "12[OS 3>5]". A
  // supplier text without a mark is not recorded here.
  if (s.compare(0, 2, "@~") == 0) s.erase(0, 1);
  if (!s.empty() && (s[0] == '~' || s[0] == '@')) column += "[" + s.substr(1) + "]";
  t.Qty = acount;
  t.NewLevel = acount;
  t.Cost = h.Supplier1cost;
  t.Supplier = column;
  h.ZeroCounted = acount == 0;
  h.Lastcounted = todayyymmdd();
  h.currlevel = acount;
  // Overstock may not exceed the total: a count of 4 with 10 in overstock leaves 4 there. Without
  // an overstock bin that part is 0.
  if (h.Overstockbin.empty())
    h.Overstocklevel = 0;
  else if (acount < h.Overstocklevel)
    h.Overstocklevel = acount;
}

// Sends one UPDATE built from the SET list that set returns. The held header row is not changed
// here, so callers copy the new values into headerobj()->d once this returns true.
bool tInvenObj::updateheadercolumns(
    const std::string& invencode,
    const std::function<std::string(const platform::SqlConnection&)>& set) {
  platform::SqlConnection* conn =
      callingobj && callingobj->dbobj ? callingobj->dbobj->connection : nullptr;
  if (!conn) return false;
  auto refused = [&](const std::string& why) {
    if (tzyinvheader* h = headerobj()) h->Quicklog(invencode + " not updated " + why);
    return false;
  };
  // One write unit (db/writeunit.h) of one statement in its own commit. The columns set here
  // take whole values, so the statement may be sent again on a new session when the old one
  // was lost (outside a transaction of the caller's, whose loss fails it).
  db::writeunit unit;
  unit.name = "Stock row " + invencode;
  unit.reconnect = [this](std::string& why) { return reconnectstock(why); };
  unit.body = [&](db::writeattempt& a) {
    // set runs inside the attempt and gets its connection, so a redone attempt builds the text
    // afresh for the connection it is sent on.
    a.conn.Library().Execute("UPDATE " + sql::ident(tzyinvheader::zytablename) + " SET " + set(a.conn) +
                   " WHERE `Code` = " + sql::str(a.conn, uppertext(invencode)));
  };
  const db::writeresult r = db::runwriteunit(*conn, unit);
  return r.ok() || refused(r.message);
}

// ---- Reorder levels -------------------------------------------------------------------------

void tInvenObj::Settriggerlevel(const std::string& invencode, const std::string& aqty) {
  // An empty or non-numeric text is ignored without a message here, and an item whose header
  // cannot be had ends the call too.
  if (aqty.empty() || !isnumeric(aqty) || !ensureheader(invencode, 5)) return;
  const int n = texttoint(aqty);
  // The held row follows after the write has succeeded, so a failed UPDATE leaves it as it was.
  if (updateheadercolumns(invencode, [&](const platform::SqlConnection&) {
        return "`TriggerLevel` = " + sql::num(n);
      }))
    headerobj()->d.triggerlevel = n;
}

void tInvenObj::Setmaxlevel(const std::string& invencode, const std::string& amax) {
  if (amax.empty() || !isnumeric(amax) || !ensureheader(invencode, 5)) return;
  const int n = texttoint(amax);
  if (updateheadercolumns(invencode, [&](const platform::SqlConnection&) {
        return "`MaxLevel` = " + sql::num(n);
      }))
    headerobj()->d.Maxlevel = n;
}

// One statement sets both columns, so a row never gets the new minimum with the old maximum. The
// values are written as given, with no check that amin is below amax.
void tInvenObj::Settriggerlevels(const std::string& invencode, int amin, int amax) {
  if (!ensureheader(invencode, 5)) return;
  if (updateheadercolumns(invencode, [&](const platform::SqlConnection&) {
        return "`TriggerLevel` = " + sql::num(amin) + ", `MaxLevel` = " + sql::num(amax);
      })) {
    headerobj()->d.triggerlevel = amin;
    headerobj()->d.Maxlevel = amax;
  }
}

// ---- Bins -----------------------------------------------------------------------------------

namespace {

// A row whose overstock bin is its pick bin is kept without one.
void onebin(invheaderdefn& h) {
  // With both names equal there is no separate overstock place, so that part is set to 0. Two
  // empty names are not taken as equal.
  if (!h.Bin.empty() && h.Overstockbin == h.Bin) {
    h.Overstockbin.clear();
    h.Overstocklevel = 0;
  }
}

}  // namespace

bool tInvenObj::Setbin(const std::string& invencode, const std::string& abin, std::int64_t& txnum,
                       const std::string& refstr) {
  tzyinvheader* hobj = headerobj();
  if (!hobj) return false;
  // Compared before ensureheader, which may bring another item into the header object. An empty
  // bin clears the bin of the item already held; for any other item the call does nothing and
  // returns true.
  const bool current = uppertext(hobj->d.code) == uppertext(invencode);
  if (abin.empty() && !current) return true;
  if (!ensureheader(invencode, 5)) return false;
  txplan p;
  p.invencode = invencode;
  p.type = 'B';
  p.marker = " SB ";
  p.txnum = &txnum;
  p.refstr = refstr;
  p.stampnow = false;
  p.compute = [&](invheaderdefn& h, invtxdefn& t) {
    // The old bin is read from the row handed to the plan. No stock moves: the quantity is 0, the
    // level stays, and the change is noted as "A1 > B2".
    const std::string old = h.Bin;
    h.Bin = abin;
    onebin(h);
    t.Qty = 0;
    t.NewLevel = h.currlevel;
    t.Cost = h.Supplier1cost;
    t.Supplier = old + " > " + abin;
    return txplan::movement;
  };
  return writemovement(p) || !p.failed;
}

bool tInvenObj::Setoverstockbin(const std::string& invencode, const std::string& abin,
                                std::int64_t& txnum, const std::string& refstr) {
  tzyinvheader* hobj = headerobj();
  if (!hobj) return false;
  const bool current = uppertext(hobj->d.code) == uppertext(invencode);
  if (abin.empty() && !current) return true;
  if (!ensureheader(invencode, 5)) return false;
  txplan p;
  p.invencode = invencode;
  p.type = 'W';
  p.marker = " OB ";
  p.txnum = &txnum;
  p.refstr = refstr;
  p.stampnow = false;
  p.compute = [&](invheaderdefn& h, invtxdefn& t) {
    const std::string old = h.Overstockbin;
    // An unchanged bin gets no movement here, while Setbin records one even then. The method still
    // returns true, because p.failed stays apart from "nothing to write".
    if (old == abin) return txplan::nothing;
    h.Overstockbin = abin;
    onebin(h);
    t.Qty = 0;
    t.NewLevel = h.currlevel;
    t.Cost = h.Supplier1cost;
    t.Supplier = old + " > " + abin;
    return txplan::movement;
  };
  return writemovement(p) || !p.failed;
}

// ---- Pick and overstock parts ---------------------------------------------------------------

// A pick or overstock part set as a count: setpart changes the header row's part (and with it
// the current level); the count row carries note(old part). Nothing is written when the level
// stays, unless forced.
bool tInvenObj::setpartlevel(std::int64_t& txnum, const std::string& invencode,
                             const std::string& refstr, bool forced, int invheaderdefn::*part,
                             const std::function<void(tzyinvheader&)>& setpart,
                             const std::function<std::string(int)>& note) {
  tzyinvheader& hobj = *headerobj();
  txplan p;
  p.invencode = invencode;
  p.type = 'C';
  p.marker = " SC ";
  p.txnum = &txnum;
  p.refstr = refstr;
  p.compute = [&](invheaderdefn& h, invtxdefn& t) {
    const int level = h.currlevel, old = h.*part;
    // setpart works on the header object, so the plan's row is placed there, changed, and taken
    // back as a copy; h changes only at the end, when there is a count to record.
    hobj.d = h;
    setpart(hobj);
    invheaderdefn changed = hobj.d;
    if (changed.currlevel == level && !forced) return txplan::nothing;
    const int total = changed.currlevel;
    // countrow takes the old level from currlevel, so that is put back first and the new total
    // passed as the count. If a pick part going from 8 to 10 lifts the total from 12 to 14, the
    // row records 14 with "12[PK 8>10]".
    changed.currlevel = level;
    countrow(changed, t, total, note(old));
    h = changed;
    return txplan::movement;
  };
  return writemovement(p);
}

void tInvenObj::Setpicklevel(std::int64_t& txnum, const std::string& invencode, int acount,
                             const std::string& refstr, const std::string& supplier,
                             int tomatchlength) {
  if (!ensureheader(invencode, tomatchlength)) return;
  // An "@" in front of the supplier text forces a count even when the total stays; the rest of
  // that text is not used, as the note is made here.
  const bool forced = !supplier.empty() && supplier[0] == '@';
  stockchanged = setpartlevel(
      txnum, invencode, refstr, forced, &invheaderdefn::Picklevel,
      [&](tzyinvheader& h) { h.setpicklevel(acount); },
      [&](int old) { return "@PK " + inttotext(old) + ">" + inttotext(acount); });
}

void tInvenObj::Setoverstocklevel(std::int64_t& txnum, const std::string& invencode, int acount,
                                  const std::string& refstr, const std::string& supplier,
                                  int tomatchlength) {
  if (!ensureheader(invencode, tomatchlength)) return;
  const bool forced = !supplier.empty() && supplier[0] == '@';
  stockchanged = setpartlevel(
      txnum, invencode, refstr, forced, &invheaderdefn::Overstocklevel,
      [&](tzyinvheader& h) { h.setoverstocklevel(acount); },
      [&](int old) {
        // The forced form starts with "@~", which countrow cuts to "~", so both forms leave the
        // same bracketed note.
        const std::string note = "~OS " + inttotext(old) + ">" + inttotext(acount);
        return forced ? "@" + note : note;
      });
}

// ---- Transfers ------------------------------------------------------------------------------

bool tInvenObj::TransfertoOverstock(const std::string& invencode, const std::string& aqty,
                                    std::int64_t& txnum, const std::string& refstr,
                                    const std::string& supplier) {
  if (!numericnotempty(aqty) || !ensureheader(invencode, 5)) return false;
  txplan p;
  p.invencode = invencode;
  p.type = 'V';
  p.marker = " XO ";
  p.txnum = &txnum;
  p.refstr = refstr;
  p.stampnow = false;
  p.compute = [&](invheaderdefn& h, invtxdefn& t) {
    // No more than the pick part can move: 10 asked with 6 there moves 6. A quantity of 0 or less,
    // or an empty pick part, writes nothing, and that is not counted as a failure.
    const int q = std::min(texttoroundint(aqty), h.Picklevel);
    if (q <= 0) return txplan::nothing;
    const std::string old = inttotext(h.Overstocklevel);
    h.Overstocklevel += q;
    // The movement records the quantity actually moved.
    t.Qty = q;
    // Stock moves between the two parts, so the level recorded is the unchanged total; the
    // supplier text holds the overstock part before the move.
    t.NewLevel = h.currlevel;
    t.Cost = h.Supplier1cost;
    t.Supplier = old;
    return txplan::movement;
  };
  return writemovement(p) || !p.failed;
}

bool tInvenObj::TransfertoPick(const std::string& invencode, const std::string& aqty,
                               std::int64_t& txnum, const std::string& refstr,
                               const std::string& supplier) {
  if (!numericnotempty(aqty) || !ensureheader(invencode, 5)) return false;
  txplan p;
  p.invencode = invencode;
  p.type = 'Q';
  p.marker = " XP ";
  p.txnum = &txnum;
  p.refstr = refstr;
  p.stampnow = false;
  p.compute = [&](invheaderdefn& h, invtxdefn& t) {
    // The overstock part is the limit, which keeps it from going below 0 in the subtraction.
    const int q = std::min(texttoroundint(aqty), h.Overstocklevel);
    if (q <= 0) return txplan::nothing;
    const std::string old = inttotext(h.Picklevel);
    h.Overstocklevel -= q;
    t.Qty = q;
    t.NewLevel = h.currlevel;
    t.Cost = h.Supplier1cost;
    t.Supplier = old;
    return txplan::movement;
  };
  return writemovement(p) || !p.failed;
}

bool tInvenObj::TransferfromBin(const std::string& invencode, const std::string& aqty,
                                const std::string& abin, std::int64_t& txnum,
                                const std::string& refstr, const std::string& supplierstr) {
  if (!numericnotempty(aqty) || !ensureheader(invencode, 5)) return false;
  const invheaderdefn h = headerobj()->d;
  if (h.Overstockbin.empty()) return true;
  bool ok = true;
  // abin is the bin the stock goes to: the overstock bin draws from the pick part, the pick bin
  // from overstock. Any other name moves nothing and returns true.
  if (platform::sametext(abin, h.Overstockbin))
    ok = TransfertoOverstock(invencode, aqty, txnum, refstr, supplierstr);
  if (platform::sametext(abin, h.Bin))
    ok = TransfertoPick(invencode, aqty, txnum, refstr, supplierstr) && ok;
  return ok;
}

// ---- Clearing uncounted items ---------------------------------------------------------------

bool tInvenObj::ClearUncounted(const std::string& StDate, const std::string& prodtypes) {
  // Without the UPDATE switch this is a dry run: the report is written and no level changes.
  const bool update = switchlookup && switchlookup("UPDATE");
  // A failure goes to the header object's log and to the session log, which a lab reads.
  auto failed = [&](const std::string& reason) {
    const std::string line = "Clear uncounted " + reason;
    if (tzyinvheader* h = headerobj()) h->Quicklog(line);
    zysessionlog(line);
    return false;
  };
  platform::SqlConnection* conn =
      callingobj && callingobj->dbobj ? callingobj->dbobj->connection : nullptr;
  if (!conn) return failed("no database connection");
  std::vector<std::string> counted;
  try {
    // Six zeros make the start of that day, so counts on StDate itself are included.
    std::string q = "SELECT `Code` FROM " + sql::ident(tzyinvtx::zytablename) +
                    " WHERE `TxType` = 'C' AND `DateTime` >= " + sql::str(*conn, StDate + "000000");
    if (!prodtypes.empty()) q += " AND `Code` LIKE " + sql::likeprefix(*conn, prodtypes);
    const platform::SqlResult r = conn->Library().Query(q);
    for (int i = 0; i < r.RowCount(); ++i) {
      const std::string key = r.Text(i, 0);
      // The movement key is the item code with 12 characters behind it, which are cut off; both
      // sides are put in upper case for the comparison below.
      counted.push_back(uppertext(key.size() > 12 ? key.substr(0, key.size() - 12) : key));
    }
  } catch (const std::exception& e) {
    return failed(std::string("movements not read: ") + e.what());
  }
  // binary_search below needs this order; an item counted twice does no harm in the list.
  std::sort(counted.begin(), counted.end());

  StringList report;
  std::vector<std::string> uncounted;
  try {
    std::string q = "SELECT `Code`, `Description`, `Level`, `Supplier1Cost` FROM " +
                    sql::ident(tzyinvheader::zytablename);
    if (!prodtypes.empty()) q += " WHERE `Code` LIKE " + sql::likeprefix(*conn, prodtypes);
    const platform::SqlResult r = conn->Library().Query(q);
    for (int i = 0; i < r.RowCount(); ++i) {
      const std::string code = r.Text(i, 0);
      const int level = texttoint(r.Text(i, 2));
      // An item at 0 has nothing to clear. A negative level is not skipped, so it is reported and
      // set to 0 like any other.
      if (level == 0 || std::binary_search(counted.begin(), counted.end(), uppertext(code)))
        continue;
      uncounted.push_back(code);
      report.Add(code + "," + r.Text(i, 1) + "," + inttotext(level) + "," +
                 floattotext(level * texttofloat(r.Text(i, 3))));
    }
  } catch (const std::exception& e) {
    // Nothing is zeroed, and the last report stays: an empty one would read as all counted.
    return failed(std::string("items not read: ") + e.what());
  }

  // The report is written before any level changes, so no item is zeroed without it.
  const std::string reportname = zyfilesfolder + "clearuncounted.csv";
  try {
    report.SaveToFile(reportname);
  } catch (const std::exception& e) {
    return failed("report " + reportname + " not saved, nothing cleared: " + e.what());
  }
  bool ok = true;
  if (update) {
    std::sort(uncounted.begin(), uncounted.end());
    std::int64_t txnum = 0;
    // A count that fails is logged and turns the result false, but the loop goes on, so the
    // remaining items are still tried and a false result does not mean nothing changed.
    for (const std::string& code : uncounted)
      if (!Setstockcount(txnum, code, 0, "Clear Uncounted", "", 5))
        ok = failed("count of " + code + " to 0 not written");
  }
  return ok;
}
