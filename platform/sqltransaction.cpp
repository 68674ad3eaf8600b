#include "platform/sqltransaction.h"

namespace platform {

namespace {

constexpr const char* TransactionLostMessage = "The transaction was lost with its session";

// A state that reads, writes or holds results no more while still in a transaction: the
// transaction ended and the next one began (a chained end, a START inside a procedure).
bool restarted(const std::string& before, const std::string& after) {
  if (before.size() < 8 || after.size() < 8 || after[0] == '_') return false;
  for (std::size_t i = 1; i < 8; ++i)
    if (before[i] != '_' && after[i] == '_') return true;
  return false;
}

}  // namespace

void SqlTransaction::BeforeRequest(bool serveropen, bool open) {
  openbefore_ = serveropen;
  if (seenopen_ && !open) Ended(End::Unknown);
  seenopen_ = open;
}

void SqlTransaction::Sent(sql::sqlend end, bool batch, sql::sqlend asks) {
  sent_ = end;
  asks_ = asks;
  inflight_ = !batch && (end == sql::sqlend::commit || end == sql::sqlend::rollback);
}

void SqlTransaction::Answered(bool open, const std::optional<std::string>& reported) {
  if (seenopen_ && !lost_) {
    // Ended by its words (a chained end opens the next at once), or as the answer shows it (a
    // statement that commits implicitly only may: SET autocommit = 0 leaves it open).
    const bool bywords =
        sent_ == sql::sqlend::commit || sent_ == sql::sqlend::rollback || sent_ == sql::sqlend::start;
    if (bywords || !open || (reported && restarted(state_, *reported)))
      Ended(Counted(sent_, asks_));
    else if (sent_ == sql::sqlend::tosavepoint || sent_ == sql::sqlend::mayend)
      PartMayBeUndone();
  }
  if (reported) state_ = *reported;
  if (!open) state_.clear();
  seenopen_ = open;
  Sent(sql::sqlend::none, false);
}

void SqlTransaction::Ended(End how) {
  if (open_) {
    // The end goes to whoever holds the ticket; the connection keeps nothing of it.
    open_->how_ = how;
    open_.reset();
  }
  ++serial_;
  state_.clear();
}

void SqlTransaction::PartMayBeUndone() {
  if (open_ && !lost_) ++open_->undone_;
}

SqlTransaction::End SqlTransaction::Counted(sql::sqlend sent, sql::sqlend asks) {
  if (asks == sql::sqlend::commit) return End::Committed;
  if (asks == sql::sqlend::rollback) return End::RolledBack;
  switch (sent) {
    case sql::sqlend::commit:
    case sql::sqlend::start:
    case sql::sqlend::implicitcommit:
      return End::Committed;
    case sql::sqlend::rollback:
      return End::RolledBack;
    case sql::sqlend::none:
    case sql::sqlend::mayend:
    case sql::sqlend::tosavepoint:
      break;
  }
  return End::Unknown;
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

std::optional<SqlTransaction::End> SqlTransaction::Outcome(SqlTransactionTicket& t, bool open) {
  if (seenopen_ && !open) {
    // An end no answer showed yet.
    Ended(lost_ ? End::RolledBack : End::Unknown);
    seenopen_ = false;
  }
  return t.how_;
}

void SqlTransaction::NoteOutcome(SqlTransactionTicket& t, End how) {
  if (t.how_ && *t.how_ == End::Unknown) t.how_ = how;
}

void SqlTransaction::LostWithItsSession() {
  if (lost_) return;
  lost_ = true;
  withsession_ = true;
  rollbackdue_ = false;
}

void SqlTransaction::GoneInFlight(bool open) {
  rollbackdue_ = false;
  const bool asked = asks_ == sql::sqlend::commit || asks_ == sql::sqlend::rollback;
  if (open && !asked) LostWithItsSession();
  if (seenopen_ || open) {
    // A text that commits and whose answer was lost may have been stored, and so may one that
    // can end it without naming the end (a CALL whose procedure committed before the line
    // broke): not named. A ROLLBACK asked for undid it either way.
    const bool maycommit = asks_ != sql::sqlend::rollback &&
                           (sent_ == sql::sqlend::commit || sent_ == sql::sqlend::start ||
                            sent_ == sql::sqlend::implicitcommit || sent_ == sql::sqlend::mayend);
    Ended(maycommit ? End::Unknown : End::RolledBack);
    seenopen_ = false;
  }
}

void SqlTransaction::Undone(const SqlError& reason, bool rollbackdue, bool open) {
  if (seenopen_ || open) Ended(End::RolledBack);
  seenopen_ = false;
  unit_ = false;
  lost_ = true;
  withsession_ = false;
  rollbackdue_ = rollbackdue;
  message_ = reason.what();
  code_ = reason.Code();
  sqlstate_ = reason.SqlState();
}

bool SqlTransaction::EndLost() {
  if (!lost_) return false;
  const bool send = rollbackdue_;
  lost_ = false;
  rollbackdue_ = false;
  return send;
}

SqlError SqlTransaction::LostError() const {
  if (withsession_ || message_.empty())
    return SqlError(TransactionLostMessage, SqlOutcome::TransactionGone, SqlErrServerLost);
  return SqlError(message_, SqlOutcome::TransactionGone, code_, sqlstate_);
}

SqlTransaction::Markers& SqlTransaction::MarkersOf(const std::string& database) {
  if (markers_.database != database) markers_ = Markers{database, false, false, false};
  return markers_;
}

void SqlTransaction::NewSession() { markers_.prepared = false; }

}  // namespace platform
