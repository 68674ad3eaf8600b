// Platform types the base library's procedures take and return.
#pragma once

#include <cstdint>
#include <string>

#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/stringlist.h"

using platform::FormatSettings;
using platform::StringList;
using platform::TDateTime;
