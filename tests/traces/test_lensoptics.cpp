#include <gtest/gtest.h>

#include <string>

#include "traces/lensoptics.h"

namespace {

struct SagCase { int curve, dia, index, asph, sag; };

TEST(Optics, Sag) {
  const SagCase cases[] = {
      {600, 6000, 1498, 100, 561},   {-600, 6000, 1498, 100, -561},
      {600, 6000, 1498, 80, 490},    {0, 6000, 1498, 100, 0},
      {5000, 6000, 1498, 100, 996},  // diameter past the sphere: the hemisphere
      {600, 6000, 1000, 100, 0},     // flat index gives a zero radius
  };
  for (const auto& c : cases)
    EXPECT_EQ(calcsag(c.curve, c.dia, c.index, c.asph), c.sag) << c.curve << " " << c.asph;
}

TEST(Optics, Transpose) {
  struct Case { int sph, cyl, axis; char form; int rs, rc, ra; };
  const Case cases[] = {
      {100, 50, 10, '-', 150, -50, 100},  {100, 50, 10, '+', 100, 50, 10},
      {100, 50, 100, 'M', 150, -50, 10},  {150, -50, 100, '+', 100, 50, 10},
      {150, -50, 100, 'N', 150, -50, 100}, {200, 0, 45, '-', 200, 0, 45},
      {0, 75, 90, '-', 75, -75, 180},
  };
  for (const auto& c : cases) {
    int s = c.sph, cy = c.cyl, a = c.axis;
    transposecyl(s, cy, a, c.form);
    EXPECT_EQ(s, c.rs);
    EXPECT_EQ(cy, c.rc);
    EXPECT_EQ(a, c.ra);
  }
}

TEST(Optics, CylPowerAtAngle) {
  EXPECT_EQ(cylpoweratangle(200, 90, 90), 0);
  EXPECT_EQ(cylpoweratangle(200, 90, 180), 200);
  EXPECT_EQ(cylpoweratangle(-200, 0, 45), -100);
  EXPECT_EQ(cylpoweratangle(100, 0, 30), 25);
}

}  // namespace
