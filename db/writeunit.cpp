#include "db/writeunit.h"

#include "base/sessionhook.h"
#include "db/jartables.h"
#include "platform/sqloutcome.h"

namespace db {

using platform::SqlConnection;
using platform::SqlError;

std::uint64_t writeattempt::begin(std::string_view first) {
  begun_ = true;
  if (!own_) {
    // Counted as set before the request: when first fails, the savepoint went before it.
    savepoint_ = true;
    const std::string set = "SAVEPOINT " + savepointname_;
    try {
      if (first.empty()) {
        conn.Library().Execute(set);
        return 0;
      }
      return conn.Library().ExecuteBatch(set + "; " + std::string(first));
    } catch (const SqlError& e) {
      // Refused before it went out: there is no savepoint to go back to.
      if (e.Outcome() == platform::SqlOutcome::NotRun) savepoint_ = false;
      throw;
    }
  }
  const std::uint64_t affected = conn.StartOwnTransaction(first);
  conn.MarkUnitTransaction(true);
  return affected;
}

void writeattempt::commit() {
  if (!own_) return;
  commitsent_ = true;
  committing_ = conn.Transaction();
  conn.Library().Execute("COMMIT");
}

void writeattempt::rollbacktosavepoint() {
  if (savepoint_) conn.Library().Execute("ROLLBACK TO SAVEPOINT " + savepointname_);
}

void writeattempt::takeback() {
  if (!own_) {
    rollbacktosavepoint();
    return;
  }
  if (conn.InTransaction()) conn.Library().Execute("ROLLBACK");
  conn.StartOwnTransaction();
  conn.MarkUnitTransaction(true);
}

void writeattempt::nothing() {
  nothing_ = true;
  if (!own_)
    rollbacktosavepoint();
  else if (conn.InTransaction())
    conn.Library().Execute("ROLLBACK");
}

int writeerrno(const std::exception& e) {
  if (const auto* s = dynamic_cast<const SqlError*>(&e)) return s->Code();
  if (const auto* r = dynamic_cast<const writerefusal*>(&e)) return r->sqlerrno();
  return 0;
}

platform::SqlOutcome writeoutcome(const std::exception& e) { return platform::sqloutcomeof(e); }

namespace {

void unitlog(const writeunit& unit, const std::string& line) {
  zysessionlog((unit.name.empty() ? std::string("Write") : unit.name) + ": " + line);
}

// Units run within a unit on this thread (a writer called from a unit's body): each level
// keeps a savepoint of its own name, so an inner one never replaces an outer one.
thread_local int unitdepth = 0;

// Undoes what a failed attempt wrote: a transaction the unit opened itself (a lost one has
// nothing left to undo), or inside a caller's transaction that still stands, everything since
// the unit's savepoint. When that cannot be undone, the caller's transaction is refused until
// the caller ends it, so that its COMMIT never stores a part of the unit.
void rollbackattempt(SqlConnection& conn, const writeattempt& a, const writeunit& unit) {
  if (!a.own()) {
    if (!a.savepointset() || conn.TransactionLost() || !conn.Connected() || !conn.InTransaction())
      return;
    try {
      conn.Library().Execute("ROLLBACK TO SAVEPOINT " + a.savepointname());
    } catch (const std::exception& e) {
      unitlog(unit, std::string("not rolled back to its savepoint: ") + e.what());
      if (conn.InTransaction() && !conn.TransactionLost())
        conn.AbandonTransaction((unit.name.empty() ? std::string("Write") : unit.name) +
                                " could not be undone: " + e.what());
    }
    return;
  }
  if (conn.TransactionLost()) {
    conn.EndLostTransaction();
    return;
  }
  if (!conn.Connected() || !conn.InTransaction()) return;
  try {
    conn.Library().Execute("ROLLBACK");
  } catch (const std::exception& e) {
    unitlog(unit, std::string("rollback failed: ") + e.what());
  }
}

void undo(const writeunit& unit) {
  if (!unit.undo) return;
  try {
    unit.undo();
  } catch (const std::exception& e) {
    unitlog(unit, std::string("undo failed: ") + e.what());
  }
}

}  // namespace

writeresult runwriteunit(SqlConnection& conn, const writeunit& unit) {
  writeresult r;
  const int tries = unit.attempts < 1 ? 1 : unit.attempts;
  int lockwaits = 0;  // attempts that ended in a lock wait or a time limit
  platform::SqlOutcome last = platform::SqlOutcome::Passing;  // of the attempt redone last
  bool callers = false;
  struct depth {
    depth() { ++unitdepth; }
    ~depth() { --unitdepth; }
  } level;
  // The unit's statements go through the library's door (platform/sqlconnection.h, Library):
  // a refusal for what a lost session held fails it as not run, once.
  const std::string savepoint = unitdepth > 1 ? UnitSavepoint + std::to_string(unitdepth)
                                              : std::string(UnitSavepoint);
  auto fail = [&](platform::SqlOutcome outcome) {
    r.state = writestate::failed;
    // A caller's transaction this failure took with it: as the connection tells its loss
    // (rolled back, or its end not known).
    r.outcome = callers && conn.TransactionLost() ? conn.TransactionLostError().Outcome() : outcome;
    return r;
  };
  for (int attempt = 0; attempt < tries; ++attempt) {
    r.attempts = attempt + 1;
    // A caller's transaction that went with its session or that the server undid: nothing
    // more of it is written until the caller ends it.
    if (conn.TransactionLost()) {
      const SqlError gone = conn.TransactionLostError();
      r.sqlerrno = gone.Code();
      r.message = gone.what();
      r.lost = !conn.TransactionUndone();
      r.state = writestate::failed;
      r.outcome = gone.Outcome();
      return r;
    }
    // A write the library makes for itself never joins a unit of the program: nothing of it
    // is written while one is open.
    if (attempt == 0 && conn.WritingForItself() && unitdepth == 1 &&
        (conn.InTransaction() || conn.TransactionLost())) {
      r.message = "not written inside the program's open transaction";
      r.state = writestate::failed;
      r.outcome = platform::SqlOutcome::NotRun;
      return r;
    }
    // With autocommit off every transaction is the program's: the unit writes into it.
    callers = conn.ProgramOwnsTransaction();
    // A session lost earlier (or never made again while the server was away) is made first.
    if (!callers && !conn.Connected()) {
      std::string why;
      if (!unit.reconnect || !unit.reconnect(why)) {
        r.lost = true;
        if (r.sqlerrno == 0) r.sqlerrno = platform::SqlErrServerGone;
        r.message = why.empty() ? std::string("No session with the server") : why;
        return fail(platform::SqlOutcome::NotRun);
      }
    }
    writeattempt a(conn, !callers, attempt);
    a.namesavepoint(savepoint);
    // The mark of the unit's own transaction goes with the attempt.
    struct unmark {
      SqlConnection& conn;
      bool own;
      ~unmark() {
        if (own) conn.MarkUnitTransaction(false);
      }
    } unmarkafter{conn, !callers};
    try {
      unit.body(a);
      r.state = a.nothingdone() ? writestate::nothing : writestate::stored;
      r.sqlerrno = 0;
      r.message.clear();
      r.lost = false;
      return r;
    } catch (const writerefusal& e) {
      rollbackattempt(conn, a, unit);
      undo(unit);
      r.sqlerrno = e.sqlerrno();
      r.message = e.what();
      r.lost = false;
      return fail(platform::SqlOutcome::Refused);
    } catch (const std::exception& e) {
      using platform::SqlOutcome;
      r.sqlerrno = writeerrno(e);
      r.message = e.what();
      const SqlOutcome outcome = writeoutcome(e);
      last = outcome;
      // The session went (with the statement, or before it was sent; a rollback of the engine
      // may have made it again already): made again for a unit of its own.
      r.lost = outcome == SqlOutcome::Lost || !conn.Connected();
      if (r.lost) {
        // Inside a caller's transaction: never a new session under it.
        if (callers) {
          undo(unit);
          return fail(outcome);
        }
        if (conn.TransactionLost()) conn.EndLostTransaction();  // the unit's own
        std::string why;
        const bool back = unit.reconnect && unit.reconnect(why);
        if (a.commitsent()) {
          std::optional<bool> stored;
          if (back && unit.stored) {
            try {
              stored = unit.stored(conn);
            } catch (const std::exception& e2) {
              unitlog(unit, std::string("cannot ask the server: ") + e2.what());
            }
          }
          if (!stored) {
            undo(unit);
            r.state = writestate::unknown;
            r.message += std::string(" (") + WriteNotKnown + ")";
            if (!back && !why.empty()) r.message += " " + why;
            return r;
          }
          // What waits on the end learns it; the answers could not tell it.
          if (a.committing())
            SqlConnection::NoteOutcome(*a.committing(), *stored ? SqlConnection::TransactionEnd::Committed
                                                                : SqlConnection::TransactionEnd::RolledBack);
          if (*stored) {
            unitlog(unit, "stored; the answer to its COMMIT was lost");
            r.state = writestate::stored;
            r.sqlerrno = 0;
            r.message.clear();
            r.lost = false;
            return r;
          }
        } else if (!back) {
          undo(unit);
          if (!why.empty()) r.message += " " + why;
          return fail(outcome == SqlOutcome::Lost ? outcome : SqlOutcome::NotRun);
        }
        // The server was asked and holds nothing (or, for an engine that settles by its own
        // marker, is asked again on the redo): the redo starts afresh.
        undo(unit);
        unitlog(unit, "session lost; the unit is redone whole on a new session");
        continue;
      }
      rollbackattempt(conn, a, unit);
      undo(unit);
      // Refused for good, or not run (the session stays: the refusal is said once, and the
      // next write runs): failed with that outcome. Inside a caller's transaction every
      // failure is the caller's to handle: what the unit wrote there is undone.
      if (outcome == SqlOutcome::Refused || outcome == SqlOutcome::NotRun || callers)
        return fail(outcome);
      // A passing failure, or the server undid the unit's own transaction (a deadlock): the
      // unit is redone. Each wait for a lock or a time limit took its whole time already, so
      // a row held for long fails the unit soon rather than after many waits.
      if (outcome == SqlOutcome::Passing && ++lockwaits >= unit.lockwaitattempts)
        return fail(outcome);
      if (unit.retrypausems > 0 && attempt + 1 < tries)
        jarsleep(unit.retrypausems);
      continue;
    }
  }
  return fail(last);
}

}  // namespace db
