// One unit of writing: every writer of the library that changes the server's rows runs its
// statements through runwriteunit, so what a lost session, a lock wait timeout, a deadlock or
// a caller's open transaction means is decided here, once:
// - The unit opens its own transaction when none is open (the body does it through
//   writeattempt::begin, so the START travels with the unit's first statements) and rolls
//   back only a transaction it opened itself. Inside a caller's transaction it sets a
//   savepoint of its own with its first statements (writeattempt::begin) and, when the unit
//   fails while the caller's transaction still stands, rolls back to it: nothing of a failed
//   unit stays written in the caller's transaction. Writers keep no savepoint of their own.
//   With autocommit off every transaction is the caller's (its first statement opens it).
// - A unit the library runs for itself (platform::SqlConnection::ForItself: changes held
//   written before a unit of the program begins, a close, a store's end) opens and commits a
//   transaction of its own in either autocommit mode, and writes nothing while a transaction of
//   the program's is open (it fails as not run).
// - What a failure did is the connection's word on it (platform::SqlOutcome), read here and
//   nowhere rebuilt from numbers: the result carries it, and every writer branches on it.
// - A failure that passes (a deadlock, a lock wait timeout, a statement time limit, KILL QUERY)
//   undoes the unit's own transaction and redoes the unit, a bounded number of times. Inside a caller's transaction it undoes nothing of the
//   caller's and fails (what the unit wrote is rolled back to its savepoint while the
//   transaction stands): the transaction is the caller's to end. When the server undid the
//   caller's transaction (a deadlock always does), the connection refuses every statement
//   until the caller ends it (platform/sqlconnection.h), and the result says the transaction
//   is gone. When the rollback to the savepoint fails, the caller's transaction is refused the
//   same way (its COMMIT would store a part of the unit) and the result says it is gone.
// - A lost session: in its own unit the session is made again (the unit's reconnect); when
//   the COMMIT was sent, the server is asked (the unit's stored check) before anything is
//   reported, and the whole unit is redone when the server holds nothing. Inside a caller's
//   transaction it never reconnects and fails; the connection refuses every statement until
//   the caller ends the lost transaction (platform/sqlconnection.h).
// - When the outcome cannot be known (the COMMIT was sent, its answer lost, and the server
//   cannot be asked) the result says "not known whether stored"; the writer keeps the change
//   with what settles it later and never writes it a second time on its own.
// - A statement the server did not run while the session stays (the refusal of the first
//   statement on a session made again without what the program held on it, an end still to be
//   read) fails the unit as not run: nothing changed, the writer keeps every change for its
//   next write, and the refusal reaches the caller once. The unit's statements are a call of
//   the library's (through platform::SqlConnection::Library): the refusal fails it with what went
//   and stays due for the program's own next statement.
// - A refusal for good (a duplicate key, a width, a trigger, any other server error) fails
//   the unit with its reason; the writer cancels only a change the server refused by name.
// - The result carries the server's error number of the failure met last, always.
// - The savepoints of the library are named so that a caller never gives one of its own the
//   same name by chance (a "$" in each), so neither moves a savepoint of the caller's: a unit
//   sets "jarlib$unit" (a unit run within a unit "jarlib$unit2", "jarlib$unit3", ...), and an
//   apply of a data set inside a caller's transaction "jarlib$apply" (platform/sqldataset.h).
// The unit itself sends nothing on a good day: its START or savepoint travels in the request of
// the unit's first statement (a unit that begins without one sends it alone).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/sqlconnection.h"

namespace db {

// The savepoint of a unit inside a caller's transaction (see above).
inline constexpr const char* UnitSavepoint = "jarlib$unit";

enum class writestate {
  stored,   // written and committed (or, inside a caller's transaction, written)
  nothing,  // the body found nothing to write; the unit's own transaction was undone
  failed,   // nothing of the unit is stored
  unknown,  // the COMMIT was sent, its answer lost, and the server could not be asked
};

struct writeresult {
  writestate state = writestate::failed;
  int sqlerrno = 0;      // the server's (or client library's) number of the failure, 0 none
  std::string message;   // the reason of the failure; empty when stored
  // What the failure met last did (platform::SqlOutcome); meaningless when ok().
  platform::SqlOutcome outcome = platform::SqlOutcome::Refused;
  bool lost = false;     // the session went (or no session could be made)
  int attempts = 0;
  bool ok() const { return state == writestate::stored || state == writestate::nothing; }
  // Refused for good: redoing the same change cannot succeed.
  bool refused() const { return !ok() && outcome == platform::SqlOutcome::Refused; }
  // Inside a caller's transaction: that transaction is gone (lost with its session or undone
  // by the server), with everything the caller and the unit wrote in it. A writer keeps
  // nothing of the unit for later: it belonged to a transaction that is no more.
  bool transactiongone() const {
    return !ok() && outcome == platform::SqlOutcome::TransactionGone;
  }
};

// A refusal the body decides itself (no row to change, a value its column cannot hold): the
// unit fails for good with this message and undoes its own transaction.
class writerefusal : public std::runtime_error {
 public:
  explicit writerefusal(const std::string& message, int sqlerrno = 0)
      : std::runtime_error(message), sqlerrno_(sqlerrno) {}
  int sqlerrno() const { return sqlerrno_; }

 private:
  int sqlerrno_;
};

// What one attempt of the body is given.
class writeattempt {
 public:
  writeattempt(platform::SqlConnection& c, bool own, int attempt)
      : conn(c), own_(own), attempt_(attempt) {}
  platform::SqlConnection& conn;
  // The unit runs in a transaction of its own (none was open when it started).
  bool own() const { return own_; }
  // 0 for the first attempt, then 1, 2, ... for each redo.
  int attempt() const { return attempt_; }
  // Opens the unit's own transaction; with first, its first statement goes in the same
  // request. Inside a caller's transaction the unit's savepoint is set instead, first in the
  // same request (alone without first). Returns first's affected rows.
  std::uint64_t begin(std::string_view first = {});
  // Undoes what the attempt wrote so far and goes on in the same unit: its own transaction is
  // rolled back and opened again; inside a caller's, rolled back to the unit's savepoint.
  void takeback();
  // Commits the unit's own transaction (nothing inside a caller's). From here on a lost
  // answer leaves the outcome to the unit's stored check.
  void commit();
  // The unit's own transaction whose COMMIT was sent (commit), for what the stored check
  // learns; nullptr before.
  const std::shared_ptr<platform::SqlTransactionTicket>& committing() const { return committing_; }
  // The body's own engine sent the COMMIT and its answer was lost (it keeps what settles it).
  void unsettled() { commitsent_ = true; }
  // Undoes the unit's own transaction (inside a caller's, rolls back to the unit's savepoint)
  // and ends the attempt as "nothing to write".
  void nothing();
  bool commitsent() const { return commitsent_; }
  bool nothingdone() const { return nothing_; }
  bool begun() const { return begun_; }
  // Inside a caller's transaction: the unit's savepoint was sent, and its name.
  bool savepointset() const { return savepoint_; }
  const std::string& savepointname() const { return savepointname_; }
  // The savepoint's name; units run within a unit on the same session each get their own.
  void namesavepoint(std::string name) { savepointname_ = std::move(name); }

 private:
  void rollbacktosavepoint();
  bool own_;
  int attempt_;
  std::shared_ptr<platform::SqlTransactionTicket> committing_;
  bool begun_ = false;
  bool commitsent_ = false;
  bool nothing_ = false;
  bool savepoint_ = false;
  std::string savepointname_ = UnitSavepoint;
};

struct writeunit {
  // The unit's statements; raises platform::SqlError (or writerefusal) on failure.
  std::function<void(writeattempt&)> body;
  // Makes the session again after it was lost; false with the reason when it cannot.
  std::function<bool(std::string& why)> reconnect;
  // Asked after the COMMIT's answer was lost, on the new session: whether the unit is
  // stored; nullopt when the server cannot tell. Without it a lost COMMIT answer is
  // "not known".
  std::function<std::optional<bool>(platform::SqlConnection&)> stored;
  // Called after every attempt that failed or is redone, before the next: the writer puts
  // back what the attempt changed on its side (numbers drawn, records filled).
  std::function<void()> undo;
  // How many times the whole unit is tried (deadlocks, lost sessions).
  int attempts = 5;
  // How many of those may end in a lock wait timeout: each has waited the server's whole lock
  // wait already, so a row held for long fails the unit soon rather than after many waits.
  int lockwaitattempts = 2;
  // Pause before a redo after a deadlock or lock wait, in milliseconds (the lock's holder
  // may finish meanwhile); 0 for none.
  int retrypausems = 50;
  // The table or writer named in the log lines of the unit.
  std::string name;
};

// The server's number of a failure (an SqlError's or a writerefusal's), 0 for any other.
int writeerrno(const std::exception& e);
// What a failure the unit's body raised did: an SqlError's outcome, Refused for a writerefusal
// or any other exception.
platform::SqlOutcome writeoutcome(const std::exception& e);

// Runs the unit on conn under the rules above.
[[nodiscard]] writeresult runwriteunit(platform::SqlConnection& conn, const writeunit& unit);

// The text said when the outcome of a write is not known.
inline constexpr const char* WriteNotKnown = "not known whether stored";

}  // namespace db
