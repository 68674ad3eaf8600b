#include "platform/sqlhelpers.h"

#include "platform/sqlconnection.h"

namespace platform::sql {

std::string ident(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '`';
  for (char c : name) {
    out += c;
    if (c == '`') out += '`';
  }
  out += '`';
  return out;
}

std::string str(const SqlConnection& connection, std::string_view value, char quote) {
  const std::string escaped = connection.EscapeBytes(SqlConnection::ToBytes(value));
  // The statement text is UTF-8 until the connection sends it; the escaped bytes go back to
  // text so that the whole statement converts once.
  return quote + SqlConnection::ToText(escaped) + quote;
}

std::string likeprefixpattern(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  for (char c : value) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

std::string likeprefix(const SqlConnection& connection, std::string_view value, char quote) {
  return str(connection, likeprefixpattern(value), quote);
}

std::string num(std::int64_t value) { return std::to_string(value); }

std::string bytes(std::string_view raw) {
  static const char* digits = "0123456789ABCDEF";
  std::string out = "X'";
  out.reserve(raw.size() * 2 + 3);
  for (unsigned char c : raw) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  out += '\'';
  return out;
}

}  // namespace platform::sql
