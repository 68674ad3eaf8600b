// The pending changes of a job store's data set (jobs, orders) applied as one write unit
// (db/writeunit.h): a deadlock or lock wait applies them again, a lost session is made again
// on the data set's connection and the apply redone (an apply whose COMMIT went unanswered is
// settled by the engine's marker, so nothing is written twice), inside a caller's transaction
// nothing is redone. Transient failures leave every change pending.
#pragma once

#include <string>

#include "db/writeunit.h"
#include "platform/sqldataset.h"

struct tstoreapply {
  db::writeresult result;  // how the unit ended
  int failed = 0;          // changes the server refused for good (still in the log)
  bool callers = false;    // the apply ran inside a transaction its caller opened
};

// Makes the session of conn again; false with the reason when the server cannot be reached.
bool reconnectstore(platform::SqlConnection& conn, std::string& why);

tstoreapply applystorechanges(platform::SqlDataSet& cds, const std::string& name);
