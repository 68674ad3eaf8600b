// Start-up of the lab services: installs the makers of the common record's objects that live
// here (the service-token cache, the local settings, the chase program, the external messages
// and the heartbeat), so that initcommon() creates them, and hands the location table's job
// status changes to external tracking. The program calls it before initcommon(), and
// shutdowncommonservices() before shutdowncommon().
#pragma once

void installcommonservices();
// The makers of the data application object's business objects (promotions, vouchers,
// returns) and working-day calculator; installcommonservices runs it.
void installdataappservices();
// Keeps undelivered tracking changes for the next run and takes the tracking hand-off back.
void shutdowncommonservices();
