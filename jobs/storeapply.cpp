#include "jobs/storeapply.h"

#include "base/sessionhook.h"

bool reconnectstore(platform::SqlConnection& conn, std::string& why) {
  try {
    conn.RestoreSession();
    return true;
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
}

tstoreapply applystorechanges(platform::SqlDataSet& cds, const std::string& name,
                              db::callerspending& held) {
  tstoreapply out;
  platform::SqlConnection* c = cds.Connection();
  if (!c) {
    out.result.message = name + ": the data set has no connection";
    return out;
  }
  // Left pending inside a caller's transaction that has ended without them: they belonged to
  // it and leave the cache, never written outside it; changes made before it stay.
  if (held.ended(*c) && cds.SettleCallersTransaction() > 0) {
    out.dropped = true;
    out.result.message = "the changes of a transaction that ended without them are dropped";
    zysessionlog(name + " " + out.result.message);
    return out;
  }
  // Changes held back in a transaction that ended since are settled first: a rollback puts
  // back what was held before it, which this apply writes.
  (void)cds.SettleCallersTransaction();
  out.callers = c->ProgramOwnsTransaction();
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
      // Inside a caller's transaction a refusal takes the whole apply back to its savepoint:
      // the changes it held back go in once more, without the refused ones.
      if (!a.own() && !settling && out.failed > 0 && cds.ChangeCount() > 0 &&
          cds.ChangeCount() < before)
        out.failed += cds.ApplyUpdates(-1);
    } catch (const platform::SqlError&) {
      if (cds.ApplyUnsettled()) a.unsettled();
      throw;
    }
  };
  out.result = db::runwriteunit(*c, unit);
  // Pending after a failure inside a caller's transaction that stands: its changes. Nothing
  // leaves the cache for a failure of the unit: only a change the server refused by name was
  // cancelled (the handler above).
  const bool kept = !out.result.ok() && !out.result.transactiongone() && cds.ChangeCount() > 0;
  held.keep(*c, out.callers, kept);
  if (kept && out.callers) cds.FailedInCallersTransaction();
  // Gone with the caller's transaction (its session lost, or the server undid it): what that
  // transaction changed leaves the cache; changes made before it stay for the next flush.
  if (out.result.transactiongone()) {
    try {
      (void)cds.SettleCallersTransaction();
    } catch (const std::exception& e) {
      zysessionlog(name + ": " + e.what());
    }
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
    if (cds.Holds()) cds.CancelUpdates();
  } catch (const std::exception& e) {
    zysessionlog(std::string("Changes not written are let go: ") + e.what());
  }
}
