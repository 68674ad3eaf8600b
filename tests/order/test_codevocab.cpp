// Code vocabularies: every table both ways, own frame codes, bevel codes and the height
// conversions between references.
#include <gtest/gtest.h>

#include "order/codevocab.h"

namespace {

// Each row runs one code through all seven functions, so it also fixes what a function answers for
// a code outside its own table: lensformstr gives "N/K", the others an empty text.
TEST(CodeVocab, TextsOfCodes) {
  struct Case {
    int code;
    const char *ht, *ocht, *ordtype, *lensform, *shapesource, *bevel, *labform;
  };
  const Case cases[] = {
      {0, "On HCL", "Above SEG", "Uncut - Lenses only", "N/K", "Diameter", "Automatic/Best Bevel", "Lab decides"},
      {1, "Above HCL", "Above HCL", "Glazed - Send in frame", "Single Vision", "Standard Shape", "Front mm",
       "Use finished lens if possible"},
      {2, "Below HCL", "Below HCL", "", "Bifocal", "Trace file", "Front %", "Surface the lens for best form"},
      {3, "Above RIM", "Above RIM", "", "Exec", "Library frame", "Back mm", ""},
      {4, "Below TOP", "Below TOP", "", "Varifocal", "Drawing", "Centre", ""},
      {5, "", "", "", "Degressive", "A/B/ED", "Follow curve", ""},
      {6, "", "", "", "N/K", "", "", ""},
      {9, "", "Above SEG", "", "N/K", "", "", ""},
      {11, "", "", "Remote Edged Lenses", "N/K", "", "", ""},
      {21, "", "", "Supply lenses and frame", "N/K", "", "", ""},
      {31, "", "", "Wholesale", "N/K", "", "", ""},
      {41, "", "", "CEF", "N/K", "", "", ""},
      {51, "", "", "Contact Lens", "N/K", "", "", ""},
      {-1, "", "", "", "N/K", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(htdirstr(c.code), c.ht);
    EXPECT_EQ(ochtdirstr(c.code), c.ocht);
    EXPECT_EQ(ordtypestr(c.code), c.ordtype);
    EXPECT_EQ(lensformstr(c.code), c.lensform);
    EXPECT_EQ(shapesourcestr(c.code), c.shapesource);
    EXPECT_EQ(bevelstr(c.code), c.bevel);
    EXPECT_EQ(labformstr(c.code), c.labform);
  }
}

TEST(CodeVocab, OpticalCentreReferenceFromText) {
  // Code 0 is left out because ochtdirstr gives it the same text as 9, "Above SEG". The way back
  // can return only one code for that text, and it is 9.
  for (int code : {1, 2, 3, 4, 9}) EXPECT_EQ(ochtdirfromstr(ochtdirstr(code)), code);
  // htdirstr knows this text as code 0, but the optical centre table does not have it, so the
  // lookup ends in -1 like any unknown text.
  EXPECT_EQ(ochtdirfromstr("On HCL"), -1);
  EXPECT_EQ(ochtdirfromstr("above hcl"), -1);  // exact texts only
  EXPECT_EQ(ochtdirfromstr(""), -1);
}

TEST(CodeVocab, DisplayTextsStandAsTheyAre) {
  // The replacement is registered before the checks, which show that neither displaytext nor
  // htdirstr picks it up.
  setdisplaytext("On HCL", "Sur HCL");
  EXPECT_EQ(displaytext("On HCL"), "On HCL");
  EXPECT_EQ(htdirstr(0), "On HCL");
}

TEST(CodeVocab, OwnFrameTypes) {
  struct Case {
    const char* code;
    bool own;
    int type;
  };
  // Letter case and blanks around the code do not matter ("ownpl", " owntsupra "), but a blank
  // inside it does ("OWN MT"). The prefix alone or the ending alone is not enough either.
  const Case cases[] = {
      {"OWNMETAL", true, 1},   {"OWNMT", true, 1},     {"OWNPLASTIC", true, 0}, {"ownpl", true, 0},
      {"OWNSUPRA", true, 2},   {"OWNNS", true, 2},     {"OWNRIMLESS", true, 3}, {"OWNRL", true, 3},
      {" own tsupra", false, -1}, {" owntsupra ", true, 4}, {"OWNND", true, 4}, {"OWNPC", true, 5},
      {"OWNAT", true, 8},      {"OWNPS", true, 6},     {"OWNMS", true, 7},      {"OWN MT", false, -1},
      {"OWN", false, -1},      {"MT", false, -1},      {"OWNGOLD", false, -1},  {"", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // 99 is neither a frame type nor the failure value, so the rejected rows prove that the
    // function itself writes -1 instead of leaving the argument untouched.
    int type = 99;
    EXPECT_EQ(ownframetype(c.code, type), c.own);
    EXPECT_EQ(type, c.type);
  }
}

TEST(CodeVocab, BevelCodes) {
  // An unknown code such as "x" gets the same "7" as code "0", while an empty code stays empty.
  const std::pair<const char*, const char*> cases[] = {{"0", "7"}, {"1", "1"}, {"2", "2"}, {"3", "5"}, {"4", "4"},
                                                       {"5", "3"}, {"9", "0"}, {"x", "7"}, {"", ""}};
  for (const auto& [code, bevel] : cases) EXPECT_EQ(qzrbeveltobevelcode(code), bevel) << code;
}

TEST(CodeVocab, HeightConversions) {
  struct Case {
    int code, ht, frameB, boxht, abovehcl;
  };
  // Half the depth is cut to a whole number before it is used. For 800 below the top of 3001, the
  // box height is 3001 - 800 = 2201, but the height above HCL is 1500 - 800 = 700, not 701. A
  // height of 0 above the rim falls back to half the depth as box height, 1500 of 3000, while
  // htabovehcl still counts it as a real 0 and gives -1500.
  const Case cases[] = {
      {htaboverim, 0, 3000, 1500, -1500},    {htaboverim, 1800, 3000, 1800, 300},
      {htabovehclcode, 200, 3001, 1700, 200}, {htonhcl, 0, 3001, 1500, 0},
      {htbelowhcl, 200, 3000, 1300, -200},   {htbelowtop, 800, 3000, 2200, 700},
      {htaboveseg, 1800, 3000, 1800, 1800},   {htbelowtop, 800, 3001, 2201, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.ht << " " << c.frameB);
    EXPECT_EQ(makeboxht(c.code, c.ht, c.frameB), c.boxht);
    EXPECT_EQ(htabovehcl(c.code, c.ht, c.frameB), c.abovehcl);
  }
  // Halves of an odd depth are cut toward zero.
  EXPECT_EQ(htabovehcl(htaboverim, 0, -3001), 1500);
}

TEST(CodeVocab, LensFormSets) {
  EXPECT_TRUE(singlevisionform(lfsinglevision));
  EXPECT_TRUE(singlevisionform(lfdegressive));
  EXPECT_FALSE(singlevisionform(lfvarifocal));
  // The array starts at form 1, hence the index of code minus one.
  EXPECT_EQ(lensformchars[lfbifocal - 1], '2');
}

}  // namespace
