// Start-up of the lab services: installs the makers of the common record's objects that live
// here (the service-token cache, the local settings), so that initcommon() creates them. The
// program calls it before initcommon().
#pragma once

void installcommonservices();
// The makers of the data application object's business objects (promotions, vouchers,
// returns) and working-day calculator; installcommonservices runs it.
void installdataappservices();
