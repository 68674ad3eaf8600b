#include "platform/sqlfacts.h"

#include "platform/textcodec.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace platform::sql {

namespace {

bool wordchar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// A token of a statement's code: a word (upper-cased), a system variable (@@[scope.]name, the
// name in lower case), a user variable (@name), a quoted text or name (as written), or any
// other character of code (":=" one token). depth: how deep it stands in parentheses.
struct token {
  enum kind_t : std::uint8_t { word, sysvar, uservar, text, name, punct } kind;
  std::string value;   // the upper-cased word, the variable's name, the text as written, the
                       // name's value, the punctuation
  std::string scope;   // a system variable's scope as written (lower case), empty for none
  std::size_t at;
  std::size_t end;
  int depth;
};

// A quoted text of hexadecimal digits, two for each byte.
bool ishexliteral(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.back() != '\'' || quoted.size() % 2 != 0) return false;
  return std::all_of(quoted.begin() + 1, quoted.end() - 1,
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The value of a text token: a quoted text as the session's backslash mode reads it, a
// hexadecimal literal (X'...') its bytes.
std::string textof(std::string_view written, const sqlreading& how) {
  if (written.empty() || written.front() != 'X') return textvalue(written, how.nobackslashescapes);
  std::string out;
  for (std::size_t i = 2; i + 2 < written.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(written.substr(i, 2)), nullptr, 16));
  return out;
}

// The tokens of one statement (the text between two ";").
std::vector<token> tokens(std::string_view s, const std::vector<sqlpiece>& pieces) {
  std::vector<token> out;
  int depth = 0;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const sqlpiece& p = pieces[k];
    if (p.kind == sqlpart::comment || p.kind == sqlpart::end) continue;
    if (p.kind == sqlpart::text || p.kind == sqlpart::name) {
      std::string value(s.substr(p.at, p.size));
      if (p.kind == sqlpart::name) {
        // `a``b` is a``b: the quotes off, a doubled quote one.
        std::string v;
        for (std::size_t i = 1; i + 1 < value.size(); ++i) {
          v += value[i];
          if (value[i] == value.front() && value[i + 1] == value.front()) ++i;
        }
        value = v;
      }
      // A user variable named by a quoted name: "@" ends the code just before it.
      if (!out.empty() && out.back().kind == token::punct && out.back().value == "@" &&
          out.back().end == p.at) {
        out.back().kind = token::uservar;
        out.back().value = value;
        out.back().end = p.at + p.size;
        continue;
      }
      // A hexadecimal literal (X'4142', with a character set named before it or not) is a text
      // too, whatever the session's modes: the token keeps X'...' as written.
      if (p.kind == sqlpart::text && value.front() == '\'' && ishexliteral(value) && !out.empty() &&
          out.back().kind == token::word && out.back().value == "X" && out.back().end == p.at) {
        token x = std::move(out.back());
        out.pop_back();
        if (!out.empty() && out.back().kind == token::word && out.back().value.front() == '_' &&
            out.back().value.size() > 1) {
          x.at = out.back().at;
          out.pop_back();
        }
        out.push_back({token::text, "X" + value, {}, x.at, p.at + p.size, depth});
        continue;
      }
      // 'a''b': a doubled quote reads as two texts side by side; they are one text.
      if (p.kind == sqlpart::text && !out.empty() && out.back().kind == token::text &&
          out.back().end == p.at && !value.empty() && out.back().value.front() == value.front()) {
        out.back().value += value;
        out.back().end = p.at + p.size;
        continue;
      }
      out.push_back({p.kind == sqlpart::text ? token::text : token::name, value, {}, p.at,
                     p.at + p.size, depth});
      continue;
    }
    std::size_t i = p.at;
    const std::size_t end = p.at + p.size;
    while (i < end) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (issqlblank(c) || (c == 0xC2 && i + 1 < end && static_cast<unsigned char>(s[i + 1]) == 0xA0)) {
        i += c == 0xC2 ? 2 : 1;
        continue;
      }
      const std::size_t start = i;
      if (c == '@' && i + 1 < end && s[i + 1] == '@') {
        i += 2;
        std::string first, second;
        while (i < end && wordchar(static_cast<unsigned char>(s[i]))) first += s[i++];
        if (i + 1 < end && s[i] == '.' && wordchar(static_cast<unsigned char>(s[i + 1]))) {
          ++i;
          while (i < end && wordchar(static_cast<unsigned char>(s[i]))) second += s[i++];
          out.push_back({token::sysvar, asciilower(second), asciilower(first), start, i, depth});
        } else {
          out.push_back({token::sysvar, asciilower(first), {}, start, i, depth});
        }
        continue;
      }
      if (c == '@') {
        ++i;
        std::string v;
        while (i < end && (wordchar(static_cast<unsigned char>(s[i])) || s[i] == '.')) v += s[i++];
        // "@" with nothing after it in the code: a quoted name or an account's host may follow.
        out.push_back({v.empty() ? token::punct : token::uservar, v.empty() ? "@" : v, {}, start, i,
                       depth});
        continue;
      }
      if (wordchar(c)) {
        std::string w;
        while (i < end && wordchar(static_cast<unsigned char>(s[i])))
          w += static_cast<char>(std::toupper(static_cast<unsigned char>(s[i++])));
        out.push_back({token::word, w, {}, start, i, depth});
        continue;
      }
      if (c == ':' && i + 1 < end && s[i + 1] == '=') {
        out.push_back({token::punct, ":=", {}, start, i + 2, depth});
        i += 2;
        continue;
      }
      if (c == '(') ++depth;
      out.push_back({token::punct, std::string(1, static_cast<char>(c)), {}, start, i + 1,
                     c == ')' ? depth - 1 : depth});
      if (c == ')') --depth;
      ++i;
    }
  }
  // A system variable whose name is written quoted (@@`name`, @@session.`name`) or apart from
  // its scope around the "." (@@session .name): one variable, as the server reads it.
  std::size_t kept = 0;
  for (std::size_t k = 0; k < out.size(); ++k) {
    token x = std::move(out[k]);
    if (x.kind == token::sysvar && x.value.empty() && x.scope.empty() && k + 1 < out.size() &&
        out[k + 1].kind == token::name && out[k + 1].at == x.end) {
      x.value = asciilower(out[k + 1].value);
      x.end = out[++k].end;
    }
    if (x.kind == token::sysvar && x.scope.empty() && !x.value.empty() && k + 2 < out.size() &&
        out[k + 1].kind == token::punct && out[k + 1].value == "." &&
        (out[k + 2].kind == token::word || out[k + 2].kind == token::name)) {
      x.scope = x.value;
      x.value = asciilower(out[k + 2].value);
      x.end = out[k + 2].end;
      k += 2;
    }
    out[kept++] = std::move(x);
  }
  out.resize(kept);
  return out;
}

bool isword(const std::vector<token>& t, std::size_t i, std::string_view w) {
  return i < t.size() && t[i].kind == token::word && t[i].value == w;
}
bool ispunct(const std::vector<token>& t, std::size_t i, std::string_view p) {
  return i < t.size() && t[i].kind == token::punct && t[i].value == p;
}

// A name as a statement writes it (name, `name`, db.name), from token i on, in the case it is
// written; i moves past it.
std::string writtenname(std::string_view s, const std::vector<token>& t, std::size_t& i) {
  std::string out;
  for (;;) {
    if (i >= t.size() || (t[i].kind != token::word && t[i].kind != token::name)) break;
    out += t[i].kind == token::word ? std::string(s.substr(t[i].at, t[i].end - t[i].at)) : t[i].value;
    ++i;
    if (ispunct(t, i, ".") && i + 1 < t.size() &&
        (t[i + 1].kind == token::word || t[i + 1].kind == token::name)) {
      out += '.';
      ++i;
      continue;
    }
    break;
  }
  return out;
}

void addonce(std::vector<std::string>& v, const std::string& x) {
  if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}

// SET NAMES or CHARACTER SET from the word at i: whether a COLLATE names the collation before
// the next assignment.
bool namescollation(const std::vector<token>& t, std::size_t i) {
  for (; i < t.size() && !ispunct(t, i, ","); ++i)
    if (isword(t, i, "COLLATE")) return true;
  return false;
}

// The constant a SET gives a setting, from the token at i (the first of its value) to the next
// "," at depth: a quoted text's value, a word or number (upper-cased; a sign in front kept),
// DEFAULT; none for anything else (an expression, a variable, a function).
std::optional<std::string> constantvalue(const std::vector<token>& t, std::size_t i, int depth,
                                         const sqlreading& how) {
  std::size_t end = i;
  while (end < t.size() && !(ispunct(t, end, ",") && t[end].depth == depth)) ++end;
  if (end == i + 1 && t[i].kind == token::text) return textof(t[i].value, how);
  if (end == i + 1 && t[i].kind == token::word) return t[i].value;
  if (end == i + 2 && t[i].kind == token::punct && (t[i].value == "-" || t[i].value == "+") &&
      t[i + 1].kind == token::word && std::isdigit(static_cast<unsigned char>(t[i + 1].value[0])))
    return (t[i].value == "-" ? "-" : "") + t[i + 1].value;
  return std::nullopt;
}

// The settings a SET's assignments assign, from token i (past SET) to the end: each target
// until "=" or ":=", then its value until a "," at the same depth. A scope keyword holds for
// the assignments after it until another. values (when asked): the constant each is given.
void readset(const std::vector<token>& t, std::size_t i, std::vector<std::string>& assigns,
             std::vector<std::string>& unreported, bool& uservariables,
             std::vector<std::pair<std::string, std::string>>* values = nullptr,
             const sqlreading& how = {}) {
  std::string scope;  // "", "session", "global"
  const int depth = i < t.size() ? t[i].depth : 0;
  // The value written for name from token at on ("=" or ":=" first where one stands there).
  auto value = [&](const std::string& name, std::size_t at) {
    if (!values) return;
    if (ispunct(t, at, "=") || ispunct(t, at, ":=")) ++at;
    if (const std::optional<std::string> v = at < t.size() ? constantvalue(t, at, depth, how) : std::nullopt)
      values->emplace_back(name, *v);
  };
  // A character set named alone (a COLLATE may follow it).
  auto charset = [&](const std::string& name, std::size_t at) {
    if (!values || at >= t.size()) return;
    if (t[at].kind == token::text)
      values->emplace_back(name, textof(t[at].value, how));
    else if (t[at].kind == token::word)
      values->emplace_back(name, t[at].value);
  };
  while (i < t.size()) {
    // The target.
    if (isword(t, i, "GLOBAL") || isword(t, i, "PERSIST") || isword(t, i, "PERSIST_ONLY")) {
      scope = "global";
      ++i;
    } else if (isword(t, i, "SESSION") || isword(t, i, "LOCAL")) {
      scope = "session";
      ++i;
    }
    if (i >= t.size()) break;
    const token& target = t[i];
    if (target.kind == token::uservar) {
      uservariables = true;
    } else if (target.kind == token::sysvar) {
      if (target.scope.empty()) {
        if (scope != "global") {
          addonce(assigns, target.value);
          addonce(unreported, target.value);
          value(target.value, i + 1);
        }
      } else if (target.scope == "session" || target.scope == "local") {
        addonce(assigns, target.value);
        value(target.value, i + 1);
      }
    } else if (target.kind == token::word) {
      if (scope != "global") {
        if (target.value == "NAMES") {
          for (const char* n : {"character_set_client", "character_set_connection",
                                "character_set_results", "collation_connection"})
            addonce(assigns, n);
          // The server reports the character sets, not a collation named with them.
          if (namescollation(t, i + 1)) addonce(unreported, "collation_connection");
          for (const char* n : {"character_set_client", "character_set_connection", "character_set_results"})
            charset(n, i + 1);
        } else if (target.value == "CHARSET" ||
                   (target.value == "CHARACTER" && isword(t, i + 1, "SET"))) {
          for (const char* n : {"character_set_client", "character_set_results", "collation_connection"})
            addonce(assigns, n);
          if (namescollation(t, i + 1)) addonce(unreported, "collation_connection");
          for (const char* n : {"character_set_client", "character_set_results"})
            charset(n, target.value == "CHARSET" ? i + 1 : i + 2);
        } else if (target.value == "TRANSACTION") {
          // SET SESSION TRANSACTION ...: the session's; without a scope, the next transaction's.
          if (scope == "session") {
            for (std::size_t k = i + 1; k < t.size(); ++k) {
              if (isword(t, k, "ISOLATION") && isword(t, k + 1, "LEVEL")) {
                addonce(assigns, "tx_isolation");
                addonce(assigns, "transaction_isolation");
                // The level's words, as the variable names it (READ COMMITTED: READ-COMMITTED).
                std::string level;
                for (std::size_t m = k + 2; m < t.size() && t[m].kind == token::word; ++m)
                  level += (level.empty() ? "" : "-") + t[m].value;
                if (values && !level.empty()) {
                  values->emplace_back("tx_isolation", level);
                  values->emplace_back("transaction_isolation", level);
                }
              }
              if (isword(t, k, "READ") && (isword(t, k + 1, "ONLY") || isword(t, k + 1, "WRITE")) &&
                  !isword(t, k - 1, "LEVEL")) {
                addonce(assigns, "tx_read_only");
                addonce(assigns, "transaction_read_only");
                if (values) {
                  values->emplace_back("tx_read_only", isword(t, k + 1, "ONLY") ? "ON" : "OFF");
                  values->emplace_back("transaction_read_only", isword(t, k + 1, "ONLY") ? "ON" : "OFF");
                }
              }
            }
          }
          return;
        } else if (target.value == "PASSWORD" || target.value == "ROLE" || target.value == "DEFAULT") {
          return;
        } else {
          addonce(assigns, asciilower(target.value));
          value(asciilower(target.value), i + 1);
        }
      }
    } else if (target.kind == token::name && scope != "global") {
      addonce(assigns, asciilower(target.value));
      value(asciilower(target.value), i + 1);
    }
    // Past the value to the next assignment.
    ++i;
    while (i < t.size() && !(ispunct(t, i, ",") && t[i].depth == depth)) ++i;
    if (i < t.size()) ++i;
  }
}

// What the tokens of a statement (or of a procedure's body) leave on the session. setsany: a
// user variable anywhere in it is set (a SET's, a CALL's or a LOAD DATA's).
void readleaves(std::string_view s, const std::vector<token>& t, const sqlreading& how, bool setsany,
                sqlleaves& l) {
  bool into = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const token& x = t[i];
    if (x.kind == token::word && x.value == "INTO") into = true;
    if (x.kind == token::uservar) {
      if (setsany || into || ispunct(t, i + 1, ":=")) l.uservariables = true;
      continue;
    }
    if (x.kind != token::word) continue;
    const std::string& w = x.value;
    // GET_LOCK('name', ...), RELEASE_LOCK('name'): a name written as a text is kept as its value
    // (read as the session reads it now: a later change of the quoting mode does not change
    // it); any other argument is an expression.
    if ((w == "GET_LOCK" || w == "RELEASE_LOCK") && ispunct(t, i + 1, "(")) {
      const bool alone = ispunct(t, i + 3, ",") || ispunct(t, i + 3, ")");
      const bool named = alone && i + 2 < t.size() && t[i + 2].kind == token::text;
      // A bound value: its place among the statement's "?".
      const int param = alone && ispunct(t, i + 2, "?")
                            ? static_cast<int>(std::count_if(t.begin(), t.begin() + static_cast<long>(i) + 2,
                                                             [](const token& q) {
                                                               return q.kind == token::punct && q.value == "?";
                                                             }))
                            : -1;
      if (w == "GET_LOCK") {
        if (named)
          l.locks.push_back(textof(t[i + 2].value, how));
        else if (param >= 0)
          l.lockparams.push_back(param);
        else
          ++l.lockexpressions;
      } else if (named) {
        l.unlocks.push_back(textof(t[i + 2].value, how));
      } else if (param >= 0) {
        l.unlockparams.push_back(param);
      }
    } else if (w == "RELEASE_ALL_LOCKS") {
      l.releaseall = true;
    } else if (w == "LOCK" && (isword(t, i + 1, "TABLES") || isword(t, i + 1, "TABLE")) &&
               (i == 0 || t[i - 1].kind != token::word || t[i - 1].value != "UNLOCK")) {
      l.tablelocks = 1;
    } else if (w == "UNLOCK" && (isword(t, i + 1, "TABLES") || isword(t, i + 1, "TABLE"))) {
      l.tablelocks = -1;
    } else if (w == "CREATE") {
      std::size_t k = i + 1;
      if (isword(t, k, "OR") && isword(t, k + 1, "REPLACE")) k += 2;
      if (!isword(t, k, "TEMPORARY") || !isword(t, k + 1, "TABLE")) continue;
      k += 2;
      if (isword(t, k, "IF") && isword(t, k + 1, "NOT") && isword(t, k + 2, "EXISTS")) k += 3;
      const std::string name = writtenname(s, t, k);
      if (name.empty())
        l.maketempunnamed = true;
      else
        l.maketemp.push_back(name);
    } else if (w == "DROP" && (isword(t, i + 1, "TEMPORARY") || isword(t, i + 1, "TABLE") ||
                               isword(t, i + 1, "TABLES"))) {
      std::size_t k = i + 1;
      if (isword(t, k, "TEMPORARY")) ++k;
      if (!isword(t, k, "TABLE") && !isword(t, k, "TABLES")) continue;
      ++k;
      if (isword(t, k, "IF") && isword(t, k + 1, "EXISTS")) k += 2;
      for (;;) {
        const std::string name = writtenname(s, t, k);
        if (name.empty()) break;
        l.droptemp.push_back(name);
        if (!ispunct(t, k, ",")) break;
        ++k;
      }
    } else if (w == "PREPARE" && !(i > 0 && t[i - 1].kind == token::word &&
                                   (t[i - 1].value == "DEALLOCATE" || t[i - 1].value == "DROP"))) {
      std::size_t k = i + 1;
      const std::string name = asciilower(writtenname(s, t, k));
      if (name.empty()) {
        l.prepareunnamed = true;
        continue;
      }
      l.prepare.push_back(name);
      std::optional<std::string> text;
      if (isword(t, k, "FROM") && k + 1 < t.size() && t[k + 1].kind == token::text) {
        // Texts side by side read as one.
        std::string joined;
        std::size_t m = k + 1;
        while (m < t.size() && t[m].kind == token::text) joined += textof(t[m++].value, how);
        text = joined;
      }
      l.preparedtext.push_back(text);
    } else if ((w == "DEALLOCATE" || w == "DROP") && isword(t, i + 1, "PREPARE")) {
      std::size_t k = i + 2;
      const std::string name = asciilower(writtenname(s, t, k));
      if (!name.empty()) l.deallocate.push_back(name);
    }
  }
}

// The end a statement's words make (COMMIT and ROLLBACK in the server's whole grammar).
struct ending {
  sqlend kind = sqlend::none;
  bool chain = false;
  bool release = false;
};

// The text holds nothing but words and blanks (and closed comments), one ";" at the most at
// its end: what the server takes as a COMMIT or ROLLBACK.
bool onlywords(std::string_view text, const std::vector<sqlpiece>& pieces) {
  bool ended = false;
  for (const sqlpiece& p : pieces) {
    const std::string_view piece = text.substr(p.at, p.size);
    switch (p.kind) {
      case sqlpart::text:
      case sqlpart::name:
        return false;
      case sqlpart::comment:
        if (piece.rfind("/*", 0) == 0 && piece.rfind("/*!", 0) != 0 && piece.rfind("/*M!", 0) != 0 &&
            (piece.size() < 4 || piece.substr(piece.size() - 2) != "*/"))
          return false;
        break;
      case sqlpart::end:
        if (ended) return false;
        ended = true;
        break;
      case sqlpart::code:
        for (const char ch : piece) {
          const auto c = static_cast<unsigned char>(ch);
          if (ended && !issqlblank(c)) return false;
          if (!issqlblank(c) && !std::isalnum(c) && c != '_' && c != '$') return false;
        }
        break;
    }
  }
  return true;
}

ending readending(std::string_view text, const std::vector<sqlpiece>& pieces, const std::vector<token>& t) {
  ending out;
  std::vector<std::string> words;
  for (const token& x : t)
    if (x.kind == token::word) words.push_back(x.value);
  if (words.empty()) return out;
  if ((words[0] == "START" && words.size() > 1 && words[1] == "TRANSACTION") ||
      (words[0] == "BEGIN" && (words.size() == 1 || (words.size() == 2 && words[1] == "WORK")))) {
    out.kind = sqlend::start;
    return out;
  }
  if (words[0] == "COMMIT")
    out.kind = sqlend::commit;
  else if (words[0] == "ROLLBACK")
    out.kind = sqlend::rollback;
  else
    return out;
  std::size_t i = 1;
  auto next = [&](const char* w) {
    if (i < words.size() && words[i] == w) {
      ++i;
      return true;
    }
    return false;
  };
  (void)next("WORK");
  if (out.kind == sqlend::rollback && next("TO")) {
    out.kind = sqlend::tosavepoint;
    return out;
  }
  bool wellformed = true;
  if (next("AND")) {
    const bool no = next("NO");
    wellformed = next("CHAIN");
    out.chain = wellformed && !no;
  }
  if (next("NO"))
    wellformed = wellformed && next("RELEASE");
  else
    out.release = next("RELEASE");
  // A text the server refuses (a word too many, a misspelling) ends nothing.
  if (!wellformed || i != words.size() || !onlywords(text, pieces)) return ending{};
  return out;
}

bool oneof(const std::string& w, std::initializer_list<const char*> list) {
  return std::any_of(list.begin(), list.end(), [&](const char* x) { return w == x; });
}

// A statement that can end no transaction, whatever the session holds: a query, a write of
// rows or a load of them (a trigger or a function it runs may neither commit nor roll back), a savepoint's
// statement, and a SET of settings or user variables that assigns no autocommit (turning it on
// commits) and changes no account. Everything else may have ended the transaction it ran in.
bool inertstatement(const std::string& first, const std::string& second,
                    const std::vector<std::string>& assigns, bool scoped) {
  if (oneof(first, {"SELECT", "INSERT", "UPDATE", "DELETE", "REPLACE", "SAVEPOINT", "SHOW", "DESC",
                    "DESCRIBE", "EXPLAIN", "DO", "VALUES", "TABLE", "WITH"}))
    return true;
  if (first == "RELEASE") return second == "SAVEPOINT";
  if (first == "LOAD") return second == "DATA" || second == "XML";
  if (first == "SET")
    return !scoped && !oneof(second, {"PASSWORD", "ROLE", "DEFAULT", "STATEMENT"}) &&
           std::find(assigns.begin(), assigns.end(), "autocommit") == assigns.end();
  return false;
}

// The savepoints' statements of one statement by its words: SAVEPOINT name, RELEASE SAVEPOINT
// name, ROLLBACK [WORK] TO [SAVEPOINT] name.
void readsavepoint(std::string_view s, const std::vector<token>& t, std::size_t firstword,
                   std::vector<sqlsavepoint>& out) {
  std::size_t k = firstword + 1;
  sqlsavepoint p;
  if (isword(t, firstword, "SAVEPOINT")) {
    p.kind = sqlsavepoint::make;
  } else if (isword(t, firstword, "RELEASE") && isword(t, k, "SAVEPOINT")) {
    p.kind = sqlsavepoint::release;
    ++k;
  } else if (isword(t, firstword, "ROLLBACK")) {
    if (isword(t, k, "WORK")) ++k;
    if (!isword(t, k, "TO")) return;
    ++k;
    if (isword(t, k, "SAVEPOINT")) ++k;
    p.kind = sqlsavepoint::undo;
  } else {
    return;
  }
  p.name = asciilower(writtenname(s, t, k));
  out.push_back(std::move(p));
}

// The value a SET at i (past SET) gives autocommit, where written as a constant.
std::optional<bool> autocommitvalue(const std::vector<token>& t, std::size_t i, const sqlreading& how) {
  std::optional<bool> out;
  const int depth = i < t.size() ? t[i].depth : 0;
  for (; i < t.size(); ++i) {
    const token& x = t[i];
    const bool global = i > 0 && (isword(t, i - 1, "GLOBAL") || isword(t, i - 1, "PERSIST"));
    const bool named = x.depth == depth && !global &&
                       ((x.kind == token::sysvar && x.value == "autocommit" && x.scope != "global") ||
                        (x.kind == token::word && x.value == "AUTOCOMMIT") ||
                        (x.kind == token::name && asciilower(x.value) == "autocommit"));
    if (!named || !(ispunct(t, i + 1, "=") || ispunct(t, i + 1, ":="))) continue;
    // The value alone, up to the next assignment or the end.
    const bool alone = i + 3 >= t.size() || (ispunct(t, i + 3, ",") && t[i + 3].depth == depth);
    // A word or number as written, or a quoted text naming the value ('ON', as a give-back
    // writes it).
    const bool text = i + 2 < t.size() && t[i + 2].kind == token::text;
    const std::string v = i + 2 >= t.size() ? std::string()
                          : text ? asciiupper(textof(t[i + 2].value, how))
                                 : t[i + 2].value;
    if (alone && ((!text && v == "1") || v == "ON" || v == "TRUE")) out = true;
    else if (alone && ((!text && v == "0") || v == "OFF" || v == "FALSE")) out = false;
    else out.reset();
  }
  return out;
}

// SET STATEMENT name = value, ... FOR statement, from the SET at i: the settings it scopes (into
// scopes) and the token of its FOR (t.size() when there is none).
std::size_t readscoped(const std::vector<token>& t, std::size_t i, std::vector<std::string>& scopes) {
  const int depth = t[i].depth;
  std::size_t at = i + 2;
  while (at < t.size() && !(isword(t, at, "FOR") && t[at].depth == depth)) ++at;
  const std::vector<token> assignments(t.begin() + static_cast<long>(std::min(i + 2, at)),
                                       t.begin() + static_cast<long>(at));
  std::vector<std::string> unreported;
  bool uservariables = false;
  readset(assignments, 0, scopes, unreported, uservariables);
  return at;
}

// The values an EXECUTE hands its statement (USING a, b, ...), from the word at first on: a text
// alone is its value, anything else an expression (none).
std::vector<std::optional<std::string>> readusing(const std::vector<token>& t, std::size_t first,
                                                  const sqlreading& how) {
  std::vector<std::optional<std::string>> out;
  const int depth = t[first].depth;
  std::size_t k = first + 1;
  while (k < t.size() && !(isword(t, k, "USING") && t[k].depth == depth)) ++k;
  if (k >= t.size()) return out;
  ++k;
  while (k < t.size()) {
    std::size_t end = k;
    while (end < t.size() && !(ispunct(t, end, ",") && t[end].depth == depth)) ++end;
    if (end == k + 1 && t[k].kind == token::text)
      out.emplace_back(textof(t[k].value, how));
    else
      out.emplace_back(std::nullopt);
    k = end + 1;
  }
  return out;
}

// The facts of a statement that runs another as written (the statement a SET STATEMENT ... FOR
// scopes, an EXECUTE IMMEDIATE's text): what the one it runs leaves, calls, and does to a
// transaction are its own.
void runs(sqlfacts& f, const sqlfacts& in) {
  f.leaves = in.leaves;
  f.procedure = in.procedure;
  f.runsother = in.runsother;
  f.asks = in.asks;
  f.end = in.end;
  f.chain = in.chain;
  f.savepoints = in.savepoints;
  f.inert = in.inert;
  f.opaqueend = in.opaqueend;
  f.opensunit = in.opensunit;
}

// The facts of one statement.
sqlfacts readone(std::string_view s, const std::vector<sqlpiece>& pieces, const sqlreading& how,
                 bool prepared) {
  sqlfacts f;
  const std::vector<token> t = tokens(s, pieces);
  // Any code at all is a statement (one the server may refuse); blanks and comments are none.
  if (t.empty()) return f;
  f.statements = 1;
  std::size_t firstword = 0;
  while (firstword < t.size() && t[firstword].kind != token::word) ++firstword;
  if (firstword >= t.size()) return f;
  f.first = t[firstword].value;
  const std::string second =
      firstword + 1 < t.size() && t[firstword + 1].kind == token::word ? t[firstword + 1].value : std::string();
  f.scoped = f.first == "SET" && second == "STATEMENT";
  if (f.first == "SET" && !f.scoped)
    readset(t, firstword + 1, f.assigns, f.unreported, f.leaves.uservariables, &f.values, how);
  if (!f.scoped) readleaves(s, t, how, oneof(f.first, {"SET", "CALL", "LOAD"}), f.leaves);
  f.plain = oneof(f.first, {"SELECT", "INSERT", "UPDATE", "DELETE", "REPLACE", "CREATE", "ALTER",
                            "DROP", "RENAME", "TRUNCATE", "LOCK", "UNLOCK", "SHOW", "DESC",
                            "DESCRIBE", "EXPLAIN", "WITH", "VALUES", "TABLE", "LOAD"});
  // A prepared statement dropped defines nothing.
  f.defines = oneof(f.first, {"ALTER", "CREATE", "DROP", "RENAME", "TRUNCATE"}) &&
              !(f.first == "DROP" && second == "PREPARE");
  const bool execute = f.first == "EXECUTE";
  if (execute) f.usings = readusing(t, firstword, how);
  if (f.scoped) {
    // The settings it scopes hold for its statement alone; that statement is read as its own,
    // and what it assigns of a scoped setting goes with the scope.
    const std::size_t at = readscoped(t, firstword, f.scopes);
    if (at < t.size()) {
      const sqlfacts in = readstatement(s.substr(t[at].end, t.back().end - t[at].end), how, prepared);
      for (const std::string& a : in.assigns)
        if (std::find(f.scopes.begin(), f.scopes.end(), a) == f.scopes.end()) f.assigns.push_back(a);
      for (const std::string& a : in.unreported)
        if (std::find(f.scopes.begin(), f.scopes.end(), a) == f.scopes.end()) f.unreported.push_back(a);
      runs(f, in);
      f.fromvariable = in.fromvariable;
      f.usings = in.usings;
      f.defines = in.defines;
    }
  } else if (f.first == "CALL") {
    std::size_t k = firstword + 1;
    f.procedure = writtenname(s, t, k);
    f.runsother = true;
  } else if (execute && second == "IMMEDIATE") {
    // The statement it runs, when written as a text, is read as its own.
    std::size_t k = firstword + 2;
    if (k < t.size() && t[k].kind == token::text) {
      std::string inner;
      while (k < t.size() && t[k].kind == token::text) inner += textof(t[k++].value, how);
      const sqlfacts in = readstatement(inner, how, prepared);
      f.assigns = in.assigns;
      f.unreported = in.unreported;
      f.scopes = in.scopes;
      runs(f, in);
      f.autocommit = in.autocommit;
      f.values = in.values;
      // A lock it takes by a bound value is named by the USING value in that place.
      sqlbind(f.leaves, f.usings);
    } else {
      if (k < t.size() && t[k].kind == token::uservar) f.fromvariable = t[k].value;
      f.runsother = true;
    }
  } else if (execute) {
    std::size_t k = firstword + 1;
    f.leaves.executes = asciilower(writtenname(s, t, k));
    f.runsother = true;
  } else if (f.first == "PREPARE" && f.leaves.prepare.size() == 1 && !f.leaves.preparedtext[0]) {
    std::size_t k = firstword + 1;
    (void)writtenname(s, t, k);
    if (isword(t, k, "FROM") && k + 1 < t.size() && t[k + 1].kind == token::uservar)
      f.fromvariable = t[k + 1].value;
  }
  // The end its words name, and its savepoints' statements: read alike on the text path and
  // the prepared one (a statement that runs another as written took them from it above).
  if (!f.scoped && !(execute && second == "IMMEDIATE")) {
    const ending e = readending(s, pieces, t);
    f.end = e.kind;
    f.chain = e.chain;
    f.release = e.release;
    readsavepoint(s, t, firstword, f.savepoints);
    f.inert = inertstatement(f.first, second, f.assigns, f.scoped);
  }
  (void)prepared;
  if ((f.end == sqlend::commit || f.end == sqlend::rollback) && !f.chain) f.asks = f.end;
  if (f.first == "SET" && !f.scoped && std::find(f.assigns.begin(), f.assigns.end(), "autocommit") != f.assigns.end())
    f.autocommit = autocommitvalue(t, firstword + 1, how);
  // XA START or BEGIN opens a transaction of its own; an XA end is one no COMMIT or ROLLBACK of
  // the session's names.
  if (f.first == "XA") {
    if (second == "START" || second == "BEGIN") f.opensunit = true;
    if (second == "COMMIT" || second == "ROLLBACK") f.opaqueend = true;
  }
  f.opensunit = f.opensunit || f.end == sqlend::start || f.runsother ||
                std::find(f.assigns.begin(), f.assigns.end(), "autocommit") != f.assigns.end();
  return f;
}

}  // namespace

void merge(sqlleaves& into, const sqlleaves& l) {
  auto erase = [](std::vector<std::string>& v, const std::string& x) {
    const auto at = std::find(v.begin(), v.end(), x);
    if (at == v.end()) return false;
    v.erase(at);
    return true;
  };
  into.uservariables = into.uservariables || l.uservariables;
  // What came after counts: a table made and then dropped is dropped, one dropped and made again
  // is made.
  for (const std::string& t : l.droptemp) {
    (void)erase(into.maketemp, t);
    into.droptemp.push_back(t);
  }
  for (const std::string& t : l.maketemp) {
    (void)erase(into.droptemp, t);
    into.maketemp.push_back(t);
  }
  into.maketempunnamed = into.maketempunnamed || l.maketempunnamed;
  for (const std::string& p : l.deallocate) {
    for (std::size_t i = into.prepare.size(); i-- > 0;)
      if (into.prepare[i] == p) {
        into.prepare.erase(into.prepare.begin() + static_cast<long>(i));
        into.preparedtext.erase(into.preparedtext.begin() + static_cast<long>(i));
      }
    into.deallocate.push_back(p);
  }
  for (std::size_t i = 0; i < l.prepare.size(); ++i) {
    (void)erase(into.deallocate, l.prepare[i]);
    into.prepare.push_back(l.prepare[i]);
    into.preparedtext.push_back(i < l.preparedtext.size() ? l.preparedtext[i] : std::nullopt);
  }
  into.prepareunnamed = into.prepareunnamed || l.prepareunnamed;
  into.locks.insert(into.locks.end(), l.locks.begin(), l.locks.end());
  into.unlocks.insert(into.unlocks.end(), l.unlocks.begin(), l.unlocks.end());
  into.lockexpressions += l.lockexpressions;
  into.lockparams.insert(into.lockparams.end(), l.lockparams.begin(), l.lockparams.end());
  into.unlockparams.insert(into.unlockparams.end(), l.unlockparams.begin(), l.unlockparams.end());
  into.releaseall = into.releaseall || l.releaseall;
  if (l.tablelocks != 0) into.tablelocks = l.tablelocks;
  if (!l.executes.empty()) into.executes = l.executes;
}

namespace {

// The statements of a text: the pieces of each, between the ";" that end them (offsets into
// the whole text).
std::vector<std::vector<sqlpiece>> bystatement(std::string_view text, const sqlreading& how) {
  std::vector<std::vector<sqlpiece>> out(1);
  for (const sqlpiece& p : readsql(text, how)) {
    out.back().push_back(p);
    if (p.kind == sqlpart::end) out.emplace_back();
  }
  return out;
}

}  // namespace

bool sqlleaves::any() const {
  return uservariables || !maketemp.empty() || !droptemp.empty() || maketempunnamed ||
         !prepare.empty() || !deallocate.empty() || prepareunnamed || !locks.empty() ||
         !unlocks.empty() || lockexpressions > 0 || !lockparams.empty() || !unlockparams.empty() ||
         releaseall || tablelocks != 0 || !executes.empty();
}

sqlfacts readstatement(std::string_view bytes, const sqlreading& how, bool prepared) {
  const std::vector<std::vector<sqlpiece>> statements = bystatement(bytes, how);
  sqlfacts out;
  out.inert = true;
  bool named = false;  // a statement of the batch ended the transaction by its words
  for (std::size_t n = 0; n < statements.size(); ++n) {
    const sqlfacts f = readone(bytes, statements[n], how, prepared);
    if (f.statements == 0) continue;
    ++out.statements;
    if (out.statements == 1) {
      out.first = f.first;
      out.scoped = f.scoped;
      out.procedure = f.procedure;
      out.fromvariable = f.fromvariable;
      out.usings = f.usings;
      out.plain = f.plain;
      out.autocommit = f.autocommit;
    } else {
      out.autocommit.reset();  // what a batch's later statements run in is not the first's
      out.plain = out.plain && f.plain;
      out.scoped = false;
    }
    out.defines = out.defines || f.defines;
    out.runsother = out.runsother || f.runsother;
    out.opensunit = out.opensunit || f.opensunit;
    out.inert = out.inert && f.inert;
    out.opaqueend = out.opaqueend || f.opaqueend;
    for (const std::string& a : f.assigns) addonce(out.assigns, a);
    for (const std::string& a : f.unreported) addonce(out.unreported, a);
    for (const std::string& a : f.scopes) addonce(out.scopes, a);
    out.values.insert(out.values.end(), f.values.begin(), f.values.end());
    for (sqlsavepoint p : f.savepoints) {
      p.statement = out.statements - 1;
      out.savepoints.push_back(std::move(p));
    }
    merge(out.leaves, f.leaves);
    // The first statement that ends the transaction names the end.
    if (out.statements == 1) out.asks = f.asks;
    if (!named && f.end != sqlend::none && f.end != sqlend::tosavepoint) {
      named = true;
      out.end = f.end;
      out.asks = f.asks;
      out.chain = f.chain;
      out.release = f.release;
    } else if (!named && f.end == sqlend::tosavepoint && out.end == sqlend::none) {
      out.end = sqlend::tosavepoint;
    }
  }
  if (out.statements == 0) out.inert = false;
  return out;
}

namespace {

// A handler (t[i] its word HANDLER) only for NOT FOUND: a cursor loop's, which never sees what
// rolls a unit back.
bool nodatahandler(const std::vector<token>& t, std::size_t i) {
  return isword(t, i + 1, "FOR") && isword(t, i + 2, "NOT") && isword(t, i + 3, "FOUND") && !ispunct(t, i + 4, ",");
}

// A statement of a body that may end or roll back the unit, or catch what did (sqlbody::mayend).
bool mayendunit(const std::vector<token>& t) {
  static const char* const alone[] = {"COMMIT",  "XA",      "PREPARE",  "EXECUTE", "GRANT",
                                      "REVOKE",  "RENAME",  "TRUNCATE", "UNLOCK",  "ANALYZE", "OPTIMIZE",
                                      "REPAIR",  "FLUSH",   "RESET",   "PURGE",    "INSTALL", "UNINSTALL",
                                      "SHUTDOWN", "BACKUP", "SLAVE",    "REPLICA"};
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind != token::word) continue;
    for (const char* w : alone)
      if (isword(t, i, w)) return true;
    if (isword(t, i, "HANDLER") && !nodatahandler(t, i)) return true;
    // A block's EXCEPTION WHEN ... (sql_mode ORACLE) catches errors as a handler does.
    if (isword(t, i, "EXCEPTION") && isword(t, i + 1, "WHEN")) return true;
    if (isword(t, i, "ROLLBACK") && !isword(t, i + 1, "TO") && !isword(t, i + 2, "TO")) return true;
    if (isword(t, i, "START") && isword(t, i + 1, "TRANSACTION")) return true;
    if (isword(t, i, "BEGIN") && isword(t, i + 1, "WORK")) return true;
    if ((isword(t, i, "CREATE") || isword(t, i, "DROP")) && !isword(t, i + 1, "TEMPORARY")) return true;
    if (isword(t, i, "ALTER")) return true;
    if (isword(t, i, "SET") && (isword(t, i + 1, "PASSWORD") || isword(t, i + 1, "ROLE") || isword(t, i + 2, "ROLE")))
      return true;
    if (isword(t, i, "LOCK") && (isword(t, i + 1, "TABLES") || isword(t, i + 1, "TABLE"))) return true;
    if ((isword(t, i, "CACHE") || isword(t, i, "LOAD")) && isword(t, i + 1, "INDEX")) return true;
    if (isword(t, i, "CHECK") && (isword(t, i + 1, "TABLE") || isword(t, i + 1, "TABLES"))) return true;
  }
  return false;
}

}  // namespace

sqlbody readbody(std::string_view definition, const sqlreading& how) {
  sqlbody b;
  const std::vector<std::vector<sqlpiece>> statements = bystatement(definition, how);
  for (std::size_t n = 0; n < statements.size(); ++n) {
    const std::string_view s = definition;
    const std::vector<token> t = tokens(s, statements[n]);
    // Each SET in it (a compound statement's own words before it aside), and what the rest
    // leaves.
    bool setsany = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (!isword(t, i, "SET")) continue;
      // UPDATE ... SET col = ... and CHARACTER SET are no assignments of settings.
      if (i > 0 && t[i - 1].kind == token::word && t[i - 1].value == "CHARACTER") continue;
      bool update = false;
      for (std::size_t k = 0; k < i; ++k)
        if (isword(t, k, "UPDATE") && t[k].depth == t[i].depth) update = true;
      if (update) continue;
      if (isword(t, i + 1, "STATEMENT")) {
        std::vector<std::string> scopes;
        (void)readscoped(t, i, scopes);
        for (const std::string& a : scopes) addonce(b.scopes, a);
        continue;
      }
      std::vector<std::string> assigns, unreported;
      bool uservars = false;
      readset(t, i + 1, assigns, unreported, uservars);
      for (const std::string& a : assigns) addonce(b.assigns, a);
      for (const std::string& a : unreported) addonce(b.unreported, a);
      setsany = setsany || uservars;
    }
    sqlleaves l;
    readleaves(s, t, how, false, l);
    l.uservariables = l.uservariables || setsany;
    if (mayendunit(t)) b.mayend = true;
    for (std::size_t i = 0; i < t.size(); ++i)
      if (isword(t, i, "SAVEPOINT") || (isword(t, i, "ROLLBACK") && (isword(t, i + 1, "TO") || isword(t, i + 2, "TO"))))
        b.savepoints = true;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (isword(t, i, "CALL")) {
        std::size_t k = i + 1;
        const std::string name = writtenname(s, t, k);
        if (!name.empty()) addonce(b.procedures, name);
        // A user variable handed to a procedure may be set by it.
        for (std::size_t m = k; m < t.size() && t[m].depth > t[i].depth; ++m)
          if (t[m].kind == token::uservar) l.uservariables = true;
      } else if (isword(t, i, "EXECUTE")) {
        b.marks = true;
        // A statement prepared from a text in the body is read; one from a variable is not
        // known.
        if (isword(t, i + 1, "IMMEDIATE")) {
          if (i + 2 >= t.size() || t[i + 2].kind != token::text) b.unknown = true;
        } else {
          std::size_t k = i + 1;
          const std::string name = asciilower(writtenname(s, t, k));
          bool known = false;
          for (std::size_t p = 0; p < l.prepare.size(); ++p)
            if (l.prepare[p] == name && l.preparedtext[p]) known = true;
          if (!known) b.unknown = true;
        }
      } else if (isword(t, i, "PREPARE") || isword(t, i, "DEALLOCATE")) {
        b.marks = true;
        std::size_t k = i + 1;
        (void)writtenname(s, t, k);
        if (isword(t, k, "FROM") && (k + 1 >= t.size() || t[k + 1].kind != token::text)) b.unknown = true;
      }
    }
    // The statements a body prepares from texts, read as its own.
    for (const std::optional<std::string>& text : l.preparedtext)
      if (text) {
        const sqlfacts in = readstatement(*text, how);
        for (const std::string& a : in.assigns) addonce(b.assigns, a);
        for (const std::string& a : in.unreported) addonce(b.unreported, a);
        merge(l, in.leaves);
      }
    l.executes.clear();
    merge(b.leaves, l);
  }
  for (const std::string& a : b.assigns)
    if (a == "autocommit") b.mayend = true;
  b.mayend = b.mayend || b.unknown || b.marks;
  return b;
}

std::vector<std::string_view> splitstatements(std::string_view text, const sqlreading& how) {
  std::vector<std::string_view> out;
  for (const std::vector<sqlpiece>& pieces : bystatement(text, how)) {
    std::size_t from = std::string_view::npos, to = 0;
    for (const sqlpiece& p : pieces) {
      if (p.kind == sqlpart::end) continue;
      if (from == std::string_view::npos) from = p.at;
      to = p.at + p.size;
    }
    if (from == std::string_view::npos) continue;
    const std::string_view one = text.substr(from, to - from);
    if (one.find_first_not_of(" \t\r\n") != std::string_view::npos) out.push_back(one);
  }
  return out;
}

void sqlbind(sqlleaves& l, const std::vector<std::optional<std::string>>& usings) {
  auto named = [&](std::vector<int>& places, std::vector<std::string>& into, bool take) {
    for (const int i : places) {
      if (i < 0 || i >= static_cast<int>(usings.size())) continue;
      if (usings[static_cast<std::size_t>(i)])
        into.push_back(*usings[static_cast<std::size_t>(i)]);
      else if (take)
        ++l.lockexpressions;
    }
    places.clear();
  };
  named(l.lockparams, l.locks, true);
  named(l.unlockparams, l.unlocks, false);
}

bool passedsetting(std::string_view name) {
  static const char* const passed[] = {
      "timestamp",   "insert_id",       "last_insert_id", "identity",      "rand_seed1",
      "rand_seed2",  "warning_count",   "error_count",    "last_gtid",     "gtid_seq_no",
      "pseudo_thread_id", "in_transaction", "external_user", "proxy_user",
  };
  const std::string n = asciilower(name);
  return std::any_of(std::begin(passed), std::end(passed), [&](const char* p) { return n == p; });
}

}  // namespace platform::sql
