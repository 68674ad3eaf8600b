// Supplier source rules from a rule file: the candidates of a product by diameter, days, power
// window, tint, remote edging and conditions; rules by account (the account line last in the
// file) and by tray prefix.
#include <gtest/gtest.h>

#include <string>

#include "catalogue/dataobj.h"
#include "catalogue/treatdetail.h"
#include "order/qzrdatadefn.h"
#include "services/zysourcerules.h"
#include "tests/support/tempdir.h"

namespace {

// Each test writes a rule table to a temporary CSV, loads it into the common data object c and
// then asks which supplier, order code or exclusions come back. Product questions go through
// getsupplierfromsourcerules, which also reads lens codes, powers and coating from the order q,
// while account and tray questions go through supplierbyaccount. The load has to come before the
// questions, and c accepts one load only, so a test that needs extra lines appends them to the
// text before its single load. The fixture is built anew for each test, so no rules carry over.
const char* header = "Code,Sup1,Dia1,Days1,OrderAs,Sup2,Dia2,Days2,RE,Cond,Min,Max,Cyl\r\n";
const char* rules =
    "SV15,ALPHA,70,2,RX,BETA,0,0,,,-4.00,4.00,2.00\r\n"
    "SV16,ALPHA,0,0,FIN,BETA,75,0,,,,,\r\n"
    "SV17,TINTLESS,70,0,RX,BETA,70,0,,,,,\r\n"
    "SV18,remoteedging,70,0,RX,GAMMA,70,0,,,,,\r\n"
    "SV19,ALPHA,70,0,RX,BETA,70,0,,AR1,,,\r\n"
    "SV20,ALPHA,70,0,RX,,,,,,-1.00,1.00,0.50\r\n"
    "SV21,REMOTE,70,0,RX,,,,LABX,,,,\r\n"
    "SV22,TINTLESS,70,0,RX,TINTLESS,70,0,,,,,\r\n"
    "SV22,DELTA,70,0,RX2,,,,,,,,\r\n"
    "TRAY:AB,TRAYSUP,,,,,,,,,,,\r\n";

class SourceRules : public ::testing::Test {
 protected:
  void SetUp() override {
    c.init();
    // With TINTLESS on this list a tinted SV17 order passes to BETA. Both candidates of the first
    // SV22 line are TINTLESS, so a tinted order falls through to the second SV22 line and its RX2.
    c.SourceNoTintlist->Add("TINTLESS");
  }
  void load(const std::string& text) {
    temp.write("rules.csv", text);
    loadsourcerules(temp.path() + "rules.csv", c);
  }
  testsupport::TempDir temp;
  zycommondatadefn c;
  tQZRDatadefn q;
};

TEST_F(SourceRules, Candidates) {
  load(std::string(header) + rules);
  EXPECT_TRUE(c.Sourcerulesbytray);
  // The table ends in a TRAY line, which sets the tray flag alone; the other two flags need the
  // extra last lines that later tests append.
  EXPECT_FALSE(c.Sourcerulesbyaccount || c.SourcerulesSplitbyOT);
  // Supplier and order code are checked apart because they can differ in emptiness: SV19 without
  // AR1 gives no supplier but still RX, while SV16 at diameter 100 gives neither, being above both
  // ALPHA's 99 (written as 0) and BETA's 75.
  const struct {
    const char* code;
    int dia, days;
    bool tinted, remote;
    const char* sph;
    const char* cyl;
    const char* coat;
    const char* exclusions;
    const char* supplier;
    const char* orderas;
  } cases[] = {
      {"SV15", 65, 3, false, false, "1.00", "-1.00", "", "", "ALPHA", "RX"},
      {"SV15", 65, 3, false, false, "3.50", "1.00", "", "", "BETA", "RX"},  // S + C above 4.00
      {"SV15", 65, 3, false, false, "0.00", "-2.50", "", "", "BETA", "RX"},  // cylinder too big
      {"SV15", 71, 3, false, false, "1.00", "-1.00", "", "", "BETA", "RX"},  // 0 means 99
      {"SV15", 65, 1, false, false, "1.00", "-1.00", "", "", "BETA", "RX"},  // too few days
      {"SV16", 99, 0, false, false, "", "", "", "", "ALPHA", "FIN"},
      {"SV16", 100, 0, false, false, "", "", "", "", "", ""},
      {"SV17", 60, 0, true, false, "", "", "", "", "BETA", "RX"},
      {"SV17", 60, 0, false, false, "", "", "", "", "TINTLESS", "RX"},
      {"SV18", 60, 0, false, false, "", "", "", "", "GAMMA", "RX"},
      {"SV18", 60, 0, false, true, "", "", "", "", "remoteedging", "RX"},
      {"SV19", 60, 0, false, false, "", "", "", "", "", "RX"},  // condition not met
      {"SV19", 60, 0, false, false, "", "", "AR1", "", "ALPHA", "RX"},
      {"SV19", 60, 0, false, false, "", "", "AR1", "XX:AR1", "", "RX"},  // excluded
      {"SV20", 60, 0, false, false, "5.00", "0.00", "", "", "ALPHA", "RX"},  // no second: no test
      {"SV21", 60, 0, false, true, "", "", "", "", "LABX", "RX"},
      {"SV21", 60, 0, false, false, "", "", "", "", "REMOTE", "RX"},
      {"SV22", 60, 0, true, false, "", "", "", "", "DELTA", "RX2"},  // the next line
      {"SV99", 60, 0, false, false, "", "", "", "", "", ""},
  };
  int i = 0;
  for (const auto& k : cases) {
    ++i;
    q.inp.rlenscode = k.code;
    // A left code that differs from the right one keeps the power test to the right eye, so the
    // left powers can stay unset.
    q.inp.llenscode = "OTHER";
    q.inp.rsph = k.sph;
    q.inp.rcyl = k.cyl;
    q.dataobj->RCoatData->incode = k.coat;
    // The old text shows that the call overwrites orderas even when nothing is found: SV99 expects
    // it empty.
    std::string orderas = "old";
    EXPECT_EQ(getsupplierfromsourcerules(k.code, k.dia, k.days, orderas, k.tinted, k.remote,
                                         k.exclusions, q, 0, c),
              k.supplier)
        << i;
    EXPECT_EQ(orderas, k.orderas) << i;
  }
  // This lookup takes no order data and returns the line's first supplier, so SV21 gives REMOTE
  // and never LABX from the RE column.
  EXPECT_EQ(getsourcefromrules("SV21", c), "REMOTE");
  EXPECT_EQ(getsourcefromrules("SV99", c), "");
}

TEST_F(SourceRules, EyesOfThePowerTest) {
  load(std::string(header) + rules);
  std::string orderas;
  q.inp.rlenscode = "SV15";
  q.inp.llenscode = "SV15";
  q.inp.rsph = "1.00";
  // 5.00 lies outside SV15's window of -4.00 to 4.00 and the right eye's 1.00 inside it, so the
  // answer shows which eyes were tested.
  q.inp.lsph = "5.00";
  // The same lens on both eyes: both are tested.
  EXPECT_EQ(getsupplierfromsourcerules("SV15", 60, 2, orderas, false, false, "", q, 0, c), "BETA");
  // Different lenses: only the eye asked for.
  q.inp.llenscode = "SV16";
  EXPECT_EQ(getsupplierfromsourcerules("SV15", 60, 2, orderas, false, false, "", q, 0, c), "ALPHA");
  // Eye 1 is the left one: its 5.00 fails ALPHA's window and BETA is taken.
  EXPECT_EQ(getsupplierfromsourcerules("SV15", 60, 2, orderas, false, false, "", q, 1, c), "BETA");
}

TEST_F(SourceRules, ByAccountWhenItsLineIsLast) {
  load(std::string(header) + rules + "ACCOUNT:C100,ACCSUP,,,,,,,,NOTINT,,,\r\n");
  EXPECT_TRUE(c.Sourcerulesbyaccount);
  std::string exclusions = "old";
  EXPECT_EQ(supplierbyaccount("C100", "AB1", exclusions, c), "ACCSUP");
  // The exclusions come from the Cond column of the account line and replace the old text.
  EXPECT_EQ(exclusions, "NOTINT");
  EXPECT_EQ(supplierbyaccount("C200", "AB1", exclusions, c), "");  // account rules only
  EXPECT_EQ(exclusions, "");
}

TEST_F(SourceRules, ByTrayPrefix) {
  load(std::string(header) + rules + "SplitbyOT,,,,,,,,,,,,\r\n");
  EXPECT_TRUE(c.SourcerulesSplitbyOT);
  std::string exclusions;
  // The rule TRAY:AB matches on the start of the tray, so AB12 and AB99 share a supplier while
  // AC12 and an empty tray get none.
  EXPECT_EQ(supplierbyaccount("C100", "AB12", exclusions, c), "TRAYSUP");
  EXPECT_EQ(supplierbyaccount("C100", "AB99", exclusions, c), "TRAYSUP");
  EXPECT_EQ(supplierbyaccount("C100", "AC12", exclusions, c), "");
  EXPECT_EQ(supplierbyaccount("C100", "", exclusions, c), "");
}

TEST_F(SourceRules, LoadedOnceAndMissingFile) {
  std::string orderas;
  EXPECT_EQ(getsupplierfromsourcerules("SV15", 60, 2, orderas, false, false, "", q, 0, c), "");
  loadsourcerules(temp.path() + "missing.csv", c);
  // A missing file still counts as loaded. That is why the valid file written next is ignored, and
  // why the order of these steps matters.
  EXPECT_TRUE(c.Sourcerulesloaded);
  EXPECT_EQ(getsourcefromrules("SV15", c), "");
  load(std::string(header) + rules);  // not read again
  EXPECT_EQ(getsourcefromrules("SV15", c), "");
}

}  // namespace
