// One unit of writing: every writer of the library that changes the server's rows runs its
// statements through runwriteunit, so what a lost session, a lock wait timeout, a deadlock or
// a caller's open transaction means is decided here, once:
// - The unit opens its own transaction when none is open (the body does it through
//   writeattempt::begin, so the START travels with the unit's first statements) and rolls
//   back only a transaction it opened itself.
// - A deadlock or a lock wait timeout undoes the unit's own transaction and redoes the unit,
//   a bounded number of times. Inside a caller's transaction it undoes nothing and fails: the
//   transaction is the caller's to end. When the server undid the caller's transaction (a
//   deadlock always does), the connection refuses every statement until the caller ends it
//   (platform/sqlconnection.h), and the result says the transaction is gone.
// - A lost session: in its own unit the session is made again (the unit's reconnect); when
//   the COMMIT was sent, the server is asked (the unit's stored check) before anything is
//   reported, and the whole unit is redone when the server holds nothing. Inside a caller's
//   transaction it never reconnects and fails; the connection refuses every statement until
//   the caller ends the lost transaction (platform/sqlconnection.h).
// - When the outcome cannot be known (the COMMIT was sent, its answer lost, and the server
//   cannot be asked) the result says "not known whether stored"; the writer keeps the change
//   with what settles it later and never writes it a second time on its own.
// - A refusal for good (a duplicate key, a width, a trigger, any other server error) fails
//   the unit with its reason; the writer cancels that change alone.
// - The result carries the server's error number of the failure met last, always.
// The unit itself sends nothing on a good day: no round trip is added to a writer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/sqlconnection.h"

namespace db {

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
  bool refused = false;  // refused for good: redoing the same change cannot succeed
  bool lost = false;     // the failure was a lost session (or no session could be made)
  // Inside a caller's transaction: that transaction is gone (lost with its session or undone
  // by the server), with everything the caller and the unit wrote in it. A writer keeps
  // nothing of the unit for later: it belonged to a transaction that is no more.
  bool transactiongone = false;
  int attempts = 0;
  bool ok() const { return state == writestate::stored || state == writestate::nothing; }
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
  // request. Inside a caller's transaction only first is run. Returns first's affected rows.
  std::uint64_t begin(std::string_view first = {});
  // Commits the unit's own transaction (nothing inside a caller's). From here on a lost
  // answer leaves the outcome to the unit's stored check.
  void commit();
  // The body's own engine sent the COMMIT and its answer was lost (it keeps what settles it).
  void unsettled() { commitsent_ = true; }
  // Undoes the unit's own transaction and ends the attempt as "nothing to write".
  void nothing();
  bool commitsent() const { return commitsent_; }
  bool nothingdone() const { return nothing_; }
  bool begun() const { return begun_; }

 private:
  bool own_;
  int attempt_;
  bool begun_ = false;
  bool commitsent_ = false;
  bool nothing_ = false;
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

// The classes of a failure the unit decides by.
bool writeislost(const std::exception& e, const platform::SqlConnection& conn);
bool writeistransient(int sqlerrno);  // a deadlock or a lock wait timeout
int writeerrno(const std::exception& e);

// Runs the unit on conn under the rules above.
[[nodiscard]] writeresult runwriteunit(platform::SqlConnection& conn, const writeunit& unit);

// The text said when the outcome of a write is not known.
inline constexpr const char* WriteNotKnown = "not known whether stored";

}  // namespace db
