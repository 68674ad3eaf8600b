// The lines of the wholesale order files and the shared order counter.
#include <gtest/gtest.h>

#include <optional>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "catalogue/dataobj.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/inifile.h"
#include "platform/scopedprovider.h"
#include "supplier/wholesalefiles.h"
#include "tests/support/tempdir.h"

using testsupport::TempDir;

// Fixed format settings and clock, a fresh order with its files folder in a temporary folder.
class WholesaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These settings are global to the process, so they are saved before the first change and put
    // back in TearDown; otherwise later tests would depend on the order of the run.
    savedapp_ = platform::appformatsettings();
    savedsys_ = qzrformatsettings;
    savedmonthfirst_ = monthfirst;
    platform::appformatsettings().decimalseparator = ".";
    platform::appformatsettings().dateseparator = "/";
    qzrformatsettings.listseparator = ";";
    monthfirst = false;
    clock_.emplace(platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2026, 3, 4, 10, 20, 30)));
    O.dataobj->filesfolder = dir.mkdir("files");
    O.inp.cusno = "C100";
    O.inp.jobreference = "REF-22";
    U.UserLabreference = "ACC9";
    U.UserName = "Anna Blom";
    U.UserAddress1 = "1 High St";
    // UserAddress3 stays unset: the header expected in AngLines has no empty field between
    // Northtown and the postcode.
    U.UserAddress2 = "Northtown";
    U.UserAddress4 = "NT1 2AB";
  }
  void TearDown() override {
    // Ends the clock override here, while the rest of the fixture still exists.
    clock_.reset();
    platform::appformatsettings() = savedapp_;
    qzrformatsettings = savedsys_;
    monthfirst = savedmonthfirst_;
  }
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;  // the test's clock
  // The golden text is compared byte for byte with joined(), which ends each line with a bare LF,
  // so the data files need LF line ends too.
  static std::string golden(const std::string& name) {
    return TempDir::read(std::string(DRENMOR_SOURCE_DIR) + "/tests/supplier/data/" + name);
  }
  static std::string joined(const StringList& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
  }
  void items(std::initializer_list<const char*> lines) {
    // Clearing first lets one test call items() again for a second set of lines.
    O.wholesalelist->Clear();
    for (const char* l : lines) O.wholesalelist->Add(l);
  }
  TempDir dir;
  tQZRDatadefn O;
  usersessiondefn U;

 private:
  platform::FormatSettings savedapp_, savedsys_;
  bool savedmonthfirst_ = false;
};

TEST_F(WholesaleTest, CseRecordsPlain) {
  // The second item has the quantity 1x, which is no number and becomes 0 in the record. The
  // diameter 70.4 is written as 70, and the powers get two decimals.
  items({"SV15,Smith,2,-2.5,0.5,70.4,R,Clear,OPC1", "FIN1,,1x,1,-0.25,65,F,Fin,OPC2"});
  // The date and time in the first record come from the 2603041015 passed in (year, month, day,
  // hour, minute), not from the fixed clock, which stands at 10:20. The spaces around 77 are
  // dropped.
  const StringList lines = csefilelines(O, " 77 ", "2603041015", U);
  EXPECT_EQ(joined(lines),
            "0;ACC9;77 REF-22;04/03/26;10:15;S\n"
            "5;1;Smith;2;OPC1;SV15;70;-2.50;0.50;R;S\n"
            "5;2;;0;OPC2;FIN1;65;1.00;-0.25;F\n"
            "9;2\n");
}

TEST_F(WholesaleTest, CseRecordsFull) {
  items({"CL1,P;x,3,-1.5,0,14.2,A,Contact,OPC1", "CL2,,1,+1,,70,C,,"});
  O.Usersessiondata->UserInvoiceto = "INV1";
  O.DelAddress.FirstName = "Del";
  O.InvAddress.LastName = "Inv";
  O.inp.reqsell = "12.50";
  // Without this reference the first record falls back on the customer number C100.
  U.UserLabreference = "";
  monthfirst = true;
  const StringList lines = csefilelines(O, "5", "2603041015", U);
  // The records of type 2, 3 and 4 appear because the two addresses and the sell price are filled
  // in; CseRecordsPlain has none of them. The last record counts the items, not the lines.
  ASSERT_EQ(lines.Count(), 7);
  EXPECT_EQ(lines[0], "0;C100;5 REF-22;03/04/26;10:15;S;INV1");
  EXPECT_EQ(lines[1], "2;" + O.DelAddress.AddressEncode());
  EXPECT_EQ(lines[2], "3;" + O.InvAddress.AddressEncode());
  EXPECT_EQ(lines[3], "4;12.50");
  // The A item keeps 14.2, -1.5 and 0 as written, while the C item below turns +1 into 1.00 and an
  // empty cylinder into 0.00. The name holds the separator, so it is quoted.
  EXPECT_EQ(lines[4], "5;1;\"P;x\";3;OPC1;CL1;14.2;-1.5;0;A;S");
  EXPECT_EQ(lines[5], "5;2;;1;;CL2;70;1.00;0.00;C;C");
  EXPECT_EQ(lines[6], "9;2");
}

TEST_F(WholesaleTest, AngLines) {
  items({"L,SV15,SV 1.5 clear,65 -2.00,Smith,2,12345,B1", "L,X,Grey; dark,detail,,1,ABC,"});
  bool numeric = false;
  const StringList lines = angfilelines(O, "ACC90042", "260304", U, numeric);
  // One numeric code is enough: 12345 sets the flag and ABC on the next item doesn't clear it.
  // Each item record starts with the quantity, here 2 and 1.
  EXPECT_TRUE(numeric);
  EXPECT_EQ(joined(lines),
            "ACC90042;ACC9 REF-22;ACC90042;04/03/2026;ACC9;Anna Blom;;;;1 High St;Northtown;NT1 2AB\n"
            "2;12345;SV 1.5 clear 65 -2.00\n"
            "1;ABC;\"Grey; dark detail\"\n");
  items({"L,X,Frame,d,,1,ABC,"});
  (void)angfilelines(O, "1", "260304", U, numeric);
  // The flag was still true from the first call, so this shows that each call sets it afresh.
  EXPECT_FALSE(numeric);
}

TEST_F(WholesaleTest, LucasGolden) {
  O.Usersessiondata->Labname = "Lensworks Laboratory Ltd";
  items({"SV15,Smith,3,-1.25,0.50,70,R,Clear,OPC12345", "FIN1,, 12 ,2.00,-0.75,65,F,Finished,ABCDEFGHIJKL"});
  bool allcodes = false;
  const StringList lines = lucasfilelines(O, "2603041015", allcodes);
  EXPECT_TRUE(allcodes);
  EXPECT_EQ(joined(lines), golden("lucas.txt"));
  // An item without a code. The flag is true from the call before, so it must be actively set to
  // false.
  items({"SV15,,1,0,0,70,R,,"});
  (void)lucasfilelines(O, "260304", allcodes);
  EXPECT_FALSE(allcodes);
}

TEST_F(WholesaleTest, LucasFields) {
  EXPECT_EQ(lucasfield("abc", 5), "abc  ");
  EXPECT_EQ(lucasfield("abcdefg", 5), "abcde");
  EXPECT_EQ(lucasfield("\xC3\xA4\xC3\xB6xyz", 3), "\xC3\xA4\xC3\xB6x");  // characters, not bytes
  O.inp.jobreference = std::string(30, 'R');
  bool allcodes = true;
  const StringList lines = lucasfilelines(O, "260304", allcodes);
  // An empty item list still gives one line. Its fixed length shows that a reference of 30
  // characters doesn't make the line longer.
  ASSERT_EQ(lines.Count(), 1);
  EXPECT_EQ(lines[0].size(), 274u);
  EXPECT_EQ(lines[0].substr(126, 3), "NNN");
}

TEST_F(WholesaleTest, CzvHalves) {
  // The letter in the seventh field picks the half: R goes to the semi-finished order, F to the
  // finished one.
  items({"SV15,Smith,2,-1.25,0.50,70,R,Clear,OPC1", "FIN1,Jones,3,2.00,-0.75,65,F,Fin,OPC2",
         "FIN2,,4,1.00,0,65,F,Fin2,OPC3"});
  const czvorder order = czvfilelines(O, "ACC90008", U);
  // The totals add up quantities, not items: 3 + 4 = 7.
  EXPECT_EQ(order.finished.total, 7);
  EXPECT_EQ(order.semifinished.total, 2);
  EXPECT_EQ(joined(order.finished.csv), "OPC2,3\nOPC3,4\n");
  EXPECT_EQ(joined(order.semifinished.csv), "OPC1,2\n");
  const std::string head = "A/C Number:C100  ACC9\nName:Anna Blom\nOrder id:ACC90008\nReference:REF-22\n";
  // Both halves repeat the same head, so each can stand alone. The quantity is right-aligned in
  // six columns, and an empty name leaves the spaces before it in place.
  EXPECT_EQ(joined(order.finished.body), head +
                                             "Finished lenses\n"
                                             "     3  OPC2  Fin 65 2.00 -0.75 F   Jones\n"
                                             "     4  OPC3  Fin2 65 1.00 0 F   \n"
                                             "Total:7\n");
  EXPECT_EQ(joined(order.semifinished.body), head +
                                                 "Semi-finished lenses\n"
                                                 "     2  OPC1  Clear 70 -1.25 0.50 R   Smith\n"
                                                 "Total:2\n");
}

TEST_F(WholesaleTest, CzvFileNumber) {
  // Only the letters and digits are left, so no path separator gets through. The result can be
  // empty, as the next line shows.
  EXPECT_EQ(czvfilenumber("AB-12/7 x"), "AB127x");
  EXPECT_EQ(czvfilenumber("../"), "");
}

TEST_F(WholesaleTest, OpcGolden) {
  // One code is wrapped in spaces and the other is missing; opc.txt holds what each must give.
  items({"SV15,Smith,2,-1.25,0.50,70,R,Clear, OPC12345 ", "FIN1,,3,2.00,-0.75,65,F,Fin,"});
  EXPECT_EQ(joined(opcfilelines(O, "ORD-5", "ACC9")), golden("opc.txt"));
}

TEST_F(WholesaleTest, Saving) {
  StringList lines;
  lines.Add("a");
  lines.Add("b");
  ASSERT_TRUE(savewholesalelines(lines, dir / "x.txt"));
  EXPECT_EQ(TempDir::read(dir / "x.txt"), "a\r\nb\r\n");
  // A missing folder makes the save fail; it is not created.
  EXPECT_FALSE(savewholesalelines(lines, dir / "no/x.txt"));
  // The folder keeps its trailing slash, so a file name can be appended directly.
  EXPECT_EQ(wholesalefolder("/a/b/c.txt"), "/a/b/");
  EXPECT_EQ(wholesalefolder("c.txt"), "");
  // Only a dot after the last slash starts an extension; the one in b.c belongs to the folder.
  EXPECT_EQ(withextension("/a/b.c/d.xfr", ".opc"), "/a/b.c/d.opc");
  EXPECT_EQ(withextension("/a/b.c/d", ".opc"), "/a/b.c/d.opc");
}

TEST_F(WholesaleTest, CounterDraws) {
  const std::string counter = wholesalecounterfile(O);
  // The name is appended without a separator, so filesfolder must already end with one.
  EXPECT_EQ(counter, O.dataobj->filesfolder + "recno.txt");
  int n = 0;
  // No counter file exists yet, and the first draw starts at 1.
  ASSERT_TRUE(drawordernumber(counter, n));
  EXPECT_EQ(n, 1);
  {
    // The block ends this IniFile before the next draw opens the same file. The file stores the
    // last number drawn, so 41 leads to 42.
    platform::IniFile ini(counter);
    ASSERT_TRUE(ini.WriteInteger("Data", "Recordid", 41));
  }
  ASSERT_TRUE(drawordernumber(counter, n));
  EXPECT_EQ(n, 42);
  EXPECT_EQ(platform::IniFile(counter).ReadInteger("Data", "Recordid", 0), 42);
  // The number is padded to four digits, and a longer one is kept whole.
  EXPECT_EQ(drawnordno("ACC9", n), "ACC90042");
  EXPECT_EQ(drawnordno("ACC9", 123456), "ACC9123456");
  std::string error;
  EXPECT_FALSE(drawordernumber(dir / "missing/recno.txt", n, &error));
  EXPECT_NE(error, "");
}

// A counter file holding its key twice (a hand edit, two programs): each draw changes the copy
// that is read, so no number is handed out twice.
TEST_F(WholesaleTest, ACounterHeldTwiceNeverDrawsANumberTwice) {
  const std::string counter = wholesalecounterfile(O);
  dir.write("files/recno.txt", "[Data]\r\nRecordid=41\r\nRecordid=42\r\n");
  for (int expected : {42, 43, 44}) {
    int n = 0;
    std::string error;
    ASSERT_TRUE(drawordernumber(counter, n, &error)) << error;
    EXPECT_EQ(n, expected);
    EXPECT_EQ(platform::IniFile(counter).ReadInteger("Data", "Recordid", 0), expected);
  }
  // Reading takes the first copy, so the draw must write that one. Had it changed the second, the
  // first would stay at 41 and every draw would return 42.
  EXPECT_EQ(TempDir::read(counter), "[Data]\r\nRecordid=44\r\nRecordid=42\r\n");
}

TEST_F(WholesaleTest, CounterAtItsLargestDrawsNothing) {
  const std::string counter = wholesalecounterfile(O);
  struct Case {
    std::string stored;
    bool drawn;
    int number;
  };
  // The next number must fit a 32-bit int: 2147483646 still gives 2147483647, after which adding 1
  // would overflow. Numbers outside the range are refused instead of read as 0, since that would
  // start again at 1 and repeat numbers already used.
  const std::vector<Case> cases = {
      {"2147483646", true, 2147483647},
      {"2147483647", false, 0},
      {"2147483648", false, 0},
      {"99999999999999999999", false, 0},
      {"-2147483649", false, 0},
      {"abc", true, 1},  // no number: the counter's default 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const std::string file = "[Data]\r\nRecordid=" + c.stored + "\r\n";
    dir.write("files/recno.txt", file);
    int n = 0;
    std::string error;
    EXPECT_EQ(drawordernumber(counter, n, &error), c.drawn);
    if (c.drawn) {
      EXPECT_EQ(n, c.number);
      EXPECT_EQ(platform::IniFile(counter).ReadInteger("Data", "Recordid", 0), c.number);
    } else {
      EXPECT_EQ(n, 0);
      EXPECT_NE(error.find("Recordid=" + c.stored), std::string::npos) << error;
      EXPECT_NE(error.find("largest"), std::string::npos) << error;
      EXPECT_EQ(TempDir::read(counter), file);  // the stored value as it was
    }
  }
}

TEST_F(WholesaleTest, CounterTwoProcesses) {
  const std::string counter = wholesalecounterfile(O);
  constexpr int Draws = 500;
  // The stream closes when the lambda returns, so the child's numbers are on disk before _exit,
  // which would not flush them.
  const auto drawmany = [&](const std::string& out) {
    std::ofstream f(out);
    for (int i = 0; i < Draws; ++i) {
      int n = 0;
      if (!drawordernumber(counter, n)) return false;
      f << n << "\n";
    }
    return true;
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit leaves out destructors and exit handlers, so the child doesn't run the fixture's
  // clean-up or go on with the test run.
  if (child == 0) ::_exit(drawmany(dir / "child.txt") ? 0 : 1);
  const bool parentok = drawmany(dir / "parent.txt");
  int status = 0;
  // The child is collected before parentok is checked, so a failure in the parent leaves no child
  // running. Its file is also complete from here on.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(parentok);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::set<int> numbers;
  for (const char* name : {"child.txt", "parent.txt"}) {
    std::ifstream in(dir / name);
    int n;
    while (in >> n) numbers.insert(n);
  }
  // The set drops duplicates, so 1000 entries from 1 to 1000 mean that no number was repeated or
  // skipped between the two processes.
  EXPECT_EQ(numbers.size(), 2u * Draws);
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 2 * Draws);
}
