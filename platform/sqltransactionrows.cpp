#include "platform/sqltransactionrows.h"

namespace platform {

namespace {

// The state without its pending change: the row as the server holds it.
void unpend(SqlRowState& s) {
  constexpr std::uint8_t unchanged = 0, inserted = 2;
  if (s.At == SqlRowState::Place::Held && s.Status == inserted) {
    s = SqlRowState{};
  } else if (s.At == SqlRowState::Place::Deleted ||
             (s.At == SqlRowState::Place::Held && s.Status != unchanged)) {
    s.At = SqlRowState::Place::Held;
    s.Status = unchanged;
    s.Seq = 0;
    s.Data = std::move(s.Original);
    s.Original.reset();
  }
}

}  // namespace

void SqlTransactionRows::Note(const std::shared_ptr<SqlTransactionTicket>& ticket, std::uint32_t id,
                              SqlRowState before) {
  if (!ticket) return;
  if (notes_.empty()) {
    ticket_ = ticket;
    failed_ = false;
  }
  if (ticket != ticket_ || index_.count(id)) return;
  index_.emplace(id, notes_.size());
  notes_.push_back({id, std::move(before), false});
}

void SqlTransactionRows::Written(std::uint32_t id) {
  const auto it = index_.find(id);
  if (it != index_.end()) notes_[it->second].written = true;
}

void SqlTransactionRows::Forget(std::uint32_t id) {
  const auto it = index_.find(id);
  if (it != index_.end()) unpend(notes_[it->second].before);
}

void SqlTransactionRows::ForgetAll() {
  for (note& n : notes_) unpend(n.before);
}

void SqlTransactionRows::Clear() {
  notes_.clear();
  index_.clear();
  ticket_.reset();
  failed_ = false;
}

SqlTransactionRows::Settled SqlTransactionRows::Settle(
    SqlConnection& c, const PutBack& putback, const std::function<void(std::uint32_t id)>& unwritten) {
  if (notes_.empty()) return Settled::Nothing;
  if (c.TransactionSerial() == ticket_->Serial()) return Settled::Stands;
  std::optional<SqlConnection::TransactionEnd> how;
  try {
    how = c.TransactionOutcome(*ticket_);
  } catch (const SqlError& e) {
    if (!e.LostConnection()) throw;
    return Settled::Waits;  // asked again once a session is back
  }
  if (!how) return Settled::Stands;
  if (*how == SqlConnection::TransactionEnd::Unknown && SqlConnection::MarkPending(*ticket_))
    return Settled::Waits;
  std::vector<note> notes = std::move(notes_);
  const bool failed = failed_;
  unknownwhy_ = SqlConnection::UnknownWhy(*ticket_);
  Clear();
  if (*how == SqlConnection::TransactionEnd::Committed) {
    if (!failed) return Settled::Kept;
    // What the transaction wrote stays; what it could not write leaves with it.
    for (note& n : notes) {
      if (n.written)
        unwritten(n.id);
      else
        putback(n.id, std::move(n.before));
    }
    return Settled::TakenBack;
  }
  for (note& n : notes) putback(n.id, std::move(n.before));
  return *how == SqlConnection::TransactionEnd::Unknown ? Settled::NotKnown : Settled::TakenBack;
}

}  // namespace platform
