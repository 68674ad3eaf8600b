/*
 * Parses whole numbers in two steps: parsemagnitude reads the digits into an unsigned value under
 * a limit, and parsesigned handles the sign and checks the signed range. The two public functions
 * differ in width, and tryparseint32 narrows a result already checked for 32 bits.
 */
#include "numparse.h"

#include <limits>

namespace platform {

namespace {

// Parses into an unsigned magnitude; false on empty digits, bad characters or overflow of
// the given limit.
bool parsemagnitude(std::string_view s, std::uint64_t limit, std::uint64_t& mag, bool& hex) {
  hex = false;
  if (!s.empty() && s[0] == '$') {
    hex = true;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    hex = true;
    s.remove_prefix(2);
  }
  // Catches empty input as well as a bare "$" or "0x", which have no digits left.
  if (s.empty()) return false;
  const std::uint64_t base = hex ? 16 : 10;
  mag = 0;
  for (char c : s) {
    std::uint64_t d;
    if (c >= '0' && c <= '9')
      d = static_cast<std::uint64_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
      d = static_cast<std::uint64_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F')
      d = static_cast<std::uint64_t>(c - 'A' + 10);
    else
      return false;
    // Tests before multiplying, so mag cannot wrap. With limit 4294967295 and mag 429496729, a
    // digit 5 passes because 4294967290 / 10 is 429496729; a digit 6 gives 429496728 and is
    // refused.
    if (mag > (limit - d) / base) return false;
    mag = mag * base + d;
  }
  return true;
}

bool parsesigned(std::string_view s, int bits, std::int64_t& value) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  const std::uint64_t umax = bits == 64 ? std::numeric_limits<std::uint64_t>::max()
                                        : std::numeric_limits<std::uint32_t>::max();
  std::uint64_t mag;
  bool hex;
  if (!parsemagnitude(s, umax, mag, hex)) return false;
  const std::uint64_t smax = bits == 64 ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                                        : static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  if (hex) {
    // Hexadecimal fills the whole width: the top bit is the sign.
    std::int64_t v;
    if (bits == 64)
      v = static_cast<std::int64_t>(mag);
    else
      v = static_cast<std::int32_t>(static_cast<std::uint32_t>(mag));
    value = negative ? -v : v;
    return true;
  }
  if (negative) {
    // The negative range reaches one further than the positive: "-2147483648" is accepted in 32
    // bits, "2147483648" is not. The minimum is assigned directly and not made by negation.
    if (mag > smax + 1) return false;
    value = mag == smax + 1 ? (bits == 64 ? std::numeric_limits<std::int64_t>::min()
                                          : std::numeric_limits<std::int32_t>::min())
                            : -static_cast<std::int64_t>(mag);
  } else {
    if (mag > smax) return false;
    value = static_cast<std::int64_t>(mag);
  }
  return true;
}

}  // namespace

bool tryparseint64(std::string_view s, std::int64_t& value) { return parsesigned(s, 64, value); }

bool tryparseint32(std::string_view s, std::int32_t& value) {
  // Parsed into a local first, so a failure leaves the caller's value untouched.
  std::int64_t v;
  if (!parsesigned(s, 32, v)) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace platform
