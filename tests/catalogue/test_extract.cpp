// Wholesale detail lines by category, semi-finished lines, the send-out extract and the key
// of a job's send-out row through the data application object on the test server.
#include <gtest/gtest.h>

#include "catalogue/qzrclassdefn.h"
#include "tests/catalogue/cataloguetest.h"
#include "tests/tables/apptablestest.h"

namespace {

// Checks comma-separated catalogue lines by decoding them into records, comparing the fields and
// encoding the records again. The send-out extract needs no more than a filled record, but the key
// for a send-out row goes through the application's open table, so that test depends on the order
// of its calls.
class Extract : public cataloguetest::Locale {};
CATALOGUE_LOCALES(Extract);

TEST_P(Extract, WholesaleLines) {
  wholesaledetaildefn w;
  // Blanks around the category and code are dropped, but the double blank inside the detail stays,
  // because that text is laid out by position.
  w.wholesaledecode(" L , SV15CL ,SV 1.5 clear,65  2.50 -0.75,Smith,2,OPC1,B12");
  EXPECT_EQ(w.incategory, "L");
  EXPECT_EQ(w.incode, "SV15CL");
  EXPECT_EQ(w.indetail, "65  2.50 -0.75");
  EXPECT_EQ(w.inbin, "B12");
  EXPECT_EQ(w.wholesaleencode(), "L,SV15CL,SV 1.5 clear,65  2.50 -0.75,Smith,2,OPC1,B12");

  // The same record is decoded again, so this also shows that B12 does not survive in the bin. The
  // short line is written back with all eight columns, hence the five closing commas.
  w.wholesaledecode("F,FR1,Frame one");
  EXPECT_EQ(w.indescrip, "Frame one");
  EXPECT_EQ(w.indetail, "");
  EXPECT_EQ(w.inbin, "");
  EXPECT_EQ(w.wholesaleencode(), "F,FR1,Frame one,,,,,");
  // A quoted column may hold the delimiter and gets its quotes back on encoding. The empty
  // category is written as one blank.
  w.wholesaledecode(",X,\"Grey, dark\"");
  EXPECT_EQ(w.indescrip, "Grey, dark");
  EXPECT_EQ(w.wholesaleencode(), " ,X,\"Grey, dark\",,,,,");

  wholesaledetaildefn copy;
  copy.incode = "old";
  copy.copyover(w);
  EXPECT_EQ(copy.indescrip, "Grey, dark");
  copy.clear();
  EXPECT_EQ(copy.incode, "");
}

TEST_P(Extract, LensDetail) {
  // Powers are in hundredths, so 250 is 2.50. The diameter takes two digits with a leading zero,
  // and each power is padded on the left to six characters.
  EXPECT_EQ(wholesaledetaildefn::encodelensdetail(65, 250, -75), "65  " + n("2.50") + " " + n("-0.75"));
  EXPECT_EQ(wholesaledetaildefn::encodelensdetail(5, -1000, 0), "05" + n("-10.00") + "  " + n("0.00"));
  wholesaledetaildefn w;
  w.indetail = wholesaledetaildefn::encodelensdetail(70, -425, -200);
  int dia = 0, sph = 0, cyl = 0;
  w.decodelensdetail(dia, sph, cyl);
  EXPECT_EQ(dia, 70);
  EXPECT_EQ(sph, -425);
  EXPECT_EQ(cyl, -200);
  // A detail with no powers gives a sphere of 0, not the -425 left by the previous call.
  w.indetail = "7";
  w.decodelensdetail(dia, sph, cyl);
  EXPECT_EQ(dia, 7);
  EXPECT_EQ(sph, 0);
}

TEST(WholesaleDetail, GeneralDecode) {
  struct Case {
    std::string category, detail, a1, a2, a3, a4, a5;
  };
  // Contact lens details are cut purely by position: five characters from the sixth, then four,
  // three and three, so "+1.0-050" splits into "+1." and "0-0". For frames the third value is the
  // seventh character, and the fifth is the text from there up to "[".
  const Case cases[] = {
      {"L", "65  2.50 -0.75", "65", "2.50", "-0.75", "F", ""},
      {"C", "ABCDE8.60 14.2+1.0-050", "8.60 ", "14.2", "+1.", "0-0", ""},
      {"F", "52-18 Black frame [BK]", "52", "18", "B", "A", "Black frame"},
      {"F", "52-1[BK]", "52", "1[", "K", "A", ""},  // "[" before position 7
      {"F", "52-18 x", "52", "18", "x", "A", ""},   // no "["
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category + c.detail);
    wholesaledetaildefn w;
    w.incategory = c.category;
    w.indetail = c.detail;
    // The "?" marks show that all five outputs are assigned, even those that end up empty.
    std::string a1 = "?", a2 = "?", a3 = "?", a4 = "?", a5 = "?";
    w.generaldecode(a1, a2, a3, a4, a5);
    EXPECT_EQ(a1, c.a1);
    EXPECT_EQ(a2, c.a2);
    EXPECT_EQ(a3, c.a3);
    EXPECT_EQ(a4, c.a4);
    EXPECT_EQ(a5, c.a5);
  }
  // An unknown category leaves the first four values as the caller had them and empties the fifth.
  wholesaledetaildefn other;
  other.incategory = "X";
  std::string a1 = "1", a2 = "2", a3 = "3", a4 = "4", a5 = "5";
  other.generaldecode(a1, a2, a3, a4, a5);
  EXPECT_EQ(a1 + a2 + a3 + a4, "1234");
  EXPECT_EQ(a5, "");
}

TEST(SemiFinished, Lines) {
  sflinedefn s;
  s.sflinedecode(" Acme ,SF15, 75 ,4.00,2.00,R,OPC9,PV1,PO12,3,4.25,E1,12.50,ok");
  EXPECT_EQ(s.inmanuf, "Acme");
  EXPECT_EQ(s.india, "75");
  EXPECT_EQ(s.ineye, "R");
  EXPECT_EQ(s.inmessage, "ok");
  EXPECT_EQ(s.sflineencode(), "Acme,SF15,75,4.00,2.00,R,OPC9,PV1,PO12,3,4.25,E1,12.50,ok");
  s.sflinedecode("Acme,SF15,75,4.00,2.00,L,OPC9,PV1");
  EXPECT_EQ(s.inponum, "");
  EXPECT_EQ(s.sflineencode(), "Acme,SF15,75,4.00,2.00,L,OPC9,PV1");  // no trailing commas
  s.clear();
  EXPECT_EQ(s.sflineencode(), " ");
}

TEST(SendOutExtract, ExtractData) {
  extractdefn e;
  e.entered = "250101093000";
  e.supplier = "ACME";
  e.sentout = "250102100000";
  e.production = "250103080000";
  e.sent = "250105170000";
  // An empty sent-back time is filled from production and an empty qc time from sent, and both are
  // stored in the record as well.
  EXPECT_EQ(e.makeextdata(),
            "250101093000:ACME:250102100000:250103080000::250103080000:250105170000:250105170000");
  EXPECT_EQ(e.qc, "250105170000");        // kept in the record
  EXPECT_EQ(e.sentback, "250103080000");

  // The given qc date is not replaced by the later sent date, and a supplier holding a colon is
  // quoted.
  extractdefn f;
  f.qc = "250104";
  f.sent = "250105";
  f.supplier = "A:B";
  EXPECT_EQ(f.makeextdata(), " :\"A:B\":::::250104:250105");  // not sent out: no sent back
  f.clear();
  EXPECT_EQ(f.makeextdata(), " :::::::");
}

class SendOutCode : public apptablestest::AppTablesTest {};

TEST_F(SendOutCode, KeyThroughTheOpenTable) {
  extractdefn e;
  e.jobnum = "12345";
  e.version = "3";
  EXPECT_EQ(e.makesendoutcode(), "");  // no data application object yet
  openapp();
  ASSERT_TRUE(app->CheckSendOutOpen("ann"));
  // The key is the job number in fourteen digits and the version in two: 12345 and 3 give
  // 00000000012345 and 03. An empty version counts as 1.
  EXPECT_EQ(e.makesendoutcode(), "0000000001234503");
  e.version.clear();
  EXPECT_EQ(e.makesendoutcode(), "0000000001234501");
  // A job number that is not a plain number becomes 0 in the key, with no error reported.
  e.jobnum = "12X";
  EXPECT_EQ(e.makesendoutcode(), "0000000000000001");
  EXPECT_EQ(getsendoutobj()->d.jobnum, 0);
}

}  // namespace
