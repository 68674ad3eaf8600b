// Whole-number text as the library reads it: an optional sign, then decimal digits, or
// hexadecimal digits after "$" or "0x". Nothing else is accepted (no blanks, no fraction).
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

bool tryparseint64(std::string_view s, std::int64_t& value);
// Out of range of 32 bits is a failure; hexadecimal may use all 32 bits ($FFFFFFFF is -1).
bool tryparseint32(std::string_view s, std::int32_t& value);

}  // namespace platform
