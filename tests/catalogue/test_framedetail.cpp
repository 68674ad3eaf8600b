// Frame and frame shape lines.
#include <gtest/gtest.h>

#include "catalogue/dataobjrecords.h"
#include "catalogue/framedetail.h"

namespace {

// Checks frame and frame shape lines by decoding them, comparing the fields and encoding them
// again, together with the status, description, catalogue and trace path helpers. The delimiters
// are globals, so the fixture sets both before each of its tests. Type names can come from a
// global hook, which one test installs and then removes. A shape takes its trace from a radii
// column or, without one, from a box built out of the OMA text.
class FrameLines : public ::testing::Test {
 protected:
  void SetUp() override {
    framedelimiter = ',';
    frameshapedelimiter = ',';
  }
};

// Puts the frame type in the seventh column and the remote edging flag in the eleventh. The 1 in
// the tenth marks the frame as supplied.
std::string typed(const std::string& type, const std::string& re = "") {
  return "F1,Arden Classic,50,18,BK,Black," + type + ",,,1," + re;
}

TEST_F(FrameLines, TypeCodesAndNumbers) {
  struct Case {
    std::string column, name, encoded;
  };
  // Codes match in either case and old numeric types are accepted too. An empty column or 0 means
  // Plastic, and an unknown code is kept in capitals.
  const Case cases[] = {
      {"mt", "Metal", "MT"},         {"RL", "Rimless", "RL"},     {"3", "Rimless", "RL"},
      {"", "Plastic", "PL"},         {"0", "Plastic", "PL"},      {"8", "Thick Rimless", "AT"},
      {"ns", "Supra", "NS"},         {"xy", "XY", "XY"},
  };
  for (const auto& c : cases) {
    framedetaildefn f;
    f.framedecode(typed(c.column));
    EXPECT_EQ(f.inframetype, c.name) << c.column;
    EXPECT_EQ(f.inorigframetype, c.column);
    // Encoding also changes the record: the type name is replaced by its code, so the name has to
    // be checked before this call.
    const std::string line = f.frameencode();
    EXPECT_EQ(f.inframetype, c.encoded) << c.column;
    // The first empty column follows the type, so cutting at ",," leaves exactly the first seven
    // columns.
    EXPECT_EQ(line.substr(0, line.find(",,")), "F1,Arden Classic,50,18,BK,Black," + c.encoded);
  }
}

TEST_F(FrameLines, InstalledTypeNames) {
  glazeframetypetext = [](int n, const std::string&) {
    return n == 100 ? std::string("Nylor") : std::string("?");
  };
  framedetaildefn f;
  f.framedecode(typed("100"));
  EXPECT_EQ(f.inframetype, "Nylor");
  // The hook is global, so it must be removed, or later decodes would get "?" for their numeric
  // types. Without it, 1 falls back to the built-in name.
  glazeframetypetext = nullptr;
  f.framedecode(typed("1"));
  EXPECT_EQ(f.inframetype, "Metal");
}

TEST_F(FrameLines, ColumnFlags) {
  struct Case {
    std::string type, re;
    bool remote;
  };
  // With an empty flag column the type decides: MT is remote edged and RL is not. A 1 or 0 in the
  // column overrides the type.
  const Case cases[] = {{"MT", "", true}, {"rl", "", false}, {"RL", "1", true}, {"MT", "0", false},
                        {"RL", "0", false}, {"PL", "x", true}};
  for (const auto& c : cases) {
    framedetaildefn f;
    f.framedecode(typed(c.type, c.re));
    EXPECT_EQ(f.inremoteedged, c.remote) << c.type << "/" << c.re;
  }
  // The comparison is case-sensitive: "True" sets the flag but "true" does not.
  const std::pair<std::string, bool> sun[] = {{"1", true}, {"T", true}, {"True", true},
                                              {"true", false}, {"0", false}, {"", false}};
  for (const auto& [col, want] : sun) {
    framedetaildefn f;
    // The same text goes into two columns, so one decode checks both flags.
    f.framedecode("F1,,,,,,,,,,,,,,,,,,,,,,,,," + col + ",,,,,,,,,," + col);
    EXPECT_EQ(f.insunglasses, want) << col;
    EXPECT_EQ(f.insupplyglazed, want) << col;
  }
  framedetaildefn f;
  f.clear();
  EXPECT_TRUE(f.insupplied);
  EXPECT_TRUE(f.inremoteedged);
  EXPECT_TRUE(f.inglazeable);
  EXPECT_FALSE(f.intobetraced);
  EXPECT_EQ(f.inframetype, "Plastic");
  f.framedecode("F1,,,,,,MT,,,0,,,,,,,,,,,,,,,,,2,0");
  EXPECT_FALSE(f.insupplied);
  EXPECT_FALSE(f.intobetraced);
  EXPECT_FALSE(f.inglazeable);
}

TEST_F(FrameLines, OpcQuotingAndRoundTrip) {
  // The OPC holds a comma, so it has to be quoted to stay one column.
  const std::string line =
      "F1,Arden Classic,50,18,BK,Black,MT,Round,30,1,1,FAM1,140,Acme,O,Arden,G1,2,"
      "\"OPC1,50\",C1,Comm,Acetate,59.00,Mk,U,1,0,1,PMS1,Adult,Cl,Kit,8,5,PL2,0,#C1;C2:A,SP1";
  framedetaildefn f;
  f.framedecode(line);
  EXPECT_EQ(f.inOPC, "OPC1,50");
  EXPECT_EQ(f.inpackqty, 2);
  EXPECT_EQ(f.insupplierproductcode, "SP1");
  EXPECT_EQ(f.frameencode(), line);
  f.inOPC = "OPC2";
  const std::string out = f.frameencode();
  // The OPC is written in quotes even when it holds no comma.
  EXPECT_NE(out.find(",\"OPC2\",C1,"), std::string::npos);
  framedetaildefn g;
  g.copyover(f);
  EXPECT_EQ(g.inOPC, "OPC2");
  // Encoding left the code MT in the source, yet the copy holds the full name again.
  EXPECT_EQ(g.inframetype, "Metal");
}

TEST_F(FrameLines, BrandStatusAndTexts) {
  framedetaildefn f;
  // With no brand column, the brand is the first word of the description, and only if more words
  // follow. "Solo" and an empty description give N/A.
  f.framedecode("F1,Arden Classic,50,18,BK,Black");
  EXPECT_EQ(f.inbrand, "Arden");
  f.framedecode("F1,Solo,50,18,BK,Black");
  EXPECT_EQ(f.inbrand, "N/A");
  f.framedecode("F1,,50,18,BK,Black");
  EXPECT_EQ(f.inbrand, "N/A");
  EXPECT_EQ(f.exactcode(), "F1_50_18_BK");
  EXPECT_EQ(f.makedetaildescrip(), "50 18 [BK] Black");
  EXPECT_EQ(f.makesubdescrip(), "50x18 Black");
  std::string eye, dbl, colour;
  // The colour is everything after the first blank, so it may hold blanks itself.
  framedetaildefn::readsubdescrip("52x20 Dark Blue", eye, dbl, colour);
  EXPECT_EQ(eye + "|" + dbl + "|" + colour, "52|20|Dark Blue");

  // Status names match by exact case and unknown text is returned as it is. Going the other way,
  // the unknown word "Xyz" reads as Deleted, while the single letter "Q" comes back unchanged.
  EXPECT_EQ(framedetaildefn::statusmesstocode("Out of Stock"), "O");
  EXPECT_EQ(framedetaildefn::statusmesstocode("Live"), "");
  EXPECT_EQ(framedetaildefn::statusmesstocode("live"), "live");
  EXPECT_EQ(framedetaildefn::statuscodetomess("Xyz"), "Deleted");
  EXPECT_EQ(framedetaildefn::statuscodetomess("Q"), "Q");
  f.setstatusorderasentered();
  EXPECT_TRUE(f.status_live());
  EXPECT_FALSE(f.statuslocalstock());
  EXPECT_EQ(f.statusmess(), "As Entered");
}

TEST_F(FrameLines, Catalogues) {
  framedetaildefn f;
  // "#" starts the list of included catalogues, ";" separates them, and "A" after the colon sets
  // the local flag.
  f.incatalogues = "#C1;C2:A";
  StringList in, out;
  bool local = false;
  f.getcatalogues(in, out, local);
  EXPECT_EQ(in.Count(), 2);
  EXPECT_EQ(in.Strings(1), "C2");
  EXPECT_TRUE(local);
  EXPECT_FALSE(f.useinVantorra());
  EXPECT_TRUE(f.catalogueset("c1"));
  EXPECT_FALSE(f.catalogueset("C3"));

  f.incatalogues = "";
  // An empty field means no restriction, so the frame belongs to whatever catalogue is asked for.
  EXPECT_TRUE(f.catalogueset("ANY"));
  EXPECT_TRUE(f.useinVantorra());
  // Ids are compared without regard to case, so b2 is dropped as a duplicate of B2 and the first
  // spelling stays.
  f.addcatalogue("B2;A1;b2");
  EXPECT_EQ(f.incatalogues, "#B2;A1");
  f.removecatalogue("b2");
  EXPECT_EQ(f.incatalogues, "#A1");
  f.incatalogues = "#A1:!C9";
  EXPECT_FALSE(f.catalogueset("C9"));
  f.clearcatalogue();
  EXPECT_EQ(f.incatalogues, "");

  in = StringList{"X1", "X2"};
  out.Clear();
  local = true;
  // The field is rebuilt from the two lists, and ":A" is added only while the local flag is set.
  f.setcatalogues(in, out, local);
  EXPECT_EQ(f.incatalogues, "#X1;X2:A");
  local = false;
  f.setcatalogues(in, out, local);
  EXPECT_EQ(f.incatalogues, "#X1;X2");
}

TEST_F(FrameLines, MakeFullOma) {
  frameshapedetaildefn s;
  // A bare name gets the folder and extension. A full path, with a drive letter or a leading
  // slash, is returned untouched.
  s.inoma = "shape1";
  EXPECT_EQ(s.makefulloma("/data/trace_files", ".oma"), "/data/trace_files/shape1.oma");
  s.inoma = "C:\\traces\\s.OMA";
  EXPECT_EQ(s.makefulloma("/data/trace_files", ".oma"), "C:\\traces\\s.OMA");
  s.inoma = "/srv/traces/s.oma";
  EXPECT_EQ(s.makefulloma("/data/trace_files", ".oma"), "/srv/traces/s.oma");
}

}  // namespace

namespace {

TEST(ShapeLines, BoxAndRadii) {
  frameshapedelimiter = ',';
  frameshapedetaildefn s;
  // The radii column is empty, so a box of 128 points is built from the OMA text. Lengths are in
  // hundredths: width 52 gives 5200 and a radius of 2600 at 0 degrees, and height 40 gives 2000 at
  // 90 degrees.
  s.frameshapedecode("F1,52,18,18.0,,ABED52404818");
  EXPECT_EQ(s.inradiilist->readcount(), 128);
  EXPECT_EQ(s.inradiilist->a, 5200);
  EXPECT_EQ(s.inradiilist->findradiusforangle(0), 2600);
  EXPECT_EQ(s.inradiilist->findradiusforangle(90), 2000);
  EXPECT_EQ(s.inradiilist->dbl, 1800);
  EXPECT_FALSE(s.inradiistr.empty());
  EXPECT_EQ(s.inoma, "ABED52404818");
  EXPECT_EQ(s.makeuniquekey(), "F15218");

  // With a radii column the trace is read from it and no box is built.
  tradiilist other;
  // This trace has 64 points instead of 128, so the count below tells a trace read from the column
  // from a built box.
  other.makeabed(2000, 1500, 2100, 0, 64);
  const std::string radii = other.makeradiistr(true);
  frameshapedetaildefn r;
  r.frameshapedecode("F2,50,20,19.5," + radii + ",ABED52404818");
  EXPECT_EQ(r.inradiilist->readcount(), 64);
  EXPECT_EQ(r.inradiilist->dbl, 1950);
  EXPECT_EQ(r.inradiistr, radii);
  EXPECT_EQ(r.frameshapeencode(), "F2,50,20,19.5," + radii + ",ABED52404818");

  frameshapedetaildefn plain;
  // A simple decode fills the text columns but leaves the trace list and the radii text empty.
  plain.simpledecode = true;
  plain.frameshapedecode("F1,52,18,18.0,,ABED52404818");
  EXPECT_EQ(plain.inradiilist->readcount(), 0);
  EXPECT_EQ(plain.inradiistr, "");
  plain.inoma.clear();
  EXPECT_EQ(plain.frameshapeencode(), "F1,52,18,18.0,");  // no OMA text: five columns
  plain.clear();
  EXPECT_EQ(plain.incode, "");
}

}  // namespace
