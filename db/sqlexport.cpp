#include "db/sqlexport.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrsystem.h"
#include "db/jartables.h"
#include "db/mysqljardatabase.h"
#include "db/qzrdataset.h"
#include "db/writeunit.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/sqloutcome.h"
#include "platform/sqlhelpers.h"
#include "platform/stringlist.h"
#include "platform/system.h"
#include "platform/textcodec.h"

namespace sql = platform::sql;
using platform::SqlConnection;
using platform::SqlDataSet;
using platform::SqlError;

namespace {

// A text as a single-quoted literal of a script file. The file sets its own sql_mode before
// any value (addsqlexportheader), so its texts are read with backslash escapes and with "'"
// as their quote, whatever the session that wrote it read: quotes, backslashes and the control
// characters a line cannot hold are escaped as the connector escapes them for that reading.
std::string scripttext(std::string_view text) {
  std::string out = "'";
  for (char ch : text) {
    switch (ch) {
      case '\0': out += "\\0"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\x1A': out += "\\Z"; break;
      case '\\':
      case '\'':
      case '"':
        out += '\\';
        out += ch;
        break;
      default: out += ch;
    }
  }
  return out + "'";
}

// A value as a script literal. Text the lab database's character set cannot carry (only
// possible in lines read from a file) is written with "?" for those characters, as the server
// would store it in a latin1 column; why is put into replaced when the caller asks.
std::string literal(const std::string& text, std::string* replaced = nullptr) {
  try {
    (void)SqlConnection::ToBytes(text);
    return scripttext(text);
  } catch (const SqlError& e) {
    if (replaced) *replaced = e.what();
    return scripttext(platform::cp1252to8(platform::utf8to1252(text)));
  }
}

// The current row's value of a field as a script literal.
std::string fieldliteral(const SqlDataSet& ds, int field) {
  if (ds.IsNull(field)) return "''";
  if (ds.Field(field).Binary) return sql::bytes(ds.AsBytes(field));
  return literal(ds.AsText(field));
}

std::string rowline(const std::vector<std::string>& values) {
  std::string line = "(";
  for (std::size_t i = 0; i < values.size(); ++i) line += (i ? "," : "") + values[i];
  return line + "),";
}

void adddataheader(StringList& list, const std::string& quotedtable) {
  list.Add("-- ");
  list.Add("-- Dumping data for table " + quotedtable);
  list.Add("-- ");
  list.Add("");
}

std::string statementheader(const std::string& action, const std::string& quotedtable,
                            const SqlDataSet& ds) {
  std::string line = (action.empty() ? std::string("INSERT INTO ") : action) + quotedtable + " (";
  for (int i = 0; i < ds.FieldCount(); ++i) line += (i ? "," : "") + sql::ident(ds.Field(i).Name);
  return line + ") VALUES";
}

// The last line ends the statement: a final "," becomes ";", a line without one gets ";".
void endstatement(StringList& list) {
  if (list.Empty()) return;
  std::string last = list[list.Count() - 1];
  if (!last.empty() && last.back() == ';') return;
  if (!last.empty() && last.back() == ',') last.pop_back();
  list.Put(list.Count() - 1, last + ";");
}

bool savescript(const StringList& list, const std::string& name) {
  try {
    list.SaveToFile(name);
    return true;
  } catch (const std::exception& e) {
    lasterrortext = e.what();
    return false;
  }
}

SqlConnection* connectionof(tmysqljartable& table) {
  return table.cds ? table.cds->Connection() : nullptr;
}

std::string databaseof(const tmysqljartable& table) {
  return table.mysqldb ? table.mysqldb->databasename : table.databasename;
}

// Runs the table's statement afresh (never answered by the one-minute repeat guard).
bool runfresh(tmysqljartable& table, const std::string& statement) {
  table.clearlastsql();
  return table.runsql(statement);
}


// "--" at i starts a comment to the end of the line, as the server reads it: before a blank or
// a control character, or at the end of the text.
bool linecomment(const std::string& s, std::size_t i) {
  return s.compare(i, 2, "--") == 0 &&
         (i + 2 == s.size() || platform::sql::issqlblank(static_cast<unsigned char>(s[i + 2])));
}

// Skips one comment at i ("/* */", "#" or "--" to the end of the line); false when none
// starts there.
bool skipcomment(const std::string& s, std::size_t& i) {
  if (s.compare(i, 2, "/*") == 0) {
    const std::size_t e = s.find("*/", i + 2);
    i = e == std::string::npos ? s.size() : e + 2;
  } else if (s.compare(i, 1, "#") == 0 || linecomment(s, i)) {
    const std::size_t e = s.find('\n', i);
    i = e == std::string::npos ? s.size() : e + 1;
  } else {
    return false;
  }
  return true;
}

void skipblanks(const std::string& s, std::size_t& i) {
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
}

// The statement's text without the comments and blanks before it; a versioned comment
// ("/*!40101 SET NAMES utf8 */"), which the server runs, gives the statement inside it.
std::string leadingcode(const std::string& statement) {
  std::size_t i = 0;
  for (;;) {
    skipblanks(statement, i);
    if (statement.compare(i, 3, "/*!") == 0) {
      i += 3;
      while (i < statement.size() && std::isdigit(static_cast<unsigned char>(statement[i]))) ++i;
      std::string inner = statement.substr(i);
      const std::size_t close = inner.rfind("*/");
      if (close != std::string::npos) inner.erase(close);
      return platform::trimmed(inner);
    }
    if (!skipcomment(statement, i)) return platform::trimmed(statement.substr(i));
  }
}

// A statement that sets the character set the session speaks ("SET NAMES utf8mb4",
// "SET CHARACTER SET ...", "SET character_set_client = ..."). The script's text has been read
// into the program's own text already and the connection converts it to what the session
// speaks, so such a statement would only garble the statements after it.
bool setscharacterset(const std::string& statement) {
  const std::string code = platform::asciiupper(leadingcode(statement));
  if (code.rfind("SET ", 0) != 0) return false;
  const std::string rest = platform::trimmed(code.substr(4));
  return rest.rfind("NAMES", 0) == 0 || rest.rfind("CHARACTER SET", 0) == 0 ||
         rest.rfind("CHARSET", 0) == 0 || rest.find("CHARACTER_SET_CLIENT") != std::string::npos ||
         rest.find("CHARACTER_SET_CONNECTION") != std::string::npos ||
         rest.find("CHARACTER_SET_RESULTS") != std::string::npos ||
         rest.find("COLLATION_CONNECTION") != std::string::npos;
}

std::string withextension(const std::string& path, const std::string& extension) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path + extension;
  return path.substr(0, dot) + extension;
}

bool csvnumeric(platform::SqlFieldType t) {
  using platform::SqlFieldType;
  return t == SqlFieldType::SmallInt || t == SqlFieldType::Integer || t == SqlFieldType::Word ||
         t == SqlFieldType::Float || t == SqlFieldType::BCD;
}

// ---- Values the server would store other than given ---------------------------------------
//
// The sessions run lenient (see sqlconnection.h): a text longer than its column is cut, a
// character the column's character set cannot hold becomes "?", a number outside its column's
// range becomes the nearest end of it and "12x" in a number column becomes 12, each with only
// a warning. The import paths read the warnings after each statement and refuse the statement
// when one of them tells of such a loss. Other warnings ('' in a number or date column, which
// the library's own scripts write for NULL and the server stores as 0) leave the statement as
// it is.

// The most warnings the server lists for one statement (max_error_count at its highest); past
// it, warnings are counted but not shown.
constexpr std::size_t WarningList = 65535;

// One line of LastWarnings(): "Warning 1265: Data truncated for column 's' at row 2".
struct warningnote {
  int code = 0;
  std::string column;
  int row = 0;
  std::string text;
};

std::optional<warningnote> parsewarning(const std::string& line) {
  if (line.rfind("Warning ", 0) != 0) return std::nullopt;  // notes (trailing blanks) are no loss
  warningnote w;
  std::size_t i = 8;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
    w.code = w.code * 10 + (line[i++] - '0');
  w.text = line.substr(std::min(line.size(), i + 2));
  const std::size_t at = w.text.rfind(" at row ");
  if (at != std::string::npos) w.row = texttoint(w.text.substr(at + 8));
  const std::size_t fc = w.text.rfind(" for column ");
  if (fc == std::string::npos || at == std::string::npos || at < fc) return w;
  std::string name = w.text.substr(fc + 12, at - fc - 12);
  // 'c' or `db`.`table`.`c`: the last quoted part.
  if (!name.empty() && (name.back() == '\'' || name.back() == '`')) {
    const char q = name.back();
    name.pop_back();
    const std::size_t open = name.rfind(q);
    if (open != std::string::npos) name = name.substr(open + 1);
  }
  w.column = name;
  return w;
}

bool foreignletters(const warningnote& w) {
  return w.code == 1366 && w.text.rfind("Incorrect string value", 0) == 0;
}
bool cuttext(const warningnote& w) { return w.code == 1265 || w.code == 1406; }
bool outofrange(const warningnote& w) { return w.code == 1264; }
// "Incorrect datetime value: '...' for column ...".
bool wrongvalue(const warningnote& w) { return w.code == 1292; }
// "12x" (1265) or "abc" and '' (1366) in a number column.
bool notanumber(const warningnote& w) {
  return (w.code == 1265 || w.code == 1366) && !foreignletters(w);
}

// The value a 1366 warning quotes: "Incorrect integer value: '12x' for column ...".
std::optional<std::string> quotedvalue(const warningnote& w) {
  if (w.code != 1366) return std::nullopt;
  const std::size_t open = w.text.find(" value: '");
  const std::size_t close = w.text.rfind("' for column ");
  if (open == std::string::npos || close == std::string::npos || close < open + 9)
    return std::nullopt;
  return w.text.substr(open + 9, close - open - 9);
}

// What the server says about a column.
struct columnfacts {
  bool known = false;
  bool text = false;    // CHAR, VARCHAR, TEXT, BINARY ...: a cut loses characters
  bool choice = false;  // ENUM, SET: a value outside the list is stored empty
  bool number = false;  // TINYINT ... BIGINT, DECIMAL, FLOAT, DOUBLE
  std::optional<platform::SqlIntegerRange> range;  // of an integer column
  std::int64_t width = 0;
};

// A table named in a statement: its database (empty: the current one) and name.
struct tableref {
  std::string database;
  std::string name;
};

class columnlookup {
 public:
  explicit columnlookup(SqlConnection& c) : c_(c) {}

  // The column of the table; without a table name, any column of that name in the current
  // database (a text column among them counts).
  columnfacts facts(const tableref& table, const std::string& column) {
    const std::string key = table.database + "\x1f" + table.name + "\x1f" + platform::asciiupper(column);
    if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
    columnfacts f;
    const platform::SqlResult r = c_.Library().Query(
        "SELECT DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, COLUMN_TYPE FROM information_schema.COLUMNS WHERE "
        "TABLE_SCHEMA = " + schema(table) +
        (table.name.empty() ? std::string() : " AND TABLE_NAME = " + sql::str(c_, table.name)) +
        " AND COLUMN_NAME = " + sql::str(c_, column));
    for (int i = 0; i < r.RowCount(); ++i) {
      const std::string type = platform::asciiupper(r.Text(i, 0));
      f.known = true;
      if (type == "ENUM" || type == "SET") {
        f.choice = true;
      } else if (type.find("CHAR") != std::string::npos || type.find("TEXT") != std::string::npos ||
                 type.find("BINARY") != std::string::npos || type.find("BLOB") != std::string::npos) {
        f.text = true;
        f.width = texttoint64(r.Text(i, 1));
      } else if (type == "DECIMAL" || type == "FLOAT" || type == "DOUBLE") {
        f.number = true;
      } else if (const auto range = platform::sqlintegerrange(
                     type, platform::asciiupper(r.Text(i, 2)).find("UNSIGNED") != std::string::npos)) {
        f.number = true;
        f.range = range;
      }
    }
    // A column the server no longer shows: the warning is taken at its word.
    if (!f.known) f.text = true;
    cache_[key] = f;
    return f;
  }

  // The column as the server describes it in a result (type, width, scale, sign): what the
  // row-set engine checks a value by. None for a table or column the server does not show.
  std::optional<platform::SqlField> field(const tableref& table, const std::string& column) {
    if (table.name.empty()) return std::nullopt;
    const std::string key = table.database + "\x1f" + table.name;
    auto it = fields_.find(key);
    if (it == fields_.end()) {
      std::vector<platform::SqlField> fields;
      try {
        const std::string name = (table.database.empty() ? std::string() : sql::ident(table.database) + ".") +
                                 sql::ident(table.name);
        fields = c_.Library().Query("SELECT * FROM " + name + " LIMIT 0").Fields;
      } catch (const SqlError& e) {
        if (e.Outcome() != platform::SqlOutcome::Refused) throw;
        return std::nullopt;  // nothing kept of a failure
      }
      it = fields_.emplace(key, std::move(fields)).first;
    }
    for (const platform::SqlField& f : it->second)
      if (platform::sametext(f.OrgName.empty() ? f.Name : f.OrgName, column)) return f;
    return std::nullopt;
  }

  // The table's column names in their order.
  std::vector<std::string> columns(const tableref& table) {
    std::vector<std::string> names;
    if (table.name.empty()) return names;
    const platform::SqlResult r = c_.Library().Query(
        "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " + schema(table) +
        " AND TABLE_NAME = " + sql::str(c_, table.name) + " ORDER BY ORDINAL_POSITION");
    for (int i = 0; i < r.RowCount(); ++i) names.push_back(r.Text(i, 0));
    return names;
  }

 private:
  std::string schema(const tableref& table) const {
    return table.database.empty() ? std::string("DATABASE()") : sql::str(c_, table.database);
  }
  SqlConnection& c_;
  std::map<std::string, columnfacts> cache_;
  std::map<std::string, std::vector<platform::SqlField>> fields_;
};

// The characters of a text as the column counts them (trailing blanks are dropped by the
// server without loss).
std::size_t storedlength(std::string value) {
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return platform::utf8length(value);
}

// Why the value (when it is known) cannot be stored as given, in the words the row-set engine
// uses for a value that does not fit.
std::string lossreason(const warningnote& w, const columnfacts& f,
                       const std::optional<std::string>& value) {
  if (foreignletters(w)) {
    if (value) {
      try {
        (void)SqlConnection::ToBytes(*value);
      } catch (const SqlError& e) {
        return w.column + ": " + e.what();
      }
    }
    return w.column + ": the text holds characters the column's character set cannot hold";
  }
  if (f.choice) return w.column + ": the value is not one the column holds";
  if (f.width <= 0) return w.column + ": the value does not fit the column";
  if (value)
    return w.column + ": " + std::to_string(storedlength(*value)) +
           " characters do not fit the column's width of " + std::to_string(f.width);
  return w.column + ": the text does not fit the column's width of " + std::to_string(f.width);
}

// Why a number column does not hold the value as given (out of range, or no number); empty
// for the '' that the library's own exports write for NULL.
std::string numberreason(const warningnote& w, const columnfacts& f,
                         std::optional<std::string> value) {
  if (!value) value = quotedvalue(w);
  if (outofrange(w)) {
    if (value && f.range) {
      const std::string why = platform::sqlrangerefusal(*f.range, *value);
      if (!why.empty()) return w.column + ": " + why;
    }
    const std::string range = f.range ? " of " + f.range->Text() : std::string();
    return w.column + ": " + (value ? platform::trimmed(*value) : std::string("the value")) +
           " does not fit the column's range" + range;
  }
  if (value && value->empty()) return {};
  if (!value) return w.column + ": the value is not a number the column can hold";
  return w.column + ": '" + *value + "' is not a valid " + (f.range ? "integer" : "number") +
         " value";
}

// The first warning that tells of a lost value, as "row R: <reason>"; empty when none does.
// valueof gives the value a row held for a column, when it can be read back.
std::string lossin(const std::vector<std::string>& warnings, columnlookup& lookup,
                   const tableref& table,
                   const std::function<std::optional<std::string>(int, const std::string&)>& valueof) {
  for (const std::string& line : warnings) {
    const std::optional<warningnote> w = parsewarning(line);
    if (!w || w->column.empty()) continue;
    if (!(foreignletters(*w) || cuttext(*w) || outofrange(*w) || notanumber(*w) ||
          wrongvalue(*w)))
      continue;
    std::string reason;
    const std::optional<std::string> value = valueof(w->row, w->column);
    if (foreignletters(*w)) {
      reason = lossreason(*w, {}, value);
    } else {
      // The value the server warned about is checked as the row-set engine checks it, by the
      // column's type, width, scale and sign: that names what the server would store instead.
      const columnfacts f = lookup.facts(table, w->column);
      const std::optional<platform::SqlField> field =
          f.choice ? std::nullopt : lookup.field(table, w->column);
      if (value && field) {
        try {
          reason = platform::sqlwidthrefusal(*field, SqlConnection::ToBytes(*value));
        } catch (const SqlError&) {
          // Characters the connection cannot carry: the server's word decides below.
        }
        if (!reason.empty()) reason = w->column + reason.substr(field->Name.size());
      }
      if (!reason.empty()) {
        // named above
      } else if (f.number || outofrange(*w)) {
        reason = numberreason(*w, f, value);
      } else if (cuttext(*w) && (f.text || f.choice)) {
        reason = lossreason(*w, f, value);
      } else if (!value || !value->empty()) {
        // A date, time or bit value the server did not store as given; the '' that the
        // exports write for NULL stays as the server takes it.
        reason = w->column + ": " +
                 (value ? "'" + *value + "'" : std::string("the value")) +
                 " is not stored as given (" + w->text + ")";
      }
    }
    if (!reason.empty()) return "row " + std::to_string(w->row) + ": " + reason;
  }
  return {};
}

// ---- Reading a statement's rows back -------------------------------------------------------

// Moves i past the blanks and comments there.
void skipblankandcomments(const std::string& s, std::size_t& i) {
  do skipblanks(s, i);
  while (skipcomment(s, i));
}

// A word or quoted name of SQL text at i (blanks and comments before it skipped); i moves past.
std::string nameat(const std::string& s, std::size_t& i) {
  skipblankandcomments(s, i);
  std::string name;
  if (i < s.size() && s[i] == '`') {
    for (++i; i < s.size(); ++i) {
      if (s[i] == '`' && i + 1 < s.size() && s[i + 1] == '`') {
        name += '`';
        ++i;
      } else if (s[i] == '`') {
        ++i;
        break;
      } else {
        name += s[i];
      }
    }
    return name;
  }
  while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' ||
                          s[i] == '$' || static_cast<unsigned char>(s[i]) >= 0x80))
    name += s[i++];
  return name;
}

// A quoted text or a bare value at i, up to the "," or ")" after it; i moves past the value.
// With nobackslashescapes (the session's sql_mode) a backslash is a character like any other.
std::string valueat(const std::string& s, std::size_t& i, bool nobackslashescapes) {
  skipblankandcomments(s, i);
  std::string value;
  if (i < s.size() && (s[i] == '\'' || s[i] == '"')) {
    const char q = s[i++];
    for (; i < s.size(); ++i) {
      const char ch = s[i];
      if (ch == '\\' && i + 1 < s.size() && !nobackslashescapes) {
        const char e = s[++i];
        switch (e) {
          case 'n': value += '\n'; break;
          case 'r': value += '\r'; break;
          case 't': value += '\t'; break;
          case '0': value += '\0'; break;
          case 'b': value += '\b'; break;
          case 'Z': value += '\x1a'; break;
          case '%': case '_': value += '\\'; value += e; break;
          default: value += e;
        }
      } else if (ch == q && i + 1 < s.size() && s[i + 1] == q) {
        value += q;
        ++i;
      } else if (ch == q) {
        ++i;
        break;
      } else {
        value += ch;
      }
    }
    return value;
  }
  int depth = 0;
  for (; i < s.size(); ++i) {
    const char ch = s[i];
    if (depth == 0 && (ch == ',' || ch == ')')) break;
    if (ch == '(') ++depth;
    if (ch == ')') --depth;
    value += ch;
  }
  return platform::trimmed(value);
}

// The table an INSERT, REPLACE or UPDATE writes into, the columns it names and the rows of
// its VALUES list, as far as the statement gives them.
struct writtenrows {
  tableref table;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

writtenrows readwrite(const std::string& statement, bool nobackslashescapes) {
  writtenrows w;
  const std::string& s = statement;
  std::size_t i = 0;
  const std::string verb = platform::asciiupper(nameat(s, i));
  if (verb != "INSERT" && verb != "REPLACE" && verb != "UPDATE") return w;
  std::string name;
  for (;;) {
    skipblankandcomments(s, i);
    const bool quoted = i < s.size() && s[i] == '`';
    name = nameat(s, i);
    const std::string upper = platform::asciiupper(name);
    if (!quoted && (upper == "LOW_PRIORITY" || upper == "DELAYED" || upper == "HIGH_PRIORITY" ||
                    upper == "IGNORE" || upper == "INTO"))
      continue;
    break;
  }
  skipblankandcomments(s, i);
  if (i < s.size() && s[i] == '.') {
    ++i;
    w.table.database = name;
    name = nameat(s, i);
  }
  w.table.name = name;
  if (verb == "UPDATE") return w;
  skipblankandcomments(s, i);
  if (i < s.size() && s[i] == '(') {
    ++i;
    for (;;) {
      w.columns.push_back(nameat(s, i));
      skipblankandcomments(s, i);
      if (i >= s.size() || s[i] != ',') break;
      ++i;
    }
    skipblankandcomments(s, i);
    if (i < s.size() && s[i] == ')') ++i;
  }
  const std::string values = platform::asciiupper(nameat(s, i));
  if (values != "VALUES" && values != "VALUE") return w;
  for (;;) {
    skipblankandcomments(s, i);
    if (i >= s.size() || s[i] != '(') break;
    ++i;
    std::vector<std::string> row;
    for (;;) {
      row.push_back(valueat(s, i, nobackslashescapes));
      skipblankandcomments(s, i);
      if (i >= s.size() || s[i] != ',') break;
      ++i;
    }
    skipblankandcomments(s, i);
    if (i < s.size() && s[i] == ')') ++i;
    w.rows.push_back(std::move(row));
    skipblankandcomments(s, i);
    if (i >= s.size() || s[i] != ',') break;
    ++i;
  }
  return w;
}

// The value row (from 1) held for the column; nothing when the statement does not show it.
std::optional<std::string> writtenvalue(const writtenrows& w, const std::vector<std::string>& names,
                                        int row, const std::string& column) {
  if (row < 1 || static_cast<std::size_t>(row) > w.rows.size()) return std::nullopt;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (platform::sametext(names[i], column) && i < w.rows[row - 1].size())
      return w.rows[row - 1][i];
  return std::nullopt;
}


// The first value of a statement's rows that the connection cannot carry, as
// "row R: <column>: <reason>"; empty when the statement does not show one.
std::string foreignin(const writtenrows& w, const std::vector<std::string>& names) {
  for (std::size_t r = 0; r < w.rows.size(); ++r)
    for (std::size_t i = 0; i < w.rows[r].size(); ++i) {
      try {
        (void)SqlConnection::ToBytes(w.rows[r][i]);
      } catch (const SqlError& e) {
        const std::string column = i < names.size() ? names[i] : "column " + std::to_string(i + 1);
        return "row " + std::to_string(r + 1) + ": " + column + ": " + e.what();
      }
    }
  return {};
}

std::string firstword(const std::string& statement) {
  const std::string code = leadingcode(statement);
  std::size_t i = 0;
  return platform::asciiupper(nameat(code, i));
}

std::string countofstatements(int n) {
  return std::to_string(n) + (n == 1 ? " statement" : " statements");
}

// Whether a statement may commit what went before it or itself at once: everything but the
// statements that only read, write inside the open transaction or undo (a COMMIT, a SET of
// autocommit, a START that commits an open transaction, and every statement that commits
// implicitly, as a CREATE, ALTER or LOCK does).
bool maycommit(const std::string& statement) {
  const std::string verb = firstword(statement);
  static const char* const staysin[] = {"SELECT", "INSERT",  "REPLACE", "UPDATE",  "DELETE",
                                        "SAVEPOINT", "RELEASE", "ROLLBACK", "DO",    "SHOW",
                                        "DESCRIBE", "DESC",   "EXPLAIN", "USE",    "WITH",
                                        "VALUES",  "TABLE",   "LOAD",    "HANDLER"};
  for (const char* v : staysin)
    if (verb == v) return false;
  if (verb == "SET")
    return platform::asciiupper(leadingcode(statement)).find("AUTOCOMMIT") != std::string::npos;
  return true;
}

// Whether a statement writes nothing at all.
bool readsonly(const std::string& statement) {
  const std::string verb = firstword(statement);
  return verb == "SELECT" || verb == "SHOW" || verb == "DESCRIBE" || verb == "DESC" ||
         verb == "EXPLAIN" || verb == "USE" || (verb == "SET" && !maycommit(statement));
}

// The session went while the statement ran: the server may have run it (inside an open
// transaction the failure says the transaction went with the session).
bool lostwhileran(const SqlError& e, const SqlConnection& session) {
  return e.Outcome() == platform::SqlOutcome::Lost ||
         (e.Outcome() == platform::SqlOutcome::TransactionGone && !session.Connected());
}

// Runs one statement of a script on the script's session and refuses it when the server
// stored a value other than the one given (the statement is then taken back by the caller's
// ROLLBACK). A write that would commit itself at once runs as a write unit of its own
// (db/writeunit.h), so that it can be taken back; it is committed when nothing was lost. The
// unit never makes a new session (the script's session state would go with the old one):
// when its COMMIT's answer is lost, notknown is set and the failure says so.
void runimportstatement(SqlConnection& s, const std::string& statement, columnlookup& lookup,
                        bool autocommit, bool& notknown) {
  notknown = false;
  const std::string verb = firstword(statement);
  const bool writes = verb == "INSERT" || verb == "REPLACE" || verb == "UPDATE";
  const bool own = writes && autocommit && !s.InTransaction();
  std::optional<writtenrows> rows;
  std::vector<std::string> names;
  const auto read = [&] {
    if (rows) return;
    rows = readwrite(leadingcode(statement), s.NoBackslashEscapes());
    names = rows->columns.empty() ? lookup.columns(rows->table) : rows->columns;
  };
  const auto run = [&] {
    try {
      s.Program().Execute(statement);
    } catch (const SqlError& e) {
      // A character the connection cannot carry is refused before the statement is sent: the
      // refusal names where it stands.
      if (writes && e.Code() == 0 && e.Outcome() == platform::SqlOutcome::Refused) {
        read();
        const std::string where = foreignin(*rows, names);
        if (!where.empty()) throw SqlError(where);
      }
      throw;
    }
    if (writes && !s.LastWarnings().empty()) {
      const std::vector<std::string> warnings = s.LastWarnings();  // lookups below clear them
      read();
      const std::string loss = lossin(warnings, lookup, rows->table,
                                      [&](int row, const std::string& column) {
                                        return writtenvalue(*rows, names, row, column);
                                      });
      if (!loss.empty()) throw db::writerefusal(loss);
      // Past the server's list a lost value may hide among warnings it counted but did not show.
      if (warnings.size() >= WarningList)
        throw db::writerefusal("more warnings than the server lists, so a lost value cannot be ruled out");
    }
  };
  if (!own) {
    try {
      run();
    } catch (const db::writerefusal& e) {
      throw SqlError(e.what());
    }
    return;
  }
  db::writeunit unit;
  unit.name = "Import";
  unit.body = [&](db::writeattempt& a) {
    a.begin();
    run();
    a.commit();
  };
  // A deadlock or a lock wait redoes the statement in a new transaction of its own; a lost
  // session is never made again here, so nothing is redone after it.
  const db::writeresult r = db::runwriteunit(s, unit);
  if (r.ok()) return;
  notknown = r.state == db::writestate::unknown;
  throw SqlError(r.message,
                 r.state == db::writestate::unknown ? platform::SqlOutcome::Lost : r.outcome,
                 r.sqlerrno);
}

// The fields of a CSV line as the server's loader reads them (ENCLOSED BY '"', ESCAPED BY
// ''): a quoted field ends at a quote that is not doubled.
std::vector<std::string> csvfields(const std::string& line, char delimiter) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  const std::size_t n = line.size();
  for (;;) {
    std::string value;
    if (i < n && line[i] == '"') {
      for (++i; i < n; ++i) {
        if (line[i] != '"') {
          value += line[i];
        } else if (i + 1 < n && line[i + 1] == '"') {
          value += '"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
    }
    while (i < n && line[i] != delimiter) value += line[i++];
    fields.push_back(value);
    if (i >= n) break;
    ++i;
  }
  return fields;
}

tableref tableof(const std::string& tablename) {
  const std::size_t dot = tablename.find('.');
  if (dot == std::string::npos) return {"", tablename};
  return {tablename.substr(0, dot), tablename.substr(dot + 1)};
}

void logline(const std::string& line) {
  if (globaljarsession) globaljarsession->log(line);
}

// The first lost value among the warnings of a CSV load, as "row R: <reason>" with R the
// file's data row (from 1); the load held the data rows after first (0 for the whole file).
// Empty when nothing was lost.
std::string csvloss(SqlConnection& c, const std::string& tablename,
                    const std::vector<std::string>& kept, char delimiter, bool utf8,
                    std::size_t first) {
  if (c.LastWarnings().empty()) return {};
  std::vector<std::string> warnings = c.LastWarnings();  // lookups below clear them
  for (std::string& line : warnings) {
    // The row numbers of a part are its own: they become the file's.
    const std::size_t at = line.rfind(" at row ");
    if (first > 0 && at != std::string::npos)
      line = line.substr(0, at + 8) + std::to_string(first + texttoint(line.substr(at + 8)));
  }
  const tableref target = tableof(tablename);
  columnlookup lookup(c);
  std::optional<std::vector<std::string>> names;
  return lossin(warnings, lookup, target,
                [&](int row, const std::string& column) -> std::optional<std::string> {
                  if (row < 1 || static_cast<std::size_t>(row) >= kept.size()) return std::nullopt;
                  if (!names) names = lookup.columns(target);
                  const std::vector<std::string> fields = csvfields(kept[row], delimiter);
                  for (std::size_t i = 0; i < names->size() && i < fields.size(); ++i)
                    if (platform::sametext((*names)[i], column))
                      return utf8 ? fields[i] : platform::cp1252to8(fields[i]);
                  return std::nullopt;
                });
}

// Loads the data rows of a CSV file again in parts small enough that the server lists every
// warning of each (a row warns at most once per column, and once more for its length or its
// key), each part from a scratch file of its own. Returns the first lost value as csvloss
// does; raises SqlError when a part cannot be written or loaded.
std::string loadinparts(SqlConnection& c, const std::string& tablename,
                        const std::vector<std::string>& kept, char delimiter, bool utf8,
                        const std::string& terminator,
                        const std::function<std::string(const std::string&)>& loadtext) {
  const std::size_t columns = columnlookup(c).columns(tableof(tablename)).size();
  const std::size_t rows = std::max<std::size_t>(1, WarningList / (columns + 3));
  const std::string folder = platform::privatetempfolder();
  for (std::size_t first = 0; first + 1 < kept.size(); first += rows) {
    const std::size_t last = std::min(kept.size() - 1, first + rows);
    std::string part = kept[0] + terminator;
    for (std::size_t i = first + 1; i <= last; ++i) part += kept[i] + terminator;
    const std::string path = platform::claimfreshfile(folder, "csvpart", ".csv");
    if (path.empty()) throw SqlError("Cannot make a file in " + folder);
    std::string error;
    if (!platform::writefileatomic(path, part, &error)) {
      deletefile(path);
      throw SqlError("Cannot write " + path + ": " + error);
    }
    try {
      c.Library().ExecuteLocalInfile(loadtext(path), path);
    } catch (...) {
      deletefile(path);
      throw;
    }
    deletefile(path);
    const bool listfull = c.LastWarnings().size() >= WarningList;
    std::string loss = csvloss(c, tablename, kept, delimiter, utf8, first);
    if (loss.empty() && listfull)
      loss = "rows " + std::to_string(first + 1) + " to " + std::to_string(last) +
             ": more warnings than the server lists, so a lost value cannot be ruled out";
    if (!loss.empty()) return loss;
  }
  return {};
}

}  // namespace

void addsqlexportheader(StringList& list, const std::string& databasename) {
  list.Add("");
  list.Add("-- Corvell Design SQL Export File");
  list.Add("-- ********************************");
  list.Add("");
  list.Add("-- Database: " + sql::ident(databasename) + " " +
           platform::datetimetostr(platform::now(), platform::appformatsettings()));
  list.Add("");
  list.Add("SET SQL_MODE=\"NO_AUTO_VALUE_ON_ZERO\";");
  list.Add("");
  list.Add("USE " + sql::ident(databasename) + ";");
  list.Add("");
}

bool ExportSQL(tmysqljartable& table, const std::string& aMatchStr, const std::string& aFileName) {
  StringList list;
  addsqlexportheader(list, table.databasename);
  const std::string qt = quotedtablename(table.tablename);
  SqlConnection* c = connectionof(table);

  if (c && runfresh(table, "SHOW COLUMNS FROM " + qt)) {
    SqlDataSet& ds = *table.cds;
    ds.SetIndexFieldNames("");  // the columns in the server's order
    const int ffield = ds.FieldIndex("Field"), ftype = ds.FieldIndex("Type");
    const int fnull = ds.FieldIndex("Null"), fdefault = ds.FieldIndex("Default");
    const int fkey = ds.FieldIndex("Key"), fextra = ds.FieldIndex("Extra");
    list.Add("CREATE TABLE IF NOT EXISTS " + qt + " (");
    std::vector<std::string> primary, keys;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      const std::string field = ds.AsText(ffield);
      std::string line = "  " + sql::ident(field) + " " + ds.AsText(ftype);
      if (ds.AsText(fnull) != "NO") {
        line += " default NULL";
      } else if (fdefault < 0 || ds.IsNull(fdefault)) {
        // No default to write: the column stays NOT NULL without one.
        line += " NOT NULL";
        if (fextra >= 0 && platform::sametext(ds.AsText(fextra), "auto_increment"))
          line += " auto_increment";
      } else if (platform::asciiupper(ds.AsText(fdefault)).rfind("CURRENT_TIMESTAMP", 0) == 0) {
        line += " NOT NULL default current_timestamp()";
      } else {
        line += " NOT NULL default " + literal(ds.AsText(fdefault));
      }
      list.Add(line + ",");
      const std::string key = fkey >= 0 ? ds.AsText(fkey) : std::string();
      if (key == "PRI") primary.push_back(sql::ident(field));
      if (key == "MUL")
        keys.push_back("  KEY " + sql::ident(field) + " (" + sql::ident(field) + "),");
    }
    // A primary key over several columns is one key line.
    if (!primary.empty()) {
      std::string line = "  PRIMARY KEY  (";
      for (std::size_t i = 0; i < primary.size(); ++i) line += (i ? "," : "") + primary[i];
      list.Add(line + "),");
    }
    for (const std::string& k : keys) list.Add(k);
    std::string last = list[list.Count() - 1];
    if (!last.empty() && last.back() == ',') last.pop_back();
    list.Put(list.Count() - 1, last);
    list.Add(") ENGINE=InnoDB DEFAULT CHARSET=latin1;");
    list.Add("");
  }

  if (c && runfresh(table, "SELECT * FROM " + qt + " WHERE 1>1")) {
    std::string selection = "SELECT * FROM " + qt;
    if (!platform::trimmed(aMatchStr).empty()) {
      const std::string pattern = sql::likecontains(*c, aMatchStr);
      selection += " WHERE 1>1";
      for (const platform::SqlField& f : table.cds->Fields())
        if (platform::sqlistext(f.Type))
          selection += " OR " + sql::ident(f.Name) + " LIKE " + pattern;
    }
    if (runfresh(table, selection)) {
      SqlDataSet& ds = *table.cds;
      adddataheader(list, qt);
      if (!ds.IsEmpty()) {
        list.Add(statementheader("INSERT INTO ", qt, ds));
        for (ds.First(); !ds.Eof(); ds.Next()) {
          std::vector<std::string> values;
          for (int i = 0; i < ds.FieldCount(); ++i) values.push_back(fieldliteral(ds, i));
          list.Add(rowline(values));
        }
        endstatement(list);
      }
    }
  }
  return savescript(list, aFileName);
}

bool MakeSyncSQL(tmysqljartable& table, const std::string& aFileName,
                 const std::string& ActionWord) {
  StringList list, failures;
  addsqlexportheader(list, databaseof(table));
  const std::string qt = quotedtablename(table.tablename);
  SqlConnection* c = connectionof(table);
  adddataheader(list, qt);
  if (c && table.cds->Active() && !table.cds->IsEmpty()) {
    SqlDataSet& ds = *table.cds;
    const int recno = ds.RecNo();
    list.Add(statementheader(ActionWord, qt, ds));
    std::string lastline;
    int row = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++row) {
      try {
        std::vector<std::string> values;
        for (int i = 0; i < ds.FieldCount(); ++i) values.push_back(fieldliteral(ds, i));
        lastline = rowline(values);
        list.Add(lastline);
      } catch (const std::exception& e) {
        failures.Add(padint6(row) + " " + e.what() + " after " + lastline);
      }
    }
    ds.SetRecNo(recno);
    endstatement(list);
  }
  const bool saved = savescript(list, aFileName);
  if (!failures.Empty() && !savescript(failures, withextension(aFileName, ".log"))) return false;
  return saved;
}

bool MakeImportSQL(tmysqljartable& table, const StringList& adatalist, char delim,
                   const std::string& afilename, const std::string& ActionWord) {
  StringList list, replaced;
  addsqlexportheader(list, databaseof(table));
  const std::string qt = quotedtablename(table.tablename);
  SqlConnection* c = connectionof(table);
  adddataheader(list, qt);
  if (c && table.cds->Active() && table.cds->FieldCount() > 0) {
    const SqlDataSet& ds = *table.cds;
    const std::string header = statementheader(ActionWord, qt, ds);
    constexpr int RowsPerStatement = 1001;
    int rows = 0, lineno = 0;
    StringList parts;
    for (const std::string& line : adatalist) {
      if (rows == 0) list.Add(header);
      splitline(line, parts, delim);
      std::vector<std::string> values;
      std::string why;
      for (int i = 0; i < ds.FieldCount(); ++i) {
        std::string reason;
        values.push_back(literal(listitem(parts, i), &reason));
        if (!reason.empty()) why += (why.empty() ? "" : "; ") + ds.Field(i).Name + ": " + reason;
      }
      // A value written with "?" is not the value given: the row is named in the log file.
      if (!why.empty()) replaced.Add(padint6(lineno) + " written with \"?\": " + why);
      ++lineno;
      std::string row = rowline(values);
      if (++rows == RowsPerStatement) {
        row.back() = ';';
        rows = 0;
      }
      list.Add(row);
    }
    if (!adatalist.Empty()) endstatement(list);
  }
  const bool saved = savescript(list, afilename);
  if (replaced.Empty()) return saved;
  const std::string logname = withextension(afilename, ".log");
  logline("Import script " + afilename + ": " + std::to_string(replaced.Count()) +
          (replaced.Count() == 1 ? " row" : " rows") + " written with \"?\", listed in " + logname);
  return savescript(replaced, logname) && saved;
}

bool ImportSQL(tmysqljartable& table, const std::string& aFilename) {
  if (table.usingZeos) return false;
  SqlConnection* c = connectionof(table);
  if (!c) throw SqlError("Table is not active");
  const std::string text = platform::decodefiletext(readfileansi(aFilename));

  // Pending writes go first; when they cannot be written nothing is imported over them.
  if (!table.forceflush()) return false;
  SqlDataSet& ds = *table.cds;
  const std::string remembered = ds.CommandText();

  // The script runs on a session of its own, so whatever it sets (autocommit, locks, sql_mode,
  // the database, session variables) ends with that session and the table's session stays as
  // it was. Each statement is sent on its own. A transaction the script leaves open is
  // committed when every statement ran and rolled back when one failed; what was committed
  // before that stays (the import is not all or nothing), and the failure says how much.
  platform::SqlConnectParams params = c->Params();
  params.LocalInfile = false;
  const platform::SqlResult current = c->Library().Query("SELECT DATABASE()");
  if (current.RowCount() && !current.IsNull(0, 0)) params.Database = current.Text(0, 0);
  SqlConnection script;
  script.SetLogger(c->GetLogger());
  script.SetTracer(c->GetTracer());
  script.Connect(params);
  int number = 0, ran = 0, committed = 0;
  // The first statement whose outcome goes with the next commit; when that commit's answer is
  // lost, whether the statements from it on were committed is not known.
  int open = 1;
  // Set when the answer to a statement that commits was lost, with the words saying which.
  std::string unknown;
  bool autocommit = true;
  try {
    // Every warning of a statement of many rows is kept, so that no lost value goes unseen.
    script.Library().Execute("SET SESSION max_error_count = 65535");
    columnlookup lookup(script);
    // Read as the server reads the script, one statement at a time: a versioned comment runs or
    // is skipped by its version, and each statement in the backslash mode the session has when
    // it comes (a statement before it may have switched it).
    platform::sql::statementreader reader(text);
    std::string statement;
    while (reader.next(platform::sql::scriptreading(script), statement)) {
      // Nothing but blanks and comments (a versioned comment this server skips among them): the
      // server would only answer that the query was empty.
      if (platform::sql::countstatements(statement, platform::sql::scriptreading(script)) == 0)
        continue;
      ++number;
      if (setscharacterset(statement)) {
        script.Log("Import " + aFilename + ": left out " + leadingcode(statement));
        continue;
      }
      const bool wasopen = script.InTransaction();
      bool notknown = false;
      try {
        runimportstatement(script, statement, lookup, autocommit, notknown);
      } catch (const SqlError& e) {
        // A lost session leaves the outcome of a statement that commits unknown: the server
        // may have committed it before the answer went. Inside an open transaction any other
        // statement went with the session, and the server took the transaction back.
        const bool lost = lostwhileran(e, script);
        if (notknown)
          unknown = "statement " + std::to_string(number) + "'s commit";
        else if (lost && (wasopen ? maycommit(statement) : (autocommit ? !readsonly(statement)
                                                                      : maycommit(statement))))
          unknown = "statement " + std::to_string(number);
        if (!unknown.empty() && !wasopen) open = number;
        throw;
      }
      ++ran;
      if (!script.InTransaction()) {
        committed = ran;
        open = number + 1;
      }
      const std::string code = platform::asciiupper(leadingcode(statement));
      if (code.rfind("SET", 0) == 0 && code.find("AUTOCOMMIT") != std::string::npos)
        autocommit = script.Library().Query("SELECT @@autocommit").Text(0, 0) == "1";
    }
    const bool wasopen = script.InTransaction();
    try {
      script.Library().Execute("COMMIT");
    } catch (const SqlError& e) {
      if (wasopen && lostwhileran(e, script))
        unknown = "the COMMIT after statement " + std::to_string(number);
      throw;
    }
    committed = ran;
  } catch (const std::exception& e) {
    const std::string stopped = "Import of " + aFilename + " stopped at statement " +
                                std::to_string(number) + ": " + e.what();
    try {
      script.Library().Execute("ROLLBACK");
    } catch (const std::exception& failed) {
      script.Log("Import of " + aFilename + ": ROLLBACK failed: " + failed.what());
    }
    std::string message = stopped + "; " + countofstatements(committed);
    if (unknown.empty()) {
      message += " committed before it stopped";
    } else {
      // Never a count that leaves out what the server may hold: the statements whose commit
      // went unanswered are named, so that a second run is not made over them blindly.
      message += " committed before it; not known whether " +
                 (open >= number ? "statement " + std::to_string(number) + " was"
                                 : "statements " + std::to_string(open) + " to " +
                                       std::to_string(number) + " were") +
                 " committed: the answer to " + unknown + " was lost";
    }
    script.Log(message);
    const auto* sqlerror = dynamic_cast<const SqlError*>(&e);
    throw sqlerror ? sqlerror->Retold(message) : SqlError(message);
  }
  script.Close();

  // The table shows what the script wrote.
  ds.Close();
  ds.SetCommandText(remembered);
  if (!platform::trimmed(remembered).empty()) ds.Open();
  table.lastreloadtime = platform::now();
  return true;
}

bool ImportSQLwithoutUses(tmysqljartable& table, const std::string& aFilename) {
  StringList lines;
  loadlist(lines, aFilename);
  StringList kept;
  for (const std::string& line : lines) {
    const bool use =
        platform::asciiupper(line).rfind("USE ", 0) == 0 && !line.empty() && line.back() == ';';
    if (!use) kept.Add(line);
  }
  // The copy takes a name no other process holds, in a folder no other user can write to.
  const std::string folder = platform::privatetempfolder();
  const std::string copy = platform::claimfreshfile(folder, "__TMP" + timehhnnss(), ".sql");
  if (copy.empty()) {
    lasterrortext = "Cannot make a file in " + folder;
    return false;
  }
  if (!savescript(kept, copy)) {
    deletefile(copy);
    return false;
  }
  bool result = false;
  try {
    result = ImportSQL(table, copy);
  } catch (const SqlError& e) {
    // The failure names the file the caller gave; the copy stays for a look at it.
    std::string message = e.what();
    const std::string copyname = "Import of " + copy;
    if (message.rfind(copyname, 0) == 0)
      message = "Import of " + aFilename + " (run from " + copy + ")" + message.substr(copyname.size());
    throw e.Retold(message);
  }
  deletefile(copy);
  return result;
}

bool LoadfromCSV(tmysqljartable& table, const std::string& aFilename, char aInsertMode) {
  std::string bytes;
  if (!platform::readfilebytes(aFilename, bytes) || bytes.empty()) return false;

  // The lines as they are in the file, and the line break after the first one. A line
  // break inside a quoted value belongs to the value (as spreadsheets write it).
  std::vector<std::string> lines;
  std::string terminator = "\r\n";
  const std::size_t firstbreak = bytes.find('\n');
  if (firstbreak != std::string::npos && (firstbreak == 0 || bytes[firstbreak - 1] != '\r'))
    terminator = "\n";
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] == '"') quoted = !quoted;
    if (i < bytes.size() && (bytes[i] != '\n' || quoted)) continue;
    std::string line = bytes.substr(start, i - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (i < bytes.size() || !line.empty()) lines.push_back(line);
    start = i + 1;
  }
  if (lines.empty()) return false;

  StringList first;
  first.Add(lines[0]);
  char delimiter = ',';
  detectdelimiter(first, delimiter);

  std::vector<std::string> kept{lines[0]};
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (!lines[i].empty()) kept.push_back(lines[i]);
  if (kept.size() != lines.size()) {
    std::string rewritten;
    for (const std::string& line : kept) rewritten += line + terminator;
    std::string error;
    if (!platform::writefileatomic(aFilename, rewritten, &error)) {
      globaljarerror->seterror(jarerrSql, "SQL Error cannot write " + aFilename + ": " + error);
      return false;
    }
    bytes = rewritten;
  }

  SqlConnection* c = connectionof(table);
  if (!c) {
    globaljarerror->seterror(jarerrTableNotActive, "Table is not active");
    return false;
  }
  std::string word;
  if (aInsertMode == 'G') word = "IGNORE";
  if (aInsertMode == 'R') word = "REPLACE";
  bool highbytes = false;
  for (unsigned char ch : bytes)
    if (ch >= 0x80) highbytes = true;
  // A UTF-8 file is read as UTF-8; anything else in the table's own character set.
  const std::string charset =
      highbytes && platform::isvalidutf8(bytes) ? " CHARACTER SET utf8mb4" : std::string();

  // The statement reads the same in every sql_mode. The server takes nothing but a quoted text
  // for the file's name: a name that could read otherwise (a backslash, a quote) is loaded from
  // a copy of a plain name in the private temporary folder. The terminators may be written as
  // hexadecimal bytes.
  const auto terminatedby = [](const std::string& bytes) {
    return sql::isplaintext(bytes) ? "'" + bytes + "'" : sql::bytes(bytes);
  };
  const auto loadtext = [&](const std::string& path) {
    if (!sql::isplaintext(path))
      throw SqlError("The file " + path + " cannot be named in a LOAD DATA statement");
    return "LOAD DATA LOCAL INFILE '" + path + "' " + word + " INTO TABLE " +
           quotedtablename(table.tablename) + charset + " FIELDS TERMINATED BY " +
           terminatedby(std::string(1, delimiter)) +
           " ENCLOSED BY '\"' ESCAPED BY '' LINES TERMINATED BY " +
           terminatedby(terminator == "\r\n" ? "\r\n" : "\n") + " IGNORE 1 ROWS";
  };
  std::string loadpath = aFilename;
  if (!sql::isplaintext(aFilename)) {
    const std::string folder = platform::privatetempfolder();
    loadpath = platform::claimfreshfile(folder, "csvload", ".csv");
    std::string error;
    if (loadpath.empty() || !platform::writefileatomic(loadpath, bytes, &error)) {
      if (!loadpath.empty()) deletefile(loadpath);
      globaljarerror->seterror(jarerrSql, "SQL Error cannot copy " + aFilename + " to " +
                                              (loadpath.empty() ? folder : loadpath) + ": " + error);
      return false;
    }
  }
  // The copy goes when the load is over, whatever became of it.
  const struct dropcopy {
    const std::string& path;
    bool copied;
    ~dropcopy() {
      if (copied) deletefile(path);
    }
  } dropping{loadpath, loadpath != aFilename};
  std::string statement;
  try {
    statement = loadtext(loadpath);
  } catch (const SqlError& e) {
    globaljarerror->seterror(jarerrSql, std::string("SQL Error ") + e.what());
    return false;
  }
  const bool savedwritetolog = globaljarsession->writetolog;
  globaljarsession->writetolog = true;
  table.updatelogging(statement, false);
  // The load is one write unit (db/writeunit.h) in a transaction of its own, or under the
  // unit's savepoint inside the caller's, so that a file with a value the table cannot hold as
  // given is taken back whole. A deadlock, a lock wait or a session lost before the COMMIT
  // redoes it whole (the server took the load back); when the COMMIT's answer is lost, whether
  // the file was loaded is not known and it is not loaded a second time. Inside a caller's
  // transaction a lost session is never made again: the load fails and the caller ends its
  // transaction.
  db::writeunit unit;
  unit.name = "Load of " + aFilename;
  unit.reconnect = [&table](std::string& why) {
    // The table's own database, while the session still knows it.
    tMysqlJardatabase* db = table.mysqldb;
    if (!db || !globaljarsession || !globaljarsession->isregistered(db)) {
      why = "no database";
      return false;
    }
    try {
      db->reconnect();
      return true;
    } catch (const std::exception& e) {
      why = e.what();
      return false;
    }
  };
  unit.body = [&](db::writeattempt& a) {
    // Every warning of a long file is kept, so that no lost value goes unseen.
    c->Library().Execute("SET SESSION max_error_count = 65535");
    a.begin();
    c->Library().ExecuteLocalInfile(statement, loadpath);
    const bool listfull = c->LastWarnings().size() >= WarningList;
    std::string loss = csvloss(*c, table.tablename, kept, delimiter, !charset.empty(), 0);
    if (loss.empty() && listfull) {
      // The server listed only the first warnings: a lost value may hide behind them. The
      // load is taken back and done again in parts whose warnings it lists whole.
      a.takeback();
      loss = loadinparts(*c, table.tablename, kept, delimiter, !charset.empty(), terminator,
                         loadtext);
    }
    // A failure leaves nothing of the load: the unit undoes its own transaction, or inside the
    // caller's rolls back to its savepoint.
    if (!loss.empty()) throw db::writerefusal("Load of " + aFilename + " refused at " + loss);
    a.commit();
  };
  const db::writeresult r = db::runwriteunit(*c, unit);
  const bool ok = r.ok();
  if (r.state == db::writestate::unknown) {
    std::string why = r.message;
    const std::string said = std::string(" (") + db::WriteNotKnown + ")";
    if (const std::size_t at = why.find(said); at != std::string::npos) why.erase(at, said.size());
    globaljarerror->seterror(jarerrSql, "SQL Error Load of " + aFilename +
                                            ": not known whether loaded: " + why);
  }
  else if (!ok)
    globaljarerror->seterror(jarerrSql, "SQL Error " + r.message);
  bool loaded = ok;
  if (c->Connected() && !c->TransactionLost()) {
    try {
      c->Library().Execute("SET SESSION max_error_count = DEFAULT");
    } catch (const std::exception& e) {
      c->Log(std::string("Load of ") + aFilename + ": " + e.what());
      // The caller's transaction that held the load went with this last request: nothing of
      // the load is stored.
      if (loaded && c->TransactionLost()) {
        loaded = false;
        globaljarerror->seterror(jarerrSql, std::string("SQL Error Load of ") + aFilename +
                                                " not stored: " + e.what() + " (" +
                                                c->TransactionLostError().what() + ")");
      }
    }
  }
  globaljarsession->writetolog = savedwritetolog;
  table.keylist.Clear();
  return loaded;
}

bool SaveToCsv(tmysqljartable& table, const std::string& AsciiFilePath, char Delimiter,
               char Separator, bool WriteHeader) {
  if (!table.cds || !table.cds->Active()) return false;
  SqlDataSet& ds = *table.cds;
  const std::string quote = Delimiter ? std::string(1, Delimiter) : std::string();
  std::string text;
  if (WriteHeader) {
    std::string line;
    for (const platform::SqlField& f : ds.Fields())
      addfield(line, quote + f.Name + quote, Separator);
    text += line + "\r\n";
  }
  const int recno = ds.RecNo();
  for (ds.First(); !ds.Eof(); ds.Next()) {
    std::string line;
    for (int i = 0; i < ds.FieldCount(); ++i) {
      if (i) line += Separator;
      const std::string value = ds.AsText(i);
      if (csvnumeric(ds.Field(i).Type)) {
        line += value;
        continue;
      }
      line += quote;
      for (char ch : value) {
        line += ch;
        if (Delimiter && ch == Delimiter) line += ch;
      }
      line += quote;
    }
    text += line + "\r\n";
  }
  ds.SetRecNo(recno);
  std::string error;
  if (!platform::writefileatomic(AsciiFilePath, platform::utf8to1252(text), &error)) {
    lasterrortext = error;
    return false;
  }
  return true;
}
