// What the order-and-session object makes of its current order in the job store: the orders
// row of a new order, the job lists of one account or several, a one-line summary of the
// lenses and treatments. The supplier order lines are the supplier formats' (supplier/csv).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/qzrtypes.h"

class tQZRDatadefn;
class TDBorder;
class tradiilist;

// Prepares the orders row of a new order in pdborder.orderrec: the session's account, the
// reference, entry stamp (12 digits when the table keys orders by it, else 10), order key,
// tray, and with fullmode the job data as CR LF lines. Storing the row is the caller's. Job
// data that cannot carry a value of the order throws jobdatarefused before the row is touched.
void makeneworderrec(tQZRDatadefn& q, TDBorder& pdborder, bool fullmode);
// Fills q.JobsEnteredlist with the orders of accno (every order for ""): all of them for days
// below 0, else those of the last days days. The number listed; -1 without a database, the
// list then unchanged.
int makejoblist(tQZRDatadefn& q, const std::string& accno, int days, bool selectall);
// The same for the orders of the listed accounts.
int makejoblist(tQZRDatadefn& q, const StringList& Accountlist);
// The wholesale job list lists nothing: always 0.
int makewholesalejoblist(tQZRDatadefn& q, const std::string& accno);
// Lens and coating descriptions (the left ones only when they differ), "HAS TINT", "HAS UV",
// joined by ":".
std::string makefeatures(tQZRDatadefn& q);
