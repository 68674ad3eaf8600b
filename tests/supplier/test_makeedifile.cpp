// Writing an order's supplier file: the format chosen, the lab rules, the framing of the OMA
// text, the build, the copies to the alternative destinations and the session log. The mail
// goes to a real SMTP server on the loopback address, plain and over STARTTLS.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/mail/mailservices.h"
#include "catalogue/dataobj.h"
#include "catalogue/hashedlist.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/scopedprovider.h"
#include "platform/stringlist.h"
#include "supplier/ediobj.h"
#include "supplier/qzrxfr.h"
#include "tests/support/smtpserver.h"
#include "tests/support/tempdir.h"
#include "traces/omafile.h"

namespace {

using testsupport::SmtpMessage;
using testsupport::SmtpServer;
using testsupport::TempDir;

class MakeEdiFile : public ::testing::Test {
 protected:
  void SetUp() override {
    registermailservices();
    saved = currentdatadefnptr;
    // makeedifile works on the order this points to. The earlier pointer is put back in TearDown,
    // before O is destroyed.
    currentdatadefnptr = &O;
    O.dataobj->filesfolder = dir.mkdir("files");
    // The folder is only named here. makeedifile creates it, so its absence later proves that a
    // call stopped early.
    u().LabEDIFolder = dir / "edi";
    u().LabEDIFileFormat = 1;
    u().LabFromMail = "orders@lab.test";
    auto& i = O.inp;
    // Customer number and job reference together form the file name, C042JR1.
    i.cusno = "C042";
    i.jobreference = "JR1";
    i.jobnum = "777";
    i.CustReference = "CREF";
    i.ordertypecode = "0";
    i.rlenscode = "SV15";
    i.rlensdescrip = "SV 1.5";
    i.rsph = "-1.00";
    i.rphysicaldia = "65";
    i.rlensform = 1;
    i.rrefindex = 1500;
    i.rlensmat = 'P';
  }
  void TearDown() override {
    currentdatadefnptr = saved;
    // The certificate file is a process-wide setting that the mail tests change, so it is cleared
    // after each test.
    setdefaulttlscafile("");
  }
  usersessiondefn& u() { return *O.Usersessiondata; }
  std::string edi() const { return dir / "edi/"; }
  bool make(const std::string& ordno = "123") { return obj.makeedifile(ordno, "", u()); }
  void destinations(std::initializer_list<std::string> entries) {
    for (const auto& e : entries) u().LabAltEDIFolders->Add(e);
  }
  // The lines this object wrote to the session log, without their time and process.
  std::vector<std::string> logged() const {
    std::vector<std::string> out;
    for (const std::string& line : O.QZRLoglist->Lines()) {
      for (const char* key : {"GetEdiFileName", "MakeXFRFile", "AltFolder", "Missing EDI", "Make EDI"}) {
        // Cutting the line at the key drops the time and process in front of it. Lines without one
        // of the keys are left out.
        const std::size_t at = line.find(key);
        if (at == std::string::npos) continue;
        out.push_back(line.substr(at));
        break;
      }
    }
    return out;
  }
  std::string lastlog() const { return logged().empty() ? "" : logged().back(); }

  TempDir dir;
  tQZRDatadefn O;
  TEDIobj obj;
  tQZRDatadefn* saved = nullptr;
  // The test's clock; the one before comes back when the test ends.
  platform::scopedprovider<platform::ClockFunction> clock_{
      platform::clockslot(), platform::fixedlocalclock(platform::encodedatetime(2026, 3, 4, 10, 20, 30))};
};

TEST_F(MakeEdiFile, FormatFromTheUserName) {
  struct Case {
    const char* user;
    int format;
    const char* name;
  };
  // A number directly after "edi:", in either case and anywhere in the user name, overrides the
  // configured format 1. A space, a letter, a missing number or 1.5 makes it invalid, and the
  // configured format stays. T12 wins over B2B, and 0 is accepted as a format like the others.
  const Case cases[] = {
      {"ann", 1, "C042JR1.xfr"},         {"B2B ann", 13, "C042JR1.xml"},
      {"t12 ann", 22, "C042JR1.t12"},    {"b2b T12", 22, "C042JR1.t12"},
      {"edi:12 ann", 12, "C042JR1.ou1"}, {"ann EDI:25", 25, "C042JR1.vca"},
      {"edi:x12 ann", 1, "C042JR1.xfr"}, {"edi: 12", 1, "C042JR1.xfr"},
      {"edi:", 1, "C042JR1.xfr"},        {"edi:1.5", 1, "C042JR1.xfr"},
      {"EDI:0", 0, "C042JR1.ediorder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    u().UserName = c.user;
    EXPECT_TRUE(make()) << obj.errormessage;
    EXPECT_EQ(obj.Usefileformat, c.format);
    EXPECT_EQ(obj.edifilename, edi() + c.name);
    EXPECT_TRUE(std::filesystem::exists(edi() + c.name));
  }
}

TEST_F(MakeEdiFile, LabRulesTakeTheChosenFormat) {
  u().Labname = "Baltic Optical Dimension";
  O.inp.rlenscode = "ABCD0E";
  O.inp.ruvcode = "UV1";
  // Format 24 has to come first: format 25 changes the lens code in the order itself. The
  // configured format is 1 throughout, so the change proves that the rules get the format from the
  // user name.
  u().UserName = "edi:24";
  EXPECT_TRUE(make());
  EXPECT_EQ(O.inp.rlenscode, "ABCD0E");
  u().UserName = "edi:25";
  EXPECT_TRUE(make());
  EXPECT_EQ(O.inp.rlenscode, "ABCDUE");
}

TEST_F(MakeEdiFile, OrderNumberPadded) {
  struct Case {
    const char* ordno;
    const char* written;
  };
  // Short numbers are filled with zeros to six digits, and longer ones keep their last six, so
  // 1234567 loses its leading 1.
  for (const Case& c : {Case{"123", "000123"}, Case{"123456", "123456"}, Case{"1234567", "234567"}}) {
    ASSERT_TRUE(make(c.ordno)) << obj.errormessage;
    thashedlist v;
    xfrtovalues(obj.edifilename, &v);
    EXPECT_EQ(v.Values("ORDNO"), c.written);
  }
}

TEST_F(MakeEdiFile, OmaTextFramedForFormat6) {
  struct Case {
    int labformat;
    const char* user;
    const char* before;
    const char* after;
  };
  // The frame is 0x1c in front, 0x1e before the CRC line if there is one, then 0x1d and two line
  // ends. Text that already has its marks gets just the missing line ends, and empty text stays
  // empty. The literal is split before CRC because C is a hex digit and would be read as part of
  // the escape.
  const Case cases[] = {
      {6, "", "REQ=FIL\r\nJOB=1\r\nCRC=42\r\nEND=1\r\n", "\x1cREQ=FIL\r\nJOB=1\r\n\x1e" "CRC=42\r\nEND=1\r\n\x1d\r\n\r\n"},
      {6, "", "REQ=FIL\r\nJOB=1\r\n", "\x1cREQ=FIL\r\nJOB=1\r\n\x1d\r\n\r\n"},
      {6, "", "\x1cREQ=FIL\r\n\x1d", "\x1cREQ=FIL\r\n\x1d\r\n\r\n"},
      {6, "", "", ""},
      {6, "edi:1", "REQ=FIL\r\n", "\x1cREQ=FIL\r\n\x1d\r\n\r\n"},  // the configured number counts
      {1, "edi:6", "REQ=FIL\r\n", "REQ=FIL\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    u().LabEDIFileFormat = c.labformat;
    u().UserName = c.user;
    O.omafile->omastr = c.before;
    EXPECT_TRUE(make()) << obj.errormessage;
    EXPECT_EQ(O.omafile->omastr, c.after);
  }
}

TEST_F(MakeEdiFile, Format99NamesWithoutBuilding) {
  u().UserName = "edi:99";
  EXPECT_TRUE(make());
  EXPECT_EQ(obj.edifilename, edi() + "C042JR1.xfr");
  EXPECT_FALSE(std::filesystem::exists(obj.edifilename));
  // The first entry is text that must not appear in the log, as nothing is built. The second must
  // be the last line.
  const std::vector<std::string> want = {"MakeXFRFile", "Missing EDI file " + edi() + "C042JR1.xfr"};
  for (const auto& line : logged()) EXPECT_EQ(line.find(want[0]), std::string::npos) << line;
  EXPECT_EQ(lastlog(), want[1]);
}

TEST_F(MakeEdiFile, BuildFailureIsReported) {
  O.inp.rrefindex = 16000;  // five digits in four columns
  EXPECT_FALSE(make());
  // rfind from position 0 tests that the message begins with this text, whatever detail follows.
  EXPECT_EQ(obj.errormessage.rfind("xfr error ", 0), 0u) << obj.errormessage;
  EXPECT_EQ(lastlog(), "Make EDI file error:" + obj.errormessage);
  // The next order starts without the old error.
  O.inp.rrefindex = 1500;
  EXPECT_TRUE(make());
  EXPECT_EQ(obj.errormessage, "");
}

TEST_F(MakeEdiFile, LongInstructionsSentWithAWarning) {
  // The text is 90 characters long and the field holds 60. Two different letters show exactly
  // where it is cut.
  const std::string sent(60, 's'), unsent(30, 'u');
  O.inp.specins = sent + unsent;
  ASSERT_TRUE(make()) << obj.errormessage;
  EXPECT_EQ(obj.errormessage, "");
  thashedlist v;
  xfrtovalues(obj.edifilename, &v);
  EXPECT_EQ(v.Values("SPECINS"), sent);
  // The warning quotes the part that was lost, closed by a bar so that its end can be seen. The
  // order itself still counts as written.
  const std::string warning = "Order 000123 (JR1): special instructions cut to 60 characters, not sent: " + unsent + "|";
  EXPECT_EQ(obj.warnings.Lines(), std::vector<std::string>{warning});
  // The next order starts without the old warning.
  O.inp.specins = "short";
  ASSERT_TRUE(make());
  EXPECT_TRUE(obj.warnings.Empty());
}

TEST_F(MakeEdiFile, NoCopiesAfterAFailedBuild) {
  // A file of the right name is already there, so finding a file is not enough to copy it. The
  // failed build must stop the copies, or the supplier would get an earlier order again.
  dir.write("edi/C042JR1.xfr", "an earlier order");
  destinations({dir / "alt/"});
  O.inp.rrefindex = 16000;
  EXPECT_FALSE(make());
  EXPECT_FALSE(std::filesystem::exists(dir / "alt/C042JR1.xfr"));
  for (const auto& line : logged()) EXPECT_EQ(line.find("AltFolder"), std::string::npos) << line;
}

TEST_F(MakeEdiFile, NoCurrentOrder) {
  currentdatadefnptr = nullptr;
  EXPECT_FALSE(make());
  EXPECT_FALSE(obj.errormessage.empty());
  // The call must fail before it creates the folder.
  EXPECT_FALSE(std::filesystem::exists(edi()));
}

TEST_F(MakeEdiFile, CopyToAnAlternativeFolder) {
  destinations({dir / "alt/one/", dir / "alt/two"});  // missing, with and without a final "/"
  ASSERT_TRUE(make());
  const std::string made = TempDir::read(edi() + "C042JR1.xfr");
  EXPECT_FALSE(made.empty());
  EXPECT_EQ(TempDir::read(dir / "alt/one/C042JR1.xfr"), made);
  EXPECT_EQ(TempDir::read(dir / "alt/two/C042JR1.xfr"), made);
  const auto lines = logged();
  // Has to stop the test on failure, because size() - 2 would wrap round to a huge index with
  // fewer than two lines.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            "AltFolder: Copy from " + edi() + "C042JR1.xfr to " + dir / "alt/one/C042JR1.xfr copied");
  EXPECT_EQ(lines.back(), "AltFolder: Copy from " + edi() + "C042JR1.xfr to " + dir / "alt/two/C042JR1.xfr copied");
}

TEST_F(MakeEdiFile, FailedCopyIsLogged) {
  // A plain file with the folder's name prevents the folder from being made, so the copy has to
  // fail.
  dir.write("blocked", "a file where a folder should be");
  destinations({dir / "blocked/"});
  // The order file itself was written, so a failed copy is logged and does not turn the result to
  // false.
  EXPECT_TRUE(make());
  const std::string prefix = "AltFolder: Copy from " + edi() + "C042JR1.xfr to " + dir / "blocked/C042JR1.xfr failed: ";
  EXPECT_EQ(lastlog().rfind(prefix, 0), 0u) << lastlog();
  // The reason after the prefix may vary between systems, so the test just asks that there is one.
  EXPECT_GT(lastlog().size(), prefix.size());
}

// ---- Mail to the alternative addresses, plain and over STARTTLS -----------------------------

class MakeEdiFileMail : public MakeEdiFile, public ::testing::WithParamInterface<SmtpServer::Mode> {
 protected:
  void SetUp() override {
    // The base fixture comes first, since the lines below add to the session it prepares.
    MakeEdiFile::SetUp();
    server = std::make_unique<SmtpServer>(GetParam());
    // Makes the test server's certificate trusted, which the STARTTLS variant needs to get its
    // mail through.
    setdefaulttlscafile(server->cafile());
    u().Labsmtp = server->hosttext();
  }
  void TearDown() override {
    // The server stops before the base fixture takes down the order and the settings.
    server.reset();
    MakeEdiFile::TearDown();
  }
  std::unique_ptr<SmtpServer> server;
};

TEST_P(MakeEdiFileMail, OrderFileMailedWithoutRemovedNames) {
  // A file of name=value lines made by another writer under the name of format 99.
  u().UserName = "edi:99";
  dir.write("edi/C042JR1.xfr", "USER=ANN\r\nrefer=JR1\r\nPATIENT=Smith\r\nRX=1.25\r\n");
  // Names listed in this file are left out of the mail's text. The attached order file keeps them.
  dir.write("files/ediremove.txt", "PATIENT\r\n");
  // The first destination is a folder and gets a copy, the second a mail address. Both are served
  // in list order.
  destinations({dir / "alt/", "supplier@lab.test"});
  EXPECT_TRUE(make()) << obj.errormessage;
  // Waits for the delivery before reading. It must be an ASSERT, because at(0) throws when there
  // is no message.
  ASSERT_TRUE(server->waitformessages(1));
  const SmtpMessage m = server->messages().at(0);
  EXPECT_EQ(m.tls, GetParam() == SmtpServer::Mode::StartTls);
  EXPECT_EQ(m.from, "orders@lab.test");
  EXPECT_EQ(m.recipients, std::vector<std::string>{"supplier@lab.test"});
  // The subject is built from the file's USER and refer values.
  EXPECT_EQ(m.header("Subject"), "ANN: JR1");
  const auto parts = m.parts();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_NE(parts[0].body.find("Please find order attached."), std::string::npos);
  EXPECT_NE(parts[0].body.find("RX=1.25"), std::string::npos) << parts[0].body;
  EXPECT_EQ(parts[0].body.find("PATIENT"), std::string::npos) << parts[0].body;
  EXPECT_EQ(parts[1].filename, "C042JR1.xfr");
  EXPECT_NE(parts[1].body.find("PATIENT=Smith"), std::string::npos);  // the attachment is whole
  const std::string from = "AltFolder: Copy from " + edi() + "C042JR1.xfr to ";
  const auto lines = logged();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 2], from + dir / "alt/C042JR1.xfr copied");
  // The log joins address and file name without a separator.
  EXPECT_EQ(lines.back(), from + "supplier@lab.testC042JR1.xfr mailed");
}

TEST_P(MakeEdiFileMail, BuiltFileMailedAndLoggedInOrder) {
  destinations({"supplier@lab.test"});
  EXPECT_TRUE(make());
  ASSERT_TRUE(server->waitformessages(1));
  EXPECT_EQ(server->messages().at(0).parts().at(1).filename, "C042JR1.xfr");
  const std::string name = edi() + "C042JR1.xfr";
  // The whole log is compared, so the order counts: name chosen, file built, then mail sent.
  const std::vector<std::string> want = {
      "GetEdiFileName  FALSE FALSE FALSE  SV15    TRUE FALSE",
      "MakeXFRFile " + name,
      "AltFolder: Copy from " + name + " to supplier@lab.testC042JR1.xfr mailed",
  };
  EXPECT_EQ(logged(), want);
}

TEST_P(MakeEdiFileMail, PriceAndAvailabilityNotice) {
  u().LabSendPandANotification = true;
  destinations({"supplier@lab.test"});
  // Type "1" comes last, so a notice sent by mistake for "0" or "11" would be counted as well.
  for (const char* type : {"0", "11", "1"}) {
    O.inp.ordertypecode = type;
    EXPECT_TRUE(make()) << obj.errormessage;
  }
  ASSERT_TRUE(server->waitformessages(1));
  const auto mails = server->messages();
  ASSERT_EQ(mails.size(), 1u);  // order type 1 only
  // The subject joins customer number, job number and customer reference from the order.
  const std::string subject = "P&A - C042 - 777 - CREF";
  EXPECT_EQ(mails[0].header("Subject"), subject);
  const auto parts = mails[0].parts();
  // One part means the notice has no attachment. The order file is named in the text but not sent.
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_NE(parts[0].body.find(subject + "\r\nC042JR1.xfr"), std::string::npos) << parts[0].body;
  const std::string from = "AltFolder: Copy from " + edi() + "C042JR1.xfr to supplier@lab.testC042JR1.xfr ";
  const auto lines = logged();
  EXPECT_EQ(lines.back(), from + "mailed");
  EXPECT_NE(std::find(lines.begin(), lines.end(), from + "not sent: no notice for this order type"), lines.end());
}

TEST_P(MakeEdiFileMail, ServerStoppedGivesAFailedLine) {
  destinations({"supplier@lab.test"});
  // Stopped after SetUp has taken its address, so the mail goes to a server that no longer
  // answers. The order must still succeed with its file in place.
  server->stop();
  EXPECT_TRUE(make());
  EXPECT_TRUE(std::filesystem::exists(edi() + "C042JR1.xfr"));
  const std::string prefix = "AltFolder: Copy from " + edi() + "C042JR1.xfr to supplier@lab.testC042JR1.xfr failed: ";
  EXPECT_EQ(lastlog().rfind(prefix, 0), 0u) << lastlog();
  EXPECT_GT(lastlog().size(), prefix.size());
}

// The last argument names the variants Plain and StartTls in the test output instead of numbering
// them.
INSTANTIATE_TEST_SUITE_P(Smtp, MakeEdiFileMail,
                         ::testing::Values(SmtpServer::Mode::Plain, SmtpServer::Mode::StartTls),
                         [](const auto& info) { return info.param == SmtpServer::Mode::Plain ? "Plain" : "StartTls"; });

TEST_F(MakeEdiFile, UntrustedServerGetsNoMail) {
  SmtpServer server(SmtpServer::Mode::StartTls);
  setdefaulttlscafile("");  // the test certificate is not trusted
  u().Labsmtp = server.hosttext();
  destinations({"supplier@lab.test"});
  EXPECT_TRUE(make());
  // No mail may arrive at all, so a refused certificate must not lead to sending the order
  // unencrypted.
  EXPECT_TRUE(server.messages().empty());
  EXPECT_NE(lastlog().find(" failed: "), std::string::npos) << lastlog();
}

TEST_F(MakeEdiFile, Stubs) {
  std::string name = "kept";
  // The call refuses and leaves the caller's name untouched.
  EXPECT_FALSE(obj.makevisionwebfile("1", "", u(), true, name));
  EXPECT_EQ(name, "kept");
  StringList urls, names;
  // Returns true with no names added, so the result alone does not tell that a file was made.
  EXPECT_TRUE(obj.makedirectedifile(urls, u(), names));
  EXPECT_TRUE(names.Empty());
}

}  // namespace
