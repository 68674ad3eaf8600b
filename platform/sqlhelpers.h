// The safe way to put a value into SQL text.
//
// RULE: no value reaches SQL text except through these helpers or a bound parameter of a
// prepared statement (sqlconnection.h). Identifiers taken from data or configuration go
// through sql::ident, texts through sql::str, LIKE prefixes through sql::likeprefix, whole
// numbers through sql::num and raw bytes through sql::bytes. Only program constants and
// administrator configuration are written into SQL as they are.
//
// The helpers rely on the session the connection sets up (sqlconnection.h): no ANSI_QUOTES,
// so a double-quoted text is a string literal, and no NO_BACKSLASH_ESCAPES, so the
// connector's backslash escaping holds. For a benign value the text is the same as plain
// concatenation would give, so logged statements and the repeat guard see the usual text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class SqlConnection;

namespace sql {

// An identifier in backquotes, each backquote inside doubled: ident("a`b") is `a``b`.
std::string ident(std::string_view name);

// A string literal: the value (UTF-8) converted to the connection's character set, escaped
// by the connector and put between quote characters (double quotes unless told otherwise).
// Raises SqlError for a character the connection's character set cannot carry.
std::string str(const SqlConnection& connection, std::string_view value, char quote = '"');

// A LIKE pattern literal that matches every text beginning with value: backslash, "%" and
// "_" in value lose their pattern meaning, "%" is added, and the result is a literal as
// str() makes it.
std::string likeprefix(const SqlConnection& connection, std::string_view value, char quote = '"');

// The pattern text alone (before it becomes a literal): value with "\", "%" and "_" escaped
// by a backslash, followed by "%".
std::string likeprefixpattern(std::string_view value);

// A whole number as decimal text.
std::string num(std::int64_t value);

// Raw bytes as a hexadecimal literal (X'...'): stored byte for byte in any text column.
std::string bytes(std::string_view raw);

// A SELECT statement with " ORDER BY " + order added where the server takes it: before a
// LIMIT, FOR UPDATE or LOCK IN SHARE MODE of the outer statement and before a final ";".
// Any other statement (SHOW, INSERT, ...) and a statement that orders already (ORDER BY
// anywhere outside quotes and comments) come back unchanged.
std::string addorderby(std::string_view statement, std::string_view order);

}  // namespace sql
}  // namespace platform
