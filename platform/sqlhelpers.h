// The safe way to put a value into SQL text.
//
// RULE: no value reaches SQL text except through these helpers or a bound parameter of a
// prepared statement (sqlconnection.h). Identifiers taken from data or configuration go
// through sql::ident, texts through sql::str, LIKE patterns through sql::likeprefix,
// sql::likecontains or sql::likepattern, whole numbers through sql::num and raw bytes through
// sql::bytes. Only program constants and administrator configuration are written into SQL as
// they are.
//
// What the helpers write reads the same under every sql_mode (NO_BACKSLASH_ESCAPES and
// ANSI_QUOTES on or off): they never ask how the session reads text. So a statement made while
// the session read text one way and sent when it reads text another (a program switched its
// sql_mode, or the session was lost and made again meanwhile) still stores each value byte for
// byte, and no value is ever read as SQL. A text is single-quoted as it is when nothing in it
// could read differently (no backslash, no quote character, no control character), so logged
// statements and the repeat guard see the usual text; any other text is a hexadecimal literal
// with the character set of the session's statement text, which the server takes as a text of
// that character set, compared, matched and stored as the quoted text would be. A LIKE pattern
// names "!" as its escape character, so it matches the same rows in every mode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class SqlConnection;

namespace sql {

// An identifier in backquotes, each backquote inside doubled: ident("a`b") is `a``b`.
std::string ident(std::string_view name);

// A text literal: the value (UTF-8) as the session's character set carries it, single-quoted
// as it is when it holds no backslash, no quote character (' " `), no control character and
// nothing but whole UTF-8 characters; otherwise a hexadecimal literal with that character set
// named (_latin1 X'...', _utf8mb4 X'...'). Either reads as the same text in every sql_mode.
// Raises SqlError for a character the session's character set cannot carry.
std::string str(const SqlConnection& connection, std::string_view value);

// Whether str() gives the value in single quotes as it is: the text reads the same in every
// sql_mode. A statement element that takes nothing but a quoted text (a LOAD DATA file name)
// is written only from such a text.
bool isplaintext(std::string_view value);

// LIKE patterns: "!" is the escape character. likepattern makes a literal of a pattern written
// with it (as likeprefixpattern writes one), followed by ESCAPE '!'.
std::string likepattern(const SqlConnection& connection, std::string_view pattern);
// A LIKE pattern literal that matches every text beginning with value: "!", "%" and "_" in
// value lose their pattern meaning and "%" is added.
std::string likeprefix(const SqlConnection& connection, std::string_view value);
// The same for a pattern that matches every text holding value anywhere.
std::string likecontains(const SqlConnection& connection, std::string_view value);

// The pattern text alone (before it becomes a literal): value with "!", "%" and "_" escaped
// by "!", followed by "%".
std::string likeprefixpattern(std::string_view value);

// A whole number as decimal text.
std::string num(std::int64_t value);

// Raw bytes as a hexadecimal literal (X'...'): stored byte for byte in any text column.
std::string bytes(std::string_view raw);

// A SELECT statement with " ORDER BY " + order added where the server takes it: before a
// LIMIT, FOR UPDATE or LOCK IN SHARE MODE of the outer statement and before a final ";" or
// comments at the end.
// Any other statement (SHOW, INSERT, ...) and a statement that orders already (ORDER BY
// anywhere outside quotes and comments) come back unchanged.
std::string addorderby(std::string_view statement, std::string_view order);

// ---- Reading statement text as the server reads it ----
//
// One reader serves every place that must know where a statement ends or what is code:
// the connection's one-statement check, splitstatements, addorderby and the data set's
// parameter filling. It follows the server's lexer (MariaDB, session without ANSI_QUOTES and
// without NO_BACKSLASH_ESCAPES unless sqlreading says so, latin1 client character set):
// - '...' and "..." are texts, with backslash escapes and doubled quotes; `...` is a name,
//   with doubled backquotes and no escapes (with ANSI_QUOTES "..." is a name the same way).
//   An unclosed one runs to the end of the text.
// - "#" starts a comment to the end of the line, and so does "--" followed by a blank or a
//   control character as latin1 counts them: the bytes 0x01-0x20, 0x7F (DEL) and 0xA0 (the
//   no-break space), or by the end of the text. A line comment ends before "\n" or a NUL byte.
// - "/* ... */" is a comment (not nested; unclosed, it runs to the end).
// - "/*!" and "/*M!" open an executable comment: what follows is code up to the closing "*/".
//   With a version (five or six digits) above the server's, or, for "/*!" only, one of MySQL
//   5.7 and later (50700-99999), the whole comment is skipped instead, one level of "/* */"
//   inside it allowed. The opening and closing marks read as comments. Inside an executable
//   comment "/*!" and "/*M!" open one again: a running one adds code, and the first "*/" ends
//   them all; a skipped one is skipped as above. A plain "/* */" inside is a comment, and the
//   code goes on after it to the "*/" of the executable comment.
// - A ";" in code ends a statement.
enum class sqlpart {
  code,     // anything the server reads as SQL, blanks included (never a ";")
  text,     // a quoted text with its quotes
  name,     // a backquoted name with its backquotes
  comment,  // a comment, or the opening or closing mark of an executable comment
  end,      // a ";" that ends a statement
};

struct sqlpiece {
  sqlpart kind;
  std::size_t at;
  std::size_t size;
};

struct sqlreading {
  // The text is the bytes the server receives (latin1); otherwise it is the program's UTF-8,
  // which the connection converts to latin1 on the way (U+00A0 becomes 0xA0, and so on).
  bool latin1 = false;
  // The server's version as a number (10.11.19 is 101119); 0 when not known: then the
  // comments are read as the newest server reads them (no version is too high).
  unsigned long serverversion = 0;
  // The session's sql_mode holds NO_BACKSLASH_ESCAPES: a backslash in a quoted text is a
  // character like any other, and only a doubled quote stands for the quote.
  bool nobackslashescapes = false;
  // The session's sql_mode holds ANSI_QUOTES: "..." is a name like `...` (a doubled double
  // quote stands for one, no escapes), never a text.
  bool ansiquotes = false;
};

// The value of a quoted text (quotes included) as the server reads it in the given mode: a
// doubled quote is one; with backslash escapes \0 \b \n \r \t \Z stand for their control
// characters, \% and \_ keep their backslash (LIKE reads them), any other escaped character
// stands for itself.
std::string textvalue(std::string_view quoted, bool nobackslashescapes);

// The text cut into pieces that cover it whole, in order; neighbouring code is one piece.
std::vector<sqlpiece> readsql(std::string_view text, const sqlreading& how = {});

// A character the server takes as a blank between words, given its latin1 byte.
bool issqlblank(unsigned char latin1);

// The number of statements in the text: pieces between ";" that hold code other than blanks,
// a quoted text or a name. A trailing ";" followed by blanks and comments adds none.
std::size_t countstatements(std::string_view text, const sqlreading& how = {});

// The statements of a script: ";" ends one outside quoted texts, backquoted names and
// comments, as the server reads them (see above). Comments stay with the statement they
// stand before; the last piece is what follows the last ";" (blank for a script that ends
// with one).
std::vector<std::string> splitstatements(std::string_view text);
// The same for a server of the given version (see sqlreading).
std::vector<std::string> splitstatements(std::string_view text, unsigned long serverversion);

// A script read one statement at a time, each in the reading the session has when that
// statement comes: a statement of the script may switch the backslash mode, and the rest of
// the script is then read in the new one. next gives the statements as splitstatements does
// (comments kept with the statement they stand before, without the ";"), the last piece
// being what follows the last ";".
class statementreader {
 public:
  explicit statementreader(std::string_view text) : text_(text) {}
  // The next statement, read as how says; false once the whole text was given.
  [[nodiscard]] bool next(const sqlreading& how, std::string& statement);

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  bool executable_ = false;  // the last statement ended inside an executable comment
};

// How the server of the connection reads a script of program text (UTF-8) at this point of
// its session: its version and the session's backslash and quote modes.
[[nodiscard]] sqlreading scriptreading(const SqlConnection& connection);

// The version of the server the connection reaches as a number (10.11.19 is 101119), for
// reading a script as that server reads it; 0 when not connected. Every split of a script that
// is run on a known server passes it.
unsigned long serverversion(const SqlConnection& connection);

// A word of a statement's code (outside quotes and comments), upper-cased, where it starts,
// and how deep it stands in parentheses.
struct sqlword {
  std::size_t at;
  std::string upper;
  int depth;
};
std::vector<sqlword> sqlwords(std::string_view statement, const sqlreading& how = {});

// Whether the server answers the statement with rows, by its first word as the server reads it
// (comments and executable comments as sqlwords reads them): SELECT, SHOW, DESC or DESCRIBE,
// EXPLAIN, WITH, VALUES, TABLE, HELP, or a query in parentheses ("(SELECT ...) UNION ...").
// A query that stores its result instead (SELECT ... INTO a variable or a file) gives none, and
// so does every other statement (INSERT, UPDATE, DELETE, CALL, SET, DDL, ...). Only the first
// statement of the text is read.
[[nodiscard]] bool returnsrows(std::string_view statement, const sqlreading& how = {});

}  // namespace sql
}  // namespace platform
