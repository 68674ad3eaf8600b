#include "platform/sqltransactionrows.h"

#include <algorithm>
#include <cctype>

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

void SqlTransactionRows::take(const std::shared_ptr<SqlTransactionTicket>& ticket) {
  if (Empty()) {
    ticket_ = ticket;
    failed_ = false;
  }
}

void SqlTransactionRows::Note(const std::shared_ptr<SqlTransactionTicket>& ticket, std::uint32_t id,
                              SqlRowState before) {
  if (!ticket) return;
  take(ticket);
  if (ticket != ticket_ || index_.count(id)) return;
  index_.emplace(id, notes_.size());
  notes_.push_back({id, std::move(before), false, {}, {}});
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
  loadedin_ = false;
  detached_ = false;
  columns_.clear();
}

void SqlTransactionRows::Loaded(const std::shared_ptr<SqlTransactionTicket>& ticket) {
  if (!ticket) return;
  take(ticket);
  if (ticket == ticket_) loadedin_ = true;
}

void SqlTransactionRows::Detach(std::vector<std::string> columns, const KeyOf& keyof,
                                const KeyOf& nameof) {
  if (notes_.empty() || detached_) return;
  for (note& n : notes_) {
    n.key = keyof(n.id, n.before);
    n.name = nameof(n.id, n.before);
  }
  columns_ = std::move(columns);
  detached_ = true;
  index_.clear();
}

namespace {

// A row of values in the columns from into the columns to, by name; a column to has that from
// lacks is NULL.
sqlrow::RowBuf relaid(const sqlrow::RowBuf& row, const std::vector<std::string>& from,
                      const std::vector<int>& at, std::size_t to) {
  if (!row) return nullptr;
  const std::vector<std::optional<std::string>> values =
      sqlrow::unpack(row.get(), static_cast<int>(from.size()));
  std::vector<std::optional<std::string>> out(to);
  for (std::size_t i = 0; i < to; ++i)
    if (at[i] >= 0) out[i] = values[static_cast<std::size_t>(at[i])];
  return sqlrow::make(out);
}

bool samename(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::vector<std::string> SqlTransactionRows::Attach(const std::vector<std::string>& columns,
                                                    const IdOf& idof) {
  std::vector<std::string> dropped;
  if (!detached_) return dropped;
  const bool same = columns.size() == columns_.size() &&
                    std::equal(columns.begin(), columns.end(), columns_.begin(), samename);
  std::vector<int> at(columns.size(), -1);
  std::vector<bool> read(columns_.size(), false);
  for (std::size_t i = 0; i < columns.size(); ++i)
    for (std::size_t j = 0; j < columns_.size(); ++j)
      if (samename(columns[i], columns_[j])) {
        at[i] = static_cast<int>(j);
        read[j] = true;
        break;
      }
  index_.clear();
  for (note& n : notes_) {
    n.id = idof(n.key);
    n.key.clear();
    n.name.clear();
    index_.emplace(n.id, static_cast<std::size_t>(&n - notes_.data()));
    if (same) continue;
    SqlRowState& s = n.before;
    // A change to a column not read now cannot be held by these rows: named.
    if (s.Data && s.Original)
      for (std::size_t j = 0; j < columns_.size(); ++j)
        if (!read[j] &&
            sqlrow::get(s.Data.get(), static_cast<int>(columns_.size()), static_cast<int>(j)) !=
                sqlrow::get(s.Original.get(), static_cast<int>(columns_.size()), static_cast<int>(j)))
          dropped.push_back(columns_[j]);
    s.Data = relaid(s.Data, columns_, at, columns.size());
    s.Original = relaid(s.Original, columns_, at, columns.size());
  }
  detached_ = false;
  columns_.clear();
  return dropped;
}

SqlTransactionRows::Settled SqlTransactionRows::Settle(
    SqlConnection& c, const PutBack& putback, const std::function<void(std::uint32_t id)>& unwritten,
    const std::function<void()>& reread) {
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
  // Rows read inside a transaction that did not commit showed what it wrote: read again first.
  if (*how != SqlConnection::TransactionEnd::Committed && loadedin_ && reread) {
    reread();  // raises with nothing moved when the rows cannot be read now
    loadedin_ = false;
  }
  if (detached_) {
    // Committed: the rows read next are the server's. Otherwise there are no rows to put the
    // notes in yet: the next read takes them.
    if (*how != SqlConnection::TransactionEnd::Committed) return Settled::Waits;
    Clear();
    return Settled::Kept;
  }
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
