#include "calc/calcmessages.h"

#include "order/rangechecks.h"

bool calctranslateon = false;

std::string translatemessage(const std::string& text) { return text; }

std::string calcmessage(const std::string& text) { return translatemessage(text); }

void installcalcmessagelink() { rangecheckhooks().calcmessage = calcmessage; }

namespace {
const bool calcmessagelinked = (installcalcmessagelink(), true);
}  // namespace
