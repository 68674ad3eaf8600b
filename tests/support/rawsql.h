// Texts the library never sends, sent by tests on a connection's own session: a trigger or
// procedure whose body holds statements of its own, or a text with several statements, to
// see what the server does with it. The library's calls refuse such texts (a second
// statement is never sent outside a batch); only test code reaches this one.
#pragma once

#include <mysql.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sqlconnection.h"

namespace platform {

struct SqlConnectionTestAccess {
  static st_mysql* handle(SqlConnection& c) { return c.handle(); }
};

}  // namespace platform

namespace testsupport {

// What the server answered to a raw text: the statements it ran (results read), the error
// that stopped it (0 when none) and the first column of the first row of the first result.
struct RawAnswer {
  int results = 0;
  unsigned error = 0;
  std::string first;
};

// Sends the text's bytes as they stand (UTF-8 converted to latin1 as the connection does) in
// one request and reads every answer. Raises nothing.
inline RawAnswer rawtext(platform::SqlConnection& c, std::string_view text) {
  st_mysql* h = platform::SqlConnectionTestAccess::handle(c);
  const std::string bytes = platform::SqlConnection::ToBytes(text);
  RawAnswer out;
  if (mysql_real_query(h, bytes.data(), static_cast<unsigned long>(bytes.size())) != 0) {
    out.error = mysql_errno(h);
    return out;
  }
  for (;;) {
    ++out.results;
    if (MYSQL_RES* res = mysql_store_result(h)) {
      if (out.results == 1) {
        if (MYSQL_ROW row = mysql_fetch_row(res)) {
          const unsigned long* lengths = mysql_fetch_lengths(res);
          if (row[0]) out.first = platform::SqlConnection::ToText(std::string_view(row[0], lengths[0]));
        }
      }
      mysql_free_result(res);
    }
    const int next = mysql_next_result(h);
    if (next > 0) out.error = mysql_errno(h);
    if (next != 0) break;
  }
  return out;
}

// The same with the server's multi-statement option on for this one request: what the server
// makes of a text when it is free to run several statements.
inline RawAnswer rawseveral(platform::SqlConnection& c, std::string_view text) {
  st_mysql* h = platform::SqlConnectionTestAccess::handle(c);
  RawAnswer out;
  if (mysql_set_server_option(h, MYSQL_OPTION_MULTI_STATEMENTS_ON) != 0) {
    out.error = mysql_errno(h);
    return out;
  }
  out = rawtext(c, text);
  if (mysql_set_server_option(h, MYSQL_OPTION_MULTI_STATEMENTS_OFF) != 0 && out.error == 0)
    out.error = mysql_errno(h);
  return out;
}

// Runs a statement that carries a compound body (CREATE TRIGGER ... BEGIN ...; ...; END,
// IF ...; END IF) on the connection's session; raises SqlError when the server refuses it.
inline void runcompound(platform::SqlConnection& c, std::string_view text) {
  const RawAnswer a = rawtext(c, text);
  if (a.error != 0)
    throw platform::SqlError("The server refused the statement: error " + std::to_string(a.error),
                             static_cast<int>(a.error));
}

}  // namespace testsupport
