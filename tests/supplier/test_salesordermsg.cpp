// The sales-order message: binding, text, prefix rewrite and the export of a wholesale order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/qzrconvert.h"
#include "catalogue/smallrecords.h"
#include "order/qzrdatadefn.h"
#include "platform/formatsettings.h"
#include "platform/system.h"
#include "supplier/salesordermsg.h"
#include "supplier/xml/Rhein_OrderFormat.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::TempDir;

// The path starts at the source folder set by the build, so the test does not depend on the
// directory it is run from.
std::string golden(const std::string& name) {
  return TempDir::read(std::string(DRENMOR_SOURCE_DIR) + "/tests/supplier/data/" + name);
}

// Puts a CR before each LF. The input must have plain LF ends, since a text with CR LF would get a
// second CR.
std::string withcrlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Children are made when first reached, by reading too, so the calls below fix the order of the
// text: the header is touched before the body and stands before it. Reading the sender's name
// leaves an empty Name element in the message.
TEST(SalesOrderBinding, ReadingCreatesInOrderOfUse) {
  IXMLMsgType msg = newsalesordermsg();
  ASSERT_TRUE(msg.node());
  EXPECT_STREQ(msg.node().name(), "Msg");
  EXPECT_EQ(msg.Get_Hdr().Get_Sender().Get_Name(), "");  // read: made empty
  EXPECT_TRUE(msg.Get_Body().node());  // reading the body creates it
  const IXMLOrderHeaderType h = msg.Get_Body().Get_Req().Get_Dta().Get_SalesOrder().Get_OrderHeader();
  h.Set_OrdType(7);
  h.Set_OrdNum("N1");
  EXPECT_EQ(h.Get_OrdType(), 7);
  EXPECT_EQ(h.Get_OrdNum(), "N1");
  const StringList lines = salesordermsglines(msg);
  const std::string expected[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
      "<Msg>",
      "  <Hdr>",
      "    <Sender>",
      "      <Name/>",
      "    </Sender>",
      "  </Hdr>",
      "  <Body>",
      "    <Req>",
      "      <Dta>",
      "        <SalesOrder>",
      "          <OrderHeader>",
      "            <OrdType>7</OrdType>",
      "            <OrdNum>N1</OrdNum>",
      "          </OrderHeader>",
      "        </SalesOrder>",
      "      </Dta>",
      "    </Req>",
      "  </Body>",
      "</Msg>",
  };
  // An assertion, not an expectation: with a different count the loop would read past the end of
  // expected.
  ASSERT_EQ(lines.Count(), static_cast<int>(std::size(expected)));
  for (int i = 0; i < lines.Count(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
}

TEST(SalesOrderBinding, OrderLines) {
  IXMLMsgType msg = newsalesordermsg();
  const IXMLOrderLinesType lines = msg.Get_Body().Get_Req().Get_Dta().Get_SalesOrder().Get_OrderLines();
  lines.Add().Set_LineNum(1);
  lines.Add().Set_LineNum(3);
  // Inserting at 1 puts 2 between 1 and 3; index 9 lies past the end and appends. The numbers then
  // run 1 to 4, one more than each index.
  lines.Insert(1).Set_LineNum(2);
  lines.Insert(9).Set_LineNum(4);
  ASSERT_EQ(lines.Count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lines.Get_OrderLine(i).Get_LineNum(), i + 1);
  // Past the end this list returns an item without a node, where the RxPO lists throw.
  EXPECT_FALSE(lines.Get_OrderLine(4).node());
  const IXMLReqType req = msg.Get_Body().Get_Req();
  req.Set_Msgtype("Sales Order");
  req.Set_Action("Process");
  EXPECT_EQ(req.Get_Msgtype(), "Sales Order");
  EXPECT_EQ(req.Get_Action(), "Process");
}

TEST(SalesOrderPrefix, Lines) {
  // The first value is the namespace of the msg prefix, the second that of dta, and the third the
  // start of the schema locations.
  const salesordermsgsettings s{"urn:m", "urn:d", "http://h"};
  struct Case {
    const char* in;
    const char* out;
  };
  // Msg and SalesOrder get their namespaces and schema location in the start tag alone; their end
  // tags take just the prefix. Envelope tags such as Hdr, Sender, Body and Req get msg, the
  // order's own tags get dta. Several tags on one line are all rewritten, and existing attributes
  // stay. A declaration, a line without tags and a tag that is never closed pass unchanged.
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
      {"<Msg>",
       "<msg:Msg xsi:schemaLocation=\"urn:m http://h/schemas/epicor/ScalaMessage.xsd\" "
       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:msg=\"urn:m\">"},
      {"</Msg>", "</msg:Msg>"},
      {"  <SalesOrder>",
       "  <dta:SalesOrder xsi:schemaLocation=\"urn:d    http://h/schemas/Scala/1.1/SalesOrder.xsd\" "
       "xmlns:dta=\"urn:d\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"},
      {"  </SalesOrder>", "  </dta:SalesOrder>"},
      {"<Req msg-type=\"Sales Order\" action=\"Process\">",
       "<msg:Req msg-type=\"Sales Order\" action=\"Process\">"},
      {"<hdr><Sender><Name>X</Name><Subname>Y</Subname></Sender></hdr>",
       "<msg:hdr><msg:Sender><msg:Name>X</msg:Name><msg:Subname>Y</msg:Subname></msg:Sender></msg:hdr>"},
      {"<Body><Dta></Dta></Body>", "<msg:Body><msg:Dta></msg:Dta></msg:Body>"},
      {"    <ShipMark/>", "    <dta:ShipMark/>"},
      {"<OrdDate>2025-06-01</OrdDate>", "<dta:OrdDate>2025-06-01</dta:OrdDate>"},
      {"no tags at all", "no tags at all"},
      {"", ""},
      {"a <Open", "a <Open"},
  };
  for (const Case& c : cases) EXPECT_EQ(prefixsalesorderline(c.in, s), c.out) << c.in;
}

TEST(SalesOrderPrefix, FileModes) {
  TempDir dir;
  // Puts the message settings back first, so that settings used elsewhere cannot change the
  // result.
  resetsalesordermsgconfig();
  const std::string src = dir.write("in.xml", "<Msg>\r\n  <OrdType>1</OrdType>\r\n</Msg>\r\n");
  ASSERT_TRUE(writesalesordermsg(src, dir / "lf.xml", false));
  const std::string lf = TempDir::read(dir / "lf.xml");
  // The first line is skipped because it carries the configured namespaces; the rest does not
  // depend on them. With false the CR LF of the source is written as LF.
  EXPECT_EQ(lf.substr(lf.find('\n') + 1), "  <dta:OrdType>1</dta:OrdType>\n</msg:Msg>\n");
  ASSERT_TRUE(writesalesordermsg(src, dir / "list.xml", true));
  // With true the content is the same and just the line ends differ.
  EXPECT_EQ(TempDir::read(dir / "list.xml"), withcrlf(lf));

  // No "<": copied line by line.
  const std::string plain = dir.write("plain.txt", "one\ntwo & three\n");
  ASSERT_TRUE(writesalesordermsg(plain, dir / "plain.out", false));
  EXPECT_EQ(TempDir::read(dir / "plain.out"), "one\ntwo & three\n");

  // A missing source writes nothing.
  EXPECT_FALSE(writesalesordermsg(dir / "missing.xml", dir / "none.xml", true));
  EXPECT_FALSE(platform::fileexists(dir / "none.xml"));
  // A destination in a missing folder fails.
  EXPECT_FALSE(writesalesordermsg(src, dir / "nofolder/out.xml", true));
}

TEST(SalesOrderStockCode, Forms) {
  struct Case {
    const char* value;
    const char* sign;
    const char* unsign;
  };
  // Values become hundredths with at least three digits. The signed form has a plus or minus
  // before the digits, -0.5 giving -050. The unsigned form drops the plus and counts a minus
  // within the three places, giving -50. A half goes to the even neighbour: 0.125 gives 012 and
  // 0.135 gives 014. Empty text and text that is no number count as zero.
  const Case cases[] = {
      {"1.25", "+125", "125"},  {"-0.5", "-050", "-50"},  {"0", "+000", "000"},
      {"-10.25", "-1025", "-1025"}, {"0.75", "+075", "075"}, {"", "+000", "000"},
      {"0.125", "+012", "012"}, {"0.135", "+014", "014"}, {"-0.05", "-005", "-05"},
      {"abc", "+000", "000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(salesordersigned(c.value), c.sign) << c.value;
    EXPECT_EQ(salesorderunsigned(c.value), c.unsign) << c.value;
  }
}

TEST(SalesOrderStockCode, Eyes) {
  struct Case {
    const char* line;
    const char* code;
  };
  // The code is lens, diameter, signed sphere, then cylinder, with underscores turned into spaces.
  // For eyes R and L the cylinder is a plus, the eye letter and the unsigned value, 0.50 giving
  // +R050. F, B and a blank eye use the signed value without a letter. An empty diameter adds
  // nothing, so SV15 is followed directly by -400.
  const Case cases[] = {
      {"SV_15_CL,,1,-1.25,0.50,70,R", "SV 15 CL70-125+R050"},
      {"SV15,,1,2.00,0.75,65,L", "SV1565+200+L075"},
      {"SV15,,1,2.00,-0.75,65,F", "SV1565+200-075"},
      {"SV15,,1,0,-0.75,65,", "SV1565+000-075"},
      {"SV15,,1,-4,0,,B", "SV15-400+000"},
  };
  for (const Case& c : cases) {
    wlcorderdefn w;
    w.wlcdecode(c.line);
    EXPECT_EQ(salesorderstockcode(w), c.code) << c.line;
  }
}

// The export works on the global order data, so each test creates it and frees it again. O points
// into that data and is valid only until it is freed.
class SalesOrderExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The format settings belong to the whole program, so they are saved here and put back in
    // TearDown. The decimal point is set so that the machine's own settings cannot change how
    // powers are read.
    saved_ = platform::appformatsettings();
    platform::appformatsettings().decimalseparator = ".";
    resetsalesordermsgconfig();
    createglobalqzrdata();
    O = getcurrentdatadefn();
    O->inp.cusno = "C100";
    // A letter outside ASCII, given as its two UTF-8 bytes, and an ampersand take the reference
    // through encoding and escaping.
    O->inp.jobreference = "M\xC3\xBCller & Co";
    O->wholesalelist->Clear();
  }
  void TearDown() override {
    // Also runs after the Failures test has freed the data itself, so a second call has to be
    // harmless.
    freeglobalqzrdata();
    platform::appformatsettings() = saved_;
  }
  TempDir dir;
  tQZRDatadefn* O = nullptr;
  platform::FormatSettings saved_;
  std::string error;
};

TEST_F(SalesOrderExport, Golden) {
  // The two lines differ on purpose: one has an eye letter and a plus cylinder, the other no eye,
  // a minus cylinder and blank fields.
  O->wholesalelist->Add("SV_15_CL,Smith,2,-1.25,0.50,70,R,Clear,OPC1");
  O->wholesalelist->Add("FIN1,,3,2.00,-0.75,65,,Finished,");
  const std::string file = dir / "order.xml";
  ASSERT_TRUE(makesalesordermsg("", file, "250601", error, true));
  // The stored text has LF ends and the export writes CR LF, so the expected text is converted
  // first.
  EXPECT_EQ(TempDir::read(file), withcrlf(golden("salesorder.xml")));
  EXPECT_EQ(error, "");
  // Nothing else was left in the folder.
  int files = 0;
  // Counts what is in the folder: any working file left by the export would make it two.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(SalesOrderExport, HeaderOnlyAndEmptyShipMark) {
  // With no reference the ShipMark element is still written, empty, and the purchase order number
  // is the customer number and its hyphen alone, C100-.
  O->inp.jobreference = "";
  const std::string file = dir / "order.xml";
  // The date is year, month and day with two digits each, and the year is placed in this century,
  // 99 giving 2099.
  ASSERT_TRUE(makesalesordermsg("", file, "991231", error, false));
  const std::string text = TempDir::read(file);
  // The wholesale list is empty, so there is no OrderLines element at all, not an empty one.
  EXPECT_EQ(text.find("OrderLines"), std::string::npos);
  EXPECT_NE(text.find("            <dta:OrdDate>2099-12-31</dta:OrdDate>\r\n"), std::string::npos);
  EXPECT_NE(text.find("            <dta:ShipMark/>\r\n"), std::string::npos);
  EXPECT_NE(text.find("<dta:CustPONum>C100-</dta:CustPONum>"), std::string::npos);
  EXPECT_NE(text.find("          </dta:OrderHeader>\r\n        </dta:SalesOrder>\r\n"), std::string::npos);
}

TEST_F(SalesOrderExport, Failures) {
  EXPECT_FALSE(makesalesordermsg("", dir / "missing/order.xml", "250601", error, true));
  // From here O points to freed data and must not be used. The export has to notice that there is
  // no order and return false without making a file.
  freeglobalqzrdata();
  EXPECT_FALSE(makesalesordermsg("", dir / "order.xml", "250601", error, true));
  EXPECT_FALSE(platform::fileexists(dir / "order.xml"));
}

}  // namespace
