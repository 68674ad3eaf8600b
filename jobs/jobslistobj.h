// The in-memory list of jobs that the order-and-session object keeps for the screens listing a
// customer's jobs: one text item per job, a filtered or sorted copy for display, the old jobs
// seen while filling it and a count per lens code.
#pragma once

#include <memory>
#include <string>

#include "base/qzrtypes.h"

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
  int deletebeforejobnum = 0;  // highest job number of the old jobs seen, 0 for none
  int minjobnum = 0;           // lowest of them, 0 for none
  std::unique_ptr<StringList> oldjobslist;
  std::unique_ptr<StringList> jobslist;
  std::unique_ptr<StringList> DisplayList;
  std::unique_ptr<StringList> lenscodeslist;  // hashed: code=count
  int ActDaystodelete = 62;
  bool usetray = false;
  bool UseEntereddateMode = false;
  bool ForceDelimMode = false;
};

// Lets the order-and-session object make and free its job list; called once at start-up.
void installjobslisthooks();
