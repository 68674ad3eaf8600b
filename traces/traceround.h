// Rounding and overflow rules shared by the trace and optics arithmetic.
//
// "Rounded" is always to the nearest whole number with halves to the even neighbour
// (2.5 gives 2, 3.5 gives 4). Real intermediates are long double, so a value that should land
// exactly on .5 does so as often as the formulas intend.
#pragma once

#include <cmath>
#include <stdexcept>
#include <string>

// Raised when an optics or shape formula gives a result that is not a finite number, or a
// whole number that does not fit an Integer. Callers treat it as a failed calculation.
class calcoverflow : public std::runtime_error {
 public:
  explicit calcoverflow(const std::string& what) : std::runtime_error(what) {}
};

// The value itself; raises calcoverflow when it is not finite.
long double checkedreal(long double value);
// Raises calcoverflow for a value roundint cannot round: "arithmetic overflow" when it is not
// finite, "integer overflow" otherwise.
[[noreturn]] void roundintoverflow(long double value);

// The nearest whole number in the current rounding mode (which the program never changes from
// round-to-nearest-even), as llrintl gives it: on x86-64 the x87 unit's own store, inline. It
// converts without switching the floating-point control word to truncation and back as a
// cast of a long double to an integer does, and without the library call; the lens
// calculation rounds millions of times a second. Outside the 64-bit range the result is the
// smallest 64-bit value, as llrintl's.
inline long long rintll(long double value) {
#if defined(__x86_64__) && defined(__GNUC__)
  long long whole;
  __asm__("fistpll %0" : "=m"(whole) : "t"(value) : "st");
  return whole;
#else
  return std::llrintl(value);
#endif
}

// The nearest whole number of a double below 2^51 in magnitude (halves to even), without a
// library call: adding and taking away 1.5 * 2^52 leaves no bits below the units.
inline double nearestwhole(double value) {
  constexpr double shift = 0x1.8p52;
  return (value + shift) - shift;
}

// Rounded with halves to even; raises calcoverflow when the value is not finite or the result
// lies outside the 32-bit Integer range.
inline int roundint(long double value) {
  // Inside +-2^62 the 64-bit result is exact; NaN and infinities fail the test.
  if (!(value >= -0x1p62L && value <= 0x1p62L)) roundintoverflow(value);
  const long long whole = rintll(value);
  if (whole < -2147483647LL - 1 || whole > 2147483647LL) roundintoverflow(value);
  return static_cast<int>(whole);
}
// Truncated toward zero, with the same checks.
int truncint(long double value);

constexpr long double pi_ld = 3.141592653589793238462643383279502884L;
inline long double degtorad(long double degrees) { return degrees * pi_ld / 180.0L; }
inline long double radtodeg(long double radians) { return radians * 180.0L / pi_ld; }
