// How the library's folders are joined. The folders stand in one line and a folder includes
// only those before it; where one must call a folder after it, it reads the provider from this
// record. A program fills the record once, at start-up, through vantorraruntime
// (services/vantorraruntime.h), which checks that every needed entry is there and empties the
// record in reverse order when the program ends. Tests replace one entry for a scope with
// platform::scopedprovider.
//
// Objects a provider makes are handed over as a heldobject: the pointer with the function that
// frees it, both from the folder that made it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace platform {
class StringList;
}
struct tInputdefn;
class tradiilist;
class tQZRDatadefn;
class tcalcresults;
class TJobslistobj;
class TEDIobj;
class zystockengine;
class zydataapp;
class zypoobject;
class tAdvObj;
class tVoucherObj;
class tReturnObj;
class tSafetyObj;
class tzyworkday;
class tzytrackinghandoff;

// An object of a later folder, with the function that frees it; both are set by the owner that
// made it. An empty one holds nothing.
template <class T>
using heldobject = std::unique_ptr<T, void (*)(T*)>;

template <class T>
heldobject<T> noobject() {
  return heldobject<T>(nullptr, nullptr);
}

// A held object made with new and freed with delete; called where the class is complete.
template <class T, class... Args>
heldobject<T> makeheld(Args&&... args) {
  return heldobject<T>(new T(std::forward<Args>(args)...), [](T* p) { delete p; });
}

// The maker and the open and close of one business-object group of the data application
// object; open returns the object's opened flag after its Open.
template <class T>
struct zygroupprovider {
  std::function<heldobject<T>()> make;
  std::function<bool(T&, const std::string& userid)> open;
  std::function<void(T&)> close;
  explicit operator bool() const { return make && open && close; }
};

struct vantorraproviders {
  // The lens calculation of both eyes of an order: calc/ (orderlenses.cpp).
  std::function<void(tInputdefn& inp, tradiilist& shape, platform::StringList& rangedata,
                     tQZRDatadefn& datadefn, tcalcresults& results, bool msuonly)>
      orderlenses;
  // The order-and-session object's job list: jobs/ (jobslistobj.cpp).
  std::function<heldobject<TJobslistobj>()> jobslist;
  // The order-and-session object's supplier order-file object: supplier/ (ediobj.cpp).
  std::function<heldobject<TEDIobj>()> ediobj;
  // The data application object's stock engine: inventory/ (zyinventory.cpp).
  std::function<std::unique_ptr<zystockengine>(zydataapp& owner)> stockengine;
  // The data application object's purchase-order object: inventory/purchasing/ (zyPO.cpp).
  std::function<std::unique_ptr<zypoobject>()> poobject;
  // The data application object's promotion, voucher, returns and safety groups:
  // services/ (dataappservices.cpp).
  zygroupprovider<tAdvObj> adv;
  zygroupprovider<tVoucherObj> voucher;
  zygroupprovider<tReturnObj> returns;
  zygroupprovider<tSafetyObj> safety;
  // The data application object's working-day calculator: services/ (dataappservices.cpp).
  std::function<heldobject<tzyworkday>()> workday;
  // The location table's hand-off of job-status changes to external tracking (not owned):
  // services/ (commonservices.cpp).
  tzytrackinghandoff* trackinghandoff = nullptr;
};

// The program's record; empty until the start-up fills it.
vantorraproviders& providers();
