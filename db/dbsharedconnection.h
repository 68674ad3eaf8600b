// Hands an open connection to a tMysqlJardatabase so that both work over one connection. The
// holder owns neither connection: whoever made the connection makes the holder, sets one field
// (or both), passes the holder on and frees everything after the database object is gone.
//
// The two fields stand for the two driver routes of the lab systems. Both are connections of
// the same client library here; a database given sqlconnect works as before, one given
// ZConnect follows the rules of the second route (index lists read with SHOW INDEX).
#pragma once

#include "platform/sqlconnection.h"

class tdb_sharedconnection {
 public:
  platform::SqlConnection* sqlconnect = nullptr;
  platform::SqlConnection* ZConnect = nullptr;

  bool UsingSQLConnection() const { return sqlconnect != nullptr; }
  bool UsingZConnection() const { return ZConnect != nullptr; }
};
