// The server's and the client library's error numbers that writers retry on or decide by.
#pragma once

namespace platform {

inline constexpr int SqlErrDeadlock = 1213;         // the server undid the whole transaction
inline constexpr int SqlErrLockWaitTimeout = 1205;  // a row lock was not granted in time
inline constexpr int SqlErrStatementTimeout = 1969;  // max_statement_time ended the statement
inline constexpr int SqlErrQueryInterrupted = 1317;  // KILL QUERY ended the statement
// The server (--read-only) or the session's transaction (READ ONLY) takes no writes now: a
// state that passes, not a refusal of the change.
inline constexpr int SqlErrReadOnly = 1290;
inline constexpr int SqlErrReadOnlyTransaction = 1792;
inline constexpr int SqlErrDuplicateKey = 1062;     // a unique key already holds the value
inline constexpr int SqlErrTableAccessDenied = 1142;  // the account lacks a right on the table

// The session is gone: the server shut down or killed it, or the client lost the line.
inline constexpr int SqlErrServerShutdown = 1053;      // the server is shutting down
inline constexpr int SqlErrConnectionKilled = 1927;    // KILL of this session (MariaDB)
inline constexpr int SqlErrIdleTimeout = 4031;         // wait_timeout ended an idle session
inline constexpr int SqlErrNoSocket = 2002;            // the local socket does not answer
inline constexpr int SqlErrNoHost = 2003;              // the TCP host does not answer
inline constexpr int SqlErrServerGone = 2006;          // "MySQL server has gone away"
inline constexpr int SqlErrServerLost = 2013;          // "Lost connection ... during query"
inline constexpr int SqlErrServerLostExtended = 2055;  // the same, with the system's reason

// The library's own: a session was made again without what the program held on the lost one
// (user variables, temporary tables, named locks, ...): the statement was refused, not run. The
// session is there; the next statement runs on it.
inline constexpr int SqlErrSessionStateLost = 9001;

// True for an error number that says the session is lost, so the next step is a reconnection
// (and a write of the lost session is redone whole or reported failed).
constexpr bool sqlislostconnection(int code) {
  switch (code) {
    case SqlErrServerShutdown:
    case SqlErrConnectionKilled:
    case SqlErrIdleTimeout:
    case SqlErrNoSocket:
    case SqlErrNoHost:
    case SqlErrServerGone:
    case SqlErrServerLost:
    case SqlErrServerLostExtended:
      return true;
    default:
      return false;
  }
}

}  // namespace platform
