// The monitor's window-system providers for the start-up wiring (services/vantorraruntime.h):
// the Qt heartbeat timer, Qt pictures, the CUPS printers through Qt, the dialog user prompt,
// the event loop as the library's message pump with the busy cursor, and shape pictures of
// orders. Made after the QApplication; the runtime takes them down before it goes.
#pragma once

#include <vector>

#include "services/vantorraruntime.h"

std::vector<vantorraprovider> windowproviders();
