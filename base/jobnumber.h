// The job number: one 64-bit whole number on every path a job takes (the counter that hands
// numbers out, orders, jobs, traces, tracking, transfer files, the lab's own tables). Only a
// stored column that holds 32 bits narrows it, and only through narrowjobnumber, which refuses
// a number the column cannot hold instead of cutting it.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

using jobnumber = std::int64_t;

// Decimal text of the number ("-12" for -12).
std::string jobnumbertotext(jobnumber value);
// The trimmed text read as a job number: an optional sign and decimal digits (or hexadecimal
// after "$" or "0x", as texttoint64). 0 when empty, not a whole number or out of range.
jobnumber texttojobnumber(const std::string& text);
// A whole decimal number (blanks around it allowed, an optional sign); false for anything else,
// value then untouched.
bool parsejobnumber(const std::string& text, jobnumber& value);

// Whether the number fits a 32-bit signed column (INT, INTEGER, INT(10)).
constexpr bool jobnumberfitsint(jobnumber value) {
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

// For a 32-bit column: true with the number in narrow when it fits; otherwise false, narrow
// untouched and reason "Job number N does not fit column `C` of table `T` (32-bit, at most
// 2147483647)".
[[nodiscard]] bool narrowjobnumber(jobnumber value, const std::string& table,
                                   const std::string& column, int& narrow, std::string& reason);
