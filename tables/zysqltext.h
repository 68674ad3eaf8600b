// Small shared pieces of the business tables' own queries: statement text built with the
// table's connection (values through platform::sql, never pasted), fixed-width key parts
// counted in characters, strict whole numbers from callers' lists, and a counter row of the
// settings table held under a row lock for the length of one number allocation.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "db/mysqljartable.h"
#include "db/writeunit.h"
#include "platform/sqlconnection.h"

// Builds a statement with the connection of the table's data set, so that platform::sql::str
// quotes values in that connection's character set. False, with error 17, when the table is
// not open or a value cannot be carried (sql::str raises for such a character).
bool zybuildsql(tmysqljartable& table, std::string& text,
                const std::function<std::string(const platform::SqlConnection&)>& build);
// zybuildsql, then runsql of the text with repeatlastsql set (every selection of these tables
// asks the server again). False when either fails.
bool zyrunsql(tmysqljartable& table,
              const std::function<std::string(const platform::SqlConnection&)>& build);

// The condition "column equals value" (column already quoted). The table layer writes an
// empty text of a new row as NULL (a NULL reads as empty text), so an empty value matches an
// empty text or NULL.
std::string zytextequals(const platform::SqlConnection& c, const std::string& column,
                         const std::string& value);

// Characters (code points, not bytes) of a UTF-8 text: count characters from the 0-based
// character position start; the rest of the text for a count below 0.
std::string utf8mid(std::string_view text, int start, int count = -1);
// The text cut to width characters, or right-padded with blanks to it.
std::string fixedwidth(std::string_view text, int width);
// One 16-bit character as UTF-8; empty for the null character.
std::string chartext(char16_t c);

// A whole number written as one: optional blanks, an optional sign and decimal digits only,
// within the signed 32-bit range. Nothing for any other text (so "12abc", "" and "1e3" are
// never taken as a number).
std::optional<int> strictint(std::string_view text);

// The counter row `id` of the settings table, locked (SELECT ... FOR UPDATE) inside a
// transaction on the connection. The row is made with an empty value when it is missing. A
// transaction already open on the connection is joined, and then left for its owner to end;
// otherwise the lock opens one, commit ends it and the destructor rolls it back when commit
// was not reached. A deadlock between two workstations making the same new row is retried.
class zysettingscounter {
 public:
  zysettingscounter(platform::SqlConnection* connection, const std::string& settingstable,
                    const std::string& id);
  ~zysettingscounter();
  zysettingscounter(const zysettingscounter&) = delete;
  zysettingscounter& operator=(const zysettingscounter&) = delete;

  // The row is locked; value() holds its stored value.
  bool locked() const { return locked_; }
  const std::string& value() const { return value_; }
  // Why the lock or a write failed (the server's message) and the server's or client
  // library's error number (0 for none): a caller decides on the number whether the session
  // is to be made again.
  const std::string& error() const { return error_; }
  int errorcode() const { return errorcode_; }
  // Writes the value into the locked row; false with error() when the server refused.
  [[nodiscard]] bool store(const std::string& avalue);
  // Commits an own transaction (nothing for a joined one); false with error() on failure.
  bool commit();
  // The connection joined a transaction that was open already.
  bool joined() const { return !own_; }

 private:
  void rollback();

  platform::SqlConnection* connection_;
  std::string table_;
  std::string id_;
  std::string value_;
  std::string error_;
  int errorcode_ = 0;
  platform::SqlField field_;  // the Setting column as the lock read it
  bool own_ = false;
  bool open_ = false;  // an own transaction is running
  bool locked_ = false;
};

// The reconnection a write unit on the table's connection uses (db/writeunit.h): the table's
// database makes the session again; false with the reason when it cannot.
std::function<bool(std::string& why)> zyreconnect(tmysqljartable& table);

// One draw from the counter row `id` of the settings table, as one write unit
// (db/writeunit.h). In the unit the row is locked (made with an empty value when missing);
// next is given the connection and the stored value and returns the value to store (it may
// read other tables on the connection; a db::writerefusal refuses the draw); the value is
// written and committed. A value wider than the column is refused, never cut. In the unit's
// own transaction a marker row travels with its START, so after a lost COMMIT answer the
// server tells whether the draw is stored; a deadlock, a lock wait or a lost session redoes
// the whole draw (next is asked again), and a draw whose outcome cannot be known is said so,
// never handed out. Inside a caller's transaction the draw is a part of it: nothing is redone
// there, and a lost session is the caller's to end (platform/sqlconnection.h).
struct zycounterdraw {
  db::writeresult result;
  std::string value;  // the value stored; empty unless stored()
  bool stored() const { return result.state == db::writestate::stored; }
};
[[nodiscard]] zycounterdraw zydrawcounter(
    platform::SqlConnection& c, const std::string& settingstable, const std::string& id,
    const std::function<std::string(platform::SqlConnection&, const std::string& stored)>& next,
    const std::function<bool(std::string& why)>& reconnect);
