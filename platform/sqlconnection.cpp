#include "platform/sqlconnection.h"

#include "platform/sqlapplytoken.h"

#include "platform/sqlerrorcodes.h"
#include "platform/sqlhelpers.h"

#include <mysql.h>
#include <errmsg.h>
#include <mysqld_error.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>

#include "platform/textcodec.h"

namespace platform {

namespace {

constexpr const char* ClosedMessage = "Connection Closed - not connected to the server";
constexpr const char* TransactionLostMessage = "The transaction was lost with its session";
constexpr const char* TransactionUndoneMessage = "The transaction was undone by the server: ";
constexpr const char* EndedWhileIdleMessage =
    "MySQL server has gone away: the server ended the session before the statement was sent "
    "(it did not run)";
constexpr const char* LostWhileRunning =
    " (the session was lost while the statement ran; the server may have run it)";

std::string lowerascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool containsnocase(std::string_view text, std::string_view part) {
  return lowerascii(text).find(lowerascii(part)) != std::string::npos;
}

// A session that was open and is lost (a failed connect keeps its own message).
bool islosterror(unsigned code) {
  return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST ||
         code == CR_SERVER_LOST_EXTENDED || code == ER_CONNECTION_KILLED ||
         code == ER_SERVER_SHUTDOWN || code == SqlErrIdleTimeout;
}

SqlError makeerror(unsigned code, const char* message, const char* sqlstate) {
  std::string text = message ? message : "unknown error";
  const bool lost = islosterror(code);
  // A killed or shut-down session reads like any other lost connection to the callers.
  if (lost && !containsnocase(text, "gone away") && !containsnocase(text, "lost connection"))
    text += " (Lost connection to server)";
  return SqlError(text, static_cast<int>(code), sqlstate ? sqlstate : "", lost);
}

// The first word of a statement's code, upper-cased (blanks, comments and "(" skipped).
std::string firstword(std::string_view bytes, const sql::sqlreading& how) {
  const std::vector<sql::sqlword> words = sql::sqlwords(bytes, how);
  return words.empty() ? std::string() : words.front().upper;
}

// A statement that leaves the session's settings, database and transaction mode as they were,
// by its first word: a query, a write of rows, a table's definition, a lock of tables.
bool leavessession(std::string_view bytes, const sql::sqlreading& how) {
  static const char* const plain[] = {"SELECT", "INSERT", "UPDATE", "DELETE",  "REPLACE", "CREATE",
                                      "ALTER",  "DROP",   "RENAME", "TRUNCATE", "LOCK",   "UNLOCK",
                                      "SHOW",   "DESC",   "DESCRIBE", "EXPLAIN", "WITH",  "VALUES",
                                      "TABLE",  "LOAD"};
  const std::string w = firstword(bytes, how);
  return std::any_of(std::begin(plain), std::end(plain), [&](const char* p) { return w == p; });
}

// SET STATEMENT ... FOR: variables set for one statement only.
bool setsforitsstatement(std::string_view bytes, const sql::sqlreading& how) {
  const auto statement = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
  static constexpr std::string_view word = "STATEMENT";
  if (std::search(bytes.begin(), bytes.end(), word.begin(), word.end(),
                  [&](char a, char b) { return statement(a) == b; }) == bytes.end())
    return false;
  const std::vector<sql::sqlword> words = sql::sqlwords(bytes, how);
  return words.size() > 1 && words[0].upper == "SET" && words[1].upper == "STATEMENT";
}

// True when a text holds a DDL statement (one of a batch counts).
bool isddl(std::string_view bytes, const sql::sqlreading& how) {
  std::size_t start = 0;
  auto check = [&](std::size_t end) {
    const std::string w = firstword(bytes.substr(start, end - start), how);
    return w == "ALTER" || w == "CREATE" || w == "DROP" || w == "RENAME" || w == "TRUNCATE";
  };
  for (const sql::sqlpiece& p : sql::readsql(bytes, how)) {
    if (p.kind != sql::sqlpart::end) continue;
    if (check(p.at)) return true;
    start = p.at + 1;
  }
  return check(bytes.size());
}

// The session's current database as the connector follows it (the server's bytes); empty when
// none is selected. No request.
std::string schemaof(MYSQL* h) {
  const char* db = nullptr;
  return h && mariadb_get_infov(h, MARIADB_CONNECTION_SCHEMA, &db) == 0 && db ? std::string(db)
                                                                              : std::string();
}

// A setting's value as a SET statement gives it: NULL and a number as they are, anything else a
// quoted text (a numeric variable refuses a text).
std::string settingvalue(const SqlConnection& c, const std::string& value) {
  // Digits, at most one point, a sign in front.
  const std::string_view digits =
      !value.empty() && value[0] == '-' ? std::string_view(value).substr(1) : std::string_view(value);
  const bool number = !digits.empty() && digits.size() < 40 && digits.front() != '.' &&
                      digits.back() != '.' &&
                      std::count(digits.begin(), digits.end(), '.') <= 1 &&
                      std::all_of(digits.begin(), digits.end(),
                                  [](char ch) { return (ch >= '0' && ch <= '9') || ch == '.'; });
  return value == "NULL" || number ? value : "'" + c.EscapeBytes(value) + "'";
}

// A variable the session reports that the program may have set and a new session must be given
// back: not the character sets (followed apart), not the database's own (they follow USE), not
// the reports' own settings (the connection's), not the idle limits (a session made again after
// one is not given the same end).
bool programvariable(const std::string& name) {
  return name.rfind("character_set_", 0) != 0 && name != "collation_database" &&
         name.rfind("session_track_", 0) != 0 && name != "wait_timeout" &&
         name != "interactive_timeout";
}

bool statusflag(MYSQL* h, unsigned int flag) {
  unsigned int status = 0;
  return h && mariadb_get_infov(h, MARIADB_CONNECTION_SERVER_STATUS, &status) == 0 &&
         (status & flag) != 0;
}

// The names of the objects a statement names from at on: "name", "`name`", "db.name", each as
// written without its quotes, separated by commas; the list ends at anything else.
std::vector<std::string> objectnames(std::string_view bytes, std::size_t at) {
  std::vector<std::string> out;
  auto space = [&] {
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
  };
  for (;;) {
    space();
    std::string name;
    for (;;) {
      if (at < bytes.size() && (bytes[at] == '`' || bytes[at] == '"')) {
        const char q = bytes[at++];
        while (at < bytes.size()) {
          if (bytes[at] == q && at + 1 < bytes.size() && bytes[at + 1] == q) {
            name += q;
            at += 2;
          } else if (bytes[at] == q) {
            ++at;
            break;
          } else {
            name += bytes[at++];
          }
        }
      } else {
        const std::size_t from = at;
        while (at < bytes.size() && (std::isalnum(static_cast<unsigned char>(bytes[at])) ||
                                     bytes[at] == '_' || bytes[at] == '$' ||
                                     static_cast<unsigned char>(bytes[at]) >= 0x80))
          ++at;
        if (at == from) break;
        name.append(bytes.substr(from, at - from));
      }
      if (at < bytes.size() && bytes[at] == '.') {
        name += '.';
        ++at;
        continue;
      }
      break;
    }
    if (name.empty()) break;
    out.push_back(name);
    space();
    if (at < bytes.size() && bytes[at] == ',') {
      ++at;
      continue;
    }
    break;
  }
  return out;
}

// The quoting flags an answer shows (backslashes taken as text: 1; double quotes as names: 2).
unsigned quotingflagsof(MYSQL* h) {
  return (statusflag(h, SERVER_STATUS_NO_BACKSLASH_ESCAPES) ? 1u : 0u) |
         (statusflag(h, SERVER_STATUS_ANSI_QUOTES) ? 2u : 0u);
}

// A statement the server runs only after committing an open transaction: data definition
// (but of a temporary table), LOCK TABLES, FLUSH, account changes, table maintenance. When it
// fails after that, the transaction was committed, not undone.
bool commitsimplicitly(const std::vector<sql::sqlword>& words) {
  if (words.empty()) return false;
  const std::string& w = words[0].upper;
  const std::string next = words.size() > 1 ? words[1].upper : std::string();
  if (w == "CREATE" || w == "DROP") return next != "TEMPORARY";
  if (w == "SET")  // SET autocommit = 1 commits an open transaction
    return next == "PASSWORD" ||
           std::any_of(words.begin(), words.end(), [](const sql::sqlword& x) { return x.upper == "AUTOCOMMIT"; });
  if (w == "LOAD") return next == "INDEX";
  if (w == "CACHE") return next == "INDEX";
  return w == "ALTER" || w == "RENAME" || w == "TRUNCATE" || w == "LOCK" || w == "UNLOCK" ||
         w == "FLUSH" || w == "GRANT" || w == "REVOKE" || w == "ANALYZE" || w == "CHECK" ||
         w == "OPTIMIZE" || w == "REPAIR" || w == "RESET" || w == "INSTALL" || w == "UNINSTALL";
}

// A statement that names no end of a transaction but may make one: a procedure's CALL, an
// EXECUTE of a prepared statement or EXECUTE IMMEDIATE, a SET STATEMENT ... FOR, and (for a
// prepared statement, whose end the answers alone tell) a COMMIT or ROLLBACK.
bool mayendunnamed(const std::vector<sql::sqlword>& words, bool prepared) {
  if (words.empty()) return false;
  const std::string& w = words[0].upper;
  if (w == "SET") return words.size() > 1 && words[1].upper == "STATEMENT";
  if (prepared && (w == "COMMIT" || w == "ROLLBACK" || w == "START" || w == "BEGIN")) return true;
  return w == "CALL" || w == "EXECUTE";
}

SqlFieldType fieldtype(const MYSQL_FIELD& f, bool binary) {
  const bool uns = (f.flags & UNSIGNED_FLAG) != 0;
  switch (f.type) {
    case MYSQL_TYPE_TINY: return SqlFieldType::SmallInt;
    case MYSQL_TYPE_YEAR: return SqlFieldType::SmallInt;
    case MYSQL_TYPE_SHORT: return uns ? SqlFieldType::Word : SqlFieldType::SmallInt;
    case MYSQL_TYPE_INT24: return SqlFieldType::Integer;
    case MYSQL_TYPE_LONG: return uns ? SqlFieldType::LargeInt : SqlFieldType::Integer;
    case MYSQL_TYPE_LONGLONG: return SqlFieldType::LargeInt;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE: return SqlFieldType::Float;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: return SqlFieldType::BCD;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE: return SqlFieldType::Date;
    case MYSQL_TYPE_TIME: return SqlFieldType::Time;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP: return SqlFieldType::DateTime;
    case MYSQL_TYPE_STRING: return binary ? SqlFieldType::Blob : SqlFieldType::FixedChar;
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
    case MYSQL_TYPE_NULL: return binary ? SqlFieldType::Blob : SqlFieldType::String;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_JSON: return binary ? SqlFieldType::Blob : SqlFieldType::Memo;
    default: return SqlFieldType::Blob;
  }
}

std::vector<SqlField> readfields(MYSQL_RES* res) {
  const unsigned n = mysql_num_fields(res);
  const MYSQL_FIELD* fs = mysql_fetch_fields(res);
  std::vector<SqlField> out(n);
  for (unsigned i = 0; i < n; ++i) {
    const MYSQL_FIELD& f = fs[i];
    SqlField& d = out[i];
    d.Name.assign(f.name, f.name_length);
    if (f.org_name) d.OrgName.assign(f.org_name, f.org_name_length);
    if (f.org_table) d.OrgTable.assign(f.org_table, f.org_table_length);
    if (f.table) d.Table.assign(f.table, f.table_length);
    if (f.db) d.Database.assign(f.db, f.db_length);
    d.Position = static_cast<int>(i);
    d.CharsetNr = f.charsetnr;
    const bool numeric = f.type != MYSQL_TYPE_STRING && f.type != MYSQL_TYPE_VAR_STRING &&
                         f.type != MYSQL_TYPE_VARCHAR && f.type != MYSQL_TYPE_TINY_BLOB &&
                         f.type != MYSQL_TYPE_MEDIUM_BLOB && f.type != MYSQL_TYPE_LONG_BLOB &&
                         f.type != MYSQL_TYPE_BLOB && f.type != MYSQL_TYPE_BIT &&
                         f.type != MYSQL_TYPE_GEOMETRY && f.type != MYSQL_TYPE_ENUM &&
                         f.type != MYSQL_TYPE_SET && f.type != MYSQL_TYPE_JSON;
    d.Binary = !numeric && f.charsetnr == 63;
    if (f.type == MYSQL_TYPE_BIT || f.type == MYSQL_TYPE_GEOMETRY) d.Binary = true;
    d.Type = fieldtype(f, d.Binary);
    unsigned maxlen = 1;
    if (!d.Binary && !numeric) {
      if (const MARIADB_CHARSET_INFO* cs = mariadb_get_charset_by_nr(f.charsetnr))
        maxlen = std::max(1u, cs->char_maxlen);
    }
    const unsigned long chars = f.length / maxlen;
    d.Size = static_cast<int>(std::min<unsigned long>(chars, 0x7fffffff));
    d.Decimals = static_cast<int>(f.decimals);
    d.IsFloat32 = f.type == MYSQL_TYPE_FLOAT;
    d.NotNull = (f.flags & NOT_NULL_FLAG) != 0;
    d.AutoIncrement = (f.flags & AUTO_INCREMENT_FLAG) != 0;
    d.Unsigned = (f.flags & UNSIGNED_FLAG) != 0;
    // An ENUM or SET column is described as a CHAR one with a flag.
    d.MysqlType = (f.flags & ENUM_FLAG) ? MYSQL_TYPE_ENUM : (f.flags & SET_FLAG) ? MYSQL_TYPE_SET : f.type;
  }
  return out;
}

// Windows-1252 code points of the bytes 0x80-0x9F (MariaDB's latin1 keeps the five unused
// bytes as the C1 controls of the same value).
constexpr char32_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool isascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// The latin1 byte of a character, -1 when latin1 has none.
int latin1byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i)
    if (Cp1252High[i] == c) return 0x80 + i;
  return -1;
}

bool isutf8charset(std::string_view name) { return name.rfind("utf8", 0) == 0; }

std::string codepointtext(char32_t c) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
  return hex;
}

std::once_flag libraryinit;

// The traffic of every connection of the process.
std::atomic<std::uint64_t> processstatements{0}, processprepares{0}, processroundtrips{0};

// Kept statements of one session at most; past it they are dropped and prepared again as
// asked (a guard against texts that vary without end).
constexpr std::size_t MaxPrepared = 64;
// Markers older than this many days are removed as a session makes the markers' table ready,
// at most this many at a time.
constexpr int MarkerDays = 7;
constexpr int MarkerPurge = 1000;

}  // namespace

SqlOutcome sqloutcomeof(int code, bool lostconnection) {
  // A session that could not be reached ran nothing; one lost under a request may have run it.
  if (code == SqlErrNoSocket || code == SqlErrNoHost || code == SqlErrSessionStateLost)
    return SqlOutcome::NotRun;
  if (lostconnection || sqlislostconnection(code)) return SqlOutcome::Lost;
  switch (code) {
    case SqlErrDeadlock:
    case SqlErrLockWaitTimeout:
    case SqlErrStatementTimeout:
    case SqlErrQueryInterrupted:
    case SqlErrReadOnly:
    case SqlErrReadOnlyTransaction:
      return SqlOutcome::Passing;
    default:
      return SqlOutcome::Refused;
  }
}

SqlOutcome sqloutcomeof(const std::exception& e) {
  const auto* s = dynamic_cast<const SqlError*>(&e);
  return s ? s->Outcome() : SqlOutcome::Refused;
}

bool sqlscriptgoeson(const std::exception& e) {
  const auto* s = dynamic_cast<const SqlError*>(&e);
  return !s || s->ScriptGoesOn();
}

const char* sqloutcomename(SqlOutcome outcome) {
  switch (outcome) {
    case SqlOutcome::NotRun: return "not run";
    case SqlOutcome::Refused: return "refused";
    case SqlOutcome::Passing: return "given up by the server";
    case SqlOutcome::Lost: return "lost with its session";
    case SqlOutcome::TransactionGone: return "its transaction is gone";
  }
  return "refused";
}

bool SqlError::ScriptGoesOn() const {
  return outcome_ == SqlOutcome::Refused ||
         (outcome_ == SqlOutcome::Passing && code_ != SqlErrDeadlock);
}

bool sqlisnumeric(SqlFieldType t) {
  return t == SqlFieldType::SmallInt || t == SqlFieldType::Word || t == SqlFieldType::Integer ||
         t == SqlFieldType::LargeInt || t == SqlFieldType::Float || t == SqlFieldType::BCD;
}

bool sqlistext(SqlFieldType t) {
  return t == SqlFieldType::String || t == SqlFieldType::FixedChar || t == SqlFieldType::Memo;
}

// ---- SqlResult ----

bool SqlResult::IsNull(int row, int field) const {
  return sqlrow::isnull(Rows.at(row).get(), field);
}

std::string SqlResult::Text(int row, int field) const {
  const auto v = Bytes(row, field);
  if (Fields.at(field).Binary) return std::string(v);
  return SqlConnection::ToText(v);
}

std::string_view SqlResult::Bytes(int row, int field) const {
  if (field < 0 || field >= FieldCount()) return {};
  const char* r = Rows.at(row).get();
  if (sqlrow::isnull(r, field)) return {};
  return sqlrow::value(r, FieldCount(), field);
}

int SqlResult::FieldIndex(std::string_view name) const {
  for (int i = 0; i < FieldCount(); ++i)
    if (lowerascii(Fields[i].Name) == lowerascii(name)) return i;
  return -1;
}

// ---- SqlStatement ----

SqlStatement::~SqlStatement() {
  if (stmt_) mysql_stmt_close(stmt_);
}

void SqlStatement::run(const std::vector<SqlParam>& params) {
  // A statement prepared on a session the server has ended since cannot run on another.
  owner_.checksession();
  owner_.refuselosttransaction();
  owner_.handle();
  owner_.beforeunit(opensunit_);
  owner_.handle();
  if (static_cast<int>(params.size()) != paramcount_)
    throw SqlError("Statement expects " + std::to_string(paramcount_) + " values, got " +
                   std::to_string(params.size()));
  owner_.handle();
  owner_.warnings_.clear();
  std::vector<MYSQL_BIND> binds(params.size());
  std::vector<unsigned long> lengths(params.size());
  // Texts go in the character set the session reads them in (latin1 but after a change).
  const bool latin1 = owner_.SessionCharacterSet() == "latin1";
  std::vector<std::string> converted(latin1 ? 0 : params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    MYSQL_BIND& b = binds[i];
    std::memset(&b, 0, sizeof b);
    if (params[i].Null) {
      b.buffer_type = MYSQL_TYPE_NULL;
      continue;
    }
    std::string_view bytes = params[i].Bytes;
    if (!latin1 && !params[i].Binary) {
      converted[i] = owner_.valuetosession(bytes);
      bytes = converted[i];
    }
    b.buffer_type = params[i].Binary ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
    b.buffer = const_cast<char*>(bytes.data() ? bytes.data() : "");
    lengths[i] = static_cast<unsigned long>(bytes.size());
    b.buffer_length = lengths[i];
    b.length = &lengths[i];
  }
  if (!binds.empty() && mysql_stmt_bind_param(stmt_, binds.data())) owner_.failstmt(stmt_);
  if (!text_.empty() && owner_.tracer_) owner_.tracer_(text_);
  // A prepared statement's end is read from the answers alone (a prepared COMMIT is not named).
  owner_.notesent(mayend_ ? SqlConnection::sentend::mayend : SqlConnection::sentend::none, false);
  owner_.beginrequest();
  owner_.count(1, 0, 1);
  if (mysql_stmt_execute(stmt_)) owner_.failstmt(stmt_);
}

std::uint64_t SqlStatement::Execute(const std::vector<SqlParam>& params) {
  run(params);
  if (mysql_stmt_field_count(stmt_) > 0) {
    mysql_stmt_store_result(stmt_);
    mysql_stmt_free_result(stmt_);
  }
  const std::uint64_t affected = mysql_stmt_affected_rows(stmt_);
  owner_.notesession();
  owner_.notetransaction();
  if (mysql_warning_count(owner_.mysql_) > 0) owner_.readwarnings();
  return affected;
}

SqlResult SqlStatement::Query(const std::vector<SqlParam>& params) {
  run(params);
  MYSQL_RES* meta = mysql_stmt_result_metadata(stmt_);
  if (!meta) {
    if (mysql_warning_count(owner_.mysql_) > 0) owner_.readwarnings();
    throw SqlError("Cursor not returned from query");
  }
  struct freemeta {
    MYSQL_RES* m;
    ~freemeta() { mysql_free_result(m); }
  } guard{meta};
  const my_bool update = 1;
  mysql_stmt_attr_set(stmt_, STMT_ATTR_UPDATE_MAX_LENGTH, &update);
  if (mysql_stmt_store_result(stmt_)) owner_.failstmt(stmt_);
  SqlResult out;
  out.Fields = readfields(meta);
  const int n = out.FieldCount();
  const MYSQL_FIELD* fs = mysql_fetch_fields(meta);
  // Every column is fetched as text, as a text statement returns it.
  std::vector<MYSQL_BIND> binds(n);
  std::vector<std::string> buffers(n);
  std::vector<unsigned long> lengths(n);
  std::vector<my_bool> nulls(n), truncated(n);
  auto bindcolumn = [&](int i) {
    MYSQL_BIND& b = binds[i];
    std::memset(&b, 0, sizeof b);
    b.buffer_type = MYSQL_TYPE_STRING;
    b.buffer = buffers[i].data();
    b.buffer_length = static_cast<unsigned long>(buffers[i].size());
    b.length = &lengths[i];
    b.is_null = &nulls[i];
    b.error = &truncated[i];
  };
  for (int i = 0; i < n; ++i) {
    buffers[i].resize(std::max<std::size_t>(64, std::max<std::size_t>(fs[i].max_length, 1) + 1));
    bindcolumn(i);
  }
  if (n > 0 && mysql_stmt_bind_result(stmt_, binds.data())) owner_.failstmt(stmt_);
  std::vector<const char*> values(n);
  for (;;) {
    const int rc = mysql_stmt_fetch(stmt_);
    if (rc == MYSQL_NO_DATA) break;
    if (rc == 1) {
      const SqlError e = makeerror(mysql_stmt_errno(stmt_), mysql_stmt_error(stmt_),
                                   mysql_stmt_sqlstate(stmt_));
      mysql_stmt_free_result(stmt_);
      throw owner_.noted(e);
    }
    for (int i = 0; i < n; ++i) {
      if (!nulls[i] && lengths[i] > buffers[i].size()) {
        // A value longer than its buffer: fetched again whole.
        buffers[i].resize(lengths[i] + 1);
        bindcolumn(i);
        if (mysql_stmt_fetch_column(stmt_, &binds[i], static_cast<unsigned>(i), 0))
          owner_.failstmt(stmt_);
        mysql_stmt_bind_result(stmt_, binds.data());
      }
      values[i] = nulls[i] ? nullptr : buffers[i].data();
    }
    out.Rows.push_back(sqlrow::make(n, values.data(), lengths.data()));
  }
  mysql_stmt_free_result(stmt_);
  owner_.notesession();
  owner_.notetransaction();
  if (mysql_warning_count(owner_.mysql_) > 0) owner_.readwarnings();
  owner_.tolatin1(out);
  return out;
}

std::uint64_t SqlStatement::InsertId() const { return mysql_stmt_insert_id(stmt_); }

// ---- SqlConnection ----

SqlConnection::SqlConnection() {
  std::call_once(libraryinit, [] { mysql_library_init(0, nullptr, nullptr); });
}

// A transaction still open goes with the connection; nothing is left to refuse or log. What
// borrowed the connection learns that it went.
SqlConnection::~SqlConnection() {
  const std::vector<SqlBorrower*> borrowers = std::move(borrowers_);
  borrowers_.clear();
  for (SqlBorrower* b : borrowers) b->ConnectionGone();
  closehandle();
}

void SqlConnection::Lend(SqlBorrower* b) {
  if (b && std::find(borrowers_.begin(), borrowers_.end(), b) == borrowers_.end())
    borrowers_.push_back(b);
}

void SqlConnection::Unlend(SqlBorrower* b) {
  borrowers_.erase(std::remove(borrowers_.begin(), borrowers_.end(), b), borrowers_.end());
}

SqlConnection::ForItself::~ForItself() {
  if (c_.forself_ == 1 && !open_ && !c_.Autocommit() && c_.InTransaction() &&
      !c_.TransactionLost()) {
    try {
      c_.Execute("COMMIT");
    } catch (const std::exception& e) {
      c_.Log(std::string("The library's own work could not be committed: ") + e.what());
    }
  }
  --c_.forself_;
}

std::uint64_t SqlConnection::StartOwnTransaction(std::string_view first) {
  startingown_ = true;
  struct leave {
    bool& flag;
    ~leave() { flag = false; }
  } done{startingown_};
  if (first.empty()) return Execute("START TRANSACTION");
  return ExecuteBatch("START TRANSACTION; " + std::string(first));
}

void SqlConnection::beforeunit(bool mayopen, std::string_view bytes) {
  if (borrowers_.empty() || ownwork_ > 0 || forself_ > 0 || startingown_) return;
  bool opens = mayopen || (!Autocommit() && !InTransaction() && !transactionlost_);
  if (!opens && !bytes.empty()) {
    // A statement that sets autocommit: what is held is written before the program's way of
    // working changes under it.
    sql::sqlreading how = reading();
    how.latin1 = false;
    const std::vector<sql::sqlword> words = sql::sqlwords(bytes, how);
    if (!words.empty() && words[0].upper == "SET")
      for (const sql::sqlword& w : words)
        if (w.upper == "AUTOCOMMIT" || w.upper == "@@AUTOCOMMIT" ||
            w.upper == "@@SESSION.AUTOCOMMIT" || w.upper == "@@LOCAL.AUTOCOMMIT")
          opens = true;
  }
  if (!opens) return;
  ForItself own(*this);
  const std::vector<SqlBorrower*> borrowers = borrowers_;
  for (SqlBorrower* b : borrowers) {
    if (std::find(borrowers_.begin(), borrowers_.end(), b) == borrowers_.end()) continue;
    try {
      b->WriteBeforeUnit();
    } catch (const SqlError& e) {
      throw SqlError(std::string(e.what()) + "; the statement was not run", SqlOutcome::NotRun,
                     e.Code(), e.SqlState(), e.LostConnection());
    }
  }
}

void SqlConnection::Connect(const SqlConnectParams& params) {
  connectsession(params);
  // A new connection: nothing of an earlier session's is carried.
  setvariables_.clear();
  givebackvariables_.clear();
  givebackcharsets_.clear();
  holds_ = holdings{};
  heldlost_.clear();
}

void SqlConnection::Reconnect() {
  if (!hasparams_) throw SqlError(ClosedMessage);
  const SqlConnectParams p = params_;
  // What the program set, kept until a session has it again (a connect that fails, or a give-back
  // still waiting for the program's lost transaction to end, keeps it for the next one).
  std::map<std::string, std::string> variables = givebackvariables_;
  for (const auto& [name, value] : setvariables_) variables[name] = value;
  std::map<std::string, std::string> charsets = givebackcharsets_;
  for (const auto& [name, value] : movedcharsets_) charsets[name] = value;
  const holdings held = holds_;
  // A session that was lost is made again in the database the program had chosen (a USE of its
  // own included), not only the one it connected to.
  const std::string db = restoredue_ ? lostdatabase_ : std::string();
  connectsession(p);
  giveback(variables, charsets, held);
  if (!db.empty() && db != tosession(params_.Database)) SelectDatabase(ToText(db));
}

void SqlConnection::RestoreSession() {
  if (!Connected()) Reconnect();
}

void SqlConnection::giveback(const std::map<std::string, std::string>& variables,
                             const std::map<std::string, std::string>& charsets,
                             const holdings& held) {
  setvariables_.clear();
  holds_ = holdings{};
  givebackvariables_ = variables;
  givebackcharsets_ = charsets;
  if (held.any()) {
    heldlost_ = held.names();
    Log("The session with the server was made again without what the program held on it: " +
        heldlost_);
  }
}

void SqlConnection::applygiveback() {
  if ((givebackvariables_.empty() && givebackcharsets_.empty()) || !mysql_ || sessionlost_ ||
      transactionlost_)
    return;
  std::string set;
  std::vector<std::pair<std::string, std::string>> each;  // name, "name = value"
  auto add = [&](const std::string& name, const std::string& value) {
    each.emplace_back(name, name + " = " + settingvalue(*this, value));
    set += (set.empty() ? "SET SESSION " : ", ") + each.back().second;
  };
  // The character sets first: setting them puts their collations back to their defaults.
  for (const auto& [name, value] : givebackcharsets_) add(name, value);
  for (const auto& [name, value] : givebackvariables_)
    if (name != TrackedIsolation || tracksisolation_) add(name, value);
  const std::map<std::string, std::string> variables = std::move(givebackvariables_);
  const std::map<std::string, std::string> charsets = std::move(givebackcharsets_);
  givebackvariables_.clear();
  givebackcharsets_.clear();
  if (set.empty()) return;
  ownscope own(*this);
  try {
    Execute(set);
  } catch (const SqlError& e) {
    if (e.LostConnection() || sessionlost_) {
      // Given back on the session made after this one.
      givebackvariables_ = variables;
      givebackcharsets_ = charsets;
      throw;
    }
    // One not taken by the new session (a time zone the server no longer knows, a setting the
    // account may not make): each is set on its own, and those refused are named with what went.
    Log(std::string("The settings were not taken together by the session made again (") +
        e.what() + "); each is set on its own");
    std::string refused;
    for (const auto& [name, assignment] : each) {
      try {
        Execute("SET SESSION " + assignment);
      } catch (const SqlError& one) {
        if (one.LostConnection() || sessionlost_) {
          givebackvariables_ = variables;
          givebackcharsets_ = charsets;
          throw;
        }
        refused += (refused.empty() ? "" : ", ") + name + " (" + one.what() + ")";
      }
    }
    if (refused.empty()) return;
    heldlost_ += (heldlost_.empty() ? "" : ", ") + std::string("the settings ") + refused;
  }
}

void SqlConnection::refuseheldlost() {
  if (heldlost_.empty() || ownwork_ > 0) return;
  const std::string m = "The session with the server was lost and made again without what the "
                        "program held on it: " + heldlost_ + "; the statement was not run";
  heldlost_.clear();
  throw SqlError(m, SqlOutcome::NotRun, SqlErrSessionStateLost);
}

bool SqlConnection::holdings::any() const {
  return uservariables || !temptables.empty() || othertemptables > 0 || !locknames.empty() ||
         namedlocks > 0 || tablelocks || !preparednames.empty() || otherprepared > 0 ||
         unknownstate;
}

std::string SqlConnection::holdings::names() const {
  std::string out;
  auto add = [&](const char* what) { out += (out.empty() ? "" : ", ") + std::string(what); };
  if (uservariables) add("user variables");
  if (!temptables.empty() || othertemptables > 0) add("temporary tables");
  if (!locknames.empty() || namedlocks > 0) add("named locks (GET_LOCK)");
  if (tablelocks) add("table locks (LOCK TABLES)");
  if (!preparednames.empty() || otherprepared > 0) add("prepared statements (PREPARE)");
  if (unknownstate)
    add("what a procedure or EXECUTE made on the session (user variables, temporary tables or "
        "prepared statements)");
  return out;
}

SqlConnection::holdings SqlConnection::holdingsafter(std::string_view bytes,
                                                     const sql::sqlreading& how) const {
  return holdingsafter(bytes, how, holds_);
}

SqlConnection::holdings SqlConnection::holdingsafter(std::string_view bytes,
                                                     const sql::sqlreading& how,
                                                     const holdings& before) const {
  holdings h = before;
  // Most statements name none of it: a look for the few marks before the words are read.
  auto has = [&](std::string_view part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end(), [](char a, char b) {
             return std::toupper(static_cast<unsigned char>(a)) == b;
           }) != bytes.end();
  };
  if (bytes.find('@') == std::string_view::npos && !has("LOCK") && !has("TEMPORARY") &&
      !has("PREPARE") && (h.temptables.empty() || !has("DROP")) &&
      (h.preparedtexts.empty() || !has("EXECUTE")))
    return h;
  const std::vector<sql::sqlpiece> pieces = sql::readsql(bytes, how);
  const std::vector<sql::sqlword> words = sql::sqlwords(bytes, how);
  const std::string first = words.empty() ? std::string() : words[0].upper;
  // A user variable the statement sets: "@name", "@`name`" or "@'name'" in the code of a SET,
  // a CALL (an OUT parameter) or a LOAD DATA, before ":=", or after INTO. One only read is not
  // made by reading it. "@@" is a system variable and a "@" right after a quoted text an
  // account ('user'@'host').
  const bool setsany = first == "SET" || first == "CALL" || first == "LOAD";
  auto afterinto = [&](std::size_t at) {
    return std::any_of(words.begin(), words.end(),
                       [&](const sql::sqlword& x) { return x.at < at && x.upper == "INTO"; });
  };
  auto assigned = [&](std::size_t at) {
    // Past the name (plain, or one quoted piece) to the next code.
    std::size_t k = 0;
    while (k < pieces.size() && pieces[k].at + pieces[k].size <= at) ++k;
    if (k >= pieces.size()) return false;
    std::size_t i = at + 1;
    if (pieces[k].kind == sql::sqlpart::code && i < pieces[k].at + pieces[k].size) {
      while (i < pieces[k].at + pieces[k].size &&
             (std::isalnum(static_cast<unsigned char>(bytes[i])) || bytes[i] == '_' ||
              bytes[i] == '$' || bytes[i] == '.' || static_cast<unsigned char>(bytes[i]) >= 0x80))
        ++i;
    } else if (k + 1 < pieces.size()) {
      i = pieces[k + 1].at + pieces[k + 1].size;
    }
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
    return bytes.substr(i, 2) == ":=";
  };
  for (std::size_t k = 0; k < pieces.size() && !h.uservariables; ++k) {
    const sql::sqlpiece& p = pieces[k];
    if (p.kind != sql::sqlpart::code) continue;
    for (std::size_t i = p.at; i < p.at + p.size; ++i) {
      if (bytes[i] != '@') continue;
      if (i + 1 < bytes.size() && bytes[i + 1] == '@') {
        ++i;
        continue;
      }
      if (i == p.at && k > 0 && pieces[k - 1].kind == sql::sqlpart::text) continue;
      if (!setsany && !assigned(i) && !afterinto(i)) continue;
      h.uservariables = true;
      break;
    }
  }
  // The name of a named lock when written as text: GET_LOCK('name', ...), kept as written.
  auto lockname = [&](const sql::sqlword& x) -> std::optional<std::string> {
    std::size_t i = x.at + x.upper.size();
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
    if (i >= bytes.size() || bytes[i] != '(') return std::nullopt;
    ++i;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
    for (const sql::sqlpiece& p : pieces)
      if (p.at == i && p.kind == sql::sqlpart::text) {
        std::size_t j = p.at + p.size;
        while (j < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[j]))) ++j;
        if (j < bytes.size() && (bytes[j] == ',' || bytes[j] == ')'))
          return std::string(bytes.substr(p.at, p.size));
      }
    return std::nullopt;
  };
  for (std::size_t w = 0; w < words.size(); ++w) {
    const std::string& x = words[w].upper;
    const std::string next = w + 1 < words.size() ? words[w + 1].upper : std::string();
    if (x == "GET_LOCK") {
      // Kept until the server says it was not taken (a GET_LOCK that answered 0).
      if (std::optional<std::string> name = lockname(words[w])) {
        h.locknames.insert(*name);
        h.asklocks = true;
      } else
        ++h.namedlocks;
    } else if (x == "RELEASE_LOCK") {
      // Kept until the server says the lock went (a lock taken twice is released twice).
      // A lock named by an expression is held until all are released: which one a release by
      // an expression let go cannot be told.
      if (lockname(words[w])) h.asklocks = true;
    } else if (x == "RELEASE_ALL_LOCKS") {
      h.locknames.clear();
      h.namedlocks = 0;
    }
  }
  if (words.empty()) return h;
  // The statement written as a text right after the word at (EXECUTE IMMEDIATE '...',
  // PREPARE name FROM '...'), as the server reads it.
  auto textafter = [&](const sql::sqlword& word) -> std::optional<std::string> {
    const std::size_t after = word.at + word.upper.size();
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const sql::sqlpiece& p = pieces[k];
      if (p.at + p.size <= after) continue;
      if (p.kind == sql::sqlpart::text && p.size >= 2) {
        // A doubled quote reads as texts side by side.
        std::size_t end = p.at + p.size;
        while (k + 1 < pieces.size() && pieces[k + 1].kind == sql::sqlpart::text &&
               pieces[k + 1].at == end && bytes[pieces[k + 1].at] == bytes[p.at]) {
          ++k;
          end = pieces[k].at + pieces[k].size;
        }
        return sql::textvalue(bytes.substr(p.at, end - p.at), how.nobackslashescapes);
      }
      const std::size_t from = std::max(p.at, after);
      if (p.kind != sql::sqlpart::code ||
          bytes.substr(from, p.at + p.size - from).find_first_not_of(" \t\r\n") !=
              std::string_view::npos)
        break;
    }
    return std::nullopt;
  };
  // EXECUTE IMMEDIATE of a written text, and EXECUTE of a statement prepared from one, hold what
  // that statement holds.
  if (first == "EXECUTE" && words.size() > 1) {
    if (words[1].upper == "IMMEDIATE") {
      const std::optional<std::string> inner = textafter(words[1]);
      return inner ? holdingsafter(*inner, how, h) : h;
    }
    const std::vector<std::string> names = objectnames(bytes, words[0].at + words[0].upper.size());
    if (!names.empty())
      if (const auto it = h.preparedtexts.find(lowerascii(names.front())); it != h.preparedtexts.end()) {
        const std::string inner = it->second;
        return holdingsafter(inner, how, h);
      }
    return h;
  }
  // Temporary tables and prepared statements by their names. The server counts the statements
  // that make and drop them (asked after a procedure made some: readbackholdings); what each of
  // these statements changed beside what it counts is kept (tempadjust, preparedadjust).
  const std::string second = words.size() > 1 ? words[1].upper : std::string();
  std::size_t w = 1;
  auto past = [&](std::initializer_list<const char*> keywords) {
    for (const char* k : keywords)
      if (w < words.size() && words[w].upper == k) ++w;
  };
  auto namesafter = [&](std::size_t word) {
    return word < words.size() ? objectnames(bytes, words[word].at + words[word].upper.size())
                               : std::vector<std::string>{};
  };
  if (first == "LOCK" && (second == "TABLES" || second == "TABLE")) {
    h.tablelocks = true;
  } else if (first == "UNLOCK") {
    h.tablelocks = false;
  } else if (first == "CREATE") {
    past({"OR", "REPLACE"});
    if (w < words.size() && words[w].upper == "TEMPORARY") {
      past({"TEMPORARY", "TABLE"});
      if (w + 2 < words.size() && words[w].upper == "IF" && words[w + 1].upper == "NOT" &&
          words[w + 2].upper == "EXISTS")
        w += 3;
      const std::vector<std::string> names = namesafter(w - 1);
      h.tempcom = 1;
      if (names.empty())
        h.othertemptables += 1;  // a name not read: held, counted apart
      else if (!h.temptables.insert(names.front()).second)
        h.tempadjust -= 1;  // there already (kept or replaced): counted, nothing more held
    }
  } else if (first == "DROP" && (second == "TEMPORARY" || second == "TABLE" || second == "TABLES")) {
    const bool temporary = second == "TEMPORARY";
    past({"TEMPORARY", "TABLE", "TABLES"});
    if (w + 1 < words.size() && words[w].upper == "IF" && words[w + 1].upper == "EXISTS") w += 2;
    int dropped = 0;
    for (const std::string& name : namesafter(w - 1)) dropped += h.temptables.erase(name) ? 1 : 0;
    // DROP TABLE drops a temporary table of the name first (not counted as one).
    h.tempcom = temporary ? -1 : 0;
    h.tempadjust += -dropped - h.tempcom;
  } else if (first == "PREPARE") {
    const std::vector<std::string> names = namesafter(0);
    h.preparedcom = 1;
    if (names.empty()) {
      h.otherprepared += 1;
    } else {
      const std::string name = lowerascii(names.front());
      if (!h.preparednames.insert(name).second) h.preparedadjust -= 1;  // made again under its name
      // Its statement, when written as a text, for what an EXECUTE of it holds.
      const auto from = std::find_if(words.begin(), words.end(),
                                     [](const sql::sqlword& x) { return x.upper == "FROM"; });
      std::optional<std::string> text;
      if (from != words.end()) text = textafter(*from);
      if (text)
        h.preparedtexts[name] = *text;
      else
        h.preparedtexts.erase(name);
    }
  } else if ((first == "DEALLOCATE" || first == "DROP") && second == "PREPARE") {
    const std::vector<std::string> names = namesafter(1);
    h.preparedcom = -1;
    const int dropped = !names.empty() && h.preparednames.erase(lowerascii(names.front())) ? 1 : 0;
    if (!names.empty()) h.preparedtexts.erase(lowerascii(names.front()));
    h.preparedadjust += -dropped + 1;
  }
  return h;
}

void SqlConnection::losewithsession(const char* how) {
  if (!mysql_ || sessionlost_ || !serverintransaction() || transactionlost_) return;
  transactionlost_ = true;
  lostwithsession_ = true;
  rollbackdue_ = false;
  if (seenopen_ || InTransaction()) endtransaction(TransactionEnd::RolledBack);
  seenopen_ = false;
  Log(std::string("The connection was ") + how +
      " while a transaction was open on it: the transaction was lost with its session");
}

void SqlConnection::connectsession(const SqlConnectParams& params) {
  // A transaction open on the session that goes is lost with it, as after any lost session.
  losewithsession("made again");
  closehandle();
  params_ = params;
  hasparams_ = true;
  MYSQL* h = mysql_init(nullptr);
  if (!h) throw SqlError("Cannot connect: out of memory");
  const my_bool off = 0;
  const unsigned int localinfile = 1;  // announced; refused below unless asked for
  // The session reports what the connection follows: the character sets, autocommit, sql_mode,
  // time_zone and (MariaDB) the isolation level (session tracking), each change of the session's
  // state, and on MariaDB the transaction's state. MariaDB skips the part for MySQL 5.7 and later
  // and runs its own.
  const std::string tracking = std::string(", session_track_state_change=ON") +
                               ", session_track_system_variables='" + TrackedVariables;
  // MariaDB reports every variable the session changes ("*"), so each is given back.
  const std::string initcommand = "SET SESSION sql_mode='" + SqlMode() + "'" + "/*!50700 " +
                                  tracking + "' */" +
                                  "/*M!100200 , session_track_state_change=ON"
                                  ", session_track_system_variables='*'"
                                  ", session_track_transaction_info='STATE' */";
  mysql_options(h, MYSQL_OPT_RECONNECT, &off);
  mysql_options(h, MYSQL_SET_CHARSET_NAME, "latin1");
  mysql_options(h, MYSQL_INIT_COMMAND, initcommand.c_str());
  mysql_options(h, MYSQL_OPT_LOCAL_INFILE, &localinfile);
  if (params.ConnectTimeout) mysql_options(h, MYSQL_OPT_CONNECT_TIMEOUT, &params.ConnectTimeout);
  if (params.ReadTimeout) mysql_options(h, MYSQL_OPT_READ_TIMEOUT, &params.ReadTimeout);
  if (params.WriteTimeout) mysql_options(h, MYSQL_OPT_WRITE_TIMEOUT, &params.WriteTimeout);
  const char* socket = params.UnixSocket.empty() ? nullptr : params.UnixSocket.c_str();
  const char* db = params.Database.empty() ? nullptr : params.Database.c_str();
  if (!mysql_real_connect(h, params.Host.c_str(), params.User.c_str(), params.Password.c_str(),
                          db, params.Port, socket, CLIENT_FOUND_ROWS)) {
    const SqlError e = makeerror(mysql_errno(h), mysql_error(h), mysql_sqlstate(h));
    mysql_close(h);
    restoredue_ = true;  // wanted and not made: tried again before the next statement
    throw e;
  }
  if (!params.LocalInfile) {
    const unsigned int off = 0;
    mysql_options(h, MYSQL_OPT_LOCAL_INFILE, &off);
  }
  // A transaction of an earlier session ended with it.
  if (seenopen_) endtransaction(TransactionEnd::RolledBack);
  seenopen_ = false;
  // A refusal of the markers stands for the next session; what went in or was made ready is
  // this session's.
  marks_.prepared = false;
  restoredue_ = false;
  mysql_ = h;
  sessionlost_ = false;
  rollbackdue_ = false;  // a transaction of an earlier session is not on this one
  const bool mariadb =
      std::string_view(mysql_get_server_info(h)).find("MariaDB") != std::string_view::npos;
  const unsigned long version = mysql_get_server_version(h);
  trackstransaction_ = mariadb && version >= 100200;
  tracksvariables_ = mariadb ? version >= 100200 : version >= 50700;
  tracksisolation_ = mariadb && version >= 100200;
  movedcharsets_.clear();
  sqlmode_ = SqlMode();  // set at connect
  quotingflags_ = 0;
  indexcache_.clear();
  holdsafter_.reset();
}

void SqlConnection::Close() {
  restoredue_ = false;  // closed on purpose: not made again by itself
  // A transaction open on it goes with the session: refused until the program ends it.
  losewithsession("closed");
  // What the session held the program let go with it; what it set comes back with the next
  // Reconnect.
  holds_ = holdings{};
  closehandle();
}

void SqlConnection::noterestore() {
  if (sessionlost_ || !mysql_) return;
  lostdatabase_ = schemaof(mysql_);
  restoredue_ = true;
}

void SqlConnection::restorelost() {
  if (!restorelost_ || !restoredue_ || transactionlost_ || !hasparams_ || Connected()) return;
  Reconnect();  // raises while the server cannot be reached; tried again at the next statement
  Log("The session with the server was made again after it was lost");
}

void SqlConnection::closehandle() {
  prepared_.clear();  // before the session they belong to
  if (mysql_) mysql_close(mysql_);
  mysql_ = nullptr;
  sessionlost_ = false;
  unittransaction_ = false;
  indexcache_.clear();
}

bool SqlConnection::Connected() const { return mysql_ != nullptr && !sessionlost_; }

st_mysql* SqlConnection::handle() const {
  // Nothing of the statement goes out.
  if (!mysql_) throw SqlError(ClosedMessage, SqlOutcome::NotRun);
  if (sessionlost_)
    throw SqlError("MySQL server has gone away: the session was lost", SqlOutcome::NotRun,
                   SqlErrServerGone, "HY000", true);
  return mysql_;
}

void SqlConnection::fail(st_mysql* h) {
  throw noted(makeerror(mysql_errno(h), mysql_error(h), mysql_sqlstate(h)));
}

void SqlConnection::failstmt(st_mysql_stmt* s) {
  throw noted(makeerror(mysql_stmt_errno(s), mysql_stmt_error(s), mysql_stmt_sqlstate(s)));
}

namespace {

// The refusal of the statements of a transaction the server undid on this failure.
SqlError undone(const SqlError& e) {
  return SqlError(std::string(TransactionUndoneMessage) + e.what(), e.Code(), e.SqlState(), false);
}

// Failures the server undoes alone, leaving the transaction they ran in as it was.
bool undoesstatementonly(int code) {
  switch (code) {
    case 1048:  // a column cannot be NULL
    case 1054:  // no such column
    case 1062:  // a duplicate key
    case 1064:  // a syntax error
    case 1136:  // column count does not match
    case 1146:  // no such table
    case 1264:  // out of range
    case 1292:  // an incorrect value
    case 1364:  // no default value
    case 1366:  // an incorrect value
    case 1406:  // too long for its column
    case 1451:  // a row still referred to
    case 1452:  // a referred row missing
    case 1586:  // a duplicate key (named)
    case 1644:  // a trigger's SIGNAL
      return true;
    default:
      return false;
  }
}

}  // namespace

// The session as the server has it: a failure with a lost-connection number means the server
// no longer holds it, and a transaction open on it is gone with it (the server rolled it
// back). A COMMIT or ROLLBACK that fails so has ended its transaction either way. Any other
// failure of a statement the server ran inside an open transaction is read for what it did to
// the transaction (see sqlconnection.h).
SqlError SqlConnection::noted(SqlError e, bool sent) {
  if (!mysql_) return e;
  // A statement the server refused made or dropped nothing; the server counted it all the same
  // unless it could not read it.
  if (holdsafter_) {
    const int code = e.Code();
    if (sent && code > 0 && code < 2000 && code != ER_PARSE_ERROR && code != ER_SYNTAX_ERROR) {
      holds_.tempadjust -= holdsafter_->tempcom;
      holds_.preparedadjust -= holdsafter_->preparedcom;
    }
    holdsafter_.reset();
  }
  // Open before the request, or opened by a statement of its batch that went through (the
  // connector may forget the status when the line breaks).
  const bool open = !sessionlost_ && (openbefore_ || serverintransaction());
  // What the failure did, once: a transaction this failure took with it is gone, whatever the
  // number says of the statement.
  const bool lostbefore = transactionlost_;
  SqlError out = notedfailure(std::move(e), sent, open);
  if (open && !lostbefore && transactionlost_)
    return SqlError(out.what(), SqlOutcome::TransactionGone, out.Code(), out.SqlState(),
                    out.LostConnection());
  return out;
}

SqlError SqlConnection::notedfailure(SqlError e, bool sent, bool open) {
  if (e.LostConnection() || sqlislostconnection(e.Code())) {
    e = sent ? SqlError(e.what() + std::string(LostWhileRunning), SqlOutcome::Lost, e.Code(),
                        e.SqlState(), true)
             : SqlError(e.what(), SqlOutcome::NotRun, e.Code(), e.SqlState(), true);
    noterestore();
    sessionlost_ = true;
    unittransaction_ = false;
    rollbackdue_ = false;  // nothing of it is left on the server
    // A text that ends the transaction by a COMMIT or ROLLBACK ended it either way; any other
    // leaves it lost with the session, refused until the caller ends it.
    const bool ending = sent_ == sentend::commit || sent_ == sentend::rollback;
    if (open && !ending && !transactionlost_) {
      transactionlost_ = true;
      lostwithsession_ = true;
    }
    // Gone with the session; a text that commits and whose answer was lost may have been
    // stored, and so may a statement that can end it without naming the end (a CALL whose
    // procedure committed before the line broke): not named.
    if (seenopen_ || open) {
      const bool commits = sent_ == sentend::commit || sent_ == sentend::start ||
                           sent_ == sentend::implicitcommit || sent_ == sentend::mayend;
      endtransaction(commits ? TransactionEnd::Unknown : TransactionEnd::RolledBack);
      seenopen_ = false;
    }
    return e;
  }
  // Errors of the client library never reached the server; a COMMIT or ROLLBACK that fails
  // ends what it ends.
  const int code = e.Code();
  if (!open || transactionlost_ || inflight_ != sentend::none || code <= 0 ||
      (code >= 2000 && code < 3000))
    return e;
  if (code == SqlErrDeadlock) {
    losetransaction(undone(e), false);
    return e;
  }
  // A text that ends the transaction by its words (a statement that commits implicitly, a
  // COMMIT in a batch) may have ended it before the failure, whatever the error: asked.
  const bool mayhaveended = sent_ == sentend::commit || sent_ == sentend::rollback ||
                            sent_ == sentend::start || sent_ == sentend::implicitcommit ||
                            sent_ == sentend::mayend;
  if (!mayhaveended && undoesstatementonly(code)) return e;
  // A lock wait timeout ends the transaction only when a row lock was waited for and the
  // server rolls back on timeout; a table or metadata lock wait gives the same number and
  // leaves it: the server is asked, as for any failure that does not tell.
  const std::optional<bool> held = askintransaction();
  if (sessionlost_) return e;  // lost while asked: the transaction went with the session
  if (held && *held && mayhaveended) return e;  // refused before it ended anything
  if (held && !*held && mayhaveended) {
    // The text ended the transaction before it failed (a statement that commits implicitly
    // committed it before it ran): what it ended is counted as its words name it, and the
    // session holds no transaction.
    const TransactionEnd how = endcounted(sent_);
    Log(std::string(how == TransactionEnd::Committed
                        ? "The transaction was committed by a statement that then failed: "
                        : "The transaction was ended by a statement that then failed: ") +
        e.what());
    unittransaction_ = false;
    endtransaction(how);
    seenopen_ = false;
    return e;
  }
  if (!held)
    losetransaction(undone(e), true);
  else if (!*held)
    losetransaction(undone(e), false);
  return e;
}

void SqlConnection::checksession() {
  if (!mysql_ || sessionlost_) return;
  const my_socket socket = mysql_get_socket(mysql_);
  if (socket > static_cast<my_socket>(INT_MAX)) return;  // none (the connector's -1)
  // No answer is due: anything the line holds now (its end, a reset, a farewell packet) says
  // the server has let the session go.
  pollfd p{static_cast<int>(socket), POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, 0) <= 0 || (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) == 0) return;
  openbefore_ = serverintransaction();
  notesent(sentend::none, false);
  (void)noted(SqlError(EndedWhileIdleMessage, SqlErrServerGone, "HY000", true), false);
  Log(std::string("The server ended the session while it was idle") +
      (transactionlost_ && lostwithsession_ ? ", and the transaction open on it with it" : ""));
}

bool SqlConnection::serverintransaction() const {
  unsigned int status = 0;
  return mysql_ && mariadb_get_infov(mysql_, MARIADB_CONNECTION_SERVER_STATUS, &status) == 0 &&
         (status & SERVER_STATUS_IN_TRANS) != 0;
}

void SqlConnection::beginrequest() {
  openbefore_ = !sessionlost_ && serverintransaction();
  const bool open = InTransaction();
  // An end no answer showed (a COMMIT whose answer was lost, say).
  if (seenopen_ && !open) endtransaction(TransactionEnd::Unknown);
  seenopen_ = open;
}

std::uint64_t SqlConnection::TransactionSerial() const {
  return transactionserial_ + (seenopen_ && !InTransaction() ? 1 : 0);
}

std::optional<std::string> SqlConnection::reportedstate() const {
  if (!trackstransaction_ || !mysql_ || !statusflag(mysql_, SERVER_SESSION_STATE_CHANGED))
    return std::nullopt;
  const char* data = nullptr;
  std::size_t length = 0;
  if (mysql_session_track_get_first(mysql_, SESSION_TRACK_TRANSACTION_STATE, &data, &length) != 0 ||
      !data || length == 0)
    return std::nullopt;
  return std::string(data, length);
}

namespace {

// A state that reads, writes or holds results no more while still in a transaction: the
// transaction ended and the next one began (a chained end, a START inside a procedure).
bool restarted(const std::string& before, const std::string& after) {
  if (before.size() < 8 || after.size() < 8 || after[0] == '_') return false;
  for (std::size_t i = 1; i < 8; ++i)
    if (before[i] != '_' && after[i] == '_') return true;
  return false;
}

}  // namespace

void SqlConnection::notetransaction(std::optional<std::string> earlier) {
  if (!mysql_) return;
  const bool open = InTransaction();
  std::optional<std::string> reported = reportedstate();
  if (!reported) reported = std::move(earlier);
  if (seenopen_ && !transactionlost_) {
    // Ended by its words (a chained end opens the next at once), or as the answer shows it (a
    // statement that commits implicitly only may: SET autocommit = 0 leaves it open).
    const bool bywords =
        sent_ == sentend::commit || sent_ == sentend::rollback || sent_ == sentend::start;
    if (bywords || !open || (reported && restarted(txstate_, *reported)))
      endtransaction(endcounted(sent_));
  }
  if (reported) txstate_ = *reported;
  if (!open) txstate_.clear();
  seenopen_ = open;
  notesent(sentend::none, false);
}

SqlConnection::TransactionEnd SqlConnection::endcounted(sentend sent) {
  switch (sent) {
    case sentend::commit:
    case sentend::start:
    case sentend::implicitcommit:
      return TransactionEnd::Committed;
    case sentend::rollback:
      return TransactionEnd::RolledBack;
    case sentend::none:
    case sentend::mayend:
    case sentend::tosavepoint:
      break;
  }
  return TransactionEnd::Unknown;
}

void SqlConnection::notesent(sentend sent, bool batch) {
  sent_ = sent;
  inflight_ = !batch && (sent == sentend::commit || sent == sentend::rollback) ? sent : sentend::none;
}

void SqlConnection::endtransaction(TransactionEnd how) {
  if (open_) {
    // The end goes to whoever holds the ticket; the connection keeps nothing of it.
    open_->how_ = how;
    open_.reset();
  }
  ++transactionserial_;
  txstate_.clear();
}

std::shared_ptr<SqlTransactionTicket> SqlConnection::Transaction() {
  if (!InTransaction()) return nullptr;
  if (!open_) {
    open_ = std::make_shared<SqlTransactionTicket>();
    open_->serial_ = transactionserial_;
    seenopen_ = true;  // its end is counted whatever shows it
  }
  return open_;
}

std::optional<SqlConnection::TransactionEnd> SqlConnection::TransactionOutcome(
    SqlTransactionTicket& t) {
  if (seenopen_ && !InTransaction()) {
    // An end no answer showed yet.
    endtransaction(transactionlost_ ? TransactionEnd::RolledBack : TransactionEnd::Unknown);
    seenopen_ = false;
  }
  return t.how_;
}

void SqlConnection::NoteOutcome(SqlTransactionTicket& t, TransactionEnd how) {
  if (t.how_ && *t.how_ == TransactionEnd::Unknown) t.how_ = how;
}

std::string SqlConnection::MarkTableSql() const {
  const std::string db = CurrentDatabase();
  if (db.empty()) return {};
  return sql::ident(db) + "." + sql::ident(ApplyMarkTableName);
}

SqlConnection::markstate& SqlConnection::markers() {
  const std::string db = CurrentDatabase();
  if (marks_.database != db) marks_ = markstate{db, false, false, false};
  return marks_;
}

bool SqlConnection::MarkersRefused() const {
  return marks_.refused && marks_.database == CurrentDatabase();
}

void SqlConnection::refusemarks(const std::string& why) {
  markstate& m = markers();
  m.refused = true;
  if (m.said) return;
  m.said = true;
  Log("Applies cannot be marked" +
      (m.database.empty() ? std::string() : " in database " + m.database) + ": " + why +
      "; an apply whose answer to its COMMIT is lost cannot be settled "
      "(scripts/labtables.sql adds the markers' table " +
      ApplyMarkTableName + ")");
}

bool SqlConnection::PrepareMarkers() {
  markstate& m = markers();
  if (m.database.empty()) {
    refusemarks("no database is selected");
    return false;
  }
  if (m.prepared || InTransaction()) return !m.refused;
  const std::string table = MarkTableSql();
  ownscope own(*this);
  try {
    // Old markers are read without a lock and removed one by one by their key, each removal
    // its own transaction, all in one request: a removal locks its own row only, so it waits
    // for no other workstation's open transaction (a removal by age, or of several keys at
    // once, may scan and lock the rows of others).
    const SqlResult old = Query("SELECT Token FROM " + table + " WHERE Made < NOW() - INTERVAL " +
                                std::to_string(MarkerDays) + " DAY LIMIT " +
                                std::to_string(MarkerPurge));
    std::string removals;
    for (int i = 0; i < old.RowCount(); ++i)
      removals += "DELETE FROM " + table + " WHERE Token = '" + EscapeBytes(old.Bytes(i, 0)) + "'; ";
    if (!removals.empty()) {
      try {
        ExecuteBatch(removals);
      } catch (const SqlError& e) {
        if (e.LostConnection()) throw;
        Log(std::string("Old markers are not removed now: ") + e.what());
      }
    }
  } catch (const SqlError& e) {
    if (e.LostConnection()) throw;
    if (e.Code() != 1146) {
      // Not readable (no SELECT on it, say): markers are tried as they come.
      m.prepared = true;
      m.refused = false;
      return true;
    }
    try {
      Execute("CREATE TABLE IF NOT EXISTS " + table +
              " (Token CHAR(32) NOT NULL, Made DATETIME NOT NULL, PRIMARY KEY (Token),"
              " KEY (Made)) ENGINE=InnoDB DEFAULT CHARSET=latin1");
    } catch (const SqlError& e2) {
      if (e2.LostConnection()) throw;
      refusemarks(std::string("the table ") + ApplyMarkTableName +
                  " is missing and cannot be made: " + e2.what());
      m.prepared = true;
      return false;
    }
  }
  // There (made, or put there since a refusal): markers are tried again.
  m.prepared = true;
  m.refused = false;
  return true;
}

void SqlConnection::AbandonTransaction(const std::string& reason) {
  if (!InTransaction()) return;
  losetransaction(SqlError(reason), true);
}

std::optional<bool> SqlConnection::askintransaction() {
  MYSQL* h = mysql_;
  const std::string q = "SELECT @@in_transaction";
  count(1, 0, 1);
  auto failed = [&]() -> std::optional<bool> {
    const unsigned code = mysql_errno(h);
    if (islosterror(code)) {
      noterestore();
      sessionlost_ = true;
      rollbackdue_ = false;
      if (!transactionlost_) {
        transactionlost_ = true;
        lostwithsession_ = true;
      }
    }
    Log(std::string("Cannot ask the server whether the transaction stands: ") + mysql_error(h));
    return std::nullopt;
  };
  if (mysql_real_query(h, q.data(), static_cast<unsigned long>(q.size())) != 0) return failed();
  MYSQL_RES* res = mysql_store_result(h);
  if (!res) return failed();
  std::optional<bool> held;
  if (MYSQL_ROW row = mysql_fetch_row(res)) {
    if (row[0]) held = std::string_view(row[0]) != "0";
  }
  mysql_free_result(res);
  return held;
}

// The server undid the transaction (or cannot tell whether it holds it: then rollbackdue).
void SqlConnection::losetransaction(const SqlError& reason, bool rollbackdue) {
  if (seenopen_ || InTransaction()) endtransaction(TransactionEnd::RolledBack);
  seenopen_ = false;
  unittransaction_ = false;
  transactionlost_ = true;
  lostwithsession_ = false;
  rollbackdue_ = rollbackdue;
  lostmessage_ = reason.what();
  lostcode_ = reason.Code();
  loststate_ = reason.SqlState();
  // The connector keeps the status of the last answer that carried one, from before the
  // failure: the server holds no transaction now.
  if (!rollbackdue && mysql_) mysql_->server_status &= ~SERVER_STATUS_IN_TRANS;
  Log(lostmessage_);
}

namespace {

// What a statement does to the open transaction, read as the server reads it: COMMIT [WORK]
// [AND [NO] CHAIN] [[NO] RELEASE], ROLLBACK [WORK] with the same, ROLLBACK [WORK] TO
// [SAVEPOINT] name.
struct transactionending {
  // commit, rollback (of the whole transaction), tosavepoint, start (START TRANSACTION or
  // BEGIN: it commits an open one), none for any other statement.
  SqlConnection::sentend kind = SqlConnection::sentend::none;
  bool chain = false;    // AND CHAIN: a new transaction is opened at once
  bool release = false;  // RELEASE: the session ends
};

// Only a statement made of the grammar's words counts: blanks and closed comments around them
// and one final ";" at most. Anything else (a second ";", a word too many, a character that
// is no word, an unclosed comment) is a text the server refuses, which ends nothing.
bool onlywords(std::string_view text, const sql::sqlreading& how) {
  bool ended = false;
  for (const sql::sqlpiece& p : sql::readsql(text, how)) {
    const std::string_view piece = text.substr(p.at, p.size);
    switch (p.kind) {
      case sql::sqlpart::text:
      case sql::sqlpart::name:
        return false;
      case sql::sqlpart::comment:
        // An unclosed comment (the opening mark of an executable comment aside).
        if (piece.rfind("/*", 0) == 0 && piece.rfind("/*!", 0) != 0 && piece.rfind("/*M!", 0) != 0 &&
            (piece.size() < 4 || piece.substr(piece.size() - 2) != "*/"))
          return false;
        break;
      case sql::sqlpart::end:
        if (ended) return false;
        ended = true;
        break;
      case sql::sqlpart::code:
        for (std::size_t i = 0; i < piece.size(); ++i) {
          const auto c = static_cast<unsigned char>(piece[i]);
          if (ended && !sql::issqlblank(c)) return false;
          if (!sql::issqlblank(c) && !std::isalnum(c) && c != '_' && c != '$') return false;
        }
        break;
    }
  }
  return true;
}

transactionending readending(std::string_view text, const sql::sqlreading& how) {
  transactionending out;
  const std::vector<sql::sqlword> words = sql::sqlwords(text, how);
  if (words.empty()) return out;
  if ((words[0].upper == "START" && words.size() > 1 && words[1].upper == "TRANSACTION") ||
      (words[0].upper == "BEGIN" && (words.size() == 1 || (words.size() == 2 && words[1].upper == "WORK")))) {
    out.kind = SqlConnection::sentend::start;
    return out;
  }
  if (words[0].upper == "COMMIT")
    out.kind = SqlConnection::sentend::commit;
  else if (words[0].upper == "ROLLBACK")
    out.kind = SqlConnection::sentend::rollback;
  else
    return out;
  std::size_t i = 1;
  auto next = [&](const char* w) {
    if (i < words.size() && words[i].upper == w) {
      ++i;
      return true;
    }
    return false;
  };
  (void)next("WORK");
  if (out.kind == SqlConnection::sentend::rollback && next("TO")) {
    out.kind = SqlConnection::sentend::tosavepoint;
    return out;
  }
  // COMMIT|ROLLBACK [WORK] [AND [NO] CHAIN] [[NO] RELEASE]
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
  if (!wellformed || i != words.size() || !onlywords(text, how)) return transactionending{};
  return out;
}

}  // namespace

SqlConnection::sentend SqlConnection::readsent(std::string_view bytes, bool batch) const {
  const sql::sqlreading how = reading();
  auto of = [&](std::string_view statement) {
    const sentend kind = readending(statement, how).kind;
    if (kind != sentend::none) return kind;
    const std::vector<sql::sqlword> words = sql::sqlwords(statement, how);
    if (commitsimplicitly(words)) return sentend::implicitcommit;
    return mayendunnamed(words, false) ? sentend::mayend : sentend::none;
  };
  if (!batch) return of(bytes);
  // The first statement of the batch that ends the transaction names its end.
  std::size_t start = 0;
  bool mayend = false;
  auto ofpart = [&](std::string_view statement) {
    const sentend kind = of(statement);
    if (kind == sentend::mayend) mayend = true;
    return kind != sentend::none && kind != sentend::tosavepoint && kind != sentend::mayend;
  };
  for (const sql::sqlpiece& p : sql::readsql(bytes, how)) {
    if (p.kind != sql::sqlpart::end) continue;
    const std::string_view statement = bytes.substr(start, p.at + 1 - start);
    if (ofpart(statement)) return of(statement);
    start = p.at + 1;
  }
  if (start < bytes.size() && ofpart(bytes.substr(start))) return of(bytes.substr(start));
  return mayend ? sentend::mayend : sentend::none;
}

SqlError SqlConnection::TransactionLostError() const {
  if (lostwithsession_ || lostmessage_.empty())
    return SqlError(TransactionLostMessage, SqlOutcome::TransactionGone, SqlErrServerLost, "",
                    true);
  return SqlError(lostmessage_, SqlOutcome::TransactionGone, lostcode_, loststate_, false);
}

void SqlConnection::RefuseLostTransaction() const {
  if (transactionlost_) throw TransactionLostError();
}

bool SqlConnection::endslosttransaction(std::string_view sql) {
  if (!transactionlost_) return false;
  // The program's text (UTF-8) is read as the server will read its bytes.
  sql::sqlreading how = reading();
  how.latin1 = false;
  const transactionending end = readending(sql, how);
  // A rollback to a savepoint, like any other statement, is refused until the whole ROLLBACK.
  if (end.kind != sentend::commit && end.kind != sentend::rollback) return false;
  const SqlError reason = TransactionLostError();
  // Nothing of the lost transaction is on the server: a ROLLBACK has nothing left to undo,
  // a COMMIT fails with the reason. When the server could not tell, the ROLLBACK goes out
  // (the caller's own, or in place of a COMMIT), so nothing of the transaction stays open. A
  // ROLLBACK that chains a new transaction or releases the session goes out too, so that the
  // caller's next statements run in the new transaction (a lost session fails it).
  if (end.kind == sentend::rollback && (rollbackdue_ || end.chain || end.release)) {
    const bool send = rollbackdue_ ? Connected() : true;
    if (send) {
      transactionlost_ = false;
      rollbackdue_ = false;
      return false;
    }
  }
  EndLostTransaction();
  if (end.kind == sentend::commit) {
    // A releasing COMMIT fails with the reason and still ends the session it was asked to.
    if (end.release && Connected()) {
      try {
        Execute("ROLLBACK RELEASE");
      } catch (const SqlError& e) {
        Log(std::string("ROLLBACK RELEASE after an undone transaction failed: ") + e.what());
      }
    }
    throw reason;
  }
  return true;
}

void SqlConnection::EndLostTransaction() {
  if (!transactionlost_) return;
  const bool send = rollbackdue_ && Connected();
  transactionlost_ = false;
  rollbackdue_ = false;
  if (!send) return;
  try {
    Execute("ROLLBACK");
  } catch (const SqlError& e) {
    Log(std::string("ROLLBACK of an undone transaction failed: ") + e.what());
  }
}

std::string SqlConnection::ProductVersion() const {
  return mysql_ ? mysql_get_server_info(mysql_) : "";
}

unsigned long SqlConnection::ThreadId() const { return mysql_ ? mysql_thread_id(mysql_) : 0; }

std::string SqlConnection::HostInfo() const { return mysql_ ? mysql_get_host_info(mysql_) : ""; }

void SqlConnection::Log(const std::string& line) const {
  if (logger_)
    logger_(line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

void SqlConnection::count(std::uint64_t statements, std::uint64_t prepares,
                          std::uint64_t roundtrips) {
  traffic_.Statements += statements;
  traffic_.Prepares += prepares;
  traffic_.RoundTrips += roundtrips;
  processstatements += statements;
  processprepares += prepares;
  processroundtrips += roundtrips;
}

SqlTraffic SqlConnection::ProcessTraffic() {
  SqlTraffic t;
  t.Statements = processstatements;
  t.Prepares = processprepares;
  t.RoundTrips = processroundtrips;
  return t;
}

void SqlConnection::readwarnings() {
  MYSQL* h = mysql_;
  count(1, 0, 1);
  if (mysql_real_query(h, "SHOW WARNINGS", 13) != 0) return;
  MYSQL_RES* res = mysql_store_result(h);
  if (!res) return;
  while (MYSQL_ROW row = mysql_fetch_row(res)) {
    const std::string message = row[2] ? row[2] : "";
    const bool utf8 = isutf8charset(SessionCharacterSet()) && isvalidutf8(message);
    std::string line = std::string(row[0] ? row[0] : "") + " " + (row[1] ? row[1] : "") + ": " +
                       (utf8 ? message : ToText(message));
    warnings_.push_back(line);
    Log(line);
  }
  mysql_free_result(res);
}

sql::sqlreading SqlConnection::reading() const {
  sql::sqlreading how;
  how.latin1 = true;
  how.serverversion = mysql_ ? mysql_get_server_version(mysql_) : 0;
  how.nobackslashescapes = NoBackslashEscapes();
  how.ansiquotes = AnsiQuotes();
  return how;
}

std::string SqlConnection::SessionCharacterSet() const {
  const char* name = mysql_ ? mysql_character_set_name(mysql_) : nullptr;
  return name ? lowerascii(name) : CharacterSet();
}

namespace {

// A mode's name among an sql_mode's comma-separated names.
bool hasmode(const std::string& sqlmode, std::string_view mode) {
  std::size_t start = 0;
  while (start <= sqlmode.size()) {
    std::size_t comma = sqlmode.find(',', start);
    if (comma == std::string::npos) comma = sqlmode.size();
    if (std::string_view(sqlmode).substr(start, comma - start) == mode) return true;
    start = comma + 1;
  }
  return false;
}

}  // namespace

bool SqlConnection::NoBackslashEscapes() const {
  if (!tracksvariables_) return statusflag(mysql_, SERVER_STATUS_NO_BACKSLASH_ESCAPES);
  return mysql_ != nullptr && hasmode(sqlmode_, "NO_BACKSLASH_ESCAPES");
}

bool SqlConnection::AnsiQuotes() const {
  if (!tracksvariables_) return statusflag(mysql_, SERVER_STATUS_ANSI_QUOTES);
  return mysql_ != nullptr && hasmode(sqlmode_, "ANSI_QUOTES");
}

void SqlConnection::readbacksettings(std::string_view bytes) {
  if (!mysql_ || sessionlost_ || !tracksvariables_ || transactionlost_ || readingback_) return;
  // A SET naming @@ (its scope may go unreported), or an answer whose quoting flags changed to
  // differ from the mode known (a procedure that set it inside, say).
  const unsigned flags = quotingflagsof(mysql_);
  const unsigned known = (hasmode(sqlmode_, "NO_BACKSLASH_ESCAPES") ? 1u : 0u) |
                         (hasmode(sqlmode_, "ANSI_QUOTES") ? 2u : 0u);
  const bool quoting = flags != quotingflags_ && flags != known;
  quotingflags_ = flags;
  // The session variables a SET names as @@name, @@session.name or @@local.name.
  std::vector<std::string> named;
  if (!quoting) {
    if (bytes.find("@@") == std::string_view::npos) return;
    sql::sqlreading how = reading();
    how.latin1 = false;
    const std::vector<sql::sqlword> words = sql::sqlwords(bytes, how);
    if (words.empty() || words[0].upper != "SET" ||
        (words.size() > 1 && words[1].upper == "STATEMENT"))
      return;
    const std::string lower = lowerascii(bytes);
    for (std::size_t at = lower.find("@@"); at != std::string::npos; at = lower.find("@@", at + 2)) {
      std::size_t from = at + 2;
      for (const char* scope : {"session.", "local."})
        if (lower.compare(from, std::strlen(scope), scope) == 0) from += std::strlen(scope);
      if (lower.compare(from, 7, "global.") == 0) continue;
      std::size_t to = from;
      while (to < lower.size() && (std::isalnum(static_cast<unsigned char>(lower[to])) || lower[to] == '_'))
        ++to;
      const std::string name = lower.substr(from, to - from);
      if (!name.empty() && programvariable(name) &&
          std::find(named.begin(), named.end(), name) == named.end())
        named.push_back(name);
    }
  }
  readbackscope asking(*this);
  // The usual ones, and each variable the SET named with the value a new session has.
  static const char* const usual[] = {"autocommit", "sql_mode", "time_zone", TrackedIsolation};
  std::string others;
  std::vector<std::string> extra;
  for (const std::string& name : named)
    if (std::none_of(std::begin(usual), std::end(usual), [&](const char* u) { return name == u; })) {
      others += ", @@session." + name + ", @@global." + name;
      extra.push_back(name);
    }
  const SqlResult r = Query(std::string("SELECT @@session.autocommit, @@session.sql_mode, "
                                        "@@session.time_zone, @@character_set_client, "
                                        "@@character_set_connection, @@character_set_results, "
                                        "@@global.time_zone") +
                            (tracksisolation_ ? ", @@session.tx_isolation, @@global.tx_isolation"
                                              : ", NULL, NULL") +
                            others);
  if (r.RowCount() != 1) return;
  auto value = [&](int i) { return r.IsNull(0, i) ? std::string("NULL") : r.Text(0, i); };
  // What differs from what the session is known to have (or a new session has) is the
  // program's, given back on a session made again.
  auto note = [&](const char* name, const std::string& now, const std::string& fresh) {
    const auto it = setvariables_.find(name);
    if (it != setvariables_.end() ? lowerascii(it->second) != lowerascii(now)
                                  : lowerascii(now) != lowerascii(fresh))
      setvariables_[name] = now;
  };
  note("autocommit", value(0) == "1" ? "ON" : "OFF", "ON");
  sqlmode_ = value(1);
  note("sql_mode", sqlmode_, SqlMode());
  note("time_zone", value(2), value(6));
  if (tracksisolation_) note(TrackedIsolation, value(7), value(8));
  for (std::size_t i = 0; i < extra.size(); ++i)
    note(extra[i].c_str(), value(9 + 2 * static_cast<int>(i)), value(10 + 2 * static_cast<int>(i)));
  const std::string charsets[3] = {value(3), value(4), value(5)};
  followcharsets(charsets);
}

void SqlConnection::followcharsets(const std::string (&values)[3]) {
  const char* names[3] = {"character_set_client", "character_set_connection",
                          "character_set_results"};
  for (int i = 0; i < 3; ++i) {
    const std::string value = lowerascii(values[i] == "NULL" ? "" : values[i]);
    if (value == CharacterSet())
      movedcharsets_.erase(names[i]);
    else
      movedcharsets_[names[i]] = value.empty() ? "NULL" : value;
  }
  // The connector follows the client's character set from the reports; without them, from
  // the answer.
  const std::string client = lowerascii(values[0] == "NULL" ? "" : values[0]);
  if (!client.empty())
    if (const MARIADB_CHARSET_INFO* cs = mariadb_get_charset_by_name(client.c_str()))
      mysql_->charset = cs;
}

void SqlConnection::notesession(std::string_view sql) {
  const bool scoped = statementscoped_;
  statementscoped_ = false;
  std::vector<std::string> setback;
  setback.swap(scopednames_);
  noteanswer(sql, scoped, setback);
  readbackholdings();
}

void SqlConnection::noteanswer(std::string_view sql, bool scoped,
                               const std::vector<std::string>& setback) {
  if (!mysql_) return;
  // Only an answer that says the session changed reports it: the connector keeps the reports of
  // an earlier answer for one without any. The variables a SET STATEMENT ... FOR sets hold for
  // its statement alone (the server reports them, and reports them again as it sets them back
  // with the next answer): the session keeps its own.
  if (!statusflag(mysql_, SERVER_SESSION_STATE_CHANGED)) return;
  const char* data = nullptr;
  std::size_t length = 0;
  // A change of state the statement's words do not show (a procedure, a function or an EXECUTE
  // made or dropped a user variable, a temporary table or a prepared statement): asked after it.
  if (mysql_session_track_get_first(mysql_, SESSION_TRACK_STATE_CHANGE, &data, &length) == 0 &&
      data && length > 0 && data[0] == '1' && !readingback_) {
    sql::sqlreading how = reading();
    how.latin1 = false;
    const std::vector<sql::sqlword> words = sql::sqlwords(sql, how);
    const std::string first = words.empty() ? std::string() : words[0].upper;
    static const char* const shown[] = {"SET", "USE", "CREATE", "DROP", "PREPARE", "DEALLOCATE"};
    if (std::none_of(std::begin(shown), std::end(shown), [&](const char* w) { return first == w; }))
      statereadbackdue_ = true;
  }
  if (mysql_session_track_get_first(mysql_, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length) != 0)
    return;
  // Names and values come in turn.
  std::vector<std::string> items;
  do {
    items.emplace_back(data ? data : "", data ? length : 0);
  } while (mysql_session_track_get_next(mysql_, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length) ==
           0);
  const std::string text = lowerascii(sql);
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
    const std::string name = lowerascii(items[i]);
    if (scoped) {
      scopednames_.push_back(name);
      continue;
    }
    if (std::find(setback.begin(), setback.end(), name) != setback.end() &&
        text.find(name) == std::string::npos)
      continue;
    if (name == "sql_mode") sqlmode_ = items[i + 1];
    if (name.rfind("character_set_", 0) != 0) {
      // What the program set, to be given back on a session made again (the connection's own
      // collation is what a new session has).
      if (!programvariable(name)) continue;
      if (name == "collation_connection" && lowerascii(items[i + 1]) == "latin1_swedish_ci")
        setvariables_.erase(name);
      else
        setvariables_[name] = items[i + 1];
      continue;
    }
    if (name == "character_set_database") continue;
    const std::string value = lowerascii(items[i + 1]);
    if (value == CharacterSet())
      movedcharsets_.erase(name);
    else
      movedcharsets_[name] = value.empty() ? "NULL" : value;
  }
}

void SqlConnection::AskCharacterSet() {
  const SqlResult r = Query("SELECT @@character_set_client, @@character_set_connection, "
                            "@@character_set_results");
  if (r.RowCount() != 1 || r.FieldCount() != 3) return;
  std::string values[3];
  for (int i = 0; i < 3; ++i) values[i] = r.IsNull(0, i) ? std::string("NULL") : r.Text(0, i);
  followcharsets(values);
}

SqlConnection::ScriptStart SqlConnection::BeginScript() {
  ++scripts_;
  ScriptStart start;
  start.Unplain = unplain_;
  start.CallersTransaction = InTransaction();
  start.Autocommit = Autocommit();
  start.Database = schemaof(mysql_);
  if (!Connected()) {
    // Without a session the script's first statement makes one: the start is the session it
    // will find, in the database and with the autocommit the program had.
    start.Database = restoredue_ && !lostdatabase_.empty() ? lostdatabase_ : ToBytes(params_.Database);
    for (const auto* set : {&givebackvariables_, &setvariables_})
      if (const auto it = set->find("autocommit"); it != set->end()) {
        start.Autocommit = !(lowerascii(it->second) == "off" || it->second == "0");
        break;
      }
  }
  start.Variables = setvariables_;
  start.CharacterSets = movedcharsets_;
  return start;
}

SqlConnection::ScriptEnd SqlConnection::RestoreSessionAfterScript(const ScriptStart& start) {
  scripts_ = std::max(0, scripts_ - 1);
  ScriptEnd out;
  // The script's session went (it stopped there, or the put-back met the loss): the session
  // made again is given what the program had as the script began, in the database it had then.
  auto asbegun = [&] {
    setvariables_ = start.Variables;
    movedcharsets_ = start.CharacterSets;
    givebackvariables_.clear();
    givebackcharsets_.clear();
    if (!start.Database.empty()) lostdatabase_ = start.Database;
  };
  if (!mysql_ || sessionlost_) {
    asbegun();
    return out;
  }
  try {
    return putback(start);
  } catch (const SqlError&) {
    if (!mysql_ || sessionlost_) asbegun();
    throw;
  }
}

SqlConnection::ScriptEnd SqlConnection::putback(const ScriptStart& start) {
  ScriptEnd out;
  // Autocommit off is the program's way of working (as the session said when the script began):
  // what the script left open belongs to the program's unit, its to end.
  const bool callerstransaction = start.CallersTransaction || !start.Autocommit;
  // Only statements that leave the session as it was, and nothing left open: nothing to put back.
  if (unplain_ == start.Unplain && !transactionlost_ && Autocommit() == start.Autocommit &&
      (callerstransaction || !serverintransaction()))
    return out;
  ownscope own(*this);
  auto was = [&](const char* name) -> std::optional<std::string> {
    const auto it = start.Variables.find(name);
    if (it == start.Variables.end()) return std::nullopt;
    return it->second;
  };
  // Each setting as it was, or as a new session has it where the program had set none; the
  // tracking first: the server reports the changes after it in the same answer.
  std::vector<std::string> sets;
  auto set = [&](const std::string& name, const std::optional<std::string>& value,
                 const std::string& otherwise) {
    sets.push_back(name + " = " + (value ? settingvalue(*this, *value) : otherwise));
  };
  if (tracksvariables_)
    set("session_track_system_variables",
        tracksisolation_ ? std::string("*") : std::string(TrackedVariables), "");
  if (tracksvariables_) set("session_track_state_change", "ON", "");
  if (trackstransaction_) set("session_track_transaction_info", "STATE", "");
  // Autocommit as the session had it: putting it off commits nothing (also inside the program's
  // open unit), and on is put back only once what the script left open is rolled back (below,
  // in the same request); inside a transaction of the caller's it is left on as it is (turning
  // it on would commit that).
  if (!start.CallersTransaction || !start.Autocommit)
    set("autocommit", std::string(start.Autocommit ? "ON" : "OFF"), "");
  set("sql_mode", was("sql_mode").value_or(SqlMode()), "");
  set("time_zone", was("time_zone"), "DEFAULT");
  if (tracksisolation_) set(TrackedIsolation, was(TrackedIsolation), "DEFAULT");
  // Any other variable the script changed, as it was (as a new session has it where the program
  // had not set it).
  for (const auto& [name, value] : setvariables_) {
    if (name == "autocommit" || name == "sql_mode" || name == "time_zone" || name == TrackedIsolation)
      continue;
    const std::optional<std::string> before = was(name.c_str());
    if (!before || *before != value) set(name, before, "DEFAULT");
  }
  if (start.CharacterSets.empty()) {
    sets.push_back("NAMES " + CharacterSet());
  } else {
    // The character sets the program had chosen, each as it stood.
    for (const char* name : {"character_set_client", "character_set_connection", "character_set_results"}) {
      const auto it = start.CharacterSets.find(name);
      set(name, it == start.CharacterSets.end() ? CharacterSet() : it->second, "");
    }
  }
  std::string restore = "SET SESSION ";
  for (std::size_t i = 0; i < sets.size(); ++i) restore += (i ? ", " : "") + sets[i];
  if (!callerstransaction && transactionlost_) {
    // The server undid what the script had open (or it went with a statement's failure):
    // ended as its ROLLBACK would end it.
    EndLostTransaction();
    out.RolledBack = true;
  }
  if (!callerstransaction && serverintransaction()) {
    out.RolledBack = true;
    ExecuteBatch("ROLLBACK;" + restore);
  } else {
    Execute(restore);
  }
  // As the script found them (the answer's reports follow them, unless tracking was off).
  movedcharsets_ = start.CharacterSets;
  setvariables_ = start.Variables;
  if (out.RolledBack) Log("The script left a transaction open; it was rolled back");
  // The database that was current as the script began is current again.
  if (!start.Database.empty() && schemaof(mysql_) != start.Database) SelectDatabase(ToText(start.Database));
  return out;
}

void SqlConnection::RestoreCharacterSet() {
  // A new session starts in the connection's own character set.
  if (!mysql_ || sessionlost_) return;
  if (movedcharsets_.empty() && SessionCharacterSet() == CharacterSet()) return;
  Execute("SET NAMES " + CharacterSet());
  movedcharsets_.clear();
}

std::string SqlConnection::tosession(std::string_view text) const {
  const std::string charset = SessionCharacterSet();
  if (charset == CharacterSet()) return ToBytes(text);
  if (isascii(text)) return std::string(text);
  if (!isutf8charset(charset))
    throw SqlError("The text holds characters other than ASCII, and the session's character set " +
                   charset + " is not one this connection writes");
  const bool mb4 = charset == "utf8mb4";
  std::string out;
  out.reserve(text.size());
  for (char32_t c : utf8to32(text)) {
    if (!mb4 && c > 0xFFFF)
      throw SqlError("The text holds the character " + codepointtext(c) +
                     ", which the session's character set " + charset + " cannot hold");
    appendutf8(out, c);
  }
  return out;
}

std::string SqlConnection::valuetosession(std::string_view bytes) const {
  const std::string charset = SessionCharacterSet();
  if (charset == CharacterSet() || isascii(bytes)) return std::string(bytes);
  if (!isutf8charset(charset))
    throw SqlError("The value holds characters other than ASCII, and the session's character "
                   "set " + charset + " is not one this connection writes");
  return ToText(bytes);
}

void SqlConnection::tolatin1(SqlResult& result) const {
  // The character set each text column arrived in: empty for latin1 (or not text).
  std::vector<std::string> from(result.Fields.size());
  bool any = false;
  for (std::size_t i = 0; i < result.Fields.size(); ++i) {
    const SqlField& f = result.Fields[i];
    if (f.Binary || !sqlistext(f.Type)) continue;
    const MARIADB_CHARSET_INFO* cs = mariadb_get_charset_by_nr(f.CharsetNr);
    const std::string name = cs && cs->csname ? lowerascii(cs->csname) : std::string("unknown");
    // Bytes without a character set (a NULL column, for example) are never converted.
    if (name == CharacterSet() || name == "ascii" || name == "binary") continue;
    if (!isutf8charset(name))
      throw SqlError("The server sends column " + f.Name + " in the character set " + name +
                     ", which this connection does not read");
    from[i] = name;
    any = true;
  }
  if (!any) return;
  const int n = result.FieldCount();
  for (sqlrow::RowBuf& row : result.Rows) {
    std::vector<std::optional<std::string>> values = sqlrow::unpack(row.get(), n);
    for (int i = 0; i < n; ++i) {
      if (from[i].empty() || !values[i] || isascii(*values[i])) continue;
      std::string out;
      for (char32_t c : utf8to32(*values[i])) {
        const int b = latin1byte(c);
        out += b < 0 ? '?' : static_cast<char>(b);
      }
      values[i] = std::move(out);
    }
    row = sqlrow::make(values);
  }
}

std::string SqlConnection::totext(std::string_view sql, bool batch) {
  refuselosttransaction();
  restorelost();
  applygiveback();
  refuseheldlost();
  handle();
  std::string bytes = tosession(sql);
  // Read as the server will read the bytes it gets.
  const sql::sqlreading how = reading();
  if (!batch && sql::countstatements(bytes, how) > 1)
    throw SqlError("Several statements in one text are refused; each is sent on its own");
  const sentend sent = readsent(bytes, batch);
  // A unit of the program that begins with this statement begins with nothing held.
  beforeunit(sent == sentend::start || sent == sentend::mayend, bytes);
  handle();
  beginrequest();
  warnings_.clear();
  // What the session will hold that a new one cannot be given (the library's own batches hold
  // none of it).
  holdsafter_.reset();
  if (!batch) holdsafter_ = holdingsafter(bytes, how);
  // A script's statement that may change the session: its end puts the session back.
  if (scripts_ > 0 && !batch && !leavessession(bytes, how)) ++unplain_;
  statementscoped_ = !batch && setsforitsstatement(bytes, how);
  // What the text does to an open transaction when it runs; counted once the answer says it
  // ran (a statement the server refuses ends nothing).
  notesent(sent, batch);
  releasing_ = !batch && (sent_ == sentend::commit || sent_ == sentend::rollback) &&
               readending(bytes, how).release;
  if (tracer_) tracer_(std::string(sql));
  if (isddl(bytes, how)) {
    indexcache_.clear();
    prepared_.clear();
  }
  return bytes;
}

void SqlConnection::runtext(std::string_view sql) {
  const std::string bytes = totext(sql, false);
  MYSQL* h = mysql_;
  count(1, 0, 1);
  if (mysql_real_query(h, bytes.data(), static_cast<unsigned long>(bytes.size())) != 0) fail(h);
}

// Further results of a statement (a procedure's CALL gives them): read and dropped; the
// first failure among them is raised. Each answer's reports are noted (a procedure that returns
// rows and then sets a variable reports it with its last answer).
void SqlConnection::drainresults(std::string_view sql, bool scoped,
                                 const std::vector<std::string>& setback) {
  MYSQL* h = mysql_;
  while (h && mysql_more_results(h)) {
    const int next = mysql_next_result(h);
    if (next > 0) fail(h);
    if (next < 0) break;
    count(1, 0, 0);
    if (MYSQL_RES* res = mysql_store_result(h)) mysql_free_result(res);
    noteanswer(sql, scoped, setback);
  }
}

void SqlConnection::afterstatement(std::string_view sql) {
  if (holdsafter_) {
    holds_ = *holdsafter_;
    lockreadbackdue_ = holds_.asklocks;
    holds_.asklocks = false;
    holds_.tempcom = 0;
    holds_.preparedcom = 0;
  }
  holdsafter_.reset();
  // What a SET STATEMENT ... FOR sets holds for its statement alone: nothing to read back.
  const bool scoped = statementscoped_;
  statementscoped_ = false;
  std::vector<std::string> setback;
  setback.swap(scopednames_);
  noteanswer(sql, scoped, setback);
  drainresults(sql, scoped, setback);
  // A procedure's last answer tells what it did to the transaction.
  notetransaction();
  if (mysql_ && mysql_warning_count(mysql_) > 0) readwarnings();
  // What a procedure or an EXECUTE sets as @@name goes unreported: the settings are read back
  // after it, with what the session holds.
  if (!scoped && !readingback_) {
    sql::sqlreading how = reading();
    how.latin1 = false;
    const std::vector<sql::sqlword> words = sql::sqlwords(sql, how);
    settingsreadbackdue_ = !words.empty() && (words[0].upper == "CALL" || words[0].upper == "EXECUTE");
  }
  if (settingsreadbackdue_)
    quotingflags_ = quotingflagsof(mysql_);
  else if (!scoped)
    readbacksettings(sql);
  readbackholdings();
}

bool SqlConnection::temporaryheld(const std::string& name) {
  // A temporary table shows itself as one; a table of the name that is not (or none) says the
  // temporary one is gone.
  std::string quoted;
  std::size_t from = 0;
  for (std::size_t dot = name.find('.'); ; dot = name.find('.', from)) {
    const std::size_t size = dot == std::string::npos ? std::string::npos : dot - from;
    quoted += (quoted.empty() ? "" : ".") + sql::ident(name.substr(from, size));
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  try {
    const SqlResult r = Query("SHOW CREATE TABLE " + quoted);
    return r.RowCount() != 1 || r.FieldCount() < 2 ||
           lowerascii(r.Text(0, 1)).rfind("create temporary table", 0) == 0;
  } catch (const SqlError& e) {
    return e.Code() != ER_NO_SUCH_TABLE || e.LostConnection();  // not to be told: held
  }
}

void SqlConnection::readbackholdings() {
  const bool settings = settingsreadbackdue_ && tracksvariables_;
  const bool state = statereadbackdue_;
  const bool locks = lockreadbackdue_ && !holds_.locknames.empty();
  settingsreadbackdue_ = false;
  statereadbackdue_ = false;
  lockreadbackdue_ = false;
  if (!settings && !state && !locks) return;
  // Until the server says otherwise, what it reported changed is held.
  if (state) holds_.unknownstate = true;
  if (!mysql_ || sessionlost_ || transactionlost_ || readingback_) return;
  readbackscope asking(*this);
  // Rows of (what, value, what a new session has). The settings: each session variable that
  // differs from what a new session takes (the server's global value; the connection sets
  // sql_mode and the character sets itself). What the session holds: its user variables; its
  // temporary tables and prepared statements as the statements that made and dropped them
  // count (inside procedures too); whether it still holds each named lock.
  std::vector<std::string> parts;
  if (settings) {
    parts.push_back(
        "SELECT LOWER(s.VARIABLE_NAME), s.VARIABLE_VALUE, g.VARIABLE_VALUE "
        "FROM information_schema.SESSION_VARIABLES s JOIN information_schema.GLOBAL_VARIABLES g "
        "USING (VARIABLE_NAME) WHERE NOT (s.VARIABLE_VALUE <=> g.VARIABLE_VALUE) AND "
        "s.VARIABLE_NAME NOT LIKE 'CHARACTER\\_SET\\_%' AND s.VARIABLE_NAME <> 'SQL_MODE'");
    parts.push_back("SELECT '#sql_mode', @@session.sql_mode, NULL");
    for (const char* name : {"character_set_client", "character_set_connection", "character_set_results"})
      parts.push_back(std::string("SELECT '#") + name + "', @@session." + name + ", NULL");
  }
  auto counted = [](const char* what, const char* made, const char* dropped) {
    return std::string("SELECT '#") + what + "', SUM(IF(VARIABLE_NAME = '" + made +
           "', VARIABLE_VALUE, -VARIABLE_VALUE)), NULL FROM information_schema.SESSION_STATUS "
           "WHERE VARIABLE_NAME IN ('" + made + "', '" + dropped + "')";
  };
  if (state) {
    parts.push_back("SELECT '#uservariables', COUNT(*), NULL FROM information_schema.USER_VARIABLES");
    parts.push_back(counted("temporarytables", "COM_CREATE_TEMPORARY_TABLE", "COM_DROP_TEMPORARY_TABLE"));
    parts.push_back(counted("prepared", "COM_PREPARE_SQL", "COM_DEALLOC_SQL"));
  }
  std::vector<std::string> names;
  if (locks)
    for (const std::string& name : holds_.locknames) {
      parts.push_back("SELECT '#lock', IS_USED_LOCK(" + name + ") <=> CONNECTION_ID(), " +
                      std::to_string(names.size()));
      names.push_back(name);
    }
  std::string q;
  for (const std::string& part : parts) q += (q.empty() ? "" : " UNION ALL ") + part;
  SqlResult r;
  try {
    r = Query(q);
  } catch (const SqlError& e) {
    // Not to be asked (a server without these tables): what was reported stays held.
    Log(std::string("What the session holds could not be read back: ") + e.what());
    return;
  }
  auto text = [&](int row, int col) { return r.IsNull(row, col) ? std::string("NULL") : r.Text(row, col); };
  auto number = [&](int row) {
    return r.IsNull(row, 1) ? 0L : std::strtol(r.Text(row, 1).c_str(), nullptr, 10);
  };
  if (state) {
    holds_.unknownstate = false;
    holds_.uservariables = false;
  }
  // How many the session holds: what the server counts, with what the statements that made and
  // dropped them by name changed beside it. Those made where no name was read are the rest.
  // Prepared statements: fewer than the names known keeps the names (which went cannot be
  // told), none lets all go. Temporary tables: fewer than the names known (a procedure dropped
  // one, or the count is short of a drop of a table that was not there) are asked by name.
  auto settle = [](long held, std::set<std::string>& names, int& others) {
    if (held <= 0) {
      names.clear();
      others = 0;
    } else {
      others = static_cast<int>(std::max(0L, held - static_cast<long>(names.size())));
    }
  };
  std::optional<long> tempheld;
  std::set<std::string> differ;
  std::string charsets[3] = {"NULL", "NULL", "NULL"};
  for (int row = 0; row < r.RowCount(); ++row) {
    const std::string what = text(row, 0);
    if (what == "#uservariables") {
      holds_.uservariables = number(row) > 0;
    } else if (what == "#temporarytables") {
      tempheld = number(row) + holds_.tempadjust;
    } else if (what == "#prepared") {
      settle(number(row) + holds_.preparedadjust, holds_.preparednames, holds_.otherprepared);
    } else if (what == "#lock") {
      const std::size_t i = std::strtoul(text(row, 2).c_str(), nullptr, 10);
      if (number(row) == 0 && i < names.size()) holds_.locknames.erase(names[i]);
    } else if (what == "#sql_mode") {
      sqlmode_ = text(row, 1);
      if (lowerascii(sqlmode_) == lowerascii(SqlMode()))
        setvariables_.erase("sql_mode");
      else
        setvariables_["sql_mode"] = sqlmode_;
    } else if (what.rfind("#character_set_", 0) == 0) {
      const int i = what == "#character_set_client" ? 0 : what == "#character_set_connection" ? 1 : 2;
      charsets[i] = text(row, 1);
    } else if (programvariable(what)) {
      // The session's value differs from a new session's: the program's, given back.
      differ.insert(what);
      const std::string value = text(row, 1);
      if (what == "collation_connection" && lowerascii(value) == "latin1_swedish_ci")
        setvariables_.erase(what);
      else
        setvariables_[what] = value;
    }
  }
  if (tempheld) {
    if (*tempheld < static_cast<long>(holds_.temptables.size()))
      for (auto it = holds_.temptables.begin(); it != holds_.temptables.end();)
        it = temporaryheld(*it) ? std::next(it) : holds_.temptables.erase(it);
    holds_.othertemptables = static_cast<int>(
        std::max(0L, *tempheld - static_cast<long>(holds_.temptables.size())));
  }
  if (settings) {
    // What the program had set and the session has as a new one would: nothing to give back.
    for (auto it = setvariables_.begin(); it != setvariables_.end();)
      if (it->first != "sql_mode" && !differ.count(it->first))
        it = setvariables_.erase(it);
      else
        ++it;
    followcharsets(charsets);
  }
}
namespace {

// The rows a statement returned (read and let go) or the rows it changed; throws through fail
// when its rows cannot be read.
template <typename Fail>
std::uint64_t statementcount(MYSQL* h, Fail fail) {
  if (mysql_field_count(h) == 0) return mysql_affected_rows(h);
  MYSQL_RES* res = mysql_store_result(h);
  if (!res) fail(h);
  const std::uint64_t rows = mysql_num_rows(res);
  mysql_free_result(res);
  return rows;
}

}  // namespace

std::uint64_t SqlConnection::Execute(std::string_view sql) {
  // A session the server ended while idle is known before the caller's ROLLBACK is read.
  checksession();
  if (endslosttransaction(sql)) return 0;
  if (unittransaction_) {
    sql::sqlreading how = reading();
    how.latin1 = false;
    const sentend kind = readending(sql, how).kind;
    if (kind == sentend::commit || kind == sentend::rollback) unittransaction_ = false;
  }
  runtext(sql);
  const std::uint64_t affected = statementcount(mysql_, [this](MYSQL* h) { fail(h); });
  const bool releasing = releasing_;
  afterstatement(sql);
  // The caller let the session go (COMMIT or ROLLBACK ... RELEASE): closed on purpose, it is
  // not made again behind the caller's back.
  if (releasing) {
    sessionlost_ = true;
    restoredue_ = false;
    return affected;
  }
  return affected;
}

namespace {

// Sends the server option command without waiting for its answer.
bool sendoption(MYSQL* h, enum_mysql_set_option option) {
  unsigned char arg[2];
  arg[0] = static_cast<unsigned char>(option & 0xff);
  arg[1] = static_cast<unsigned char>((option >> 8) & 0xff);
  return h->methods->db_command(h, COM_SET_OPTION, reinterpret_cast<const char*>(arg), sizeof arg,
                                1, nullptr) == 0;
}

}  // namespace

// The session runs one statement per request. A batch turns the server's multi-statement
// option on for its own request and off after it: the three requests go out together and
// their answers are read in order, so the batch still costs one round trip. Every answer is
// read, whatever fails, so that the session stays in step.
std::uint64_t SqlConnection::ExecuteBatch(std::string_view sql) {
  checksession();
  const std::string bytes = totext(sql, true);
  MYSQL* h = mysql_;
  count(1, 0, 1);
  if (!sendoption(h, MYSQL_OPTION_MULTI_STATEMENTS_ON)) fail(h);
  if (mysql_send_query(h, bytes.data(), static_cast<unsigned long>(bytes.size())) != 0 ||
      !sendoption(h, MYSQL_OPTION_MULTI_STATEMENTS_OFF)) {
    const SqlError e = makeerror(mysql_errno(h), mysql_error(h), mysql_sqlstate(h));
    // The option answer is still due when the rest could not be sent on a live session.
    if (!e.LostConnection()) (void)mysql_net_read_packet(h);
    throw noted(e);
  }
  std::optional<SqlError> failure;
  auto note = [&] {
    if (!failure) failure = makeerror(mysql_errno(h), mysql_error(h), mysql_sqlstate(h));
  };
  if (mysql_net_read_packet(h) == static_cast<unsigned long>(packet_error)) note();
  std::uint64_t affected = 0;
  std::optional<std::string> state;  // the last state an answer of the batch reported
  if (!failure || !failure->LostConnection()) {
    if (mysql_read_query_result(h) != 0) {
      note();
    } else {
      for (;;) {
        if (std::optional<std::string> st = reportedstate()) state = std::move(st);
        if (mysql_field_count(h) == 0) {
          affected = mysql_affected_rows(h);
        } else if (MYSQL_RES* res = mysql_store_result(h)) {
          affected = mysql_num_rows(res);
          mysql_free_result(res);
        } else {
          note();
          break;
        }
        const int next = mysql_next_result(h);
        if (next > 0) note();
        if (next != 0) break;
        count(1, 0, 0);
      }
    }
  }
  if (!failure || !failure->LostConnection()) {
    if (mysql_net_read_packet(h) == static_cast<unsigned long>(packet_error)) note();
  }
  if (failure) throw noted(*failure);
  notesession(sql);
  notetransaction(std::move(state));
  if (mysql_warning_count(h) > 0) readwarnings();
  return affected;
}

namespace {

// The one file an ExecuteLocalInfile call lets the server read.
struct infilerequest {
  std::string allowed;  // real path
  int fd = -1;
  int error = 0;
  std::string message;
};

int infileinit(void** ptr, const char* filename, void* userdata) {
  auto* r = static_cast<infilerequest*>(userdata);
  *ptr = r;
  const std::string asked = SqlConnection::ToText(filename ? filename : "");
  char resolved[PATH_MAX];
  if (!::realpath(asked.c_str(), resolved) || r->allowed != resolved) {
    r->error = CR_UNKNOWN_ERROR;
    r->message = "Local infile refused: the server asked for " + asked + ", only " + r->allowed +
                 " may be read";
    return 1;
  }
  r->fd = ::open(resolved, O_RDONLY | O_CLOEXEC);
  if (r->fd < 0) {
    r->error = errno;
    r->message = "Cannot read " + r->allowed + ": " + std::strerror(errno);
    return 1;
  }
  return 0;
}

int infileread(void* ptr, char* buffer, unsigned int length) {
  auto* r = static_cast<infilerequest*>(ptr);
  for (;;) {
    const ssize_t n = ::read(r->fd, buffer, length);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    r->error = errno;
    r->message = "Cannot read " + r->allowed + ": " + std::strerror(errno);
    return -1;
  }
}

void infileend(void* ptr) {
  auto* r = static_cast<infilerequest*>(ptr);
  if (r && r->fd >= 0) ::close(r->fd);
  if (r) r->fd = -1;
}

int infileerror(void* ptr, char* buffer, unsigned int length) {
  const auto* r = static_cast<const infilerequest*>(ptr);
  const std::string message = r ? r->message : std::string("Local infile failed");
  std::snprintf(buffer, length, "%s", message.c_str());
  return r && r->error ? r->error : CR_UNKNOWN_ERROR;
}

}  // namespace

std::uint64_t SqlConnection::ExecuteLocalInfile(std::string_view sql, const std::string& path) {
  MYSQL* h = handle();
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved))
    throw SqlError("Cannot read " + path + ": " + std::strerror(errno));
  infilerequest request;
  request.allowed = resolved;
  const unsigned int on = 1, off = 0;
  mysql_options(h, MYSQL_OPT_LOCAL_INFILE, &on);
  mysql_set_local_infile_handler(h, infileinit, infileread, infileend, infileerror, &request);
  struct restore {
    MYSQL* h;
    const unsigned int* value;
    ~restore() {
      // Without handlers the connector puts its own back, with its own data, when needed.
      mysql_set_local_infile_handler(h, nullptr, nullptr, nullptr, nullptr, nullptr);
      mysql_options(h, MYSQL_OPT_LOCAL_INFILE, value);
    }
  } guard{h, params_.LocalInfile ? &on : &off};
  return Execute(sql);
}

SqlResult SqlConnection::Query(std::string_view sql) {
  checksession();
  runtext(sql);
  MYSQL* h = mysql_;
  if (mysql_field_count(h) == 0) {
    afterstatement(sql);
    throw SqlError("Cursor not returned from query");
  }
  MYSQL_RES* res = mysql_use_result(h);
  if (!res) fail(h);
  SqlResult out;
  out.Fields = readfields(res);
  const int n = out.FieldCount();
  while (MYSQL_ROW row = mysql_fetch_row(res)) {
    const unsigned long* lengths = mysql_fetch_lengths(res);
    out.Rows.push_back(sqlrow::make(n, row, lengths));
  }
  const unsigned code = mysql_errno(h);
  if (code != 0) {
    const SqlError e = makeerror(code, mysql_error(h), mysql_sqlstate(h));
    mysql_free_result(res);
    throw noted(e);
  }
  mysql_free_result(res);
  afterstatement(sql);
  tolatin1(out);
  return out;
}

std::uint64_t SqlConnection::LastInsertId() const { return mysql_ ? mysql_insert_id(mysql_) : 0; }

std::string SqlConnection::ApplyMarkTable() {
  return PrepareMarkers() ? MarkTableSql() : std::string();
}

bool SqlConnection::Autocommit() const {
  auto on = [](const std::string& v) { return v != "OFF" && v != "0"; };
  // What the program set is given back before the first statement on a session made again;
  // without a session (lost, or not made again yet) it is what the program had set.
  if (const auto it = givebackvariables_.find("autocommit"); it != givebackvariables_.end())
    return on(it->second);
  if (!mysql_ || sessionlost_)
    if (const auto it = setvariables_.find("autocommit"); it != setvariables_.end())
      return on(it->second);
  if (!mysql_) return true;
  unsigned int status = 0;
  if (mariadb_get_infov(mysql_, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0) return true;
  return (status & SERVER_STATUS_AUTOCOMMIT) != 0;
}

bool SqlConnection::InTransaction() const {
  if (!mysql_ || sessionlost_ || transactionlost_) return false;
  unsigned int status = 0;
  if (mariadb_get_infov(mysql_, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0) return false;
  return (status & SERVER_STATUS_IN_TRANS) != 0;
}

void SqlConnection::SelectDatabase(const std::string& name) {
  MYSQL* h = handle();
  beginrequest();
  count(1, 0, 1);
  notesent(sentend::none, false);
  if (mysql_select_db(h, tosession(name).c_str()) != 0) fail(h);
  notetransaction();
  params_.Database = name;
  indexcache_.clear();
}

std::string SqlConnection::CurrentDatabase() const {
  // The connector follows the server's note of a changed database (session tracking).
  const char* db = nullptr;
  if (mysql_ && !sessionlost_ && mariadb_get_infov(mysql_, MARIADB_CONNECTION_SCHEMA, &db) == 0)
    return db ? ToText(db) : std::string();
  return params_.Database;
}

std::vector<std::string> SqlConnection::TableNames() {
  SqlResult r = Query("SHOW TABLES");
  std::vector<std::string> out;
  for (int i = 0; i < r.RowCount(); ++i) out.push_back(r.Text(i, 0));
  return out;
}

bool SqlConnection::TableExists(std::string_view name) {
  for (const std::string& t : TableNames())
    if (lowerascii(t) == lowerascii(name)) return true;
  return false;
}

std::vector<SqlIndexDef> SqlConnection::Indexes(const std::string& table, bool refresh) {
  const std::string key = lowerascii(table);
  if (!refresh) {
    auto it = indexcache_.find(key);
    if (it != indexcache_.end()) return it->second;
  }
  std::vector<SqlIndexDef> defs;
  try {
    // The table name is quoted as an identifier (a "db.table" name as two).
    std::string quoted;
    std::size_t start = 0;
    for (;;) {
      const std::size_t dot = table.find('.', start);
      std::string part = table.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      std::string q = "`";
      for (char c : part) q += c == '`' ? std::string("``") : std::string(1, c);
      quoted += q + "`";
      if (dot == std::string::npos) break;
      quoted += ".";
      start = dot + 1;
    }
    const SqlResult r = Query("SHOW INDEX FROM " + quoted);
    const int fkey = r.FieldIndex("Key_name"), fcol = r.FieldIndex("Column_name");
    const int fnonunique = r.FieldIndex("Non_unique"), fcoll = r.FieldIndex("Collation");
    for (int i = 0; i < r.RowCount(); ++i) {
      const std::string name = r.Text(i, fkey);
      auto it = std::find_if(defs.begin(), defs.end(),
                             [&](const SqlIndexDef& d) { return d.Name == name; });
      if (it == defs.end()) {
        SqlIndexDef d;
        d.Name = name;
        d.Primary = name == "PRIMARY";
        d.Unique = r.Text(i, fnonunique) == "0";
        defs.push_back(d);
        it = defs.end() - 1;
      }
      it->FieldList.push_back(r.Text(i, fcol));
      if (!it->Fields.empty()) it->Fields += ';';
      it->Fields += it->FieldList.back();
      if (fcoll >= 0 && r.Text(i, fcoll) == "D") it->Descending = true;
    }
  } catch (const SqlError& e) {
    // A table the server refuses to show has no indexes here; nothing is kept of a failure,
    // and any other (a statement not run, a lost session) reaches the caller.
    if (e.Outcome() != SqlOutcome::Refused) throw;
    return {};
  }
  indexcache_[key] = defs;
  return defs;
}

std::unique_ptr<SqlStatement> SqlConnection::Prepare(std::string_view sql) {
  return prepare(sql, false);
}

std::unique_ptr<SqlStatement> SqlConnection::prepare(std::string_view sql, bool kept) {
  checksession();
  refuselosttransaction();
  restorelost();
  applygiveback();
  refuseheldlost();
  MYSQL* h = handle();
  notesent(sentend::none, false);
  beginrequest();
  // A kept statement is traced at each execution, as a text statement would be.
  if (tracer_ && !kept) tracer_(std::string(sql));
  const std::string bytes = tosession(sql);
  if (isddl(bytes, reading())) {
    indexcache_.clear();
    prepared_.clear();
  }
  MYSQL_STMT* s = mysql_stmt_init(h);
  if (!s) fail(h);
  count(0, 1, 1);
  if (mysql_stmt_prepare(s, bytes.data(), static_cast<unsigned long>(bytes.size())) != 0) {
    const SqlError e = makeerror(mysql_stmt_errno(s), mysql_stmt_error(s), mysql_stmt_sqlstate(s));
    mysql_stmt_close(s);
    throw noted(e);
  }
  const int params = static_cast<int>(mysql_stmt_param_count(s));
  std::unique_ptr<SqlStatement> stmt(new SqlStatement(*this, s, params));
  if (kept) stmt->text_ = std::string(sql);
  const std::vector<sql::sqlword> words = sql::sqlwords(bytes, reading());
  stmt->mayend_ = mayendunnamed(words, true);
  stmt->opensunit_ = stmt->mayend_;
  if (!words.empty() && words[0].upper == "SET")
    for (const sql::sqlword& w : words)
      if (w.upper.find("AUTOCOMMIT") != std::string::npos) stmt->opensunit_ = true;
  return stmt;
}

SqlStatement& SqlConnection::Prepared(std::string_view sql) {
  // A kept statement of a session the server has ended is prepared anew on the session made
  // again.
  checksession();
  restorelost();
  const auto it = prepared_.find(sql);
  if (it != prepared_.end()) return *it->second;
  std::unique_ptr<SqlStatement> stmt = prepare(sql, true);
  if (prepared_.size() >= MaxPrepared) prepared_.clear();
  return *prepared_.emplace(std::string(sql), std::move(stmt)).first->second;
}

std::string SqlConnection::EscapeBytes(std::string_view bytes) const {
  std::string out(bytes.size() * 2 + 1, '\0');
  unsigned long n;
  if (mysql_) {
    // The connector escapes by the status flag of the last answer, which a procedure may leave
    // set after the mode it set inside ended: it escapes for the session's mode as known.
    const unsigned int status = mysql_->server_status;
    if (NoBackslashEscapes())
      mysql_->server_status |= SERVER_STATUS_NO_BACKSLASH_ESCAPES;
    else
      mysql_->server_status &= ~SERVER_STATUS_NO_BACKSLASH_ESCAPES;
    n = mysql_real_escape_string(mysql_, out.data(), bytes.data(),
                                 static_cast<unsigned long>(bytes.size()));
    mysql_->server_status = status;
  } else
    n = mysql_escape_string(out.data(), bytes.data(), static_cast<unsigned long>(bytes.size()));
  out.resize(n);
  return out;
}

std::string SqlConnection::ToBytes(std::string_view utf8) {
  if (isascii(utf8)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (char32_t c : utf8to32(utf8)) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    int found = -1;
    for (int i = 0; i < 32; ++i)
      if (Cp1252High[i] == c) found = i;
    if (found < 0) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
      throw SqlError(std::string("The text holds the character ") + hex +
                     ", which the lab database's character set latin1 cannot hold");
    }
    out += static_cast<char>(0x80 + found);
  }
  return out;
}

std::string SqlConnection::ToText(std::string_view bytes) {
  if (isascii(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (unsigned char c : bytes) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else if (c < 0xA0)
      appendutf8(out, Cp1252High[c - 0x80]);
    else
      appendutf8(out, c);
  }
  return out;
}

}  // namespace platform
