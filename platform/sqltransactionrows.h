// What a data set holds of a caller's transaction, and what the end of that transaction does
// to it. The data set engine (sqldataset.h) keeps one of these; the rule for an end is the
// connection's (SqlConnection::TransactionOutcome).
//
// The contract:
// - Inside a caller's transaction (or a write unit's own), a row of the data set is noted once,
//   just before its first change there (a post, a deletion, a write of an apply made inside
//   it), as it stood before the transaction: held with its values and any change still pending
//   (an earlier transaction's or one made outside any), deleted but not written yet, or not
//   there at all. A row the transaction never touched is not noted.
// - When the transaction has ended, its notes are settled once:
//   Committed: every row stays as it is; what the transaction left pending is written by a
//   later apply, however the commit was spelled.
//   RolledBack or Unknown: every noted row is put back as it stood before the transaction. A
//   change held back from before it is held again exactly as it was (never lost with a later
//   rollback); a row the transaction added leaves.
//   An end whose marker row is still to be read (no session now): nothing moves; the notes wait.
// - The notes hold the transaction's ticket (SqlConnection::Transaction), so its end is known
//   however many transactions the connection runs before the notes are settled.
// - Changes whose write inside the transaction was answered failed (Failed) leave at any end:
//   at a commit, the rows the transaction did not write go back as they stood before it.
// - A pending change refused for good or cancelled (Forget) is forgotten by the notes as well:
//   no rollback brings it back.
// - The notes belong to the data set, not to the rows it has loaded: rows given up while the
//   transaction stands (a close, a reload, a new selection) leave their notes kept by each row's
//   key (Detach), and rows read again find them by key (Attach); a note whose row is not read
//   again is put back as a row of its own, so a change held from before the transaction is
//   held again whatever the data set reads meanwhile.
// - Rows read while the transaction stood (Loaded) show what it wrote: at an end that is not a
//   commit they leave too, and the data set reads them again before the notes are put back.
// - One transaction is noted at a time; notes of the next begin once the last is settled.
// Settling costs the connection's one read per ended transaction and is linear in the rows noted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/sqlconnection.h"
#include "platform/sqlrow.h"

namespace platform {

// One row of a data set as it stands: held (with its change status), deleted and waiting to be
// written, or not there.
struct SqlRowState {
  enum class Place : std::uint8_t { None, Held, Deleted };
  Place At = Place::None;
  std::uint8_t Status = 0;   // the data set's change status of a held row
  std::uint32_t Seq = 0;     // the order of its pending change
  sqlrow::RowBuf Data;       // a held row's values
  sqlrow::RowBuf Original;   // the values before a pending change (a changed or deleted row)
};

class SqlTransactionRows {
 public:
  enum class Settled : std::uint8_t {
    Nothing,    // no notes
    Stands,     // the transaction still stands
    Kept,       // committed: the rows stay
    TakenBack,  // rolled back: the rows are put back
    NotKnown,   // its end cannot be known (UnknownWhy): the rows are put back
    Waits,      // its end cannot be read yet
  };
  // Puts a row back to a state (the data set's part).
  using PutBack = std::function<void(std::uint32_t id, SqlRowState&& state)>;

  // Nothing to settle: no notes, and no rows read inside a transaction.
  bool Empty() const { return notes_.empty() && !loadedin_; }
  // Notes of rows kept (not only rows read inside the transaction).
  bool HasNotes() const { return !notes_.empty(); }
  // The connection's TransactionSerial() of the transaction noted.
  std::uint64_t Serial() const { return ticket_ ? ticket_->Serial() : 0; }
  bool Noted(std::uint32_t id) const { return index_.count(id) != 0; }
  // Notes row id as it stood before the ticket's transaction changed it (once per row).
  void Note(const std::shared_ptr<SqlTransactionTicket>& ticket, std::uint32_t id,
            SqlRowState before);
  // Row id was written by an apply inside the transaction.
  void Written(std::uint32_t id);
  // The changes pending now were answered failed inside the transaction: they leave at its end.
  void Failed() { failed_ = !notes_.empty(); }
  // The pending change of row id is gone for good (refused, cancelled): before becomes the row
  // as the server holds it. all: every row's.
  void Forget(std::uint32_t id);
  void ForgetAll();
  void Clear();
  // The rows were read while the ticket's transaction stood (one transaction at a time: rows
  // read inside a later one while notes of an earlier one wait are settled with those first).
  void Loaded(const std::shared_ptr<SqlTransactionTicket>& ticket);
  // The rows are given up while notes stand: each note keeps its row's key (keyof) and the
  // names of the columns its states are in.
  using KeyOf = std::function<std::string(std::uint32_t id, const SqlRowState& before)>;
  // nameof names a note's row for the log while no rows stand for it.
  void Detach(std::vector<std::string> columns, const KeyOf& keyof, const KeyOf& nameof);
  [[nodiscard]] bool Detached() const { return detached_; }
  // Rows read again: each detached note takes the id idof gives its key (a fresh id for a key
  // not read), and its states move to columns by name (a column not read before is NULL in
  // both the values and the values before a change, so it changes nothing). The names of the
  // columns a note changed that are not read now are returned, for the log.
  using IdOf = std::function<std::uint32_t(const std::string& key)>;
  std::vector<std::string> Attach(const std::vector<std::string>& columns, const IdOf& idof);
  // Settles the notes once the transaction has ended (see above). putback gets each row to put
  // back; unwritten gets each row whose pending change leaves at a commit (Failed); reread, at
  // an end that is not a commit of a transaction the rows were read in, reads them again (it
  // detaches and attaches the notes) before anything is put back.
  [[nodiscard]] Settled Settle(SqlConnection& c, const PutBack& putback,
                               const std::function<void(std::uint32_t id)>& unwritten,
                               const std::function<void()>& reread = {});
  // Each row whose change was held from before the transaction (pending then), with that state
  // and, while detached, the name it was given (Detach).
  void HeldBefore(const std::function<void(std::uint32_t id, const SqlRowState& before,
                                           const std::string& name)>& each) const {
    for (const note& n : notes_)
      if (n.before.At == SqlRowState::Place::Deleted ||
          (n.before.At == SqlRowState::Place::Held && n.before.Status != 0))
        each(n.id, n.before, n.name);
  }
  // Why the end settled last could not be known (NotKnown).
  [[nodiscard]] const std::string& UnknownWhy() const { return unknownwhy_; }

 private:
  struct note {
    std::uint32_t id;
    SqlRowState before;
    bool written = false;
    std::string key;   // while detached
    std::string name;  // while detached, for the log
  };
  // The ticket of the transaction noted; taken by the first note, or by a read inside it.
  void take(const std::shared_ptr<SqlTransactionTicket>& ticket);
  std::shared_ptr<SqlTransactionTicket> ticket_;
  bool loadedin_ = false;   // the rows held were read inside that transaction
  bool detached_ = false;   // the notes wait for rows read again (Attach)
  std::vector<std::string> columns_;  // the columns the notes' states are in, while detached
  std::string unknownwhy_;
  bool failed_ = false;
  std::vector<note> notes_;
  std::unordered_map<std::uint32_t, std::size_t> index_;
};

}  // namespace platform
