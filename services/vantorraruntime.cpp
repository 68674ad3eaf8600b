/*
 * Builds the program's start-up as an ordered list of providers, fills them one by one and undoes
 * them in reverse. The constructor joins the library's providers, the program's own and the final
 * start steps, applies replacements, checks the names to leave out, and then fills and tests each
 * entry. What was filled is kept in a member list, which takedown() empties both after a failed
 * start and on destruction. An entry that is needed but absent stops the start with an exception;
 * an optional one only leaves a line in the log.
 */
#include "services/vantorraruntime.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "base/caughtexception.h"
#include "base/mail/mailservices.h"
#include "base/mail/settingssource.h"
#include "base/mail/zyemaildata.h"
#include "base/providers.h"
#include "base/qzrfiles.h"
#include "base/qzrsystem.h"
#include "base/zycommon.h"
#include "calc/calcmessages.h"
#include "calc/calcunits.h"
#include "calc/orderlenses.h"
#include "catalogue/techdetail.h"
#include "db/jartables.h"
#include "inventory/purchasing/zyPO.h"
#include "inventory/zyinventory.h"
#include "jobs/jobslistobj.h"
#include "order/frametypes.h"
#include "order/labunits.h"
#include "order/rangechecks.h"
#include "services/commonservices.h"
#include "tables/customermailsource.h"
#include "tables/settingsmailsource.h"
#include "tables/zylocation.h"
#include "supplier/ediobj.h"

namespace {

template <class T>
bool groupthere(const zygroupprovider<T>& g) {
  return static_cast<bool>(g);
}

// A slot the program fills with a provider of its own (the window system's); the library has
// none to give.
vantorraprovider programslot(std::string name, std::string without) {
  // fill stays empty, which the constructor treats as left out. The program supplies the real
  // provider through options.replace under the same name; otherwise the "without" text is logged.
  vantorraprovider p;
  p.name = std::move(name);
  p.from = "the program";
  p.needed = false;
  p.without = std::move(without);
  return p;
}

}  // namespace

// Each entry gives, in order, its name, origin, whether it is needed, the effect of its absence,
// and the functions that fill it, empty it and test for its presence. The names are also the keys
// for options.replace and options.leaveout, so renaming one breaks callers that use it. These
// entries come before the start steps because initcommon uses the makers installed here.
std::vector<vantorraprovider> vantorraruntime::libraryproviders() {
  std::vector<vantorraprovider> v;
  v.push_back({"job list of an order", "jobs/ (installjobslisthooks)", true, "",
               installjobslisthooks, [] { providers().jobslist = nullptr; },
               [] { return static_cast<bool>(providers().jobslist); }});
  v.push_back({"supplier order file of an order", "supplier/ (installediobjhooks)", true, "",
               installediobjhooks, [] { providers().ediobj = nullptr; },
               [] { return static_cast<bool>(providers().ediobj); }});
  v.push_back({"lens calculation of an order", "calc/ (installcalculateorderlenses)", true,
               "every calculation reports \"Lens calculation not available\"",
               installcalculateorderlenses, [] { providers().orderlenses = nullptr; },
               [] { return static_cast<bool>(providers().orderlenses); }});
  // The next two point the order checks at data and texts of the calculation that live as long
  // as the program: nothing to take down.
  v.push_back({"calculation texts of the order checks", "calc/ (installcalcmessagelink)", true, "",
               installcalcmessagelink, {}, [] { return static_cast<bool>(rangecheckhooks().calcmessage); }});
  // Comparing addresses shows that the link points at the calculation's own table and not merely
  // at something.
  v.push_back({"lab calculation values", "calc/ (installcalcunitlink)", true, "", installcalcunitlink, {},
               [] { return labcalcvalues().stdedgedefaults == &stdedgedefaults; }});
  v.push_back({"frame type texts of glazing settings", "order/ (installframetypetexts)", true, "",
               installframetypetexts, [] { glazeframetypetext = nullptr; },
               [] { return glazeframetypetext != nullptr; }});
  v.push_back({"stock engine", "inventory/ (installinventory)", true, "the stock tables stay closed",
               installinventory, [] { providers().stockengine = nullptr; },
               [] { return static_cast<bool>(providers().stockengine); }});
  v.push_back({"purchase-order object", "inventory/purchasing/ (installpurchaseorders)", true,
               "the purchasing tables stay closed", installpurchaseorders,
               [] { providers().poobject = nullptr; },
               [] { return static_cast<bool>(providers().poobject); }});
  // One installer fills five slots, so emptying resets all five and the presence test wants all
  // five; a single missing group makes the whole entry count as absent.
  v.push_back({"business objects of the data application", "services/ (installdataappservices)", true,
               "the promotion, voucher, returns and safety groups stay closed", installdataappservices,
               [] {
                 vantorraproviders& p = providers();
                 p.adv = {};
                 p.voucher = {};
                 p.returns = {};
                 p.safety = {};
                 p.workday = nullptr;
               },
               [] {
                 const vantorraproviders& p = providers();
                 return groupthere(p.adv) && groupthere(p.voucher) && groupthere(p.returns) &&
                        groupthere(p.safety) && static_cast<bool>(p.workday);
               }});
  // Assigning a fresh record clears the five makers together.
  v.push_back({"service objects of the lab record", "services/ (installcommonmakers)", true, "",
               installcommonmakers, [] { commonmakers = commonmakersdefn{}; },
               [] {
                 return commonmakers.commontokens && commonmakers.localconfig && commonmakers.chaseobj &&
                        commonmakers.externalmess && commonmakers.hearttimer;
               }});
  // No presence test is given, so this entry counts as present once its fill function returns
  // without throwing.
  v.push_back({"mail sender and downloads", "base/mail/ (registermailservices)", true, "",
               registermailservices,
               [] {
                 setdownloadhook(nullptr);
                 setplainmailsender(nullptr);
               },
               {}});
  v.push_back({"mail settings", "tables/ (zysettingssource)", true, "",
               [] { setsettingssource(&zysettingssource()); }, [] { setsettingssource(nullptr); }, {}});
  v.push_back({"mail customer addresses", "tables/ (zycustomermailsource)", true, "",
               [] { setemailcustomersource(&zycustomermailsource()); },
               [] { setemailcustomersource(nullptr); }, {}});
  // The window system's, which the monitor gives and a program without a window runs without.
  v.push_back(programslot("heartbeat timer", "the heartbeat does not tick"));
  v.push_back(programslot("pictures", "pictures are recorded, not drawn"));
  v.push_back(programslot("printers", "no printer is available"));
  v.push_back(programslot("user prompt", "messages go to standard error and questions are answered no"));
  v.push_back(programslot("message pump", "long waits do not let window messages run"));
  v.push_back(programslot("shape pictures of orders", "orders read from user parameters get no shape picture"));
  return v;
}

// The order matters in both directions. The tables layer comes up before the lab record and the
// tracking hand-off comes last; on the way down, tracking is therefore finished while the record
// and the tables are still there.
std::vector<vantorraprovider> vantorraruntime::startsteps() {
  std::vector<vantorraprovider> v;
  v.push_back({"lab tables layer", "db/ (drsjarinitialization)", true, "", drsjarinitialization,
               drsjarfinalization, {}});
  v.push_back({"common lab record", "base/ (initcommon)", true, "", initcommon, shutdowncommon, {}});
  // The recorder stands in when no real hand-off is set, so presence means that the current
  // hand-off is something other than the recorder.
  v.push_back({"job-status tracking hand-off", "services/ (installtrackinghandoff)", true,
               "job-status changes are recorded, not delivered", installtrackinghandoff,
               shutdowncommonservices, [] { return &trackinghandoff() != &trackingrecorder(); }});
  return v;
}

vantorraruntime::vantorraruntime(vantorraruntimeoptions options) {
  // Without a log function from the caller, the lines go to standard error.
  auto log = options.log ? options.log : [](const std::string& line) { std::cerr << line << '\n'; };
  std::vector<vantorraprovider> all = libraryproviders();
  // The program's own providers are filled after the library's and before the start steps, so
  // initcommon can already rely on them.
  for (vantorraprovider& own : options.program) all.push_back(std::move(own));
  for (vantorraprovider& step : startsteps()) all.push_back(std::move(step));
  // Finds the first entry of that name; if the program adds one under a library name, the
  // library's is the one replaced.
  auto named = [&all](const std::string& name) {
    return std::find_if(all.begin(), all.end(), [&](const vantorraprovider& p) { return p.name == name; });
  };
  // A replacement takes over the old entry's place in the order. An unknown name throws before
  // anything has been filled, so there is nothing to undo at this point.
  for (vantorraprovider& r : options.replace) {
    auto it = named(r.name);
    if (it == all.end()) throw vantorrastartuperror(r.name, "Start-up: no provider is called \"" + r.name + "\"");
    // Read before the entry is overwritten: a replacement may make an optional provider needed,
    // but cannot make a needed one optional. A replaced "stock engine" marked as not needed still
    // stops the start when it is absent.
    const bool needed = it->needed;
    *it = std::move(r);
    it->needed = it->needed || needed;
  }
  // Names are checked after the replacements, so a provider replaced by one with another name must
  // be left out under its new name.
  for (const std::string& name : options.leaveout)
    if (named(name) == all.end())
      throw vantorrastartuperror(name, "Start-up: no provider is called \"" + name + "\"");

  for (vantorraprovider& p : all) {
    // Leaving out a needed provider is not refused here, but it ends in the missing-provider
    // exception below.
    const bool leftout = options.leaveout.count(p.name) > 0 || !p.fill;
    if (!leftout) {
      try {
        p.fill();
      } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the earlier
        // providers are undone here. The one that failed is not in the list yet, so its own empty
        // function is not called.
        takedown();
        throw;
      }
    }
    // A provider without a presence test is taken as there once it has been filled.
    const bool there = !leftout && (!p.present || p.present());
    // Recorded even when the presence test failed, so that takedown() also undoes a fill that ran
    // without the wanted result.
    if (!leftout) filled.push_back(p);
    if (there) continue;
    if (p.needed) {
      takedown();
      throw vantorrastartuperror(p.name, "Start-up: missing provider: " + p.name + " (" + p.from + ")");
    }
    // Leaving out "pictures", for example, gives "Start-up: pictures not installed: pictures are
    // recorded, not drawn". The line is kept in the object as well as logged.
    lines.push_back("Start-up: " + p.name + " not installed: " + p.without);
    log(lines.back());
  }
}

namespace {

void logshutdownfailure(const std::string& provider, const std::string& reason) {
  std::cerr << "Shut-down of the " << provider << ": " << reason << '\n';
}

}  // namespace

vantorraruntime::~vantorraruntime() { takedown(); }

// Works from the last filled provider to the first, so each is undone while those filled before it
// are still in place. A second call finds the list empty and does nothing.
void vantorraruntime::takedown() noexcept {
  while (!filled.empty()) {
    vantorraprovider p = std::move(filled.back());
    // Removed before its empty function runs, so a provider that throws is not tried again and the
    // loop goes on with the next.
    filled.pop_back();
    if (!p.empty) continue;
    try {
      p.empty();
    } catch (...) {
      // The session log may already be gone: the line goes to standard error.
      logshutdownfailure(p.name, currentexceptiontext());
    }
  }
}
