/*
 * Checks the digest forms that TQZRHash builds from a plain value, the matching of a supplied text
 * against them, and the keyed and dated login tokens. SetPlainValue or SetHashed fills the object,
 * and Hashed and InList then read what was stored. MakeAll takes its value as an argument, so a
 * const object will do. A fixed clock makes the dated tokens repeatable.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/qzrcipher.h"
#include "order/qzrhash.h"
#include "platform/datetime.h"
#include "platform/scopedprovider.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::TempDir;

// Published vectors: RFC 1321, FIPS 180-4 examples, RFC 4231 case 2.
const std::string MD5abc = "900150983CD24FB0D6963F7D28E17F72";
const std::string SHA1abc = "A9993E364706816ABA3E25717850C26C9CD0D89D";
const std::string SHA2abc = "53048e2681941ef99b2e29b76b4c7dabe4c2d0c634fc6d46e0e2f13107e7af23";

TEST(QZRHash, StandardVectors) {
  EXPECT_EQ(TQZRHash::MD5("abc"), MD5abc);
  EXPECT_EQ(TQZRHash::MD5(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(TQZRHash::SHA1("abc"), SHA1abc);
  EXPECT_EQ(TQZRHash::SHA2("abc"), SHA2abc);
  EXPECT_EQ(hmacsha256hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // Text is digested as its UTF-8 bytes.
  EXPECT_EQ(TQZRHash::MD5("\xC3\xA9"), TQZRHash::MD5(std::string("\xC3\xA9")));
}

TEST(QZRHash, FormsInTheirOrder) {
  // The first flag reduces the forms to SHA2 alone and the second adds the plain text. That gives
  // five forms here, one with (true, false) and four with (false, false).
  TQZRHash h(false, true);
  h.SetPlainValue("abc");
  EXPECT_EQ(h.Hashed().Lines(), (std::vector<std::string>{scramblesetting("abc"), MD5abc, SHA1abc, "abc", SHA2abc}));
  h.SetPlainValue("");  // an empty value keeps the forms
  EXPECT_EQ(h.Hashed().Count(), 5);
  EXPECT_EQ(h.PlainValue(), "");
  TQZRHash secure(true, false);
  secure.SetPlainValue("abc");
  EXPECT_EQ(secure.Hashed().Lines(), (std::vector<std::string>{SHA2abc}));
  TQZRHash noplain(false, false);
  noplain.SetPlainValue("abc");
  EXPECT_EQ(noplain.Hashed().Count(), 4);
  noplain.SetForceSecure(true);  // takes effect at the next value
  EXPECT_EQ(noplain.Hashed().Count(), 4);
  // The argument is dropped here. The object rebuilds its forms from the plain value it holds, now
  // under the flag set above, so the result is the SHA2 of "abc".
  noplain.SetHashed(StringList{"ignored"});
  EXPECT_EQ(noplain.Hashed().Lines(), (std::vector<std::string>{SHA2abc}));
}

TEST(QZRHash, MakeAllDiffersFromHashed) {
  const TQZRHash h(false, true);
  // The plain text stands before SHA1 and SHA2 is absent, and the secure object below gives SHA1
  // where Hashed gives SHA2. The two lists cannot be exchanged by position.
  EXPECT_EQ(h.MakeAll("abc")->Lines(), (std::vector<std::string>{scramblesetting("abc"), MD5abc, "abc", SHA1abc}));
  const TQZRHash secure(true, true);
  EXPECT_EQ(secure.MakeAll("abc")->Lines(), (std::vector<std::string>{SHA1abc}));
}

struct InListCase {
  std::string supplied;
  bool accepted;
};

class QZRHashInList : public ::testing::TestWithParam<InListCase> {};

TEST_P(QZRHashInList, PlainExactlyHexIgnoringCase) {
  TQZRHash h(false, true);
  EXPECT_FALSE(h.InList("Secret"));  // no forms yet
  h.SetPlainValue("Secret");
  EXPECT_EQ(h.InList(GetParam().supplied), GetParam().accepted) << GetParam().supplied;
}

// Changing the first digit to b must spoil the match. As digests match in either case, this relies
// on the digest of "Secret" not beginning with B itself.
INSTANTIATE_TEST_SUITE_P(
    Forms, QZRHashInList,
    ::testing::Values(InListCase{"Secret", true}, InListCase{"secret", false}, InListCase{"SECRET", false},
                      InListCase{TQZRHash::MD5("Secret"), true}, InListCase{"b" + TQZRHash::MD5("Secret").substr(1), false},
                      InListCase{[] {
                                   std::string s = TQZRHash::MD5("Secret");
                                   for (char& c : s) c = static_cast<char>(std::tolower(c));
                                   return s;
                                 }(),
                                 true},
                      InListCase{TQZRHash::SHA1("Secret"), true}, InListCase{TQZRHash::SHA2("Secret"), true},
                      InListCase{scramblesetting("Secret"), true}, InListCase{"", false}));

TEST(QZRHash, TokensAndFiles) {
  platform::scopedprovider testclock(platform::clockslot(),
                                     platform::fixedlocalclock(platform::encodedatetime(2024, 3, 3, 9, 41, 0)));
  const TQZRHash h(false, true);
  // The token text is the name followed by year, month, day and hour in two digits each, so 3
  // March 2024, 09:41 gives 24030309 and the minutes drop out. An hour of -1 is written as it
  // stands, giving 240303-1.
  EXPECT_EQ(h.MakeMD5Token("anna"), TQZRHash::MD5("anna24030309"));
  EXPECT_EQ(makemd5loginhash("anna", platform::now(), -1), TQZRHash::MD5("anna240303-1"));
  EXPECT_EQ(makeloginhash("key", "anna", platform::now()), hmacsha256hex("key", "anna24030309"));
  testclock.set(nullptr);  // the system clock for the rest of the test
  TempDir dir;
  EXPECT_EQ(h.HashFile(dir.write("f.txt", "abc")), MD5abc);
  const std::string missing = h.HashFile(dir / "none.txt");
  EXPECT_NE(missing.find("Cannot open file"), std::string::npos);
  EXPECT_NE(missing.find("none.txt"), std::string::npos);
  EXPECT_NE(missing.find("No such file"), std::string::npos);
}

TEST(QZRHash, ConstantTimeEqual) {
  EXPECT_TRUE(constanttimeequal("", "", false));
  EXPECT_TRUE(constanttimeequal("abC", "ABc", true));
  EXPECT_FALSE(constanttimeequal("abC", "ABc", false));
  EXPECT_FALSE(constanttimeequal("ab", "abc", true));
}

}  // namespace
