/*
 * Checks the free functions that read or tidy an order's input: which eyes are entered, which
 * codes mean none, the frame pd, whole axis degrees and the single prism. Each test fills fresh
 * records with strings, calls one function and compares the result, so the tests share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/jobdata.h"
#include "order/qzrdatadefn.h"

namespace {

TEST(OrderQueries, EyesEntered) {
  tQZRDatadefn q;
  EXPECT_FALSE(orderrightentered(q));
  q.inp.rlenscode = "SV";
  // One filled field is enough to count an eye as entered, and only for its own side: the right
  // lens code leaves the left eye unentered until lcyl is set.
  EXPECT_TRUE(orderrightentered(q));
  EXPECT_FALSE(orderleftentered(q));
  q.inp.lcyl = "-0.25";
  EXPECT_TRUE(orderleftentered(q));
}

TEST(OrderQueries, NullCode) {
  tQZRDatadefn q;
  q.genNotWantedCode = "None";
  EXPECT_TRUE(ordernullcode(q, ""));
  EXPECT_TRUE(ordernullcode(q, "None"));
  EXPECT_FALSE(ordernullcode(q, "HC"));
}

TEST(OrderQueries, FramePd) {
  struct pdcase {
    const char* source;
    const char* a;
    const char* dbl;
    const char* eye;
    const char* bridge;
    int pd;
  };
  // Sources 0, 1 and 5 add framea and framedbl, and a half is not rounded up: 50.5 + 18 = 68.5
  // gives 68. A missing framedbl gives 0 for source 0, but 52 for source 2. Source 3 falls back to
  // the library pair when framea is empty, 50 + 20 = 70, and otherwise uses the order's own 51 +
  // 17 = 68.
  const std::vector<pdcase> cases = {
      {"0", "52", "18", "", "", 70},     {"0", "52", "", "", "", 0},       {"1", "52.4", "17.6", "", "", 70},
      {"2", "52", "", "", "", 52},       {"3", "", "18", "50", "20", 70}, {"3", "51", "17", "50", "20", 68},
      {"9", "52", "18", "", "", 0},      {"5", "50.5", "18", "", "", 68},
  };
  for (const pdcase& c : cases) {
    tQZRDatadefn q;
    q.inp.shapesource = c.source;
    q.inp.framea = c.a;
    q.inp.framedbl = c.dbl;
    q.inp.libframeeye = c.eye;
    q.inp.libframedbl = c.bridge;
    EXPECT_EQ(ordercalcframepd(q), c.pd) << c.source << " " << c.a << " " << c.dbl;
  }
}

TEST(OrderQueries, AxisInWholeDegrees) {
  tInputdefn i;
  i.raxis = "90.6";
  i.laxis = "";
  // The fraction is dropped, not rounded: 90.6 gives 90, where rounding would give 91. An empty
  // axis gives 0.
  inpsetaxisint(i);
  EXPECT_EQ(i.raxisint, 90);
  EXPECT_EQ(i.laxisint, 0);
}

TEST(OrderQueries, SinglePrism) {
  struct prismcase {
    const char* name;
    std::vector<std::string> in;   // h, hdir, v, vdir, single, base (right eye)
    std::vector<std::string> out;
  };
  // The components win over the single prism; it is split into them only when they are empty and
  // it has a base. So 3.00 without a base is cleared, while 2.00 at 90 becomes 0.00 IN and 2.00
  // UP. An angle also decides the component it belongs to: 270 typed as the horizontal direction
  // moves the 1.00 to the vertical one as DOWN.
  const std::vector<prismcase> cases = {
      {"components give the single prism", {"2.00", "IN", "", "", "", ""}, {"2.00", "IN", "", "", "2.00", "0"}},
      {"no prism empties the single prism", {"", "IN", "", "", "3.00", ""}, {"", "", "", "", "", ""}},
      {"single prism split", {"", "", "", "", "2.00", "90"}, {"0.00", "IN", "2.00", "UP", "2.00", "90"}},
      {"angles as words", {"1.00", "180", "", "", "", ""}, {"1.00", "OUT", "", "", "1.00", "180"}},
      {"angle on the wrong component", {"1.00", "270", "", "", "", ""}, {"", "", "1.00", "DOWN", "1.00", "270"}},
  };
  for (const prismcase& c : cases) {
    tInputdefn i;
    i.rhprism = c.in[0];
    i.rhprismdir = c.in[1];
    i.rvprism = c.in[2];
    i.rvprismdir = c.in[3];
    i.rsprism = c.in[4];
    i.rsprismbase = c.in[5];
    inpchecksingleprism(i);
    EXPECT_EQ((std::vector<std::string>{i.rhprism, i.rhprismdir, i.rvprism, i.rvprismdir, i.rsprism, i.rsprismbase}),
              c.out)
        << c.name;
  }
}

}  // namespace
