#include "jobs/storeapply.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/sessionhook.h"
#include "platform/sqlcollation.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"

bool reconnectstore(platform::SqlConnection& conn, std::string& why) {
  try {
    conn.RestoreSession();
    return true;
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
}

storeanswer readwrite(const db::writeresult& r) {
  storeanswer s;
  if (r.ok()) {
    s.state = storestate::stored;
    return s;
  }
  s.state = r.state == db::writestate::unknown ? storestate::notknown : storestate::notstored;
  s.reason = r.message.empty() ? "not stored (error " + std::to_string(r.sqlerrno) + ")" : r.message;
  s.lost = r.lost;
  return s;
}

storeanswer readapply(const tstoreapply& a, const std::string& store, const std::string& named) {
  storeanswer s = readwrite(a.result);
  if (s.stored()) {
    if (a.failed == 0) return s;
    s.state = storestate::notstored;
    s.refused = a.failed;
    s.reason = "Apply update error:" + std::to_string(a.failed) +
               (named.empty() ? std::string() : " Not stored: " + named);
    return s;
  }
  s.reason = store + " flush error " + std::to_string(a.result.sqlerrno) + ": " + a.result.message;
  s.cancelled = a.cancelled;
  s.owed = a.owed;
  s.withinunit = a.withinunit;
  s.kept = a.cancelled == 0;
  return s;
}

tstoreapply applystorechanges(platform::SqlDataSet& cds, const std::string& name, bool atonce) {
  tstoreapply out;
  platform::SqlConnection* c = cds.Connection();
  if (!c) {
    out.result.message = name + ": the data set has no connection";
    out.result.outcome = platform::SqlOutcome::NotRun;
    return out;
  }
  out.callers = c->ProgramOwnsTransaction();
  out.withinunit = out.callers && c->UnitTransaction();
  // A refusal for good cancels that change alone, whatever else the handler does with it.
  auto saved = cds.OnReconcileError;
  struct putback {
    platform::SqlDataSet& ds;
    decltype(saved)& handler;
    ~putback() { ds.OnReconcileError = handler; }
  } restore{cds, saved};
  cds.OnReconcileError = [&saved](platform::SqlDataSet& ds, platform::SqlUpdateError& e) {
    const platform::SqlReconcileAction a = saved ? saved(ds, e) : platform::SqlReconcileAction::Skip;
    return a == platform::SqlReconcileAction::Skip ? platform::SqlReconcileAction::Cancel : a;
  };
  db::writeunit unit;
  unit.name = name;
  unit.reconnect = [c, name](std::string& why) {
    const bool back = reconnectstore(*c, why);
    zysessionlog(name + (back ? " reconnected to apply its changes" : " cannot reconnect: " + why));
    return back;
  };
  // The engine asks the server by its apply's marker at the start of the redo.
  unit.stored = [](platform::SqlConnection&) -> std::optional<bool> { return false; };
  unit.body = [&](db::writeattempt& a) {
    out.failed = 0;
    try {
      // An earlier apply settled by its marker writes nothing else: the changes made since
      // are applied after it, so that a true flush leaves nothing pending.
      const bool settling = cds.ApplyUnsettled();
      const int before = cds.ChangeCount();
      out.failed = cds.ApplyUpdates(-1);
      if (settling && out.failed == 0 && cds.ChangeCount() > 0) out.failed = cds.ApplyUpdates(-1);
      // Inside the program's unit a refusal takes the whole apply back to its savepoint: the
      // changes it held back go in once more, without the refused ones.
      if (!a.own() && !settling && out.failed > 0 && cds.ChangeCount() > 0 &&
          cds.ChangeCount() < before)
        out.failed += cds.ApplyUpdates(-1);
    } catch (const platform::SqlError&) {
      if (cds.ApplyUnsettled()) a.unsettled();
      throw;
    }
  };
  out.result = db::runwriteunit(*c, unit);
  // Nothing is held inside the program's unit, nor a change asked to be written at once that is
  // not stored or not known to be (its COMMIT unanswered): it leaves with the reason, and the rows
  // stand as the server had them; only the program writes it again. Not known, its apply's marker
  // is kept to ask the server later.
  if ((out.callers || atonce) && !out.result.ok() && cds.ChangeCount() > 0) {
    if (const auto mark = cds.ApplyMark(); mark && !out.callers && out.result.state == db::writestate::unknown) {
      out.owed = storeowed{mark->first, mark->second, {}};
      for (const platform::SqlUpdateError& e : cds.HeldChanges())
        out.owed->what += (out.owed->what.empty() ? "" : "; ") + changename(cds, e);
    }
    out.cancelled = cds.ChangeCount();
    try {
      if (cds.State() != platform::SqlDataSetState::Browse) cds.Cancel();
      cds.CancelUpdates();
    } catch (const std::exception& e) {
      zysessionlog(name + ": " + e.what());
    }
    if (!out.withinunit)
      zysessionlog(name + ": " + std::to_string(out.cancelled) + " change(s) not written " +
                   (out.callers ? "into the open transaction " : "") + "are cancelled: " + out.result.message);
  }
  return out;
}

void installwriteheld(platform::SqlDataSet& cds, int& flushcount, std::function<bool()> flush,
                      std::function<std::string()> reason) {
  cds.WriteHeld = [&flushcount, flush = std::move(flush), reason = std::move(reason)](
                      platform::SqlDataSet& ds) -> std::string {
    const int keep = flushcount;
    flushcount = 0;
    const bool written = flush();
    flushcount = keep;
    if (written && !ds.Holds()) return {};
    std::string why = reason ? reason() : std::string();
    return why.empty() ? std::string("the flush failed") : why;
  };
}

void releasewriteheld(platform::SqlDataSet& cds) {
  cds.WriteHeld = nullptr;
  try {
    if (!cds.Holds()) return;
    for (const std::string& line : heldchangenames(cds)) zysessionlog("Let go at the store's end: " + line);
    cds.CancelUpdates();
  } catch (const std::exception& e) {
    zysessionlog(std::string("Changes not written are let go: ") + e.what());
  }
}

namespace {

// A value as a line of the log shows it: at most 40 characters.
std::string shown(const std::string& value) {
  return value.size() <= 40 ? "'" + value + "'" : "'" + value.substr(0, 40) + "...'";
}

}  // namespace

std::string changename(const platform::SqlDataSet& cds, const platform::SqlUpdateError& e) {
  std::string row;
  if (e.FieldIndex("OrderID") >= 0) row = platform::trimmed(e.Value("OrderID"));
  if (e.FieldIndex("AutoJobnum") >= 0)
    row += row.empty() ? "job " + e.Value("AutoJobnum") : " (job " + e.Value("AutoJobnum") + ")";
  if (row.empty() && cds.FieldCount() > 0)
    row = cds.Field(0).Name + " " + shown(e.Value(cds.Field(0).Name));
  if (e.Kind == platform::SqlUpdateKind::Insert) return row + ", new";
  if (e.Kind == platform::SqlUpdateKind::Delete) return row + ", its deletion";
  row += ", its change:";
  bool named = false;
  for (const platform::SqlField& f : cds.Fields())
    if (e.Changed(f.Name)) {
      row += " " + f.Name + " " + shown(e.OldValue(f.Name)) + " to " + shown(e.NewValue(f.Name));
      named = true;
    }
  // Nothing set: the row as the program holds it where the server holds other values.
  if (!named)
    for (const platform::SqlField& f : cds.Fields())
      if (const std::optional<std::string> server = e.ServerValue(f.Name); server && *server != e.Value(f.Name))
        row += " " + f.Name + " " + shown(*server) + " to " + shown(e.Value(f.Name));
  return row;
}

std::vector<std::string> heldchangenames(const platform::SqlDataSet& cds) {
  std::vector<std::string> out;
  // The outcome first, as a refused change is named ("Not stored: <order> (job N)").
  const std::string outcome = cds.ApplyUnsettled()
                                  ? "Not known whether stored (the answer to its write was lost): "
                                  : "Not stored: ";
  for (const platform::SqlUpdateError& e : cds.HeldChanges()) out.push_back(outcome + changename(cds, e));
  return out;
}

// ---- A store's record and the row it is written into ----

namespace {

// The table a data set writes, without its database.
std::string_view writtentable(const platform::SqlDataSet& ds) {
  std::string_view table = ds.UpdateTable();
  if (const std::size_t dot = table.rfind('.'); dot != std::string_view::npos) table.remove_prefix(dot + 1);
  return table;
}

}  // namespace

int storefield(const platform::SqlDataSet& ds, std::string_view column) {
  const int i = ds.FieldIndex(column);
  if (i < 0) return -1;
  const platform::SqlField& f = ds.Field(i);
  const std::string_view table = writtentable(ds);
  if (table.empty() || !platform::sametext(f.OrgTable, table) || !platform::sametext(f.OrgName, column))
    return -1;
  return i;
}

namespace {

// A column base does not hold counts as empty (a field a read did not fill).
bool samevalue(const storecolumn& c, const storecolumns& base) {
  for (const storecolumn& b : base)
    if (platform::sametext(b.name, c.name)) return b.value == c.value;
  return c.value.empty();
}

// What was handed or taken in unit counts: made in none, or in the unit that stands or one that
// committed, unless a change of the row taken in it at step taken (0: none) may have been undone
// to a savepoint since.
bool counts(const std::shared_ptr<platform::SqlTransactionTicket>& unit, std::uint64_t taken,
            platform::SqlConnection* c) {
  return !unit || (((c && unit == c->Transaction()) ||
                    (unit->End() && *unit->End() == platform::SqlTransactionEnd::Committed)) &&
                   !(taken && unit->UndoneSince(taken)));
}

void setcolumn(platform::SqlDataSet& ds, int field, const storecolumn& c) {
  if (c.bytes)
    ds.SetBytes(field, c.value);
  else
    ds.SetText(field, c.value);
}

// The names of a key's fields, ";"-joined.
std::vector<std::string> keynames(const std::string& fields) {
  std::vector<std::string> names;
  for (std::size_t at = 0, semi = 0; at <= fields.size(); at = semi + 1) {
    semi = std::min(fields.find(';', at), fields.size());
    names.push_back(fields.substr(at, semi - at));
  }
  return names;
}

}  // namespace

std::vector<std::string> storelacks(const platform::SqlDataSet& ds, const storecolumns& record,
                                    const storecolumns& base) {
  std::vector<std::string> out;
  for (const storecolumn& c : record)
    if (!c.stamp && !samevalue(c, base) && storefield(ds, c.name) < 0) out.push_back(c.name);
  return out;
}

std::string storenames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

void storebase::lapse(const platform::SqlDataSet& ds, bool stored) {
  if (!held_ || held_->in != &ds || ds.Holds()) return;
  // Held changes left without a flush storing them: what was noted on them counts no longer. The
  // row last noted, where nothing noted before counts of it (a new row refused), is one the
  // program never read from the server: a change of it is refused until it is read.
  if (!stored) {
    storekey last = std::move(now_.last.key);
    now_ = std::move(held_->was);
    if (last != now_.last.key && last != now_.before.key) now_.last = {std::move(last), {}, true};
  }
  held_.reset();
}

void storebase::note(platform::SqlDataSet& ds, storekey key, columns record, bool read) {
  found_.reset();
  lapse(ds);
  if (!held_ && ds.Holds()) held_ = provisional{now_, &ds};
  platform::SqlConnection* c = ds.Connection();
  std::shared_ptr<platform::SqlTransactionTicket> unit = c ? c->Transaction() : nullptr;
  noted &last = now_.last, &before = now_.before;
  const bool first = unit != now_.unit || last.key != key;
  // The first change of the row taken in the unit: what is handed after it may show it too.
  const std::uint64_t taken = !first && last.taken ? last.taken : read || !c ? 0 : c->Step();
  if (unit != now_.unit) {
    if (counts(now_.unit, last.taken, c)) before = last;
    now_.unit = std::move(unit);
  }
  // The row first handed in a unit: where the unit does not commit, the program's change is told
  // from that reading, checked; first taken in it, from what was handed before, or nothing.
  if (now_.unit && first && (read || before.key != key)) before = {key, read ? record : columns(), read};
  last = {std::move(key), std::move(record), false, taken};
}

void storebase::wrote(const storeanswer& s, const platform::SqlDataSet& ds) {
  if (s.owed) owed_ = s.owed;
  lapse(ds, s.stored());
}

std::optional<storecolumns> storebase::of(platform::SqlConnection* c, const storekey& key,
                                          const storecolumns& record, const columns& row,
                                          std::string& why) const {
  const bool held = counts(now_.unit, now_.last.taken, c);
  const noted& n = held && now_.last.key == key ? now_.last : now_.before;
  if (n.key == key && !n.values && n.checked) {
    why = "the server's row of its key was not read since its write was refused: read it first";
    return std::nullopt;
  }
  if (n.key != key || !n.values) return row();
  storecolumns base = n.values();
  if (held || !n.checked) return base;
  // Each column the program did not set is as that reading showed it, or the change is refused.
  const storecolumns now = row();
  std::vector<std::string> differ;
  for (const storecolumn& b : base)
    if (!b.stamp && samevalue(b, record) && !samevalue(b, now)) differ.push_back(b.name);
  if (differ.empty()) return base;
  why = "changed since it was read (" + storenames(differ) + ")";
  return std::nullopt;
}

bool storebase::settle(platform::SqlDataSet& ds, std::string* why) {
  if (!owed_) return true;
  platform::SqlConnection* c = ds.Connection();
  bool stored = false;
  try {
    std::string lost;
    if (!c) throw std::runtime_error("the data set has no connection");
    // A session gone is made again, unless a unit of the program's went with it (still refused).
    if (!c->Connected() && !c->TransactionLost() && !reconnectstore(*c, lost))
      throw std::runtime_error(lost);
    // A locking read waits for the interrupted transaction while the server still holds it.
    stored = c->Library().Query("SELECT Token FROM " + owed_->table + " WHERE Token = " +
                                platform::sql::str(*c, owed_->token) + " LOCK IN SHARE MODE").RowCount() > 0;
  } catch (const std::exception& e) {
    const std::string told = "Not known whether stored (the answer to its write was lost), still: " +
                             owed_->what + ": " + e.what();
    if (why) *why = told;
    tell_(told);
    return false;
  }
  const std::string told = (stored ? "Stored" : "Not stored") + std::string(" (the answer to its write was lost): ") +
                           std::exchange(owed_, std::nullopt)->what;
  zysessionlog(told);
  tell_(told);
  // Stored: the rows show it.
  try {
    if (stored && ds.Active() && !ds.Holds()) ds.Refresh();
  } catch (const std::exception& e) {
    zysessionlog(std::string("The rows are not read again: ") + e.what());
  }
  return true;
}

bool storebase::found(const platform::SqlDataSet* ds, const std::string& fields, bool answer) {
  found_ = storekey{};
  storekey key;
  for (const std::string& n : keynames(fields)) {
    // A row whose key the list does not show is one no deletion can be sent to.
    if (!answer || !ds || !ds->Active() || ds->RecNo() < 1 || ds->FieldIndex(n) < 0) return answer;
    key.push_back(ds->AsText(n));
  }
  found_ = std::move(key);
  return answer;
}

std::shared_ptr<platform::SqlDataSet> storebase::rowof(platform::SqlDataSet*& cds, int& flushcount,
                                                       const std::string& fields, const storekey& record,
                                                       const std::string& table, std::string& why, bool deletion) {
  platform::SqlDataSet* const list = cds;
  lapse(*list);
  if (!settle(*list, &why)) return nullptr;
  const std::vector<std::string> names = keynames(fields);
  // A find since the record was read, added or written names the row meant: a deletion goes to
  // the row it found, or to none; a change only where that row is the record's own.
  std::string refused;
  storekey key = record;
  if (found_ && found_->empty()) {
    // After a find that found nothing, the record is not the row the program looked for.
    refused = std::string("the last find found no row the list can name, and none was read since: ") +
              (deletion ? "nothing is deleted" : "read it first");
  } else if (found_ && deletion) {
    key = *found_;
  } else if (found_) {
    bool same = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const int f = list->FieldIndex(names[i]);
      same = same && (f < 0 ? (*found_)[i] == record[i] : list->KeyFold(f)->SameText((*found_)[i], record[i]));
    }
    if (!same)
      refused = "the last find found another row (" + storenames(*found_) +
                ") than the record names, and it was not read since: read it first";
  }
  // A list without the key's columns does not hold the row; one that has them and cannot show its
  // rows now (their read again owed, say) fails the change with the reason, before any other.
  bool keyed = list->Active();
  for (const std::string& n : names) keyed = keyed && list->FieldIndex(n) >= 0;
  try {
    bool here = keyed && list->RecNo() > 0;
    if (!refused.empty()) {
      why = refused;
      return nullptr;
    }
    for (std::size_t i = 0; here && i < names.size(); ++i) here = list->AsText(names[i]) == key[i];
    if (here || (keyed && list->Locate(fields, key, false, false))) return {std::shared_ptr<void>(), list};
  } catch (const std::exception& e) {
    why = e.what();
    return nullptr;
  }
  auto own = std::make_shared<platform::SqlDataSet>(list->Connection());
  try {
    if (!list->Connection()) throw std::runtime_error("the list has no connection");
    std::string where;
    for (std::size_t i = 0; i < names.size(); ++i)
      where += (i ? " AND " : "") + platform::sql::ident(names[i]) + " = " +
               platform::sql::str(*list->Connection(), key[i]);
    // In the database the list was read from, where the list reads the store's table.
    std::string bare = table;
    std::erase(bare, '`');
    own->Open("SELECT * FROM " + (platform::sametext(writtentable(*list), bare) ? list->UpdateTableSql() : table) +
              " WHERE " + where);
  } catch (const std::exception& e) {
    why = std::string("its row cannot be read from the server: ") + e.what();
    return nullptr;
  }
  if (own->IsEmpty()) {
    why = "the server holds no row of its key (the list does not hold it either)";
    return nullptr;
  }
  cds = own.get();
  const int keep = std::exchange(flushcount, 0);
  return {own.get(), [own, &cds, &flushcount, list, keep](platform::SqlDataSet*) {
            cds = list;
            flushcount = keep;
          }};
}

void storeedit(platform::SqlDataSet& ds, const storecolumns& record, const storecolumns& base) {
  ds.Edit();
  bool set = false;
  for (const storecolumn& c : record) {
    const int i = storefield(ds, c.name);
    if (i < 0 || samevalue(c, base)) continue;
    setcolumn(ds, i, c);
    set = set || !c.stamp;
  }
  if (!set) ds.CheckRow();
}

void storefill(platform::SqlDataSet& ds, const storecolumns& record) {
  for (const storecolumn& c : record)
    if (const int i = storefield(ds, c.name); i >= 0) setcolumn(ds, i, c);
}
