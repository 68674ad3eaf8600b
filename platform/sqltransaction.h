// The transaction as the server has it, as the connection follows it (sqlconnection.h sends
// and reads the answers; this keeps the state):
// - Whether one is open comes from the status of every answer.
// - An end counts once the answers show it, and only when the statement ran (a text the server
//   refuses ends nothing). How it counts is one rule: an end the program's words name (a COMMIT,
//   a START, a ROLLBACK, also as the text an EXECUTE IMMEDIATE runs or a prepared end) is that
//   end; any other end a statement the library reads whole made is an implicit commit; an XA end
//   by words is Unknown, unless the writer that sent it learns it from the server (NoteOutcome).
//   An end made inside what the library cannot see (a procedure, an EXECUTE of a text not known)
//   is as the server shows it around that statement (sqlconnection.h): committed there, the unit
//   is ended so, and only the program's ROLLBACK, which can undo nothing of it, fails until the
//   program ends the unit (CommittedUnseen), whatever a later statement opened (the ROLLBACK
//   still goes out and ends that); rolled back there, or its end not known, the unit is lost as
//   one the server undid (below), whether the statement failed or not. Asking how a ticket's
//   transaction ended changes nothing.
// - A unit the program did not begin (Unasked): with autocommit on as the program works, one an
//   answer first shows open (after a failure, the server when asked, never an earlier answer of
//   the statement) after a statement sent with no unit of the program's standing, or after one
//   that ended the program's unit inside it, unless its words began one (START, BEGIN, an end
//   that chains). It stands while the answers show it. Lost with its session it is told as the
//   program's own, rolled back (nothing but reads went into it), unless it followed a commit of
//   the program's unit inside a procedure.
// - Each transaction seen open has a ticket, held by whatever waits on its end; the connection
//   fills the end in and lets the ticket go, so an end is kept exactly as long as something
//   holds its ticket. The ticket also keeps the step of the last event in the transaction that
//   may have undone or ended what was read or written in it before: an undo to a savepoint
//   (by words or in a batch), a ROLLBACK, a statement whose work the library cannot see, a
//   failure, a loss. It is decided coarsely from these events, never from what they did: a data
//   set writes a row read or written before such an event (or in a transaction that ended
//   without a COMMIT the server answered) only where the server still holds it as read.
// - Every statement sent takes a step of its own (each of a batch its own).
// - A transaction lost with its session, or undone by the server while the session stays,
//   refuses every statement until the caller ends it. Its end is known (rolled back) when the
//   server said so (a deadlock, a lock wait that rolled back) or when nothing in flight could
//   have ended it (sqlfacts.h, inert); otherwise (a CALL, an EXECUTE, a definition, any
//   statement that may have committed it lost in flight) it is not known: the refusals, the
//   failure and the ticket all say so (outcome Lost, ticket Unknown), never "rolled back". A
//   ROLLBACK ends a lost transaction whose end is known (sent only when the server may still
//   hold it, or when it chains or releases), and a COMMIT fails with the reason and ends it too;
//   of one whose end is not known, both end it and fail saying the end is not known. A START
//   TRANSACTION or BEGIN by the program's words, once the refusal was told, ends the lost
//   transaction and begins the next. A statement that asks for the end through what it runs
//   counts as the end it asks for (an EXECUTE IMMEDIATE 'ROLLBACK', an EXECUTE IMMEDIATE
//   'COMMIT'). A session lost while an end the program's words ask for was in flight (a COMMIT
//   or ROLLBACK that chains nothing, SET autocommit = 1 where it was off, however sent) leaves
//   no transaction lost: the unit ended, and how is not known. A CALL is never such an end,
//   whatever its procedure's body says; lost while it ran it leaves the transaction lost with
//   its end not known. Nor does a statement whose work is not seen begin a unit of the program
//   in autocommit: lost in flight with none open, it leaves nothing lost. Rolled back is said
//   only where nothing of the unit may have been committed: after a statement whose work is not
//   seen ran in the open unit with no count of ends around it (one that began the unit in
//   autocommit), the end of any later loss of the unit is not known. The program's own close of
//   the connection ends the lost state too, and its Connect begins clean (what a commit inside
//   left to be told goes with it). Nothing else ends it: a script's start and put-back, a
//   reconnect, a read of the library's own and the library's own writes leave it to the program
//   (the data module's open reads beside a transaction lost with its session, on a session made
//   again).
// - After a statement fails inside an open transaction the connection reads what the failure did
//   to it: a deadlock undid it; a failure of an inert statement that undoes the statement alone
//   (a duplicate key, a value or name refused, a trigger's SIGNAL) leaves it; for any other
//   failure the server is asked whether it holds one (with its counts of ends: one request after
//   such a failure, none on a good day). When it holds none, an inert statement's failure rolled
//   it back; any other statement read whole and refused for good ended it before it failed
//   (counted as the answered end above); one that failed for a passing reason (a lock wait),
//   which the server may have rolled back or which may have ended it itself, leaves it lost, its
//   end not known. When the server cannot tell, the ending ROLLBACK is sent. A statement whose
//   work is not seen is read by the counts of ends around it instead (sqlconnection.h).
// - The library's own applies mark their transaction in the markers' table (jarapplymarks), so
//   that a COMMIT whose answer was lost can be settled; the state of that table is kept here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sqlfacts.h"
#include "platform/sqloutcome.h"

namespace platform {

// The savepoint an apply of a data set makes inside a caller's transaction (sqldataset.h), a name
// no caller gives one by chance. Each apply makes it again, so an undo to it never reaches back
// past the last apply that made it.
inline constexpr const char* SqlApplySavepoint = "jarlib$apply";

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
  // What was read or written in it by the statement at step (SqlConnection::Step()) may have
  // changed since: an event after it may have undone or ended it (see above), or the
  // transaction ended other than by a COMMIT the server answered. An end that follows never
  // hides an event.
  [[nodiscard]] bool ChangedSince(std::uint64_t step) const {
    return unsettled_ >= step || (how_ && *how_ != SqlTransactionEnd::Committed);
  }
  // What was written in it at step may have been taken back since by an undo to a savepoint: one
  // its words name (by words, in a batch, through EXECUTE IMMEDIATE or a prepared statement; an
  // apply's undo of its own savepoint aside, which keeps nothing it wrote), or, unless bywords,
  // one made where the library cannot see (a procedure whose body makes or undoes savepoints or
  // cannot be read, a text not known), whether the statement failed or not.
  [[nodiscard]] bool UndoneSince(std::uint64_t step, bool bywords = false) const {
    return undone_ >= step || (!bywords && mayundo_ >= step);
  }

 private:
  friend class SqlTransaction;
  std::uint64_t serial_ = 0;
  std::optional<SqlTransactionEnd> how_;
  std::uint64_t unsettled_ = 0;  // the step of the last event that may have changed rows
  std::uint64_t undone_ = 0, mayundo_ = 0;  // of the last undo to a savepoint (UndoneSince)
};

class SqlTransaction {
 public:
  using End = SqlTransactionEnd;

  // What one request carries, as far as the transaction is concerned (sqlfacts.h, with what
  // the connection resolves a statement to run).
  struct Sending {
    sql::sqlend end = sql::sqlend::none;   // the end its words name
    sql::sqlend asks = sql::sqlend::none;  // the end its words ask for (sqlfacts::asks)
    std::size_t statements = 1;
    bool batch = false;
    bool inert = true;       // it can end no transaction (nothing sent counts so too)
    bool seen = true;        // the library reads every statement it runs
    bool opaqueend = false;  // it may end a transaction no COMMIT or ROLLBACK names (XA)
    // It begins a unit of the program (with autocommit off, the program's first statement after
    // an end): lost in flight, that unit is lost as one open would be.
    bool beginsunit = false;
    bool unasked = false;  // a unit it leaves open is not the program's (Unasked), named by where
    // What it runs may make or undo savepoints where the library cannot see (a procedure whose
    // body does or cannot be read, a text not known).
    bool savepointsinside = false;
    std::string where;
    std::vector<sql::sqlsavepoint> savepoints;
  };

  // ---- Ends ----
  // Before a request goes out: serveropen, the server's status says a transaction is open;
  // open, one is open and not lost. An end no answer showed (a COMMIT whose answer was lost,
  // say) is counted Unknown.
  void BeforeRequest(bool serveropen, bool open);
  // What the request about to go out carries; its statements take the next steps. A single
  // COMMIT or ROLLBACK is in flight until answered.
  void Sent(Sending s);
  [[nodiscard]] bool SentInert() const { return sent_.inert; }
  [[nodiscard]] bool SentSeen() const { return sent_.seen; }
  [[nodiscard]] bool EndInFlight() const { return inflight_; }
  // After an answer that went well (or, after a failure, the server asked): open now, and
  // autocommit as that answer shows it (false where it shows none: savepoints are then taken to
  // stand).
  void Answered(bool open, bool autocommit);
  // After a request failed with its transaction standing: what was read or written in it may
  // have changed (see above).
  void Failed() {
    unsettle();
    savepoints_ = savepoints_ || makessavepoint();
  }
  // Counts the end of the transaction that was open: its ticket learns how.
  void Ended(End how);
  // How the end the statement just answered made counts (the rule above).
  [[nodiscard]] End Counted() const;
  // A savepoint other than an apply's own (SqlApplySavepoint) may stand in the open transaction:
  // a statement made one in it by its words, or perhaps inside what the library cannot see,
  // whether it failed or not. An undo to a savepoint lets go what the transaction took after it
  // (the server's lock on a table's definition among it): where none stands, nothing but its end
  // lets go what it holds.
  [[nodiscard]] bool SavepointsMayStand() const { return savepoints_; }
  // A transaction was open when the last request went out.
  [[nodiscard]] bool OpenBefore() const { return openbefore_; }
  [[nodiscard]] bool SeenOpen() const { return seenopen_; }
  void NotSeenOpen() { seenopen_ = false; }
  // Changes whenever a transaction seen open has ended.
  [[nodiscard]] std::uint64_t Serial(bool open) const {
    return serial_ + (seenopen_ && !open ? 1 : 0);
  }
  [[nodiscard]] std::shared_ptr<SqlTransactionTicket> Ticket(bool open);
  static void NoteOutcome(SqlTransactionTicket& t, End how);

  // ---- Steps ----
  // The step of the last statement sent.
  [[nodiscard]] std::uint64_t Step() const { return step_; }

  // ---- A transaction lost ----
  [[nodiscard]] bool Lost() const { return lost_; }
  [[nodiscard]] bool LostWithSession() const { return lost_ && withsession_; }
  // Its end is not known (a statement that may have ended it was lost in flight).
  [[nodiscard]] bool EndNotKnown() const { return lost_ && notknown_; }
  [[nodiscard]] bool RollbackDue() const { return rollbackdue_; }
  // The program was told the transaction is lost (a failure or a refusal said it).
  [[nodiscard]] bool Told() const { return told_; }
  void Tell() const { told_ = true; }
  void NotTold() { told_ = false; }
  // The session went while a transaction was open; notknown: a statement that may have ended it
  // was in flight.
  void LostWithItsSession(bool notknown);
  // The server undid it (rollbackdue: it cannot tell whether it still holds it); the reason.
  // open: the session showed it open. notknown: the server could not tell, and the statement
  // that failed may have ended it before: its end is not known.
  void Undone(const SqlError& reason, bool rollbackdue, bool open, bool notknown = false);
  // The caller ended the lost transaction.
  void EndLost();
  // The state goes without an end counted (a ROLLBACK that chains is sent and opens anew).
  void Forget() {
    lost_ = false;
    rollbackdue_ = false;
  }
  // ---- What a statement whose work is not seen did to the program's unit ----
  // It committed the unit (sqlconnection.h): the unit is over and its ticket learns so. Until
  // the program ends the unit itself, its ROLLBACK can undo nothing of it and fails with words,
  // naming where (the first commit not told yet). open: the session showed the unit open before.
  void CommittedUnseen(const SqlError& words, bool open);
  [[nodiscard]] const SqlError* CommittedInside() const { return committed_ ? &*committed_ : nullptr; }
  void CommitTold() {
    committed_.reset();
    unwitnessed_ = false;
  }
  // What opened the unit standing, where it is not the program's (see above); else nullptr.
  [[nodiscard]] const std::string* Unasked() const {
    return seenopen_ && unasked_ && unasked_->first == serial_ ? &unasked_->second : nullptr;
  }
  // A statement whose work is not seen ran in the open unit with no count of ends around it, or
  // committed a part of the unit the program goes on in (CommittedUnseen): nothing that takes the
  // unit later says it was rolled back (cleared when the unit ends or the commit is told).
  void UnwitnessedRan() { unwitnessed_ = true; }
  [[nodiscard]] bool MayHaveCommitted() const { return unwitnessed_; }
  // What a statement is refused with while the transaction is lost.
  [[nodiscard]] SqlError LostError() const;
  // The session went with nothing of a transaction left to undo on the server.
  void SessionGone() { rollbackdue_ = false; }
  // The session went while the last request was out (or before it went); open: a transaction
  // was open on it. An end the program's words asked for ended it, not known how; any other
  // request leaves it lost, its end not known unless the request was inert.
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
  // What was read or written in the open transaction so far may have changed (and, where the
  // request sent undoes or may undo to a savepoint, may have been taken back).
  void unsettle();
  // The request sent made or may have made a savepoint (SavepointsMayStand).
  [[nodiscard]] bool makessavepoint() const;
  bool openbefore_ = false;
  bool seenopen_ = false;
  std::uint64_t serial_ = 0;
  Sending sent_;
  std::uint64_t step_ = 0;
  bool inflight_ = false;
  std::shared_ptr<SqlTransactionTicket> open_;
  bool lost_ = false;
  bool withsession_ = false;
  bool rollbackdue_ = false;
  bool notknown_ = false;
  // A commit inside a statement whose work is not seen, not told yet: how it is named.
  std::optional<SqlError> committed_;
  std::optional<std::pair<std::uint64_t, std::string>> unasked_;  // by the serial it stands under
  bool unwitnessed_ = false;
  mutable bool told_ = false;
  SqlError reason_{""};  // why the server undid it
  bool unit_ = false;
  bool savepoints_ = false;
  Markers markers_;
};

}  // namespace platform
