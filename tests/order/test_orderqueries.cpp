// Entry queries of the order and its frame PD.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "order/qzrdatadefn.h"

namespace {

// A lens code makes an eye entered but gives it no power. The sphere "0" does count as a power,
// because the text being present matters, not its value.
TEST(OrderQueries, EyesEnteredAndPowerSpecified) {
  tQZRDatadefn q;
  EXPECT_FALSE(q.rightentered());
  EXPECT_FALSE(q.rightpowerspecified());
  q.inp.rlenscode = "SV";
  EXPECT_TRUE(q.rightentered());
  EXPECT_FALSE(q.rightpowerspecified());
  EXPECT_FALSE(q.leftentered());
  q.inp.lcyl = "-0.25";
  EXPECT_TRUE(q.leftentered());
  EXPECT_TRUE(q.leftpowerspecified());
  q.inp.rlenscode.clear();
  q.inp.rsph = "0";
  EXPECT_TRUE(q.rightentered());
  EXPECT_TRUE(q.rightpowerspecified());
}

TEST(OrderQueries, NullCodeIsExact) {
  tQZRDatadefn q;
  q.genNotWantedCode = "None";
  EXPECT_TRUE(q.nullcode(""));
  EXPECT_TRUE(q.nullcode("None"));
  EXPECT_FALSE(q.nullcode("none"));
  EXPECT_FALSE(q.nullcode("HC"));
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
  // The sum is rounded with halves to even: 50.5 + 18 and 50.5 + 17 both give 68. Source "2" uses
  // A alone. Source "3" takes the library pair when A is empty, 50 + 20 = 70, without mixing in
  // the entered 18. A missing DBL gives 0 for source "0", while "abc" merely counts as 0 in the
  // sum.
  const std::vector<pdcase> cases = {
      {"0", "52", "18", "", "", 70},    {"0", "52", "", "", "", 0},        {"1", "52.4", "17.6", "", "", 70},
      {"2", "52", "", "", "", 52},      {"3", "", "18", "50", "20", 70},   {"3", "51", "17", "50", "20", 68},
      {"9", "52", "18", "", "", 0},     {"5", "50.5", "18", "", "", 68},   {"4", "50.5", "17", "", "", 68},
      {"", "52", "18", "", "", 70},     {"1", "abc", "18", "", "", 18},
  };
  for (const pdcase& c : cases) {
    tQZRDatadefn q;
    q.inp.shapesource = c.source;
    q.inp.framea = c.a;
    q.inp.framedbl = c.dbl;
    q.inp.libframeeye = c.eye;
    q.inp.libframedbl = c.bridge;
    EXPECT_EQ(q.calcframepd(), c.pd) << c.source << " " << c.a << " " << c.dbl;
  }
}

}  // namespace
