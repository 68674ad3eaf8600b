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

// How many lines of the list hold the text.
inline int countlines(const platform::StringList& list, const std::string& part) {
  int n = 0;
  for (const std::string& l : list)
    if (l.find(part) != std::string::npos) ++n;
  return n;
}

}  // namespace testsupport
