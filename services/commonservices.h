// The lab services' links in the start-up wiring: the makers of the common record's objects
// that live here (the service-token cache, the local settings, the chase program, the external
// messages and the heartbeat), which initcommon() uses; the data application object's business
// objects; and the location table's hand-off of job-status changes to external tracking.
// vantorraruntime (services/vantorraruntime.h) calls them in order; installcommonservices and
// shutdowncommonservices do all of them at once for a test that wants only these.
#pragma once

void installcommonservices();
// The common record's makers (commonmakers).
void installcommonmakers();
// The data application object's business objects (promotions, vouchers, returns, safety) and
// working-day calculator.
void installdataappservices();
// The location table's tracking hand-off.
void installtrackinghandoff();
// Keeps undelivered tracking changes for the next run and takes the tracking hand-off back.
void shutdowncommonservices();
