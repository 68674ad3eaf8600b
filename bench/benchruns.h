// Runs of a benchmark's two sides, alternating which goes first so that a change of the
// machine's load falls on both alike, with their medians and each run's pair.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace benchsupport {

// runs runs of each side, each one iteration timed by the side itself (SetIterationTime).
template <typename F>
void registeralternating(const std::string& ours, F oursfn, const std::string& theirs, F theirsfn,
                         int runs) {
  for (int r = 0; r < runs; ++r) {
    const std::string suffix = "/run" + std::to_string(r + 1);
    for (int side = 0; side < 2; ++side) {
      const bool first = (side == 0) == (r % 2 == 0);
      const std::string name = (first ? ours : theirs) + suffix;  // copied by the library
      benchmark::RegisterBenchmark(name.c_str(), first ? oursfn : theirsfn)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// "  <what>: <ours> <m> ms, <theirs> <m> ms, ratio <r> (runs <a/b> ...)" from the seconds of
// each run of both sides.
inline void printpairs(const char* what, const char* ours, const std::vector<double>& a,
                       const char* theirs, const std::vector<double>& b) {
  const double m = median(a), n = median(b);
  std::printf("  %s: %s %.0f ms, %s %.0f ms, ratio %.2f\n    runs (ms, %s / %s):", what, ours,
              m * 1e3, theirs, n * 1e3, n > 0 ? m / n : 0, ours, theirs);
  for (std::size_t r = 0; r < a.size() && r < b.size(); ++r)
    std::printf(" %.0f/%.0f", a[r] * 1e3, b[r] * 1e3);
  std::printf("\n");
}

}  // namespace benchsupport
