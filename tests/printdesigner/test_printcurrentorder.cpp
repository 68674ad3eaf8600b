/*
 * Follows an order from its record to the printed page. makejobdatalist turns the record into
 * key=value lines, makeorderfieldlist splits those into fields with an R or L prefix for each eye,
 * and torderprinter puts such fields into the placeholders of a layout file. The OrderFields tests
 * check the two list functions without a printer, while the CurrentOrder tests print to the
 * fixture's printer, which records its calls as text. An order is filled in before it is printed,
 * a layout has to be loaded before printorder, and closeprint ends the job.
 */
#include <gtest/gtest.h>

#include "base/qzrlines.h"
#include "jobs/jobdata.h"
#include "order/qzrdatadefn.h"
#include "printdesigner/printcurrentorder.h"
#include "tests/printdesigner/printtest.h"

namespace {

class CurrentOrder : public PrintTest {};

TEST(OrderFields, PerEyeKeysSplit) {
  StringList fields;
  // The part before the semicolon is the right eye's and the part after it the left's.
  // "Sph=-1.00;~" gives -1.00 to both, "Cyl=-0.50;" leaves LCyl empty, and "Axis=90", with no
  // semicolon, also fills the right eye only. A key that does not belong to an eye, such as refer,
  // stays a single field without a prefix.
  makeorderfieldlist({"Sph=-1.00;~", "Cyl=-0.50;", "Axis=90", "refer=R1", "pd=32.00;31.50",
                      "Lensdesc=SV;SV"},
                     fields);
  EXPECT_EQ(fields.Lines(),
            (std::vector<std::string>{"RSph=-1.00", "LSph=-1.00", "RCyl=-0.50", "LCyl=",
                                      "RAxis=90", "LAxis=", "refer=R1", "Rpd=32.00", "Lpd=31.50",
                                      "RLensdesc=SV", "LLensdesc=SV"}));
}

TEST(OrderFields, EscapedAddressFieldsPrintAsWritten) {
  tQZRDatadefn q;
  q.clearinputrec();
  // In the literal each pair of backslashes is one character, so the street holds a single
  // backslash and the town below begins with two. The same number has to come out of both list
  // functions.
  q.DelAddress.StreetName1 = "Unit 4\\5 Mill Lane";
  q.InvAddress.Town = "\\\\Leeds";
  q.DelAddress.PostCode = "LS1\\2";
  StringList jobdata, fields;
  makejobdatalist(q, jobdata, true, 0);
  makeorderfieldlist(jobdata, fields);
  std::string street, town, postcode;
  EXPECT_TRUE(findlistvalue(fields, "DelStreet1", street));
  EXPECT_TRUE(findlistvalue(fields, "InvTown", town));
  EXPECT_TRUE(findlistvalue(fields, "DelPostcode", postcode));
  EXPECT_EQ(street, "Unit 4\\5 Mill Lane");
  EXPECT_EQ(town, "\\\\Leeds");
  EXPECT_EQ(postcode, "LS1\\2");
}

TEST(OrderFields, EyeValuesPrintAsTheOrderHoldsThem) {
  // Each eye's value prints as the order holds it, whatever the job data had to do to carry it.
  struct Case {
    // The pairs put quotes and backslashes where they could be taken for markup: at either end, a
    // backslash right before a quote, a lone quote as the whole value, and two quotes that must
    // not be read as an empty value.
    std::string right, left;
  } cases[] = {
      {"\"Easy\" Progressive 1.6", "\"Easy\" Progressive 1.6"},
      {"Pro\\1.6", "\\\\Pro 1.6\\"},
      {"\"XY7\\\" Varifocal", "\""},
      {"\"\"", "Plain \"quoted\" word"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.right + " | " + c.left);
    tQZRDatadefn q;
    q.clearinputrec();
    q.inp.ordertypecode = "1";
    q.inp.rlenscode = "SV15";
    q.inp.llenscode = "SV16";
    q.inp.rlensdescrip = c.right;
    q.inp.llensdescrip = c.left;
    StringList jobdata, fields;
    makejobdatalist(q, jobdata, false, 0);
    makeorderfieldlist(jobdata, fields);
    std::string right, left;
    EXPECT_TRUE(findlistvalue(fields, "RLensdesc", right));
    EXPECT_TRUE(findlistvalue(fields, "LLensdesc", left));
    EXPECT_EQ(right, c.right) << jobdata.Text();
    EXPECT_EQ(left, c.left) << jobdata.Text();
  }
}

TEST_F(CurrentOrder, ALeftTildePrintsTheRightValueOnBothEyes) {
  // A left value "~" means the right eye's value: both eyes' fields print the right value.
  struct Case {
    const char* key;
    // Pointers to members let one loop fill a different pair of order fields for each case.
    std::string tInputdefn::*right;
    std::string tInputdefn::*left;
    std::string rightvalue, leftvalue;
  } cases[] = {
      {"Sph", &tInputdefn::rsph, &tInputdefn::lsph, "-1.00", "~"},
      {"Cyl", &tInputdefn::rcyl, &tInputdefn::lcyl, "-0.50", " ~ "},
      {"Lensdesc", &tInputdefn::rlensdescrip, &tInputdefn::llensdescrip, "Single vision 1.5", "~"},
      {"Lensdesc", &tInputdefn::rlensdescrip, &tInputdefn::llensdescrip, "\"XY7\" Varifocal", "~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rightvalue + " | " + c.leftvalue);
    tQZRDatadefn q;
    q.clearinputrec();
    q.inp.ordertypecode = "0";
    q.inp.rsph = "-1.00";
    q.inp.lsph = "-2.00";
    // Written after the two Sph defaults, so in the Sph case "~" replaces -2.00. The Cyl case has
    // blanks around its tilde, which must not stop it from counting as one.
    q.inp.*c.right = c.rightvalue;
    q.inp.*c.left = c.leftvalue;
    torderprinter op(q);
    const std::string key = c.key;
    ASSERT_TRUE(op.loadlayoutfile(tmp.write("eyes.layoutdefs", "1:DejaVu Sans::0:1:lab_la\n"
                                                               "2:<R" + key + ">::10:10:0:0::0:0:0:0:0:0:0:0:0\n"
                                                               "2:<L" + key + ">::10:20:0:0::0:0:0:0:0:0:0:0:0\n")));
    // The fixture's printer outlives the loop's cases, and the exact comparison below must see
    // this case's two texts only.
    printer->page.calls.clear();
    bool opened = false;
    op.printorder(opened, false);
    op.closeprint();
    EXPECT_EQ(printer->page.calls,
              (std::vector<std::string>{"text 496 702 " + c.rightvalue, "text 496 1403 " + c.rightvalue}));
  }
}

TEST_F(CurrentOrder, PrintsTheOrderAsPages) {
  tQZRDatadefn q;
  q.clearinputrec();
  // The blanks around the customer number are dropped in the job's title, which is expected as
  // "C1_R77".
  q.inp.cusno = " C1 ";
  q.inp.jobreference = "R77";
  q.inp.ordertypecode = "0";
  q.inp.rsph = "-1.00";
  q.inp.lsph = "-2.00";
  torderprinter op(q);
  // A layout file that does not exist gives false and leaves the object able to load another.
  EXPECT_FALSE(op.loadlayoutfile(tmp / "none.layoutdefs"));
  // <NOSUCH> matches no order field and prints as written. The last line's second part, "layout",
  // fills its own <REF>, giving "Ref layout end".
  const std::string file = tmp.write(
      "order.layoutdefs",
      "1:DejaVu Sans::0:1:lab_la\n"
      "2:<RSph>::10:10:0:0::0:0:0:0:0:0:0:0:0\n"
      "2:<LSph>::10:20:0:0::0:0:0:0:0:0:0:0:0\n"
      "2:<NOSUCH>::10:30:0:0::0:0:0:0:0:0:0:0:0\n"
      "2:Ref <REF> end:layout:10:40:0:0::0:0:0:0:0:0:0:0:0\n");
  EXPECT_TRUE(op.loadlayoutfile(file));
  bool opened = false;
  op.printorder(opened, false);
  // The first call has set opened, so this one starts a new page instead of a new job. Four texts
  // on each of two pages make the eight calls expected below.
  op.printorder(opened, true);
  op.closeprint();
  const std::string fields = testsupport::TempDir::read(local() + "printorder.layoutfields");
  EXPECT_EQ(fields.substr(0, 2), "\r\n");
  EXPECT_NE(fields.find("<RSph>,,\r\n<LSph>,,"), std::string::npos) << fields;
  EXPECT_TRUE(opened);
  EXPECT_EQ(printer->calls, (std::vector<std::string>{"begin:C1_R77", "newpage", "end"}));
  // The layout asks for "lab_la", and the log shows Lab_Laser selected for it in place of
  // Office_Laser.
  EXPECT_EQ(printer->index, 2);
  ASSERT_EQ(printer->page.calls.size(), 8u);
  EXPECT_EQ(printer->page.calls[0], "text 496 702 -1.00");
  EXPECT_EQ(printer->page.calls[1], "text 496 1403 -2.00");
  EXPECT_EQ(printer->page.calls[2], "text 496 2105 <NOSUCH>");
  EXPECT_EQ(printer->page.calls[3], "text 496 2806 Ref layout end");
  const std::string log = q.QZRLoglist->Text();
  for (const char* line : {" Layout Definition file:", " Defintions:5", " Printer=Office_Laser",
                           " Request=lab_la", " Selected=Lab_Laser"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

}  // namespace
