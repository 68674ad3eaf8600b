// The queries that choose the rows of the orders selection, and the order tracking line.
//
// Every value reaches SQL through the SQL helpers: texts as escaped literals, LIKE patterns
// with "%" and "_" escaped, job numbers parsed as whole numbers. The additional conditions
// and where texts the operations take are program constants, never input.
#include <algorithm>
#include <exception>
#include <memory>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "db/mysqljardatabase.h"
#include "db/mysqltemptable.h"
#include "db/qzrdataset.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrorder.h"
#include "platform/datetime.h"
#include "platform/inifile.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"

using platform::trimmed;

namespace {

// Lists shorter than this go into the statement as an IN list; longer ones go through a key table.
// 499 keys still make an IN list, 500 make a table.
constexpr int listthreshold = 500;

// The connection tells the SQL helpers how to write text literals. The ASQL route is preferred,
// then AZeos. With neither connected, a default-constructed connection is returned; it is static
// so that the reference stays valid after the call.
const platform::SqlConnection& connectionof(const QZRDatasetdefn* ds) {
  static platform::SqlConnection none;
  if (ds && ds->ASQL && ds->ASQL->Connection()) return *ds->ASQL->Connection();
  if (ds && ds->AZeos && ds->AZeos->Connection()) return *ds->AZeos->Connection();
  return none;
}

}  // namespace

// Replaces the rows in cds with those of sql and returns true only when the new selection is open.
// suffix names the calling operation in the logged errors. Exceptions end here as a logged error
// and false, so callers need no handler of their own.
bool TDBorder::openselection(const std::string& sql, const std::string& suffix) {
  if (!cds || !sqlds) return false;
  try {
    if (cds->Active() && cds->ChangeCount() > 0) {
      // The caller's flushcount is set aside so that this one flush runs with 0, and it is put
      // back whether flush returns true or false.
      const int keep = flushcount;
      flushcount = 0;
      const bool written = flush();
      flushcount = keep;
      // A new selection would drop the changes that could not be written.
      if (!written) {
        reporterror("Pending changes not written; selection kept: " + Lasterror);
        return false;
      }
    }
    sqlds->closecds(*cds);
    sqlds->setsql(sql);
    // reporterror also serves as the statement log: the SQL is recorded before the open, so an
    // error that follows can be matched to its statement.
    reporterror(sqlds->currentsql());
    if (!sqlds->opencds(*cds)) {
      reporterror("Error " + sqlds->opencdserror + suffix);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + suffix);
    return false;
  }
}

// Shared worker of the list selections. inlist carries a %LIST% placeholder and joinsql a %T%
// placeholder; the number of usable keys decides which template is run. Numeric values that do not
// parse as job numbers are dropped silently, so "12", "x", "15" selects 12 and 15.
void TDBorder::listselection(const StringList& values, bool numeric, const std::string& inlist,
                             const std::string& joinsql, const std::string& additionalstr,
                             const std::string& userid, const std::string& suffix) {
  const platform::SqlConnection& c = connectionof(sqlds);
  StringList keys;
  for (int i = 0; i < values.Count(); ++i) {
    if (numeric) {
      jobnumber n = 0;
      if (parsejobnumber(values[i], n)) keys.Add(platform::sql::num(n));
    } else {
      keys.Add(values[i]);
    }
  }
  // With no usable key the method returns before touching cds, so the previous selection stays
  // open instead of becoming empty.
  if (keys.Count() == 0) return;
  // The brackets keep an "or" inside the condition from widening the selection. The leading "and"
  // fits both templates: it extends a WHERE clause, or the ON clause of an inner join, where it
  // filters the rows just the same.
  std::string extra = additionalstr.empty() ? "" : " and (" + additionalstr + ")";
  try {
    if (keys.Count() < listthreshold) {
      std::string joined;
      for (int i = 0; i < keys.Count(); ++i) {
        if (i) joined += ",";
        // Numeric keys were already rendered by sql::num, so they go in bare; texts still need
        // quoting and escaping here.
        joined += numeric ? keys[i] : platform::sql::str(c, keys[i]);
      }
      std::string sql = inlist;
      replaceall(sql, "%LIST%", joined);
      (void)openselection(sql + extra, suffix);
      return;
    }
    tMysqlJardatabase* db = QZRDataModule ? QZRDataModule->tempdatabase() : nullptr;
    if (!db) {
      reporterror("Error no database for the key table" + suffix);
      return;
    }
    // The statement joins to this table by name, so t has to stay in scope until openselection has
    // returned.
    tmysqltemptable t(*db, userid, true, numeric);
    if (!t.created() || !t.loadvalues(keys)) {
      reporterror("Error key table" + suffix);
      return;
    }
    std::string sql = joinsql;
    // The join templates name the table more than once, so every %T% has to be replaced, not just
    // the first.
    replaceall(sql, "%T%", platform::sql::ident(t.tablename));
    (void)openselection(sql + extra, suffix);
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + suffix);
  }
}

void TDBorder::selectordersfromalist(const StringList& jobnumlist, const std::string& userid,
                                     const std::string& additionalstr) {
  listselection(jobnumlist, true, "select * from orders where `autojobnum` in (%LIST%)",
                "select orders.* from orders JOIN %T% ON orders.autojobnum = %T%.LookID",
                additionalstr, userid, " read_jobs_from a list");
}

// Orders are reached through their rows in tray, without DISTINCT: an order with two matching
// trays appears twice in the selection.
void TDBorder::selectordersfromatraylist(const StringList& traylist, const std::string& userid,
                                         const std::string& additionalstr) {
  listselection(traylist, false,
                "select orders.* from orders,tray where tray.trayid in (%LIST%) and (tray.orderid = "
                "orders.orderid)",
                "select orders.* from orders,tray,%T% where orders.orderid = tray.orderid  and "
                "tray.trayid = %T%.LookID",
                additionalstr, userid, " read_jobs_from a  traylist");
}

void TDBorder::selectorderidsfromalist(const StringList& orderidlist, const std::string& userid) {
  listselection(orderidlist, false, "select * from orders where `orderid` in (%LIST%)",
                "select orders.* from orders JOIN %T% ON orders.orderid = %T%.LookID", "", userid,
                " read_jobs_from a list");
}

// orderstr goes between the brackets of the IN clause as it stands, so it must already be a
// comma-separated list of SQL literals, such as 'A1','A2'.
void TDBorder::selectorderidsfromastr(const std::string& orderstr, const std::string& /*userid*/) {
  // "in ()" is not valid SQL, so an empty string uses a condition that is never true: the data set
  // opens with the columns of orders and no rows.
  const std::string sql = orderstr.empty()
                              ? std::string("select * from orders where 1>1")
                              : "select * from orders where `orderid` in (" + orderstr + ")";
  if (!cds || !sqlds) return;
  try {
    sqlds->closecds(*cds);
    sqlds->setsql(sql);
    reporterror(sqlds->currentsql());
    if (!sqlds->opencds(*cds)) reporterror("Open Error read_orders_from order string");
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " read_orders_from order string");
  }
}

// An empty customer list selects nothing.
void TDBorder::selectordersforcustomers(const StringList& customerlist,
                                        const std::string& /*userid*/) {
  if (!QZRDataModule) return;
  const platform::SqlConnection& c = connectionof(sqlds);
  std::string where;
  for (int i = 0; i < customerlist.Count(); ++i) {
    if (!where.empty()) where += " or ";
    where += "(`AccountNo` = " + platform::sql::str(c, customerlist[i]) + ")";
  }
  if (where.empty()) where = "1>1";
  // This request runs through the data module, not through sqlds, so the rows do not arrive in
  // this object's cds by way of openselection. scalarquery below reads the results of such
  // requests from cdsVantorra.
  QZRDataModule->RunSQLRequest("Select * from orders where " + where);
}

bool TDBorder::ReadWIP(const std::string& ayymmdd, const std::string& UserAccount,
                       const std::string& Userstr, const StringList& cusnolist,
                       const std::string& attributes, const std::string& lastactivity) {
  TQZRDataModule* dm = QZRDataModule;
  const platform::SqlConnection& c = connectionof(sqlds);
  auto q = [&](const std::string& v) { return platform::sql::str(c, v); };
  const std::string d = ayymmdd;
  const std::string A = UserAccount.empty() ? "" : "(`Accountno` = " + q(UserAccount) + ")";
  std::string R, S, C;
  // For today, an order counts while it has no received date or one not before 23:59, and
  // cancelled orders (status 13) are left out. For another day, the picture is that of its start:
  // orders received from 00:00 that day onwards were still in work, and so were those cancelled
  // from then on.
  if (d == todayyymmdd()) {
    R = "2359";
    S = "and ( `orderstatus` < 95 and `orderstatus` <> 13)";
  } else {
    R = "0000";
    S = "and ( `orderstatus` <> 95)";
    C = "(`orderstatus` = 13)";
  }
  // The window reaches back 120 days from the requested day: 240315 gives 231116. Stamps are
  // compared as yymmddhhnn text, hence the "0000" and "2359" endings for the first and last minute
  // of a day.
  const std::string s = datetoyymmdd(yymmddtodate(d) - 120);
  const std::string D = "((`Entereddate` <= " + q(d + "2359") + ") and (`Entereddate` >= " +
                        q(s + "0000") + ")) and ((`Receiveddate` >= " + q(d + R) +
                        ") or (`Receiveddate` = ''))";
  if (!C.empty()) {
    // The account limits the cancelled group as well.
    if (!A.empty()) C = A + " and " + C;
    // This fragment is unbalanced on its own: it closes a bracket it did not open and leaves
    // another open. The " or (" and ")" put around C further down complete it, so the two places
    // must be changed together.
    C += "and (`Entereddate` <= " + q(d + "2359") + ") and (`Entereddate` >= " + q(s + "0000") +
         ")) and ((`Cancelled` >= " + q(d + R) + ")";
  }
  std::string I;
  // "!INOUT" is a reserved value, not a search text: it adds orders entered or received within the
  // day. Other non-empty attributes narrow the selection to orders whose Attributes contain the
  // text.
  if (attributes == "!INOUT") {
    I = "((`Entereddate` <= " + q(d + "2359") + ") and (`Entereddate` >= " + q(d + "0000") +
        ")) or ((`Receiveddate` <= " + q(d + "2359") + ") and (`Receiveddate` >= " +
        q(d + "0000") + "))";
  } else if (!attributes.empty()) {
    S += " and (`Attributes` like " + platform::sql::likecontains(c, attributes) + ")";
  }
  std::string W = A.empty() ? "" : A + " and ";
  W += "(" + D + ")" + S;
  if (!C.empty()) W += " or (" + C + ")";
  // The outer brackets make the activity limit apply to the cancelled group too; without them it
  // would bind only to the last "or" branch. Ten characters cover yymmddhhnn.
  if (!lastactivity.empty())
    W = "( " + W + ") and (`LastActivity` >= " + q(lastactivity.substr(0, 10)) + ")";
  if (!I.empty()) W += " or (" + I + " )";
  // Declared outside the try block so that the key table object lives until the method returns,
  // well after the statement joining to it has been opened.
  std::unique_ptr<tmysqltemptable> keys;
  std::string J;
  bool result = false;
  try {
    if (cusnolist.Count() > 0 && dm && dm->tempdatabase()) {
      keys = std::make_unique<tmysqltemptable>(*dm->tempdatabase(), Userstr, true, false);
      if (!keys->created() || !keys->loadvalues(cusnolist)) {
        reporterror("Error key table Read WIP");
        return false;
      }
      const std::string T = platform::sql::ident(keys->tablename);
      J = " JOIN " + T + " ON orders.AccountNo = " + T + ".LookID ";
    }
    const std::string statement = "Select * from orders " + J + " where " + W;
    reporterror("Read WIP:" + statement);
    if (!dm || !dm->dbconnected) return false;
    try {
      sqlds->closecds(*cds);
      // Cleared before the open, so it stays cleared even when the read fails; JobHeadersread is
      // cleared only after the new orders are in.
      dm->JobDetailsread = false;
      dm->QZROrderds.setsql(statement);
      dm->reporterror("Read WIP Completed:" + statement);
      if (dm->QZROrderds.opencds(*cds)) {
        dm->Lastorderreloadtime = platform::now();
        dm->JobHeadersread = false;
        result = true;
      } else {
        dm->readfailed("reading the work in progress", dm->QZROrderds.opencdserror,
                       dm->QZROrderds.opencdslost);
      }
    } catch (const std::exception& e) {
      dm->readfailed("reading the work in progress", e);
    }
    // The connection state is taken afresh from cdsVantorra after the attempt, whether the read
    // succeeded or failed.
    dm->dbconnected = dm->cdsVantorra.Active();
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " Read WIP");
  }
  return result;
}

// Loads a single order by its trimmed key and then positions on it with findrecord, whose answer
// is the result. A failed open returns false without a further message of its own.
bool TDBorder::readOrderdataviaSQL(const std::string& Reqkey) {
  if (!cds || !sqlds) return false;
  const std::string key = trimmed(Reqkey);
  try {
    sqlds->closecds(*cds);
    sqlds->setsql("SELECT * FROM orders WHERE `OrderId` = " +
                  platform::sql::str(connectionof(sqlds), key));
    reporterror(sqlds->currentsql());
    if (!sqlds->opencds(*cds)) return false;
    return findrecord(key);
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " read_order_data_from_SQL " + Reqkey);
    return false;
  }
}

// Returns the number of rows opened, 0 being a valid empty result. -1 means no data set or a
// failed open, -2 an exception, so callers test for a negative value.
int TDBorder::runsql(const std::string& sqlstr) {
  if (!cds || !sqlds) return -1;
  try {
    sqlds->closecds(*cds);
    sqlds->setsql(sqlstr);
    reporterror(sqlds->currentsql());
    if (!sqlds->opencds(*cds)) {
      reporterror("Error " + sqlds->opencdserror + " Run SQL " + sqlstr);
      return -1;
    }
    return cds->RecordCount();
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " Run SQL " + sqlstr);
    return -2;
  }
}

bool TDBorder::clearcds() { return runsql("select * from orders where 1>1") >= 0; }

// Lastsql is copied before the data set is closed and the statement set again, so that neither
// step can alter the text being reused.
void TDBorder::RerunSQL() {
  if (!cds || !sqlds) return;
  try {
    const std::string last = sqlds->Lastsql;
    sqlds->closecds(*cds);
    sqlds->setsql(last);
    if (!sqlds->opencds(*cds)) reporterror("Error " + sqlds->opencdserror + " rerunsql qzrorder");
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " rerunsql qzrorder");
  }
}

// Runs a one-row query and returns one column as a number. Failure also yields 0, so a caller
// cannot tell it from a true zero. The row stays in cdsVantorra until the next request, which
// findjobnumberrange relies on.
std::int64_t TDBorder::scalarquery(const std::string& sql, const std::string& field) {
  if (!QZRDataModule) return 0;
  QZRDataModule->RunSQLRequest(sql);
  platform::SqlDataSet& d = QZRDataModule->cdsVantorra;
  try {
    if (!d.Active() || d.IsEmpty() || d.FieldIndex(field) < 0) return 0;
    d.First();
    return texttoint64(d.AsText(field));
  } catch (const std::exception&) {
    return 0;
  }
}

std::int64_t TDBorder::countrecords(const std::string& wherestr) {
  return scalarquery("SELECT COUNT(`autojobnum`) AS `FoundCount` FROM `orders` WHERE " + wherestr,
                     "FoundCount");
}

jobnumber TDBorder::minjobnumber(const std::string& wherestr) {
  return scalarquery("SELECT MIN(`autojobnum`) AS `MinJobnum` FROM `orders` WHERE " + wherestr,
                     "MinJobnum");
}

jobnumber TDBorder::maxjobnumber(const std::string& wherestr) {
  return scalarquery("SELECT MAX(`autojobnum`) AS `MaxJobnum` FROM `orders` WHERE " + wherestr,
                     "MaxJobnum");
}

// One statement fetches all three figures: scalarquery returns the count, and the limits are then
// read from the same row still held in cdsVantorra. No other request may come between. Without a
// row, minnum and maxnum keep the caller's values.
std::int64_t TDBorder::findjobnumberrange(const std::string& wherestr, jobnumber& minnum,
                                          jobnumber& maxnum) {
  const std::int64_t count = scalarquery(
      "SELECT MAX(`autojobnum`) AS `MaxJobnum`, MIN(`autojobnum`) AS `MinJobnum`, "
      "COUNT(`autojobnum`) AS `JobCount` FROM `orders` WHERE " + wherestr,
      "JobCount");
  platform::SqlDataSet& d = QZRDataModule->cdsVantorra;
  try {
    if (d.Active() && !d.IsEmpty()) {
      minnum = texttojobnumber(d.AsText("MinJobnum"));
      maxnum = texttojobnumber(d.AsText("MaxJobnum"));
    }
  } catch (const std::exception& e) {
    reporterror(std::string("Error ") + e.what() + " job number range");
  }
  return count;
}

// Lists recent orders that have no row in jobs. It works through this object's own cds, so the
// selection open before is replaced.
void TDBorder::findmissingjobnumbers(StringList& alist, int daysback) {
  const std::string since = datetoyymmdd(platform::now() - daysback) + "0000";
  const std::string q = platform::sql::str(connectionof(sqlds), since);
  (void)clearcds();
  // In SQL, NOT IN matches nothing once its list contains a NULL. The equality join in the
  // subquery keeps NULL job numbers out of the list, and its date limit keeps the list short.
  const int n = runsql("SELECT * from orders where (entereddate > " + q +
                       ") AND autojobnum NOT IN (SELECT jobs.autojobnum FROM jobs,orders WHERE "
                       "(jobs.autojobnum = orders.autojobnum AND orders.entereddate > " + q + "))");
  alist.Clear();
  if (n <= 0) return;
  cds->First();
  for (int i = 0; i < 25 && !cds->Eof(); ++i) {
    alist.Add(cds->AsText("AutoJobnum"));
    cds->Next();
  }
  // The figure is the total, not the remainder: 40 missing orders give 25 numbers and then
  // "More...40".
  if (n > 25) alist.Add("More..." + inttotext(n));
}

namespace {

// Walks the orders of one account in the data module's shared DBOrder, moving its position and
// overwriting its orderrec. The walk ends at the first row that does not match, so it collects
// only the matching rows that follow one another from where findrecord lands. The list is cleared
// first and stays empty when there is no connection.
void accountwalk(const std::string& account, StringList& joblist, bool references) {
  joblist.Clear();
  TQZRDataModule* dm = QZRDataModule;
  if (!dm || !dm->dbconnected || !dm->DBOrder) return;
  TDBorder& o = *dm->DBOrder;
  o.findrecord(account);
  while (o.pp && o.matchingorderid(account)) {
    o.readrecord();
    const tdborderrec& r = o.orderrec;
    joblist.Add(references ? trimmed(r.Reference) + ";" + r.getjobnum() + ";" + r.EnteredDate
                           : r.OrderId + ";" + r.getjobnum());
    o.nextrecord();
  }
}

}  // namespace

void TDBorder::findlistofjobsforaccount(const std::string& account, StringList& joblist) {
  accountwalk(account, joblist, false);
}

void TDBorder::findlistofreferencesforaccount(const std::string& account, StringList& joblist) {
  accountwalk(account, joblist, true);
}

// ---- Tracking line ---------------------------------------------------------------------------

void TDBorder::readtrackmessages() {
  std::string name;
  if (!getswitch("INI", name) || name.empty()) name = addslash(datafolder(), "/") + "Tesmaratrk.ini";
  platform::IniFile ini(name, false);
  struct Key {
    const char* key;
    std::string TDBorder::*field;
  };
  // Pairs each key with the member it fills. The table holds member pointers, not addresses in one
  // object, so a single static copy serves all instances. CancelledMessage and SentMessage, which
  // trackstatus also uses, are not read here.
  static const Key keys[] = {
      {"HEREWITH", &TDBorder::HerewithframeMessage},
      {"SUPPLY", &TDBorder::SupplyFrameMessage},
      {"RIGHT", &TDBorder::RightMessage},
      {"LEFT", &TDBorder::LeftMessage},
      {"OnOrder", &TDBorder::OnOrderMessage},
      {"InProduction", &TDBorder::InProductionMessage},
      {"PreProduction", &TDBorder::PreProductionMessage},
      {"CustomerServices", &TDBorder::CustomerServicesMessage},
      {"FramePicked", &TDBorder::FramepickedMessage},
      {"LensesReceived", &TDBorder::LensesReceivedMessage},
      {"Waitingforframe", &TDBorder::WaitingForFrameMessage},
      {"framewait", &TDBorder::FrameWaitmessage},
      {"Coating", &TDBorder::Coatingmessage},
      {"Tinting", &TDBorder::Tintingmessage},
      {"QC", &TDBorder::QCmessage},
      {"Failed", &TDBorder::JobFailedmessage},
      {"EndProduction", &TDBorder::EndProductionmessage},
  };
  // The present text is passed as the default, so a key missing from the file leaves its message
  // unchanged.
  for (const Key& k : keys) this->*k.field = ini.ReadString("track", k.key, this->*k.field);
}

// Works by successive overrides: later tests replace what earlier ones set, so their order is part
// of the rules. Status 9 first becomes 'S' with the on-order text, then 'J' with the coating text.
void TDBorder::trackstatus(char& letter, std::string& text) const {
  const int s = orderrec.OrderStatus;
  if (s == 6 || (s >= 8 && s <= 12)) {
    letter = 'S';
    text = OnOrderMessage;
  } else if (s == 7) {
    letter = 'P';
    text = LensesReceivedMessage;
  } else {
    letter = 'P';
    text = InProductionMessage;
    // Status 20 gets the pre-production text, while 4, 21 and 35 keep the in-production text. 2
    // and 13 are excluded here too, but their own tests below settle them.
    if (s < 35 && s != 2 && s != 4 && s != 13 && s != 21) text = PreProductionMessage;
  }
  if (s == 9 || s == 67 || s == 80 || s == 81 || s == 82 || s == 85) {
    letter = 'J';
    text = Coatingmessage;
  }
  if (s == 65) {
    letter = 'T';
    text = Tintingmessage;
  }
  if (s == 71 || s == 72 || s == 73 || s == 77) {
    letter = 'Q';
    text = QCmessage;
  }
  if (s == 89) {
    letter = 'Y';
    text = EndProductionmessage;
  }
  // Only the text changes; the letter found so far stays. Status 65 with a frame status gives 'T'
  // with the waiting text. The tests below still override it.
  if (orderrec.FrameStatus) text = WaitingForFrameMessage;
  if (s == 2) {
    letter = 'J';
    text = CustomerServicesMessage;
  }
  if (s == 34) {
    letter = 'F';
    text = FramepickedMessage;
  }
  if (s == 14) {
    letter = '?';
    text = JobFailedmessage;
  }
  if (s == 13) {
    letter = '!';
    text = CancelledMessage;
  }
  if (s >= 99) {
    letter = 'Z';
    text = SentMessage;
  }
}

// Builds the line from the current orderrec. Field order is fixed: reference, job number, letter,
// estimate, text, date, time and two "N" flags, nine in all; outside TRkLabmanmode four more
// follow. A non-empty forceref replaces the order's reference.
std::string TDBorder::maketrkstr(const std::string& forceref, const std::string& forceest) const {
  const tdborderrec& r = orderrec;
  std::string line;
  addfield(line, forceref.empty() ? r.Reference : forceref, ',');
  addfield(line, r.getjobnum(), ',');
  std::string date = todayddmmyy();
  std::string time = timehhnnss();
  char letter = 'P';
  std::string text, estimate;
  // Splits a yymmddhhnn stamp: 2403151420 gives the date from 240315 and the time 142000. The size
  // test is needed because substr throws when it starts beyond the end of the text.
  auto fromstamp = [&](const std::string& stamp) {
    date = swapdateorder(stamp.substr(0, std::min<size_t>(6, stamp.size())));
    time = (stamp.size() > 6 ? stamp.substr(6, 4) : std::string()) + "00";
  };
  trackstatus(letter, text);
  if (r.OrderStatus >= 99) {
    estimate = showdatelong(r.ReceivedDate.substr(0, std::min<size_t>(6, r.ReceivedDate.size())), true);
    fromstamp(r.ReceivedDate);
  } else {
    // A single space asks for a blank estimate, any other non-empty text is the estimate date
    // itself, and an empty text means it is calculated.
    if (forceest == " ") {
      estimate.clear();
    } else if (!forceest.empty()) {
      estimate = showdatelong(forceest, true);
    } else {
      const std::string e = r.EnteredDate.substr(0, std::min<size_t>(6, r.EnteredDate.size()));
      // The promised day is the entry day plus TargetDays: entered 240315 with 5 days gives
      // 240320.
      estimate = showdatelong(datetoyymmdd(yymmddtodate(e) + r.TargetDays), true);
    }
    if (r.OrderStatus == 13) {
      // A cancelled order without a cancellation stamp falls back to its received date. The stamp
      // fills the estimate only where that is still blank, but always sets the date and time.
      const std::string stamp = r.Cancelleddate.empty() ? r.ReceivedDate : r.Cancelleddate;
      if (estimate.empty()) estimate = showdatelong(stamp.substr(0, std::min<size_t>(6, stamp.size())), true);
      fromstamp(stamp);
    }
    // Tested last, so the frame message replaces even a forced estimate. Orders at status 99 or
    // above never reach it and keep their received date.
    if (r.FrameStatus || r.OrderStatus == 63 || r.OrderStatus == 38) estimate = FrameWaitmessage;
  }
  addfield(line, std::string(1, letter), ',');
  addfield(line, estimate, ',');
  addfield(line, text, ',');
  addfield(line, date, ',');
  addfield(line, time, ',');
  addfield(line, "N", ',');
  addfield(line, "N", ',');
  if (!TRkLabmanmode) {
    addfield(line, "@", ',');
    addfield(line, inttotext(r.OrderStatus), ',');
    addfield(line, "", ',');
    addfield(line, "", ',');
  }
  return line;
}
