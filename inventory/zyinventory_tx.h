// The movement the stock engine writes in one transaction (its own sources only).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "inventory/zyinventory.h"
#include "platform/sqlcollation.h"

// How the server compares stock codes: the key fold of the header table's Code column (the lab
// tables' fold before the table is read). "L-CAFE2" and "l-café2" are the code L-Café2.
std::shared_ptr<const platform::SqlCollation> stockcodefold(const tzyinvheader& h);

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

