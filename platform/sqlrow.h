// The compact form in which the data set engine holds one row: one allocation holding, for n
// columns, n 32-bit end offsets (the top bit marks NULL) followed by the value bytes. A row of
// twelve short columns costs its bytes plus 48 bytes of offsets.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sqlrow {

using RowBuf = std::unique_ptr<char[]>;
inline constexpr std::uint32_t NullBit = 0x80000000u;

inline std::uint32_t endof(const char* row, int i) {
  std::uint32_t e;
  std::memcpy(&e, row + 4 * i, 4);
  return e;
}

inline bool isnull(const char* row, int i) { return (endof(row, i) & NullBit) != 0; }

inline std::string_view value(const char* row, int n, int i) {
  const std::uint32_t start = i == 0 ? 0 : (endof(row, i - 1) & ~NullBit);
  const std::uint32_t end = endof(row, i) & ~NullBit;
  return {row + 4 * n + start, end - start};
}

inline std::optional<std::string_view> get(const char* row, int n, int i) {
  if (isnull(row, i)) return std::nullopt;
  return value(row, n, i);
}

// Builds a row from n values given as pointers and lengths (a null pointer is NULL).
inline RowBuf make(int n, const char* const* values, const unsigned long* lengths) {
  std::size_t total = 0;
  for (int i = 0; i < n; ++i)
    if (values[i]) total += lengths[i];
  RowBuf row(new char[4 * static_cast<std::size_t>(n) + total]);
  char* data = row.get() + 4 * n;
  std::uint32_t end = 0;
  for (int i = 0; i < n; ++i) {
    std::uint32_t mark = end;
    if (values[i]) {
      std::memcpy(data + end, values[i], lengths[i]);
      end += static_cast<std::uint32_t>(lengths[i]);
      mark = end;
    } else {
      mark |= NullBit;
    }
    std::memcpy(row.get() + 4 * i, &mark, 4);
  }
  return row;
}

inline RowBuf make(const std::vector<std::optional<std::string>>& values) {
  const int n = static_cast<int>(values.size());
  std::vector<const char*> ptrs(n);
  std::vector<unsigned long> lens(n);
  for (int i = 0; i < n; ++i) {
    ptrs[i] = values[i] ? values[i]->data() : nullptr;
    lens[i] = values[i] ? static_cast<unsigned long>(values[i]->size()) : 0;
    if (values[i] && !ptrs[i]) ptrs[i] = "";
  }
  return make(n, ptrs.data(), lens.data());
}

inline std::vector<std::optional<std::string>> unpack(const char* row, int n) {
  std::vector<std::optional<std::string>> out(n);
  for (int i = 0; i < n; ++i)
    if (!isnull(row, i)) out[i] = std::string(value(row, n, i));
  return out;
}

inline RowBuf copy(const char* row, int n) {
  const std::size_t size = 4 * static_cast<std::size_t>(n) + (n ? (endof(row, n - 1) & ~NullBit) : 0);
  RowBuf out(new char[size ? size : 1]);
  if (size) std::memcpy(out.get(), row, size);
  return out;
}

}  // namespace platform::sqlrow
