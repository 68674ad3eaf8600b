// The shipping and payment-terms code lists of the common lab settings record, loaded from the
// settings families "_SHIP" + code and "_PAYTERMS" + code (code=description lines, and
// description=code lines in the reverse lists), and the description of a code. The order print
// data reads them, so they live below the job store.
#pragma once

#include <string>

#include "base/zycommon.h"

// Fills the four lists from the settings object (none: they stay empty) and sets
// customersettingsloaded; the payment-terms lists are made when missing.
void loadcustomersettings(zycommondatadefn& c = zycommondata);
// The description of avalue in acodelist (the text after the first "=" of its value, trimmed);
// avalue itself when the list has none.
std::string findcustomersetting(const std::string& avalue, const StringList* acodelist);
