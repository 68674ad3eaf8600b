#include "traces/traceround.h"

#include <cfenv>
#include <cmath>
#include <limits>

long double checkedreal(long double value) {
  if (!std::isfinite(value)) throw calcoverflow("arithmetic overflow");
  return value;
}

namespace {
int tointeger(long double whole) {
  if (whole < static_cast<long double>(std::numeric_limits<int>::min()) ||
      whole > static_cast<long double>(std::numeric_limits<int>::max()))
    throw calcoverflow("integer overflow");
  return static_cast<int>(whole);
}
}  // namespace

int roundint(long double value) {
  checkedreal(value);
  // rint follows the current rounding mode, which the program never changes from
  // round-to-nearest-even; unlike nearbyint it does not save and restore the floating-point
  // state on every call, which the lens calculation's inner loops feel.
  return tointeger(std::rint(value));
}

int truncint(long double value) {
  checkedreal(value);
  return tointeger(std::trunc(value));
}
