/*
 * Builds the orders row of a new order, fills the session's job list from order rows, and joins
 * lens and treatment descriptions into one line. Both list builders take the same path: the guard
 * opens a closed connection, the data module reads the headers, and listorders copies rows from
 * DBOrder into JobsEnteredlist. The guard must outlive that copying, since its destructor drops
 * the connection it opened.
 */
#include "jobs/orderjoblists.h"

#include <exception>
#include <functional>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrlines.h"
#include "jobs/QZRDataMod.h"
#include "jobs/jobdata.h"
#include "jobs/jobslistobj.h"
#include "jobs/qzrorder.h"
#include "order/qzrdatadefn.h"

namespace {

// Restores the data module's connection when it is closed, and drops it again however the
// caller leaves.
class restoredconnection {
 public:
  explicit restoredconnection(TQZRDataModule* dm) : dm_(dm) {
    if (dm_ && !dm_->SQLConnected()) {
      // Set whatever the restore returns, so the destructor also drops a connection whose restore
      // reported failure.
      restored_ = true;
      (void)dm_->RestoreConnection();
    }
  }
  ~restoredconnection() {
    if (!restored_ || !dm_) return;
    // An exception leaving a destructor ends the program, so a failed drop is logged instead.
    try {
      (void)dm_->DropConnection();
    } catch (const std::exception& e) {
      addcurrentsessionlog(std::string("Drop connection:") + e.what());
    }
  }
  // A copy would drop the same connection a second time.
  restoredconnection(const restoredconnection&) = delete;
  restoredconnection& operator=(const restoredconnection&) = delete;

 private:
  TQZRDataModule* dm_;
  bool restored_ = false;
};

// Adds the loaded orders from the current row on while wanted() holds.
int listorders(TJobslistobj& list, TDBorder& orders, const std::string& key, bool withattributes,
               const std::function<bool()>& wanted) {
  int count = 0;
  (void)orders.findrecord(key);
  const int limit = orders.numberofrecords();
  // wanted() is asked about the current row before it is read. The first refusal ends the listing
  // instead of skipping the row, so the rows of one account must lie together.
  while (orders.pp && count < limit && wanted()) {
    orders.readrecord();
    const tdborderrec& r = orders.orderrec;
    list.UseEntereddateMode = orders.UseEnteredasOrderid;
    list.addtolist(r.AutoJobnum, r.Reference, r.EnteredDate, r.ReceivedDate, r.Accountno, "", r.JobTray,
                   r.OrderStatus, r.TargetDays, r.Totallist, r.TotalNett, withattributes ? r.Attributes : "", "",
                   "");
    ++count;
    orders.nextrecord();
  }
  return count;
}

}  // namespace

void makeneworderrec(tQZRDatadefn& q, TDBorder& pdborder, bool fullmode) {
  // The job data first: a value it cannot carry refuses the row before anything is set.
  StringList t;
  if (fullmode) makejobdatalist(q, t, false, 128);
  tdborderrec& r = pdborder.orderrec;
  r.Accountno = q.Usersessiondata ? q.Usersessiondata->UserAccount : std::string();
  r.Reference = q.inp.jobreference;
  r.OrderStatus = 0;
  const std::string time = timehhnnss();
  // The short stamp keeps hours and minutes: 143259 becomes 1432, which makes ten digits with the
  // six of the date.
  r.EnteredDate = todayyymmdd() + (pdborder.UseEnteredasOrderid ? time : time.substr(0, 4));
  r.OrderId = pdborder.makeorderid();
  r.ReceivedDate.clear();
  r.JobTray = q.inp.jobtray;
  r.Job_Data.clear();
  for (const std::string& line : t) r.Job_Data += line + "\r\n";
  r.Track_Data.assign(1, ' ');
  r.TargetDays = 0;
}

int makejoblist(tQZRDatadefn& q, const std::string& accno, int days, bool selectall) {
  TQZRDataModule* dm = QZRDataModule;
  restoredconnection guard(dm);
  // The guard has already tried to connect, so this test sees the outcome of that attempt.
  if (!dm || !dm->Getdbconnected() || !q.JobsEnteredlist) return -1;
  TJobslistobj& list = *q.JobsEnteredlist;
  list.clearlist();
  list.ForceDelimMode = true;
  if (days < 0)
    dm->Readjobheaders(accno);
  else
    dm->Readrecentordersforaccount(accno, days, selectall);
  if (!dm->DBOrder) return 0;
  TDBorder& orders = *dm->DBOrder;
  // For an empty accno the test holds on every row, leaving the row count or the end of the table
  // to stop the loop.
  return listorders(list, orders, accno, true, [&] { return accno.empty() || orders.matchingorderid(accno); });
}

int makejoblist(tQZRDatadefn& q, const StringList& Accountlist) {
  TQZRDataModule* dm = QZRDataModule;
  restoredconnection guard(dm);
  if (!dm || !dm->Getdbconnected() || !q.JobsEnteredlist) return -1;
  TJobslistobj& list = *q.JobsEnteredlist;
  list.clearlist();
  list.ForceDelimMode = true;
  dm->ReadjobheadersforAccounts(Accountlist);
  if (!dm->DBOrder) return 0;
  return listorders(list, *dm->DBOrder, "", false, [] { return true; });
}

int makewholesalejoblist(tQZRDatadefn& /*q*/, const std::string& /*accno*/) { return 0; }

std::string makefeatures(tQZRDatadefn& q) {
  tInputdefn& inp = q.inp;
  StringList items;
  items.Add(inp.rlensdescrip);
  // The codes decide, not the texts: two different codes with the same description add it twice.
  if (inp.rlenscode != inp.llenscode) items.Add(inp.llensdescrip);
  items.Add(inp.rcoatdescrip);
  if (inp.rcoatcode != inp.lcoatcode) items.Add(inp.lcoatdescrip);
  // One treated eye is enough.
  if (!inp.inpnullcode(inp.rtintcode) || !inp.inpnullcode(inp.ltintcode)) items.Add("HAS TINT");
  if (!inp.inpnullcode(inp.ruvcode) || !inp.inpnullcode(inp.luvcode)) items.Add("HAS UV");
  std::string line;
  joinline(items, line, ':');
  return line;
}
