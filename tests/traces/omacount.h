// Helpers shared by the OMA test files.
#pragma once
#include <string>
#include <vector>

#include "platform/stringlist.h"
#include "traces/omafile.h"

namespace omatest {

// The lines of a list.
inline std::vector<std::string> lines(const platform::StringList& list) { return list.Lines(); }

// A file object holding the records of a list.
inline tomafileobj setfrom(const platform::StringList& list) {
  tomafileobj o;
  o.omalist.Assign(list);
  o.listtoomastr();
  return o;
}

// How many records of a set carry a label.
inline int countlabel(const platform::StringList& list, const std::string& label) {
  int n = 0;
  for (const auto& l : list) n += omalabel(l) == label;
  return n;
}

}  // namespace omatest
