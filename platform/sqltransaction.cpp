#include "platform/sqltransaction.h"

#include <algorithm>

namespace platform {

namespace {

constexpr const char* TransactionLostMessage = "The transaction was lost with its session";
constexpr const char* EndNotKnownMessage =
    "The end of the transaction is not known: its session was lost after a statement that may "
    "have committed it, or a part of it, was sent";

}  // namespace

void SqlTransaction::BeforeRequest(bool serveropen, bool open) {
  openbefore_ = serveropen;
  if (seenopen_ && !open) Ended(End::Unknown);
  seenopen_ = open;
}

void SqlTransaction::Sent(Sending s) {
  step_ += std::max<std::size_t>(1, s.statements);
  inflight_ = !s.batch && (s.end == sql::sqlend::commit || s.end == sql::sqlend::rollback);
  sent_ = std::move(s);
}

void SqlTransaction::Answered(bool open, bool autocommit) {
  // What may have undone a part of the transaction (a statement whose work is not seen, an undo
  // to a savepoint) is marked before an end the same answer shows: one statement that undoes and
  // then ends (ROLLBACK TO SAVEPOINT ...; COMMIT) leaves what was read before it as changed.
  const bool undoes = sent_.end == sql::sqlend::tosavepoint ||
                      std::any_of(sent_.savepoints.begin(), sent_.savepoints.end(),
                                  [](const sql::sqlsavepoint& p) { return p.kind == sql::sqlsavepoint::undo; });
  if (!sent_.seen || undoes) unsettle();
  const std::uint64_t serial = serial_;
  const bool was = seenopen_;
  if (seenopen_ && !lost_) {
    // Ended by its words (a chained end opens the next at once), or as the answer shows it.
    const bool bywords = sent_.end == sql::sqlend::commit || sent_.end == sql::sqlend::rollback ||
                         sent_.end == sql::sqlend::start;
    if (bywords || !open) Ended(Counted());
  }
  // A unit shown open first here (none stood, or the statement ended it): the program's, or not.
  // A commit inside an earlier statement not told yet stays to be told, whatever this one opened.
  if (open && (!was || serial != serial_))
    unasked_ = sent_.unasked ? std::make_optional(std::make_pair(serial_, sent_.where)) : std::nullopt;
  seenopen_ = open;
  // Savepoints go with the transaction's end. With autocommit off one stands also where no
  // transaction shows open yet (a SAVEPOINT as the unit's first statement).
  const bool ends = sent_.end == sql::sqlend::commit || sent_.end == sql::sqlend::rollback ||
                    sent_.end == sql::sqlend::start;
  if (ends || (!open && autocommit)) savepoints_ = false;
  if ((open || !autocommit) && makessavepoint()) savepoints_ = true;
  sent_ = Sending{};
  inflight_ = false;
}

bool SqlTransaction::makessavepoint() const {
  return sent_.savepointsinside ||
         std::any_of(sent_.savepoints.begin(), sent_.savepoints.end(), [](const sql::sqlsavepoint& p) {
           return p.kind == sql::sqlsavepoint::make && p.name != SqlApplySavepoint;
         });
}

void SqlTransaction::unsettle() {
  if (!open_) return;
  open_->unsettled_ = step_;
  const auto& points = sent_.savepoints;
  const bool undo = std::any_of(points.begin(), points.end(), [](const sql::sqlsavepoint& p) {
    return p.kind == sql::sqlsavepoint::undo && p.name != SqlApplySavepoint;
  });
  if (undo) open_->undone_ = step_;
  if (!sent_.seen && sent_.savepointsinside) open_->mayundo_ = step_;
}

void SqlTransaction::Ended(End how) {
  if (open_) {
    // The end goes to whoever holds the ticket; the connection keeps nothing of it.
    open_->how_ = how;
    open_.reset();
  }
  savepoints_ = false;
  ++serial_;
  unwitnessed_ = false;
}

SqlTransaction::End SqlTransaction::Counted() const {
  if (sent_.asks == sql::sqlend::commit) return End::Committed;
  if (sent_.asks == sql::sqlend::rollback) return End::RolledBack;
  switch (sent_.end) {
    case sql::sqlend::commit:
    case sql::sqlend::start:
      return End::Committed;
    case sql::sqlend::rollback:
      return End::RolledBack;
    case sql::sqlend::none:
    case sql::sqlend::tosavepoint:
      break;
  }
  // An end made where the library cannot see is not known; a statement it reads whole that
  // ended the transaction committed it implicitly (data definition, SET autocommit = 1, ...).
  return !sent_.seen || sent_.opaqueend ? End::Unknown : End::Committed;
}

std::shared_ptr<SqlTransactionTicket> SqlTransaction::Ticket(bool open) {
  if (!open) return nullptr;
  if (!open_) {
    open_ = std::make_shared<SqlTransactionTicket>();
    open_->serial_ = serial_;
    seenopen_ = true;  // its end is counted whatever shows it
  }
  return open_;
}

void SqlTransaction::NoteOutcome(SqlTransactionTicket& t, End how) {
  if (t.how_ && *t.how_ == End::Unknown) t.how_ = how;
}

void SqlTransaction::LostWithItsSession(bool notknown) {
  if (lost_) return;
  unsettle();
  // A unit the program did not begin is told as the program's own would be, naming what opened it.
  const std::string* by = Unasked();
  reason_ = SqlError(by ? std::string(TransactionLostMessage) + " (the unit " + *by + " left open)"
                        : std::string(TransactionLostMessage));
  lost_ = true;
  committed_.reset();  // the loss is told instead
  withsession_ = true;
  rollbackdue_ = false;
  notknown_ = notknown;
  told_ = false;
}

void SqlTransaction::GoneInFlight(bool open) {
  rollbackdue_ = false;
  const bool asked = sent_.asks == sql::sqlend::commit || sent_.asks == sql::sqlend::rollback;
  // What was in flight may have ended the unit (an end the words asked for, or any statement
  // that is not inert): how is not known. Only an inert statement, or nothing sent, leaves it
  // surely rolled back with the session.
  // A START or BEGIN with nothing open before it has nothing to commit.
  const bool inert = sent_.inert || (sent_.end == sql::sqlend::start && !open);
  // So does an earlier statement of the unit whose work was not seen and no count of ends
  // covered: it may have committed a part of the unit. Into a unit the program did not begin
  // nothing but reads went (sqltransaction.h).
  const bool maycommit = asked || unwitnessed_ || (!inert && !Unasked());
  if ((open || sent_.beginsunit) && !asked) LostWithItsSession(maycommit);
  if (seenopen_ || open) {
    Ended(maycommit ? End::Unknown : End::RolledBack);
    seenopen_ = false;
  }
}

void SqlTransaction::Undone(const SqlError& reason, bool rollbackdue, bool open, bool notknown) {
  unsettle();
  if (seenopen_ || open) Ended(notknown ? End::Unknown : End::RolledBack);
  seenopen_ = false;
  unit_ = false;
  lost_ = true;
  withsession_ = false;
  notknown_ = notknown;
  committed_.reset();  // the loss is told instead
  told_ = false;
  rollbackdue_ = rollbackdue;
  reason_ = reason;
}

void SqlTransaction::CommittedUnseen(const SqlError& words, bool open) {
  unsettle();  // what it ran before the end may have undone a part of the unit
  if (!committed_) committed_ = words;  // the first not told yet is what the ROLLBACK names
  if (seenopen_ || open) Ended(End::Committed);
  seenopen_ = false;
  unit_ = false;
  // Until it is told, the program's unit goes on in whatever the server holds since: a part of
  // it was committed, so a later loss of it is never said to be a rollback.
  unwitnessed_ = true;
}

void SqlTransaction::EndLost() {
  lost_ = false;
  rollbackdue_ = false;
  notknown_ = false;
}

SqlError SqlTransaction::LostError() const {
  if (notknown_ && withsession_) return SqlError(EndNotKnownMessage, SqlOutcome::Lost, SqlErrServerLost);
  if (notknown_)
    return SqlError(std::string("The end of the transaction is not known: ") + reason_.what(), SqlOutcome::Lost,
                    reason_.Code(), reason_.SqlState());
  if (withsession_ || *reason_.what() == '\0')
    return SqlError(*reason_.what() ? reason_.what() : TransactionLostMessage, SqlOutcome::TransactionGone,
                    SqlErrServerLost);
  return SqlError(reason_.what(), SqlOutcome::TransactionGone, reason_.Code(), reason_.SqlState());
}

SqlTransaction::Markers& SqlTransaction::MarkersOf(const std::string& database) {
  if (markers_.database != database) markers_ = Markers{database, false, false, false};
  return markers_;
}

void SqlTransaction::NewSession() {
  markers_.prepared = false;
  unwitnessed_ = false;
  savepoints_ = false;  // none stands on a session made again
}

}  // namespace platform
