// The connection to a MySQL/MariaDB server over MariaDB Connector/C: it connects and closes,
// sends statements and reads their answers, and keeps the catalogue (tables, indexes) and the
// prepared statements and result sets the data set engine (sqldataset.h) works with. What it
// knows of a statement it takes from the statement's one reading (sqlfacts.h), made before the
// statement is sent or when it is prepared; what a failure means, from the outcomes
// (sqloutcome.h); the session's settings and what a session made again is given back, from the
// session's state (sqlsession.h); ends, tickets and lost transactions, from the transaction's
// state (sqltransaction.h).
//
// RULE FOR EVERY STATEMENT BUILT AS TEXT: no value reaches SQL text except through the helpers
// of sqlhelpers.h (sql::ident, sql::str, sql::likeprefix, sql::num, sql::bytes) or as a bound
// parameter of a prepared statement. Identifiers from data are quoted with sql::ident, texts
// with sql::str, LIKE prefixes with sql::likeprefix, numbers with sql::num. Program constants
// and administrator configuration are the only raw SQL.
//
// What the connection promises:
// - Character set: it speaks latin1 (Windows-1252, as MariaDB's latin1 is), the character set
//   of the tables the library creates. The program's text is UTF-8, converted at the boundary:
//   statement text and bound values to the bytes of the character set the session reads (latin1,
//   or UTF-8 after a script's SET NAMES utf8/utf8mb4; ASCII for ascii), values read to latin1
//   bytes (a character latin1 cannot hold reads as "?", as the server gives it to a latin1
//   session) and from latin1 to UTF-8 by Text(). A character the session's character set cannot
//   carry is refused with a clear SqlError before anything is sent, never replaced. Raw bytes
//   (AsBytes/SetBytes, sql::bytes) pass unconverted. RestoreCharacterSet puts latin1 back.
// - sql_mode is set at connect to "NO_ENGINE_SUBSTITUTION": not strict (the library writes ''
//   into numeric columns; the server zeroes it and warns), no ANSI_QUOTES and no
//   NO_BACKSLASH_ESCAPES unless a script sets them (the quoting helpers write texts that read
//   the same in every mode; the one reader of statements follows the modes). Every
//   warning the server reports for a statement is fetched and written to the log (SetLogger).
// - The connector's automatic reconnection is off. A session lost under a request fails it with
//   the outcome Lost ("the session was lost while the statement ran; the server may have run
//   it"), and the connection never sends that statement again on its own. A session the server
//   ended since its last answer (its idle limit, a KILL, a restart) is seen on the socket before
//   the next request goes out, without a request: nothing of that statement was sent. Using a
//   connection that is not open fails with a message that contains "Closed ".
// - CLIENT_FOUND_ROWS: an UPDATE reports the rows it found, so an update to equal values counts
//   as done and 0 rows means the row is gone or changed.
// - One statement per request: the session is opened without the server's multi-statement
//   option, and Execute and Query refuse a text that holds a second statement before anything
//   is sent (a prepared statement is one by the server's own rule). Only ExecuteBatch sends
//   several, turning the option on for its own request and off after it (still one round trip).
//   Every statement, prepare and execution waits for its answer; Traffic() counts them.
// - A statement whose work the library does not see (a CALL, an EXECUTE of a text it did not
//   read, a SET STATEMENT ... FOR such a statement) is watched where it may end the unit it runs
//   in: inside a unit of the program or with autocommit off, when the procedure's body cannot be
//   read or holds what may end or roll back the unit or hide that the server did (sqlfacts.h,
//   sqlbody::mayend; a body read whole is read again in each unit that runs it). A watched
//   statement goes out with the session's counts of ends and a read of the unit's marker after
//   it (and the counts before it, where none are carried from the last read while nothing sent
//   since could have moved them): one round trip. The marker is a row of the markers' table
//   written inside the unit, in a request of its own, before the unit's first watched statement
//   or savepoint of the program's: gone after the statement, the unit was rolled back (by the
//   server, a deadlock or lock wait a handler caught, or by the body), whatever the counts say;
//   there, an end counted after it left the unit's end not known, and one counted or seen with
//   the marker there committed it. A marker is written only where no savepoint of the program's
//   stands before it in the unit (an undo to that savepoint would take it away); elsewhere, and
//   without the table (or while another holds it), the counts alone tell. Where the statement
//   committed the unit, the unit is ended so and only the program's ROLLBACK fails (a ROLLBACK
//   goes out, ending what the server holds since), until the program ends the unit; what the
//   statement left open after that commit is the program's with autocommit off (else Unasked).
//   Where it rolled the unit back, or its end is not known, the unit is lost as one the server
//   undid (sqltransaction.h): every statement is refused (TransactionGone, or Lost where the end
//   is not known) until the program ends it. A batch that holds such a statement runs as its
//   statements sent one by one. Outside a unit nothing is read.
// - Whether a unit stands that the program did not begin, and whether autocommit is as the
//   program works (as it set it, else as the session began), is what the status of the last
//   answer says (after a failure, whose answer carries none, one read of the server where the
//   statement may have moved them, never an earlier answer's status; sqltransaction.h, Unasked;
//   sqlsession.h). Where such a unit stands, or autocommit differs and no unit of the program's
//   stands, every write (not a read, nor a SET or USE of the session's own), the library's among
//   them, is refused (not run), naming what did it, until an answer to the program's own words
//   shows the unit ended or autocommit as it set it.
// - ProductName() is "MySQL" for MariaDB too (the server speaks the MySQL protocol);
//   ProductVersion() is the server's own text.
// - The standard loopback host is SqlLoopbackHost, "127.0.0.1": Connector/C takes "localhost"
//   as the Unix socket at its compiled-in path, which a private server does not use.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlfacts.h"
#include "platform/sqloutcome.h"
#include "platform/sqlrow.h"
#include "platform/sqlsession.h"
#include "platform/sqltransaction.h"

struct st_mysql;
struct st_mysql_stmt;

namespace platform {

inline constexpr const char* SqlLoopbackHost = "127.0.0.1";

// What a connection needs. Host "localhost" means the Unix socket (UnixSocket, or the
// connector's default path); any other host is reached over TCP on Port.
struct SqlConnectParams {
  std::string Host = SqlLoopbackHost;
  unsigned Port = 3306;
  std::string UnixSocket;
  std::string User;
  std::string Password;
  std::string Database;
  unsigned ConnectTimeout = 10;  // seconds
  unsigned ReadTimeout = 0;      // seconds, 0 = none
  unsigned WriteTimeout = 0;
  // Let the server read any client file it asks for with LOAD DATA LOCAL INFILE. Off: the
  // capability is announced at connect, but the connector refuses every file request except
  // the one file of an ExecuteLocalInfile call.
  bool LocalInfile = false;
};

// Type classes of result columns.
enum class SqlFieldType {
  String,     // VARCHAR, ENUM, SET
  FixedChar,  // CHAR
  Memo,       // TEXT, LONGTEXT
  Blob,       // BLOB, BINARY, VARBINARY, BIT, GEOMETRY
  SmallInt,   // TINYINT, SMALLINT, YEAR
  Word,       // SMALLINT UNSIGNED
  Integer,    // MEDIUMINT, INT
  LargeInt,   // BIGINT, INT UNSIGNED
  Float,      // FLOAT, DOUBLE
  BCD,        // DECIMAL
  Date,
  Time,
  DateTime,   // DATETIME, TIMESTAMP
};

bool sqlisnumeric(SqlFieldType t);
bool sqlistext(SqlFieldType t);  // String, FixedChar, Memo

struct SqlField {
  std::string Name;      // as selected (an alias when the SELECT gives one)
  std::string OrgName;   // the table's column, empty for computed columns
  std::string OrgTable;  // the table the column comes from, empty for computed columns
  std::string Table;     // that table as the statement names it (its alias), else empty
  std::string Database;  // the database of that table, else empty
  int Position = 0;
  SqlFieldType Type = SqlFieldType::String;
  int Size = 0;          // declared width in characters (display width for numbers)
  int Decimals = 0;
  bool Binary = false;   // bytes without a character set: never converted
  bool IsFloat32 = false;  // FLOAT (single precision): compares badly with its text
  bool NotNull = false;
  bool AutoIncrement = false;
  bool OnUpdateNow = false;  // the server sets it on every change of the row
  bool Unsigned = false;
  int MysqlType = 0;
  unsigned CharsetNr = 0;
};

// An index of a table (from SHOW INDEX) or of a data set (client index).
struct SqlIndexDef {
  std::string Name;
  std::string Fields;  // field names joined with ";"
  std::vector<std::string> FieldList;
  bool Unique = false;
  bool Primary = false;
  bool Descending = false;
  bool Client = false;  // made on the data set, not on the server
};

// All rows of one statement, as read. Values are the connection's bytes (latin1 for text);
// Text() converts to UTF-8.
class SqlResult {
 public:
  std::vector<SqlField> Fields;
  std::vector<sqlrow::RowBuf> Rows;

  int RowCount() const { return static_cast<int>(Rows.size()); }
  int FieldCount() const { return static_cast<int>(Fields.size()); }
  bool IsNull(int row, int field) const;
  std::string Text(int row, int field) const;  // NULL gives ""
  std::string_view Bytes(int row, int field) const;
  int FieldIndex(std::string_view name) const;  // case-insensitive, -1 when absent
};

// One value bound to a prepared statement.
struct SqlParam {
  std::string_view Bytes;
  bool Null = false;
  bool Binary = false;
};


class SqlConnection;

// What the session holds, as read around a statement whose text the library cannot read.
struct SqlSessionState {
  std::map<std::string, std::string> settings;
  long uservariables = 0;
  long temptables = 0;
  long prepared = 0;
};

// A statement on its way (the connection's own): the bytes the server gets and their one
// reading, with what the reading resolves to where the statement runs others (a procedure's
// body, the text of an SQL prepared statement).
struct SqlSending {
  std::string bytes;
  sql::sqlfacts facts;
  std::vector<std::string> assigns;     // the settings it (or what it runs) assigns
  std::vector<std::string> unreported;  // ... that the server does not report
  // The settings it (or what it runs) only scopes to a statement (SET STATEMENT ... FOR): the
  // session keeps its own value of each, so a report of one is not the session's.
  std::vector<std::string> scopes;
  sql::sqlleaves leaves;                // what it leaves on the session
  bool unknown = false;                 // it runs statements whose text is not known
  // The end asked for by the statement a user variable holds (EXECUTE IMMEDIATE @text), its
  // value read as it goes out (sql::sqlfacts::asks).
  sql::sqlend asks = sql::sqlend::none;
  // The end its words (or the words of what it runs as written, or of a prepared statement's
  // text) name, its savepoints' statements, whether it is inert (sqlfacts.h), and whether the
  // library reads every statement it runs (no procedure, no text not known).
  sql::sqlend end = sql::sqlend::none;
  std::vector<sql::sqlsavepoint> savepoints;
  bool inert = false;
  bool opaqueend = false;
  bool seen = true;
  // The constants it gives the settings it assigns (sqlfacts::values).
  std::vector<std::pair<std::string, std::string>> values;
  // Its work is not seen and may end the unit, inside a unit or with autocommit off: watched, the
  // session's counts of ends and the unit's marker are read around it (SqlConnection::witnessed).
  bool witness = false;
  bool batch = false;
  // Of such a statement: the session is compared around it (as it was before; none when it
  // could not be read), and what it made is learned for the procedure of this key, if any.
  bool comparing = false;
  std::optional<SqlSessionState> before;
  std::string learn;
  std::string procedure;  // the key of the procedure it calls, if any
  bool savepointsinside = false;  // ... whose body makes or undoes to savepoints
  bool marks = false;     // ... which runs what the server marks though it leaves nothing
  mutable std::vector<std::string> reported;  // the settings its answers reported
  mutable bool marked = false;  // an answer marked a change of the session and reported none
  std::optional<bool> rows;     // a prepared statement's answer carried rows (a text's is read)
};

// A prepared statement of a connection; freed with it or when destroyed. It is read once, when
// prepared (sqlfacts.h), and what the reading says is applied at each execution as for a text:
// the unit it may open, the end it may make, the settings it assigns, what it leaves on the
// session (a named lock taken by a bound name among them).
class SqlStatement {
 public:
  ~SqlStatement();
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;
  // Executes with the values; returns the affected (found) rows.
  std::uint64_t Execute(const std::vector<SqlParam>& params);
  // Executes with the values and holds the rows the statement returns (as text, like
  // SqlConnection::Query). A statement without a result fails with "Cursor not returned from
  // query".
  SqlResult Query(const std::vector<SqlParam>& params);
  std::uint64_t InsertId() const;
  int ParamCount() const { return paramcount_; }

 private:
  friend class SqlConnection;
  SqlStatement(SqlConnection& owner, st_mysql_stmt* stmt, int paramcount)
      : owner_(owner), stmt_(stmt), paramcount_(paramcount) {}
  // Sends the execution; returns the statement on its way (what afterstatement reads).
  [[nodiscard]] SqlSending run(const std::vector<SqlParam>& params);
  // What the execution leaves: the reading's, with the names of locks bound as values.
  [[nodiscard]] sql::sqlleaves leaves(const std::vector<SqlParam>& params) const;
  struct running;
  SqlConnection& owner_;
  st_mysql_stmt* stmt_;
  int paramcount_;
  int running_ = 0;  // executions under way (a kept statement is never freed while one is)
  std::string text_;  // a kept statement's text, for the tracer
  bool library_ = false;  // prepared through the library's door (SqlConnection::Library)
  sql::sqlfacts facts_;
};

// What connections have asked of the server: statements run (each of a batch counted),
// statements prepared, and requests that waited for an answer (round trips).
struct SqlTraffic {
  std::uint64_t Statements = 0;
  std::uint64_t Prepares = 0;
  std::uint64_t RoundTrips = 0;
};

// What borrows a connection (a data set): told before a unit of the program begins, so that
// nothing it holds crosses into that unit, and when the connection goes, so that it never
// reaches a connection that is no more. Lent by SqlConnection::Lend, given back by Unlend.
class SqlBorrower {
 public:
  // Writes what it holds, as a unit of the library's own, before a unit of the program
  // begins; raises SqlError with the reason when it cannot (the program's statement is then
  // not sent).
  virtual void WriteBeforeUnit() = 0;
  // The connection goes (its object is destroyed): the borrower keeps no pointer to it.
  virtual void ConnectionGone() = 0;

 protected:
  ~SqlBorrower() = default;
};

class SqlConnection {
 public:
  using Logger = std::function<void(const std::string&)>;
  using TransactionEnd = SqlTransactionEnd;

  SqlConnection();
  ~SqlConnection();
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  // ---- Connect and close ----
  // Connects (closing an open connection first): a new connection, which carries nothing of
  // what the program set on an earlier session nor of what that session owed it (a lost unit's
  // refusal, a commit inside a procedure not told); a unit open as it connects is lost with the
  // session it stood on. The program works in autocommit as the new session begins until it sets
  // its own. Raises SqlError.
  void Connect(const SqlConnectParams& params);
  // Makes the session again with the last parameters (closing the one there is first). What the
  // program set on the one before is given back before the first statement sent there, and what
  // could not be is named by that statement's refusal (sqlsession.h).
  void Reconnect();
  // Makes the session again when it has none (the server ended it, the line broke, or it was
  // closed): Reconnect. Nothing while the session is there. Raises SqlError while the server
  // cannot be reached.
  void RestoreSession();
  // With on, a session lost (not closed on purpose) is made again before the next statement
  // sent as text, outside a caller's lost transaction (which stays refused until the caller
  // ends it): Reconnect, and the database that was current selected again. While the server
  // cannot be reached the statement fails with that reason and the next one tries again. Off
  // by default: then every statement fails as lost until Reconnect.
  void SetRestoreLostSession(bool on) { restorelost_ = on; }
  // Closes the connection, ending what the session owed the program (a lost unit's refusal, a
  // commit inside a procedure not told). A transaction open on it is lost with its session:
  // every statement is refused and a COMMIT fails ("The transaction was lost with its session")
  // until the program ends it or connects anew, exactly as after any other lost session.
  void Close();
  // The session is open and not known to be lost.
  bool Connected() const;
  const SqlConnectParams& Params() const { return params_; }

  std::string ProductName() const { return "MySQL"; }
  std::string ProductVersion() const;  // e.g. "10.11.19-MariaDB-0+deb12u1"
  unsigned long ThreadId() const;      // the server's id of this session (for KILL)
  std::string HostInfo() const;        // how the connection runs (socket or TCP/IP)
  static std::string CharacterSet() { return "latin1"; }
  static std::string SqlMode() { return "NO_ENGINE_SUBSTITUTION"; }

  // ---- Statements ----
  // Two doors lead to the server. The program's door (the members below, and Program()) is for
  // the program's own statements: its Execute, Query, its prepared statements, a script's
  // statements. The library's door (Library()) is for everything the library sends for itself
  // or on the program's behalf: a table's open and its index list, a settings or code-map read,
  // a store, the data module, the stock engine. After a session was made again without what the
  // program held on it, the program's next statement through its door is refused once, naming
  // what went (SqlErrSessionStateLost, not run). Through the library's door the first statement
  // is refused with the same reason (not run) and the refusal stays due for the program: the
  // library tells a call of its own once per loss, and its later statements run.
  // In the library's own code (its folders are built with DRENMOR_LIBRARY_CODE) the members
  // below are marked deprecated, which the warnings-as-errors build refuses: the library sends
  // through Library(), and where it sends the program's own statements (a script it runs for
  // the program) it names Program().
#if defined(DRENMOR_LIBRARY_CODE)
#define DRENMOR_PROGRAMS_DOOR \
  [[deprecated("the program's own door: the library sends through Library(), or Program() for the program's own statements")]]
#else
#define DRENMOR_PROGRAMS_DOOR
#endif
  enum class Door { Program, Library };
  // A door of a connection: the same statements as the members below, sent through it.
  class Through {
   public:
    std::uint64_t Execute(std::string_view sql) { return c_.execute(sql, door_); }
    std::uint64_t ExecuteBatch(std::string_view sql) { return c_.executebatch(sql, door_); }
    std::uint64_t ExecuteLocalInfile(std::string_view sql, const std::string& path) {
      return c_.executelocalinfile(sql, path, door_);
    }
    SqlResult Query(std::string_view sql) { return c_.query(sql, door_); }
    std::unique_ptr<SqlStatement> Prepare(std::string_view sql) {
      return c_.prepare(sql, false, door_);
    }
    SqlStatement& Prepared(std::string_view sql) { return c_.prepared(sql, door_); }

   private:
    friend class SqlConnection;
    Through(SqlConnection& c, Door door) : c_(c), door_(door) {}
    SqlConnection& c_;
    Door door_;
  };
  [[nodiscard]] Through Library() { return Through(*this, Door::Library); }
  [[nodiscard]] Through Program() { return Through(*this, Door::Program); }

  // Runs one statement (a final ";" and comments after it allowed); a text that holds a
  // second statement is refused before it is sent. A result it returns is read and dropped.
  // Returns the affected rows.
  DRENMOR_PROGRAMS_DOOR std::uint64_t Execute(std::string_view sql) {
    return execute(sql, Door::Program);
  }
  // Runs several statements, each ended by ";" (the last one may be left without), in one
  // request. The server stops at the first failing statement, whose error is raised. Returns
  // the affected rows of the last statement; LastInsertId() is that of the last statement.
  // Only for statement texts the program builds itself (see the rule above), never for a
  // text a value can steer.
  DRENMOR_PROGRAMS_DOOR std::uint64_t ExecuteBatch(std::string_view sql) {
    return executebatch(sql, Door::Program);
  }
  // Runs a LOAD DATA LOCAL INFILE statement that reads the file at path. Local infile is
  // switched on for this call only, and the connector's local-infile handler hands over that
  // one file (compared by its real path): a request for any other file is refused. Returns
  // the affected rows; raises SqlError.
  DRENMOR_PROGRAMS_DOOR std::uint64_t ExecuteLocalInfile(std::string_view sql,
                                                         const std::string& path) {
    return executelocalinfile(sql, path, Door::Program);
  }
  // Runs one statement that returns rows and holds them all (a second statement is refused as
  // by Execute). A statement without a result fails (after it ran) with "Cursor not returned
  // from query".
  DRENMOR_PROGRAMS_DOOR SqlResult Query(std::string_view sql) { return query(sql, Door::Program); }
  std::uint64_t LastInsertId() const;
  // A prepared statement; its executions come through the door it was prepared through.
  DRENMOR_PROGRAMS_DOOR std::unique_ptr<SqlStatement> Prepare(std::string_view sql) {
    return prepare(sql, false, Door::Program);
  }
  // The statement prepared once in this session (per door) and kept for reuse; Connect,
  // Reconnect, Close and a statement that defines tables drop them, so a new session prepares
  // them anew. The reference holds until then, or until the kept statements are dropped because
  // too many different ones were asked for: use it at once (a statement let go while it runs is
  // freed once its run ends, never under it).
  DRENMOR_PROGRAMS_DOOR SqlStatement& Prepared(std::string_view sql) {
    return prepared(sql, Door::Program);
  }
  // Statements kept by Prepared.
  std::size_t PreparedCount() const { return prepared_.size(); }

  // The step of the last statement sent on this connection (each statement its own, of a batch
  // each): what a data set read or wrote at a step may have changed when the transaction's
  // ticket says so (SqlTransactionTicket::ChangedSince). No request.
  [[nodiscard]] std::uint64_t Step() const { return tx_.Step(); }

  // ---- The session ----
  // The character set the session reads statement text in, as the server last reported it.
  [[nodiscard]] std::string SessionCharacterSet() const;
  // The session takes backslashes in quoted texts literally (NO_BACKSLASH_ESCAPES), as its
  // sql_mode is reported (read back where the server reports nothing); on a server that reports
  // no variables, as the status flag of the last answer says.
  [[nodiscard]] bool NoBackslashEscapes() const;
  // The session reads "..." as a name (ANSI_QUOTES), the same way.
  [[nodiscard]] bool AnsiQuotes() const;
  // Puts the connection's own character set back (SET NAMES latin1) when a statement changed
  // the session's: one request then, none otherwise. Raises SqlError.
  void RestoreCharacterSet();
  // Asks the server the session's character sets and follows them, as a report of a change
  // would have it followed: for a script's statement, when the script may have switched the
  // session's reports off. One request. Raises SqlError.
  void AskCharacterSet();
  // The session works in autocommit: the status flag of the last answer (whatever set it); without
  // a session, or before its give-back, what the program set (on where it set none).
  [[nodiscard]] bool Autocommit() const;
  void SelectDatabase(const std::string& name);
  // The session's current database as the server last said it (a USE included), without a
  // request; empty when none is selected.
  std::string CurrentDatabase() const;

  // What a script found on the session as it began (BeginScript).
  struct ScriptStart {
    // A unit of the program's was open, or lost and not ended yet, as the script began: the
    // script's put-back never ends it.
    bool CallersTransaction = false;
    bool Autocommit = true;  // the session's autocommit as the script began
    std::string Database;    // the server's bytes; empty when none was selected
    SqlSession::Snapshot Session;
    std::uint64_t Unplain = 0;  // statements that may change the session, counted so far
  };
  // Before a script runs on this session. No request.
  [[nodiscard]] ScriptStart BeginScript();
  // After a script ran on this session: what the script set ends with it, in one request: the
  // session tracking set up at connect (a script may have switched it off), autocommit,
  // sql_mode, time_zone, the isolation level, every other setting the script changed and the
  // character sets as they were when it began (as a new session has them where the program had
  // set none), and the database that was current then (one request more, only when the script
  // chose another). Nothing is sent when the script ran only statements that leave the session
  // as it was and left no transaction open. A transaction the script left open is rolled back
  // first (in the same request), as the server does when a client's session closes, and the
  // answer says so; a transaction of the program's (open as the script began, lost since, or the
  // program's unit under autocommit off) and its loss are left as they are. Nothing is sent
  // while the session is lost: the session made again is given what the program had as the
  // script began. Raises SqlError.
  struct ScriptEnd {
    bool RolledBack = false;  // the script left a transaction open; it was rolled back
  };
  [[nodiscard]] ScriptEnd RestoreSessionAfterScript(const ScriptStart& start);

  // ---- The transaction (sqltransaction.h) ----
  // A transaction is open on the session (false once the session or the transaction is lost).
  bool InTransaction() const;
  // A transaction was open when the session was lost, or the server undid it (or, with
  // autocommit off, the statement that began it was lost in flight).
  bool TransactionLost() const { return tx_.Lost(); }
  // The server undid the transaction while the session stays (a deadlock, for example).
  bool TransactionUndone() const { return tx_.Lost() && !tx_.LostWithSession(); }
  // A transaction of the program's stands: open, or lost and not yet ended by the program.
  bool TransactionStands() const { return InTransaction() || TransactionLost(); }
  // A statement whose work the library does not see (a CALL, an EXECUTE) committed the unit, and
  // the program has not ended the unit since: its ROLLBACK fails (see the
  // rules above Execute). No request.
  bool TransactionEndedUnseen() const { return tx_.CommittedInside() != nullptr; }
  // What a statement is refused with while TransactionLost() holds: outcome TransactionGone
  // where the transaction is rolled back, Lost where its end is not known (sqltransaction.h).
  [[nodiscard]] SqlError TransactionLostError() const { return tx_.LostError(); }
  // Raises TransactionLostError() while TransactionLost() holds (the program is then told).
  void RefuseLostTransaction() const;
  // Ends the lost-transaction state as a ROLLBACK would (for a writer that owned the lost
  // transaction): nothing is sent unless the server might still hold it.
  void EndLostTransaction();
  // The open transaction is a write unit's own (db/writeunit.h), which the unit undoes whole
  // when a write of it fails: an apply inside it needs no savepoint of its own. Marked by the
  // unit when it opens the transaction; it ends with the transaction (COMMIT, ROLLBACK, the
  // session or the transaction lost) or when the unit clears it.
  void MarkUnitTransaction(bool unit) { tx_.MarkUnit(unit && InTransaction()); }
  bool UnitTransaction() const { return tx_.Unit() && InTransaction(); }
  // For a writer inside a caller's transaction that cannot undo what it wrote there: the
  // transaction is refused as one the server undid, with this reason, until the caller ends
  // it (its ROLLBACK is sent; a COMMIT sends a ROLLBACK and fails). Nothing when none is open.
  void AbandonTransaction(const std::string& reason);
  // The program owns the transaction the library's writes go into: one is open (or lost and not
  // ended yet), or the session works with autocommit off, where the program's next unit opens
  // with the next statement. The library then begins and commits no transaction of its own, but
  // while it writes for itself (ForItself) outside an open transaction.
  [[nodiscard]] bool ProgramOwnsTransaction() const {
    return InTransaction() || tx_.Lost() || (forself_ == 0 && (!Autocommit() || !session_.ProgramAutocommit()));
  }
  // A savepoint other than a data set's apply's own may stand in the open transaction: made in it
  // by a statement's words, or perhaps inside a procedure or a text not known (sqltransaction.h).
  // No request.
  [[nodiscard]] bool SavepointsMayStand() const { return InTransaction() && tx_.SavepointsMayStand(); }
  // Changes whenever a transaction this connection saw open has ended, once the answer shows
  // it. No request.
  std::uint64_t TransactionSerial() const { return tx_.Serial(InTransaction()); }
  // The ticket of the open transaction (made when first asked, one per transaction), for a
  // writer that will need to know how the transaction ended; nullptr when none is open.
  [[nodiscard]] std::shared_ptr<SqlTransactionTicket> Transaction() {
    return tx_.Ticket(InTransaction());
  }
  // How the ticket's transaction ended, as the answers showed it; nullopt while it stands
  // (sqltransaction.h). Asking changes nothing. No request.
  [[nodiscard]] std::optional<TransactionEnd> TransactionOutcome(const SqlTransactionTicket& t) const {
    return t.End();
  }
  // For a writer that learned from the server how its own transaction ended (a COMMIT whose
  // answer was lost, asked by what it wrote): an end said Unknown becomes how.
  static void NoteOutcome(SqlTransactionTicket& t, TransactionEnd how) {
    SqlTransaction::NoteOutcome(t, how);
  }

  // Nothing a borrower holds crosses into a unit of the program. A unit of the program begins
  // with a statement sent for it that opens a transaction or may open one (START TRANSACTION,
  // BEGIN, a CALL, an EXECUTE, a prepared statement that may), or that sets autocommit, and with
  // autocommit off, with any statement sent for it while no transaction is open. Before such a
  // statement is sent, every borrower lent this connection writes what it holds
  // (SqlBorrower::WriteBeforeUnit), as a unit of the library's own (ForItself); when one cannot,
  // the statement is not sent and fails (not run) with the reason. Nothing is asked when nothing
  // is lent, and no request is added while nothing is held. The library's own units
  // (StartOwnTransaction), its own bookkeeping and the writes of borrowers themselves begin no
  // unit of the program.
  void Lend(SqlBorrower* b);
  void Unlend(SqlBorrower* b);
  // While it stands the library writes for itself (held changes written before a unit of the
  // program, a close, a store's end): in either autocommit mode its writes are units of their
  // own, opened and committed by the library, and join no unit of the program. With autocommit
  // off a read of the library's own may open a transaction: when the outermost scope ends, a
  // transaction that was not open as it began holds only the library's own work and is
  // committed (a failure is logged), and one that was lost with its session meanwhile is ended
  // (nothing of the program's went with it, so nothing is refused for it). A savepoint made
  // since the last end (a write unit's inside the program's unit, before the server shows a
  // transaction open) is a unit of the program's begun: the scope's work is in it.
  class ForItself {
   public:
    explicit ForItself(SqlConnection& c)
        : c_(c), open_(c.TransactionStands() || (!c.Autocommit() && c.tx_.SavepointsMayStand())) {
      ++c_.forself_;
    }
    ~ForItself();
    // A transaction of the program's was open (or lost and not ended) as the scope began: the
    // scope's work neither commits nor ends it.
    [[nodiscard]] bool ProgramsTransaction() const { return open_; }
    ForItself(const ForItself&) = delete;
    ForItself& operator=(const ForItself&) = delete;

   private:
    SqlConnection& c_;
    bool open_;
  };
  [[nodiscard]] bool WritingForItself() const { return forself_ > 0; }
  // Opens a transaction of the library's own (START TRANSACTION, with first after it in the same
  // request when given): no unit of the program begins with it. Returns first's affected rows.
  std::uint64_t StartOwnTransaction(std::string_view first = {});

  // The markers of the library's own applies: the table that holds them, qualified by its
  // database: `<current database>`.`jarapplymarks` (Token CHAR(32) key, Made DATETIME), made
  // ready first (PrepareMarkers). Empty when no marker can be kept. Raises only for a lost
  // connection.
  [[nodiscard]] std::string ApplyMarkTable();
  static constexpr const char* ApplyMarkTableName = "jarapplymarks";
  // The markers' table of the session's current database as SQL names it; empty without one.
  // No request.
  [[nodiscard]] std::string MarkTableSql() const;
  // Makes the markers' table of the current database ready, once per session and database and
  // outside a transaction only (nothing is done inside one): made when it is missing and the
  // account may create it; markers older than seven days removed (read without a lock, then
  // removed by their keys, so the removal never waits for another workstation; a removal that
  // fails is logged and marking goes on). False when no marker can be kept there (no current
  // database, or the table is missing and cannot be made): said once in the log, naming the
  // table and scripts/labtables.sql. A refusal stands for later sessions of this connection
  // until a session finds the table there. One request on a good day. Raises SqlError for a lost
  // session.
  bool PrepareMarkers();
  // The current database keeps no markers: the table or a marker was refused for good (no such
  // table, no right on it). No request.
  [[nodiscard]] bool MarkersRefused() const;
  // The markers' table was found gone after it was made ready (another workstation dropped it):
  // the next PrepareMarkers makes it ready again. No request.
  void MarkersGone() { tx_.MarkersOf(CurrentDatabase()).prepared = false; }

  // ---- The catalogue ----
  // Names of the tables and views of the current database.
  std::vector<std::string> TableNames();
  bool TableExists(std::string_view name);  // case-insensitive
  // Indexes of a table from SHOW INDEX, in the server's order; empty when the table cannot
  // be read. Kept until a statement that defines tables runs on this connection or refresh is
  // asked.
  std::vector<SqlIndexDef> Indexes(const std::string& table, bool refresh = false);

  // What this connection object has asked of the server since it was made (over all its
  // sessions), and what every connection of the process has.
  const SqlTraffic& Traffic() const { return traffic_; }
  static SqlTraffic ProcessTraffic();

  // Server warnings and other notes of the engine go here; without a logger, to stderr.
  void SetLogger(Logger logger) { logger_ = std::move(logger); }
  const Logger& GetLogger() const { return logger_; }
  void Log(const std::string& line) const;
  // Sees the text of every statement sent as text or prepared (before conversion); a statement
  // kept by Prepared at each execution.
  void SetTracer(Logger tracer) { tracer_ = std::move(tracer); }
  const Logger& GetTracer() const { return tracer_; }
  // Warnings of the last statement ("Warning 1265: Data truncated ...").
  const std::vector<std::string>& LastWarnings() const { return warnings_; }

  // Program text (UTF-8) as the bytes of the character set the session reads statements in:
  // what a statement holding the text sends. Raises SqlError for a character that character
  // set cannot carry. Used by sql::str.
  [[nodiscard]] std::string SessionBytes(std::string_view text) const { return tosession(text); }

  // UTF-8 text to the connection's bytes; raises SqlError for a character latin1 cannot
  // carry. Invalid UTF-8 bytes are taken as Windows-1252 characters (they survive as bytes).
  static std::string ToBytes(std::string_view utf8);
  // The connection's bytes to UTF-8.
  static std::string ToText(std::string_view bytes);

 private:
  friend class SqlStatement;
  // Defined by the tests only, for texts the library never sends (see tests/support).
  friend struct SqlConnectionTestAccess;

  using statement = SqlSending;
  using sessionstate = SqlSessionState;

  // A statement on its way, with what its reading says.
  [[nodiscard]] static statement fromfacts(sql::sqlfacts facts);
  // The settings a statement assigns, with the constants it gives them (sqlfacts::values).
  struct asked {
    std::vector<std::string> assigns;
    std::vector<std::pair<std::string, std::string>> values;
    std::optional<bool> autocommit;
    std::string by = "a statement of the session's";  // names it where autocommit differs after it
  };

  struct ownscope;

  // ---- Sending ----
  st_mysql* handle() const;  // raises the "Closed " error when not connected
  void closehandle();
  void connectsession(const SqlConnectParams& params);
  // The statement's bytes and reading (one statement unless batch).
  [[nodiscard]] statement readtext(std::string_view sql, bool batch);
  // Before a statement goes out (either path): what refuses it, what is given back first, the
  // unit it begins, what its reading resolves to; then traced and counted as sent.
  void beforesend(statement& st, bool prepared, std::string_view trace, Door door);
  // Before a request goes out: a session the server ended since its last answer is seen on the
  // socket without a request, and known lost as if a statement had failed, though nothing was
  // sent. No request.
  void checksession();
  // Before any statement: a session lost is made again (SetRestoreLostSession) and what the
  // program set is given back. beside: for a read beside a transaction of the program's lost
  // with its session (readsbeside), which is made again all the same; what the program set
  // waits for the program's end of that transaction.
  void restorebefore(bool beside = false);
  void runtext(statement& st, std::string_view sql, Door door);
  // The statements of either door (Through).
  std::uint64_t execute(std::string_view sql, Door door);
  std::uint64_t executebatch(std::string_view sql, Door door);
  std::uint64_t executelocalinfile(std::string_view sql, const std::string& path, Door door);
  SqlResult query(std::string_view sql, Door door);
  std::unique_ptr<SqlStatement> prepare(std::string_view sql, bool kept, Door door);
  SqlStatement& prepared(std::string_view sql, Door door);
  // After a statement ran (each answer read; more answers read and dropped): its reports, the
  // warnings, the transaction (for a statement whose work is not seen, the counts of ends around
  // it), what it leaves, and what the library reads for itself.
  void afterstatement(const statement& st);
  void readwarnings();
  // Lets the kept statements go (a definition, too many kept, the session closed); those running
  // now are freed when their run ends.
  void dropkept();
  void sweepretired();
  // What a request carries for the transaction (sqltransaction.h).
  [[nodiscard]] SqlTransaction::Sending sending(const statement& st) const;
  // The session's counts of ends (see witnessed): explicit commits, explicit rollbacks,
  // statements that commit implicitly, and statements that may or may not have (maintenance).
  struct endcounts {
    std::uint64_t commits = 0;
    std::uint64_t rollbacks = 0;
    std::uint64_t implicit = 0;
    std::uint64_t maybe = 0;
  };
  // What one read of them gives, with whether a transaction is open after it, and whether the
  // unit's marker is still there (none: no marker was read).
  struct endsread {
    bool intransaction = false;
    endcounts counts;
    std::optional<bool> marked;
  };
  // A statement whose work is not seen on its way: the counts before it (none when they could
  // not be read), autocommit and the unit as they stood, and what names it in the words.
  struct witnessing {
    std::optional<endcounts> before;
    bool autocommit = true;
    bool open = false;
    std::string where;
    bool marked = false;   // the unit's marker was written before it: read after it
    bool pending = false;  // the reads after it went out with it (their answers are due)
  };
  // After a watched statement (or before a prepared one): the counts and the marker (sent now,
  // in one round trip, unless they went out with it), then the read transaction the marker's
  // read opened with autocommit off is ended; the counts are carried to the next statement
  // watched. None when the counts cannot be read (a session lost meanwhile is noted).
  std::optional<endsread> readafter(const witnessing& w);
  // The text path: the read of the counts before the statement (when none is carried), the
  // statement and the reads after it sent together; the read's answer read, then the
  // statement's first answer (those of the reads after it are read by readafter).
  void sendwatched(const statement& st);
  // Writes the unit's marker (a row of the markers' table, inside the unit) before the unit's
  // first watched statement or savepoint: gone after a statement, the server or the statement
  // rolled the unit back, whatever the counts say. Nothing when one is written, none can be
  // kept, or the table is held by another (then the counts alone tell). One request.
  void markunit();
  // Whether the server holds a transaction now (SELECT @@in_transaction); none when it cannot
  // be read. One request.
  [[nodiscard]] std::optional<bool> serverholds();
  // After a statement whose work is not seen went through (failure: none) or failed: the counts
  // now against those before it. Where one moved the statement ended the unit: committed, the
  // unit is ended so (SqlTransaction::CommittedUnseen); rolled back or not known, it is lost as
  // one the server undid; where none did the unit goes on. For a failure, the error to raise
  // when the unit ended (none: the statement's own).
  std::optional<SqlError> witnessed(const witnessing& w, const SqlError* failure);
  void count(std::uint64_t statements, std::uint64_t prepares, std::uint64_t roundtrips);
  [[noreturn]] void fail(st_mysql* h);
  [[noreturn]] void failstmt(st_mysql_stmt* s);

  // ---- Failures and the transaction ----
  // Records what a failure says of the session and of its transaction; returns the error to
  // raise, with its outcome. No answer of the server may be pending (it may ask the server). A
  // lost session met by a request that went out says so: the server may have run it.
  SqlError noted(SqlError e, bool sent = true);
  // The session was found lost: noted as the server no longer holding it. inflight: what the
  // statement lost in flight asked of the settings (given back as asked).
  void sessiongone(bool open, const asked* inflight = nullptr);
  void losetransaction(const SqlError& reason, bool rollbackdue, bool notknown = false);
  // The session goes on purpose (closed, or made again) with a transaction open on it: lost with
  // it, refused until the program ends it (how: "closed", ...).
  void losewithsession(const char* how);
  // The server's transaction status as the connector last read it.
  [[nodiscard]] bool serverintransaction() const;
  // A ROLLBACK that ends the lost-transaction state with nothing to send: true; a COMMIT ends
  // it and raises. Each as the statement asks for it (asks), but a statement that commits
  // implicitly by its own words: refused as any other.
  bool endslosttransaction(const statement& st);
  // A read of the library's own (ForItself: the data module's open; one SELECT, SHOW or DESCRIBE
  // that assigns and leaves nothing) while a transaction of the program's is lost with its
  // session: nothing of that transaction is on the server, so the read goes out beside it, on a
  // session made again here (without what the program set: that comes back once the program has
  // ended its transaction); so does one while a transaction the server undid is refused, where
  // the server holds nothing and the read opens nothing (autocommit). The program's statements
  // stay refused.
  [[nodiscard]] bool readsbeside(const sql::sqlfacts& f);
  // The end a statement asks for (sql::sqlfacts::asks), one that ends the unit on every path
  // and leaves no transaction open: its words' or those of what it runs as written, that of the
  // text of the user variable an EXECUTE IMMEDIATE runs (read as it went out), that of the
  // statement an SQL prepared statement was made from, or a commit for a SET that turns
  // autocommit on while it is off. A CALL asks for none, whatever its procedure's body says.
  [[nodiscard]] sql::sqlend asks(const statement& st) const;
  // Of one reading: its words' end, or a commit for a SET that turns autocommit on while off.
  [[nodiscard]] sql::sqlend asksof(const sql::sqlfacts& f) const;
  // Markers are refused for good for the current database: said once, with the reason.
  void refusemarks(const std::string& why);
  // Before a statement that begins a unit of the program: what the borrowers hold is written
  // first (Lend). Raises SqlError (not run) when it cannot be.
  void beforeunit();

  // ---- The session's state (sqlsession.h) ----
  // The reports of one answer.
  void noteanswer(const statement& st);
  // The settings a statement only scopes (sqlfacts.h): out of what it assigns where it scoped
  // them itself; those it (or what it runs) also assigns are out of its scopes.
  void onlyscoped(statement& st) const;
  // A procedure as the session knows it: what its body assigns and leaves, read once per
  // procedure and session (where the account may not read it, learned by comparing the session
  // around its first call in the session).
  struct procedure {
    sql::sqlbody body;
    bool readable = false;  // its whole body was read
    bool learned = false;   // the settings it changes were learned
    std::uint64_t unit = 0; // the TransactionSerial() it was read in
  };
  // The procedure a CALL names as written, by its key (database.name, lower case).
  std::pair<std::string, const procedure&> procedureof(const std::string& written, int depth = 0);
  // The session now, for a statement the library cannot read: its settings (name in lower case
  // to value), its user variables, and its temporary tables and prepared statements as counted;
  // none when it cannot be read.
  std::optional<sessionstate> sessionnow();
  // What a statement that runs others (CALL, EXECUTE) resolves to.
  void resolve(statement& st);
  // A read the library makes for itself after a statement: none when it fails (logged; the
  // statement's success stands).
  std::optional<SqlResult> readforitself(const std::string& query, const char* what);
  // After the statement: the settings it assigned that the server does not report (for a
  // statement whose text is not known, what changed of all of them), and whether the named
  // locks it took or released are held.
  void readback(const statement& st);
  void followcharsets(const std::string (&values)[3]);
  // Sets again what the program had set, in one request, before the first statement sent on a
  // session made again (outside a lost transaction of the program's, which refuses it first).
  void applygiveback();
  // Raises the refusal due before a statement goes out: through the program's door once, and
  // then it is spent; through the library's door once for the library, leaving it due for the
  // program.
  void refuseheldlost(Door door);
  [[nodiscard]] ScriptEnd putback(const ScriptStart& start);
  // How the server reads this session's statement bytes.
  [[nodiscard]] sql::sqlreading reading() const;
  // Program text (UTF-8) as the bytes of the session's character set; raises SqlError.
  [[nodiscard]] std::string tosession(std::string_view text) const;
  // The connection's latin1 bytes of a bound value as the session's character set takes them.
  [[nodiscard]] std::string valuetosession(std::string_view bytes) const;
  // Text columns that arrived in another character set than latin1, read into latin1 bytes.
  void tolatin1(SqlResult& result) const;

  st_mysql* mysql_ = nullptr;
  SqlConnectParams params_;
  bool hasparams_ = false;
  bool sessionlost_ = false;     // the server no longer holds the session
  bool restorelost_ = false;     // SetRestoreLostSession
  bool restoredue_ = false;      // the session was lost, not closed on purpose
  std::string lostdatabase_;     // the current database when it was lost (server bytes)
  bool mariadb_ = false;         // the server reports every variable
  bool tracksvariables_ = false;  // the server reports changed variables (MariaDB, MySQL 5.7)
  SqlSession session_;
  SqlTransaction tx_;
  std::map<std::string, procedure> procedures_;  // procedures called this session
  // The settings the last statement scoped: the server reports each again with the next answer
  // (the session's own value put back), which is no change that answer's statement made.
  std::vector<std::string> scopedbefore_;
  std::vector<SqlBorrower*> borrowers_;
  int forself_ = 0;           // ForItself scopes standing
  bool startingown_ = false;  // StartOwnTransaction sends its START
  // The connection's own work is running (a read of its own, a give-back, a put-back): it begins
  // no unit of the program, and a refusal due waits for a statement of the caller's.
  int ownwork_ = 0;
  int scripts_ = 0;            // scripts running (BeginScript to RestoreSessionAfterScript)
  std::uint64_t unplain_ = 0;  // statements of scripts that may change the session
  Logger logger_;
  Logger tracer_;
  std::vector<std::string> warnings_;
  std::map<std::string, std::vector<SqlIndexDef>> indexcache_;
  std::map<std::string, std::unique_ptr<SqlStatement>, std::less<>> prepared_;
  // Kept statements let go while they ran: freed once their run ends.
  std::vector<std::unique_ptr<SqlStatement>> retired_;
  // The counts of ends as last read, while nothing sent since may have moved them.
  std::optional<endcounts> ends_;
  // The statement whose work is not seen in flight, its counts to be compared once it is through.
  std::optional<witnessing> witness_;
  // The marker of the unit it was written in (markunit), by that unit's TransactionSerial(); no
  // token: a savepoint of the program's came first, and no marker is written in that unit.
  struct unitmarker {
    std::uint64_t serial = 0;
    std::string token;
    std::string table;  // the markers' table it went into, as SQL names it
  };
  std::optional<unitmarker> marker_;
  // The settings the statement in flight asks for: what a session made again is given when it
  // is lost in flight.
  asked asked_;
  SqlTraffic traffic_;
};

}  // namespace platform
