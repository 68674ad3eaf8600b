#include "tables/zysqltext.h"

#include "db/jartables.h"
#include "db/mysqljardatabase.h"
#include "platform/sqlapplytoken.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "platform/sqloutcome.h"

namespace sql = platform::sql;

bool zybuildsql(tmysqljartable& table, std::string& text,
                const std::function<std::string(const platform::SqlConnection&)>& build) {
  const platform::SqlConnection* c = table.cds ? table.cds->Connection() : nullptr;
  if (!c) {
    if (globaljarerror) globaljarerror->seterror(jarerrTableNotActive, "Table is not active");
    return false;
  }
  try {
    text = build(*c);
    return true;
  } catch (const std::exception& e) {
    if (globaljarerror) globaljarerror->seterror(jarerrSql, std::string("SQL Error ") + e.what());
    return false;
  }
}

bool zyrunsql(tmysqljartable& table,
              const std::function<std::string(const platform::SqlConnection&)>& build) {
  std::string text;
  if (!zybuildsql(table, text, build)) return false;
  table.repeatlastsql = true;
  return table.runsql(text);
}

std::string zytextequals(const platform::SqlConnection& c, const std::string& column,
                         const std::string& value) {
  if (value.empty()) return "(" + column + " = '' or " + column + " IS NULL)";
  return column + " = " + sql::str(c, value);
}

std::string utf8mid(std::string_view text, int start, int count) {
  const std::u32string all = platform::utf8to32(text);
  if (start < 0) start = 0;
  if (static_cast<std::size_t>(start) >= all.size()) return {};
  const std::size_t n = count < 0 ? std::u32string::npos : static_cast<std::size_t>(count);
  return platform::utf32to8(std::u32string_view(all).substr(static_cast<std::size_t>(start), n));
}

std::string fixedwidth(std::string_view text, int width) {
  std::string out = utf8mid(text, 0, width);
  const auto length = static_cast<int>(platform::utf8length(out));
  if (length < width) out.append(static_cast<std::size_t>(width - length), ' ');
  return out;
}

std::string chartext(char16_t c) {
  if (c == 0) return {};
  return platform::utf16to8(std::u16string_view(&c, 1));
}

std::optional<int> strictint(std::string_view text) {
  const std::string t = platform::trimmed(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i >= t.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    value = value * 10 + (t[i] - '0');
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL || value < -2147483648LL) return std::nullopt;
  return static_cast<int>(value);
}

// ---- The counter row -----------------------------------------------------------------------------

zysettingscounter::zysettingscounter(platform::SqlConnection* connection,
                                     const std::string& settingstable, const std::string& id)
    : connection_(connection), table_(settingstable), id_(id) {
  if (!connection_) {
    error_ = "Table is not active";
    return;
  }
  own_ = !connection_->ProgramOwnsTransaction();
  for (int attempt = 0; attempt < 5 && !locked_; ++attempt) {
    try {
      const std::string table = sql::ident(table_);
      const std::string key = sql::str(*connection_, id_);
      if (own_) {
        connection_->StartOwnTransaction();
        open_ = true;
      }
      // Lock the row first; only a missing row is made. Making it first on every call would
      // take a shared lock on the existing row, and two workstations each holding one while
      // asking for the exclusive lock deadlock.
      const std::string lock =
          "SELECT `Setting` FROM " + table + " WHERE `IDField` = " + key + " FOR UPDATE";
      platform::SqlResult r = connection_->Library().Query(lock);
      if (r.RowCount() == 0) {
        connection_->Library().Execute("INSERT IGNORE INTO " + table +
                             " (`IDField`, `Setting`) VALUES (" + key + ", '')");
        r = connection_->Library().Query(lock);
      }
      value_ = r.RowCount() > 0 ? r.Text(0, 0) : std::string();
      if (r.FieldCount() > 0) field_ = r.Fields[0];
      locked_ = r.RowCount() > 0;
      if (!locked_) error_ = "Counter " + id_ + " not found";
      break;
    } catch (const platform::SqlError& e) {
      error_ = e.what();
      errorcode_ = e.Code();
      rollback();
      // Two workstations making the same new counter row can deadlock; the server has undone
      // one of them, which tries again. A joined transaction is gone then: nothing to retry in.
      if (e.Outcome() != platform::SqlOutcome::TransactionGone || !own_ || !connection_->Connected())
        break;
    }
  }
}

zysettingscounter::~zysettingscounter() { rollback(); }

bool zysettingscounter::store(const std::string& avalue) {
  if (!locked_) return false;
  try {
    // The column's width as the locking read reported it: a value it cannot hold is refused,
    // never cut by the server.
    const std::string refusal =
        platform::sqlwidthrefusal(field_, platform::SqlConnection::ToBytes(avalue));
    if (!refusal.empty()) throw platform::SqlError(refusal);
    connection_->Library().Execute("UPDATE " + sql::ident(table_) + " SET `Setting` = " +
                         sql::str(*connection_, avalue) + " WHERE `IDField` = " +
                         sql::str(*connection_, id_));
    value_ = avalue;
    return true;
  } catch (const platform::SqlError& e) {
    error_ = e.what();
    errorcode_ = e.Code();
    return false;
  }
}

bool zysettingscounter::commit() {
  if (!locked_) return false;
  if (!open_) return true;
  try {
    connection_->Library().Execute("COMMIT");
    open_ = false;
    return true;
  } catch (const platform::SqlError& e) {
    error_ = e.what();
    errorcode_ = e.Code();
    rollback();
    return false;
  }
}

void zysettingscounter::rollback() {
  if (!open_) return;
  open_ = false;
  try {
    connection_->Library().Execute("ROLLBACK");
  } catch (const platform::SqlError&) {
    // Nothing is lost: a ROLLBACK of this own unit fails only with its session, whose unit the
    // server undoes.
  }
}

// ---- The counter draw as one write unit ------------------------------------------------------

std::function<bool(std::string&)> zyreconnect(tmysqljartable& table) {
  return [&table](std::string& why) {
    if (!table.mysqldb) {
      why = "no database to reconnect";
      return false;
    }
    try {
      table.mysqldb->reconnect();
      return true;
    } catch (const std::exception& e) {
      why = e.what();
      return false;
    }
  };
}


zycounterdraw zydrawcounter(
    platform::SqlConnection& c, const std::string& settingstable, const std::string& id,
    const std::function<std::string(platform::SqlConnection&, const std::string& stored)>& next,
    const std::function<bool(std::string& why)>& reconnect) {
  zycounterdraw out;
  std::string drawn, marktable, token;
  db::writeunit unit;
  unit.name = "Counter " + id;
  unit.reconnect = reconnect;
  unit.body = [&](db::writeattempt& a) {
    platform::SqlConnection& conn = a.conn;
    const std::string table = sql::ident(settingstable);
    const std::string key = sql::str(conn, id);
    marktable.clear();
    token.clear();
    if (a.own()) {
      marktable = conn.ApplyMarkTable();
      if (!marktable.empty()) token = platform::sqlapplytoken();
    }
    if (token.empty())
      (void)a.begin();
    else
      (void)a.begin("INSERT INTO " + marktable + " (Token, Made) VALUES ('" + token + "', NOW())");
    // Lock the row first; only a missing row is made. Making it first on every call would
    // take a shared lock on the existing row, and two workstations each holding one while
    // asking for the exclusive lock deadlock.
    const std::string lock =
        "SELECT `Setting` FROM " + table + " WHERE `IDField` = " + key + " FOR UPDATE";
    platform::SqlResult r = conn.Library().Query(lock);
    if (r.RowCount() == 0) {
      conn.Library().Execute("INSERT IGNORE INTO " + table + " (`IDField`, `Setting`) VALUES (" + key +
                   ", '')");
      r = conn.Library().Query(lock);
    }
    if (r.RowCount() == 0 || r.FieldCount() == 0) throw db::writerefusal("Counter " + id + " not found");
    const std::string stored = r.Text(0, 0);
    const std::string value = next(conn, stored);
    // The column's width as the locking read reported it: a value it cannot hold is refused,
    // never cut by the server.
    const std::string refusal =
        platform::sqlwidthrefusal(r.Fields[0], platform::SqlConnection::ToBytes(value));
    if (!refusal.empty()) throw db::writerefusal(refusal);
    if (value != stored)
      conn.Library().Execute("UPDATE " + table + " SET `Setting` = " + sql::str(conn, value) +
                   " WHERE `IDField` = " + key);
    drawn = value;
    a.commit();
  };
  // A locking read waits for the interrupted transaction while the server still holds it, so
  // the answer is final.
  unit.stored = [&](platform::SqlConnection& conn) -> std::optional<bool> {
    if (token.empty()) return std::nullopt;
    return conn.Library().Query("SELECT Token FROM " + marktable + " WHERE Token = '" + token +
                      "' LOCK IN SHARE MODE")
               .RowCount() > 0;
  };
  unit.undo = [&] { drawn.clear(); };
  out.result = db::runwriteunit(c, unit);
  if (out.stored()) out.value = drawn;
  return out;
}
