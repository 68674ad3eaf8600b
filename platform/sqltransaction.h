// The transaction as the server has it, as the connection follows it (sqlconnection.h sends
// and reads the answers; this keeps the state):
// - Whether one is open comes from the status of every answer; on MariaDB the session also
//   reports the transaction's state, which shows an end that opened the next one at once (a
//   ROLLBACK AND CHAIN inside a CALL, an EXECUTE IMMEDIATE, a SET STATEMENT ... FOR).
// - An end counts once the answers show it, and only when the statement ran (a text the server
//   refuses ends nothing). How it counts is one rule: a COMMIT, a START and a statement that
//   commits implicitly are commits, a ROLLBACK is a rollback, the server undoing it or its
//   session lost while nothing that may end it was in flight a rollback, and any other end (a
//   COMMIT or ROLLBACK inside a procedure, a COMMIT whose answer was lost) is Unknown, unless the
//   writer that sent it learns it from the server (NoteOutcome). An end asked for through what a
//   statement runs and read by the library (an EXECUTE IMMEDIATE 'COMMIT', a prepared end, an
//   EXECUTE IMMEDIATE of a user variable whose text was read as it went out) counts as that end.
// - Each transaction seen open has a ticket, held by whatever waits on its end; the connection
//   fills the end in and lets the ticket go, so an end is kept exactly as long as something
//   holds its ticket.
// - A transaction lost with its session, or undone by the server while the session stays,
//   refuses every statement until the caller ends it: a ROLLBACK ends the state (sent only when
//   the server may still hold it, or when it chains or releases), a COMMIT fails with the reason
//   and ends it too. A statement that asks for the end through what it runs counts as the end
//   it asks for: an EXECUTE IMMEDIATE 'ROLLBACK' ends the state and goes out, an EXECUTE
//   IMMEDIATE 'COMMIT' fails with the reason and ends it (a statement that commits implicitly by
//   its own words is refused as any other: the library sends such for itself). A session lost
//   while such a statement ran (or a COMMIT or ROLLBACK that chains nothing, a statement that
//   commits implicitly whatever the session holds: data definition, LOCK TABLES, SET autocommit
//   = 1 where it was off) leaves no transaction lost: the program asked for its end, and how it
//   ended is not known; a chained end lost so leaves the chained transaction lost. A CALL is
//   never such an end, whatever its procedure's body says: a body may leave before its COMMIT
//   (a LEAVE, a handler, a SIGNAL, a condition), and another workstation may make the procedure
//   again at any time; lost while it ran it leaves the transaction lost.
//   Nothing else ends it: a script's start and put-back, a read of the library's own and the
//   library's own writes leave it to the program (the data module's open reads beside a
//   transaction lost with its session, on a session made again).
// - After a statement fails inside an open transaction the connection reads what the failure did
//   to it: a deadlock undid it; a failure that undoes its statement alone (a duplicate key, a
//   value or name refused, a trigger's SIGNAL) leaves it; for any other failure (a lock wait
//   timeout every time) the server is asked (SELECT @@in_transaction: one request after such a
//   failure, none on a good day). A statement that commits implicitly and then fails may have
//   committed the transaction before it ran: asked likewise, and counted committed when the
//   server holds none. When the server cannot tell, the ending ROLLBACK is sent.
// - The library's own applies mark their transaction in the markers' table (jarapplymarks), so
//   that a COMMIT whose answer was lost can be settled; the state of that table is kept here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/sqlfacts.h"
#include "platform/sqloutcome.h"

namespace platform {

// How a transaction ended: Committed, RolledBack, or Unknown (its end was named by no
// statement's words). Every part of the library reads Unknown alike: not known to be committed.
enum class SqlTransactionEnd { Committed, RolledBack, Unknown };

// One transaction a connection saw open, and how it ended once it has (see above).
class SqlTransactionTicket {
 public:
  // The connection's TransactionSerial() while the transaction was open.
  std::uint64_t Serial() const { return serial_; }
  // How it ended; none while it stands (or while no answer has shown its end yet).
  [[nodiscard]] const std::optional<SqlTransactionEnd>& End() const { return how_; }
  // Changes whenever a part of it may have been undone while it went on (a ROLLBACK TO
  // SAVEPOINT, by its words or inside what a statement ran): rows read or written in it before
  // may be no more.
  [[nodiscard]] std::uint32_t PartsUndone() const { return undone_; }

 private:
  friend class SqlTransaction;
  std::uint64_t serial_ = 0;
  std::optional<SqlTransactionEnd> how_;
  std::uint32_t undone_ = 0;
};

class SqlTransaction {
 public:
  using End = SqlTransactionEnd;

  // ---- Ends ----
  // Before a request goes out: serveropen, the server's status says a transaction is open;
  // open, one is open and not lost. An end no answer showed (a COMMIT whose answer was lost,
  // say) is counted Unknown.
  void BeforeRequest(bool serveropen, bool open);
  // What the text about to be sent does to an open transaction by its words, and the end it
  // asks for (sqlfacts, with what the connection resolves it runs: a user variable's text, an
  // SQL prepared statement's); a single COMMIT or ROLLBACK is in flight until answered.
  void Sent(sql::sqlend end, bool batch, sql::sqlend asks = sql::sqlend::none);
  [[nodiscard]] sql::sqlend SentEnd() const { return sent_; }
  [[nodiscard]] bool EndInFlight() const { return inflight_; }
  // After an answer that went well: open now, and the state the answer (or an earlier answer
  // of the same request) reports.
  void Answered(bool open, const std::optional<std::string>& reported);
  // Counts the end of the transaction that was open: its ticket learns how.
  void Ended(End how);
  // A statement that may undo a part of the open transaction (ROLLBACK TO SAVEPOINT; a CALL or
  // EXECUTE, whose statements are not seen) ran, or failed after it may have, and the
  // transaction goes on: its ticket learns it.
  void PartMayBeUndone();
  // The rule for how an end counts by the words that made it: the end asked for, where one is
  // (sqlfacts::asks), else what the words do.
  [[nodiscard]] static End Counted(sql::sqlend sent, sql::sqlend asks = sql::sqlend::none);
  // A transaction was open when the last request went out.
  [[nodiscard]] bool OpenBefore() const { return openbefore_; }
  [[nodiscard]] bool SeenOpen() const { return seenopen_; }
  void NotSeenOpen() { seenopen_ = false; }
  // Changes whenever a transaction seen open has ended.
  [[nodiscard]] std::uint64_t Serial(bool open) const {
    return serial_ + (seenopen_ && !open ? 1 : 0);
  }
  [[nodiscard]] std::shared_ptr<SqlTransactionTicket> Ticket(bool open);
  [[nodiscard]] std::optional<End> Outcome(SqlTransactionTicket& t, bool open);
  static void NoteOutcome(SqlTransactionTicket& t, End how);

  // ---- A transaction lost ----
  [[nodiscard]] bool Lost() const { return lost_; }
  [[nodiscard]] bool LostWithSession() const { return lost_ && withsession_; }
  [[nodiscard]] bool RollbackDue() const { return rollbackdue_; }
  // The session went while a transaction was open (not one whose end was in flight).
  void LostWithItsSession();
  // The server undid it (rollbackdue: it cannot tell whether it still holds it); the reason.
  // open: the session showed it open.
  void Undone(const SqlError& reason, bool rollbackdue, bool open);
  // The caller ended the lost transaction; true when a ROLLBACK is still to be sent.
  [[nodiscard]] bool EndLost();
  // The state goes without an end counted (a ROLLBACK that chains is sent and opens anew).
  void Forget() {
    lost_ = false;
    rollbackdue_ = false;
  }
  // What a statement is refused with while the transaction is lost.
  [[nodiscard]] SqlError LostError() const;
  // The session went with nothing of a transaction left to undo on the server.
  void SessionGone() { rollbackdue_ = false; }
  // The session went while the last request was out (or before it went); open: a transaction
  // was open on it. The end the text asked for (a COMMIT or ROLLBACK that chains nothing, a
  // statement that commits implicitly whatever the session holds) ended it either way: counted
  // Unknown where it may have committed, RolledBack where it asked for a ROLLBACK. Any other
  // text leaves it lost with the session, refused until the caller ends it.
  void GoneInFlight(bool open);

  // ---- A write unit's own ----
  void MarkUnit(bool unit) { unit_ = unit; }
  [[nodiscard]] bool Unit() const { return unit_; }

  // ---- The markers of the library's own applies ----
  struct Markers {
    std::string database;   // the database they speak of
    bool refused = false;   // refused for good (kept into later sessions until found ready)
    bool prepared = false;  // made ready in this session
    bool said = false;      // a refusal was said (once)
  };
  // The markers' state of the database (reset when the database changed).
  [[nodiscard]] Markers& MarkersOf(const std::string& database);
  [[nodiscard]] const Markers& MarkersNow() const { return markers_; }
  // A new session: what was made ready is the last one's; a refusal stands.
  void NewSession();

 private:
  bool openbefore_ = false;
  bool seenopen_ = false;
  std::uint64_t serial_ = 0;
  sql::sqlend sent_ = sql::sqlend::none;
  sql::sqlend asks_ = sql::sqlend::none;
  bool inflight_ = false;
  std::string state_;  // the reported state ("T___W___")
  std::shared_ptr<SqlTransactionTicket> open_;
  bool lost_ = false;
  bool withsession_ = false;
  bool rollbackdue_ = false;
  std::string message_;
  int code_ = 0;
  std::string sqlstate_;
  bool unit_ = false;
  Markers markers_;
};

}  // namespace platform
