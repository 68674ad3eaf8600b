// What one statement is, read once from its bytes as the server reads them (sqlhelpers.h,
// readsql and sqlwords) and never again: the connection takes every fact it needs of a
// statement from this reading, made once per statement on the text path (before it is sent)
// and once per prepared statement (at prepare, applied at each execution). The reading is a
// pure function of the bytes and the session's way of reading text (its backslash and quote
// modes, its server's version): no request, no state.
//
// What the words say is never taken for what the server did: whether a transaction ended, and
// how much of it a statement undid, come from the server's answers (sqltransaction.h). The
// reading names only what the words themselves ask for, and where it decides something from a
// statement's kind, a misreading can only make the connection say "not known" or refuse.
//
// The facts:
// - how many statements the text holds, and the first word;
// - the end its words name (COMMIT and ROLLBACK in the server's whole grammar, a START
//   TRANSACTION or BEGIN, a ROLLBACK TO SAVEPOINT), also through the statement an EXECUTE
//   IMMEDIATE runs as written or a SET STATEMENT ... FOR scopes; a text the server would refuse
//   (a word too many, an unclosed comment) names none;
// - the savepoints its words make, release and undo to, by name, in the order of its statements;
// - whether it is inert: every statement of it is one that can end no transaction whatever the
//   session holds (a query, a write of rows, a savepoint's statement, a SET of neither autocommit
//   nor an account). Anything else (data definition, a CALL, an EXECUTE, an end) may have ended
//   or committed the unit it ran in;
// - whether it may open a unit of the program (a start, a CALL or EXECUTE, an assignment of
//   autocommit);
// - the session settings it assigns: SET [SESSION | LOCAL] name = ..., SET @@[session. |
//   local.]name = ..., each of a SET's assignments (a name after @@ written plain or quoted);
//   never a name read on the right of "=", in a quoted text or a comment, a GLOBAL one, a user
//   variable, nor a SET STATEMENT ... FOR's. Names assigned as @@name with no scope are marked:
//   the server does not report them. The value each is given where it is written as a constant
//   (a number, a quoted text, a word), to give the setting back as the program asked for it when
//   the statement is lost in flight;
// - the settings a SET STATEMENT ... FOR scopes to its statement (also one that the statement an
//   EXECUTE IMMEDIATE runs, written as a text, scopes): the session has each as it was before
//   once the statement ends, whatever the statement after FOR assigned of it, though the
//   server's answer reports the scoped value. The statement after FOR is read as its own (what
//   it assigns of other settings, leaves, calls or runs is the SET STATEMENT's);
// - what it may leave on the session that a new session cannot be given: user variables it sets
//   (SET @x, := , INTO @x, a CALL's or LOAD DATA's @x), temporary tables made or dropped by name,
//   prepared statements made (with the text they were made from, when written as a text) or
//   dropped by name, named locks taken or released by a name written as a text, by a bound
//   value (its place among the "?") or by another expression, LOCK TABLES and UNLOCK TABLES. The
//   statement an EXECUTE IMMEDIATE runs, when written as a text, is read the same way and its
//   facts are the EXECUTE's; a lock it takes by a bound value is named by the USING value in
//   that place when that is a text, and is one taken by an expression otherwise. An EXECUTE's
//   USING values are kept for the statement it runs (sqlbind);
// - whether it leaves the session as it was (a query, a write of rows, a table's definition, a
//   lock of tables), whether it defines tables (kept prepared statements go with it; a DROP
//   PREPARE defines none), and the procedure a CALL names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlhelpers.h"

namespace platform::sql {

// The end a text's words name (the first statement of a batch that names one).
enum class sqlend : std::uint8_t {
  none,         // names none (what it does to a transaction is the server's to say)
  commit,       // COMMIT in any spelling
  rollback,     // ROLLBACK of the whole transaction
  tosavepoint,  // ROLLBACK TO SAVEPOINT: the transaction stands
  start,        // START TRANSACTION or BEGIN: commits an open transaction
};

// A savepoint's statement by its words: SAVEPOINT name, RELEASE SAVEPOINT name, ROLLBACK TO
// [SAVEPOINT] name. statement: its place among the statements of a batch (0 for the first).
struct sqlsavepoint {
  enum kind_t : std::uint8_t { make, release, undo } kind = make;
  std::string name;  // lower case, as the server compares savepoint names
  std::size_t statement = 0;
};

// What a statement may leave on the session that a new session cannot be given.
struct sqlleaves {
  bool uservariables = false;
  std::vector<std::string> maketemp;    // temporary tables made, by name as written
  std::vector<std::string> droptemp;    // tables dropped by name (a temporary one goes first)
  bool maketempunnamed = false;         // one made whose name was not read
  std::vector<std::string> prepare;     // prepared statements made, by name (lower case)
  std::vector<std::optional<std::string>> preparedtext;  // ... with their text, when written
  std::vector<std::string> deallocate;  // prepared statements dropped, by name (lower case)
  bool prepareunnamed = false;
  std::vector<std::string> locks;       // named locks taken, by the name's value
  std::vector<std::string> unlocks;     // ... released, likewise
  int lockexpressions = 0;              // named locks taken by an expression
  // Of a prepared statement: named locks taken or released by a bound value, by the value's
  // place among the statement's "?" (its name is known at each execution).
  std::vector<int> lockparams;
  std::vector<int> unlockparams;
  bool releaseall = false;              // RELEASE_ALL_LOCKS()
  int tablelocks = 0;                   // +1 LOCK TABLES, -1 UNLOCK TABLES
  std::string executes;                 // EXECUTE name: the prepared statement it runs
  [[nodiscard]] bool any() const;
};

struct sqlfacts {
  std::size_t statements = 0;
  std::string first;  // the first word, upper-cased
  // The end its words name, or those of the statement it runs as written (an EXECUTE
  // IMMEDIATE's text, the statement a SET STATEMENT ... FOR scopes).
  sqlend end = sqlend::none;
  // The end the program asks for by these words or by the words of the statement they run as
  // written (an EXECUTE IMMEDIATE's text, the statement a SET STATEMENT ... FOR scopes, a
  // prepared end), one that ends the unit whatever path the server takes and leaves no
  // transaction open: a COMMIT or ROLLBACK that chains nothing; else none. A statement that
  // commits implicitly asks for none (it may be refused before it commits, and its kind is read
  // from words), nor does a CALL: its procedure may leave before any end it holds, and may be
  // made again by another workstation at any time.
  sqlend asks = sqlend::none;
  // Its savepoints' statements, in order (of a batch, each statement's).
  std::vector<sqlsavepoint> savepoints;
  // Every statement of it can end no transaction, whatever the session holds (see above).
  bool inert = false;
  // It may end a transaction in a way no COMMIT or ROLLBACK of the session's names (an XA end).
  bool opaqueend = false;
  // The value a SET gives autocommit where written as a constant (1, 0, ON, OFF, TRUE, FALSE);
  // none otherwise. Turning it on commits an open transaction only where it was off.
  std::optional<bool> autocommit;
  bool chain = false;    // COMMIT or ROLLBACK ... AND CHAIN
  bool release = false;  // COMMIT or ROLLBACK ... RELEASE
  bool opensunit = false;
  bool scoped = false;   // SET STATEMENT ... FOR
  bool plain = false;    // leaves the session's settings, database and transaction mode alone
  bool defines = false;  // ALTER, CREATE, DROP, RENAME or TRUNCATE (of a batch, any)
  // A CALL, an EXECUTE, or an EXECUTE IMMEDIATE whose statement is not written as a text: what
  // it assigns and leaves is what the server reports (and, for a procedure, what its body says).
  bool runsother = false;
  std::string procedure;  // the procedure a CALL names, as written (database and name)
  // The user variable whose text an EXECUTE IMMEDIATE runs or a PREPARE prepares, when it is
  // named alone (EXECUTE IMMEDIATE @text, PREPARE s FROM @text): its value is the statement.
  std::string fromvariable;
  std::vector<std::string> assigns;     // settings assigned, lower case, each once
  std::vector<std::string> unreported;  // ... of them assigned as @@name without a scope
  // The value each setting assigned is given where it is written as a constant (a quoted
  // text's value, a word or number as written, DEFAULT as "DEFAULT"); a setting assigned
  // otherwise is not here. Of SET NAMES and CHARACTER SET, the character sets.
  std::vector<std::pair<std::string, std::string>> values;
  // Settings a SET STATEMENT ... FOR scopes to its statement, lower case, each once (never in
  // assigns: the session keeps its own value of each).
  std::vector<std::string> scopes;
  // An EXECUTE's USING values, by place: a text's value as the session has it, none for any
  // other expression.
  std::vector<std::optional<std::string>> usings;
  sqlleaves leaves;
};

// The named locks a statement takes or releases by a bound value ("?"), named by the values an
// EXECUTE ... USING hands it: a text's value names the lock; another expression (a variable,
// a function) makes it one taken by an expression; a place with no value names nothing.
void sqlbind(sqlleaves& leaves, const std::vector<std::optional<std::string>>& usings);

// The facts of a text (one statement, or the library's own batch: each statement read in
// turn). prepared: the text is prepared, so its end is read from the answers alone (a
// prepared COMMIT names none).
[[nodiscard]] sqlfacts readstatement(std::string_view bytes, const sqlreading& how,
                                     bool prepared = false);

// What a statement leaves after what another before it left: the later one counts (a table
// made and then dropped is dropped).
void merge(sqlleaves& into, const sqlleaves& after);

// The facts of a procedure's body (its statements between BEGIN and END, or its one
// statement), as readstatement gives them for each statement, merged: what a CALL of it
// assigns and leaves. unknown receives whether the body runs statements whose text it does not
// show (an EXECUTE of a statement prepared from a variable, a CALL of another procedure is named
// in procedures instead).
struct sqlbody {
  std::vector<std::string> assigns, unreported;
  std::vector<std::string> scopes;  // settings a SET STATEMENT ... FOR in it scopes
  sqlleaves leaves;
  std::vector<std::string> procedures;  // procedures it calls
  bool unknown = false;
  // It runs what the server marks as a change of the session though it may leave nothing (an
  // EXECUTE, a PREPARE, a DEALLOCATE).
  bool marks = false;
  // It may end or roll back the unit it runs in, or hide that the server did: an end (COMMIT,
  // a whole ROLLBACK, START TRANSACTION, BEGIN WORK, XA), a handler (which may catch a deadlock
  // and go on), a dynamic statement (PREPARE, EXECUTE), a statement that commits implicitly
  // (data definition but of temporary tables, LOCK and UNLOCK TABLES, maintenance, an account's
  // statements) or a SET of autocommit. Read from its words: a word too many only makes a body
  // watched. The procedures it calls are the caller's to add.
  bool mayend = false;
  // It makes, releases or undoes to a savepoint.
  bool savepoints = false;
};
[[nodiscard]] sqlbody readbody(std::string_view definition, const sqlreading& how);

// The statements of a text, each as written without the ";" that ends it (empty ones left out).
[[nodiscard]] std::vector<std::string_view> splitstatements(std::string_view text, const sqlreading& how);

// A setting a statement passes for itself, never the program's to give back on a session made
// again: the clock (timestamp), the ids of the last insert, the random seeds, the counts of the
// last statement's warnings and errors, and the like.
[[nodiscard]] bool passedsetting(std::string_view name);

}  // namespace platform::sql
