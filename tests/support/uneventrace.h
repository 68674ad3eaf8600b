// An uneven, off-centre frame trace for the golden files of every stored form a trace reaches,
// and the comparison of a produced text with its golden file.
//
// A circle looks the same after re-sampling, centring and mirroring; this shape does not: its
// points sit at uneven angles, its radii hold a first harmonic (the centre of the box lies off
// the origin), a third and a fifth, so every one of those steps moves it.
#pragma once

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "traces/radiilist.h"

namespace testsupport {

// n points (at least 50) at uneven angles; radius in 1/100 mm.
inline int unevenradius(double degrees) {
  const double t = degrees * 3.14159265358979323846 / 180.0;
  return 2350 + static_cast<int>(std::lround(310.0 * std::cos(2.0 * t) + 140.0 * std::cos(t - 0.6) +
                                             55.0 * std::sin(3.0 * t + 0.3) +
                                             18.0 * std::cos(5.0 * t)));
}

inline double unevenangle(int i, int n) {
  // Every point moved off its even place by a different amount (up to 0.6 of a step).
  const double step = 360.0 / n;
  const double shift = 0.3 * step * std::sin(1.7 * i) + 0.15 * step * ((i * 7) % 3 - 1);
  const double a = i * step + shift;
  return std::round((a < 0 ? a + 360.0 : a) * 1000.0) / 1000.0;
}

// The trace as an uneven frame trace of one eye ("1;n;U;eye;F").
inline void makeuneventrace(tradiilist& t, int n = 250, char eye = 'R') {
  t.clear();
  for (int i = 0; i < n; ++i) {
    const double a = unevenangle(i, n);
    t.addradiilist(a, unevenradius(a));
  }
  t.trcfmtstr = "1;" + std::to_string(n) + ";U;" + eye + ";F";
  t.makexylists();
  t.findabed();
}

inline std::string goldenpath(const std::string& relative) {
  return std::string(DRENMOR_SOURCE_DIR) + "/tests/" + relative;
}

// Compares the text with the golden file byte for byte. With DRENMOR_WRITE_GOLDEN set in the
// environment the file is written instead (to record a deliberate change of a format).
inline void expectgolden(const std::string& relative, const std::string& actual) {
  const std::string path = goldenpath(relative);
  if (std::getenv("DRENMOR_WRITE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "missing golden file " << path;
  const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(actual.size(), golden.size()) << relative;
  EXPECT_TRUE(actual == golden) << relative << " differs from its golden file";
}

}  // namespace testsupport
