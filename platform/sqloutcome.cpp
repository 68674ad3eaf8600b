#include "platform/sqloutcome.h"

namespace platform {

SqlFailure sqlfailureof(int code) {
  switch (code) {
    // The session is gone: the server shut down or killed it, the line broke, the idle limit.
    case SqlErrServerShutdown:
    case SqlErrConnectionKilled:
    case SqlErrIdleTimeout:
    case SqlErrServerGone:
    case SqlErrServerLost:
    case SqlErrServerLostExtended:
    case 1152:  // the connection was aborted
    case 1184:  // aborted while the session was being made
      return SqlFailure::SessionLost;
    case SqlErrNoSocket:
    case SqlErrNoHost:
    case 2005:  // unknown host
    case SqlErrSessionStateLost:
      return SqlFailure::NotReached;
    case SqlErrDeadlock:
      return SqlFailure::Deadlock;
    // Refused for good, undoing this statement alone: the transaction stands.
    case 1048:  // a column cannot be NULL
    case 1054:  // no such column
    case 1062:  // a duplicate key
    case 1064:  // a syntax error
    case 1136:  // column count does not match
    case 1146:  // no such table
    case 1264:  // out of range
    case 1292:  // an incorrect value
    case 1364:  // no default value
    case 1366:  // an incorrect value
    case 1406:  // too long for its column
    case 1451:  // a row still referred to
    case 1452:  // a referred row missing
    case 1586:  // a duplicate key (named)
    case 1644:  // a trigger's SIGNAL
      return SqlFailure::StatementOnly;
    // Refused for good: a right, a missing object, a statement the server cannot take.
    case 1044:  // no right on the database
    case 1045:  // the account refused
    case 1046:  // no database selected
    case 1049:  // no such database
    case 1050:  // the table is there already
    case 1051:  // no such table to drop
    case 1060:  // a duplicate column name
    case 1061:  // a duplicate key name
    case 1068:  // several primary keys
    case 1091:  // no such column or key to drop
    case 1093:  // the table is read and written in one statement
    case 1109:  // no such table in the statement
    case 1142:  // no right on the table
    case 1143:  // no right on the column
    case 1149:  // a syntax error
    case 1172:  // more than one row
    case 1193:  // no such system variable
    case 1210:  // wrong arguments
    case 1227:  // a privilege the account lacks
    case 1228:  // a variable of the session only
    case 1229:  // a variable of the server only
    case 1231:  // a value a variable cannot take
    case 1232:  // a value of a wrong type for a variable
    case 1238:  // a variable read only, or of another scope
    case 1241:  // operand count
    case 1242:  // a subquery gives more than one row
    case 1243:  // no such prepared statement
    case 1265:  // data cut
    case 1295:  // not in a prepared statement
    case 1305:  // no such procedure or function
    case 1318:  // a procedure's argument count
    case 1365:  // division by zero
    case 1367:  // an illegal value
    case 1370:  // no right to run the routine
    case 1442:  // a trigger writes its own table
    case 1582:  // a function's argument count
    case 1583:  // a function's arguments
    case 1630:  // no such function
    case 1690:  // out of range of a BIGINT
    case 4025:  // a CHECK constraint
      return SqlFailure::Refused;
    default:
      return code >= 2000 && code < 3000 ? SqlFailure::ClientSide : SqlFailure::Passing;
  }
}

SqlOutcome sqloutcomeof(int code) {
  if (code == 0) return SqlOutcome::Refused;  // the engine's own
  switch (sqlfailureof(code)) {
    case SqlFailure::SessionLost:
      return SqlOutcome::Lost;
    case SqlFailure::NotReached:
      return SqlOutcome::NotRun;
    case SqlFailure::Deadlock:
      return SqlOutcome::TransactionGone;
    case SqlFailure::StatementOnly:
    case SqlFailure::Refused:
      return SqlOutcome::Refused;
    case SqlFailure::ClientSide:
    case SqlFailure::Passing:
      break;
  }
  return SqlOutcome::Passing;
}

const char* sqloutcomename(SqlOutcome outcome) {
  switch (outcome) {
    case SqlOutcome::NotRun: return "not run";
    case SqlOutcome::Refused: return "refused";
    case SqlOutcome::Passing: return "given up by the server";
    case SqlOutcome::Lost: return "lost with its session";
    case SqlOutcome::TransactionGone: return "its transaction is gone";
  }
  return "refused";
}

bool sqlduplicatekey(int code) { return code == SqlErrDuplicateKey || code == 1586; }

bool sqlnotpreparable(int code) { return code == 1295; }

bool sqlnosuchtable(int code) { return code == 1146; }

SqlOutcome sqloutcomeof(const std::exception& e) {
  const auto* s = dynamic_cast<const SqlError*>(&e);
  return s ? s->Outcome() : SqlOutcome::Refused;
}

bool sqlscriptgoeson(const std::exception& e) {
  const auto* s = dynamic_cast<const SqlError*>(&e);
  return !s || s->ScriptGoesOn();
}

}  // namespace platform
