/*
 * Connects the service classes to two hooks used by lower layers: the commonmakers table of
 * factory functions and the tracking hand-off pointer. The install functions only store functions
 * and a pointer; the objects are made later, when a maker is called. Shutdown first finishes the
 * tracking work and then withdraws the pointer.
 */
#include "services/commonservices.h"

#include "base/zycommon.h"
#include "services/chaseobj.h"
#include "services/hbtimer.h"
#include "services/web/externalmess.h"
#include "services/web/externaltrack.h"
#include "services/zylocalconfig.h"
#include "tables/zylocation.h"
#include "base/sessionhook.h"

namespace {

// The location table's hand-off to external tracking.
class trackinghandoffservice : public tzytrackinghandoff {
 public:
  // The leading "::" picks the free function; without it the method would call itself without end.
  void trackjobstatus(int status, const std::string& user, jobnumber jobnum) override {
    ::trackjobstatus(status, user, jobnum);
  }
  // Only once the lab's data folder is known: the settings and the log live there.
  void loadsettings() override {
    if (!zyfilesfolder.empty()) loadtrackingsettings();
  }
};

// The hand-off is registered by address, so the object has to outlive its registration.
trackinghandoffservice tracking;

}  // namespace

void installcommonmakers() {
  commonmakers.commontokens = [] { return makeheld<commontokensdefn>(); };
  commonmakers.localconfig = [] { return makeheld<zylocalconfigdefn>(); };
  commonmakers.chaseobj = [] { return makeheld<tChaseObj>(); };
  commonmakers.externalmess = [] { return makeheld<texternalmessobj>(); };
  commonmakers.hearttimer = [] { return makeheld<tHBTimerObj>(); };
}

void installtrackinghandoff() { settrackinghandoff(&tracking); }

void installcommonservices() {
  installcommonmakers();
  installtrackinghandoff();
  installdataappservices();
}

void shutdowncommonservices() {
  if (!finishtracking()) zysessionlog("External tracking left for the next run not written");
  settrackinghandoff(nullptr);
}
