// Supplier codes from the mapping list and from the combined-data file.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "base/tnamevaluelist.h"
#include "catalogue/dataobj.h"
#include "order/qzrdatadefn.h"
#include "supplier/xfrmapping.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::TempDir;

class XfrMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& i = O.inp;
    i.rlenscode = "sv15 ";
    i.llenscode = "SV15";
    i.rcoatcode = "hc";
    i.lcoatcode = "HC";
    i.rsph = "-1.00";
    i.lsph = "-1.25";
    i.rcatdia = 70;
    i.lcatdia = 70;
    i.libframecode = " fr1 ";
  }
  void mapping(std::initializer_list<std::pair<const char*, const char*>> lines) {
    O.dataobj->Mappingnv = std::make_unique<tnamevaluelist>();
    for (const auto& [n, v] : lines) (void)O.dataobj->Mappingnv->setnamevalue(n, v);
    O.dataobj->Mappingloaded = true;
  }
  tQZRDatadefn O;
};

TEST_F(XfrMapping, KeyOrder) {
  struct Case {
    const char* rbase;
    bool fin;
    const char* rcyl;
    const char* expect;
  };
  const Case cases[] = {
      {"4.50", false, "", "FULL"},      // lens:coat:dia:base
      {"", true, "-2.25", "FINCYL"},    // lens::dia:4
      {"", true, "-2.00", "DIA"},       // 2.00 is not above 2.00
      {"", false, "-2.25", "DIA"},      // not a finished lens
      {"5.00", false, "", "DIA"},       // no key with that base
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expect);
    mapping({{"SV15:HC:70:450", "FULL:SC1"}, {"SV15::70:4", "FINCYL"}, {"SV15:HC:70", "DIA"},
             {"SV15:HC", "COAT"}, {"SV15", "LENS"}});
    O.inp.rbase = c.rbase;
    O.inp.finright = c.fin;
    O.inp.rcyl = c.rcyl;
    const auto m = mapxfrcodes(O, "");
    EXPECT_TRUE(m.right.mapped);
    EXPECT_EQ(m.right.lenscode, c.expect);
  }
  // Without the diameter key the coat key, then the lens key.
  mapping({{"SV15:HC", "COAT"}, {"SV15", "LENS"}});
  O.inp.rbase.clear();
  EXPECT_EQ(mapxfrcodes(O, "").right.lenscode, "COAT");
  mapping({{"SV15", "LENS"}});
  EXPECT_EQ(mapxfrcodes(O, "").right.lenscode, "LENS");
}

TEST_F(XfrMapping, LeftTakesRightResult) {
  mapping({{"SV15:HC:70:450", "FULL:SC1"}});
  O.inp.rbase = O.inp.lbase = "4.50";
  auto m = mapxfrcodes(O, "");
  EXPECT_EQ(m.left.lenscode, "FULL");
  EXPECT_EQ(m.left.coatcode, "SC1");
  EXPECT_FALSE(m.left.coatincluded);
  // A different left base: the left eye is looked up on its own and finds nothing.
  O.inp.lbase = "5.00";
  m = mapxfrcodes(O, "");
  EXPECT_TRUE(m.right.mapped);
  EXPECT_FALSE(m.left.mapped);
  // The left key with its own base replaces what was taken over.
  mapping({{"SV15:HC:70", "DIA"}, {"SV15:HC:70:500", "LEFTB"}});
  O.inp.rbase.clear();
  m = mapxfrcodes(O, "");
  EXPECT_EQ(m.right.lenscode, "DIA");
  EXPECT_EQ(m.left.lenscode, "LEFTB");
}

TEST_F(XfrMapping, LensOnlyKeyMarksCoatingIncluded) {
  mapping({{"SV15", "SUPP"}, {"FR1", "SUPFRAME"}, {"T1", "ST1:grey"}});
  O.inp.llenscode = "OTHER";
  O.inp.lcoatcode = "NONE";
  const auto m = mapxfrcodes(O, "");
  EXPECT_EQ(m.right.lenscode, "SUPP");
  EXPECT_EQ(m.right.coatcode, "");
  EXPECT_TRUE(m.right.coatincluded);
  EXPECT_FALSE(m.left.mapped);
  EXPECT_EQ(m.framecode, "SUPFRAME");
  EXPECT_EQ(mapxfrtreatment(O, "T1"), "ST1");
  EXPECT_EQ(mapxfrtreatment(O, "T2"), "T2");
}

TEST_F(XfrMapping, NoSphereNoLookup) {
  mapping({{"SV15", "SUPP"}});
  O.inp.rsph.clear();
  const auto m = mapxfrcodes(O, "");
  EXPECT_FALSE(m.right.mapped);
  EXPECT_TRUE(m.left.mapped);
}

TEST_F(XfrMapping, NeitherSource) {
  const auto m = mapxfrcodes(O, "/nonexistent/combi.csv");
  EXPECT_EQ(m.framecode, " fr1 ");
  EXPECT_FALSE(m.right.mapped);
  EXPECT_FALSE(m.left.mapped);
  EXPECT_EQ(mapxfrtreatment(O, "T1"), "T1");
}

TEST_F(XfrMapping, CombinationFile) {
  TempDir dir;
  const std::string file = dir.write("combi.csv",
                 "C999,SV15+HC,the first line is never read\r\n"
                 "C100,SV15+HC,Single vision hard coat\r\n"
                 "C200,BF28,Bifocal bare\r\n"
                 "C201,BF28+NONE,Bifocal none\r\n"
                 "C300,PG+AR,Progressive AR fallback only\r\n"
                 "F900,FR1,Frame\r\n"
                 "F901,FR1,Second frame line\r\n"
                 "T900,GREY,Tint\r\n");
  O.inp.libframecode = "FR1";
  O.inp.rtintcode = "GREY";
  O.inp.llenscode = "BF28";
  O.inp.lcoatcode = "MIRROR";
  auto m = mapxfrcodes(O, file);
  EXPECT_TRUE(m.right.mapped);
  EXPECT_EQ(m.right.lenscode, "C100");
  EXPECT_TRUE(m.right.coatincluded);
  EXPECT_EQ(m.right.descrip, "Single vision hard coat");
  // No exact match: the last line without coating (or "NONE") is the fallback.
  EXPECT_TRUE(m.left.mapped);
  EXPECT_EQ(m.left.lenscode, "C201");
  EXPECT_FALSE(m.left.hasdescrip);
  // Frame and tint codes are replaced in the order itself; the first frame line wins.
  EXPECT_EQ(O.inp.libframecode, "F900");
  EXPECT_EQ(O.inp.rtintcode, "T900");
  EXPECT_EQ(m.framecode, "FR1");

  // The no-coating word matches a combination without "+".
  O.inp.libframecode = "FR1";
  O.inp.lcoatcode = "none";
  m = mapxfrcodes(O, file);
  EXPECT_EQ(m.left.lenscode, "C200");
  EXPECT_TRUE(m.left.coatincluded);
  EXPECT_EQ(m.left.descrip, "Bifocal bare");
}

}  // namespace
