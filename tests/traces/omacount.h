// How many records of a set carry a label; shared by the OMA test files.
#pragma once
#include <string>

#include "platform/stringlist.h"
#include "traces/omafile.h"

namespace omatest {

inline int countlabel(const platform::StringList& list, const std::string& label) {
  int n = 0;
  for (const auto& l : list) n += omalabel(l) == label;
  return n;
}

}  // namespace omatest
