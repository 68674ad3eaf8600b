#include "platform/sqlhelpers.h"

#include <cctype>
#include <vector>

#include "platform/sqlconnection.h"

namespace platform::sql {

namespace {

struct sqlword {
  std::size_t at;
  std::string upper;
  int depth;
};

// The words of a statement outside quotes and comments, upper-cased, with their nesting depth
// in parentheses.
std::vector<sqlword> sqlwords(std::string_view s) {
  std::vector<sqlword> out;
  int depth = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\'' || c == '"' || c == '`') {
      ++i;
      while (i < s.size() && s[i] != c) {
        if (s[i] == '\\' && c != '`') ++i;
        ++i;
      }
      ++i;
    } else if (s.substr(i, 2) == "/*") {
      const auto e = s.find("*/", i + 2);
      i = e == std::string_view::npos ? s.size() : e + 2;
    } else if (c == '#' || (s.substr(i, 2) == "--" &&
                            (i + 2 >= s.size() || static_cast<unsigned char>(s[i + 2]) <= ' '))) {
      const auto e = s.find('\n', i);
      i = e == std::string_view::npos ? s.size() : e + 1;
    } else if (c == '(') {
      ++depth;
      ++i;
    } else if (c == ')') {
      --depth;
      ++i;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      const std::size_t start = i;
      std::string word;
      while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' ||
                              s[i] == '$'))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(s[i++])));
      out.push_back({start, word, depth});
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string addorderby(std::string_view statement, std::string_view order) {
  const std::vector<sqlword> words = sqlwords(statement);
  if (words.empty() || words[0].upper != "SELECT") return std::string(statement);
  for (std::size_t w = 0; w + 1 < words.size(); ++w)
    if (words[w].upper == "ORDER" && words[w + 1].upper == "BY") return std::string(statement);
  // The end of the statement proper: trailing blanks and ";" stay after the clause.
  std::size_t end = statement.size();
  while (end > 0 && (static_cast<unsigned char>(statement[end - 1]) <= ' ' ||
                     statement[end - 1] == ';'))
    --end;
  std::size_t at = end;
  for (std::size_t w = 0; w < words.size(); ++w) {
    const sqlword& word = words[w];
    if (word.depth != 0 || word.at >= end) continue;
    const std::string next = w + 1 < words.size() ? words[w + 1].upper : std::string();
    if (word.upper == "LIMIT" || (word.upper == "FOR" && next == "UPDATE") ||
        (word.upper == "LOCK" && next == "IN")) {
      at = word.at;
      while (at > 0 && static_cast<unsigned char>(statement[at - 1]) <= ' ') --at;
      break;
    }
  }
  std::string out(statement.substr(0, at));
  out += " ORDER BY ";
  out += order;
  out += statement.substr(at);
  return out;
}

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
