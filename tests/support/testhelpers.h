// Small helpers that several test files of one program share.
#pragma once

#include <algorithm>
#include <string>

#include "platform/stringlist.h"

namespace testsupport {

// Restores a unit variable when the test ends.
template <typename T>
class Restore {
 public:
  explicit Restore(T& ref) : ref_(ref), saved_(ref) {}
  ~Restore() { ref_ = saved_; }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& ref_;
  T saved_;
};

// Whether a line of the list holds the text.
inline bool mentions(const platform::StringList& list, const std::string& text) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace testsupport
