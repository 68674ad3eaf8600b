#include "jobs/jobslistobj.h"

#include "order/qzrdatadefn.h"

TJobslistobj::TJobslistobj()
    : oldjobslist(std::make_unique<StringList>()),
      jobslist(std::make_unique<StringList>()),
      DisplayList(std::make_unique<StringList>()),
      lenscodeslist(std::make_unique<StringList>()) {
  lenscodeslist->SetSorted(true);
}

TJobslistobj::~TJobslistobj() = default;

void installjobslisthooks() {
  qzrlaterobjects().newjobslist = [] { return new TJobslistobj(); };
  qzrlaterobjects().donejobslist = [](TJobslistobj* list) { delete list; };
}
