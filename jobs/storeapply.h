// The pending changes of a job store's data set (jobs, orders, trays, traces) applied as one
// write unit (db/writeunit.h): a deadlock or lock wait applies them again, a lost session is
// made again on the data set's connection and the apply redone (an apply whose COMMIT went
// unanswered is settled by the engine's marker, so nothing is written twice).
// - Outside a unit of the program the apply is a unit of its own, and transient failures leave
//   every change pending for the next flush.
// - Inside a unit of the program (a transaction open, or autocommit off) nothing is held: the
//   changes are written into the unit as they are made, and when that fails they are cancelled
//   with the reason (the rows stand as the server has them), never written later. Inside a
//   write unit's own transaction they are cancelled the same way, without a word: that unit
//   writes them again when it is redone, or fails with the reason.
// - A change the program asked to be written at once (flushcount 0, nothing else held) that is
//   not stored is cancelled the same way: only the program writes it again.
// A change the server refuses for good leaves the log (the data set's reconcile handler is
// asked first; its Skip is taken as Cancel), and the changes an apply inside the program's unit
// held back with it are applied once more in the same unit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/writeunit.h"
#include "platform/sqldataset.h"

struct tstoreapply {
  db::writeresult result;  // how the unit ended
  int failed = 0;          // changes the server refused for good (cancelled)
  bool callers = false;    // the apply ran inside a transaction it does not end
  // That transaction is a write unit's own (an import's, say), which is redone whole or fails
  // with its reason: its changes cancelled here are no loss of the program's unit.
  bool withinunit = false;
  int cancelled = 0;       // changes cancelled after a failure inside it, or asked at once
};

// What a store answers for one write of its rows: the one reading of a write unit's result
// that every store's addrecord, updaterecord, delete and flush takes its answer from, so no
// branch answers success for a result that is not stored.
enum class storestate {
  stored,     // everything the write was given is on the server (or nothing was to write)
  notstored,  // not all of it is: the reason says why
  notknown,   // the COMMIT was sent and its answer lost: a held change is settled before the next write
};
struct storeanswer {
  storestate state = storestate::notstored;
  std::string reason;     // why it is not stored, in the server's words; empty when stored
  int refused = 0;        // changes the server refused by name (cancelled, never written later)
  int cancelled = 0;      // changes cancelled: not written into the program's unit, or at once
  bool withinunit = false;  // those were a write unit's own (redone whole or failed with it)
  // The changes are still held and the next flush writes or settles them whatever the count.
  bool kept = false;
  bool lost = false;      // the session went
  bool stored() const { return state == storestate::stored; }
};

// A write unit's result as a store answers it.
[[nodiscard]] storeanswer readwrite(const db::writeresult& r);
// An apply of what a store holds: stored only when the unit stored and the server refused none
// of its changes. named: the refused changes as the store names them; store: the store's name
// in the reason of a failed unit ("<store> flush error <number>: <reason>").
[[nodiscard]] storeanswer readapply(const tstoreapply& a, const std::string& store,
                                    const std::string& named = {});

// ---- A store's record and the row it is written into ----
// The order, jobs, tray and trace stores each hold one record of their table and write it only
// into the row it names (storebase); elsewhere a change or deletion is answered not stored. What
// the program changed is what differs in the record from what the store last filled it with from
// a read or last wrote, whatever happened to the list in between; a field a read did not fill
// counts as the record holds it (empty).

// A record as the columns of its table, each value as the store writes it.
struct storecolumn {
  std::string name;
  std::string value;
  bool bytes = false;  // set byte for byte (SetBytes: UTF-8 kept in a column of bytes), else SetText
  // The store's own note of when the record was last worked on: written where the data set
  // holds the column, never a reason to refuse a change or to take another selection.
  bool stamp = false;
};
using storecolumns = std::vector<storecolumn>;

// The row a store's record names (its key in the data set: the row it was read from, added as or
// written to, or that the store's own find or move went to), and what the store last read or wrote
// of it. A read or write in a unit of the program is part of it: where the unit did not commit, or
// could have been undone since, that is the row as the data set shows it (read again after an end).
class storebase {
 public:
  // The record's columns, made when they are asked (from a copy of the record as it was).
  using columns = std::function<storecolumns()>;
  // The current row's columns as the store reads them: the whole row, or as its partial read does.
  using reader = std::function<storecolumns(bool whole)>;
  // The store filled its record from the current row (whole: all of it) or wrote it there (whole
  // none: as the record was read where that was this row); record: its columns (none: not known).
  void note(platform::SqlDataSet& ds, columns record = {}, std::optional<bool> whole = std::nullopt);
  // A find or move of the store went to the current row (found), or found none. Returns found.
  bool went(platform::SqlDataSet* ds, bool found);
  // Why a change of the record is not written where the data set stands; empty on its row.
  [[nodiscard]] std::string elsewhere(platform::SqlDataSet& ds) const;
  // The record's row as the store last read or wrote it, else as it shows now, read by read.
  [[nodiscard]] storecolumns of(platform::SqlDataSet& ds, const reader& read) const;

 private:
  std::optional<std::string> key_, readkey_;  // the record's row; the row last read or written
  columns values_;
  bool whole_ = true;
  std::shared_ptr<platform::SqlTransactionTicket> unit_;  // the unit of the program it was noted in
  std::uint64_t step_ = 0;                                // and the step
};

// The data set's field of a column of the table it writes (read under the column's own name);
// -1 when it holds none.
[[nodiscard]] int storefield(const platform::SqlDataSet& ds, std::string_view column);

// The columns whose value in record differs from base (storebase::of, else the row as it shows
// now, or for a new row the record as an empty one writes it) and that the data set does not
// hold, stamps aside: a change or a new row written through it would not store them.
[[nodiscard]] std::vector<std::string> storelacks(const platform::SqlDataSet& ds,
                                                  const storecolumns& record,
                                                  const storecolumns& base);
// The names joined by ", ".
[[nodiscard]] std::string storenames(const std::vector<std::string>& names);

// Edits the data set's current row with what the program changed; the caller posts. Only the
// columns whose value in the record differs from base are set, also to the value the row shows: a
// column the program did not change is never written, so a value read before never goes over
// another workstation's or a procedure's. Where nothing is set on a row that may have changed
// behind the data set, the row still goes to the server, which vouches that it holds it as shown
// or refuses the change naming it. Columns the data set does not hold are left alone (storelacks
// names them).
void storeedit(platform::SqlDataSet& ds, const storecolumns& record, const storecolumns& base);
// Sets every column of the record that the data set holds, in the row it appends or edits (a new
// row, or a row the program loads whole).
void storefill(platform::SqlDataSet& ds, const storecolumns& record);

// Makes the session of conn again; false with the reason when the server cannot be reached.
bool reconnectstore(platform::SqlConnection& conn, std::string& why);

// atonce: the change is the one the program asked to be written at once.
[[nodiscard]] tstoreapply applystorechanges(platform::SqlDataSet& cds, const std::string& name, bool atonce);

// Puts a store's flush in front of whatever gives up the rows of its data set (a new selection,
// a reload, a close: platform/sqldataset.h, WriteHeld) and of a unit of the program beginning on
// its connection: flush runs with the store's flushcount at 0 (put back after), so it writes
// everything held and answers whether it did; reason says why not when it did not.
void installwriteheld(platform::SqlDataSet& cds, int& flushcount, std::function<bool()> flush,
                      std::function<std::string()> reason);
// The store lets go of its data set (the program's close of the store): each change it still
// holds is named in the session log (heldchangenames) and goes with it; the data set no longer
// calls the store.
void releasewriteheld(platform::SqlDataSet& cds);
// One line for each change the data set holds, in the order they were made: a new row, a change
// (the columns it changed, from and to) or a deletion, of the row named by its order and job
// where the table has them, else by its first column; each said not stored, or not known whether
// stored while an apply of them waits to be settled (its COMMIT went unanswered).
[[nodiscard]] std::vector<std::string> heldchangenames(const platform::SqlDataSet& cds);
// One change of the data set as those lines name it, without the outcome: "<order> (job N), its
// change: Column 'old' to 'new' ...", ", new" or ", its deletion". A change that set nothing,
// refused as the row was not as shown, names the columns the server held otherwise: "Column
// 'as the server holds it' to 'as the program holds it'".
[[nodiscard]] std::string changename(const platform::SqlDataSet& cds, const platform::SqlUpdateError& e);
