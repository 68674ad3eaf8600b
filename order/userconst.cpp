/*
 * Expands the one field list three times: to translate the texts, to set the English defaults and
 * to check the field count while compiling.
 */
#include "order/userconst.h"

#include "base/langfile.h"

void userconstdefn::readfrom(langmessdefn& langmess) {
#define USERCONST_READ(name, text) langmess.readmessage(name, text);
#define USERCONST_SKIP(name)
  USERCONST_FIELDS(USERCONST_READ, USERCONST_SKIP)
#undef USERCONST_READ
#undef USERCONST_SKIP
}

void userconstdefn::setdefaults() {
#define USERCONST_SET(name, text) name = text;
#define USERCONST_SKIP(name)
  USERCONST_FIELDS(USERCONST_SET, USERCONST_SKIP)
#undef USERCONST_SET
#undef USERCONST_SKIP
}

namespace {
#define USERCONST_COUNT(name, text) +1
#define USERCONST_COUNT_UNFILLED(name) +1
// Each entry contributes +1, so a list that no longer matches fieldcount stops the build.
static_assert(0 USERCONST_FIELDS(USERCONST_COUNT, USERCONST_COUNT_UNFILLED) == userconstdefn::fieldcount);
#undef USERCONST_COUNT
#undef USERCONST_COUNT_UNFILLED
}  // namespace
