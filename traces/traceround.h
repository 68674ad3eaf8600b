// Rounding and overflow rules shared by the trace and optics arithmetic.
//
// "Rounded" is always to the nearest whole number with halves to the even neighbour
// (2.5 gives 2, 3.5 gives 4). Real intermediates are long double, so a value that should land
// exactly on .5 does so as often as the formulas intend.
#pragma once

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
// Rounded with halves to even; raises calcoverflow when the value is not finite or the result
// lies outside the 32-bit Integer range.
int roundint(long double value);
// Truncated toward zero, with the same checks.
int truncint(long double value);

constexpr long double pi_ld = 3.141592653589793238462643383279502884L;
inline long double degtorad(long double degrees) { return degrees * pi_ld / 180.0L; }
inline long double radtodeg(long double radians) { return radians * 180.0L / pi_ld; }
