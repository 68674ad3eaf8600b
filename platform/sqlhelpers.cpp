#include "platform/sqlhelpers.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/sqlconnection.h"
#include "platform/textcodec.h"

namespace platform::sql {

namespace {

// The length of the character at i: a whole UTF-8 sequence, or one byte (ASCII, latin1 bytes,
// or a byte that begins no valid sequence, which the connection sends as it is).
std::size_t charlength(std::string_view s, std::size_t i, bool latin1) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (latin1 || c < 0xC2 || c > 0xF4) return 1;
  const std::size_t n = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

// The latin1 byte the connection sends for the character at i, or -1 for a character it
// cannot send. UTF-8 text is converted as SqlConnection::ToBytes does it.
int latin1at(std::string_view s, std::size_t i, bool latin1) {
  const std::size_t n = charlength(s, i, latin1);
  if (n == 1) return static_cast<unsigned char>(s[i]);
  try {
    const std::string b = SqlConnection::ToBytes(s.substr(i, n));
    return b.size() == 1 ? static_cast<unsigned char>(b[0]) : -1;
  } catch (const SqlError&) {
    return -1;  // never sent: the connection refuses the whole text
  }
}

// "--" starts a comment when a blank or a control character follows (or nothing does).
bool dashcomment(std::string_view s, std::size_t i, bool latin1) {
  if (s.compare(i, 2, "--") != 0) return false;
  if (i + 2 >= s.size()) return true;
  const int next = latin1at(s, i + 2, latin1);
  return (next >= 0x01 && next <= 0x20) || next == 0x7F || next == 0xA0;
}

bool isdigitat(std::string_view s, std::size_t i) {
  return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

}  // namespace

bool issqlblank(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == ' ' || c == 0xA0; }

namespace {

// Reads s from i on into out, inside an executable comment when executable says so (kept up to
// date); with stopatend it stops after the first ";" that ends a statement. Returns where it
// stopped.
std::size_t scansql(std::string_view s, std::size_t i, const sqlreading& how, bool& executable,
                    bool stopatend, std::vector<sqlpiece>& out) {
  const std::size_t n = s.size();
  auto add = [&](sqlpart kind, std::size_t at, std::size_t end) {
    if (kind == sqlpart::code && !out.empty() && out.back().kind == sqlpart::code &&
        out.back().at + out.back().size == at) {
      out.back().size += end - at;
      return;
    }
    out.push_back({kind, at, end - at});
  };
  // The end of a "/* */" comment whose text starts at from; nested: one level of "/* */"
  // inside is allowed (a skipped versioned comment).
  auto commentend = [&](std::size_t from, bool nested) {
    std::size_t j = from;
    while (j < n) {
      if (nested && s.compare(j, 2, "/*") == 0) {
        const std::size_t e = s.find("*/", j + 2);
        j = e == std::string_view::npos ? n : e + 2;
      } else if (s.compare(j, 2, "*/") == 0) {
        return j + 2;
      } else {
        ++j;
      }
    }
    return n;
  };
  while (i < n) {
    const char c = s[i];
    if (c == '\'' || c == '"' || c == '`') {
      std::size_t j = i + 1;
      const bool isname = c == '`' || (c == '"' && how.ansiquotes);
      const bool escapes = !isname && !how.nobackslashescapes;
      while (j < n && s[j] != c) j += (s[j] == '\\' && escapes) ? 2 : 1;
      j = std::min(j + 1, n);
      add(isname ? sqlpart::name : sqlpart::text, i, j);
      i = j;
    } else if (c == '#' || dashcomment(s, i, how.latin1)) {
      std::size_t j = i + 1;
      while (j < n && s[j] != '\n' && s[j] != '\0') ++j;
      if (j < n && s[j] == '\n') ++j;
      add(sqlpart::comment, i, j);
      i = j;
    } else if (executable && s.compare(i, 2, "*/") == 0) {
      add(sqlpart::comment, i, i + 2);
      executable = false;
      i += 2;
    } else if (s.compare(i, 2, "/*") == 0) {
      // Inside an executable comment the marks open again: a running one goes on as code (the
      // first "*/" ends both), a skipped one is skipped with its own level of "/* */", and a
      // plain comment is a comment after which the code goes on.
      const bool mariadb = s.compare(i + 2, 2, "M!") == 0;
      if (!mariadb && (i + 2 >= n || s[i + 2] != '!')) {
        const std::size_t j = commentend(i + 2, false);
        add(sqlpart::comment, i, j);
        i = j;
        continue;
      }
      std::size_t j = i + (mariadb ? 4 : 3);
      bool runs = true;
      if (isdigitat(s, j) && isdigitat(s, j + 1) && isdigitat(s, j + 2) && isdigitat(s, j + 3) &&
          isdigitat(s, j + 4)) {
        const std::size_t digits = isdigitat(s, j + 5) ? 6 : 5;
        const unsigned long version = std::stoul(std::string(s.substr(j, digits)));
        j += digits;
        runs = (how.serverversion == 0 || version <= how.serverversion) &&
               (version < 50700 || version > 99999 || mariadb);
      }
      if (runs) {
        add(sqlpart::comment, i, j);
        executable = true;
        i = j;
      } else {
        const std::size_t e = commentend(j, true);
        add(sqlpart::comment, i, e);
        i = e;
      }
    } else if (c == ';') {
      add(sqlpart::end, i, i + 1);
      ++i;
      if (stopatend) return i;
    } else {
      add(sqlpart::code, i, i + 1);
      ++i;
    }
  }
  return n;
}

}  // namespace

std::vector<sqlpiece> readsql(std::string_view s, const sqlreading& how) {
  std::vector<sqlpiece> out;
  bool executable = false;
  scansql(s, 0, how, executable, false, out);
  return out;
}

bool statementreader::next(const sqlreading& how, std::string& statement) {
  statement.clear();
  if (at_ > text_.size()) return false;
  std::vector<sqlpiece> pieces;
  const std::size_t end = scansql(text_, at_, how, executable_, true, pieces);
  for (const sqlpiece& p : pieces)
    if (p.kind != sqlpart::end) statement.append(text_, p.at, p.size);
  // After the last piece (what follows the final ";") nothing is left.
  const bool ended = !pieces.empty() && pieces.back().kind == sqlpart::end;
  at_ = ended ? end : text_.size() + 1;
  return true;
}

std::size_t countstatements(std::string_view text, const sqlreading& how) {
  std::size_t count = 0;
  bool content = false;
  for (const sqlpiece& p : readsql(text, how)) {
    switch (p.kind) {
      case sqlpart::end:
        if (content) ++count;
        content = false;
        break;
      case sqlpart::text:
      case sqlpart::name:
        content = true;
        break;
      case sqlpart::code:
        for (std::size_t i = p.at; i < p.at + p.size && !content;
             i += charlength(text, i, how.latin1)) {
          const int b = latin1at(text, i, how.latin1);
          if (b < 0 || !issqlblank(static_cast<unsigned char>(b))) content = true;
        }
        break;
      case sqlpart::comment:
        break;
    }
  }
  return count + (content ? 1 : 0);
}

std::vector<sqlword> sqlwords(std::string_view s, const sqlreading& how) {
  std::vector<sqlword> out;
  int depth = 0;
  for (const sqlpiece& p : readsql(s, how)) {
    if (p.kind != sqlpart::code) continue;
    std::size_t i = p.at;
    const std::size_t end = p.at + p.size;
    while (i < end) {
      const char c = s[i];
      if (c == '(') {
        ++depth;
        ++i;
      } else if (c == ')') {
        --depth;
        ++i;
      } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        const std::size_t start = i;
        std::string word;
        while (i < end && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' ||
                           s[i] == '$'))
          word += static_cast<char>(std::toupper(static_cast<unsigned char>(s[i++])));
        out.push_back({start, word, depth});
      } else {
        ++i;
      }
    }
  }
  return out;
}

bool returnsrows(std::string_view statement, const sqlreading& how) {
  // Only the first statement counts: its words end at the first ";" the server reads.
  std::size_t end = statement.size();
  for (const sqlpiece& p : readsql(statement, how))
    if (p.kind == sqlpart::end) {
      end = p.at;
      break;
    }
  const std::vector<sqlword> words = sqlwords(statement.substr(0, end), how);
  if (words.empty()) return false;
  const sqlword& first = words.front();
  const std::string& verb = first.upper;
  if (first.depth == 0 &&
      (verb == "SHOW" || verb == "DESC" || verb == "DESCRIBE" || verb == "EXPLAIN" || verb == "HELP"))
    return true;
  // A query, bare or in parentheses, answers with rows unless it puts them INTO somewhere.
  if (verb != "SELECT" && verb != "WITH" && verb != "VALUES" && verb != "TABLE") return false;
  for (const sqlword& w : words)
    if (w.upper == "INTO" && w.depth <= first.depth) return false;
  return true;
}

std::string addorderby(std::string_view statement, std::string_view order) {
  const std::vector<sqlword> words = sqlwords(statement);
  if (words.empty() || words[0].upper != "SELECT") return std::string(statement);
  for (std::size_t w = 0; w + 1 < words.size(); ++w)
    if (words[w].upper == "ORDER" && words[w + 1].upper == "BY") return std::string(statement);
  // The end of the statement proper: trailing blanks, ";" and comments stay after the clause.
  std::size_t end = 0;
  for (const sqlpiece& p : readsql(statement)) {
    if (p.kind == sqlpart::text || p.kind == sqlpart::name) {
      end = p.at + p.size;
    } else if (p.kind == sqlpart::code) {
      std::size_t e = p.at + p.size;
      while (e > p.at && static_cast<unsigned char>(statement[e - 1]) <= ' ') --e;
      if (e > p.at) end = e;
    }
  }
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

bool isplaintext(std::string_view value) {
  for (std::size_t i = 0; i < value.size();) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F || c == '\\' || c == '\'' || c == '"' || c == '`') return false;
      ++i;
      continue;
    }
    // A whole UTF-8 character other than a C1 control (U+0080 to U+009F).
    const std::size_t n = charlength(value, i, false);
    if (n == 1 || !isvalidutf8(value.substr(i, n))) return false;
    if (c == 0xC2 && static_cast<unsigned char>(value[i + 1]) < 0xA0) return false;
    i += n;
  }
  return true;
}

std::string str(const SqlConnection& connection, std::string_view value) {
  // The bytes the statement carries: raises for a character the session cannot carry.
  const std::string sent = connection.SessionBytes(value);
  if (isplaintext(value)) return "'" + std::string(value) + "'";
  // The character set's name comes from the connector; it is a word.
  const std::string charset = connection.SessionCharacterSet();
  if (charset.empty() || !std::all_of(charset.begin(), charset.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
      }))
    throw SqlError("The session's character set \"" + charset + "\" cannot name a text");
  return "_" + charset + " " + bytes(sent);
}

std::string likeprefixpattern(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  for (char c : value) {
    if (c == '!' || c == '%' || c == '_') out += '!';
    out += c;
  }
  out += '%';
  return out;
}

std::string likepattern(const SqlConnection& connection, std::string_view pattern) {
  return str(connection, pattern) + " ESCAPE '!'";
}

std::string likeprefix(const SqlConnection& connection, std::string_view value) {
  return likepattern(connection, likeprefixpattern(value));
}

std::string likecontains(const SqlConnection& connection, std::string_view value) {
  return likepattern(connection, "%" + likeprefixpattern(value));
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

unsigned long serverversion(const SqlConnection& connection) {
  // "10.11.19-MariaDB-0+deb12u1": three numbers of up to three digits each.
  const std::string text = connection.ProductVersion();
  unsigned long parts[3] = {0, 0, 0};
  std::size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (i >= text.size() || text[i] != '.') return 0;
      ++i;
    }
    const std::size_t start = i;
    while (i < text.size() && isdigitat(text, i) && i - start < 3)
      parts[k] = parts[k] * 10 + static_cast<unsigned long>(text[i++] - '0');
    if (i == start) return 0;
  }
  return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

sqlreading scriptreading(const SqlConnection& connection) {
  sqlreading how;
  how.serverversion = serverversion(connection);
  how.nobackslashescapes = connection.NoBackslashEscapes();
  how.ansiquotes = connection.AnsiQuotes();
  return how;
}

std::string textvalue(std::string_view quoted, bool nobackslashescapes) {
  std::string out;
  if (quoted.size() < 2) return out;
  const char q = quoted.front();
  // An unclosed text runs to the end.
  const std::size_t end = quoted.back() == q && quoted.size() >= 2 ? quoted.size() - 1 : quoted.size();
  for (std::size_t i = 1; i < end; ++i) {
    const char c = quoted[i];
    if (c == q && i + 1 < end && quoted[i + 1] == q) {
      out += q;
      ++i;
    } else if (c == '\\' && !nobackslashescapes && i + 1 < end) {
      const char e = quoted[++i];
      switch (e) {
        case '0': out += '\0'; break;
        case 'b': out += '\b'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'Z': out += '\x1A'; break;
        case '%':
        case '_': out += '\\'; out += e; break;
        default: out += e; break;
      }
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> splitstatements(std::string_view text) { return splitstatements(text, 0); }

std::vector<std::string> splitstatements(std::string_view text, unsigned long serverversion) {
  std::vector<std::string> out;
  std::string current;
  sqlreading how;
  how.serverversion = serverversion;
  for (const sqlpiece& p : readsql(text, how)) {
    if (p.kind == sqlpart::end) {
      out.push_back(std::move(current));
      current.clear();
    } else {
      current.append(text, p.at, p.size);
    }
  }
  out.push_back(std::move(current));
  return out;
}

}  // namespace platform::sql
