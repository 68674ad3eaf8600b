// The names of supplier order files: folder, stem and extension.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "catalogue/dataobj.h"
#include "catalogue/detaillines.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/scopedprovider.h"
#include "supplier/ediobj.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::TempDir;

// Each test changes the order O or the session u() and asks obj for a name. obj takes no order as
// an argument but finds it through the global currentdatadefnptr, which the fixture points at O.
class EdiFilename : public ::testing::Test {
 protected:
  void SetUp() override {
    // The names built from the time depend on this moment: 04102030 is day 04 and 10:20:30, and
    // 260304102030 puts year and month in front.
    clock_.emplace(platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2026, 3, 4, 10, 20, 30)));
    saved = currentdatadefnptr;
    currentdatadefnptr = &O;
    lensdelimiter = ',';
    O.dataobj->filesfolder = dir.mkdir("files");
    // The last column is the manufacturer, which decides about local routing: Local and combo
    // package count as local, Maker does not.
    dir.write("files/Lenses.1",
                   "Code,Material\r\n"
                   "LOC1,CR39,,,,Own lens,,,,,1500,1,O,,Local\r\n"
                   "CMB1,CR39,,,,Package lens,,,,,1500,1,O,,combo package\r\n"
                   "STD1,CR39,,,,Maker lens,,,,,1500,1,O,,Maker\r\n");
    u().LabEDIFolder = dir / "edi";
    // Format 1 is used when a caller asks for -1, format 12 for second-supplier orders.
    u().LabEDIFileFormat = 1;
    u().LabEDIFileFormat2 = 12;
    O.inp.cusno = "C042";
    O.inp.jobreference = "JR1";
    O.inp.jobnum = "777";
    O.inp.ordertypecode = "0";
  }
  void TearDown() override {
    // The global must leave O before O is destroyed with the fixture, or it would point at a dead
    // object.
    currentdatadefnptr = saved;
    clock_.reset();
  }
  std::optional<platform::scopedprovider<platform::ClockFunction>> clock_;  // the test's clock
  usersessiondefn& u() { return *O.Usersessiondata; }
  std::string edi() const { return dir / "edi/"; }
  std::string lastlog() const { return O.QZRLoglist->Empty() ? "" : O.QZRLoglist->Lines().back(); }

  TempDir dir;
  tQZRDatadefn O;
  TEDIobj obj;
  tQZRDatadefn* saved = nullptr;
};

// O and obj live through all rows, so each row sets all the inputs it depends on.
TEST_F(EdiFilename, StemsAndFormats) {
  struct Case {
    int format;             // asked for
    const char* labref;     // UserLabreference
    const char* cusno;
    const char* jobref;
    const char* jobnum;
    const char* ordertype;
    bool second;            // SecondSupplier
    bool unicode;           // the object's Unicode flag
    const char* name;       // below the EDI folder
    int used;               // Usefileformat
  };
  // The usual stem is customer plus job reference, with the lab reference replacing the customer
  // if there is one. Characters such as dash, dot and blank become underscores, but the Unicode
  // flag keeps the reference "J.R 1" as typed. A second-supplier order adds the job number and
  // _2nd and switches to format 12 although 1 was asked for. Formats 5, 9 and 15 have their own
  // stems, and 9 ignores the lab reference. Order type 31 uses customer and time, so the reference
  // plays no part.
  const Case cases[] = {
      {1, "", "C042", "JR1", "777", "0", false, false, "C042JR1.xfr", 1},
      {-1, "", "C042", "JR1", "777", "0", false, false, "C042JR1.xfr", 1},
      {12, "", "C042", "JR1", "777", "0", false, false, "C042JR1.ou1", 12},
      {1, "Lab-Ref 1", "C042", "JR1", "777", "0", false, false, "Lab_Ref_1JR1.xfr", 1},
      {1, "", "C042", "J.R 1", "777", "0", false, false, "C042J_R_1.xfr", 1},
      {1, "", "C042", "J.R 1", "777", "0", false, true, "C042J.R 1.xfr", 1},
      {1, "", "C042", "JR1", "777", "0", true, false, "C042JR1_777_2nd.ou1", 12},
      {5, "", "C042", "J.R1", "777", "0", false, false, "C042/J_R1.xml", 5},
      {9, "LABREF", "C-042", "JR1", "777", "0", false, false, "C_042_JR1.xml", 9},
      {15, "", "C042", "JR1", "J-9", "0", false, false, "J_9.olo", 15},
      {15, "", "C042", "JR1", "", "0", false, false, "04102030.olo", 15},
      {1, "", "C042", "JR1", "777", "31", false, false, "C042260304102030.cse", 1},
      {206, "", "C042", "JR1", "777", "31", false, false, "C042260304102030.XML", 206},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " " + c.name);
    u().UserLabreference = c.labref;
    O.inp.cusno = c.cusno;
    O.inp.jobreference = c.jobref;
    O.inp.jobnum = c.jobnum;
    O.inp.ordertypecode = c.ordertype;
    O.inp.SecondSupplier = c.second;
    O.Unicode = c.unicode;
    EXPECT_EQ(obj.GetEDIFilename(c.format), edi() + c.name);
    EXPECT_EQ(obj.edifilename, edi() + c.name);
    EXPECT_EQ(obj.Usefileformat, c.used);
    EXPECT_EQ(obj.MakeLocalfile, c.second);  // set by a second-supplier name, reset by every call
  }
  EXPECT_TRUE(std::filesystem::is_directory(edi() + "C042"));  // the customer folder of format 5
}

TEST_F(EdiFilename, EveryExtensionOfTheTable) {
  u().Labname = "Pentax Lab";
  // 5, 9 and 15 are left out because their stems differ from C042JR1.
  for (int format : {0, 1, 2, 3, 4, 6, 7, 8, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                     28, 29, 40, 50, 51, 52, 99, 206}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(obj.GetEDIFilename(format), edi() + "C042JR1" + edifileextension(format, u()));
  }
  // The loop takes its expected extension from edifileextension itself, so this line pins one
  // result as plain text. It depends on the lab name set above.
  EXPECT_EQ(obj.GetEDIFilename(4), edi() + "C042JR1.pentax");
}

TEST_F(EdiFilename, HeldOrdersGoToWaiting) {
  // Holding only changes the folder: stem, second-supplier suffix and format stay as they were,
  // and the waiting folder is made on demand.
  u().LabEDIholdorders = true;
  EXPECT_EQ(obj.GetEDIFilename(1), edi() + "waiting/C042JR1.xfr");
  EXPECT_TRUE(std::filesystem::is_directory(edi() + "waiting"));
  O.inp.SecondSupplier = true;
  EXPECT_EQ(obj.GetEDIFilename(1), edi() + "waiting/C042JR1_777_2nd.ou1");
  // The stems of their own replace the folder.
  O.inp.SecondSupplier = false;
  EXPECT_EQ(obj.GetEDIFilename(9), edi() + "C042_JR1.xml");
}

TEST_F(EdiFilename, LocalRouting) {
  struct Case {
    const char* localfolder;
    const char* ordertype;
    const char* rlens;
    const char* rsph;
    const char* llens;
    const char* lsph;
    const char* rmanuf;  // given before naming
    bool local;
    const char* manufs;  // rmanuf and lmanuf afterwards
  };
  // An order goes local if a local folder is set, the order type is 0 and each entered eye has a
  // local manufacturer; one Maker lens sends the whole order out. With no eye entered nothing
  // speaks against it, so it counts as local. A manufacturer given beforehand is kept and compared
  // without regard to case: COMBO PACKAGE stays although the catalogue says Maker for STD1. When
  // the folder or order type rules local routing out, the manufacturers are not even filled in.
  const Case cases[] = {
      {"local", "0", "LOC1", "-1.00", "LOC1", "-1.00", "", true, "Local Local"},
      {"local", "0", "LOC1", "-1.00", "CMB1", "-1.00", "", true, "Local combo package"},
      {"local", "0", "LOC1", "-1.00", "", "", "", true, "Local "},
      {"local", "0", "LOC1", "-1.00", "STD1", "-1.00", "", false, "Local Maker"},
      {"local", "0", "STD1", "-1.00", "LOC1", "-1.00", "COMBO PACKAGE", true, "COMBO PACKAGE Local"},
      {"local", "0", "", "", "", "", "", true, " "},  // no eye entered
      {"local", "1", "LOC1", "-1.00", "LOC1", "-1.00", "", false, " "},
      {"", "0", "LOC1", "-1.00", "LOC1", "-1.00", "", false, " "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rlens) + "/" + c.llens + " " + c.ordertype + " " + c.localfolder);
    u().LabLocalEdiFolder = *c.localfolder ? dir / c.localfolder : "";
    O.inp.ordertypecode = c.ordertype;
    O.inp.rlenscode = c.rlens;
    O.inp.rsph = c.rsph;
    O.inp.llenscode = c.llens;
    O.inp.lsph = c.lsph;
    // Naming fills empty manufacturers and keeps given ones, so leftovers from the previous row
    // would decide this one.
    O.inp.rmanuf = c.rmanuf;
    O.inp.lmanuf = "";
    O.inp.SecondSupplier = true;  // local routing wins over the second supplier
    const std::string name = obj.GetEDIFilename(3);
    EXPECT_EQ(u().LocalEDIfile, c.local);
    EXPECT_EQ(O.inp.rmanuf + " " + O.inp.lmanuf, c.manufs);
    if (c.local) {
      EXPECT_EQ(name, dir / "local/C042JR1_777_2nd.xml");
      // Local files use format 26 whatever was asked for, here 3.
      EXPECT_EQ(obj.Usefileformat, 26);
      EXPECT_FALSE(obj.MakeLocalfile);
    } else {
      EXPECT_EQ(name, edi() + "C042JR1_777_2nd.ou1");
      EXPECT_EQ(obj.Usefileformat, 12);
    }
  }
}

TEST_F(EdiFilename, SessionLogLine) {
  u().LabLocalEdiFolder = dir / "local";
  O.inp.rlenscode = "LOC1";
  O.inp.rsph = "-1.00";
  O.inp.llenscode = "STD1";
  // The left eye has a cylinder but no sphere and still has its manufacturer looked up.
  O.inp.lcyl = "-0.50";
  (void)obj.GetEDIFilename(1);
  // The division binds tighter than the plus signs, so the path is joined first. ends_with leaves
  // the start of the log line open.
  const std::string want = "GetEdiFileName " + dir / "local" + " FALSE TRUE FALSE Local LOC1 Maker STD1 Local TRUE TRUE";
  EXPECT_TRUE(lastlog().ends_with(want)) << lastlog();
}

TEST_F(EdiFilename, HostileValuesStayInTheFolder) {
  const char* values[] = {"..", "../../x", "/etc/passwd", "..\\..\\y", ".", "a/../../b", "\r\n.."};
  // 31 is not a file format here but stands for order type 31, run with format 1. Format 1 itself
  // is tried as a second-supplier order, which also brings the job number into the name.
  for (int format : {1, 5, 9, 15, 31}) {
    for (const char* v : values) {
      SCOPED_TRACE(std::to_string(format) + " " + v);
      O.inp.cusno = v;
      O.inp.jobreference = v;
      O.inp.jobnum = v;
      O.inp.SecondSupplier = format == 1;
      O.inp.ordertypecode = format == 31 ? "31" : "0";
      // With this flag the job reference keeps more of its characters, which makes it the harder
      // setting for this test.
      O.Unicode = true;
      const std::string name = obj.GetEDIFilename(format == 31 ? 1 : format);
      ASSERT_FALSE(name.empty()) << obj.errormessage;
      // After normalising, a path that climbs out of the EDI folder starts with "..", which the
      // loop below looks for. The depth check then allows one level, or two for format 5 with its
      // customer folder.
      const auto rel = std::filesystem::path(name).lexically_normal().lexically_relative(edi());
      EXPECT_FALSE(rel.empty());
      for (const auto& part : rel) EXPECT_NE(part, "..") << name;
      EXPECT_LE(std::distance(rel.begin(), rel.end()), format == 5 ? 2 : 1) << name;
    }
  }
  // Nothing was made outside the EDI folder.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_TRUE(entry.path().filename() == "edi" || entry.path().filename() == "files") << entry.path();
}

TEST_F(EdiFilename, NoCurrentOrder) {
  currentdatadefnptr = nullptr;
  // Set beforehand to show that the flag is cleared even when the call fails for want of an order.
  obj.MakeLocalfile = true;
  EXPECT_EQ(obj.GetEDIFilename(1), "");
  EXPECT_EQ(obj.edifilename, "");
  EXPECT_FALSE(obj.MakeLocalfile);
  EXPECT_FALSE(obj.errormessage.empty());
}

}  // namespace
