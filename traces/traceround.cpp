/*
 * Turns long double values into int by truncation, raising calcoverflow for a value that is not
 * finite or does not fit.
 */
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

void roundintoverflow(long double value) {
  checkedreal(value);
  throw calcoverflow("integer overflow");
}

int truncint(long double value) {
  checkedreal(value);
  // Truncating before the range test lets 2147483647.9 pass as 2147483647.
  return tointeger(std::trunc(value));
}
