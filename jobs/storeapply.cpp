#include "jobs/storeapply.h"

#include "base/sessionhook.h"

bool reconnectstore(platform::SqlConnection& conn, std::string& why) {
  try {
    conn.Reconnect();
    return true;
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
}

tstoreapply applystorechanges(platform::SqlDataSet& cds, const std::string& name) {
  tstoreapply out;
  platform::SqlConnection* c = cds.Connection();
  if (!c) {
    out.result.message = name + ": the data set has no connection";
    return out;
  }
  out.callers = c->InTransaction() || c->TransactionLost();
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
      out.failed = cds.ApplyUpdates(-1);
      if (settling && out.failed == 0 && cds.ChangeCount() > 0) out.failed = cds.ApplyUpdates(-1);
    } catch (const platform::SqlError&) {
      if (cds.ApplyUnsettled()) a.unsettled();
      throw;
    }
  };
  out.result = db::runwriteunit(*c, unit);
  return out;
}
