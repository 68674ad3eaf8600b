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
//   not stored is cancelled the same way: only the program writes it again. Where its COMMIT went
//   unanswered, its apply's marker is kept (tstoreapply::owed), and the store asks the server at
//   its next call whether it was stored (storebase::settle).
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

// A change written at once whose COMMIT went unanswered, let go with its apply's marker: the
// store asks the server at its next call whether it was stored (storebase::settle).
struct storeowed {
  std::string table, token;  // the marker (platform/sqldataset.h, ApplyMark)
  std::string what;          // the changes, named (changename)
};

struct tstoreapply {
  db::writeresult result;  // how the unit ended
  int failed = 0;          // changes the server refused for good (cancelled)
  bool callers = false;    // the apply ran inside a transaction it does not end
  // That transaction is a write unit's own (an import's, say), which is redone whole or fails
  // with its reason: its changes cancelled here are no loss of the program's unit.
  bool withinunit = false;
  int cancelled = 0;       // changes cancelled after a failure inside it, or asked at once
  std::optional<storeowed> owed;  // those, asked at once, whose COMMIT went unanswered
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
  std::optional<storeowed> owed;  // cancelled, asked at once, their COMMIT unanswered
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
// into the row its own key names, wherever the list stands (storebase::rowof). What the program
// changed is what differs in the record from what the store last handed it (a read) or took from
// it (a change written) of that row (storebase), whatever happened to the list in between; a
// field a read did not fill counts as the record holds it (empty).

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
// A record's key: the values of the columns that name its row.
using storekey = std::vector<std::string>;

// What a store last handed the program of a row (a read) or took from it (a change written), by
// the row's key. Made in a unit of the program, it counts while the unit stands and once it
// commits, unless a change of the row taken in that unit may have been undone to a savepoint
// since (what was only handed counts); where the unit did not commit (or such an undo followed),
// what the store handed or took before that unit counts,
// else the row as the program first read it in that unit, checked: a change is then written only
// where every column the program did not set is as that reading showed it. Made while the data
// set holds changes not written (a count not reached), it counts once a flush of the store
// stores them; where they leave unwritten (refused, cancelled), what counted before counts again.
// Where the store knows nothing of the row, the program changed what differs from the row as it
// shows. A change the store let go whose COMMIT went unanswered (wrote) is settled at the store's
// next call.
class storebase {
 public:
  // tell: how the store says to the program what a settle found (its error report).
  explicit storebase(std::function<void(const std::string&)> tell) : tell_(std::move(tell)) {}
  // The record's columns, made when they are asked (from a copy of the record as it was).
  using columns = std::function<storecolumns()>;
  // The store handed the program the record of the row key names (read) from ds, or took it (a
  // change posted in ds and written, or held); record: its columns, those the read filled (none:
  // not known).
  void note(platform::SqlDataSet& ds, storekey key, columns record, bool read = true);
  // What the program changed in record (of the row key names) is what differs from the columns
  // returned; row: that row as the data set shows it, read when asked. None where that row is
  // not as the program read it (why says which columns differ).
  [[nodiscard]] std::optional<storecolumns> of(platform::SqlConnection* c, const storekey& key,
                                               const storecolumns& record, const columns& row,
                                               std::string& why) const;
  // A flush of ds answered s: what was noted while ds held changes counts once they are all
  // stored, and no longer once they left unwritten; a write let go not knowing whether it was
  // stored (storeanswer::owed) is kept to be settled.
  void wrote(const storeanswer& s, const platform::SqlDataSet& ds);
  // At the store's next call, before it writes: the server asked by that change's marker whether
  // it was stored; stored, ds's rows are read again. Told which, naming it; false, told why (and
  // *why), while the server cannot be asked.
  [[nodiscard]] bool settle(platform::SqlDataSet& ds, std::string* why = nullptr);
  // The rows a change or deletion of the record goes through, on the row of its key (fields,
  // ";"-joined, and their values as the record holds them): the list (cds), standing on that row
  // (its current row where it is that one, else found there); else, where the list does not hold
  // it, the server's row of that key read whole from table into rows of their own, which stand
  // in for the list (cds, and flushcount 0: written at once) for as long as they live. Null, why
  // said, where neither holds it (the server holds no row of that key, or cannot be asked).
  // Settles first what a write let go (settle).
  // deletion: the rows a deletion goes through, those of the row the program's last find found
  // where it found one since the record was last read, added or written (found); none where it
  // found none. A change after such a find of another row than the record's, or of none, is
  // refused (read it first).
  [[nodiscard]] std::shared_ptr<platform::SqlDataSet> rowof(platform::SqlDataSet*& cds, int& flushcount,
                                                            const std::string& fields, const storekey& key,
                                                            const std::string& table, std::string& why,
                                                            bool deletion);
  // A find of the store begins (looking) and answers (found, which returns answer): found, the
  // list's current row (its key in fields) is the row it found, whatever moves the list's cursor
  // after; else none. That holds until the store hands the program a record or takes one from it
  // (note; forget, as an add begins).
  void looking() { found_ = storekey{}; }
  [[nodiscard]] bool found(const platform::SqlDataSet* ds, const std::string& fields, bool answer);
  void forget() { found_.reset(); }

 private:
  struct noted {
    storekey key;
    columns values;
    bool checked = false;  // the first reading in a unit that did not commit
    std::uint64_t taken = 0;  // the step of the row's first change taken in its unit, 0 none
  };
  struct counted {
    noted last, before;  // last handed or taken; what counts where the unit of last did not commit
    std::shared_ptr<platform::SqlTransactionTicket> unit;  // the unit of the program last was in
  };
  // What counted before the first note made while in held changes (compared, never read
  // through); put back where ds holds none and no flush stored them.
  struct provisional {
    counted was;
    const platform::SqlDataSet* in = nullptr;
  };
  void lapse(const platform::SqlDataSet& ds, bool stored = false);
  counted now_;
  std::optional<provisional> held_;
  std::optional<storeowed> owed_;
  // The key of the row the last find found (empty: it found none), while it addresses the record.
  std::optional<storekey> found_;
  std::function<void(const std::string&)> tell_;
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
