// The connection to a MySQL/MariaDB server over MariaDB Connector/C, with the result sets the
// data set engine (sqldataset.h) holds and the prepared statements it applies changes with.
//
// RULE FOR EVERY STATEMENT BUILT AS TEXT: no value reaches SQL text except through the helpers
// of sqlhelpers.h (sql::ident, sql::str, sql::likeprefix, sql::num, sql::bytes) or as a bound
// parameter of a prepared statement. Identifiers from data are quoted with sql::ident, texts
// with sql::str, LIKE prefixes with sql::likeprefix, numbers with sql::num. Program constants
// and administrator configuration are the only raw SQL.
//
// Decisions this connection makes once, the same on every server:
// - Character set: the connection speaks latin1 (Windows-1252, as MariaDB's latin1 is), the
//   character set of the tables the library creates. The program's text is UTF-8; the engine
//   converts at the boundary: statement text and assigned values from UTF-8 to latin1 bytes,
//   values read back from latin1 to UTF-8. A character latin1 cannot carry (for example
//   U+03A9) is refused with a clear SqlError before anything is sent, never replaced. "£",
//   "é" and "€" round-trip. Raw bytes (AsBytes/SetBytes, sql::bytes) pass unconverted, so
//   UTF-8 stored byte for byte in latin1 columns reads back as it was written. Columns of
//   other character sets are converted by the server to latin1 when read; characters outside
//   latin1 in such columns are not representable on this connection.
// - The session as the server reports it: a statement (a script's SET NAMES, for example) may
//   change the session's character set; the server says so with its answer (session tracking
//   of character_set_client, _connection and _results) and the connector takes the client's
//   one from it. Text is then sent in the character set the session expects (latin1 as above;
//   utf8mb3 and utf8mb4 as UTF-8, ascii as ASCII; a character the session's cannot carry, or
//   a character set the connection cannot write, is refused before anything is sent), and
//   values the server sends are read in the character set each column arrives in and held as
//   the connection's latin1 bytes (a character latin1 cannot hold reads as "?", as the server
//   itself gives it to a latin1 session). Bound values follow the same way. No request is
//   added for it; RestoreCharacterSet puts the connection's own character set back. Likewise
//   the backslash and quote modes come from the status flags of every answer
//   (NoBackslashEscapes, AnsiQuotes): the one-statement check, the script reader and the
//   quoting helpers of sqlhelpers.h follow them. After a script ran on the session,
//   RestoreSessionAfterScript puts back what the library's writes rely on.
// - sql_mode: set at connect to "NO_ENGINE_SUBSTITUTION": no ANSI_QUOTES (a script may set it;
//   the helpers then quote in single quotes), no NO_BACKSLASH_ESCAPES (the escapers use
//   backslashes unless a script sets it), and not
//   strict, because the library writes '' into numeric columns (script export and import);
//   the server then zeroes and reports a warning. A text longer than its column is refused by
//   the data set engine before it is sent (sqldataset.h). Every warning the server reports for
//   a statement is fetched and written to the connection's log (SetLogger).
// - The connector's automatic reconnection is off. A lost connection surfaces as an SqlError
//   whose message contains "gone away" or "Lost connection" (LostConnection() is true). Using
//   a connection that is not open fails with a message that contains "Closed ".
// - The connection knows its session as the server has it. Once a call fails with a
//   lost-connection number the session is gone: Connected() and InTransaction() are false at
//   once, and every statement fails as lost until Reconnect. When a transaction was open then
//   (not a COMMIT or ROLLBACK in flight), the transaction is lost with its session:
//   TransactionLost() is true and every statement is refused with "The transaction was lost
//   with its session", across a Reconnect too, until the caller ends the transaction: a
//   ROLLBACK ends the state (nothing is sent; there is nothing left to undo), a COMMIT fails
//   with that reason and ends it too. So a statement of a caller's unit never runs on its own
//   on a new session, and a caller's COMMIT never succeeds after part of its unit vanished.
// - The transaction as the server has it after a failed statement: the server may end a
//   transaction on a failure while the session stays (a deadlock always does; a lock wait
//   timeout does when it waited for a row lock and the server rolls back on timeout; a table
//   or metadata lock wait leaves it). After a statement fails inside an open transaction the
//   connection knows which: a deadlock ends it; a failure that undoes its statement alone (a
//   duplicate key, a value or name refused, a trigger's SIGNAL) leaves it; for any other
//   failure, a lock wait timeout included every time, the server is asked (SELECT
//   @@in_transaction): one request after such a failure inside a transaction, none on a good
//   day. A transaction the server undid is handled as one lost with its session:
//   TransactionLost() is true, InTransaction() false, and every statement is refused with
//   "The transaction was undone by the server: " and the failure's message (the failure's
//   number as its number) until the caller ends it; a ROLLBACK ends the state, a COMMIT fails
//   with that reason and ends it too. The caller's ending statements are read as the server
//   reads them (sql::sqlwords: comments, executable comments, any case), in the server's
//   whole grammar: COMMIT [WORK] [AND [NO] CHAIN] [[NO] RELEASE] fails (a releasing one
//   still ends the session); ROLLBACK [WORK] ends the state without a request, and with AND
//   CHAIN or RELEASE (AND NO CHAIN RELEASE too) it is sent, so the chained transaction is
//   opened on the server (or the session released); ROLLBACK [WORK] TO [SAVEPOINT] name is
//   refused like any other statement, and so is a text the server would refuse (a word too
//   many, an unclosed comment, a second ";"). When the server cannot tell, the ending
//   ROLLBACK is sent (a COMMIT then sends a ROLLBACK in its place), so nothing of the
//   transaction is left open on the session.
// - When a transaction ended: from the server's answers, not from a statement's spelling. The
//   status flag says whether one is open; on MariaDB the session also reports the
//   transaction's state (session_track_transaction_info, set at connect), which shows an end
//   that opened the next one at once (a ROLLBACK AND CHAIN inside a CALL, an EXECUTE
//   IMMEDIATE, a SET STATEMENT ... FOR). An end counts only when the statement ran: a text the
//   server refuses ends nothing. How an end counts is one rule (endcounted): a COMMIT, a START
//   and a statement that commits implicitly are commits, a ROLLBACK is a rollback, and any
//   other end (a COMMIT or ROLLBACK inside a CALL, an EXECUTE, an EXECUTE IMMEDIATE, a SET
//   STATEMENT ... FOR, a prepared statement, a COMMIT whose answer was lost, a session lost
//   while a statement that may end the transaction was in flight) is not named: Unknown, which
//   every part of the library reads as not committed. Each statement of a batch is read for
//   the end it makes; the first that ends the transaction names the end. A statement that commits
//   implicitly (DDL, LOCK TABLES, FLUSH, ...) and then fails, whatever its error (a missing
//   table or column, a duplicate or orphan row, a refused right), may have committed the
//   transaction before it ran: the server is asked (an error answer carries no state), and
//   when it holds no transaction, the transaction is ended as committed, never "undone", and
//   the caller's COMMIT answers ok. TransactionSerial, Transaction and TransactionOutcome give
//   writers what they need of it: the end is kept in the transaction's ticket, by whatever
//   holds it, for as long as it holds it.
// - A session the server ended since its last answer (its idle limit, a KILL, a restart) is
//   seen on the socket before the next request goes out, without a request: nothing of that
//   statement was sent, and with SetRestoreLostSession it runs once on the session made again.
//   A session lost while a statement ran says so in its error ("the session was lost while the
//   statement ran; the server may have run it"); the connection never sends that statement
//   again on its own.
// - CLIENT_FOUND_ROWS: an UPDATE reports the rows it found, so an update to equal values
//   counts as done and 0 rows means the row is gone or changed.
// - Requests: every statement sent as text, every prepare and every execution of a prepared
//   statement waits for the server's answer (one round trip each); Traffic() counts them.
//   The session runs one statement per request: it is opened without the server's
//   multi-statement option, and Execute and Query refuse a text that holds a second
//   statement before anything is sent (the check reads the bytes the server gets, comments
//   and quotes as the server reads them: sql::readsql; a prepared statement is one statement
//   by the server's own rule). No first word exempts a text, so the library sends no trigger
//   or procedure body with statements of its own. Only ExecuteBatch sends several
//   statements, so that a transaction's first statements travel together: it turns the
//   option on for its own request and off after it, the three requests sent together and
//   answered in order (still one round trip).
// - Prepared(): statements a caller sends again and again are prepared once per session and
//   kept; Connect, Reconnect and Close drop them, so a new session prepares them anew. A DDL
//   statement drops them too (the server would prepare them again anyway).
// - ProductName() is "MySQL" for MariaDB too (the server speaks the MySQL protocol), so rules
//   that test for MySQL above 5.0 keep working; ProductVersion() is the server's own text.
// - The standard loopback host is SqlLoopbackHost, "127.0.0.1": Connector/C takes
//   "localhost" as the Unix socket at its compiled-in path, which a private server does not
//   use; TCP to 127.0.0.1 reaches a local server on its port.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlrow.h"

struct st_mysql;
struct st_mysql_stmt;

namespace platform {

namespace sql {
struct sqlreading;
}

inline constexpr const char* SqlLoopbackHost = "127.0.0.1";

// What a failed statement did, decided once where the failure is met (the connection, for
// every statement it sends) and read alike by every store, runner and read of the library:
// - NotRun: the server did nothing: no session, a statement refused before it went out (the
//   first one on a session made again without what the program held, an end still to be
//   read). Nothing changed; held changes stay held and are written later.
// - Refused: the server (or the engine before sending) refused this statement for good: a
//   key, a width, a value, a right, a missing table or column, the syntax. Only the change it
//   carried is cancelled, by name.
// - Passing: the server gave the statement up for a reason that passes (a lock wait, a
//   deadlock outside a transaction, a statement time limit, KILL QUERY, a server or transaction
//   that takes no writes now). Held changes stay held; the transaction is as the server
//   reports it.
// - Lost: the session was lost while the statement ran; the server may have run it.
// - TransactionGone: the transaction the statement belonged to is gone (a deadlock, its
//   session lost, the server undoing it): everything since its start counts as rolled back.
enum class SqlOutcome : std::uint8_t { NotRun, Refused, Passing, Lost, TransactionGone };

// The outcome an error number says by itself, where nothing more is known of the statement: a
// lost session may have run it, a lock wait, a deadlock, a time limit or KILL QUERY passes, a
// session that could not be made (or the refusal of a session made again) ran nothing, and
// anything else is a refusal for good.
SqlOutcome sqloutcomeof(int code, bool lostconnection);
// Its name, for the log ("not run", "refused", ...).
const char* sqloutcomename(SqlOutcome outcome);

// An error of the server, the connector or the engine. Code() is the server's or connector's
// error number, 0 for the engine's own errors.
class SqlError : public std::runtime_error {
 public:
  explicit SqlError(const std::string& message, int code = 0, std::string sqlstate = {},
                    bool lostconnection = false)
      : std::runtime_error(message), code_(code), sqlstate_(std::move(sqlstate)),
        lost_(lostconnection), outcome_(sqloutcomeof(code, lostconnection)) {}
  SqlError(const std::string& message, SqlOutcome outcome, int code = 0, std::string sqlstate = {},
           bool lostconnection = false)
      : std::runtime_error(message), code_(code), sqlstate_(std::move(sqlstate)),
        lost_(lostconnection), outcome_(outcome) {}
  int Code() const { return code_; }
  const std::string& SqlState() const { return sqlstate_; }
  // The connection to the server is lost (killed, timed out, server gone).
  bool LostConnection() const { return lost_; }
  // What the failure did (see SqlOutcome): the one reading every layer branches on.
  SqlOutcome Outcome() const { return outcome_; }
  // The same error with another message (a reason put in front, say), its outcome kept.
  [[nodiscard]] SqlError Retold(const std::string& message) const {
    return SqlError(message, outcome_, code_, sqlstate_, lost_);
  }
  // A script goes on past this failure: the statement was refused for good, or given up for a
  // passing reason that left its transaction as it was (a lock wait, a time limit). After any
  // other outcome (nothing run, a lost session, a transaction gone, a deadlock) it stops.
  [[nodiscard]] bool ScriptGoesOn() const;

 private:
  int code_;
  std::string sqlstate_;
  bool lost_;
  SqlOutcome outcome_;
};

// The outcome of any exception a layer caught: an SqlError's own; anything else is a refusal
// of the engine (nothing it says passes or was lost).
SqlOutcome sqloutcomeof(const std::exception& e);
// The one stop rule of every script runner: SqlError::ScriptGoesOn, a refusal for any other
// exception.
bool sqlscriptgoeson(const std::exception& e);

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

// A prepared statement of a connection; freed with it or when destroyed.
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
  void run(const std::vector<SqlParam>& params);
  SqlConnection& owner_;
  st_mysql_stmt* stmt_;
  int paramcount_;
  std::string text_;  // a kept statement's text, for the tracer
  bool mayend_ = false;  // its text may end a transaction (a prepared COMMIT, CALL, ...)
  bool opensunit_ = false;  // ... or open one, or set autocommit
};

// What connections have asked of the server: statements run (each of a batch counted),
// statements prepared, and requests that waited for an answer (round trips).
struct SqlTraffic {
  std::uint64_t Statements = 0;
  std::uint64_t Prepares = 0;
  std::uint64_t RoundTrips = 0;
};

// How a transaction ended: Committed, RolledBack, or Unknown (its end was named by no
// statement's words: a COMMIT or ROLLBACK inside a procedure, a COMMIT whose answer was lost).
// Every part of the library reads Unknown alike: not known to be committed.
enum class SqlTransactionEnd { Committed, RolledBack, Unknown };

// One transaction a connection saw open, and how it ended once it has: held by whatever waits
// on its end (a data set that read or wrote rows inside it, a write unit), and by the
// connection only while the transaction is open (SqlConnection::Transaction). The connection
// fills the end in as the answers show it and then lets the ticket go, so an end is kept exactly
// as long as something holds its ticket, however many transactions come after.
class SqlTransactionTicket {
 public:
  // The connection's TransactionSerial() while the transaction was open.
  std::uint64_t Serial() const { return serial_; }
  // How it ended; none while it stands (or while no answer has shown its end yet).
  [[nodiscard]] const std::optional<SqlTransactionEnd>& End() const { return how_; }

 private:
  friend class SqlConnection;
  std::uint64_t serial_ = 0;
  std::optional<SqlTransactionEnd> how_;   // none while it stands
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

  // Connects (closing an open connection first): a new connection, which carries nothing of
  // what the program set on an earlier session. Raises SqlError.
  void Connect(const SqlConnectParams& params);
  // Makes the session again with the last parameters (closing the one there is first) and
  // gives back on it what the program set on the one before: autocommit, the isolation level,
  // time_zone, sql_mode, the character sets and (on MariaDB) every other variable the session
  // reported changed, in one request before the first statement sent there (none when nothing
  // was set). What cannot be given back (user variables, temporary tables, named locks
  // of GET_LOCK, LOCK TABLES, statements of PREPARE) is not dropped silently: the first
  // statement sent on the new session is refused (SqlErrSessionStateLost) with a message that
  // says the session was lost and names what went with it; the statement after it runs.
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
  // Closes the connection. A transaction open on it is lost with its session: every statement
  // is refused and a COMMIT fails ("The transaction was lost with its session") until the
  // program ends it, exactly as after any other lost session.
  void Close();
  // The session is open and not known to be lost.
  bool Connected() const;
  // A transaction was open when the session was lost, or the server undid it; see above.
  bool TransactionLost() const { return transactionlost_; }
  // The server undid the transaction while the session stays (a deadlock, for example).
  bool TransactionUndone() const { return transactionlost_ && !lostwithsession_; }
  // What a statement is refused with while TransactionLost() holds.
  [[nodiscard]] SqlError TransactionLostError() const;
  // Raises TransactionLostError() while TransactionLost() holds.
  void RefuseLostTransaction() const;
  // Ends the lost-transaction state as a ROLLBACK would (for a writer that owned the lost
  // transaction): nothing is sent unless the server might still hold it.
  void EndLostTransaction();
  // The open transaction is a write unit's own (db/writeunit.h), which the unit undoes whole
  // when a write of it fails: an apply inside it needs no savepoint of its own. Marked by the
  // unit when it opens the transaction; it ends with the transaction (COMMIT, ROLLBACK, the
  // session or the transaction lost) or when the unit clears it.
  void MarkUnitTransaction(bool unit) { unittransaction_ = unit && InTransaction(); }
  bool UnitTransaction() const { return unittransaction_ && InTransaction(); }
  // For a writer inside a caller's transaction that cannot undo what it wrote there: the
  // transaction is refused as one the server undid, with this reason, until the caller ends
  // it (its ROLLBACK is sent; a COMMIT sends a ROLLBACK and fails). Nothing when none is open.
  void AbandonTransaction(const std::string& reason);
  const SqlConnectParams& Params() const { return params_; }

  std::string ProductName() const { return "MySQL"; }
  std::string ProductVersion() const;  // e.g. "10.11.19-MariaDB-0+deb12u1"
  unsigned long ThreadId() const;      // the server's id of this session (for KILL)
  std::string HostInfo() const;        // how the connection runs (socket or TCP/IP)
  static std::string CharacterSet() { return "latin1"; }
  static std::string SqlMode() { return "NO_ENGINE_SUBSTITUTION"; }
  // The character set the session reads statement text in, as the server last reported it.
  [[nodiscard]] std::string SessionCharacterSet() const;
  // The session takes backslashes in quoted texts literally (NO_BACKSLASH_ESCAPES), as its
  // sql_mode is reported (read back where the server reports nothing); on a server that reports
  // no variables, as the status flag of the last answer says.
  [[nodiscard]] bool NoBackslashEscapes() const;
  // The session reads "..." as a name (ANSI_QUOTES), the same way.
  [[nodiscard]] bool AnsiQuotes() const;
  // The session's sql_mode as the server last reported it (or as read back).
  [[nodiscard]] const std::string& SessionSqlMode() const { return sqlmode_; }
  // Puts the connection's own character set back (SET NAMES latin1) when a statement changed
  // the session's: one request then, none otherwise. Raises SqlError.
  void RestoreCharacterSet();
  // What a script found on the session as it began (BeginScript): whether a transaction of
  // the caller's was open, the current database and what the program had set.
  struct ScriptStart {
    bool CallersTransaction = false;
    bool Autocommit = true;  // the session's autocommit as the script began (status flag)
    std::string Database;  // the server's bytes; empty when none was selected
    std::map<std::string, std::string> Variables;
    std::map<std::string, std::string> CharacterSets;
    std::uint64_t Unplain = 0;  // statements that may change the session, counted so far
  };
  // Before a script runs on this session. No request.
  [[nodiscard]] ScriptStart BeginScript();
  // After a script ran on this session: what the script set ends with it, in one request: the
  // session tracking set up at connect (a script may have switched it off, and with it every
  // later note of a change), autocommit, sql_mode, time_zone, the isolation level and the
  // character sets as they were when it began (as a new session has them where the program had
  // set none), and the database that was current then (one request more, only when the script
  // chose another). Nothing is sent when the script ran only statements that leave the session
  // as it was (queries, writes of rows, table definitions and locks) and left no transaction
  // open. A transaction the script left open is rolled back first, as the server does
  // when a client's session closes (in the same request), and the answer says so; when the
  // caller had a transaction open as the script began, or works with autocommit off, the
  // transaction and autocommit are left as they are. Nothing is sent while the session is lost.
  // Raises SqlError.
  struct ScriptEnd {
    bool RolledBack = false;  // the script left a transaction open; it was rolled back
  };
  [[nodiscard]] ScriptEnd RestoreSessionAfterScript(const ScriptStart& start);
 private:
  [[nodiscard]] ScriptEnd putback(const ScriptStart& start);

 public:
  // Asks the server the session's character sets and follows them, as a report of a change
  // would have it followed: for a script's statement, when the script may have switched the
  // session's reports off. One request. Raises SqlError.
  void AskCharacterSet();
  // The variables the session reports changes of (session tracking), as set at connect; MariaDB
  // reports every variable ("*"), the isolation level (tx_isolation) among them.
  static constexpr const char* TrackedVariables =
      "autocommit,character_set_client,character_set_connection,character_set_results,time_zone,"
      "sql_mode";
  static constexpr const char* TrackedIsolation = "tx_isolation";

  // Runs one statement (a final ";" and comments after it allowed); a text that holds a
  // second statement is refused before it is sent. A result it returns is read and dropped.
  // Returns the affected rows.
  std::uint64_t Execute(std::string_view sql);
  // Runs several statements, each ended by ";" (the last one may be left without), in one
  // request. The server stops at the first failing statement, whose error is raised. Returns
  // the affected rows of the last statement; LastInsertId() is that of the last statement.
  // Only for statement texts the program builds itself (see the rule above), never for a
  // text a value can steer.
  std::uint64_t ExecuteBatch(std::string_view sql);
  // Runs a LOAD DATA LOCAL INFILE statement that reads the file at path. Local infile is
  // switched on for this call only, and the connector's local-infile handler hands over that
  // one file (compared by its real path): a request for any other file is refused. Returns
  // the affected rows; raises SqlError.
  std::uint64_t ExecuteLocalInfile(std::string_view sql, const std::string& path);
  // Runs one statement that returns rows and holds them all (a second statement is refused as
  // by Execute). A statement without a result fails (after it ran) with "Cursor not returned
  // from query".
  SqlResult Query(std::string_view sql);
  std::uint64_t LastInsertId() const;
  // A transaction is open on the session (false once the session is lost).
  bool InTransaction() const;
  // The session works in autocommit, as the program set it: the status flag of the last answer
  // (a script's or a procedure's SET autocommit included, however spelled), and on a session
  // made again whose give-back has not been sent yet, what will be given back. True without a
  // session.
  [[nodiscard]] bool Autocommit() const;
  // The program owns the transaction the library's writes go into: one is open (or lost and not
  // ended yet), or the session works with autocommit off, where the program's next unit opens
  // with the next statement. The library then begins and commits no transaction of its own,
  // but while it writes for itself (ForItself) outside an open transaction.
  [[nodiscard]] bool ProgramOwnsTransaction() const {
    return InTransaction() || transactionlost_ || (forself_ == 0 && !Autocommit());
  }

  // Nothing a borrower holds crosses into a unit of the program. A unit of the program begins
  // with a statement sent for it that opens a transaction or may open one (START TRANSACTION,
  // BEGIN, XA START, a CALL, an EXECUTE, a prepared statement that may), or that sets autocommit,
  // and with autocommit off, with any statement sent for it while no transaction is open. Before
  // such a statement is sent, every borrower lent this connection writes what it holds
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
  // committed (a failure is logged).
  class ForItself {
   public:
    explicit ForItself(SqlConnection& c)
        : c_(c), open_(c.InTransaction() || c.TransactionLost()) {
      ++c_.forself_;
    }
    ~ForItself();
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
  // Changes whenever a transaction this connection saw open has ended (a COMMIT or ROLLBACK
  // in any spelling or inside a procedure, an implicit commit, the server undoing it, its
  // session lost), once the answer shows it: a writer that keeps changes of a caller's
  // transaction pending tells by it whether that transaction still stands. No request is made
  // for it.
  std::uint64_t TransactionSerial() const;
  // The ticket of the open transaction (made when first asked, one per transaction), for a
  // writer that will need to know how the transaction ended; nullptr when none is open. No
  // request.
  [[nodiscard]] std::shared_ptr<SqlTransactionTicket> Transaction();
  // How the ticket's transaction ended; nullopt while it stands. The words of a plain COMMIT
  // (also an implicit one: a DDL statement, LOCK TABLES, a START TRANSACTION in an open one) say
  // Committed, of a plain ROLLBACK, the server undoing it or its session lost while nothing
  // that may end it was in flight say RolledBack. Any other end (a COMMIT or ROLLBACK inside a
  // procedure, an EXECUTE IMMEDIATE, a prepared statement, a SET STATEMENT ... FOR, a COMMIT
  // whose answer was lost, a session lost while a CALL or an EXECUTE ran) is Unknown, unless the
  // writer that sent it learnt it from the server (NoteOutcome). No request.
  [[nodiscard]] std::optional<TransactionEnd> TransactionOutcome(SqlTransactionTicket& t);
  // An Unknown end can no longer turn into another by itself: always false (kept for callers
  // that wait on one).
  [[nodiscard]] static bool MarkPending(const SqlTransactionTicket&) { return false; }
  // For a writer that learned from the server how its own transaction ended (a COMMIT whose
  // answer was lost, asked by what it wrote): an end said Unknown becomes how.
  static void NoteOutcome(SqlTransactionTicket& t, TransactionEnd how);
  // What the text sent does to an open transaction by its words (each statement of a batch
  // read in turn; the first that ends the transaction counts).
  enum class sentend : std::uint8_t {
    none,            // ends nothing
    mayend,          // names no end but may make one (CALL, EXECUTE, SET STATEMENT ... FOR)
    commit,          // COMMIT in any spelling
    rollback,        // ROLLBACK of the whole transaction
    tosavepoint,     // ROLLBACK TO SAVEPOINT: the transaction stands
    start,           // START TRANSACTION or BEGIN: commits an open transaction
    implicitcommit,  // DDL, LOCK TABLES, FLUSH, ...: commits an open transaction before it runs
  };
  // The markers' table of the session's current database as SQL names it; empty without one.
  // No request.
  [[nodiscard]] std::string MarkTableSql() const;
  // Makes the markers' table of the current database ready, once per session and database and
  // outside a transaction only (nothing is done inside one): made when it is missing and the
  // account may create it; markers older than seven days removed (read without a lock, then
  // removed by their keys, so the removal never waits for another workstation; a removal that
  // fails is logged and marking goes on). False when no marker can be kept there (no current
  // database, or the table is missing and cannot be made): said once in the log, naming the
  // table and scripts/labtables.sql; an apply of a data set whose answer to its COMMIT is lost
  // cannot be settled then (platform/sqldataset.h). A refusal stands for later sessions of
  // this connection until a session finds the table there. One request on a good day. Raises
  // SqlError for a lost session.
  bool PrepareMarkers();
  // The current database keeps no markers: the table or a marker was refused for good (no such
  // table, no right on it). No request.
  [[nodiscard]] bool MarkersRefused() const;
  void SelectDatabase(const std::string& name);
  // The session's current database as the server last said it (a USE included), without a
  // request; empty when none is selected.
  std::string CurrentDatabase() const;

  // Names of the tables and views of the current database.
  std::vector<std::string> TableNames();
  bool TableExists(std::string_view name);  // case-insensitive
  // Indexes of a table from SHOW INDEX, in the server's order; empty when the table cannot
  // be read. Kept until a DDL statement runs on this connection or refresh is asked.
  std::vector<SqlIndexDef> Indexes(const std::string& table, bool refresh = false);

  std::unique_ptr<SqlStatement> Prepare(std::string_view sql);
  // The statement prepared once in this session and kept for reuse (see above). The
  // reference holds until the session ends, a DDL statement runs or the kept statements are
  // dropped because too many different ones were asked for: use it at once.
  SqlStatement& Prepared(std::string_view sql);
  // Statements kept by Prepared.
  std::size_t PreparedCount() const { return prepared_.size(); }

  // What this connection object has asked of the server since it was made (over all its
  // sessions), and what every connection of the process has.
  const SqlTraffic& Traffic() const { return traffic_; }
  static SqlTraffic ProcessTraffic();

  // The table that holds the markers of applied change sets (sqldataset.h), qualified by its
  // database: `<current database>`.`jarapplymarks` (Token CHAR(32) key, Made DATETIME), made
  // ready first (PrepareMarkers). Empty when no marker can be kept. Raises only for a lost
  // connection.
  [[nodiscard]] std::string ApplyMarkTable();
  static constexpr const char* ApplyMarkTableName = "jarapplymarks";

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

  // The connector's escaping of bytes for a string literal in the connection's character
  // set (without the quotes). Used by sql::str.
  std::string EscapeBytes(std::string_view bytes) const;

  // UTF-8 text to the connection's bytes; raises SqlError for a character latin1 cannot
  // carry. Invalid UTF-8 bytes are taken as Windows-1252 characters (they survive as bytes).
  static std::string ToBytes(std::string_view utf8);
  // The connection's bytes to UTF-8.
  static std::string ToText(std::string_view bytes);

 private:
  friend class SqlStatement;
  // Defined by the tests only, for texts the library never sends (see tests/support).
  friend struct SqlConnectionTestAccess;
  st_mysql* handle() const;  // raises the "Closed " error when not connected
  void closehandle();
  [[noreturn]] void fail(st_mysql* h);
  [[noreturn]] void failstmt(st_mysql_stmt* s);
  // Records what a failure says of the session and of its transaction; returns the error to
  // raise. No answer of the server may be pending when it is called (it may ask the server).
  // A lost session met by a request that went out says so: the server may have run it.
  SqlError noted(SqlError e, bool sent = true);
  // noted's reading of the failure; open: a transaction was open as the request went out.
  SqlError notedfailure(SqlError e, bool sent, bool open);
  // Before a request goes out: a session the server ended since its last answer (its idle
  // limit, a KILL, a restart) is seen on the socket without a request, and known lost as if a
  // statement had failed, though nothing was sent. No request.
  void checksession();
  // After a failure inside a transaction: whether the server still holds it (nullopt when it
  // cannot tell).
  std::optional<bool> askintransaction();
  void losetransaction(const SqlError& reason, bool rollbackdue);
  // The server's transaction status as the connector last read it.
  [[nodiscard]] bool serverintransaction() const;
  // Notes, before a request goes out, whether a transaction is open.
  void beginrequest();
  void refuselosttransaction() const { RefuseLostTransaction(); }
  // Before a statement goes out (its bytes as the server reads them; mayopen: it opens or may
  // open a transaction by its words): when it begins a unit of the program, what the borrowers
  // hold is written first (Lend). Raises SqlError (not run) when it cannot be.
  void beforeunit(bool mayopen, std::string_view bytes = {});
  std::vector<SqlBorrower*> borrowers_;
  int forself_ = 0;          // ForItself scopes standing
  bool startingown_ = false;  // StartOwnTransaction sends its START
  // True when sql is a ROLLBACK that ends the lost-transaction state with nothing to send; a
  // COMMIT ends it and raises.
  bool endslosttransaction(std::string_view sql);
  // How the server reads this session's statement bytes.
  [[nodiscard]] sql::sqlreading reading() const;
  // The bytes to send for a statement text, checked (one statement unless batch) and traced.
  [[nodiscard]] std::string totext(std::string_view sql, bool batch);
  void runtext(std::string_view sql);
  std::unique_ptr<SqlStatement> prepare(std::string_view sql, bool kept);
  void afterstatement(std::string_view sql);
  // Notes the character sets the server reports with the last answer (session tracking), and
  // what the answer says of the transaction (notetransaction).
  // sql: the statement's text when known, to tell a report of its own from the server's report
  // of what a SET STATEMENT ... FOR before it set back.
  void notesession(std::string_view sql = {});
  // Notes the reports of one answer (a statement's first, or a further answer of a procedure).
  void noteanswer(std::string_view sql, bool scoped, const std::vector<std::string>& setback);
  std::vector<std::string> scopednames_;  // what the last SET STATEMENT ... FOR set
  // After a statement whose settings the server may not report (a SET of @@name, a procedure
  // whose answer shows a quoting mode other than the one known): the settings the program may
  // have changed are read back in one request, and followed as a report of them would be.
  void readbacksettings(std::string_view bytes);
  // Follows the session's character sets as read (client, connection, results).
  void followcharsets(const std::string (&values)[3]);
  std::string sqlmode_;  // the session's sql_mode as reported or read back
  // The quoting flags of the answer checked last (the server may keep a flag a procedure set
  // inside itself: it is read back once when the flags change, not at every answer).
  unsigned quotingflags_ = 0;
  bool readingback_ = false;
  // After an answer that went well: whether the open transaction ended (the status flag, the
  // reported state, or a COMMIT, ROLLBACK or START that ran).
  // earlier: the state an earlier answer of the same request reported (a batch's answers
  // report a change of state only with the statement that made it).
  void notetransaction(std::optional<std::string> earlier = std::nullopt);
  // Counts the end of the transaction that was open.
  void endtransaction(TransactionEnd how);
  // The rule for how an end counts, once the answers show that the transaction ended after a
  // text: by its words a commit or a rollback; an end no words name is Unknown.
  [[nodiscard]] static TransactionEnd endcounted(sentend sent);
  // The end the words of a text make (bytes as the server reads them).
  [[nodiscard]] sentend readsent(std::string_view bytes, bool batch) const;
  // Notes the text about to be sent: what it does to an open transaction, and for a single
  // COMMIT or ROLLBACK that its end is in flight (a lost answer leaves it unknown).
  void notesent(sentend sent, bool batch);
  // The state the last answer reports, when it reports one.
  [[nodiscard]] std::optional<std::string> reportedstate() const;
  // Program text (UTF-8) as the bytes of the session's character set; raises SqlError.
  [[nodiscard]] std::string tosession(std::string_view text) const;
  // The connection's latin1 bytes of a bound value as the session's character set takes them.
  [[nodiscard]] std::string valuetosession(std::string_view bytes) const;
  // Text columns that arrived in another character set than latin1, read into latin1 bytes.
  void tolatin1(SqlResult& result) const;
  void readwarnings();
  void drainresults(std::string_view sql, bool scoped, const std::vector<std::string>& setback);
  void count(std::uint64_t statements, std::uint64_t prepares, std::uint64_t roundtrips);

  st_mysql* mysql_ = nullptr;
  bool sessionlost_ = false;      // the server no longer holds the session
  bool transactionlost_ = false;  // a transaction went with it or the server undid it
  bool lostwithsession_ = false;  // it went with the session (else the server undid it)
  bool rollbackdue_ = false;      // the server may still hold it: the ending ROLLBACK is sent
  std::string lostmessage_;       // what statements are refused with meanwhile
  int lostcode_ = 0;
  std::string loststate_;
  bool openbefore_ = false;       // a transaction was open when the last request went out
  bool seenopen_ = false;         // open as last seen (for the serial)
  std::uint64_t transactionserial_ = 0;
  bool unittransaction_ = false;  // the open transaction is a write unit's own
  sentend inflight_ = sentend::none;  // a single COMMIT or ROLLBACK sent, none otherwise
  SqlConnectParams params_;
  bool hasparams_ = false;
  Logger logger_;
  Logger tracer_;
  std::vector<std::string> warnings_;
  std::map<std::string, std::vector<SqlIndexDef>> indexcache_;
  std::map<std::string, std::unique_ptr<SqlStatement>, std::less<>> prepared_;
  SqlTraffic traffic_;
  // The session's character sets other than latin1 as the server reported them (session
  // tracking): variable name to character set.
  std::map<std::string, std::string> movedcharsets_;
  bool trackstransaction_ = false;  // the server reports the transaction's state (MariaDB)
  std::string txstate_;             // that state as last reported ("T___W___")
  sentend sent_ = sentend::none;    // what the text sent does to an open transaction
  // The ticket of the open transaction, once asked for (Transaction); let go at its end, when
  // the end is filled in.
  std::shared_ptr<SqlTransactionTicket> open_;
  // What the connection knows of the markers of one database (MarkersRefused, PrepareMarkers):
  // the database it speaks of; whether they were refused for good (kept into later sessions
  // until the table is found ready); whether the table was made ready in this session; and
  // whether a refusal was said (once).
  struct markstate {
    std::string database;
    bool refused = false;
    bool prepared = false;
    bool said = false;
  } marks_;
  // The markers state of the current database (reset when the database changed).
  markstate& markers();
  // Markers are refused for good for the current database: said once, with the reason.
  void refusemarks(const std::string& why);
  bool releasing_ = false;           // the text sent is a COMMIT or ROLLBACK ... RELEASE
  bool tracksvariables_ = false;    // the server reports changed variables
  bool tracksisolation_ = false;    // ... the isolation level among them (MariaDB)
  bool restorelost_ = false;        // SetRestoreLostSession
  bool restoredue_ = false;         // the session was lost, not closed on purpose
  std::string lostdatabase_;        // the current database when it was lost (server bytes)
  // Notes, as the session is found lost, what making it again needs.
  void noterestore();
  // Makes a lost session again before a statement (SetRestoreLostSession).
  void restorelost();

  // What the program set on the session, given back on a session made again (Reconnect): the
  // tracked variables but the character sets (movedcharsets_) as the server reported them since
  // the session was made, name to value.
  std::map<std::string, std::string> setvariables_;
  // What a session holds that a new one cannot be given, as the statements that ran say it.
  struct holdings {
    bool uservariables = false;
    // Temporary tables and prepared statements by name, and those made where no name was read
    // (inside a procedure, say); what the statements that made or dropped them by name changed
    // beside what the server counts of them (the count the server keeps is the session's
    // statements: a drop of a table not there counts, a second IF NOT EXISTS counts), and what
    // the statement in flight counts.
    std::set<std::string> temptables;
    int othertemptables = 0;
    std::set<std::string> preparednames;
    std::map<std::string, std::string> preparedtexts;  // name to its statement, when written
    int otherprepared = 0;
    long tempadjust = 0;
    long preparedadjust = 0;
    int tempcom = 0;
    int preparedcom = 0;
    // Named locks: those taken by a name written as text (kept as written, asked again after
    // a statement that takes or releases one), and those taken by an expression (counted).
    std::set<std::string> locknames;
    int namedlocks = 0;
    bool tablelocks = false;
    // A procedure, a function or an EXECUTE changed the session's state and the server could
    // not be asked what it made.
    bool unknownstate = false;
    bool asklocks = false;  // the statement takes or releases a lock named as text
    [[nodiscard]] bool any() const;
    [[nodiscard]] std::string names() const;
  };
  holdings holds_;
  std::optional<holdings> holdsafter_;  // what the statement in flight leaves once it ran
  // After the statement that ran: the server reported a change of the session's state its
  // words do not show (a CALL, an EXECUTE), or it took or released a named lock.
  bool settingsreadbackdue_ = false;  // after a CALL or an EXECUTE: every setting
  bool statereadbackdue_ = false;
  bool lockreadbackdue_ = false;
  // Asks the server, in one request, what the session holds that its statements' words cannot
  // tell (user variables, temporary tables and prepared statements; the named locks it took),
  // when a statement left that due.
  void readbackholdings();
  // Whether the session still holds the temporary table of this name (as its statement named
  // it), asked of the server; true when it cannot be told.
  bool temporaryheld(const std::string& name);
  int scripts_ = 0;               // scripts running (BeginScript to RestoreSessionAfterScript)
  bool statementscoped_ = false;  // the text sent is a SET STATEMENT ... FOR
  std::uint64_t unplain_ = 0;     // statements of scripts that may change the session
  // What the program set on a lost session, set again on the new one before its first statement
  // (applygiveback), until it is.
  std::map<std::string, std::string> givebackvariables_;
  std::map<std::string, std::string> givebackcharsets_;
  // What went with a lost session, named by the refusal of the first statement sent on the new
  // one.
  std::string heldlost_;
  // The connection's own bookkeeping is running (markers, the end of a script): a refusal due
  // waits for a statement of its caller.
  int ownwork_ = 0;
  struct ownscope {
    explicit ownscope(SqlConnection& c) : c_(c) { ++c_.ownwork_; }
    ~ownscope() { --c_.ownwork_; }
    ownscope(const ownscope&) = delete;
    ownscope& operator=(const ownscope&) = delete;
    SqlConnection& c_;
  };
  // The connection asks the server what its session is (readbacksettings, readbackholdings):
  // its own work, not read back again.
  struct readbackscope {
    explicit readbackscope(SqlConnection& c) : own_(c), flag_(c.readingback_) { flag_ = true; }
    ~readbackscope() { flag_ = false; }
    readbackscope(const readbackscope&) = delete;
    readbackscope& operator=(const readbackscope&) = delete;
    ownscope own_;
    bool& flag_;
  };
  void connectsession(const SqlConnectParams& params);
  // The session goes on purpose (closed, or made again) with a transaction open on it: the
  // transaction is lost with it, refused until the program ends it (how: "closed", ...).
  void losewithsession(const char* how);
  // Notes, for a session just made, what the program had set on the one before (set again
  // before the first statement: applygiveback) and what it held (named by that statement's
  // refusal: refuseheldlost).
  void giveback(const std::map<std::string, std::string>& variables,
                const std::map<std::string, std::string>& charsets, const holdings& held);
  // Sets again what the program had set, in one request, before the first statement sent on a
  // session made again (outside a lost transaction of the program's, which refuses it first).
  void applygiveback();
  // Raises the refusal due, once, before a statement of the caller's goes out.
  void refuseheldlost();
  // What the session holds after the statement (its bytes as the server reads them) has run.
  [[nodiscard]] holdings holdingsafter(std::string_view bytes, const sql::sqlreading& how) const;
  [[nodiscard]] holdings holdingsafter(std::string_view bytes, const sql::sqlreading& how,
                                       const holdings& before) const;
};

}  // namespace platform
