// Frame type texts: descriptions and codes of the built-in types, the lab's additional glazing
// types from 100 on once their lists are set, and the reverse lookups.
#include <gtest/gtest.h>

#include "order/frametypes.h"

namespace {

class FrameTypes : public ::testing::Test {
 protected:
  void TearDown() override { additionalglazecodes = additionalglazedescrips = nullptr; }
};

TEST_F(FrameTypes, BuiltInTypes) {
  struct Case {
    int n;
    std::string descrip, code;
  };
  const Case cases[] = {
      {0, "Plastic", "PL"},      {1, "Metal", "MT"},         {2, "Supra", "NS"},
      {3, "Rimless", "RL"},      {4, "Thick Supra", "ND"},   {5, "Plastic Cold", "PC"},
      {6, "Plastic Safety", "PS"}, {7, "Metal Safety", "MS"}, {8, "Thick Rimless", "AT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(frametypestr(c.n), c.descrip);
    EXPECT_EQ(frametypetocode(c.n), c.code);
    EXPECT_EQ(frametypefromstr(c.descrip), c.n);
    EXPECT_EQ(frametypefromcode(c.code), c.n);
  }
  EXPECT_EQ(frametypefromstr("thick SUPRA"), 4);
  EXPECT_EQ(frametypefromcode("pc"), -1);  // codes are exact
  EXPECT_EQ(frametypefromstr("Nylor"), -1);
  EXPECT_EQ(frametypefromcode(""), -1);
}

TEST_F(FrameTypes, UnknownNumbers) {
  EXPECT_EQ(frametypestr(9), "");
  EXPECT_EQ(frametypestr(-1), "");
  EXPECT_EQ(frametypestr(100), "");
  EXPECT_EQ(frametypetocode(12), "12");
  EXPECT_EQ(frametypetocode(-3), "-3");
  EXPECT_EQ(frametypetocode(100), "100");  // no additional types yet
}

TEST_F(FrameTypes, AdditionalTypes) {
  StringList codes{"GX", "GY"}, descrips{"Nylor", "Groove"};
  additionalglazecodes = &codes;
  additionalglazedescrips = &descrips;
  EXPECT_EQ(frametypefromstr("nYLOR"), 100);
  EXPECT_EQ(frametypefromstr("groove"), 101);
  EXPECT_EQ(frametypestr(100), "Nylor");
  EXPECT_EQ(frametypetocode(100), "GX");
  EXPECT_EQ(frametypetocode(101), "GY");
  EXPECT_EQ(frametypestr(102), "");
  EXPECT_EQ(frametypetocode(102), "");
  EXPECT_EQ(frametypefromcode("GX"), -1);  // additional codes are not searched
  EXPECT_EQ(frametypetocode(12), "12");

  // Only one of the two lists: no additional types.
  additionalglazedescrips = nullptr;
  EXPECT_EQ(frametypestr(100), "");
  EXPECT_EQ(frametypetocode(100), "100");
  EXPECT_EQ(frametypefromstr("Nylor"), -1);
}

}  // namespace
