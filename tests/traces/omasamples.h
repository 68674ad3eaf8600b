// Record sets for the tests, written from the record format: TRCFMT or ZFMT followed by R (Z)
// records of ten ASCII radii each and, for uneven traces, A (ZA) records of angles in 1/100
// degree.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "base/qzrtypes.h"

namespace samples {

// A smooth oval: radius 2500 plus 200 times cos 2a (1/100 mm), shifted by offset.
inline int ovalradius(int i, int n, int offset = 0) {
  const double a = 2.0 * 3.14159265358979323846 * i / n;
  return 2500 + offset + static_cast<int>(std::lround(200.0 * std::cos(2.0 * a)));
}

// Lines "label=v;v;..." with ten values each.
inline std::vector<std::string> tenperline(const std::string& label, const std::vector<int>& v) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < v.size(); i += 10) {
    std::string line = label + "=";
    for (std::size_t k = i; k < v.size() && k < i + 10; ++k)
      line += (k > i ? ";" : "") + std::to_string(v[k]);
    out.push_back(line);
  }
  return out;
}

// An even ASCII trace of one eye: TRCFMT=1;<declared>;E;<eye>;F and <count> radii.
inline std::vector<std::string> eveneye(char eye, int declared, int count, int offset = 0,
                                        bool zdata = false) {
  std::vector<std::string> out;
  out.push_back(std::string(zdata ? "ZFMT" : "TRCFMT") + "=1;" + std::to_string(declared) +
                ";E;" + eye + ";F");
  std::vector<int> r;
  for (int i = 0; i < count; ++i)
    r.push_back(zdata ? 100 + (i % 5) : ovalradius(i, count, offset));
  for (auto& l : tenperline(zdata ? "Z" : "R", r)) out.push_back(l);
  return out;
}

// An uneven ASCII trace: the points sit at angles 0, 1.5, 3 ... degrees plus a gap.
inline std::vector<std::string> uneveneye(char eye, int count) {
  std::vector<std::string> out;
  out.push_back("TRCFMT=1;" + std::to_string(count) + ";U;" + eye + ";F");
  std::vector<int> r, a;
  for (int i = 0; i < count; ++i) {
    r.push_back(ovalradius(i, count));
    a.push_back(i * 36000 / count + (i % 2 ? 20 : 0));
  }
  for (auto& l : tenperline("R", r)) out.push_back(l);
  for (auto& l : tenperline("A", a)) out.push_back(l);
  return out;
}

inline StringList setof(std::initializer_list<std::vector<std::string>> parts) {
  StringList list;
  for (const auto& p : parts)
    for (const auto& l : p) list.Add(l);
  return list;
}

}  // namespace samples
