// The movement the stock engine writes in one transaction (its own sources only).
#pragma once

#include <charconv>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/writeunit.h"
#include "inventory/zyinventory.h"
#include "platform/sqlcollation.h"
#include "platform/sqlconnection.h"

// How the server compares stock codes: the key fold of the header table's Code column (the lab
// tables' fold before the table is read). "L-CAFE2" and "l-café2" are the code L-Café2.
std::shared_ptr<const platform::SqlCollation> stockcodefold(const tzyinvheader& h);

// The table layer's failure as the operation that just failed left it (globaljarerror): its
// first message, the cause, and the last one when a later step failed otherwise (a reconnect
// the server refused, a statement the caller's lost transaction refused).
std::string stocktablefailure();

// Whether the server holds the movement row of this key and number, asked on conn; none when
// it cannot be asked. The locking read waits while the server still holds the transaction
// that wrote it, so the answer is final.
std::optional<bool> stockmovementstored(platform::SqlConnection& conn, const std::string& keycode,
                                        std::int64_t number);

// A real as the shortest text that reads back as the same value.
inline std::string floatsql(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

inline double parsefloat(const std::string& s) {
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// A bound value of a prepared statement: text in the connection's bytes, NULL for empty text
// when asked.
struct boundvalues {
  std::vector<std::string> bytes;
  std::vector<bool> nulls;
  void add(const std::string& text, bool emptyisnull = false) {
    bytes.push_back(platform::SqlConnection::ToBytes(text));
    nulls.push_back(emptyisnull && text.empty());
  }
  std::vector<platform::SqlParam> params() const {
    std::vector<platform::SqlParam> out(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      out[i].Bytes = bytes[i];
      out[i].Null = nulls[i];
    }
    return out;
  }
};

// One movement to write. compute sees the header row as read under its lock and the movement
// row with its code, type, number, reference, operator and time stamp filled; it sets the
// movement's quantity, level, cost and supplier columns and changes the header row.
struct tInvenObj::txplan {
  enum result { nothing, movement };
  std::string invencode;
  std::string txcode;  // the movement row's code; invencode when empty
  char type = 'C';
  std::string marker;
  std::int64_t* txnum = nullptr;
  std::string refstr;
  bool stampnow = true;      // the movement's time stamp now; else the table's own
  bool changeheader = true;  // the header row is written with the movement
  bool retry = false;        // a refused movement row is tried once more, a second later
  std::string consignkey;    // issues from consignment stock: the consignment row
  int consignlevel = 0;      // its level as locked
  bool consignfound = false;
  bool failed = false;       // set when the movement was to be written and was not
  std::function<result(invheaderdefn& h, invtxdefn& t)> compute;
};

