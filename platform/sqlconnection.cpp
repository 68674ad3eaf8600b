#include "platform/sqlconnection.h"

#include "platform/sqlhelpers.h"

#include <mysql.h>
#include <errmsg.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/sqlapplytoken.h"
#include "platform/textcodec.h"

namespace platform {

namespace {

constexpr const char* ClosedMessage = "Connection Closed - not connected to the server";
constexpr const char* TransactionUndoneMessage = "The transaction was undone by the server: ";
constexpr const char* EndedWhileIdleMessage =
    "MySQL server has gone away: the server ended the session before the statement was sent "
    "(it did not run)";
constexpr const char* LostWhileRunning =
    " (the session was lost while the statement ran; the server may have run it)";
constexpr const char* PartNotKnown =
    " (what the statement did is not known: it may have committed a part of its work before the "
    "deadlock took the rest)";

// The session's counts of ends, read around a statement whose work the library does not see
// (a CALL, an EXECUTE of a text it did not read, a SET STATEMENT ... FOR one): the commits, the
// rollbacks, and the statements that commit implicitly; the answer's status says whether a
// transaction is open after it.
//
// What the counters do, as found on MariaDB 10.11 (session status, zero when a session begins,
// shown to an account with no right beyond SELECT, INSERT, UPDATE, DELETE and EXECUTE on its
// database; this read moves none of them):
// - Com_commit moves once for each COMMIT (AND CHAIN too) inside a procedure's body, in an
//   EXECUTE IMMEDIATE, or sent alone; Com_rollback likewise for each ROLLBACK, a handler's
//   ROLLBACK included. Com_xa_commit and Com_xa_rollback move for an XA end (in a body too, where
//   nothing was open before it). A ROLLBACK TO SAVEPOINT moves none of them (it counts in
//   Com_rollback_to_savepoint), nor does a savepoint made or released.
// - An implicit commit moves no Com_commit: a START TRANSACTION or BEGIN inside a body moves
//   Com_begin, data definition its own counter (Com_create_table, Com_drop_table, ...: a
//   definition refused for want of a right moves none and commits nothing; one that fails after
//   (DROP TABLE of a table not there) moved its counter and committed). Temporary tables count
//   apart (Com_create_temporary_table) and commit nothing. SET autocommit = 1 where it was off
//   commits with no counter moving: the answer's status says it.
// - A deadlock, or a lock wait the server rolls back on, moves no Com_ counter; the failure's
//   number and whether a transaction stands after it tell.
// - Maintenance statements (ANALYZE, CHECK, OPTIMIZE, REPAIR, CACHE INDEX, LOAD INDEX, FLUSH,
//   RESET, PURGE, UNLOCK TABLES, the replica's commands) commit in some cases only (CACHE INDEX
//   and LOAD INDEX inside a body commit nothing): where only such a count moved, the unit is
//   taken to go on only where the answer's status shows it plainly open in autocommit (a new one
//   would take a START, which counts); otherwise its end is not known.
// - Some statements commit without any count moving (SET autocommit = 1 inside a body followed
//   by SET autocommit = 0, SET DEFAULT ROLE): the server gives nothing to read them by.
// - Handler_commit and Handler_rollback do not tell an end: they move for each statement's own
//   commit inside a transaction, for each statement in autocommit (reads too), for a procedure's
//   first load in a session, and for each statement a failure undoes.
constexpr const char* EndsQuery =
    "SHOW SESSION STATUS WHERE Variable_name IN ("
    "'Com_commit', 'Com_xa_commit', 'Com_rollback', 'Com_xa_rollback', 'Com_begin',"
    " 'Com_alter_db', 'Com_alter_db_upgrade', 'Com_alter_event', 'Com_alter_function',"
    " 'Com_alter_procedure', 'Com_alter_server', 'Com_alter_sequence', 'Com_alter_table',"
    " 'Com_alter_user', 'Com_analyze', 'Com_assign_to_keycache', 'Com_backup', 'Com_check',"
    " 'Com_create_db', 'Com_create_event', 'Com_create_function', 'Com_create_index',"
    " 'Com_create_package', 'Com_create_package_body', 'Com_create_procedure', 'Com_create_role',"
    " 'Com_create_sequence', 'Com_create_server', 'Com_create_table', 'Com_create_trigger',"
    " 'Com_create_udf', 'Com_create_user', 'Com_create_view', 'Com_drop_db', 'Com_drop_event',"
    " 'Com_drop_function', 'Com_drop_index', 'Com_drop_package', 'Com_drop_package_body',"
    " 'Com_drop_procedure', 'Com_drop_role', 'Com_drop_sequence', 'Com_drop_server',"
    " 'Com_drop_table', 'Com_drop_trigger', 'Com_drop_user', 'Com_drop_view', 'Com_flush',"
    " 'Com_grant', 'Com_grant_role', 'Com_install_plugin', 'Com_lock_tables', 'Com_optimize',"
    " 'Com_preload_keys', 'Com_rename_table', 'Com_rename_user', 'Com_repair', 'Com_reset',"
    " 'Com_revoke', 'Com_revoke_all', 'Com_revoke_role', 'Com_truncate', 'Com_uninstall_plugin',"
    " 'Com_unlock_tables', 'Com_change_master', 'Com_start_slave', 'Com_stop_slave',"
    " 'Com_start_all_slaves', 'Com_stop_all_slaves', 'Com_purge', 'Com_purge_before_date')";

// The rows of EndsQuery as the commits, the rollbacks, the implicit commits and the maintenance
// statements that may have committed; false when the server gave none.
bool endsrows(MYSQL_RES* res, std::uint64_t (&counts)[4]) {
  static const std::string maybe[] = {"com_analyze",    "com_assign_to_keycache", "com_check",
                                      "com_optimize",   "com_preload_keys",       "com_repair",
                                      "com_flush",      "com_reset",              "com_purge",
                                      "com_purge_before_date", "com_unlock_tables", "com_backup",
                                      "com_change_master", "com_start_slave",     "com_stop_slave",
                                      "com_start_all_slaves", "com_stop_all_slaves"};
  counts[0] = counts[1] = counts[2] = counts[3] = 0;
  bool any = false;
  if (mysql_num_fields(res) != 2) return false;
  while (MYSQL_ROW row = mysql_fetch_row(res)) {
    if (!row[0] || !row[1]) continue;
    const std::string name = asciilower(row[0]);
    const std::uint64_t n = std::strtoull(row[1], nullptr, 10);
    counts[name == "com_commit" || name == "com_xa_commit"                 ? 0
           : name == "com_rollback" || name == "com_xa_rollback"           ? 1
           : std::find(std::begin(maybe), std::end(maybe), name) != std::end(maybe) ? 3
                                                                           : 2] += n;
    any = true;
  }
  return any;
}

// The server's number for a savepoint that does not exist (one a commit took with the unit).
constexpr int SavepointGone = 1305;

bool containsnocase(std::string_view text, std::string_view part) {
  return asciilower(text).find(asciilower(part)) != std::string::npos;
}

bool sessionlosterror(unsigned code) {
  return sqlfailureof(static_cast<int>(code)) == SqlFailure::SessionLost;
}

SqlError makeerror(unsigned code, const char* message, const char* sqlstate) {
  std::string text = message ? message : "unknown error";
  // A killed or shut-down session reads like any other lost connection to the callers.
  if (sessionlosterror(code) && !containsnocase(text, "gone away") &&
      !containsnocase(text, "lost connection"))
    text += " (Lost connection to server)";
  return SqlError(text, static_cast<int>(code), sqlstate ? sqlstate : "");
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
  return value == "NULL" || number ? value : sql::str(c, value);
}

bool statusflag(MYSQL* h, unsigned int flag) {
  unsigned int status = 0;
  return h && mariadb_get_infov(h, MARIADB_CONNECTION_SERVER_STATUS, &status) == 0 &&
         (status & flag) != 0;
}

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

bool contains(const std::vector<std::string>& v, const std::string& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

// What a statement whose work is not seen is named by in the words the program is told.
std::string unseenname(const SqlSending& st) {
  return st.procedure.empty() ? std::string("the statement an EXECUTE ran")
                              : "the procedure " + SqlConnection::ToText(st.procedure);
}

// What a statement is named by where autocommit differs after it from how the program works.
std::string autocommitby(const SqlSending& st) {
  return st.seen ? std::string("a statement of the session's") : unseenname(st);
}

// Autocommit as the last answer's status (or, after a failure, the server's answer to a read)
// shows it: the program's where its own words set it (own), else shown after what by names.
void autocommitshown(SqlSession& session, MYSQL* h, bool own, const std::string& by) {
  const bool on = statusflag(h, SERVER_STATUS_AUTOCOMMIT);
  if (own) session.Autocommit(on);
  session.AutocommitShown(on, by);
}

bool reads(const sql::sqlfacts& f) {
  return f.first == "SELECT" || f.first == "SHOW" || f.first == "DESCRIBE" || f.first == "DESC";
}

// One read that assigns and leaves nothing: a SELECT, SHOW or DESCRIBE.
bool plainread(const sql::sqlfacts& f) {
  return f.statements == 1 && f.assigns.empty() && !f.leaves.any() && reads(f);
}

// One statement that writes no row and can end no unit: a read, or a SET or USE of the
// session's own (a function it calls that writes is not seen).
bool writesnothing(const sql::sqlfacts& f) {
  return f.statements == 1 && f.inert && !f.scoped && (reads(f) || f.first == "SET" || f.first == "USE");
}

// The settings the session reports changes of where the server does not report every one (MySQL
// 5.7 and later), as set at connect; MariaDB reports all ("*").
constexpr const char* TrackedVariables =
    "autocommit,character_set_client,character_set_connection,character_set_results,time_zone,"
    "sql_mode";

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

// Sends the server option command without waiting for its answer.
bool sendoption(MYSQL* h, enum_mysql_set_option option) {
  unsigned char arg[2];
  arg[0] = static_cast<unsigned char>(option & 0xff);
  arg[1] = static_cast<unsigned char>((option >> 8) & 0xff);
  return h->methods->db_command(h, COM_SET_OPTION, reinterpret_cast<const char*>(arg), sizeof arg,
                                1, nullptr) == 0;
}

// The refusal of the statements of a transaction the server undid on this failure.
SqlError undone(const SqlError& e) {
  return SqlError(std::string(TransactionUndoneMessage) + e.what(), e.Code(), e.SqlState());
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
    d.OnUpdateNow = (f.flags & ON_UPDATE_NOW_FLAG) != 0;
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
    if (asciilower(Fields[i].Name) == asciilower(name)) return i;
  return -1;
}

// ---- SqlStatement ----

SqlStatement::~SqlStatement() {
  if (stmt_) mysql_stmt_close(stmt_);
}

sql::sqlleaves SqlStatement::leaves(const std::vector<SqlParam>& params) const {
  sql::sqlleaves l = facts_.leaves;
  // A lock named by a bound value is known by its name, as one written as a text: the value as
  // the session has it.
  const bool latin1 = owner_.SessionCharacterSet() == "latin1";
  auto named = [&](const std::vector<int>& places, std::vector<std::string>& into) {
    for (const int i : places)
      if (i >= 0 && i < static_cast<int>(params.size()) && !params[i].Null)
        into.push_back(latin1 || params[i].Binary ? std::string(params[i].Bytes) : owner_.valuetosession(params[i].Bytes));
  };
  named(l.lockparams, l.locks);
  named(l.unlockparams, l.unlocks);
  return l;
}

SqlSending SqlStatement::run(const std::vector<SqlParam>& params) {
  if (static_cast<int>(params.size()) != paramcount_)
    throw SqlError("Statement expects " + std::to_string(paramcount_) + " values, got " +
                   std::to_string(params.size()));
  // A statement prepared on a session the server has ended since cannot run on another.
  owner_.checksession();
  SqlSending st = SqlConnection::fromfacts(facts_);
  st.leaves = leaves(params);
  owner_.beforesend(st, true, text_,
                    library_ ? SqlConnection::Door::Library : SqlConnection::Door::Program);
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
  owner_.count(1, 0, 1);
  if (mysql_stmt_execute(stmt_)) owner_.failstmt(stmt_);
  return st;
}

// A kept statement runs to its end: the connection frees none while it runs (a store's write
// before the unit it begins may let the kept statements go), only once its run is over.
struct SqlStatement::running {
  explicit running(SqlStatement& s) : s_(s) { ++s_.running_; }
  ~running() {
    SqlConnection& owner = s_.owner_;
    --s_.running_;
    owner.sweepretired();  // may free the statement: nothing of it is used after
  }
  running(const running&) = delete;
  running& operator=(const running&) = delete;
  SqlStatement& s_;
};

std::uint64_t SqlStatement::Execute(const std::vector<SqlParam>& params) {
  const running runs(*this);
  SqlSending st = run(params);
  st.rows = mysql_stmt_field_count(stmt_) > 0;
  if (st.rows) {
    mysql_stmt_store_result(stmt_);
    mysql_stmt_free_result(stmt_);
  }
  const std::uint64_t affected = mysql_stmt_affected_rows(stmt_);
  owner_.afterstatement(st);
  return affected;
}

SqlResult SqlStatement::Query(const std::vector<SqlParam>& params) {
  const running runs(*this);
  SqlSending st = run(params);
  st.rows = mysql_stmt_field_count(stmt_) > 0;
  MYSQL_RES* meta = mysql_stmt_result_metadata(stmt_);
  if (!meta) {
    owner_.afterstatement(st);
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
  owner_.afterstatement(st);
  owner_.tolatin1(out);
  return out;
}

std::uint64_t SqlStatement::InsertId() const { return mysql_stmt_insert_id(stmt_); }
// ---- SqlConnection: connect and close ----

// The connection's own work (a read of its own, a give-back, a put-back): it begins no unit of
// the program, and a refusal due waits for a statement of the caller's.
struct SqlConnection::ownscope {
  explicit ownscope(SqlConnection& c) : c_(c) { ++c_.ownwork_; }
  ~ownscope() { --c_.ownwork_; }
  ownscope(const ownscope&) = delete;
  ownscope& operator=(const ownscope&) = delete;
  SqlConnection& c_;
};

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

void SqlConnection::Connect(const SqlConnectParams& params) {
  // A new connection: nothing of an earlier session's is carried, neither what the program set
  // nor what the session owed it (a lost unit's refusal, a commit inside not told); a unit open
  // now goes with the session it stood on.
  if (tx_.Lost()) {
    tx_.EndLost();
    closehandle();  // what the server may still hold of it goes with its session
  } else if (!InTransaction()) {
    tx_.CommitTold();
  }
  session_.Fresh();
  connectsession(params);
}

void SqlConnection::Reconnect() {
  if (!hasparams_) throw SqlError(ClosedMessage);
  const SqlConnectParams p = params_;
  // A session that was lost is made again in the database the program had chosen (a USE of its
  // own included), not only the one it connected to.
  const std::string db = restoredue_ ? lostdatabase_ : std::string();
  // What the program set waits for the new session (kept across a connect that fails); what
  // the session held is named by the refusal of the first statement sent there.
  session_.Lost();
  connectsession(p);
  if (session_.WentDue())
    Log("The session with the server was made again without what the program held on it: " +
        session_.Went());
  if (!db.empty() && db != tosession(params_.Database)) SelectDatabase(ToText(db));
}

void SqlConnection::RestoreSession() {
  if (!Connected()) Reconnect();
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
  // time_zone and (MariaDB) every other variable, and each change of the session's state.
  // MariaDB skips the part for MySQL 5.7 and later and runs its own.
  const std::string tracking = std::string(", session_track_state_change=ON") +
                               ", session_track_system_variables='" + TrackedVariables;
  const std::string initcommand = "SET SESSION sql_mode='" + SqlMode() + "'" + "/*!50700 " +
                                  tracking + "' */" +
                                  "/*M!100200 , session_track_state_change=ON"
                                  ", session_track_system_variables='*' */";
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
    const unsigned int noinfile = 0;
    mysql_options(h, MYSQL_OPT_LOCAL_INFILE, &noinfile);
  }
  // A transaction of an earlier session ended with it; nothing of it is on this one.
  if (tx_.SeenOpen()) tx_.Ended(TransactionEnd::RolledBack);
  tx_.NotSeenOpen();
  tx_.SessionGone();
  tx_.NewSession();
  restoredue_ = false;
  mysql_ = h;
  sessionlost_ = false;
  const unsigned long version = mysql_get_server_version(h);
  mariadb_ = std::string_view(mysql_get_server_info(h)).find("MariaDB") != std::string_view::npos &&
             version >= 100200;
  tracksvariables_ = mariadb_ || (version >= 50700 && version < 100000);
  session_.SetSqlMode(SqlMode());
  // The program works as the session begins (the server's default, an init_connect) until it
  // sets autocommit itself.
  session_.Began(statusflag(h, SERVER_STATUS_AUTOCOMMIT));
  indexcache_.clear();
  procedures_.clear();
  ends_.reset();
}

void SqlConnection::Close() {
  restoredue_ = false;  // closed on purpose: not made again by itself
  // The program's own close ends what the session owed it: a lost unit's refusal, a commit inside
  // not told. A transaction open on it goes with the session: refused until the program ends it.
  if (tx_.Lost()) {
    tx_.EndLost();
  } else {
    if (!InTransaction()) tx_.CommitTold();
    losewithsession("closed");
  }
  // What the session held the program let go with it; what it set comes back with the next
  // Reconnect.
  session_.Closed();
  closehandle();
}

void SqlConnection::closehandle() {
  dropkept();  // before the session they belong to
  ends_.reset();
  witness_.reset();
  if (mysql_) mysql_close(mysql_);
  mysql_ = nullptr;
  sessionlost_ = false;
  tx_.MarkUnit(false);
  indexcache_.clear();
  procedures_.clear();
}

bool SqlConnection::Connected() const { return mysql_ != nullptr && !sessionlost_; }

st_mysql* SqlConnection::handle() const {
  // Nothing of the statement goes out.
  if (!mysql_) throw SqlError(ClosedMessage, SqlOutcome::NotRun);
  if (sessionlost_)
    throw SqlError("MySQL server has gone away: the session was lost", SqlOutcome::NotRun,
                   SqlErrServerGone, "HY000");
  return mysql_;
}

void SqlConnection::restorebefore(bool beside) {
  if (restorelost_ && restoredue_ && (beside || !tx_.Lost()) && hasparams_ && !Connected()) {
    Reconnect();  // raises while the server cannot be reached; tried again at the next statement
    Log("The session with the server was made again after it was lost");
  }
  applygiveback();
}

void SqlConnection::checksession() {
  if (!mysql_ || sessionlost_) return;
  const my_socket socket = mysql_get_socket(mysql_);
  if (socket > static_cast<my_socket>(INT_MAX)) return;  // none (the connector's -1)
  // No answer is due: anything the line holds now (its end, a reset, a farewell packet) says
  // the server has let the session go.
  pollfd p{static_cast<int>(socket), POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, 0) <= 0 || (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) == 0) return;
  tx_.BeforeRequest(serverintransaction(), InTransaction());
  tx_.Sent({});
  asked_ = {};
  const bool told = tx_.Told();
  (void)noted(SqlError(EndedWhileIdleMessage, SqlErrServerGone, "HY000"), false);
  // Nothing of this reached the program: a unit lost here is told by the refusal of its next
  // statement (a START included).
  if (!told) tx_.NotTold();
  Log(std::string("The server ended the session while it was idle") +
      (tx_.LostWithSession() ? ", and the transaction open on it with it" : ""));
}

// ---- Failures and the transaction ----

void SqlConnection::fail(st_mysql* h) {
  throw noted(makeerror(mysql_errno(h), mysql_error(h), mysql_sqlstate(h)));
}

void SqlConnection::failstmt(st_mysql_stmt* s) {
  throw noted(makeerror(mysql_stmt_errno(s), mysql_stmt_error(s), mysql_stmt_sqlstate(s)));
}

void SqlConnection::sessiongone(bool open, const asked* inflight) {
  if (!sessionlost_ && mysql_) {
    lostdatabase_ = schemaof(mysql_);
    restoredue_ = true;
  }
  sessionlost_ = true;
  tx_.MarkUnit(false);
  ends_.reset();
  witness_.reset();
  marker_.reset();
  // Nothing of it is left on the server: ended by the end the text asked for, else lost with
  // the session, whoever began it, refused until the caller ends it (sqltransaction.h).
  tx_.GoneInFlight(open);
  // What the program set waits to be given back, a setting asked for in flight as it was asked
  // (so what the library counted, an end by SET autocommit = 1 say, is what the server does);
  // what the session held, to be named.
  session_.Lost();
  if (inflight) session_.AskedInFlight(inflight->assigns, inflight->values, inflight->autocommit);
}

// The session as the server has it: a failure with a lost-session number means the server no
// longer holds it, and a transaction open on it is gone with it (the server rolled it back). A
// COMMIT or ROLLBACK that fails so has ended its transaction either way. Any other failure of a
// statement the server ran inside an open transaction is read for what it did to the
// transaction (sqltransaction.h): one whose work is not seen by the counts of ends around it
// (witnessed), any other by whether the server still holds the transaction.
SqlError SqlConnection::noted(SqlError e, bool sent) {
  // What the statement asked of the settings, and the counts it is to be compared with, are its
  // own.
  const asked inflight = std::exchange(asked_, asked{});
  const std::optional<witnessing> w = std::exchange(witness_, std::nullopt);
  if (!mysql_) return e;
  const int code = e.Code();
  const SqlFailure failure = sqlfailureof(code);
  // Open before the request, or opened by a statement of its batch that went through (the
  // connector may forget the status when the line breaks). What a statement whose work is not
  // seen showed open before it failed (with rows it returned) is no unit of the program's: the
  // server is asked below.
  const bool seen = tx_.SentSeen();
  const bool open = !sessionlost_ && (tx_.OpenBefore() || (seen && serverintransaction()));
  // What was read or written in it before may have changed with the failure.
  if (open) tx_.Failed();
  const bool lostbefore = tx_.Lost();
  auto read = [&]() -> SqlError {
    if (failure == SqlFailure::SessionLost) {
      SqlError out = sent ? SqlError(e.what() + std::string(LostWhileRunning), SqlOutcome::Lost,
                                     code, e.SqlState())
                          : SqlError(e.what(), SqlOutcome::NotRun, code, e.SqlState());
      sessiongone(open, sent ? &inflight : nullptr);
      return out;
    }
    // Errors of the client library never reached the server; a COMMIT or ROLLBACK that fails
    // ends what it ends.
    if (tx_.Lost() || tx_.EndInFlight() || code <= 0 || failure == SqlFailure::ClientSide) return e;
    // A statement whose work is not seen, inside a unit or with autocommit off: the counts of
    // ends around it say what it did to the unit.
    if (w) {
      const std::optional<SqlError> told = witnessed(*w, &e);
      // A unit the server shows open after it, begun since it ended the program's, is not the
      // program's where it works in autocommit (Unasked), as after an answer that went well.
      if (!sessionlost_ && !tx_.Lost()) tx_.Answered(InTransaction(), false);
      return told.value_or(e);
    }
    if (!open) {
      // Outside any unit such a statement may have left one open (Unasked): the failure's answer
      // carries no status, and an earlier one's (rows it returned) is not what stands after it,
      // so the server is asked, unless what ran can open none.
      if (!seen && !tx_.SentInert() && ownwork_ == 0 && serverholds().value_or(false)) tx_.Answered(true, false);
      // Such a statement (a lone CALL in autocommit) may have committed the first part of its
      // work before the deadlock took the rest: what it did is not known.
      if (failure == SqlFailure::Deadlock && !seen)
        return SqlError(e.what() + std::string(PartNotKnown), SqlOutcome::Lost, code, e.SqlState());
      return e;
    }
    // The server undid the unit: rolled back, unless a statement whose work was not seen and
    // that no count of ends covered may have committed a part of it.
    if (failure == SqlFailure::Deadlock) {
      losetransaction(undone(e), false, tx_.MayHaveCommitted());
      return e;
    }
    // An inert statement refused alone leaves the transaction as it was; any other failure does
    // not tell (a lock wait timeout ends the transaction only where the server rolls back on it;
    // a statement that is not inert may have ended it before it failed): the server is asked.
    const bool inert = tx_.SentInert();
    if (inert && failure == SqlFailure::StatementOnly) return e;
    const std::optional<bool> held = serverholds();
    if (sessionlost_) return e;  // lost while asked: the transaction went with the session
    if (held && *held) return e;  // it stands
    if (held && !inert) {
      // A failure for a passing reason (a lock wait, the lock table full, a number not known)
      // may be the server rolling the transaction back, and a statement that is not inert may as
      // well have ended it before it failed. Which is not known, the failure and the ticket say
      // so, and nothing more runs in it until the program ends it.
      const TransactionEnd how = tx_.Counted();
      if (failure == SqlFailure::Passing || how == TransactionEnd::Unknown) {
        losetransaction(e, false, true);
        return e;
      }
      // A statement read whole and refused for good ended the transaction before it failed (one
      // that commits implicitly committed it before it ran): counted as an answered end is.
      Log(std::string(how == TransactionEnd::Committed
                          ? "The transaction was committed by a statement that then failed: "
                          : "The transaction was ended by a statement that then failed: ") +
          e.what());
      tx_.MarkUnit(false);
      tx_.Ended(how);
      tx_.NotSeenOpen();
      return e;
    }
    // The server undid it (an inert statement's failure can only roll it back), or cannot tell.
    losetransaction(held || inert ? undone(e) : e, !held, (!held && !inert) || tx_.MayHaveCommitted());
    return e;
  };
  const SqlError out = read();
  // Autocommit as the server showed it last: the program's where its own words set it (a batch's
  // SET before the statement that failed).
  if (mysql_ && !sessionlost_)
    autocommitshown(session_, mysql_, contains(inflight.assigns, "autocommit"), inflight.by);
  // A transaction this failure took with it is lost, whatever the number says of the statement:
  // rolled back, or its end not known, as the transaction's state says it.
  if (!lostbefore && tx_.Lost()) {
    tx_.Tell();
    return SqlError(out.what(), tx_.LostError().Outcome(), out.Code(), out.SqlState());
  }
  return out;
}

std::optional<bool> SqlConnection::serverholds() {
  MYSQL* h = mysql_;
  const bool open = serverintransaction();
  count(1, 0, 1);
  static constexpr std::string_view Ask = "SELECT @@in_transaction";
  std::optional<bool> out;
  if (mysql_real_query(h, Ask.data(), static_cast<unsigned long>(Ask.size())) == 0) {
    if (MYSQL_RES* res = mysql_store_result(h)) {
      if (MYSQL_ROW row = mysql_fetch_row(res); row && row[0]) out = std::strcmp(row[0], "0") != 0;
      mysql_free_result(res);
    }
  }
  if (!out) {
    if (sessionlosterror(mysql_errno(h))) sessiongone(open);
    Log(std::string("Cannot ask the server whether it holds a transaction: ") + mysql_error(h));
  }
  return out;
}

namespace {

// The read of a unit's marker: there (1) or gone (0).
std::string markerread(const std::string& table, const std::string& token) {
  return "SELECT COUNT(*) FROM " + table + " WHERE Token = '" + token + "'";
}

}  // namespace

void SqlConnection::markunit() {
  if (marker_ && marker_->serial == TransactionSerial() && InTransaction()) return;
  if (MarkersRefused()) return;
  const std::string table = MarkTableSql();
  if (table.empty()) return;
  // A unit's marker is told from an apply's by its first letter (a token's digits are hex).
  const std::string token = "u" + sqlapplytoken().substr(1);
  {
    ownscope own(*this);
    try {
      // Never waits: a table another holds leaves the unit to the counts alone.
      Library().Execute("SET STATEMENT lock_wait_timeout = 0, innodb_lock_wait_timeout = 0 FOR INSERT INTO " + table +
                        " (Token, Made) VALUES ('" + token + "', NOW())");
    } catch (const SqlError& e) {
      // Lost: the program's statement was not sent; undone by the server as the marker was
      // refused (a server that rolls back on a lock wait): the unit is lost, told as such.
      if (tx_.Lost()) throw;
      if (!Connected())
        throw SqlError(std::string(e.what()) + "; the statement was not run", SqlOutcome::NotRun, e.Code(),
                       e.SqlState());
      if (sqlnosuchtable(e.Code()) || sqlfailureof(e.Code()) == SqlFailure::Refused)
        refusemarks(e.what());
      else
        Log(std::string("The unit's marker could not be written (") + e.what() +
            "): how a procedure ends this unit is read by the session's counts alone");
      return;
    }
  }
  marker_ = unitmarker{TransactionSerial(), token, table};
}

void SqlConnection::sendwatched(const statement& st) {
  MYSQL* h = mysql_;
  const bool before = !witness_->before;
  const std::string mark =
      witness_->marked ? markerread(marker_->table, marker_->token) : std::string();
  auto send = [&](std::string_view q) {
    return mysql_send_query(h, q.data(), static_cast<unsigned long>(q.size())) == 0;
  };
  // The reads go out with the statement, each a request of its own, and their answers are read
  // in turn: statements more, no round trip more.
  count((before ? 1 : 0) + 1 + (mark.empty() ? 0 : 1), 0, 0);
  if (before && !send(EndsQuery)) fail(h);
  if (!send(st.bytes)) {
    const SqlError e = makeerror(mysql_errno(h), mysql_error(h), mysql_sqlstate(h));
    // The read's answer is still due when the statement could not be sent on a live session.
    if (before && e.Outcome() != SqlOutcome::Lost && mysql_read_query_result(h) == 0)
      if (MYSQL_RES* res = mysql_store_result(h)) mysql_free_result(res);
    witness_.reset();
    throw noted(e);
  }
  witness_->pending = send(EndsQuery) && (mark.empty() || send(mark));
  if (before) {
    if (mysql_read_query_result(h) == 0) {
      if (MYSQL_RES* res = mysql_store_result(h)) {
        std::uint64_t counts[4];
        if (endsrows(res, counts)) witness_->before = endcounts{counts[0], counts[1], counts[2], counts[3]};
        mysql_free_result(res);
      }
    } else if (sessionlosterror(mysql_errno(h))) {
      fail(h);  // the statement may have run
    } else {
      Log(std::string("Cannot read the session's counts of ends: ") + mysql_error(h));
    }
  }
  // The statement's answer, as a request of its own would have it.
  if (mysql_read_query_result(h) != 0) fail(h);
}

std::optional<SqlConnection::endsread> SqlConnection::readafter(const witnessing& w) {
  MYSQL* h = mysql_;
  const std::string mark = w.marked && marker_ ? markerread(marker_->table, marker_->token) : std::string();
  const bool open = w.open || serverintransaction();
  auto lost = [&]() -> std::optional<endsread> {
    if (sessionlosterror(mysql_errno(h))) sessiongone(open);
    Log(std::string("Cannot read the session's counts of ends: ") + mysql_error(h));
    return std::nullopt;
  };
  if (!w.pending) {
    count(mark.empty() ? 1 : 2, 0, 1);
    if (mysql_send_query(h, EndsQuery, static_cast<unsigned long>(std::strlen(EndsQuery))) != 0) return lost();
    if (!mark.empty() && mysql_send_query(h, mark.data(), static_cast<unsigned long>(mark.size())) != 0)
      return lost();
  }
  endsread out;
  bool counted = false;
  if (mysql_read_query_result(h) != 0) {
    if (sessionlosterror(mysql_errno(h))) return lost();
    Log(std::string("Cannot read the session's counts of ends: ") + mysql_error(h));
  } else if (MYSQL_RES* res = mysql_store_result(h)) {
    std::uint64_t counts[4];
    counted = endsrows(res, counts);
    if (counted) out.counts = {counts[0], counts[1], counts[2], counts[3]};
    mysql_free_result(res);
  }
  // As the statement left the session: the read of the counts touches no transaction.
  out.intransaction = serverintransaction();
  bool commitread = false;
  if (!mark.empty()) {
    if (mysql_read_query_result(h) != 0) {
      if (sessionlosterror(mysql_errno(h))) return lost();
      Log(std::string("Cannot read the unit's marker: ") + mysql_error(h));
    } else if (MYSQL_RES* res = mysql_store_result(h)) {
      if (MYSQL_ROW row = mysql_fetch_row(res); row && row[0]) out.marked = std::strcmp(row[0], "0") != 0;
      mysql_free_result(res);
    }
    // With autocommit off the marker's read began a transaction where the statement left none:
    // it holds nothing, and is ended at once.
    if (!out.intransaction && serverintransaction()) {
      commitread = true;
      count(1, 0, 1);
      if (mysql_real_query(h, "COMMIT", 6) != 0) {
        if (sessionlosterror(mysql_errno(h))) return lost();
        Log(std::string("Cannot end the read of the unit's marker: ") + mysql_error(h));
      }
    }
  }
  if (!counted) {
    Log("Cannot read the session's counts of ends: the server gave none");
    ends_.reset();
    return std::nullopt;
  }
  // The counts carried to the next statement watched; a COMMIT sent since moved them.
  ends_ = commitread ? std::nullopt : std::optional<endcounts>(out.counts);
  return out;
}

std::optional<SqlError> SqlConnection::witnessed(const witnessing& w, const SqlError* failure) {
  const std::optional<endsread> after = readafter(w);
  // Lost while read: the unit went with its session, its end not known (the statement may have
  // ended it).
  if (sessionlost_) return std::nullopt;
  const bool known = after && w.before;
  std::uint64_t commits = 0, rollbacks = 0;
  if (known) {
    commits = after->counts.commits - w.before->commits + after->counts.implicit - w.before->implicit;
    rollbacks = after->counts.rollbacks - w.before->rollbacks;
  }
  // Autocommit turned on where it was off commits what was open; no count says so.
  if (!w.autocommit && Autocommit()) ++commits;
  const bool quiet = commits == 0 && rollbacks == 0;
  const SqlFailure kind = failure ? sqlfailureof(failure->Code()) : SqlFailure::Passing;
  // No transaction stands after it where one stood before it or it counted an end.
  const bool went = after && !after->intransaction && (w.open || !quiet);
  // Only a maintenance statement's count moved: the unit goes on where it plainly stands (in
  // autocommit before and after it, and open: a new one would have taken a counted START);
  // elsewhere its end is not known.
  const std::uint64_t maybes = known ? after->counts.maybe - w.before->maybe : 0;
  const bool unsure = quiet && maybes > 0 && !(w.autocommit && Autocommit() && after->intransaction);
  // The unit's marker, where one was read: gone, the unit was rolled back (by the server, a
  // deadlock or a lock wait a handler caught, or by the statement's own ROLLBACK), whatever the
  // counts say; there, nothing rolled it back, and an end counted or seen committed it.
  const std::optional<bool> kept = after ? after->marked : std::nullopt;
  bool undid = false;
  TransactionEnd how = TransactionEnd::Unknown;
  if (kept) {
    if (*kept && quiet && !went && !unsure) return std::nullopt;  // it goes on
    // Failed as the server rolled it back (a deadlock, a lock wait): lost until the program ends
    // it, as it is after its own rollback.
    undid = failure && !*kept && kind != SqlFailure::StatementOnly && kind != SqlFailure::Refused;
    // Gone, the transaction that held it was rolled back; a commit counted after that committed
    // a part of what the program takes for its unit (a procedure that did its work again).
    how = !*kept ? (commits > 0 ? TransactionEnd::Unknown : TransactionEnd::RolledBack)
          : commits == 0 && rollbacks > 0 ? TransactionEnd::Unknown
          : unsure                         ? TransactionEnd::Unknown
                                           : TransactionEnd::Committed;
  } else {
    // Without a marker the counts alone tell. On a failure that is no refusal of one statement,
    // the server may have rolled back what was open then (a lock wait where the server rolls
    // back on it; a deadlock always did); on an answer that went well with no end counted,
    // something ended the unit that no count names. A commit counted in autocommit leaves
    // nothing open after it: that is no rollback.
    const bool explained = w.autocommit && commits > 0;
    undid = failure && (kind == SqlFailure::Deadlock ||
                        (went && !explained && kind != SqlFailure::StatementOnly && kind != SqlFailure::Refused));
    if (known && quiet && !unsure && !undid && !went) return std::nullopt;  // it goes on
    // Only commits: committed; only rollbacks: rolled back; anything else: not known. Rolled
    // back counts as such only where nothing of the unit may have been committed.
    if (known && commits > 0 && rollbacks == 0 && !undid)
      how = TransactionEnd::Committed;
    else if (known && commits == 0 && (rollbacks > 0 || undid) && !tx_.MayHaveCommitted())
      how = TransactionEnd::RolledBack;
  }
  const int code = failure ? failure->Code() : 0;
  const std::string sqlstate = failure ? failure->SqlState() : std::string();
  const std::string why = failure ? std::string(": ") + failure->what() : std::string();
  // What the server holds after it (its own START, or with autocommit off what it ran after its
  // end) is undone with the unit where the unit is lost; after a commit it is the program's unit
  // going on.
  const bool holds = after && after->intransaction;
  const char* part = !known                          ? " (the session's counts of ends could not be read)"
                     : kept && !*kept && commits > 0 ? ", which rolled it back and then committed work of its own"
                     : commits > 0 && rollbacks > 0 ? ", which committed a part of it and rolled back the rest"
                     : unsure                        ? " (a maintenance statement inside it may have committed it)"
                     : quiet && !undid               ? " in a way no count of ends names"
                     : commits > 0                   ? " after committing a part of it"
                                                     : " (a statement before it whose work was not seen may have committed a part of it)";
  if (undid || how != TransactionEnd::Committed) {
    // The server rolled back what was open (as the statement failed, or by its words or a
    // handler's): the unit is lost, gone only where nothing of it was committed, until the
    // program ends it (its ROLLBACK goes out where the server holds a transaction begun since).
    const std::string words =
        how == TransactionEnd::RolledBack
            ? (undid ? "The transaction was undone by the server in " : "The transaction was rolled back inside ") +
                  w.where
            : (undid ? "it was rolled back by the server in " : "it was ended inside ") + w.where + part;
    losetransaction(SqlError(words + why, code, sqlstate), holds, how != TransactionEnd::RolledBack);
    return failure ? std::optional<SqlError>(tx_.LostError()) : std::nullopt;
  }
  const std::string words = "The transaction was committed inside " + w.where + ": the unit ended there" + why;
  Log(words);
  const bool untold = tx_.CommittedInside() != nullptr;
  tx_.CommittedUnseen(SqlError(words, code, sqlstate), w.open || holds);
  if (!failure) return std::nullopt;
  // Told by the failure itself: a statement whose unit was committed inside it before it failed
  // did a part of its work only, and says so; its outcome is the server's error's (the session
  // stayed: nothing was lost with it). A commit inside an earlier statement, not told yet, stays
  // to be told at the program's end.
  if (!untold) tx_.CommitTold();
  return SqlError(words, failure->Outcome(), code, sqlstate);
}

// The server undid the transaction (or cannot tell whether it holds it: then rollbackdue).
void SqlConnection::losetransaction(const SqlError& reason, bool rollbackdue, bool notknown) {
  tx_.Undone(reason, rollbackdue, InTransaction(), notknown);
  // The connector keeps the status of the last answer that carried one, from before the
  // failure: the server holds no transaction now.
  if (!rollbackdue && mysql_) mysql_->server_status &= ~SERVER_STATUS_IN_TRANS;
  Log(reason.what());
}

void SqlConnection::losewithsession(const char* how) {
  if (!mysql_ || sessionlost_ || !serverintransaction() || tx_.Lost()) return;
  // Lost with the session whoever began it; one a procedure committed a part of is not known.
  const bool part = tx_.MayHaveCommitted();
  tx_.LostWithItsSession(part);
  if (tx_.SeenOpen()) tx_.Ended(part ? TransactionEnd::Unknown : TransactionEnd::RolledBack);
  tx_.NotSeenOpen();
  Log(std::string("The connection was ") + how + " while a transaction was open on it: " + tx_.LostError().what());
}

void SqlConnection::AbandonTransaction(const std::string& reason) {
  if (!InTransaction()) return;
  losetransaction(SqlError(reason), true);
}

bool SqlConnection::serverintransaction() const { return statusflag(mysql_, SERVER_STATUS_IN_TRANS); }

bool SqlConnection::InTransaction() const {
  return mysql_ && !sessionlost_ && !tx_.Lost() && serverintransaction();
}

bool SqlConnection::readsbeside(const sql::sqlfacts& f) {
  // Undone by the server with the session kept: beside it only where the server holds nothing
  // and the read opens nothing (autocommit).
  if (forself_ == 0 || !tx_.Lost() || !plainread(f)) return false;
  if (!tx_.LostWithSession()) return !tx_.RollbackDue() && Autocommit();
  restorebefore(true);
  return true;
}

void SqlConnection::RefuseLostTransaction() const {
  if (!tx_.Lost()) return;
  tx_.Tell();
  throw tx_.LostError();
}

bool SqlConnection::endslosttransaction(const statement& st) {
  if (!tx_.Lost()) return false;
  const sql::sqlfacts& f = st.facts;
  // A START TRANSACTION or BEGIN of the program's words, once the program was told, ends the
  // lost unit and begins the next (its end stays as it was counted); told the first time.
  if (st.end == sql::sqlend::start) {
    if (!tx_.Told()) RefuseLostTransaction();
    EndLostTransaction();
    return false;
  }
  // A rollback to a savepoint, like any other statement, is refused until the whole ROLLBACK; so
  // is a statement that commits implicitly (the library's own definitions among them).
  const bool bywords = f.end == sql::sqlend::commit || f.end == sql::sqlend::rollback;
  const sql::sqlend end = bywords ? f.end : asks(st);
  if (end != sql::sqlend::commit && end != sql::sqlend::rollback) return false;
  const SqlError reason = tx_.LostError();
  const bool notknown = tx_.EndNotKnown();
  // Nothing of a lost transaction whose end is known is on the server: a ROLLBACK has nothing
  // left to undo, a COMMIT fails with the reason. When the server could not tell, the ROLLBACK
  // goes out (the caller's own, or in place of a COMMIT), so nothing of the transaction stays
  // open. A ROLLBACK that chains a new transaction or releases the session goes out too, so that
  // the caller's next statements run in the new transaction (a lost session fails it), and so
  // does one that runs others (what else it runs is the caller's). Of a transaction whose end is
  // not known, either end ends the state and fails saying so: it was neither rolled back nor
  // committed by it.
  if (!notknown && end == sql::sqlend::rollback &&
      (tx_.RollbackDue() || f.chain || f.release || !bywords)) {
    if (!tx_.RollbackDue() || Connected()) {
      tx_.Forget();
      return false;
    }
  }
  EndLostTransaction();
  if (end == sql::sqlend::commit || notknown) {
    // A releasing end fails with the reason and still ends the session it was asked to.
    if (f.release && Connected()) {
      try {
        Library().Execute("ROLLBACK RELEASE");
      } catch (const SqlError& e) {
        Log(std::string("ROLLBACK RELEASE after an undone transaction failed: ") + e.what());
      }
    }
    throw reason;
  }
  return true;
}

void SqlConnection::EndLostTransaction() {
  if (!tx_.Lost()) return;
  const bool send = tx_.RollbackDue() && Connected();
  tx_.EndLost();
  if (!send) return;
  try {
    Library().Execute("ROLLBACK");
  } catch (const SqlError& e) {
    Log(std::string("ROLLBACK of an undone transaction failed: ") + e.what());
  }
}

// ---- Borrowers and the library's own units ----

void SqlConnection::Lend(SqlBorrower* b) {
  if (b && std::find(borrowers_.begin(), borrowers_.end(), b) == borrowers_.end())
    borrowers_.push_back(b);
}

void SqlConnection::Unlend(SqlBorrower* b) {
  borrowers_.erase(std::remove(borrowers_.begin(), borrowers_.end(), b), borrowers_.end());
}

SqlConnection::ForItself::~ForItself() {
  if (c_.forself_ == 1 && !open_ && c_.TransactionLost()) {
    try {
      c_.EndLostTransaction();
    } catch (const std::exception& e) {
      c_.Log(std::string("The library's own lost transaction could not be ended: ") + e.what());
    }
  } else if (c_.forself_ == 1 && !open_ && !c_.Autocommit() && c_.InTransaction()) {
    try {
      c_.Library().Execute("COMMIT");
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
  if (first.empty()) return Library().Execute("START TRANSACTION");
  return Library().ExecuteBatch("START TRANSACTION; " + std::string(first));
}

void SqlConnection::beforeunit() {
  if (borrowers_.empty() || ownwork_ > 0 || forself_ > 0 || startingown_) return;
  ForItself own(*this);
  const std::vector<SqlBorrower*> borrowers = borrowers_;
  for (SqlBorrower* b : borrowers) {
    if (std::find(borrowers_.begin(), borrowers_.end(), b) == borrowers_.end()) continue;
    try {
      b->WriteBeforeUnit();
    } catch (const SqlError& e) {
      throw SqlError(std::string(e.what()) + "; the statement was not run", SqlOutcome::NotRun,
                     e.Code(), e.SqlState());
    }
  }
}

// ---- Sending ----

sql::sqlreading SqlConnection::reading() const {
  sql::sqlreading how;
  how.latin1 = SessionCharacterSet() == CharacterSet();
  how.serverversion = mysql_ ? mysql_get_server_version(mysql_) : 0;
  how.nobackslashescapes = NoBackslashEscapes();
  how.ansiquotes = AnsiQuotes();
  return how;
}

SqlConnection::statement SqlConnection::readtext(std::string_view sql, bool batch) {
  // A session the server ended while idle is known before the caller's ROLLBACK is read.
  checksession();
  restorebefore();
  const std::string bytes = tosession(sql);
  statement st = fromfacts(sql::readstatement(bytes, reading()));
  st.bytes = bytes;
  st.batch = batch;
  return st;
}

SqlConnection::statement SqlConnection::fromfacts(sql::sqlfacts facts) {
  statement st;
  st.assigns = facts.assigns;
  st.unreported = facts.unreported;
  st.scopes = facts.scopes;
  st.leaves = facts.leaves;
  st.end = facts.end;
  st.inert = facts.inert;
  st.opaqueend = facts.opaqueend;
  // Read from the statement's own copies from here on.
  st.savepoints = std::move(facts.savepoints);
  st.values = std::move(facts.values);
  st.facts = std::move(facts);
  return st;
}

SqlTransaction::Sending SqlConnection::sending(const statement& st) const {
  SqlTransaction::Sending s;
  s.end = st.end;
  s.asks = asks(st);
  s.statements = std::max<std::size_t>(1, st.facts.statements);
  s.batch = st.batch;
  s.inert = st.inert;
  s.seen = st.seen;
  s.opaqueend = st.opaqueend;
  s.savepoints = st.savepoints;
  s.savepointsinside = st.savepointsinside || st.unknown;
  // A unit it opens is the program's where its words begin one or autocommit off is its way.
  s.unasked = session_.ProgramAutocommit() && !(st.seen && (st.facts.opensunit || st.facts.chain));
  if (!st.seen) s.where = unseenname(st);
  return s;
}

void SqlConnection::beforesend(statement& st, bool prepared, std::string_view trace, Door door) {
  // The library's own SET of the session's settings (a give-back, a script's put-back) touches
  // no transaction: a lost one does not refuse it.
  const bool ownsettings = ownwork_ > 0 && st.facts.first == "SET" && !contains(st.assigns, "autocommit");
  const bool beside = readsbeside(st.facts);
  if (!ownsettings && !beside) RefuseLostTransaction();
  handle();
  refuseheldlost(door);
  if (!st.batch && st.facts.statements > 1)
    throw SqlError("Several statements in one text are refused; each is sent on its own");
  // A unit the program did not begin (sqltransaction.h, Unasked), or autocommit other than it
  // set where no unit of its stands: no write runs until an answer to the program's words shows
  // that unit ended or autocommit as it set it.
  if (ownwork_ == 0 && !writesnothing(st.facts)) {
    const sql::sqlend words = asksof(st.facts) != sql::sqlend::none ? asksof(st.facts) : st.facts.end;
    const bool ends = door == Door::Program &&
                      (contains(st.facts.assigns, "autocommit") || words == sql::sqlend::commit ||
                       words == sql::sqlend::rollback || words == sql::sqlend::start);
    const std::string* unit = InTransaction() ? tx_.Unasked() : nullptr;
    const bool autocommit = (unit || !InTransaction()) && Autocommit() != session_.ProgramAutocommit();
    if (!ends && (unit || autocommit)) {
      const std::string set = std::string("set autocommit (SET autocommit = ") +
                              (session_.ProgramAutocommit() ? "1)" : "0)");
      throw SqlError((unit ? "A unit " + *unit +
                                 " left open is not the program's: the program is to end it (COMMIT or ROLLBACK)" +
                                 (autocommit ? " and " + set : std::string())
                           : "Autocommit left " + std::string(Autocommit() ? "on" : "off") + " by " +
                                 (session_.AutocommitChangedBy().empty() ? std::string("the server")
                                                                        : session_.AutocommitChangedBy()) +
                                 " is not the program's: the program is to " + set) +
                         "; the statement was not run",
                     SqlOutcome::NotRun);
    }
  }
  // A unit of the program that begins with this statement begins with nothing held.
  if (st.facts.opensunit || (!Autocommit() && !InTransaction() && !tx_.Lost())) beforeunit();
  resolve(st);
  onlyscoped(st);
  st.seen = !st.unknown && st.procedure.empty();
  // After a commit inside a statement whose work is not seen, not told yet, the program's ROLLBACK
  // is sent (so nothing of what the server holds since stays open) and fails with its words; its
  // COMMIT or START tells it.
  if (const SqlError* committed = tx_.CommittedInside(); committed && door == Door::Program && ownwork_ == 0) {
    sql::sqlend end = asks(st);
    // A SET autocommit = 1 of a program that works in autocommit ends nothing it knows of: it
    // commits only what autocommit left off unasked let stand.
    if (st.facts.autocommit && session_.ProgramAutocommit()) end = sql::sqlend::none;
    if (end == sql::sqlend::none) end = st.facts.end == sql::sqlend::none ? st.end : st.facts.end;
    if (end == sql::sqlend::commit || end == sql::sqlend::start) tx_.CommitTold();
    if (end == sql::sqlend::rollback) {
      const SqlError e(std::string(committed->what()) + "; the ROLLBACK could not undo it", SqlOutcome::Refused,
                       committed->Code(), committed->SqlState());
      tx_.CommitTold();
      Through(*this, door).Execute(std::string("ROLLBACK") + (st.facts.chain ? " AND CHAIN" : "") +
                                   (st.facts.release ? " RELEASE" : ""));
      throw e;
    }
  }
  // A statement whose work is not seen and that may end the unit (a procedure whose body may,
  // or cannot be read), inside a unit or with autocommit off, is watched: the session's counts
  // of ends and the unit's marker are read around it. The marker goes in before the unit's first
  // such statement or savepoint of the program's (so no undo to a savepoint takes it). The
  // counts before it are the last read while nothing sent since could have moved them; else, on
  // the text path, read with it, and on a prepared statement's read now.
  const bool programs = ownwork_ == 0 && forself_ == 0 && !startingown_;
  const bool unit = !tx_.Lost() && (InTransaction() || !Autocommit());
  st.witness = !st.seen && !st.inert && unit;
  const bool savepoint = st.savepointsinside ||
                         std::any_of(st.savepoints.begin(), st.savepoints.end(), [](const sql::sqlsavepoint& p) {
                           return p.kind == sql::sqlsavepoint::make && p.name.rfind("jarlib$", 0) != 0;
                         });
  if (programs && unit && (st.witness || savepoint)) {
    markunit();
    // A savepoint of the program's before the unit's marker: an undo to it would take a marker
    // written after it away, so none is written in this unit (the counts alone tell).
    if (savepoint && !(marker_ && marker_->serial == TransactionSerial())) marker_ = unitmarker{TransactionSerial(), {}, {}};
  }
  if (st.witness && !ends_ && (prepared || st.batch)) {
    tx_.Sent({});  // nothing of the statement is out yet
    (void)readafter(witnessing{std::nullopt, Autocommit(), InTransaction(), std::string(), false, false});
  }
  // A read of its own met a loss: the statement is not sent.
  if (!ownsettings && !beside) RefuseLostTransaction();
  handle();
  tx_.BeforeRequest(serverintransaction(), InTransaction());
  warnings_.clear();
  // A script's statement that may change the session: its end puts the session back.
  if (scripts_ > 0 && !prepared && !st.batch && !st.facts.plain) ++unplain_;
  // What the text does to an open transaction when it runs; counted once the answer says it ran
  // (a statement the server refuses ends nothing). With autocommit off a statement sent for the
  // program while none is open begins its unit.
  SqlTransaction::Sending sent = sending(st);
  // So does a START or BEGIN of its words (the program goes on in the unit it believes begun). A
  // statement whose work the library cannot see begins none in autocommit: lost in flight, what
  // it may have begun went with the session (one its answer shows open is the program's).
  sent.beginsunit = programs && !InTransaction() && !tx_.Lost() &&
                    (!Autocommit() || st.end == sql::sqlend::start);
  tx_.Sent(std::move(sent));
  witness_ = st.witness
                 ? std::optional<witnessing>(witnessing{
                       ends_, Autocommit(), InTransaction(), unseenname(st),
                       marker_ && !marker_->token.empty() && marker_->serial == TransactionSerial() && InTransaction(),
                       false})
                 : std::nullopt;
  // A statement that is not inert may move the counts: read again when next needed (after
  // one whose work is not seen, they are).
  if (!st.inert) ends_.reset();
  // The settings it asks for, in case the session goes while it is out (autocommit by its words).
  asked_ = {st.assigns, st.values, st.facts.autocommit, autocommitby(st)};
  if (!st.seen) std::erase(asked_.assigns, "autocommit");
  if (tracer_ && !trace.empty()) tracer_(std::string(trace));
  if (!prepared && st.facts.defines) {
    indexcache_.clear();
    dropkept();
    procedures_.clear();
  }
}

void SqlConnection::runtext(statement& st, std::string_view sql, Door door) {
  beforesend(st, false, sql, door);
  MYSQL* h = mysql_;
  count(1, 0, 1);
  if (st.witness) {
    sendwatched(st);
    return;
  }
  if (mysql_real_query(h, st.bytes.data(), static_cast<unsigned long>(st.bytes.size())) != 0) fail(h);
}

std::uint64_t SqlConnection::execute(std::string_view sql, Door door) {
  statement st = readtext(sql, false);
  const bool lost = tx_.Lost();
  if (endslosttransaction(st)) return 0;
  // A ROLLBACK that chains or releases ended the lost state and goes out: on a session made
  // again when the lost one is to be.
  if (lost && !tx_.Lost()) restorebefore();
  const bool ends = st.facts.end == sql::sqlend::commit || st.facts.end == sql::sqlend::rollback;
  if (ends) tx_.MarkUnit(false);
  // An undo to a savepoint made before a commit inside a procedure finds it gone with the unit.
  const SqlError* inside = tx_.CommittedInside();
  const std::optional<std::string> committed = inside && st.facts.end == sql::sqlend::tosavepoint
                                                   ? std::optional<std::string>(inside->what())
                                                   : std::nullopt;
  std::uint64_t affected = 0;
  try {
    runtext(st, sql, door);
    affected = statementcount(mysql_, [this](MYSQL* h) { fail(h); });
  } catch (const SqlError& e) {
    if (!committed || e.Code() != SavepointGone || !Connected()) throw;
    // The undo cannot reach before that commit: what the server holds since ends, and the
    // program is told why.
    tx_.CommitTold();
    try {
      Library().Execute("ROLLBACK");
    } catch (const SqlError& r) {
      Log(std::string("ROLLBACK after an undo past a commit inside a procedure failed: ") + r.what());
    }
    throw SqlError(*committed + "; the ROLLBACK TO SAVEPOINT could not undo it", SqlOutcome::Refused, e.Code(),
                   e.SqlState());
  }
  afterstatement(st);
  // The caller let the session go (COMMIT or ROLLBACK ... RELEASE): closed on purpose, it is
  // not made again behind the caller's back.
  if (ends && st.facts.release) {
    sessionlost_ = true;
    restoredue_ = false;
    session_.Lost();
  }
  return affected;
}

// The session runs one statement per request. A batch turns the server's multi-statement
// option on for its own request and off after it: the three requests go out together and
// their answers are read in order, so the batch still costs one round trip. Every answer is
// read, whatever fails, so that the session stays in step.
std::uint64_t SqlConnection::executebatch(std::string_view sql, Door door) {
  {
    // A batch that runs a statement whose work is not seen (a CALL, an EXECUTE) runs as the same
    // statements sent one by one, each watched as it would be alone.
    sql::sqlreading how = reading();
    how.latin1 = false;
    const sql::sqlfacts f = sql::readstatement(sql, how);
    if (f.runsother && f.statements > 1) {
      std::uint64_t affected = 0;
      bool ran = false;
      for (const std::string_view one : sql::splitstatements(sql, how)) {
        try {
          affected = execute(one, door);
          ran = true;
        } catch (const SqlError& e) {
          // What ran before it is not undone: the batch is no batch the server did not run.
          if (!ran || e.Outcome() != SqlOutcome::NotRun) throw;
          throw SqlError(std::string(e.what()) + "; the statements before it in the batch ran", SqlOutcome::Refused,
                         e.Code(), e.SqlState());
        }
      }
      return affected;
    }
  }
  statement st = readtext(sql, true);
  beforesend(st, false, sql, door);
  MYSQL* h = mysql_;
  count(1, 0, 1);
  if (!sendoption(h, MYSQL_OPTION_MULTI_STATEMENTS_ON)) fail(h);
  if (mysql_send_query(h, st.bytes.data(), static_cast<unsigned long>(st.bytes.size())) != 0 ||
      !sendoption(h, MYSQL_OPTION_MULTI_STATEMENTS_OFF)) {
    const SqlError e = makeerror(mysql_errno(h), mysql_error(h), mysql_sqlstate(h));
    // The option answer is still due when the rest could not be sent on a live session.
    if (e.Outcome() != SqlOutcome::Lost) (void)mysql_net_read_packet(h);
    throw noted(e);
  }
  std::optional<SqlError> failure;
  auto note = [&] {
    if (!failure) failure = makeerror(mysql_errno(h), mysql_error(h), mysql_sqlstate(h));
  };
  auto lost = [&] { return failure && failure->Outcome() == SqlOutcome::Lost; };
  if (mysql_net_read_packet(h) == static_cast<unsigned long>(packet_error)) note();
  std::uint64_t affected = 0;
  if (!lost()) {
    if (mysql_read_query_result(h) != 0) {
      note();
    } else {
      for (;;) {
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
  if (!lost() && mysql_net_read_packet(h) == static_cast<unsigned long>(packet_error)) note();
  if (failure) throw noted(*failure);
  afterstatement(st);
  return affected;
}

SqlResult SqlConnection::query(std::string_view sql, Door door) {
  statement st = readtext(sql, false);
  runtext(st, sql, door);
  MYSQL* h = mysql_;
  if (mysql_field_count(h) == 0) {
    afterstatement(st);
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
  afterstatement(st);
  tolatin1(out);
  return out;
}

std::uint64_t SqlConnection::LastInsertId() const { return mysql_ ? mysql_insert_id(mysql_) : 0; }

std::unique_ptr<SqlStatement> SqlConnection::prepare(std::string_view sql, bool kept, Door door) {
  checksession();
  restorebefore();
  const std::string bytes = tosession(sql);
  sql::sqlfacts facts = sql::readstatement(bytes, reading(), true);
  if (!readsbeside(facts)) RefuseLostTransaction();
  MYSQL* h = handle();
  refuseheldlost(door);
  tx_.Sent({});
  asked_ = {};
  tx_.BeforeRequest(serverintransaction(), InTransaction());
  // A kept statement is traced at each execution, as a text statement would be.
  if (tracer_ && !kept) tracer_(std::string(sql));
  if (facts.defines) {
    indexcache_.clear();
    dropkept();
    procedures_.clear();
  }
  MYSQL_STMT* s = mysql_stmt_init(h);
  if (!s) fail(h);
  count(0, 1, 1);
  if (mysql_stmt_prepare(s, bytes.data(), static_cast<unsigned long>(bytes.size())) != 0) {
    const SqlError e = makeerror(mysql_stmt_errno(s), mysql_stmt_error(s), mysql_stmt_sqlstate(s));
    mysql_stmt_close(s);
    // A prepare runs nothing: lost with its session, the statement did not run.
    throw noted(e, false);
  }
  const int params = static_cast<int>(mysql_stmt_param_count(s));
  std::unique_ptr<SqlStatement> stmt(new SqlStatement(*this, s, params));
  if (kept) stmt->text_ = std::string(sql);
  stmt->library_ = door == Door::Library;
  stmt->facts_ = std::move(facts);
  return stmt;
}

SqlStatement& SqlConnection::prepared(std::string_view sql, Door door) {
  // A kept statement of a session the server has ended is prepared anew on the session made
  // again. Each door keeps its own.
  checksession();
  restorebefore();
  std::string key(door == Door::Library ? "L" : "P");
  key += sql;
  const auto it = prepared_.find(key);
  if (it != prepared_.end()) return *it->second;
  std::unique_ptr<SqlStatement> stmt = prepare(sql, true, door);
  if (prepared_.size() >= MaxPrepared) dropkept();
  return *prepared_.emplace(std::move(key), std::move(stmt)).first->second;
}

void SqlConnection::dropkept() {
  for (auto& [key, kept] : prepared_)
    if (kept->running_ > 0) retired_.push_back(std::move(kept));
  prepared_.clear();
}

void SqlConnection::sweepretired() {
  retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                [](const std::unique_ptr<SqlStatement>& s) { return s->running_ == 0; }),
                 retired_.end());
}

// ---- After a statement ----

void SqlConnection::afterstatement(const statement& st) {
  noteanswer(st);
  // Further results (a procedure's CALL gives them): read and dropped; the first failure among
  // them is raised. Each answer's reports are noted (a procedure that returns rows and then sets
  // a variable reports it with its last answer).
  MYSQL* h = mysql_;
  while (h && mysql_more_results(h)) {
    const int next = mysql_next_result(h);
    if (next > 0) fail(h);
    if (next < 0) break;
    count(1, 0, 0);
    if (MYSQL_RES* res = mysql_store_result(h)) mysql_free_result(res);
    noteanswer(st);
  }
  if (!mysql_) return;
  if (mysql_warning_count(mysql_) > 0) readwarnings();
  // What a statement whose work is not seen did to the unit, as the counts of ends around it
  // say; then what the statement did to the transaction, as its last answer shows. One that ran
  // in the open unit with no count around it may have committed a part of it.
  if (const std::optional<witnessing> w = std::exchange(witness_, std::nullopt)) witnessed(*w, nullptr);
  // A SET autocommit = 1 of a program in autocommit that committed its unit, autocommit left off
  // unasked: an end it did not ask for, told as one inside what left autocommit off.
  if (const std::string& by = session_.AutocommitChangedBy();
      !by.empty() && st.facts.autocommit.value_or(false) && ownwork_ == 0 && forself_ == 0 &&
      session_.ProgramAutocommit() && tx_.SeenOpen() && !tx_.Unasked() && !InTransaction() && !tx_.Lost()) {
    tx_.CommittedUnseen(SqlError("The transaction was committed by SET autocommit = 1, as autocommit was left off by " +
                                 by + ": the unit ended there"),
                        true);
  }
  tx_.Answered(InTransaction(), statusflag(mysql_, SERVER_STATUS_AUTOCOMMIT));
  if (!st.seen && !st.witness && !st.inert && InTransaction() && !tx_.Unasked()) tx_.UnwitnessedRan();
  asked_ = {};
  // Autocommit is in every answer's status: the program's where its own words set it.
  autocommitshown(session_, mysql_, st.seen && contains(st.assigns, "autocommit"), autocommitby(st));
  session_.Leaves(st.leaves);
  session_.Passed(st.assigns);
  if (ownwork_ == 0) scopedbefore_ = st.scopes;
  readback(st);
}

void SqlConnection::noteanswer(const statement& st) {
  // Only an answer that says the session changed reports it: the connector keeps the reports of
  // an earlier answer for one without any.
  if (!mysql_ || !statusflag(mysql_, SERVER_SESSION_STATE_CHANGED)) return;
  const char* data = nullptr;
  std::size_t length = 0;
  SqlSession::Reports reports;
  // A statement that scopes a setting is marked as a change of the session whatever it did; an
  // answer with rows carries no reports, and those the connector holds are an earlier answer's.
  const bool rows = st.rows ? *st.rows : mysql_field_count(mysql_) > 0;
  const bool earlier = !st.scopes.empty() && rows;
  if (!earlier && mysql_session_track_get_first(mysql_, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length) == 0) {
    // Names and values come in turn.
    std::vector<std::string> items;
    do {
      items.emplace_back(data ? data : "", data ? length : 0);
    } while (mysql_session_track_get_next(mysql_, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length) == 0);
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
      reports.emplace_back(asciilower(items[i]), items[i + 1]);
      st.reported.push_back(reports.back().first);
    }
  }
  // A procedure's call that did what the body the library read (or learned) does not say: the
  // server marked a change of the session with no setting or database reported (a user
  // variable, a temporary table, a prepared statement), or reported a setting the body does
  // not assign. Its body changed since, or it made what a later call makes: what this call made
  // is not known, and every procedure is read again at its next call.
  bool unexplained = false;
  if (!st.procedure.empty()) {
    const char* mark = nullptr;
    std::size_t marklength = 0;
    const bool marked =
        reports.empty() &&
        mysql_session_track_get_first(mysql_, SESSION_TRACK_STATE_CHANGE, &mark, &marklength) == 0 &&
        mysql_session_track_get_first(mysql_, SESSION_TRACK_SCHEMA, &mark, &marklength) != 0;
    st.marked = st.marked || marked;
    const sql::sqlleaves& l = st.leaves;
    const bool makes = l.uservariables || !l.maketemp.empty() || !l.droptemp.empty() ||
                       l.maketempunnamed || !l.prepare.empty() || !l.deallocate.empty() ||
                       l.prepareunnamed || st.marks;
    if (st.comparing)
      ;  // compared around the call: what it made is learned
    else if (reports.empty())
      unexplained = marked && !makes;
    else if (!st.unknown)
      for (const auto& [name, value] : reports)
        if (!contains(st.assigns, name) && !contains(st.scopes, name) && !contains(scopedbefore_, name) &&
            !sql::passedsetting(name) && name != "autocommit" &&
            !name.starts_with("character_set_") && !name.starts_with("collation_") && name != "sql_mode")
          unexplained = true;
  }
  if (unexplained) {
    session_.UnknownState();
    procedures_.clear();
  }
  if (!reports.empty())
    session_.Reported(st.assigns, st.unknown || unexplained, reports, SqlMode(), st.scopes, st.facts.scoped);
}

void SqlConnection::onlyscoped(statement& st) const {
  // What a SET STATEMENT scopes is the session's as before, whatever its statement assigned of
  // it; what a statement it runs (a procedure's body, an EXECUTE's) only scopes and does not
  // assign besides is too.
  if (st.facts.scoped)
    for (const std::string& name : st.facts.scopes) {
      st.assigns.erase(std::remove(st.assigns.begin(), st.assigns.end(), name), st.assigns.end());
      st.unreported.erase(std::remove(st.unreported.begin(), st.unreported.end(), name), st.unreported.end());
    }
  std::vector<std::string> only;
  for (const std::string& name : st.scopes)
    if (!contains(st.assigns, name) && !contains(only, name)) only.push_back(name);
  st.scopes = std::move(only);
}

void SqlConnection::resolve(statement& st) {
  // Where the server reports not every setting, a setting assigned is read back.
  auto unreportedhere = [&] {
    if (mariadb_) return;
    for (const std::string& name : st.assigns)
      if (!tracksvariables_ || !containsnocase(TrackedVariables, name))
        if (!contains(st.unreported, name)) st.unreported.push_back(name);
  };
  auto take = [&](const std::vector<std::string>& assigns, const std::vector<std::string>& unreported,
                  const std::vector<std::string>& scopes) {
    for (const std::string& a : assigns)
      if (!contains(st.assigns, a)) st.assigns.push_back(a);
    for (const std::string& a : unreported)
      if (!contains(st.unreported, a)) st.unreported.push_back(a);
    for (const std::string& a : scopes)
      if (!contains(st.scopes, a)) st.scopes.push_back(a);
  };
  // The statement it runs, read whole: its end, savepoints and constants are the statement's.
  auto runs = [&](const sql::sqlfacts& in) {
    st.end = in.end;
    st.savepoints = in.savepoints;
    st.inert = in.inert;
    st.opaqueend = in.opaqueend;
    st.values.insert(st.values.end(), in.values.begin(), in.values.end());
  };
  // A statement that is a user variable's text (EXECUTE IMMEDIATE @text, PREPARE s FROM @text):
  // the value is read, in one request, and read as the statement.
  std::optional<std::string> text;
  if (!st.facts.fromvariable.empty()) {
    std::string name = st.facts.fromvariable;
    for (std::size_t at = 0; (at = name.find('`', at)) != std::string::npos; at += 2) name.insert(at, 1, '`');
    const std::optional<SqlResult> r = readforitself("SELECT @`" + ToText(name) + "`", "The statement's text");
    if (r && r->RowCount() == 1 && !r->IsNull(0, 0)) text = tosession(r->Text(0, 0));
  }
  if (st.facts.first == "PREPARE") {
    // What the prepared statement runs is known at each EXECUTE.
    if (text && !st.leaves.preparedtext.empty()) st.leaves.preparedtext.back() = text;
    unreportedhere();
    return;
  }
  std::string procedure = st.facts.procedure;
  if (text) {
    const sql::sqlfacts in = sql::readstatement(*text, reading());
    st.asks = asksof(in);
    take(in.assigns, in.unreported, in.scopes);
    runs(in);
    // A lock it takes by a bound value is named by the USING value in that place.
    sql::sqlleaves bound = in.leaves;
    sql::sqlbind(bound, st.facts.usings);
    sql::merge(st.leaves, bound);
    if (!in.runsother) {
      unreportedhere();
      return;
    }
    procedure = in.procedure;
  }
  if (!st.facts.runsother) {
    unreportedhere();
    return;
  }
  // What it runs: a procedure's body, the statement an SQL prepared statement was made from.
  if (procedure.empty() && !st.leaves.executes.empty()) {
    if (const sql::sqlfacts* made = session_.Prepared(st.leaves.executes)) {
      take(made->assigns, made->unreported, made->scopes);
      runs(*made);
      sql::sqlleaves bound = made->leaves;
      sql::sqlbind(bound, st.facts.usings);
      sql::merge(st.leaves, bound);
      procedure = made->procedure;
      st.unknown = made->runsother && procedure.empty();
    } else {
      st.unknown = true;
    }
  } else if (procedure.empty()) {
    st.unknown = true;  // EXECUTE IMMEDIATE of a statement not written as a text
  }
  st.leaves.executes.clear();
  std::string learn;
  if (!procedure.empty()) {
    const auto [key, known] = procedureof(procedure);
    st.procedure = key;
    st.marks = known.body.marks;
    st.savepointsinside = known.body.savepoints || !known.readable;
    // A body read whole that can end nothing leaves the unit as it was: no more is read of it.
    if (known.readable && !known.body.mayend) st.inert = true;
    take(known.body.assigns, known.body.unreported, known.body.scopes);
    sql::merge(st.leaves, known.body.leaves);
    if (!known.readable) {
      st.unknown = true;
      // What it sets unreported is learned at its first call in this session, and read back
      // after each later one.
      if (known.learned) {
        unreportedhere();
        return;
      }
      learn = key;
    }
  }
  unreportedhere();
  // A statement whose text cannot be read: the session is compared around it.
  if (st.unknown) {
    st.comparing = true;
    st.before = sessionnow();
    st.learn = learn;
  }
}

sql::sqlend SqlConnection::asksof(const sql::sqlfacts& f) const {
  if (f.asks != sql::sqlend::none) return f.asks;
  // Autocommit turned on commits an open transaction where it was off.
  return f.autocommit && *f.autocommit && !Autocommit() ? sql::sqlend::commit : sql::sqlend::none;
}

sql::sqlend SqlConnection::asks(const statement& st) const {
  if (const sql::sqlend words = asksof(st.facts); words != sql::sqlend::none) return words;
  if (st.asks != sql::sqlend::none) return st.asks;
  if (!st.facts.leaves.executes.empty())
    if (const sql::sqlfacts* made = session_.Prepared(st.facts.leaves.executes)) return asksof(*made);
  return sql::sqlend::none;
}

std::pair<std::string, const SqlConnection::procedure&> SqlConnection::procedureof(
    const std::string& written, int depth) {
  // Its database as written, or the current one.
  const std::size_t dot = written.find('.');
  const std::string db = dot == std::string::npos ? ToBytes(CurrentDatabase()) : written.substr(0, dot);
  const std::string name = dot == std::string::npos ? written : written.substr(dot + 1);
  const std::string key = asciilower(db + "." + name);
  // A body read whole that can end nothing is read again in each unit that runs it: another
  // workstation may have made the procedure (or one it calls) again since.
  const bool unit = InTransaction() || !Autocommit();
  if (const auto it = procedures_.find(key); it != procedures_.end()) {
    const procedure& known = it->second;
    if (!unit || !known.readable || known.body.mayend || known.unit == TransactionSerial()) return {key, known};
    procedures_.erase(it);
  }
  procedure& p = procedures_[key];  // a procedure that calls itself is not read again
  // Read outside a unit, it is read again in the next one.
  const std::uint64_t readin = unit ? TransactionSerial() : ~std::uint64_t{0};
  p.unit = readin;
  if (depth > 8 || db.empty()) return {key, p};
  // Read once per procedure and session.
  const std::optional<SqlResult> r = readforitself(
      "SELECT ROUTINE_DEFINITION, SQL_MODE FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = " +
          sql::str(*this, ToText(db)) + " AND ROUTINE_NAME = " + sql::str(*this, ToText(name)) +
          " AND ROUTINE_TYPE = 'PROCEDURE'",
      "The procedure's definition");
  // The account may not read it (it is another's), or it is not there.
  if (!r || r->RowCount() != 1 || r->IsNull(0, 0)) return {key, p};
  // Read as the server reads it: in the quoting modes it was made under.
  sql::sqlreading how = reading();
  if (!r->IsNull(0, 1)) {
    const std::string mode = asciiupper(r->Text(0, 1));
    how.nobackslashescapes = mode.find("NO_BACKSLASH_ESCAPES") != std::string::npos;
    how.ansiquotes = mode.find("ANSI_QUOTES") != std::string::npos ||
                     ("," + mode + ",").find(",ANSI,") != std::string::npos;
  }
  sql::sqlbody body = sql::readbody(r->Bytes(0, 0), how);
  bool readable = !body.unknown;
  for (const std::string& inner : body.procedures) {
    const auto [innerkey, called] =
        procedureof(inner.find('.') == std::string::npos ? db + "." + inner : inner, depth + 1);
    readable = readable && called.readable;
    body.marks = body.marks || called.body.marks;
    body.mayend = body.mayend || called.body.mayend;
    body.savepoints = body.savepoints || called.body.savepoints;
    for (const std::string& a : called.body.assigns)
      if (!contains(body.assigns, a)) body.assigns.push_back(a);
    for (const std::string& a : called.body.unreported)
      if (!contains(body.unreported, a)) body.unreported.push_back(a);
    for (const std::string& a : called.body.scopes)
      if (!contains(body.scopes, a)) body.scopes.push_back(a);
    sql::merge(body.leaves, called.body.leaves);
  }
  procedure& read = procedures_[key];
  read.body = std::move(body);
  read.readable = readable;
  read.unit = readin;
  return {key, read};
}

std::optional<SqlConnection::sessionstate> SqlConnection::sessionnow() {
  // Its settings, its user variables, and its temporary tables and prepared statements as the
  // statements that made and dropped them count.
  auto counted = [](const char* what, const char* made, const char* dropped) {
    return std::string(" UNION ALL SELECT '#") + what + "', SUM(IF(VARIABLE_NAME = '" + made +
           "', VARIABLE_VALUE, -VARIABLE_VALUE)) FROM information_schema.SESSION_STATUS "
           "WHERE VARIABLE_NAME IN ('" + made + "', '" + dropped + "')";
  };
  const std::optional<SqlResult> r = readforitself(
      "SELECT LOWER(VARIABLE_NAME), VARIABLE_VALUE FROM information_schema.SESSION_VARIABLES"
      " UNION ALL SELECT '#uservariables', COUNT(*) FROM information_schema.USER_VARIABLES" +
          counted("temporarytables", "COM_CREATE_TEMPORARY_TABLE", "COM_DROP_TEMPORARY_TABLE") +
          counted("prepared", "COM_PREPARE_SQL", "COM_DEALLOC_SQL"),
      "The session's state");
  if (!r) return std::nullopt;
  sessionstate out;
  for (int i = 0; i < r->RowCount(); ++i) {
    const std::string name = r->Text(i, 0);
    const std::string value = r->IsNull(i, 1) ? std::string("NULL") : r->Text(i, 1);
    long* count = name == "#uservariables"     ? &out.uservariables
                  : name == "#temporarytables" ? &out.temptables
                  : name == "#prepared"        ? &out.prepared
                                               : nullptr;
    if (count)
      *count = std::strtol(value.c_str(), nullptr, 10);
    else
      out.settings[name] = value;
  }
  return out;
}

std::optional<SqlResult> SqlConnection::readforitself(const std::string& query, const char* what) {
  if (!mysql_ || sessionlost_ || tx_.Lost()) return std::nullopt;
  ownscope own(*this);
  try {
    return Library().Query(query);
  } catch (const SqlError& e) {
    Log(std::string(what) + " could not be read: " + e.what());
    return std::nullopt;
  }
}

void SqlConnection::readback(const statement& st) {
  if (ownwork_ > 0 || !mysql_ || sessionlost_ || tx_.Lost()) return;
  std::string charsets[3] = {"", "", ""};
  const char* charsetnames[3] = {"character_set_client", "character_set_connection",
                                 "character_set_results"};
  bool charsetsread = false;
  auto found = [&](const std::string& name, const std::string& value) {
    for (int i = 0; i < 3; ++i)
      if (name == charsetnames[i]) {
        charsets[i] = value;
        charsetsread = true;
        return;
      }
    session_.ReadBackFound(name, value, SqlMode());
  };
  if (st.comparing) {
    // What the statement changed of the session is the program's: the settings (a value it
    // passes for itself, like the clock, aside), and what it made that a new session cannot be
    // given; for a procedure, learned for its later calls. Where the session cannot be read,
    // what it made is not known.
    const std::optional<sessionstate> after = st.before ? sessionnow() : std::nullopt;
    if (!after) {
      session_.UnknownState();
      return;
    }
    std::vector<std::string> changed;
    for (const auto& [name, value] : after->settings) {
      const auto was = st.before->settings.find(name);
      if ((was == st.before->settings.end() || was->second != value) && !sql::passedsetting(name)) {
        changed.push_back(name);
        found(name, value);
      }
    }
    sql::sqlleaves made;
    made.uservariables = after->uservariables > st.before->uservariables;
    made.maketempunnamed = after->temptables > st.before->temptables;
    made.prepareunnamed = after->prepared > st.before->prepared;
    session_.Leaves(made);
    if (!st.learn.empty()) {
      procedure& p = procedures_[st.learn];
      p.learned = true;
      // Marked by the server at its first call without making anything the session shows: it
      // runs what the server marks (an EXECUTE, say), which is no sign of a change at later calls.
      p.body.marks = p.body.marks || (st.marked && !made.any());
      // Those the server reported need no read back at its later calls.
      for (const std::string& name : changed)
        if (!contains(st.reported, name) && !contains(p.body.unreported, name)) p.body.unreported.push_back(name);
      sql::merge(p.body.leaves, made);
    }
    // The character sets as they are now, the three together.
    if (charsetsread)
      for (int i = 0; i < 3; ++i)
        if (charsets[i].empty())
          charsets[i] = after->settings.count(charsetnames[i]) ? after->settings.at(charsetnames[i]) : "";
  }
  std::vector<std::string> names = st.comparing ? std::vector<std::string>{} : session_.ReadBack(st.unreported);
  if (!mariadb_) names.erase(std::remove(names.begin(), names.end(), "tx_isolation"), names.end());
  const bool locks = session_.LocksToAsk();
  if (!names.empty() || locks) {
    std::string q;
    auto column = [&](const std::string& c) { q += (q.empty() ? "SELECT " : ", ") + c; };
    for (const std::string& name : names) column("@@session." + name);
    std::vector<std::string> held;
    if (locks)
      for (const std::string& name : session_.LockNames()) {
        column("IS_USED_LOCK(" + sql::str(*this, ToText(name)) + ") <=> CONNECTION_ID()");
        held.push_back(name);
      }
    session_.LocksAsked();
    const std::optional<SqlResult> r = readforitself(q, "What the session holds");
    if (r && r->RowCount() == 1) {
      auto value = [&](int i) { return r->IsNull(0, i) ? std::string("NULL") : r->Text(0, i); };
      int i = 0;
      for (const std::string& name : names) found(name, value(i++));
      for (const std::string& name : held)
        if (value(i++) != "1") session_.LockGone(name);
    }
  }
  if (charsetsread) {
    for (int i = 0; i < 3; ++i)
      if (charsets[i].empty()) charsets[i] = session_.CharacterSets().count(charsetnames[i])
                                                 ? session_.CharacterSets().at(charsetnames[i])
                                                 : CharacterSet();
    followcharsets(charsets);
  }
}

void SqlConnection::followcharsets(const std::string (&values)[3]) {
  const char* names[3] = {"character_set_client", "character_set_connection",
                          "character_set_results"};
  for (int i = 0; i < 3; ++i) session_.CharacterSet(names[i], values[i] == "NULL" ? "" : values[i]);
  // The connector follows the client's character set from the reports; without them, from the
  // answer.
  const std::string client = asciilower(values[0] == "NULL" ? "" : values[0]);
  if (!client.empty())
    if (const MARIADB_CHARSET_INFO* cs = mariadb_get_charset_by_name(client.c_str()))
      mysql_->charset = cs;
}

// ---- The session made again ----

void SqlConnection::applygiveback() {
  if (!session_.GiveBackDue() || !mysql_ || sessionlost_ || tx_.Lost()) return;
  std::string set;
  std::vector<std::pair<std::string, std::string>> each;  // name, "name = value"
  auto add = [&](const std::string& name, const std::string& value) {
    each.emplace_back(name, name + " = " + settingvalue(*this, value));
    set += (set.empty() ? "SET SESSION " : ", ") + each.back().second;
  };
  // The character sets first: setting them puts their collations back to their defaults.
  for (const auto& [name, value] : session_.GiveBackCharacterSets()) add(name, value);
  // Autocommit where the new session began otherwise than the program set it.
  for (const auto& [name, value] : session_.GiveBackSettings())
    if ((name != "tx_isolation" || mariadb_) &&
        (name != "autocommit" || (value != "OFF") != statusflag(mysql_, SERVER_STATUS_AUTOCOMMIT)))
      add(name, value);
  // The settings are the new session's from here; a loss meanwhile waits to give them again.
  session_.GivenBack();
  if (set.empty()) return;
  ownscope own(*this);
  try {
    Library().Execute(set);
  } catch (const SqlError& e) {
    if (!Connected()) throw;
    // One not taken by the new session (a time zone the server no longer knows, a setting the
    // account may not make): each is set on its own, and those refused are named with what went.
    Log(std::string("The settings were not taken together by the session made again (") +
        e.what() + "); each is set on its own");
    std::vector<std::string> refused;
    std::string why;
    for (const auto& [name, assignment] : each) {
      try {
        Library().Execute("SET SESSION " + assignment);
      } catch (const SqlError& one) {
        if (!Connected()) throw;
        refused.push_back(name);
        why += (why.empty() ? "" : ", ") + name + " (" + one.what() + ")";
      }
    }
    if (!refused.empty()) session_.Refused(refused, why);
  }
}

void SqlConnection::refuseheldlost(Door door) {
  if (!session_.WentDue() || ownwork_ > 0) return;
  // A statement through the library's door is told once and leaves the refusal to the
  // program's own next statement; a script's statements (BeginScript to
  // RestoreSessionAfterScript) are the program's own, whatever sends them.
  const bool library = door == Door::Library && scripts_ == 0;
  if (library && !session_.LibraryDue()) return;
  std::string went;
  if (library) {
    went = session_.Went();
    session_.ToldLibrary();
  } else {
    went = session_.TakeWent();
  }
  throw SqlError("The session with the server was lost and made again without what the program "
                 "held on it: " + went + "; the statement was not run",
                 SqlOutcome::NotRun, SqlErrSessionStateLost);
}

// ---- The session's settings ----

std::string SqlConnection::SessionCharacterSet() const {
  const char* name = mysql_ ? mysql_character_set_name(mysql_) : nullptr;
  return name ? asciilower(name) : CharacterSet();
}

bool SqlConnection::NoBackslashEscapes() const {
  if (!tracksvariables_) return statusflag(mysql_, SERVER_STATUS_NO_BACKSLASH_ESCAPES);
  return mysql_ != nullptr && hasmode(session_.SqlMode(), "NO_BACKSLASH_ESCAPES");
}

bool SqlConnection::AnsiQuotes() const {
  if (!tracksvariables_) return statusflag(mysql_, SERVER_STATUS_ANSI_QUOTES);
  return mysql_ != nullptr && hasmode(session_.SqlMode(), "ANSI_QUOTES");
}

void SqlConnection::RestoreCharacterSet() {
  // A new session starts in the connection's own character set.
  if (!mysql_ || sessionlost_) return;
  if (session_.CharacterSets().empty() && SessionCharacterSet() == CharacterSet()) return;
  Library().Execute("SET NAMES " + CharacterSet());
  const std::string own[3] = {CharacterSet(), CharacterSet(), CharacterSet()};
  followcharsets(own);
}

void SqlConnection::AskCharacterSet() {
  const SqlResult r = Library().Query("SELECT @@character_set_client, @@character_set_connection, "
                            "@@character_set_results");
  if (r.RowCount() != 1 || r.FieldCount() != 3) return;
  std::string values[3];
  for (int i = 0; i < 3; ++i) values[i] = r.IsNull(0, i) ? std::string("NULL") : r.Text(0, i);
  followcharsets(values);
}

bool SqlConnection::Autocommit() const {
  // What the program set is given back before the first statement on a session made again.
  if (!mysql_ || sessionlost_ || session_.GiveBackSettings().count("autocommit")) return session_.ProgramAutocommit();
  return statusflag(mysql_, SERVER_STATUS_AUTOCOMMIT);
}

void SqlConnection::SelectDatabase(const std::string& name) {
  MYSQL* h = handle();
  tx_.BeforeRequest(serverintransaction(), InTransaction());
  count(1, 0, 1);
  tx_.Sent({});
  asked_ = {};
  if (mysql_select_db(h, tosession(name).c_str()) != 0) fail(h);
  tx_.Answered(InTransaction(), statusflag(mysql_, SERVER_STATUS_AUTOCOMMIT));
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

// ---- Scripts ----

SqlConnection::ScriptStart SqlConnection::BeginScript() {
  ++scripts_;
  ScriptStart start;
  start.Unplain = unplain_;
  // A unit of the program's lost and not ended yet is still the program's: the script's end
  // leaves it (and its refusal) to the program.
  start.CallersTransaction = InTransaction() || tx_.Lost();
  start.Autocommit = Autocommit();
  start.Database = schemaof(mysql_);
  // Without a session the script's first statement makes one: the start is the session it will
  // find, in the database the program had.
  if (!Connected())
    start.Database = restoredue_ && !lostdatabase_.empty() ? lostdatabase_ : ToBytes(params_.Database);
  start.Session = session_.Take();
  return start;
}

SqlConnection::ScriptEnd SqlConnection::RestoreSessionAfterScript(const ScriptStart& start) {
  scripts_ = std::max(0, scripts_ - 1);
  // The script's session went (it stopped there, or the put-back met the loss): the session
  // made again is given what the program had as the script began, in the database it had then.
  auto asbegun = [&] {
    session_.AsBegun(start.Session);
    if (!start.Database.empty()) lostdatabase_ = start.Database;
  };
  if (!Connected()) {
    asbegun();
    return {};
  }
  try {
    return putback(start);
  } catch (const SqlError&) {
    if (!Connected()) asbegun();
    throw;
  }
}

SqlConnection::ScriptEnd SqlConnection::putback(const ScriptStart& start) {
  ScriptEnd out;
  // Autocommit off is the program's way of working (as the session said when the script began):
  // what the script left open belongs to the program's unit, its to end.
  const bool callers = start.CallersTransaction || !start.Autocommit;
  // Only statements that leave the session as it was, and nothing left open: nothing to put back.
  if (unplain_ == start.Unplain && !tx_.Lost() && Autocommit() == start.Autocommit &&
      (callers || !serverintransaction()))
    return out;
  ownscope own(*this);
  // Each setting as it was, or as a new session has it where the program had set none; the
  // tracking first: the server reports the changes after it in the same answer.
  std::vector<std::string> sets;
  if (tracksvariables_)
    sets.push_back(std::string("session_track_system_variables = '") + (mariadb_ ? "*" : TrackedVariables) + "'");
  if (tracksvariables_) sets.emplace_back("session_track_state_change = ON");
  // Autocommit as the session had it: putting it off commits nothing (also inside the program's
  // open unit), and on is put back only once what the script left open is rolled back (below,
  // in the same request); inside a transaction of the caller's it is left as it is (turning it
  // on would commit that), and so is a lost unit's.
  if (!tx_.Lost() && (!start.CallersTransaction || !start.Autocommit))
    sets.push_back(std::string("autocommit = ") + (start.Autocommit ? "ON" : "OFF"));
  for (std::string& s : session_.PutBackSets(start.Session, SqlMode(), mariadb_,
                                             [&](const std::string& v) { return settingvalue(*this, v); }))
    sets.push_back(std::move(s));
  if (start.Session.charsets.empty()) {
    sets.push_back("NAMES " + CharacterSet());
  } else {
    // The character sets the program had chosen, each as it stood.
    for (const char* name : {"character_set_client", "character_set_connection", "character_set_results"}) {
      const auto it = start.Session.charsets.find(name);
      sets.push_back(std::string(name) + " = " +
                     settingvalue(*this, it == start.Session.charsets.end() ? CharacterSet() : it->second));
    }
  }
  std::string restore = "SET SESSION ";
  for (std::size_t i = 0; i < sets.size(); ++i) restore += (i ? ", " : "") + sets[i];
  if (!callers && tx_.Lost()) {
    // The server undid what the script had open (or it went with a statement's failure): ended
    // as its ROLLBACK would end it.
    EndLostTransaction();
    out.RolledBack = true;
  }
  if (!callers && serverintransaction()) {
    out.RolledBack = true;
    Library().ExecuteBatch("ROLLBACK;" + restore);
  } else {
    Library().Execute(restore);
  }
  // As the script found them (the answer's reports follow them, unless tracking was off).
  session_.PutBack(start.Session);
  if (out.RolledBack) Log("The script left a transaction open; it was rolled back");
  // The database that was current as the script began is current again.
  if (!start.Database.empty() && schemaof(mysql_) != start.Database) SelectDatabase(ToText(start.Database));
  return out;
}

// ---- The markers of the library's own applies ----

std::string SqlConnection::ApplyMarkTable() {
  return PrepareMarkers() ? MarkTableSql() : std::string();
}

std::string SqlConnection::MarkTableSql() const {
  const std::string db = CurrentDatabase();
  if (db.empty()) return {};
  return sql::ident(db) + "." + sql::ident(ApplyMarkTableName);
}

bool SqlConnection::MarkersRefused() const {
  return tx_.MarkersNow().refused && tx_.MarkersNow().database == CurrentDatabase();
}

void SqlConnection::refusemarks(const std::string& why) {
  SqlTransaction::Markers& m = tx_.MarkersOf(CurrentDatabase());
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
  SqlTransaction::Markers& m = tx_.MarkersOf(CurrentDatabase());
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
    const SqlResult old = Library().Query("SELECT Token FROM " + table + " WHERE Made < NOW() - INTERVAL " +
                                std::to_string(MarkerDays) + " DAY LIMIT " +
                                std::to_string(MarkerPurge));
    std::string removals;
    for (int i = 0; i < old.RowCount(); ++i)
      removals += "DELETE FROM " + table + " WHERE Token = " +
                  sql::str(*this, ToText(old.Bytes(i, 0))) + "; ";
    if (!removals.empty()) {
      try {
        Library().ExecuteBatch(removals);
      } catch (const SqlError& e) {
        if (!Connected()) throw;
        Log(std::string("Old markers are not removed now: ") + e.what());
      }
    }
  } catch (const SqlError& e) {
    if (!Connected()) throw;
    if (!sqlnosuchtable(e.Code())) {
      // Not readable (no SELECT on it, say): markers are tried as they come.
      m.prepared = true;
      m.refused = false;
      return true;
    }
    try {
      Library().Execute("CREATE TABLE IF NOT EXISTS " + table +
              " (Token CHAR(32) NOT NULL, Made DATETIME NOT NULL, PRIMARY KEY (Token),"
              " KEY (Made)) ENGINE=InnoDB DEFAULT CHARSET=latin1");
    } catch (const SqlError& e2) {
      if (!Connected()) throw;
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


// ---- The rest ----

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
    const std::string name = cs && cs->csname ? asciilower(cs->csname) : std::string("unknown");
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

std::uint64_t SqlConnection::executelocalinfile(std::string_view sql, const std::string& path,
                                                Door door) {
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
  return execute(sql, door);
}
std::vector<std::string> SqlConnection::TableNames() {
  SqlResult r = Library().Query("SHOW TABLES");
  std::vector<std::string> out;
  for (int i = 0; i < r.RowCount(); ++i) out.push_back(r.Text(i, 0));
  return out;
}

bool SqlConnection::TableExists(std::string_view name) {
  for (const std::string& t : TableNames())
    if (asciilower(t) == asciilower(name)) return true;
  return false;
}

std::vector<SqlIndexDef> SqlConnection::Indexes(const std::string& table, bool refresh) {
  const std::string key = asciilower(table);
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
    const SqlResult r = Library().Query("SHOW INDEX FROM " + quoted);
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
