// The in-memory list of jobs that the order-and-session object keeps for the screens listing a
// customer's jobs: one text item per job, a filtered or sorted copy for display, the old jobs
// seen while filling it and a count per lens code.
//
// Items are delimited (ten fields joined by ";") when UseEntereddateMode or ForceDelimMode is
// set, else fixed-column: number 6, reference 30, status 6, entered 10, received 10, account
// 10, tray 6 (only with usetray), lab reference 30 (only when given).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/jobnumber.h"
#include "base/qzrtypes.h"

namespace platform {
class SqlConnection;
}

// What the job list needs of the lab database: whether it is connected, a statement run on
// the orders query (its result text), and the connection that escapes values. The lab data
// module installs them; without them the database counts as not connected.
struct tjoblistdatabase {
  std::function<bool()> connected;
  std::function<std::string(const std::string&)> execsql;
  std::function<platform::SqlConnection*()> connection;
};
tjoblistdatabase& joblistdatabase();

class TJobslistobj {
 public:
  // init: the four lists; 62 days before a job counts as old, no entered-date mode, no job
  // number limits.
  TJobslistobj();
  // done: frees the four lists.
  ~TJobslistobj();
  TJobslistobj(const TJobslistobj&) = delete;
  TJobslistobj& operator=(const TJobslistobj&) = delete;

  // The item last decoded or to be encoded.
  std::string anum, aref, astatus, aentered, areceived, acusno, aLabRef, atray, atarget, asupplierstatus;
  jobnumber deletebeforejobnum = 0;  // highest job number of the old jobs seen, 0 for none
  jobnumber minjobnum = 0;           // lowest of them, 0 for none
  std::unique_ptr<StringList> oldjobslist;
  std::unique_ptr<StringList> jobslist;
  std::unique_ptr<StringList> DisplayList;
  std::unique_ptr<StringList> lenscodeslist;  // hashed: code=count
  int ActDaystodelete = 62;
  bool usetray = false;
  bool UseEntereddateMode = false;
  bool ForceDelimMode = false;

  int itemsinlist() const;
  int Count() const { return itemsinlist(); }
  void clearlist();
  void addtolist(jobnumber pnum, const std::string& prefer, const std::string& pentered,
                 const std::string& preceived, const std::string& pcusno, const std::string& plabref,
                 const std::string& ptray, int pstatus, int ptarget, double ptotlist, double ptotnett,
                 const std::string& pAttributes, const std::string& ascrap, const std::string& aversion);
  void DecodeItem(int x);
  void DecodeItem(int x, const StringList& List);
  void encodeitem(int x);
  // 0: no item has the reference; 1: one has; 2: it was also entered today.
  int existingjob(const std::string& pref);
  void FindInFields(const std::string& Filter, int Field);
  void FindInAllFields(const std::string& Filter) { FindInFields(Filter, 0); }
  void SortJobsListByField(int SortField, bool SortAsc);
  // Prunes the orders entered before the cut-off day: -1 without a database, 0 when there is
  // nothing to prune or the cut-off is refused, -2 when old jobs were listed (rebuild the list).
  // Only an admin user prunes every account; any other prunes Account's orders only.
  int removeoldjobs(const std::string& Account, bool Adminuser, int LabCutoffdays);
  void updateusedlenscodelist(const std::string& lenscode);
  void addjobdata(const std::string& jobdata);
  // The status names.
  std::string findstatusmess(int status) const;
  int FindStatusNum(const std::string& mess) const;

 private:
  bool delimited() const { return UseEntereddateMode || ForceDelimMode; }
};

// Fills the job-list entry of the start-up wiring (base/providers.h): the order-and-session
// object's job list. The start-up (vantorraruntime) calls it.
void installjobslisthooks();
