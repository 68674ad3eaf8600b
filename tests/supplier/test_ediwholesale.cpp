// The wholesale order writers of the EDI object: names, hold copies, the account question,
// drawn numbers and results.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "catalogue/dataobj.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/inifile.h"
#include "platform/system.h"
#include "platform/userprompt.h"
#include "platform/scopedprovider.h"
#include "supplier/ediobj.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::TempDir;

class EdiWholesale : public ::testing::Test {
 protected:
  void SetUp() override {
    // The format settings, the month order and the current order pointer are shared by the whole
    // process. They are saved here and put back in TearDown, so other tests do not see these
    // values.
    savedapp_ = platform::appformatsettings();
    savedsys_ = qzrformatsettings;
    savedmonthfirst_ = monthfirst;
    platform::appformatsettings().decimalseparator = ".";
    platform::appformatsettings().dateseparator = "/";
    qzrformatsettings.listseparator = ",";
    // Day before month, so 4 March 2026 is written 04/03/26.
    monthfirst = false;
    // A fixed time makes the generated names predictable: customer C100 at this moment gives
    // C100260304102030, the customer number followed by yymmddhhmmss.
    clock_.emplace(platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2026, 3, 4, 10, 20, 30)));
    saved_ = currentdatadefnptr;
    // The writers take the order from this pointer and not from an argument, which is why it must
    // be set before any of them is called.
    currentdatadefnptr = &O;
    platform::setuserprompt(&prompt);
    O.dataobj->filesfolder = dir.mkdir("files");
    O.Usersessiondata->LabEDIFolder = dir.mkdir("edi");
    O.Usersessiondata->LabEDIFileFormat = 1;
    O.inp.cusno = "C100";
    O.inp.jobreference = "REF-22";
    O.inp.ordertypecode = "31";
    U.UserLabreference = "ACC9";
    U.UserName = "Anna Blom";
  }
  void TearDown() override {
    // The prompt and the order are members of this fixture, so the global pointers to them must go
    // before the members are destroyed.
    platform::setuserprompt(nullptr);
    currentdatadefnptr = saved_;
    // The clock is held in an optional so that it can start in SetUp and end here.
    clock_.reset();
    platform::appformatsettings() = savedapp_;
    qzrformatsettings = savedsys_;
    monthfirst = savedmonthfirst_;
  }
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;  // the test's clock
  void items(std::initializer_list<const char*> lines) {
    // Replaces the items instead of adding to them, so one test can write several orders in turn.
    O.wholesalelist->Clear();
    for (const char* l : lines) O.wholesalelist->Add(l);
  }
  void counter(int value) {
    // The file holds the last number used: with 41 stored, the next order draws 42 and stores it.
    platform::IniFile ini(O.dataobj->filesfolder + "recno.txt");
    ASSERT_TRUE(ini.WriteInteger("Data", "Recordid", value));
  }
  int counter() const {
    // The default of -1 shows that no counter was ever written, which tests use to prove that
    // nothing was drawn.
    return platform::IniFile(O.dataobj->filesfolder + "recno.txt").ReadInteger("Data", "Recordid", -1);
  }
  std::string edi(const std::string& name) const { return dir / ("edi/" + name); }
  int edifiles() const {
    // The folder must exist, as it does after SetUp, because directory_iterator throws on a
    // missing one.
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "edi")) ++n;
    return n;
  }
  bool logged(const std::string& line) const {
    for (const std::string& l : *O.QZRLoglist)
      if (l.find(line) != std::string::npos) return true;
    return false;
  }

  // Declared first and so destroyed last, after the order and the writer that hold paths into it.
  TempDir dir;
  tQZRDatadefn O;
  usersessiondefn U;
  TEDIobj obj;
  platform::ScriptedPrompt prompt;
  std::string filename;

 private:
  tQZRDatadefn* saved_ = nullptr;
  platform::FormatSettings savedapp_, savedsys_;
  bool savedmonthfirst_ = false;
};

TEST_F(EdiWholesale, CseFile) {
  items({"SV15,Smith,2,-2.5,0.5,70,R,Clear,OPC1"});
  // The date in the first record comes from the second argument, where 2603041015 gives 04/03/26
  // and 10:15. The file name uses the clock, 10:20:30. In the item, -2.5 is written with two
  // decimals as -2.50.
  ASSERT_TRUE(obj.makecsefile("77", "2603041015", U, true, filename));
  EXPECT_EQ(filename, edi("C100260304102030.cse"));
  EXPECT_EQ(TempDir::read(filename),
            "0,ACC9,77 REF-22,04/03/26,10:15,S\r\n5,1,Smith,2,OPC1,SV15,70,-2.50,0.50,R,S\r\n9,1\r\n");
  EXPECT_TRUE(prompt.calls.empty());
}

TEST_F(EdiWholesale, CseHoldName) {
  // With the flag false the given name is replaced by a hold name, made of customer number and
  // order number.
  filename = edi("given.cse");
  ASSERT_TRUE(obj.makecsefile("77", "2603041015", U, false, filename));
  EXPECT_EQ(filename, edi("C10077.holdcse"));
  EXPECT_TRUE(platform::fileexists(filename));
  EXPECT_FALSE(platform::fileexists(edi("given.cse")));
  // An order number that names another folder stays one file name in the same folder.
  filename.clear();
  // Each slash becomes an underscore, so "/../x" ends up as "_.._x" within the name.
  ASSERT_TRUE(obj.makecsefile("/../x", "2603041015", U, false, filename));
  EXPECT_EQ(filename, edi("C100_.._x.holdcse"));
}

TEST_F(EdiWholesale, CseAccountAsked) {
  // A customer number of spaces counts as missing. The first answer is blank too and is asked for
  // again; the second is stored in the order and used in the file name.
  O.inp.cusno = " ";
  prompt.queue(true, "  ");
  prompt.queue(true, "ACC5");
  ASSERT_TRUE(obj.makecsefile("1", "2603041015", U, true, filename));
  ASSERT_EQ(prompt.calls.size(), 2u);
  EXPECT_EQ(prompt.calls[0].what, "input");
  EXPECT_EQ(prompt.calls[0].title, "Account not set");
  EXPECT_EQ(prompt.calls[0].text, "Account");
  EXPECT_EQ(O.inp.cusno, "ACC5");
  EXPECT_TRUE(logged("Manual CSE account number entered ACC5"));
  EXPECT_EQ(filename, edi("ACC5260304102030.cse"));
}

TEST_F(EdiWholesale, CseAccountCancelled) {
  O.inp.cusno = "";
  // No answer is queued, which acts as a cancel: the question is put once and not repeated, unlike
  // after a blank answer.
  EXPECT_FALSE(obj.makecsefile("1", "2603041015", U, true, filename));
  EXPECT_EQ(prompt.calls.size(), 1u);
  EXPECT_TRUE(logged("CSE account not entered"));
  EXPECT_EQ(obj.errormessage, "CSE account not entered");
  EXPECT_EQ(filename, "");
  EXPECT_EQ(edifiles(), 0);
}

TEST_F(EdiWholesale, NoCurrentOrder) {
  // Each writer must return false without an order instead of following the null pointer. TearDown
  // puts back the pointer saved in SetUp.
  currentdatadefnptr = nullptr;
  std::string csefilename;
  EXPECT_FALSE(obj.makecsefile("1", "2603041015", U, true, filename));
  EXPECT_FALSE(obj.makemaxfile("1", "260304", U, true, filename));
  EXPECT_FALSE(obj.makelucasfile("1", "260304", U, true, filename));
  EXPECT_FALSE(obj.makeczvwholesalefile("1", "260304", U, true, csefilename));
  EXPECT_FALSE(obj.makeopcfile("1", "260304", "C1", U, true, filename));
  std::string error;
  EXPECT_FALSE(obj.makeRhein_Bulkfile("1", edi("x.xml"), "260304", error, true));
  EXPECT_EQ(edifiles(), 0);
}

TEST_F(EdiWholesale, AngDrawsNumber) {
  counter(41);
  items({"L,SV15,SV 1.5 clear,65 -2.00,Smith,2,12345,B1"});
  // The empty order number makes the writer draw one. 42 is padded to four digits and follows the
  // user's reference ACC9, giving ACC90042.
  ASSERT_TRUE(obj.makemaxfile("", "260304", U, true, filename));
  EXPECT_EQ(filename, edi("C100260304102030.ang"));
  EXPECT_EQ(counter(), 42);
  EXPECT_EQ(TempDir::read(filename),
            "ACC90042,ACC9 REF-22,ACC90042,04/03/2026,ACC9,Anna Blom,,,,,,\r\n2,12345,SV 1.5 clear 65 -2.00\r\n");
  filename.clear();
  ASSERT_TRUE(obj.makemaxfile("", "260304", U, false, filename));
  EXPECT_EQ(filename, edi("C100ACC90043.holdang"));
  EXPECT_EQ(counter(), 43);
}

TEST_F(EdiWholesale, AngAtTheCounterLargestDrawsNoNumber) {
  // This is the largest signed 32-bit value, so the next number would overflow. The order is
  // refused, and the counter must keep its value.
  counter(2147483647);
  items({"L,SV15,SV 1.5 clear,65 -2.00,Smith,2,12345,B1"});
  EXPECT_FALSE(obj.makemaxfile("", "260304", U, true, filename));
  EXPECT_EQ(edifiles(), 0);
  EXPECT_EQ(counter(), 2147483647);
  EXPECT_TRUE(logged("No order number drawn: "));
  EXPECT_NE(obj.errormessage.find("Recordid=2147483647"), std::string::npos) << obj.errormessage;
}

TEST_F(EdiWholesale, AngWithoutNumericCode) {
  // The only item has ABC where a numeric code is needed, so nothing can be written and no empty
  // file may be left behind.
  items({"L,X,Frame,d,,1,ABC,"});
  EXPECT_FALSE(obj.makemaxfile("9", "260304", U, true, filename));
  EXPECT_EQ(edifiles(), 0);
  EXPECT_EQ(counter(), -1);  // a given number draws nothing
}

TEST_F(EdiWholesale, LucasNames) {
  counter(5);
  items({"SV15,,1,0,0,70,R,,OPC1"});
  ASSERT_TRUE(obj.makelucasfile("", "260304", U, true, filename));
  EXPECT_EQ(filename, edi("C100260304102030.txt"));
  EXPECT_EQ(counter(), 6);
  // This call passes an order number and a file name, and its second item lacks the last column.
  // The name keeps its stem and gets .checktxt, and the counter stays at 6 because the number was
  // given.
  items({"SV15,,1,0,0,70,R,,OPC1", "SV16,,1,0,0,70,R,,"});
  filename = edi("order.xfr");
  ASSERT_TRUE(obj.makelucasfile("7", "260304", U, true, filename));
  EXPECT_EQ(filename, edi("order.checktxt"));
  EXPECT_EQ(counter(), 6);
}

TEST_F(EdiWholesale, CzvDrawnNumber) {
  counter(7);
  // The seventh column splits the order: R goes to the S file and F to the F file, each with a
  // .body beside it. The name is the letter, 0403 for day and month, and the drawn 8 padded to six
  // digits. With both files made, the F name is returned.
  items({"SV15,Smith,2,-1.25,0.50,70,R,Clear,OPC1", "FIN1,,3,2.00,-0.75,65,F,Fin,OPC2"});
  std::string csefilename;
  ASSERT_TRUE(obj.makeczvwholesalefile("", "260304", U, true, csefilename));
  EXPECT_EQ(csefilename, edi("F0403000008.csv"));
  EXPECT_EQ(TempDir::read(edi("F0403000008.csv")), "OPC2,3\r\n");
  EXPECT_EQ(TempDir::read(edi("S0403000008.csv")), "OPC1,2\r\n");
  const std::string body = TempDir::read(edi("S0403000008.body"));
  EXPECT_NE(body.find("Order id:ACC90008\r\n"), std::string::npos);
  EXPECT_NE(body.find("Total:2\r\n"), std::string::npos);
  EXPECT_TRUE(platform::fileexists(edi("F0403000008.body")));
  EXPECT_EQ(counter(), 8);
}

TEST_F(EdiWholesale, CzvGivenOrderNumber) {
  items({"FIN1,,3,2.00,-0.75,65,F,Fin,OPC2"});
  std::string csefilename;
  // The slash is dropped here, not replaced: ORD/12 becomes ORD12.
  ASSERT_TRUE(obj.makeczvwholesalefile("ORD/12", "260304", U, true, csefilename));
  EXPECT_EQ(csefilename, edi("F0403ORD12.csv"));
  ASSERT_TRUE(obj.makeczvwholesalefile("ORD/13", "260304", U, true, csefilename));
  EXPECT_EQ(csefilename, edi("F0403ORD13.csv"));
  // Two orders with a .csv and a .body each make four files.
  EXPECT_EQ(edifiles(), 4);  // only F files, none overwritten
  EXPECT_EQ(counter(), -1);

  items({"SV15,Smith,2,-1.25,0.50,70,R,Clear,OPC1"});
  ASSERT_TRUE(obj.makeczvwholesalefile("ORD/14", "260304", U, true, csefilename));
  EXPECT_EQ(csefilename, edi("S0403ORD14.csv"));

  // A quantity of 0 leaves nothing to order, so the call fails and clears the name left by the
  // order before.
  items({"SV15,Smith,0,-1.25,0.50,70,R,Clear,OPC1"});
  EXPECT_FALSE(obj.makeczvwholesalefile("ORD/15", "260304", U, true, csefilename));
  EXPECT_EQ(csefilename, "");

  // An order number without letters or digits: the file number is drawn, the order id kept.
  counter(20);
  items({"FIN1,,3,2.00,-0.75,65,F,Fin,OPC2"});
  ASSERT_TRUE(obj.makeczvwholesalefile("--", "260304", U, true, csefilename));
  EXPECT_EQ(csefilename, edi("F0403000021.csv"));
  EXPECT_NE(TempDir::read(edi("F0403000021.body")).find("Order id:--\r\n"), std::string::npos);
}

TEST_F(EdiWholesale, OpcName) {
  items({"SV15,Smith,2,-1.25,0.50,70,R,Clear,OPC1"});
  // This name is not used: the writer makes its own from customer number and clock.
  filename = edi("given.txt");
  ASSERT_TRUE(obj.makeopcfile("P1", "260304", "ACC9", U, true, filename));
  EXPECT_EQ(filename, edi("C100260304102030.opc"));
  EXPECT_EQ(TempDir::read(filename),
            "FSTDA01+\r\nCACC9+\r\nD04032026+\r\nPP1+\r\nTSmith+\r\nNOPC1+\r\nQ2+\r\nX2+\r\n");
}

TEST_F(EdiWholesale, WriteFailureIsReported) {
  items({"SV15,Smith,2,-1.25,0.50,70,R,Clear,OPC1"});
  // The folder does not exist, so opening the file fails. The failure must reach both the error
  // message and the log.
  filename = dir / "nofolder/order.txt";
  EXPECT_FALSE(obj.makelucasfile("1", "260304", U, true, filename));
  EXPECT_NE(obj.errormessage.find("Lucas file not written"), std::string::npos);
  EXPECT_TRUE(logged("Lucas file not written"));
}

TEST_F(EdiWholesale, RheinBulkFile) {
  items({"SV15,Smith,2,-1.25,0.50,70,R,Clear,OPC1"});
  std::string error;
  ASSERT_TRUE(obj.makeRhein_Bulkfile("", edi("rhein.xml"), "250601", error, true));
  const std::string text = TempDir::read(edi("rhein.xml"));
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<msg:Msg ", 0), 0u);
  // The stock code packs the item's values without decimal points: -1.25 appears as -125 and 0.50
  // as 050.
  EXPECT_NE(text.find("<dta:StockCode>SV1570-125+R050</dta:StockCode>"), std::string::npos);
}

}  // namespace
