// The Anglo supplier's order lines.
#include "catalogue/dataobj.h"
#include "supplier/csv/suppliercsv.h"
#include "tests/supplier/csvfixture.h"
#include "tests/traces/tracehelpers.h"
#include "traces/radiilist.h"

namespace {

// Checks the two lines, one per eye, that buildanglocsv writes for an order. SetUp fills the order
// and a mapping file, a test changes a few inputs, and build writes r and l, which are compared
// with golden fields or searched for a fragment. The base SetUp has to run before a build, because
// its fixed clock supplies the 04/03/2026 at the start of the lines. Building also fills
// inp.CustReference, so a second build in one test starts from an order the first has changed.
class Anglo : public CsvTest {
 protected:
  void SetUp() override {
    CsvTest::SetUp();
    // The lens key occurs twice; the expected SV150 shows that the first entry wins over Second.
    map = mapping("L-Single Vision 1.5 65mm=SV150\r\nT-Hard Coat=HC\r\nL-Single Vision 1.5 65mm=Second\r\n");
    inp.cusno = "C100";
    inp.jobreference = "REF1";
    inp.CustAccount = "ACC";
    inp.rlensdescrip = inp.llensdescrip = "Single Vision 1.5 65mm";
    inp.rcoatdescrip = inp.lcoatdescrip = "Hard Coat";
    inp.rusertintdescrip = "Grey 50";
    inp.rphysicaldia = inp.lphysicaldia = "65";
    inp.rsph = "+1.25";
    inp.rcyl = "-0.5";
    inp.raxis = "90";
    inp.lsph = "-2";
    inp.ladd = "2.5";
    inp.rhprism = "1";
    inp.rhprismdir = "IN";
    inp.shapesource = "0";
    inp.specins = "Rush";
    inp.rcent = "2.5";
    inp.Authorisation = "AB";
  }
  void build(const std::string& suppacc = "SUP") { buildanglocsv(O, r, l, "5001", map, suppacc); }
  std::string map, r, l;
};

TEST_F(Anglo, BothEyes) {
  build();
  EXPECT_EQ(r, csvjoin({"04/03/2026", "5001", "SV150", "65mm", "HC", "Grey 50", "65", "R", "1.25", "-0.50", "90", "",
                        "1.00 IN", "1", "", "", "", "", "", "", "", " Rush Centre:2.5 Auth:AB", "ACC-REF1", "UK",
                        "C100"}));
  // The left notes carry the authorisation as a bare AB, while the right ones label it Auth:AB.
  EXPECT_EQ(l, csvjoin({"04/03/2026", "5001", "SV150", "65mm", "HC", "", "65", "L", "-2.00", "", "", "2.50", "", "1",
                        "", "", "", "", "", "", "", " Rush AB", "ACC-REF1", "UK", "C100"}));
  EXPECT_EQ(csvcount(r), 25);
  EXPECT_EQ(inp.CustReference, "REF1");
  const std::string first = r + l;
  // CustReference now holds REF1. The account may join it only in the line, since storing ACC-REF1
  // in the order would add ACC again here.
  build();
  EXPECT_EQ(r + l, first);
  EXPECT_EQ(inp.CustReference, "REF1");
}

TEST_F(Anglo, OnlyLeftEye) {
  inp.rlensdescrip.clear();
  build();
  EXPECT_EQ(r, "");
  EXPECT_EQ(csvcount(l), 25);
}

TEST_F(Anglo, ShapeBlockAndLenspro) {
  inp.shapesource = "1";
  inp.frametype = "Metal";
  inp.framea = "50";
  inp.frameb = "40";
  inp.framedbl = "18";
  inp.rpd = "32";
  inp.rht = "4";
  inp.rhtdircode = 4;  // below the top: 40 - 4
  inp.CustReference = "CR9";
  makecircle(*O.inpshapelist, 2500, 36);
  build();
  // A shape replaces the diameter 65 with words and fills the seven frame fields, and CR9 is
  // preferred to the job reference REF1.
  EXPECT_EQ(r, csvjoin({"04/03/2026", "5001", "SV150", "65mm", "HC", "Grey 50", "Optimise to shape", "R", "1.25",
                        "-0.50", "90", "", "1.00 IN", "1", "Metal", "50", "40", "50", "18", "32", "36.00",
                        "Metal Rush Centre:2.5 Auth:AB", "ACC-CR9", "UK", "C100"}));
  // For this account the frame fields stay empty, the reference loses its ACC- prefix and the last
  // field is the supplier account instead of C100.
  build("lensPRO");
  EXPECT_EQ(r, csvjoin({"04/03/2026", "5001", "SV150", "65mm", "HC", "Grey 50", "Optimise to shape", "R", "1.25",
                        "-0.50", "90", "", "1.00 IN", "1", "", "", "", "", "", "", "",
                        "Metal Rush Centre:2.5 Auth:AB", "CR9", "UK", "lensPRO"}));
}

TEST_F(Anglo, Notes) {
  struct notecase {
    std::string cent, estcentre, edge, base, freeform, notes;
  };
  // An estimated centre is noted from 2.01 but not at 2.00, and an entered centre replaces it.
  const notecase cases[] = {
      {"", "2.00", "", "", "", " Rush Auth:AB"},
      {"", "2.01", "", "", "", " Rush Centre Subs:2.01 Auth:AB"},
      {"3", "2.5", "1.2", "6", "BVD=12", " Rush Centre:3 Edge:1.2 Front:6 BVD=12 Auth:AB"},
  };
  for (const notecase& c : cases) {
    inp.rcent = c.cent;
    inp.r_estcentre = c.estcentre;
    inp.redge = c.edge;
    inp.rbase = c.base;
    inp.freeformanswerstr = c.freeform;
    build();
    // The search text is the field "1" and seven empty frame fields, 10 characters in all, so the
    // notes start 10 further on.
    EXPECT_EQ(r.substr(r.find(",1,,,,,,,,") + 10, c.notes.size()), c.notes) << c.estcentre;
  }
}

TEST_F(Anglo, DiameterFromDescriptionAndUnmappedTexts) {
  struct diacase {
    std::string descrip, field3, field4;
  };
  // An unmapped description passes through unchanged. A two-digit size such as 70mm gives the
  // diameter field, but 7mm gives none.
  const diacase cases[] = {
      {"Single Vision 1.5 65mm", "SV150", "65mm"},
      {"Progressive 70mm", "Progressive 70mm", "70mm"},
      {"Bifocal", "Bifocal", ""},
      {"7mm lens", "7mm lens", ""},
  };
  for (const diacase& c : cases) {
    inp.rlensdescrip = c.descrip;
    build();
    const std::string start = "04/03/2026,5001," + c.field3 + "," + c.field4 + ",HC,";
    EXPECT_EQ(r.substr(0, start.size()), start) << c.descrip;
  }
}

TEST_F(Anglo, FieldsWithCommaQuoteOrLineBreak) {
  inp.specins = "Call, \"urgent\"\r\nplease";
  inp.rcent.clear();
  inp.Authorisation.clear();
  inp.llensdescrip.clear();
  build();
  // The quotes are doubled and CR and LF become one space each, hence the two spaces before
  // please.
  EXPECT_NE(r.find(",\" Call, \"\"urgent\"\"  please\",ACC-REF1,UK,C100"), std::string::npos) << r;
}

}  // namespace
