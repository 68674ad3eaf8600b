// The client data set engine: the rows of one SELECT held in memory, read and edited through
// a cursor, with a change log that is applied to the server as prepared statements. It stands
// for the query, provider and client data set chain of the table layer: the layer sets the
// statement (SetCommandText), opens it (Open), moves and reads (First, Next, AsText),
// edits (Edit/Append, SetText, Post) and applies (ApplyUpdates).
//
// RULE: no value reaches SQL text except through the helpers of sqlhelpers.h or a bound
// parameter. ApplyUpdates binds every value; :name parameters of the command text are placed
// through sql::str.
//
// What the engine does, in short:
// - Open runs the statement and holds all rows (no paging); a statement without rows fails
//   with "Cursor not returned from query". ExecSQL runs one without rows and leaves the held
//   rows alone. Refresh runs the statement again, keeps the index and goes to the first row.
//   Held changes leave the data set only by being written or by CancelUpdates: Close, Open and
//   Refresh write them first (WriteHeld), and keep everything as it was when they cannot.
// - The rows are what the data set read, and what the program changed: they are read again only
//   where the program asks (Open, Refresh), after a unit of the program that did not commit
//   (rolled back, told gone, ended inside a procedure, or its end not known), and after an undo
//   to a savepoint that may have taken back what the data set wrote (an apply's undo of its own
//   savepoint aside): at the unit's end whatever the end, where the undo ran inside a procedure
//   whose body makes or undoes savepoints or cannot be read; in the unit already, where the
//   words named it (by words, in a batch, EXECUTE IMMEDIATE, a prepared statement). At the data
//   set's first use after such an end or undo (once, however many rows were written), the list's
//   own statement runs again exactly as it was opened
//   (its text and parameters as sent then), and of its answer the rows that unit changed, deleted
//   or added through the data set are taken by their key (a list without a key takes the answer
//   whole): a changed row shows what the server holds, a deleted one is back in its place, an
//   added one leaves the list; every other row stays as it was read. The cursor stays on its row,
//   or stands on no row where that row left the list, until the program moves it. Nothing of the
//   unit is kept to put rows back. Where that read cannot run (refused, the session lost or not
//   made again yet, any failure), nothing of it is done and nothing is dropped: it is owed, tried
//   again at each use, and until it has run every use that shows the rows or writes (a value,
//   the count, the cursor's place and flags, a move, a find or locate, a row's key, an
//   aggregate, Edit, Append, Delete, ApplyUpdates) raises SqlError "the rows of the transaction
//   that did not commit could not be read again: <reason>" (the outcome and number of the
//   failure kept). What needs no row goes on: CancelUpdates, Cancel, Close, the fields, the
//   changes held and the state.
//   A row read or written inside a unit of the program in which, since then, something ran that
//   could undo or end it (an undo to a savepoint, a ROLLBACK, a statement whose work the library
//   does not see, a failure, a loss), or whose unit ended other than by a COMMIT the server
//   answered, may have changed behind the data set (MayHaveChanged): its change or deletion is
//   written only where the server still holds the row as read (see the apply below). A change
//   held leaves only by being written or cancelled.
// - Fields: name, position, type class, width in characters, NULL per value. AsText gives
//   UTF-8 (NULL as ""), AsBytes the bytes as stored (latin1, or UTF-8 that a program stored
//   byte for byte). SetText converts: "" on a numeric field is NULL, a number must be a number
//   ("." as decimal point). SetText and SetBytes refuse a value longer than its CHAR, VARCHAR or
//   binary column (blanks past the width aside), an integer outside its column's range
//   (TINYINT to BIGINT, signed or unsigned), and any other value the server would store other
//   than given (a DECIMAL past its precision, a FLOAT past its range, NaN, a BIT value past its
//   width, a YEAR outside 1901-2155, a date or time that does not exist), with an SqlError that
//   names the column and its width or range, so the server never cuts, clamps or zeroes a
//   value.
// - Edit on an empty data set appends. Post checks the row against the loaded rows on every
//   unique and primary index of the table and refuses a duplicate with exactly
//   "Key violation." (rows not loaded, and rows held that may have changed behind the data set,
//   are the server's to refuse at apply).
// - The change log keeps one entry per changed row (insert, modify, delete) with its original
//   values. ApplyUpdates writes them in the order they were made, inside one transaction, to
//   the single table of the SELECT (the first table after FROM; its columns are those read
//   through the name the statement gives it there, in its database: the same table read
//   again under another alias, or a table of that name in another database, is not
//   written), with backquoted names and bound values; an UPDATE sets only the changed
//   columns; the WHERE clause follows UpdateMode (key only, all columns, key and changed
//   columns; NULL-safe "<=>"; FLOAT and text/blob columns are left out of it). A row that may
//   have changed behind the data set is named by its key and every value read or written
//   instead, each as the column holds it (NULL-safe; a single-precision FLOAT at single
//   precision, a text byte for byte, so a change of case or trailing blanks is a change; the
//   columns the server sets on every change left out, and of a row the data set inserted, the
//   columns it left to their defaults), and its update sets every column the program set, also
//   one set to the value shown. 0 rows found
//   for an update or delete is the failure "Record not found or changed by another user"; for a
//   row that may have changed, "... changed since it was read; it is not stored", naming it.
//   An update or delete that reaches more than one row fails too, naming the table and the
//   count, and the whole transaction of the apply is undone with it: its own, or inside a
//   caller's transaction the savepoint every apply makes there (it travels with the apply's
//   first statement, no request of its own), so the caller's COMMIT never stores it; inside a
//   write unit's own transaction the apply fails, and the unit undoes it. An apply of one change
//   that the server keeps to one row goes as the kept statement alone, without the savepoint:
//   an insert, or a change whose WHERE compares every column of the table's primary key or of a
//   unique index of NOT NULL columns with a value, as the server shows the table once the
//   caller's unit holds it (read once a unit, after a change of the data set's went into it where
//   no savepoint of another stood, whose undo could let the table's definition go before the
//   unit's end). Should such a change still reach more rows, the caller's transaction is
//   refused, its COMMIT failing with the reason, until it is rolled back. Every change stays
//   pending (the handler may cancel that one, a Correct or Abort answer counts as Skip); the
//   count comes with the statement's answer, so no request is added. Each failure goes to
//   OnUpdateError and OnReconcileError (Skip, Cancel, Abort or Correct); the number of failed
//   changes is returned. Succeeded changes leave the log once the transaction is committed;
//   a lost connection leaves the whole log as it was and raises.
// - Every statement of an apply names the table with the database its rows were read from, so a
//   USE since, or a statement of the same text prepared in another database, changes nothing
//   of where a change goes. A key read with a "?" that the server put for a character the
//   connection cannot carry finds another row or none: when a row of the table that reads as
//   that key lost characters of it, the change is refused naming the table and the row (one
//   request, only for a key that holds "?").
// - Client indexes over one or more fields, ordered by type (numbers as numbers, texts by the
//   key fold of the column's collation as the server has it, sqlcollation.h: "é" and "E" are
//   one letter under latin1_swedish_ci, trailing blanks aside; NULL first; equal keys in fetch
//   order). FindNearest and Locate (without case) search by the same fold, and the post-time
//   check of unique keys calls two texts one key when the server would.
// - Max and Min aggregates, computed from the posted rows whenever they are read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sqlconnection.h"
#include "platform/sqlhelpers.h"

namespace platform {

enum class SqlDataSetState { Inactive, Browse, Edit, Insert };
enum class SqlUpdateKind { Modify, Insert, Delete };
enum class SqlReconcileAction { Skip, Cancel, Abort, Correct };
enum class SqlDataAction { Fail, Abort, Retry };
enum class SqlWhereMode { KeyOnly, All, Changed };

// How the provider uses a field when it writes changes.
struct SqlProviderFlags {
  bool InUpdate = true;  // written by UPDATE and INSERT
  bool InWhere = true;   // compared in the WHERE clause of the All and Changed modes
  bool InKey = false;    // a key field (any field with this flag makes the key)
};

std::string sqlupdatekindname(SqlUpdateKind kind);  // "Modify", "Insert", "Delete"

// Why a value (in the connection's bytes) would not be stored as given, checked by the
// column's type, width, scale and sign as the result set describes it (the server's field
// metadata): for a CHAR, VARCHAR or binary column "<column>: N characters do not fit the
// column's width of W" (bytes for a binary column); for a number, year, date or time column
// "<column>: V does not fit the column's range of A to B", "<column>: '12x' is not a valid
// integer value" (number, year value) or "<column>: '2026-02-30' is not a date the column
// can hold" (date and time, time); for a BIT column "<column>: the value does not fit the
// column's N bits" (the value as bytes, most significant first). Empty when the server stores
// the value as given. Blanks past the width are no loss (the server drops trailing blanks of
// CHAR and VARCHAR values) and pass; a fraction with more digits than the column's scale is
// rounded by the server with only a note and passes; a zero date ("0000-00-00") is stored as
// given and passes; an empty value is the writer's NULL or '' and passes too. Every writer
// asks this before it sends a value, as SetText and SetBytes do; the script import and the CSV
// load ask it for each value the server warned about.
std::string sqlwidthrefusal(const SqlField& field, std::string_view bytes);
// The part of sqlwidthrefusal for DECIMAL, FLOAT, DOUBLE, BIT, YEAR, DATE, DATETIME,
// TIMESTAMP and TIME columns; empty for every other column.
std::string sqltyperefusal(const SqlField& field, std::string_view bytes);

// The values an integer column holds (TINYINT to BIGINT, signed or unsigned).
struct SqlIntegerRange {
  std::int64_t Min = 0;
  std::uint64_t Max = 0;
  std::string Text() const;  // "-128 to 127"
};
// The range of the field as the result set describes it, or of the type as the server names
// it in information_schema ("tinyint" ... "bigint"); none for other columns (YEAR and BIT
// included, which the server checks by rules of their own).
std::optional<SqlIntegerRange> sqlintegerrange(const SqlField& field);
std::optional<SqlIntegerRange> sqlintegerrange(std::string_view datatype, bool isunsigned);
// Why an integer written as text (blanks around it and a sign allowed) does not fit the
// range: "N does not fit the column's range of A to B", or "'12x' is not a valid integer
// value" for a text that is no integer; empty when it fits or the text is empty.
std::string sqlrangerefusal(const SqlIntegerRange& range, std::string_view text);

// The members of an ENUM or SET column from its type as information_schema.COLUMNS gives it
// ("enum('a','b''c')"), unquoted; none when the text is no such type.
[[nodiscard]] std::optional<std::vector<std::string>> sqlchoicemembers(std::string_view columntype);
// What an ENUM (set false) or SET column of those members stores of the bytes, when it stores
// what was given: the member itself (blanks at the end dropped), for a set the members named
// in the column's order, each once ("y,x,y" stores "x,y"); "" for an empty value. None for a
// value the column does not hold, which the server would store as '' or as other members: a
// text that is no member, spelled in another case or with blanks before it, a member's number
// or a set's bits, an empty part of a set.
[[nodiscard]] std::optional<std::string> sqlchoicestored(bool set, const std::vector<std::string>& members,
                                                         std::string_view bytes);

// One failed change as OnUpdateError and OnReconcileError see it.
class SqlCollation;

class SqlUpdateError {
 public:
  SqlUpdateKind Kind = SqlUpdateKind::Modify;
  int ErrorCode = 0;
  std::string Message;

  int FieldIndex(std::string_view name) const;
  // Values as text (UTF-8, NULL as ""): the original row, the changed row, and the value the
  // row has now (the new one where the change sets it, else the original).
  std::string OldValue(std::string_view field) const;
  std::string NewValue(std::string_view field) const;
  std::string Value(std::string_view field) const;
  // The change sets the field: to another value, or to the value shown on a row written checked.
  bool Changed(std::string_view field) const;
  // Corrects the value to write when the handler answers Correct.
  void SetNewValue(std::string_view field, std::string_view text);
  // A row that may have changed behind the data set, refused with nothing set in it (the server
  // does not hold it as shown): the server's value of a column of the table, as read by the key
  // when it refused (NULL as ""); none where nothing was read or the row is gone.
  std::optional<std::string> ServerValue(std::string_view field) const;

 private:
  friend class SqlDataSet;
  const std::vector<SqlField>* fields_ = nullptr;
  std::vector<std::optional<std::string>> old_;
  std::vector<std::optional<std::string>> new_;
  std::vector<bool> setagain_;  // fields set to the value shown (changed all the same)
  std::vector<std::pair<int, std::optional<std::string>>> server_;  // (field, value) read
};

class SqlDataSet : private SqlBorrower {
 public:
  explicit SqlDataSet(SqlConnection* connection = nullptr);
  ~SqlDataSet();
  SqlDataSet(const SqlDataSet&) = delete;
  SqlDataSet& operator=(const SqlDataSet&) = delete;

  // The connection the data set borrows (SqlConnection::Lend): before a unit of the program
  // begins on it, the changes the data set holds for its owner's count are written through
  // WriteHeld; when the connection goes, the data set keeps no pointer to it.
  void SetConnection(SqlConnection* connection);
  SqlConnection* Connection() const { return connection_; }

  // ---- Statement ----
  // The statement; setting it does not touch the rows held.
  void SetCommandText(std::string sql);
  const std::string& CommandText() const { return commandtext_; }
  // :name parameters of the statement, placed as string literals through sql::str.
  void SetParam(const std::string& name, std::string value);
  void SetParamNull(const std::string& name);
  void ClearParams() { params_.clear(); }
  // The statement as it is sent, with the parameters placed.
  std::string PreparedText() const;

  // Changes held (posted and not yet written, or an interrupted apply still to be settled)
  // leave the data set only by being written or by CancelUpdates: Close, Open (of another
  // statement or the same) and Refresh write them first, through WriteHeld. When that write
  // fails, or leaves something held, they raise SqlError with the reason and the data set stays
  // exactly as it was, rows, changes, cursor and statement. A row being edited and not posted is
  // no held change: closing drops it.
  //
  // Runs the statement and holds its rows (closing first).
  void Open();
  void Open(std::string sql);
  // Gives up the rows (writing what is held first).
  void Close();
  bool Active() const { return state_ != SqlDataSetState::Inactive; }
  // Runs the statement without rows; the rows held stay. Returns the affected rows.
  std::uint64_t ExecSQL();
  std::uint64_t ExecSQL(std::string sql);
  // Runs the statement again (writing what is held first).
  void Refresh();
  // What writes the held changes before the rows are given up: the owner's flush of every
  // change, answering "" when nothing is held afterwards, else the reason. Without one the data
  // set applies them itself (ApplyUpdates; a change refused is a failure).
  std::function<std::string(SqlDataSet&)> WriteHeld;
  // Something is held that a close would otherwise give up: a change, or an apply still to
  // settle.
  [[nodiscard]] bool Holds() const { return Active() && (ChangeCount() > 0 || ApplyUnsettled()); }

  // ---- Fields ----
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const std::vector<SqlField>& Fields() const { return fields_; }
  const SqlField& Field(int index) const { return fields_.at(index); }
  int FieldIndex(std::string_view name) const;  // case-insensitive, -1 when absent
  // How the server compares texts of the field (its collation's key fold); the lab fold for a
  // field that is not text or before Open.
  std::shared_ptr<const SqlCollation> KeyFold(int field) const;
  // The table that changes are written to, empty when the statement names none.
  const std::string& UpdateTable() const { return updatetable_; }
  // That table as SQL names it, with the database its rows were read from (quoted).
  [[nodiscard]] std::string UpdateTableSql() const;
  // The rows can be changed and written back: the statement reads columns of one table.
  bool CanModify() const;
  // Index definitions: the server's indexes of the update table, then client indexes.
  std::vector<SqlIndexDef> IndexDefs();
  void RefreshIndexDefs();

  // ---- Cursor ----
  // The cursor and the values read see the rows as settled (SqlDataSet::settle).
  int RecordCount() const { return settled(), static_cast<int>(order_.size()); }
  bool IsEmpty() const { return settled(), order_.empty(); }
  void First();
  void Last();
  void Next();   // on the last row: Eof, the row stays
  void Prior();  // on the first row: Bof, the row stays
  bool Eof() const { return settled(), eof_; }
  bool Bof() const { return settled(), bof_; }
  // 1-based, 0 without a row.
  int RecNo() const { return settled(), cur_ + 1; }
  void SetRecNo(int recno);

  // ---- Values of the current row (of the row being edited in Edit and Insert) ----
  bool IsNull(int field) const;
  std::string AsText(int field) const;  // UTF-8; NULL gives ""
  std::string AsBytes(int field) const;  // the bytes as stored; NULL gives ""
  bool IsNull(std::string_view field) const { return IsNull(checkedfield(field)); }
  std::string AsText(std::string_view field) const { return AsText(checkedfield(field)); }
  std::string AsBytes(std::string_view field) const { return AsBytes(checkedfield(field)); }
  // True when the field's text equals text, a NULL counting as "".
  bool SameAsText(int field, std::string_view text) const;
  // True when the column would hold text as it holds the field's value now: a number compared
  // as the column stores it (a FLOAT rounded to single precision, a DECIMAL at its scale, so
  // "2.50" is the 2.5 shown), a CHAR without its trailing blanks, anything else as SameAsText.
  // A text that is no number of a numeric column differs.
  [[nodiscard]] bool SameAsStored(int field, std::string_view text) const;

  // In Edit: the Post writes the row even with no field set, where it may have changed behind
  // the data set (MayHaveChanged): its write names it by every value shown, so the server
  // vouches that it holds the row as shown, or the change is refused naming it.
  void CheckRow() { checkrow_ = true; }

  // The current row may have changed behind the data set since it was read or written: in the
  // unit it was read or written in, something ran since that the data set did not do itself and
  // that could undo or end it (an undo to a savepoint, a ROLLBACK, a statement whose work the
  // library does not see, a failure, a loss), or that unit ended other than by a COMMIT the
  // server answered. A write of such a row names it by its key and every value read or written,
  // and writes every column the program set (also one set to the value shown): stored only where
  // the server still holds the row as read. No request.
  [[nodiscard]] bool MayHaveChanged() const;

  // ---- Editing ----
  SqlDataSetState State() const { return state_; }
  void Edit();    // on an empty data set: Append
  void Append();  // a new row, all NULL; OnNewRecord runs
  void Insert() { Append(); }
  void Post();    // raises SqlError ("Key violation." for a duplicate key)
  void Cancel();
  void Delete();
  void SetText(int field, std::string_view text);
  void SetBytes(int field, std::string_view bytes);
  void SetNull(int field);
  void SetText(std::string_view field, std::string_view text) { SetText(checkedfield(field), text); }
  void SetBytes(std::string_view field, std::string_view b) { SetBytes(checkedfield(field), b); }
  void SetNull(std::string_view field) { SetNull(checkedfield(field)); }

  // ---- Change log ----
  int ChangeCount() const;
  // The changes held, in the order they were made, each as an apply would see it (its kind,
  // the row's values before and after): for naming what a close lets go. No request.
  [[nodiscard]] std::vector<SqlUpdateError> HeldChanges() const;
  void CancelUpdates();
  // Nothing is held inside a unit of the program (a transaction open, or autocommit off): a
  // change is due to be written now, whatever the writer's count. No request.
  [[nodiscard]] bool WriteDue() const;
  // Whether a writer that holds up to flushcount changes back writes now: more are pending, an
  // interrupted apply waits to be settled, or a change is due (WriteDue).
  [[nodiscard]] bool FlushDue(int flushcount) const;
  // Deletes every row (each deletion logged; ApplyUpdates then deletes them on the server).
  void EmptyDataSet();
  // Applies the change log; maxerrors -1 = no limit (with a limit, exceeding it rolls the
  // whole transaction back and keeps every change). Returns the number of failed changes.
  //
  // A connection lost during the apply (its transaction open, or its COMMIT sent but not
  // answered) raises and keeps the whole log; the server may or may not have stored the
  // transaction. Every transaction of the data set's own therefore writes one marker row with
  // a random token into the connection's marker table (SqlConnection::ApplyMarkTable) before
  // its changes, sent in one request with the START TRANSACTION (no round trip of its own).
  // The statements of the changes are prepared once per session (SqlConnection::Prepared). Until the interrupted apply is settled, the next ApplyUpdates, Edit, Append,
  // Delete or EmptyDataSet first asks the server (once the connection is back) whether the
  // marker is there: when it is, the changes count as applied (an AUTO_INCREMENT key takes the
  // value the server gave it) and ApplyUpdates returns the failures of that apply without
  // writing anything; when it is not, ApplyUpdates writes the log once more. Asking fails while
  // the server cannot be reached, and the log is kept. CancelUpdates forgets the interrupted
  // apply; Close settles it first (what is held is written before the rows go). Without a marker table (no database, no right to create it) a lost
  // connection only keeps the log, as a rolled-back transaction would.
  [[nodiscard]] int ApplyUpdates(int maxerrors = -1);
  // An interrupted apply waits to be settled.
  bool ApplyUnsettled() const { return lostapply_ != nullptr; }
  // The marker of the interrupted apply (its table, quoted, and its token), for an owner that
  // lets the apply go (CancelUpdates) and asks the server later whether it was stored: the token
  // is in the table when it was. None when no apply waits. No request.
  [[nodiscard]] std::optional<std::pair<std::string, std::string>> ApplyMark() const;
  // The file name the data set is saved under: always empty (it is never saved).
  std::string FileName() const { return {}; }

  // ---- Provider ----
  SqlWhereMode UpdateMode = SqlWhereMode::KeyOnly;
  // Flags by field name; they outlive a reopen.
  void SetProviderFlags(std::string_view field, SqlProviderFlags flags);
  SqlProviderFlags ProviderFlags(std::string_view field) const;
  // Options of the original chain that the engine accepts and keeps only for reading back:
  // the engine always re-reads an AUTO_INCREMENT key after an insert and keeps the server's
  // order of rows.
  bool AutoRefresh = true;
  bool RetainServerOrder = false;
  bool ResolveToDataSet = false;

  // ---- Client indexes ----
  void SetIndexFieldNames(const std::string& fields);  // ";"-joined; "" = fetch order
  const std::string& IndexFieldNames() const { return indexfields_; }
  void SetIndexName(const std::string& name);  // a name of IndexDefs(); "" = fetch order
  const std::string& IndexName() const { return indexname_; }
  void AddIndex(const std::string& name, const std::string& fields, bool unique = false,
                bool descending = false);
  // Moves to the first row whose key is >= keys (1 to n fields of the current index, keys as
  // text), or to the last row when there is none. True when the row's key equals keys.
  // Raises SqlError without an index or for a key that is not a number on a numeric field.
  bool FindNearest(const std::vector<std::string>& keys);
  // Moves to the first row in the current order whose fields match values (one value per
  // ";"-separated field); caseinsensitive and partialkey (the field starts with the value)
  // apply to text fields. False, and the cursor unchanged, when none matches.
  bool Locate(const std::string& fields, const std::vector<std::string>& values,
              bool caseinsensitive, bool partialkey);

  // ---- Aggregates ----
  // expression: "Max(Field)" or "Min(Field)".
  void AddAggregate(const std::string& name, const std::string& expression);
  int AggregateCount() const { return static_cast<int>(aggregates_.size()); }
  void SetAggregatesActive(bool on) { aggregatesactive_ = on; }
  bool AggregatesActive() const { return aggregatesactive_; }
  void SetAggregateActive(int index, bool on) { aggregates_.at(index).Active = on; }
  // The value as text; nullopt when inactive or when there is no value (no rows, all NULL).
  std::optional<std::string> AggregateValue(int index) const;
  std::optional<std::string> AggregateValue(const std::string& name) const;

  // ---- Events ----
  std::function<void(SqlDataSet&)> AfterOpen;    // after Open and Refresh
  std::function<void(SqlDataSet&)> OnNewRecord;  // after Append made the row
  std::function<void(SqlDataSet&, const SqlError&, SqlDataAction&)> OnPostError;
  std::function<void(SqlDataSet&, const SqlError&, SqlDataAction&)> OnEditError;
  std::function<void(SqlDataSet&, const SqlError&, SqlDataAction&)> OnDeleteError;
  // Per failed change while applying; the default answer is Skip.
  std::function<SqlReconcileAction(SqlDataSet&, SqlUpdateError&)> OnReconcileError;
  // The provider's notice of a failed change (for logging), before OnReconcileError.
  std::function<void(SqlDataSet&, const SqlUpdateError&)> OnUpdateError;
  // Before each change is written; setting applied skips writing it.
  std::function<void(SqlDataSet&, SqlUpdateKind, bool& applied)> BeforeUpdateRecord;

 private:
  enum : std::uint8_t { RowUnchanged = 0, RowModified = 1, RowInserted = 2 };
  // Where a row was last read or written: its unit and the step (touches_), and whether the
  // data set inserted it (the columns it left NULL hold what the server gave them).
  struct Origin {
    std::uint32_t touch = 0;
    bool inserted = false;
  };
  struct Row {
    sqlrow::RowBuf data;
    std::uint32_t id = 0;
    std::uint32_t seq = 0;  // order of the change
    std::uint8_t status = RowUnchanged;
    Origin origin;
  };
  struct DeletedRow {
    sqlrow::RowBuf original;
    std::uint32_t id = 0;
    std::uint32_t seq = 0;
    Origin origin;
  };
  struct Aggregate {
    std::string Name;
    bool IsMax = true;
    int Field = -1;
    std::string FieldName;
    bool Active = true;
  };
  struct Change;
  // The changes held, in the order they were made, and one as an apply sees it (and the origin
  // of its row).
  [[nodiscard]] std::vector<Change> changes() const;
  [[nodiscard]] SqlUpdateError delta(const Change& c, Origin* origin) const;
  struct Applied;
  struct LostApply;

  int checkedfield(std::string_view name) const;
  void checkactive() const;
  void load(bool keepindex);
  std::optional<std::string_view> rowvalue(std::uint32_t rowpos, int field) const;
  std::optional<std::string_view> currentvalue(int field) const;
  std::string totext(int field, std::string_view bytes) const;
  std::string tostorage(int field, std::string_view text) const;
  void beginedit();
  void assign(int field, std::optional<std::string> bytes);
  void checkwidth(int field, std::string_view bytes) const;
  // The bytes an ENUM or SET field stores of bytes; raises SqlError naming the field for a
  // value it does not hold. Other fields: bytes unchanged.
  [[nodiscard]] std::string choicebytes(int field, std::string bytes) const;
  // The members of the ENUM and SET fields, from the server.
  [[nodiscard]] std::vector<std::optional<std::vector<std::string>>> readchoices(
      const std::vector<SqlField>& fields);
  void postrow();
  // Key sets that are built follow a change: a row's key leaves (-1) or arrives (+1).
  void adjustkeys(const char* row, int delta);
  void checkkeys(const std::vector<std::optional<std::string>>& values, int ignorerow);
  // Every row held under that key (but ignorerow) may have changed behind the data set: the
  // server, not the rows held, says whether the key is taken.
  [[nodiscard]] bool onlychangedbehind(const std::vector<int>& fields, const std::string& key,
                                       int ignorerow) const;
  std::vector<SqlIndexDef> uniqueindexes();
  std::vector<int> fieldlist(const std::string& fields) const;
  const SqlCollation& fold(int field) const;
  int compare(int field, std::optional<std::string_view> a, std::optional<std::string_view> b) const;
  int comparerows(std::uint32_t a, std::uint32_t b) const;
  void rebuildorder();
  void placerow(std::uint32_t rowpos);
  void removerow(std::uint32_t rowpos);
  void revertchange(const Change& c);
  // Settles an interrupted apply: the failures of that apply when the server stored it
  // (its changes now count as applied), nothing when it did not (or there was none).
  std::optional<int> settlelostapply();
  // touch: where the rows written are now (touchnow).
  void finishapply(std::vector<Applied>& done, const std::vector<Change>& cancelled,
                   std::uint32_t touch);
  // The id of the row under the cursor, if any.
  std::optional<std::uint32_t> currentrowid() const;
  // The order made anew after rows came or went; the cursor stays on rowid's row when that row
  // is still there, else stands on no row.
  void reorderkeeping(std::optional<std::uint32_t> rowid);
  // The fields that name a row, found once per reading of the rows: those flagged InKey, else
  // the primary key, else the first unique index among the columns read, else every comparable
  // column.
  std::vector<int> keyfields();
  bool ofupdatetable(int field) const;
  // The update table with the database its rows were read from ("db.table").
  std::string readtable() const;
  bool writable(int field) const;
  // Refuses a change whose key, read through the connection's character set, may have lost
  // characters (the server's "?" for each).
  void refuselostkey(const std::vector<int>& where,
                     const std::vector<std::optional<std::string>>& oldv);
  // checked: the row may have changed behind the data set (its origin); set: the columns the
  // program set (written on a checked row also where they equal the value shown).
  std::uint64_t applychange(const Change& c, const std::vector<std::optional<std::string>>& oldv,
                            const std::vector<std::optional<std::string>>& newv,
                            bool forcekeyonly, const Origin* checked, const std::vector<bool>* set,
                            std::optional<std::uint64_t>* insertid,
                            const std::vector<std::optional<std::string>>* against = nullptr);
  // The row may have changed behind the data set since it was read or written there.
  [[nodiscard]] bool changedbehind(const Origin& o) const;
  // Where rows are read or written now: the unit of the program and its step, or none (0).
  [[nodiscard]] std::uint32_t touchnow();
  void invalidatekeys() { keysets_.clear(); }
  std::string normalizedkey(const std::vector<int>& fields,
                            const std::vector<std::optional<std::string_view>>& values,
                            bool& hasnull) const;

  SqlConnection* connection_;
  std::string commandtext_;
  std::map<std::string, std::optional<std::string>> params_;
  SqlDataSetState state_ = SqlDataSetState::Inactive;
  std::vector<SqlField> fields_;
  std::vector<std::shared_ptr<const SqlCollation>> folds_;  // per text field, from the server
  std::vector<std::optional<std::vector<std::string>>> choices_;  // per ENUM or SET field
  std::string updatetable_;
  std::string updatealias_;  // the name the statement reads it through
  std::string updatedb_;     // its database
  std::vector<Row> rows_;                 // fetch order, then appended rows
  std::vector<std::uint32_t> order_;      // row positions in the current index order
  std::unordered_map<std::uint32_t, sqlrow::RowBuf> originals_;  // id -> values before change
  std::vector<DeletedRow> deleted_;
  std::vector<std::uint32_t> pending_;  // ids of the rows inserted or modified
  std::uint32_t nextid_ = 1;
  std::uint32_t nextseq_ = 1;
  int cur_ = -1;
  bool eof_ = true;
  bool bof_ = true;
  // Edit buffer, and the fields the program set in it.
  std::vector<std::optional<std::string>> buffer_;
  std::vector<bool> setmask_;
  // Of each row modified: the fields the program set to the value shown (id -> per field).
  std::unordered_map<std::uint32_t, std::vector<bool>> setcols_;
  bool checkrow_ = false;  // CheckRow in the edit
  // The fields that name a row (keyfields), once asked per reading of the rows, and whether they
  // are a key of the table (InKey flags, its primary or a unique key) rather than every column.
  struct Key {
    std::vector<int> fields;
    bool unique = false;
  };
  std::optional<Key> keyed_;
  // The rows a unit of the program changed, deleted or added through the data set, until its end
  // is settled: each by its key (found so in any reading of the list) and the row it was.
  struct Wrote {
    std::uint32_t id = 0;
    bool made = false;  // the unit added it
    std::string key;    // its values of the key's columns, as rowkey gives them
  };
  struct Written {
    std::shared_ptr<SqlTransactionTicket> unit;
    std::uint64_t step = 0;  // of the first row written since they were read (SqlConnection::Step)
    // The key's columns (lower case), the same for every row; none where two readings of the
    // unit named rows by other columns (the list is then taken whole).
    std::optional<std::vector<std::string>> names;
    std::vector<Wrote> rows;
  };
  std::optional<Written> written_;
  // The list's statement as it was last opened (its parameters placed): what reads it again.
  std::string listtext_;
  [[nodiscard]] Row* rowbyid(std::uint32_t id);
  // Settles the end of the unit the rows were written in at the data set's first use after it,
  // not while the rows are edited or applied (see the summary above); raises SqlError with the
  // reason, nothing of the read done, while it is owed.
  void settle();
  void settled() const {
    if (written_) const_cast<SqlDataSet*>(this)->settle();
  }
  int editrow_ = -1;  // row position being edited
  int savedcur_ = -1;
  // Indexes.
  std::string indexfields_;
  std::string indexname_;
  std::vector<int> indexkeys_;
  bool indexdescending_ = false;
  std::vector<SqlIndexDef> clientindexes_;
  // Key sets for the post-time check, per unique index fields; built on first use.
  mutable std::map<std::string, std::unordered_map<std::string, int>> keysets_;
  std::map<std::string, SqlProviderFlags> flags_;  // by lower-case field name
  std::vector<Aggregate> aggregates_;
  bool aggregatesactive_ = false;
  std::unique_ptr<LostApply> lostapply_;
  bool writingheld_ = false;  // WriteHeld runs
  bool applying_ = false;     // ApplyUpdates runs
  // Before the rows are given up: what is held is written, or SqlError says why not.
  void writeheld();
  // The units of the program rows were read or written in, with the step (Origin::touch); the
  // first is none: rows read or written outside a unit of the program.
  struct Touch {
    std::shared_ptr<SqlTransactionTicket> unit;
    std::uint64_t step = 0;
  };
  std::vector<Touch> touches_{Touch{}};
  // The rows read become the rows held, each under a new id, with no change pending.
  void takerows(std::vector<sqlrow::RowBuf>& read);
  void WriteBeforeUnit() override;
  void ConnectionGone() override;
  // Of an apply inside a caller's transaction: its savepoint is due with its first statement,
  // until that statement is through; one: the apply is one change, which goes without it where
  // the server keeps the change to one row.
  struct Savepoint {
    bool due = true;
    bool one = false;
  };
  std::optional<Savepoint> savepoint_;
  // The caller's unit holds the update table: a change of the data set's went into it where no
  // savepoint stood that an undo could let the table go by (SqlConnection::SavepointsMayStand),
  // and the data set undid nothing of it since, so no definition changes the table until the unit
  // ends. keys: the table's keys that reach one row at most, as the server gave them once the
  // unit held it (heldkeys).
  struct Held {
    std::weak_ptr<SqlTransactionTicket> unit;
    std::optional<std::vector<std::vector<std::string>>> keys;
  };
  std::optional<Held> held_;
  // The unit held_ names is the open transaction (else held_ goes).
  [[nodiscard]] bool holding();
  // While the caller's unit holds the update table: its primary key and every unique index whose
  // columns are all NOT NULL (each as its columns' lower-case names), read from the server once
  // per hold; else nullptr.
  [[nodiscard]] const std::vector<std::vector<std::string>>* heldkeys();
};

}  // namespace platform
