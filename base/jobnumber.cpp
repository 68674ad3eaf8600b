/*
 * Converts job numbers to and from text and narrows them for 32-bit columns, refusing what does
 * not fit instead of cutting it.
 */
#include "base/jobnumber.h"

#include <algorithm>

#include "base/qzrconvert.h"
#include "platform/numparse.h"
#include "platform/textcodec.h"

std::string jobnumbertotext(jobnumber value) { return int64totext(value); }

jobnumber texttojobnumber(const std::string& text) { return texttoint64(text); }

bool parsejobnumber(const std::string& text, jobnumber& value) {
  const std::string t = platform::trimmed(text);
  // Index of the first digit: 1 after a sign, otherwise 0. A lone "-" has size 1 and is refused
  // below, as is empty text.
  const std::size_t digits = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  // Keeps out "$1F" and "0x1F", which texttojobnumber takes; the range is left to tryparseint64.
  if (t.size() <= digits || !std::all_of(t.begin() + static_cast<std::ptrdiff_t>(digits), t.end(),
                                         [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return platform::tryparseint64(t, value);
}

bool narrowjobnumber(jobnumber value, const std::string& table, const std::string& column,
                     int& narrow, std::string& reason) {
  if (!jobnumberfitsint(value)) {
    reason = "Job number " + jobnumbertotext(value) + " does not fit column `" + column +
             "` of table `" + table + "` (32-bit, at most " +
             int64totext(std::numeric_limits<std::int32_t>::max()) + ")";
    return false;
  }
  // Lossless after the check above: 2147483647 gets here, 2147483648 does not.
  narrow = static_cast<int>(value);
  return true;
}
