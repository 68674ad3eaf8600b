/*
 * Pins the standard edge thicknesses, the safety allowance and the steps by which power and index
 * choose a minimum edge. The band table is run through both edge functions, so a changed step has
 * to be changed in both.
 */
#include <gtest/gtest.h>

#include "calc/calcunits.h"
#include "traces/lensoptics.h"

namespace {

TEST(CalcUnits, StandardValues) {
  EXPECT_EQ(stdedgedefaults, (std::array<int, 8>{80, 80, 180, 220, 220, 250, 180, 180}));
  // 250 stands once in the array, at position 5, so this also fixes the index constant.
  EXPECT_EQ(stdedgedefaults[edgethickrimless], 250);
  EXPECT_EQ(stdsafetyallowance, 100);
}

TEST(CalcUnits, EdgeBands) {
  struct Case { int power, index, edge; };
  // Rows sit on both sides of a step: 25 gives 200 and 26 gives 180. Past 9900 either way the
  // answer is 200 again.
  const Case cases[] = {
      {0, 1600, 180},     {0, 1500, 200},     {400, 1500, 30},    {100, 1500, 150},
      {-9901, 1600, 200}, {-9900, 1600, 150}, {-9900, 1530, 200}, {-100, 1531, 150},
      {-99, 1531, 180},   {25, 1500, 200},    {26, 1500, 180},    {50, 1500, 180},
      {51, 1500, 170},    {75, 1500, 170},    {76, 1500, 150},    {101, 1500, 130},
      {125, 1500, 130},   {126, 1500, 110},   {175, 1500, 110},   {176, 1500, 90},
      {250, 1500, 90},    {251, 1500, 70},    {300, 1500, 70},    {301, 1500, 50},
      {350, 1500, 50},    {351, 1500, 30},    {9900, 1500, 30},   {9901, 1500, 200},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findedgebands(c.power, 6500, c.index), c.edge) << c.power << " " << c.index;
    EXPECT_EQ(powerbandminimumedge(c.power, c.index), c.edge);
  }
}

}  // namespace
