#include "platform/sqldataset.h"
#include "platform/sqlapplytoken.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <random>
#include <unordered_set>
#include <utility>

#include <mysql.h>

#include "platform/numparse.h"
#include "platform/sqlcollation.h"
#include "platform/sqloutcome.h"
#include "platform/sqlhelpers.h"

namespace platform {

namespace {

using Values = std::vector<std::optional<std::string>>;

// What every use that shows the rows raises while the rows of a unit that did not commit wait to
// be read again, before the reason.
constexpr const char* ReadOwed = "the rows of the transaction that did not commit could not be read again: ";

// An edit or delete where the cursor stands on no row: the row it stood on was made in a unit
// that did not commit.
constexpr const char* NoCurrentRow =
    "There is no current row: the row was made in a transaction that did not commit and is not "
    "on the server";

char upperascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string lowerascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool samenocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperascii(a[i]) != upperascii(b[i])) return false;
  return true;
}

std::string_view trimboth(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

bool startswithci(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  return samenocase(text.substr(0, prefix.size()), prefix);
}

// One sign at most: the server reads "+-1" as no number (and stores 0). outofrange receives
// whether the text is a number too large or too small for a double (false is returned then).
bool parsedouble(std::string_view s, double& out, bool* outofrange = nullptr) {
  s = trimboth(s);
  const bool plus = !s.empty() && s.front() == '+';
  if (plus) s.remove_prefix(1);
  if (s.empty() || s.front() == '+' || (plus && s.front() == '-')) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  if (outofrange)
    *outofrange = r.ec == std::errc::result_out_of_range && r.ptr == s.data() + s.size();
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool parseint(std::string_view s, std::int64_t& out) {
  s = trimboth(s);
  const bool plus = !s.empty() && s.front() == '+';
  if (plus) s.remove_prefix(1);
  if (s.empty() || s.front() == '+' || (plus && s.front() == '-')) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool isintegertype(SqlFieldType t) {
  return t == SqlFieldType::SmallInt || t == SqlFieldType::Word || t == SqlFieldType::Integer ||
         t == SqlFieldType::LargeInt;
}

// Words that may follow a table of a FROM clause and so are never its alias.
bool endsatablename(std::string_view word) {
  static const char* const words[] = {
      "where", "join", "inner", "cross", "left", "right", "natural", "straight_join", "full",
      "outer", "on", "using", "order", "group", "having", "limit", "offset", "fetch", "union",
      "except", "intersect", "minus", "for", "lock", "partition", "use", "ignore", "force",
      "window", "procedure", "into", "returning"};
  for (const char* w : words)
    if (samenocase(word, w)) return true;
  return false;
}

// The table a SELECT reads: the first name after FROM at the outer level; empty for other
// statements or a FROM that opens a subquery. The text is read as the server reads it
// (sql::readsql): words in comments, quoted texts and names are not code, the code of an
// executable comment is, and a comment between words only separates them. alias receives the
// name the statement gives that table ("FROM t a", "FROM t AS a"), else its own name.
std::string parseupdatetable(std::string_view text, unsigned long serverversion,
                             std::string& alias) {
  alias.clear();
  struct token {
    char kind;  // 'w' a word, 'n' a backquoted name, 'p' any other character of code
    std::string text;
  };
  std::vector<token> tokens;
  sql::sqlreading how;
  how.serverversion = serverversion;
  for (const sql::sqlpiece& p : sql::readsql(text, how)) {
    if (p.kind == sql::sqlpart::end) break;
    if (p.kind == sql::sqlpart::comment) continue;
    if (p.kind == sql::sqlpart::text) {
      tokens.push_back({'p', std::string(text.substr(p.at, p.size))});
      continue;
    }
    if (p.kind == sql::sqlpart::name) {
      std::string name;
      const std::size_t end = p.at + p.size;
      for (std::size_t i = p.at + 1; i < end; ++i) {
        if (text[i] != '`') {
          name += text[i];
        } else if (i + 1 < end && text[i + 1] == '`') {
          name += '`';
          ++i;
        } else {
          break;
        }
      }
      tokens.push_back({'n', std::move(name)});
      continue;
    }
    const std::size_t end = p.at + p.size;
    std::size_t i = p.at;
    while (i < end) {
      const auto c = static_cast<unsigned char>(text[i]);
      // The no-break space (U+00A0, latin1 0xA0 on the way) is a blank to the server.
      if ((c < 0x80 && sql::issqlblank(c)) ||
          (c == 0xC2 && i + 1 < end && static_cast<unsigned char>(text[i + 1]) == 0xA0)) {
        i += c == 0xC2 ? 2 : 1;
        continue;
      }
      if (std::isalnum(c) || c == '_' || c == '$' || c >= 0x80) {
        const std::size_t start = i;
        while (i < end) {
          const auto d = static_cast<unsigned char>(text[i]);
          if (d == 0xC2 && i + 1 < end && static_cast<unsigned char>(text[i + 1]) == 0xA0) break;
          if (!(std::isalnum(d) || d == '_' || d == '$' || d >= 0x80)) break;
          ++i;
        }
        tokens.push_back({'w', std::string(text.substr(start, i - start))});
        continue;
      }
      tokens.push_back({'p', std::string(1, static_cast<char>(c))});
      ++i;
    }
  }
  std::size_t t = 0;
  while (t < tokens.size() && tokens[t].kind == 'p' && tokens[t].text == "(") ++t;
  if (t >= tokens.size() || tokens[t].kind != 'w' || !samenocase(tokens[t].text, "select"))
    return {};
  int depth = 0;
  for (; t < tokens.size(); ++t) {
    const token& k = tokens[t];
    if (k.kind == 'p' && k.text == "(") ++depth;
    if (k.kind == 'p' && k.text == ")") --depth;
    if (depth != 0 || k.kind != 'w' || !samenocase(k.text, "from")) continue;
    std::string name, last;
    std::size_t u = t + 1;
    for (; u < tokens.size() && tokens[u].kind != 'p';) {
      name += tokens[u].text;
      last = tokens[u].text;
      if (u + 2 < tokens.size() && tokens[u + 1].kind == 'p' && tokens[u + 1].text == "." &&
          tokens[u + 2].kind != 'p') {
        name += '.';
        u += 2;
        continue;
      }
      ++u;
      break;
    }
    if (name.empty()) return name;
    alias = last;
    if (u < tokens.size() && tokens[u].kind == 'w' && samenocase(tokens[u].text, "as")) {
      if (u + 1 < tokens.size() && tokens[u + 1].kind != 'p') alias = tokens[u + 1].text;
    } else if (u < tokens.size() && (tokens[u].kind == 'n' ||
                                     (tokens[u].kind == 'w' && !endsatablename(tokens[u].text)))) {
      alias = tokens[u].text;
    }
    return name;
  }
  return {};
}

// The table part of "db.table".
std::string tablepart(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

// The database part of "db.table", empty for a name without one.
std::string databasepart(const std::string& name) {
  const auto dot = name.find('.');
  return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

std::string quotedtable(const std::string& name) {
  const auto dot = name.find('.');
  if (dot == std::string::npos) return sql::ident(name);
  return sql::ident(name.substr(0, dot)) + "." + sql::ident(name.substr(dot + 1));
}

// The table a data set writes as its statements name it: always with the database its rows
// were read from, so neither a USE since nor a statement prepared in another database moves
// a change.
std::string quotedtable(const std::string& database, const std::string& name) {
  if (database.empty()) return quotedtable(name);
  return sql::ident(database) + "." + sql::ident(tablepart(name));
}

// A change whose statement reached more than one row: written, so only undoing the apply's
// transaction takes it back.
class ReachedRows : public SqlError {
 public:
  using SqlError::SqlError;
};

// A row refused with nothing set in it, with the server's values of its columns.
class NotAsShown : public SqlError {
 public:
  NotAsShown(const std::string& message, std::vector<std::pair<int, std::optional<std::string>>> row)
      : SqlError(message), server(std::move(row)) {}
  std::vector<std::pair<int, std::optional<std::string>>> server;
};

bool sameoptional(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b;
}

}  // namespace

std::string sqlupdatekindname(SqlUpdateKind kind) {
  switch (kind) {
    case SqlUpdateKind::Modify: return "Modify";
    case SqlUpdateKind::Insert: return "Insert";
    case SqlUpdateKind::Delete: return "Delete";
  }
  return {};
}

// ---- SqlUpdateError ----

int SqlUpdateError::FieldIndex(std::string_view name) const {
  if (!fields_) return -1;
  for (std::size_t i = 0; i < fields_->size(); ++i)
    if (samenocase((*fields_)[i].Name, name)) return static_cast<int>(i);
  return -1;
}

namespace {
std::string deltatext(const std::vector<SqlField>* fields, const Values& v, int i) {
  if (i < 0 || i >= static_cast<int>(v.size()) || !v[i]) return {};
  return (*fields)[i].Binary ? *v[i] : SqlConnection::ToText(*v[i]);
}
}  // namespace

std::string SqlUpdateError::OldValue(std::string_view field) const {
  return deltatext(fields_, old_, FieldIndex(field));
}

std::string SqlUpdateError::NewValue(std::string_view field) const {
  return deltatext(fields_, new_, FieldIndex(field));
}

std::string SqlUpdateError::Value(std::string_view field) const {
  const int i = FieldIndex(field);
  if (Kind == SqlUpdateKind::Delete) return deltatext(fields_, old_, i);
  return deltatext(fields_, new_, i);
}

bool SqlUpdateError::Changed(std::string_view field) const {
  const int i = FieldIndex(field);
  if (i < 0 || Kind == SqlUpdateKind::Delete) return false;
  return !sameoptional(old_[i], new_[i]) || (static_cast<std::size_t>(i) < setagain_.size() && setagain_[i]);
}

std::optional<std::string> SqlUpdateError::ServerValue(std::string_view field) const {
  const int i = FieldIndex(field);
  for (const auto& [f, v] : server_)
    if (f == i) return v ? ((*fields_)[i].Binary ? *v : SqlConnection::ToText(*v)) : std::string();
  return std::nullopt;
}

void SqlUpdateError::SetNewValue(std::string_view field, std::string_view text) {
  const int i = FieldIndex(field);
  if (i < 0) throw SqlError("Field '" + std::string(field) + "' not found");
  new_[i] = (*fields_)[i].Binary ? std::string(text) : SqlConnection::ToBytes(text);
}


// ---- SqlDataSet ----

struct SqlDataSet::Change {
  SqlUpdateKind Kind;
  std::uint32_t Id;
  std::uint32_t Seq;
};

// A change written inside an apply's transaction: the key the server gave an inserted row, the
// values a reconcile handler corrected.
struct SqlDataSet::Applied {
  Change C;
  std::optional<std::uint64_t> InsertId;
  std::optional<Values> Corrected;
};

// An apply whose connection went while its transaction was open or its COMMIT unanswered:
// what it wrote, and the marker row that tells whether the server stored it.
struct SqlDataSet::LostApply {
  std::string MarkTable;
  std::string Token;
  std::vector<Applied> Done;
  std::vector<Change> Cancelled;
  int Errors = 0;
};


std::string sqlapplytoken() {
  static const char* digits = "0123456789abcdef";
  std::random_device rd;
  std::string out;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t v = rd();
    for (int k = 0; k < 4; ++k) {
      const unsigned byte = (v >> (8 * k)) & 0xFF;
      out += digits[byte >> 4];
      out += digits[byte & 15];
    }
  }
  return out;
}

SqlDataSet::SqlDataSet(SqlConnection* connection) : connection_(connection) {
  if (connection_) connection_->Lend(this);
}

SqlDataSet::~SqlDataSet() {
  if (connection_) connection_->Unlend(this);
}

void SqlDataSet::SetConnection(SqlConnection* connection) {
  if (connection == connection_) return;
  if (connection_) connection_->Unlend(this);
  connection_ = connection;
  if (connection_) connection_->Lend(this);
}

void SqlDataSet::WriteBeforeUnit() {
  // A store's changes held by its count; a data set without one leaves its changes to its
  // caller, and one writing or applying now is part of the statement that begins the unit.
  if (!WriteHeld || writingheld_ || applying_ || !Holds()) return;
  writeheld();
}

void SqlDataSet::ConnectionGone() {
  connection_ = nullptr;
}

void SqlDataSet::SetParam(const std::string& name, std::string value) {
  params_[lowerascii(name)] = std::move(value);
}

void SqlDataSet::SetParamNull(const std::string& name) { params_[lowerascii(name)] = std::nullopt; }

void SqlDataSet::SetCommandText(std::string sql) { commandtext_ = std::move(sql); }

std::string SqlDataSet::PreparedText() const {
  const std::map<std::string, std::optional<std::string>>& params = params_;
  if (!connection_) {
    if (params.empty()) return commandtext_;
    throw SqlError("Connection Closed - the data set has no connection");
  }
  if (params.empty()) return commandtext_;
  const std::string& s = commandtext_;
  std::string out;
  out.reserve(s.size() + 32);
  // Parameters stand in the code only, read as the server reads it (in the session's
  // backslash mode): never in a quoted text, a name or a comment (the inside of an executable
  // comment is code).
  sql::sqlreading how;
  how.nobackslashescapes = connection_->NoBackslashEscapes();
  how.ansiquotes = connection_->AnsiQuotes();
  for (const sql::sqlpiece& p : sql::readsql(s, how)) {
    if (p.kind != sql::sqlpart::code) {
      out.append(s, p.at, p.size);
      continue;
    }
    std::size_t i = p.at;
    const std::size_t end = p.at + p.size;
    while (i < end) {
      const char c = s[i];
      const bool prevident = i > 0 && (std::isalnum(static_cast<unsigned char>(s[i - 1])) ||
                                       s[i - 1] == '_' || s[i - 1] == ':');
      if (c == ':' && !prevident && i + 1 < end &&
          (std::isalpha(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '_')) {
        std::size_t j = i + 1;
        while (j < end && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
        const std::string name = s.substr(i + 1, j - i - 1);
        const auto it = params.find(lowerascii(name));
        if (it == params.end()) throw SqlError("Parameter '" + name + "' has no value");
        out += it->second ? sql::str(*connection_, *it->second) : std::string("NULL");
        i = j;
        continue;
      }
      out += c;
      ++i;
    }
  }
  return out;
}

void SqlDataSet::checkactive() const {
  if (!Active()) throw SqlError("Cannot perform this operation on a closed dataset");
}

int SqlDataSet::FieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (samenocase(fields_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

int SqlDataSet::checkedfield(std::string_view name) const {
  const int i = FieldIndex(name);
  if (i < 0) throw SqlError("Field '" + std::string(name) + "' not found");
  return i;
}

std::vector<int> SqlDataSet::fieldlist(const std::string& fields) const {
  std::vector<int> out;
  std::size_t start = 0;
  while (start <= fields.size()) {
    std::size_t semi = fields.find(';', start);
    if (semi == std::string::npos) semi = fields.size();
    const std::string_view name = trimboth(std::string_view(fields).substr(start, semi - start));
    if (!name.empty()) out.push_back(checkedfield(name));
    start = semi + 1;
  }
  return out;
}

void SqlDataSet::Open(std::string sql) {
  // Written before the statement changes, so that a write that fails leaves it as it was.
  writeheld();
  SetCommandText(std::move(sql));
  Open();
}

void SqlDataSet::Open() {
  Close();
  load(true);
}

void SqlDataSet::writeheld() {
  if (!Holds()) return;
  if (writingheld_)
    throw SqlError("The data set is writing the changes it holds; its rows cannot be given up now");
  writingheld_ = true;
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{writingheld_};
  std::string why;
  if (WriteHeld) {
    why = WriteHeld(*this);
  } else {
    const int failed = ApplyUpdates(-1);
    if (failed > 0) why = std::to_string(failed) + " change(s) refused";
  }
  if (why.empty() && Holds())
    why = std::to_string(ChangeCount()) + " change(s) still held";
  if (why.empty()) return;
  const std::string table = updatetable_.empty() ? std::string() : " of table " + updatetable_;
  throw SqlError("The changes held" + table + " are not written, so the rows are kept: " + why);
}

void SqlDataSet::Close() {
  writeheld();
  // The rows go; a unit that stands keeps the keys of the rows it wrote for the rows read next.
  if (written_ && written_->unit->End()) written_.reset();
  touches_.assign(1, Touch{});
  lostapply_.reset();  // the rows are read afresh from the server on the next open
  state_ = SqlDataSetState::Inactive;
  listtext_.clear();
  fields_.clear();
  choices_.clear();
  updatetable_.clear();
  updatealias_.clear();
  updatedb_.clear();
  rows_.clear();
  order_.clear();
  originals_.clear();
  deleted_.clear();
  pending_.clear();
  buffer_.clear();
  setcols_.clear();
  editrow_ = -1;
  cur_ = -1;
  eof_ = bof_ = true;
  indexkeys_.clear();
  invalidatekeys();
}

void SqlDataSet::load(bool keepindex) {
  if (!connection_) throw SqlError("Connection Closed - the data set has no connection");
  std::string text = PreparedText();
  SqlResult result = connection_->Library().Query(text);
  // Texts compare as the server compares them: by the fold of each column's collation.
  std::vector<std::shared_ptr<const SqlCollation>> folds(result.Fields.size());
  for (std::size_t i = 0; i < folds.size(); ++i)
    if (sqlistext(result.Fields[i].Type) && !result.Fields[i].Binary) {
      const SqlField& f = result.Fields[i];
      folds[i] = f.OrgTable.empty() || f.OrgName.empty()
                     ? sqlcollation(*connection_, f.CharsetNr)
                     : sqlcolumncollation(*connection_, f.OrgTable, f.OrgName, f.Database);
    }
  std::vector<std::optional<std::vector<std::string>>> choices = readchoices(result.Fields);
  // Read after the end of the unit the rows were written in, they are as the server holds them;
  // in that unit, as it holds them now.
  if (written_ && written_->unit->End()) written_.reset();
  else if (written_) written_->step = connection_->Step() + 1;
  state_ = SqlDataSetState::Inactive;
  keyed_.reset();
  held_.reset();
  listtext_ = std::move(text);
  fields_ = std::move(result.Fields);
  folds_ = std::move(folds);
  choices_ = std::move(choices);
  takerows(result.Rows);
  // Rows read inside a unit of the program are checked when written after what may change them.
  touches_.assign(1, Touch{});
  const std::uint32_t touch = touchnow();
  for (Row& r : rows_) r.origin.touch = touch;
  buffer_.clear();
  editrow_ = -1;
  invalidatekeys();
  updatetable_ =
      parseupdatetable(commandtext_, sql::serverversion(*connection_), updatealias_);
  // A table named without its database is one of the session's current database.
  updatedb_ = databasepart(updatetable_);
  if (updatedb_.empty() && !updatetable_.empty()) updatedb_ = connection_->CurrentDatabase();
  state_ = SqlDataSetState::Browse;
  indexkeys_.clear();
  indexdescending_ = false;
  if (keepindex) {
    try {
      if (!indexname_.empty())
        SetIndexName(indexname_);
      else if (!indexfields_.empty())
        indexkeys_ = fieldlist(indexfields_);
    } catch (const SqlError& e) {
      if (e.Outcome() != SqlOutcome::Refused) throw;
      indexname_.clear();
      indexfields_.clear();
      indexkeys_.clear();
    }
  }
  rebuildorder();
  cur_ = -1;
  First();
  if (AfterOpen) AfterOpen(*this);
}

std::vector<std::optional<std::vector<std::string>>> SqlDataSet::readchoices(
    const std::vector<SqlField>& fields) {
  std::vector<std::optional<std::vector<std::string>>> choices(fields.size());
  // One question per table that has such columns.
  std::map<std::pair<std::string, std::string>, std::map<std::string, std::string>> types;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const SqlField& f = fields[i];
    if ((f.MysqlType != MYSQL_TYPE_ENUM && f.MysqlType != MYSQL_TYPE_SET) || f.OrgTable.empty() ||
        f.OrgName.empty())
      continue;
    const auto table = std::make_pair(f.Database, f.OrgTable);
    auto it = types.find(table);
    if (it == types.end()) {
      std::map<std::string, std::string> columns;
      try {
        // The type as the server's own bytes (UTF-8), whatever the connection's character set.
        const SqlResult r = connection_->Library().Query(
            "SELECT COLUMN_NAME, CAST(COLUMN_TYPE AS BINARY) FROM information_schema.COLUMNS "
            "WHERE TABLE_SCHEMA = " +
            (f.Database.empty() ? std::string("DATABASE()") : sql::str(*connection_, f.Database)) +
            " AND TABLE_NAME = " + sql::str(*connection_, f.OrgTable) +
            " AND DATA_TYPE IN ('enum', 'set')");
        for (int row = 0; row < r.RowCount(); ++row)
          columns[lowerascii(r.Text(row, 0))] = std::string(r.Bytes(row, 1));
      } catch (const SqlError& e) {
        if (e.Outcome() != SqlOutcome::Refused) throw;
        connection_->Log("The members of the ENUM and SET columns of " + f.OrgTable +
                         " are not known; values for them are refused (" + e.what() + ")");
      }
      it = types.emplace(table, std::move(columns)).first;
    }
    const auto type = it->second.find(lowerascii(f.OrgName));
    if (type == it->second.end()) continue;
    const std::optional<std::vector<std::string>> members = sqlchoicemembers(type->second);
    if (!members) continue;
    // Each member as the connection sends it; one the connection cannot carry is one no value
    // sent through it reaches, and is left out.
    std::vector<std::string> reachable;
    for (const std::string& m : *members) {
      std::string b;
      try {
        b = SqlConnection::ToBytes(m);
      } catch (const SqlError&) {
        continue;
      }
      reachable.push_back(std::move(b));
    }
    choices[i] = std::move(reachable);
  }
  return choices;
}

std::uint64_t SqlDataSet::ExecSQL() {
  if (!connection_) throw SqlError("Connection Closed - the data set has no connection");
  return connection_->Library().Execute(PreparedText());
}

std::uint64_t SqlDataSet::ExecSQL(std::string sql) {
  SetCommandText(std::move(sql));
  return ExecSQL();
}

void SqlDataSet::Refresh() {
  checkactive();
  if (state_ != SqlDataSetState::Browse) Post();
  writeheld();
  load(true);
}

bool SqlDataSet::CanModify() const {
  if (!Active() || updatetable_.empty()) return false;
  for (int i = 0; i < FieldCount(); ++i)
    if (ofupdatetable(i)) return true;
  return false;
}

// A column of the table the data set writes: of that table, read through the name the
// statement gives it, in its database. A second reading of the same table (another alias)
// or a table of the same name in another database is not it.
bool SqlDataSet::ofupdatetable(int field) const {
  const SqlField& f = fields_[field];
  if (f.OrgName.empty() || updatetable_.empty()) return false;
  const std::string_view name(updatetable_);
  const std::size_t dot = name.rfind('.');
  if (!samenocase(f.OrgTable, dot == std::string_view::npos ? name : name.substr(dot + 1)))
    return false;
  if (!f.Table.empty() && !updatealias_.empty() && !samenocase(f.Table, updatealias_))
    return false;
  return f.Database.empty() || updatedb_.empty() || samenocase(f.Database, updatedb_);
}

std::string SqlDataSet::UpdateTableSql() const {
  return updatetable_.empty() ? std::string() : quotedtable(updatedb_, updatetable_);
}

std::string SqlDataSet::readtable() const {
  return updatedb_.empty() ? updatetable_ : updatedb_ + "." + tablepart(updatetable_);
}

bool SqlDataSet::writable(int field) const {
  return ofupdatetable(field) && ProviderFlags(fields_[field].Name).InUpdate;
}

std::vector<SqlIndexDef> SqlDataSet::IndexDefs() {
  std::vector<SqlIndexDef> out;
  if (connection_ && !updatetable_.empty() && connection_->Connected())
    out = connection_->Indexes(readtable());
  out.insert(out.end(), clientindexes_.begin(), clientindexes_.end());
  return out;
}

void SqlDataSet::RefreshIndexDefs() {
  if (connection_ && !updatetable_.empty()) connection_->Indexes(readtable(), true);
  invalidatekeys();
  keyed_.reset();
}

// ---- Cursor ----

void SqlDataSet::First() {
  if (Active() && state_ != SqlDataSetState::Browse) Post();
  settle();
  cur_ = order_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = order_.empty();
}

void SqlDataSet::Last() {
  if (Active() && state_ != SqlDataSetState::Browse) Post();
  settle();
  cur_ = static_cast<int>(order_.size()) - 1;
  eof_ = true;
  bof_ = order_.empty();
}

void SqlDataSet::Next() {
  if (Active() && state_ != SqlDataSetState::Browse) Post();
  settle();
  bof_ = order_.empty();
  eof_ = order_.empty() || cur_ >= static_cast<int>(order_.size()) - 1;
  if (!eof_) ++cur_;
}

void SqlDataSet::Prior() {
  if (Active() && state_ != SqlDataSetState::Browse) Post();
  settle();
  eof_ = order_.empty();
  bof_ = order_.empty() || cur_ <= 0;
  if (!bof_) --cur_;
}

void SqlDataSet::SetRecNo(int recno) {
  if (recno < 1 || recno > RecordCount()) return;
  if (state_ != SqlDataSetState::Browse) Post();
  settle();
  cur_ = recno - 1;
  eof_ = bof_ = false;
}

// ---- Values ----

std::optional<std::string_view> SqlDataSet::rowvalue(std::uint32_t rowpos, int field) const {
  return sqlrow::get(rows_[rowpos].data.get(), FieldCount(), field);
}

std::optional<std::string_view> SqlDataSet::currentvalue(int field) const {
  settled();
  if (field < 0 || field >= FieldCount())
    throw SqlError("Field index " + std::to_string(field) + " out of range");
  if (state_ == SqlDataSetState::Edit || state_ == SqlDataSetState::Insert) {
    if (!buffer_[field]) return std::nullopt;
    return std::string_view(*buffer_[field]);
  }
  if (cur_ < 0 || cur_ >= static_cast<int>(order_.size())) return std::nullopt;
  return rowvalue(order_[cur_], field);
}

std::string SqlDataSet::totext(int field, std::string_view bytes) const {
  if (fields_[field].Binary) return std::string(bytes);
  return SqlConnection::ToText(bytes);
}

bool SqlDataSet::IsNull(int field) const { return !currentvalue(field).has_value(); }

std::string SqlDataSet::AsText(int field) const {
  const auto v = currentvalue(field);
  return v ? totext(field, *v) : std::string();
}

std::string SqlDataSet::AsBytes(int field) const {
  const auto v = currentvalue(field);
  return v ? std::string(*v) : std::string();
}

bool SqlDataSet::SameAsText(int field, std::string_view text) const {
  const auto v = currentvalue(field);
  if (!v) return text.empty();
  return totext(field, *v) == text;
}

bool SqlDataSet::MayHaveChanged() const {
  if (state_ == SqlDataSetState::Insert) return false;
  const Row* r = editrow_ >= 0                      ? &rows_[editrow_]
                 : cur_ >= 0 && cur_ < static_cast<int>(order_.size()) ? &rows_[order_[cur_]]
                                                     : nullptr;
  return r && r->status != RowInserted && changedbehind(r->origin);
}

bool SqlDataSet::changedbehind(const Origin& o) const {
  const Touch& t = touches_.at(o.touch);
  if (!t.unit) return false;
  if (t.unit->ChangedSince(t.step)) return true;
  // An end no answer has shown yet (the session lost since, say).
  return !t.unit->End() && connection_ && t.unit->Serial() != connection_->TransactionSerial();
}

std::uint32_t SqlDataSet::touchnow() {
  std::shared_ptr<SqlTransactionTicket> unit = connection_ ? connection_->Transaction() : nullptr;
  if (!unit) return 0;
  const std::uint64_t step = connection_->Step();
  // Rows touched in the unit since its last touch with nothing in between that could change
  // them stand as those do: one entry for both.
  const Touch& last = touches_.back();
  if (last.unit == unit && (last.step == step || !unit->ChangedSince(last.step)))
    return static_cast<std::uint32_t>(touches_.size() - 1);
  if (last.unit != unit && touches_.size() >= 64 && (touches_.size() & (touches_.size() - 1)) == 0) {
    // Rows touched in units that ended stand as read (committed, nothing since) or may have
    // changed: one entry for each, so that the entries do not grow with the units a session runs.
    std::vector<std::uint32_t> to(touches_.size(), 0);
    std::vector<Touch> kept{Touch{}};
    for (std::uint32_t i = 1, changed = 0; i < touches_.size(); ++i) {
      const bool ended = touches_[i].unit->End().has_value();
      if (ended && !touches_[i].unit->ChangedSince(touches_[i].step)) continue;
      if (!ended || changed == 0) kept.push_back(touches_[i]);
      to[i] = ended && changed != 0 ? changed : static_cast<std::uint32_t>(kept.size() - 1);
      if (ended) changed = to[i];
    }
    for (Row& r : rows_) r.origin.touch = to[r.origin.touch];
    for (DeletedRow& d : deleted_) d.origin.touch = to[d.origin.touch];
    touches_ = std::move(kept);
  }
  touches_.push_back({std::move(unit), step});
  return static_cast<std::uint32_t>(touches_.size() - 1);
}

bool SqlDataSet::SameAsStored(int field, std::string_view text) const {
  const auto v = currentvalue(field);
  const SqlField& f = fields_.at(static_cast<std::size_t>(field));
  if (!v || f.Binary) return SameAsText(field, text);
  if (sqlisnumeric(f.Type) && f.MysqlType != MYSQL_TYPE_YEAR) {
    if (trimboth(text).empty()) return false;
    if (isintegertype(f.Type)) {
      std::int64_t a = 0, b = 0;
      if (parseint(*v, a) && parseint(text, b)) return a == b;
      return trimboth(*v) == trimboth(text);
    }
    double a = 0, b = 0;
    if (!parsedouble(*v, a) || !parsedouble(text, b)) return false;
    if (f.IsFloat32) return static_cast<float>(a) == static_cast<float>(b);
    if (f.Type == SqlFieldType::BCD) {
      char x[64], y[64];
      std::snprintf(x, sizeof x, "%.*f", f.Decimals, a);
      std::snprintf(y, sizeof y, "%.*f", f.Decimals, b);
      return std::string_view(x) == std::string_view(y);
    }
    return a == b;
  }
  if (f.Type == SqlFieldType::FixedChar) {
    std::string_view t = text;
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return totext(field, *v) == t;
  }
  return totext(field, *v) == text;
}

// ---- Editing ----

std::string SqlDataSet::tostorage(int field, std::string_view text) const {
  const SqlField& f = fields_[field];
  if (f.Binary) return std::string(text);
  // A year goes as written: the server reads "0000" as the zero year but "0" as 2000.
  if (f.MysqlType == MYSQL_TYPE_YEAR) return std::string(trimboth(text));
  if (isintegertype(f.Type)) {
    std::int64_t v;
    // A number outside the column's range is the range check's to refuse (SetText), naming
    // the column.
    // Decimal digits only: the server reads "$10" and "0x10" as no number.
    if (parseint(text, v)) return std::to_string(v);
    // Digits past 64 bits (an unsigned BIGINT's upper half among them) go on as written.
    std::string_view t = trimboth(text);
    const bool plus = !t.empty() && t.front() == '+';
    if (plus) t.remove_prefix(1);
    const std::string_view digits = !plus && !t.empty() && t.front() == '-' ? t.substr(1) : t;
    if (!digits.empty() &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::string(t);
    throw SqlError(f.Name + ": '" + std::string(text) + "' is not a valid integer value");
  }
  if (f.Type == SqlFieldType::Float || f.Type == SqlFieldType::BCD) {
    double d;
    // A number past a double's range is the type check's to judge (a tiny one is zero).
    bool outofrange = false;
    if (!parsedouble(text, d, &outofrange) && !outofrange)
      throw SqlError("'" + std::string(text) + "' is not a valid floating point value");
    std::string_view t = trimboth(text);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    return std::string(t);
  }
  return SqlConnection::ToBytes(text);
}

void SqlDataSet::assign(int field, std::optional<std::string> bytes) {
  if (field < 0 || field >= FieldCount())
    throw SqlError("Field index " + std::to_string(field) + " out of range");
  if (state_ != SqlDataSetState::Edit && state_ != SqlDataSetState::Insert)
    throw SqlError("Dataset not in edit or insert mode");
  buffer_[field] = std::move(bytes);
  if (static_cast<std::size_t>(field) < setmask_.size()) setmask_[field] = true;
}

std::string SqlIntegerRange::Text() const {
  return std::to_string(Min) + " to " + std::to_string(Max);
}

namespace {
SqlIntegerRange integerrange(int bytes, bool isunsigned) {
  const int bits = bytes * 8;
  SqlIntegerRange r;
  if (isunsigned) {
    r.Max = bits == 64 ? UINT64_MAX : (std::uint64_t{1} << bits) - 1;
  } else {
    r.Max = (std::uint64_t{1} << (bits - 1)) - 1;
    r.Min = -static_cast<std::int64_t>(r.Max) - 1;
  }
  return r;
}
}  // namespace

std::optional<SqlIntegerRange> sqlintegerrange(const SqlField& f) {
  if (f.Binary || !isintegertype(f.Type)) return std::nullopt;
  switch (f.MysqlType) {
    case MYSQL_TYPE_TINY: return integerrange(1, f.Unsigned);
    case MYSQL_TYPE_SHORT: return integerrange(2, f.Unsigned);
    case MYSQL_TYPE_INT24: return integerrange(3, f.Unsigned);
    case MYSQL_TYPE_LONG: return integerrange(4, f.Unsigned);
    case MYSQL_TYPE_LONGLONG: return integerrange(8, f.Unsigned);
    default: return std::nullopt;
  }
}

std::optional<SqlIntegerRange> sqlintegerrange(std::string_view datatype, bool isunsigned) {
  const std::string t = lowerascii(trimboth(datatype));
  if (t == "tinyint") return integerrange(1, isunsigned);
  if (t == "smallint") return integerrange(2, isunsigned);
  if (t == "mediumint") return integerrange(3, isunsigned);
  if (t == "int" || t == "integer") return integerrange(4, isunsigned);
  if (t == "bigint") return integerrange(8, isunsigned);
  return std::nullopt;
}

std::string sqlrangerefusal(const SqlIntegerRange& range, std::string_view text) {
  const std::string_view t = trimboth(text);
  if (t.empty()) return {};
  std::string_view digits = t;
  const bool negative = digits.front() == '-';
  if (digits.front() == '-' || digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(),
                                     [](char c) { return c >= '0' && c <= '9'; }))
    return "'" + std::string(text) + "' is not a valid integer value";
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  std::uint64_t magnitude = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  bool fits = r.ec == std::errc();
  if (fits && negative) {
    // The largest magnitude below zero, without overflow for the smallest BIGINT.
    const std::uint64_t lowest =
        range.Min < 0 ? static_cast<std::uint64_t>(-(range.Min + 1)) + 1 : 0;
    fits = magnitude <= lowest;
  } else if (fits) {
    fits = magnitude <= range.Max;
  }
  if (fits) return {};
  return std::string(t) + " does not fit the column's range of " + range.Text();
}

std::string sqlwidthrefusal(const SqlField& f, std::string_view bytes) {
  if (const std::optional<SqlIntegerRange> range = sqlintegerrange(f)) {
    const std::string refusal = sqlrangerefusal(*range, bytes);
    return refusal.empty() ? refusal : f.Name + ": " + refusal;
  }
  if (f.MysqlType == MYSQL_TYPE_BIT || (!f.Binary && !sqlistext(f.Type)))
    return sqltyperefusal(f, bytes);
  const bool sized = f.Type == SqlFieldType::String || f.Type == SqlFieldType::FixedChar ||
                     (f.Type == SqlFieldType::Blob && f.Binary);
  if (!sized || f.Size <= 0 || bytes.size() <= static_cast<std::size_t>(f.Size)) return {};
  std::size_t length = bytes.size();
  if (!f.Binary)
    while (length > static_cast<std::size_t>(f.Size) && bytes[length - 1] == ' ') --length;
  if (length <= static_cast<std::size_t>(f.Size)) return {};
  return f.Name + ": " + std::to_string(length) + (f.Binary ? " bytes" : " characters") +
         " do not fit the column's width of " + std::to_string(f.Size);
}

// A value longer than its column would be cut by the server, a number outside its column's
// range stored as the nearest end of it, a date that does not exist as a zero date (each with
// only a warning): it is refused here, naming the column and its width or range.
void SqlDataSet::checkwidth(int field, std::string_view bytes) const {
  const std::string refusal = sqlwidthrefusal(fields_[field], bytes);
  if (!refusal.empty()) throw SqlError(refusal);
}

void SqlDataSet::SetText(int field, std::string_view text) {
  if (field >= 0 && field < FieldCount() && sqlisnumeric(fields_[field].Type) &&
      trimboth(text).empty()) {
    assign(field, std::nullopt);
    return;
  }
  if (field < 0 || field >= FieldCount())
    throw SqlError("Field index " + std::to_string(field) + " out of range");
  std::string bytes = choicebytes(field, tostorage(field, text));
  checkwidth(field, bytes);
  assign(field, std::move(bytes));
}

void SqlDataSet::SetBytes(int field, std::string_view bytes) {
  if (field < 0 || field >= FieldCount())
    throw SqlError("Field index " + std::to_string(field) + " out of range");
  std::string stored = choicebytes(field, std::string(bytes));
  checkwidth(field, stored);
  assign(field, std::move(stored));
}

// An ENUM or SET column stores only its members: a value it does not hold would be stored as
// '' or as other members, so it is refused; a value it holds is kept as the server stores it.
std::string SqlDataSet::choicebytes(int field, std::string bytes) const {
  const SqlField& f = fields_[field];
  if (f.MysqlType != MYSQL_TYPE_ENUM && f.MysqlType != MYSQL_TYPE_SET) return bytes;
  if (bytes.empty()) return bytes;
  if (static_cast<std::size_t>(field) >= choices_.size() || !choices_[field])
    throw SqlError(f.Name + ": the values the column holds are not known");
  std::optional<std::string> stored = sqlchoicestored(f.MysqlType == MYSQL_TYPE_SET, *choices_[field], bytes);
  if (!stored) throw SqlError(f.Name + ": the value is not one the column holds");
  return std::move(*stored);
}

void SqlDataSet::SetNull(int field) { assign(field, std::nullopt); }

namespace {
// Runs body; a failure goes to the handler, which may ask to retry (a bounded number of
// times); otherwise the error passes on.
template <class Handler, class Body>
void witherrorevent(SqlDataSet& ds, const Handler& handler, Body body) {
  for (int attempt = 0;; ++attempt) {
    try {
      body();
      return;
    } catch (const SqlError& e) {
      // A lost session is no error of the row: it passes on.
      if (!handler || e.Outcome() == SqlOutcome::Lost ||
          (ds.Connection() && !ds.Connection()->Connected()))
        throw;
      SqlDataAction action = SqlDataAction::Fail;
      handler(ds, e, action);
      if (action == SqlDataAction::Retry && attempt < 100) continue;
      throw;
    }
  }
}
}  // namespace

void SqlDataSet::beginedit() {
  if (!CanModify()) throw SqlError("Cannot modify a read-only dataset");
  if (cur_ < 0 || cur_ >= static_cast<int>(order_.size())) throw SqlError(NoCurrentRow);
  const std::uint32_t pos = order_[cur_];
  buffer_ = sqlrow::unpack(rows_[pos].data.get(), FieldCount());
  setmask_.assign(buffer_.size(), false);
  checkrow_ = false;
  editrow_ = static_cast<int>(pos);
  state_ = SqlDataSetState::Edit;
}

void SqlDataSet::Edit() {
  checkactive();
  if (state_ == SqlDataSetState::Edit || state_ == SqlDataSetState::Insert) return;
  settlelostapply();
  settle();
  if (order_.empty()) {
    Append();
    return;
  }
  witherrorevent(*this, OnEditError, [&] { beginedit(); });
}

void SqlDataSet::Append() {
  checkactive();
  if (state_ != SqlDataSetState::Browse) Post();
  settlelostapply();
  witherrorevent(*this, OnEditError, [&] {
    if (!CanModify()) throw SqlError("Cannot modify a read-only dataset");
  });
  settle();
  buffer_.assign(FieldCount(), std::nullopt);
  setmask_.clear();
  checkrow_ = false;
  editrow_ = -1;
  savedcur_ = cur_;
  state_ = SqlDataSetState::Insert;
  if (OnNewRecord) OnNewRecord(*this);
}

void SqlDataSet::Cancel() {
  if (state_ == SqlDataSetState::Insert) {
    cur_ = std::min(savedcur_, static_cast<int>(order_.size()) - 1);
    if (cur_ < 0 && !order_.empty()) cur_ = 0;
  }
  if (state_ == SqlDataSetState::Edit || state_ == SqlDataSetState::Insert)
    state_ = SqlDataSetState::Browse;
  buffer_.clear();
  checkrow_ = false;
  editrow_ = -1;
  eof_ = bof_ = order_.empty();
}

void SqlDataSet::Post() {
  if (state_ != SqlDataSetState::Edit && state_ != SqlDataSetState::Insert) return;
  // Nothing is made in a caller's transaction that is gone until the caller ends it.
  if (connection_) connection_->RefuseLostTransaction();
  witherrorevent(*this, OnPostError, [&] { postrow(); });
}

std::vector<SqlIndexDef> SqlDataSet::uniqueindexes() {
  std::vector<SqlIndexDef> out;
  if (!connection_ || updatetable_.empty() || !connection_->Connected()) return out;
  for (const SqlIndexDef& d : connection_->Indexes(readtable())) {
    if (!d.Unique) continue;
    bool present = true;
    for (const std::string& f : d.FieldList)
      if (FieldIndex(f) < 0) present = false;
    if (present) out.push_back(d);
  }
  return out;
}

std::string SqlDataSet::normalizedkey(const std::vector<int>& fields,
                                      const std::vector<std::optional<std::string_view>>& values,
                                      bool& hasnull) const {
  std::string key;
  hasnull = false;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const auto& v = values[k];
    if (!v) {
      hasnull = true;
      return {};
    }
    const SqlField& f = fields_[fields[k]];
    std::string part;
    std::int64_t iv;
    double dv;
    if (isintegertype(f.Type) && parseint(*v, iv)) {
      part = std::to_string(iv);
    } else if (sqlisnumeric(f.Type) && parsedouble(*v, dv)) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", dv);
      part = buf;
    } else if (sqlistext(f.Type) && !f.Binary) {
      part = fold(fields[k]).Key(*v);
    } else {
      part = std::string(*v);
    }
    const std::uint32_t len = static_cast<std::uint32_t>(part.size());
    key.append(reinterpret_cast<const char*>(&len), 4);
    key += part;
  }
  return key;
}

void SqlDataSet::checkkeys(const std::vector<std::optional<std::string>>& values, int ignorerow) {
  const int n = FieldCount();
  for (const SqlIndexDef& d : uniqueindexes()) {
    std::vector<int> fl;
    for (const std::string& name : d.FieldList) fl.push_back(FieldIndex(name));
    std::vector<std::optional<std::string_view>> newkey, oldkey;
    bool changed = ignorerow < 0;
    for (int f : fl) {
      newkey.push_back(values[f] ? std::optional<std::string_view>(*values[f]) : std::nullopt);
      if (ignorerow >= 0) {
        const auto old = sqlrow::get(rows_[ignorerow].data.get(), n, f);
        oldkey.push_back(old);
        if (old.has_value() != values[f].has_value() || (old && *old != *values[f])) changed = true;
      }
    }
    if (!changed) continue;
    bool hasnull;
    const std::string key = normalizedkey(fl, newkey, hasnull);
    if (hasnull) continue;
    auto [it, fresh] = keysets_.try_emplace(d.Fields);
    if (fresh) {
      for (const Row& r : rows_) {
        std::vector<std::optional<std::string_view>> rk;
        for (int f : fl) rk.push_back(sqlrow::get(r.data.get(), n, f));
        bool rn;
        const std::string k = normalizedkey(fl, rk, rn);
        if (!rn) ++it->second[k];
      }
    }
    int count = 0;
    if (auto c = it->second.find(key); c != it->second.end()) count = c->second;
    if (ignorerow >= 0) {
      bool on;
      if (normalizedkey(fl, oldkey, on) == key && !on) --count;
    }
    if (count > 0 && !onlychangedbehind(fl, key, ignorerow)) throw SqlError("Key violation.");
  }
}

bool SqlDataSet::onlychangedbehind(const std::vector<int>& fields, const std::string& key,
                                   int ignorerow) const {
  const int n = FieldCount();
  for (std::size_t pos = 0; pos < rows_.size(); ++pos) {
    if (static_cast<int>(pos) == ignorerow) continue;
    const Row& r = rows_[pos];
    std::vector<std::optional<std::string_view>> rk;
    for (int f : fields) rk.push_back(sqlrow::get(r.data.get(), n, f));
    bool hasnull;
    if (normalizedkey(fields, rk, hasnull) != key || hasnull) continue;
    if (r.status != RowUnchanged || !changedbehind(r.origin)) return false;
  }
  return true;
}

void SqlDataSet::adjustkeys(const char* row, int delta) {
  for (auto& [fields, set] : keysets_) {
    const std::vector<int> fl = fieldlist(fields);
    std::vector<std::optional<std::string_view>> k;
    for (int f : fl) k.push_back(sqlrow::get(row, FieldCount(), f));
    bool hasnull;
    const std::string key = normalizedkey(fl, k, hasnull);
    if (!hasnull) set[key] += delta;
  }
}

void SqlDataSet::postrow() {
  const int n = FieldCount();
  // Key sets that are built follow the change: the old key leaves, the new one arrives.
  if (state_ == SqlDataSetState::Edit) {
    Row& row = rows_[editrow_];
    const Values current = sqlrow::unpack(row.data.get(), n);
    bool changed = false;
    for (int i = 0; i < n; ++i)
      if (!sameoptional(current[i], buffer_[i])) changed = true;
    // A value set again to the value shown goes to the server where the row may have changed
    // behind the data set (the server decides): such fields are kept with the change.
    std::vector<int> again;
    for (int i = 0; i < n && i < static_cast<int>(setmask_.size()); ++i)
      if (setmask_[i] && sameoptional(current[i], buffer_[i])) again.push_back(i);
    if (!again.empty() && row.status != RowInserted && (changed || changedbehind(row.origin))) {
      std::vector<bool>& set = setcols_[row.id];
      set.resize(static_cast<std::size_t>(n), false);
      for (const int i : again) set[i] = true;
      changed = true;
    }
    // Nothing set, and the row may have changed behind the data set: the server vouches for it.
    if (checkrow_ && row.status != RowInserted && changedbehind(row.origin)) changed = true;
    setmask_.clear();
    checkrow_ = false;
    if (!changed) {
      state_ = SqlDataSetState::Browse;
      buffer_.clear();
      editrow_ = -1;
      return;
    }
    checkkeys(buffer_, editrow_);
    adjustkeys(row.data.get(), -1);
    sqlrow::RowBuf fresh = sqlrow::make(buffer_);
    adjustkeys(fresh.get(), +1);
    if (row.status == RowUnchanged) {
      originals_[row.id] = std::move(row.data);
      row.status = RowModified;
      row.seq = nextseq_++;
      pending_.push_back(row.id);
    }
    row.data = std::move(fresh);
    const std::uint32_t pos = static_cast<std::uint32_t>(editrow_);
    state_ = SqlDataSetState::Browse;
    buffer_.clear();
    editrow_ = -1;
    placerow(pos);
    return;
  }
  checkkeys(buffer_, -1);
  Row row;
  row.data = sqlrow::make(buffer_);
  row.id = nextid_++;
  row.seq = nextseq_++;
  row.status = RowInserted;
  checkrow_ = false;
  adjustkeys(row.data.get(), +1);
  pending_.push_back(row.id);
  rows_.push_back(std::move(row));
  state_ = SqlDataSetState::Browse;
  buffer_.clear();
  editrow_ = -1;
  placerow(static_cast<std::uint32_t>(rows_.size() - 1));
}

void SqlDataSet::Delete() {
  checkactive();
  if (state_ == SqlDataSetState::Insert) {
    Cancel();
    return;
  }
  if (state_ == SqlDataSetState::Edit) Cancel();
  settlelostapply();
  settle();
  witherrorevent(*this, OnDeleteError, [&] {
    if (connection_) connection_->RefuseLostTransaction();
    if (order_.empty()) throw SqlError("Cannot perform this operation on an empty dataset");
    if (!CanModify()) throw SqlError("Cannot modify a read-only dataset");
    if (cur_ < 0 || cur_ >= static_cast<int>(order_.size())) throw SqlError(NoCurrentRow);
  });
  const std::uint32_t pos = order_[cur_];
  Row& row = rows_[pos];
  adjustkeys(row.data.get(), -1);
  if (row.status != RowUnchanged) std::erase(pending_, row.id);
  if (row.status != RowInserted) {
    DeletedRow d;
    d.id = row.id;
    d.seq = nextseq_++;
    d.origin = row.origin;
    if (row.status == RowModified) {
      d.original = std::move(originals_[row.id]);
      originals_.erase(row.id);
      setcols_.erase(row.id);
    } else {
      d.original = std::move(row.data);
    }
    deleted_.push_back(std::move(d));
  }
  const int keep = cur_;
  removerow(pos);
  if (order_.empty()) {
    cur_ = -1;
    eof_ = bof_ = true;
  } else {
    cur_ = std::min(keep, static_cast<int>(order_.size()) - 1);
    eof_ = bof_ = false;
  }
}

void SqlDataSet::removerow(std::uint32_t rowpos) {
  rows_.erase(rows_.begin() + rowpos);
  std::vector<std::uint32_t> neworder;
  neworder.reserve(order_.size());
  for (std::uint32_t o : order_) {
    if (o == rowpos) continue;
    neworder.push_back(o > rowpos ? o - 1 : o);
  }
  order_ = std::move(neworder);
}

int SqlDataSet::ChangeCount() const { return static_cast<int>(pending_.size() + deleted_.size()); }

std::vector<SqlUpdateError> SqlDataSet::HeldChanges() const {
  std::vector<SqlUpdateError> out;
  for (const Change& c : changes()) out.push_back(delta(c, nullptr));
  return out;
}

std::vector<SqlDataSet::Change> SqlDataSet::changes() const {
  std::vector<Change> out;
  for (const std::uint32_t id : pending_) {
    const Row& r = *std::lower_bound(rows_.begin(), rows_.end(), id,
                                     [](const Row& x, std::uint32_t i) { return x.id < i; });
    out.push_back({r.status == RowInserted ? SqlUpdateKind::Insert : SqlUpdateKind::Modify, id, r.seq});
  }
  for (const DeletedRow& d : deleted_) out.push_back({SqlUpdateKind::Delete, d.id, d.seq});
  std::sort(out.begin(), out.end(), [](const Change& a, const Change& b) { return a.Seq < b.Seq; });
  return out;
}

SqlUpdateError SqlDataSet::delta(const Change& c, Origin* origin) const {
  const int n = FieldCount();
  SqlUpdateError e;
  e.Kind = c.Kind;
  e.fields_ = &fields_;
  if (c.Kind == SqlUpdateKind::Delete) {
    const auto d = std::find_if(deleted_.begin(), deleted_.end(), [&](const DeletedRow& x) { return x.id == c.Id; });
    e.old_ = sqlrow::unpack(d->original.get(), n);
    e.new_ = e.old_;
    if (origin) *origin = d->origin;
    return e;
  }
  const Row& r = *std::lower_bound(rows_.begin(), rows_.end(), c.Id,
                                   [](const Row& x, std::uint32_t i) { return x.id < i; });
  e.new_ = sqlrow::unpack(r.data.get(), n);
  const auto original = originals_.find(c.Id);
  e.old_ = c.Kind == SqlUpdateKind::Modify && original != originals_.end() ? sqlrow::unpack(original->second.get(), n)
                                                                             : Values(n);
  if (const auto set = setcols_.find(c.Id); set != setcols_.end()) e.setagain_ = set->second;
  if (origin) *origin = r.origin;
  return e;
}

void SqlDataSet::CancelUpdates() {
  lostapply_.reset();
  if (!Active()) return;
  if (state_ != SqlDataSetState::Browse) Cancel();
  std::vector<Row> kept;
  kept.reserve(rows_.size() + deleted_.size());
  for (Row& r : rows_) {
    if (r.status == RowInserted) continue;
    if (r.status == RowModified) {
      r.data = std::move(originals_[r.id]);
      r.status = RowUnchanged;
    }
    kept.push_back(std::move(r));
  }
  for (DeletedRow& d : deleted_) {
    Row r;
    r.data = std::move(d.original);
    r.id = d.id;
    r.origin = d.origin;
    kept.push_back(std::move(r));
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
  rows_ = std::move(kept);
  originals_.clear();
  setcols_.clear();
  deleted_.clear();
  pending_.clear();
  invalidatekeys();
  rebuildorder();
  // On the first row, without a read: cancelling needs none.
  cur_ = order_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = order_.empty();
}

void SqlDataSet::EmptyDataSet() {
  checkactive();
  if (state_ != SqlDataSetState::Browse) Cancel();
  settlelostapply();
  settle();
  if (connection_) connection_->RefuseLostTransaction();
  if (!rows_.empty() && !CanModify()) throw SqlError("Cannot modify a read-only dataset");
  for (Row& r : rows_) {
    if (r.status == RowInserted) continue;
    DeletedRow d;
    d.id = r.id;
    d.seq = nextseq_++;
    d.origin = r.origin;
    d.original = r.status == RowModified ? std::move(originals_[r.id]) : std::move(r.data);
    deleted_.push_back(std::move(d));
  }
  rows_.clear();
  order_.clear();
  originals_.clear();
  setcols_.clear();
  pending_.clear();
  invalidatekeys();
  First();
}

void SqlDataSet::revertchange(const Change& c) {
  const auto byid = std::lower_bound(rows_.begin(), rows_.end(), c.Id,
                                     [](const Row& r, std::uint32_t id) { return r.id < id; });
  const bool found = byid != rows_.end() && byid->id == c.Id;
  if (c.Kind == SqlUpdateKind::Delete) {
    auto d = std::find_if(deleted_.begin(), deleted_.end(),
                          [&](const DeletedRow& x) { return x.id == c.Id; });
    if (d == deleted_.end()) return;
    Row r;
    r.data = std::move(d->original);
    r.id = d->id;
    r.origin = d->origin;
    deleted_.erase(d);
    const auto at = rows_.insert(byid, std::move(r));
    const std::uint32_t pos = static_cast<std::uint32_t>(at - rows_.begin());
    for (std::uint32_t& o : order_)
      if (o >= pos) ++o;
    placerow(pos);
  } else if (found && c.Kind == SqlUpdateKind::Insert) {
    std::erase(pending_, c.Id);
    removerow(static_cast<std::uint32_t>(byid - rows_.begin()));
  } else if (found && c.Kind == SqlUpdateKind::Modify) {
    byid->data = std::move(originals_[c.Id]);
    originals_.erase(c.Id);
    setcols_.erase(c.Id);
    byid->status = RowUnchanged;
    std::erase(pending_, c.Id);
    placerow(static_cast<std::uint32_t>(byid - rows_.begin()));
  }
  invalidatekeys();
}

// ---- Provider ----

void SqlDataSet::SetProviderFlags(std::string_view field, SqlProviderFlags flags) {
  flags_[lowerascii(field)] = flags;
  keyed_.reset();
}

SqlProviderFlags SqlDataSet::ProviderFlags(std::string_view field) const {
  const auto it = flags_.find(lowerascii(field));
  return it == flags_.end() ? SqlProviderFlags{} : it->second;
}

std::vector<int> SqlDataSet::keyfields() {
  // Asked once per reading of the rows (and again after the flags or the indexes changed).
  if (keyed_) return keyed_->fields;
  bool unique = true;
  const std::vector<int> key = [&] {
    auto ofthetable = [&](int i) { return ofupdatetable(i); };
    std::vector<int> keys;
    for (int i = 0; i < FieldCount() && !flags_.empty(); ++i)
      if (ofthetable(i) && ProviderFlags(fields_[i].Name).InKey) keys.push_back(i);
    if (!keys.empty()) return keys;
    // The primary key, else the first unique index, among the columns read.
    std::vector<SqlIndexDef> defs = connection_->Indexes(readtable());
    std::stable_partition(defs.begin(), defs.end(), [](const SqlIndexDef& d) { return d.Primary; });
    for (const SqlIndexDef& d : defs) {
      if (!d.Unique) continue;
      std::vector<int> fl;
      for (const std::string& col : d.FieldList) {
        int found = -1;
        for (int i = 0; i < FieldCount(); ++i)
          if (ofthetable(i) && samenocase(fields_[i].OrgName, col)) found = i;
        if (found < 0) break;
        fl.push_back(found);
      }
      if (fl.size() == d.FieldList.size()) return fl;
    }
    // No key: every comparable column of the table identifies the row.
    unique = false;
    for (int i = 0; i < FieldCount(); ++i)
      if (ofthetable(i) && !fields_[i].IsFloat32 && fields_[i].Type != SqlFieldType::Memo &&
          fields_[i].Type != SqlFieldType::Blob)
        keys.push_back(i);
    return keys;
  }();
  keyed_ = Key{key, unique};
  return key;
}

namespace {

// A bound value as a literal of the statement text: the connection's bytes as a hexadecimal
// literal with their character set, so the server reads the same value a bound parameter
// gives it, whatever the bytes are.
std::string valueliteral(const SqlParam& p) {
  if (p.Null) return "NULL";
  return std::string(p.Binary ? "_binary " : "_latin1 ") + sql::bytes(p.Bytes);
}

// A prepared statement's text with its values in place of the markers.
std::string withvalues(std::string_view text, const std::vector<SqlParam>& params) {
  std::string out;
  std::size_t k = 0;
  for (const sql::sqlpiece& piece : sql::readsql(text)) {
    const std::string_view part = text.substr(piece.at, piece.size);
    if (piece.kind != sql::sqlpart::code) {
      out += part;
      continue;
    }
    for (char ch : part) {
      if (ch == '?' && k < params.size())
        out += valueliteral(params[k++]);
      else
        out += ch;
    }
  }
  if (k != params.size()) throw SqlError("The values of a change do not match its statement");
  return out;
}

}  // namespace

// A text column of another character set reaches the client converted to the connection's,
// and a character the connection cannot carry arrives as "?": "Łodz" reads as "?odz", which is
// also the key of another row. Such a key finds another row or none, so a change whose key was
// read from a row that lost characters (or that reads exactly as one) is refused with nothing
// written. Only a key value holding "?" is looked at, with one request.
void SqlDataSet::refuselostkey(const std::vector<int>& where, const Values& oldv) {
  auto textual = [&](int i) { return sqlistext(fields_[i].Type) && !fields_[i].Binary; };
  std::vector<int> doubtful;
  for (int i : where)
    if (textual(i) && oldv[i] && oldv[i]->find('?') != std::string::npos) doubtful.push_back(i);
  if (doubtful.empty()) return;
  const std::string charset = SqlConnection::CharacterSet();
  // The rows that read as this one (each text as the connection got it, byte for byte) ...
  std::string text = "SELECT 1 FROM " + quotedtable(updatedb_, updatetable_) + " WHERE ";
  std::vector<SqlParam> params;
  for (std::size_t k = 0; k < where.size(); ++k) {
    const int i = where[k];
    const std::string col = sql::ident(fields_[i].OrgName);
    text += (k ? " AND " : "") +
            (textual(i) ? "CAST(CONVERT(" + col + " USING " + charset + ") AS BINARY)" : col) +
            " <=> ?";
    SqlParam p;
    p.Null = !oldv[i].has_value();
    if (oldv[i]) p.Bytes = *oldv[i];
    p.Binary = textual(i) || fields_[i].Binary;
    params.push_back(p);
  }
  // ... of which one lost characters of a key on the way.
  text += " AND (";
  for (std::size_t k = 0; k < doubtful.size(); ++k) {
    const std::string col = sql::ident(fields_[doubtful[k]].OrgName);
    text += (k ? " OR " : "") + std::string("CONVERT(") + col +
            " USING utf8mb4) COLLATE utf8mb4_bin <> CONVERT(" + col + " USING " + charset + ")";
  }
  text += ") LIMIT 1";
  if (connection_->Library().Prepared(text).Query(params).RowCount() == 0) return;
  std::string row;
  for (int i : where)
    row += (row.empty() ? "" : ", ") + fields_[i].OrgName + " = " +
           (oldv[i] ? "'" + SqlConnection::ToText(*oldv[i]) + "'" : std::string("NULL"));
  throw SqlError("The row of table " + updatetable_ + " read as " + row +
                 " cannot be told from a row whose key lost characters on the way to the "
                 "client; it is left as it is");
}

std::uint64_t SqlDataSet::applychange(const Change& c, const Values& oldv, const Values& newv,
                                      bool forcekeyonly, const Origin* checked,
                                      const std::vector<bool>* set,
                                      std::optional<std::uint64_t>* insertid,
                                      const Values* against) {
  const int n = FieldCount();
  // The values the row is found by: as read or written, or (against) as the server may hold it.
  const Values& wherev = against ? *against : oldv;
  const std::string table = quotedtable(updatedb_, updatetable_);
  auto ofthetable = [&](int i) { return ofupdatetable(i); };
  // The table of a column the data set does not write, as far as it tells it from the one
  // it writes: its database when another, the name it is read through when the same table.
  auto columntable = [&](int i) {
    const SqlField& f = fields_[i];
    std::string name = f.OrgTable;
    if (!f.Database.empty() && !samenocase(f.Database, updatedb_)) name = f.Database + "." + name;
    if (samenocase(name, tablepart(updatetable_)) && !f.Table.empty() &&
        !samenocase(f.Table, f.OrgTable))
      name += " as " + f.Table;
    return name;
  };
  auto comparable = [&](int i) {
    return !fields_[i].IsFloat32 && fields_[i].Type != SqlFieldType::Memo &&
           fields_[i].Type != SqlFieldType::Blob;
  };
  std::string text;
  std::vector<SqlParam> params;
  auto param = [&](int i, const std::optional<std::string>& v) {
    SqlParam p;
    p.Null = !v.has_value();
    if (v) p.Bytes = *v;
    p.Binary = fields_[i].Binary;
    params.push_back(p);
  };
  std::vector<int> changed;
  std::size_t keys = 0;  // of a checked row's WHERE: the columns of its key, compared plainly
  std::deque<std::string> made;  // values of the WHERE made here (the parameters view them)
  // The apply's one change inside a caller's transaction may go without the apply's savepoint:
  // the columns its WHERE compares with a value as the column holds it.
  const bool mayspare = savepoint_ && savepoint_->due && savepoint_->one;
  std::vector<int> plain;
  // A value the change carries that no column of the table takes would be lost with the change
  // reported applied: a column of another table refuses the change, and so does a change
  // whose values reach no column at all.
  if (c.Kind != SqlUpdateKind::Delete) {
    bool carried = false, written = false;
    for (int i = 0; i < n; ++i) {
      // On a row that may have changed, a column the program set goes, also at the value shown.
      const bool setagain = checked && set && static_cast<std::size_t>(i) < set->size() && (*set)[i];
      const bool carries = c.Kind == SqlUpdateKind::Modify
                               ? setagain || !sameoptional(oldv[i], newv[i])
                               : newv[i].has_value();
      if (!carries) continue;
      carried = true;
      if (writable(i)) {
        written = true;
        if (c.Kind == SqlUpdateKind::Modify) changed.push_back(i);
      } else if (!fields_[i].OrgTable.empty() && !ofupdatetable(i)) {
        throw SqlError(fields_[i].Name + ": a column of table " + columntable(i) +
                       " is not written; the data set writes table " + updatetable_ +
                       (samenocase(updatealias_, tablepart(updatetable_)) ? std::string()
                                                                         : " as " + updatealias_));
      }
    }
    if (carried && !written)
      throw SqlError("No value of the change is a column of table " + updatetable_ +
                     "; nothing was written");
  }
  auto whereclause = [&] {
    std::vector<int> where;
    const SqlWhereMode mode = forcekeyonly ? SqlWhereMode::KeyOnly : UpdateMode;
    if (checked) {
      // Its key and every value read or written, each as the column holds it: not the columns
      // the server sets itself on a change, nor those a row the data set inserted left to their
      // defaults (not known here).
      where = keyfields();
      keys = where.size();
      for (int i = 0; i < n; ++i)
        if (ofthetable(i) && !fields_[i].OnUpdateNow && ProviderFlags(fields_[i].Name).InWhere &&
            (!checked->inserted || wherev[i]) && std::find(where.begin(), where.end(), i) == where.end())
          where.push_back(i);
    } else if (mode == SqlWhereMode::All) {
      for (int i = 0; i < n; ++i)
        if (ofthetable(i) && comparable(i) && ProviderFlags(fields_[i].Name).InWhere)
          where.push_back(i);
    } else {
      where = keyfields();
      if (mode == SqlWhereMode::Changed)
        for (int i : changed)
          if (comparable(i) && ProviderFlags(fields_[i].Name).InWhere &&
              std::find(where.begin(), where.end(), i) == where.end())
            where.push_back(i);
    }
    if (where.empty()) throw SqlError("No key to find the row of table " + updatetable_ + " by");
    refuselostkey(where, wherev);
    std::string w = " WHERE ";
    for (std::size_t k = 0; k < where.size(); ++k) {
      const int i = where[k];
      const SqlField& f = fields_[i];
      const std::string col = sql::ident(f.OrgName);
      w += k ? " AND " : "";
      if (!checked || k < keys || !wherev[i]) {
        w += col + " <=> ?";
        param(i, wherev[i]);
        if (mayspare && wherev[i]) plain.push_back(i);
      } else if (f.IsFloat32) {
        // As the column stores it: the value rounded to single precision, given exactly.
        double d = 0;
        parsedouble(*wherev[i], d);
        char exact[40];
        std::snprintf(exact, sizeof exact, "%.17g", static_cast<double>(static_cast<float>(d)));
        w += col + " <=> ?";
        param(i, std::nullopt);
        params.back().Null = false;
        params.back().Bytes = made.emplace_back(exact);
      } else if (sqlistext(f.Type) && !f.Binary) {
        // Byte for byte, not by the collation: a change of case or of trailing blanks is a change.
        std::string& bytes = made.emplace_back(*wherev[i]);
        if (f.Type == SqlFieldType::FixedChar)
          while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
        w += "CAST(CONVERT(" + col + " USING " + SqlConnection::CharacterSet() + ") AS BINARY) <=> ?";
        param(i, std::nullopt);
        params.back().Null = false;
        params.back().Bytes = bytes;
        params.back().Binary = true;
      } else {
        w += col + " <=> ?";
        param(i, wherev[i]);
        if (mayspare) plain.push_back(i);
      }
    }
    return w;
  };
  if (c.Kind == SqlUpdateKind::Modify && changed.empty() && checked) {
    // Nothing set on a row that may have changed: the server vouches that it holds it as shown
    // (its key set to itself changes nothing; the rows found are counted).
    const std::vector<int> key = keyfields();
    if (key.empty()) throw SqlError("No key to find the row of table " + updatetable_ + " by");
    const std::string k = sql::ident(fields_[key.front()].OrgName);
    text = "UPDATE " + table + " SET " + k + " = " + k + whereclause();
  } else if (c.Kind == SqlUpdateKind::Modify) {
    if (changed.empty()) return 1;
    text = "UPDATE " + table + " SET ";
    for (std::size_t k = 0; k < changed.size(); ++k) {
      text += (k ? ", " : "") + sql::ident(fields_[changed[k]].OrgName) + " = ?";
      param(changed[k], newv[changed[k]]);
    }
    text += whereclause();
  } else if (c.Kind == SqlUpdateKind::Insert) {
    std::string cols, marks;
    for (int i = 0; i < n; ++i) {
      if (!writable(i) || !newv[i]) continue;
      cols += (cols.empty() ? "" : ", ") + sql::ident(fields_[i].OrgName);
      marks += marks.empty() ? "?" : ", ?";
      param(i, newv[i]);
    }
    text = "INSERT INTO " + table + " (" + cols + ") VALUES (" + marks + ")";
  } else {
    text = "DELETE FROM " + table + whereclause();
  }
  // One change the server keeps to one row needs no savepoint: it is one statement, which the
  // server undoes alone when it fails. So goes an insert, and a change whose WHERE compares every
  // column of a key the server keeps unique and never NULL, as the server has the table while the
  // caller's unit holds it.
  const bool spared = mayspare && (c.Kind == SqlUpdateKind::Insert || [&] {
    const std::vector<std::vector<std::string>>* held = heldkeys();
    return held && std::any_of(held->begin(), held->end(), [&](const std::vector<std::string>& key) {
      return std::all_of(key.begin(), key.end(), [&](const std::string& col) {
        return std::any_of(plain.begin(), plain.end(),
                           [&](int i) { return samenocase(fields_[i].OrgName, col); });
      });
    });
  }());
  std::uint64_t affected = 0, newid = 0;
  if (savepoint_ && savepoint_->due && !spared) {
    // The first statement of an apply inside a caller's transaction goes out in one request
    // with the apply's savepoint (no round trip of its own).
    affected = connection_->Library().ExecuteBatch(std::string("SAVEPOINT ") + SqlApplySavepoint + "; " +
                                                   withvalues(text, params));
    savepoint_->due = false;
    newid = connection_->LastInsertId();
  } else {
    // Prepared once in the connection's session and used again by every later apply.
    SqlStatement& stmt = connection_->Library().Prepared(text);
    affected = stmt.Execute(params);
    newid = stmt.InsertId();
  }
  // The caller's unit holds the table from here on: until it ends, where no savepoint stands but
  // the apply's own (which only this apply undoes).
  if (savepoint_ && !holding() && !connection_->SavepointsMayStand())
    held_ = Held{connection_->Transaction(), std::nullopt};
  if (affected == 0) {
    if (c.Kind == SqlUpdateKind::Insert) throw SqlError("The server stored no row for the insert");
    if (checked) {
      // Named by its key as read.
      std::string name;
      for (const int i : keyfields())
        name += (name.empty() ? "" : ", ") + fields_[i].Name + " " +
                (wherev[i] ? "'" + totext(i, *wherev[i]) + "'" : std::string("NULL"));
      const std::string message = "The row of table " + updatetable_ +
                                  (name.empty() ? "" : " with " + name) +
                                  " changed since it was read; it is not stored";
      if (c.Kind == SqlUpdateKind::Modify && changed.empty()) {
        // Nothing of the program's is named by the change: what the server holds is.
        std::vector<int> cols;
        std::string select;
        for (int i = 0; i < n; ++i)
          if (ofthetable(i)) {
            cols.push_back(i);
            select += (select.empty() ? "SELECT " : ", ") + sql::ident(fields_[i].OrgName);
          }
        std::vector<SqlParam> keyvalues;
        std::string where;
        for (const int i : keyfields()) {
          where += (where.empty() ? " WHERE " : " AND ") + sql::ident(fields_[i].OrgName) + " <=> ?";
          SqlParam p;
          p.Null = !wherev[i];
          if (wherev[i]) p.Bytes = *wherev[i];
          p.Binary = fields_[i].Binary;
          keyvalues.push_back(p);
        }
        std::vector<std::pair<int, std::optional<std::string>>> row;
        try {
          const SqlResult now =
              connection_->Library().Query(withvalues(select + " FROM " + table + where, keyvalues));
          if (now.RowCount() == 1)
            for (std::size_t k = 0; k < cols.size(); ++k)
              row.emplace_back(cols[k], now.IsNull(0, static_cast<int>(k))
                                            ? std::nullopt
                                            : std::optional<std::string>(now.Bytes(0, static_cast<int>(k))));
        } catch (const SqlError&) {
          // Only the naming goes without it; a session lost is the apply's.
          if (!connection_->Connected()) throw;
        }
        throw NotAsShown(message, std::move(row));
      }
      throw SqlError(message);
    }
    throw SqlError("Record not found or changed by another user");
  }
  // One change is one row: a WHERE that found more (no key among the columns read, or a key
  // with NULLs) has written rows that were never read; the apply undoes it. Where it went without
  // the savepoint (the table changed under a key the server kept to one row) nothing can undo it
  // alone: the caller's transaction is refused until the caller rolls it back.
  if (affected > 1 && c.Kind != SqlUpdateKind::Insert) {
    const std::string what = (c.Kind == SqlUpdateKind::Delete ? "The deletion" : "The update") +
                             std::string(" of one row reached ") + std::to_string(affected) +
                             " rows of table " + updatetable_;
    if (!spared) throw ReachedRows(what + "; it is undone and refused");
    connection_->AbandonTransaction(what + ", which cannot be undone alone: the transaction cannot be "
                                           "committed; roll it back");
    throw ReachedRows(what + "; it is refused, and the transaction with it until it is rolled back");
  }
  if (c.Kind == SqlUpdateKind::Insert && insertid && newid > 0) *insertid = newid;
  return affected;
}

bool SqlDataSet::holding() {
  const std::shared_ptr<SqlTransactionTicket> unit = held_ ? held_->unit.lock() : nullptr;
  if (unit && unit == connection_->Transaction()) return true;
  held_.reset();
  return false;
}

const std::vector<std::vector<std::string>>* SqlDataSet::heldkeys() {
  if (!holding()) return nullptr;
  if (held_->keys) return &*held_->keys;
  try {
    const SqlResult r =
        connection_->Library().Query("SHOW INDEX FROM " + quotedtable(updatedb_, updatetable_));
    const int name = r.FieldIndex("Key_name"), nonunique = r.FieldIndex("Non_unique");
    const int col = r.FieldIndex("Column_name"), null = r.FieldIndex("Null");
    std::vector<std::vector<std::string>> keys;
    std::vector<bool> whole;  // of each index: unique, and none of its columns may be NULL
    for (int i = 0; i < r.RowCount() && name >= 0 && nonunique >= 0 && col >= 0 && null >= 0; ++i) {
      if (i == 0 || r.Text(i, name) != r.Text(i - 1, name)) {
        keys.emplace_back();
        whole.push_back(true);
      }
      keys.back().push_back(lowerascii(r.Text(i, col)));
      whole.back() = whole.back() && r.Text(i, nonunique) == "0" && r.Text(i, null) != "YES";
    }
    for (std::size_t k = keys.size(); k-- > 0;)
      if (!whole[k]) keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(k));
    held_->keys = std::move(keys);
    return &*held_->keys;
  } catch (const SqlError& e) {
    // The change keeps its savepoint; a session lost is the apply's.
    if (!connection_->Connected()) throw;
    connection_->Log("The keys of table " + updatetable_ +
                     " could not be read; the change goes under the apply's savepoint: " + e.what());
    return nullptr;
  }
}

std::optional<int> SqlDataSet::settlelostapply() {
  if (!lostapply_) return std::nullopt;
  if (!connection_) throw SqlError("Connection Closed - the data set has no connection");
  // A locking read waits for the interrupted transaction while the server still holds it, so
  // the answer is final: the marker is there when that transaction was committed.
  const SqlResult found = connection_->Library().Query("SELECT Token FROM " + lostapply_->MarkTable +
                                             " WHERE Token = '" + lostapply_->Token +
                                             "' LOCK IN SHARE MODE");
  std::unique_ptr<LostApply> lost = std::move(lostapply_);
  if (found.RowCount() == 0) {
    connection_->Log("Changes of an interrupted apply were not stored; they are applied again");
    return std::nullopt;
  }
  connection_->Log("Changes of an interrupted apply were stored; they are not applied again");
  // Stored in a transaction of the data set's own that committed.
  finishapply(lost->Done, lost->Cancelled, 0);
  return lost->Errors;
}

std::optional<std::pair<std::string, std::string>> SqlDataSet::ApplyMark() const {
  if (!lostapply_) return std::nullopt;
  return std::pair{lostapply_->MarkTable, lostapply_->Token};
}

int SqlDataSet::ApplyUpdates(int maxerrors) {
  checkactive();
  if (state_ != SqlDataSetState::Browse) Post();
  settle();
  // Stored: what that apply could not write is still in the log, and it counted as failed.
  if (const std::optional<int> settled = settlelostapply()) return *settled;
  // A caller's transaction that is gone refuses the apply of changes before anything is sent
  // (or settled: what it held leaves with it once the caller ends it).
  if (connection_ && ChangeCount() > 0) connection_->RefuseLostTransaction();
  if (ChangeCount() == 0) return 0;
  if (!connection_)
    throw SqlError("Connection Closed - the data set has no connection", SqlOutcome::NotRun);
  if (!CanModify()) throw SqlError("Cannot apply updates: the data set reads no table it can write");
  // Its statements are the writes of this apply, not a unit for what it holds to go before.
  applying_ = true;
  struct leave {
    bool& flag;
    ~leave() { flag = false; }
  } applied{applying_};

  const std::vector<Change> held = changes();

  // With autocommit off the program owns every transaction: the apply writes into it.
  const bool owntransaction = !connection_->ProgramOwnsTransaction();
  // Inside a caller's transaction the apply runs under a savepoint that travels with its
  // first statement. When it fails while the transaction stands, the apply rolls back to the
  // savepoint: nothing of it stays written, and every change stays pending (a change refused
  // for good and cancelled by the reconcile handler aside), so the next apply writes each
  // change once.
  // A write unit's own transaction is undone whole by the unit when its apply fails.
  const bool undersavepoint = !owntransaction && !connection_->UnitTransaction();
  savepoint_.reset();
  if (undersavepoint) savepoint_ = Savepoint{true, held.size() == 1};
  bool savepointundone = false;
  auto undoapply = [&] {
    if (!undersavepoint || savepointundone) return;
    savepointundone = true;
    const bool made = savepoint_ && !savepoint_->due;
    savepoint_.reset();
    // What the apply took of the table may go with it.
    held_.reset();
    // Nothing of the apply reached the server, or it went with the transaction.
    if (!made || connection_->TransactionLost() || !connection_->Connected()) return;
    try {
      connection_->Library().Execute(std::string("ROLLBACK TO SAVEPOINT ") + SqlApplySavepoint);
    } catch (const SqlError& e) {
      if (!connection_->Connected() || connection_->TransactionLost()) return;
      // What the apply wrote stays in the caller's transaction: it must not be committed.
      connection_->AbandonTransaction(
          std::string("The changes of a failed apply could not be undone: ") + e.what());
    }
  };
  // Each transaction of our own writes a marker row with a fresh token, so that after a lost
  // connection the server can tell whether it stored the transaction.
  std::string marktable, token;
  if (owntransaction) {
    marktable = connection_->ApplyMarkTable();
    if (!marktable.empty()) token = sqlapplytoken();
  }
  auto rollback = [&] {
    if (!owntransaction) return;
    try {
      connection_->Library().Execute("ROLLBACK");
    } catch (const SqlError&) {
    }
  };

  std::vector<Applied> done;
  std::vector<Change> cancelled;
  int errors = 0;
  // The connection went with the transaction open or the COMMIT unanswered: keep what is
  // needed to settle it, then raise. The log stays as it was.
  auto lostconnection = [&] {
    rollback();
    if (token.empty()) return;
    auto lost = std::make_unique<LostApply>();
    lost->MarkTable = marktable;
    lost->Token = token;
    lost->Done = std::move(done);
    lost->Cancelled = std::move(cancelled);
    lost->Errors = errors;
    lostapply_ = std::move(lost);
  };
  // Called where a change's statement failed: a lost connection ends the transaction, and any
  // failure but a refusal of this change (a statement not run, a deadlock, a lock wait, a time
  // limit, a transaction gone) ends the apply: nothing is known to be written, every change
  // stays pending. The failure goes on to the caller; a refusal returns.
  auto onlyrefused = [&](const SqlError& e) {
    if (!connection_->Connected()) {
      lostconnection();
      throw;
    }
    if (e.Outcome() != SqlOutcome::Refused) {
      rollback();
      throw;
    }
  };
  for (bool again = owntransaction; owntransaction;) {
    try {
      // The marker travels with the START in one request: it costs no round trip of its own.
      if (token.empty())
        connection_->StartOwnTransaction();
      else
        connection_->StartOwnTransaction("INSERT INTO " + marktable +
                                         " (Token, Made) VALUES ('" + token + "', NOW())");
      break;
    } catch (const SqlError& e) {
      // The session went with it, or the server refused it.
      if (!connection_->Connected())
        lostconnection();
      else
        rollback();
      // The markers' table went since it was made ready (another workstation dropped it): it is
      // made ready again (or found refused), once, and the apply begins anew.
      if (again && !token.empty() && connection_->Connected() && sqlnosuchtable(e.Code())) {
        again = false;
        connection_->MarkersGone();
        marktable = connection_->ApplyMarkTable();
        token = marktable.empty() ? std::string() : sqlapplytoken();
        continue;
      }
      throw;
    }
  }

  bool rolledback = false;
  bool undo = false;  // a change wrote more than its row
  // Whatever ends the apply by raising, nothing of it stays written in the caller's
  // transaction.
  struct undoonraise {
    const std::function<void()> undo;
    SqlConnection* connection;
    const int raising = std::uncaught_exceptions();
    ~undoonraise() {
      if (std::uncaught_exceptions() <= raising) return;
      try {
        undo();
      } catch (const std::exception& e) {
        connection->Log(std::string("Undoing a failed apply failed: ") + e.what());
      } catch (...) {
        connection->Log("Undoing a failed apply failed");
      }
    }
  } undoguard{undoapply, connection_};
  for (const Change& c : held) {
    // A row that may have changed behind the data set is written checked against what was read.
    Origin origin;
    SqlUpdateError delta = this->delta(c, &origin);
    const Origin* checked =
        c.Kind != SqlUpdateKind::Insert && changedbehind(origin) ? &origin : nullptr;
    const std::vector<bool>* set = delta.setagain_.empty() ? nullptr : &delta.setagain_;
    if (BeforeUpdateRecord) {
      bool applied = false;
      BeforeUpdateRecord(*this, c.Kind, applied);
      if (applied) {
        done.push_back({c, std::nullopt, std::nullopt});
        continue;
      }
    }
    try {
      std::optional<std::uint64_t> insertid;
      applychange(c, delta.old_, delta.new_, false, checked, set, &insertid);
      done.push_back({c, insertid, std::nullopt});
      continue;
    } catch (const SqlError& e) {
      onlyrefused(e);
      ++errors;
      delta.ErrorCode = e.Code();
      delta.Message = e.what();
      undo = dynamic_cast<const ReachedRows*>(&e) != nullptr;
      if (const auto* shown = dynamic_cast<const NotAsShown*>(&e)) delta.server_ = shown->server;
    }
    if (OnUpdateError) OnUpdateError(*this, delta);
    const SqlReconcileAction action =
        OnReconcileError ? OnReconcileError(*this, delta) : SqlReconcileAction::Skip;
    if (action == SqlReconcileAction::Correct && !undo) {
      try {
        std::optional<std::uint64_t> insertid;
        applychange(c, delta.old_, delta.new_, true, checked, set, &insertid);
        done.push_back({c, insertid, delta.new_});
        --errors;
      } catch (const SqlError& e) {
        onlyrefused(e);
        undo = dynamic_cast<const ReachedRows*>(&e) != nullptr;
      }
    } else if (action == SqlReconcileAction::Cancel) {
      cancelled.push_back(c);
    } else if (action == SqlReconcileAction::Abort && !undo) {
      break;
    }
    // What a change wrote beyond its row goes with the whole apply; every change but one
    // cancelled stays pending.
    if (undo || (maxerrors >= 0 && errors > maxerrors)) {
      rollback();
      undoapply();
      rolledback = owntransaction || undersavepoint;
      // In a write unit's own transaction the apply undoes nothing itself: it fails, so that the
      // unit undoes its transaction whole before anything of it is committed.
      if (undo && !rolledback) throw SqlError(delta.Message, SqlOutcome::Refused, delta.ErrorCode);
      break;
    }
  }
  // A failed change inside a caller's transaction: the apply leaves nothing of itself.
  if (undersavepoint && errors > 0 && !rolledback) {
    undoapply();
    rolledback = true;
  }
  savepoint_.reset();
  if (!rolledback && owntransaction) {
    try {
      connection_->Library().Execute("COMMIT");
    } catch (const SqlError&) {
      // The session went with it, or the server refused it.
      if (!connection_->Connected())
        lostconnection();
      else
        rollback();
      throw;
    }
  }
  if (rolledback) done.clear();
  // Written inside a transaction this apply does not end: checked when written again after what
  // may change them; written in one of its own, they are as the server holds them.
  finishapply(done, cancelled, owntransaction ? 0 : touchnow());
  return errors;
}

namespace {

// One value of a row's key, put after k: its length in four bytes (every bit set for a NULL,
// apart from any text) and its bytes.
void keypart(std::string& k, std::optional<std::string_view> v) {
  const std::uint32_t size = v ? static_cast<std::uint32_t>(v->size()) : ~std::uint32_t{0};
  k.append(reinterpret_cast<const char*>(&size), sizeof size).append(v.value_or(std::string_view()));
}

// The key of a row by the columns at, in k.
std::string& rowkey(std::string& k, const char* row, int n, const std::vector<int>& at) {
  k.clear();
  for (const int i : at) keypart(k, sqlrow::get(row, n, i));
  return k;
}
std::string rowkey(const char* row, int n, const std::vector<int>& at) {
  std::string k;
  return rowkey(k, row, n, at);
}
// Whether the key of a row by the columns at is k (as rowkey gives it), without making it.
bool haskey(std::string_view k, const char* row, int n, const std::vector<int>& at) {
  for (const int i : at) {
    const std::optional<std::string_view> v = sqlrow::get(row, n, i);
    std::uint32_t size = 0;
    if (k.size() < sizeof size) return false;
    std::memcpy(&size, k.data(), sizeof size);
    k.remove_prefix(sizeof size);
    if (v ? size != v->size() || k.substr(0, size) != *v : size != ~std::uint32_t{0}) return false;
    k.remove_prefix(v ? size : 0);
  }
  return k.empty();
}

}  // namespace

void SqlDataSet::takerows(std::vector<sqlrow::RowBuf>& read) {
  rows_.clear();
  rows_.reserve(read.size());
  for (auto& r : read) {
    Row row;
    row.data = std::move(r);
    row.id = nextid_++;
    rows_.push_back(std::move(row));
  }
  originals_.clear();
  deleted_.clear();
  pending_.clear();
}

bool SqlDataSet::FlushDue(int flushcount) const {
  return ChangeCount() > flushcount || ApplyUnsettled() || WriteDue();
}

bool SqlDataSet::WriteDue() const {
  return ChangeCount() > 0 && connection_ && connection_->ProgramOwnsTransaction();
}

std::optional<std::uint32_t> SqlDataSet::currentrowid() const {
  if (cur_ < 0 || cur_ >= static_cast<int>(order_.size())) return std::nullopt;
  return rows_[order_[cur_]].id;
}

void SqlDataSet::reorderkeeping(std::optional<std::uint32_t> rowid) {
  invalidatekeys();
  rebuildorder();
  cur_ = -1;
  for (std::size_t i = 0; rowid && i < order_.size(); ++i)
    if (rows_[order_[i]].id == *rowid) cur_ = static_cast<int>(i);
  bof_ = cur_ < 0 || order_.empty();
  eof_ = order_.empty();
}

void SqlDataSet::finishapply(std::vector<Applied>& done, const std::vector<Change>& cancelled,
                             std::uint32_t touch) {
  const int n = FieldCount();
  bool newkeys = false;
  std::unordered_set<std::uint32_t> written;
  // Written into a unit of the program: the row's key is kept to read it again after the unit
  // (where the keys cannot be read now, none: the list is then read again whole).
  std::vector<int> key;
  try {
    if (touch != 0) key = keyfields();
  } catch (const SqlError&) {
    key.clear();
  }
  std::vector<std::string> names;
  for (const int i : key) names.push_back(lowerascii(fields_[i].Name));
  auto wrote = [&](std::uint32_t id, const char* row, bool made = false) {
    std::shared_ptr<SqlTransactionTicket> unit = touch == 0 ? nullptr : connection_->Transaction();
    if (!unit) return;
    // A unit whose end no answer showed goes on with this one's: its rows are read with them.
    if (!written_) written_.emplace().names = names, written_->step = connection_->Step();
    written_->unit = std::move(unit);
    if (written_->names != names) written_->names.reset();
    Wrote w{id, made, {}};
    rowkey(w.key, row, n, key);
    std::vector<Wrote>& rows = written_->rows;
    if (rows.empty() || rows.back().id != id || rows.back().key != w.key) rows.push_back(std::move(w));
  };
  for (Applied& d : done) {
    if (d.C.Kind == SqlUpdateKind::Delete) {
      const auto it = std::find_if(deleted_.begin(), deleted_.end(),
                                   [&](const DeletedRow& x) { return x.id == d.C.Id; });
      if (it == deleted_.end()) continue;
      wrote(d.C.Id, it->original.get());
      deleted_.erase(it);
      continue;
    }
    Row* r = rowbyid(d.C.Id);
    if (!r) continue;
    written.insert(d.C.Id);
    // Found by its key as it was read, and as written.
    if (const auto original = originals_.find(d.C.Id); original != originals_.end())
      wrote(d.C.Id, original->second.get());
    r->origin.touch = touch;
    if (d.C.Kind == SqlUpdateKind::Insert) r->origin.inserted = true;
    setcols_.erase(d.C.Id);
    if (d.Corrected) r->data = sqlrow::make(*d.Corrected);
    if (d.InsertId) {
      for (int i = 0; i < n; ++i) {
        if (fields_[i].AutoIncrement && sqlrow::isnull(r->data.get(), i)) {
          Values v = sqlrow::unpack(r->data.get(), n);
          v[i] = std::to_string(*d.InsertId);
          r->data = sqlrow::make(v);
          newkeys = true;
        }
      }
    }
    wrote(d.C.Id, r->data.get(), d.C.Kind == SqlUpdateKind::Insert);
    originals_.erase(d.C.Id);
    r->status = RowUnchanged;
  }
  std::erase_if(pending_, [&](std::uint32_t id) { return written.contains(id); });
  if (newkeys || !cancelled.empty()) {
    const std::optional<std::uint32_t> curid = currentrowid();
    for (const Change& c : cancelled) revertchange(c);
    reorderkeeping(curid);
  }
}

SqlDataSet::Row* SqlDataSet::rowbyid(std::uint32_t id) {
  const auto it = std::lower_bound(rows_.begin(), rows_.end(), id,
                                   [](const Row& r, std::uint32_t x) { return r.id < x; });
  return it != rows_.end() && it->id == id ? &*it : nullptr;
}

void SqlDataSet::settle() {
  if (!written_ || state_ != SqlDataSetState::Browse || applying_) return;
  // Read again after an end that did not commit, or after an undo to a savepoint that may have
  // taken back what the unit wrote: in the unit that stands, one its words named; at its end,
  // also one made where the library cannot see (once, whatever ran per row).
  const std::optional<SqlTransactionEnd> end = written_->unit->End();
  if ((!end || end == SqlTransactionEnd::Committed) && !written_->unit->UndoneSince(written_->step, !end)) {
    if (end) written_.reset();
    return;
  }
  const int n = FieldCount();
  std::vector<int> key;
  // Each key the unit wrote, once (as rowkey gives it): whether a row the unit rolled back whole
  // made holds it (that row leaves: a row another workstation made under the same key since is
  // none of this list's), the row the unit changed or deleted under it, and the server's rows of
  // it, chained by next.
  struct Keyed {
    std::string_view key;  // of the unit's rows (written_)
    bool gone = false;
    std::optional<std::uint32_t> place;
    std::int32_t first = -1, last = -1;
  };
  std::vector<Keyed> keys;
  std::vector<std::uint32_t> slots;  // open addressing over keys: index + 1, 0 for none
  std::string k;                     // a key as rowkey gives it
  // The entry of a key; made where make is set.
  auto entry = [&](std::string_view key, bool make) -> Keyed* {
    std::size_t at = std::hash<std::string_view>{}(key) & (slots.size() - 1);
    for (; slots[at] != 0; at = (at + 1) & (slots.size() - 1))
      if (keys[slots[at] - 1].key == key) return &keys[slots[at] - 1];
    if (!make) return nullptr;
    keys.emplace_back().key = key;
    slots[at] = static_cast<std::uint32_t>(keys.size());
    return &keys.back();
  };
  SqlResult result;
  bool bykey = false;  // taken by the key where it is one and names every row written in this reading's columns
  try {
    if (!connection_) throw SqlError("Connection Closed - the data set has no connection", SqlOutcome::NotRun);
    key = keyfields();
    std::vector<std::string> names;
    for (const int i : key) names.push_back(lowerascii(fields_[i].Name));
    bykey = keyed_ && keyed_->unique && written_->names == names;
    bool read = !bykey;
    if (bykey) {
      std::size_t size = 16;
      while (size < written_->rows.size() * 2) size *= 2;
      slots.assign(size, 0);
      keys.reserve(written_->rows.size());
      for (const Wrote& w : written_->rows) {
        Keyed& e = *entry(w.key, true);
        if (end == SqlTransactionEnd::RolledBack && w.made)
          e.gone = true;
        else if (!e.place)
          e.place = w.id;
        // Rows a unit rolled back made leave without a read.
        read = read || e.place.has_value();
      }
    }
    if (!bykey && ChangeCount() > 0)
      throw SqlError("the list holds changes not written and has no key to find the rows by");
    if (read) {
      // The library's own read, beside whatever unit of the program stands.
      SqlConnection::ForItself own(*connection_);
      result = connection_->Library().Query(listtext_);
      if (static_cast<int>(result.Fields.size()) != n) throw SqlError("the list reads other columns now");
    }
  } catch (const SqlError& e) {
    // Nothing of the read is done: it is owed, and tried again at the next use.
    throw e.Retold(std::string(ReadOwed) + e.what());
  }
  const std::uint32_t touch = touchnow();
  std::optional<std::uint32_t> at = currentrowid();
  if (!bykey) {
    // Taken whole: the cursor stays on the row it stood on, found by its key as held or as it
    // was read before the unit wrote it.
    std::vector<std::string> held;
    if (at) held.push_back(rowkey(rowbyid(*at)->data.get(), n, key));
    for (const Wrote& w : written_->rows)
      if (at && w.id == *at) held.push_back(w.key);
    takerows(result.Rows);
    at.reset();
    for (Row& r : rows_) {
      r.origin.touch = touch;
      if (!at && !held.empty() && std::find(held.begin(), held.end(), rowkey(k, r.data.get(), n, key)) != held.end())
        at = r.id;
    }
  } else {
    // Of each row of the answer: the server's next row of its key, and its key's entry.
    std::vector<std::int32_t> next(result.Rows.size(), -1), owner(result.Rows.size(), -1);
    std::size_t expect = 0;  // the entry after the last one found: the unit mostly wrote in the list's order
    for (std::size_t r = 0; r < result.Rows.size(); ++r) {
      const char* row = result.Rows[r].get();
      Keyed* e = expect < keys.size() && haskey(keys[expect].key, row, n, key) ? &keys[expect]
                                                                              : entry(rowkey(k, row, n, key), false);
      if (e) expect = static_cast<std::size_t>(owner[r] = static_cast<std::int32_t>(e - keys.data())) + 1;
      if (!e || !e->place) continue;
      (e->last < 0 ? e->first : next[static_cast<std::size_t>(e->last)]) = static_cast<std::int32_t>(r);
      e->last = static_cast<std::int32_t>(r);
    }
    // The server's row of the key for a row held: of several (a join whose key repeats), the one
    // most like it. None for a row the unit made.
    auto take = [&](Keyed& e, const char* like) -> std::optional<sqlrow::RowBuf> {
      if (e.gone || e.first < 0) return std::nullopt;
      std::int32_t best = e.first, before = -1;
      if (next[static_cast<std::size_t>(e.first)] >= 0) {
        int most = -1;
        for (std::int32_t c = e.first, prior = -1; c >= 0; prior = c, c = next[static_cast<std::size_t>(c)]) {
          int same = 0;
          for (int i = 0; i < n; ++i)
            same += sqlrow::get(result.Rows[static_cast<std::size_t>(c)].get(), n, i) == sqlrow::get(like, n, i);
          if (same > most) most = same, best = c, before = prior;
        }
      }
      (before < 0 ? e.first : next[static_cast<std::size_t>(before)]) = next[static_cast<std::size_t>(best)];
      if (e.last == best) e.last = before;
      return std::move(result.Rows[static_cast<std::size_t>(best)]);
    };
    auto of = [&](const char* row) { return entry(rowkey(k, row, n, key), false); };
    // The rows held mostly come in the answer's order: a row whose key the answer's next row
    // holds has that row's entry, without a search.
    std::size_t seq = 0;
    auto entryof = [&](const char* row) -> Keyed* {
      while (seq < result.Rows.size() && !result.Rows[seq]) ++seq;
      for (const int i : key)
        if (seq == result.Rows.size() || sqlrow::get(row, n, i) != sqlrow::get(result.Rows[seq].get(), n, i))
          return of(row);
      const std::int32_t e = owner[seq++];
      return e < 0 ? nullptr : &keys[static_cast<std::size_t>(e)];
    };
    std::size_t held = 0;
    for (std::size_t p = 0; p < rows_.size(); ++p) {
      Row& r = rows_[p];
      if (Keyed* e = r.status == RowInserted ? nullptr : entryof(r.data.get())) {
        std::optional<sqlrow::RowBuf> server = take(*e, r.data.get());
        // Made by the unit, not on the server, or not selected by the list: the row leaves; a
        // change held on it stays, to be answered when written.
        if (!server && r.status == RowUnchanged) continue;
        if (server && r.status == RowModified) {
          // A change held on the row goes over the row as the server holds it.
          Values merged = sqlrow::unpack(server->get(), n);
          const Values was = sqlrow::unpack(originals_[r.id].get(), n), now = sqlrow::unpack(r.data.get(), n);
          for (int i = 0; i < n; ++i)
            if (!sameoptional(was[i], now[i])) merged[i] = now[i];
          originals_[r.id] = std::move(*server);
          server = sqlrow::make(merged);
        }
        if (server) {
          r.data = std::move(*server);
          r.origin = Origin{touch, false};
        }
      }
      if (held != p) rows_[held] = std::move(r);
      ++held;
    }
    rows_.resize(held);
    // The ids of the rows held deleted, and of the rows that come back.
    std::unordered_set<std::uint32_t> taken;
    for (DeletedRow& d : deleted_) {
      taken.insert(d.id);
      Keyed* e = of(d.original.get());
      if (std::optional<sqlrow::RowBuf> server = e ? take(*e, d.original.get()) : std::nullopt) {
        d.original = std::move(*server);
        d.origin = Origin{touch, false};
      }
    }
    // Rows the server holds that the list no longer did come back where the row was.
    auto isheld = [&](std::uint32_t id) {
      const auto end = rows_.begin() + static_cast<std::ptrdiff_t>(held);
      const auto it = std::lower_bound(rows_.begin(), end, id, [](const Row& r, std::uint32_t x) { return r.id < x; });
      return it != end && it->id == id;
    };
    for (Keyed& e : keys)
      for (std::int32_t c = e.first; c >= 0; c = next[static_cast<std::size_t>(c)]) {
        const bool free = e.place && !isheld(*e.place) && taken.insert(*e.place).second;
        rows_.push_back(Row{std::move(result.Rows[static_cast<std::size_t>(c)]), free ? *e.place : nextid_++, 0,
                            RowUnchanged, Origin{touch, false}});
      }
    if (rows_.size() > held)
      std::sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
  }
  // In the unit that stands, the rows it wrote are kept for its end.
  if (end)
    written_.reset();
  else
    written_->step = connection_->Step() + 1;
  // Where the row the cursor stood on left the list, it stands on no row.
  reorderkeeping(at);
}

// ---- Client indexes ----

const SqlCollation& SqlDataSet::fold(int field) const {
  if (field >= 0 && static_cast<std::size_t>(field) < folds_.size() && folds_[field])
    return *folds_[field];
  return BuiltinLabKeyFold();
}

std::shared_ptr<const SqlCollation> SqlDataSet::KeyFold(int field) const {
  if (field >= 0 && static_cast<std::size_t>(field) < folds_.size() && folds_[field])
    return folds_[field];
  return LabKeyFold();
}

int SqlDataSet::compare(int field, std::optional<std::string_view> a,
                        std::optional<std::string_view> b) const {
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  const SqlField& f = fields_[field];
  if (isintegertype(f.Type)) {
    std::int64_t x, y;
    if (parseint(*a, x) && parseint(*b, y)) return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (sqlisnumeric(f.Type)) {
    double x, y;
    if (parsedouble(*a, x) && parsedouble(*b, y)) return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (sqlistext(f.Type) && !f.Binary) return fold(field).Compare(*a, *b);
  const int c = a->compare(*b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int SqlDataSet::comparerows(std::uint32_t a, std::uint32_t b) const {
  for (int f : indexkeys_) {
    const int c = compare(f, rowvalue(a, f), rowvalue(b, f));
    if (c) return indexdescending_ ? -c : c;
  }
  return 0;
}

void SqlDataSet::rebuildorder() {
  order_.resize(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
  if (!indexkeys_.empty())
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return comparerows(a, b) < 0; });
}

void SqlDataSet::placerow(std::uint32_t rowpos) {
  // The order: by the index's key, then by place among the rows.
  auto before = [&](std::uint32_t x, std::uint32_t y) {
    const int c = indexkeys_.empty() ? 0 : comparerows(x, y);
    return c < 0 || (c == 0 && x < y);
  };
  const int n = static_cast<int>(order_.size());
  // The row under the cursor that keeps its place (an edit of no key) stays: no pass over the rows.
  if (cur_ >= 0 && cur_ < n && order_[cur_] == rowpos && (cur_ == 0 || before(order_[cur_ - 1], rowpos)) &&
      (cur_ + 1 == n || before(rowpos, order_[cur_ + 1]))) {
    eof_ = bof_ = false;
    return;
  }
  const auto old = std::find(order_.begin(), order_.end(), rowpos);
  if (old != order_.end()) order_.erase(old);
  auto at = order_.insert(std::upper_bound(order_.begin(), order_.end(), rowpos, before), rowpos);
  cur_ = static_cast<int>(at - order_.begin());
  eof_ = bof_ = false;
}

void SqlDataSet::SetIndexFieldNames(const std::string& fields) {
  if (Active() && state_ != SqlDataSetState::Browse) Post();
  std::vector<int> keys;
  if (Active()) keys = fieldlist(fields);
  indexfields_ = fields;
  indexname_.clear();
  indexkeys_ = keys;
  indexdescending_ = false;
  if (!Active()) return;
  const int at = cur_ >= 0 && cur_ < static_cast<int>(order_.size()) ? static_cast<int>(order_[cur_]) : -1;
  rebuildorder();
  if (at >= 0)
    cur_ = static_cast<int>(std::find(order_.begin(), order_.end(), static_cast<std::uint32_t>(at)) -
                            order_.begin());
}

void SqlDataSet::SetIndexName(const std::string& name) {
  if (name.empty()) {
    SetIndexFieldNames("");
    return;
  }
  if (!Active()) {
    indexname_ = name;
    indexfields_.clear();
    return;
  }
  for (const SqlIndexDef& d : IndexDefs()) {
    if (!samenocase(d.Name, name)) continue;
    SetIndexFieldNames(d.Fields);
    indexfields_.clear();
    indexname_ = d.Name;
    if (d.Descending) {
      indexdescending_ = true;
      const int at = cur_ >= 0 ? static_cast<int>(order_[cur_]) : -1;
      rebuildorder();
      if (at >= 0)
        cur_ = static_cast<int>(
            std::find(order_.begin(), order_.end(), static_cast<std::uint32_t>(at)) - order_.begin());
    }
    return;
  }
  throw SqlError("Index '" + name + "' not found");
}

void SqlDataSet::AddIndex(const std::string& name, const std::string& fields, bool unique,
                          bool descending) {
  if (Active()) fieldlist(fields);  // every field must exist
  SqlIndexDef d;
  d.Name = name;
  d.Fields = fields;
  std::size_t start = 0;
  while (start <= fields.size()) {
    std::size_t semi = fields.find(';', start);
    if (semi == std::string::npos) semi = fields.size();
    const std::string_view f = trimboth(std::string_view(fields).substr(start, semi - start));
    if (!f.empty()) d.FieldList.emplace_back(f);
    start = semi + 1;
  }
  d.Unique = unique;
  d.Descending = descending;
  d.Client = true;
  clientindexes_.erase(std::remove_if(clientindexes_.begin(), clientindexes_.end(),
                                      [&](const SqlIndexDef& x) { return samenocase(x.Name, name); }),
                       clientindexes_.end());
  clientindexes_.push_back(d);
}

bool SqlDataSet::FindNearest(const std::vector<std::string>& keys) {
  checkactive();
  if (state_ != SqlDataSetState::Browse) Post();
  settle();
  if (indexkeys_.empty()) throw SqlError("No index currently active");
  const std::size_t k = std::min(keys.size(), indexkeys_.size());
  std::vector<std::optional<std::string>> want(k);
  // A key holding a character latin1 cannot carry stays UTF-8: it equals no stored text.
  std::vector<bool> foreign(k, false);
  for (std::size_t i = 0; i < k; ++i) {
    const int f = indexkeys_[i];
    if (sqlisnumeric(fields_[f].Type)) {
      if (!trimboth(keys[i]).empty()) want[i] = tostorage(f, keys[i]);
    } else if (fields_[f].Binary) {
      want[i] = keys[i];
    } else {
      try {
        want[i] = SqlConnection::ToBytes(keys[i]);
      } catch (const SqlError&) {
        want[i] = keys[i];
        foreign[i] = sqlistext(fields_[f].Type);
      }
    }
  }
  auto comparekey = [&](std::uint32_t row) {
    for (std::size_t i = 0; i < k; ++i) {
      const int f = indexkeys_[i];
      const auto w = want[i] ? std::optional<std::string_view>(*want[i]) : std::nullopt;
      const auto v = rowvalue(row, f);
      const int c = foreign[i] && v ? fold(f).CompareText(totext(f, *v), *w) : compare(f, v, w);
      if (c) return indexdescending_ ? -c : c;
    }
    return 0;
  };
  if (order_.empty()) {
    First();
    return false;
  }
  const auto it = std::partition_point(order_.begin(), order_.end(),
                                       [&](std::uint32_t row) { return comparekey(row) < 0; });
  if (it == order_.end()) {
    cur_ = static_cast<int>(order_.size()) - 1;
    eof_ = bof_ = false;
    return false;
  }
  cur_ = static_cast<int>(it - order_.begin());
  eof_ = bof_ = false;
  return comparekey(*it) == 0;
}

bool SqlDataSet::Locate(const std::string& fields, const std::vector<std::string>& values,
                        bool caseinsensitive, bool partialkey) {
  checkactive();
  if (state_ != SqlDataSetState::Browse) Post();
  settle();
  const std::vector<int> fl = fieldlist(fields);
  if (fl.empty() || fl.size() != values.size())
    throw SqlError("Locate needs one value for each field");
  std::vector<std::string> want(fl.size());
  for (std::size_t i = 0; i < fl.size(); ++i) {
    try {
      want[i] = fields_[fl[i]].Binary ? values[i] : SqlConnection::ToBytes(values[i]);
    } catch (const SqlError&) {
      // A character latin1 cannot carry is in no stored text: no row matches.
      return false;
    }
  }
  auto matches = [&](std::uint32_t row) {
    for (std::size_t i = 0; i < fl.size(); ++i) {
      const int f = fl[i];
      const auto v = rowvalue(row, f);
      const std::string& w = want[i];
      if (!v) {
        if (!w.empty()) return false;
        continue;
      }
      if (sqlisnumeric(fields_[f].Type)) {
        double x, y;
        if (w.empty() && v->empty()) continue;
        if (!parsedouble(*v, x) || !parsedouble(w, y) || x != y) return false;
        continue;
      }
      if (caseinsensitive && sqlistext(fields_[f].Type) && !fields_[f].Binary) {
        const SqlCollation& c = fold(f);
        // A value the server calls equal (trailing blanks aside) matches a partial key too.
        if (!c.Same(*v, w) && !(partialkey && c.StartsWith(*v, w))) return false;
        continue;
      }
      std::string_view text = *v;
      if (partialkey && text.size() > w.size()) text = text.substr(0, w.size());
      const bool same = caseinsensitive ? samenocase(text, w) : text == w;
      if (!same) return false;
    }
    return true;
  };
  for (std::size_t i = 0; i < order_.size(); ++i) {
    if (matches(order_[i])) {
      cur_ = static_cast<int>(i);
      eof_ = bof_ = false;
      return true;
    }
  }
  return false;
}

// ---- Aggregates ----

void SqlDataSet::AddAggregate(const std::string& name, const std::string& expression) {
  std::string_view e = trimboth(expression);
  Aggregate a;
  a.Name = name;
  if (startswithci(e, "max"))
    a.IsMax = true;
  else if (startswithci(e, "min"))
    a.IsMax = false;
  else
    throw SqlError("Aggregate expression not supported: " + expression);
  e.remove_prefix(3);
  e = trimboth(e);
  if (e.size() < 2 || e.front() != '(' || e.back() != ')')
    throw SqlError("Aggregate expression not supported: " + expression);
  a.FieldName = std::string(trimboth(e.substr(1, e.size() - 2)));
  if (a.FieldName.empty()) throw SqlError("Aggregate expression not supported: " + expression);
  aggregates_.push_back(a);
}

std::optional<std::string> SqlDataSet::AggregateValue(int index) const {
  if (index < 0 || index >= AggregateCount()) return std::nullopt;
  settled();
  const Aggregate& a = aggregates_[index];
  if (!aggregatesactive_ || !a.Active || !Active()) return std::nullopt;
  const int f = FieldIndex(a.FieldName);
  if (f < 0) return std::nullopt;
  const bool any = !order_.empty();
  if (!any) return std::nullopt;
  std::optional<std::string_view> best;
  for (std::uint32_t i = 0; i < rows_.size(); ++i) {
    const auto v = rowvalue(i, f);
    if (!v) continue;
    if (!best) {
      best = v;
      continue;
    }
    const int c = compare(f, v, best);
    if ((a.IsMax && c > 0) || (!a.IsMax && c < 0)) best = v;
  }
  if (!best) return std::nullopt;
  return totext(f, *best);
}

std::optional<std::string> SqlDataSet::AggregateValue(const std::string& name) const {
  for (int i = 0; i < AggregateCount(); ++i)
    if (samenocase(aggregates_[i].Name, name)) return AggregateValue(i);
  return std::nullopt;
}

}  // namespace platform
