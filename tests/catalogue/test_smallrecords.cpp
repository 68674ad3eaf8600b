// Wholesale order lines, OPC codes read from ".lensopc" files, edge-thickness texts, feature
// discounts and incompatible pairs.
#include <gtest/gtest.h>

#include <filesystem>

#include "catalogue/smallrecords.h"
#include "tests/catalogue/cataloguetest.h"
#include "tests/support/tempdir.h"

namespace {

// Runs each SmallRecords test once per locale parameter. GetParam() is the decimal mark, from
// which some tests work out the list separator.
class SmallRecords : public cataloguetest::Locale {};
CATALOGUE_LOCALES(SmallRecords);

// An order line has ten fields split by "," in every locale, and its powers stay as the text that
// was read, so the line returns unchanged.
TEST_P(SmallRecords, WholesaleOrderLine) {
  wlcorderdefn w;
  const std::string line = "SV15CL,Smith,2,-2.00,-0.50,65,R,SV 1.5 semi,OPC123,Sent";
  w.wlcdecode(line);
  EXPECT_EQ(w.inpatient, "Smith");
  EXPECT_EQ(w.inqty, "2");
  EXPECT_EQ(w.ineye, "R");
  EXPECT_EQ(w.wlcencode(), line);
  w.insph = n("-2.00");
  w.incyl = n("-0.50");
  w.inprodcode = "P1";
  // The id joins product code and diameter without a gap, "P1" and "65" giving "P165". Spaces
  // stand around the sphere, and the eye follows the cylinder directly.
  EXPECT_EQ(w.makeid(), "P165 " + n("-2.00") + " " + n("-0.50") + "R");

  wlcorderdefn shortline;
  // Seven fields are read and the last three become empty, but encoding still writes ten, hence
  // the three closing commas.
  shortline.wlcdecode("P2,Jones,1,1.00,0,70,F");
  EXPECT_EQ(shortline.indescrip, "");
  EXPECT_EQ(shortline.inopccode, "");
  EXPECT_EQ(shortline.instatus, "");
  EXPECT_EQ(shortline.wlcencode(), "P2,Jones,1,1.00,0,70,F,,,");
  // The same object is reused, so the values of the longer line must not survive. An empty first
  // field is written as a quoted empty text, unlike empty fields further on.
  shortline.wlcdecode(",x");
  EXPECT_EQ(shortline.wlcencode(), "\"\",x,,,,,,,,");

  // The match is exact and in capitals: "r" does not count as "R".
  for (const auto& [eye, semi] : std::initializer_list<std::pair<const char*, bool>>{
           {"R", true}, {"L", true}, {"B", true}, {"F", false}, {"", false}, {"r", false}}) {
    w.ineye = eye;
    EXPECT_EQ(w.semifinished(), semi) << eye;
  }
  wlcorderdefn copy;
  copy.copyover(w);
  EXPECT_EQ(copy.inopccode, "OPC123");
  // Takes away the OPC code together with the status that belongs to it, and keeps the rest of the
  // order.
  copy.clearOPC();
  EXPECT_EQ(copy.inopccode, "");
  EXPECT_EQ(copy.instatus, "");
  EXPECT_EQ(copy.inprodcode, "P1");
  copy.clear();
  EXPECT_EQ(copy.inprodcode, "");
}

TEST_P(SmallRecords, OpcKeys) {
  struct Case {
    std::string sph, cyl, eye, key;
  };
  // The key runs lens code, diameter, sphere, cylinder and eye together, with powers in
  // hundredths. A plus cylinder is folded into the sphere: 2.00 with 1.00 becomes 3.00 with -1.00,
  // written 300-100, so both ways of writing the lens share one key. That and the missing eye
  // letter apply to "F" and to an empty eye, not to "R" or "L".
  const Case cases[] = {
      {"2.00", "1.00", "F", "ABC70300-100=X1"},  // plus cylinder turned to minus form
      {"3.00", "-1.00", "F", "ABC70300-100=X1"},
      {"2.00", "1.00", "", "ABC70300-100=X1"},
      {"2.00", "1.00", "R", "ABC70200100R=X1"},  // blanks keep their form
      {"-4.00", "0", "L", "ABC70-4000L=X1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sph + "/" + c.cyl + c.eye);
    opcdatadefn o;
    // The spaces around the code and diameter must be trimmed, or they would end up inside the
    // key.
    o.inlenscode = " ABC ";
    o.india = "70 ";
    o.insph = n(c.sph);
    o.incyl = n(c.cyl);
    o.ineye = c.eye;
    o.inopccode = "X1";
    EXPECT_EQ(o.lensdatastr(), c.key);
  }
  opcdatadefn o;
  o.opcdecode("X1= ABC,70,2.00,1.00,F ");
  EXPECT_EQ(o.inopccode, "X1");
  EXPECT_EQ(o.inlenscode, "ABC");
  EXPECT_EQ(o.ineye, "F");
  EXPECT_EQ(o.opcencode(), "X1=ABC,70,2.00,1.00,F");
  // Without a "=" the whole text is the code, and the lens fields from the previous decode are
  // emptied.
  o.opcdecode("X2");
  EXPECT_EQ(o.inopccode, "X2");
  EXPECT_EQ(o.inlenscode, "");
  o.clear();
  EXPECT_EQ(o.inopccode, "");
}

// A lookup loads the file of the lens code on first use, adds its lines to opclist and notes the
// code in lensloadedlist. Later lookups are answered from memory.
TEST(OpcFiles, EachFileIsReadOnce) {
  testsupport::TempDir dir;
  // One file ends its lines with a carriage return and the other does not. A return left on the
  // line would show up in the code that is found.
  dir.write("opc/ABC.lensopc", "ABC70300-100=OPC-F1\r\nABC70200100R=OPC-R1\r\n");
  dir.write("opc/DEF.lensopc", "DEF65-2000=OPC-D1\n");
  opcdatadefn o;
  o.opcfolder = dir.path() + "opc";
  o.inlenscode = "ABC~2";  // the part before "~" names the file
  o.india = "70";
  o.insph = "2.00";
  o.incyl = "1.00";
  o.ineye = "F";
  // Sphere 2.00 and cylinder 1.00 for "F" turn into the key ABC70300-100, which is the first line
  // of the file. The lens code is cut only for the lookup and keeps its "~2".
  EXPECT_EQ(o.findopccode(), "OPC-F1");
  EXPECT_EQ(o.inlenscode, "ABC~2");
  EXPECT_EQ(o.lensloadedlist.Lines(), std::vector<std::string>{"ABC"});

  // The file is not read again: removing it changes nothing.
  std::filesystem::remove(dir.path() + "opc/ABC.lensopc");
  o.ineye = "R";
  o.incyl = "1.00";
  EXPECT_EQ(o.findopccode(), "OPC-R1");
  // The count stays at 2 because the lower-case code is recognised as already loaded, so no lines
  // are added a second time.
  o.inlenscode = "abc";
  EXPECT_EQ(o.findopccode(), "OPC-R1");  // codes and keys ignore case
  EXPECT_EQ(o.opclist.Count(), 2);

  o.inlenscode = "DEF";
  o.india = "65";
  o.insph = "-2.00";
  o.incyl = "0";
  o.ineye = "F";
  EXPECT_EQ(o.findopccode(), "OPC-D1");
  EXPECT_EQ(o.opclist.Count(), 3);

  o.inlenscode = "NONE";
  EXPECT_EQ(o.findopccode(), "");  // no file: no code
  // A code without a file is noted as well, which makes three entries with ABC and DEF.
  EXPECT_EQ(o.lensloadedlist.Count(), 3);
  o.inlenscode = "../opc/DEF";  // made one safe file name
  EXPECT_EQ(o.findopccode(), "");
}

// Eight texts are joined by "#", with empty ones at the end left off. "1#2######8" keeps the five
// empty places between the second and the last. A record with no values is written as one space,
// which reads back as empty.
TEST_P(SmallRecords, EdgeThicknessText) {
  TERDatarec r;
  r.BCERIN = "1";
  r.BCERUP = "2";
  EXPECT_EQ(r.EREncode(), "1#2");
  TERDatarec back;
  // Set beforehand to show that decoding a short text also empties the fields it does not reach.
  back.ERSGUP = "x";
  back.ERDecode("1#2");
  EXPECT_EQ(back.BCERUP, "2");
  EXPECT_EQ(back.ERDRIN, "");
  EXPECT_EQ(back.ERSGUP, "");
  EXPECT_EQ(TERDatarec{}.EREncode(), " ");
  back.ERDecode(" ");
  EXPECT_EQ(back.BCERIN, "");
  r.ERSGUP = "8";
  EXPECT_EQ(r.EREncode(), "1#2######8");
  back.ERDecode(r.EREncode());
  EXPECT_EQ(back.ERSGUP, "8");
}

TEST_P(SmallRecords, FeatureDiscounts) {
  // A decimal comma cannot also split fields, so the list separator is then ";".
  const char s = GetParam() == ',' ? ';' : ',';  // the list separator
  featurediscdefn f;
  const std::string line = std::string("Acme") + s + "Varifocal" + s + "Comfort" + s + "Plastic" +
                           s + "Clear" + s + "G1";
  f.decode(line);
  EXPECT_EQ(f.indiscgroup, "G1");
  EXPECT_EQ(f.encode(), line);
  // The key leaves out the discount group, which is the value being looked up. How many fields it
  // uses depends on the first one: two for "treat" and "FRAME", three for "Extra", otherwise five.
  // The first field keeps its case in the key.
  EXPECT_EQ(f.makekey(), "Acme|Varifocal|Comfort|Plastic|Clear");
  f.inmanuf = "treat";
  EXPECT_EQ(f.makekey(), "treat|Varifocal");
  f.inmanuf = "FRAME";
  EXPECT_EQ(f.makekey(), "FRAME|Varifocal");
  f.inmanuf = "Extra";
  EXPECT_EQ(f.makekey(), "Extra|Varifocal|Comfort");
  EXPECT_EQ(featurediscdefn::maketitle(), std::string("SOURCE") + s + "STYLE" + s + "DESIGN" + s +
                                              "MATERIAL" + s + "COLOUR" + s + "DISCOUNT GROUP");
  // Lines written with either separator read.
  f.decode("A;B;C");
  EXPECT_EQ(f.inmanuf, "A");
  EXPECT_EQ(f.indesign, "C");
  f.decode("A,B");
  EXPECT_EQ(f.instyle, "B");
  EXPECT_EQ(f.indiscgroup, "");
}

TEST_P(SmallRecords, IncompatiblePairs) {
  const char s = GetParam() == ',' ? ';' : ',';
  excludecombodefn e;
  e.decode(std::string("AR1") + s + "TINT2");
  EXPECT_EQ(e.delim, s);  // the list separator, kept
  EXPECT_EQ(e.code1, "AR1");
  EXPECT_EQ(e.code2, "TINT2");
  EXPECT_EQ(e.makekey(), "AR1");
  EXPECT_EQ(e.encode(), std::string("AR1") + s + "TINT2");
  EXPECT_EQ(e.maketitle(), std::string("Code") + s + "Incompatible");
  excludecombodefn tab;
  // A delimiter set before decoding is respected, so the ":" stays inside the second code. clear()
  // empties the codes but keeps this setting.
  tab.delim = '\t';
  tab.decode("A\tB:C");
  EXPECT_EQ(tab.code2, "B:C");
  tab.clear();
  EXPECT_EQ(tab.code1, "");
  EXPECT_EQ(tab.delim, '\t');
  rxproductdefn rx{"A", "L", "C", "T", "U"};
  rx.clear();
  EXPECT_EQ(rx.lens, "");
}

}  // namespace
