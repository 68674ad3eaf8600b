// What a failed statement did: the one place an error number is read for what it means. Every
// store, runner and read of the library branches on a failure's outcome alone (SqlError::Outcome);
// the connection (sqlconnection.h) gives each failed statement its outcome from the number's
// reading here and from what it knows of the session and the transaction.
//
// The outcomes:
// - NotRun: the server did nothing: no session, a statement refused before it went out (the
//   first one on a session made again without what the program held, an end still to be read).
//   Nothing changed; held changes stay held and are written later.
// - Refused: the server (or the engine before sending) refused this statement for good: a key,
//   a width, a value, a right, a missing table or column, the syntax. Only the change it carried
//   is cancelled, by name.
// - Passing: the server gave the statement up for a reason that passes (a lock wait, a statement
//   time limit, KILL QUERY, a server or transaction that takes no writes now, a full disk, too
//   many connections, any number this list does not know). Held changes stay held; the
//   transaction is as the server reports it.
// - Lost: the session was lost while the statement ran; the server may have run it.
// - TransactionGone: the transaction the statement belonged to is gone (a deadlock undid it, or
//   undid the statement's own transaction in autocommit; its session lost; the server undoing
//   it): everything since its start counts as rolled back.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace platform {

// The server's and the client library's error numbers the library names.
inline constexpr int SqlErrDeadlock = 1213;         // the server undid the whole transaction
inline constexpr int SqlErrLockWaitTimeout = 1205;  // a row lock was not granted in time
inline constexpr int SqlErrStatementTimeout = 1969;  // max_statement_time ended the statement
inline constexpr int SqlErrQueryInterrupted = 1317;  // KILL QUERY ended the statement
inline constexpr int SqlErrReadOnly = 1290;          // the server runs --read-only
inline constexpr int SqlErrReadOnlyTransaction = 1792;  // the transaction is READ ONLY
inline constexpr int SqlErrDuplicateKey = 1062;     // a unique key already holds the value
inline constexpr int SqlErrTableAccessDenied = 1142;  // the account lacks a right on the table
inline constexpr int SqlErrServerShutdown = 1053;      // the server is shutting down
inline constexpr int SqlErrConnectionKilled = 1927;    // KILL of this session (MariaDB)
inline constexpr int SqlErrIdleTimeout = 4031;         // wait_timeout ended an idle session
inline constexpr int SqlErrNoSocket = 2002;            // the local socket does not answer
inline constexpr int SqlErrNoHost = 2003;              // the TCP host does not answer
inline constexpr int SqlErrServerGone = 2006;          // "MySQL server has gone away"
inline constexpr int SqlErrServerLost = 2013;          // "Lost connection ... during query"
inline constexpr int SqlErrServerLostExtended = 2055;  // the same, with the system's reason
// The library's own: a session was made again without what the program held on the lost one
// (user variables, temporary tables, named locks, ...): the statement was refused, not run.
inline constexpr int SqlErrSessionStateLost = 9001;

enum class SqlOutcome : std::uint8_t { NotRun, Refused, Passing, Lost, TransactionGone };

// What an error number says by itself, as the connection reads a failure (it adds what it knows
// of the session and the transaction):
enum class SqlFailure : std::uint8_t {
  SessionLost,    // the session is gone (a lost line, a KILL, a shutdown, the idle limit)
  NotReached,     // no session could be made (the socket or the host does not answer)
  Deadlock,       // the server undid the transaction (outside one, the statement's own)
  StatementOnly,  // refused for good, undoing this statement alone (a key, a value, a name)
  Refused,        // refused for good (a right, a missing object, the account)
  ClientSide,     // the client library failed it before or as it went out (passes)
  Passing,        // given up for a reason that passes; a number not known is one
};
[[nodiscard]] SqlFailure sqlfailureof(int code);

// The outcome a number says where nothing more is known of the statement: a lost session may
// have run it, one not reached ran nothing, a deadlock took the statement's transaction, a
// refusal is for good, anything else passes.
[[nodiscard]] SqlOutcome sqloutcomeof(int code);
// Its name, for the log ("not run", "refused", ...).
const char* sqloutcomename(SqlOutcome outcome);
// The number says a unique key refused the value (a writer draws another number then).
[[nodiscard]] bool sqlduplicatekey(int code);
// The number says the table named is not there.
[[nodiscard]] bool sqlnosuchtable(int code);
// The number says the server cannot prepare the statement (it runs as a text).
[[nodiscard]] bool sqlnotpreparable(int code);

// An error of the server, the connector or the engine. Code() is the server's or connector's
// error number, 0 for the engine's own errors.
class SqlError : public std::runtime_error {
 public:
  // The engine's own refusal.
  explicit SqlError(const std::string& message)
      : std::runtime_error(message), code_(0), outcome_(SqlOutcome::Refused) {}
  // An error of the server or the connector, read by its number (sqloutcomeof). Not for an
  // error told again (Retold keeps its outcome).
  SqlError(const std::string& message, int code, std::string sqlstate = {})
      : std::runtime_error(message), code_(code), sqlstate_(std::move(sqlstate)),
        outcome_(sqloutcomeof(code)) {}
  SqlError(const std::string& message, SqlOutcome outcome, int code = 0, std::string sqlstate = {})
      : std::runtime_error(message), code_(code), sqlstate_(std::move(sqlstate)),
        outcome_(outcome) {}
  int Code() const { return code_; }
  const std::string& SqlState() const { return sqlstate_; }
  // What the failure did (see above): the one reading every layer branches on.
  SqlOutcome Outcome() const { return outcome_; }
  // The same error with another message (a reason put in front, say), its outcome kept.
  [[nodiscard]] SqlError Retold(const std::string& message) const {
    return SqlError(message, outcome_, code_, sqlstate_);
  }
  // A script goes on past this failure: the statement was refused for good, or given up for a
  // passing reason that left its transaction as it was. After any other outcome (nothing run,
  // a lost session, a transaction gone) it stops.
  [[nodiscard]] bool ScriptGoesOn() const {
    return outcome_ == SqlOutcome::Refused || outcome_ == SqlOutcome::Passing;
  }

 private:
  int code_;
  std::string sqlstate_;
  SqlOutcome outcome_;
};

// The outcome of any exception a layer caught: an SqlError's own; anything else is a refusal
// of the engine (nothing it says passes or was lost).
SqlOutcome sqloutcomeof(const std::exception& e);
// The one stop rule of every script runner: SqlError::ScriptGoesOn, a refusal for any other
// exception.
bool sqlscriptgoeson(const std::exception& e);

}  // namespace platform
