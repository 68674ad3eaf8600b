// The common lab settings record lives in base/ (every layer reads it); this header keeps the
// services' name for it.
#pragma once

#include "base/zycommon.h"
