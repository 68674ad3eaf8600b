// Inventory codes without a database: makers, decoders and detail texts of the four kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inventory/zyinventory.h"
#include "platform/textcodec.h"

namespace {

// Checks how tInvenObj turns a product code and its measurements into one inventory code and back.
// The engine is built on a null data object, so the tests run on strings and numbers alone. The
// makers return the code and fill a detail text; a value that does not fit its field gives an
// empty code and leaves the reason in lastdecodeerror. The decoders cut the same string by its
// field widths, so maker and decoder must change together.
struct lenscase {
  std::string code, dia, sph, cyl;
  bool minuscyl;
  std::string invencode, subdescrip;
};

class LensCodes : public ::testing::TestWithParam<lenscase> {};

TEST_P(LensCodes, MakeAndDecode) {
  const lenscase& c = GetParam();
  tInvenObj e(nullptr);
  e.Minuscylformat = c.minuscyl;
  std::string sub;
  EXPECT_EQ(e.MakeInvencode(c.code, c.dia, c.sph, c.cyl, sub), c.invencode);
  EXPECT_EQ(sub, c.subdescrip);
  if (c.invencode.empty()) {
    EXPECT_NE(e.lastdecodeerror, "");
    return;
  }
  std::string code, dia, sph, cyl;
  e.DecodeInvencode(c.invencode, code, dia, sph, cyl);
  const std::string trimmed = platform::trimmed(c.code);
  EXPECT_EQ(code, trimmed);
  EXPECT_EQ(e.ExtractProductcode(c.invencode), trimmed);
  EXPECT_EQ(e.findlenscodefrominvencode(c.invencode), trimmed);
  // Product code, diameter and the two powers run together without a separator, so rebuilding the
  // code from the decoded parts shows that the fields were cut in the right places.
  EXPECT_EQ(e.MakeInvencodefromSubdescrip(code, dia + " " + sph + " " + cyl), c.invencode);
}

// Codes hold the plus cylinder: 1.25 with -0.50 becomes 1.25 - 0.50 = +00.75 with +00.50.
// Minuscylformat changes the detail text and not the code. 70.5 is cut to 70, 7 is padded to 07 in
// the code alone, and a power of 100 or -120 needs three digits where the field has two.
INSTANTIATE_TEST_SUITE_P(
    Table, LensCodes,
    ::testing::Values(
        lenscase{"ABC", "65", "1.25", "-0.50", false, "L-ABC65+00.75+00.50", "65 +00.75 +00.50"},
        lenscase{"ABC", "65", "1.25", "-0.50", true, "L-ABC65+00.75+00.50", "65 +01.25 -00.50"},
        lenscase{"ABC", "7", "-2", "", false, "L-ABC07-02.00+00.00", "7 -02.00 +00.00"},
        lenscase{"ABC", "70.5", "0", "0.25", false, "L-ABC70+00.00+00.25", "70 +00.00 +00.25"},
        lenscase{" LONGCODE1 ", "60", "-10.25", "-1.75", false, "L-LONGCODE160-12.00+01.75",
                 "60 -12.00 +01.75"},
        lenscase{"ABC", "65", "100", "0", false, "", ""},
        lenscase{"ABC", "65", "0", "-120", false, "", ""}));

TEST(Codes, SemiFinished) {
  tInvenObj e(nullptr);
  std::string sub;
  // With no eye given the code ends in B, and a word such as Left is cut to its first letter.
  EXPECT_EQ(e.MakeInvenSFcode("SF1", "70", "4", "2.5", "", sub), "S-SF170+04.00+02.50B");
  EXPECT_EQ(sub, "70 +04.00 +02.50 B");
  EXPECT_EQ(e.MakeInvenSFcode("SF1", "70", "6", "0", "Left", sub), "S-SF170+06.00+00.00L");
  std::string code, dia, base, add, eye;
  e.DecodeInvenSFcode("S-SF170+04.00+02.50B", code, dia, base, add, eye);
  EXPECT_EQ(code + "|" + dia + "|" + base + "|" + add + "|" + eye, "SF1|70|+04.00|+02.50|B");
  EXPECT_TRUE(e.correctsfformat);
  EXPECT_EQ(e.ExtractProductcode("S-SF170+04.00+02.50B"), "SF1");
  EXPECT_EQ(e.MakeDescrip("S-SF170+04.00+02.50B"), "70 +04.00 +02.50 B");
  EXPECT_EQ(e.FindSubdescrip("S-SF170+04.00+02.50B"), "70 +04.00 +02.50 B");
  EXPECT_EQ(e.MakeInvenSFcodefromSubdescrip("S", "SF1", "70 +04.00 +02.50 R"),
            "S-SF170+04.00+02.50R");
  // L as the first argument overrides the R in the text; S above leaves it as it is.
  EXPECT_EQ(e.MakeInvenSFcodefromSubdescrip("L", "SF1", "70 +04.00 +02.50 R"),
            "S-SF170+04.00+02.50L");
  EXPECT_EQ(e.MakeInvenSFcode("SF1", "70", "1000", "0", "", sub), "");
  EXPECT_NE(e.lastdecodeerror.find("Base"), std::string::npos);
}

TEST(Codes, ContactLens) {
  tInvenObj e(nullptr);
  std::string sub;
  // Base and powers are whole hundredths, so 860 is 8.60. The plus cylinder 75 is turned to minus:
  // power -300 + 75 = -225, cylinder -75.
  const std::string c = e.MakeinvenCLcode("CL1", 860, -300, 0, 75, 90, sub);
  EXPECT_EQ(c, "C-CL1860-02250000-75090");
  EXPECT_EQ(sub, "8.60 -2.25 -0.75 90 0.00");
  std::string code;
  int base = 0, power = 0, add = 0, cyl = 0, axis = 0;
  e.DecodeInvenCLcode(c, code, base, power, add, cyl, axis);
  EXPECT_EQ(code, "CL1");
  EXPECT_EQ(std::vector<int>({base, power, add, cyl, axis}),
            std::vector<int>({860, -225, 0, -75, 90}));
  // MakeDescrip gives the raw hundredths in the order base, power, add, cylinder, axis, while the
  // maker's text has decimals and puts the add last.
  EXPECT_EQ(e.MakeDescrip(c), "860 -225 0 -75 90");
  EXPECT_EQ(e.ExtractProductcode(c), "");
  EXPECT_EQ(e.MakeinvenCLcode("CL1", 860, -300, 0, 0, 0, sub), "C-CL1860-03000000000000");
  EXPECT_EQ(sub, "8.60 -3.00");
  EXPECT_EQ(e.MakeinvenCLcode("CL1", 0, -300, 0, 0, 0, sub), "C-CL1000-03000000000000");
  EXPECT_EQ(sub, "");
  EXPECT_EQ(e.MakeinvenCLcode("CL1", 860, -300, 0, 0, 1800, sub), "");
  EXPECT_NE(e.lastdecodeerror.find("Axis"), std::string::npos);
}

TEST(Codes, Frames) {
  tInvenObj e(nullptr);
  std::string sub;
  EXPECT_EQ(e.MakeInvenFramecode("X1", 52, 18, "blk", sub), "F-X15218-BLK");
  EXPECT_EQ(sub, "52 18 BLK");
  EXPECT_EQ(e.MakeInvenFramecode("X1", 5, 8, "red", sub), "F-X10508-RED");
  std::string code, colour;
  int eye = 0, dbl = 0;
  e.DecodeInvFramecode("F-X15218-BLK", code, eye, dbl, colour);
  EXPECT_EQ(code + "|" + std::to_string(eye) + "|" + std::to_string(dbl) + "|" + colour,
            "X1|52|18|BLK");
  // Without sizes and colour the whole rest is the product code, and the values left from the call
  // before are overwritten with 0, 0 and an empty text.
  e.DecodeInvFramecode("F-PLAIN", code, eye, dbl, colour);
  EXPECT_EQ(code + "|" + std::to_string(eye) + "|" + std::to_string(dbl) + "|" + colour,
            "PLAIN|0|0|");
  EXPECT_EQ(e.ExtractProductcode("F-X15218-BLK"), "X1");
  EXPECT_EQ(e.MakeDescrip("F-X15218-BLK"), "52 18 BLK");
  EXPECT_EQ(e.MakeInvenFramecodefromSubdescrip("X1", "52 18 blk [Black]"), "F-X15218-BLK");
  EXPECT_EQ(e.MakeInvenFramecodefromSubdescrip("X1", "nosizes"), "F-X10000-NOSIZES");
  EXPECT_EQ(e.InvencodefromSubdescrip("F", "X1", "52 18 blk"), "F-X15218-BLK");
  EXPECT_EQ(e.InvencodefromSubdescrip("L", "ABC", "65 +01.25 +00.75"), "L-ABC65+01.25+00.75");
  EXPECT_EQ(e.InvencodefromSubdescrip("Q", "ABC", "65 +01.25 +00.75"), "");
  EXPECT_EQ(e.MakeInvenFramecode("X1", 152, 18, "blk", sub), "");
  EXPECT_NE(e.lastdecodeerror.find("Eye"), std::string::npos);
}

TEST(Codes, OtherPrefixesAndDescriptions) {
  tInvenObj e(nullptr);
  std::string code = "keep", dia = "d", sph = "s", cyl = "c";
  // An unknown prefix clears the code but leaves the other three outputs at what the caller had in
  // them.
  e.DecodeInvencode("X-123", code, dia, sph, cyl);
  EXPECT_EQ(code + "|" + dia + "|" + sph + "|" + cyl, "|d|s|c");
  EXPECT_EQ(e.MakeDescrip("X-123"), "");
  EXPECT_EQ(e.FindSubdescrip("X-123"), "");
  EXPECT_EQ(e.MakeDescrip("L-ABC65+00.75+00.50"), "65 +00.75 +00.50");
  EXPECT_EQ(e.FindSubdescrip("L-ABC65+00.75+00.50"), "65 +00.75 +00.50");
  // The detail text at the end of the description is replaced: +00.75 and +00.50 become 0.75 +
  // 0.50 = +1.25 and -0.50. A description without that text comes back unchanged.
  EXPECT_EQ(e.MakeMinusCyldescrip("Lens 65 +00.75 +00.50", "L-ABC65+00.75+00.50"),
            "Lens 65 +1.25 -0.50");
  EXPECT_EQ(e.MakeMinusCyldescrip("Lens 65", "L-ABC65+00.75+00.50"), "Lens 65");
  e.Minuscylformat = true;
  EXPECT_EQ(e.MakeDescrip("L-ABC65+00.75+00.50"), "65 +1.25 -0.50");
  // Short codes give short fields, never a crash.
  e.DecodeInvencode("L-", code, dia, sph, cyl);
  EXPECT_EQ(code, "");
  int b = 0, p = 0, a = 0, c2 = 0, x = 0;
  e.DecodeInvenCLcode("C-1", code, b, p, a, c2, x);
  EXPECT_EQ(code, "");
}

TEST(Codes, MovementTypes) {
  tInvenObj e(nullptr);
  const std::vector<std::pair<char, std::string>> cases = {
      {'C', "Count"},   {'R', "Receipt"}, {'I', "Issue"}, {'J', "Reject"},
      {'O', "Order"},   {'P', "Cost"},    {'A', "A"},     {'B', "Bin"},
      {'W', "Overstock"}, {'Q', "To Pick"}, {'V', "To Overstock"}, {'Z', "Z"}};
  // A and Z have no text of their own, so the letter itself comes back.
  for (const auto& [letter, text] : cases) EXPECT_EQ(e.findtxmess(letter), text) << letter;
}

}  // namespace
